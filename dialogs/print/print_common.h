/* What the printing dialogs share: the scale and orientation lists filled
 * from a mask of codes, the lightness slider's steps, texts with device
 * names put into a message's "%s" places without a length limit, and
 * reading a control's text. */
#ifndef TARVEX_DIALOGS_PRINT_COMMON_H
#define TARVEX_DIALOGS_PRINT_COMMON_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex04.h"

namespace tarvex::dlg {

// The codes of a list's entries in list order.
using CodeList = std::vector<uint32_t>;

// Empties the list and appends, in table order, each entry whose code is in
// the mask and whose text loads; selects the stored code's entry, else the
// first. The codes of the entries.
CodeList fillScaleList(HWND dialog, int id, uint32_t mask, uint32_t stored);
CodeList fillOrientationList(HWND dialog, int id, uint32_t mask, uint32_t stored);
// The code of the selected entry, 0 when none is selected.
uint32_t selectedCode(HWND dialog, int id, const CodeList& codes);

// The lightness slider: 0..139, starting at 69, snapped to steps of 23.
constexpr int kSliderMax = 139;
constexpr int kSliderStart = 69;
void startSlider(HWND dialog, int id);
// A horizontal scroll message of the slider: moves and snaps the position.
void scrollSlider(HWND bar, int code, int thumb);
int sliderPosition(HWND dialog, int id);

// The message's text (loaded whole, at most 63 characters) with its "%s"
// places filled from the names in order.
std::string formatNames(uint32_t msgid, const std::vector<std::string>& names);
// A control's text, at most size - 1 bytes.
std::string controlText(HWND dialog, int id, int size);
// Shows or hides, enables or disables a control.
void show(HWND dialog, int id, bool visible);
void enable(HWND dialog, int id, bool enabled);

}  // namespace tarvex::dlg

#endif
