// Stand-ins for the services that the object services call in other
// libraries, installed through the object services' neighbour table; see
// objects_fakes.h.
#include "objects_fakes.h"

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace fakes {

// Functions with the signatures of the neighbour table count each call, mostly record it, and then
// answer from one shared state or forward to the real library. install() puts them into the object
// services and proves it with a probe object; remove() takes them out again. Tests arm the state
// after install(), because install() clears it both before and after the probe. The state is a
// local static, built at first use, and is not guarded for use by several threads.
State& state() {
  static State s;
  return s;
}

// Assigning a fresh State restores the default of every field, so a field added later needs no
// line here.
void reset() { state() = State{}; }

std::vector<std::string> callNames() {
  std::vector<std::string> names;
  for (const Call& c : state().calls) names.push_back(c.name);
  return names;
}

// A null object matches calls for any object, so calls recorded with a null object cannot be
// counted apart.
int countCalls(const std::string& name, void* object) {
  int n = 0;
  for (const Call& c : state().calls)
    if (c.name == name && (!object || c.object == object)) ++n;
  return n;
}

// The minimum is a floor, not the answer: a node with minimum 64 gets the size of DasData if that
// is larger, and other classes get the minimum itself.
uint32_t recordSize(uint16_t cls, uint32_t minimum) {
  uint32_t size = minimum;
  if (cls == OBJCLASS_NODE || cls == OBJCLASS_NODE_257) size = sizeof(DasData);
  else if (cls == OBJCLASS_LAYER) size = sizeof(ElsData);
  return size > minimum ? size : minimum;
}

}  // namespace fakes

namespace {

void record(const char* name, void* object) { fakes::state().calls.push_back({name, object}); }
// Also raised by functions that record no call, such as the allocator; install() relies on that
// for its probe.
void reached() { ++fakes::state().hooksReached; }

// A destroy step of another library: recorded, then forwarded to the real
// step unless the test only spies.
template <typename R>
R destroyStep(const char* name, R (*real)(void*), void* object) {
  reached();
  record(name, object);
  // For steps that return a number R{} is 0, which the release takes as permission to free the
  // block.
  if (fakes::state().spyOnly) return R{};
  return real(object);
}

int32_t docInsertObject(void* parent, void* after, void* object) {
  reached();
  record("DOC_InsertObject", object);
  // Only the answer is given here. Linking the object into the tree is left to OBJ_InsertObject,
  // the caller.
  if (fakes::state().docActive) return fakes::state().insertAnswer;
  return DOC_InsertObject(parent, after, object);
}

void* docRemoveObject(void* object) {
  reached();
  record("DOC_RemoveObject", object);
  // Null means refused; the object itself means that it may be taken out.
  if (fakes::state().docActive) return fakes::state().refuseRemove.count(object) ? nullptr : object;
  return DOC_RemoveObject(object);
}

int32_t docDestroyObject(void* object) {
  reached();
  record("DOC_DestroyObject", object);
  // An answer set for this object comes before docActive and spyOnly. It is not used up, so it
  // holds until the test changes it.
  auto& answers = fakes::state().destroyAnswers;
  if (answers.count(object)) return answers[object];
  if (fakes::state().docActive || fakes::state().spyOnly) return 0;
  return DOC_DestroyObject(object);
}

intptr_t docGetProperty(void* object, int32_t property) {
  reached();
  if (fakes::state().docActive) {
    // Only property 106 can be set by a test; any other property, or an object without an entry,
    // answers 0. These queries are counted but not recorded.
    if (property == 106 && fakes::state().kinds.count(object)) return fakes::state().kinds[object];
    return 0;
  }
  return DOC_GetProperty(object, property);
}

int32_t docFetchAndLoad(void* node) {
  reached();
  record("DOC_FetchAndLoad", node);
  fakes::State& s = fakes::state();
  if (!s.docActive) return DOC_FetchAndLoad(node);
  if (!node) return -4002;
  if (s.fetchFails.count(node)) return -4008;
  auto it = s.lazyChildren.find(node);
  if (it != s.lazyChildren.end()) {
    // The children are moved out and the entry erased before linking, because OBJ_InsertObject
    // calls back into these functions. A second fetch of the same node then adds nothing.
    std::vector<void*> children = std::move(it->second);
    s.lazyChildren.erase(it);
    // Passing node as the second argument appends, so the children keep the order of the vector.
    for (void* c : children) OBJ_InsertObject(node, node, c);
  }
  return 0;
}

int32_t docLoadNextSibling(void* page) {
  reached();
  record("DOC_LoadNextSibling", page);
  fakes::State& s = fakes::state();
  if (!s.docActive) return DOC_LoadNextSibling(page);
  void* parent = OBJ_GetParent(page);
  auto it = s.morePages.find(parent);
  // -4004 means that no page is left. With x and y queued for a parent, the first call adds x, the
  // second y, and the third gets -4004.
  if (!parent || it == s.morePages.end() || it->second.empty()) return -4004;
  void* added = it->second.front();
  it->second.erase(it->second.begin());
  // The page goes directly behind the one passed in. It has already left the queue, even if the
  // insertion fails.
  return OBJ_InsertObject(parent, page, added);
}

void docDestroyViews(void* object, int32_t flag) {
  reached();
  record("DOC_DestroyViews", object);
  if (fakes::state().spyOnly) return;
  DOC_DestroyViews(object, flag);
}

void docDestroyViewObject(void* view) {
  reached();
  record("DOC_DestroyViewObject", view);
  if (fakes::state().spyOnly) return;
  DOC_DestroyViewObject(view);
}

void* elsCreateCopy(void* layer) {
  reached();
  record("ELS_CreateCopy", layer);
  // The copy is real in every mode; the test state only keeps the record.
  return ELS_CreateCopy(layer);
}

int32_t dlgPageCntDlg(void* lastCountedPage) {
  reached();
  record("DLG_PageCntDlg", lastCountedPage);
  if (fakes::state().docActive) return fakes::state().pageCountAnswer;
  return DLG_PageCntDlg(lastCountedPage);
}

int msgLogMsgNamed(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2, const char* file,
                   int32_t line) {
  reached();
  // Kept apart from the calls list, so tests that compare call names are not disturbed by logging.
  // The message is still passed on.
  fakes::state().messages.push_back({msgid, a1});
  return MSG_LogMsg_Named(routine, msgid, a1, a2, file, line);
}

void* rmmCallocName(uint32_t count, uint32_t size, const char* file, int line) {
  reached();
  fakes::State& s = fakes::state();
  // Only allocations whose source name matches are counted. With failAfter 2 and failCount 1, two
  // matching calls succeed, the third returns null and the fourth succeeds again.
  if (s.failCount > 0 && file && s.failSource == file) {
    if (s.failAfter > 0) {
      --s.failAfter;
    } else {
      --s.failCount;
      return nullptr;
    }
  }
  return RMM_CallocName(count, size, file, line);
}

ObjNeighbours table() {
  // Value initialisation leaves any entry not assigned below null, so a function added to the
  // table needs its line here.
  ObjNeighbours t{};
  t.docInsertObject = docInsertObject;
  t.docRemoveObject = docRemoveObject;
  t.docDestroyObject = docDestroyObject;
  t.docGetProperty = docGetProperty;
  t.docFetchAndLoad = docFetchAndLoad;
  t.docLoadNextSibling = docLoadNextSibling;
  t.docDestroyViews = docDestroyViews;
  t.docDestroyViewObject = docDestroyViewObject;
  t.elsCreateCopy = elsCreateCopy;
  t.dlgPageCntDlg = dlgPageCntDlg;
  // The table holds plain function pointers with no room for a name. A lambda without captures
  // converts to one and supplies the name and the real function to destroyStep.
  t.cfgDestroyCFGObj = [](void* o) { return destroyStep("CFG_DestroyCFGObj", CFG_DestroyCFGObj, o); };
  t.tslUtilInfoFree = [](void* o) { return destroyStep("TSL_UtilInfoFree", TSL_UtilInfoFree, o); };
  t.tslSearchClose = [](void* o) { return destroyStep("TSL_SearchClose", TSL_SearchClose, o); };
  t.flrDestroyObject = [](void* o) { return destroyStep("FLR_DestroyObject", FLR_DestroyObject, o); };
  t.tslDestroyUserAttributeList = [](void* o) {
    return destroyStep("TSL_DestroyUserAttributeList", TSL_DestroyUserAttributeList, o);
  };
  t.objDestroyPrivateObjectList = [](void* o) {
    return destroyStep("OBJ_DestroyPrivateObjectList", OBJ_DestroyPrivateObjectList, o);
  };
  t.rslDestroyPrivateRastDataObject = [](void* o) {
    return destroyStep("RSL_DestroyPrivateRastDataObject", RSL_DestroyPrivateRastDataObject, o);
  };
  t.rslDestroyPrivateNRastDataObject = [](void* o) {
    return destroyStep("RSL_DestroyPrivateNRastDataObject", RSL_DestroyPrivateNRastDataObject, o);
  };
  t.eelDestroyPrivateVectDataObject = [](void* o) {
    return destroyStep("EEL_DestroyPrivateVectDataObject", EEL_DestroyPrivateVectDataObject, o);
  };
  t.helDestroyPrivateRastHeaderObject = [](void* o) {
    return destroyStep("HEL_DestroyPrivateRastHeaderObject", HEL_DestroyPrivateRastHeaderObject, o);
  };
  t.msgLogMsgNamed = msgLogMsgNamed;
  t.rmmCallocName = rmmCallocName;
  return t;
}

}  // namespace

namespace fakes {

bool install() {
  reset();
  const ObjNeighbours t = table();
  obj_SetNeighbours(&t);
  // Probe: creating and releasing a plain object allocates through the
  // table, so the stand-ins are in place only when this reached them.
  void* probe = OBJ_Create(OBJCLASS_API_DATA, 0, 64, nullptr);
  // hooksReached was cleared at the top, so a value above 0 can only come from the probe's
  // allocation. Objects made through the real functions would leave it at 0.
  const bool ok = probe != nullptr && state().hooksReached > 0;
  OBJ_DestroyObject(probe);
  // Drops the traces of the probe, so tests that expect an exact number of calls start from none.
  reset();
  return ok;
}

void remove() {
  obj_SetNeighbours(nullptr);
  reset();
}

}  // namespace fakes
