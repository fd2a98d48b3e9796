/* Splitting a command line into arguments by the rules of Windows'
 * CommandLineToArgv: the program name ends at a blank or runs between
 * quotes; later arguments group with quotes, 2n backslashes before a quote
 * give n backslashes and a quote mark, 2n+1 give n and a literal quote, and
 * three quotes in a row give one literal quote. Nothing is expanded. */
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split(const char* s) {
  std::vector<std::string> args;
  while (blank(*s)) ++s;
  if (*s == '\0') return args;
  // The program name: no escapes, quotes only group.
  std::string first;
  if (*s == '"') {
    ++s;
    while (*s != '\0' && *s != '"') first += *s++;
    if (*s == '"') ++s;
  } else {
    while (*s != '\0' && !blank(*s)) first += *s++;
  }
  args.push_back(first);
  while (blank(*s)) ++s;
  if (*s == '\0') return args;

  std::string cur;
  bool started = false;  // an argument has begun (text or quotes seen)
  int qcount = 0;  // 1 while inside quotes
  int bcount = 0;  // backslashes just seen
  while (*s != '\0') {
    if (blank(*s) && qcount == 0) {
      args.push_back(cur);
      cur.clear();
      started = false;
      bcount = 0;
      while (blank(*s)) ++s;
      continue;
    }
    started = true;
    if (*s == '\\') {
      cur += '\\';
      ++bcount;
      ++s;
      continue;
    }
    if (*s == '"') {
      if ((bcount & 1) == 0) {
        cur.resize(cur.size() - static_cast<size_t>(bcount / 2));
        ++qcount;
      } else {
        cur.resize(cur.size() - static_cast<size_t>(bcount / 2) - 1);
        cur += '"';
      }
      ++s;
      bcount = 0;
      while (*s == '"') {
        if (++qcount == 3) {
          cur += '"';
          qcount = 0;
        }
        ++s;
      }
      if (qcount == 2) qcount = 0;
      continue;
    }
    cur += *s++;
    bcount = 0;
  }
  if (started) args.push_back(cur);
  return args;
}

}  // namespace

extern "C" {

PLAT_API char** plat_SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args = split(commandLine ? commandLine : "");
  char** argv = static_cast<char**>(calloc(args.size() + 1, sizeof(char*)));
  if (argv == nullptr) return nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = strdup(args[i].c_str());
    if (argv[i] == nullptr) {
      plat_FreeArgv(argv);
      return nullptr;
    }
  }
  return argv;
}

PLAT_API void plat_FreeArgv(char** argv) {
  if (argv == nullptr) return;
  for (char** p = argv; *p != nullptr; ++p) free(*p);
  free(argv);
}

}  // extern "C"
