/* The progress box that every long operation reports to (through the
 * environment layer's forwarders): one modeless box at a time with a title
 * line, a page or tile counter, a percentage with a red bar and, for
 * operations that can be stopped, an abort button. Progress nests: a level
 * opened inside another covers exactly one step of it, so nested stages
 * fill the bar without knowing about each other.
 *
 * Handles are numbers handed out once (never reused), looked up in the
 * module's table: a stale handle, a root where a level is expected, or a
 * call with no box open is answered without touching any record. */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../kit/kit_state.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/resource.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "DLG_UPDATEBOX";
constexpr const char* kSource = "update";
constexpr int kTitle = 5801;
constexpr int kPercent = 5802;
constexpr int kPercentLabel = 5803;
constexpr int kCounter = 5804;
constexpr int kBar = 5805;
constexpr int32_t kKindTiles = 2;
constexpr int32_t kKindPages = 3;
constexpr int32_t kWhole = 10000;  // hundredths of a percent
constexpr size_t kTitleSize = 81;
constexpr size_t kCounterFormatSize = 41;
// The title line: the title message and as much of the caller's text as
// fits (file names of 257 characters are passed).
constexpr size_t kTitleLineSize = 340;
constexpr int kAborted = -2;

struct Root {
  int32_t aborted = 0;
  int32_t boxShown = 0;
  int32_t showBar = 0;
  int32_t abortable = 0;
  std::string text;
  uint16_t title = 0;
  intptr_t innermost = 0;
  HWND previousWindow = nullptr;
  HWND box = nullptr;
  HCURSOR previousCursor = nullptr;
};

struct Level {
  int32_t kind = 1;
  int32_t depth = 1;
  int32_t start = 0;
  int32_t end = kWhole;
  int32_t shownPercent = 0;
  int32_t count = 1;
  int32_t step = 0;
  intptr_t child = 0;
  intptr_t parent = 0;
  intptr_t root = 0;
};

struct Node {
  bool isRoot = false;
  Root root;
  Level level;
};

struct ProgressState {
  std::map<intptr_t, Node> nodes;
  intptr_t current = 0;
  intptr_t boxRoot = 0;  // the root of the box's dialog procedure
  WNDPROC barProc = nullptr;
};

ProgressState& progress() {
  static ProgressState s;
  return s;
}

// Handles are never reused, not even across a reset, so that a handle kept
// from an earlier box never names a later record.
intptr_t newHandle() {
  static intptr_t next = 0;
  if (next >= INTPTR_MAX - 1) next = 0;
  return ++next;
}

Node* find(intptr_t handle) {
  auto& nodes = progress().nodes;
  auto it = nodes.find(handle);
  return it == nodes.end() ? nullptr : &it->second;
}
Root* rootOf(intptr_t handle) {
  Node* n = find(handle);
  return n != nullptr && n->isRoot ? &n->root : nullptr;
}
Level* levelOf(intptr_t handle) {
  Node* n = find(handle);
  return n != nullptr && !n->isRoot ? &n->level : nullptr;
}

int resultOf(const Root* r) { return r != nullptr && r->abortable != 0 && r->aborted != 0 ? kAborted : 0; }

// The whole percentage of a value in hundredths, rounded up.
int32_t percentOf(int64_t value) { return static_cast<int32_t>((value + 99) / 100); }

int32_t valueOf(const Level& l) {
  return static_cast<int32_t>(l.start + int64_t{l.end - l.start} * l.step / l.count);
}

std::string loaded(uint32_t msgid, size_t size) {
  std::vector<char> text(size, '\0');
  MSG_LoadString(msgid, text.data(), static_cast<int32_t>(size));
  return text.data();
}

// The title message and the caller's text, cut at a character's start.
std::string titleLine(const Root& r) {
  std::string line = loaded(r.title, kTitleSize) + r.text;
  if (line.size() >= kTitleLineSize) {
    size_t cut = kTitleLineSize - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

// The counter line of a page or tile level: the next step's number (at
// most the count) of the count.
std::string counterLine(const Level& l) {
  const std::string format = loaded(l.kind == kKindPages ? 2452 : 2453, kCounterFormatSize);
  // The format holds two %ld; anything else is not formatted.
  int conversions = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i)
    if (format[i] == '%') {
      if (format.compare(i, 3, "%ld") != 0 && format[i + 1] != '%') return format;
      if (format[i + 1] == '%') ++i;
      else ++conversions;
    }
  if (conversions != 2) return format;
  char line[96];
  std::snprintf(line, sizeof line, format.c_str(), static_cast<long>(std::min(l.step + 1, l.count)),
                static_cast<long>(l.count));
  return line;
}

void drawBar(HWND bar) {
  ProgressState& s = progress();
  const Root* r = rootOf(s.boxRoot);
  if (r == nullptr || r->showBar == 0) return;
  const Level* inner = levelOf(r->innermost);
  const int32_t percent = inner != nullptr ? inner->shownPercent : 0;
  RECT c{};
  GetClientRect(bar, &c);
  const int right = static_cast<int>(static_cast<int64_t>(c.right - c.left) * percent / 100);
  if (right <= c.left) return;
  HDC dc = GetDC(bar);
  if (dc == nullptr) return;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, c.left, c.top, right, c.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  ReleaseDC(bar, dc);
}

// The bar control paints its frame first, then the bar is drawn over it:
// each window keeps its own surface, so the bar belongs on the control's.
LRESULT barProc(HWND bar, UINT message, WPARAM w, LPARAM l) {
  const LRESULT result = CallWindowProc(progress().barProc, bar, message, w, l);
  if (message == WM_PAINT) drawBar(bar);
  return result;
}

void initialiseBox(HWND box, intptr_t rootHandle) {
  ProgressState& s = progress();
  s.boxRoot = rootHandle;
  const Root* r = rootOf(rootHandle);
  COM_CenterWindow(box);
  dlg_ApplyDialogFont(box, nullptr);
  const char* product = MSG_GetProductName();
  SetWindowText(box, product != nullptr ? product : "");
  if (r == nullptr) return;
  SetDlgItemText(box, kTitle, titleLine(*r).c_str());
  SetDlgItemText(box, IDCANCEL, loaded(2527, 241).c_str());
  if (r->showBar == 0) {
    ShowWindow(GetDlgItem(box, kBar), SW_HIDE);
    ShowWindow(GetDlgItem(box, kPercent), SW_HIDE);
  } else {
    SetDlgItemText(box, kPercentLabel, loaded(1340, 241).c_str());
  }
  // The abort button is usable in every abortable box.
  if (r->abortable == 0) ShowWindow(GetDlgItem(box, IDCANCEL), SW_HIDE);
  else EnableWindow(GetDlgItem(box, IDCANCEL), TRUE);
  if (HWND bar = GetDlgItem(box, kBar); bar != nullptr) {
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&barProc)));
    if (previous != &barProc) s.barProc = previous;
  }
}

// The abort button: the frame and the previous window usable again at
// once, the box gone, every later step and end answering -2.
void abortBox(intptr_t rootHandle) {
  Root* r = rootOf(rootHandle);
  if (r == nullptr || r->abortable == 0 || r->box == nullptr) return;
  if (HWND frame = COM_GetFrameWnd(); frame != nullptr) EnableWindow(frame, TRUE);
  if (r->previousWindow != nullptr && IsWindow(r->previousWindow)) EnableWindow(r->previousWindow, TRUE);
  HWND box = r->box;
  r->box = nullptr;
  r->aborted = 1;
  DestroyWindow(box);
}

// Input for the box (a click on its button) is taken between two steps:
// the operation does not return to the message loop while it runs.
void takeBoxInput(intptr_t rootHandle) {
  for (int i = 0; i < 64; ++i) {
    Root* r = rootOf(rootHandle);
    if (r == nullptr || r->box == nullptr || r->abortable == 0) return;
    MSG m{};
    if (!PeekMessage(&m, r->box, 0, 0, PM_REMOVE)) return;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (!IsDialogMessage(r->box, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

// A level and every level opened inside it are freed, innermost first.
void freeLevelChain(intptr_t handle) {
  std::vector<intptr_t> chain;
  for (intptr_t h = handle; levelOf(h) != nullptr && chain.size() < progress().nodes.size();
       h = levelOf(h)->child)
    chain.push_back(h);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) progress().nodes.erase(*it);
}

int endLevel(intptr_t handle) {
  ProgressState& s = progress();
  Level* l = levelOf(handle);
  if (l == nullptr) return 0;
  // The levels inside it end first.
  if (l->child != 0) {
    freeLevelChain(l->child);
    l->child = 0;
  }
  const intptr_t rootHandle = l->root;
  const intptr_t parent = l->parent;
  Root* r = rootOf(rootHandle);
  if (Level* p = levelOf(parent); p != nullptr) {
    p->child = 0;
    if (r != nullptr) r->innermost = parent;
  } else if (r != nullptr) {
    r->innermost = 0;
  }
  const int result = resultOf(r);
  // With the outermost level ended the box stays current, so that a second
  // start still sees it open.
  s.current = levelOf(parent) != nullptr ? parent : (r != nullptr ? rootHandle : 0);
  s.nodes.erase(handle);
  return result;
}

int endRoot(intptr_t handle) {
  ProgressState& s = progress();
  Root* r = rootOf(handle);
  if (r == nullptr) return 0;
  if (HWND frame = COM_GetFrameWnd(); frame != nullptr) EnableWindow(frame, TRUE);
  if (r->box != nullptr) {
    if (r->previousWindow != nullptr && IsWindow(r->previousWindow)) EnableWindow(r->previousWindow, TRUE);
    HWND box = r->box;
    r->box = nullptr;
    DestroyWindow(box);
  }
  if (r->boxShown != 0) SetCursor(r->previousCursor);
  const int result = resultOf(r);
  // Levels still open on this box go with it.
  std::vector<intptr_t> owned;
  for (const auto& [h, n] : s.nodes)
    if (!n.isRoot && n.level.root == handle) owned.push_back(h);
  for (intptr_t h : owned) s.nodes.erase(h);
  s.nodes.erase(handle);
  if (s.boxRoot == handle) s.boxRoot = 0;
  s.current = 0;
  return result;
}

// The current handle's root, or 0.
intptr_t currentRoot() {
  const intptr_t c = progress().current;
  if (rootOf(c) != nullptr) return c;
  if (const Level* l = levelOf(c); l != nullptr && rootOf(l->root) != nullptr) return l->root;
  return 0;
}

}  // namespace

void resetProgress() {
  ProgressState& s = progress();
  for (auto& [h, n] : s.nodes)
    if (n.isRoot && n.root.box != nullptr && IsWindow(n.root.box)) DestroyWindow(n.root.box);
  s.nodes.clear();
  s.current = 0;
  s.boxRoot = 0;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t _updateBox(intptr_t level) {
  const Level* l = levelOf(level);
  if (l == nullptr) return 0;
  Root* r = rootOf(l->root);
  if (r == nullptr) return 0;
  if (r->boxShown == 0 || r->aborted != 0 || r->box == nullptr) return r->aborted;
  HWND box = r->box;
  if (l->kind == kKindPages || l->kind == kKindTiles) SetDlgItemText(box, kCounter, counterLine(*l).c_str());
  SetDlgItemInt(box, kPercent, static_cast<UINT>(l->shownPercent), FALSE);
  if (HWND bar = GetDlgItem(box, kBar); bar != nullptr) {
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
  }
  UpdateWindow(box);
  return r->aborted;
}

TARVEX_API INT_PTR _UpdateProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialiseBox(box, static_cast<intptr_t>(lParam));
      return TRUE;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        const intptr_t rootHandle = progress().boxRoot;
        const Root* r = rootOf(rootHandle);
        if (r != nullptr && r->box == box) abortBox(rootHandle);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

TARVEX_API intptr_t DLG_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancel, int32_t percentage) {
  ProgressState& s = progress();
  if (s.current != 0) {
    if (find(s.current) != nullptr) return -1;
    s.current = 0;
  }
  const intptr_t handle = newHandle();
  Node node;
  node.isRoot = true;
  Root& r = node.root;
  r.showBar = percentage;
  r.abortable = cancel;
  if (text != nullptr) r.text.assign(text, strnlen(text, kTitleLineSize));
  r.title = titleId;
  r.previousWindow = GetActiveWindow();
  s.nodes.emplace(handle, std::move(node));
  Root* root = rootOf(handle);
  HWND frame = COM_GetFrameWnd();
  const bool hidden = frame != nullptr && IsIconic(frame) && COM_GetIconicDialogs() == 0;
  if (!hidden) {
    root->boxShown = 1;
    root->box = CreateDialogParam(DLG_GetInstance(), kTemplate, root->previousWindow, _UpdateProc, handle);
    root = rootOf(handle);
    if (root == nullptr || root->box == nullptr) {
      MSG_LogMsg_Named(-1, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, kSource, __LINE__);
      s.nodes.erase(handle);
      if (s.boxRoot == handle) s.boxRoot = 0;
      s.current = 0;
      return 0;
    }
    if (root->previousWindow != nullptr) EnableWindow(root->previousWindow, FALSE);
  }
  if (frame != nullptr) EnableWindow(frame, FALSE);
  if (root->boxShown != 0) root->previousCursor = SetCursor(LoadCursor(nullptr, IDC_ARROW));
  s.current = handle;
  return handle;
}

TARVEX_API intptr_t DLG_UPDATE_StartLevel(intptr_t handle, int32_t steps, int32_t kind) {
  ProgressState& s = progress();
  const intptr_t given = handle == 0 || handle == -1 ? s.current : handle;
  const Node* from = find(given);
  if (from == nullptr) return 0;
  Level level;
  level.kind = kind;
  // The step arithmetic divides by the count.
  level.count = std::max(steps, 1);
  intptr_t parentHandle = 0;
  if (from->isRoot) {
    level.root = given;
  } else {
    // A new level always nests inside the innermost open one.
    parentHandle = given;
    for (size_t guard = 0; levelOf(levelOf(parentHandle)->child) != nullptr && guard < s.nodes.size(); ++guard)
      parentHandle = levelOf(parentHandle)->child;
    const Level& p = *levelOf(parentHandle);
    level.root = p.root;
    const int64_t span = int64_t{p.end} - p.start;
    level.start = static_cast<int32_t>(p.start + span * p.step / p.count);
    level.end = p.step < p.count ? static_cast<int32_t>(level.start + span / p.count) : level.start;
    level.depth = p.depth + 1;
    level.parent = parentHandle;
  }
  if (rootOf(level.root) == nullptr) return 0;
  level.shownPercent = percentOf(level.start);
  const intptr_t made = newHandle();
  Node node;
  node.level = level;
  s.nodes.emplace(made, std::move(node));
  if (Level* p = levelOf(parentHandle); p != nullptr) p->child = made;
  if (Root* r = rootOf(level.root); r != nullptr) r->innermost = made;
  _updateBox(made);
  s.current = made;
  return made;
}

TARVEX_API int DLG_UPDATE_Hit(intptr_t level) {
  ProgressState& s = progress();
  const intptr_t handle = level == 0 ? s.current : level;
  Node* node = find(handle);
  if (node == nullptr) return 0;
  if (node->isRoot) {
    // A root has no steps: only its abort is answered.
    takeBoxInput(handle);
    return resultOf(rootOf(handle));
  }
  Level& l = node->level;
  const intptr_t rootHandle = l.root;
  l.step = std::min(l.step + 1, l.count);
  const int32_t percent = percentOf(valueOf(l));
  if (percent > l.shownPercent || l.kind == kKindPages || l.kind == kKindTiles) {
    l.shownPercent = std::max(percent, l.shownPercent);
    _updateBox(handle);
  }
  takeBoxInput(rootHandle);
  return resultOf(rootOf(rootHandle));
}

TARVEX_API int DLG_UPDATE_End(intptr_t levelOrHandle) {
  ProgressState& s = progress();
  if (levelOrHandle == -1) return 0;
  const intptr_t handle = levelOrHandle == 0 ? s.current : levelOrHandle;
  Node* node = find(handle);
  if (node == nullptr) return 0;
  return node->isRoot ? endRoot(handle) : endLevel(handle);
}

TARVEX_API HWND dlg_GetProgressBox(void) {
  const Root* r = rootOf(currentRoot());
  return r != nullptr ? r->box : nullptr;
}

}  // extern "C"
