/* The select layer dialog: a command that works on one layer of a page asks
 * the user for it. Only the layers the command may use are offered (not
 * deleted, changeable when asked, not empty when asked, with the right the
 * command needs); one such layer is taken without asking, none is reported. */
#include <cstring>

#include "../kit/kit_state.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// DLG_SelectLayer runs the page's children through the filter qualifies to count candidates, and
// initialise later runs the same filter to fill the list. Only when two or more pass does it
// allocate a SelectLayerRequest, which reaches the dialog procedure as the WM_INITDIALOG parameter
// and stays reachable through the shared SelectLayerState. choose stores the picked layer in that
// request, and DLG_SelectLayer reads it back once the modal dialog has ended, then frees the
// request. The shared state holds one request, so one such dialog can run at a time.
constexpr const char* kTemplate = "SelectLayer";
constexpr int kLabel = 5001;
constexpr int kList = 5000;
constexpr int32_t kHelpSelectLayer = 1152;
constexpr uint32_t kInfoIcon = 20;
constexpr uint32_t kChangeRight = 1u << 17;
constexpr uint32_t kCommand1212Right = 1u << 14;

// The dialog's record, filled by DLG_SelectLayer.
struct SelectLayerRequest {
  void* componentList = nullptr;
  char caption[65] = {};
  char okText[17] = {};
  char label[65] = {};
  // Stays null until choose runs; it points at a child of the page, which the record does not own.
  void* chosen = nullptr;
  int32_t changeable = 0;
  int32_t skipEmpty = 0;
  void* page = nullptr;
  int32_t command = 0;
};

// Borrows the request: DLG_SelectLayer owns it and clears this pointer before freeing it.
struct SelectLayerState {
  SelectLayerRequest* request = nullptr;
};

SelectLayerState& selectLayer() {
  static SelectLayerState s;
  return s;
}

// The class is tested before the cast, so null and children of other classes give null instead of
// being read as ElsData.
ElsData* asLayer(void* object) {
  return object != nullptr && OBJ_GetClass(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}

// Every test of the filter must pass.
bool qualifies(void* object, int32_t changeable, int32_t skipEmpty, int32_t command) {
  ElsData* layer = asLayer(object);
  if (layer == nullptr) return false;
  if (ACL_IsState(&layer->file, ACL_STATE_DELETED, 0) != 0) return false;
  if (changeable != 0 && (layer->permissions & kChangeRight) == 0) return false;
  // Emptiness counts only for kinds 2 to 8: a layer of kind 9 without objects still passes when
  // skipEmpty is set.
  if (skipEmpty != 0 && layer->kind >= 2 && layer->kind <= 8 && EEL_CountAllObjects(layer) <= 0) return false;
  if (command == IDM_LAYER_EXPORT && (layer->permissions & kCommand1212Right) == 0) return false;
  // Asks for the change right even when the caller passed changeable as 0.
  if (command == IDM_LAYER_ATTRIBUTES && (layer->permissions & kChangeRight) == 0) return false;
  return true;
}

void initialise(HWND dialog, SelectLayerRequest* request) {
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpSelectLayer);
  dlg_ApplyDialogFont(dialog, nullptr);
  selectLayer().request = request;
  if (request == nullptr) return;
  SetWindowText(dialog, request->caption);
  SetDlgItemText(dialog, IDOK, request->okText);
  SetDlgItemText(dialog, kLabel, request->label);
  // The filter gets the same four values as the count in DLG_SelectLayer, so the list shows the
  // layers counted there.
  for (void* c = OBJ_GetFirstChild(request->page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (!qualifies(c, request->changeable, request->skipEmpty, request->command)) continue;
    const LRESULT i = SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0,
                                         reinterpret_cast<LPARAM>(static_cast<ElsData*>(c)->name));
    // The layer is tied to the row index LB_ADDSTRING returned, so the pairing holds even in a
    // list box that sorts. A negative index means the row was not added.
    if (i >= 0) SendDlgItemMessage(dialog, kList, LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(c));
  }
  // Preselects the first row, so OK without a click still yields a layer.
  SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 0, 0);
}

void choose(HWND dialog) {
  SelectLayerRequest* request = selectLayer().request;
  const LRESULT i = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  void* chosen = nullptr;
  // With no row selected LB_GETCURSEL gives -1, and the choice stays null.
  if (i >= 0) chosen = reinterpret_cast<void*>(SendDlgItemMessage(dialog, kList, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  if (request != nullptr) request->chosen = chosen;
  EndDialog(dialog, IDOK);
}

}  // namespace

void resetSelectLayer() { selectLayer() = SelectLayerState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API void* DLG_SelectLayer(const GuiRef* owner, void* page, uint32_t captionId, uint32_t okId,
                                 uint32_t labelId, int32_t changeable, int32_t skipEmpty, int32_t command) {
  int count = 0;
  void* last = nullptr;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (qualifies(c, changeable, skipEmpty, command)) {
      ++count;
      last = c;
    }
  if (count == 0) {
    MSG_DispInfo(MSG_NO_LAYER_FOR_FORMAT, kInfoIcon, 0, 0);
    return nullptr;
  }
  // With a count of 1, last can only be the single layer that passed.
  if (count == 1) return last;
  auto* request = static_cast<SelectLayerRequest*>(RMM_CallocName(1, sizeof(SelectLayerRequest), "sellayer", __LINE__));
  if (request == nullptr) return nullptr;
  *request = SelectLayerRequest{};
  MSG_LoadString(captionId, request->caption, sizeof request->caption);
  MSG_LoadString(okId, request->okText, sizeof request->okText);
  MSG_LoadString(labelId, request->label, sizeof request->label);
  request->componentList = reinterpret_cast<void*>(TSL_GetProperty(page, PROP_COMPONENT_LIST));
  request->changeable = changeable;
  request->skipEmpty = skipEmpty;
  request->page = page;
  request->command = command;
  HWND ownerWindow = owner != nullptr ? owner->window : nullptr;
  // The call returns only after the dialog has closed, so the request stays valid for as long as
  // the dialog procedure can use it.
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), kTemplate, ownerWindow, DLG_SelectLayerProc, reinterpret_cast<LPARAM>(request));
  void* chosen = nullptr;
  if (result == -1)
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "sellayer",
                        __LINE__);
  else if (result == IDOK)
    chosen = request->chosen;
  // Cleared before the free, so the shared state is not left pointing at released memory.
  selectLayer().request = nullptr;
  RMM_Free(request);
  return chosen;
}

TARVEX_API INT_PTR DLG_SelectLayerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog, reinterpret_cast<SelectLayerRequest*>(lParam));
      return FALSE;
    case WM_COMMAND:
      // A double click on a row counts as OK, since its first click has already selected that row.
      if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kList && HIWORD(wParam) == LBN_DBLCLK)) {
        choose(dialog);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
