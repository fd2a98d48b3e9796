/* Setting and giving back the state a text is drawn in (modes, alignment,
 * colour, font) in one call (kept apart from gdi.h: only the text drawing
 * code that sets that state around each text includes it). */
#ifndef TARVEXPLAT_TEXTSTATE_H
#define TARVEXPLAT_TEXTSTATE_H

#include "tarvexplat/gdi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The text state a caller sets around a text, in one call: for each field
 * whose bit is in set->what, what SetBkMode, SetROP2, SetTextAlign,
 * SetTextColor and SelectObject (a font) do with it, in that order, the
 * value each replaced left in before (before->what the same bits, fields
 * not named zero or null). before->mapMode answers the context's mapping
 * mode as GetMapMode. FALSE, with nothing changed, on a recording
 * (metafile) context, for a handle that is not a font, or for a value those
 * calls refuse: the caller makes the calls themselves there. */
enum {
  PLAT_TEXT_BKMODE = 1,
  PLAT_TEXT_ROP2 = 2,
  PLAT_TEXT_ALIGN = 4,
  PLAT_TEXT_COLOUR = 8,
  PLAT_TEXT_FONT = 16
};
typedef struct PlatTextState {
  UINT what;
  int bkMode;
  int rop2;
  UINT textAlign;
  COLORREF textColour;
  HGDIOBJ font;
  int mapMode;
} PlatTextState;
PLAT_API BOOL plat_SwapTextState(HDC dc, const PlatTextState* set, PlatTextState* before);

#ifdef __cplusplus
}
#endif

#endif
