/* cmdbench: the sample client of the DDE command language. Without
 * arguments it shows its window (one per desktop: a second start brings
 * the first to the top). Unattended:
 *   cmdbench --headless [--wait S] --script FILE
 * waits up to S seconds for the service, sends each line of FILE on one
 * conversation (a line starting "?" as a request, the others as executes),
 * prints each with its reply or flags, stops at the first not done and
 * ends 0 when all were done, else 1. And
 *   cmdbench --headless [--wait S] --menu ID
 * runs one menu command the same way, printing the log list. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"
#include "commands.h"
#include "window.h"

int main(int argc, char** argv) {
  if (argc == 1) {
    if (!plat_IpcStart()) {
      fprintf(stderr, "cmdbench: DDE cannot start\n");
      return 2;
    }
    cmdbench::Bench bench;
    HWND window = cmdbench::startWindow(bench);
    const int result = window != nullptr ? cmdbench::runWindow(window) : 0;
    plat_IpcStop();
    return result;
  }
  bool headless = false;
  long waitSeconds = 0;
  const char* script = nullptr;
  const char* menu = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
      waitSeconds = strtol(argv[++i], nullptr, 10);
    } else if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (strcmp(argv[i], "--menu") == 0 && i + 1 < argc) {
      menu = argv[++i];
    } else {
      fprintf(stderr, "cmdbench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!headless || (script == nullptr) == (menu == nullptr)) {
    fprintf(stderr, "usage: cmdbench [--headless [--wait S] (--script FILE | --menu ID)]\n");
    return 2;
  }
  if (waitSeconds < 0) waitSeconds = 0;
  if (waitSeconds > 3600) waitSeconds = 3600;
  const DWORD waitMs = static_cast<DWORD>(waitSeconds) * 1000;
  if (menu != nullptr) {
    char* end = nullptr;
    const long id = strtol(menu, &end, 10);
    if (end == menu || *end != '\0' || id < 0 || id > 65535 || cmdbench::menuHelp(static_cast<int>(id)) == nullptr) {
      fprintf(stderr, "cmdbench: no menu command %s\n", menu);
      return 2;
    }
    cmdbench::Bench bench;
    if (!plat_IpcStart() || !cmdbench::start(bench)) {
      fprintf(stderr, "cmdbench: DDE cannot start\n");
      return 2;
    }
    const int done = cmdbench::runMenu(bench, static_cast<int>(id), waitMs);
    for (const std::string& line : bench.log) printf("%s\n", line.c_str());
    cmdbench::stop(bench);
    plat_IpcStop();
    return done == 1 ? 0 : done < 0 ? 2 : 1;
  }
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cmdbench: cannot read %s\n", script);
    return 2;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::vector<cmdbench::ScriptLine> lines = cmdbench::readScript(content.str());
  cmdbench::Bench bench;
  if (!plat_IpcStart() || !cmdbench::start(bench)) {
    fprintf(stderr, "cmdbench: DDE cannot start\n");
    return 2;
  }
  const int result = cmdbench::runScript(bench, lines, waitMs);
  for (const std::string& line : bench.log) printf("%s\n", line.c_str());
  cmdbench::stop(bench);
  plat_IpcStop();
  return result;
}
