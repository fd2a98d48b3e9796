/* Device contexts and palettes of the headless screen. The screen is an
 * in-memory device whose size, depth and resolution tests choose with
 * plat_SetScreen (default 1280 x 1024, 32 bits, 96 dots per inch, no
 * palette; at 8 bits a 256-entry system palette with the twenty Windows
 * static colours). Names, numbers and answers follow the Windows API. */
#ifndef TARVEXPLAT_GDI_H
#define TARVEXPLAT_GDI_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GetDeviceCaps indices. */
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108

/* TECHNOLOGY answers. */
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5

/* RASTERCAPS bits. */
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

/* GetSystemMetrics: the client area of a full-screen window. */
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17

/* Stock objects. */
#define DEFAULT_PALETTE 15

/* Palette entry flags. */
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY;

/* A logical palette: palNumEntries entries follow in palPalEntry (callers
 * allocate the record with room for all of them). */
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

/* Device contexts. GetDC(null) is the screen's; GetDC of a live window its
 * own (null for a handle that is no window); each is given back with
 * ReleaseDC (1 when released, 0 for a context that the window did not
 * hand out). CreateCompatibleDC makes a memory context of the same device
 * (the screen for null), removed with DeleteDC. */
PLAT_API HDC GetDC(HWND window);
PLAT_API int ReleaseDC(HWND window, HDC dc);
PLAT_API HDC CreateCompatibleDC(HDC dc);
PLAT_API BOOL DeleteDC(HDC dc);
/* A capability of the context's device; 0 for an unknown index or handle. */
PLAT_API int GetDeviceCaps(HDC dc, int index);

/* Palettes. CreatePalette copies the entries of the logical palette;
 * GetPaletteEntries copies up to count entries from start and returns how
 * many it copied (with null entries: the number the palette holds).
 * GetSystemPaletteEntries does the same for the system palette of a
 * palette device and returns 0 on any other device. DeleteObject removes a
 * palette; stock objects stay (TRUE). */
PLAT_API HPALETTE CreatePalette(const LOGPALETTE* palette);
PLAT_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
PLAT_API UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
PLAT_API BOOL DeleteObject(HGDIOBJ object);
/* DEFAULT_PALETTE: the twenty static colours; null for other indices. */
PLAT_API HGDIOBJ GetStockObject(int index);

/* Test hooks. plat_SetScreen sets the screen's size (also the desktop's,
 * plat_SetDesktopSize), its bits per pixel (1, 4, 8, 16, 24 or 32) and its
 * dots per inch both ways; a value of 0 or out of range takes the default.
 * plat_SetScreenResolution sets the two resolutions apart. plat_ResetGdi
 * brings back the default screen and removes every context and palette
 * (plat_ResetWindows calls it too). plat_GdiObjectCount: live contexts and
 * palettes other than stock objects. */
PLAT_API void plat_SetScreen(int width, int height, int bitsPerPixel, int dpi);
PLAT_API void plat_SetScreenResolution(int dpiX, int dpiY);
PLAT_API void plat_ResetGdi(void);
PLAT_API int plat_GdiObjectCount(void);

#ifdef __cplusplus
}
#endif
#endif
