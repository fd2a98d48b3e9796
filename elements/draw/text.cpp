// Drawing of text and annotation elements, and the text helpers: character
// advances of a text's font, the corners of a span of a text, and the
// replacement of part of a text element's string.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "draw.h"
#include "font_text.h"
#include "tarvex02.h"
#include "tarvex11.h"
#include "tarvexplat/textstate.h"

namespace {

using namespace tarvex::egf;

constexpr double kPi = 3.14159265358979323846;

template <typename R>
R* as(ElementRecord* e, int32_t cls) {
  return e != nullptr && EGF_GetObjectClass(e) == cls ? reinterpret_cast<R*>(e) : nullptr;
}

// A measure in unit 0 (work units), 0 when it cannot be converted.
double workUnits(const Measurement& m, const MapRecord* map) {
  Measurement from = m;
  Measurement to{};
  to.unit = 0;
  to.value = 0.0;
  if (from.unit == 0) to.value = from.value;
  else if (MPL_XlatMEAStoMEAS(&from, &to, map) != 0) return 0.0;
  return std::isfinite(to.value) ? to.value : 0.0;
}

double twips(const Measurement& m, const MapRecord* map) {
  Measurement from = m;
  Measurement to{};
  to.unit = 7;
  to.value = 0.0;
  if (from.unit == 7) to.value = from.value;
  else if (MPL_XlatMEAStoMEAS(&from, &to, map) != 0) return 0.0;
  return std::isfinite(to.value) ? to.value : 0.0;
}

// Work units to display pixels through the map's work-to-display ratio.
double toDisplayScale(double work, const MapRecord* map) {
  if (map == nullptr || map->workScaleX.den <= 0 || map->workScaleX.num <= 0) return work;
  return work * double(map->workScaleX.num) / double(map->workScaleX.den);
}

// Hands each line of a text to a function, in order: a line ends at CR or
// LF; a CR LF or LF CR pair counts once. The last line ends at the text's
// end (and may be empty).
template <typename Fn>
void forEachLine(const char* text, Fn&& fn) {
  const char* p = text;
  const char* start = p;
  while (true) {
    const char c = *p;
    if (c == '\0' || c == '\r' || c == '\n') {
      fn(start, static_cast<int32_t>(p - start));
      if (c == '\0') break;
      const char next = p[1];
      if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) ++p;
      start = ++p;
      continue;
    }
    ++p;
  }
}

// Whether a line is plain ASCII: its bytes are then its Windows-1252 bytes.
bool plainAscii(const char* s, int32_t n) {
  unsigned char any = 0;
  for (int32_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(s[i]);
  return any < 0x80;
}

void drawIconAt(HDC dc, HICON icon, POINT p, bool centred) {
  if (icon == nullptr) return;
  int x = p.x, y = p.y;
  if (centred) {
    x -= GetSystemMetrics(SM_CXICON) / 2;
    y -= GetSystemMetrics(SM_CYICON) / 2;
  }
  if (!inGdiRange(x, y)) return;
  DrawIcon(dc, x, y, icon);
}

// The font of a text's attributes as the width measuring makes it.
FontObject* measuringFont(const TextAttributes* attr, const MapRecord* map) {
  FontDesc desc;
  std::memset(&desc, 0, sizeof(desc));
  EGF_SetupSelAttr(attr, nullptr, map, nullptr, &desc);
  // Unit 7 height as measured, not divided by the aspect.
  const double h = twips(attr->height, map);
  desc.size = static_cast<float>(h == 0.0 ? 1.0 : std::fabs(h));
  desc.escapement = 0;
  desc.orientation = 0;
  desc.hAlign = 0;
  desc.vAlign = 0;
  return FNT_FontCreate(&desc);
}

}  // namespace

namespace tarvex::egf {

// The fonts of a layer draw's texts: texts mostly share a few fonts, and
// making one (resolving its face and completing its metrics) costs more
// than drawing a short text with it. When all entries are taken, the oldest
// makes way.
struct TextFontCache {
  static constexpr size_t kSize = 8;
  struct Entry {
    FontDesc desc;
    FontObject* font;
  };
  Entry entries[kSize] = {};
  size_t used = 0, next = 0;
  FontObject* find(const FontDesc& desc) const {
    for (size_t i = 0; i < used; ++i)
      if (std::memcmp(&entries[i].desc, &desc, sizeof desc) == 0) return entries[i].font;
    return nullptr;
  }
  void keep(const FontDesc& desc, FontObject* font) {
    if (used < kSize) {
      entries[used++] = Entry{desc, font};
      return;
    }
    FNT_FontDestroy(entries[next].font);
    entries[next] = Entry{desc, font};
    next = (next + 1) % kSize;
  }
  void clear() {
    for (size_t i = 0; i < used; ++i) FNT_FontDestroy(entries[i].font);
    used = next = 0;
  }
};

namespace {
TARVEX_FAST_TLS thread_local TextFontCache* gTextFonts = nullptr;
}  // namespace

TextFontScope::TextFontScope() {
  if (gTextFonts != nullptr) return;
  cache_ = new (std::nothrow) TextFontCache;
  gTextFonts = cache_;
}

TextFontScope::~TextFontScope() {
  if (cache_ == nullptr) return;
  cache_->clear();
  gTextFonts = nullptr;
  delete cache_;
}

}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

TARVEX_API int32_t EGF_DrwText(DrawTarget* target, ElementRecord* element, DashRecord*, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t) {
  if (element != nullptr && element->type == ELT_TEXT_BLOCK) return -1;
  auto* t = as<TextElement>(element, ELC_TEXT);
  if (t == nullptr || target == nullptr || target->dc == nullptr) return -1;
  if (t->text == nullptr || t->text[0] == '\0') return 0;
  HDC dc = target->dc;
  TextAttributes attr = t->attr;
  attr.faceName[sizeof(attr.faceName) - 1] = '\0';
  char replacement[40] = {};
  float xs = 1.0f, ys = 1.0f;
  if (CFG_GlobalFontXlat(attr.faceName, replacement, &xs, &ys, nullptr) == 1) {
    if (replacement[0] != '\0') {
      std::memset(attr.faceName, 0, sizeof(attr.faceName));
      std::memcpy(attr.faceName, replacement, strnlen(replacement, sizeof(attr.faceName) - 1));
    }
    if (!std::isfinite(xs) || xs == 0) xs = 1.0f;
    if (!std::isfinite(ys) || ys == 0) ys = 1.0f;
  }
  attr.height.value *= ys;
  attr.width.value *= xs;
  const double hWork = workUnits(attr.height, map), wWork = workUnits(attr.width, map);
  if (std::fabs(toDisplayScale(hWork, map)) < 1) return 0;
  if (wWork != 0 && std::fabs(toDisplayScale(wWork, map)) < 1) return 0;

  FontDesc desc;
  std::memset(&desc, 0, sizeof desc);  // compared whole by the cache
  EGF_SetupSelAttr(&attr, cadLayer, map, display, &desc);
  TextFontCache* const cache = gTextFonts;
  FontObject* font = cache != nullptr ? cache->find(desc) : nullptr;
  if (font == nullptr) {
    font = FNT_FontCreate(&desc);
    if (font == nullptr) return -1;
    if (cache != nullptr) cache->keep(desc, font);
  }
  const bool dropClip = (colourMode(display) & 8192) != 0;
  if (dropClip) SelectClipRgn(dc, nullptr);
  // The text modes in one call of the platform where the context draws
  // pixels; call by call (and so recorded) otherwise.
  PlatTextState set{};
  set.what = PLAT_TEXT_BKMODE | PLAT_TEXT_ROP2 | PLAT_TEXT_ALIGN;
  set.bkMode = TRANSPARENT;
  set.rop2 = R2_COPYPEN;
  set.textAlign = 0;
  PlatTextState before{};
  const bool swapped = plat_SwapTextState(dc, &set, &before) != FALSE;
  const int bkBefore = swapped ? before.bkMode : SetBkMode(dc, TRANSPARENT);
  const int ropBefore = swapped ? before.rop2 : SetROP2(dc, R2_COPYPEN);
  const UINT alignBefore = swapped ? before.textAlign : SetTextAlign(dc, 0);
  // The advance from line to line: the height, straight down for angle 0.
  const double angle = double(attr.rotation + attr.extraAngle) * kPi / 1800.0;
  const double h = std::fabs(hWork) * 4096.0;
  const double ax = h * std::sin(angle), ay = h * std::cos(angle);
  double x = t->position.x, y = t->position.y;
  int32_t rc = 0;
  if (FNT_FontSetDC(font, target, 0, map) == 0) {
    forEachLine(t->text, [&](const char* line, int32_t length) {
      if (length > 0) {
        if (plainAscii(line, length)) {
          FNT_FontDrawString(font, x, y, line, length);
        } else {
          const FontText bytes = fontText(line, size_t(length));
          FNT_FontDrawString(font, x, y, bytes.bytes.data(), static_cast<int32_t>(bytes.bytes.size()));
        }
      }
      x += ax;
      y += ay;
    });
    FNT_FontResetDC(font);
  } else {
    rc = -1;
  }
  if (cache == nullptr) FNT_FontDestroy(font);
  PlatTextState back{};
  back.what = set.what;
  back.bkMode = bkBefore;
  back.rop2 = ropBefore;
  back.textAlign = alignBefore;
  PlatTextState replaced{};
  if (!swapped || !plat_SwapTextState(dc, &back, &replaced)) {
    SetTextAlign(dc, alignBefore);
    SetROP2(dc, ropBefore);
    SetBkMode(dc, bkBefore);
  }
  if (dropClip) SelectClipRgn(dc, static_cast<HRGN>(target->clipRegion));
  return rc;
}

TARVEX_API int32_t EGF_DrwAnnotn(DrawTarget* target, ElementRecord* element, DashRecord*, void* cadLayer,
                                 const MapRecord* map, const DisplayBlock* display, int32_t) {
  auto* a = as<AnnotationElement>(element, ELC_ANNOTATION);
  if (a == nullptr || target == nullptr || target->dc == nullptr) return -1;
  HDC dc = target->dc;
  const POINT at = toDisplay(a->position, map);
  const bool centred = (a->state & ANN_ICON_CENTRED) != 0;
  if (a->iconOnly) {
    if (iconsOn(display)) drawIconAt(dc, HOT_GetHotspotIcon(a->iconIndex, a->iconSizeCode), at, centred);
    return 0;
  }
  if (!notesOn(display)) return 0;
  if (printing(display)) a->state |= ANN_CLOSED;
  if (a->state & ANN_CLOSED) {
    drawIconAt(dc, LoadIcon(plat_ModuleOf(reinterpret_cast<const void*>(&EGF_DrwAnnotn)), "ANNOTN_ICON"), at,
               centred);
    return 0;
  }
  if (a->note == nullptr || a->note[0] == '\0') return 0;
  const double hd = toDisplayScale(workUnits(a->height, map), map);
  const double wd = toDisplayScale(workUnits(a->width, map), map);
  char face[LF_FACESIZE] = {};
  std::memcpy(face, a->faceName, strnlen(a->faceName, sizeof(face) - 1));
  const int32_t height = std::clamp<int32_t>(satd(std::fabs(hd)), 1, 30000);
  const int32_t width = std::clamp<int32_t>(satd(std::fabs(wd)), 0, 30000);
  void* font = QEL_CreateFont(-height, width, a->angle, a->angle, EGF_XlatTFACEtoGUI_WGT(a->typeface),
                              (a->typeface & 128u) ? 1 : 0, (a->typeface & 64u) ? 1 : 0, (a->typeface & 32u) ? 1 : 0,
                              DEFAULT_CHARSET, 0, 0, 0, 0, face, 0);
  if (font == nullptr) return -1;
  HGDIOBJ fontBefore = SelectObject(dc, font);
  const int bkBefore = SetBkMode(dc, TRANSPARENT);
  const int ropBefore = SetROP2(dc, R2_COPYPEN);
  const COLORREF textBefore = SetTextColor(dc, EGF_XlatCOLOURtoGUI(effectiveColour(a->colour, cadLayer), display));
  int64_t x = at.x, y = at.y;
  int64_t dx = 0, dy = 0;
  switch (a->angle) {
    case 0: dy = height; break;
    case 900: dx = height; break;
    case 1800: dy = -height; break;
    case 2700: dx = -height; break;
    default: break;
  }
  const char* p = a->note;
  while (*p != '\0') {
    const char* end = std::strchr(p, '\r');
    const size_t len = end != nullptr ? size_t(end - p) : std::strlen(p);
    if (len > 0 && inGdiRange(x, y)) TextOut(dc, int(x), int(y), p, static_cast<int>(std::min<size_t>(len, 32767)));
    x += dx;
    y += dy;
    p += len;
    if (*p == '\r') {
      ++p;
      if (*p == '\n') ++p;
    }
  }
  SetTextColor(dc, textBefore);
  SetROP2(dc, ropBefore);
  SetBkMode(dc, bkBefore);
  SelectObject(dc, fontBefore);
  QEL_DeleteFont(font);
  return 0;
}

TARVEX_API void EGF_CalcTextWids(const char* text, const TextAttributes* attr, const MapRecord* map, float* widths) {
  if (text == nullptr || text[0] == '\0' || widths == nullptr || attr == nullptr) return;
  FontObject* font = measuringFont(attr, map);
  if (font == nullptr) return;
  float table[256] = {};
  const bool ok = FNT_FontGetCharWids(font, 0, 255, table) == 0;
  FNT_FontDestroy(font);
  if (!ok) return;
  const double tab = std::trunc(5.0 * table[0x20]);
  double pos = 0;
  // Each character's width at its first byte; the further bytes of a
  // character take none.
  const size_t length = std::strlen(text);
  std::fill(widths, widths + length, 0.0f);
  const FontText bytes = fontText(text, length);
  for (size_t k = 0; k < bytes.bytes.size(); ++k) {
    const auto c = static_cast<unsigned char>(bytes.bytes[k]);
    const size_t i = bytes.source[k];
    if (c == '\t') {
      const double from = std::trunc(pos);
      const double stop = tab > 0 ? (std::floor(from / tab) + 1) * tab : from;
      widths[i] = static_cast<float>(stop - from);
      pos = stop;
    } else if (c == '\r' || c == '\n') {
      widths[i] = 0;
      pos = 0;
    } else {
      widths[i] = table[c];
      pos += table[c];
    }
  }
}

TARVEX_API int32_t EGF_TextReplace(ElementRecord* element, int32_t position, int32_t oldLength, const char* newText,
                                   int32_t newLength) {
  auto* t = as<TextElement>(element, ELC_TEXT);
  if (t == nullptr || position < 0 || oldLength < 0 || newLength < 0) return -1;
  if (newLength > 0 && newText == nullptr) return -1;
  const size_t have = t->text != nullptr ? std::strlen(t->text) : 0;
  if (size_t(position) > have || size_t(oldLength) > have - size_t(position)) return -1;
  const size_t add = newLength > 0 ? strnlen(newText, size_t(newLength)) : 0;
  if (size_t(oldLength) == add && add == size_t(newLength)) {
    if (add > 0) std::memcpy(t->text + position, newText, add);
    return 0;
  }
  const size_t size = have - size_t(oldLength) + add + 1;
  if (size > UINT32_MAX) return -1;
  auto* out = static_cast<char*>(RMM_AllocName(static_cast<uint32_t>(size), 1, __FILE__, __LINE__));
  if (out == nullptr) return -1;
  if (position > 0) std::memcpy(out, t->text, size_t(position));
  if (add > 0) std::memcpy(out + position, newText, add);
  const size_t rest = have - size_t(position) - size_t(oldLength);
  if (rest > 0) std::memcpy(out + position + add, t->text + position + oldLength, rest);
  out[size - 1] = '\0';
  if (t->text != nullptr) RMM_Free(t->text);
  t->text = out;
  return 0;
}

TARVEX_API int32_t EGF_CalcTextRect(ElementRecord* element, int32_t first, int32_t count, const MapRecord* map,
                                    MplPoint* corners) {
  auto* t = as<TextElement>(element, ELC_TEXT);
  if (t == nullptr || corners == nullptr || t->text == nullptr || first < 0 || count < 0) return -1;
  const size_t n = std::strlen(t->text);
  if (size_t(first) > n) return -1;
  const size_t last = std::min(n, size_t(first) + size_t(count));
  std::vector<float> wids(n + 1, 0.0f);
  EGF_CalcTextWids(t->text, &t->attr, map, wids.data());
  // Twips to work units.
  Measurement one{};
  one.unit = 7;
  one.value = 1440.0;
  const double perInch = workUnits(one, map);
  const double k = perInch / 1440.0;
  const double h = std::fabs(workUnits(t->attr.height, map));
  double x = 0, line = 0;
  for (size_t i = 0; i < size_t(first); ++i) {
    if (t->text[i] == '\r') {
      x = 0;
      line += h;
    } else {
      x += wids[i] * k;
    }
  }
  double width = 0;
  for (size_t i = size_t(first); i < last; ++i) width += wids[i] * k;
  const double left = x * 4096, right = left + width * 4096;
  const double top = line * 4096 - h * 4096 / 10;
  const double bottom = top - h * 4096 / 10 + 5 * h * 4096 / 4;
  double pts[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  if (t->attr.typeface & 128u) {
    const double s = std::sin(15.0 * kPi / 180.0);
    for (auto& p : pts) p[0] += (bottom - p[1]) * s;
  }
  const double a = double(t->attr.rotation) * kPi / 1800.0;
  for (int i = 0; i < 4; ++i) {
    const double dx = pts[i][0], dy = pts[i][1];
    const double rx = dx * std::cos(a) + dy * std::sin(a);
    const double ry = -dx * std::sin(a) + dy * std::cos(a);
    corners[i] = MplPoint{satd(t->position.x + rx), satd(t->position.y + ry)};
  }
  return 0;
}

}  // extern "C"
