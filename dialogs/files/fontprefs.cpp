/* Font remapping: the entries of one font remap table (source face, target
 * face, two scale factors and style changes), edited in place. The global
 * table comes from the file preferences through a working copy; a page's
 * formatted-text layers each offer their own table, with a button that also
 * defines the entry in the global table. Cancel puts the table back as it
 * was when the dialog opened, deletions included. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::dlg {
namespace {

// Edits a record's remap table directly, through one shared FontState. DLG_FontProc takes the
// record and duplicates its table before the list is filled; choosing a line sets selected, and
// the handlers for target, scales, styles and deletion find their record again by that name.
// Changes land in the table at once, so OK merely drops the backup while Cancel copies it back.
// DLG_PageFontPrefs runs the same dialog once per layer, on a duplicate of the layer's table.
constexpr int kList = 3601, kTarget = 3604, kScaleXSpin = 3606, kScaleX = 3607, kScaleYSpin = 3609, kScaleY = 3610;
constexpr int kBold = 3611, kStrikeout = 3614, kDelete = 3616, kGlobal = 3617;
// The range spans the target, scale and style controls, so enableEntry can switch them in one
// loop.
constexpr int kEntryFirst = 3602, kEntryLast = 3614;
constexpr int32_t kHelpFont = 1181;
constexpr float kLowest = 0.1f, kHighest = 10.0f, kStep = 0.001f;
constexpr int kScaleChars = 47;
constexpr int kEnKillFocus = 0x200;
// List boxes and combo boxes both send 1 for a changed selection, so this serves kList and kTarget
// alike.
constexpr int kSelChange = 1;
constexpr uint16_t kMostEntries = 1000;

// One dialog at a time: the edited record's table, its backup, the entry
// selected (by its source name), whether the global button is offered and
// whether anything changed.
struct FontState {
  FontXlatPrefs* record = nullptr;
  FontRemapTable* backup = nullptr;
  std::string selected;
  bool entryOn = false;
  bool globalOffered = false;
  bool changed = false;
};

FontState& fonts() {
  static FontState s;
  return s;
}

FontRemapTable* table() { return fonts().record != nullptr ? fonts().record->remapTable : nullptr; }

// Looks the record up by source name at each use, so no record pointer is held across a deletion.
// Null when nothing is selected, which the handlers take as nothing to do.
RemapRecord* entry() {
  FontState& s = fonts();
  return s.selected.empty() ? nullptr : FNT_RemapTblRemap(table(), s.selected.c_str());
}

// Bounded by the field's size, so a name that fills its field without an ending zero is still read
// correctly.
std::string field(const char* text, size_t size) { return {text, strnlen(text, size)}; }

// A factor as "%d.%03d", rounded to the thousandth the spins step by.
void showScale(HWND dialog, int id, float value) {
  // Rounding matters because 1.05f is slightly below 1.05: times 1000 it is 1049.99995, which
  // rounds to 1050 and shows as 1.050, where cutting would show 1.049.
  const long thousandths = std::lround(static_cast<double>(value) * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
  SetDlgItemText(dialog, id, text);
}

// Keeps factors within 0.1 to 10: a typed 0 becomes 0.1 and 25 becomes 10.
float clampScale(double v) {
  if (!(v >= kLowest)) return kLowest;  // NaN and negatives too
  if (v > kHighest) return kHighest;
  return static_cast<float>(v);
}

// Switches the entry controls together and notes the state in entryOn, so selectEntry need not
// enable them again for each line. The global button is hidden when it was not offered.
void enableEntry(HWND dialog, bool on) {
  FontState& s = fonts();
  for (int id = kEntryFirst; id <= kEntryLast; ++id)
    if (HWND w = GetDlgItem(dialog, id); w != nullptr) EnableWindow(w, on);
  EnableWindow(GetDlgItem(dialog, kDelete), on);
  if (s.globalOffered)
    EnableWindow(GetDlgItem(dialog, kGlobal), on);
  else
    ShowWindow(GetDlgItem(dialog, kGlobal), SW_HIDE);
  s.entryOn = on;
}

void fill(HWND dialog, void*) {
  FontRemapTable* t = table();
  if (t != nullptr) {
    SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
    // Entries are numbered from 0 and the first null ends them; kMostEntries bounds the loop if
    // none comes.
    for (uint16_t n = 0; n < kMostEntries; ++n) {
      const RemapRecord* r = FNT_RemapTblQueryRemap(t, n);
      if (r == nullptr) break;
      const std::string name = field(r->source, sizeof r->source);
      SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    dlg_FillFontCombo(dialog, kTarget);
  }
  enableEntry(dialog, false);
}

const DlgInitSteps kSteps = {kHelpFont, 0, nullptr, 0, nullptr, fill};

void selectEntry(HWND dialog) {
  FontState& s = fonts();
  const LRESULT line = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  if (line < 0) return;
  char name[64] = {};
  // LB_GETTEXT takes no buffer size, so the length is tested first: 63 characters and the ending
  // zero are the most that name can hold.
  if (SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0) >= 64) return;
  SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(name));
  // Set before the lookup because entry() searches by it; cleared again below if the table has no
  // such source.
  s.selected = name;
  RemapRecord* r = entry();
  if (r == nullptr) {
    s.selected.clear();
    return;
  }
  if (!s.entryOn) enableEntry(dialog, true);
  showScale(dialog, kScaleX, r->widthScale);
  showScale(dialog, kScaleY, r->sizeScale);
  const std::string target = field(r->target, sizeof r->target);
  LRESULT item = SendDlgItemMessage(dialog, kTarget, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(target.c_str()));
  // A target face the combo lacks is added, so that the record's own value can be shown and
  // selected.
  if (item < 0 || target.empty())
    item = SendDlgItemMessage(dialog, kTarget, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(target.c_str()));
  SendDlgItemMessage(dialog, kTarget, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  // Style bit i belongs to the button kBold + i; command uses the same mapping.
  for (int i = 0; i < 4; ++i)
    CheckDlgButton(dialog, kBold + i, (r->style & (1u << i)) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void takeTarget(HWND dialog) {
  RemapRecord* r = entry();
  const LRESULT item = SendDlgItemMessage(dialog, kTarget, CB_GETCURSEL, 0, 0);
  if (r == nullptr || item < 0) return;
  char text[81] = {};
  if (SendDlgItemMessage(dialog, kTarget, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0) >= 81) return;
  SendDlgItemMessage(dialog, kTarget, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  // Choosing the face already stored does not count as a change.
  if (field(r->target, sizeof r->target) == text) return;
  // Clearing first and copying at most size - 1 bytes leaves the field zero-ended, with nothing of
  // a longer old name behind the new one.
  std::memset(r->target, 0, sizeof r->target);
  std::strncpy(r->target, text, sizeof r->target - 1);
  fonts().changed = true;
}

void takeScale(HWND dialog, int id) {
  RemapRecord* r = entry();
  if (r == nullptr) return;
  char text[kScaleChars + 1] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  // The leading number of the text; none reads as 0.
  const float v = clampScale(std::strtod(text, nullptr));
  (id == kScaleX ? r->widthScale : r->sizeScale) = v;
  // Shows what was stored rather than what was typed: an empty field comes back as 0.100.
  showScale(dialog, id, v);
  fonts().changed = true;
}

// Moves a factor by one thousandth per line step and ignores other scroll codes. Each edit's id is
// its spin's id plus one (3606 and 3607, 3609 and 3610), which showScale relies on here.
void spinScale(HWND dialog, int spinId, int code) {
  RemapRecord* r = entry();
  if (r == nullptr || (code != SB_LINEUP && code != SB_LINEDOWN)) return;
  float& v = spinId == kScaleXSpin ? r->widthScale : r->sizeScale;
  v = clampScale(static_cast<double>(code == SB_LINEUP ? v + kStep : v - kStep));
  showScale(dialog, spinId + 1, v);
  fonts().changed = true;
}

void deleteEntry(HWND dialog) {
  FontState& s = fonts();
  if (entry() == nullptr) return;
  // The table entry goes first, while selected still names it; once the name is cleared, the other
  // handlers find no entry.
  FNT_RemapTblDeleteRemap(table(), s.selected.c_str());
  const LRESULT line = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  if (line >= 0) SendDlgItemMessage(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
  s.selected.clear();
  enableEntry(dialog, false);
  s.changed = true;
}

// Copies the selected entry into the global table at once. Cancel restores this dialog's own
// table, so a definition made here in a layer's dialog stays.
void defineGlobal() {
  const RemapRecord* r = entry();
  auto* global = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  if (r == nullptr || global == nullptr || global->remapTable == nullptr) return;
  FNT_RemapTblDefineRemap(global->remapTable, r);
  CFG_SetDefaults(CFG_GROUP_FONTXLAT, global, 0);
}

void command(HWND dialog, int id, int code) {
  FontState& s = fonts();
  switch (id) {
    case kList:
      if (code == kSelChange) selectEntry(dialog);
      return;
    case kTarget:
      if (code == kSelChange) takeTarget(dialog);
      return;
    case kScaleX:
    case kScaleY:
      if (code == kEnKillFocus) takeScale(dialog, id);
      return;
    case kDelete:
      deleteEntry(dialog);
      return;
    case kGlobal:
      defineGlobal();
      return;
    case IDOK:
      FNT_RemapTblDestroy(s.backup);
      s.backup = nullptr;
      EndDialog(dialog, 1);
      return;
    case IDCANCEL:
      // The copy must come before the backup is destroyed. Nulling the pointer afterwards keeps
      // resetFontPrefs from destroying it a second time.
      if (s.backup != nullptr && table() != nullptr) FNT_RemapTblCopy(table(), s.backup);
      FNT_RemapTblDestroy(s.backup);
      s.backup = nullptr;
      EndDialog(dialog, 0);
      return;
    default:
      if (id >= kBold && id <= kStrikeout && code == BN_CLICKED)
        if (RemapRecord* r = entry(); r != nullptr) {
          // Flips the bit instead of reading the button, which works because selectEntry set the
          // buttons from the same bits: id 3613 gives bit 2, value 4.
          r->style ^= static_cast<uint16_t>(1u << (id - kBold));
          s.changed = true;
        }
      return;
  }
}

}  // namespace

void resetFontPrefs() {
  FontState& s = fonts();
  FNT_RemapTblDestroy(s.backup);
  s = FontState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_FontProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FontState& s = fonts();
  switch (message) {
    case WM_INITDIALOG:
      // The record has to be set before table() is asked for the table to back up.
      s.record = reinterpret_cast<FontXlatPrefs*>(lParam);
      FNT_RemapTblDestroy(s.backup);
      s.backup = table() != nullptr ? FNT_RemapTblDuplicate(table()) : nullptr;
      s.selected.clear();
      s.changed = false;
      return dlg_InitDialog(dialog, &kSteps, s.record);
    case WM_COMMAND:
      command(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id == kScaleXSpin || id == kScaleYSpin) spinScale(dialog, id, LOWORD(wParam));
      return TRUE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_FontPrefs(const GuiRef* owner, FontXlatPrefs* record, int32_t globalOffered) {
  FontState& s = fonts();
  if (record == nullptr) return 0;
  // Set before the dialog runs, because fill already needs it when it calls enableEntry.
  s.globalOffered = globalOffered != 0;
  HWND window = owner != nullptr ? owner->window : nullptr;
  const INT_PTR result = dlg_RunModal(window, "FONTPREFS", DLG_FontProc, reinterpret_cast<LPARAM>(record));
  // Read before resetFontPrefs clears the state.
  const int32_t changed = s.changed ? 1 : 0;
  resetFontPrefs();
  return result == DLG_ERR_DIALOG ? DLG_ERR_DIALOG : changed;
}

// Offers the layers of a page one after another; children of another class and layers without a
// table are passed over.
TARVEX_API int32_t DLG_PageFontPrefs(const GuiRef* owner, void* page) {
  int32_t result = 0;
  for (void* c = page != nullptr ? OBJ_GetFirstChild(page) : nullptr; c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (OBJ_GetClass(c) != OBJCLASS_LAYER) continue;
    auto* layerTable = static_cast<FontRemapTable*>(ETX_FtxtQueryFontRemap(&static_cast<ElsData*>(c)->file));
    if (layerTable == nullptr) continue;
    FontXlatPrefs record{};
    record.remapTable = FNT_RemapTblDuplicate(layerTable);
    if (record.remapTable == nullptr) continue;
    result |= DLG_FontPrefs(owner, &record, 1);
    // The layer's table is untouched until here. The duplicate belongs to this loop and is
    // destroyed whatever the answer.
    if (result == 1) FNT_RemapTblCopy(layerTable, record.remapTable);
    FNT_RemapTblDestroy(record.remapTable);
  }
  return result;
}

}  // extern "C"
