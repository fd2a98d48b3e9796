/* Numbers as text and back: reals with a fixed number of decimals, integers
 * with thousands separators, both plain and in the user's number format;
 * typed values as text; and the continued-fraction approximation of a real
 * by a fraction with bounded numerator and denominator. */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <locale.h>

#include "syshelp.h"
#include "tarvex22.h"

namespace {

// Conversions look at no more than this many characters of a text.
constexpr size_t kParseLimit = 100;

// Significant digits of a real: the plain conversion keeps 20, the one in
// the user's number format 15.
constexpr int kPlainDigits = 20;
constexpr int kIntlDigits = 15;

// The significant decimal digits of |x| (rounded at the last one) and the
// position of the decimal point relative to them: x = 0.d1d2d3... * 10^point.
struct Digits {
  char digit[32] = {};
  int count = 0;
  int point = 0;
  char at(int index) const { return index >= 0 && index < count ? digit[index] : '0'; }
};

Digits significantDigits(double magnitude, int count) {
  Digits d;
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
  // text is "d.ddd...e[+-]xx"
  const char* p = text;
  while (*p && *p != 'e') {
    if (*p >= '0' && *p <= '9' && d.count < count) d.digit[d.count++] = *p;
    ++p;
  }
  int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  d.point = exponent + 1;
  return d;
}

struct FormatStyle {
  std::string_view decimal;
  std::string_view thousands;
  bool leadingZeroBelowTenth;  // "0" before the point when |x| < 0.1
  int significant;
};

// Adds one to the last digit of the text of digits, carrying into earlier
// digits; a carry out of the first digit puts a "1" in front.
void roundUp(std::string& integerDigits, std::string& fraction) {
  for (size_t i = fraction.size(); i-- > 0;) {
    if (fraction[i] != '9') {
      ++fraction[i];
      return;
    }
    fraction[i] = '0';
  }
  for (size_t i = integerDigits.size(); i-- > 0;) {
    if (integerDigits[i] != '9') {
      ++integerDigits[i];
      return;
    }
    integerDigits[i] = '0';
  }
  integerDigits.insert(integerDigits.begin(), '1');
}

void appendGrouped(std::string& out, const std::string& integerDigits,
                   std::string_view thousands) {
  const size_t n = integerDigits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.append(thousands);
    out.push_back(integerDigits[i]);
  }
}

std::string formatReal(double x, int decimals, const FormatStyle& style) {
  std::string out;
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  if (x < 0) out.push_back('-');
  const Digits d = significantDigits(std::fabs(x), style.significant);

  if (decimals == 0) {
    if (d.point < 0) {
      // Below 0.1 the text is a zero and the point.
      if (style.leadingZeroBelowTenth) out.push_back('0');
      out.append(style.decimal);
      return out;
    }
    // The integer part alone, cut (not rounded).
    std::string integerDigits;
    if (d.point == 0) integerDigits = "0";
    for (int i = 0; i < d.point; ++i) integerDigits.push_back(d.at(i));
    appendGrouped(out, integerDigits, style.thousands);
    return out;
  }

  std::string integerDigits;
  for (int i = 0; i < d.point; ++i) integerDigits.push_back(d.at(i));
  std::string fraction;
  for (int j = 0; j < decimals; ++j) fraction.push_back(d.at(d.point + j));
  // The digit after the last one kept decides the rounding.
  if (d.at(d.point + decimals) >= '5') roundUp(integerDigits, fraction);

  if (integerDigits.empty()) {
    if (d.point == 0 || style.leadingZeroBelowTenth) integerDigits = "0";
  }
  appendGrouped(out, integerDigits, style.thousands);
  out.append(style.decimal);
  out.append(fraction);
  return out;
}

char* copyOut(const std::string& text, char* out, int32_t size) {
  size_t n = text.size();
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out;
}

std::string integerText(int32_t value, int32_t radix, std::string_view thousands) {
  if (radix < 2 || radix > 36) return {};
  std::string sign;
  uint64_t magnitude;
  if (radix == 10 && value < 0) {
    sign = "-";
    magnitude = static_cast<uint64_t>(-static_cast<int64_t>(value));
  } else {
    magnitude = static_cast<uint32_t>(value);
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix]);
    magnitude /= radix;
  } while (magnitude != 0);
  std::string out = sign;
  appendGrouped(out, digits, thousands);
  return out;
}

// The first characters of the text that a conversion looks at.
std::string leadingPart(const char* text) {
  if (!text) return {};
  return std::string(text, strnlen(text, kParseLimit));
}

int32_t parseInteger(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Reals are read in the "C" convention whatever locale the process has set.
double parseReal(const std::string& text) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!cLocale) return std::strtod(text.c_str(), nullptr);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

// The text in the plain convention: thousands separators dropped, the
// decimal separator turned into ".".
std::string toPlainNumber(const char* text) {
  if (!text) return {};
  const auto format = tarvex::syshelp::userNumberFormat();
  const std::string_view thousands = format.thousands;
  const std::string_view decimal = format.decimal;
  std::string_view rest(text);
  std::string out;
  while (!rest.empty() && out.size() < kParseLimit) {
    if (!thousands.empty() && rest.substr(0, thousands.size()) == thousands) {
      rest.remove_prefix(thousands.size());
    } else if (!decimal.empty() && rest.substr(0, decimal.size()) == decimal) {
      out.push_back('.');
      rest.remove_prefix(decimal.size());
    } else {
      out.push_back(rest.front());
      rest.remove_prefix(1);
    }
  }
  return out;
}

template <typename T>
T readLe(const uint8_t* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  T out;
  if constexpr (sizeof(T) == 1) {
    out = static_cast<T>(v);
  } else {
    using U = std::conditional_t<sizeof(T) == 2, uint16_t,
                                 std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    U u = static_cast<U>(v);
    std::memcpy(&out, &u, sizeof out);
  }
  return out;
}

}  // namespace

extern "C" {

TARVEX_API char* QEL_OS_ftoa(char* out, int32_t size, double value, int32_t decimals) {
  if (!out || size < 1 || decimals < 0) return nullptr;
  const FormatStyle style{".", "", true, kPlainDigits};
  return copyOut(formatReal(value, decimals, style), out, size);
}

TARVEX_API char* QEL_OS_ftoa_intl(char* out, int32_t size, double value, int32_t decimals) {
  if (!out || size < 1 || decimals < 0) return nullptr;
  const auto format = tarvex::syshelp::userNumberFormat();
  const FormatStyle style{format.decimal, format.thousands, format.leadingZero, kIntlDigits};
  return copyOut(formatReal(value, decimals, style), out, size);
}

TARVEX_API char* QEL_OS_ltoa_intl(int32_t value, char* out, int32_t radix) {
  if (!out) return nullptr;
  const auto format = tarvex::syshelp::userNumberFormat();
  return copyOut(integerText(value, radix, format.thousands), out, QEL_INTL_TEXT_SIZE);
}

TARVEX_API char* QEL_OS_itoa_intl(int32_t value, char* out, int32_t radix) {
  return QEL_OS_ltoa_intl(value, out, radix);
}

TARVEX_API int32_t QEL_OS_atoi(const char* text) { return parseInteger(leadingPart(text)); }

TARVEX_API int32_t QEL_OS_atol(const char* text) { return parseInteger(leadingPart(text)); }

TARVEX_API double QEL_OS_atof(const char* text, double* out) {
  double value = parseReal(leadingPart(text));
  if (out) *out = value;
  return value;
}

TARVEX_API int32_t QEL_OS_atoi_intl(const char* text) {
  return parseInteger(leadingPart(toPlainNumber(text).c_str()));
}

TARVEX_API int32_t QEL_OS_atol_intl(const char* text) { return QEL_OS_atoi_intl(text); }

TARVEX_API double QEL_OS_atof_intl(const char* text, double* out) {
  double value = parseReal(leadingPart(toPlainNumber(text).c_str()));
  if (out) *out = value;
  return value;
}

TARVEX_API char* QEL_OS_GENERICtoSTR(const void* typedValue, char* out, int32_t size) {
  if (!out || size < 1) return out;
  out[0] = '\0';
  if (!typedValue) return out;
  const auto* p = static_cast<const uint8_t*>(typedValue);
  const uint8_t* v = p + 1;
  char text[QEL_INTL_TEXT_SIZE];
  switch (p[0]) {
    case QEL_TV_SCHAR:
      QEL_OS_itoa_intl(readLe<int8_t>(v), text, 10);
      return copyOut(text, out, size);
    case QEL_TV_UCHAR:
      QEL_OS_itoa_intl(readLe<uint8_t>(v), text, 10);
      return copyOut(text, out, size);
    case QEL_TV_SHORT:
      QEL_OS_itoa_intl(readLe<int16_t>(v), text, 10);
      return copyOut(text, out, size);
    case QEL_TV_USHORT:
      QEL_OS_itoa_intl(readLe<uint16_t>(v), text, 10);
      return copyOut(text, out, size);
    case QEL_TV_INT:
    case QEL_TV_LONG:
      QEL_OS_ltoa_intl(readLe<int32_t>(v), text, 10);
      return copyOut(text, out, size);
    case QEL_TV_FLOAT:
      return QEL_OS_ftoa_intl(out, size, static_cast<double>(readLe<float>(v)), 2);
    case QEL_TV_DOUBLE:
      return QEL_OS_ftoa_intl(out, size, readLe<double>(v), 2);
    case QEL_TV_ULONG:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(readLe<uint32_t>(v)));
      return copyOut(text, out, size);
    case QEL_TV_MEASURE: {
      Measurement measure{};
      measure.unit = readLe<uint32_t>(v);
      measure.value = readLe<double>(v + 4);
      char valueText[96] = {};
      MPL_XlatMEAStoSTR(&measure, valueText);
      std::string whole = valueText;
      whole.push_back(' ');
      const char* unitText = MPL_XlatUNITStoSTR(measure.unit);
      if (unitText) whole.append(unitText);
      return copyOut(whole, out, size);
    }
    case QEL_TV_MSGID:
      if (!MSG_LoadString(readLe<uint32_t>(v), out, size)) out[0] = '\0';
      return out;
    default:
      return out;
  }
}

TARVEX_API int QEL_MATH_DoubleToRational(double x, int32_t* numerator, int32_t* denominator,
                                         int32_t limit) {
  int64_t bestP = 1, bestQ = 0;  // nothing fits: 1/0
  const bool negative = x < 0;
  double magnitude = std::isnan(x) ? 0.0 : std::fabs(x);
  // Step 1: the integer part; beyond the limit no fraction fits.
  double whole = std::trunc(magnitude);
  if (limit >= 1 && whole <= static_cast<double>(limit)) {
    int64_t a = static_cast<int64_t>(whole);
    double f = magnitude - whole;
    const double smallest = 1.0 / static_cast<double>(limit);
    // Step 2: the first convergent a/1 and the one before it, 1/0.
    int64_t p = a, q = 1, prevP = 1, prevQ = 0;
    // Step 3: each pass keeps the convergent and computes the next one; the
    // denominators grow at least like Fibonacci numbers, so the loop ends
    // within about 46 passes for any 32-bit limit.
    while (q <= limit) {
      bestP = p;
      bestQ = q;
      if (f < smallest) break;
      double r = 1.0 / f;
      double wholeR = std::trunc(r);
      if (wholeR > static_cast<double>(limit)) break;  // next numerator beyond the limit
      a = static_cast<int64_t>(wholeR);
      int64_t nextP = p * a + prevP;
      int64_t nextQ = q * a + prevQ;
      if (nextP > limit) break;
      prevP = p;
      prevQ = q;
      p = nextP;
      q = nextQ;
      f = r - wholeR;
    }
  }
  if (numerator) *numerator = static_cast<int32_t>(negative && bestQ != 0 ? -bestP : bestP);
  if (denominator) *denominator = static_cast<int32_t>(bestQ);
  return 0;
}

}  // extern "C"
