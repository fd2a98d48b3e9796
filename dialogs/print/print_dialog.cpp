/* The print and fax dialogs, one template "PRINT" for both: what to print
 * or fax, copies or the phone number, scale and orientation, tiling and
 * centring, the banner, the print dialog's merge, dither, bilevel and
 * lightness, the page range and the fax quality. The print dialog edits a
 * print object and the print state of the printing library; the fax dialog
 * edits the fax state and the fax preferences. */
#include <algorithm>
#include <cstring>
#include <string>

#include "../kit/kit_state.h"
#include "print_common.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/print.h"

namespace tarvex::dlg {
namespace {

// Runs the print or fax settings as a modal dialog over a record the caller owns. Each entry point
// clears its static state and starts the template; the init message keeps the record's pointer
// there, fills the controls from it and notes the list codes and page count. The command handlers
// then keep the controls consistent with one another, and the OK handler reads them back into the
// record and into the shared print state or the fax preferences. The state is cleared again when
// the dialog ends. Both dialogs use the same control ids and the same tiling and page-range rules.
constexpr const char* kTemplate = "PRINT";
constexpr int kCopies = 4700, kLastPage = 4701, kFirstPage = 4702, kPhone = 4703;
constexpr int kBannerButton = 4712, kSetup = 4713;
// The ids of each radio group must stay adjacent: CheckRadioButton clears everything from the
// first id to the last, so 4721 to 4723 form the page group and 4724 to 4725 the quality group.
constexpr int kCurrentPage = 4721, kAllPages = 4722, kPageRange = 4723, kNormal = 4724, kFine = 4725;
constexpr int kCentre = 4726, kMerge = 4727, kDither = 4728, kBilevel = 4729, kTile = 4730, kBanner = 4731;
constexpr int kWhatLabel = 4732, kScaleLabel = 4733, kCopiesLabel = 4734, kLighter = 4735, kDarker = 4736;
constexpr int kToLabel = 4738, kSlider = 4771, kSelection = 4773, kScale = 4774, kOrientation = 4775;
constexpr int32_t kHelpPrint = 1125, kHelpFax = 1150;
// Masks of single-bit codes: 31 offers 1, 2, 4, 8 and 16, while the fax mask 15 leaves out 16.
constexpr uint32_t kWindowsScales = 127, kWindowsOrientations = 31, kFaxOrientations = 15;
constexpr uint32_t kAllPagesBit = 128, kFirstBit = 1;
// What Cancel returns from the print dialog, 32768 as a positive 32-bit number. The OK handlers
// also look for it in the selection box's answer.
constexpr int32_t kCancelled = 0x8000;
constexpr int kPhoneSize = 59;

// The print dialog's state: its print object, whether copies may be typed,
// the lists' codes and the page count.
struct PrintState {
  // Borrowed from the caller of DLG_PrintDialog and valid only while that dialog runs.
  PrintDocwin* print = nullptr;
  // Set by the init message. It stays false when the template could not be made, which is how
  // runPrintTemplate reads a result of -1.
  bool started = false;
  bool copiesEditable = false;
  // Entry n of a vector is the code of line n of its combo box, so a list and its vector have to
  // be filled together.
  CodeList scales, orientations;
  int32_t pageCount = 1;
};

// The fax dialog's state: its fax request, the lists' codes, the page count.
struct FaxState {
  // Borrowed from the caller of DLG_FaxDialog. Some of its fields are changed while the dialog is
  // still open.
  FaxMiscVars* fax = nullptr;
  bool started = false;
  CodeList scales, orientations;
  int32_t pageCount = 1;
};

// One object for the whole process, since the dialog procedure has no other place to find it. Two
// print dialogs open at once would overwrite each other's record.
PrintState& printState() {
  static PrintState s;
  return s;
}
FaxState& faxState() {
  static FaxState s;
  return s;
}

// A hidden or disabled box still reports its tick, so a box has to be cleared, not just disabled,
// when its value must not reach the OK handler.
bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The pages of the document of the current page: 1 for a page without a
// parent.
int32_t pageCountOf(void* page) {
  // The count is taken from the root object, and at least 1 is returned so that callers can clamp
  // a page number to 1..count.
  if (page == nullptr || OBJ_GetParent(page) == nullptr) return 1;
  return std::max<int32_t>(DOC_CountPages(OBJ_GetRoot(page)), 1);
}

// The same test as in pageCountOf: the page range is offered only for a page that belongs to
// something larger.
bool hasParent(void* page) { return page != nullptr && OBJ_GetParent(page) != nullptr; }

// The limit holds for typing only. A number set by the program is shown whole even when it has
// more digits.
void limitText(HWND dialog, int id, int characters) {
  SendDlgItemMessage(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

// Tile is offered for the scales that keep a page's size; otherwise it is
// off and centring follows the stored switch.
void applyTileRule(HWND dialog, uint32_t scale, bool centre) {
  switch (scale) {
    case PRN_SCALE_ACTUAL:
    case PRN_SCALE_ACTUAL_OR_FIT:
    case PRN_SCALE_NONE:
    case PRN_SCALE_FIT_WIDTH:
    case PRN_SCALE_FIT_LENGTH:
      // Only the Tile box is touched. Its tick and the state of Centre survive a change from one
      // of these scales to another.
      enable(dialog, kTile, true);
      return;
    default:
      // The tick goes before the box is disabled, because printOk and faxOk read Tile without
      // asking whether it is enabled. Centre is enabled again as tileClicked may have turned it
      // off.
      check(dialog, kTile, false);
      enable(dialog, kTile, false);
      enable(dialog, kCentre, true);
      check(dialog, kCentre, centre);
  }
}

void tileClicked(HWND dialog) {
  // Tiling and centring exclude each other. Unticking Tile makes Centre available again but does
  // not bring back its earlier tick.
  if (checked(dialog, kTile)) {
    check(dialog, kCentre, false);
    enable(dialog, kCentre, false);
  } else {
    enable(dialog, kCentre, true);
  }
}

// The page fields are enabled exactly while the range button is checked.
void choosePages(HWND dialog, int id) {
  // Clears the other two buttons of the group. With kAllPages chosen, for example, range is false
  // and both page fields and the label between them go grey.
  CheckRadioButton(dialog, kCurrentPage, kPageRange, id);
  const bool range = id == kPageRange;
  enable(dialog, kToLabel, range);
  enable(dialog, kFirstPage, range);
  enable(dialog, kLastPage, range);
}

// The selection box: preselects the entry of all pages when it is offered.
void fillSelection(HWND dialog, uint32_t mask) {
  // A mask of 131 (128 + 2 + 1) preselects 128; a mask of 3 preselects 1.
  COM_LoadSelBox(dialog, kSelection, mask, (mask & kAllPagesBit) != 0 ? kAllPagesBit : kFirstBit);
}

// ---- Print dialog ----

constexpr DlgControlText kPrintTexts[] = {
    {IDOK, 483},          {IDCANCEL, 484},     {kSetup, 488},       {kBannerButton, 500}, {kWhatLabel, 502},
    {kCopiesLabel, 504},  {kScaleLabel, 503},  {4739, 505},         {kLighter, 506},      {kDarker, 507},
    {kTile, 541},         {kCentre, 537},      {kBanner, 501},      {kMerge, 538},        {kDither, 539},
    {kBilevel, 540},      {4737, 508},         {kCurrentPage, 509}, {kAllPages, 542},     {kPageRange, 510},
    {kToLabel, 511}};

// Sets the caption and the controls that depend on the kind of printer. It relies on
// showPrintValues having disabled the copies field first, since it only ever turns that field on.
void setPrinterKind(HWND dialog, PrintState& s) {
  PrintDocwin& p = *s.print;
  switch (p.printerKind) {
    case PRN_KIND_WINDOWS: {
      SetWindowText(dialog, formatNames(546, {p.device, p.port}).c_str());
      // The device context is opened only to learn whether the printer can be reached; nothing is
      // drawn on it.
      HDC dc = CreateDC(p.driver, p.device, p.port, nullptr);
      if (dc == nullptr) return;  // the lists stay empty
      // A driver that makes copies itself (or cannot say) lets them be typed.
      if (static_cast<unsigned long>(DeviceCapabilities(p.device, p.port, DC_COPIES, nullptr, nullptr)) > 1) {
        // Reached for a count of 2 or more, and also for the failure value -1, which becomes the
        // largest unsigned long in the cast. With a count of 1 the field stays disabled.
        enable(dialog, kCopiesLabel, true);
        enable(dialog, kCopies, true);
        limitText(dialog, kCopies, 2);
        s.copiesEditable = true;
      }
      DeleteDC(dc);
      s.scales = fillScaleList(dialog, kScale, kWindowsScales, p.scaleCode);
      s.orientations = fillOrientationList(dialog, kOrientation, kWindowsOrientations, p.orientationCode);
      // The rule uses the entry that was really selected. It can differ from p.scaleCode, because
      // the list falls back to its first entry when the stored code is not offered.
      applyTileRule(dialog, selectedCode(dialog, kScale, s.scales), p.centre != 0);
      // Needed for the scales that allow tiling, where applyTileRule leaves Centre alone.
      check(dialog, kCentre, p.centre != 0);
      return;
    }
    case PRN_KIND_PLOT:
      SetWindowText(dialog, formatNames(545, {p.device}).c_str());
      // A plot server takes any two-digit number of copies; copiesLeft applies no driver limit to
      // it.
      enable(dialog, kCopiesLabel, true);
      enable(dialog, kCopies, true);
      limitText(dialog, kCopies, 2);
      s.copiesEditable = true;
      break;
    case PRN_KIND_FILENET:
      SetWindowText(dialog, formatNames(547, {p.device}).c_str());
      // printSetup has no branch for this kind, so its button is turned off.
      enable(dialog, kSetup, false);
      break;
    default:
      return;
  }
  // Plot servers and FileNet get just the entry with code 1 in both lists, whatever codes the
  // print object holds, and printOk then stores the codes of those entries. Tiling and centring
  // are hidden.
  s.scales = fillScaleList(dialog, kScale, 1, 1);
  s.orientations = fillOrientationList(dialog, kOrientation, 1, 1);
  show(dialog, kTile, false);
  show(dialog, kCentre, false);
}

// Fills the controls when the dialog starts. The defaults come first, then setPrinterKind opens up
// what the printer can do, then the page choice follows from the current page.
void showPrintValues(HWND dialog, void* record) {
  PrintState& s = printState();
  const PrintDocwin& p = *static_cast<PrintDocwin*>(record);
  // The stored number is brought into the two digits the field accepts: 0 is shown as 1 and 250 as
  // 99.
  SetDlgItemInt(dialog, kCopies, static_cast<UINT>(std::clamp<int>(p.copies, 1, 99)), FALSE);
  // The phone number and the quality buttons belong to the fax dialog, which uses the same
  // template.
  show(dialog, kPhone, false);
  show(dialog, kNormal, false);
  show(dialog, kFine, false);
  // These lines have to run before setPrinterKind, which enables the copies field again where
  // copies can be chosen.
  enable(dialog, kCopiesLabel, false);
  enable(dialog, kCopies, false);
  s.copiesEditable = false;
  check(dialog, kTile, false);
  enable(dialog, kBanner, false);
  check(dialog, kBanner, false);
  enable(dialog, kBannerButton, false);
  check(dialog, kDither, p.dither != 0);
  check(dialog, kMerge, p.merge != 0);
  check(dialog, kBilevel, p.bilevel != 0);
  setPrinterKind(dialog, s);
  check(dialog, kCurrentPage, true);
  limitText(dialog, kFirstPage, 4);
  limitText(dialog, kLastPage, 4);
  const PrintMiscVars* state = PRN_GetMiscGlobalVars();
  // Without the shared print state the dialog acts as for a single page, with an empty selection
  // mask.
  void* page = state != nullptr ? state->currentPage : nullptr;
  s.pageCount = pageCountOf(page);
  if (hasParent(page)) {
    SetDlgItemInt(dialog, kLastPage, static_cast<UINT>(s.pageCount), FALSE);
    // CheckDlgButton does not clear the rest of a radio group, so the button ticked above is
    // cleared by hand.
    check(dialog, kCurrentPage, false);
    check(dialog, kAllPages, true);
  } else {
    SetDlgItemInt(dialog, kLastPage, 1, FALSE);
    // A page without a parent has nothing to choose from, so only the current page remains.
    enable(dialog, kPageRange, false);
    enable(dialog, kAllPages, false);
  }
  SetDlgItemInt(dialog, kFirstPage, 1, FALSE);
  enable(dialog, kToLabel, false);
  enable(dialog, kFirstPage, false);
  enable(dialog, kLastPage, false);
  fillSelection(dialog, state != nullptr ? state->selectionMask : 0);
  startSlider(dialog, kSlider);
}

// A page field that loses the focus: the value within 1 and the page count,
// and the range chosen.
void printPageLeft(HWND dialog, int id) {
  const int32_t count = printState().pageCount;
  // Text that is not a number reads as 0 and so becomes 1. With 12 pages, 40 becomes 12 and -3
  // becomes 1.
  const int value = static_cast<int>(GetDlgItemInt(dialog, id, nullptr, TRUE));
  SetDlgItemInt(dialog, id, static_cast<UINT>(std::clamp(value, 1, std::max(count, 1))), FALSE);
  choosePages(dialog, kPageRange);
}

// The copies field that loses the focus: at most what the driver makes
// (1 when it cannot say), at least 1.
void copiesLeft(HWND dialog) {
  PrintState& s = printState();
  // A field that cannot be typed in keeps the number showPrintValues put there.
  if (!s.copiesEditable) return;
  long value = static_cast<long>(GetDlgItemInt(dialog, kCopies, nullptr, FALSE));
  if (s.print->printerKind == PRN_KIND_WINDOWS) {
    const long most = DeviceCapabilities(s.print->device, s.print->port, DC_COPIES, nullptr, nullptr);
    // With a driver limit of 3, a typed 5 becomes 3. The lower bound is applied afterwards, so a
    // driver that reports 0 still gives 1.
    value = most == -1 ? 1 : std::min(value, most);
  }
  SetDlgItemInt(dialog, kCopies, static_cast<UINT>(std::max(value, 1L)), FALSE);
}

void printSetup(HWND dialog) {
  PrintDocwin& p = *printState().print;
  int32_t failed = 0;
  if (p.printerKind == PRN_KIND_WINDOWS) {
    // Only the low 16 bits of the result count as a failure.
    failed = (PRN_WinPrtSetup(dialog, p.device, p.driver, p.port) & 0xFFFF) != 0;
  } else if (p.printerKind == PRN_KIND_PLOT) {
    // This changes the shared print preferences, not the print object. Its result is 0 for OK and
    // Cancel alike, so a cancelled setup reports no error.
    failed = dlg_KestrovaSetup(dialog, CFG_GetDefaults(CFG_GROUP_PRINT, 0)) != 0;
  }
  if (failed) MSG_DispError_Named(-1, -1, MSG_PRINTER_SETUP_FAILED, 0, 0, "printdlg", __LINE__);
}

// Checks the typed range; on a fault beeps, puts the focus on the field to
// blame (unless a page field has it) and answers false.
bool takeRange(HWND dialog, PrintMiscVars& state, int32_t count) {
  // The fields are 16 bits wide; the limit of four typed characters keeps entries at 9999 or less.
  state.firstPage = static_cast<int16_t>(static_cast<int>(GetDlgItemInt(dialog, kFirstPage, nullptr, TRUE)));
  state.lastPage = static_cast<int16_t>(static_cast<int>(GetDlgItemInt(dialog, kLastPage, nullptr, TRUE)));
  state.rangeSwitch = 1;
  int blame = 0;
  // The first page is tested before the last, so with both wrong the first is blamed. With 12
  // pages, 5 to 3 blames the last page and 0 to 3 the first. The test is needed although
  // printPageLeft clamps each field: Enter can press OK while a field still has the focus, and
  // clamping does not put the two in order.
  if (state.firstPage < 1 || state.firstPage > count) blame = kFirstPage;
  else if (state.lastPage < 1 || state.lastPage > count || state.firstPage > state.lastPage) blame = kLastPage;
  if (blame == 0) return true;
  state.firstPage = 0;
  state.lastPage = 0;
  MessageBeep(MB_ICONHAND);
  // If the user is already in one of the page fields the focus stays there, even when the other
  // one is to blame.
  HWND focus = GetFocus();
  HWND target = focus == GetDlgItem(dialog, kFirstPage) || focus == GetDlgItem(dialog, kLastPage)
                    ? focus
                    : GetDlgItem(dialog, blame);
  SetFocus(target);
  // Selects the whole text, so that the next typing replaces it.
  SendMessage(target, EM_SETSEL, 0, -1);
  return false;
}

// Copies the controls into the print object and the page choice into the shared print state. The
// selected entry's code becomes the dialog's result.
void printOk(HWND dialog) {
  PrintState& s = printState();
  PrintDocwin& p = *s.print;
  // With nothing chosen, or the choice cancelled, the dialog ends with that value before anything
  // is stored.
  const int32_t chosen = COM_GetSelBox(dialog, kSelection);
  if (chosen == -1 || chosen == kCancelled) {
    EndDialog(dialog, chosen);
    return;
  }
  p.copies = static_cast<int16_t>(GetDlgItemInt(dialog, kCopies, nullptr, FALSE));
  PrintMiscVars* state = PRN_GetMiscGlobalVars();
  if (state != nullptr) {
    if (hasParent(state->currentPage)) {
      if (checked(dialog, kCurrentPage)) {
        // The two page numbers keep their old values here; only the switch is changed.
        state->rangeSwitch = 0;
      } else if (checked(dialog, kAllPages)) {
        // All pages are expressed as a range from 1 to the count taken when the dialog opened.
        state->firstPage = 1;
        state->lastPage = static_cast<int16_t>(s.pageCount);
        state->rangeSwitch = 1;
      } else if (checked(dialog, kPageRange) && !takeRange(dialog, *state, s.pageCount)) {
        // The dialog stays open for a correction. The number of copies has been stored by now, the
        // settings below have not.
        return;
      }
    } else {
      state->rangeSwitch = 0;
    }
  }
  // The selected lines are turned back into codes through the vectors filled along with the lists;
  // without a selection the code is 0.
  p.scaleCode = selectedCode(dialog, kScale, s.scales);
  p.orientationCode = selectedCode(dialog, kOrientation, s.orientations);
  p.tiling = checked(dialog, kTile) ? 1 : 0;
  // While tiling is on, the Centre box has been cleared by tileClicked, so the stored centring is
  // kept instead of being overwritten with 0.
  if (p.tiling == 0) p.centre = checked(dialog, kCentre) ? 1 : 0;
  p.banner = checked(dialog, kBanner) ? 1 : 0;
  p.dither = checked(dialog, kDither) ? 1 : 0;
  p.merge = checked(dialog, kMerge) ? 1 : 0;
  p.bilevel = checked(dialog, kBilevel) ? 1 : 0;
  // Maps the slider to 150 at position 0 and -50 at 139. The starting position 69 gives -13800 /
  // 139 = -99 (the division drops the fraction), so 51. The multiplication has to come before the
  // division to keep the steps.
  p.ditherValue = (sliderPosition(dialog, kSlider) * -200) / kSliderMax + 150;
  EndDialog(dialog, chosen);
}

void printCommand(HWND dialog, int id, int code) {
  PrintState& s = printState();
  switch (id) {
    case IDOK:
      printOk(dialog);
      return;
    case IDCANCEL:
      EndDialog(dialog, kCancelled);
      return;
    case kSetup:
      printSetup(dialog);
      return;
    case kBannerButton:
      // Works directly on the caller's print object. What is accepted there stays even if this
      // dialog is cancelled afterwards.
      dlg_PrintBanner(dialog, s.print);
      return;
    case kTile:
      tileClicked(dialog);
      return;
    case kBanner:
      enable(dialog, kBannerButton, checked(dialog, kBanner));
      return;
    case kCurrentPage:
    case kAllPages:
    case kPageRange:
      choosePages(dialog, id);
      return;
    case kScale:
      applyTileRule(dialog, selectedCode(dialog, kScale, s.scales), s.print->centre != 0);
      return;
    case kFirstPage:
    case kLastPage:
      // Only leaving the field counts. Writing the corrected number makes the edit send change
      // notices under the same id, and these must not start the correction again.
      if (code == EN_KILLFOCUS) printPageLeft(dialog, id);
      return;
    case kCopies:
      if (code == EN_KILLFOCUS) copiesLeft(dialog);
      return;
    default:
      return;
  }
}

// ---- Fax dialog ----

constexpr DlgControlText kFaxTexts[] = {
    {IDOK, 483},          {IDCANCEL, 484},    {kBannerButton, 500}, {kWhatLabel, 550},    {kCopiesLabel, 549},
    {kScaleLabel, 503},   {4739, 505},        {kTile, 541},         {kBanner, 501},       {4737, 508},
    {kCurrentPage, 509},  {kAllPages, 542},   {kPageRange, 510},    {kToLabel, 511},      {kNormal, 543},
    {kFine, 544}};

// May be null; the callers check for that before they read or write a field.
FaxPrefs* faxPrefs() { return static_cast<FaxPrefs*>(CFG_GetDefaults(CFG_GROUP_FAX, 0)); }

void showFaxValues(HWND dialog, void* record) {
  FaxState& s = faxState();
  const FaxMiscVars& fax = *static_cast<FaxMiscVars*>(record);
  const FaxPrefs* prefs = faxPrefs();
  // These controls are used by the print dialog alone, and faxOk does not read them.
  for (int id : {kDither, kMerge, kBilevel, kCopies}) show(dialog, id, false);
  SetWindowText(dialog, formatNames(548, {}).c_str());
  enable(dialog, kBanner, false);
  enable(dialog, kBannerButton, false);
  if (prefs != nullptr) {
    // The stored number may fill its array without a terminator, so the length is bounded by the
    // array size.
    const std::string phone(prefs->phone, strnlen(prefs->phone, sizeof prefs->phone));
    SetDlgItemText(dialog, kPhone, phone.c_str());
  }
  check(dialog, kCurrentPage, true);
  limitText(dialog, kFirstPage, 4);
  limitText(dialog, kLastPage, 4);
  s.pageCount = pageCountOf(fax.currentPage);
  if (hasParent(fax.currentPage)) {
    SetDlgItemInt(dialog, kFirstPage, 1, FALSE);
    SetDlgItemInt(dialog, kLastPage, static_cast<UINT>(s.pageCount), FALSE);
    check(dialog, kCurrentPage, false);
    check(dialog, kAllPages, true);
  } else {
    enable(dialog, kPageRange, false);
    enable(dialog, kAllPages, false);
  }
  enable(dialog, kToLabel, false);
  enable(dialog, kFirstPage, false);
  enable(dialog, kLastPage, false);
  fillSelection(dialog, fax.selectionMask);
  const bool centre = prefs != nullptr && prefs->center != 0;
  // Without preferences the stored code is 0, and the list falls back to its first entry.
  const auto scale = static_cast<uint32_t>(prefs != nullptr ? prefs->scaleType : 0);
  const auto orientation = static_cast<uint32_t>(prefs != nullptr ? prefs->mode : 0);
  s.scales = fillScaleList(dialog, kScale, kWindowsScales, scale);
  s.orientations = fillOrientationList(dialog, kOrientation, kFaxOrientations, orientation);
  applyTileRule(dialog, selectedCode(dialog, kScale, s.scales), centre);
  // Has to follow applyTileRule, which may have ticked the box.
  check(dialog, kCentre, false);
  show(dialog, kCentre, false);
  for (int id : {kSetup, kSlider, kLighter, kDarker}) show(dialog, id, false);
  // Modes 2 and 4 show as fine, everything else as normal, including missing preferences.
  const int32_t mode = prefs != nullptr ? prefs->faxResMode : 1;
  CheckRadioButton(dialog, kNormal, kFine, mode == 2 || mode == 4 ? kFine : kNormal);
}

// A fax page field that loses the focus: only a value above the page count
// is written back (as the count); the range is chosen.
void faxPageLeft(HWND dialog, int id) {
  const int32_t count = faxState().pageCount;
  // The value is raised to 1 for the comparison only. With 5 pages a typed 9 is replaced by 5,
  // while a typed 0 stays in the field until faxOk judges it.
  const int value = std::max(static_cast<int>(GetDlgItemInt(dialog, id, nullptr, TRUE)), 1);
  if (value > count) SetDlgItemInt(dialog, id, static_cast<UINT>(count), FALSE);
  choosePages(dialog, kPageRange);
}

// Only the digits 0 to 9 pass, so "555-1234" fails because of its hyphen. An empty number passes,
// as there is no character to object to.
bool numeric(const std::string& phone) {
  return std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The banner dialog needs a print object and a fax has none. A temporary one is filled from the
// print preferences, edited and written back, so a fax shares its banner with printing.
void faxBanner(HWND dialog) {
  auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  PrintDocwin print{};
  PRN_GetPrintInfo(&print, prefs);
  dlg_PrintBanner(dialog, &print);
  // The switch comes from the fax request, not from what the print preferences held before.
  print.banner = faxState().fax->banner != 0 ? 1 : 0;
  PRN_SetPrintInfo(&print, prefs);
  // The banner information is deleted only after PRN_SetPrintInfo has been given the object.
  PRN_DeleteBannerInfo(&print);
}

void faxOk(HWND dialog) {
  FaxState& s = faxState();
  FaxMiscVars& fax = *s.fax;
  int32_t chosen = COM_GetSelBox(dialog, kSelection);
  // Both failure values become 0, the result Cancel gives as well.
  if (chosen == -1 || chosen == kCancelled) chosen = 0;
  FaxPrefs* prefs = faxPrefs();
  const std::string phone = controlText(dialog, kPhone, kPhoneSize);
  // Tested before anything is stored, so a refused number leaves the request and the preferences
  // unchanged and the dialog open.
  if (!numeric(phone)) {
    MSG_DispError_Named(-1, -1, MSG_PHONE_INVALID, 0, 0, "printdlg", __LINE__);
    return;
  }
  if (prefs != nullptr) {
    std::memset(prefs->phone, 0, sizeof prefs->phone);
    // Copies at most one byte less than the array holds; the cleared last byte ends the text.
    std::memcpy(prefs->phone, phone.data(), std::min(phone.size(), sizeof prefs->phone - 1));
  }
  if (checked(dialog, kNormal)) {
    fax.quality = 1;
    // Only modes 3 and 4 are exchanged to match the button, here and in the branch below. Other
    // modes are kept, while fax.quality always follows the button.
    if (prefs != nullptr && prefs->faxResMode == 4) prefs->faxResMode = 3;
  } else if (checked(dialog, kFine)) {
    fax.quality = 2;
    if (prefs != nullptr && prefs->faxResMode == 3) prefs->faxResMode = 4;
  }
  if (!hasParent(fax.currentPage) || checked(dialog, kCurrentPage)) {
    fax.rangeSwitch = 0;
  } else if (checked(dialog, kAllPages)) {
    fax.firstPage = 1;
    fax.lastPage = static_cast<int16_t>(s.pageCount);
    fax.rangeSwitch = 1;
  } else if (checked(dialog, kPageRange)) {
    fax.firstPage = static_cast<int16_t>(static_cast<int>(GetDlgItemInt(dialog, kFirstPage, nullptr, TRUE)));
    fax.lastPage = static_cast<int16_t>(static_cast<int>(GetDlgItemInt(dialog, kLastPage, nullptr, TRUE)));
    fax.rangeSwitch = 1;
    // A bad range does not keep the dialog open as in printing. The result becomes 0, and the
    // preferences below are still stored. With 5 pages, 2 to 4 passes while 4 to 2 and 1 to 6 do
    // not.
    if (fax.firstPage < 1 || fax.lastPage < 1 || fax.firstPage > fax.lastPage || fax.firstPage > s.pageCount ||
        fax.lastPage > s.pageCount)
      chosen = 0;
  }
  if (prefs != nullptr) {
    prefs->scaleType = static_cast<int32_t>(selectedCode(dialog, kScale, s.scales));
    prefs->mode = static_cast<int32_t>(selectedCode(dialog, kOrientation, s.orientations));
    prefs->center = checked(dialog, kCentre) ? 1 : 0;
  }
  fax.tiling = checked(dialog, kTile) ? 1 : 0;
  CFG_SetDefaults(CFG_GROUP_FAX, prefs, 1);
  // The result is cut to 16 bits, matching the cast in DLG_FaxDialog.
  EndDialog(dialog, static_cast<int16_t>(chosen));
}

void faxCommand(HWND dialog, int id, int code) {
  FaxState& s = faxState();
  switch (id) {
    case IDOK:
      faxOk(dialog);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    case kCurrentPage:
    case kAllPages:
    case kPageRange:
      choosePages(dialog, id);
      return;
    case kNormal:
    case kFine:
      CheckRadioButton(dialog, kNormal, kFine, id);
      return;
    case kTile:
      tileClicked(dialog);
      return;
    case kBanner:
      // Stored in the request at once, because faxBanner reads it from there. Cancel does not take
      // it back.
      s.fax->banner = checked(dialog, kBanner) ? 1 : 0;
      enable(dialog, kBannerButton, s.fax->banner != 0);
      return;
    case kBannerButton:
      faxBanner(dialog);
      return;
    case kScale: {
      const FaxPrefs* prefs = faxPrefs();
      applyTileRule(dialog, selectedCode(dialog, kScale, s.scales), prefs != nullptr && prefs->center != 0);
      return;
    }
    case kFirstPage:
    case kLastPage:
      if (code == EN_KILLFOCUS) faxPageLeft(dialog, id);
      return;
    default:
      return;
  }
}

HWND ownerOf(const GuiRef* owner) { return owner != nullptr ? owner->window : nullptr; }

// Runs the template; -1 with message 2529 when it cannot be made. A print
// dialog that ran may end with -1 itself (nothing selected): started tells
// the two apart.
INT_PTR runPrintTemplate(const GuiRef* owner, DLGPROC proc, void* record, const bool& started) {
  // Remembered before the dialog takes the focus, and given back only if that window still exists.
  HWND focus = GetFocus();
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), kTemplate, ownerOf(owner), proc, reinterpret_cast<LPARAM>(record));
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  if (result == -1 && !started)
    MSG_DispError_Named(-1, -1, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "printdlg", __LINE__);
  return result;
}

}  // namespace

// Assigning fresh values leaves the two static objects in place, so references to them stay valid.
void resetPrintDialogs() {
  printState() = PrintState{};
  faxState() = FaxState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR dlg_PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Set before dlg_InitDialog, because showPrintValues reaches setPrinterKind, which works
      // through this pointer.
      printState().print = reinterpret_cast<PrintDocwin*>(lParam);
      printState().started = true;
      const DlgInitSteps steps{kHelpPrint, 0, kPrintTexts, static_cast<int32_t>(std::size(kPrintTexts)), nullptr,
                               showPrintValues};
      return dlg_InitDialog(dialog, &steps, reinterpret_cast<void*>(lParam));
    }
    case WM_COMMAND:
      printCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HSCROLL:
      // Messages of other scroll bars are ignored. The thumb position is the signed upper half of
      // wParam.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kSlider)
        scrollSlider(reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API INT_PTR dlg_FaxDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Kept for the command handlers, which get no record of their own; showFaxValues receives it
      // as an argument.
      faxState().fax = reinterpret_cast<FaxMiscVars*>(lParam);
      faxState().started = true;
      const DlgInitSteps steps{kHelpFax, 0, kFaxTexts, static_cast<int32_t>(std::size(kFaxTexts)), nullptr,
                               showFaxValues};
      return dlg_InitDialog(dialog, &steps, reinterpret_cast<void*>(lParam));
    }
    case WM_COMMAND:
      faxCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_PrintDialog(const GuiRef* owner, void* printObject) {
  if (printObject == nullptr) return -1;
  // A started flag left over from an earlier run would hide a failure to make the template.
  printState() = PrintState{};
  // The flag is passed by reference because the dialog procedure changes it during the call; a
  // copy would still be false afterwards.
  const INT_PTR result = runPrintTemplate(owner, dlg_PrintDialogProc, printObject, printState().started);
  // Lets go of the caller's print object and the list codes.
  printState() = PrintState{};
  return static_cast<int32_t>(result);
}

TARVEX_API int32_t DLG_FaxDialog(const GuiRef* owner, void* faxRequest) {
  if (faxRequest == nullptr) return -1;
  faxState() = FaxState{};
  const INT_PTR result = runPrintTemplate(owner, dlg_FaxDialogProc, faxRequest, faxState().started);
  faxState() = FaxState{};
  // A plain -1 means the dialog could not run; other results are the 16-bit value faxOk ended
  // with, or 0 for Cancel.
  return result == -1 ? -1 : static_cast<int16_t>(result);
}

}  // extern "C"
