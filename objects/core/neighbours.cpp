/* The object services' calls into other libraries go through one table of
 * neighbour functions (obj_SetNeighbours): by default every field is unset
 * and each call reaches the real function; a test sets the fields of the
 * neighbours it stands in for. */
#include "obj_internal.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

// Routes calls from the object tree, object lifetime and registry code to a table entry or, where
// that entry is null, to the library function. The choice is made anew at each call, so a replaced
// table takes effect from the next call on. Arguments and results pass through unchanged, which
// leaves the meaning of a return code to the caller. The table is one plain global without
// locking, so set it while no other thread is making these calls.
ObjNeighbours g_neighbours = {};

}  // namespace

namespace tarvex::obj::call {

// Each call: the table's function when set, else the real one.
#define TARVEX_OBJ_CALL(field, real, ...) \
  (g_neighbours.field ? g_neighbours.field(__VA_ARGS__) : real(__VA_ARGS__))

// Nodes are passed here before linking, and a nonzero answer stops the insertion; a layer is
// already linked, so a nonzero answer leaves it in the tree.
int32_t docInsertObject(void* parent, void* after, void* object) {
  return TARVEX_OBJ_CALL(docInsertObject, DOC_InsertObject, parent, after, object);
}
// OBJ_RemoveObject unlinks the object returned here, which may differ from the argument; null
// leaves the links untouched.
void* docRemoveObject(void* object) { return TARVEX_OBJ_CALL(docRemoveObject, DOC_RemoveObject, object); }
// Nonzero means the block is kept: OBJ_DestroyObject then returns -1 without releasing children,
// though the id is already gone.
int32_t docDestroyObject(void* object) {
  return TARVEX_OBJ_CALL(docDestroyObject, DOC_DestroyObject, object);
}
intptr_t docGetProperty(void* object, int32_t property) {
  return TARVEX_OBJ_CALL(docGetProperty, DOC_GetProperty, object, property);
}
int32_t docFetchAndLoad(void* node) { return TARVEX_OBJ_CALL(docFetchAndLoad, DOC_FetchAndLoad, node); }
// Asked only when the next link is null; the caller rereads that link after a 0 answer.
int32_t docLoadNextSibling(void* page) {
  return TARVEX_OBJ_CALL(docLoadNextSibling, DOC_LoadNextSibling, page);
}
void docDestroyViews(void* object, int32_t flag) {
  TARVEX_OBJ_CALL(docDestroyViews, DOC_DestroyViews, object, flag);
}
void docDestroyViewObject(void* view) { TARVEX_OBJ_CALL(docDestroyViewObject, DOC_DestroyViewObject, view); }
void* elsCreateCopy(void* layer) { return TARVEX_OBJ_CALL(elsCreateCopy, ELS_CreateCopy, layer); }
// The answer replaces the caller's own count of children.
int32_t dlgPageCntDlg(void* lastCountedPage) {
  return TARVEX_OBJ_CALL(dlgPageCntDlg, DLG_PageCntDlg, lastCountedPage);
}
// The result is ignored and OBJ_DestroyObject still frees the block, so a replacement must not
// free it.
int32_t cfgDestroyCFGObj(void* object) { return TARVEX_OBJ_CALL(cfgDestroyCFGObj, CFG_DestroyCFGObj, object); }
int32_t tslUtilInfoFree(void* record) { return TARVEX_OBJ_CALL(tslUtilInfoFree, TSL_UtilInfoFree, record); }
int32_t tslSearchClose(void* search) { return TARVEX_OBJ_CALL(tslSearchClose, TSL_SearchClose, search); }
int flrDestroyObject(void* object) { return TARVEX_OBJ_CALL(flrDestroyObject, FLR_DestroyObject, object); }
int32_t tslDestroyUserAttributeList(void* list) {
  return TARVEX_OBJ_CALL(tslDestroyUserAttributeList, TSL_DestroyUserAttributeList, list);
}
int32_t objDestroyPrivateObjectList(void* list) {
  return TARVEX_OBJ_CALL(objDestroyPrivateObjectList, OBJ_DestroyPrivateObjectList, list);
}
int rslDestroyPrivateRastDataObject(void* object) {
  return TARVEX_OBJ_CALL(rslDestroyPrivateRastDataObject, RSL_DestroyPrivateRastDataObject, object);
}
int rslDestroyPrivateNRastDataObject(void* object) {
  return TARVEX_OBJ_CALL(rslDestroyPrivateNRastDataObject, RSL_DestroyPrivateNRastDataObject, object);
}
int32_t eelDestroyPrivateVectDataObject(void* object) {
  return TARVEX_OBJ_CALL(eelDestroyPrivateVectDataObject, EEL_DestroyPrivateVectDataObject, object);
}
int32_t helDestroyPrivateRastHeaderObject(void* header) {
  return TARVEX_OBJ_CALL(helDestroyPrivateRastHeaderObject, HEL_DestroyPrivateRastHeaderObject, header);
}
int msgLogMsgNamed(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2, const char* file,
                   int32_t line) {
  return TARVEX_OBJ_CALL(msgLogMsgNamed, MSG_LogMsg_Named, routine, msgid, a1, a2, file, line);
}
// Memory must come back zeroed, since OBJ_Create leaves the id unwritten when none is requested,
// and must suit RMM_Free, which is called directly.
void* rmmCallocName(uint32_t count, uint32_t size, const char* file, int line) {
  return TARVEX_OBJ_CALL(rmmCallocName, RMM_CallocName, count, size, file, line);
}

#undef TARVEX_OBJ_CALL

}  // namespace tarvex::obj::call

extern "C" {

// Copies the whole table, so the caller's struct need not outlive the call and fields left null
// revert to the real functions; null resets everything.
TARVEX_API void obj_SetNeighbours(const ObjNeighbours* neighbours) {
  g_neighbours = neighbours ? *neighbours : ObjNeighbours{};
}

}  // extern "C"
