/* Text: fonts found by fontconfig and drawn by FreeType as monochrome
 * glyphs. A font is its LOGFONT; the face file is resolved when the font is
 * first used and kept open. Metrics follow Windows: a negative height is the
 * em in pixels, a positive one the cell (the font's Windows ascent plus
 * descent); advances are the font's own, scaled and rounded. Underline and
 * strike-out are bands along the run where the font's tables put them.
 * Strings are bytes of the font's character set: Windows-1252, or the code
 * page a character set of tarvex_codepages.h names, as Windows reads them. What fontconfig answers (the families,
 * a family's styles, the file of a family, weight and slant) is kept from one
 * process to the next by fontmemo.cpp. */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <emmintrin.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>

#include "../internal/platinternal.h"
#include "fontmemo.h"
#include "raster.h"
#include "base/tarvex_codepages.h"
#include "base/tarvex_cp1252.h"

namespace platgdi {

struct FontSpec {
  LOGFONT lf{};
};

LOGFONT fontLogOf(const FontSpec& f) { return f.lf; }

namespace {

using tarvex::cp1252ToUnicode;

// The Windows core fonts and the metric-compatible families that stand in.
struct Alias {
  const char* windows;
  const char* family;
};
constexpr Alias kAliases[] = {{"Arial", "Liberation Sans"},
                              {"Times New Roman", "Liberation Serif"},
                              {"Courier New", "Liberation Mono"},
                              {"Helvetica", "Liberation Sans"},
                              {"MS Sans Serif", "Liberation Sans"},
                              {"System", "Liberation Sans"}};

// The outside font files that a font file of this system stands in for.
struct StandIn {
  const char* name;  // without its extension
  const char* file;
};
constexpr StandIn kStandIns[] = {{"ROMANS", "/usr/share/hershey-fonts/rowmans.jhf"}};

// A face file opened once, with the metrics layout needs.
struct Face {
  FT_Face face = nullptr;
  int upem = 2048;
  int winAscent = 0, winDescent = 0;
  int avgWidth = 0;
  // Underline (its centre below the baseline) and strike-out (the top of
  // its stroke above the baseline) with their thicknesses, in font units.
  int underlinePosition = 0, underlineThickness = 0;
  int strikeoutPosition = 0, strikeoutSize = 0;
  std::array<long, 256> advances = filledAdvances();  // font units, -1 until asked
  static std::array<long, 256> filledAdvances() {
    std::array<long, 256> a{};
    a.fill(-1);
    return a;
  }
};

struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  std::vector<unsigned char> bits;
};

// At most this many bytes of glyph bitmaps are cached.
constexpr size_t kGlyphCacheBytes = size_t{32} << 20;

struct Fonts {
  FT_Library lib = nullptr;
  std::map<std::string, Face> faces;  // by file and index
  std::map<std::string, std::string> files;  // by family, weight, slant
  std::set<std::string> logged;
  std::map<std::tuple<FT_Face, int, int, unsigned>, Glyph> glyphs;
  size_t glyphBytes = 0;  // bitmap bytes held by the glyph cache
  // The glyphs of the last face, size and angle asked for, by the low byte
  // of their code: text is drawn a character at a time, mostly in one font,
  // and a slot answers without a search of the cache. Slots point into
  // glyphs (whose entries stay where they are until it is cleared).
  struct Recent {
    FT_Face face = nullptr;
    int em = 0, escapement = 0;
    struct Slot {
      unsigned code = 0;
      const Glyph* glyph = nullptr;
    };
    std::array<Slot, 256> slots{};
  } recent;
  // The face last asked for by name, weight and slant (text is drawn a
  // character or a string at a time, mostly in one font).
  struct LastFace {
    bool valid = false;
    char name[LF_FACESIZE] = {};
    bool bold = false, italic = false;
    struct Face* face = nullptr;
  } last;
};

Fonts& fonts() {
  static Fonts* f = [] {
    auto* x = new Fonts;  // lives as long as the process
    FT_Init_FreeType(&x->lib);
    // Fontconfig's own tables go back at exit (a leak checker would
    // report them otherwise).
    std::atexit([] { FcFini(); });
    return x;
  }();
  return *f;
}

std::string familyFor(const char* name) {
  std::string n = name != nullptr && name[0] != 0 ? name : "Arial";
  for (const Alias& a : kAliases)
    if (strcasecmp(a.windows, n.c_str()) == 0) return a.family;
  return n;
}

// The file and face index fontconfig gives for a family, weight and slant.
std::string matchFile(const std::string& family, bool bold, bool italic, int& index) {
  Fonts& f = fonts();
  const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
  index = 0;
  auto it = f.files.find(key);
  if (it != f.files.end()) {
    const size_t bar = it->second.rfind('|');
    index = std::atoi(it->second.c_str() + bar + 1);
    return it->second.substr(0, bar);
  }
  std::string file, found;
  fontmemo::Match memo;
  if (fontmemo::match(key, memo)) {
    file = memo.file;
    found = memo.found;
    index = memo.index;
  } else {
    fontmemo::countQuery();
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    if (m != nullptr) {
      FcChar8* s = nullptr;
      if (FcPatternGetString(m, FC_FILE, 0, &s) == FcResultMatch) file = reinterpret_cast<const char*>(s);
      if (FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch) found = reinterpret_cast<const char*>(s);
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    fontmemo::recordMatch(key, fontmemo::Match{file, index, found});
  }
  if (strcasecmp(found.c_str(), family.c_str()) != 0 && f.logged.insert(family).second)
    std::fprintf(stderr, "tarvexplat: font \"%s\" not found, drawing with \"%s\"\n", family.c_str(),
                 found.c_str());
  f.files[key] = file + "|" + std::to_string(index);
  return file;
}

Face* faceOfMatch(const FontSpec& spec);

// The underline from the font's own post table (FreeType gives the centre
// of its stroke) and the strike-out from its OS/2 table, as Windows takes
// them; a font without them gets the underline a twentieth of the em thick,
// a tenth of the em below the baseline, and the strike-out as thick at a
// quarter of the em above it.
void lineMetricsOf(Face& face, const TT_OS2* os2) {
  const int fallback = std::max(1, face.upem / 20);
  face.underlineThickness = face.face->underline_thickness > 0 ? face.face->underline_thickness : fallback;
  face.underlinePosition = face.face->underline_position != 0 || face.face->underline_thickness > 0
                               ? face.face->underline_position
                               : -face.upem / 10;
  face.strikeoutSize = os2 != nullptr && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : face.underlineThickness;
  face.strikeoutPosition = os2 != nullptr && os2->yStrikeoutSize > 0 ? os2->yStrikeoutPosition : face.upem / 4;
}

Face* faceOf(const FontSpec& spec) {
  Fonts::LastFace& last = fonts().last;
  const bool bold = spec.lf.lfWeight >= 600, italic = spec.lf.lfItalic != 0;
  if (last.valid && last.bold == bold && last.italic == italic &&
      std::strncmp(last.name, spec.lf.lfFaceName, LF_FACESIZE) == 0)
    return last.face;
  Face* face = faceOfMatch(spec);
  last.valid = true;
  std::strncpy(last.name, spec.lf.lfFaceName, LF_FACESIZE);
  last.bold = bold;
  last.italic = italic;
  last.face = face;
  return face;
}

Face* faceOfMatch(const FontSpec& spec) {
  int index = 0;
  const std::string file = matchFile(familyFor(spec.lf.lfFaceName), spec.lf.lfWeight >= 600,
                                     spec.lf.lfItalic != 0, index);
  if (file.empty()) return nullptr;
  Fonts& f = fonts();
  const std::string key = file + "|" + std::to_string(index);
  auto it = f.faces.find(key);
  if (it != f.faces.end()) return it->second.face != nullptr ? &it->second : nullptr;
  Face face;
  if (FT_New_Face(f.lib, file.c_str(), index, &face.face) != 0) face.face = nullptr;
  if (face.face != nullptr) {
    face.upem = face.face->units_per_EM > 0 ? face.face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
      face.winAscent = os2->usWinAscent;
      face.winDescent = os2->usWinDescent;
      face.avgWidth = os2->xAvgCharWidth;
    } else {
      face.winAscent = face.face->ascender;
      face.winDescent = -face.face->descender;
    }
    lineMetricsOf(face, os2);
  }
  auto& slot = f.faces[key] = face;
  return slot.face != nullptr ? &slot : nullptr;
}

// The advance of a character in font units (remembered per face).
long unscaledAdvance(Face* face, unsigned code) {
  if (code < 256 && face->advances[code] >= 0) return face->advances[code];
  FT_Fixed adv = 0;
  const FT_UInt gi = FT_Get_Char_Index(face->face, code);
  FT_Get_Advance(face->face, gi, FT_LOAD_NO_SCALE, &adv);
  if (code < 256) face->advances[code] = adv;
  return adv;
}

// A font at a size: the face and its pixel metrics.
struct Sized {
  Face* face = nullptr;
  double scale = 1;  // pixels per font unit
  int em = 16;
  int ascent = 0, descent = 0;
  int escapement = 0;  // tenths of a degree
  int charExtra = 0;
  int charSet = ANSI_CHARSET;  // the font's: its code page reads the bytes of a string
  bool underline = false, strikeOut = false;
  int round(long units) const { return static_cast<int>(std::floor(static_cast<double>(units) * scale + 0.5)); }
  int advance(unsigned code) const { return round(unscaledAdvance(face, code)); }
  // The character of a byte of a string in this font.
  unsigned code(unsigned char byte) const { return tarvex::codePageToUnicode(byte, charSet); }
};

bool sizedOf(const DcState& st, Sized& out) {
  static const FontSpec fallback = [] {
    FontSpec f;
    f.lf.lfHeight = 16;
    f.lf.lfWeight = FW_BOLD;
    std::strcpy(f.lf.lfFaceName, "Arial");
    return f;
  }();
  const FontSpec& spec = st.font ? *st.font : fallback;
  out.face = faceOf(spec);
  if (out.face == nullptr) return false;
  const int cell = out.face->winAscent + out.face->winDescent;
  int h = spec.lf.lfHeight == 0 ? 16 : spec.lf.lfHeight;
  const int64_t hDev = std::max<int64_t>(1, std::llabs(int64_t{widthToDevice(st, h)}));
  const int hPix = static_cast<int>(std::min<int64_t>(hDev, 4096));  // glyphs up to 4096 pixels
  if (h < 0) {
    // The em: ascent and descent each rounded.
    out.em = hPix;
    out.scale = static_cast<double>(hPix) / out.face->upem;
    out.ascent = out.round(out.face->winAscent);
    out.descent = out.round(out.face->winDescent);
  } else {
    // The cell: the descent is what the rounded ascent leaves of it.
    out.scale = static_cast<double>(hPix) / std::max(cell, 1);
    out.em = std::max(1, out.round(out.face->upem));
    out.ascent = out.round(out.face->winAscent);
    out.descent = hPix - out.ascent;
  }
  out.escapement = spec.lf.lfEscapement;
  out.charExtra = st.charExtra;
  out.charSet = spec.lf.lfCharSet;
  out.underline = spec.lf.lfUnderline != 0;
  out.strikeOut = spec.lf.lfStrikeOut != 0;
  return true;
}

// A glyph at least this many pixels high is rendered only when its outline
// reaches the canvas: its bitmap can be megabytes, and a large text mostly
// passes beside a small canvas.
constexpr int kCullGlyphEm = 256;

// The part of the canvas a glyph drawn at device (gx, gy) may reach, in the
// glyph's own pixels (x right, y down from the baseline origin).
struct GlyphWindow {
  int64_t left, top, right, bottom;
};

// Copies the rendered mono bitmap of the glyph slot.
void copyBitmap(const FT_GlyphSlot slot, Glyph& g, size_t& glyphBytes) {
  const FT_Bitmap& b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.buffer == nullptr) return;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(b.width);
  g.rows = static_cast<int>(b.rows);
  g.pitch = std::abs(b.pitch);
  const size_t pitch = static_cast<size_t>(g.pitch);
  g.bits.reserve(static_cast<size_t>(g.rows) * pitch);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* row = b.pitch >= 0 ? b.buffer + y * b.pitch : b.buffer + (g.rows - 1 - y) * g.pitch;
    g.bits.insert(g.bits.end(), row, row + pitch);
  }
  glyphBytes += g.bits.size();
}

// Whether the glyph cache is full: the next glyph not in it empties it
// (and every glyph answered before goes with it).
bool glyphCacheFull() {
  const Fonts& f = fonts();
  return f.glyphs.size() > 8192 || f.glyphBytes > kGlyphCacheBytes;
}

// The monochrome glyph of a character at a size and angle. A large glyph
// whose outline stays off the window is answered empty (and not cached).
const Glyph& glyphOf(const Sized& s, unsigned code, const GlyphWindow& window) {
  Fonts& f = fonts();
  Fonts::Recent& recent = f.recent;
  if (recent.face != s.face->face || recent.em != s.em || recent.escapement != s.escapement) {
    recent.face = s.face->face;
    recent.em = s.em;
    recent.escapement = s.escapement;
    recent.slots.fill(Fonts::Recent::Slot{});
  }
  Fonts::Recent::Slot& slot = recent.slots[code & 0xFF];
  if (slot.glyph != nullptr && slot.code == code) return *slot.glyph;
  const auto key = std::make_tuple(s.face->face, s.em, s.escapement, code);
  auto it = f.glyphs.find(key);
  if (it != f.glyphs.end()) {
    slot = Fonts::Recent::Slot{code, &it->second};
    return it->second;
  }
  // The cache is bounded by count and by bytes: a glyph can be 4096 pixels
  // high, so a text at a large size or many angles would otherwise hold
  // gigabytes.
  if (glyphCacheFull()) {
    f.glyphs.clear();
    f.glyphBytes = 0;
    recent.slots.fill(Fonts::Recent::Slot{});
  }
  Glyph g;
  FT_Face face = s.face->face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.em));
  FT_Matrix m{0x10000, 0, 0, 0x10000};
  if (s.escapement % 3600 != 0) {
    const double a = s.escapement * M_PI / 1800.0;
    m.xx = static_cast<FT_Fixed>(std::lround(std::cos(a) * 0x10000));
    m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(a) * 0x10000));
    m.yx = static_cast<FT_Fixed>(std::lround(std::sin(a) * 0x10000));
    m.yy = static_cast<FT_Fixed>(std::lround(std::cos(a) * 0x10000));
  }
  FT_Set_Transform(face, &m, nullptr);
  const FT_UInt gi = FT_Get_Char_Index(face, code);
  constexpr FT_Int32 kRender = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
  bool render = true;
  if (s.em >= kCullGlyphEm && FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The outline's box, with pixels to spare on each side, against the
    // window; a glyph that reaches it is loaded again and rendered as any
    // other.
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    const int64_t x0 = (static_cast<int64_t>(box.xMin) >> 6) - 2, x1 = (static_cast<int64_t>(box.xMax) >> 6) + 3;
    const int64_t y0 = -(static_cast<int64_t>(box.yMax) >> 6) - 3, y1 = -(static_cast<int64_t>(box.yMin) >> 6) + 2;
    render = x0 < window.right && x1 > window.left && y0 < window.bottom && y1 > window.top;
  }
  if (!render) {
    FT_Set_Transform(face, nullptr, nullptr);
    static const Glyph kNone;
    return kNone;
  }
  if (FT_Load_Glyph(face, gi, kRender) == 0) copyBitmap(face->glyph, g, f.glyphBytes);
  FT_Set_Transform(face, nullptr, nullptr);
  Glyph& kept = f.glyphs[key] = std::move(g);
  recent.slots[code & 0xFF] = Fonts::Recent::Slot{code, &kept};
  return kept;
}

int textWidth(const Sized& s, const unsigned char* text, size_t n, const int* dx) {
  int64_t w = 0;
  for (size_t i = 0; i < n; ++i) w += dx != nullptr ? dx[i] : s.advance(s.code(text[i])) + s.charExtra;
  return saturate64(w);
}

// Draws a run of text with its reference point at device (x, y) under the
// context's alignment; answers the advance along the baseline.
// For each byte of a one-bit glyph row, the masks of its eight pixels
// (first pixel in the most significant bit): all ones where the bit is set.
struct ByteMasks {
  alignas(16) uint32_t m[256][8];
  constexpr ByteMasks() : m{} {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) m[b][k] = (b >> (7 - k)) & 1 ? 0xFFFFFFFFu : 0u;
  }
};
constexpr ByteMasks kByteMasks;

// Sets the pixels of one byte of a glyph row to colour, eight at a time:
// the eight pixels at p must all lie on the canvas.
inline void setByteOfPixels(uint32_t* p, unsigned byte, __m128i colour) {
  const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kByteMasks.m[byte]));
  const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kByteMasks.m[byte] + 4));
  __m128i* q = reinterpret_cast<__m128i*>(p);
  const __m128i r0 = _mm_loadu_si128(q), r1 = _mm_loadu_si128(q + 1);
  _mm_storeu_si128(q, _mm_or_si128(_mm_andnot_si128(m0, r0), _mm_and_si128(m0, colour)));
  _mm_storeu_si128(q + 1, _mm_or_si128(_mm_andnot_si128(m1, r1), _mm_and_si128(m1, colour)));
}

// Sets the pixels of one glyph row that its bits name and that lie in the
// columns [left, right) of a canvas row; x0 is the column of the glyph's
// first pixel. A byte of the bitmap at a time: blank bytes are passed over,
// a byte whose eight pixels all lie inside is set by its masks and the set
// bits of the others are found by counting leading zeros.
inline void paintGlyphRow(uint32_t* row, const unsigned char* bits, int64_t x0, int width, int64_t left,
                          int64_t right, uint32_t colour, __m128i colours) {
  const int kFrom = static_cast<int>(std::clamp<int64_t>(left - x0, 0, width));
  const int kTo = static_cast<int>(std::clamp<int64_t>(right - x0, 0, width));
  for (int k8 = kFrom & ~7; k8 < kTo; k8 += 8) {
    unsigned byte = bits[k8 >> 3];
    if (byte == 0) continue;
    if (x0 + k8 >= left && x0 + k8 + 8 <= right) {
      if (k8 + 8 > width) byte &= (0xFFu << (k8 + 8 - width)) & 0xFFu;  // the bits past the glyph's width
      setByteOfPixels(row + x0 + k8, byte, colours);
      continue;
    }
    if (k8 < kFrom) byte &= 0xFFu >> (kFrom - k8);
    if (k8 + 8 > kTo) byte &= (0xFFu << (k8 + 8 - kTo)) & 0xFFu;
    while (byte != 0) {
      const int lead = __builtin_clz(byte) - 24;  // 0 for the byte's first pixel
      row[x0 + k8 + lead] = colour;
      byte &= ~(0x80u >> lead);
    }
  }
}

// A glyph of a run placed on the canvas: the canvas row of its first bitmap
// row and the column of its first pixel.
struct PlacedGlyph {
  const Glyph* glyph;
  int64_t top, x0;
};

// Rows ahead of the one being painted whose cache lines under the run are
// asked for: each row's part starts a surface row away from where the last
// ended, and the hardware would pick up the new stream only after missing.
constexpr int kFetchAhead = 2;

// The glyphs of a run painted a canvas row at a time over the rows they
// cover, each row's glyphs left to right: the canvas is then walked along
// its rows once rather than down each glyph's rows in turn.
void paintGlyphsByRows(Canvas& c, const PlacedGlyph* placed, size_t n, int64_t top, int64_t bottom,
                       uint32_t colour) {
  const RECT& box = c.box();
  const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
  int64_t left = box.right, right = box.left;
  for (size_t i = 0; i < n; ++i) {
    left = std::min(left, placed[i].x0);
    right = std::max(right, placed[i].x0 + placed[i].glyph->width);
  }
  left = std::max<int64_t>(left, box.left);
  right = std::min<int64_t>(right, box.right);
  const int64_t y1 = std::min<int64_t>(bottom, box.bottom);
  for (int64_t py = std::max<int64_t>(top, box.top); py < y1; ++py) {
    uint32_t* row = c.row(static_cast<int>(py));
    if (py + kFetchAhead < y1 && left < right) {
      const uint32_t* ahead = c.row(static_cast<int>(py + kFetchAhead));
      const uintptr_t end = reinterpret_cast<uintptr_t>(ahead + right);
      for (uintptr_t line = reinterpret_cast<uintptr_t>(ahead + left) & ~uintptr_t{63}; line < end; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }
    for (size_t i = 0; i < n; ++i) {
      const Glyph& g = *placed[i].glyph;
      const int64_t r = py - placed[i].top;
      if (r < 0 || r >= g.rows) continue;
      paintGlyphRow(row, g.bits.data() + static_cast<size_t>(r) * g.pitch, placed[i].x0, g.width, box.left,
                    box.right, colour, colours);
    }
  }
}

// Glyphs held at a time for painting by rows: a longer run is painted
// this many glyphs at a time.
constexpr size_t kPlacedGlyphs = 128;

int drawRun(DeviceContext& d, const Sized& s, int x, int y, const unsigned char* text, size_t n, const int* dx,
            const RECT* clip, bool opaqueRect) {
  const DcState& st = d.st;
  const int width = textWidth(s, text, n, dx);
  const double a = s.escapement * M_PI / 1800.0;
  const double ux = std::cos(a), uy = -std::sin(a);   // along the baseline (device, y down)
  const double vx = std::sin(a), vy = std::cos(a);    // down from the baseline
  double along = 0, down = 0;
  const UINT h = st.textAlign & TA_CENTER;
  if (h == TA_CENTER) along = -width / 2.0;
  else if (h == TA_RIGHT) along = -width;
  const UINT v = st.textAlign & TA_BASELINE;
  if (v == TA_TOP) down = s.ascent;
  else if (v == TA_BOTTOM) down = -s.descent;
  const double ox = x + along * ux + down * vx, oy = y + along * uy + down * vy;  // baseline origin
  Canvas c(d, R2_COPYPEN);
  if (c.empty()) return width;
  auto inClip = [clip](int64_t px, int64_t py) {
    return clip == nullptr || (px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom);
  };
  // Positions are worked in 64 bits (a reference point near +-2^31 plus a
  // run's width passes the int range) and cut to the canvas before plotting.
  const RECT& box = c.box();
  if (st.bkMode == OPAQUE && !opaqueRect && s.escapement % 3600 == 0) {
    const int64_t left = static_cast<int64_t>(std::floor(ox + 0.5));
    const int64_t top = static_cast<int64_t>(std::floor(oy + 0.5)) - s.ascent;
    const int64_t y0 = std::max<int64_t>(top, box.top), y1 = std::min<int64_t>(top + s.ascent + s.descent, box.bottom);
    const int64_t x0 = std::max<int64_t>(left, box.left), x1 = std::min<int64_t>(left + width, box.right);
    for (int64_t yy = y0; yy < y1; ++yy)
      for (int64_t xx = x0; xx < x1; ++xx)
        if (inClip(xx, yy)) c.plot(static_cast<int>(xx), static_cast<int>(yy), st.bkColour);
  } else if (st.bkMode == OPAQUE && !opaqueRect) {
    // A turned run: its cell is a turned rectangle, filled as a polygon
    // (the same pixels as above when the turn is a whole one).
    const double tx = ox - s.ascent * vx, ty = oy - s.ascent * vy;  // the cell's top left
    const double hgt = s.ascent + s.descent;
    auto corner = [](double px, double py) { return POINT{saturate(std::floor(px + 0.5)), saturate(std::floor(py + 0.5))}; };
    const std::vector<POINT> cell = {corner(tx, ty), corner(tx + width * ux, ty + width * uy),
                                     corner(tx + width * ux + hgt * vx, ty + width * uy + hgt * vy),
                                     corner(tx + hgt * vx, ty + hgt * vy)};
    int64_t top = cell[0].y, bottom = cell[0].y;
    for (const POINT& p : cell) {
      top = std::min<int64_t>(top, p.y);
      bottom = std::max<int64_t>(bottom, p.y);
    }
    top = std::max<int64_t>(top, box.top);
    bottom = std::min<int64_t>(bottom + 1, box.bottom);
    if (top < bottom)
      polygonSpans(cell, {4}, ALTERNATE, static_cast<int>(top), static_cast<int>(bottom),
                   [&](int yy, const std::vector<Span>& spans) {
                     for (const Span& sp : spans)
                       for (int64_t xx = std::max(sp.x0, static_cast<int>(box.left));
                            xx < std::min(sp.x1, static_cast<int>(box.right)); ++xx)
                         if (inClip(xx, yy)) c.plot(static_cast<int>(xx), yy, st.bkColour);
                   });
  }
  const bool plain = c.plain() && clip == nullptr;
  double pen = 0;
  if (plain && s.escapement % 3600 == 0) {
    // Unturned text on a plain canvas: the glyphs are placed first (and
    // asked for in the same order as below) and painted by rows. All set
    // pixels take the text colour and none is cleared, so the order of
    // painting does not change the result.
    std::array<PlacedGlyph, kPlacedGlyphs> placed;
    size_t count = 0;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    auto paintPlaced = [&] {
      paintGlyphsByRows(c, placed.data(), count, top, bottom, st.textColour);
      count = 0;
      top = INT64_MAX;
      bottom = INT64_MIN;
    };
    for (size_t i = 0; i < n; ++i) {
      const unsigned code = s.code(text[i]);
      const int64_t gx = static_cast<int64_t>(std::floor(ox + pen * ux + 0.5));
      const int64_t gy = static_cast<int64_t>(std::floor(oy + pen * uy + 0.5));
      // A full cache drops its glyphs on the next one it renders: the
      // glyphs held so far are painted before.
      if (count == placed.size() || (count > 0 && glyphCacheFull())) paintPlaced();
      const Glyph& g = glyphOf(s, code, GlyphWindow{box.left - gx, box.top - gy, box.right - gx, box.bottom - gy});
      const int64_t gTop = gy - g.top, x0 = gx + g.left;
      if (g.rows > 0 && gTop < box.bottom && gTop + g.rows > box.top && x0 < box.right && x0 + g.width > box.left) {
        placed[count++] = PlacedGlyph{&g, gTop, x0};
        top = std::min(top, gTop);
        bottom = std::max(bottom, gTop + g.rows);
      }
      pen += dx != nullptr ? dx[i] : s.advance(code) + s.charExtra;
    }
    paintPlaced();
  } else {
    for (size_t i = 0; i < n; ++i) {
      const unsigned code = s.code(text[i]);
      const int64_t gx = static_cast<int64_t>(std::floor(ox + pen * ux + 0.5));
      const int64_t gy = static_cast<int64_t>(std::floor(oy + pen * uy + 0.5));
      const Glyph& g = glyphOf(s, code, GlyphWindow{box.left - gx, box.top - gy, box.right - gx, box.bottom - gy});
      const int64_t x0 = gx + g.left;
      const __m128i colours = _mm_set1_epi32(static_cast<int>(st.textColour));
      for (int r = 0; r < g.rows; ++r) {
        const int64_t py = gy - g.top + r;
        if (py < box.top || py >= box.bottom) continue;
        const unsigned char* bits = g.bits.data() + static_cast<size_t>(r) * g.pitch;
        if (plain) {
          paintGlyphRow(c.row(static_cast<int>(py)), bits, x0, g.width, box.left, box.right, st.textColour, colours);
          continue;
        }
        // Only the glyph's columns over the canvas.
        const int kFrom = static_cast<int>(std::clamp<int64_t>(box.left - x0, 0, g.width));
        const int kTo = static_cast<int>(std::clamp<int64_t>(box.right - x0, 0, g.width));
        for (int k = kFrom; k < kTo; ++k) {
          if (((bits[k >> 3] >> (7 - (k & 7))) & 1) == 0) continue;
          const int64_t px = x0 + k;
          if (inClip(px, py)) c.plot(static_cast<int>(px), static_cast<int>(py), st.textColour);
        }
      }
      pen += dx != nullptr ? dx[i] : s.advance(code) + s.charExtra;
    }
  }
  // Underline and strike-out: a band along the whole run in the text colour.
  auto band = [&](int from, int thickness) {
    if (width <= 0) return;
    if (s.escapement % 3600 == 0) {
      const int64_t left = static_cast<int64_t>(std::floor(ox + 0.5));
      const int64_t top = static_cast<int64_t>(std::floor(oy + 0.5)) + from;
      const int64_t y0 = std::max<int64_t>(top, box.top), y1 = std::min<int64_t>(top + thickness, box.bottom);
      const int64_t x0 = std::max<int64_t>(left, box.left), x1 = std::min<int64_t>(left + width, box.right);
      for (int64_t yy = y0; yy < y1; ++yy)
        for (int64_t xx = x0; xx < x1; ++xx)
          if (inClip(xx, yy)) c.plot(static_cast<int>(xx), static_cast<int>(yy), st.textColour);
      return;
    }
    // A turned run: the band is a turned rectangle, filled as a polygon.
    const double tx = ox + from * vx, ty = oy + from * vy;
    auto corner = [](double px, double py) { return POINT{saturate(std::floor(px + 0.5)), saturate(std::floor(py + 0.5))}; };
    const std::vector<POINT> quad = {corner(tx, ty), corner(tx + width * ux, ty + width * uy),
                                     corner(tx + width * ux + thickness * vx, ty + width * uy + thickness * vy),
                                     corner(tx + thickness * vx, ty + thickness * vy)};
    int64_t top = quad[0].y, bottom = quad[0].y;
    for (const POINT& p : quad) {
      top = std::min<int64_t>(top, p.y);
      bottom = std::max<int64_t>(bottom, p.y);
    }
    top = std::max<int64_t>(top, box.top);
    bottom = std::min<int64_t>(bottom + 1, box.bottom);
    if (top < bottom)
      polygonSpans(quad, {4}, ALTERNATE, static_cast<int>(top), static_cast<int>(bottom),
                   [&](int yy, const std::vector<Span>& spans) {
                     for (const Span& sp : spans)
                       for (int64_t xx = std::max(sp.x0, static_cast<int>(box.left));
                            xx < std::min(sp.x1, static_cast<int>(box.right)); ++xx)
                         if (inClip(xx, yy)) c.plot(static_cast<int>(xx), yy, st.textColour);
                   });
  };
  if (s.underline) {
    const int thickness = std::max(1, s.round(s.face->underlineThickness));
    band(s.round(-s.face->underlinePosition) - thickness / 2, thickness);
  }
  if (s.strikeOut) band(-s.round(s.face->strikeoutPosition), std::max(1, s.round(s.face->strikeoutSize)));
  return width;
}

template <class F>
BOOL withText(HDC dc, F f) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Sized sized;
  if (!sizedOf(d->st, sized)) return FALSE;
  return f(*d, sized) ? TRUE : FALSE;
}

// An ExtTextOut record: y, x, byte count, options, the rectangle when the
// options use one, the bytes, the advances when given. False for a text
// longer than a record can count.
bool metaExtText(DeviceContext& d, int x, int y, UINT options, const RECT* rect, const char* text, size_t length,
                 const int* dx) {
  if (length > 0x7FFF) return false;
  std::vector<uint16_t> w{metaWord(y), metaWord(x), static_cast<uint16_t>(length)};
  const UINT withRect = rect != nullptr ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0;
  w.push_back(static_cast<uint16_t>(withRect | (options & ~UINT{ETO_OPAQUE | ETO_CLIPPED} & 0xFFFFu)));
  if (withRect != 0)
    for (LONG v : {rect->left, rect->top, rect->right, rect->bottom}) w.push_back(metaWord(v));
  metaAppendText(w, text, length);
  if (dx != nullptr)
    for (size_t i = 0; i < length; ++i) w.push_back(metaWord(dx[i]));
  metaAppend(d, metafn::kExtTextOut, w);
  return true;
}

}  // namespace

std::shared_ptr<const FontSpec> stockFont(int index) {
  auto f = std::make_shared<FontSpec>();
  f->lf.lfWeight = FW_NORMAL;
  f->lf.lfHeight = 16;
  const char* face = "Arial";
  switch (index) {
    case SYSTEM_FONT: f->lf.lfWeight = FW_BOLD; break;
    case DEFAULT_GUI_FONT: f->lf.lfHeight = -11; break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: face = "Courier New"; break;
    default: break;
  }
  std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API unsigned plat_Cp1252ToUnicode(unsigned char byte) { return cp1252ToUnicode(byte); }

PLAT_API HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return nullptr;
  auto spec = std::make_shared<FontSpec>();
  spec->lf = *font;
  spec->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  GdiObject o;
  o.kind = ObjectKind::Font;
  o.font = std::move(spec);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<HFONT>(objectHandle(addObject(s, std::move(o))));
}

PLAT_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                          DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                          DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face != nullptr) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

PLAT_API UINT SetTextAlign(HDC dc, UINT align) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) return GDI_ERROR;
  if (d->meta) metaShape(*d, metafn::kSetTextAlign, {align & 0xFFFFu});
  const UINT old = d->st.textAlign;
  d->st.textAlign = align;
  return old;
}

PLAT_API UINT GetTextAlign(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  return d == nullptr ? GDI_ERROR : d->st.textAlign;
}

PLAT_API BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                         const int* dx) {
  if (text == nullptr && length != 0) return FALSE;
  return withText(dc, [&](DeviceContext& d, const Sized& s) {
    if (d.meta) return metaExtText(d, x, y, options, rect, text, length, dx);
    RECT clip{};
    const RECT* cp = nullptr;
    if (rect != nullptr) {
      const POINT a = toDevice(d.st, rect->left, rect->top), b = toDevice(d.st, rect->right, rect->bottom);
      clip = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      if ((options & ETO_OPAQUE) != 0) {
        Canvas c(d, R2_COPYPEN);
        for (int yy = std::max(clip.top, c.box().top); yy < std::min(clip.bottom, c.box().bottom); ++yy)
          c.colourSpan(yy, clip.left, clip.right, d.st.bkColour);
      }
      if ((options & ETO_CLIPPED) != 0) cp = &clip;
    }
    const bool updateCp = (d.st.textAlign & TA_UPDATECP) != 0;
    const POINT at = updateCp ? d.st.position : POINT{x, y};
    const POINT p = toDevice(d.st, at.x, at.y);
    const int w = drawRun(d, s, p.x, p.y, reinterpret_cast<const unsigned char*>(text), length, dx, cp,
                          rect != nullptr && (options & ETO_OPAQUE) != 0);
    if (updateCp) d.st.position.x = saturate64(int64_t{d.st.position.x} + w);
    return true;
  });
}

PLAT_API BOOL TextOut(HDC dc, int x, int y, const char* text, int length) {
  if (length < 0 || (text == nullptr && length != 0)) return FALSE;
  {
    State& st = state();
    std::lock_guard<std::mutex> g(st.lock);
    DeviceContext* d = findDc(st, dc);
    if (d != nullptr && d->meta) {
      // Recorded as a TextOut record: count, bytes, y, x.
      if (length > 0x7FFF) return FALSE;
      std::vector<uint16_t> w{static_cast<uint16_t>(length)};
      metaAppendText(w, text, static_cast<size_t>(length));
      w.push_back(metaWord(y));
      w.push_back(metaWord(x));
      metaAppend(*d, metafn::kTextOut, w);
      return TRUE;
    }
  }
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

PLAT_API BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size) {
  if (size == nullptr || length < 0 || (text == nullptr && length != 0)) return FALSE;
  return withText(dc, [&](DeviceContext&, const Sized& s) {
    size->cx = textWidth(s, reinterpret_cast<const unsigned char*>(text), static_cast<size_t>(length), nullptr);
    size->cy = s.ascent + s.descent;
    return true;
  });
}

PLAT_API BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (tm == nullptr) return FALSE;
  return withText(dc, [&](DeviceContext& d, const Sized& s) {
    *tm = TEXTMETRIC{};
    tm->tmAscent = s.ascent;
    tm->tmDescent = s.descent;
    tm->tmHeight = s.ascent + s.descent;
    tm->tmInternalLeading = tm->tmHeight - s.em;
    tm->tmAveCharWidth = s.face->avgWidth > 0 ? s.round(s.face->avgWidth) : s.advance('x');
    tm->tmMaxCharWidth = s.round(s.face->face->max_advance_width);
    tm->tmWeight = d.st.font ? d.st.font->lf.lfWeight : FW_BOLD;
    tm->tmItalic = d.st.font ? d.st.font->lf.lfItalic : 0;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmCharSet = ANSI_CHARSET;
    return true;
  });
}

PLAT_API BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths) {
  if (widths == nullptr || first > last || last > 0xFF) return FALSE;
  return withText(dc, [&](DeviceContext&, const Sized& s) {
    for (UINT c = first; c <= last; ++c) widths[c - first] = s.advance(s.code(static_cast<unsigned char>(c)));
    return true;
  });
}

PLAT_API int DrawText(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  if (text == nullptr || rect == nullptr) return 0;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  int height = 0;
  withText(dc, [&](DeviceContext& d, const Sized& s) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Lines at each line end, unless the text is one line.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
      if (i == n || ((format & DT_SINGLELINE) == 0 && bytes[i] == '\n')) {
        size_t end = i;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.emplace_back(start, end - start);
        start = i + 1;
      }
    }
    const int lineHeight = s.ascent + s.descent;
    height = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (auto [a, len] : lines) widest = std::max(widest, textWidth(s, bytes + a, len, nullptr));
    if ((format & DT_CALCRECT) != 0) {
      rect->right = saturate64(int64_t{rect->left} + widest);
      rect->bottom = saturate64(int64_t{rect->top} + height);
      return true;
    }
    int top = rect->top;
    if ((format & DT_SINGLELINE) != 0) {
      // Worked in 64 bits: a rectangle may span the whole int range.
      if ((format & DT_VCENTER) != 0)
        top = saturate64(int64_t{rect->top} + (int64_t{rect->bottom} - rect->top - lineHeight) / 2);
      else if ((format & DT_BOTTOM) != 0)
        top = saturate64(int64_t{rect->bottom} - lineHeight);
    }
    const UINT oldAlign = d.st.textAlign;
    d.st.textAlign = TA_TOP | TA_LEFT;
    if (d.meta && oldAlign != 0) metaShape(d, metafn::kSetTextAlign, {TA_TOP | TA_LEFT});
    const POINT a = toDevice(d.st, rect->left, rect->top), b = toDevice(d.st, rect->right, rect->bottom);
    const RECT clip{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    for (auto [first, len] : lines) {
      const int w = textWidth(s, bytes + first, len, nullptr);
      int left = rect->left;
      if ((format & DT_CENTER) != 0) left = saturate64(int64_t{rect->left} + (int64_t{rect->right} - rect->left - w) / 2);
      else if ((format & DT_RIGHT) != 0) left = saturate64(int64_t{rect->right} - w);
      if (d.meta) {
        // A line of its own, clipped to the rectangle unless DT_NOCLIP.
        metaExtText(d, left, top, (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED, rect, text + first, len, nullptr);
        top = saturate64(int64_t{top} + lineHeight);
        continue;
      }
      const POINT p = toDevice(d.st, left, top);
      drawRun(d, s, p.x, p.y, bytes + first, len, nullptr, (format & DT_NOCLIP) != 0 ? nullptr : &clip, false);
      top = saturate64(int64_t{top} + lineHeight);
    }
    d.st.textAlign = oldAlign;
    if (d.meta && oldAlign != 0) metaShape(d, metafn::kSetTextAlign, {oldAlign & 0xFFFFu});
    return true;
  });
  return height;
}

PLAT_API int plat_FontFile(HDC dc, char* out, int size) {
  std::string file;
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  DeviceContext* d = findDc(st, dc);
  if (d == nullptr) return 0;
  const FontSpec spec = d->st.font ? *d->st.font : FontSpec{};
  int index = 0;
  file = matchFile(familyFor(spec.lf.lfFaceName), spec.lf.lfWeight >= 600, spec.lf.lfItalic != 0, index);
  if (out != nullptr && size > 0) {
    std::strncpy(out, file.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = 0;
  }
  return static_cast<int>(file.size());
}

}  // extern "C"

namespace {

int32_t fixedOf(const FIXED& f) { return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16) | f.fract); }

FIXED toFixed(FT_Pos v26_6) {
  const int32_t v = static_cast<int32_t>(v26_6 * 1024);  // 26.6 -> 16.16
  return FIXED{static_cast<WORD>(v & 0xFFFF), static_cast<short>(v >> 16)};
}

POINTFX pointFx(const FT_Vector& p) { return POINTFX{toFixed(p.x), toFixed(p.y)}; }

// The native outline of a loaded glyph: per contour a polygon header, then
// runs of lines and of quadratic splines (off-curve points, the last point
// of a run on the curve, as Windows writes them).
std::vector<unsigned char> nativeOutline(const FT_Outline& o) {
  std::vector<unsigned char> out;
  auto put = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    const int last = o.contours[c];
    const int n = last - first + 1;
    if (n <= 0) break;
    auto on = [&](int i) { return (FT_CURVE_TAG(o.tags[first + (i % n)]) == FT_CURVE_TAG_ON); };
    auto pt = [&](int i) { return o.points[first + (i % n)]; };
    // Start on an on-curve point (or the midpoint of two off-curve ones).
    int start = 0;
    while (start < n && !on(start)) ++start;
    FT_Vector startPt;
    bool midStart = false;
    if (start == n) {
      startPt = FT_Vector{(pt(0).x + pt(1).x) / 2, (pt(0).y + pt(1).y) / 2};
      start = 0;
      midStart = true;
    } else {
      startPt = pt(start);
    }
    const size_t headerAt = out.size();
    TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, pointFx(startPt)};
    put(&h, sizeof h);
    int i = midStart ? 1 : start + 1;
    const int end = midStart ? n + 1 : start + n;  // back to the start point
    while (i <= end) {
      const bool isOn = i == end ? true : on(i);
      std::vector<POINTFX> pts;
      WORD type;
      if (isOn) {
        type = TT_PRIM_LINE;
        while (i <= end && (i == end || on(i))) {
          pts.push_back(pointFx(i == end ? startPt : pt(i)));
          ++i;
          if (i > end) break;
        }
      } else {
        type = TT_PRIM_QSPLINE;
        while (i < end && !on(i)) pts.push_back(pointFx(pt(i++)));
        pts.push_back(pointFx(i == end ? startPt : pt(i)));
        ++i;
      }
      const WORD count = static_cast<WORD>(pts.size());
      put(&type, sizeof type);
      put(&count, sizeof count);
      put(pts.data(), pts.size() * sizeof(POINTFX));
    }
    const DWORD cb = static_cast<DWORD>(out.size() - headerAt);
    std::memcpy(out.data() + headerAt, &cb, sizeof cb);
    first = last + 1;
  }
  return out;
}

}  // namespace

extern "C" {

PLAT_API DWORD GetGlyphOutline(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                               void* buffer, const MAT2* transform) {
  if (metrics == nullptr || transform == nullptr) return GDI_ERROR;
  DWORD answer = GDI_ERROR;
  withText(dc, [&](DeviceContext&, const Sized& s) {
    FT_Face face = s.face->face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.em));
    // The caller's matrix (its y axis up, as FreeType's).
    FT_Matrix m{fixedOf(transform->eM11), fixedOf(transform->eM21), fixedOf(transform->eM12),
                fixedOf(transform->eM22)};
    FT_Set_Transform(face, &m, nullptr);
    const FT_UInt gi = (format & GGO_GLYPH_INDEX) != 0
                           ? character
                           : FT_Get_Char_Index(face, character <= 0xFF ? s.code(static_cast<unsigned char>(character))
                                                                : character);
    const UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX);
    const FT_Int32 load = kind == GGO_BITMAP ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)
                                             : FT_LOAD_NO_BITMAP;
    const bool loaded = FT_Load_Glyph(face, gi, load) == 0;
    FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) return false;
    FT_GlyphSlot g = face->glyph;
    FT_BBox box{};
    FT_Outline_Get_CBox(&g->outline, &box);
    *metrics = GLYPHMETRICS{};
    if (kind == GGO_BITMAP) {
      metrics->gmBlackBoxX = std::max(1u, g->bitmap.width);
      metrics->gmBlackBoxY = std::max(1u, g->bitmap.rows);
      metrics->gmptGlyphOrigin = POINT{g->bitmap_left, g->bitmap_top};
    } else {
      const long x0 = box.xMin >> 6, y0 = box.yMin >> 6, x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
      metrics->gmBlackBoxX = static_cast<UINT>(std::max(1L, x1 - x0));
      metrics->gmBlackBoxY = static_cast<UINT>(std::max(1L, y1 - y0));
      metrics->gmptGlyphOrigin = POINT{static_cast<LONG>(x0), static_cast<LONG>(y1)};
    }
    metrics->gmCellIncX = static_cast<short>((g->advance.x + 32) >> 6);
    metrics->gmCellIncY = static_cast<short>((g->advance.y + 32) >> 6);
    if (kind == GGO_METRICS) {
      answer = 0;
      return true;
    }
    std::vector<unsigned char> bytes;
    if (kind == GGO_BITMAP) {
      const FT_Bitmap& b = g->bitmap;
      const size_t pitch = ((b.width + 31) / 32) * 4;
      bytes.assign(pitch * b.rows, 0);
      for (unsigned r = 0; r < b.rows && b.buffer != nullptr; ++r)
        std::memcpy(bytes.data() + r * pitch, b.buffer + static_cast<ptrdiff_t>(r) * b.pitch,
                    std::min<size_t>(pitch, static_cast<size_t>(std::abs(b.pitch))));
    } else if (kind == GGO_NATIVE) {
      bytes = nativeOutline(g->outline);
    } else {
      return false;
    }
    answer = static_cast<DWORD>(bytes.size());
    if (buffer != nullptr && size != 0) {
      if (size < bytes.size()) {
        answer = GDI_ERROR;
        return false;
      }
      // A blank glyph has no bytes (and no buffer to copy from).
      if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    }
    return true;
  });
  return answer;
}

PLAT_API int EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return 0;
  std::vector<std::string> names;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (findDc(s, dc) == nullptr) return 0;
    std::vector<std::string> all = {"Arial", "Times New Roman", "Courier New"};
    fonts();  // fontconfig's tables are given back at exit from here on
    std::vector<std::string> listed;
    if (!fontmemo::families(listed)) {
      fontmemo::countQuery();
      FcPattern* p = FcPatternCreate();
      FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
      FcFontSet* set = FcFontList(nullptr, p, os);
      std::set<std::string> seen(all.begin(), all.end());
      for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &f) == FcResultMatch &&
            seen.insert(reinterpret_cast<const char*>(f)).second)
          listed.push_back(reinterpret_cast<const char*>(f));
      }
      std::sort(listed.begin(), listed.end());
      if (set != nullptr) FcFontSetDestroy(set);
      FcObjectSetDestroy(os);
      FcPatternDestroy(p);
      fontmemo::recordFamilies(listed);
    }
    all.insert(all.end(), listed.begin(), listed.end());
    for (const std::string& n : all)
      if (family == nullptr || strcasecmp(n.c_str(), family) == 0) names.push_back(n);
  }
  int last = 1;
  for (const std::string& n : names) {
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    std::strncpy(lf.lfFaceName, n.c_str(), LF_FACESIZE - 1);
    TEXTMETRIC tm{};
    tm.tmWeight = FW_NORMAL;
    tm.tmCharSet = ANSI_CHARSET;
    last = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
    if (last == 0) break;
  }
  return last;
}

PLAT_API BOOL plat_FontStandIn(const char* name, char* path, size_t size) {
  if (path != nullptr && size > 0) path[0] = 0;
  if (name == nullptr || path == nullptr || size == 0) return FALSE;
  std::string base = name;
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  for (const StandIn& s : kStandIns) {
    if (strcasecmp(s.name, base.c_str()) != 0) continue;
    const size_t n = std::strlen(s.file);
    if (n >= size || access(s.file, R_OK) != 0) return FALSE;
    std::memcpy(path, s.file, n + 1);
    return TRUE;
  }
  return FALSE;
}

PLAT_API BOOL plat_FontStyleMetrics(HDC dc, const LOGFONT* font, NEWTEXTMETRIC* out) {
  if (font == nullptr || out == nullptr) return FALSE;
  NEWTEXTMETRIC ntm{};
  TEXTMETRIC tm{};
  HFONT made = CreateFontIndirect(font);
  HGDIOBJ previous = SelectObject(dc, made);
  const BOOL measured = GetTextMetrics(dc, &tm);
  SelectObject(dc, previous);
  DeleteObject(made);
  if (measured) {
    ntm.tmHeight = tm.tmHeight;
    ntm.tmAscent = tm.tmAscent;
    ntm.tmDescent = tm.tmDescent;
    ntm.tmInternalLeading = tm.tmInternalLeading;
    ntm.tmExternalLeading = tm.tmExternalLeading;
    ntm.tmAveCharWidth = tm.tmAveCharWidth;
    ntm.tmMaxCharWidth = tm.tmMaxCharWidth;
    ntm.tmOverhang = tm.tmOverhang;
    ntm.tmDigitizedAspectX = tm.tmDigitizedAspectX;
    ntm.tmDigitizedAspectY = tm.tmDigitizedAspectY;
    ntm.tmFirstChar = tm.tmFirstChar;
    ntm.tmLastChar = tm.tmLastChar;
    ntm.tmDefaultChar = tm.tmDefaultChar;
    ntm.tmBreakChar = tm.tmBreakChar;
    ntm.tmPitchAndFamily = tm.tmPitchAndFamily;
    ntm.tmCharSet = tm.tmCharSet;
    ntm.ntmSizeEM = 16;
    ntm.ntmCellHeight = static_cast<UINT>(tm.tmHeight);
    ntm.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth);
  }
  const bool italic = font->lfItalic != 0;
  ntm.tmWeight = font->lfWeight;
  ntm.tmItalic = font->lfItalic;
  ntm.ntmFlags = (italic ? NTM_ITALIC : 0) | (font->lfWeight >= FW_BOLD ? NTM_BOLD : 0) |
                 (!italic && font->lfWeight == FW_NORMAL ? NTM_REGULAR : 0);
  *out = ntm;
  return measured;
}

}  // extern "C"

namespace {

// The styles fontconfig lists for a family, each weight and slant once in
// the order first listed (and recorded in the memo).
void listStyles(const std::string& fam, std::vector<fontmemo::Style>& styles) {
  using Style = fontmemo::Style;
  fontmemo::countQuery();
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_STYLE, FC_WEIGHT, FC_SLANT, static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, p, os);
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    FcChar8* name = nullptr;
    FcPatternGetString(set->fonts[i], FC_STYLE, 0, &name);
    // Windows weights are the OpenType ones, in steps of 100.
    const int w = std::clamp((FcWeightToOpenType(weight) + 50) / 100 * 100, 100, 900);
    const bool italic = slant != FC_SLANT_ROMAN;
    const bool known = std::any_of(styles.begin(), styles.end(),
                                   [&](const Style& x) { return x.weight == w && x.italic == italic; });
    if (!known) styles.push_back({w, italic, name ? reinterpret_cast<const char*>(name) : ""});
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  fontmemo::recordStyles(fam, styles);
}

// The styles of a family in the order they are reported, each with or
// without its text metrics (measuring opens the style's face file, which is
// most of the cost of listing every installed font).
int enumStyles(HDC dc, const char* family, FONTSTYLEPROC proc, LPARAM data, bool measure) {
  if (proc == nullptr || family == nullptr) return 0;
  using Style = fontmemo::Style;
  std::vector<Style> styles;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (findDc(s, dc) == nullptr) return 0;
    fonts();
    const std::string fam = familyFor(family);
    if (!fontmemo::styles(fam, styles)) listStyles(fam, styles);
  }
  std::sort(styles.begin(), styles.end(), [](const Style& a, const Style& b) {
    return a.italic != b.italic ? !a.italic : a.weight < b.weight;
  });
  int last = 1;
  for (const Style& st : styles) {
    ENUMLOGFONT elf{};
    LOGFONT& lf = elf.elfLogFont;
    lf.lfHeight = -16;
    lf.lfWeight = st.weight;
    lf.lfItalic = st.italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    std::strncpy(lf.lfFaceName, family, LF_FACESIZE - 1);
    std::strncpy(elf.elfStyle, st.name.c_str(), LF_FACESIZE - 1);
    std::snprintf(elf.elfFullName, sizeof elf.elfFullName, "%s %s", lf.lfFaceName, elf.elfStyle);
    NEWTEXTMETRIC ntm{};
    if (measure) plat_FontStyleMetrics(dc, &lf, &ntm);
    last = proc(&elf, measure ? &ntm : nullptr, TRUETYPE_FONTTYPE, data);
    if (last == 0) break;
  }
  return last;
}

}  // namespace

extern "C" {

PLAT_API int plat_EnumFontStyles(HDC dc, const char* family, FONTSTYLEPROC proc, LPARAM data) {
  return enumStyles(dc, family, proc, data, true);
}

PLAT_API int plat_EnumFontStyleNames(HDC dc, const char* family, FONTSTYLEPROC proc, LPARAM data) {
  return enumStyles(dc, family, proc, data, false);
}

PLAT_API void plat_FontMemoReload(const char* folder) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Fonts& f = fonts();
  f.files.clear();
  f.last = Fonts::LastFace{};
  fontmemo::reload(folder != nullptr ? platint::toPath(folder) : std::string());
}

}  // extern "C"
