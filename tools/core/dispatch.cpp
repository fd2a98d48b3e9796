// The per-tool dispatch: which tool family gets an event (by the element
// type of the window's sketch element, whose event pattern the tool rows
// give) and which of the family's entry points runs.
#include "tarvex02.h"
#include "tool_rows.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

// The event's display point as the template's current point (XWORK).
void takePoint(GuiRef* ref, void* layer, ToolTemplate* t, const ToolEvent& e) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (map == nullptr) return;
  MPL_PT_DISPtoXWORK(&e.point, &t->current, map);
}

// The common pattern: point and begin on left down, end on left up, point
// and move on moves, key with answer 1.
int32_t common(const Family& f, GuiRef* ref, void* layer, ToolTemplate* t, const ToolEvent& e, DisplayBlock* d) {
  switch (e.code) {
    case TEV_LEFT_DOWN:
      takePoint(ref, layer, t, e);
      f.begin(ref, layer, d, 1);
      return 0;
    case TEV_LEFT_UP:
      f.end(ref, layer, d, 1);
      return 0;
    case TEV_MOVE:
    case TEV_LEFT_DRAG:
      takePoint(ref, layer, t, e);
      f.move(ref, layer, d);
      return 0;
    case TEV_KEY:
      f.key(ref, layer, d, e.key);
      return 1;
    default:
      return 1;
  }
}

// The polyline and polygon pattern: points by the left button, the end by
// the right button (a polygon takes the right click's point first) or a
// double click.
int32_t manyPoints(const Family& f, bool polygon, GuiRef* ref, void* layer, ToolTemplate* t, const ToolEvent& e,
                   DisplayBlock* d) {
  switch (e.code) {
    case TEV_LEFT_DOWN:
      takePoint(ref, layer, t, e);
      f.begin(ref, layer, d, 1);
      return 0;
    case TEV_RIGHT_DOWN:
      if (polygon) {
        takePoint(ref, layer, t, e);
        f.begin(ref, layer, d, 1);
      }
      f.begin(ref, layer, d, 3);
      return t->rightButtonEnd != 0 ? 0 : 1;
    case TEV_RIGHT_UP:
      f.end(ref, layer, d, 3);
      if (t->rightButtonEnd != 0) {
        t->rightButtonEnd = 0;
        return 0;
      }
      return 1;
    case TEV_DOUBLE_CLICK:
      f.begin(ref, layer, d, 9);
      return 0;
    case TEV_RIGHT_DRAG:
      if (t->rightButtonEnd == 0) return 1;
      [[fallthrough]];
    case TEV_MOVE:
    case TEV_LEFT_DRAG:
      takePoint(ref, layer, t, e);
      f.move(ref, layer, d);
      return 0;
    case TEV_KEY:
      f.key(ref, layer, d, e.key);
      return 1;
    default:
      return 1;
  }
}

}  // namespace

int32_t toolDispatch(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* display) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr) return 1;
  if (hotspotFilter(ref, layer, event, display) != 1) return 0;
  const int32_t type = t->sketch.hdr.type;
  const Pattern pattern = typePattern(type);
  if (pattern == Pattern::None) return 1;
  if (pattern == Pattern::Selection) return selectionTool(ref, layer, event, display);
  if (pattern == Pattern::Polyline || pattern == Pattern::Polygon) {
    const Family* f = manyPointFamily(type);
    if (f != nullptr) return manyPoints(*f, pattern == Pattern::Polygon, ref, layer, t, event, display);
  }
  if (pattern == Pattern::Freehand) {
    const Family* f = manyPointFamily(type);
    if (f == nullptr) return 1;
    const int32_t r = common(*f, ref, layer, t, event, display);
    if (event.code == TEV_LEFT_UP) COM_UpdateReferenceWindow();
    return r;
  }
  if (pattern == Pattern::Dimension) {
    const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
    const Family* f = dimensionFamily(p != nullptr ? p->dimension.style : 0);
    if (f == nullptr) return 1;
    switch (event.code) {
      case TEV_LEFT_DOWN:
        takePoint(ref, layer, t, event);
        f->begin(ref, layer, display, 1);
        return 0;
      case TEV_MOVE:
      case TEV_LEFT_DRAG:
        takePoint(ref, layer, t, event);
        f->move(ref, layer, display);
        return 0;
      case TEV_KEY:
        f->key(ref, layer, display, event.key);
        return 1;
      default:
        return 1;
    }
  }
  if (pattern == Pattern::Text) {
    if (event.code == TEV_KEY) {
      if (t->typing != 0) return typingKey(ref, layer, event, display);
      textFamily()->key(ref, layer, display, event.key);
      return 1;
    }
    return common(*textFamily(), ref, layer, t, event, display);
  }
  if (pattern == Pattern::Symbol) {
    if (event.code == TEV_TIMER) return symbolTimerEvent(ref, layer, display);
    return common(*symbolFamily(), ref, layer, t, event, display);
  }
  if (pattern == Pattern::Paste) {
    if (event.code == TEV_TIMER) return pasteTimerEvent(ref, layer, display);
    return common(*pasteFamily(), ref, layer, t, event, display);
  }
  if (pattern == Pattern::Icon) return common(*iconFamily(), ref, layer, t, event, display);
  if (pattern == Pattern::Common) {
    const Family* f = type == ELT_ANNOTATION ? annotationFamily() : lineFamily(type);
    if (f != nullptr) return common(*f, ref, layer, t, event, display);
  }
  return 1;
}

}  // namespace tarvex::edt
