/* The import dispatcher: the probe chain that names a file's format, the
 * table of readers by format code, the save dispatcher and the loader of
 * the active symbol. Every later format has its row here and answers from
 * pending.cpp until its reader lands. */
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat/cgm.h"

namespace tarvex::efl {
namespace {

EflDispatchHooks gHooks{};

// ---- Probes of this library ------------------------------------------------

// Reads up to count bytes from the start of the file; the bytes read.
int32_t readFromStart(Stream* s, uint8_t* buffer, uint32_t count) {
  if (FLR_Seek(s, 0, FLR_SEEK_SET) != 0) return 0;
  const int32_t n = FLR_Read(s, buffer, count);
  return n < 0 ? 0 : n;
}

// The unsigned 16-bit word at offset from the start; false when the seek
// does not reach it or fewer than 2 bytes come.
bool wordAt(Stream* s, int32_t offset, uint16_t* out) {
  if (FLR_Seek(s, offset, FLR_SEEK_SET) != offset) return false;
  uint8_t b[2];
  if (FLR_Read(s, b, 2) != 2) return false;
  *out = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

int32_t isDrwFile(Stream* s, uint8_t version) {
  uint8_t b[10];
  if (FLR_Read(s, b, 10) != 10) return 0;
  return b[0] == 0x01 && b[1] == 0xFF && b[2] == version && b[3] == 0x04 && b[4] == 0x03 ? 1 : 0;
}

// The decompressor of binary MI is gzip, found along PATH.
bool decompressorExists() {
  char path[FLR_FULLNAME_SIZE] = "";
  const bool found = efl_FindConverterProgram("gzip", path, sizeof path) != 0;
  if (gHooks.decompressorExists != nullptr) return gHooks.decompressorExists(found ? path : "gzip") != 0;
  return found;
}

// ---- The probe chain -------------------------------------------------------

// One step: the probe of a format and its code. Steps that open the file by
// name run only with a full name; they answer a code, 0, or -512.
struct ProbeStep {
  int32_t code;
  int32_t (*probe)(Stream*);
  int32_t (*named)(Stream*, const char*, int16_t*);
};

// The compound-file probe: "WordDocument" decides alone when it exists;
// only without it is "Book" tried.
int32_t probeCompoundFile(Stream*, const char* fullName, int16_t*) {
  Stream* storage = nullptr;
  int rc = FLR_OpenOleStorageFile(fullName, FLR_MODE_READ, &storage);
  if (rc == EFL_ERR_INUSE) return EFL_ERR_INUSE;
  if (rc != 0 || storage == nullptr) return 0;
  int32_t answer = 0;
  Stream* stream = nullptr;
  rc = FLR_OpenOleStreamInStorage(storage, "WordDocument", FLR_MODE_READ, &stream);
  if (rc == 0 && stream != nullptr) {
    if (efl_IsWrdFile(stream)) answer = EFC_WORD6;
    FLR_Close(stream);
  } else if (rc == EFL_ERR_INUSE) {
    answer = EFL_ERR_INUSE;
  } else {
    stream = nullptr;
    rc = FLR_OpenOleStreamInStorage(storage, "Book", FLR_MODE_READ, &stream);
    if (rc == 0 && stream != nullptr) {
      if (efl_IsExcelBook(stream)) answer = EFC_EXCEL;
      FLR_Close(stream);
    } else if (rc == EFL_ERR_INUSE) {
      answer = EFL_ERR_INUSE;
    }
  }
  FLR_Close(storage);
  return answer;
}

int32_t probeOutsideFilters(Stream* s, const char* fullName, int16_t* subcode) {
  const int32_t code = efl_DetermineW4WFile(s, fullName, subcode);
  return code == EFC_UNKNOWN ? 0 : code;
}

constexpr ProbeStep kChain[] = {
    {EFC_EDT, efl_IsEdtFile, nullptr},       {EFC_DWG, efl_IsDWGFile, nullptr},
    {EFC_DWG13, efl_IsDWG13File, nullptr},   {EFC_DGN2D, efl_IsDGN2DFile, nullptr},
    {EFC_DGN3D, efl_IsDGN3DFile, nullptr},   {EFC_DRW1, efl_IsDRW1File, nullptr},
    {EFC_DRW2, efl_IsDRW2File, nullptr},     {EFC_WPF5, efl_IsWpfFile, nullptr},
    {EFC_WPF6, efl_IsWpf6File, nullptr},     {EFC_DXF, efl_IsDXFFile, nullptr},
    {EFC_DSI, efl_IsDSIFile, nullptr},       {EFC_MI, efl_IsMIFile, nullptr},
    {EFC_WMF, efl_IsWMFFile, nullptr},       {EFC_PICT, efl_IsPICTFile, nullptr},
    {EFC_GIF, EFL_isGIFFile, nullptr},       {EFC_ATTC, efl_IsATTCFile, nullptr},
    {EFC_CGM, efl_IsCGMFile, nullptr},       {EFC_DSIDWG, EFL_isDSIDWGFile, nullptr},
    {EFC_POSTSCRIPT, EFL_isPSFile, nullptr}, {EFC_RTF, efl_IsRTFFile, nullptr},
    {0, nullptr, probeCompoundFile},         {0, nullptr, probeOutsideFilters},
    {EFC_IGES, efl_IsIGESFile, nullptr},     {EFC_HPGL, efl_IsHPGLFile, nullptr},
    {EFC_ASCII, efl_IsASCIIFile, nullptr},
};

// ---- Readers by format code ------------------------------------------------

struct ReadCall {
  ElsData* layer;
  void** cad;
  Stream* stream;
  const FileSpec* file;
  int32_t code;
  int16_t subcode;
};

// A reader row: the reader and whether deleted elements are removed after it.
struct ReaderRow {
  int32_t code;
  int32_t (*read)(ReadCall&);
  bool compact;
};

// "External Loader" of the formatted-text preferences: the outside filters
// read first.
bool externalLoaderFirst() {
  const auto* prefs = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  return prefs != nullptr && prefs->externalLoader != 0;
}

std::string layerFullName(const ElsData* layer) {
  if (layer->file.directory[0] == '\0' || layer->file.fileName[0] == '\0') return {};
  char full[FLR_FULLNAME_SIZE] = "";
  if (FLR_FullFileName(full, layer->file.directory, layer->file.fileName) != 0) return {};
  return full;
}

// Opens the layer's file as a compound file and runs the reader on the
// named stream; fallback when the storage or stream cannot be opened.
int32_t readCompoundStream(ReadCall& c, const char* streamName, int32_t (*reader)(void*, void**, Stream*),
                           int32_t fallback) {
  const std::string full = layerFullName(c.layer);
  Stream* storage = nullptr;
  if (full.empty() || FLR_OpenOleStorageFile(full.c_str(), FLR_MODE_READ, &storage) != 0 || storage == nullptr)
    return fallback;
  Stream* stream = nullptr;
  int32_t result = fallback;
  if (FLR_OpenOleStreamInStorage(storage, streamName, FLR_MODE_READ, &stream) == 0 && stream != nullptr) {
    result = reader(c.layer, c.cad, stream);
    FLR_Close(stream);
  }
  FLR_Close(storage);
  return result;
}

// Runs the outside filter first when asked for: true with *result set when
// it ends the reading.
bool outsideFilterFirst(ReadCall& c, int32_t* result) {
  if (!externalLoaderFirst()) return false;
  *result = EFL_ReadW4WFile(c.layer, c.cad, c.stream, c.code, c.subcode);
  return *result == 0;
}

int32_t readMI(ReadCall& c) {
  uint8_t head[100];
  if (readFromStart(c.stream, head, sizeof head) < 100) return -1;
  FLR_Seek(c.stream, 0, FLR_SEEK_SET);
  if (memmem(head, sizeof head, "#~2", 3) != nullptr) return EFL_ReadMIFile(c.layer, c.cad, c.stream);
  return EFL_ReadMIBinaryFile(c.layer, c.cad, c.stream);
}

int32_t readW4W(ReadCall& c) { return EFL_ReadW4WFile(c.layer, c.cad, c.stream, c.code, c.subcode); }

constexpr ReaderRow kReaders[] = {
    {EFC_EDT, [](ReadCall& c) { return EFL_ReadTVFile(c.layer, c.stream); }, false},
    {EFC_DWG, [](ReadCall& c) { return EFL_ReadDWGFile(c.layer, c.cad, c.file, c.stream); }, true},
    {EFC_DXF, [](ReadCall& c) { return EFL_ReadDXFFile(c.layer, c.cad, c.stream); }, true},
    {EFC_DSI, [](ReadCall& c) { return EFL_ReadDSIFile(c.layer, c.cad, c.stream); }, false},
    {EFC_DSIDWG, [](ReadCall& c) { return EFL_ReadDSIDWGFile(c.layer, c.cad, c.stream); }, false},
    {EFC_HPGL, [](ReadCall& c) { return EFL_ReadHPGLFile(c.layer, c.stream); }, false},
    {EFC_WPF5,
     [](ReadCall& c) {
       int32_t r = 0;
       if (outsideFilterFirst(c, &r)) return r;
       return EFL_ReadWpfFile(c.layer, c.cad, c.stream);
     },
     false},
    {EFC_ASCII, [](ReadCall& c) { return EFL_ReadASCIIFile(c.layer, c.cad, c.stream); }, false},
    {EFC_DGN2D, [](ReadCall& c) { return EFL_ReadDGNFile(c.layer, c.cad, c.stream); }, false},
    {EFC_DGN3D, [](ReadCall& c) { return EFL_ReadDGNFile(c.layer, c.cad, c.stream); }, false},
    {EFC_DRW1, [](ReadCall& c) { return EFL_ReadDRWFile(c.layer, c.cad, c.stream); }, false},
    {EFC_DRW2, [](ReadCall& c) { return EFL_ReadDRWFile(c.layer, c.cad, c.stream); }, false},
    {EFC_WORD6,
     [](ReadCall& c) {
       int32_t r = EFL_ERR_NOREADER;
       if (outsideFilterFirst(c, &r)) return r;
       return readCompoundStream(c, "WordDocument", [](void* l, void** cad, Stream* s) { return EFL_ReadWrdFile(l, cad, s); }, r);
     },
     false},
    {EFC_MI, readMI, true},
    {EFC_RTF,
     [](ReadCall& c) {
       const auto* map = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(nullptr, c.layer, 24));
       return EFL_ReadRTFFile(c.layer, c.cad, c.stream, nullptr, map);
     },
     false},
    {EFC_ATTC, [](ReadCall& c) { return EFL_ReadATTCFile(c.layer, c.cad, c.stream); }, true},
    {EFC_WPF6,
     [](ReadCall& c) {
       int32_t r = 0;
       if (outsideFilterFirst(c, &r)) return r;
       return EFL_ReadWpf6File(c.layer, c.cad, c.stream);
     },
     false},
    {EFC_CGM, [](ReadCall& c) { return CGM_ReadFile(c.layer, c.cad, c.stream); }, true},
    {EFC_WMF, [](ReadCall& c) { return EFL_ReadWMFFile(c.layer, c.cad, c.stream); }, true},
    {EFC_PICT, [](ReadCall& c) { return EFL_ReadPICTFile(c.layer, c.cad, c.stream); }, false},
    {EFC_IGES, [](ReadCall& c) { return IGES_ReadFile(c.layer, c.cad, c.stream); }, true},
    {EFC_QUATTRO, readW4W, true},
    {EFC_DWG13, [](ReadCall& c) { return EFL_ReadDWG13File(c.layer, c.cad, c.file, c.stream); }, true},
    {EFC_PARADOX, readW4W, true},
    {EFC_POSTSCRIPT, [](ReadCall& c) { return EFL_ReadPSFile(c.layer, c.cad, c.stream); }, false},
    {EFC_GIF, [](ReadCall& c) { return EFL_ReadGIFFile(c.layer, c.cad, c.stream); }, false},
    {EFC_EXCEL,
     [](ReadCall& c) {
       int32_t r = EFL_ERR_NOREADER;
       if (outsideFilterFirst(c, &r)) return r;
       return readCompoundStream(c, "Book", [](void* l, void** cad, Stream* s) { return efl_ReadExcelFile(l, cad, s); }, r);
     },
     false},
};

// The row of a code: the table above, or the outside filters for the
// filter codes that have a name.
const ReaderRow* readerOf(int32_t code) {
  for (const ReaderRow& row : kReaders)
    if (row.code == code) return &row;
  static constexpr ReaderRow kFilter{0, readW4W, true};
  if (code >= 202 && code <= 260 && efl_FormatNameId(code) != 0) return &kFilter;
  return nullptr;
}

}  // namespace
}  // namespace tarvex::efl

using namespace tarvex::efl;

extern "C" {

TARVEX_API void efl_SetDispatchHooks(const EflDispatchHooks* hooks) { gHooks = hooks != nullptr ? *hooks : EflDispatchHooks{}; }

TARVEX_API int32_t efl_IsDRW1File(Stream* s) { return s != nullptr ? isDrwFile(s, 1) : 0; }
TARVEX_API int32_t efl_IsDRW2File(Stream* s) { return s != nullptr ? isDrwFile(s, 2) : 0; }

TARVEX_API int32_t efl_IsDSIFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t id[2];
  if (FLR_Read(s, id, 2) != 2 || id[0] != 'D' || id[1] != 'I') return 0;
  uint16_t w = 0;
  if (!wordAt(s, 100, &w) || w != 0) return 0;
  if (!wordAt(s, 132, &w) || (w != 0 && w != 2 && w != 4)) return 0;
  if (!wordAt(s, 38, &w) || w != 1) return 0;
  uint8_t four[4];
  if (FLR_Seek(s, 96, FLR_SEEK_SET) != 96 || FLR_Read(s, four, 4) != 4) return 0;
  return 1;
}

TARVEX_API int32_t efl_IsMIFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t head[100];
  if (readFromStart(s, head, sizeof head) < 100) return 0;
  if (memmem(head, sizeof head, "#~2", 3) != nullptr) return 1;
  if (head[0] != 0x1F || head[1] != 0x9D || head[2] != 0x8C) return 0;
  if (decompressorExists()) return 1;
  MSG_DispInfo(1109, 24, 0, 0);
  return 0;
}

TARVEX_API int32_t efl_IsATTCFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t b[5];
  if (readFromStart(s, b, sizeof b) < 5) return 0;
  static constexpr uint8_t kA[] = {0x12, 0x34, 0x56, 0x78};
  static constexpr uint8_t kB[] = {'S', '5', '0', '0'};
  return std::memcmp(b, kA, 4) == 0 || std::memcmp(b, kB, 4) == 0 ? 1 : 0;
}

TARVEX_API int32_t efl_IsCGMFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t b[40];
  if (readFromStart(s, b, sizeof b) < 40) return 0;
  if ((b[0] == 'B' || b[0] == 'b') && (b[1] == 'E' || b[1] == 'e')) return 1;
  if (b[0] == '0' && b[1] == ' ') return 1;
  return b[0] == 0 && b[1] >= 0x20 && b[1] <= 0x3F ? 1 : 0;
}

TARVEX_API int32_t efl_IsIGESFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t b[100];
  if (readFromStart(s, b, sizeof b) < 100) return 0;
  return b[72] == 'S' && b[79] == '1' ? 1 : 0;
}

TARVEX_API int32_t efl_DetermineFormat(Stream* stream, const char* fullName, int16_t* subcode) {
  if (stream == nullptr) return EFC_UNKNOWN;
  int16_t scratch = 0;
  if (subcode == nullptr) subcode = &scratch;
  const bool named = fullName != nullptr && fullName[0] != '\0';
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  for (const ProbeStep& step : kChain) {
    int32_t answer = 0;
    if (step.probe != nullptr) {
      answer = step.probe(stream) == 1 ? step.code : 0;
    } else if (named) {
      answer = step.named(stream, fullName, subcode);
    } else {
      continue;
    }
    FLR_Seek(stream, start < 0 ? 0 : start, FLR_SEEK_SET);
    if (answer != 0) return answer;
  }
  return EFC_UNKNOWN;
}

TARVEX_API int32_t EFL_DetermineEditFile(Stream* stream, const char* fullName) {
  return efl_DetermineFormat(stream, fullName, nullptr);
}

TARVEX_API int32_t EFL_ReadFile(void* layerObject, Stream* stream, const FileSpec* file, void** cadContext) {
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr || stream == nullptr) return EFL_ERR_UNKNOWN;
  void* view = DOC_GetView(nullptr, layer);
  const std::string full = layerFullName(layer);
  int16_t subcode = 0;
  const int32_t code = efl_DetermineFormat(stream, full.c_str(), &subcode);
  if (code == EFC_UNKNOWN) return EFL_ERR_UNKNOWN;
  if (code == EFL_ERR_INUSE) return EFL_ERR_INUSE;
  efl_ResetMissingItems();
  int32_t result = EFL_ERR_NOREADER;
  if (const ReaderRow* row = readerOf(code)) {
    ReadCall call{layer, cadContext, stream, file, code, subcode};
    if (code == EFC_MI) {
      uint8_t head[100];
      if (readFromStart(stream, head, sizeof head) < 100) return -1;
    }
    result = row->read(call);
    if (row->compact && view != nullptr) EEL_CompactList(view);
  }
  if (EFL_IsFtextFormat(code)) {
    layer->kind = DOC_LAYER_EDIT;
    efl_StatusMsg("");
  }
  efl_LogMissingItems(layer->file.fileName);
  return result;
}

TARVEX_API int32_t EFL_WriteEditFile(void* layer, Stream* stream, intptr_t extra, const char* name,
                                     int32_t saveCode) {
  switch (saveCode & 0xFFFF) {
    case ESC_EDT: return EFL_WriteTVFile(layer, name, stream, extra);
    case ESC_DXF: return EFL_WriteDXFFile(layer, stream, extra);
    case ESC_DSIDWG: return EFL_WriteDSIDWGFile(layer, stream, extra);
    case ESC_DGN: return EFL_WriteDGNFile(layer, stream, extra);
    case ESC_WMF: return EFL_WriteWmfFile(layer, stream, extra);
    default: return EFL_WriteTVFile(layer, name, stream, extra) | EFL_WRITE_NATIVE_INSTEAD;
  }
}

TARVEX_API int32_t EFL_ReadSymbol(const char* fullName) {
  FileSpec spec{};
  Stream* stream = nullptr;
  if (fullName == nullptr || flr_PathToFileSpec(fullName, &spec) != 0 ||
      FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_LogMsg_Named(-1, 293, reinterpret_cast<intptr_t>(fullName != nullptr ? fullName : ""), 0, "eflsym",
                     __LINE__);
    return -1;
  }
  void* layer = DOC_CreateLayer("symbol", &spec, 2, 0, DOC_LAYER_EDIT, 1, 0);
  EdtDesc* desc = layer != nullptr ? EEL_CreateEdtDesc(layer, 2) : nullptr;
  const int32_t result = desc != nullptr ? EFL_ReadFile(layer, stream, &spec, nullptr) : -1;
  if (desc == nullptr || result < 0) {
    if (layer != nullptr) OBJ_DestroyObject(layer);
    FLR_Close(stream);
    return -1;
  }
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  if (session != nullptr) {
    if (session->activeSymbolLayer != nullptr) OBJ_DestroyObject(session->activeSymbolLayer);
    session->activeSymbolLayer = layer;
    std::strncpy(session->activeSymbolFile, fullName, sizeof session->activeSymbolFile - 1);
    session->activeSymbolFile[sizeof session->activeSymbolFile - 1] = '\0';
  } else {
    OBJ_DestroyObject(layer);
  }
  // The tool preferences keep the symbol's file name too ("Symbol
  // Filename"), written at once when the last symbol is to be kept.
  if (auto* tool = static_cast<ToolPrefs*>(CFG_ReadToolPrefs(0)); tool != nullptr) {
    std::strncpy(tool->symbolFilename, fullName, sizeof tool->symbolFilename - 1);
    tool->symbolFilename[sizeof tool->symbolFilename - 1] = '\0';
    const auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    if (file != nullptr && file->retainLastActiveSymbol != 0) CFG_SetDefaults(CFG_GROUP_TOOL, tool, 1);
  }
  FLR_Close(stream);
  return 0;
}

}  // extern "C"
