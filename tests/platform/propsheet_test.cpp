// The common controls: the report list (rows kept in order, texts by
// column, states and their LVN_ITEMCHANGED notices, single selection,
// a click selecting a row alone, a double click, images drawn from an image list with the mask
// colour left out), and modal property sheets (data/sheets.rc): the order
// of the pages' notices, a page that refuses to be left or to be applied,
// Apply enabled by a change, and what the sheet answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/commctrl.h"
#include "reset_all.h"

namespace {

// Id of the control looked up on the first page; finding it there shows that the page's template
// was really built.
constexpr int kField = 201;
// Child id of the list in its host. The driver's line pick names the list by host and id rather
// than by window handle.
constexpr int kList = 300;

// Holds values copied out of a WM_NOTIFY, because the structure behind lParam belongs to the
// sender and need not outlive the message.
struct Notice {
  HWND from;
  UINT code;
  int item;
  UINT before, after;
};
// Shared by hostProc and the tests. A test clears it just before the action it examines, so that
// the size and back() speak of that action alone.
std::vector<Notice> g_notices;

LRESULT hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    // Click notices carry an NMITEMACTIVATE, whose leading fields match NMLISTVIEW, so iItem can
    // be read the same way for clicks and for state changes.
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(l);
    g_notices.push_back({nm->hdr.hwndFrom, nm->hdr.code, nm->iItem, nm->uOldState, nm->uNewState});
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

struct CommonControls : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
    g_notices.clear();
    WNDCLASS c{};
    c.lpfnWndProc = hostProc;
    c.lpszClassName = "ListHost";
    // RegisterClass answers 0 for a name already registered, so no ListHost of an earlier test may
    // be left here.
    ASSERT_NE(RegisterClass(&c), 0);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
    g_notices.clear();
  }

  // A shown host with a sorted report list of three columns.
  HWND makeList(DWORD style) {
    // The host has the class served by hostProc, so the list's notices to its parent land in
    // g_notices. Rows are sorted only if the caller passes a sort style.
    host_ = CreateWindowEx(0, "ListHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                           nullptr);
    // For a WS_CHILD window the menu argument is the control's id, hence the cast of kList to
    // HMENU.
    HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 400, 300, host_,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kList)), nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
      LVCOLUMN c{};
      c.mask = LVCF_TEXT | LVCF_WIDTH;
      const std::string title = "C" + std::to_string(i);
      // The pointer is into title, which lives until the end of this pass; SendMessage returns
      // before that.
      c.pszText = title.c_str();
      c.cx = 80;
      EXPECT_EQ(SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
    }
    return list;
  }

  HWND host_ = nullptr;
};

// Index 1000 lies past the end, so an unsorted list appends the row, while a sorted one picks the
// place itself. The answer is the row's index at that moment; later inserts may move it.
int insert(HWND list, const char* text, LPARAM data) {
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = 1000;
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  return static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
}

// The row travels in wParam and the column in iSubItem. The buffer starts zeroed, so a text that
// is not there comes back as an empty string; texts are cut at 63 characters.
std::string text(HWND list, int row, int column) {
  char buf[64] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = buf;
  item.cchTextMax = sizeof buf;
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buf;
}

// Only the bits in mask change, to their values in state; the others stay. Row -1 means all rows.
void setState(HWND list, int row, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TEST_F(CommonControls, AReportListKeepsRowsInOrderWithTextsByColumn) {
  HWND list = makeList(LVS_SORTASCENDING);
  // "pear" starts at 0, "Apple" goes before it at 0, and "fig" lands between them at 1, which
  // pushes "pear" to row 2.
  EXPECT_EQ(insert(list, "pear", 1), 0);
  EXPECT_EQ(insert(list, "Apple", 2), 0);
  EXPECT_EQ(insert(list, "fig", 3), 1);
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
  LVITEM sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<char*>("ripe");
  EXPECT_TRUE(SendMessage(list, LVM_SETITEMTEXT, 2, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(text(list, 0, 0), "Apple");
  EXPECT_EQ(text(list, 2, 0), "pear");
  EXPECT_EQ(text(list, 2, 2), "ripe");
  // Column 1 of this row was never set; it reads as empty although column 2 beyond it has a text.
  EXPECT_EQ(text(list, 2, 1), "");
  LVITEM get{};
  get.mask = LVIF_PARAM;
  get.iItem = 1;
  ASSERT_TRUE(SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)));
  // Row 1 is "fig", inserted third with data 3: the caller's data stays with its row, whatever
  // order the sorting gives.
  EXPECT_EQ(get.lParam, 3);
  get.iItem = 3;
  EXPECT_FALSE(SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get))) << "no such row";
  // A text longer than the caller's buffer is cut and ended.
  char small[3] = {'x', 'x', 'x'};
  LVITEM cut{};
  cut.pszText = small;
  cut.cchTextMax = sizeof small;
  // Three bytes hold two characters and the ending zero, so "Apple" becomes "Ap" and the answer
  // counts the 2 characters without the zero.
  EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&cut)), 2);
  EXPECT_STREQ(small, "Ap");
  EXPECT_TRUE(SendMessage(list, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(CommonControls, StatesAreToldAndASingleSelectionListKeepsOne) {
  for (DWORD style : {0u, static_cast<DWORD>(LVS_SINGLESEL)}) {
    SCOPED_TRACE(style);
    HWND list = makeList(style);
    for (const char* t : {"a", "b", "c"}) insert(list, t, 0);
    // Drops whatever the inserts sent, so that the counts below cover the two state changes only.
    g_notices.clear();
    setState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    setState(list, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const LRESULT selected = SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0);
    EXPECT_EQ(selected, style ? 1 : 2);
    // The search begins after the given row, so -1 includes row 0 and 0 leaves it out. With single
    // selection row 0 has lost its mark by now, and the first hit is row 2.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), style ? 2 : 0);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    // Selecting and focusing row 2 is told in one notice, which makes two with row 0's. A single
    // selection list adds a third for row 0 losing its selection, sent before row 2's.
    ASSERT_EQ(g_notices.size(), style ? 3u : 2u);
    EXPECT_EQ(g_notices[0].code, LVN_ITEMCHANGED);
    EXPECT_EQ(g_notices[0].item, 0);
    EXPECT_EQ(g_notices[0].after, static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(g_notices.back().item, 2);
    EXPECT_EQ(g_notices.back().after, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    // Setting a state a row has already is no change.
    g_notices.clear();
    setState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(g_notices.empty());
    // -1: every row.
    setState(list, -1, 0, LVIS_SELECTED);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // Takes the child list along, so the next style starts with a host and list of its own.
    DestroyWindow(host_);
  }
}

TEST_F(CommonControls, ClicksSelectARowAloneAndADoubleClickIsTold) {
  HWND list = makeList(0);
  for (const char* t : {"a", "b", "c"}) insert(list, t, 0);
  setState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
  // LVM_GETITEMRECT reads left as the code of the wanted rectangle; zero asks for the bounds of
  // the whole row.
  RECT r{};
  ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  g_notices.clear();
  ASSERT_TRUE(plat_DriverClick(list, r.left + 4, (r.top + r.bottom) / 2, 0));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // Both flags together find only a row that has both states, so the click must have moved the
  // focus as well as the selection.
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED), 1);
  ASSERT_FALSE(g_notices.empty());
  // The state changes are told before the click itself, so NM_CLICK comes last.
  EXPECT_EQ(g_notices.back().code, NM_CLICK);
  EXPECT_EQ(g_notices.back().item, 1);
  g_notices.clear();
  ASSERT_TRUE(plat_DriverPickLine(host_, kList, 0, TRUE));
  plat_DriverRunUntilIdle();
  ASSERT_FALSE(g_notices.empty());
  EXPECT_EQ(g_notices.back().code, NM_DBLCLK);
  EXPECT_EQ(g_notices.back().item, 0);
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_FALSE(plat_DriverPickLine(host_, kList, 3, FALSE)) << "no such row";
}

TEST_F(CommonControls, ImagesAreDrawnWithoutTheirMaskColour) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, 8, 4);
  HBITMAP target = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, strip);
  RECT all{0, 0, 8, 4};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, white);
  // FillRect leaves out the right and bottom edges, so this is the single pixel (5,1). The second
  // image starts at x = 4, which makes it (1,1) there.
  RECT dot{5, 1, 6, 2};  // a red pixel in the second image
  FillRect(dc, &dot, red);
  SelectObject(dc, target);
  RECT back{0, 0, 4, 4};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &back, blue);
  // A bitmap should not be selected in a device context while an image list copies from it; this
  // takes the target out too, the strip having left when the target came in.
  SelectObject(dc, old);
  HIMAGELIST images = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 0);
  ASSERT_NE(images, nullptr);
  // The answer is the index of the first image added. A strip 8 wide is cut into images 4 wide,
  // giving indices 0 and 1.
  EXPECT_EQ(ImageList_AddMasked(images, strip, RGB(255, 255, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(images), 2);
  old = SelectObject(dc, target);
  EXPECT_TRUE(ImageList_Draw(images, 1, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_FALSE(ImageList_Draw(images, 2, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)) << "the mask colour leaves the background";
  // GDI does not delete a bitmap that is still selected, so the target leaves the context before
  // the clean-up.
  SelectObject(dc, old);
  EXPECT_TRUE(ImageList_Destroy(images));
  EXPECT_FALSE(ImageList_Destroy(images));
  EXPECT_EQ(ImageList_GetImageCount(images), 0);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(white), static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(blue),
                    static_cast<HGDIOBJ>(strip), static_cast<HGDIOBJ>(target)})
    DeleteObject(o);
  DeleteDC(dc);
}

// ---- Property sheets ------------------------------------------------------

struct PageLog {
  // One entry per event, as the page's number and a word, such as "0 init". The script steps
  // change the flags below while the modal sheet runs, and pageProc reads them at the next notice.
  std::vector<std::string> lines;
  bool refuseLeave = false;
  bool refuseApply = false;
  bool refuseCancel = false;
};
PageLog g_propsheetLog;

// Null for a code the tests do not follow; pageProc then leaves that notice unhandled and
// unlogged.
const char* codeName(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "active";
    case PSN_KILLACTIVE: return "leave";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_QUERYCANCEL: return "cancel?";
    default: return nullptr;
  }
}

INT_PTR pageProc(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // A page's WM_INITDIALOG brings its PROPSHEETPAGE. The page number in lParam is stored in the
    // window, since later notices do not bring the structure.
    const auto* page = reinterpret_cast<const PROPSHEETPAGE*>(l);
    SetWindowLongPtr(h, DWLP_USER, page->lParam);
    g_propsheetLog.lines.push_back(std::to_string(page->lParam) + " init");
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  const auto* nm = reinterpret_cast<const NMHDR*>(l);
  const char* name = codeName(nm->code);
  if (name == nullptr) return FALSE;
  g_propsheetLog.lines.push_back(std::to_string(GetWindowLongPtr(h, DWLP_USER)) + " " + name);
  LRESULT result = 0;
  if (nm->code == PSN_KILLACTIVE && g_propsheetLog.refuseLeave) result = TRUE;
  if (nm->code == PSN_APPLY && g_propsheetLog.refuseApply) result = PSNRET_INVALID;
  if (nm->code == PSN_QUERYCANCEL && g_propsheetLog.refuseCancel) result = TRUE;
  // A dialog procedure's return value only says that the notice was handled; the sheet takes the
  // real answer from DWLP_MSGRESULT. It is set each time, so an earlier refusal does not linger.
  SetWindowLongPtr(h, DWLP_MSGRESULT, result);
  return TRUE;
}

// Returns only when the modal sheet has closed, so the steps that drive it must be scripted
// beforehand.
INT_PTR showSheet(DWORD flags) {
  PROPSHEETPAGE pages[2] = {};
  const char* names[2] = {"SHEETPAGEA", "SHEETPAGEB"};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].hInstance = plat_ModuleOf(reinterpret_cast<const void*>(&pageProc));
    pages[i].pszTemplate = names[i];
    pages[i].pfnDlgProc = pageProc;
    pages[i].lParam = i;
  }
  // Without this flag pszTitle is ignored and the tab takes the title of the dialog template.
  pages[1].dwFlags = PSP_USETITLE;
  pages[1].pszTitle = "Own title";
  PROPSHEETHEADER header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE says that the header points to an array of page structures rather than page
  // handles.
  header.dwFlags = PSH_PROPSHEETPAGE | flags;
  header.pszCaption = "Sheet";
  header.nPages = 2;
  header.ppsp = pages;
  return PropertySheet(&header);
}

// Asked anew after each change of page, because the answer is the page shown at that moment.
HWND page(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
void click(HWND dialog, int id) {
  EXPECT_TRUE(plat_DriverClickControl(dialog, id)) << id;
  plat_DriverRunUntilIdle();
}

struct PropertySheets : CommonControls {
  void SetUp() override {
    CommonControls::SetUp();
    g_propsheetLog = PageLog{};
  }
};

using Lines = std::vector<std::string>;

TEST_F(PropertySheets, PagesAreMadeWhenShownAndToldWhenLeftAndApplied) {
  PLAT_DIALOGSTEP steps[] = {
      [](HWND sheet, void*) {
        char caption[32] = {};
        GetWindowText(sheet, caption, sizeof caption);
        EXPECT_STREQ(caption, "Sheet");
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 init", "0 active"}));
        EXPECT_NE(GetDlgItem(page(sheet), kField), nullptr);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDHELP))) << "no help asked for";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 1, 0));
        // The second page is made only after the first agreed to be left: "0 leave" stands before
        // "1 init".
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 init", "0 active", "0 leave", "1 init", "1 active"}));
        // The larger page sets the sheet's size; both fit.
        RECT a{}, b{};
        GetWindowRect(page(sheet), &b);
        SendMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page(sheet)), 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 0, 0));
        GetWindowRect(page(sheet), &a);
        EXPECT_EQ(a.right - a.left, b.right - b.left);
        g_propsheetLog.lines.clear();
      },
      [](HWND sheet, void*) {
        click(sheet, ID_APPLY_NOW);
        // The shown page is first asked whether it may be left, then the pages made so far are
        // applied in page order, though page 1 is hidden.
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 leave", "0 apply", "1 apply"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        g_propsheetLog.lines.clear();
      },
  };
  plat_ScriptDialogSteps("PROPSHEET", steps, 2, nullptr);
  EXPECT_EQ(showSheet(PSH_DEFAULT), 1) << "OK";
  // Neither step closes the sheet; these lines, logged after the second step's clear, belong to
  // the OK that ends it.
  EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 leave", "0 apply", "1 apply"}));
}

TEST_F(PropertySheets, APageMayRefuseToBeLeftOrApplied) {
  PLAT_DIALOGSTEP steps[] = {
      [](HWND sheet, void*) {
        g_propsheetLog.refuseLeave = true;
        EXPECT_FALSE(SendMessage(sheet, PSM_SETCURSEL, 1, 0));
        EXPECT_EQ(g_propsheetLog.lines.back(), "0 leave");
        // The three are "0 init", "0 active" and "0 leave"; a second page would have added "1
        // init".
        EXPECT_EQ(g_propsheetLog.lines.size(), 3u) << "the second page was not made";
        g_propsheetLog.refuseLeave = false;
        EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 1, 0));
        g_propsheetLog.refuseApply = true;
        g_propsheetLog.lines.clear();
      },
      [](HWND sheet, void*) {
        click(sheet, IDOK);
        // Page 1 is shown and lets itself be left, but page 0 is applied first and refuses. Page 1
        // is therefore never applied, and the sheet moves from it to page 0.
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"1 leave", "0 apply", "1 leave", "0 active"})) << "the page applied in vain is shown";
        g_propsheetLog.refuseApply = false;
        g_propsheetLog.refuseCancel = true;
        g_propsheetLog.lines.clear();
        click(sheet, IDCANCEL);
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 cancel?"}));
        g_propsheetLog.refuseCancel = false;
        g_propsheetLog.lines.clear();
      },
      [](HWND sheet, void*) { click(sheet, IDCANCEL); },
  };
  plat_ScriptDialogSteps("PROPSHEET", steps, 3, nullptr);
  EXPECT_EQ(showSheet(PSH_DEFAULT), 0) << "cancelled, nothing applied";
  // Only the shown page is asked about cancelling, but both pages made are told to reset.
  EXPECT_EQ(g_propsheetLog.lines, (Lines{"0 cancel?", "0 reset", "1 reset"}));
}

TEST_F(PropertySheets, HelpGoesToTheShownPageAndApplyCanBeLeftOut) {
  PLAT_DIALOGSTEP steps[] = {
      [](HWND sheet, void*) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_APPLY_NOW)));
        g_propsheetLog.lines.clear();
        click(sheet, IDHELP);
        EXPECT_EQ(g_propsheetLog.lines, (Lines{"1 help"}));
      },
      [](HWND sheet, void*) { click(sheet, IDCANCEL); },
  };
  plat_ScriptDialogSteps("PROPSHEET", steps, 2, nullptr);
  PROPSHEETPAGE pages[1] = {};
  pages[0].hInstance = plat_ModuleOf(reinterpret_cast<const void*>(&pageProc));
  pages[0].pszTemplate = "SHEETPAGEB";
  pages[0].pfnDlgProc = pageProc;
  // The number is the page's name in the log, not its index: this sole page logs as 1.
  pages[0].lParam = 1;
  PROPSHEETHEADER header{};
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP | PSH_NOAPPLYNOW;
  header.nPages = 1;
  header.ppsp = pages;
  EXPECT_EQ(PropertySheet(&header), 0);
  // Refused before a sheet is shown, so no script is needed for this call or the next.
  header.nPages = 0;
  EXPECT_EQ(PropertySheet(&header), -1) << "no pages";
  EXPECT_EQ(PropertySheet(nullptr), -1);
}

}  // namespace
