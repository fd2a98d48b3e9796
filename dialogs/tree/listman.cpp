/* The list manager: a part of the document tree (sets, documents, pages and,
 * when asked, layers) shown as an indented list in a single-selection list
 * box. A mirror tree of small item objects beside the real tree keeps each
 * line's depth and whether its branch is open; the dialogs open and close
 * branches and the reorder dialog moves items. The real tree is never
 * changed here. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "../kit/kit_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr size_t kLineSize = 1024;
constexpr uint16_t kIndentLevels = 6;  // the indentation stops at 15 blanks
constexpr size_t kPageWordSize = 20;
// The tree has at most four levels below its root; a deeper (damaged or
// hostile) tree is cut there, so that building never runs away.
constexpr uint16_t kMaxLevel = 8;

// The label style set for the next dialog that fills a list
// (ListMan_SetLabelStyle). A dialog that keeps a style of its own carries
// it as a property, which its fills use instead.
struct ListManState {
  uint16_t labelStyle = LISTMAN_STYLE_NAME;
};
ListManState g_listMan;
constexpr const char* kDialogStyle = "tarvex.listman.style";

uint16_t knownStyle(uint16_t style) {
  return style == LISTMAN_STYLE_FILE || style == LISTMAN_STYLE_PAGES ? style : LISTMAN_STYLE_NAME;
}

uint16_t styleOf(HWND dialog) {
  const auto kept = reinterpret_cast<uintptr_t>(dialog != nullptr ? GetProp(dialog, kDialogStyle) : nullptr);
  return kept != 0 ? static_cast<uint16_t>(kept) : g_listMan.labelStyle;
}

ListManItem* item(void* object) { return static_cast<ListManItem*>(object); }
ListManItem* firstChildItem(const ListManItem* i) { return item(i->header.firstChild); }
ListManItem* nextItem(const ListManItem* i) { return item(i->header.nextSibling); }

ListManItem* newItem() {
  void* made = OBJ_Create(OBJCLASS_LIST_MANAGER, 0, sizeof(ListManItem), nullptr);
  if (made != nullptr) RMM_ChownName(made, "listman", __LINE__);
  return item(made);
}

// Fills the item with the object at the level and mirrors the object's
// children below it when its first child's class is within the limit.
void fillItem(ListManItem* it, void* object, uint16_t level, uint16_t classLimit) {
  it->object = object;
  it->level = level;
  it->open = level == 0 ? 1 : 0;
  it->shown = level == 1 ? 1 : 0;
  it->closed = 1;
  void* first = OBJ_GetFirstChild(object);
  if (first == nullptr || OBJ_GetClass(first) > classLimit || level >= kMaxLevel) return;
  it->closed = 0;
  for (void* child = first; child != nullptr; child = OBJ_GetNextSibling(child)) {
    ListManItem* made = newItem();
    if (made == nullptr) return;  // the items made so far stay
    OBJ_InsertObject(it, it, made);
    fillItem(made, child, static_cast<uint16_t>(level + 1), classLimit);
  }
}

std::string textOf(intptr_t property, size_t limit) {
  const auto* text = reinterpret_cast<const char*>(property);
  return text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
}

std::string fileNameOf(void* object) {
  const auto* record = tarvex::tslGet<PROP_FILE_RECORD>(object);
  return record != nullptr ? std::string(record->fileName, strnlen(record->fileName, sizeof record->fileName))
                           : std::string();
}

// A page: no child, or a layer as its first child.
bool isPage(void* object) {
  void* first = OBJ_GetFirstChild(object);
  return first == nullptr || OBJ_GetClass(first) == OBJCLASS_LAYER;
}

std::string lineOf(const ListManItem* it, uint16_t style) {
  const std::string indent(3u * std::min<uint16_t>(static_cast<uint16_t>(it->level - 1), kIndentLevels), ' ');
  const char marker = it->closed != 0 ? ' ' : it->open != 0 ? '-' : '+';
  const std::string name = textOf(TSL_GetProperty(it->object, PROP_NAME), kLineSize);
  char line[kLineSize] = {};
  switch (style) {
    case LISTMAN_STYLE_PAGES:
      if (isPage(it->object)) {
        char word[kPageWordSize] = {};
        MSG_LoadString(MSG_LIST_PAGE_WORD, word, sizeof word);
        std::snprintf(line, sizeof line, "%s%c  %s, %-30.30s %d, %s", indent.c_str(), marker, name.c_str(), word,
                      OBJ_GetChildNum(it->object) + 1, fileNameOf(it->object).c_str());
        break;
      }
      [[fallthrough]];
    case LISTMAN_STYLE_FILE:
      std::snprintf(line, sizeof line, "%s%c  %-30.30s %s", indent.c_str(), marker, name.c_str(),
                    fileNameOf(it->object).c_str());
      break;
    default:
      std::snprintf(line, sizeof line, "%s%c  %s", indent.c_str(), marker, name.c_str());
      break;
  }
  return line;
}

void fill(HWND dialog, int32_t id, const ListManItem* it, uint16_t style) {
  if (it->shown == 0 && it->level > 0) return;
  if (it->level > 0) {
    const std::string line = lineOf(it, style);
    SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  if (it->open == 0) return;
  for (const ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c)) fill(dialog, id, c, style);
}

ListManItem* findShown(int32_t& index, ListManItem* it) {
  if (it->shown != 0) {
    if (index == 0) return it;
    --index;
  }
  if (it->open == 0) return nullptr;
  for (ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c))
    if (ListManItem* found = findShown(index, c); found != nullptr) return found;
  return nullptr;
}

void hideAndClose(ListManItem* it) {
  for (ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c)) {
    c->shown = 0;
    hideAndClose(c);
  }
  it->open = 0;
}

ListManItem* mirrorRoot(ListManItem* it) { return item(OBJ_GetRoot(it)); }

}  // namespace

void resetListMan() { g_listMan = ListManState{}; }

void keepListLabelStyle(HWND dialog, uint16_t style) {
  SetProp(dialog, kDialogStyle, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(knownStyle(style))));
}

void dropListLabelStyle(HWND dialog) { RemoveProp(dialog, kDialogStyle); }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API void ListMan_SetLabelStyle(uint16_t style) {
  g_listMan.labelStyle = knownStyle(style);
}

TARVEX_API uint16_t ListMan_GetLabelStyle(void) { return g_listMan.labelStyle; }

TARVEX_API int32_t ListMan_Create(void* treeRoot, uint16_t classLimit, ListManItem** root) {
  if (root == nullptr) return -1;
  *root = nullptr;
  if (treeRoot == nullptr) return -1;
  ListManItem* made = newItem();
  if (made == nullptr) return -1;
  fillItem(made, treeRoot, 0, classLimit);
  *root = made;
  return 0;
}

TARVEX_API int32_t ListMan_Fill(HWND dialog, int32_t id, ListManItem* from) {
  if (from == nullptr) return -1;
  fill(dialog, id, from, styleOf(dialog));
  return 0;
}

TARVEX_API int32_t ListMan_Refill(HWND dialog, int32_t id, ListManItem* root) {
  while (SendDlgItemMessage(dialog, id, LB_DELETESTRING, 0, 0) != LB_ERR) {
  }
  return ListMan_Fill(dialog, id, root);
}

TARVEX_API ListManItem* ListMan_FindShown(int32_t* index, ListManItem* root) {
  if (index == nullptr || root == nullptr || *index < 0) return nullptr;
  return findShown(*index, root);
}

TARVEX_API int32_t ListMan_Open(HWND dialog, int32_t id, ListManItem* it) {
  if (it == nullptr) return -1;
  for (ListManItem* c = firstChildItem(it); c != nullptr; c = nextItem(c)) c->shown = 1;
  it->open = 1;
  return ListMan_Refill(dialog, id, mirrorRoot(it));
}

TARVEX_API int32_t ListMan_Close(HWND dialog, int32_t id, ListManItem* it) {
  if (it == nullptr) return -1;
  hideAndClose(it);
  return ListMan_Refill(dialog, id, mirrorRoot(it));
}

TARVEX_API int32_t ListMan_Toggle(HWND dialog, int32_t id, ListManItem* root, void* treeRoot) {
  const LRESULT selected = SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  int32_t index = static_cast<int32_t>(selected);
  ListManItem* it = ListMan_FindShown(&index, root);
  if (it == nullptr || OBJ_IsDescendant(treeRoot, it->object) == 0) return -1;
  if (it->header.firstChild == nullptr) return 0;
  HWND list = GetDlgItem(dialog, id);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  if (it->open != 0)
    ListMan_Close(dialog, id, it);
  else
    ListMan_Open(dialog, id, it);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return 0;
}

}  // extern "C"
