/* Print preferences (group 4, section "Print") with the printer list and the
 * banner, and fax preferences (group 9, section "Fax").
 *
 * The printer list gathers every printer the system can print to: the
 * devices of the Windows initialisation file (one entry per port), the plot
 * devices of "PlotDevices" in "TARVEX.INI" (a Windows printer renamed, a
 * plot-server device with its own settings section, or the
 * document-management printer), and that printer when the system was started
 * from the document-management system. The list is rebuilt on every read of
 * group 4; the record's current printer points into it. */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace cfg {

namespace {

namespace k = keys;
using namespace table;
using P = PrintPrefs;
using F = FaxPrefs;

constexpr uint32_t kPrint = k::kSecPrint;
constexpr uint32_t kFax = k::kSecFax;
constexpr size_t kBannerTextSize = 256;
constexpr int32_t kBannerTexts = 6;
constexpr size_t kListSize = 1024;        // key lists and device values
constexpr int32_t kWindowsNameSize = 80;  // "device", "NullPort"
constexpr int32_t kPlotValueSize = 80;    // the settings of a plot-server device

std::string msgText(uint32_t id) {
  char buf[CFG_TEXT_SIZE];
  return cfg_LoadText(id, buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

bool contains(std::string_view hay, std::string_view needle) {
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/* The fields of a comma-separated value, blanks around each removed: places
 * in the value. */
std::vector<std::string_view> fields(std::string_view value) {
  std::vector<std::string_view> out;
  out.reserve(4);  // name or driver and a port or two, as a rule
  while (true) {
    size_t comma = value.find(',');
    out.emplace_back(trimmed(value.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

/* The names of a zero-separated list ended by a second zero. */
std::vector<std::string> names(const char* list, size_t size) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < size && list[at] != '\0') {
    size_t len = strnlen(list + at, size - at);
    out.emplace_back(list + at, len);
    at += len + 1;
  }
  return out;
}

bool isPrinter(const PrinterEntry* e) { return e != nullptr && e != &state().noPrinter && e->kind != 0; }

/* ---- the printer list ---- */

/* Builds the printer list into the record as it is read. */
class PrinterList {
 public:
  explicit PrinterList(P& p) : p_(p) {}

  /* Appends an entry; null when it cannot be allocated. */
  PrinterEntry* append(int32_t kind, std::string_view name, std::string_view driver, std::string_view port) {
    auto* e = static_cast<PrinterEntry*>(RMM_CallocName(1, sizeof(PrinterEntry), "cfgprint", __LINE__));
    if (e == nullptr) return nullptr;
    e->kind = kind;
    copyCut(e->name, sizeof e->name, name);
    copyCut(e->driver, sizeof e->driver, driver);
    copyCut(e->port, sizeof e->port, port);
    e->format = 1;
    if (tail_ == nullptr) p_.printers = e;
    else tail_->next = e;
    tail_ = e;
    return e;
  }

  PrinterEntry* find(std::string_view nameContains) const {
    for (PrinterEntry* e = p_.printers; e != nullptr; e = e->next)
      if (contains(e->name, nameContains)) return e;
    return nullptr;
  }

  /* Frees what was gathered; list and current printer become the empty entry. */
  void discard() {
    CFG_FreePrinterList();
    p_.printers = &state().noPrinter;
    p_.current = &state().noPrinter;
    tail_ = nullptr;
  }

 private:
  P& p_;
  PrinterEntry* tail_ = nullptr;
};

/* Reads the Windows devices and the plot devices into the list, choosing
 * the current printer; false when the list had to be discarded. */
bool gatherPrinters(P& p, const FileSpec* f) {
  State& s = state();
  PrinterList list(p);
  std::string printer = s.printerText;
  char buf[kListSize];

  // "*" or nothing: the Windows default printer.
  if (printer.empty() || printer.find('*') != std::string::npos) {
    GetProfileString(msgText(k::kWinSecWindows).c_str(), msgText(k::kWinDevice).c_str(), "", buf, kWindowsNameSize);
    printer = buf;
    copyCut(s.printerText, sizeof s.printerText, printer);
  }
  GetProfileString(msgText(k::kWinSecWindows).c_str(), msgText(k::kWinNullPort).c_str(), msgText(k::kNone).c_str(), buf,
                   kWindowsNameSize);
  const std::string nullPort = buf;

  // Windows printers: one entry per port that is not the null port.
  const std::string devices = msgText(k::kWinSecDevices);
  std::vector<char> keyList(kListSize, '\0');
  GetProfileString(devices.c_str(), nullptr, "", keyList.data(), static_cast<DWORD>(keyList.size()));
  for (const std::string& device : names(keyList.data(), keyList.size())) {
    GetProfileString(devices.c_str(), device.c_str(), "", buf, sizeof buf);
    const std::vector<std::string_view> parts = fields(buf);
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty() || contains(parts[i], nullPort)) continue;
      PrinterEntry* e = list.append(CFG_PRINTER_WINDOWS, device, parts[0], parts[i]);
      if (e == nullptr) {
        list.discard();
        return false;
      }
      if (contains(printer, e->name) && contains(printer, e->port)) p.current = e;
    }
  }

  // Plot devices of "TARVEX.INI".
  const std::string plotSection = msgText(k::kSecPlotDevices);
  std::fill(keyList.begin(), keyList.end(), '\0');
  CFG_RawGetString(plotSection.c_str(), nullptr, "", keyList.data(), static_cast<int32_t>(keyList.size()), f);
  const std::string windowsMark = msgText(k::kPlotWindows);
  const std::string serverMark = msgText(k::kPlotTarvex);
  const std::string fileNetMark = msgText(k::kPlotFileNet);
  bool fileNetConfigured = false;
  for (const std::string& key : names(keyList.data(), keyList.size())) {
    CFG_RawGetString(plotSection.c_str(), key.c_str(), "", buf, sizeof buf, f);
    const std::vector<std::string_view> parts = fields(buf);
    const std::string_view first = parts[0];
    const std::string_view second = parts.size() > 1 ? parts[1] : std::string_view();
    PrinterEntry* added = nullptr;
    if (contains(second, windowsMark)) {
      // A Windows printer known under another name.
      PrinterEntry* e = first.empty() ? nullptr : list.find(first);
      if (e != nullptr) {
        copyCut(e->name, sizeof e->name, key);
        if (contains(printer, key)) p.current = e;
      }
      continue;
    }
    if (contains(second, serverMark)) {
      added = list.append(CFG_PRINTER_PLOT, key, first, "");
      if (added != nullptr && CFG_ReadPlotDevice(added) != 0) {
        list.discard();
        return false;
      }
    } else if (contains(second, fileNetMark)) {
      added = list.append(CFG_PRINTER_FILENET, key, first, "");
      fileNetConfigured = true;
    } else {
      continue;
    }
    if (added == nullptr) {
      list.discard();
      return false;
    }
    if (contains(printer, key)) p.current = added;
  }

  // Started from the document-management system: its printer is offered.
  if (!fileNetConfigured && COM_IsDBIStartup() != 0) {
    PrinterEntry* e = list.append(CFG_PRINTER_FILENET, msgText(k::kFileNetPrint), msgText(k::kFileNetPlotter), "");
    if (e == nullptr) {
      list.discard();
      return false;
    }
    if (contains(printer, e->name)) p.current = e;
  }

  if (p.printers == nullptr) p.printers = &s.noPrinter;
  if (p.current == nullptr) p.current = p.printers;
  return true;
}

/* ---- rows of their own ---- */

void readPrinter(const Row<P>& row, Group<P>&, const FileSpec* f) {
  char buf[CFG_VALUE_SIZE];
  readValue(row.section, row.key, buf, f);
  copyCut(state().printerText, sizeof state().printerText, buf);
}

int32_t writePrinter(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  const PrinterEntry* e = g.live.current;
  std::string value = "*";
  if (isPrinter(e))
    value = fieldText(e->name) + "," + fieldText(e->driver) + "," + fieldText(e->port);
  return writeValue(row.section, row.key, value.c_str(), f);
}

/* Banner information n: a key present and not empty replaces the text, an
 * absent or empty one keeps it. */
void readBannerInfo(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  const std::string name = numberedKey(row.key, row.number);
  char buf[CFG_VALUE_SIZE];
  if (name.empty() || readValueByKey(row.section, name.c_str(), buf, f) <= 0) return;
  char*& slot = g.live.bannerInfo[row.number - 1];
  if (slot == nullptr) {
    slot = static_cast<char*>(RMM_CallocName(1, kBannerTextSize, "cfgprint", __LINE__));
    if (slot == nullptr) return;
  }
  copyCut(slot, kBannerTextSize, buf);
}

/* A null text deletes its key. */
int32_t writeBannerInfo(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  const std::string name = numberedKey(row.key, row.number);
  if (name.empty()) return -1;
  const char* slot = g.live.bannerInfo[row.number - 1];
  if (slot == nullptr) return writeValueByKey(row.section, name.c_str(), nullptr, f);
  return writeValueByKey(row.section, name.c_str(), fieldText({slot, kBannerTextSize}).c_str(), f);
}

constexpr Row<P> bannerInfo(int32_t n) {
  Row<P> r{.section = kPrint, .key = k::kBannerInfo, .kind = Kind::Text, .number = n};
  return r.readBy(readBannerInfo).writtenBy(writeBannerInfo);
}

/* The keys in the order they are written; "Printer" is read into the
 * printer text, from which the list chooses the current printer. */
constexpr Row<P> kRows[] = {
    Row<P>{.section = kPrint, .key = k::kPrinter, .kind = Kind::Text}.readBy(readPrinter).writtenBy(writePrinter),
    integer(kPrint, k::kScaleType, field<&P::scaleType>()),
    text(kPrint, k::kServerDir, field<&P::serverDir>()),
    integer(kPrint, k::kMode, field<&P::mode>()),
    integer(kPrint, k::kCenter, field<&P::center>()),
    integer(kPrint, k::kBanner, field<&P::banner>()),
    integer(kPrint, k::kMerge, field<&P::merge>()),
    integer(kPrint, k::kDither, field<&P::dither>()),
    integer(kPrint, k::kBilevel, field<&P::bilevel>()),
    measure(kPrint, k::kBannerFontHeight, field<&P::bannerFontHeight>()),
    text(kPrint, k::kBannerFont, field<&P::bannerFont>()),
    bannerInfo(1),
    bannerInfo(2),
    bannerInfo(3),
    bannerInfo(4),
    bannerInfo(5),
    bannerInfo(6),
    integer(kPrint, k::kOldPrintVer, field<&P::oldPrintVer>()).readOnly(),
    integer(kPrint, k::kDitherValue, field<&P::ditherValue>()).defaultLive().readOnly(),
    decimal(kPrint, k::kScaleCorrection, field<&P::scaleCorrection>()).defaultLive().readOnly(),
    decimal(kPrint, k::kAspectCorrection, field<&P::aspectCorrection>()).defaultLive().readOnly(),
};

constexpr Row<F> kFaxRows[] = {
    text(kFax, k::kServerDir, field<&F::serverDir>()),
    text(kFax, k::kPhone, field<&F::phone>()),
    text(kFax, k::kExec, field<&F::exec>()).readOnly(),
    integer(kFax, k::kFaxResMode, field<&F::faxResMode>()).defaultLive(),
    integer(kFax, k::kScaleType, field<&F::scaleType>()),
    integer(kFax, k::kMode, field<&F::mode>()),
    integer(kFax, k::kCenter, field<&F::center>()),
};

/* The settings section of a plot-server device, as its driver field names
 * it; values are read with at most 80 characters. */
std::string plotValue(const PrinterEntry& e, uint32_t key, const char* def, const FileSpec* f) {
  char buf[kPlotValueSize];
  CFG_RawGetString(e.driver, msgText(key).c_str(), def, buf, sizeof buf, f);
  return buf;
}

/* The settings a plot-server device keeps in its own section. */
int32_t writePlotDevice(const PrinterEntry& e, const FileSpec* f) {
  WriteStatus st;
  const std::string none = msgText(k::kNone);
  if (e.scaleList[0] != '\0')
    st(CFG_RawPutString(e.driver, msgText(k::kScale).c_str(), fieldText(e.scale).c_str(), f));
  if (fieldText(e.banner) != none)
    st(CFG_RawPutString(e.driver, msgText(k::kBanner).c_str(), fieldText(e.banner).c_str(), f));
  if (e.timestamp == 0 || e.timestamp == 1)
    st(CFG_RawPutString(e.driver, msgText(k::kTimestamp).c_str(), e.timestamp == 1 ? "Y" : "N", f));
  return st.status;
}

bool inList(const PrinterEntry* list, const PrinterEntry* e) {
  for (; list != nullptr; list = list->next)
    if (list == e) return true;
  return false;
}

/* A record given to the writer takes the place of the live one, except for
 * what the library owns: the printer list (a current printer from outside
 * the list is not taken) and the banner texts (copied into the library's
 * own). */
void adoptPrintRecord(Group<P>& g, const void* record) {
  if (record == nullptr || record == &g.live) return;
  P given = *static_cast<const P*>(record);
  P& live = g.live;
  if (!inList(live.printers, given.current)) given.current = live.current;
  given.printers = live.printers;
  for (int32_t i = 0; i < kBannerTexts; ++i) {
    const char* from = given.bannerInfo[i];
    char*& slot = live.bannerInfo[i];
    if (from != slot) {
      if (from == nullptr) {
        RMM_Free(slot);
        slot = nullptr;
      } else {
        std::string t = fieldText({from, strnlen(from, kBannerTextSize - 1)});
        if (slot == nullptr) slot = static_cast<char*>(RMM_CallocName(1, kBannerTextSize, "cfgprint", __LINE__));
        if (slot != nullptr) copyCut(slot, kBannerTextSize, t);
      }
    }
    given.bannerInfo[i] = slot;
  }
  live = given;
}

/* The key of the band pass count: message 1823 with the printer text. */
std::string bandPassKey() {
  const std::string format = msgText(k::kBandPassCount);
  const size_t at = format.find("%s");
  if (format.empty() || at == std::string::npos) return {};
  std::string key = format;
  key.replace(at, 2, state().printerText);
  return key;
}

void readPrinterText(const FileSpec* f) {
  char buf[CFG_VALUE_SIZE];
  readValue(kPrint, k::kPrinter, buf, f);
  copyCut(state().printerText, sizeof state().printerText, buf);
}

}  // namespace

PrintPrefs builtinPrintPrefs() {
  PrintPrefs p{};
  p.scaleType = 1;
  p.mode = 1;
  p.center = 1;
  p.bilevel = 1;
  p.ditherValue = 50;
  copyCut(p.bannerFont, sizeof p.bannerFont, "Times New Roman");
  p.bannerFontHeight = Measurement{MPL_UNIT_POINT, 10.0};
  p.scaleCorrection = 1.0;
  p.aspectCorrection = 1.0;
  return p;
}

FaxPrefs builtinFaxPrefs() {
  FaxPrefs p{};
  p.faxResMode = 1;
  p.scaleType = 1;
  p.mode = 1;
  p.center = 1;
  return p;
}

void freePrintTables() {
  CFG_FreePrinterList();
  CFG_DeleteBannerInfo();
}

void table::listPrintRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_PRINT) listRows<P>(kRows, out);
  if (group == CFG_GROUP_FAX) listRows<F>(kFaxRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API void CFG_FreePrinterList(void) {
  State& s = state();
  P& p = s.print.live;
  PrinterEntry* e = p.printers;
  while (e != nullptr && e != &s.noPrinter) {
    PrinterEntry* next = e->next;
    RMM_Free(e);
    e = next;
  }
  p.printers = nullptr;
  p.current = nullptr;
}

TARVEX_API void CFG_DeleteBannerInfo(void) {
  for (char*& slot : state().print.live.bannerInfo) {
    if (slot != nullptr) RMM_Free(slot);
    slot = nullptr;
  }
}

TARVEX_API int32_t CFG_ReadPlotDevice(PrinterEntry* entry) {
  if (entry == nullptr) return -1;
  const FileSpec* f = CFG_ResolveIniFile(nullptr);
  const std::string none = msgText(k::kNone);
  copyCut(entry->exec, sizeof entry->exec, plotValue(*entry, k::kExec, "", f));
  copyCut(entry->scaleList, sizeof entry->scaleList, plotValue(*entry, k::kScaleList, "", f));
  copyCut(entry->scale, sizeof entry->scale, plotValue(*entry, k::kScale, none.c_str(), f));
  copyCut(entry->banner, sizeof entry->banner, plotValue(*entry, k::kBanner, none.c_str(), f));
  const std::string stamp = plotValue(*entry, k::kTimestamp, "", f);
  entry->timestamp = stamp == "Y" ? 1 : stamp == "N" ? 0 : -1;
  entry->format = CFG_RawGetInt(entry->driver, msgText(k::kFormat).c_str(), 1, f);
  return entry->exec[0] != '\0' ? 0 : -1;
}

TARVEX_API void* CFG_ReadPrintPrefs(int32_t reload) {
  Group<P>& g = state().print;
  const bool asked = g.firstCall == 0 || reload != 0;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_PRINT);
  if (f == nullptr) {
    // Without an initialisation file yet, the printers of the Windows
    // initialisation file are still the user's printers.
    int32_t exists = 0;
    const FileSpec* missing = asked ? CFG_ResolveIniFile(&exists) : nullptr;
    if (missing != nullptr && exists == 0) {
      ProfileBatch batch;
      CFG_FreePrinterList();
      gatherPrinters(g.live, missing);
    }
    if (g.live.printers == nullptr) g.live.printers = g.live.current = &state().noPrinter;
    return &g.live;
  }
  ProfileBatch batch;
  CFG_FreePrinterList();
  table::readRows<P>(kRows, g, f);
  gatherPrinters(g.live, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WritePrintPrefs(const void* record, int32_t write) {
  Group<P>& g = state().print;
  CFG_ReadPrintPrefs(0);
  adoptPrintRecord(g, record);
  const FileSpec* f = beginWrite(g, nullptr, write, CFG_DIRTY_PRINT);
  if (f == nullptr) return 0;
  ProfileBatch batch;
  WriteStatus st;
  st(table::writeRows<P>(kRows, g, f));
  if (isPrinter(g.live.current) && g.live.current->kind == CFG_PRINTER_PLOT) st(writePlotDevice(*g.live.current, f));
  st(batch.finish());
  return finishWrite(st.status, CFG_DIRTY_PRINT);
}

TARVEX_API void* CFG_ReadFaxPrefs(int32_t reload) {
  Group<F>& g = state().fax;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_FAX);
  if (f != nullptr) table::readRows<F>(kFaxRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteFaxPrefs(const void* record, int32_t write) {
  Group<F>& g = state().fax;
  CFG_ReadFaxPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_FAX);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<F>(kFaxRows, g, f), CFG_DIRTY_FAX);
}

TARVEX_API int32_t CFG_PRINT_GetBandPassCount(void) {
  const FileSpec* f = CFG_ResolveIniFile(nullptr);
  // The printer text and the count are read from one look at the file.
  ProfileBatch batch;
  readPrinterText(f);
  const std::string key = bandPassKey();
  char sec[CFG_TEXT_SIZE];
  if (key.empty() || cfg_LoadText(kPrint, sec, sizeof sec) == nullptr) return 1;
  return CFG_RawGetInt(sec, key.c_str(), 1, f);
}

TARVEX_API int32_t CFG_PRINT_SetBandPassCount(int32_t count) {
  const FileSpec* f = CFG_ResolveIniFile(nullptr);
  // The printer text is read and the count written with one look at the
  // file; the count is on disk when the batch ends.
  ProfileBatch batch;
  readPrinterText(f);
  const std::string key = bandPassKey();
  if (key.empty()) return 0;
  char value[16];
  std::snprintf(value, sizeof value, "%d", count);
  WriteStatus st;
  st(writeValueByKey(kPrint, key.c_str(), value, f));
  st(batch.finish());
  return st.status == 0 ? 1 : 0;
}

}  // extern "C"
