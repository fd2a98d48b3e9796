// Pieces shared by the drivers of font files (Hershey, ME10, shapes): the
// names a file font is found by, the whole file read once into memory, lines
// of a text font, the metrics stream of DeriveFont and the families report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "outline.h"
#include "tarvex22.h"

namespace tarvex::fnt {

// A file font larger than this is not read: the largest font files known
// (big fonts of East Asian scripts) stay far below it.
inline constexpr size_t kMaxFontFile = 32u << 20;

// The face of a file font and the two names it answers to.
struct FaceNames {
  FontFaceRef face{};
  uint32_t fullHash = 0;
  uint32_t baseHash = 0;  // 0 when the name has no "."
  uint16_t baseLength = 0;
  void set(std::string_view name);
  // The name in any letter case, or the name cut at its first "." in any case.
  bool matches(const char* name) const;
};

// Reads the whole file; false when it cannot be opened or read, or is too large.
bool readWholeFile(const FileSpec& spec, std::vector<uint8_t>& data);

// One line of a text: [begin, end) without its line end; next is where the
// following line starts.
struct TextLine {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
};
bool nextLine(const std::vector<uint8_t>& data, size_t at, TextLine& line);
// The first line of a stream (at most size - 1 bytes); empty when none.
std::string_view firstLines(Stream* stream, char* buffer, int32_t size, int lines);

// The metrics stream of DeriveFont.
struct TagStream {
  FontDeriveProc callback;
  void* context;
  void none(int tag) const { callback(context, tag, nullptr); }
  void u16(int tag, int value) const {
    const uint16_t v = uint16_t(value);
    callback(context, tag, &v);
  }
  void words(int tag, const std::vector<uint16_t>& values) const {
    callback(context, tag, values.data());
  }
  // A width group: fixed when all widths are equal.
  void group(uint16_t first, const std::vector<uint16_t>& widths, bool mayBeFixed = true) const;
  // Stroke weight and letter slant 100, everything else any value.
  void strokeClassification() const;
};

// callback(record whose face name leads, 2, context) for one family.
void reportFamily(FontFamilyProc callback, const char* name, void* context);

// Where a font held in memory draws which characters: the drawing record,
// map, description and size metrics of its binding, the work point and the
// characters drawn.
struct MemoryDraw {
  uint16_t first = 0;
  uint16_t last = 0;
  void* dcRecord = nullptr;
  const MapRecord* map = nullptr;
  const FontDesc* desc = nullptr;
  const FontSizeMetrics* metrics = nullptr;
  double x = 0;
  double y = 0;
};

// Fuzzing and tests of a font held in memory: its metrics stream, then the
// outline and point lists of every character from first to last, then,
// when draw is given, the characters it names drawn by the driver's DrawChar.
template <class Outline>
int32_t memoryRun(const FontDriver& driver, ResourceFont* font, uint16_t first, uint16_t last,
                  Outline outlineOf, const MemoryDraw* draw);
int32_t hersheyMemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                         const MemoryDraw* draw = nullptr);
int32_t me10MemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                      const MemoryDraw* draw = nullptr);
int32_t shapeMemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                       const MemoryDraw* draw = nullptr);

// The outlines each driver keeps per font and character (see fnt_GlyphOutlineOf).
int32_t hersheyGlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline);
int32_t me10GlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline);
int32_t shapeGlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline);

// What drawing needs to know of a file font: the pool of its driver, whether
// its file could be read, the built-in font, its range of characters.
struct FileFontState {
  FontPool* pool = nullptr;
  bool readable = false;
  bool builtin = false;
  uint16_t first = 0;
  uint16_t last = 0;
};
void hersheyFontState(void* instance, ResourceFont* font, FileFontState& out);
// Registers a Hershey file that stands in for the shape font of that name
// (once: a second call answers the font registered first).
ResourceFont* hersheyAddStandIn(void* instance, const FileSpec& spec, const char* name);
void me10FontState(void* instance, ResourceFont* font, FileFontState& out);
void shapeFontState(void* instance, ResourceFont* font, FileFontState& out);

// The binding and drawing shared by the three stroke drivers.
int32_t strokeSetDC(ResourceFont* font, const FontSizeMetrics* size, const FontDesc* desc,
                    void* dcRecord, const MapRecord* map, FontBinding** binding);
int32_t strokeResetDC(void* instance, FontBinding* binding);
int32_t strokeDrawChar(void* instance, double x, double y, uint16_t code, int32_t first,
                       int32_t advance, FontBinding* binding);

template <class Outline>
int32_t memoryRun(const FontDriver& driver, ResourceFont* font, uint16_t first, uint16_t last,
                  Outline outlineOf, const MemoryDraw* draw) {
  int32_t points = 0;
  driver.deriveFont(nullptr, font, [](void*, int32_t, const void*) -> int32_t { return 0; },
                    nullptr);
  PolylineSet lines;
  for (uint32_t c = first; c <= last; ++c) {
    std::vector<uint8_t> outline = outlineOf(uint16_t(c));
    outlineToPointList(outline.data(), outline.size(), kEnumMaxLines, kEnumMaxPoints, lines);
    points += lines.total();
  }
  FontBinding* binding = nullptr;
  if (draw && driver.setDC(font, draw->metrics, draw->desc, draw->dcRecord, draw->map,
                           &binding) == 0) {
    for (uint32_t c = draw->first; c <= draw->last; ++c) {
      driver.drawChar(nullptr, draw->x, draw->y, uint16_t(c), c == draw->first, 0, binding);
    }
    driver.resetDC(nullptr, binding);
  }
  return points;
}

// The first font of a driver's list (newest first) answering to name.
template <class Fonts>
ResourceFont* firstNamed(const Fonts& fonts, const char* name) {
  for (auto& f : fonts) {
    if (f->names.matches(name)) return f.get();
  }
  return nullptr;
}

}  // namespace tarvex::fnt
