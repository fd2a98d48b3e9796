/* Typed access for values that carry a unit: measures, pens, custom units
 * and crop sizes. Units are written by name and read either as a plain unit
 * code or as a unit name. */
#include <cstdio>
#include <cstring>
#include <string>

#include "store_internal.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex22.h"

namespace {

// Reads and writes preference values that are stored as one text of several tokens. Each getter
// first fills the destination through takeDefault and then overwrites fields from the stored text,
// so a value that cannot be read gives -1 and leaves the destination as takeDefault left it. Units
// of measures, pens and custom units go through CFG_ParseUnit, which tells a number from a name.
// The setters join their fields in the token order the matching getter expects, and both crop size
// functions build their key with cropKey so that they address the same entry.
const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

std::string unitName(uint32_t unit) {
  const char* name = MPL_XlatUNITStoSTR(unit);
  // A unit without a name becomes an empty string, because building a std::string from a null
  // pointer is undefined.
  return name != nullptr ? name : "";
}

/* The crop size key: the key text followed by the decimal index. */
bool cropKey(uint32_t key, int32_t index, char* out, size_t size) {
  char text[CFG_TEXT_SIZE];
  // Without key text the result would be a bare number such as "3", so a missing or empty text
  // fails instead.
  if (cfg_LoadText(key, text, sizeof text) == nullptr || text[0] == '\0') return false;
  char number[QEL_INTL_TEXT_SIZE];
  QEL_OS_itoa_intl(index, number, 10);
  std::snprintf(out, size, "%s%s", text, number);
  return true;
}

}  // namespace

using namespace cfg;

extern "C" {

TARVEX_API int32_t CFG_IsPlainInteger(const char* text) {
  if (text == nullptr) return 0;
  const char* p = skipBlanks(text);
  char formatted[32];
  // Formats the parsed number again and compares it with the input, so only the canonical spelling
  // passes: "-3" does, while "007", "+5", "12 " and an empty text do not.
  std::snprintf(formatted, sizeof formatted, "%d", QEL_OS_atoi(p));
  return std::strcmp(p, formatted) == 0 ? 1 : 0;
}

TARVEX_API uint32_t CFG_ParseUnit(const char* text) {
  if (text == nullptr) return 0;
  const char* p = skipBlanks(text);
  // A plain number is taken as the unit code itself; other text, including a number with trailing
  // characters, is looked up as a name.
  if (CFG_IsPlainInteger(p)) return static_cast<uint32_t>(QEL_OS_atoi(p));
  return MPL_XlatSTRtoUNITS(p);
}

TARVEX_API int32_t CFG_GetIniMeasure(uint32_t section, uint32_t key, const Measurement* def,
                                     Measurement* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  ValueTokens v;
  // The fields below index t[0] and t[1] without a size check and rely on the count of 2 passed
  // here.
  if (!v.read(section, key, file, 2)) return -1;
  const auto& t = v.t;
  dest->value = toFloat(t[0]);
  dest->unit = CFG_ParseUnit(std::string(t[1]).c_str());
  return 0;
}

TARVEX_API int32_t CFG_GetIniCustomUnit(uint32_t section, uint32_t key, const CustomUnit* def,
                                        CustomUnit* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  ValueTokens v;
  if (!v.read(section, key, file, 3)) return -1;
  const auto& t = v.t;
  copyCut(dest->name, sizeof dest->name, t[0]);
  dest->factor = toFloat(t[1]);
  dest->baseUnit = CFG_ParseUnit(std::string(t[2]).c_str());
  return 0;
}

TARVEX_API int32_t CFG_GetIniPen(uint32_t section, const char* key, const PrefPen* def,
                                 PrefPen* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  ValueTokens v;
  if (!v.readByKey(section, key, file, 2)) return -1;
  const auto& t = v.t;
  dest->width = toFloat(t[0]);
  dest->unit = CFG_ParseUnit(std::string(t[1]).c_str());
  // Five or more tokens carry three colour components, three or four carry a 16-colour number in
  // the third, and with two the default colour stays.
  if (t.size() >= 5) dest->colour = packColour(toInt(t[2]), toInt(t[3]), toInt(t[4]));
  else if (t.size() >= 3) dest->colour = EGF_XlatCOLOUR16toRGBCOLOUR(toInt(t[2]));
  return 0;
}

TARVEX_API int32_t CFG_GetIniCropSize(uint32_t section, uint32_t key, int32_t index,
                                      const CropSize* def, CropSize* dest, const FileSpec* file) {
  if (!takeDefault(dest, def)) return -1;
  char name[CFG_TEXT_SIZE + QEL_INTL_TEXT_SIZE];
  if (!cropKey(key, index, name, sizeof name)) return -1;
  ValueTokens v;
  // The comma as separator lets a crop name contain blanks. The count of 0 makes each field
  // optional, so "Card, mm" sets name and unit and leaves x and y at their defaults.
  if (!v.readByKey(section, name, file, 0, ",")) return -1;
  const auto& t = v.t;
  if (!t.empty()) copyCut(dest->name, sizeof dest->name, t[0]);
  if (t.size() >= 2) {
    std::string unit(t[1]);
    const char* u = skipBlanks(unit.c_str());
    // A blank unit between two commas keeps the default unit instead of being looked up as an
    // empty name.
    if (*u != '\0') dest->unit = MPL_XlatSTRtoUNITS(u);
  }
  if (t.size() >= 3) dest->x = toFloat(t[2]);
  if (t.size() >= 4) dest->y = toFloat(t[3]);
  return 0;
}

TARVEX_API int32_t CFG_PutIniMeasure(uint32_t section, uint32_t key, const Measurement* value,
                                     const FileSpec* file) {
  if (value == nullptr) return -1;
  Measurement m = *value;  // the record is packed: copy before taking fields
  std::string text = formatFloat(m.value, 8) + " " + unitName(m.unit);
  return writeValue(section, key, text.c_str(), file);
}

TARVEX_API int32_t CFG_PutIniPen(uint32_t section, const char* key, const PrefPen* pen,
                                 const FileSpec* file) {
  if (pen == nullptr) return writeValueByKey(section, key, nullptr, file);
  char colour[48];
  // Writes the components from the high byte down: 0xFF8000 gives " 255,128,0". The leading blank
  // separates them from the unit name.
  std::snprintf(colour, sizeof colour, " %d,%d,%d", static_cast<int>((pen->colour >> 16) & 0xFF),
                static_cast<int>((pen->colour >> 8) & 0xFF), static_cast<int>(pen->colour & 0xFF));
  std::string text = formatFloat(pen->width, 6) + " " + unitName(pen->unit) + colour;
  return writeValueByKey(section, key, text.c_str(), file);
}

TARVEX_API int32_t CFG_PutIniCustomUnit(uint32_t section, uint32_t key, const CustomUnit* unit,
                                        const FileSpec* file) {
  if (unit == nullptr) return -1;
  CustomUnit u = *unit;
  // A custom unit without a name is still written, as an empty text.
  std::string text;
  if (u.name[0] != '\0') {
    std::string name(u.name, strnlen(u.name, sizeof u.name));
    text = name + " " + formatFloat(u.factor, 8) + " " + unitName(u.baseUnit);
  }
  return writeValue(section, key, text.c_str(), file);
}

TARVEX_API int32_t CFG_PutIniCropSize(uint32_t section, uint32_t key, int32_t index,
                                      const CropSize* size, const FileSpec* file) {
  char name[CFG_TEXT_SIZE + QEL_INTL_TEXT_SIZE];
  if (!cropKey(key, index, name, sizeof name)) return -1;
  if (size == nullptr) return writeValueByKey(section, name, nullptr, file);
  // The name may fill its whole array without a terminator, so its length is bounded by the array
  // size.
  std::string cropName(size->name, strnlen(size->name, sizeof size->name));
  std::string text = cropName + ", " + unitName(size->unit) + ", " + formatFloat(size->x, 4) + ", " +
                     formatFloat(size->y, 4);
  return writeValueByKey(section, name, text.c_str(), file);
}

}  // extern "C"
