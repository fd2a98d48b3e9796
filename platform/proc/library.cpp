/* Libraries loaded at run time over dlopen. A module handle is the base
 * address of the loaded object (as plat_ModuleOf answers), so LoadLibrary
 * keeps a table from base address to dlopen handle and a count of loads. A
 * name without '/' is searched as the loader does, in the program's folder
 * and the platform library's folder, also with "lib" and ".so" added and a
 * ".dll" ending taken off. plat_LoadLibraryFrom looks in one given folder
 * only. An ordinal n stands for the exported symbol "ordinal_<n>". */
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace {

struct Loaded {
  void* handle = nullptr;
  int count = 0;
};

struct LibraryState {
  std::mutex lock;
  std::map<void*, Loaded> modules;  // base address -> dlopen handle
};
LibraryState& libraryState() {
  static LibraryState s;
  return s;
}

std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

/* The names to try for a bare library name, in order. */
std::vector<std::string> candidateNames(const std::string& name) {
  std::vector<std::string> stems{name};
  std::string lower;
  for (char c : name) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
    stems.push_back(name.substr(0, name.size() - 4));
    stems.push_back(lower.substr(0, lower.size() - 4));
  } else if (lower != name) {
    stems.push_back(lower);
  }
  std::vector<std::string> out;
  for (const std::string& s : stems) {
    out.push_back(s);
    out.push_back("lib" + s);
    out.push_back(s + ".so");
    out.push_back("lib" + s + ".so");
  }
  return out;
}

void* baseOf(void* handle) {
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  Dl_info info{};
  if (dladdr(map->l_ld, &info) == 0) return nullptr;
  return info.dli_fbase;
}

void* openNamed(const std::string& name) {
  if (name.find('/') != std::string::npos) return dlopen(name.c_str(), RTLD_NOW);
  std::vector<std::string> folders;
  char exe[4096];
  if (GetModuleFileName(nullptr, exe, sizeof exe) > 0) folders.push_back(folderOf(exe));
  char self[4096];
  if (GetModuleFileName(plat_ModuleOf(reinterpret_cast<const void*>(&libraryState)), self, sizeof self) > 0)
    folders.push_back(folderOf(self));
  for (const std::string& candidate : candidateNames(name)) {
    if (void* h = dlopen(candidate.c_str(), RTLD_NOW)) return h;
    for (const std::string& folder : folders) {
      std::string full = folder + candidate;
      if (access(full.c_str(), F_OK) != 0) continue;
      if (void* h = dlopen(full.c_str(), RTLD_NOW)) return h;
    }
  }
  return nullptr;
}

/* A dlopen handle for a module handle, also for modules this table did not
 * load (the program, or a library found through plat_ModuleOf). */
void* handleFor(HMODULE module, bool* mustClose) {
  *mustClose = false;
  if (module == nullptr) return dlopen(nullptr, RTLD_NOW);
  {
    LibraryState& s = libraryState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.modules.find(module);
    if (it != s.modules.end()) return it->second.handle;
  }
  Dl_info info{};
  if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fbase != module) return nullptr;
  void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  *mustClose = h != nullptr;
  return h;
}

/* The exported symbol that stands for an ordinal. */
std::string ordinalSymbol(unsigned ordinal) { return "ordinal_" + std::to_string(ordinal); }

/* Counts the loads asked of plat_LoadLibraryFrom (tests read it). */
std::atomic<int> libraryFromAttempts{0};

/* Registers a dlopen handle in the module table; the module's base, or null
 * (the handle closed) when the base cannot be found. */
void* registerHandle(void* handle) {
  void* base = baseOf(handle);
  if (base == nullptr) {
    dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  LibraryState& s = libraryState();
  std::lock_guard<std::mutex> g(s.lock);
  Loaded& entry = s.modules[base];
  if (entry.handle != nullptr) dlclose(handle);  // the loader counts; one handle is enough
  else entry.handle = handle;
  ++entry.count;
  return base;
}

}  // namespace

extern "C" {

PLAT_API HMODULE LoadLibrary(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = openNamed(platint::toPath(name));
  if (handle == nullptr) {
    const char* why = dlerror();
    fprintf(stderr, "LoadLibrary: %s: %s\n", name, why ? why : "not found");
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return registerHandle(handle);
}

PLAT_API HMODULE GetModuleHandle(const char* name) {
  if (name == nullptr) {
    void* self = dlopen(nullptr, RTLD_NOW);
    void* base = self ? baseOf(self) : nullptr;
    if (self) dlclose(self);
    return base;
  }
  for (const std::string& candidate : candidateNames(platint::toPath(name))) {
    if (void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      void* base = baseOf(h);
      dlclose(h);
      if (base != nullptr) return base;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

PLAT_API void* GetProcAddress(HMODULE module, const char* name) {
  // A value below 0x10000 is an ordinal, which ELF lacks: the entry point of
  // ordinal n is the exported symbol "ordinal_<n>". Ordinal 0 names nothing.
  std::string ordinalName;
  if (name == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(name) < 0x10000u) {
    ordinalName = ordinalSymbol(static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    name = ordinalName.c_str();
  }
  bool mustClose = false;
  void* handle = handleFor(module, &mustClose);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(handle, name);
  if (mustClose || module == nullptr) dlclose(handle);
  if (sym == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return sym;
}

PLAT_API BOOL FreeLibrary(HMODULE module) {
  LibraryState& s = libraryState();
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.modules.find(module);
    if (it == s.modules.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (--it->second.count > 0) return TRUE;
    handle = it->second.handle;
    s.modules.erase(it);
  }
  dlclose(handle);
  return TRUE;
}

PLAT_API HMODULE plat_LoadLibraryFrom(const char* directory, const char* name) {
  libraryFromAttempts.fetch_add(1);
  if (directory == nullptr || directory[0] == '\0' || name == nullptr || name[0] == '\0' ||
      strpbrk(name, "/\\") != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string folder = platint::toPath(directory);
  if (folder.back() != '/') folder += '/';
  // Only full names inside the folder: dlopen never searches for a name
  // that holds a '/'.
  for (const std::string& candidate : candidateNames(name)) {
    const std::string full = folder + candidate;
    if (access(full.c_str(), F_OK) != 0) continue;
    if (void* h = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL)) return registerHandle(h);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

PLAT_API int plat_LibraryFromAttempts(void) { return libraryFromAttempts.load(); }

}  // extern "C"
