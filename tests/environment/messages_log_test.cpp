// The error log: login, modes, byte-exact records in TARVEX.LOG, the start
// header in the login file, plain lines, and the reports that choose between
// record and box.
#include "messages_fixture.h"

namespace {

// The fixture's kNow as ctime prints it in UTC, without the line end: 315626635 is 93835 s after
// the start of 1980, which is one day, 2 h, 3 min and 55 s. Change both together.
const char* kStamp = "Wed Jan 02 02:03:55 1980";

}  // namespace

TEST_F(MessagesTest, LogRecordWithSourceSuffixIsByteExact) {
  // Mode 14 is 2 + 4 + 8: boxes, log and the source suffix in records.
  ASSERT_EQ(MSG_Login("start.log", 14), 0);
  // The start header written at login does not count as use; only a written record sets this.
  EXPECT_EQ(MSG_LogUsed(), 0);
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "flrutil", 458), 0);
  // A record opens with its own two line ends and closes without one, so records can simply be
  // appended. Routine -1 is printed unsigned, as 4294967295.
  std::string expected = std::string("\r\n\r\nLOG: ") + kStamp + ",  Task " + pid() +
                         ",  Routine 4294967295 -- flrutil #458\r\n"
                         "   Nachricht ist 'Kein Dateiname angegeben.'";
  EXPECT_EQ(readFile("TARVEX.LOG"), expected);
  EXPECT_EQ(MSG_LogUsed(), 1);
  // The start header went to the login file, with ctime's line end.
  EXPECT_EQ(readFile("start.log"),
            std::string("\r\nFehler: System Prüfdatei Startzeit: ") + kStamp + "\n");
}

// Records and a login file named without a full path lie in the user's
// configuration folder: a run from another folder writes nothing there.
TEST_F(MessagesTest, LogFilesLieInTheUserFolderNotTheCurrentOne) {
  tarvex::test::TempDir elsewhere{"tarvex-cwd"};
  // Declared after the directory, so it goes out of scope before the directory does.
  tarvex::test::CurrentDir here(elsewhere.path());
  ASSERT_EQ(MSG_Login("start.log", 14), 0);
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "flrutil", 458), 0);
  // Message arguments are pointer-width integers, so a string is passed as its address. The plain
  // line goes to the login file, while the record above goes to TARVEX.LOG.
  EXPECT_EQ(MSG_LogMsgLine(2524, reinterpret_cast<intptr_t>("plain text"), 0), 0);
  EXPECT_NE(readFile(dir_ + "/TARVEX.LOG").find("Kein Dateiname angegeben."), std::string::npos);
  EXPECT_NE(readFile(dir_ + "/start.log").find("plain text"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing in the current folder";
  // A full path is taken as it stands.
  msg_ResetState();
  const std::string full = elsewhere / "full.log";
  ASSERT_EQ(MSG_Login(full.c_str(), 4), 0);
  EXPECT_EQ(MSG_LogMsgLine(2524, reinterpret_cast<intptr_t>("at its place"), 0), 0);
  EXPECT_NE(readFile(full).find("at its place"), std::string::npos);
}

TEST_F(MessagesTest, ErrorAndWarningRecordsCarryTheCode) {
  ASSERT_EQ(MSG_Login("start.log", 6), 0);  // boxes and log, no suffix
  plat_ScriptMessageBox(IDOK);
  // With mode 6 one call both writes the record and shows the box, and the button pressed is the
  // result. The source name and line are passed, but without bit 8 they stay out of the record.
  EXPECT_EQ(MSG_DispError_Named(502, -508, 2438, 0, 0, "flrfile", 10), MSG_ANSWER_OK);
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(MSG_DispWarning_Named(-1, 7, 2434, 3, 0, "x", 1), MSG_ANSWER_CANCEL);
  std::string expected = std::string("\r\n\r\nERROR: ") + kStamp + ",  Task " + pid() +
                         ",  Routine 502,  Error -508\r\n   Nachricht ist 'Fehler beim Suchen in der Datei'" +
                         "\r\n\r\nWARNING: " + kStamp + ",  Task " + pid() +
                         ",  Routine 4294967295,  Warning 7\r\n"
                         "   Nachricht ist 'Ungültiger Datei Öffnungsmodus -> 3'";
  EXPECT_EQ(readFile("TARVEX.LOG"), expected);
}

TEST_F(MessagesTest, IdWithoutTextIsReportedAsNoInformation) {
  ASSERT_EQ(MSG_Login("start.log", 4), 0);
  // Id 3659 has no text; the record is still written, with a substitute text, and the call
  // succeeds.
  EXPECT_EQ(MSG_LogMsg_Named(0, 2659 + 1000, 0, 0, "x", 1), 0);
  std::string log = readFile("TARVEX.LOG");
  EXPECT_NE(log.find("Nachricht ist 'Keine Information verfügbar.'"), std::string::npos) << log;
}

TEST_F(MessagesTest, BeforeLoginABoxIsShownAndNoRecordWritten) {
  MSG_SetProductName("Tarvex");
  int before = plat_MessageBoxCount();
  EXPECT_EQ(MSG_GetCurMode(), -1);
  // Without any login the report falls back to a box, so an early error still reaches the user.
  EXPECT_EQ(MSG_DispError_Named(-1, -1, 1135, 0, 0, "x", 1), MSG_ANSWER_OK);
  EXPECT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Tarvex: Fehler");
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Das Bild ist zu groß für dieses Dateiformat.");
  EXPECT_EQ(plat_LastMessageBoxType(0), MB_ICONHAND | MB_TASKMODAL);
  EXPECT_FALSE(exists("TARVEX.LOG"));
  // A plain log call does nothing without a log.
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "x", 1), 0);
  EXPECT_FALSE(exists("TARVEX.LOG"));
}

TEST_F(MessagesTest, ExistingLogFileWithoutAppendFlagLeavesLoggingOff) {
  { std::ofstream("old.log") << "old"; }
  // Login succeeds even though the file exists and append bit 16 is missing. It only leaves
  // logging off, which keeps the old content untouched.
  ASSERT_EQ(MSG_Login("old.log", 14), 0);
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "x", 1), 0);
  EXPECT_FALSE(exists("TARVEX.LOG"));
  EXPECT_EQ(readFile("old.log"), "old");
}

TEST_F(MessagesTest, AppendFlagAddsTheHeaderToAnExistingFile) {
  { std::ofstream("old.log") << "old"; }
  // Mode 30 is the 14 of the test above plus append bit 16. The header starts with its own line
  // end, which separates it from the old text.
  ASSERT_EQ(MSG_Login("old.log", 30), 0);
  EXPECT_EQ(readFile("old.log"),
            std::string("old\r\nFehler: System Prüfdatei Startzeit: ") + kStamp + "\n");
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "x", 1), 0);
  EXPECT_TRUE(exists("TARVEX.LOG"));
}

TEST_F(MessagesTest, LoginWithoutLogFlagStillAllowsRecordsAfterModeChange) {
  // Mode 2 lacks log bit 4, so the named file is not even created.
  ASSERT_EQ(MSG_Login("never.log", 2), 0);
  EXPECT_FALSE(exists("never.log"));
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "x", 1), 0);
  EXPECT_FALSE(exists("TARVEX.LOG"));
  // The new mode replaces the old one and is not merged with it: the result is 4, not 6.
  ASSERT_EQ(MSG_ChangeMode(4), 0);
  EXPECT_EQ(MSG_GetCurMode(), 4);
  EXPECT_EQ(MSG_LogMsg_Named(-1, 2440, 0, 0, "x", 1), 0);
  EXPECT_TRUE(exists("TARVEX.LOG"));
}

TEST_F(MessagesTest, TimedErrorWritesAnEmptySourceAndLineOne) {
  ASSERT_EQ(MSG_Login("start.log", 12), 0);  // log with suffix, no boxes
  EXPECT_EQ(MSG_DispTimedError(-1, -1, 2440, 5, 0, 0), 0);
  std::string log = readFile("TARVEX.LOG");
  EXPECT_NE(log.find("Error -1 --  #1\r\n"), std::string::npos) << log;
}

TEST_F(MessagesTest, FailedRecordWriteSuppressesTheBox) {
  ASSERT_EQ(mkdir("TARVEX.LOG", 0700), 0);  // a directory cannot be opened for writing
  ASSERT_EQ(MSG_Login("start.log", 6), 0);
  int before = plat_MessageBoxCount();
  // When the log cannot be opened, the error code takes the place of the box answer and no box
  // appears, even though bit 2 is set.
  EXPECT_EQ(MSG_DispError_Named(-1, -1, 2440, 0, 0, "x", 1), MSG_ERR_LOGFILE);
  EXPECT_EQ(plat_MessageBoxCount(), before);
}

TEST_F(MessagesTest, ARecordTheDiskCannotTakeStillShowsTheBox) {
  ASSERT_EQ(MSG_Login("start.log", 6), 0);
  const int before = plat_MessageBoxCount();
  // Switched on only after login, so that the start header is written normally. Unlike a log that
  // cannot be opened, a failed write does not hold back the box, and the log does not count as
  // used.
  plat_FailEveryNthWrite(1);  // the disk is full: the log opens, nothing can be written
  EXPECT_EQ(MSG_DispError_Named(-1, -1, 2440, 0, 0, "x", 1), MSG_ANSWER_OK);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_EQ(MSG_LogUsed(), 0);
}

TEST_F(MessagesTest, LogLineGoesToTheLoginFile) {
  ASSERT_EQ(MSG_Login("start.log", 4), 0);
  // The header is kept as the base for the comparison below.
  std::string header = readFile("start.log");
  EXPECT_EQ(MSG_LogMsgLine(2524, reinterpret_cast<intptr_t>("plain text"), 0), 0);
  EXPECT_EQ(MSG_LogMsgLine(1445, 77, 0), 0);
  // Plain lines are joined without any line end between them; a caller who wants one has to put it
  // into the text.
  EXPECT_EQ(readFile("start.log"), header + "plain textQMF Datei Fehler: Unbekannter Eintrag. Wert = 77");
  EXPECT_FALSE(exists("TARVEX.LOG"));
  // The file has to go before a directory can take its name. The next line then fails, because the
  // login file is opened anew for it.
  ASSERT_EQ(unlink("start.log"), 0);
  ASSERT_EQ(mkdir("start.log", 0700), 0);
  EXPECT_EQ(MSG_LogMsgLine(2524, reinterpret_cast<intptr_t>("x"), 0), MSG_ERR_LOGFILE);
}

TEST_F(MessagesTest, ModesAndLoginTable) {
  // Without a login there is no entry to change or remove, so both calls are refused with -1.
  EXPECT_EQ(MSG_ChangeMode(2), -1);
  EXPECT_EQ(MSG_Logout(), -1);
  EXPECT_EQ(MSG_LogUsed(), 0);
  ASSERT_EQ(MSG_Login(nullptr, 2), 0);
  EXPECT_EQ(MSG_GetCurMode(), 2);
  // Clears only the box bit and would keep any others; here 2 & ~2 leaves 0, which is still a
  // valid mode and differs from the -1 of no login.
  EXPECT_EQ(MSG_ChangeMode(MSG_GetCurMode() & ~2), 0);
  EXPECT_EQ(MSG_GetCurMode(), 0);
  // Without box and log bits a report does nothing.
  int before = plat_MessageBoxCount();
  EXPECT_EQ(MSG_DispError_Named(-1, -1, 2440, 0, 0, "x", 1), 0);
  EXPECT_EQ(MSG_DispInfo(2440, 0, 0, 0), 0);
  EXPECT_EQ(plat_MessageBoxCount(), before);
  // Logout must free its entry: if it stayed taken, the loop below would already fail at its 128th
  // login.
  EXPECT_EQ(MSG_Logout(), 0);
  EXPECT_EQ(MSG_GetCurMode(), -1);
  // The table holds 128 entries; the 129th login is refused.
  for (int i = 0; i < MSG_LOGIN_ENTRIES; ++i) ASSERT_EQ(MSG_Login(nullptr, 2), 0) << i;
  EXPECT_EQ(MSG_Login(nullptr, 2), -1);
}
