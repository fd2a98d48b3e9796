/* Removing pages: a list of the pages of the document a window shows, the
 * window's page selected, from which the user picks the pages to remove.
 * At least one page stays. An automation client that intercepts operations
 * is only told of the chosen pages. */
#include <algorithm>
#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// Lets the user remove pages through a modal dialog and then gives each affected window a page to
// show. img_RemovePages puts its window into a shared state, the dialog procedure fills the list
// from it, and OK runs removeChosen, whose answer becomes the dialog's result. A null currentPage
// is the signal between the two halves: removeChosen clears it in windows whose page goes, and
// img_RemovePages afterwards moves the windows in which it is still null.
constexpr const char* kTemplate = "PageRemove";
constexpr const char* kSourceName = "pagremov";
constexpr int kPageList = 120;
constexpr int32_t kHelpId = 1144;
constexpr int32_t kRoutine = 6024;
constexpr int32_t kGotoLast = -4;
constexpr int32_t kEnterWithoutAsking = -7;

// The window whose pages the open dialog lists.
struct RemoveState {
  DocwinData* window = nullptr;
  HWND owner = nullptr;
};

RemoveState& removeState() {
  static RemoveState s;
  return s;
}

// With a page named "Intro", position 3 and "Page" as the loaded word, the line reads "Intro, Page
// 3". Without the preference, or without preferences at all, it is the name alone.
std::string lineText(void* page, int32_t position) {
  const auto* name = tarvex::tslGet<PROP_NAME>(page);
  std::string text = name != nullptr ? name : "";
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr || prefs->pageNumberingInDialogs == 0) return text;
  char word[64] = {};
  MSG_LoadString(MSG_LIST_PAGE_WORD, word, sizeof word);
  return text + ", " + word + " " + std::to_string(position);
}

void initialise(HWND dialog) {
  DLG_InitDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpId);
  img_SetDlgItemMessage(dialog, 0, MSG_PAGE_REMOVE_CAPTION);
  img_SetDlgItemMessage(dialog, IDOK, MSG_OK_TEXT);
  img_SetDlgItemMessage(dialog, IDCANCEL, MSG_CANCEL_TEXT);
  const RemoveState& s = removeState();
  void* current = s.window != nullptr ? s.window->currentPage : nullptr;
  void* parent = current != nullptr ? OBJ_GetParent(current) : nullptr;
  if (parent == nullptr) return;
  int32_t position = 0;
  int32_t selected = -1;
  // Lines are added in sibling order, so line n stands for child n. removeChosen depends on this
  // when it turns line numbers into pages, so the list box must not sort.
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ++position;
    const std::string text = lineText(c, position);
    SendDlgItemMessage(dialog, kPageList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (c == current) selected = position - 1;
  }
  if (selected >= 0) SendDlgItemMessage(dialog, kPageList, LB_SETSEL, TRUE, selected);
}

void report(uint32_t id) {
  MSG_DispError_Named(kRoutine, 0, id, 0, 0, kSourceName, __LINE__);
}

// The chosen pages removed: 1, or 0 when nothing was removed or a removal
// failed (the pages removed before it stay removed).
int32_t removeChosen(HWND dialog) {
  DocwinData* window = removeState().window;
  void* current = window != nullptr ? window->currentPage : nullptr;
  void* parent = current != nullptr ? OBJ_GetParent(current) : nullptr;
  if (parent == nullptr) return 0;
  // A layer gets the count 0, so any selection at all runs into the refusal below.
  const int32_t count = OBJ_GetClass(current) == OBJCLASS_LAYER ? 0 : OBJ_CountLoadedChildren(parent);
  const auto chosen = static_cast<int32_t>(SendDlgItemMessage(dialog, kPageList, LB_GETSELCOUNT, 0, 0));
  if (chosen <= 0) return 0;
  // Of five pages, four may go; choosing all five is refused before anything is touched.
  if (chosen >= count) {
    report(MSG_CANNOT_DELETE_ALL_PAGES);
    return 0;
  }
  std::vector<int> lines(static_cast<size_t>(chosen));
  const auto got = static_cast<int32_t>(
      SendDlgItemMessage(dialog, kPageList, LB_GETSELITEMS, chosen, reinterpret_cast<LPARAM>(lines.data())));
  lines.resize(static_cast<size_t>(got > 0 ? got : 0));
  // An intercepting client gets one notice per chosen page and nothing is removed here. The answer
  // is still 1, so the caller goes on, finds its current page in place and just redraws.
  if (API_OperationInterceptNotifyRequired(1) != 0) {
    for (int line : lines) API_NotifyPageDeleteIntercept(window, OBJ_GetNthChild(parent, line));
    return 1;
  }
  // Every window of the document that shows a page that goes lets go of it.
  std::vector<DocwinData*> windows;
  // The list has to be destroyed after use, so the window pointers are copied out first.
  void* list = DOC_GetDocwins(OBJ_GetRoot(parent));
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    void* w = OBJ_ListGetObject(list, i);
    if (w != nullptr && OBJ_GetClass(w) == kDocwinClass) windows.push_back(static_cast<DocwinData*>(w));
  }
  if (list != nullptr) OBJ_DestroyObject(list);
  // The asking window must take part even if the document's list lacks it, or it would keep
  // pointing at a destroyed page.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
  for (auto at = lines.rbegin(); at != lines.rend(); ++at) {
    void* page = OBJ_GetNthChild(parent, *at);
    if (page == nullptr) {
      report(MSG_PAGES_NOT_DELETED);
      return 0;
    }
    // Read while the page is still linked, as it marks the place to put the page back; the first
    // page has none.
    void* previous = OBJ_GetPrevSibling(page);
    std::vector<DocwinData*> showing;
    for (DocwinData* w : windows)
      if (w->currentPage == page) {
        showing.push_back(w);
        // Cleared before the page is destroyed, so that no window refers to it meanwhile; the list
        // of these windows allows the undo below.
        w->currentPage = nullptr;
      }
    const bool unlinked = OBJ_RemoveObject(page) != nullptr;
    // Destruction is tried only on a page that was unlinked; a nonzero answer from it counts as
    // failure.
    if (!unlinked || OBJ_DestroyObject(page) != 0) {
      // A page that could not go is put back where it was, shown as before.
      if (unlinked) {
        // A page left with no reference gets one again before it rejoins its parent.
        if (OBJ_GetReference(page) == 0) OBJ_AddReference(page);
        OBJ_InsertObject(parent, previous, page);
      }
      for (DocwinData* w : showing) w->currentPage = page;
      report(MSG_PAGES_NOT_DELETED);
      return 0;
    }
  }
  return 1;
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API INT_PTR IMG_PageRemoveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      return TRUE;
    case WM_COMMAND:
      // The dialog closes after OK even when the choice was refused, and its result 0 then looks
      // the same as a cancel.
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, removeChosen(dialog));
      else if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Answers -1 for an object that is not a document window, a window without a page or parent, or a
// dialog that failed, and 0 when nothing was removed. If the window's own page went, the answer is
// that of img_PageGoto.
TARVEX_API int32_t img_RemovePages(void* windowObject) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return -1;
  auto* window = static_cast<DocwinData*>(windowObject);
  void* current = window->currentPage;
  void* parent = current != nullptr ? OBJ_GetParent(current) : nullptr;
  if (parent == nullptr) return -1;
  int32_t position = 0;
  // The zero-based place is taken before the dialog runs, because the current page may no longer
  // exist afterwards.
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr && c != current; c = OBJ_GetNextSibling(c)) ++position;
  RemoveState& s = removeState();
  s.window = window;
  s.owner = window->guiRef.window;
  const INT_PTR r = DialogBoxParam(programModule(), kTemplate, s.owner, IMG_PageRemoveProc, 0);
  // Copied out before the reset, as the repaint at the end still needs it.
  HWND owner = s.owner;
  s = RemoveState{};
  if (r == -1) {
    char name[257] = {};
    MSG_LoadString(MSG_PAGE_REMOVE_NAME, name, sizeof name);
    MSG_DispError_Named(kRoutine, MSG_DIALOG_FAILED, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(name), 0,
                        kSourceName, __LINE__);
    return -1;
  }
  if (r != 1) return 0;
  const int32_t left = OBJ_CountLoadedChildren(parent);
  auto settle = [&](DocwinData* w) {
    if (w->currentPage != nullptr) return 1;
    // Position 1 of five removed alone leaves 4, and 4 > 1 shows the page that moved up into that
    // place. Position 4 removed leaves 4, which is not greater, so the last page is asked for.
    return img_PageGoto(w, parent, left > position ? position : kGotoLast, kEnterWithoutAsking);
  };
  // Other windows of the document that showed a removed page move as well.
  void* list = DOC_GetDocwins(OBJ_GetRoot(parent));
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    void* w = OBJ_ListGetObject(list, i);
    // The asking window is passed over here and settled last, so that its result can be returned.
    if (w != window && w != nullptr && OBJ_GetClass(w) == kDocwinClass) settle(static_cast<DocwinData*>(w));
  }
  if (list != nullptr) OBJ_DestroyObject(list);
  if (window->currentPage == nullptr) return settle(window);
  // The window's own page survived, so it is only drawn again, and UpdateWindow paints it at once.
  VIW_DisplayComponent(window);
  if (owner != nullptr) UpdateWindow(owner);
  return 0;
}

}  // extern "C"
