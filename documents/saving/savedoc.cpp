/* Saving documents, pages and layers: recording where and how an object is
 * to be written, writing it in that format and, unless a copy was asked
 * for, making the written file the object's own. Every layer file is
 * written to a temporary file beside its target and renamed over it only
 * when complete, so a failed or cancelled save leaves the old file as it
 * was. */
#include <cstdint>
#include <cstring>
#include <string>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex12.h"
#include "tarvex17.h"
#include "tarvex21.h"
#include "tarvex_replace.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/resource.h"
#include "tarvexplat/winui.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

constexpr const char* kSource = "savedoc";
constexpr uint32_t kReplaceBoxFlags = 72;
constexpr uint32_t kNotWritableBoxFlags = 17;
constexpr int kCancelAnswer = MSG_ANSWER_CANCEL;
// Kept apart from -1 so that a caller can tell a refused replacement from a failed save.
// saveNodeLayers does not pass the difference on: any non-zero answer from a layer becomes -1
// there.
constexpr int32_t kDeclined = -2;
constexpr int32_t kCannotOpenTarget = -4203;
// Stands for "no rotation asked for". saveLayer swaps it for the rotation in a raster layer's
// header before it compares or writes anything.
constexpr uint16_t kKeepRotation = 0xFFFF;
// A page larger than this many square inches is written as tiles.
constexpr uint64_t kLargestStripPage = 747;
constexpr int32_t kTiffFormats[] = {1, 17};
constexpr int32_t kG4Strips = 2;
constexpr int32_t kG4Tiles = 22;
// The object state bit of a layer that was never saved.
constexpr int32_t kNewLayerState = 2;

// Formatted text is taken out because copyTextLayerFile saves it, while the other kinds from 2 to
// 8 go through EFL_WriteEditFile.
bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8 && kind != DOC_LAYER_FTEXT; }
int32_t dbMode() { return COM_IsDBIStartup(); }

// The array is taken by reference so that its true size reaches copyText; a plain pointer will not
// compile here. Null text is stored as an empty string.
template <size_t N>
void copyField(char (&field)[N], const char* text) {
  copyText(field, N, text != nullptr ? text : "");
}

// The copy belongs to the caller and goes back through freeText. For "abc" four bytes are
// requested and three copied, so the terminator depends on the block arriving zeroed. The text
// must not be null; a failed allocation gives null.
char* ownedCopy(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(RMM_CallocName(static_cast<uint32_t>(n + 1), 1, kSource, __LINE__));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// Takes the pointer by reference and clears it, so a second call, or doc_FreeRecordParts later,
// does not free the same block again.
void freeText(char*& text) {
  RMM_Free(text);
  text = nullptr;
}

void dropStorage(StorageObject*& storage) {
  if (storage != nullptr) OBJ_DestroyObject(storage);
  storage = nullptr;
}

// A null storage gives an empty spec, which resolveLayerTarget reads as "no folder and no name
// chosen yet".
FileSpec specOfStorage(StorageObject* storage) {
  FileSpec spec{};
  if (storage == nullptr) return spec;
  char buffer[FLR_FULLNAME_SIZE] = {};
  copyField(spec.name, FLR_GetBaseFilename(storage, buffer));
  // One buffer serves both calls. The name has already been copied into the spec, so wiping it
  // here loses nothing.
  std::memset(buffer, 0, sizeof buffer);
  copyField(spec.directory, FLR_GetPath(storage, buffer));
  spec.volume = static_cast<uint16_t>(FLR_GetVRefNum(storage));
  return spec;
}

FileSpec specOfRecord(const FileRecord& r) {
  FileSpec spec{};
  copyField(spec.name, r.fileName);
  copyField(spec.directory, r.directory);
  spec.volume = r.volume;
  return spec;
}

// The reverse of specOfRecord. Only name, folder and volume change; offsets, state and reference
// kinds in the record stay as they are.
void recordTakes(FileRecord& r, const FileSpec& spec) {
  copyField(r.fileName, spec.name);
  copyField(r.directory, spec.directory);
  r.volume = spec.volume;
}

// Asks before a file is replaced: true when the user declines.
bool declinesReplace(intptr_t a1, intptr_t a2) {
  return MSG_DispInfo(MSG_REPLACE_LAYER, kReplaceBoxFlags, a1, a2) == kCancelAnswer;
}

// Shows the wait cursor for as long as the object lives and puts the previous one back however the
// scope is left. Copying is barred because each copy would restore the cursor once more.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// ---- Layers ----

// The storage to write a layer to, completed from its present file and the
// preferences; null with the status when declined (-2) or not writable (-1).
StorageObject* resolveLayerTarget(StorageObject* current, StorageObject* pending, const char* extension, int32_t ask,
                                  int32_t* status) {
  *status = 0;
  const FilePrefs* files = filePrefs();
  FileSpec spec = specOfStorage(pending);
  spec.volume = 0;
  // Set once a missing part has been filled in. The pending storage then no longer describes the
  // target, so a new storage is made from the spec at the end.
  bool completed = false;
  if (spec.directory[0] == '\0') {
    const FileSpec present = specOfStorage(current);
    copyField(spec.directory, present.directory[0] != '\0' ? present.directory
                                                            : (files != nullptr ? files->documentDir : ""));
    completed = true;
  }
  // Folder and name are completed separately: a request naming only a folder keeps the present
  // file's name. The folder has to be settled first, because FLR_GetUniqueFname is given the whole
  // spec to work on.
  if (spec.name[0] == '\0') {
    const FileSpec present = specOfStorage(current);
    if (present.name[0] != '\0') copyField(spec.name, present.name);
    else FLR_GetUniqueFname(&spec, extension);
    completed = true;
  }
  // The old file stays until the new one is complete: only a refusal ends here.
  if (ask != 0 && FLR_FileExists(&spec) != 0 &&
      declinesReplace(reinterpret_cast<intptr_t>(spec.name), reinterpret_cast<intptr_t>(spec.directory))) {
    *status = kDeclined;
    return nullptr;
  }
  if (FLR_FileWriteAble(&spec) == 0) {
    MSG_DispInfo(MSG_FILE_NOT_WRITABLE, kNotWritableBoxFlags, reinterpret_cast<intptr_t>(spec.name), 0);
    *status = -1;
    return nullptr;
  }
  // A storage made here is a new object beside the pending one. The caller compares the two
  // pointers to learn whether the old one has to be dropped.
  if (completed || pending == nullptr) {
    StorageObject* made = FLR_CreateFileStorage(&spec, 0, 0);
    return made != nullptr ? made : pending;
  }
  return pending;
}

// The preference raster formats (1 to 66) name raster files only.
constexpr int32_t kFirstRasterFormat = 1;
constexpr int32_t kLastRasterFormat = 66;

// For a raster layer the two numbers are a pair from its header or from CFG_CfgToHelHeader; for a
// vector layer both hold the same code. They stay 0 for formatted text, whose file is copied
// without them.
struct LayerFormat {
  int32_t formatId = 0;
  int32_t dataType = 0;
};

// Settles what the file will be written as. A raster layer starts from the pair in its own header,
// which a usable request or preference then replaces; a vector layer takes a code directly. Call
// it before the header is changed or exchanged.
LayerFormat chooseLayerFormat(ElsData* l, int32_t f) {
  LayerFormat out;
  const FilePrefs* files = filePrefs();
  if (l->kind == DOC_LAYER_RASTER) {
    RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
    if (info == nullptr) return out;
    out.formatId = info->formatId;
    out.dataType = info->dataType;
    int32_t index = 0;
    if (CFG_HelToCfgHeader(info->formatId, info->dataType, &index) == 0) l->currentFormat = static_cast<uint32_t>(index);
    // Only a negative request falls back on the preference. A request of 0 is not negative and
    // lies outside 1 to 66, so it leaves the header's own format in force.
    if (f < 0 && files != nullptr) f = files->outputRasterFormat;
    if (f >= kFirstRasterFormat && f <= kLastRasterFormat) {
      int32_t format = 0;
      int32_t type = 0;
      int32_t flag = 0;
      // If the number has no header equivalent, the pair read from the header stays, so the layer
      // is still written in its present format.
      if (CFG_CfgToHelHeader(f, &format, &type, &flag) == 0) {
        out.formatId = format;
        out.dataType = type;
      }
    }
    const bool tiff = out.formatId == kTiffFormats[0] || out.formatId == kTiffFormats[1];
    // The resolutions are divisors and must be above zero. With 9000 by 9000 at 300 by 300 the sum
    // is 81,000,000 / 300 / 300 = 900, so the type turns from 2 to 22; 3300 by 2550 gives 93 and
    // stays in strips.
    if (tiff && out.dataType == kG4Strips && info->xResolution > 0 && info->yResolution > 0 &&
        info->paddedLength > 0 && info->paddedWidth > 0) {
      // Square inches in 64 bits: any size from a header gives an answer.
      const uint64_t inches = static_cast<uint64_t>(info->paddedLength) * static_cast<uint64_t>(info->paddedWidth) /
                              static_cast<uint64_t>(info->xResolution) / static_cast<uint64_t>(info->yResolution);
      // Whole-number division drops the fraction: 747.9 counts as 747 and keeps strips, and 748 is
      // the first value written as tiles.
      if (inches >= kLargestStripPage + 1) out.dataType = kG4Tiles;
    }
    return out;
  }
  if (isVectorKind(l->kind)) {
    // Only 100 to 112 are taken as vector codes. Anything else, such as -1 or a raster number,
    // gives way to the preference, or to 0 when there are no preferences.
    const int32_t code = f >= 100 && f <= 112 ? f : (files != nullptr ? files->outputVectorFormat : 0);
    out.formatId = out.dataType = code;
  }
  return out;
}

// Tells saveLayer whether the header must be read back after the save. The cast brings both
// rotations to the same signed form: a header value of -90 arrives as 65446 in the unsigned field
// and compares equal again.
bool rasterHeaderChanged(ElsData* l, int32_t formatId, uint16_t rotation) {
  if (l->kind != DOC_LAYER_RASTER) return false;
  const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
  if (info == nullptr) return false;
  return info->rotation != static_cast<int16_t>(rotation) || info->formatId != formatId;
}

// A formatted-text layer is saved as a copy of the file it was read from.
int32_t copyTextLayerFile(Stream* out, ElsData* l) {
  // The source is the file in the layer's record. It may also be the save's target, which works
  // because the output stream belongs to a separate file until the commit.
  const FileSpec source = specOfRecord(l->file);
  Stream* in = nullptr;
  if (FLR_OpenFile(&source, FLR_MODE_READ, &in) != 0 || in == nullptr) return -1;
  const int copied = FLR_FileCopy(out, in, -1);
  FLR_Close(in);
  return copied < 0 ? -1 : 0;
}

// Reports the vector writer's answer bits. A refused write is left out when
// the save service has already reported it with the file's name and cause.
void reportVectorWrite(int32_t bits, bool writeReported) {
  struct Report {
    int32_t bit;
    uint32_t msgid;
    int kind;  // 0 error, 1 warning, 2 information
    intptr_t argument;
  };
  static constexpr Report kReports[] = {{1, 2437, 0, 0},      {2, 2533, 0, 0},      {4, 2597, 0, 4},
                                        {8, 1426, 1, 0},      {0x8000, 1424, 2, 0}, {0x4000, 1425, 2, 0}};
  // Each set bit gets its own message, so 0x8001 reports error 2437 and then information 1424.
  // With writeReported set, only the second appears.
  for (const Report& r : kReports) {
    if ((bits & r.bit) == 0 || (r.bit == 1 && writeReported)) continue;
    if (r.kind == 0) MSG_DispError_Named(-1, static_cast<int32_t>(r.msgid), r.msgid, r.argument, 0, kSource, 0);
    else if (r.kind == 1) MSG_DispWarning_Named(-1, static_cast<int32_t>(r.msgid), r.msgid, 0, 0, kSource, 0);
    else MSG_DispInfo(r.msgid, 16, 0, 0);
  }
}

// A drawing or a formatted text prepared for a raster format: its own
// format would be written under the raster file's name.
bool rasterFormatForNonRaster(const ElsData* l) {
  // Tests the requested format, not the chosen one: chooseLayerFormat has by then replaced a
  // raster number on a vector layer with the vector preference, and the mismatch would no longer
  // show.
  return (isVectorKind(l->kind) || l->kind == DOC_LAYER_FTEXT) && l->pendingFormat >= kFirstRasterFormat &&
         l->pendingFormat <= kLastRasterFormat;
}

// Writes the layer into a file beside its target and renames it over the
// target. When the file system fails the save, the save service reports the
// file's name and the cause; the messages of the layer's own road follow.
int32_t writeLayerFile(ElsData* l, const LayerFormat& format) {
  // saveLayer must have put the resolved target into pendingStorage before this runs.
  const FileSpec target = specOfStorage(l->pendingStorage);
  if (rasterFormatForNonRaster(l)) {
    // Not written at all: the layer cannot be stored in that format.
    MSG_LogMsg_Named(-1, MSG_NOT_STORABLE_NOW, 0, 0, kSource, __LINE__);
    return -1;
  }
  // Opened only after the format test above, so a layer that cannot be stored creates no file. The
  // target is replaced by commit() alone, and the returns before it leave the old file in place.
  ReplacingFile file(target);
  if (file.stream() == nullptr) {
    MSG_LogMsg_Named(-1, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(target.name), 0, kSource, __LINE__);
    return kCannotOpenTarget;
  }
  int32_t r = 0;
  if (l->kind == DOC_LAYER_RASTER) {
    if (PIL_SaveRastLayer(l, file.stream(), l->rasterHeader, nullptr, format.formatId, format.dataType, 1, nullptr,
                          nullptr, nullptr, -1, 0) != 0) {
      // The new file is given up before reported() is asked, here and on the vector road. The
      // layer's own message is logged only when the service has not already named the file and the
      // cause.
      file.abandon();
      if (!file.reported())
        MSG_LogMsg_Named(-1, MSG_FILE_NOT_SAVED, reinterpret_cast<intptr_t>(target.name), 0, kSource, __LINE__);
      return -1;
    }
  } else if (isVectorKind(l->kind)) {
    auto* page = asNode(OBJ_GetParent(l));
    // The writer gets the address of the page's writerBlock, not its value, so the block stays
    // with the page and doc_FreeRecordParts frees it there. A layer without a page passes 0.
    const int32_t bits = EFL_WriteEditFile(l, file.stream(), page != nullptr ? reinterpret_cast<intptr_t>(&page->writerBlock) : 0,
                                           l->pendingName, format.formatId);
    // The low twelve bits mean the write failed, and that includes bit 8, which is shown only as a
    // warning. 0x4000 and 0x8000 lie above the mask, so a file with just those notices is still
    // committed.
    if ((bits & 0xFFF) != 0) file.abandon();
    reportVectorWrite(bits, file.reported());
    if ((bits & 0xFFF) != 0) return -1;
  } else if (l->kind == DOC_LAYER_FTEXT) {
    r = copyTextLayerFile(file.stream(), l);
    if (r != 0) return r;
  } else {
    MSG_LogMsg_Named(-1, MSG_NOT_STORABLE_NOW, 0, 0, kSource, __LINE__);
    return -1;
  }
  if (!file.commit()) {
    if (!file.reported())
      MSG_LogMsg_Named(-1, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(target.name), 0, kSource, __LINE__);
    return -1;
  }
  // Marked as saved only after the commit, so a failure at any earlier step leaves the layer's
  // state as it was.
  ACL_SetState(&l->file, ACL_STATE_SAVED, dbMode());
  return 0;
}

// Puts the request fields back to "nothing asked for", so the next save does not inherit this
// one's name, target or format. After an adopted save pendingStorage is already null, and the file
// now in use is not touched.
void clearPending(ElsData* l) {
  freeText(l->pendingHeaderText);
  freeText(l->pendingName);
  dropStorage(l->pendingStorage);
  l->pendingFormat = -1;
  l->pendingRotation = kKeepRotation;
}

// Reads the header back from the new file after it changed.
int32_t rereadHeader(ElsData* l) {
  // Opens the file named in the layer's record, so it may run only after the record has been
  // brought up to date with the new location.
  const FileSpec spec = specOfRecord(l->file);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return -1;
  const uint32_t offset = l->file.dataOffset;
  // FLR_Seek takes a signed 32-bit position: an offset above 0x7FFFFFFF would turn negative and is
  // refused first. An offset of 0 needs no seek in a freshly opened file.
  if (offset != 0 && (offset > 0x7FFFFFFFu ||
                      FLR_Seek(stream, static_cast<int32_t>(offset), FLR_SEEK_SET) != static_cast<int32_t>(offset))) {
    FLR_Close(stream);
    return -1;
  }
  // The header is read into an object of its own and exchanged only when that succeeded. On
  // failure the layer keeps the header it had.
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header == nullptr || HEL_ReadHeader(header, stream) != 0) {
    HEL_FreeHeader(header);
    FLR_Close(stream);
    return -1;
  }
  FLR_Close(stream);
  HEL_FreeHeader(l->rasterHeader);
  l->rasterHeader = header;
  return 0;
}

// Saves one layer in a fixed order: load, settle the target, choose the format, write, then adopt
// the file unless mode is 3. Once the data is loaded, every way out clears the pending request.
int32_t saveLayer(ElsData* l, int32_t mode, int32_t ask) {
  // Comes before anything is chosen or dropped, so a failed load returns with the pending request
  // still intact.
  if (DOC_LoadAllData(l) != 0) return -1;
  int32_t status = 0;
  StorageObject* target = resolveLayerTarget(l->currentStorage, l->pendingStorage,
                                             ELS_GetDefaultExtension(static_cast<int32_t>(l->kind)), ask, &status);
  if (target == nullptr) {
    clearPending(l);
    return status;
  }
  // The pointers are equal when the pending storage was good as it stood; dropping it then would
  // destroy the target itself.
  if (target != l->pendingStorage) {
    dropStorage(l->pendingStorage);
    l->pendingStorage = target;
  }
  const LayerFormat format = chooseLayerFormat(l, l->pendingFormat);
  bool changed = false;
  if (l->kind == DOC_LAYER_RASTER && l->rasterHeader != nullptr) {
    RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
    if (l->pendingRotation == kKeepRotation && info != nullptr) l->pendingRotation = static_cast<uint16_t>(info->rotation);
    // The comparison must come before the next statement writes the rotation into the header, or a
    // changed rotation would look unchanged and the header would not be read back.
    changed = rasterHeaderChanged(l, format.formatId, l->pendingRotation);
    if (info != nullptr) info->rotation = static_cast<int16_t>(l->pendingRotation);
  }
  int32_t r = 0;
  {
    // The block ends the wait cursor before an error message is shown.
    WaitCursor wait;
    // A copy save is first offered to the document-management system; when
    // it takes the layer, nothing is written here.
    r = mode == 3 && ODMA_LayerExport(l) != 0 ? 0 : writeLayerFile(l, format);
  }
  if (r != 0) {
    MSG_DispError_Named(-1, r, MSG_LAYER_NOT_SAVED, reinterpret_cast<intptr_t>(l->name), 0, kSource, __LINE__);
    clearPending(l);
    return r;
  }
  // A copy leaves the layer with its present file, name and format; its target storage is dropped
  // by clearPending at the end.
  if (mode != 3) {
    const FileSpec spec = specOfStorage(l->pendingStorage);
    if (l->kind != DOC_LAYER_FTEXT) {
      const bool renamed = l->pendingName != nullptr && std::strcmp(l->pendingName, l->name) != 0;
      // FLR_PathCmp answers the other way round from strcmp: 0 counts here as a different folder,
      // alongside a changed name or file name.
      if (renamed || std::strcmp(spec.name, l->file.fileName) != 0 ||
          FLR_PathCmp(spec.directory, l->file.directory, spec.volume, l->file.volume) == 0) {
        ELS_ModifyId(l, l->pendingName != nullptr ? l->pendingName : l->name, &spec, 0);
        ACL_SetState(&l->file, ACL_STATE_DB_MODIFIED, 0);
      }
    }
    // The storage changes hands: the old one is destroyed, the pending one moves over and its
    // field is cleared. Without the clearing, clearPending below would destroy the storage now in
    // use.
    dropStorage(l->currentStorage);
    l->currentStorage = l->pendingStorage;
    l->pendingStorage = nullptr;
    l->currentFormat = static_cast<uint32_t>(l->pendingFormat);
    l->pendingRotation = kKeepRotation;
    // Runs after the record has been updated, since it reads the file named there. A failure gives
    // -1 although the new file is already written and adopted.
    if (changed && rereadHeader(l) != 0) r = -1;
  }
  clearPending(l);
  return r;
}

// ---- Nodes ----

void commitNodeSave(DasData* n) {
  // Makes the written file the node's own. Without a pending storage the current one stays; the
  // component list, when there is one, takes the same location as the node's record.
  if (n->pendingStorage != nullptr) {
    dropStorage(n->currentStorage);
    n->currentStorage = n->pendingStorage;
    n->pendingStorage = nullptr;
  }
  if (n->pendingTitle != nullptr) {
    DOC_SetProperty(n, PROP_NAME, reinterpret_cast<intptr_t>(n->pendingTitle));
    freeText(n->pendingTitle);
  }
  n->currentFormat = n->pendingFormat;
  if (n->currentStorage != nullptr) {
    const FileSpec spec = specOfStorage(n->currentStorage);
    recordTakes(n->file, spec);
    if (ComponentList* list = listOf(n)) recordTakes(list->file, spec);
  }
}

// A vector layer that was never written and holds no elements: the empty
// edit layer a window gives a page when it first shows it. It is no layer
// of the user's, so it gets no file and the page's list does not name it
// (a page reopened from the list is given a fresh one).
bool isUntouchedNewLayer(ElsData* l) {
  if (!isVectorKind(l->kind) || l->file.fileName[0] != '\0' || (TSL_GetObjectState(l, 0) & kNewLayerState) == 0)
    return false;
  // A missing descriptor, a missing root and a root without children all count as holding no
  // elements.
  const EdtDesc* d = eel_GetEdtDesc(l);
  return d == nullptr || d->root == nullptr || d->root->firstChild == nullptr;
}

// Gives each new or changed layer of a page a file. Layers written before a failure stay written,
// and the remaining ones are not tried.
int32_t saveNodeLayers(DasData* n, int32_t ask) {
  if (listOf(n) == nullptr) return 0;
  for (void* c = OBJ_GetFirstChild(n); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr || (TSL_GetObjectState(l, 0) & 3) == 0 || isUntouchedNewLayer(l)) continue;
    FileSpec spec = specOfRecord(l->file);
    // A layer without a file name goes to the page's folder even if its record names another one;
    // a named layer is moved there only when it has neither folder nor volume.
    if ((spec.directory[0] == '\0' && spec.volume == 0) || spec.name[0] == '\0') {
      copyField(spec.directory, n->file.directory);
      spec.volume = n->file.volume;
    }
    if (spec.name[0] == '\0') {
      const char* ext = ELS_GetDefaultExtension(static_cast<int32_t>(l->kind));
      if (const int r = FLR_GetUniqueFname(&spec, ext); r != 0) return r;
      // An extension is added only when the unique name came back without a dot: "AB12" with "tif"
      // becomes "AB12.tif".
      if (ext != nullptr && std::strchr(spec.name, '.') == nullptr) {
        const std::string named = std::string(spec.name) + "." + ext;
        copyField(spec.name, named.c_str());
      }
    }
    // The header's present rotation is passed on, so saving the page does not by itself ask for a
    // turned raster layer.
    uint16_t rotation = 0;
    if (l->kind == DOC_LAYER_RASTER)
      if (const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader)) rotation = static_cast<uint16_t>(info->rotation);
    TSL_PrepareObjectForSave(l, &spec, l->pendingFormat, l->name, rotation, nullptr);
    if (TSL_SaveObject(l, 1, ask) != 0) return -1;
  }
  return 0;
}

int32_t kindOfSingleLayer(uint32_t layerKind, uint32_t present) {
  switch (layerKind) {
    case 1: return DOC_KIND_RASTER_PAGE;
    case 2: case 3: case 4: case 6: case 7: case 8: return DOC_KIND_VECTOR_PAGE;
    case 5: return DOC_KIND_TEXT_DOCUMENT;
    case 9: return DOC_KIND_MULTILAYER_PAGE;
    default: return static_cast<int32_t>(present);
  }
}

// Declared ahead because the calls form a ring: saveNode, saveOwnFiles, saveChildren and saveNode
// again for each child.
int32_t saveNode(DasData* n, int32_t mode, int32_t ask, int depth);

int32_t saveChildren(DasData* n, int32_t mode, int32_t ask, int depth) {
  void* first = OBJ_GetFirstChild(n);
  // The first child decides for all: a node that begins with a layer is a page, and saveNodeLayers
  // has already dealt with its layers.
  if (first == nullptr || asLayer(first) != nullptr) return 0;
  // Bounds the recursion. The top node has depth 0, so a node at depth 64 can still be saved, but
  // not if it has child nodes of its own.
  if (depth >= 64) return -1;
  for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c)) {
    DasData* child = asNode(c);
    if (child == nullptr) continue;
    // Set before the call because saveNode picks its writer by this field. A child without a
    // pending storage is passed over there, along with everything below it.
    child->pendingFormat =
        ACL_IsState(&child->file, ACL_STATE_MULTIPAGE, dbMode()) != 0 ? DOC_FORMAT_QMF : DOC_FORMAT_DAS_M;
    if (const int32_t r = saveNode(child, mode, ask, depth + 1); r != 0) return r;
  }
  return 0;
}

// Writes a node as separate files, parts first: layers, then child nodes, then the list or node
// file that refers to them. An error on the way returns before commitNodeSave, so the pending
// storage and title remain.
int32_t saveOwnFiles(DasData* n, int32_t mode, int32_t ask, const FileSpec& target, int depth) {
  const auto format = static_cast<int32_t>(n->pendingFormat);
  // Checked before the first layer is written, so a refusal here leaves no files behind.
  if (format != DOC_FORMAT_AUTOTROL_DC && TSL_ValidateWritePaths(n->file.directory, n->file.volume, n) == 0) {
    MSG_DispError_Named(-1, -1, MSG_FOREIGN_FOLDERS, 0, 0, kSource, __LINE__);
    return -1;
  }
  if (const int32_t r = saveNodeLayers(n, ask); r != 0) return r;
  // saveChildren reads this flag to write a child as DOC_FORMAT_QMF. A node that comes this way
  // gets files of its own, so the flag is taken off.
  n->file.accessState &= ~ACL_STATE_MULTIPAGE;
  if (const int32_t r = saveChildren(n, mode, ask, depth); r != 0) return r;
  // Placed after the layers on purpose to be noted: saveNodeLayers borrows the folder from this
  // record, so moving the line up would change where unnamed layers land.
  recordTakes(n->file, target);
  copyField(n->name, n->pendingTitle != nullptr ? n->pendingTitle : "");
  ComponentList* list = listOf(n);
  if (list != nullptr && DOC_CountUndeletedChildren(n) > 0) {
    recordTakes(list->file, specOfRecord(n->file));
    if (n->kind != DOC_KIND_COMPLIST_PAGE) {
      n->kind = DOC_KIND_COMPLIST_PAGE;
      ACL_SetState(&n->file, ACL_STATE_MODIFIED, 0);
      if (auto* parent = tarvex::docGet<PROP_FILE_RECORD>(OBJ_GetParent(n)))
        ACL_SetState(parent, ACL_STATE_MODIFIED, 0);
    }
  }
  const int32_t s = TSL_GetObjectState(n, 1) & 7;
  int32_t result = 0;
  void* first = OBJ_GetFirstChild(n);
  if (list != nullptr && n->kind == DOC_KIND_COMPLIST_PAGE && (s != 0 || format == DOC_FORMAT_AUTOTROL_DC)) {
    copyField(list->title, n->name);
    void* windows = DOC_GetDocwins(n);
    void* window = nullptr;
    // Without a list the count is 0 and the loop does not run; otherwise it stops at the first
    // document window, whose clip rectangle is stored with the page.
    for (uint16_t i = 0, c = windows != nullptr ? OBJ_ListGetCount(windows) : 0; i < c && window == nullptr; ++i)
      if (classOf(OBJ_ListGetObject(windows, i)) == OBJCLASS_DOCWIN) window = OBJ_ListGetObject(windows, i);
    if (windows != nullptr) OBJ_DestroyObject(windows);
    const auto* rect = tarvex::docViewGet<VPROP_CLIP_RECT>(window, n);
    MplRect viewRect = rect != nullptr ? *rect : MplRect{};
    FileSpec listSpec = specOfRecord(list->file);
    const int32_t r = format == DOC_FORMAT_AUTOTROL_DC
                          ? QDF_SaveAutotrolDC(n->name, &listSpec, ask, n, nullptr, &viewRect, dbMode())
                          : QDF_SaveCompList(n->name, &listSpec, ask, n, nullptr, &viewRect, dbMode());
    // These two writers answer unlike the rest of the code: 0 is a failure, -2 a refusal, and
    // other values mean the list was written.
    if (r == kDeclined) return kDeclined;
    if (r == 0) return -1;
  } else if (first != nullptr && asLayer(first) == nullptr && (TSL_GetObjectState(n, 1) & 1) != 0) {
    FileSpec spec = specOfRecord(n->file);
    if (ask != 0 && FLR_FileExists(&spec) != 0) {
      char id[256] = {};
      if (COM_GetID(&spec, id, sizeof id) != 0) COM_MakeID(spec.name, id);
      // Declining keeps the file and commits nothing.
      if (declinesReplace(reinterpret_cast<intptr_t>(id), reinterpret_cast<intptr_t>(spec.name))) return kDeclined;
    }
    // QDF_SaveRootDas takes the address of a node pointer, so it is given a local one and n stays
    // unchanged.
    void* node = n;
    if (const int32_t r = QDF_SaveRootDas(nullptr, &node); r != 0) return r;
  } else if (list != nullptr && DOC_CountUndeletedChildren(n) == 1) {
    // Reached only when the page has no changes to write. If preferences allow no page file for a
    // single layer, the page's record points at the layer's own file and its kind follows the
    // layer: kind 1 gives DOC_KIND_RASTER_PAGE.
    const SystemPrefs* prefs = systemPrefs();
    if (prefs != nullptr && prefs->allowSingleLayerPageFiles == 0) {
      if (ElsData* l = asLayer(DOC_GetLastUndeletedChild(n))) {
        recordTakes(n->file, specOfRecord(l->file));
        n->kind = static_cast<uint32_t>(kindOfSingleLayer(l->kind, n->kind));
        ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
      }
    }
  }
  if (result == 0 && (mode == 1 || mode == 2)) commitNodeSave(n);
  return result;
}

int32_t saveNode(DasData* n, int32_t mode, int32_t ask, int depth) {
  // Without a prepared target there is nothing to write, and that counts as success.
  // DOC_PrepareDocForSave with a file has to come first.
  if (n->pendingStorage == nullptr) return 0;
  FileSpec target = specOfStorage(n->pendingStorage);
  const auto format = static_cast<int32_t>(n->pendingFormat);
  int32_t r = 0;
  switch (format) {
    case DOC_FORMAT_QMF:
      r = QDF_WriteQmurf(nullptr, n, tarvex::docGet<PROP_NAME>(n), &target, dbMode(), ask);
      break;
    case DOC_FORMAT_MULTIPAGE_TIFF:
      r = QDF_WriteTIFFMultipage(&target, n, ask);
      break;
    case DOC_FORMAT_DCX:
      r = QDF_WriteDCXMultipage(&target, n, ask);
      break;
    // The node to adopt is the one the writer leaves in the local pointer, which need not be n.
    case DOC_FORMAT_DAS_WLD: {
      void* node = n;
      r = QDF_SaveRootDas(nullptr, &node);
      if (r == 0 && (mode == 1 || mode == 2)) {
        if (DasData* root = asNode(node)) commitNodeSave(root);
      }
      return r;
    }
    default:
      return saveOwnFiles(n, mode, ask, target, depth);
  }
  if (r == 0 && (mode == 1 || mode == 2)) commitNodeSave(n);
  return r;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// First half of a save: it only records the request, which DOC_SaveDocument then carries out.
// Names and header text are copied, and empty ones leave an earlier request standing. They must
// not point at the pending text itself, which is freed before the copy is made.
TARVEX_API int32_t DOC_PrepareDocForSave(void* object, const FileSpec* file, int32_t format, const char* name,
                                         uint16_t rotation, const char* headerText) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) {
    dropStorage(n->pendingStorage);
    n->pendingStorage = file != nullptr ? FLR_CreateFileStorage(file, 0, 0) : nullptr;
    n->pendingFormat = static_cast<uint32_t>(format);
    if (name != nullptr && name[0] != '\0') {
      freeText(n->pendingTitle);
      n->pendingTitle = ownedCopy(name);
    }
    return 0;
  }
  if (ElsData* l = asLayer(object)) {
    dropStorage(l->pendingStorage);
    l->pendingStorage = file != nullptr ? FLR_CreateFileStorage(file, 0, 0) : nullptr;
    // A layer's earlier request survives a call that names no format: 17 stays when -1 comes in,
    // while a positive number always replaces it. A node takes the new value in every case.
    if (format > 0 || l->pendingFormat < 1) l->pendingFormat = format;
    l->pendingRotation = rotation;
    if (name != nullptr && name[0] != '\0') {
      freeText(l->pendingName);
      l->pendingName = ownedCopy(name);
    }
    if (headerText != nullptr && headerText[0] != '\0') {
      freeText(l->pendingHeaderText);
      l->pendingHeaderText = ownedCopy(headerText);
    }
    return 0;
  }
  return -1;
}

TARVEX_API int32_t doc_IsUntouchedNewLayer(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  return l != nullptr && isUntouchedNewLayer(l) ? 1 : 0;
}

// Returns 0 on success, -2 when the user declines a replacement, and other non-zero values on
// failure. For nodes, modes 1 and 2 adopt the written file; for layers, every mode but 3 does.
TARVEX_API int32_t DOC_SaveDocument(void* object, int32_t mode, int32_t ask) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) return saveNode(n, mode, ask, 0);
  if (ElsData* l = asLayer(object)) return saveLayer(l, mode, ask);
  return -1;
}

}  // extern "C"
