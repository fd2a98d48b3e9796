// The module's version record: the fixed version record (thirteen 32-bit
// words, little-endian, signature 0xFEEF04BD first) in the section
// ".tarvex.version", where GetFileVersionInfo of the platform layer finds
// it in the file.
#include <array>
#include <cstdint>

#include "tarvex_version.h"

namespace {

constexpr uint32_t kVersionMS = uint32_t{TARVEX_VERSION_MAJOR} << 16 | TARVEX_VERSION_MINOR;
constexpr uint32_t kVersionLS = uint32_t{TARVEX_VERSION_BUILD} << 16 | TARVEX_VERSION_REVISION;
constexpr uint32_t kWords[13] = {
    0xFEEF04BDu, 0x00010000u, kVersionMS, kVersionLS, kVersionMS, kVersionLS,
    0x3Fu,       0,           0x40004u,   2,          0,          0,          0};  // flags mask, OS, type (library)

constexpr std::array<unsigned char, 52> bytesOf() {
  std::array<unsigned char, 52> b{};
  for (int i = 0; i < 13; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<unsigned char>(kWords[i] >> (8 * k));
  return b;
}

}  // namespace

// Kept in the file although nothing refers to it.
[[gnu::used, gnu::section(".tarvex.version")]] constexpr std::array<unsigned char, 52> kTarvexVersionRecord =
    bytesOf();
