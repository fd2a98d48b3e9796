/* Print settings for clients: the print and fax preferences reloaded, the
 * current printer chosen or read, the installed printers listed, and the
 * print and banner options changed. Both halves of each pair; the work is
 * done on the print preference record by the object services. */
#include <string.h>

#include <iterator>
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::api {
namespace {

constexpr int32_t kTextTooSmall = -223;
// Request block offsets.
constexpr size_t kText = 47;
// The execute forms answer into the result buffer.
constexpr int32_t kResultSize = API_RESULT_SIZE;
// The banner font field of the print preferences, with its terminator.
constexpr size_t kBannerFontField = sizeof(PrintPrefs{}.bannerFont);

// Scale and mode codes 1-5 and 1-4 as the preference values they stand for.
constexpr int32_t kScaleValues[] = {1, 2, 4, 16, 8};
constexpr int32_t kModeValues[] = {4, 1, 2, 8};

// Banner positions of the request block (1-8) and of the execute form
// (0-7) as banner text slots.
constexpr int32_t kBlockSlots[] = {0, 3, 0, 1, 2, 3, 4, 5};
constexpr int32_t kExecuteSlots[] = {3, 0, 0, 1, 2, 3, 4, 5};
// Banner height units 1-12 of the two forms as unit codes.
constexpr int32_t kBlockUnits[] = {1, 2, 0, 5, 3, 4, 6, 7, 8, 9, 10, 253};
constexpr int32_t kExecuteUnits[] = {2, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 253};
constexpr int32_t kCentimetre = 2;

int32_t switchValue(int32_t v) { return v != 0 ? 1 : 0; }
int32_t scaleValue(int32_t code) { return code >= 1 && code <= 5 ? kScaleValues[code - 1] : 0; }
int32_t modeValue(int32_t code) { return code >= 1 && code <= 4 ? kModeValues[code - 1] : 0; }

int32_t refreshPrintOptions() { return TSL_RefreshPrintOptions() == 0 ? API_OK : API_ERR_FAILED; }

int32_t setPrinterName(const char* name, const char* driver, const char* port) {
  if (name == nullptr || driver == nullptr || port == nullptr) return API_ERR_INVALID_ARGUMENT;
  return TSL_SetPrinterName(name, driver, port) == 0 ? API_OK : API_ERR_FAILED;
}

int32_t getPrinterName(int32_t size, char* text) {
  if (text == nullptr) return API_ERR_INVALID_ARGUMENT;
  switch (TSL_GetPrinterName(size, text)) {
    case 0: return API_OK;
    case -2: return kTextTooSmall;
    case -3: return API_ERR_INVALID_ARGUMENT;
    default: return API_ERR_FAILED;
  }
}

int32_t getPrinterNames(int32_t size, char* text) {
  if (text == nullptr) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = TSL_GetPrinterNames(size, text);
  return r == 0 ? API_OK : (r == -3 ? API_ERR_INVALID_ARGUMENT : API_ERR_FAILED);
}

struct PrintOptions {
  int32_t center = 0, dither = 0, banner = 0, merge = 0, bilevel = 0, scale = 0, mode = 0, save = 0;
};

int32_t setPrintOptions(const PrintOptions& o) {
  const int32_t r = TSL_SetPrintOptions(switchValue(o.center), switchValue(o.dither), switchValue(o.banner),
                                        switchValue(o.merge), switchValue(o.bilevel), scaleValue(o.scale),
                                        modeValue(o.mode), o.save);
  return r == 0 ? API_OK : API_ERR_FAILED;
}

// The banner options: slot and unit already mapped (-1 for a value
// outside its table).
int32_t setBannerOptions(int32_t slot, double height, int32_t unit, const char* font, const char* text,
                         int32_t save) {
  if (slot < 0 || unit < 0 || font == nullptr || text == nullptr) return API_ERR_INVALID_ARGUMENT;
  // A font name the preference field cannot hold is refused, not cut.
  if (strlen(font) >= kBannerFontField) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = TSL_SetBannerPrintOptions(slot, height, unit, font, text, save);
  if (r == -3) return API_ERR_INVALID_ARGUMENT;
  return r == 0 ? API_OK : API_ERR_FAILED;
}

int32_t fromTable(const int32_t* table, size_t count, int32_t first, int32_t v) {
  if (v < first || static_cast<size_t>(v - first) >= count) return -1;
  return table[v - first];
}

// The texts from offset, each ending inside the block, one after the
// other; false when one runs past the block's end.
bool blockTexts(const ApiBlock& b, size_t offset, std::string* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (offset >= b.size()) return false;
    const char* p = reinterpret_cast<const char*>(b.at(offset));
    const size_t n = strnlen(p, b.size() - offset);
    if (n == b.size() - offset) return false;
    out[i].assign(p, n);
    offset += n + 1;
  }
  return true;
}

// A text answer of the request block: the field's size at 45 must lie
// within the block; the text from 47.
int32_t blockTextAnswer(unsigned char* block, int32_t (*query)(int32_t, char*)) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 2)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t size = b.get16(blocks::kArgs);
  if (!b.holds(kText, size)) return API_ERR_INVALID_ARGUMENT;
  std::string text(size + size_t{1}, '\0');
  const int32_t r = query(size, text.data());
  if (r == API_OK) b.putBytes(kText, text.data(), strnlen(text.data(), size) + (size > 0 ? 1 : 0));
  return r;
}

}  // namespace

int32_t plainRefreshPrintOptions(unsigned char*, uint32_t) { return refreshPrintOptions(); }

int32_t plainSetPrinterName(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetPrinterName;
  ApiBlock b(block);
  std::string t[3];
  if (!blockTexts(b, row.at("text1"), t, 3)) return API_ERR_INVALID_ARGUMENT;
  return setPrinterName(t[0].c_str(), t[1].c_str(), t[2].c_str());
}

int32_t plainGetPrinterName(unsigned char* block, uint32_t) { return blockTextAnswer(block, getPrinterName); }

int32_t plainGetPrinterNames(unsigned char* block, uint32_t) { return blockTextAnswer(block, getPrinterNames); }

int32_t plainSetPrintOptions(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetPrintOptions;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 16)) return API_ERR_INVALID_ARGUMENT;
  PrintOptions o;
  o.center = b.get16(row.at("p1"));
  o.dither = b.get16(row.at("p2"));
  o.banner = b.get16(row.at("p3"));
  o.merge = b.get16(row.at("p4"));
  o.bilevel = b.get16(row.at("p5"));
  o.scale = b.get16(row.at("p6"));
  o.mode = b.get16(row.at("p7"));
  o.save = b.get16(row.at("p8"));
  return setPrintOptions(o);
}

int32_t plainSetBannerPrintOptions(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetBannerPrintOptions;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 14)) return API_ERR_INVALID_ARGUMENT;
  std::string t[2];
  if (!blockTexts(b, row.at("text1"), t, 2)) return API_ERR_INVALID_ARGUMENT;
  double height = 0;
  memcpy(&height, b.at(row.at("p2")), sizeof height);
  const int32_t slot = fromTable(kBlockSlots, std::size(kBlockSlots), 1, static_cast<int16_t>(b.get16(row.at("p1"))));
  const int32_t unit = fromTable(kBlockUnits, std::size(kBlockUnits), 1, b.get16(row.at("p3")));
  return setBannerOptions(slot, height, unit, t[0].c_str(), t[1].c_str(), b.get16(row.at("p4")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

namespace {

int32_t executeTextAnswer(char* result, int32_t (*query)(int32_t, char*)) {
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  return query(kResultSize, result);
}

}  // namespace

extern "C" {

TARVEX_API int32_t DDE_REFRESHPRINTOPTIONS(int32_t argc, char**, char*) {
  return argc != 0 ? API_ERR_ARGUMENT_COUNT : refreshPrintOptions();
}

TARVEX_API int32_t DDE_SETPRINTERNAME(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  return setPrinterName(argv[0], argv[1], argv[2]);
}

TARVEX_API int32_t DDE_GETPRINTERNAME(int32_t argc, char**, char* result) {
  return argc != 0 ? API_ERR_ARGUMENT_COUNT : executeTextAnswer(result, getPrinterName);
}

TARVEX_API int32_t DDE_GETPRINTERNAMES(int32_t argc, char**, char* result) {
  return argc != 0 ? API_ERR_ARGUMENT_COUNT : executeTextAnswer(result, getPrinterNames);
}

TARVEX_API int32_t DDE_SETPRINTOPTIONS(int32_t argc, char** argv, char*) {
  if (argc != 8) return API_ERR_ARGUMENT_COUNT;
  PrintOptions o;
  int32_t* fields[] = {&o.center, &o.dither, &o.banner, &o.merge, &o.bilevel, &o.scale, &o.mode, &o.save};
  for (int i = 0; i < 8; ++i) *fields[i] = QEL_OS_atoi(argv[i] != nullptr ? argv[i] : "");
  if (scaleValue(o.scale) == 0 || modeValue(o.mode) == 0) return API_ERR_INVALID_ARGUMENT;
  return setPrintOptions(o);
}

TARVEX_API int32_t DDE_SETBANNERPRINTOPTIONS(int32_t argc, char** argv, char*) {
  if (argc != 6) return API_ERR_ARGUMENT_COUNT;
  const int32_t slot = fromTable(kExecuteSlots, std::size(kExecuteSlots), 0,
                                 static_cast<int16_t>(QEL_OS_atoi(argv[0] != nullptr ? argv[0] : "")));
  int32_t unit = fromTable(kExecuteUnits, std::size(kExecuteUnits), 1,
                           static_cast<uint16_t>(QEL_OS_atoi(argv[2] != nullptr ? argv[2] : "")));
  if (unit < 0) unit = kCentimetre;
  const double height = QEL_OS_atof(argv[1] != nullptr ? argv[1] : "", nullptr);
  return setBannerOptions(slot, height, unit, argv[3], argv[4], QEL_OS_atoi(argv[5] != nullptr ? argv[5] : ""));
}

}  // extern "C"
