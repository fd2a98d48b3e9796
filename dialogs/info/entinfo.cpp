/* The entity information dialog: name, file, storage format and the
 * advanced raster information (rotation and comment) of a document, page,
 * layer or symbol about to be saved. The caller fills the record, the
 * dialog edits it and the caller applies it on OK; the document and page
 * entry fills and applies it itself. */
#include <cstring>
#include <string>

#include "../kit/kit_state.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "EditEntityInfo";
constexpr const char* kAdvancedTemplate = "AdvancedRasterInfo";
constexpr int kName = 4900, kFile = 4901, kFormat = 4902, kBrowse = 4903, kAdvanced = 4904;
constexpr int kFileLabel = 4905, kFormatLabel = 4906;
constexpr int kComment = 4951, kRotationGroup = 4950, kRotation0 = 4953, kRotation270 = 4956;
// The file field accepts DLG_SAVE_NAME_SIZE characters, so the buffer that reads it back needs one
// more for the terminator. kNameSize already counts the terminator: 80 characters can be typed.
constexpr int kNameSize = 81, kFileSize = DLG_SAVE_NAME_SIZE + 1, kCommentMost = 1024;
constexpr uint32_t kAdvancedHelp = 1153, kBrowseHelp = 1194;
constexpr int32_t kAttribRotation = 2, kAttribComment = 3;
constexpr uint32_t kStateOneFile = 128, kStateModified = 2;

// Pairs of control id and message id. IDOK is absent here because its text comes from the record's
// okTextId, so each caller words the button itself.
constexpr DlgControlText kEntityTexts[] = {{4907, 923}, {kFileLabel, 924}, {kFormatLabel, 925},
                                           {kBrowse, 926}, {kAdvanced, 927}, {IDCANCEL, 484}};
constexpr DlgControlText kAdvancedTexts[] = {{kRotationGroup, 790}, {4953, 792}, {4954, 793}, {4955, 794},
                                             {4956, 795},           {4952, 796}, {IDOK, 483}, {IDCANCEL, 484}};

// One entity dialog at a time: its record, the comment its advanced
// information had when it opened, and the formats of the format choice.
struct EntityState {
  // The caller's record, borrowed while the dialog runs.
  EntityInfoRecord* record = nullptr;
  // Kept for its address, not its text: comparing it with the record's current comment pointer
  // tells whether the advanced dialog has put a new block there.
  char* initialComment = nullptr;
  FileFormatRecord* formats = nullptr;
};

// The state is shared by the entity dialog's functions and is not stored per window.
// confirmAdvanced reads it too, to learn whether its record belongs to the open entity dialog.
EntityState& entity() {
  static EntityState s;
  return s;
}

void freeFormats() { lst_Free(reinterpret_cast<void**>(&entity().formats)); }

// 1 when the preference raster format has the header attribute.
bool formatHas(int32_t formatId, int32_t attribute) {
  // The preference format id must first be translated to the header's own format and data type,
  // since HEL_TestAttrib asks about those. An id that cannot be translated counts as not having
  // the attribute.
  int32_t format = 0, dataType = 0, variant = 0;
  if (CFG_CfgToHelHeader(formatId, &format, &dataType, &variant) != 0) return false;
  return HEL_TestAttrib(format, dataType, attribute) == 1;
}

bool rotationOrComment(int32_t formatId) {
  return formatHas(formatId, kAttribRotation) || formatHas(formatId, kAttribComment);
}

// The combo's index is used directly as an index into the format list, so the two must keep the
// same order. Returns null without a list, and also when nothing is selected, as CB_GETCURSEL then
// gives -1.
const FileFormatRecord* selectedFormat(HWND dialog) {
  const EntityState& s = entity();
  const LRESULT at = SendDlgItemMessage(dialog, kFormat, CB_GETCURSEL, 0, 0);
  if (s.formats == nullptr || at < 0 || at >= lst_GetCount(s.formats)) return nullptr;
  return &s.formats[at];
}

// The extension may fill its whole field without a terminator, so the length is bounded by the
// field's size.
std::string extensionOf(const FileFormatRecord& format) {
  return std::string(format.extension, strnlen(format.extension, sizeof format.extension));
}

void followFormatExtension(HWND dialog, const FileFormatRecord& format) {
  char name[kFileSize] = {};
  GetDlgItemText(dialog, kFile, name, sizeof name);
  if (dlg_SetNameExtension(name, sizeof name, extensionOf(format).c_str()) == 0) SetDlgItemText(dialog, kFile, name);
}

// Fills the dialog from the record. The record's flags decide which groups of controls remain
// visible, and the file text must be set before the format list is built, because choosing the
// first format rewrites that text's extension.
void initialiseEntity(HWND dialog, EntityInfoRecord* record) {
  EntityState& s = entity();
  COM_CenterWindow(dialog);
  s.record = record;
  COM_SetDialogId(static_cast<int32_t>(record->helpId));
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, record->captionId);
  for (const DlgControlText& t : kEntityTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  dlg_SetControlText(dialog, IDOK, record->okTextId);
  SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, kNameSize - 1, 0);
  SendDlgItemMessage(dialog, kFile, EM_LIMITTEXT, DLG_SAVE_NAME_SIZE, 0);
  char name[kNameSize] = {};
  // At most 80 bytes are copied, so the last byte of the zeroed buffer still ends the text when
  // the record's name has no terminator.
  std::memcpy(name, record->name, sizeof name - 1);
  SetDlgItemText(dialog, kName, name);
  char full[FLR_FULLNAME_SIZE] = {};
  // A folder without a file name is not shown; the field then starts empty.
  if (record->file.name[0] != '\0') FLR_FullFileName(full, record->file.directory, record->file.name);
  SetDlgItemText(dialog, kFile, full);
  HWND advanced = GetDlgItem(dialog, kAdvanced);
  // The button has three states: hidden when the caller offers no advanced information, disabled
  // when the format holds neither rotation nor comment, and enabled otherwise.
  if ((record->flags & DLG_ENTITY_ADVANCED) != 0 && record->advanced != nullptr)
    EnableWindow(advanced, rotationOrComment(record->formatId) ? TRUE : FALSE);
  else
    ShowWindow(advanced, SW_HIDE);
  if ((record->flags & DLG_ENTITY_FORMAT) != 0) {
    if (record->entityKind == 3) {
      dlg_SetFormatQueryOptions(0, 1);
    } else {
      dlg_SetFormatQueryOptions(1, 0);
      // Outside 1 to 199 the id is replaced in the record itself before the list is built: 0 or
      // 250 becomes 20, while 199 stays. Kind 3, which DLG_EditLayerInfo gives to layer kinds 2 to
      // 8, skips this step.
      if (record->formatId < 1 || record->formatId > 199) record->formatId = 20;
    }
    GuiRef combo{};
    combo.window = GetDlgItem(dialog, kFormat);
    s.formats = DLG_BuildTypeList(&combo, dlg_NeedMask(record->object), record->formatId);
    if (const FileFormatRecord* format = selectedFormat(dialog); format != nullptr)
      followFormatExtension(dialog, *format);
  } else {
    ShowWindow(GetDlgItem(dialog, kFormat), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kFormatLabel), SW_HIDE);
  }
  if ((record->flags & DLG_ENTITY_FILE) == 0) {
    ShowWindow(GetDlgItem(dialog, kFile), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kFileLabel), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kBrowse), SW_HIDE);
  } else if ((record->flags & DLG_ENTITY_NO_BROWSE) != 0) {
    ShowWindow(GetDlgItem(dialog, kBrowse), SW_HIDE);
  }
  // Must be taken before the advanced dialog can run, since confirmAdvanced and cancelEntity
  // compare against it to decide which comment block may be freed.
  s.initialComment = record->advanced != nullptr ? record->advanced->comment : nullptr;
}

void formatChanged(HWND dialog) {
  EntityState& s = entity();
  const FileFormatRecord* format = selectedFormat(dialog);
  if (format == nullptr || s.record == nullptr) return;
  // Stored at once rather than at OK, because advanced() tests the record's format to decide
  // whether the rotation can be edited.
  s.record->formatId = format->formatId;
  // Ids outside 1 to 66 disable the button without asking for their attributes: 66 is looked up
  // through formatHas, 67 is not.
  const bool rasterFormat = format->formatId >= 1 && format->formatId <= 66;
  EnableWindow(GetDlgItem(dialog, kAdvanced), rasterFormat && rotationOrComment(format->formatId) ? TRUE : FALSE);
  followFormatExtension(dialog, *format);
}

// OK: false keeps the dialog open (a refused file name or an empty name).
bool confirmEntity(HWND dialog) {
  EntityState& s = entity();
  EntityInfoRecord* record = s.record;
  if ((record->flags & DLG_ENTITY_FILE) != 0) {
    char full[kFileSize] = {};
    GetDlgItemText(dialog, kFile, full, DLG_SAVE_NAME_SIZE + 1);
    // Only a text without a dot is completed with the chosen format's extension, and this happens
    // before the check, so the name that is checked is the one that will be stored.
    if (std::strchr(full, '.') == nullptr && s.formats != nullptr)
      if (const FileFormatRecord* format = selectedFormat(dialog); format != nullptr)
        dlg_SetNameExtension(full, sizeof full, extensionOf(*format).c_str());
    if (dlg_CheckSaveName(full, 1) == 0) return false;
    char directory[FLR_FULLNAME_SIZE] = {}, name[FLR_FULLNAME_SIZE] = {};
    // The parts are split into local buffers and measured first, so a refusal leaves the record's
    // file untouched and the copies below fit. A part exactly as long as its field is refused too,
    // as its terminator would have no room.
    if (FLR_SplitPath(full, directory, name) != 0 || std::strlen(directory) >= sizeof record->file.directory ||
        std::strlen(name) >= sizeof record->file.name)
      return false;
    std::strcpy(record->file.directory, directory);
    std::strcpy(record->file.name, name);
  }
  char name[kNameSize] = {};
  GetDlgItemText(dialog, kName, name, sizeof name);
  std::memcpy(record->name, name, sizeof record->name);
  // By now the record already holds the new file and the empty name. That is harmless to the
  // object, because the document, page and layer entries apply the record only when the result is
  // 1, and a later OK writes these fields again.
  if (name[0] == '\0') {
    MSG_DispError_Named(0, 0, MSG_ENTITY_NAME_MISSING, 0, 0, "entinfo", 413);
    SetFocus(GetDlgItem(dialog, kName));
    return false;
  }
  // The combo is read again because browse() selects a format with CB_SETCURSEL, which sends no
  // selection notification, so formatChanged has not stored that choice.
  if ((record->flags & DLG_ENTITY_FORMAT) != 0)
    if (const FileFormatRecord* format = selectedFormat(dialog); format != nullptr)
      record->formatId = format->formatId;
  return true;
}

// Cancel: a comment made by the advanced dialog during this opening is
// freed and the one the caller gave is put back.
void cancelEntity() {
  EntityState& s = entity();
  // Blocks are compared by address. Once the caller's pointer is back the two are equal, so a
  // second call would free nothing.
  if (s.record != nullptr && s.record->advanced != nullptr && s.record->advanced->comment != s.initialComment) {
    RMM_Free(s.record->advanced->comment);
    s.record->advanced->comment = s.initialComment;
  }
}

// Translates the record's entity kind to the save dialog's kind: 2 becomes 1, 3 becomes 2, and 4
// to 10 pass unchanged. Other values, such as 0 or 11, fall back to 1.
int32_t browseKind(uint32_t entityKind) {
  if (entityKind == 2) return 1;
  if (entityKind == 3) return 2;
  if (entityKind >= 4 && entityKind <= 10) return static_cast<int32_t>(entityKind);
  return 1;
}

void browse(HWND dialog) {
  EntityState& s = entity();
  EntityInfoRecord* record = s.record;
  SaveRequest save{};
  save.owner = dialog;
  save.object = record->object;
  save.kind = browseKind(record->entityKind);
  save.titleId = MSG_CHOOSE_SAVE_NAME;
  save.readOnly = 0;
  save.help = 1;
  const FileFormatRecord* format = selectedFormat(dialog);
  // The format id is 0 when the caller did not ask for a format choice, even though the save
  // dialog is still run for the name.
  save.formatId = (record->flags & DLG_ENTITY_FORMAT) != 0 && format != nullptr ? format->formatId : 0;
  GetDlgItemText(dialog, kFile, save.fileName, sizeof save.fileName);
  save.helpContext = kBrowseHelp;
  DLG_SaveDialog(&save);
  // A cancelled save dialog changes neither format nor name. If the returned format is not in this
  // list, the combo keeps its selection and only the name is taken.
  if (save.cancelled == 0) {
    if ((record->flags & DLG_ENTITY_FORMAT) != 0)
      for (uint16_t i = 0; i < lst_GetCount(s.formats); ++i)
        if (s.formats[i].formatId == save.formatId) SendDlgItemMessage(dialog, kFormat, CB_SETCURSEL, i, 0);
    save.fileName[sizeof save.fileName - 1] = '\0';
    SetDlgItemText(dialog, kFile, save.fileName);
  }
  // The save dialog was given its own help context, so this dialog's help id is set again
  // afterwards.
  COM_SetDialogId(static_cast<int32_t>(record->helpId));
}

void advanced(HWND dialog) {
  EntityInfoRecord* record = entity().record;
  if (record->advanced == nullptr) return;
  const uint32_t kind = record->entityKind;
  // Worked out at each opening because the format may have changed since the last one. Kinds 2, 8
  // and 10 are those rasterEntityKind returns; a page, kind 4, gets 0 whatever its format.
  record->advanced->rotationEditable =
      (kind == 2 || kind == 8 || kind == 10) && formatHas(record->formatId, kAttribRotation) ? 1 : 0;
  dlg_RunAdvancedRasterInfo(dialog, record->advanced, kAdvancedTemplate);
  COM_SetDialogId(static_cast<int32_t>(record->helpId));
}

void endEntity(HWND dialog, INT_PTR result) {
  freeFormats();
  EndDialog(dialog, result);
}

void initialiseAdvanced(HWND dialog, AdvancedRasterInfoRecord* record) {
  // Unlike the entity dialog, this one keeps its record in the window, so it can also run for a
  // caller that has no entity dialog open.
  SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
  dlg_ApplyDialogFont(dialog, nullptr);
  dlg_SetCaptionText(dialog, 789);
  for (const DlgControlText& t : kAdvancedTexts)
    if (GetDlgItem(dialog, t.id) != nullptr) dlg_SetControlText(dialog, t.id, t.msgid);
  COM_CenterWindow(dialog);
  COM_SetDialogId(kAdvancedHelp);
  if (GetDlgItem(dialog, kRotation0) != nullptr) {
    // Turns the angle into one of four consecutive button ids: 270 / 90 is 3, giving 4956. The
    // mask wraps full turns, so 360 gives 4, then 0, and selects 4953.
    const int checked = kRotation0 + ((record->rotation / 90) & 3);
    CheckRadioButton(dialog, kRotation0, kRotation270, checked);
    if (record->rotationEditable == 0)
      for (int id : {kRotationGroup, 4953, 4954, 4955, 4956}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  }
  if (HWND comment = GetDlgItem(dialog, kComment); comment != nullptr) {
    if (record->comment != nullptr) {
      // The limit applies to what the user types; a longer comment already in the record is still
      // shown whole by SetWindowText.
      SendMessage(comment, EM_LIMITTEXT, kCommentMost, 0);
      SetWindowText(comment, record->comment);
    }
    if (record->commentEditable == 0) EnableWindow(comment, FALSE);
  }
}

// OK: the comment field's text becomes the record's comment in a new block.
// A block an earlier OK of the same entity dialog made is freed here; the
// comment the entity dialog started with is kept, since Cancel there puts
// it back.
void confirmAdvanced(HWND dialog, AdvancedRasterInfoRecord* record) {
  HWND comment = GetDlgItem(dialog, kComment);
  if (comment == nullptr) return;
  const int length = GetWindowTextLength(comment);
  // The block is zeroed and has room beyond the terminator: 5 characters allocate 7 bytes, and
  // GetWindowText may use 6. An empty field therefore yields an empty string, not null. If the
  // allocation fails, the old comment stays.
  auto* text = static_cast<char*>(RMM_CallocName(static_cast<uint32_t>(length) + 2, 1, "entinfo", 679));
  if (text == nullptr) return;
  GetWindowText(comment, text, length + 1);
  const EntityState& s = entity();
  // Say the entity dialog opened with comment A. The first OK here stores B and keeps A; a second
  // stores C and frees B; Cancel in the entity dialog then frees C and restores A. For a record
  // that is not the open entity dialog's, nothing is freed and the previous comment stays with
  // whoever supplied it.
  const bool madeHere = s.record != nullptr && s.record->advanced == record && record->comment != s.initialComment;
  if (madeHere) RMM_Free(record->comment);
  record->comment = text;
}

// The next n header copies of a rotated raster layer fail (tests).
int32_t& failingHeaderCopies() {
  static int32_t n = 0;
  return n;
}

constexpr uint32_t kLayerHelp = 1182;
constexpr uint32_t kLayerRaster = 1;

// The entity kind of a raster layer by the bits per pixel of its colours.
uint32_t rasterEntityKind(const ElsData& layer) {
  // With no palette the layer counts as 1 bit. The layer's own palette takes precedence over the
  // header's. So 1 bit gives kind 2, 4 or 8 bits give 8, and 24 bits give 10.
  int32_t bits = 1;
  if (layer.palette != nullptr)
    bits = layer.palette->bitsPerPixel;
  else if (layer.rasterHeader != nullptr && layer.rasterHeader->info.palette != nullptr)
    bits = layer.rasterHeader->info.palette->bitsPerPixel;
  if (bits <= 1) return 2;
  return bits <= 8 ? 8 : 10;
}

// Null is treated as an empty text, and the result is terminated even when the source is cut. The
// size must be at least 1, since the last byte is always written.
void copyText(char* out, size_t size, const char* text) {
  std::strncpy(out, text != nullptr ? text : "", size - 1);
  out[size - 1] = '\0';
}

// A new rotation of a raster layer: a copy of its header with the rotation
// replaces the header, and the layer's display block and map in the
// window follow it. A copy that cannot be made leaves header and map.
void applyRotation(const GuiRef* reference, ElsData* layer, int32_t rotation) {
  RastHeaderObject* old = layer->rasterHeader;
  RastHeaderObject* copy = HEL_AllocateHeader();
  if (copy == nullptr) return;
  int32_t& failing = failingHeaderCopies();
  // Each attempt uses up one requested failure: with a count of 2, two calls return early with the
  // old header in place and the third makes its copy normally.
  const bool refused = failing > 0;
  if (refused) --failing;
  if (refused || HEL_CopyHeader(old, copy, old->info.formatId) != 0) {
    HEL_FreeHeader(copy);
    return;
  }
  void* window = reference != nullptr ? COM_GetDocWinDesc(reference) : nullptr;
  auto* display = tarvex::docViewGet<VPROP_DISPLAY>(window, layer);
  // The old header's later pages stay with the layer.
  copy->next = old->next;
  // Cut before the old header is freed, so the later pages hang from the copy alone and cannot be
  // released with it.
  old->next = nullptr;
  HEL_FreeHeader(old);
  layer->rasterHeader = copy;
  copy->info.rotation = rotation;
  auto* map = tarvex::docViewGet<VPROP_MAP>(window, layer);
  // The header has been replaced by this point, so the rotation is kept for a layer that has no
  // display block or map in the window; only the screen update is skipped.
  if (display == nullptr || map == nullptr) return;
  // The order matters: the display block is refreshed from the header first, the map is then built
  // from the block's rotation and mirroring, and the extent is read from the finished map. If
  // MPL_GetMER fails, the old extent remains.
  HEL_HdrToElem(copy, display);
  MPL_SetElemMap(copy->info.xResolution, copy->info.yResolution, display->dspRotation, display->dspMirror, map);
  MPL_SetCOMPloc(0, 0, copy->info.width, copy->info.height, map);
  MplRect mer{};
  if (MPL_GetMER(&mer, map) == 0) layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
}

}  // namespace

// The list has to be freed before the state is overwritten, because the state holds the pointer to
// it.
void resetEntityInfo() {
  freeFormats();
  entity() = EntityState{};
  failingHeaderCopies() = 0;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Ends with 1 for OK and 2 for Cancel. IDOK and IDCANCEL also arrive from the Enter and Escape
// keys, so all closing work sits in these two cases and not with the buttons.
TARVEX_API INT_PTR DLG_EditEntityInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialiseEntity(dialog, reinterpret_cast<EntityInfoRecord*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kFormat:
          formatChanged(dialog);
          return TRUE;
        case IDOK:
          if (confirmEntity(dialog)) endEntity(dialog, 1);
          return TRUE;
        case IDCANCEL:
          cancelEntity();
          endEntity(dialog, 2);
          return TRUE;
        case kBrowse:
          browse(dialog);
          return TRUE;
        case kAdvanced:
          advanced(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// Runs the dialog modally and returns 1 for OK, 2 for Cancel and -1 for a null record or a dialog
// that could not be created. The record then holds the edits, but nothing is applied to an object
// here.
TARVEX_API int32_t DLG_EditEntityInfo(const GuiRef* reference, EntityInfoRecord* record) {
  if (record == nullptr) return -1;
  EntityState& s = entity();
  s = EntityState{};
  HWND owner = reference != nullptr ? reference->window : nullptr;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kTemplate, owner, DLG_EditEntityInfoProc,
                                        reinterpret_cast<LPARAM>(record));
  // endEntity normally frees the list already; this call covers a dialog that ended without
  // passing through it, before the state is cleared.
  freeFormats();
  s = EntityState{};
  if (result == -1) {
    MSG_DispError_Named(-1, MSG_DIALOG_FAILED, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(kTemplate), 0,
                        "entinfo", 241);
    return -1;
  }
  return static_cast<int32_t>(result);
}

TARVEX_API INT_PTR DLG_AdvancedRasterInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialiseAdvanced(dialog, reinterpret_cast<AdvancedRasterInfoRecord*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      // Null until WM_INITDIALOG has stored the record, hence the checks before each use.
      auto* record = reinterpret_cast<AdvancedRasterInfoRecord*>(GetWindowLongPtr(dialog, DWLP_USER));
      const int id = LOWORD(wParam);
      if (id >= kRotation0 && id <= kRotation270) {
        CheckRadioButton(dialog, kRotation0, kRotation270, id);
        // The four button ids follow each other in steps of 90 degrees: 4955 - 4953 is 2, which
        // gives 180.
        if (record != nullptr) record->rotation = (id - kRotation0) * 90;
        return TRUE;
      }
      if (id == IDOK) {
        if (record != nullptr) confirmAdvanced(dialog, record);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

TARVEX_API int32_t dlg_RunAdvancedRasterInfo(HWND owner, AdvancedRasterInfoRecord* record, const char* templ) {
  if (record == nullptr || templ == nullptr) return -1;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), templ, owner, DLG_AdvancedRasterInfoProc,
                                        reinterpret_cast<LPARAM>(record));
  if (result == -1) {
    MSG_DispError_Named(-1, MSG_DIALOG_FAILED, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(templ), 0, "entinfo",
                        561);
    return -1;
  }
  return static_cast<int32_t>(result);
}

TARVEX_API int32_t DLG_EditDocPageInfo(const GuiRef* reference, void* node, EntityInfoRecord* record) {
  if (node == nullptr || record == nullptr) return -1;
  void* first = OBJ_GetFirstChild(node);
  // A node with no children, or whose first child is a layer, is handled as a page; any other is a
  // document. The caption, entity kind and help id follow from this.
  const bool page = first == nullptr || OBJ_GetClass(first) == OBJCLASS_LAYER;
  record->captionId = page ? 364 : 366;
  record->entityKind = page ? 4 : 5;
  record->helpId = page ? 1183 : 1184;
  record->okTextId = 365;
  // Without advanced information the entity dialog hides that button, and its Cancel has no
  // comment to restore.
  record->advanced = nullptr;
  std::memset(record->name, 0, sizeof record->name);
  if (const auto* name = tarvex::tslGet<PROP_NAME>(node); name != nullptr)
    std::strncpy(record->name, name, sizeof record->name - 1);
  record->file.name[0] = '\0';
  record->file.directory[0] = '\0';
  auto* file = tarvex::tslGet<PROP_FILE_RECORD>(node);
  // The record's file is used only when it has a folder; otherwise both parts stay blank and the
  // file field opens empty, whatever name the object has.
  if (file != nullptr && file->directory[0] != '\0') {
    std::strncpy(record->file.name, file->fileName, sizeof record->file.name - 1);
    std::strncpy(record->file.directory, file->directory, sizeof record->file.directory - 1);
    record->file.volume = file->volume;
    record->file.name[sizeof record->file.name - 1] = '\0';
    record->file.directory[sizeof record->file.directory - 1] = '\0';
  }
  if (file != nullptr && ACL_IsState(file, kStateOneFile, 0) != 0) record->flags |= DLG_ENTITY_ONE_FILE;
  const int32_t result = DLG_EditEntityInfo(reference, record);
  if (result != 1) return result;
  TSL_SetProperty(node, PROP_NAME, reinterpret_cast<intptr_t>(record->name));
  if (file != nullptr) {
    std::strncpy(file->directory, record->file.directory, sizeof file->directory - 1);
    file->directory[sizeof file->directory - 1] = '\0';
    std::strncpy(file->fileName, record->file.name, sizeof file->fileName - 1);
    file->fileName[sizeof file->fileName - 1] = '\0';
    ACL_SetState(file, kStateModified, 0);
  }
  // The component list keeps its own title and file, which must follow the node's. The file is
  // copied from the node's file record, so this has to come after that record's update above.
  if (auto* list = tarvex::tslGet<PROP_COMPONENT_LIST>(node); list != nullptr) {
    std::memcpy(list->title, record->name, sizeof list->title);
    list->title[sizeof list->title - 1] = '\0';
    if (file != nullptr) {
      std::strncpy(list->file.directory, file->directory, sizeof list->file.directory - 1);
      std::strncpy(list->file.fileName, file->fileName, sizeof list->file.fileName - 1);
      list->file.directory[sizeof list->file.directory - 1] = '\0';
      list->file.fileName[sizeof list->file.fileName - 1] = '\0';
    }
    // When exactly one child is loaded, it takes the new name as well; with several, the children
    // keep their own names.
    if (OBJ_CountLoadedChildren(node) == 1 && first != nullptr)
      TSL_SetProperty(first, PROP_NAME, reinterpret_cast<intptr_t>(record->name));
    ACL_SetState(&list->file, kStateModified, 0);
  }
  return 1;
}

TARVEX_API void dlg_FailLayerHeaderCopies(int32_t n) { failingHeaderCopies() = n > 0 ? n : 0; }

// Fills the record from the layer, runs the entity dialog, and on OK writes name, file, comment
// and rotation back to the layer. The format chosen is left in the record for the caller to apply.
TARVEX_API int32_t DLG_EditLayerInfo(const GuiRef* reference, void* layerObject, EntityInfoRecord* record) {
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr || record == nullptr) return -1;
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  record->captionId = MSG_LAYER_INFO_CAPTION;
  record->okTextId = MSG_OK_TEXT;
  record->layerKind = layer->kind;
  record->advanced = nullptr;
  record->helpId = kLayerHelp;
  std::string extension;
  // Lives on this function's stack while the record points to it, so record->advanced must be set
  // back to null on every way out after the dialog.
  AdvancedRasterInfoRecord advanced{};
  RastHeaderObject* header = layer->kind == kLayerRaster ? layer->rasterHeader : nullptr;
  if (layer->kind == kLayerRaster) {
    record->entityKind = rasterEntityKind(*layer);
    if (header != nullptr) {
      int32_t index = 0;
      // The header's format overrides the id the caller passed in. If it has no preference
      // equivalent, the caller's id and the layer's format fields stay as they were.
      if (CFG_HelToCfgHeader(header->info.formatId, header->info.dataType, &index) == 0) {
        layer->currentFormat = static_cast<uint32_t>(index);
        layer->pendingFormat = index;
        record->formatId = index;
      }
      advanced.rotation = header->info.rotation;
      // Borrowed from the header, not copied: until OK the block still belongs to the header,
      // which is why the dialog must never free the comment it started with.
      advanced.comment = header->info.description;
      advanced.commentEditable = formatHas(record->formatId, kAttribComment) ? 1 : 0;
      record->advanced = &advanced;
    }
    if (const char* ext = ELS_GetDefaultExtension(1); ext != nullptr) extension = ext;
  } else if (layer->kind >= 2 && layer->kind <= 8) {
    record->entityKind = 3;
    if (prefs != nullptr) extension.assign(prefs->overlayOutputExt, strnlen(prefs->overlayOutputExt, 4));
  }
  copyText(record->name, sizeof record->name, layer->name);
  copyText(record->file.name, sizeof record->file.name, layer->file.fileName);
  copyText(record->file.directory, sizeof record->file.directory, layer->file.directory);
  record->file.volume = layer->file.volume;
  if (record->file.directory[0] == '\0' && prefs != nullptr)
    copyText(record->file.directory, sizeof record->file.directory, prefs->documentDir);
  if (record->file.name[0] == '\0') {
    if (FLR_GetUniqueFname(&record->file, extension.c_str()) != 0) {
      record->file.name[0] = '\0';
    } else if (!extension.empty() && std::strchr(record->file.name, '.') == nullptr) {
      // Names counted from the "untitled" text come without an extension.
      const size_t length = std::strlen(record->file.name);
      // The sum leaves room for the terminator: a 9-character name with a 3-character extension
      // needs 13 characters, so the field must have at least 14 bytes. If it does not fit, the
      // name stays without an extension.
      if (length + 1 + extension.size() < sizeof record->file.name) {
        record->file.name[length] = '.';
        std::memcpy(record->file.name + length + 1, extension.c_str(), extension.size() + 1);
      }
    }
  }
  GuiRef owner{};
  if (reference != nullptr) owner.window = reference->window;
  const int32_t result = DLG_EditEntityInfo(&owner, record);
  if (result != 1) {
    record->advanced = nullptr;
    return result;
  }
  ELS_ModifyId(layer, record->name, &record->file, 0);
  // The comment and rotation are written only if the layer still has the header the dialog was
  // filled from, since ELS_ModifyId has run in between.
  if (header != nullptr && layer->rasterHeader == header) {
    // The comment the dialog made replaces the header's own.
    if (header->info.description != advanced.comment) RMM_Free(header->info.description);
    // Must precede applyRotation, which may free this header and put a copy in its place; header
    // must not be used after that call.
    header->info.description = advanced.comment;
    if (advanced.rotation != header->info.rotation) applyRotation(reference, layer, advanced.rotation);
  }
  record->advanced = nullptr;
  // The layers window is refreshed only when it exists and a document window is active; the edit
  // counts as successful either way.
  if (COM_GetLayersWnd() != nullptr)
    if (auto* active = static_cast<DocwinData*>(COM_GetActiveDocwin()); active != nullptr)
      VIW_UpdateLayersWin(active, active->currentPage);
  return 1;
}

}  // extern "C"
