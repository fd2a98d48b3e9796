/* Page and layer reorder: the pages of a document (or the documents and
 * pages of a set), or the layers of a page, listed through the list
 * manager; Up and Down move the selected entry in the mirror, into or out
 * of a neighbouring document; OK gives the real tree the mirror's order
 * and takes out the documents left empty, Cancel changes nothing. */
#include <cstdint>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"
#include "../kit/kit_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "PAGE_REORDER";
constexpr int kLabel = 5500;
constexpr int kList = 5501;
constexpr int kUp = 5503;
constexpr int kDown = 5504;
constexpr int32_t kHelpPages = 1206;
constexpr int32_t kHelpLayers = 1139;
constexpr intptr_t kFirstPageKind = 11;
// A tree deeper than this is damaged; cleaning stops there.
constexpr int kMaxDepth = 16;

// One reorder session: made by DLG_ObjectReorder, handed to the dialog
// through its creation parameter and kept on the dialog window.
struct ReorderState {
  void* treeRoot = nullptr;
  uint16_t classLimit = OBJCLASS_NODE;
  ListManItem* mirror = nullptr;

  ~ReorderState() { dropMirror(); }
  void dropMirror() {
    if (mirror != nullptr) OBJ_DestroyObject(mirror);
    mirror = nullptr;
  }
};

ReorderState* sessionOf(HWND dialog) { return reinterpret_cast<ReorderState*>(GetWindowLongPtr(dialog, DWLP_USER)); }

ListManItem* itemOf(ObjectHeader* h) { return reinterpret_cast<ListManItem*>(h); }
ListManItem* parentItem(ListManItem* it) { return itemOf(it->header.parent); }
ListManItem* prevItem(ListManItem* it) { return itemOf(it->header.prevSibling); }
ListManItem* nextItem(ListManItem* it) { return itemOf(it->header.nextSibling); }
ListManItem* firstChildItem(ListManItem* it) { return itemOf(it->header.firstChild); }

void shiftLevels(ListManItem* it, int delta) {
  it->level = static_cast<uint16_t>(it->level + delta);
  for (ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c)) shiftLevels(c, delta);
}

// The sibling takes the entry among its children: it is opened with its
// direct children shown.
void openWithChildren(ListManItem* it) {
  it->open = 1;
  for (ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c)) c->shown = 1;
}

// The selected entry and its line, or null.
ListManItem* selectedEntry(HWND dialog, ListManItem* mirror, int32_t& line) {
  const LRESULT at = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  if (at < 0 || mirror == nullptr) return nullptr;
  line = static_cast<int32_t>(at);
  int32_t index = line;
  ListManItem* it = ListMan_FindShown(&index, mirror);
  if (it == nullptr || it == mirror || parentItem(it) == nullptr) return nullptr;
  return it;
}

// Up: past a sibling that cannot be opened, into one that can (as its last
// child), or out of its parent just before it. The new selected line.
int32_t moveUp(const ListManItem* mirror, ListManItem* it, int32_t line) {
  ListManItem* parent = parentItem(it);
  ListManItem* prev = prevItem(it);
  if (prev == nullptr && parent == mirror) return line;
  if (prev != nullptr && prev->closed != 0) {
    OBJ_MoveObject(parent, prevItem(prev), it);
    return line - 1;
  }
  if (prev != nullptr) {
    OBJ_RemoveObject(it);
    OBJ_InsertObject(prev, prev, it);
    shiftLevels(it, 1);
    openWithChildren(prev);
    return line;
  }
  ListManItem* grand = parentItem(parent);
  OBJ_RemoveObject(it);
  OBJ_InsertObject(grand, prevItem(parent), it);
  shiftLevels(it, -1);
  it->shown = 1;
  return line - 1;
}

// Down mirrors Up: past a sibling that cannot be opened, into one that can
// (as its first child), or out of its parent just after it.
int32_t moveDown(const ListManItem* mirror, ListManItem* it, int32_t line) {
  ListManItem* parent = parentItem(it);
  ListManItem* next = nextItem(it);
  if (next == nullptr && parent == mirror) return line;
  if (next != nullptr && next->closed != 0) {
    OBJ_MoveObject(parent, next, it);
    return line + 1;
  }
  if (next != nullptr) {
    OBJ_RemoveObject(it);
    OBJ_InsertObject(next, nullptr, it);
    shiftLevels(it, 1);
    openWithChildren(next);
    return line + 1;
  }
  ListManItem* grand = parentItem(parent);
  OBJ_RemoveObject(it);
  OBJ_InsertObject(grand, parent, it);
  shiftLevels(it, -1);
  it->shown = 1;
  return line;
}

void move(HWND dialog, ReorderState& s, bool up) {
  int32_t line = 0;
  ListManItem* it = selectedEntry(dialog, s.mirror, line);
  if (it == nullptr) return;
  const int32_t selected = up ? moveUp(s.mirror, it, line) : moveDown(s.mirror, it, line);
  ListMan_Refill(dialog, kList, s.mirror);
  SendDlgItemMessage(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(selected < 0 ? 0 : selected), 0);
}

// The real tree takes the mirror's order below the item: a first child
// that differs moves to the first place, each next sibling that differs
// moves just after its predecessor (from wherever it was), depth first.
void applyOrder(ListManItem* it) {
  ListManItem* first = firstChildItem(it);
  if (first == nullptr) return;
  if (OBJ_GetFirstChild(it->object) != first->object) OBJ_MoveObject(it->object, nullptr, first->object);
  for (ListManItem* c = first; c != nullptr; c = nextItem(c)) {
    ListManItem* next = nextItem(c);
    if (next != nullptr && OBJ_GetNextSibling(c->object) != next->object)
      OBJ_MoveObject(it->object, c->object, next->object);
    applyOrder(c);
  }
}

bool isEmptyContainer(void* node) {
  const uint16_t cls = OBJ_GetClass(node);
  if (cls != OBJCLASS_NODE_257 && cls != OBJCLASS_NODE) return false;
  if (TSL_GetProperty(node, PROP_KIND) >= kFirstPageKind) return false;
  return OBJ_GetFirstChild(node) == nullptr;
}

// Sets and documents left without children are taken out and destroyed;
// the scan of a parent starts again after each one.
void removeEmptyContainers(void* node, int depth) {
  if (depth > kMaxDepth) return;
  void* child = OBJ_GetFirstChild(node);
  while (child != nullptr) {
    removeEmptyContainers(child, depth + 1);
    if (isEmptyContainer(child)) {
      OBJ_RemoveObject(child);
      OBJ_DestroyObject(child);
      child = OBJ_GetFirstChild(node);
      continue;
    }
    child = OBJ_GetNextSibling(child);
  }
}

void initialise(HWND dialog, ReorderState& s) {
  SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
  COM_CenterWindow(dialog);
  dlg_ApplyDialogFont(dialog, nullptr);
  // Names only, whatever style another dialog set for its list.
  keepListLabelStyle(dialog, LISTMAN_STYLE_NAME);
  ListMan_Create(s.treeRoot, s.classLimit, &s.mirror);
  if (s.mirror != nullptr) ListMan_Fill(dialog, kList, s.mirror);
  SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 0, 0);
  const bool layers = s.classLimit == OBJCLASS_LAYER;
  COM_SetDialogId(layers ? kHelpLayers : kHelpPages);
  if (layers) {
    dlg_SetCaptionText(dialog, MSG_REORDER_LAYERS_CAPTION);
    dlg_SetControlText(dialog, kLabel, MSG_REORDER_LAYERS_LABEL);
  }
}

}  // namespace
}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_PageReorderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (lParam == 0) return FALSE;
    initialise(dialog, *reinterpret_cast<ReorderState*>(lParam));
    return TRUE;
  }
  ReorderState* s = sessionOf(dialog);
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kList:
          if (HIWORD(wParam) == LBN_DBLCLK && s->mirror != nullptr)
            ListMan_Toggle(dialog, kList, s->mirror, s->treeRoot);
          return TRUE;
        case kUp:
        case kDown:
          if (HIWORD(wParam) == BN_CLICKED) move(dialog, *s, LOWORD(wParam) == kUp);
          return TRUE;
        case IDOK:
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      dropListLabelStyle(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_ObjectReorder(const GuiRef* window, void* treeRoot, uint16_t classLimit) {
  if (treeRoot == nullptr) return 0;
  HWND owner = window != nullptr ? window->window : nullptr;
  ReorderState session{treeRoot, classLimit, nullptr};
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kTemplate, owner, DLG_PageReorderProc,
                                        reinterpret_cast<LPARAM>(&session));
  if (result == -1) {
    MSG_DispError_Named(0, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "pgreordr",
                        __LINE__);
    return 0;
  }
  if (result == 1 && session.mirror != nullptr) {
    applyOrder(session.mirror);
    session.dropMirror();
    if (classLimit == OBJCLASS_NODE) removeEmptyContainers(treeRoot, 0);
    if (void* windowObject = COM_GetDocWinObject(owner); windowObject != nullptr) VIW_SetWindowText(windowObject);
  }
  return 0;
}

}  // extern "C"
