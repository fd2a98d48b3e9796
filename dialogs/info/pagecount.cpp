/* The page count dialog: the pages of a document made of many files are
 * loaded one at a time as they are asked for, so counting them all loads
 * them one per timer tick of a modal dialog that shows the running count
 * and can be cancelled; the count reached is the answer. */
#include "../kit/kit_state.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex14.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "PAGECNTDLG";
constexpr int kCount = 2503;
constexpr uintptr_t kTimer = 1;
constexpr UINT kTickMs = 10;

// One dialog at a time: the count, the page reached, the timer.
struct PageCountState {
  int32_t count = 0;
  void* current = nullptr;
  bool timerRunning = false;
};

PageCountState& pageCount() {
  static PageCountState s;
  return s;
}

void showCount(HWND dialog) { SetDlgItemInt(dialog, kCount, static_cast<UINT>(pageCount().count), TRUE); }

void stopTimer(HWND dialog) {
  PageCountState& s = pageCount();
  if (s.timerRunning) KillTimer(dialog, kTimer);
  s.timerRunning = false;
}

void initialise(HWND dialog, void* page) {
  PageCountState& s = pageCount();
  dlg_ApplyDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  // The pages loaded already are passed over at once.
  while (page != nullptr && OBJ_IsNextSiblingLoaded(page) != 0) page = OBJ_GetNextSibling(page);
  s.current = page;
  if (page != nullptr) s.count = OBJ_GetChildNum(page) + 1;
  showCount(dialog);
  s.timerRunning = SetTimer(dialog, kTimer, kTickMs, nullptr) != 0;
}

// One page loaded a tick.
void tick(HWND dialog) {
  PageCountState& s = pageCount();
  BringWindowToTop(dialog);
  void* next = s.current != nullptr ? OBJ_GetNextSibling(s.current) : nullptr;
  if (next == nullptr) {
    stopTimer(dialog);
    EndDialog(dialog, 0);
    return;
  }
  s.current = next;
  if (const int32_t position = OBJ_GetChildNum(next); position > 0) {
    s.count = position + 1;
    showCount(dialog);
  }
}

}  // namespace

void resetPageCount() { pageCount() = PageCountState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_PageCntProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog, reinterpret_cast<void*>(lParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimer) tick(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        stopTimer(dialog);
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_PageCntDlg(void* lastCountedPage) {
  if (lastCountedPage == nullptr) return 0;
  PageCountState& s = pageCount();
  s = PageCountState{};
  s.count = OBJ_GetChildNum(lastCountedPage) + 1;
  void* next = OBJ_GetNextSibling(lastCountedPage);
  if (next == nullptr) return s.count;
  ++s.count;
  DialogBoxParam(DLG_GetInstance(), kTemplate, GetActiveWindow(), DLG_PageCntProc, reinterpret_cast<LPARAM>(next));
  const int32_t count = s.count;
  s = PageCountState{};
  return count;
}

}  // extern "C"
