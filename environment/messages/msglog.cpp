/* The error log and the reporting functions. A process logs in with its
 * mode; reports then append LOG, ERROR and WARNING records to "TARVEX.LOG"
 * and show boxes as the mode asks. The log file named at login gets the
 * start header and plain lines. Both lie in the user's configuration folder
 * (the Windows directory) unless the login names a full path: a program or
 * test run from another folder never writes there. No file stays open
 * between writes. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "msgstate.h"
#include "tarvex_messages.h"

namespace msg {

namespace {

constexpr uint32_t kErrorBox = MSG_BOX_STOP | 16 | MSG_BOX_TASKMODAL;  // 49
constexpr uint32_t kWarningBox = MSG_BOX_EXCLAMATION | MSG_BOX_TASKMODAL | MSG_BOX_OKCANCEL;  // 98
constexpr const char* kRecordFile = "TARVEX.LOG";
constexpr size_t kLoginFileMax = 527;

// The standard library's ctime text of the current local time (day of the
// month with two digits, as in "Wed Jan 02 02:03:55 1980"), with or without
// the line end.
std::string timeStamp(bool lineEnd) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = plat_Time();
  struct tm t {};
  if (!localtime_r(&now, &t)) return lineEnd ? "\n" : "";
  char buf[64];
  snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d%s", kDays[(t.tm_wday % 7 + 7) % 7],
           kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
           t.tm_year + 1900, lineEnd ? "\n" : "");
  return buf;
}

std::string formatWith(const char* fmt, const intptr_t* args, int count) {
  char buf[MSG_TEXT_SIZE * 2];
  int n = msg_FormatText(buf, sizeof buf, fmt, args, count);
  return std::string(buf, static_cast<size_t>(n));
}

// A log file's name as it is opened: a name that is not a full path lies
// in the user's configuration folder, never in the current one.
std::string inUserFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return name;
  char folder[QEL_PATH_SIZE] = {};
  const UINT n = GetWindowsDirectory(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return name;
  return std::string(folder, n) + "/" + name;
}

// An open file appended to and closed when the scope ends.
class AppendFile {
 public:
  AppendFile(const char* name, DWORD disposition) {
    if (name && *name)
      handle_ = CreateFile(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ok()) SetFilePointer(handle_, 0, nullptr, FILE_END);
  }
  ~AppendFile() {
    if (ok()) CloseHandle(handle_);
  }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  bool ok() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  bool write(const std::string& text) {
    DWORD written = 0;
    if (text.empty()) return true;
    return WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
  }

 private:
  HANDLE handle_ = nullptr;
};

// Opens the log at the first login that asks for it: creates the file (or,
// with the append flag, opens an existing one) and writes the start header.
int openLogFile(const char* name, int32_t flags) {
  State& s = state();
  s.loginFile = inUserFolder(std::string(name ? name : "", name ? std::min(std::strlen(name), kLoginFileMax) : 0));
  AppendFile file(s.loginFile.c_str(), (flags & MSG_MODE_APPEND) ? OPEN_ALWAYS : CREATE_NEW);
  if (!file.ok()) return 0;
  const char* header = msg_TableText(MSG_LOG_START_TIME);
  if (!header) return 0;
  std::string stamp = timeStamp(true);
  intptr_t args[] = {reinterpret_cast<intptr_t>(stamp.c_str())};
  if (!file.write(formatWith(header, args, 1))) return 0;
  return 1;
}

// Appends one record: the header with time stamp, process, routine (and the
// code for errors and warnings), the source suffix when asked for at login,
// and the message line.
int writeLogRecord(uint32_t headerId, const std::string& text, int32_t routine, int32_t code,
                   const char* file, int32_t line) {
  State& s = state();
  AppendFile log(inUserFolder(kRecordFile).c_str(), OPEN_ALWAYS);
  if (!log.ok()) return MSG_ERR_LOGFILE;
  const char* header = msg_TableText(headerId);
  if (!header) return MSG_ERR_NOTEXT;
  std::string stamp = timeStamp(false);
  intptr_t args[] = {reinterpret_cast<intptr_t>(stamp.c_str()),
                     static_cast<intptr_t>(GetCurrentProcessId()), static_cast<intptr_t>(routine),
                     static_cast<intptr_t>(code)};
  std::string record = formatWith(header, args, headerId == MSG_LOG_RECORD_LOG ? 3 : 4);
  if (s.suffix) {
    intptr_t where[] = {reinterpret_cast<intptr_t>(file ? file : ""), static_cast<intptr_t>(line)};
    record += formatWith(" -- %s #%d", where, 2);
  }
  const char* lineText = msg_TableText(MSG_LOG_RECORD_MESSAGE);
  if (!lineText) return MSG_ERR_NOTEXT;
  intptr_t textArg[] = {reinterpret_cast<intptr_t>(text.c_str())};
  // Only a log that cannot be opened fails the record: on a full disk the
  // record is lost, but the report's box is still shown (it may be the one
  // that tells the user the disk is full).
  if (log.write(record) && log.write(formatWith(lineText, textArg, 1))) {
    if (LoginEntry* e = callerEntry()) e->logged = 1;
  }
  return 0;
}

enum class Kind { Error, Warning };

// The common steps of error and warning reports, timed or not.
int report(Kind kind, int32_t routine, int32_t code, uint32_t msgid, intptr_t a1, intptr_t a2,
           const char* file, int32_t line, int32_t seconds, bool timed) {
  State& s = state();
  ++s.reports;
  int32_t mode = callerMode();
  bool logIt = s.logState == 1 && (mode & MSG_MODE_LOG);
  bool boxIt = (mode & MSG_MODE_BOX) != 0;
  if (!logIt && !boxIt) return 0;
  std::string text = formatMessage(msgid, a1, a2);
  if (logIt) {
    int r = writeLogRecord(kind == Kind::Error ? MSG_LOG_RECORD_ERROR : MSG_LOG_RECORD_WARNING, text, routine,
                           code, file, line);
    if (r != 0) return r;
  }
  if (!boxIt) return 0;
  uint32_t title = kind == Kind::Error ? MSG_BOX_ERROR_TITLE : MSG_BOX_WARNING_TITLE;
  uint32_t flags = kind == Kind::Error ? kErrorBox : kWarningBox;
  return timed ? showTimedBox(title, seconds, text, flags) : showBox(title, text, flags);
}

}  // namespace

State& state() {
  static State s;
  return s;
}

LoginEntry* callerEntry() {
  uint32_t pid = GetCurrentProcessId();
  for (LoginEntry& e : state().logins)
    if (e.process != 0 && e.process == pid) return &e;
  return nullptr;
}

int32_t callerMode() {
  LoginEntry* e = callerEntry();
  return e ? e->mode : -1;
}

std::string formatMessage(uint32_t msgid, intptr_t a1, intptr_t a2) {
  const char* text = msg_TableText(msgid);
  if (!text) text = msg_TableText(MSG_NO_INFORMATION);
  if (!text) text = "";
  intptr_t args[] = {a1, a2};
  char buf[MSG_TEXT_SIZE];
  int n = msg_FormatText(buf, sizeof buf, text, args, 2);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace msg

using namespace msg;

extern "C" {

TARVEX_API int MSG_Login(const char* logFile, int32_t flags) {
  State& s = state();
  if (s.logState == 0) {
    if (!(flags & MSG_MODE_LOG)) s.logState = 1;
    else s.logState = openLogFile(logFile, flags);
  }
  s.suffix = (flags & MSG_MODE_SOURCE) != 0;
  for (LoginEntry& e : s.logins) {
    if (e.process == 0) {
      e.process = GetCurrentProcessId();
      e.mode = flags;
      e.logged = 0;
      return 0;
    }
  }
  return -1;
}

TARVEX_API int MSG_Logout(void) {
  LoginEntry* e = callerEntry();
  if (!e) return -1;
  *e = LoginEntry{};
  return 0;
}

TARVEX_API int MSG_ChangeMode(int32_t flags) {
  LoginEntry* e = callerEntry();
  if (!e) return -1;
  e->mode = flags;
  return 0;
}

TARVEX_API int32_t MSG_GetCurMode(void) { return callerMode(); }

TARVEX_API int MSG_LogUsed(void) {
  LoginEntry* e = callerEntry();
  return e ? static_cast<int>(e->logged) : 0;
}

TARVEX_API int MSG_LogMsg_Named(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2,
                                const char* file, int32_t line) {
  if (!(state().logState == 1 && (callerMode() & MSG_MODE_LOG))) return 0;
  return writeLogRecord(MSG_LOG_RECORD_LOG, formatMessage(msgid, a1, a2), routine, 0, file, line);
}

TARVEX_API int MSG_DispError_Named(int32_t routine, int32_t code, uint32_t msgid, intptr_t a1,
                                   intptr_t a2, const char* file, int32_t line) {
  return report(Kind::Error, routine, code, msgid, a1, a2, file, line, 0, false);
}

TARVEX_API int MSG_DispWarning_Named(int32_t routine, int32_t code, uint32_t msgid, intptr_t a1,
                                     intptr_t a2, const char* file, int32_t line) {
  return report(Kind::Warning, routine, code, msgid, a1, a2, file, line, 0, false);
}

TARVEX_API int MSG_DispTimedError(int32_t routine, int32_t code, uint32_t msgid, int32_t seconds,
                                  intptr_t a1, intptr_t a2) {
  return report(Kind::Error, routine, code, msgid, a1, a2, "", 1, seconds, true);
}

TARVEX_API int MSG_DispTimedWarning(int32_t routine, int32_t code, uint32_t msgid, int32_t seconds,
                                    intptr_t a1, intptr_t a2) {
  return report(Kind::Warning, routine, code, msgid, a1, a2, "", 1, seconds, true);
}

TARVEX_API int MSG_DispInfo(uint32_t msgid, uint32_t boxFlags, intptr_t a1, intptr_t a2) {
  ++state().reports;
  if (!(callerMode() & MSG_MODE_BOX)) return 0;
  return showBox(MSG_PLAIN_TEXT, formatMessage(msgid, a1, a2), boxFlags | MSG_BOX_TASKMODAL);
}

TARVEX_API int MSG_DispTimedInfo(uint32_t msgid, int32_t seconds, uint32_t boxFlags, intptr_t a1,
                                 intptr_t a2) {
  ++state().reports;
  if (!(callerMode() & MSG_MODE_BOX)) return 0;
  return showTimedBox(MSG_PLAIN_TEXT, seconds, formatMessage(msgid, a1, a2), boxFlags);
}

TARVEX_API int MSG_LogMsgLine(uint32_t msgid, intptr_t a1, intptr_t a2) {
  State& s = state();
  if (!(s.logState == 1 && (callerMode() & MSG_MODE_LOG))) return 0;
  std::string text = formatMessage(msgid, a1, a2);
  AppendFile file(s.loginFile.c_str(), OPEN_ALWAYS);
  if (!file.ok() || !file.write(text)) return MSG_ERR_LOGFILE;
  return 0;
}

TARVEX_API uint32_t msg_ReportCount(void) { return state().reports; }

TARVEX_API void msg_ResetState(void) {
  State& s = state();
  if (s.timed.timer) KillTimer(nullptr, s.timed.timer);
  s = State{};
}

}  // extern "C"
