/* Fetching tree nodes on demand: resolving an external reference into a
 * file name, recognising the form of a node's own file (page list text, raw
 * QMF, the tagged document files) and building the child nodes a stored
 * document set describes; then taking or making a page's component list,
 * and adding the next page of a paginated formatted-text file. */
#include <cstring>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex09.h"
#include "tarvex21.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

// Only callers of DAS_LoadNodeFile, DAS_LoadTreeNode and DOC_LoadObject see these codes apart;
// DOC_FetchAndLoad turns a negative load result into -4008.
constexpr int32_t kErrNoNode = -4001;
constexpr int32_t kErrCannotOpen = -4006;
constexpr int32_t kErrNotDocumentType = -4012;
constexpr int32_t kErrBadFile = -4099;
// A file shorter than this is tested neither for a page list nor for raw QMF and goes straight to
// the tagged reader.
constexpr uint32_t kSniffSize = 24;

// Tags of a stored document set.
enum DasTag : uint8_t {
  // Tag 1 has two roles: before tag 3 it is the set's own title, after it each tag 1 starts
  // another child.
  kTagTitle = 1,
  kTagKind = 2,
  kTagChildren = 3,
  kTagEnd = 4,
  kTagFileName = 5,
  kTagPageIndex = 16,
  kTagDirectory = 17,
  kTagUserInfo = 76,
};
constexpr uint32_t kUserInfoSize = 1024;

// Node kind and format code of each tagged document form.
struct TaggedForm {
  TaggedFileType type;
  uint32_t kind;
  uint32_t format;  // 0: unchanged
};
constexpr TaggedForm kTaggedForms[] = {
    {TFL_TYPE_W, DOC_KIND_SET, DOC_FORMAT_DAS_WLD},
    {TFL_TYPE_L, DOC_KIND_LOCAL_SET, DOC_FORMAT_DAS_WLD},
    {TFL_TYPE_d, DOC_KIND_DATABASE_SET, DOC_FORMAT_DAS_WLD},
    {TFL_TYPE_M, DOC_KIND_DOCUMENT, DOC_FORMAT_DAS_M},
    {TFL_TYPE_B, DOC_KIND_BOUND_DOCUMENT, 0},
    {TFL_TYPE_D, DOC_KIND_COMPLIST_PAGE, DOC_FORMAT_COMPLIST},
};

// Node kind of a child whose stored kind is 0, by its file type.
uint32_t kindOfFileType(int32_t type) {
  const DocFileTypeRow* row = doc_FileTypeRow(type);
  return row != nullptr ? row->nodeKind : DOC_KIND_UNKNOWN;
}

void fileSpecOf(const FileRecord& record, FileSpec& spec) {
  spec = FileSpec{};
  copyText(spec.name, sizeof spec.name, record.fileName);
  copyText(spec.directory, sizeof spec.directory, record.directory);
  spec.volume = record.volume;
}

// A node read from a raw QMF file: kept in one multi-page file and saved.
void markRawQmfRead(DasData* node) {
  ACL_SetState(&node->file, ACL_STATE_MULTIPAGE, 0);
  ACL_SetState(&node->file, ACL_STATE_SAVED, 0);
  node->file.referenceKind = DOC_REF_LOADED;
}

// The bound i + 1 < count keeps the second byte of the pair inside the buffer: with 24 bytes the
// last pair tested is 22 and 23, and with 0 or 1 byte nothing is read.
bool containsMinusTwo(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i + 1 < count; ++i)
    if (bytes[i] == '-' && bytes[i + 1] == '2') return true;
  return false;
}

// The child a stored set describes, from its tag 1 until its tag 2 attaches
// it; an unattached child is freed when the next one starts or reading ends.
class ChildBuilder {
 public:
  explicit ChildBuilder(DasData* node) : node_(node) {}
  ~ChildBuilder() { dropUnattached(); }
  ChildBuilder(const ChildBuilder&) = delete;
  ChildBuilder& operator=(const ChildBuilder&) = delete;

  // Still returns the child after tag 2 has attached it, so values stored after the kind reach the
  // same child until the next tag 1.
  DasData* child() const { return child_; }

  bool start() {
    dropUnattached();
    child_ = asNode(DOC_CreateNewDocument());
    if (child_ == nullptr) return false;
    // The child is only a reference for now; DOC_REF_FILE is what later makes DAS_LoadTreeNode or
    // DOC_FetchAndLoad read its file.
    child_->file.referenceKind = DOC_REF_FILE;
    child_->file.pageIndex = 0;
    child_->name[0] = '\0';
    attached_ = false;
    return true;
  }

  // A value of the child could not be read: the child is taken out of the
  // tree (its children kept by its parent) and freed.
  void discard() {
    if (child_ == nullptr) return;
    // A child the tree will not give back (under a bound document) stays.
    if (!attached_ || DAS_LiftChildren(node_, child_) == 0) OBJ_DestroyObject(child_);
    child_ = nullptr;
  }

  // Tag 2: the child's kind; a child of kind 8 gets its first page. False
  // when a node cannot be made.
  bool finish(int16_t storedKind) {
    // Widened through a signed type so that a negative stored kind keeps its sign: stored 0xFFFF
    // becomes 0xFFFFFFFF, not 65535.
    child_->kind = static_cast<uint32_t>(static_cast<int32_t>(storedKind));
    // The file's type is looked up with the name and directory read so far, so tags 5 and 17 must
    // come before tag 2 for a child of unknown kind.
    if (child_->kind == DOC_KIND_UNKNOWN) {
      FileSpec spec{};
      fileSpecOf(child_->file, spec);
      child_->kind = kindOfFileType(TSL_FileGetType(&spec));
    }
    if (child_->kind == DOC_KIND_FTEXT_DOCUMENT && !addFirstTextPage()) return false;
    // A second tag 2 for the same child changes its kind but must not insert it into the tree
    // again.
    if (!attached_) {
      if (OBJ_InsertObject(node_, node_, child_) != 0) return false;
      attached_ = true;
    }
    ACL_SetState(&node_->file, ACL_STATE_SAVED, 1);
    return true;
  }

 private:
  void dropUnattached() {
    // Once attached, the child belongs to the tree, so it is not destroyed here; start() then
    // simply replaces the pointer.
    if (child_ != nullptr && !attached_) OBJ_DestroyObject(child_);
    if (!attached_) child_ = nullptr;
  }

  // Gives a formatted-text document its page 0, with the same file record and name as the
  // document. The page is owned here until OBJ_InsertObject succeeds, so each failure after its
  // creation destroys it.
  bool addFirstTextPage() {
    DasData* page = asNode(DOC_CreateNewPage());
    if (page == nullptr) return false;
    // Overrides an index read from tag 16. The document's index counts its last page present, and
    // DAS_AddNextPage goes on from it: 0 now, 1 after the next page is added.
    child_->file.pageIndex = 0;
    page->kind = DOC_KIND_VECTOR_PAGE;
    page->file = child_->file;
    copyText(page->name, sizeof page->name, child_->name);
    auto* list = listOf(page);
    if (list == nullptr) list = attachEmptyList(page);
    if (list == nullptr) {
      OBJ_DestroyObject(page);
      return false;
    }
    list->file = child_->file;
    copyText(list->title, sizeof list->title, child_->name);
    if (OBJ_InsertObject(child_, nullptr, page) != 0) {
      OBJ_DestroyObject(page);
      return false;
    }
    ACL_SetState(&child_->file, ACL_STATE_SAVED, 1);
    return true;
  }

  DasData* node_;
  DasData* child_ = nullptr;
  bool attached_ = false;
};

// The children of a stored set between its tags 3 and 4.
int32_t readDasChildren(DasData* node, Stream* stream) {
  // The builder's destructor frees a child still unattached on every return below; children
  // attached earlier stay in the tree even when a later one fails.
  ChildBuilder builder(node);
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = TFL_NONE;
    uint32_t length = 0;
    if (TFL_ReadTagType(stream, &tag, &type, &length) != 0) return kErrBadFile;
    if (tag == kTagEnd) break;
    DasData* child = builder.child();
    bool ok = true;
    switch (tag) {
      case kTagTitle:
        if (!builder.start()) return kErrNoNode;
        child = builder.child();
        ok = readTextValue(stream, length, child->name, sizeof child->name);
        break;
      case kTagFileName:
        if (child == nullptr) {
          // A child's value that comes before any tag 1 has no owner, but its bytes must still be
          // consumed so that the next read starts at a tag.
          ok = skipBytes(stream, length);
          break;
        }
        ok = readTextValue(stream, length, child->file.fileName, sizeof child->file.fileName);
        // A bare file name is taken to lie beside the set's own file. Tag 17 replaces this
        // directory, so it has to follow tag 5; in the other order its value would be overwritten
        // here.
        copyText(child->file.directory, sizeof child->file.directory, node->file.directory);
        child->file.volume = node->file.volume;
        break;
      case kTagDirectory:
        if (child == nullptr) {
          ok = skipBytes(stream, length);
          break;
        }
        ok = readTextValue(stream, length, child->file.directory, sizeof child->file.directory);
        // The volume copied from the set belongs to the set's directory and does not apply to one
        // the child names itself.
        child->file.volume = 0;
        break;
      case kTagPageIndex:
        if (child == nullptr) {
          ok = skipBytes(stream, length);
          break;
        }
        ok = readU16Value(stream, length, &child->file.pageIndex);
        break;
      case kTagUserInfo: {
        if (child == nullptr) {
          ok = skipBytes(stream, length);
          break;
        }
        std::vector<char> text(kUserInfoSize);
        ok = readTextValue(stream, length, text.data(), text.size());
        // The length passed includes the terminating zero: a text of 5 characters is stored as 6
        // bytes.
        if (ok) TSL_SetUserAttribute(child, kUserInfoAttribute, static_cast<uint32_t>(std::strlen(text.data()) + 1),
                                     text.data());
        break;
      }
      case kTagKind: {
        if (child == nullptr) {
          ok = skipBytes(stream, length);
          break;
        }
        uint16_t kind = 0;
        ok = readU16Value(stream, length, &kind);
        if (ok && !builder.finish(static_cast<int16_t>(kind))) return kErrNoNode;
        break;
      }
      default:
        ok = skipBytes(stream, length);
        break;
    }
    if (!ok) {
      // The child is given up only when one of its own values failed. For tag 1 that is the child
      // just started, because the pointer was fetched again after start().
      if (child != nullptr && (tag == kTagTitle || tag == kTagFileName || tag == kTagDirectory ||
                               tag == kTagPageIndex || tag == kTagUserInfo || tag == kTagKind))
        builder.discard();
      return kErrBadFile;
    }
  }
  // Set only once the end tag is reached; a read that fails earlier leaves the reference kind as
  // it was.
  node->file.referenceKind = DOC_REF_LOADED;
  return 0;
}

// Reads the tagged forms of a node's file; the stream stands at the start.
int32_t readTaggedNodeFile(DasData* node, Stream* stream) {
  TaggedFileType type = 0;
  const int version = TFL_ReadFileType(stream, &type);
  if (version == TFL_ERR_NOTTAGGED || version == TFL_ERR_SHORTREAD) return kErrBadFile;
  if (version == TFL_ERR_TYPE) return kErrNotDocumentType;
  if (type == TFL_TYPE_X) {
    node->currentFormat = DOC_FORMAT_QMF;
    int32_t result = 0;
    if (version == 1) {
      result = DAS_ReadRawQmf(node, stream, 1, 0);
      ACL_SetState(&node->file, ACL_STATE_MULTIPAGE, 0);
      ACL_SetState(&node->file, ACL_STATE_SAVED, 0);
    } else if (version >= 32) {
      QDF_PrepareToLoadDas();
      result = QDF_LoadDasEntity(node, stream, version);
    }
    node->file.referenceKind = DOC_REF_LOADED;
    return result;
  }
  const TaggedForm* form = nullptr;
  for (const TaggedForm& f : kTaggedForms)
    if (f.type == type) form = &f;
  if (form == nullptr) return kErrNotDocumentType;
  // What the file itself says wins over the kind its parent set had stored for this node.
  if (node->kind != form->kind) node->kind = form->kind;
  if (form->format != 0) node->currentFormat = form->format;
  // Nothing more is read here: DAS_LoadTreeNode sees the new kind and takes the list through
  // CLS_GetCompList.
  if (node->kind == DOC_KIND_COMPLIST_PAGE) return 0;

  uint8_t tag = 0;
  TagValueType valueType = TFL_NONE;
  uint32_t length = 0;
  if (TFL_ReadTagType(stream, &tag, &valueType, &length) != 0 || tag != kTagTitle) return kErrBadFile;
  if (length == 0) node->name[0] = '\0';
  else if (!readTextValue(stream, length, node->name, sizeof node->name)) return kErrBadFile;
  // A failed read counts the same as a different tag, so a file that ends after its title gives an
  // empty set, not an error.
  if (TFL_ReadTagType(stream, &tag, &valueType, &length) != 0 || tag != kTagChildren) {
    node->file.referenceKind = DOC_REF_LOADED;  // a set without children
    return 0;
  }
  // The value of tag 3 itself carries nothing the reader needs.
  if (!skipBytes(stream, length)) return kErrBadFile;
  return readDasChildren(node, stream);
}

// Chooses the reader by content. The tagged probe comes first because its answer rules out the
// page list test: a tagged file could hold the bytes of "-2" among its first 24 by chance. Each
// probe moves the stream, so it is positioned again before the next reader starts.
int32_t loadNodeFile(DasData* node, Stream* stream) {
  TaggedFileType type = 0;
  const int tagged = TFL_ReadFileType(stream, &type);
  const bool isTagged = tagged != TFL_ERR_NOTTAGGED && tagged != TFL_ERR_SHORTREAD;
  uint8_t head[kSniffSize] = {};
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int32_t got = FLR_Read(stream, head, kSniffSize);
  if (got == static_cast<int32_t>(kSniffSize)) {
    if (!isTagged && containsMinusTwo(head, kSniffSize)) {
      copyText(node->name, sizeof node->name, node->file.fileName);
      return DAS_ReadPageList(node, stream);
    }
    if (std::memcmp(head, "QMF\\", 4) == 0) {
      node->currentFormat = DOC_FORMAT_QMF;
      // The raw reader starts just behind the four signature bytes, the last of which is a single
      // backslash.
      if (FLR_Seek(stream, 4, FLR_SEEK_SET) != 4) return kErrBadFile;
      const int32_t result = DAS_ReadRawQmf(node, stream, 1, 1);
      // Done whatever the result, so a raw file that failed to read is also marked as loaded and
      // DAS_LoadTreeNode does not open it again.
      markRawQmfRead(node);
      return result;
    }
  }
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return kErrBadFile;
  return readTaggedNodeFile(node, stream);
}

// An empty list for a page whose own list is missing or unreadable.
int32_t makeEmptyList(DasData* node) {
  // The list is made with an empty file specification, so it takes only the page's name and index
  // and points at no file.
  FileSpec empty{};
  if (CLS_CreateCompList(node->name, &empty, node->file.pageIndex, node) != 0) {
    MSG_LogMsg_Named(0, MSG_DOCUMENT_FETCH_FAILED, 0, 0, "dasload", __LINE__);
    return -1;
  }
  return 0;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// Returns 0 on every path; a reference that could not be resolved shows only in the node's kind,
// DOC_KIND_MISSING, which callers have to test.
TARVEX_API int32_t DAS_ResolveReference(void* node) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr || n->file.referenceKind < DOC_REF_RESOLVER_FIRST) return 0;
  auto missing = [n] {
    n->kind = DOC_KIND_MISSING;
    n->file.referenceKind = DOC_REF_LOADED;
    n->file.referenceKindAtCreation = DOC_REF_LOADED;
  };
  if (ACL_ResolveGaccEntry(&n->file, n, 0) != 0) {
    missing();
    return 0;
  }
  // The entry may have been resolved without telling what it is; only then is the file itself
  // opened to find out.
  if (n->kind != DOC_KIND_UNKNOWN) return 0;
  FileSpec spec{};
  fileSpecOf(n->file, spec);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  void* made = storage != nullptr ? DOC_CreateDocumentObj(n, nullptr, storage, 0) : nullptr;
  // The storage serves this one attempt and is released whether or not a document came of it.
  OBJ_DestroyObject(storage);
  if (made == nullptr) missing();
  return 0;
}

TARVEX_API int32_t DAS_ResolveAssoc(void* node) {
  DasData* n = tarvex::doc::asNode(node);
  if (n == nullptr || n->file.referenceKind < DOC_REF_RESOLVER_FIRST) return 0;
  DAS_ResolveReference(n);
  return 0;
}

TARVEX_API int32_t DAS_LoadNodeFile(void* node) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr) return kErrBadFile;
  // Relies on the numeric order of the kinds: those from DOC_KIND_COMPLIST_PAGE up are pages,
  // whose content comes through their component list. DAS_LoadTreeNode and DOC_FetchAndLoad split
  // the kinds at the same value.
  if (n->kind >= DOC_KIND_COMPLIST_PAGE) return 0;
  FileSpec spec{};
  fileSpecOf(n->file, spec);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return kErrCannotOpen;
  // All reading goes through this one call, so its many early returns need not close the stream.
  const int32_t result = loadNodeFile(n, stream);
  FLR_Close(stream);
  return result;
}

// The order matters: resolving can change the kind and reference kind that decide whether a file
// is read, and reading the file can turn the node into a page, which decides whether a component
// list is taken.
TARVEX_API int32_t DAS_LoadTreeNode(void* node) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr || classOf(n) != OBJCLASS_NODE) return 0;
  const int32_t resolved = DAS_ResolveAssoc(n);
  if (resolved != 0) return resolved;
  int32_t result = 0;
  if (n->kind != DOC_KIND_MISSING && n->file.referenceKind == DOC_REF_FILE) result = DAS_LoadNodeFile(n);
  if (result != 0 || n->componentList != nullptr) return result;
  if (n->kind == DOC_KIND_MISSING) {
    result = makeEmptyList(n);
  } else if (n->kind >= DOC_KIND_COMPLIST_PAGE) {
    if (CLS_GetCompList(n) != 0) {
      // The caller gets -1 this once, but the node is left as a missing one with an empty list
      // requested, so a later call does not try to read the list again.
      result = -1;
      n->kind = DOC_KIND_MISSING;
      MSG_LogMsg_Named(0, MSG_DOCUMENT_FETCH_FAILED, 0, 0, "dasload", __LINE__);
      makeEmptyList(n);
    }
  }
  n->file.referenceKind = DOC_REF_LOADED;
  return result;
}

TARVEX_API int32_t DOC_FetchAndLoad(void* node) {
  using namespace tarvex::doc;
  if (node == nullptr) return -4002;
  DasData* n = asNode(node);
  if (n == nullptr) return 0;
  // Must precede the next test, since resolving can change the reference kind it looks at.
  if (n->file.referenceKind >= DOC_REF_RESOLVER_FIRST) DAS_ResolveReference(n);
  if (n->file.referenceKind != DOC_REF_FILE) return 0;
  if (n->kind < DOC_KIND_COMPLIST_PAGE) return DAS_LoadNodeFile(n) < 0 ? -4008 : 0;
  // A page's children are its layers: asking for them takes its component
  // list. A page whose list cannot be read stays usable as a plain document
  // with an empty list, so that is no failure of the fetch.
  if (classOf(n) == OBJCLASS_NODE && n->componentList == nullptr) DAS_LoadTreeNode(n);
  return 0;
}

TARVEX_API int32_t DAS_AddNextPage(void* page) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  DasData* parent = p != nullptr ? asNode(OBJ_GetParent(p)) : nullptr;
  if (parent == nullptr) return -1;
  // The next index is tried on a copy, so a page that does not exist leaves the parent's record
  // untouched. With pages 0 and 1 present the parent's index is 1, page 2 is probed, and only
  // success moves the parent to 2.
  FileRecord copy = parent->file;
  if (p->file.referenceKind == DOC_REF_FILE && p->componentList == nullptr) {
    if (DOC_ResolveUnknown(p, nullptr) != 0 || DOC_LoadAllData(p) != 0) return -1;
  }
  // The index has 16 bits; one more step would wrap to 0 and find the first page again.
  if (copy.pageIndex == 0xFFFF) return -1;
  ++copy.pageIndex;
  if (ETX_FtxtQueryExists(&copy) == 0) return -1;
  // Read before the page is added and set again afterwards, so that a parent which had this state
  // keeps it.
  const bool parentSaved = ACL_IsState(&parent->file, ACL_STATE_SAVED, 0) != 0;
  char title[81] = {};
  COM_MakeID2(&copy, title, sizeof title);
  FileSpec spec{};
  fileSpecOf(copy, spec);
  // The call receives the address of this separate variable, so it cannot change parent, which is
  // still needed below.
  void* parentNode = parent;
  if (DAS_CreateAssoc(&parentNode, title, &spec, copy.pageIndex, DOC_KIND_VECTOR_PAGE, DOC_REF_FILE) != 0) return -1;
  // The sibling after p is taken for the new page, so p is meant to be the last page; the index
  // probed comes from the parent, not from p.
  if (DasData* added = asNode(p->header.nextSibling)) ACL_SetState(&added->file, ACL_STATE_SAVED, 1);
  if (parentSaved) ACL_SetState(&parent->file, ACL_STATE_SAVED, 0);
  ++parent->file.pageIndex;
  return 0;
}

TARVEX_API int32_t DOC_LoadNextSibling(void* page) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  DasData* parent = p != nullptr ? asNode(OBJ_GetParent(p)) : nullptr;
  // DAS_AddNextPage does not test the parent's kind itself, so the restriction to formatted-text
  // documents is made here.
  if (parent == nullptr || parent->kind != DOC_KIND_FTEXT_DOCUMENT) return -4004;
  return DAS_AddNextPage(p) == 0 ? 0 : -4004;
}

TARVEX_API int32_t DOC_LoadObject(void* object) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) {
    const int32_t result = DAS_LoadTreeNode(n);
    if (result != 0) return result;
    ObjectHeader* first = n->header.firstChild;
    // The first child can be a node or a layer, so both are tried; only an unnamed one takes the
    // parent's name.
    if (DasData* c = asNode(first); c != nullptr && c->name[0] == '\0') copyText(c->name, sizeof c->name, n->name);
    if (ElsData* l = asLayer(first); l != nullptr && l->name[0] == '\0') copyText(l->name, sizeof l->name, n->name);
    return 0;
  }
  ElsData* layer = asLayer(object);
  if (layer == nullptr) return -1;
  if (layer->dataObject == nullptr) {
    const int32_t result = ELS_LoadLayerData(layer);
    // Positive results of the layer loader also mean success and become 0, because DOC_LoadAllData
    // takes anything else for a failure.
    return result >= 0 ? 0 : result;
  }
  return 0;
}

TARVEX_API int32_t DOC_LoadAllData(void* object) {
  using namespace tarvex::doc;
  const int32_t result = DOC_LoadObject(object);
  if (result != 0 || !isNode(object)) return result;
  // Can start only after DOC_LoadObject, which may create the children. The walk ends at the first
  // child that is not a layer: with layer, layer, node, layer only the first two are loaded. A
  // failing layer stops it too, and those loaded before stay loaded.
  for (ObjectHeader* c = static_cast<ObjectHeader*>(object)->firstChild; c != nullptr && isLayer(c);
       c = c->nextSibling) {
    const int32_t r = DOC_LoadObject(c);
    if (r != 0) return r;
  }
  return 0;
}

}  // extern "C"
