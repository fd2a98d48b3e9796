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

/* ---- Drawing ------------------------------------------------------------
 * Every write goes through the context's clip region and its raster
 * operation. Colours are COLORREF 0x00BBGGRR; the palette flag 0x02000000
 * (and any other high byte) is ignored. Coordinates are logical and pass
 * through the mapping mode; each conversion saturates to the int range. */

typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c) & 0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

typedef struct plat_pen* HPEN;
typedef struct plat_brush* HBRUSH;
typedef struct plat_bitmap* HBITMAP;
typedef struct plat_region* HRGN;
typedef struct plat_font* HFONT;

typedef struct tagSIZE { LONG cx; LONG cy; } SIZE;

/* Raster operations of pens and brushes (SetROP2). */
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

/* Raster operations of blits: the truth-table byte in bits 16-23. */
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

/* Background modes, fill modes, stretch modes, mapping modes. */
#define TRANSPARENT 1
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define MM_TEXT 1
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

/* Pens. A cosmetic pen is one pixel wide; CreatePen with a width above one
 * makes a geometric pen with round ends and joins (solid). */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000Fu
#define PS_ENDCAP_ROUND 0x00000000u
#define PS_JOIN_ROUND 0x00000000u
#define PS_COSMETIC 0x00000000u
#define PS_GEOMETRIC 0x00010000u

/* Brushes. */
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;  /* hatch style, or the HBITMAP of a pattern brush */
} LOGBRUSH;

/* Stock objects (DEFAULT_PALETTE above). */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

/* System colours (the classic Windows scheme). FillRect takes a colour
 * index plus one in place of a brush, as Windows does. */
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
PLAT_API COLORREF GetSysColor(int index);
PLAT_API HBRUSH GetSysColorBrush(int index);

/* Objects. SelectObject answers the object it replaces (for a region: the
 * region kind, as SelectClipRgn); DeleteObject removes pens, brushes,
 * bitmaps, regions and fonts too (a copy stays in any context that holds
 * it selected). */
PLAT_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLAT_API HPEN CreatePen(int style, int width, COLORREF colour);
PLAT_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                           const DWORD* styles);
PLAT_API HBRUSH CreateSolidBrush(COLORREF colour);
PLAT_API HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
/* A brush tiled from a bitmap, aligned to the brush origin in device
 * pixels; for a 1-bit bitmap 0 bits take the text colour and 1 bits the
 * background colour of the context it fills in. */
PLAT_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLAT_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

/* Context state. Each setter answers the previous value (0 on a bad
 * handle, CLR_INVALID for colours). */
PLAT_API int SetBkMode(HDC dc, int mode);
PLAT_API int GetBkMode(HDC dc);
PLAT_API COLORREF SetBkColor(HDC dc, COLORREF colour);
PLAT_API COLORREF GetBkColor(HDC dc);
PLAT_API COLORREF SetTextColor(HDC dc, COLORREF colour);
PLAT_API COLORREF GetTextColor(HDC dc);
PLAT_API int SetROP2(HDC dc, int rop);
PLAT_API int GetROP2(HDC dc);
PLAT_API int SetPolyFillMode(HDC dc, int mode);
PLAT_API int GetPolyFillMode(HDC dc);
PLAT_API int SetStretchBltMode(HDC dc, int mode);
PLAT_API int GetStretchBltMode(HDC dc);
PLAT_API BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
PLAT_API BOOL GetBrushOrgEx(HDC dc, POINT* org);
PLAT_API int SetMapMode(HDC dc, int mode);
PLAT_API int GetMapMode(HDC dc);
PLAT_API BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
PLAT_API BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
PLAT_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
PLAT_API BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
PLAT_API BOOL GetWindowOrgEx(HDC dc, POINT* org);
PLAT_API BOOL GetWindowExtEx(HDC dc, SIZE* ext);
PLAT_API BOOL GetViewportOrgEx(HDC dc, POINT* org);
PLAT_API BOOL GetViewportExtEx(HDC dc, SIZE* ext);
PLAT_API BOOL LPtoDP(HDC dc, POINT* points, int count);
PLAT_API BOOL DPtoLP(HDC dc, POINT* points, int count);
/* SaveDC answers the new depth of the state stack (0 on error); RestoreDC
 * goes back to a depth (negative: that many steps back). */
PLAT_API int SaveDC(HDC dc);
PLAT_API BOOL RestoreDC(HDC dc, int saved);

/* Regions: bands of spans in device pixels, right and bottom edges
 * excluded. Region answers: ERROR, NULLREGION, SIMPLEREGION, COMPLEXREGION. */
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
PLAT_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLAT_API HRGN CreateRectRgnIndirect(const RECT* rect);
PLAT_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
PLAT_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
PLAT_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
PLAT_API int OffsetRgn(HRGN region, int dx, int dy);
PLAT_API int GetRgnBox(HRGN region, RECT* box);
PLAT_API BOOL PtInRegion(HRGN region, int x, int y);
PLAT_API BOOL EqualRgn(HRGN a, HRGN b);
/* The clip of a context: a copy of the region (null: none). GetClipRgn
 * copies it into an existing region: 1, 0 when there is none, -1 on error. */
PLAT_API int SelectClipRgn(HDC dc, HRGN region);
PLAT_API int GetClipRgn(HDC dc, HRGN region);
PLAT_API int GetClipBox(HDC dc, RECT* box);
PLAT_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLAT_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);

/* Shapes. Lines leave out their last pixel; Rectangle, Ellipse, Arc and Pie
 * leave out the right and bottom edges of their box; Arc and Pie run
 * counter-clockwise from the start radial to the end radial. */
PLAT_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
PLAT_API BOOL GetCurrentPositionEx(HDC dc, POINT* pos);
PLAT_API BOOL LineTo(HDC dc, int x, int y);
PLAT_API BOOL Polyline(HDC dc, const POINT* points, int count);
PLAT_API BOOL Polygon(HDC dc, const POINT* points, int count);
/* Fast strokes for drawing code that makes many of them, with a solid
 * one-pixel pen of a colour under raster operation rop2 given by value: the
 * pixels of selecting such a pen and setting rop2, then making the calls
 * named, but leaving the context's pen, raster operation and current
 * position as they are. On a recording (metafile) context they answer
 * FALSE and draw nothing: the caller makes the calls themselves there (so
 * with no lines, plat_SolidLinesWithLastPixel only tells which it is).
 * plat_SolidPolyline: Polyline(points, count). plat_SolidLinesWithLastPixel:
 * for each pair of points (a, b) MoveToEx(a), LineTo(b), LineTo(b.x + 1, b.y).
 * plat_SolidArc: with the null brush and the transparent background mode
 * selected too (and left as they were after), Ellipse(left, top, right,
 * bottom) when whole, else Arc(left, top, right, bottom, xStart, yStart,
 * xEnd, yEnd). */
PLAT_API BOOL plat_SolidPolyline(HDC dc, const POINT* points, int count, COLORREF colour, int rop2);
PLAT_API BOOL plat_SolidLinesWithLastPixel(HDC dc, const POINT* ends, int lines, COLORREF colour, int rop2);
PLAT_API BOOL plat_SolidArc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                           int yEnd, BOOL whole, COLORREF colour, int rop2);
/* The drawing state a caller sets around each shape, in one call: for each
 * field of set that is not zero (null), what SetBkMode, SetPolyFillMode,
 * SelectObject (a pen, a brush) and SetROP2 do with it, the value each
 * replaced left in before (zero or null where nothing was set). FALSE, with
 * nothing changed, on a recording (metafile) context, for a handle that is
 * not a pen or a brush as named, or for a value those calls refuse: the
 * caller makes the calls themselves there. */
typedef struct PlatDrawState {
  int bkMode;
  int fillMode;
  HGDIOBJ pen;
  HGDIOBJ brush;
  int rop2;
} PlatDrawState;
PLAT_API BOOL plat_SwapDrawState(HDC dc, const PlatDrawState* set, PlatDrawState* before);

PLAT_API BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons);
PLAT_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
PLAT_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLAT_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                  int yEnd);
PLAT_API BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                  int yEnd);
/* Chord: the arc closed by the straight line from its end back to its
 * start, filled with the brush. */
PLAT_API BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                    int yEnd);
/* SetPixel answers the colour set (CLR_INVALID outside the clip); GetPixel
 * the colour there (CLR_INVALID outside the surface). */
PLAT_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
PLAT_API BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
PLAT_API COLORREF GetPixel(HDC dc, int x, int y);
/* FillRect paints with the brush (or a system colour index plus one) and
 * R2_COPYPEN whatever the context's raster operation; FrameRect draws a
 * one-pixel border with the brush; DrawFocusRect inverts every other pixel
 * of the border (drawn twice, it is gone). */
PLAT_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLAT_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
PLAT_API BOOL InvertRect(HDC dc, const RECT* rect);
PLAT_API BOOL DrawFocusRect(HDC dc, const RECT* rect);

/* Bitmaps. A device bitmap keeps its depth (1, 4, 8, 16, 24 or 32 bits);
 * colours written to one of 8 bits or fewer become the nearest of its
 * colour table (1: black, white; 4: the sixteen VGA colours; 8: the twenty
 * static colours around a 6x6x6 cube and grey ramp). A memory context
 * draws on the bitmap selected into it. */
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
} BITMAP;

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

/* A header and its colour table: callers allocate room for all colours. */
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

/* CreateBitmap: rows of bits padded to 16 bits, top row first (null:
 * zeros). Sizes of 0 or less, or above 32767 or 2^26 pixels, are refused. */
PLAT_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
PLAT_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
PLAT_API int GetObject(HGDIOBJ object, int size, void* out);
PLAT_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                     DWORD rop);
PLAT_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
/* StretchBlt: a negative extent mirrors; COLORONCOLOR takes the nearest
 * source pixel, BLACKONWHITE / WHITEONBLACK combine the dropped ones with
 * AND / OR, HALFTONE averages the source pixels under each destination
 * pixel. */
PLAT_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                         int widthSrc, int heightSrc, DWORD rop);
/* Device-independent bitmaps of 1, 4, 8, 24 or 32 bits without
 * compression, rows padded to 32 bits, bottom row first for a positive
 * height. A header whose stated image size (biSizeImage, when not 0) is
 * smaller than its rows need is refused. StretchDIBits answers the rows
 * drawn (0 on error); colours DIB_RGB_COLORS, or DIB_PAL_COLORS (indices
 * into the context's selected palette). GetDIBits copies rows of a bitmap
 * (scan lines counted from the bottom for a positive height) in the depth
 * the header asks, each pixel the nearest entry of the colour table it
 * fills in (the bitmap's own at its depth, else the default one), and
 * answers the rows copied; with null bits it fills in the header (the
 * bitmap's depth for a biBitCount of 0) and answers the height. */
PLAT_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc,
                           int widthSrc, int heightSrc, const void* bits, const BITMAPINFO* info,
                           UINT usage, DWORD rop);
/* ScrollDC moves the pixels of the scroll rectangle by (dx, dy), kept
 * inside the clip rectangle (the scroll rectangle when null); the strip
 * left uncovered keeps its pixels and is answered in updateRect. */
PLAT_API BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect);
/* SetDIBitsToDevice: the bits hold the scan lines startScan to
 * startScan + lines - 1 of the DIB (from the bottom for a positive
 * height); the part of the source rectangle (xSrc, ySrc from the DIB's
 * lower left) among them is copied unscaled to (x, y). Answers the scan
 * lines given (0 on error). */
PLAT_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                               UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
PLAT_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                       UINT usage);

/* SetDIBits sets scan lines start .. start + lines - 1 of a bitmap (from
 * the bottom for a positive DIB height) from DIB bits, each pixel the
 * nearest the bitmap holds; answers the lines set. CreateDIBitmap makes a
 * bitmap compatible with the context (CreateCompatibleBitmap: a memory
 * context holding its first monochrome bitmap makes a monochrome one) of
 * the header's size, set from the bits with CBM_INIT. GetBitmapBits and
 * SetBitmapBits copy whole rows of a bitmap in the layout of CreateBitmap
 * (rows padded to 16 bits, top row first, table indices for 8 bits or
 * fewer) and answer the bytes copied (GetBitmapBits with null bits: the
 * size of all rows). */
#define CBM_INIT 0x04
PLAT_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                       UINT usage);
PLAT_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                const BITMAPINFO* info, UINT usage);
PLAT_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
PLAT_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
/* The entry of a palette nearest a colour (CLR_INVALID for a bad handle);
 * UnrealizeObject accepts a palette or brush (nothing to undo here). */
PLAT_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
PLAT_API BOOL UnrealizeObject(HGDIOBJ object);

/* Palettes of a context: SelectPalette answers the one it replaces;
 * RealizePalette the number of entries mapped into the system palette
 * (0 on a device without one). */
PLAT_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
PLAT_API UINT RealizePalette(HDC dc);

/* ---- Text ----------------------------------------------------------------
 * Outline fonts through fontconfig and FreeType, drawn as monochrome glyphs
 * in the text colour (the cell first in the background colour when the
 * background mode is OPAQUE). "Arial", "Times New Roman" and "Courier New"
 * are Liberation Sans, Serif and Mono; a name fontconfig cannot find is
 * logged once and its nearest match used. Strings are Windows-1252 bytes,
 * turned into Unicode by one table (0x80 is the euro sign). */
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

typedef struct tagLOGFONT {
  LONG lfHeight;      /* < 0: character height (em) in pixels; > 0: cell height */
  LONG lfWidth;
  LONG lfEscapement;  /* tenths of a degree, counter-clockwise */
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
} LOGFONT;

typedef struct tagTEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRIC;

/* Text alignment (SetTextAlign). */
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

/* ExtTextOut options. */
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

/* DrawText formats. */
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400

PLAT_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                          DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                          DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
PLAT_API HFONT CreateFontIndirect(const LOGFONT* font);
PLAT_API UINT SetTextAlign(HDC dc, UINT align);
PLAT_API UINT GetTextAlign(HDC dc);
PLAT_API BOOL TextOut(HDC dc, int x, int y, const char* text, int length);
/* dx, when given, holds the advance after each character. */
PLAT_API BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                         const int* dx);
/* Answers the height of the text drawn (or measured, DT_CALCRECT); a
 * length of -1 takes the text to its terminating zero. */
PLAT_API int DrawText(HDC dc, const char* text, int length, RECT* rect, UINT format);
PLAT_API BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size);
PLAT_API BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
/* Advances of the Windows-1252 codes first..last, in pixels. */
PLAT_API BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths);
/* The Unicode character of a Windows-1252 byte. */
PLAT_API unsigned plat_Cp1252ToUnicode(unsigned char byte);
/* The font file the context's font resolves to (empty when none). */
PLAT_API int plat_FontFile(HDC dc, char* out, int size);

/* Glyph outlines (GetGlyphOutline): the metrics, the monochrome bitmap
 * (rows padded to 32 bits, top row first) or the native outline (polygon
 * headers and curves of lines and quadratic splines, in 16.16 pixels with y
 * up from the origin), each through the MAT2 transform. With no buffer the
 * answer is the size needed; GDI_ERROR on failure. */
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_GLYPH_INDEX 0x0080
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TRUETYPE_FONTTYPE 0x0004

typedef struct tagFIXED {
  WORD fract;
  short value;
} FIXED;
typedef struct tagMAT2 {
  FIXED eM11, eM12, eM21, eM22;
} MAT2;
typedef struct tagPOINTFX {
  FIXED x, y;
} POINTFX;
typedef struct tagTTPOLYGONHEADER {
  DWORD cb;  /* bytes of this contour: the header and its curves */
  DWORD dwType;
  POINTFX pfxStart;
} TTPOLYGONHEADER;
typedef struct tagTTPOLYCURVE {
  WORD wType;
  WORD cpfx;
  POINTFX apfx[1];
} TTPOLYCURVE;
typedef struct tagGLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
} GLYPHMETRICS;

PLAT_API DWORD GetGlyphOutline(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                               void* buffer, const MAT2* transform);

/* EnumFontFamilies: each family once (all with a null name: the Windows
 * core names first, then every family fontconfig lists), until the
 * procedure answers 0; answers the procedure's last answer (1 when it was
 * never called). The procedure runs outside the drawing layer's lock. */
typedef int (*FONTENUMPROC)(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD type, LPARAM data);
PLAT_API int EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC proc, LPARAM data);

/* The styles of one family (plat_EnumFontStyles, in place of EnumFontFamilies
 * with a family name under Windows): each weight and slant that fontconfig
 * lists for it once, upright before italic, lighter before bolder, with its
 * text metrics at a height of 16 pixels (em), its style name and its full
 * name. Answers the procedure's last answer (1 when it was never called). */
typedef struct tagNEWTEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRIC;
#define NTM_REGULAR 0x00000040
#define NTM_BOLD 0x00000020
#define NTM_ITALIC 0x00000001
#define LF_FULLFACESIZE 64
typedef struct tagENUMLOGFONT {
  LOGFONT elfLogFont;
  char elfFullName[LF_FULLFACESIZE];
  char elfStyle[LF_FACESIZE];
} ENUMLOGFONT;
typedef int (*FONTSTYLEPROC)(const ENUMLOGFONT* font, const NEWTEXTMETRIC* metrics, DWORD type,
                             LPARAM data);
PLAT_API int plat_EnumFontStyles(HDC dc, const char* family, FONTSTYLEPROC proc, LPARAM data);
/* The same styles in the same order with a null metrics argument
 * (plat_EnumFontStyleNames: nothing is measured, no face file is opened),
 * and the text metrics plat_EnumFontStyles gives a style, measured in the
 * context from the style's LOGFONT (plat_FontStyleMetrics: TRUE when the
 * font could be measured; the weight, slant and flags are set either way). */
PLAT_API int plat_EnumFontStyleNames(HDC dc, const char* family, FONTSTYLEPROC proc, LPARAM data);
PLAT_API BOOL plat_FontStyleMetrics(HDC dc, const LOGFONT* font, NEWTEXTMETRIC* out);

/* The answers of the font matching (the families listed, a family's
 * styles, the file a family, weight and slant match) are kept in a memo in
 * the user's configuration folder, so that a later process whose fontconfig
 * configuration and font folders are as they were takes them from there
 * instead of setting fontconfig up. Tests: plat_FontMemoCheck answers how
 * many answers a memo's text holds, -1 when it is not one;
 * plat_FontMemoReload forgets the files matched so far and reads the memo
 * again from the folder (null: the user's configuration folder), where it
 * is kept from then on; plat_FontMatchQueries counts the queries put to
 * fontconfig itself. */
PLAT_API int plat_FontMemoCheck(const char* text, size_t size);
PLAT_API void plat_FontMemoReload(const char* folder);
PLAT_API long plat_FontMatchQueries(void);
/* The font file of this system that stands in for an outside font file
 * that is not installed: the AutoCAD shape font ROMANS (the name alone or
 * with its extension, any letter case) is drawn with the Hershey Roman
 * Simplex it derives from, Debian's "rowmans.jhf" (hershey-fonts-data).
 * Copies the file's full path into path and answers TRUE when the name has
 * a stand-in and its file exists; FALSE otherwise (path empty). */
PLAT_API BOOL plat_FontStandIn(const char* name, char* path, size_t size);

/* ---- Metafiles ------------------------------------------------------------
 * A metafile context records what is drawn on it as Windows metafile
 * records instead of drawing: state (colours, modes, mapping, SaveDC,
 * IntersectClipRect), objects (pens, solid, hatch and pattern brushes,
 * fonts: a create record in the lowest free slot when first selected, a
 * select record each time, a delete record when the object is deleted),
 * shapes, pixels, text (DrawText as one ExtTextOut per line) and transfers
 * (the source pixels as a 24-bit DIB). Coordinates are logical, cut to 16
 * bits. GetDeviceCaps(TECHNOLOGY) answers DT_METAFILE. CreateMetaFile with
 * a file name writes the metafile there when it is closed (beside it first,
 * then renamed over it), null keeps it in memory; DeleteMetaFile releases
 * the handle (a file stays). PlayMetaFile draws the records it knows on a
 * context (a placeable header in front is passed over) and leaves the
 * context's state as it was. */
typedef struct plat_metafile* HMETAFILE;
PLAT_API HDC CreateMetaFile(const char* file);
PLAT_API HMETAFILE CloseMetaFile(HDC dc);
PLAT_API BOOL DeleteMetaFile(HMETAFILE metafile);
PLAT_API BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
/* A metafile from a file or from bytes (copied); GetMetaFileBitsEx copies
 * its bytes (null data: answers the size; 0 when size is too small). */
PLAT_API HMETAFILE GetMetaFile(const char* file);
PLAT_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
PLAT_API UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data);

/* Capture of a context's surface to a PNG or BMP file (written beside the
 * target and renamed over it): 0, or a negative status when the handle is
 * bad (-1) or the file cannot be written (-2). */
PLAT_API int plat_CaptureDcPng(HDC dc, const char* path);
PLAT_API int plat_CaptureDcBmp(HDC dc, const char* path);
/* The pixels of a context (0x00RRGGBB, rows top down) for tests and
 * benchmarks: valid until the surface is next changed in size or freed. */
PLAT_API const uint32_t* plat_DcPixels(HDC dc, int* width, int* height);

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
