// Extension programs, converters and libraries: argv arrays instead of shell
// command lines, time limits, failures logged; timing statistics in the log.
#include <string>

#include "text_fixture.h"

namespace {

// Runs the program starter, the library loader, the progress box and the timers against a platform
// layer whose spawns can be recorded and whose clock can be set by hand. A recorded spawn is its
// argv joined by line feeds, which makes the borders between arguments visible. Recorder and clock
// are switched by free functions and outlive a fixture object, so the teardown turns both off
// before the base fixture goes. Tests that look into a log first open it with MSG_Login and read
// the file back afterwards.
class ProgramsTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    qel_ResetFrame();
  }
  void TearDown() override {
    plat_SetSpawnRecorder(0);
    plat_UseVirtualClock(0, 0, 0);
    qel_ResetFrame();
    TextTest::TearDown();
  }
  // Null means that no spawn was recorded at this index. It must not reach the std::string
  // constructor, so a marker text takes its place.
  static std::string recorded(int index) {
    const char* text = plat_RecordedSpawn(index);
    return text ? text : "(none)";
  }
  std::string log() const { return readFile(path("run.log")); }
};

}  // namespace

TEST_F(ProgramsTest, AutoRunStartsEachProgramFromAnArgv) {
  // The key is the program and the value its arguments. "{none}" and an empty value add no
  // argument, quotes hold "b c" together, and shell signs are plain text: "$(touch hacked)" just
  // splits at its blank.
  writeFile("TARVEX.INI",
            "[Session]\r\nx=1\r\n"
            "[AutoRun]\r\n"
            "/opt/ext/viewer={none}\r\n"
            "helper=-a \"b c\" $(touch hacked) ;ls\r\n"
            "plain=\r\n");
  ASSERT_EQ(QEL_SetINIFilename(path("TARVEX.INI").c_str()), 0);
  plat_SetSpawnRecorder(1);
  EXPECT_EQ(QEL_StartExtensions(), 0);
  EXPECT_EQ(recorded(0), "/opt/ext/viewer");
  EXPECT_EQ(recorded(1), "helper\n-a\nb c\n$(touch\nhacked)\n;ls");
  EXPECT_EQ(recorded(2), "plain");
  // Three spawns and no fourth: x=1 from the [Session] section was not started.
  EXPECT_EQ(recorded(3), "(none)");
  EXPECT_EQ(QEL_StopExtensions(), 0);
}

TEST_F(ProgramsTest, AutoRunKeyNamingAnExistingFileWithBlanks) {
  // The file has to exist before the start, because the key contains a blank and is to be taken
  // whole as the program's path.
  writeFile("my tool", "");
  writeFile("TARVEX.INI", "[AutoRun]\r\n" + path("my tool") + "=--flag\r\n");
  ASSERT_EQ(QEL_SetINIFilename(path("TARVEX.INI").c_str()), 0);
  plat_SetSpawnRecorder(1);
  EXPECT_EQ(QEL_StartExtensions(), 0);
  EXPECT_EQ(recorded(0), path("my tool") + "\n--flag");
}

TEST_F(ProgramsTest, AutoRunFailureIsLogged) {
  ASSERT_EQ(MSG_Login(path("run.log").c_str(), MSG_MODE_LOG), 0);
  writeFile("TARVEX.INI", "[AutoRun]\r\n/nonexistent/tarvex-ext=1\r\n");
  ASSERT_EQ(QEL_SetINIFilename(path("TARVEX.INI").c_str()), 0);
  // A program that cannot be started does not change the answer; the failure shows up in
  // TARVEX.LOG, with the program and its arguments.
  EXPECT_EQ(QEL_StartExtensions(), 0);
  EXPECT_NE(readFile(path("TARVEX.LOG")).find("Fehler beim Starten des Konverters /nonexistent/tarvex-ext 1."),
            std::string::npos)
      << readFile(path("TARVEX.LOG"));
}

TEST_F(ProgramsTest, SpawnWaitRunsAndWaits) {
  plat_SetSpawnRecorder(1);
  EXPECT_EQ(QEL_OS_SpawnWait("conv -o \"out file.png\" in.gif", "in.gif", 0, 0), 0);
  // The input name is given twice, in the command and as the second parameter, yet it reaches the
  // argv once.
  EXPECT_EQ(recorded(0), "conv\n-o\nout file.png\nin.gif");
  plat_SetSpawnRecorder(0);

  writeFile("script.sh", "");
  EXPECT_EQ(QEL_OS_SpawnWait(("/bin/cp /dev/null " + path("made")).c_str(), "", 0, 0), 0);
  // The file is looked for right after the call, so it is there only if the call waited for the
  // copy to finish.
  EXPECT_EQ(access(path("made").c_str(), F_OK), 0);
  EXPECT_EQ(QEL_OS_SpawnWait("/nonexistent/converter", "", 0, 0), -1);
  EXPECT_EQ(QEL_OS_SpawnWait("", "", 0, 0), -1);
}

TEST_F(ProgramsTest, SpawnWaitStopsAtTheTimeLimit) {
  qel_SetSpawnTimeLimit(200);
  // Left alone, the sleep would end normally after 20 seconds, so -1 shows that the limit cut in.
  EXPECT_EQ(QEL_OS_SpawnWait("/bin/sleep 20", "", 0, 0), -1);
}

TEST_F(ProgramsTest, SpawnWaitArgvTakesEachArgumentWhole) {
  const std::string out = path("out.txt");
  // The bar in the format marks where one argument ends. A shell in between would split the blank,
  // strip the quotes and run $(x).
  const char* echo[] = {"printf", "%s|%s", "two words", "\"q\" $(x)", nullptr};
  // Starts at a value no case expects, so an exit code that was not stored cannot pass as 0.
  int32_t code = -5;
  EXPECT_EQ(qel_OS_SpawnWaitArgv(echo, out.c_str(), "x", &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(out), "two words|\"q\" $(x)");
  const char* fails[] = {"false", nullptr};
  // The answer tells whether the program ran, and the code tells how it ended: "false" runs
  // properly and exits with 1.
  EXPECT_EQ(qel_OS_SpawnWaitArgv(fails, nullptr, "", &code), 0) << "it ran";
  EXPECT_EQ(code, 1);
  const char* missing[] = {"/nonexistent/converter", nullptr};
  EXPECT_EQ(qel_OS_SpawnWaitArgv(missing, nullptr, "", &code), -1);
  EXPECT_EQ(qel_OS_SpawnWaitArgv(nullptr, nullptr, "", nullptr), -1);
  qel_SetSpawnTimeLimit(200);
  const char* sleeps[] = {"/bin/sleep", "20", nullptr};
  EXPECT_EQ(qel_OS_SpawnWaitArgv(sleeps, nullptr, "", &code), -1);
  EXPECT_EQ(code, -1);
}

TEST_F(ProgramsTest, LoadLibraryByName) {
  HMODULE m = QEL_LoadLibrary("libm.so.6");
  EXPECT_NE(m, nullptr);
  // EXPECT_NE goes on after a failure, so the handle is tested again before it is freed.
  if (m) FreeLibrary(m);
  EXPECT_EQ(QEL_LoadLibrary("/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(QEL_LoadLibrary(nullptr), nullptr);
}

TEST_F(ProgramsTest, ProgressCallsPassOnToTheDialogs) {
  // The progress box answers a handle; a second start while it is open -1;
  // its end closes it.
  const intptr_t box = QEL_UPDATE_Start(1350, "x", 0, 0);
  EXPECT_GT(box, 0);
  EXPECT_EQ(QEL_UPDATE_Start(1350, "y", 0, 0), -1);
  EXPECT_EQ(QEL_UPDATE_End(box), 0);
}

TEST_F(ProgramsTest, TimingOffAnswersMinusOne) {
  EXPECT_EQ(QEL_TIME_Start(2, "x"), -1);
  EXPECT_EQ(QEL_TIME_Stop(2), -1);
  EXPECT_EQ(QEL_TIME_Write(2), -1);
  EXPECT_EQ(QEL_TIME_Close(), -1);
  // A mask of 0 is accepted but leaves timing off, so the next start still answers -1.
  EXPECT_EQ(QEL_TIME_Init(0), 0);
  EXPECT_EQ(QEL_TIME_Start(2, "x"), -1);
}

TEST_F(ProgramsTest, TimersCountAndLog) {
  ASSERT_EQ(MSG_Login(path("run.log").c_str(), MSG_MODE_LOG), 0);
  plat_UseVirtualClock(1, 1000, 0);
  // The mask is 0x8006: bits 1, 2 and 15. Start, Stop and Write take such masks, while
  // qel_GetTimer takes the bit number, so mask 2 is timer 1. Timer 15 runs from here on without a
  // start of its own.
  ASSERT_EQ(QEL_TIME_Init(0x8002 | 0x4), 0);
  uint32_t active, pending, starts, since, total;
  const char* name;
  ASSERT_EQ(qel_GetTimer(15, &active, &pending, &starts, &since, &total, &name), 0);
  EXPECT_EQ(active, 1u);
  EXPECT_STREQ(name, "System");

  // Two starts without a stop: two starts, the first tick and name kept.
  EXPECT_EQ(QEL_TIME_Start(2, "open"), 0);
  plat_AdvanceClock(100);
  EXPECT_EQ(QEL_TIME_Start(2, "again"), 0);
  plat_AdvanceClock(150);
  EXPECT_EQ(QEL_TIME_Stop(2), 0x8006);
  qel_GetTimer(1, &active, &pending, &starts, &since, &total, &name);
  EXPECT_EQ(starts, 2u);
  // 100 + 150 ticks, counted from the first start.
  EXPECT_EQ(since, 250u);
  EXPECT_STREQ(name, "open");
  // Bit 0 is not in the mask given to Init: the call answers 0, but nothing is counted.
  EXPECT_EQ(QEL_TIME_Start(1, "never enabled"), 0);
  qel_GetTimer(0, &active, &pending, &starts, &since, &total, &name);
  EXPECT_EQ(starts, 0u);

  EXPECT_EQ(QEL_TIME_Start(4, "paint"), 0);
  // Writing moves the 250 ticks of timer 1 into its total and clears the running values. "paint"
  // has not been stopped yet, so it gets an error line.
  EXPECT_EQ(QEL_TIME_Write(2 | 4), 0);
  qel_GetTimer(1, &active, &pending, &starts, &since, &total, &name);
  EXPECT_EQ(total, 250u);
  EXPECT_EQ(since, 0u);
  EXPECT_EQ(pending, 0u);
  // Stopped but not written again before Close, which causes the "still pending" line checked
  // below.
  EXPECT_EQ(QEL_TIME_Stop(4), 0x8006);
  plat_AdvanceClock(50);
  EXPECT_EQ(QEL_TIME_Close(), 0);

  const std::string text = log();
  EXPECT_NE(text.find("\r\nTIME LOG: TIMING ,                open,      Load,   250"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nTIME LOG: ***ERROR*** paint Paint is still active on Write."),
            std::string::npos);
  // The system timer covers all the clock was advanced: 100 + 150 + 50 = 300.
  EXPECT_NE(text.find("\r\nTIME LOG: TIMING ,              System,    System,   300"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nTIME LOG: \r\nTIME LOG: TIMING Totals:\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nTIME LOG: TOTAL Timer,       Load, time    250, Num Starts 2"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nTIME LOG: ***ERROR*** paint Paint is still pending a write on Close."),
            std::string::npos);
  EXPECT_NE(text.find("\r\nTIME LOG: TOTAL Timer,     System, time    300, Num Starts 1"),
            std::string::npos);
}
