/* The DWG reader's drawing of entities: each entity the parsers hand on
 * becomes line, arc, ellipse, polyline, polygon or text elements in the
 * groups of the drawing contexts it belongs to, with its colour and
 * linetype resolved through its layer and the inserts around it. Polylines
 * are collected vertex by vertex; bulges become arc points and widths
 * filled outlines. */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "tarvex02.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "dwg_reader.h"

namespace tarvex::dwg {
namespace {

// Equals 180 / 3.1415926534. The other angle constants here rest on the same rounded pi:
// 4.7123889801 is 1.5 times it, and the arc limits are 2 and 30 degrees made with it. Change them
// together, since products with this factor are truncated to whole degrees or tenths.
constexpr double kRadToDeg = 57.29577951654374;
// An outline side holds at most this many points per polygon; an outline
// goes on in at most this many polygons.
constexpr uint32_t kSlotFull = 2728;
constexpr int kMaxSlots = 100;

int32_t sat(double v) { return mpl_DoubleToInt32Sat(v); }

// A NaN or infinite size becomes 0, so text heights and polyline widths handed to the elements are
// finite.
Measurement dots(double v) {
  Measurement m{};
  m.unit = 0;
  m.value = std::isfinite(v) ? v : 0;
  return m;
}

// 32766 is above 32512, so it passes here and in byBlockType as well. A caller that must tell the
// two apart has to ask byBlockType first, as dashOf does.
bool byLayerType(int16_t t) { return t == 256 || t == 32767 || t > 32512 || t < 0; }
bool byBlockType(int16_t t) { return t == 257 || t == 32766; }

// Backslashes count as separators too, so "C:\fonts\romans.shx" gives "romans.shx". A path without
// a separator comes back whole, and one that ends in a separator gives an empty name.
std::string namePart(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// Picks the contexts an entity is drawn into; the callers loop over the result and draw once per
// context. The pointers are borrowed from s_, so the list must not outlive a change to its
// contexts.
std::vector<DrawContext*> DwgSession::targets(int16_t space) {
  std::vector<DrawContext*> out;
  // The paper-space context counts among the viewport contexts.
  if (s_.paper == nullptr && s_.viewports.empty()) {
    // With neither paper nor viewport contexts, a paper-space entity gets an empty list and is
    // drawn nowhere.
    if (space == 0) out.push_back(&s_.model);
    return out;
  }
  if (space != 0) {
    if (s_.paper) out.push_back(s_.paper.get());
    return out;
  }
  // A model-space entity is seen through every viewport, so it is put once into each viewport
  // context.
  for (auto& v : s_.viewports) out.push_back(v.get());
  return out;
}

uint8_t DwgSession::elementLayer(const DwgEntityHeader& h) const {
  const DwgLayerRecord* l = layerOf(h.layer);
  if (l == nullptr) return 0;
  // Layer "0" inside a block stands for the layer of the insert, so the element takes the insert's
  // layer. If that layer has no record, the entity's own one is used below.
  if (insertDepth_ > 0 && insertLayer_ >= 0 && l->name == "0")
    if (const DwgLayerRecord* i = layerOf(static_cast<int16_t>(insertLayer_))) return i->elementLayer;
  return l->elementLayer;
}

// Resolves the colour in the order block, layer, own number. 257 is by block; 256 and 0 fall
// outside the table test and so come out as by layer. White, 0xFFFFFF, is the answer when there is
// no layer record or no insert to inherit from.
uint32_t DwgSession::colourOf(const DwgEntityHeader& h) const {
  const DwgLayerRecord* l = layerOf(h.layer);
  const DwgLayerRecord* i = insertLayer_ >= 0 ? layerOf(static_cast<int16_t>(insertLayer_)) : nullptr;
  auto byLayer = [&]() -> uint32_t {
    if (l == nullptr) return 0xFFFFFF;
    if (i != nullptr && l->name == "0") return dwgColour(i->colour);
    return dwgColour(l->colour);
  };
  // Numbers outside the colour table count as by layer.
  auto inTable = [](int32_t c) { return c >= -255 && c <= 255 && c != 0; };
  const int32_t c = h.colour;
  if (c == 257) {
    if (insertDepth_ == 0) return 0xFFFFFF;
    const int32_t b = byBlockColour_;
    if (b == 257) return 0xFFFFFF;
    // The insert's own colour may itself be by layer. The entity's layer then decides, with layer
    // "0" giving way to the insert's layer inside byLayer.
    if (!inTable(b)) return byLayer();
    return dwgColour(b);
  }
  if (!inTable(c)) return byLayer();
  return dwgColour(c);
}

// Turns the entity's linetype number into the dash style of a context. By block and by layer are
// replaced by a real table index first, then the index is checked against the table; 0, the solid
// line, is the result when nothing resolves.
int32_t DwgSession::dashOf(const DwgEntityHeader& h, const DrawContext& c) const {
  int32_t t = h.linetype;
  const DwgLayerRecord* l = layerOf(h.layer);
  // By block is tested before by layer because 32766 satisfies both tests.
  if (byBlockType(static_cast<int16_t>(t))) {
    if (insertDepth_ == 0) return 0;
    t = byBlockLtype_;
    // An insert whose linetype is not a plain index either passes the question on to the insert's
    // layer. That layer's number may still be out of range, which the check after this chain
    // catches.
    if (byLayerType(static_cast<int16_t>(t)) || byBlockType(static_cast<int16_t>(t))) {
      const DwgLayerRecord* i = insertLayer_ >= 0 ? layerOf(static_cast<int16_t>(insertLayer_)) : nullptr;
      if (i == nullptr) return 0;
      t = i->linetype;
    }
  } else if (byLayerType(static_cast<int16_t>(t))) {
    if (l == nullptr) return 0;
    t = l->linetype;
  }
  // An index outside the table resolves through the layer, then to solid.
  if (t < 0 || static_cast<size_t>(t) >= ltypes_.size()) {
    if (l == nullptr || l->linetype < 0 || static_cast<size_t>(l->linetype) >= ltypes_.size()) return 0;
    t = l->linetype;
  }
  // A paper or viewport context has the drawing's linetypes scaled for it;
  // a reference read nested has a table of its own.
  if (!nested_ && static_cast<size_t>(t) < c.dashes.size()) return c.dashes[static_cast<size_t>(t)];
  return ltypes_[static_cast<size_t>(t)].second;
}

// Stores an element in the context's group, then sets its layer and clip on the stored element,
// not on the caller's e. A context without a group takes nothing, and a failed store is noted as
// item 1065 and skipped.
void DwgSession::put(DrawContext& c, ElementRecord* e, const DwgEntityHeader& h) {
  if (c.group == nullptr) return;
  // Saved before the element goes in, so that a clipped context can put the group's MER back and
  // grow it by the visible part alone.
  const Mer before = c.group->mer;
  ElementRecord* copy = EEL_PutObject(c.group, e, nullptr);
  if (copy == nullptr) {
    efl_NoteMissingItem(1065, "");
    return;
  }
  copy->cadLayer = elementLayer(h);
  if (c.clipped) {
    // The group's MER takes the element's clipped MER, not the whole one.
    EEL_ClipMer(copy, &c.clip);
    Mer clipped{};
    EEL_InitMer(&clipped);
    c.group->mer = before;
    // When no MER can be had for the clipped element, the group keeps the extent it had before,
    // though the element stays in the group.
    if (EEL_GetObjectMer(copy, &clipped, s_.map) == 0) EEL_ExpandMer(&c.group->mer, &clipped);
  }
}

namespace {

// Shared builders for the simple elements. line serves lines, points, flat arcs and single face
// edges; polygon serves wide polyline outlines, viewport frames, traces, solids and whole faces.
// Both compute the MER before the element goes to put.
struct LineDraw {
  static void line(DwgSession& s, DrawContext& c, const DwgEntityHeader& h, double x0, double y0, double x1,
                   double y1, bool point) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = c.work(x0, y0);
    e.end = c.work(x1, y1);
    e.colour = s.colourOf(h);
    // A point is a line of no length and takes the translated style 0, without the entity's
    // linetype and without the 0x800 bit that real lines carry.
    e.style = point ? static_cast<uint32_t>(EGF_XlatLSTYLEtoGUI(0)) & 0xFFu
                    : ((static_cast<uint32_t>(s.dashOf(h, c)) & 0xFFu) | 0x800u);
    EGF_CalcLineMer(&e.hdr, s.s_.map);
    s.put(c, &e.hdr, h);
  }
  static void polygon(DwgSession& s, DrawContext& c, const DwgEntityHeader& h, std::vector<MplPoint>& pts,
                      bool filled) {
    PolygonElement e{};
    e.hdr.type = ELT_POLYGON;
    e.points = pts.data();
    e.count = static_cast<uint32_t>(pts.size());
    e.lineColour = e.fillColour = s.colourOf(h);
    e.style = (static_cast<uint32_t>(s.dashOf(h, c)) & 0xFFu) | (filled ? 0x100u : 0u) | ELS_CLOSED;
    EGF_CalcPolygonMer(&e.hdr, s.s_.map);
    s.put(c, &e.hdr, h);
  }
};

}  // namespace

// Builds the attributes shared by all contexts once, then scales, places and stores the text per
// context. Texts, shapes, attribute definitions and attributes all end here. Position comes from
// at for plain baseline text and from align otherwise.
void DwgSession::drawText(const DwgEntityHeader& h, int8_t style, const std::string& text, const double at[3],
                          const double align[2], double height, double widthFactor, double rotation,
                          double oblique, uint8_t generation, uint8_t hJustify, uint8_t vJustify, double ez,
                          uint8_t fontKind, bool shape) {
  TextAttributes a{};
  std::snprintf(a.faceName, sizeof a.faceName, "%s", s_.defaultFace.c_str());
  a.height = dots(20.0);
  a.width = dots(10.0);
  a.fontKind = 5;
  uint8_t styleFlags = 0;
  // A negative style or one beyond the table leaves the default face and no style flags.
  if (style >= 0 && static_cast<size_t>(style) < styles_.size()) {
    const DwgStyleRecord& st = styles_[static_cast<size_t>(style)];
    styleFlags = st.flags;
    std::string face;
    const std::string big = namePart(st.bigFont), font = namePart(st.font);
    if (!big.empty() && !font.empty()) face = big + ";" + font;
    else if (!big.empty()) face = big;
    else face = font;
    // The extension goes and the rest is put in capitals, so a style font "fonts/romans.shx"
    // becomes "ROMANS". An empty result leaves the default face in place.
    face = face.substr(0, face.find('.'));
    for (char& ch : face) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!face.empty()) std::snprintf(a.faceName, sizeof a.faceName, "%s", face.c_str());
  }
  static constexpr uint8_t kVersionCode[6] = {0, 0, 1, 2, 3, 5};
  // The guard keeps the index inside the six entries; versions 2 to 5 give 1, 2, 3 and 5.
  if (header_.version >= 2 && header_.version <= 5) a.extra = kVersionCode[header_.version];
  a.fontKind = fontKind;
  double textAngle = rotation, charAngle = 0;
  // A vertical style turns the line of text by 270 degrees and each character by 900 tenths, 90
  // degrees, which adds up to a full turn: the line runs downwards while the characters stand
  // upright. Shapes are exempt because their extra angle holds the oblique angle.
  if ((styleFlags & 1) != 0 && !shape) {
    textAngle = rotation + 4.7123889801;
    charAngle = 900;
  }
  std::string work = text;
  a.typeface |= efl_AcadTextCodes(work.data());
  // The codes are worked out in the buffer itself and can leave a shorter string, so the length is
  // taken again from the terminating zero.
  work.resize(std::strlen(work.c_str()));
  if (efl_HasAlnumText(work.c_str()) == 0) return;
  // Generation bits 2 and 4 become mirror values 1 and 2, and both together 3. The value goes in
  // from bit 7 upwards, clear of the justification below it.
  uint32_t mirror = 0;
  if (generation & 4) mirror = (generation & 2) ? 3 : 2;
  else if (generation & 2) mirror = 1;
  static constexpr uint32_t kVertical[4] = {24, 8, 16, 0};
  // The horizontal value lies in the low three bits and the vertical one above it. For example,
  // hJustify 1 with vJustify 2 gives 1 + 16 = 17, and with mirror 1 the field is 17 + 128 = 145.
  // Values out of range count as 0.
  const uint32_t justify = (hJustify >= 1 && hJustify <= 5 ? hJustify : 0u) + (vJustify <= 3 ? kVertical[vJustify] : 0u);
  a.justification = justify | (mirror << 7);
  if (shape) {
    a.extraAngle = sat(std::trunc(oblique * kRadToDeg * 10));
  } else if (std::trunc(oblique * kRadToDeg * 10) > 50) {
    a.typeface |= 128;
  }
  char target[40] = "";
  if (CFG_GlobalFontXlat(a.faceName, target, nullptr, nullptr, nullptr) == 1 && target[0] != '\0')
    std::snprintf(a.faceName, sizeof a.faceName, "%s", target);
  // Bytes that are not valid UTF-8 are taken as code page 1252. The string is made outside the
  // loop because every element's text pointer refers to it.
  const std::string utf8 = isValidUtf8(work) ? work : cp1252ToUtf8(work);
  // Inside an insert the block's entities follow the space of the outermost insert, whatever space
  // their own header names.
  for (DrawContext* c : targets(insertDepth_ > 0 ? outerSpace_ : h.paperSpace)) {
    TextElement e{};
    e.hdr.type = ELT_TEXT;
    e.attr = a;
    e.attr.colour = colourOf(h);
    // 24 means vertical value 0 and no horizontal value, that is, plain baseline text. Any other
    // justification is anchored at the alignment point.
    const bool baseline = justify == 24;
    e.position = baseline ? c->work(at[0] * ez, at[1]) : c->work(align[0] * ez, align[1]);
    double w = widthFactor * height, ht = height;
    const double sx = c->accX, sy = c->accY;
    const double r = std::isfinite(textAngle) ? textAngle : 0;
    const double degrees = std::trunc(r * kRadToDeg);
    const auto whole = std::isfinite(degrees) ? static_cast<int64_t>(std::fmod(degrees, 360.0)) : 0;
    // The context may scale x and y differently, so the text's own axes need their own factors. At
    // 0 or 180 degrees width goes with x; at 90 or 270 it goes with y. The angle is cut to whole
    // degrees first, so 90.5 counts as 90.
    if (whole % 180 == 0) {
      w *= sx;
      ht *= sy;
    } else if (whole % 90 == 0) {
      w *= sy;
      ht *= sx;
    } else {
      // At a slant each size is the length of its scaled vector. With width 10 at 45 degrees, sx 2
      // and sy 1, the new width is sqrt(50 + 200), about 15.8. The copies are needed because w is
      // overwritten before ht is worked out.
      const double ww = w, hh = ht;
      w = std::sqrt(std::pow(ww * sy * std::sin(r), 2) + std::pow(ww * sx * std::cos(r), 2));
      ht = std::sqrt(std::pow(sx * hh * std::sin(r), 2) + std::pow(sy * hh * std::cos(r), 2));
    }
    e.attr.height = dots(std::fabs(ht));
    e.attr.width = dots(std::fabs(w));
    e.attr.rotation = sat(std::trunc(c->pageAngle(r) * kRadToDeg * 10));
    if (!shape) e.attr.extraAngle = sat(charAngle);
    e.text = const_cast<char*>(utf8.c_str());
    EGF_CalcTextMer(&e.hdr, s_.map);
    put(*c, &e.hdr, h);
  }
}

// ---- Polylines ----

void DwgSession::polylineVertex(const DwgVertex& v) {
  // Flag 16 marks a control point of a spline's frame, which does not lie on the drawn curve.
  if ((v.flags & 16) != 0) return;
  // A polyface face record has no point: it never enters the vertex list.
  if (v.faceRecord) return;
  // Vertices beyond the limit are dropped, and the note is given once per polyline; openPolyline
  // clears the flag for the next one.
  if (vertices_.size() >= static_cast<size_t>(kMaxPolyVertices)) {
    if (!overflowNoted_) efl_NoteMissingItem(1074, "");
    overflowNoted_ = true;
    return;
  }
  PolyVertex p;
  p.x = v.at[0];
  p.y = v.at[1];
  p.z = v.at[2];
  p.bulge = std::isfinite(v.bulge) ? v.bulge : 0;
  // A width at or above kWidthUnset means the vertex gave none, so the polyline's own width
  // applies.
  p.startWidth = v.startWidth >= kWidthUnset ? poly_.startWidth : v.startWidth;
  p.endWidth = v.endWidth >= kWidthUnset ? poly_.endWidth : v.endWidth;
  if (p.bulge != 0) bulgeSeen_ = true;
  // Each vertex is compared with the first one. Once a difference is found the flag stays set, and
  // it may already be set by the polyline's header.
  if (!varyingWidth_) {
    if (vertices_.empty()) {
      firstStart_ = p.startWidth;
      firstEnd_ = p.endWidth;
      if (firstEnd_ != firstStart_) varyingWidth_ = true;
    } else if (p.startWidth != firstStart_ || p.endWidth != firstEnd_) {
      varyingWidth_ = true;
    }
  }
  vertices_.push_back(p);
}

namespace {

// The points of one bulge arc from a to b (both included), by halving.
std::vector<PolyVertex> bulgePoints(const PolyVertex& a, const PolyVertex& b, int count) {
  std::vector<PolyVertex> pts(static_cast<size_t>(count));
  pts.front() = a;
  pts.back() = b;
  // The bulge is the tangent of a quarter of the swept angle, which is also the height of the bow
  // over half the chord.
  double h = a.bulge;
  for (int s = count - 1; s >= 2; s /= 2) {
    for (int i = 0; i + s < count; i += s) {
      const PolyVertex& p = pts[static_cast<size_t>(i)];
      const PolyVertex& q = pts[static_cast<size_t>(i + s)];
      const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
      PolyVertex& m = pts[static_cast<size_t>(i + s / 2)];
      // Goes from the chord's midpoint at a right angle by h times half the chord. From (0,0) to
      // (2,0) with bulge 1 the middle point is (1,-1), the bottom of a half circle.
      m.x = mx + h * (q.y - my);
      m.y = my - h * (q.x - mx);
    }
    // The half-angle formula for the tangent: each half of the arc sweeps half the angle. A bulge
    // of 1 becomes 0.4142, the bulge of a quarter circle.
    h = h / (std::sqrt(h * h + 1) + 1);
  }
  // The width changes evenly along the arc. From 0 to 4 over 5 points each piece widens by 1. The
  // last point is left out of the loop, so it keeps the widths and bulge of the segment that
  // follows.
  const double step = (a.endWidth - a.startWidth) / (count - 1);
  double w = a.startWidth;
  for (int i = 0; i + 1 < count; ++i) {
    PolyVertex& p = pts[static_cast<size_t>(i)];
    p.startWidth = w;
    w += step;
    p.endWidth = w;
    p.bulge = 0;  // the arc is in the points now
  }
  return pts;
}

// Chooses the number of arc points: one piece per 10 degrees, moved to the nearer power of two.
// Bulge 1 sweeps 180 degrees, so n is 18; k rises to 32, but 16 is nearer and 17 points result.
// The least is 3 points, both ends and a middle.
int bulgeCount(double bulge) {
  const int n = static_cast<int>(std::trunc(std::fabs(4 * std::atan(bulge)) * kRadToDeg)) / 10;
  int k = 1;
  if (n > 1)
    while (k < n) k *= 2;
  if (n - k / 2 < k - n) k /= 2;
  return std::max(k, 2) + 1;
}

}  // namespace

// Draws a polyline with width as filled polygons. Every vertex gives a pair of points half the
// width to either side, and the two rows are joined into a ring at the end. l holds the expanded
// arcs, while lastOriginal points into vertices_, which still has the bulges. Both lists need at
// least two vertices.
void DwgSession::outline(DrawContext& c, const std::vector<PolyVertex>& l, size_t lastOriginal, double ez) {
  const size_t m = l.size();
  const bool closed = (poly_.flags & 1) != 0;
  struct Slot {
    std::vector<MplPoint> left, right;
  };
  std::vector<Slot> slots(1);
  auto pair = [&](const PolyVertex& v, double phi, double w) {
    // phi is measured from the y axis, so (cos, -sin) is at a right angle to the direction. Going
    // along +x phi is 90 degrees, and width 4 puts the pair 2 below and 2 above the vertex.
    const double dx = std::cos(phi) * w / 2, dy = -std::sin(phi) * w / 2;
    // The test counts both rows: a slot is full at 1364 pairs, 2728 points in the polygon. The
    // next slot begins with the last pair of the full one, so the two polygons meet without a gap.
    // Past kMaxSlots further pairs are dropped.
    if (slots.back().left.size() * 2 >= kSlotFull) {
      if (static_cast<int>(slots.size()) >= kMaxSlots) return;
      Slot next;
      next.left.push_back(slots.back().left.back());
      next.right.push_back(slots.back().right.back());
      slots.push_back(std::move(next));
    }
    slots.back().left.push_back(c.work((v.x + dx) * ez, v.y + dy));
    slots.back().right.push_back(c.work((v.x - dx) * ez, v.y - dy));
  };
  auto dir = [](const PolyVertex& a, const PolyVertex& b) { return std::atan2(b.x - a.x, b.y - a.y); };
  if (!closed) pair(l[0], dir(l[0], l[1]) + 2 * std::atan(l[0].bulge), l[0].startWidth);
  std::pair<PolyVertex, std::pair<double, double>> remembered{};
  for (size_t i = 1; i + 1 < m; ++i) {
    // An inner vertex takes the direction from its neighbour before to its neighbour after, so
    // both adjoining segments share one edge there.
    const double phi = dir(l[i - 1], l[i + 1]);
    // Where the width jumps at a vertex, two pairs are set, first with the old width and then with
    // the new, which draws the jump as a step.
    if (l[i].startWidth != l[i - 1].endWidth) pair(l[i], phi, l[i - 1].endWidth);
    pair(l[i], phi, l[i].startWidth);
    if (closed && i == 1) remembered = {l[1], {phi, l[1].startWidth}};
  }
  // A closed list ends with a copy of its first vertex, so the joint there is made from the last
  // real vertex and l[1]. The pair of l[1] is then set again to complete the ring of the band.
  if (closed && m >= 3) {
    const double phi = dir(l[m - 2], l[1]);
    if (l[m - 2].endWidth != l[0].startWidth) pair(l[0], phi, l[m - 2].endWidth);
    pair(l[0], phi, l[0].startWidth);
    pair(remembered.first, remembered.second.first, remembered.second.second);
  }
  if (!closed && vertices_.size() >= 2) {
    const PolyVertex& last = vertices_[lastOriginal];
    const PolyVertex& before = vertices_[lastOriginal - 1];
    // The end edge is square to the arc's tangent, not to its chord. A half circle from (0,0) to
    // (2,0) with bulge 1 has a chord direction of 90 degrees; less 2 * 45 this is 0, straight up
    // along y.
    pair(last, dir(before, last) - 2 * std::atan(before.bulge), before.endWidth);
  }
  for (Slot& s : slots) {
    std::vector<MplPoint> pts = s.left;
    // Down one side and back along the other gives a ring that does not cross itself between the
    // rows. A slot with a single pair has two points and is left out.
    pts.insert(pts.end(), s.right.rbegin(), s.right.rend());
    if (pts.size() < 3) continue;
    LineDraw::polygon(*this, c, polyHeader_, pts, true);
  }
}

// Draws the collected polyline and empties the vertex list on every way out. Constant width
// without bulges gives a polyline element, bulges without width a polyline through the arc points,
// and everything else a filled outline.
void DwgSession::polylineEnd(int16_t space) {
  polyOpen_ = false;
  if (vertices_.size() < 2) {
    vertices_.clear();
    return;
  }
  const bool closed = (poly_.flags & 1) != 0;
  // The first vertex is repeated so that the closing segment, with its bulge and widths, is
  // handled like any other.
  if (closed && vertices_.size() < static_cast<size_t>(kMaxPolyVertices)) vertices_.push_back(vertices_.front());
  const size_t lastOriginal = vertices_.size() - 1;
  // A bulge narrows the widths of its segment to the arc's possible width.
  for (size_t i = 1; i < vertices_.size(); ++i) {
    PolyVertex& a = vertices_[i - 1];
    if (a.bulge == 0) continue;
    // The limit is the chord over the bulge: with a chord of 2 and a bulge of 1 a width of 5 is
    // cut to 2. Must come before the choice of drawing below, since a cut width counts as varying.
    const double d = std::hypot(vertices_[i].x - a.x, vertices_[i].y - a.y) / std::fabs(a.bulge);
    for (double* w : {&a.startWidth, &a.endWidth})
      if (*w < kWidthUnset && *w > d) {
        *w = d;
        varyingWidth_ = true;
      }
  }
  const double ez = polyHeader_.extrusionGiven && !(polyHeader_.extrusion[2] > 0.9 && polyHeader_.extrusion[2] < 1.1)
                        ? polyHeader_.extrusion[2]
                        : 1.0;
  bool anyWidth = false;
  for (const PolyVertex& v : vertices_) anyWidth = anyWidth || v.startWidth != 0 || v.endWidth != 0;
  if (!bulgeSeen_ && !varyingWidth_) {
    // Adds the second vertex as well, so the line runs on past the closing corner: a square of
    // four vertices gives the points 0, 1, 2, 3, 0, 1.
    if (closed && vertices_.size() < static_cast<size_t>(kMaxPolyVertices)) vertices_.push_back(vertices_[1]);
    for (DrawContext* c : targets(space)) {
      std::vector<MplPoint> pts;
      pts.reserve(vertices_.size());
      for (const PolyVertex& v : vertices_) pts.push_back(c->work(v.x * ez, v.y));
      PolylineElement e{};
      e.hdr.type = ELT_POLYLINE;
      e.points = pts.data();
      e.count = static_cast<uint32_t>(pts.size());
      e.width = dots(std::fabs(poly_.startWidth * c->m[0]));
      e.colour = colourOf(polyHeader_);
      e.style = (static_cast<uint32_t>(dashOf(polyHeader_, *c)) & 0xFFu) | 0x800u;
      EGF_CalcPolylineMer(&e.hdr, s_.map);
      put(*c, &e.hdr, polyHeader_);
    }
    vertices_.clear();
    return;
  }
  // Expand the bulges into arc points.
  std::vector<PolyVertex> list{vertices_.front()};
  for (size_t i = 1; i < vertices_.size(); ++i) {
    const PolyVertex& a = vertices_[i - 1];
    if (a.bulge == 0) {
      list.push_back(vertices_[i]);
      continue;
    }
    int n = bulgeCount(a.bulge);
    // When the full arc does not fit, three points are tried, which add two to the list. If even
    // those do not fit, the segment is left out.
    if (list.size() + static_cast<size_t>(n) - 1 >= static_cast<size_t>(kMaxPolyVertices + 1)) {
      efl_NoteMissingItem(1074, "BULGED POLYLINE SEGMENT");
      n = 3;
      if (list.size() + 2 >= static_cast<size_t>(kMaxPolyVertices + 1)) continue;
    }
    const std::vector<PolyVertex> arc = bulgePoints(a, vertices_[i], n);
    // The joint vertex is already in the list; it is replaced because the arc's first point
    // carries the stepped widths and a cleared bulge.
    list.back() = arc.front();
    list.insert(list.end(), arc.begin() + 1, arc.end());
  }
  for (DrawContext* c : targets(space)) {
    if (anyWidth) {
      outline(*c, list, lastOriginal, ez);
      continue;
    }
    // Without any width the outline would have no area: the arc points
    // make a polyline.
    std::vector<MplPoint> pts;
    for (const PolyVertex& v : list) pts.push_back(c->work(v.x * ez, v.y));
    PolylineElement e{};
    e.hdr.type = ELT_POLYLINE;
    e.points = pts.data();
    e.count = static_cast<uint32_t>(pts.size());
    e.colour = colourOf(polyHeader_);
    e.style = (static_cast<uint32_t>(dashOf(polyHeader_, *c)) & 0xFFu) | 0x800u;
    EGF_CalcPolylineMer(&e.hdr, s_.map);
    put(*c, &e.hdr, polyHeader_);
  }
  vertices_.clear();
}

// ---- Viewports ----

void DwgSession::drawViewportFrame(const DwgEntityHeader& h, const DwgViewport& given) {
  if (nested_ || insertDepth_ > 0 || s_.paper == nullptr) return;
  DwgViewport v = given;
  if (header_.version == 5) {
    // An AC1012 viewport is drawn from the context its handle names; the
    // paper-space context's viewport only once.
    DrawContext* c = matchViewport(h);
    if (c == nullptr || (c == s_.paper.get() && c->used)) return;
    v = c->viewport;
    c->used = true;
  }
  // Viewport 1 is the paper-space view itself and gets no border.
  if (v.id == 1) return;
  const DrawContext& p = *s_.paper;
  const double cx = v.centre[0], cy = v.centre[1], w = v.width / 2, ht = v.height / 2;
  std::vector<MplPoint> pts{p.work(cx - w, cy - ht), p.work(cx - w, cy + ht), p.work(cx + w, cy + ht),
                            p.work(cx + w, cy - ht)};
  // A copy of the paper context, so that its scaling and linetypes still apply while the border
  // goes into the root group unclipped. The shared context stays unchanged.
  DrawContext frame = p;
  frame.group = s_.desc->root;
  frame.clipped = false;
  LineDraw::polygon(*this, frame, h, pts, false);
}

// ---- Entities ----

int DwgSession::drawEntity(const DwgEntityHeader& h, const DwgEntityData& d) {
  // The raster underlay goes in before the first entity.
  if (!nested_ && s_.underlayPending) placeUnderlay(h.paperSpace != 0 ? 1 : 0);
  // During the viewport pass viewport entities are handed to viewportEntity and all others are
  // passed over without being drawn.
  if (viewportPass_) {
    if (const auto* v = std::get_if<DwgViewport>(&d)) viewportEntity(h, *v);
    return 0;
  }
  return drawOne(h, d);
}

int DwgSession::drawOne(const DwgEntityHeader& h, const DwgEntityData& d) {
  const DwgKindRow* row = dwgKindRow(h.kind);
  if (row == nullptr) return 0;
  double ez = 1.0;
  // Extrusions near 1 are taken as exactly 1. An extrusion of -1 mirrors the entity, which the
  // drawing steps do by multiplying x by ez. The finite check is needed because NaN fails both
  // range tests and would otherwise be accepted.
  if (h.extrusionGiven && !(h.extrusion[2] > 0.9 && h.extrusion[2] < 1.1) && std::isfinite(h.extrusion[2]))
    ez = h.extrusion[2];
  const int16_t space = insertDepth_ > 0 ? outerSpace_ : (h.paperSpace != 0 ? 1 : 0);
  // A reference's own paper space is not drawn.
  if (nested_ && h.paperSpace != 0) return 0;
  // A step without a row gives null and the entity is passed over. The step travels in the item,
  // because drawCorners serves two of them.
  if (const DrawStepRow* step = drawStepRow(row->step)) (this->*step->draw)(DrawItem{h, d, ez, space, row->step});
  return 0;
}

void DwgSession::drawLine(const DrawItem& it) {
  const auto* l = std::get_if<DwgLine>(&it.d);
  if (l == nullptr) return;
  for (DrawContext* c : targets(it.space))
    LineDraw::line(*this, *c, it.h, l->start[0] * it.ez, l->start[1], l->end[0] * it.ez, l->end[1], false);
}

void DwgSession::noteLine3d(const DrawItem&) { efl_NoteMissingItem(1069, "LINE3D"); }

void DwgSession::drawPoint(const DrawItem& it) {
  const auto* p = std::get_if<DwgPoint>(&it.d);
  if (p == nullptr) return;
  for (DrawContext* c : targets(it.space))
    LineDraw::line(*this, *c, it.h, p->at[0] * it.ez, p->at[1], p->at[0] * it.ez, p->at[1], true);
}

void DwgSession::drawCircle(const DrawItem& it) {
  const auto* k = std::get_if<DwgCircle>(&it.d);
  if (k == nullptr) return;
  for (DrawContext* c : targets(it.space)) {
    EllipseElement e{};
    e.hdr.type = ELT_ELLIPSE;
    e.centre = c->work(k->centre[0] * it.ez, k->centre[1]);
    // The corner is the centre plus the two radii. The sum is made in 64 bits and then limited, so
    // a large circle near the edge of the range cannot wrap round.
    e.corner = {mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.x) + c->radiusX(k->radius)),
                mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.y) + c->radiusY(k->radius))};
    e.lineColour = e.fillColour = colourOf(it.h);
    e.style = (static_cast<uint32_t>(dashOf(it.h, *c)) & 0xFFu) | 0x800u;
    EGF_CalcEllipseMer(&e.hdr, s_.map);
    put(*c, &e.hdr, it.h);
  }
}

void DwgSession::drawEllipse(const DrawItem& it) {
  const auto* k = std::get_if<DwgEllipse>(&it.d);
  if (k == nullptr) return;
  for (DrawContext* c : targets(it.space)) {
    // The axis is a vector from the centre, and ratio gives the other radius. Axis (3,4) with
    // ratio 0.5 gives radii 5 and 2.5 and a rotation of 531 tenths of a degree.
    const double a = std::hypot(k->axis[0], k->axis[1]);
    EllipseElement e{};
    e.hdr.type = ELT_ELLIPSE;
    e.centre = c->work(k->centre[0] * it.ez, k->centre[1]);
    e.corner = {mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.x) + c->radiusX(a)),
                mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.y) + c->radiusY(a * k->ratio))};
    e.rotation = sat(std::trunc(std::atan2(k->axis[1], k->axis[0]) * 10 * kRadToDeg));
    e.lineColour = e.fillColour = colourOf(it.h);
    e.style = (static_cast<uint32_t>(dashOf(it.h, *c)) & 0xFFu) | 0x800u;
    EGF_CalcEllipseMer(&e.hdr, s_.map);
    put(*c, &e.hdr, it.h);
  }
}

// An arc; one too flat to show its bow (a small sweep, or a bow under a
// tenth of its radius) is drawn as the line between its ends.
void DwgSession::drawArc(const DrawItem& it) {
  const auto* k = std::get_if<DwgArc>(&it.d);
  if (k == nullptr) return;
  const double ez = it.ez;
  const double cx = k->centre[0], cy = k->centre[1], r = k->radius;
  const double sweep = std::fabs(k->end - k->start);
  const double x0 = cx + r * std::cos(k->start), y0 = cy + r * std::sin(k->start);
  const double x1 = cx + r * std::cos(k->end), y1 = cy + r * std::sin(k->end);
  // The limits are 2 and 30 degrees. The second test compares the distance between the ends with a
  // tenth of the radius, which holds for sweeps below about 5.7 degrees.
  const bool flat = sweep < 0.03490658503777778 ||
                    (sweep < 0.5235987755666667 && 0.1 * r > std::hypot(x1 - x0, y1 - y0));
  for (DrawContext* c : targets(it.space)) {
    if (flat) {
      LineDraw::line(*this, *c, it.h, x0 * ez, y0, x1 * ez, y1, false);
      continue;
    }
    ArcElement e{};
    e.hdr.type = ELT_ARC;
    e.centre = c->work(cx * ez, cy);
    e.rx = c->radiusX(r);
    e.ry = c->radiusY(r);
    // Arc angles are in millionths of a degree, unlike the tenths used for text and ellipses.
    e.startAngle = sat(c->pageAngle(k->start) * kRadToDeg * 1e6);
    e.endAngle = sat(c->pageAngle(k->end) * kRadToDeg * 1e6);
    // Mirroring along one axis reverses the direction of the arc, so start and end change places.
    // Mirroring along both is a half turn and keeps it.
    if ((c->accX > 0) != (c->accY > 0)) std::swap(e.startAngle, e.endAngle);
    e.colour = colourOf(it.h);
    e.style = (static_cast<uint32_t>(dashOf(it.h, *c)) & 0xFFu) | 0x800u;
    EGF_CalcArcMer(&e.hdr, s_.map);
    put(*c, &e.hdr, it.h);
  }
}

// A trace or a solid: its four corners in their drawing order; a solid is
// filled, a trace when the drawing's fill mode is on.
void DwgSession::drawCorners(const DrawItem& it) {
  const auto* k = std::get_if<DwgCorners>(&it.d);
  if (k == nullptr) return;
  for (DrawContext* c : targets(it.space)) {
    std::vector<MplPoint> pts;
    // The corners are stored in a zigzag, as in (0,0), (1,0), (0,1), (1,1). Taking the fourth
    // before the third goes round the edge; in stored order the sides would cross.
    for (int i : {0, 1, 3, 2}) pts.push_back(c->work(k->p[i][0] * it.ez, k->p[i][1]));
    LineDraw::polygon(*this, *c, it.h, pts, it.step == DwgStep::kSolid || fillMode_);
  }
}

// A 3D face: its outline, or its visible edges one line each.
void DwgSession::drawFace(const DrawItem& it) {
  const auto* k = std::get_if<DwgCorners>(&it.d);
  if (k == nullptr) return;
  const double ez = it.ez;
  for (DrawContext* c : targets(it.space)) {
    if (k->invisibleEdges == 0) {
      std::vector<MplPoint> pts;
      for (int i = 0; i < 4; ++i) pts.push_back(c->work(k->p[i][0] * ez, k->p[i][1]));
      LineDraw::polygon(*this, *c, it.h, pts, false);
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      // Bit i hides the edge from corner i to the next one, with corner 3 leading back to 0. A
      // value of 5 hides edges 0 and 2 and leaves 1 and 3; with 15 nothing is drawn.
      if ((k->invisibleEdges & (1u << i)) != 0) continue;
      const int j = (i + 1) % 4;
      LineDraw::line(*this, *c, it.h, k->p[i][0] * ez, k->p[i][1], k->p[j][0] * ez, k->p[j][1], false);
    }
  }
}

void DwgSession::drawTextEntity(const DrawItem& it) {
  const auto* t = std::get_if<DwgText>(&it.d);
  if (t == nullptr) return;
  drawText(it.h, t->style, t->text, t->at, t->align, t->height, t->widthFactor, t->rotation, t->oblique,
           t->generation, t->hJustify, t->vJustify, it.ez, 5, false);
}

// A shape: its number as the one character of a text in the shape font.
void DwgSession::drawShape(const DrawItem& it) {
  const auto* t = std::get_if<DwgShape>(&it.d);
  if (t == nullptr) return;
  const std::string one(1, static_cast<char>(t->number));
  // Both anchors are the same point, and the zero justification passed below selects at. Height is
  // scaled by 0.01 for the shape font.
  const double align[2] = {t->at[0], t->at[1]};
  drawText(it.h, static_cast<int8_t>(t->style), one, t->at, align, 0.01 * t->height, t->widthFactor, t->rotation,
           t->oblique, 0, 0, 0, it.ez, 6, true);
}

// An attribute definition: outside a block its tag is drawn, inside an
// insert a constant one's value; the others are kept for the attributes
// that follow.
void DwgSession::drawAttdef(const DrawItem& it) {
  const auto* t = std::get_if<DwgAttdef>(&it.d);
  if (t == nullptr) return;
  std::string shown;
  if (insertDepth_ == 0) {
    if (nested_) return;
    shown = t->tag;
  } else if ((t->flags & 2) != 0 && (t->flags & 1) == 0) {
    shown = t->value;
  } else {
    attdefs_.push_back({t->tag, t->flags, {t->at[0], t->at[1], t->at[2]}, t->style, it.h.layer});
    return;
  }
  drawText(it.h, t->style, shown, t->at, t->align, t->height, t->widthFactor, t->rotation, t->oblique,
           t->generation, t->hJustify, t->vJustify, it.ez, 5, false);
}

// An attribute, with what its definition of the same tag gives it; an
// invisible one is not drawn.
void DwgSession::drawAttrib(const DrawItem& it) {
  const auto* t = std::get_if<DwgAttrib>(&it.d);
  if (t == nullptr) return;
  DwgEntityHeader hh = it.h;
  uint8_t flags = t->flags;
  int8_t style = t->style;
  double anchor[3] = {t->at[0], t->at[1], t->at[2]};
  const AttdefEntry* match = nullptr;
  // There is no early exit, so of several definitions with the same tag the last one counts.
  for (const AttdefEntry& a : attdefs_)
    if (a.tag == t->tag) match = &a;
  if (match != nullptr) {
    // An entity of another kind than kAttrib takes flags, style and layer from the definition; a
    // kAttrib keeps its own and takes the definition's position. The invisible test comes
    // afterwards, so it sees the flags that finally apply.
    if (it.h.kind != kAttrib) {
      flags = match->flags;
      style = match->style;
      hh.layer = match->layer;
    } else {
      std::copy(match->at, match->at + 3, anchor);
    }
  }
  if ((flags & 1) != 0) return;
  const double align[2] = {anchor[0], anchor[1]};
  drawText(hh, style, t->value, anchor, align, t->height, t->widthFactor, t->rotation, t->oblique, t->generation,
           t->hJustify, t->vJustify, it.ez, 5, false);
}

// A polyline's header: its vertices follow up to the sequence's end.
void DwgSession::openPolyline(const DrawItem& it) {
  const auto* p = std::get_if<DwgPolyline>(&it.d);
  if (p == nullptr) return;
  polyOpen_ = true;
  polyHeader_ = it.h;
  poly_ = *p;
  vertices_.clear();
  bulgeSeen_ = overflowNoted_ = false;
  varyingWidth_ = p->startWidth != p->endWidth;
}

void DwgSession::addVertex(const DrawItem& it) {
  // A vertex that arrives with no polyline open is ignored.
  if (const auto* v = std::get_if<DwgVertex>(&it.d); v != nullptr && polyOpen_) polylineVertex(*v);
}

// The end of a sequence: the open polyline is drawn, and the attribute
// definitions kept around an insert's attributes come back.
void DwgSession::endSequence(const DrawItem& it) {
  if (polyOpen_) polylineEnd(it.space);
  if (keptAttdefs_) {
    attdefs_ = std::move(savedAttdefs_);
    savedAttdefs_.clear();
    keptAttdefs_ = false;
  }
}

void DwgSession::drawInsert(const DrawItem& it) {
  if (const auto* in = std::get_if<DwgInsert>(&it.d)) expandInsert(it.h, *in, it.space);
}

void DwgSession::drawDimension(const DrawItem& it) {
  if (const auto* m = std::get_if<DwgDimension>(&it.d)) expandDimension(it.h, *m, it.space);
}

void DwgSession::drawViewport(const DrawItem& it) {
  if (const auto* v = std::get_if<DwgViewport>(&it.d)) drawViewportFrame(it.h, *v);
}

// ---- The drawing steps ----

// One row per drawing step: the member function that draws the kinds that
// take it. Steps without a row (blocks and their ends) draw nothing.
constexpr DrawStepRow kDrawSteps[] = {
    {DwgStep::kLine, &DwgSession::drawLine},
    {DwgStep::kLine3d, &DwgSession::noteLine3d},
    {DwgStep::kPoint, &DwgSession::drawPoint},
    {DwgStep::kCircle, &DwgSession::drawCircle},
    {DwgStep::kEllipse, &DwgSession::drawEllipse},
    {DwgStep::kArc, &DwgSession::drawArc},
    {DwgStep::kTrace, &DwgSession::drawCorners},
    {DwgStep::kSolid, &DwgSession::drawCorners},
    {DwgStep::kFace, &DwgSession::drawFace},
    {DwgStep::kText, &DwgSession::drawTextEntity},
    {DwgStep::kShape, &DwgSession::drawShape},
    {DwgStep::kAttdef, &DwgSession::drawAttdef},
    {DwgStep::kAttrib, &DwgSession::drawAttrib},
    {DwgStep::kPolyline, &DwgSession::openPolyline},
    {DwgStep::kVertex, &DwgSession::addVertex},
    {DwgStep::kSeqend, &DwgSession::endSequence},
    {DwgStep::kInsert, &DwgSession::drawInsert},
    {DwgStep::kDimension, &DwgSession::drawDimension},
    {DwgStep::kViewport, &DwgSession::drawViewport},
};

const DrawStepRow* drawStepRow(DwgStep step) {
  for (const DrawStepRow& row : kDrawSteps)
    if (row.step == step) return &row;
  return nullptr;
}

}  // namespace tarvex::dwg
