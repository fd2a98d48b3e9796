// The per-tool dispatch: which tool family gets an event (by the element
// type of the window's sketch element) and which of the family's entry
// points runs. One table of element types; a family whose tools are not
// built yet keeps its row and leaves every event to the window.
#include "tarvex02.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

// How a family takes its events.
enum class Pattern { None, Common, Polyline, Polygon, Dimension, Paste, Icon, Symbol, Text, Freehand, Selection };

struct Row {
  int32_t type;
  Pattern pattern;
};

constexpr Row kRows[] = {
    {2, Pattern::Symbol},     {102, Pattern::Symbol},   {3, Pattern::Common},     {65, Pattern::Common},
    {73, Pattern::Common},    {81, Pattern::Common},    {97, Pattern::Common},    {128, Pattern::Common},
    {4, Pattern::Common},     {5, Pattern::Common},     {6, Pattern::Common},     {67, Pattern::Common},
    {75, Pattern::Common},    {83, Pattern::Common},    {99, Pattern::Common},    {7, Pattern::Common},
    {8, Pattern::Polyline},   {9, Pattern::Polygon},    {68, Pattern::Polygon},   {76, Pattern::Polygon},
    {84, Pattern::Polygon},   {100, Pattern::Polygon},  {10, Pattern::Text},      {11, Pattern::Common},
    {12, Pattern::Paste},     {13, Pattern::Dimension}, {14, Pattern::Common},    {66, Pattern::Common},
    {74, Pattern::Common},    {82, Pattern::Common},    {98, Pattern::Common},    {17, Pattern::Freehand},
    {18, Pattern::Freehand},  {19, Pattern::Freehand},  {24, Pattern::Icon},      {101, Pattern::Icon},
    {40, Pattern::Selection},
};

const Row* rowOf(int32_t type) {
  for (const Row& r : kRows)
    if (r.type == type) return &r;
  return nullptr;
}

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
  const Row* row = rowOf(t->sketch.hdr.type);
  if (row == nullptr) return 1;
  if (row->pattern == Pattern::Selection) return selectionTool(ref, layer, event, display);
  if (row->pattern == Pattern::Polyline || row->pattern == Pattern::Polygon) {
    const Family* f = manyPointFamily(row->type);
    if (f != nullptr) return manyPoints(*f, row->pattern == Pattern::Polygon, ref, layer, t, event, display);
  }
  if (row->pattern == Pattern::Freehand) {
    const Family* f = manyPointFamily(row->type);
    if (f == nullptr) return 1;
    const int32_t r = common(*f, ref, layer, t, event, display);
    if (event.code == TEV_LEFT_UP) COM_UpdateReferenceWindow();
    return r;
  }
  if (row->pattern == Pattern::Dimension) {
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
  if (row->pattern == Pattern::Text) {
    if (event.code == TEV_KEY) {
      if (t->typing != 0) return typingKey(ref, layer, event, display);
      textFamily()->key(ref, layer, display, event.key);
      return 1;
    }
    return common(*textFamily(), ref, layer, t, event, display);
  }
  if (row->pattern == Pattern::Symbol) {
    if (event.code == TEV_TIMER) return symbolTimerEvent(ref, layer, display);
    return common(*symbolFamily(), ref, layer, t, event, display);
  }
  if (row->pattern == Pattern::Paste) {
    if (event.code == TEV_TIMER) return pasteTimerEvent(ref, layer, display);
    return common(*pasteFamily(), ref, layer, t, event, display);
  }
  if (row->pattern == Pattern::Icon) return common(*iconFamily(), ref, layer, t, event, display);
  if (row->pattern == Pattern::Common) {
    const Family* f = row->type == ELT_ANNOTATION ? annotationFamily() : lineFamily(row->type);
    if (f != nullptr) return common(*f, ref, layer, t, event, display);
  }
  // Families whose tools are not built yet take no event.
  return 1;
}

}  // namespace tarvex::edt
