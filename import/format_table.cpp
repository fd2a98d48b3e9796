/* The import formats' table: one row per format code with its name, probe,
 * reader and writer, standing in the order of the probe chain. A format
 * whose reader or writer is not built keeps its row; its functions answer
 * from pending.cpp. The adapters below fit each reader and writer to the
 * row's calling form. */
#include <cstring>
#include <iterator>
#include <string>

#include "format_table.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex27.h"
#include "tarvex30.h"
#include "tarvexplat/cgm.h"
#include "tarvex_properties.h"

namespace tarvex::efl {
namespace {

// ---- Probes that open the file by name ------------------------------------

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

// The outside filters name any of their formats.
int32_t probeOutsideFilters(Stream* s, const char* fullName, int16_t* subcode) {
  const int32_t code = efl_DetermineW4WFile(s, fullName, subcode);
  return code == EFC_UNKNOWN ? 0 : code;
}

// ---- Readers ----------------------------------------------------------------

// "External Loader" of the formatted-text preferences: the outside filters
// read first.
bool externalLoaderFirst() {
  const auto* prefs = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  return prefs != nullptr && prefs->externalLoader != 0;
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

int32_t readEdt(ReadCall& c) { return EFL_ReadTVFile(c.layer, c.stream); }
int32_t readDwg(ReadCall& c) { return EFL_ReadDWGFile(c.layer, c.cad, c.file, c.stream); }
int32_t readDwg13(ReadCall& c) { return EFL_ReadDWG13File(c.layer, c.cad, c.file, c.stream); }
int32_t readDxf(ReadCall& c) { return EFL_ReadDXFFile(c.layer, c.cad, c.stream); }
int32_t readDsi(ReadCall& c) { return EFL_ReadDSIFile(c.layer, c.cad, c.stream); }
int32_t readDsiDwg(ReadCall& c) { return EFL_ReadDSIDWGFile(c.layer, c.cad, c.stream); }
int32_t readHpgl(ReadCall& c) { return EFL_ReadHPGLFile(c.layer, c.stream); }
int32_t readAscii(ReadCall& c) { return EFL_ReadASCIIFile(c.layer, c.cad, c.stream); }
int32_t readDgn(ReadCall& c) { return EFL_ReadDGNFile(c.layer, c.cad, c.stream); }
int32_t readDrw(ReadCall& c) { return EFL_ReadDRWFile(c.layer, c.cad, c.stream); }
int32_t readAttc(ReadCall& c) { return EFL_ReadATTCFile(c.layer, c.cad, c.stream); }
int32_t readCgm(ReadCall& c) { return CGM_ReadFile(c.layer, c.cad, c.stream); }
int32_t readWmf(ReadCall& c) { return EFL_ReadWMFFile(c.layer, c.cad, c.stream); }
int32_t readPict(ReadCall& c) { return EFL_ReadPICTFile(c.layer, c.cad, c.stream); }
int32_t readIges(ReadCall& c) { return IGES_ReadFile(c.layer, c.cad, c.stream); }
int32_t readPostScript(ReadCall& c) { return EFL_ReadPSFile(c.layer, c.cad, c.stream); }
int32_t readGif(ReadCall& c) { return EFL_ReadGIFFile(c.layer, c.cad, c.stream); }
int32_t readW4W(ReadCall& c) { return EFL_ReadW4WFile(c.layer, c.cad, c.stream, c.code, c.subcode); }

int32_t readWpf5(ReadCall& c) {
  int32_t r = 0;
  if (outsideFilterFirst(c, &r)) return r;
  return EFL_ReadWpfFile(c.layer, c.cad, c.stream);
}

int32_t readWpf6(ReadCall& c) {
  int32_t r = 0;
  if (outsideFilterFirst(c, &r)) return r;
  return EFL_ReadWpf6File(c.layer, c.cad, c.stream);
}

int32_t readWord6(ReadCall& c) {
  int32_t r = EFL_ERR_NOREADER;
  if (outsideFilterFirst(c, &r)) return r;
  return readCompoundStream(c, "WordDocument", [](void* l, void** cad, Stream* s) { return EFL_ReadWrdFile(l, cad, s); }, r);
}

int32_t readExcel(ReadCall& c) {
  int32_t r = EFL_ERR_NOREADER;
  if (outsideFilterFirst(c, &r)) return r;
  return readCompoundStream(c, "Book", [](void* l, void** cad, Stream* s) { return efl_ReadExcelFile(l, cad, s); }, r);
}

// MI: the ASCII form holds "#~2" in its first 100 bytes, else the file is
// compressed binary.
int32_t readMI(ReadCall& c) {
  uint8_t head[100];
  if (readFromStart(c.stream, head, sizeof head) < 100) return -1;
  FLR_Seek(c.stream, 0, FLR_SEEK_SET);
  if (memmem(head, sizeof head, "#~2", 3) != nullptr) return EFL_ReadMIFile(c.layer, c.cad, c.stream);
  return EFL_ReadMIBinaryFile(c.layer, c.cad, c.stream);
}

int32_t readRtf(ReadCall& c) {
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, c.layer);
  return EFL_ReadRTFFile(c.layer, c.cad, c.stream, nullptr, map);
}

// ---- Writers ----------------------------------------------------------------

int32_t writeEdt(void* layer, Stream* s, intptr_t extra, const char* name) {
  return EFL_WriteTVFile(layer, name, s, extra);
}
int32_t writeDxf(void* layer, Stream* s, intptr_t extra, const char*) { return EFL_WriteDXFFile(layer, s, extra); }
int32_t writeDsiDwg(void* layer, Stream* s, intptr_t extra, const char*) {
  return EFL_WriteDSIDWGFile(layer, s, extra);
}
int32_t writeDgn(void* layer, Stream* s, intptr_t extra, const char*) { return EFL_WriteDGNFile(layer, s, extra); }
int32_t writeWmf(void* layer, Stream* s, intptr_t extra, const char*) { return EFL_WriteWmfFile(layer, s, extra); }

// ---- The table ----------------------------------------------------------------

// A row of a format that the probe chain names by its own probe.
constexpr FormatRow probed(int32_t code, uint32_t nameId, int32_t (*probe)(Stream*), int32_t (*read)(ReadCall&),
                           bool compact, bool ftext = false) {
  return FormatRow{code, nameId, ftext, false, probe, nullptr, read, compact, 0, nullptr};
}
// A row that can also be written.
constexpr FormatRow written(FormatRow row, int32_t saveCode,
                            int32_t (*write)(void*, Stream*, intptr_t, const char*)) {
  row.saveCode = saveCode;
  row.write = write;
  return row;
}
// An outside filter's format: read by the filters, which also name it.
constexpr FormatRow filter(int32_t code, uint32_t nameId, bool spreadsheet = false) {
  return FormatRow{code, nameId, true, spreadsheet, nullptr, nullptr, readW4W, true, 0, nullptr};
}

constexpr bool kFtext = true;

constexpr FormatRow kFormats[] = {
    // The probe chain's order: the native file first, plain text last.
    written(probed(EFC_EDT, 1177, efl_IsEdtFile, readEdt, false), ESC_EDT, writeEdt),
    probed(EFC_DWG, 1181, efl_IsDWGFile, readDwg, true),
    probed(EFC_DWG13, 1181, efl_IsDWG13File, readDwg13, true),
    written(probed(EFC_DGN2D, 1184, efl_IsDGN2DFile, readDgn, false), ESC_DGN, writeDgn),
    probed(EFC_DGN3D, 1184, efl_IsDGN3DFile, readDgn, false),
    probed(EFC_DRW1, 1246, efl_IsDRW1File, readDrw, false),
    probed(EFC_DRW2, 1247, efl_IsDRW2File, readDrw, false),
    probed(EFC_WPF5, 1242, efl_IsWpfFile, readWpf5, false, kFtext),
    probed(EFC_WPF6, 1243, efl_IsWpf6File, readWpf6, false, kFtext),
    written(probed(EFC_DXF, 1179, efl_IsDXFFile, readDxf, true), ESC_DXF, writeDxf),
    probed(EFC_DSI, 1170, efl_IsDSIFile, readDsi, false),
    probed(EFC_MI, 1180, efl_IsMIFile, readMI, true),
    written(probed(EFC_WMF, 1293, efl_IsWMFFile, readWmf, true), ESC_WMF, writeWmf),
    probed(EFC_PICT, 0, efl_IsPICTFile, readPict, false),
    probed(EFC_GIF, 0, EFL_isGIFFile, readGif, false),
    probed(EFC_ATTC, 1235, efl_IsATTCFile, readAttc, true),
    probed(EFC_CGM, 1236, efl_IsCGMFile, readCgm, true),
    written(probed(EFC_DSIDWG, 1182, EFL_isDSIDWGFile, readDsiDwg, false), ESC_DSIDWG, writeDsiDwg),
    probed(EFC_POSTSCRIPT, 0, EFL_isPSFile, readPostScript, false),
    probed(EFC_RTF, 1263, efl_IsRTFFile, readRtf, false, kFtext),
    // Compound files: the Word row's probe names Word documents and Excel
    // workbooks alike.
    {EFC_WORD6, 1244, true, false, nullptr, probeCompoundFile, readWord6, false, 0, nullptr},
    {EFC_EXCEL, 1267, true, true, nullptr, nullptr, readExcel, false, 0, nullptr},
    // The outside filters' formats that have a name and a reader; the first
    // row's probe asks the filters, which name any of them.
    {EFC_EBCDIC, 1248, true, false, nullptr, probeOutsideFilters, readW4W, true, 0, nullptr},
    filter(EFC_COM_FORMAT, 1249), filter(EFC_WORDSTAR, 1250), filter(EFC_WORD_DOS, 1251),
    filter(EFC_WPF4, 1252), filter(EFC_PFS_WRITE, 1253), filter(EFC_WORDSTAR2000, 1254),
    filter(EFC_MULTIMATE, 1255), filter(EFC_VOLKSWRITER, 1256), filter(EFC_WRITING_ASSISTANT, 1257),
    filter(EFC_TOTAL_WORD, 1258), filter(EFC_SHOW_TEXT, 1259), filter(EFC_OFFICEWRITER, 1260),
    filter(EFC_XYWRITE, 1261), filter(EFC_NAVY_DIF, 1262), filter(EFC_LOTUS123, 1264, true),
    filter(EFC_SAMNA, 1268), filter(EFC_QA_WRITE, 1269), filter(EFC_LOTUS_MANUSCRIPT, 1270),
    filter(EFC_RAPID_FILE, 1271), filter(EFC_WANG_PC, 1272), filter(EFC_PEACHTEXT, 1273),
    filter(EFC_ENABLE, 1274), filter(EFC_FRAMEWORK, 1275), filter(EFC_DEC_DX, 1276),
    filter(EFC_MASS11, 1277), filter(EFC_FINAL_FORM, 1278), filter(EFC_AMI_PRO, 1279),
    filter(EFC_INTERLEAF, 1280), filter(EFC_LEGACY, 1281), filter(EFC_HP_PCL, 1282),
    filter(EFC_FRAMEMAKER, 1283), filter(EFC_WINDOWS_WRITE, 1284), filter(EFC_WINWORD2, 1285),
    filter(EFC_INTERLEAF_2, 1280), filter(EFC_MACWRITE, 1286), filter(EFC_MACWRITE2, 1287),
    filter(EFC_WORD_MAC, 1288), filter(EFC_WPF_MAC1, 1289), filter(EFC_WPF_MAC2, 1290),
    probed(EFC_IGES, 0, efl_IsIGESFile, readIges, true),
    probed(EFC_HPGL, 1178, efl_IsHPGLFile, readHpgl, false),
    probed(EFC_ASCII, 1245, efl_IsASCIIFile, readAscii, false, kFtext),
    // Codes the chain never names: the filters' spreadsheet and database
    // formats, and the codes that are no format.
    filter(EFC_QUATTRO, 1265, true),
    filter(EFC_PARADOX, 1266),
    {EFC_NONE, 2569, false, false, nullptr, nullptr, nullptr, false, 0, nullptr},
    {EFC_NOREADER, 0, false, false, nullptr, nullptr, nullptr, false, 0, nullptr},
    {EFC_UNKNOWN, 1176, false, false, nullptr, nullptr, nullptr, false, 0, nullptr},
};

// One row per code, and one writer per save code.
constexpr bool rowsAreUnique() {
  for (size_t a = 0; a < std::size(kFormats); ++a)
    for (size_t b = a + 1; b < std::size(kFormats); ++b) {
      if (kFormats[a].code == kFormats[b].code) return false;
      if (kFormats[a].saveCode != 0 && kFormats[a].saveCode == kFormats[b].saveCode) return false;
    }
  return true;
}
static_assert(rowsAreUnique());

}  // namespace

std::span<const FormatRow> formatRows() { return kFormats; }

const FormatRow* findFormat(int32_t code) {
  for (const FormatRow& row : kFormats)
    if (row.code == code) return &row;
  return nullptr;
}

const FormatRow* findSaveFormat(int32_t saveCode) {
  if (saveCode == 0) return nullptr;
  for (const FormatRow& row : kFormats)
    if (row.saveCode == saveCode && row.write != nullptr) return &row;
  return nullptr;
}

}  // namespace tarvex::efl
