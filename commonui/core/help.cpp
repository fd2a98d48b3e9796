/* Context help through the help engine: the system's help file and the
 * programming interface's, help mode (the next click asks for help on what
 * it hits, shown by the "QueryHelp" cursor), the help context of the open
 * dialog for F1, and the help topics of a window's non-client parts. */
#include <strings.h>

#include <array>
#include <cstdio>
#include <string>

#include "comstate.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex_libentry.h"
#include "tarvexplat.h"

namespace tarvex::com {
namespace {

constexpr uint32_t kContext = 1;
constexpr uint32_t kQuit = 2;
constexpr uint32_t kIndex = 3;
// The names of the two help files in the system directory.
constexpr std::array<const char*, 2> kHelpFiles{"TARVEX.HLP", "TARVEXAPI.HLP"};
// Log level of the system preferences above which help calls are logged.
constexpr int32_t kHelpLogLevel = 3;
constexpr uint32_t kLogLine = 2524;  // "%s"

HelpState& help() { return uiState().help; }

void logCall(uint32_t command, int32_t id) {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr || prefs->logErrors <= kHelpLogLevel) return;
  char line[96];
  std::snprintf(line, sizeof line, "HELP: HIT %li, CMD %u, ID= %li\n", static_cast<long>(help().calls), command,
                static_cast<long>(id));
  MSG_LogMsgLine(kLogLine, reinterpret_cast<intptr_t>(line), 0);
  ++help().calls;
}

int32_t callHelp(HWND window, uint32_t command, int32_t id, int which) {
  std::string& open = help().openFile[which];
  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (command == kQuit) {
    // Only a file that is open is closed.
    if (!open.empty()) {
      WinHelp(window, open.c_str(), kQuit, 0);
      open.clear();
    }
    SetCursor(previous);
    return 0;
  }
  char full[FLR_FULLNAME_SIZE];
  if (FLR_FullFileName(full, QEL_GetSystemPath(), kHelpFiles[which]) != 0) full[0] = '\0';
  if (!open.empty() && strcasecmp(open.c_str(), full) != 0) WinHelp(window, open.c_str(), kQuit, 0);
  open = full;
  if (command == kContext && id < 1) command = kIndex;
  if (which == 0) logCall(command, id);
  WinHelp(window, full, command, static_cast<uintptr_t>(id));
  SetCursor(previous);
  return 0;
}

}  // namespace
}  // namespace tarvex::com

using namespace tarvex::com;

extern "C" {

TARVEX_API int32_t COM_CallHelp(HWND window, uint32_t command, int32_t id) { return callHelp(window, command, id, 0); }

TARVEX_API int32_t COM_CallHelpAPI(HWND window, uint32_t command, int32_t id) {
  return callHelp(window, command, id, 1);
}

TARVEX_API int32_t COM_SetHelpMode(int32_t mode, int32_t setCursor) {
  auto& h = help();
  if (mode == 1) {
    h.mode = 1;
    if (setCursor == 1) {
      const HCURSOR replaced = SetCursor(LoadCursor(LibModuleInstance(), "QueryHelp"));
      if (!h.cursorSaved) {
        h.savedCursor = replaced;
        h.cursorSaved = true;
      }
    }
  } else {
    h.mode = 0;
    if (h.cursorSaved) {
      SetCursor(h.savedCursor);
      h.cursorSaved = false;
      h.savedCursor = nullptr;
    }
  }
  return 0;
}

TARVEX_API int32_t COM_GetHelpMode(void) { return help().mode; }

TARVEX_API int32_t COM_SetQueryCursor(void) {
  SetCursor(LoadCursor(LibModuleInstance(), "QueryHelp"));
  return 0;
}

TARVEX_API int32_t COM_CallHelpQuery(HWND window, int32_t id) {
  if (help().mode == 0) return 0;
  COM_CallHelp(window, kContext, id);
  COM_SetHelpMode(0, 0);
  return 1;
}

TARVEX_API int32_t COM_CallHelpF1(HWND window, int32_t id) {
  const int32_t dialog = help().dialogId;
  COM_CallHelp(window, kContext, dialog > 0 ? dialog : id);
  return 0;
}

TARVEX_API int32_t COM_SetDialogId(int32_t id) {
  // The file preferences hold no dialog-variant switch, so every id is
  // stored as given.
  help().dialogId = id;
  return 0;
}

TARVEX_API int32_t COM_GetDialogId(void) { return help().dialogId; }

TARVEX_API int32_t COM_MapNCtoHelp(int32_t hitCode) {
  struct Row {
    int32_t first;
    int32_t last;
    int32_t topic;
  };
  static constexpr Row kTopics[] = {{2, 2, 1000}, {3, 3, 1004},   {4, 4, 1001}, {6, 6, 1005},
                                    {7, 7, 1006}, {8, 8, 1002},   {9, 9, 1003}, {10, 17, 1007}};
  for (const Row& r : kTopics)
    if (hitCode >= r.first && hitCode <= r.last) return r.topic;
  return 1060;
}

TARVEX_API const char* com_HelpFileName(int32_t api) { return help().openFile[api != 0 ? 1 : 0].c_str(); }

}  // extern "C"
