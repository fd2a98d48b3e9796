// Tool defaults: the allocation of a window's tool state, the element
// defaults and dash table a tool draws with (the layer's, or the
// preferences' for a window without a layer), and the copy of the current
// tool's attributes into the sketch element at the start of each action.
#include <cstring>

#include "tarvex02.h"
#include "tool_rows.h"
#include "tools_internal.h"
#include "tarvex_messages.h"

namespace tarvex::edt {

// A null layer gives the preferences' tool block, any other layer the defaults held by its
// descriptor. The callers here cast either result to ToolPrefs, so both sources have to keep that
// one layout. A layer without a descriptor gives null, which every caller must test.
void* elementDefaults(void* layer) {
  if (layer == nullptr) return CFG_GetDefaults(CFG_GROUP_TOOL, 0);
  EdtDesc* desc = descOf(layer);
  return desc != nullptr ? desc->defaults : nullptr;
}

// The result points into the block from elementDefaults and is no copy, so it must not outlive
// that block. Null means that there is no block or that the type has no width there.
const Measurement* defaultsBlockWidth(void* layer, int32_t type) {
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
  if (p == nullptr) return nullptr;
  switch (type) {
    case ELT_RECTANGLE: return &p->box.width;
    case ELT_ARC: return &p->arc.width;
    case ELT_LINE: return &p->line.width;
    case ELT_ELLIPSE: return &p->ellipse.width;
    case ELT_ARROW: return &p->arrow.width;
    case ELT_POLYLINE: return &p->polyline.width;
    case ELT_POLYGON: return &p->polygon.width;
    // For text the character height takes the place of a pen width.
    case ELT_TEXT: return &p->text.height;
    case ELT_DIMENSION: return &p->dimension.pen.width;
    case ELT_CIRCLE: return &p->circle.width;
    case ELT_SKETCH: return &p->sketch.width;
    case ELT_ERASE_STROKE: return &p->rubout.width;
    case ELT_HIGHLIGHT_STROKE: return &p->highlighter.width;
    default: break;
  }
  // These ranges include both ends and rest on the numeric order of the ELT_ constants: a new type
  // numbered inside one gets that range's pen without any change here. A type named in the switch
  // has already returned, so its case wins over a range.
  if (type >= ELT_AREA_ERASE_TOOL && type <= ELT_ERASE_POLYGON) return &p->eraseArea.pen.width;
  if (type >= ELT_AREA_HIGHLIGHT_TOOL && type <= ELT_HIGHLIGHT_POLYGON) return &p->highlightArea.pen.width;
  if (type >= ELT_HOTSPOT_DATA && type <= ELT_HOTSPOT_POLYGON) return &p->hotspot.area.width;
  return nullptr;
}

namespace {

// Only the pen fields are written; the header and the geometry of the sketch stay as they are.
void copyPen(ToolTemplate* t, const ToolPen& pen) {
  t->sketch.line.width = pen.width;
  t->sketch.line.colour = pen.colour;
  t->sketch.line.style = pen.style;
}

// A pen into the polyline-class sketch of the freehand tools.
void copyStrokePen(ToolTemplate* t, const ToolPen& pen) {
  t->sketch.polyline.width = pen.width;
  t->sketch.polyline.colour = pen.colour;
  t->sketch.polyline.style = pen.style;
}

// A shape pen into an element of the polygon or ellipse class.
void copyShapePen(ToolTemplate* t, const ToolShapePen& pen) {
  // The class comes from the type already in the sketch, so the type must be set before the
  // defaults are copied. A sketch of another class is left unchanged.
  const int32_t cls = egf_TypeClass(t->sketch.hdr.type);
  if (cls == ELC_POLYGON) {
    t->sketch.polygon.width = pen.width;
    t->sketch.polygon.lineColour = pen.lineColour;
    t->sketch.polygon.fillColour = pen.fillColour;
    t->sketch.polygon.style = pen.style;
  } else if (cls == ELC_ELLIPSE) {
    // The style below is merged under the mask 0x7FF: a sketch style of 0x1805 with a pen style of
    // 0x0023 becomes 0x1823.
    EllipseElement& e = t->sketch.ellipse;
    e.width = pen.width;
    e.lineColour = pen.lineColour;
    e.fillColour = pen.fillColour;
    // Of the style word only the line style and the operation; the other
    // bits stay as the sketch has them.
    e.style = (e.style & ~0x7FFu) | (pen.style & 0x7FFu);
    // The rotation does not come from the pen; it is reset so that an angle left in the sketch is
    // not carried into the next ellipse.
    e.rotation = 0;
  }
}

}  // namespace

// The tool command's row picks the source pen, while copyShapePen picks the target fields by the
// sketch's type, so the command and the type must agree. Without a defaults block or a row the
// sketch keeps its old attributes.
void copyToolDefaults(ToolTemplate* t, void* layer) {
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
  if (p == nullptr) return;
  const ToolRow* row = toolRow(t->toolCommand);
  if (row == nullptr) return;
  switch (row->pen) {
    case Pen::Line: copyPen(t, p->line); return;
    case Pen::Arc:
      t->sketch.arc.width = p->arc.width;
      t->sketch.arc.colour = p->arc.colour;
      t->sketch.arc.style = p->arc.style;
      return;
    case Pen::Arrow:
      t->sketch.arrow.width = p->arrow.width;
      t->sketch.arrow.headSize = p->arrow.headLength;
      t->sketch.arrow.colour = p->arrow.colour;
      t->sketch.arrow.style = p->arrow.style;
      return;
    case Pen::Polyline:
      t->sketch.polyline.width = p->polyline.width;
      t->sketch.polyline.colour = p->polyline.colour;
      t->sketch.polyline.style = p->polyline.style;
      return;
    case Pen::SketchStroke: copyStrokePen(t, p->sketch); return;
    case Pen::RuboutStroke: copyStrokePen(t, p->rubout); return;
    case Pen::HighlighterStroke: copyStrokePen(t, p->highlighter); return;
    case Pen::Box: copyShapePen(t, p->box); return;
    case Pen::Circle: copyShapePen(t, p->circle); return;
    case Pen::Ellipse: copyShapePen(t, p->ellipse); return;
    case Pen::Polygon: copyShapePen(t, p->polygon); return;
    case Pen::EraseArea: copyShapePen(t, p->eraseArea.pen); return;
    case Pen::HighlightArea: copyShapePen(t, p->highlightArea.pen); return;
    case Pen::CutCopy: copyShapePen(t, p->cutCopy.pen); return;
    case Pen::Hotspot: copyShapePen(t, p->hotspot.area); return;
    case Pen::Text: t->sketch.text.attr = p->text; return;
    case Pen::Dimension: {
      DimensionSketch& s = t->sketch.dimension;
      const ToolDimension& d = p->dimension;
      s.width = d.pen.width;
      s.headLength = d.pen.headLength;
      s.colour = d.pen.colour;
      s.style = d.pen.style;
      s.typeface = d.typeface;
      // The length is that of the target field, so the source field must be at least as long. The
      // last byte is then forced to zero, which ends the name even when the source fills the whole
      // field.
      std::memcpy(s.faceName, d.faceName, sizeof s.faceName);
      s.faceName[sizeof s.faceName - 1] = '\0';
      s.height = d.height;
      // The names cross here: width and style of the sketch already hold the pen's values, so the
      // text width goes to textWidth and the dimension style to kind.
      s.textWidth = d.width;
      s.rotation = d.rotation;
      s.kind = d.style;
      return;
    }
    case Pen::Annotation: {
      AnnotationElement& a = t->sketch.annotation;
      const ToolAnnotation& d = p->annotation;
      a.colour = d.colour;
      a.typeface = d.typeface;
      std::memcpy(a.faceName, d.faceName, sizeof a.faceName);
      a.faceName[sizeof a.faceName - 1] = '\0';
      a.height = d.height;
      a.width = d.width;
      a.angle = d.angle;
      a.state = d.state;
      a.iconIndex = d.iconIndex;
      a.iconSizeCode = d.iconSizeCode;
      return;
    }
    case Pen::Paste:
      t->sketch.paste.colour = p->pasteColour;
      // Only the low three bits are the operation: a mode of 0x1A with operation 3 becomes 0x1B.
      t->sketch.paste.mode = (t->sketch.paste.mode & ~7u) | (p->pasteOperation & 7u);
      return;
    case Pen::None: return;
  }
}

}  // namespace tarvex::edt

extern "C" {

TARVEX_API void* EDT_AllocBuildArea(void) {
  auto* t = static_cast<ToolTemplate*>(RMM_CallocName(1, sizeof(ToolTemplate), "tools", __LINE__));
  auto* scratch = static_cast<uint8_t*>(RMM_CallocName(1, EDT_SCRATCH_SIZE, "tools", __LINE__));
  // Both allocations are tried before this test, so either one may have succeeded alone. It is
  // freed here, and the caller gets a complete tool state or null.
  if (t == nullptr || scratch == nullptr) {
    MSG_LogMsg_Named(0, MSG_NO_MEMORY, 0, 0, "tools", __LINE__);
    if (t != nullptr) RMM_Free(t);
    if (scratch != nullptr) RMM_Free(scratch);
    return nullptr;
  }
  t->scratch = scratch;
  // toolDispatch chooses the tool family by this field.
  t->sketch.hdr.type = 0;
  return t;
}

// Releases what the template owns before the template itself, because the idle element, the pasted
// layer and the scratch buffer are reached through it. Null is accepted.
TARVEX_API void EDT_FreeBuildArea(void* toolTemplate) {
  auto* t = static_cast<ToolTemplate*>(toolTemplate);
  if (t == nullptr) return;
  if (t->idleElement != nullptr) EEL_DestroyObject(t->idleElement);
  tarvex::edt::destroyPastedLayer(t);
  if (t->scratch != nullptr) RMM_Free(t->scratch);
  RMM_Free(t);
}

}  // extern "C"
