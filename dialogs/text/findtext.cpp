/* Find text: the modal dialog that searches the texts of the vector layers
 * of the active document window page by page. It keeps the window's search
 * object (opened anew when the string or the options change), steps to the
 * first, last or next match, shows the match's page, scrolls the view when
 * the match lies behind the dialog, and keeps the user's settings in the
 * "Text Search" preferences. */
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "text_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// The constants from 5602 to 5608 are control ids of the dialog template, and DLG_FindTextProc
// tells the commands apart by them.
constexpr int kFirst = 5602;
constexpr int kNext = 5603;
constexpr int kLast = 5604;
constexpr int kDirection = 5605;
constexpr int kCase = 5606;
constexpr int kWords = 5607;
constexpr int kPattern = 5608;
constexpr int32_t kHelpFind = 1205;
// These two bits are passed on to TSL_SearchOpen. The check box works the other way round from the
// first one: a checked kCase means that kIgnoreCase is clear.
constexpr uint32_t kIgnoreCase = 0x1;
constexpr uint32_t kWholeWords = 0x2;
constexpr uint32_t kForward = TSL_SEARCH_FORWARD;
// The backward bit is the one named TSL_SEARCH_WRAP. Both direction bits set together stand for
// searching everything, as directionBits builds them.
constexpr uint32_t kBackward = TSL_SEARCH_WRAP;
constexpr uint32_t kStopIcon = 17;
constexpr size_t kPatternChars = 200;
constexpr size_t kStoredChars = 29;

// Each entry pairs a control id with the message id of its caption. 5609 and 5610 have no constant
// because only their captions are set.
const DlgControlText kTexts[] = {{5609, 887}, {kNext, 888},     {kFirst, 889}, {kLast, 890},
                                 {IDCANCEL, 491}, {5610, 893}, {kCase, 891},  {kWords, 892}};
// The order fixes the meaning of the list index: directionBits, initialise and the stored
// searchDirection all count on 0, 1 and 2 in this order.
const uint32_t kDirections[] = {370, 372, 371};  // "Alles", "Runter", "Hoch"

enum class Step { First, Last, Next };

// One find dialog at a time.
struct FindState {
  void* window = nullptr;
  // Holds the options and the direction as search bits, kept in step with the check boxes and the
  // list, so that searchStep can open a search without reading them again.
  uint32_t flags = 0;
};

FindState& find() {
  static FindState s;
  return s;
}

void* searchOf(void* window) { return tarvex::tslGet<PROP_SEARCH>(window); }

// Destroys the window's search and clears the property at once, since a stale pointer there would
// be picked up by the next searchOf. Without a search only the property is cleared.
void dropSearch(void* window) {
  if (void* search = searchOf(window)) OBJ_DestroyObject(search);
  TSL_SetProperty(window, PROP_SEARCH, 0);
}

// Entry 1 gives forward, entry 2 backward, and any other value both bits.
uint32_t directionBits(int entry) {
  if (entry == 1) return kForward;
  if (entry == 2) return kBackward;
  return kForward | kBackward;
}

// Replaces only the two direction bits and leaves the options alone. A live search gets the new
// flags directly and keeps its position, whereas a changed check box makes the dialog procedure
// drop the search.
void takeDirection(HWND dialog) {
  FindState& s = find();
  const auto entry = static_cast<int>(SendDlgItemMessage(dialog, kDirection, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when nothing is selected, which counts as entry 0, both directions.
  s.flags = (s.flags & ~(kForward | kBackward)) | directionBits(entry < 0 ? 0 : entry);
  if (void* search = searchOf(s.window)) TSL_SearchSetFlags(search, s.flags);
}

// Reads at most 200 bytes; the extra byte of the buffer holds the terminator, and a longer text is
// cut by GetDlgItemText.
std::string patternText(HWND dialog) {
  char text[kPatternChars + 1] = {};
  GetDlgItemText(dialog, kPattern, text, sizeof text);
  return text;
}

// Fills the dialog from the window's existing search or, failing that, from the stored
// preferences, and then derives the state's flags from the controls. With neither source the
// pattern stays as the template has it and the direction is entry 0.
void initialise(HWND dialog) {
  FindState& s = find();
  dlg_SetCaptionText(dialog, MSG_FIND_CAPTION);
  for (const DlgControlText& t : kTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  for (uint32_t msg : kDirections) dlg_AddComboItemText(dialog, kDirection, msg);
  // The window is fixed here for the whole run of the dialog. When there is none, the preferences
  // still fill the controls, but searchStep returns without doing anything.
  s.window = COM_GetActiveDocwin();
  void* search = s.window != nullptr ? searchOf(s.window) : nullptr;
  const auto* prefs = static_cast<const TextSearchPrefs*>(CFG_GetDefaults(CFG_GROUP_TEXTSEARCH, 0));
  int entry = 0;
  if (search != nullptr) {
    const uint32_t flags = TSL_SearchGetFlags(search);
    const char* pattern = TSL_SearchGetPattern(search);
    SetDlgItemText(dialog, kPattern, pattern != nullptr ? pattern : "");
    CheckDlgButton(dialog, kCase, (flags & kIgnoreCase) == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kWords, (flags & kWholeWords) != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Both bits give entry 0, forward alone entry 1, and everything else entry 2, so a search with
    // neither bit is shown as backward and gets that bit below.
    entry = (flags & kForward) && (flags & kBackward) ? 0 : (flags & kForward) ? 1 : 2;
  } else if (prefs != nullptr) {
    // The stored string may fill its field without a terminator, so its length is bounded by the
    // field's size before it is used as a C string.
    const std::string stored(prefs->searchString, strnlen(prefs->searchString, sizeof prefs->searchString));
    SetDlgItemText(dialog, kPattern, stored.c_str());
    CheckDlgButton(dialog, kCase, prefs->matchCase == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kWords, prefs->wholeWords == 1 ? BST_CHECKED : BST_UNCHECKED);
    // A hand-edited direction outside the list is "Alles".
    entry = prefs->searchDirection >= 0 && prefs->searchDirection <= 2 ? prefs->searchDirection : 0;
  }
  // The entries must have been added before this, or there would be nothing to select.
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the flags are set explicitly below.
  SendDlgItemMessage(dialog, kDirection, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  // Example: match case unchecked, whole words checked and entry 1 give kIgnoreCase | kWholeWords
  // | kForward.
  s.flags = (IsDlgButtonChecked(dialog, kCase) == BST_CHECKED ? 0u : kIgnoreCase) |
            (IsDlgButtonChecked(dialog, kWords) == BST_CHECKED ? kWholeWords : 0u) | directionBits(entry);
  if (prefs == nullptr || !dlg_PlaceAtStoredRect(dialog, prefs->searchRect)) COM_CenterWindow(dialog);
  // A search left over from an earlier run had its highlight switched off by close, so it is
  // switched on again here.
  if (search != nullptr) {
    TSL_SearchSetFlags(search, s.flags);
    TSL_SearchAllowMatchHighlight(search, 1);
  }
  COM_SetDialogId(kHelpFind);
  dlg_ApplyDialogFont(dialog, nullptr);
}

// The map of the layer the match is placed by: the page's active raster
// layer, else its active edit layer, else its first layer.
const MapRecord* referenceMap(void* window, void* page) {
  void* layer = tarvex::docViewGet<VPROP_RASTER_LAYER>(window, page);
  if (layer == nullptr) layer = tarvex::docViewGet<VPROP_EDIT_LAYER>(window, page);
  if (layer == nullptr) layer = OBJ_GetFirstChild(page);
  return layer != nullptr ? tarvex::docViewGet<VPROP_MAP>(window, layer) : nullptr;
}

// Shows the match's page; when the match lies behind the dialog, the view
// moves so that it comes to the middle of the larger band above or below.
void showMatch(HWND dialog, void* window, void* search) {
  TSL_SearchShowMatchedPage(window);
  void* page = tarvex::tslGet<PROP_CURRENT_PAGE>(window);
  MplPoint centre{}, work{}, point{};
  if (page == nullptr || TSL_SearchGetPoint(search, &centre) != 0) return;
  const MapRecord* map = referenceMap(window, page);
  if (map == nullptr) return;
  // The match point comes in XWORK coordinates and reaches page coordinates in two steps; the
  // second needs the map of a layer, which is why a page without one is not scrolled.
  MPL_PT_XWORKtoWORK(&centre, &work);
  if (MPL_PT_WORKtoPAGE(&work, &point, map) != 0) return;
  HWND viewWindow = tarvex::tslGet<PROP_WINDOW_HANDLE>(window);
  RECT screen{};
  if (viewWindow == nullptr || !GetWindowRect(dialog, &screen)) return;
  POINT a{screen.left, screen.top}, b{screen.right, screen.bottom};
  ScreenToClient(viewWindow, &a);
  ScreenToClient(viewWindow, &b);
  const RECT client{a.x, a.y, b.x, b.y};
  MplRect disp{}, covered{};
  if (MPL_WINtoDISP(&client, &disp) != 0 || MPL_DISPtoPAGE(&disp, &covered, map) != 0) return;
  // The comparisons are strict: a match exactly on the dialog's edge counts as visible.
  if (!(point.x > covered.x0 && point.x < covered.x1 && point.y > covered.y0 && point.y < covered.y1)) return;
  auto* display = tarvex::docViewGet<VPROP_DISPLAY>(window, page);
  void* view = DOC_GetView(window, page);
  if (display == nullptr || view == nullptr) return;
  MplRect& shown = display->dspView;
  // The differences are taken in 64 bits, because subtracting two 32-bit coordinates can overflow.
  const int64_t above = int64_t{covered.y0} - shown.y0, below = int64_t{shown.y1} - covered.y1;
  const bool takeBelow = below >= above;
  const int64_t band = takeBelow ? below : above;
  if (band < 1) return;
  // Example: a view from 0 to 1000 with the dialog over 600 to 800 has 600 above and 200 below, so
  // the upper band is used and its middle is 300. A match at 700 gives a shift of 400, the view
  // becomes 400 to 1400, and the match lies 300 below its top edge.
  const int64_t middle = takeBelow ? covered.y1 + band / 2 : shown.y0 + band / 2;
  const auto shift = static_cast<int32_t>(point.y - middle);
  // Both edges move by the same amount, so the height of the view and with it the zoom stay as
  // they were.
  shown.y0 += shift;
  shown.y1 += shift;
  TSL_SetProperty(window, PROP_REDRAW, 1);
  // The display rectangle has to be changed before these calls, which take over the new position;
  // the repaint follows last.
  VDS_MoveViewport(view);
  VDS_SetDISPloc(page, view);
  InvalidateRect(viewWindow, nullptr, TRUE);
  UpdateWindow(viewWindow);
}

// Steps the existing search when its pattern still equals the dialog's text. Otherwise it opens a
// new one, which starts at its first match, or at its last for Step::Last, so "next" on a new
// pattern also gives the first match.
void searchStep(HWND dialog, Step step) {
  FindState& s = find();
  if (s.window == nullptr) return;
  const std::string pattern = patternText(dialog);
  void* search = searchOf(s.window);
  if (search != nullptr) {
    const char* current = TSL_SearchGetPattern(search);
    // An emptied pattern field also ends the old search here; nothing is opened for it below, and
    // the user gets the not-found message.
    if (current == nullptr || pattern != current) {
      dropSearch(s.window);
      search = nullptr;
    }
  }
  HWND viewWindow = tarvex::tslGet<PROP_WINDOW_HANDLE>(s.window);
  HDC dc = viewWindow != nullptr ? GetDC(viewWindow) : nullptr;
  // The search calls run with the view's device context in PROP_DC. It is cleared again before
  // ReleaseDC, so that the window does not keep a released handle.
  TSL_SetProperty(s.window, PROP_DC, reinterpret_cast<intptr_t>(dc));
  if (search != nullptr) {
    int32_t found = 0;
    if (step == Step::First) {
      found = TSL_SearchFirst(search);
    } else if (step == Step::Last) {
      found = TSL_SearchLast(search);
    } else {
      // With one direction bit the search stops at the end of the text. With both it goes forward,
      // and a non-zero result, meaning no further match, makes it start over at the first match.
      const bool forward = (s.flags & kForward) != 0, backward = (s.flags & kBackward) != 0;
      if (forward && !backward) {
        found = TSL_SearchNext(search);
      } else if (backward && !forward) {
        found = TSL_SearchPrev(search);
      } else {
        found = TSL_SearchNext(search);
        if (found != 0) found = TSL_SearchFirst(search);
      }
      if (found != 0) MSG_DispInfo(MSG_SEARCH_ENDED, kStopIcon, 0, 0);
    }
    showMatch(dialog, s.window, search);
  } else {
    if (!pattern.empty()) search = TSL_SearchOpen(s.window, pattern.c_str(), s.flags);
    if (search == nullptr) {
      MSG_DispInfo(MSG_SEARCH_NOT_FOUND, kStopIcon, 0, 0);
    } else {
      // From here on the window holds the search; dropSearch is what destroys it when the pattern
      // or an option changes.
      TSL_SetProperty(s.window, PROP_SEARCH, reinterpret_cast<intptr_t>(search));
      if (step == Step::Last) TSL_SearchLast(search);
      else TSL_SearchFirst(search);
      showMatch(dialog, s.window, search);
    }
  }
  TSL_SetProperty(s.window, PROP_DC, 0);
  if (dc != nullptr) ReleaseDC(viewWindow, dc);
}

// Starts from a copy of the current preferences, so that fields of the record not set here keep
// their values.
void storeSettings(HWND dialog) {
  const auto* prefs = static_cast<const TextSearchPrefs*>(CFG_GetDefaults(CFG_GROUP_TEXTSEARCH, 0));
  TextSearchPrefs record = prefs != nullptr ? *prefs : TextSearchPrefs{};
  // Clearing the whole field keeps the tail of a longer earlier string from showing behind a
  // shorter new one.
  std::memset(record.searchString, 0, sizeof record.searchString);
  std::string pattern = patternText(dialog);
  // At most 29 characters, cut on a character's boundary.
  if (pattern.size() > kStoredChars) {
    // pattern[cut] is the first byte left out. While it has the form 10xxxxxx of a UTF-8
    // continuation byte, the cut moves back. Example: a two-byte character at bytes 28 and 29
    // moves the cut from 29 to 28, so the character is dropped whole.
    size_t cut = kStoredChars;
    while (cut > 0 && (static_cast<unsigned char>(pattern[cut]) & 0xC0) == 0x80) --cut;
    pattern.resize(cut);
  }
  std::memcpy(record.searchString, pattern.data(), pattern.size());
  record.matchCase = IsDlgButtonChecked(dialog, kCase) == BST_CHECKED ? 1 : 0;
  record.wholeWords = IsDlgButtonChecked(dialog, kWords) == BST_CHECKED ? 1 : 0;
  const auto entry = static_cast<int32_t>(SendDlgItemMessage(dialog, kDirection, CB_GETCURSEL, 0, 0));
  record.searchDirection = entry < 0 ? 0 : entry;
  RECT r{};
  // The order is left, right, top, bottom, unlike that of RECT. dlg_PlaceAtStoredRect compares
  // this rectangle with the dialog's size at the next start.
  if (GetWindowRect(dialog, &r)) record.searchRect = MplRect{r.left, r.right, r.top, r.bottom};
  CFG_SetDefaults(CFG_GROUP_TEXTSEARCH, &record, 1);
}

// The settings are read from the controls, so they are stored before the dialog ends. The search
// itself stays with the window with its highlight off, and the next run of the dialog continues
// with it.
void close(HWND dialog) {
  FindState& s = find();
  storeSettings(dialog);
  if (s.window != nullptr)
    if (void* search = searchOf(s.window)) TSL_SearchAllowMatchHighlight(search, 0);
  EndDialog(dialog, 0);
}

}  // namespace

void resetFindText() { find() = FindState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t DLG_FindText(const GuiRef* owner) {
  HWND parent = owner != nullptr ? owner->window : nullptr;
  // The focus is remembered before the modal loop and given back after it, if that window still
  // exists by then.
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "IDD_TEXTFIND", parent, DLG_FindTextProc, 0);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  resetFindText();
  // DialogBoxParam returns -1 when the dialog could not be created; close ends it with 0. The
  // function itself returns 0 either way, so the caller learns of a failure only through the
  // message shown.
  if (result == -1) {
    char caption[80] = {};
    MSG_LoadString(MSG_FIND_CAPTION, caption, sizeof caption);
    MSG_DispError_Named(0, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(caption), 0, "findtext",
                        __LINE__);
  }
  return 0;
}

TARVEX_API INT_PTR DLG_FindTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: initialise(dialog); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kFirst: searchStep(dialog, Step::First); return TRUE;
        case kLast: searchStep(dialog, Step::Last); return TRUE;
        case kNext: searchStep(dialog, Step::Next); return TRUE;
        // Runs on each notification of the list, not only on a new selection; reading an unchanged
        // entry gives the same bits again.
        case kDirection: takeDirection(dialog); return TRUE;
        case kCase:
        case kWords:
          // The flag below is toggled and not read from the box, so exactly one toggle per click
          // is needed; other notifications would put flag and box out of step.
          if (HIWORD(wParam) != BN_CLICKED) return TRUE;
          // The options take effect through TSL_SearchOpen, so the old search is dropped and the
          // next button press opens one with the new flags.
          if (find().window != nullptr) dropSearch(find().window);
          find().flags ^= LOWORD(wParam) == kCase ? kIgnoreCase : kWholeWords;
          return TRUE;
        case IDCANCEL: close(dialog); return TRUE;
        default: return FALSE;
      }
    case WM_SETCURSOR: return dlg_HelpCursor();
    default: return FALSE;
  }
}

}  // extern "C"
