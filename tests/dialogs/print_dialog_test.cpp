// The print and fax dialogs through dialog scripts: copies shown within
// 1..99 and editable by what the printer's driver makes, lists left empty
// by a printer whose context fails, the page range and its faults, the
// lightness slider's steps, the tile rule, Cancel; the fax dialog's phone
// number, quality, page range and stored preferences.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex19.h"
#include "tarvexplat/print.h"

using namespace tarvex::test;

namespace {

// Control ids of the dialog template PRINT. The print and the fax dialog are both made from that
// template, so one set of ids serves both groups of tests; ids used in only a few places stand as
// plain numbers in the tests.
constexpr int kCopies = 4700, kLastPage = 4701, kFirstPage = 4702, kPhone = 4703, kPrintDialogSetup = 4713;
constexpr int kCurrentPage = 4721, kAllPages = 4722, kPageRange = 4723, kNormal = 4724, kFine = 4725;
constexpr int kCentre = 4726, kTile = 4730, kPrintDialogSlider = 4771, kPrintDialogSelection = 4773, kScale = 4774;
constexpr int kOrientation = 4775;
// Equals the Win32 scroll code SB_THUMBTRACK, sent while the thumb is being dragged, as opposed to
// SB_THUMBPOSITION, sent when it is let go.
constexpr int kThumbTrack = 5;

using Step = std::function<void(HWND)>;

// Bridges the platform's plain function pointer to a std::function: data must be the Step pointer
// given to printDialogScript, so that std::function has to live until the dialog call returns. The
// tests keep it as a local next to that call.
void printDialogRunStep(HWND dialog, void* data) { (*static_cast<Step*>(data))(dialog); }

// The template's next showing runs the step.
void printDialogScript(const char* templ, Step* step) {
  // Registers a list of one step. Call this before each dialog call of a test: the second dialog
  // in a test gets its own script.
  PLAT_DIALOGSTEP s = printDialogRunStep;
  plat_ScriptDialogSteps(templ, &s, 1, step);
}

// ASSERT_TRUE returns from this helper alone, so after a failed click the calling step still
// carries on. Running until idle lets the dialog handle the click before the step checks its
// effect.
void printDialogClick(HWND dialog, int id) {
  ASSERT_TRUE(plat_DriverClickControl(dialog, id)) << id;
  plat_DriverRunUntilIdle();
}

// Types the text over the field's whole text, leaving the focus there.
void typeInto(HWND dialog, int id, const char* text) {
  // Taking the focus also takes it away from the field that had it, which is when the dialog
  // corrects that field's value. The selection 0 to -1 covers the whole text, so the typed
  // characters replace it instead of being added.
  SetFocus(GetDlgItem(dialog, id));
  SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
  plat_DriverType(text);
  plat_DriverRunUntilIdle();
}

bool printDialogEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
// IsWindowVisible also needs the parents to be visible, so this can only answer true while the
// dialog itself is shown.
bool visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool printDialogIsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// SB_CTL reads the position from the scroll bar control itself, that is, what the dialog procedure
// last set.
int sliderAt(HWND dialog) { return GetScrollPos(GetDlgItem(dialog, kPrintDialogSlider), SB_CTL); }
// Plays the part of the scroll bar: the code goes in the low word, the thumb position in the high
// word and the control's handle in lParam. The message alone doesn't move the bar, the dialog
// procedure has to do that. SendMessage returns after the handling, so sliderAt can be read at
// once.
void scroll(HWND dialog, int code, int thumb = 0) {
  SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(code, thumb),
              reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPrintDialogSlider)));
}

class PrintDialogTest : public DialogsTest {
 protected:
  // The base set-up comes first because frame_ belongs to it. Printers and driver copies are
  // global to the platform layer, so they are cleared here as well as in TearDown and a test sees
  // only the printers it adds.
  void SetUp() override {
    DialogsTest::SetUp();
    plat_ResetPrinters();
    plat_SetPrinterCopies(nullptr, 0);
    owner_.window = frame_;
  }
  void TearDown() override {
    // The printing library's state is global and may still point at a page of document_, so it is
    // cleared before the document is destroyed. The base tear-down comes last.
    if (PrintMiscVars* state = PRN_GetMiscGlobalVars(); state != nullptr) *state = PrintMiscVars{};
    if (document_ != nullptr) OBJ_DestroyObject(document_);
    plat_ResetPrinters();
    plat_SetPrinterCopies(nullptr, 0);
    DialogsTest::TearDown();
  }

  // A print object of the kind on the named printer.
  static PrintDocwin printObject(uint32_t kind, const char* device) {
    PrintDocwin p{};
    p.printerKind = kind;
    std::snprintf(p.device, sizeof p.device, "%s", device);
    std::snprintf(p.driver, sizeof p.driver, "%s", "winspool");
    std::snprintf(p.port, sizeof p.port, "%s", "FILE:");
    p.copies = 1;
    return p;
  }

  // The name has to equal the device given to printObject, since that is how a dialog finds the
  // printer. TearDown removes it again.
  void addPrinter(const char* name) {
    PlatFilePrinter spec{};
    spec.width = 850;
    spec.height = 1100;
    spec.bitsPerPixel = 24;
    spec.dpiX = spec.dpiY = 100;
    spec.folder = dir_.path().c_str();
    ASSERT_EQ(plat_AddFilePrinter(name, &spec), 0);
  }

  // A document of n pages; answers its first page.
  void* documentOf(int pages) {
    document_ = DOC_CreateNewDocument();
    void* after = document_;
    void* first = nullptr;
    for (int i = 0; i < pages; ++i) {
      void* page = DOC_CreateNewPage();
      OBJ_InsertObject(document_, after, page);
      after = page;
      if (first == nullptr) first = page;
    }
    return first;
  }

  // The print state of the printing library with the mask and page, or
  // null (the test then skips).
  PrintMiscVars* printState(uint32_t mask, void* page) {
    // This is the library's own object, not a copy: the dialog reads mask and page from it and
    // stores its results there, so a test can check the same pointer after the dialog call.
    // Resetting it first makes pages and range switch start at 0.
    PrintMiscVars* state = PRN_GetMiscGlobalVars();
    if (state != nullptr) {
      *state = PrintMiscVars{};
      state->selectionMask = mask;
      state->currentPage = page;
    }
    return state;
  }

  GuiRef owner_{};
  // Null unless documentOf ran; TearDown destroys whatever is here. A page made without a document
  // isn't covered and has to be destroyed by its test.
  void* document_ = nullptr;
};

// A macro, so that the skip is expanded in the test body itself; inside a helper function a return
// would leave just the helper.
#define NEED_PRINT_STATE(state) \
  if ((state) == nullptr) TARVEX_SKIP_PENDING("PRN_GetMiscGlobalVars")

// ---- Print dialog ----

TEST_F(PrintDialogTest, CopiesAreShownWithinOneAndNinetyNineAndCancelAnswers32768) {
  // Pairs of stored copies and the text shown: 250 is shown as 99, while 0 and -5 become 1. The
  // limit applies to the field alone, so after Cancel the object still holds 250 or -5.
  const std::vector<std::pair<int16_t, std::string>> cases{{0, "1"}, {250, "99"}, {-5, "1"}, {7, "7"}};
  for (const auto& [copies, shown] : cases) {
    PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
    p.copies = copies;
    std::string seen;
    Step step = [&](HWND d) {
      seen = text(d, kCopies);
      printDialogClick(d, IDCANCEL);
    };
    printDialogScript("PRINT", &step);
    EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 0x8000) << copies;
    EXPECT_EQ(seen, shown) << copies;
    EXPECT_EQ(p.copies, copies) << "Cancel stores nothing";
  }
}

TEST_F(PrintDialogTest, CaptionsNameThePrinterWithoutOverflowingOnLongNames) {
  // With the nine characters of "Druck in " the longest caption has 264 characters, well within
  // the 600 of the buffer, so a shortened caption would come from the dialog and not from this
  // test.
  const std::string longName(255, 'N');
  struct Case {
    uint32_t kind;
    std::string device, caption;
  };
  for (const Case& c : std::vector<Case>{{PRN_KIND_WINDOWS, "Laser", "Laser am FILE:"},
                                         {PRN_KIND_PLOT, "Server A", "Druck in Server A"},
                                         {PRN_KIND_FILENET, "Archiv", "FileNet Druck in Archiv"},
                                         {PRN_KIND_PLOT, longName, "Druck in " + longName}}) {
    PrintDocwin p = printObject(c.kind, c.device.c_str());
    char caption[600] = {};
    bool setupEnabled = true;
    Step step = [&](HWND d) {
      GetWindowText(d, caption, sizeof caption);
      setupEnabled = printDialogEnabled(d, kPrintDialogSetup);
      printDialogClick(d, IDCANCEL);
    };
    printDialogScript("PRINT", &step);
    DLG_PrintDialog(&owner_, &p);
    EXPECT_EQ(std::string(caption), c.caption);
    // The setup button is usable for the Windows and plot kinds and disabled for FileNet.
    EXPECT_EQ(setupEnabled, c.kind != PRN_KIND_FILENET);
  }
}

TEST_F(PrintDialogTest, APrinterWhoseContextFailsLeavesBothListsEmpty) {
  // No printer of that name: the context cannot be made.
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Gone Printer");
  p.scaleCode = PRN_SCALE_ACTUAL;
  // Both lists start with a dummy entry, so finding them empty afterwards also proves that the
  // step ran.
  std::vector<std::string> scales{"x"}, orientations{"x"};
  Step step = [&](HWND d) {
    scales = items(d, kScale);
    orientations = items(d, kOrientation);
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  DLG_PrintDialog(&owner_, &p);
  EXPECT_TRUE(scales.empty());
  EXPECT_TRUE(orientations.empty());
}

TEST_F(PrintDialogTest, WithAFailedContextOkStoresScaleAndOrientationZero) {
  // Mask 1 gives the selection box one entry. With an empty mask OK would answer -1 and store
  // nothing, which a later test checks.
  PrintMiscVars* state = printState(1, nullptr);
  NEED_PRINT_STATE(state);
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Gone Printer");
  p.scaleCode = PRN_SCALE_ACTUAL;
  p.orientationCode = PRN_ORIENT_PORTRAIT;
  // No script is set, and the dialog is expected to end as with OK. With both lists empty there is
  // no selected entry to take a code from, so 0 replaces the codes set above.
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
  EXPECT_EQ(p.scaleCode, 0u);
  EXPECT_EQ(p.orientationCode, 0u);
}

TEST_F(PrintDialogTest, TheDriversCopiesDecideWhetherCopiesCanBeTyped) {
  addPrinter("Laser");
  struct Case {
    long driverCopies;
    bool editable;
    std::string typed, kept;
  };
  // Columns are the driver's copies, whether the field is enabled, the text typed and the text
  // after leaving the field. With a driver limit of 9, 15 becomes 9. A limit of -1 still leaves
  // the field enabled but brings 5 down to 1. 0 is raised to 1, and of 123 the field takes just
  // two characters, 12.
  for (const Case& c : std::vector<Case>{{1, false, "", ""}, {9, true, "15", "9"}, {-1, true, "5", "1"},
                                         {99, true, "0", "1"}, {99, true, "123", "12"}}) {
    plat_SetPrinterCopies("Laser", c.driverCopies);
    PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Laser");
    bool editable = false;
    // Declared inside the loop, so for a disabled field it stays empty, as the table expects.
    std::string kept;
    Step step = [&](HWND d) {
      editable = printDialogEnabled(d, kCopies) && printDialogEnabled(d, 4734);
      if (editable) {
        typeInto(d, kCopies, c.typed.c_str());
        // The limit is applied when the copies field loses the focus, so the focus has to move on
        // before the text is read.
        SetFocus(GetDlgItem(d, kScale));
        plat_DriverRunUntilIdle();
        kept = text(d, kCopies);
      }
      printDialogClick(d, IDCANCEL);
    };
    printDialogScript("PRINT", &step);
    DLG_PrintDialog(&owner_, &p);
    EXPECT_EQ(editable, c.editable) << c.driverCopies;
    EXPECT_EQ(kept, c.kept) << c.driverCopies << " " << c.typed;
  }
}

TEST_F(PrintDialogTest, APlotServerKeepsFiveTypedCopies) {
  // No printer is added and no driver copies are set: for a plot server the field is enabled and 5
  // survives leaving it without them.
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  std::string kept;
  Step step = [&](HWND d) {
    EXPECT_TRUE(printDialogEnabled(d, kCopies));
    typeInto(d, kCopies, "5");
    SetFocus(GetDlgItem(d, kScale));
    plat_DriverRunUntilIdle();
    kept = text(d, kCopies);
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  DLG_PrintDialog(&owner_, &p);
  EXPECT_EQ(kept, "5");
}

TEST_F(PrintDialogTest, ListsOfAWindowsPrinterAndOfOtherKinds) {
  addPrinter("Laser");
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Laser");
  p.scaleCode = PRN_SCALE_NONE;
  p.orientationCode = 0;  // not offered: the first entry
  std::vector<std::string> scales, orientations;
  std::string scale, orientation;
  // Used by both dialogs of this test: the second run overwrites the four captured values, so the
  // checks on the Windows printer have to come before it.
  Step step = [&](HWND d) {
    scales = items(d, kScale);
    orientations = items(d, kOrientation);
    scale = selected(d, kScale);
    orientation = selected(d, kOrientation);
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  DLG_PrintDialog(&owner_, &p);
  EXPECT_EQ(scales, (std::vector<std::string>{"Anpassen", "Nach Breite", "Nach Länge", "Aktuelle Größe",
                                              "Auf halbe Seite", "Aktuelle Größe oder anpassen",
                                              "Keine Skalierung"}));
  EXPECT_EQ(orientations.size(), 5u);
  EXPECT_EQ(scale, "Keine Skalierung");
  EXPECT_EQ(orientation, "Optimal anpassen");

  PrintDocwin plot = printObject(PRN_KIND_PLOT, "Server A");
  // This code isn't among the entries of a plot server, whose list is expected to hold "Anpassen"
  // alone.
  plot.scaleCode = PRN_SCALE_NONE;
  bool tileShown = true;
  Step plotStep = [&](HWND d) {
    // Has to be read before step runs, because step ends the dialog with Cancel.
    tileShown = visible(d, kTile) || visible(d, kCentre);
    step(d);
  };
  printDialogScript("PRINT", &plotStep);
  DLG_PrintDialog(&owner_, &plot);
  EXPECT_EQ(scales, (std::vector<std::string>{"Anpassen"}));
  EXPECT_EQ(orientations, (std::vector<std::string>{"Hochformat"}));
  EXPECT_FALSE(tileShown);
}

TEST_F(PrintDialogTest, FitUnchecksAndDisablesTileAndNoScalingEnablesIt) {
  addPrinter("Laser");
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Laser");
  p.scaleCode = PRN_SCALE_NONE;
  // Stored as 1 so that the check after the change of scale can tell a box restored from the
  // object from one that merely stayed unchecked when tiling was turned off.
  p.centre = 1;
  Step step = [&](HWND d) {
    EXPECT_TRUE(printDialogEnabled(d, kTile));
    printDialogClick(d, kTile);
    EXPECT_TRUE(printDialogIsChecked(d, kTile));
    EXPECT_FALSE(printDialogIsChecked(d, kCentre));
    EXPECT_FALSE(printDialogEnabled(d, kCentre)) << "tile turns centring off";
    ASSERT_TRUE(plat_DriverPickLine(d, kScale, 0, FALSE));  // "Anpassen"
    plat_DriverRunUntilIdle();
    EXPECT_FALSE(printDialogIsChecked(d, kTile));
    EXPECT_FALSE(printDialogEnabled(d, kTile));
    EXPECT_TRUE(printDialogEnabled(d, kCentre));
    EXPECT_TRUE(printDialogIsChecked(d, kCentre)) << "from the stored centre switch";
    ASSERT_TRUE(plat_DriverPickLine(d, kScale, 6, FALSE));  // "Keine Skalierung"
    plat_DriverRunUntilIdle();
    EXPECT_TRUE(printDialogEnabled(d, kTile));
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 0x8000);
}

TEST_F(PrintDialogTest, TheSliderStartsAt69AndStepsSnapToMultiplesOf23) {
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  p.ditherValue = -48;  // whatever is stored, the slider starts in the middle
  // One entry per reading, compared as a whole at the end. Positions run from 0 to 139 and settle
  // on multiples of 23: the start 69 is 3 × 23 and the highest resting place 138 is 6 × 23. Only
  // dragging leaves a value between them, and SB_THUMBPOSITION moves one step from the current
  // position, not to the thumb: from 0 with the thumb at 100 it gives 23.
  std::vector<int> seen;
  Step step = [&](HWND d) {
    seen.push_back(sliderAt(d));
    scroll(d, SB_LINERIGHT);
    seen.push_back(sliderAt(d));  // 92
    scroll(d, SB_PAGERIGHT);
    seen.push_back(sliderAt(d));  // 139 snapped to 138
    scroll(d, SB_LINERIGHT);
    seen.push_back(sliderAt(d));  // at most 139, snapped 138
    scroll(d, SB_LINELEFT);
    seen.push_back(sliderAt(d));  // 115
    scroll(d, kThumbTrack, 30);
    seen.push_back(sliderAt(d));  // dragging: as it is
    scroll(d, SB_THUMBPOSITION, 10);
    seen.push_back(sliderAt(d));  // one step toward the thumb: 7 -> 0
    scroll(d, SB_THUMBPOSITION, 100);
    seen.push_back(sliderAt(d));  // 23
    scroll(d, SB_PAGELEFT);
    seen.push_back(sliderAt(d));  // 0
    scroll(d, SB_LINELEFT);
    seen.push_back(sliderAt(d));  // 0
    scroll(d, SB_BOTTOM);
    seen.push_back(sliderAt(d));  // 138
    scroll(d, SB_TOP);
    seen.push_back(sliderAt(d));  // 0
    scroll(d, SB_ENDSCROLL);
    seen.push_back(sliderAt(d));  // 0
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  DLG_PrintDialog(&owner_, &p);
  EXPECT_EQ(seen, (std::vector<int>{69, 92, 138, 138, 115, 30, 0, 23, 0, 0, 138, 0, 0}));
}

TEST_F(PrintDialogTest, OkStoresTheLightnessOfTheSlider) {
  PrintMiscVars* state = printState(1, nullptr);
  NEED_PRINT_STATE(state);
  // Moves to the right lower the value. The three pairs lie on one line, 150 less 33 for each 23
  // of the slider: at 69 that is 150 - 99 = 51, at 0 it is 150, and at 138 it is 150 - 198 = -48.
  for (const auto& [moves, lightness] : std::vector<std::pair<int, int32_t>>{{0, 51}, {-3, 150}, {3, -48}}) {
    PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
    // The copy in the capture is needed because C++17 lambdas can't capture a structured binding
    // directly. The step clicks neither button, and the dialog is still expected to answer as with
    // OK.
    Step step = [&, moves = moves](HWND d) {
      for (int i = 0; i < std::abs(moves); ++i) scroll(d, moves < 0 ? SB_LINELEFT : SB_LINERIGHT);
    };
    printDialogScript("PRINT", &step);
    EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
    EXPECT_EQ(p.ditherValue, lightness) << moves;
  }
}

TEST_F(PrintDialogTest, APageWithoutParentOffersOnlyTheCurrentPage) {
  void* page = DOC_CreateNewPage();
  PrintMiscVars* state = printState(1, page);
  // The skip on the next line leaves the test, so the page is destroyed here first; it belongs to
  // no document that TearDown could destroy.
  if (state == nullptr) OBJ_DestroyObject(page);
  NEED_PRINT_STATE(state);
  // Set to 1 beforehand, so that the 0 found after OK shows that the dialog wrote the switch.
  state->rangeSwitch = 1;
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  Step step = [&](HWND d) {
    EXPECT_TRUE(printDialogIsChecked(d, kCurrentPage));
    EXPECT_FALSE(printDialogEnabled(d, kAllPages));
    EXPECT_FALSE(printDialogEnabled(d, kPageRange));
    EXPECT_EQ(text(d, kLastPage), "1");
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
  EXPECT_EQ(state->rangeSwitch, 0u);
  OBJ_DestroyObject(page);
}

TEST_F(PrintDialogTest, AllPagesAndATypedRangeAreStored) {
  void* first = documentOf(4);
  PrintMiscVars* state = printState(1 | 2, first);
  NEED_PRINT_STATE(state);
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  // Changes nothing, so it shows the defaults: with a page inside a document, all pages are
  // chosen, the range is 1 to 4 and its fields are disabled.
  Step all = [&](HWND d) {
    EXPECT_TRUE(printDialogIsChecked(d, kAllPages));
    EXPECT_EQ(text(d, kLastPage), "4");
    EXPECT_FALSE(printDialogEnabled(d, kFirstPage));
  };
  printDialogScript("PRINT", &all);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
  EXPECT_EQ(state->firstPage, 1);
  EXPECT_EQ(state->lastPage, 4);
  EXPECT_EQ(state->rangeSwitch, 1u);

  Step range = [&](HWND d) {
    printDialogClick(d, kPageRange);
    EXPECT_TRUE(printDialogEnabled(d, kFirstPage));
    typeInto(d, kFirstPage, "9");  // beyond the pages: the count when the field is left
    // Typing here takes the focus from the first page field, which corrects its 9 to 4. The 0
    // typed now stays as it is until this field is left in turn, when it becomes 1.
    typeInto(d, kLastPage, "0");
    EXPECT_EQ(text(d, kFirstPage), "4");
    SetFocus(GetDlgItem(d, kScale));
    plat_DriverRunUntilIdle();
    EXPECT_EQ(text(d, kLastPage), "1");
    typeInto(d, kFirstPage, "2");
    typeInto(d, kLastPage, "3");
    printDialogClick(d, IDOK);
  };
  printDialogScript("PRINT", &range);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
  // The first run left 1 and 4 in the same state object, so 2 and 3 can only come from the second.
  // The range switch is 1 for all pages as well as for a typed range.
  EXPECT_EQ(state->firstPage, 2);
  EXPECT_EQ(state->lastPage, 3);
  EXPECT_EQ(state->rangeSwitch, 1u);
}

TEST_F(PrintDialogTest, FirstAfterLastBeepsAndKeepsTheDialogWithTheFocusOnTheLastPage) {
  void* first = documentOf(5);
  PrintMiscVars* state = printState(1, first);
  NEED_PRINT_STATE(state);
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  // The beep counter runs on across the program, so the test compares the difference: one beep for
  // the click on OK and one for the Return key.
  const int beeps = plat_BeepCount();
  int focusAfterOk = 0, focusAfterReturn = 0;
  bool stillOpen = false;
  Step step = [&](HWND d) {
    printDialogClick(d, kPageRange);
    typeInto(d, kFirstPage, "3");
    typeInto(d, kLastPage, "2");
    printDialogClick(d, IDOK);
    stillOpen = IsWindow(d) && IsWindowVisible(d);
    focusAfterOk = GetDlgCtrlID(GetFocus());
    // printState set both to 0, so this shows that the refused range 3 to 2 wasn't stored.
    EXPECT_EQ(state->firstPage, 0);
    EXPECT_EQ(state->lastPage, 0);
    // With the focus in the first page field it stays there.
    SetFocus(GetDlgItem(d, kFirstPage));
    // Return in a dialog presses the default button, so the same range check runs again, this time
    // with the focus inside the first page field instead of on the button.
    plat_DriverKey(VK_RETURN, 0);
    plat_DriverRunUntilIdle();
    focusAfterReturn = GetDlgCtrlID(GetFocus());
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 0x8000);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(focusAfterOk, kLastPage);
  EXPECT_EQ(focusAfterReturn, kFirstPage);
  EXPECT_EQ(plat_BeepCount() - beeps, 2);
}

TEST_F(PrintDialogTest, AMaskWithAllPagesListsEachEntryOnceAndPreselectsIt) {
  void* first = documentOf(2);
  // Five bits are set and five entries are expected. The entry for 128 is preselected although
  // others come before it in value, and its bit, not its place in the list, is also the dialog's
  // answer.
  PrintMiscVars* state = printState(1 | 2 | 4 | 8 | 128, first);
  NEED_PRINT_STATE(state);
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  std::vector<std::string> entries;
  Step step = [&](HWND d) {
    entries = items(d, kPrintDialogSelection);
    EXPECT_EQ(COM_GetSelBox(d, kPrintDialogSelection), 128);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 128);
  EXPECT_EQ(entries.size(), 5u);
  std::vector<std::string> sorted = entries;
  // std::unique only finds equal neighbours, so the copy is sorted first; entries itself keeps the
  // order of the box.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "each entry once";
}

TEST_F(PrintDialogTest, OkStoresTheSwitchesAndCopies) {
  PrintMiscVars* state = printState(1, nullptr);
  NEED_PRINT_STATE(state);
  addPrinter("Laser");
  plat_SetPrinterCopies("Laser", 20);
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Laser");
  p.scaleCode = PRN_SCALE_ACTUAL;
  p.orientationCode = PRN_ORIENT_LANDSCAPE;
  p.centre = 1;
  // Both switches start at 0, so one click turns each on. Tile can be clicked because the scale is
  // the actual size, and 3 lies below the driver's limit of 20. The step leaves the dialog open,
  // and the answer is expected to be that of OK.
  Step step = [&](HWND d) {
    typeInto(d, kCopies, "3");
    printDialogClick(d, kTile);
    printDialogClick(d, 4728);  // dither on
    printDialogClick(d, 4729);  // bilevel on
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 1);
  EXPECT_EQ(p.copies, 3);
  EXPECT_EQ(p.scaleCode, static_cast<uint32_t>(PRN_SCALE_ACTUAL));
  EXPECT_EQ(p.orientationCode, static_cast<uint32_t>(PRN_ORIENT_LANDSCAPE));
  EXPECT_EQ(p.tiling, 1);
  EXPECT_EQ(p.centre, 1) << "with tile on the centre switch keeps its value";
  EXPECT_EQ(p.dither, 1);
  EXPECT_EQ(p.bilevel, 1);
  EXPECT_EQ(p.banner, 0);
}

TEST_F(PrintDialogTest, SetupThatFailsShowsMessage319AndTheDialogStays) {
  PrintDocwin p = printObject(PRN_KIND_WINDOWS, "Gone Printer");
  bool open = false;
  Step step = [&](HWND d) {
    // No printer of this name was added, so the setup can't be opened. The message ends up in the
    // fixture's log, and Cancel then has to end a dialog that is still running.
    printDialogClick(d, kPrintDialogSetup);
    open = IsWindowVisible(d) != FALSE;
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), 0x8000);
  EXPECT_NE(log().find("Kann Drucker-Setup nicht aufrufen."), std::string::npos) << log();
  EXPECT_TRUE(open);
}

TEST_F(PrintDialogTest, ADialogThatCannotBeMadeShows2529AndAnswersMinusOne) {
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  plat_RefuseNextDialog("PRINT");
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), -1);
  EXPECT_NE(log().find("Fehler beim Ausführen der Dialogbox PRINT."), std::string::npos) << log();
  FaxMiscVars fax{};
  // A refusal covers one showing, so it is set again for the fax dialog, which uses the same
  // template.
  plat_RefuseNextDialog("PRINT");
  EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), -1);
}

TEST_F(PrintDialogTest, OkWithNothingToSelectAnswersMinusOneAndStoresNothing) {
  // An empty selection mask: the box offers nothing.
  if (PrintMiscVars* state = printState(0, nullptr); state != nullptr) state->rangeSwitch = 7;
  PrintDocwin p = printObject(PRN_KIND_PLOT, "Server A");
  p.copies = 4;
  Step step = [&](HWND d) {
    // OK on an empty box gives the same -1 as a dialog that can't be made. The check of the log
    // below tells the two apart, and this line shows that the step ran.
    EXPECT_TRUE(items(d, kPrintDialogSelection).empty());
    typeInto(d, kCopies, "9");
    printDialogClick(d, IDOK);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_PrintDialog(&owner_, &p), -1);
  // Still the 4 from before, not the 9 typed into the field.
  EXPECT_EQ(p.copies, 4);
  EXPECT_EQ(log().find("Fehler beim Ausführen der Dialogbox"), std::string::npos) << "the dialog ran";
  // 7 was put there as a marker before the dialog, so finding it again shows that OK stored no
  // range switch. Without the library's state the rest of the test still counts.
  if (PrintMiscVars* state = PRN_GetMiscGlobalVars(); state != nullptr) EXPECT_EQ(state->rangeSwitch, 7u);
}

// ---- Fax dialog ----

class FaxDialogTest : public PrintDialogTest {
 protected:
  // Answers the group's shared object, so writing through the pointer changes the preferences the
  // next dialog starts from. A nonzero reload reads them from the file again, which shows what was
  // really saved.
  FaxPrefs* faxPrefs(int32_t reload = 0) { return static_cast<FaxPrefs*>(CFG_GetDefaults(CFG_GROUP_FAX, reload)); }
};

TEST_F(FaxDialogTest, APhoneNumberWithABlankOrPlusIsRefusedAndAnEmptyOnePasses) {
  for (const auto& [number, refusal] : std::vector<std::pair<std::string, bool>>{
           {"0711 1234", true}, {"+49711", true}, {"", false}, {"0711234", false}}) {
    // Plain copies, because the lambda below can't capture structured bindings in C++17.
    const std::string phone = number;
    const bool refused = refusal;
    FaxMiscVars fax{};
    fax.selectionMask = 1;
    // A refused number keeps the dialog: Cancel, pressed after OK, ends it.
    const size_t logged = log().size();
    Step step = [&](HWND d) {
      // Sets the text without key strokes, so a refusal has to come from the check made on OK and
      // not from the field rejecting characters.
      SetDlgItemText(d, kPhone, phone.c_str());
      printDialogClick(d, IDOK);
      if (refused) printDialogClick(d, IDCANCEL);
    };
    printDialogScript("PRINT", &step);
    const int32_t result = DLG_FaxDialog(&owner_, &fax);
    // Cancel in the fax dialog answers 0, unlike the 0x8000 of the print dialog.
    EXPECT_EQ(result, refused ? 0 : 1) << phone;
    // The log grows over the rounds, so the search starts where this round began; otherwise the
    // message of an earlier number would be found again.
    EXPECT_EQ(log().find("Ungültige Telefonnummer eingegeben.", logged) != std::string::npos, refused) << phone;
  }
}

TEST_F(FaxDialogTest, TheFaxVariantHidesThePrintControlsAndLabelsThePhone) {
  FaxMiscVars fax{};
  fax.selectionMask = 1;
  std::string phoneLabel, whatLabel;
  char caption[64] = {};
  Step step = [&](HWND d) {
    for (int id : {4728, 4727, 4729, kCopies, kCentre, kPrintDialogSetup, kPrintDialogSlider, 4735, 4736})
      EXPECT_FALSE(visible(d, id)) << id;
    EXPECT_TRUE(visible(d, kPhone));
    EXPECT_TRUE(visible(d, kNormal));
    EXPECT_FALSE(printDialogEnabled(d, 4731));
    EXPECT_FALSE(printDialogEnabled(d, 4712));
    // In the print dialog this control is enabled along with the copies field; here it serves as
    // the label of the phone field.
    phoneLabel = text(d, 4734);
    whatLabel = text(d, 4732);
    GetWindowText(d, caption, sizeof caption);
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), 0);
  EXPECT_EQ(phoneLabel, "Telefon:");
  EXPECT_EQ(whatLabel, "FAX:");
  EXPECT_STREQ(caption, "FAX Senden....");
}

TEST_F(FaxDialogTest, QualityFollowsTheRadiosAndTheStoredPreferencesReadBack) {
  struct Case {
    int32_t stored;
    int radio;
    uint32_t quality;
    int32_t kept;
  };
  // Modes 2 and 4 start with fine quality, 1 and 3 with normal. The clicked radio decides the
  // quality answered, 2 for fine and 1 for normal. Stored modes 3 and 4 follow the choice, so 3
  // with fine becomes 4, but 1 and 2 are kept: 1 with fine answers quality 2 and stays 1.
  for (const Case& c : std::vector<Case>{{3, kFine, 2, 4}, {4, kNormal, 1, 3}, {1, kFine, 2, 1}, {2, kNormal, 1, 2}}) {
    // The preferences are set anew in each round, because OK in the round before stored its own
    // values over them.
    faxPrefs()->faxResMode = c.stored;
    faxPrefs()->scaleType = PRN_SCALE_NONE;
    faxPrefs()->mode = PRN_ORIENT_LANDSCAPE;
    faxPrefs()->center = 1;
    FaxMiscVars fax{};
    fax.selectionMask = 1;
    bool startFine = false;
    Step step = [&](HWND d) {
      startFine = printDialogIsChecked(d, kFine);
      typeInto(d, kPhone, "0711");
      printDialogClick(d, c.radio);
      EXPECT_TRUE(printDialogIsChecked(d, c.radio));
      EXPECT_FALSE(printDialogIsChecked(d, c.radio == kFine ? kNormal : kFine));
      printDialogClick(d, kTile);
    };
    printDialogScript("PRINT", &step);
    EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), 1);
    EXPECT_EQ(startFine, c.stored == 2 || c.stored == 4) << c.stored;
    EXPECT_EQ(fax.quality, c.quality);
    EXPECT_EQ(fax.tiling, 1u);
    FaxPrefs* back = faxPrefs(1);  // read again from the file
    EXPECT_EQ(back->faxResMode, c.kept) << c.stored;
    EXPECT_STREQ(back->phone, "0711");
    EXPECT_EQ(back->scaleType, PRN_SCALE_NONE);
    EXPECT_EQ(back->mode, PRN_ORIENT_LANDSCAPE);
    EXPECT_EQ(back->center, 0) << "the fax dialog's centre box is unchecked and hidden";
  }
}

TEST_F(FaxDialogTest, AnInvalidRangeClosesWithZeroAndAValidOneWithTheSelection) {
  void* first = documentOf(3);
  struct Case {
    const char *from, *to;
    int32_t result;
  };
  // A range that is backwards or starts at 0 closes the dialog with 0 instead of keeping it open
  // as the print dialog does. Valid ranges answer 2, the one bit of the mask.
  for (const Case& c : std::vector<Case>{{"2", "1", 0}, {"0", "2", 0}, {"1", "3", 2}, {"2", "2", 2}}) {
    FaxMiscVars fax{};
    fax.selectionMask = 2;
    fax.currentPage = first;
    Step step = [&](HWND d) {
      EXPECT_TRUE(printDialogIsChecked(d, kAllPages));
      printDialogClick(d, kPageRange);
      // Setting the texts directly doesn't move the focus between the fields, so the values reach
      // OK just as written.
      SetDlgItemText(d, kFirstPage, c.from);
      SetDlgItemText(d, kLastPage, c.to);
    };
    printDialogScript("PRINT", &step);
    EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), c.result) << c.from << "-" << c.to;
    // The switch is stored even when the range is refused.
    EXPECT_EQ(fax.rangeSwitch, 1u);
  }
  // A value above the count is written back as the count when the field is
  // left; one below 1 stays.
  FaxMiscVars fax{};
  fax.selectionMask = 1;
  fax.currentPage = first;
  std::string firstShown, lastShown;
  Step step = [&](HWND d) {
    printDialogClick(d, kPageRange);
    typeInto(d, kFirstPage, "0");
    // Moves the focus out of the first page field, whose 0 is left alone, whereas the print dialog
    // raises a 0 to 1. The 7 becomes 3, the page count, once the focus goes to the scale list.
    typeInto(d, kLastPage, "7");
    SetFocus(GetDlgItem(d, kScale));
    plat_DriverRunUntilIdle();
    firstShown = text(d, kFirstPage);
    lastShown = text(d, kLastPage);
    printDialogClick(d, IDCANCEL);
  };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), 0);
  EXPECT_EQ(firstShown, "0");
  EXPECT_EQ(lastShown, "3");
}

TEST_F(FaxDialogTest, AMaskWithAllPagesListsEachEntryOnceAndPreselectsIt) {
  void* first = documentOf(2);
  FaxMiscVars fax{};
  // The fax dialog takes mask and page from this object and not from the printing library's state,
  // so the test doesn't need that state and has no skip.
  fax.selectionMask = 1 | 2 | 128;
  fax.currentPage = first;
  std::vector<std::string> entries;
  Step step = [&](HWND d) { entries = items(d, kPrintDialogSelection); };
  printDialogScript("PRINT", &step);
  EXPECT_EQ(DLG_FaxDialog(&owner_, &fax), 128);
  EXPECT_EQ(entries.size(), 3u);
  // Nothing was clicked, so the range is that of all pages, 1 to the count of 2.
  EXPECT_EQ(fax.firstPage, 1);
  EXPECT_EQ(fax.lastPage, 2);
}

}  // namespace
