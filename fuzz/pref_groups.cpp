// Fuzz target for the preference groups edited by hand: after a first byte
// that chooses the groups, the bytes up to the first form feed become
// "TARVEX.INI", the rest the Windows initialisation file. The print and fax
// groups (with the printer list and the plot devices), the dashed line
// styles, the drawing-tool defaults and the cross-reference paths are read;
// the print, fax and cross-reference groups are written back, and a
// referenced file is sought. The files lie in a scratch folder in memory
// (/dev/shm) where there is one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Inputs above this are not run: some dozen sections of each file fit, and
// every group reads the whole text for each of its keys.
constexpr size_t kMaxInput = 4096;

std::string g_dir;
std::string g_ini;
std::string g_win;

void removeScratch() {
  unlink(g_ini.c_str());
  unlink(g_win.c_str());
  rmdir(g_dir.c_str());
}

void writeDated(const std::string& name, const uint8_t* data, size_t size) {
  // Descriptor calls, not a stream: a stream's buffer would be allocated
  // (and filled by the sanitizer) twice for every input.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Dated back, so that the reader's cache takes the file as settled; by
  // its descriptor, without looking the name up again.
  const struct timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  futimens(fd, past);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat st;
  const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
  std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/tarvex-fuzz-prefgroups-XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back('\0');
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  g_dir = tmpl.data();
  g_ini = g_dir + "/TARVEX.INI";
  g_win = g_dir + "/WIN.INI";
  atexit(removeScratch);
  MSG_Login("", 0);  // no boxes, no log records for this process
  plat_SetWindowsDirectory(g_dir.c_str());
  plat_SetSystemDirectory(g_dir.c_str());
  QEL_SetINIFilename(g_ini.c_str());
  // The file group is set up once: the cross-reference list lives in it.
  writeDated(g_ini, nullptr, 0);
  CFG_GetDefaults(CFG_GROUP_FILE, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // The first byte chooses the groups: each key is a lookup in the whole
  // text, so one run reads one part of the file. The dashed line styles and
  // the drawing tools (a hundred-odd keys, the most of any part) take turns.
  const int part = data[0] % 3;
  const bool tools = (data[0] / 3) % 2 != 0;
  ++data;
  --size;
  const auto* split = static_cast<const uint8_t*>(memchr(data, '\f', size));
  const size_t iniSize = split != nullptr ? static_cast<size_t>(split - data) : size;
  writeDated(g_ini, data, iniSize);
  writeDated(g_win, split != nullptr ? split + 1 : data, split != nullptr ? size - iniSize - 1 : 0);
  plat_ProfileFlush();
  const FileSpec* ini = CFG_ResolveIniFile(nullptr);

  if (part == 0) {
    // Print and fax settings with the printer list; the current printer
    // moved to another entry before writing.
    auto* print = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
    CFG_GetDefaults(CFG_GROUP_FAX, 1);
    CFG_PRINT_GetBandPassCount();
    if (print != nullptr && print->printers != nullptr && print->printers->next != nullptr)
      print->current = print->printers->next;
    CFG_WritePrintPrefs(nullptr, 1);
    CFG_WriteFaxPrefs(nullptr, 1);
    CFG_PRINT_SetBandPassCount(2);
  } else if (part == 1) {
    // Cross-reference paths: read (replacing the list of the last run),
    // searched, changed, written.
    CFG_ReadXRefPaths(ini);
    FileSpec wanted{};
    flr_PathToFileSpec("/nonexistent-tarvex-fuzz/ref.dwg", &wanted);
    CFG_LocateXRef(102, &wanted, &wanted);
    char path[CFG_XREF_PATH_SIZE];
    CFG_GetXRefPath(-1, path);
    CFG_SetXRefPath(5, path);
    CFG_WriteXRefPaths(ini);
  } else {
    // Dashed line styles or the drawing-tool defaults. Neither is written
    // here: the tool writer's hundred-odd keys, each a rewrite of the file,
    // would make this part a hundred times slower than the others, and it
    // writes numbers the reader has checked.
    CFG_GetDefaults(tools ? CFG_GROUP_TOOL : CFG_GROUP_DASH, 1);
  }
  // Each group read again replaces what the last run left (the printer
  // list, the banner texts, the cross-reference list, the dash table). The
  // profile reader's cache goes: what one input leaves allocated makes the
  // fuzzer run it again to look for a leak.
  plat_ProfileFlush();
  return 0;
}
