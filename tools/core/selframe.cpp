// The selection's feedback and its transforms: a dotted frame round every
// selected element, a frame round the whole selection when several are
// selected, the scale, rotate and centre handles, all drawn reversibly so
// that a second drawing removes them; and moving, scaling and rotating the
// selection through the element engine with the damaged areas repainted.
#include <algorithm>

#include "tarvex02.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kSelectedMask = 29236;  // selected top-level elements of a group

struct FrameData {
  HDC dc;
  const MapRecord* map;
};

// May be null, in which case the drawing functions below fall back to fixed frame colours.
const UiPrefs* uiPrefs() { return static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0)); }

MplRect toDisplay(const Mer& mer, const MapRecord* map) {
  const MplRect xw{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  MplRect d{};
  MPL_XWORKtoDISP(&xw, &d, map);
  return d;
}

}  // namespace

// Counting stops at 2, so the result means none, one or several: with five selected elements it
// still returns 2. Don't use it as a true count.
int32_t selectionCount(void* layer) {
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->root == nullptr) return 0;
  ElementRecord* cursor = nullptr;
  int32_t n = 0;
  while (n < 2 && EEL_GetNextObject(desc->root, &cursor, kSelectedMask) != 0) ++n;
  return n;
}

void selectionFeedback(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  EdtDesc* desc = descOf(layer);
  const MapRecord* map = mapOf(window, layer);
  if (desc == nullptr || desc->root == nullptr || map == nullptr || selectionCount(layer) < 1) return;
  WindowDc wdc(ref);
  HDC dc = wdc.dc();
  if (dc == nullptr) return;
  {
    // The frames of the single elements: dotted, black on a light window,
    // white on a black one.
    const bool black = (GetBkColor(dc) & 0xFFFFFFu) == 0;
    HPEN pen = CreatePen(EGF_XlatLSTYLEtoGUI(2), 0, black ? RGB(255, 255, 255) : RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Both pairings invert the pixels under the dots, since black with R2_NOTXORPEN and white with
    // R2_XORPEN each give NOT destination. That is why a second identical drawing restores the
    // window.
    const int oldRop = SetROP2(dc, black ? R2_XORPEN : R2_NOTXORPEN);
    FrameData data{dc, map};
    // The callback draws with whatever pen and raster mode the device context holds, so both must
    // be set before the walk and stay set until it ends. The data block lives on this stack frame
    // and is valid only during the call.
    EEL_EnumerateObject(window, &desc->root->hdr, kSelectedMask, EDT_Callback_HighlightObject, &data);
    SetROP2(dc, oldRop);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  if (mer.xmin == EEL_MER_EMPTY) return;
  // Drawn through Windows, whose coordinates end at 28000 either way.
  MplRect frame = toDisplay(mer, map);
  frame.x0 = std::clamp(frame.x0, -28000, 28000);
  frame.x1 = std::clamp(frame.x1, -28000, 28000);
  frame.y0 = std::clamp(frame.y0, -28000, 28000);
  frame.y1 = std::clamp(frame.y1, -28000, 28000);
  DrawTarget target{dc, nullptr};
  const UiPrefs* ui = uiPrefs();
  // A result of 2 stands for two or more. A single element already has its dotted frame, so it
  // gets no second one here.
  if (selectionCount(layer) == 2)
    EGF_DrawFrame(&target, &frame, 1, ui != nullptr ? static_cast<int32_t>(ui->workGroupMerColour) : 0xFF0000, 4);
  // Sides are bits: 1 left, 2 right, 4 top, 8 bottom, and a corner is the sum of two, such as 5
  // for top left. The missing corner 6, top right, is taken by the rotate handle below.
  static constexpr int32_t kScaleHandles[] = {1, 5, 4, 2, 10, 8, 9};
  for (int32_t sides : kScaleHandles) {
    MplRect handle{};
    EGF_DefineControl(&target, &frame, sides, &handle);
    EGF_DrawScaleControl(&target, &handle);
  }
  MplRect rotate{};
  EGF_DefineControl(&target, &frame, 6, &rotate);
  EGF_DrawRotateControl(&target, &rotate, 6);
  const MplPoint centre{sat32((int64_t{frame.x0} + frame.x1) / 2), sat32((int64_t{frame.y0} + frame.y1) / 2)};
  EGF_DrawCenterControl(&target, &centre);
}

void elementFrame(GuiRef* ref, void* layer, ElementRecord* element) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (element == nullptr || map == nullptr) return;
  MplRect r{};
  if (EEL_GetObjectMerInDSP(element, &r, map) == -1) return;
  WindowDc wdc(ref);
  if (wdc.dc() == nullptr) return;
  DrawTarget target{wdc.dc(), nullptr};
  const UiPrefs* ui = uiPrefs();
  EGF_DrawFrame(&target, &r, 2, ui != nullptr ? static_cast<int32_t>(ui->objectMerColour) : 0x008000, 2);
}

void invalidateXwork(GuiRef* ref, void* layer, const Mer& mer) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (ref == nullptr || ref->window == nullptr || map == nullptr || mer.xmin == EEL_MER_EMPTY) return;
  // A margin for the frames drawn round the area; Windows coordinates end
  // at 28000 either way.
  MplRect d = toDisplay(mer, map);
  // The clamp comes before the margin, so an edge at 50000 becomes 28000 and then 28002, and the
  // additions cannot overflow.
  d.x0 = std::clamp(d.x0, -28000, 28000) - 2;
  d.x1 = std::clamp(d.x1, -28000, 28000) + 2;
  d.y0 = std::clamp(d.y0, -28000, 28000) - 2;
  d.y1 = std::clamp(d.y1, -28000, 28000) + 2;
  RECT r{};
  MPL_DISPtoWIN(&d, &r);
  InvalidateRect(ref->window, &r, FALSE);
}

// Turns the sides of a handle as seen on the display into sides of the work area, bit by bit. With
// rotation code 1 and sides 5 (left and top), row {4, 8, 2, 1} gives 4 for left and 2 for top, so
// the result is 6. An unknown code gives 0, for which scaleFactors leaves both axes unscaled.
int32_t workSides(int32_t rotationCode, int32_t sides) {
  // Per rotation code: what the display's left, right, top and bottom
  // bits become in work orientation.
  static constexpr int32_t kTable[8][4] = {{1, 2, 4, 8}, {4, 8, 2, 1}, {2, 1, 8, 4}, {8, 4, 1, 2},
                                           {2, 1, 4, 8}, {4, 8, 1, 2}, {1, 2, 8, 4}, {8, 4, 2, 1}};
  if (rotationCode < 0 || rotationCode > 7) return 0;
  int32_t out = 0;
  for (int bit = 0; bit < 4; ++bit)
    if ((sides & (1 << bit)) != 0) out |= kTable[rotationCode][bit];
  return out;
}

void moveSelection(GuiRef* ref, void* layer, int32_t dx, int32_t dy) {
  void* view = DOC_GetView(windowObject(ref), layer);
  if (view == nullptr) return;
  // The box is taken before and after the change, since the old place must be repainted to remove
  // the elements and the new place to show them. An empty selection leaves the boxes empty, and
  // invalidateXwork ignores those.
  Mer before{}, after{};
  EEL_GetSelectedObjectsMer(layer, &before);
  EEL_MoveSelectedObjects(view, dx, dy);
  EEL_GetSelectedObjectsMer(layer, &after);
  invalidateXwork(ref, layer, before);
  invalidateXwork(ref, layer, after);
}

// Gives the factor per axis and the anchor, which is the side opposite the dragged one and stays
// in place. For a box from x 100 to 300 and dx 50, dragging the right side anchors at 100 with 250
// / 200 = 1.25; dragging the left side anchors at 300 with 150 / 200 = 0.75. An axis without a
// side bit keeps the factor 1.
ScaleFactors scaleFactors(const Mer& mer, int32_t dx, int32_t dy, int32_t sides) {
  ScaleFactors f{1.0, 1.0, {mer.xmin, mer.ymin}};
  // Converted to double before subtracting, so a box spanning nearly the whole 32-bit range cannot
  // overflow.
  const double w = static_cast<double>(mer.xmax) - mer.xmin, h = static_cast<double>(mer.ymax) - mer.ymin;
  // An axis of zero extent stays unscaled (its factor would divide by 0).
  if ((sides & 1) != 0 && w != 0) {
    f.anchor.x = mer.xmax;
    f.x = (w - dx) / w;
  }
  if ((sides & 2) != 0 && w != 0) {
    f.anchor.x = mer.xmin;
    f.x = (w + dx) / w;
  }
  if ((sides & 8) != 0 && h != 0) {
    f.anchor.y = mer.ymin;
    f.y = (h + dy) / h;
  }
  if ((sides & 4) != 0 && h != 0) {
    f.anchor.y = mer.ymax;
    f.y = (h - dy) / h;
  }
  return f;
}

void scaleSelection(GuiRef* ref, void* layer, int32_t dx, int32_t dy, int32_t handle) {
  void* window = windowObject(ref);
  void* view = DOC_GetView(window, layer);
  const MapRecord* map = mapOf(window, layer);
  if (view == nullptr || map == nullptr) return;
  // Only the handle is turned into work orientation. The distances are used as passed, so they
  // must already run along the axes of the selection's box.
  const int32_t sides = workSides(map->viewRotation, handle);
  Mer before{}, after{};
  EEL_GetSelectedObjectsMer(layer, &before);
  // The factors are derived from this box, so an empty one has to stop here, before the engine is
  // called.
  if (before.xmin == EEL_MER_EMPTY) return;
  const ScaleFactors f = scaleFactors(before, dx, dy, sides);
  EEL_ScaleSelectedObjects(view, &f.anchor, f.x, f.y);
  EEL_GetSelectedObjectsMer(layer, &after);
  invalidateXwork(ref, layer, before);
  invalidateXwork(ref, layer, after);
}

void rotateSelection(GuiRef* ref, void* layer, MplPoint centre, int32_t angle) {
  void* view = DOC_GetView(windowObject(ref), layer);
  if (view == nullptr) return;
  Mer before{}, after{};
  EEL_GetSelectedObjectsMer(layer, &before);
  EEL_RotateSelectedObjects(view, &centre, angle, 1);
  EEL_GetSelectedObjectsMer(layer, &after);
  invalidateXwork(ref, layer, before);
  invalidateXwork(ref, layer, after);
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t EDT_Callback_HighlightObject(void*, ElementRecord* element, void* data, EnumState* state) {
  auto* frame = static_cast<FrameData*>(data);
  // The start group itself (reported at the end of the walk) gets no frame.
  if (element == nullptr || frame == nullptr || (state != nullptr && state->depth == 0)) return 0;
  Mer mer{};
  if (EEL_GetObjectMer(element, &mer, frame->map) == -1 || mer.xmin == EEL_MER_EMPTY) return 0;
  const MplRect d = toDisplay(mer, frame->map);
  // The frame lies 2 units outside the element's box. The sums are made in 64 bits and saturated,
  // so a box at the edge of the 32-bit range does not wrap round. Polyline does not close a
  // figure, hence the fifth point repeating the first.
  const POINT corners[5] = {{sat32(int64_t{d.x0} - 2), sat32(int64_t{d.y0} - 2)},
                            {sat32(int64_t{d.x1} + 2), sat32(int64_t{d.y0} - 2)},
                            {sat32(int64_t{d.x1} + 2), sat32(int64_t{d.y1} + 2)},
                            {sat32(int64_t{d.x0} - 2), sat32(int64_t{d.y1} + 2)},
                            {sat32(int64_t{d.x0} - 2), sat32(int64_t{d.y0} - 2)}};
  Polyline(frame->dc, corners, 5);
  return 0;
}

TARVEX_API void edt_SelectionFeedback(GuiRef* ref, void* layer) { selectionFeedback(ref, layer); }

TARVEX_API int32_t edt_WorkSides(int32_t rotationCode, int32_t sides) { return workSides(rotationCode, sides); }

TARVEX_API void edt_ScaleFactors(const Mer* mer, int32_t dx, int32_t dy, int32_t sides, double* x, double* y,
                                 MplPoint* anchor) {
  // With a null box the outputs stay untouched. Each output pointer may be null if the caller does
  // not want that value.
  if (mer == nullptr) return;
  const ScaleFactors f = scaleFactors(*mer, dx, dy, sides);
  if (x != nullptr) *x = f.x;
  if (y != nullptr) *y = f.y;
  if (anchor != nullptr) *anchor = f.anchor;
}

}  // extern "C"
