/* Print settings for automation clients: the print options, the banner and
 * the current printer set without a dialog, and the printer list read. All
 * work on the live print preference record (group 4). A printer is given in
 * the text form "name","driver","port". */
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr size_t kBannerTextSize = 256;
constexpr int32_t kBannerHeightLimit = 4096;  // dots at the default map's resolution

PrintPrefs* printPrefs() { return static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0)); }

std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string printerText(const PrinterEntry& e) {
  return "\"" + field(e.name, sizeof e.name) + "\",\"" + field(e.driver, sizeof e.driver) + "\",\"" +
         field(e.port, sizeof e.port) + "\"";
}

/* The banner text a line index selects: 0 to 5 texts 1 to 6, and 20 text 4
 * as 3 does; -1 for any other. */
int32_t bannerSlot(int32_t line) {
  if (line >= 0 && line <= 5) return line;
  if (line == 20) return 3;
  return -1;
}

bool validUnit(int32_t unit) { return (unit >= 0 && unit <= 10) || unit == 253; }

}  // namespace

extern "C" {

TARVEX_API int32_t TSL_SetBannerPrintOptions(int32_t line, double height, int32_t unit, const char* font,
                                             const char* text, int32_t write) {
  PrintPrefs* p = printPrefs();
  if (p == nullptr) return -1;
  const int32_t slot = bannerSlot(line);
  if (slot < 0 || !validUnit(unit)) return -3;
  // The height goes through its text, limited to the page's dots.
  Measurement m = p->bannerFontHeight;
  m.unit = static_cast<uint32_t>(unit);
  char number[81] = {};
  QEL_OS_ftoa(number, 25, height, 4);
  MapRecord* map = MPL_AllocMap();
  MPL_XlatSTRtoMEAS_Bounded(number, static_cast<uint32_t>(unit), &m, 0, kBannerHeightLimit, map);
  if (map != nullptr) MPL_FreeMap(map);
  p->bannerFontHeight = m;
  // A font name longer than the field is cut.
  std::snprintf(p->bannerFont, sizeof p->bannerFont, "%s", font != nullptr ? font : "");
  char*& block = p->bannerInfo[slot];
  if (block == nullptr) {
    block = static_cast<char*>(RMM_CallocName(1, kBannerTextSize, "sysfunc", __LINE__));
    if (block == nullptr) return -1;
  }
  std::snprintf(block, kBannerTextSize, "%s", text != nullptr ? text : "");
  if (write != 0) CFG_SetDefaults(CFG_GROUP_PRINT, p, write);
  return 0;
}

TARVEX_API int32_t TSL_SetPrintOptions(int32_t center, int32_t dither, int32_t banner, int32_t merge,
                                       int32_t bilevel, int32_t scaleType, int32_t mode, int32_t write) {
  PrintPrefs* p = printPrefs();
  if (p == nullptr) return -1;
  auto low = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu); };
  p->center = low(center);
  p->dither = low(dither);
  p->banner = low(banner);
  p->merge = low(merge);
  p->bilevel = low(bilevel);
  p->scaleType = low(scaleType);
  p->mode = low(mode);
  CFG_SetDefaults(CFG_GROUP_PRINT, p, write);
  return 0;
}

TARVEX_API int32_t TSL_GetPrinterName(int32_t size, char* buffer) {
  PrintPrefs* p = printPrefs();
  if (p == nullptr || p->current == nullptr) return -1;
  const std::string t = printerText(*p->current);
  if (size < 0 || t.size() + 1 > static_cast<size_t>(size)) return -2;
  if (buffer == nullptr) return -3;
  std::memcpy(buffer, t.c_str(), t.size() + 1);
  return 0;
}

TARVEX_API int32_t TSL_GetPrinterNames(int32_t size, char* buffer) {
  PrintPrefs* p = printPrefs();
  if (p == nullptr) return -1;
  if (buffer == nullptr) return -3;
  uint32_t count = 0;
  uint32_t position = 0;
  for (const PrinterEntry* e = p->printers; e != nullptr; e = e->next, ++count)
    if (e == p->current) position = count;
  std::string text = std::to_string(count) + "," + std::to_string(position);
  // A buffer without room for the counts is left empty.
  if (size <= 0 || text.size() + 1 > static_cast<size_t>(size)) {
    if (size > 0) buffer[0] = '\0';
    return -1;
  }
  int32_t listed = 0;
  for (const PrinterEntry* e = p->printers; e != nullptr; e = e->next) {
    const std::string entry = "," + printerText(*e);
    if (text.size() + entry.size() + 1 >= static_cast<size_t>(size)) break;
    text += entry;
    ++listed;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return listed > 0 ? 0 : -1;
}

TARVEX_API int32_t TSL_SetPrinterName(const char* name, const char* driver, const char* port) {
  if (name == nullptr || driver == nullptr || port == nullptr) return -3;
  PrintPrefs* p = printPrefs();
  if (p == nullptr) return -1;
  for (PrinterEntry* e = p->printers; e != nullptr; e = e->next) {
    if (e->kind == 0) continue;  // the empty entry stands for no printer
    if (strcasecmp(field(e->name, sizeof e->name).c_str(), name) == 0 &&
        strcasecmp(field(e->driver, sizeof e->driver).c_str(), driver) == 0 &&
        strcasecmp(field(e->port, sizeof e->port).c_str(), port) == 0) {
      p->current = e;
      return 0;
    }
  }
  return -1;
}

TARVEX_API int32_t TSL_RefreshPrintOptions(void) {
  void* print = CFG_GetDefaults(CFG_GROUP_PRINT, 1);
  void* fax = CFG_GetDefaults(CFG_GROUP_FAX, 1);
  if (print != nullptr) CFG_SetDefaults(CFG_GROUP_PRINT, print, 1);
  if (fax != nullptr) CFG_SetDefaults(CFG_GROUP_FAX, fax, 1);
  return 0;
}

}  // extern "C"
