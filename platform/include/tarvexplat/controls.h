/* Dialog controls of the headless window system: reaching a control of a
 * dialog by its id, and the built-in "COMBOBOX" class with its CB_
 * messages (numbers as on Windows). Included by the code that fills or
 * reads controls. */
#ifndef TARVEXPLAT_CONTROLS_H
#define TARVEXPLAT_CONTROLS_H

#include "tarvexplat/types.h"
#include "tarvexplat/win.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_CONTROL_ID_NOT_FOUND 1421

/* The child window with a control id, its id, and a message to it (0 when
 * there is no such control). */
PLAT_API HWND GetDlgItem(HWND dialog, int id);
PLAT_API int GetDlgCtrlID(HWND control);
PLAT_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM w, LPARAM l);

/* A combo box holds lines, each a text and a data word, and at most one
 * selected line. CBS_SORT keeps added texts in order (compared without
 * case). Indices are from 0; CB_ERR answers a bad index or a missing line. */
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
#define CB_FINDSTRINGEXACT 0x0158

#ifdef __cplusplus
}
#endif

#endif
