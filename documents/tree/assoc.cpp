/* Associations: tree nodes that stand for linked files. Copying a node with
 * everything below it (records, states, user attributes, component lists
 * and layers, which share their data), dissolving an association into its
 * parent, and taking a node out of the tree while keeping its children. */
#include <sys/stat.h>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kErrBound = -4011;
constexpr int32_t kErrListCopy = -4015;
constexpr int32_t kErrChildrenCopy = -4016;
constexpr int32_t kErrNodeCopy = -4017;

void fileSpecOf(const FileRecord& record, FileSpec& spec) {
  spec = FileSpec{};
  copyText(spec.name, sizeof spec.name, record.fileName);
  copyText(spec.directory, sizeof spec.directory, record.directory);
  spec.volume = record.volume;
}

ObjectHeader* lastLinkedChild(void* node) {
  ObjectHeader* c = static_cast<ObjectHeader*>(node)->firstChild;
  while (c != nullptr && c->nextSibling != nullptr) c = c->nextSibling;
  return c;
}

void copyUserAttributes(DasData* to, const DasData* from) {
  if (from->userAttributes == nullptr) return;
  void* copy = OBJ_CopyObject(from->userAttributes);
  if (copy == nullptr) return;
  OBJ_DestroyObject(to->userAttributes);
  to->userAttributes = copy;
}

// True when the file is a regular file: a link, folder or device named by
// a stored document is never deleted.
bool isRegularFile(const FileSpec& spec) {
  char full[FLR_FULLNAME_SIZE] = {};
  char host[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(full, spec.directory, spec.name) != 0 || flr_ResolvePath(full, host, 0) != 0) return false;
  struct stat st {};
  return lstat(host, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API int32_t DAS_LiftChildren(void* parent, void* child) {
  using namespace tarvex::doc;
  if (parent == nullptr || child == nullptr) return 0;
  DasData* p = asNode(parent);
  DasData* c = asNode(child);
  if ((p != nullptr && p->kind == DOC_KIND_BOUND_DOCUMENT) || (c != nullptr && c->kind == DOC_KIND_BOUND_DOCUMENT))
    return kErrBound;
  if (OBJ_RemoveObject(child) == nullptr) return -1;
  // Moved after the parent's last child by the links: the parent may be
  // half read, and asking the tree for its last child would read it again.
  while (ObjectHeader* grandchild = static_cast<ObjectHeader*>(child)->firstChild) {
    if (OBJ_MoveObject(parent, lastLinkedChild(parent), grandchild) != 0) break;
  }
  if (p != nullptr) ACL_SetState(&p->file, ACL_STATE_MODIFIED, 0);
  return 0;
}

TARVEX_API int32_t DAS_CopyChildren(void* copy, void* source) {
  using namespace tarvex::doc;
  DasData* to = asNode(copy);
  DasData* from = asNode(source);
  if (to == nullptr || from == nullptr) return -1;
  if (from->kind >= DOC_KIND_COMPLIST_PAGE && from->componentList != nullptr &&
      CLS_CopyCompList(to, from, 1) != 0) {
    MSG_LogMsg_Named(-1, MSG_ASSOC_LIST_COPY_FAILED, 0, 0, "dasassoc", __LINE__);
    return kErrListCopy;
  }
  // The children present are copied; those not read yet keep their files
  // to be read from, as in the source.
  for (ObjectHeader* c = from->header.firstChild; c != nullptr; c = c->nextSibling) {
    DasData* child = asNode(c);
    if (child == nullptr) continue;  // layers came with the component list
    FileSpec spec{};
    fileSpecOf(child->file, spec);
    void* parent = to;
    const int32_t made = DAS_CreateAssoc(&parent, child->name, &spec, child->file.pageIndex, child->kind,
                                         child->file.referenceKind);
    if (made != 0) return made;
    DasData* added = asNode(lastLinkedChild(to));
    if (added == nullptr) return -1;
    added->file.referenceKindAtCreation = child->file.referenceKindAtCreation;
    added->file.dataOffset = child->file.dataOffset;
    added->file.dataLength = child->file.dataLength;
    added->file.accessState = child->file.accessState;
    copyUserAttributes(added, child);
    const int32_t below = DAS_CopyChildren(added, child);
    // Linking the copied children marked the node modified: it keeps the
    // source's state.
    added->file.accessState = child->file.accessState;
    if (below != 0) return below;
  }
  return 0;
}

TARVEX_API int32_t DAS_CopySubtree(void** target, void* source) {
  using namespace tarvex::doc;
  DasData* from = asNode(source);
  if (target == nullptr || from == nullptr) return kErrNodeCopy;
  const int32_t mode = MSG_GetCurMode();
  FileSpec spec{};
  fileSpecOf(from->file, spec);
  void* holder = *target;
  if (DAS_CreateAssoc(&holder, from->name, &spec, from->file.pageIndex, from->kind, from->file.referenceKind) != 0) {
    MSG_LogMsg_Named(-1, MSG_ASSOC_NODE_COPY_FAILED, 0, 0, "dasassoc", __LINE__);
    MSG_ChangeMode(mode);
    return kErrNodeCopy;
  }
  DasData* copy = asNode(*target == nullptr ? holder : lastLinkedChild(*target));
  if (*target == nullptr) *target = copy;
  copyUserAttributes(copy, from);
  copy->file.accessState = from->file.accessState;
  copy->file.referenceKindAtCreation = copy->file.referenceKind;
  if (DAS_CopyChildren(copy, from) < 0) {
    MSG_LogMsg_Named(-1, MSG_ASSOC_BRANCH_COPY_FAILED, 0, 0, "dasassoc", __LINE__);
    MSG_ChangeMode(mode);
    return kErrChildrenCopy;
  }
  copy->file.accessState = from->file.accessState;
  return 0;
}

TARVEX_API int32_t DAS_DissolveAssoc(void* node, int32_t index, int32_t deleteFile) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr) return -1;
  if (n->kind == DOC_KIND_BOUND_DOCUMENT) return kErrBound;
  DasData* child = asNode(OBJ_GetNthChild(n, index));
  if (child == nullptr) return -1;
  if (child->kind == DOC_KIND_BOUND_DOCUMENT) return kErrBound;
  if (DAS_LiftChildren(n, child) != 0) return -1;
  if (deleteFile != 0 && child->kind < DOC_KIND_COMPLIST_PAGE) {
    FileSpec spec{};
    fileSpecOf(child->file, spec);
    if (spec.name[0] != '\0' && isRegularFile(spec)) FLR_DeleteFile(&spec);
  }
  OBJ_DestroyObject(child);
  ACL_SetState(&n->file, ACL_STATE_MODIFIED, databaseMode());
  return 0;
}

}  // extern "C"
