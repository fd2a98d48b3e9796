/* File names: splitting and joining paths, FileSpec records, comparing
 * directories and files, ";" lists of directories, masks and extensions, and
 * the mapping of a stored (Windows-form) path to the host file system: drive
 * letter dropped, '\' read as '/', a case-insensitive match where the exact
 * name is missing. */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "../streams/stream_internal.h"

namespace {

constexpr bool isSep(char c) { return c == '/' || c == '\\'; }

constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Equal ignoring ASCII case, '/' and '\' taken as the same byte.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (isSep(x) && isSep(y)) continue;
    if (lowerAscii(x) != lowerAscii(y)) return false;
  }
  return true;
}

bool hasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Copies text into out of size bytes; false (out empty) when it does not fit.
bool copyBounded(char* out, size_t size, std::string_view text) {
  if (!out) return true;
  if (text.size() >= size) {
    out[0] = '\0';
    return false;
  }
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

std::string withSlashes(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool existsExactly(const std::string& path) {
  return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The entry of dir that equals name ignoring case (the smallest such name,
// so that the choice does not depend on the directory's order), or "".
std::string findNoCase(const std::string& dir, const std::string& name) {
  // The find service matches without case itself: asking for the name lists
  // only its spellings, not the whole directory. A name the service would
  // read as a wildcard or a DOS form (a trailing '.') lists everything; the
  // comparison below decides in both cases.
  const bool plain = !name.empty() && name.find_first_of("*?") == std::string::npos && name.back() != '.';
  const std::string leaf = plain ? name : std::string("*");
  std::string pattern = dir.empty() ? leaf : (dir.back() == '/' ? dir + leaf : dir + "/" + leaf);
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::string best;
  do {
    std::string_view entry(data.cFileName);
    if (entry == "." || entry == "..") continue;
    if (equalNoCase(entry, name) && (best.empty() || entry < best)) best = std::string(entry);
  } while (FindNextFile(find, &data));
  FindClose(find);
  return best;
}

// Walks the components of a host path and replaces each one that does not
// exist by its case-insensitive match in its directory, where there is one.
std::string matchNoCase(const std::string& path) {
  std::string done;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    done = "/";
    i = 1;
  }
  bool missing = false;  // once a component is missing, later ones cannot exist
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!comp.empty()) {
      std::string candidate = done.empty() || done.back() == '/' ? done + comp : done + "/" + comp;
      if (!missing && !existsExactly(candidate) && comp != "." && comp != "..") {
        std::string match = findNoCase(done, comp);
        if (!match.empty()) {
          candidate = done.empty() || done.back() == '/' ? done + match : done + "/" + match;
        } else {
          missing = true;
        }
      }
      done = candidate;
    }
    if (j == path.size()) break;
    i = j + 1;
  }
  if (!path.empty() && path.back() == '/' && (done.empty() || done.back() != '/')) done += '/';
  return done;
}

}  // namespace

namespace flr {

bool hostPathOf(const FileSpec* spec, char* out) {
  char full[FLR_FULLNAME_SIZE];
  out[0] = '\0';
  if (!spec || spec->name[0] == '\0') return false;
  if (FLR_FullFileName(full, spec->directory, spec->name) != 0) return false;
  return flr_ResolvePath(full, out, 0) == 0;
}

}  // namespace flr

TARVEX_API int FLR_SplitPath(const char* path, char* directory, char* name) {
  if (directory) directory[0] = '\0';
  if (name) name[0] = '\0';
  if (!path) return -1;
  std::string_view p(path);
  size_t cut = std::string_view::npos;
  for (size_t i = p.size(); i-- > 0;) {
    if (isSep(p[i])) {
      cut = i;
      break;
    }
  }
  std::string_view dir;
  std::string_view file = p;
  if (cut != std::string_view::npos) {
    // A separator at the very start names the root: keep it, so that "/x"
    // does not turn into "x" in the current directory.
    dir = p.substr(0, cut == 0 ? 1 : cut);
    file = p.substr(cut + 1);
  }
  if (!copyBounded(directory, FLR_DIR_SIZE, dir) || !copyBounded(name, FLR_NAME_SIZE, file)) {
    if (directory) directory[0] = '\0';
    if (name) name[0] = '\0';
    return -1;
  }
  // The directory with '/' for '\\', made in place.
  if (directory) std::replace(directory, directory + dir.size(), '\\', '/');
  return 0;
}

TARVEX_API int FLR_FullFileName(char* out, const char* directory, const char* name) {
  if (!out) return -1;
  out[0] = '\0';
  if (!name || name[0] == '\0') {
    flr::logMessage(2440, "flrutil", 458);
    return FLR_ERR_NONAME;
  }
  // Joined in out itself: the name of every read of a file passes here.
  const std::string_view dir = directory ? std::string_view(directory) : std::string_view();
  const std::string_view file(name);
  const bool slash = !dir.empty() && !isSep(dir.back());
  const size_t length = dir.size() + (slash ? 1 : 0) + file.size();
  if (length >= FLR_FULLNAME_SIZE) return -1;
  if (!dir.empty()) std::memcpy(out, dir.data(), dir.size());
  size_t at = dir.size();
  if (slash) out[at++] = '/';
  std::memcpy(out + at, file.data(), file.size());
  out[length] = '\0';
  std::replace(out, out + length, '\\', '/');
  return 0;
}

TARVEX_API int flr_PathToFileSpec(const char* path, FileSpec* spec) {
  if (!spec) return -1;
  std::memset(spec, 0, sizeof(*spec));
  if (!path) return -1;
  std::string_view p(path);
  if (hasDrive(p)) {
    spec->volume = uint16_t(lowerAscii(p[0]) - 'a' + 1);
    p.remove_prefix(2);
    // "C:x.tif" is relative to the drive's current directory; here the root.
    if (!p.empty() && !isSep(p[0])) {
      std::string rooted = "/" + std::string(p);
      return FLR_SplitPath(rooted.c_str(), spec->directory, spec->name);
    }
  }
  std::string rest(p);
  if (FLR_SplitPath(rest.c_str(), spec->directory, spec->name) != 0) {
    spec->volume = 0;
    return -1;
  }
  return 0;
}

TARVEX_API int flr_ResolvePath(const char* fullName, char* out, int matchCase) {
  if (!out) return -1;
  out[0] = '\0';
  if (!fullName) return -1;
  std::string_view p(fullName);
  bool drive = hasDrive(p);
  if (drive) p.remove_prefix(2);
  std::string host = withSlashes(p);
  // A drive with nothing after it, or a drive-relative name, is taken from the root.
  if (drive && (host.empty() || host[0] != '/')) host.insert(host.begin(), '/');
  if (!matchCase && !host.empty() && !existsExactly(host)) host = matchNoCase(host);
  return copyBounded(out, FLR_FULLNAME_SIZE, host) ? 0 : -1;
}

// Directories are the same when they are equal ignoring case, or when one
// of them, without its trailing separator, equals the other. Only the
// separator may differ: comparing just the leading bytes would take "C:\a\"
// and "C:\abc" (or the root "C:\" and any directory on C:) for one place.
TARVEX_API int FLR_PathCmp(const char* dirA, const char* dirB, int, int) {
  if (!dirA || !dirB) return 0;
  std::string_view a(dirA), b(dirB);
  if (equalNoCase(a, b)) return 1;
  if (!a.empty() && isSep(a.back()) && equalNoCase(a.substr(0, a.size() - 1), b)) return 1;
  if (!b.empty() && isSep(b.back()) && equalNoCase(a, b.substr(0, b.size() - 1))) return 1;
  return 0;
}

TARVEX_API int FLR_CountListItems(const char* list) {
  if (!list) return 0;
  int count = 0;
  const char* p = list;
  while (*p && *p != ';') {
    ++count;
    const char* sep = std::strchr(p, ';');
    if (!sep) break;
    p = sep + 1;
  }
  return count;
}

namespace {

// The first count items of a ";" list, each up to its ";".
std::vector<std::string> listItems(const char* list, int count) {
  std::vector<std::string> items;
  const char* p = list;
  for (int i = 0; i < count; ++i) {
    const char* sep = std::strchr(p, ';');
    size_t n = sep ? size_t(sep - p) : std::strlen(p);
    items.emplace_back(p, n);
    p = sep ? sep + 1 : p + n;
  }
  return items;
}

// Entry width of a combined list: 81 characters and the separator.
constexpr size_t kEntrySize = 82;

// Joins every directory with every item; an entry that would be longer than
// 81 characters is left out, so that the block never overflows and no
// entry names a cut path.
char* combine(const char* directories, const char* items, const char* prefix, char separator,
              bool trailing) {
  int dirCount = FLR_CountListItems(directories);
  if (dirCount == 0) {
    const char* src = items ? items : "";
    size_t n = std::strlen(src) + 1;
    char* copy = static_cast<char*>(RMM_Alloc(uint32_t(n), 1));
    if (copy) std::memcpy(copy, src, n);
    return copy;
  }
  int itemCount = FLR_CountListItems(items);
  uint64_t bytes = uint64_t(dirCount) * uint64_t(std::max(itemCount, 1)) * kEntrySize + 1;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  char* block = static_cast<char*>(RMM_Calloc(uint32_t(bytes), 1));
  if (!block) return nullptr;
  std::string text;
  auto dirs = listItems(directories, dirCount);
  auto masks = listItems(items, itemCount);
  for (const auto& dir : dirs) {
    for (const auto& mask : masks) {
      std::string name = std::string(prefix) + mask;
      char full[FLR_FULLNAME_SIZE];
      if (FLR_FullFileName(full, dir.c_str(), name.c_str()) != 0) continue;
      if (std::strlen(full) > kEntrySize - 1) continue;
      if (!text.empty() && !trailing) text += separator;
      text += full;
      if (trailing) text += separator;
    }
  }
  std::memcpy(block, text.data(), text.size());
  return block;
}

}  // namespace

TARVEX_API char* FLR_CombinePathsAndMasks(const char* directories, const char* masks) {
  return combine(directories, masks, "", ' ', false);
}

TARVEX_API char* FLR_CombinePathsAndExts(const char* directories, const char* extensions) {
  return combine(directories, extensions, "*.", ';', true);
}

TARVEX_API int FLR_CompareFilenames(const FileSpec* a, const FileRecord* recordA, const FileSpec* b,
                                    const FileRecord* recordB) {
  auto side = [](const FileSpec* spec, const FileRecord* r, std::string& name, std::string& dir) {
    if (spec) {
      name = spec->name;
      dir = spec->directory;
      return true;
    }
    if (r) {
      name.assign(r->fileName, strnlen(r->fileName, sizeof r->fileName));
      dir.assign(r->directory, strnlen(r->directory, sizeof r->directory));
      return true;
    }
    return false;
  };
  std::string nameA, dirA, nameB, dirB;
  if (!side(a, recordA, nameA, dirA) || !side(b, recordB, nameB, dirB)) return 0;
  if (!equalNoCase(nameA, nameB)) return 0;
  return FLR_PathCmp(dirA.c_str(), dirB.c_str(), 0, 0);
}
