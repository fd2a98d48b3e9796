/* Locale preferences: the measuring system in which lengths are shown and
 * three custom length units (a name and its size in a base unit) of the
 * units group, edited in place. Cancel puts back what the group held when
 * the dialog opened, in memory; Save and OK write the file. */
#include <cstring>

#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"

namespace tarvex::dlg {
namespace {

// Edits the units group directly in the configuration's record, which LocaleState points at.
// initialise copies the record to start before anything is shown; command and spin then write each
// accepted change straight into the record and set modified. OK stores only when modified is set,
// while Cancel compares the record with start and puts start back if they differ. The three custom
// units are tied to their controls by row, with the unit list one id above each size field and the
// spin bar one below.
constexpr int kSystems = 3701;
constexpr int kSave = 3730;
constexpr int kReload = 3731;
constexpr int32_t kHelpLocale = 1136;
constexpr uint32_t kUnitMask = 23;
// Element i here and in kSizeEdits belongs to custom[i] of the record.
constexpr int kNameEdits[3] = {3704, 3713, 3723};
constexpr int kSizeEdits[3] = {3707, 3716, 3726};
// The position in the list is the number stored in units, so reordering these would change the
// meaning of stored settings.
constexpr uint32_t kSystemNames[3] = {2620, 2619, 2618};  // "Metrisch", "Imperial", "Standard"
constexpr size_t kNameSize = sizeof(CustomUnit::name);

const DlgControlText kTexts[] = {{IDOK, 483},  {IDCANCEL, 484}, {kSave, 485},
                                 {kReload, 487}, {3700, 492},  {3702, 493}};

// One dialog at a time: the group's record, its fields as they were at the
// opening and whether anything was changed since the last write.
struct LocaleState {
  // Borrowed from the configuration. While it is null, OK and Cancel still close the dialog and
  // the other commands do nothing.
  UnitsPrefs* record = nullptr;
  UnitsPrefs start{};
  bool modified = false;
};

LocaleState& locale() {
  static LocaleState s;
  return s;
}

// With setSize, turns a custom unit into the form the shared measure functions edit and back. The
// callers edit such a copy and write it back only when the function reports a change.
MeasureValue sizeOf(const CustomUnit& unit) {
  MeasureValue m{};
  m.unit = unit.baseUnit;
  m.value = unit.factor;
  return m;
}

void setSize(CustomUnit& unit, const MeasureValue& m) {
  unit.baseUnit = m.unit;
  unit.factor = m.value;
}

// Names are compared as text. Factors are compared bit by bit, so a NaN equals itself and does not
// look like a change, while 0.0 and -0.0 count as different.
bool sameRecord(const UnitsPrefs& a, const UnitsPrefs& b) {
  if (a.units != b.units) return false;
  for (int i = 0; i < 3; ++i) {
    if (fieldText(a.custom[i].name, kNameSize) != fieldText(b.custom[i].name, kNameSize)) return false;
    if (a.custom[i].baseUnit != b.custom[i].baseUnit) return false;
    if (std::memcmp(&a.custom[i].factor, &b.custom[i].factor, sizeof(double)) != 0) return false;
  }
  return true;
}

void showValues(HWND dialog, void*) {
  const UnitsPrefs* r = locale().record;
  if (r == nullptr) return;
  // A hand-edited system outside the list selects nothing.
  SendDlgItemMessage(dialog, kSystems, CB_SETCURSEL, r->units <= 2 ? r->units : static_cast<WPARAM>(-1), 0);
  for (int i = 0; i < 3; ++i) {
    const CustomUnit& unit = r->custom[i];
    const std::string name = fieldText(unit.name, kNameSize);
    // A unit without a name is taken as unused, and neither its name nor its size is put into the
    // controls.
    if (name.empty()) continue;
    SetDlgItemText(dialog, kNameEdits[i], name.c_str());
    MeasureValue m = sizeOf(unit);
    dlg_ShowMeasureKeepUnit(dialog, kSizeEdits[i], &m, nullptr);
  }
}

// The lists need their lines before showValues can select one of them. The name fields take one
// character less than the record's field, leaving room for the terminator.
void fillLists(HWND dialog, void*) {
  SendDlgItemMessage(dialog, kSystems, CB_RESETCONTENT, 0, 0);
  for (uint32_t msg : kSystemNames) dlg_AddComboItemText(dialog, kSystems, msg);
  for (int edit : kSizeEdits) dlg_FillUnitCombo(dialog, edit + 1, kUnitMask);
  for (int edit : kNameEdits) SendDlgItemMessage(dialog, edit, EM_LIMITTEXT, kNameSize - 1, 0);
}

const DlgInitSteps kSteps = {kHelpLocale, 482, kTexts, static_cast<int32_t>(std::size(kTexts)), fillLists,
                             showValues};

INT_PTR initialise(HWND dialog) {
  LocaleState& s = locale();
  s.record = static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  if (s.record != nullptr) s.start = *s.record;
  const INT_PTR answer = dlg_InitDialog(dialog, &kSteps, s.record);
  // Filling the controls sends notifications that pass through command like typing, so the flag is
  // cleared only after that.
  s.modified = false;
  return answer;
}

// The row of a control of the custom unit rows: 0-2, or -1.
int rowOf(int id, const int (&ids)[3]) {
  for (int i = 0; i < 3; ++i)
    if (ids[i] == id) return i;
  return -1;
}

void command(HWND dialog, int id, int code) {
  LocaleState& s = locale();
  UnitsPrefs* r = s.record;
  // Cancel and OK come before the null test, so the dialog can be closed even when the group could
  // not be had.
  if (id == IDCANCEL) {
    // Comparing with start, not asking modified, catches changes that Save has already written and
    // for which it cleared the flag.
    if (r != nullptr && !sameRecord(*r, s.start)) {
      *r = s.start;
      CFG_SetDefaults(CFG_GROUP_UNITS, r, 0);
    }
    EndDialog(dialog, 0);
    return;
  }
  if (id == IDOK) {
    // Right after a Save there is nothing left to write, so OK just closes.
    if (s.modified && r != nullptr) CFG_SetDefaults(CFG_GROUP_UNITS, r, 1);
    EndDialog(dialog, 1);
    return;
  }
  if (r == nullptr) return;
  if (id == kSave) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CFG_SetDefaults(CFG_GROUP_UNITS, r, 1);
    SetCursor(old);
    s.modified = false;
    return;
  }
  if (id == kReload) {
    // The pointer is taken anew from the answer; a null answer keeps the old record and display.
    // start is left alone, so Cancel still goes back to the opening and not to the reloaded
    // values.
    if (const auto* fresh = static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 1)); fresh != nullptr) {
      s.record = const_cast<UnitsPrefs*>(fresh);
      showValues(dialog, nullptr);
    }
    s.modified = false;
    return;
  }
  if (id == kSystems) {
    if (code != kSelChange) return;
    const LRESULT i = SendDlgItemMessage(dialog, kSystems, CB_GETCURSEL, 0, 0);
    // With no selection the index is negative, and the stored system stays.
    if (i >= 0 && i <= 2) {
      r->units = static_cast<uint16_t>(i);
      s.modified = true;
    }
    return;
  }
  if (const int row = rowOf(id, kNameEdits); row >= 0) {
    char name[kNameSize] = {};
    if (dlg_EditText(dialog, id, name, sizeof name, code)) {
      setField(r->custom[row].name, kNameSize, name);
      s.modified = true;
    }
    return;
  }
  if (const int row = rowOf(id, kSizeEdits); row >= 0) {
    MeasureValue m = sizeOf(r->custom[row]);
    if (dlg_EditMeasure(dialog, id, &m, nullptr, code)) {
      setSize(r->custom[row], m);
      s.modified = true;
    }
    return;
  }
  // Finds the row by its unit list, one id above the size field: 3708 belongs to field 3707, row
  // 0.
  for (int row = 0; row < 3; ++row) {
    if (id != kSizeEdits[row] + 1) continue;
    MeasureValue m = sizeOf(r->custom[row]);
    if (dlg_UnitChange(dialog, kSizeEdits[row], &m, nullptr, code)) {
      setSize(r->custom[row], m);
      s.modified = true;
    }
    return;
  }
}

// Finds the row by its spin bar, one id below the size field: 3715 belongs to field 3716, row 1.
void spin(HWND dialog, HWND bar, int code) {
  LocaleState& s = locale();
  if (s.record == nullptr) return;
  const int id = GetDlgCtrlID(bar);
  for (int row = 0; row < 3; ++row) {
    if (id != kSizeEdits[row] - 1) continue;
    MeasureValue m = sizeOf(s.record->custom[row]);
    if (dlg_SpinMeasure(dialog, kSizeEdits[row], &m, nullptr, code)) {
      setSize(s.record->custom[row], m);
      s.modified = true;
    }
  }
}

}  // namespace

void resetLocalePrefs() { locale() = LocaleState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_LocalePrefsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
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

TARVEX_API int32_t DLG_LocalePrefsDialog(const GuiRef* owner) {
  HWND window = owner != nullptr ? owner->window : nullptr;
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "LocalePrefs", window, DLG_LocalePrefsDialogProc, 0);
  // The window that had the focus may have been destroyed in the meantime, so its handle is tested
  // first.
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  locale().record = nullptr;
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("LocalePrefs"), 0,
                        "locapref", 68);
    return DLG_ERR_DIALOG;
  }
  // OK and Cancel both answer 0; only a dialog that could not be opened gives an error status.
  return 0;
}

}  // extern "C"
