/* Vector objects for clients: a vector layer's elements counted and walked
 * by object id, each described as a packed little-endian record of fixed
 * fields, and new elements placed from such records. The records cross to
 * client programs unchanged, so every width, offset and code here is fixed.
 * These requests have plain handlers only (no command of the execute
 * language). Placement records come from another process: every length,
 * count and string is checked against the bytes the block holds. */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Ends the walk: the first request gives it for a layer without elements, the next request after
// the last element.
constexpr int32_t kNoMoreObjects = -15;
// Placing an element under an id that already names one in the layer gives this code, before
// anything is built.
constexpr int32_t kIdTaken = -16;
constexpr int32_t kNoLayer = -45;
constexpr int32_t kRasterLayerKind = 1;
// Where the answers go.
constexpr size_t kCountOut = 51;
constexpr size_t kIdOut = 45;
constexpr size_t kSizeOut = 49;
constexpr size_t kDescAt = 55;
// The record header and its state flags.
constexpr size_t kHeaderSize = 16;
constexpr uint16_t kVisible = 0x10, kSelected = 0x08, kNew = 0x04, kDeleted = 0x02, kChanged = 0x01;
// Client object types.
enum ApiType : uint16_t {
  // 9 and 10 are accepted for placing and become ordinary polygons. Descriptions never use them: a
  // polygon is always told as 5.
  kGroup = 1, kArc = 2, kLine = 3, kPolyline = 4, kPolygon = 5, kText = 6, kEllipse = 7, kCircle = 8,
  kPolygon9 = 9, kPolygon10 = 10, kAnnotation = 11
};
// Fixed record sizes (one point for point lists, one zero for strings).
constexpr size_t kGroupSize = 19, kArcSize = 84, kLineSize = 68, kPolylineSize = 56, kPolygonSize = 62,
                 kTextSize = 169, kEllipseSize = 78, kAnnotationSize = 179;
// The fixed sizes count one point: 40 + 16 = 56 for a polyline and 46 + 16 = 62 for a polygon. A
// record without points still has room for one.
constexpr size_t kPolylinePoints = 40, kPolygonPoints = 46, kPointSize = 16;
// Field places inside records.
constexpr size_t kGroupName = 18, kTextString = 168, kAnnotationString = 178;
// Room of a group name and of a font name (without the terminator).
constexpr size_t kLongestGroupName = 40;
// The field has room for 80 characters and a terminator, with one byte to spare.
constexpr size_t kFontField = 82, kLongestFontName = 80;
// Units of an element's work coordinates.
constexpr double kXwork = 4096.0;

// Writes to the log only. The caller still has to return its own error code or throw.
void apiError(const char* text, int64_t value) {
  const std::string line = std::string("API Error: ") + text + " - #" + std::to_string(value);
  MSG_LogMsg_Named(-1, MSG_PLAIN_TEXT, reinterpret_cast<intptr_t>(line.c_str()), 0, "lmegf", __LINE__);
}

// Code tables: element value v (0 .. count - 1) is client value v + 1.
struct CodeTable {
  uint32_t count;
  const char* error;  // the description side's log text
};
constexpr CodeTable kRasterOp{3, "Unknown rasterop in _RasterOpToAPI"};
constexpr CodeTable kCapStyle{2, "Unknown cap style in _CapStyleToAPI"};
constexpr CodeTable kJoinStyle{2, "Unknown join style in _JoinStyleToAPI"};
constexpr CodeTable kFillStyle{6, "Unknown fill style in _FillStyleToAPI"};
constexpr CodeTable kPolyfill{2, "Unknown polyfill mode in _PolyfillModeToAPI"};
constexpr CodeTable kCurveStyle{2, "Unknown curve style in _CurveStyleToAPI"};
constexpr CodeTable kMirror{3, "Unknown mirror in _MirrorToAPI"};
constexpr CodeTable kAnnotationType{2, "Unknown annotation type in _AnnotationTypeToAPI"};
constexpr CodeTable kIconSize{4, "Unknown icon size in _IconSizeToAPI"};
constexpr CodeTable kHorizontal{6, "Unknown justification in _JustificationToAPI(H)"};
// Vertical justification: element value -> bits 4-5 of the client's word.
constexpr uint16_t kVertical[] = {0x20, 0x10, 0x30, 0x00};
// Client units 1-8 -> the element's unit codes.
constexpr uint32_t kUnits[] = {MPL_UNIT_INCH, MPL_UNIT_CM, MPL_UNIT_DOTS, MPL_UNIT_FOOT,
                               MPL_UNIT_MM,   MPL_UNIT_M,  MPL_UNIT_POINT, MPL_UNIT_TWIP};

// A description or placement stopped by a value outside a table.
struct CodeError {};

// A cap style of 1 becomes 2, while 2 is outside its table of two values, is logged and stops the
// whole description. describe catches the exception and turns it into API_ERR_FAILED.
uint16_t toApi(const CodeTable& t, uint32_t v) {
  if (v >= t.count) {
    apiError(t.error, v);
    throw CodeError{};
  }
  return static_cast<uint16_t>(v + 1);
}
// 0 must be refused before the subtraction, which would wrap round to a huge value. Nothing is
// logged on this side; placeVectorObject answers an invalid argument.
uint32_t fromApi(const CodeTable& t, uint16_t v) {
  if (v < 1 || v > t.count) throw CodeError{};
  return v - 1u;
}
// Four styles have client numbers of their own. Unlike the tables, a style not listed is not
// refused but passes through under its own number.
uint16_t lineStyleToApi(uint32_t v) {
  switch (v) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 253: return 4;
    default: return static_cast<uint16_t>(v);
  }
}
uint32_t lineStyleFromApi(uint16_t v) {
  switch (v) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 253;
    // The result is kept to 8 bits because it becomes the low byte of the element's style word,
    // and other codes are combined into the bits above it.
    default: return v & 0xFFu;
  }
}
// The low four bits hold the base face, 0 to 2, told as 1 to 3. The three flag bits come out in
// reverse order: 0xA1 gives base 2, with 0x80 told as 0x10 and 0x20 told as 0x40, so 0x52 in all.
uint16_t typefaceToApi(uint32_t v) {
  const uint32_t base = v & 0xFu;
  if (base > 2) {
    apiError("Unknown typeface in _TypefaceToAPI", v);
    throw CodeError{};
  }
  uint16_t r = static_cast<uint16_t>(base + 1);
  if (v & 0x80u) r |= 0x10;
  if (v & 0x40u) r |= 0x20;
  if (v & 0x20u) r |= 0x40;
  return r;
}
// The reverse of typefaceToApi: 0x52 gives 0xA1 again. Bits other than the base and the three
// flags are dropped without an error.
uint32_t typefaceFromApi(uint16_t v) {
  const uint32_t base = v & 0xFu;
  if (base < 1 || base > 3) throw CodeError{};
  uint32_t r = base - 1;
  if (v & 0x10u) r |= 0x80;
  if (v & 0x20u) r |= 0x40;
  if (v & 0x40u) r |= 0x20;
  return r;
}
// The justification word: horizontal bits 0-2, vertical bits 3-4.
uint16_t justificationToApi(uint32_t word) {
  // Word 10 has horizontal 2 and vertical 1, which gives 3 | 0x10 = 0x13. Higher bits of the word,
  // such as the mirror code, are left out here.
  return static_cast<uint16_t>(toApi(kHorizontal, word & 7u) | kVertical[(word >> 3) & 3u]);
}
// 0x13 gives 2 | 1 << 3 = 10. The table holds all four values the two vertical bits can take, so
// the loop below always finds a match; only the horizontal part can be refused.
uint32_t justificationFromApi(uint16_t v) {
  const uint32_t h = fromApi(kHorizontal, v & 0xFu);
  uint32_t vertical = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (kVertical[i] == (v & 0x30u)) vertical = i;
  return h | vertical << 3;
}
// The mirror code shares the word with the justification and sits in bits 7 to 9. readTextHead
// shifts it back to the same place.
uint32_t mirrorOf(uint32_t word) { return (word >> 7) & 7u; }

// The layer an id names and its vector data.
struct VectorLayer {
  void* layer = nullptr;
  EdtDesc* desc = nullptr;
  const MapRecord* map = nullptr;
};

// The layer of the id (a layer object, never through a window) with its
// edit descriptor; -45 for anything else.
int32_t resolveLayer(uint32_t id, VectorLayer* out) {
  void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(id));
  if (o == nullptr || OBJ_GetClass(o) != OBJCLASS_LAYER) return kNoLayer;
  // Only raster layers are refused by kind. Any other layer passes if it has an edit descriptor
  // with a root.
  if (DOC_GetProperty(o, PROP_KIND) == kRasterLayerKind) return kNoLayer;
  EdtDesc* desc = eel_GetEdtDesc(o);
  // Callers rely on this check: after API_OK both desc and its root may be used without another
  // test.
  if (desc == nullptr || desc->root == nullptr) return kNoLayer;
  out->layer = o;
  out->desc = desc;
  // A missing map is no error here, because counting and walking do without one. describe and
  // placeVectorObject need it and check it themselves.
  out->map = tarvex::tslViewGet<VPROP_MAP>(nullptr, o);
  return API_OK;
}

// The element of an id inside the layer's tree (a stale id names none).
ElementRecord* elementOf(const VectorLayer& l, uint32_t id) {
  // Id 0 names no element. In a placement record it stands for the root group, which the caller
  // handles before coming here.
  if (id == 0) return nullptr;
  auto* e = static_cast<ElementRecord*>(ELS_GetVectorObjectFromID(l.layer, id));
  if (e == nullptr) return nullptr;
  // Finding the id is not enough: the climb from parent to parent must reach this layer's root,
  // which shows that the element is still linked into the tree.
  for (const ElementRecord* p = e; p != nullptr; p = &EEL_GetParent(p)->hdr) {
    if (p == &l.desc->root->hdr) return e;
    // The loop's step takes the address of the parent's header, which needs a real parent, so an
    // element without one has to end the loop here.
    if (EEL_GetParent(p) == nullptr) break;
  }
  return nullptr;
}

// The id of an element met by the walk, registered when it has none; 0
// when registration fails.
uint32_t idOfWalked(const VectorLayer& l, ElementRecord* e) {
  const uint32_t id = ELS_GetIDFromVectorObject(l.layer, e);
  return id != 0 ? id : ELS_RegisterVectorObject(l.layer, 0, e);
}

// ---- Descriptions ----

// The client type of an element type, 0 for one without a record.
uint16_t apiTypeOf(int32_t type) {
  switch (type) {
    case ELT_GROUP: return kGroup;
    case ELT_ARC: return kArc;
    case ELT_LINE: return kLine;
    case ELT_POLYLINE: return kPolyline;
    // Rectangles and highlight rectangles are told as polygons, and their records are read through
    // PolygonElement in the same way.
    case ELT_RECTANGLE:
    case ELT_POLYGON:
    case ELT_HIGHLIGHT_RECTANGLE: return kPolygon;
    case ELT_TEXT: return kText;
    case ELT_ELLIPSE: return kEllipse;
    case ELT_CIRCLE: return kCircle;
    case ELT_ANNOTATION: return kAnnotation;
    default: return 0;
  }
}

// A null string counts as empty. The terminator is not included, since the fixed record sizes
// already hold one byte for it.
size_t stringSize(const char* s) { return s != nullptr ? strlen(s) : 0; }
// The points a record carries (its count field is 16 bits).
uint32_t pointCount(const MplPoint* points, uint32_t count) { return points != nullptr ? count & 0xFFFFu : 0; }

// The size of an element's record, 0 for a type without one.
size_t descriptionSize(const ElementRecord* e) {
  // The writer checks no bounds, so these sizes must cover all that describeBody writes. A text
  // "abc" takes 169 + 3 = 172 bytes.
  switch (apiTypeOf(e->type)) {
    case kGroup: return kGroupSize + stringSize(reinterpret_cast<const GroupElement*>(e)->name);
    case kArc: return kArcSize;
    case kLine: return kLineSize;
    case kPolyline: {
      const auto* p = reinterpret_cast<const PolylineElement*>(e);
      const uint32_t n = pointCount(p->points, p->count);
      // Three points give 40 + 48 = 88 bytes; no points give 56, the same as one.
      return kPolylinePoints + kPointSize * (n == 0 ? 1 : n);
    }
    case kPolygon: {
      const auto* p = reinterpret_cast<const PolygonElement*>(e);
      const uint32_t n = pointCount(p->points, p->count);
      return kPolygonPoints + kPointSize * (n == 0 ? 1 : n);
    }
    case kText: return kTextSize + stringSize(reinterpret_cast<const TextElement*>(e)->text);
    case kEllipse:
    case kCircle: return kEllipseSize;
    case kAnnotation: return kAnnotationSize + stringSize(reinterpret_cast<const AnnotationElement*>(e)->note);
    default: return 0;
  }
}

// A record being written: little-endian fields at fixed offsets.
class RecordWriter {
 public:
  // The vector must already have its full size: the offsets below are used unchecked and nothing
  // makes it grow.
  RecordWriter(std::vector<unsigned char>& bytes, const MapRecord* map) : b_(bytes), map_(map) {}
  void u16(size_t o, uint32_t v) { bo::putU16(b_.data() + o, static_cast<uint16_t>(v)); }
  void u32(size_t o, uint32_t v) { bo::putU32(b_.data() + o, v); }
  void f64(size_t o, double v) {
    uint64_t bits = 0;
    memcpy(&bits, &v, sizeof bits);
    // The bits are taken out by shifting, lowest byte first, so the record comes out the same
    // whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) b_[o + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  // Copies no terminator. It comes from the zeros that describe fills the record with.
  void text(size_t o, const char* s, size_t n) {
    if (s != nullptr && n != 0) memcpy(b_.data() + o, s, n);
  }
  // A measure in inches of the layer's map.
  void measure(size_t o, const Measurement& m) {
    Measurement in{};
    in.unit = MPL_UNIT_INCH;
    Measurement from = m;
    MPL_XlatMEAStoMEAS(&from, &in, map_);
    // Any unit is turned into inches here, so a description always has unit code 1 followed by the
    // value, 10 bytes in all. A placement may use any code from 1 to 8.
    u16(o, 1);
    f64(o + 2, in.value);
  }
  // A point: work units (rounded half away from zero) over the map's x
  // resolution.
  void point(size_t o, MplPoint p) {
    // The x resolution serves for both coordinates. At a resolution of 300 a stored 1228800 is 300
    // work units and is told as 1.0.
    const double res = MPL_GetXres(map_);
    f64(o, workOf(p.x) / res);
    f64(o + 8, workOf(p.y) / res);
  }

 private:
  static double workOf(int32_t v) {
    // The wider type keeps the negation and the added half from overflowing at the ends of the
    // 32-bit range. 2047 gives 0, 2048 gives 1 and -2048 gives -1.
    const int64_t x = v;
    return static_cast<double>(x >= 0 ? (x + 2048) / 4096 : -((-x + 2048) / 4096));
  }
  std::vector<unsigned char>& b_;
  const MapRecord* map_;
};

// Fills 20 bytes from o, so with o = 16 the type's own fields start at 36. The style word holds
// the line style in bits 0 to 7, the raster operation in 8 to 10 and the cap in 11 and 12;
// lineStyleWord puts it together again.
void describeLineAttrs(RecordWriter& w, size_t o, const Measurement& width, uint32_t colour, uint32_t style) {
  w.measure(o, width);
  w.u32(o + 10, colour);
  w.u16(o + 14, lineStyleToApi(style & 0xFFu));
  w.u16(o + 16, toApi(kRasterOp, (style >> 8) & 7u));
  w.u16(o + 18, toApi(kCapStyle, (style >> 11) & 3u));
}

// The text attribute fields shared by texts and annotations (the first
// 120 bytes of the block at o).
void describeTextHead(RecordWriter& w, size_t o, uint32_t colour, uint32_t typeface, const char* face,
                      const Measurement& height, const Measurement& width, int32_t rotation, uint32_t word) {
  w.u32(o, colour);
  w.u16(o + 4, typefaceToApi(typeface));
  // The length is limited because the face name need not be terminated within 80 characters. The
  // rest of the field stays zero and ends the name.
  w.text(o + 6, face, strnlen(face, kLongestFontName));
  w.measure(o + 88, height);
  w.measure(o + 98, width);
  // The element keeps tenths: 455 is told as 45.5. Placement multiplies by 10 again.
  w.f64(o + 108, rotation / 10.0);
  w.u16(o + 116, justificationToApi(word));
  w.u16(o + 118, toApi(kMirror, mirrorOf(word)));
}

void describeBody(RecordWriter& w, const ElementRecord* e) {
  switch (apiTypeOf(e->type)) {
    case kGroup: {
      const auto* g = reinterpret_cast<const GroupElement*>(e);
      w.u16(16, g->groupFlags & 7u);
      w.text(kGroupName, g->name, stringSize(g->name));
      break;
    }
    case kArc: {
      const auto* a = reinterpret_cast<const ArcElement*>(e);
      describeLineAttrs(w, 16, a->width, a->colour, a->style);
      // The arc's angles are kept in millionths, so 90000000 is told as 90.0.
      w.f64(36, a->startAngle / 1e6);
      w.f64(44, a->endAngle / 1e6);
      w.point(52, a->centre);
      // The record carries no radii but a second point, the centre moved by rx and ry. The sums
      // are made in 64 bits and limited to the 32-bit range; placement takes the centre off again.
      w.point(68, MplPoint{mpl_Int64ToInt32Sat(int64_t{a->centre.x} + a->rx),
                           mpl_Int64ToInt32Sat(int64_t{a->centre.y} + a->ry)});
      break;
    }
    case kLine: {
      const auto* l = reinterpret_cast<const LineElement*>(e);
      describeLineAttrs(w, 16, l->width, l->colour, l->style);
      w.point(36, l->start);
      w.point(52, l->end);
      break;
    }
    case kPolyline: {
      const auto* p = reinterpret_cast<const PolylineElement*>(e);
      describeLineAttrs(w, 16, p->width, p->colour, p->style);
      w.u16(36, toApi(kJoinStyle, (p->style >> 13) & 3u));
      const uint32_t n = pointCount(p->points, p->count);
      w.u16(38, n);
      for (uint32_t i = 0; i < n; ++i) w.point(kPolylinePoints + kPointSize * i, p->points[i]);
      break;
    }
    case kPolygon: {
      const auto* p = reinterpret_cast<const PolygonElement*>(e);
      w.measure(16, p->width);
      w.u32(26, p->lineColour);
      w.u32(30, p->fillColour);
      w.u16(34, lineStyleToApi(p->style & 0xFFu));
      w.u16(36, toApi(kFillStyle, (p->style >> 8) & 7u));
      // A polygon's style word is laid out differently from a polyline's: the join style is in
      // bits 11 and 12 here, where lines keep their cap, and in bits 13 and 14 there.
      w.u16(38, toApi(kJoinStyle, (p->style >> 11) & 3u));
      w.u16(40, toApi(kPolyfill, (p->style >> 13) & 1u));
      w.u16(42, toApi(kCurveStyle, (p->style >> 15) & 3u));
      const uint32_t n = pointCount(p->points, p->count);
      w.u16(44, n);
      for (uint32_t i = 0; i < n; ++i) w.point(kPolygonPoints + kPointSize * i, p->points[i]);
      break;
    }
    case kText: {
      const auto* t = reinterpret_cast<const TextElement*>(e);
      const TextAttributes& a = t->attr;
      describeTextHead(w, 16, a.colour, a.typeface, a.faceName, a.height, a.width, a.rotation, a.justification);
      w.f64(136, a.extraAngle / 10.0);
      // Bytes 144 to 151 lie between the angle and the position. No field is written there and
      // they stay zero.
      w.point(152, t->position);
      w.text(kTextString, t->text, stringSize(t->text));
      break;
    }
    case kEllipse:
    case kCircle: {
      const auto* el = reinterpret_cast<const EllipseElement*>(e);
      w.measure(16, el->width);
      w.u32(26, el->lineColour);
      w.u32(30, el->fillColour);
      w.u16(34, lineStyleToApi(el->style & 0xFFu));
      w.u16(36, toApi(kFillStyle, (el->style >> 8) & 7u));
      w.f64(38, el->rotation / 10.0);
      w.point(46, el->centre);
      w.point(62, el->corner);
      break;
    }
    case kAnnotation: {
      const auto* a = reinterpret_cast<const AnnotationElement*>(e);
      // An annotation has no separate justification word. Its state carries the justification and
      // mirror code in the same bits as a text's word, with two flags of its own in bits 10 and
      // 11.
      describeTextHead(w, 16, a->colour, a->typeface, a->faceName, a->height, a->width, a->angle, a->state);
      w.u16(136, (a->state >> 10) & 1u);
      w.u16(138, (a->state >> 11) & 1u);
      w.u16(156, a->iconIndex);
      // The cast turns a negative code into a very large one, so the table's upper bound refuses
      // it as well.
      w.u16(158, toApi(kIconSize, static_cast<uint32_t>(a->iconSizeCode)));
      w.point(160, a->position);
      w.u16(176, toApi(kAnnotationType, static_cast<uint32_t>(a->iconOnly)));
      w.text(kAnnotationString, a->note, stringSize(a->note));
      break;
    }
    default: break;
  }
}

uint16_t stateFlags(const ElementRecord* e) {
  uint16_t f = 0;
  if (e->flags & ELF_VISIBLE) f |= kVisible;
  if (e->flags & ELF_SELECTED) f |= kSelected;
  if (e->flags & ELF_DELETED) f |= kDeleted;
  // New wins over changed: an element with both marks is told as new only.
  if (e->flags & ELF_NEW)
    f |= kNew;
  else if (e->flags & ELF_MODIFIED)
    f |= kChanged;
  return f;
}

// The id of the group holding an element: 0 for the root group or a group
// without an id (none is registered here).
uint32_t parentId(const VectorLayer& l, const ElementRecord* e) {
  const GroupElement* g = EEL_GetParent(e);
  // A group marked GRF_MSTR is told as 0 just like the root, even though it is a different group.
  if (g == nullptr || g == l.desc->root || (g->groupFlags & GRF_MSTR) != 0) return 0;
  return ELS_GetIDFromVectorObject(l.layer, const_cast<GroupElement*>(g));
}

// The description of the element into bytes (its size); -1 for a type
// without a record or a value outside a table, logged.
int32_t describe(const VectorLayer& l, uint32_t id, const ElementRecord* e, std::vector<unsigned char>& bytes) {
  const size_t size = descriptionSize(e);
  // The size has to fit the record's 16-bit size field. For a text this allows 65535 - 169 = 65366
  // characters.
  if (size == 0 || size > 0xFFFF) {
    apiError("Unknown object type in IMPL_GetVectorObjectDescription", e->type);
    return API_ERR_FAILED;
  }
  // Must come before the writer is used, since measures and points are converted through the map.
  if (l.map == nullptr) {
    apiError("No mapptr found for layer in _XWorkPointToAPI", 0);
    return API_ERR_FAILED;
  }
  // The zeros matter: they end the strings, fill the bytes no field covers and stand in for the
  // point of an empty point list.
  bytes.assign(size, 0);
  RecordWriter w(bytes, l.map);
  w.u16(0, apiTypeOf(e->type));
  // placeVectorObject accepts only this value in the same field.
  w.u16(2, 1);
  w.u16(4, static_cast<uint32_t>(size));
  w.u16(6, stateFlags(e));
  w.u32(8, id);
  w.u32(12, parentId(l, e));
  try {
    describeBody(w, e);
  } catch (const CodeError&) {
    return API_ERR_FAILED;
  }
  return API_OK;
}

// ---- Placement ----

// A placement record: fields read within its length only.
class RecordReader {
 public:
  RecordReader(const unsigned char* p, size_t n, const MapRecord* map) : p_(p), n_(n), map_(map) {}
  size_t size() const { return n_; }
  // The bytes from o on (the caller keeps within the record).
  const unsigned char* at(size_t o) const { return p_ + o; }
  // A field that does not lie wholly inside the record reads as 0 instead of failing. For the
  // coded fields 0 is outside every table, so those are still refused.
  uint16_t u16(size_t o) const { return o + 2 <= n_ ? bo::getU16(p_ + o) : 0; }
  uint32_t u32(size_t o) const { return o + 4 <= n_ ? bo::getU32(p_ + o) : 0; }
  double f64(size_t o) const {
    if (o + 8 > n_) return 0.0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{p_[o + i]} << (8 * i);
    double v = 0.0;
    memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A string starting at o that ends inside the record; false when it
  // does not or is longer than limit.
  bool text(size_t o, size_t limit, std::string* out) const {
    if (o >= n_) return false;
    const char* s = reinterpret_cast<const char*>(p_ + o);
    const size_t len = strnlen(s, n_ - o);
    // A length equal to all the remaining bytes means that no terminator was found. An empty
    // string with its terminator is accepted.
    if (len == n_ - o || len > limit) return false;
    out->assign(s, len);
    return true;
  }
  Measurement measure(size_t o) const {
    const uint16_t unit = u16(o);
    // The code is checked before it serves as an index: 1 takes the first entry of kUnits, 8 the
    // last. The measure keeps the client's unit and is not converted.
    if (unit < 1 || unit > 8) throw CodeError{};
    Measurement m{};
    m.unit = kUnits[unit - 1];
    m.value = f64(o + 2);
    return m;
  }
  MplPoint point(size_t o) const {
    const double res = MPL_GetXres(map_);
    return MplPoint{xwork(f64(o) * res), xwork(f64(o + 8) * res)};
  }

 private:
  static int32_t xwork(double work) {
    // The value is first brought to a whole number of work units, then multiplied in 64 bits and
    // limited to 32. With a resolution of 300, 1.0 becomes 300 * 4096 = 1228800.
    return mpl_Int64ToInt32Sat(int64_t{mpl_DoubleToInt32Sat(work)} * static_cast<int64_t>(kXwork));
  }
  const unsigned char* p_;
  size_t n_;
  const MapRecord* map_;
};

// An element that owns what it holds until it is linked into the layer.
struct OwnedElement {
  // Any early return or exception while building destroys the element with what it already holds.
  // Whoever links it into a group must set this to null, or it would be destroyed while still in
  // use.
  ElementRecord* e = nullptr;
  ~OwnedElement() {
    if (e != nullptr) EEL_DestroyObject(e);
  }
};

// A copy of a string in a block of the element allocator's heap, or null.
char* copyText(const std::string& s) {
  // One byte more than the text is allocated; memcpy leaves it at the zero it came with, and this
  // ends the copy.
  auto* p = static_cast<char*>(RMM_CallocName(1, static_cast<uint32_t>(s.size() + 1), "lmegf", __LINE__));
  if (p != nullptr) memcpy(p, s.data(), s.size());
  return p;
}

// count points from offset o, or null when memory runs out.
MplPoint* readPoints(const RecordReader& r, size_t o, uint32_t count) {
  // An empty list still gets room for one point, so that null means nothing but a lack of memory.
  auto* pts = static_cast<MplPoint*>(RMM_CallocName(count == 0 ? 1 : count, sizeof(MplPoint), "lmegf", __LINE__));
  if (pts == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) pts[i] = r.point(o + kPointSize * i);
  return pts;
}

uint32_t lineStyleWord(const RecordReader& r, size_t o) {
  // Each code is checked on its own and shifted to its place. Line style 1, raster operation 1 and
  // cap 2 give 0 | 0 | 1 << 11 = 0x800.
  return lineStyleFromApi(r.u16(o + 14)) | fromApi(kRasterOp, r.u16(o + 16)) << 8 |
         fromApi(kCapStyle, r.u16(o + 18)) << 11;
}

// The text attribute fields shared by texts and annotations; -4 for a
// font name that does not end inside its field or is too long.
int32_t readTextHead(const RecordReader& r, size_t o, uint32_t* colour, uint32_t* typeface, char* face,
                     Measurement* height, Measurement* width, int32_t* rotation, uint32_t* word) {
  // The name ends inside its field and fits the element's.
  std::string name;
  // The field is taken without a check, so the record must reach byte o + 88. The fixed sizes of
  // texts and annotations see to that before the element is built.
  const RecordReader field(r.at(o + 6), kFontField, nullptr);
  if (!field.text(0, kLongestFontName, &name)) return API_ERR_INVALID_ARGUMENT;
  *colour = r.u32(o);
  *typeface = typefaceFromApi(r.u16(o + 4));
  // The target must have room for 81 bytes, since a name of 80 characters is accepted.
  memcpy(face, name.c_str(), name.size() + 1);
  *height = r.measure(o + 88);
  *width = r.measure(o + 98);
  *rotation = mpl_DoubleToInt32Sat(r.f64(o + 108) * 10.0);
  *word = justificationFromApi(r.u16(o + 116)) | fromApi(kMirror, r.u16(o + 118)) << 7;
  return API_OK;
}

// The element of a record; -4 for a value outside a table or a string
// that does not end inside the record, -2 when memory runs out.
int32_t buildElement(const RecordReader& r, uint16_t type, OwnedElement* out) {
  switch (type) {
    case kGroup: {
      std::string name;
      if (!r.text(kGroupName, kLongestGroupName, &name)) return API_ERR_INVALID_ARGUMENT;
      // The new element goes into out at once, so each later return or exception leaves it to be
      // destroyed by its owner.
      auto* g = reinterpret_cast<GroupElement*>(out->e = EEL_AllocObject(ELT_GROUP));
      if (g == nullptr) return API_ERR_NO_MEMORY;
      g->groupFlags = r.u16(16) & 7u;
      // An empty group name allocates nothing. Texts and annotations differ here: they get a block
      // of their own even for an empty string.
      if (!name.empty() && (g->name = copyText(name)) == nullptr) return API_ERR_NO_MEMORY;
      return API_OK;
    }
    case kArc: {
      auto* a = reinterpret_cast<ArcElement*>(out->e = EEL_AllocObject(ELT_ARC));
      if (a == nullptr) return API_ERR_NO_MEMORY;
      a->width = r.measure(16);
      a->colour = r.u32(26);
      a->style = lineStyleWord(r, 16);
      a->startAngle = mpl_DoubleToInt32Sat(r.f64(36) * 1e6);
      a->endAngle = mpl_DoubleToInt32Sat(r.f64(44) * 1e6);
      a->centre = r.point(52);
      const MplPoint second = r.point(68);
      // Turns the second point back into radii. The difference is made in 64 bits because two
      // far-apart points can exceed the 32-bit range.
      a->rx = mpl_Int64ToInt32Sat(int64_t{second.x} - a->centre.x);
      a->ry = mpl_Int64ToInt32Sat(int64_t{second.y} - a->centre.y);
      return API_OK;
    }
    case kLine: {
      auto* l = reinterpret_cast<LineElement*>(out->e = EEL_AllocObject(ELT_LINE));
      if (l == nullptr) return API_ERR_NO_MEMORY;
      l->width = r.measure(16);
      l->colour = r.u32(26);
      l->style = lineStyleWord(r, 16);
      l->start = r.point(36);
      l->end = r.point(52);
      return API_OK;
    }
    case kPolyline: {
      auto* p = reinterpret_cast<PolylineElement*>(out->e = EEL_AllocObject(ELT_POLYLINE));
      if (p == nullptr) return API_ERR_NO_MEMORY;
      p->width = r.measure(16);
      p->colour = r.u32(26);
      p->style = lineStyleWord(r, 16) | fromApi(kJoinStyle, r.u16(36)) << 13;
      const uint32_t n = r.u16(38);
      if ((p->points = readPoints(r, kPolylinePoints, n)) == nullptr) return API_ERR_NO_MEMORY;
      // The count is set only once the points exist, so a half-built element never claims points
      // it does not have.
      p->count = n;
      return API_OK;
    }
    case kPolygon:
    case kPolygon9:
    case kPolygon10: {
      auto* p = reinterpret_cast<PolygonElement*>(out->e = EEL_AllocObject(ELT_POLYGON));
      if (p == nullptr) return API_ERR_NO_MEMORY;
      p->width = r.measure(16);
      p->lineColour = r.u32(26);
      p->fillColour = r.u32(30);
      // The codes go to the same bits that describeBody reads. ELS_CLOSED is added to each
      // polygon, as the record has no field for it.
      p->style = lineStyleFromApi(r.u16(34)) | fromApi(kFillStyle, r.u16(36)) << 8 |
                 fromApi(kJoinStyle, r.u16(38)) << 11 | fromApi(kPolyfill, r.u16(40)) << 13 | ELS_CLOSED |
                 fromApi(kCurveStyle, r.u16(42)) << 15;
      const uint32_t n = r.u16(44);
      if ((p->points = readPoints(r, kPolygonPoints, n)) == nullptr) return API_ERR_NO_MEMORY;
      p->count = n;
      return API_OK;
    }
    case kText: {
      std::string text;
      if (!r.text(kTextString, SIZE_MAX, &text)) return API_ERR_INVALID_ARGUMENT;
      auto* t = reinterpret_cast<TextElement*>(out->e = EEL_AllocObject(ELT_TEXT));
      if (t == nullptr) return API_ERR_NO_MEMORY;
      TextAttributes& a = t->attr;
      const int32_t rc = readTextHead(r, 16, &a.colour, &a.typeface, a.faceName, &a.height, &a.width, &a.rotation,
                                      &a.justification);
      if (rc != API_OK) return rc;
      a.extraAngle = mpl_DoubleToInt32Sat(r.f64(136) * 10.0);
      t->position = r.point(152);
      if ((t->text = copyText(text)) == nullptr) return API_ERR_NO_MEMORY;
      return API_OK;
    }
    case kEllipse:
    case kCircle: {
      // Both types share one record layout and one structure; only the element type differs.
      const int32_t placed = type == kCircle ? ELT_CIRCLE : ELT_ELLIPSE;
      auto* el = reinterpret_cast<EllipseElement*>(out->e = EEL_AllocObject(placed));
      if (el == nullptr) return API_ERR_NO_MEMORY;
      el->width = r.measure(16);
      el->lineColour = r.u32(26);
      el->fillColour = r.u32(30);
      el->style = lineStyleFromApi(r.u16(34)) | fromApi(kFillStyle, r.u16(36)) << 8;
      el->rotation = mpl_DoubleToInt32Sat(r.f64(38) * 10.0);
      el->centre = r.point(46);
      el->corner = r.point(62);
      return API_OK;
    }
    case kAnnotation: {
      std::string text;
      if (!r.text(kAnnotationString, SIZE_MAX, &text)) return API_ERR_INVALID_ARGUMENT;
      auto* a = reinterpret_cast<AnnotationElement*>(out->e = EEL_AllocObject(ELT_ANNOTATION));
      if (a == nullptr) return API_ERR_NO_MEMORY;
      uint32_t word = 0;
      const int32_t rc =
          readTextHead(r, 16, &a->colour, &a->typeface, a->faceName, &a->height, &a->width, &a->angle, &word);
      if (rc != API_OK) return rc;
      a->state = word | (r.u16(136) != 0 ? ANN_CLOSED : 0u) | (r.u16(138) != 0 ? ANN_ICON_CENTRED : 0u);
      // Only the low 8 bits are kept, so an index of 258 becomes 2.
      a->iconIndex = static_cast<uint8_t>(r.u16(156));
      a->iconSizeCode = static_cast<int32_t>(fromApi(kIconSize, r.u16(158)));
      a->position = r.point(160);
      a->iconOnly = static_cast<int32_t>(fromApi(kAnnotationType, r.u16(176)));
      if ((a->note = copyText(text)) == nullptr) return API_ERR_NO_MEMORY;
      return API_OK;
    }
    default: return API_ERR_NO_OBJECT;
  }
}

// The fixed size of a record type, 0 for a type that cannot be placed.
size_t fixedSize(uint16_t type) {
  // The sizes here are minimums. Strings check their own end while being read, and point lists are
  // checked against their count in placeVectorObject.
  switch (type) {
    case kGroup: return kGroupSize;
    case kArc: return kArcSize;
    case kLine: return kLineSize;
    case kPolyline: return kPolylineSize;
    case kPolygon:
    case kPolygon9:
    case kPolygon10: return kPolygonSize;
    case kText: return kTextSize;
    case kEllipse:
    case kCircle: return kEllipseSize;
    case kAnnotation: return kAnnotationSize;
    default: return 0;
  }
}

int32_t placeVectorObject(uint32_t layerId, const unsigned char* record, size_t length) {
  VectorLayer l;
  const int32_t resolved = resolveLayer(layerId, &l);
  if (resolved != API_OK) return resolved;
  // The header must be complete before the parent, id and type are read from it, because a short
  // record would read as zeros.
  if (length < kHeaderSize) return API_ERR_INVALID_ARGUMENT;
  if (l.map == nullptr) {
    apiError("No mapptr found for layer in _PointToEGFXWork", 0);
    return API_ERR_FAILED;
  }
  const RecordReader r(record, length, l.map);
  GroupElement* parent = l.desc->root;
  // Parent 0 means the root group. Any other id must name a group inside this layer's own tree.
  if (const uint32_t pid = r.u32(12); pid != 0) {
    ElementRecord* p = elementOf(l, pid);
    if (p == nullptr || p->type != ELT_GROUP) return API_ERR_NO_OBJECT;
    parent = reinterpret_cast<GroupElement*>(p);
  }
  const uint32_t id = r.u32(8);
  // With id 0 the element is placed without an id and gets one when a walk first meets it.
  if (id != 0 && ELS_GetVectorObjectFromID(l.layer, id) != nullptr) return kIdTaken;
  const uint16_t type = r.u16(0);
  const size_t fixed = fixedSize(type);
  if (fixed == 0) return API_ERR_NO_OBJECT;
  if (r.u16(2) != 1) return API_ERR_FAILED;
  if (length < fixed) return API_ERR_INVALID_ARGUMENT;
  // The fixed size covers one point only, so the count is checked as well: three points need 40 +
  // 48 = 88 bytes.
  if (type == kPolyline && length < kPolylinePoints + kPointSize * size_t{r.u16(38)}) return API_ERR_INVALID_ARGUMENT;
  if ((type == kPolygon || type == kPolygon9 || type == kPolygon10) &&
      length < kPolygonPoints + kPointSize * size_t{r.u16(44)})
    return API_ERR_INVALID_ARGUMENT;

  OwnedElement built;
  int32_t rc = API_OK;
  try {
    rc = buildElement(r, type, &built);
  } catch (const CodeError&) {
    rc = API_ERR_INVALID_ARGUMENT;
  }
  if (rc != API_OK) return rc;  // the half-built element goes with `built`
  ElementRecord* e = built.e;
  // Visibility is the one state a client can set; the other state bits of the record are ignored.
  if (r.u16(6) & kVisible)
    e->flags |= ELF_VISIBLE;
  else
    e->flags &= ~ELF_VISIBLE;
  EEL_CalcObjectMer(l.map, e);
  // Registering comes before linking. If it fails, the element still belongs to built and is
  // destroyed, and the layer's tree has not been touched.
  if (id != 0 && ELS_RegisterVectorObject(l.layer, id, e) != id) return API_ERR_NO_MEMORY;
  // From here on the layer owns the element.
  built.e = nullptr;
  EEL_AppendObject(parent, e);
  Mer m{};
  // The new element can reach beyond its group, so its rectangle is added to that of each group up
  // to the root.
  if (EEL_GetObjectMer(e, &m, l.map) == 0)
    for (GroupElement* g = parent; g != nullptr; g = EEL_GetParent(&g->hdr)) EEL_ExpandMer(&g->mer, &m);
  // The marks are cleared so that a description tells the element as neither new nor changed. The
  // change is recorded for the layer as a whole instead.
  e->flags &= ~(ELF_NEW | ELF_MODIFIED);
  l.desc->dirty = 1;
  return API_OK;
}

}  // namespace

int32_t plainGetVectorObjectCount(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetVectorObjectCount;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 4) || !b.holds(kCountOut, 4)) return API_ERR_INVALID_ARGUMENT;
  VectorLayer l;
  const int32_t r = resolveLayer(b.get32(row.at("layer")), &l);
  if (r != API_OK) return r;
  int32_t count = 0;
  if (TSL_GetVectorObjectCount(l.layer, &count) != 0) return kNoLayer;
  b.put32(kCountOut, static_cast<uint32_t>(count));
  return API_OK;
}

int32_t plainGetFirstVectorObjectID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetFirstVectorObjectID;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 4)) return API_ERR_INVALID_ARGUMENT;
  VectorLayer l;
  const int32_t r = resolveLayer(b.get32(row.at("layer")), &l);
  if (r != API_OK) return r;
  ElementRecord* e = nullptr;
  if (TSL_GetFirstVectorObject(l.layer, &e) != 0) return kNoLayer;
  if (e == nullptr) return kNoMoreObjects;
  const uint32_t id = idOfWalked(l, e);
  if (id == 0) return API_ERR_NO_MEMORY;
  b.put32(kIdOut, id);
  return API_OK;
}

int32_t plainGetNextVectorObjectID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetNextVectorObjectID;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 8)) return API_ERR_INVALID_ARGUMENT;
  VectorLayer l;
  const int32_t r = resolveLayer(b.get32(row.at("layer")), &l);
  if (r != API_OK) return r;
  // The element the client names must still be in the tree. One removed since the last request
  // gives -45, not the code for the end of the walk.
  ElementRecord* after = elementOf(l, b.get32(row.at("object")));
  if (after == nullptr) return kNoLayer;
  ElementRecord* e = nullptr;
  if (TSL_GetNextVectorObject(l.layer, after, &e) != 0) return kNoLayer;
  if (e == nullptr) return kNoMoreObjects;
  const uint32_t id = idOfWalked(l, e);
  if (id == 0) return API_ERR_NO_MEMORY;
  b.put32(kIdOut, id);
  return API_OK;
}

int32_t plainGetVectorObjectDescSize(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetVectorObjectDescSize;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 8)) return API_ERR_INVALID_ARGUMENT;
  VectorLayer l;
  const int32_t r = resolveLayer(b.get32(row.at("layer")), &l);
  if (r != API_OK) return r;
  const ElementRecord* e = elementOf(l, b.get32(row.at("object")));
  if (e == nullptr) return API_ERR_NO_OBJECT;
  const size_t size = descriptionSize(e);
  // The same limits as in describe, so a size is given only for an element that fits a record. The
  // description can still fail later on a value outside a table or a missing map.
  if (size == 0 || size > 0xFFFF) {
    apiError("Unknown object type in _GetVectorObjectDescSize", e->type);
    return API_ERR_FAILED;
  }
  b.put16(kSizeOut, static_cast<uint16_t>(size));
  return API_OK;
}

int32_t plainGetVectorObjectDescription(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetVectorObjectDescription;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 12)) return API_ERR_INVALID_ARGUMENT;
  // The buffer must lie inside the block.
  const uint16_t room = b.get16(row.at("size"));
  if (!b.holds(row.at("size"), room)) return API_ERR_INVALID_ARGUMENT;
  VectorLayer l;
  int32_t r = resolveLayer(b.get32(row.at("layer")), &l);
  if (r != API_OK) return r;
  const uint32_t id = b.get32(row.at("object"));
  const ElementRecord* e = elementOf(l, id);
  if (e == nullptr) return API_ERR_NO_OBJECT;
  std::vector<unsigned char> bytes;
  // The record is built outside the block, so a failure half-way leaves the client's buffer as it
  // was.
  r = describe(l, id, e, bytes);
  if (r != API_OK) return r;
  // A buffer that is too small gets nothing, not a cut record. The size request tells beforehand
  // how much room is needed.
  if (bytes.size() > room) return API_ERR_NO_MEMORY;
  b.putBytes(kDescAt, bytes.data(), bytes.size());
  b.put16(kSizeOut, static_cast<uint16_t>(bytes.size()));
  return API_OK;
}

int32_t plainPlaceVectorObject(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPlaceVectorObject;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 4) || !b.holds(row.at("length"), 2)) return API_ERR_INVALID_ARGUMENT;
  // The record must lie inside the block.
  const uint16_t length = b.get16(row.at("length"));
  if (!b.holds(row.at("data"), length)) return API_ERR_INVALID_ARGUMENT;
  // The record is read where it lies in the block; length is the bound for all reading and has
  // just been checked against the block.
  return placeVectorObject(b.get32(row.at("layer")), b.at(row.at("data")), length);
}

}  // namespace tarvex::api
