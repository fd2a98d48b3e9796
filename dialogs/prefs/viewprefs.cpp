/* The view options dialog: how the page of the active document window is
 * shown (zoom, rotation, mirror, invert, raster display and colour, scroll
 * bars and step, layer objects, vector display, annotations, grid), or,
 * without a document window, the defaults new views take (group 2). OK
 * applies the settings to the page view, to all pages of the document or
 * to all windows; "&Speichern" stores them as the defaults at once. */
#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>

#include "../kit/kit_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"
#include "view_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// Runs one modal session over two pieces of state: a ViewPrefsState on the stack of DLG_ViewPrefs,
// reached through the dialog window, and the static ViewPrefsExtra with the edit copies and
// requests. The controls are filled from the page view or from the defaults, and command and
// scroll then collect change bits while the user works. Accepting writes the controls back while
// they still exist; only after the dialog has returned does DLG_ViewPrefs spread or redraw the
// result. A session without change bits writes nothing on OK.
constexpr const char* kTemplate = "ViewPrefs";
constexpr int32_t kHelpViewPrefs = 1122;
constexpr uint32_t kGridUnits = 15;
constexpr int kTextSize = 81;
constexpr double kZoomMin = 0.01, kZoomMax = 100.0;
constexpr float kScrollStepMin = 0.001f, kScrollStepMax = 1.0f;
// Notification codes of Windows edit and combo controls, which arrive in the high word of wParam
// with WM_COMMAND.
constexpr int32_t kEnChange = 0x300, kEnKillFocus = 0x200, kCbnSelChange = 1;

// Pairs of control id and message id, written onto the controls by initialise. Ids given as plain
// numbers have no name in view_state.h.
const DlgControlText kTexts[] = {
    {IDOK, 483},           {IDCANCEL, 484},       {kAllPages, 850},      {kAllWindows, 851},   {kSave, 485},
    {3332, 813},           {kZoomFit, 814},       {kZoomWidth, 815},     {kZoomHeight, 816},   {kZoomActual, 817},
    {kZoomOne, 818},       {kZoomFactor, 819},    {3364, 852},           {kHorzBar, 833},      {kVertBar, 834},
    {3333, 820},           {3334, 821},           {3330, 801},           {kInvert, 808},       {kMirror, 809},
    {3331, 802},           {kRot0, 803},          {kRot90, 804},         {kRot180, 805},       {kRot270, 806},
    {3337, 841},           {kSnapGrid, 842},      {kSnapOrtho, 843},     {kGridDisplay, 844},  {3366, 855},
    {3367, 854},           {3368, 856},           {kSample, 807},        {kNegative, 810},     {kGrey, 811},
    {kRowColumn, 812},     {3327, 836},           {3369, 860},           {kPasteOutlines, 825},
    {kEraseOutlines, 826}, {kAnnotations, 827},   {kHotspots, 828},      {3365, 853},          {kHairlines, 829},
    {kWireframes, 830},    {kMonochrome, 831},    {3370, 861},           {kPlainText, 858},    {kModal, 859}};

// The session of the dialog, kept on the dialog window.
ViewPrefsState* stateOf(HWND dialog) { return reinterpret_cast<ViewPrefsState*>(GetWindowLongPtr(dialog, DWLP_USER)); }

// The result may be null, and both users return early then. It points to the current record, so
// storeDefaults edits a copy of it.
ViewEditPrefs* defaults() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }

void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// Positions run from 1 to 9; anything else, such as 0, becomes 5.
int32_t centreMode(int32_t m) { return m >= 1 && m <= 9 ? m : 5; }

// The scroll step in percent with one decimal.
void showScrollStep(HWND dialog, float step) {
  // A step that is no number shows as 15 %; others are limited to 0.1 % to 100 %.
  double s = std::isfinite(step) ? step : 0.15;
  s = std::clamp(s, static_cast<double>(kScrollStepMin), static_cast<double>(kScrollStepMax));
  char text[kTextSize] = {};
  // The small addition lifts a percentage that float storage left just under its decimal value:
  // 0.7f gives 69.9999988, which becomes 70.0000988.
  QEL_OS_ftoa(text, sizeof text, s * 100.0 + 0.0001, 1);
  SetDlgItemText(dialog, kScrollStep, text);
}

// The raster colour combo: the names of indexes 1-14, then "Originalfarbe".
void fillRasterColours(HWND dialog) {
  SendDlgItemMessage(dialog, kRastColour, CB_RESETCONTENT, 0, 0);
  for (int32_t i = 1; i <= 14; ++i) {
    const char* name = EGF_XlatCOLOUR16toSTR(i);
    // A missing name is added as an empty string, so the combo is not handed a null pointer.
    SendDlgItemMessage(dialog, kRastColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name != nullptr ? name : ""));
  }
  dlg_AddComboItemText(dialog, kRastColour, kOriginalColourMsg);
}

// The entry is recognised by its text and not by its position, so filling, selecting and comparing
// must use the same message.
std::string originalColourName() {
  char text[kTextSize] = {};
  MSG_LoadString(kOriginalColourMsg, text, sizeof text);
  return text;
}

// Index 15, 0 or 254 (the layer's own colours) selects "Originalfarbe";
// an unknown index selects the first item.
void selectRasterColour(HWND dialog, int32_t index) {
  const bool own = index == 15 || index == 0 || index == kOwnColours;
  const char* name = own ? nullptr : EGF_XlatCOLOUR16toSTR(index);
  const std::string wanted = own ? originalColourName() : (name != nullptr ? name : "");
  // Searching from -1 starts at the top of the list, and CB_FINDSTRING takes the first item that
  // begins with the wanted text. An empty name is not searched for and falls to item 0.
  LRESULT at = wanted.empty() ? CB_ERR
                              : SendDlgItemMessage(dialog, kRastColour, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(wanted.c_str()));
  if (at == CB_ERR) at = 0;
  SendDlgItemMessage(dialog, kRastColour, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Without a selection CB_GETCURSEL gives -1 and the result is an empty string.
std::string comboText(HWND dialog, int id) {
  const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  char text[kTextSize] = {};
  if (at >= 0) SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

bool originalChosen(HWND dialog) { return comboText(dialog, kRastColour) == originalColourName(); }

void paintRasterSwatch(HWND dialog) {
  // The "Originalfarbe" entry has no colour name to translate, so its swatch is painted with
  // colour 15.
  const uint32_t colour = originalChosen(dialog) ? EGF_XlatCOLOUR16toRGBCOLOUR(15)
                                                 : EGF_XlatSTRtoCOLOUR(comboText(dialog, kRastColour).c_str());
  dlg_ShowColourSwatch(dialog, kRastSwatch, colour, nullptr);
}

void paintSwatches(HWND dialog) {
  paintRasterSwatch(dialog);
  dlg_ShowColourSwatch(dialog, kGridSwatch, viewPrefsExtra().gridColour, nullptr);
}

// A grid size read from a file may carry any unit: one the field cannot
// show becomes inch, a value that is no length becomes 0.
MeasureValue usableGridSize(MeasureValue m) {
  if (m.unit > MPL_UNIT_CUSTOM3) m.unit = MPL_UNIT_INCH;
  if (!std::isfinite(m.value) || m.value < 0.0) m.value = 0.0;
  return m;
}

void showGrid(HWND dialog, const MeasureValue& size, int32_t snap, int32_t ortho, int32_t display, uint32_t colour) {
  ViewPrefsExtra& x = viewPrefsExtra();
  x.gridSize = usableGridSize(size);
  // Only the low 24 bits are kept: 0xFF102030 becomes 0x102030.
  x.gridColour = colour & 0xFFFFFFu;
  // From here on the edit copy is the value that counts: the size controls work on it by address,
  // and both storeDefaults and applyToCurrentView read it instead of the field.
  dlg_ShowMeasure(dialog, kGridSize, &x.gridSize, nullptr);
  check(dialog, kSnapGrid, snap != 0);
  check(dialog, kSnapOrtho, ortho != 0);
  check(dialog, kGridDisplay, display != 0);
  dlg_ShowColour(dialog, kGridColour, x.gridColour, nullptr);
}

void checkZoomRadio(HWND dialog, int id) {
  // Clears the other buttons from kZoomFit to kZoomFactor, which relies on the six zoom ids being
  // consecutive.
  CheckRadioButton(dialog, kZoomFit, kZoomFactor, id);
}

void initFromDefaults(HWND dialog, ViewPrefsState* s) {
  const ViewEditPrefs* p = defaults();
  if (p == nullptr) return;
  // The zoom: a factor that is no number, or out of range, shows limited.
  double scale = std::isfinite(p->scale) ? std::clamp(static_cast<double>(p->scale), kZoomMin, kZoomMax) : 1.0;
  // The same mode numbers as in storeDefaults; 2 and 7 both mean a factor, and an unknown mode
  // shows as fit.
  switch (p->scaleMode) {
    case 0: checkZoomRadio(dialog, kZoomOne); break;
    case 2: case 7: checkZoomRadio(dialog, kZoomFactor); break;
    case 4: checkZoomRadio(dialog, kZoomActual); break;
    case 5: checkZoomRadio(dialog, kZoomWidth); break;
    case 6: checkZoomRadio(dialog, kZoomHeight); break;
    default: checkZoomRadio(dialog, kZoomFit); break;
  }
  // The remaining modes depend on a page or the screen, so there is no factor to show for the
  // defaults; 0 puts 0.00 in the field and the slider at its end, 1000.
  const bool factorShown = p->scaleMode == 0 || p->scaleMode == 2 || p->scaleMode == 7;
  showZoom(dialog, factorShown ? scale : 0.0);
  // The defaults hold degrees, whereas a page view holds quarter turns from 0 to 3. Another angle
  // leaves the buttons unchecked.
  switch (p->rotation) {
    case 0: CheckRadioButton(dialog, kRot0, kRot270, kRot0); break;
    case 90: CheckRadioButton(dialog, kRot0, kRot270, kRot90); break;
    case 180: CheckRadioButton(dialog, kRot0, kRot270, kRot180); break;
    case 270: CheckRadioButton(dialog, kRot0, kRot270, kRot270); break;
    default: break;
  }
  check(dialog, kInvert, p->invert != 0);
  check(dialog, kNegative, p->negative != 0);
  // In the defaults nonzero means checked; in a page view it is dspSample 0 that checks this box.
  check(dialog, kSample, p->sample != 0);
  check(dialog, kMirror, p->mirror != 0);
  check(dialog, kHorzBar, p->horzBar != 0);
  check(dialog, kVertBar, p->vertBar != 0);
  check(dialog, kEraseOutlines, p->showEraseOutlines != 0);
  check(dialog, kPasteOutlines, p->showPasteOutlines != 0);
  check(dialog, kAnnotations, p->showAnnotations != 0);
  check(dialog, kHairlines, p->displayHairlines != 0);
  check(dialog, kWireframes, p->displayWireframes != 0);
  check(dialog, kMonochrome, p->displayMonochrome != 0);
  check(dialog, kHotspots, p->showHotspots != 0);
  check(dialog, kGrey, p->scaleToGray != 0);
  check(dialog, kRowColumn, p->displayRowAndColumn != 0);
  showScrollStep(dialog, p->scrollStep);
  fillRasterColours(dialog);
  selectRasterColour(dialog, p->rastColor);
  CheckRadioButton(dialog, kPlainText, kModal, p->annotationDisplayMode != 0 ? kModal : kPlainText);
  s->centreMode = centreMode(p->centerMode);
  showGrid(dialog, p->gridSize, p->snapToGrid, p->snapOrthogonal, p->gridDisplay, p->gridColour);
  // Comes after showGrid and the raster selection, since the swatches take their colours from the
  // edit copy and the combo.
  paintSwatches(dialog);
}

// The page view's raster layer with a colour table the raster controls
// can work on: bilevel, or 2-8 bits with colours.
const ColourTable* rasterTable(void* window, void* page, void** layer) {
  *layer = tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page);
  // An object that is no layer is reported as no layer, so the caller can rely on the pointer
  // being null or a real layer.
  if (*layer == nullptr || OBJ_GetClass(*layer) != OBJCLASS_LAYER) {
    *layer = nullptr;
    return nullptr;
  }
  return tarvex::tslViewGet<VPROP_PALETTE>(window, *layer);
}

void initFromPageView(HWND dialog, ViewPrefsState* s) {
  void* w = s->window;
  void* page = currentPage(w);
  auto* v = static_cast<PageViewData*>(DOC_GetView(w, page));
  dlg_SetCaptionText(dialog, MSG_VIEW_OPTIONS_WINDOW);
  if (v == nullptr) return;
  const DisplayBlock& d = v->display;
  // A scale of 0 means there is no zoom to show, and the zoom controls are disabled as a whole.
  // Otherwise the resolution factor is divided out: a stored 0.25 at a factor of 1/6 shows as 150
  // %.
  if (d.dspScale != 0.0f) {
    switch (d.dspZoomMode) {
      case 0: checkZoomRadio(dialog, kZoomOne); break;
      case 1: checkZoomRadio(dialog, kZoomFit); break;
      case 2: checkZoomRadio(dialog, kZoomFactor); break;
      case 4: checkZoomRadio(dialog, kZoomActual); break;
      case 5: checkZoomRadio(dialog, kZoomWidth); break;
      case 6: checkZoomRadio(dialog, kZoomHeight); break;
      // Mode 7, which copySettings gives to other pages, has no case here and leaves the zoom
      // buttons unchecked.
      default: break;
    }
    showZoom(dialog, d.dspScale / s->resolutionFactor);
  } else {
    for (int id = kZoomFit; id <= kZoomField; ++id) enable(dialog, id, false);
  }
  // The mask keeps the offset within the four buttons: 5 quarter turns select the same button as
  // 1.
  CheckRadioButton(dialog, kRot0, kRot270, kRot0 + (d.dspRotation & 3));
  check(dialog, kInvert, d.dspInvert != 0);
  check(dialog, kMirror, d.dspMirror == 4);
  void* layer = nullptr;
  const ColourTable* table = rasterTable(w, page, &layer);
  // One bit per pixel is enough by itself; up to 8 bits need a table that really has colours. This
  // decides about the colour combo, its label and its swatch.
  const bool rasterColours = table != nullptr && (table->bitsPerPixel == 1 || (table->bitsPerPixel <= 8 && table->colourCount > 0));
  fillRasterColours(dialog);
  if (rasterColours) {
    check(dialog, kSample, d.dspSample == 0);
    check(dialog, kNegative, d.dspNegative != 0);
    check(dialog, kGrey, d.dspScaleToGrey != 0);
    // Only the low 16 bits hold the index; 254 there selects "Originalfarbe".
    selectRasterColour(dialog, static_cast<int32_t>(TSL_GetViewProperty(w, layer, VPROP_COLOUR) & 0xFFFF));
  } else {
    for (int id : {kRastColour, 3327, kRastSwatch}) enable(dialog, id, false);
  }
  // This test alone decides whether the three raster boxes can be used, independently of the
  // colour combo above.
  if (VDS_IsElemType(page, v, 1) != 1 || layer == nullptr || VDS_IsElemType(page, v, 10) == 1) {
    for (int id : {kSample, kNegative, kGrey}) enable(dialog, id, false);
  } else {
    check(dialog, kSample, d.dspSample == 0);
    check(dialog, kNegative, d.dspNegative != 0);
    check(dialog, kGrey, d.dspScaleToGrey != 0);
  }
  check(dialog, kRowColumn, d.dspRowColumn != 0);
  // The box only shows the view's state here; it is not disabled when the dialog edits the
  // defaults.
  enable(dialog, kRowColumn, false);
  check(dialog, kHairlines, d.dspHairlines != 0);
  check(dialog, kWireframes, d.dspWireframes != 0);
  check(dialog, kMonochrome, d.dspMonochrome != 0);
  check(dialog, kEraseOutlines, d.dspShowEraseOutlines != 0);
  check(dialog, kPasteOutlines, d.dspShowPasteOutlines != 0);
  check(dialog, kAnnotations, d.dspShowAnnotations != 0);
  check(dialog, kHotspots, d.dspShowHotspots != 0);
  CheckRadioButton(dialog, kPlainText, kModal, d.dspAnnotationMode != 0 ? kModal : kPlainText);
  check(dialog, kHorzBar, v->horzBar != 0);
  check(dialog, kVertBar, v->vertBar != 0);
  showScrollStep(dialog, v->scrollStep);
  showGrid(dialog, d.dspGridSize, d.dspSnapToGrid, d.dspSnapOrthogonal, d.dspGridDisplay,
           static_cast<uint32_t>(d.dspGridColour));
  s->centreMode = centreMode(d.dspAlign);
  paintSwatches(dialog);
}

void initialise(HWND dialog, ViewPrefsState* s) {
  // Stored first, because stateOf gives null until then and the commands sent by controls would be
  // ignored.
  SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpViewPrefs);
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, 798);
  for (const DlgControlText& t : kTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  dlg_FillUnitCombo(dialog, kGridUnit, kGridUnits);
  dlg_FillColourCombo(dialog, kGridColour, nullptr);
  // The combos and the slider range must be ready before the values are filled in, which select
  // entries and set a position.
  SetScrollRange(GetDlgItem(dialog, kZoomSlider), SB_CTL, 0, kSliderMax, FALSE);
  if (s == nullptr) return;
  if (s->window != nullptr)
    initFromPageView(dialog, s);
  else
    initFromDefaults(dialog, s);
  // Must stay last: filling the edit fields sends change notifications, and command records these
  // as if the user had typed. Without the reset an untouched dialog would count as changed.
  s->changes = 0;
}

// The scale that fits the page rectangle into the window's display
// rectangle (only its width or only its height limiting for the fit
// commands of width and height), divided by the resolution factor.
void showFit(HWND dialog, ViewPrefsState* s, int command) {
  // This early return also keeps the division below away from a resolution factor that is set only
  // when there is a window.
  if (s->window == nullptr) {
    showZoom(dialog, 0.0);
    return;
  }
  void* page = currentPage(s->window);
  const auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(s->window, page);
  if (d == nullptr || MPL_PageRectSet(&d->dspExtent) != 1) {
    showZoom(dialog, 1.0);
    return;
  }
  const auto* w = static_cast<const DocwinData*>(s->window);
  const RECT client{w->clientRect.x0, w->clientRect.y0, w->clientRect.x1, w->clientRect.y1};
  MplRect disp{};
  MPL_WINtoDISP(&client, &disp);
  // The direction that must not limit is made huge, 0xFFFFF or 1048575 units, so the other one
  // determines the scale.
  if (command == kZoomWidth) {
    disp.y0 = 0;
    disp.y1 = 0xFFFFF;
  } else if (command == kZoomHeight) {
    disp.x0 = 0;
    disp.x1 = 0xFFFFF;
  }
  // The rotation comes from the buttons and not from the view, so one chosen in this session but
  // not yet applied already counts.
  int32_t turns = 0;
  for (int id = kRot0; id <= kRot270; ++id)
    if (checked(dialog, id)) turns = id - kRot0;
  float scale = 1.0f;
  if (MPL_CalcScale(&d->dspExtent, &disp, turns, d->dspAspect, &scale) != 0) scale = 1.0f;
  showZoom(dialog, scale / s->resolutionFactor);
}

void showActualSize(HWND dialog, ViewPrefsState* s) {
  if (s->window == nullptr) {
    showZoom(dialog, 0.0);
    return;
  }
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  // With 96 dpi and a resolution factor of 1/6 this gives 96 / 1200 * 6 = 0.48, shown as 48 %.
  // Without system defaults it shows 0.
  const double dpi = system != nullptr ? system->dpi : 0;
  showZoom(dialog, dpi / 1200.0 / s->resolutionFactor);
}

// The dialog's settings as the defaults of group 2, written to the file
// at once or kept for later.
void storeDefaults(HWND dialog, ViewPrefsState* s, int32_t write) {
  ViewEditPrefs* current = defaults();
  if (current == nullptr) return;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Fields that the dialog does not set keep their values through this copy, and the record is
  // replaced in one call at the end.
  ViewEditPrefs p = *current;
  const double zoom = std::clamp(fieldNumber(dialog, kZoomField) / 100.0, kZoomMin, kZoomMax);
  // Modes computed from a page or screen store no usable factor, only 0 or -1 as scale. The last
  // branch takes the factor button and also the case of no checked button.
  if (checked(dialog, kZoomOne)) {
    p.scaleMode = 0;
    p.scale = 1.0f;
  } else if (checked(dialog, kZoomFit)) {
    p.scaleMode = 1;
    p.scale = 0.0f;
  } else if (checked(dialog, kZoomWidth)) {
    p.scaleMode = 5;
    p.scale = 0.0f;
  } else if (checked(dialog, kZoomHeight)) {
    p.scaleMode = 6;
    p.scale = 0.0f;
  } else if (checked(dialog, kZoomActual)) {
    p.scaleMode = 4;
    p.scale = -1.0f;
  } else {
    p.scaleMode = 7;
    p.scale = static_cast<float>(zoom);
  }
  // Stored in degrees; with no button checked the old rotation stays.
  if (checked(dialog, kRot0)) p.rotation = 0;
  else if (checked(dialog, kRot90)) p.rotation = 90;
  else if (checked(dialog, kRot180)) p.rotation = 180;
  else if (checked(dialog, kRot270)) p.rotation = 270;
  p.invert = checked(dialog, kInvert);
  p.negative = checked(dialog, kNegative);
  p.sample = checked(dialog, kSample);
  p.mirror = checked(dialog, kMirror);
  p.horzBar = checked(dialog, kHorzBar);
  p.vertBar = checked(dialog, kVertBar);
  p.showEraseOutlines = checked(dialog, kEraseOutlines);
  p.showPasteOutlines = checked(dialog, kPasteOutlines);
  p.showAnnotations = checked(dialog, kAnnotations);
  p.displayHairlines = checked(dialog, kHairlines);
  p.displayWireframes = checked(dialog, kWireframes);
  p.displayMonochrome = checked(dialog, kMonochrome);
  p.showHotspots = checked(dialog, kHotspots);
  p.scaleToGray = checked(dialog, kGrey);
  p.displayRowAndColumn = checked(dialog, kRowColumn);
  p.scrollStep = static_cast<float>(std::clamp(fieldNumber(dialog, kScrollStep) / 100.0,
                                               static_cast<double>(kScrollStepMin), static_cast<double>(kScrollStepMax)));
  // The defaults store "Originalfarbe" as 15, while applyToCurrentView writes 254 to the layer;
  // selectRasterColour accepts both. An unknown name is stored as 15 too.
  if (originalChosen(dialog)) {
    p.rastColor = 15;
  } else {
    const int32_t index = EGF_XlatSTRtoCOLOUR16(comboText(dialog, kRastColour).c_str());
    p.rastColor = static_cast<int16_t>(index >= 0 && index <= 15 ? index : 15);
  }
  p.annotationDisplayMode = checked(dialog, kPlainText) ? 0 : 1;
  p.centerMode = centreMode(s->centreMode);
  p.snapToGrid = checked(dialog, kSnapGrid);
  p.snapOrthogonal = checked(dialog, kSnapOrtho);
  p.gridDisplay = checked(dialog, kGridDisplay);
  p.gridColour = viewPrefsExtra().gridColour;
  p.gridSize = viewPrefsExtra().gridSize;
  CFG_SetDefaults(CFG_GROUP_VIEWEDIT, &p, write);
  SetCursor(old);
}

// Decides whether a request for all pages has any effect: a page without a previous page, next
// page or next sibling is handled by the single window path.
bool pageHasNeighbours(void* window) {
  void* page = currentPage(window);
  return page != nullptr && (DOC_GetPrevPage(page, 1) != nullptr || DOC_GetNextPage(page, 1) != nullptr ||
                             OBJ_GetNextSibling(page) != nullptr);
}

// Turns the requests into change bits and writes the settings before the dialog ends, while the
// controls can still be read. The page bit has to be set before applyToCurrentView, which stores
// the zoom for the other pages only when it finds it.
void accept(HWND dialog, ViewPrefsState* s) {
  ViewPrefsExtra& x = viewPrefsExtra();
  if (x.allWindows) s->changes |= DLG_VIEW_ALL_WINDOWS;
  if ((x.allPages || x.allWindows) && s->window != nullptr && pageHasNeighbours(s->window))
    s->changes |= DLG_VIEW_ALL_PAGES;
  if (s->changes != 0) {
    if (s->window == nullptr)
      storeDefaults(dialog, s, 0);
    else
      applyToCurrentView(dialog, s);
  }
  // The result is 1 even if nothing changed; DLG_ViewPrefs checks the bits itself.
  EndDialog(dialog, 1);
}

// Records in the change bits what kind of redraw each control will need and updates the controls
// that depend on it. Page and windows stay untouched until accept.
void command(HWND dialog, ViewPrefsState* s, int id, int code) {
  ViewPrefsExtra& x = viewPrefsExtra();
  switch (id) {
    case kZoomFit: case kZoomWidth: case kZoomHeight:
      s->changes |= DLG_VIEW_DISPLAY;
      showFit(dialog, s, id);
      return;
    case kZoomActual:
      s->changes |= DLG_VIEW_DISPLAY;
      showActualSize(dialog, s);
      return;
    case kZoomOne:
      s->changes |= DLG_VIEW_DISPLAY;
      showZoom(dialog, 1.0);
      return;
    case kZoomFactor: case kRot0: case kRot90: case kRot180: case kRot270: case kMirror: case kNegative:
    case kGrey: case kRowColumn: case kSnapGrid: case kGridDisplay: case kSnapOrtho: case kPlainText: case kModal:
      s->changes |= DLG_VIEW_DISPLAY;
      return;
    case kZoomField:
      // Leaving the field makes its number the zoom and moves the slider to match: 200 typed is a
      // factor of 2, position 425. A mere text change only sets the bit, since showZoom causes
      // such changes as well.
      if (code == kEnKillFocus) {
        checkZoomRadio(dialog, kZoomFactor);
        const double f = fieldNumber(dialog, kZoomField) / 100.0;
        SetScrollPos(GetDlgItem(dialog, kZoomSlider), SB_CTL, sliderPosition(f), TRUE);
      } else if (code == kEnChange) {
        s->changes |= DLG_VIEW_DISPLAY;
      }
      return;
    case kHorzBar: s->changes |= DLG_VIEW_HORZBAR; return;
    case kVertBar: s->changes |= DLG_VIEW_VERTBAR; return;
    case kHotspots: case kAnnotations: case kEraseOutlines: case kPasteOutlines:
      s->changes |= DLG_VIEW_OBJECTS;
      return;
    case kHairlines: case kWireframes: case kMonochrome:
      s->changes |= DLG_VIEW_DISPLAY | DLG_VIEW_OBJECTS;
      return;
    // Toggled and not set, so a second click that restores the box also takes the change back. The
    // same holds for invert.
    case kSample: s->changes ^= DLG_VIEW_SAMPLE; return;
    case kInvert: s->changes ^= DLG_VIEW_INVERT; return;
    case kRastColour:
      if (code == kCbnSelChange) {
        paintRasterSwatch(dialog);
        s->changes |= DLG_VIEW_DISPLAY | DLG_VIEW_RASTER_COLOUR;
      }
      return;
    case kScrollStep:
      if (code == kEnChange) s->changes |= DLG_VIEW_DISPLAY;
      return;
    case kGridSize:
      // While the grid is not displayed, a new size alone sets no bit, and accept writes nothing
      // when no bit is set.
      if (dlg_EditMeasure(dialog, kGridSize, &x.gridSize, nullptr, code) != 0 && checked(dialog, kGridDisplay))
        s->changes |= DLG_VIEW_DISPLAY;
      return;
    case kGridUnit:
      if (dlg_UnitChange(dialog, kGridSize, &x.gridSize, nullptr, code) != 0 && checked(dialog, kGridDisplay))
        s->changes |= DLG_VIEW_DISPLAY;
      return;
    case kGridColour:
      if (dlg_ReadColourSwatch(dialog, kGridColour, kGridSwatch, &x.gridColour, nullptr, code) != 0)
        s->changes |= DLG_VIEW_DISPLAY;
      return;
    case kAllPages:
      x.allPages = true;
      accept(dialog, s);
      return;
    case kAllWindows:
      x.allWindows = true;
      accept(dialog, s);
      return;
    case kSave:
      // The request outlives the saving: a later OK in the same session with changes goes to the
      // neighbouring pages too.
      x.allPages = true;
      storeDefaults(dialog, s, 1);
      return;
    case IDOK:
      accept(dialog, s);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

void scroll(HWND dialog, ViewPrefsState* s, HWND bar, int code) {
  // Spin control and slider both report through scroll messages, so the bar's handle tells them
  // apart; other bars are ignored.
  if (bar == GetDlgItem(dialog, kGridSpin)) {
    if (dlg_SpinMeasure(dialog, kGridSize, &viewPrefsExtra().gridSize, nullptr, code) != 0 &&
        checked(dialog, kGridDisplay))
      s->changes |= DLG_VIEW_DISPLAY;
    return;
  }
  if (bar != GetDlgItem(dialog, kZoomSlider)) return;
  const double f = stepSlider(dialog, code);
  // Real factors are powers of ten and thus positive, which leaves negative values free to mean no
  // movement.
  if (f < 0.0) return;
  s->changes |= DLG_VIEW_DISPLAY;
  showSliderFactor(dialog, f, false);
  // The exact comparison works because position 500 gives 10 to the power 0, which is exactly 1.
  checkZoomRadio(dialog, f == 1.0 ? kZoomOne : kZoomFactor);
}

}  // namespace

// A single static object shared with the applying code. It keeps its values between sessions until
// DLG_ViewPrefs clears it, so two sessions cannot run side by side.
ViewPrefsExtra& viewPrefsExtra() {
  static ViewPrefsExtra x;
  return x;
}

void resetViewPrefs() {
  viewPrefsExtra() = ViewPrefsExtra{};
}

void* currentPage(void* window) {
  return window != nullptr ? tarvex::tslGet<PROP_CURRENT_PAGE>(window) : nullptr;
}

// Looks only at direct children; a null page has none.
bool pageHasLayer(void* page) {
  for (void* c = page != nullptr ? OBJ_GetFirstChild(page) : nullptr; c != nullptr; c = OBJ_GetNextSibling(c))
    if (OBJ_GetClass(c) == OBJCLASS_LAYER) return true;
  return false;
}

double resolutionFactor(void* window, void* page) {
  void* layer = tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page);
  if (layer == nullptr) layer = tarvex::tslViewGet<VPROP_EDIT_LAYER>(window, page);
  if (layer == nullptr) {
    for (void* c = OBJ_GetFirstChild(page); c != nullptr && layer == nullptr; c = OBJ_GetNextSibling(c))
      if (OBJ_GetClass(c) == OBJCLASS_LAYER) layer = c;
  }
  const auto* map = layer != nullptr ? tarvex::tslViewGet<VPROP_MAP>(window, layer)
                                     : nullptr;
  double factor = 0.0;
  // Written as a negated comparison so that NaN is caught as well. The result is thereby finite
  // and above zero, and callers can divide by it without a test.
  if (map == nullptr || MPL_GetResYFactor(1200, 1, map, &factor) != 0 || !(factor > 0.0) || !std::isfinite(factor))
    return 1.0 / 6.0;
  return factor;
}

int32_t sliderPosition(double f) {
  // NaN fails this comparison too and goes to 1000, the end for the smallest zoom, as does
  // infinity.
  if (!(f >= 0.01) || !std::isfinite(f)) return kSliderMax;
  // A tenfold zoom is 250 steps: 1 gives 500, 100 gives 0 and 0.01 gives 1000. A factor of 2 gives
  // 1000 - floor(575.26) = 425; larger factors are limited to 0.
  const double p = 1000.0 - std::floor(250.0 * std::log10(f) + 500.0);
  return static_cast<int32_t>(std::clamp(p, 0.0, static_cast<double>(kSliderMax)));
}

void showZoom(HWND dialog, double f) {
  if (!std::isfinite(f)) f = 0.0;
  SetScrollPos(GetDlgItem(dialog, kZoomSlider), SB_CTL, sliderPosition(f), TRUE);
  // Small percentages get more decimals: two below 10 %, one below 100 %, none from there on. The
  // addition makes up for binary rounding: 0.29 * 100 is slightly under 29 and is lifted over it.
  const int decimals = f < 0.1 ? 2 : f >= 1.0 ? 0 : 1;
  const double add = decimals == 2 ? 1e-6 : decimals == 1 ? 1e-5 : 1e-4;
  char text[kTextSize] = {};
  QEL_OS_ftoa(text, sizeof text, f * 100.0 + add, decimals);
  SetDlgItemText(dialog, kZoomField, text);
}

// Line up lowers the position and so enlarges the zoom by about 0.9 %: from 500 to 499 the factor
// goes from 1 to 1.0093. Other scroll codes, and steps beyond either end, leave the position alone
// and give -1.
double stepSlider(HWND dialog, int code) {
  HWND bar = GetDlgItem(dialog, kZoomSlider);
  const int old = GetScrollPos(bar, SB_CTL);
  int pos = old;
  if (code == SB_LINEUP) pos = std::max(0, old - 1);
  else if (code == SB_LINEDOWN) pos = std::min(kSliderMax, old + 1);
  if (pos == old) return -1.0;
  SetScrollPos(bar, SB_CTL, pos, TRUE);
  return std::pow(10.0, (500 - pos) * 0.004);
}

// Writes only the text, because stepSlider has already set the position. Computing the position
// again from the factor, as showZoom does, could round it back by one step.
void showSliderFactor(HWND dialog, double f, bool) {
  const int decimals = f < 0.1 ? 2 : f < 1.0 ? 1 : 0;
  char text[kTextSize] = {};
  QEL_OS_ftoa(text, sizeof text, f * 100.0, decimals);
  SetDlgItemText(dialog, kZoomField, text);
}

// The result is the number as shown, so callers divide percentages by 100. The value starts at 0
// and infinity or NaN also becomes 0, so the callers' arithmetic starts from a finite number.
double fieldNumber(HWND dialog, int id) {
  char text[kTextSize] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  double value = 0.0;
  QEL_OS_atof(text, &value);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Returns 0 for OK and Cancel alike, and -1 when the current page has no layer or the dialog
// cannot be created.
TARVEX_API int32_t DLG_ViewPrefs(const GuiRef* owner, intptr_t) {
  ViewPrefsExtra& x = viewPrefsExtra();
  x = ViewPrefsExtra{};
  HWND focus = GetFocus();
  auto restoreFocus = [focus] {
    // The window that had the focus may have been destroyed in the meantime, hence the check.
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  };
  ViewPrefsState s{};
  s.mode = 2;
  s.owner = owner != nullptr ? owner->window : nullptr;
  s.window = COM_GetActiveDocwin();
  s.centreMode = 5;
  if (s.window != nullptr) {
    void* page = currentPage(s.window);
    if (!pageHasLayer(page)) {
      MSG_DispError_Named(-1, MSG_NO_LAYER_FOR_VIEW, MSG_NO_LAYER_FOR_VIEW, reinterpret_cast<intptr_t>(kTemplate), 0,
                          "viewpref", __LINE__);
      restoreFocus();
      return -1;
    }
    s.resolutionFactor = resolutionFactor(s.window, page);
  }
  // The dialog keeps a pointer to this local state, which holds because DialogBoxParam returns
  // only after the dialog has ended.
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), kTemplate, s.owner, DLG_ViewPrefsProc, reinterpret_cast<LPARAM>(&s));
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "viewpref",
                        __LINE__);
    restoreFocus();
    return -1;
  }
  // The current page view was already written by accept. It now serves as the source, with all
  // windows taking precedence over all pages; both paths redraw through applyToWindow, the last
  // one only redraws.
  if (result == 1 && s.changes != 0 && s.window != nullptr) {
    void* source = DOC_GetView(s.window, currentPage(s.window));
    if ((s.changes & DLG_VIEW_ALL_WINDOWS) != 0)
      applyToAllWindows(&s, source);
    else if ((s.changes & DLG_VIEW_ALL_PAGES) != 0)
      applyToWindow(&s, s.window, s.owner, source);
    else
      refreshWindow(&s, s.window);
  }
  DLG_ContentsNotify(0, 0, 0, -3, 0);
  restoreFocus();
  return 0;
}

TARVEX_API INT_PTR DLG_ViewPrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The pointer is the last argument of DialogBoxParam; initialise stores it for the messages
      // that follow.
      initialise(dialog, reinterpret_cast<ViewPrefsState*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (ViewPrefsState* s = stateOf(dialog)) command(dialog, s, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (ViewPrefsState* s = stateOf(dialog)) scroll(dialog, s, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return TRUE;
    case WM_PAINT:
      // The swatches are painted again here, and FALSE leaves the normal painting to the dialog
      // manager.
      paintSwatches(dialog);
      return FALSE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
