// Shared pieces of the font-file drivers: names, whole-file reading, text
// lines, the DeriveFont tag stream and the families report.
#include "filefont.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fontint.h"
#include "hershey.h"
#include "shapes.h"

namespace tarvex::fnt {

// Turns the names, bytes and metrics of font files into forms the stroke drivers share, and routes
// exported calls to the driver of a font's type. A FaceNames has to be filled by set before
// matches can find it, because matches compares against the hashes and base length computed there.
// The buffer filled by readWholeFile has the type nextLine steps through, each call starting at
// the next of the line before. TagStream and reportFamily deliver results through a caller's
// callback rather than returning them.
void FaceNames::set(std::string_view name) {
  face = FontFaceRef{};
  // One byte stays reserved for the terminator, so a longer name is cut, and both hashes are taken
  // from the cut name.
  const size_t n = std::min(name.size(), sizeof face.name - 1);
  std::memcpy(face.name, name.data(), n);
  face.name[n] = 0;
  face.weight = 400;
  face.italic = 0;
  fullHash = fnt_NameHash(face.name);
  const char* dot = std::strchr(face.name, '.');
  baseLength = dot ? uint16_t(dot - face.name) : 0;
  baseHash = 0;
  if (dot) {
    const std::string base(face.name, baseLength);
    baseHash = fnt_NameHash(base.c_str());
  }
}

bool FaceNames::matches(const char* name) const {
  if (!name || !name[0]) return false;
  const uint32_t h = fnt_NameHash(name);
  // The hash is a cheap filter before the text comparison, so another letter case matches only if
  // fnt_NameHash gives both spellings one value.
  if (h == fullHash && strcasecmp(name, face.name) == 0) return true;
  // strncasecmp looks at baseLength characters only, so the length test keeps longer names out:
  // for a face "ROMAN.FNT" the base length is 5 and "roman" can match, "romans" cannot.
  if (baseHash != 0 && h == baseHash && std::strlen(name) == baseLength &&
      strncasecmp(name, face.name, baseLength) == 0) {
    return true;
  }
  return false;
}

bool readWholeFile(const FileSpec& spec, std::vector<uint8_t>& data) {
  data.clear();
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || !stream) return false;
  uint8_t chunk[16384];
  bool ok = true;
  for (;;) {
    const int32_t got = FLR_Read(stream, chunk, sizeof chunk);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // Tested before the insert, so data never grows past the limit; a file of exactly kMaxFontFile
    // bytes still passes.
    if (data.size() + size_t(got) > kMaxFontFile) {
      ok = false;
      break;
    }
    data.insert(data.end(), chunk, chunk + got);
    // A short read counts as the end of the file: 20000 bytes arrive as 16384 and 3616. An exact
    // multiple of the chunk needs one more read that returns 0.
    if (size_t(got) < sizeof chunk) break;
  }
  FLR_Close(stream);
  // A failed read leaves no partial data behind, while an empty file succeeds with empty data.
  if (!ok) data.clear();
  return ok;
}

bool nextLine(const std::vector<uint8_t>& data, size_t at, TextLine& line) {
  if (at >= data.size()) return false;
  // The line ends at its first '\n' or '\r', whichever comes first.
  const uint8_t* base = data.data();
  const size_t rest = data.size() - at;
  const void* nl = std::memchr(base + at, '\n', rest);
  // cut is relative to at and bounds the search for '\r', so the earlier break wins. For
  // "ab\r\ncd" from 0, cut is 3, end is 2 and next is 4.
  const size_t cut = nl ? size_t(static_cast<const uint8_t*>(nl) - base) - at : rest;
  const void* cr = std::memchr(base + at, '\r', cut);
  const size_t end = at + (cr ? size_t(static_cast<const uint8_t*>(cr) - base) - at : cut);
  line.begin = at;
  line.end = end;
  size_t next = end;
  // "\r\n" is consumed as one break, but "\n\r" as two, the second giving an empty line. next
  // always lies beyond at, so a loop over lines ends.
  if (next < data.size() && data[next] == '\r') ++next;
  if (next < data.size() && data[next] == '\n') ++next;
  line.next = next;
  return true;
}

std::string_view firstLines(Stream* stream, char* buffer, int32_t size, int lines) {
  if (!stream || size < 2) return {};
  buffer[0] = 0;
  // Each line is read into its own part of the buffer, one after the other.
  int32_t used = 0;
  for (int i = 0; i < lines && used < size - 1; ++i) {
    if (!FLR_GetLine(buffer + used, size - used, stream)) break;
    used += int32_t(std::strlen(buffer + used));
    // The separator goes between lines, not after the last one requested. used stops at size - 1
    // at most, which leaves room for the terminator below.
    if (i + 1 < lines && used < size - 1) buffer[used++] = '\n';
    buffer[used] = 0;
  }
  return std::string_view(buffer, size_t(used));
}

void TagStream::group(uint16_t first, const std::vector<uint16_t>& widths,
                      bool mayBeFixed) const {
  // Without widths there is no last character to compute and no widths[0] to compare with.
  if (widths.empty()) return;
  const bool fixed =
      mayBeFixed && std::all_of(widths.begin(), widths.end(), [&](uint16_t w) { return w == widths[0]; });
  none(fixed ? kGroupFixed : kGroupProportional);
  u16(78, first);
  // The last code is inclusive: first 32 with 96 widths gives 127. The width array is sent without
  // a count, so its length follows from tags 78 and 79.
  u16(79, int(first + widths.size() - 1));
  words(80, widths);
}

void TagStream::strokeClassification() const {
  FontClassification cls{};
  cls.value[3] = 100;  // stroke weight
  cls.value[5] = 100;  // letter slant
  callback(context, 52, cls.value);
}

void reportFamily(FontFamilyProc callback, const char* name, void* context) {
  if (!callback) return;
  char record[32] = {};
  // The copy stops at 31 bytes and the record starts zeroed, so a long name is cut but still
  // terminated.
  std::strncpy(record, name, sizeof record - 1);
  callback(record, 2, context);
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API int32_t fnt_GlyphOutlineOf(ResourceFont* font, uint16_t code, const uint8_t** outline) {
  if (!font || !outline) return -1;
  switch (font->type) {
    case FNT_TYPE_HERSHEY:
      return tarvex::fnt::hersheyGlyphOutline(font, code, outline);
    case FNT_TYPE_ME10:
      return tarvex::fnt::me10GlyphOutline(font, code, outline);
    case FNT_TYPE_SHAPE:
      return tarvex::fnt::shapeGlyphOutline(font, code, outline);
    default:
      return -1;
  }
}

TARVEX_API int32_t fnt_HersheyParseGlyph(const char* text, int32_t length, uint8_t* outline,
                                         int32_t capacity) {
  if (!text || length < 0 || !outline || capacity < 0) return -1;
  const std::vector<uint8_t> o =
      tarvex::fnt::parseHersheyGlyph(std::string_view(text, size_t(length)));
  // An outline that does not fit is refused whole and nothing is written; an empty one returns 0.
  if (o.size() > size_t(capacity)) return -1;
  if (!o.empty()) std::memcpy(outline, o.data(), o.size());
  return int32_t(o.size());
}

TARVEX_API const char* fnt_StrokeFontGlyph(uint16_t code) {
  return tarvex::fnt::strokeFontGlyph(code);
}

TARVEX_API int32_t fnt_ShapeFileKind(const uint8_t* bytes, int32_t size) {
  // A negative size has to be stopped here, as the conversion to size_t would make it huge.
  if (!bytes || size < 0) return -1;
  return tarvex::fnt::shapeFileKind(bytes, size_t(size));
}

TARVEX_API int32_t fnt_ShapeSourceBytes(const char* line, uint8_t* out, int32_t capacity) {
  if (!line || !out || capacity < 0) return -1;
  std::vector<uint8_t> bytes;
  tarvex::fnt::shapeLineBytes(line, bytes);
  // Unlike fnt_HersheyParseGlyph, this cuts the result to capacity and returns the number of bytes
  // copied.
  const size_t n = std::min(bytes.size(), size_t(capacity));
  if (n > 0) std::memcpy(out, bytes.data(), n);
  return int32_t(n);
}

TARVEX_API int32_t fnt_FontFileMemoryRun(FontTypeCode type, const uint8_t* bytes, int32_t size,
                                         uint16_t first, uint16_t last) {
  if (!bytes || size < 0) return -1;
  switch (type) {
    case FNT_TYPE_HERSHEY:
      return tarvex::fnt::hersheyMemoryRun(bytes, size_t(size), first, last);
    case FNT_TYPE_ME10:
      return tarvex::fnt::me10MemoryRun(bytes, size_t(size), first, last);
    case FNT_TYPE_SHAPE:
      return tarvex::fnt::shapeMemoryRun(bytes, size_t(size), first, last);
    default:
      return -1;
  }
}

TARVEX_API int32_t fnt_FontFileMemoryDraw(FontTypeCode type, const uint8_t* bytes, int32_t size,
                                          uint16_t first, uint16_t last, uint16_t drawFirst,
                                          uint16_t drawLast, void* dcRecord, const MapRecord* map,
                                          const FontDesc* desc, const FontSizeMetrics* metrics,
                                          double x, double y) {
  if (!bytes || size < 0 || !dcRecord || !map || !desc) return -1;
  // Initialised by position, so the order must follow the fields of MemoryDraw. metrics may be
  // null here, and the drawn range is separate from first to last.
  const tarvex::fnt::MemoryDraw draw{drawFirst, drawLast, dcRecord, map, desc, metrics, x, y};
  switch (type) {
    case FNT_TYPE_HERSHEY:
      return tarvex::fnt::hersheyMemoryRun(bytes, size_t(size), first, last, &draw);
    case FNT_TYPE_ME10:
      return tarvex::fnt::me10MemoryRun(bytes, size_t(size), first, last, &draw);
    case FNT_TYPE_SHAPE:
      return tarvex::fnt::shapeMemoryRun(bytes, size_t(size), first, last, &draw);
    default:
      return -1;
  }
}

}  // extern "C"
