/* Measurement fields: a length or resolution edited as a number in an edit
 * control with its unit in a combo box beside it, a spin that steps to
 * round numbers and a label. Showing converts into the preferred measuring
 * system unless the field keeps its unit; a new unit converts the number;
 * typed text is taken over when the edit loses the focus, within the
 * field's limits. */
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kit_state.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex22.h"

using tarvex::dlg::kit;

namespace {

// A combo's selection change and a spin's line down are both 1, so the code alone can't tell them
// apart. The dialog must pick the handler by the control that sent the message.
constexpr int32_t kCodeSelChange = 1;
constexpr int32_t kCodeLineUp = 0;
constexpr int32_t kCodeLineDown = 1;
constexpr int32_t kCodeSetFocus = 256;
constexpr int32_t kCodeKillFocus = 512;
constexpr int32_t kCodeChange = 768;
constexpr int kTextSize = 81;   // the typed number: at most 80 characters
constexpr int kNameSize = 81;   // a unit name in the combo
// A remainder up to this size counts as already on a step, so that rounding noise from a
// conversion doesn't cost a spin click.
constexpr double kRoundEnough = 0.00001;
constexpr const char* kBlank = " ";

// The standard length limits (dots) and resolution minimum.
constexpr MeasureValue kLengthMin{MPL_UNIT_DOTS, 0.0};
constexpr MeasureValue kLengthMax{MPL_UNIT_DOTS, 4096.0};
constexpr MeasureValue kResolutionMin{1, 0.0};

bool isResolution(int32_t flags) { return (flags & DLG_MEASURE_RESOLUTION) != 0; }
// A marker's number means nothing, so test for one before converting or calculating with a value.
bool isMarker(const MeasureValue& v) { return v.unit == DLG_UNIT_UNASSIGNED || v.unit == DLG_UNIT_SEVERAL; }

const char* unitName(uint32_t unit, int32_t flags) {
  return isResolution(flags) ? MPL_XlatRESNtoSTR(unit) : MPL_XlatUNITStoSTR(unit);
}

// The value converted into another unit (lengths or resolutions).
MeasureValue convert(const MeasureValue& from, uint32_t unit, const MapRecord* map, int32_t flags) {
  // An equal unit skips the library, so the number comes back unchanged however often a value is
  // shown again.
  if (from.unit == unit) return from;
  MeasureValue to{unit, 0.0};
  if (isResolution(flags))
    MPL_XlatRESNtoRESN(&from, &to, map);
  else
    MPL_XlatMEAStoMEAS(&from, &to, map);
  return to;
}

// The combo item whose text is exactly the name, or -1.
int findItem(HWND dialog, int32_t combo, const char* name) {
  // A missing combo answers 0 and a failed one -1. Either way the loop doesn't run and the result
  // is -1.
  const LRESULT count = SendDlgItemMessage(dialog, combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. It leaves out the end
    // byte: 80 characters still fit, 81 are skipped.
    if (SendDlgItemMessage(dialog, combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= kNameSize) continue;
    char item[kNameSize] = {};
    SendDlgItemMessage(dialog, combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::strcmp(item, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The measuring system the user prefers: 0 metric, 1 imperial.
int preferredSystem() {
  const auto* units = static_cast<const UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  const int choice = units != nullptr ? units->units : 0;
  // Choice 2 leaves the decision to the session preferences. Missing preferences and unknown
  // choices give metric.
  if (choice != 2) return choice == 1 ? 1 : 0;
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  return session != nullptr && session->measureSystem != 0 ? 1 : 0;
}

// The unit a value is shown in under the preferred system.
uint32_t preferredUnit(uint32_t unit, int32_t flags) {
  // Units that already belong to the system stay as they are: millimetres remain millimetres under
  // metric, while inches and feet become centimetres. Units in neither group, such as dots, pass
  // through.
  const bool imperial = preferredSystem() == 1;
  if (isResolution(flags)) {
    if (imperial && (unit == 2 || unit == 3 || unit == 4)) return 1;
    if (!imperial && (unit == 1 || unit == 5)) return 2;
    return unit;
  }
  if (imperial && (unit == MPL_UNIT_CM || unit == MPL_UNIT_MM || unit == MPL_UNIT_M)) return MPL_UNIT_INCH;
  if (!imperial && (unit == MPL_UNIT_INCH || unit == MPL_UNIT_FOOT)) return MPL_UNIT_CM;
  return unit;
}

// Writes the number alone; the unit is the combo's part. Setting the text makes a single-line edit
// send its change notification, so a dialog that forwards it to dlg_EditMeasureEx sets
// measureTyped from here too.
void showNumber(HWND dialog, int32_t id, const MeasureValue& value) {
  char text[kTextSize + 48] = {};
  MPL_XlatMEAStoSTR(&value, text);
  SetDlgItemText(dialog, id, text);
}

void showBlank(HWND dialog, int32_t id) {
  SetDlgItemText(dialog, id, kBlank);
  // Removing the selection also clears the combo's text, so the blank has to be written after it.
  SendDlgItemMessage(dialog, id + 1, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetDlgItemText(dialog, id + 1, kBlank);
}

// The number and its unit's name selected in the combo; both blank when
// the combo has no such unit (the value is kept).
void showInField(HWND dialog, int32_t id, const MeasureValue& value, int32_t flags) {
  const int item = findItem(dialog, id + 1, unitName(value.unit, flags));
  if (item < 0) {
    showBlank(dialog, id);
    return;
  }
  showNumber(dialog, id, value);
  SendDlgItemMessage(dialog, id + 1, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

// A marker turns into nought inches, shown.
void claimMarker(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map, int32_t flags) {
  *value = MeasureValue{MPL_UNIT_INCH, 0.0};
  // Unless the unit is kept, showing converts at once, so under metric a length ends up stored as
  // nought centimetres. The caller's value is a real one from here on.
  dlg_ShowMeasureEx(dialog, id, value, map, flags);
}

// The step of the spin in a unit, 0 for none.
double stepOf(uint32_t unit, int32_t flags) {
  // Both tables are indexed by the unit's number and must cover 0 to 5, the range tested below.
  static constexpr double kLength[] = {1, 0.25, 1, 1, 0.1, 0.1};
  static constexpr double kResolution[] = {1, 5, 5, 1, 1, 50};
  if (unit <= 5) return isResolution(flags) ? kResolution[unit] : kLength[unit];
  if (unit <= MPL_UNIT_CUSTOM3) return 1;
  return 0;
}

// The typed text taken over on the loss of the focus, within the limits.
int32_t takeTypedText(HWND dialog, int32_t id, MeasureValue* value, const MeasureValue* minimum,
                      const MeasureValue* maximum, const MapRecord* map, int32_t flags) {
  // The flag is one for all measurement fields, which works because one field has the focus at a
  // time. Without it the text isn't read, so the stored value keeps digits that the shown text may
  // have lost.
  if (!kit().measureTyped) return 0;
  char text[kTextSize] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  MeasureValue typed{value->unit, 0.0};
  MPL_XlatSTRtoMEAS(text, value->unit, &typed);
  // A NaN compares false with both limits and would slip through them, so it becomes nought before
  // they are applied.
  if (!std::isfinite(typed.value)) typed.value = 0.0;
  if (minimum != nullptr) {
    // The limits are converted into the unit the parse left in typed, so that like is compared
    // with like. Only the stored value is limited; nothing is written to the edit here. The
    // maximum comes last and wins if the two cross.
    const MeasureValue low = convert(*minimum, typed.unit, map, flags);
    if (typed.value < low.value) typed.value = low.value;
  }
  if (maximum != nullptr) {
    const MeasureValue high = convert(*maximum, typed.unit, map, flags);
    if (typed.value > high.value) typed.value = high.value;
  }
  *value = typed;
  // The answer is 1 whenever text was taken over, even if the number is the same as before.
  return 1;
}

// B follows A: B's ratio to A (in A's unit) taken before, applied after.
struct Ratio {
  // Build it before A changes. With A at 2 inches and B at 1 inch the factor is 0.5; when A
  // becomes 3, apply sets B to 1.5 inches. If A is nought or either one is a marker the factor
  // stays 1 and B takes A's value.
  double factor = 1.0;
  Ratio(const MeasureValue& a, const MeasureValue& b, const MapRecord* map) {
    if (a.value > 0 && !isMarker(a) && !isMarker(b)) factor = convert(b, a.unit, map, 0).value / a.value;
  }
  // B takes over A's unit as well, whatever unit it had.
  void apply(const MeasureValue& a, MeasureValue* b) const { *b = MeasureValue{a.unit, a.value * factor}; }
};

}  // namespace

extern "C" {

// The conversions are written back to the caller's value, so what is stored and what is shown
// share a unit. Markers only blank the field and stay markers.
TARVEX_API void dlg_ShowMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                  int32_t flags) {
  if (value == nullptr) return;
  if (isMarker(*value)) {
    showBlank(dialog, id);
    return;
  }
  // Dots belong to neither measuring system, so preferredUnit would leave them and a combo without
  // dots would go blank. They become inches here, even when the unit is to be kept, and the next
  // step may take them on to centimetres.
  if (!isResolution(flags) && value->unit == MPL_UNIT_DOTS &&
      findItem(dialog, id + 1, MPL_XlatUNITStoSTR(MPL_UNIT_DOTS)) < 0)
    *value = convert(*value, MPL_UNIT_INCH, map, flags);
  if ((flags & DLG_MEASURE_KEEPUNIT) == 0) *value = convert(*value, preferredUnit(value->unit, flags), map, flags);
  showInField(dialog, id, *value, flags);
}

TARVEX_API void dlg_ShowMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map) {
  dlg_ShowMeasureEx(dialog, id, value, map, 0);
}
TARVEX_API void dlg_ShowResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map) {
  dlg_ShowMeasureEx(dialog, id, value, map, DLG_MEASURE_RESOLUTION);
}
// Keeps the unit except for dots that the combo doesn't offer, which still become inches.
TARVEX_API void dlg_ShowMeasureKeepUnit(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map) {
  dlg_ShowMeasureEx(dialog, id, value, map, DLG_MEASURE_KEEPUNIT);
}

// Converts the stored value, not the text in the edit. Typed text must have been taken over
// before, which happens when the edit loses the focus to the combo. The answer is 1 only if the
// unit changed.
TARVEX_API int32_t dlg_UnitChangeEx(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                    int32_t code, int32_t flags) {
  if (code != kCodeSelChange || value == nullptr) return 0;
  // A marker has no number to convert, so the picked unit is passed over: the field starts at
  // nought in its own unit, and the answer is 0.
  if (isMarker(*value)) {
    claimMarker(dialog, id, value, map, flags);
    return 0;
  }
  uint32_t unit = value->unit;
  // With no selection the answer is -1; the old unit then stands and nothing changes.
  const LRESULT item = SendDlgItemMessage(dialog, id + 1, CB_GETCURSEL, 0, 0);
  if (item >= 0 && SendDlgItemMessage(dialog, id + 1, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0) < kNameSize) {
    char name[kNameSize] = {};
    SendDlgItemMessage(dialog, id + 1, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(name));
    unit = isResolution(flags) ? MPL_XlatSTRtoRESN(name) : MPL_XlatSTRtoUNITS(name);
  }
  if (unit == value->unit) return 0;
  *value = convert(*value, unit, map, flags);
  // The combo already shows the picked unit, so the number is enough.
  showNumber(dialog, id, *value);
  return 1;
}

TARVEX_API int32_t dlg_UnitChange(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                  int32_t code) {
  return dlg_UnitChangeEx(dialog, id, value, map, code, 0);
}

// The list ends at an entry with id 0. The chosen field is converted by dlg_UnitChangeEx, and the
// others follow only if its unit really changed.
TARVEX_API int32_t dlg_LinkedUnitChangeEx(HWND dialog, int32_t id, DlgLinkedMeasure* list, const MapRecord* map,
                                          int32_t code, int32_t flags) {
  if (code != kCodeSelChange || list == nullptr) return 0;
  DlgLinkedMeasure* chosen = nullptr;
  for (DlgLinkedMeasure* p = list; p->id != 0; ++p)
    if (p->id == id) {
      chosen = p;
      break;
    }
  if (chosen == nullptr) return 0;
  MeasureValue value = chosen->value;
  const int32_t changed = dlg_UnitChangeEx(dialog, id, &value, map, code, flags);
  // Stored before the result is tested, because a claimed marker changes the value and still
  // answers 0.
  chosen->value = value;
  if (changed == 0) return 0;
  const char* name = unitName(value.unit, flags);
  char shown[kNameSize] = {};
  std::strncpy(shown, name, sizeof shown - 1);
  for (DlgLinkedMeasure* p = list; p->id != 0; ++p) {
    if (p == chosen) continue;
    MeasureValue other = p->value;
    // Linked markers stay markers, and their fields are left untouched.
    if (!isMarker(other)) other = convert(other, value.unit, map, flags);
    p->value = other;
    if (isMarker(other)) continue;
    showNumber(dialog, p->id, other);
    // The name is looked up in the field's own combo, since positions may differ between lists. A
    // combo without it gets -1, which clears its selection.
    SendDlgItemMessage(dialog, p->id + 1, CB_SETCURSEL, static_cast<WPARAM>(findItem(dialog, p->id + 1, shown)), 0);
  }
  return changed;
}

TARVEX_API int32_t dlg_LinkedUnitChange(HWND dialog, int32_t id, DlgLinkedMeasure* list, const MapRecord* map,
                                        int32_t code) {
  return dlg_LinkedUnitChangeEx(dialog, id, list, map, code, 0);
}
TARVEX_API int32_t dlg_LinkedResolutionUnitChange(HWND dialog, int32_t id, DlgLinkedMeasure* list,
                                                  const MapRecord* map, int32_t code) {
  return dlg_LinkedUnitChangeEx(dialog, id, list, map, code, DLG_MEASURE_RESOLUTION);
}

// The ratio must be taken before the unit change rewrites A. B is updated on any selection change,
// even when the result is 0, but it isn't shown here; that is left to the caller.
TARVEX_API int32_t dlg_UnitChangeKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                           const MapRecord* map, int32_t code) {
  if (a == nullptr || b == nullptr) return 0;
  const Ratio ratio(*a, *b, map);
  const int32_t result = dlg_UnitChange(dialog, id, a, map, code);
  if (code == kCodeSelChange) ratio.apply(*a, b);
  return result;
}

TARVEX_API int32_t dlg_SpinMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MeasureValue* minimum,
                                     const MeasureValue* maximum, const MapRecord* map, int32_t code,
                                     int32_t flags) {
  if ((code != kCodeLineUp && code != kCodeLineDown) || value == nullptr) return 0;
  if (isMarker(*value)) {
    claimMarker(dialog, id, value, map, flags);
    return 0;
  }
  // A click on the spin needn't take the focus from the edit, so typed text is read first and the
  // step starts from the number on screen.
  takeTypedText(dialog, id, value, minimum, maximum, map, flags);
  const double step = stepOf(value->unit, flags);
  // The remainder below needs a step above nought, so units without one leave here.
  if (step <= 0) return 0;
  const double r = std::fmod(value->value, step);
  const bool round = std::fabs(r) <= kRoundEnough;
  if (code == kCodeLineUp) {
    // A number between steps moves to the next step rather than by a whole one. With step 0.25 and
    // 1.1 the remainder is 0.1: up gives 1.25, down gives 1.0. From 1.25 up gives 1.5.
    value->value = round ? value->value + step : value->value + step - r;
    // A limit needn't lie on a step. With a maximum of 1.1 and a step of 0.25, up from 1.0 stops
    // at 1.1, and the next click down returns to 1.0.
    if (maximum != nullptr) {
      const MeasureValue high = convert(*maximum, value->unit, map, flags);
      if (value->value > high.value) value->value = high.value;
    }
  } else {
    value->value = round ? value->value - step : value->value - r;
    if (minimum != nullptr) {
      const MeasureValue low = convert(*minimum, value->unit, map, flags);
      if (value->value < low.value) value->value = low.value;
    }
  }
  showNumber(dialog, id, *value);
  return 1;
}

TARVEX_API int32_t dlg_SpinResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                      int32_t code) {
  return dlg_SpinMeasureEx(dialog, id, value, &kResolutionMin, nullptr, map, code, DLG_MEASURE_RESOLUTION);
}
TARVEX_API int32_t dlg_SpinMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                   int32_t code) {
  return dlg_SpinMeasureEx(dialog, id, value, &kLengthMin, &kLengthMax, map, code, 0);
}
// A null limit leaves that end open.
TARVEX_API int32_t dlg_SpinMeasureBounded(HWND dialog, int32_t id, MeasureValue* value,
                                          const MeasureValue* minimum, const MeasureValue* maximum,
                                          const MapRecord* map, int32_t code) {
  return dlg_SpinMeasureEx(dialog, id, value, minimum, maximum, map, code, 0);
}
// Unlike the unit change, B follows only when A was really stepped; claiming a marker leaves B
// alone.
TARVEX_API int32_t dlg_SpinMeasureKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                            const MapRecord* map, int32_t code) {
  if (a == nullptr || b == nullptr) return 0;
  const Ratio ratio(*a, *b, map);
  const int32_t result = dlg_SpinMeasure(dialog, id, a, map, code);
  if (result != 0) ratio.apply(*a, b);
  return result;
}

// Expects the edit's focus and change codes as they arrive. Gaining the focus clears the typed
// flag, a change sets it, and losing the focus takes the text over if it is set.
TARVEX_API int32_t dlg_EditMeasureEx(HWND dialog, int32_t id, MeasureValue* value, const MeasureValue* minimum,
                                     const MeasureValue* maximum, const MapRecord* map, int32_t code,
                                     int32_t flags) {
  if (value == nullptr) return 0;
  switch (code) {
    case kCodeSetFocus:
      if (isMarker(*value)) claimMarker(dialog, id, value, map, flags);
      // Cleared after the marker is claimed, because showing nought may itself report a change and
      // set the flag.
      kit().measureTyped = false;
      return 0;
    case kCodeChange:
      kit().measureTyped = true;
      return 0;
    case kCodeKillFocus:
      // The flag stays: a later spin click of the field reads the text again.
      return takeTypedText(dialog, id, value, minimum, maximum, map, flags);
    default:
      return 0;
  }
}

TARVEX_API int32_t dlg_EditResolution(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                      int32_t code) {
  return dlg_EditMeasureEx(dialog, id, value, &kResolutionMin, nullptr, map, code, DLG_MEASURE_RESOLUTION);
}
TARVEX_API int32_t dlg_EditMeasureBounded(HWND dialog, int32_t id, MeasureValue* value,
                                          const MeasureValue* minimum, const MeasureValue* maximum,
                                          const MapRecord* map, int32_t code) {
  return dlg_EditMeasureEx(dialog, id, value, minimum, maximum, map, code, 0);
}
TARVEX_API int32_t dlg_EditMeasure(HWND dialog, int32_t id, MeasureValue* value, const MapRecord* map,
                                   int32_t code) {
  return dlg_EditMeasureEx(dialog, id, value, &kLengthMin, &kLengthMax, map, code, 0);
}
// Typing doesn't reach A until the focus is lost, so the ratio still comes from the old value:
// with A 4 and B 2, typing 6 makes B 3.
TARVEX_API int32_t dlg_EditMeasureKeepRatio(HWND dialog, int32_t id, MeasureValue* a, MeasureValue* b,
                                            const MapRecord* map, int32_t code) {
  if (a == nullptr || b == nullptr) return 0;
  const Ratio ratio(*a, *b, map);
  const int32_t result = dlg_EditMeasure(dialog, id, a, map, code);
  if (result != 0) ratio.apply(*a, b);
  return result;
}

// The same sequence for plain text, with a flag of its own. The buffer is written only when the
// focus is lost after a change.
TARVEX_API int32_t dlg_EditText(HWND dialog, int32_t id, char* buffer, int32_t size, int32_t code) {
  switch (code) {
    case kCodeSetFocus:
      kit().textTyped = false;
      return 0;
    case kCodeChange:
      kit().textTyped = true;
      return 0;
    case kCodeKillFocus:
      if (!kit().textTyped || buffer == nullptr || size <= 0) return 0;
      // The size counts the end byte, so longer text is cut to size - 1 characters.
      GetDlgItemText(dialog, id, buffer, size);
      return 1;
    default:
      return 0;
  }
}

// Relies on the fixed numbering of a field: label id - 2, spin id - 1, edit id, unit combo id + 1.
// Controls the template lacks are skipped.
TARVEX_API void dlg_EnableMeasure(HWND dialog, int32_t id, BOOL enable, BOOL withLabel) {
  for (int32_t c : {id, id - 1, id + 1})
    if (HWND w = GetDlgItem(dialog, c); w != nullptr) EnableWindow(w, enable);
  if (withLabel)
    if (HWND w = GetDlgItem(dialog, id - 2); w != nullptr) EnableWindow(w, enable);
}

}  // extern "C"
