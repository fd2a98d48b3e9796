// Settings of the whole system through the execute language, and the
// version through both halves.
#include <filesystem>

#include "command_fixture.h"
#include "tarvex14.h"

namespace {

// Sets system-wide options by command and checks them by the matching getter, or by what they
// change: command states, posted frame messages and the cursor. Getters are also run in execute
// mode, where there is no place for an answer: some then return 0 and others -4. Menu and button
// overrides outlive a single command, so they are cleared between cases and again at teardown. The
// version is read both as a command's text and from a request block, whose limits are tried byte
// by byte.
class SettingsCommands : public CommandTest {
 protected:
  void TearDown() override {
    TSL_InitializeAPIOverrides();
    CommandTest::TearDown();
  }
  int rebuildsPosted() {
    int n = 0;
    MSG m{};
    // Messages are removed as they are read, so each call counts only the rebuilds posted since
    // the call before. Frame messages with another wParam are dropped without being counted.
    while (PeekMessage(&m, frame_, COM_FRAME_MSG, COM_FRAME_MSG, PM_REMOVE))
      if (m.wParam == 87) ++n;
    return n;
  }
};

// DDE menu id 153 is the frame's command 1077.
constexpr int32_t kCommand = 1077;

// The state left by a command is compared with the state left by setting the expected word
// directly, with the overrides cleared in between. That way the test need not know how an override
// combines with the command's own state.
TEST_F(SettingsCommands, MenuAndButtonStatesPassTheirStateWord) {
  struct Case {
    const char* command;
    uint32_t clientBits;
    bool button;
    uint32_t word;  // what the override must have been given
  };
  // For menus, client bit 1 gives word bit 1 unless bit 2 is set too, 8 gives 2, and 4 stays 4: 13
  // = 1 + 4 + 8 becomes 7, and 3 becomes 0. Buttons keep only bit 4, so 13 becomes 4 and 1 becomes
  // 0.
  const Case cases[] = {
      {"SetButtonStatus", 3, true, 0},  {"SetButtonStatus", 1, true, 0}, {"SetButtonStatus", 4, true, 4},
      {"SetButtonStatus", 13, true, 4}, {"SetMenuStatus", 3, false, 0},  {"SetMenuStatus", 13, false, 7},
      {"SetMenuStatus", 1, false, 1},   {"SetMenuStatus", 8, false, 2},  {"BatchSetMenuStatus", 5, false, 5},
      {"BatchSetButtonStatus", 7, true, 4},
  };
  for (const Case& c : cases) {
    const int32_t mode = c.button ? 2 : 1;
    TSL_InitializeAPIOverrides();
    const std::string text = std::string("[") + c.command + "(153," + std::to_string(c.clientBits) + ")]";
    EXPECT_EQ(requestCode(text), 0) << text;
    const uint16_t got = TSL_TestCommand(nullptr, kCommand, mode);
    TSL_InitializeAPIOverrides();
    // Property 20 holds the button override and is read back with mode 2; property 21 holds the
    // menu override and is read with mode 1.
    TSL_SetPropertyX(nullptr, c.button ? 20 : 21, kCommand, c.word);
    EXPECT_EQ(got, TSL_TestCommand(nullptr, kCommand, mode)) << text;
  }
  // The answer in client bits.
  TSL_InitializeAPIOverrides();
  int32_t code = 1;
  const uint16_t bits = TSL_TestCommand(nullptr, kCommand, 1);
  // The reverse of the setter's mapping, where a clear lowest bit is reported as 2: state 0 reads
  // as 2, and state 7 as 1 + 8 + 4 = 13.
  const unsigned expected = ((bits & 1) ? 1u : 2u) + ((bits & 2) ? 8u : 0u) + ((bits & 4) ? 4u : 0u);
  EXPECT_EQ(request("[GetMenuStatus(153)]", &code), std::to_string(expected));
  EXPECT_EQ(code, 0);
  // Unknown ids are refused; ids above 4096 pass the map unchanged.
  EXPECT_EQ(requestCode("[GetMenuStatus(999)]"), -4);
  EXPECT_EQ(requestCode("[SetMenuStatus(999,1)]"), -4);
  EXPECT_EQ(requestCode("[GetButtonStatus(999)]"), -4);
  EXPECT_EQ(requestCode("[GetMenuStatus(5000)]"), 0);
  EXPECT_EQ(requestCode("[SetMenuStatus(153)]"), -5);
  // Without a result buffer the getter answers 0.
  EXPECT_EQ(execute("[GetMenuStatus(153)]"), 0);
}

TEST_F(SettingsCommands, RebuildsArePostedOnlyByTheUnbatchedForms) {
  // Empties the queue of rebuilds posted earlier, so the counts below start from zero.
  rebuildsPosted();
  EXPECT_EQ(requestCode("[RefreshMenus]"), 0);
  EXPECT_EQ(rebuildsPosted(), 1);
  EXPECT_EQ(requestCode("[ResetMenus]"), 0);
  EXPECT_EQ(rebuildsPosted(), 1);
  EXPECT_EQ(requestCode("[RefreshMenus(1)]"), -5);
}

TEST_F(SettingsCommands, WaitCursorIsSavedOnce) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  SetCursor(arrow);
  EXPECT_EQ(requestCode("[SetWaitCursor(0)]"), 0);
  EXPECT_EQ(GetCursor(), arrow) << "nothing saved: unchanged";
  // Turning the wait cursor on stores the cursor shown at that moment, and turning it off puts the
  // stored one back.
  EXPECT_EQ(requestCode("[SetWaitCursor(1)]"), 0);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(requestCode("[SetWaitCursor(0)]"), 0);
  EXPECT_EQ(GetCursor(), arrow);
  // The second call saves the wait cursor itself.
  EXPECT_EQ(requestCode("[SetWaitCursor(1)]"), 0);
  EXPECT_EQ(requestCode("[SetWaitCursor(1)]"), 0);
  EXPECT_EQ(requestCode("[SetWaitCursor(0)]"), 0);
  EXPECT_EQ(GetCursor(), wait);
  // The commands can no longer bring the arrow back, so the test sets it itself.
  SetCursor(arrow);
}

TEST_F(SettingsCommands, SystemSwitchesAndTexts) {
  int32_t code = 1;
  EXPECT_EQ(requestCode("[SetHighlightBoxColor(6)]"), 0);
  EXPECT_EQ(requestCode("[SetHighlightBoxColor(15)]"), -4);
  // The refused 15 has not replaced the 6 set before it.
  EXPECT_EQ(request("[GetHighlightBoxColor]", &code), "6");
  EXPECT_EQ(requestCode("[SetHighlightBoxColor(0)]"), -4);

  // Any switch value is not kept as given: 7 reads back as 1.
  EXPECT_EQ(requestCode("[SetOverwriteRaster(7)]"), 0);
  EXPECT_EQ(request("[GetOverwriteRaster]", &code), "1");
  EXPECT_EQ(requestCode("[SetOverwriteRaster(0)]"), 0);
  EXPECT_EQ(request("[GetOverwriteRaster]", &code), "0");
  EXPECT_EQ(requestCode("[SetRemoveMergedLayers(1)]"), 0);
  EXPECT_EQ(request("[GetRemoveMergedLayers]", &code), "1");
  EXPECT_EQ(requestCode("[SetHotspotPromptDataFlag(1)]"), 0);
  EXPECT_EQ(request("[GetHotspotPromptDataFlag]", &code), "1");
  EXPECT_EQ(requestCode("[SetHotspotPromptDataFlag(0)]"), 0);
  EXPECT_EQ(request("[GetHotspotPromptDataFlag]", &code), "0");

  // Directories must exist.
  const std::string file = dir_ / "plain.txt";
  ASSERT_TRUE(tarvex::test::writeFile(file, "x"));
  // The path exists but names a plain file, which is refused with -1, not with the -4 used for
  // values out of range.
  EXPECT_EQ(requestCode("[SetSymbolDir(\"" + file + "\")]"), -1);
  EXPECT_EQ(requestCode("[SetDocumentDirectory(\"" + file + "\")]"), -1);
  const std::string symbols = dir_ / "symbols";
  std::filesystem::create_directories(symbols);
  EXPECT_EQ(requestCode("[SetSymbolDir(\"" + symbols + "\")]"), 0);
  EXPECT_EQ(request("[GetSymbolDir]", &code), symbols);
  // This getter needs a place for its answer, unlike GetASCIITemplate below, which returns 0
  // without one.
  EXPECT_EQ(execute("[GetSymbolDir]"), -4);

  EXPECT_EQ(requestCode("[SetASCIITemplate(\"tmpl\")]"), 0);
  EXPECT_EQ(request("[GetASCIITemplate]", &code), "tmpl");
  EXPECT_EQ(execute("[GetASCIITemplate]"), 0);

  // Default layer formats: vector codes 100-106 only.
  EXPECT_EQ(requestCode("[SetLayerDefaultFormat(1,99)]"), -4);
  EXPECT_EQ(requestCode("[SetLayerDefaultFormat(1,107)]"), -4);
  EXPECT_EQ(requestCode("[SetLayerDefaultFormat(1,100)]"), 0);

  // The message mode's batch bit (the mode is the server library's own).
  EXPECT_EQ(requestCode("[SetBatchMessageMode(1)]"), 0);
  EXPECT_EQ(requestCode("[SetBatchMessageMode(0)]"), 0);
  EXPECT_EQ(requestCode("[SetBatchMessageMode]"), -5);

  // An advise item of no such name, without the server.
  EXPECT_EQ(requestCode("[VBXLinkUnNotify(\"NotifyTV -- Nothing\")]"), -1);
  // Removing a resolver that this test never registered still succeeds.
  EXPECT_EQ(requestCode("[UnregisterExternalResolver(55)]"), 0);
  // The status bar is asked for its state.
  EXPECT_EQ(request("[IsStatusBarVisible]", &code), COM_GetStatusWnd() != nullptr ? "1" : "0");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(execute("[IsStatusBarVisible]"), 0);
  EXPECT_EQ(request("[IsToolBarVisible]", &code), COM_UI_IsButtonBox(2) != 0 ? "1" : "0");
}

TEST_F(SettingsCommands, BarsAndTheConfigurationFile) {
  int32_t code = 1;
  // The menu bar hidden and shown again through the numbered property.
  EXPECT_EQ(requestCode("[ShowMenuBar(0)]"), 0);
  EXPECT_EQ(request("[IsMenuBarVisible]", &code), "0");
  EXPECT_EQ(requestCode("[ShowMenuBar(7)]"), 0);
  EXPECT_EQ(request("[IsMenuBarVisible]", &code), "1");
  // Without a detail window its property reads 0.
  EXPECT_EQ(request("[IsDetailWindowVisible]", &code), COM_GetDetailWnd() != nullptr ? "1" : "0");
  // The configuration file in use, both ways of reading it.
  const std::string name = request("[GetCFGFilename]", &code);
  EXPECT_EQ(code, 0);
  // The property number goes into the command in decimal, as 1114139.
  EXPECT_EQ(request("[GetProperty(-1," + std::to_string(0x11001B) + ",0,0)]", &code), name);
  EXPECT_EQ(execute("[GetCFGFilename]"), -4);
  // A file that is no configuration file is refused.
  const std::string file = dir_ / "not.cfg";
  ASSERT_TRUE(tarvex::test::writeFile(file, "plain text"));
  request("[SetCFGFilename(\"" + file + "\")]", &code);
  EXPECT_NE(code, 0);
  // A failed change leaves the file in use as it was.
  EXPECT_EQ(request("[GetCFGFilename]", &code), name);
}

TEST_F(SettingsCommands, VersionThroughBothHalves) {
  int32_t code = 1;
  // The three numbers and the text come back in one comma-separated answer; the block form returns
  // the same values at 45, 47, 49 and 51.
  EXPECT_EQ(request("[GetTVVersion]", &code), "4,3,75,4.3CX");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(execute("[GetTVVersion]"), -4);
  EXPECT_EQ(requestCode("[GetTVVersion(1)]"), -5);

  struct Case {
    size_t size;
    uint16_t capacity;
    int32_t code;
    std::string text;
  };
  // The capacity counts the terminator, so 4 gives "4.3" and 6 the whole text. The text starts at
  // 51 and the capacity must fit the block: 64 - 51 = 13 passes and 14 is refused, and in 56 bytes
  // 5 passes and 6 is refused. Zero is refused as well.
  const Case cases[] = {
      {64, 4, 0, "4.3"}, {64, 6, 0, "4.3CX"}, {64, 13, 0, "4.3CX"}, {64, 14, -4, ""}, {64, 200, -4, ""},
      {64, 1, 0, ""},    {64, 0, -4, ""},     {56, 5, 0, "4.3C"},   {56, 6, -4, ""},  {46, 4, -4, ""},
  };
  for (const Case& c : cases) {
    auto b = block(c.size);
    // A 46-byte block ends inside the capacity field, so the field can't be written there.
    if (c.size >= 47) put16(b, 45, c.capacity);
    // The filler makes sure that numbers and terminator found later were written by the handler,
    // not left over as zeros.
    for (size_t i = 47; i < c.size; ++i) b[i] = 0x5A;
    const auto before = b;
    const int32_t r = plain("GetTVVersion", b);
    EXPECT_EQ(r, c.code) << "capacity " << c.capacity << " size " << c.size;
    if (r != 0) {
      EXPECT_EQ(b, before) << "a refused block stays as it came";
      continue;
    }
    // The major number replaces the capacity, so a block must have its capacity set again before
    // it is sent once more.
    EXPECT_EQ(get16(b, 45), 4);
    EXPECT_EQ(get16(b, 47), 3);
    EXPECT_EQ(get16(b, 49), 75);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 51)), c.text);
  }
}

}  // namespace
