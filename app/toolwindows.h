// What the tool windows' files share inside the main program: the status
// bar's field indices and text size, the registration of their classes and
// the resets of their state.
#ifndef TARVEX_APP_TOOLWINDOWS_H
#define TARVEX_APP_TOOLWINDOWS_H

#include <string>

#include "tarvex02.h"
#include "tarvexmain.h"

namespace tarvex::img {

// The module that holds the program's own pictures: the instance start-up
// was given, else the program's own module.
inline HINSTANCE programModule() {
  HINSTANCE instance = img_GetInstance();
  return instance != nullptr ? instance : GetModuleHandle(nullptr);
}

// A field text holds 1023 bytes and its terminator.
constexpr size_t kStatusTextSize = 1024;

bool registerStatusBarClasses(HINSTANCE instance);
void resetStatusBar();
HWND statusField(int index);
bool statusFieldShown(int index);

bool registerButtonBoxClasses(HINSTANCE instance);
bool registerButtonTipClass(HINSTANCE instance);
void resetButtonBoxes();

bool registerMeasurementClass(HINSTANCE instance);
bool registerLineWidthClass(HINSTANCE instance);
bool registerDetailClass(HINSTANCE instance);
bool registerSymbolClass(HINSTANCE instance);
void resetSymbolState();
void resetMeasureState();

// A stored window rectangle counts when it reaches 20 pixels into the
// desktop and is larger than 20 x 20.
bool storedRectFits(const RECT& stored);
RECT storedRect(const MplRect& r);
// Where a small tool window opens: its stored rectangle when that counts,
// else a square of 50 to 150 pixels at the top right of the reference
// window's screen rectangle.
RECT smallToolWindowPlace(const MplRect& stored, HWND reference);
// A small tool window the frame shows and hides by one command (the detail
// and symbol windows): the common window's getter and setter, its stored
// rectangle, class and caption.
struct SmallToolWindow {
  HWND (*get)(void);
  HWND (*set)(HWND);
  MplRect WindowPrefs::*storedRect;
  const char* className;
  const char* caption;
};
// Closes the window when it is open, else opens it at its place (owned by
// frame, placed beside reference) and refreshes the interface; the focus
// goes back to the frame. Answers 1, or 0 when the window could not be
// made.
int32_t toggleSmallToolWindow(const SmallToolWindow& w, HWND frame, HWND reference);
// Stores the window's rectangle in the window preferences' field when it
// differs from the stored one (the group is marked to be written).
void storeRectIfChanged(HWND window, MplRect WindowPrefs::*field);
// F1 on a tool window: its help, or with Shift the help mode (the answer
// to WM_HELP is 1).
void toolWindowF1(HWND window, uint32_t help);
// What the measurement and detail windows do alike for help: activation
// names their help id, F1, and a click on their frame in help mode. True
// when the message is taken (*result holds the answer); activation is not
// (the default processing follows).
bool toolWindowHelp(HWND window, UINT message, WPARAM wParam, uint32_t help, LRESULT* result);
// The line-width window's last caption text.
std::string& lastCaption();

}  // namespace tarvex::img

#endif
