/* The registry entries of the OLE classes: templates expanded with the
 * library's folder and the class ids, and written as default values under
 * HKEY_CLASSES_ROOT, in table order. The entries are written again at
 * every start, so that a moved installation is repaired by its next start;
 * a table is written as one batch, so that a first start saves the store
 * once for the table instead of once for each key and value. */
#include <cstring>

#include "ole_internal.h"
#include "tarvex22.h"

namespace tarvex::ole {

const CLSID kClassIds[5] = {
    {0x7A4C9E10, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}},
    {0x7A4C9E11, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}},
    {0x7A4C9E12, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}},
    {0x7A4C9E13, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}},
    {0x7A4C9E14, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}},
};

namespace {

std::string gInstallDirectory;  // a test's stand-in for the library's folder

std::string libraryDirectory() {
  if (!gInstallDirectory.empty()) return gInstallDirectory;
  char path[FLR_FULLNAME_SIZE];
  if (GetModuleFileName(plat_ModuleOf(reinterpret_cast<const void*>(&OLE_Initialize)), path, sizeof path) == 0) return {};
  char directory[FLR_DIR_SIZE];
  if (FLR_SplitPath(path, directory, nullptr) != 0) return {};
  return directory;
}

}  // namespace

std::string expandTemplate(const char* text) {
  std::string out;
  const std::string folder = strstr(text, "%P") ? libraryDirectory() : std::string();
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 'P') {
      out += folder;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out.push_back('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 'C' && p[2] >= '0' && p[2] <= '4') {
      char id[40];
      plat_GuidToText(&kClassIds[p[2] - '0'], id, sizeof id);
      out += id;
      p += 2;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

bool writeRegistryTable(std::span<const RegistryEntry> table) {
  HKEY open = nullptr;
  std::string openName;
  bool ok = true;
  plat_RegistryBeginBatch();
  for (const RegistryEntry& e : table) {
    const std::string key = expandTemplate(e.key);
    // The key stays open while the following entries name it.
    if (!open || key != openName) {
      if (open) RegCloseKey(open);
      open = nullptr;
      if (RegOpenKey(HKEY_CLASSES_ROOT, key.c_str(), &open) != ERROR_SUCCESS &&
          RegCreateKey(HKEY_CLASSES_ROOT, key.c_str(), &open) != ERROR_SUCCESS) {
        open = nullptr;
        ok = false;
        break;
      }
      openName = key;
    }
    const std::string subkey = expandTemplate(e.subkey);
    const std::string value = expandTemplate(e.value);
    if (RegSetValue(open, subkey.c_str(), REG_SZ, value.c_str(), DWORD(value.size() + 1)) != ERROR_SUCCESS) {
      ok = false;
      break;
    }
  }
  if (open) RegCloseKey(open);
  return plat_RegistryEndBatch() == ERROR_SUCCESS && ok;
}

}  // namespace tarvex::ole

TARVEX_API void ole_SetInstallDirectory(const char* directory) {
  tarvex::ole::gInstallDirectory = directory ? directory : "";
}
