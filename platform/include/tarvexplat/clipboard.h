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

#ifdef __cplusplus
}
#endif
#endif
