/* Window classes, styles and placement, painting, menus, MDI, message hooks
 * and the headless driver. Names, numbers and the order of the messages
 * follow the Windows API. Headless windows have no frame: a window's client
 * area is its whole rectangle, and a menu bar takes no room. Each window
 * keeps its own backing surface (GetDC and BeginPaint draw into it); a
 * capture of a top-level window lays its visible children over it. */
#ifndef TARVEXPLAT_WINUI_H
#define TARVEXPLAT_WINUI_H

#include "tarvexplat/gdi.h"
#include "tarvexplat/resource.h"
#include "tarvexplat/types.h"
#include "tarvexplat/win.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef WORD ATOM;
#define MAKEINTATOM(i) ((const char*)(uintptr_t)(WORD)(i))

/* Class styles. */
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_BYTEALIGNCLIENT 0x1000u
#define CS_BYTEALIGNWINDOW 0x2000u
#define CS_GLOBALCLASS 0x4000u

/* Window styles. */
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_POPUPWINDOW 0x80880000u
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_MDICHILD 0x00000040u
#define WS_EX_TOOLWINDOW 0x00000080u
#define CW_USEDEFAULT ((int)0x80000000)

/* More messages. */
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_QUERYENDSESSION 0x0011
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_SETTINGCHANGE WM_WININICHANGE
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NCMOUSEMOVE 0x00A0
/* Hit-test code of WM_SETCURSOR's low word: the client area. */
#define HTCLIENT 1
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSCOMMAND 0x0112
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MOUSEWHEEL 0x020A
#define WM_MBUTTONUP 0x0208
#define WM_PARENTNOTIFY 0x0210
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_DROPFILES 0x0233
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_MDIREFRESHMENU 0x0234

#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

/* Mouse key flags of mouse messages, and the keys. */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F6 0x75
#define VK_F10 0x79
#define VK_F12 0x7B

/* System commands. */
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_MOUSEMENU 0xF090
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

/* ShowWindow commands. */
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

/* SetWindowPos. */
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)

/* Window long values and window relations. */
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

/* Redrawing. */
#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground; /* a brush, or a system colour index plus one */
  const char* lpszMenuName;
  const char* lpszClassName;
} WNDCLASS;

typedef struct tagWNDCLASSEX {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
} WNDCLASSEX;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT;

typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

/* Window classes. The extra bytes of a class and of its windows are
 * rounded up to whole pointers, so that a class asking for room for one
 * 16- or 32-bit handle holds a pointer-sized one. Class names compare
 * without case; registering a name twice fails with
 * ERROR_CLASS_ALREADY_EXISTS. The built-in class "MDICLIENT" always exists. */
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_TLW_WITH_WSCHILD 1406
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_INVALID_INDEX 1413
#define ERROR_INVALID_MENU_HANDLE 1401
#define ERROR_INVALID_HOOK_HANDLE 1404
PLAT_API ATOM RegisterClass(const WNDCLASS* cls);
PLAT_API ATOM RegisterClassEx(const WNDCLASSEX* cls);
PLAT_API BOOL UnregisterClass(const char* name, HINSTANCE instance);
PLAT_API BOOL GetClassInfo(HINSTANCE instance, const char* name, WNDCLASS* out);
PLAT_API LONG_PTR GetClassLongPtr(HWND window, int index);
PLAT_API LONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value);
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)

/* Windows. CreateWindowEx sends WM_NCCREATE (FALSE refuses), WM_CREATE (-1
 * refuses), then WM_SIZE and WM_MOVE; a child tells its parent with
 * WM_PARENTNOTIFY unless WS_EX_NOPARENTNOTIFY; WS_VISIBLE shows it. The
 * parent of a window without WS_CHILD is its owner. DestroyWindow destroys
 * owned windows first, sends WM_DESTROY to the window and then to its
 * children (parents before children), then WM_NCDESTROY children first. */
PLAT_API HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
PLAT_API HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                           int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
PLAT_API LONG GetWindowLong(HWND window, int index);
PLAT_API LONG SetWindowLong(HWND window, int index, LONG value);
PLAT_API WORD GetWindowWord(HWND window, int index);
PLAT_API WORD SetWindowWord(HWND window, int index, WORD value);
PLAT_API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
PLAT_API BOOL IsIconic(HWND window);
PLAT_API BOOL IsZoomed(HWND window);
PLAT_API BOOL IsChild(HWND parent, HWND window);
PLAT_API HWND GetWindow(HWND window, UINT relation);
PLAT_API HWND GetTopWindow(HWND window);
PLAT_API HWND GetLastActivePopup(HWND window);
PLAT_API HWND SetParent(HWND window, HWND parent);
PLAT_API BOOL BringWindowToTop(HWND window);
PLAT_API BOOL SetForegroundWindow(HWND window);
PLAT_API HWND GetForegroundWindow(void);
PLAT_API HWND GetCapture(void);
PLAT_API HWND GetDesktopWindow(void);
PLAT_API int GetWindowTextLength(HWND window);
/* Calls proc for every descendant (depth first, top of the z-order first)
 * until it answers FALSE. */
PLAT_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data);
PLAT_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM data);
PLAT_API BOOL ClientToScreen(HWND window, POINT* point);
PLAT_API BOOL ScreenToClient(HWND window, POINT* point);
PLAT_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
PLAT_API HWND WindowFromPoint(POINT point);
PLAT_API HWND ChildWindowFromPoint(HWND parent, POINT point);
/* Window properties, names compared without case. */
PLAT_API BOOL SetProp(HWND window, const char* name, HANDLE value);
PLAT_API HANDLE GetProp(HWND window, const char* name);
PLAT_API HANDLE RemoveProp(HWND window, const char* name);

/* Painting. The update region is kept as its bounding rectangle. WM_PAINT
 * comes out of the queue for a shown window with an update region, after
 * posted messages and input and before timers; BeginPaint validates it, so
 * does DefWindowProc's WM_PAINT. */
/* ScrollWindow moves the client area's pixels (or those of the scroll
 * rectangle) by (dx, dy) inside the clip rectangle and invalidates the
 * uncovered strip. */
PLAT_API BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);
PLAT_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLAT_API BOOL ValidateRect(HWND window, const RECT* rect);
PLAT_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
PLAT_API BOOL UpdateWindow(HWND window);
PLAT_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
PLAT_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
PLAT_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

/* Menus. Handles are numbers checked before use. EnableMenuItem and
 * CheckMenuItem answer the previous state (-1 when there is no such item);
 * GetMenuState of a pop-up item has its item count in bits 8-15. */
#define MF_INSERT 0x0000u
#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_BITMAP 0x0004u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_MENUBARBREAK 0x0020u
#define MF_MENUBREAK 0x0040u
#define MF_END 0x0080u /* menu templates: the last item of its level */
#define MF_HILITE 0x0080u
#define MF_OWNERDRAW 0x0100u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MF_DEFAULT 0x1000u
#define TPM_LEFTALIGN 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
PLAT_API HMENU CreateMenu(void);
PLAT_API HMENU CreatePopupMenu(void);
PLAT_API BOOL DestroyMenu(HMENU menu);
PLAT_API BOOL IsMenu(HMENU menu);
/* For MF_POPUP the id is the HMENU of the sub-menu. */
PLAT_API BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
PLAT_API BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
PLAT_API BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
/* DeleteMenu destroys a sub-menu, RemoveMenu keeps it. */
PLAT_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
PLAT_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
PLAT_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
PLAT_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
PLAT_API int GetMenuItemCount(HMENU menu);
PLAT_API UINT GetMenuItemID(HMENU menu, int position);
PLAT_API HMENU GetSubMenu(HMENU menu, int position);
PLAT_API int GetMenuString(HMENU menu, UINT item, char* out, int size, UINT flags);
PLAT_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
PLAT_API HMENU GetMenu(HWND window);
/* Gives a top-level window a menu bar; the old one is kept (not destroyed). */
PLAT_API BOOL SetMenu(HWND window, HMENU menu);
/* On a screen that shows menu bars a top-level window with a menu has the
 * bar above its client area; DrawMenuBar draws it again after its items
 * changed. Alt with a title's letter (WM_SYSCHAR reaching DefWindowProc)
 * opens that title's pop-up, as a click on the title does. */
PLAT_API BOOL DrawMenuBar(HWND window);
/* A menu item's text as shown: "&&" is one "&", "&x" underlines x (the
 * item's letter), a tab before the shortcut shown as a blank. Writes the
 * text (cut to fit, NUL-terminated) and answers the byte offset of the
 * underlined character in it, -1 when there is none. */
PLAT_API int plat_MenuLabel(const char* text, char* shown, int size);
/* The window's system menu (made on first use: Restore, Move, Size,
 * Minimise, Maximise, a separator, Close); revert TRUE puts the default
 * back and answers null. */
PLAT_API HMENU GetSystemMenu(HWND window, BOOL revert);
/* Headless: the menu answers the pick scripted with plat_ScriptMenuPick (0:
 * dismissed, logged), sending WM_INITMENUPOPUP first. With TPM_RETURNCMD
 * the command is answered, otherwise posted to the owner as WM_COMMAND. */
PLAT_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

/* Menu resources of a module: a template of items in order, a pop-up's
 * items following it, MF_END on the last item of each level (as a compiled
 * menu template). LoadMenu builds the menu again each time (name or
 * MAKEINTRESOURCE id); null with ERROR_RESOURCE_NAME_NOT_FOUND when the
 * module has no such menu. */
typedef struct tagPLAT_MENUITEM {
  UINT flags;
  UINT id;
  const char* text;
} PLAT_MENUITEM;
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
PLAT_API BOOL plat_AddMenuResource(HINSTANCE module, const char* name, const PLAT_MENUITEM* items, int count);
PLAT_API HMENU LoadMenu(HINSTANCE module, const char* name);

/* Registered window messages and clipboard formats: one table of names
 * compared without case, numbers from 0xC000; 0 for an empty name. */
PLAT_API UINT RegisterWindowMessage(const char* name);
PLAT_API UINT RegisterClipboardFormat(const char* name);
PLAT_API int GetClipboardFormatName(UINT format, char* out, int size);

/* The clipboard of the process: formats each holding a global memory block
 * that the clipboard owns once set. Open it (one opener at a time), empty
 * it to own it, set or get data, close it. CF_TEXT is zero-terminated UTF-8
 * text. IsClipboardFormatAvailable needs no opening. plat_SetClipboardText
 * puts a text there as a program would (opened, emptied, set, closed). */
#ifndef CF_TEXT
#define CF_TEXT 1
#endif
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_PALETTE 9
PLAT_API BOOL OpenClipboard(HWND window);
PLAT_API BOOL CloseClipboard(void);
PLAT_API BOOL EmptyClipboard(void);
PLAT_API HANDLE SetClipboardData(UINT format, HANDLE data);
PLAT_API HANDLE GetClipboardData(UINT format);
PLAT_API BOOL IsClipboardFormatAvailable(UINT format);
PLAT_API int CountClipboardFormats(void);
PLAT_API UINT EnumClipboardFormats(UINT format);
PLAT_API HWND GetClipboardOwner(void);
PLAT_API DWORD GetClipboardSequenceNumber(void);
PLAT_API BOOL plat_SetClipboardText(const char* text);
/* Texts are UTF-8: no byte leads a double-byte character. */
PLAT_API BOOL IsDBCSLeadByte(BYTE c);

/* MDI. The client is created with a CLIENTCREATESTRUCT (the window menu
 * that gets the window list, the id of the first child); its children are
 * made by WM_MDICREATE and numbered from that id, and the window menu lists
 * them after a separator as "&1 title" ... (nine at most). */
typedef struct tagCLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
} CLIENTCREATESTRUCT;
typedef struct tagMDICREATESTRUCT {
  const char* szClass;
  const char* szTitle;
  HINSTANCE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
} MDICREATESTRUCT;
PLAT_API LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM w, LPARAM l);
PLAT_API LRESULT DefMDIChildProc(HWND window, UINT message, WPARAM w, LPARAM l);
/* Ctrl+F4 closes and Ctrl+F6 moves to the next document window. */
PLAT_API BOOL TranslateMDISysAccel(HWND client, MSG* msg);

/* Keyboard and cursor. GetKeyState answers the keys as of the last input
 * message taken from the queue (bit 0x8000 down, bit 1 toggled). */
PLAT_API short GetKeyState(int key);
PLAT_API short GetAsyncKeyState(int key);
PLAT_API BOOL GetCursorPos(POINT* point);
PLAT_API BOOL SetCursorPos(int x, int y);
PLAT_API HCURSOR SetCursor(HCURSOR cursor);
PLAT_API HCURSOR GetCursor(void);
/* Confines the cursor to a screen rectangle; null frees it. */
PLAT_API BOOL ClipCursor(const RECT* rect);
PLAT_API BOOL GetClipCursor(RECT* rect);

/* Message hooks: WH_MSGFILTER procedures see the messages of modal loops
 * (message boxes and dialogs: MSGF_DIALOGBOX; menus: MSGF_MENU), newest
 * hook first; an answer other than 0 takes the message. */
typedef struct plat_hook* HHOOK;
typedef LRESULT (*HOOKPROC)(int code, WPARAM w, LPARAM l);
#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2
PLAT_API HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread);
PLAT_API BOOL UnhookWindowsHookEx(HHOOK hook);
PLAT_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l);
PLAT_API BOOL CallMsgFilter(MSG* msg, int code);

/* Global atoms: names without case, counted references, numbers from
 * 0xC000; "#n" and MAKEINTATOM(n) below 0xC000 are integer atoms. */
PLAT_API ATOM GlobalAddAtom(const char* name);
PLAT_API ATOM GlobalFindAtom(const char* name);
/* 0 when deleted (or the last reference dropped), else the atom. */
PLAT_API ATOM GlobalDeleteAtom(ATOM atom);
PLAT_API UINT GlobalGetAtomName(ATOM atom, char* out, int size);

/* Global memory blocks behind handles, zeroed when made (at most 1 GiB).
 * GlobalFree answers null when freed, else the handle. */
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE GMEM_DDESHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
PLAT_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
PLAT_API void* GlobalLock(HGLOBAL memory);
PLAT_API BOOL GlobalUnlock(HGLOBAL memory);
PLAT_API size_t GlobalSize(HGLOBAL memory);
PLAT_API HGLOBAL GlobalReAlloc(HGLOBAL memory, size_t bytes, UINT flags);
PLAT_API HGLOBAL GlobalFree(HGLOBAL memory);
/* Test hook: blocks not yet freed. */
PLAT_API int plat_GlobalBlockCount(void);

/* Dropped files: a window that accepts files (DragAcceptFiles or
 * WS_EX_ACCEPTFILES) gets WM_DROPFILES with a drop handle, which
 * DragFinish gives back. DragQueryFile with index 0xFFFFFFFF answers the
 * count, with no buffer the length of a name. */
typedef struct plat_drop* HDROP;
PLAT_API void DragAcceptFiles(HWND window, BOOL accept);
PLAT_API UINT DragQueryFile(HDROP drop, UINT index, char* out, UINT size);
PLAT_API BOOL DragQueryPoint(HDROP drop, POINT* point);
PLAT_API void DragFinish(HDROP drop);
/* Test hook: drops not yet finished. */
PLAT_API int plat_DropCount(void);

/* Scroll ranges and positions (a position is kept inside its range). */
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
PLAT_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
PLAT_API int GetScrollPos(HWND window, int bar);
PLAT_API BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
/* A window's own bar (SB_VERT, SB_HORZ) disabled (ESB_DISABLE_BOTH) or
 * enabled again (ESB_ENABLE_BOTH): a disabled bar stays shown, its arrows
 * grey and without a thumb, and a click on it asks for nothing. FALSE when
 * nothing changed. plat_IsScrollBarEnabled answers its state. */
#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
PLAT_API BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);
PLAT_API BOOL plat_IsScrollBarEnabled(HWND window, UINT bar);
PLAT_API BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
/* Shows or hides a window's own bar (SB_HORZ, SB_VERT or SB_BOTH); headless
 * this is recorded: plat_ScrollBarShown answers 1 shown, 0 hidden, -1 for
 * no window. */
#define SB_BOTH 3
PLAT_API BOOL ShowScrollBar(HWND window, int bar, BOOL show);
PLAT_API int plat_ScrollBarShown(HWND window, int bar);

/* The help engine: headless, each call is logged and recorded (the last 32). */
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_PARTIALKEY 0x0105u
PLAT_API BOOL WinHelp(HWND window, const char* file, UINT command, uintptr_t data);
PLAT_API int plat_WinHelpCount(void);
/* The help call counted from the newest (0): its file, or null. */
PLAT_API const char* plat_LastWinHelp(int back, UINT* command, uintptr_t* data);

/* Modal dialogs, headless. DialogBoxParam sends WM_INITDIALOG (lParam the
 * parameter), handles what is queued (message-filter hooks see it with
 * MSGF_DIALOGBOX), then presses the button scripted for the template with
 * plat_ScriptDialog (first in, first out), else IDOK, as WM_COMMAND; it
 * answers what EndDialog was given. A dialog that does not end then is
 * ended with -1 and counted by plat_CheckScripts, as are scripts left. */
#define WM_INITDIALOG 0x0110
typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
PLAT_API INT_PTR DialogBoxParam(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param);
PLAT_API BOOL EndDialog(HWND dialog, INT_PTR result);
/* TRUE when the message belongs to the open dialog and was handled there. */
PLAT_API BOOL IsDialogMessage(HWND dialog, MSG* msg);
PLAT_API void plat_ScriptDialog(const char* templ, UINT command);

/* ---- The headless driver --------------------------------------------------
 * Input joins the queue as a user's would: it comes out of GetMessage after
 * posted messages. Mouse input goes to the window with the capture, else
 * the window under the point; keys to the focus, else the active window.
 * Modifiers are pressed before a key and released after it (MOD_*). */
#define PLAT_MOD_SHIFT 0x1u
#define PLAT_MOD_CONTROL 0x2u
#define PLAT_MOD_ALT 0x4u
/* A click of button 0 (left), 1 (right) or 2 (middle) at a point of the
 * window's client area: down and up. FALSE for a window that is not shown. */
PLAT_API BOOL plat_DriverClick(HWND window, int x, int y, int button);
/* A mouse move to a point of the window's client area. */
PLAT_API BOOL plat_DriverMouseMove(HWND window, int x, int y);
/* A button pressed (down TRUE) or let go at a point of the window's client
 * area alone: a press, moves and a release make a drag. */
PLAT_API BOOL plat_DriverButton(HWND window, int x, int y, int button, BOOL down);
/* A key pressed and released with modifiers. */
PLAT_API BOOL plat_DriverKey(UINT virtualKey, UINT modifiers);
/* Types the text's characters (letters, digits, space, Return) as keys. */
PLAT_API BOOL plat_DriverType(const char* text);
/* A pick of a menu command of the window's menu bar, as the user's: the
 * window gets WM_INITMENU and WM_INITMENUPOPUP for each pop-up on the way
 * to the item, and then, when the item is still there and enabled, a posted
 * WM_COMMAND. FALSE when there is no such enabled item. */
PLAT_API BOOL plat_DriverCommand(HWND window, UINT id);
/* Files dropped on a window at a point of its client area: WM_DROPFILES is
 * posted. FALSE when the window does not accept files. */
PLAT_API BOOL plat_DriverDropFiles(HWND window, const char* const* files, int count, int x, int y);
/* The pick the next TrackPopupMenu takes (first in, first out; 0 dismisses). */
PLAT_API void plat_ScriptMenuPick(UINT id);
/* Dispatches posted messages, input and paints until none is left (due
 * timers too; the clock does not move). Answers the number dispatched, or
 * -1 when a WM_QUIT was taken (it is posted again for the caller's loop). */
PLAT_API int plat_DriverRunUntilIdle(void);
/* Moves the virtual clock (timers run as they fall due), then runs until idle. */
PLAT_API int plat_DriverAdvance(DWORD ms);
/* The pixels of a window as shown: a new 32-bit bitmap of its client size
 * (DeleteObject when done) holding the window's surface with its shown
 * children laid over it, topmost last. Null for a handle that is no window. */
PLAT_API HBITMAP plat_DriverCapture(HWND window);
/* The same as 0x00RRGGBB rows top down into out, which holds exactly
 * width x height (the client size): 0, -1 for no window, -2 for a size
 * that is not the client's. */
PLAT_API int plat_DriverCapturePixels(HWND window, uint32_t* out, int width, int height);
/* The same written to a PNG or BMP file: 0, or a negative status. */
PLAT_API int plat_DriverCapturePng(HWND window, const char* path);
PLAT_API int plat_DriverCaptureBmp(HWND window, const char* path);

/* The screen behind the windows, chosen once at start: headless (the
 * default, never asked for: tests and automation runs), X11 when asked, or
 * automatic: X11 when DISPLAY is set, TARVEX_HEADLESS is not "1" and the
 * display opens. Answers 1 for a display, 0 for headless, -1 when X11 was
 * asked for and cannot run (headless then). */
#define PLAT_DISPLAY_HEADLESS 0
#define PLAT_DISPLAY_AUTO 1
#define PLAT_DISPLAY_X11 2
PLAT_API int plat_WinUseDisplay(int mode);
/* "headless" or "x11". */
PLAT_API const char* plat_WinBackendName(void);
/* The display's own handle of a shown top-level window (an X window id), 0
 * when headless or not shown. */
PLAT_API uintptr_t plat_WinNativeHandle(HWND window);

#ifdef __cplusplus
}
#endif
#endif
