/* The clipboard's priority look-up and its test hooks, beside the
 * clipboard calls of winui.h. */
#ifndef TARVEXPLAT_CLIPBOARD_H
#define TARVEXPLAT_CLIPBOARD_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first format of the list that the clipboard holds: 0 when it is
 * empty, -1 when it holds none of them. */
PLAT_API int GetPriorityClipboardFormat(const UINT* formats, int count);
/* Tests: the next open (which 1), empty (2) or close (3) of the clipboard
 * fails once (a failed close still closes it); 0 forgets what was asked. */
PLAT_API void plat_FailNextClipboardCall(int which);
/* Another program's clipboard data on the display (its target's name and
 * bytes) as a new block of ours, its format into *format: the text
 * targets (UTF8_STRING, "text/plain;charset=utf-8", STRING, TEXT) as
 * CF_TEXT, image/png and image/bmp as a 24-bit CF_DIB, a registered
 * format's name as that format. Null when the bytes do not convert (a
 * picture's size also goes through the memory check). */
PLAT_API HANDLE plat_ClipboardFromDisplay(const char* target, const void* bytes, size_t size, UINT* format);
/* A block of a format as the bytes offered to other programs under a
 * target (a new block; null when it does not convert). */
PLAT_API HANDLE plat_ClipboardForDisplay(UINT format, const void* block, size_t size, const char* target);

#ifdef __cplusplus
}
#endif
#endif
