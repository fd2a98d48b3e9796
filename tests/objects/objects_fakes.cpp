// Test doubles for the services that the object services call; see
// objects_fakes.h.
#include "objects_fakes.h"

#include <dlfcn.h>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace fakes {

State& state() {
  static State s;
  return s;
}

void reset() { state() = State{}; }

std::vector<std::string> callNames() {
  std::vector<std::string> names;
  for (const Call& c : state().calls) names.push_back(c.name);
  return names;
}

int countCalls(const std::string& name, void* object) {
  int n = 0;
  for (const Call& c : state().calls)
    if (c.name == name && (!object || c.object == object)) ++n;
  return n;
}

}  // namespace fakes

namespace {

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void record(const char* name, void* object) { fakes::state().calls.push_back({name, object}); }

// A destroy step of another library: recorded, then forwarded unless the
// test only spies.
template <typename R>
R destroyStep(const char* name, void* object) {
  record(name, object);
  if (fakes::state().spyOnly) return R{};
  auto fn = next<R (*)(void*)>(name);
  return fn ? fn(object) : R{};
}

}  // namespace

extern "C" {

int32_t DOC_InsertObject(void* parent, void* after, void* object) {
  record("DOC_InsertObject", object);
  if (fakes::state().docActive) return fakes::state().insertAnswer;
  return next<int32_t (*)(void*, void*, void*)>("DOC_InsertObject")(parent, after, object);
}

void* DOC_RemoveObject(void* object) {
  record("DOC_RemoveObject", object);
  if (fakes::state().docActive) return fakes::state().refuseRemove.count(object) ? nullptr : object;
  return next<void* (*)(void*)>("DOC_RemoveObject")(object);
}

int32_t DOC_DestroyObject(void* object) {
  record("DOC_DestroyObject", object);
  auto& answers = fakes::state().destroyAnswers;
  if (answers.count(object)) return answers[object];
  if (fakes::state().docActive || fakes::state().spyOnly) return 0;
  return next<int32_t (*)(void*)>("DOC_DestroyObject")(object);
}

intptr_t DOC_GetProperty(void* object, int32_t property) {
  if (fakes::state().docActive) {
    if (property == 106 && fakes::state().kinds.count(object)) return fakes::state().kinds[object];
    return 0;
  }
  return next<intptr_t (*)(void*, int32_t)>("DOC_GetProperty")(object, property);
}

int32_t DOC_FetchAndLoad(void* node) {
  record("DOC_FetchAndLoad", node);
  fakes::State& s = fakes::state();
  if (!s.docActive) return next<int32_t (*)(void*)>("DOC_FetchAndLoad")(node);
  if (!node) return -4002;
  if (s.fetchFails.count(node)) return -4008;
  auto it = s.lazyChildren.find(node);
  if (it != s.lazyChildren.end()) {
    std::vector<void*> children = std::move(it->second);
    s.lazyChildren.erase(it);
    for (void* c : children) OBJ_InsertObject(node, node, c);
  }
  return 0;
}

int32_t DOC_LoadNextSibling(void* page) {
  record("DOC_LoadNextSibling", page);
  fakes::State& s = fakes::state();
  if (!s.docActive) return next<int32_t (*)(void*)>("DOC_LoadNextSibling")(page);
  void* parent = OBJ_GetParent(page);
  auto it = s.morePages.find(parent);
  if (!parent || it == s.morePages.end() || it->second.empty()) return -4004;
  void* added = it->second.front();
  it->second.erase(it->second.begin());
  return OBJ_InsertObject(parent, page, added);
}

void DOC_DestroyViews(void* object, int32_t flag) {
  record("DOC_DestroyViews", object);
  if (fakes::state().spyOnly) return;
  next<void (*)(void*, int32_t)>("DOC_DestroyViews")(object, flag);
}

void DOC_DestroyViewObject(void* view) {
  record("DOC_DestroyViewObject", view);
  if (fakes::state().spyOnly) return;
  next<void (*)(void*)>("DOC_DestroyViewObject")(view);
}

void* ELS_CreateCopy(void* layer) {
  record("ELS_CreateCopy", layer);
  return next<void* (*)(void*)>("ELS_CreateCopy")(layer);
}

int32_t DLG_PageCntDlg(void* lastCountedPage) {
  record("DLG_PageCntDlg", lastCountedPage);
  if (fakes::state().docActive) return fakes::state().pageCountAnswer;
  return next<int32_t (*)(void*)>("DLG_PageCntDlg")(lastCountedPage);
}

uint16_t OBJ_ListGetCount(void* list) {
  auto& lists = fakes::state().lists;
  if (lists.count(list)) return static_cast<uint16_t>(lists[list].size());
  return next<uint16_t (*)(void*)>("OBJ_ListGetCount")(list);
}

void* OBJ_ListGetObject(void* list, uint16_t index) {
  auto& lists = fakes::state().lists;
  if (lists.count(list)) return index < lists[list].size() ? lists[list][index] : nullptr;
  return next<void* (*)(void*, uint16_t)>("OBJ_ListGetObject")(list, index);
}

int32_t CFG_DestroyCFGObj(void* object) { return destroyStep<int32_t>("CFG_DestroyCFGObj", object); }
int32_t TSL_UtilInfoFree(void* record) { return destroyStep<int32_t>("TSL_UtilInfoFree", record); }
int32_t TSL_SearchClose(void* search) { return destroyStep<int32_t>("TSL_SearchClose", search); }
int FLR_DestroyObject(void* object) { return destroyStep<int>("FLR_DestroyObject", object); }
int32_t TSL_DestroyUserAttributeList(void* list) {
  return destroyStep<int32_t>("TSL_DestroyUserAttributeList", list);
}
int32_t OBJ_DestroyPrivateObjectList(void* list) {
  return destroyStep<int32_t>("OBJ_DestroyPrivateObjectList", list);
}
int RSL_DestroyPrivateRastDataObject(void* object) {
  return destroyStep<int>("RSL_DestroyPrivateRastDataObject", object);
}
int RSL_DestroyPrivateNRastDataObject(void* object) {
  return destroyStep<int>("RSL_DestroyPrivateNRastDataObject", object);
}
int32_t EEL_DestroyPrivateVectDataObject(void* object) {
  return destroyStep<int32_t>("EEL_DestroyPrivateVectDataObject", object);
}
int32_t HEL_DestroyPrivateRastHeaderObject(void* header) {
  return destroyStep<int32_t>("HEL_DestroyPrivateRastHeaderObject", header);
}

int MSG_LogMsg_Named(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2, const char* file,
                     int32_t line) {
  fakes::state().messages.push_back({msgid, a1});
  return next<int (*)(int32_t, uint32_t, intptr_t, intptr_t, const char*, int32_t)>(
      "MSG_LogMsg_Named")(routine, msgid, a1, a2, file, line);
}

void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int line) {
  fakes::State& s = fakes::state();
  if (s.failCount > 0 && file && s.failSource == file) {
    --s.failCount;
    return nullptr;
  }
  return next<void* (*)(uint32_t, uint32_t, const char*, int)>("RMM_CallocName")(count, size, file,
                                                                                line);
}

}  // extern "C"
