/* Windows, the message queue, timers and message boxes, headless. Message
 * numbers and answers are the Windows ones. With no screen and no script a
 * message box takes its default answer and logs what it answered; tests
 * script answers. A scripted answer left unused fails plat_CheckScripts. */
#ifndef TARVEXPLAT_WIN_H
#define TARVEXPLAT_WIN_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSELAST 0x020D
#define WM_USER 0x0400
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* MessageBox styles and answers. */
#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_ABORTRETRYIGNORE 0x2u
#define MB_YESNOCANCEL 0x3u
#define MB_YESNO 0x4u
#define MB_RETRYCANCEL 0x5u
#define MB_ICONHAND 0x10u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x20u
#define MB_ICONEXCLAMATION 0x30u
#define MB_ICONASTERISK 0x40u
#define MB_DEFBUTTON1 0x0u
#define MB_DEFBUTTON2 0x100u
#define MB_DEFBUTTON3 0x200u
#define MB_APPLMODAL 0x0u
#define MB_SYSTEMMODAL 0x1000u
#define MB_TASKMODAL 0x2000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define SPI_GETWORKAREA 0x0030
#define SWP_NOREDRAW 0x0008

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, uintptr_t, DWORD);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

/* Windows: a headless window has a procedure, a rectangle and a parent.
 * plat_CreateWindow makes a window of no registered class with this
 * procedure, hidden, and sends it WM_CREATE only (window classes and
 * CreateWindowEx: tarvexplat/winui.h). */
PLAT_API HWND plat_CreateWindow(const char* className, const char* title, WNDPROC proc, HWND parent,
                                int x, int y, int w, int h);
PLAT_API BOOL DestroyWindow(HWND window);
PLAT_API BOOL IsWindow(HWND window);
PLAT_API LRESULT SendMessage(HWND window, UINT message, WPARAM w, LPARAM l);
PLAT_API BOOL PostMessage(HWND window, UINT message, WPARAM w, LPARAM l);
PLAT_API void PostQuitMessage(int code);
PLAT_API BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
PLAT_API BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
PLAT_API BOOL TranslateMessage(const MSG* msg);
PLAT_API LRESULT DispatchMessage(const MSG* msg);
PLAT_API HWND GetFocus(void);
PLAT_API HWND SetFocus(HWND window);
PLAT_API HWND GetActiveWindow(void);
PLAT_API HWND SetActiveWindow(HWND window);
PLAT_API HWND SetCapture(HWND window);
PLAT_API BOOL ReleaseCapture(void);
PLAT_API BOOL GetWindowRect(HWND window, RECT* rect);
PLAT_API BOOL MoveWindow(HWND window, int x, int y, int w, int h, BOOL repaint);
PLAT_API BOOL SystemParametersInfo(UINT action, UINT param, void* out, UINT winIni);
PLAT_API BOOL EnableWindow(HWND window, BOOL enable);
PLAT_API BOOL IsWindowEnabled(HWND window);

/* Timers: a due timer comes out of GetMessage/PeekMessage as WM_TIMER
 * (lParam its procedure, which DispatchMessage calls; else the window
 * procedure gets it). Elapse is kept between 10 ms and 0x7FFFFFFF ms.
 * Returns the timer id (a new one for a timer without window), 0 on
 * failure. plat_AdvanceClock runs due timers directly. */
PLAT_API uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapseMs, TIMERPROC proc);
PLAT_API BOOL KillTimer(HWND window, uintptr_t id);

/* Message boxes. Scripted answers are taken first in, first out; with none
 * the box answers its default button (MB_DEFBUTTON2/3 choose the second or
 * third) and the answer is logged. While a box is up, its own message loop
 * runs due timers, and a posted WM_KEYDOWN VK_RETURN presses the default
 * button. */
PLAT_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
PLAT_API void plat_ScriptMessageBox(int answer);
/* The last n message boxes shown: caption and text of the box counted from the
 * newest (0), or null. */
PLAT_API const char* plat_LastMessageBoxText(int back);
PLAT_API const char* plat_LastMessageBoxCaption(int back);
PLAT_API UINT plat_LastMessageBoxType(int back);
PLAT_API int plat_MessageBoxCount(void);
/* The warning sound of a refused step: counted (and logged to stderr), as
 * no sound is played; plat_BeepCount answers how many were asked for. */
PLAT_API BOOL MessageBeep(UINT type);
PLAT_API int plat_BeepCount(void);
/* Script for a box (first in, first out, one per box): the time in ms it
 * stays up. Meanwhile it is the active window with the focus and runs its own
 * message loop, moving the virtual clock from timer to timer; WM_KEYDOWN
 * VK_RETURN ends it with the default button, VK_ESCAPE with IDCANCEL (IDOK on
 * an MB_OK box). Otherwise it answers the scripted answer or the default. */
PLAT_API void plat_ScriptMessageBoxDelay(DWORD ms);
/* Returns the number of scripted answers left unused (message boxes, menu
 * picks, dialogs) plus dialogs that did not end on their button, and
 * clears them (and unused delays). */
PLAT_API int plat_CheckScripts(void);
/* Resets windows, queue, timers and scripts (between tests). */
PLAT_API void plat_ResetWindows(void);

/* More of the window record: parent, text, class, client rectangle,
 * visibility, per-window data (GWLP_USERDATA, GWLP_ID, GWLP_WNDPROC). */
#define GWLP_WNDPROC (-4)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define LOWORD(v) ((WORD)(((uintptr_t)(v)) & 0xFFFF))
#define HIWORD(v) ((WORD)((((uintptr_t)(v)) >> 16) & 0xFFFF))
#define MB_CANCELTRYCONTINUE 0x6u
#define MB_TYPEMASK 0xFu
#define MB_DEFMASK 0xF00u
#define IDTRYAGAIN 10
#define IDCONTINUE 11

typedef struct plat_menu* HMENU;

typedef struct tagCREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
} CREATESTRUCT;

PLAT_API HWND GetParent(HWND window);
PLAT_API BOOL SetWindowText(HWND window, const char* text);
/* Copies the title (truncated to size-1 bytes); returns the bytes copied. */
PLAT_API int GetWindowText(HWND window, char* out, int size);
PLAT_API int GetClassName(HWND window, char* out, int size);
PLAT_API BOOL GetClientRect(HWND window, RECT* rect);
PLAT_API BOOL ShowWindow(HWND window, int show);
PLAT_API BOOL IsWindowVisible(HWND window);
PLAT_API LONG_PTR GetWindowLongPtr(HWND window, int index);
PLAT_API LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
/* A top-level window of this process by class and/or title (null: any). */
PLAT_API HWND FindWindow(const char* className, const char* title);
PLAT_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
PLAT_API LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l);
PLAT_API int GetSystemMetrics(int index);
/* Test hook: the size of the headless desktop (default 1280 x 1024). */
PLAT_API void plat_SetDesktopSize(int w, int h);
/* Waits until a message is queued or a timer falls due; under the virtual
 * clock moves the clock to the next timer instead of waiting. */
PLAT_API BOOL WaitMessage(void);

#ifdef __cplusplus
}
#endif
#endif
