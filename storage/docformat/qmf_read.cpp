/* Reading a QMF document file into a tree node: the header (title and the
 * window's display rectangle), set entities that become documents, page
 * entities that become pages with component lists and default views, and
 * layer entities that become layers whose data stays in the file until it
 * is first used. Also the stored title, and opening and creating stored
 * files through a storage descriptor. Every count, length and nesting level
 * read is checked against the bytes the file holds. */
#include <algorithm>
#include <array>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace qdf {
namespace {

constexpr int32_t kErrNotEntity = -5106;
constexpr int32_t kErrNoChildren = -5107;
constexpr int32_t kErrNotGroup = -5108;
constexpr int32_t kErrNoEnd = -5109;
constexpr int32_t kErrNoLayers = -5110;
constexpr int32_t kErrNoList = -5111;
constexpr int32_t kErrNotLayer = -5112;
constexpr int32_t kErrZeroChildren = -5113;
constexpr int32_t kErrNotInserted = -5114;
constexpr int32_t kErrChildCount = -5115;
constexpr int32_t kErrNotPage = -5116;
constexpr int32_t kErrNoTitle = -5117;
constexpr int32_t kErrNoValues = -5118;

constexpr int32_t kFirstQmfVersion = 0x20;
constexpr size_t kNameBytes = 80;
// Sets inside sets: deeper nesting than this is not a document.
constexpr int kMaxNesting = 16;
// The positions of at most this many layers of a page are kept; further
// 18/19 pairs are read and dropped.
constexpr int kMaxPlacedLayers = 100;
constexpr int32_t kPlacedMark = 12345;
constexpr uint16_t kVectorColour = 254;
// The fewest bytes a child entity can take (entity tag, body length, end of
// header, end of entity): counts that could not fit in the bytes left are
// not believed.
constexpr uint32_t kMinEntityBytes = 12;
constexpr uint32_t kMinGroupBytes = 2 * kMinEntityBytes + 2;

// What a load leaves for its caller to ask after it: the window's display
// rectangle and the active page. A load fills it at its end; it is kept per
// thread, so that loads on two threads never see each other's answers.
struct LoadResult {
  std::array<int32_t, 4> dispRect{};
  int32_t dispRectFound = 0;
  int16_t activePage = 0;
};
thread_local LoadResult t_lastLoad;

struct Head {
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
};

// One read of a file: the stream, its size, the nesting level, the file's
// version and what the read found for its caller.
class Reader {
 public:
  explicit Reader(Stream* stream) : stream_(stream) {
    const int32_t here = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
    if (here >= 0 && end >= here && FLR_Seek(stream, here, FLR_SEEK_SET) == here) size_ = static_cast<uint32_t>(end);
  }
  Stream* stream() const { return stream_; }
  uint32_t position() const {
    const int32_t at = FLR_Seek(stream_, 0, FLR_SEEK_CUR);
    return at < 0 ? size_ : static_cast<uint32_t>(at);
  }
  uint32_t left() const {
    const uint32_t at = position();
    return at < size_ ? size_ - at : 0;
  }
  // 0 or a tagged-file status.
  int32_t head(Head& h) const { return TFL_ReadTagType(stream_, &h.tag, &h.type, &h.length); }
  bool skip(const Head& h) const { return skipBytes(h.length); }
  bool skipBytes(uint32_t count) const {
    if (count > left()) return false;
    return count == 0 || FLR_Seek(stream_, static_cast<int32_t>(count), FLR_SEEK_CUR) >= 0;
  }
  bool read(void* out, uint32_t count) const {
    return count <= left() && FLR_Read(stream_, out, count) == static_cast<int32_t>(count);
  }
  // A number value of 1 to 4 bytes, least significant first.
  bool number(const Head& h, uint32_t* out) const {
    if (h.length == 0 || h.length > 4) return false;
    uint8_t b[4] = {};
    if (!read(b, h.length)) return false;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  // A name: the value's bytes up to the first zero, at most 80.
  bool name(const Head& h, char (&out)[81]) const {
    char buffer[kNameBytes] = {};
    const uint32_t part = std::min<uint32_t>(h.length, kNameBytes);
    if (!read(buffer, part) || !skipBytes(h.length - part)) return false;
    const size_t n = strnlen(buffer, part);
    std::memcpy(out, buffer, n);
    out[n] = '\0';
    return true;
  }
  // An end-of-entity tag; kErrNoEnd otherwise.
  int32_t end() const {
    Head h;
    return head(h) == 0 && h.tag == 62 ? 0 : kErrNoEnd;
  }
  // A tag 10 record's 32-bit value.
  bool tenValue(int32_t* out) const {
    Head h;
    uint32_t value = 0;
    if (head(h) != 0 || h.tag != 10 || !number(h, &value)) return false;
    *out = static_cast<int32_t>(value);
    return true;
  }
  int depth = 0;
  int32_t version = 0;
  bool activePageFound = false;
  LoadResult found;

 private:
  Stream* stream_;
  uint32_t size_ = 0;
};

FileSpec ownFile(const DasData* node) { return specOfRecord(node->file); }

DefaultViewData* defaultViewOf(void* node) {
  void* view = DOC_GetView(nullptr, node);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_DEFAULT_VIEW ? static_cast<DefaultViewData*>(view) : nullptr;
}

LayerViewData* layerViewOf(void* layer) {
  void* view = DOC_GetView(nullptr, layer);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_LAYER_VIEW ? static_cast<LayerViewData*>(view) : nullptr;
}

ObjectHeader* lastLinked(void* node) {
  ObjectHeader* last = nullptr;
  for (ObjectHeader* c = firstLinked(node); c != nullptr; c = c->nextSibling) last = c;
  return last;
}

// The view values of a page entity, starting from the view preferences.
struct PageValues {
  uint16_t invert = 0, negative = 0, rotation = 0, mirror = 0, scaleMode = 0, sample = 100, colour = 0,
           scaleToGrey = 0;
  int32_t numerator = 0, denominator = 1;
  bool rectFound = false;
  MplRect rect{};
  uint16_t layerCount = 0;
  int placed = 0;  // layers whose position was read
  std::array<MplPoint, kMaxPlacedLayers> positions{};
};

PageValues pageDefaults() {
  PageValues v;
  if (const ViewEditPrefs* p = viewPrefs()) {
    v.invert = static_cast<uint16_t>(p->invert);
    v.negative = static_cast<uint16_t>(p->negative);
    int32_t code = 0;
    MPL_DegToMPLRot(p->rotation, 0, &code);
    v.rotation = static_cast<uint16_t>(code);
    v.mirror = p->mirror == 1 ? 4 : 0;
    v.scaleMode = static_cast<uint16_t>(p->scaleMode);
    v.sample = p->sample == 1 ? 0 : 100;
    v.colour = static_cast<uint16_t>(p->rastColor);
    v.scaleToGrey = static_cast<uint16_t>(p->scaleToGray);
  }
  return v;
}

bool ignoreScaleMode() {
  const ViewEditPrefs* p = viewPrefs();
  return p != nullptr && p->ignoreScaleMode != 0;
}

int32_t readLayer(Reader& r, DasData* page) {
  Head h;
  if (r.head(h) != 0 || h.tag != 61) return kErrNotLayer;
  char name[81] = {};
  uint32_t children = 0, colour = 0, bodyLength = 0;
  bool colourGiven = false;
  for (;;) {
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 0) break;
    bool ok = true;
    switch (h.tag) {
      case 1: ok = r.name(h, name); break;
      case 7: ok = r.number(h, &children); break;
      case 28: ok = r.number(h, &colour); colourGiven = true; break;
      case 66: ok = r.number(h, &bodyLength); break;
      default: ok = r.skip(h); break;
    }
    if (!ok) return TFL_ERR_SHORTREAD;
  }
  if (children == 0) return kErrZeroChildren;
  if (children != 1) return kErrChildCount;
  uint8_t kindBytes[2] = {};
  if (!r.read(kindBytes, 2)) return kFailed;
  const uint32_t kind = static_cast<uint32_t>(kindBytes[0] | kindBytes[1] << 8);
  // The body holds the kind word; it must fit in what the file holds.
  if (bodyLength < 2 || bodyLength - 2 > r.left()) return kErrNoEnd;
  if (r.version == kFirstQmfVersion && kind >= 2 && kind <= 8) {
    colour = kVectorColour;
    colourGiven = true;
  }
  auto* list = static_cast<ComponentList*>(page->componentList);
  const FileSpec file = specOfRecord(list->file);
  auto* layer = asLayer(DOC_CreateLayer(name, &file, DOC_REF_FILE, list->file.pageIndex, kind, 1, r.position()));
  if (layer == nullptr) return kErrNotInserted;
  layer->file.dataLength = bodyLength;
  if (colourGiven) {
    if (LayerViewData* v = layerViewOf(layer)) v->colour = static_cast<uint16_t>(colour);
  }
  if (OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer) != 0) {
    OBJ_DestroyObject(layer);
    return kErrNotInserted;
  }
  layer->file.referenceKind = DOC_REF_FILE;
  layer->file.referenceKindAtCreation = DOC_REF_FILE;
  ACL_SetState(&layer->file, ACL_STATE_SAVED, 0);
  if (!r.skipBytes(bodyLength - 2)) return kErrNoEnd;
  return r.end();
}

int32_t readGroup(Reader& r, DasData* page) {
  Head h;
  if (r.head(h) != 0 || h.tag != 60) return kErrNotGroup;
  uint32_t children = 0;
  for (;;) {
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 0) break;
    const bool ok = h.tag == 7 ? r.number(h, &children) : r.skip(h);
    if (!ok) return TFL_ERR_SHORTREAD;
  }
  if (children == 0) return kErrZeroChildren;
  if (children != 1) return kErrChildCount;
  if (const int32_t s = readLayer(r, page); s != 0) return s;
  return r.end();
}

// Reads the page header's tags up to tag 0 into the values.
int32_t readPageHeader(Reader& r, DasData* node, PageValues& v) {
  Head h;
  ElsData* unused = nullptr;
  (void)unused;
  for (;;) {
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 0) return 0;
    uint32_t n = 0;
    bool ok = true;
    switch (h.tag) {
      case 1: ok = r.name(h, node->name); break;
      case 7: ok = r.number(h, &n); v.layerCount = static_cast<uint16_t>(n); break;
      case 20: ok = r.number(h, &n); v.invert = static_cast<uint16_t>(n); break;
      case 21: ok = r.number(h, &n); v.negative = static_cast<uint16_t>(n); break;
      case 13: ok = r.number(h, &n); v.rotation = static_cast<uint16_t>(n); break;
      case 22: ok = r.number(h, &n); v.mirror = static_cast<uint16_t>(n); break;
      case 27: ok = r.number(h, &n); v.sample = static_cast<uint16_t>(n); break;
      case 28: ok = r.number(h, &n); v.colour = static_cast<uint16_t>(n); break;
      case 77: ok = r.number(h, &n); v.scaleToGrey = static_cast<uint16_t>(n); break;
      case 26:
        if (ignoreScaleMode()) {
          ok = r.skip(h);
        } else {
          ok = r.number(h, &n);
          v.scaleMode = static_cast<uint16_t>(n);
        }
        break;
      case 18:
      case 19:
        if (!r.number(h, &n)) return kFailed;
        if (v.placed < kMaxPlacedLayers) {
          if (h.tag == 18) v.positions[static_cast<size_t>(v.placed)].x = static_cast<int32_t>(n);
          else v.positions[static_cast<size_t>(v.placed)].y = static_cast<int32_t>(n);
        }
        if (h.tag == 19 && v.placed <= kMaxPlacedLayers) ++v.placed;
        break;
      case 12:
        if (!r.tenValue(&v.numerator) || !r.tenValue(&v.denominator)) return kErrNoValues;
        break;
      case 68:
        if (!r.tenValue(&v.rect.x0) || !r.tenValue(&v.rect.x1) || !r.tenValue(&v.rect.y0) || !r.tenValue(&v.rect.y1))
          return kErrNoValues;
        v.rectFound = true;
        break;
      default: ok = r.skip(h); break;
    }
    if (!ok) return TFL_ERR_SHORTREAD;
  }
}

void applyPageValues(DasData* node, const PageValues& v) {
  auto* list = static_cast<ComponentList*>(node->componentList);
  DefaultViewData* view = defaultViewOf(node);
  if (view == nullptr) return;
  view->invert = v.invert;
  view->negative = v.negative;
  view->rotation = v.rotation;
  view->mirror = v.mirror;
  view->scaleMode = v.scaleMode;
  view->sample = v.sample;
  view->rasterColour = v.colour;
  view->scaleToGrey = v.scaleToGrey;
  if (!ignoreScaleMode() && v.numerator != 0 && v.denominator != 0)
    view->scale = static_cast<float>(static_cast<double>(v.numerator) / v.denominator);
  if (v.rectFound) {
    list->loaded = 1;
    view->pageRect = v.rect;
  }
}

// The layers' positions, in child order, with their marks.
void placeLayers(DasData* node, const PageValues& v) {
  int at = 0;
  for (ObjectHeader* c = firstLinked(node); c != nullptr && at < std::min(v.placed, kMaxPlacedLayers); c = c->nextSibling) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    l->extent.xmin = v.positions[static_cast<size_t>(at)].x;
    l->extent.ymin = v.positions[static_cast<size_t>(at)].y;
    l->extent.xmax = kPlacedMark;
    l->extent.ymax = kPlacedMark;
    ++at;
  }
}

// A later save as a component list must not overwrite the QMF file: the
// list's own file gets a new name in its directory.
void renameListFile(DasData* node) {
  auto* list = static_cast<ComponentList*>(node->componentList);
  if (list == nullptr) return;
  FileSpec spec = specOfRecord(list->file);
  if (FLR_GetUniqueFname(&spec, ".CLF") == 0) copyField(list->file.fileName, spec.name);
}

int32_t readPage(Reader& r, DasData* node) {
  PageValues v = pageDefaults();
  Head h;
  if (r.head(h) != 0 || h.tag != 59) return kErrNotPage;
  if (const int32_t s = readPageHeader(r, node, v); s != 0) return s;
  if (v.layerCount == 0) return kErrNoLayers;
  if (static_cast<uint64_t>(v.layerCount) * kMinGroupBytes > r.left()) return kErrNoEnd;
  node->kind = DOC_KIND_COMPLIST_PAGE;
  FileSpec file = ownFile(node);
  if (CLS_CreateCompList(node->name, &file, node->file.pageIndex, node) != 0 || node->componentList == nullptr)
    return kErrNoList;
  applyPageValues(node, v);
  int32_t status = 0;
  for (uint32_t i = 0; i < v.layerCount && status == 0; ++i) status = readGroup(r, node);
  placeLayers(node, v);
  if (status == 0) status = r.end();
  renameListFile(node);
  if (status == 0) {
    ACL_SetState(&node->file, ACL_STATE_SAVED, 0);
    ACL_SetState(&static_cast<ComponentList*>(node->componentList)->file, ACL_STATE_SAVED, 0);
  }
  return status;
}

int32_t readEntity(Reader& r, DasData* node) {
  const uint32_t start = r.position();
  Head h;
  if (const int32_t s = r.head(h); s != 0) return s;
  if (h.tag == 59) {
    if (FLR_Seek(r.stream(), static_cast<int32_t>(start), FLR_SEEK_SET) != static_cast<int32_t>(start)) return kErrNotPage;
    return readPage(r, node);
  }
  if (h.tag != 58 || r.depth >= kMaxNesting) return kErrNotEntity;
  uint32_t documents = 0, pages = 0, active = 0;
  for (;;) {
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 0) break;
    bool ok = true;
    switch (h.tag) {
      case 1: ok = r.name(h, node->name); break;
      case 7: ok = r.number(h, &documents); documents &= 0xFFFF; break;
      case 65: ok = r.number(h, &pages); pages &= 0xFFFF; break;
      case 69:
        ok = r.number(h, &active);
        r.found.activePage = static_cast<int16_t>(active);
        r.activePageFound = true;
        break;
      default: ok = r.skip(h); break;
    }
    if (!ok) return TFL_ERR_SHORTREAD;
  }
  if (documents == 0 && pages == 0) return kErrNoChildren;
  int32_t status = 0;
  if (documents == 0 && pages == 1) {
    status = readPage(r, node);
  } else {
    const uint32_t count = documents + pages;
    if (static_cast<uint64_t>(count) * kMinEntityBytes > r.left()) return kErrNoEnd;
    node->kind = DOC_KIND_DOCUMENT;
    const FileSpec file = ownFile(node);
    ++r.depth;
    for (uint32_t i = 0; i < count && status == 0; ++i) {
      void* parent = node;
      if (DAS_CreateAssoc(&parent, node->name, &file, static_cast<uint16_t>(i), DOC_KIND_COMPLIST_PAGE, DOC_REF_LOADED) != 0)
        return kErrNotInserted;
      node->file.referenceKind = DOC_REF_LOADED;
      DasData* child = asNode(lastLinked(node));
      if (child == nullptr) return kErrNotInserted;
      status = documents != 0 ? readEntity(r, child) : readPage(r, child);
      ACL_SetState(&child->file, ACL_STATE_MULTIPAGE, 0);
      ACL_SetState(&child->file, ACL_STATE_SAVED, 0);
    }
    --r.depth;
  }
  if (status != 0) return status;
  if (const int32_t s = r.end(); s != 0) return s;
  ACL_SetState(&node->file, ACL_STATE_SAVED, 1);
  return 0;
}

int32_t readHeader(Reader& r) {
  Head h;
  for (;;) {
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 0) return 0;
    if (h.tag == 67) {
      std::array<int32_t, 4> rect{};
      for (int32_t& value : rect)
        if (!r.tenValue(&value)) return kErrNoValues;
      r.found.dispRect = rect;
      r.found.dispRectFound = 1;
    } else if (!r.skip(h)) {
      return TFL_ERR_SHORTREAD;
    }
  }
}

}  // namespace
}  // namespace qdf

extern "C" {

TARVEX_API int32_t QDF_GetId(Stream* stream, char* buffer, int32_t size) {
  using namespace qdf;
  // The buffer holds size bytes, the terminator among them.
  if (stream == nullptr || buffer == nullptr || size < 1) return kFailed;
  Reader r(stream);
  int zeros = 0;
  for (;;) {
    Head h;
    if (const int32_t s = r.head(h); s != 0) return s;
    if (h.tag == 1) {
      const uint32_t part = std::min<uint32_t>(h.length, static_cast<uint32_t>(size - 1));
      if (!r.read(buffer, part)) return TFL_ERR_SHORTREAD;
      buffer[part] = '\0';
      return 0;
    }
    if (h.tag == 0 && ++zeros == 2) return kErrNoTitle;
    if (!r.skip(h)) return TFL_ERR_SHORTREAD;
  }
}

TARVEX_API int32_t QDF_PrepareToLoadDas(void) {
  qdf::t_lastLoad.activePage = 0;
  qdf::t_lastLoad.dispRectFound = 0;
  return 0;
}

TARVEX_API int32_t QDF_LoadDasEntity(void* node, Stream* stream, int32_t version) {
  using namespace qdf;
  DasData* n = asNode(node);
  if (n == nullptr || stream == nullptr || version < kFirstQmfVersion) return kFailed;
  Reader r(stream);
  r.version = version;
  int32_t status = readHeader(r);
  if (status == 0) status = readEntity(r, n);
  // What was found stands for the caller, as far as the read came.
  if (r.found.dispRectFound != 0) {
    t_lastLoad.dispRect = r.found.dispRect;
    t_lastLoad.dispRectFound = 1;
  }
  if (r.activePageFound) t_lastLoad.activePage = r.found.activePage;
  ACL_SetState(&n->file, ACL_STATE_MULTIPAGE, 0);
  return static_cast<int16_t>(status);
}

TARVEX_API int32_t QDF_DispRectFound(void) { return qdf::t_lastLoad.dispRectFound; }

TARVEX_API void QDF_GetDispRect(MplRect* rect) {
  if (rect == nullptr) return;
  const auto& v = qdf::t_lastLoad.dispRect;
  *rect = MplRect{v[0], v[1], v[2], v[3]};
}

TARVEX_API int32_t QDF_ActivePageNumber(void) { return qdf::t_lastLoad.activePage; }

TARVEX_API int32_t QDF_Create(const StorageDescriptor* descriptor, Stream** stream) {
  using namespace qdf;
  if (stream == nullptr) return -5104;
  *stream = STG_Open(descriptor, FLR_MODE_WRITE);
  if (*stream == nullptr) return -5104;
  const int status = TFL_WriteFileType(*stream, TFL_TYPE_X, qmfVersion());
  if (status != 0) {
    FLR_Close(*stream);
    *stream = nullptr;
  }
  return status;
}

TARVEX_API int32_t QDF_Open(const StorageDescriptor* descriptor, StreamOpenMode mode, Stream** stream) {
  if (stream == nullptr) return -5105;
  *stream = STG_Open(descriptor, mode);
  return *stream != nullptr ? 0 : -5105;
}

TARVEX_API int32_t QDF_EndOfFile(Stream* stream) { return TFL_WriteTag(stream, 63, TFL_NONE, 0, nullptr); }

}  // extern "C"
