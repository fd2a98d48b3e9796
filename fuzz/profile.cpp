// Initialisation file reader under hostile bytes: the bytes become a file
// that is listed, read key by key, read as sections and changed. The reader
// takes file names only, so the file lies in a scratch folder in memory
// (/dev/shm) where there is one; it is dated back so that the reader's cache
// takes it as settled and the calls after the first read share one parse.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "tarvexplat.h"

namespace {

// Inputs above this are not run: some dozen sections and keys with long
// lines fit, and every call below reads the whole text.
constexpr size_t kMaxInput = 4096;
// Sections, and keys of a section, that are read one by one.
constexpr int kMaxSections = 16;
constexpr int kMaxKeys = 16;

std::string g_dir;
std::string g_file;

void removeScratch() {
  unlink(g_file.c_str());
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat st;
  const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
  std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/tarvex-fuzz-profile-XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back('\0');
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  g_dir = tmpl.data();
  g_file = g_dir + "/fuzz.ini";
  atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  FILE* f = fopen(g_file.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  const struct timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  utimensat(AT_FDCWD, g_file.c_str(), past, 0);
  plat_ProfileFlush();
  std::vector<char> sections(4096), keys(4096), value(64), section(256);
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", sections.data(), sections.size(), g_file.c_str());
  int rounds = 0;
  for (const char* s = sections.data(); n > 0 && *s && rounds < kMaxSections; s += strlen(s) + 1, ++rounds) {
    GetPrivateProfileString(s, nullptr, "", keys.data(), keys.size(), g_file.c_str());
    int keyCount = 0;
    for (const char* k = keys.data(); *k && keyCount < kMaxKeys; k += strlen(k) + 1, ++keyCount) {
      GetPrivateProfileString(s, k, "d  ", value.data(), static_cast<DWORD>(value.size()), g_file.c_str());
      GetPrivateProfileString(s, k, "", value.data(), 3, g_file.c_str());
      GetPrivateProfileInt(s, k, 0, g_file.c_str());
    }
    GetPrivateProfileSection(s, section.data(), static_cast<DWORD>(section.size()), g_file.c_str());
  }
  GetPrivateProfileString(nullptr, nullptr, "", sections.data(), 5, g_file.c_str());
  GetPrivateProfileString("", nullptr, "", keys.data(), 7, g_file.c_str());
  WritePrivateProfileString("Fuzz", "Key", "Value", g_file.c_str());
  WritePrivateProfileString(sections.data(), nullptr, nullptr, g_file.c_str());
  GetPrivateProfileString("fuzz", "key", "", value.data(), static_cast<DWORD>(value.size()), g_file.c_str());
  return 0;
}
