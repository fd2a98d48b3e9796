/* The custom zoom dialog: a zoom percentage typed or stepped with a slider
 * for the page of the active document window, which OK shows at that
 * factor. It shares the slider and the percentage display with the view
 * options dialog. */
#include <cmath>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "view_state.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "ZoomCustom";
constexpr int32_t kHelpZoomCustom = 1135;
const DlgControlText kTexts[] = {{IDOK, 483}, {IDCANCEL, 484}, {kZoomFactor, 819}};

// One static instance carries the state between DLG_ZoomCustom and the dialog procedure, because
// DialogBoxParam is given 0 as its init value. The window and the factor therefore have to be set
// before the dialog opens.
struct ZoomState {
  HWND owner = nullptr;
  void* window = nullptr;
  // The view's display scale is the zoom times this factor. With 1/6, a scale of 0.25 is shown as
  // a zoom of 1.5, and a typed 150 turns back into 0.25 on OK.
  double factor = 1.0 / 6.0;
  bool changed = false;
};

ZoomState& zoomState() {
  static ZoomState s;
  return s;
}

void initialise(HWND dialog) {
  ZoomState& s = zoomState();
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpZoomCustom);
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, 797);
  for (const DlgControlText& t : kTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  SetScrollRange(GetDlgItem(dialog, kZoomSlider), SB_CTL, 0, kSliderMax, FALSE);
  const auto* v = static_cast<const PageViewData*>(DOC_GetView(s.window, currentPage(s.window)));
  // A page without view data starts at a zoom of 1.0.
  showZoom(dialog, v != nullptr ? v->display.dspScale / s.factor : 1.0);
  s.changed = false;
}

// The view may be missing; the dialog then still closes with 1 but leaves the page as it was.
void accept(HWND dialog) {
  ZoomState& s = zoomState();
  auto* w = static_cast<DocwinData*>(s.window);
  void* page = currentPage(w);
  auto* v = static_cast<PageViewData*>(DOC_GetView(w, page));
  if (v != nullptr) {
    const double z = fieldNumber(dialog, kZoomField) / 100.0;
    const RECT client{w->clientRect.x0, w->clientRect.y0, w->clientRect.x1, w->clientRect.y1};
    MplRect disp{};
    MPL_WINtoDISP(&client, &disp);
    // Map and display size are both derived from the same client rectangle, and both are set
    // before the window is updated, so that the update works with the new zoom.
    VDS_SetMap(page, v, 2, static_cast<float>(z * s.factor), nullptr, &disp);
    // The client rectangle's right and bottom edges are exclusive.
    VDS_SetDISPsize(page, w->clientRect.x1 - w->clientRect.x0, w->clientRect.y1 - w->clientRect.y0, v);
    VIW_UpdateWindow(w, 0);
  }
  EndDialog(dialog, 1);
}

}  // namespace

void resetZoomCustom() { zoomState() = ZoomState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t DLG_ZoomCustom(const GuiRef* owner) {
  HWND focus = GetFocus();
  auto restoreFocus = [focus] {
    // The window that had the focus may have been destroyed while the dialog was open.
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  };
  ZoomState& s = zoomState();
  s = ZoomState{};
  s.owner = owner != nullptr ? owner->window : nullptr;
  s.window = COM_GetActiveDocwin();
  // The class is checked here because accept casts this pointer to DocwinData without a test of
  // its own.
  if (s.window == nullptr || OBJ_GetClass(s.window) != OBJCLASS_DOCWIN) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "viewpref",
                        __LINE__);
    restoreFocus();
    return -1;
  }
  void* page = currentPage(s.window);
  if (!pageHasLayer(page)) {
    MSG_DispError_Named(-1, MSG_NO_LAYER_FOR_VIEW, MSG_NO_LAYER_FOR_VIEW, reinterpret_cast<intptr_t>(kTemplate), 0,
                        "viewpref", __LINE__);
    restoreFocus();
    return -1;
  }
  // Has to precede the dialog, since initialise divides by the factor while WM_INITDIALOG is
  // handled.
  s.factor = resolutionFactor(s.window, page);
  // The call is modal and returns the value given to EndDialog: 1 from accept, 0 from Cancel. A
  // result of -1 means that the dialog could not be created.
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kTemplate, s.owner, DLG_ZoomCustomProc, 0);
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "viewpref",
                        __LINE__);
    restoreFocus();
    return -1;
  }
  restoreFocus();
  return result == 1 ? 1 : 0;
}

TARVEX_API INT_PTR DLG_ZoomCustomProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kZoomField:
          // Here the slider follows the typed percentage, so 150 is passed on as 1.5; the text in
          // the field is left alone.
          if (HIWORD(wParam) == 0x200)
            SetScrollPos(GetDlgItem(dialog, kZoomSlider), SB_CTL,
                         sliderPosition(fieldNumber(dialog, kZoomField) / 100.0), TRUE);
          else if (HIWORD(wParam) == 0x300)
            zoomState().changed = true;
          return TRUE;
        case IDOK:
          accept(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      // Messages from another scroll bar count as handled but change nothing.
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kZoomSlider)) return TRUE;
      const double f = stepSlider(dialog, LOWORD(wParam));
      // A negative result carries no new factor, so the display stays as it is.
      if (f >= 0.0) {
        zoomState().changed = true;
        showSliderFactor(dialog, f, true);
      }
      return TRUE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
