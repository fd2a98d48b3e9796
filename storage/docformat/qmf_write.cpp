/* Writing a document tree into one QMF file: set entities for sets and
 * documents, page entities with their view values and layer positions, and
 * layer entities that embed each layer's raster (a TIFF image) or vector
 * data. The file is written beside its target and renamed over it only when
 * complete; the tree is marked saved and its layers pointed into the new
 * file only after that. Also the OLE form of the save into a temporary file,
 * which changes nothing of the tree. */
#include <cstdio>
#include <functional>
#include <vector>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvexplat/fs.h"
#include "tarvex_messages.h"

namespace qdf {
namespace {

// Walks the tree depth first and writes each node as a tagged entity whose length is filled in
// once its body is done. Nodes that start with a layer are written as pages, nodes that start with
// another node as sets that recurse. One Save travels through the walk and gathers the steps that
// will change the tree; writeQmfBody hands them back only on success, and QDF_WriteQmurf runs them
// after its file is committed. Both entry points first call QDF_PrepareDasForSave, which loads the
// tree and counts its layers, and a count of zero ends the save.
constexpr uint32_t kNameBytes = 80;
constexpr int32_t kErrEmptyPage = -5101;
// The two load results besides 0 that do not end the save. After 4202 writeLayerGroup has the
// layer unloaded again at the end; -4210 counts as success although it is negative.
constexpr int32_t kLoadedForSave = 4202;
constexpr int32_t kLoadAccepted = -4210;
constexpr int32_t kTiffLsb = 1;
constexpr int32_t kG4 = 2;
constexpr int32_t kPackBits = 10;
constexpr int32_t kRationalLimit = 16777216;
constexpr int32_t kOptModeReducedPreview = 0x10;
// Bits 0x0001 to 0x0800 of a vector writer's result. One of them is enough to fail the layer,
// while 0x2000, 0x4000 and 0x8000 only warn.
constexpr uint32_t kNativeWriteFailed = 0x0FFF;
// Limits the recursion in writeEntity and in prepare, so that a very deep tree is stopped before
// it uses up the stack.
constexpr uint32_t kMaxSaveDepth = 64;

// One save: its writer, the database mode, and what becomes true of the
// tree once the file is in place.
struct Save {
  TagWriter& w;
  // Recorded by the commit steps as the file of layers and children. The OLE form adds no such
  // steps and does not read it.
  FileSpec target{};
  int32_t databaseMode = 0;
  bool ole = false;
  // Run in the order the walk adds them, so a child's steps come before its parent's. They capture
  // copies, since this Save is gone when they run, and the nodes they point to must still exist
  // then.
  std::vector<std::function<void()>> onCommit;
  // Layers that writeLayerGroup had to load. They are unloaded after the walk whether it succeeded
  // or not.
  std::vector<void*> unloadAfter;
  uint32_t depth = 0;
};

uint32_t nodeState(void* node) { return static_cast<uint32_t>(TSL_GetObjectState(node, 1)); }

bool isLayerObject(void* object) { return asLayer(object) != nullptr; }

// The first document window of the tree with a current page, or null.
DocwinData* firstWindowWithPage(void* node) {
  void* windows = DOC_GetDocwins(node);
  DocwinData* found = nullptr;
  for (uint16_t i = 0, n = windows != nullptr ? OBJ_ListGetCount(windows) : 0; i < n && found == nullptr; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    if (w != nullptr && OBJ_GetClass(w) == OBJCLASS_DOCWIN && static_cast<DocwinData*>(w)->currentPage != nullptr)
      found = static_cast<DocwinData*>(w);
  }
  // The list is ours to destroy, but the window found is used afterwards, so this relies on the
  // list's members outliving it.
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return found;
}

void* firstWindow(void* node) {
  void* windows = DOC_GetDocwins(node);
  void* found = nullptr;
  for (uint16_t i = 0, n = windows != nullptr ? OBJ_ListGetCount(windows) : 0; i < n && found == nullptr; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    if (w != nullptr && OBJ_GetClass(w) == OBJCLASS_DOCWIN) found = w;
  }
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return found;
}

// Null when the node has no view for a null window or one of another class; writePage then writes
// the values of an empty DefaultViewData.
DefaultViewData* defaultViewOf(void* node) {
  void* view = DOC_GetView(nullptr, node);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_DEFAULT_VIEW ? static_cast<DefaultViewData*>(view) : nullptr;
}

LayerViewData* layerViewOf(void* layer) {
  void* view = DOC_GetView(nullptr, layer);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_LAYER_VIEW ? static_cast<LayerViewData*>(view) : nullptr;
}

// An entity's frame: tag, body length (patched at the end), the name in 80
// bytes, tag 64 and the child count; then the entity's own tags.
class Entity {
 public:
  // A name is cut at 80 bytes and padded with zeros; one that fills the field has no terminating
  // zero. The child count must be known here, because only the length is patched later.
  Entity(TagWriter& w, uint8_t tag, const char* name, uint16_t children) : w_(w) {
    start_ = w.position();
    w.none(tag);
    w.dword(66, 0);
    char field[kNameBytes] = {};
    if (name != nullptr) std::memcpy(field, name, strnlen(name, kNameBytes));
    w.field(1, field, kNameBytes);
    w.word(64, 0);
    w.word(7, children);
  }
  // Ends the entity header; the body follows.
  void body() {
    w_.none(0);
    bodyStart_ = w_.position();
  }
  // Takes the end before writing tag 62, so the closing tag is not counted: a body from 200 to 260
  // gives 60. The length replaces the zero written with tag 66, four bytes past the start. Call it
  // after body() and after every nested entity has ended.
  void end() {
    const int32_t bodyEnd = w_.position();
    w_.none(62);
    w_.patch32(start_ + 4, static_cast<uint32_t>(bodyEnd - bodyStart_));
  }

 private:
  TagWriter& w_;
  int32_t start_ = 0;
  int32_t bodyStart_ = 0;
};

// The layer's data in the form of its kind; 0 or -1 after the report.
int32_t writeLayerData(Save& s, ElsData* layer, DasData* page) {
  if (layer->kind == DOC_LAYER_RASTER) {
    // One-bit layers are written with kG4; other depths, and a layer without a palette, take
    // kPackBits.
    const int32_t type = layer->palette != nullptr && layer->palette->bitsPerPixel == 1 ? kG4 : kPackBits;
    const int32_t r = PIL_SaveRastLayer(layer, s.w.stream(), layer->rasterHeader, nullptr, kTiffLsb, type, 0, nullptr,
                                        nullptr, nullptr, -1, nullptr);
    // The zeros and closing tags that follow must land behind the image, so the stream is moved to
    // its end wherever the raster writer left it.
    if (r != 0 || FLR_Seek(s.w.stream(), 0, FLR_SEEK_END) < 0) {
      logMessage(MSG_QMF2_NOT_SAVED);
      return kFailed;
    }
    return 0;
  }
  // Kinds 2 to 8 except DOC_LAYER_FTEXT go to the vector writer; what is left after this test ends
  // the save with a message.
  if (layer->kind >= 2 && layer->kind <= 8 && layer->kind != DOC_LAYER_FTEXT) {
    const int32_t r = EFL_WriteTVFile(layer, layer->name, s.w.stream(), reinterpret_cast<intptr_t>(&page->file));
    struct Report { uint32_t bit; uint32_t msgid; bool error; };
    static constexpr Report kReports[] = {{0x0001, 2437, true}, {0x0002, 2533, true}, {0x0004, 2597, true},
                                          {0x0008, 1426, false}, {0x8000, 1424, false}, {0x4000, 1425, false},
                                          {0x2000, 1427, false}};
    if (r < 0) {
      MSG_DispError_Named(kRoutine, r, MSG_FILE_WRITE_FAILED, 0, 0, "qdf", 0);
      return kFailed;
    }
    const auto bits = static_cast<uint32_t>(r);
    // Several bits may be set at once. A result of 0x4001 reports messages 2437 and 1425 and then
    // fails, since 0x4001 & 0x0FFF is 1; 0x4000 alone warns and returns 0.
    for (const Report& rep : kReports) {
      if ((bits & rep.bit) == 0) continue;
      const intptr_t arg = rep.msgid == 2597 ? 4 : 0;
      if (rep.error) MSG_DispError_Named(kRoutine, -1, rep.msgid, arg, 0, "qdf", 0);
      else MSG_DispWarning_Named(kRoutine, -1, rep.msgid, arg, 0, "qdf", 0);
    }
    return (bits & kNativeWriteFailed) != 0 ? kFailed : 0;
  }
  logMessage(MSG_NOT_STORABLE_NOW);
  return kFailed;
}

// Writes one layer as an entity of tag 60 around one of tag 61, whose body is the kind in two
// bytes, the data and ten zero bytes. A failure returns with both entities unended, so the file
// must then be dropped. On commit the layer is pointed at its data in the new file.
int32_t writeLayerGroup(Save& s, ElsData* layer, DasData* page, void* view) {
  bool loadedHere = false;
  if (layer->file.referenceKind != DOC_REF_LOADED && layer->file.referenceKindAtCreation != DOC_REF_LOADED &&
      view != nullptr) {
    const int32_t r = DOC_LoadAllData(layer);
    if (r == kLoadedForSave) loadedHere = true;
    else if (r != 0 && r != kLoadAccepted) return r;
  }
  // Queued before any write can fail, so that a failed save unloads the layer too.
  if (loadedHere) s.unloadAfter.push_back(layer);
  Entity group(s.w, 60, layer->name, 1);
  group.body();
  Entity entity(s.w, 61, layer->name, 1);
  if (saveDocPrefs()) {
    const LayerViewData* v = layerViewOf(layer);
    s.w.word(28, v != nullptr ? v->colour : 0);
  }
  entity.body();
  s.w.u16(static_cast<uint16_t>(layer->kind));
  // The data starts behind the kind, and this offset is what the layer's record keeps. The status
  // is checked now because the layer writers get the stream itself and not the TagWriter.
  const int32_t dataStart = s.w.position();
  if (!s.w.ok()) return s.w.status();
  SystemPrefs* prefs = systemPrefs();
  const int32_t optMode = prefs != nullptr ? prefs->optMode : 0;
  // This bit is off only while the layer's data is written. The old mode is put back before the
  // result is tested, so a failure cannot leave it changed.
  if (prefs != nullptr) prefs->optMode &= ~kOptModeReducedPreview;
  const int32_t r = writeLayerData(s, layer, page);
  if (prefs != nullptr) prefs->optMode = optMode;
  if (r != 0) return r;
  static constexpr uint8_t kZeros[10] = {};
  s.w.bytes(kZeros, sizeof kZeros);
  // Taken after the ten zeros, so the recorded length covers them: 500 bytes of data starting at
  // 1000 end at 1510 and give 510.
  const int32_t dataEnd = s.w.position();
  entity.end();
  group.end();
  if (!s.w.ok()) return s.w.status();
  if (!s.ole) {
    const FileSpec pageFile = s.target;
    const int32_t databaseMode = s.databaseMode;
    const auto bytes = static_cast<uint32_t>(dataEnd - dataStart);
    s.onCommit.push_back([layer, pageFile, dataStart, databaseMode, bytes] {
      ELS_ModifyId(layer, layer->name, &pageFile, static_cast<uint32_t>(dataStart));
      layer->file.dataLength = bytes;
      ACL_SetState(&layer->file, ACL_STATE_SAVED, databaseMode);
    });
  }
  return 0;
}

int32_t writeEntity(Save& s, DasData* node);

// Loads the page, picks the layers to store, and writes the header before the layer groups. The
// header holds the layer count and one position per layer, so both loops must run over the same
// vector in the same order.
int32_t writePage(Save& s, DasData* node) {
  if (const int32_t r = DOC_LoadAllData(node); r != 0 && r != kLoadAccepted && r != kLoadedForSave) return r;
  std::vector<ElsData*> layers;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (ElsData* l = asLayer(c); l != nullptr && !isDeleted(l->file)) layers.push_back(l);
  // The empty edit layer a window added is no layer of the page's: written,
  // it would come back as one when the file is opened again. A page with
  // nothing else keeps it, since a page entity holds at least one layer.
  std::vector<ElsData*> kept;
  for (ElsData* l : layers)
    if (doc_IsUntouchedNewLayer(l) == 0) kept.push_back(l);
  // Of three layers with one untouched, two are written. If the only layer is untouched, kept is
  // empty, layers stays as it was and that layer is written.
  if (!kept.empty()) layers.swap(kept);
  if (layers.empty()) return kErrEmptyPage;
  const DefaultViewData* v = defaultViewOf(node);
  const DefaultViewData none{};
  const DefaultViewData& d = v != nullptr ? *v : none;
  Entity page(s.w, 59, node->name, static_cast<uint16_t>(layers.size()));
  s.w.word(20, static_cast<uint16_t>(d.invert));
  s.w.word(21, static_cast<uint16_t>(d.negative));
  s.w.word(13, static_cast<uint16_t>(d.rotation));
  s.w.word(22, static_cast<uint16_t>(d.mirror));
  s.w.word(27, static_cast<uint16_t>(d.sample));
  s.w.word(28, 0);
  s.w.word(77, static_cast<uint16_t>(d.scaleToGrey));
  for (const ElsData* l : layers) {
    const bool raster = l->kind == DOC_LAYER_RASTER;
    // Written for every layer, with zeros for those that are not raster, so that the nth pair of
    // tags 18 and 19 belongs to the nth layer group.
    s.w.dword(18, raster ? static_cast<uint32_t>(l->extent.xmin) : 0);
    s.w.dword(19, raster ? static_cast<uint32_t>(l->extent.ymin) : 0);
  }
  if (saveDocPrefs()) {
    int32_t numerator = 0, denominator = 1;
    QEL_MATH_DoubleToRational(static_cast<double>(d.scale), &numerator, &denominator, kRationalLimit);
    // Tag 10 carries both the scale and the rectangle; the tag 12 or 68 written before the values
    // tells which of the two follows.
    s.w.none(12);
    s.w.dword(10, static_cast<uint32_t>(numerator));
    s.w.dword(10, static_cast<uint32_t>(denominator));
    s.w.word(26, static_cast<uint16_t>(d.scaleMode));
    s.w.none(68);
    for (int32_t value : {d.pageRect.x0, d.pageRect.x1, d.pageRect.y0, d.pageRect.y1})
      s.w.dword(10, static_cast<uint32_t>(value));
  }
  auto* list = static_cast<ComponentList*>(node->componentList);
  s.w.word(15, list != nullptr ? static_cast<uint16_t>(list->file.referenceKindAtCreation) : 0);
  page.body();
  // The view only tells writeLayerGroup whether the page is shown in a window; with null it does
  // not load a layer itself.
  void* window = firstWindow(node);
  void* view = window != nullptr ? DOC_GetView(window, node) : nullptr;
  for (ElsData* l : layers)
    if (const int32_t r = writeLayerGroup(s, l, node, view); r != 0) return r;
  page.end();
  if (!s.ole && list != nullptr) {
    const int32_t databaseMode = s.databaseMode;
    s.onCommit.push_back([list, databaseMode] { ACL_SetState(&list->file, ACL_STATE_SAVED, databaseMode); });
  }
  return s.w.status();
}

// The position among its siblings of the current page of the tree's first
// window that has one.
uint16_t activePage(DasData* node) {
  DocwinData* w = firstWindowWithPage(node);
  // 0 also stands for a tree in which no window has a current page.
  return w != nullptr ? static_cast<uint16_t>(OBJ_GetChildNum(w->currentPage)) : 0;
}

// Counts and writes the same list of undeleted children. If at least one child starts with
// something other than a layer, all of them count in tag 7, otherwise in tag 65: three pages give
// 0 in tag 7 and 3 in tag 65, three documents with pages give 3 and 0.
int32_t writeSet(Save& s, DasData* node) {
  std::vector<DasData*> children;
  bool documents = false;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    DasData* child = asNode(c);
    if (child == nullptr || isDeleted(child->file)) continue;
    children.push_back(child);
    void* first = OBJ_GetFirstChild(child);
    if (first != nullptr && !isLayerObject(first)) documents = true;
  }
  const auto count = static_cast<uint16_t>(children.size());
  Entity set(s.w, 58, node->name, documents ? count : 0);
  s.w.word(65, documents ? 0 : count);
  s.w.word(69, activePage(node));
  set.body();
  for (DasData* child : children) {
    if (const int32_t r = writeEntity(s, child); r != 0) return r;
    // The children are kept in the written file.
    if (!s.ole) {
      const FileSpec file = s.target;
      s.onCommit.push_back([child, file] { TSL_SetPageFilename(child, &file); });
    }
  }
  set.end();
  return s.w.status();
}

// Picks the form by the first child. A node that has no children yet goes to writePage, which
// loads it before looking for layers. The node's own saved step is added after those of everything
// below it. Only success lowers the depth again, as a failure ends the whole save.
int32_t writeEntity(Save& s, DasData* node) {
  if (++s.depth > kMaxSaveDepth) return kFailed;
  void* first = OBJ_GetFirstChild(node);
  const int32_t r = first != nullptr && !isLayerObject(first) ? writeSet(s, node) : writePage(s, node);
  --s.depth;
  if (r != 0) return r;
  if (!s.ole) {
    const int32_t databaseMode = s.databaseMode;
    s.onCommit.push_back([node, databaseMode] { ACL_SetState(&node->file, ACL_STATE_SAVED, databaseMode); });
  }
  return 0;
}

// Called inside writeQmfBody and so before the commit steps: a layer loaded just for the save is
// already unloaded when it is given its new file.
void unloadAfterSave(Save& s) {
  for (void* layer : s.unloadAfter) DOC_UnloadObject(layer);
  s.unloadAfter.clear();
}

// Loads one node and returns how many of its layers are not marked deleted. Children that are
// nodes are left to prepare.
int32_t prepareSibling(DasData* node) {
  OBJ_CountChildren(node);
  DOC_LoadObject(node);
  if (node->componentList != nullptr) node->kind = DOC_KIND_COMPLIST_PAGE;
  int32_t layers = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    if (l->file.referenceKind == DOC_REF_FILE) DOC_LoadObject(node);
    if (!isDeleted(l->file)) ++layers;
  }
  return layers;
}

// Adds up the layers of object, of the siblings after it and of everything below them. Children
// are asked for only after prepareSibling has loaded the node, so those that loading brings in are
// included. Layers end the recursion with 0, having been counted with their page: two pages with 3
// and 1 layers give 4.
int32_t prepare(void* object, uint32_t depth) {
  if (asNode(object) == nullptr || depth > kMaxSaveDepth) return 0;
  int32_t layers = 0;
  for (void* n = object; n != nullptr; n = OBJ_GetNextSibling(n)) {
    DasData* node = asNode(n);
    if (node == nullptr || isDeleted(node->file)) continue;
    layers += prepareSibling(node);
    layers += prepare(OBJ_GetFirstChild(node), depth + 1);
  }
  return layers;
}

}  // namespace

// Shared with the OLE save: writes the header and the root entity into the
// open file. 0 or a negative status.
int32_t writeQmfBody(Stream* stream, DasData* root, const FileSpec& target, const char* title, const MplRect* windowRect,
                     int32_t databaseMode, bool ole, std::vector<std::function<void()>>& onCommit) {
  TagWriter w(stream);
  // The OLE save passes a null title, so it must not reach this call.
  if (!ole) w.text(1, title);
  if (windowRect != nullptr) {
    w.none(67);
    for (int32_t value : {windowRect->x0, windowRect->x1, windowRect->y0, windowRect->y1})
      w.dword(10, static_cast<uint32_t>(value));
  }
  w.none(0);
  if (!w.ok()) return w.status();
  Save s{w, target, databaseMode, ole, {}, {}, 0};
  int32_t r = writeEntity(s, root);
  if (r == 0) r = QDF_EndOfFile(stream);
  unloadAfterSave(s);
  // After a failure the caller's list stays as it was, so no step can run for an incomplete file.
  if (r == 0) onCommit = std::move(s.onCommit);
  return r;
}

}  // namespace qdf

extern "C" {

TARVEX_API int32_t QDF_PrepareDasForSave(void* node) { return qdf::prepare(node, 0); }

// Returns 0 when the file is written and also when bit 0 of the node's state says there is nothing
// to save, kDeclined when the user refuses to replace the file, and another nonzero status on
// failure.
TARVEX_API int32_t QDF_WriteQmurf(void* window, void* node, const char* title, const FileSpec* target,
                                  int32_t databaseMode, int32_t ask) {
  using namespace qdf;
  DasData* root = asNode(node);
  if (root == nullptr || target == nullptr) return kFailed;
  if ((nodeState(root) & 1) == 0) return 0;
  int32_t layers = 0;
  {
    WaitCursor wait;
    if (saveDocPrefs() && window != nullptr) DOC_CopyViews(root, window, nullptr);
    layers = QDF_PrepareDasForSave(root);
  }
  if (layers == 0) {
    showError(MSG_NO_LAYERS, 0);
    return kFailed;
  }
  const std::string full = fullName(*target);
  if (FLR_FileExists(target) != 0) {
    if (FLR_FileWriteAble(target) == 0) {
      showError(MSG_FILE_NOT_WRITABLE, reinterpret_cast<intptr_t>(full.c_str()));
      return kFailed;
    }
    // Only a node without a parent asks; one saved as part of a set replaces its file without a
    // question even if ask is set.
    if (OBJ_GetParent(root) == nullptr && ask != 0) {
      char id[81] = {};
      COM_GetID(target, id, sizeof id);
      if (declines(MSG_REPLACE_LAYER, reinterpret_cast<intptr_t>(id), reinterpret_cast<intptr_t>(full.c_str())))
        return kDeclined;
    }
  }
  // A return between here and commit() leaves an existing target in place.
  ReplacingFile file(*target);
  if (file.status() == FLR_REPLACE_ERR_TEMPORARY) {
    showError(MSG_NO_UNIQUE_NAME, 0);
    return kFailed;
  }
  if (file.stream() == nullptr) return -5104;
  if (const int s = TFL_WriteFileType(file.stream(), TFL_TYPE_X,
                                      qmfVersion());
      s != 0)
    return s;
  TSL_SetPageTitle(root, title);
  std::vector<std::function<void()>> onCommit;
  int32_t r = 0;
  {
    WaitCursor wait;
    r = writeQmfBody(file.stream(), root, *target, title, nullptr, databaseMode, false, onCommit);
  }
  if (r != 0) return r;
  if (!file.commit()) return TFL_ERR_SHORTWRITE;
  for (auto& step : onCommit) step();
  // Commit steps give the file only to children of a set, so the root gets it here.
  // ACL_STATE_MULTIPAGE makes a later set save send this node back to QDF_WriteQmurf instead of
  // writing a small tagged file for it.
  recordTakes(root->file, *target);
  ACL_SetState(&root->file, ACL_STATE_MULTIPAGE, 0);
  return 0;
}

// Writes the tree shown in the window to a new temporary file and puts its path in tempName, which
// must hold FLR_FULLNAME_SIZE bytes. The string stays empty unless the whole write succeeds. The
// file is then left for the caller to remove.
TARVEX_API int32_t QDF_OleWriteFile(HWND window, char* tempName) {
  using namespace qdf;
  if (tempName == nullptr) return kFailed;
  tempName[0] = '\0';
  void* docwin = COM_GetDocWinObject(window);
  auto* w = docwin != nullptr && OBJ_GetClass(docwin) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(docwin) : nullptr;
  DasData* root = w != nullptr ? asNode(OBJ_GetRoot(w->currentPage)) : nullptr;
  if (root == nullptr) return kFailed;
  SystemPrefs* prefs = systemPrefs();
  const int32_t savedPrefs = prefs != nullptr ? prefs->saveDocPrefs : 0;
  // Forced on so that view settings are stored whatever the preference says. No path may return
  // early from here on, because the old value is put back only at the end.
  if (prefs != nullptr) prefs->saveDocPrefs = 1;
  int32_t r = 0;
  {
    WaitCursor wait;
    DOC_CopyViews(root, w, nullptr);
    if (QDF_PrepareDasForSave(root) == 0) r = kFailed;
  }
  if (r == 0) {
    // The copy for the OLE client is a temporary file of its own, kept
    // under its unique name in the temporary folder; nothing is replaced.
    char temp[FLR_FULLNAME_SIZE] = {};
    FileSpec spec{};
    Stream* stream = nullptr;
    // With 0 as its third argument GetTempFileName also creates the file, so every later failure
    // has to delete it, even when it could not be opened.
    if (GetTempFileName(FLR_GetTempPath(), "OLE", 0, temp) == 0) {
      r = kFailed;
    } else if (FLR_SplitPath(temp, spec.directory, spec.name) != 0 ||
               FLR_OpenFile(&spec, FLR_MODE_WRITE, &stream) != 0) {
      r = -5104;
    } else {
      r = TFL_WriteFileType(stream, TFL_TYPE_X, qmfVersion());
      MplRect rect{};
      const MplRect* windowRect = nullptr;
      // The window's client rectangle (right and bottom exclusive) goes in
      // as its display area. A window without a client area writes none: a
      // program opening the file would size its window to nothing.
      const MplRect& c = w->clientRect;
      if ((prefs == nullptr || prefs->viewMode != 2) && c.x1 > c.x0 && c.y1 > c.y0) {
        const RECT client{c.x0, c.y0, c.x1, c.y1};
        if (MPL_WINtoDISP(&client, &rect) == 0) windowRect = &rect;
      }
      std::vector<std::function<void()>> unused;
      if (r == 0) r = writeQmfBody(stream, root, spec, nullptr, windowRect, 0, true, unused);
      // A failed close counts as a failed write but does not replace an earlier error.
      if (FLR_Close(stream) != 0 && r == 0) r = TFL_ERR_SHORTWRITE;
      if (r == 0) std::snprintf(tempName, FLR_FULLNAME_SIZE, "%s", temp);
    }
    if (r != 0 && temp[0] != '\0') DeleteFile(temp);
  }
  if (prefs != nullptr) prefs->saveDocPrefs = savedPrefs;
  return r;
}

}  // extern "C"
