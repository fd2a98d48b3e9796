/* The DGN reader: reads a 2-D or 3-D design file and its displayed
 * reference files into a vector layer. The design-file walk calls the
 * builders here, which turn point lists, shapes, circles, arcs, texts and
 * raster references into layer elements with the file's colours, the eight
 * DGN line styles and the element weights, and mark the DGN levels used;
 * each level used becomes a CAD layer. An extent pass can choose the scale
 * first so that the drawing fits the page. */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dgn_session.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::dgn {
namespace {

// The scale the extent pass measures at. autoScale divides by it to turn measured box coordinates
// into shifts that do not depend on the scale, and to get the ratio between the chosen scale and
// this one.
constexpr int32_t kDefaultScale = 40960;
// The most bytes that putRasterLine collects for one raster line that arrives in pieces.
constexpr int kRasterLineRoom = 30000;

// The name comes from the message table, with the literal as fallback. Positive and negative
// lengths alternate in the pattern, and the first count entries are the ones copied to the dash
// record.
struct LineStyle {
  uint32_t message;
  const char* name;
  int count;
  int32_t pattern[6];
};
// The order matters: the index is the DGN style number, and setUpLineStyles fills s.styles in the
// same order for styleOf to look up. Entry 0 has no pattern, so its record gets a count of 0.
constexpr LineStyle kLineStyles[8] = {
    {1650, "Deckend", 0, {}},
    {1652, "Gepunkted", 2, {35, -105}},
    {1654, "Mittlerer Strich", 2, {175, -70}},
    {1655, "Langer Strich", 2, {420, -105}},
    {1656, "Punkt Strich", 4, {280, -70, 105, -70}},
    {1653, "Kurzer Strich", 2, {140, -105}},
    {1657, "Strich Punkt Punkt", 6, {210, -35, 105, -35, 105, -35}},
    {1658, "Langer Strich - kurzer Strich", 4, {245, -35, 140, -35}},
};

// Output units to work coordinates, 4096 to the unit. The 64-bit parameter keeps the product of a
// 32-bit coordinate from overflowing before it is clamped: 524287 gives 2147479552 and still fits,
// 524288 is held at the 32-bit limit.
int32_t work(int64_t v) { return mpl_Int64ToInt32Sat(v * 4096); }
MplPoint workPoint(OutPoint p) { return {work(p.x), work(p.y)}; }
int32_t sat(double v) { return mpl_DoubleToInt32Sat(v); }

// Looking a colour up also enters it in the layer's palette, so calling this has a side effect, in
// the extent pass too.
uint32_t colourOf(Session& s, int index) {
  const uint32_t c = mapColour(s, index);
  if (s.layer != nullptr && s.layer->palette != nullptr) QEL_CLOR_AddColour(s.layer->palette, QEL_CLOR_EGFtoQEL(c));
  return c;
}

// Line weights count only when bit 3 of the view's flags is set; otherwise the width is 0. A
// weight of 31 gives 31 / 248 = 0.125.
Measurement widthOf(const Session& s) {
  Measurement m{};
  m.unit = 1;
  m.value = s.drawView != nullptr && (s.drawView->flags & 8u) != 0 ? s.cur.weight / 248.0 : 0.0;
  return m;
}

// The DGN style picks the dash record's number stored by setUpLineStyles. Masking it to the low
// byte leaves the higher style bits free for the closed, fill and curve flags that the builders
// combine with it.
uint32_t styleOf(const Session& s) { return static_cast<uint32_t>(s.styles[s.cur.style & 7]) & 0xFFu; }

// Keeps a built element: its rectangle widens the extent in the extent
// pass; in the drawing pass it is put into the destination group.
void keep(Session& s, ElementRecord* rec, ElementRecord* (*put)(Session&, ElementRecord*)) {
  rec->flags = ELF_VISIBLE;
  // The extent pass puts nothing into the drawing: levelUsed and lastBuilt stay as they are, and
  // the record ends with its builder's local variables.
  if (s.pass == 1) {
    Mer mer{};
    EEL_InitMer(&mer);
    EEL_GetObjectMer(rec, &mer, s.map);
    EEL_ExpandMer(&s.extent, &mer);
    return;
  }
  // From here on the stored record is the one to change, since rec belongs to the calling builder.
  ElementRecord* put_ = put(s, rec);
  if (put_ == nullptr) {
    efl_NoteMissingItem(1065, "");
    return;
  }
  put_->cadLayer = static_cast<uint8_t>(s.cur.level);
  // The mask keeps the index inside the 64 entries that makeCadLayers walks.
  s.levelUsed[s.cur.level & 63] = true;
  // putRasterRef and putRasterLine compare against this to tell whether the paste is still the
  // last element built.
  s.lastBuilt = put_;
}

// This and the following wrappers give the typed put functions the one signature that keep takes.
// They read s.dest at the time of the call, which lets putRasterRef redirect an element into a
// clip group.
ElementRecord* putLineRec(Session& s, ElementRecord* r) {
  return EEL_PutLine(s.dest, reinterpret_cast<LineElement*>(r), nullptr);
}
ElementRecord* putPolylineRec(Session& s, ElementRecord* r) {
  return EEL_PutPolyline(s.dest, reinterpret_cast<PolylineElement*>(r), nullptr);
}
ElementRecord* putPolygonRec(Session& s, ElementRecord* r) {
  return EEL_PutPolygon(s.dest, reinterpret_cast<PolygonElement*>(r), nullptr);
}
ElementRecord* putEllipseRec(Session& s, ElementRecord* r) {
  return EEL_PutEllipse(s.dest, reinterpret_cast<EllipseElement*>(r), nullptr);
}
ElementRecord* putArcRec(Session& s, ElementRecord* r) {
  return EEL_PutArc(s.dest, reinterpret_cast<ArcElement*>(r), nullptr);
}
ElementRecord* putTextRec(Session& s, ElementRecord* r) {
  return EEL_PutText(s.dest, reinterpret_cast<TextElement*>(r), nullptr);
}

// Builds one closed polygon from one run of points. Fewer than three points build nothing, and
// points past kPointRoom are left out. A clip shape gets a white outline and no dash style, so it
// adds no colour for its outline to the palette.
void polygonOf(Session& s, const OutPoint* pts, int count, uint32_t extraStyle, bool clip) {
  std::vector<MplPoint> work_;
  for (int i = 0; i < count && i < kPointRoom; ++i) work_.push_back(workPoint(pts[i]));
  if (work_.size() < 3) return;
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = work_.data();
  e.count = static_cast<uint32_t>(work_.size());
  e.width = widthOf(s);
  e.lineColour = clip ? 0xFFFFFF : colourOf(s, s.cur.colour);
  e.fillColour = 0;
  e.style = ELS_CLOSED | extraStyle | (clip ? 0u : styleOf(s));
  if (s.cur.fillLinkage()) {
    // The fill kind occupies the bits 0x700, so whatever extraStyle put there is cleared before
    // kind 0x100 is set.
    e.style = (e.style & ~0x700u) | 0x100u;
    e.fillColour = colourOf(s, s.cur.linkage[8]);
  }
  EGF_CalcPolygonMer(&e.hdr, s.map);
  keep(s, &e.hdr, putPolygonRec);
}

// The remainder of the code by three picks 0, 16 or 8, and codes 9 to 14 add 2 to that: 13 has
// remainder 1 and gives 16 + 2 = 18. A code outside 0 to 14 gives 24.
uint32_t justification(int dgn) {
  switch (dgn) {
    case 0: case 3: case 6: return 0;
    case 1: case 4: case 7: return 16;
    case 2: case 5: case 8: return 8;
    case 9: case 12: return 2;
    case 10: case 13: return 18;
    case 11: case 14: return 10;
    default: return 24;
  }
}

void showProgress(Session& s) {
  // Without a total there is no percentage, and the division below would be by zero.
  if (s.progressTotal <= 0) return;
  const int percent = static_cast<int>(std::min<int64_t>(s.progressCounter * 100 / s.progressTotal, 100));
  // The status line is written just when the whole percentage changes, which keeps frequent calls
  // cheap.
  if (percent == s.lastPercent) return;
  s.lastPercent = percent;
  char text[160];
  // The loaded string is expanded by hand and never passed as a format, so other percent signs in
  // it cannot read missing arguments. Without a %d it is shown as it stands.
  const char* at = std::strstr(s.progressFormat, "%d");
  if (at == nullptr) {
    std::snprintf(text, sizeof text, "%s", s.progressFormat);
  } else {
    const char* rest = at + 2;
    // Skips one of the two percent signs, as printf would have done: "Read %d%%" at 40 becomes
    // "Read 40%".
    if (std::strncmp(rest, "%%", 2) == 0) rest += 1;
    std::snprintf(text, sizeof text, "%.*s%d%s", static_cast<int>(at - s.progressFormat), s.progressFormat, percent,
                  rest);
  }
  efl_StatusMsg(text);
}

// The eight dash records of the DGN line styles, found or made by name.
int32_t setUpLineStyles(Session& s) {
  for (int k = 0; k < 8; ++k) {
    const LineStyle& ls = kLineStyles[k];
    char name[21] = "";
    // The buffer holds 20 characters, so the last fallback name is cut to "Langer Strich - kurz".
    // The search and the new record both start from the shortened name, which lets a later read
    // find the record again.
    MSG_LoadString(ls.message, name, sizeof name);
    if (name[0] == '\0') std::snprintf(name, sizeof name, "%s", ls.name);
    DashRecord* r = EGF_GetDashRecordByName(s.desc->dashTable, name);
    // A record that already carries this name with a style other than 0, 1 or 2 is reported. It is
    // still used, and its pattern is replaced below.
    if (r != nullptr && r->style != 0 && r->style != 1 && r->style != 2) efl_NoteMissingItem(1075, name);
    if (r == nullptr) {
      r = EGF_CreateDashRecord();
      if (r == nullptr) return EFL_ERR_MEMORY;
      std::snprintf(r->name, sizeof r->name, "%s", name);
      // The first record becomes the head of the table with style 0; later ones are appended to
      // it.
      if (s.desc->dashTable == nullptr) {
        r->style = 0;
        s.desc->dashTable = r;
      } else {
        EGF_AppendDashRecord(s.desc->dashTable, r);
      }
    }
    // The pattern is written for found records as well as new ones, in work coordinates: a length
    // of 35 becomes 143360.
    r->count = static_cast<uint8_t>(ls.count);
    for (int i = 0; i < ls.count; ++i) r->lengths[i] = ls.pattern[i] * 4096;
    // Taken after the record has joined the table, so that styleOf hands out the number it has
    // there.
    s.styles[k] = r->style;
  }
  return 0;
}

// One CAD layer per DGN level that received an element.
void makeCadLayers(Session& s) {
  EdtDesc* d = s.desc;
  // The loop over the levels below indexes 64 entries, so a shorter table is replaced by one of
  // full size first.
  if (d->cadLayers == nullptr || d->cadLayerCount < 64) {
    auto* table = static_cast<void**>(RMM_CallocName(64, sizeof(void*), __FILE__, __LINE__));
    // The old table is still in place at this point, so a failed allocation leaves the existing
    // layers untouched.
    if (table == nullptr) return;
    uint32_t count = 0;
    if (d->cadLayers != nullptr) {
      for (uint32_t i = 0; i < d->cadLayerCount && i < 64; ++i) table[i] = d->cadLayers[i];
      count = d->cadLayerCount;
      // Frees the array alone; the layers it pointed to now belong to the new table.
      RMM_Free(d->cadLayers);
    }
    d->cadLayers = table;
    d->cadLayerCount = count;
  }
  for (int level = 0; level < 64; ++level) {
    if (!s.levelUsed[level]) continue;
    // A layer already at this index is kept with its name and colours. A new one is named after
    // the level number, and its index equals the cadLayer value that keep stored in the elements.
    if (d->cadLayers[level] == nullptr) {
      char name[CAD_NAME_SIZE + 1];
      std::snprintf(name, sizeof name, "%d", level);
      d->cadLayers[level] = eel_CreateCadLayer(name, CAD_COLOUR_UNSET, CAD_COLOUR_UNSET);
    }
    // The count reaches one past the highest level used, and entries for unused levels between may
    // stay null. Levels 3 and 10 in an empty table give a count of 11.
    d->cadLayerCount = std::max<uint32_t>(d->cadLayerCount, static_cast<uint32_t>(level + 1));
  }
}

// The extent pass: the scale for which the drawing spans at most
// 26,400 x 20,400 output units. The view places the drawing: one that lies
// far from its view (GDAL's writer keeps the view of its seed file and
// puts the drawing near a corner of the coordinate range) would leave the
// 32-bit work coordinates (output units x 4096), at the first scale or at
// the one chosen, and show nothing. It is moved so that its box starts at
// the output origin: measured again when the first scale lost it, and
// placed there before the drawing pass otherwise.
void autoScale(Session& s) {
  s.prefs->dgnInputScaleFactor = kDefaultScale;
  s.outputSize = kDefaultScale;
  s.shift[0] = s.shift[1] = 0;
  // Half of what 32-bit work coordinates can hold, about 262144 output units to either side of the
  // origin. The other half is margin.
  constexpr double kWorkReach = 2147483647.0 / 4096.0 / 2.0;
  // The box (output units at the first scale) times k within reach.
  auto reachable = [&](double k) {
    // With no box measured there is nothing to move, so the drawing counts as reachable.
    return !s.boxSeen || (s.boxMin[0] * k > -kWorkReach && s.boxMax[0] * k < kWorkReach &&
                          s.boxMin[1] * k > -kWorkReach && s.boxMax[1] * k < kWorkReach);
  };
  // The shift is held free of scale, hence the division by the measuring scale. It is subtracted
  // from the shift already set, so a move before the drawing pass adds to one made after the first
  // round.
  auto moveToOrigin = [&] {
    s.shift[0] -= s.boxMin[0] / kDefaultScale;
    s.shift[1] -= s.boxMin[1] / kDefaultScale;
  };
  for (int round = 0; round < 2; ++round) {
    // keep widens the extent across calls, so each round has to start from an empty one.
    s.extent = Mer{};
    EEL_InitMer(&s.extent);
    s.boxSeen = false;
    s.pass = 1;
    drawView(s);
    s.pass = 2;
    // At most one repeat: the second round ends here whether or not the box is now within reach.
    if (round > 0 || reachable(1.0)) break;
    moveToOrigin();
  }
  // Nothing was measured, so the default scale set above stays in force.
  if (s.extent.xmin == EEL_MER_EMPTY) return;
  // Widened before subtracting, because two 32-bit edges far apart can differ by more than 32 bits
  // hold.
  const int64_t w = (static_cast<int64_t>(s.extent.xmax) - s.extent.xmin) / 4096;
  const int64_t h = (static_cast<int64_t>(s.extent.ymax) - s.extent.ymin) / 4096;
  // Guards the divisions below; a drawing less than one unit wide or high keeps the default scale.
  if (w == 0 || h == 0) return;
  // The constants are 20400 * 40960 and 26400 * 40960. A drawing measured at 52800 x 20400 allows
  // 40960 by height and 20480 by width; the smaller wins and brings it to 26400 x 10200. With h at
  // least 1 the result is at most 835584000, which fits the 32-bit factor.
  s.prefs->dgnInputScaleFactor = static_cast<int32_t>(std::min<int64_t>(835584000 / h, 1081344000 / w));
  // The box was measured at the default scale, so it is tested with the ratio of the two scales:
  // enlarging can push a drawing out of reach that was within it before.
  if (!reachable(s.prefs->dgnInputScaleFactor / static_cast<double>(kDefaultScale))) moveToOrigin();
}

}  // namespace

void progress(Session& s) { showProgress(s); }

int putOutline(Session& s, const OutPoint* pts, int count) {
  if (count <= 0) return 0;
  // Kept for putText, which places attribute texts relative to the first point of the last
  // outline.
  s.lastFirst = pts[0];
  // One or two points make a line element; a single point becomes a line that ends where it
  // starts.
  if (count <= 2) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = workPoint(pts[0]);
    e.end = workPoint(pts[count == 2 ? 1 : 0]);
    e.width = widthOf(s);
    e.colour = colourOf(s, s.cur.colour);
    e.style = styleOf(s);
    EGF_CalcLineMer(&e.hdr, s.map);
    keep(s, &e.hdr, putLineRec);
    return 0;
  }
  std::vector<MplPoint> work_;
  for (int i = 0; i < count && i < kPointRoom; ++i) work_.push_back(workPoint(pts[i]));
  PolylineElement e{};
  e.hdr.type = ELT_POLYLINE;
  // The element borrows the vector's storage, so work_ has to live until keep returns.
  e.points = work_.data();
  e.count = static_cast<uint32_t>(work_.size());
  e.width = widthOf(s);
  e.colour = colourOf(s, s.cur.colour);
  e.style = styleOf(s);
  EGF_CalcPolylineMer(&e.hdr, s.map);
  keep(s, &e.hdr, putPolylineRec);
  return 0;
}

// Splits the list at disconnect points and builds one polygon for each run of three or more. Nine
// points with a disconnect at index 4 give the runs 0 to 3 and 5 to 8. When 2-D objects are to be
// stroked, just clip shapes are built, and the result is 1 even then.
int putShape(Session& s, const OutPoint* pts, int count, bool clip) {
  if (s.stroke2D && !clip) return 1;
  int from = 0;
  for (int i = 0; i <= count; ++i) {
    // The end of the list closes the last run. Testing it first keeps pts[count] from being read.
    if (i == count || (pts[i].x == kDisconnect && pts[i].y == kDisconnect)) {
      if (i - from >= 3) polygonOf(s, pts + from, i - from, 0, clip);
      from = i + 1;
    }
  }
  return s.stroke2D ? 1 : 0;
}

int putPoles(Session& s, const OutPoint* pts, int count) {
  int closed = 0;
  // The closed flags serve one call: the one used is set back to -1, even if too few points
  // follow. A curve's flag goes before a surface's, which then stays set.
  if (s.closedCurve >= 0) {
    closed = s.closedCurve;
    s.closedCurve = -1;
  } else if (s.closedSurface >= 0) {
    closed = s.closedSurface;
    s.closedSurface = -1;
  }
  // Curve kind 1: bit 15 set, bit 16 clear; bit 14 the closed flag.
  std::vector<MplPoint> work_;
  for (int i = 0; i < count && i < kPointRoom; ++i) work_.push_back(workPoint(pts[i]));
  if (work_.size() < 3) return 0;
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = work_.data();
  e.count = static_cast<uint32_t>(work_.size());
  e.width = widthOf(s);
  e.lineColour = colourOf(s, s.cur.colour);
  e.fillColour = 0;
  e.style = 0x8000u | (closed != 0 ? ELS_CLOSED : 0u) | styleOf(s);
  if (s.cur.fillLinkage()) {
    e.style |= 0x100u;
    e.fillColour = colourOf(s, s.cur.linkage[8]);
  }
  EGF_CalcPolygonMer(&e.hdr, s.map);
  keep(s, &e.hdr, putPolygonRec);
  return 0;
}

// Builds an ellipse whose radii lie along the output axes; no rotation is passed in. A result of 1
// means that nothing was built.
int putEllipse(Session& s, double rx, double ry, OutPoint centre) {
  if (s.stroke2D) return 1;
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.centre = workPoint(centre);
  // The corner is the centre plus both radii, added in 64 bits and clamped so that a large ellipse
  // cannot wrap around.
  e.corner = {mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.x) + sat(rx * 4096)),
              mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.y) + sat(ry * 4096))};
  e.width = widthOf(s);
  e.lineColour = colourOf(s, s.cur.colour);
  e.fillColour = 0;
  e.style = styleOf(s);
  if (s.cur.fillLinkage()) {
    e.style |= 0x100u;
    e.fillColour = colourOf(s, s.cur.linkage[8]);
  }
  EGF_CalcEllipseMer(&e.hdr, s.map);
  keep(s, &e.hdr, putEllipseRec);
  return 0;
}

int putArc(Session& s, double rx, double ry, OutPoint centre, double startDeg, double sweepDeg, double rotDeg) {
  const auto& m = s.transform.m;
  // With both diagonal terms near zero, x no longer maps to x nor y to y, and radii along the
  // output axes cannot describe the arc.
  if ((std::fabs(m[0][0]) < 1e-6 && std::fabs(m[1][1]) < 1e-6) || s.stroke2D) return 1;
  int64_t start = static_cast<int64_t>(std::trunc(startDeg));
  const int64_t sweep = static_cast<int64_t>(std::trunc(sweepDeg));
  const int64_t magnitude = sweep < 0 ? -sweep : sweep;
  // A clockwise arc is turned into the counterclockwise one over the same degrees, which begins at
  // its far end.
  if (sweep < 0) start = start + 360 - magnitude;
  if (magnitude == 0) return 2;
  start += static_cast<int64_t>(std::trunc(rotDeg));
  const int64_t end = start + magnitude;
  // Also turns away a full circle, since a magnitude of 360 puts the end at 360 or beyond.
  if (start >= 360 || end >= 360 || start < 0) return 1;
  ArcElement e{};
  e.hdr.type = ELT_ARC;
  e.centre = workPoint(centre);
  e.rx = sat(rx * 4096);
  e.ry = sat(ry * 4096);
  // Angles are stored in millionths of a degree; the limit of 359 checked above keeps the product
  // within 32 bits.
  e.startAngle = static_cast<int32_t>(start * 1000000);
  e.endAngle = static_cast<int32_t>(end * 1000000);
  e.width = widthOf(s);
  e.colour = colourOf(s, s.cur.colour);
  e.style = (styleOf(s) | 0x800u) & ~0x1000u;
  EGF_CalcArcMer(&e.hdr, s.map);
  keep(s, &e.hdr, putArcRec);
  return 0;
}

int putText(Session& s, const DgnElement& d, const uint8_t* chars, int count, double lengthMult,
            double heightMult, OutPoint origin, double rotDeg, bool attribute, int font, int dgnJustification) {
  const auto& m = s.transform.m;
  if (std::fabs(m[0][0]) < 1e-6 && std::fabs(m[1][1]) < 1e-6) return 1;
  if (s.strokeFonts) return 1;
  // Both sizes are scaled by the first matrix term alone and cut to whole units.
  const int32_t width = sat(std::trunc(m[0][0] * lengthMult * 0.006));
  const int32_t height = sat(std::trunc(m[0][0] * heightMult * 0.006));
  // A text too small to have a height is dropped without an error, but an attribute is kept.
  if (height == 0 && !attribute) return 0;
  std::string raw;
  // The text ends at the first zero byte or after count bytes, whichever comes first.
  for (int i = 0; i < count && chars[i] != 0; ++i) raw.push_back(static_cast<char>(chars[i]));
  const std::string text = cp1252ToUtf8(raw);
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "DGN Font %d", font);
  e.attr.colour = colourOf(s, d.colour);
  e.attr.typeface = font == 23 ? 128u : 0u;
  e.attr.justification = justification(dgnJustification);
  // Tenths of a degree, cut to whole degrees first: 45.9 gives 450.
  e.attr.rotation = static_cast<int32_t>(std::trunc(rotDeg)) * 10;
  e.attr.width.unit = 0;
  e.attr.width.value = width;
  e.attr.height.unit = 0;
  e.attr.height.value = height;
  OutPoint at = origin;
  // An attribute's origin is an offset from the first point of the last outline, added in 64 bits
  // and clamped.
  if (attribute) at = {mpl_Int64ToInt32Sat(static_cast<int64_t>(origin.x) + s.lastFirst.x),
                       mpl_Int64ToInt32Sat(static_cast<int64_t>(origin.y) + s.lastFirst.y)};
  e.position = workPoint(at);
  // The element points into the local string, which has to outlive the keep call below.
  e.text = const_cast<char*>(text.c_str());
  EGF_CalcTextMer(&e.hdr, s.map);
  keep(s, &e.hdr, putTextRec);
  return 0;
}

// A linear dimension: two extension lines, the dimension line and its text,
// the measured length or the dimension's own text, set upright. Unlike
// other elements, its 32-bit values are plain little-endian.
void drawLinearDim(Session& s) {
  const Elem& e = s.cur.raw;
  if (!e.has(0, 164)) return;
  // Takes a word index, not a byte offset, with the low word first. That is the reverse of
  // getInt32, so the usual readers would swap the halves here.
  auto le32 = [&e](size_t word) {
    return static_cast<int32_t>(static_cast<uint32_t>(e.word(word)) | (static_cast<uint32_t>(e.word(word + 1)) << 16));
  };
  const double x1 = le32(68), y1 = le32(70), x2 = le32(78), y2 = le32(80);
  const uint16_t alignment = e.word(56);
  // Alignment 0x40, with bit 3 and the high byte ignored, follows the line between the two
  // measured points. Otherwise the direction comes from a stored sine and cosine, held as
  // fractions of 2^31.
  double angle = (alignment & 0xF7) == 0x40 ? std::atan2(y2 - y1, x2 - x1)
                                            : std::atan2(le32(64) / 2147483648.0, le32(60) / 2147483648.0);
  if (!std::isfinite(angle)) angle = 0;
  // The loops turn the direction by half circles until the text reads upright. The margin of 0.01
  // makes vertical dimensions agree: a direction of +90 degrees becomes -90, while -90 stays.
  constexpr double kPi = 3.1415926534, kHalfPi = 1.5707963267;
  while (angle > kHalfPi - 0.01) angle -= kPi;
  while (angle < -kHalfPi - 0.01) angle += kPi;
  const double ux = std::cos(angle), uy = std::sin(angle), nx = -uy, ny = ux;
  // The measured distance projected on the dimension's direction, with its sign. From (0, 0) to
  // (300, 400) at angle 0 it is 300.
  const double along = (x2 - x1) * ux + (y2 - y1) * uy;
  const int32_t first = le32(40), second = le32(42);
  // A first part of 0 or 5000 does not count towards the offset; otherwise both parts add up, so
  // 2000 and 500 give 2500.
  const double ext = first == 0 || first == 5000 ? second : static_cast<double>(first) + second;
  const double q1x = x1 + nx * ext, q1y = y1 + ny * ext;
  // Both ends are offset from the first point, which keeps the dimension line parallel to the
  // direction and both extension lines square to it, even when the measured points are not level.
  const double q2x = x1 + ux * along + nx * ext, q2y = y1 + uy * along + ny * ext;
  const OutPoint lines[3][2] = {{mapPoint(s, x1, y1), mapPoint(s, q1x, q1y)},
                                {mapPoint(s, x2, y2), mapPoint(s, q2x, q2y)},
                                {mapPoint(s, q1x, q1y), mapPoint(s, q2x, q2y)}};
  for (const auto& l : lines) putOutline(s, l, 2);
  // The text: the dimension's own, else the measured length.
  const size_t textWord = e.word(23) == 2309 && e.word(87) == 144 ? 94 : 88;
  std::string text;
  for (size_t at = textWord * 2; at < e.n && text.size() < 255 && e.p[at] != 0; ++at)
    text.push_back(static_cast<char>(e.p[at]));
  if (text.empty()) {
    // The distance less a stored amount, never below 0, in ten-thousandths. A projection of
    // 1260000 less 5000 gives 125.5, shown as "125.50"; the upper limit keeps the digits within
    // the buffer.
    const double length = std::min(std::max(std::fabs(along) - le32(36), 0.0) * 0.0001, 999999999.0);
    char value[32];
    std::snprintf(value, sizeof value, length == std::trunc(length) ? "%.0f" : "%.2f", length);
    text = value;
  }
  // If the font cannot be used, the three lines drawn above remain and the text is left out.
  if (useFont(s, e.word(32)) != 0) return;
  // The factor cancels the 0.006 in putText, leaving the size cut to a multiple of 10000: 250000
  // gives 25, then 41666675, and 0.006 of that is about 250000.
  const double lengthMult = std::trunc(le32(28) / 10000.0) * 1666667.0;
  const double heightMult = std::trunc(le32(30) / 10000.0) * 1666667.0;
  const uint16_t placement = e.word(87);
  const int justificationCode = placement == 128 ? 6 : placement == 192 ? 12 : 0;
  const OutPoint origin = mapPoint(s, (q1x + q2x) / 2, (q1y + q2y) / 2);
  putText(s, s.cur, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), lengthMult,
          heightMult, origin, angle * 180 / kPi, false, e.word(32), justificationCode);
}

// Ends the raster being assembled: its builder's raster is freed unless it
// went to the paste.
void endRaster(Session& s) {
  if (s.raster.builder != nullptr) RSL_FreeRast(PIL_BuildPaste_Close(s.raster.builder));
  s.raster = RasterBuild{};
}

void putRasterRef(Session& s) {
  // Comes before the length check, so an unfinished raster is closed even if this element turns
  // out too short.
  endRaster(s);
  const Elem& e = s.cur.raw;
  if (!e.has(0, 82)) return;
  const uint16_t flags = e.word(20);
  // Bits 3 to 7 of the flags; 0x10 gives format 2.
  const int format = (flags >> 3) & 0x1F;
  const int32_t width = e.word(22), height = e.word(23);
  const double pixel = e.dbl(30);
  const double ox = e.i32(34), oy = e.i32(36), oz = e.i32(38);
  // The clip polygon: its vertices bounded by the element's bytes.
  const size_t stride = s.is3D ? 6 : 4;
  std::vector<OutPoint> clip;
  const int count = e.word(40);
  // The last vertex counted is not read; the closed flag on the polygon joins the ends.
  for (int k = 0; k + 1 < count; ++k) {
    const size_t w = 41 + stride * static_cast<size_t>(k);
    if (!e.has(w * 2, stride * 2)) break;
    clip.push_back(mapPoint(s, e.i32(w), e.i32(w + 2), s.is3D ? e.i32(w + 4) : 0.0));
  }
  GroupElement* clipGroup = nullptr;
  if (clip.size() >= 3) {
    std::vector<MplPoint> pts;
    for (const OutPoint& p : clip) pts.push_back(workPoint(p));
    PolygonElement poly{};
    poly.hdr.type = ELT_POLYGON;
    poly.points = pts.data();
    poly.count = static_cast<uint32_t>(pts.size());
    poly.lineColour = poly.fillColour = 0xFFFFFF;
    poly.style = ELS_CLOSED | 0x300u;
    EGF_CalcPolygonMer(&poly.hdr, s.map);
    poly.hdr.flags = ELF_VISIBLE;
    // A clipped raster adds just its clip polygon to the extent, as nothing outside it will show.
    if (s.pass == 1) {
      Mer mer{};
      EEL_InitMer(&mer);
      EEL_GetObjectMer(&poly.hdr, &mer, s.map);
      EEL_ExpandMer(&s.extent, &mer);
      return;
    }
    // The group gets the mask polygon first and the paste after it. If it cannot be allocated, the
    // paste goes unclipped into the normal destination.
    clipGroup = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
    if (clipGroup != nullptr) {
      EEL_SetGroupFlags(clipGroup, 78);
      EEL_InitMer(&clipGroup->mer);
      clipGroup->hdr.cadLayer = static_cast<uint8_t>(s.cur.level);
      if (ElementRecord* put = EEL_PutPolygon(clipGroup, &poly, nullptr)) put->flags = ELF_VISIBLE | ELF_MASK;
    }
  }
  PasteElement paste{};
  paste.hdr.type = ELT_PASTE;
  paste.colour = colourOf(s, e.byte(42));
  paste.mode = (flags & 0x200u) != 0 ? 1u : 0u;
  const OutPoint a = mapPoint(s, ox, oy, oz);
  const OutPoint b = mapPoint(s, ox + width * pixel, oy - height * pixel, oz);
  // The mapping may mirror or turn the axes, so the corners are put in order here.
  paste.rect = MplRect{work(std::min(a.x, b.x)), work(std::max(a.x, b.x)), work(std::min(a.y, b.y)),
                       work(std::max(a.y, b.y))};
  if (s.map != nullptr) {
    paste.resolutionX = static_cast<uint32_t>(std::max(MPL_GetXres(s.map), 0));
    paste.resolutionY = static_cast<uint32_t>(std::max(MPL_GetYres(s.map), 0));
  }
  if (format == 2) {
    // One byte per pixel: the design file's colour table as the palette.
    paste.colourTable = QEL_CLOR_Alloc(256);
    if (paste.colourTable != nullptr && paste.colourTable->colours != nullptr) {
      for (int k = 0; k < 256; ++k) {
        // The palette is shifted by one against the design file's table: pixel value 0 takes
        // colour 1, 254 takes 255, and 255 takes colour 0.
        const uint8_t* c = s.colours[k < 255 ? k + 1 : 0];
        paste.colourTable->colours[k] = QEL_CLOR_EGFtoQEL((static_cast<uint32_t>(c[0]) << 16) |
                                                          (static_cast<uint32_t>(c[1]) << 8) | c[2]);
      }
      paste.colourTable->colourCount = 256;
    }
  }
  EGF_CalcPasteMer(&paste.hdr, s.map);
  GroupElement* saved = s.dest;
  // keep puts into s.dest, so switching it for this one call places the paste in the clip group.
  if (clipGroup != nullptr) s.dest = clipGroup;
  keep(s, &paste.hdr, [](Session& ss, ElementRecord* r) {
    return EEL_PutPaste(ss.dest, reinterpret_cast<PasteElement*>(r), nullptr);
  });
  s.dest = saved;
  if (paste.colourTable != nullptr) QEL_CLOR_Free(paste.colourTable);
  if (clipGroup != nullptr) {
    Mer mer{};
    EEL_InitMer(&mer);
    EEL_GetObjectMer(&clipGroup->hdr, &mer, s.map);
    clipGroup->mer = mer;
    EEL_AppendObject(s.dest, &clipGroup->hdr);
    EEL_ExpandMer(&s.dest->mer, &mer);
    // If the paste could not be put, the last child is the mask polygon, and the class test below
    // then stops the raster from being started.
    s.lastBuilt = clipGroup->lastChild;
  }
  if (s.pass != 2 || s.lastBuilt == nullptr || EGF_GetObjectClass(s.lastBuilt) != ELC_PASTE) return;
  const int32_t coding = format == 2 ? 5 : 4;
  if (width <= 0 || height <= 0) return;
  s.raster.builder = PIL_BuildPaste_Open(width, height, coding);
  if (s.raster.builder == nullptr) return;
  s.raster.active = true;
  s.raster.width = width;
  s.raster.height = height;
  s.raster.kind = format == 1 || format == 2 ? 9 : 12;
  // Ties the raster lines that follow to this paste; putRasterLine ignores them once another
  // element has been built.
  s.raster.paste = s.lastBuilt;
}

void putRasterLine(Session& s) {
  RasterBuild& r = s.raster;
  if (s.pass != 2 || !r.active || r.builder == nullptr || s.lastBuilt != r.paste) return;
  const Elem& e = s.cur.raw;
  // Also needed for the subtraction of 46 below, which is unsigned and would wrap on a shorter
  // element.
  if (!e.has(0, 46)) return;
  const int32_t line = e.word(21), pixels = e.word(22);
  // An element has wtf + 2 words, so less the 46 bytes before the pixels there remain 2 * wtf -
  // 42: a wtf of 85 gives 128. The lower bound of 21 keeps this from going negative, and the bytes
  // present cap it.
  const size_t bytes = std::min<size_t>(2 * static_cast<size_t>(std::max(s.cur.wtf, 21)) - 42, e.n - 46);
  const uint8_t* data = e.p + 46;
  if (pixels == r.width) {
    pil_BuildPaste_AddLine(r.builder, r.kind, pixels, data, static_cast<uint32_t>(bytes));
  } else if (pixels > 0) {
    // A piece of a line: assembled until the pixel counts reach the width.
    if (r.pending.size() + bytes > static_cast<size_t>(kRasterLineRoom)) {
      r.pending.clear();  // more than the line buffer holds: the line is dropped
      r.pendingPixels = 0;
    } else {
      r.pending.insert(r.pending.end(), data, data + bytes);
      r.pendingPixels += pixels;
      // For a width of 1000, pieces of 600 and 400 pixels are joined and added as one line.
      if (r.pendingPixels >= r.width) {
        pil_BuildPaste_AddLine(r.builder, r.kind, r.width, r.pending.data(), static_cast<uint32_t>(r.pending.size()));
        r.pending.clear();
        r.pendingPixels = 0;
      }
    }
  }
  if (line >= r.height - 1 && r.pending.empty()) {
    void* raster = PIL_BuildPaste_Close(r.builder);
    // Clearing the builder marks the raster as handed over; endRaster would otherwise close it a
    // second time.
    r.builder = nullptr;
    r.active = false;
    auto* paste = reinterpret_cast<PasteElement*>(r.paste);
    // The paste takes ownership of the finished raster, unless it already has one, in which case
    // the new one is freed.
    if (paste->raster == nullptr) {
      paste->raster = raster;
    } else {
      RSL_FreeRast(raster);
    }
  }
}

void putRasterFile(Session& s) {
  const Elem& e = s.cur.raw;
  if (!e.has(42, 1)) return;
  // The name field holds up to 68 bytes and need not end in a zero byte, so its length is bounded
  // by the field and the element.
  const size_t room = std::min<size_t>(68, e.n - 42);
  std::string name(reinterpret_cast<const char*>(e.p + 42), room);
  name = name.substr(0, name.find('\0'));
  const size_t cut = name.find_last_of("/\\:");
  const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  // A reference whose file name, without its path and regardless of case, is that of the design
  // file itself is skipped.
  if (base.empty() || strcasecmp(base.c_str(), s.masterName.c_str()) == 0) return;
  const OutPoint a = mapPoint(s, s.cur.range[0], s.cur.range[1], s.cur.range[2]);
  const OutPoint b = mapPoint(s, s.cur.range[3], s.cur.range[4], s.cur.range[5]);
  PasteElement paste{};
  paste.hdr.type = ELT_PASTE;
  paste.colour = 0xFFFFFF;
  paste.mode = 1;
  paste.rect = MplRect{work(std::min(a.x, b.x)), work(std::max(a.x, b.x)), work(std::min(a.y, b.y)),
                       work(std::max(a.y, b.y))};
  // The rectangle comes from the element's range, so the extent pass can measure it without
  // opening the file.
  if (s.pass == 1) {
    EGF_CalcPasteMer(&paste.hdr, s.map);
    Mer mer{};
    EEL_InitMer(&mer);
    EEL_GetObjectMer(&paste.hdr, &mer, s.map);
    EEL_ExpandMer(&s.extent, &mer);
    return;
  }
  if (s.masterName.empty()) return;
  // Drops a drive or other prefix up to the first colon, so "C:\maps\a.tif" is looked for as
  // "\maps\a.tif", starting from the design file's place.
  const size_t colon = name.find(':');
  const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
  FileSpec master{};
  std::snprintf(master.directory, sizeof master.directory, "%s", s.masterDir.c_str());
  std::snprintf(master.name, sizeof master.name, "%s", s.masterName.c_str());
  FileSpec spec{};
  // A file that cannot be located is passed over silently, while one that is found but does not
  // open is reported.
  if (flr_PathToFileSpec(local.c_str(), &spec) != 0 || CFG_LocateXRef(ESC_DGN, &master, &spec) != 0) return;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    efl_NoteMissingItem(1066, name.c_str());
    return;
  }
  if (PIL_PasteV3Read(stream, &paste) != 0) {
    efl_NoteMissingItem(1065, "");
  } else {
    // Set again after the read, so that the range in the design file decides the size whatever the
    // raster file supplied.
    paste.rect = MplRect{work(std::min(a.x, b.x)), work(std::max(a.x, b.x)), work(std::min(a.y, b.y)),
                         work(std::max(a.y, b.y))};
    EGF_CalcPasteMer(&paste.hdr, s.map);
    keep(s, &paste.hdr, [](Session& ss, ElementRecord* r) {
      return EEL_PutPaste(ss.dest, reinterpret_cast<PasteElement*>(r), nullptr);
    });
  }
  // The put copied the raster and its colours.
  if (paste.raster != nullptr) RSL_FreeRast(paste.raster);
  if (paste.colourTable != nullptr) QEL_CLOR_Free(paste.colourTable);
  FLR_Close(stream);
}

}  // namespace tarvex::dgn

using namespace tarvex::dgn;

extern "C" {

TARVEX_API int32_t efl_IsDGN2DFile(Stream* stream) { return probeFile(stream) == 2 ? 1 : 0; }

TARVEX_API int32_t efl_IsDGN3DFile(Stream* stream) { return probeFile(stream) == 3 ? 1 : 0; }

// Reads the design file into the layer's edit description. The order is fixed: open the file,
// prepare map and palette, set up line styles, choose the scale, draw, then make the CAD layers.
// If *info is null it receives a new context with the view transform; one passed in can supply an
// overlay transform instead. Missing inputs and a failed open return early with an error.
TARVEX_API int32_t EFL_ReadDGNFile(void* layerObject, void** info, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_EDIT_DESCRIPTOR, 0, 0, "dgnread", __LINE__);
    return EFL_ERR_NOTARGET;
  }
  if (stream == nullptr) return -1;
  auto session = std::make_unique<Session>();
  Session& s = *session;
  s.layer = layer;
  s.desc = desc;
  s.view = DOC_GetView(nullptr, layer);
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  s.map = map;
  s.prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (s.prefs == nullptr) return -1;
  s.stroke2D = s.prefs->dgnLoadStroke2dObject != 0;
  s.strokeFonts = s.prefs->dgnLoadStrokeFonts != 0;
  s.masterDir = layer->file.directory;
  s.masterName = layer->file.fileName;
  s.viewIndex = layer->file.pageIndex;

  char status[96] = "";
  MSG_LoadString(MSG_READING_DGN, status, sizeof status);
  efl_StatusMsg(status);
  MSG_LoadString(MSG_READING_DGN_PERCENT, s.progressFormat, sizeof s.progressFormat);

  if (openDesign(s, stream) != 0) {
    efl_StatusMsg("");
    return -1;
  }
  if (map != nullptr) MPL_SetElemMap(600, 600, 0, 0, map);
  // A palette with room for fewer than 256 colours is replaced by an empty one, and colourOf fills
  // it again while drawing.
  if (layer->palette != nullptr && layer->palette->capacity < 256) {
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (layer->palette == nullptr) layer->palette = QEL_CLOR_Alloc(256);

  // A 2-D drawing over a calibrated raster is placed in the raster's pixels.
  if (!s.is3D) {
    if (void* raster = COM_GetLoadedRaster(layer)) {
      auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(raster);
      if (header != nullptr && hel_QueryCalibration(header, s.calibration) == 0) {
        const auto* rasterMap = tarvex::tslViewGet<VPROP_MAP>(nullptr, raster);
        if (map != nullptr && rasterMap != nullptr)
          MPL_SetElemMap(MPL_GetXres(rasterMap), MPL_GetYres(rasterMap), 0, 0, map);
        // Also turns off automatic scaling below, which would move the drawing off the raster's
        // pixels.
        s.calibrated = true;
      }
    }
  }

  int32_t result = 0;
  s.dest = desc->root;
  // Has to run before anything is drawn, in the extent pass too, because styleOf reads the numbers
  // it stores.
  result = setUpLineStyles(s);
  if (result == 0) {
    if (s.prefs->dgnInputAutoScale != 0 && !s.calibrated) autoScale(s);
    // autoScale leaves outputSize at the measuring scale and its choice in the preferences, so the
    // choice is picked up here.
    s.outputSize = s.prefs->dgnInputScaleFactor;
    s.pass = 2;
    auto* given = info != nullptr ? static_cast<ACADinfo*>(*info) : nullptr;
    if (given != nullptr && given->dgnKind == 9 && std::strstr(layer->name, "(RDL)") != nullptr) {
      s.hasOverlay = true;
      std::memcpy(s.overlay, given->dgnTransform, sizeof s.overlay);
    }
    // The extent pass runs the same walk, so the count starts afresh for the drawing pass.
    s.progressCounter = 0;
    drawView(s);
    if (info != nullptr && *info == nullptr) {
      if (ACADinfo* ctx = EFL_CreateACADinfo(layer, EFC_DGN2D)) {
        const Matrix& t = s.viewTransform;
        if (s.is3D) {
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) ctx->dgnTransform[4 * i + j] = t.m[i][j];
        } else {
          // In 2-D the context holds two rows of three: the x and y terms and the offset from
          // column 3. The z column is skipped.
          for (int i = 0; i < 2; ++i) {
            ctx->dgnTransform[3 * i] = t.m[i][0];
            ctx->dgnTransform[3 * i + 1] = t.m[i][1];
            ctx->dgnTransform[3 * i + 2] = t.m[i][3];
          }
        }
        ctx->dgnKind = s.is3D ? EFC_DGN3D : EFC_DGN2D;
        *info = ctx;
      }
    }
    // Follows the drawing, since keep records the levels used as it puts elements.
    makeCadLayers(s);
    desc->formatCode1 = desc->formatCode2 = s.is3D ? EFC_DGN3D : EFC_DGN2D;
  }
  // Reached after a failed line style setup as well, so a raster left unfinished and the fonts are
  // released either way.
  endRaster(s);
  freeFonts(s);
  efl_StatusMsg("");
  if (result == 0 && s.view != nullptr) {
    layer->kind = DOC_LAYER_EDIT;
    MplRect page{};
    EEL_GetElementMer(s.view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return result;
}

}  // extern "C"
