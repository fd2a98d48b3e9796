// Stand-ins for the services that the object services call in other
// libraries, installed through the object services' neighbour table
// (obj_SetNeighbours). Unless a test arms them, each forwards to the real
// function (or its pending entry). A fixture installs them in SetUp, which
// answers whether a probe call reached them, and removes them in TearDown.
#ifndef TARVEX_TEST_OBJECTS_FAKES_H
#define TARVEX_TEST_OBJECTS_FAKES_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct Call {
  std::string name;
  void* object;
};

struct State {
  // Document manager: when docActive, the DOC_ functions answer from here.
  bool docActive = false;
  int32_t insertAnswer = 0;                   // DOC_InsertObject
  std::set<void*> refuseRemove;               // DOC_RemoveObject answers null
  std::set<void*> fetchFails;                 // DOC_FetchAndLoad answers -4008
  std::map<void*, std::vector<void*>> lazyChildren;  // linked at the first fetch
  std::map<void*, std::vector<void*>> morePages;     // DOC_LoadNextSibling adds one each call
  std::map<void*, int32_t> kinds;             // property 106
  std::map<void*, int32_t> destroyAnswers;    // DOC_DestroyObject
  // Destroy steps of the other libraries: record the call; forward only
  // when spyOnly is false.
  bool spyOnly = false;
  int32_t pageCountAnswer = -1;               // DLG_PageCntDlg (when docActive)
  // Allocation failures: after failAfter further calls of RMM_CallocName
  // with this source name succeed, the next failCount of them fail.
  std::string failSource;
  int failCount = 0;
  int failAfter = 0;
  std::vector<Call> calls;
  std::vector<std::pair<uint32_t, intptr_t>> messages;  // logged (msgid, a1)
  int hooksReached = 0;  // calls that reached any stand-in
};

State& state();
// Clears the state (the stand-ins stay as they are).
void reset();
// Clears the state and puts the stand-ins into the object services'
// neighbour table; true when a probe call reached them.
bool install();
// Restores the real neighbours and clears the state.
void remove();
// Names of the recorded calls, in order.
std::vector<std::string> callNames();
int countCalls(const std::string& name, void* object = nullptr);
// Bytes of a test object of the class: at least minimum, and the whole record
// for tree nodes and layers, whose destroy and insert steps read their fields.
uint32_t recordSize(uint16_t cls, uint32_t minimum);

}  // namespace fakes

#endif
