/* Fakes of the outside scan services library and of the TWAIN wrapper: the
 * scan services open only over a source directory a test names, and hand
 * out copies of its image files as scanned pages; the TWAIN wrapper never
 * loads a source manager and so stays in state 1. With no source named no
 * scanner is attached, which is no failure of the services: they open and
 * have nothing to scan; a named source that cannot be used is one. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvexplat/twain.h"
#include "tarvexplat/win.h"

namespace {

constexpr size_t kScanNameSize = 500;

struct ScanState {
  std::mutex lock;
  std::string source;  // the source directory, empty for none
  bool open = false;
  size_t next = 0;     // the next page to hand out
  std::map<int, std::string> parameters;
  int uiShown = 0;     // user interfaces shown since the source was named
  int starts = 0;      // scans started, and the window of the last one
  HWND target = nullptr;
  bool scanning = false;
};

ScanState& scan() {
  static auto& s = *new ScanState;
  return s;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> pagesOf(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const std::string path = dir + "/" + e->d_name;
    struct stat st{};
    if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" {

PLAT_API void plat_SetScanSourceDirectory(const char* directory) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  s.source = directory != nullptr ? directory : "";
  s.open = false;
  s.next = 0;
  s.parameters.clear();
  s.uiShown = 0;
  s.starts = 0;
  s.target = nullptr;
  s.scanning = false;
}

PLAT_API int TSI_GetScanParameter(int number, char* out) {
  if (out == nullptr || number < 0 || number > 0xFFFF) return 1;
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  const auto it = s.parameters.find(number);
  const std::string text = it != s.parameters.end() ? it->second : std::string();
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

PLAT_API int TSI_SetScanParameter(int number, const char* text) {
  if (text == nullptr || number < 0 || number > 0xFFFF) return 1;
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  s.parameters[number] = std::string(text, strnlen(text, TSI_SCAN_PARAMETER_SIZE - 1));
  return 0;
}

PLAT_API int TSI_OpenScanServices(void) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.source.empty()) return 0;  // no scanner attached
  if (!isDirectory(s.source)) {
    fprintf(stderr, "scan services: the scanner source %s cannot be used\n", s.source.c_str());
    return 1;
  }
  s.open = true;
  return 0;
}

PLAT_API int TSI_CloseScanServices(void) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  s.open = false;
  return 0;
}

PLAT_API int TSI_ShowScanUI(int) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.open) return 1;
  ++s.uiShown;
  return 0;
}

PLAT_API int TSI_StartScan(HWND window) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.open) return 1;
  ++s.starts;
  s.target = window;
  s.scanning = true;
  return 0;
}

PLAT_API int TSI_StopScan(void) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.open) return 1;
  s.scanning = false;
  return 0;
}

PLAT_API int plat_ScanActivity(int* uiShown, int* starts, HWND* target) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (uiShown != nullptr) *uiShown = s.uiShown;
  if (starts != nullptr) *starts = s.starts;
  if (target != nullptr) *target = s.target;
  return s.scanning ? 1 : 0;
}

PLAT_API int TSI_OnScanSetup(void) { return 0; }

PLAT_API int TSI_ScanOnePage(char* buffer) {
  if (buffer == nullptr) return 1;
  buffer[0] = '\0';
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.open) return 1;
  const std::vector<std::string> pages = pagesOf(s.source);
  if (s.next >= pages.size()) return 1;
  const std::string& page = pages[s.next];
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/scanXXXXXX";
  const std::string::size_type dot = page.rfind('.');
  const std::string ext = dot != std::string::npos && page.find('/', dot) == std::string::npos ? page.substr(dot) : "";
  name += ext;
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = mkstemps(path.data(), static_cast<int>(ext.size()));
  if (fd < 0) return 1;
  close(fd);
  std::ifstream in(page, std::ios::binary);
  std::ofstream out(path.data(), std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  if (!in || !out || strlen(path.data()) >= kScanNameSize) {
    unlink(path.data());
    return 1;
  }
  strcpy(buffer, path.data());
  ++s.next;
  return 0;
}

PLAT_API int TWN_State(void) { return 1; }
PLAT_API void TWN_LoadSourceManager(void) {}
PLAT_API void TWN_OpenDefaultSource(void) {}
PLAT_API void TWN_OpenSourceManager(HWND) {}
PLAT_API void TWN_CloseSourceManager(HWND) {}
PLAT_API int TWN_EnableSource(HWND) { return 0; }
PLAT_API void TWN_DisableSource(void) {}
PLAT_API void TWN_CloseSource(void) {}
PLAT_API void TWN_AbortAllPendingXfers(void) {}
PLAT_API int TWN_UnloadSourceManager(void) { return 1; }
PLAT_API int TWN_MessageHook(const MSG*) { return 0; }
PLAT_API HBITMAP TWN_GetLastScan(void) { return nullptr; }
PLAT_API int TWN_WriteNativeToFilename(HBITMAP, const char*) { return -1; }
PLAT_API void TWN_SelectImageSource(HWND) {}

}  // extern "C"
