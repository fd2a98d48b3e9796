// The button box's records, shared by the box window and its tips.
#ifndef TARVEX_APP_BUTTONBOX_H
#define TARVEX_APP_BUTTONBOX_H

#include <vector>

#include "tarvexmain.h"

namespace tarvex::img {

// One visible button, in the order of the configuration's list.
struct ButtonEntry {
  int32_t state = 0;  // 0 disabled, 1 up, 2 down
  HBITMAP picture = nullptr;
  int32_t command = 0;
  RECT rect{};  // box client coordinates
};

// Tip states of a box.
enum TipState : int32_t { kTipIdle = 0, kTipShown = 1, kTipExpired = 2, kTipWaiting = 3, kTipHeld = 4 };
constexpr uintptr_t kTipTimer = 1;

struct ButtonBoxRecord {
  int32_t number = 0;
  int32_t location = 0;  // 1 top, 2 bottom, 3 right, 4 left, 5 floating
  int32_t pressed = 0;
  std::vector<ButtonEntry> buttons;
  DWORD lastTipTime = 0;
  HGDIOBJ savedBitmap = nullptr;
  HBITMAP pattern = nullptr;
  int32_t patternId = 0;
  HDC image = nullptr;
  HBITMAP imageBitmap = nullptr;
  int32_t imageWidth = 0;
  HWND tip = nullptr;
  int32_t current = -1;
  int32_t ticks = 0;
  int32_t tipState = kTipIdle;
};

ButtonBoxRecord* recordOf(HWND window);
int findButton(const ButtonBoxRecord& r, int x, int y);
// Tips: hovering, the timer's tick, removing the tip and stopping the timer.
void hoverMove(HWND window, ButtonBoxRecord& r, int x, int y);
void tipTick(HWND window, ButtonBoxRecord& r);
void removeButtonTip(ButtonBoxRecord& r);
void stopButtonTipTimer(HWND window, ButtonBoxRecord& r);
// Tests: how many buttons were rendered.
int32_t buttonDrawCount();

}  // namespace tarvex::img

#endif
