/* Opening files: a document tree skeleton per file, with one page node per
 * page of a multi-page TIFF, DCX or fax file. Only what telling the type
 * needs, the file size and the page tables are read; pages load later. Page
 * tables come from hostile files: every offset is checked against the file
 * and the page count is bounded by the file size. */
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kMaxDocuments = 16;
constexpr uint32_t kMaxFileSize = 16777216;
constexpr uint32_t kDcxMagic = 0x3ADE68B1u;
constexpr size_t kDcxTableEntries = 1024;  // the DCX header's offset table, 0 included
constexpr uint32_t kFaxHeaderSize = 128;

struct OpenContext {
  int32_t running;  // documents open; -1 once the limit was reported
};

struct PageSpan {
  uint32_t offset;
  uint32_t length;
};

bool readExactly(Stream* stream, uint8_t* buffer, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    const int32_t n = FLR_Read(stream, buffer + got, count - got);
    if (n <= 0) return false;
    got += static_cast<uint32_t>(n);
  }
  return true;
}

uint32_t streamSize(Stream* stream) {
  FileStat st{};
  return FLR_Stat(stream, &st) == 0 ? st.size : 0;
}

// The DCX offset table: offsets until a 0, one past the end of the file, or
// the end of the table's room; a failed read fails the whole table.
bool readDcxTable(Stream* stream, std::vector<PageSpan>& pages) {
  const uint32_t size = streamSize(stream);
  uint8_t word[4];
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0 || !readExactly(stream, word, 4) || tarvex::bo::getU32(word) != kDcxMagic) return false;
  if (!readExactly(stream, word, 4)) return false;
  uint32_t offset = tarvex::bo::getU32(word);
  if (offset >= size) offset = 0;
  while (offset != 0) {
    // Every entry takes four bytes of the file: the count is bounded by its size.
    if (pages.size() >= size / 4 || pages.size() >= kDcxTableEntries - 1) break;
    PageSpan span{offset, 0};
    if (!readExactly(stream, word, 4)) return false;
    uint32_t next = tarvex::bo::getU32(word);
    if (next >= size) next = 0;  // past the end: the table ends here
    if (next != 0) {
      if (next < offset) MSG_LogMsgLine(MSG_PAGE_OFFSET_BACKWARDS, 0, 0);
      else span.length = next - offset;
    }
    pages.push_back(span);
    offset = next;
  }
  return true;
}

// The page headers of a multi-page fax file: each 128-byte header names the
// next one; reading stops at a header without a next one, at one that points
// backwards or outside the file, and after as many pages as the file can hold.
bool readFaxTable(Stream* stream, std::vector<PageSpan>& pages) {
  const uint32_t size = streamSize(stream);
  uint64_t offset = 0;
  const size_t maxPages = size / kFaxHeaderSize + 1;
  for (;;) {
    uint8_t head[kFaxHeaderSize];
    if (offset > 0x7FFFFFFFu || FLR_Seek(stream, static_cast<int32_t>(offset), FLR_SEEK_SET) < 0 ||
        !readExactly(stream, head, kFaxHeaderSize))
      return false;
    PageSpan span{static_cast<uint32_t>(offset), 0};
    uint64_t next = 0;
    if (tarvex::bo::getU16(head + 101) > 1) {
      const int64_t w = static_cast<int64_t>(tarvex::bo::getU16(head + 3) >> 4);
      const int64_t s = (w + w % 8) / 8;
      const int64_t l = (static_cast<int64_t>(tarvex::bo::getI16(head + 5)) - 1) / 16;
      const int64_t at = static_cast<int64_t>(tarvex::bo::getU32(head + 97)) + l * s;
      next = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
    bool stop = next == 0;
    if (!stop && next <= offset) {
      MSG_LogMsgLine(MSG_PAGE_OFFSET_BEHIND, 0, 0);
      stop = true;
    } else if (!stop && next + kFaxHeaderSize > size) {
      stop = true;
    }
    if (!stop) span.length = static_cast<uint32_t>(next - offset);
    pages.push_back(span);
    if (stop || pages.size() >= maxPages) return true;
    offset = next;
  }
}

// Page titles: the root's title and the page text, within the name field.
// The page text is loaded once per document; a text with one plain %u, %d
// or %i (and %% at most besides) is split around it, and each page's title
// is the part before, the number and the part after, without a formatting
// call per page. Any other text is formatted page by page.
class PageTitles {
 public:
  PageTitles(const char* rootTitle, uint32_t msgid) : root_(rootTitle) {
    MSG_LoadString(msgid, format_, sizeof format_);
    std::string before;
    std::string after;
    int conversions = 0;
    for (const char* f = format_; *f != '\0'; ++f) {
      std::string& part = conversions == 0 ? before : after;
      if (*f != '%') {
        part += *f;
        continue;
      }
      if (f[1] == '%') {
        part += '%';
        ++f;
      } else if (f[1] == 'u' || f[1] == 'd' || f[1] == 'i') {
        ++conversions;
        ++f;
      } else {
        conversions = 2;  // anything else: formatted page by page
        break;
      }
    }
    split_ = conversions == 1;
    if (split_) {
      before_ = root_ + before;
      after_ = std::move(after);
    }
  }

  // The title of page number (counted from 1) in out, cut to the name field.
  void make(char* out, uint32_t number) const {
    if (!split_) {
      char text[160];
      std::snprintf(text, sizeof text, format_, number);
      copyText(out, kField, (root_ + text).c_str());
      return;
    }
    char digits[10];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    char text[kField];
    size_t at = 0;
    auto put = [&](char c) {
      if (at + 1 < kField) text[at++] = c;
    };
    for (char c : before_) put(c);
    while (n > 0) put(digits[--n]);
    for (char c : after_) put(c);
    text[at] = '\0';
    copyText(out, kField, text);
  }

 private:
  static constexpr size_t kField = 81;
  std::string root_;
  char format_[128] = {};
  bool split_ = false;
  std::string before_;
  std::string after_;
};

DasData* makeRoot(void* node, const char* title, const FileSpec& spec, uint32_t kind, uint32_t referenceKind) {
  if (DasData* given = asNode(node)) {
    setUpFromFile(given, OBJ_GetParent(given), title, &spec, given->file.pageIndex, kind, referenceKind);
    return given;
  }
  void* root = nullptr;
  if (DAS_CreateAssoc(&root, title, &spec, 0, kind, referenceKind) != 0) return nullptr;
  return asNode(root);
}

// Throws away a partly built document (a node the caller gave stays, empty).
void discard(DasData* root, void* given) {
  if (root == nullptr) return;
  if (root == given) {
    while (void* child = root->header.firstChild) {
      OBJ_RemoveObject(child);
      OBJ_DestroyObject(child);
    }
    return;
  }
  OBJ_DestroyObject(root);
}

// The last child by the tree's links, loading nothing.
void* lastLinkedChild(DasData* node) {
  ObjectHeader* c = node->header.firstChild;
  while (c != nullptr && c->nextSibling != nullptr) c = c->nextSibling;
  return c;
}

// Appends a page to the root; after is the root's last page so far (null
// for none), so that the new page is found without walking the pages.
DasData* addPage(DasData* root, void* after, const char* title, const FileSpec& spec, uint16_t index,
                 uint32_t kind) {
  void* parent = root;
  if (createAssocAfter(&parent, after, title, &spec, index, kind, DOC_REF_FILE) != 0) return nullptr;
  ObjectHeader* made = after != nullptr ? static_cast<ObjectHeader*>(after)->nextSibling : root->header.firstChild;
  auto* page = asNode(made);
  if (page == nullptr || page->header.nextSibling != nullptr) return nullptr;
  ACL_SetState(&page->file, ACL_STATE_SAVED, 1);
  return page;
}

void finishRoot(DasData* root, int32_t openedDirectly, uint32_t extraState) {
  ACL_SetState(&root->file, ACL_STATE_SAVED, 1);
  if (openedDirectly != 0) ACL_SetState(&root->file, ACL_STATE_OPENED, 1);
  if (extraState != 0) ACL_SetState(&root->file, extraState, 0);
}

void* buildSinglePage(OpenContext& ctx, void* node, const char* title, const FileSpec& spec, uint32_t kind,
                      int32_t openedDirectly) {
  DasData* page = nullptr;
  if (DasData* given = asNode(node)) {
    setUpFromFile(given, OBJ_GetParent(given), title, &spec, given->file.pageIndex, kind, DOC_REF_FILE);
    page = given;
  } else {
    void* root = nullptr;
    if (DAS_CreateAssoc(&root, title, &spec, 0, kind, DOC_REF_FILE) != 0) return nullptr;
    page = asNode(root);
  }
  ACL_SetState(&page->file, ACL_STATE_SAVED, 1);
  if (openedDirectly != 0) ACL_SetState(&page->file, ACL_STATE_OPENED, 1);
  ++ctx.running;
  return page;
}

// Pages of one document from a list of numbered titles (formatted text and
// 3D DGN files).
void* buildViewsDocument(void* node, const char* title, const FileSpec& spec, uint32_t rootKind, int32_t pages,
                         uint32_t msgid, int32_t openedDirectly) {
  DasData* root = makeRoot(node, title, spec, rootKind, DOC_REF_LOADED);
  if (root == nullptr) return nullptr;
  const PageTitles titles(title, msgid);
  for (int32_t p = 0; p < pages; ++p) {
    char name[81];
    if (pages == 1) {
      char text[128];
      MSG_LoadString(msgid, text, sizeof text);
      copyText(name, sizeof name, (std::string(title) + text).c_str());
    } else {
      titles.make(name, static_cast<uint32_t>(p + 1));
    }
    if (addPage(root, lastLinkedChild(root), name, spec, static_cast<uint16_t>(p), DOC_KIND_VECTOR_PAGE) == nullptr) {
      discard(root, node);
      return nullptr;
    }
  }
  finishRoot(root, openedDirectly, rootKind == DOC_KIND_FTEXT_DOCUMENT ? ACL_STATE_FURTHER : 0);
  return root;
}

void* buildMultiPageRaster(OpenContext& ctx, void* node, const char* title, const FileSpec& spec,
                           uint32_t pageTitleMsg, int32_t openedDirectly) {
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header == nullptr) return nullptr;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    HEL_FreeHeader(header);
    return nullptr;
  }
  const int32_t read = HEL_ReadHeader(header, stream);
  FLR_Close(stream);
  if (read != 0) {
    HEL_FreeHeader(header);
    return nullptr;
  }
  if (HEL_QueryNext(header) == nullptr) {
    HEL_FreeHeader(header);
    return buildSinglePage(ctx, node, title, spec, DOC_KIND_RASTER_PAGE, openedDirectly);
  }
  DasData* root = makeRoot(node, title, spec, DOC_KIND_DOCUMENT, DOC_REF_LOADED);
  if (root == nullptr) {
    HEL_FreeHeader(header);
    return nullptr;
  }
  const ListNameScope sameListName;
  RastHeaderObject* current = header;
  void* lastPage = lastLinkedChild(root);
  const PageTitles titles(title, pageTitleMsg);
  for (uint32_t p = 0; current != nullptr; ++p) {
    char name[81];
    titles.make(name, p + 1);
    DasData* page =
        p <= 0xFFFF ? addPage(root, lastPage, name, spec, static_cast<uint16_t>(p), DOC_KIND_RASTER_PAGE) : nullptr;
    lastPage = page;
    if (page != nullptr) {
      DOC_SetProperty(page, PROP_COMPONENT_LIST, 0);
      if (CLS_GetCompList(page) != 0) page = nullptr;
    }
    auto* layer = page != nullptr ? asLayer(page->header.firstChild) : nullptr;
    if (layer == nullptr) {
      HEL_FreeHeader(current);
      discard(root, node);
      return nullptr;
    }
    page->file.referenceKind = DOC_REF_LOADED;
    if (ComponentList* list = listOf(page)) list->file.referenceKind = DOC_REF_LOADED;
    RastHeaderObject* next = HEL_SetNext(current, nullptr);
    HEL_FreeHeader(layer->rasterHeader);
    layer->rasterHeader = current;
    current = next;
  }
  root->currentFormat = DOC_FORMAT_MULTIPAGE_TIFF;
  finishRoot(root, openedDirectly, ACL_STATE_MULTIPAGE);
  return root;
}

void* buildFromTable(void* node, const char* title, const FileSpec& spec, bool dcx, uint32_t pageTitleMsg,
                     int32_t openedDirectly) {
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return nullptr;
  std::vector<PageSpan> pages;
  const bool ok = dcx ? readDcxTable(stream, pages) : readFaxTable(stream, pages);
  FLR_Close(stream);
  if (!ok) return nullptr;
  DasData* root = makeRoot(node, title, spec, DOC_KIND_DOCUMENT, DOC_REF_LOADED);
  if (root == nullptr) return nullptr;
  void* lastPage = lastLinkedChild(root);
  const PageTitles titles(title, pageTitleMsg);
  for (size_t p = 0; p < pages.size() && p <= 0xFFFF; ++p) {
    char name[81];
    titles.make(name, static_cast<uint32_t>(p + 1));
    DasData* page = addPage(root, lastPage, name, spec, static_cast<uint16_t>(p), DOC_KIND_RASTER_PAGE);
    lastPage = page;
    if (page == nullptr) {
      discard(root, node);
      return nullptr;
    }
    page->file.dataOffset = pages[p].offset;
    page->file.dataLength = pages[p].length;
  }
  root->currentFormat = dcx ? DOC_FORMAT_DCX : DOC_FORMAT_FAX;
  finishRoot(root, openedDirectly, ACL_STATE_MULTIPAGE);
  return root;
}

void* openSingle(OpenContext& ctx, void* node, const char* givenTitle, void* storage, int32_t openedDirectly) {
  if (ctx.running >= kMaxDocuments) {
    MSG_DispInfo(MSG_TOO_MANY_FILES, 17, kMaxDocuments, 0);
    ctx.running = -1;
    return nullptr;
  }
  if (ctx.running < 0) return nullptr;
  FileSpec spec{};
  char base[FLR_FULLNAME_SIZE] = {};
  char path[FLR_FULLNAME_SIZE] = {};
  FLR_GetBaseFilename(storage, base);
  FLR_GetPath(storage, path);
  copyText(spec.name, sizeof spec.name, base);
  copyText(spec.directory, sizeof spec.directory, path);
  spec.volume = static_cast<uint16_t>(FLR_GetVRefNum(storage));
  if (spec.directory[0] == '\0') {
    char cwd[257] = {};
    if (getcwd(cwd, sizeof cwd) != nullptr) copyText(spec.directory, sizeof spec.directory, cwd);
  }
  const int32_t modeBefore = MSG_GetCurMode();
  const int32_t type = TSL_FileGetType(&spec);
  if (type == FTC_UNKNOWN) return nullptr;
  const DocFileTypeRow* row = doc_FileTypeRow(type);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) == 0 && stream != nullptr) {
    const uint32_t size = streamSize(stream);
    FLR_Close(stream);
    if (size > kMaxFileSize) {
      MSG_DispInfo(MSG_FILE_TOO_LARGE, 17, reinterpret_cast<intptr_t>(spec.name), kMaxFileSize / 1024);
      return nullptr;
    }
  }
  char title[81] = {};
  if (givenTitle != nullptr) {
    copyText(title, sizeof title, givenTitle);
  } else {
    bool haveTitle = false;
    if (row != nullptr && row->idTitle != 0) haveTitle = COM_GetID(&spec, title, sizeof title) == 0;
    if (!haveTitle) {
      char id[COM_ID_SIZE];
      COM_MakeID(spec.name, id);
      copyText(title, sizeof title, id);
    }
  }
  if (row == nullptr) return nullptr;
  switch (row->build) {
    case DFB_PAGE:
      return buildSinglePage(ctx, node, title, spec, row->nodeKind, openedDirectly);
    case DFB_STORED: {
      void* root = node;
      if (DAS_LoadRoot(&spec, &root) != 0) {
        char setText[128];
        MSG_LoadString(MSG_DOCUMENT_SET, setText, sizeof setText);
        MSG_DispInfo(MSG_CANNOT_LOAD_FILE_AS, 20, reinterpret_cast<intptr_t>(spec.name), reinterpret_cast<intptr_t>(setText));
        MSG_ChangeMode(modeBefore);
        return nullptr;
      }
      return root;
    }
    case DFB_VIEWS:
      return buildViewsDocument(node, title, spec, row->nodeKind, row->viewPages, row->pageTitle, openedDirectly);
    case DFB_MULTIPAGE_RASTER:
      return buildMultiPageRaster(ctx, node, title, spec, row->pageTitle, openedDirectly);
    case DFB_DCX:
      return buildFromTable(node, title, spec, true, row->pageTitle, openedDirectly);
    case DFB_FAX:
      return buildFromTable(node, title, spec, false, row->pageTitle, openedDirectly);
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API void* DOC_CreateDocumentObj(void* node, const char* title, void* source, int32_t openedDirectly) {
  using namespace tarvex::doc;
  OpenContext ctx{numInWorkspace()};
  if (source == nullptr) return nullptr;
  if (classOf(source) != OBJCLASS_OBJ_LIST) return openSingle(ctx, node, title, source, openedDirectly);
  void* result = OBJ_CreateList();
  if (result == nullptr) return nullptr;
  const uint16_t count = OBJ_ListGetCount(source);
  for (uint16_t i = 0; i < count; ++i) {
    void* made = openSingle(ctx, nullptr, nullptr, OBJ_ListGetObject(source, i), 1);
    if (made == nullptr) continue;
    DasData* root = asNode(made);
    if (root != nullptr && isSetKind(root->kind)) {
      // A stored set gives its documents, not itself.
      const int32_t children = OBJ_CountLoadedChildren(root);
      for (int32_t c = 0; c < children; ++c) {
        void* child = OBJ_RemoveObject(OBJ_GetFirstChild(root));
        if (child != nullptr) OBJ_ListInsertObject(result, OBJ_ListGetCount(result), child);
      }
      OBJ_DestroyObject(root);
      continue;
    }
    OBJ_ListInsertObject(result, OBJ_ListGetCount(result), made);
  }
  if (OBJ_ListGetCount(result) == 0) {
    OBJ_DestroyObject(result);
    return nullptr;
  }
  return result;
}

TARVEX_API int32_t doc_ReadPageTable(Stream* stream, int32_t dcx, uint32_t* offsets, uint32_t* lengths,
                                     int32_t capacity) {
  std::vector<tarvex::doc::PageSpan> pages;
  const bool ok = dcx != 0 ? tarvex::doc::readDcxTable(stream, pages) : tarvex::doc::readFaxTable(stream, pages);
  if (!ok) return -1;
  for (size_t i = 0; i < pages.size() && static_cast<int32_t>(i) < capacity; ++i) {
    if (offsets != nullptr) offsets[i] = pages[i].offset;
    if (lengths != nullptr) lengths[i] = pages[i].length;
  }
  return static_cast<int32_t>(pages.size());
}

}  // extern "C"
