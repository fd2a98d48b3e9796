/* The client's notification hook and the API data calls it makes: a
 * "TA_API:Notify" or "TA_API:Query" names a data object of the main program
 * that holds the event's record; the hook fetches it, calls the callback
 * whose cookie the record carries with the kind's fields, answers a
 * question, and has the object destroyed. Every field is read inside the
 * record's bytes and every text must end inside them; a record that does
 * not hold what its kind needs calls nothing. */
#include <string.h>

#include <mutex>
#include <vector>

#include "tarvexpi.h"
#include "tarvexpi_blocks.h"

namespace {

// Received notification messages become calls of registered callbacks, whose pointers get their
// real signature back from the record's kind. Registration stores a callback with its signature
// group in one table, shared by all threads under a lock, and hands out its place counted from 1
// as the cookie. Dispatch looks the cookie up and casts only when the groups agree. The message
// hook runs the object calls in a fixed order: size, data, the answer if there is one, destroy.
// Each goes through one helper that takes a block, calls the transport and frees the block.
constexpr size_t kHeaderSize = tarvex::blocks::kArgs;
constexpr size_t kAnswerSize = 256;

using tarvex::bo::getU16;
using tarvex::bo::getU32;

// The callback signatures: kinds that share one share a group.
int groupOf(uint16_t kind) {
  // A new kind needs its group here as well as its case in dispatch. With 0, ta_RegisterCallback
  // refuses the kind and callbackOf finds nothing. Kinds 5 and 17 carry the same fields but stay
  // apart because their callback types differ.
  switch (kind) {
    case 1: case 8: case 13: case 14: return 1;
    case 2: case 12: return 2;
    case 3: return 3;
    case 4: case 6: case 20: return 4;
    case 5: return 5;
    case 7: return 7;
    case 9: case 10: return 9;
    case 11: return 11;
    case 15: return 15;
    case 16: return 16;
    case 17: return 17;
    case 18: return 18;
    case 19: return 19;
    case 100: return 100;
    case 101: return 101;
    case 102: case 103: return 102;
    default: return 0;
  }
}

struct Entry {
  TaCallback callback;
  int group;
};

struct Callbacks {
  std::mutex lock;
  std::vector<Entry> table;
};

Callbacks& callbacks() {
  // Allocated once and not destroyed, so a call during process exit still finds a working lock and
  // table.
  static Callbacks* c = new Callbacks();
  return *c;
}

// The callback of a cookie, when it was registered for the kind's
// signature; else none.
TaCallback callbackOf(uint32_t cookie, uint16_t kind) {
  Callbacks& c = callbacks();
  std::lock_guard<std::mutex> g(c.lock);
  if (cookie == 0 || cookie > c.table.size()) return nullptr;
  const Entry& e = c.table[cookie - 1];
  // A callback registered for kind 4 also serves 6 and 20, but a record of kind 5 with its cookie
  // gets nothing, since the cast would pass the wrong arguments. The lock ends with this return,
  // so a callback can itself register another without a deadlock.
  return e.group != 0 && e.group == groupOf(kind) ? e.callback : nullptr;
}

// The record's fields, each read only when the record holds it.
class Record {
 public:
  Record(const unsigned char* bytes, size_t length) : b_(bytes), n_(length) {}
  // Written as a subtraction so that a large width cannot wrap the sum. In a record of 50 bytes, 4
  // bytes at 48 fail because only 2 are left, while 0 bytes at 50 pass.
  bool has(size_t at, size_t width) const { return at <= n_ && width <= n_ - at; }
  uint16_t u16(size_t at, bool* ok) const {
    // A failed read clears ok and a good one leaves it alone, so a caller can make several reads
    // in a row and test ok once at the end.
    if (!has(at, 2)) return *ok = false, 0;
    return getU16(b_ + at);
  }
  uint32_t u32(size_t at, bool* ok) const {
    if (!has(at, 4)) return *ok = false, 0;
    return getU32(b_ + at);
  }
  double real(size_t at, bool* ok) const {
    if (!has(at, 8)) return *ok = false, 0.0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b_[at + static_cast<size_t>(i)];
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A text that ends inside the record; its end in *end.
  const char* text(size_t at, bool* ok, size_t* end = nullptr) const {
    if (at >= n_) return *ok = false, nullptr;
    const void* zero = memchr(b_ + at, 0, n_ - at);
    if (zero == nullptr) return *ok = false, nullptr;
    // One past the terminator, counted from the record's start: the id "AB" at 40 has its
    // terminator at 42 and gives 43.
    if (end != nullptr) *end = static_cast<size_t>(static_cast<const unsigned char*>(zero) - b_) + 1;
    return reinterpret_cast<const char*>(b_ + at);
  }
  const unsigned char* bytes(size_t at, size_t length, bool* ok) const {
    if (!has(at, length)) return *ok = false, nullptr;
    return b_ + at;
  }

 private:
  const unsigned char* b_;
  size_t n_;
};

// Hotspot records (kinds 4, 6, 20): layer at 34, data length at 38, the id
// from 40 and the data right after the id's terminator.
int32_t hotspot(const Record& r, int32_t docwin, TaCallback f, bool* ok) {
  const uint32_t layer = r.u32(34, ok);
  const uint16_t length = r.u16(38, ok);
  size_t end = 0;
  const char* id = r.text(40, ok, &end);
  // Without a terminator end is still 0 and must not be used as a place. With a length of 0, data
  // points just behind the id, which may be the record's end, so the callback must go by the
  // length.
  const unsigned char* data = *ok ? r.bytes(end, length, ok) : nullptr;
  if (!*ok) return 0;
  reinterpret_cast<TaNotifyHotspot>(f)(docwin, layer, id, length, data);
  return 1;
}

// Answers 0 when no callback was called, 1 after a notification and the callback's own value after
// a question. The early returns leave answered alone, so callers must start it as false.
int32_t dispatch(const Record& r, unsigned char* answer, bool* answered, size_t* answerLength) {
  bool ok = true;
  const uint16_t kind = r.u16(0, &ok);
  const auto docwin = static_cast<int32_t>(r.u32(2, &ok));
  const uint32_t cookie = r.u32(10, &ok);
  if (!ok) return 0;
  const bool event = kind >= 1 && kind <= 20;
  const bool query = kind >= 100 && kind <= 103;
  if (!event && !query) return 0;
  TaCallback f = callbackOf(cookie, kind);
  if (f == nullptr) return 0;
  switch (kind) {
    case 1: case 8: case 13: case 14:
      reinterpret_cast<TaNotifyWindow>(f)(docwin);
      return 1;
    case 2: case 12:
      reinterpret_cast<TaNotifyProgram>(f)();
      return 1;
    case 3: {
      const char* file = r.text(34, &ok);
      const uint16_t pages = r.u16(548, &ok), code = r.u16(550, &ok);
      if (!ok) return 0;
      reinterpret_cast<TaNotifyScan>(f)(docwin, file, pages, code);
      return 1;
    }
    case 4: case 6: case 20:
      return hotspot(r, docwin, f, &ok);
    case 5: case 17: {
      const uint16_t value = r.u16(34, &ok);
      const char* text = r.text(36, &ok);
      if (!ok) return 0;
      if (kind == 5)
        reinterpret_cast<TaNotifyInUse>(f)(value, text);
      else
        reinterpret_cast<TaNotifyText>(f)(value, text);
      return 1;
    }
    case 7: case 19: {
      const uint16_t value = r.u16(34, &ok);
      if (!ok) return 0;
      if (kind == 7)
        reinterpret_cast<TaNotifyFocus>(f)(docwin, value);
      else
        reinterpret_cast<TaNotifyMenu>(f)(docwin, value);
      return 1;
    }
    case 9: case 10: {
      const uint32_t page = r.u32(34, &ok);
      const uint16_t number = r.u16(38, &ok);
      if (!ok) return 0;
      reinterpret_cast<TaNotifyPage>(f)(docwin, number, page);
      return 1;
    }
    case 11: {
      const uint16_t button = r.u16(34, &ok), state = r.u16(36, &ok);
      const auto x = static_cast<int32_t>(r.u32(38, &ok)), y = static_cast<int32_t>(r.u32(42, &ok));
      if (!ok) return 0;
      reinterpret_cast<TaNotifyMouse>(f)(docwin, button, state, x, y);
      return 1;
    }
    case 15: {
      const char* file = r.text(34, &ok);
      if (!ok) return 0;
      reinterpret_cast<TaNotifyFile>(f)(docwin, file);
      return 1;
    }
    case 16: {
      // The record's order is length, dx, dy, perimeter, area, count, ending at byte 78. The
      // callback takes them in another order, so the two lists cannot be matched by position.
      const double length = r.real(34, &ok), dx = r.real(42, &ok), dy = r.real(50, &ok);
      const double perimeter = r.real(58, &ok), area = r.real(66, &ok);
      const uint32_t count = r.u32(74, &ok);
      if (!ok) return 0;
      reinterpret_cast<TaNotifyMeasure>(f)(docwin, dx, dy, length, count, area, perimeter);
      return 1;
    }
    case 18: {
      const uint32_t layer = r.u32(34, &ok);
      const uint16_t length = r.u16(38, &ok), on = r.u16(40, &ok);
      size_t end = 0;
      const char* id = r.text(42, &ok, &end);
      const unsigned char* data = ok ? r.bytes(end, length, &ok) : nullptr;
      if (!ok) return 0;
      reinterpret_cast<TaNotifyHighlight>(f)(docwin, layer, id, on, length, data);
      return 1;
    }
    default:
      break;
  }
  // Questions: the callback writes its answer into the buffer.
  memset(answer, 0, kAnswerSize);
  int32_t value = 0;
  if (kind == 100) {
    value = reinterpret_cast<TaQueryWindow>(f)(docwin, answer);
    *answerLength = 4;
  } else if (kind == 101) {
    value = reinterpret_cast<TaQueryProgram>(f)(answer);
    *answerLength = 4;
  } else {
    const uint16_t code = r.u16(34, &ok);
    const char* name = r.text(36, &ok);
    if (!ok) return 0;
    value = reinterpret_cast<TaQueryName>(f)(code, docwin, name, answer);
    answer[kAnswerSize - 1] = 0;  // the answer ends inside the buffer
    *answerLength = strlen(reinterpret_cast<char*>(answer)) + 1;
  }
  *answered = value != 0;
  return value;
}

// One data call: the block sized and filled from the command's row; take
// reads the results (only on 0).
template <typename Take>
int32_t dataCall(const tarvex::blocks::Command& command, std::initializer_list<tarvex::blocks::Value> args, Take take) {
  const size_t size = tarvex::blocks::blockSize(command, args);
  if (size > 0xFFFF) return TA_ERR_INVALID_ARGUMENT;
  HGLOBAL handle = nullptr;
  auto* block = static_cast<unsigned char*>(ta_AllocRequestBlock(static_cast<uint16_t>(size), &handle));
  if (block == nullptr) return TA_ERR_NO_MEMORY;
  tarvex::blocks::encodeBlock(command, args, block, size);
  const int32_t r = ta_CallServer(command.name, &handle, block, static_cast<uint16_t>(size), 0);
  // take must copy what it needs, because the block is freed right after it.
  if (r == 0) take(block);
  ta_FreeRequestBlock(&handle);
  return r;
}

}  // namespace

extern "C" {

// The same callback registered again gets its old cookie, also for another kind of its group: kind
// 9 and then kind 10 make one entry. A null callback, a kind without a group and a lack of memory
// all give 0.
TARVEX_API uint32_t ta_RegisterCallback(uint16_t kind, TaCallback callback) {
  const int group = groupOf(kind);
  if (callback == nullptr || group == 0) return 0;
  Callbacks& c = callbacks();
  std::lock_guard<std::mutex> g(c.lock);
  for (size_t i = 0; i < c.table.size(); ++i)
    if (c.table[i].callback == callback && c.table[i].group == group) return static_cast<uint32_t>(i + 1);
  try {
    c.table.push_back(Entry{callback, group});
  } catch (...) {
    return 0;
  }
  return static_cast<uint32_t>(c.table.size());
}

TARVEX_API void ta_ResetCallbacks(void) {
  Callbacks& c = callbacks();
  std::lock_guard<std::mutex> g(c.lock);
  // Numbering starts again at 1 afterwards, so cookies handed out earlier no longer name their
  // callbacks and subscriptions have to be made anew.
  c.table.clear();
}

TARVEX_API int32_t TA_GetAPIDataSize(int32_t objectId, int16_t* size) {
  return dataCall(tarvex::blocks::kGetAPIDataSize, {objectId}, [&](const unsigned char* b) {
    if (size != nullptr) *size = static_cast<int16_t>(getU16(b + kHeaderSize));
  });
}

TARVEX_API int32_t TA_GetAPIData(int32_t objectId, void* buffer, int16_t capacity, int16_t* length) {
  if (length != nullptr) *length = 0;
  if (capacity < 0) return TA_ERR_INVALID_ARGUMENT;
  const auto room = static_cast<uint16_t>(capacity);
  return dataCall(tarvex::blocks::kGetAPIData, {objectId, room}, [&](const unsigned char* b) {
    const uint16_t n = getU16(b + kHeaderSize) <= room ? getU16(b + kHeaderSize) : room;
    if (buffer != nullptr && n != 0) memcpy(buffer, b + 47, n);
    if (length != nullptr) *length = static_cast<int16_t>(n);
  });
}

TARVEX_API int32_t TA_DestroyAPIData(int32_t objectId) {
  return dataCall(tarvex::blocks::kDestroyAPIData, {objectId}, [](const unsigned char*) {});
}

TARVEX_API int32_t TA_SetAdviseResult(int32_t queryObjectId, const void* data, uint16_t length) {
  if (data == nullptr && length != 0) return TA_ERR_INVALID_ARGUMENT;
  return dataCall(tarvex::blocks::kSetAdviseResult, {queryObjectId, length, tarvex::blocks::Value(data, length)},
                  [](const unsigned char*) {});
}

// For a question the answer buffer must hold 256 bytes, because that much is cleared before the
// callback runs.
TARVEX_API int32_t ta_DispatchRecord(const unsigned char* record, size_t length, unsigned char* answer) {
  if (record == nullptr || answer == nullptr) return 0;
  bool answered = false;
  size_t answerLength = 0;
  return dispatch(Record(record, length), answer, &answered, &answerLength);
}

TARVEX_API int32_t TA_MessageHook(HWND, UINT message, WPARAM wParam, LPARAM lParam, int32_t* result) {
  const UINT notifyMessage = RegisterWindowMessage("TA_API:Notify");
  const UINT queryMessage = RegisterWindowMessage("TA_API:Query");
  if (message != notifyMessage && message != queryMessage) return 0;
  const auto id = static_cast<int32_t>(lParam);
  int32_t handled = 0;
  int16_t size = 0;
  if (TA_GetAPIDataSize(id, &size) == 0) {
    const auto length = static_cast<uint16_t>(size);
    std::vector<unsigned char> record;
    bool read = false;
    // TA_GetAPIData takes its capacity as a signed 16-bit number, so 32767 bytes is the largest
    // record that can be fetched.
    if (length != 0 && length < 0x8000) {
      try {
        record.assign(length, 0);
        int16_t got = 0;
        // A read shorter than the announced size is dropped whole rather than dispatched in part.
        read = TA_GetAPIData(id, record.data(), static_cast<int16_t>(length), &got) == 0 &&
               static_cast<uint16_t>(got) == length;
      } catch (...) {
        read = false;
      }
    }
    if (read) {
      unsigned char answer[kAnswerSize] = {};
      bool answered = false;
      size_t answerLength = 0;
      const int32_t value = dispatch(Record(record.data(), record.size()), answer, &answered, &answerLength);
      // The answer is stored under the same object id, so it has to go out before the object is
      // destroyed.
      if (answered) TA_SetAdviseResult(id, answer, static_cast<uint16_t>(answerLength));
      if (result != nullptr) *result = value;
      handled = 1;
    }
    // Runs after a failed read too; otherwise the object would be left behind in the main program.
    TA_DestroyAPIData(id);
  }
  // Posted for a question whether or not a record could be read, and only after the answer has
  // been sent.
  if (message == queryMessage)
    PostMessage(reinterpret_cast<HWND>(wParam), RegisterWindowMessage("TA_API:QueryResult"), 0,
                result != nullptr ? static_cast<LPARAM>(*result) : 0);
  return handled;
}

}  // extern "C"
