/* The profile functions: private initialisation files and the Windows
 * initialisation file WIN.INI (which also lists the file printers), with the
 * answers, truncation and list forms of Windows. A bare file name lives in the Windows directory; files are read
 * through a cache checked against the file's identity and time on every call
 * (once per batch inside a batch), and written by atomic replace (once at the
 * end of a batch for the changes made inside it). */
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "../internal/platinternal.h"
#include "inifile.h"
#include "../print/printers.h"

namespace {

// An initialisation file larger than this is taken as unreadable.
constexpr off_t kMaxIniBytes = 64 * 1024 * 1024;

struct CacheEntry {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool ownWrite = false;  // the entry holds what this process wrote last
  bool unreadable = false;  // the file is there but its text could not be read in full
  bool dirty = false;       // changed by a batch, not yet written
  uint64_t checkedIn = 0;   // the batch in which the file's status was last checked
  platini::IniFile ini;
};

struct ProfileState {
  std::recursive_mutex lock;
  std::string windowsDir;  // empty: the per-user default
  std::string systemDir;
  std::map<std::string, CacheEntry> cache;
  uint64_t batches = 0;  // batches begun, numbering them
};
ProfileState& profileState() {
  static ProfileState s;
  return s;
}

/* The batch of the calling thread: its depth and its number. */
struct Batch {
  int depth = 0;
  uint64_t number = 0;
};
thread_local Batch t_batch;

bool makeDirs(const std::string& path, mode_t lastMode) {
  std::string part;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    part = path.substr(0, pos);
    if (part.empty()) continue;
    mode_t mode = pos == std::string::npos ? lastMode : 0755;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string defaultUserDir() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      struct passwd* pw = getpwuid(getuid());
      home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  std::string dir = base + "/tarvex";
  // The folder is asked for on every profile call: made once, and after
  // that only looked at (made again should it have gone meanwhile).
  static std::mutex lock;
  static std::string made;
  std::lock_guard<std::mutex> g(lock);
  struct stat st;
  if (dir == made && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  if (makeDirs(dir, 0700)) made = dir;
  return dir;
}

}  // namespace

std::string platint::userConfigDir() { return defaultUserDir(); }

namespace {

std::string windowsDir() {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!s.windowsDir.empty()) return s.windowsDir;
  return defaultUserDir();
}

UINT copyDir(const std::string& dir, char* out, UINT size) {
  if (out == nullptr || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  memcpy(out, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}

/* The file a profile function works on, with its status when the name was
 * found as given: the cache check reuses it instead of asking again. */
struct ProfileFile {
  std::string path;
  bool statted = false;  // st holds the status of path
  struct stat st {};
};

/* The files the names of the calling thread's batch were resolved to: a
 * name is looked up once per batch. */
thread_local std::map<std::string, ProfileFile, std::less<>> t_resolved;

/* An existing file whose name matches without case, in the same folder. */
ProfileFile caseFallback(std::string path) {
  ProfileFile file;
  if (stat(path.c_str(), &file.st) == 0) {
    file.path = std::move(path);
    file.statted = true;
    return file;
  }
  file.path = path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return file;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      file.path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + e->d_name;
      break;
    }
  }
  closedir(d);
  return file;
}

/* The file a profile function works on: WIN.INI for null, a bare name in the
 * Windows directory, other names as given (relative to the current folder).
 * Inside a batch a name is resolved once. */
ProfileFile resolveFileNow(const char* file) {
  std::string name = file == nullptr ? std::string("WIN.INI") : platint::toPath(file);
  if (name.find('/') == std::string::npos) name = windowsDir() + "/" + name;
  return caseFallback(std::move(name));
}

/* The answer is scratch, or inside a batch the file kept for the name (valid
 * until the batch ends or the cache is flushed). */
const ProfileFile& resolveFile(const char* file, ProfileFile& scratch) {
  if (t_batch.depth == 0) return scratch = resolveFileNow(file);
  // A null name and a name are told apart by a leading zero byte.
  const std::string_view key = file == nullptr ? std::string_view("", 1) : std::string_view(file);
  auto it = t_resolved.find(key);
  if (it == t_resolved.end()) {
    // The status just asked serves the load of this call; later calls of
    // the batch ask again when they first load the file, as the cache may
    // have been flushed in between.
    scratch = resolveFileNow(file);
    ProfileFile kept = scratch;
    kept.statted = false;
    t_resolved.emplace(std::string(key), std::move(kept));
    return scratch;
  }
  return it->second;
}

/* Loads the file into the cache (an absent or unreadable file is empty).
 * Answers the cached text, valid while the lock is held. With unreadable
 * given, tells whether the file is there but its text could not be read in
 * full: a write must not replace such a file with what little was read. */
platini::IniFile& load(const ProfileFile& file, bool* unreadable = nullptr) {
  ProfileState& s = profileState();
  const std::string& path = file.path;
  struct stat st = file.st;
  if (unreadable) *unreadable = false;
  const bool inBatch = t_batch.depth > 0;
  if (auto held = s.cache.find(path); held != s.cache.end()) {
    // Held changes stand until the batch writes them; a file checked in
    // this batch is taken as it was then.
    if (held->second.dirty || (inBatch && held->second.checkedIn == t_batch.number)) {
      if (unreadable) *unreadable = held->second.unreadable;
      return held->second.ini;
    }
  }
  const bool there = file.statted || stat(path.c_str(), &st) == 0;
  if (!there || !S_ISREG(st.st_mode) || st.st_size > kMaxIniBytes) {
    CacheEntry& e = s.cache[path];
    e = CacheEntry{};
    if (stat(path.c_str(), &st) == 0) e.unreadable = true;
    if (inBatch) e.checkedIn = t_batch.number;
    if (unreadable) *unreadable = e.unreadable;
    return e.ini;
  }
  // File times move in clock ticks of a few ms: a file changed within the
  // last two seconds may have changed again unseen, so it is read anew.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  bool settled = now.tv_sec - st.st_mtim.tv_sec >= 2;
  auto it = s.cache.find(path);
  if (it != s.cache.end() && (settled || it->second.ownWrite) && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    if (inBatch) it->second.checkedIn = t_batch.number;
    if (unreadable) *unreadable = it->second.unreadable;
    return it->second.ini;
  }
  // Read with the descriptor calls: the file is read whole into its own
  // buffer, so a stream's buffer would only be one more copy.
  std::string bytes;
  bool complete = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      got += static_cast<size_t>(n);
    }
    complete = got == bytes.size() && !failed;
    bytes.resize(got);
    close(fd);
  }
  CacheEntry& e = s.cache[path];
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.size = st.st_size;
  e.mtime = st.st_mtim;
  e.ownWrite = false;
  e.unreadable = !complete;
  e.checkedIn = inBatch ? t_batch.number : 0;
  e.ini.parse(bytes);
  if (unreadable) *unreadable = e.unreadable;
  return e.ini;
}

/* Writes the cached text of path, changed in place by the caller, to the
 * file. On failure the cache entry goes, so that the next read takes the file
 * as it is. */
bool store(const std::string& path) {
  ProfileState& s = profileState();
  auto it = s.cache.find(path);
  if (it == s.cache.end()) return false;
  it->second.dirty = false;
  const std::string bytes = it->second.ini.serialize();
  struct stat st;
  if (platint::replaceFile(path, bytes.data(), bytes.size()) != 0) {
    s.cache.erase(it);
    return false;
  }
  if (stat(path.c_str(), &st) != 0) {
    s.cache.erase(it);
    return true;
  }
  CacheEntry& e = it->second;
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.size = st.st_size;
  e.mtime = st.st_mtim;
  e.ownWrite = true;
  e.unreadable = false;
  return true;
}

/* Writes the changes held by batches. Answers false when one could not be
 * written (the last error of the first failure stands). */
bool storeHeld() {
  ProfileState& s = profileState();
  std::vector<std::string> held;
  for (const auto& [path, entry] : s.cache)
    if (entry.dirty) held.push_back(path);
  bool ok = true;
  DWORD firstError = 0;
  for (const std::string& path : held) {
    if (!store(path) && ok) {
      ok = false;
      firstError = GetLastError();
    }
  }
  if (!ok) SetLastError(firstError);
  return ok;
}

/* A change to the cached text of path: written now, or inside a batch held
 * for its end. */
bool storeOrHold(const std::string& path) {
  if (t_batch.depth > 0) {
    auto it = profileState().cache.find(path);
    if (it == profileState().cache.end()) return false;
    it->second.dirty = true;
    return true;
  }
  return store(path);
}

/* Forgets the cached texts after writing what batches hold. */
void forgetAll() {
  ProfileState& s = profileState();
  storeHeld();
  s.cache.clear();
  t_resolved.clear();
}

/* The Windows initialisation file lists the installed printers, as Windows
 * maps them into it: every file printer is a key of "devices" with the
 * value "driver,port", the first one is the default printer of key "device"
 * of section "windows" ("name,driver,port"), and "NullPort" names the port
 * of no printer. What the file itself holds under these keys stands. A name
 * that cannot be a key or a field of "device" is not listed. */
constexpr const char* kWindowsFile = "WIN.INI";
constexpr const char* kWindowsSection = "windows";
constexpr const char* kDevicesSection = "devices";
constexpr const char* kPrinterDriver = "winspool";
constexpr const char* kPrinterPort = "FILE:";
constexpr const char* kNullPort = "None";

bool isWindowsFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The name first: finding the Windows directory may create the folder.
  if (slash == std::string::npos || !platini::equalNoCase(std::string_view(path).substr(slash + 1), kWindowsFile))
    return false;
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The directory set is compared in place, without a copy of it per read.
  if (!s.windowsDir.empty()) return path.compare(0, slash, s.windowsDir) == 0;
  return path.compare(0, slash, windowsDir()) == 0;
}

bool listable(const std::string& name) {
  if (name.empty() || platini::trim(name) != name) return false;
  if (name.front() == '[' || name.front() == ';') return false;
  return name.find_first_of(",=\r\n") == std::string::npos;
}

/* The text a read sees: the file's own, or for the Windows initialisation
 * file while file printers exist, a copy (in scratch) with them listed. */
const platini::IniFile& withPrinters(const ProfileFile& file, const platini::IniFile& ini,
                                     platini::IniFile& scratch) {
  if (!isWindowsFile(file.path)) return ini;
  std::vector<std::string> names = platprint::filePrinterNames();
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !listable(n); }),
              names.end());
  if (names.empty()) return ini;
  scratch = ini;
  const std::string entry = std::string(kPrinterDriver) + "," + kPrinterPort;
  for (const std::string& name : names)
    if (scratch.findKey(kDevicesSection, name) == nullptr) scratch.setValue(kDevicesSection, name, entry);
  if (scratch.findKey(kWindowsSection, "device") == nullptr)
    scratch.setValue(kWindowsSection, "device", names.front() + "," + entry);
  if (scratch.findKey(kWindowsSection, "NullPort") == nullptr) scratch.setValue(kWindowsSection, "NullPort", kNullPort);
  return scratch;
}

/* A value as Windows hands it out: one pair of matching quotes around it
 * removed. */
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

DWORD copyString(std::string_view v, char* out, DWORD size) {
  size_t n = v.size();
  if (n > size - 1) n = size - 1;
  memcpy(out, v.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

/* A list of zero-terminated strings ended by a second zero. When the buffer
 * is too small the last string is cut and the answer is size - 2. */
DWORD copyList(const std::vector<std::string>& items, char* out, DWORD size) {
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  size_t left = size;  // room still free, counting the final zero
  char* p = out;
  for (const std::string& item : items) {
    size_t n = item.size();
    if (n > left - 2) n = left - 2;
    memcpy(p, item.data(), n);
    p[n] = '\0';
    p += n + 1;
    left -= n + 1;
    if (left < 2) break;
  }
  *p = '\0';
  if (left <= 1) {
    p[-1] = '\0';
    return size - 2;
  }
  return static_cast<DWORD>(size - left);
}

/* The section name list has its own truncation: the last name that does not
 * fit is cut so that two zeros end the buffer, answering size - 2. */
DWORD copySectionNames(const std::vector<std::string>& names, char* out, DWORD size) {
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  size_t f = size - 1;
  char* p = out;
  for (const std::string& name : names) {
    size_t need = name.size() + 1;
    if (need >= f) {
      if (f > 0) {
        memcpy(p, name.data(), f - 1);
        p += f - 1;
        *p++ = '\0';
      }
      *p = '\0';
      return size - 2;
    }
    memcpy(p, name.c_str(), need);
    p += need;
    f -= need;
  }
  *p = '\0';
  return static_cast<DWORD>(p - out);
}

/* Texts that would break the line structure of the file are refused: a line
 * break would smuggle in further lines or sections. */
bool lineSafe(const char* text) { return text == nullptr || strpbrk(text, "\r\n") == nullptr; }

bool keySafe(const char* key) {
  if (key == nullptr) return true;
  if (!lineSafe(key)) return false;
  std::string_view k = platini::trim(key);
  return k.find('=') == std::string_view::npos && (k.empty() || (k.front() != '[' && k.front() != ';'));
}

}  // namespace

extern "C" {

PLAT_API DWORD GetPrivateProfileString(const char* section, const char* key, const char* def,
                                       char* out, DWORD size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ProfileFile scratchFile;
  const ProfileFile& target = resolveFile(file, scratchFile);
  platini::IniFile scratch;
  const platini::IniFile& ini = withPrinters(target, load(target), scratch);
  if (section == nullptr) return copySectionNames(ini.sectionNames(), out, size);
  if (key == nullptr) return copyList(ini.keyNames(section), out, size);
  std::string_view dv = def ? def : "";
  // Trailing blanks of the default are cut (all but a lone first one).
  while (dv.size() > 1 && dv.back() == ' ') dv.remove_suffix(1);
  const platini::Line* line = platini::trim(key).empty() ? nullptr : ini.findKey(section, key);
  if (line == nullptr || !line->hasValue) return copyString(unquote(dv), out, size);
  return copyString(unquote(ini.value(*line)), out, size);
}

PLAT_API UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  char buffer[64];
  if (section == nullptr || key == nullptr) return static_cast<UINT>(def);
  if (GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file) == 0) return static_cast<UINT>(def);
  // Leading blanks, a sign, then digits (0x, 0o, 0b choose the base);
  // the number ends at the first other character.
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
  else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8, p += 2;
  else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) base = 2, p += 2;
  uint32_t value = 0;
  for (;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
    else if (*p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
    else break;
    if (digit >= base) break;
    value = value * base + digit;  // wraps in 32 bits as Windows does
  }
  return negative ? 0u - value : value;
}

PLAT_API BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                        const char* file) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (section == nullptr) {
    // With everything null Windows only flushes its cache and answers FALSE.
    if (key == nullptr && value == nullptr) forgetAll();
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lineSafe(section) || !keySafe(key) || !lineSafe(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ProfileFile scratchFile;
  const ProfileFile& target = resolveFile(file, scratchFile);
  const std::string& path = target.path;
  bool unreadable = false;
  // The cached text is changed in place (store drops it when the write
  // fails): a write of a file's value costs no copy of the whole file.
  platini::IniFile& ini = load(target, &unreadable);
  if (unreadable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool changed;
  if (key == nullptr) changed = ini.deleteSection(section);
  else if (value == nullptr) changed = ini.deleteKey(section, key);
  else changed = ini.setValue(section, key, value);
  if (!changed) return TRUE;
  return storeOrHold(path) ? TRUE : FALSE;
}

PLAT_API DWORD GetPrivateProfileSection(const char* section, char* out, DWORD size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  if (section == nullptr) {
    out[0] = '\0';
    if (size > 1) out[1] = '\0';
    return 0;
  }
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ProfileFile scratchFile;
  const ProfileFile& target = resolveFile(file, scratchFile);
  platini::IniFile scratch;
  const platini::IniFile& ini = withPrinters(target, load(target), scratch);
  return copyList(ini.sectionEntries(section), out, size);
}

PLAT_API int plat_ProfileSectionKeys(const char* section, const char* file, PlatProfileKeyProc proc,
                                     void* context) {
  if (section == nullptr || proc == nullptr) return -1;
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ProfileFile scratchFile;
  const ProfileFile& target = resolveFile(file, scratchFile);
  platini::IniFile scratch;
  const platini::IniFile& ini = withPrinters(target, load(target), scratch);
  std::vector<const platini::Line*> lines;
  if (!ini.sectionKeyLines(section, &lines)) return -1;
  for (const platini::Line* line : lines) {
    const std::string_view name = ini.name(*line);
    const std::string_view value = line->hasValue ? unquote(ini.value(*line)) : std::string_view();
    proc(context, name.data(), name.size(), value.data(), value.size(), line->hasValue ? 1 : 0);
  }
  return static_cast<int>(lines.size());
}

PLAT_API BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file) {
  if (section == nullptr || !lineSafe(section)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> entries;
  if (data != nullptr) {
    for (const char* p = data; *p != '\0'; p += strlen(p) + 1) {
      if (!lineSafe(p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      entries.emplace_back(p);
    }
  }
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ProfileFile scratchFile;
  const ProfileFile& target = resolveFile(file, scratchFile);
  const std::string& path = target.path;
  bool unreadable = false;
  platini::IniFile& ini = load(target, &unreadable);
  if (unreadable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool changed = data == nullptr ? ini.deleteSection(section) : ini.replaceSection(section, entries);
  if (!changed) return TRUE;
  return storeOrHold(path) ? TRUE : FALSE;
}

PLAT_API DWORD GetProfileString(const char* section, const char* key, const char* def, char* out,
                                DWORD size) {
  return GetPrivateProfileString(section, key, def, out, size, nullptr);
}

PLAT_API UINT GetProfileInt(const char* section, const char* key, int def) {
  return GetPrivateProfileInt(section, key, def, nullptr);
}

PLAT_API BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, nullptr);
}

PLAT_API UINT GetWindowsDirectory(char* out, UINT size) { return copyDir(windowsDir(), out, size); }

PLAT_API UINT GetSystemDirectory(char* out, UINT size) {
  std::string dir;
  {
    ProfileState& s = profileState();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    dir = s.systemDir;
  }
  if (dir.empty()) dir = defaultUserDir();
  return copyDir(dir, out, size);
}

PLAT_API void plat_SetWindowsDirectory(const char* dir) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.windowsDir = dir ? platint::toPath(dir) : std::string();
  while (s.windowsDir.size() > 1 && s.windowsDir.back() == '/') s.windowsDir.pop_back();
  forgetAll();
}

PLAT_API void plat_SetSystemDirectory(const char* dir) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.systemDir = dir ? platint::toPath(dir) : std::string();
  while (s.systemDir.size() > 1 && s.systemDir.back() == '/') s.systemDir.pop_back();
}

PLAT_API void plat_ProfileFlush(void) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  forgetAll();
}

PLAT_API void plat_ProfileBeginBatch(void) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (t_batch.depth++ > 0) return;
  t_batch.number = ++s.batches;
  t_resolved.clear();
}

PLAT_API int plat_ProfileEndBatch(void) {
  ProfileState& s = profileState();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (t_batch.depth == 0 || --t_batch.depth > 0) return 0;
  t_resolved.clear();
  return storeHeld() ? 0 : -1;
}

}  // extern "C"
