/* What a printer's driver answers about itself (DeviceCapabilities). The
 * file printers make one copy at a time unless a test gives a printer
 * another answer, the error answer -1 among them. */
#include <map>
#include <mutex>
#include <string>

#include "printers.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"

namespace {

struct CapabilityState {
  std::mutex lock;
  std::map<std::string, long> copies;
};

CapabilityState& capabilities() {
  static CapabilityState s;
  return s;
}

bool isFilePrinter(const char* name) {
  for (const std::string& known : platprint::filePrinterNames())
    if (known == name) return true;
  return false;
}

}  // namespace

extern "C" {

PLAT_API long DeviceCapabilities(const char* device, const char* port, unsigned short capability, char* output,
                                 const void* devMode) {
  (void)port;
  (void)output;
  (void)devMode;
  if (device == nullptr || capability != DC_COPIES || !isFilePrinter(device)) return -1;
  CapabilityState& s = capabilities();
  std::lock_guard<std::mutex> g(s.lock);
  const auto it = s.copies.find(device);
  return it != s.copies.end() ? it->second : 1;
}

PLAT_API void plat_SetPrinterCopies(const char* name, long copies) {
  CapabilityState& s = capabilities();
  std::lock_guard<std::mutex> g(s.lock);
  if (name == nullptr)
    s.copies.clear();
  else
    s.copies[name] = copies;
}

}  // extern "C"
