/* What the view options dialog, the custom zoom dialog and the applying of
 * view settings share: the dialog's state beyond its record, the zoom
 * slider and percentage display, and the steps that apply the settings to
 * page views and windows. */
#ifndef TARVEX_DIALOGS_PREFS_VIEW_STATE_H
#define TARVEX_DIALOGS_PREFS_VIEW_STATE_H

#include "tarvex04.h"

namespace tarvex::dlg {

// Controls the applying reads.
constexpr int kZoomFit = 3307, kZoomWidth = 3308, kZoomHeight = 3309, kZoomActual = 3310, kZoomOne = 3311;
constexpr int kZoomFactor = 3312, kZoomSlider = 3313, kZoomField = 3314;
constexpr int kRot0 = 3303, kRot90 = 3304, kRot180 = 3305, kRot270 = 3306;
constexpr int kHorzBar = 3315, kVertBar = 3316, kHotspots = 3317, kAnnotations = 3318;
constexpr int kEraseOutlines = 3319, kPasteOutlines = 3320, kSample = 3321, kInvert = 3322, kMirror = 3323;
constexpr int kNegative = 3325, kRastColour = 3326, kScrollStep = 3329;
constexpr int kHairlines = 3339, kWireframes = 3340, kMonochrome = 3341, kGrey = 3344, kRowColumn = 3345;
constexpr int kSnapGrid = 3348, kGridDisplay = 3349, kGridSpin = 3350, kGridSize = 3351, kGridUnit = 3352;
constexpr int kSnapOrtho = 3353, kGridColour = 3354, kGridSwatch = 3355, kRastSwatch = 3361;
constexpr int kAllPages = 3362, kSave = 3363, kAllWindows = 3373, kPlainText = 3371, kModal = 3372;
constexpr int kSliderMax = 1000;
constexpr uint32_t kOriginalColourMsg = 1663;
constexpr uint16_t kOwnColours = 254;

// The edit copies and requests of one opening of the view options dialog.
struct ViewPrefsExtra {
  bool allPages = false;
  bool allWindows = false;
  MeasureValue gridSize{};
  uint32_t gridColour = 0;
};
ViewPrefsExtra& viewPrefsExtra();
void resetViewPrefs();
void resetZoomCustom();

// The page view of the window's current page, its reference layer (view
// property 19, else 18, else the first layer) and the resolution factor
// of that layer's map against 1200 (1/6 without a map).
void* currentPage(void* window);
bool pageHasLayer(void* page);
double resolutionFactor(void* window, void* page);

// The slider position of a factor; the percentage shown in the field.
int32_t sliderPosition(double factor);
void showZoom(HWND dialog, double factor);
// One line step of the slider: the new factor, or a negative value when
// the position did not change.
double stepSlider(HWND dialog, int code);
void showSliderFactor(HWND dialog, double factor, bool threeSteps);
// The field's number as typed (a bad number gives 0).
double fieldNumber(HWND dialog, int id);

// Applying (viewapply.cpp).
void applyToCurrentView(HWND dialog, ViewPrefsState* state);
void applyToWindow(ViewPrefsState* state, void* window, HWND owner, void* source);
void applyToAllWindows(ViewPrefsState* state, void* source);
void refreshWindow(ViewPrefsState* state, void* window);

}  // namespace tarvex::dlg

#endif
