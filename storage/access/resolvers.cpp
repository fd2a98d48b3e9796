/* External reference resolvers: a table of library names and entry numbers
 * under ids 10 to 99, and the resolution of a symbolic name through one of
 * them. A resolver library is looked for only in the resolver directory and
 * is loaded for one resolution and freed after it; a node without a library
 * is served by a client program through the automation server. */
#include <cstring>
#include <string>

#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace acl {
namespace {

constexpr const char* kSource = "aclresolv";
constexpr const char* kSymbolicNameAttribute = "Symbolic Name";
constexpr const char* kDefaultResolverFolder = "resolvers";

// One node of the table; the library name lies in the same block, right
// after the node.
struct ExternalResolver {
  ExternalResolver* next;
  uint32_t id;
  char* libraryName;
  uint32_t entryNumber;
};

struct State {
  ExternalResolver* head = nullptr;
};

State& state() {
  static State s;
  return s;
}

ExternalResolver* findNode(uint32_t id) {
  for (ExternalResolver* n = state().head; n != nullptr; n = n->next)
    if (n->id == id) return n;
  return nullptr;
}

void freeAll() {
  ExternalResolver* n = state().head;
  state().head = nullptr;
  while (n != nullptr) {
    ExternalResolver* next = n->next;
    RMM_Free(n);
    n = next;
  }
}

// A library name that could leave the resolver directory is refused.
bool nameIsSafe(const char* name) { return name != nullptr && std::strpbrk(name, "/\\") == nullptr; }

// The folder resolver libraries are loaded from: the "Resolver Directory"
// preference, or the folder "resolvers" in the system directory.
std::string resolverDirectory() {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs != nullptr && prefs->resolverDirectory[0] != '\0') {
    return std::string(prefs->resolverDirectory,
                       strnlen(prefs->resolverDirectory, sizeof prefs->resolverDirectory));
  }
  const char* system = QEL_GetSystemPath();
  std::string dir = system != nullptr ? system : "";
  if (dir.empty()) return {};
  return dir + "/" + kDefaultResolverFolder;
}

// Loads the node's library, calls its entry point and frees the library.
int32_t callLibrary(const ExternalResolver& node, const char* symbolicName, char* pathOut,
                    void* object, intptr_t extra) {
  const std::string dir = resolverDirectory();
  if (dir.empty()) return -1;
  HMODULE module = plat_LoadLibraryFrom(dir.c_str(), node.libraryName);
  if (module == nullptr) return -1;
  const uintptr_t ordinal = node.entryNumber & 0xFFFFu;
  auto entry = reinterpret_cast<AclResolverProc>(
      GetProcAddress(module, reinterpret_cast<const char*>(ordinal)));
  int32_t result = -1;
  if (entry != nullptr) result = entry(node.id, symbolicName, pathOut, object, extra);
  FreeLibrary(module);
  return result;
}

}  // namespace
}  // namespace acl

using namespace acl;

extern "C" {

TARVEX_API void ACL_InitExternalResolverTable(void) { freeAll(); }

TARVEX_API void ACL_DestroyExternalResolverTable(void) { freeAll(); }

TARVEX_API uint32_t ACL_RegisterExternalResolver(const char* libraryName, uint32_t entryNumber) {
  if (!nameIsSafe(libraryName)) return 0;
  uint32_t id = ACL_RESOLVER_FIRST;
  while (id <= ACL_RESOLVER_LAST && findNode(id) != nullptr) ++id;
  if (id > ACL_RESOLVER_LAST) return 0;
  const size_t length = std::strlen(libraryName);
  if (length > UINT32_MAX - sizeof(ExternalResolver) - 1) return 0;
  auto* block = static_cast<uint8_t*>(RMM_CallocName(
      1, static_cast<uint32_t>(sizeof(ExternalResolver) + length + 1), kSource, __LINE__));
  if (block == nullptr) return 0;
  auto* node = reinterpret_cast<ExternalResolver*>(block);
  node->id = id;
  node->libraryName = reinterpret_cast<char*>(block + sizeof(ExternalResolver));
  std::memcpy(node->libraryName, libraryName, length + 1);
  node->entryNumber = entryNumber;
  node->next = state().head;
  state().head = node;
  return id;
}

TARVEX_API void ACL_UnregisterExternalResolver(uint32_t id) {
  for (ExternalResolver** link = &state().head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->id == id) {
      ExternalResolver* node = *link;
      *link = node->next;
      RMM_Free(node);
      return;
    }
  }
}

TARVEX_API int32_t ACL_ResolveToFilename(uint32_t id, const char* symbolicName, char* pathOut,
                                         void* object, intptr_t extra) {
  const ExternalResolver* node = findNode(id);
  if (node == nullptr) return -1;
  if (node->libraryName[0] == '\0' && node->entryNumber == 0)
    return API_QueryResolveName(id, object, symbolicName, pathOut);
  return callLibrary(*node, symbolicName, pathOut, object, extra);
}

TARVEX_API int32_t ACL_ResolveGaccEntry(FileRecord* record, void* object, intptr_t extra) {
  if (record == nullptr) return -1;
  // The symbolic name as a text of its own: the record is rewritten below.
  char symbolicName[FILE_RECORD_DIR_SIZE + 1] = {};
  std::memcpy(symbolicName, record->directory, sizeof record->directory);
  char path[ACL_PATH_SIZE] = {};
  const int32_t result = ACL_ResolveToFilename(record->referenceKind, symbolicName, path, object, extra);
  if (result != 0) return result;
  // The resolver's answer is taken only when it is a text that ends inside
  // the buffer and whose parts fit the record.
  if (std::memchr(path, '\0', sizeof path) == nullptr) return -1;
  char directory[FLR_DIR_SIZE];
  char name[FLR_NAME_SIZE];
  static_assert(sizeof directory <= sizeof record->directory);
  static_assert(sizeof name <= sizeof record->fileName);
  if (FLR_SplitPath(path, directory, name) != 0) return -1;
  if (object != nullptr) {
    TSL_SetUserAttribute(object, kSymbolicNameAttribute,
                         static_cast<uint32_t>(std::strlen(symbolicName) + 1), symbolicName);
  }
  std::memset(record->directory, 0, sizeof record->directory);
  std::memcpy(record->directory, directory, std::strlen(directory) + 1);
  std::memset(record->fileName, 0, sizeof record->fileName);
  std::memcpy(record->fileName, name, std::strlen(name) + 1);
  record->referenceKind = DOC_REF_FILE;
  return 0;
}

TARVEX_API uint32_t acl_ResolverCount(void) {
  uint32_t n = 0;
  for (const ExternalResolver* node = state().head; node != nullptr; node = node->next) ++n;
  return n;
}

}  // extern "C"
