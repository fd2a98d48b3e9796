/* Resources compiled into a module: bitmaps, icons, cursors and raw data
 * that CMake turns into a table of bytes (tarvex_resources in
 * cmake/TarvexResources.cmake). The table registers itself with
 * plat_RegisterResources when its module loads and leaves when it unloads,
 * so a module's handle (its base address, as plat_ModuleOf answers) finds
 * its resources. Names and numbers follow the Windows API: a name is a
 * text (compared without regard to case; "#101" is the number 101) or a
 * number below 0x10000 (MAKEINTRESOURCE). A bitmap keeps the DIB of its
 * file (header, colour table, bits); an icon or cursor keeps its whole .ico
 * or .cur file under RT_GROUP_ICON or RT_GROUP_CURSOR. */
#ifndef TARVEXPLAT_RESOURCE_H
#define TARVEXPLAT_RESOURCE_H

#include "tarvexplat/gdi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAKEINTRESOURCE(i) ((const char*)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

/* The standard icons and cursors (module null). */
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

typedef struct plat_icon* HICON;
typedef HICON HCURSOR;
typedef struct plat_resource* HRSRC;
typedef HANDLE HGLOBAL;

/* One resource of a module's table: its type (RT_ number), its name (a
 * text) or number (name null), and its bytes. */
typedef struct tagPLAT_RESOURCE {
  WORD type;
  const char* name;
  WORD id;
  const BYTE* data;
  size_t size;
} PLAT_RESOURCE;

typedef struct tagPLAT_RESOURCE_TABLE {
  const PLAT_RESOURCE* entries;
  size_t count;
} PLAT_RESOURCE_TABLE;

/* Registration of a module's table (the module is the one that holds the
 * table): the generated code of each module calls these when it loads and
 * unloads. Unregistering forgets the icons and cursors made from it. */
PLAT_API BOOL plat_RegisterResources(const PLAT_RESOURCE_TABLE* table);
PLAT_API void plat_UnregisterResources(const PLAT_RESOURCE_TABLE* table);

/* Raw access: the resource of a type and name in a module (null module:
 * the main program); LoadResource and LockResource give its bytes (they
 * stay valid while the module is loaded), SizeofResource their count. */
PLAT_API HRSRC FindResource(HMODULE module, const char* name, const char* type);
PLAT_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLAT_API void* LockResource(HGLOBAL data);
PLAT_API DWORD SizeofResource(HMODULE module, HRSRC resource);
PLAT_API BOOL FreeResource(HGLOBAL data);

/* A bitmap resource as a new device bitmap (deleted with DeleteObject): a
 * 1-bit DIB becomes a monochrome bitmap (each bit the nearer of black and
 * white to its table colour), any other one a bitmap of the screen's depth.
 * Null for a missing or damaged resource, or a null module. */
PLAT_API HBITMAP LoadBitmap(HINSTANCE module, const char* name);

/* Icons and cursors: made once per module and name and shared (DestroyIcon
 * and DestroyCursor leave them). LoadIcon takes the image nearest the
 * system icon size (SM_CXICON), scaled to it; LoadCursor the image nearest
 * 32 x 32 at its own size with the hot spot of its file. A null module
 * gives the standard icons (IDI_) and cursors (IDC_). */
PLAT_API HICON LoadIcon(HINSTANCE module, const char* name);
PLAT_API HCURSOR LoadCursor(HINSTANCE module, const char* name);
PLAT_API BOOL DestroyIcon(HICON icon);
PLAT_API BOOL DestroyCursor(HCURSOR cursor);

typedef struct tagICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;   /* 1-bit AND mask: 1 keeps the background */
  HBITMAP hbmColor;  /* 32-bit image, XORed over what the mask leaves */
} ICONINFO;

/* New copies of the two bitmaps of an icon or cursor (deleted by the
 * caller) and its hot spot (the centre for an icon). */
PLAT_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
/* Draws an icon or cursor with its top-left corner at (x, y): the mask
 * ANDed, then the image XORed, through the clip. */
PLAT_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

#ifdef __cplusplus
}
#endif
#endif
