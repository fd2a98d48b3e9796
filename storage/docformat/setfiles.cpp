/* Set, document and component-list files: a tree saved as one small tagged
 * file per set or document (listing its children by file name) and one
 * component list per page (listing its layers with their files and view
 * settings). Each file is written beside its target with every write
 * checked, and renamed over it when complete. */
#include <vector>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace qdf {
namespace {

// Saves a tree from the bottom up: saveChildren writes the changed nodes below the root, then
// writeDasFile writes the root. The order matters, because a node without a file name gets one
// while it is written and its parent lists it by that name. Nodes marked ACL_STATE_MULTIPAGE go to
// QDF_WriteQmurf instead. A page's component list takes a separate path, from QDF_SaveCompList
// through writeClfFile. Both paths write the small files through writeReplacing, and a record is
// marked saved only after that has succeeded.
constexpr int32_t kErrPageRoot = -4018;
constexpr int32_t kErrNoType = -4012;
constexpr int32_t kErrDasFile = -4006;
constexpr int32_t kErrClfFile = -4103;
constexpr uint32_t kMaxSaveDepth = 64;

// The directory of every file a set save writes.
struct SetSave {
  // Copied from the root's record; writeDasFile replaces the volume with the node's own.
  FileSpec directory{};
  void* window = nullptr;
};

struct TypeLetter {
  uint32_t kind;
  TaggedFileType type;
};
// Two kinds share TFL_TYPE_M, so the type alone does not tell them apart. A kind that is not in
// this table gives kErrNoType.
constexpr TypeLetter kDasTypes[] = {{DOC_KIND_SET, TFL_TYPE_W},          {DOC_KIND_LOCAL_SET, TFL_TYPE_L},
                                    {DOC_KIND_DATABASE_SET, TFL_TYPE_d},  {DOC_KIND_DOCUMENT, TFL_TYPE_M},
                                    {DOC_KIND_FTEXT_DOCUMENT, TFL_TYPE_M}, {DOC_KIND_BOUND_DOCUMENT, TFL_TYPE_B}};
// A root of one of these kinds is refused by QDF_SaveRootDas before anything is written.
constexpr uint32_t kPageRootKinds[] = {DOC_KIND_COMPLIST_PAGE, DOC_KIND_RASTER_PAGE, DOC_KIND_PIF_RASTER_PAGE,
                                       DOC_KIND_MISSING,       DOC_KIND_TEXT_DOCUMENT, DOC_KIND_VECTOR_PAGE};

// Permission bits of a component list's tag 6 and the word bit each takes.
struct PermissionBit {
  uint16_t value;
  uint32_t word;
};
// The word bits do not follow the order of the values, so a plain shift cannot replace the table:
// 4 pairs with bit 21 and 32 with bit 18.
constexpr PermissionBit kPermissionBits[] = {{1, 1u << 16}, {2, 1u << 17}, {4, 1u << 21},
                                             {8, 1u << 19}, {16, 1u << 20}, {32, 1u << 18}};

bool fullPaths() {
  const SystemPrefs* p = systemPrefs();
  return p != nullptr && p->saveFullPaths != 0;
}

bool isStorage(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_STORAGE; }

DefaultViewData* defaultViewOf(void* node) {
  void* view = DOC_GetView(nullptr, node);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_DEFAULT_VIEW ? static_cast<DefaultViewData*>(view) : nullptr;
}

// writeClfTags calls this with a window to learn whether the layer is shown there, and with a null
// window for its colour.
LayerViewData* layerViewOf(void* window, void* layer) {
  void* view = DOC_GetView(window, layer);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_LAYER_VIEW ? static_cast<LayerViewData*>(view) : nullptr;
}

// Writes one file through the writer function into a file beside the
// target: 0, or the given failure status.
template <typename Write>
int32_t writeReplacing(const FileSpec& spec, int32_t failure, uint32_t* message, Write write) {
  // The message is set only when the file cannot be opened; a failure while writing or in commit()
  // gives just the status. The writer function returns nothing, so it reports trouble through
  // w.fail(), which w.ok() then picks up.
  ReplacingFile file(spec);
  if (file.stream() == nullptr) {
    if (message != nullptr) *message = replaceFailure(file);
    return failure;
  }
  TagWriter w(file.stream());
  write(w);
  if (!w.ok() || !file.commit()) return failure;
  return 0;
}

// Lists the children between tags 3 and 4, each starting with its name in tag 1. File names are
// read from the children's records, so the children must have been saved, and thereby named,
// before this runs.
void writeDasEntries(TagWriter& w, DasData* node) {
  w.none(3);
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (isStorage(c)) {
      char base[FLR_FULLNAME_SIZE] = {};
      char path[FLR_FULLNAME_SIZE] = {};
      FLR_GetBaseFilename(c, base);
      w.text(1, base);
      w.text(5, base);
      if (fullPaths()) w.text(17, FLR_GetPath(c, path));
      w.word(16, 0);
      w.word(2, 0);
      continue;
    }
    DasData* child = asNode(c);
    if (child == nullptr || isDeleted(child->file)) continue;
    w.text(1, child->name);
    w.text(5, child->file.fileName);
    if (fullPaths()) w.text(17, child->file.directory);
    w.word(16, child->file.pageIndex);
    // A child kept in one multi-page file is listed as DOC_KIND_DOCUMENT whatever its own kind is.
    w.word(2, static_cast<uint16_t>((child->file.accessState & ACL_STATE_MULTIPAGE) != 0 ? DOC_KIND_DOCUMENT : child->kind));
  }
  w.none(4);
}

// Writes the node's small file. An empty file name is replaced by a unique one, ending in .ls for
// DOC_KIND_SET and in .das for other kinds, and stored in the node so that its parent can list it.
int32_t writeDasFile(SetSave& s, DasData* node) {
  const TypeLetter* type = nullptr;
  for (const TypeLetter& t : kDasTypes)
    if (t.kind == node->kind) type = &t;
  if (type == nullptr) return kErrNoType;
  FileSpec spec = s.directory;
  spec.volume = node->file.volume;
  copyField(spec.name, node->file.fileName);
  if (spec.name[0] == '\0') {
    if (FLR_GetUniqueFname(&spec, node->kind == DOC_KIND_SET ? ".ls" : ".das") != 0) return kErrDasFile;
    copyField(node->file.fileName, spec.name);
  }
  const int32_t r = writeReplacing(spec, kErrDasFile, nullptr, [&](TagWriter& w) {
    if (const int st = TFL_WriteFileType(w.stream(), type->type, 1); st != 0) return w.fail(st);
    w.text(1, node->name);
    void* first = OBJ_GetFirstChild(node);
    // A node whose first child is a layer gets no list of children, only its name.
    if (first != nullptr && asLayer(first) == nullptr) writeDasEntries(w, node);
    w.none(0);
  });
  if (r == 0) ACL_SetState(&node->file, ACL_STATE_SAVED, 0);
  return r;
}

// Writes what lies below the node, deepest first, and stops at the first failure. Children that
// are not loaded are passed over, as are kinds from DOC_KIND_COMPLIST_PAGE upwards, which relies
// on the numeric order of the kinds.
int32_t saveChildren(SetSave& s, DasData* node, uint32_t depth) {
  if (depth > kMaxSaveDepth) return kFailed;
  void* first = OBJ_GetFirstChild(node);
  if (first == nullptr || asLayer(first) != nullptr) return 0;
  for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c)) {
    DasData* child = asNode(c);
    if (child == nullptr || child->kind >= DOC_KIND_COMPLIST_PAGE || child->file.referenceKind != DOC_REF_LOADED)
      continue;
    if ((child->file.accessState & ACL_STATE_MULTIPAGE) == 0) {
      if (saveChildren(s, child, depth + 1) != 0) return kFailed;
      // The recursion above has run even for a child marked saved, so a change further down is
      // still written. The child's own file is written only if it is not saved or has no name.
      if ((ACL_IsState(&child->file, ACL_STATE_SAVED, 0) == 0 || child->file.fileName[0] == '\0') &&
          writeDasFile(s, child) != 0)
        return kFailed;
    } else if ((TSL_GetObjectState(child, 1) & 1) != 0) {
      // The child goes back into the file named in its own record, without a question.
      const FileSpec spec = specOfRecord(child->file);
      if (QDF_WriteQmurf(s.window, child, child->name, &spec, 0, 0) != 0) return kFailed;
    }
  }
  return 0;
}

// A word with bits 17 and 21 set gives 2 + 4 = 6; bits that are not in the table are dropped.
uint16_t permissionValue(uint32_t word) {
  uint16_t v = 0;
  for (const PermissionBit& b : kPermissionBits)
    if ((word & b.word) != 0) v |= b.value;
  return v;
}

void writeClfTags(TagWriter& w, DasData* node, ComponentList* list, void* window) {
  const DefaultViewData* v = defaultViewOf(node);
  const DefaultViewData none{};
  const DefaultViewData& d = v != nullptr ? *v : none;
  w.text(1, list->title);
  w.word(6, permissionValue(list->permissions));
  w.word(20, static_cast<uint16_t>(d.invert));
  w.word(21, static_cast<uint16_t>(d.negative));
  w.word(13, static_cast<uint16_t>(d.rotation));
  w.word(22, static_cast<uint16_t>(d.mirror));
  w.word(26, static_cast<uint16_t>(d.scaleMode));
  w.word(27, static_cast<uint16_t>(d.sample));
  w.word(28, 0);
  // The display rectangle as first, third, second and fourth value.
  const int32_t rect[4] = {d.pageRect.x0, d.pageRect.y0, d.pageRect.x1, d.pageRect.y1};
  for (int32_t value : rect) w.dword(10, v != nullptr ? static_cast<uint32_t>(value) : 0);
  w.word(15, static_cast<uint16_t>(list->file.referenceKindAtCreation));
  if (OBJ_GetFirstChild(node) != nullptr) {
    w.none(3);
    w.word(16, list->file.pageIndex);
    w.word(77, static_cast<uint16_t>(d.scaleToGrey));
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
      ElsData* l = asLayer(c);
      // A layer without a file name has nothing the list could refer to, so it is left out like a
      // deleted one.
      if (l == nullptr || isDeleted(l->file) || l->file.fileName[0] == '\0') continue;
      w.text(1, l->name);
      w.text(5, l->file.fileName);
      if (fullPaths()) w.text(17, l->file.directory);
      w.word(8, static_cast<uint16_t>(l->kind));
      w.word(15, static_cast<uint16_t>(l->file.referenceKindAtCreation));
      const LayerViewData* shown = window != nullptr ? layerViewOf(window, l) : nullptr;
      // A layer counts as shown when no window is given or when it has no view in that window.
      w.word(29, shown != nullptr ? static_cast<uint16_t>(shown->shown) : 1);
      const LayerViewData* own = layerViewOf(nullptr, l);
      w.word(28, own != nullptr ? own->colour : 0);
      const bool raster = l->kind == DOC_LAYER_RASTER;
      w.dword(18, raster ? static_cast<uint32_t>(l->extent.xmin) : 0);
      w.dword(19, raster ? static_cast<uint32_t>(l->extent.ymin) : 0);
    }
    w.none(4);
  }
  w.none(0);
}

// Takes its target from the list's own record, so a caller that wants another file must change
// that record first.
int32_t writeClfFile(DasData* node, ComponentList* list, void* window, int32_t databaseMode) {
  FileSpec spec = specOfRecord(list->file);
  if (spec.name[0] == '\0') {
    if (FLR_GetUniqueFname(&spec, ".clf") != 0) {
      logMessage(MSG_NO_UNIQUE_NAME);
      return kErrClfFile;
    }
    // Stored before the write, so after a failure the next save uses the same name again.
    copyField(list->file.fileName, spec.name);
  }
  uint32_t message = 0;
  const int32_t r = writeReplacing(spec, kErrClfFile, &message, [&](TagWriter& w) {
    if (const int st = TFL_WriteFileType(w.stream(), TFL_TYPE_D, 3); st != 0) return w.fail(st);
    writeClfTags(w, node, list, window);
  });
  // message is still 0 if the file was opened, so a failure while writing logs nothing here and is
  // only returned.
  if (message == MSG_NO_UNIQUE_NAME) {
    logMessage(MSG_NO_UNIQUE_NAME);
  } else if (message != 0) {
    const std::string full = fullName(spec);
    logMessage(MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(full.c_str()));
  }
  if (r != 0) return r;
  list->loaded = 1;
  ACL_SetState(&list->file, ACL_STATE_SAVED, databaseMode);
  return 0;
}

}  // namespace
}  // namespace qdf

extern "C" {

// Starts from the root of whatever node is passed and hands that root back through the pointer,
// even if the save then fails. The root's file is written even when it is already marked saved.
TARVEX_API int32_t QDF_SaveRootDas(void* window, void** node) {
  using namespace qdf;
  if (node == nullptr || *node == nullptr) return kFailed;
  void* top = OBJ_GetRoot(*node);
  DasData* root = asNode(top != nullptr ? top : *node);
  if (root == nullptr) return kFailed;
  *node = root;
  for (uint32_t kind : kPageRootKinds)
    if (root->kind == kind) return kErrPageRoot;
  SetSave s;
  copyField(s.directory.directory, root->file.directory);
  s.directory.volume = root->file.volume;
  s.window = window;
  if (saveChildren(s, root, 0) != 0) return kFailed;
  return writeDasFile(s, root) != 0 ? kFailed : 0;
}

// Returns 1 when the list is saved, 0 on failure and kDeclined when the user refuses to replace
// the file; in QDF_SaveRootDas, by contrast, 0 means success.
TARVEX_API int32_t QDF_SaveCompList(const char* title, const FileSpec* file, int32_t ask, void* node, void* window,
                                    const MplRect* viewRect, int32_t databaseMode) {
  using namespace qdf;
  (void)viewRect;
  DasData* page = asNode(node);
  if (page == nullptr || file == nullptr) return 0;
  if (page->componentList == nullptr) {
    // The list starts without a file name. The pointer is tested again because the code below
    // needs a list that is attached to the page.
    FileSpec none{};
    if (CLS_CreateCompList(page->name, &none, page->file.pageIndex, page) != 0 || page->componentList == nullptr)
      return 0;
  }
  auto* list = static_cast<ComponentList*>(page->componentList);
  const FilePrefs* prefs = filePrefs();
  // At most three characters are read, so the field needs no terminating zero.
  const std::string ext = prefs != nullptr ? std::string(prefs->docOutputExt, strnlen(prefs->docOutputExt, 3)) : "";
  FileSpec spec = *file;
  if (spec.name[0] == '\0' && FLR_GetUniqueFname(&spec, ext.c_str()) != 0) {
    showError(MSG_NO_UNIQUE_NAME, 0);
    return 0;
  }
  // Done before the file is looked for, so that the question and the write check concern the final
  // name. With the extension CLF, PLAN becomes PLAN.CLF, while PLAN.A stays as it is.
  if (std::strchr(spec.name, '.') == nullptr) {
    const std::string named = std::string(spec.name) + "." + ext;
    copyField(spec.name, named.c_str());
  }
  const std::string full = fullName(spec);
  const bool exists = FLR_FileExists(&spec) != 0;
  if (ask != 0 && exists && declines(MSG_REPLACE_DOCUMENT, reinterpret_cast<intptr_t>(full.c_str()))) return kDeclined;
  if (exists && FLR_FileWriteAble(&spec) == 0) {
    showError(MSG_FILE_NOT_WRITABLE, reinterpret_cast<intptr_t>(full.c_str()));
    return 0;
  }
  // Must come before writeClfFile, which finds its target in this record.
  recordTakes(list->file, spec);
  copyField(list->title, title);
  int32_t r = 0;
  {
    WaitCursor wait;
    if (saveDocPrefs() && window != nullptr) DOC_CopyViews(page, window, nullptr);
    r = writeClfFile(page, list, window, databaseMode);
    copyField(page->name, title);
    recordTakes(page->file, spec);
    page->kind = DOC_KIND_COMPLIST_PAGE;
  }
  if (r != 0) {
    showError(MSG_DOCUMENT_NOT_SAVED, reinterpret_cast<intptr_t>(spec.name));
    return 0;
  }
  // The list was marked saved inside writeClfFile; the page has its own record and is marked here,
  // once the file is in place.
  ACL_SetState(&page->file, ACL_STATE_SAVED, databaseMode);
  if (window != nullptr) DOC_SetViewProperty(window, page, VPROP_HORZ_BAR_ALSO, 0);
  return 1;
}

}  // extern "C"
