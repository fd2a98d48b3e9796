/* Common controls: image lists, the report list ("SysListView32" in its
 * report view) and modal property sheets, with the numbers, records and
 * notifications of the Windows API. Texts are UTF-8. Included by the
 * programs that show such lists and sheets. */
#ifndef TARVEXPLAT_COMMCTRL_H
#define TARVEXPLAT_COMMCTRL_H

#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/types.h"
#include "tarvexplat/winui.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Image lists: images of one size, each with the pixels that stay
 * transparent (the mask colour given when added). */
typedef struct plat_imagelist* HIMAGELIST;
#define ILC_MASK 0x0001u
#define ILC_COLOR32 0x0020u
#define ILD_NORMAL 0x0000u
#define ILD_TRANSPARENT 0x0001u
#define CLR_NONE 0xFFFFFFFFu
PLAT_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PLAT_API BOOL ImageList_Destroy(HIMAGELIST list);
PLAT_API int ImageList_GetImageCount(HIMAGELIST list);
/* Cuts the bitmap into images of the list's width, left to right; pixels
 * of the mask colour stay transparent (CLR_NONE: none). Answers the index
 * of the first image added, -1 on failure. */
PLAT_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
PLAT_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

/* Notifications shared by the common controls (WM_NOTIFY codes). */
#define NM_CLICK ((UINT)-2)
#define NM_DBLCLK ((UINT)-3)
#define NM_RCLICK ((UINT)-5)

/* The report list. Rows are items with a text per column (column 0 the
 * item's own), an image of the small image list, a data word and the
 * states selected and focused. LVS_SORTASCENDING keeps rows in the order
 * of their first texts, compared without case. A click selects the row
 * under it alone (Ctrl toggles it), a double click tells NM_DBLCLK; every
 * change of a row's state is told with LVN_ITEMCHANGED, to the parent as
 * WM_NOTIFY. Rows below the window's bottom are reached with
 * LVM_ENSUREVISIBLE or the mouse wheel. */
#define WC_LISTVIEW "SysListView32"
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0
#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVIR_BOUNDS 0
#define LVM_FIRST 0x1000
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVN_FIRST ((UINT)-100)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
typedef struct tagLVCOLUMN {
  UINT mask;
  int fmt;
  int cx;
  const char* pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMN;
typedef struct tagLVITEM {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  char* pszText;  /* LVM_GETITEM and LVM_GETITEMTEXT fill cchTextMax bytes */
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} LVITEM;
/* LVN_ITEMCHANGED, NM_CLICK and NM_DBLCLK: the row (-1: none) and, for a
 * state change, the states before and after. */
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW;
typedef NMLISTVIEW NMITEMACTIVATE;

/* Property sheets: a modal window of pages, one shown at a time under a
 * strip of their titles, with OK, Cancel, Apply (enabled by PSM_CHANGED)
 * and, with PSH_HASHELP, Help. A page is a child dialog (its template
 * WS_CHILD | DS_CONTROL) made when first shown; its procedure gets
 * WM_INITDIALOG with its PROPSHEETPAGE, then WM_NOTIFY with PSN_SETACTIVE
 * each time it is shown and PSN_KILLACTIVE when it is left (a result of
 * TRUE in DWLP_MSGRESULT keeps it). OK and Apply send PSN_KILLACTIVE to
 * the shown page and PSN_APPLY to every page made (PSNRET_INVALID keeps
 * the sheet open); Cancel asks PSN_QUERYCANCEL (TRUE keeps it open), then
 * sends PSN_RESET to every page made; Help sends PSN_HELP. PropertySheet
 * answers 1 when OK closed it or Apply applied, 0 when it was cancelled,
 * -1 when it could not be made.
 * Headless, the sheet is the dialog "PROPSHEET" of the dialog scripts
 * (plat_ScriptDialogSteps, controls.h): its steps get the sheet, reach the
 * shown page with PSM_GETCURRENTPAGEHWND, change pages with PSM_SETCURSEL
 * (or a click on a title) and press the buttons by their ids. */
#define PSH_DEFAULT 0x0000u
#define PSH_USEHICON 0x0002u
#define PSH_PROPSHEETPAGE 0x0008u
#define PSH_NOAPPLYNOW 0x0080u
#define PSH_HASHELP 0x0200u
#define PSP_DEFAULT 0x0000u
#define PSP_USETITLE 0x0008u
#define PSP_HASHELP 0x0020u
#define PSN_FIRST ((UINT)-200)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define ID_APPLY_NOW 0x3021
#ifndef IDHELP
#define IDHELP 9
#endif
typedef struct tagPROPSHEETPAGE {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  const char* pszTemplate;
  HICON hIcon;
  const char* pszTitle; /* with PSP_USETITLE, else the template's caption */
  DLGPROC pfnDlgProc;
  LPARAM lParam;
} PROPSHEETPAGE;
typedef struct tagPROPSHEETHEADER {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon; /* with PSH_USEHICON */
  const char* pszCaption;
  UINT nPages;
  UINT nStartPage;
  const PROPSHEETPAGE* ppsp; /* with PSH_PROPSHEETPAGE: nPages records */
} PROPSHEETHEADER;
PLAT_API INT_PTR PropertySheet(const PROPSHEETHEADER* header);

#ifdef __cplusplus
}
#endif

#endif
