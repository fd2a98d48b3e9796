/* The program tarvex: joins its arguments into the command line of the
 * main program (quoting those with blanks), takes part in the per-user
 * message directory so that a second start finds the first, and runs it. */
#include <string>

#include "tarvexmain.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!line.empty()) line += ' ';
    line += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
  }
  plat_IpcStart();
  const int status = WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  plat_IpcStop();
  return status;
}
