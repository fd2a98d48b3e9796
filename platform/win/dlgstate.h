/* What the dialog manager and the built-in controls share inside the
 * window system: a dialog template read from its resource bytes, the
 * control classes' procedures, the text and colour helpers the controls
 * draw with, and the dialog manager's keys for the driver's loop. */
#ifndef TARVEXPLAT_WIN_DLGSTATE_H
#define TARVEXPLAT_WIN_DLGSTATE_H

#include <string>
#include <vector>

#include "tarvexplat/controls.h"
#include "winstate.h"

namespace platwin {

/* One control of a template. A class given by atom is named ("BUTTON",
 * "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"); a text given by
 * number is "#n". */
struct DlgItem {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::string className;
  std::string text;
  std::vector<BYTE> extra;  // creation data, given to WM_CREATE
};

struct DlgTemplate {
  bool extended = false;
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string menu;       // empty: none ("#n" for a number)
  std::string className;  // empty: the dialog class
  std::string title;
  int pointSize = 0;      // with DS_SETFONT
  int weight = 0;
  bool italic = false;
  int charset = 0;
  std::string face;
  std::vector<DlgItem> items;
};

/* Reads DLGTEMPLATE or DLGTEMPLATEEX bytes (texts UTF-16 into UTF-8);
 * false for bytes that end early or hold more items than fit. */
bool readDialogTemplate(const BYTE* data, size_t size, DlgTemplate* out);

/* A font's average letter width, as its dialog units take it (the system
 * font for null). */
int averageCharWidth(HFONT font);

/* The control classes' procedures (registered as built-in classes). */
LRESULT dialogClassProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
LRESULT buttonProc(HWND button, UINT message, WPARAM w, LPARAM l);
LRESULT staticProc(HWND control, UINT message, WPARAM w, LPARAM l);
LRESULT editProc(HWND edit, UINT message, WPARAM w, LPARAM l);
LRESULT listBoxProc(HWND box, UINT message, WPARAM w, LPARAM l);
LRESULT scrollBarProc(HWND bar, UINT message, WPARAM w, LPARAM l);
LRESULT listViewProc(HWND list, UINT message, WPARAM w, LPARAM l);

/* A control's own record (made on first use; null for a handle that is
 * no live window). */
ControlData* controlOf(State& s, HWND control);

/* Drawing helpers of the controls. A UTF-8 text as the GDI's Windows-1252
 * bytes ('?' for what it has no code for). */
std::string gdiText(const std::string& utf8);
/* The brush (and text and background colours set on the context) the
 * parent gives with WM_CTLCOLOR*; the system colours when it gives none. */
HBRUSH controlColours(HWND control, HDC dc, UINT message);
/* WM_SETFONT and WM_GETFONT of a control: keeps the font in its record
 * (and repaints when the message asks), answers the font kept. */
void storeControlFont(HWND control, WPARAM font);
LRESULT controlFontMessage(HWND control, UINT message, WPARAM w, LPARAM l);
/* Selects the control's font (WM_SETFONT) into the context. */
void selectControlFont(HWND control, HDC dc);
/* Draws a label in a rectangle: aligned (DT_LEFT, DT_CENTER, DT_RIGHT),
 * wrapped at words (wrap), "&x" underlining x and "&&" one "&" (prefix);
 * answers the height taken. */
int drawLabel(HDC dc, const std::string& utf8, RECT r, UINT align, bool wrap, bool prefix, bool vcenter);
/* A one-pixel edge round the inside of a rectangle: top and left in one
 * system colour, bottom and right in another. */
void drawEdge(HDC dc, const RECT& r, int topLeft, int bottomRight);
/* Fills a rectangle with a system colour. */
void fillSys(HDC dc, const RECT& r, int colour);
/* A scroll bar as drawn: its rectangle in the context, direction, range,
 * position and page (lines shown; 0: a square thumb). */
struct ScrollBarLook {
  RECT rect{};
  bool vertical = true;
  int min = 0, max = 0, pos = 0, page = 0;
  bool disabled = false;  // EnableScrollBar: grey arrows, no thumb, no requests
};
void drawScrollBar(HDC dc, const ScrollBarLook& bar);
/* A raised button with a small arrow: up 0, down 1, left 2, right 3. */
void drawArrowButton(HDC dc, const RECT& r, int direction, bool enabled);
/* The part a point hits: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN,
 * SB_THUMBPOSITION, or -1 outside. */
int scrollBarHit(const ScrollBarLook& bar, POINT at);
/* Where the thumb begins along the bar (y of a vertical bar, x of a
 * horizontal one), and the position a thumb dragged to begin at `edge`
 * stands for (clamped into the range). */
int scrollBarThumbEdge(const ScrollBarLook& bar);
int scrollBarPosAt(const ScrollBarLook& bar, int edge);
/* The list box line under a point of its client area (false: none, or
 * the scroll bar). */
bool listBoxLineAt(HWND box, POINT at, int* line);
/* Tells the parent: WM_COMMAND with the control's id and a code. */
void notifyParent(HWND control, WORD code);
/* The parent is a dialog: its procedure asks WM_GETDLGCODE and the default
 * push button (0: none). */
int dialogDefaultId(HWND dialog);

/* The dialog manager's handling of a queued message of a modal dialog in
 * the driver's loop: true when taken. */
bool dialogTakes(MSG* msg);

}  // namespace platwin

#endif
