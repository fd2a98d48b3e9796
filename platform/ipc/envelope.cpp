/* The envelope of one message between processes: type, sequence number,
 * target (a window or a thread), the registered message's name (instead of
 * its number, which differs between processes), message, wParam, lParam and
 * a payload, field by field, little-endian. The decoder takes hostile bytes:
 * every length is checked against what was received. */
#include <string.h>

#include "ipcstate.h"

namespace {

// Bytes of a header with an empty name, 35 in all; the 1 is the name's length byte.
constexpr size_t kFixed = 2 + 4 + 4 + 1 + 4 + 8 + 8 + 4;

// Bounded output cursor. A write that does not fit copies nothing and clears ok for good, so a run
// of writes needs one check at the end.
struct Writer {
  unsigned char* p;
  size_t left;
  bool ok = true;
  void bytes(const void* d, size_t n) {
    // An empty name or payload may come with a null pointer, which memcpy must not get.
    if (n == 0) return;
    if (n > left) {
      ok = false;
      return;
    }
    memcpy(p, d, n);
    p += n;
    left -= n;
  }
  // Lowest byte first: u(0x1234, 2) writes 34 12. n may be at most 8, the size of b.
  void u(uint64_t v, int n) {
    unsigned char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, static_cast<size_t>(n));
  }
};

struct Reader {
  const unsigned char* p;
  size_t left;
  bool ok = true;
  uint64_t u(int n) {
    if (static_cast<size_t>(n) > left) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    // Widened before the shift, since a promoted int could not be shifted by up to 56 bits.
    for (int i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
    p += n;
    left -= static_cast<size_t>(n);
    return v;
  }
};

bool knownType(uint64_t t) { return t >= platipc::kHello && t <= platipc::kLastType; }

}  // namespace

namespace platipc {

size_t headerSize(size_t nameLength) { return kFixed + nameLength; }

// Returns 0, or -1 for truncated input, -2 for an unknown type, -3 for a control character in the
// name, -4 for an oversized payload. On failure some fields of out may already be set. Success
// does not mean the payload has arrived: only its announced size is checked, and headBytes tells
// where it starts.
int decodeHead(const unsigned char* data, size_t size, Head* out, size_t* headBytes) {
  Reader r{data, size};
  const uint64_t type = r.u(2);
  out->seq = static_cast<uint32_t>(r.u(4));
  out->target = static_cast<uint32_t>(r.u(4));
  const size_t nameLen = static_cast<size_t>(r.u(1));
  if (!r.ok) return -1;
  if (!knownType(type)) return -2;
  out->type = static_cast<uint16_t>(type);
  // Must precede the assign, which reads nameLen bytes straight from the input.
  if (nameLen > r.left) return -1;
  out->name.assign(reinterpret_cast<const char*>(r.p), nameLen);
  // A name is text: no zero byte inside, no control characters.
  for (unsigned char c : out->name)
    if (c < 0x20) return -3;
  r.p += nameLen;
  r.left -= nameLen;
  out->msg = static_cast<uint32_t>(r.u(4));
  out->w = r.u(8);
  out->l = r.u(8);
  out->payloadSize = static_cast<uint32_t>(r.u(4));
  if (!r.ok) return -1;
  if (out->payloadSize > PLAT_ENVELOPE_MAX_PAYLOAD) return -4;
  *headBytes = size - r.left;
  return 0;
}

// An empty result means refusal, as a valid envelope has at least its fixed fields.
std::vector<unsigned char> encode(const Packet& m) {
  std::vector<unsigned char> out;
  // The name's length travels in one byte, hence 255.
  if (m.name.size() > 255 || m.payload.size() > PLAT_ENVELOPE_MAX_PAYLOAD) return out;
  out.resize(headerSize(m.name.size()) + m.payload.size());
  Writer w{out.data(), out.size()};
  w.u(m.type, 2);
  w.u(m.seq, 4);
  w.u(m.target, 4);
  w.u(m.name.size(), 1);
  w.bytes(m.name.data(), m.name.size());
  w.u(m.msg, 4);
  w.u(m.w, 8);
  w.u(m.l, 8);
  w.u(m.payload.size(), 4);
  w.bytes(m.payload.data(), m.payload.size());
  if (!w.ok) out.clear();
  return out;
}

}  // namespace platipc

extern "C" {

// Returns the bytes written, or 0 on failure, when out may be partly overwritten. A 2-byte name
// and 3-byte payload give 35 + 2 + 3 = 40.
PLAT_API size_t plat_IpcEncodeEnvelope(const PLAT_ENVELOPE* env, unsigned char* out, size_t size) {
  if (env == nullptr || out == nullptr) return 0;
  // A name without a terminator inside its array yields the full array size and is refused below.
  const size_t nameLen = strnlen(env->name, sizeof env->name);
  if (nameLen >= sizeof env->name || env->payloadSize > PLAT_ENVELOPE_MAX_PAYLOAD) return 0;
  if (env->payloadSize != 0 && env->payload == nullptr) return 0;
  if (env->type < platipc::kHello || env->type > platipc::kLastType) return 0;
  Writer w{out, size};
  w.u(env->type, 2);
  w.u(env->seq, 4);
  w.u(env->target, 4);
  w.u(nameLen, 1);
  w.bytes(env->name, nameLen);
  w.u(env->msg, 4);
  w.u(env->wParam, 8);
  w.u(env->lParam, 8);
  w.u(env->payloadSize, 4);
  if (env->payloadSize != 0) w.bytes(env->payload, env->payloadSize);
  return w.ok ? size - w.left : 0;
}

PLAT_API int plat_IpcDecodeEnvelope(const unsigned char* data, size_t size, PLAT_ENVELOPE* out) {
  if (out == nullptr || (data == nullptr && size != 0)) return -1;
  platipc::Head h;
  size_t head = 0;
  const int rc = platipc::decodeHead(data, size, &h, &head);
  if (rc != 0) return rc;
  // The payload must fill the rest exactly, so trailing bytes are refused too. Until here out is
  // untouched.
  if (size - head != h.payloadSize) return -4;
  out->type = h.type;
  out->seq = h.seq;
  out->target = h.target;
  memcpy(out->name, h.name.data(), h.name.size());
  out->name[h.name.size()] = '\0';
  out->msg = h.msg;
  out->wParam = h.w;
  out->lParam = h.l;
  out->payloadSize = h.payloadSize;
  // Points into the caller's data without copying, so that buffer must outlive the use of out.
  out->payload = h.payloadSize != 0 ? data + head : nullptr;
  return 0;
}

}  // extern "C"
