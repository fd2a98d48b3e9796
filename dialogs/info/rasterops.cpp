/* The raster resize and raster operations dialogs over the active raster
 * layer of the page shown in a document window. Resize asks for the new
 * physical size (keeping the aspect ratio when asked) and has the view
 * library resize the page; raster operations asks for a rotation, mirror,
 * negative display and new resolutions, written into the caller's map and
 * display block. Both refuse a page without a usable raster layer. */
#include <algorithm>
#include <cmath>

#include "../kit/kit_state.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// Each dialog keeps its working values in one static state object, which its entry function clears
// before the modal call and its message handlers then fill and change. For a resize, OK turns the
// four sizes into two factors in that state, and the entry function reads them after the dialog
// has closed to resize the page. For raster operations, the handlers write straight into the
// caller's request, and the entry function only reports how the dialog ended. As the state is
// shared, a second opening of the same dialog inside the first would overwrite its values.
constexpr const char* kResizeTemplate = "RASTERRESIZE";
constexpr const char* kOperationsTemplate = "RasterOperations";
constexpr int32_t kHelpResize = 1196;
constexpr int32_t kHelpOperations = 1131;
constexpr int kClicked = 0;     // BN_CLICKED

// Resize dialog controls.
constexpr int kCurX = 4602, kCurY = 4606, kNewX = 4610, kNewY = 4614;
constexpr int kNewXSpin = 4609, kNewYSpin = 4613, kKeepRatio = 4616;
// Each unit combo's id is one above the id of its value field: 4603 belongs to kCurX (4602), 4611
// to kNewX (4610). resizeCommand counts on this when it passes combo - 1.
constexpr int kUnitCombos[] = {4603, 4607, 4611, 4615};
// A mask for dlg_FillUnitCombo: 19 is 16 + 2 + 1, which lists dots, the imperial and the metric
// units, but no points, twips or custom units.
constexpr uint32_t kResizeUnits = 19;
const DlgControlText kResizeTexts[] = {{4600, 769}, {4604, 770}, {4608, 771}, {4612, 772},
                                       {kKeepRatio, 773}, {IDOK, 483}, {IDCANCEL, 484}};
// Largest width and length the resize may reach, in pixels, and the
// largest factor.
constexpr double kMaxWidthPixels = 64000.0;
constexpr double kMaxLengthPixels = 500000.0;
// Takes over from the pixel limits on small rasters: at 400 pixels wide, 64000 / 400 would allow a
// factor of 160, so 100 holds.
constexpr double kMaxFactor = 100.0;
constexpr double kMinFactor = 0.01;

// Raster operations controls.
constexpr int kRot0 = 4501, kRotLeft = 4502, kRotRight = 4503, kRot180 = 4504;
constexpr int kMirror = 4505, kNegative = 4506;
constexpr int kXRes = 4510, kYRes = 4514, kXResSpin = 4509, kYResSpin = 4513, kSameRes = 4516;
// Both bits of the dlg_FillResolutionUnitCombo mask, so metric and imperial resolutions are
// offered.
constexpr uint32_t kResolutionUnits = 3;
const DlgControlText kOperationsTexts[] = {{4500, 756}, {kRot0, 757},     {kRotLeft, 758}, {kRotRight, 759},
                                           {kRot180, 760}, {4517, 761},   {kMirror, 762},  {kNegative, 763},
                                           {4507, 764},   {4508, 765},    {4512, 766},     {kSameRes, 767},
                                           {IDOK, 483},   {IDCANCEL, 484}};
// Both limits are themselves allowed, and they are held against the whole-number resolutions read
// back from the map.
constexpr int32_t kMinResolution = 10;
constexpr int32_t kMaxResolution = 4000;

// The active raster layer of a window's page, its map and its header's
// figures; usable only with a header, a map and no zero size or resolution.
struct RasterLayer {
  void* layer = nullptr;
  const MapRecord* map = nullptr;
  const RastHeaderInfo* info = nullptr;
  // The layer's own colour table if it has one, otherwise the one from the header; null when
  // neither exists.
  const ColourTable* palette = nullptr;
};

// Goes from window to current page to raster layer, and returns an empty record as soon as a step
// finds nothing. A found layer may still lack a map, header figures or palette, so callers test
// the result with hasSizeAndResolution or hasColourTable before relying on it.
RasterLayer activeRasterLayer(void* window) {
  RasterLayer r;
  void* page = window != nullptr ? tarvex::tslGet<PROP_CURRENT_PAGE>(window) : nullptr;
  if (page == nullptr) return r;
  r.layer = tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page);
  // The class test must come before the cast to ElsData below, which is valid only for a layer.
  // The pointer is cleared on a mismatch so that no other object is handed back as a layer.
  if (r.layer == nullptr || OBJ_GetClass(r.layer) != OBJCLASS_LAYER) {
    r.layer = nullptr;
    return r;
  }
  r.map = tarvex::tslViewGet<VPROP_MAP>(window, r.layer);
  auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(r.layer);
  r.info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  const auto* els = static_cast<const ElsData*>(r.layer);
  r.palette = els->palette != nullptr ? els->palette : (r.info != nullptr ? r.info->palette : nullptr);
  return r;
}

// These figures become divisors in resizeInitialise, for the sizes, the limits and the aspect
// ratio, so a zero in one of them has to be ruled out first.
bool hasSizeAndResolution(const RasterLayer& r) {
  return r.info != nullptr && r.map != nullptr && r.info->width > 0 && r.info->height > 0 &&
         r.info->xResolution > 0 && r.info->yResolution > 0;
}

// WM_VSCROLL carries the scrolling control's window handle in lParam, while the spin handlers
// compare control ids.
int idOf(LPARAM control) { return GetDlgCtrlID(reinterpret_cast<HWND>(control)); }

// ---- Resize ----

struct ResizeState {
  void* window = nullptr;
  // Has two meanings in turn: while the dialog is open it is the page's physical width over its
  // height, used by followX and followY; OK replaces it with the horizontal factor over the
  // vertical one.
  double aspect = 1.0;
  double vertical = 1.0;
  // Current X, current Y, new X, new Y: one linked unit group.
  DlgLinkedMeasure group[5] = {{kCurX, {}}, {kCurY, {}}, {kNewX, {}}, {kNewY, {}}, {0, {}}};
  // Limits for the new sizes, worked out once in inches from the raster's pixels and resolutions.
  MeasureValue minX{}, minY{}, maxX{}, maxY{};
  const MapRecord* map = nullptr;
};

ResizeState& resize() {
  static ResizeState s;
  return s;
}

// These four accessors depend on the order of the entries in ResizeState::group; moving an entry
// there means changing the index here.
MeasureValue& curX() { return resize().group[0].value; }
MeasureValue& curY() { return resize().group[1].value; }
MeasureValue& newX() { return resize().group[2].value; }
MeasureValue& newY() { return resize().group[3].value; }

// Needs resize().window set beforehand. The map is stored first because the measure fields are
// shown and edited through it.
void resizeInitialise(HWND dialog) {
  ResizeState& s = resize();
  const RasterLayer r = activeRasterLayer(s.window);
  s.map = r.map;
  COM_CenterWindow(dialog);
  dlg_ApplyDialogFont(dialog, nullptr);
  COM_SetDialogId(kHelpResize);
  dlg_SetCaptionText(dialog, 709);
  for (const DlgControlText& t : kResizeTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  for (int combo : kUnitCombos) dlg_FillUnitCombo(dialog, combo, kResizeUnits);
  // The entry function has made the same test, so this guards the divisions below; leaving here
  // keeps the limits at zero and the ratio at 1.
  if (!hasSizeAndResolution(r)) return;
  const double w = r.info->width, l = r.info->height;
  const double rx = r.info->xResolution, ry = r.info->yResolution;
  // Pixels divided by dots per inch give inches: 1700 pixels at 200 make 8.5. The new size starts
  // equal to the current one, so OK without an edit gives factors of 1.
  curX() = newX() = MeasureValue{MPL_UNIT_INCH, w / rx};
  curY() = newY() = MeasureValue{MPL_UNIT_INCH, l / ry};
  // Stops before the fifth entry, whose id 0 is no control.
  for (int i = 0; i < 4; ++i) dlg_ShowMeasure(dialog, s.group[i].id, &s.group[i].value, s.map);
  // At 1600 pixels wide this gives 64000 / 1600 = 40; at 400 the quotient 160 is cut to 100.
  const double fx = std::min(kMaxWidthPixels / w, kMaxFactor);
  const double fy = std::min(kMaxLengthPixels / l, kMaxFactor);
  s.maxX = {MPL_UNIT_INCH, fx * w / rx};
  // One percent of the size, but at least two pixels: 100 pixels at 100 dots per inch give 0.01
  // against 0.02 inch, so 0.02 is the limit.
  s.minX = {MPL_UNIT_INCH, std::max(kMinFactor * w / rx, 2.0 / rx)};
  s.maxY = {MPL_UNIT_INCH, fy * l / ry};
  s.minY = {MPL_UNIT_INCH, std::max(kMinFactor * l / ry, 2.0 / ry)};
  CheckDlgButton(dialog, kKeepRatio, BST_CHECKED);
  // Taken from physical sizes, not pixels, since the two resolutions can differ: 1700 by 2200
  // pixels at 200 by 100 are 8.5 by 22 inches, a ratio of about 0.39 rather than 0.77.
  s.aspect = (w / rx) / (l / ry);
}

bool keepRatio(HWND dialog) { return IsDlgButtonChecked(dialog, kKeepRatio) == BST_CHECKED; }

// The other new value follows the ratio (it is not held to its own limits).
void followX(HWND dialog) {
  ResizeState& s = resize();
  // The ratio is X over Y, so Y is X divided by it: a width of 10 at ratio 1.25 gives a height of
  // 8, in the unit of the width.
  newY() = {newX().unit, newX().value / s.aspect};
  dlg_ShowMeasureKeepUnit(dialog, kNewY, &newY(), s.map);
}
void followY(HWND dialog) {
  ResizeState& s = resize();
  newX() = {newY().unit, s.aspect * newY().value};
  dlg_ShowMeasureKeepUnit(dialog, kNewX, &newX(), s.map);
}

void resizeCommand(HWND dialog, int id, int code) {
  ResizeState& s = resize();
  // The combos come before the switch because they share one treatment: changing the unit of one
  // passes the whole group, so that all four values move to the new unit together.
  for (int combo : kUnitCombos)
    if (id == combo) {
      dlg_LinkedUnitChange(dialog, combo - 1, s.group, s.map, code);
      return;
    }
  switch (id) {
    case kNewX:
      // The edit handler has to run for each notification, so it stands first; the ratio is looked
      // at only when it reports a nonzero result.
      if (dlg_EditMeasureBounded(dialog, kNewX, &newX(), &s.minX, &s.maxX, s.map, code) != 0 && keepRatio(dialog))
        followX(dialog);
      return;
    case kNewY:
      if (dlg_EditMeasureBounded(dialog, kNewY, &newY(), &s.minY, &s.maxY, s.map, code) != 0 && keepRatio(dialog))
        followY(dialog);
      return;
    case kKeepRatio:
      // Ticking the box makes the height follow the width at once; clearing it leaves both values
      // as they are.
      if (keepRatio(dialog)) followX(dialog);
      return;
    case IDOK: {
      // The four values share one unit: the factors do not depend on it.
      const double vertical = curY().value != 0.0 ? newY().value / curY().value : 0.0;
      const double horizontal = curX().value != 0.0 ? newX().value / curX().value : 0.0;
      s.vertical = vertical;
      // From 8.5 by 11 to 17 by 11 the factors are 2 and 1, so the aspect becomes 2; doubling both
      // sides gives a vertical factor of 2 and an aspect of 1. The zero tests keep the divisions
      // defined.
      s.aspect = vertical != 0.0 ? horizontal / vertical : 0.0;
      EndDialog(dialog, 1);
      return;
    }
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

// A spin button changes its field within the same limits as typing does, and the other field
// follows under the same condition.
void resizeSpin(HWND dialog, int spin, int code) {
  ResizeState& s = resize();
  if (spin == kNewXSpin) {
    if (dlg_SpinMeasureBounded(dialog, kNewX, &newX(), &s.minX, &s.maxX, s.map, code) != 0 && keepRatio(dialog))
      followX(dialog);
  } else if (spin == kNewYSpin) {
    if (dlg_SpinMeasureBounded(dialog, kNewY, &newY(), &s.minY, &s.maxY, s.map, code) != 0 && keepRatio(dialog))
      followY(dialog);
  }
}

// ---- Raster operations ----

struct OperationsState {
  // Belongs to the caller and is held only while the dialog runs.
  RasterOperationsRequest* request = nullptr;
  DlgLinkedMeasure group[3] = {{kXRes, {}}, {kYRes, {}}, {0, {}}};
};

OperationsState& operations() {
  static OperationsState s;
  return s;
}

MeasureValue& xRes() { return operations().group[0].value; }
MeasureValue& yRes() { return operations().group[1].value; }

// Tests the map's resolutions, not the header's, because operationsAccept divides by the map's
// figures.
bool hasColourTable(const RasterLayer& r) {
  return r.map != nullptr && r.palette != nullptr && MPL_GetXres(r.map) > 0 && MPL_GetYres(r.map) > 0;
}

// Either figure is enough to count as more than two colours. A missing palette does not count,
// which leaves the negative box enabled.
bool moreThanTwoColours(const ColourTable* palette) {
  return palette != nullptr && (palette->bitsPerPixel > 1 || palette->colourCount > 2);
}

void operationsInitialise(HWND dialog, RasterOperationsRequest* request) {
  OperationsState& s = operations();
  s.request = request;
  const RasterLayer r = activeRasterLayer(request != nullptr ? request->window : nullptr);
  // The caller's map is filled from the layer's before anything is chosen, so it has changed even
  // when the dialog is cancelled; OK then sets only the new resolutions on top of it.
  if (r.map != nullptr && request != nullptr && request->map != nullptr) *request->map = *r.map;
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpOperations);
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, 708);
  for (const DlgControlText& t : kOperationsTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  // Indexed by quarter turns, and not in id order: two turns is kRot180 (4504) and three is
  // kRotRight (4503). turnsOfRadios is the reverse and must be changed along with it.
  static constexpr int kRadioOfTurns[] = {kRot0, kRotLeft, kRot180, kRotRight};
  CheckRadioButton(dialog, kRot0, kRot180, kRadioOfTurns[MPL_GetCOMPRotation(r.map) & 3]);
  CheckDlgButton(dialog, kMirror, BST_UNCHECKED);
  CheckDlgButton(dialog, kNegative, BST_UNCHECKED);
  dlg_FillResolutionUnitCombo(dialog, kXRes + 1, kResolutionUnits);
  dlg_FillResolutionUnitCombo(dialog, kYRes + 1, kResolutionUnits);
  xRes() = {1, static_cast<double>(MPL_GetXres(r.map))};
  yRes() = {1, static_cast<double>(MPL_GetYres(r.map))};
  dlg_ShowResolution(dialog, kXRes, &xRes(), r.map);
  dlg_ShowResolution(dialog, kYRes, &yRes(), r.map);
  CheckDlgButton(dialog, kSameRes, xRes().value == yRes().value ? BST_CHECKED : BST_UNCHECKED);
  // The box was cleared above, so a disabled one makes operationsAccept write 0 for the negative
  // display.
  if (moreThanTwoColours(r.palette)) EnableWindow(GetDlgItem(dialog, kNegative), FALSE);
}

bool sameResolution(HWND dialog) { return IsDlgButtonChecked(dialog, kSameRes) == BST_CHECKED; }

// Copies the unit along with the value, so both fields read the same afterwards.
void copyResolution(HWND dialog, bool fromX) {
  if (fromX) {
    yRes() = xRes();
    dlg_ShowResolution(dialog, kYRes, &yRes(), nullptr);
  } else {
    xRes() = yRes();
    dlg_ShowResolution(dialog, kXRes, &xRes(), nullptr);
  }
}

// The last return stands for kRotRight and is also the answer when no button is checked.
int32_t turnsOfRadios(HWND dialog) {
  if (IsDlgButtonChecked(dialog, kRot0) == BST_CHECKED) return 0;
  if (IsDlgButtonChecked(dialog, kRotLeft) == BST_CHECKED) return 1;
  if (IsDlgButtonChecked(dialog, kRot180) == BST_CHECKED) return 2;
  return 3;
}

void resolutionError(int line) {
  MSG_DispError_Named(-1, MSG_RESOLUTION_RANGE, MSG_RESOLUTION_RANGE, kMinResolution, kMaxResolution, "rasterop",
                      line);
}

// OK: the new map and the display settings, or the dialog stays.
void operationsAccept(HWND dialog) {
  RasterOperationsRequest* request = operations().request;
  // Ends with 0, which the entry function reports as -1, just like Cancel.
  if (request == nullptr || request->map == nullptr || request->display == nullptr) {
    EndDialog(dialog, 0);
    return;
  }
  // The layer's own map is fetched again as the source of the old figures, because request->map is
  // about to receive the new resolutions.
  const RasterLayer r = activeRasterLayer(request->window);
  const MapRecord* m = r.map;
  // Unit 1 is set in the targets so that entries made in any unit are compared and stored in the
  // same one.
  Measurement x{1, 0.0}, y{1, 0.0};
  MPL_XlatRESNtoRESN(&xRes(), &x, m);
  MPL_XlatRESNtoRESN(&yRes(), &y, m);
  // Below a whole dot per inch the resolution is zero.
  const double xd = std::isfinite(x.value) ? std::trunc(x.value) : 0.0;
  // The fraction is cut, not rounded: 299.9 becomes 299 and 0.7 becomes 0, which is refused below.
  // A value that is not finite is also turned into 0, so it never reaches the integer cast.
  const double yd = std::isfinite(y.value) ? std::trunc(y.value) : 0.0;
  if (xd <= 0.0 || yd <= 0.0) {
    resolutionError(__LINE__);
    return;
  }
  // The resolutions are read back after being set, so the range test applies to what the map
  // really holds. A refusal keeps the dialog open, and the next OK sets them again.
  MPL_SetElemMap(static_cast<int32_t>(xd), static_cast<int32_t>(yd), 0, 0, request->map);
  const int32_t xn = MPL_GetXres(request->map), yn = MPL_GetYres(request->map);
  if (xn < kMinResolution || xn > kMaxResolution || yn < kMinResolution || yn > kMaxResolution) {
    resolutionError(__LINE__);
    return;
  }
  const int32_t q = turnsOfRadios(dialog);
  DisplayBlock* d = request->display;
  // The turn still to be made from the map's own rotation, folded into 0 to 3: choosing 1 when the
  // map has 3 gives -2, and & 3 makes that 2.
  d->dspRotation = (q - MPL_GetCOMPRotation(m)) & 3;
  const float fxn = static_cast<float>(xn), fyn = static_cast<float>(yn);
  const float fxm = static_cast<float>(MPL_GetXres(m)), fym = static_cast<float>(MPL_GetYres(m));
  const float p = static_cast<float>(MPL_GetPAGEres(m));
  float ratio = 1.0f, scale = 1.0f;
  // On an odd number of quarter turns the axes change places, so the new X and Y resolutions swap
  // roles in both formulas.
  if ((q & 1) != 0) {
    // With a map of 200 by 100 and new resolutions of 100 by 200 this is 200 / (200 * (100 / 100))
    // = 1: the swapped figures match the turned raster, so nothing is stretched.
    ratio = fyn / (fxm * (fxn / fym));
    scale = fxn / p;
  } else {
    // With a map of 200 by 200 and new resolutions of 300 by 200 this is 300 / (200 * (200 / 200))
    // = 1.5. Unchanged resolutions give 1.
    ratio = fxn / (fxm * (fyn / fym));
    scale = fyn / p;
  }
  d->dspScale = scale;
  d->dspAspect = ratio;
  d->dspMirror = IsDlgButtonChecked(dialog, kMirror) == BST_CHECKED ? 4 : 0;
  d->dspNegative = IsDlgButtonChecked(dialog, kNegative) == BST_CHECKED ? 1 : 0;
  d->dspSample = 100;
  EndDialog(dialog, 1);
}

void operationsCommand(HWND dialog, int id, int code) {
  OperationsState& s = operations();
  switch (id) {
    case kXRes:
      if (dlg_EditResolution(dialog, kXRes, &xRes(), nullptr, code) != 0 && sameResolution(dialog))
        copyResolution(dialog, true);
      return;
    case kYRes:
      if (dlg_EditResolution(dialog, kYRes, &yRes(), nullptr, code) != 0 && sameResolution(dialog))
        copyResolution(dialog, false);
      return;
    case kXRes + 1:
    case kYRes + 1:
      // The unit combos sit one id above their fields, so id - 1 names the field.
      dlg_LinkedResolutionUnitChange(dialog, id - 1, s.group, nullptr, code);
      return;
    case kSameRes:
      // Only a click counts, and only one that leaves the box ticked; X then overwrites Y.
      if (code == kClicked && sameResolution(dialog)) copyResolution(dialog, true);
      return;
    case IDOK:
      operationsAccept(dialog);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

void operationsSpin(HWND dialog, int spin, int code) {
  if (spin == kXResSpin) {
    if (dlg_SpinResolution(dialog, kXRes, &xRes(), nullptr, code) != 0 && sameResolution(dialog))
      copyResolution(dialog, true);
  } else if (spin == kYResSpin) {
    if (dlg_SpinResolution(dialog, kYRes, &yRes(), nullptr, code) != 0 && sameResolution(dialog))
      copyResolution(dialog, false);
  }
}

}  // namespace

// Also forgets the window, map and request pointers, none of which this code owns.
void resetRasterDialogs() {
  resize() = ResizeState{};
  operations() = OperationsState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Returns -1 for a window that cannot be resized, for any end of the dialog other than OK and for
// a failed resize. A nonzero memory check returns 0 without opening the dialog, so 0 alone does
// not show that the page was resized.
TARVEX_API int32_t DLG_RasterResizeDialog(void* window) {
  const auto* ref = window != nullptr ? tarvex::tslGet<PROP_WINDOW_REF>(window) : nullptr;
  // Without a raster layer that has a size and resolutions there is nothing
  // to resize, and the limits could not be worked out.
  const RasterLayer r = activeRasterLayer(window);
  if (ref == nullptr || !hasSizeAndResolution(r)) return -1;
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_OPERATION_MEMORY_LOW, 0) != 0) return 0;
  resize() = ResizeState{};
  // Must be set before the dialog is created, since WM_INITDIALOG arrives inside DialogBoxParam
  // and looks up the layer through it.
  resize().window = window;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kResizeTemplate, ref->window, _RasterResizeDialogProc, 0);
  if (result != 1) return -1;
  return VIW_PageResizeUtil(window, resize().vertical, resize().aspect) == 0 ? 0 : -1;
}

TARVEX_API INT_PTR _RasterResizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      resizeInitialise(dialog);
      return TRUE;
    case WM_COMMAND:
      resizeCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
      resizeSpin(dialog, idOf(lParam), LOWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

// Returns 0 only after an accepted OK; the request's display block is written in that case alone.
TARVEX_API int32_t DLG_RasterOperationsDialog(const GuiRef* reference, RasterOperationsRequest* request) {
  if (reference == nullptr || request == nullptr || request->map == nullptr || request->display == nullptr) return -1;
  if (!hasColourTable(activeRasterLayer(request->window))) return -1;
  operations() = OperationsState{};
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kOperationsTemplate, reference->window,
                                        _RasterOperationsDialogProc, reinterpret_cast<LPARAM>(request));
  // The request is the caller's and may not outlive this call, so the pointer is dropped.
  operations().request = nullptr;
  return result == 1 ? 0 : -1;
}

TARVEX_API INT_PTR _RasterOperationsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The request arrives as the creation parameter, and operationsInitialise stores it for the
      // later messages, which do not carry it.
      operationsInitialise(dialog, reinterpret_cast<RasterOperationsRequest*>(lParam));
      return TRUE;
    case WM_COMMAND:
      operationsCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
      operationsSpin(dialog, idOf(lParam), LOWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
