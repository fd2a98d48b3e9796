/* Selecting elements and moving, rotating and scaling them: each operation
 * is one walk whose callback changes an element's coordinates by its class,
 * recomputes its MER, widens its group's MER and counts the selected
 * elements touched, so that the measurement window can show the one element
 * concerned or say that several are. All arithmetic on coordinates is done
 * in 64 bits or doubles and brought back with saturation. */
#include <cmath>
#include <cstdlib>

#include "../core/walk.h"
#include "edit.h"
#include "tarvex03.h"
#include "tarvex06.h"
#include "tarvex09.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Slightly below pi/180 and paired with kRadToTenths, which is ten divided by this value; change
// the two together.
constexpr double kDegToRad = 0.01745329251888889;
// Lies a little above 1800/pi, so a right angle from atan2 comes out just over 900 and still
// truncates to 900, not 899.
constexpr double kRadToTenths = 572.9577951654373;

// Null means that reportMeasure calls EDT_ObjectMeasure; a hook takes the place of that call.
EelMeasureHook gMeasureHook = nullptr;

// The selected elements touched by one selection or transform walk.
struct SelectionCount {
  // The element the measurement window shows if it turns out to be the only one.
  ElementRecord* first = nullptr;
  int32_t count = 0;
};

// Only a repeat of the first element is recognised. That is enough, because the callers ask just
// whether the count is one or more than one: A, A gives 1, while A, B, B gives 3 and still means
// several.
void countSelected(SelectionCount& sc, ElementRecord* e) {
  if ((e->flags & ELF_SELECTED) == 0 || e == sc.first) return;
  if (sc.first == nullptr) sc.first = e;
  ++sc.count;
}

// Sine and cosine of the last rotation angle, kept between calls.
struct RotationCache {
  int32_t angle = 0;
  double sine = 0.0;
  double cosine = 1.0;
  // False until the first rotation on this thread, so the initial angle 0 is not taken for a
  // computed entry.
  bool valid = false;
};
// One per thread, so no lock is needed. A walk turns all its points by one angle and computes sine
// and cosine once.
thread_local RotationCache gRotation;

// The angle is in tenths of a degree and is turned into its negative, 360 degrees minus the angle.
// For 900 theta is 270 degrees, the sine -1 and the cosine practically 0, so a point at (100, 0)
// from the centre goes to (0, -100).
void rotationOf(int32_t angle, double& s, double& c) {
  if (!gRotation.valid || gRotation.angle != angle) {
    const double theta = (360.0 - angle / 10.0) * kDegToRad;
    gRotation = RotationCache{angle, std::sin(theta), std::cos(theta), true};
  }
  s = gRotation.sine;
  c = gRotation.cosine;
}

MplPoint rotatePoint(int32_t angle, const MplPoint& centre, const MplPoint& p) {
  // Angle 0 returns the point untouched and leaves the cached angle in place.
  if (angle == 0) return p;
  double s = 0.0, c = 1.0;
  rotationOf(angle, s, c);
  // The differences are taken in doubles, since two 32-bit coordinates can lie further apart than
  // an int32_t holds.
  const double dx = static_cast<double>(p.x) - centre.x;
  const double dy = static_cast<double>(p.y) - centre.y;
  // The offset is truncated before the centre is added, so rounding goes towards the centre on
  // both sides of it; satd then limits the sum to the coordinate range.
  return MplPoint{satd(centre.x + std::trunc(dx * c - dy * s)), satd(centre.y + std::trunc(dx * s + dy * c))};
}

// The origin stays fixed and the offset from it is truncated towards it. With origin 100 and
// factor 0.5, 107 becomes 103 and 93 becomes 97.
MplPoint scalePoint(const MplPoint& o, double sx, double sy, const MplPoint& p) {
  return MplPoint{satd(o.x + std::trunc((static_cast<double>(p.x) - o.x) * sx)),
                  satd(o.y + std::trunc((static_cast<double>(p.y) - o.y) * sy))};
}

// Brings a tenths-of-a-degree sum into 0 to 3599.
int32_t wrapTenths(int64_t sum) {
  // The remainder keeps the sign of the sum: -100 stays -100 here and becomes 3500 on the next
  // line.
  sum %= 3600;
  if (sum < 0) sum += 3600;
  return static_cast<int32_t>(sum);
}

bool uniformScale(double sx, double sy) {
  const double d = 8192.0 - std::trunc(sx / sy * 8192.0);
  return d >= -1.0 && d <= 1.0;
}

// A line has one width for all directions, so it changes only when both factors agree. The value
// is scaled in its own unit and truncated, 5 by 0.5 giving 2, and the absolute value keeps it
// positive when both factors are negative.
void scaleWidth(Measurement& w, double sx, double sy) {
  if (!uniformScale(sx, sy)) return;
  const double v = std::fabs(std::trunc(sx * w.value));
  w.value = std::isfinite(v) ? v : 0.0;
}

// What one transform walk carries.
struct Transform {
  // The kind decides which of the fields below are meaningful; makeTransform leaves the others
  // zero.
  enum Kind { kMove, kRotate, kScale } kind;
  void* view;
  const MapRecord* map;
  int32_t dx, dy;
  // The centre of a rotation or the origin of a scaling.
  MplPoint centre;
  int32_t angle;
  int32_t followed;
  double sx, sy;
  SelectionCount selection;
};

// Polylines and polygons may come with a null point list, which is skipped here and in the two
// functions below.
void movePoints(MplPoint* pts, uint32_t n, const Transform& t) {
  if (pts == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) pts[i] = addPoint(pts[i], t.dx, t.dy);
}
void rotatePoints(MplPoint* pts, uint32_t n, const Transform& t) {
  if (pts == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) pts[i] = rotatePoint(t.angle, t.centre, pts[i]);
}
void scalePoints(MplPoint* pts, uint32_t n, const Transform& t) {
  if (pts == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) pts[i] = scalePoint(t.centre, t.sx, t.sy, pts[i]);
}
// Chooses the operation by the kind of the walk. This lets rotateElement pass classes made only of
// points to moveElement and have them rotated.
void eachPoint(MplPoint* pts, uint32_t n, const Transform& t) {
  switch (t.kind) {
    case Transform::kMove: movePoints(pts, n, t); break;
    case Transform::kRotate: rotatePoints(pts, n, t); break;
    case Transform::kScale: scalePoints(pts, n, t); break;
  }
}

// Serves moves, and rotations of the classes that rotateElement does not treat itself. Paste and
// formatted text add dx and dy directly, so they are right for moves only; rotateElement handles
// both before it gets here.
void moveElement(ElementRecord* e, const Transform& t) {
  switch (typeClass(e->type)) {
    case ELC_ARC: eachPoint(&reinterpret_cast<ArcElement*>(e)->centre, 1, t); break;
    case ELC_TEXT: eachPoint(&reinterpret_cast<TextElement*>(e)->position, 1, t); break;
    case ELC_ANNOTATION: eachPoint(&reinterpret_cast<AnnotationElement*>(e)->position, 1, t); break;
    case ELC_ICON: eachPoint(&reinterpret_cast<IconElement*>(e)->position, 1, t); break;
    // Reads two adjacent points of the record as an array, as the ellipse does from its centre and
    // the arrow with six points. The order of those fields in the structures must stay as it is.
    case ELC_LINE: eachPoint(&reinterpret_cast<LineElement*>(e)->start, 2, t); break;
    case ELC_ELLIPSE: eachPoint(&reinterpret_cast<EllipseElement*>(e)->centre, 2, t); break;
    case ELC_ARROW: eachPoint(&reinterpret_cast<ArrowElement*>(e)->start, 6, t); break;
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      eachPoint(p->points, p->count, t);
      break;
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      eachPoint(p->points, p->count, t);
      break;
    }
    case ELC_PASTE: {
      auto* p = reinterpret_cast<PasteElement*>(e);
      p->rect.x0 = sat(int64_t{p->rect.x0} + t.dx);
      p->rect.x1 = sat(int64_t{p->rect.x1} + t.dx);
      p->rect.y0 = sat(int64_t{p->rect.y0} + t.dy);
      p->rect.y1 = sat(int64_t{p->rect.y1} + t.dy);
      break;
    }
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      // With this bit set a move leaves the placement alone; rotating and scaling do not test it.
      if ((f->flags & 1u) == 0) {
        f->placement.x = sat(int64_t{f->placement.x} + t.dx);
        f->placement.y = sat(int64_t{f->placement.y} + t.dy);
      }
      break;
    }
    default: break;
  }
}

// Puts a replacement made by a conversion after the element in its group.
// A walk that reported the element inside a group reaches the replacement
// next and rotates it then; otherwise (the element a walk started from, the
// child of a group turned as one element) it is rotated at once.
void replaceAndRotate(ElementRecord* e, ElementRecord* replacement, const Transform& t, EnumState* state) {
  EEL_ReplaceObject(EEL_GetParent(e), e, replacement);
  // Rotating here as well would turn the replacement twice, once now and once when the walk
  // reaches it.
  if (state != nullptr && state->currentGroup != nullptr) return;
  // Starts a walk of its own with its own Transform, so the selection count of the outer walk is
  // not touched. The replacement is a polyline or polygon and is not converted again.
  EEL_RotateObject(t.view, replacement, &t.centre, t.angle, 0);
  recalcMer(replacement, t.map);
}

// With equal radii the arc stays an arc: its centre turns and both angles shift. With unequal
// radii it is converted to a polyline, because the radii lie along the axes and cannot express a
// tilted ellipse.
void rotateArc(ElementRecord* e, const Transform& t, EnumState* state) {
  auto* a = reinterpret_cast<ArcElement*>(e);
  // Widened first, since the absolute value of the smallest int32_t does not fit in 32 bits.
  if (std::llabs(int64_t{a->rx}) == std::llabs(int64_t{a->ry})) {
    a->centre = rotatePoint(t.angle, t.centre, a->centre);
    a->startAngle = EEL_RotateXAngleByAngle(t.angle, a->startAngle);
    a->endAngle = EEL_RotateXAngleByAngle(t.angle, a->endAngle);
    return;
  }
  PolylineElement* poly = EEL_XlatArcToPolyline(a);
  // The replacement needs a group to be put into. Without one the new polyline is freed, the arc
  // keeps its old position and the failure is logged.
  if (poly == nullptr || EEL_GetParent(e) == nullptr) {
    if (poly != nullptr) EEL_FreeObject(&poly->hdr);
    MSG_LogMsg_Named(-1, MSG_ARC_ROTATE_FAILED, 0, 0, "eelrotat", __LINE__);
    return;
  }
  replaceAndRotate(e, &poly->hdr, t, state);
}

// The corner minus the centre gives the two half axes, with signs. Equal lengths mean a circle,
// which stays an ellipse element; others become a polygon under the same conditions as an arc.
void rotateEllipse(ElementRecord* e, const Transform& t, EnumState* state) {
  auto* el = reinterpret_cast<EllipseElement*>(e);
  const int64_t rx = int64_t{el->corner.x} - el->centre.x;
  const int64_t ry = int64_t{el->corner.y} - el->centre.y;
  if (std::llabs(rx) == std::llabs(ry)) {
    el->centre = rotatePoint(t.angle, t.centre, el->centre);
    el->rotation = 0;
    const int64_t r = std::llabs(rx);
    // The corner is laid out anew instead of being rotated: turning the offset (50, 50) by 45
    // degrees would give about (70, 0) and make the circle flat.
    el->corner = MplPoint{sat(el->centre.x + r), sat(el->centre.y + r)};
    return;
  }
  PolygonElement* poly = EEL_XlatEllipseToPolygon(el);
  if (poly == nullptr || EEL_GetParent(e) == nullptr) {
    if (poly != nullptr) EEL_FreeObject(&poly->hdr);
    MSG_LogMsg_Named(-1, MSG_ELLIPSE_ROTATE_FAILED, 0, 0, "eelrotat", __LINE__);
    return;
  }
  replaceAndRotate(e, &poly->hdr, t, state);
}

// Quarter turns of a colour raster.
int32_t quarterTurns(int32_t angle) {
  // Only these four angles are matched. Any other gives 0, and rotatePaste then leaves the
  // rotation as it is.
  switch (angle) {
    case 900: return 1;
    case 1800:
    case -1800: return 2;
    case -900: return 3;
    default: return 0;
  }
}

void rotatePaste(ElementRecord* e, const Transform& t) {
  auto* p = reinterpret_cast<PasteElement*>(e);
  // A raster of more than one bit per pixel only adds quarter turns to its rotation; its rectangle
  // is not changed here. The rest of the function is for the other rasters, which carry a free
  // angle.
  if (p->colourTable != nullptr && p->colourTable->bitsPerPixel > 1) {
    if (const int32_t q = quarterTurns(t.angle)) p->rotation = static_cast<uint8_t>(MPL_RotAdd(p->rotation, q));
    p->angle = 0;
    return;
  }
  // The rectangle is stored unrotated, with the angle applying about its first corner. So only
  // that corner is rotated and the other is carried along by the same shift. Turning x 100 to 150,
  // y 0 to 20 by 900 about (0, 0) gives x 0 to 50, y -100 to -80, with the size kept.
  const MplPoint corner = rotatePoint(t.angle, t.centre, MplPoint{p->rect.x0, p->rect.y0});
  // Must be taken before x0 and y0 are overwritten below.
  const int64_t dx = int64_t{corner.x} - p->rect.x0;
  const int64_t dy = int64_t{corner.y} - p->rect.y0;
  p->rect.x0 = corner.x;
  p->rect.y0 = corner.y;
  p->rect.x1 = sat(p->rect.x1 + dx);
  p->rect.y1 = sat(p->rect.y1 + dy);
  p->angle = wrapTenths(int64_t{p->angle} + t.angle);
}

void rotateElement(ElementRecord* e, const Transform& t, EnumState* state) {
  switch (typeClass(e->type)) {
    case ELC_ARC: rotateArc(e, t, state); break;
    case ELC_ELLIPSE: rotateEllipse(e, t, state); break;
    case ELC_TEXT: {
      auto* x = reinterpret_cast<TextElement*>(e);
      x->position = rotatePoint(t.angle, t.centre, x->position);
      // Saturated but not wrapped: 3500 turned by 200 is stored as 3700. The rotation of formatted
      // text is summed in the same way.
      x->attr.rotation = sat(int64_t{x->attr.rotation} + t.angle);
      break;
    }
    case ELC_PASTE: rotatePaste(e, t); break;
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      const MplPoint p = rotatePoint(t.angle, t.centre, MplPoint{f->placement.x, f->placement.y});
      f->placement.x = p.x;
      f->placement.y = p.y;
      f->placement.rotation = sat(int64_t{f->placement.rotation} + t.angle);
      break;
    }
    case ELC_ANNOTATION: break;  // keeps its position and orientation
    default: moveElement(e, t);  // the point lists of the other classes
  }
}

// Mirrors an arc angle (millionths of a degree) for the signs of the factors.
int32_t mirrorArcAngle(int32_t a, double sx, double sy) {
  // A negative sy maps the angle a to -a and a negative sx maps it to 180 degrees minus a, each
  // brought back to a positive value. For 30 degrees, sx < 0 gives 150, sy < 0 gives 330, and both
  // give 210, a half turn.
  int64_t v = a;
  if (sy < 0) v = -v;
  if (v < 0) v += 360000000;
  if (sx < 0) v = 180000000 - v;
  if (v < 0) v += 360000000;
  return sat(v);
}

// A text measure taken in dots and stored back in its own unit.
double toDots(const Measurement& m, const MapRecord* map) {
  // Unit 0 asks for dots. If the conversion fails the measure counts as 0.
  Measurement out{0, 0.0};
  if (MPL_XlatMEAStoMEAS(&m, &out, map) != 0) return 0.0;
  return out.value;
}
void fromDots(double dots, Measurement& m, const MapRecord* map) {
  if (!std::isfinite(dots)) dots = 0.0;
  const Measurement in{0, dots};
  Measurement out{m.unit, 0.0};
  // The unit stays the one the element had; if the conversion fails or gives no finite number, the
  // old value is kept.
  if (MPL_XlatMEAStoMEAS(&in, &out, map) == 0 && std::isfinite(out.value)) m.value = out.value;
}

// Height and width are scaled along the directions they have on the page. At rotation 0 the height
// takes sy and the width sx; at 900 they change places. In between both factors count: width 10 at
// 45 degrees with sx 2 and sy 1 becomes about 15.8. The rotation itself is not changed, and hypot
// keeps the sizes positive under negative factors.
void scaleText(ElementRecord* e, const Transform& t) {
  auto* x = reinterpret_cast<TextElement*>(e);
  x->position = scalePoint(t.centre, t.sx, t.sy, x->position);
  const int32_t h = x->attr.rotation;
  const double height = toDots(x->attr.height, t.map);
  const double width = toDots(x->attr.width, t.map);
  // The divisions by 10 are integer divisions, so the directions are taken in whole degrees.
  const double o = static_cast<double>((900 - int64_t{h}) / 10) * kDegToRad;
  const double g = static_cast<double>(h / 10) * kDegToRad;
  fromDots(std::hypot(std::sin(o) * height * t.sy, std::cos(o) * height * t.sx), x->attr.height, t.map);
  fromDots(std::hypot(std::sin(g) * width * t.sy, std::cos(g) * width * t.sx), x->attr.width, t.map);
}

// The second corner is stored unrotated, so it is first turned to where it really lies, then both
// corners are scaled, and the second is turned back about the new first corner. Scaling the stored
// rectangle directly would use the wrong axes for a rotated raster.
void scalePaste(ElementRecord* e, const Transform& t) {
  auto* p = reinterpret_cast<PasteElement*>(e);
  MplPoint first{p->rect.x0, p->rect.y0};
  MplPoint second = rotatePoint(p->angle, first, MplPoint{p->rect.x1, p->rect.y1});
  first = scalePoint(t.centre, t.sx, t.sy, first);
  second = scalePoint(t.centre, t.sx, t.sy, second);
  second = rotatePoint(sat(-int64_t{p->angle}), first, second);
  // The members of MplRect are in the order x0, x1, y0, y1.
  p->rect = MplRect{first.x, second.x, first.y, second.y};
}

void scaleElement(ElementRecord* e, const Transform& t) {
  switch (typeClass(e->type)) {
    case ELC_ARC: {
      auto* a = reinterpret_cast<ArcElement*>(e);
      // The radii are scaled through the point at centre plus radii, which must be taken before
      // the centre changes. Centre (100, 100) with radii 50 and 20, scaled by 2 and -1 about (0,
      // 0), gives centre (200, -100), corner (300, -120) and radii 100 and 20.
      const MplPoint corner{sat(int64_t{a->centre.x} + a->rx), sat(int64_t{a->centre.y} + a->ry)};
      a->centre = scalePoint(t.centre, t.sx, t.sy, a->centre);
      const MplPoint c2 = scalePoint(t.centre, t.sx, t.sy, corner);
      a->rx = sat(std::llabs(int64_t{c2.x} - a->centre.x));
      a->ry = sat(std::llabs(int64_t{c2.y} - a->centre.y));
      a->startAngle = mirrorArcAngle(a->startAngle, t.sx, t.sy);
      a->endAngle = mirrorArcAngle(a->endAngle, t.sx, t.sy);
      // One mirroring reverses the direction of the arc. With sx < 0, 30 to 60 degrees becomes 150
      // to 120, and the swap restores 120 to 150. Two mirrorings make a half turn and need no
      // swap.
      if ((t.sx < 0) != (t.sy < 0)) std::swap(a->startAngle, a->endAngle);
      scaleWidth(a->width, t.sx, t.sy);
      break;
    }
    case ELC_LINE: {
      auto* l = reinterpret_cast<LineElement*>(e);
      scalePoints(&l->start, 2, t);
      scaleWidth(l->width, t.sx, t.sy);
      break;
    }
    case ELC_ELLIPSE: {
      auto* l = reinterpret_cast<EllipseElement*>(e);
      scalePoints(&l->centre, 2, t);
      scaleWidth(l->width, t.sx, t.sy);
      break;
    }
    case ELC_ARROW: {
      auto* a = reinterpret_cast<ArrowElement*>(e);
      scalePoints(&a->start, 6, t);
      scaleWidth(a->width, t.sx, t.sy);
      break;
    }
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      scalePoints(p->points, p->count, t);
      scaleWidth(p->width, t.sx, t.sy);
      break;
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      scalePoints(p->points, p->count, t);
      scaleWidth(p->width, t.sx, t.sy);
      break;
    }
    case ELC_ANNOTATION: scalePoints(&reinterpret_cast<AnnotationElement*>(e)->position, 1, t); break;
    case ELC_ICON: scalePoints(&reinterpret_cast<IconElement*>(e)->position, 1, t); break;
    case ELC_TEXT: scaleText(e, t); break;
    case ELC_PASTE: scalePaste(e, t); break;
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      const MplPoint p = scalePoint(t.centre, t.sx, t.sy, MplPoint{f->placement.x, f->placement.y});
      f->placement.x = p.x;
      f->placement.y = p.y;
      // The factors accumulate in the placement, and recalcMer passes them on when it asks for the
      // new extent.
      f->placement.scaleX = static_cast<float>(f->placement.scaleX * t.sx);
      f->placement.scaleY = static_cast<float>(f->placement.scaleY * t.sy);
      break;
    }
    default: break;
  }
}

void changeElement(ElementRecord* e, Transform& t, EnumState* state);

// A group the walk does not enter (a hotspot group) changes with its
// children, as one element.
void changeClosedGroup(GroupElement* g, Transform& t) {
  ElementRecord* next = nullptr;
  for (ElementRecord* c = g->firstChild; c != nullptr; c = next) {
    next = c->next;  // a replacement lands after c and is already turned
    // A deleted child keeps its old coordinates.
    if ((c->flags & ELF_DELETED) != 0) continue;
    if (GroupElement* inner = asGroup(c))
      changeClosedGroup(inner, t);
    else
      changeElement(c, t, nullptr);
  }
  // Comes after the loop, when the children, inner groups included, have their new extents.
  EEL_CalcGroupMer(t.map, g);
}

void changeElement(ElementRecord* e, Transform& t, EnumState* state) {
  switch (t.kind) {
    case Transform::kMove: moveElement(e, t); break;
    case Transform::kRotate: rotateElement(e, t, state); break;
    case Transform::kScale: scaleElement(e, t); break;
  }
  // Tested after the change, because a rotation may have put a replacement in the element's place;
  // a deleted element gets no new MER.
  if ((e->flags & ELF_DELETED) == 0) recalcMer(e, t.map);
}

// The group MERs are rebuilt from the bottom up during the walk. A group is emptied when it is
// entered, its members widen it as they are changed, and when it is reported again its finished
// MER widens the group around it.
int32_t transformCallback(ElementRecord* element, Transform& t, EnumState* state) {
  if (element == nullptr) return 0;
  noteElementChange();
  GroupElement* current = state != nullptr ? asGroup(state->currentGroup) : nullptr;
  if (isWalkGroup(element)) {
    auto* g = reinterpret_cast<GroupElement*>(element);
    if (state != nullptr && state->inGroupCall) {
      // Expanding can only enlarge, so the old extent has to go before the members are added.
      // Returning here also keeps the group from being counted twice.
      setMerEmpty(&g->mer);
      return 0;
    }
    // A mask group shows its mask shape's extent.
    if ((g->groupFlags & GRF_MSK) != 0 && g->firstChild != nullptr)
      if (const Mer* m = storedMer(g->firstChild)) g->mer = *m;
    // Inside a mask group only a group flagged as mask may widen the MER.
    if (current != nullptr && !((current->groupFlags & GRF_MSK) != 0 && (element->flags & ELF_MASK) == 0))
      EEL_ExpandMer(&current->mer, &g->mer);
  } else {
    if (GroupElement* closed = asGroup(element))
      changeClosedGroup(closed, t);
    else
      changeElement(element, t, state);
    // No mask test is needed for single elements: the MER of a mask group is replaced by that of
    // its first child when the group is reported.
    if (current != nullptr)
      if (const Mer* m = storedMer(element)) EEL_ExpandMer(&current->mer, m);
  }
  EEL_SetObjectFlags(element, 0x2020);
  countSelected(t.selection, element);
  return 0;
}

// Neither flushes the history nor reports a measurement nor recomputes the root's MER, so
// replaceAndRotate can use it in the middle of another walk.
int32_t walkOne(void* view, ElementRecord* element, Transform& t, EnumCallback cb) {
  if (element == nullptr) return 0;
  return EEL_EnumerateObject(view, element, 0x79BC, cb, &t);
}

// After the walk the root's MER is computed afresh, then the measurement is reported: the element
// if it was the only one, null for several, and no call if nothing selected was touched. The undo
// and redo lists are emptied last, even if nothing changed.
int32_t walkSelection(void* view, Transform& t, EnumCallback cb) {
  EdtDesc* desc = eel_GetEdtDesc(view);
  if (desc == nullptr || desc->root == nullptr) return 0;
  const int32_t r = EEL_EnumerateObject(view, &desc->root->hdr, 0x79B4, cb, &t);
  EEL_CalcGroupMer(t.map, desc->root);
  if (t.selection.count == 1)
    reportMeasure(COM_GetActiveDocwin(), t.selection.first);
  else if (t.selection.count > 1)
    reportMeasure(COM_GetActiveDocwin(), nullptr);
  flushHistory(view);
  return r;
}

Transform makeTransform(Transform::Kind kind, void* view) {
  // Zeroes the factors too, so a scaling has to set both sx and sy, as scaleBy does.
  Transform t{};
  t.kind = kind;
  t.view = view;
  t.map = viewMap(view);
  return t;
}

Transform moveBy(void* view, int32_t dx, int32_t dy) {
  Transform t = makeTransform(Transform::kMove, view);
  t.dx = dx;
  t.dy = dy;
  return t;
}

// The angle is in tenths of a degree: 900 is a quarter turn.
Transform rotateBy(void* view, const MplPoint& centre, int32_t angle, int32_t followed) {
  Transform t = makeTransform(Transform::kRotate, view);
  t.centre = centre;
  t.angle = angle;
  t.followed = followed;
  return t;
}

Transform scaleBy(void* view, const MplPoint& origin, double sx, double sy) {
  Transform t = makeTransform(Transform::kScale, view);
  t.centre = origin;
  t.sx = sx;
  t.sy = sy;
  return t;
}

// The selection walks' state: the selected elements touched.
struct SelectWalk {
  // A null frame accepts each element the walk reports; select = 0 clears the flag instead of
  // setting it.
  SelectData data;
  SelectionCount selection;
  // Null when deselecting, where no measurement is reported from the walk.
  void* window;
};

// Whether the element's MER lies inside the frame (ends included), as
// EEL_ObjectInRect without a map answers it: a stored MER is read in place;
// groups and formatted text work theirs out first.
bool insideFrame(ElementRecord* e, const Mer& f) {
  const int32_t cls = classOf(e);
  if (cls == ELC_GROUP || cls == ELC_FORMATTED_TEXT) return EEL_ObjectInRect(e, &f, nullptr) != 0;
  if (e->type == ELT_NONE) return false;
  const Mer* m = merInPlace(e);
  if (m == nullptr || merEmpty(m)) return false;
  const auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  return within(m->xmin, f.xmin, f.xmax) && within(m->xmax, f.xmin, f.xmax) && within(m->ymin, f.ymin, f.ymax) &&
         within(m->ymax, f.ymin, f.ymax);
}

// A frame selection tests, inline and in integers, the elements whose MER is
// kept in their record; groups, formatted text and elements of type 0 go
// through the full callback, so the answer is the same.
struct FrameSelect {
  void* layer;
  // A reference, so the count made here is the one selectWalk reads after the walk.
  SelectWalk& walk;
  Mer frame;

  void operator()(ElementRecord* e, EnumState& state) {
    const auto t = static_cast<uint32_t>(e->type);
    // A type outside the table, negative ones included through the unsigned cast, gets offset -1
    // and is passed over.
    const TypeInfo info = t < kTypeInfo.size() ? kTypeInfo[t] : TypeInfo{0, -1};
    if (t == ELT_NONE || info.cls == ELC_GROUP || info.cls == ELC_FORMATTED_TEXT) {
      EEL_Callback_SetSelectedFlag(layer, e, &walk, &state);
      return;
    }
    if (info.merOffset < 0) return;
    const Mer& m = *reinterpret_cast<const Mer*>(reinterpret_cast<const char*>(e) + info.merOffset);
    // Must give the same answer as insideFrame; a change to the rule for one has to be made in
    // both.
    const Mer& f = frame;
    // Both ends of both ranges inside the frame's (ends included).
    const bool inside = (m.xmin >= f.xmin) & (m.xmin <= f.xmax) & (m.xmax >= f.xmin) & (m.xmax <= f.xmax) &
                        (m.ymin >= f.ymin) & (m.ymin <= f.ymax) & (m.ymax >= f.ymin) & (m.ymax <= f.ymax);
    if (!inside || merEmpty(&m)) return;
    e->flags |= ELF_SELECTED;
    // Has to come before countSelected, which sets first; the other way round nothing would be
    // reported.
    if (walk.selection.first == nullptr) reportMeasure(walk.window, e);
    countSelected(walk.selection, e);
  }
};

// The first selected element is reported during the walk. If more follow, the null report at the
// end replaces it; with just one, the first report stands.
void selectWalk(void* layer, ElementRecord* start, uint32_t mask, const Mer* frame, int32_t select) {
  if (start == nullptr) return;
  SelectWalk w{SelectData{frame, select}, SelectionCount{}, select ? COM_GetActiveDocwin() : nullptr};
  if (select && frame != nullptr) {
    FrameSelect report{layer, w, *frame};
    walkTree(start, mask, report);
  } else {
    EEL_EnumerateObject(layer, start, mask, EEL_Callback_SetSelectedFlag, &w);
  }
  if (select && w.selection.count > 1) reportMeasure(w.window, nullptr);
}

}  // namespace

// Empties undo and redo together. Selection changes call it as well as transforms of the
// selection, so neither can be followed by an undo of an earlier step.
void flushHistory(void* layerOrView) {
  if (EdtDesc* desc = eel_GetEdtDesc(layerOrView)) {
    eel_FlushList(&desc->undoList);
    eel_FlushList(&desc->redoList);
  }
}

void reportMeasure(void* window, ElementRecord* element) {
  if (gMeasureHook != nullptr)
    gMeasureHook(window, element);
  else
    EDT_ObjectMeasure(window, element);
}

// Recomputes the stored extent from the current coordinates, so it has to follow each change to
// them. A class without a calcMer function is left alone.
void recalcMer(ElementRecord* e, const MapRecord* map) {
  const int32_t cls = typeClass(e->type);
  if (cls == ELC_FORMATTED_TEXT) {
    auto* f = reinterpret_cast<FormattedTextElement*>(e);
    if (f->textObject == nullptr) return;
    // Starts from the present MER, which also stays in the record if the text object cannot give a
    // new one.
    MplRect out = toRect(f->mer);
    if (ETX_ObjGetMer(f->textObject, f->placement.x, f->placement.y, f->placement.scaleX, f->placement.scaleY,
                      f->placement.rotation, map, &out) == 0)
      f->mer = toMer(out);
    return;
  }
  if (cls == ELC_GROUP) {
    EEL_CalcGroupMer(map, reinterpret_cast<GroupElement*>(e));
    return;
  }
  const ClassOps* ops = classOps(cls);
  if (ops != nullptr && ops->calcMer != nullptr) ops->calcMer(e, map);
}

}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API void eel_SetMeasureHook(EelMeasureHook hook) { gMeasureHook = hook; }

TARVEX_API int32_t EEL_Callback_SetSelectedFlag(void*, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr) return 0;
  // The data must be the SelectWalk built by selectWalk, not a bare SelectData: the count and the
  // window are used too.
  auto* w = static_cast<SelectWalk*>(data);
  if (!w->data.select) {
    element->flags &= ~ELF_SELECTED;
    return 0;
  }
  if (w->data.frame != nullptr && !insideFrame(element, *w->data.frame)) return 0;
  element->flags |= ELF_SELECTED;
  if (w->selection.first == nullptr) reportMeasure(w->window, element);
  countSelected(w->selection, element);
  return 0;
}

TARVEX_API void EEL_SelectAll(void* layer) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return;
  selectWalk(layer, &desc->root->hdr, 0x7138, nullptr, 1);
  flushHistory(layer);
}

// Adds to the selection: elements outside the frame keep the flag they had. The measurement covers
// only what this call selected.
TARVEX_API void EEL_SelectByFrame(void* layer, const Mer* frame) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr || frame == nullptr) return;
  selectWalk(layer, &desc->root->hdr, 0x7138, frame, 1);
  flushHistory(layer);
}

TARVEX_API void EEL_SelectObject(void* layer, ElementRecord* element) {
  selectWalk(layer, element, 0x7138, nullptr, 1);
  flushHistory(layer);
}

TARVEX_API void EEL_DeselectAll(void* layer) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return;
  selectWalk(layer, &desc->root->hdr, 0x7134, nullptr, 0);
  // Clears the measurement, which the deselecting walk itself does not touch.
  reportMeasure(nullptr, nullptr);
  flushHistory(layer);
}

TARVEX_API void EEL_DeselectObject(void* layer, ElementRecord* element) {
  selectWalk(layer, element, 0x7134, nullptr, 0);
  // The flag can be cleared without a layer; then there is no history to flush.
  if (layer != nullptr) flushHistory(layer);
}

// The operation comes from the kind in the Transform, not from the callback, so this and the next
// two behave alike and need a Transform as data.
TARVEX_API int32_t EEL_Callback_MoveObject(void*, ElementRecord* element, void* data, EnumState* state) {
  if (data == nullptr) return 0;
  return transformCallback(element, *static_cast<Transform*>(data), state);
}
TARVEX_API int32_t EEL_Callback_RotateObject(void*, ElementRecord* element, void* data, EnumState* state) {
  if (data == nullptr) return 0;
  return transformCallback(element, *static_cast<Transform*>(data), state);
}
TARVEX_API int32_t EEL_Callback_ScaleObject(void*, ElementRecord* element, void* data, EnumState* state) {
  if (data == nullptr) return 0;
  return transformCallback(element, *static_cast<Transform*>(data), state);
}

TARVEX_API int32_t EEL_MoveObject(void* layerView, ElementRecord* element, int32_t dx, int32_t dy) {
  Transform t = moveBy(layerView, dx, dy);
  return walkOne(layerView, element, t, EEL_Callback_MoveObject);
}

TARVEX_API int32_t EEL_MoveSelectedObjects(void* layerView, int32_t dx, int32_t dy) {
  Transform t = moveBy(layerView, dx, dy);
  return walkSelection(layerView, t, EEL_Callback_MoveObject);
}

// An arc or ellipse with unequal axes is replaced in its group by a polyline or polygon, so after
// the call the element passed in may no longer be the one in use.
TARVEX_API int32_t EEL_RotateObject(void* layerView, ElementRecord* element, const MplPoint* centre, int32_t angle,
                                    int32_t followed) {
  if (centre == nullptr) return 0;
  Transform t = rotateBy(layerView, *centre, angle, followed);
  return walkOne(layerView, element, t, EEL_Callback_RotateObject);
}

TARVEX_API int32_t EEL_RotateSelectedObjects(void* layerView, const MplPoint* centre, int32_t angle,
                                             int32_t followed) {
  if (centre == nullptr) return 0;
  Transform t = rotateBy(layerView, *centre, angle, followed);
  return walkSelection(layerView, t, EEL_Callback_RotateObject);
}

TARVEX_API int32_t EEL_ScaleObject(void* layerView, ElementRecord* element, const MplPoint* origin, double sx,
                                   double sy) {
  if (origin == nullptr) return 0;
  Transform t = scaleBy(layerView, *origin, sx, sy);
  return walkOne(layerView, element, t, EEL_Callback_ScaleObject);
}

TARVEX_API int32_t EEL_ScaleSelectedObjects(void* layerView, const MplPoint* origin, double sx, double sy) {
  if (origin == nullptr) return 0;
  Transform t = scaleBy(layerView, *origin, sx, sy);
  return walkSelection(layerView, t, EEL_Callback_ScaleObject);
}

TARVEX_API void EEL_RotatePointByAngle(int32_t angle, const MplPoint* centre, MplPoint* point) {
  if (centre == nullptr || point == nullptr) return;
  *point = rotatePoint(angle, *centre, *point);
}

TARVEX_API int32_t EEL_RotateAngleByAngle(int32_t angle, int32_t value) {
  int64_t sum = int64_t{value} + angle;
  // Keeps a full turn as 3600 instead of 0: 3600 stays, 7200 becomes 3600 and 3700 becomes 100. A
  // negative sum goes to 0 to 3599, so -100 becomes 3500.
  if (sum > 3600) sum -= 3600 * ((sum - 1) / 3600);
  if (sum < 0) sum = wrapTenths(sum);
  return static_cast<int32_t>(sum);
}

TARVEX_API int32_t EEL_RotateXAngleByAngle(int32_t angle, int32_t value) {
  constexpr int64_t kFull = 360000000;
  // Tenths of a degree times 100000 are millionths: 900 added to 300000000 gives 390000000,
  // reduced below to 30000000.
  int64_t sum = int64_t{value} + int64_t{angle} * 100000;
  // Exactly 360 degrees is kept, so an arc from 0 to 270 degrees turned by 900 ends at 360 and not
  // at 0.
  if (sum > kFull) sum -= kFull * ((sum - 1) / kFull);
  if (sum < 0) {
    sum %= kFull;
    if (sum < 0) sum += kFull;
  }
  return static_cast<int32_t>(sum);
}

// Gives the direction from p1 to p2 in tenths of a degree, from -1800 to 1800, and 0 for equal
// points. The sign runs against rotatePoint: turning (100, 0) by 900 about (0, 0) gives (0, -100),
// whose direction here is -900.
TARVEX_API int32_t EEL_GetAngleFromPoints(const MplPoint* p1, const MplPoint* p2) {
  if (p1 == nullptr || p2 == nullptr || (p1->x == p2->x && p1->y == p2->y)) return 0;
  const double a = std::atan2(static_cast<double>(p2->y) - p1->y, static_cast<double>(p2->x) - p1->x);
  return static_cast<int32_t>(std::trunc(a * kRadToTenths));
}

}  // extern "C"
