/* The measurement calibration dialog: the user states the true length of a
 * measured distance and the name of its unit, so that the measurement
 * window shows calibrated lengths. "Neuladen" drops the calibration. */
#include <cmath>
#include <cstring>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"

namespace tarvex::dlg {
namespace {

constexpr const char* kTemplate = "MEASUREMENTCALIBRATE";
constexpr int kMeasuredNumber = 5301;
constexpr int kMeasuredUnit = 5302;
constexpr int kLength = 5304;
constexpr int kUnitName = 5305;
constexpr int kReset = 5307;
constexpr int32_t kHelpCalibrate = 1117;
constexpr int kEditLimit = 16;
constexpr int kReadLimit = 79;
// The caller's name buffer must hold 21 bytes: these characters and the end.
constexpr size_t kUnitNameChars = 20;

// The caller's values the dialog edits.
struct CalibrationRequest {
  const MeasureValue* measured = nullptr;
  double* calibrated = nullptr;
  char* unitName = nullptr;
};

struct CalibrationState {
  // Borrowed from the running dialog call and null outside it. There is one slot, so one
  // calibration dialog can run at a time.
  CalibrationRequest* request = nullptr;
};

CalibrationState& calibration() {
  static CalibrationState s;
  return s;
}

const DlgControlText kTexts[] = {{IDOK, 483},  {IDCANCEL, 484}, {kReset, 487},
                                 {5300, 863}, {5303, 864},     {5306, 865}};

void initialise(HWND dialog, CalibrationRequest* request) {
  dlg_ApplyDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpCalibrate);
  // Set before the early return below, so that OK and reset find the request even when no measured
  // length was given.
  calibration().request = request;
  dlg_SetCaptionText(dialog, 862);
  for (const DlgControlText& t : kTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  if (request == nullptr || request->measured == nullptr) return;
  char text[81] = {};
  MPL_XlatMEAStoSTR(request->measured, text);
  SetDlgItemText(dialog, kMeasuredNumber, text);
  const char* unit = MPL_XlatUNITStoSTR(request->measured->unit);
  SetDlgItemText(dialog, kMeasuredUnit, unit != nullptr ? unit : "");
  // The true length borrows the measured unit just so that it can be formatted by the same
  // routine; a missing number shows as nought.
  const Measurement calibrated{request->measured->unit, request->calibrated != nullptr ? *request->calibrated : 0.0};
  text[0] = '\0';
  MPL_XlatMEAStoSTR(&calibrated, text);
  SetDlgItemText(dialog, kLength, text);
  SetDlgItemText(dialog, kUnitName, request->unitName != nullptr ? request->unitName : "");
  // The limit holds for typing, not for text set by the program, so a longer name from the caller
  // stays whole.
  SendDlgItemMessage(dialog, kLength, EM_LIMITTEXT, kEditLimit, 0);
  SendDlgItemMessage(dialog, kUnitName, EM_LIMITTEXT, kEditLimit, 0);
}

// OK: a length of zero (or no number) keeps the dialog open.
void accept(HWND dialog) {
  CalibrationRequest* request = calibration().request;
  char text[kReadLimit + 1] = {};
  GetDlgItemText(dialog, kLength, text, sizeof text);
  double value = 0.0;
  QEL_OS_atof(text, &value);
  if (!std::isfinite(value)) value = 0.0;
  // Tested before anything is stored, so the caller's values are untouched while the dialog stays
  // open.
  if (value == 0.0) return;
  if (request != nullptr && request->calibrated != nullptr) *request->calibrated = value;
  char name[kReadLimit + 1] = {};
  GetDlgItemText(dialog, kUnitName, name, sizeof name);
  if (request != nullptr && request->unitName != nullptr) {
    // Fills exactly 20 bytes, padding a short name with zeros; the line below ends a name that
    // uses them all.
    std::strncpy(request->unitName, name, kUnitNameChars);
    request->unitName[kUnitNameChars] = '\0';
  }
  EndDialog(dialog, 1);
}

// Stores nought and an empty name without reading the fields. It ends with 1 like OK, so the
// caller learns that its values changed.
void resetCalibration(HWND dialog) {
  CalibrationRequest* request = calibration().request;
  if (request != nullptr && request->calibrated != nullptr) *request->calibrated = 0.0;
  if (request != nullptr && request->unitName != nullptr) request->unitName[0] = '\0';
  EndDialog(dialog, 1);
}

}  // namespace

void resetCalibrationDialog() { calibration() = CalibrationState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t DLG_MeasurementCalibrateDialog(const GuiRef* owner, const MeasureValue* measured,
                                                  double* calibrated, char* unitName) {
  // Lives on this stack frame, which outlasts the dialog because DialogBoxParam returns only after
  // it has closed.
  CalibrationRequest request{measured, calibrated, unitName};
  HWND ownerWindow = owner != nullptr ? owner->window : nullptr;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), kTemplate, ownerWindow, DLG_MeasurementCalibrateDialogProc,
                                        reinterpret_cast<LPARAM>(&request));
  // Cleared before the request goes out of scope, or the static state would keep a dangling
  // pointer.
  calibration().request = nullptr;
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, "meascali",
                        __LINE__);
    return DLG_ERR_DIALOG;
  }
  // Only OK and reset end with 1; everything else counts as cancelled.
  return result == 1 ? 1 : 0;
}

TARVEX_API INT_PTR DLG_MeasurementCalibrateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog, reinterpret_cast<CalibrationRequest*>(lParam));
      // TRUE lets Windows place the first focus, unlike dlg_InitDialog, which sets it on OK and
      // answers FALSE.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          accept(dialog);
          return TRUE;
        case kReset:
          resetCalibration(dialog);
          return TRUE;
        case IDCANCEL:
          // Nothing has been written to the caller's values at this point, so cancelling needs no
          // undoing.
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_SETCURSOR:
      // Answers FALSE outside help mode, so Windows goes on to set the usual cursor.
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

}  // extern "C"
