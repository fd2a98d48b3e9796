/* Raw DDE messages between processes and the packed lParams of posted DDE
 * messages. Atoms and memory blocks that a DDE message names travel by
 * value: the receiver gets copies of its own. Who frees what follows the
 * DDE protocol on each side: the atoms of WM_DDE_INITIATE stay the
 * sender's (the receiver's copies go when its window procedure returns);
 * the atoms of the acknowledgement that answers it become the receiver's
 * (the sender's copies go once sent); a command block of WM_DDE_EXECUTE
 * stays the client's until the acknowledgement names it again, which then
 * carries the client's own handle (the server's copy goes with it). */
#include <string.h>

#include "ipc_internal.h"
#include "tarvexplat/dde.h"
#include "tarvexplat/winui.h"

namespace platipc {

namespace {

constexpr uintptr_t kPackedTag = uintptr_t{0x2} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// Blocks remembered on each side until their acknowledgement.
constexpr size_t kMaxBlocks = 256;
// How a posted acknowledgement's second value travels.
enum HighKind : unsigned char { kRaw = 0, kBlock = 1, kAtom = 2 };

struct Raw {
  std::mutex lock;
  std::map<uintptr_t, std::pair<uintptr_t, uintptr_t>> packed;
  uintptr_t nextPacked = 1;
  // Server side: our copy of a command block -> (client's slot, its handle).
  std::deque<std::pair<uintptr_t, std::pair<uint32_t, uint64_t>>> copies;
  // Client side: blocks we sent with WM_DDE_EXECUTE, by the server's slot.
  std::deque<std::pair<uint32_t, uint64_t>> sent;
};

Raw& raw() {
  static Raw& r = *new Raw;  // lives as long as the process
  return r;
}

std::string atomName(ATOM a) {
  if (a == 0) return "";
  char b[256];
  const UINT n = GlobalGetAtomName(a, b, sizeof b);
  return std::string(b, n);
}

void put(std::vector<unsigned char>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putText(std::vector<unsigned char>& out, const std::string& s) {
  put(out, s.size(), 1);
  out.insert(out.end(), s.begin(), s.end());
}

struct In {
  const std::vector<unsigned char>& b;
  size_t at = 0;
  bool ok = true;
  uint64_t u(int n) {
    if (!ok || b.size() - at < static_cast<size_t>(n)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{b[at + static_cast<size_t>(i)]} << (8 * i);
    at += static_cast<size_t>(n);
    return v;
  }
  std::string text() {
    const size_t n = static_cast<size_t>(u(1));
    if (!ok || b.size() - at < n) {
      ok = false;
      return "";
    }
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    at += n;
    for (unsigned char c : s)
      if (c < 0x20) ok = false;
    return s;
  }
};

/* An atom of ours for a name that arrived (0 for none). */
ATOM atomFor(const std::string& name) { return name.empty() ? 0 : GlobalAddAtom(name.c_str()); }

}  // namespace

bool ddeRawOut(Packet& p, UINT msg, LPARAM l, bool sent) {
  Raw& r = raw();
  const uint32_t slot = p.target >> 20;
  switch (msg) {
    case WM_DDE_INITIATE:
      if (!sent) return false;  // always sent
      [[fallthrough]];
    case WM_DDE_TERMINATE:
      if (msg == WM_DDE_TERMINATE) {
        p.l = 0;
        return true;
      }
      putText(p.payload, atomName(LOWORD(l)));
      putText(p.payload, atomName(HIWORD(l)));
      p.l = 0;
      return true;
    case WM_DDE_ACK: {
      if (sent) {
        // The answer to an initiate: the application and topic atoms.
        putText(p.payload, atomName(LOWORD(l)));
        putText(p.payload, atomName(HIWORD(l)));
        p.l = 0;
        return true;
      }
      uintptr_t lo = 0, hi = 0;
      if (!UnpackDDElParam(WM_DDE_ACK, l, &lo, &hi)) return false;
      HighKind kind = kRaw;
      uint64_t value = hi;
      std::string name;
      {
        std::lock_guard<std::mutex> g(r.lock);
        for (const auto& [copy, from] : r.copies)
          if (copy == hi && from.first == slot) {
            kind = kBlock;
            value = from.second;
          }
      }
      if (kind == kRaw && hi >= 0xC000 && hi <= 0xFFFF && !(name = atomName(static_cast<ATOM>(hi))).empty()) {
        kind = kAtom;
        value = 0;
      }
      put(p.payload, lo & 0xFFFF, 2);
      put(p.payload, kind, 1);
      put(p.payload, value, 8);
      putText(p.payload, name);
      p.l = 0;
      return true;
    }
    case WM_DDE_EXECUTE: {
      if (sent) return false;  // always posted
      HGLOBAL block = reinterpret_cast<HGLOBAL>(l);
      const size_t n = GlobalSize(block);
      const void* data = GlobalLock(block);
      if (data == nullptr || n > PLAT_ENVELOPE_MAX_PAYLOAD - 1024) {
        if (data != nullptr) GlobalUnlock(block);
        return false;
      }
      const auto* b = static_cast<const unsigned char*>(data);
      p.payload.assign(b, b + n);
      GlobalUnlock(block);
      p.l = static_cast<uint64_t>(l);
      std::lock_guard<std::mutex> g(r.lock);
      r.sent.emplace_back(slot, static_cast<uint64_t>(l));
      while (r.sent.size() > kMaxBlocks) r.sent.pop_front();
      return true;
    }
    default: return false;
  }
}

void ddeRawSent(UINT msg, LPARAM l, bool sent) {
  if (msg != WM_DDE_ACK) return;
  if (sent) {
    // The receiver has its own atoms now.
    if (LOWORD(l) != 0) GlobalDeleteAtom(LOWORD(l));
    if (HIWORD(l) != 0) GlobalDeleteAtom(HIWORD(l));
    return;
  }
  uintptr_t lo = 0, hi = 0;
  if (!UnpackDDElParam(WM_DDE_ACK, l, &lo, &hi)) return;
  FreeDDElParam(WM_DDE_ACK, l);
  Raw& r = raw();
  bool copy = false;
  {
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.copies.begin(); it != r.copies.end(); ++it)
      if (it->first == hi) {
        r.copies.erase(it);
        copy = true;
        break;
      }
  }
  if (copy) GlobalFree(reinterpret_cast<HGLOBAL>(hi));
  else if (hi >= 0xC000 && hi <= 0xFFFF) GlobalDeleteAtom(static_cast<ATOM>(hi));
}

bool ddeRawIn(const Packet& p, UINT msg, bool sent, uint32_t fromSlot, LPARAM* l, RawCopies* after) {
  Raw& r = raw();
  In in{p.payload};
  switch (msg) {
    case WM_DDE_TERMINATE:
      *l = 0;
      return true;
    case WM_DDE_INITIATE:
    case WM_DDE_ACK:
      if (msg == WM_DDE_INITIATE && !sent) return false;
      if (sent) {
        const std::string app = in.text();
        const std::string topic = in.text();
        if (!in.ok || in.at != p.payload.size()) return false;
        const ATOM a = atomFor(app), t = atomFor(topic);
        *l = MAKELPARAM(a, t);
        // The initiate's atoms stay the sender's: our copies go after it.
        if (msg == WM_DDE_INITIATE) {
          after->atoms[0] = a;
          after->atoms[1] = t;
        }
        return true;
      } else {
        const uint64_t status = in.u(2);
        const uint64_t kind = in.u(1);
        uint64_t value = in.u(8);
        const std::string name = in.text();
        if (!in.ok || in.at != p.payload.size() || kind > kAtom) return false;
        uintptr_t hi = 0;
        if (kind == kBlock) {
          // Only a block we sent to that process is named back to us.
          std::lock_guard<std::mutex> g(r.lock);
          for (auto it = r.sent.begin(); it != r.sent.end(); ++it)
            if (it->first == fromSlot && it->second == value) {
              hi = static_cast<uintptr_t>(value);
              r.sent.erase(it);
              break;
            }
        } else if (kind == kAtom) {
          hi = atomFor(name);
        } else {
          hi = static_cast<uintptr_t>(value & 0xFFFFFFFFu);
        }
        *l = PackDDElParam(WM_DDE_ACK, static_cast<uintptr_t>(status), hi);
        return *l != 0;
      }
    case WM_DDE_EXECUTE: {
      if (sent) return false;
      HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, p.payload.size());
      void* data = copy != nullptr ? GlobalLock(copy) : nullptr;
      if (data == nullptr && !p.payload.empty()) {
        if (copy != nullptr) GlobalFree(copy);
        return false;
      }
      if (!p.payload.empty()) memcpy(data, p.payload.data(), p.payload.size());
      GlobalUnlock(copy);
      std::lock_guard<std::mutex> g(r.lock);
      r.copies.emplace_back(reinterpret_cast<uintptr_t>(copy), std::make_pair(fromSlot, p.l));
      while (r.copies.size() > kMaxBlocks) r.copies.pop_front();  // never acknowledged: left to the receiver
      *l = reinterpret_cast<LPARAM>(copy);
      return true;
    }
    default: return false;
  }
}

void ddeRawDone(const RawCopies& after) {
  for (ATOM a : after.atoms)
    if (a != 0) GlobalDeleteAtom(a);
}

void ddeRawDropped(UINT msg, LPARAM l, const RawCopies& after) {
  ddeRawDone(after);
  if (msg == WM_DDE_ACK) FreeDDElParam(WM_DDE_ACK, l);
  if (msg == WM_DDE_EXECUTE) {
    Raw& r = raw();
    {
      std::lock_guard<std::mutex> g(r.lock);
      for (auto it = r.copies.begin(); it != r.copies.end(); ++it)
        if (it->first == static_cast<uintptr_t>(l)) {
          r.copies.erase(it);
          break;
        }
    }
    GlobalFree(reinterpret_cast<HGLOBAL>(l));
  }
}

}  // namespace platipc

using namespace platipc;

namespace {

bool isPacked(UINT msg) {
  return msg == WM_DDE_ACK || msg == WM_DDE_ADVISE || msg == WM_DDE_DATA || msg == WM_DDE_POKE;
}

uintptr_t packedId(LPARAM l) {
  const auto v = static_cast<uintptr_t>(l);
  if ((v & ~kIdMask) != kPackedTag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

}  // namespace

extern "C" {

PLAT_API LPARAM PackDDElParam(UINT message, uintptr_t low, uintptr_t high) {
  if (!isPacked(message)) return MAKELPARAM(low, high);
  Raw& r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  const uintptr_t id = r.nextPacked++;
  r.packed[id] = {low, high};
  return static_cast<LPARAM>(kPackedTag | (id << 4));
}

PLAT_API BOOL UnpackDDElParam(UINT message, LPARAM packed, uintptr_t* low, uintptr_t* high) {
  uintptr_t lo = 0, hi = 0;
  if (!isPacked(message)) {
    lo = LOWORD(packed);
    hi = HIWORD(packed);
  } else {
    Raw& r = raw();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.packed.find(packedId(packed));
    if (it == r.packed.end()) {
      if (low != nullptr) *low = 0;
      if (high != nullptr) *high = 0;
      return FALSE;
    }
    lo = it->second.first;
    hi = it->second.second;
  }
  if (low != nullptr) *low = lo;
  if (high != nullptr) *high = hi;
  return TRUE;
}

PLAT_API BOOL FreeDDElParam(UINT message, LPARAM packed) {
  if (!isPacked(message)) return TRUE;
  Raw& r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  return r.packed.erase(packedId(packed)) != 0 ? TRUE : FALSE;
}

PLAT_API int plat_DdePackedCount(void) {
  Raw& r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  return static_cast<int>(r.packed.size());
}

}  // extern "C"
