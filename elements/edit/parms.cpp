/* The common attributes of the selection, in the layout of the drawing
 * tools' defaults: reading merges every selected element into the section
 * of its kind (a value where all agree, "multiple" where they differ,
 * "unassigned" where none of the kind is selected); applying writes every
 * field that holds a real value back into the selected elements. */
#include <cstdio>
#include <cstring>

#include "edit.h"
#include "tarvex02.h"

namespace tarvex::eel {
namespace {

// Reading and applying share one ToolPrefs layout in which reserved marker values stand beside
// real ones. For reading, EEL_InitParms sets the markers, then a walk over the selection calls
// getParms to merge each element in. For applying, a second walk calls setParms, which skips
// markers, and then refreshes the boxes. Both directions use targetOf to choose the section by
// element type and penFields to reach the pen fields by type class, so a new type has to be known
// to both. Style words are handled as separate bit groups, each with its own markers.
constexpr uint32_t kColourUnassigned = 0x8100000u;
constexpr uint32_t kColourMultiple = 0x8000000u;
// The markers of a measurement sit in its unit, so its value can be any number.
constexpr uint32_t kMeasureUnassigned = 255;
constexpr uint32_t kMeasureMultiple = 254;
// Used for the typeface fields.
constexpr uint32_t kFlagsUnassigned = 255;
constexpr uint32_t kFlagsMultiple = 254;
// Angles use negative markers, so -1 and -2 cannot be applied as rotations.
constexpr int32_t kAngleUnassigned = -1;
constexpr int32_t kAngleMultiple = -2;
// The two highest 16-bit numbers are reserved, so an icon with either index cannot be applied.
constexpr int32_t kIconUnassigned = 0xFFFF;
constexpr int32_t kIconMultiple = 0xFFFE;
// Face names carry their markers as text; a face with one of these names would be taken for the
// marker.
constexpr const char* kFaceUnassigned = "egf_unassigned";
constexpr const char* kFaceMultiple = "egf_multiple";

// A field of a style or state word with its two markers.
struct CodeGroup {
  // bits is the mask before shifting, and both markers must fit into it. kCap takes bits 11 and
  // 12, with 3 for unassigned and 2 for multiple, which leaves 0 and 1 as real values.
  uint32_t shift, bits, unassigned, multiple;
};
constexpr CodeGroup kLineStyle{0, 0xFF, 255, 254};
constexpr CodeGroup kOperation{8, 7, 7, 6};
constexpr CodeGroup kCap{11, 3, 3, 2};
constexpr CodeGroup kJoin{13, 3, 3, 2};
// Justification is split into bits 0 to 6 and bits 7 to 9, so one half can be multiple while the
// other still holds a value.
constexpr CodeGroup kJustLow{0, 0x7F, 0x40, 0x20};
constexpr CodeGroup kJustHigh{7, 7, 7, 6};
constexpr CodeGroup kPasteOperation{0, 7, 7, 6};

// Pens and shapes have no join group; only strokes carry it. The groups in each list must not
// overlap, since they are merged and written one by one.
constexpr CodeGroup kPenGroups[] = {kLineStyle, kOperation, kCap};
constexpr CodeGroup kStrokeGroups[] = {kLineStyle, kOperation, kCap, kJoin};
constexpr CodeGroup kJustGroups[] = {kJustLow, kJustHigh};

// For kPenGroups this gives 0xFF | 0x700 | 0x1800 = 0x1FFF; the join group adds 0x6000, making
// 0x7FFF for strokes.
template <size_t N>
uint32_t unassignedWord(const CodeGroup (&groups)[N]) {
  uint32_t w = 0;
  for (const CodeGroup& g : groups) w |= g.unassigned << g.shift;
  return w;
}

uint32_t groupOf(uint32_t word, const CodeGroup& g) { return (word >> g.shift) & g.bits; }
// Masks the value to the width of the group, so neighbouring groups keep their bits.
void setGroup(uint32_t& word, const CodeGroup& g, uint32_t v) {
  word = (word & ~(g.bits << g.shift)) | ((v & g.bits) << g.shift);
}

// Merging: an unassigned field takes the element's value, a multiple one
// stays, a differing one becomes multiple.
template <typename T>
void merge(T& p, T f, T unassigned, T multiple) {
  // Values 5, 5 and 7 take the field from unassigned to 5, leave it at 5, then turn it to
  // multiple, where it stays for the rest of the walk.
  if (p == unassigned)
    p = f;
  else if (p != multiple && p != f)
    p = multiple;
}
// The unit decides the state. Lengths are not converted, so equal lengths in different units count
// as different; on a difference the value is reset to 0.0.
void mergeMeasure(Measurement& p, const Measurement& f) {
  const uint32_t unit = p.unit;
  if (unit == kMeasureUnassigned) {
    p = f;
  } else if (unit != kMeasureMultiple) {
    const double pv = p.value, fv = f.value;
    if (f.unit != unit || !(pv == fv)) p = Measurement{kMeasureMultiple, 0.0};
  }
}
// Each group is merged alone. Merging 0x0801 into 0x0001 keeps line style 1 and operation 0, while
// caps 0 and 1 differ and become 2, giving 0x1001. Bits outside the listed groups stay as they
// were.
template <size_t N>
void mergeGroups(uint32_t& p, uint32_t f, const CodeGroup (&groups)[N]) {
  for (const CodeGroup& g : groups) {
    uint32_t v = groupOf(p, g);
    merge(v, groupOf(f, g), g.unassigned, g.multiple);
    setGroup(p, g, v);
  }
}
// Compares at most 80 characters and ends the copy with a zero in the last byte, which the strcmp
// calls of later merges rely on.
void mergeFace(char (&p)[81], const char (&f)[81]) {
  if (std::strcmp(p, kFaceUnassigned) == 0) {
    std::memcpy(p, f, sizeof p);
    p[80] = '\0';
  } else if (std::strcmp(p, kFaceMultiple) != 0 && strncmp(p, f, 80) != 0) {
    std::snprintf(p, sizeof p, "%s", kFaceMultiple);
  }
}

// Applying: only real values are written.
bool real(uint32_t v, uint32_t unassigned, uint32_t multiple) { return v != unassigned && v != multiple; }
void applyColour(uint32_t& e, uint32_t p) {
  if (real(p, kColourUnassigned, kColourMultiple)) e = p;
}
void applyMeasure(Measurement& e, const Measurement& p) {
  if (real(p.unit, kMeasureUnassigned, kMeasureMultiple)) e = p;
}
// A group that holds a marker leaves the element's bits alone, so a mixed cap survives while a new
// line style is written. Bits outside the groups are kept too.
template <size_t N>
void applyGroups(uint32_t& e, uint32_t p, const CodeGroup (&groups)[N]) {
  for (const CodeGroup& g : groups) {
    const uint32_t v = groupOf(p, g);
    if (real(v, g.unassigned, g.multiple)) setGroup(e, g, v);
  }
}
void applyAngle(int32_t& e, int32_t p) {
  if (p != kAngleUnassigned && p != kAngleMultiple) e = p;
}
void applyFace(char (&e)[81], const char (&p)[81]) {
  if (std::strcmp(p, kFaceUnassigned) != 0 && std::strcmp(p, kFaceMultiple) != 0) {
    std::memcpy(e, p, sizeof e);
    e[80] = '\0';
  }
}

// The caller passes the style word because pens and strokes start with different groups
// unassigned.
void initPen(ToolPen& p, uint32_t style) { p = ToolPen{Measurement{kMeasureUnassigned, 0.0}, kColourUnassigned, style}; }
void initShape(ToolShapePen& p) {
  p = ToolShapePen{Measurement{kMeasureUnassigned, 0.0}, kColourUnassigned, kColourUnassigned,
                   unassignedWord(kPenGroups)};
}

// The section of a type (a stroke pen, a shape pen, or one of the others).
enum class Section { kNone, kPen, kStroke, kArrow, kShape, kEllipse, kPaste, kText, kAnnotation, kIcon };

// Points into the ToolPrefs given to targetOf. pen is set for kPen and kStroke, shape for kShape
// and kEllipse; both are null for the other sections.
struct Target {
  Section section = Section::kNone;
  ToolPen* pen = nullptr;
  ToolShapePen* shape = nullptr;
};

Target targetOf(ToolPrefs& p, int32_t type) {
  switch (type) {
    case ELT_LINE: return {Section::kPen, &p.line};
    case ELT_ARC: return {Section::kPen, &p.arc};
    case ELT_ARROW: return {Section::kArrow};
    case ELT_POLYLINE: return {Section::kStroke, &p.polyline};
    case ELT_SKETCH: return {Section::kStroke, &p.sketch};
    case ELT_ERASE_STROKE: return {Section::kStroke, &p.rubout};
    case ELT_HIGHLIGHT_STROKE: return {Section::kStroke, &p.highlighter};
    // The cut, erase, highlight and hotspot forms share the section of the plain shape, so a
    // selection of a circle and a cut circle is merged into one set of values.
    case ELT_CIRCLE: case ELT_CUT_CIRCLE: case ELT_ERASE_CIRCLE: case ELT_HIGHLIGHT_CIRCLE: case ELT_HOTSPOT_CIRCLE:
      return {Section::kShape, nullptr, &p.circle};
    case ELT_ELLIPSE: case ELT_CUT_ELLIPSE: case ELT_ERASE_ELLIPSE: case ELT_HIGHLIGHT_ELLIPSE:
    case ELT_HOTSPOT_ELLIPSE:
      // Ellipses have a section of their own because they also carry a rotation.
      return {Section::kEllipse, nullptr, &p.ellipse};
    case ELT_RECTANGLE: case ELT_CUT_RECTANGLE: case ELT_ERASE_RECTANGLE: case ELT_HIGHLIGHT_RECTANGLE:
    case ELT_HOTSPOT_RECTANGLE:
      return {Section::kShape, nullptr, &p.box};
    case ELT_POLYGON: case ELT_CUT_POLYGON: case ELT_ERASE_POLYGON: case ELT_HIGHLIGHT_POLYGON:
    case ELT_HOTSPOT_POLYGON:
      return {Section::kShape, nullptr, &p.polygon};
    case ELT_PASTE: return {Section::kPaste};
    case ELT_TEXT: return {Section::kText};
    case ELT_ANNOTATION: return {Section::kAnnotation};
    case ELT_ICON: case ELT_HOTSPOT_ICON: return {Section::kIcon};
    // Types without a case get kNone and are neither read nor changed.
    default: return {};
  }
}

// The pen fields of an element record of a stroke or shape class.
struct PenFields {
  Measurement* width = nullptr;
  uint32_t* colour = nullptr;
  uint32_t* fill = nullptr;
  uint32_t* style = nullptr;
};

// Chooses by type class, while targetOf goes by type. fill stays null for lines, arcs and
// polylines, and all four pointers are null for other classes, so callers check width or fill
// before using the rest.
PenFields penFields(ElementRecord* e) {
  switch (typeClass(e->type)) {
    case ELC_LINE: {
      auto* l = reinterpret_cast<LineElement*>(e);
      return {&l->width, &l->colour, nullptr, &l->style};
    }
    case ELC_ARC: {
      auto* a = reinterpret_cast<ArcElement*>(e);
      return {&a->width, &a->colour, nullptr, &a->style};
    }
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      return {&p->width, &p->colour, nullptr, &p->style};
    }
    case ELC_ELLIPSE: {
      auto* l = reinterpret_cast<EllipseElement*>(e);
      return {&l->width, &l->lineColour, &l->fillColour, &l->style};
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      return {&p->width, &p->lineColour, &p->fillColour, &p->style};
    }
    default: return {};
  }
}

void getParms(ElementRecord* e, ToolPrefs& p) {
  const Target t = targetOf(p, e->type);
  const PenFields f = penFields(e);
  switch (t.section) {
    case Section::kPen:
    case Section::kStroke:
      // The section comes from the type and the fields from the class, so the pointer is checked
      // before it is used.
      if (f.width == nullptr) return;
      mergeMeasure(t.pen->width, *f.width);
      merge(t.pen->colour, *f.colour, kColourUnassigned, kColourMultiple);
      if (t.section == Section::kPen)
        mergeGroups(t.pen->style, *f.style, kPenGroups);
      else
        mergeGroups(t.pen->style, *f.style, kStrokeGroups);
      break;
    case Section::kShape:
    case Section::kEllipse:
      if (f.fill == nullptr) return;
      mergeMeasure(t.shape->width, *f.width);
      merge(t.shape->lineColour, *f.colour, kColourUnassigned, kColourMultiple);
      merge(t.shape->fillColour, *f.fill, kColourUnassigned, kColourMultiple);
      mergeGroups(t.shape->style, *f.style, kPenGroups);
      if (t.section == Section::kEllipse && typeClass(e->type) == ELC_ELLIPSE)
        merge(p.ellipseRotation, reinterpret_cast<EllipseElement*>(e)->rotation, kAngleUnassigned, kAngleMultiple);
      break;
    case Section::kArrow: {
      if (typeClass(e->type) != ELC_ARROW) return;
      auto* a = reinterpret_cast<ArrowElement*>(e);
      // An unassigned width means that no arrow has been merged yet. This must be read before the
      // width is merged below, which would make the first arrow look like a later one.
      const bool first = p.arrow.width.unit == kMeasureUnassigned;
      // The solid flag has no marker values: the first arrow sets it, and a later arrow that
      // differs clears it.
      if (first)
        p.arrow.style = (p.arrow.style & ~ELS_ARROW_SOLID) | (a->style & ELS_ARROW_SOLID);
      else if ((p.arrow.style & ELS_ARROW_SOLID) != (a->style & ELS_ARROW_SOLID))
        p.arrow.style &= ~ELS_ARROW_SOLID;
      mergeMeasure(p.arrow.width, a->width);
      mergeMeasure(p.arrow.headLength, a->headSize);
      merge(p.arrow.colour, a->colour, kColourUnassigned, kColourMultiple);
      mergeGroups(p.arrow.style, a->style, kPenGroups);
      break;
    }
    case Section::kPaste: {
      auto* x = reinterpret_cast<PasteElement*>(e);
      merge(p.pasteColour, x->colour, kColourUnassigned, kColourMultiple);
      // The braces form an array with one group, so mergeGroups can be used for a single field.
      mergeGroups(p.pasteOperation, x->mode, {kPasteOperation});
      break;
    }
    case Section::kText: {
      if (typeClass(e->type) != ELC_TEXT) return;
      const TextAttributes& a = reinterpret_cast<TextElement*>(e)->attr;
      merge(p.text.colour, a.colour, kColourUnassigned, kColourMultiple);
      merge(p.text.typeface, a.typeface, kFlagsUnassigned, kFlagsMultiple);
      mergeFace(p.text.faceName, a.faceName);
      mergeMeasure(p.text.height, a.height);
      mergeMeasure(p.text.width, a.width);
      merge(p.text.rotation, a.rotation, kAngleUnassigned, kAngleMultiple);
      // The two halves merge apart: objects that agree in bits 0 to 6 but differ in bits 7 to 9
      // keep the common low part and get 6 in the high part.
      mergeGroups(p.text.justification, a.justification, kJustGroups);
      break;
    }
    case Section::kAnnotation: {
      auto* a = reinterpret_cast<AnnotationElement*>(e);
      ToolAnnotation& n = p.annotation;
      merge(n.colour, a->colour, kColourUnassigned, kColourMultiple);
      merge(n.typeface, a->typeface, kFlagsUnassigned, kFlagsMultiple);
      mergeFace(n.faceName, a->faceName);
      mergeMeasure(n.height, a->height);
      mergeMeasure(n.width, a->width);
      merge(n.angle, a->angle, kAngleUnassigned, kAngleMultiple);
      // The low ten bits of the state are laid out like a justification word, so the same groups
      // apply; the remaining state bits are not merged.
      mergeGroups(n.state, a->state, kJustGroups);
      break;
    }
    case Section::kIcon:
      // The id is converted to a signed number to match iconIndex and its markers.
      merge(p.iconIndex, static_cast<int32_t>(reinterpret_cast<IconElement*>(e)->iconId), kIconUnassigned,
            kIconMultiple);
      break;
    case Section::kNone: break;
  }
}

// Mirror of getParms: each field goes through an apply helper or a marker test, so unassigned and
// multiple values leave the element as it is.
void setParms(ElementRecord* e, const ToolPrefs& cp) {
  auto& p = const_cast<ToolPrefs&>(cp);  // targetOf hands out pointers; nothing is written
  const Target t = targetOf(p, e->type);
  const PenFields f = penFields(e);
  switch (t.section) {
    case Section::kPen:
    case Section::kStroke:
      if (f.width == nullptr) return;
      applyMeasure(*f.width, t.pen->width);
      applyColour(*f.colour, t.pen->colour);
      if (t.section == Section::kPen)
        applyGroups(*f.style, t.pen->style, kPenGroups);
      else
        applyGroups(*f.style, t.pen->style, kStrokeGroups);
      break;
    case Section::kShape:
    case Section::kEllipse:
      if (f.fill == nullptr) return;
      applyMeasure(*f.width, t.shape->width);
      applyColour(*f.colour, t.shape->lineColour);
      applyColour(*f.fill, t.shape->fillColour);
      applyGroups(*f.style, t.shape->style, kPenGroups);
      if (t.section == Section::kEllipse && typeClass(e->type) == ELC_ELLIPSE)
        applyAngle(reinterpret_cast<EllipseElement*>(e)->rotation, p.ellipseRotation);
      break;
    case Section::kArrow: {
      if (typeClass(e->type) != ELC_ARROW) return;
      auto* a = reinterpret_cast<ArrowElement*>(e);
      applyMeasure(a->width, p.arrow.width);
      applyMeasure(a->headSize, p.arrow.headLength);
      applyColour(a->colour, p.arrow.colour);
      applyGroups(a->style, p.arrow.style, kPenGroups);
      // This flag has no marker, so it is copied from the section every time, after the groups
      // have been written.
      a->style = (a->style & ~ELS_ARROW_SOLID) | (p.arrow.style & ELS_ARROW_SOLID);
      break;
    }
    case Section::kPaste: {
      auto* x = reinterpret_cast<PasteElement*>(e);
      applyColour(x->colour, p.pasteColour);
      applyGroups(x->mode, p.pasteOperation, {kPasteOperation});
      break;
    }
    case Section::kText: {
      if (typeClass(e->type) != ELC_TEXT) return;
      TextAttributes& a = reinterpret_cast<TextElement*>(e)->attr;
      applyColour(a.colour, p.text.colour);
      applyGroups(a.justification, p.text.justification, kJustGroups);
      if (real(p.text.typeface, kFlagsUnassigned, kFlagsMultiple)) a.typeface = p.text.typeface;
      applyFace(a.faceName, p.text.faceName);
      applyMeasure(a.height, p.text.height);
      applyMeasure(a.width, p.text.width);
      applyAngle(a.rotation, p.text.rotation);
      break;
    }
    case Section::kAnnotation: {
      auto* a = reinterpret_cast<AnnotationElement*>(e);
      const ToolAnnotation& n = p.annotation;
      applyColour(a->colour, n.colour);
      // Changes only the low ten bits, and of those only the half that holds a real value; the
      // other state bits stay.
      applyGroups(a->state, n.state, kJustGroups);
      if (real(n.typeface, kFlagsUnassigned, kFlagsMultiple)) a->typeface = n.typeface;
      applyFace(a->faceName, n.faceName);
      applyMeasure(a->height, n.height);
      applyMeasure(a->width, n.width);
      applyAngle(a->angle, n.angle);
      break;
    }
    case Section::kIcon:
      if (p.iconIndex != kIconUnassigned && p.iconIndex != kIconMultiple)
        reinterpret_cast<IconElement*>(e)->iconId = static_cast<uint32_t>(p.iconIndex);
      break;
    case Section::kNone: break;
  }
}

// Lives on the stack of EEL_SetSelectedObjectsParms and only borrows both pointers for the walk.
struct SetWalk {
  const ToolPrefs* parms;
  const MapRecord* map;
};

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

// Fills a local ToolPrefs and copies it out whole, so the buffer must hold sizeof(ToolPrefs) bytes
// and its former content is lost.
TARVEX_API void EEL_InitParms(void* parms) {
  if (parms == nullptr) return;
  ToolPrefs p{};
  const uint32_t pen = unassignedWord(kPenGroups);
  const uint32_t stroke = unassignedWord(kStrokeGroups);
  initPen(p.line, pen);
  initPen(p.arc, pen);
  p.arrow = ToolArrowPen{Measurement{kMeasureUnassigned, 0.0}, Measurement{kMeasureUnassigned, 0.0},
                         kColourUnassigned, pen};
  initPen(p.polyline, stroke);
  initPen(p.sketch, stroke);
  initPen(p.rubout, stroke);
  initPen(p.highlighter, stroke);
  // The highlighter starts with the real operation 1 instead of the marker 7. The first highlight
  // stroke is therefore compared with 1, and a different operation gives multiple (6).
  setGroup(p.highlighter.style, kOperation, 1);
  initShape(p.circle);
  p.circleRuntime = 0;
  initShape(p.ellipse);
  p.ellipseRotation = kAngleUnassigned;
  initShape(p.box);
  initShape(p.polygon);
  // targetOf never leads to eraseArea, highlightArea or cutCopy, nor to hotspot and dimension
  // further down, so their pens keep the unassigned markers through a read.
  p.eraseArea.tool = 0;
  initShape(p.eraseArea.pen);
  p.highlightArea.tool = 255;
  initShape(p.highlightArea.pen);
  p.cutCopy.tool = 0;
  initShape(p.cutCopy.pen);
  p.pasteColour = kColourUnassigned;
  // The group has shift 0, so its marker 7 is already the complete word.
  p.pasteOperation = kPasteOperation.unassigned;
  TextAttributes& t = p.text;
  t.colour = kColourUnassigned;
  t.typeface = kFlagsUnassigned;
  std::snprintf(t.faceName, sizeof t.faceName, "%s", kFaceUnassigned);
  t.height = t.width = Measurement{kMeasureUnassigned, 0.0};
  t.rotation = kAngleUnassigned;
  t.justification = unassignedWord(kJustGroups);
  ToolAnnotation& n = p.annotation;
  n.colour = kColourUnassigned;
  n.typeface = kFlagsUnassigned;
  std::snprintf(n.faceName, sizeof n.faceName, "%s", kFaceUnassigned);
  n.height = n.width = Measurement{kMeasureUnassigned, 0.0};
  n.angle = kAngleUnassigned;
  n.state = unassignedWord(kJustGroups);
  initShape(p.hotspot.area);
  p.iconIndex = kIconUnassigned;
  p.dimension.pen = ToolArrowPen{Measurement{kMeasureUnassigned, 0.0}, Measurement{kMeasureUnassigned, 0.0},
                                 kColourUnassigned, pen};
  p.dimension.typeface = kFlagsUnassigned;
  std::snprintf(p.dimension.faceName, sizeof p.dimension.faceName, "%s", kFaceUnassigned);
  p.dimension.height = p.dimension.width = Measurement{kMeasureUnassigned, 0.0};
  p.dimension.rotation = kAngleUnassigned;
  std::memcpy(parms, &p, sizeof p);
}

TARVEX_API int32_t EEL_Callback_GetObjectParms(void*, ElementRecord* element, void* data, EnumState*) {
  if (element != nullptr && data != nullptr) getParms(element, *static_cast<ToolPrefs*>(data));
  return 0;
}

// Types without a section return before the box and the flags are touched.
TARVEX_API int32_t EEL_Callback_SetObjectParms(void*, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr) return 0;
  noteElementChange();
  const auto* w = static_cast<const SetWalk*>(data);
  if (targetOf(const_cast<ToolPrefs&>(*w->parms), element->type).section == Section::kNone) return 0;
  setParms(element, *w->parms);
  // Widths, text heights and rotations can change the extent of an element, so its box is
  // calculated after the values are written.
  recalcMer(element, w->map);
  EEL_SetObjectFlags(element, 0x2020);
  return 0;
}

// The markers must be in place before the walk, since merge takes the first element's value only
// from an unassigned field. Without a layer description, root or buffer it returns 0 and writes
// nothing.
TARVEX_API int32_t EEL_GetSelectedObjectsParms(void* layer, void* parms) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr || parms == nullptr) return 0;
  EEL_InitParms(parms);
  return EEL_EnumerateObject(layer, &desc->root->hdr, 0x7134, EEL_Callback_GetObjectParms, parms);
}

// Uses the same walk flags as the read, so both choose elements by the same rule.
TARVEX_API void EEL_SetSelectedObjectsParms(void* layerView, const void* parms) {
  EdtDesc* desc = eel_GetEdtDesc(layerView);
  if (desc == nullptr || desc->root == nullptr || parms == nullptr) return;
  SetWalk w{static_cast<const ToolPrefs*>(parms), viewMap(layerView)};
  EEL_EnumerateObject(layerView, &desc->root->hdr, 0x7134, EEL_Callback_SetObjectParms, &w);
  // The root's box is recalculated once, after the walk, when the elements have their new boxes.
  EEL_CalcObjectMer(w.map, &desc->root->hdr);
}

}  // extern "C"
