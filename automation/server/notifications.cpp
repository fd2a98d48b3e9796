/* Subscriptions of clients to events and questions, and their delivery: one
 * list of subscriptions per notification kind; an event goes to every
 * matching subscriber, newest first, as DDE advise data, as a registered
 * message carrying an API data object with the event's record, or as a
 * window text. A question (and, once the program is ending, every event)
 * waits with the frame disabled until the asked subscriber answers or goes
 * away. Answers are kept in a table of pending queries, never written
 * through an address a client could name. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "server_internal.h"
#include "tarvexplat.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"

namespace tarvex::api {

namespace bo = tarvex::bo;

namespace {

constexpr int kKindCount = 104;
constexpr size_t kMenuEntries = 5120;
constexpr uint16_t kModeMessage = 0;
constexpr uint16_t kModeOwnMessage = 1;
constexpr uint16_t kModeDde = 3;
constexpr uint32_t kSetText = 12;  // WM_SETTEXT
// How often a waiting query looks whether its subscriber is still there.
constexpr UINT kLivenessMs = 200;

struct Subscription {
  uint16_t kind = 0;
  uint32_t filter = 0;
  uint32_t window = 0;
  uint32_t callback = 0;
  uint32_t message = 0;
  uint32_t clientData = 0;
  uint16_t mode = 0;
  uint16_t adviseCount = 0;
  std::shared_ptr<std::vector<uint32_t>> menu;  // kind 19 only
};

// One asked subscriber of a query: the data object it was sent, whether it
// destroyed it (its answer is then on the way), and the answer object it
// stored.
struct PendingQuery {
  bool open = false;
  uint32_t askedId = 0;
  bool askedGone = false;
  HWND subscriber = nullptr;
  void* answer = nullptr;
};

struct State {
  std::array<std::vector<Subscription>, kKindCount> lists;
  int32_t shuttingDown = 0;
  std::vector<PendingQuery> queries;  // slot n is queries[n - 1]
  std::vector<DWORD> serving;          // processes whose requests run, innermost last
  std::array<uint32_t, kMenuEntries> approvals{};
  int32_t operationIntercept[2] = {0, 0};
};

State& state() {
  static State s;
  return s;
}

// Whether anyone listens to check-in, check-out, character recognition or
// the interception of command 1052 decides which commands are offered.
void refreshMenusAndTools() { COM_UI_Refresh(nullptr); }

HWND handleOf(uint32_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }



bool sameSubscriber(const Subscription& a, const Subscription& b) {
  return a.window == b.window && a.message == b.message && a.clientData == b.clientData;
}

Subscription fromBlock(const ApiBlock& b) {
  Subscription s;
  // "RegisterAdvise" and "UnregisterAdvise" share the layout.
  constexpr const blocks::Command& row = blocks::kRegisterAdvise;
  s.kind = b.get16(row.at("kind"));
  s.filter = b.get32(row.at("docwin"));
  s.window = b.get32(row.at("window"));
  s.callback = b.get32(row.at("cookie"));
  s.message = b.get32(row.at("message"));
  s.clientData = b.get32(row.at("clientData"));
  s.mode = b.get16(row.at("mode"));
  s.adviseCount = b.get16(row.at("adviseCount"));
  return s;
}

bool menuSet(const Subscription& s, uint32_t command) {
  return s.menu != nullptr && command < s.menu->size() && (*s.menu)[command] != 0;
}

void rebuildMenusFor(uint16_t kind) {
  if (kind >= 13 && kind <= 15) refreshMenusAndTools();
}

void freeAnswer(PendingQuery& q) {
  if (q.answer != nullptr) OBJ_DestroyObject(q.answer);
  q.answer = nullptr;
}

// A free slot of the pending-query table (1-based), 0 without memory.
uint32_t openSlot() {
  State& s = state();
  for (size_t i = 0; i < s.queries.size(); ++i)
    if (!s.queries[i].open) {
      s.queries[i] = PendingQuery{};
      s.queries[i].open = true;
      return static_cast<uint32_t>(i + 1);
    }
  if (!tarvex::allocates([&] { s.queries.emplace_back(); })) return 0;
  s.queries.back().open = true;
  return static_cast<uint32_t>(s.queries.size());
}

PendingQuery* slotOf(uint32_t slot) {
  State& s = state();
  if (slot == 0 || slot > s.queries.size() || !s.queries[slot - 1].open) return nullptr;
  return &s.queries[slot - 1];
}

void closeSlot(uint32_t slot) {
  if (PendingQuery* q = slotOf(slot)) {
    freeAnswer(*q);
    *q = PendingQuery{};
  }
}

bool alive(HWND window) { return window != nullptr && IsWindow(window); }

// Whether the window belongs to a client process that waits for the answer
// to a request of its own being run now: it takes no question before that.
bool waitsForUs(HWND window) {
  const std::vector<DWORD>& serving = state().serving;
  if (serving.empty()) return false;
  const DWORD process = plat_IpcWindowPeer(window);
  return process != 0 && std::find(serving.begin(), serving.end(), process) != serving.end();
}

// Waits for the asked subscriber's answer: every other message of the
// thread is dispatched meanwhile, with the frame disabled against the
// user's input. The wait ends on "TA_API:QueryResult" once the asked
// subscriber has destroyed the object it was sent (its hook does so right
// before it answers), or when the subscriber is gone. Answers the second
// parameter of the answer (0 when the subscriber went away).
LPARAM waitForAnswer(uint32_t slot) {
  const UINT answerMessage = RegisterWindowMessage("TA_API:QueryResult");
  HWND frame = COM_GetFrameWnd();
  const bool wasEnabled = frame != nullptr && IsWindowEnabled(frame);
  if (wasEnabled) EnableWindow(frame, FALSE);
  const uintptr_t timer = SetTimer(nullptr, 0, kLivenessMs, nullptr);
  LPARAM answer = 0;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    PendingQuery* q = slotOf(slot);
    if (q == nullptr || !alive(q->subscriber)) break;
    MSG m;
    const BOOL got = GetMessage(&m, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    if (m.message == answerMessage) {
      q = slotOf(slot);
      if (q != nullptr && q->askedGone) {
        answer = m.lParam;
        break;
      }
      fprintf(stderr, "%s\n", "an answer to a query that was not asked dropped");
      continue;
    }
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  if (wasEnabled && IsWindow(frame)) EnableWindow(frame, TRUE);
  if (quit) PostQuitMessage(quitCode);
  return answer;
}

}  // namespace

void dataObjectGone(void* object) {
  const uint32_t id = OBJ_GetObjectID(object);
  for (PendingQuery& q : state().queries)
    if (q.open && q.askedId == id && id != 0) q.askedGone = true;
}

void resetNotifications() {
  State& s = state();
  for (PendingQuery& q : s.queries) freeAnswer(q);
  s = State{};
}

int32_t registerAdvise(const Subscription& sub) {
  State& s = state();
  const uint16_t kind = sub.kind;
  if (!((kind >= 1 && kind <= 22) || (kind >= 90 && kind <= 103))) return API_ERR_INVALID_ARGUMENT;
  if (sub.filter != 0 && OBJ_GetObjectFromID(sub.filter) == nullptr) return API_ERR_NO_OBJECT;
  if (kind >= 100 && sub.mode != kModeMessage) return API_ERR_INVALID_ARGUMENT;
  auto& list = s.lists[kind];
  for (const Subscription& e : list)
    if (e.filter == sub.filter && sameSubscriber(e, sub)) return API_OK;
  Subscription copy = sub;
  copy.menu = nullptr;
  const bool made = tarvex::allocates([&] {
    if (kind == 19) copy.menu = std::make_shared<std::vector<uint32_t>>(kMenuEntries, 0u);
    list.push_back(copy);
  });
  if (!made) return API_ERR_NO_MEMORY;
  rebuildMenusFor(kind);
  return API_OK;
}

int32_t unregisterAdvise(const Subscription& sub) {
  State& s = state();
  bool any = false;
  const int first = sub.kind == 0 ? 1 : sub.kind;
  const int last = sub.kind == 0 ? kKindCount - 1 : sub.kind;
  if (sub.kind >= kKindCount) return API_ERR_NO_MATCH;
  bool rebuild = false;
  for (int k = first; k <= last; ++k) {
    auto& list = s.lists[k];
    for (size_t i = list.size(); i-- > 0;) {
      const Subscription& e = list[i];
      if (!sameSubscriber(e, sub) || (sub.filter != 0 && e.filter != sub.filter)) continue;
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      any = true;
      if (k >= 13 && k <= 15) rebuild = true;
    }
  }
  if (!any) return API_ERR_NO_MATCH;
  if (rebuild) refreshMenusAndTools();
  return API_OK;
}

// Delivers one event (or question) to the kind's subscribers; the number of
// deliveries. slot: the pending query the answers go to (0: none).
int32_t notify(uint16_t kind, uint32_t docwinId, std::vector<unsigned char>& record, const char* text, bool query,
               uint32_t slot) {
  State& s = state();
  if (kind >= kKindCount || record.size() < 34) return 0;
  bo::putU16(record.data(), kind);
  bo::putU32(record.data() + 2, docwinId);
  const bool waits = query || s.shuttingDown != 0;
  int32_t deliveries = 0;
  const UINT notifyMessage = RegisterWindowMessage("TA_API:Notify");
  const UINT queryMessage = RegisterWindowMessage("TA_API:Query");
  auto& list = s.lists[kind];
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;  // a nested delivery removed some
    const Subscription sub = list[i];
    if (sub.filter != 0 && sub.filter != docwinId) continue;
    bo::putU32(record.data() + 6, sub.window);
    bo::putU32(record.data() + 10, sub.callback);
    HWND window = handleOf(sub.window);
    if (!(sub.mode == kModeDde && sub.window == 0) && !alive(window)) {
      Subscription gone = sub;
      gone.filter = 0;
      gone.kind = kind;
      unregisterAdvise(gone);
      continue;
    }
    if (sub.mode == kModeDde) {
      if (kind == 19 && !menuSet(sub, bo::getU16(record.data() + 34))) continue;
      const char* t = text != nullptr ? text : "";
      API_DdePostAdvise(api_AdviseCodeOfKind(kind), t, static_cast<int32_t>(strlen(t) + 1));
      ++deliveries;
      continue;
    }
    if (sub.mode == kModeOwnMessage && sub.message == kSetText) {
      SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
      continue;
    }
    // A subscriber waiting for the answer to a request of its own takes
    // nothing before that answer: it is not asked (an event that must be
    // waited for, once the program is ending, is not sent to it either; the
    // answer tells it what happened).
    if (waits && waitsForUs(window)) continue;
    uint16_t frameCommand = 0;
    if (kind == 19) {
      frameCommand = bo::getU16(record.data() + 34);
      if (!menuSet(sub, frameCommand)) continue;
      bo::putU16(record.data() + 34, static_cast<uint16_t>(api_FrameToClientMenuID(frameCommand)));
    }
    uint32_t ownSlot = slot;
    if (waits && ownSlot == 0) ownSlot = openSlot();
    bo::putU32(record.data() + 30, ownSlot);
    void* object = api_CreateDataObject(kind, docwinId, static_cast<uint16_t>(std::min<size_t>(record.size(), 0xFFFF)),
                                        record.data());
    if (kind == 19) bo::putU16(record.data() + 34, frameCommand);
    if (object == nullptr) {
      if (ownSlot != slot) closeSlot(ownSlot);
      continue;
    }
    const uint32_t id = OBJ_GetObjectID(object);
    ++deliveries;
    if (waits) {
      if (PendingQuery* q = slotOf(ownSlot)) {
        q->askedId = id;
        q->askedGone = false;
        q->subscriber = window;
      }
      PostMessage(window, queryMessage, wireHandle(COM_GetFrameWnd()), static_cast<LPARAM>(id));
      const LPARAM answer = waitForAnswer(ownSlot);
      // A subscriber that went away left its object: it is ours again.
      if (PendingQuery* q = slotOf(ownSlot); q != nullptr && !q->askedGone) api_DestroyDataObject(id);
      if (ownSlot != slot) closeSlot(ownSlot);
      if (answer != 0) break;
    } else {
      const UINT message = sub.mode == kModeOwnMessage ? sub.message : notifyMessage;
      PostMessage(window, message, static_cast<WPARAM>(sub.clientData), static_cast<LPARAM>(id));
    }
  }
  return deliveries;
}

int32_t plainRegisterAdvise(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kRegisterAdvise;
  ApiBlock b(block);
  if (!b.holds(row.at("kind"), 26)) return API_ERR_INVALID_ARGUMENT;
  return registerAdvise(fromBlock(b));
}

int32_t plainUnregisterAdvise(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kUnregisterAdvise;
  ApiBlock b(block);
  if (!b.holds(row.at("kind"), 26)) return API_ERR_INVALID_ARGUMENT;
  return unregisterAdvise(fromBlock(b));
}

// A client's answer to a query: the object it was sent names the pending
// query (its record's slot); any other object answers -8.
int32_t plainSetAdviseResult(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetAdviseResult;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 6)) return API_ERR_INVALID_ARGUMENT;
  const uint32_t id = b.get32(row.at("queryObjectId"));
  const uint16_t length = b.get16(row.at("length"));
  if (!b.holds(row.at("answer"), length)) return API_ERR_INVALID_ARGUMENT;
  uint16_t recordLength = 0;
  const unsigned char* record = api_DataObjectPayload(OBJ_GetObjectFromID(id), &recordLength);
  if (record == nullptr || recordLength < 34) return API_ERR_NO_OBJECT;
  PendingQuery* q = slotOf(bo::getU32(record + 30));
  if (q == nullptr || q->askedId != id) return API_ERR_NO_OBJECT;
  void* answer = api_CreateDataObject(0, 0, length, b.at(row.at("answer")));
  if (answer == nullptr) return API_ERR_NO_MEMORY;
  freeAnswer(*q);
  q->answer = answer;
  return API_OK;
}

// For the entry points: a query and its answer's payload.
int32_t askQuery(uint16_t kind, uint32_t docwinId, std::vector<unsigned char>& record, std::vector<unsigned char>* answer) {
  const uint32_t slot = openSlot();
  if (slot == 0) return -1;
  const int32_t deliveries = notify(kind, docwinId, record, nullptr, true, slot);
  bool have = false;
  if (PendingQuery* q = slotOf(slot); q != nullptr && q->answer != nullptr) {
    uint16_t n = 0;
    const unsigned char* p = api_DataObjectPayload(q->answer, &n);
    have = tarvex::allocates([&] { answer->assign(p, p + n); });
  }
  closeSlot(slot);
  return deliveries > 0 && have ? 1 : 0;
}

bool anySubscriber(uint16_t kind) { return kind < kKindCount && !state().lists[kind].empty(); }

int32_t& shuttingDownFlag() { return state().shuttingDown; }

void beginServing(DWORD processId) { state().serving.push_back(processId); }

void endServing() {
  if (!state().serving.empty()) state().serving.pop_back();
}

// An advise link of a DDE client started (+1) or stopped (-1): every DDE
// client of an item shares one subscription counting the links.
int32_t adviseLink(uint16_t kind, int change) {
  State& s = state();
  if (kind == 0 || kind >= kKindCount) return API_ERR_FAILED;
  auto& list = s.lists[kind];
  bool found = false;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].mode != kModeDde) continue;
    found = true;
    const int count = list[i].adviseCount + change;
    list[i].adviseCount = static_cast<uint16_t>(std::max(count, 0));
    if (count <= 0) {
      const Subscription gone = list[i];
      unregisterAdvise(gone);
    }
  }
  if (found || change != 1) return API_OK;
  Subscription sub;
  sub.kind = kind;
  sub.mode = kModeDde;
  sub.adviseCount = 1;
  return registerAdvise(sub) == API_OK ? API_OK : API_ERR_FAILED;
}

// Menu interception: the intercept entry of a command set or cleared for a
// client's window (or, without one, for the DDE clients).
int32_t interceptMenu(uint32_t frameCommand, uint16_t flag, uint32_t window) {
  State& s = state();
  auto& list = s.lists[19];
  if (list.empty()) return API_ERR_NO_INTERCEPTOR;
  if (frameCommand >= kMenuEntries) return API_ERR_MENU_ID_RANGE;
  if (flag > 1) return API_ERR_INVALID_ARGUMENT;
  const bool enabledBefore = (TSL_TestCommand(nullptr, static_cast<int32_t>(frameCommand), 1) & 0x10) != 0;
  bool any = false;
  for (Subscription& sub : list) {
    const bool mine = window != 0 ? sub.window == window : sub.mode == kModeDde;
    if (!mine || sub.menu == nullptr) continue;
    (*sub.menu)[frameCommand] = flag;
    any = true;
  }
  if (!any) return API_ERR_FAILED;
  if (frameCommand == 1052) refreshMenusAndTools();
  const bool enabledAfter = (TSL_TestCommand(nullptr, static_cast<int32_t>(frameCommand), 1) & 0x10) != 0;
  if (enabledBefore != enabledAfter && COM_GetFrameWnd() != nullptr)
    PostMessage(COM_GetFrameWnd(), 2224, 87, 0);
  else
    COM_UI_Refresh(0);
  return API_OK;
}

int32_t approveMenu(uint32_t clientId) {
  if (clientId > kMenuEntries) return API_ERR_INVALID_ARGUMENT;
  const int32_t frameCommand = api_ClientToFrameMenuID(static_cast<int32_t>(clientId));
  State& s = state();
  if (!s.lists[19].empty() && frameCommand >= 0 && static_cast<size_t>(frameCommand) < kMenuEntries) {
    ++s.approvals[static_cast<size_t>(frameCommand)];
    if (HWND frame = COM_GetFrameWnd()) PostMessage(frame, WM_COMMAND, static_cast<WPARAM>(frameCommand), 0);
  }
  return API_OK;
}

int32_t handleMenuIntercept(const GuiRef* gui, int32_t command) {
  State& s = state();
  if (s.lists[19].empty() || command < 0 || static_cast<size_t>(command) >= kMenuEntries) return 0;
  uint32_t& approved = s.approvals[static_cast<size_t>(command)];
  if (approved > 0) {
    --approved;
    return 0;
  }
  void* docwin = gui != nullptr ? TSL_GetDocwinFromGui(gui) : nullptr;
  return API_NotifyMenuIntercept(docwin, command) > 0 ? 1 : 0;
}

void resetMenuIntercepts() {
  State& s = state();
  for (Subscription& sub : s.lists[19]) {
    if (sub.mode != kModeDde || sub.menu == nullptr) continue;
    const bool had1052 = (*sub.menu)[1052] != 0;
    std::fill(sub.menu->begin(), sub.menu->end(), 0u);
    if (had1052) refreshMenusAndTools();
  }
  s.approvals.fill(0);
}

int32_t menuNotifyRequired(int32_t command) {
  if (command < 0 || static_cast<size_t>(command) >= kMenuEntries) return 0;
  auto& list = state().lists[19];
  for (size_t i = list.size(); i-- > 0;)
    if (menuSet(list[i], static_cast<uint32_t>(command))) return 1;
  return 0;
}

int32_t& operationIntercept(int32_t operation) { return state().operationIntercept[operation == 1 ? 1 : 0]; }

void freeSubscriptions() {
  State& s = state();
  for (auto& list : s.lists) list.clear();
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t API_NotifyRequired(uint32_t code) {
  const uint16_t kind = static_cast<uint16_t>(api_AdviseKindOfCode(code));
  return anySubscriber(kind) ? 1 : 0;
}

TARVEX_API int32_t API_ShuttingDown(int32_t on) {
  // Stored as given: the frame passes 0 after the user cancelled the end.
  shuttingDownFlag() = on;
  return 0;
}

}  // extern "C"
