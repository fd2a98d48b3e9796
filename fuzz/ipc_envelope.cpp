// Envelopes between processes under hostile bytes. Each input is a list of
// packets (a 16-bit little-endian length, then the bytes): each is decoded
// alone (and what decodes is encoded again and must give the same bytes),
// then all are sent, after a greeting, over a connection to this process's
// own socket and handled as another process's would be: posts, sends,
// window services, request blocks and write-backs to a window of ours, DDE
// requests and notices to a DDE server of ours ("FUZZ", topic "T"; its
// conversations are numbered from 1 again with each input, so that the
// seeds' conversation 1 is the one their connect made) and raw DDE
// messages.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvexplat.h"

namespace {

// Packets of one input that are sent; the rest is decoded only.
constexpr int kMaxPackets = 16;

std::string g_dir;
HWND g_window = nullptr;

// The window keeps a short text (the answers this target never reads stay
// small, so that the socket does not fill); nothing that arrives closes or
// destroys it.
LRESULT windowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) {
    const std::string text = l != 0 ? std::string(reinterpret_cast<const char*>(l)).substr(0, 32) : std::string();
    return DefWindowProc(h, msg, w, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // A window shown from outside is painted (validated), or its paint
  // would come out of the queue for ever.
  if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || msg == WM_PAINT) return DefWindowProc(h, msg, w, l);
  // What raw DDE hands over is freed as a DDE window would.
  if (msg == WM_DDE_EXECUTE) GlobalFree(reinterpret_cast<HGLOBAL>(l));
  if (msg == WM_DDE_ACK) {
    uintptr_t lo = 0, hi = 0;
    if (UnpackDDElParam(WM_DDE_ACK, l, &lo, &hi)) {
      FreeDDElParam(WM_DDE_ACK, l);
      if (hi >= 0xC000 && hi <= 0xFFFF) GlobalDeleteAtom(static_cast<ATOM>(hi));
    } else {
      if (LOWORD(l) != 0) GlobalDeleteAtom(LOWORD(l));
      if (HIWORD(l) != 0) GlobalDeleteAtom(HIWORD(l));
    }
  }
  return 0;
}

DWORD g_dde = 0;
HSZ g_service = nullptr, g_topic = nullptr;

HDDEDATA ddeCallback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
  switch (type) {
    case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(hsz1 == g_topic ? 1 : 0);
    case XTYP_WILDCONNECT: {
      HSZPAIR pairs[2] = {{g_service, g_topic}, {nullptr, nullptr}};
      return DdeCreateDataHandle(g_dde, pairs, sizeof pairs, 0, nullptr, 0, 0);
    }
    case XTYP_EXECUTE:
    case XTYP_POKE: {
      DWORD size = 0;
      DdeAccessData(data, &size);
      DdeUnaccessData(data);
      return reinterpret_cast<HDDEDATA>(uintptr_t{size > 2 ? DDE_FACK : DDE_FBUSY});
    }
    case XTYP_REQUEST:
    case XTYP_ADVREQ: return DdeCreateDataHandle(g_dde, "answer", 7, 0, hsz2, format, 0);
    case XTYP_ADVSTART: return reinterpret_cast<HDDEDATA>(1);
    default: return nullptr;
  }
}

void startDde() {
  if (DdeInitialize(&g_dde, ddeCallback, APPCMD_FILTERINITS, 0) != DMLERR_NO_ERROR) abort();
  g_service = DdeCreateStringHandle(g_dde, "FUZZ", CP_WINANSI);
  g_topic = DdeCreateStringHandle(g_dde, "T", CP_WINANSI);
  DdeNameService(g_dde, g_service, nullptr, DNS_REGISTER);
}

void removeScratch() {
  plat_IpcStop();
  const std::string lock = g_dir + "/lock";
  unlink(lock.c_str());
  rmdir(g_dir.c_str());
}

void put(std::vector<unsigned char>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/tarvex-fuzz-ipc-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  g_dir = tmpl;
  plat_IpcSetDirectory(g_dir.c_str());
  if (!plat_IpcStart()) abort();
  g_window = plat_CreateWindow("FuzzTarget", "fuzz", windowProc, nullptr, 0, 0, 10, 10);
  startDde();
  atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat_DdeNumberFromOne();
  std::vector<std::vector<unsigned char>> packets;
  size_t at = 0;
  while (at + 2 <= size && packets.size() < 64) {
    const size_t n = data[at] | (size_t{data[at + 1]} << 8);
    at += 2;
    if (n > size - at) break;
    packets.emplace_back(data + at, data + at + n);
    at += n;
  }
  for (const auto& p : packets) {
    PLAT_ENVELOPE e;
    if (plat_IpcDecodeEnvelope(p.data(), p.size(), &e) != 0) continue;
    std::vector<unsigned char> again(p.size() + 1);
    const size_t n = plat_IpcEncodeEnvelope(&e, again.data(), again.size());
    if (n != p.size() || memcmp(again.data(), p.data(), n) != 0) abort();
  }

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  char name[16];
  snprintf(name, sizeof name, "/p-%03x", plat_IpcSlot());
  const std::string path = g_dir + name;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) abort();
  // The greeting of a process in slot 0xFFE.
  std::vector<unsigned char> hello;
  put(hello, 1, 2);
  put(hello, 0, 4);
  put(hello, 0, 4);
  put(hello, 0, 1);
  put(hello, 0, 4);
  put(hello, 1, 8);
  put(hello, 0xFFE, 8);
  put(hello, 0, 4);
  send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  int sent = 0;
  const uint32_t slot = plat_IpcSlot();
  for (auto p : packets) {
    if (sent++ == kMaxPackets) break;
    // Targets in slot 0xFFF are ours (the seeds do not know our slot).
    if (p.size() >= 10 && p[9] >> 4 == 0xF && p[8] >> 4 == 0xF) {
      p[8] = static_cast<unsigned char>((p[8] & 0x0F) | ((slot & 0xF) << 4));
      p[9] = static_cast<unsigned char>(slot >> 4);
    }
    if (send(fd, p.data(), p.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
  }
  // The end of the connection ends a message that promised more.
  shutdown(fd, SHUT_WR);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessage(&m);  // a paint is validated, or it would come again
    if (m.message == 2224 && m.wParam == 112) GlobalFree(reinterpret_cast<HGLOBAL>(m.lParam));
  }
  close(fd);
  // The end of the connection ends its conversations.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  if (!IsWindow(g_window)) abort();
  int strings = 0, handles = 0, convs = 0;
  plat_DdeCounts(&strings, &handles, &convs);
  // Every data handle went with its transaction, every conversation with
  // the connection; the server's own names stay.
  if (handles != 0 || convs != 0 || strings != 2) abort();
  return 0;
}
