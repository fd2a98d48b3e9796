/* Information texts: the one-line description of a document, page or layer
 * (its kind, data or colour format and, on request, its file and the
 * file's size) that the contents window and the information dialogs show,
 * and the name tables, rights words and file sizes those dialogs share.
 * The dialogs' controls get their texts directly; the functions that
 * return a text build it in one shared area of the library, valid until the
 * next such call. */
#include <algorithm>
#include <cstring>
#include <string>

#include "info_state.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "tarvex_messages.h"
#include "tarvexplat/fs.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr uint32_t kNotAvailable = 2569;  // "N/A"
constexpr uint32_t kByteWord = 2652;      // "Byte"

// The shared area of the functions that return a rights or size text.
char g_shared[kInfoSharedSize];

struct KindName {
  uint32_t kind;
  uint32_t msgid;
};
constexpr KindName kNodeKinds[] = {{0, 1368},  {1, 1369},  {3, 1370},  {4, 1371},  {5, 1372},
                                   {7, 1373},  {8, 1374},  {9, 1375},  {11, 1376}, {13, 1377},
                                   {14, 1378}, {15, 1379}, {17, 1380}, {19, 1381}, {20, 1382}};

// Codes whose header and data names differ in message id.
struct FormatName {
  int32_t code;
  uint32_t header;
  uint32_t data;
};
constexpr FormatName kFormats[] = {
    {0, 2569, 2569},  {1, 1177, 1231},  {2, 1181, 1239},  {3, 1179, 1233},  {4, 1170, 1240},
    {5, 1182, 1241},  {6, 1178, 1232},  {7, 1242, 1242},  {8, 1245, 1245},  {9, 1184, 1291},
    {10, 1246, 1246}, {11, 1247, 1247}, {12, 1244, 1244}, {13, 1184, 1291}, {14, 1180, 1234},
    {15, 1263, 1263}, {16, 1235, 1235}, {17, 1243, 1243}, {18, 1236, 1236}, {19, 1293, 1293},
    {21, 1237, 1237}, {23, 1196, 1300}, {26, 1294, 1294}, {202, 1248, 1248}, {1000, 1176, 0}};

// The word-processor codes: runs of codes with consecutive message ids.
struct FormatRun {
  int32_t first, last;
  uint32_t msgid;
};
constexpr FormatRun kWordProcessorRuns[] = {{203, 206, 1249}, {208, 211, 1253}, {213, 218, 1257},
                                            {220, 220, 1264}, {221, 233, 1267}, {235, 235, 1280},
                                            {237, 237, 1281}, {240, 240, 1282}, {242, 244, 1283},
                                            {251, 252, 1286}, {254, 254, 1288}, {259, 260, 1289}};

uint32_t formatName(int32_t code, bool header) {
  for (const FormatName& f : kFormats)
    if (f.code == code) return header ? f.header : f.data;
  for (const FormatRun& r : kWordProcessorRuns)
    if (code >= r.first && code <= r.last) return r.msgid + static_cast<uint32_t>(code - r.first);
  return 0;
}

// The rights words in the order they are shown.
struct RightsWord {
  uint32_t bit;
  uint32_t msgid;
};
constexpr RightsWord kRights[] = {{16, 178}, {17, 179}, {19, 180}, {20, 181}, {18, 183}, {21, 182}, {22, 191}};

std::string loaded(uint32_t msgid, int32_t most) {
  std::string text(static_cast<size_t>(most) + 1, '\0');
  MSG_LoadString(msgid, text.data(), most + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

bool isNew(const FileRecord* file) {
  return file != nullptr && ACL_IsState(file, ACL_STATE_NEW, COM_IsDBIStartup()) != 0;
}

// The size of a file in bytes, all 64 bits; false when it does not open.
bool fileSize(const FileRecord* record, uint64_t* size) {
  if (record == nullptr || record->fileName[0] == '\0') return false;
  FileSpec spec{};
  std::strncpy(spec.name, record->fileName, sizeof spec.name - 1);
  spec.volume = record->volume;
  std::strncpy(spec.directory, record->directory, sizeof spec.directory - 1);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return false;
  FileStat status{};
  bool ok = FLR_Stat(stream, &status) == 0;
  uint64_t bytes = status.size;
  // The status holds the low 32 bits; the file's handle gives the rest.
  if (HANDLE handle = FLR_GetFileHandle(stream); ok && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    const DWORD low = GetFileSize(handle, &high);
    if (low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS)
      bytes = (static_cast<uint64_t>(high) << 32) | low;
  }
  FLR_Close(stream);
  if (ok) *size = bytes;
  return ok;
}

// A size with the locale's thousands separators (exact up to 2^53 bytes).
std::string sizeText(uint64_t size) {
  char text[kSizeTextRoom] = {};
  QEL_OS_ftoa_intl(text, sizeof text, static_cast<double>(size), 0);
  return text;
}

const FileRecord* fileRecordOf(void* object) {
  return tarvex::tslGet<PROP_FILE_RECORD>(object);
}

std::string layerPart(void* layer) {
  std::string out = ", ";
  if (TSL_GetProperty(layer, PROP_KIND) == DOC_LAYER_RASTER) {
    auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(layer);
    if (header != nullptr) {
      char text[kInfoSharedSize] = {};
      HEL_GetDataString(text, sizeof text, header);
      text[sizeof text - 1] = '\0';
      out += text;
      out += ", ";
      std::memset(text, 0, sizeof text);
      HEL_GetColorString(text, sizeof text, header);
      text[sizeof text - 1] = '\0';
      out += text;
    }
  } else if (auto* data = eel_GetEdtDesc(layer); data != nullptr) {
    out += loaded(dlg_FormatNameShown(dlg_DataFormatName(data->formatCode1)), kInfoMessageMost);
  }
  return out;
}

std::string filePart(const FileRecord* file) {
  if (file == nullptr || file->fileName[0] == '\0') return {};
  char full[FLR_FULLNAME_SIZE] = {};
  FLR_FullFileName(full, file->directory, file->fileName);
  std::string name(full, strnlen(full, kInfoFileNameMost));
  std::string out = " - " + name;
  uint64_t size = 0;
  if (fileSize(file, &size)) out += "  (" + sizeText(size) + " " + loaded(kByteWord, 19) + ")";
  return out;
}

// The rights words of a layer's permission word, three blanks apart.
std::string rightsOf(void* layer) {
  std::string out;
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return out;
  const uint32_t word = static_cast<const ElsData*>(layer)->permissions;
  for (const RightsWord& r : kRights) {
    if ((word & (1u << r.bit)) == 0) continue;
    if (!out.empty()) out += "   ";
    out += loaded(r.msgid, 19);
  }
  return out;
}

// The size of an object's file with separators, or "N/A".
std::string fileSizeOf(void* object) {
  const FileRecord* file = object != nullptr ? fileRecordOf(object) : nullptr;
  uint64_t size = 0;
  if (file == nullptr || isNew(file) || !fileSize(file, &size)) return loaded(kNotAvailable, kInfoMessageMost);
  return sizeText(size);
}

// The text into the shared area, cut to its size.
const char* shared(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof g_shared - 1);
  std::memcpy(g_shared, text.data(), n);
  g_shared[n] = '\0';
  return g_shared;
}

}  // namespace

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t DLG_GetInfoText(void* object, char* text, int32_t mode) {
  if (object == nullptr || text == nullptr) return -1;
  const FileRecord* file = fileRecordOf(object);
  if (mode == 0 && isNew(file)) return -1;
  std::string out;
  if (OBJ_GetClass(object) == OBJCLASS_LAYER)
    out = layerPart(object);
  else
    out = loaded(dlg_NodeKindName(static_cast<uint32_t>(TSL_GetProperty(object, PROP_KIND))), kInfoMessageMost);
  if (mode == 1) out += filePart(file);
  out += "\n";
  // Each component is bounded; the whole stays within the room the header
  // promises the caller.
  if (out.size() > DLG_INFO_TEXT_MOST) out.resize(DLG_INFO_TEXT_MOST);
  const size_t had = std::strlen(text);
  std::memcpy(text + had, out.c_str(), out.size() + 1);
  return static_cast<int32_t>(had + out.size());
}

TARVEX_API uint32_t dlg_NodeKindName(uint32_t kind) {
  for (const KindName& k : kNodeKinds)
    if (k.kind == kind) return k.msgid;
  return kNotAvailable;
}

TARVEX_API uint32_t dlg_HeaderFormatName(int32_t code) { return formatName(code, true); }

TARVEX_API uint32_t dlg_DataFormatName(int32_t code) { return formatName(code, false); }

TARVEX_API uint32_t dlg_FormatNameShown(uint32_t msgid) { return msgid == 0 ? kNotAvailable : msgid; }

TARVEX_API void dlg_AppendRightsWord(uint32_t msgid) {
  const std::string word = loaded(msgid, 19);
  const size_t had = std::strlen(g_shared);
  const std::string add = had == 0 ? word : "   " + word;
  if (had + add.size() < sizeof g_shared) std::memcpy(g_shared + had, add.c_str(), add.size() + 1);
}

TARVEX_API const char* dlg_RightsText(void* layer) { return shared(rightsOf(layer)); }

// The dialogs' texts go straight to their controls: a text another caller
// keeps from the shared area stays as it was.
TARVEX_API void dlg_ShowRights(HWND dialog, void* layer, int32_t id) {
  SetDlgItemText(dialog, id, rightsOf(layer).c_str());
}

TARVEX_API const char* dlg_FileSizeText(void* object) { return shared(fileSizeOf(object)); }

TARVEX_API void dlg_ShowFileSize(HWND dialog, void* object, int32_t id) {
  SetDlgItemText(dialog, id, fileSizeOf(object).c_str());
}

}  // extern "C"
