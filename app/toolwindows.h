// What the tool windows' files share inside the main program: the status
// bar's field indices and text size, the registration of their classes and
// the resets of their state.
#ifndef TARVEX_APP_TOOLWINDOWS_H
#define TARVEX_APP_TOOLWINDOWS_H

#include "tarvexmain.h"

namespace tarvex::img {

// A field text holds 1023 bytes and its terminator.
constexpr size_t kStatusTextSize = 1024;

bool registerStatusBarClasses(HINSTANCE instance);
void resetStatusBar();
HWND statusField(int index);
bool statusFieldShown(int index);

bool registerButtonBoxClasses(HINSTANCE instance);
bool registerButtonTipClass(HINSTANCE instance);
void resetButtonBoxes();

}  // namespace tarvex::img

#endif
