/* The main program's printers: without a printer set-up of their own, the
 * printers a user has are file printers of the platform. Each key of the
 * section "File Printers" of the Windows initialisation file (WIN.INI in
 * the user's folder) is one printer:
 *   name=paper,resolution,depth,orientation,folder
 * paper "A4", "A3", "Letter", "Legal" or "<w>x<h>" in inches, resolution in
 * dots per inch, depth 1 or 24 bits, orientation "portrait" or
 * "landscape", folder where its PNG sheets and PDF jobs go ("~/" the home
 * folder). Without the section there is one printer "Tarvex": A4, 300 dpi,
 * colour, portrait, "~/Tarvex/Printed". */
#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tarvexmain.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"

namespace {

constexpr char kSection[] = "File Printers";
constexpr size_t kSectionSize = 8192;

struct Paper {
  const char* name;
  double width, height;  // inches, portrait
};
constexpr Paper kPapers[] = {{"A4", 8.27, 11.69}, {"A3", 11.69, 16.54}, {"Letter", 8.5, 11.0}, {"Legal", 8.5, 14.0}};

std::string homeFolder(const std::string& folder) {
  if (folder.rfind("~/", 0) != 0) return folder;
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : ".") + folder.substr(1);
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One printer from its value; false when the value is not one.
bool parsePrinter(const std::string& value, PlatFilePrinter& p, std::string& folder) {
  std::vector<std::string> f;
  std::stringstream in(value);
  for (std::string part; std::getline(in, part, ',');) f.push_back(trimmed(part));
  if (f.size() < 5) return false;
  double w = 0, h = 0;
  for (const Paper& paper : kPapers)
    if (strcasecmp(paper.name, f[0].c_str()) == 0) w = paper.width, h = paper.height;
  if (w == 0 && std::sscanf(f[0].c_str(), "%lfx%lf", &w, &h) != 2) return false;
  const int dpi = atoi(f[1].c_str());
  const int bits = atoi(f[2].c_str());
  if (dpi < 50 || dpi > 1200 || (bits != 1 && bits != 24) || w <= 0 || h <= 0) return false;
  p.width = static_cast<int>(w * dpi);
  p.height = static_cast<int>(h * dpi);
  p.bitsPerPixel = bits;
  p.dpiX = p.dpiY = dpi;
  p.rasterCaps = RC_BITBLT | RC_BITMAP64;
  p.orientation = strcasecmp(f[3].c_str(), "landscape") == 0 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // The folder is the rest: it may hold commas.
  folder = f[4];
  for (size_t i = 5; i < f.size(); ++i) folder += "," + f[i];
  folder = homeFolder(folder);
  return !folder.empty();
}

}  // namespace

extern "C" {

TARVEX_API int32_t img_AddFilePrinters(void) {
  std::vector<char> keys(kSectionSize);
  const DWORD n = GetProfileString(kSection, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()));
  int32_t added = 0;
  for (const char* k = keys.data(); n > 0 && *k != '\0'; k += strlen(k) + 1) {
    char value[1024] = {};
    GetProfileString(kSection, k, "", value, sizeof value);
    PlatFilePrinter p{};
    std::string folder;
    if (!parsePrinter(value, p, folder)) continue;
    p.folder = folder.c_str();
    if (plat_AddFilePrinter(k, &p) == 0) ++added;
  }
  if (added > 0) return added;
  PlatFilePrinter p{};
  std::string folder;
  parsePrinter("A4,300,24,portrait,~/Tarvex/Printed", p, folder);
  p.folder = folder.c_str();
  return plat_AddFilePrinter("Tarvex", &p) == 0 ? 1 : 0;
}

}  // extern "C"
