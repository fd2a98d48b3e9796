/* Control ids of typebind's registration pages (read by the resource
 * script and by the sheet's code and tests). */
#ifndef TARVEX_TYPEBIND_SHEET_IDS_H
#define TARVEX_TYPEBIND_SHEET_IDS_H

#define IDC_TYPE_LIST 1000
#define IDC_OPEN_ALL 1001
#define IDC_OPEN 1002
#define IDC_CONTEXT 1003
#define IDC_NOT_OPEN 1004

#endif
