/* Editing tools (tarvex06): the drawing and selection tools of document
 * windows. Exports EDT_. */
#ifndef TARVEX06_H
#define TARVEX06_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Tool selection (EDT_) ==== */
/* guiRef is the address of the document window's GuiRef. */
TARVEX_API int32_t EDT_SelectTool(GuiRef* guiRef, void* layer, int32_t toolCommand);
TARVEX_API int32_t EDT_DeselectTool(GuiRef* guiRef, void* layer);
TARVEX_API int32_t EDT_InitRotate(GuiRef* guiRef, void* layer);
/* ==== end Tool selection (EDT_) ==== */

TARVEX_EXTERN_C_END

#endif
