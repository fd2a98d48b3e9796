// Fuzz target for the compiler of the user-interface configuration: the
// bytes become a master file (initialisation-file text), which is compiled
// into a compiled file and read back. The profile reader takes file names
// only, so both files lie in a scratch folder in memory (/dev/shm) where
// there is one; the master is dated back so that the reader's cache takes it
// as settled and the compiler's many reads share one parse.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Inputs above this are not run: a master of some dozen sections fits, and
// the compiler reads the whole text for every key.
constexpr size_t kMaxInput = 4096;

std::string g_dir;
std::string g_master;
std::string g_compiled;

void removeScratch() {
  unlink(g_master.c_str());
  unlink(g_compiled.c_str());
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat st;
  const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
  std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/tarvex-fuzz-uimaster-XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back('\0');
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  g_dir = tmpl.data();
  g_master = g_dir + "/TARVEX.SRC";
  g_compiled = g_dir + "/TARVEX.CFG";
  atexit(removeScratch);
  MSG_Login("", 0);  // no boxes, no log records for this process
  // The external resource library a configuration names is loaded once per
  // process: with the platform library loaded as that library here, a name
  // in an input is never handed to the loader. Each failed load searched the
  // library folders and unmapped the loader's cache (a third of each run),
  // and a name of a system library would have loaded it into the fuzzer.
  COM_UI_LoadExtResource("tarvexplat");
  cfg_SetUiConfigFiles(g_master.c_str(), g_compiled.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // Descriptor calls, not a stream: a stream's buffer would be allocated
  // (and filled by the sanitizer) for every input.
  const int fd = open(g_master.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  const struct timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  utimensat(AT_FDCWD, g_master.c_str(), past, 0);
  plat_ProfileFlush();
  FileSpec master{}, compiled{};
  flr_PathToFileSpec(g_master.c_str(), &master);
  flr_PathToFileSpec(g_compiled.c_str(), &compiled);
  if (CFG_CompileCFGFile(&master, &compiled) == 0) {
    CFG_RefreshUIConfig();
    CFG_CalculateButtonPositions(nullptr);
  }
  cfg_ResetUiConfig();
  TSL_InitializeAPIOverrides();
  // The profile reader's cache goes too: what one input leaves allocated
  // makes the fuzzer run it again to look for a leak.
  plat_ProfileFlush();
  return 0;
}
