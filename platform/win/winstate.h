/* The state of the headless window system, shared by the window, class,
 * painting, menu, MDI, queue, timer, hook, driver and message-box sources:
 * one struct for the process, reset between tests by plat_ResetWindows.
 * User code (window, timer and hook procedures) is never called with the
 * lock held. */
#ifndef TARVEXPLAT_WINSTATE_H
#define TARVEXPLAT_WINSTATE_H

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace platwin {

/* Window indices (the low 20 bits of a handle), kept clear of the small
 * numbers that stand for special places (HWND_BOTTOM, ...). */
constexpr uintptr_t kFirstWindowIndex = 0x100;
constexpr uintptr_t kLastWindowIndex = 0xFFFFF;
/* Window services another process answers for its windows (ipc/). */
constexpr uint32_t platipcOpIsWindow = 1;
constexpr uint32_t platipcOpClassName = 2;
constexpr uint32_t platipcOpThreadProcess = 3;
constexpr uint32_t platipcOpClientRect = 4;
constexpr uint32_t platipcOpShow = 5;
constexpr uint32_t platipcOpForeground = 6;
constexpr uint32_t platipcOpLastActivePopup = 7;
constexpr uint32_t platipcOpInvalidate = 8;
constexpr uint32_t platipcOpWindowText = 10;
constexpr uint32_t platipcOpParent = 11;

/* Windows' numbers the window code needs beside the public header's: the
 * hit-test code of a caption, and the MDI client style that lets its
 * children take only the styles they are given. */
constexpr WPARAM kHitCaption = 2;            // HTCAPTION
constexpr DWORD kMdiAllChildStyles = 0x0001;  // MDIS_ALLCHILDSTYLES

/* Names compared without regard to case (class names, properties,
 * registered messages). */
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  std::vector<unsigned char> extra;  // class extra bytes
};

/* What an MDI client keeps: its children are the document windows. */
struct MdiClient {
  HMENU windowMenu = nullptr;
  UINT firstChild = 0;
  HWND active = nullptr;
  bool listed = false;  // the window list is in windowMenu
  std::string frameTitle;  // the frame's own caption, without a document's
  std::string shownTitle;  // the caption last given to the frame
  bool captioned = false;  // the frame's caption was taken over
};

/* What a combo box keeps: its lines (text and data word) and the selection. */
struct ComboBox {
  std::vector<std::pair<std::string, LPARAM>> lines;
  int selected = -1;
  // Dropped down: the list (a pop-up list box below the box) and the
  // selection when it dropped; the edit part of CBS_DROPDOWN; the height
  // asked at creation (the box with its list).
  bool dropped = false;
  HWND list = nullptr;
  int selectedAtDrop = -1;
  HWND edit = nullptr;
  bool syncing = false;  // the box itself puts text in its edit part
  int droppedHeight = 0;
};

/* What a built-in control keeps besides its text (the window's title). */
struct ListLine {
  std::string text;
  LPARAM data = 0;
  bool selected = false;
};
struct ControlData {
  HFONT font = nullptr;  // WM_SETFONT
  // Buttons: check state, pushed while the mouse or Space holds it.
  UINT check = 0;
  bool pushed = false;
  bool tracking = false;
  // Edits: the selection runs from anchor to caret (byte offsets).
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = 30000;
  bool modified = false;
  int scrollX = 0;   // one line: pixels scrolled left
  int topLine = 0;   // several lines: the first line shown
  // List boxes: lines, the selected line (one-selection boxes), the caret
  // line and the first line shown.
  std::vector<ListLine> lines;
  int selected = -1;
  int caretLine = 0;
  int top = 0;
  int ownerHeight = 0;  // owner-drawn lines: the height the parent gave
  // Tab stops in pixels from the lines' left edge (LB_SETTABSTOPS); none
  // set: every 32 dialog units of the font drawn with.
  bool tabsSet = false;
  std::vector<int> tabs;
  // Scroll bars.
  int min = 0;
  int max = 100;
  int pos = 0;
  // Icon statics.
  HICON icon = nullptr;
  // The record of a control class kept in its own file (the report list).
  std::shared_ptr<void> own;
};

struct Window {
  uintptr_t id = 0;
  uint64_t z = 0;  // higher: nearer the top among its siblings
  std::string className;
  WindowClass cls;  // a copy of the class at creation (empty for a class-less window)
  std::string title;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HMENU menu = nullptr;  // the menu bar of a top-level window
  RECT rect{};           // relative to the parent's client area (screen for top level)
  RECT restore{};        // the rectangle to go back to from minimised or maximised
  // A top-level window's decoration on a screen with a window manager: how
  // far its frame reaches beyond the window on each side.
  RECT decoration{};
  bool enabled = true;
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool destroying = false;
  bool redraw = true;  // WM_SETREDRAW
  LONG_PTR userData = 0;
  LONG_PTR controlId = 0;
  std::vector<unsigned char> extra;  // window extra bytes, whole pointers
  std::map<std::string, HANDLE, NoCase> props;
  // Painting: the bounding box of what is invalid, and whether it wants erasing.
  bool invalid = false;
  bool erase = false;
  RECT update{};
  std::unique_ptr<MdiClient> mdi;
  std::unique_ptr<ComboBox> combo;
  std::unique_ptr<ControlData> control;
  HWND lastActivePopup = nullptr;
  HMENU systemMenu = nullptr;
  // The window's own scroll bars (WS_VSCROLL, WS_HSCROLL) while their range
  // is not empty: a strip right of and below the client area.
  bool vBar = false;
  bool hBar = false;
  bool barResizePosted = false;  // kBarsResized is in the queue
  bool answeringBars = false;     // the WM_SIZE of kBarsResized is being sent
  int barDrag = -1;               // the bar whose thumb is dragged (SB_VERT, SB_HORZ)
  int barGrab = 0;                // where along the thumb it was taken
};

struct Timer {
  HWND window = nullptr;
  uintptr_t id = 0;
  DWORD elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct Box {
  std::string caption;
  std::string text;
  UINT type = 0;
  int answer = 0;
};

struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, ...
  UINT_PTR id = 0;
  HMENU sub = nullptr;
  std::string text;
};

struct Menu {
  bool popup = false;
  bool system = false;  // a window's system menu
  std::vector<MenuItem> items;
};

struct MenuResource {
  std::vector<PLAT_MENUITEM> items;
  std::vector<std::unique_ptr<std::string>> texts;
};

struct Hook {
  uintptr_t id = 0;
  int kind = 0;
  HOOKPROC proc = nullptr;
};

struct State {
  std::recursive_mutex lock;
  std::condition_variable_any posted;
  uintptr_t nextWindowId = kFirstWindowIndex;
  uint64_t nextZ = 1;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  std::map<std::string, WindowClass, NoCase> classes;
  ATOM nextClassAtom = 0xC000;
  std::deque<MSG> queue;
  std::deque<MSG> input;  // injected mouse and keyboard input
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uintptr_t nextTimerId = 0x7FF0;  // ids of timers without a window
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  RECT desktop{0, 0, 1280, 1024};
  // The part of the desktop windows are maximised into (the window
  // manager's work area: the desktop less its panels).
  RECT workArea{0, 0, 1280, 1024};
  std::deque<int> scriptedAnswers;
  std::deque<DWORD> scriptedDelays;
  std::deque<Box> boxes;  // newest last, at most 16
  int boxCount = 0;
  int beepCount = 0;
  // Menus and menu resources (module, name) -> template.
  uintptr_t nextMenuId = 1;
  std::map<uintptr_t, Menu> menus;
  std::map<std::pair<HINSTANCE, std::string>, MenuResource> menuResources;
  std::deque<UINT> menuPicks;  // scripted answers of TrackPopupMenu
  // Registered window messages and clipboard formats share one table.
  std::map<std::string, UINT, NoCase> registered;
  UINT nextRegistered = 0xC000;
  // Message hooks, newest first.
  uintptr_t nextHookId = 1;
  std::vector<Hook> hooks;
  // The keyboard as the thread sees it: bit 0x80 down, bit 0x01 toggled.
  unsigned char keys[256] = {};
  POINT cursor{0, 0};
  RECT cursorClip{};
  bool cursorClipped = false;
  HCURSOR currentCursor = nullptr;
  int sendDepth = 0;
  // Windows of other processes made as children of ours: child -> parent.
  std::map<uintptr_t, HWND> foreignChildren;
};

State& state();

/* Handle <-> window record (null for a handle that is not a live window). */
Window* find(State& s, HWND h);
HWND handleOf(uintptr_t id);

/* True when a is b or a descendant of b. */
bool isDescendant(State& s, HWND a, HWND b);

/* Signed distance of tick a after tick b, wrap-safe. */
inline int32_t ticksAfter(DWORD a, DWORD b) { return static_cast<int32_t>(a - b); }

/* Removes timers and queued messages of a window being destroyed. */
void forgetWindow(State& s, HWND h);

/* The children of a window (null: the top-level windows), top of the
 * z-order first. */
std::vector<HWND> childrenOf(State& s, HWND parent);

/* Calls the window's procedure (DefWindowProc when it has none) without
 * the lock held; 0 for a handle that is no window. */
LRESULT callProc(HWND h, UINT msg, WPARAM w, LPARAM l);

/* Menu handles <-> records. */
Menu* findMenu(State& s, HMENU h);
HMENU menuHandleOf(uintptr_t id);

/* The window under a point of the desktop (deepest visible, enabled or
 * not), or null; with within, the deepest among that window and its
 * descendants (null when the point lies outside it). */
HWND windowAt(State& s, POINT screen, HWND within = nullptr);

/* Screen position of a window's client origin. */
POINT clientOrigin(State& s, HWND h);

/* The menu bar strip above a window's client area: a top-level window
 * with a menu, on a screen that shows menu bars (0 otherwise). */
int menuBarStrip(const Window& w);
/* The caption strip above the client area of a child window with a
 * caption that is neither maximised nor minimised, on a screen that shows
 * captions (0 otherwise); captionOf answers it for a handle. */
int captionStrip(const Window& w);
int captionOf(HWND window);
/* The caption strip's look changed (title, activation, place): it is put
 * on screen again. */
void captionChanged(HWND window);
/* Draws a window's caption strip into a context whose origin is the
 * window's client origin moved by at (above the client area). */
void drawWindowCaption(HDC dc, HWND window, POINT at);
/* The same laid into 32-bit pixels (a row every stride), only inside clip. */
void composeWindowCaption(HWND window, POINT at, RECT clip, uint32_t* out, int stride);
/* A mouse message on a window's caption strip is the caption's: a press
 * activates the window and begins a drag that moves it. True when taken. */
bool windowCaptionMouse(const MSG& msg);
/* Forgets a drag of a window that goes. */
void captionWindowGone(HWND window);
/* A window's client area at its own origin (empty when minimised). */
RECT clientArea(const Window& w);

/* The width of a window's vertical scroll bar, the height of its
 * horizontal one. */
constexpr int kScrollBarStrip = 16;
/* Draws the shown scroll bars of a window into a context whose origin is
 * the window's client origin moved by at (next to the client area). */
void drawWindowScrollBars(HDC dc, HWND window, POINT at);
/* The same laid into 32-bit pixels (a row every stride), only inside
 * clip: the X11 screen composes its windows so. */
void composeWindowScrollBars(HWND window, POINT at, RECT clip, uint32_t* out, int stride);
/* A non-client part of a window (its rectangle on, already cut to the
 * clip, in the pixels' coordinates) drawn by draw into a bitmap of its own
 * size and laid into 32-bit pixels (a row every stride); draw gets the
 * window's client origin in the bitmap. */
void composeNonClientPart(HWND window, POINT at, RECT on, uint32_t* out, int stride,
                          void (*draw)(HDC dc, HWND window, POINT at));
/* Posted to a window whose bars came or went; taken out of the queue, it
 * becomes WM_SIZE with the client area of then (sent there and then, a
 * window changing its ranges while it works would be resized in the
 * middle of its work). */
constexpr UINT kBarsResized = 0x03FE;
/* Sends the WM_SIZE of kBarsResized. */
void sendBarsResized(HWND window);
/* A mouse message on a window's own scroll bar is the bar's: it asks the
 * window to scroll (WM_VSCROLL, WM_HSCROLL). True when it was taken. */
bool windowScrollBarMouse(const MSG& msg);

/* Sets and reads a window's title (what DefWindowProc does with
 * WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH). */
BOOL setWindowTitle(HWND window, const char* text);
int windowTitle(HWND window, char* out, int size);
int windowTitleLength(HWND window);

/* Invalidates the whole client area of a window (with erase). */
void invalidateAll(State& s, Window& w);

/* A window is painted when it and all its ancestors are visible. */
bool showing(State& s, HWND h);

/* MDI: the client a child window belongs to (its parent, when that is an
 * MDI client), keeping the window list of the client's menu current. */
void mdiChildGone(HWND client, HWND child);
void mdiRefreshList(HWND client);

/* The built-in classes ("MDICLIENT", the dialog class "#32770" and the
 * controls), registered at start and after a reset; true for their names. */
bool isBuiltinClass(const char* name);
void addBuiltinClasses(State& s);
LRESULT mdiClientProc(HWND client, UINT message, WPARAM w, LPARAM l);
LRESULT comboBoxProc(HWND box, UINT message, WPARAM w, LPARAM l);
LRESULT comboListProc(HWND list, UINT message, WPARAM w, LPARAM l);

/* Windows of other processes whose parent is in a tree of ours: taken out
 * of the table, to be destroyed by their processes. */
std::vector<HWND> takeForeignChildren(State& s, const std::vector<HWND>& tree);
/* True while a window is destroyed because its parent in another process
 * goes: that parent is not told. */
bool parentGoing();

/* Runs the message-filter hooks for a message of a modal loop; true when
 * one of them took it. */
bool runMsgFilter(MSG* msg, int code);

}  // namespace platwin

#endif
