/* The file chooser: GetOpenFileName and GetSaveFileName with an
 * OPENFILENAME record, as the common dialogs of Windows in their explorer
 * style (names, numbers and notifications as there). The chooser is a
 * dialog of the platform's own template "FILECHOOSER": the folder line, a
 * list of the folder's folders ("name/", "../" first) and of its files that
 * match the chosen type's patterns (without case), the name edit (a typed
 * folder or path moves there, a typed pattern lists by it), the type
 * combo, the read-only box and Help. Paths are UTF-8 with '/'; entries
 * whose names are no valid UTF-8 or hold control characters are shown with
 * U+FFFD in their place, and picking one returns its real name.
 * Headless, a chooser runs its script (plat_ScriptFileChooser, or the
 * steps of plat_ScriptDialogSteps for "FILECHOOSER"); without one it is
 * cancelled and logged. On a display it waits for the user. */
#ifndef TARVEXPLAT_COMMDLG_H
#define TARVEXPLAT_COMMDLG_H

#include "tarvexplat/controls.h"
#include "tarvexplat/types.h"
#include "tarvexplat/win.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Notifications from a control or a dialog to a window. */
#define WM_NOTIFY 0x004E
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR;

/* A dialog's extra window bytes: what its procedure answers for a message
 * it handled (returning TRUE), and a word for its own use. */
#define DWLP_MSGRESULT 0
#define DWLP_USER ((int)(2 * sizeof(LONG_PTR)))
#define DLGWINDOWEXTRA ((int)(3 * sizeof(LONG_PTR)))

/* Flags of OPENFILENAME. */
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

/* lpstrFilter: pairs of a shown name and its patterns ("*.tif;*.tiff"),
 * each ended by a zero, the list by a second zero; nFilterIndex counts the
 * pairs from 1 (0: the first) and comes back as the user left it.
 * lpstrFile (nMaxFile bytes): in, the proposed name (a name, or a path
 * whose folder the chooser starts in); out, the chosen path, or for
 * several names the folder and the names, each ended by a zero and the
 * whole by a second ("dir\0a\0b\0\0"); nFileOffset is where the (first)
 * name starts, nFileExtension where the extension after the dot starts (0
 * for several names or a name ending in a dot; the end of the text for a
 * name without one). lpstrFileTitle gets the chosen name without folder.
 * A hook (OFN_ENABLEHOOK) is the procedure of a child dialog of the
 * chooser, made from lpTemplateName of hInstance with OFN_ENABLETEMPLATE
 * (its controls below the chooser's), else an empty one: it gets
 * WM_INITDIALOG with the record and WM_NOTIFY with an OFNOTIFY for the
 * CDN_ notifications (hdr.hwndFrom the chooser, its parent); setting
 * DWLP_MSGRESULT to a non-zero value on CDN_FILEOK keeps the chooser open.
 * The chooser is always of the explorer kind (OFN_EXPLORER is implied). */
typedef struct tagOFN {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;
  char* lpstrCustomFilter;  /* not used */
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  char* lpstrFile;
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;
} OPENFILENAME;

typedef struct tagOFNOTIFY {
  NMHDR hdr;
  OPENFILENAME* lpOFN;
  char* pszFile;
} OFNOTIFY;

/* Notifications to the hook. */
#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0u)
#define CDN_SELCHANGE (CDN_FIRST - 1u)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2u)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3u)
#define CDN_HELP (CDN_FIRST - 4u)
#define CDN_FILEOK (CDN_FIRST - 5u)
#define CDN_TYPECHANGE (CDN_FIRST - 6u)

/* Messages the hook sends to the chooser (its parent). The texts are
 * copied into lParam (wParam bytes) and their length with the zero
 * answered, or a negative value; CDM_GETSPEC the name edit's text,
 * CDM_GETFILEPATH the folder joined with it, CDM_GETFOLDERPATH the
 * folder. CDM_SETCONTROLTEXT sets a control's text (wParam its id),
 * CDM_HIDECONTROL hides one. */
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)

/* The controls of the chooser's template. */
#define chx1 0x0410   /* read-only box */
#define pshHelp 0x040e
#define stc1 0x0440   /* folder line */
#define stc2 0x0441   /* "Files of type" label */
#define stc3 0x0442   /* "File name" label */
#define stc4 0x0443   /* "Look in" label */
#define lst1 0x0460   /* folders and files */
#define cmb1 0x0470   /* types */
#define edt1 0x0480   /* name */

/* What went wrong, after GetOpenFileName or GetSaveFileName answered
 * FALSE: 0 when the user cancelled. */
#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_NOTEMPLATE 0x0003u
#define CDERR_FINDRESFAILURE 0x0006u
#define CDERR_NOHOOK 0x000Bu
#define FNERR_INVALIDFILENAME 0x3002u
/* The chosen names do not fit nMaxFile: the first two bytes of lpstrFile
 * hold the bytes needed (low byte first). */
#define FNERR_BUFFERTOOSMALL 0x3003u

PLAT_API BOOL GetOpenFileName(OPENFILENAME* ofn);
PLAT_API BOOL GetSaveFileName(OPENFILENAME* ofn);
PLAT_API DWORD CommDlgExtendedError(void);

/* A headless chooser's script (first in, first out, one a chooser):
 * folder (a path, or null) is typed into the name edit and confirmed, so
 * the chooser moves there; type (a filter index from 1; 0 keeps it) is
 * picked in the type combo; names (a name, a path, or several quoted
 * names; null for none) are typed and then the command's button pressed
 * (IDOK or 0: OK; IDCANCEL: Cancel). Each fires the notifications the
 * user's actions would. A chooser still open after its script is ended
 * as failed and counted by plat_CheckScripts, as are scripts not used. */
typedef struct tagPLAT_FILESCRIPT {
  const char* folder;
  DWORD type;
  const char* names;
  UINT command;
} PLAT_FILESCRIPT;
PLAT_API void plat_ScriptFileChooser(const PLAT_FILESCRIPT* script);

#ifdef __cplusplus
}
#endif

#endif
