/* The layer compare dialog: the visible layers of the page in the active
 * document window are drawn normally, only where they agree, merged, or
 * only where they differ; every choice shows at once in the window. The
 * page's active edit layer is switched off while a comparison shows, and
 * the dialog keeps its place on the screen in the window preferences. */
#include "../kit/kit_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "LayerCompare";
constexpr int32_t kHelpCompare = 1204;
constexpr int kFirstMode = 5900, kLastMode = 5903, kDescription = 5904;
constexpr int32_t kRedrawLayers = 1042;
constexpr uint32_t kNote = 899;
constexpr uint32_t kDescriptions[] = {900, 901, 902, 903};
const DlgControlText kTexts[] = {{5900, 895}, {5901, 896}, {5902, 897}, {5903, 898}, {IDOK, 483}, {IDCANCEL, 484}};

struct CompareState {
  DocwinData* window = nullptr;
  uint32_t modeAtOpening = 0;
  void* page = nullptr;
  void* editLayer = nullptr;
  bool switchedOff = false;
};

CompareState& compare() {
  static CompareState s;
  return s;
}

DocwinData* activeWindow() {
  void* w = COM_GetActiveDocwin();
  return w != nullptr && OBJ_GetClass(w) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(w) : nullptr;
}

void describe(HWND dialog, uint32_t mode) { dlg_SetControlText(dialog, kDescription, kDescriptions[mode & 3]); }

void initialise(HWND dialog) {
  CompareState& s = compare();
  s = CompareState{};
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  if (prefs == nullptr || !dlg_PlaceAtStoredRect(dialog, prefs->layerCompareWindowRect)) COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpCompare);
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, 894);
  for (const DlgControlText& t : kTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  s.window = activeWindow();
  if (s.window == nullptr) return;
  s.modeAtOpening = s.window->compareMode & 3;
  CheckRadioButton(dialog, kFirstMode, kLastMode, kFirstMode + static_cast<int>(s.modeAtOpening));
  s.page = s.window->currentPage;
  s.editLayer = s.page != nullptr ? tarvex::tslViewGet<VPROP_EDIT_LAYER>(s.window, s.page)
                                  : nullptr;
  if (s.editLayer != nullptr) {
    s.switchedOff = true;
    TSL_SetViewProperty(s.window, s.page, VPROP_EDIT_LAYER, 0);
    dlg_SetControlText(dialog, kDescription, kNote);
  } else {
    describe(dialog, s.modeAtOpening);
  }
}

// Back in the normal view of the window of the opening, the edit layer is
// switched on again.
bool restore() {
  CompareState& s = compare();
  DocwinData* w = activeWindow();
  if (w == nullptr || w != s.window || w->compareMode != 0 || !s.switchedOff) return false;
  TSL_SetViewProperty(w, s.page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(s.editLayer));
  s.switchedOff = false;
  VIW_UpdateWindow(w, kRedrawLayers);
  return true;
}

void choose(HWND dialog, int id) {
  DocwinData* w = activeWindow();
  if (w == nullptr || IsDlgButtonChecked(dialog, id) != BST_CHECKED) return;
  const auto mode = static_cast<uint32_t>(id - kFirstMode);
  if (mode == w->compareMode) return;
  w->compareMode = mode;
  VIW_UpdateWindow(w, kRedrawLayers);
  describe(dialog, mode);
}

void finish(HWND dialog, bool cancel) {
  CompareState& s = compare();
  DocwinData* w = activeWindow();
  // Cancel puts the mode of the opening back, and the window shows it.
  const bool putBack = cancel && w != nullptr && w == s.window && w->compareMode != s.modeAtOpening;
  if (putBack) w->compareMode = s.modeAtOpening;
  if (!restore() && putBack) VIW_UpdateWindow(w, kRedrawLayers);
  EndDialog(dialog, 0);
  COM_UI_Refresh(w);
}

void keepPlace(HWND dialog) {
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  RECT r{};
  if (prefs == nullptr || !GetWindowRect(dialog, &r)) return;
  const MplRect now{r.left, r.right, r.top, r.bottom};
  const MplRect& was = prefs->layerCompareWindowRect;
  if (now.x0 == was.x0 && now.x1 == was.x1 && now.y0 == was.y0 && now.y1 == was.y1) return;
  WindowPrefs copy = *prefs;
  copy.layerCompareWindowRect = now;
  CFG_SetDefaults(CFG_GROUP_WINDOW, &copy, 0);
}

}  // namespace

void resetLayerCompare() { compare() = CompareState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t DLG_LayerCompare(void) {
  // Without an active document window there is nothing to compare; the
  // contents window is refreshed all the same.
  if (activeWindow() != nullptr) {
    const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kTemplate, COM_GetFrameWnd(), _LayerCompareProc, 0);
    if (result == -1)
      MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "compare",
                          71);
  }
  return DLG_ContentsNotify(0, 0, 0, -3, 0);
}

TARVEX_API INT_PTR _LayerCompareProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= kFirstMode && id <= kLastMode) choose(dialog, id);
      else if (id == IDOK) finish(dialog, false);
      else if (id == IDCANCEL) finish(dialog, true);
      return TRUE;
    }
    case WM_DESTROY:
      keepPlace(dialog);
      return FALSE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
