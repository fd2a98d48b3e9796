/* The options dialog's extension, file, pen and text pages: the file-open
 * extension lists and the directories, open filter, name display and
 * output formats of the file group; the first eight pens of the HP-GL
 * group; the borders, page presentation, ASCII template and font
 * remapping of the formatted-text group (a working copy with a remap
 * table of its own). The file page's store step checks the template and
 * stores the three groups together. */
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../files/files_state.h"
#include "options_state.h"
#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg::options {
namespace {

int filling = 0;  // texts the pages set themselves do not count as edits
// Guard object for a page's own writes: setting an edit control's text raises a change
// notification at once, and the command handlers that test the counter ignore it. A counter rather
// than a flag lets guards nest, so the inner one ending does not unmask the outer.
struct Filling {
  Filling() { ++filling; }
  ~Filling() { --filling; }
};

// ---- Extensions page ----

using ExtField = char (FilePrefs::*)[33];
// One row ties a label and an edit control to the switch that governs them, the label's message,
// the kind name given to the parser, and the group field. The pointer to member lets one loop fill
// and store differently named fields.
struct ExtRow {
  int label, edit, uiSwitch;
  uint32_t msgid;
  const char* kind;
  ExtField field;
};
constexpr ExtRow kExtRows[6] = {{3050, 3051, 33, 713, "Set", &FilePrefs::setExts},
                                {3052, 3053, 34, 714, "Document", &FilePrefs::docExts},
                                {3054, 3055, 35, 715, "Overlay", &FilePrefs::overlayExts},
                                {3056, 3057, 36, 716, "Raster", &FilePrefs::rasterExts},
                                {3058, 3059, 37, 717, "Text", &FilePrefs::textExts},
                                {3060, 3061, 38, 718, "Symbol", &FilePrefs::symbolExts}};

// The two texts above the rows carry switch 0; a label and its edit share their row's switch, so
// they are shown or hidden as a pair.
std::vector<Control> extensionControls() {
  std::vector<Control> c{{3062, 0}, {3063, 0}};
  for (const ExtRow& r : kExtRows) {
    c.push_back({r.label, r.uiSwitch});
    c.push_back({r.edit, r.uiSwitch});
  }
  return c;
}

// ---- File page ----

constexpr int kImageDir = 3105, kSymbolDir = 3107, kAllFiles = 3138, kOpenFirst = 3139, kUseFirst = 3114;
// The need mask goes to FMT_GetPossibleFormats and decides which formats the row's combo offers.
struct OutputRow {
  int label, edit, combo;
  FormatNeedMask need;
};
// The row number is also the index into the state's format lists, the stored ids in fileInit and
// the output pointers in fileStore, so all four must keep this order. fileStore further relies on
// the two raster rows being 0 and 1.
constexpr OutputRow kRows[4] = {{3127, 3129, 3128, 1},     // black-and-white raster
                                {3135, 3136, 3134, 6},     // colour raster
                                {3121, 3122, 3133, 8},     // vector
                                {3119, 3120, 3132, 4095}};  // documents
constexpr DlgControlText kFileTexts[] = {{3137, 719}, {3104, 721}, {3106, 722}, {3108, 723}, {3138, 724},
                                         {3139, 725}, {3140, 726}, {3141, 727}, {3142, 728}, {3113, 729},
                                         {3114, 730}, {3115, 731}, {3116, 732}, {3119, 733}, {3121, 734},
                                         {3127, 735}, {3135, 736}};
constexpr uint32_t kFileFlags = 17;

// The file page's controls and the switches they follow, by the switches
// of the open and output groups.
std::vector<Control> fileControls() {
  // While a group's own switch (43 for opening, 50 for output) is on, its controls follow their
  // individual switches. While it is off, the open group's controls all follow 43, and the output
  // controls follow 50 or 0.
  std::vector<Control> c{{3137, 0}, {3104, 41}, {3105, 41}, {3106, 42}, {3107, 42}};
  if (on(43)) {
    c.insert(c.end(), {{3108, 0}, {3138, 44}, {3139, 44}, {3140, 45}, {3141, 46}, {3142, 47}});
  } else {
    c.insert(c.end(), {{3108, 43}, {3138, 43}, {3139, 43}, {3140, 43}, {3141, 43}, {3142, 43}});
  }
  c.insert(c.end(), {{3113, 48}, {3114, 48}, {3115, 48}});
  if (on(50)) {
    c.insert(c.end(), {{3116, 0}, {3119, 52}, {3120, 52}, {3132, 52}, {3121, 55}, {3122, 55}, {3133, 55},
                       {3127, 53}, {3129, 53}, {3128, 53}});
  } else {
    c.insert(c.end(), {{3116, 50}, {3119, 50}, {3121, 50}, {3127, 50}, {3120, 50}, {3122, 50}, {3129, 50},
                       {3128, 50}, {3132, 0}, {3133, 0}});
  }
  c.insert(c.end(), {{3135, 0}, {3136, 0}, {3134, 0}});
  return c;
}

// A null list counts as empty, so loops over the lists need no check of their own.
int count(const FileFormatRecord* list) { return list != nullptr ? lst_GetCount(list) : 0; }

// The combo line is used directly as the list index, so a list must not be reordered once its
// combo is filled. No selection (a negative index) or an index past the list gives null. The
// pointer leads into the state's list and dies with fileFreeLists.
FileFormatRecord* selectedFormat(HWND dialog, int k) {
  const LRESULT i = SendDlgItemMessage(dialog, kRows[k].combo, CB_GETCURSEL, 0, 0);
  if (i < 0 || i >= count(state().lists[k])) return nullptr;
  return &state().lists[k][i];
}

// A message that cannot be loaded becomes an empty string; the text is limited to the 256-byte
// buffer.
std::string message(uint32_t msgid) {
  char t[256] = {};
  if (MSG_LoadString(msgid, t, sizeof t) == nullptr) return {};
  return t;
}

// The result is false in every case, so a store step can report and refuse in one return
// statement. The page is switched before the focus is set, so that the field at fault is on the
// page in view when it gets the focus.
bool refuseDirectory(HWND dialog, int id, uint32_t labelId, uint32_t msgid, const std::string& dir) {
  const std::string label = message(labelId);
  MSG_DispInfo(msgid, kFileFlags, reinterpret_cast<intptr_t>(label.c_str()), reinterpret_cast<intptr_t>(dir.c_str()));
  switchToPage(dialog, kFile);
  SetFocus(GetDlgItem(dialog, id));
  return false;
}

// ---- Pens page ----

constexpr int kPenRows = 8;

// The measure helpers work on a MeasureValue, so a pen's width is copied out here and written back
// with setPenWidth only when a helper reports a change.
MeasureValue penWidth(const PrefPen& p) { return MeasureValue{p.unit, p.width}; }
void setPenWidth(PrefPen& p, const MeasureValue& m) {
  p.unit = m.unit;
  p.width = m.value;
}

std::vector<Control> penControls() {
  std::vector<Control> c{{3248, 0}};
  // A pen owns six consecutive ids: label, spin, width, unit, colour, swatch, at offsets 0 to 5.
  // Id 3217 is therefore 17 past the base: pen 17 / 6 = 2, part 17 % 6 = 5, the swatch of the
  // third pen.
  for (int id = 3200; id < 3200 + 6 * kPenRows; ++id) c.push_back({id, 0});
  return c;
}

// The swatches' brushes and the colours they were made for.
HBRUSH g_brushes[8] = {};
// An entry means something only while the brush of the same index is not null.
uint32_t g_brushColours[8] = {};

// Draws straight into the swatch's client area, outside any paint message, so a later repaint of
// the control has to restore the colour by another route. The brush is made for this call alone
// and is not the cached one of pensSwatchBrush.
void paintSwatch(HWND dialog, int i) {
  State& s = state();
  HWND swatch = GetDlgItem(dialog, 3200 + 6 * i + 5);
  if (swatch == nullptr || s.pens == nullptr) return;
  RECT r{};
  GetClientRect(swatch, &r);
  HDC dc = GetDC(swatch);
  if (dc == nullptr) return;
  HBRUSH brush = CreateSolidBrush(EGF_XlatCOLOURtoGUI(s.pens->pens[i].colour, nullptr));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(swatch, dc);
}

// ---- Text page ----

constexpr int kBorders = 3553, kPresentation = 3551, kTemplate = 3555, kBrowse = 3556, kFonts = 3601;
// Each scale edit's id is its spin's id plus one (3606 and 3607, 3609 and 3610); textSpin relies
// on this.
constexpr int kTarget = 3604, kScaleXSpin = 3606, kScaleX = 3607, kScaleYSpin = 3609, kScaleY = 3610;
// The ids from kBold to kStrikeout are consecutive and stand for style bits 0 to 3, so a check box
// can be turned into a bit by subtraction.
constexpr int kBold = 3611, kStrikeout = 3614, kRemove = 3616;
constexpr DlgControlText kTextTexts[] = {{3557, 737}, {3553, 741}, {3550, 742}, {3554, 743}, {3556, 739},
                                         {3602, 747}, {3600, 746}, {3603, 748}, {3605, 749}, {3608, 750},
                                         {3611, 751}, {3612, 752}, {3613, 753}, {3614, 754}, {3616, 755}};
constexpr Control kTextControls[] = {{3557, 0}, {3553, 0}, {3550, 0}, {3551, 0}, {3554, 0}, {3555, 0}, {3556, 0},
                                     {3602, 0}, {3600, 0}, {3601, 0}, {3603, 0}, {3604, 0}, {3605, 0}, {3606, 0},
                                     {3607, 0}, {3608, 0}, {3609, 0}, {3610, 0}, {3611, 0}, {3612, 0}, {3613, 0},
                                     {3614, 0}, {3616, 0}};
constexpr struct {
  uint32_t msgid;
  int16_t value;
} kPresentations[7] = {{1577, 1}, {1578, 2}, {1579, 3}, {1580, 4}, {1581, 8}, {1582, 9}, {1583, 16}};

// The record is looked up by the selected name at each use instead of keeping a pointer, which a
// deletion could leave dangling. Null means no font is selected, there is no table, or the lookup
// found nothing. Callers edit the record through the result.
RemapRecord* remapEntry() {
  State& s = state();
  if (s.remapSelected.empty() || s.text.remapTable == nullptr) return nullptr;
  return FNT_RemapTblRemap(s.text.remapTable, s.remapSelected.c_str());
}

// Rounds to whole thousandths and prints integer parts, so float noise never shows: 0.1f gives 100
// and "0.100", 1.25 gives 1250 and "1.250". The split into quotient and remainder expects a value
// that is not negative.
void showScale(HWND dialog, int id, float value) {
  const long thousandths = std::lround(static_cast<double>(value) * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
  SetDlgItemText(dialog, id, text);
}

// Keeps a scale within 0.1 to 10. The negated comparison also sends a NaN to the lower bound,
// which a plain v < 0.1 would let through.
float clampScale(double v) {
  if (!(v >= 0.1)) return 0.1f;
  if (v > 10.0) return 10.0f;
  return static_cast<float>(v);
}

// Switches the controls that describe one remapping. The remove button lies outside the id range,
// hence its own call. detailsOff records the outcome, so that choosing a font can skip enabling
// twice and removal is ignored while nothing is selected.
void enableDetails(HWND dialog, bool enable) {
  for (int id = 3602; id <= 3614; ++id)
    if (HWND w = GetDlgItem(dialog, id); w != nullptr) EnableWindow(w, enable);
  EnableWindow(GetDlgItem(dialog, kRemove), enable);
  state().detailsOff = !enable;
}

// Edits of the remap table raise two flags: the general one that edits on the other pages raise
// too, and one of their own.
void remapChanged() {
  state().changed = true;
  state().remapChanged = true;
}

}  // namespace

// ---- Extensions page ----

void extensionsInit(HWND dialog) {
  State& s = state();
  Filling f;
  s.file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  dlg_SetControlText(dialog, 3062, 710);
  dlg_SetControlText(dialog, 3063, 712);
  for (const ExtRow& r : kExtRows) {
    dlg_SetControlText(dialog, r.label, r.msgid);
    // 31 characters leave room for the terminator in the 33-byte fields and parse buffers.
    SendDlgItemMessage(dialog, r.edit, EM_LIMITTEXT, 31, 0);
    const bool shown = on(r.uiSwitch);
    // A row whose switch is off shows an empty text instead of the stored list. extensionsStore
    // skips such rows, so the blank never overwrites the field.
    SetDlgItemText(dialog, r.edit, shown && s.file != nullptr ? fieldText(s.file->*r.field, 33).c_str() : "");
    // Switch 32 keeps a row's controls enabled even when the row's own switch is off.
    for (int id : {r.label, r.edit}) EnableWindow(GetDlgItem(dialog, id), shown || on(32));
  }
}

void extensionsShow(HWND dialog, bool visible) {
  const std::vector<Control> c = extensionControls();
  showControls(dialog, c.data(), static_cast<int>(c.size()), visible);
}

// Only notes that something changed; the texts themselves are read in extensionsStore.
void extensionsCommand(HWND, int id, int code) {
  if (filling != 0 || code != kEnChange) return;
  for (const ExtRow& r : kExtRows)
    if (r.edit == id) state().changed = true;
}

// Rows whose switch is off are neither checked nor written; every row is
// checked before any is written, so a refusal leaves the group as it was.
bool extensionsStore(HWND dialog) {
  State& s = state();
  // Without a group there is nothing to store, and that must not hold up the caller.
  if (s.file == nullptr) return true;
  char taken[6][33] = {};
  for (int i = 0; i < 6; ++i) {
    if (!on(kExtRows[i].uiSwitch)) continue;
    if (!dlg_ParseExtensionList(dialog, kExtRows[i].edit, taken[i], 0, kExtRows[i].kind)) return false;
  }
  for (int i = 0; i < 6; ++i)
    if (on(kExtRows[i].uiSwitch)) setField(s.file->*kExtRows[i].field, 33, taken[i]);
  return true;
}

// ---- File page ----

void fileFreeLists() {
  // lst_Free takes the address of an untyped pointer, hence the local copy. The member is nulled
  // afterwards so that count() sees an empty list rather than freed memory.
  for (FileFormatRecord*& l : state().lists) {
    void* block = l;
    lst_Free(&block);
    l = nullptr;
  }
}

void fileInit(HWND dialog) {
  State& s = state();
  Filling f;
  s.file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  for (const DlgControlText& t : kFileTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  FilePrefs* r = s.file;
  if (r == nullptr) return;
  // Both directories lose a trailing separator in the group itself, so that fileStore, which trims
  // the typed text too, does not take "dir/" against "dir" for a change.
  setField(r->documentDir, sizeof r->documentDir,
           dropTrailingSeparator(fieldText(r->documentDir, sizeof r->documentDir)));
  setField(r->symbolDir, sizeof r->symbolDir, dropTrailingSeparator(fieldText(r->symbolDir, sizeof r->symbolDir)));
  const std::vector<Control> c = fileControls();
  // Starts from everything enabled, so that a control disabled by an earlier call does not stay so
  // once its switch allows it.
  for (const Control& k : c) EnableWindow(GetDlgItem(dialog, k.id), TRUE);
  enableBySwitch(dialog, c.data(), static_cast<int>(c.size()));
  // With the open group on but switch 44 off, the first open choice is not on offer: a stored mode
  // 0 moves to 1, and the button is disabled unless switch 32 is on.
  if (on(43) && !on(44)) {
    if (!on(32)) EnableWindow(GetDlgItem(dialog, kOpenFirst), FALSE);
    if (r->openMode == 0) r->openMode = 1;
  }
  // Has to follow enableBySwitch, which could otherwise enable the button again.
  EnableWindow(GetDlgItem(dialog, kUseFirst), FALSE);
  SendDlgItemMessage(dialog, kImageDir, EM_LIMITTEXT, 255, 0);
  SendDlgItemMessage(dialog, kSymbolDir, EM_LIMITTEXT, 255, 0);
  SetDlgItemText(dialog, kImageDir, on(41) ? fieldText(r->documentDir, sizeof r->documentDir).c_str() : "");
  SetDlgItemText(dialog, kSymbolDir, on(42) ? fieldText(r->symbolDir, sizeof r->symbolDir).c_str() : "");
  // Three characters plus terminator match the four-byte buffers the extensions are parsed into.
  for (const OutputRow& row : kRows) SendDlgItemMessage(dialog, row.edit, EM_LIMITTEXT, 3, 0);
  for (int id = kAllFiles; id <= 3142; ++id) CheckDlgButton(dialog, id, BST_UNCHECKED);
  // Modes 0 to 3 map to consecutive buttons, so mode 2 checks 3139 + 2 = 3141. Any other value,
  // such as the 6 that fileStore writes, checks the all-files button.
  CheckDlgButton(dialog, r->openMode >= 0 && r->openMode <= 3 ? kOpenFirst + r->openMode : kAllFiles, BST_CHECKED);
  for (int i = 0; i < 2; ++i) CheckDlgButton(dialog, kUseFirst + i, r->saveMode == i ? BST_CHECKED : BST_UNCHECKED);
  // The lists are about to be replaced; without this, running the page's setup again would lose
  // the old blocks.
  fileFreeLists();
  const int32_t stored[4] = {r->outputRasterFormat, r->outputColorRasterFormat, r->outputVectorFormat,
                             r->outputDocumentFormat};
  for (int k = 0; k < 4; ++k) {
    s.lists[k] = FMT_GetPossibleFormats(kRows[k].need);
    // Sorting comes before the combo is filled, because selectedFormat equates combo lines with
    // list positions.
    if (s.lists[k] != nullptr) dlg_SortFormatsByName(s.lists[k]);
    SendDlgItemMessage(dialog, kRows[k].combo, CB_RESETCONTENT, 0, 0);
    SetDlgItemText(dialog, kRows[k].edit, "");
    for (int i = 0; i < count(s.lists[k]); ++i) {
      const FileFormatRecord& e = s.lists[k][i];
      SendDlgItemMessage(dialog, kRows[k].combo, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(fieldText(e.name, sizeof e.name).c_str()));
      // If no entry has the stored id, the combo stays without a selection and the edit stays
      // empty; fileStore then leaves the stored id alone.
      if (e.formatId == stored[k]) {
        SendDlgItemMessage(dialog, kRows[k].combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SetDlgItemText(dialog, kRows[k].edit, fieldText(e.extension, sizeof e.extension).c_str());
      }
    }
  }
  // Forgets an extension edit left pending from before the fields were refilled.
  s.armed = 0;
}

void fileShow(HWND dialog, bool visible) {
  const std::vector<Control> c = fileControls();
  showControls(dialog, c.data(), static_cast<int>(c.size()), visible);
}

void fileCommand(HWND dialog, int id, int code) {
  State& s = state();
  if (filling != 0) return;
  for (int k = 0; k < 4; ++k) {
    if (id == kRows[k].combo && code == kSelChange) {
      // A newly chosen format brings its extension into the edit beside it. The guard keeps that
      // write from arming the edit as if the user had typed it.
      if (const FileFormatRecord* e = selectedFormat(dialog, k); e != nullptr) {
        Filling f;
        SetDlgItemText(dialog, kRows[k].edit, fieldText(e->extension, sizeof e->extension).c_str());
      }
      s.changed = true;
      return;
    }
    if (id != kRows[k].edit) continue;
    // Typing arms the edit, and only losing the focus while armed takes the text over. Tabbing
    // through an untouched field therefore changes nothing.
    if (code == kEnChange) s.armed = id;
    if (code == kEnKillFocus && s.armed == id) {
      char ext[4] = {};
      if (dlg_ParseExtensionList(dialog, id, ext, 1, "Raster Output"))
        if (const FileFormatRecord* chosen = selectedFormat(dialog, k); chosen != nullptr) {
          const int32_t format = chosen->formatId;
          // The same format can stand in several lists, and fileStore writes entries from all
          // four, so the new extension goes to every entry with this id. Otherwise a stale copy in
          // a later list could be written over it.
          for (int m = 0; m < 4; ++m)
            for (int i = 0; i < count(s.lists[m]); ++i)
              if (s.lists[m][i].formatId == format)
                setField(s.lists[m][i].extension, sizeof s.lists[m][i].extension, ext);
        }
      s.armed = 0;
      s.changed = true;
    }
    return;
  }
  // The directories are not read until fileStore, which also checks them.
  if ((id == kImageDir || id == kSymbolDir) && code == kEnChange) s.changed = true;
  if ((id == 3114 || id == 3115 || (id >= kAllFiles && id <= 3142)) && code == BN_CLICKED) s.changed = true;
}

// The steps run in order and write to the group as they go; the symbol directory step uses the
// image directory settled before it. The Text page's template is checked last.
bool fileStore(HWND dialog, bool) {
  State& s = state();
  FilePrefs* r = s.file;
  if (r == nullptr) return true;
  // Starts from the stored directory, so that the symbol directory has something to fall back on
  // even when switch 41 is off and the field is not read.
  std::string image = fieldText(r->documentDir, sizeof r->documentDir);
  if (on(41)) {
    image = itemText(dialog, kImageDir, 255);
    if (image.empty()) return refuseDirectory(dialog, kImageDir, 721, MSG_DIR_MISSING, image);
    image = dropTrailingSeparator(image);
    if (FLR_IsDir(image.c_str()) != 1) return refuseDirectory(dialog, kImageDir, 721, MSG_DIR_INVALID, image);
    // The comparison needs the old value, so it comes before setField. The marks are set only for
    // a real change of directory; a difference in letter case alone does not count.
    if (strcasecmp(image.c_str(), fieldText(r->documentDir, sizeof r->documentDir).c_str()) != 0) {
      r->runtime2[kOpenDocumentMark] = 1;
      r->runtime2[kSaveDocumentMark] = 1;
    }
    setField(r->documentDir, sizeof r->documentDir, image);
  }
  if (on(42)) {
    std::string symbols = itemText(dialog, kSymbolDir, 255);
    // An empty symbol directory is not an error, unlike an empty image directory: it takes over
    // the image directory and is then checked like a typed one.
    if (symbols.empty()) symbols = image;
    symbols = dropTrailingSeparator(symbols);
    if (FLR_IsDir(symbols.c_str()) != 1) return refuseDirectory(dialog, kSymbolDir, 722, MSG_DIR_INVALID, symbols);
    if (strcasecmp(symbols.c_str(), fieldText(r->symbolDir, sizeof r->symbolDir).c_str()) != 0) r->runtime1 = 1;
    setField(r->symbolDir, sizeof r->symbolDir, symbols);
  }
  int32_t* outputs[4] = {&r->outputRasterFormat, &r->outputColorRasterFormat, &r->outputVectorFormat,
                         &r->outputDocumentFormat};
  // A combo without a selection leaves its stored format id as it was.
  for (int k = 0; k < 4; ++k)
    if (const FileFormatRecord* e = selectedFormat(dialog, k); e != nullptr) *outputs[k] = e->formatId;
  // Carries the extensions over to the group's linked raster entries, matched by format id. Lists
  // 0 and 1 are the raster ones; if an id is in both, the entry of list 1 is written last.
  for (RasterEntry* node = r->rasterFormats; node != nullptr; node = node->next)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < count(s.lists[k]); ++i)
        if (s.lists[k][i].formatId == node->index)
          setField(node->extension, sizeof node->extension,
                   fieldText(s.lists[k][i].extension, sizeof s.lists[k][i].extension));
  // Every entry is handed on, edited or not, since the lists keep no record of which extensions
  // were changed.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < count(s.lists[k]); ++i) {
      const FileFormatRecord& e = s.lists[k][i];
      DLG_EditMasterListFormat(e.formatId, e.name, e.extension, e.attributes);
    }
  // The document and vector extensions have fields of their own in the group, apart from the
  // format entries. An extension the parser rejects ends the store here.
  if (on(50)) {
    char ext[4] = {};
    if (!dlg_ParseExtensionList(dialog, 3120, ext, 1, "Doc Output")) return false;
    setField(r->docOutputExt, sizeof r->docOutputExt, ext);
    if (!dlg_ParseExtensionList(dialog, 3122, ext, 1, "Edit Layer Output")) return false;
    setField(r->overlayOutputExt, sizeof r->overlayOutputExt, ext);
  }
  if (on(43)) {
    // 6 lies outside the 0 to 3 of the other buttons, so fileInit finds its way back to the
    // all-files button. If no button is checked, the mode stays.
    if (IsDlgButtonChecked(dialog, kAllFiles) == BST_CHECKED) r->openMode = 6;
    for (int i = 0; i < 4; ++i)
      if (IsDlgButtonChecked(dialog, kOpenFirst + i) == BST_CHECKED) r->openMode = i;
  }
  if (on(48)) {
    if (IsDlgButtonChecked(dialog, kUseFirst) == BST_CHECKED) r->saveMode = 0;
    if (IsDlgButtonChecked(dialog, kUseFirst + 1) == BST_CHECKED) r->saveMode = 1;
  }
  // Taken from the working copy, not from the control, so textTakeGroup must have run before. An
  // empty template is allowed; any other must form a valid file spec and exist.
  const std::string templ = fieldText(s.text.asciiTemplate, sizeof s.text.asciiTemplate);
  if (!templ.empty()) {
    FileSpec spec{};
    if (flr_PathToFileSpec(templ.c_str(), &spec) != 0 || FLR_FileExists(&spec) != 1) {
      std::string text = message(738) + " - " + message(743) + " " + message(745) + " (" + templ;
      // The closing parenthesis is added only below 511 characters, so it never takes the text
      // past that length.
      if (text.size() < 511) text += ")";
      MSG_DispError_Named(-1, 0, MSG_TEXT_ONLY, reinterpret_cast<intptr_t>(text.c_str()), 0, "systpref",
                          __LINE__);
      return false;
    }
  }
  return true;
}

// ---- Pens page ----

void pensInit(HWND dialog) {
  State& s = state();
  Filling f;
  dlg_SetControlText(dialog, 3248, 774);
  for (int i = 0; i < kPenRows; ++i) {
    const int b = 3200 + 6 * i;
    // The pens' label messages are consecutive: 777 for the first up to 784 for the eighth.
    dlg_SetControlText(dialog, b, 777 + static_cast<uint32_t>(i));
    dlg_FillColourCombo(dialog, b + 4, nullptr);
    dlg_FillUnitCombo(dialog, b + 3, 27);
    // Labels and combos are filled before this check, so without a pen group the page still has
    // its texts and choices, only no values.
    if (s.pens == nullptr) continue;
    MeasureValue m = penWidth(s.pens->pens[i]);
    dlg_ShowMeasure(dialog, b + 2, &m, nullptr);
    dlg_ShowColour(dialog, b + 4, s.pens->pens[i].colour, nullptr);
    paintSwatch(dialog, i);
  }
}

void pensShow(HWND dialog, bool visible) {
  const std::vector<Control> c = penControls();
  showControls(dialog, c.data(), static_cast<int>(c.size()), visible);
}

// Gives the cached brush for a swatch and null for any other control. The cache owns the brush: a
// caller must not delete it, and the handle ends when the pen's colour changes or pensFreeBrushes
// runs.
HBRUSH pensSwatchBrush(HWND control) {
  State& s = state();
  const int id = GetDlgCtrlID(control);
  if (s.pens == nullptr || id < 3200 || id >= 3200 + 6 * kPenRows || (id - 3200) % 6 != 5) return nullptr;
  const int i = (id - 3200) / 6;
  const uint32_t colour = s.pens->pens[i].colour;
  // A brush is remade only when missing or when the pen's colour differs from the one it was made
  // for; the old one is deleted first, so repeated requests do not pile up brushes.
  if (g_brushes[i] == nullptr || g_brushColours[i] != colour) {
    if (g_brushes[i] != nullptr) DeleteObject(g_brushes[i]);
    g_brushes[i] = CreateSolidBrush(EGF_XlatCOLOURtoGUI(colour, nullptr));
    g_brushColours[i] = colour;
  }
  return g_brushes[i];
}

// The nulls left behind make the next pensSwatchBrush call create new brushes instead of returning
// deleted ones.
void pensFreeBrushes() {
  for (HBRUSH& b : g_brushes) {
    if (b != nullptr) DeleteObject(b);
    b = nullptr;
  }
}

void pensPaint(HWND dialog) {
  for (int i = 0; i < kPenRows; ++i) paintSwatch(dialog, i);
}

// Splits the id into pen and part and edits the pen in the state directly; the page has no
// separate reading of its fields at the end.
void pensCommand(HWND dialog, int id, int code) {
  State& s = state();
  if (s.pens == nullptr || id < 3200 || id >= 3200 + 6 * kPenRows) return;
  const int i = (id - 3200) / 6, part = (id - 3200) % 6;
  PrefPen& pen = s.pens->pens[i];
  MeasureValue m = penWidth(pen);
  if (part == 2 && dlg_EditMeasure(dialog, id, &m, nullptr, code)) {
    setPenWidth(pen, m);
    s.changed = true;
  } else if (part == 3 && dlg_UnitChange(dialog, id - 1, &m, nullptr, code)) {
    setPenWidth(pen, m);
    s.changed = true;
  } else if (part == 4 && code == kSelChange) {
    const LRESULT sel = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is asked for first; 39 characters and the
    // terminator just fit.
    if (sel < 0 || SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 40) return;
    char text[40] = {};
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    const uint32_t colour = EGF_XlatSTRtoCOLOUR(text);
    // Choosing the same colour again neither repaints nor counts as a change.
    if (colour != pen.colour) {
      pen.colour = colour;
      paintSwatch(dialog, i);
      s.changed = true;
    }
  }
}

// Only offset 1 of a row is a spin; the width it steps is the edit right after it, id + 1.
void pensSpin(HWND dialog, int id, int code) {
  State& s = state();
  if (s.pens == nullptr || id < 3200 || id >= 3200 + 6 * kPenRows || (id - 3200) % 6 != 1) return;
  PrefPen& pen = s.pens->pens[(id - 3200) / 6];
  MeasureValue m = penWidth(pen);
  if (dlg_SpinMeasure(dialog, id + 1, &m, nullptr, code)) {
    setPenWidth(pen, m);
    s.changed = true;
  }
}

// ---- Text page ----

void textTakeGroup() {
  State& s = state();
  // The old table must go first: the assignment below overwrites the only pointer to it.
  textDropTable();
  const auto* group = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  s.text = group != nullptr ? *group : FontXlatPrefs{};
  // The copied struct still points at the group's own table. Replacing the pointer at once gives
  // the page a table of its own, so that edits do not reach the group and textDropTable does not
  // destroy its table. If creation fails, the pointer is null and remapEntry finds nothing.
  s.text.remapTable = FNT_RemapTblCreate();
  if (s.text.remapTable != nullptr && group != nullptr && group->remapTable != nullptr)
    FNT_RemapTblCopy(s.text.remapTable, group->remapTable);
  s.remapSelected.clear();
}

void textDropTable() {
  State& s = state();
  FNT_RemapTblDestroy(s.text.remapTable);
  s.text.remapTable = nullptr;
  s.remapSelected.clear();
}

void textInit(HWND dialog) {
  State& s = state();
  Filling f;
  for (const DlgControlText& t : kTextTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  SendDlgItemMessage(dialog, kPresentation, CB_RESETCONTENT, 0, 0);
  // A stored value missing from the table shows the first line, but only on screen: the working
  // copy keeps its value until the user picks one.
  int selected = 0;
  for (int i = 0; i < 7; ++i) {
    dlg_AddComboItemText(dialog, kPresentation, kPresentations[i].msgid);
    if (kPresentations[i].value == s.text.pagePresentation) selected = i;
  }
  SendDlgItemMessage(dialog, kPresentation, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  CheckDlgButton(dialog, kBorders, s.text.borders != 0 ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessage(dialog, kTemplate, EM_LIMITTEXT, sizeof s.text.asciiTemplate - 1, 0);
  SetDlgItemText(dialog, kTemplate, fieldText(s.text.asciiTemplate, sizeof s.text.asciiTemplate).c_str());
  if (s.text.remapTable != nullptr) {
    SendDlgItemMessage(dialog, kFonts, LB_RESETCONTENT, 0, 0);
    // Entries are read by number until the first gap, with 1000 as the upper limit.
    for (uint16_t n = 0; n < 1000; ++n) {
      const RemapRecord* r = FNT_RemapTblQueryRemap(s.text.remapTable, n);
      if (r == nullptr) break;
      SendDlgItemMessage(dialog, kFonts, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(fieldText(r->source, sizeof r->source).c_str()));
    }
    dlg_FillFontCombo(dialog, kTarget);
  }
  // No font is selected after filling, so the details stay disabled until one is chosen in the
  // list.
  s.remapSelected.clear();
  enableDetails(dialog, false);
}

void textShow(HWND dialog, bool visible) {
  showControls(dialog, kTextControls, static_cast<int>(std::size(kTextControls)), visible);
}

// Edits go into the working copy as they happen. The remap controls act on the record of the font
// selected in the list and do nothing while there is none.
void textCommand(HWND dialog, int id, int code) {
  State& s = state();
  if (filling != 0) return;
  switch (id) {
    case kBorders:
      if (code != BN_CLICKED) return;
      s.text.borders = IsDlgButtonChecked(dialog, kBorders) == BST_CHECKED ? 1 : 0;
      s.changed = true;
      return;
    case kPresentation: {
      if (code != kSelChange) return;
      const LRESULT i = SendDlgItemMessage(dialog, kPresentation, CB_GETCURSEL, 0, 0);
      if (i >= 0 && i < 7) s.text.pagePresentation = kPresentations[i].value;
      s.changed = true;
      return;
    }
    case kTemplate:
      if (code != kEnChange) return;
      // Taken over at every keystroke, so a half-typed path is normal here; whether the file
      // exists is checked in fileStore.
      setField(s.text.asciiTemplate, sizeof s.text.asciiTemplate,
               itemText(dialog, kTemplate, sizeof s.text.asciiTemplate - 1));
      s.changed = true;
      return;
    case kBrowse: {
      if (code != BN_CLICKED) return;
      char title[81] = {};
      if (MSG_LoadString(MSG_ASCII_TEMPLATE, title, sizeof title) == nullptr) title[0] = '\0';
      OpenDialogRequest request{};
      request.owner = dialog;
      request.kind = 1;
      request.title = title;
      request.options[2] = 1;
      request.helpContext = 1200;
      if (DLG_OpenDialog(&request) != 0 || request.files == nullptr) return;
      if (request.files[0] != nullptr) {
        // Deliberately without a Filling guard: the change notification comes back to the
        // kTemplate case, which copies the path into the working copy.
        SetDlgItemText(dialog, kTemplate, request.files[0]);
        s.changed = true;
      }
      // The file names and the array, which ends with a null, belong to this handler once the
      // dialog succeeds. Only the first name is used, but all are freed.
      for (char** f = request.files; *f != nullptr; ++f) RMM_Free(*f);
      RMM_Free(request.files);
      return;
    }
    case kFonts: {
      if (code != kSelChange) return;
      const LRESULT line = SendDlgItemMessage(dialog, kFonts, LB_GETCURSEL, 0, 0);
      // LB_GETTEXT has no size limit, so a name that would not fit the 64 bytes with its
      // terminator is passed over.
      if (line < 0 || SendDlgItemMessage(dialog, kFonts, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0) >= 64) return;
      char name[64] = {};
      SendDlgItemMessage(dialog, kFonts, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(name));
      s.remapSelected = name;
      RemapRecord* r = remapEntry();
      // A listed name without a record is forgotten again, so that later edits do not start from
      // it.
      if (r == nullptr) {
        s.remapSelected.clear();
        return;
      }
      if (s.detailsOff) enableDetails(dialog, true);
      Filling f;
      showScale(dialog, kScaleX, r->widthScale);
      showScale(dialog, kScaleY, r->sizeScale);
      const std::string target = fieldText(r->target, sizeof r->target);
      LRESULT item = SendDlgItemMessage(dialog, kTarget, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(target.c_str()));
      // A target font the combo does not offer is added to it, so the stored choice can be shown
      // and selected instead of appearing empty.
      if (item < 0)
        item = SendDlgItemMessage(dialog, kTarget, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(target.c_str()));
      SendDlgItemMessage(dialog, kTarget, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
      // Button 3611 + i shows style bit i, so a style of 5 checks 3611 and 3613.
      for (int i = 0; i < 4; ++i)
        CheckDlgButton(dialog, kBold + i, (r->style & (1u << i)) != 0 ? BST_CHECKED : BST_UNCHECKED);
      return;
    }
    case kTarget: {
      RemapRecord* r = remapEntry();
      const LRESULT item = SendDlgItemMessage(dialog, kTarget, CB_GETCURSEL, 0, 0);
      if (code != kSelChange || r == nullptr || item < 0) return;
      if (SendDlgItemMessage(dialog, kTarget, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0) >= 81) return;
      char text[81] = {};
      SendDlgItemMessage(dialog, kTarget, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
      // Picking the target already stored is not a change.
      if (fieldText(r->target, sizeof r->target) == text) return;
      setField(r->target, sizeof r->target, text);
      remapChanged();
      return;
    }
    case kScaleX:
    case kScaleY: {
      RemapRecord* r = remapEntry();
      if (code != kEnKillFocus || r == nullptr) return;
      // Text that is not a number, or no text, reads as 0 and becomes 0.1; "12" becomes 10. The
      // field is then rewritten to show the value really used.
      const float v = clampScale(std::strtod(itemText(dialog, id, 47).c_str(), nullptr));
      (id == kScaleX ? r->widthScale : r->sizeScale) = v;
      Filling f;
      showScale(dialog, id, v);
      remapChanged();
      return;
    }
    case kRemove: {
      if (s.detailsOff || remapEntry() == nullptr) return;
      s.remapChanged = true;
      // The name is needed for the deletion, so it is cleared only afterwards. The list line goes
      // as well, keeping the list in step with the table.
      FNT_RemapTblDeleteRemap(s.text.remapTable, s.remapSelected.c_str());
      s.remapSelected.clear();
      const LRESULT line = SendDlgItemMessage(dialog, kFonts, LB_GETCURSEL, 0, 0);
      if (line >= 0) SendDlgItemMessage(dialog, kFonts, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
      enableDetails(dialog, false);
      s.changed = true;
      return;
    }
    default:
      if (id >= kBold && id <= kStrikeout && code == BN_CLICKED)
        if (RemapRecord* r = remapEntry(); r != nullptr) {
          // Flips the bit instead of reading the button, which works because choosing a font sets
          // the buttons from the same bits. Button 3613 flips 1 << 2 = 4.
          r->style ^= static_cast<uint16_t>(1u << (id - kBold));
          remapChanged();
        }
      return;
  }
}

// One step is 0.001, and the clamp holds at the ends: a step up from 10 stays at 10. The value is
// written to the record at once, without waiting for the edit to lose the focus.
void textSpin(HWND dialog, int id, int code) {
  if (id != kScaleXSpin && id != kScaleYSpin) return;
  RemapRecord* r = remapEntry();
  if (r == nullptr || (code != SB_LINEUP && code != SB_LINEDOWN)) return;
  float& v = id == kScaleXSpin ? r->widthScale : r->sizeScale;
  v = clampScale(static_cast<double>(code == SB_LINEUP ? v + 0.001f : v - 0.001f));
  Filling f;
  showScale(dialog, id + 1, v);
  remapChanged();
}

}  // namespace tarvex::dlg::options
