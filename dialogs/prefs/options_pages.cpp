/* The options dialog's system, crop format and measurement pages: the
 * window mode, speed options, preview size, new layer kind and screen
 * resolution of the system group; the named paper sizes of the utility
 * group (stored in inch, or in cm when typed in cm or mm); the measuring
 * system and custom units of the units group. */
#include <cmath>
#include <cstring>
#include <string>

#include "options_state.h"
#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg::options {
namespace {

// ---- System page ----

constexpr int kPreview = 3011, kDpi = 3030, kLayerKind = 3029, kNormal = 3002, kFull = 3003, kSaveDoc = 3007;

constexpr Control kSystemControls[] = {{3026, 0},  {3013, 12}, {3002, 12}, {3003, 12}, {3015, 13}, {3020, 13},
                                       {3021, 13}, {3022, 13}, {3023, 13}, {3024, 13}, {3007, 14}, {3010, 11},
                                       {3011, 11}, {3028, 0},  {3029, 0},  {3031, 0},  {3030, 0}};
constexpr DlgControlText kSystemTexts[] = {
    {IDOK, 483}, {IDCANCEL, 484}, {3000, 485}, {3001, 486}, {3026, 681}, {3013, 683}, {3002, 684},
    {3003, 685}, {3015, 686},     {3020, 687}, {3021, 688}, {3024, 689}, {3022, 690}, {3023, 691},
    {3007, 692}, {3010, 693},     {3028, 694}, {3031, 695}};

// The speed option boxes and their bits of "Opt Mode".
constexpr struct {
  // The ids and bits do not run in parallel: box 3023 carries 2, the lowest bit, and 3024 carries
  // 32. systemInit and systemStore both walk this table, so a pair changed here changes reading
  // and writing together.
  int id;
  int32_t bit;
} kOptBoxes[] = {{3020, 4}, {3021, 8}, {3022, 16}, {3023, 2}, {3024, 32}};
// The same bit as box 3024 in kOptBoxes; systemStore watches it because it also drives a setting
// of the view and edit group.
constexpr int32_t kFastDisplay = 32;

// The layer kinds of a new layer: text, value, switch.
constexpr struct {
  // The order here is the order of the combo, but rows whose switch is off are left out, so a
  // combo index must go through layerItemValue and never straight into this table.
  uint32_t msgid;
  int value;
  int uiSwitch;
} kLayerKinds[] = {{152, 7, 16}, {150, 4, 19}, {151, 6, 20}, {148, 3, 17}, {153, 8, 18}};

constexpr uint32_t kIntegerFlags = 20;

std::string cutText(HWND dialog, int id) {
  // Reads at most 15 characters, the same limit dlg_CheckIntegerText applies, so the text shown in
  // a refusal is the text that was checked.
  std::string t = itemText(dialog, id, 15);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

// The integer of an edit, or the message, the first page and the focus.
bool integerOf(HWND dialog, int id, uint32_t msgid, int32_t& value) {
  // value is written only when the text passes. On a refusal the first page is brought up before
  // the focus is set, because the edit may sit on a page that is hidden at that moment.
  const std::string text = cutText(dialog, id);
  if (dlg_CheckIntegerText(text.c_str(), &value)) return true;
  MSG_DispInfo(msgid, kIntegerFlags, reinterpret_cast<intptr_t>(text.c_str()), 0);
  switchToIndex(dialog, 0);
  SetFocus(GetDlgItem(dialog, id));
  return false;
}

// ---- Crop page ----

constexpr int kCropList = 3656, kCropName = 3659, kCropWidth = 3662, kCropHeight = 3666;
constexpr int kCropDelete = 3653, kCropStandard = 3654, kCropAdd = 3669, kCropClear = 3652;
constexpr Control kCropControls[] = {{3668, 0}, {3655, 0}, {3656, 0}, {3653, 0}, {3654, 0}, {3657, 0},
                                     {3658, 0}, {3659, 0}, {3660, 0}, {3661, 0}, {3662, 0}, {3663, 0},
                                     {3664, 0}, {3665, 0}, {3666, 0}, {3667, 0}, {3669, 0}, {3652, 0}};
constexpr DlgControlText kCropTexts[] = {{3668, 696}, {3655, 703}, {3653, 701}, {3654, 702}, {3657, 704},
                                         {3658, 705}, {3660, 706}, {3664, 707}, {3669, 700}, {3652, 699}};
constexpr uint32_t kCropFlags = 24;
int filling = 0;  // texts the page sets itself do not count as typing

// Counts instead of setting a flag so that scopes can nest: cropInit holds one while cropShowEntry
// opens and closes its own, and the inner end must not let the outer's remaining texts count as
// typing.
struct Filling {
  Filling() { ++filling; }
  ~Filling() { --filling; }
};

// The name field is read up to its size, so a name that fills it without a terminator stays within
// bounds.
std::string cropName(const CropSize& e) { return fieldText(e.name, sizeof e.name); }

int cropLines(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, kCropList, LB_GETCOUNT, 0, 0)); }

// Loads one entry into the editor and marks it untouched. The mark is cleared last, since setting
// the texts sends change notifications of its own.
void cropShowEntry(HWND dialog, const CropSize& e) {
  State& s = state();
  Filling f;
  SetDlgItemText(dialog, kCropName, cropName(e).c_str());
  // An entry whose unit is neither inch nor cm is shown in dots.
  const uint32_t unit = e.unit == MPL_UNIT_INCH || e.unit == MPL_UNIT_CM ? e.unit : MPL_UNIT_DOTS;
  // A size that is not finite is shown as 0, which cropStoreEntry refuses if the user then tries
  // to keep it.
  s.cropFields[0].value = MeasureValue{unit, std::isfinite(e.x) ? e.x : 0.0};
  s.cropFields[1].value = MeasureValue{unit, std::isfinite(e.y) ? e.y : 0.0};
  dlg_ShowMeasure(dialog, kCropWidth, &s.cropFields[0].value, nullptr);
  dlg_ShowMeasure(dialog, kCropHeight, &s.cropFields[1].value, nullptr);
  s.cropTouched = false;
}

// Entries without a name get no line. A list line therefore equals a table index only while the
// table has no gaps, which cropInit and the delete command see to. The reset also drops the
// selection, so callers select again afterwards.
void cropRefill(HWND dialog) {
  State& s = state();
  SendDlgItemMessage(dialog, kCropList, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < DLG_CROP_FORMATS; ++i)
    if (const std::string n = cropName(s.cropWork.cropSizes[i]); !n.empty())
      SendDlgItemMessage(dialog, kCropList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

// The first match wins, and names compare exactly, case included. An empty name matches the first
// free entry.
int cropEntryNamed(const std::string& name) {
  const State& s = state();
  for (int i = 0; i < DLG_CROP_FORMATS; ++i)
    if (cropName(s.cropWork.cropSizes[i]) == name) return i;
  return -1;
}

std::string cropLine(HWND dialog, int line) {
  char text[64] = {};
  // LB_GETTEXT takes no buffer size, so the length is asked first: 63 characters and the
  // terminator just fit. For a line that does not exist the length is LB_ERR, which passes this
  // test, and the failed read then leaves the text empty.
  if (SendDlgItemMessage(dialog, kCropList, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0) >= 64) return {};
  SendDlgItemMessage(dialog, kCropList, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
  return text;
}

void cropClearEditor(HWND dialog) {
  CropSize empty{};
  // Leaves the editor empty, in inch and untouched, so storing right after a clear does nothing.
  empty.unit = MPL_UNIT_INCH;
  cropShowEntry(dialog, empty);
}

// Returns 0 so that cropStoreEntry can report and leave in one statement.
int cropRefuse(uint32_t msgid) {
  MSG_DispInfo(msgid, kCropFlags, 0, 0);
  return 0;
}

// The editor's entry into the working table: 1 (also when it was not
// touched), or 0 after a message with the table unchanged.
int cropStoreEntry(HWND dialog) {
  State& s = state();
  if (!s.cropTouched) return 1;
  // The name is cut to what the record can hold before it is looked up; otherwise a long name
  // would never match its own stored form and would be added again.
  const std::string name = itemText(dialog, kCropName, 79).substr(0, sizeof(CropSize::name) - 1);
  if (name.find_first_not_of(' ') == std::string::npos) return cropRefuse(MSG_CROP_INCOMPLETE);
  const int n = cropLines(dialog);
  if (n >= DLG_CROP_FORMATS) return cropRefuse(MSG_CROP_TOO_MANY);
  // An existing name keeps its place and gets the new size. Only a new name looks for the first
  // entry without a name.
  int position = cropEntryNamed(name);
  if (position < 0) {
    position = 0;
    while (position < DLG_CROP_FORMATS && !cropName(s.cropWork.cropSizes[position]).empty()) ++position;
    if (position >= DLG_CROP_FORMATS) return cropRefuse(MSG_CROP_TOO_MANY);
  }
  const MeasureValue w = s.cropFields[0].value, h = s.cropFields[1].value;
  // A zero in either direction counts as not filled in, so this comes before the range check,
  // which would let 0 pass.
  if (w.value == 0.0 || h.value == 0.0) return cropRefuse(MSG_CROP_INCOMPLETE);
  // The width's unit decides for both sides. 210 mm by 297 mm becomes cm and is stored as 21 by
  // 29.7; a width in dots keeps dots; any other unit ends as inch. The height is converted to the
  // same unit because an entry has room for only one.
  uint32_t unit = MPL_UNIT_INCH;
  if (w.unit == MPL_UNIT_CM || w.unit == MPL_UNIT_MM) unit = MPL_UNIT_CM;
  if (w.unit == MPL_UNIT_DOTS) unit = MPL_UNIT_DOTS;
  MeasureValue wc{unit, 0.0}, hc{unit, 0.0};
  if (MPL_XlatMEAStoMEAS(&w, &wc, nullptr) != 0 || MPL_XlatMEAStoMEAS(&h, &hc, nullptr) != 0)
    return cropRefuse(MSG_CROP_BAD_SIZE);
  // Written as a negated range so that NaN is refused too, since every comparison with it is
  // false.
  if (!(wc.value >= 0.0 && wc.value <= 64000.0 && hc.value >= 0.0 && hc.value <= 64000.0))
    return cropRefuse(MSG_CROP_BAD_SIZE);
  // Nothing in the table is touched before this point; every refusal has to stay above it.
  CropSize& e = s.cropWork.cropSizes[position];
  setField(e.name, sizeof e.name, name);
  e.unit = unit;
  e.x = wc.value;
  e.y = hc.value;
  s.changed = true;
  cropRefill(dialog);
  // The refill dropped the selection, so the line is found again by name. If it is not found the
  // result is -1, which cropReselect raises to 0.
  s.cropCurrent = static_cast<int>(SendDlgItemMessage(dialog, kCropList, LB_FINDSTRINGEXACT,
                                                      static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())));
  // Reloads the editor from the stored entry, which shows the converted values and clears
  // cropTouched, so a later store does not enter the same size twice.
  cropReselect(dialog);
  return 1;
}

// ---- Measurement page ----

constexpr int kSystems = 3701;
// Rows of the three custom units. Around each factor edit the spin is the id minus 1 and the unit
// combo the id plus 1, as on the crop page.
constexpr int kNameEdits[3] = {3704, 3713, 3723};
constexpr int kFactorEdits[3] = {3707, 3716, 3726};
constexpr Control kMeasureControls[] = {
    {3732, 0}, {3700, 0}, {3701, 0}, {3702, 0}, {3703, 0}, {3704, 0}, {3705, 0}, {3706, 0},
    {3707, 0}, {3708, 0}, {3712, 0}, {3713, 0}, {3714, 0}, {3715, 0}, {3716, 0}, {3717, 0},
    {3722, 0}, {3723, 0}, {3724, 0}, {3725, 0}, {3726, 0}, {3727, 0}};
constexpr DlgControlText kMeasureTexts[] = {{3732, 494}, {3700, 492}, {3702, 493}};

// A custom unit's size is kept as a number in a base unit; this pair of helpers passes it through
// the measure controls as one value and back.
MeasureValue factorOf(const CustomUnit& u) { return MeasureValue{u.baseUnit, u.factor}; }
void setFactor(CustomUnit& u, const MeasureValue& m) {
  u.baseUnit = m.unit;
  u.factor = m.value;
}

}  // namespace

// ---- System page ----

void systemInit(HWND dialog) {
  State& s = state();
  // Setting the preview and resolution texts below sends change notifications; while this lives
  // systemCommand ignores them, so opening the dialog does not mark it changed.
  Filling f;
  for (const DlgControlText& t : kSystemTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  SendDlgItemMessage(dialog, kLayerKind, CB_RESETCONTENT, 0, 0);
  s.layerItemCount = 0;
  // Stays -1 when the stored kind is not among those offered. The combo then shows no selection,
  // and systemStore leaves newLayerType as it was.
  int selected = -1;
  for (const auto& k : kLayerKinds) {
    if (!on(k.uiSwitch)) continue;
    dlg_AddComboItemText(dialog, kLayerKind, k.msgid);
    if (k.value == s.system.newLayerType) selected = s.layerItemCount;
    s.layerItemValue[s.layerItemCount++] = k.value;
  }
  SendDlgItemMessage(dialog, kLayerKind, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetDlgItemText(dialog, kPreview, std::to_string(s.system.previewImageSize).c_str());
  SetDlgItemText(dialog, kDpi, std::to_string(s.system.dpi).c_str());
  // All controls are enabled first so that the switch rules on the next line start from the same
  // state at every initialisation.
  for (const Control& c : kSystemControls) EnableWindow(GetDlgItem(dialog, c.id), TRUE);
  enableBySwitch(dialog, kSystemControls, static_cast<int>(std::size(kSystemControls)));
  // An unset mode is treated as normal. Any other value besides 1 and 2 leaves both buttons
  // unchecked, and systemStore then keeps it.
  if (s.system.viewMode == 0) s.system.viewMode = 1;
  CheckDlgButton(dialog, kNormal, s.system.viewMode == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFull, s.system.viewMode == 2 ? BST_CHECKED : BST_UNCHECKED);
  for (const auto& b : kOptBoxes)
    CheckDlgButton(dialog, b.id, (s.system.optMode & b.bit) != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSaveDoc, on(14) && s.system.saveDocPrefs != 0 ? BST_CHECKED : BST_UNCHECKED);
  fillPageList(dialog);
  switchToIndex(dialog, s.currentIndex);
}

void systemShow(HWND dialog, bool visible) {
  showControls(dialog, kSystemControls, static_cast<int>(std::size(kSystemControls)), visible);
}

// Only notes that something changed; the values stay in the controls until systemStore reads them.
void systemCommand(HWND, int id, int) {
  if (filling != 0) return;
  switch (id) {
    case 3002:
    case 3003:
    case 3007:
    case 3011:
    case 3020:
    case 3021:
    case 3022:
    case 3023:
    case 3024:
    case 3029:
    case 3030:
      state().changed = true;
      return;
    default:
      return;
  }
}

// Reads the controls into the working copy and hands the group over only at the end. When the
// resolution is refused, the new preview size is already in the working copy but the group has not
// been set.
bool systemStore(HWND dialog, bool save) {
  State& s = state();
  SystemPrefs& r = s.system;
  int32_t preview = 0, dpi = 0;
  if (!integerOf(dialog, kPreview, MSG_PREVIEW_SIZE_INTEGER, preview)) return false;
  r.previewImageSize = preview;
  if (!integerOf(dialog, kDpi, MSG_DPI_INTEGER, dpi)) return false;
  r.dpi = dpi;
  const LRESULT item = SendDlgItemMessage(dialog, kLayerKind, CB_GETCURSEL, 0, 0);
  if (item >= 0 && item < s.layerItemCount) r.newLayerType = s.layerItemValue[item];
  if (IsDlgButtonChecked(dialog, kNormal) == BST_CHECKED) r.viewMode = 1;
  if (IsDlgButtonChecked(dialog, kFull) == BST_CHECKED) r.viewMode = 2;
  // Rebuilt from the boxes alone: 3020 and 3024 checked give 4 + 32 = 36. A bit without a box in
  // kOptBoxes does not survive.
  r.optMode = 0;
  for (const auto& b : kOptBoxes)
    if (IsDlgButtonChecked(dialog, b.id) == BST_CHECKED) r.optMode |= b.bit;
  r.saveDocPrefs = IsDlgButtonChecked(dialog, kSaveDoc) == BST_CHECKED ? 1 : 0;
  // Compared with the start state because r.optMode has just been overwritten. The view and edit
  // group is fetched only when this bit differs.
  const bool fastNow = (r.optMode & kFastDisplay) != 0, fastBefore = (s.systemStart.optMode & kFastDisplay) != 0;
  if (fastNow != fastBefore)
    if (auto* view = static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); view != nullptr) {
      if (fastNow) {
        // A sample value that is already nonzero is kept; only 0 is raised to 1.
        if (view->sample == 0) view->sample = 1;
        CFG_SetDefaults(CFG_GROUP_VIEWEDIT, view, save ? 1 : 0);
      } else {
        if (view->sample != 0) view->sample = 0;
        CFG_SetDefaults(CFG_GROUP_VIEWEDIT, view, 1);
      }
    }
  HCURSOR old = save ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr;
  CFG_SetDefaults(CFG_GROUP_SYSTEM, &r, 1);
  if (save) SetCursor(old);
  return true;
}

void systemRestore() {
  State& s = state();
  // Compares the bytes of the whole record, so the group is set back only if the working copy
  // differs from the start state.
  if (std::memcmp(&s.system, &s.systemStart, sizeof s.system) != 0)
    CFG_SetDefaults(CFG_GROUP_SYSTEM, &s.systemStart, 0);
}

// ---- Crop page ----

void cropEnableEditor(HWND dialog) {
  for (int id : {3657, 3658, 3659, 3652, 3654}) EnableWindow(GetDlgItem(dialog, id), TRUE);
  dlg_EnableMeasure(dialog, kCropWidth, TRUE, TRUE);
  dlg_EnableMeasure(dialog, kCropHeight, TRUE, TRUE);
  // Delete is the one control that depends on the list, so this has to run again whenever lines
  // may have been added.
  EnableWindow(GetDlgItem(dialog, kCropDelete), cropLines(dialog) > 0);
}

void cropInit(HWND dialog) {
  State& s = state();
  Filling f;
  dlg_StandardCropFormats(s.builtin);
  for (const DlgControlText& t : kCropTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  dlg_FillUnitCombo(dialog, kCropWidth + 1, 75);
  dlg_FillUnitCombo(dialog, kCropHeight + 1, 75);
  SendDlgItemMessage(dialog, kCropName, EM_LIMITTEXT, sizeof(CropSize::name) - 1, 0);
  s.utility = static_cast<UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
  if (s.utility != nullptr) {
    // Closes the gaps in the library's record before it is copied, so that the working table's
    // indices agree with the list lines. The delete command depends on that.
    dlg_PackCropFormats(s.utility->cropSizes);
    s.cropWork = *s.utility;
  }
  cropRefill(dialog);
  SendDlgItemMessage(dialog, kCropList, LB_SETCURSEL, 0, 0);
  cropEnableEditor(dialog);
  s.cropCurrent = 0;
  cropShowEntry(dialog, s.cropWork.cropSizes[0]);
}

void cropShow(HWND dialog, bool visible) {
  showControls(dialog, kCropControls, static_cast<int>(std::size(kCropControls)), visible);
}

// Brings cropCurrent into the range of the list, selects that line and loads its entry. After the
// last of 5 lines is deleted, cropCurrent 4 becomes 3. An empty list leaves the editor's contents
// alone.
void cropReselect(HWND dialog) {
  State& s = state();
  const int n = cropLines(dialog);
  if (n < 1) {
    s.cropCurrent = 0;
    return;
  }
  if (s.cropCurrent < 0) s.cropCurrent = 0;
  if (s.cropCurrent > n - 1) s.cropCurrent = n - 1;
  SendDlgItemMessage(dialog, kCropList, LB_SETCURSEL, static_cast<WPARAM>(s.cropCurrent), 0);
  if (const int e = cropEntryNamed(cropLine(dialog, s.cropCurrent)); e >= 0)
    cropShowEntry(dialog, s.cropWork.cropSizes[e]);
}

void cropCommand(HWND dialog, int id, int code) {
  State& s = state();
  switch (id) {
    case kCropList:
      if (code != kSelChange) return;
      cropEnableEditor(dialog);
      s.cropCurrent = static_cast<int>(SendDlgItemMessage(dialog, kCropList, LB_GETCURSEL, 0, 0));
      if (const int e = cropEntryNamed(cropLine(dialog, s.cropCurrent)); e >= 0)
        cropShowEntry(dialog, s.cropWork.cropSizes[e]);
      return;
    case kCropName:
      // Only typing counts here; a name set by cropShowEntry arrives with filling above 0.
      if (filling == 0) s.cropTouched = true;
      return;
    case kCropWidth:
    case kCropHeight:
      dlg_EditMeasure(dialog, id, &s.cropFields[id == kCropWidth ? 0 : 1].value, nullptr, code);
      if (filling == 0) s.changed = s.cropTouched = true;
      return;
    case kCropWidth + 1:
    case kCropHeight + 1:
      if (dlg_LinkedUnitChange(dialog, id - 1, s.cropFields, nullptr, code) && filling == 0) s.changed = true;
      return;
    case kCropClear:
      cropEnableEditor(dialog);
      cropClearEditor(dialog);
      SetFocus(GetDlgItem(dialog, kCropName));
      return;
    case kCropDelete: {
      cropEnableEditor(dialog);
      const LRESULT line = SendDlgItemMessage(dialog, kCropList, LB_GETCURSEL, 0, 0);
      if (line < 0 || line >= DLG_CROP_FORMATS) return;
      SendDlgItemMessage(dialog, kCropList, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
      CropSize* e = s.cropWork.cropSizes;
      for (int i = static_cast<int>(line); i + 1 < DLG_CROP_FORMATS; ++i) e[i] = e[i + 1];
      for (int i = cropLines(dialog); i < DLG_CROP_FORMATS; ++i) e[i] = CropSize{};
      // cropEnableEditor ran before the line was removed and still counted it, so the button is
      // switched off here.
      if (cropLines(dialog) == 0) EnableWindow(GetDlgItem(dialog, kCropDelete), FALSE);
      s.changed = true;
      cropReselect(dialog);
      return;
    }
    case kCropStandard:
      SendDlgItemMessage(dialog, kCropList, LB_RESETCONTENT, 0, 0);
      for (int i = 0; i < 11; ++i)
        SendDlgItemMessage(dialog, kCropList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.builtin[i].name));
      cropEnableEditor(dialog);
      // The table must be replaced before cropReselect, which looks up the selected line's name in
      // it. The entries after the 11 standard ones are blanked.
      for (int i = 0; i < DLG_CROP_FORMATS; ++i) s.cropWork.cropSizes[i] = i < 11 ? s.builtin[i] : CropSize{};
      cropReselect(dialog);
      s.changed = true;
      return;
    case kCropAdd:
      cropStoreEntry(dialog);
      s.changed = true;
      return;
    default:
      return;
  }
}

void cropSpin(HWND dialog, int id, int code) {
  State& s = state();
  // Turns the spin's id into its measure: 3661 drives field 0 and 3665 drives field 1.
  if (id != kCropWidth - 1 && id != kCropHeight - 1) return;
  if (dlg_SpinMeasure(dialog, id + 1, &s.cropFields[id == kCropWidth - 1 ? 0 : 1].value, nullptr, code))
    s.changed = s.cropTouched = true;
}

bool cropStore(HWND dialog, bool save) {
  State& s = state();
  // An entry still in the editor is taken into the table first. If it is refused, the group is not
  // set.
  if (cropStoreEntry(dialog)) CFG_SetDefaults(CFG_GROUP_UTILITY, &s.cropWork, save ? 1 : 0);
  // The store may have added the first line, so the delete button is brought up to date.
  if (save) cropEnableEditor(dialog);
  return true;
}

void cropRestore() {
  State& s = state();
  // Without a record from cropInit there is nothing to put back.
  if (s.utility == nullptr) return;
  *s.utility = s.utilityBackup;
  CFG_SetDefaults(CFG_GROUP_UTILITY, s.utility, 1);
}

// ---- Measurement page ----

void measureInit(HWND dialog) {
  State& s = state();
  Filling f;
  s.units = static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  for (const DlgControlText& t : kMeasureTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  SendDlgItemMessage(dialog, kSystems, CB_RESETCONTENT, 0, 0);
  // The messages are added so that the line number is the stored value of units, 0 to 2;
  // measureCommand writes the line number straight back.
  for (uint32_t msg : {2620u, 2619u, 2618u}) dlg_AddComboItemText(dialog, kSystems, msg);
  for (int e : kFactorEdits) dlg_FillUnitCombo(dialog, e + 1, 23);
  for (int e : kNameEdits) SendDlgItemMessage(dialog, e, EM_LIMITTEXT, sizeof(CustomUnit::name) - 1, 0);
  // The other functions of this page make the same test, as the record is edited in place and
  // there is no working copy to fall back on.
  if (s.units == nullptr) return;
  // A stored value above 2 has no line, and -1 clears the selection.
  SendDlgItemMessage(dialog, kSystems, CB_SETCURSEL, s.units->units <= 2 ? s.units->units : static_cast<WPARAM>(-1),
                     0);
  for (int i = 0; i < 3; ++i) {
    const CustomUnit& u = s.units->custom[i];
    const std::string name = fieldText(u.name, sizeof u.name);
    // A unit without a name is treated as not defined, and its row stays blank.
    if (name.empty()) continue;
    SetDlgItemText(dialog, kNameEdits[i], name.c_str());
    MeasureValue m = factorOf(u);
    dlg_ShowMeasureKeepUnit(dialog, kFactorEdits[i], &m, nullptr);
  }
}

void measureShow(HWND dialog, bool visible) {
  showControls(dialog, kMeasureControls, static_cast<int>(std::size(kMeasureControls)), visible);
}

void measureCommand(HWND dialog, int id, int code) {
  State& s = state();
  if (s.units == nullptr) return;
  if (id == kSystems) {
    if (code != kSelChange) return;
    const LRESULT i = SendDlgItemMessage(dialog, kSystems, CB_GETCURSEL, 0, 0);
    if (i >= 0 && i <= 2) {
      s.units->units = static_cast<uint16_t>(i);
      s.changed = true;
    }
    return;
  }
  for (int row = 0; row < 3; ++row) {
    CustomUnit& u = s.units->custom[row];
    // The helpers work on a copy, which goes back into the record only when they report a change.
    MeasureValue m = factorOf(u);
    if (id == kNameEdits[row]) {
      char name[sizeof u.name] = {};
      if (dlg_EditText(dialog, id, name, sizeof name, code)) {
        setField(u.name, sizeof u.name, name);
        s.changed = true;
      }
    } else if (id == kFactorEdits[row]) {
      if (dlg_EditMeasure(dialog, id, &m, nullptr, code)) {
        setFactor(u, m);
        s.changed = true;
      }
    } else if (id == kFactorEdits[row] + 1) {
      // The helper is given the id of the factor edit, not that of the combo that sent the
      // command.
      if (dlg_UnitChange(dialog, kFactorEdits[row], &m, nullptr, code)) {
        setFactor(u, m);
        s.changed = true;
      }
    }
  }
}

void measureSpin(HWND dialog, int id, int code) {
  State& s = state();
  if (s.units == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    if (id != kFactorEdits[row] - 1) continue;
    MeasureValue m = factorOf(s.units->custom[row]);
    if (dlg_SpinMeasure(dialog, kFactorEdits[row], &m, nullptr, code)) {
      setFactor(s.units->custom[row], m);
      s.changed = true;
    }
  }
}

bool measureStore(HWND, bool save) {
  State& s = state();
  if (s.units == nullptr) return true;
  HCURSOR old = save ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr;
  // The edits are already in this record; the call hands the same record back to the
  // configuration.
  CFG_SetDefaults(CFG_GROUP_UNITS, s.units, 1);
  if (save) SetCursor(old);
  return true;
}

void measureRestore() {
  State& s = state();
  // An unchanged record is left alone, so a cancel without edits does not set the group again.
  if (s.units == nullptr || std::memcmp(s.units, &s.unitsBackup, sizeof s.unitsBackup) == 0) return;
  *s.units = s.unitsBackup;
  CFG_SetDefaults(CFG_GROUP_UNITS, s.units, 0);
}

}  // namespace tarvex::dlg::options
