/* The printer select dialog (the current printer among the configured
 * Windows printers, plot servers and FileNet printing, and its set-up), the
 * plot-server setup (the server's scale, banner line and time stamp) and
 * the banner dialog (the six header and footer texts of a print object, with
 * banner variables inserted at the caret, their font and text size). */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "../kit/kit_state.h"
#include "print_common.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Runs three modal dialogs over settings that belong to others. The printer list works on the live
// print preferences: a chosen line becomes the current printer at once, so that set-up acts on it,
// and Cancel puts the starting one back. The plot-server setup keeps no state here and uses the
// disabled state of its controls to tell OK which fields to leave alone. The banner dialog edits a
// print object, replaces its texts on OK and remembers which edit last lost the focus, so that a
// variable can be inserted there. The static states are cleared once their dialogs end.
constexpr int kSetup = 4713, kPrinterList = 4777;
constexpr int kScaleLabel = 4768, kScaleList = 4776, kBannerLabel = 4769, kBannerEdit = 4704, kTimeStamp = 4720;
// The edits of the banner texts have consecutive ids from 4705 on: position 1 is 4705 and position
// 3 is 4707. Loading and storing both compute the id this way.
constexpr int kFirstSlotEdit = 4705, kFontList = 4772, kSizeEdit = 4780, kSizeUnit = 4781, kSizeSpin = 4779;
constexpr int kVariables = 4784, kInsert = 4783;
constexpr int32_t kHelpSelect = 1127, kHelpKestrova = 1126, kHelpBanner = 1133;
constexpr uint32_t kSelectCaption = 321, kBannerCaption = 499;
constexpr const char* kSelectTemplate = "PRINTSETUP";
constexpr const char* kKestrovaTemplate = "KESTROVA";
constexpr const char* kBannerTemplate = "BANNER";
constexpr int kCaptionSize = 256;
constexpr int kBannerTextSize = 80;
constexpr int kVariableTextSize = 48;
constexpr int kFaceSize = 81;
// Banner texts are kept in blocks of at least this size (the printing
// library edits them in place).
constexpr size_t kSlotBlockSize = 256;

struct PrinterSelectState {
  // The shared preferences themselves, not a copy, so a change is visible outside the dialog
  // before OK is pressed.
  PrintPrefs* prefs = nullptr;
  // The current printer when the dialog opened, for Cancel to restore.
  PrinterEntry* starting = nullptr;
  // Line n of the list box stands for lines[n], so the box has to keep the order in which lines
  // are added. The entries belong to the preferences.
  std::vector<PrinterEntry*> lines;
};

struct BannerState {
  PrintDocwin* print = nullptr;
  // The id of the edit that last lost the focus, 0 until one has.
  int target = 0;
};

PrinterSelectState& selectState() {
  static PrinterSelectState s;
  return s;
}
BannerState& bannerState() {
  static BannerState s;
  return s;
}

// Reads a fixed-size field that may be full and have no terminator.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Cuts the text to size - 1 bytes and fills the rest with zeros, so the field ends properly and
// keeps nothing of a longer old value. A field of 81 bytes takes 80 characters.
void copyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// ---- Printer select ----

constexpr DlgControlText kSelectTexts[] = {{IDOK, 483}, {IDCANCEL, 484}, {kSetup, 488}, {4770, 496}};

// The list's line of an entry: a Windows printer with its port.
std::string printerLine(const PrinterEntry& e) {
  const std::string name = fieldText(e.name, sizeof e.name);
  if (e.kind == CFG_PRINTER_WINDOWS) return formatNames(546, {name, fieldText(e.port, sizeof e.port)});
  return name;
}

// The preferences' empty entry stands for no printer.
bool isEntry(const PrinterEntry* e) { return e != nullptr && (e->kind != 0 || e->name[0] != '\0'); }

// Fills the list from the linked entries and notes each listed entry in the same order, so that a
// line number leads back to its entry.
void showPrinters(HWND dialog, void* record) {
  PrinterSelectState& s = selectState();
  auto* prefs = static_cast<PrintPrefs*>(record);
  s.prefs = prefs;
  // Taken before any choice can change prefs->current.
  s.starting = prefs != nullptr ? prefs->current : nullptr;
  SendDlgItemMessage(dialog, kPrinterList, LB_RESETCONTENT, 0, 0);
  s.lines.clear();
  LRESULT currentLine = -1;
  for (PrinterEntry* e = prefs != nullptr ? prefs->printers : nullptr; e != nullptr; e = e->next) {
    if (!isEntry(e)) continue;
    const std::string line = printerLine(*e);
    SendDlgItemMessage(dialog, kPrinterList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The size before the push is the line number this entry is about to get.
    if (e == prefs->current) currentLine = static_cast<LRESULT>(s.lines.size());
    s.lines.push_back(e);
  }
  if (!s.lines.empty())
    SendDlgItemMessage(dialog, kPrinterList, LB_SETCURSEL, static_cast<WPARAM>(std::max<LRESULT>(currentLine, 0)), 0);
  char caption[kCaptionSize] = {};
  // If the message is missing or empty, the caption from the template stays.
  if (MSG_LoadString(kSelectCaption, caption, sizeof caption) != nullptr && caption[0] != '\0')
    SetWindowText(dialog, caption);
  if (isEntry(s.starting) && s.starting->kind == CFG_PRINTER_FILENET) enable(dialog, kSetup, false);
}

// The current printer only if it is one of the listed entries, which rules out null and the empty
// entry.
PrinterEntry* currentPrinter() {
  const PrinterSelectState& s = selectState();
  if (s.prefs == nullptr) return nullptr;
  return std::find(s.lines.begin(), s.lines.end(), s.prefs->current) != s.lines.end() ? s.prefs->current : nullptr;
}

void printerChosen(HWND dialog) {
  PrinterSelectState& s = selectState();
  const LRESULT line = SendDlgItemMessage(dialog, kPrinterList, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives -1 when no line is selected.
  if (line < 0 || static_cast<size_t>(line) >= s.lines.size() || s.prefs == nullptr) return;
  // Takes effect at once, so that the set-up button works on the printer just chosen.
  s.prefs->current = s.lines[static_cast<size_t>(line)];
  enable(dialog, kSetup, s.prefs->current->kind != CFG_PRINTER_FILENET);
}

void setUpPrinter(HWND dialog) {
  PrinterEntry* e = currentPrinter();
  if (e == nullptr) return;
  switch (e->kind) {
    case CFG_PRINTER_WINDOWS:
      // A printer that cannot be opened reports it itself.
      PRN_WinPrtSetup(dialog, e->name, e->driver, e->port);
      return;
    case CFG_PRINTER_PLOT:
      // The plot-server dialog looks up prefs->current itself, and that is the entry
      // currentPrinter has just returned.
      dlg_KestrovaSetup(dialog, selectState().prefs);
      return;
    case CFG_PRINTER_FILENET:
      return;
    // A kind without a set-up of its own gets a warning that names the printer.
    default:
      MSG_DispWarning_Named(-1, -1, MSG_PRINTER_UNSUPPORTED, reinterpret_cast<intptr_t>(e->name), 0, "printsel",
                            __LINE__);
  }
}

void selectCommand(HWND dialog, int id, int code) {
  PrinterSelectState& s = selectState();
  switch (id) {
    case kPrinterList:
      if (code == LBN_SELCHANGE) printerChosen(dialog);
      // A double click goes on to the OK branch. The selection change has already made that line
      // current when the double click arrives.
      if (code != LBN_DBLCLK) return;
      [[fallthrough]];
    case IDOK:
      // Hands over the preferences with the printer chosen so far; the choice itself was made in
      // printerChosen.
      CFG_SetDefaults(CFG_GROUP_PRINT, s.prefs, 1);
      EndDialog(dialog, 1);
      return;
    case IDCANCEL:
      // Undoes the choice of printer only. Changes made in a set-up dialog meanwhile are not taken
      // back.
      if (s.prefs != nullptr) s.prefs->current = s.starting;
      EndDialog(dialog, 0);
      return;
    case kSetup:
      setUpPrinter(dialog);
      return;
    default:
      return;
  }
}

// ---- Plot-server setup ----

constexpr DlgControlText kKestrovaTexts[] = {
    {kScaleLabel, 497}, {kBannerLabel, 501}, {kTimeStamp, 498}, {IDOK, 483}, {IDCANCEL, 484}};

// Fetches the preferences from the dialog's record each time, so this dialog needs no static
// state. Null when there is no current printer.
PrinterEntry* kestrovaEntry(HWND dialog) {
  auto* prefs = static_cast<PrintPrefs*>(dlg_GetDialogRecord(dialog));
  return prefs != nullptr && isEntry(prefs->current) ? prefs->current : nullptr;
}

void showKestrova(HWND dialog, void* record) {
  auto* prefs = static_cast<PrintPrefs*>(record);
  PrinterEntry* e = prefs != nullptr && isEntry(prefs->current) ? prefs->current : nullptr;
  const std::string list = e != nullptr ? fieldText(e->scaleList, sizeof e->scaleList) : "";
  // Without scales to offer the box is disabled, and kestrovaOk then leaves the stored scale
  // alone.
  if (list.empty()) {
    enable(dialog, kScaleList, false);
    enable(dialog, kScaleLabel, false);
  } else {
    SendDlgItemMessage(dialog, kScaleList, CB_RESETCONTENT, 0, 0);
    const std::string chosen = fieldText(e->scale, sizeof e->scale);
    LRESULT selected = 0;
    size_t start = 0;
    // Cuts the list at its commas. For "A,B,C" with "B" stored, the lines are 0, 1 and 2 and
    // selected ends as 1. Without a match it stays 0, and two commas in a row give an empty line.
    for (LRESULT line = 0;; ++line) {
      const size_t comma = list.find(',', start);
      const std::string scale = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      SendDlgItemMessage(dialog, kScaleList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scale.c_str()));
      if (scale == chosen) selected = line;
      // The test comes after the entry is added, so that the last piece, which no comma follows,
      // is not lost.
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    SendDlgItemMessage(dialog, kScaleList, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  const std::string banner = e != nullptr ? fieldText(e->banner, sizeof e->banner) : "";
  // The word "none" turns the banner line off. As the edit is disabled, kestrovaOk keeps the word
  // in the entry.
  if (banner == "none") {
    enable(dialog, kBannerEdit, false);
    enable(dialog, kBannerLabel, false);
  } else {
    SetDlgItemText(dialog, kBannerEdit, banner.c_str());
  }
  // A time stamp of -1 means it cannot be chosen; the disabled box keeps kestrovaOk from changing
  // it to 0 or 1.
  if (e == nullptr || e->timestamp == -1)
    enable(dialog, kTimeStamp, false);
  else
    CheckDlgButton(dialog, kTimeStamp, e->timestamp == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Lets kestrovaOk tell a field that was offered from one showKestrova turned off.
bool enabledControl(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

void kestrovaOk(HWND dialog) {
  PrinterEntry* e = kestrovaEntry(dialog);
  if (e != nullptr) {
    if (enabledControl(dialog, kScaleList)) {
      const LRESULT at = SendDlgItemMessage(dialog, kScaleList, CB_GETCURSEL, 0, 0);
      if (at >= 0) {
        // Each line of the box is a piece of scaleList, so a buffer of that field's size can hold
        // it.
        char text[sizeof e->scaleList] = {};
        SendDlgItemMessage(dialog, kScaleList, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        copyField(e->scale, sizeof e->scale, text);
      }
    }
    if (enabledControl(dialog, kBannerEdit)) {
      std::string banner = controlText(dialog, kBannerEdit, kBannerTextSize);
      // The banner is stored without spaces: "Plan A" becomes "Plan_A", and is shown that way the
      // next time.
      std::replace(banner.begin(), banner.end(), ' ', '_');
      copyField(e->banner, sizeof e->banner, banner);
    }
    if (enabledControl(dialog, kTimeStamp))
      e->timestamp = IsDlgButtonChecked(dialog, kTimeStamp) == BST_CHECKED ? 1 : 0;
  }
  CFG_SetDefaults(CFG_GROUP_PRINT, dlg_GetDialogRecord(dialog), 1);
  EndDialog(dialog, 1);
}

// ---- Banner ----

constexpr DlgControlText kBannerTexts[] = {
    {4791, 526}, {4792, 527}, {4740, 512}, {4741, 513}, {4742, 514}, {4743, 512}, {4744, 513},
    {4745, 514}, {4746, 516}, {4778, 515}, {4785, 525}, {kInsert, 536}, {IDOK, 483}, {IDCANCEL, 484}};
// The order here is the order in the box. A text that does not load is skipped without harm,
// because insertVariable reads the chosen line's text and not its index in this table.
constexpr uint32_t kVariableTexts[] = {MSG_BANNER_DATE,      MSG_BANNER_TIME,          MSG_BANNER_PAGE,
                                       MSG_BANNER_PAGES,     MSG_BANNER_FILE_NAME,     MSG_BANNER_FULL_FILE_NAME,
                                       MSG_BANNER_DOCUMENT_NAME, MSG_BANNER_TILE_ROW, MSG_BANNER_TILE_COLUMN,
                                       MSG_BANNER_USER_ID};

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // characters above 127 can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first line of the font list that begins with the face name (case
// ignored), else the first.
void selectFace(HWND dialog, const std::string& face) {
  const LRESULT count = SendDlgItemMessage(dialog, kFontList, CB_GETCOUNT, 0, 0);
  const std::string wanted = lower(face);
  WPARAM chosen = 0;
  // An empty face name skips the search, since every line would begin with it, and the first line
  // is taken.
  for (LRESULT i = 0; i < count && !wanted.empty(); ++i) {
    char text[256] = {};
    SendDlgItemMessage(dialog, kFontList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    // Searching backwards from position 0 can match only at the start. "arial" therefore finds
    // "Arial Bold" if that line comes before "Arial".
    if (lower(text).rfind(wanted, 0) == 0) {
      chosen = static_cast<WPARAM>(i);
      break;
    }
  }
  if (count > 0) SendDlgItemMessage(dialog, kFontList, CB_SETCURSEL, chosen, 0);
}

void showBanner(HWND dialog, void* record) {
  auto* print = static_cast<PrintDocwin*>(record);
  BannerState& s = bannerState();
  s.print = print;
  s.target = 0;
  // Positions count from 1. A slot without text, or with a position outside the range, leaves its
  // edit empty.
  for (const PrintBannerSlot& slot : print->bannerSlots)
    if (slot.text != nullptr && slot.position >= 1 && slot.position <= PRN_BANNER_SLOTS)
      SetDlgItemText(dialog, kFirstSlotEdit + static_cast<int>(slot.position) - 1, slot.text);
  SendDlgItemMessage(dialog, kVariables, CB_RESETCONTENT, 0, 0);
  for (uint32_t msgid : kVariableTexts) {
    char text[kVariableTextSize] = {};
    if (MSG_LoadString(msgid, text, sizeof text) == nullptr || text[0] == '\0') continue;
    SendDlgItemMessage(dialog, kVariables, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The first variable is preselected, so Insert has something to insert without a choice.
  SendDlgItemMessage(dialog, kVariables, CB_SETCURSEL, 0, 0);
  dlg_FillUnitCombo(dialog, kSizeUnit, 31);
  dlg_ShowMeasure(dialog, kSizeEdit, &print->bannerFontHeight, nullptr);
  dlg_FillFontCombo(dialog, kFontList);
  // Has to follow dlg_FillFontCombo, as it searches the lines that call adds.
  selectFace(dialog, fieldText(print->bannerFont, sizeof print->bannerFont));
}

// "&[" + the chosen variable + "]" in place of the target edit's selection.
void insertVariable(HWND dialog) {
  const BannerState& s = bannerState();
  const LRESULT at = SendDlgItemMessage(dialog, kVariables, CB_GETCURSEL, 0, 0);
  // Without a selected variable, or before any edit has lost the focus, there is no place to
  // insert and nothing happens.
  if (at < 0 || s.target == 0) return;
  // CB_GETLBTEXT takes no length. The lines were loaded through a buffer of kVariableTextSize, so
  // they fit here.
  char text[kVariableTextSize + 8] = {};
  SendDlgItemMessage(dialog, kVariables, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  const std::string variable = std::string("&[") + text + "]";
  // An edit keeps its selection while the focus is elsewhere. If nothing is selected the text goes
  // in at the caret; TRUE lets the user undo it.
  SendDlgItemMessage(dialog, s.target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(variable.c_str()));
}

// Stores the font name and rebuilds the texts from the edits. Afterwards slot n holds position n +
// 1, whatever order the slots had before.
void bannerOk(HWND dialog) {
  PrintDocwin& p = *bannerState().print;
  const LRESULT at = SendDlgItemMessage(dialog, kFontList, CB_GETCURSEL, 0, 0);
  if (at >= 0) {
    char face[256] = {};
    SendDlgItemMessage(dialog, kFontList, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(face));
    // The name is limited by the smaller of the field's size and 81 bytes.
    copyField(p.bannerFont, std::min<size_t>(sizeof p.bannerFont, kFaceSize), face);
  }
  // Has to run while the slots still point to their old texts, because the loop overwrites those
  // pointers.
  PRN_DeleteBannerInfo(&p);
  for (int n = 0; n < PRN_BANNER_SLOTS; ++n) {
    PrintBannerSlot& slot = p.bannerSlots[n];
    slot.position = static_cast<uint32_t>(n + 1);
    slot.text = nullptr;
    HWND edit = GetDlgItem(dialog, kFirstSlotEdit + n);
    const int length = GetWindowTextLength(edit);
    // An empty edit leaves its slot with a position but a null text, which showBanner skips.
    if (length <= 0) continue;
    // Room for the terminator is added first: 20 characters get the minimum of 256 bytes, 300
    // characters get 301.
    const size_t size = std::max(static_cast<size_t>(length) + 1, kSlotBlockSize);
    auto* copy = static_cast<char*>(RMM_CallocName(1, static_cast<uint32_t>(size), "bannerdlg", __LINE__));
    if (copy == nullptr) return;  // the dialog stays open with the texts copied so far
    GetWindowText(edit, copy, static_cast<int>(size));
    // From here on the block belongs to the print object.
    slot.text = copy;
  }
  EndDialog(dialog, 1);
}

void bannerCommand(HWND dialog, int id, int code) {
  BannerState& s = bannerState();
  // Buttons and combo boxes report a lost focus with other codes, so going to the variable box and
  // pressing Insert does not disturb the target.
  if (code == EN_KILLFOCUS) s.target = id;
  switch (id) {
    case IDOK:
      bannerOk(dialog);
      return;
    case IDCANCEL:
      // Gives the same result as OK, so a caller cannot tell them apart. The texts and the font
      // name are stored only by bannerOk and keep their old values.
      EndDialog(dialog, 1);
      return;
    case kInsert:
      insertVariable(dialog);
      return;
    case kSizeEdit:
      // The measure helpers get the address of the height in the print object itself, so bannerOk
      // has no size to store.
      dlg_EditMeasure(dialog, kSizeEdit, &s.print->bannerFontHeight, nullptr, code);
      return;
    case kSizeUnit:
      dlg_UnitChange(dialog, kSizeEdit, &s.print->bannerFontHeight, nullptr, code);
      return;
    default:
      return;
  }
}

}  // namespace

// Drops the pointers to preferences, printer entries and print object along with the list lines.
void resetPrinterDialogs() {
  selectState() = PrinterSelectState{};
  bannerState() = BannerState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR dlg_PrinterSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const DlgInitSteps steps{kHelpSelect, 0, kSelectTexts, static_cast<int32_t>(std::size(kSelectTexts)), nullptr,
                               showPrinters};
      // The record comes from the configuration, not from lParam, which DLG_PrinterSetupDialog
      // passes as 0.
      return dlg_InitDialog(dialog, &steps, CFG_GetDefaults(CFG_GROUP_PRINT, 0));
    }
    case WM_COMMAND:
      selectCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      // Closing the window goes through the Cancel branch so that the starting printer is
      // restored.
      selectCommand(dialog, IDCANCEL, 0);
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API INT_PTR dlg_KestrovaSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const DlgInitSteps steps{kHelpKestrova, 0, kKestrovaTexts, static_cast<int32_t>(std::size(kKestrovaTexts)),
                               nullptr, showKestrova};
      return dlg_InitDialog(dialog, &steps, reinterpret_cast<void*>(lParam));
    }
    case WM_COMMAND:
      // The other controls need no reaction while the dialog is open; their values are read when
      // OK is pressed.
      if (LOWORD(wParam) == IDOK) kestrovaOk(dialog);
      else if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API INT_PTR dlg_PrintBannerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const DlgInitSteps steps{kHelpBanner, kBannerCaption, kBannerTexts,
                               static_cast<int32_t>(std::size(kBannerTexts)), nullptr, showBanner};
      return dlg_InitDialog(dialog, &steps, reinterpret_cast<void*>(lParam));
    }
    case WM_COMMAND:
      bannerCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
      // Only the spin control next to the size edit is served; its scroll code tells
      // dlg_SpinMeasure how to change the height.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kSizeSpin)
        dlg_SpinMeasure(dialog, kSizeEdit, &bannerState().print->bannerFontHeight, nullptr, LOWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_PrinterSetupDialog(const GuiRef* owner) {
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kSelectTemplate, owner != nullptr ? owner->window : nullptr,
                                        dlg_PrinterSetupDialogProc, 0);
  // The window that had the focus may have been destroyed while the dialog was open.
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  selectState() = PrinterSelectState{};
  if (result == -1) {
    MSG_DispError_Named(-1, -1, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kSelectTemplate), 0, "printsel",
                        __LINE__);
    return DLG_ERR_DIALOG;
  }
  // OK and Cancel both give 0; only a dialog that could not be made is reported.
  return 0;
}

TARVEX_API int32_t dlg_KestrovaSetup(HWND owner, void* printPrefs) {
  const INT_PTR result =
      dlg_RunModal(owner, kKestrovaTemplate, dlg_KestrovaSetupDialogProc, reinterpret_cast<LPARAM>(printPrefs));
  // Reduces the result to failed or not, so printSetup does not take OK's 1 for an error.
  return result == DLG_ERR_DIALOG ? DLG_ERR_DIALOG : 0;
}

TARVEX_API int32_t dlg_PrintBanner(HWND owner, void* printObject) {
  if (printObject == nullptr) return 0;
  const INT_PTR result =
      dlg_RunModal(owner, kBannerTemplate, dlg_PrintBannerDialogProc, reinterpret_cast<LPARAM>(printObject));
  // The print object may be a local variable of the caller, as in the fax dialog, so its address
  // must not be kept.
  bannerState() = BannerState{};
  return static_cast<int32_t>(result);
}

}  // extern "C"
