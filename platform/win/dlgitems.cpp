/* Reaching the controls of a dialog by their ids: the control itself, a
 * message to it, its text or number, and the check state of its buttons. */
#include <stdio.h>
#include <string.h>

#include "dlgstate.h"

using namespace platwin;

namespace {

// Each call here finds a direct child by its id through GetDlgItem, which holds the state lock
// only for the search, and then sends the control a message, so the control's own procedure does
// the work. Numbers travel as text: SetDlgItemInt formats one and hands it to SetDlgItemText, and
// GetDlgItemInt reads the text back and parses it strictly. A missing control gives 0, FALSE or
// null.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" {

PLAT_API HWND GetDlgItem(HWND dialog, int id) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, dialog) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // With duplicate ids the first live match in childrenOf order wins.
  for (HWND h : childrenOf(s, dialog)) {
    Window* w = find(s, h);
    // Ids are compared as the 16 bits a template gives them (IDC_STATIC is -1 and 0xFFFF).
    if (w != nullptr && !w->destroying && static_cast<WORD>(w->controlId) == static_cast<WORD>(id)) return h;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

PLAT_API int GetDlgCtrlID(HWND control) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, control);
  if (w == nullptr || w->parent == nullptr) return 0;
  // The id comes back uncut, though GetDlgItem compares only its low 16 bits.
  return static_cast<int>(w->controlId);
}

PLAT_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM w, LPARAM l) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessage(control, message, w, l) : 0;
}

PLAT_API BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  return SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0;
}

PLAT_API UINT GetDlgItemText(HWND dialog, int id, char* out, int size) {
  // Emptied before the lookup, so a missing control still leaves the caller a terminated string.
  if (out != nullptr && size > 0) out[0] = '\0';
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr || out == nullptr || size <= 0) return 0;
  return static_cast<UINT>(SendMessage(control, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(out)));
}

PLAT_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The longest result, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  if (isSigned) snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else snprintf(text, sizeof text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

PLAT_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  if (ok != nullptr) *ok = FALSE;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return 0;
  const int length = GetWindowTextLength(control);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  GetWindowText(control, text.data(), length + 1);
  // Cut at the first zero, or the terminator's place would count as trailing junk and fail the
  // parse.
  text.resize(strlen(text.c_str()));
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (isSigned && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Remembered so that blank text or a lone sign, with no digit after it, fails.
  const size_t digits = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFll) return 0;  // out of range
  }
  if (i == digits) return 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i != text.size()) return 0;
  if (negative) value = -value;
  // Signed, "-2147483648" passes and "2147483648" fails; unsigned, the latter is accepted.
  if (isSigned && (value < INT32_MIN || value > INT32_MAX)) return 0;
  if (ok != nullptr) *ok = TRUE;
  // A negative result keeps its two's complement bits: -1 returns as 0xFFFFFFFF.
  return static_cast<UINT>(static_cast<int64_t>(value) & 0xFFFFFFFF);
}

PLAT_API BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  SendMessage(control, BM_SETCHECK, check, 0);
  return TRUE;
}

PLAT_API UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? static_cast<UINT>(SendMessage(control, BM_GETCHECK, 0, 0)) : 0;
}

PLAT_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  // An unknown id returns before any button has changed.
  if (GetDlgItem(dialog, check) == nullptr) return FALSE;
  std::vector<HWND> controls;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The handles are copied so that the messages go out after this lock is released.
    controls = childrenOf(s, dialog);
  }
  for (HWND control : controls) {
    const int id = GetDlgCtrlID(control);
    // With 10 to 12 and check 11, 10 and 12 are cleared and 11 is set.
    if (id >= first && id <= last) SendMessage(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

}  // extern "C"
