/* The client library's transport: a request block in shareable memory is
 * posted to the main program's frame with "TA_API:Cmd"; the calling thread
 * then waits (in the message loop's poll, not spinning) for
 * "TA_API:CmdResult". Notifications and questions that arrive for the
 * thread meanwhile are kept and posted again after the call, in order; any
 * other thread message is dispatched. The block travels by value and the
 * main program's write lands in it only while this call waits, so a late
 * answer can neither write into freed memory nor pass for the next call's.
 *
 * Looking the frame up by class costs a round trip to its process, as much
 * as the call itself, so the frame found is kept with the id of its
 * process. Each call checks without a round trip that the connection to
 * that process still stands and leads to the same process; a frame closed
 * in a process that lives on refuses the block (it reached no window), and
 * a process that ends refuses what waits for it. Either way the frame is
 * looked up again and the block posted once more: a refused block never
 * ran, so nothing runs twice. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "tarvexpi.h"
#include "base/tarvex_byteorder.h"

namespace {

constexpr size_t kHeaderSize = 45;
constexpr size_t kNameAt = 8;
constexpr size_t kNameField = 33;
constexpr size_t kThreadAt = 41;
constexpr uint32_t kBlockTag = 0x4024B;
// How often a wait with a time-out looks at the clock.
constexpr UINT kClockCheckMs = 250;

// A message kept during a wait (the record the system delivers).
struct Kept {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The frame last found and its process; a cache, emptied by ta_ResetFrame.
struct FrameCache {
  std::mutex lock;
  HWND frame = nullptr;
  DWORD process = 0;
};

FrameCache& frameCache() {
  static FrameCache cache;
  return cache;
}

// The frame kept, while the connection to its process still leads to the
// process it was found in; else null.
HWND keptFrame() {
  FrameCache& c = frameCache();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.frame != nullptr && (c.process == 0 || plat_IpcWindowPeer(c.frame) != c.process)) {
    c.frame = nullptr;
    c.process = 0;
  }
  return c.frame;
}

void keepFrame(HWND frame) {
  FrameCache& c = frameCache();
  std::lock_guard<std::mutex> g(c.lock);
  c.frame = frame;
  c.process = frame != nullptr ? plat_IpcWindowPeer(frame) : 0;
  if (c.process == 0) c.frame = nullptr;  // nothing to check it by later
}

void forgetFrame(HWND frame) {
  FrameCache& c = frameCache();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.frame == frame) {
    c.frame = nullptr;
    c.process = 0;
  }
}

// Posts the block to the frame kept, or to the one found by class (fresh
// forces a search). Answers the block's sequence, 0 when there is no frame
// or it cannot be reached; *to the frame it went to.
DWORD postToFrame(UINT command, DWORD process, void* block, uint16_t size, bool fresh, HWND* to) {
  HWND frame = fresh ? nullptr : keptFrame();
  if (frame != nullptr) {
    const DWORD sequence = plat_IpcPostBlock(frame, command, process, block, size);
    if (sequence != 0) {
      *to = frame;
      return sequence;
    }
    forgetFrame(frame);
  }
  frame = FindWindow("Tarvex:Frame", nullptr);
  if (frame == nullptr) return 0;
  const DWORD sequence = plat_IpcPostBlock(frame, command, process, block, size);
  if (sequence == 0) return 0;
  keepFrame(frame);  // the connection to its process stands now
  *to = frame;
  return sequence;
}

void repost(std::vector<Kept>& pending) {
  for (const Kept& k : pending) {
    if (k.window == nullptr)
      PostThreadMessage(GetCurrentThreadId(), k.message, k.wParam, k.lParam);
    else
      PostMessage(k.window, k.message, k.wParam, k.lParam);
  }
  pending.clear();
}

}  // namespace

extern "C" {

TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char*, int) {
  if (count == 0 || size == 0) return calloc(1, 1);
  return calloc(count, size);
}

TARVEX_API int32_t RMM_Free(void* address) {
  free(address);
  return 0;
}

TARVEX_API int32_t WEP(int32_t) { return 1; }

TARVEX_API void* ta_AllocRequestBlock(uint16_t size, HGLOBAL* handle) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
  void* at = memory != nullptr ? GlobalLock(memory) : nullptr;
  if (at == nullptr && memory != nullptr) {
    GlobalFree(memory);
    memory = nullptr;
  }
  if (handle != nullptr) *handle = memory;
  return at;
}

TARVEX_API void ta_FreeRequestBlock(HGLOBAL* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  GlobalUnlock(*handle);
  GlobalFree(*handle);
}

TARVEX_API int32_t ta_CallServer(const char* name, void*, void* block, uint16_t size, int32_t timeout) {
  if (name == nullptr || block == nullptr || size < kHeaderSize) return TA_ERR_INVALID_ARGUMENT;
  const size_t nameLength = strnlen(name, kNameField);
  if (nameLength >= kNameField) return TA_ERR_INVALID_ARGUMENT;
  auto* b = static_cast<unsigned char*>(block);
  tarvex::bo::putU16(b, size);
  tarvex::bo::putU32(b + 2, kBlockTag);
  tarvex::bo::putU16(b + 6, 1);
  memset(b + kNameAt, 0, kNameField);
  memcpy(b + kNameAt, name, nameLength);
  tarvex::bo::putU32(b + kThreadAt, GetCurrentThreadId());
  const DWORD process = static_cast<DWORD>(getpid());
  const UINT resultMessage = RegisterWindowMessage("TA_API:CmdResult");
  const UINT notifyMessage = RegisterWindowMessage("TA_API:Notify");
  const UINT queryMessage = RegisterWindowMessage("TA_API:Query");
  plat_IpcStart();
  const UINT command = RegisterWindowMessage("TA_API:Cmd");
  HWND frame = nullptr;
  DWORD sequence = postToFrame(command, process, block, size, false, &frame);
  if (sequence == 0) return TA_ERR_NO_SERVER;
  bool searched = false;  // after a refusal the frame is looked up once
  // Whole seconds of wall time can tick over early and jump with the clock;
  // the wait is counted on the millisecond tick instead.
  const DWORD start = GetTickCount();
  const DWORD limit = timeout > 0 ? static_cast<DWORD>(timeout) * 1000 : 0;
  const uintptr_t timer = timeout > 0 ? SetTimer(nullptr, 0, kClockCheckMs, nullptr) : 0;
  std::vector<Kept> pending;
  int32_t result = TA_ERR_NO_SERVER;
  const auto threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  for (;;) {
    MSG m;
    const BOOL got = GetMessage(&m, threadOnly, 0, 0);
    if (got == -1) break;  // nothing can ever arrive
    if (got != 0) {
      if (m.message == resultMessage) {
        result = static_cast<int32_t>(static_cast<intptr_t>(m.wParam));
        break;
      }
      if (m.message == notifyMessage || m.message == queryMessage) {
        // Without room the message goes to the loop at once rather than
        // being lost.
        bool kept = false;
        try {
          pending.push_back(Kept{m.hwnd, m.message, m.wParam, m.lParam});
          kept = true;
        } catch (...) {
        }
        if (!kept) DispatchMessage(&m);
      } else if (!(timer != 0 && m.message == WM_TIMER && m.wParam == timer)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    if (sequence != 0 && plat_IpcBlockRefused(sequence)) {
      // The frame kept is gone (or its process): the block never ran.
      plat_IpcEndBlock(sequence);
      forgetFrame(frame);
      sequence = 0;
      if (searched) break;
      searched = true;
      sequence = postToFrame(command, process, block, size, true, &frame);
      if (sequence == 0) break;
    }
    if (timeout > 0 && GetTickCount() - start > limit) break;
  }
  if (timer != 0) KillTimer(nullptr, timer);
  if (sequence != 0) plat_IpcEndBlock(sequence);
  repost(pending);
  return result;
}

TARVEX_API void ta_ResetFrame(void) { forgetFrame(keptFrame()); }

TARVEX_API int32_t TA_Startup(int32_t) {
  HGLOBAL handle = nullptr;
  void* block = ta_AllocRequestBlock(kHeaderSize, &handle);
  if (block == nullptr) return TA_ERR_NO_MEMORY;
  const int32_t r = ta_CallServer("Startup", &handle, block, kHeaderSize, 10);
  ta_FreeRequestBlock(&handle);
  return r;
}

TARVEX_API int32_t TA_Shutdown(void) {
  HGLOBAL handle = nullptr;
  void* block = ta_AllocRequestBlock(kHeaderSize, &handle);
  if (block == nullptr) return TA_ERR_NO_MEMORY;
  const int32_t r = ta_CallServer("Shutdown", &handle, block, kHeaderSize, 0);
  ta_FreeRequestBlock(&handle);
  return r;
}

}  // extern "C"
