/* File utilities: testing files and directories, unique names, enumerating
 * files by ";" lists of masks, the temporary directory, and deleting,
 * renaming, copying, reading and writing whole files. Every path goes
 * through the file-name functions, so stored Windows-form names work. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../streams/stream_internal.h"
#include "tarvex02.h"
#include "tarvex_messages.h"

namespace {

// Process-wide state of the file utilities.
struct FileNameState {
  // Zero doubles as the mark for "not seeded yet" when FLR_GetUniqueFname makes hexadecimal names;
  // the branch for plain names counts on from whatever value stands here.
  uint32_t uniqueCounter = 0;           // raised for every unique-name candidate
  char tempPath[256] = {};              // FLR_GetTempPath's slot
  char renameFrom[FLR_FULLNAME_SIZE] = {};
  char renameTo[FLR_FULLNAME_SIZE] = {};
};
FileNameState g_names;

// Unique-name candidates tried before giving up (a directory full of them).
constexpr uint32_t kUniqueNameTries = 1000000;

// A missing path answers INVALID_FILE_ATTRIBUTES, which has all bits set, the directory bit too;
// without the first test it would pass for a directory.
bool isDirectory(const char* host) {
  DWORD attributes = GetFileAttributes(host);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The host form of a FileSpec's directory ("." for the current one).
std::string hostDirectory(const FileSpec* spec) {
  // An empty result is kept for a directory that cannot be resolved, so the current directory has
  // to be spelled "." and callers test with empty().
  if (spec->directory[0] == '\0') return ".";
  char host[FLR_FULLNAME_SIZE];
  if (flr_ResolvePath(spec->directory, host, 0) != 0) return {};
  return host;
}

bool existsForUniqueName(const FileSpec* spec) {
  char host[FLR_FULLNAME_SIZE];
  // Answering "exists" makes the search in FLR_GetUniqueFname move on to its next candidate
  // instead of returning a name that no path can be made from.
  if (!flr::hostPathOf(spec, host)) return true;  // an unusable name is never taken
  return GetFileAttributes(host) != INVALID_FILE_ATTRIBUTES;
}

// Whether unique names are made from the hexadecimal counter ("Create
// Automatic Names" of the File preferences).
bool automaticNames() {
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  return prefs && prefs->createAutomaticNames != 0;
}

}  // namespace

// Sets the counter back to zero, so the next automatic name seeds it again, and empties the slot
// that earlier results of FLR_GetTempPath point to.
TARVEX_API void flr_ResetFileNames(void) { g_names = FileNameState{}; }

TARVEX_API uint32_t flr_GetUniqueCounter(void) { return g_names.uniqueCounter; }

TARVEX_API int FLR_FileExists(const FileSpec* spec) {
  char host[FLR_FULLNAME_SIZE];
  if (!spec || spec->name[0] == '\0' || !flr::hostPathOf(spec, host)) return 0;
  if (isDirectory(host)) return 0;
  // The file is opened for reading, not just looked up, so one that is there but cannot be opened
  // counts as not existing.
  HANDLE h = CreateFile(host, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return 0;
  CloseHandle(h);
  return 1;
}

TARVEX_API int FLR_FileWriteAble(const FileSpec* spec) {
  char host[FLR_FULLNAME_SIZE];
  if (!spec || spec->name[0] == '\0' || !flr::hostPathOf(spec, host)) return 0;
  DWORD attributes = GetFileAttributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return 0;
    // OPEN_EXISTING with write access tests the permission and leaves the content alone, as
    // nothing is truncated or written.
    HANDLE h = CreateFile(host, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !h) return 0;
    CloseHandle(h);
    return 1;
  }
  // A missing file: writable when a file can be made in its directory. The
  // probe is a temporary file of its own, removed at once; the file asked
  // about is not created.
  std::string dir = hostDirectory(spec);
  if (dir.empty() || !isDirectory(dir.c_str())) return 0;
  // The extra 32 bytes leave room for the separator and the made-up name behind a directory of
  // nearly full length.
  char probe[FLR_FULLNAME_SIZE + 32];
  // With 0 as its number GetTempFileName creates the file as well as naming it. That makes success
  // a proof that the directory can be written, and it is why the probe has to be deleted.
  if (GetTempFileName(dir.c_str(), "tvx", 0, probe) == 0) return 0;
  DeleteFile(probe);
  return 1;
}

TARVEX_API int FLR_IsDir(const char* path) {
  char host[FLR_FULLNAME_SIZE];
  if (!path || path[0] == '\0' || flr_ResolvePath(path, host, 0) != 0) return 0;
  return isDirectory(host) ? 1 : 0;
}

// The caller sets the directory, in which candidates are tested; only the name is written. The
// file itself is not created. The result is 0 with a free name, or -1 with an empty one.
TARVEX_API int FLR_GetUniqueFname(FileSpec* spec, const char* extension) {
  if (!spec) return -1;
  const char* ext = extension ? extension : "";
  if (automaticNames()) {
    if (g_names.uniqueCounter == 0) {
      // Seeded once from the environment library's module handle.
      uintptr_t module = reinterpret_cast<uintptr_t>(QEL_ModuleInstance());
      std::srand(unsigned(module));
      // The random part goes into the upper half of the counter: a module value of 0x00400000 and
      // a random 0x0012 start it at 0x00520000.
      g_names.uniqueCounter = uint32_t(module) + (uint32_t(std::rand() & 0xFFFF) << 16);
    }
    // The extension may come with or without its dot: for counter 31 both "tif" and ".tif" give
    // "0000001f.tif".
    const char* format = std::strchr(ext, '.') ? "%08lx%s" : "%08lx.%s";
    for (uint32_t i = 0; i < kUniqueNameTries; ++i) {
      // The counter is raised for a taken name too, so a later call goes on behind the names
      // already tried.
      std::snprintf(spec->name, FLR_NAME_SIZE, format, static_cast<unsigned long>(g_names.uniqueCounter++), ext);
      if (!existsForUniqueName(spec)) return 0;
    }
  } else {
    char base[FLR_NAME_SIZE];
    // Without the message text the base is empty and the candidates are bare numbers.
    if (!MSG_LoadString(MSG_UNTITLED, base, sizeof(base))) base[0] = '\0';
    for (uint32_t i = 0; i < kUniqueNameTries; ++i) {
      std::snprintf(spec->name, FLR_NAME_SIZE, "%s%lu", base, static_cast<unsigned long>(g_names.uniqueCounter++));
      if (spec->name[0] != '\0' && !existsForUniqueName(spec)) return 0;
    }
  }
  spec->name[0] = '\0';
  return -1;
}

TARVEX_API int FLR_EnumMatches(const char* mask, FlrEnumProc callback, void* context) {
  if (!mask || !callback) return 0;
  FileSpec found{};
  char pattern[FLR_NAME_SIZE];
  // The callback sees the directory as the mask wrote it, with '/' as separator; the resolved host
  // form is used for the search alone. The record's directory is filled once for the whole run, so
  // a callback must leave it as it is.
  if (FLR_SplitPath(mask, found.directory, pattern) != 0 || pattern[0] == '\0') return 0;
  std::string dir = hostDirectory(&found);
  if (dir.empty()) return 0;
  std::string search = dir.back() == '/' ? dir + pattern : dir + "/" + pattern;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(search.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int result = 0;
  do {
    // In a do loop, continue jumps to the condition below, so a skipped entry still advances the
    // search.
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    size_t n = std::strlen(data.cFileName);
    // A name that does not fit the record is passed over; a cut name would point to a different
    // file or to none.
    if (n >= FLR_NAME_SIZE) continue;
    std::memcpy(found.name, data.cFileName, n + 1);
    found.volume = 0;
    FileStat status{};
    status.size = data.nFileSizeLow;
    status.writeTime = flr::dosDateTime(data.ftLastWriteTime);
    status.attributes = data.dwFileAttributes;
    // Both records are locals used again for the next match, so a callback copies what it wants to
    // keep. A result other than 0 ends the search and is handed to the caller.
    result = callback(&found, &status, context);
  } while (result == 0 && FindNextFile(find, &data));
  FindClose(find);
  return result;
}

// Empty items are skipped, so "*.tif;;*.pcx" has two masks. A file that fits two masks is reported
// once for each, and a nonzero callback result ends the whole list, not just the current mask.
TARVEX_API int FLR_EnumFileList(const char* masks, FlrEnumProc callback, intptr_t, void* context) {
  if (!masks || !callback) return 0;
  const char* p = masks;
  while (*p) {
    const char* sep = std::strchr(p, ';');
    size_t n = sep ? size_t(sep - p) : std::strlen(p);
    if (n > 0) {
      std::string item(p, n);
      int result = FLR_EnumMatches(item.c_str(), callback, context);
      if (result != 0) return result;
    }
    if (!sep) break;
    p = sep + 1;
  }
  return 0;
}

TARVEX_API const char* FLR_GetTempPath(void) {
  char path[FLR_FULLNAME_SIZE];
  DWORD n = GetTempPath(sizeof(path), path);
  // The limit leaves room for an added '/' and the closing zero: 254 characters, one separator and
  // the zero fill the 256 bytes exactly.
  if (n == 0 || n >= sizeof(g_names.tempPath) - 1) {
    std::strcpy(g_names.tempPath, "/tmp/");
    return g_names.tempPath;
  }
  std::string text(path, n);
  for (char& c : text) if (c == '\\') c = '/';
  if (text.back() != '/') text += '/';
  std::memcpy(g_names.tempPath, text.c_str(), text.size() + 1);
  return g_names.tempPath;
}

TARVEX_API int FLR_DeleteFile(const FileSpec* spec) {
  char host[FLR_FULLNAME_SIZE];
  if (!spec || !flr::hostPathOf(spec, host)) return -1;
  return DeleteFile(host) ? 0 : -1;
}

TARVEX_API int FLR_Rename(const FileSpec* from, const FileSpec* to) {
  if (!from || !to) return -1;
  if (FLR_FullFileName(g_names.renameFrom, from->directory, from->name) != 0 ||
      FLR_FullFileName(g_names.renameTo, to->directory, to->name) != 0) {
    return -1;
  }
  char source[FLR_FULLNAME_SIZE], target[FLR_FULLNAME_SIZE];
  // A target that does not exist yet still resolves, because components without a match keep their
  // spelling.
  if (flr_ResolvePath(g_names.renameFrom, source, 0) != 0 ||
      flr_ResolvePath(g_names.renameTo, target, 0) != 0) {
    return -1;
  }
  // As the C library's rename on Windows: an existing target is not replaced.
  return MoveFile(source, target) ? 0 : -1;
}

// A length of -1 copies up to the end of the source, and other values below 1 copy nothing and
// succeed. A positive length must be met in full: a source that ends early gives -1, with the
// pieces copied so far left in the destination.
TARVEX_API int FLR_FileCopy(Stream* destination, Stream* source, int32_t length) {
  constexpr uint32_t kBlock = 8192;
  if (length != -1 && length < 1) return 0;
  auto* block = static_cast<uint8_t*>(RMM_Alloc(kBlock, 1));
  if (!block) return -1;
  int result = 0;
  if (length == -1) {
    for (;;) {
      int32_t n = FLR_Read(source, block, kBlock);
      if (n < 0) { result = -1; break; }
      if (n > 0 && FLR_Write(destination, block, uint32_t(n)) != n) { result = -1; break; }
      // A short block marks the end: 20000 bytes come as 8192, 8192 and 3616. A source of exactly
      // 16384 bytes needs a third read, which brings 0 bytes and writes nothing.
      if (uint32_t(n) < kBlock) break;
    }
  } else {
    uint32_t rest = uint32_t(length);
    while (rest > 0) {
      uint32_t piece = rest < kBlock ? rest : kBlock;
      int32_t n = FLR_Read(source, block, piece);
      if (n != int32_t(piece) || FLR_Write(destination, block, piece) != int32_t(piece)) {
        result = -1;
        break;
      }
      rest -= piece;
    }
  }
  RMM_Free(block);
  return result;
}

// On success the caller owns the block and frees it with RMM_Free. An empty file is reported as a
// failure, with a null block and length 0.
TARVEX_API int FLR_ReadFile(const FileSpec* spec, void** block, uint32_t* length) {
  if (block) *block = nullptr;
  if (length) *length = 0;
  if (!spec || !block || !length) return -1;
  Stream* stream = nullptr;
  if (FLR_OpenFile(spec, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  int32_t size = FLR_Seek(stream, 0, FLR_SEEK_END);
  int result = -1;
  if (size > 0 && FLR_Seek(stream, 0, FLR_SEEK_SET) == 0) {
    // The block is zeroed and five bytes longer than the file, so text read this way is followed
    // by zero bytes that the length does not count.
    auto* data = static_cast<uint8_t*>(RMM_Calloc(uint32_t(size) + 5u, 1));
    if (data) {
      int32_t n = FLR_HugeRead(stream, data, uint32_t(size));
      if (n > 0) {
        *block = data;
        *length = uint32_t(n);
        result = 0;
      } else {
        RMM_Free(data);
      }
    }
  }
  FLR_Close(stream);
  return result;
}

TARVEX_API int FLR_WriteFile(const FileSpec* spec, const void* buffer, uint32_t length) {
  char host[FLR_FULLNAME_SIZE];
  // A null buffer is accepted with length 0 and makes an empty file.
  if (!spec || (!buffer && length > 0) || !flr::hostPathOf(spec, host)) return -1;
  DWORD attributes = GetFileAttributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return -1;
  }
  // The new content goes to a temporary file beside the target, which then
  // replaces it: a failed write leaves the old file as it was.
  return plat_ReplaceFileContents(host, buffer ? buffer : "", length);
}
