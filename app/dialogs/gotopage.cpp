/* The Go To Page dialog: the user types a page number, or a step from the
 * current page ("+3", "-4"), and the document window moves there. Pages
 * load as they are asked for, so the dialog counts them while it is open,
 * one page a timer tick, and shows the growing count. */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app_internal.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "toolwindows.h"

namespace tarvex::img {
namespace {

constexpr const char* kTemplate = "PageGotoDlg";
constexpr int kNumberField = 110;
constexpr int kCountText = 111;
constexpr int kNumberLimit = 5;
constexpr uintptr_t kTimer = 1;
constexpr UINT kTickMs = 50;
constexpr int32_t kNone = -100;
constexpr int32_t kHelpId = 1106;
constexpr int32_t kAskBeforeEntering = -6;

// One dialog at a time.
struct GotoState {
  int32_t current = 0;   // 1-based number of the page shown
  int32_t count = 0;     // highest 1-based number seen so far
  void* walk = nullptr;  // the page the counting walk reached
  bool timer = false;
  int32_t result = kNone;
};

GotoState& gotoState() {
  static GotoState s;
  return s;
}

void stopTimer(HWND dialog) {
  GotoState& s = gotoState();
  if (s.timer) KillTimer(dialog, kTimer);
  s.timer = false;
}

// The caption (id 0), the two labels and the buttons.
constexpr struct {
  int32_t id;
  uint32_t msgid;
} kTexts[] = {{0, MSG_GOTO_CAPTION},
              {323, MSG_GOTO_PAGE_LABEL},
              {324, MSG_GOTO_COUNT_LABEL},
              {IDOK, MSG_DIALOG_OK},
              {IDCANCEL, MSG_DIALOG_CANCEL}};

void initialise(HWND dialog, void* page) {
  GotoState& s = gotoState();
  DLG_InitDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpId);
  for (const auto& t : kTexts) img_SetDlgItemMessage(dialog, t.id, t.msgid);
  s.current = page != nullptr ? OBJ_GetChildNum(page) + 1 : 0;
  SetDlgItemInt(dialog, kNumberField, static_cast<UINT>(s.current), TRUE);
  void* walk = page;
  while (walk != nullptr && OBJ_IsNextSiblingLoaded(walk) != 0) walk = OBJ_GetNextSibling(walk);
  s.walk = walk;
  s.count = walk != nullptr ? OBJ_GetChildNum(walk) + 1 : 0;
  SetDlgItemInt(dialog, kCountText, static_cast<UINT>(s.count), TRUE);
  SendDlgItemMessage(dialog, kNumberField, EM_LIMITTEXT, kNumberLimit, 0);
  s.timer = SetTimer(dialog, kTimer, kTickMs, nullptr) != 0;
}

void tick(HWND dialog) {
  GotoState& s = gotoState();
  void* next = s.walk != nullptr ? OBJ_GetNextSibling(s.walk) : nullptr;
  if (next == nullptr) {
    stopTimer(dialog);
    return;
  }
  s.walk = next;
  if (const int32_t n = OBJ_GetChildNum(next); n > 0) {
    s.count = n + 1;
    SetDlgItemInt(dialog, kCountText, static_cast<UINT>(s.count), TRUE);
  }
}

// A whole signed decimal number (leading sign allowed, nothing after it);
// false for anything else, an empty text or a value out of range.
bool readNumber(const char* text, long& value) {
  if (text[0] == '\0') return false;
  const char* digits = text[0] == '+' || text[0] == '-' ? text + 1 : text;
  if (*digits == '\0') return false;
  for (const char* c = digits; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  errno = 0;
  value = std::strtol(text, nullptr, 10);
  return errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

void accept(HWND dialog) {
  GotoState& s = gotoState();
  char text[kNumberLimit + 1] = {};
  GetDlgItemText(dialog, kNumberField, text, sizeof text);
  long value = 0;
  long target = 0;
  if ((text[0] == '+' || text[0] == '-') && readNumber(text, value) && value != 0) {
    target = s.current + value;
  } else if (readNumber(text, value)) {
    target = value;
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  if (target < 1 || target > s.count) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  stopTimer(dialog);
  s.result = static_cast<int32_t>(target - 1);
  EndDialog(dialog, 1);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API INT_PTR IMG_PageGotoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (COM_GetHelpMode() == 0) return FALSE;
      SetCursor(LoadCursor(nullptr, IDC_HELP));
      return TRUE;
    case WM_INITDIALOG:
      initialise(dialog, reinterpret_cast<void*>(lParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimer) tick(dialog);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        accept(dialog);
      } else if (LOWORD(wParam) == IDCANCEL) {
        stopTimer(dialog);
        EndDialog(dialog, 0);
      }
      return TRUE;
    case WM_DESTROY:
      stopTimer(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

TARVEX_API int32_t img_ShowGoToPage(void* windowObject) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return -1;
  auto* window = static_cast<DocwinData*>(windowObject);
  void* page = window->currentPage;
  GotoState& s = gotoState();
  s = GotoState{};
  const INT_PTR r = DialogBoxParam(programModule(), kTemplate, window->guiRef.window, IMG_PageGotoProc,
                                   reinterpret_cast<LPARAM>(page));
  const int32_t result = s.result;
  s = GotoState{};
  if (r == -1) {
    char caption[257] = {};
    MSG_LoadString(MSG_GOTO_CAPTION, caption, sizeof caption);
    MSG_DispError_Named(6022, MSG_DIALOG_FAILED, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(caption), 0,
                        "viwpgdlg", 69);
    return MSG_DIALOG_FAILED;
  }
  if (result == kNone || page == nullptr || result == OBJ_GetChildNum(page)) return 0;
  return img_PageGoto(window, nullptr, result, kAskBeforeEntering);
}

TARVEX_API void img_ResetGoToPage(void) { gotoState() = GotoState{}; }

}  // extern "C"
