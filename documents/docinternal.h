/* Shared helpers of the document manager: class tests, record access, the
 * view registry's internal calls and the neighbours tests may stand in for.
 * Private to tarvex05. */
#ifndef TARVEX_DOC_INTERNAL_H
#define TARVEX_DOC_INTERNAL_H

#include <stdint.h>

#include <span>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::doc {

inline uint16_t classOf(const void* object) {
  return object != nullptr ? OBJ_CLASS_OF(static_cast<const ObjectHeader*>(object)->classWord) : 0;
}
inline uint16_t groupOf(const void* object) {
  return object != nullptr ? OBJ_GROUP_OF(static_cast<const ObjectHeader*>(object)->classWord) : 0xFFFF;
}
inline bool isNode(const void* object) {
  const uint16_t c = classOf(object);
  return c == OBJCLASS_NODE || c == OBJCLASS_NODE_257;
}
inline bool isLayer(const void* object) { return classOf(object) == OBJCLASS_LAYER; }
inline DasData* asNode(void* object) { return isNode(object) ? static_cast<DasData*>(object) : nullptr; }
inline ElsData* asLayer(void* object) { return isLayer(object) ? static_cast<ElsData*>(object) : nullptr; }
inline DocwinData* asDocwin(void* object) {
  return classOf(object) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(object) : nullptr;
}
inline ComponentList* listOf(void* node) {
  DasData* n = asNode(node);
  return n != nullptr ? static_cast<ComponentList*>(n->componentList) : nullptr;
}
inline bool isRasterKind(uint32_t kind) { return kind == DOC_LAYER_RASTER || kind == DOC_LAYER_RASTER2; }
inline bool isSetKind(uint32_t kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 5; }

// Copies a text into a fixed field, cut to the field.
void copyText(char* field, size_t size, const char* text);

// View registry (registry.cpp).
struct ViewEntry {
  void* window;
  void* object;
  void* view;
};
// The live entries, in creation order; removing a view invalidates it.
std::span<const ViewEntry> viewEntries();
// True when some window other than 0 holds a view.
bool anyWindowViews();
void* findView(void* window, void* object);
void registerView(void* window, void* object, void* view);
void unregisterView(void* view);

// Neighbours that tests may stand in for (create.cpp).
int32_t numInWorkspace();
int32_t databaseMode();

// The layer's own palette: a layer that still shares the default palette of
// new layers gets a default palette of its own first (records.cpp). Null
// when it has none or one cannot be made.
ColourTable* ownPalette(ElsData* layer);

// Marks a palette for rebuilding.
inline void flagPalette(ColourTable* palette) {
  if (palette != nullptr) palette->changed = 1;
}

// While a multi-page file is built, every page proposes the same list file
// name beside the file; nothing creates files meanwhile, so whether that name
// exists is asked once per build (complist.cpp). The layers made for that
// file meanwhile share one file storage (fileStorageFor).
class ListNameScope {
 public:
  ListNameScope();
  ~ListNameScope();
  ListNameScope(const ListNameScope&) = delete;
  ListNameScope& operator=(const ListNameScope&) = delete;
};

// A storage of the file for a new layer (one reference the caller owns).
// While a ListNameScope is open, layers of the same file share one storage
// record instead of one each: a file storage is never changed once made, and
// each layer releases its own reference. Null when none could be made.
StorageObject* fileStorageFor(const FileSpec& file);

// Node making helpers (create.cpp).
void setUpFromFile(DasData* node, void* parent, const char* title, const FileSpec* file, uint16_t pageIndex,
                   uint32_t kind, uint32_t referenceKind);
int32_t nextParentNumber();
// DAS_CreateAssoc with the sibling to insert after: the parent itself for
// after its last child, null for first.
int32_t createAssocAfter(void** parent, void* after, const char* title, const FileSpec* file, uint16_t pageIndex,
                         uint32_t kind, uint32_t referenceKind);

ViewEditPrefs* viewPrefs();
SystemPrefs* systemPrefs();
FilePrefs* filePrefs();

// Reading stored documents (loading/valueread.cpp). Every length comes from
// the file: values are read only as far as the stream holds them.
uint32_t streamSizeOf(Stream* stream);
// Skips count bytes; false when they run past the end of the stream.
bool skipBytes(Stream* stream, uint32_t count);
// Reads exactly count bytes; false on a short read.
bool readBytes(Stream* stream, void* out, uint32_t count);
// A tag value of length bytes as text into a field of size bytes: what does
// not fit is skipped, the text always ends inside the field. False on a
// short read.
bool readTextValue(Stream* stream, uint32_t length, char* field, size_t size);
// A tag value as a little-endian 16- or 32-bit number from its first bytes
// (the rest skipped); false when it is shorter or cannot be read.
bool readU16Value(Stream* stream, uint32_t length, uint16_t* out);
bool readU32Value(Stream* stream, uint32_t length, uint32_t* out);
// Message mode without the box bit: later failures of the same operation
// are only logged.
void clearBoxMode();
// The user attribute that holds a stored user information text.
inline constexpr const char* kUserInfoAttribute = "**User Info**";
// Creates an empty component list record for a page that has none, with the
// page's default view; false when it cannot be made.
ComponentList* attachEmptyList(DasData* page);

}  // namespace tarvex::doc

#endif
