/* Objects: every object that crosses libraries is one zero-filled block that
 * begins with an ObjectHeader. Creating gives it its class word, a reference
 * count of 1, its class name and optionally an object id; the last release
 * frees the id, hands the class's own data to the library that owns the
 * class (a fixed switch on the class group and, in groups 6 and 7, on the
 * class id), releases each child once and frees the block. */
#include <algorithm>
#include <iterator>

#include "obj_internal.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex23.h"

namespace {

using tarvex::obj::hdr;
using tarvex::obj::unlinkFromTree;

struct ClassName {
  uint16_t classId;
  const char* name;
};

// The class table: the fixed name of every named class, sorted by id.
// Classes not listed (257, 1281, 1541, 1794 among them) have no name.
constexpr ClassName kClassNames[] = {
    {1, "cadLayerData"},        {258, "dasData"},           {259, "elsData"},
    {769, "menuBarData"},       {770, "menuData"},          {771, "menuItemData"},
    {772, "bboxData"},          {773, "buttonData"},        {774, "commandData"},
    {1025, "pageViewData"},     {1026, "layerViewData"},    {1027, "layerViewData"},
    {1536, "docwinData"},       {1537, "refDocwinData"},    {1538, "printDocwinData"},
    {1539, "symbolDocwinData"}, {1540, "mergeDocwinData"},  {1793, "flrStorage"},
    {1796, "uaData"},           {1797, "objListData"},      {1799, "textSearchData"},
    {1801, "paletteData"},      {1802, "fHandleData"},      {1803, "rastData"},
    {1804, "vectData"},         {1805, "rastHdrData"},      {1806, "nRastData"},
};

static_assert(std::is_sorted(std::begin(kClassNames), std::end(kClassNames),
                             [](const ClassName& a, const ClassName& b) {
                               return a.classId < b.classId;
                             }),
              "class table must be sorted by id");

const char* nameOfClass(uint16_t classId) {
  auto it = std::lower_bound(std::begin(kClassNames), std::end(kClassNames), classId,
                             [](const ClassName& entry, uint16_t id) { return entry.classId < id; });
  return it != std::end(kClassNames) && it->classId == classId ? it->name : nullptr;
}

// Runs the destroy step of the object's class. Answers true when the step
// kept the block (document tree objects and view library windows may).
bool runDestroyStep(void* object) {
  const uint16_t classId = tarvex::obj::classOf(object);
  switch (tarvex::obj::groupOf(object)) {
    case 1:
      return tarvex::obj::call::docDestroyObject(object) != 0;
    case 3:
      tarvex::obj::call::cfgDestroyCFGObj(object);
      return false;
    case 4:
      tarvex::obj::call::docDestroyViewObject(object);
      return false;
    case 6:
      switch (classId) {
        case OBJCLASS_DOCWIN:
          return VIW_Cleanup(object) != 0;
        case OBJCLASS_REF_DOCWIN:
          return VIW_RefCleanup(object) != 0;
        case OBJCLASS_PRINT_DOCWIN:
        case OBJCLASS_SYMBOL_DOCWIN:
        case OBJCLASS_DOCWIN_1541:
          tarvex::obj::call::docDestroyViews(object, 1);
          return false;
        case OBJCLASS_MERGE_DOCWIN:
          tarvex::obj::call::tslUtilInfoFree(object);
          return false;
        default:
          return false;
      }
    case 7:
      switch (classId) {
        case OBJCLASS_STORAGE:
        case OBJCLASS_STREAM:
          tarvex::obj::call::flrDestroyObject(object);
          break;
        case OBJCLASS_USER_ATTR:
          tarvex::obj::call::tslDestroyUserAttributeList(object);
          break;
        case OBJCLASS_OBJ_LIST:
          tarvex::obj::call::objDestroyPrivateObjectList(object);
          break;
        case OBJCLASS_TEXT_SEARCH:
          tarvex::obj::call::tslSearchClose(object);
          break;
        case OBJCLASS_RAST_DATA:
          tarvex::obj::call::rslDestroyPrivateRastDataObject(object);
          break;
        case OBJCLASS_VECT_DATA:
          tarvex::obj::call::eelDestroyPrivateVectDataObject(object);
          break;
        case OBJCLASS_RAST_HEADER:
          tarvex::obj::call::helDestroyPrivateRastHeaderObject(object);
          break;
        case OBJCLASS_NRAST_DATA:
          tarvex::obj::call::rslDestroyPrivateNRastDataObject(object);
          break;
        default:
          break;
      }
      return false;
    default:  // groups 0, 2 and 5: no destroy step
      return false;
  }
}

}  // namespace

namespace tarvex::obj {

void logMessage(const char* source, int line, uint32_t msgid, intptr_t a1) {
  tarvex::obj::call::msgLogMsgNamed(-1, msgid, a1, 0, source, line);
}

}  // namespace tarvex::obj

extern "C" {

TARVEX_API const char* obj_ClassName(uint16_t classId) { return nameOfClass(classId); }

TARVEX_API void* OBJ_Create(uint16_t classWord, uint32_t flags, uint32_t size, void** privateOut) {
  if (privateOut) *privateOut = nullptr;
  // A record always holds at least the header: a smaller size would let the
  // header's own fields run past the block.
  const uint32_t bytes = std::max<uint32_t>(size, sizeof(ObjectHeader));
  auto* block = static_cast<uint8_t*>(tarvex::obj::call::rmmCallocName(1, bytes, "objcreat", __LINE__));
  if (!block) {
    tarvex::obj::logMessage("objcreat", __LINE__, 2533, 0);
    return nullptr;
  }
  ObjectHeader* h = hdr(block);
  h->classWord = classWord;
  h->refCount = 1;
  if (flags & OBJ_FLAG_WITH_ID) h->id = obj_RegisterObject(block, OBJ_CLASS_OF(classWord));
  h->parent = h->firstChild = h->prevSibling = h->nextSibling = nullptr;
  h->className = nameOfClass(OBJ_CLASS_OF(classWord));
  // Bits 11-15 give the private part's offset; an offset that lies outside
  // the block is not honoured (the private part is then the object itself).
  uint32_t offset = classWord >> 11;
  if (offset >= bytes) offset = 0;
  h->privatePart = block + offset;
  if (privateOut) *privateOut = h->privatePart;
  return block;
}

TARVEX_API int32_t OBJ_DestroyObject(void* object) {
  if (!object) return 0;
  ObjectHeader* h = hdr(object);
  if (h->refCount > 1) {
    h->refCount--;
    return 0;
  }
  h->refCount = 0;
  // The id goes first; a slot that no longer names this object (already
  // given out again) is left to its new owner.
  if (h->id != 0 && OBJ_GetObjectFromID(h->id) == object) obj_ReleaseId(h->id);
  if (runDestroyStep(object)) return -1;
  // Each child is released once. Its links to this object are cleared first
  // so that a child that survives (further references) never points at the
  // freed block.
  ObjectHeader* child = h->firstChild;
  h->firstChild = nullptr;
  while (child) {
    ObjectHeader* next = child->nextSibling;
    if (next) next->prevSibling = nullptr;
    child->parent = nullptr;
    child->prevSibling = nullptr;
    child->nextSibling = nullptr;
    OBJ_DestroyObject(child);
    child = next;
  }
  // An object released while still linked under a parent leaves the tree
  // before its block goes.
  unlinkFromTree(h);
  RMM_Free(object);
  return 0;
}

// The count saturates at 65535 instead of wrapping to 0, which would free
// the object while its holders still use it.
TARVEX_API uint16_t OBJ_AddReference(void* object) {
  if (!object) return 0;
  ObjectHeader* h = hdr(object);
  if (h->refCount < UINT16_MAX) h->refCount++;
  return h->refCount;
}

TARVEX_API uint16_t OBJ_GetReference(void* object) { return object ? hdr(object)->refCount : 0; }

TARVEX_API uint16_t OBJ_GetClass(const void* object) {
  return object ? tarvex::obj::classOf(object) : 0;
}

}  // extern "C"
