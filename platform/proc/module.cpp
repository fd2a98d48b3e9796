/* Module handles and module file names over the dynamic loader: a module
 * handle is the base address of a loaded shared object (dladdr's dli_fbase). */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tarvexplat.h"

extern "C" {

PLAT_API HMODULE plat_ModuleOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

PLAT_API DWORD GetModuleFileName(HMODULE module, char* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  char path[PATH_MAX];
  const char* name = nullptr;
  if (module == nullptr) {
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = '\0';
    name = path;
  } else {
    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fname == nullptr) return 0;
    if (realpath(info.dli_fname, path) != nullptr) name = path;
    else name = info.dli_fname;
  }
  size_t len = strlen(name);
  if (len >= size) len = size - 1;  // truncated like Windows
  memcpy(out, name, len);
  out[len] = '\0';
  return static_cast<DWORD>(len);
}

PLAT_API DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

}  // extern "C"
