/* The program typebind: registers the system's document types with the
 * shell. "autoset" (its first four letters, in any case) registers every
 * built-in type silently; any other command line shows the registration
 * sheet. One copy runs at a time (the named mutex
 * "TarvexRegistryManagerModule"); a second start says so and ends without
 * touching the registry. Links the platform layer only. */
#include <string>

#include "registration.h"
#include "tarvexplat.h"
#include "typebind_sheet.h"

namespace {

constexpr const char* kMutexName = "TarvexRegistryManagerModule";
constexpr const char* kAlreadyRunning = "typebind už běží v systému.\nNení povolen současný běh více kopií";
constexpr const char* kAlreadyRunningCaption = "Chyba spouštění typebind";

// The folder of the running program: the entries name its programs there.
std::string programFolder() {
  char path[1024];
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return ".";
  std::string folder(path, n);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  HANDLE mutex = CreateMutex(nullptr, FALSE, kMutexName);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    MessageBox(nullptr, kAlreadyRunning, kAlreadyRunningCaption, MB_ICONHAND);  // the error icon
    CloseHandle(mutex);
    return 1;
  }
  int status = 0;
  if (tarvex::typebind::isSilentCommand(commandLine.c_str())) tb_AutoRegisterWithProgress(programFolder().c_str());
  else status = tb_ShowRegistrationSheet(programFolder().c_str()) == 0 ? 0 : 1;
  if (mutex) CloseHandle(mutex);
  return status;
}
