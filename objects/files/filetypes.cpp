/* Telling a file's type from its contents: the tagged-file id, the raster
 * header library, the DCX magic, the DC and GTX probes, the page list line and
 * finally the import library, in that order. A file nothing recognises is
 * handed to an outside viewer named in the "Extensions" section. */
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvexplat/proc.h"
#include "tarvexplat/profile.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace tarvex::obj {
namespace {

constexpr uint32_t kDcxMagic = 987654321u;     // 0x3ADE68B1, little-endian
constexpr uint32_t kFaxHeaderSize = 128;
constexpr uint32_t kPageListProbe = 512;
constexpr const char* kDefaultPdfViewer = "c:\\acroread\\acroread.exe";

// Reads up to size bytes from the start of the stream; the count read.
uint32_t readFromStart(Stream* stream, uint8_t* buffer, uint32_t size) {
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return 0;
  uint32_t got = 0;
  while (got < size) {
    const int32_t n = FLR_Read(stream, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  return got;
}


// File type of a tagged-file type number.
int32_t typeOfTagged(TaggedFileType type) {
  switch (type) {
    case 1: case 3: case 5: case 6: case 7: case 9:
      return FTC_STORED_DOCUMENT;
    case 11:
      return FTC_COMPLIST;
    case 12: case 14: case 16: case 17: case 18: case 20:
      return FTC_TAGGED;
    case 22:
      return FTC_TAGGED_22;
    default:
      return FTC_UNKNOWN;
  }
}

// A multi-page fax file starts with a 128-byte header holding 0x230B and two
// positive sizes; a file shorter than one header passes.
bool passesFaxTest(Stream* stream) {
  std::array<uint8_t, kFaxHeaderSize> head{};
  if (readFromStart(stream, head.data(), kFaxHeaderSize) < kFaxHeaderSize) return true;
  return static_cast<uint16_t>(tarvex::bo::getI16(head.data())) == 0x230B && tarvex::bo::getI16(head.data() + 3) > 0 &&
         tarvex::bo::getI16(head.data() + 5) > 0;
}

bool isNumberStart(char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

// The first line of a page list holds -2 and six more numbers; the sixth and
// the seventh each announce that many numbers more. The test passes when the
// line holds exactly the numbers announced before it ends.
bool isPageListText(const char* text, uint32_t length) {
  int32_t expected = 7;
  int32_t read = 0;
  uint32_t at = 0;
  while (read < expected) {
    while (at < length && (text[at] == ' ' || text[at] == ',' || text[at] == '\t')) ++at;
    if (at >= length || text[at] == '\r' || text[at] == '\n') return false;
    if (!isNumberStart(text[at])) return false;
    const uint32_t start = at;
    while (at < length && text[at] != ' ' && text[at] != ',' && text[at] != '\t' && text[at] != '\r' &&
           text[at] != '\n')
      ++at;
    const std::string token(text + start, at - start);
    const long value = std::strtol(token.c_str(), nullptr, 10);
    ++read;
    if (read == 1 && value != -2) return false;
    if (read == 6 || read == 7) {
      if (value < 0) return false;
      // Bounded by the probe: more numbers than bytes can never be read.
      if (value > static_cast<long>(kPageListProbe)) return false;
      expected += static_cast<int32_t>(value);
    }
  }
  return read == expected;
}

namespace {

bool passesPageListTest(Stream* stream) {
  std::array<char, kPageListProbe> text{};
  const uint32_t got = readFromStart(stream, reinterpret_cast<uint8_t*>(text.data()), kPageListProbe);
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  return isPageListText(text.data(), got);
}

// The outside viewer for a file nothing recognises: the "PDF" key (with a
// default) for what the header library calls a PDF document, else the key of
// the file's extension. Empty when none is named.
std::string viewerProgram(Stream* stream, const char* fullName) {
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  std::array<char, 257> value{};
  if (HEL_DetermineHeader(stream, nullptr) == -1) {
    std::array<char, 257> fallback{};
    GetProfileString("Extensions", "PDF Viewer Default", kDefaultPdfViewer, fallback.data(),
                     static_cast<DWORD>(fallback.size()));
    GetProfileString("Extensions", "PDF", "", value.data(), static_cast<DWORD>(value.size()));
    if (value[0] == '\0') value = fallback;
  } else {
    const char* dot = std::strchr(fullName, '.');
    if (dot == nullptr || dot[1] == '\0') return {};
    GetProfileString("Extensions", dot + 1, "", value.data(), static_cast<DWORD>(value.size()));
  }
  std::string program(value.data());
  const size_t caret = program.find('^');
  if (caret != std::string::npos && caret + 1 < program.size()) program.resize(caret);
  while (!program.empty() && (program.back() == ' ' || program.back() == '\t')) program.pop_back();
  return program;
}

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API int32_t tsl_IsPageListText(const char* text, uint32_t length) {
  return text != nullptr && tarvex::obj::isPageListText(text, length) ? 1 : 0;
}

TARVEX_API int32_t TSL_GetFileType(Stream* stream, const char* fullName) {
  using namespace tarvex::obj;
  if (stream == nullptr) return FTC_UNKNOWN;
  // 1. A tagged-file id decides alone.
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return FTC_UNKNOWN;
  TaggedFileType tagged = 0;
  const int idResult = TFL_ReadFileType(stream, &tagged);
  if (idResult == TFL_ERR_TYPE) return FTC_UNKNOWN;
  if (idResult != TFL_ERR_NOTTAGGED && idResult != TFL_ERR_SHORTREAD) return typeOfTagged(tagged);
  // 2. Raster headers.
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int32_t format = HEL_DetermineHeader(stream, nullptr);
  if (format > 0) {
    FLR_Seek(stream, 0, FLR_SEEK_SET);
    const int32_t layers = HEL_QueryLayers(stream, nullptr, 0, format);
    if (layers <= 0) return FTC_UNKNOWN;
    if (layers > 1) return FTC_MULTILAYER_RASTER;
    FLR_Seek(stream, 0, FLR_SEEK_SET);
    // Whether there is more than one page is all the type needs: counting
    // stops at the second.
    const int32_t pages = HEL_QueryPagesUpTo(stream, format, 2);
    if (pages == -1) return FTC_UNKNOWN;
    if (pages < 2) return FTC_RASTER;
    return passesFaxTest(stream) ? FTC_FAX : FTC_MULTIPAGE_RASTER;
  }
  // 3. DCX.
  uint8_t magic[4];
  if (readFromStart(stream, magic, 4) == 4 && tarvex::bo::getU32(magic) == kDcxMagic) return FTC_DCX;
  // 4. DC and GTX project files.
  if (QDF_IsDCFormat(stream) == 1) return FTC_DC;
  if (QDF_IsGTXPRJFormat(stream) == 1) return FTC_GTX_PROJECT;
  // 5. Page list text.
  if (passesPageListTest(stream)) return FTC_PAGE_LIST;
  // 6. The import library.
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int32_t code = EFL_DetermineEditFile(stream, fullName != nullptr ? fullName : "");
  if (code == EFC_UNKNOWN || code == 1001) return FTC_UNKNOWN;
  if (code == EFL_ERR_INUSE) return FTC_IN_USE;
  if (EFL_IsFtextFormat(code)) return FTC_FTEXT;
  if (code == EFC_DGN2D) return FTC_DGN2D;
  if (code == EFC_DGN3D) return FTC_DGN3D;
  return FTC_IMPORT;
}

TARVEX_API int32_t TSL_FileGetType(const FileSpec* file) {
  using namespace tarvex::obj;
  if (file == nullptr || file->name[0] == '\0' || file->directory[0] == '\0') return -1;
  const int32_t mode = MSG_GetCurMode();
  char fullName[FLR_FULLNAME_SIZE];
  FLR_FullFileName(fullName, file->directory, file->name);
  Stream* stream = nullptr;
  if (FLR_OpenFile(file, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_DispError_Named(0, 0, MSG_CANNOT_OPEN_NAMED_FILE, reinterpret_cast<intptr_t>(fullName), 0, "filetype", __LINE__);
    MSG_ChangeMode(mode);
    return -1;
  }
  const int32_t type = TSL_GetFileType(stream, fullName);
  if (type == FTC_UNKNOWN) {
    const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    if (prefs != nullptr && prefs->launchExternalViewers != 0) {
      const std::string program = viewerProgram(stream, fullName);
      if (!program.empty()) {
        // Started as an argv array, never through a shell.
        const char* argv[] = {program.c_str(), fullName, nullptr};
        if (plat_Spawn(argv, 0, 0, nullptr) != 0)
          MSG_LogMsg_Named(-1, MSG_CANNOT_OPEN_NAMED_FILE, reinterpret_cast<intptr_t>(program.c_str()), 0, "filetype", __LINE__);
      } else {
        MSG_DispError_Named(-1, 0, MSG_UNKNOWN_FILE_TYPE, reinterpret_cast<intptr_t>(fullName), 0, "filetype", __LINE__);
      }
    }
  } else if (type == FTC_IN_USE) {
    MSG_DispError_Named(-1, 0, MSG_FILE_IN_USE, reinterpret_cast<intptr_t>(fullName), 0, "filetype", __LINE__);
  }
  FLR_Close(stream);
  MSG_ChangeMode(mode);
  return type;
}

}  // extern "C"
