/* Names of units and resolution units, and the unit codes that texts name.
 * The names are message texts; the user's custom units carry their own
 * names. Each name function answers a static buffer that the next call
 * overwrites. */
#include <cstring>
#include <strings.h>

#include "tarvex22.h"
#include "tarvex_messages.h"
#include "units_internal.h"

using namespace tarvex::units;

namespace {

constexpr size_t kUnitBuffer = 40;
constexpr size_t kResnBuffer = 20;
constexpr size_t kLookupBuffer = 20;

char gUnitName[kUnitBuffer];
char gResnName[kResnBuffer];

// Message id of each unit code's name (0: none).
uint32_t unitMessage(uint32_t code) {
  switch (code) {
    case MPL_UNIT_DOTS: return 2600;
    case MPL_UNIT_INCH: return 2605;
    case MPL_UNIT_CM: return 2602;
    case MPL_UNIT_MM: return 2603;
    case MPL_UNIT_M: return 2604;
    case MPL_UNIT_FOOT: return 2608;
    case MPL_UNIT_POINT: return 2612;
    case MPL_UNIT_TWIP: return 2611;
    case MPL_UNIT_DEGREE: return 2614;
    case MPL_UNIT_RADIAN: return 2616;
    default: return 0;
  }
}

uint32_t resolutionMessage(uint32_t code) {
  switch (code) {
    case 1: return 2624;
    case 2: return 2621;
    case 3: return 2622;
    case 4: return 2623;
    case 5: return 2625;
    default: return 0;
  }
}

void unknown(char* buffer, size_t size, uint32_t code) {
  MSG_LoadString(MSG_UNKNOWN, buffer, static_cast<int32_t>(size));
  MSG_LogMsg_Named(-1, MSG_UNKNOWN_TYPE, static_cast<intptr_t>(code), 0, "mplxlat", __LINE__);
}

// Appends text when it fits whole (a sign is one character of one or more bytes).
void append(char* buffer, size_t size, const char* text) {
  size_t have = std::strlen(buffer), add = std::strlen(text);
  if (have + add < size) std::memcpy(buffer + have, text, add + 1);
}

// A message text for comparison; empty when the table has none.
const char* lookupText(uint32_t msgid, char* buffer) {
  if (!MSG_LoadString(msgid, buffer, kLookupBuffer)) buffer[0] = '\0';
  // The double quote sign names inches even where the table lacks its text.
  if (msgid == MSG_DOUBLE_QUOTE_SIGN && !buffer[0]) std::strcpy(buffer, "\"");
  return buffer;
}

bool beginsWith(const char* text, uint32_t msgid, bool caseSensitive = false) {
  char buffer[kLookupBuffer];
  const char* m = lookupText(msgid, buffer);
  size_t n = std::strlen(m);
  if (n == 0) return false;
  return caseSensitive ? std::strncmp(text, m, n) == 0 : strncasecmp(text, m, n) == 0;
}

bool equals(const char* text, uint32_t msgid) {
  char buffer[kLookupBuffer];
  const char* m = lookupText(msgid, buffer);
  return m[0] && strcasecmp(text, m) == 0;
}

}  // namespace

extern "C" {

TARVEX_API const char* MPL_XlatUNITStoSTR(uint32_t code) {
  gUnitName[0] = '\0';
  uint32_t base = code & 31;
  CustomUnit cu;
  if (code >= 128) {
    unknown(gUnitName, sizeof gUnitName, code);
    return gUnitName;
  }
  if (customUnit(base, cu)) {
    std::strncpy(gUnitName, cu.name, sizeof gUnitName - 1);
    gUnitName[sizeof gUnitName - 1] = '\0';
  } else if (uint32_t msg = unitMessage(base)) {
    MSG_LoadString(msg, gUnitName, sizeof gUnitName);
  } else {
    unknown(gUnitName, sizeof gUnitName, code);
  }
  char sign[8];
  if (code & MPL_UNIT_AREA) {
    if (MSG_LoadString(MSG_AREA_SIGN, sign, sizeof sign)) append(gUnitName, sizeof gUnitName, sign);
  } else if (code & MPL_UNIT_VOLUME) {
    if (MSG_LoadString(MSG_VOLUME_SIGN, sign, sizeof sign)) append(gUnitName, sizeof gUnitName, sign);
  }
  return gUnitName;
}

TARVEX_API const char* MPL_XlatSUFFIXtoSTR(uint32_t code) {
  // The sign of a squared or cubed unit; other units have no suffix.
  static char suffix[8];
  suffix[0] = '\0';
  if (code & MPL_UNIT_AREA) MSG_LoadString(MSG_AREA_SIGN, suffix, sizeof suffix);
  else if (code & MPL_UNIT_VOLUME) MSG_LoadString(MSG_VOLUME_SIGN, suffix, sizeof suffix);
  return suffix;
}

TARVEX_API uint32_t MPL_XlatSTRtoUNITS(const char* text) {
  if (!text) return MPL_UNIT_DOTS;
  struct Test {
    uint32_t msgid;
    bool begins;
    uint32_t unit;
  };
  static constexpr Test kTests[] = {
      {2600, true, 0},  {2601, true, 0},  {2602, false, 2},  {2603, false, 3}, {2604, false, 4},
      {2605, true, 1},  {2606, true, 1},  {2607, true, 1},   {2608, true, 5},  {2609, true, 5},
      {2610, true, 5},  {2611, true, 7},  {2612, true, 6},   {2613, true, 6},  {2614, true, 16},
      {2616, true, 17}, {2618, false, MPL_UNIT_STANDARD}};
  for (const Test& t : kTests) {
    bool hit = t.begins ? beginsWith(text, t.msgid, t.msgid == MSG_DOUBLE_QUOTE_SIGN) : equals(text, t.msgid);
    if (hit) return t.unit;
  }
  for (uint32_t c = MPL_UNIT_CUSTOM1; c <= MPL_UNIT_CUSTOM3; ++c) {
    CustomUnit cu;
    if (customUnit(c, cu) && cu.name[0] && strcasecmp(text, cu.name) == 0) return c;
  }
  return MPL_UNIT_DOTS;
}

TARVEX_API const char* MPL_XlatRESNtoSTR(uint32_t code) {
  gResnName[0] = '\0';
  if (uint32_t msg = resolutionMessage(code)) MSG_LoadString(msg, gResnName, sizeof gResnName);
  else unknown(gResnName, sizeof gResnName, code);
  return gResnName;
}

TARVEX_API uint32_t MPL_XlatSTRtoRESN(const char* text) {
  if (!text) return 1;
  static constexpr uint32_t kOrder[][2] = {{2621, 2}, {2622, 3}, {2623, 4}, {2624, 1}, {2625, 5}};
  for (const auto& o : kOrder)
    if (equals(text, o[0])) return o[1];
  return 1;
}

}  // extern "C"
