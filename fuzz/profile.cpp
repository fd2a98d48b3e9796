// Initialisation file reader under hostile bytes: the bytes become a file
// that is listed, read key by key, read as sections and changed.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvexplat.h"

static std::string g_dir;
static std::string g_file;

static void removeScratch() {
  unlink(g_file.c_str());
  rmdir(g_dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/tarvex-fuzz-profile-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  g_dir = tmpl;
  g_file = g_dir + "/fuzz.ini";
  atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(g_file.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  plat_ProfileFlush();
  std::vector<char> sections(4096), keys(4096), value(64), section(256);
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", sections.data(), sections.size(), g_file.c_str());
  int rounds = 0;
  for (const char* s = sections.data(); n > 0 && *s && rounds < 16; s += strlen(s) + 1, ++rounds) {
    GetPrivateProfileString(s, nullptr, "", keys.data(), keys.size(), g_file.c_str());
    for (const char* k = keys.data(); *k; k += strlen(k) + 1) {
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
