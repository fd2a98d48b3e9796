/* Filling message texts: the wsprintf-style placeholders of the message table
 * ("%s", "%d", "%u", "%ld", "%lu", "%x", "%X", "%c", "%p", "%%", with the '-',
 * '0', '#' flags, a width and a precision) take pointer-width arguments, each
 * read as the placeholder says. The output is bounded by the buffer, a null
 * text prints nothing, and missing arguments count as 0. */
#include <cstring>

#include "tarvex22.h"

namespace {

// Appends to a bounded buffer; the terminator is written by finish().
class Output {
 public:
  Output(char* out, size_t size) : out_(out), cap_(size ? size - 1 : 0) {}
  void put(char c) {
    if (len_ < cap_) out_[len_++] = c;
    else truncated_ = true;
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(s[i]);
  }
  void pad(char c, long n) {
    for (long i = 0; i < n; ++i) put(c);
  }
  // Terminates; a cut that fell inside a UTF-8 sequence drops its lead part.
  int finish() {
    if (!out_ || cap_ == 0) {
      if (out_) out_[0] = '\0';
      return 0;
    }
    if (truncated_) len_ = wholeCharacters(out_, len_);
    out_[len_] = '\0';
    return static_cast<int>(len_);
  }
  static size_t wholeCharacters(const char* s, size_t n) {
    size_t i = n;
    size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
      --i;
      ++back;
    }
    if (i == 0) return n;
    unsigned char lead = static_cast<unsigned char>(s[i - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && back + 1 < need) return i - 1;
    return n;
  }

 private:
  char* out_;
  size_t cap_;
  size_t len_ = 0;
  bool truncated_ = false;
};

struct Spec {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  long width = 0;
  long precision = -1;
};

// Number of bytes in a UTF-8 text of at most limit bytes that end on a
// character boundary.
size_t boundedLength(const char* s, long limit) {
  size_t n = 0;
  while (s[n] && (limit < 0 || n < static_cast<size_t>(limit))) ++n;
  if (limit >= 0 && s[n]) n = Output::wholeCharacters(s, n);
  return n;
}

void emitText(Output& o, const Spec& spec, const char* s, size_t n) {
  long fill = spec.width - static_cast<long>(n);
  if (!spec.left) o.pad(' ', fill);
  o.put(s, n);
  if (spec.left) o.pad(' ', fill);
}

// Writes the digits of value in base (10 or 16) into buf backwards; answers
// the start.
char* digits(char* end, uint64_t value, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = set[value % base];
    value /= base;
  } while (value);
  return p;
}

void emitNumber(Output& o, const Spec& spec, bool negative, uint64_t magnitude, unsigned base,
                bool upper, const char* prefix) {
  char buf[32];
  char* end = buf + sizeof buf;
  char* start = digits(end, magnitude, base, upper);
  long n = static_cast<long>(end - start);
  if (spec.precision == 0 && magnitude == 0) n = 0;
  long zeros = spec.precision > n ? spec.precision - n : 0;
  long signLen = negative ? 1 : 0;
  long prefixLen = (prefix && magnitude != 0) ? static_cast<long>(std::strlen(prefix)) : 0;
  long total = signLen + prefixLen + zeros + n;
  long fill = spec.width > total ? spec.width - total : 0;
  bool zeroFill = spec.zero && !spec.left && spec.precision < 0;
  if (!spec.left && !zeroFill) o.pad(' ', fill);
  if (negative) o.put('-');
  if (prefixLen) o.put(prefix, static_cast<size_t>(prefixLen));
  if (zeroFill) o.pad('0', fill);
  o.pad('0', zeros);
  o.put(start, static_cast<size_t>(n));
  if (spec.left) o.pad(' ', fill);
}

constexpr long kMaxWidth = 1023;  // no field is wider than a message

}  // namespace

extern "C" TARVEX_API int msg_FormatText(char* out, size_t size, const char* fmt,
                                         const intptr_t* args, int count) {
  Output o(out, size);
  if (!out || size == 0) return 0;
  if (!fmt) return o.finish();
  int next = 0;
  auto arg = [&]() -> intptr_t { return (args && next < count) ? args[next++] : (next++, 0); };
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      o.put(*p);
      continue;
    }
    const char* start = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '#') spec.alternate = true;
      else break;
    }
    while (*p >= '0' && *p <= '9') {
      spec.width = spec.width * 10 + (*p++ - '0');
      if (spec.width > kMaxWidth) spec.width = kMaxWidth;
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      while (*p >= '0' && *p <= '9') {
        spec.precision = spec.precision * 10 + (*p++ - '0');
        if (spec.precision > kMaxWidth) spec.precision = kMaxWidth;
      }
    }
    bool wide = false;
    while (*p == 'l' || *p == 'h') {
      wide = wide || *p == 'l';
      ++p;
    }
    (void)wide;  // long is 32 bits in the message texts, as int is
    switch (*p) {
      case 's': {
        const char* s = reinterpret_cast<const char*>(arg());
        if (!s) s = "";
        emitText(o, spec, s, boundedLength(s, spec.precision));
        break;
      }
      case 'c': {
        char c = static_cast<char>(arg());
        if (c) emitText(o, spec, &c, 1);
        else emitText(o, spec, "", 0);
        break;
      }
      case 'd':
      case 'i': {
        int32_t v = static_cast<int32_t>(arg());
        uint64_t mag = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
        emitNumber(o, spec, v < 0, mag, 10, false, nullptr);
        break;
      }
      case 'u':
        emitNumber(o, spec, false, static_cast<uint32_t>(arg()), 10, false, nullptr);
        break;
      case 'x':
      case 'X': {
        bool upper = *p == 'X';
        emitNumber(o, spec, false, static_cast<uint32_t>(arg()), 16, upper,
                   spec.alternate ? (upper ? "0X" : "0x") : nullptr);
        break;
      }
      case 'p': {
        Spec ps = spec;
        ps.precision = static_cast<long>(2 * sizeof(void*));
        emitNumber(o, ps, false, static_cast<uintptr_t>(arg()), 16, true, nullptr);
        break;
      }
      case '\0':
        // A lone '%' at the end is written as it stands.
        o.put(start, static_cast<size_t>(p - start));
        return o.finish();
      default:
        // "%%" and unknown conversions write the character itself.
        o.put(*p);
        break;
    }
  }
  return o.finish();
}
