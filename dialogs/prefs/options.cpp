/* The options dialog's frame: the page list with its icons, switching
 * between the seven pages whose controls lie on top of each other, the
 * four buttons (OK, Cancel, Save, Load defaults), the copies of the groups
 * the pages edit and what follows the dialog: the menus rebuilt and the
 * note that open text documents show a changed font remapping only when
 * loaded again. */
#include <cstdio>
#include <cstring>
#include <string>

#include "options_state.h"
#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {

namespace {

// Runs one dialog in which the controls of all pages exist together and showAll decides which are
// seen. initAll fetches the preference groups, keeps backups and fills the pages; command and spin
// then offer each control event to the page functions, until storeAll or cancel settles the
// result. The static State joins these parts with the records, the backups and the map from list
// lines to pages, which fillPageList must have filled before switchToIndex can show anything. The
// services table can replace the menu, refresh and document count functions.
DlgPrefsServices& services() {
  static DlgPrefsServices s{};
  return s;
}

}  // namespace

// After a preference dialog's OK: the menus rebuilt and the user interface
// refreshed.
void rebuildMenus() {
  const DlgPrefsServices& s = services();
  // Each entry is tested by itself, so a table may replace one function and leave the other to its
  // COM_ counterpart.
  if (s.buildMenus != nullptr)
    s.buildMenus();
  else
    COM_BuildMenus();
  if (s.uiRefresh != nullptr)
    s.uiRefresh(nullptr);
  else
    COM_UI_Refresh(nullptr);
}

namespace options {
namespace {

constexpr int kPageList = 3027, kSave = 3000, kDefaults = 3001;
constexpr int kNameChars = 40;

struct PageRow {
  const char* icon;
  uint32_t nameId;
  int32_t helpId;
};
// Indexed by page number, so the rows must keep the order of the page constants; fillPageList
// lists them in this order too.
constexpr PageRow kPages[kPageCount] = {
    {"OPTSYST_ICON", 682, 1120}, {"OPTCROP_ICON", 697, 1195}, {"OPTMEAS_ICON", 495, 1136},
    {"OPTEXTE_ICON", 711, 1137}, {"OPTFILE_ICON", 720, 1121}, {"OPTPENS_ICON", 775, 1148},
    {"OPTTEXT_ICON", 738, 1178}};

// Switch 32 decides what happens to features that are switched off. When it is on, these two pages
// are listed only if their own switch is on; when it is off, they stay listed and enableBySwitch
// greys the controls.
bool pageShown(int page) {
  if (page == kExtensions) return on(39) || !on(32);
  if (page == kPens) return on(40) || !on(32);
  return true;
}

std::string pageName(int page) {
  char name[kNameChars + 1] = {};
  if (page < 0 || page >= kPageCount || MSG_LoadString(kPages[page].nameId, name, sizeof name) == nullptr)
    return {};
  return name;
}

void drawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  State& s = state();
  // DrawFocusRect inverts, so a second call removes the frame. A focus change must draw nothing
  // else, or the two calls would no longer cancel out.
  if (item->itemAction == ODA_FOCUS) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return;
  }
  if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_SELECT) return;
  // An empty list box sends -1, which is huge as an unsigned number and ends here too, before it
  // can index listMap.
  if (item->itemID >= 10) return;
  const int page = s.listMap[item->itemID];
  if (page < 0 || page >= kPageCount) return;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  HDC dc = item->hDC;
  FillRect(dc, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (HICON icon = LoadIcon(DLG_GetInstance(), kPages[page].icon); icon != nullptr) {
    const int x = (item->rcItem.right - GetSystemMetrics(SM_CXICON) - item->rcItem.left) / 2;
    DrawIcon(dc, x, item->rcItem.top + 5, icon);
  }
  const std::string name = pageName(page);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item->rcItem;
  DrawText(dc, name.c_str(), -1, &text, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  // The DC belongs to the list box, so colour, mode and font are put back as they were found.
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

// Every page is told its state, so the page left is hidden by the same pass that shows the new
// one.
void showAll(HWND dialog, int page) {
  systemShow(dialog, page == kSystem);
  cropShow(dialog, page == kCrop);
  measureShow(dialog, page == kMeasure);
  extensionsShow(dialog, page == kExtensions);
  fileShow(dialog, page == kFile);
  pensShow(dialog, page == kPens);
  textShow(dialog, page == kText);
}

void initAll(HWND dialog) {
  State& s = state();
  auto* live = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  // The system page edits a copy in State. The units, file and pens groups are held by pointer and
  // edited live, which is why each gets a backup for Cancel.
  if (live != nullptr) s.system = s.systemStart = *live;
  systemInit(dialog);
  s.utility = static_cast<UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
  if (s.utility != nullptr) s.utilityBackup = *s.utility;
  cropInit(dialog);
  s.units = static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  if (s.units != nullptr) s.unitsBackup = *s.units;
  measureInit(dialog);
  s.file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (s.file != nullptr) s.fileBackup = *s.file;
  extensionsInit(dialog);
  s.pens = static_cast<HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
  if (s.pens != nullptr) s.pensBackup = std::make_unique<HpglPrefs>(*s.pens);
  textTakeGroup();
  // These three come last, when the file, pens and text groups have all been taken.
  fileInit(dialog);
  pensInit(dialog);
  textInit(dialog);
}

// The store steps of OK (save false) and Save: each runs, also after one
// failed; true when all passed.
bool storeAll(HWND dialog, bool save) {
  State& s = state();
  bool ok = systemStore(dialog, save);
  // The store call stands left of &&, so it runs even when an earlier page has failed.
  ok = cropStore(dialog, save) && ok;
  ok = measureStore(dialog, save) && ok;
  const bool extensions = extensionsStore(dialog);
  ok = extensions && ok;
  // Pens and text have no store step here: their groups are written together with the file group,
  // and none of the three is written when fileStore refuses.
  if (fileStore(dialog, save)) {
    CFG_SetDefaults(CFG_GROUP_FILE, s.file, 1);
    CFG_SetDefaults(CFG_GROUP_HPGL, s.pens, 1);
    CFG_SetDefaults(CFG_GROUP_FONTXLAT, &s.text, 1);
  } else {
    ok = false;
  }
  return ok;
}

void loadDefaults(HWND dialog) {
  State& s = state();
  // The second argument 1 asks for the group afresh. The system page needs the result copied,
  // because it edits s.system and not the live record.
  if (auto* fresh = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 1)); fresh != nullptr)
    s.system = *fresh;
  systemInit(dialog);
  cropInit(dialog);
  CFG_GetDefaults(CFG_GROUP_UNITS, 1);
  measureInit(dialog);
  if (s.file != nullptr) *s.file = s.fileBackup;
  extensionsInit(dialog);
  CFG_GetDefaults(CFG_GROUP_FILE, 1);
  CFG_GetDefaults(CFG_GROUP_HPGL, 1);
  CFG_GetDefaults(CFG_GROUP_FONTXLAT, 1);
  textDropTable();
  textTakeGroup();
  fileInit(dialog);
  extensionsInit(dialog);
  pensInit(dialog);
  textInit(dialog);
  if (s.file != nullptr) s.file->runtime1 = 1;
  s.remapChanged = true;
  // Without this OK would take the dialog as untouched and close without storing the loaded
  // values.
  s.changed = true;
  // Showing the current line again sets the visibility of all pages' controls after they were
  // refilled.
  switchToIndex(dialog, s.currentIndex);
  cropReselect(dialog);
}

void cancel(HWND dialog) {
  State& s = state();
  systemRestore();
  cropRestore();
  measureRestore();
  // The comparison avoids storing an unchanged group. It takes in padding bytes, so a difference
  // there costs no more than one needless store.
  if (s.file != nullptr && std::memcmp(s.file, &s.fileBackup, sizeof s.fileBackup) != 0) {
    *s.file = s.fileBackup;
    CFG_SetDefaults(CFG_GROUP_FILE, s.file, 0);
  }
  if (s.pens != nullptr && s.pensBackup) *s.pens = *s.pensBackup;
  textDropTable();
  // The old mapping is back, so DLG_SystemPrefs has no reason to show its note after Cancel.
  s.remapChanged = false;
  EndDialog(dialog, 0);
}

void command(HWND dialog, int id, int code) {
  State& s = state();
  switch (id) {
    case kPageList:
      if (code == LBN_SELCHANGE)
        switchToIndex(dialog, static_cast<int>(SendDlgItemMessage(dialog, kPageList, LB_GETCURSEL, 0, 0)));
      return;
    case IDOK:
      // An untouched dialog closes with 1 and stores nothing; when a page refuses, the dialog
      // stays open.
      if (!s.changed || storeAll(dialog, false)) EndDialog(dialog, 1);
      return;
    case IDCANCEL:
      cancel(dialog);
      return;
    case kSave:
      storeAll(dialog, true);
      cropReselect(dialog);
      return;
    case kDefaults:
      loadDefaults(dialog);
      return;
    default:
      break;
  }
  // Each page function sees every remaining id, so it must ignore those that are not its own, and
  // ids must be unique across all pages.
  systemCommand(dialog, id, code);
  cropCommand(dialog, id, code);
  measureCommand(dialog, id, code);
  extensionsCommand(dialog, id, code);
  fileCommand(dialog, id, code);
  pensCommand(dialog, id, code);
  textCommand(dialog, id, code);
}

void spin(HWND dialog, HWND bar, int code) {
  const int id = GetDlgCtrlID(bar);
  cropSpin(dialog, id, code);
  measureSpin(dialog, id, code);
  pensSpin(dialog, id, code);
  textSpin(dialog, id, code);
}

}  // namespace

// Lives on between dialogs, so the next opening starts at the line last shown and remembers that
// the remapping note was turned off, until resetOptions clears both.
State& state() {
  static State s;
  return s;
}

bool on(int n) { return CFG_UIconfigured(n) != 0; }

void showControls(HWND dialog, const Control* controls, int count, bool visible) {
  const bool removeUnused = on(32);
  for (int i = 0; i < count; ++i) {
    const Control& c = controls[i];
    // A control with switch 0 follows its page alone. Another is hidden on its own page only when
    // switch 32 is on and its own switch is off; with 32 off it stays visible.
    const bool shown = visible && (c.uiSwitch == 0 || !removeUnused || on(c.uiSwitch));
    if (HWND w = GetDlgItem(dialog, c.id); w != nullptr) ShowWindow(w, shown ? SW_SHOW : SW_HIDE);
  }
}

// The counterpart to showControls: with switch 32 off, controls of features that are switched off
// stay in view but are disabled. It only disables and never enables again.
void enableBySwitch(HWND dialog, const Control* controls, int count) {
  if (on(32)) return;
  for (int i = 0; i < count; ++i)
    if (controls[i].uiSwitch != 0 && !on(controls[i].uiSwitch))
      EnableWindow(GetDlgItem(dialog, controls[i].id), FALSE);
}

void fillPageList(HWND dialog) {
  State& s = state();
  SendDlgItemMessage(dialog, kPageList, LB_RESETCONTENT, 0, 0);
  int n = 0;
  for (int page = 0; page < kPageCount; ++page) {
    if (!pageShown(page)) continue;
    const std::string name = pageName(page);
    SendDlgItemMessage(dialog, kPageList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    s.listMap[n++] = page;
  }
  s.listMap[n] = -1;
}

void switchToIndex(HWND dialog, int index) {
  State& s = state();
  int count = 0;
  while (count < 10 && s.listMap[count] >= 0) ++count;
  if (count == 0) return;
  // LB_GETCURSEL answers -1 when nothing is selected, which leads to the first page, as does an
  // index beyond the list.
  if (index < 0 || index >= count) index = 0;
  const int page = s.listMap[index];
  showAll(dialog, page);
  s.shownPage = page;
  s.currentIndex = index;
  COM_SetDialogId(kPages[page].helpId);
  if (page == kCrop) cropReselect(dialog);
  char format[81] = {}, caption[161] = {};
  if (MSG_LoadString(MSG_OPTIONS_OF, format, sizeof format) == nullptr) std::strcpy(format, "%s");
  const std::string name = pageName(page).substr(0, 80);
  // The text is joined by hand and never used as a format, so other percent signs in the message
  // stay plain characters. From "Options: %s!" and "File" come the 9 characters before the mark,
  // the name, and what follows the mark: "Options: File!".
  const char* mark = std::strstr(format, "%s");
  if (mark != nullptr)
    std::snprintf(caption, sizeof caption, "%.*s%s%s", static_cast<int>(mark - format), format, name.c_str(),
                  mark + 2);
  else
    std::snprintf(caption, sizeof caption, "%s", format);
  SetWindowText(dialog, caption);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not call the function again.
  SendDlgItemMessage(dialog, kPageList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// A page that is not in the list is not shown, and the current one stays.
void switchToPage(HWND dialog, int page) {
  State& s = state();
  for (int i = 0; i < 10 && s.listMap[i] >= 0; ++i)
    if (s.listMap[i] == page) {
      switchToIndex(dialog, i);
      return;
    }
}

}  // namespace options

// Lists, table and brushes are freed while State still holds them; overwriting it first would lose
// them.
void resetOptions() {
  options::State& s = options::state();
  options::fileFreeLists();
  options::textDropTable();
  options::pensFreeBrushes();
  s = options::State{};
  services() = DlgPrefsServices{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;
using namespace tarvex::dlg::options;

extern "C" {

// The table is copied, so the caller need not keep it; null goes back to the built-in functions.
TARVEX_API void dlg_SetPrefsServices(const DlgPrefsServices* table) {
  services() = table != nullptr ? *table : DlgPrefsServices{};
}

TARVEX_API INT_PTR DLG_SystemPrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  switch (message) {
    case WM_INITDIALOG:
      s.dialog = dialog;
      COM_CenterWindow(dialog);
      dlg_ApplyDialogFont(dialog, nullptr);
      initAll(dialog);
      switchToIndex(dialog, s.currentIndex);
      if (HWND ok = GetDlgItem(dialog, IDOK); ok != nullptr) SetFocus(ok);
      // Filling the pages can raise both flags through the controls' notifications, so they are
      // cleared once everything is shown.
      s.changed = false;
      s.remapChanged = false;
      // FALSE tells the dialog manager that the focus has been set by hand and must stay on OK.
      return FALSE;
    case WM_COMMAND:
      command(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
      spin(dialog, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return TRUE;
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (m == nullptr || m->CtlType == ODT_MENU || m->CtlID != 3027) return FALSE;
      // Room for the icon and the name below it: an icon 32 high gives 3 * 32 / 2 + 3 = 51.
      m->itemHeight = static_cast<UINT>(3 * GetSystemMetrics(SM_CYICON) / 2 + 3);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (d == nullptr || d->CtlID != 3027 || d->CtlType != ODT_LISTBOX) return FALSE;
      drawItem(dialog, d);
      return TRUE;
    }
    case WM_PAINT:
      if (s.shownPage == kPens) pensPaint(dialog);
      // FALSE leaves the ordinary painting of the dialog to the system.
      return FALSE;
    case WM_CTLCOLORSTATIC:
      // A swatch keeps its pen's colour whenever it paints itself.
      return reinterpret_cast<INT_PTR>(pensSwatchBrush(reinterpret_cast<HWND>(lParam)));
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_SystemPrefs(const GuiRef* owner) {
  State& s = state();
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "SYSTEMPREFS", owner != nullptr ? owner->window : nullptr,
                                        DLG_SystemPrefsProc, 0);
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("SYSTEMPREFS dialog failed"),
                        0, "systpref", __LINE__);
    fileFreeLists();
    textDropTable();
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    return DLG_ERR_DIALOG;
  }
  if (result == 1) rebuildMenus();
  fileFreeLists();
  textDropTable();
  pensFreeBrushes();
  const DlgPrefsServices& svc = services();
  const int32_t documents = svc.numInWorkspace != nullptr ? svc.numInWorkspace() : CFG_GetNumInWorkspace();
  // Asked only if the remapping was changed, documents are open and the note is still wanted;
  // answering No silences it for later dialogs as well.
  if (s.remapChanged && !s.remapNoteOff && documents > 0) {
    if (MSG_DispInfo(MSG_REMAP_NOTE, MSG_BOX_YESNO, 0, 0) == MSG_ANSWER_NO) s.remapNoteOff = true;
  }
  s.remapChanged = false;
  s.dialog = nullptr;
  // With no page shown, a late WM_PAINT does not reach the pens page. currentIndex is kept for the
  // next opening.
  s.shownPage = -1;
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  // Only OK answers 0. Cancel gives the same status as a dialog that could not be opened, but
  // without a message.
  return result == 1 ? 0 : DLG_ERR_DIALOG;
}

}  // extern "C"
