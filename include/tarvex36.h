/* Common palette and bitmap helpers (tarvex36): one process-wide palette for
 * screens of up to 256 colours with a table from every 15-bit colour to its
 * nearest palette entry, and helpers for device-independent bitmaps (colour
 * counts, header sizes, headers with grey, palette or two-colour tables,
 * conversion of a device bitmap). No library of the system calls it; it is
 * offered to programs that need one palette for all their windows. Exports
 * DIB_. */
#ifndef TARVEX36_H
#define TARVEX36_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/resource.h" /* HGLOBAL, and the GDI records */

TARVEX_EXTERN_C_BEGIN

/* ==== The common palette (DIB_) ==== */
/* The answer of DIB_CreateTheCommonPalette on a screen of more than 256
 * colours (its NUMCOLORS is negative). */
#define DIB_NO_COMMON_PALETTE ((HPALETTE)(intptr_t)-1)
/* Entries of the common palette: 16 on a 16-colour screen, else 255 (a
 * 6 x 6 x 6 cube, 32 greys and seven extras). */
#define DIB_CUBE_ENTRIES 216
#define DIB_COMMON_ENTRIES 255
/* Bytes of the nearest-entry table: one per 15-bit colour 0RRRRRGGGGGBBBBB. */
#define DIB_15TO8_SIZE 32768
/* The palette handle, made on the first call together with its logical
 * palette and its nearest-entry table; later calls answer the same handle.
 * DIB_NO_COMMON_PALETTE on a screen of more than 256 colours; null when
 * memory or the palette cannot be had (nothing is kept then). */
TARVEX_API HPALETTE DIB_CreateTheCommonPalette(void);
/* Frees the palette, its logical palette and its table; 0. */
TARVEX_API int32_t DIB_DestroyTheCommonPalette(void);
/* The three parts of the palette, or null when it does not exist. */
TARVEX_API HPALETTE DIB_GetTheCommonPaletteHandle(void);
TARVEX_API LOGPALETTE* DIB_GetTheCommonPaletteLOGPALETTE(void);
TARVEX_API uint8_t* DIB_GetTheCommonPalette15to8Table(void);
/* ==== end The common palette (DIB_) ==== */

/* ==== Device-independent bitmap helpers (DIB_) ==== */
/* The colours of a header's table: for a 40-byte header its used-colour
 * count when not 0; else 2, 16 or 256 for 1, 4 or 8 bits per pixel and 0
 * otherwise (the bit count of the 12-byte core header for other header
 * sizes). 0 for a null header. */
TARVEX_API uint32_t DIB_DIBNumColors(const void* header);
/* Bytes of a header's colour table: colours times 4 (40-byte header) or 3. */
TARVEX_API uint32_t DIB_PaletteSize(const void* header);
/* The pixels behind a packed DIB's header and colour table. */
TARVEX_API uint8_t* DIB_FindDIBBits(void* header);
/* A movable global memory block holding a packed DIB of the bitmap: a
 * 40-byte header (1 bit per pixel for a 1-bit bitmap, 4 for up to 4, 8 for
 * up to 8, else 24; the image size of rows padded to 32 bits), the colour
 * table and the pixels read from the screen, with the palette selected and
 * realised while they are read when one is given. Null on failure. */
TARVEX_API HGLOBAL DIB_BitmapToDIB(HBITMAP bitmap, HPALETTE palette);
/* A zeroed 40-byte header with room for its colour table (allocated with
 * RMM_Calloc, freed with RMM_Free): width, height, one plane and the bit
 * count. Null for a size that does not fit or when memory runs out. */
TARVEX_API BITMAPINFO* DIB_AllocInitBitInfo(int32_t width, int32_t height, int32_t bits);
/* Ramp kinds of DIB_SetGrayscalePalette. */
#define DIB_RAMP_FULL 0
#define DIB_RAMP_FROM_THIRD 1  /* starts one third of the way from the first colour */
#define DIB_RAMP_TO_THIRD 2    /* starts one third of the way from the last colour, toward the first */
/* Writes count entries of a ramp into a 4-byte colour table: kind 0 runs
 * from the first colour to the last; kind 1 from the colour one third of
 * the way from the first to the last, to the last; kind 2 from the colour
 * one third of the way from the last to the first, to the first. Colours
 * are element colours (0x00RRGGBB); each component is rounded to nearest.
 * Nothing for a null table or a count below 1. */
TARVEX_API void DIB_SetGrayscalePalette(RGBQUAD* table, uint32_t firstColour, uint32_t lastColour,
                                        int32_t count, int32_t kind);
/* Copies a colour table's colours into the header's table and sets both of
 * its colour counts. The header must have room for them (at most 256); 0,
 * or -1 for a null argument or a table of no or more than 256 colours. */
TARVEX_API int32_t DIB_CopyCLORPalettetoBitInfoPalette(BITMAPINFO* header, const ColourTable* table);
/* A header with its colour table chosen by the switches:
 *  - 1 bit per pixel without the common palette: two entries, white and
 *    the colour (the colour first with the inversion switch);
 *  - more than 8 bits without the common palette: a header of that depth;
 *  - otherwise 8 bits per pixel, with, in this order of preference, the
 *    common palette (the common-palette switch, when the palette exists),
 *    a ramp from white to the colour of 64 entries (grey switch) or 16
 *    entries (sixteen-greys switch), a copy of the colour table (when it
 *    holds 1 to 256 colours), or a ramp of 256 entries.
 * Freed with RMM_Free; null on failure. */
TARVEX_API BITMAPINFO* DIB_AllocInitBitInfoWithPalette(int32_t width, int32_t height, int32_t bits,
                                                       const ColourTable* table, int32_t useCommonPalette,
                                                       int32_t greyRamp, int32_t sixteenGreys, int32_t invert,
                                                       uint32_t colour);
/* ==== end Device-independent bitmap helpers (DIB_) ==== */

TARVEX_EXTERN_C_END

#endif
