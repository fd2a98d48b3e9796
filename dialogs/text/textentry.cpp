/* Text entry: the modal dialog through which the text, annotation,
 * dimension and hotspot tools ask for a text (several lines, or one), and
 * which shows an annotation's text read-only. Enter starts a line in the
 * multi-line form (a filter in front of the edit), "Einfügen" follows the
 * clipboard, the dialog reopens where the user left it, and the result
 * says whether the text was changed and whether it is empty. */
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "text_state.h"

namespace tarvex::dlg {
namespace {

constexpr int kText = 5100;
constexpr int kNormal = 5101;
constexpr int kItalic = 5102;
constexpr int kBold = 5103;
constexpr int kUnderline = 5104;
constexpr int kPaste = 5105;
// Only these kinds are treated specially; other kinds take the general help topic and the editable
// form.
constexpr int32_t kKindAnnotation = 1;
constexpr int32_t kKindHotspot = 4;
constexpr int32_t kKindReadOnly = 5;
constexpr int32_t kHelpAnnotation = 1142;
constexpr int32_t kHelpHotspot = 1147;
constexpr int32_t kHelpText = 1141;
constexpr const char* kSource = "textdlg";

const DlgControlText kButtonTexts[] = {{IDOK, 483},       {IDCANCEL, 484}, {kPaste, 881}, {kNormal, 882},
                                       {kItalic, 883},    {kBold, 884},    {kUnderline, 885}};

// One text entry dialog at a time.
struct TextEntryState {
  TextEntryRequest* request = nullptr;
  // True from the end of initialise until the dialog starts to end. Only then do edits count as
  // changes and does the paste button follow the clipboard.
  bool ready = false;
  bool changed = false;
  bool focused = false;  // the edit had its first focus
  // The edit's own window procedure, to which DLG_TextEntryProcExtension passes what it does not
  // handle. It stays null when no filter is installed.
  WNDPROC editProc = nullptr;
  bool leadByte = false;
};

TextEntryState& entry() {
  static TextEntryState s;
  return s;
}

// Windows also offers CF_TEXT for text that was put on the clipboard as Unicode, so the one format
// is enough.
bool clipboardHoldsText() { return IsClipboardFormatAvailable(CF_TEXT) != FALSE; }

void hide(HWND dialog, int id) { ShowWindow(GetDlgItem(dialog, id), SW_HIDE); }

// Sets up the dialog from the request. Everything that makes the edit report a change must come
// before ready is set, or the initial text would count as the user's edit.
void initialise(HWND dialog, TextEntryRequest* request) {
  TextEntryState& s = entry();
  s = TextEntryState{};
  s.request = request;
  const bool multiLine = request->singleLine != 1;
  if (request->singleLine == 0 && request->kind != kKindReadOnly) {
    HWND edit = GetDlgItem(dialog, kText);
    // SetWindowLongPtr returns the procedure it replaces, which is kept for forwarding. Messages
    // that reach the filter before this assignment go to DefWindowProc.
    s.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DLG_TextEntryProcExtension)));
  }
  (void)multiLine;
  dlg_ApplyDialogFont(dialog, nullptr);
  SetDlgItemText(dialog, kText, request->text != nullptr ? request->text : "");
  // A limit of 0 asks the edit for its own maximum. EM_LIMITTEXT restricts what the user types or
  // pastes; it does not shorten the text put in above.
  SendDlgItemMessage(dialog, kText, EM_LIMITTEXT, static_cast<WPARAM>(request->limit > 0 ? request->limit : 0), 0);
  SetWindowText(dialog, request->caption != nullptr ? request->caption : "");
  for (const DlgControlText& t : kButtonTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  if (request->kind == kKindReadOnly) {
    // In the read-only form OK is the one button of this set that stays visible.
    for (int id : {kNormal, kBold, kItalic, kUnderline, static_cast<int>(IDCANCEL), kPaste}) hide(dialog, id);
    SendDlgItemMessage(dialog, kText, EM_SETREADONLY, TRUE, 0);
  } else {
    if (request->singleLine == 0)
      for (int id : {kNormal, kBold, kItalic, kUnderline}) hide(dialog, id);
    EnableWindow(GetDlgItem(dialog, kPaste), clipboardHoldsText() ? TRUE : FALSE);
  }
  s.ready = true;
  COM_SetDialogId(request->kind == kKindAnnotation ? kHelpAnnotation
                  : request->kind == kKindHotspot  ? kHelpHotspot
                                                   : kHelpText);
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  // Both forms of the dialog share this one rectangle. If it was stored by a form of another size,
  // dlg_PlaceAtStoredRect refuses it and the dialog is centred.
  if (prefs == nullptr || !dlg_PlaceAtStoredRect(dialog, prefs->singleLineEditRect)) COM_CenterWindow(dialog);
}

// Clears ready first, so that messages arriving while the dialog ends no longer touch the paste
// button or the change mark.
void finish(HWND dialog, INT_PTR result) {
  entry().ready = false;
  EndDialog(dialog, result);
}

// The result is a sum: 1 for a changed text, 2 for a text that is not empty. Unchanged text gives
// 2, edited text 3, text the user has deleted 1, and an empty field left alone 0.
void confirm(HWND dialog) {
  TextEntryState& s = entry();
  s.ready = false;
  char* buffer = s.request->text;
  bool empty = true;
  if (buffer != nullptr) {
    // The caller's buffer must hold DLG_TEXT_BUFFER_SIZE bytes, whatever limit the request names;
    // a longer text is cut to fit, terminator included.
    GetDlgItemText(dialog, kText, buffer, DLG_TEXT_BUFFER_SIZE);
    empty = buffer[0] == '\0';
  } else {
    // Without a buffer the text is not handed back, but the result still tells whether there was
    // any.
    empty = GetWindowTextLength(GetDlgItem(dialog, kText)) == 0;
  }
  finish(dialog, (s.changed ? 1 : 0) + (empty ? 0 : 2));
}

// Returns 4, which confirm cannot produce. The caller's buffer is emptied too, so a caller that
// needs its former text after a cancel must keep a copy.
void cancel(HWND dialog) {
  TextEntryState& s = entry();
  s.ready = false;
  if (s.request->text != nullptr) s.request->text[0] = '\0';
  finish(dialog, 4);
}

void editNotification(HWND dialog, WORD code) {
  TextEntryState& s = entry();
  switch (code) {
    case EN_SETFOCUS:
      if (!s.focused) {
        s.focused = true;
        // A start of -1 removes the selection, so that the first key typed does not replace the
        // whole text. On later focus changes the user's own selection is left as it is.
        SendDlgItemMessage(dialog, kText, EM_SETSEL, static_cast<WPARAM>(-1), 0);
      }
      break;
    case EN_CHANGE:
      // The text the dialog puts in at its start is no change of the user.
      if (s.ready) s.changed = true;
      break;
    case EN_MAXTEXT:
      // The edit sends EN_MAXTEXT when input went past the limit and was cut, so the user is told
      // and the event is logged.
      MSG_LogMsg_Named(0, MSG_TEXT_BUFFER_EXCEEDED, 0, 0, kSource, __LINE__);
      MSG_DispWarning_Named(0, MSG_TEXT_TOO_LONG, MSG_TEXT_TOO_LONG, 0, 0, kSource, __LINE__);
      break;
    default: break;
  }
}

// The stored rectangle follows the dialog when it was moved; kept for the
// running system, not written.
void keepPlace(HWND dialog) {
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  RECT r{};
  if (prefs == nullptr || !GetWindowRect(dialog, &r)) return;
  const MplRect now{r.left, r.right, r.top, r.bottom};
  const MplRect& was = prefs->singleLineEditRect;
  if (now.x0 == was.x0 && now.x1 == was.x1 && now.y0 == was.y0 && now.y1 == was.y1) return;
  // The preferences are handed out as const, so a copy with the one rectangle exchanged is set in
  // their place; the other window settings pass through unchanged.
  WindowPrefs copy = *prefs;
  copy.singleLineEditRect = now;
  CFG_SetDefaults(CFG_GROUP_WINDOW, &copy, 0);
}

}  // namespace

void resetTextEntry() { entry() = TextEntryState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Moves the dialog to a stored place and returns 1, or leaves it where it is and returns 0, upon
// which its callers here centre it. The find dialog uses it as well.
TARVEX_API int32_t dlg_PlaceAtStoredRect(HWND dialog, MplRect stored) {
  RECT r{};
  if (!GetWindowRect(dialog, &r)) return 0;
  const RECT desk{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  constexpr int kMargin = 20;
  // A different size means that the rectangle was stored for another template or font; its
  // position is then not used either.
  const bool sameSize = stored.x1 - stored.x0 == r.right - r.left && stored.y1 - stored.y0 == r.bottom - r.top;
  // At least 20 pixels must remain on the screen, and the top edge with the title bar may not lie
  // above it. On a 1920 by 1080 screen x0 may be at most 1900, y0 from 0 to 1060, and x1 at least
  // 20.
  const bool onDesk = stored.x1 >= desk.left + kMargin && stored.y0 >= desk.top && stored.x0 <= desk.right - kMargin &&
                      stored.y0 <= desk.bottom - kMargin;
  if (!sameSize || !onDesk) return 0;
  SetWindowPos(dialog, nullptr, stored.x0, stored.y0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  return 1;
}

// Returns -1 for a missing request or a dialog that could not run, 4 after a cancel, and otherwise
// the sum from 0 to 3 that confirm builds.
TARVEX_API int32_t DLG_AcquireText(const GuiRef* owner, TextEntryRequest* request) {
  if (request == nullptr) return -1;
  const char* templ = request->singleLine == 1 ? "DLG_TEXTENTRY_SINGLELINE" : "DLG_TEXTENTRY";
  HWND parent = owner != nullptr ? owner->window : nullptr;
  HWND focus = GetFocus();
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), templ, parent, DLG_TextEntryProc, reinterpret_cast<LPARAM>(request));
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  resetTextEntry();
  return result < 0 ? -1 : static_cast<int32_t>(result);
}

TARVEX_API INT_PTR DLG_TextEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TextEntryState& s = entry();
  // Checked on each message while the dialog is ready, so the button follows the clipboard without
  // the dialog being registered as a clipboard viewer.
  if (s.ready) EnableWindow(GetDlgItem(dialog, kPaste), clipboardHoldsText() ? TRUE : FALSE);
  switch (message) {
    case WM_INITDIALOG: {
      auto* request = reinterpret_cast<TextEntryRequest*>(lParam);
      if (request == nullptr) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      initialise(dialog, request);
      return TRUE;
    }
    case WM_COMMAND:
      // Controls can send notifications before WM_INITDIALOG has set the request; the handlers
      // below use it without a check.
      if (s.request == nullptr) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK: confirm(dialog); return TRUE;
        case IDCANCEL: cancel(dialog); return TRUE;
        case kPaste:
          // Tested again at the click, since the clipboard may have changed after the button was
          // last updated.
          if (clipboardHoldsText()) SendDlgItemMessage(dialog, kText, WM_PASTE, 0, 0);
          return TRUE;
        case kText: editNotification(dialog, HIWORD(wParam)); return TRUE;
        default: return FALSE;
      }
    case WM_SETCURSOR: return dlg_HelpCursor();
    case WM_DESTROY: keepPlace(dialog); return FALSE;
    default: return FALSE;
  }
}

TARVEX_API LRESULT DLG_TextEntryProcExtension(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  TextEntryState& s = entry();
  WNDPROC previous = s.editProc;
  if (message == WM_GETDLGCODE) {
    // The dialog manager hands this filter the Return key instead of
    // pressing OK with it.
    LRESULT code = previous != nullptr ? CallWindowProc(previous, edit, message, wParam, lParam) : 0;
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // lParam is null when the dialog manager asks in general and not about a certain message. The
    // flag is added for Return alone, so Tab and Escape keep their usual effect in the dialog.
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
    return code;
  }
  if (message == WM_KEYDOWN) {
    if (s.leadByte) {
      s.leadByte = false;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(wParam))) {
      // The key after a lead byte is passed on without being tested for Return. Code pages with
      // single-byte characters have no lead bytes, so this branch is not taken there.
      s.leadByte = true;
    } else if (wParam == VK_RETURN) {
      // The line feed is posted and not sent, so the edit handles it after the current key
      // message; returning 0 keeps the key itself from the edit.
      PostMessage(edit, WM_CHAR, '\n', 0);
      return 0;
    }
  }
  // The Return character the swallowed key makes: the line feed posted
  // above is the line break.
  if (message == WM_CHAR && wParam == '\r') return 0;
  return previous != nullptr ? CallWindowProc(previous, edit, message, wParam, lParam)
                             : DefWindowProc(edit, message, wParam, lParam);
}

}  // extern "C"
