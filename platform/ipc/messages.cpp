/* Messages and window services between processes: what a send or a post
 * to another process's window carries (registered messages by name, a
 * window text, a shareable memory block by value), the window services a
 * process answers for its own windows, FindWindow by class through the
 * directory's "win-" entries (a class looked for and not found stays locked
 * until this process makes its window or waits for messages, so that two
 * starts at the same moment make one window), thread posts, request blocks
 * with their write-back, process handles and named mutexes. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ipc_internal.h"
#include "tarvexplat/winui.h"

namespace platipc {

namespace {

// The private frame message whose code 112 carries a shareable memory block.
constexpr UINT kFrameMsg = 2224;
constexpr WPARAM kHandOverCode = 112;
// Copies of other processes' request blocks kept for reading.
constexpr size_t kMaxCopies = 16;
// The longest window text carried back by WM_GETTEXT.
constexpr size_t kMaxText = 65536;
// How long FindWindow waits for another start that looks for the same class.
constexpr int kClassLockMs = 5000;
// Handle values made here carry a kind tag from bit 44 up and an id in the low 44 bits, so
// comparing v & ~kIdMask with a tag tells the kinds apart. The id is shifted left by 4: slot 3
// gives the process handle 0x700000000030, and the first mutex of a process is 0x800000000010.
constexpr uintptr_t kProcessTag = uintptr_t{0x7} << 44;
constexpr uintptr_t kMutexTag = uintptr_t{0x8} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;

// Set while answering another process's FindWindow: only our own windows
// count, and no search of the directory starts from here.
thread_local bool t_ownWindowsOnly = false;

// Gives a window handle the form that other processes use: the slot from bit 20 up, the window's
// own number in the low 20 bits. In slot 3 the handle 0x15 becomes 0x300015. A value that already
// has a slot passes unchanged, null stays 0, and a value wider than 32 bits becomes 0, which names
// no window.
uint32_t exportHandle(HWND h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v > 0xFFFFFFFFu) return 0;
  if (v != 0 && (v >> 20) == 0) return static_cast<uint32_t>(v | (uintptr_t{ipc().slot.load()} << 20));
  return static_cast<uint32_t>(v);
}

HWND asHandle(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v & 0xFFFFFFFFu)); }

// A thread id is the process's slot from bit 20 up and a low part of 1, for example 0x300001 in
// slot 3. It does not depend on the calling thread, so every thread of the process gets the same
// id from GetCurrentThreadId.
DWORD ownThread() {
  const uint32_t slot = ipc().slot.load();
  return (slot << 20) | 1u;
}

/* The registered message's name, or "" for a number of the system. */
std::string nameOf(UINT msg) {
  // Numbers from 0xC000 to 0xFFFF are given out at run time, and two processes may hold different
  // ones for the same message. The name therefore travels along, and numberOf turns it back into a
  // number on the receiving side.
  if (msg < 0xC000 || msg > 0xFFFF) return "";
  char b[256];
  const int n = GetClipboardFormatName(msg, b, sizeof b);
  return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string();
}

/* The message number this process has for what arrived. */
UINT numberOf(const Packet& p) {
  if (p.name.empty()) return p.msg;
  return RegisterWindowMessage(p.name.c_str());
}

bool isRawDde(UINT msg) { return msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST; }

/* What travels with a message besides its numbers (p.target set): false
 * when it cannot travel. */
bool marshal(Packet& p, UINT msg, WPARAM w, LPARAM l, bool sent) {
  p.name = nameOf(msg);
  p.msg = msg;
  p.w = w;
  p.l = static_cast<uint64_t>(l);
  if (isRawDde(msg)) {
    // The first value names the sender's window.
    p.w = exportHandle(reinterpret_cast<HWND>(w));
    // The packet's lParam and payload for DDE are settled by ddeRawOut, so none of the cases below
    // apply to these messages.
    return ddeRawOut(p, msg, l, sent);
  }
  if (msg == WM_SETTEXT && l != 0) {
    const char* text = reinterpret_cast<const char*>(l);
    // No terminator travels, because the receiver's std::string supplies one. A text longer than
    // the payload limit is cut there.
    const size_t n = strnlen(text, PLAT_ENVELOPE_MAX_PAYLOAD);
    p.payload.assign(text, text + n);
  } else if (msg == kFrameMsg && w == kHandOverCode && l != 0) {
    HGLOBAL g = reinterpret_cast<HGLOBAL>(l);
    const size_t n = GlobalSize(g);
    const void* data = GlobalLock(g);
    // A block that is too large or cannot be locked leaves the payload empty, and marshal still
    // answers true. The refusal then comes from the receiver, whose unmarshal rejects this message
    // when it has no payload.
    if (data != nullptr && n <= PLAT_ENVELOPE_MAX_PAYLOAD) {
      const auto* b = static_cast<const unsigned char*>(data);
      p.payload.assign(b, b + n);
    }
    if (data != nullptr) GlobalUnlock(g);
  }
  return true;
}

/* The receiver's lParam for what arrived: its own copy of a text or of a
 * memory block (the receiver frees the block, as the sender's would be). */
struct Unmarshalled {
  // For a text, l points into the text or out member of this same object, so the object must stay
  // where it is until the message has been handled. That suits a send but not a post. postable
  // refuses WM_SETTEXT and WM_GETTEXT, so no such pointer gets into the queue.
  LPARAM l = 0;
  std::string text;
  std::vector<char> out;
  // Belongs to the receiving window once the message is delivered. The callers free it only when
  // delivery was refused or failed.
  HGLOBAL block = nullptr;
  RawCopies raw;
};

bool unmarshal(const Packet& p, UINT msg, Unmarshalled* u, bool sent, uint32_t fromSlot) {
  u->l = static_cast<LPARAM>(p.l);
  if (isRawDde(msg)) return ddeRawIn(p, msg, sent, fromSlot, &u->l, &u->raw);
  if (msg == WM_SETTEXT) {
    u->text.assign(p.payload.begin(), p.payload.end());
    u->l = reinterpret_cast<LPARAM>(u->text.c_str());
  } else if (msg == WM_GETTEXT) {
    u->out.assign(std::min<size_t>(p.w, kMaxText) + 1, '\0');
    u->l = reinterpret_cast<LPARAM>(u->out.data());
  } else if (msg == kFrameMsg && p.w == kHandOverCode) {
    if (p.payload.empty()) return false;
    u->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, p.payload.size());
    void* data = u->block ? GlobalLock(u->block) : nullptr;
    if (data == nullptr) return false;
    memcpy(data, p.payload.data(), p.payload.size());
    GlobalUnlock(u->block);
    u->l = reinterpret_cast<LPARAM>(u->block);
  }
  return true;
}

/* A window of ours named by a handle that arrived: null when it is none. */
HWND ownWindow(uint32_t target) {
  // The slot is compared first, so a handle that names another process's window is not looked up
  // here. The handle given to IsWindow and returned keeps its slot bits.
  if ((target >> 20) != ipc().slot.load()) return nullptr;
  HWND h = asHandle(target);
  return IsWindow(h) ? h : nullptr;
}

// A rectangle travels as 16 bytes: left, top, right and bottom, each as four bytes with the lowest
// first. Negative values go as two's complement, so -2 is sent as FE FF FF FF, and getRect
// restores the sign through int32_t.
void putRect(std::vector<unsigned char>& out, const RECT& r) {
  for (LONG v : {r.left, r.top, r.right, r.bottom})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
}

bool getRect(const std::vector<unsigned char>& in, RECT* r) {
  if (in.size() != 16) return false;
  LONG v[4];
  for (int k = 0; k < 4; ++k) {
    uint32_t x = 0;
    for (int i = 0; i < 4; ++i) x |= uint32_t{in[static_cast<size_t>(k * 4 + i)]} << (8 * i);
    v[k] = static_cast<LONG>(static_cast<int32_t>(x));
  }
  *r = RECT{v[0], v[1], v[2], v[3]};
  return true;
}

// Each path through this function ends in the single kReply at the bottom, with the number of the
// call, because the asker waits for it. A failure goes into status and must not return early.
void answerCall(Ipc& s, int fd, const Packet& p, uint32_t fromSlot) {
  HWND h = ownWindow(p.target);
  std::vector<unsigned char> out;
  uint64_t result = 0;
  uint64_t extra = 0;
  uint32_t status = 0;
  // Handled ahead of the window check because the target of this call holds only a slot and no
  // window number, so ownWindow could not accept it.
  if (p.msg == kOpFindWindow) {
    // Payload: the class name, a zero, the title (when w is 1).
    const std::string all(p.payload.begin(), p.payload.end());
    // The payload "Main", a zero and "Notes" gives the class Main and the title Notes. Without a
    // zero, substr(0, npos) takes everything as the class. p.w, not the title's length, decides
    // whether a title is compared, so an empty title stays different from none.
    const size_t zero = all.find('\0');
    const std::string cls = all.substr(0, zero);
    const std::string title = zero == std::string::npos ? "" : all.substr(zero + 1);
    t_ownWindowsOnly = true;
    HWND found = FindWindow(cls.c_str(), p.w ? title.c_str() : nullptr);
    t_ownWindowsOnly = false;
    result = exportHandle(found);
  } else if (h == nullptr) {
    // For kOpIsWindow a missing window is a valid answer, status 0 with result 0. For the other
    // operations it is a failure.
    status = p.msg == kOpIsWindow ? 0 : ERROR_INVALID_WINDOW_HANDLE;
  } else {
    switch (p.msg) {
      case kOpIsWindow: result = 1; break;
      case kOpClassName: {
        char b[256];
        const int n = GetClassName(h, b, sizeof b);
        out.assign(b, b + std::max(n, 0));
        result = static_cast<uint64_t>(std::max(n, 0));
        break;
      }
      case kOpWindowText: {
        std::vector<char> b(kMaxText);
        const int n = GetWindowText(h, b.data(), static_cast<int>(b.size()));
        out.assign(b.data(), b.data() + std::max(n, 0));
        result = static_cast<uint64_t>(std::max(n, 0));
        break;
      }
      case kOpThreadProcess:
        // The reply has two number fields: the thread id goes in l and the process id in w.
        // ipcWindowCall hands the second one on as decimal text.
        result = ownThread();
        extra = static_cast<uint64_t>(getpid());
        break;
      case kOpClientRect: {
        RECT r{};
        result = GetClientRect(h, &r);
        putRect(out, r);
        break;
      }
      case kOpShow: result = static_cast<uint64_t>(ShowWindow(h, static_cast<int>(p.w))); break;
      case kOpForeground: result = static_cast<uint64_t>(SetForegroundWindow(h)); break;
      case kOpLastActivePopup: result = exportHandle(GetLastActivePopup(h)); break;
      case kOpParent: result = exportHandle(GetParent(h)); break;
      case kOpAdoptChild:
      case kOpDisownChild: {
        // The child named must be the asker's own window.
        const uint32_t child = static_cast<uint32_t>(p.w);
        // fromSlot comes from the connection's greeting, not from this packet, so a process can
        // have only its own windows adopted or disowned. From slot 3 the child 0x300015 is
        // accepted; from slot 4 the same value is refused, and so is 0x300000, which has no window
        // number.
        if (p.w > 0xFFFFFFFFu || (child >> 20) != fromSlot || (child & 0xFFFFFu) == 0) {
          status = ERROR_INVALID_WINDOW_HANDLE;
        } else if (p.msg == kOpDisownChild) {
          platint::winDisownChild(h, asHandle(child));
          result = 1;
        } else if (platint::winAdoptChild(h, asHandle(child))) {
          result = 1;
        } else {
          status = ERROR_INVALID_WINDOW_HANDLE;
        }
        break;
      }
      case kOpDestroyChild:
        if (platint::winDestroyAsked(h, fromSlot)) result = 1;
        else status = ERROR_ACCESS_DENIED;
        break;
      case kOpInvalidate: {
        RECT r;
        // A payload that is not 16 bytes long, such as an empty one, means no rectangle, and
        // InvalidateRect then gets null and covers the whole client area.
        const bool haveRect = getRect(p.payload, &r);
        result = static_cast<uint64_t>(InvalidateRect(h, haveRect ? &r : nullptr, p.w ? TRUE : FALSE));
        break;
      }
      default: status = ERROR_INVALID_PARAMETER; break;
    }
  }
  Packet r;
  r.type = kReply;
  r.seq = p.seq;
  r.msg = status;
  r.l = result;
  r.w = extra;
  r.payload = std::move(out);
  writePacket(s, fd, r, true);
}

/* A send to every top-level window of ours. */
LRESULT sendToAll(UINT msg, WPARAM w, LPARAM l) {
  // The windows are gathered before anything is sent, because a window procedure may create or
  // destroy windows while it handles the message. For the same reason each handle is checked again
  // just before its turn.
  std::vector<HWND> all;
  EnumWindows(
      [](HWND h, LPARAM out) -> BOOL {
        if (GetParent(h) == nullptr) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  for (HWND h : all)
    if (IsWindow(h)) SendMessage(h, msg, w, l);
  return 0;
}

void answerSend(Ipc& s, int fd, const Packet& p, uint32_t fromSlot) {
  // A low part of 0xFFFF is the mark that ipcBroadcastSend puts in place of a window number. For
  // slot 3 the target is 0x30FFFF, meaning all top-level windows of this process.
  const bool toAll = (p.target & 0xFFFFFu) == 0xFFFFu && (p.target >> 20) == s.slot.load();
  HWND h = toAll ? nullptr : ownWindow(p.target);
  const UINT msg = numberOf(p);
  Unmarshalled u;
  if ((h == nullptr && !toAll) || msg == 0 || !unmarshal(p, msg, &u, true, fromSlot)) {
    // No window received the block, so nobody else would free it. The failure reply is still
    // needed, since the sender waits for one.
    if (u.block != nullptr) GlobalFree(u.block);
    reply(s, fd, p.seq, ERROR_INVALID_WINDOW_HANDLE, 0, {});
    return;
  }
  const LRESULT result =
      toAll ? sendToAll(msg, static_cast<WPARAM>(p.w), u.l) : SendMessage(h, msg, static_cast<WPARAM>(p.w), u.l);
  // The copies made for a raw DDE message may go only now, after the window procedure has
  // returned.
  ddeRawDone(u.raw);
  std::vector<unsigned char> out;
  if (msg == WM_GETTEXT) {
    const size_t n = strnlen(u.out.data(), u.out.size());
    out.assign(u.out.data(), u.out.data() + n);
  }
  reply(s, fd, p.seq, 0, static_cast<uint64_t>(result), std::move(out));
}

/* Whether a message posted by another process may join a queue. System
 * messages whose parameters may be pointers into the sender's memory are
 * refused, as Windows refuses to post them across processes: only the
 * value-only ones (keys, mouse, commands, timers, close and quit), DDE and
 * application or registered messages travel. */
bool postable(UINT msg) {
  // This lets through application messages, registered ones and kFrameMsg (2224, above WM_USER at
  // 1024). The DDE numbers lie below WM_USER and need the line of their own that follows.
  if (msg >= WM_USER) return true;
  // DDE: the ones whose atoms and blocks travel by value.
  if (msg == WM_DDE_TERMINATE || msg == WM_DDE_ACK || msg == WM_DDE_EXECUTE) return true;
  if (msg >= 0x100 && msg <= 0x109) return true;  // keys
  if (msg >= 0x200 && msg <= 0x20E) return true;  // mouse
  switch (msg) {
    case 0x0000:  // WM_NULL
    case 0x0010:  // WM_CLOSE
    case 0x0012:  // WM_QUIT
    case 0x0111:  // WM_COMMAND
    case 0x0112:  // WM_SYSCOMMAND
    case 0x0113:  // WM_TIMER
      return true;
    default:
      return false;
  }
}

void takePost(Ipc& s, const Packet& p, uint32_t fromSlot) {
  if (p.seq != 0) {
    // The answer to a request block: dropped when its wait has ended.
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The entry is looked up but not erased: plat_IpcEndBlock does that. More than one post may
    // therefore answer a block while its owner still waits.
    if (s.blocks.count(p.seq) == 0) {
      fprintf(stderr, "ipc: a late answer to request %u dropped\n", p.seq);
      return;
    }
  }
  HWND h = nullptr;
  if (p.type == kPost) {
    h = ownWindow(p.target);
    if (h == nullptr) return;
  } else if (p.target != ownThread()) {
    return;
  }
  const UINT msg = numberOf(p);
  Unmarshalled u;
  // The order matters: postable runs before unmarshal, so nothing is allocated for a refused
  // message and no pointer into the local u is queued. A post has no reply, so a refusal here is
  // silent to the sender.
  if (msg == 0 || !postable(msg) || !unmarshal(p, msg, &u, false, fromSlot)) return;
  if (!PostMessage(h, msg, static_cast<WPARAM>(p.w), u.l)) {
    fprintf(stderr, "ipc: message 0x%X from another process dropped: the queue is full\n", msg);
    if (u.block != nullptr) GlobalFree(u.block);
    if (isRawDde(msg)) ddeRawDropped(msg, u.l, u.raw);
  }
}

void takeBlock(Ipc& s, int fd, const Packet& p, uint32_t fromSlot) {
  HWND h = ownWindow(p.target);
  const UINT msg = numberOf(p);
  if (h == nullptr || msg == 0 || !postable(msg)) {
    // The sender would otherwise wait for an answer that cannot come.
    Packet refused;
    refused.type = kBlockRefused;
    refused.seq = p.seq;
    writePacket(s, fd, refused, false);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    BlockCopy c;
    c.slot = fromSlot;
    c.seq = p.seq;
    // The address is valid in the sender's process only. Here it serves as a key, by which copyFor
    // finds these bytes again.
    c.address = p.l;
    c.bytes = p.payload;
    // The list keeps at most 16 copies, so a seventeenth pushes out the oldest. Reading or writing
    // that one then fails with ERROR_PARTIAL_COPY.
    s.copies.push_back(std::move(c));
    while (s.copies.size() > kMaxCopies) s.copies.pop_front();
  }
  // The window gets the sender's own address as its lParam and must not follow it as a pointer. It
  // reaches the bytes through ReadProcessMemory and WriteProcessMemory, which work on the copy
  // stored above; that is why the copy is stored before the post.
  PostMessage(h, msg, static_cast<WPARAM>(p.w), static_cast<LPARAM>(p.l));
}

void takeWriteBack(Ipc& s, const Packet& p) {
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.blocks.find(p.seq);
  if (it == s.blocks.end()) {
    fprintf(stderr, "ipc: a late write into request %u dropped\n", p.seq);
    return;
  }
  const uint64_t off = p.w;
  // The room left is found by subtraction, so a huge offset cannot wrap round. In a block of 64
  // bytes, 4 bytes at offset 60 fit exactly and 5 are refused. The copying is done under the lock,
  // so plat_IpcEndBlock cannot end the block in the middle of it.
  if (off > it->second.size || p.payload.size() > it->second.size - off) return;
  memcpy(it->second.address + off, p.payload.data(), p.payload.size());
}

/* The newest copy of the slot's block that holds [address, address+size). */
BlockCopy* copyFor(Ipc& s, uint32_t slot, uint64_t address, size_t size, size_t* offset) {
  // The search runs from the newest copy back, because a sender may reuse an address for a later
  // block. With a copy of 64 bytes at 0x1000, a request for 16 bytes at 0x1010 gives offset 16,
  // while 60 bytes there would pass the end and do not match. The caller must hold the lock as
  // long as it uses the result, since takeBlock may drop the copy.
  for (auto it = s.copies.rbegin(); it != s.copies.rend(); ++it) {
    if (it->slot != slot || address < it->address) continue;
    const uint64_t off = address - it->address;
    if (off > it->bytes.size() || size > it->bytes.size() - off) continue;
    *offset = static_cast<size_t>(off);
    return &*it;
  }
  return nullptr;
}

/* Takes the lock file of a class looked for; -1 when it cannot be had. */
int lockClass(const std::string& path) {
  const int64_t start = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  }();
  for (;;) {
    // The file is opened anew in each round, because the holder removes it when done and a lock on
    // a removed file would keep nobody out.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file of that name (the holder removes it when done)?
      struct stat a, b;
      // Between open and flock the holder may have unlinked the file, and another process may have
      // made a new one under the same name. Comparing inode and device shows whether the locked
      // file is still the one others will open; if not, the round is repeated.
      if (fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        return fd;
      close(fd);
      continue;
    }
    close(fd);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // After 5000 ms the wait is given up. ipcFindWindow then still searches, only without holding
    // the class.
    if (int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000 - start > kClassLockMs) return -1;
    // Another start holds it: wait a little for its window.
    poll(nullptr, 0, 5);
  }
}

// The name is removed before the descriptor is closed, while the lock is still held. The other way
// round, another process could take the lock in between and lose its file. ipcLoopIdle passes the
// map's own key as entry, so entry must not be used after the erase. The caller holds s.lock.
void unlockClass(Ipc& s, const std::string& entry) {
  auto it = s.classLocks.find(entry);
  if (it == s.classLocks.end()) return;
  unlink((s.dir + "/find-" + entry).c_str());
  close(it->second);
  s.classLocks.erase(it);
}

struct MutexRecord {
  int fd = -1;
  std::string path;
};
// Guards both the table of mutexes and g_nextMutex.
std::mutex g_mutexLock;
std::map<uintptr_t, MutexRecord>& mutexes() {
  // The map is made on the heap and not destroyed, so a handle can still be closed while static
  // objects are being torn down at exit.
  static auto& m = *new std::map<uintptr_t, MutexRecord>;
  return m;
}
uintptr_t g_nextMutex = 1;

}  // namespace

/* Marks the blocks that wait for the slot's process (all of them when
 * gone, else the one of seq) as refused, and wakes the waiting loop. */
void refuseBlocks(Ipc& s, uint32_t slot, uint32_t seq, bool gone) {
  bool any = false;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (auto& [number, b] : s.blocks) {
      // Only blocks sent to this very slot are touched, so one process cannot refuse a block that
      // waits for another. Blocks already refused are passed over and cause no second wake-up.
      if (b.slot != slot || b.refused || (!gone && number != seq)) continue;
      b.refused = true;
      any = true;
    }
  }
  // Posted after the lock is released. WM_NULL carries nothing; it only makes the loop turn, so
  // that its owner can ask plat_IpcBlockRefused.
  if (any) PostMessage(nullptr, WM_NULL, 0, 0);
}

bool handlePacket(Ipc& s, int fd, Packet& p) {
  // The sender's slot is copied out under the lock, and the lock is released before the dispatch
  // below. The handlers may run window procedures, during which connections can come and go, and
  // the Conn pointer would no longer be valid.
  uint32_t fromSlot = 0;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Conn* c = connByFd(s, fd);
    if (c == nullptr) return false;
    if (p.type == kHello) {
      // Once per connection: a process does not change its slot.
      if (c->hello || p.l == 0 || p.l > 4095 || p.l == s.slot.load()) return false;
      c->slot = static_cast<uint32_t>(p.l);
      c->pid = static_cast<pid_t>(p.w);
      c->hello = true;
      return true;
    }
    if (!c->hello) return false;  // a greeting comes first
    fromSlot = c->slot;
  }
  switch (p.type) {
    case kReply: {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      // An answer is kept only while its number is awaited; otherwise replies would collect
      // entries that nobody takes out.
      if (s.awaitedFd.count(p.seq) != 0) s.replies[p.seq] = std::move(p);  // else late: dropped
      return true;
    }
    case kCall: answerCall(s, fd, p, fromSlot); return true;
    case kSend: answerSend(s, fd, p, fromSlot); return true;
    case kPost:
    case kThreadPost: takePost(s, p, fromSlot); return true;
    case kBlockPost: takeBlock(s, fd, p, fromSlot); return true;
    case kWriteBack: takeWriteBack(s, p); return true;
    case kBlockRefused: refuseBlocks(s, fromSlot, p.seq, false); return true;
    case kDde: {
      Packet r = ddeServe(p, fromSlot);
      r.type = kReply;
      r.seq = p.seq;
      writePacket(s, fd, r, true);
      return true;
    }
    case kDdeNote: ddeNote(p, fromSlot); return true;
    // Only an unknown type ends the connection here. A message that its handler refuses still
    // counts as handled, and the connection stays.
    default: return false;
  }
}

}  // namespace platipc

using namespace platipc;

namespace platint {

// A slot of 0 marks a handle in its short local form. The handle 0x300015 is remote for the
// process in slot 5 and local for the one in slot 3.
bool ipcIsRemote(HWND window) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(window);
  if (v > 0xFFFFFFFFu || !ipcActive()) return false;
  const uint32_t slot = static_cast<uint32_t>(v >> 20);
  return slot != 0 && slot != ipcSlot();
}

LRESULT ipcSendMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  Ipc& s = ipc();
  Packet p;
  p.type = kSend;
  p.target = exportHandle(window);
  if (!marshal(p, message, w, l, true)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Packet answer;
  int timeout;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    timeout = static_cast<int>(s.sendTimeout);
  }
  if (!request(p.target >> 20, p, &answer, timeout)) return 0;
  // The sender's copies are released only after the request succeeded; the early return above
  // leaves them with the caller.
  if (isRawDde(message)) ddeRawSent(message, l, true);
  // The payload has no terminator, and w counts the room including one. With w 10 and an answer of
  // 20 bytes, 9 are copied, the tenth becomes zero and the result is 9.
  if (message == WM_GETTEXT && l != 0 && w > 0) {
    const size_t n = std::min<size_t>(answer.payload.size(), w - 1);
    memcpy(reinterpret_cast<char*>(l), answer.payload.data(), n);
    reinterpret_cast<char*>(l)[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  return static_cast<LRESULT>(answer.l);
}

BOOL ipcPostMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  Ipc& s = ipc();
  Packet p;
  p.type = kPost;
  p.target = exportHandle(window);
  if (!marshal(p, message, w, l, false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int fd = connectSlot(s, p.target >> 20);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // TRUE means that the message was written to the connection. Whether a window took it is not
  // known here, because takePost sends nothing back.
  if (!writePacket(s, fd, p, false)) return FALSE;
  if (isRawDde(message)) ddeRawSent(message, l, false);
  return TRUE;
}

void ipcBroadcastSend(UINT message, WPARAM w, LPARAM l) {
  Ipc& s = ipc();
  if (!ipcActive()) return;
  int timeout;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    timeout = static_cast<int>(s.sendTimeout);
  }
  // The processes are asked one after another and the answers are not used. A process that does
  // not answer costs up to the whole timeout, so with 5000 ms and three such processes the call
  // can take about 15 seconds.
  for (uint32_t slot : liveSlots(s)) {
    if (slot == ipcSlot()) continue;
    Packet p;
    p.type = kSend;
    p.target = (slot << 20) | 0xFFFFu;
    if (!marshal(p, message, w, l, true)) return;
    Packet answer;
    request(slot, p, &answer, timeout);
  }
}

intptr_t ipcWindowCall(HWND window, uint32_t op, uint64_t w, uint64_t l, std::string* text, bool* ok) {
  Packet p;
  p.type = kCall;
  p.target = exportHandle(window);
  p.msg = op;
  p.w = w;
  p.l = l;
  if (text != nullptr) p.payload.assign(text->begin(), text->end());
  Packet answer;
  *ok = request(p.target >> 20, p, &answer, static_cast<int>(ipc().sendTimeout));
  if (!*ok) return 0;
  if (text != nullptr) text->assign(answer.payload.begin(), answer.payload.end());
  // The return value has room for one number only, so the process id from answer.w takes the place
  // of the payload in text, written in decimal.
  if (op == kOpThreadProcess && text != nullptr) *text = std::to_string(answer.w);
  return static_cast<intptr_t>(answer.l);
}

HWND ipcFindWindow(const char* className, const char* title) {
  Ipc& s = ipc();
  if (!ipcActive() || t_ownWindowsOnly || className == nullptr || IS_INTRESOURCE(className)) return nullptr;
  const std::string entry = escapedName("win-", className);
  if (entry.empty()) return nullptr;
  int lockFd = -1;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The class is not locked again when an earlier search left it locked by this process. flock
    // treats a second open of the file as another holder, so the process would wait for itself
    // until the time limit.
    if (s.classLocks.count(entry) == 0) lockFd = lockClass(s.dir + "/find-" + entry);
  }
  // Read after the lock was taken: a start that held the class before us writes its entry before
  // it lets go, so its window is seen here.
  const uint32_t slot = readEntry(s.dir, entry);
  HWND found = nullptr;
  if (slot != 0 && slot != ipcSlot()) {
    Packet p;
    p.type = kCall;
    p.target = slot << 20;
    p.msg = kOpFindWindow;
    p.w = title != nullptr;
    p.payload.assign(className, className + strlen(className));
    if (title != nullptr) {
      p.payload.push_back('\0');
      p.payload.insert(p.payload.end(), title, title + strlen(title));
    }
    Packet answer;
    if (request(slot, p, &answer, static_cast<int>(s.sendTimeout)) && answer.l != 0) found = asHandle(answer.l);
  }
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (lockFd >= 0) {
    // When a window was found, or this process no longer takes part, there is nothing to keep
    // others waiting for. Otherwise the lock stays in classLocks until ipcTopLevelMade or
    // ipcLoopIdle lets it go.
    if (found != nullptr || !s.active) {
      unlink((s.dir + "/find-" + entry).c_str());
      close(lockFd);
    } else {
      s.classLocks[entry] = lockFd;  // ours to make, until the loop waits
    }
  }
  return found;
}

bool ipcChildMade(HWND child, HWND parent) {
  bool ok = false;
  const intptr_t r = ipcWindowCall(parent, kOpAdoptChild, exportHandle(child), 0, nullptr, &ok);
  return ok && r == 1;
}

void ipcChildGone(HWND child, HWND parent) {
  // Told without waiting for the answer: a parent's process that is busy
  // or stopped does not hold up the destruction (its answer is dropped).
  Ipc& s = ipc();
  Packet p;
  p.type = kCall;
  p.target = exportHandle(parent);
  p.msg = kOpDisownChild;
  p.w = exportHandle(child);
  const int fd = connectSlot(s, p.target >> 20);
  if (fd < 0) return;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    p.seq = newSeq(s);
  }
  writePacket(s, fd, p, false);
}

void ipcDestroyForeignChild(HWND child) {
  bool ok = false;
  ipcWindowCall(child, kOpDestroyChild, 0, 0, nullptr, &ok);
}

void ipcTopLevelMade(HWND window, const char* className) {
  Ipc& s = ipc();
  if (!ipcActive() || className == nullptr || IS_INTRESOURCE(className)) return;
  const std::string entry = escapedName("win-", className);
  if (entry.empty()) return;
  std::lock_guard<std::recursive_mutex> g(s.lock);
  {
    DirLock lock(s.dir);
    if (writeEntry(s.dir, entry, s.slot.load())) s.published.insert(entry);
  }
  // The class is let go only after the entry has been written. A start waiting in lockClass then
  // finds this window instead of making a second one.
  unlockClass(s, entry);
}

void ipcTopLevelGone(HWND window, const char* className) {
  Ipc& s = ipc();
  if (!ipcActive() || className == nullptr) return;
  const std::string entry = escapedName("win-", className);
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.published.erase(entry) == 0) return;
  DirLock lock(s.dir);
  // Another process may have written its own slot into the entry since we published it. The file
  // is removed only if it still names our slot; the directory lock keeps it from changing between
  // the reading and the removal.
  if (readEntry(s.dir, entry) == s.slot.load()) unlink((s.dir + "/" + entry).c_str());
}

void ipcLoopIdle() {
  Ipc& s = ipc();
  if (!ipcActive()) return;
  std::lock_guard<std::recursive_mutex> g(s.lock);
  while (!s.classLocks.empty()) unlockClass(s, s.classLocks.begin()->first);
}

// The return value tells whether the handle is of a kind made here, and *result is the outcome of
// closing it. A process handle holds nothing but a slot number, so there is nothing to release.
bool ipcCloseHandle(HANDLE handle, BOOL* result) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & ~kIdMask) == kProcessTag) {
    *result = TRUE;
    return true;
  }
  if ((v & ~kIdMask) != kMutexTag) return false;
  MutexRecord rec;
  {
    std::lock_guard<std::mutex> g(g_mutexLock);
    auto it = mutexes().find(v);
    if (it == mutexes().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      *result = FALSE;
      return true;
    }
    rec = it->second;
    mutexes().erase(it);
  }
  if (rec.fd >= 0) {
    // CreateMutex opens and locks the file under the same directory lock. Without it, a process
    // could open the file between the test for other holders and the unlink, and would then hold a
    // lock on a file that has lost its name.
    const std::string dir = rec.path.substr(0, rec.path.rfind('/'));
    DirLock lock(dir);
    // The last holder removes the name.
    if (flock(rec.fd, LOCK_EX | LOCK_NB) == 0) unlink(rec.path.c_str());
    close(rec.fd);
  }
  *result = TRUE;
  return true;
}

}  // namespace platint

extern "C" {

PLAT_API DWORD GetCurrentThreadId(void) { return ownThread(); }

PLAT_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  if (platint::ipcIsRemote(window)) {
    bool ok = false;
    std::string pid;
    const intptr_t thread = platint::ipcWindowCall(window, kOpThreadProcess, 0, 0, &pid, &ok);
    if (!ok) return 0;
    if (processId != nullptr) *processId = static_cast<DWORD>(strtoul(pid.c_str(), nullptr, 10));
    return static_cast<DWORD>(thread);
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return ownThread();
}

PLAT_API BOOL PostThreadMessage(DWORD thread, UINT message, WPARAM w, LPARAM l) {
  const uint32_t slot = thread >> 20;
  if ((thread & 0xFFFFFu) != 1u) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  // Slot 0 is accepted only while this process has no slot itself. In slot 3, the id 0x300001 goes
  // to our own queue, while 0x1 is refused as an unknown thread.
  if (slot == 0 || slot == platint::ipcSlot()) {
    if (slot != platint::ipcSlot()) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    return PostMessage(nullptr, message, w, l);
  }
  if (!platint::ipcActive()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  Ipc& s = ipc();
  Packet p;
  p.type = kThreadPost;
  p.target = thread;
  if (!marshal(p, message, w, l, false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    // A post to the thread of a process whose request block was read or
    // written answers that block.
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The newest block still due is answered first and its mark is cleared. If blocks 7 and 9 of
    // that process were both read, the first post answers 9, the second 7, and a third goes out
    // with number 0 as an ordinary post.
    for (auto it = s.copies.rbegin(); it != s.copies.rend(); ++it)
      if (it->slot == slot && it->answerDue) {
        p.seq = it->seq;
        it->answerDue = false;
        break;
      }
  }
  const int fd = connectSlot(s, slot);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  if (!writePacket(s, fd, p, false)) return FALSE;
  if (isRawDde(message)) ddeRawSent(message, l, false);
  return TRUE;
}

PLAT_API DWORD plat_IpcPostBlock(HWND window, UINT message, WPARAM w, void* block, DWORD size) {
  if (!platint::ipcIsRemote(window) || (block == nullptr && size != 0) || size > PLAT_ENVELOPE_MAX_PAYLOAD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Ipc& s = ipc();
  Packet p;
  p.type = kBlockPost;
  p.target = exportHandle(window);
  p.name = nameOf(message);
  p.msg = message;
  p.w = w;
  p.l = reinterpret_cast<uintptr_t>(block);
  const auto* b = static_cast<const unsigned char*>(block);
  p.payload.assign(b, b + size);
  p.seq = newSeq(s);
  const int fd = connectSlot(s, p.target >> 20);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // Entered before the packet is written, because an answer may arrive at once and one with an
    // unknown number is dropped. From here on takeWriteBack may write into the caller's memory, so
    // the block must stay allocated until plat_IpcEndBlock.
    s.blocks[p.seq] = WaitingBlock{static_cast<unsigned char*>(block), size, p.target >> 20, false};
  }
  if (!writePacket(s, fd, p, false)) {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.blocks.erase(p.seq);
    return 0;
  }
  return p.seq;
}

PLAT_API void plat_IpcEndBlock(DWORD sequence) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.blocks.erase(sequence);
}

PLAT_API BOOL plat_IpcBlockRefused(DWORD sequence) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.blocks.find(sequence);
  // FALSE also covers a number that is unknown or whose wait has ended, so it does not prove that
  // the receiver has the block.
  return it != s.blocks.end() && it->second.refused ? TRUE : FALSE;
}

PLAT_API DWORD plat_IpcWindowPeer(HWND window) {
  if (!platint::ipcIsRemote(window)) return 0;
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Conn* c = connBySlot(s, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) >> 20));
  return c != nullptr && c->pid > 0 ? static_cast<DWORD>(c->pid) : 0;
}

PLAT_API HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Only processes with a connection that has sent its greeting can be opened. The handle holds
  // the slot rather than the process id, because the copies of blocks are kept by slot.
  for (const Conn& c : s.conns)
    if (c.hello && static_cast<DWORD>(c.pid) == processId)
      return reinterpret_cast<HANDLE>(kProcessTag | (uintptr_t{c.slot} << 4));
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

PLAT_API BOOL ReadProcessMemory(HANDLE process, const void* address, void* out, size_t size, size_t* done) {
  if (done != nullptr) *done = 0;
  const uintptr_t v = reinterpret_cast<uintptr_t>(process);
  if ((v & ~kIdMask) != kProcessTag || (out == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  size_t off = 0;
  // The bytes come from the copy made when the block arrived, together with our own later writes
  // to it, not from the other process. A range that runs past the end of the block fails as a
  // whole, with *done left at 0.
  BlockCopy* c = copyFor(s, static_cast<uint32_t>((v & kIdMask) >> 4), reinterpret_cast<uintptr_t>(address), size, &off);
  if (c == nullptr) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  if (size != 0) memcpy(out, c->bytes.data() + off, size);
  c->answerDue = true;
  if (done != nullptr) *done = size;
  return TRUE;
}

PLAT_API BOOL WriteProcessMemory(HANDLE process, void* address, const void* data, size_t size, size_t* done) {
  if (done != nullptr) *done = 0;
  const uintptr_t v = reinterpret_cast<uintptr_t>(process);
  if ((v & ~kIdMask) != kProcessTag || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Ipc& s = ipc();
  const uint32_t slot = static_cast<uint32_t>((v & kIdMask) >> 4);
  Packet p;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    size_t off = 0;
    BlockCopy* c = copyFor(s, slot, reinterpret_cast<uintptr_t>(address), size, &off);
    if (c == nullptr) {
      SetLastError(ERROR_PARTIAL_COPY);
      return FALSE;
    }
    // Our copy is changed first, so a later ReadProcessMemory sees the new bytes. The packet is
    // also filled under the lock, since the copy may be dropped once it is released; the sending
    // follows outside it.
    if (size != 0) memcpy(c->bytes.data() + off, data, size);
    c->answerDue = true;
    p.type = kWriteBack;
    p.seq = c->seq;
    p.w = off;
    const auto* b = static_cast<const unsigned char*>(data);
    p.payload.assign(b, b + size);
  }
  const int fd = connectSlot(s, slot);
  if (fd < 0 || !writePacket(s, fd, p, true)) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  if (done != nullptr) *done = size;
  return TRUE;
}

PLAT_API HANDLE CreateMutex(void* attributes, BOOL initialOwner, const char* name) {
  MutexRecord rec;
  bool existed = false;
  if (name != nullptr && name[0] != '\0') {
    const std::string dir = plat_IpcDirectory();
    const std::string entry = escapedName("mutex-", name);
    if (entry.empty() || !checkDirectory(dir, true)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    rec.path = dir + "/" + entry;
    // Held from the open to the end of this block, so that creators take turns. The first gets the
    // exclusive lock, finds itself alone and changes to a shared one; the next then fails the
    // exclusive test and reports that the name existed.
    DirLock lock(dir);
    rec.fd = open(rec.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (rec.fd < 0) {
      platint::setErrorFromErrno(errno);
      return nullptr;
    }
    // Every holder keeps a shared lock; the first finds no one else there.
    existed = flock(rec.fd, LOCK_EX | LOCK_NB) != 0;
    if (flock(rec.fd, LOCK_SH) != 0) {
      close(rec.fd);
      platint::setErrorFromErrno(errno);
      return nullptr;
    }
  }
  uintptr_t h;
  {
    std::lock_guard<std::mutex> g(g_mutexLock);
    h = kMutexTag | (g_nextMutex++ << 4);
    mutexes()[h] = rec;
  }
  // Set on success too: a caller tells a new mutex from an existing one by the last error, so an
  // older value must not remain. An unnamed mutex has no file and reports ERROR_SUCCESS.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

PLAT_API BOOL ReleaseMutex(HANDLE mutex) {
  std::lock_guard<std::mutex> g(g_mutexLock);
  // Only checks that the handle is known. The shared lock on the name belongs to the open handle
  // and ends in ipcCloseHandle, not here.
  return mutexes().count(reinterpret_cast<uintptr_t>(mutex)) != 0 ? TRUE : FALSE;
}

}  // extern "C"
