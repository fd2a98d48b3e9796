// The Hershey driver: stroke fonts of Hershey files (".jhf") found in the
// font search path and the built-in "TVLineDraw". A file is read once, on
// first use, its glyph starts indexed (the first 256 glyphs are characters
// 32 and up), and every glyph outline is kept once parsed.
#include "hershey.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "filefont.h"
#include "fontint.h"
#include "outline.h"

namespace tarvex::fnt {

namespace {

// A file's glyphs beyond this many are not indexed: the character codes of
// the font run from 32 to 287 at most, and the width table has 256 entries.
constexpr size_t kMaxHersheyGlyphs = 256;

int letterValue(char c) { return int(uint8_t(c)) - 'R'; }

struct HersheyFont : ResourceFont {
  HersheyFont() { type = FNT_TYPE_HERSHEY; }
  bool builtin = false;
  FileSpec file{};
  FaceNames names;
  bool indexed = false;
  bool unreadable = false;
  std::vector<uint8_t> data;     // the whole file, read at the first use
  std::vector<uint32_t> offsets; // glyph text offsets, glyph i = character 32 + i
  std::vector<std::string> texts;  // joined glyph texts, made on first use
  std::vector<uint8_t> textMade;   // 1 where texts[i] is made
  uint16_t first = kStrokeFirst;
  uint16_t last = kStrokeFirst - 1;
  std::unordered_map<uint16_t, std::vector<uint8_t>> outlines;
  // A file standing in for a shape font is measured and placed as that
  // shape font: y = 0 on the baseline of "X", "above" the height of "X"
  // over it, "below" the depth of "j" under it.
  bool shapeStandIn = false;
  int yOrigin = kHersheyYOrigin;
  int above = 0;
  int below = 0;
};

struct HersheyDriver {
  FontPool* pool = nullptr;
  std::vector<std::unique_ptr<HersheyFont>> fonts;  // the chain, newest first
};

HersheyFont& builtinFont() {
  static HersheyFont* font = [] {
    auto* f = new HersheyFont;
    f->builtin = true;
    f->names.set(kStrokeFontName);
    f->first = kStrokeFirst;
    f->last = kStrokeLast;
    f->indexed = true;
    return f;
  }();
  return *font;
}

bool isFieldOfDigits(const uint8_t* p, size_t n) {
  // A right-aligned number: blanks, then at least one digit up to the end.
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  if (i == n) return false;
  for (; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

// A glyph starts on a line with the five columns of its number and the three
// of its point count, both right-aligned.
bool isGlyphStart(const std::vector<uint8_t>& data, const TextLine& line) {
  if (line.end - line.begin < 8) return false;
  const uint8_t* p = data.data() + line.begin;
  return isFieldOfDigits(p, 5) && isFieldOfDigits(p + 5, 3);
}

void indexData(HersheyFont& f);
std::string_view glyphTextOf(HersheyFont& f, uint16_t code);

// The baseline, capital height and depth of a file standing in for a shape
// font, from its "X" and "j" (a font without them keeps the Hershey origin
// and measures its largest glyph extents from it).
void measureStandIn(HersheyFont& f) {
  const HersheyMetrics x = hersheyGlyphMetrics(glyphTextOf(f, 'X'), 0);
  const HersheyMetrics j = hersheyGlyphMetrics(glyphTextOf(f, 'j'), 0);
  // With the origin 0 the metrics are letter values: the baseline of "X"
  // is its lowest point (its descent), its top its ascent.
  if (x.width > 0 && x.ascent + x.descent > 0) {
    f.yOrigin = x.descent;
    f.above = x.ascent + x.descent;
    f.below = std::max(0, j.descent - x.descent);
  } else {
    f.yOrigin = kHersheyYOrigin;
    f.above = kHersheyYOrigin;
    f.below = 0;
  }
}

void indexFile(HersheyFont& f) {
  if (f.indexed || f.builtin) return;
  f.indexed = true;
  if (!readWholeFile(f.file, f.data)) {
    f.unreadable = true;
    return;
  }
  indexData(f);
}

void indexData(HersheyFont& f) {
  f.indexed = true;
  TextLine line;
  for (size_t at = 0; f.offsets.size() < kMaxHersheyGlyphs && nextLine(f.data, at, line);
       at = line.next) {
    if (isGlyphStart(f.data, line)) f.offsets.push_back(uint32_t(line.begin + 8));
  }
  f.first = kStrokeFirst;
  f.last = uint16_t(kStrokeFirst - 1 + f.offsets.size());
  if (f.shapeStandIn) measureStandIn(f);
}

// The joined glyph text from its offset: the rest of its line and the lines
// up to the next glyph start, leading blanks of those skipped; cut at the
// longest text a glyph may have.
std::string glyphText(const HersheyFont& f, size_t index) {
  std::string text;
  if (index >= f.offsets.size()) return text;
  TextLine line;
  size_t at = f.offsets[index];
  bool firstLine = true;
  while (text.size() < kMaxGlyphText && nextLine(f.data, at, line)) {
    if (!firstLine && isGlyphStart(f.data, line)) break;
    size_t b = line.begin;
    if (firstLine) {
      b = at;
    } else {
      while (b < line.end && f.data[b] == ' ') ++b;
    }
    const size_t take = std::min(line.end - b, kMaxGlyphText - text.size());
    text.append(reinterpret_cast<const char*>(f.data.data() + b), take);
    firstLine = false;
    at = line.next;
  }
  return text;
}

// The glyph text of a character; a file glyph's text is joined once and kept
// with the font (metrics and outlines both read it).
std::string_view glyphTextOf(HersheyFont& f, uint16_t code) {
  if (f.builtin) {
    const char* s = strokeFontGlyph(code);
    return s ? std::string_view(s) : std::string_view();
  }
  if (code < f.first || code > f.last) return {};
  const size_t index = size_t(code - f.first);
  if (f.texts.size() != f.offsets.size()) {
    f.texts.assign(f.offsets.size(), std::string());
    f.textMade.assign(f.offsets.size(), 0);
  }
  if (!f.textMade[index]) {
    f.texts[index] = glyphText(f, index);
    f.textMade[index] = 1;
  }
  return f.texts[index];
}

// The outline of a character, parsed once and kept with the font.
const std::vector<uint8_t>* cachedOutline(HersheyFont& f, uint16_t code) {
  indexFile(f);
  if (f.unreadable || code < f.first || code > f.last) return nullptr;
  auto it = f.outlines.find(code);
  if (it == f.outlines.end()) {
    it = f.outlines.emplace(code, parseHersheyGlyph(glyphTextOf(f, code), f.yOrigin)).first;
  }
  return &it->second;
}

HersheyFont* fontOf(ResourceFont* font) {
  return font && font->type == FNT_TYPE_HERSHEY ? static_cast<HersheyFont*>(font) : nullptr;
}

void* driverCreate(FontPool* pool) {
  auto* d = new (std::nothrow) HersheyDriver;
  if (d) d->pool = pool;
  return d;
}

void driverDestroy(void* instance) { delete static_cast<HersheyDriver*>(instance); }

int32_t probeFile(Stream* stream) {
  char buffer[131];
  const std::string_view first = firstLines(stream, buffer, sizeof buffer, 1);
  return first.find("1JZ") != std::string_view::npos ? 1 : 0;
}

int32_t addFile(void* instance, const FileSpec* spec) {
  auto* d = static_cast<HersheyDriver*>(instance);
  if (!d || !spec) return -1;
  auto f = std::make_unique<HersheyFont>();
  f->file = *spec;
  f->names.set(spec->name);
  d->fonts.insert(d->fonts.begin(), std::move(f));
  return 0;
}

ResourceFont* findFont(void* instance, const char* name) {
  auto* d = static_cast<HersheyDriver*>(instance);
  if (!name || !name[0]) return nullptr;
  HersheyFont& b = builtinFont();
  if (fnt_NameHash(name) == b.names.fullHash && std::strcmp(name, kStrokeFontName) == 0) return &b;
  if (!d) return nullptr;
  return firstNamed(d->fonts, name);
}

const FontFaceRef* fontFace(const ResourceFont* font) {
  if (!font || font->type != FNT_TYPE_HERSHEY) return nullptr;
  return &static_cast<const HersheyFont*>(font)->names.face;
}

// A file standing in for a shape font reports what that shape font's
// shape 0 and shapes would: the AutoCAD character set, the glyphs' advances,
// height "above" + "below", ascent "above", descent "below", no internal
// leading, and a missing width of three quarters of the height.
int32_t deriveStandIn(HersheyFont& f, const TagStream& tags) {
  tags.none(10);
  tags.u16(59, FNT_TYPE_HERSHEY);
  tags.u16(53, 256);
  tags.none(65);
  std::vector<uint16_t> widths;
  for (uint16_t c = f.first; c <= f.last && c >= f.first; ++c) {
    widths.push_back(uint16_t(std::max(0, hersheyGlyphMetrics(glyphTextOf(f, c), f.yOrigin).width)));
  }
  if (!widths.empty()) tags.group(f.first, widths, false);
  tags.u16(75, (f.above + f.below) * 3 / 4);
  tags.u16(67, f.above + f.below);
  tags.u16(68, f.above);
  tags.u16(69, f.below);
  tags.u16(70, f.above / 4);
  tags.u16(71, 0);
  tags.none(66);
  tags.strokeClassification();
  tags.none(11);
  return 0;
}

int32_t deriveFont(void* instance, ResourceFont* font, FontDeriveProc callback, void* context) {
  HersheyFont* f = fontOf(font);
  if (!f || !callback) return -1;
  indexFile(*f);
  if (f->unreadable) return -1;
  const TagStream tags{callback, context};
  if (f->shapeStandIn) return deriveStandIn(*f, tags);
  tags.none(10);
  tags.u16(59, FNT_TYPE_HERSHEY);
  tags.u16(53, 0);
  tags.none(65);
  int widthX, ascentX, descentJ, largestAscent;
  if (f->builtin) {
    tags.group(kStrokeFirst, std::vector<uint16_t>(kStrokeLast - kStrokeFirst + 1, 30));
    largestAscent = 34;
    widthX = 30;
    ascentX = 26;
    descentJ = 10;
  } else {
    std::vector<HersheyMetrics> metrics;
    for (uint16_t c = f->first; c <= f->last && c >= f->first; ++c) {
      metrics.push_back(hersheyGlyphMetrics(glyphTextOf(*f, c)));
    }
    std::vector<uint16_t> widths;
    int largestWidth = 0, largestDescent = 0;
    largestAscent = 0;
    for (const HersheyMetrics& m : metrics) {
      widths.push_back(uint16_t(m.width));
      largestWidth = std::max(largestWidth, m.width);
      largestAscent = std::max(largestAscent, m.ascent);
      largestDescent = std::max(largestDescent, m.descent);
    }
    tags.group(f->first, widths);
    // Fonts without "X" or "j" take the largest width, ascent and descent.
    auto ref = [&](uint16_t c) -> const HersheyMetrics* {
      return c >= f->first && c <= f->last ? &metrics[c - f->first] : nullptr;
    };
    const HersheyMetrics* x = ref('X');
    const HersheyMetrics* j = ref('j');
    widthX = x ? x->width : largestWidth;
    ascentX = x ? x->ascent : largestAscent;
    descentJ = j ? j->descent : largestDescent;
  }
  tags.u16(75, widthX);
  tags.u16(67, largestAscent + descentJ);
  tags.u16(68, largestAscent);
  tags.u16(69, descentJ);
  tags.u16(70, ascentX / 4);
  tags.u16(71, largestAscent - ascentX);
  tags.none(66);
  tags.strokeClassification();
  tags.none(11);
  return 0;
}

int32_t enumFamilies(void* instance, FontFamilyProc callback, void* context) {
  auto* d = static_cast<HersheyDriver*>(instance);
  if (d) {
    for (auto& f : d->fonts) reportFamily(callback, f->names.face.name, context);
  }
  reportFamily(callback, kStrokeFontName, context);
  return 0;
}

int32_t enumGlyphs(const FileSpec* spec, uint16_t first, uint16_t last, FontGlyphProc callback,
                   void* context) {
  if (!spec || !callback) return -1;
  HersheyFont f;
  f.file = *spec;
  indexFile(f);
  if (f.unreadable) return -1;
  const uint16_t from = std::max(first, f.first);
  const uint16_t to = std::min(last, f.last);
  PolylineSet lines;
  for (uint32_t c = from; c <= to; ++c) {
    const std::vector<uint8_t> outline = parseHersheyGlyph(glyphTextOf(f, uint16_t(c)));
    outlineToPointList(outline.data(), outline.size(), kEnumMaxLines, kEnumMaxPoints, lines);
    if (lines.total() > 0) {
      callback(context, 0, uint16_t(c), lines.points.data(), lines.total(), lines.counts.data(),
               int32_t(lines.counts.size()));
    }
  }
  return 0;
}

const FontDriver kHersheyDriver = {
    FNT_TYPE_HERSHEY, driverCreate, driverDestroy, probeFile, addFile,  findFont, fontFace,
    deriveFont,       enumFamilies, strokeSetDC, strokeResetDC, strokeDrawChar, enumGlyphs, nullptr,
};

}  // namespace

std::vector<uint8_t> parseHersheyGlyph(std::string_view text, int yOrigin) {
  OutlineWriter writer;
  if (text.size() < 2) return {};
  writer.reserve((text.size() - 2) / 2);
  const int left = letterValue(text[0]);
  bool open = false;
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    if (text[i] == ' ' && text[i + 1] == 'R') {
      if (open) writer.endContour();
      open = false;
      continue;
    }
    const int32_t x = (letterValue(text[i]) - left) * 65536;
    const int32_t y = (letterValue(text[i + 1]) - yOrigin) * 65536;
    if (open) {
      writer.lineTo(x, y);
    } else {
      writer.moveTo(x, y);
      open = true;
    }
  }
  return writer.finish();
}

HersheyMetrics hersheyGlyphMetrics(std::string_view text, int yOrigin) {
  HersheyMetrics m;
  if (text.size() < 2) return m;
  m.width = letterValue(text[1]) - letterValue(text[0]);
  int top = 0, bottom = 0;
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    if (text[i] == ' ' && text[i + 1] == 'R') continue;
    const int y = letterValue(text[i + 1]) - yOrigin;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  m.ascent = -top;
  m.descent = bottom;
  return m;
}

int32_t hersheyMemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                         const MemoryDraw* draw) {
  HersheyFont f;
  f.data.assign(bytes, bytes + size);
  indexData(f);
  return memoryRun(kHersheyDriver, &f, first, last,
                   [&](uint16_t c) { return parseHersheyGlyph(glyphTextOf(f, c)); }, draw);
}

ResourceFont* hersheyAddStandIn(void* instance, const FileSpec& spec, const char* name) {
  auto* d = static_cast<HersheyDriver*>(instance);
  if (!d || !name || !name[0]) return nullptr;
  for (auto& f : d->fonts) {
    if (f->shapeStandIn && f->names.matches(name)) return f.get();
  }
  auto f = std::make_unique<HersheyFont>();
  f->file = spec;
  f->names.set(name);
  f->shapeStandIn = true;
  ResourceFont* font = f.get();
  d->fonts.insert(d->fonts.begin(), std::move(f));
  return font;
}

void hersheyFontState(void* instance, ResourceFont* font, FileFontState& out) {
  out = FileFontState{};
  if (instance) out.pool = static_cast<HersheyDriver*>(instance)->pool;
  HersheyFont* f = fontOf(font);
  if (!f) return;
  indexFile(*f);
  out.readable = !f->unreadable;
  out.builtin = f->builtin;
  out.first = f->first;
  out.last = f->last;
}

int32_t hersheyGlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline) {
  HersheyFont* f = fontOf(font);
  if (!f || !outline) return -1;
  const std::vector<uint8_t>* o = cachedOutline(*f, code);
  if (!o) return -1;
  *outline = o->data();
  return int32_t(o->size());
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const FontDriver* fnt_HersheyDriverTable(void) { return &tarvex::fnt::kHersheyDriver; }

}  // extern "C"
