/* Commands of the active document window that the main program runs itself:
 * the steps to the first, previous, next and last page (refused while the
 * window's tool is in the middle of an action), and the step to another
 * page that they share. Every other command goes to the view library's
 * window procedure. */
#include "app_internal.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex23.h"

namespace tarvex::img {
namespace {

constexpr int32_t kFirstListCommand = 2024;  // the MDI window list
constexpr int32_t kFontRemap = 1195;
constexpr int32_t kGotoLast = -4;
constexpr int32_t kAskBeforeEntering = -6;
constexpr uint32_t kToolPageChanged = 2229;

struct PageStep {
  int32_t command;
  int32_t where;
};
constexpr PageStep kPageSteps[] = {{1188, -1}, {1189, -2}, {1190, -3}, {1191, kGotoLast}};

// A page step would cut off what the tool is doing on the page.
bool toolBusy(const DocwinData* window) {
  return window->toolTemplate != nullptr && window->toolTemplate->actionInProgress != 0;
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_PageGoto(void* windowObject, void* parent, int32_t where, int32_t mode) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return -1;
  auto* window = static_cast<DocwinData*>(windowObject);
  HCURSOR previous = where == kGotoLast ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr;
  void* next = nullptr;
  if (TSL_PageGoto(&next, parent, window->currentPage, where, mode) != 0 || next == nullptr) {
    MessageBeep(MB_ICONEXCLAMATION);
    if (where == kGotoLast) SetCursor(previous);
    return -1;
  }
  if (window->currentPage != next) API_NotifyChangePage(window, next);
  window->currentPage = next;
  VIW_DisplayComponent(window);
  COM_PointAtDocument(window);
  EDT_Proc(&window->guiRef, kToolPageChanged, 0, 0, 0);
  COM_UI_Refresh(window);
  if (where == kGotoLast) SetCursor(previous);
  return 0;
}

TARVEX_API int32_t img_ViewCommand(HWND view, int32_t command, HWND control, int32_t notification) {
  if (command >= kFirstListCommand) return -1;
  auto* window = static_cast<DocwinData*>(docwinOf(view));
  if (window == nullptr) return -1;
  for (const PageStep& step : kPageSteps) {
    if (step.command != command) continue;
    if (toolBusy(window)) return -1;
    return img_PageGoto(window, nullptr, step.where, kAskBeforeEntering);
  }
  if (command == kFontRemap) return 0;
  VIW_ViewWndProc(view, WM_COMMAND,
                  static_cast<WPARAM>((static_cast<uint32_t>(notification) & 0xFFFFu) << 16 |
                                      (static_cast<uint32_t>(command) & 0xFFFFu)),
                  reinterpret_cast<LPARAM>(control));
  return 0;
}

}  // extern "C"
