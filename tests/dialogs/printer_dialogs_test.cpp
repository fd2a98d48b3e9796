// Printer select, the plot-server setup and the banner dialog through
// dialog scripts: the printer list of the Windows initialisation file and
// the plot devices, set-up enabled by printer kind, Cancel restoring the
// starting printer, an unknown kind warned; the server's scale texts, banner
// line and time stamp; the banner texts, their slots and banner variables
// inserted at the caret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex19.h"

using namespace tarvex::test;

namespace {

// Each test writes its scripted user as a lambda, registers it for a named dialog template through
// printerDialogsScript and then calls the dialog function, which runs the lambda on the live
// window. The lambda clicks, picks and types through the driver and copies what it sees into
// locals, which the test checks once the dialog function has returned. Tests of printers first
// call printers() or standardPrinters(), which write both INI files and return the preferences
// read from them. The banner tests work on the fixture's print_ instead and need no INI files.
constexpr int kPrinterDialogsSetup = 4713, kPrinterList = 4777;
constexpr int kScaleList = 4776, kScaleLabel = 4768, kBannerEdit = 4704, kBannerLabel = 4769, kTimeStamp = 4720;
constexpr int kTopCentre = 4706, kVariables = 4784, kInsert = 4783;

using Step = std::function<void(HWND)>;
void printerDialogsRunStep(HWND dialog, void* data) { (*static_cast<Step*>(data))(dialog); }
// The step travels as a raw pointer and is called later, from inside the dialog. The caller's
// Step, and the locals it captures by reference, must therefore live until the dialog function has
// returned.
void printerDialogsScript(const char* templ, Step* step) {
  PLAT_DIALOGSTEP s = printerDialogsRunStep;
  plat_ScriptDialogSteps(templ, &s, 1, step);
}
// Messages are run until idle after the click, so the next line of a step sees its full effect. A
// failed ASSERT leaves only this helper, not the calling step, which goes on with its next line.
void printerDialogsClick(HWND dialog, int id) {
  ASSERT_TRUE(plat_DriverClickControl(dialog, id)) << id;
  plat_DriverRunUntilIdle();
}
// Lines count from 0. Like printerDialogsClick it drains the messages, so that controls which
// depend on the selection have been updated before the step looks at them.
void pick(HWND dialog, int id, int line) {
  ASSERT_TRUE(plat_DriverPickLine(dialog, id, line, FALSE)) << id << " " << line;
  plat_DriverRunUntilIdle();
}
bool printerDialogsEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// LB_GETTEXT takes no buffer size, so the buffer must hold the longest line; the longest printer
// name written here has 255 characters. It is cleared for each line, so a failed read gives an
// empty string and not the text of the line before.
std::vector<std::string> listLines(HWND dialog, int id) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[600] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.emplace_back(t);
  }
  return out;
}

class PrinterDialogsTest : public DialogsTest {
 protected:
  // The slots own their texts, whether a test allocated them or the banner dialog did on OK. They
  // are released here because print_ is a plain member and nothing else in the fixture frees them.
  void TearDown() override {
    for (PrintBannerSlot& slot : print_.bannerSlots) RMM_Free(slot.text);
    DialogsTest::TearDown();
  }

  // The Windows printers and the TARVEX.INI lines (plot devices and their
  // sections), then the printer preferences read again.
  PrintPrefs* printers(const std::string& devices, const std::string& tarvexIni) {
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the profile is flushed and read. The same holds for the second file.
    std::ofstream(dir_ / "WIN.INI") << "[Windows]\nNullPort=None\n[Devices]\n" << devices;
    std::ofstream(dir_ / "TARVEX.INI") << tarvexIni;
    plat_ProfileFlush();
    return static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
  }
  // Gives three list lines whose order the tests rely on when they pick by number: 0 is the
  // Windows printer Laser, 1 the plot server Server A, 2 the FileNet device Archive. The word
  // after the comma in [PlotDevices] decides the kind. The argument becomes the Printer= value,
  // the printer that is current at the start.
  PrintPrefs* standardPrinters(const std::string& printer = "") {
    return printers("Laser=winspool,LPT1:\n",
                    "[Print]\nPrinter=" + printer +
                        "\n[PlotDevices]\nServer A=ServerA,TARVEX\nArchive=ARCH,FileNet\n"
                        "[ServerA]\nExec=/usr/bin/true\nScalelist=1:1,1:2,1:4\nScale=1:2\nBanner=none\nTimestamp=Y\n");
  }

  // Only the window is set; the other fields are zero.
  GuiRef owner() const {
    GuiRef g{};
    g.window = frame_;
    return g;
  }

  // Zeroed at the start, so unused slots have a null text and position 0. TearDown walks over all
  // slots and depends on that.
  PrintDocwin print_{};
};

// ---- Printer select ----

TEST_F(PrinterDialogsTest, AnEmptyListSelectsNothingAndOkStoresThePreferencesUnchanged) {
  PrintPrefs* prefs = printers("", "");
  PrinterEntry* current = prefs->current;
  // Both values start as something the test does not expect, so it fails if the step never runs.
  std::vector<std::string> lines{"x"};
  LRESULT selection = 0;
  // The log may already hold earlier entries. Searching from this offset looks only at what the
  // dialog adds.
  const size_t logged = log().size();
  Step step = [&](HWND d) {
    lines = listLines(d, kPrinterList);
    selection = SendDlgItemMessage(d, kPrinterList, LB_GETCURSEL, 0, 0);
    printerDialogsClick(d, kPrinterDialogsSetup);  // no printer: nothing happens
    printerDialogsClick(d, IDOK);
  };
  printerDialogsScript("PRINTSETUP", &step);
  const GuiRef g = owner();
  EXPECT_EQ(DLG_PrinterSetupDialog(&g), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(selection, LB_ERR);
  EXPECT_EQ(prefs->current, current);
  EXPECT_EQ(log().find("wird derzeit nicht", logged), std::string::npos);
}

TEST_F(PrinterDialogsTest, TheListNamesEachPrinterAndSetupFollowsItsKind) {
  PrintPrefs* prefs = standardPrinters("Server A");
  std::vector<std::string> lines;
  std::string selectedLine;
  char caption[300] = {};
  std::vector<bool> setupEnabled;
  Step step = [&](HWND d) {
    lines = listLines(d, kPrinterList);
    char t[600] = {};
    SendDlgItemMessage(d, kPrinterList, LB_GETTEXT,
                       static_cast<WPARAM>(SendDlgItemMessage(d, kPrinterList, LB_GETCURSEL, 0, 0)),
                       reinterpret_cast<LPARAM>(t));
    selectedLine = t;
    GetWindowText(d, caption, sizeof caption);
    pick(d, kPrinterList, 2);  // FileNet
    setupEnabled.push_back(printerDialogsEnabled(d, kPrinterDialogsSetup));
    pick(d, kPrinterList, 0);  // Windows printer
    setupEnabled.push_back(printerDialogsEnabled(d, kPrinterDialogsSetup));
    printerDialogsClick(d, IDOK);
  };
  printerDialogsScript("PRINTSETUP", &step);
  const GuiRef g = owner();
  EXPECT_EQ(DLG_PrinterSetupDialog(&g), 0);
  // A Windows printer is listed with its port: "Laser=winspool,LPT1:" becomes "Laser am LPT1:".
  // The plot devices are listed by name alone, first the Windows printers and then the devices in
  // file order.
  EXPECT_EQ(lines, (std::vector<std::string>{"Laser am LPT1:", "Server A", "Archive"}));
  EXPECT_EQ(selectedLine, "Server A");
  EXPECT_STREQ(caption, "Drucker Auswahl");
  EXPECT_EQ(setupEnabled, (std::vector<bool>{false, true}));
  // OK stored the choice: read again, the Windows printer is current.
  prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
  ASSERT_NE(prefs->current, nullptr);
  EXPECT_STREQ(prefs->current->name, "Laser");
}

TEST_F(PrinterDialogsTest, CancelAfterMovingRestoresTheStartingPrinter) {
  PrintPrefs* prefs = standardPrinters("Server A");
  PrinterEntry* starting = prefs->current;
  ASSERT_STREQ(starting->name, "Server A");
  // Both ways of leaving run on the same preferences, so the second pass also depends on the first
  // one having put the starting printer back.
  for (UINT close : {UINT{IDCANCEL}, UINT{WM_CLOSE}}) {
    std::string during;
    Step step = [&](HWND d) {
      pick(d, kPrinterList, 2);
      // Read while the dialog is open: a pick changes the current printer at once, not only on OK.
      // That is why Cancel has something to restore.
      during = prefs->current->name;
      if (close == IDCANCEL) printerDialogsClick(d, IDCANCEL);
      else SendMessage(d, WM_CLOSE, 0, 0);
    };
    printerDialogsScript("PRINTSETUP", &step);
    const GuiRef g = owner();
    EXPECT_EQ(DLG_PrinterSetupDialog(&g), 0);
    EXPECT_EQ(during, "Archive");
    // Compares the pointer, so the very same entry must be current again, not merely one of the
    // same name.
    EXPECT_EQ(prefs->current, starting);
  }
}

TEST_F(PrinterDialogsTest, AFileNetPrinterCurrentAtStartDisablesSetup) {
  standardPrinters("Archive");
  // Starts true so that false can only come from the step. No line is picked in it, so the
  // button's state must already be right when the dialog opens.
  bool setup = true;
  Step step = [&](HWND d) {
    setup = printerDialogsEnabled(d, kPrinterDialogsSetup);
    printerDialogsClick(d, IDCANCEL);
  };
  printerDialogsScript("PRINTSETUP", &step);
  const GuiRef g = owner();
  DLG_PrinterSetupDialog(&g);
  EXPECT_FALSE(setup);
}

TEST_F(PrinterDialogsTest, AnUnknownKindWarns315AndAPlotServerOpensItsSetup) {
  PrintPrefs* prefs = standardPrinters("Laser");
  // Turns the Windows printer Laser into a kind that the setup button has no dialog for, which
  // leads to the warning looked for below.
  prefs->current->kind = 7;
  const size_t logged = log().size();
  Step kestrova = [&](HWND d) { printerDialogsClick(d, IDCANCEL); };
  Step step = [&](HWND d) {
    printerDialogsClick(d, kPrinterDialogsSetup);
    pick(d, kPrinterList, 1);  // the plot server: its setup dialog
    // The inner dialog needs its own script before the click that opens it. The click then runs
    // the whole plot-server setup, Cancel included, before the outer step goes on.
    printerDialogsScript("KESTROVA", &kestrova);
    printerDialogsClick(d, kPrinterDialogsSetup);
    printerDialogsClick(d, IDCANCEL);
  };
  printerDialogsScript("PRINTSETUP", &step);
  const GuiRef g = owner();
  EXPECT_EQ(DLG_PrinterSetupDialog(&g), 0);
  EXPECT_NE(log().find("Drucker Laser wird derzeit nicht unterstützt.", logged), std::string::npos) << log();
  // Cancel has made Laser current again, so this reaches the same entry that was changed above and
  // gives it back its real kind.
  prefs->current->kind = CFG_PRINTER_WINDOWS;
}

TEST_F(PrinterDialogsTest, APrinterSelectThatCannotBeMadeAnswers2529) {
  standardPrinters();
  // Makes the creation of the next dialog of this template fail, so no script is needed and the
  // call comes straight back with the error number.
  plat_RefuseNextDialog("PRINTSETUP");
  const GuiRef g = owner();
  EXPECT_EQ(DLG_PrinterSetupDialog(&g), 2529);
  EXPECT_NE(log().find("Fehler beim Ausführen der Dialogbox PRINTSETUP."), std::string::npos) << log();
}

// ---- Plot-server setup ----

TEST_F(PrinterDialogsTest, ThreeScaleTextsShowTheChosenOneAndOkStoresTheSetup) {
  PrintPrefs* prefs = standardPrinters("Server A");
  std::vector<std::string> scales;
  std::string chosen;
  // Both start true, so the false expected below must come from the dialog. Banner=none in the
  // [ServerA] section is what disables the field and its label.
  bool bannerField = true, bannerLabel = true;
  Step step = [&](HWND d) {
    scales = items(d, kScaleList);
    chosen = selected(d, kScaleList);
    bannerField = printerDialogsEnabled(d, kBannerEdit);
    bannerLabel = printerDialogsEnabled(d, kBannerLabel);
    EXPECT_EQ(IsDlgButtonChecked(d, kTimeStamp), static_cast<UINT>(BST_CHECKED));
    pick(d, kScaleList, 2);
    // Timestamp=Y shows the box checked, so one click clears it and 0 is stored. The step presses
    // no button; the stored values expected below rely on the dialog ending as with OK when its
    // script has run out.
    printerDialogsClick(d, kTimeStamp);
  };
  printerDialogsScript("KESTROVA", &step);
  EXPECT_EQ(dlg_KestrovaSetup(frame_, prefs), 0);
  EXPECT_EQ(scales, (std::vector<std::string>{"1:1", "1:2", "1:4"}));
  EXPECT_EQ(chosen, "1:2");
  EXPECT_FALSE(bannerField);
  EXPECT_FALSE(bannerLabel);
  EXPECT_STREQ(prefs->current->scale, "1:4");
  EXPECT_EQ(prefs->current->timestamp, 0);
  // The disabled field keeps its value as it was, in lower case, while a typed banner is stored in
  // upper case.
  EXPECT_STREQ(prefs->current->banner, "none");
  // Stored: read again from the file.
  prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
  EXPECT_STREQ(prefs->current->scale, "1:4");
}

TEST_F(PrinterDialogsTest, ATypedBannerOfTwoWordsIsStoredInUpperCaseWithAnUnderscore) {
  PrintPrefs* prefs = printers("", "[Print]\nPrinter=Server B\n[PlotDevices]\nServer B=ServerB,TARVEX\n"
                                   "[ServerB]\nExec=/usr/bin/true\nBanner=old\nTimestamp=maybe\n");
  ASSERT_STREQ(prefs->current->name, "Server B");
  // "maybe" is neither yes nor no and is read as -1. The dialog then disables the box, and OK must
  // not turn the -1 into 0 or 1.
  ASSERT_EQ(prefs->current->timestamp, -1);
  bool scale = true, stamp = true;
  Step step = [&](HWND d) {
    // Joined with "or", so the expectation of false needs both the list and its label to be
    // disabled.
    scale = printerDialogsEnabled(d, kScaleList) || printerDialogsEnabled(d, kScaleLabel);
    stamp = printerDialogsEnabled(d, kTimeStamp);
    EXPECT_EQ(text(d, kBannerEdit), "old");
    SetFocus(GetDlgItem(d, kBannerEdit));
    // Selects the whole old text, so the typing replaces "old" instead of adding to it.
    SendDlgItemMessage(d, kBannerEdit, EM_SETSEL, 0, -1);
    plat_DriverType("two words");
    plat_DriverRunUntilIdle();
  };
  printerDialogsScript("KESTROVA", &step);
  EXPECT_EQ(dlg_KestrovaSetup(frame_, prefs), 0);
  EXPECT_FALSE(scale) << "an empty scale list disables the scale choice";
  EXPECT_FALSE(stamp);
  EXPECT_EQ(prefs->current->timestamp, -1) << "a disabled time stamp stays";
  EXPECT_STREQ(prefs->current->banner, "TWO_WORDS");
}

TEST_F(PrinterDialogsTest, CancelOfThePlotServerSetupChangesNothing) {
  PrintPrefs* prefs = standardPrinters("Server A");
  Step step = [&](HWND d) {
    // Would store "1:1" if the dialog took the choice over; after Cancel the scale must still be
    // "1:2".
    pick(d, kScaleList, 0);
    printerDialogsClick(d, IDCANCEL);
  };
  printerDialogsScript("KESTROVA", &step);
  EXPECT_EQ(dlg_KestrovaSetup(frame_, prefs), 0);
  EXPECT_STREQ(prefs->current->scale, "1:2");
  plat_RefuseNextDialog("KESTROVA");
  EXPECT_EQ(dlg_KestrovaSetup(frame_, prefs), 2529);
}

// Values of a hand-edited TARVEX.INI at and beyond their fields' sizes: a
// printer name of 255 characters, a scale list of 399 characters that is
// mostly commas, a banner line longer than its field.
TEST_F(PrinterDialogsTest, HandEditedPrinterValuesStayWithinTheirFields) {
  const std::string longName(255, 'P');
  // The two real scales stand behind 390 commas, so a field that holds less of the list loses them
  // while the empty pieces in front remain.
  std::string scales(390, ',');
  scales += "1:1,1:2,";
  const std::string banner(120, 'B');
  PrintPrefs* prefs = printers("", "[Print]\nPrinter=" + longName + "\n[PlotDevices]\n" + longName +
                                       "=Long,TARVEX\n[Long]\nExec=/usr/bin/true\nScalelist=" + scales +
                                       "\nScale=1:2\nBanner=" + banner + "\n");
  ASSERT_TRUE(prefs->current != nullptr && prefs->current->kind == CFG_PRINTER_PLOT);
  std::vector<std::string> lines;
  Step select = [&](HWND d) {
    lines = listLines(d, kPrinterList);
    printerDialogsClick(d, IDCANCEL);
  };
  printerDialogsScript("PRINTSETUP", &select);
  const GuiRef g = owner();
  EXPECT_EQ(DLG_PrinterSetupDialog(&g), 0);
  ASSERT_EQ(lines.size(), 1u);
  // Compared with the name as the preferences hold it, not with longName, so the test does not
  // depend on the size of the field.
  EXPECT_EQ(lines[0], std::string(prefs->current->name));
  size_t scaleLines = 0;
  std::string chosen, shownBanner;
  Step kestrova = [&](HWND d) {
    scaleLines = items(d, kScaleList).size();
    chosen = selected(d, kScaleList);
    shownBanner = text(d, kBannerEdit);
  };
  printerDialogsScript("KESTROVA", &kestrova);
  EXPECT_EQ(dlg_KestrovaSetup(frame_, prefs), 0);
  const std::string list = prefs->current->scaleList;
  // Each comma separates two pieces and empty pieces count as lines too: "1:1,1:2," has two commas
  // and gives three lines.
  EXPECT_EQ(scaleLines, static_cast<size_t>(std::count(list.begin(), list.end(), ',')) + 1);
  // The preferences keep what fits of the list; the chosen text is selected
  // when it is one of the pieces kept, else the first line.
  const bool kept = ("," + list + ",").find(",1:2,") != std::string::npos;
  // The list begins with a comma, so its first piece is empty and falling back to the first line
  // reads as "". The added commas in the search make only a whole piece match: a list cut to end
  // in ",1:" does not count as holding 1:2.
  EXPECT_EQ(chosen, kept ? "1:2" : "") << list.size();
  EXPECT_EQ(shownBanner, std::string(prefs->current->banner));
  // A length below the field size means that the closing zero fits inside the field as well.
  EXPECT_LT(std::strlen(prefs->current->banner), sizeof prefs->current->banner);
  EXPECT_LT(std::strlen(prefs->current->scale), sizeof prefs->current->scale);
}

// ---- Banner ----

TEST_F(PrinterDialogsTest, InsertingAVariablePutsItAtTheCaretOfTheLastEdit) {
  // Written in lower case on purpose: after OK the name must begin with "Liberation", so the
  // dialog has replaced it with its own spelling. Only those ten characters are compared, since
  // more may follow them.
  std::snprintf(print_.bannerFont, sizeof print_.bannerFont, "%s", "liberation");
  print_.bannerFontHeight = Measurement{MPL_UNIT_POINT, 10.0};
  std::vector<std::string> variables;
  char caption[100] = {};
  Step step = [&](HWND d) {
    variables = items(d, kVariables);
    GetWindowText(d, caption, sizeof caption);
    printerDialogsClick(d, kInsert);  // no edit had the focus yet: nothing
    // Makes this edit the last one with the focus. The later clicks on the list and the button
    // must not make the dialog forget it or its caret, which stands behind "Am ".
    SetFocus(GetDlgItem(d, kTopCentre));
    plat_DriverType("Am ");
    plat_DriverRunUntilIdle();
    // Looked up by its text, because the list is sorted and the line number depends on the other
    // names.
    const auto at = std::find(variables.begin(), variables.end(), "Datum");
    ASSERT_NE(at, variables.end());
    pick(d, kVariables, static_cast<int>(at - variables.begin()));
    printerDialogsClick(d, kInsert);
    printerDialogsClick(d, IDOK);
  };
  printerDialogsScript("BANNER", &step);
  EXPECT_EQ(dlg_PrintBanner(frame_, &print_), 1);
  EXPECT_STREQ(caption, "Banner Information");
  std::vector<std::string> sorted = variables;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(variables, sorted);
  EXPECT_EQ(variables.size(), 10u);
  // OK fills the slots in the order of the edits: slot n gets position n + 1. The top centre edit
  // is 4706, the second from 4705, so its text lands in slot 1 with position 2.
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(print_.bannerSlots[n].position, static_cast<uint32_t>(n + 1));
    if (n == 1) {
      ASSERT_NE(print_.bannerSlots[n].text, nullptr);
      EXPECT_STREQ(print_.bannerSlots[n].text, "Am &[Datum]");
    } else {
      EXPECT_EQ(print_.bannerSlots[n].text, nullptr) << "an empty edit keeps only its position";
    }
  }
  EXPECT_EQ(std::strncmp(print_.bannerFont, "Liberation", 10), 0) << print_.bannerFont;
}

TEST_F(PrinterDialogsTest, TheTextsAreShownByPositionAndCancelChangesNone) {
  const char* texts[] = {"links oben", "rechts unten"};
  // Allocated with the RMM functions because TearDown releases the slot texts with RMM_Free; a
  // literal must not be stored here.
  print_.bannerSlots[0].text = static_cast<char*>(RMM_CallocName(1, 256, "test", __LINE__));
  std::snprintf(print_.bannerSlots[0].text, 256, "%s", texts[0]);
  print_.bannerSlots[0].position = 1;
  print_.bannerSlots[1].text = static_cast<char*>(RMM_CallocName(1, 256, "test", __LINE__));
  std::snprintf(print_.bannerSlots[1].text, 256, "%s", texts[1]);
  print_.bannerSlots[1].position = 6;
  print_.bannerSlots[2].position = 9;  // no such position: not shown
  char* before[6];
  // Keeps the pointers, so the check after Cancel also notices a text that was replaced by an
  // equal copy.
  for (int n = 0; n < 6; ++n) before[n] = print_.bannerSlots[n].text;
  std::vector<std::string> shown;
  Step step = [&](HWND d) {
    // The six edits have consecutive numbers, 4704 plus the position: position 1 is 4705 and
    // position 6 is 4710, the first and last entries of shown.
    for (int id = 4705; id <= 4710; ++id) shown.push_back(text(d, id));
    SetDlgItemText(d, 4707, "neu");
    printerDialogsClick(d, IDCANCEL);
  };
  printerDialogsScript("BANNER", &step);
  // Cancel answers 1 just as OK does, so the result does not tell the two apart; only the slots
  // show the difference.
  EXPECT_EQ(dlg_PrintBanner(frame_, &print_), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"links oben", "", "", "", "", "rechts unten"}));
  for (int n = 0; n < 6; ++n) EXPECT_EQ(print_.bannerSlots[n].text, before[n]);
  EXPECT_STREQ(print_.bannerSlots[0].text, "links oben");
}

}  // namespace
