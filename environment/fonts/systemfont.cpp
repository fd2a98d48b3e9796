// The system font driver: the outline fonts of the platform's GDI text, one
// record per family and per style. The families are enumerated when the
// driver is made, the styles of a family when a name that can be one of
// them is first looked up or the family is first derived (listing a
// family's styles asks the font matching for every font of it, and a
// document mostly uses a few of the installed families).
// A TrueType style is found by its display name ("Arial (BOLD)"), another
// family by its face name. Metrics come from the GDI font of the style,
// measured when the style is first derived (the driver is made with every
// installed font, most of which are never used);
// characters are drawn with ExtTextOut, or in a mirrored view as filled
// glyph outlines.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <new>
#include <vector>

#include "filefont.h"
#include "fontint.h"
#include "outline.h"
#include "base/tarvex_codepages.h"
#include "tarvexplat.h"
#include "tarvexplat/textstate.h"

using namespace tarvex::fnt;

namespace {

// Names longer than this are not looked up.
constexpr size_t kMaxLookupName = 63;
// Glyphs are filled as at most this many polygons.
constexpr int kDrawMaxPolygons = 2000;
constexpr int32_t kMaxDisplay = 32000;

enum RecordKind : uint32_t { kFamily = 0, kRasterStyle = 1, kTrueTypeStyle = 2 };

struct SystemFontRecord : ResourceFont {
  SystemFontRecord() { type = FNT_TYPE_SYSTEM; }
  uint32_t fontTypeBits = 0;
  uint32_t kind = kFamily;
  NEWTEXTMETRIC metrics{};
  bool measured = true;  // false until a style's metrics are asked for
  LOGFONT logFont{};
  FontFaceRef face{};
  char lookup[54] = {};
  char style[32] = {};
  uint32_t hash = 0;
  std::vector<std::unique_ptr<SystemFontRecord>> styles;  // head first
  bool stylesListed = false;  // a family's styles are enumerated
};

struct SystemFontDriver {
  HDC dc = nullptr;
  std::vector<std::unique_ptr<SystemFontRecord>> families;  // in the order reported
};

struct SystemFontBinding : FontBinding {
  FontDesc desc{};
  const MapRecord* map = nullptr;
  void* dcRecord = nullptr;
  HDC dc = nullptr;
  void* gdiFont = nullptr;
  HPEN pen = nullptr;
  HGDIOBJ previousPen = nullptr;
  HBRUSH brush = nullptr;
  HGDIOBJ previousBrush = nullptr;
  UINT previousAlign = 0;
  int previousBkMode = 0;
  int previousRop = 0;
  COLORREF previousColour = 0;
  HGDIOBJ previousFont = nullptr;
  double angle = 0;  // degrees
  // A string may go in one text output call: the font is not turned, the
  // text is left aligned, logical units are pixels (the advances are added
  // on the device), and the context draws pixels (a recording context keeps
  // one record per character).
  bool wholeStrings = false;
};

void setLookup(SystemFontRecord& r, const char* name) {
  std::strncpy(r.lookup, name, sizeof r.lookup - 1);
  r.lookup[sizeof r.lookup - 1] = 0;
  r.hash = fnt_NameHash(r.lookup);
}

void setFace(FontFaceRef& face, const char* name, int32_t weight, int32_t italic) {
  face = FontFaceRef{};
  std::memcpy(face.name, name, strnlen(name, sizeof face.name - 1));
  face.weight = weight;
  face.italic = italic;
}

struct Enumeration {
  SystemFontDriver* driver = nullptr;
  SystemFontRecord* family = nullptr;
};

int styleProc(const ENUMLOGFONT* elf, const NEWTEXTMETRIC* tm, DWORD, LPARAM data) {
  auto* e = reinterpret_cast<Enumeration*>(data);
  SystemFontRecord* family = e->family;
  auto r = std::unique_ptr<SystemFontRecord>(new (std::nothrow) SystemFontRecord);
  if (!r) return 1;  // this style is left out
  r->fontTypeBits = family->fontTypeBits;
  r->logFont = elf->elfLogFont;
  if (tm) {
    r->metrics = *tm;
  } else {
    r->measured = false;
  }
  if (family->fontTypeBits & TRUETYPE_FONTTYPE) {
    r->kind = kTrueTypeStyle;
    std::memcpy(r->logFont.lfFaceName, family->logFont.lfFaceName, LF_FACESIZE);
    setFace(r->face, r->logFont.lfFaceName, r->logFont.lfWeight, r->logFont.lfItalic);
    setLookup(*r, fnt_FaceDisplayName(&r->face));
    std::memcpy(r->style, elf->elfStyle, strnlen(elf->elfStyle, sizeof r->style - 1));
  } else {
    r->kind = kRasterStyle;
    setFace(r->face, r->logFont.lfFaceName, 400, 0);
    setLookup(*r, r->face.name);
  }
  family->styles.insert(family->styles.begin(), std::move(r));
  return 1;
}

int familyProc(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD type, LPARAM data) {
  auto* e = reinterpret_cast<Enumeration*>(data);
  auto r = std::unique_ptr<SystemFontRecord>(new (std::nothrow) SystemFontRecord);
  if (!r) return 0;
  r->kind = kFamily;
  r->fontTypeBits = type;
  r->logFont = *lf;
  std::memcpy(&r->metrics, tm, sizeof *tm);
  setFace(r->face, lf->lfFaceName, 400, 0);
  setLookup(*r, r->face.name);
  e->driver->families.push_back(std::move(r));
  return 1;
}

void* driverCreate(FontPool*) {
  auto* d = new (std::nothrow) SystemFontDriver;
  if (!d) return nullptr;
  d->dc = CreateCompatibleDC(nullptr);
  if (!d->dc) {
    delete d;
    return nullptr;
  }
  Enumeration e{d, nullptr};
  EnumFontFamilies(d->dc, nullptr, familyProc, reinterpret_cast<LPARAM>(&e));
  return d;
}

void driverDestroy(void* instance) {
  auto* d = static_cast<SystemFontDriver*>(instance);
  if (!d) return;
  DeleteDC(d->dc);
  delete d;
}

bool sameName(const SystemFontRecord& r, uint32_t hash, const char* name) {
  return r.hash == hash && strcasecmp(r.lookup, name) == 0;
}

// The driver's own context. A reset of the GDI (between tests) removes
// every context, the driver's too: a context that is gone is made anew, or
// every metric read through it would be zero.
HDC driverContext(SystemFontDriver& d) {
  if (d.dc == nullptr || GetMapMode(d.dc) == 0) d.dc = CreateCompatibleDC(nullptr);
  return d.dc;
}

// Enumerates the styles of a family once.
void listStyles(SystemFontDriver& d, SystemFontRecord& family) {
  if (family.stylesListed) return;
  family.stylesListed = true;
  Enumeration e{&d, &family};
  plat_EnumFontStyleNames(driverContext(d), family.logFont.lfFaceName, styleProc, reinterpret_cast<LPARAM>(&e));
}

// Whether a name can be one of the family's styles: the lookup name of each
// begins with the family's face name.
bool mayBeStyleOf(const SystemFontRecord& family, const char* name) {
  return strncasecmp(name, family.face.name, strnlen(family.face.name, sizeof family.face.name)) == 0;
}

ResourceFont* findFont(void* instance, const char* name) {
  auto* d = static_cast<SystemFontDriver*>(instance);
  if (!d || !name || !name[0] || std::strlen(name) > kMaxLookupName) return nullptr;
  const uint32_t hash = fnt_NameHash(name);
  for (auto& family : d->families) {
    if (!mayBeStyleOf(*family, name)) continue;
    listStyles(*d, *family);
    if (family->fontTypeBits & TRUETYPE_FONTTYPE) {
      for (auto& style : family->styles) {
        if (sameName(*style, hash, name)) return style.get();
      }
    } else if (!family->styles.empty() && sameName(*family->styles.front(), hash, name)) {
      return family.get();
    }
  }
  return nullptr;
}

const FontFaceRef* fontFace(const ResourceFont* font) {
  if (!font || font->type != FNT_TYPE_SYSTEM) return nullptr;
  return &static_cast<const SystemFontRecord*>(font)->face;
}

// The metrics the style's enumeration would have given it, measured in the
// driver's context (mapped as when the driver was made) on first use.
const NEWTEXTMETRIC& metricsOf(HDC dc, SystemFontRecord& r) {
  if (!r.measured) {
    plat_FontStyleMetrics(dc, &r.logFont, &r.metrics);
    r.measured = true;
  }
  return r.metrics;
}

void reportClassification(const TagStream& tags, const SystemFontRecord& r) {
  tags.u16(59, 1);
  tags.u16(74, r.logFont.lfPitchAndFamily);
  tags.u16(53, r.metrics.tmCharSet);
  FontClassification cls{};
  cls.value[3] = uint8_t(r.logFont.lfWeight / 4);  // stroke weight
  cls.value[5] = r.logFont.lfItalic ? 120 : 100;  // letter slant
  cls.value[4] = r.metrics.tmHeight != 0
                     ? uint8_t(r.metrics.tmAveCharWidth * 100 / r.metrics.tmHeight)
                     : 0;  // letter proportion
  tags.callback(tags.context, 52, cls.value);
}

// The metrics of the GDI font selected into the driver's context.
void reportMetrics(const TagStream& tags, HDC dc, const SystemFontRecord& r) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const auto hundredths = [](long v) { return int(uint16_t(v * 100)); };
  tags.none(65);
  tags.u16(72, hundredths(r.logFont.lfHeight));
  tags.u16(73, hundredths(r.logFont.lfWidth));
  tags.u16(67, hundredths(tm.tmHeight));
  tags.u16(68, hundredths(tm.tmAscent));
  tags.u16(69, hundredths(tm.tmDescent));
  tags.u16(70, hundredths(tm.tmExternalLeading));
  tags.u16(71, hundredths(tm.tmInternalLeading));
  const int first = tm.tmFirstChar, last = tm.tmLastChar;
  if (last >= first) {
    std::vector<int> widths(size_t(last - first + 1), 0);
    if (GetCharWidth(dc, UINT(first), UINT(last), widths.data())) {
      std::vector<uint16_t> w(widths.size());
      for (size_t i = 0; i < widths.size(); ++i) w[i] = uint16_t(widths[i] * 100);
      const bool fixed = std::all_of(w.begin(), w.end(), [&](uint16_t v) { return v == w[0]; });
      tags.none(fixed ? kGroupFixed : kGroupProportional);
      // The default character's width; one outside the range takes the
      // average width.
      const int at = int(tm.tmDefaultChar) - first;
      tags.u16(75, at >= 0 && at < int(w.size()) ? w[size_t(at)] : hundredths(tm.tmAveCharWidth));
      tags.u16(78, first);
      tags.u16(79, last);
      tags.words(80, w);
    }
  }
  tags.none(66);
}

void deriveStyle(SystemFontDriver& d, SystemFontRecord& r, const TagStream& tags,
                 bool classify) {
  HDC dc = driverContext(d);
  if (classify) metricsOf(dc, r);
  void* font = QEL_CreateFontIndirect(&r.logFont, 0);
  HGDIOBJ previous = SelectObject(dc, static_cast<HFONT>(font));
  if (classify) reportClassification(tags, r);
  reportMetrics(tags, dc, r);
  SelectObject(dc, previous);
  QEL_DeleteFont(font);
}

int32_t deriveFont(void* instance, ResourceFont* font, FontDeriveProc callback, void* context) {
  auto* d = static_cast<SystemFontDriver*>(instance);
  if (!d || !font || font->type != FNT_TYPE_SYSTEM || !callback) return -1;
  auto* r = static_cast<SystemFontRecord*>(font);
  const TagStream tags{callback, context};
  if (r->kind == kFamily) listStyles(*d, *r);
  if (r->kind == kTrueTypeStyle) {
    tags.none(10);
    deriveStyle(*d, *r, tags, true);
    tags.none(11);
  } else if (r->kind == kFamily && !r->styles.empty()) {
    if (r->styles.front()->kind == kRasterStyle) {
      tags.none(10);
      bool first = true;
      for (auto& s : r->styles) {
        deriveStyle(*d, *s, tags, first);
        first = false;
      }
      tags.none(11);
    } else {
      for (auto& s : r->styles) deriveFont(instance, s.get(), callback, context);
    }
  }
  return 0;
}

int32_t enumFamilies(void* instance, FontFamilyProc callback, void* context) {
  auto* d = static_cast<SystemFontDriver*>(instance);
  if (!d || !callback) return 0;
  for (auto& f : d->families) callback(&f->logFont, int32_t(f->fontTypeBits), context);
  return 0;
}

int32_t setDC(ResourceFont* font, const FontSizeMetrics*, const FontDesc* desc, void* dcRecord,
              const MapRecord* map, FontBinding** binding) {
  if (!font || font->type != FNT_TYPE_SYSTEM || !desc || !dcRecord || !binding) return -1;
  const auto* r = static_cast<const SystemFontRecord*>(font);
  LOGFONT lf = r->logFont;
  HDC dc = *static_cast<HDC*>(dcRecord);
  const UINT align = (desc->flags & FNT_FLAG_RTL) ? TA_BASELINE | TA_RIGHT : TA_BASELINE;
  auto* b = new (std::nothrow) SystemFontBinding;
  if (b != nullptr) {
    lf.lfHeight = -fontDeviceHeight(map, desc->size);
    lf.lfWidth = 0;
    const float o = std::isfinite(desc->orientation) ? desc->orientation : 0.0f;
    lf.lfEscapement = lf.lfOrientation = LONG(std::clamp(mpl_DoubleToInt32Sat(o), -2000000000, 2000000000));
    lf.lfWeight = desc->primary.weight;
    lf.lfItalic = BYTE(desc->primary.italic);
    // Underline: flag bits 4-6 read as a signed three-bit value.
    const int underline = int((desc->flags >> 4) & 7);
    lf.lfUnderline = BYTE(underline >= 4 ? underline - 8 : underline);
    lf.lfStrikeOut = (desc->flags & FNT_FLAG_STRIKEOUT) ? 0xFF : 0;
    std::memcpy(lf.lfFaceName, desc->primary.name, LF_FACESIZE);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    if (tarvex::hasOwnCodePage(desc->charSet)) lf.lfCharSet = BYTE(desc->charSet);
    b->gdiFont = QEL_CreateFontIndirect(&lf, 5);
  }
  if (b == nullptr || b->gdiFont == nullptr) {
    // The alignment is set and given back, as when the font is made
    // between the two (a recording context keeps both records).
    SetTextAlign(dc, SetTextAlign(dc, align));
    delete b;
    return -1;
  }
  b->font = font;
  b->desc = *desc;
  b->map = map;
  b->dcRecord = dcRecord;
  b->dc = dc;
  b->angle = double(desc->orientation) * 0.1;
  // The text state in one call of the platform where the context draws
  // pixels; call by call (and so recorded) otherwise.
  PlatTextState set{};
  set.what = PLAT_TEXT_ALIGN | PLAT_TEXT_BKMODE | PLAT_TEXT_ROP2 | PLAT_TEXT_COLOUR | PLAT_TEXT_FONT;
  set.textAlign = align;
  set.bkMode = TRANSPARENT;
  set.rop2 = R2_COPYPEN;
  set.textColour = desc->colour;
  set.font = static_cast<HGDIOBJ>(b->gdiFont);
  PlatTextState before{};
  const bool swapped = plat_SwapTextState(dc, &set, &before) != FALSE;
  if (swapped) {
    b->previousAlign = before.textAlign;
    b->previousBkMode = before.bkMode;
    b->previousRop = before.rop2;
    b->previousColour = before.textColour;
    b->previousFont = before.font;
  } else {
    b->previousAlign = SetTextAlign(dc, align);
    b->previousBkMode = SetBkMode(dc, TRANSPARENT);
    b->previousRop = SetROP2(dc, R2_COPYPEN);
    b->previousColour = SetTextColor(dc, desc->colour);
    b->previousFont = SelectObject(dc, static_cast<HFONT>(b->gdiFont));
  }
  // Only a recording context answers DT_METAFILE, and the swap refuses it.
  b->wholeStrings = lf.lfEscapement == 0 && (desc->flags & FNT_FLAG_RTL) == 0 && !MPL_GetMirror(map) &&
                    (swapped ? before.mapMode == MM_TEXT
                             : GetMapMode(dc) == MM_TEXT && GetDeviceCaps(dc, TECHNOLOGY) != DT_METAFILE);
  if (MPL_GetMirror(map)) {
    b->pen = CreatePen(PS_SOLID, desc->primary.weight >= 500 ? 2 : 1, desc->colour);
    b->brush = CreateSolidBrush(desc->colour);
    b->previousPen = SelectObject(dc, b->pen);
    b->previousBrush = SelectObject(dc, b->brush);
  }
  *binding = b;
  return 0;
}

int32_t resetDC(void*, FontBinding* binding) {
  auto* b = static_cast<SystemFontBinding*>(binding);
  if (!b) return -1;
  PlatTextState back{};
  back.what = PLAT_TEXT_COLOUR | PLAT_TEXT_ALIGN | PLAT_TEXT_BKMODE | PLAT_TEXT_ROP2;
  back.textColour = b->previousColour;
  back.textAlign = b->previousAlign;
  back.bkMode = b->previousBkMode;
  back.rop2 = b->previousRop;
  if (b->previousFont != nullptr) {
    back.what |= PLAT_TEXT_FONT;
    back.font = b->previousFont;
  }
  PlatTextState replaced{};
  if (!plat_SwapTextState(b->dc, &back, &replaced)) {
    SetTextColor(b->dc, b->previousColour);
    SetTextAlign(b->dc, b->previousAlign);
    SetBkMode(b->dc, b->previousBkMode);
    SetROP2(b->dc, b->previousRop);
    SelectObject(b->dc, b->previousFont);
  }
  if (b->pen) {
    SelectObject(b->dc, b->previousPen);
    DeleteObject(b->pen);
  }
  if (b->brush) {
    SelectObject(b->dc, b->previousBrush);
    DeleteObject(b->brush);
  }
  QEL_DeleteFont(b->gdiFont);
  delete b;
  return 0;
}

int32_t fixedDegrees(double degrees) {
  return mpl_DoubleToInt32Sat(degrees * 65536.0);
}

// Reads a glyph outline of the platform (16.16 pixels, y up) into the
// outline form of the drivers; false when it does not fit.
void drawOutlineGlyph(SystemFontBinding& b, uint16_t code, const MplPoint& disp) {
  const int32_t rotation = MPL_GetRotation(b.map);
  const double a = 90.0 * (rotation & 3);
  const bool mirrored = (rotation & 4) != 0;
  tarvex::fnt::GlyphMatrix flip;
  matrixSetDiagonal(flip, 0x10000);
  flip.m10 = -flip.m10;
  flip.m11 = -flip.m11;
  matrixRotate(flip, fixedDegrees(mirrored ? a - b.angle : b.angle - a));
  MAT2 mat{};
  const auto fixed = [](int32_t v) {
    FIXED f;
    f.value = short(v >> 16);
    f.fract = WORD(v & 0xFFFF);
    return f;
  };
  mat.eM11 = fixed(flip.m00);
  mat.eM12 = fixed(flip.m01);
  mat.eM21 = fixed(flip.m10);
  mat.eM22 = fixed(flip.m11);
  static std::vector<uint8_t> buffer(kOutlineCapacity);
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutline(b.dc, code & 0xFF, GGO_NATIVE, &gm, DWORD(buffer.size()),
                                     buffer.data(), &mat);
  if (size == GDI_ERROR || size == 0 || size > buffer.size()) return;
  tarvex::fnt::GlyphMatrix place;
  matrixSetDiagonal(place, 0x10000);
  if (mirrored) {
    place.m00 = -place.m00;
    place.m01 = -place.m01;
    matrixRotate(place, fixedDegrees(-a));
  } else {
    matrixRotate(place, fixedDegrees(a));
  }
  outlineTransform(buffer.data(), size, place, disp.x * 65536, disp.y * 65536);
  static PolylineSet polygons;
  const int n = outlineToPolygons(buffer.data(), size, kDrawMaxPolygons, polygons);
  if (n > 0) fnt_DrawPolygons(b.dcRecord, polygons.points.data(), polygons.counts.data(), n);
}

int32_t drawChar(void*, double x, double y, uint16_t code, int32_t first, int32_t advance,
                 FontBinding* binding) {
  auto* b = static_cast<SystemFontBinding*>(binding);
  if (!b) return -1;
  const MplPoint work{mpl_DoubleToInt32Sat(x), mpl_DoubleToInt32Sat(y)};
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&work, &disp, b->map);
  if (first) SelectObject(b->dc, static_cast<HFONT>(b->gdiFont));
  if (!b->pen) {
    const char c = char(code & 0xFF);
    const int dx[1] = {advance};
    ExtTextOut(b->dc, disp.x, disp.y, 0, nullptr, &c, 1, dx);
    return 0;
  }
  if (first) {
    SelectObject(b->dc, b->pen);
    SelectObject(b->dc, b->brush);
  }
  if (std::abs(disp.x) > kMaxDisplay || std::abs(disp.y) > kMaxDisplay) return 0;
  drawOutlineGlyph(*b, code, disp);
  return 0;
}

// The whole string at the reference point with one text output call, the
// advances as its width array: the pixels of its characters drawn one at a
// time at the reference point plus the advances before them. Bindings whose
// characters cannot go so (mirrored views, turned fonts, right-aligned text,
// recording contexts) answer 1 and draw nothing.
int32_t drawString(void*, double x, double y, const char* text, int32_t length, const int32_t* advances,
                   FontBinding* binding) {
  auto* b = static_cast<SystemFontBinding*>(binding);
  if (!b || !text || length < 0) return -1;
  if (!b->wholeStrings) return 1;
  const MplPoint work{mpl_DoubleToInt32Sat(x), mpl_DoubleToInt32Sat(y)};
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&work, &disp, b->map);
  SelectObject(b->dc, static_cast<HFONT>(b->gdiFont));
  static_assert(sizeof(int) == sizeof(int32_t));
  ExtTextOut(b->dc, disp.x, disp.y, 0, nullptr, text, UINT(length), advances);
  return 0;
}

const FontDriver kSystemDriver = {
    FNT_TYPE_SYSTEM, [](FontPool* pool) { return driverCreate(pool); }, driverDestroy,
    nullptr,         nullptr,  findFont, fontFace, deriveFont, enumFamilies, setDC, resetDC,
    drawChar,        nullptr,  drawString,
};

}  // namespace

namespace tarvex::fnt {

const float* systemCodePageWidths(const ResourceFont* font, uint16_t charSet) {
  if (font == nullptr || font->type != FNT_TYPE_SYSTEM) return nullptr;
  const auto& r = *static_cast<const SystemFontRecord*>(font);
  LOGFONT lf = r.logFont;
  lf.lfCharSet = BYTE(charSet);
  // Measured once for each style and character set, as the style's own
  // widths are when it is derived: in a context as the driver makes it.
  struct Key {
    std::array<char, LF_FACESIZE> face{};
    LONG height = 0, weight = 0;
    BYTE italic = 0, charSet = 0;
    bool operator<(const Key& o) const {
      return std::tie(face, height, weight, italic, charSet) < std::tie(o.face, o.height, o.weight, o.italic, o.charSet);
    }
  };
  Key key;
  std::memcpy(key.face.data(), lf.lfFaceName, LF_FACESIZE);
  key.height = lf.lfHeight;
  key.weight = lf.lfWeight;
  key.italic = lf.lfItalic;
  key.charSet = lf.lfCharSet;
  static std::mutex lock;
  static std::map<Key, std::array<float, 128>> measured;
  std::lock_guard<std::mutex> hold(lock);
  auto found = measured.find(key);
  if (found == measured.end()) {
    std::array<float, 128> table{};
    HDC dc = CreateCompatibleDC(nullptr);
    void* gdiFont = QEL_CreateFontIndirect(&lf, 0);
    if (dc != nullptr && gdiFont != nullptr) {
      HGDIOBJ previous = SelectObject(dc, static_cast<HFONT>(gdiFont));
      int w[128] = {};
      if (GetCharWidth(dc, 0x80, 0xFF, w))
        for (size_t i = 0; i < 128; ++i) table[i] = float(uint16_t(w[i] * 100));
      SelectObject(dc, previous);
    }
    if (gdiFont != nullptr) QEL_DeleteFont(gdiFont);
    if (dc != nullptr) DeleteDC(dc);
    found = measured.emplace(key, table).first;
  }
  return found->second.data();  // a kept table stays where it is
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const FontDriver* fnt_SystemDriverTable(void) { return &kSystemDriver; }

}  // extern "C"
