/* The parts of the preference key tables that do not depend on a group's
 * record: numbered keys, the 16-bit unit code and the range rules of
 * numbers read. */
#include "table.h"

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

}  // namespace cfg::table
