/* Cross-reference paths: where referenced files (reference drawings, fonts,
 * symbol files) are sought. Section "XRef Paths" holds a path list per file
 * format, keyed by the format's API code, with "Format IDs" listing the
 * codes written; key "0" is the default list for all formats. The list is
 * read and written with group 1, whose record holds its head.
 *
 * A reload replaces the list, and the writer writes each format once (the
 * newest entry, which the lookup answers), so the file keeps one path list
 * per format however often it is read and written. */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace cfg {

namespace {

namespace k = keys;

std::string textOf(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

/* The list head in group 1's record. The record is set up first: its first
 * read replaces the whole record by the built-in one, which would drop a
 * list made before it. */
XRefEntry*& storedHead() { return reinterpret_cast<XRefEntry*&>(state().file.live.xrefPaths); }

XRefEntry*& head() {
  CFG_ReadFilePrefs(0);
  return storedHead();
}

/* The internal format of the default list (the API code 0). */
int32_t defaultFormat() { return TSL_FFConvertFromAPI(0); }

/* Tries the file of spec in dir; on success spec names it there. */
bool existsIn(std::string_view dir, FileSpec* spec) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  if (dir.empty()) return false;
  std::string path(dir);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += std::string(spec->name, strnlen(spec->name, sizeof spec->name));
  FileSpec candidate{};
  // A directory too long for a file name's fields is not tried.
  if (flr_PathToFileSpec(path.c_str(), &candidate) != 0) return false;
  if (FLR_FileExists(&candidate) == 0) return false;
  *spec = candidate;
  return true;
}

bool searchFormat(int32_t format, FileSpec* spec) {
  std::vector<char> path(CFG_XREF_PATH_SIZE, '\0');
  if (CFG_GetXRefPath(format, path.data()) != 0) return false;
  return CFG_SearchXRefPath(path.data(), spec) == 0;
}

}  // namespace

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API XRefEntry* CFG_FindXRefEntry(int32_t format) {
  for (XRefEntry* e = head(); e != nullptr; e = e->next)
    if (e->format == format) return e;
  return nullptr;
}

TARVEX_API int32_t CFG_SearchXRefPath(const char* pathList, FileSpec* spec) {
  if (pathList == nullptr || spec == nullptr) return -1;
  std::string_view list(pathList);
  while (!list.empty()) {
    const size_t semi = list.find(';');
    std::string_view dir = list.substr(0, semi);
    while (!dir.empty() && (dir.front() == ' ' || dir.front() == '\t')) dir.remove_prefix(1);
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t')) dir.remove_suffix(1);
    if (existsIn(dir, spec)) return 0;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return -1;
}

TARVEX_API XRefEntry* CFG_AddXRefEntry(int32_t format, const char* path) {
  auto* e = static_cast<XRefEntry*>(RMM_CallocName(1, sizeof(XRefEntry), "cfgxref", __LINE__));
  if (e == nullptr) return nullptr;
  e->format = format;
  copyCut(e->path, sizeof e->path, path != nullptr ? path : "");
  e->next = head();
  head() = e;
  return e;
}

TARVEX_API int32_t CFG_FreeXRefPaths(void) {
  // Called while the preferences close: the file group is not set up again.
  XRefEntry* e = storedHead();
  while (e != nullptr) {
    XRefEntry* next = e->next;
    RMM_Free(e);
    e = next;
  }
  storedHead() = nullptr;
  return 0;
}

TARVEX_API int32_t CFG_SetXRefPath(int32_t format, const char* path) {
  if (path == nullptr) path = "";
  XRefEntry* e = CFG_FindXRefEntry(format);
  if (e == nullptr && path[0] != '\0') e = CFG_AddXRefEntry(format, path);
  if (e == nullptr) return -1;
  copyCut(e->path, sizeof e->path, path);
  return 0;
}

TARVEX_API int32_t CFG_GetXRefPath(int32_t format, char* path) {
  if (path == nullptr) return -1;
  path[0] = '\0';
  const XRefEntry* e = CFG_FindXRefEntry(format);
  if (e == nullptr) return -1;
  copyCut(path, CFG_XREF_PATH_SIZE, textOf(e->path, sizeof e->path));
  return 0;
}

TARVEX_API int32_t CFG_ReadXRefPaths(const FileSpec* file) {
  ProfileBatch batch;
  CFG_ReadFilePrefs(0);  // set up before the list it holds is replaced
  CFG_FreeXRefPaths();
  char buf[CFG_VALUE_SIZE];
  // The default list, also when it is empty.
  readValueByKey(k::kSecXRefPaths, "0", buf, file);
  CFG_AddXRefEntry(defaultFormat(), buf);
  char ids[CFG_VALUE_SIZE];
  readValue(k::kSecXRefPaths, k::kFormatIds, ids, file);
  for (std::string_view token : tokens(ids, ",")) {
    std::string name(token);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (name.empty() || readValueByKey(k::kSecXRefPaths, name.c_str(), buf, file) < 0) continue;
    const int32_t code = toInt(name);
    // A missing key reads as empty: only the default list is kept empty.
    if (code != 0 && buf[0] == '\0') continue;
    CFG_AddXRefEntry(TSL_FFConvertFromAPI(code), buf);
  }
  return 0;
}

TARVEX_API int32_t CFG_WriteXRefPaths(const FileSpec* file) {
  ProfileBatch batch;
  WriteStatus st;
  std::string ids;
  std::vector<int32_t> written;
  for (const XRefEntry* e = head(); e != nullptr; e = e->next) {
    if (e->path[0] == '\0') continue;
    const int32_t code = TSL_FFConvertToAPI(e->format);
    // A format without an API code has no key of its own: written as -1 it
    // would replace the default list.
    if (code == TSL_FFConvertToAPI(defaultFormat()) && e->format != defaultFormat()) continue;
    // The first entry of a code is the one the lookup answers.
    bool seen = false;
    for (int32_t w : written) seen = seen || w == code;
    if (seen || CFG_FindXRefEntry(e->format) != e) continue;
    written.push_back(code);
    const std::string key = std::to_string(code);
    st(writeValueByKey(k::kSecXRefPaths, key.c_str(), textOf(e->path, sizeof e->path).c_str(), file));
    if (!ids.empty()) ids += ',';
    ids += key;
  }
  st(writeValue(k::kSecXRefPaths, k::kFormatIds, ids.c_str(), file));
  st(batch.finish());
  return st.status;
}

TARVEX_API int32_t CFG_LocateXRef(int32_t format, const FileSpec* base, FileSpec* spec) {
  if (spec == nullptr) return -1;
  const FileSpec kept = *spec;
  if (FLR_FileExists(spec) != 0) return 0;
  if (base != nullptr) {
    FileSpec beside = kept;
    beside.volume = base->volume;
    std::memcpy(beside.directory, base->directory, sizeof beside.directory);
    beside.directory[sizeof beside.directory - 1] = '\0';
    if (FLR_FileExists(&beside) != 0) {
      *spec = beside;
      return 0;
    }
  }
  if (searchFormat(format, spec) || searchFormat(defaultFormat(), spec)) return 0;
  if (format == 102 || format == 103 || format == 105) {
    const auto* files = static_cast<const FilePrefs*>(CFG_ReadFilePrefs(0));
    if (files != nullptr &&
        CFG_SearchXRefPath(textOf(files->cadReferencePath, sizeof files->cadReferencePath).c_str(), spec) == 0)
      return 0;
  }
  *spec = kept;
  return -1;
}

}  // extern "C"
