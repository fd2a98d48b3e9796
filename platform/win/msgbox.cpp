/* Message boxes that never block: a box answers the next scripted answer or,
 * with none, its default button, logs caption, text and answer to stderr in
 * one "msgbox:" line, and keeps the last sixteen boxes for tests. With a
 * scripted delay the box stays up for that much time, running its own
 * message loop: due timers run, Enter presses the default button and Escape
 * cancels, as on Windows; message-filter hooks see its messages with
 * MSGF_DIALOGBOX. Also the reset of all window state (menu resources and
 * registered names stay: they belong to the modules and the session), and
 * the warning beep, counted. */
#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <span>

#include "backend.h"
#include "dlgstate.h"
#include "winstate.h"

using namespace platwin;

namespace {

constexpr size_t kBoxesKept = 16;
// Bound on the messages one box's loop handles (a timer that posts forever).
constexpr long kMaxBoxLoopSteps = 1'000'000;

struct ButtonSet {
  UINT style;
  int answers[3];
  int count;
};

constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK, 0, 0}, 1},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}, 2},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 3},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
    {MB_YESNO, {IDYES, IDNO, 0}, 2},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}, 2},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},
};

const ButtonSet& buttonsOf(UINT type) {
  for (const ButtonSet& b : kButtonSets)
    if (b.style == (type & MB_TYPEMASK)) return b;
  return kButtonSets[0];
}

int defaultAnswer(UINT type) {
  const ButtonSet& b = buttonsOf(type);
  int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (index >= b.count) index = 0;
  return b.answers[index];
}

/* Escape gives IDCANCEL on a box with a Cancel button and IDOK on a box with
 * only OK; on other boxes it does nothing (0). */
int escapeAnswer(UINT type) {
  const ButtonSet& b = buttonsOf(type);
  for (int i = 0; i < b.count; ++i)
    if (b.answers[i] == IDCANCEL) return IDCANCEL;
  return b.style == MB_OK ? IDOK : 0;
}

/* A button's text on a screen, in the system's language (German). */
const char* buttonLabel(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Abbrechen";
    case IDABORT: return "Abbrechen";
    case IDRETRY: return "Wiederholen";
    case IDIGNORE: return "Ignorieren";
    case IDYES: return "Ja";
    case IDNO: return "Nein";
    case IDTRYAGAIN: return "Wiederholen";
    case IDCONTINUE: return "Weiter";
    default: return "?";
  }
}

// A message box's face on a screen: margins, its buttons' size and the
// room between them, its width's bounds, and the dialogs' font (the point
// size and face of the platform's dialog templates).
constexpr int kBoxMargin = 16;
constexpr int kBoxButtonWidth = 80;
constexpr int kBoxButtonHeight = 26;
constexpr int kBoxButtonGap = 8;
constexpr int kBoxMinWidth = 200, kBoxMaxWidth = 1000;
constexpr int kBoxFontPoints = 8;
constexpr char kBoxFontFace[] = "Liberation Sans";

/* The dialogs' font at the screen's resolution. */
HFONT boxFont(HDC dc) {
  LOGFONT lf{};
  lf.lfHeight = -static_cast<LONG>((int64_t{kBoxFontPoints} * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  std::copy(std::begin(kBoxFontFace), std::end(kBoxFontFace), lf.lfFaceName);
  return CreateFontIndirect(&lf);
}

/* The box on a display, when there is one: the user's answer, or 0. */
int askOnScreen(HWND owner, const Box& box) {
  const ButtonSet& set = buttonsOf(box.type);
  std::vector<Backend::BoxButton> buttons;
  for (int i = 0; i < set.count; ++i) buttons.push_back(Backend::BoxButton{set.answers[i], buttonLabel(set.answers[i])});
  int index = static_cast<int>((box.type & MB_DEFMASK) >> 8);
  if (index >= set.count) index = 0;
  return backend().messageBox(owner, box.caption, box.text, buttons, index, escapeAnswer(box.type));
}

const char* answerName(int answer) {
  switch (answer) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDABORT: return "IDABORT";
    case IDRETRY: return "IDRETRY";
    case IDIGNORE: return "IDIGNORE";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    case IDTRYAGAIN: return "IDTRYAGAIN";
    case IDCONTINUE: return "IDCONTINUE";
    default: return "?";
  }
}

std::string oneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

LRESULT boxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return 0; }

/* Runs the box's own loop for delayMs. Returns the answer a key gave, 0 when
 * the time ran out without one. */
int runBoxLoop(UINT type, DWORD delayMs) {
  const bool isVirtual = platint::clockIsVirtual();
  const DWORD end = GetTickCount() + delayMs;
  for (long step = 0; step < kMaxBoxLoopSteps; ++step) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it
        return 0;
      }
      // The box is a dialog: message-filter hooks see its messages first.
      if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
      if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) return defaultAnswer(type);
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
        if (int a = escapeAnswer(type)) return a;
        continue;
      }
      DispatchMessage(&m);
      continue;
    }
    DWORD now = GetTickCount();
    int32_t left = ticksAfter(end, now);
    if (left <= 0) return 0;
    DWORD due = 0;
    int32_t wait = left;
    if (platint::nextTimerDue(&due)) {
      int32_t d = ticksAfter(due, now);
      if (d < wait) wait = d > 0 ? d : 0;
    }
    if (isVirtual) {
      platint::clockMove(static_cast<DWORD>(wait));
    } else {
      Sleep(static_cast<DWORD>(wait < 10 ? (wait > 0 ? wait : 1) : 10));
    }
  }
  return 0;
}

void remember(State& s, Box box) {
  s.boxes.push_back(std::move(box));
  while (s.boxes.size() > kBoxesKept) s.boxes.pop_front();
  ++s.boxCount;
}

const Box* boxBack(State& s, int back) {
  if (back < 0 || static_cast<size_t>(back) >= s.boxes.size()) return nullptr;
  return &s.boxes[s.boxes.size() - 1 - static_cast<size_t>(back)];
}

}  // namespace

extern "C" {

PLAT_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  State& s = state();
  bool haveScript = false;
  int scripted = 0;
  bool haveDelay = false;
  DWORD delay = 0;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.scriptedAnswers.empty()) {
      haveScript = true;
      scripted = s.scriptedAnswers.front();
      s.scriptedAnswers.pop_front();
    }
    if (!s.scriptedDelays.empty()) {
      haveDelay = true;
      delay = s.scriptedDelays.front();
      s.scriptedDelays.pop_front();
    }
  }
  Box box;
  box.caption = caption ? caption : "Error";  // Windows' caption when none is given
  box.text = text ? text : "";
  box.type = type;

  int answer = 0;
  const char* how = haveScript ? "scripted" : "default";
  if (haveDelay) {
    // The box is up: it is the active window with the focus while its loop runs.
    HWND prevActive = GetActiveWindow();
    HWND prevFocus = GetFocus();
    HWND boxWindow = plat_CreateWindow("#32770", box.caption.c_str(), boxProc, nullptr, 0, 0, 0, 0);
    SetActiveWindow(boxWindow);
    SetFocus(boxWindow);
    answer = runBoxLoop(type, delay);
    if (answer != 0) how = "key";
    DestroyWindow(boxWindow);
    if (prevActive != nullptr && IsWindow(prevActive)) SetActiveWindow(prevActive);
    if (prevFocus != nullptr && IsWindow(prevFocus)) SetFocus(prevFocus);
  }
  if (!haveScript && !haveDelay) {
    answer = askOnScreen(owner, box);
    if (answer != 0) how = "user";
  }
  if (answer == 0) answer = haveScript ? scripted : defaultAnswer(type);
  box.answer = answer;
  fprintf(stderr, "msgbox: caption=\"%s\" text=\"%s\" answer=%s (%s)\n", oneLine(box.caption).c_str(),
          oneLine(box.text).c_str(), answerName(answer), how);
  std::lock_guard<std::recursive_mutex> g(s.lock);
  remember(s, std::move(box));
  return answer;
}

PLAT_API void plat_ScriptMessageBox(int answer) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.scriptedAnswers.push_back(answer);
}

PLAT_API void plat_ScriptMessageBoxDelay(DWORD ms) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.scriptedDelays.push_back(ms);
}

PLAT_API const char* plat_LastMessageBoxText(int back) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Box* b = boxBack(s, back);
  return b ? b->text.c_str() : nullptr;
}

PLAT_API const char* plat_LastMessageBoxCaption(int back) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Box* b = boxBack(s, back);
  return b ? b->caption.c_str() : nullptr;
}

PLAT_API UINT plat_LastMessageBoxType(int back) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Box* b = boxBack(s, back);
  return b ? b->type : 0;
}

PLAT_API int plat_MessageBoxCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.boxCount;
}

PLAT_API BOOL MessageBeep(UINT type) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ++s.beepCount;
  }
  fprintf(stderr, "beep: %#x\n", type);
  return TRUE;
}

PLAT_API int plat_BeepCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.beepCount;
}

PLAT_API int plat_CheckScripts(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  int unused = static_cast<int>(s.scriptedAnswers.size() + s.menuPicks.size()) + platint::takeStuckDialogs() +
               platint::takeUnusedFileScripts();
  s.scriptedAnswers.clear();
  s.scriptedDelays.clear();
  s.menuPicks.clear();
  return unused;
}

PLAT_API void plat_ResetWindows(void) {
  plat_ResetGdi();  // device contexts and the screen's settings go too
  platint::resetClipboard();
  platint::resetOleClipboard();
  platint::resetWindowServices();
  platint::resetDialogs();
  platint::resetFileChooser();
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.windows.clear();
  s.foreignChildren.clear();
  s.nextZ = 1;
  s.classes.clear();
  s.nextClassAtom = 0xC000;
  addBuiltinClasses(s);
  s.menus.clear();
  s.menuPicks.clear();
  s.hooks.clear();
  s.input.clear();
  std::fill(std::begin(s.keys), std::end(s.keys), static_cast<unsigned char>(0));
  s.cursor = POINT{0, 0};
  s.cursorClipped = false;
  s.currentCursor = nullptr;
  s.queue.clear();
  s.quitPending = false;
  s.quitCode = 0;
  s.timers.clear();
  s.focus = s.active = s.capture = nullptr;
  s.desktop = RECT{0, 0, 1280, 1024};
  s.scriptedAnswers.clear();
  s.scriptedDelays.clear();
  s.boxes.clear();
  s.boxCount = 0;
  s.beepCount = 0;
}

}  // extern "C"

namespace platwin {

BoxPicture drawMessageBox(const std::string& text, const std::vector<Backend::BoxButton>& buttons, int defaultIndex) {
  BoxPicture box;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return box;
  HFONT font = boxFont(dc);
  HGDIOBJ oldFont = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int lineHeight = std::max<int>(tm.tmHeight + tm.tmExternalLeading, 1);
  // The text's lines and the widest of them.
  std::vector<std::string> lines;
  int widest = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The text is UTF-8; the GDI draws Windows-1252 bytes, as the
    // dialogs' controls hand it theirs.
    line = gdiText(line);
    SIZE size{};
    GetTextExtentPoint32(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max<int>(widest, size.cx);
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const int count = static_cast<int>(buttons.size());
  const int row = count * kBoxButtonWidth + std::max(count - 1, 0) * kBoxButtonGap;
  box.width = std::clamp(std::max(widest, row) + 2 * kBoxMargin, kBoxMinWidth, kBoxMaxWidth);
  const int buttonsTop = kBoxMargin + static_cast<int>(lines.size()) * lineHeight + kBoxMargin;
  box.height = buttonsTop + kBoxButtonHeight + kBoxMargin;
  const int buttonsLeft = (box.width - row) / 2;
  HBITMAP picture = CreateBitmap(box.width, box.height, 1, 32, nullptr);
  HGDIOBJ oldBitmap = picture != nullptr ? SelectObject(dc, picture) : nullptr;
  if (picture != nullptr) {
    const RECT all{0, 0, box.width, box.height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (size_t i = 0; i < lines.size(); ++i)
      TextOut(dc, kBoxMargin, kBoxMargin + static_cast<int>(i) * lineHeight, lines[i].c_str(),
              static_cast<int>(lines[i].size()));
    for (int i = 0; i < count; ++i) {
      const int left = buttonsLeft + i * (kBoxButtonWidth + kBoxButtonGap);
      RECT r{left, buttonsTop, left + kBoxButtonWidth, buttonsTop + kBoxButtonHeight};
      box.buttons.push_back(r);
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      if (i == defaultIndex) {
        RECT outer{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        FrameRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      const std::string label = gdiText(buttons[static_cast<size_t>(i)].label);
      DrawText(dc, label.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    int w = 0, h = 0;
    const uint32_t* px = plat_DcPixels(dc, &w, &h);
    if (px != nullptr && w == box.width && h == box.height)
      box.pixels.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h));
    SelectObject(dc, oldBitmap);
    DeleteObject(picture);
  }
  SelectObject(dc, oldFont);
  if (font != nullptr) DeleteObject(font);
  DeleteDC(dc);
  if (box.pixels.empty()) box.width = box.height = 0;
  return box;
}

}  // namespace platwin
