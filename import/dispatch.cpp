/* The import dispatcher: the probe chain that names a file's format, the
 * reading and saving of a layer through its format's row of the formats'
 * table (format_table.cpp), the probes this library holds itself and the
 * loader of the active symbol. */
#include <cstring>
#include <string>

#include "format_table.h"
#include "not_shown.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::efl {

// Failed seeks and read errors both come back as 0, so a probe needs just one test of the count
// against the length it wants.
int32_t readFromStart(Stream* s, uint8_t* buffer, uint32_t count) {
  if (FLR_Seek(s, 0, FLR_SEEK_SET) != 0) return 0;
  const int32_t n = FLR_Read(s, buffer, count);
  return n < 0 ? 0 : n;
}

// Empty when the layer lacks a directory or file name, or when joining them fails.
// efl_DetermineFormat takes an empty name as no name and passes over the rows that have only a
// named probe.
std::string layerFullName(const ElsData* layer) {
  if (layer->file.directory[0] == '\0' || layer->file.fileName[0] == '\0') return {};
  char full[FLR_FULLNAME_SIZE] = "";
  if (FLR_FullFileName(full, layer->file.directory, layer->file.fileName) != 0) return {};
  return full;
}

namespace {

EflDispatchHooks gHooks{};

// ---- Probes of this library ------------------------------------------------

// The unsigned 16-bit word at offset from the start; false when the seek
// does not reach it or fewer than 2 bytes come.
bool wordAt(Stream* s, int32_t offset, uint16_t* out) {
  if (FLR_Seek(s, offset, FLR_SEEK_SET) != offset) return false;
  uint8_t b[2];
  // The word is put together low byte first whatever the host's byte order: bytes 02 00 give 2.
  if (FLR_Read(s, b, 2) != 2) return false;
  *out = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

// Reads from the current position without seeking, so the stream must already stand at the start
// of the file. Ten bytes must be there, although only the first five are compared.
int32_t isDrwFile(Stream* s, uint8_t version) {
  uint8_t b[10];
  if (FLR_Read(s, b, 10) != 10) return 0;
  return b[0] == 0x01 && b[1] == 0xFF && b[2] == version && b[3] == 0x04 && b[4] == 0x03 ? 1 : 0;
}

// The decompressor of binary MI is gzip, found along PATH.
bool decompressorExists() {
  char path[FLR_FULLNAME_SIZE] = "";
  const bool found = efl_FindConverterProgram("gzip", path, sizeof path) != 0;
  // An installed hook has the last word: it is given the path found, or the bare program name when
  // the search failed, and its answer replaces the search result.
  if (gHooks.decompressorExists != nullptr) return gHooks.decompressorExists(found ? path : "gzip") != 0;
  return found;
}

}  // namespace
}  // namespace tarvex::efl

using namespace tarvex::efl;

extern "C" {

// The hooks are copied, so the caller's struct need not outlive the call; null brings back the
// empty set.
TARVEX_API void efl_SetDispatchHooks(const EflDispatchHooks* hooks) { gHooks = hooks != nullptr ? *hooks : EflDispatchHooks{}; }

TARVEX_API int32_t efl_IsDRW1File(Stream* s) { return s != nullptr ? isDrwFile(s, 1) : 0; }
TARVEX_API int32_t efl_IsDRW2File(Stream* s) { return s != nullptr ? isDrwFile(s, 2) : 0; }

// The two letters are read at the current position, while the later fields are reached by absolute
// offsets.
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

// The text marker may stand anywhere in the first 100 bytes. A compressed file counts as MI only
// if it can be unpacked; otherwise the user is told why, because the 0 returned here merely sends
// the chain on to the next format.
TARVEX_API int32_t efl_IsMIFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t head[100];
  if (readFromStart(s, head, sizeof head) < 100) return 0;
  if (memmem(head, sizeof head, "#~2", 3) != nullptr) return 1;
  if (head[0] != 0x1F || head[1] != 0x9D || head[2] != 0x8C) return 0;
  if (decompressorExists()) return 1;
  MSG_DispInfo(MSG_MI_BINARY_NOT_LOADED, 24, 0, 0);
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
  // In the binary encoding the first word holds class, element and length. 0x0020 to 0x003F is
  // class 0, element 1, with the low five bits free for any length from 0 to 31.
  return b[0] == 0 && b[1] >= 0x20 && b[1] <= 0x3F ? 1 : 0;
}

TARVEX_API int32_t efl_IsIGESFile(Stream* s) {
  if (s == nullptr) return 0;
  uint8_t b[100];
  if (readFromStart(s, b, sizeof b) < 100) return 0;
  // IGES lines have 80 columns: index 72 is column 73, the section letter, and index 79 is column
  // 80, the last digit of the sequence number, which is 1 on the first line.
  return b[72] == 'S' && b[79] == '1' ? 1 : 0;
}

// The order of the table's rows decides between formats, since the first nonzero answer ends the
// chain. A plain probe must return exactly 1 and then stands for its row's code; a named probe
// returns the code itself, or an error such as EFL_ERR_INUSE, which ends the chain too.
TARVEX_API int32_t efl_DetermineFormat(Stream* stream, const char* fullName, int16_t* subcode) {
  if (stream == nullptr) return EFC_UNKNOWN;
  int16_t scratch = 0;
  // Named probes thus get a valid pointer even when the caller does not want the subcode.
  if (subcode == nullptr) subcode = &scratch;
  const bool named = fullName != nullptr && fullName[0] != '\0';
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  for (const FormatRow& row : formatRows()) {
    int32_t answer = 0;
    if (row.probe != nullptr) {
      answer = row.probe(stream) == 1 ? row.code : 0;
    } else if (row.namedProbe != nullptr && named) {
      answer = row.namedProbe(stream, fullName, subcode);
    } else {
      continue;
    }
    // Probes move the stream, and some read from where it stands, so the position is put back
    // after each one. This happens before the return as well, so that a reader starts where the
    // probing began.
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
  beginNotShown();
  // This result stands when a format is recognised but its row is absent or has no reader.
  int32_t result = EFL_ERR_NOREADER;
  if (const FormatRow* row = findFormat(code); row != nullptr && row->read != nullptr) {
    ReadCall call{layer, cadContext, stream, file, code, subcode};
    if (code == EFC_MI) {
      // This read also moves the stream, so the MI reader does not start at the position the
      // probing restored.
      uint8_t head[100];
      if (readFromStart(stream, head, sizeof head) < 100) return -1;
    }
    result = row->read(call);
    if (row->compact && view != nullptr) EEL_CompactList(view);
  }
  // The format code alone decides this, so the layer becomes an edit layer even when the reader
  // reported an error.
  if (EFL_IsFtextFormat(code)) {
    layer->kind = DOC_LAYER_EDIT;
    efl_StatusMsg("");
  }
  efl_LogMissingItems(layer->file.fileName);
  // Once per file, the user learns what of the drawing is not shown, and
  // that a drawing read without fault yields nothing at all (texts lay out
  // their pages later, and a failed read is reported by its caller).
  if (result >= 0 && !EFL_IsFtextFormat(code)) {
    const auto* desc = static_cast<const EdtDesc*>(eel_GetEdtDesc(layer));
    // Only a root without a first child counts as nothing; a layer with no descriptor or no root
    // does not.
    const bool nothing = desc != nullptr && desc->root != nullptr && desc->root->firstChild == nullptr;
    reportNotShown(layer->file.fileName, nothing);
  }
  beginNotShown();
  return result;
}

// A fallback result carries the EFL_WRITE_NATIVE_INSTEAD bits on top of the native writer's own
// result, so nonzero does not by itself mean failure. The table must keep a row with a writer for
// EFC_EDT.
TARVEX_API int32_t EFL_WriteEditFile(void* layer, Stream* stream, intptr_t extra, const char* name,
                                     int32_t saveCode) {
  // Only the low 16 bits choose the format: 0x10005 selects the same row as 5.
  if (const FormatRow* row = findSaveFormat(saveCode & 0xFFFF)) return row->write(layer, stream, extra, name);
  // Any other code writes the native file and says so.
  return findFormat(EFC_EDT)->write(layer, stream, extra, name) | EFL_WRITE_NATIVE_INSTEAD;
}

// The symbol is read into a layer of its own, which the session preferences take over on success.
// Returns 0, or -1 when opening, creating or reading fails; the previous symbol then stays active.
TARVEX_API int32_t EFL_ReadSymbol(const char* fullName) {
  FileSpec spec{};
  Stream* stream = nullptr;
  if (fullName == nullptr || flr_PathToFileSpec(fullName, &spec) != 0 ||
      FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_LogMsg_Named(-1, MSG_SYMBOL_OPEN_FAILED, reinterpret_cast<intptr_t>(fullName != nullptr ? fullName : ""), 0, "eflsym",
                     __LINE__);
    return -1;
  }
  void* layer = DOC_CreateLayer("symbol", &spec, 2, 0, DOC_LAYER_EDIT, 1, 0);
  EdtDesc* desc = layer != nullptr ? EEL_CreateEdtDesc(layer, 2) : nullptr;
  const int32_t result = desc != nullptr ? EFL_ReadFile(layer, stream, &spec, nullptr) : -1;
  // Negative results are errors, while positive ones still count as read. The layer has no other
  // owner yet, so it is destroyed here.
  if (desc == nullptr || result < 0) {
    if (layer != nullptr) OBJ_DestroyObject(layer);
    FLR_Close(stream);
    return -1;
  }
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  if (session != nullptr) {
    // The old layer is given up only now, after the new one has been read completely.
    if (session->activeSymbolLayer != nullptr) OBJ_DestroyObject(session->activeSymbolLayer);
    session->activeSymbolLayer = layer;
    std::strncpy(session->activeSymbolFile, fullName, sizeof session->activeSymbolFile - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand
    // and a longer name is cut.
    session->activeSymbolFile[sizeof session->activeSymbolFile - 1] = '\0';
  } else {
    // With no session preferences to hold it, the layer would have no owner.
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
