// Shape files (SHP source texts and compiled SHX) as the shape driver reads
// them: the file kind from the first bytes and the command bytes of a
// source text's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvex::fnt {

// A shape's command bytes are at most this many.
inline constexpr size_t kMaxShapeBytes = 1024;

// 0 to 2 source texts (normal, big, Unicode font), 3 to 5 the compiled
// forms, -1 anything else.
int shapeFileKind(const uint8_t* bytes, size_t size);
// Appends the bytes of one source line to out (up to kMaxShapeBytes).
void shapeLineBytes(std::string_view line, std::vector<uint8_t>& out);

}  // namespace tarvex::fnt
