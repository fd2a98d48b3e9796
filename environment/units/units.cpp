/* Units and measurement texts: measures typed or shown to the user travel as
 * a unit code and a value. Parsing and formatting in the user's number
 * format, conversion between lengths, areas, volumes, angles, dots at a
 * resolution and the user's three custom units, and unit names. */
#include <cmath>
#include <cstring>
#include <strings.h>

#include "tarvex02.h"
#include "tarvex22.h"
#include "units_internal.h"

namespace tarvex::units {

namespace {

constexpr uint32_t kUnitMask = 31;
constexpr int32_t kFormatSize = 81;

// Factors to and from millimetres of the length codes 1 to 7.
constexpr double kToMM[8] = {1.0, 25.4, 10.0, 1.0, 1000.0, 304.79999999999995, 0.35277777777777775,
                             0.017638888888888888};
constexpr double kFromMM[8] = {1.0, 0.03937007874015748, 0.1, 1.0, 0.001, 0.0032808398950131233,
                               2.8346456692913384, 56.69291338582677};
constexpr double kDegToRad = 0.01745329251888889;
constexpr double kRadToDeg = 57.29577951654373;

bool isLength(uint32_t a) { return a >= 1 && a <= 7; }

// Dots per one of the unit, from dots per inch and per centimetre.
double dotsPer(uint32_t unit, double rIn, double rCm) {
  switch (unit) {
    case MPL_UNIT_INCH: return rIn;
    case MPL_UNIT_CM: return rCm;
    case MPL_UNIT_MM: return rCm * 0.1;
    case MPL_UNIT_M: return rCm * 100.0;
    case MPL_UNIT_FOOT: return rIn * 12.0;
    case MPL_UNIT_POINT: return rIn / 72.0;
    case MPL_UNIT_TWIP: return rIn / 1440.0;
    default: return 1.0;
  }
}

double safeDiv(double a, double b) { return b != 0.0 ? a / b : a; }

// Units per dot of the target unit.
double perDot(uint32_t unit, double rIn, double rCm) {
  switch (unit) {
    case MPL_UNIT_INCH: return safeDiv(1.0, rIn);
    case MPL_UNIT_CM: return safeDiv(1.0, rCm);
    case MPL_UNIT_MM: return safeDiv(1.0, rCm) * 10.0;
    case MPL_UNIT_M: return safeDiv(1.0, rCm) * 0.01;
    case MPL_UNIT_FOOT: return safeDiv(1.0, rIn) / 12.0;
    case MPL_UNIT_POINT: return safeDiv(1.0, rIn) * 72.0;
    case MPL_UNIT_TWIP: return safeDiv(1.0, rIn) * 1440.0;
    default: return 1.0;
  }
}

}  // namespace

bool customUnit(uint32_t code, CustomUnit& out) {
  if (code < MPL_UNIT_CUSTOM1 || code > MPL_UNIT_CUSTOM3) return false;
  auto* prefs = static_cast<const UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  if (!prefs) {
    // Without the preferences the custom units keep their defaults.
    std::memset(&out, 0, sizeof out);
    out.baseUnit = MPL_UNIT_MM;
    out.factor = 0.0;
    return true;
  }
  out = prefs->custom[code - MPL_UNIT_CUSTOM1];
  out.name[sizeof out.name - 1] = '\0';
  return true;
}

double conversionFactor(uint32_t fromCode, uint32_t toCode, double rIn, double rCm) {
  double f = 1.0;
  uint32_t a = fromCode & kUnitMask, b = toCode & kUnitMask;
  CustomUnit cu;
  if (customUnit(a, cu)) {
    f = cu.factor;
    a = cu.baseUnit & kUnitMask;
  }
  if (customUnit(toCode, cu)) {
    // A custom unit without a factor has no size: the value stays in its base unit.
    if (std::fabs(cu.factor) >= 1e-6) f /= cu.factor;
    b = cu.baseUnit & kUnitMask;
  }
  if (a == MPL_UNIT_DEGREE) {
    if (toCode == MPL_UNIT_RADIAN) f *= kDegToRad;
    return f;
  }
  if (a == MPL_UNIT_RADIAN) {
    f *= kRadToDeg;
    if (toCode == MPL_UNIT_RADIAN) f *= kDegToRad;
    return f;
  }
  if (a != 0 && b != 0) {
    if (isLength(a)) f *= kToMM[a];
    if (isLength(b)) f *= kFromMM[b];
  } else {
    f *= dotsPer(a, rIn, rCm);
    f *= perDot(b, rIn, rCm);
  }
  return f;
}

void resolutions(const MapRecord* map, double& rIn, double& rCm) {
  if (!map) {
    rIn = 200.0;
    rCm = 78.74015748031496;
    return;
  }
  MPL_GetResXFactor(1, 1, map, &rIn);
  MPL_GetResXFactor(1, 2, map, &rCm);
}

void convert(const Measurement* from, Measurement* to, double rIn, double rCm, bool resolution) {
  Measurement src = *from;
  uint32_t toCode = to->unit;
  if (src.unit == toCode) {
    to->value = src.value;
    return;
  }
  double f = conversionFactor(src.unit, toCode, rIn, rCm);
  double v = src.value;
  if (src.unit & MPL_UNIT_AREA) {
    to->unit = toCode | MPL_UNIT_AREA;
    v = resolution ? safeDiv(v, f * f) : v * f * f;
  } else if (src.unit & MPL_UNIT_VOLUME) {
    to->unit = toCode | MPL_UNIT_VOLUME;
    v = resolution ? safeDiv(v, f * f * f) : v * f * f * f;
  } else {
    v = resolution ? safeDiv(v, f) : v * f;
  }
  to->value = v;
}

// Session preferences: measure decimals and the decimal separator.
void numberFormat(int32_t& decimals, std::string& separator) {
  decimals = 3;
  separator = ".";
  auto* s = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  if (!s) return;
  decimals = s->decimalDigits;
  separator.assign(s->decimalSeparator, strnlen(s->decimalSeparator, sizeof s->decimalSeparator));
}

}  // namespace tarvex::units

using namespace tarvex::units;

extern "C" {

TARVEX_API int mpl_TrimMeasureText(char* text, const char* separator) {
  if (!text || !separator || !*separator) return 0;
  size_t len = std::strlen(text), sepLen = std::strlen(separator);
  const char* hit = std::strstr(text, separator);
  if (!hit || len == 0) return 0;
  if (len >= sepLen && std::strcmp(text + len - sepLen, separator) == 0) return 0;
  size_t sepPos = static_cast<size_t>(hit - text);
  // '0' is a single byte in every multi-byte form: stepping back byte by
  // byte never lands inside a character.
  size_t end = len;
  while (end > sepPos + sepLen && text[end - 1] == '0') --end;
  if (end == sepPos + sepLen) {
    if (sepPos == 0) {
      std::strcpy(text, "0");
      return 0;
    }
    end = sepPos;
  }
  text[end] = '\0';
  return 0;
}

TARVEX_API int MPL_XlatSTRtoMEAS(const char* text, uint32_t unit, Measurement* out) {
  if (!out) return 0;
  double v = QEL_OS_atof_intl(text ? text : "", nullptr);
  out->unit = unit;
  out->value = v;
  return 0;
}

TARVEX_API int MPL_XlatMEAStoSTR(const Measurement* measure, char* out) {
  if (!measure || !out) return 0;
  int32_t decimals;
  std::string separator;
  numberFormat(decimals, separator);
  double v = measure->value;
  if (!QEL_OS_ftoa_intl(out, kFormatSize, v, decimals < 0 ? 0 : decimals)) out[0] = '\0';
  return mpl_TrimMeasureText(out, separator.c_str());
}

TARVEX_API int MPL_XlatMEAStoMEAS(const Measurement* from, Measurement* to, const MapRecord* map) {
  if (!from || !to) return -1;
  double rIn, rCm;
  resolutions(map, rIn, rCm);
  convert(from, to, rIn, rCm, false);
  return 0;
}

TARVEX_API int MPL_XlatRESNtoRESN(const Measurement* from, Measurement* to, const MapRecord* map) {
  if (!from || !to) return -1;
  double rIn, rCm;
  resolutions(map, rIn, rCm);
  convert(from, to, rIn, rCm, true);
  return 0;
}

TARVEX_API int MPL_XlatSTRtoMEAS_Bounded(char* text, uint32_t unit, Measurement* measure, int32_t lower,
                                         int32_t upper, const MapRecord* map) {
  if (!measure) return -1;
  MPL_XlatSTRtoMEAS(text, unit, measure);
  Measurement dots{MPL_UNIT_DOTS, 0.0};
  MPL_XlatMEAStoMEAS(measure, &dots, map);
  double d = dots.value;
  double bound;
  if (d < static_cast<double>(lower)) bound = lower;
  else if (d > static_cast<double>(upper)) bound = upper;
  else return 0;
  // The bound goes back into the unit that was typed, and into the text.
  Measurement limited{dots.unit, bound};
  Measurement back{measure->unit, 0.0};
  MPL_XlatMEAStoMEAS(&limited, &back, map);
  *measure = back;
  if (text) MPL_XlatMEAStoSTR(measure, text);
  return 0;
}

}  // extern "C"
