/* Small preference groups: the scanning program (group 11, section "Scan",
 * read only), the crop sizes and despeckle size of the utilities (group 16,
 * section "Utilities"), the label of relative units (group 6, section
 * "Relative") and the default and custom measurement units (group 22,
 * section "Locale") that the unit conversions offer. */
#include <algorithm>
#include <cstring>
#include <string>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace cfg {

namespace {

struct BuiltinCrop {
  const char* name;
  uint32_t unit;
  double x;
  double y;
};

constexpr BuiltinCrop kBuiltinCrops[] = {
    {"A - SIZE", 1, 8.5, 11.0}, {"B - SIZE", 1, 11.0, 17.0}, {"C - SIZE", 1, 17.0, 22.0},
    {"D - SIZE", 1, 22.0, 34.0}, {"E - SIZE", 1, 34.0, 44.0}, {"A0", 2, 84.1, 118.9},
    {"A1", 2, 59.4, 84.1},      {"A2", 2, 42.0, 59.4},      {"A3", 2, 29.7, 42.0},
    {"A4", 2, 21.0, 29.7},      {"Legal", 1, 8.5, 14.0},
};
static_assert(std::size(kBuiltinCrops) <= CFG_CROP_SIZES);

constexpr int32_t kBuiltinDespeckle = 7;
constexpr uint16_t kBuiltinUnit = 2;        // centimetres
constexpr uint32_t kBuiltinCustomBase = 3;  // millimetres

constexpr uint32_t kCustomKeys[3] = {keys::kCustom1, keys::kCustom2, keys::kCustom3};

bool named(const CropSize& c) { return c.name[0] != '\0'; }

/* Named entries first, in the order they came from the file; the empty ones
 * after them. */
void moveEmptyEntriesToEnd(CropSize (&sizes)[CFG_CROP_SIZES]) {
  std::stable_partition(std::begin(sizes), std::end(sizes), named);
}

/* A text field of a live record, which callers may have filled to the last
 * byte, as a terminated string. */
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

/* The default unit of "Locale": a 16-bit unit code. A value that is no
 * number (which the integer read would take as unit 0) or that does not fit
 * in 16 bits (which would be cut into some other unit) is damaged and keeps
 * the default. */
uint16_t readDefaultUnit(uint16_t def, const FileSpec* f) {
  char text[CFG_VALUE_SIZE];
  CFG_GetIniString(keys::kSecLocale, keys::kLocaleUnits, "", text, sizeof text, f);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return def;
  int32_t unit = CFG_GetIniInt(keys::kSecLocale, keys::kLocaleUnits, def, f);
  return unit >= 0 && unit <= UINT16_MAX ? static_cast<uint16_t>(unit) : def;
}

}  // namespace

UtilityPrefs builtinUtilityPrefs() {
  UtilityPrefs p{};
  for (size_t i = 0; i < std::size(kBuiltinCrops); ++i) {
    const BuiltinCrop& b = kBuiltinCrops[i];
    copyCut(p.cropSizes[i].name, sizeof p.cropSizes[i].name, b.name);
    p.cropSizes[i].unit = b.unit;
    p.cropSizes[i].x = b.x;
    p.cropSizes[i].y = b.y;
  }
  p.despeckleSize = kBuiltinDespeckle;
  return p;
}

UnitsPrefs builtinUnitsPrefs() {
  UnitsPrefs p{};
  p.units = kBuiltinUnit;
  for (CustomUnit& c : p.custom) {
    c.baseUnit = kBuiltinCustomBase;
    c.factor = 0.0;
  }
  return p;
}

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

/* Group 11 keeps no first-call flag: without reload it answers the record as
 * it stands (the built-in one until a reload read the file). */
TARVEX_API void* CFG_ReadScanPrefs(int32_t reload) {
  Group<ScanPrefs>& g = state().scan;
  if (g.defaultsCopied == 0) {
    g.live = g.defaults;
    g.defaultsCopied = 1;
  }
  if (reload == 0) return &g.live;
  int32_t exists = 0;
  const FileSpec* f = CFG_ResolveIniFile(&exists);
  if (exists == 0) return &g.live;
  ScanPrefs& p = g.live;
  const ScanPrefs& d = g.defaults;
  CFG_GetIniString(k::kSecScan, k::kExecutionDir, d.executionDir, p.executionDir,
                   sizeof p.executionDir, f);
  CFG_GetIniString(k::kSecScan, k::kExecutionFile, d.executionFile, p.executionFile,
                   sizeof p.executionFile, f);
  return &p;
}

TARVEX_API void* CFG_ReadUtilityPrefs(int32_t reload) {
  Group<UtilityPrefs>& g = state().utility;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UTILITY);
  if (f == nullptr) return &g.live;
  UtilityPrefs& p = g.live;
  const UtilityPrefs& d = g.defaults;
  const CropSize empty{};
  bool anyNamed = false;
  for (int32_t i = 0; i < CFG_CROP_SIZES; ++i) {
    CFG_GetIniCropSize(k::kSecUtilities, k::kCropSize, i, &empty, &p.cropSizes[i], f);
    if (named(p.cropSizes[i])) anyNamed = true;
  }
  // A file without crop sizes of its own offers the built-in ones.
  if (!anyNamed) p = d;
  moveEmptyEntriesToEnd(p.cropSizes);
  p.despeckleSize = CFG_GetIniInt(k::kSecUtilities, k::kDespeckleSize, d.despeckleSize, f);
  return &p;
}

TARVEX_API int32_t CFG_WriteUtilityPrefs(const void* record, int32_t write) {
  Group<UtilityPrefs>& g = state().utility;
  CFG_ReadUtilityPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UTILITY);
  if (f == nullptr) return 0;
  const UtilityPrefs& p = g.live;
  WriteStatus st;
  for (int32_t i = 0; i < CFG_CROP_SIZES; ++i) {
    // An entry without a name has no key: an old one is removed.
    const CropSize* entry = named(p.cropSizes[i]) ? &p.cropSizes[i] : nullptr;
    st(CFG_PutIniCropSize(k::kSecUtilities, k::kCropSize, i, entry, f));
  }
  st(CFG_PutIniInt(k::kSecUtilities, k::kDespeckleSize, p.despeckleSize, f));
  return finishWrite(st.status, CFG_DIRTY_UTILITY);
}

TARVEX_API void* CFG_ReadRelativePrefs(int32_t reload) {
  Group<RelativePrefs>& g = state().relative;
  // The label's default follows the message table at every read.
  char label[CFG_TEXT_SIZE];
  if (cfg_LoadText(k::kUnitsLabel, label, sizeof label) == nullptr) label[0] = '\0';
  copyCut(g.defaults.unitsString, sizeof g.defaults.unitsString, label);
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_RELATIVE);
  if (f == nullptr) return &g.live;
  RelativePrefs& p = g.live;
  CFG_GetIniString(k::kSecRelative, k::kUnitsString, g.defaults.unitsString, p.unitsString,
                   sizeof p.unitsString, f);
  return &p;
}

TARVEX_API int32_t CFG_WriteRelativePrefs(const void* record, int32_t write) {
  Group<RelativePrefs>& g = state().relative;
  CFG_ReadRelativePrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_RELATIVE);
  if (f == nullptr) return 0;
  std::string label = fieldText(g.live.unitsString, sizeof g.live.unitsString);
  WriteStatus st;
  st(CFG_PutIniString(k::kSecRelative, k::kUnitsString, label.c_str(), f));
  return finishWrite(st.status, CFG_DIRTY_RELATIVE);
}

TARVEX_API void* CFG_ReadUnitsPrefs(int32_t reload) {
  Group<UnitsPrefs>& g = state().units;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UNITS);
  if (f == nullptr) return &g.live;
  UnitsPrefs& p = g.live;
  const UnitsPrefs& d = g.defaults;
  p.units = readDefaultUnit(d.units, f);
  for (int i = 0; i < 3; ++i)
    CFG_GetIniCustomUnit(k::kSecLocale, kCustomKeys[i], &d.custom[i], &p.custom[i], f);
  return &p;
}

TARVEX_API int32_t CFG_WriteUnitsPrefs(const void* record, int32_t write) {
  Group<UnitsPrefs>& g = state().units;
  CFG_ReadUnitsPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UNITS);
  if (f == nullptr) return 0;
  const UnitsPrefs& p = g.live;
  WriteStatus st;
  st(CFG_PutIniInt(k::kSecLocale, k::kLocaleUnits, p.units, f));
  for (int i = 0; i < 3; ++i) st(CFG_PutIniCustomUnit(k::kSecLocale, kCustomKeys[i], &p.custom[i], f));
  return finishWrite(st.status, CFG_DIRTY_UNITS);
}

}  // extern "C"
