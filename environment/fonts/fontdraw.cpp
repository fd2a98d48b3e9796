// Drawing and framing text with font objects: binding the faces of a font
// object to a device context through their drivers, placing every character
// of a string along its base line, several lines one below the other, and the
// rectangle a string covers. Positions are extended work units (work x 4096,
// y downwards); sizes and widths twips.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "fontint.h"
#include "tarvex02.h"
#include "tarvexplat.h"

using namespace tarvex::fnt;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwipsToExtended = 4096.0 / 1440.0;

double radians(double degrees) { return degrees * kPi / 180.0; }

// Room for n values: in place up to N (a string's run mostly fits), on the
// heap beyond.
template <typename T, size_t N>
class ShortOrLong {
 public:
  explicit ShortOrLong(size_t n) : at_(n <= N ? inPlace_ : (heap_.resize(n), heap_.data())) {}
  ShortOrLong(const ShortOrLong&) = delete;
  ShortOrLong& operator=(const ShortOrLong&) = delete;
  T* data() { return at_; }

 private:
  T inPlace_[N];
  std::vector<T> heap_;
  T* at_;
};

double resolutionOf(const MapRecord* map) {
  double r = 0;
  MPL_GetResXFactor(1, 1, map, &r);
  return r;
}

// Device units of a length in extended units, scaled by the map's work to
// display factor: rounded up when the factor enlarges, truncated otherwise.
int64_t scaledByView(int64_t v, const MapRecord* map) {
  if (v == 0 || !map) return v;
  const int64_t num = map->workScaleX.num, den = map->workScaleX.den;
  if (num == den || den == 0) return v;
  const int64_t p = v * num;
  if (num > den) return p >= 0 ? (p + den - 1) / den : -((-p + den - 1) / den);
  return p / den;
}

// Rounded half away from zero into the 32-bit plane; NaN gives 0.
int64_t roundExtended(double v) { return mpl_DoubleToInt32Sat(std::round(v)); }

// An angle of a description in whole degrees, 0..359.
int wholeDegrees(float tenths) {
  const double v = std::isfinite(tenths) ? double(tenths) : 0.0;
  long d = std::lround(std::fmod(v, 3600.0) / 10.0) % 360;
  if (d < 0) d += 360;
  return int(d);
}

// Bytes of the first line: up to and including the first break (CR, LF, or
// a CR LF / LF CR pair); trail bytes of double-byte sets are skipped.
int32_t lineLength(const uint8_t* s, int32_t n, uint16_t charSet) {
  const bool dbcs = charSet == 128 || charSet == 257;
  for (int32_t i = 0; i < n; ++i) {
    if (dbcs && ((s[i] >= 0x81 && s[i] <= 0x9F) || (s[i] >= 0xE0 && s[i] <= 0xEF)) && i + 1 < n) {
      ++i;
      continue;
    }
    if (s[i] == '\r' || s[i] == '\n') {
      if (i + 1 < n && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != s[i]) return i + 2;
      return i + 1;
    }
  }
  return n;
}

int32_t charCount(const uint8_t* s, int32_t n, uint16_t charSet) {
  if (charSet != 128 && charSet != 256 && charSet != 257) return n;
  int32_t count = 0;
  for (int32_t at = 0; at < n; ++count) {
    int32_t used = 1;
    fnt_DecodeChar(s + at, n - at, charSet, &used);
    at += std::max(used, 1);
  }
  return count;
}

struct Placement {
  int e = 0, o = 0;       // escapement and orientation in whole degrees
  double a = 0;           // the reduced angle in degrees
  double sx = 1, sy = -1; // the quadrant's signs
  enum Mode { kNormal, kStacked, kSlanted } mode = kNormal;
};

Placement placementOf(const FontDesc& d, int screen) {
  Placement p;
  p.o = wholeDegrees(d.orientation);
  p.e = wholeDegrees(d.escapement);
  const int turned = ((p.e + screen) % 360 + 360) % 360;
  p.mode = p.o == turned ? Placement::kNormal
           : turned == p.o + 270 ? Placement::kStacked
                                 : Placement::kSlanted;
  switch (p.e / 90 + 1) {
    case 1: p.a = p.e; p.sx = 1; p.sy = -1; break;
    case 2: p.a = 180 - p.e; p.sx = -1; p.sy = -1; break;
    case 3: p.a = p.e - 180; p.sx = -1; p.sy = 1; break;
    default: p.a = 360 - p.e; p.sx = 1; p.sy = 1; break;
  }
  return p;
}

double tangentOf(double degrees) {
  if (degrees == 90) return DBL_MAX;
  return std::tan(radians(degrees));
}

void* deviceOf(void* dcRecord) { return dcRecord ? *static_cast<void**>(dcRecord) : nullptr; }

int bindFace(FontObject* f, int index, void* dcRecord, const MapRecord* map, bool greek,
             FontBinding** binding) {
  ResourceFont* font = nullptr;
  if (greek) {
    font = builtinStrokeFont(f->pool);
  } else {
    RemapRecord record{};
    fnt_MatchTblGetResolved(f->pool, index, &font, &record);
  }
  if (!font) return -1;
  FontSizeMetrics size{};
  fnt_InfoTblNearestSize(f->pool, index, mpl_DoubleToInt32Sat(std::round(f->desc.size)), &size);
  return driverBind(f->pool, font, &size, &f->desc, dcRecord, map, binding);
}

// A point turned about (cx, cy) by an angle in degrees, counter-clockwise on
// the screen (y downwards).
void turnAbout(double cx, double cy, double degrees, double& px, double& py) {
  const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
  const double dx = px - cx, dy = py - cy;
  px = cx + c * dx + s * dy;
  py = cy + c * dy - s * dx;
}

struct Box {
  double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

// The rectangle of one line relative to its origin, in twips: 0, or -1 for
// a line without characters.
int lineBox(FontObject* f, const int16_t* metrics, const uint8_t* text, int32_t n, int screen,
            Box& box) {
  const FontDesc& d = f->desc;
  const int32_t c = charCount(text, n, d.charSet);
  if (c <= 0) return -1;
  std::vector<float> widths(size_t(n) + 1, 0.0f);
  float total = 0;
  if (fnt_InfoTblStringWidths(f->pool, f->primary, f->secondary, &d,
                              reinterpret_cast<const char*>(text), n, &total, widths.data()) != 0) {
    return -1;
  }
  const double size = d.size, length = total;
  const double hm = metrics[0];
  const double A = hm != 0 ? metrics[1] / hm * size : 0.75 * size;
  const double D = hm != 0 ? metrics[2] / hm * size : 0.25 * size;
  const Placement p = placementOf(d, screen);
  if (p.a == 0 || p.e == p.o) {
    double xa = 0, xb = length;
    if (d.hAlign == 2) xa = -length, xb = 0;
    if (d.hAlign == 6) xa = -length / 2, xb = length / 2;
    double ya, yb;
    switch (d.vAlign) {
      case 0: ya = 0; yb = size; break;
      case 6: ya = -size / 2; yb = size / 2; break;
      case 8: ya = -size; yb = 0; break;
      default:
        if (hm == 0) ya = 0, yb = size;
        else ya = -A, yb = D;
        break;
    }
    const double corners[4][2] = {{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}};
    for (const auto& k : corners) {
      double x = k[0], y = k[1];
      if (p.e == p.o) turnAbout(0, 0, p.o, x, y);
      box.add(x, y);
    }
    return 0;
  }
  // Slanted and stacked text: the cells of the characters where drawing puts
  // them (the staircase of steps along the quadrant), each turned by the
  // orientation about its base corner.
  const double size_ = size;
  const double tanA = tangentOf(p.a);
  const double T = tanA == 0 ? double(FLT_MAX) : size_ / tanA;
  double x = 0, y = 0, previous = 0;
  bool first = true;
  for (int32_t at = 0; at < n;) {
    int32_t used = 1;
    fnt_DecodeChar(text + at, n - at, d.charSet, &used);
    used = std::max(used, 1);
    if (!first) {
      if (p.mode == Placement::kStacked) {
        x += size_ * std::cos(radians(p.a)) * p.sx;
        y += size_ * std::sin(radians(p.a)) * p.sy;
      } else {
        x += std::min(previous, T) * p.sx;
        y += std::min(previous * (tanA == DBL_MAX ? DBL_MAX : tanA), size_) * p.sy;
      }
    }
    const double w = widths[size_t(at)];
    const double cell[4][2] = {{0, -A}, {w, -A}, {w, D}, {0, D}};
    for (const auto& k : cell) {
      double cx = x + k[0], cy = y + k[1];
      turnAbout(x, y, p.o, cx, cy);
      box.add(cx, cy);
    }
    previous = w;
    first = false;
    at += used;
  }
  return 0;
}

// A character of a string: its reference point (extended units), code and
// advance (device units).
struct CharPlace {
  double x, y;
  uint16_t code;
  int32_t advance;
};

// Draws the characters of a string with one call of the driver when each of
// them lands on the display where it would alone: all on one row, each at
// the step from the one before it as the width array. A run with underline
// or strike-out needs each step to be the character's advance (the band is
// drawn along the whole run, where alone each character draws its own
// advance of it). False when not drawn.
bool drawnWhole(FontObject* font, const CharPlace* places, int count) {
  if (count < 2 || count > 32767) return false;
  const bool bands = (font->desc.flags & (FNT_FLAG_STRIKEOUT | FNT_FLAG_UNDERLINE_MASK)) != 0;
  ShortOrLong<char, 64> textRoom{static_cast<size_t>(count)};
  ShortOrLong<int32_t, 64> stepRoom{static_cast<size_t>(count)};
  char* const text = textRoom.data();
  int32_t* const steps = stepRoom.data();
  MplPoint before{};
  for (int i = 0; i < count; ++i) {
    const CharPlace& c = places[i];
    const MplPoint work{mpl_DoubleToInt32Sat(c.x), mpl_DoubleToInt32Sat(c.y)};
    MplPoint disp{};
    MPL_PT_XWORKtoDISP(&work, &disp, font->map);
    if (i > 0) {
      const int64_t step = int64_t(disp.x) - before.x;
      if (disp.y != before.y || step < INT32_MIN || step > INT32_MAX) return false;
      if (bands && (step != places[i - 1].advance || step < 0)) return false;
      steps[i - 1] = int32_t(step);
    }
    before = disp;
    text[i] = char(c.code & 0xFF);
  }
  steps[count - 1] = places[count - 1].advance;
  if (bands && steps[count - 1] < 0) return false;
  return driverDrawString(font->pool, places[0].x, places[0].y, text, count, steps, font->primaryBinding) == 0;
}

}  // namespace

extern "C" {

TARVEX_API int32_t FNT_FontSetDC(FontObject* font, void* dcRecord, int32_t, const MapRecord* map) {
  if (!font || !dcRecord) return -1;
  const double r = resolutionOf(map);
  int64_t h = roundExtended(r * font->desc.size * 4096.0 / 1440.0) / 4096;
  h = scaledByView(h, map);
  h = h < 0 ? -h : h;
  bool greek = false;
  if (auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0))) {
    greek = (prefs->optMode & 32) != 0 || prefs->textGreekingThreshold >= h;
  }
  font->map = map;
  if (bindFace(font, font->primary, dcRecord, map, greek, &font->primaryBinding) != 0) {
    font->primaryBinding = nullptr;
    return -1;
  }
  if (font->secondary >= 0 &&
      bindFace(font, font->secondary, dcRecord, map, greek, &font->secondaryBinding) != 0) {
    font->secondaryBinding = nullptr;
  }
  return 0;
}

TARVEX_API int32_t FNT_FontResetDC(FontObject* font) {
  if (!font) return -1;
  int32_t result = 0;
  if (font->secondaryBinding && driverReset(font->pool, font->secondaryBinding) != 0) result = -1;
  if (font->primaryBinding && driverReset(font->pool, font->primaryBinding) != 0) result = -1;
  font->secondaryBinding = nullptr;
  font->primaryBinding = nullptr;
  return result;
}

TARVEX_API ResourceFont* fnt_FontBoundFont(const FontObject* font, int32_t secondary) {
  if (!font) return nullptr;
  const FontBinding* b = secondary ? font->secondaryBinding : font->primaryBinding;
  return b ? b->font : nullptr;
}

TARVEX_API int32_t FNT_FontDrawString(FontObject* font, double x, double y, const char* text,
                                      int32_t length) {
  if (!font || !text || length <= 0) return -1;
  const FontDesc& d = font->desc;
  const MapRecord* map = font->map;
  const int screen = int(FNT_CalcScreenRotation(map, 0.0f) / 10.0f);
  const Placement p = placementOf(d, screen);
  int16_t metrics[8] = {};
  // The widths of a short string (a run of formatted text mostly is one)
  // in place, of a longer one on the heap.
  ShortOrLong<float, 256> widthRoom{static_cast<size_t>(length)};
  float* const widths = widthRoom.data();
  std::fill(widths, widths + length, 0.0f);
  float total = 0;
  if (fnt_InfoTblScaledMetrics(font->pool, font->primary, &d, metrics) != 0 ||
      fnt_InfoTblStringWidths(font->pool, font->primary, font->secondary, &d, text, length, &total,
                              widths) != 0) {
    return -1;
  }
  const double k = resolutionOf(map) * kTwipsToExtended;  // twips to extended units
  const double W = double(roundExtended(total * k));
  const double H = double(roundExtended(d.size * k));
  const double tanA = tangentOf(p.a);
  const double T = tanA == 0 ? double(FLT_MAX) : H / tanA;
  double dx = 0;
  const bool rtl = (d.flags & FNT_FLAG_RTL) != 0;
  if (d.hAlign == 2) dx = rtl ? 0 : -W;
  else if (d.hAlign == 6) dx = rtl ? W / 2 : -W / 2;
  else dx = rtl ? W : 0;
  const double hm = metrics[0];
  const double A = double(roundExtended((hm != 0 ? metrics[1] / hm * d.size : 0.75 * d.size) * k));
  const double D = double(roundExtended((hm != 0 ? metrics[2] / hm * d.size : 0.25 * d.size) * k));
  double dy = 0;
  if (d.vAlign == 0) dy = A;
  else if (d.vAlign == 6) dy = double(roundExtended(d.size / 2 * k)) - D;
  else if (d.vAlign == 8) dy = -D;
  const double ce = std::cos(radians(p.e)), se = std::sin(radians(p.e));
  double px = x + dx * ce + dy * se;
  double py = y - dx * se + dy * ce;
  const double ca = std::cos(radians(p.a)), sa = std::sin(radians(p.a));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // Every character's place, code and advance; then the characters are
  // drawn, in one call of the driver where it can put each of them where
  // it would put it alone.
  ShortOrLong<CharPlace, 64> placeRoom{static_cast<size_t>(length)};
  CharPlace* const places = placeRoom.data();
  bool first = true;
  double previous = 0;
  int drawn = 0;
  for (int32_t at = 0; at < length;) {
    int32_t used = 1;
    uint16_t code = fnt_DecodeChar(bytes + at, length - at, d.charSet, &used);
    used = std::max(used, 1);
    if (!first) {
      switch (p.mode) {
        case Placement::kNormal: px += previous * ca * p.sx; py += previous * sa * p.sy; break;
        case Placement::kStacked: px += H * ca * p.sx; py += H * sa * p.sy; break;
        case Placement::kSlanted:
          px += std::min(previous, T) * p.sx;
          py += std::min(tanA == DBL_MAX ? DBL_MAX : previous * tanA, H) * p.sy;
          break;
      }
    }
    const double w = double(roundExtended(widths[size_t(at)] * k));
    if (d.flags & FNT_FLAG_CAPITALS) code = fnt_CapitalsChar(code, &d);
    places[drawn] = CharPlace{px, py, code, int32_t(scaledByView(int64_t(w) / 4096, map))};
    previous = w;
    first = false;
    at += used;
    ++drawn;
  }
  if (font->primaryBinding && !drawnWhole(font, places, drawn)) {
    for (int i = 0; i < drawn; ++i) {
      driverDraw(font->pool, places[i].x, places[i].y, places[i].code, i == 0 ? 1 : 0, places[i].advance,
                 font->primaryBinding);
    }
  }
  return drawn > 0 ? 0 : -1;
}

TARVEX_API int32_t FNT_FontDrawMLString(FontObject* font, double x, double y, const char* text,
                                        int32_t length) {
  if (!font || !text || length <= 0) return 0;
  const FontDesc& d = font->desc;
  const double step = double(
      roundExtended((d.ascent + d.descent) * resolutionOf(font->map) * kTwipsToExtended));
  const double e = radians(wholeDegrees(d.escapement));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int line = 0;
  for (int32_t at = 0; at < length; ++line) {
    const int32_t n = std::max(lineLength(bytes + at, length - at, d.charSet), 1);
    FNT_FontDrawString(font, x + std::sin(e) * step * line, y + std::cos(e) * step * line,
                       text + at, n);
    at += n;
  }
  return 0;
}

TARVEX_API int32_t FNT_FontCalcStringMer(FontObject* font, int32_t xres, const MplPoint* position,
                                         const char* text, int32_t length, MplRect* out) {
  if (!font || !position || !out || (!text && length > 0)) return -1;
  int16_t metrics[8] = {};
  if (fnt_InfoTblScaledMetrics(font->pool, font->primary, &font->desc, metrics) != 0) return -1;
  *out = MplRect{position->x, position->x, position->y, position->y};
  if (length <= 0) return 0;
  const FontDesc& d = font->desc;
  const double k = double(xres) * kTwipsToExtended;
  const int screen = int(FNT_CalcScreenRotation(font->map, 0.0f) / 10.0f);
  const double e = radians(wholeDegrees(d.escapement));
  const double lineStep = double(roundExtended((metrics[1] + metrics[2]) * k));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int line = 0;
  int32_t result = 0;
  for (int32_t at = 0; at < length; ++line) {
    const int32_t n = std::max(lineLength(bytes + at, length - at, d.charSet), 1);
    const double di = lineStep * line;
    const int64_t ox = position->x + roundExtended(std::sin(e) * di);
    const int64_t oy = position->y + roundExtended(std::cos(e) * di);
    Box box;
    if (lineBox(font, metrics, bytes + at, n, screen, box) != 0) {
      result = -1;
    } else {
      const auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      };
      out->x0 = std::min(out->x0, sat(ox + roundExtended(box.x0 * k)));
      out->x1 = std::max(out->x1, sat(ox + roundExtended(box.x1 * k)));
      out->y0 = std::min(out->y0, sat(oy + roundExtended(box.y0 * k)));
      out->y1 = std::max(out->y1, sat(oy + roundExtended(box.y1 * k)));
    }
    at += n;
  }
  return result;
}

TARVEX_API int32_t fnt_DrawCharBox(void* dcRecord, double x, double y, double h, double s,
                                   double d, int32_t angle, const MapRecord* map) {
  HDC dc = static_cast<HDC>(deviceOf(dcRecord));
  if (!dc) return -1;
  double p0x = x, p0y = y - d;
  turnAbout(x, y, angle, p0x, p0y);
  const double offsets[4][2] = {{0, 0}, {0, h}, {0.6 * s, h}, {0.6 * s, 0}};
  POINT points[5];
  for (int i = 0; i < 4; ++i) {
    double px = p0x + offsets[i][0], py = p0y + offsets[i][1];
    turnAbout(p0x, p0y, angle, px, py);
    const MplPoint in{mpl_DoubleToInt32Sat(px), mpl_DoubleToInt32Sat(py)};
    MplPoint disp{};
    MPL_PT_XWORKtoDISP(&in, &disp, map);
    points[i] = POINT{disp.x, disp.y};
  }
  points[4] = points[0];
  return Polyline(dc, points, 5) ? 0 : -1;
}

TARVEX_API int32_t fnt_DrawPolygons(void* dcRecord, const int32_t* points, const int32_t* counts,
                                    int32_t number) {
  HDC dc = static_cast<HDC>(deviceOf(dcRecord));
  if (!dc || !points || !counts || number <= 0) return -1;
  size_t total = 0;
  for (int32_t i = 0; i < number; ++i) total += size_t(std::max(counts[i], 0));
  std::vector<POINT> p(total);
  for (size_t i = 0; i < total; ++i) p[i] = POINT{points[2 * i], points[2 * i + 1]};
  std::vector<int> c(counts, counts + number);
  return PolyPolygon(dc, p.data(), c.data(), number) ? 0 : -1;
}

TARVEX_API int32_t fnt_DrawPolylines(void* dcRecord, const int32_t* points, const int32_t* counts,
                                     int32_t number) {
  HDC dc = static_cast<HDC>(deviceOf(dcRecord));
  if (!dc || !points || !counts || number <= 0) return -1;
  std::vector<POINT> line;
  size_t at = 0;
  for (int32_t i = 0; i < number; ++i) {
    const int32_t n = std::max(counts[i], 0);
    line.resize(size_t(n));
    for (int32_t j = 0; j < n; ++j, ++at) line[size_t(j)] = POINT{points[2 * at], points[2 * at + 1]};
    // The last polyline ends one unit further along its last segment, so
    // that its end point, which lines leave out, is drawn too.
    if (i == number - 1 && n >= 2) {
      POINT& end = line[size_t(n - 1)];
      const POINT& before = line[size_t(n - 2)];
      if (end.y != before.y) end.y += end.y > before.y ? 1 : -1;
      else end.x += end.x >= before.x ? 1 : -1;
    }
    if (n > 0) Polyline(dc, line.data(), n);
  }
  return 0;
}

}  // extern "C"
