/* The scan services: over SANE (its default device scans the pages), or,
 * when a test names a source directory, over that directory, whose image
 * files are handed out as copies, one scanned page each (scripted pages).
 * The services fail to open when SANE cannot be loaded or started, or the
 * named directory cannot be used; without a scanner they open and scan
 * nothing. */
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

#include "sane_device.h"
#include "tarvexplat/twain.h"
#include "tarvexplat/win.h"

namespace {

constexpr size_t kScanNameSize = 500;

struct ScanState {
  std::mutex lock;
  std::string source;  // the source directory, empty for none
  bool open = false;
  bool sane = false;   // open over SANE (no source directory named)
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

// A temporary file of the given extension: its name, or empty.
std::string temporaryFile(const std::string& ext) {
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/scanXXXXXX" + ext;
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = mkstemps(path.data(), static_cast<int>(ext.size()));
  if (fd < 0) return "";
  close(fd);
  return path.data();
}

// One page from SANE's default device, written as a BMP file.
int scanFromSane(char* buffer) {
  namespace sane = platint::sane;
  sane::Device* device = sane::openDevice(sane::defaultDevice());
  if (device == nullptr) return 1;
  sane::Page page;
  const bool read = sane::startPage(device) == 0 && sane::readPage(device, page);
  sane::closeDevice(device);
  if (!read) return 1;
  const std::string path = temporaryFile(".BMP");
  if (path.empty() || path.size() >= kScanNameSize) {
    if (!path.empty()) unlink(path.c_str());
    return 1;
  }
  if (sane::writeBmp(page, path.c_str()) != 0) {
    unlink(path.c_str());
    return 1;
  }
  strcpy(buffer, path.c_str());
  return 0;
}

}  // namespace

bool platint::sane::servicesOpenOnSane() {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  return s.sane;
}

extern "C" {

PLAT_API int plat_RestartSane(void) { return platint::sane::restart() ? 0 : 1; }

PLAT_API void plat_SetScanSourceDirectory(const char* directory) {
  ScanState& s = scan();
  std::lock_guard<std::mutex> g(s.lock);
  s.source = directory != nullptr ? directory : "";
  s.sane = false;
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
  if (s.open) return 0;
  if (s.source.empty()) {
    // Only SANE itself must run: its devices are listed when a page is
    // scanned (asking every back end takes seconds), and a missing scanner
    // is reported then.
    if (!platint::sane::start()) {
      fprintf(stderr, "scan services: SANE cannot be loaded\n");
      return 1;
    }
    s.sane = true;
    s.open = true;
    return 0;
  }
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
  s.sane = false;  // SANE itself stays started for the next opening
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
  if (s.sane) return scanFromSane(buffer);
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

}  // extern "C"
