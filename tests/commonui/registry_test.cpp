// The window registry and the main program's callbacks: window variables,
// the document-window registry and its descriptor offset, the active
// document window of the frame's MDI client, the forwarders of the
// contents callbacks, the requests sent to the frame and the tool windows,
// colour modes, display facts, the first loaded raster layer of a page and
// the flags.
#include <cstring>
#include <string>
#include <vector>

#include "tarvex05.h"
#include "tarvex14.h"
#include "ui_fixture.h"

namespace {

using uitest::Received;
using uitest::receivedBy;

// Tests here leave state behind, such as a descriptor offset of 12, registered windows and a
// changed screen, while others begin by asserting null variables and an empty registry. They
// depend on this fixture to separate them, so the GDI state is reset here before the base class
// tears down the rest.
class Registry : public UiTest {
 protected:
  void TearDown() override {
    plat_ResetGdi();
    UiTest::TearDown();
  }
};

// ---- Window variables ----

struct WindowVariable {
  // Serves both as the trace label and as the name handed to toolWindow.
  const char* name;
  // The setter answers the handle it has just stored, which is why later tests can wrap toolWindow
  // in a setter call and keep the result.
  HWND (*set)(HWND);
  HWND (*get)(void);
};

TEST_F(Registry, WindowVariablesKeepWhatTheirSettersStore) {
  const WindowVariable table[] = {
      {"frame", COM_SetFrameWnd, COM_GetFrameWnd},
      {"detail", COM_SetDetailWnd, COM_GetDetailWnd},
      {"contents", COM_SetContentsWnd, COM_GetContentsWnd},
      {"line width", COM_SetLineWidthWnd, COM_GetLineWidthWnd},
      {"reference", COM_SetReferenceWnd, COM_GetReferenceWindow},
      {"symbol", COM_SetSymbolWnd, COM_GetSymbolWnd},
      {"measurement", COM_SetMeasurementWnd, COM_GetMeasurementWnd},
      {"load", COM_SetLoadWindow, COM_GetLoadWindow},
      {"status bar", COM_SetStatusWnd, COM_GetStatusWnd},
  };
  for (const WindowVariable& v : table) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(v.get(), nullptr);
    HWND w = toolWindow(v.name);
    EXPECT_EQ(v.set(w), w);
    EXPECT_EQ(v.get(), w);
    // No variable shares its slot with another.
    for (const WindowVariable& other : table) {
      // This has to run while v still holds w. Once the slot is cleared, a shared slot would look
      // the same as a separate one.
      if (&other != &v && other.get() == w) {
        ADD_FAILURE() << other.name << " answers the " << v.name << " window";
      }
    }
    // The answer is the null just stored, not the window that was there before.
    EXPECT_EQ(v.set(nullptr), nullptr);
    EXPECT_EQ(v.get(), nullptr);
  }
  // The frame is the environment layer's.
  HWND f = toolWindow("frame");
  COM_SetFrameWnd(f);
  EXPECT_EQ(MSG_GetFrameWnd(), f);
  // There is no layers window.
  COM_SetDetailWnd(f);
  // A window was stored in the detail variable just before, so this null is not merely the state
  // at start.
  EXPECT_EQ(COM_GetLayersWnd(), nullptr);
}

// ---- Document-window registry ----

TEST_F(Registry, RegisteringAWindowAgainReplacesItsObject) {
  int a = 0, b = 0, c = 0;
  // Both handles are made-up numbers with no window behind them; the registry uses them purely as
  // keys.
  HWND w1 = reinterpret_cast<HWND>(0x100);
  HWND w2 = reinterpret_cast<HWND>(0x200);
  EXPECT_EQ(COM_GetDocWinObject(w1), nullptr) << "empty registry";
  EXPECT_EQ(COM_RegisterHWnd(w1, &a), 0);
  EXPECT_EQ(COM_RegisterHWnd(w2, &c), 0);
  // w2 was registered in between, so the entry replaced here is not the most recent one.
  EXPECT_EQ(COM_RegisterHWnd(w1, &b), 0);
  EXPECT_EQ(COM_GetDocWinObject(w1), &b) << "the later object";
  EXPECT_EQ(COM_GetDocWinObject(w2), &c);
  EXPECT_EQ(COM_GetDocWinObject(nullptr), nullptr);
  EXPECT_EQ(COM_UnregisterHWnd(w1), 0);
  // Had the second registration added an entry instead of replacing one, removing &b would bring
  // &a back to light here.
  EXPECT_EQ(COM_GetDocWinObject(w1), nullptr) << "one entry per window: none is left";
  EXPECT_EQ(COM_GetDocWinObject(w2), &c);
  // The entry is already gone, and removing an unknown window answers -1.
  EXPECT_EQ(COM_UnregisterHWnd(w1), -1);
  EXPECT_EQ(COM_UnregisterHWnd(w2), 0);
  EXPECT_EQ(COM_GetDocWinObject(w2), nullptr);
}

TEST_F(Registry, DescriptorOffsetIsAMultipleOfFour) {
  // Large enough for the biggest offset accepted below, 12, so each expected pointer stays inside
  // the array.
  char object[64] = {};
  GuiRef ref{};
  EXPECT_EQ(COM_InitGUI(&ref), 0);
  ref.window = reinterpret_cast<HWND>(0x4711);
  EXPECT_EQ(COM_GetDocWinDesc(nullptr), nullptr);
  EXPECT_EQ(COM_GetDocWinDesc(&ref), nullptr) << "not registered";
  COM_RegisterHWnd(ref.window, object);
  EXPECT_EQ(COM_GetDocWinDesc(&ref), object) << "offset 0 at start";
  struct Case {
    // The offset asked for; answer is 1 when it is accepted and 0 when it is refused, and kept is
    // the offset in force afterwards.
    int32_t offset;
    int32_t answer;
    int32_t kept;
  };
  // The rows build on each other, because a refused offset leaves the previous one in force: 8 is
  // taken, 6 is no multiple of four and -4 is negative, so 8 stays through both. Then 0 and 12 are
  // taken, and 3 leaves 12. Reordering the rows changes the kept values.
  const Case cases[] = {{8, 1, 8}, {6, 0, 8}, {-4, 0, 8}, {0, 1, 0}, {12, 1, 12}, {3, 0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(COM_SetDocWinDescOffset(c.offset), c.answer);
    EXPECT_EQ(COM_GetDocWinDescOffset(), c.kept);
    // The descriptor is the registered object's address plus the offset in bytes, so offset 8
    // gives object + 8.
    EXPECT_EQ(COM_GetDocWinDesc(&ref), object + c.kept);
  }
  // InitGUI clears all 16 bytes.
  ref.word2 = 7;
  // The words are filled first, and window still holds 0x4711, so the zeros below can only come
  // from COM_InitGUI.
  ref.word3 = 9;
  COM_InitGUI(&ref);
  EXPECT_EQ(ref.window, nullptr);
  EXPECT_EQ(ref.dc, nullptr);
  EXPECT_EQ(ref.word2, 0u);
  EXPECT_EQ(ref.word3, 0u);
}

// Adds one condition at a time: a frame, an MDI child, a registry entry, a child that is not
// minimised. Until the last is met the answer is null, and minimising withdraws it without
// touching the registry entry, so restoring is enough to get the object back.
TEST_F(Registry, ActiveDocumentWindowIsTheActiveMdiChildsObject) {
  EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "no frame";
  makeFrame();
  EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "no child";
  HWND child = makeChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "not registered";
  int object = 0;
  COM_RegisterHWnd(child, &object);
  EXPECT_EQ(COM_GetActiveDocwin(), &object);
  ShowWindow(child, SW_MINIMIZE);
  EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "minimised";
  ShowWindow(child, SW_RESTORE);
  EXPECT_EQ(COM_GetActiveDocwin(), &object);
  // The reference window's object.
  EXPECT_EQ(COM_GetRefDocwin(), nullptr);
  // The child is already registered, so storing it as the reference window is all the lookup
  // needs.
  COM_SetReferenceWnd(child);
  EXPECT_EQ(COM_GetRefDocwin(), &object);
  // Without a page nothing of the page is active.
  EXPECT_EQ(COM_GetActiveRasterElement(), nullptr);
  EXPECT_EQ(COM_GetActiveEditElement(), nullptr);
  EXPECT_EQ(COM_GetFirstElement(), nullptr);
  // The child and its registry entry still exist; the lookup starts at the frame variable and ends
  // there once that is null.
  COM_SetFrameWnd(nullptr);
  EXPECT_EQ(COM_GetActiveDocwin(), nullptr) << "the frame is gone";
}

// ---- The main program's callbacks ----

struct CallLog {
  // One line of text per callback, holding its name and the arguments it received.
  std::vector<std::string> calls;
};
// The callbacks are plain functions without a context argument, so they share this one log. It
// outlives a single test, and whoever counts calls has to clear it first.
CallLog& callLog() {
  static CallLog log;
  return log;
}

// The sizes are only logged, not applied. Each text takes six bytes with its terminator and fits
// the 128 and 512 byte buffers the test passes.
int32_t contentsData(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char* note, int32_t noteSize) {
  callLog().calls.push_back("data " + std::to_string(d) + " " + std::to_string(p) + " " + std::to_string(l) + " " +
                            std::to_string(size) + " " + std::to_string(noteSize));
  std::strcpy(text, "Zeile");
  std::strcpy(note, "Notiz");
  return 1;
}
int32_t contentsStatus(int32_t d, int32_t p, int32_t l, uint32_t* status) {
  callLog().calls.push_back("status " + std::to_string(d) + " " + std::to_string(p) + " " + std::to_string(l));
  status[0] = 0x55;
  // The callbacks' results all differ (1, 7, -3 and 5), so a forwarder wired to the wrong callback
  // shows up in its answer.
  return 7;
}
int32_t contentsCommand(int32_t d, int32_t p, int32_t l, int32_t code, intptr_t data) {
  callLog().calls.push_back("command " + std::to_string(d) + " " + std::to_string(p) + " " + std::to_string(l) +
                            " " + std::to_string(code) + " " + std::to_string(data));
  // A negative value shows that the forwarder passes the sign on and does not reduce the result to
  // yes or no.
  return -3;
}
int32_t pointAt(void* window) {
  // The address changes from run to run, so only null or not null is logged.
  callLog().calls.push_back(std::string("point ") + (window != nullptr ? "window" : "none"));
  return 5;
}
// This callback has no result and its forwarder answers 0 with or without it, so the log entry is
// the only proof that it ran.
void dropFiles(HDROP drop) { callLog().calls.push_back(std::string("drop ") + (drop != nullptr ? "handle" : "none")); }

TEST_F(Registry, ForwardersAnswerZeroWithoutCallbacksAndPassEverythingOnWithThem) {
  callLog().calls.clear();
  char text[128] = "x";
  char note[512] = "y";
  uint32_t status[8] = {};
  int window = 0;
  // The handle is just the address of a local variable; the callback compares it with null and
  // never opens it.
  auto* drop = reinterpret_cast<HDROP>(&window);
  struct Forwarder {
    const char* name;
    // One signature for all rows, with each row picking the arguments it needs. The lambdas must
    // stay without captures, or they no longer convert to this function pointer.
    int32_t (*call)(char*, char*, uint32_t*, void*, HDROP);
    int32_t withCallback;
    const char* logged;
  };
  const Forwarder table[] = {
      {"contents data",
       [](char* t, char* n, uint32_t*, void*, HDROP) { return COM_GetContentsData(1, 2, 3, t, 128, n, 512); }, 1,
       "data 1 2 3 128 512"},
      {"contents status", [](char*, char*, uint32_t* s, void*, HDROP) { return COM_GetContentsStatus(4, 0, 6, s); },
       7, "status 4 0 6"},
      {"contents command",
       [](char*, char*, uint32_t*, void*, HDROP) { return COM_ContentsCommand(1, 0, 0, 12, 99); }, -3,
       "command 1 0 0 12 99"},
      {"point at document", [](char*, char*, uint32_t*, void* w, HDROP) { return COM_PointAtDocument(w); }, 5,
       "point window"},
      {"drop files", [](char*, char*, uint32_t*, void*, HDROP d) { return COM_DropFiles(d); }, 0, "drop handle"},
  };
  for (const Forwarder& f : table) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.call(text, note, status, &window, drop), 0) << "none registered";
  }
  EXPECT_TRUE(callLog().calls.empty());
  // Without a callback the caller's buffers keep their content.
  EXPECT_STREQ(text, "x");
  ASSERT_EQ(COM_InitImgInterface(contentsData, contentsStatus, contentsCommand, pointAt, dropFiles), 0);
  for (const Forwarder& f : table) {
    SCOPED_TRACE(f.name);
    // Cleared for each row, so that exactly one call can be demanded of each forwarder.
    callLog().calls.clear();
    EXPECT_EQ(f.call(text, note, status, &window, drop), f.withCallback);
    ASSERT_EQ(callLog().calls.size(), 1u);
    EXPECT_EQ(callLog().calls[0], f.logged);
  }
  EXPECT_STREQ(text, "Zeile");
  EXPECT_STREQ(note, "Notiz");
  EXPECT_EQ(status[0], 0x55u);
  // Registering nothing takes them away again.
  COM_InitImgInterface(nullptr, nullptr, nullptr, nullptr, nullptr);
  callLog().calls.clear();
  EXPECT_EQ(COM_PointAtDocument(&window), 0);
  EXPECT_TRUE(callLog().calls.empty());
}

// ---- Requests to the frame and the tool windows ----

TEST_F(Registry, RequestsOfUnregisteredWindowsDoNothing) {
  EXPECT_EQ(COM_UpdateDetailWindow(), 0);
  EXPECT_EQ(COM_UpdateLineWidthWindow(), 0);
  EXPECT_EQ(COM_UpdateSymbolWnd(), 0);
  EXPECT_EQ(COM_InitMeasurementWnd(), 0);
  EXPECT_EQ(COM_UpdateMeasurementWnd(), 0);
  COM_UpdateReferenceWindow();
  // The answer 0 does not mean that a window was reached: these requests also give it when there
  // is nobody to receive them.
  EXPECT_EQ(COM_UI_BlockFloatWindows(1), 0);
  EXPECT_EQ(COM_ChangeLanguage(), 0);
  EXPECT_EQ(COM_CloseAllWindows(nullptr, nullptr, 1), 0);
  EXPECT_EQ(COM_ExternalLoad(nullptr, "a.tif", "", 0), 0);
  // Some requests are posted and arrive only when the queue runs. Without this the empty list
  // would prove nothing about them.
  plat_DriverRunUntilIdle();
  EXPECT_TRUE(uitest::received().empty());
}

TEST_F(Registry, ToolWindowsGetTheirMessages) {
  makeFrame();
  HWND symbol = COM_SetSymbolWnd(toolWindow("symbol"));
  HWND measurement = COM_SetMeasurementWnd(toolWindow("measurement"));
  HWND reference = COM_SetReferenceWnd(toolWindow("reference"));
  EXPECT_EQ(COM_UpdateSymbolWnd(), 0);
  EXPECT_EQ(COM_InitMeasurementWnd(), 0);
  EXPECT_EQ(COM_UpdateMeasurementWnd(), 0);
  COM_UpdateReferenceWindow();
  EXPECT_TRUE(uitest::received().empty()) << "posted, not sent";
  plat_DriverRunUntilIdle();
  EXPECT_EQ(receivedBy(symbol), (std::vector<Received>{{symbol, 1403, 0, 0}}));
  // The measurement window gets its requests as WM_COMMAND codes, in the order they were made:
  // initialise (1426), then update (1427). The symbol and reference windows get message numbers of
  // their own.
  EXPECT_EQ(receivedBy(measurement),
            (std::vector<Received>{{measurement, WM_COMMAND, 1426, 0}, {measurement, WM_COMMAND, 1427, 0}}));
  EXPECT_EQ(receivedBy(reference), (std::vector<Received>{{reference, 1043, 0, 0}}));
}

TEST_F(Registry, BlockingFloatWindowsDisablesThemAndTellsTheFrame) {
  makeFrame();
  HWND detail = COM_SetDetailWnd(toolWindow("detail"));
  HWND contents = COM_SetContentsWnd(toolWindow("contents"));
  HWND measurement = COM_SetMeasurementWnd(toolWindow("measurement"));
  // Only the switch values 0 and 1 are exercised as valid; 2 is refused before any message goes
  // out.
  EXPECT_EQ(COM_UI_BlockFloatWindows(2), -1);
  EXPECT_TRUE(uitest::received().empty());
  EXPECT_EQ(COM_UI_BlockFloatWindows(1), 0);
  EXPECT_FALSE(IsWindowEnabled(detail));
  EXPECT_FALSE(IsWindowEnabled(contents));
  EXPECT_TRUE(IsWindowEnabled(measurement)) << "not one of the floating windows";
  // Three notices arrive, numbered 1 to 3, although only two floating windows are registered here.
  // Code 37 reports blocking and 36 below reports release. They are there without running the
  // queue, unlike the posted requests above.
  EXPECT_EQ(receivedBy(frame_), (std::vector<Received>{{frame_, COM_FRAME_MSG, 37, 1},
                                                       {frame_, COM_FRAME_MSG, 37, 2},
                                                       {frame_, COM_FRAME_MSG, 37, 3}}));
  // Drops the three blocking notices, so the release can be compared as a complete list.
  uitest::received().clear();
  EXPECT_EQ(COM_UI_BlockFloatWindows(0), 0);
  EXPECT_TRUE(IsWindowEnabled(detail));
  EXPECT_EQ(receivedBy(frame_), (std::vector<Received>{{frame_, COM_FRAME_MSG, 36, 1},
                                                       {frame_, COM_FRAME_MSG, 36, 2},
                                                       {frame_, COM_FRAME_MSG, 36, 3}}));
}

TEST_F(Registry, ChangingTheLanguageTellsTheFrameAndEveryToolWindow) {
  makeFrame();
  HWND detail = COM_SetDetailWnd(toolWindow("detail"));
  HWND symbol = COM_SetSymbolWnd(toolWindow("symbol"));
  EXPECT_EQ(COM_ChangeLanguage(), 0);
  // The frame and the tool windows get the same message and code, 116.
  EXPECT_EQ(receivedBy(frame_), (std::vector<Received>{{frame_, COM_FRAME_MSG, 116, 0}}));
  EXPECT_EQ(receivedBy(detail), (std::vector<Received>{{detail, COM_FRAME_MSG, 116, 0}}));
  EXPECT_EQ(receivedBy(symbol), (std::vector<Received>{{symbol, COM_FRAME_MSG, 116, 0}}));
}

TEST_F(Registry, CloseAllAndExternalLoadHandTheFrameTheirBlocks) {
  makeFrame();
  // Makes the test frame answer -1 to code 114, the external load, so that the value
  // COM_ExternalLoad returns can be recognised as the frame's own.
  uitest::frameAnswers()[114] = -1;
  GuiRef a{}, b{};
  // The two handles only need to differ, to show that the references are not swapped on the way.
  a.window = reinterpret_cast<HWND>(0x11);
  b.window = reinterpret_cast<HWND>(0x22);
  EXPECT_EQ(COM_CloseAllWindows(&a, &b, 3), 0);
  EXPECT_EQ(uitest::lastCloseAll().first.window, a.window);
  EXPECT_EQ(uitest::lastCloseAll().second.window, b.window);
  EXPECT_EQ(uitest::lastCloseAll().value, 3);
  EXPECT_EQ(COM_ExternalLoad(&a, "/tmp/plan.tif", "zweite", 7), -1) << "the frame's answer";
  EXPECT_EQ(uitest::lastExternalLoad().guiRef.window, a.window);
  EXPECT_STREQ(uitest::lastExternalLoad().name, "/tmp/plan.tif");
  EXPECT_STREQ(uitest::lastExternalLoad().secondName, "zweite");
  EXPECT_EQ(uitest::lastExternalLoad().value, 7);
  // A name that does not fit its field is refused, not cut.
  uitest::received().clear();
  // Exactly as many characters as the field has bytes, so the terminator no longer fits: the
  // shortest name that must be refused.
  const std::string longName(COM_EXTERNAL_NAME_SIZE, 'n');
  EXPECT_EQ(COM_ExternalLoad(&a, longName.c_str(), "", 7), -1);
  // The frame was also set to answer -1, so the result above could have come from it. The empty
  // list is what shows that the refusal happened before anything was sent.
  EXPECT_TRUE(uitest::received().empty());
}

TEST_F(Registry, ShowingTheProgramShowsOrHidesTheFrame) {
  makeFrame();
  EXPECT_EQ(COM_UI_ShowTarvex(SW_HIDE), 0);
  EXPECT_FALSE(IsWindowVisible(frame_));
  EXPECT_EQ(COM_UI_ShowTarvex(SW_SHOW), 0);
  EXPECT_TRUE(IsWindowVisible(frame_));
}

// ---- Display facts ----

TEST_F(Registry, ColourModesFollowTheRecordAndTheScreen) {
  struct Case {
    int bits;
    int32_t monochrome;
    int32_t invert;
    int32_t mode;
  };
  // The mode is 1 for colour plus 4096 for inversion, so an inverted colour record on 32 bits
  // gives 4097. A monochrome record or a 2-colour screen removes the 1 but leaves the 4096.
  const Case cases[] = {
      {4, 0, 0, 1},     // colour record, 16-colour screen
      {1, 0, 0, 0},     // colour record, 2-colour screen
      {1, 0, 1, 4096},  // inverted on 2 colours
      {32, 0, 1, 4097}, {32, 1, 0, 0}, {32, 1, 1, 4096}, {8, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, monochrome " << c.monochrome << ", invert " << c.invert);
    plat_SetScreen(640, 480, c.bits, 96);
    DisplayBlock d{};
    d.dspMonochrome = c.monochrome;
    d.dspInvert = c.invert;
    EXPECT_EQ(COM_GetColourMap(&d), c.mode);
  }
  EXPECT_EQ(COM_GetColourMap(nullptr), -1);
  plat_SetScreen(640, 480, 4, 96);
  // Four bits per pixel give 2 to the power of 4, or 16 colours.
  EXPECT_EQ(COM_GetColourCount(), 16);
  plat_SetScreen(640, 480, 32, 96);
  EXPECT_EQ(COM_GetColourCount(), 256) << "no palette: 256";
}

TEST_F(Registry, InvertingAMapTogglesMonochromeAndSetsColour) {
  struct Case {
    int32_t mode;
    int32_t invertBefore;
    int32_t answer;
    int32_t invertAfter;
  };
  // In the monochrome modes 0 and 4096 the invert flag flips and its new value is the answer: flag
  // 1 becomes 0 and 0 is returned. In the colour modes 1 and 4097 the flag ends at 1 whatever it
  // was, and the answer equals the mode. An unknown mode such as 77 answers -1 and leaves the
  // record alone.
  const Case cases[] = {{0, 0, 1, 1},       {0, 1, 0, 0},       {4096, 1, 0, 0},  {1, 0, 1, 1},
                        {4097, 0, 4097, 1}, {4097, 1, 4097, 1}, {77, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", invert " << c.invertBefore);
    DisplayBlock d{};
    d.dspDisplayMode = c.mode;
    d.dspInvert = c.invertBefore;
    EXPECT_EQ(COM_MapInvert(&d), c.answer);
    EXPECT_EQ(d.dspInvert, c.invertAfter);
  }
}

TEST_F(Registry, AspectAndScreenSize) {
  plat_SetScreen(1000, 700, 32, 96);
  // Horizontal over vertical resolution: 120 / 60 gives the 2.0 expected below. Equal values could
  // not reveal a swapped division.
  plat_SetScreenResolution(120, 60);
  float aspect = 0.0f;
  EXPECT_EQ(COM_GetAspect(&aspect), 0);
  EXPECT_FLOAT_EQ(aspect, 2.0f);
  EXPECT_EQ(COM_GetAspect(nullptr), -1);
  EXPECT_EQ(COM_GetMaxScreenDim(), std::max(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)));
  EXPECT_GT(COM_GetMaxScreenDim(), 0);
}

TEST_F(Registry, CentringKeepsTheWindowOnTheScreen) {
  makeFrame();
  MoveWindow(frame_, 100, 100, 400, 300, FALSE);
  HWND dialog = toolWindow("dialog");
  struct Case {
    int width, height;
  };
  // The first dialog fits inside the frame, the second is larger than the screen.
  const Case cases[] = {{100, 50}, {5000, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    MoveWindow(dialog, 0, 0, c.width, c.height, FALSE);
    ASSERT_EQ(COM_CenterWindow(dialog), 0);
    RECT r{}, client{};
    GetWindowRect(dialog, &r);
    GetClientRect(frame_, &client);
    POINT origin{0, 0};
    // Centring is measured against the frame's client area, not its outer rectangle, so the client
    // origin has to be converted to screen coordinates first.
    ClientToScreen(frame_, &origin);
    EXPECT_EQ(r.right - r.left, c.width) << "the size stays";
    if (c.width < 400) {
      EXPECT_EQ(r.left, origin.x + (client.right - c.width) / 2);
      EXPECT_EQ(r.top, origin.y + (client.bottom - c.height) / 2);
    } else {
      // Centring 5000 pixels over a client area at most 400 wide would put the left edge at least
      // 2300 to the left of the client origin. The position is held at 0 and the size is not
      // reduced.
      EXPECT_EQ(r.left, 0) << "too wide: the left edge on the screen";
      EXPECT_EQ(r.top, 0);
    }
  }
  EXPECT_EQ(COM_CenterWindow(nullptr), -1);
}

TEST_F(Registry, CursorConfinement) {
  makeFrame();
  HWND w = toolWindow("drawing");
  MoveWindow(w, 50, 60, 200, 100, FALSE);
  ASSERT_EQ(COM_LockCurInWindow(w), 0);
  RECT clip{};
  GetClipCursor(&clip);
  POINT origin{0, 0};
  // The cursor clip is kept in screen coordinates, so the client origin is needed to compare the
  // two.
  ClientToScreen(w, &origin);
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(clip.left, origin.x);
  EXPECT_EQ(clip.right, origin.x + client.right);
  RECT inner{10, 10, 20, 30};
  ASSERT_EQ(COM_LockCurInRect(w, &inner), 0);
  // The caller's rectangle goes in with client coordinates and comes back in screen coordinates.
  // Passing it a second time without refilling it would add the origin twice.
  EXPECT_EQ(inner.left, origin.x + 10) << "converted in place";
  EXPECT_EQ(inner.bottom, origin.y + 30);
  GetClipCursor(&clip);
  EXPECT_EQ(clip.top, origin.y + 10);
  EXPECT_EQ(COM_UnclipDrawingArea(), 0);
  GuiRef ref{};
  // The reference is zeroed and holds no window, so there is no area to confine the cursor to.
  EXPECT_EQ(COM_ClipDrawingArea(&ref), -1);
}

TEST_F(Registry, WildCardsAndFlags) {
  struct Wild {
    const char* text;
    int32_t answer;
  };
  // Either * or ? makes a name wild; an empty or null name is simply not wild.
  const Wild wild[] = {{"*.tif", 1}, {"plan?.cal", 1}, {"plan.tif", 0}, {"", 0}, {nullptr, 0}};
  for (const Wild& w : wild) {
    EXPECT_EQ(COM_IsWild(w.text), w.answer) << (w.text != nullptr ? w.text : "null");
  }
  EXPECT_EQ(COM_IsDBIStartup(), 0);
  EXPECT_EQ(COM_SetDBIStartup(-77), -77);
  EXPECT_EQ(COM_IsDBIStartup(), -77) << "any value is kept";
  // The argument has no influence: whatever is passed, the stored DBI startup value comes back.
  for (int32_t any : {0, 1, -5}) EXPECT_EQ(COM_IsOEMStartup(any), -77) << any;  // the same flag
  // This flag is reduced to 0 or 1, so 42 becomes 1, while the mail flag below keeps the 3 it is
  // given.
  EXPECT_EQ(COM_SetIconicDialogs(42), 1);
  EXPECT_EQ(COM_GetIconicDialogs(), 1);
  EXPECT_EQ(COM_SetIconicDialogs(0), 0);
  EXPECT_EQ(COM_SetCMCMailSupport(3), 3);
  EXPECT_EQ(COM_IsCMCMailSupported(), 3);
  auto* system = systemPrefs();
  ASSERT_NE(system, nullptr);
  system->useCtl3d = 0;
  // This first call fixes the value, so the preference must be set to 0 before it.
  EXPECT_EQ(COM_UseCTL3D_DLL(), 0);
  system->useCtl3d = 1;
  EXPECT_EQ(COM_UseCTL3D_DLL(), 0) << "read once";
  // Drops the remembered value, and the next call reads the preference again and finds the 1.
  com_ResetState();
  EXPECT_EQ(COM_UseCTL3D_DLL(), 1);
}

// ---- The first loaded raster layer ----

TEST_F(Registry, LoadedRasterIsTheFirstRasterSiblingHoldingData) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  void* page = root;
  ASSERT_EQ(DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED), 0);
  // The order matters, since the checks below address the layers by index: 0 is the edit layer, 1
  // to 3 are raster layers.
  const uint32_t kinds[] = {DOC_LAYER_EDIT, DOC_LAYER_RASTER, DOC_LAYER_RASTER2, DOC_LAYER_RASTER};
  std::vector<ElsData*> layers;
  void* after = page;
  for (uint32_t kind : kinds) {
    auto* l = static_cast<ElsData*>(DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, kind, 3, 0));
    ASSERT_NE(l, nullptr);
    // The first layer goes in after the page itself and each later one after its predecessor,
    // which makes the sibling order the same as the order of kinds.
    ASSERT_EQ(OBJ_InsertObject(page, after, l), 0);
    after = l;
    layers.push_back(l);
  }
  int data = 0;
  EXPECT_EQ(COM_GetLoadedRaster(layers[0]), nullptr) << "no raster layer holds data";
  // Layer 1 stays empty on purpose: the search has to pass over it and stop at layer 2.
  layers[2]->dataObject = &data;
  layers[3]->dataObject = &data;
  EXPECT_EQ(COM_GetLoadedRaster(layers[0]), layers[2]) << "kind 10 counts, the empty raster does not";
  EXPECT_EQ(COM_GetLoadedRaster(layers[3]), layers[2]) << "from the first sibling";
  layers[1]->dataObject = &data;
  // Layer 1 now holds data and comes before layer 2, so it wins, even though the search was
  // started from the last layer.
  EXPECT_EQ(COM_GetLoadedRaster(layers[3]), layers[1]);
  EXPECT_EQ(COM_GetLoadedRaster(nullptr), nullptr);
  // The data pointers refer to a local variable. They are cleared before the layers are destroyed,
  // so that the destruction does not meet an address it cannot release.
  for (size_t i = 1; i < layers.size(); ++i) layers[i]->dataObject = nullptr;
  // Without a parent the search starts at the layer itself.
  auto* alone = static_cast<ElsData*>(DOC_CreateLayer("A", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_NE(alone, nullptr);
  alone->dataObject = &data;
  EXPECT_EQ(COM_GetLoadedRaster(alone), alone);
  alone->dataObject = nullptr;
  // This layer was never inserted under the page, so destroying the root would not reach it.
  OBJ_DestroyObject(alone);
  OBJ_DestroyObject(root);
}

}  // namespace
