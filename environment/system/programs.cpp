/* Outside programs and libraries: the extension programs of the "AutoRun"
 * section started with the system, converters run and waited for under a
 * progress display, libraries loaded by name, and the progress calls passed
 * on to the dialog services. Programs start from an argv array, never
 * through a shell; a program that cannot be started is logged. */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "syshelp.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr const char* kAutoRunSection = "AutoRun";
constexpr DWORD kKeyListSize = 32767;
constexpr DWORD kValueSize = 4096;
constexpr size_t kCommandLineLimit = 8191;
constexpr uint32_t kConverterFailed = 1330;  // "Fehler beim Starten des Konverters %s."
constexpr uint16_t kLoadingTitle = 1350;     // "LADE..."
constexpr int32_t kSpawnSteps = 1000;
constexpr uint32_t kDefaultSpawnLimitMs = 30u * 60u * 1000u;

struct ProgramState {
  uint32_t spawnLimitMs = kDefaultSpawnLimitMs;
  QelProgressHooks progress{};  // a test's progress display; empty: the dialog's
};

ProgramState& state() {
  static ProgramState s;
  return s;
}

QelProgressHooks& progressHooks() { return state().progress; }

void logStartFailure(const std::string& commandLine, int line) {
  MSG_LogMsg_Named(-1, kConverterFailed, reinterpret_cast<intptr_t>(commandLine.c_str()), 0,
                   "qelsys", line);
}

struct ArgvDeleter {
  void operator()(char** argv) const { plat_FreeArgv(argv); }
};
using ArgvPtr = std::unique_ptr<char*, ArgvDeleter>;

// The arguments of a command line split the Windows way (quotes group
// words; nothing is expanded).
std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  ArgvPtr argv(plat_SplitCommandLine(text.c_str()));
  if (!argv) return words;
  for (char** a = argv.get(); *a; ++a) words.emplace_back(*a);
  return words;
}

// The argv of an extension: its key names the program (as a whole when a
// file of that name exists, so that names with blanks work), its value
// holds the arguments.
std::vector<std::string> extensionArguments(const std::string& key, const std::string& value) {
  std::vector<std::string> argv;
  if (GetFileAttributes(key.c_str()) != INVALID_FILE_ATTRIBUTES) {
    argv.push_back(key);
  } else {
    argv = splitArguments(key);
  }
  for (auto& word : splitArguments(value)) argv.push_back(std::move(word));
  return argv;
}

int spawn(const std::vector<std::string>& arguments, int wait, DWORD limitMs, int* exitCode) {
  if (arguments.empty()) return -1;
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return plat_Spawn(argv.data(), wait, limitMs, exitCode);
}

// The key names of a section: zero-terminated texts ended by an empty one.
std::vector<std::string> sectionKeys(const char* section, const char* file) {
  std::vector<char> list(kKeyListSize + 2, '\0');
  DWORD n = GetPrivateProfileString(section, nullptr, "", list.data(), kKeyListSize, file);
  std::vector<std::string> keys;
  size_t at = 0;
  while (at < n && at < list.size() && list[at] != '\0') {
    size_t len = strnlen(&list[at], list.size() - at);
    keys.emplace_back(&list[at], len);
    at += len + 1;
  }
  return keys;
}

}  // namespace

namespace tarvex::syshelp {
void resetPrograms() { state() = ProgramState{}; }
}  // namespace tarvex::syshelp

extern "C" {

TARVEX_API int QEL_StartExtensions(void) {
  const char* ini = QEL_GetINIFilename();
  if (!ini) return 0;
  for (const std::string& key : sectionKeys(kAutoRunSection, ini)) {
    char value[kValueSize + 1] = {};
    GetPrivateProfileString(kAutoRunSection, key.c_str(), "", value, kValueSize, ini);
    std::string arguments = value;
    if (strcasecmp(value, "{none}") == 0) arguments.clear();
    std::string commandLine = key;
    if (!arguments.empty()) commandLine += " " + arguments;
    if (commandLine.size() > kCommandLineLimit) {
      logStartFailure(commandLine.substr(0, kCommandLineLimit), __LINE__);
      continue;
    }
    if (spawn(extensionArguments(key, arguments), 0, 0, nullptr) != 0) {
      logStartFailure(commandLine, __LINE__);
    }
  }
  return 0;
}

TARVEX_API int QEL_StopExtensions(void) { return 0; }

TARVEX_API int QEL_OS_SpawnWait(const char* commandLine, const char* text, intptr_t, intptr_t) {
  const std::string line = commandLine ? commandLine : "";
  const intptr_t display = QEL_UPDATE_Start(kLoadingTitle, text ? text : "", 0, 0);
  intptr_t level = 0;
  if (display > 0) level = QEL_UPDATE_StartLevel(display, kSpawnSteps, 0);

  int result = 0;
  int exitCode = 0;
  if (line.size() > kCommandLineLimit ||
      spawn(splitArguments(line), 1, state().spawnLimitMs, &exitCode) != 0) {
    logStartFailure(line, __LINE__);
    result = -1;
  } else if (exitCode == -1) {
    // Stopped at the time limit: the converter's output cannot be trusted.
    logStartFailure(line, __LINE__);
    result = -1;
  }

  if (level > 0) QEL_UPDATE_End(level);
  if (display > 0) QEL_UPDATE_End(display);
  return result;
}

TARVEX_API int qel_OS_SpawnWaitArgv(const char* const* argv, const char* outputPath, const char* text,
                                    int32_t* exitCode) {
  if (exitCode != nullptr) *exitCode = -1;
  std::string line;
  for (const char* const* a = argv; a != nullptr && *a != nullptr; ++a) {
    if (!line.empty()) line += ' ';
    line += *a;
  }
  const intptr_t display = QEL_UPDATE_Start(kLoadingTitle, text ? text : "", 0, 0);
  intptr_t level = 0;
  if (display > 0) level = QEL_UPDATE_StartLevel(display, kSpawnSteps, 0);

  int result = 0;
  int code = -1;
  const int started = outputPath != nullptr ? plat_SpawnWaitOutput(argv, state().spawnLimitMs, &code, outputPath)
                                            : plat_Spawn(argv, 1, state().spawnLimitMs, &code);
  if (started != 0 || code == -1) {
    // Not started, or stopped at the time limit: its output cannot be trusted.
    logStartFailure(line, __LINE__);
    result = -1;
  }
  if (exitCode != nullptr) *exitCode = code;

  if (level > 0) QEL_UPDATE_End(level);
  if (display > 0) QEL_UPDATE_End(display);
  return result;
}

TARVEX_API HMODULE QEL_LoadLibrary(const char* fileName) {
  // Loading reports no system error boxes here: a library that cannot be
  // loaded only answers null.
  if (!fileName || !*fileName) return nullptr;
  return LoadLibrary(fileName);
}

TARVEX_API intptr_t QEL_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancel,
                                     int32_t percentage) {
  const QelProgressHooks& h = progressHooks();
  return h.start != nullptr ? h.start(titleId, text, cancel, percentage)
                            : DLG_UPDATE_Start(titleId, text, cancel, percentage);
}

TARVEX_API intptr_t QEL_UPDATE_StartLevel(intptr_t handle, int32_t steps, int32_t kind) {
  const QelProgressHooks& h = progressHooks();
  return h.startLevel != nullptr ? h.startLevel(handle, steps, kind) : DLG_UPDATE_StartLevel(handle, steps, kind);
}

TARVEX_API int QEL_UPDATE_Hit(intptr_t level) {
  const QelProgressHooks& h = progressHooks();
  return h.hit != nullptr ? h.hit(level) : DLG_UPDATE_Hit(level);
}

TARVEX_API int QEL_UPDATE_End(intptr_t levelOrHandle) {
  const QelProgressHooks& h = progressHooks();
  return h.end != nullptr ? h.end(levelOrHandle) : DLG_UPDATE_End(levelOrHandle);
}

TARVEX_API void qel_SetProgressHooks(const QelProgressHooks* hooks) {
  progressHooks() = hooks != nullptr ? *hooks : QelProgressHooks{};
}

TARVEX_API void qel_SetSpawnTimeLimit(uint32_t milliseconds) {
  state().spawnLimitMs = milliseconds;
}

TARVEX_API void qel_ResetSystemHelpers(void) {
  tarvex::syshelp::resetTiming();
  tarvex::syshelp::resetScreen();
  tarvex::syshelp::resetPrograms();
}

}  // extern "C"
