/* Dialogs and their controls: dialog templates (RT_DIALOG resources,
 * compiled from resource scripts), modal and modeless dialogs, the dialog
 * manager's keys, reaching a control of a dialog by its id, and the
 * built-in control classes "BUTTON", "STATIC", "EDIT", "LISTBOX",
 * "SCROLLBAR" and "COMBOBOX" with their messages and notifications
 * (numbers as on Windows). Controls draw themselves in the system colours
 * with the platform's GDI, the same pixels headless and on a display.
 * Included by the code that shows, fills or reads dialogs. */
#ifndef TARVEXPLAT_CONTROLS_H
#define TARVEXPLAT_CONTROLS_H

#include "tarvexplat/types.h"
#include "tarvexplat/win.h"
#include "tarvexplat/winui.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_CONTROL_ID_NOT_FOUND 1421
#define ERROR_INVALID_DATA 13

/* Messages of dialogs and controls. */
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NEXTDLGCTL 0x0028
#define WM_GETDLGCODE 0x0087
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))

/* Dialog styles (a template's style; DS_SETFONT: the template names its
 * font). */
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u

/* What a control wants of the dialog manager's keys (WM_GETDLGCODE; lParam
 * the MSG of the key, or null). */
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

/* Dialogs from templates: a template is a module's RT_DIALOG resource
 * (name or MAKEINTRESOURCE id; null module: the main program) in the
 * DLGTEMPLATE or DLGTEMPLATEEX form. Sizes are dialog units: a quarter of
 * the average width and an eighth of the height of the template's font
 * (DS_SETFONT), else of the system font. The dialog gets WM_SETFONT (when
 * the template names a font), its controls are made in template order
 * with their ids, styles and texts and each gets WM_SETFONT, then the
 * procedure gets WM_INITDIALOG (wParam the first control with WS_TABSTOP,
 * lParam the parameter): TRUE puts the focus on that control.
 * CreateDialogParam makes a modeless dialog (shown when its template has
 * WS_VISIBLE), null when the template is missing or damaged. */
PLAT_API HWND CreateDialogParam(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param);
/* What a dialog's class procedure does with what the dialog procedure
 * leaves: close gives WM_COMMAND IDCANCEL, the focus is kept across
 * activation, DM_GETDEFID/DM_SETDEFID, WM_NEXTDLGCTL. IsDialogMessage
 * gives keys their dialog meaning: Tab and Shift+Tab go round the tab
 * stops, arrows round a WS_GROUP group (checking an automatic radio
 * button), Return presses the focused push button or the default one,
 * Escape gives IDCANCEL, and a control's "&" letter (with Alt, or alone
 * where the focus takes no characters) presses a push button, clicks
 * another button or gives the focus to the control after a label. */
PLAT_API LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
/* Dialog units of a rectangle into pixels of the dialog. */
PLAT_API BOOL MapDialogRect(HWND dialog, RECT* rect);
/* The system font's units: width in the low word, height in the high. */
PLAT_API LONG GetDialogBaseUnits(void);
/* The next (or previous) control with WS_TABSTOP, and the next (or
 * previous) control of the same WS_GROUP group, after a control (null:
 * the first); visible and enabled controls only. The controls of a shown
 * page (a child dialog made with DS_CONTROL, which gives it
 * WS_EX_CONTROLPARENT) take the page's place in the order. */
PLAT_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLAT_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

/* The child window with a control id, its id, and a message to it (0 when
 * there is no such control). */
PLAT_API HWND GetDlgItem(HWND dialog, int id);
PLAT_API int GetDlgCtrlID(HWND control);
PLAT_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM w, LPARAM l);
/* Texts and numbers of controls. GetDlgItemInt reads an optional sign
 * (signed), then digits, with blanks around; *ok (when given) tells
 * whether the whole text was such a number in range. */
PLAT_API BOOL SetDlgItemText(HWND dialog, int id, const char* text);
PLAT_API UINT GetDlgItemText(HWND dialog, int id, char* out, int size);
PLAT_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
PLAT_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
/* Check boxes and radio buttons. CheckRadioButton checks one button of
 * the ids first..last and clears the others. */
PLAT_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLAT_API UINT IsDlgButtonChecked(HWND dialog, int id);
PLAT_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

/* Buttons ("BUTTON"): push, default push, check boxes (two and three
 * states, automatic or not), radio buttons (automatic ones check
 * themselves and clear the others of their group) and group boxes. A
 * click (mouse down and up inside, Space, BM_CLICK) sends WM_COMMAND
 * BN_CLICKED to the parent. */
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_CHECKBOX 0x2u
#define BS_AUTOCHECKBOX 0x3u
#define BS_RADIOBUTTON 0x4u
#define BS_3STATE 0x5u
#define BS_AUTO3STATE 0x6u
#define BS_GROUPBOX 0x7u
#define BS_AUTORADIOBUTTON 0x9u
#define BS_OWNERDRAW 0xBu
#define BS_TYPEMASK 0xFu
#define BS_LEFTTEXT 0x20u
#define BST_UNCHECKED 0x0
#define BST_CHECKED 0x1
#define BST_INDETERMINATE 0x2
#define BST_PUSHED 0x4
#define BST_FOCUS 0x8
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BN_CLICKED 0

/* Statics ("STATIC"): text left, centred or right (wrapped at words; "&x"
 * underlines x unless SS_NOPREFIX), an icon (its text names the icon
 * resource), rectangles and frames. */
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_RIGHT 0x2u
#define SS_ICON 0x3u
#define SS_BLACKRECT 0x4u
#define SS_GRAYRECT 0x5u
#define SS_WHITERECT 0x6u
#define SS_BLACKFRAME 0x7u
#define SS_GRAYFRAME 0x8u
#define SS_WHITEFRAME 0x9u
#define SS_SIMPLE 0xBu
#define SS_LEFTNOWORDWRAP 0xCu
#define SS_TYPEMASK 0x1Fu
#define SS_NOPREFIX 0x80u
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171

/* Edits ("EDIT"): one line, or several (ES_MULTILINE; Return starts a line
 * with ES_WANTRETURN, else it goes to the dialog's default button), read
 * only, upper case, a limit (30000 bytes unless EM_LIMITTEXT says; 0:
 * 0x7FFFFFFE), a caret and a selection (byte offsets of the UTF-8 text).
 * A change by the user or by WM_SETTEXT (one-line edits) sends EN_CHANGE;
 * a refused key past the limit EN_MAXTEXT. */
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

/* List boxes ("LISTBOX"): lines of text with a data word each, sorted
 * without case (LBS_SORT), one selected line or several (LBS_MULTIPLESEL:
 * a click or Space toggles a line), scrolled to keep the caret line in
 * view. With LBS_NOTIFY a selection changed by the user sends
 * LBN_SELCHANGE and a double click LBN_DBLCLK. With LBS_USETABSTOPS a tab
 * in a line moves its text on to the next tab stop: every 32 dialog units
 * until LB_SETTABSTOPS (count, array of dialog units; a count of 0 goes
 * back to every 32, a count of 1 repeats its one stop) sets others. The
 * units are quarters of the average letter width of the box's font when
 * they are set; LB_SETTABSTOPS on a box without the style answers FALSE. */
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_HASSTRINGS 0x0040u
#define LBS_USETABSTOPS 0x0080u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_EXTENDEDSEL 0x0800u
#define LBS_STANDARD 0x00A00003u
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

/* Scroll bars ("SCROLLBAR"): a range and a position. A click on an arrow
 * or beside the thumb, or an arrow, Page Up, Page Down, Home or End key
 * while the bar has the focus, sends WM_VSCROLL (SBS_VERT) or WM_HSCROLL
 * to the parent with the request and the bar, then SB_ENDSCROLL; the
 * parent moves the position (a spin beside an edit changes its number).
 * A window's own bars (WS_VSCROLL, WS_HSCROLL) also let their thumb be
 * dragged: SB_THUMBTRACK while it moves, SB_THUMBPOSITION where it is let
 * go, the position in the high word. */
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SBS_HORZ 0x0u
#define SBS_VERT 0x1u
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3

/* A combo box holds lines, each a text and a data word, and at most one
 * selected line. CBS_SORT keeps added texts in order (compared without
 * case). Indices are from 0; CB_ERR answers a bad index or a missing line.
 * It shows the selected line (CBS_DROPDOWNLIST) or an edit (CBS_DROPDOWN,
 * its text the box's) beside a button that drops the list down below it
 * (a click, F4, Alt+Down; the height the box was made with is the box and
 * its list). The user's picks send CBN_SELCHANGE: arrows on the closed box,
 * a click on a line of the list or Return there (CBN_SELENDOK), and the
 * list tells CBN_DROPDOWN and CBN_CLOSEUP; Escape or a click elsewhere
 * closes it as it was (CBN_SELENDCANCEL). */
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_SORT 0x0100u
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

/* A walk over the items of a dialog template's bytes (DLGTEMPLATE or
 * DLGTEMPLATEEX), read through the dialog manager's bounds-checked reader:
 * each item in turn goes to the procedure, whose 0 stops the walk. A class
 * given by ordinal is named ("BUTTON" 0x80 ... "COMBOBOX" 0x85), a title
 * given by number is "#n"; the creation data is the item's bytes from its
 * size word on (null when the size is 0). Answers the last call's answer
 * (1 for a template without items), or 0 at once for bytes that end early,
 * an item count they cannot hold or another class ordinal (the items before
 * it were given). */
typedef struct PLAT_TEMPLATEITEM {
  DWORD helpId;
  DWORD exStyle;
  DWORD style;
  int x, y, cx, cy;
  DWORD id;
  const char* className;
  const char* title;
  const BYTE* creationData;
  WORD creationSize;
} PLAT_TEMPLATEITEM;
typedef int (*PLAT_TEMPLATEITEMPROC)(const PLAT_TEMPLATEITEM* item, void* context);
PLAT_API int plat_WalkDialogTemplate(const void* data, size_t size, PLAT_TEMPLATEITEMPROC proc, void* context);

/* Owner-drawn controls: a list box with LBS_OWNERDRAWFIXED asks its parent
 * once for its line height (WM_MEASUREITEM) and has it draw each line
 * (WM_DRAWITEM: the whole line, ODA_DRAWENTIRE, with its selected and focus
 * states; then the caret line's focus, ODA_FOCUS, while it has the focus);
 * a BS_OWNERDRAW button has its parent draw it (ODA_DRAWENTIRE; selected
 * while pushed, disabled, focused). */
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x1u
#define ODA_SELECT 0x2u
#define ODA_FOCUS 0x4u
#define ODS_SELECTED 0x1u
#define ODS_GRAYED 0x2u
#define ODS_DISABLED 0x4u
#define ODS_CHECKED 0x8u
#define ODS_FOCUS 0x10u
typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  uintptr_t itemData;
} MEASUREITEMSTRUCT;
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  uintptr_t itemData;
} DRAWITEMSTRUCT;

/* Headless scripts of dialogs. A script belongs to the next showing of a
 * template (first in, first out, the template's name compared without
 * case): after WM_INITDIALOG, once the dialog is shown, each step is
 * called in turn with the dialog and the data, acting on the real
 * controls through the driver (plat_DriverClickControl, plat_DriverType,
 * plat_DriverKey, plat_DriverPickLine) and reading them; what a step
 * queued is handled before the next one. Then, unless the dialog ended,
 * its default button is pressed. A dialog without a script presses its
 * default button (logged). Steps left when the dialog ended, and scripts
 * never used, are named on stderr and counted by plat_CheckScripts. On a
 * display a modal dialog without a script waits for the user. */
typedef void (*PLAT_DIALOGSTEP)(HWND dialog, void* data);
PLAT_API void plat_ScriptDialogSteps(const char* templ, const PLAT_DIALOGSTEP* steps, int count, void* data);
/* A click of the middle of a control of a dialog (FALSE: no such shown
 * control). */
PLAT_API BOOL plat_DriverClickControl(HWND dialog, int id);
/* A click (twice: a double click) on a line of a list box of a dialog,
 * scrolled into view first as the user would; of a combo box, its list
 * is dropped down first (a click on its button, then the loop runs until
 * idle); of a report list (commctrl.h), on the middle of its row. FALSE:
 * no such line. */
PLAT_API BOOL plat_DriverPickLine(HWND dialog, int id, int line, BOOL twice);
/* Tests: the next creation of the template (name compared without case),
 * modal or modeless, fails as if memory ran out; null forgets every
 * refusal not yet used. */
PLAT_API void plat_RefuseNextDialog(const char* templ);

#ifdef __cplusplus
}
#endif

#endif
