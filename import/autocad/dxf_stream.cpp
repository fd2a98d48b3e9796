/* DXF group-code streams: recognises an ASCII or binary DXF file, reads its
 * groups one at a time through a buffered scanner, gathers them into entity
 * lists (one group of code 0 or 9 up to the next) with the x, y and z groups
 * of each point merged, and writes groups in the ASCII form through one
 * output buffer. Group records come from a recycled pool, so reading a file
 * allocates nothing per group once the pool has grown; the coordinates that
 * are merged into a point are read without a record of their own. */
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxf_stream.h"
#include "tarvex08.h"
#include "tarvex22.h"

namespace tarvex::dxf {
namespace {

constexpr char kSentinel[] = "AutoCAD Binary DXF";
constexpr size_t kSentinelSize = 18;
constexpr uint8_t kSentinelTail[4] = {0x0D, 0x0A, 0x1A, 0x00};
constexpr int32_t kBinaryStart = 22;
// Longest line or binary string kept; the rest is passed over.
constexpr size_t kMaxLine = 299;
constexpr size_t kBufferSize = 16384;
constexpr size_t kWriteBufferSize = 64000;
// Limits of the line scan that recognises short or unusual ASCII files.
constexpr int kScanMaxLines = 1000;
constexpr int kScanMaxCounted = 50;
constexpr int kScanMaxCode = 1500;

// A group record of the pool: short texts live inside it.
constexpr size_t kInlineText = 40;
struct Node {
  DxfGroup group;
  char inlineText[kInlineText];
};
static_assert(offsetof(Node, group) == 0);

// Recycled group records of this thread (one import runs at a time).
struct Pool {
  Node* free = nullptr;
  size_t held = 0;
  ~Pool() {
    while (free != nullptr) {
      Node* n = free;
      free = reinterpret_cast<Node*>(n->group.next);
      std::free(n);
    }
  }
};
constexpr size_t kPoolCap = 16384;
thread_local Pool gPool;

Node* nodeOf(DxfGroup* g) { return reinterpret_cast<Node*>(g); }

// The pool of the calling thread. A thread_local of a shared library is
// reached through a call (__tls_get_addr) each time, so it is looked up once
// per call that needs it and passed on; the entity reader keeps records of
// its own (StreamState::spare) and seldom needs it at all.
Pool& threadPool() { return gPool; }

// The class of a code (efl_DxfClass).
constexpr int32_t classByRule(int32_t code) {
  if (code == 999) return 0;
  // Later releases keep handles and texts under these codes.
  if ((code >= 310 && code <= 369) || (code >= 410 && code <= 419) || (code >= 430 && code <= 439) ||
      (code >= 470 && code <= 479))
    return 0;
  return (code % 100) / 10;
}

// The point code that the coordinate group belongs to (20, 30 to 10).
constexpr int32_t pointCodeOf(int32_t code) { return (code / 100) * 100 + code % 10 + 10; }

// True for the x, y and z groups that are merged into the group of their
// point code (20 and 30 into 10, 10 itself too) when entity lists are read.
constexpr bool mergedByRule(int32_t code) {
  const int32_t cls = classByRule(code);
  return cls >= 1 && cls <= 3 && code != 38 && code != 39 && classByRule(pointCodeOf(code)) == 1;
}

// The codes in use, 0 to 1099, looked up in a table made from the rules
// above when the library is compiled: the class in the low four bits,
// kMergedBit for a merged coordinate.
constexpr int32_t kTableCodes = 1100;
constexpr uint8_t kMergedBit = 0x10;
constexpr std::array<uint8_t, kTableCodes> kCodeTable = [] {
  std::array<uint8_t, kTableCodes> t{};
  for (int32_t c = 0; c < kTableCodes; ++c)
    t[static_cast<size_t>(c)] = static_cast<uint8_t>(classByRule(c) | (mergedByRule(c) ? kMergedBit : 0));
  return t;
}();

[[gnu::always_inline]] inline int32_t classOf(int32_t code) {
  if (static_cast<uint32_t>(code) < static_cast<uint32_t>(kTableCodes))
    return kCodeTable[static_cast<size_t>(code)] & 0x0F;
  return classByRule(code);
}

[[gnu::always_inline]] inline bool mergedCoordinate(int32_t code) {
  if (static_cast<uint32_t>(code) < static_cast<uint32_t>(kTableCodes))
    return (kCodeTable[static_cast<size_t>(code)] & kMergedBit) != 0;
  return mergedByRule(code);
}

DxfGroup* allocGroup(Pool& pool, int32_t code) {
  Node* n = pool.free;
  if (n != nullptr) {
    pool.free = reinterpret_cast<Node*>(n->group.next);
    --pool.held;
  } else {
    n = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (n == nullptr) return nullptr;
  }
  std::memset(&n->group, 0, sizeof n->group);
  n->group.code = static_cast<int16_t>(code);
  return &n->group;
}

bool isTextClass(int32_t code) { return classOf(code) == 0; }

// Frees what the group owns (its text or bytes), not the group.
void releaseValue(DxfGroup* g) {
  if (!isTextClass(g->code)) return;
  if (g->code == 1004) {
    std::free(g->value.data.bytes);
    g->value.data.bytes = nullptr;
    return;
  }
  if (g->value.text != nullptr && g->value.text != nodeOf(g)->inlineText) std::free(g->value.text);
  g->value.text = nullptr;
}

void freeGroup(Pool& pool, DxfGroup* g) {
  releaseValue(g);
  if (pool.held >= kPoolCap) {
    std::free(nodeOf(g));
    return;
  }
  g->next = reinterpret_cast<DxfGroup*>(pool.free);
  pool.free = nodeOf(g);
  ++pool.held;
}

// Puts a copy of the text into the group: false when memory is short.
// A record of the pool keeps a short text inside itself.
bool setText(DxfGroup* g, const char* text, size_t length, bool pooled) {
  char* to = pooled ? nodeOf(g)->inlineText : nullptr;
  if (to == nullptr || length >= kInlineText) {
    to = static_cast<char*>(std::malloc(length + 1));
    if (to == nullptr) return false;
  }
  std::memcpy(to, text, length);
  to[length] = '\0';
  g->value.text = to;
  return true;
}

bool setBytes(DxfGroup* g, const uint8_t* bytes, size_t length) {
  auto* to = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
  if (to == nullptr) return false;
  if (length > 0) std::memcpy(to, bytes, length);
  g->value.data.length = static_cast<uint16_t>(length);
  g->value.data.bytes = to;
  return true;
}

bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The open stream.
struct StreamState {
  Stream* stream = nullptr;
  bool writing = false;
  bool binary = false;
  bool wideCodes = false;  // binary form of later releases: every code 16 bits
  bool ended = false;
  bool failed = false;     // writing: the stream took less than it was given
  int32_t decimals = 4;
  DxfGroup* held = nullptr;  // read ahead: the start of the next list
  bool pooled = false;       // the record being read comes from the pool
  // Scanner: bytes buf[pos..len) are unread; base is the file offset of buf[0].
  int64_t base = 0;
  size_t pos = 0;
  size_t len = 0;
  bool dataEnd = false;  // the stream gave everything it has
  bool ctrlZ = false;    // an ASCII file ended by a Ctrl-Z
  char line[kMaxLine + 1]{};
  size_t lineLength = 0;
  // Records of lists handed back (releaseList), taken first by the next
  // reads: the thread's pool, a thread_local reached through a call, is
  // looked up only when these run out or overflow.
  Node* spare = nullptr;
  size_t spareCount = 0;
  uint8_t buf[kBufferSize];
  std::vector<uint8_t> out;  // writing: the output buffer
};

namespace {

StreamState* stateOf(DxfStream* d) { return reinterpret_cast<StreamState*>(d); }

// Records a stream keeps for its next reads.
constexpr size_t kStreamSpare = 1024;

DxfGroup* takeGroup(StreamState& s, int32_t code) {
  Node* n = s.spare;
  if (n == nullptr) return allocGroup(threadPool(), code);
  s.spare = reinterpret_cast<Node*>(n->group.next);
  --s.spareCount;
  std::memset(&n->group, 0, sizeof n->group);
  n->group.code = static_cast<int16_t>(code);
  return &n->group;
}

void giveGroup(StreamState& s, DxfGroup* g) {
  if (s.spareCount >= kStreamSpare) {
    freeGroup(threadPool(), g);
    return;
  }
  releaseValue(g);
  g->next = reinterpret_cast<DxfGroup*>(s.spare);
  s.spare = nodeOf(g);
  ++s.spareCount;
}

// The stream's records go to the pool of the thread that closes it.
void returnSpare(StreamState& s) {
  if (s.spare == nullptr) return;
  Pool& pool = threadPool();
  while (s.spare != nullptr) {
    Node* n = s.spare;
    s.spare = reinterpret_cast<Node*>(n->group.next);
    freeGroup(pool, &n->group);
  }
  s.spareCount = 0;
}

// Refills the scanner keeping the unread bytes: false when nothing is left.
bool fill(StreamState& s) {
  if (s.pos < s.len) return true;
  if (s.dataEnd) return false;
  s.base += static_cast<int64_t>(s.len);
  s.pos = s.len = 0;
  const int32_t got = FLR_Read(s.stream, s.buf, kBufferSize);
  if (got <= 0) {
    s.dataEnd = true;
    return false;
  }
  s.len = static_cast<size_t>(got);
  return true;
}

int peekByte(StreamState& s) {
  if (!fill(s)) return -1;
  return s.buf[s.pos];
}

// The next line (cut at kMaxLine bytes) into s.line, the general case: the
// line may cross a refill of the buffer or be longer than kMaxLine.
[[gnu::noinline]] bool readLineAcross(StreamState& s) {
  size_t n = 0;
  int end = -1;
  while (end < 0) {
    if (!fill(s)) break;
    const uint8_t* p = s.buf + s.pos;
    const size_t avail = s.len - s.pos;
    size_t i = 0;
    for (; i < avail; ++i) {
      const uint8_t b = p[i];
      if (b == '\r' || b == '\n' || b == 0x1A) {
        end = b;
        break;
      }
    }
    const size_t take = n < kMaxLine ? std::min(i, kMaxLine - n) : 0;
    std::memcpy(s.line + n, p, take);
    n += take;
    s.pos += i;
  }
  s.line[n] = '\0';
  s.lineLength = n;
  if (end == 0x1A) {
    s.ctrlZ = true;
  } else if (end >= 0) {
    ++s.pos;
    const int next = peekByte(s);
    if ((end == '\r' && next == '\n') || (end == '\n' && next == '\r')) ++s.pos;
  }
  return true;
}

// Ends the line found at p[0..i), its end byte b at p[i] and the byte after
// it in the buffer too: the same as readLineAcross for such a line.
[[gnu::always_inline]] inline bool endLine(StreamState& s, const uint8_t* p, size_t i, uint8_t b) {
  s.line[i] = '\0';
  s.lineLength = i;
  if (b == 0x1A) {
    s.pos += i;
    s.ctrlZ = true;
    return true;
  }
  const uint8_t next = p[i + 1];
  s.pos += i + ((b == '\r' && next == '\n') || (b == '\n' && next == '\r') ? 2 : 1);
  return true;
}

// The next line (cut at kMaxLine bytes) into s.line: false at the end.
// A line that ends inside the buffer, with the byte after its end there
// too, is copied as it is scanned (a line of up to 15 bytes in one step of
// 16); any other goes the general way.
[[gnu::always_inline]] inline bool readLine(StreamState& s) {
  if (s.ctrlZ || !fill(s)) return false;
  const uint8_t* p = s.buf + s.pos;
  if (p[0] == 0x1A) {
    s.ctrlZ = true;
    return false;
  }
  const size_t avail = s.len - s.pos;
#if defined(__SSE2__)
  if (avail > 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x1A)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) {
      const auto i = static_cast<size_t>(__builtin_ctz(mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s.line), bytes);
      return endLine(s, p, i, p[i]);
    }
  }
#endif
  const size_t limit = std::min(avail - 1, kMaxLine);
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t b = p[i];
    if (b <= 0x1A && (b == '\r' || b == '\n' || b == 0x1A)) return endLine(s, p, i, b);
    s.line[i] = static_cast<char>(b);
  }
  return readLineAcross(s);
}

bool readBytes(StreamState& s, void* out, size_t count) {
  auto* to = static_cast<uint8_t*>(out);
  while (count > 0) {
    if (!fill(s)) return false;
    const size_t take = std::min(count, s.len - s.pos);
    std::memcpy(to, s.buf + s.pos, take);
    s.pos += take;
    to += take;
    count -= take;
  }
  return true;
}

// A NUL-terminated string of the binary form, kept to kMaxLine bytes.
bool readCString(StreamState& s) {
  size_t n = 0;
  for (;;) {
    if (!fill(s)) return false;
    const uint8_t* p = s.buf + s.pos;
    const size_t avail = s.len - s.pos;
    const void* nul = std::memchr(p, 0, avail);
    const size_t upTo = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : avail;
    const size_t take = n < kMaxLine ? std::min(upTo, kMaxLine - n) : 0;
    std::memcpy(s.line + n, p, take);
    n += take;
    s.pos += upTo;
    if (nul != nullptr) {
      ++s.pos;
      break;
    }
  }
  s.line[n] = '\0';
  s.lineLength = n;
  return true;
}

// A code line: one run of digits, blanks or tabs around it, at most 1500.
bool scanCodeLine(const char* line, int* code) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > kScanMaxCode) return false;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  *code = static_cast<int>(v);
  return true;
}

// The line scan for ASCII files the first 200 bytes do not settle.
bool lineScan(Stream* stream) {
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return false;
  char codeLine[256], value[256];
  int lines = 0, counted = 0;
  bool section = false, name = false;
  for (;;) {
    if (FLR_GetLine(codeLine, sizeof codeLine, stream) == nullptr) return false;
    if (FLR_GetLine(value, sizeof value, stream) == nullptr) return false;
    int code = 0;
    if (!scanCodeLine(codeLine, &code)) return false;
    lines += 2;
    if (code != 999) counted += 2;
    if (lines > kScanMaxLines || counted > kScanMaxCounted) return false;
    if (code == 0 && std::strstr(value, "SECTION") != nullptr) section = true;
    if (code == 2 && (std::strstr(value, "HEADER") != nullptr || std::strstr(value, "ENTITIES") != nullptr))
      name = true;
    if (section && name) return true;
  }
}

bool headLooksAscii(const char* head, size_t n) {
  const char* section = static_cast<const char*>(memmem(head, n, "SECTION", 7));
  if (section == nullptr) return false;
  const size_t rest = n - static_cast<size_t>(section - head);
  return memmem(section, rest, "HEADER", 6) != nullptr || memmem(section, rest, "ENTITIES", 8) != nullptr;
}

// Decodes the caret escapes of a text value: false for a caret at the end.
bool decodeText(StreamState& s, DxfGroup* g) {
  const auto* in = reinterpret_cast<const uint8_t*>(s.line);
  const size_t n = s.lineLength;
  if (s.pooled && n < kInlineText) {
    // A short text goes straight into the record, unless a caret comes.
    char* to = nodeOf(g)->inlineText;
    size_t i = 0;
    for (; i < n && in[i] != '^'; ++i) to[i] = static_cast<char>(in[i]);
    if (i == n) {
      to[n] = '\0';
      g->value.text = to;
      return true;
    }
  } else if (std::memchr(in, '^', n) == nullptr) {
    return setText(g, s.line, n, s.pooled);
  }
  char out[kMaxLine + 1];
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    if (isLeadByte(b) && i + 1 < n) {
      out[o++] = static_cast<char>(b);
      out[o++] = static_cast<char>(in[++i]);
    } else if (b == '^') {
      if (i + 1 >= n) return false;
      const uint8_t c = in[++i];
      out[o++] = c == ' ' ? '^' : static_cast<char>(c - 64);
    } else {
      out[o++] = static_cast<char>(b);
    }
  }
  return setText(g, out, o, s.pooled);
}

// Numbers of a group: the common plain decimal forms are parsed in place
// (std::from_chars, without the locale and length work of strtod); any
// other form (other blanks, hexadecimal, infinities, a value out of range)
// goes to strtod or strtoll, so the values and ends are theirs.
const char* numberStart(const char* p, const char* stop) {
  while (p < stop && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

bool plainDigit(const char* p, const char* stop) { return p < stop && ((*p >= '0' && *p <= '9') || *p == '.'); }

// A run of at most this many digits cannot overflow 64 bits.
constexpr int kSafeDigits = 18;
// Powers of ten a double holds exactly.
constexpr double kExactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal (digits, a point, digits, nothing after that continues a
// number) whose digits make an integer of at most 2^53 and whose fraction has
// at most 22 digits: the integer and the power of ten are exact doubles, so
// the one division rounds as std::from_chars does. False for anything else.
bool exactDecimal(const char* p, const char* stop, bool negative, double* value, const char** end) {
  uint64_t m = 0;
  int digits = 0;
  int fraction = 0;
  const char* q = p;
  while (q < stop && *q >= '0' && *q <= '9') {
    if (++digits > kSafeDigits) return false;
    m = m * 10 + static_cast<uint64_t>(*q - '0');
    ++q;
  }
  const bool whole = q > p;
  if (q < stop && *q == '.') {
    ++q;
    const char* f = q;
    while (q < stop && *q >= '0' && *q <= '9') {
      if (++digits > kSafeDigits) return false;
      m = m * 10 + static_cast<uint64_t>(*q - '0');
      ++q;
    }
    fraction = static_cast<int>(q - f);
    if (!whole && fraction == 0) return false;
  } else if (!whole) {
    return false;
  }
  if (q < stop && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X')) return false;
  if (m > (uint64_t{1} << 53) || fraction > 22) return false;
  double v = static_cast<double>(m);
  if (fraction > 0) v /= kExactTens[fraction];
  *value = negative ? -v : v;
  *end = q;
  return true;
}

double parseReal(const char* line, size_t length, char** end) {
  const char* stop = line + length;
  const char* p = numberStart(line, stop);
  const char* q = p < stop && (*p == '+' || *p == '-') ? p + 1 : p;
  if (plainDigit(q, stop)) {
    double v = 0;
    const char* after = nullptr;
    if (exactDecimal(q, stop, *p == '-', &v, &after)) {
      *end = const_cast<char*>(after);
      return v;
    }
    const auto r = std::from_chars(*p == '+' ? q : p, stop, v);
    if (r.ec == std::errc() && (r.ptr == stop || (*r.ptr != 'x' && *r.ptr != 'X'))) {
      *end = const_cast<char*>(r.ptr);
      return v;
    }
  }
  errno = 0;
  return std::strtod(line, end);
}

// The forms parseInteger leaves to std::from_chars and strtoll.
[[gnu::noinline]] long long parseIntegerOther(const char* line, const char* p, const char* q, const char* stop,
                                              char** end) {
  if (q < stop && *q >= '0' && *q <= '9') {
    long long v = 0;
    const auto r = std::from_chars(*p == '+' ? q : p, stop, v);
    if (r.ec == std::errc()) {
      *end = const_cast<char*>(r.ptr);
      return v;
    }
  }
  errno = 0;
  return std::strtoll(line, end, 10);
}

[[gnu::always_inline]] inline long long parseInteger(const char* line, size_t length, char** end) {
  const char* stop = line + length;
  const char* p = numberStart(line, stop);
  const char* q = p < stop && (*p == '+' || *p == '-') ? p + 1 : p;
  if (q < stop && *q >= '0' && *q <= '9') {
    // A short run of digits is summed here; a longer one goes to from_chars.
    long long v = 0;
    const char* d = q;
    while (d < stop && *d >= '0' && *d <= '9' && d - q < kSafeDigits) v = v * 10 + (*d++ - '0');
    if (d == stop || *d < '0' || *d > '9') {
      *end = const_cast<char*>(d);
      return *p == '-' ? -v : v;
    }
  }
  return parseIntegerOther(line, p, q, stop, end);
}

[[gnu::always_inline]] inline int32_t readAsciiValue(StreamState& s, DxfGroup* g) {
  const int32_t cls = classOf(g->code);
  if (cls > 7) return DXF_GROUP_READ;
  if (cls == 0) {
    if (g->code == 1004) {
      uint8_t bytes[kMaxLine / 2 + 1];
      size_t count = 0;
      for (size_t i = 0; i + 1 < s.lineLength + 1 && i < s.lineLength; i += 2) {
        const int hi = hexDigit(s.line[i]);
        if (hi < 0) return DXF_DAMAGED;
        if (i + 1 >= s.lineLength) break;  // a last odd digit is ignored
        const int lo = hexDigit(s.line[i + 1]);
        if (lo < 0) return DXF_DAMAGED;
        bytes[count++] = static_cast<uint8_t>(hi * 16 + lo);
      }
      return setBytes(g, bytes, count) ? DXF_GROUP_READ : DXF_DAMAGED;
    }
    if (!decodeText(s, g)) return 0;  // the group is dropped
    return DXF_GROUP_READ;
  }
  char* end = nullptr;
  if (cls <= 5) {
    const double v = parseReal(s.line, s.lineLength, &end);
    if (end == s.line) return DXF_DAMAGED;
    g->value.point[0] = v;
    g->value.point[1] = g->value.point[2] = DXF_UNSET;
    return DXF_GROUP_READ;
  }
  const long long v = parseInteger(s.line, s.lineLength, &end);
  if (end == s.line) return DXF_DAMAGED;
  g->value.integer = g->code == 1071 ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
  return DXF_GROUP_READ;
}

// The usual code line, read in place: up to 7 blanks or tabs, 1 to 5 digits
// and a line end (CR or LF), all inside the buffer with the byte after the
// end. False, nothing read, for any other line: readLine takes it then.
[[gnu::always_inline]] inline bool shortCodeLine(StreamState& s, long long* code) {
  if (s.ctrlZ || s.len - s.pos <= 16) return false;
  const uint8_t* p = s.buf + s.pos;
  size_t i = 0;
  while (i < 7 && (p[i] == ' ' || p[i] == '\t')) ++i;
  const size_t first = i;
  long long v = 0;
  while (i < first + 5 && p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i++] - '0');
  const uint8_t b = p[i];
  if (i == first || (b != '\r' && b != '\n')) return false;
  const uint8_t next = p[i + 1];
  s.pos += i + ((b == '\r' && next == '\n') || (b == '\n' && next == '\r') ? 2 : 1);
  *code = v;
  return true;
}

// Reads the next group into g; when coordinate is given, a group that
// mergedCoordinate() names goes there instead (its value zeroed first).
// *got is where it went.
int32_t readAscii(StreamState& s, DxfGroup* g, DxfGroup* coordinate, DxfGroup** got) {
  for (;;) {
    long long code = 0;
    if (!shortCodeLine(s, &code)) {
      if (!readLine(s)) {
        s.ended = true;
        return DXF_END;
      }
      const char* p = s.line;
      while (*p == ' ' || *p == '\t') ++p;
      char* end = nullptr;
      code = parseInteger(p, s.lineLength - static_cast<size_t>(p - s.line), &end);
      if (end == p) {
        if (*p != '0') return DXF_DAMAGED;
      }
    }
    if (code < -32768 || code > 32767) return DXF_DAMAGED;
    DxfGroup* to = g;
    if (coordinate != nullptr && mergedCoordinate(static_cast<int32_t>(code))) {
      to = coordinate;
      std::memset(&to->value, 0, sizeof to->value);
    }
    *got = to;
    to->code = static_cast<int16_t>(code);
    if (!readLine(s)) {
      s.ended = true;
      return DXF_DAMAGED;
    }
    const int32_t r = readAsciiValue(s, to);
    if (r != 0) return r;
    // A text ending in a lone caret: the group is dropped, the next read.
  }
}

// Value kinds of the binary form of later releases (16-bit codes).
enum class Wide { Text, Real, I16, I32, I64, Byte, Chunk };
Wide wideKind(int32_t code) {
  auto in = [code](int32_t a, int32_t b) { return code >= a && code <= b; };
  if ((in(310, 319)) || code == 1004) return Wide::Chunk;
  if (in(290, 299)) return Wide::Byte;
  if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
    return Wide::I16;
  if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071) return Wide::I32;
  if (in(160, 169)) return Wide::I64;
  if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return Wide::Real;
  return Wide::Text;
}

int32_t damagedEnd(StreamState& s) {
  s.ended = true;
  return DXF_DAMAGED;
}

int32_t readBinaryValue(StreamState& s, DxfGroup* g, Wide kind) {
  const int32_t cls = classOf(g->code);
  // A text class holds only texts: other values of such a code are read
  // past and not kept.
  if (cls == 0 && kind != Wide::Text && kind != Wide::Chunk) {
    DxfGroup scratch{};
    scratch.code = 70;
    const int32_t r = readBinaryValue(s, &scratch, kind);
    g->value.text = nullptr;
    return r;
  }
  uint8_t raw[8];
  switch (kind) {
    case Wide::Text:
      if (!readCString(s)) return damagedEnd(s);
      if (cls == 0 && !setText(g, s.line, s.lineLength, s.pooled)) return DXF_DAMAGED;
      return DXF_GROUP_READ;
    case Wide::Chunk: {
      uint8_t n = 0;
      if (!readBytes(s, &n, 1)) return damagedEnd(s);
      uint8_t bytes[256];
      if (!readBytes(s, bytes, n)) return damagedEnd(s);
      if (g->code == 1004 && !setBytes(g, bytes, n)) return DXF_DAMAGED;
      return DXF_GROUP_READ;
    }
    case Wide::Real: {
      if (!readBytes(s, raw, 8)) return damagedEnd(s);
      double v = 0;
      bo_GetDouble(&v, raw);
      if (cls >= 1 && cls <= 5) {
        g->value.point[0] = v;
        g->value.point[1] = g->value.point[2] = DXF_UNSET;
      }
      return DXF_GROUP_READ;
    }
    case Wide::I16:
      if (!readBytes(s, raw, 2)) return damagedEnd(s);
      g->value.integer = static_cast<int16_t>(raw[0] | (raw[1] << 8));
      return DXF_GROUP_READ;
    case Wide::I32:
      if (!readBytes(s, raw, 4)) return damagedEnd(s);
      g->value.integer = static_cast<int32_t>(bo_GetU32(raw));
      if (g->code != 1071 && cls >= 6 && cls <= 7) g->value.integer = static_cast<int16_t>(g->value.integer);
      return DXF_GROUP_READ;
    case Wide::I64:
      if (!readBytes(s, raw, 8)) return damagedEnd(s);
      g->value.integer = static_cast<int16_t>(raw[0] | (raw[1] << 8));
      return DXF_GROUP_READ;
    case Wide::Byte:
      if (!readBytes(s, raw, 1)) return damagedEnd(s);
      g->value.integer = raw[0];
      return DXF_GROUP_READ;
  }
  return DXF_DAMAGED;
}

// As readAscii, for the binary forms.
int32_t readBinary(StreamState& s, DxfGroup* g, DxfGroup* coordinate, DxfGroup** got) {
  uint8_t c[2];
  if (!readBytes(s, c, 1)) {
    s.ended = true;
    return DXF_END;
  }
  int32_t code = c[0];
  if (s.wideCodes) {
    if (!readBytes(s, c + 1, 1)) return damagedEnd(s);
    code = static_cast<int16_t>(c[0] | (c[1] << 8));
  } else if (code == 255) {
    if (!readBytes(s, c, 2)) return damagedEnd(s);
    code = static_cast<int16_t>(c[0] | (c[1] << 8));
  }
  if (coordinate != nullptr && mergedCoordinate(code)) {
    g = coordinate;
    std::memset(&g->value, 0, sizeof g->value);
  }
  *got = g;
  g->code = static_cast<int16_t>(code);
  if (s.wideCodes) return readBinaryValue(s, g, wideKind(code));
  // The binary form of release 12: the value by the code's class.
  const int32_t cls = classOf(code);
  if (cls == 0) return readBinaryValue(s, g, code == 1004 ? Wide::Chunk : Wide::Text);
  if (cls <= 5) return readBinaryValue(s, g, Wide::Real);
  if (cls <= 7) return readBinaryValue(s, g, code == 1071 ? Wide::I32 : Wide::I16);
  return DXF_GROUP_READ;
}

// Output: appended to the buffer, which is written out when a piece does
// not fit; a short write marks the stream failed.
void bufferedWrite(StreamState& s, const void* bytes, size_t count) {
  if (s.failed) return;
  if (s.out.size() + count > kWriteBufferSize) {
    if (efl_DxfFlush(reinterpret_cast<DxfStream*>(&s)) != 0) return;
    if (count > kWriteBufferSize) {
      if (FLR_Write(s.stream, bytes, static_cast<uint32_t>(count)) != static_cast<int32_t>(count)) s.failed = true;
      return;
    }
  }
  const auto* b = static_cast<const uint8_t*>(bytes);
  s.out.insert(s.out.end(), b, b + count);
}

void writeText(StreamState& s, const char* text) { bufferedWrite(s, text, std::strlen(text)); }

}  // namespace
}  // namespace tarvex::dxf

using namespace tarvex::dxf;

extern "C" {

TARVEX_API int32_t efl_DxfClass(int32_t code) { return classOf(code); }

TARVEX_API DxfGroup* efl_DxfNewGroup(int32_t code) { return allocGroup(threadPool(), code); }

TARVEX_API void efl_DxfFreeGroups(DxfGroup* list) {
  if (list == nullptr) return;
  Pool& pool = threadPool();
  while (list != nullptr) {
    DxfGroup* next = list->next;
    freeGroup(pool, list);
    list = next;
  }
}

TARVEX_API DxfGroup* efl_DxfCopyGroups(const DxfGroup* list) {
  DxfGroup* head = nullptr;
  DxfGroup** tail = &head;
  Pool& pool = threadPool();
  for (const DxfGroup* g = list; g != nullptr; g = g->next) {
    DxfGroup* c = allocGroup(pool, g->code);
    if (c == nullptr) {
      efl_DxfFreeGroups(head);
      return nullptr;
    }
    *tail = c;
    tail = &c->next;
    if (isTextClass(g->code)) {
      bool ok = true;
      if (g->code == 1004) {
        ok = g->value.data.bytes == nullptr || setBytes(c, g->value.data.bytes, g->value.data.length);
      } else if (g->value.text != nullptr) {
        ok = setText(c, g->value.text, std::strlen(g->value.text), true);
      }
      if (!ok) {
        efl_DxfFreeGroups(head);
        return nullptr;
      }
    } else {
      std::memcpy(&c->value, &g->value, sizeof c->value);
    }
  }
  return head;
}

TARVEX_API DxfStream* efl_DxfOpenRead(Stream* stream) {
  if (stream == nullptr) return nullptr;
  void* block = RMM_CallocName(1, sizeof(StreamState), __FILE__, __LINE__);
  if (block == nullptr) return nullptr;
  auto* s = new (block) StreamState();
  s->stream = stream;
  auto fail = [&]() -> DxfStream* {
    s->~StreamState();
    RMM_Free(block);
    return nullptr;
  };
  char head[200];
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return fail();
  if (FLR_Read(stream, head, kSentinelSize) != static_cast<int32_t>(kSentinelSize)) return fail();
  if (std::memcmp(head, kSentinel, kSentinelSize) == 0) {
    uint8_t tail[6];
    if (FLR_Read(stream, tail, 4) != 4 || std::memcmp(tail, kSentinelTail, 4) != 0) return fail();
    s->binary = true;
    // The first group is code 0: a second zero byte means 16-bit codes.
    if (FLR_Read(stream, tail, 2) == 2) s->wideCodes = tail[0] == 0 && tail[1] == 0;
    if (FLR_Seek(stream, kBinaryStart, FLR_SEEK_SET) != kBinaryStart) return fail();
    s->base = kBinaryStart;
    return reinterpret_cast<DxfStream*>(s);
  }
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return fail();
  const int32_t got = FLR_Read(stream, head, sizeof head);
  const bool ascii = (got == static_cast<int32_t>(sizeof head) && headLooksAscii(head, sizeof head)) ||
                     lineScan(stream);
  if (!ascii || FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return fail();
  return reinterpret_cast<DxfStream*>(s);
}

TARVEX_API int32_t efl_IsDXFFile(Stream* stream) {
  DxfStream* d = efl_DxfOpenRead(stream);
  if (d == nullptr) return 0;
  efl_DxfClose(d);
  return 1;
}

TARVEX_API int32_t efl_DxfReadGroup(DxfStream* dxf, DxfGroup* out) {
  if (dxf == nullptr || out == nullptr) return DXF_DAMAGED;
  StreamState& s = *stateOf(dxf);
  if (s.writing) return DXF_DAMAGED;
  if (s.ended) return DXF_END;
  out->next = nullptr;
  std::memset(&out->value, 0, sizeof out->value);
  DxfGroup* got = nullptr;
  return s.binary ? readBinary(s, out, nullptr, &got) : readAscii(s, out, nullptr, &got);
}

TARVEX_API int32_t efl_DxfPosition(const DxfStream* dxf) {
  if (dxf == nullptr) return 0;
  const auto* s = reinterpret_cast<const StreamState*>(dxf);
  const int64_t p = s->base + static_cast<int64_t>(s->pos);
  return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

TARVEX_API DxfGroup* efl_DxfReadEntity(DxfStream* dxf) {
  if (dxf == nullptr) return nullptr;
  StreamState& s = *stateOf(dxf);
  // The record the next group is read into: taken from the pool before the
  // read, and kept for the read after when a coordinate came instead.
  DxfGroup* record = nullptr;
  // A coordinate merged into a point: read here, never kept in the list.
  DxfGroup coordinate{};
  // Reads the next group: a record of the pool, &coordinate, or null.
  auto next = [&]() -> DxfGroup* {
    if (record == nullptr) {
      record = takeGroup(s, 0);
      if (record == nullptr) return nullptr;
    }
    if (s.writing) return nullptr;
    if (s.ended) return nullptr;
    DxfGroup* got = nullptr;
    s.pooled = true;
    const int32_t r = s.binary ? readBinary(s, record, &coordinate, &got) : readAscii(s, record, &coordinate, &got);
    s.pooled = false;
    if (r != DXF_GROUP_READ) return nullptr;
    if (got == record) record = nullptr;
    return got;
  };
  DxfGroup* g = s.held;
  s.held = nullptr;
  if (g == nullptr) g = next();
  if (g == nullptr) {
    if (record != nullptr) giveGroup(s, record);
    return nullptr;
  }
  DxfGroup* head = nullptr;
  DxfGroup* tail = nullptr;
  // Per point code, where the search for an unset slot of each axis resumes
  // (slots only fill, so the first unset one never moves back).
  struct Cursor {
    int32_t code;
    DxfGroup* at[3];
  };
  Cursor cursors[16];
  int cursorCount = 0;
  auto append = [&](DxfGroup* n) {
    n->next = nullptr;
    if (tail == nullptr) head = n; else tail->next = n;
    tail = n;
  };
  for (;;) {
    const int32_t code = g->code;
    if (g == &coordinate) {
      const int axis = classOf(code) - 1;
      const int32_t pc = pointCodeOf(code);
      const double v = g->value.point[0];
      Cursor* cur = nullptr;
      for (int i = 0; i < cursorCount && cur == nullptr; ++i)
        if (cursors[i].code == pc) cur = &cursors[i];
      if (cur == nullptr && cursorCount < 16) {
        cur = &cursors[cursorCount++];
        cur->code = pc;
        cur->at[0] = cur->at[1] = cur->at[2] = nullptr;
      }
      DxfGroup* target = nullptr;
      for (DxfGroup* q = cur != nullptr && cur->at[axis] != nullptr ? cur->at[axis] : head; q != nullptr;
           q = q->next) {
        if (q->code == pc && q->value.point[axis] == DXF_UNSET) {
          target = q;
          break;
        }
      }
      if (target == nullptr) {
        target = takeGroup(s, pc);
        if (target == nullptr) break;
        target->value.point[0] = target->value.point[1] = target->value.point[2] = DXF_UNSET;
        append(target);
        // The first group of its code in the list (a cursor is made with the
        // first coordinate of its code): the search of every axis starts there.
        if (cur != nullptr && cur->at[0] == nullptr && cur->at[1] == nullptr && cur->at[2] == nullptr)
          cur->at[0] = cur->at[1] = cur->at[2] = target;
      }
      target->value.point[axis] = v;
      if (cur != nullptr) cur->at[axis] = target;
    } else if (code == 999) {
      giveGroup(s, g);
    } else {
      append(g);
    }
    g = next();
    if (g == nullptr) break;
    // A new entity or header variable is kept for the next call, unless
    // nothing but comments came before it.
    if ((g->code == 0 || g->code == 9) && head != nullptr) {
      s.held = g;
      break;
    }
  }
  if (record != nullptr) giveGroup(s, record);
  return head;
}

TARVEX_API DxfStream* efl_DxfOpenWrite(Stream* stream, int32_t decimals) {
  if (stream == nullptr) return nullptr;
  void* block = RMM_CallocName(1, sizeof(StreamState), __FILE__, __LINE__);
  if (block == nullptr) return nullptr;
  auto* s = new (block) StreamState();
  s->stream = stream;
  s->writing = true;
  s->decimals = decimals;
  s->out.reserve(kWriteBufferSize);
  return reinterpret_cast<DxfStream*>(s);
}

TARVEX_API int32_t efl_DxfFlush(DxfStream* dxf) {
  if (dxf == nullptr) return 1;
  StreamState& s = *stateOf(dxf);
  if (!s.writing) return 1;
  if (!s.out.empty() && !s.failed) {
    const auto n = static_cast<int32_t>(s.out.size());
    if (FLR_Write(s.stream, s.out.data(), static_cast<uint32_t>(n)) != n) s.failed = true;
  }
  s.out.clear();
  return s.failed ? 1 : 0;
}

TARVEX_API int32_t efl_DxfWriteGroup(DxfStream* dxf, const DxfGroup* g) {
  if (dxf == nullptr || g == nullptr) return 1;
  StreamState& s = *stateOf(dxf);
  if (!s.writing || s.failed) return 1;
  char text[420];
  std::snprintf(text, sizeof text, "%3d\r\n", g->code);
  writeText(s, text);
  const int32_t cls = classOf(g->code);
  if (cls == 0) {
    if (g->code == 1004) {
      for (uint16_t i = 0; i < g->value.data.length && g->value.data.bytes != nullptr; ++i) {
        std::snprintf(text, sizeof text, "%02X", g->value.data.bytes[i]);
        bufferedWrite(s, text, 2);
      }
    } else if (g->value.text != nullptr) {
      const auto* p = reinterpret_cast<const uint8_t*>(g->value.text);
      for (size_t i = 0; p[i] != 0; ++i) {
        char out[2];
        size_t n = 0;
        if (isLeadByte(p[i]) && p[i + 1] != 0) {
          out[n++] = static_cast<char>(p[i]);
          out[n++] = static_cast<char>(p[++i]);
        } else if (p[i] == '^') {
          out[n++] = '^';
          out[n++] = ' ';
        } else if (p[i] < 32) {
          out[n++] = '^';
          out[n++] = static_cast<char>(p[i] + 64);
        } else {
          out[n++] = static_cast<char>(p[i]);
        }
        bufferedWrite(s, out, n);
      }
    }
    writeText(s, "\r\n");
  } else if (cls <= 5) {
    if (QEL_OS_ftoa(text, 400, g->value.point[0], s.decimals) == nullptr) text[0] = '\0';
    writeText(s, text);
    writeText(s, "\r\n");
  } else if (cls <= 7) {
    if (g->code == 1071)
      std::snprintf(text, sizeof text, "%9ld\r\n", static_cast<long>(g->value.integer));
    else
      std::snprintf(text, sizeof text, "%6d\r\n", static_cast<int16_t>(g->value.integer));
    writeText(s, text);
  }
  return s.failed ? 1 : 0;
}

TARVEX_API void efl_DxfClose(DxfStream* dxf) {
  if (dxf == nullptr) return;
  StreamState* s = stateOf(dxf);
  if (s->held != nullptr) giveGroup(*s, s->held);
  returnSpare(*s);
  s->~StreamState();
  RMM_Free(s);
}

}  // extern "C"

namespace tarvex::dxf {

void releaseList(DxfStream* dxf, DxfGroup* list) {
  if (dxf == nullptr) {
    efl_DxfFreeGroups(list);
    return;
  }
  StreamState& s = *stateOf(dxf);
  while (list != nullptr) {
    DxfGroup* next = list->next;
    giveGroup(s, list);
    list = next;
  }
}

}  // namespace tarvex::dxf
