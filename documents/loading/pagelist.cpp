/* Compound document sets: loading a set from its stored file (a DAS file or
 * an older page list text), appending the documents of such a file to an
 * open tree, and reading the page list text itself: a header line of
 * numbers that describes fixed-width columns, then one raster file per
 * page line. */
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "../docinternal.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kLineSize = 257;    // lines of at most 256 characters
constexpr size_t kMaxColumns = 20;    // column numbers and widths kept
constexpr const char* kDefaultSetFile = "TARVEX.DAS";

struct PageListHeader {
  int32_t pages = 0;        // P
  int32_t skipLines = 0;    // S
  int32_t fields = 0;       // F
  int32_t pathField = 0;    // L[1]
  std::array<int32_t, kMaxColumns> widths{};
  int64_t pathColumn = 0;   // first character of the path field
  int64_t pathWidth = 0;
};

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API int32_t DAS_ParseListNumber(const char** text) {
  if (text == nullptr || *text == nullptr) return 0;
  const char* p = *text;
  while (*p == ' ') ++p;
  int64_t value = 0;
  bool negative = false;
  for (; *p != '\0' && *p != '\n' && *p != '\r'; ++p) {
    if (*p == ' ') {
      ++p;  // the blank that ends the token is taken too
      break;
    }
    if (*p == '-') negative = true;
    else if (*p >= '0' && *p <= '9') value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
  }
  *text = p;
  return static_cast<int32_t>(negative ? -value : value);
}

TARVEX_API int32_t DAS_ReadPageListHeader(void* header, Stream* stream) {
  using namespace tarvex::doc;
  auto* h = static_cast<PageListHeader*>(header);
  if (h == nullptr || FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return -1;
  char line[kLineSize] = {};
  if (FLR_GetLine(line, sizeof line, stream) == nullptr) return -1;
  *h = PageListHeader{};
  const char* p = line;
  for (int i = 0; i < 3; ++i) DAS_ParseListNumber(&p);
  h->pages = DAS_ParseListNumber(&p);
  h->skipLines = DAS_ParseListNumber(&p);
  h->fields = DAS_ParseListNumber(&p);
  const int32_t columnNumbers = DAS_ParseListNumber(&p);
  // Counts come from the file: the line holds the values, so reading stops
  // where it ends.
  for (int32_t k = 0; k < columnNumbers && *p != '\0'; ++k) {
    const int32_t value = DAS_ParseListNumber(&p);
    if (k == 0) h->pathField = value;
  }
  for (int32_t k = 0; k < h->fields && *p != '\0'; ++k) {
    const int32_t value = DAS_ParseListNumber(&p);
    if (static_cast<size_t>(k) < kMaxColumns) h->widths[static_cast<size_t>(k)] = value;
  }
  const int32_t kept = static_cast<int32_t>(std::min<int64_t>(h->fields, kMaxColumns));
  if (h->pathField >= 1 && h->pathField <= kept) {
    for (int32_t k = 1; k < h->pathField; ++k) h->pathColumn += int64_t{std::max(0, h->widths[static_cast<size_t>(k - 1)])} + 1;
    h->pathWidth = std::max(0, h->widths[static_cast<size_t>(h->pathField - 1)]);
  }
  for (int32_t s = 0; s < h->skipLines; ++s)
    if (FLR_GetLine(line, sizeof line, stream) == nullptr) break;
  return 0;
}

TARVEX_API int32_t DAS_ReadPageListLine(char* path, Stream* stream, const void* header) {
  using namespace tarvex::doc;
  const auto* h = static_cast<const PageListHeader*>(header);
  char line[kLineSize] = {};
  if (path == nullptr || h == nullptr || FLR_GetLine(line, sizeof line, stream) == nullptr) return -1;
  const int64_t length = static_cast<int64_t>(std::strlen(line));
  path[0] = '\0';
  if (h->pathColumn >= length || h->pathWidth == 0) return 0;
  const int64_t width = std::min(h->pathWidth, length - h->pathColumn);
  std::string field(line + h->pathColumn, static_cast<size_t>(width));
  // Columns are padded with blanks, which no file name ends with.
  while (!field.empty() && field.back() == ' ') field.pop_back();
  copyText(path, kLineSize, field.c_str());
  return 0;
}

TARVEX_API int32_t DAS_ReadPageList(void* node, Stream* stream) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr || stream == nullptr) return -1;
  PageListHeader header;
  if (DAS_ReadPageListHeader(&header, stream) != 0) return -1;
  if (header.pages <= 0) {
    MSG_DispError_Named(-1, -1, MSG_EMPTY_DOCUMENT_SET, 0, 0, "daslist", __LINE__);
    clearBoxMode();
    return -1;
  }
  // Up to P page lines; a list that ends early ends the pages there.
  char path[kLineSize];
  for (int32_t p = 0; p < header.pages && DAS_ReadPageListLine(path, stream, &header) == 0; ++p) {
    DasData* page = asNode(DOC_CreateNewPage());
    if (page == nullptr) return -1;
    // The page's layers come from its raster file when it is first loaded.
    RMM_Free(page->componentList);
    page->componentList = nullptr;
    FileSpec spec{};
    if (path[0] != '\0' && flr_PathToFileSpec(path, &spec) != 0) spec = FileSpec{};
    page->file.referenceKind = DOC_REF_FILE;
    page->file.referenceKindAtCreation = DOC_REF_FILE;
    copyText(page->name, sizeof page->name, spec.name);
    copyText(page->file.fileName, sizeof page->file.fileName, spec.name);
    copyText(page->file.directory, sizeof page->file.directory,
             spec.directory[0] != '\0' ? spec.directory : n->file.directory);
    page->file.volume = spec.directory[0] != '\0' ? spec.volume : n->file.volume;
    page->kind = DOC_KIND_RASTER_PAGE;
    if (OBJ_InsertObject(n, n, page) != 0) {
      OBJ_DestroyObject(page);
      return -1;
    }
  }
  const char* dot = std::strchr(n->file.fileName, '.');
  n->kind = dot != nullptr && std::strcmp(dot, ".QEL") == 0 ? DOC_KIND_SET : DOC_KIND_DOCUMENT;
  n->file.referenceKind = DOC_REF_LOADED;
  return 0;
}

TARVEX_API int32_t DAS_LoadRoot(const FileSpec* file, void** node) {
  using namespace tarvex::doc;
  if (node == nullptr) return -4001;
  const bool made = *node == nullptr;
  if (made) *node = DOC_CreateNewSet("");
  DasData* n = asNode(*node);
  if (n == nullptr) {
    *node = nullptr;
    return -4001;
  }
  const FileSpec empty{};
  const FileSpec& spec = file != nullptr ? *file : empty;
  copyText(n->file.fileName, sizeof n->file.fileName, spec.name[0] != '\0' ? spec.name : kDefaultSetFile);
  if (spec.directory[0] != '\0') {
    copyText(n->file.directory, sizeof n->file.directory, spec.directory);
  } else {
    char cwd[FLR_DIR_SIZE] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    copyText(n->file.directory, sizeof n->file.directory, cwd);
  }
  n->file.volume = spec.volume;
  n->kind = DOC_KIND_SET;
  n->file.pageIndex = 0;
  n->file.referenceKind = DOC_REF_FILE;
  if (DAS_LoadNodeFile(n) >= 0) return 0;
  if (made) {
    DAS_LiftChildren(OBJ_GetParent(n), n);
    OBJ_DestroyObject(n);
  } else {
    // A node the caller holds stays with the caller, without the children
    // read before the failure.
    while (void* child = n->header.firstChild) {
      OBJ_RemoveObject(child);
      OBJ_DestroyObject(child);
    }
  }
  *node = nullptr;
  return -4008;
}

TARVEX_API int32_t DAS_AppendRoot(const FileSpec* file, void** node) {
  using namespace tarvex::doc;
  if (node == nullptr) return -4008;
  void* root = *node != nullptr ? OBJ_GetRoot(*node) : nullptr;
  *node = root;
  void* set = nullptr;
  if (DAS_LoadRoot(file, &set) != 0) return -4008;
  if (root == nullptr) {
    *node = set;
    return 0;
  }
  if (OBJ_InsertObject(root, root, set) != 0) {
    OBJ_DestroyObject(set);
    return -4008;
  }
  DAS_LiftChildren(root, set);
  OBJ_DestroyObject(set);
  return 0;
}

}  // extern "C"
