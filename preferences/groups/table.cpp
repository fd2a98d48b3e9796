/* The parts of the preference key tables that do not depend on a group's
 * record: numbered keys, the 16-bit unit code, the range rules of numbers
 * read, and the rows of every table as the tests see them. */
#include "table.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tarvex22.h"

namespace cfg::table {

std::string numberedKey(uint32_t key, int32_t number) {
  char text[CFG_TEXT_SIZE];
  if (cfg_LoadText(key, text, sizeof text) == nullptr) return {};
  std::string name(text);
  std::string digits = std::to_string(number);
  size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, digits);
  else name += digits;
  return name;
}

uint16_t readUnitCode(uint32_t section, uint32_t key, uint16_t def, const FileSpec* file) {
  char text[CFG_VALUE_SIZE];
  CFG_GetIniString(section, key, "", text, sizeof text, file);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return def;
  int32_t unit = CFG_GetIniInt(section, key, def, file);
  return unit >= 0 && unit <= UINT16_MAX ? static_cast<uint16_t>(unit) : def;
}

double applyRange(RangeRule rule, double low, double high, double value, double def) {
  if (rule == RangeRule::None) return value;
  if (std::isnan(value)) return def;
  if (value >= low && value <= high) return value;
  if (rule == RangeRule::KeepDefault) return def;
  return value < low ? low : high;
}

std::string rowKeyText(uint32_t key, Kind kind, int32_t number) {
  char text[CFG_TEXT_SIZE];
  if (cfg_LoadText(key, text, sizeof text) == nullptr) return {};
  // Numbered keys ("Pen %d", "Banner Info %d") carry their number.
  if (kind == Kind::Pen || kind == Kind::CropSize || std::strstr(text, "%d") != nullptr)
    return numberedKey(key, number);
  return text;
}

}  // namespace cfg::table

extern "C" {

TARVEX_API int32_t cfg_GetKeyRows(int32_t group, CfgKeyRow* rows, int32_t capacity) {
  using namespace cfg::table;
  std::vector<CfgKeyRow> found;
  for (auto list : {listSystemRows, listFileRows, listViewEditRows, listWindowRows, listHpglRows,
                    listUtilityRows, listTextRows, listToolRows, listPrintRows})
    list(group, found);
  if (rows != nullptr)
    for (size_t i = 0; i < found.size() && static_cast<int64_t>(i) < capacity; ++i) rows[i] = found[i];
  return static_cast<int32_t>(found.size());
}

}  // extern "C"
