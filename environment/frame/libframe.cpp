/* The environment library's frame: its entry (run when the library loads),
 * its module handle, the system directory (where the library itself lies)
 * and the three file names that configure a run: the user-interface
 * configuration, the initialisation file and the log file. Each name is
 * fixed by its setter or on first use by its getter, from the "Tarvex"
 * section of the Windows initialisation file or a default. The defaults lie
 * in the user's own folder (the Windows directory): the program writes all
 * three, and its own folder holds only what was installed with it. */
#include <cstring>
#include <string>

#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr uint32_t kIniName = 1664;
constexpr uint32_t kCfgName = 1665;
constexpr uint32_t kLogName = 2450;
constexpr const char* kProfileSection = "Tarvex";
constexpr size_t kNameBuffer = 32;  // default names are loaded into 32 bytes
constexpr UINT kWindowsDirSize = 256;

struct Frame {
  HINSTANCE module = nullptr;
  char systemPath[QEL_PATH_SIZE] = {};
  char cfg[QEL_PATH_SIZE] = {};
  char ini[QEL_PATH_SIZE] = {};
  char log[QEL_PATH_SIZE] = {};
};

Frame& frame() {
  static Frame f;
  return f;
}

// Copies text into a slot, cut to the slot's size.
void store(char (&slot)[QEL_PATH_SIZE], const char* text) {
  size_t n = text ? strnlen(text, QEL_PATH_SIZE - 1) : 0;
  if (n) std::memcpy(slot, text, n);
  slot[n] = '\0';
}

// The profile value of a key of the "Tarvex" section; empty when missing.
void profileValue(const char* key, char (&slot)[QEL_PATH_SIZE]) {
  slot[0] = '\0';
  GetProfileString(kProfileSection, key, "", slot, QEL_PATH_SIZE);
}

// directory + separator + the default name of the given message id.
void joinDefault(char (&slot)[QEL_PATH_SIZE], const char* directory, uint32_t nameId) {
  char name[kNameBuffer];
  MSG_LoadString(nameId, name, sizeof name);
  char full[FLR_FULLNAME_SIZE];
  if (FLR_FullFileName(full, directory, name) != 0) full[0] = '\0';
  store(slot, full);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The user's own folder (the Windows directory), without a trailing
// separator; empty when it cannot be had.
std::string userDirectory() {
  char dir[kWindowsDirSize] = {};
  const UINT n = GetWindowsDirectory(dir, kWindowsDirSize);
  if (n == 0 || n >= kWindowsDirSize) return {};
  std::string out = dir;
  while (out.size() > 1 && isSeparator(out.back())) out.pop_back();
  return out;
}

}  // namespace

extern "C" {

TARVEX_API BOOL QEL_LibEntry(HINSTANCE instance, DWORD reason, void* /*reserved*/) {
  if (reason == 1) {  // process attach
    frame().module = instance;
    QEL_OpenLib();
  }
  return TRUE;
}

TARVEX_API HINSTANCE QEL_ModuleInstance(void) { return frame().module; }

TARVEX_API int QEL_OpenLib(void) { return 0; }

TARVEX_API int QEL_CloseLib(int32_t /*reserved*/) { return 0; }

TARVEX_API const char* QEL_GetSystemPath(void) {
  Frame& f = frame();
  if (f.systemPath[0]) return f.systemPath;
  char file[QEL_PATH_SIZE] = {};
  DWORD n = GetModuleFileName(f.module, file, QEL_PATH_SIZE);
  if (n == 0 || n >= QEL_PATH_SIZE) return f.systemPath;
  char directory[FLR_DIR_SIZE] = {};
  if (FLR_SplitPath(file, directory, nullptr) != 0) return f.systemPath;
  size_t len = std::strlen(directory);
  if (len > 0 && isSeparator(directory[len - 1])) directory[--len] = '\0';
  store(f.systemPath, directory);
  return f.systemPath;
}

TARVEX_API int QEL_QualifySystemFilename(const char* name, char* out) {
  if (!out) return -1;
  out[0] = '\0';
  if (!name) return -1;
  char directory[FLR_DIR_SIZE] = {};
  char file[FLR_NAME_SIZE] = {};
  if (FLR_SplitPath(name, directory, file) != 0) return -1;
  if (directory[0]) {
    size_t n = strnlen(name, QEL_PATH_SIZE - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
    return 0;
  }
  char full[FLR_FULLNAME_SIZE];
  if (FLR_FullFileName(full, QEL_GetSystemPath(), file) != 0) return -1;
  size_t n = strnlen(full, QEL_PATH_SIZE - 1);
  std::memcpy(out, full, n);
  out[n] = '\0';
  return 0;
}

TARVEX_API int QEL_SetCFGFilename(const char* name) {
  char qualified[QEL_PATH_SIZE];
  if (QEL_QualifySystemFilename(name, qualified) != 0) return -1;
  FileSpec spec{};
  if (flr_PathToFileSpec(qualified, &spec) != 0) return -1;
  spec.volume = 0;
  TaggedFileType type = 0;
  int32_t version = 0;
  int r = TFL_DetermineFileType(&spec, &type, &version);
  if (r < 0 || type != TFL_TYPE_CONFIG) return -1;
  store(frame().cfg, qualified);
  return 0;
}

TARVEX_API const char* QEL_GetCFGFilename(void) {
  Frame& f = frame();
  if (f.cfg[0]) return f.cfg;
  profileValue("CFG Filename", f.cfg);
  if (!f.cfg[0]) joinDefault(f.cfg, userDirectory().c_str(), kCfgName);
  return f.cfg;
}

TARVEX_API int QEL_SetINIFilename(const char* name) {
  store(frame().ini, name);
  return 0;
}

TARVEX_API const char* QEL_GetINIFilename(void) {
  Frame& f = frame();
  if (f.ini[0]) return f.ini;
  profileValue("INI Filename", f.ini);
  if (f.ini[0]) return f.ini;
  // The user's file, whether or not it exists yet: never the one of the
  // program's folder, which another user's run must not change.
  joinDefault(f.ini, userDirectory().c_str(), kIniName);
  return f.ini;
}

TARVEX_API int QEL_SetLOGFilename(const char* name) {
  store(frame().log, name);
  return 0;
}

// The default log lies in the user's configuration folder (the Windows
// directory): the program's own folder holds what is installed with it and
// is never written.
TARVEX_API const char* QEL_GetLOGFilename(void) {
  Frame& f = frame();
  if (f.log[0]) return f.log;
  profileValue("LOG Filename", f.log);
  if (!f.log[0]) joinDefault(f.log, userDirectory().c_str(), kLogName);
  return f.log;
}

TARVEX_API void qel_ResetFrame(void) {
  Frame& f = frame();
  f.systemPath[0] = '\0';
  f.cfg[0] = '\0';
  f.ini[0] = '\0';
  f.log[0] = '\0';
}

}  // extern "C"

namespace {
// The loader's process-attach call: made when the shared object loads.
__attribute__((constructor)) void attachEnvironment() {
  QEL_LibEntry(plat_ModuleOf(reinterpret_cast<const void*>(&QEL_LibEntry)), 1, nullptr);
}
}  // namespace
