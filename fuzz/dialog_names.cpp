// Fuzz target for the names the open and save dialogs build: after a first
// byte (the need mask of the save formats, the open dialog's kind, full or
// short filter buffers), the bytes up to the first form feed become
// "TARVEX.INI" (at most 1536 bytes: the file preferences' extension lists
// and folders), the rest four lines: a name, an extension, a chosen save
// name and the caller's extension. The open filter of documents or symbols
// and the save filter of the formats are built into buffers of exactly
// 2048 bytes (or of a size the name's length chooses); the name gets the
// extension in a 514-byte buffer, and the chosen name is completed into
// one of 514 bytes from a 1024-byte answer, with one offered format (chosen
// by the name's length) or none, as the save dialog does. The file lies in
// a scratch folder in memory (/dev/shm) where there is one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input_file.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Inputs above this are not run: the file group's keys and four names fit.
constexpr size_t kMaxInput = 4096;
constexpr size_t kAnswerSize = 1024;
// Text of "TARVEX.INI" beyond this is not written: the file section's keys
// fit, and every key is a search of the whole text.
constexpr size_t kMaxIni = 1536;

// The scratch folder with "TARVEX.INI", made once.
FuzzInputFile* g_ini = nullptr;
// The formats of each need mask, sorted by name, made once.
std::vector<FileFormatRecord*> g_formats;

void removeScratch() {
  for (FileFormatRecord*& f : g_formats) lst_Free(reinterpret_cast<void**>(&f));
  delete g_ini;
  g_ini = nullptr;
}

// The next line of the rest (up to a line feed or the end).
std::string nextLine(const uint8_t*& at, const uint8_t* end) {
  const auto* feed = static_cast<const uint8_t*>(memchr(at, '\n', static_cast<size_t>(end - at)));
  const uint8_t* stop = feed != nullptr ? feed : end;
  std::string line(reinterpret_cast<const char*>(at), static_cast<size_t>(stop - at));
  at = feed != nullptr ? feed + 1 : end;
  return line;
}

// A heap block of exactly size bytes, so that a write past it is caught.
std::unique_ptr<char[]> exactBlock(size_t size) { return std::make_unique<char[]>(size); }

void buildFilter(const FileFormatRecord* formats, int32_t kind, size_t size) {
  auto filter = exactBlock(size);
  dlg_BuildFilterList(formats, kind, filter.get(), static_cast<int32_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ini = new FuzzInputFile("tarvex-fuzz-dlgnames", "TARVEX.INI");
  if (!g_ini->ok()) abort();
  atexit(removeScratch);
  MSG_Login("", 0);  // no boxes, no log records for this process
  plat_SetWindowsDirectory(g_ini->dir().c_str());
  plat_SetSystemDirectory(g_ini->dir().c_str());
  QEL_SetINIFilename(g_ini->path().c_str());
  g_ini->writeSettled(nullptr, 0);
  CFG_GetDefaults(CFG_GROUP_FILE, 1);
  // The formats' master list, once: building it for every input would take
  // half of each run.
  if (DLG_BuildFormatList() != 0) abort();
  for (uint32_t mask = 0; mask < 0x40; ++mask) {
    FileFormatRecord* formats = FMT_GetPossibleFormats((mask & 0x1Fu) | ((mask & 0x20u) != 0 ? 0x400u : 0u));
    dlg_SortFormatsByName(formats);
    g_formats.push_back(formats);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // Need masks of one and two pages (0x400) over the five kinds of content.
  const FileFormatRecord* formats = g_formats[data[0] & 0x3Fu];
  const int32_t kind = (data[0] & 0x40u) != 0 ? 2 : 1;
  const bool shortBuffers = (data[0] & 0x80u) != 0;
  ++data;
  --size;
  const auto* split = static_cast<const uint8_t*>(memchr(data, '\f', size));
  const size_t iniSize = split != nullptr ? static_cast<size_t>(split - data) : size;
  g_ini->writeSettled(data, std::min(iniSize, kMaxIni));
  plat_ProfileFlush();
  CFG_GetDefaults(CFG_GROUP_FILE, 1);
  const uint8_t* at = split != nullptr ? split + 1 : data + size;
  const uint8_t* end = data + size;
  const std::string name = nextLine(at, end);
  const std::string extension = nextLine(at, end);
  const std::string chosen = nextLine(at, end);
  const std::string callerExtension = nextLine(at, end);

  // The open filter from the file preferences' lists, the save filter from
  // the formats.
  const size_t filterSize = shortBuffers ? 2 + name.size() % (DLG_FILTER_SIZE - 1) : DLG_FILTER_SIZE;
  buildFilter(nullptr, kind, filterSize);
  buildFilter(formats, 0, filterSize);

  // A name with an extension, in the save name's field.
  auto field = exactBlock(DLG_SAVE_NAME_SIZE);
  std::strncpy(field.get(), name.c_str(), DLG_SAVE_NAME_SIZE - 1);
  dlg_SetNameExtension(field.get(), DLG_SAVE_NAME_SIZE, extension.c_str());
  dlg_CheckSaveName(field.get(), 0);

  // The chooser's answer completed with an offered format's extension (or
  // the caller's), into the request's field.
  auto answer = exactBlock(kAnswerSize);
  std::strncpy(answer.get(), chosen.c_str(), kAnswerSize - 1);
  const uint16_t count = lst_GetCount(formats);
  const size_t pick = name.size() % (count + 1u);
  auto completed = exactBlock(DLG_SAVE_NAME_SIZE);
  dlg_CompleteSaveName(completed.get(), DLG_SAVE_NAME_SIZE, answer.get(), pick < count ? &formats[pick] : nullptr,
                       callerExtension.c_str());
  dlg_CheckSaveName(completed.get(), 0);
  plat_ProfileFlush();
  return 0;
}
