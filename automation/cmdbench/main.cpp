/* cmdbench: the sample client of the DDE command language. Unattended:
 *   cmdbench --headless [--wait S] --script FILE
 * waits up to S seconds for the service, sends each line of FILE on one
 * conversation (a line starting "?" as a request, the others as executes),
 * prints each with its reply or flags, stops at the first not done and
 * ends 0 when all were done, else 1. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"

int main(int argc, char** argv) {
  bool headless = false;
  long waitSeconds = 0;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
      waitSeconds = strtol(argv[++i], nullptr, 10);
    } else if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else {
      fprintf(stderr, "cmdbench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!headless || script == nullptr) {
    fprintf(stderr, "usage: cmdbench --headless [--wait S] --script FILE\n");
    return 2;
  }
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cmdbench: cannot read %s\n", script);
    return 2;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::vector<cmdbench::ScriptLine> lines = cmdbench::readScript(content.str());
  if (waitSeconds < 0) waitSeconds = 0;
  if (waitSeconds > 3600) waitSeconds = 3600;
  cmdbench::Bench bench;
  if (!plat_IpcStart() || !cmdbench::start(bench)) {
    fprintf(stderr, "cmdbench: DDE cannot start\n");
    return 2;
  }
  const int result = cmdbench::runScript(bench, lines, static_cast<DWORD>(waitSeconds) * 1000);
  for (const std::string& line : bench.log) printf("%s\n", line.c_str());
  cmdbench::stop(bench);
  plat_IpcStop();
  return result;
}
