/* Crop formats: the named paper sizes at the front of the utility group,
 * listed, added, changed, deleted, saved, reloaded or replaced by the
 * eleven standard sizes. The dialog works on a copy of the group; OK and
 * Save store it (a format always in inch), Cancel writes back the group as
 * it was when the dialog opened. */
#include <cmath>
#include <memory>
#include <string>

#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Edits crop formats through one static CropState: kept points at the live group, backup holds its
// value at opening, and working takes the changes. initialise fills these and hands over to
// dlg_InitDialog with showValues among its steps; from then on command sends each button to its
// helper. putEditor is the way typed values enter working, and CFG_SetDefaults passes a record on
// to the configuration. List lines stand for entries by position, so the entries must stay packed
// and the list must keep their order.
constexpr int kSave = 3650, kReload = 3651, kClear = 3652, kDelete = 3653, kStandard = 3654;
constexpr int kList = 3656, kEditor = 3657, kNameLabel = 3658, kName = 3659;
constexpr int kWidth = 3662, kHeight = 3666;
constexpr int32_t kHelpCrop = 1195;
constexpr uint32_t kUnitMask = 75;
constexpr int kNameChars = 24;  // the entry's 25 bytes with the terminator
constexpr int kTypedChars = 79;
// In inches, since putEditor compares after the conversion.
constexpr double kLargest = 64000.0;
constexpr uint32_t kInfoFlags = 24;

const DlgControlText kTexts[] = {{IDOK, 483},   {IDCANCEL, 484}, {kSave, 485},     {kReload, 487},
                                 {kClear, 699}, {kDelete, 701},  {kStandard, 702}, {3655, 703},
                                 {kEditor, 704}, {kNameLabel, 705}, {3660, 706},   {3664, 707}};

// A row keeps its own unit. loadStandard copies the centimetre rows as they are; a format becomes
// inch only when it passes through putEditor.
struct Standard {
  uint32_t msgid;
  uint32_t unit;
  double x, y;
};
constexpr Standard kStandards[11] = {
    {375, MPL_UNIT_INCH, 8.5, 11},   {376, MPL_UNIT_INCH, 11, 17},   {377, MPL_UNIT_INCH, 17, 22},
    {378, MPL_UNIT_INCH, 22, 34},    {379, MPL_UNIT_INCH, 34, 44},   {380, MPL_UNIT_CM, 84.1, 118.9},
    {381, MPL_UNIT_CM, 59.4, 84.1},  {382, MPL_UNIT_CM, 42.0, 59.4}, {383, MPL_UNIT_CM, 29.7, 42.0},
    {384, MPL_UNIT_CM, 21.0, 29.7},  {385, MPL_UNIT_INCH, 8.5, 14}};

// One dialog at a time: the group's record (packed at the start), its
// backup, the working copy, the standard sizes with their names, the entry
// shown and the editor's two linked fields.
struct CropState {
  // Borrowed from the configuration, not owned; null when the group could not be had, which the
  // helpers test for.
  UtilityPrefs* kept = nullptr;
  UtilityPrefs backup{};
  // Exists from showValues until finish; the helpers do nothing with the entries when it is null.
  std::unique_ptr<UtilityPrefs> working;
  CropSize standard[CFG_CROP_SIZES]{};
  int current = 0;
  // Width is element 0 and height element 1, which command, spin and putEditor rely on. The array
  // is handed to dlg_LinkedUnitChange without a length, and its last element has control id 0.
  DlgLinkedMeasure fields[3] = {{kWidth, {}}, {kHeight, {}}, {0, {}}};
};

CropState& crop() {
  static CropState s;
  return s;
}

std::string nameOf(const CropSize& e) { return fieldText(e.name, sizeof e.name); }

void clearEntry(CropSize& e) { e = CropSize{}; }

int lineCount(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0)); }

// A stored size the fields can show: a hand-edited NaN or infinity as 0.
double shownValue(double v) { return std::isfinite(v) ? v : 0.0; }

// Sets the fields and the controls together, because putEditor later takes the sizes from the
// fields and not from the edit texts. A unit other than inch or centimetre is shown as dots.
void showEditor(HWND dialog, const CropSize& e) {
  CropState& s = crop();
  SetDlgItemText(dialog, kName, nameOf(e).c_str());
  const uint32_t unit = e.unit == MPL_UNIT_INCH || e.unit == MPL_UNIT_CM ? e.unit : MPL_UNIT_DOTS;
  s.fields[0].value = MeasureValue{unit, shownValue(e.x)};
  s.fields[1].value = MeasureValue{unit, shownValue(e.y)};
  dlg_ShowMeasure(dialog, kWidth, &s.fields[0].value, nullptr);
  dlg_ShowMeasure(dialog, kHeight, &s.fields[1].value, nullptr);
}

void clearEditor(HWND dialog) {
  CropSize empty{};
  empty.unit = MPL_UNIT_INCH;
  showEditor(dialog, empty);
}

// Delete follows the number of lines at this moment, so the list must be filled before the call,
// or the call repeated afterwards.
void enableEditor(HWND dialog, bool on) {
  for (int id : {kEditor, kName, kNameLabel, kClear, kReload, kSave, kStandard})
    EnableWindow(GetDlgItem(dialog, id), on);
  dlg_EnableMeasure(dialog, kWidth, on, TRUE);
  dlg_EnableMeasure(dialog, kHeight, on, TRUE);
  EnableWindow(GetDlgItem(dialog, kDelete), on && lineCount(dialog) > 0);
}

// Nameless entries get no line, so line i is entry i only in a packed record.
void refill(HWND dialog, const UtilityPrefs& r) {
  SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < DLG_CROP_FORMATS; ++i)
    if (const std::string n = nameOf(r.cropSizes[i]); !n.empty())
      SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

// The list from the kept record, packed first; line 0 selected.
void fillFromKept(HWND dialog) {
  CropState& s = crop();
  if (s.kept == nullptr) return;
  dlg_PackCropFormats(s.kept->cropSizes);
  refill(dialog, *s.kept);
  SendDlgItemMessage(dialog, kList, LB_SETCURSEL, 0, 0);
}

int refuse(uint32_t msgid) {
  MSG_DispInfo(msgid, kInfoFlags, 0, 0);
  return 0;
}

// The editor's format into the working record: 1, or 0 after a message
// with the working record unchanged.
int putEditor(HWND dialog) {
  CropState& s = crop();
  if (!s.working) return 0;
  const std::string name = itemText(dialog, kName, kTypedChars);
  // A name made only of blanks counts as no name.
  if (name.find_first_not_of(' ') == std::string::npos) return refuse(MSG_CROP_INCOMPLETE);
  const int n = lineCount(dialog);
  if (n >= DLG_CROP_FORMATS) return refuse(MSG_CROP_TOO_MANY);
  // A known name is overwritten, a new one goes behind the last: with A, B and C listed, B lands
  // in entry 1 and D in entry 3. The typed name is cut to 24 characters first, because a stored
  // name can be no longer and would otherwise never match.
  int position = n;
  for (int i = 0; i < n && i < DLG_CROP_FORMATS; ++i)
    if (nameOf(s.working->cropSizes[i]) == name.substr(0, kNameChars)) {
      position = i;
      break;
    }
  const MeasureValue w = s.fields[0].value, h = s.fields[1].value;
  // Zero is tested before the conversion because it means a size not yet given, which has a
  // message of its own.
  if (w.value == 0.0 || h.value == 0.0) return refuse(MSG_CROP_INCOMPLETE);
  MeasureValue wi{MPL_UNIT_INCH, 0.0}, hi{MPL_UNIT_INCH, 0.0};
  if (MPL_XlatMEAStoMEAS(&w, &wi, nullptr) != 0 || MPL_XlatMEAStoMEAS(&h, &hi, nullptr) != 0)
    return refuse(MSG_CROP_BAD_SIZE);
  // A NaN fails both comparisons and is refused too.
  if (!(wi.value >= 0.0 && wi.value <= kLargest && hi.value >= 0.0 && hi.value <= kLargest))
    return refuse(MSG_CROP_BAD_SIZE);
  // All checks lie before this point, so a refused format leaves no half-written entry.
  CropSize& e = s.working->cropSizes[position];
  setField(e.name, sizeof e.name, name);
  e.unit = MPL_UNIT_INCH;
  e.x = wi.value;
  e.y = hi.value;
  refill(dialog, *s.working);
  return 1;
}

void showValues(HWND dialog, void*) {
  CropState& s = crop();
  // The ids come in threes: the spin bar is one below its edit field and the unit list one above,
  // so 3661, 3662 and 3663 make up the width.
  for (int edit : {kWidth, kHeight}) dlg_FillUnitCombo(dialog, edit + 1, kUnitMask);
  SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, kNameChars, 0);
  fillFromKept(dialog);
  enableEditor(dialog, true);
  // Copied after fillFromKept has packed the kept record, so working matches the list line for
  // line. Without a group the dialog works on an empty record.
  s.working = std::make_unique<UtilityPrefs>(s.kept != nullptr ? *s.kept : UtilityPrefs{});
  s.current = 0;
  showEditor(dialog, s.working->cropSizes[0]);
}

const DlgInitSteps kSteps = {kHelpCrop, 698, kTexts, static_cast<int32_t>(std::size(kTexts)), nullptr, showValues};

INT_PTR initialise(HWND dialog) {
  CropState& s = crop();
  s.kept = static_cast<UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
  // The backup is taken before showValues packs the live record, so Cancel also brings back any
  // gaps between the entries.
  if (s.kept != nullptr) s.backup = *s.kept;
  dlg_StandardCropFormats(s.standard);
  return dlg_InitDialog(dialog, &kSteps, s.kept);
}

void selectLine(HWND dialog) {
  CropState& s = crop();
  enableEditor(dialog, true);
  const LRESULT line = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  if (line < 0 || !s.working) return;
  // Large enough because the lines are entry names, at most 24 characters.
  char text[64] = {};
  SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
  // The entry is looked up by its name, the first match winning; when none matches, the entry
  // shown before stays current.
  for (int i = 0; i < DLG_CROP_FORMATS; ++i)
    if (nameOf(s.working->cropSizes[i]) == text) {
      s.current = i;
      break;
    }
  showEditor(dialog, s.working->cropSizes[s.current]);
}

void deleteLine(HWND dialog) {
  CropState& s = crop();
  enableEditor(dialog, true);
  const LRESULT line = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  if (line >= 0 && line < DLG_CROP_FORMATS && s.working) {
    SendDlgItemMessage(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    CropSize* e = s.working->cropSizes;
    for (int i = static_cast<int>(line); i + 1 < DLG_CROP_FORMATS; ++i) e[i] = e[i + 1];
    for (int i = lineCount(dialog); i < DLG_CROP_FORMATS; ++i) clearEntry(e[i]);
    // enableEditor ran while the line was still there, so an emptied list has to be checked again.
    if (lineCount(dialog) == 0) EnableWindow(GetDlgItem(dialog, kDelete), FALSE);
  }
  clearEditor(dialog);
}

// List and working record are filled in the same order, so line i is entry i again. The kept
// record is untouched, and Reload can still bring the former formats back.
void loadStandard(HWND dialog) {
  CropState& s = crop();
  SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < 11; ++i)
    SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.standard[i].name));
  enableEditor(dialog, true);
  clearEditor(dialog);
  if (!s.working) return;
  for (int i = 0; i < DLG_CROP_FORMATS; ++i)
    if (i < 11)
      s.working->cropSizes[i] = s.standard[i];
    else
      clearEntry(s.working->cropSizes[i]);
}

void reload(HWND dialog) {
  CropState& s = crop();
  enableEditor(dialog, true);
  fillFromKept(dialog);
  // The list is full again: its delete button follows it.
  enableEditor(dialog, true);
  clearEditor(dialog);
  // Copied after fillFromKept, which packed the kept record, so the entries match the lines. This
  // returns to the group in memory, and the other fields of the working record stay as they are.
  if (s.working && s.kept != nullptr)
    for (int i = 0; i < DLG_CROP_FORMATS; ++i) s.working->cropSizes[i] = s.kept->cropSizes[i];
}

void finish(HWND dialog, INT_PTR result) {
  crop().working.reset();
  EndDialog(dialog, result);
}

void command(HWND dialog, int id, int code) {
  CropState& s = crop();
  switch (id) {
    case kList:
      if (code == kSelChange) selectLine(dialog);
      return;
    case kWidth:
    case kHeight:
      dlg_EditMeasure(dialog, id, &s.fields[id == kWidth ? 0 : 1].value, nullptr, code);
      return;
    case kWidth + 1:
    // The unit lists sit one above their edit fields, so id - 1 names the edit. Both fields are
    // passed, because one unit change concerns width and height together.
    case kHeight + 1:
      dlg_LinkedUnitChange(dialog, id - 1, s.fields, nullptr, code);
      return;
    case kClear:
      enableEditor(dialog, true);
      clearEditor(dialog);
      SetFocus(GetDlgItem(dialog, kName));
      return;
    case kDelete:
      deleteLine(dialog);
      return;
    case kStandard:
      loadStandard(dialog);
      return;
    case kReload:
      reload(dialog);
      return;
    case kSave:
      // A refused format keeps the dialog open with the typed values, and nothing is stored.
      if (!putEditor(dialog)) {
        enableEditor(dialog, true);
        return;
      }
      clearEditor(dialog);
      CFG_SetDefaults(CFG_GROUP_UTILITY, s.working.get(), 1);
      enableEditor(dialog, true);
      return;
    case IDOK:
      if (!putEditor(dialog)) return;
      CFG_SetDefaults(CFG_GROUP_UTILITY, s.working.get(), 0);
      finish(dialog, 1);
      return;
    case IDCANCEL:
      // Save may already have stored the group during this dialog, so restoring the record in
      // memory is not enough; the backup is stored as well.
      if (s.kept != nullptr) {
        *s.kept = s.backup;
        CFG_SetDefaults(CFG_GROUP_UTILITY, s.kept, 1);
      }
      finish(dialog, 0);
      return;
    default:
      return;
  }
}

void spin(HWND dialog, HWND bar, int code) {
  CropState& s = crop();
  const int id = GetDlgCtrlID(bar);
  if (id == kWidth - 1) dlg_SpinMeasure(dialog, kWidth, &s.fields[0].value, nullptr, code);
  if (id == kHeight - 1) dlg_SpinMeasure(dialog, kHeight, &s.fields[1].value, nullptr, code);
}

}  // namespace

// Also runs when the dialog could not be opened, where finish never did. The next opening fetches
// the group anew.
void resetCropPrefs() {
  CropState& s = crop();
  s.kept = nullptr;
  s.working.reset();
  s.current = 0;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Moves the named entries to the front in their order and answers how many there are: "", A, "", B
// becomes A, B and the answer is 2. The write index never passes the read index, so working in
// place loses nothing.
TARVEX_API int32_t dlg_PackCropFormats(CropSize* entries) {
  if (entries == nullptr) return 0;
  int used = 0;
  for (int i = 0; i < DLG_CROP_FORMATS; ++i) {
    CropSize e = entries[i];
    // A hand-edited name that fills its field keeps its first 24 characters.
    e.name[sizeof e.name - 1] = '\0';
    if (e.name[0] == '\0') continue;
    entries[used++] = e;
  }
  // The slots behind the last used entry still hold entries that were moved forward and would show
  // up twice.
  for (int i = used; i < DLG_CROP_FORMATS; ++i) clearEntry(entries[i]);
  return used;
}

// Slots beyond the eleven come out empty. A name that cannot be loaded leaves a nameless entry,
// which refill gives no line and dlg_PackCropFormats drops.
TARVEX_API void dlg_StandardCropFormats(CropSize* out) {
  if (out == nullptr) return;
  for (int i = 0; i < CFG_CROP_SIZES; ++i) {
    out[i] = CropSize{};
    if (i >= 11) continue;
    const Standard& st = kStandards[i];
    if (MSG_LoadString(st.msgid, out[i].name, sizeof out[i].name) == nullptr) out[i].name[0] = '\0';
    out[i].name[sizeof out[i].name - 1] = '\0';
    out[i].unit = st.unit;
    out[i].x = st.x;
    out[i].y = st.y;
  }
}

TARVEX_API INT_PTR DLG_CropPrefProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return initialise(dialog);
    case WM_COMMAND:
      command(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL:
      spin(dialog, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_CropPref(const GuiRef* owner) {
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_OPERATION_MEMORY_LOW, 0) == -1) return 0;
  HWND window = owner != nullptr ? owner->window : nullptr;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "CROPPREFS", window, DLG_CropPrefProc, 0);
  resetCropPrefs();
  SetFocus(nullptr);
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("CROPPREFS"), 0,
                        "croppref", __LINE__);
    return DLG_ERR_DIALOG;
  }
  // Only OK gives 1; Cancel has put the old formats back, so the menus still fit.
  if (result == 1) rebuildMenus();
  return 0;
}

}  // extern "C"
