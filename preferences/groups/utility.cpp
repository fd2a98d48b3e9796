/* Small preference groups: the scanning program (group 11, section "Scan",
 * read only), the crop sizes and despeckle size of the utilities (group 16,
 * section "Utilities"), the label of relative units (group 6, section
 * "Relative") and the default and custom measurement units (group 22,
 * section "Locale") that the unit conversions offer. */
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "../store/store_internal.h"
#include "table.h"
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

bool named(const CropSize& c) { return c.name[0] != '\0'; }

/* Named entries first, in the order they came from the file; the empty ones
 * after them. */
void moveEmptyEntriesToEnd(CropSize (&sizes)[CFG_CROP_SIZES]) {
  std::stable_partition(std::begin(sizes), std::end(sizes), named);
}

namespace k = keys;
using namespace table;
using Ut = UtilityPrefs;
using Un = UnitsPrefs;

constexpr uint32_t kUtil = k::kSecUtilities;

/* "Utilities": the crop sizes "Crop Size 0" onwards, then the despeckle
 * size. */
template <size_t... I>
constexpr std::array<Row<Ut>, 1 + sizeof...(I)> utilityRows(std::index_sequence<I...>) {
  return {{
      cropSize(kUtil, k::kCropSize, static_cast<int32_t>(I), element<&Ut::cropSizes, I>())...,
      integer(kUtil, k::kDespeckleSize, field<&Ut::despeckleSize>()),
  }};
}

constexpr auto kUtilityRows = utilityRows(std::make_index_sequence<CFG_CROP_SIZES>());

constexpr Row<ScanPrefs> kScanRows[] = {
    text(k::kSecScan, k::kExecutionDir, field<&ScanPrefs::executionDir>()).readOnly(),
    text(k::kSecScan, k::kExecutionFile, field<&ScanPrefs::executionFile>()).readOnly(),
};

constexpr Row<RelativePrefs> kRelativeRows[] = {
    text(k::kSecRelative, k::kUnitsString, field<&RelativePrefs::unitsString>()),
};

constexpr uint32_t kLocale = k::kSecLocale;

constexpr Row<Un> kUnitsRows[] = {
    unitCode(kLocale, k::kLocaleUnits, field<&Un::units>()),
    customUnit(kLocale, k::kCustom1, element<&Un::custom, 0>()),
    customUnit(kLocale, k::kCustom2, element<&Un::custom, 1>()),
    customUnit(kLocale, k::kCustom3, element<&Un::custom, 2>()),
};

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

void table::listUtilityRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_UTILITY) listRows<Ut>(kUtilityRows, out);
  if (group == CFG_GROUP_SCAN) listRows<ScanPrefs>(kScanRows, out);
  if (group == CFG_GROUP_RELATIVE) listRows<RelativePrefs>(kRelativeRows, out);
  if (group == CFG_GROUP_UNITS) listRows<Un>(kUnitsRows, out);
}

}  // namespace cfg

using namespace cfg;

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
  if (exists != 0) table::readRows<ScanPrefs>(kScanRows, g, f);
  return &g.live;
}

TARVEX_API void* CFG_ReadUtilityPrefs(int32_t reload) {
  Group<UtilityPrefs>& g = state().utility;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UTILITY);
  if (f == nullptr) return &g.live;
  UtilityPrefs& p = g.live;
  table::readRows<UtilityPrefs>(kUtilityRows, g, f);
  // A file without crop sizes of its own offers the built-in ones.
  if (std::none_of(std::begin(p.cropSizes), std::end(p.cropSizes), named))
    std::copy(std::begin(g.defaults.cropSizes), std::end(g.defaults.cropSizes), std::begin(p.cropSizes));
  moveEmptyEntriesToEnd(p.cropSizes);
  return &p;
}

TARVEX_API int32_t CFG_WriteUtilityPrefs(const void* record, int32_t write) {
  Group<UtilityPrefs>& g = state().utility;
  CFG_ReadUtilityPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UTILITY);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<UtilityPrefs>(kUtilityRows, g, f), CFG_DIRTY_UTILITY);
}

TARVEX_API void* CFG_ReadRelativePrefs(int32_t reload) {
  Group<RelativePrefs>& g = state().relative;
  // The label's default follows the message table at every read.
  char label[CFG_TEXT_SIZE];
  if (cfg_LoadText(keys::kUnitsLabel, label, sizeof label) == nullptr) label[0] = '\0';
  copyCut(g.defaults.unitsString, sizeof g.defaults.unitsString, label);
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_RELATIVE);
  if (f != nullptr) table::readRows<RelativePrefs>(kRelativeRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteRelativePrefs(const void* record, int32_t write) {
  Group<RelativePrefs>& g = state().relative;
  CFG_ReadRelativePrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_RELATIVE);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<RelativePrefs>(kRelativeRows, g, f), CFG_DIRTY_RELATIVE);
}

TARVEX_API void* CFG_ReadUnitsPrefs(int32_t reload) {
  Group<UnitsPrefs>& g = state().units;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UNITS);
  if (f != nullptr) table::readRows<UnitsPrefs>(kUnitsRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteUnitsPrefs(const void* record, int32_t write) {
  Group<UnitsPrefs>& g = state().units;
  CFG_ReadUnitsPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UNITS);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<UnitsPrefs>(kUnitsRows, g, f), CFG_DIRTY_UNITS);
}

}  // extern "C"
