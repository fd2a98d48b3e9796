/* The registry over a text store in the Windows directory. The store is
 * held in memory as a tree of keys; handles name their key by its path, so
 * that reading the store again (after another process saved it) leaves
 * them valid. Each change is made under the store's lock file on the
 * newest store and saved at once, or, inside a batch, under the lock held
 * for the whole batch and saved once at its end. */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../internal/platinternal.h"
#include "tarvexplat.h"
#include "tarvexplat/regbatch.h"

namespace {

using stat_t = struct stat;
constexpr const char* kStoreName = "REGISTRY.REG";
constexpr const char* kHeader = "REGEDIT4";
// Bounds of what a store line may make: key depth and name lengths.
constexpr size_t kMaxDepth = 512;
// Counted in bytes for one path part. parse and pathOf apply the same two bounds, so a key made
// through a handle is not dropped for its size when the store is read back.
constexpr size_t kMaxName = 255;

// Folds ASCII letters and leaves other bytes as they are, without regard to the locale. Keys and
// values are filed and looked up under this form, so a change here must hold for make, find and
// the value functions alike.
std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

struct Value {
  std::string name;  // "" the default value
  DWORD type = REG_SZ;
  // A number lies here in the machine's byte order. The store file holds it as hex digits, so the
  // file does not depend on that order.
  std::string data;  // text without terminator, or 4 bytes of a number
};

// A key owns its subkeys, so erasing one from the map frees everything below it. The name keeps
// the spelling of the first creation, while the map key is the folded form.
struct Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by upper-case name
  std::map<std::string, Value> values;                 // by upper-case name
};

// Holds no pointer into the tree: each call walks the path again, and a key deleted meanwhile is
// noticed as a failed find instead of a dangling pointer.
struct Handle {
  std::vector<std::string> path;  // root name first
  DWORD access = KEY_ALL_ACCESS;
};

struct Store {
  // Guards the fields below and the whole tree. It is not recursive, so a function that holds it
  // must not call one of the exported functions that take it.
  std::mutex mutex;
  Key top;  // the roots are its subkeys
  std::string loadedFrom;
  // The file's status when last read or written. An inode of 0 stands for "there was no file".
  struct stat loaded {};
  bool haveLoaded = false;
  // Counted for the process, not per thread: a change another thread makes while a batch is open
  // is held back with it and saved at its end.
  int batches = 0;      // open batches (nested)
  int batchLock = -1;   // the lock file held for the batch
  bool unsaved = false; // a change of the batch not saved yet
};

Store& store() {
  static Store s;
  return s;
}

std::string storePath() {
  char dir[1024];
  const UINT n = GetWindowsDirectory(dir, sizeof dir);
  // GetWindowsDirectory answers a number above the buffer size when the path does not fit. The
  // empty answer means "no store" to takeLock, refresh and writeStore.
  if (n == 0 || n >= sizeof dir) return {};
  return std::string(dir) + "/" + kStoreName;
}

// Tells the predefined roots from allocated handles. Null means the value is either null or a
// pointer to a Handle; a root's value must never be dereferenced or deleted.
const char* rootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    default: return nullptr;
  }
}

// ---- the text form ------------------------------------------------------------

std::string quote(const std::string& s) {
  // Keeps any text on one line of the store: a"b becomes "a\"b", and a line feed becomes a
  // backslash and an n. unquote undoes exactly these escapes.
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

// Reads a quoted text at s[i] ('"' there); false when it is not closed.
bool unquote(const std::string& s, size_t& i, std::string& out) {
  // On success i stands just after the closing quote, so that the caller can check what follows.
  // On failure out may hold part of the text and is not to be used.
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\') {
      if (++i >= s.size()) return false;
      c = s[i] == 'n' ? '\n' : s[i];
    }
    out.push_back(c);
  }
  return false;
}

// Writes a key before its subkeys, and a header even for a key without values, since otherwise an
// empty key would vanish at the next read. The nameless top writes no header. The maps are sorted,
// so the same tree gives the same text.
void writeKey(const Key& key, const std::string& path, std::string& out) {
  if (!path.empty()) {
    out += "\n[" + path + "]\n";
    for (const auto& [_, v] : key.values) {
      out += v.name.empty() ? std::string("@") : quote(v.name);
      if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t n = 0;
        memcpy(&n, v.data.data(), 4);
        char hex[16];
        // Eight digits with leading zeros: 10 is written as dword:0000000a.
        snprintf(hex, sizeof hex, "%08x", n);
        out += std::string("=dword:") + hex + "\n";
      } else {
        out += "=" + quote(v.data) + "\n";
      }
    }
  }
  for (const auto& [_, sub] : key.subkeys) writeKey(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Walks down from the given key and adds each missing level. A level that exists keeps its
// spelling. Bounds are not checked here; parse and pathOf do that before.
Key* make(Key& from, const std::vector<std::string>& parts) {
  Key* k = &from;
  for (const std::string& p : parts) {
    auto& slot = k->subkeys[upper(p)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = p;
    }
    k = slot.get();
  }
  return k;
}

// Loads the lines that make sense: a key line in brackets, then its values;
// anything else (a damaged line, a value before any key) is passed over.
void parse(const std::string& text, Key& top) {
  // The key that value lines go to; null while there is no usable one.
  Key* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == kHeader || line[0] == ';') continue;
    if (line[0] == '[') {
      // The last bracket closes the line, so a key name may itself contain ']'.
      const size_t close = line.rfind(']');
      // Reset before the checks: the values below a refused key line must be skipped with it, not
      // added to the key before it.
      current = nullptr;
      if (close == std::string::npos) continue;
      const auto parts = split(line.substr(1, close - 1));
      if (parts.empty() || parts.size() > kMaxDepth) continue;
      bool ok = true;
      for (const auto& p : parts) ok = ok && p.size() <= kMaxName;
      if (ok) current = make(top, parts);
      continue;
    }
    if (!current) continue;
    size_t i = 0;
    std::string name;
    if (line[0] == '@') {
      i = 1;
    } else if (!unquote(line, i, name)) {
      continue;
    }
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    Value v;
    v.name = name;
    if (line.compare(i, 6, "dword:") == 0) {
      char* stop = nullptr;
      const std::string digits = line.substr(i + 6);
      const unsigned long n = strtoul(digits.c_str(), &stop, 16);
      // At most eight hex digits, so the number fits 32 bits, and nothing may follow them.
      if (digits.empty() || digits.size() > 8 || *stop != '\0') continue;
      const uint32_t n32 = uint32_t(n);
      v.type = REG_DWORD;
      v.data.assign(reinterpret_cast<const char*>(&n32), 4);
    } else if (!unquote(line, i, v.data) || i != line.size()) {
      continue;
    }
    // When a name occurs twice under a key the later line wins. A key header that occurs twice
    // adds to the same key, as make finds the existing one.
    current->values[upper(name)] = std::move(v);
  }
}

// ---- keeping the store current ---------------------------------------------------

bool sameFile(const struct stat& a, const struct stat& b) {
  // A replaced file shows by its inode, one rewritten in place by its size or time.
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the store again when it is another file or changed since.
void refresh(Store& s) {
  // Needs the mutex held. A reload frees the whole tree, so no Key pointer may be kept across this
  // call. Held changes of a batch live in the tree alone and stay as long as the path and the
  // file's status stay the same.
  const std::string path = storePath();
  struct stat st {};
  const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
  // The second case covers a store that does not exist yet: without it every call would clear the
  // tree, and with it the changes a batch has not saved.
  if (s.haveLoaded && s.loadedFrom == path && ((exists && sameFile(st, s.loaded)) || (!exists && s.loaded.st_ino == 0)))
    return;
  s.top.subkeys.clear();
  s.loadedFrom = path;
  s.loaded = exists ? st : stat_t{};
  s.haveLoaded = true;
  if (!exists) return;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  // Taken from the open file, since the path may have come to name another file after the stat
  // above.
  fstat(fd, &s.loaded);
  close(fd);
  parse(text, s.top);
}

// The store's lock file, opened and held exclusively; -1 without a store.
int takeLock(const std::string& store) {
  // The lock is on a file of its own: the store is replaced when written, and a lock on it would
  // stay with the old file.
  if (store.empty()) return -1;
  const std::string dir = store.substr(0, store.rfind('/'));
  mkdir(dir.c_str(), 0700);
  const int fd = open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits until another holder lets go. The lock belongs to the open descriptor, so closing it
  // releases the lock.
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

// Holds the store's lock file for a change; inside a batch the batch holds
// it already (a second lock of this process would wait for the first).
class ChangeLock {
 public:
  explicit ChangeLock(const std::string& store) {
    // Reads the batch count, so the store's mutex must be held already. The callers declare the
    // ChangeLock after the mutex guard, which also releases the file lock before the mutex.
    if (store_().batches == 0) fd_ = takeLock(store);
  }
  ~ChangeLock() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  // Needed because the constructor's parameter hides the function store().
  static Store& store_() { return store(); }
  int fd_ = -1;
};

// Writes the whole tree as one text and replaces the file with it; the caller holds the mutex and
// the lock file.
LONG writeStore(Store& s) {
  if (s.loadedFrom.empty()) return ERROR_BADDB;
  std::string text = std::string(kHeader) + "\n";
  writeKey(s.top, "", text);
  if (platint::replaceFile(s.loadedFrom, text.data(), text.size()) != 0) return ERROR_WRITE_FAULT;
  // Remembers the status of the file just written, so that the next refresh does not read back our
  // own change.
  stat(s.loadedFrom.c_str(), &s.loaded);
  return ERROR_SUCCESS;
}

// Saves a change: at once, or at the end of the open batch.
LONG save(Store& s) {
  // Without a store path nothing is held back: writeStore then answers ERROR_BADDB at once,
  // instead of at the end of the batch.
  if (s.batches > 0 && !s.loadedFrom.empty()) {
    s.unsaved = true;
    return ERROR_SUCCESS;
  }
  return writeStore(s);
}

// Null when any level is missing; nothing is created. An empty path answers the starting key
// itself.
Key* find(Key& from, const std::vector<std::string>& path) {
  Key* k = &from;
  for (const std::string& p : path) {
    auto it = k->subkeys.find(upper(p));
    if (it == k->subkeys.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

// The path of a handle (or root) and a subkey below it.
bool pathOf(HKEY key, const char* subKey, std::vector<std::string>& out) {
  // Checks form and bounds but not whether the key exists. A false answer covers a null handle as
  // well as a path too deep or a name too long, and the callers report ERROR_INVALID_HANDLE for
  // each.
  if (const char* root = rootName(key)) {
    out = {root};
  } else if (key) {
    out = reinterpret_cast<Handle*>(key)->path;
  } else {
    return false;
  }
  if (subKey) {
    const auto parts = split(subKey);
    // The root and the handle's own levels count too: a handle 510 deep with a subkey of three
    // parts gives 513 and is refused.
    if (out.size() + parts.size() > kMaxDepth) return false;
    for (const auto& p : parts)
      if (p.size() > kMaxName) return false;
    out.insert(out.end(), parts.begin(), parts.end());
  }
  return true;
}

// Null when memory runs out. The caller of the exported function owns the handle until
// RegCloseKey.
HKEY newHandle(std::vector<std::string> path, DWORD access) {
  auto* h = new (std::nothrow) Handle{std::move(path), access};
  return reinterpret_cast<HKEY>(h);
}

bool writable(HKEY key) {
  if (rootName(key)) return true;
  // Either right is enough for every kind of change; the two are not told apart.
  return key && (reinterpret_cast<Handle*>(key)->access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

// Sizes count the terminator: "abc" needs 4, so a buffer of 3 gets ERROR_MORE_DATA with 4 in size
// and is left untouched. A null buffer asks for the size.
LONG copyText(const std::string& text, char* out, DWORD* size) {
  const DWORD need = DWORD(text.size() + 1);
  if (!out) {
    if (size) *size = need;
    return ERROR_SUCCESS;
  }
  if (!size || *size < need) {
    if (size) *size = need;
    return ERROR_MORE_DATA;
  }
  memcpy(out, text.c_str(), need);
  *size = need;
  return ERROR_SUCCESS;
}

}  // namespace

PLAT_API LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, DWORD access, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::vector<std::string> path;
  if (!pathOf(key, subKey, path)) return ERROR_INVALID_HANDLE;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  refresh(s);
  // A root always opens, even while it holds nothing.
  if (path.size() > 1 && !find(s.top, path)) return ERROR_FILE_NOT_FOUND;
  *out = newHandle(std::move(path), access);
  return *out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

PLAT_API LONG RegOpenKey(HKEY key, const char* subKey, HKEY* out) {
  return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, out);
}

PLAT_API LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, DWORD access, void*, HKEY* out,
                             DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::vector<std::string> path;
  if (!pathOf(key, subKey, path)) return ERROR_INVALID_HANDLE;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  // Taken before refresh in every changing function: the change must go onto the newest store, and
  // no other process may save between the reading and our writing.
  ChangeLock lock(storePath());
  refresh(s);
  const bool existed = find(s.top, path) != nullptr;
  if (!existed) {
    // Write access is asked for just when the key has to be made; an existing key opens through a
    // read handle too.
    if (!writable(key)) return ERROR_ACCESS_DENIED;
    make(s.top, path);
    const LONG rc = save(s);
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *out = newHandle(std::move(path), access);
  return *out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

PLAT_API LONG RegCreateKey(HKEY key, const char* subKey, HKEY* out) {
  return RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, out, nullptr);
}

PLAT_API LONG RegCloseKey(HKEY key) {
  // A root is a fixed value and was never allocated, so there is nothing to free.
  if (rootName(key)) return ERROR_SUCCESS;
  if (!key) return ERROR_INVALID_HANDLE;
  delete reinterpret_cast<Handle*>(key);
  return ERROR_SUCCESS;
}

// Changes are saved as they are made: flushing has nothing left to do.
PLAT_API LONG RegFlushKey(HKEY key) { return key ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

PLAT_API LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (type != REG_SZ && type != REG_DWORD) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && (size != 4 || !data)) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  if (!pathOf(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  if (!writable(key)) return ERROR_ACCESS_DENIED;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  ChangeLock lock(storePath());
  refresh(s);
  // A root enters the tree with its first content, so it is made here on demand. Any other key
  // must exist, as writing through a stale handle would bring a deleted key back.
  Key* k = path.size() == 1 ? make(s.top, path) : find(s.top, path);
  if (!k) return ERROR_KEY_DELETED;
  Value v;
  v.name = name ? name : "";
  v.type = type;
  if (type == REG_SZ) {
    const char* text = reinterpret_cast<const char*>(data);
    // The size may count the terminator or not: "ab" with size 2 or 3 gives the same text. It ends
    // at the first zero byte or at size, whichever comes first.
    v.data = text ? std::string(text, strnlen(text, size)) : std::string();
  } else {
    v.data.assign(reinterpret_cast<const char*>(data), 4);
  }
  // The same value again changes nothing: the store is not written (the
  // programs write their entries at every start).
  auto it = k->values.find(upper(v.name));
  // The name is compared with its case, so setting the same value under another spelling is saved.
  if (it != k->values.end() && it->second.type == v.type && it->second.data == v.data && it->second.name == v.name)
    return ERROR_SUCCESS;
  // The move takes place in the assignment, after upper has read the name for the map key.
  k->values[upper(v.name)] = std::move(v);
  return save(s);
}

PLAT_API LONG RegSetValue(HKEY key, const char* subKey, DWORD type, const char* data, DWORD) {
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  if (!pathOf(key, subKey, path)) return ERROR_INVALID_HANDLE;
  if (!writable(key)) return ERROR_ACCESS_DENIED;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  ChangeLock lock(storePath());
  refresh(s);
  // The subkey is made when missing; key and value are saved at once.
  std::vector<std::string> own;
  pathOf(key, nullptr, own);
  // The handle's own key must still exist, although the subkey may be missing: make would
  // otherwise create a deleted key again along with the subkey.
  if (own.size() > 1 && !find(s.top, own)) return ERROR_KEY_DELETED;
  Key* k = make(s.top, path);
  auto it = k->values.find("");
  if (it != k->values.end() && it->second.type == REG_SZ && it->second.data == data) return ERROR_SUCCESS;
  Value v;
  v.data = data;
  k->values[""] = std::move(v);
  return save(s);
}

PLAT_API LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  std::vector<std::string> path;
  if (!pathOf(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  refresh(s);
  Key* k = find(s.top, path);
  // A root missing from the tree is merely empty, so its value is not found; any other missing key
  // was deleted after the handle was opened.
  if (!k) return path.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  auto it = k->values.find(upper(name ? name : ""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  // Set before the size checks, so the caller learns the type even when the buffer is too small.
  if (type) *type = it->second.type;
  if (it->second.type == REG_SZ) return copyText(it->second.data, reinterpret_cast<char*>(data), size);
  if (!data) {
    if (size) *size = 4;
    return ERROR_SUCCESS;
  }
  if (!size || *size < 4) {
    if (size) *size = 4;
    return ERROR_MORE_DATA;
  }
  memcpy(data, it->second.data.data(), 4);
  *size = 4;
  return ERROR_SUCCESS;
}

PLAT_API LONG RegQueryValue(HKEY key, const char* subKey, char* out, LONG* size) {
  HKEY target = key;
  if (subKey && subKey[0]) {
    const LONG rc = RegOpenKeyEx(key, subKey, 0, KEY_READ, &target);
    if (rc != ERROR_SUCCESS) return rc;
  }
  DWORD type = 0;
  // The size is signed in this call; a negative one is taken as no room.
  DWORD bytes = size ? DWORD(*size < 0 ? 0 : *size) : 0;
  LONG rc = RegQueryValueEx(target, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), size ? &bytes : nullptr);
  if (rc == ERROR_FILE_NOT_FOUND) {
    // A key without its default value answers the empty text.
    std::vector<std::string> path;
    bool exists = false;
    {
      // The mutex is taken in a block of its own because RegQueryValueEx above locks it itself.
      Store& s = store();
      std::lock_guard<std::mutex> hold(s.mutex);
      exists = pathOf(target, nullptr, path) && (path.size() == 1 || find(s.top, path));
    }
    if (exists) {
      bytes = size ? DWORD(*size < 0 ? 0 : *size) : 0;
      rc = copyText("", out, size ? &bytes : nullptr);
    }
  } else if (rc == ERROR_SUCCESS && type != REG_SZ) {
    // This call hands out text, so a number stored as the default value is an error here.
    rc = ERROR_INVALID_PARAMETER;
  }
  if (size) *size = LONG(bytes);
  // Closes the handle opened for the subkey, never the caller's own.
  if (target != key) RegCloseKey(target);
  return rc;
}

PLAT_API LONG RegDeleteValue(HKEY key, const char* name) {
  std::vector<std::string> path;
  if (!pathOf(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  if (!writable(key)) return ERROR_ACCESS_DENIED;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  ChangeLock lock(storePath());
  refresh(s);
  Key* k = find(s.top, path);
  if (!k) return ERROR_KEY_DELETED;
  if (k->values.erase(upper(name ? name : "")) == 0) return ERROR_FILE_NOT_FOUND;
  return save(s);
}

namespace {

// Serves RegDeleteKey and RegDeleteTree. With a subkey named, that key is removed from its parent;
// without one, a tree deletion empties the handle's key.
LONG deleteKey(HKEY key, const char* subKey, bool tree) {
  std::vector<std::string> path;
  if (!pathOf(key, subKey, path)) return ERROR_INVALID_HANDLE;
  if (!writable(key)) return ERROR_ACCESS_DENIED;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  ChangeLock lock(storePath());
  refresh(s);
  Key* k = find(s.top, path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (!subKey || !subKey[0]) {
    // The key's own contents go; the key stays (a root always does).
    if (!tree) return ERROR_ACCESS_DENIED;
    k->subkeys.clear();
    k->values.clear();
    return save(s);
  }
  // Reached with a root and a subkey made of backslashes alone, which split drops: the path is
  // then the root itself, and a root is not removed.
  if (path.size() == 1) return ERROR_ACCESS_DENIED;
  if (!tree && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  // The parent surely exists, as find reached the key through it. The erase frees the key with all
  // below it, so k is not to be used afterwards.
  Key* parent = find(s.top, std::vector<std::string>(path.begin(), path.end() - 1));
  parent->subkeys.erase(upper(path.back()));
  return save(s);
}

}  // namespace

PLAT_API LONG RegDeleteKey(HKEY key, const char* subKey) {
  // Keeps RegDeleteKey out of the branch of deleteKey that works on the handle's own key.
  if (!subKey || !subKey[0]) return ERROR_INVALID_PARAMETER;
  return deleteKey(key, subKey, false);
}

PLAT_API LONG RegDeleteTree(HKEY key, const char* subKey) { return deleteKey(key, subKey, true); }

PLAT_API LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size) {
  std::vector<std::string> path;
  if (!pathOf(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  refresh(s);
  Key* k = find(s.top, path);
  if (!k) return path.size() == 1 ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  // The index counts in the order of the folded names and afresh at each call. Deleting a subkey
  // moves the later ones down by one, so a loop that deletes while it counts up would skip keys.
  std::advance(it, index);
  const std::string& n = it->second->name;
  if (!name || n.size() + 1 > size) return ERROR_MORE_DATA;
  memcpy(name, n.c_str(), n.size() + 1);
  return ERROR_SUCCESS;
}

PLAT_API void plat_RegistryBeginBatch(void) {
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  // The outermost batch takes the lock file and keeps it to its end, so changes by other processes
  // wait that long; inner batches just count.
  if (s.batches++ == 0) {
    s.batchLock = takeLock(storePath());
    s.unsaved = false;
  }
}

PLAT_API LONG plat_RegistryEndBatch(void) {
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.batches == 0) return ERROR_INVALID_PARAMETER;
  if (--s.batches > 0) return ERROR_SUCCESS;
  LONG rc = ERROR_SUCCESS;
  // Written while the lock file is still held, so no other process can save between the batch's
  // changes and this write.
  if (s.unsaved) rc = writeStore(s);
  s.unsaved = false;
  if (s.batchLock >= 0) close(s.batchLock);
  s.batchLock = -1;
  return rc;
}

// Answers where the store belongs, whether or not the file exists yet; the size must leave room
// for the terminator.
PLAT_API int plat_RegistryFile(char* out, DWORD size) {
  const std::string path = storePath();
  if (path.empty() || !out || path.size() + 1 > size) return -1;
  memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}
