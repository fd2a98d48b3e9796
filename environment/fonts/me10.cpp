// The ME10 driver: stroke fonts of ME10 macro font files (a DEFINE_FONT
// header with the font's name, descent, ascent and default width, a
// CHAR_LAYOUT line, then character definitions of points and BREAKs). A
// file is read once, on first use; definitions are indexed by code in pages
// of 256 and every glyph outline is kept once parsed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "filefont.h"
#include "fontint.h"
#include "outline.h"

namespace tarvex::fnt {

namespace {

// Holds the parsed first line of a font file. A font keeps just the name and the descent of it, so
// deriveFont parses the line again when it needs the ascent and the default width.
struct Me10Header {
  std::string name;
  int descent = 0;
  int ascent = 0;
  int width = 0;
};

// Covers the 256 codes that share a high byte: code 0x889F lives in the page of key 0x8800, at
// slot 0x9F. An offset points into the font's data, just past the code that starts the definition
// line. Real offsets can't be 0, because indexData skips the first two lines.
struct Me10Page {
  uint16_t key = 0;
  uint32_t offsets[256] = {};  // 0 = no definition
};

struct Me10Font : ResourceFont {
  Me10Font() { type = FNT_TYPE_ME10; }
  FileSpec file{};
  FaceNames names;
  int baseline = 0;  // D of the header
  bool indexed = false;
  bool unreadable = false;
  // Has to stay loaded and unchanged once indexed, since the page offsets point into it and glyphs
  // are parsed from it on demand.
  std::vector<uint8_t> data;
  std::vector<Me10Page> pages;  // in the order made; reported newest first
  // me10GlyphOutline hands out pointers into these vectors. Adding entries to an unordered_map
  // doesn't move the existing ones, so those pointers last as long as the font does.
  std::unordered_map<uint16_t, std::vector<uint8_t>> outlines;
};

struct Me10Driver {
  FontPool* pool = nullptr;
  std::vector<std::unique_ptr<Me10Font>> fonts;  // newest first
};

std::string_view lineText(const std::vector<uint8_t>& data, const TextLine& line) {
  return std::string_view(reinterpret_cast<const char*>(data.data()) + line.begin,
                          line.end - line.begin);
}

// DEFINE_FONT 'Name' D A W; numbers that are missing read as 0.
bool parseHeader(std::string_view line, Me10Header& h) {
  const size_t open = line.find('\'');
  if (line.find("DEFINE_FONT") == std::string_view::npos || open == std::string_view::npos) {
    return false;
  }
  const size_t close = line.find('\'', open + 1);
  if (close == std::string_view::npos || close == open + 1) return false;
  h.name = std::string(line.substr(open + 1, close - open - 1));
  // strtol needs a terminated string, which a view into the file data is not, hence the copy. For
  // "DEFINE_FONT 'ABC' 5 20 15" the copy is " 5 20 15" and gives descent 5, ascent 20 and width
  // 15.
  std::string rest(line.substr(close + 1));
  const char* p = rest.c_str();
  int* fields[] = {&h.descent, &h.ascent, &h.width};
  for (int* f : fields) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // No digits were consumed, so this field and those after it keep their 0.
    if (end == p) break;
    *f = int(std::clamp<long>(v, -32768, 32767));
    p = end;
  }
  return true;
}

// The code a definition line starts and the column of its text; false for
// a line that starts no definition.
bool definitionStart(std::string_view line, uint16_t& code, size_t& column) {
  if (line.size() >= 3 && line[0] == '\'') {
    if (line[2] == '\'') {
      code = uint8_t(line[1]);
      column = 3;
    } else {
      // A two-byte code takes its first byte as the high half: bytes 0x88 0x9F give 0x889F. The
      // text is taken to start after a closing quote at index 3.
      code = uint16_t(uint8_t(line[1]) << 8 | uint8_t(line[2]));
      column = 4;
    }
  } else if (!line.empty() && line[0] == '(') {
    // The four characters after the parenthesis are skipped unread and the decimal code starts at
    // index 5. With "65) 0,0" from there, strtoul stops at the parenthesis and gives 65, and the
    // column ends up on the first "0" after the blank.
    if (line.size() < 6) return false;
    const std::string digits(line.substr(5, std::min<size_t>(line.size() - 5, 12)));
    code = uint16_t(std::strtoul(digits.c_str(), nullptr, 10));
    const size_t close = line.find(')', 5);
    if (close == std::string_view::npos) return false;
    column = close + 1;
  } else {
    return false;
  }
  while (column < line.size() && line[column] == ' ') ++column;
  // A line of just a quote and two bytes is 3 long but has column 4; the limit keeps the offset
  // inside the line.
  column = std::min(column, line.size());
  return true;
}

// Finds the page by a linear search, or appends it when make is set. The pointer goes into a
// vector, so a later call that adds a page can invalidate it; use it at once, as both callers do.
Me10Page* pageOf(Me10Font& f, uint16_t code, bool make) {
  const uint16_t key = uint16_t(code & 0xFF00);
  for (Me10Page& p : f.pages) {
    if (p.key == key) return &p;
  }
  if (!make) return nullptr;
  f.pages.emplace_back();
  f.pages.back().key = key;
  return &f.pages.back();
}

void indexData(Me10Font& f);

void indexFile(Me10Font& f) {
  if (f.indexed) return;
  // Set before the read, so a file that fails is not tried again on each use; unreadable then
  // keeps the failure for the callers to test.
  f.indexed = true;
  f.pages.emplace_back();  // the page of key 0 always exists
  if (!readWholeFile(f.file, f.data)) {
    f.unreadable = true;
    return;
  }
  indexData(f);
}

void indexData(Me10Font& f) {
  // Also set here for fonts filled from memory. They have no file to read, and this makes a later
  // indexFile, such as the one in deriveFont, return at once.
  f.indexed = true;
  TextLine line;
  int number = 0;
  for (size_t at = 0; nextLine(f.data, at, line); at = line.next, ++number) {
    if (number < 2) continue;  // the header and the layout line
    uint16_t code = 0;
    size_t column = 0;
    if (!definitionStart(lineText(f.data, line), code, column)) continue;
    // When a code is defined twice, the later definition replaces the earlier one.
    pageOf(f, code, true)->offsets[code & 0xFF] = uint32_t(line.begin + column);
  }
}

uint32_t definitionOffset(Me10Font& f, uint16_t code) {
  const Me10Page* p = pageOf(f, code, false);
  return p ? p->offsets[code & 0xFF] : 0;
}

// Reads an integer at the position and leaves the position on the first character it didn't take.
// Text without digits gives 0. A fraction is left unread: "12.5" gives 12 and stops at the dot.
long numberAt(std::string_view s, size_t& at) {
  while (at < s.size() && s[at] == ' ') ++at;
  std::string digits;
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) digits += s[at++];
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && digits.size() < 12) digits += s[at++];
  return std::clamp<long>(std::strtol(digits.c_str(), nullptr, 10), -32768, 32767);
}

// Walks the lines of a definition: its first line from the offset, then the
// lines that begin with a blank.
template <class Fn>
void eachDefinitionLine(const Me10Font& f, uint32_t offset, Fn fn) {
  TextLine line;
  if (!nextLine(f.data, offset, line)) return;
  fn(lineText(f.data, line));
  for (size_t at = line.next; nextLine(f.data, at, line); at = line.next) {
    const std::string_view text = lineText(f.data, line);
    if (text.empty() || text[0] != ' ') break;
    fn(text);
  }
}

std::vector<uint8_t> parseDefinition(const Me10Font& f, uint32_t offset) {
  OutlineWriter writer;
  // Lives outside the line callback, so a stroke runs on over continuation lines until a BREAK.
  // For "0,0 10,20 BREAK 15" the writer gets a move and a line, then the end of the contour, and
  // the 15 has no comma after it and ends the line.
  bool open = false;
  eachDefinitionLine(f, offset, [&](std::string_view s) {
    size_t at = 0;
    for (;;) {
      while (at < s.size() && s[at] == ' ') ++at;
      if (at >= s.size()) return;
      if (s.substr(at, 5) == "BREAK") {
        if (open) writer.endContour();
        open = false;
        at += 5;
        continue;
      }
      const long x = numberAt(s, at);
      const size_t comma = s.find(',', at);
      if (comma == std::string_view::npos) return;  // the width ends the line
      at = comma + 1;
      const long y = numberAt(s, at);
      const size_t blank = s.find(' ', at);
      // Jumps to the next blank rather than going on from the last digit, so leftovers such as a
      // fraction are passed over and each round moves forward.
      at = blank == std::string_view::npos ? s.size() : blank + 1;
      const int32_t px = int32_t(x * 65536);
      // Flips y, as file points grow upward and outline points downward, and puts the zero line at
      // the descent. With a descent of 5, y = 5 becomes 0, y = 20 becomes -15 and y = 0 becomes 5.
      const int32_t py = int32_t((f.baseline - y) * 65536);
      if (open) {
        writer.lineTo(px, py);
      } else {
        writer.moveTo(px, py);
        open = true;
      }
    }
  });
  // A stroke still open at the end of the definition is closed by finish, so a final BREAK isn't
  // needed.
  return writer.finish();
}

// Takes the number at the start of the last word of each line, and each line overwrites the result
// of the one before. Lines "0,0 10,0" and " 20,5 15" give 10 first and then 15, which is returned.
int definitionWidth(const Me10Font& f, uint32_t offset) {
  int width = 0;
  eachDefinitionLine(f, offset, [&](std::string_view s) {
    size_t at = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] == ' ' && s[i + 1] != ' ') at = i + 1;
    }
    width = int(numberAt(s, at));
  });
  return width;
}

Me10Font* fontOf(ResourceFont* font) {
  return font && font->type == FNT_TYPE_ME10 ? static_cast<Me10Font*>(font) : nullptr;
}

bool readHeader(const std::vector<uint8_t>& data, Me10Header& h) {
  TextLine line;
  return nextLine(data, 0, line) && parseHeader(lineText(data, line), h);
}

void* driverCreate(FontPool* pool) {
  auto* d = new (std::nothrow) Me10Driver;
  if (d) d->pool = pool;
  return d;
}

void driverDestroy(void* instance) { delete static_cast<Me10Driver*>(instance); }

int32_t probeFile(Stream* stream) {
  char buffer[262];
  const std::string_view lines = firstLines(stream, buffer, sizeof buffer, 2);
  const size_t end = lines.find('\n');
  if (end == std::string_view::npos) return 0;
  return lines.substr(0, end).find("DEFINE_FONT") != std::string_view::npos &&
                 lines.substr(end + 1).find("CHAR_LAYOUT") != std::string_view::npos
             ? 1
             : 0;
}

// Reads the file just to check its header and get the name and baseline; the bytes are dropped on
// return and indexFile reads them again on first use. Nothing is added to the driver when reading
// or parsing fails.
int32_t addFile(void* instance, const FileSpec* spec) {
  auto* d = static_cast<Me10Driver*>(instance);
  if (!d || !spec) return -1;
  std::vector<uint8_t> data;
  Me10Header h;
  if (!readWholeFile(*spec, data) || !readHeader(data, h)) return -1;
  auto f = std::make_unique<Me10Font>();
  f->file = *spec;
  f->names.set(h.name);  // names over 31 bytes are cut
  f->baseline = h.descent;
  d->fonts.insert(d->fonts.begin(), std::move(f));
  return 0;
}

ResourceFont* findFont(void* instance, const char* name) {
  auto* d = static_cast<Me10Driver*>(instance);
  if (!d) return nullptr;
  return firstNamed(d->fonts, name);
}

const FontFaceRef* fontFace(const ResourceFont* font) {
  if (!font || font->type != FNT_TYPE_ME10) return nullptr;
  return &static_cast<const Me10Font*>(font)->names.face;
}

int32_t deriveFont(void* instance, ResourceFont* font, FontDeriveProc callback, void* context) {
  Me10Font* f = fontOf(font);
  if (!f || !callback) return -1;
  indexFile(*f);
  Me10Header h;
  if (f->unreadable || !readHeader(f->data, h)) return -1;
  const TagStream tags{callback, context};
  tags.none(10);
  tags.u16(59, FNT_TYPE_ME10);
  tags.none(65);
  int charSet = 0;
  for (auto p = f->pages.rbegin(); p != f->pages.rend(); ++p) {
    // One page with a high byte of 0x80 or more switches the value for the whole font, so tag 53
    // has to be sent after this loop.
    if (p->key >= 0x8000) charSet = 128;
    std::vector<uint16_t> widths(256);
    for (int i = 0; i < 256; ++i) {
      // Codes without a definition report the default width of the header.
      widths[i] = uint16_t(p->offsets[i] ? definitionWidth(*f, p->offsets[i]) : h.width);
    }
    tags.group(p->key, widths);
  }
  tags.u16(75, h.width);
  tags.u16(67, h.descent + h.ascent);
  tags.u16(68, h.ascent);
  tags.u16(69, h.descent);
  tags.u16(70, h.ascent / 4);
  tags.u16(71, 0);
  tags.none(66);
  tags.u16(53, charSet);
  tags.strokeClassification();
  tags.none(11);
  return 0;
}

int32_t enumFamilies(void* instance, FontFamilyProc callback, void* context) {
  auto* d = static_cast<Me10Driver*>(instance);
  if (!d) return 0;
  for (auto& f : d->fonts) reportFamily(callback, f->names.face.name, context);
  return 0;
}

int32_t enumGlyphs(const FileSpec* spec, uint16_t first, uint16_t last, FontGlyphProc callback,
                   void* context) {
  if (!spec || !callback) return -1;
  // Works on a temporary font built from the file, so it needs no driver instance and leaves the
  // fonts of a driver untouched.
  Me10Font f;
  f.file = *spec;
  indexFile(f);
  Me10Header h;
  if (f.unreadable) return -1;
  if (readHeader(f.data, h)) f.baseline = h.descent;
  PolylineSet lines;
  for (auto p = f.pages.rbegin(); p != f.pages.rend(); ++p) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t code = uint32_t(p->key) + uint32_t(i);
      // Compared in 32 bits, so code 0xFFFF is handled without wrapping. Codes ascend within a
      // page, but the pages come newest first, so the glyphs as a whole need not arrive in code
      // order.
      if (!p->offsets[i] || code < first || code > last) continue;
      const std::vector<uint8_t> outline = parseDefinition(f, p->offsets[i]);
      outlineToPointList(outline.data(), outline.size(), kEnumMaxLines, kEnumMaxPoints, lines);
      // A definition with a width but no points, such as a blank might have, is not reported. The
      // arrays passed on are refilled for the next glyph, so a callback has to copy what it wants
      // to keep.
      if (lines.total() > 0) {
        callback(context, 0, uint16_t(code), lines.points.data(), lines.total(),
                 lines.counts.data(), int32_t(lines.counts.size()));
      }
    }
  }
  return 0;
}

const FontDriver kMe10Driver = {
    FNT_TYPE_ME10, driverCreate, driverDestroy, probeFile, addFile,  findFont, fontFace,
    deriveFont,    enumFamilies, strokeSetDC, strokeResetDC, strokeDrawChar, enumGlyphs, nullptr,
};

}  // namespace

int32_t me10MemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                      const MemoryDraw* draw) {
  Me10Font f;
  f.data.assign(bytes, bytes + size);
  // indexFile is bypassed here, so the page of key 0 has to be made by hand before indexing.
  f.pages.emplace_back();
  indexData(f);
  Me10Header h;
  if (readHeader(f.data, h)) f.baseline = h.descent;
  const auto outlineOf = [&](uint16_t c) {
    const uint32_t offset = definitionOffset(f, c);
    return offset ? parseDefinition(f, offset) : std::vector<uint8_t>();
  };
  return memoryRun(kMe10Driver, &f, first, last, outlineOf, draw);
}

void me10FontState(void* instance, ResourceFont* font, FileFontState& out) {
  out = FileFontState{};
  if (instance) out.pool = static_cast<Me10Driver*>(instance)->pool;
  Me10Font* f = fontOf(font);
  if (!f) return;
  // Asking for the state can trigger the first read of the file, because readability isn't known
  // before that.
  indexFile(*f);
  out.readable = !f->unreadable;
}

// Returns the size in bytes, or -1 when there is no such glyph or no readable file. A definition
// without points is a valid glyph of size 0. The bytes belong to the font, and the caller must not
// free them.
int32_t me10GlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline) {
  Me10Font* f = fontOf(font);
  if (!f || !outline) return -1;
  indexFile(*f);
  if (f->unreadable) return -1;
  auto it = f->outlines.find(code);
  if (it == f->outlines.end()) {
    const uint32_t offset = definitionOffset(*f, code);
    if (!offset) return -1;
    it = f->outlines.emplace(code, parseDefinition(*f, offset)).first;
  }
  *outline = it->second.data();
  return int32_t(it->second.size());
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const FontDriver* fnt_Me10DriverTable(void) { return &tarvex::fnt::kMe10Driver; }

}  // extern "C"
