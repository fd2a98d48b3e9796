/* Dialogs from templates. A dialog is made from a module's RT_DIALOG
 * template: the window of the dialog class "#32770" sized in dialog units
 * of its font, WM_SETFONT, its controls in template order, WM_INITDIALOG.
 * The dialog class procedure (DefDlgProc) calls the dialog procedure first
 * and does the dialog manager's part with what it leaves; IsDialogMessage
 * gives the keys their dialog meaning (Tab, arrows in a group, Return,
 * Escape, a control's underlined letter). DialogBoxParam runs the modal loop with the owner disabled.
 * Headless, a dialog is never left waiting: the script of its template
 * runs its steps on the real controls, then the default button (or the
 * scripted one) is pressed; a dialog that does not end then is ended with
 * -1 and reported by plat_CheckScripts, as are steps and scripts left. On
 * a display a modal dialog without a script waits for the user. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "backend.h"
#include "dlgstate.h"
#include "tarvexplat/commdlg.h"

using namespace platwin;

namespace {

// Bound on the queued messages one run of a dialog's loop handles.
constexpr int kMaxDialogSteps = 100000;
// Bound on the modal dialogs open inside each other.
constexpr size_t kMaxNesting = 64;

struct Dialog {
  DLGPROC proc = nullptr;
  std::string name;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HFONT font = nullptr;     // WM_SETFONT
  HFONT ownFont = nullptr;  // made from the template, deleted with the dialog
  int baseX = 0, baseY = 0;
  HWND focusSave = nullptr;
  int defId = 0;            // DM_SETDEFID (0: the default push button)
};

struct DialogScript {
  std::string name;
  UINT command = 0;  // the button pressed after the steps (0: the default)
  std::vector<PLAT_DIALOGSTEP> steps;
  void* data = nullptr;
};

struct Dialogs {
  std::map<HWND, Dialog> open;
  std::deque<DialogScript> scripts;
  std::vector<HWND> modal;  // innermost last
  int stuck = 0;
  std::vector<std::string> refused;  // templates whose next creation fails
};

Dialogs& dialogs() {
  static Dialogs& d = *new Dialogs;  // lives as long as the process
  return d;
}

std::string templateName(const char* name) {
  if (name == nullptr) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

Dialog* dialogOf(HWND h) {
  auto it = dialogs().open.find(h);
  return it == dialogs().open.end() ? nullptr : &it->second;
}

bool ended(HWND h, INT_PTR* result) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Dialog* d = dialogOf(h);
  if (d == nullptr) return true;
  if (result) *result = d->result;
  return d->ended;
}

// Bound on pages inside pages the keys go through.
constexpr int kMaxPageDepth = 16;

// Adds the children of a window in creation order; a shown child with
// WS_EX_CONTROLPARENT (a page: a dialog made with DS_CONTROL) gives its own
// controls in its place, a hidden one none.
void addControls(State& s, HWND parent, std::vector<HWND>& out, int depth) {
  std::vector<HWND> kids = childrenOf(s, parent);
  std::sort(kids.begin(), kids.end(), [&](HWND a, HWND b) { return find(s, a)->z < find(s, b)->z; });
  for (HWND h : kids) {
    const Window* w = find(s, h);
    if (w == nullptr || w->destroying) continue;
    if ((w->exStyle & WS_EX_CONTROLPARENT) && depth < kMaxPageDepth) {
      if (w->visible) addControls(s, h, out, depth + 1);
    } else {
      out.push_back(h);
    }
  }
}

// The controls of a dialog in creation order (the tab order), those of its
// pages in the pages' places.
std::vector<HWND> controlsOf(HWND dialog) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  std::vector<HWND> out;
  addControls(s, dialog, out, 0);
  return out;
}

// A control the keys may go to: shown itself (its dialog may not be yet)
// and enabled.
bool usable(HWND control) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

bool isAutoRadio(HWND h) {
  char cls[16];
  return GetClassName(h, cls, sizeof cls) > 0 && strcasecmp(cls, "BUTTON") == 0 &&
         (styleOf(h) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The dialog's control (of the dialog or of one of its pages) a window is
// or is inside.
HWND controlFor(HWND dialog, HWND window) {
  const std::vector<HWND> order = controlsOf(dialog);
  HWND h = window;
  for (int depth = 0; h != nullptr && h != dialog && depth < 256; ++depth) {
    if (std::find(order.begin(), order.end(), h) != order.end()) return h;
    h = GetParent(h);
  }
  return nullptr;
}

// Focus on a control as the dialog manager gives it: an edit's whole text
// is selected, before the focus moves (so the control's owner may change
// the selection when told of the focus).
void focusControl(HWND control) {
  if (control == nullptr) return;
  const LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// The button with BS_DEFPUSHBUTTON, or null.
HWND defaultButton(HWND dialog) {
  for (HWND h : controlsOf(dialog))
    if (SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return h;
  return nullptr;
}

// Presses a button of the dialog as Return or a click would: WM_COMMAND
// BN_CLICKED with the control (null when there is none of that id); a
// disabled button is not pressed.
bool pressButton(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control != nullptr && !IsWindowEnabled(control)) return false;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  return true;
}

struct Units {
  int x = 8, y = 16;
};

// A font's dialog units: the average width of the letters (rounded) and
// the height of its cell.
Units unitsOf(HFONT font) {
  Units u;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return u;
  HGDIOBJ old = SelectObject(dc, font);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  TEXTMETRIC tm{};
  if (GetTextExtentPoint32(dc, kLetters, 52, &size) && GetTextMetrics(dc, &tm)) {
    u.x = std::max<LONG>(1, (size.cx / 26 + 1) / 2);
    u.y = std::max<LONG>(1, tm.tmHeight);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return u;
}

int scaled(int units, int base, int per) {
  return static_cast<int>(static_cast<int64_t>(units) * base / per);
}

HFONT templateFont(const DlgTemplate& t) {
  HDC dc = CreateCompatibleDC(nullptr);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) DeleteDC(dc);
  LOGFONT lf{};
  lf.lfHeight = -static_cast<LONG>((static_cast<int64_t>(t.pointSize) * dpi + 36) / 72);
  lf.lfWeight = t.weight != 0 ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(t.charset);
  const size_t n = std::min(t.face.size(), sizeof lf.lfFaceName - 1);
  memcpy(lf.lfFaceName, t.face.data(), n);
  return CreateFontIndirect(&lf);
}

// Where a dialog goes on the screen: its template place from the owner's
// client area (the screen with DS_ABSALIGN or without owner), centred in
// the work area with DS_CENTER; a child dialog in its parent.
RECT placeDialog(const DlgTemplate& t, HWND owner, Units u) {
  const int w = scaled(t.cx, u.x, 4), h = scaled(t.cy, u.y, 8);
  int x = scaled(t.x, u.x, 4), y = scaled(t.y, u.y, 8);
  if (t.style & DS_CENTER) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    x = area.left + (area.right - area.left - w) / 2;
    y = area.top + (area.bottom - area.top - h) / 2;
  } else if (owner != nullptr && !(t.style & (DS_ABSALIGN | WS_CHILD))) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    x += o.x;
    y += o.y;
  }
  return RECT{x, y, x + w, y + h};
}

// A dialog that failed while it was made: its window, record and font go.
void dropDialog(HWND dlg) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (Dialog* d = dialogOf(dlg)) d->ended = true;  // its window may go now
  }
  if (IsWindow(dlg)) DestroyWindow(dlg);
  HFONT own = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (Dialog* d = dialogOf(dlg)) {
      own = d->ownFont;
      dialogs().open.erase(dlg);
    }
  }
  if (own != nullptr) DeleteObject(own);
}

HWND makeDialog(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  const std::string name = templateName(templ);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto& refused = dialogs().refused;
    for (auto it = refused.begin(); it != refused.end(); ++it)
      if (strcasecmp(it->c_str(), name.c_str()) == 0) {
        refused.erase(it);
        fprintf(stderr, "dialog: \"%s\" refused by the test\n", name.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
  }
  HRSRC found = FindResource(instance, templ, RT_DIALOG);
  const void* bytes = found != nullptr ? LockResource(LoadResource(instance, found)) : nullptr;
  if (bytes == nullptr) {
    fprintf(stderr, "dialog: no template \"%s\"\n", name.c_str());
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  DlgTemplate t;
  if (!readDialogTemplate(static_cast<const BYTE*>(bytes), SizeofResource(instance, found), &t)) {
    fprintf(stderr, "dialog: the template \"%s\" is damaged\n", name.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HFONT own = (t.style & DS_SETFONT) ? templateFont(t) : nullptr;
  HFONT font = own != nullptr ? own : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  const Units u = unitsOf(font);
  const RECT r = placeDialog(t, owner, u);
  const std::string cls = t.className.empty() ? "#32770" : t.className;
  HMENU menu = nullptr;
  if (!t.menu.empty() && !(t.style & WS_CHILD)) menu = LoadMenu(instance, t.menu.c_str());
  // A page (DS_CONTROL) lends its controls to its parent's keys.
  const DWORD exStyle = t.exStyle | ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  HWND dlg = CreateWindowEx(exStyle, cls.c_str(), t.title.c_str(), t.style & ~WS_VISIBLE, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, owner, menu, instance, nullptr);
  if (dlg == nullptr) {
    fprintf(stderr, "dialog: \"%s\" could not be made\n", name.c_str());
    if (own) DeleteObject(own);
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Dialog& d = dialogs().open[dlg];
    d.proc = proc;
    d.name = name;
    d.modal = modal;
    d.ownFont = own;
    d.font = (t.style & DS_SETFONT) ? font : nullptr;
    d.baseX = u.x;
    d.baseY = u.y;
  }
  const bool setFont = (t.style & DS_SETFONT) != 0;
  if (setFont) SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DlgItem& item : t.items) {
    const RECT c{scaled(item.x, u.x, 4), scaled(item.y, u.y, 8), scaled(item.x + item.cx, u.x, 4),
                 scaled(item.y + item.cy, u.y, 8)};
    HWND control = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                                  item.style | WS_CHILD, c.left, c.top, c.right - c.left, c.bottom - c.top, dlg,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                  item.extra.empty() ? nullptr : const_cast<BYTE*>(item.extra.data()));
    if (control == nullptr) {
      fprintf(stderr, "dialog: control %u (\"%s\") of \"%s\" could not be made\n", static_cast<unsigned>(item.id),
              item.className.c_str(), name.c_str());
      dropDialog(dlg);
      return nullptr;
    }
    if (setFont) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  const LRESULT takeFocus = SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dlg)) {  // destroyed by its procedure
    dropDialog(dlg);
    return nullptr;
  }
  // A hidden child dialog (a page) leaves the focus where it is.
  const bool hiddenPage = (t.style & DS_CONTROL) && !(t.style & WS_VISIBLE);
  if (takeFocus && !hiddenPage && first != nullptr && IsWindow(first)) focusControl(first);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Dialog* d = dialogOf(dlg);
    HWND focus = s.focus;
    if (d != nullptr && focus != nullptr && isDescendant(s, focus, dlg)) d->focusSave = focus;
  }
  if (!modal && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// Handles what is queued for the modal dialog until nothing is left or it
// ended; false when a WM_QUIT was taken (posted again for the outer loop).
bool runQueued(HWND dlg) {
  for (int step = 0; step < kMaxDialogSteps && !ended(dlg, nullptr); ++step) {
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) return true;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
    if (!IsWindow(dlg) || !IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  return true;
}

// On a display: the user's turn, until the dialog ends.
void waitForUser(HWND dlg) {
  while (!ended(dlg, nullptr)) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
    if (!IsWindow(dlg) || !IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

// The letter a control's text underlines ("&x"; "&&" is no mnemonic), 0
// when none.
int mnemonicOf(HWND control) {
  char text[512];
  const int n = GetWindowText(control, text, sizeof text);
  for (int i = 0; i + 1 < n; ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return tolower(static_cast<unsigned char>(text[i + 1]));
  }
  return 0;
}

// A control's letter typed (with Alt, or alone where the focus takes no
// characters): a push button is pressed, another button takes the focus
// and is clicked, a label or group box gives the focus to the control after
// it. True when a control has the letter.
bool takeMnemonic(HWND dialog, int letter) {
  letter = tolower(letter & 0xFF);
  if (letter == 0) return false;
  const std::vector<HWND> order = controlsOf(dialog);
  // The search starts after the focus, so that a letter used twice takes
  // turns.
  HWND from = controlFor(dialog, GetFocus());
  size_t start = 0;
  auto at = std::find(order.begin(), order.end(), from);
  if (at != order.end()) start = static_cast<size_t>(at - order.begin()) + 1;
  for (size_t k = 0; k < order.size(); ++k) {
    HWND h = order[(start + k) % order.size()];
    if (!usable(h) || mnemonicOf(h) != letter) continue;
    const LRESULT code = SendMessage(h, WM_GETDLGCODE, 0, 0);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessage(h, BM_CLICK, 0, 0);
    } else if ((code & DLGC_BUTTON) && !(code & DLGC_STATIC)) {
      focusControl(h);
      SendMessage(h, BM_CLICK, 0, 0);
    } else {
      // A label names the control after it.
      const size_t i = static_cast<size_t>(std::find(order.begin(), order.end(), h) - order.begin());
      for (size_t j = i + 1; j < order.size(); ++j) {
        HWND next = order[j];
        if (!usable(next) || (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) continue;
        focusControl(next);
        break;
      }
    }
    return true;
  }
  return false;
}

bool takeScript(const std::string& name, DialogScript* out) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto& scripts = dialogs().scripts;
  if (scripts.empty() || strcasecmp(scripts.front().name.c_str(), name.c_str()) != 0) return false;
  *out = std::move(scripts.front());
  scripts.pop_front();
  return true;
}

void countStuck() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ++dialogs().stuck;
}

}  // namespace

namespace platwin {

int averageCharWidth(HFONT font) {
  return unitsOf(font != nullptr ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))).x;
}

LRESULT dialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(h, m, w, l); }

bool dialogTakes(MSG* msg) {
  HWND top = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!dialogs().modal.empty()) top = dialogs().modal.back();
  }
  if (top == nullptr) return false;
  if (CallMsgFilter(msg, MSGF_DIALOGBOX)) return true;
  return IsDialogMessage(top, msg) != 0;
}

int dialogDefaultId(HWND dialog) {
  const LRESULT d = SendMessage(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(d) == DC_HASDEFID ? LOWORD(d) : 0;
}

}  // namespace platwin

namespace platint {

int takeStuckDialogs() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (const DialogScript& script : dialogs().scripts)
    fprintf(stderr, "dialog: the script of \"%s\" was not used\n", script.name.c_str());
  const int n = dialogs().stuck + static_cast<int>(dialogs().scripts.size());
  dialogs().stuck = 0;
  dialogs().scripts.clear();
  return n;
}

bool dialogScriptWaiting(const char* templ) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const auto& scripts = dialogs().scripts;
  return !scripts.empty() && strcasecmp(scripts.front().name.c_str(), templateName(templ).c_str()) == 0;
}

void scriptDialogNext(const char* templ, PLAT_DIALOGSTEP step, void* data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  DialogScript script;
  script.name = templateName(templ);
  if (step != nullptr) script.steps.push_back(step);
  script.data = data;
  dialogs().scripts.push_front(std::move(script));
}

void resetDialogs() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  dialogs().open.clear();
  dialogs().scripts.clear();
  dialogs().modal.clear();
  dialogs().stuck = 0;
  dialogs().refused.clear();
}

}  // namespace platint

extern "C" {

PLAT_API void plat_ScriptDialog(const char* templ, UINT command) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  DialogScript script;
  script.name = templateName(templ);
  script.command = command;
  dialogs().scripts.push_back(std::move(script));
}

PLAT_API void plat_ScriptDialogSteps(const char* templ, const PLAT_DIALOGSTEP* steps, int count, void* data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  DialogScript script;
  script.name = templateName(templ);
  for (int i = 0; steps != nullptr && i < count; ++i)
    if (steps[i] != nullptr) script.steps.push_back(steps[i]);
  script.data = data;
  dialogs().scripts.push_back(std::move(script));
}

PLAT_API LRESULT DefDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  DLGPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (Dialog* d = dialogOf(h)) proc = d->proc;
  }
  if (proc != nullptr) {
    const INT_PTR handled = proc(h, m, w, l);
    // These answer with what the procedure returns; the others are done.
    if (m == WM_INITDIALOG || (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC)) return handled;
    // The others answer what the procedure left in DWLP_MSGRESULT.
    if (handled) return IsWindow(h) ? GetWindowLongPtr(h, DWLP_MSGRESULT) : 0;
  }
  switch (m) {
    case WM_INITDIALOG: return proc == nullptr ? TRUE : FALSE;
    case WM_CLOSE:
      PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    case WM_SETFONT: {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (Dialog* d = dialogOf(h)) d->font = reinterpret_cast<HFONT>(w);
      return 0;
    }
    case WM_GETFONT: {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      Dialog* d = dialogOf(h);
      return d != nullptr ? reinterpret_cast<LRESULT>(d->font) : 0;
    }
    case DM_GETDEFID: {
      int id = 0;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Dialog* d = dialogOf(h)) id = d->defId;
      }
      if (id == 0) {
        HWND button = defaultButton(h);
        if (button != nullptr) id = GetDlgCtrlID(button);
      }
      return id != 0 ? MAKELPARAM(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      // The old default push button becomes a plain one, the new one the
      // default.
      HWND old = defaultButton(h);
      HWND now = GetDlgItem(h, static_cast<int>(w));
      if (old != nullptr && old != now) SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (now != nullptr && (SendMessage(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (Dialog* d = dialogOf(h)) d->defId = static_cast<int>(w);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND to = l ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(h, controlFor(h, GetFocus()), w != 0);
      if (to != nullptr) focusControl(to);
      return 0;
    }
    case WM_ACTIVATE: {
      State& s = state();
      std::unique_lock<std::recursive_mutex> g(s.lock);
      Dialog* d = dialogOf(h);
      if (d == nullptr) break;
      if (LOWORD(w) == WA_INACTIVE) {
        if (s.focus != nullptr && isDescendant(s, s.focus, h) && s.focus != h) d->focusSave = s.focus;
        return 0;
      }
      HWND to = d->focusSave;
      g.unlock();
      if (to == nullptr || !IsWindow(to) || !IsChild(h, to)) to = GetNextDlgTabItem(h, nullptr, FALSE);
      if (to != nullptr) SetFocus(to);
      else SetFocus(h);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND to = nullptr;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Dialog* d = dialogOf(h)) to = d->focusSave;
      }
      if (to != nullptr && IsWindow(to) && IsChild(h, to)) SetFocus(to);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT own = nullptr;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Dialog* d = dialogOf(h)) {
          if (d->modal && !d->ended) break;  // the modal loop forgets it
          own = d->ownFont;
          dialogs().open.erase(h);
        }
      }
      if (own != nullptr) DeleteObject(own);
      break;
    }
    default: break;
  }
  return DefWindowProc(h, m, w, l);
}

PLAT_API BOOL EndDialog(HWND dialog, INT_PTR result) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Dialog* d = dialogOf(dialog);
  if (d == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  return TRUE;
}

PLAT_API void plat_RefuseNextDialog(const char* templ) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (templ == nullptr)
    dialogs().refused.clear();
  else
    dialogs().refused.push_back(templateName(templ));
}

PLAT_API HWND CreateDialogParam(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param) {
  return makeDialog(instance, templ, owner, proc, param, false);
}

PLAT_API INT_PTR DialogBoxParam(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param) {
  const std::string name = templateName(templ);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (dialogs().modal.size() >= kMaxNesting) {
      fprintf(stderr, "dialog: \"%s\" is nested too deep\n", name.c_str());
      return -1;
    }
  }
  // The owner is disabled while its modal dialog is up.
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND prevActive = GetActiveWindow();
  HWND dlg = makeDialog(instance, templ, owner, proc, param, true);
  if (dlg == nullptr) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    dialogs().modal.push_back(dlg);
  }
  if (!ended(dlg, nullptr)) ShowWindow(dlg, SW_SHOWNORMAL);  // shown and activated once initialised
  const char* how = "ended by its procedure";
  bool quit = !runQueued(dlg);
  if (!ended(dlg, nullptr) && !quit) {
    DialogScript script;
    const bool scripted = takeScript(name, &script);
    for (size_t i = 0; scripted && i < script.steps.size() && !quit; ++i) {
      if (ended(dlg, nullptr)) {
        fprintf(stderr, "dialog: \"%s\" ended before step %zu of its script; %zu left\n", name.c_str(), i + 1,
                script.steps.size() - i);
        for (size_t k = i; k < script.steps.size(); ++k) countStuck();
        break;
      }
      script.steps[i](dlg, script.data);
      quit = !runQueued(dlg);
    }
    if (!ended(dlg, nullptr) && !quit) {
      if (!scripted && strcmp(plat_WinBackendName(), "headless") != 0) {
        how = "the user's";
        waitForUser(dlg);
      } else {
        how = script.command != 0 ? "scripted" : scripted ? "script, then default" : "default";
        int id = static_cast<int>(script.command);
        if (id == 0) id = dialogDefaultId(dlg);
        if (id == 0) id = IDOK;
        if (!pressButton(dlg, id)) fprintf(stderr, "dialog: \"%s\": button %d is disabled\n", name.c_str(), id);
        runQueued(dlg);
        if (!ended(dlg, nullptr)) {
          fprintf(stderr, "dialog: \"%s\" did not end on button %d; ended with -1\n", name.c_str(), id);
          countStuck();
          EndDialog(dlg, -1);
        }
      }
    }
  }
  INT_PTR result = -1;
  ended(dlg, &result);
  fprintf(stderr, "dialog: \"%s\" answered %ld (%s)\n", name.c_str(), static_cast<long>(result), how);
  HFONT own = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto& modal = dialogs().modal;
    modal.erase(std::remove(modal.begin(), modal.end(), dlg), modal.end());
  }
  // The owner comes back before the dialog goes, so that it can be active.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) ShowWindow(dlg, SW_HIDE);
  DestroyWindow(dlg);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (Dialog* d = dialogOf(dlg)) own = d->ownFont;
    dialogs().open.erase(dlg);
  }
  if (own != nullptr) DeleteObject(own);
  if (prevActive != nullptr && IsWindow(prevActive)) SetActiveWindow(prevActive);
  return result;
}

PLAT_API BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (msg == nullptr) return FALSE;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (dialogOf(dialog) == nullptr) return FALSE;
    if (msg->hwnd != dialog && !isDescendant(s, msg->hwnd, dialog)) return FALSE;
  }
  if (msg->message == WM_KEYDOWN) {
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        SendMessage(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        HWND from = controlFor(dialog, GetFocus());
        HWND to = GetNextDlgGroupItem(dialog, from, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        if (to != nullptr && to != from) {
          focusControl(to);
          // An automatic radio button taken by the keys is checked.
          if (isAutoRadio(to)) SendMessage(to, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        // A push button with the focus is pressed, else the default one.
        HWND focus = controlFor(dialog, GetFocus());
        int id = 0;
        if (focus != nullptr &&
            (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
          id = GetDlgCtrlID(focus);
        if (id == 0) id = dialogDefaultId(dialog);
        if (id == 0) id = IDOK;
        pressButton(dialog, id);
        return TRUE;
      }
      default: break;
    }
  }
  // A control's letter, with Alt or where the focus takes no characters.
  if (msg->message == WM_SYSCHAR && takeMnemonic(dialog, static_cast<int>(msg->wParam))) return TRUE;
  if (msg->message == WM_CHAR && msg->wParam > ' ' &&
      !(SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) & DLGC_WANTCHARS) &&
      takeMnemonic(dialog, static_cast<int>(msg->wParam)))
    return TRUE;
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

PLAT_API LONG GetDialogBaseUnits(void) {
  const Units u = unitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  return static_cast<LONG>(MAKELPARAM(u.x, u.y));
}

PLAT_API BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (rect == nullptr) return FALSE;
  Units u;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Dialog* d = dialogOf(dialog);
    if (d == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    u.x = d->baseX;
    u.y = d->baseY;
  }
  rect->left = scaled(rect->left, u.x, 4);
  rect->right = scaled(rect->right, u.x, 4);
  rect->top = scaled(rect->top, u.y, 8);
  rect->bottom = scaled(rect->bottom, u.y, 8);
  return TRUE;
}

PLAT_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order = controlsOf(dialog);
  if (previous) std::reverse(order.begin(), order.end());
  const size_t n = order.size();
  size_t start = 0;
  auto at = std::find(order.begin(), order.end(), control);
  if (at != order.end()) start = static_cast<size_t>(at - order.begin()) + 1;
  for (size_t k = 0; k < n; ++k) {
    HWND h = order[(start + k) % n];
    if ((styleOf(h) & WS_TABSTOP) && usable(h)) return h;
  }
  return control;
}

PLAT_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> order = controlsOf(dialog);
  auto at = std::find(order.begin(), order.end(), control);
  if (at == order.end()) return order.empty() ? nullptr : order.front();
  // The group runs from a control with WS_GROUP to the one before the next.
  size_t first = static_cast<size_t>(at - order.begin());
  while (first > 0 && !(styleOf(order[first]) & WS_GROUP)) --first;
  size_t last = first + 1;
  while (last < order.size() && !(styleOf(order[last]) & WS_GROUP)) ++last;
  const size_t count = last - first, here = static_cast<size_t>(at - order.begin()) - first;
  for (size_t k = 1; k <= count; ++k) {
    const size_t i = previous ? (here + count - k) % count : (here + k) % count;
    HWND h = order[first + i];
    if (usable(h)) return h;
  }
  return control;
}

}  // extern "C"
