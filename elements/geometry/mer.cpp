/* Element geometry: the MER of each element class (widened by the line width
 * and snapped outward to whole work units), the circle through three points
 * for an arc, the head points of an arrow and the orientation of a dimension.
 * Every coordinate that comes out of floating arithmetic goes through the
 * saturating conversion. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/records.h"
#include "../draw/font_text.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvexplat.h"
#include "tarvexplat/win.h"

namespace tarvex::eel {
namespace {

// Fills in the bounding rectangle stored in an element record, and works out the points and angles
// some elements need first. Coordinates are fixed point with 4096 to the whole unit; arc angles
// are millionths of a degree, while text and ellipse rotations are tenths. Shapes made of points
// grow their rectangle through addPoint(), with a margin taken from the line width where they have
// one. Text is measured by the font library, and icons and notes are boxed in display dots and
// converted back. EGF_CalcArrow() must have set the barbs before EGF_CalcArrowMer() reads them.
constexpr int64_t kFullTurn = 360000000;
constexpr int64_t kQuarter = 90000000;
constexpr double kMicroDegToRad = 1.7453292518888887e-8;

int32_t sat(double v) { return mpl_DoubleToInt32Sat(v); }
inline int32_t sat64(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A measure in XWORK units (through dots at the map's resolution).
int32_t measureXwork(const Measurement& m, const MapRecord* map) {
  Measurement from = m;
  Measurement to{};
  to.unit = 0;
  to.value = 0.0;
  // Unit 0 is already the target unit, so no conversion is needed. In other units a failed
  // conversion counts as a width of 0.
  if (from.unit == 0) {
    to.value = from.value;
  } else if (MPL_XlatMEAStoMEAS(&from, &to, map) != 0) {
    return 0;
  }
  return sat(to.value * 4096.0);
}

// Half the line width rounded up, plus one. A width of 4096 gives 2049, and a width of 0 still
// gives 1. The sum is done in 64 bits so that a saturated width can't overflow.
int32_t marginOf(const Measurement& width, const MapRecord* map) {
  const int64_t w = measureXwork(width, map);
  return sat64((w + 1) / 2 + 1);
}

// Stretches the rectangle to take in one corner. An empty rectangle takes the corner as it is,
// because its marker values must not enter the comparisons.
void addCorner(Mer& m, int64_t x, int64_t y) {
  const int32_t xi = sat64(x), yi = sat64(y);
  if (merEmpty(&m)) {
    m.xmin = m.xmax = xi;
    m.ymin = m.ymax = yi;
    return;
  }
  if (xi < m.xmin) m.xmin = xi;
  if (xi > m.xmax) m.xmax = xi;
  if (yi < m.ymin) m.ymin = yi;
  if (yi > m.ymax) m.ymax = yi;
}

// A point snapped outward to whole work units and widened by the margin.
void addPoint(Mer& m, int64_t x, int64_t y, int64_t margin) {
  // Clearing the low 12 bits rounds down, for negative values too; adding 4095 first rounds up.
  // With a margin of 1, x = 5000 covers 4095 to 8193. A value already on a whole unit is only
  // widened.
  addCorner(m, (x & ~int64_t{0xFFF}) - margin, (y & ~int64_t{0xFFF}) - margin);
  addCorner(m, ((x + 4095) & ~int64_t{0xFFF}) + margin, ((y + 4095) & ~int64_t{0xFFF}) + margin);
}

// The first point of a line or polyline: widened only.
void startAt(Mer& m, int64_t x, int64_t y, int64_t margin) {
  // Overwrites all four sides instead of merging, so this has to run before any addPoint() call,
  // and the rectangle needn't be emptied first.
  m.xmin = sat64(x - margin);
  m.xmax = sat64(x + margin);
  m.ymin = sat64(y - margin);
  m.ymax = sat64(y + margin);
}

// Checked cast from the common header to a concrete record. It gives null for a null element or
// another class, which the callers turn into -1 before they change anything.
template <typename R>
R* as(ElementRecord* e, int32_t cls) {
  return e != nullptr && typeClass(e->type) == cls ? reinterpret_cast<R*>(e) : nullptr;
}

// Point on the arc's ellipse at an angle in millionths of a degree. The sine is subtracted because
// y grows downward.
MplPoint arcPoint(const ArcElement& a, int64_t angle) {
  const double th = static_cast<double>(angle) * kMicroDegToRad;
  const double rx = std::fabs(static_cast<double>(a.rx)), ry = std::fabs(static_cast<double>(a.ry));
  return MplPoint{sat(a.centre.x + rx * std::cos(th)), sat(a.centre.y - ry * std::sin(th))};
}

// Rotation by r tenths of a degree about c, as the ellipse MER turns it.
void rotateAbout(const MplPoint& c, double r, double x, double y, double& ox, double& oy) {
  // With r = 900 the angle is 270 degrees, which turns an offset of (10, 0) into (0, -10), that
  // is, counter-clockwise on a y axis pointing down. Calling it again with -r turns the point
  // back, apart from the fractions cut off below.
  const double deg = 360.0 - r / 10.0;
  const double rad = deg * M_PI / 180.0;
  const double dx = x - c.x, dy = y - c.y;
  ox = std::trunc(c.x + std::cos(rad) * dx - std::sin(rad) * dy);
  oy = std::trunc(c.y + std::sin(rad) * dx + std::cos(rad) * dy);
}

// The system icon box around a display point.
MplRect iconBox(const MplPoint& p, int32_t cx, int32_t cy) {
  // The two halves always add up to the full size: an odd 33 splits into 16 before the point and
  // 17 after it.
  return MplRect{p.x - cx / 2, p.x + (cx + 1) / 2, p.y - cy / 2, p.y + (cy + 1) / 2};
}

// Display point of an XWORK position (as is without a map).
MplPoint toDisplay(const MplPoint& p, const MapRecord* map) {
  if (map == nullptr) return p;
  MplPoint out{};
  MPL_PT_XWORKtoDISP(&p, &out, map);
  return out;
}

void displayBoxToMer(const MplRect& box, Mer& mer, const MapRecord* map) {
  // Puts the sides in ascending order before the conversion, so callers may pass the corners
  // either way round.
  MplRect r{std::min(box.x0, box.x1), std::max(box.x0, box.x1), std::min(box.y0, box.y1),
            std::max(box.y0, box.y1)};
  if (map == nullptr) {
    mer = toMer(r);
    return;
  }
  MplRect out{};
  MPL_DISPtoXWORK(&r, &out, map);
  mer = toMer(out);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

namespace {

// Underline style "single" in bits 4-6 of a font description's flags.
constexpr uint32_t kUnderlineSingle = 0x10u;

// A face name cut to the 31 characters a font description holds.
void copyFace(char (&to)[32], const char* from) {
  // Reads at most 31 characters, so a longer name is cut and the last byte stays free for the
  // terminator.
  const size_t length = strnlen(from, sizeof to - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

}  // namespace

extern "C" {

// Starts with the widened start point and merges the snapped end point. Since startAt() overwrites
// the rectangle, whatever it held before doesn't matter.
TARVEX_API int32_t EGF_CalcLineMer(ElementRecord* element, const MapRecord* map) {
  auto* l = as<LineElement>(element, ELC_LINE);
  if (l == nullptr) return -1;
  noteElementChange();
  const int64_t m = marginOf(l->width, map);
  startAt(l->mer, l->start.x, l->start.y, m);
  addPoint(l->mer, l->end.x, l->end.y, m);
  return 0;
}

TARVEX_API int32_t EGF_CalcPolylineMer(ElementRecord* element, const MapRecord* map) {
  auto* p = as<PolylineElement>(element, ELC_POLYLINE);
  if (p == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&p->mer);
  // A polyline without points is no error: its rectangle stays empty and the result is 0.
  if (p->points == nullptr || p->count == 0) return 0;
  const int64_t m = marginOf(p->width, map);
  startAt(p->mer, p->points[0].x, p->points[0].y, m);
  for (uint32_t i = 1; i < p->count; ++i) addPoint(p->mer, p->points[i].x, p->points[i].y, m);
  return 0;
}

// Every vertex is snapped outward, the first one included, unlike in a polyline. No closing edge
// is needed, as it lies between vertices already counted.
TARVEX_API int32_t EGF_CalcPolygonMer(ElementRecord* element, const MapRecord* map) {
  auto* p = as<PolygonElement>(element, ELC_POLYGON);
  if (p == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&p->mer);
  if (p->points == nullptr) return 0;
  const int64_t m = marginOf(p->width, map);
  for (uint32_t i = 0; i < p->count; ++i) addPoint(p->mer, p->points[i].x, p->points[i].y, m);
  return 0;
}

TARVEX_API int32_t EGF_CalcArrowMer(ElementRecord* element, const MapRecord* map) {
  auto* a = as<ArrowElement>(element, ELC_ARROW);
  if (a == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&a->mer);
  const int64_t m = marginOf(a->width, map);
  // An arrow with a single head has both start barbs on its start point, so adding them changes
  // nothing.
  for (const MplPoint* p : {&a->start, &a->tip, &a->tipBarb1, &a->tipBarb2, &a->startBarb1, &a->startBarb2})
    addPoint(a->mer, p->x, p->y, m);
  return 0;
}

// An arc reaches its extremes only at its two ends or where it crosses an axis of its ellipse. So
// it is enough to add the ends and each quadrant point between them.
TARVEX_API int32_t EGF_CalcArcMer(ElementRecord* element, const MapRecord* map) {
  auto* a = as<ArcElement>(element, ELC_ARC);
  if (a == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&a->mer);
  const int64_t m = marginOf(a->width, map);
  const int64_t start = a->startAngle;
  int64_t end = a->endAngle;
  // An end below the start means the arc passes 0 degrees; the added turn keeps the loop below
  // running upward.
  if (end < start) end += kFullTurn;
  auto add = [&](int64_t angle) {
    const MplPoint p = arcPoint(*a, angle);
    addPoint(a->mer, p.x, p.y, m);
  };
  // A start that lies on a quadrant is left to the loop, which begins exactly there.
  if (start % kQuarter != 0) add(start);
  // Quadrant points from the first multiple of 90 degrees at or after the
  // start, up to but excluding the end; the end is at most two turns on.
  int64_t q = start % kQuarter == 0 ? start : (start / kQuarter + (start > 0 ? 1 : 0)) * kQuarter;
  const double rx = std::fabs(static_cast<double>(a->rx)), ry = std::fabs(static_cast<double>(a->ry));
  // For an arc from 45 to 200 degrees this visits 90 and 180 and stops at 270. The guard bounds
  // the number of passes.
  for (int guard = 0; q < end && guard < 12; q += kQuarter, ++guard) {
    // Maps the quadrant to 0 to 3 even for negative angles: -90 degrees gives -1, which becomes 3.
    const int64_t k = ((q / kQuarter) % 4 + 4) % 4;
    const double cx = a->centre.x, cy = a->centre.y;
    // Quadrant points come straight from centre and radius, so no sine or cosine error can push
    // them over a unit boundary when they are snapped.
    const double x = k == 0 ? cx + rx : k == 2 ? cx - rx : cx;
    const double y = k == 1 ? cy - ry : k == 3 ? cy + ry : cy;
    addPoint(a->mer, sat(x), sat(y), m);
  }
  // The loop leaves out the end, so it is added here whether or not it falls on a quadrant.
  add(end);
  return 0;
}

TARVEX_API int32_t EGF_CalcEllipseMer(ElementRecord* element, const MapRecord* map) {
  auto* e = as<EllipseElement>(element, ELC_ELLIPSE);
  if (e == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&e->mer);
  const int64_t m = marginOf(e->width, map);
  const int64_t cx = e->centre.x, cy = e->centre.y, x0 = e->corner.x, y0 = e->corner.y;
  // Without rotation the stored corner and its mirror image through the centre span the box, each
  // moved by one before snapping.
  if (e->rotation == 0) {
    addPoint(e->mer, x0 + 1, y0 + 1, m);
    addPoint(e->mer, 2 * cx - x0 - 1, 2 * cy - y0 - 1, m);
    return 0;
  }
  double qx = 0, qy = 0;
  // The stored corner belongs to the rotated box. Turning it back gives a corner in the ellipse's
  // own axes, where the other three follow by mirroring about the centre. All four are then turned
  // forward again, so the rectangle encloses the rotated box and not just the curve in it.
  rotateAbout(e->centre, -static_cast<double>(e->rotation), static_cast<double>(x0), static_cast<double>(y0),
              qx, qy);
  const double corners[4][2] = {{qx, qy}, {2.0 * cx - qx, qy}, {2.0 * cx - qx, 2.0 * cy - qy}, {qx, 2.0 * cy - qy}};
  for (const auto& c : corners) {
    double rx = 0, ry = 0;
    rotateAbout(e->centre, static_cast<double>(e->rotation), c[0], c[1], rx, ry);
    addPoint(e->mer, sat(rx), sat(ry), m);
  }
  return 0;
}

// Uses the paste rectangle with no margin, as there is no line width. The corners are merged one
// by one, so they may be stored in either order.
TARVEX_API int32_t EGF_CalcPasteMer(ElementRecord* element, const MapRecord*) {
  auto* p = as<PasteElement>(element, ELC_PASTE);
  if (p == nullptr) return -1;
  noteElementChange();
  setMerEmpty(&p->mer);
  addPoint(p->mer, p->rect.x0, p->rect.y0, 0);
  addPoint(p->mer, p->rect.x1, p->rect.y0, 0);
  addPoint(p->mer, p->rect.x1, p->rect.y1, 0);
  addPoint(p->mer, p->rect.x0, p->rect.y1, 0);
  return 0;
}

// Translates text attributes into a font description and returns the text colour for the display.
// Without a display the description is still filled, apart from its colour, and the result is 0;
// EGF_CalcTextMer() uses it that way.
TARVEX_API uint32_t EGF_SetupSelAttr(const TextAttributes* attr, void* cadLayer, const MapRecord* map,
                                     const DisplayBlock* display, FontDesc* out) {
  if (out == nullptr) return 0;
  // Cleared before the attributes are checked, so a null attr leaves an all-zero description and
  // not old contents.
  std::memset(out, 0, sizeof(*out));
  if (attr == nullptr) return 0;
  out->primary.weight = (attr->typeface & 1u) ? 700 : 400;
  out->primary.italic = (attr->typeface & 128u) ? 1 : 0;
  if (attr->typeface & 64u) out->flags |= kUnderlineSingle;
  if (attr->typeface & 32u) out->flags |= FNT_FLAG_STRIKEOUT;
  char face[82];
  // Works on a terminated copy, because the name may fill its field completely and the split below
  // writes into it.
  std::memcpy(face, attr->faceName, 81);
  face[81] = '\0';
  // A name such as "Helv;Arial" holds two faces: the part before the semicolon becomes the primary
  // font and the rest the secondary one. The secondary copies weight and slant, so these have to
  // be set earlier.
  if (char* semi = std::strchr(face, ';')) {
    *semi = '\0';
    copyFace(out->secondary.name, semi + 1);
    out->secondary.weight = out->primary.weight;
    out->secondary.italic = out->primary.italic;
  }
  copyFace(out->primary.name, face);
  Measurement twips{};
  twips.unit = 7;
  twips.value = 0.0;
  Measurement h = attr->height;
  MPL_XlatMEAStoMEAS(&h, &twips, map);
  // A height of 0 becomes 1, since the width factor below divides by it.
  double height = twips.value == 0.0 ? 1.0 : twips.value;
  Measurement wt{};
  wt.unit = 7;
  wt.value = 0.0;
  Measurement w = attr->width;
  MPL_XlatMEAStoMEAS(&w, &wt, map);
  if (wt.value != 0.0) {
    // The width is kept relative to the height: 100 over 200 gives 0.5. A width of 0 means natural
    // proportions, factor 1.
    out->widthFactor = static_cast<float>(wt.value / height);
    if (attr->fontKind != 5 && attr->fontKind != 6) out->flags |= FNT_FLAG_ABSWIDTH;
  } else {
    out->widthFactor = 1.0f;
  }
  // An AutoCAD text (kinds 5 and 6) is as high as its capitals.
  if (attr->fontKind == 5 || attr->fontKind == 6) out->flags |= FNT_FLAG_CAPHEIGHT;
  static constexpr int32_t kKinds[] = {1, 1, 0, 257, 259, 256, 256};
  // Kinds past the end of the table fall back to 1.
  out->charSet = static_cast<uint16_t>(attr->fontKind <= 6 ? kKinds[attr->fontKind] : 1);
  const uint32_t hj = attr->justification & 7u;
  // The low three bits pick the horizontal alignment and the next two the vertical. A
  // justification of 10 is 8 + 2, which gives hAlign 2 and vAlign 8.
  out->hAlign = static_cast<uint16_t>((hj == 1 || hj == 4) ? 6 : (hj == 2 || hj == 3 || hj == 5) ? 2 : 0);
  const uint32_t vj = attr->justification & 0x18u;
  out->vAlign = static_cast<uint16_t>(vj == 8 ? 8 : vj == 16 ? 6 : vj == 24 ? 24 : 0);
  out->escapement = static_cast<float>(attr->rotation);
  // The sum is formed in 64 bits, so two large angles can't overflow.
  out->orientation = FNT_CalcScreenRotation(map, static_cast<float>(int64_t{attr->rotation} + attr->extraAngle));
  float aspect = 1.0f;
  if (map != nullptr) MPL_GetAspect(map, &aspect);
  // Keeps the size calculation below from dividing by zero.
  if (aspect == 0.0f) aspect = 1.0f;
  out->size = static_cast<float>(height / aspect + 0.5);
  if (display == nullptr) return 0;
  uint32_t colour = attr->colour;
  // This one value stands for the colour of the CAD layer. Without a layer it goes to the
  // translation unchanged.
  if (colour == 0x8300000u && cadLayer != nullptr)
    colour = static_cast<uint32_t>(EEL_GetCadLayerProp(cadLayer, CADPROP_COLOUR));
  out->colour = EGF_XlatCOLOURtoGUI(colour, display);
  return out->colour;
}

// Builds the font the text would be drawn with and lets the font library measure the string at the
// element's position. If the font can't be created or the measuring fails, the result is -1 and
// the old rectangle stays.
TARVEX_API int32_t EGF_CalcTextMer(ElementRecord* element, const MapRecord* map) {
  auto* t = as<TextElement>(element, ELC_TEXT);
  if (t == nullptr) return -1;
  noteElementChange();
  FontDesc desc;
  EGF_SetupSelAttr(&t->attr, nullptr, map, nullptr, &desc);
  if (map != nullptr) {
    // Extra turn in tenths of a degree for the map's rotation codes 1 to 3: 270, 180 and 90
    // degrees. Code 0 adds nothing.
    static constexpr float kAdd[] = {0.0f, 2700.0f, 1800.0f, 900.0f};
    const int32_t code = MPL_GetRotation(map);
    if (code >= 1 && code <= 3) desc.escapement += kAdd[code];
  }
  FontObject* font = FNT_FontCreate(&desc);
  if (font == nullptr) return -1;
  const char* text = t->text != nullptr ? t->text : "";
  const tarvex::egf::FontText bytes = tarvex::egf::fontText(text, std::strlen(text));
  MplRect out{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
  const int32_t rc = FNT_FontCalcStringMer(font, MPL_GetXres(map), &t->position, bytes.bytes.data(),
                                           static_cast<int32_t>(bytes.bytes.size()), &out);
  // Destroyed before the result is checked, so the font is also released when measuring failed.
  FNT_FontDestroy(font);
  if (rc != 0) return -1;
  t->mer = toMer(out);
  return 0;
}

// The icon has a fixed size in dots, whatever the map's scale. So the box is built around the
// display point and converted back, and its size in work units depends on the map.
TARVEX_API int32_t EGF_CalcIconMer(ElementRecord* element, const MapRecord* map) {
  auto* i = as<IconElement>(element, ELC_ICON);
  if (i == nullptr) return -1;
  const MplPoint p = toDisplay(i->position, map);
  displayBoxToMer(iconBox(p, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)), i->mer, map);
  return 0;
}

}  // extern "C"

namespace {

// The box of an open annotation's note: its lines measured with the note's
// GDI font on the screen's context (document windows all show on the
// screen), from the point to the far corner in the direction of the angle.
MplRect noteBox(const AnnotationElement& a, MplPoint p) {
  HDC dc = GetDC(nullptr);
  Measurement h{}, w{};
  h.unit = MPL_UNIT_DOTS;
  w.unit = MPL_UNIT_DOTS;
  MPL_XlatMEAStoMEAS_DEV(&dc, &a.height, &h, nullptr);
  MPL_XlatMEAStoMEAS_DEV(&dc, &a.width, &w, nullptr);
  const int32_t height = sat(std::round(h.value));
  const int32_t width = sat(std::round(w.value));
  char face[LF_FACESIZE] = {};
  // Copies one byte less than the array holds; the zeroed last byte ends the name.
  std::memcpy(face, a.faceName, sizeof face - 1);
  void* font = QEL_CreateFont(height, width, a.angle, a.angle, EGF_XlatTFACEtoGUI_WGT(a.typeface),
                              uint32_t(EGF_XlatTFACEtoGUI_FACE(a.typeface)),
                              uint32_t(EGF_XlatTFACEtoGUI_ULN(a.typeface)),
                              uint32_t(EGF_XlatTFACEtoGUI_STRK(a.typeface)), 0, 0, 0, 0, 0, face, 0);
  HGDIOBJ previous = SelectObject(dc, static_cast<HFONT>(font));
  int widths[224];
  // One width for each character code from 32 to 255. If the query fails, the font's average width
  // stands in for all of them.
  if (!GetCharWidth(dc, 32, 255, widths)) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    std::fill(std::begin(widths), std::end(widths), int(tm.tmAveCharWidth));
  }
  // The font must be out of the context before it is deleted, because GDI doesn't delete an object
  // that is still selected.
  SelectObject(dc, previous);
  QEL_DeleteFont(font);
  ReleaseDC(nullptr, dc);
  // Lines end at a carriage return; a line feed after it is skipped.
  int64_t widest = 0, line = 0, lines = 1;
  for (const char* c = a.note != nullptr ? a.note : ""; *c != 0; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (b == '\r') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      if (c[1] == '\n') ++c;
    } else if (b >= 32) {
      // Control characters below 32 add no width, which also keeps the index from going negative.
      line += widths[b - 32];
    }
  }
  // The last line has no carriage return after it, so it is compared here.
  widest = std::max(widest, line);
  const int64_t m = widest, o = lines * int64_t{height};
  int64_t x = p.x, y = p.y;
  // m is the extent along the text and o the one across the lines. Two lines of height 16, the
  // wider one 80, give m = 80 and o = 32. From (100, 100) the far corner is (180, 132) at angle 0
  // and (132, 20) at 900, where the text runs upward and further lines go to the right.
  switch (a.angle) {
    case 0: x += m; y += o; break;
    case 900: x += o; y -= m; break;
    case 1800: x -= m; y -= o; break;
    case 2700: x -= o; y += m; break;
    default: break;
  }
  const auto cut = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return MplRect{cut(std::min<int64_t>(p.x, x)), cut(std::max<int64_t>(p.x, x)),
                 cut(std::min<int64_t>(p.y, y)), cut(std::max<int64_t>(p.y, y))};
}

}  // namespace

extern "C" {

// Picks one of three boxes in display dots: an icon of a chosen size, a closed note shown as a
// full-size icon, or an open note measured by noteBox(). The icon case comes first, so it also
// wins over the closed state.
TARVEX_API int32_t EGF_CalcAnnotnMer(ElementRecord* element, const MapRecord* map) {
  auto* a = as<AnnotationElement>(element, ELC_ANNOTATION);
  if (a == nullptr) return -1;
  const int32_t cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  const MplPoint p = toDisplay(a->position, map);
  const bool centred = (a->state & ANN_ICON_CENTRED) != 0;
  MplRect box{p.x, p.x, p.y, p.y};
  if (a->iconOnly != 0) {
    box = iconBox(p, cx, cy);
    // Codes 0, 1 and 2 mean full, three quarter and half size: 32, 24 and 16 for a 32-dot icon.
    // Any other code keeps the full-size box around the point.
    if (a->iconSizeCode >= 0 && a->iconSizeCode <= 2) {
      const int32_t sx = a->iconSizeCode == 0 ? cx : a->iconSizeCode == 1 ? 3 * cx / 4 : cx / 2;
      const int32_t sy = a->iconSizeCode == 0 ? cy : a->iconSizeCode == 1 ? 3 * cy / 4 : cy / 2;
      if (centred) {
        box = iconBox(p, sx, sy);
      } else {
        // When not centred, the smaller icon sits in the middle of a full-size cell that starts at
        // the point: 24 of 32 dots leaves 4 free on each side.
        box.x0 = p.x + (cx - sx) / 2;
        box.x1 = box.x0 + sx;
        box.y0 = p.y + (cy - sy) / 2;
        box.y1 = box.y0 + sy;
      }
    }
  } else if (a->state & ANN_CLOSED) {
    box = centred ? iconBox(p, cx, cy) : MplRect{p.x, p.x + cx, p.y, p.y + cy};
  } else {
    box = noteBox(*a, p);
  }
  displayBoxToMer(box, a->mer, map);
  return 0;
}

// Finds the circle through three points and stores it as an arc between a and b that passes
// through t. The centre is where the perpendicular bisectors of two chords meet. The arc is
// written only after the last check, so a result of -1 leaves it unchanged.
TARVEX_API int32_t EGF_CalcArc(ArcElement* arc, const MplPoint* a, const MplPoint* b, const MplPoint* t) {
  if (arc == nullptr || a == nullptr || b == nullptr || t == nullptr) return -1;
  auto close = [](const MplPoint* p, const MplPoint* q) {
    return std::llabs(int64_t{p->x} - q->x) < 4096 && std::llabs(int64_t{p->y} - q->y) < 4096;
  };
  // Points less than one whole unit apart on both axes count as the same point, and two points
  // don't fix a circle.
  if (close(a, b) || close(a, t) || close(b, t)) return -1;
  // Perpendicular bisector of a chord as slope and intercept.
  auto bisector = [](const MplPoint* p, const MplPoint* q, double& slope, double& icpt) {
    MplPoint mid{};
    MPL_CalcMidpoint(p, q, &mid);
    // The slope is undefined for a horizontal chord. That is why the pairs below are chosen so
    // that their y values differ, and three points at the same height are turned down.
    slope = -static_cast<double>(int64_t{q->x} - p->x) / static_cast<double>(int64_t{q->y} - p->y);
    icpt = mid.y - slope * mid.x;
  };
  double s1 = 0, i1 = 0, s2 = 0, i2 = 0;
  if (a->y != b->y) {
    bisector(a, b, s1, i1);
  } else {
    if (t->y == b->y) return -1;
    bisector(t, b, s1, i1);
  }
  if (a->y != t->y) {
    bisector(a, t, s2, i2);
  } else {
    if (t->y == b->y) return -1;
    bisector(t, b, s2, i2);
  }
  double ds = s1 - s2;
  // Equal slopes mean the three points lie on one line. The tiny divisor gives a far-off centre,
  // and so a nearly straight arc, where a zero would divide by nothing.
  if (ds == 0.0) ds = 1e-8;
  // Setting i1 + s1 * x equal to i2 + s2 * x and solving for x gives this quotient.
  const double x = std::trunc((i2 - i1) / ds);
  const double y = std::trunc(i1 + x * s1);
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  const MplPoint c{sat(x), sat(y)};
  const int32_t r = MPL_DistPtToPt(&c, a);
  auto angle = [&](const MplPoint* p) -> int64_t {
    if (p->x == c.x && p->y == c.y) return 0;
    double th = std::atan2(static_cast<double>(int64_t{c.y} - p->y), static_cast<double>(int64_t{p->x} - c.x));
    if (th < 0) th += 2 * M_PI;
    const int64_t v = static_cast<int64_t>(th * 57295779.51654373);
    // Rounding can bring an angle just below a full turn up to it; folding it back keeps the
    // result below 360 degrees.
    return v >= kFullTurn ? v - kFullTurn : v;
  };
  const int64_t aa = angle(a), ab = angle(b), at = angle(t);
  auto span = [](int64_t from, int64_t to) { return to < from ? to - from + kFullTurn : to - from; };
  arc->centre = c;
  arc->rx = arc->ry = r;
  // Arcs run from start to end with rising angles, so the ends are swapped when going up from a
  // reaches b before t. With a at 0, b at 180 and t at 90 degrees the arc is 0 to 180; with t at
  // 270 it becomes 180 to 0, through t.
  if (span(aa, ab) < span(aa, at)) {
    arc->startAngle = static_cast<int32_t>(ab);
    arc->endAngle = static_cast<int32_t>(aa);
  } else {
    arc->startAngle = static_cast<int32_t>(aa);
    arc->endAngle = static_cast<int32_t>(ab);
  }
  return 0;
}

// Computes the end points of the barbs from the shaft and the head size, and leaves the MER alone.
// The barbs have to be computed again after either end has moved.
TARVEX_API int32_t EGF_CalcArrow(ArrowElement* arrow, const MapRecord* map) {
  if (arrow == nullptr) return -1;
  const MplPoint A = arrow->start, B = arrow->tip;
  const double dx = static_cast<double>(int64_t{B.x} - A.x) / 4096.0;
  const double dy = static_cast<double>(int64_t{B.y} - A.y) / 4096.0;
  const double theta = (dx == 0.0 && dy == 0.0) ? 0.0 : std::atan2(dy, dx);
  const double len = std::sqrt(dx * dx + dy * dy);
  double h = 0.0;
  if (arrow->style & ELS_ARROW_RELATIVE) {
    const double tenth = std::trunc(len * 0.1);
    // A relative head is a tenth of the shaft in whole units, held between 1 and 32767: a length
    // of 45 gives 4 and a length of 8 gives 1.
    const int16_t t16 = static_cast<int16_t>(tenth > 32767.0 ? 32767 : tenth);
    h = t16 < 1 ? 1.0 : t16;
  } else {
    h = measureXwork(arrow->headSize, map) / 4096.0;
  }
  // A head longer than the shaft is cut to half the shaft. A shaft of length 0 thus puts both
  // barbs on the tip.
  const double a = len < h ? len / 2.0 : h;
  // The barbs lie 15 degrees to either side of the shaft. phi2 is 75 degrees minus theta, so its
  // sine and cosine are the cosine and sine of theta plus 15 degrees, which is why they swap
  // places below.
  const double phi1 = theta - 0.26179938778333334;
  const double phi2 = 1.3089969389166667 - theta;
  arrow->tipBarb1 = MplPoint{sat(B.x - std::cos(phi1) * a * 4096.0), sat(B.y - std::sin(phi1) * a * 4096.0)};
  arrow->tipBarb2 = MplPoint{sat(B.x - std::sin(phi2) * a * 4096.0), sat(B.y - std::cos(phi2) * a * 4096.0)};
  if (arrow->style & ELS_ARROW_DOUBLE) {
    // The second head is the first one mirrored: the offset from barb to tip is added to the
    // start, so it points the other way.
    arrow->startBarb1 = MplPoint{sat64(int64_t{A.x} + (int64_t{B.x} - arrow->tipBarb1.x)),
                                 sat64(int64_t{A.y} + (int64_t{B.y} - arrow->tipBarb1.y))};
    arrow->startBarb2 = MplPoint{sat64(int64_t{A.x} + (int64_t{B.x} - arrow->tipBarb2.x)),
                                 sat64(int64_t{A.y} + (int64_t{B.y} - arrow->tipBarb2.y))};
  } else {
    // With one head the start barbs collapse onto the start point, which leaves no stale values
    // behind.
    arrow->startBarb1 = arrow->startBarb2 = A;
  }
  return 0;
}

// Classifies where the text lies relative to the box of the two points, widened by 20 whole units
// on each side: 1 above or below it, 2 beside it, 0 inside it, off a corner or for a null
// argument. For points at (0, 0) and (100, 0), text at (50, 30) gives 1, at (130, 0) gives 2 and
// at (50, 10) gives 0.
TARVEX_API int32_t EGF_CalcDimOrient(const MplPoint* p1, const MplPoint* p2, const MplPoint* text) {
  if (p1 == nullptr || p2 == nullptr || text == nullptr) return 0;
  constexpr int64_t band = 81920;
  const int64_t xl = std::min(p1->x, p2->x) - band, xh = std::max(p1->x, p2->x) + band;
  const int64_t yl = std::min(p1->y, p2->y) - band, yh = std::max(p1->y, p2->y) + band;
  const int64_t tx = text->x, ty = text->y;
  if ((ty >= yh || ty <= yl) && tx >= xl && tx <= xh) return 1;
  // Text above or below has already been dealt with, so an x between the sides means inside the
  // box. This has to come before the next test, which looks at y alone.
  if (tx > xl && tx < xh) return 0;
  if (ty >= yl && ty <= yh) return 2;
  return 0;
}

}  // extern "C"
