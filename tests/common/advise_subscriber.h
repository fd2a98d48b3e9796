// A subscriber window of the automation server inside the test process: it
// registers for notification kinds through the server's "RegisterAdvise"
// handler, keeps the record of every "TA_API:Notify" or "TA_API:Query" it
// receives (fetched and destroyed as a client's hook does) and answers a
// query with a value it was given.
#ifndef TARVEX_TEST_ADVISE_SUBSCRIBER_H
#define TARVEX_TEST_ADVISE_SUBSCRIBER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex01.h"
#include "tarvexplat.h"

namespace tarvex::test {

// Stands in for a client so that notifications and queries can be checked without a second
// process. subscribe passes the window's handle to the server, pump lets posted messages reach the
// window procedure, and each notify or query ends up as a Delivery in deliveries. The procedure
// copies the data object, stores an answer for a query if one was set, destroys the object and
// only then posts the query's reply. answerWith therefore has to be called before the query is
// pumped.
struct Delivery {
  UINT message = 0;
  uint32_t objectId = 0;
  std::vector<unsigned char> record;
  // Fields are little-endian: the bytes 34 12 in hex read as 0x1234. A field not wholly inside the
  // record reads as 0, so in a 6-byte record u16(4) is read and u16(5) gives 0.
  uint16_t u16(size_t at) const { return at + 2 <= record.size() ? uint16_t(record[at] | record[at + 1] << 8) : 0; }
  uint32_t u32(size_t at) const {
    return at + 4 <= record.size()
               ? uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
                     uint32_t(record[at + 3]) << 24
               : 0;
  }
};

class AdviseSubscriber {
 public:
  AdviseSubscriber() {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "TarvexTestSubscriber";
    RegisterClass(&wc);
    window_ = CreateWindow("TarvexTestSubscriber", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Set only after creation, so messages that arrive while the window is being created find no
    // object and take the default path.
    SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~AdviseSubscriber() {
    // A test may already have destroyed the window itself.
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  // The window keeps a pointer to this object, and the destructor destroys the window, so a copy
  // would share both.
  AdviseSubscriber(const AdviseSubscriber&) = delete;
  AdviseSubscriber& operator=(const AdviseSubscriber&) = delete;

  HWND window() const { return window_; }
  // The blocks have 32-bit handle fields, so only the low 32 bits are passed on.
  uint32_t handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_)); }

  // The 75-byte block of "RegisterAdvise" and "UnregisterAdvise".
  static std::vector<unsigned char> block(uint16_t kind, uint32_t filter, uint32_t window, uint32_t callback,
                                          uint16_t mode = 0, uint32_t message = 0, uint32_t clientData = 0) {
    std::vector<unsigned char> b(75, 0);
    // The first two bytes hold the block's own length; the fields start at 45, and bytes 69 to 74
    // stay 0.
    put16(b, 0, 75);
    put16(b, 45, kind);
    put32(b, 47, filter);
    put32(b, 51, window);
    put32(b, 55, callback);
    put32(b, 59, message);
    put32(b, 63, clientData);
    put16(b, 67, mode);
    return b;
  }
  static int32_t call(const char* handler, std::vector<unsigned char>& b) {
    ApiPlainHandler h = api_FindPlainHandler(handler);
    // Answers -6 if no handler has that name. The handler gets the caller's own bytes, so whatever
    // it writes can be read from b afterwards.
    return h != nullptr ? h(b.data(), 0) : -6;
  }
  int32_t subscribe(uint16_t kind, uint32_t filter = 0, uint32_t callback = 0) {
    auto b = block(kind, filter, handle(), callback);
    return call("RegisterAdvise", b);
  }
  int32_t unsubscribe(uint16_t kind, uint32_t filter = 0) {
    auto b = block(kind, filter, handle(), 0);
    return call("UnregisterAdvise", b);
  }

  // Queries: the answer's bytes stored (none: no answer data) and the
  // value posted back.
  void answerWith(std::vector<unsigned char> data, LPARAM posted) {
    // The answer stays for later queries until it is replaced. With empty data nothing is stored,
    // but the posted value is still sent.
    answer_ = std::move(data);
    posted_ = posted;
  }

  // Takes the messages queued for the thread until none is left.
  static void pump() {
    // A null window takes in every window of this thread, and messages posted while others are
    // dispatched are handled in the same loop.
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }

  std::vector<Delivery> deliveries;

  static void put16(std::vector<unsigned char>& b, size_t at, uint16_t v) {
    // Low byte first, without a bounds check: the caller's block must reach at least to at + 2.
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
  }
  static void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }

 private:
  static LRESULT proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<AdviseSubscriber*>(GetWindowLongPtr(h, GWLP_USERDATA));
    // A registered name gives the same number to everyone who asks, so no number has to be shared
    // with the server.
    const UINT notify = RegisterWindowMessage("TA_API:Notify");
    const UINT query = RegisterWindowMessage("TA_API:Query");
    if (self == nullptr || (message != notify && message != query)) return DefWindowProc(h, message, w, l);
    Delivery d;
    d.message = message;
    d.objectId = static_cast<uint32_t>(l);
    uint16_t size = 0;
    // The size is asked first so that the record can hold the whole payload. If that fails, the
    // delivery is still kept, with an empty record.
    if (api_GetDataObjectSize(d.objectId, &size) == 0) {
      d.record.resize(size);
      uint16_t got = 0;
      api_GetDataObjectPayload(d.objectId, size, &got, d.record.data());
    }
    if (message == query && !self->answer_.empty()) {
      // A 51-byte head, then the answer: 4 answer bytes make a block of 55, with the object id at
      // 45, the count 4 at 49 and the data from 51. This has to come before DestroyAPIData, as it
      // refers to the object by id.
      std::vector<unsigned char> b(51 + self->answer_.size(), 0);
      put16(b, 0, static_cast<uint16_t>(b.size()));
      put32(b, 45, d.objectId);
      put16(b, 49, static_cast<uint16_t>(self->answer_.size()));
      std::memcpy(b.data() + 51, self->answer_.data(), self->answer_.size());
      call("SetAdviseResult", b);
    }
    std::vector<unsigned char> destroy(54, 0);
    put16(destroy, 0, 54);
    put32(destroy, 45, d.objectId);
    call("DestroyAPIData", destroy);
    self->deliveries.push_back(std::move(d));
    // For a query, w is the window that asked. The reply is posted last, so the answer is already
    // stored when it arrives.
    if (message == query) PostMessage(reinterpret_cast<HWND>(w), RegisterWindowMessage("TA_API:QueryResult"), 0,
                                      self->posted_);
    return 0;
  }

  HWND window_ = nullptr;
  std::vector<unsigned char> answer_;
  LPARAM posted_ = 1;
};

}  // namespace tarvex::test

#endif
