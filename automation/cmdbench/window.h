/* cmdbench's window: the log list on the left, the advise list on the
 * right with a splitter between them, the status bar with its help text and
 * clock along the bottom, and the menu whose commands run on conversations
 * of their own. One window per desktop: a second start raises the first. */
#ifndef TARVEX_CMDBENCH_WINDOW_H
#define TARVEX_CMDBENCH_WINDOW_H

#include "bench.h"

namespace cmdbench {

inline constexpr const char* kWindowClass = "CmdbenchClass";

// The main window for bench, shown. When a window of the class exists
// already it (or its last active pop-up) is brought to the top instead and
// null is answered.
HWND startWindow(Bench& bench);
// Runs the message loop until the quit message; answers its wParam.
int runWindow(HWND window);
// Brings the window's lists up to date with the bench's log and advise
// lines (new lines are added and scrolled to; cleared lines go).
void showLines(HWND window);

// The parts of the window, for tests: its two lists, its status bar's help
// text field, and the status bar.
HWND logList(HWND window);
HWND adviseList(HWND window);
HWND statusBar(HWND window);
HWND statusText(HWND window);

}  // namespace cmdbench

#endif
