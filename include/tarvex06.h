/* Editing tools (tarvex06): the drawing and selection tools of document
 * windows. Exports EDT_. */
#ifndef TARVEX06_H
#define TARVEX06_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Tool selection (EDT_) ==== */
/* guiRef is the address of the document window's GuiRef. */
TARVEX_API int32_t EDT_SelectTool(GuiRef* guiRef, void* layer, int32_t toolCommand);
TARVEX_API int32_t EDT_DeselectTool(GuiRef* guiRef, void* layer);
TARVEX_API int32_t EDT_InitRotate(GuiRef* guiRef, void* layer);
/* 1 when the editing tool of the command may be used on the layer in the
 * window (scope 1 the active layer, 2 all layers), else 0. */
TARVEX_API int32_t EDT_CheckPermsByTool(void* window, void* layer, int32_t command, int32_t scope);
/* Shows the measurements of an element in the measurement window of a
 * document window; no element: several elements are concerned; neither: the
 * display is cleared. */
TARVEX_API void EDT_ObjectMeasure(void* window, ElementRecord* element);
/* ==== end Tool selection (EDT_) ==== */

/* ==== Hotspots and symbols (EDT_) ==== */
/* Activates a hotspot group of the layer in the document window. */
TARVEX_API int32_t EDT_ActivateHotspot(void* window, void* layer, GroupElement* group);
/* Places the active symbol layer's drawing at (x, y); nonzero when placed. */
TARVEX_API int32_t EDT_PlaceSymbol(void* window, void* layer, void* symbolLayer, int32_t x, int32_t y);
/* Nonzero when the editing tools allow an element of the type on the layer
 * (scope 1: adding or removing it). */
TARVEX_API int32_t EDT_CheckPermsByObject(void* window, void* layer, int32_t type, int32_t scope);
/* ==== end Hotspots and symbols (EDT_) ==== */
/* ==== Tool message procedure and tool state (EDT_) ==== */
/* The tool message procedure of a document window: 1 when the window is to
 * handle the message itself, 0 when a tool consumed it. */
TARVEX_API int32_t EDT_Proc(GuiRef* guiRef, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t reserved);
/* Paints a window's active edit layer with the tools' feedback on top. */
TARVEX_API int32_t EDT_PaintActiveLayer(GuiRef* guiRef, void* layer, DisplayBlock* display);
/* The tool state (ToolTemplate) of a new document window, or null; freed
 * with EDT_FreeBuildArea. */
TARVEX_API void* EDT_AllocBuildArea(void);
TARVEX_API void EDT_FreeBuildArea(void* toolTemplate);
/* ==== end Tool message procedure and tool state (EDT_) ==== */

/* ==== Status prompt (EDT_) ==== */
/* Shows in the status bar the prompt of the active document window's
 * current tool and step. */
TARVEX_API int32_t EDT_SetStatusMsg(int32_t kind);
/* ==== end Status prompt (EDT_) ==== */

/* ==== Pointer marker and tool state (EDT_, edt_) ==== */
/* Sets the pointer marker up for the current tool / hides it. */
TARVEX_API int32_t EDT_InitSketchTool(GuiRef* window, void* layer);
TARVEX_API int32_t EDT_KillSketchTool(GuiRef* window, void* layer);
/* What the window's tool state (ToolTemplate) holds for the tool parameter
 * dialog: the action-in-progress flag, the element type of the sketch
 * element and the current tool command. 0, or -1 without a tool state. */
TARVEX_API int32_t edt_GetToolState(void* window, int32_t* actionInProgress, int32_t* toolType, int32_t* command);
/* ==== end Pointer marker and tool state (EDT_, edt_) ==== */

/* Discards the internal clipboard of the editing tools (the frame's end). */
TARVEX_API void EDT_DestroyInternalClipboard(void);

TARVEX_EXTERN_C_END

#endif
