/* Message boxes of the reporting functions: box flags turned into a Windows
 * style, the title filled with the product name, the owner chosen (the frame
 * window for task-modal boxes), and the answer mapped. Timed boxes press
 * their default button themselves after the given seconds through a 500 ms
 * timer. Also the frame window, product and company names, and fitting a
 * window into the desktop. */
#include <algorithm>
#include <cstring>

#include "msgstate.h"
#include "tarvex_messages.h"

namespace msg {

namespace {

constexpr UINT kTimerMs = 500;

UINT styleOf(uint32_t flags) {
  UINT style = 0;
  if (flags & MSG_BOX_EXCLAMATION) style |= MB_ICONEXCLAMATION;
  else if (flags & MSG_BOX_STOP) style |= MB_ICONHAND;
  if (flags & MSG_BOX_QUESTION) style |= MB_ICONQUESTION;
  if (flags & MSG_BOX_INFORMATION) style |= MB_ICONASTERISK;
  if (flags & MSG_BOX_TASKMODAL) style |= MB_TASKMODAL;
  if (flags & MSG_BOX_OKCANCEL) style |= MB_OKCANCEL;
  if (flags & MSG_BOX_YESNO) style |= MB_YESNO;
  if (flags & MSG_BOX_YESNOCANCEL) style |= MB_YESNOCANCEL;
  if (flags & MSG_BOX_DEFBUTTON2) style |= MB_DEFBUTTON2;
  return style;
}

int answerOf(int windowsAnswer) {
  switch (windowsAnswer) {
    case IDOK: return MSG_ANSWER_OK;
    case IDRETRY: return MSG_ANSWER_RETRY;
    case IDABORT: return MSG_ANSWER_ABORT;
    case IDCANCEL: return MSG_ANSWER_CANCEL;
    case IDIGNORE: return MSG_ANSWER_IGNORE;
    case IDYES: return MSG_ANSWER_YES;
    case IDNO: return MSG_ANSWER_NO;
    default: return MSG_ANSWER_OTHER;
  }
}

// The title text formatted with the product name; false when the table has
// no text for the id.
bool titleOf(uint32_t titleId, std::string* title) {
  const char* fmt = msg_TableText(titleId);
  if (!fmt) return false;
  char buf[MSG_TEXT_SIZE];
  intptr_t args[] = {reinterpret_cast<intptr_t>(state().productName)};
  int n = msg_FormatText(buf, sizeof buf, fmt, args, 1);
  title->assign(buf, static_cast<size_t>(n));
  return true;
}

// Copies at most max bytes of text into out (max + 1 bytes), never cutting
// a UTF-8 sequence.
void copyWhole(char* out, size_t max, const char* text) {
  size_t n = 0;
  if (text) {
    while (n < max && text[n]) ++n;
    if (text[n]) {
      // Back off over a sequence that the limit cut.
      size_t i = n;
      while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
      n = i;
    }
    std::memcpy(out, text, n);
  }
  out[n] = '\0';
}

}  // namespace

int showBox(uint32_t titleId, const std::string& text, uint32_t boxFlags) {
  State& s = state();
  UINT style = styleOf(boxFlags);
  std::string title;
  if (!titleOf(titleId, &title)) return MSG_ERR_NOTEXT;
  HWND owner = GetFocus();
  bool captured = false;
  if (boxFlags & MSG_BOX_TASKMODAL) {
    owner = s.frame;
    if (owner) {
      SetCapture(owner);
      captured = true;
      SetFocus(owner);
      SetActiveWindow(owner);
    }
  }
  int answer = MessageBox(owner, text.c_str(), title.c_str(), style);
  if (answer == 0 && owner) answer = MessageBox(nullptr, text.c_str(), title.c_str(), style);
  // The capture served the box only; keeping it would take the mouse from
  // every other window.
  if (captured) ReleaseCapture();
  return answerOf(answer);
}

int showTimedBox(uint32_t titleId, int32_t seconds, const std::string& text, uint32_t boxFlags) {
  State& s = state();
  UINT style = styleOf(boxFlags);
  std::string title;
  if (!titleOf(titleId, &title)) return MSG_ERR_NOTEXT;
  if (s.timed.timer) KillTimer(nullptr, s.timed.timer);
  s.timed.ticks = 0;
  s.timed.limit = seconds > 0 ? static_cast<uint32_t>(seconds) * 2u : 0u;
  s.timed.timedOut = false;
  s.timed.timer = SetTimer(nullptr, 0, kTimerMs, MSG_TimerProc);
  HWND owner = (boxFlags & MSG_BOX_TASKMODAL) ? nullptr : GetFocus();
  MessageBox(owner, text.c_str(), title.c_str(), style);
  if (!s.timed.timedOut && s.timed.timer) KillTimer(nullptr, s.timed.timer);
  s.timed.timer = 0;
  return MSG_ANSWER_OTHER;
}

}  // namespace msg

using namespace msg;

extern "C" {

TARVEX_API void MSG_TimerProc(HWND window, UINT /*message*/, uintptr_t id, DWORD /*time*/) {
  State& s = state();
  ++s.timed.ticks;
  if (s.timed.ticks < s.timed.limit) return;
  KillTimer(window, id);
  s.timed.timer = 0;
  s.timed.timedOut = true;
  // Enter presses the default button of the box that has the focus.
  PostMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
}

TARVEX_API void MSG_SetFrameWnd(HWND window) { state().frame = window; }

TARVEX_API HWND MSG_GetFrameWnd(void) { return state().frame; }

TARVEX_API void MSG_SetProductName(const char* text) {
  State& s = state();
  copyWhole(s.productName, sizeof s.productName - 1, text);
}

TARVEX_API const char* MSG_GetProductName(void) { return state().productName; }

TARVEX_API const char* MSG_GetCompanyName(void) {
  State& s = state();
  MSG_LoadString(MSG_COMPANY_NAME, s.companyName, sizeof s.companyName);
  return s.companyName;
}

TARVEX_API char* MSG_LoadString(uint32_t msgid, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return nullptr;
  const char* text = msg_TableText(msgid);
  copyWhole(buffer, static_cast<size_t>(size - 1), text ? text : "");
  return text ? buffer : nullptr;
}

TARVEX_API BOOL MSG_FitToDesktop(HWND window) {
  RECT desk{};
  RECT win{};
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &desk, 0) || !GetWindowRect(window, &win))
    return FALSE;
  int64_t deskW = int64_t{desk.right} - desk.left;
  int64_t deskH = int64_t{desk.bottom} - desk.top;
  int64_t w = int64_t{win.right} - win.left;
  int64_t h = int64_t{win.bottom} - win.top;
  if (w > deskW) w = deskW * 2 / 3;
  if (h > deskH) h = deskH * 2 / 3;
  int64_t x = std::max<int64_t>(desk.left, win.left);
  int64_t y = std::max<int64_t>(desk.top, win.top);
  if (x + w > desk.right) x = desk.right - w;
  if (y + h > desk.bottom) y = desk.bottom - h;
  return MoveWindow(window, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                    static_cast<int>(h), FALSE);
}

TARVEX_API int MSG_CloseLangLib(void) { return 0; }

}  // extern "C"
