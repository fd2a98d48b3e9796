/* The sockets of the message exchange: this process's listening socket
 * (AF_UNIX, SOCK_SEQPACKET), one connection per other process (made by
 * whichever side first needs it, used both ways), reading and writing
 * envelopes (a payload larger than one packet follows in further packets),
 * and the wait of the message loop: poll() on the sockets and on an event
 * that other threads of this process signal when they post. Envelopes that
 * arrive are handled here: posts join the queue, sends and window services
 * are answered at once, answers are kept for the wait that asked. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "ipc_internal.h"
#include "tarvexplat/winui.h"

namespace platipc {

namespace {

// Bytes of one packet: a payload beyond it follows in further packets.
constexpr size_t kChunk = 60000;
// How long the rest of a message that has begun may take to arrive, and a
// full socket to drain, before the connection is given up.
constexpr int kRestMs = 5000;
// Packets read from one connection before the others get their turn.
constexpr int kBurst = 64;

int64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

bool peerUidOk(Ipc& s, int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  const long long want = s.peerUid >= 0 ? s.peerUid : static_cast<long long>(geteuid());
  if (static_cast<long long>(cred.uid) != want) {
    ++s.refused;
    fprintf(stderr, "ipc: a process of user %u refused\n", static_cast<unsigned>(cred.uid));
    return false;
  }
  return true;
}

/* The process at the other end of a connection (0 when unknown). */
pid_t peerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

/* Waits until fd takes more bytes; false after the limit. */
bool waitWritable(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    const int rc = poll(&p, 1, ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 && (p.revents & POLLOUT) != 0;
  }
}

}  // namespace

Ipc& ipc() {
  static Ipc& s = *new Ipc;  // lives as long as the process
  return s;
}

Conn* connByFd(Ipc& s, int fd) {
  for (Conn& c : s.conns)
    if (c.fd == fd) return &c;
  return nullptr;
}

Conn* connBySlot(Ipc& s, uint32_t slot) {
  for (Conn& c : s.conns)
    if (c.slot == slot && c.hello) return &c;
  return nullptr;
}

void closeConn(Ipc& s, int fd) {
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = std::find_if(s.conns.begin(), s.conns.end(), [fd](const Conn& c) { return c.fd == fd; });
  if (it == s.conns.end()) return;
  const uint32_t slot = it->hello ? it->slot : 0;
  s.conns.erase(it);
  close(fd);
  // The last connection to a process: its conversations end.
  if (slot != 0 && connBySlot(s, slot) == nullptr) s.lostSlots.push_back(slot);
  // Whoever waits for an answer over this connection gets a failure.
  for (auto& [seq, from] : s.awaitedFd) {
    if (from != fd) continue;
    Packet fail;
    fail.type = kReply;
    fail.seq = seq;
    fail.msg = ERROR_INVALID_WINDOW_HANDLE;
    s.replies[seq] = std::move(fail);
  }
}

bool writePacket(Ipc& s, int fd, const Packet& m, bool mayWait) {
  const std::vector<unsigned char> bytes = encode(m);
  if (bytes.empty()) return false;
  std::lock_guard<std::mutex> writing(s.writeLock);
  size_t off = 0;
  while (off < bytes.size()) {
    const size_t n = std::min(kChunk, bytes.size() - off);
    const ssize_t rc = send(fd, bytes.data() + off, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc == static_cast<ssize_t>(n)) {
      off += n;
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full queue refuses a post; the rest of a message that has begun
      // must follow, or the connection is given up.
      if (off == 0 && !mayWait) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
      }
      if (waitWritable(fd, kRestMs)) continue;
    }
    closeConn(s, fd);  // a broken connection, or a message cut short
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

/* Reads one envelope: 1 read, 0 nothing there, -1 the connection ended or
 * sent something malformed. */
int readPacket(int fd, Packet* out) {
  // One buffer for the thread: nothing is called back while it is in use.
  thread_local std::vector<unsigned char> buf(kChunk + 1024);
  ssize_t n;
  do {
    n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  if (n == 0) return -1;
  if (static_cast<size_t>(n) > buf.size()) return -1;  // larger than any packet we send
  Head h;
  size_t head = 0;
  if (decodeHead(buf.data(), static_cast<size_t>(n), &h, &head) != 0) return -1;
  const size_t have = static_cast<size_t>(n) - head;
  if (have > h.payloadSize) return -1;
  out->type = h.type;
  out->seq = h.seq;
  out->target = h.target;
  out->name = std::move(h.name);
  out->msg = h.msg;
  out->w = h.w;
  out->l = h.l;
  out->payload.assign(buf.data() + head, buf.data() + n);
  // The rest of the payload follows in packets of its own.
  while (out->payload.size() < h.payloadSize) {
    pollfd p{fd, POLLIN, 0};
    const int rc = poll(&p, 1, kRestMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return -1;
    n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0 || static_cast<size_t>(n) > buf.size()) return -1;
    if (out->payload.size() + static_cast<size_t>(n) > h.payloadSize) return -1;
    out->payload.insert(out->payload.end(), buf.data(), buf.data() + n);
  }
  return 1;
}

int connectSlot(Ipc& s, uint32_t slot) {
  if (slot == 0 || slot == s.slot.load()) return -1;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (Conn* c = connBySlot(s, slot)) return c->fd;
  }
  const std::string path = s.dir + "/" + socketName(slot);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    // A socket nobody listens on belongs to a process that died.
    if (slotLeftBehind(s.dir, slot)) {
      DirLock lock(s.dir);
      if (!slotAlive(s.dir, slot)) removeSlotEntries(s.dir, slot, true);
    }
    return -1;
  }
  if (!peerUidOk(s, fd)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // The peer's process is known at once, so that OpenProcess finds it
    // when its requests come back over this connection.
    s.conns.push_back(Conn{fd, slot, peerPid(fd), true});
  }
  Packet hello;
  hello.type = kHello;
  hello.w = static_cast<uint64_t>(getpid());
  hello.l = s.slot.load();
  if (!writePacket(s, fd, hello, true)) return -1;
  return fd;
}

void acceptAll(Ipc& s) {
  for (;;) {
    int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!peerUidOk(s, fd)) {
      close(fd);
      continue;
    }
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.conns.push_back(Conn{fd, 0, 0, false});
  }
}

bool pollOnce(int timeoutMs, bool withDisplay) {
  Ipc& s = ipc();
  if (s.active && ddeDrain()) return true;
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.active) return false;
    fds.push_back(pollfd{s.wakeFd, POLLIN, 0});
    fds.push_back(pollfd{s.listenFd, POLLIN, 0});
    for (const Conn& c : s.conns) fds.push_back(pollfd{c.fd, POLLIN, 0});
  }
  // The display's events are read by the window loop once this returns;
  // only the loop's own wait looks at them (a pump that counted them would
  // never end, since nothing here reads them).
  const int display = withDisplay ? platint::winDisplayFd() : -1;
  if (display >= 0) fds.push_back(pollfd{display, POLLIN, 0});
  int rc;
  do {
    rc = poll(fds.data(), fds.size(), timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return false;
  bool any = false;
  if (fds[0].revents & POLLIN) {
    uint64_t v;
    while (read(s.wakeFd, &v, sizeof v) > 0) {
    }
    any = true;
  }
  if (fds[1].revents & POLLIN) {
    acceptAll(s);
    any = true;  // what the new connections bring is read on the next turn
  }
  const size_t conns = fds.size() - (display >= 0 ? 1 : 0);
  if (display >= 0 && fds.back().revents != 0) any = true;
  for (size_t i = 2; i < conns; ++i) {
    if (fds[i].revents == 0) continue;
    for (int k = 0; k < kBurst; ++k) {
      {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (!s.active || connByFd(s, fds[i].fd) == nullptr) break;  // closed meanwhile
      }
      Packet p;
      const int got = readPacket(fds[i].fd, &p);
      if (got == 0) break;
      if (got < 0) {
        closeConn(s, fds[i].fd);
        any = true;
        break;
      }
      any = true;
      if (!handlePacket(s, fds[i].fd, p)) {
        closeConn(s, fds[i].fd);
        break;
      }
    }
  }
  if (ddeDrain()) any = true;
  return any;
}

std::vector<uint32_t> liveSlots(Ipc& s) {
  std::vector<uint32_t> out;
  DIR* d = opendir(s.dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] != 'p' || n[1] != '-' || strlen(n) != 5) continue;
    char* end = nullptr;
    const unsigned long v = strtoul(n + 2, &end, 16);
    if (end != nullptr && *end == '\0' && v >= 1 && v <= 4095) out.push_back(static_cast<uint32_t>(v));
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool awaitReply(uint32_t seq, int fd, int timeoutMs, Packet* out) {
  Ipc& s = ipc();
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.awaitedFd[seq] = fd;
  }
  const int64_t deadline = nowMs() + timeoutMs;
  bool got = false;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      auto it = s.replies.find(seq);
      if (it != s.replies.end()) {
        *out = std::move(it->second);
        s.replies.erase(it);
        got = true;
        break;
      }
      if (!s.active) break;
    }
    const int64_t left = deadline - nowMs();
    if (left <= 0) break;
    pollOnce(static_cast<int>(left));
  }
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.awaitedFd.erase(seq);
  return got;
}

uint32_t newSeq(Ipc& s) {
  std::lock_guard<std::recursive_mutex> g(s.lock);
  uint32_t seq = s.nextSeq++;
  if (s.nextSeq == 0) s.nextSeq = 1;
  return seq;
}

bool request(uint32_t slot, Packet& m, Packet* answer, int timeoutMs) {
  Ipc& s = ipc();
  int fd = connectSlot(s, slot);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  m.seq = newSeq(s);
  if (!writePacket(s, fd, m, true)) {
    // The connection may have ended since it was last used: once more on a
    // new one (which finds a dead process and removes its entries).
    fd = connectSlot(s, slot);
    if (fd < 0 || !writePacket(s, fd, m, true)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
  if (!awaitReply(m.seq, fd, timeoutMs, answer)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (answer->msg != 0) {
    SetLastError(answer->msg);
    return false;
  }
  return true;
}

void reply(Ipc& s, int fd, uint32_t seq, uint32_t status, uint64_t result, std::vector<unsigned char> payload) {
  Packet r;
  r.type = kReply;
  r.seq = seq;
  r.msg = status;
  r.l = result;
  r.payload = std::move(payload);
  writePacket(s, fd, r, true);
}

}  // namespace platipc

using namespace platipc;

namespace platint {

bool ipcActive() { return ipc().active.load(std::memory_order_relaxed); }

uint32_t ipcSlot() { return ipc().slot.load(std::memory_order_relaxed); }

void ipcPump() {
  if (!ipcActive()) return;
  while (pollOnce(0)) {
  }
}

bool ipcWait(int timeoutMs) {
  if (!ipcActive()) return false;
  return pollOnce(timeoutMs, true);
}

void ipcWake() {
  Ipc& s = ipc();
  if (!s.active.load(std::memory_order_relaxed)) return;
  if (std::this_thread::get_id() == s.loopThread) return;  // it is not waiting
  const uint64_t one = 1;
  ssize_t rc = write(s.wakeFd, &one, sizeof one);
  (void)rc;
}

}  // namespace platint

extern "C" {

PLAT_API void plat_IpcSetDirectory(const char* path) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.haveOverride = path != nullptr;
  s.dirOverride = path ? path : "";
}

PLAT_API const char* plat_IpcDirectory(void) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.active) return s.dir.c_str();
  s.shownDir = s.haveOverride ? s.dirOverride : defaultDirectory();
  return s.shownDir.c_str();
}

PLAT_API BOOL plat_IpcStart(void) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.active) return TRUE;
  std::string dir = s.haveOverride ? s.dirOverride : defaultDirectory();
  if (!checkDirectory(dir, true)) {
    fprintf(stderr, "ipc: directory \"%s\" refused (not ours, open to others, or a link)\n", dir.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int slotFd = -1;
  const uint32_t slot = claimSlot(dir, &slotFd);
  if (slot == 0) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  int listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir + "/" + socketName(slot);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  if (listenFd < 0 || wakeFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd, 64) != 0) {
    const int err = errno;
    if (listenFd >= 0) close(listenFd);
    if (wakeFd >= 0) close(wakeFd);
    {
      DirLock lock(dir);
      removeSlotEntries(dir, slot, true);
    }
    close(slotFd);
    platint::setErrorFromErrno(err);
    return FALSE;
  }
  s.dir = dir;
  s.slotFd = slotFd;
  s.listenFd = listenFd;
  s.wakeFd = wakeFd;
  s.refused = 0;
  s.slot = slot;
  s.loopThread = std::this_thread::get_id();
  s.active = true;
  // Top-level windows made before are found by their class from now on.
  EnumWindows(
      [](HWND h, LPARAM) -> BOOL {
        char cls[256];
        if (GetParent(h) == nullptr && GetClassName(h, cls, sizeof cls) > 0) platint::ipcTopLevelMade(h, cls);
        return TRUE;
      },
      0);
  return TRUE;
}

PLAT_API void plat_IpcStop(void) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!s.active) return;
  ddeReset();
  s.active = false;
  for (Conn& c : s.conns) close(c.fd);
  s.conns.clear();
  for (auto& [entry, fd] : s.classLocks) {
    unlink((s.dir + "/find-" + entry).c_str());
    close(fd);
  }
  s.classLocks.clear();
  close(s.listenFd);
  close(s.wakeFd);
  {
    DirLock lock(s.dir);
    removeSlotEntries(s.dir, s.slot, true);
  }
  close(s.slotFd);
  s.listenFd = s.wakeFd = s.slotFd = -1;
  s.slot = 0;
  s.replies.clear();
  s.awaitedFd.clear();
  s.blocks.clear();
  s.copies.clear();
  s.published.clear();
  s.lostSlots.clear();
}

PLAT_API BOOL plat_IpcActive(void) { return ipc().active ? TRUE : FALSE; }

PLAT_API UINT plat_IpcSlot(void) { return ipc().slot.load(); }

PLAT_API void plat_IpcSetSendTimeout(DWORD ms) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.sendTimeout = ms == 0 ? 1 : (ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
}

PLAT_API void plat_IpcSetPeerUid(long long uid) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.peerUid = uid;
}

PLAT_API int plat_IpcRefusedPeers(void) {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.refused;
}

}  // extern "C"
