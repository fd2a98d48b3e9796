/* Hotspot icons (tarvex11): the icon resources of hotspots and symbols with
 * their lookups, and the hand-over of an activated hotspot's data to the
 * automation server. Exports HOT_. */
#ifndef TARVEX11_H
#define TARVEX11_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/resource.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Hotspot icons (HOT_) ==== */
/* Icon sizes of HOT_GetHotspotIcon. */
#define HOT_SIZE_LARGE 0
#define HOT_SIZE_MEDIUM 1
#define HOT_SIZE_SMALL 2
/* The hotspot icon "LG%d", "MD%d" or "SM%d" (size 0, 1 or 2) of number
 * index + 1, for index 0 to 9; null for any other index or size. Taken from
 * the replacement icon library of the system preferences when one is
 * loaded and holds it, else from this library. */
TARVEX_API HICON HOT_GetHotspotIcon(int32_t index, int32_t size);
/* The icon "ICON%d" of a number from 1 to 100 (any other number is taken as
 * 1), looked up as above. */
TARVEX_API HICON HOT_GetIcon(int32_t number);
/* ==== end Hotspot icons (HOT_) ==== */

/* ==== Hotspot data (HOT_, hot_) ==== */
/* Hotspot data is "{name,template,id,flags}text": in the text after the
 * closing brace every "..." stands for the template. The block handed to
 * the automation server holds HOT_BLOCK_SIZE bytes, the terminator
 * included. */
#define HOT_BLOCK_SIZE 6472
#define HOT_WORK_SIZE 2376
#define HOT_NAME_SIZE 128      /* up to 127 bytes and the terminator */
#define HOT_TEMPLATE_SIZE 2048 /* up to 2047 bytes and the terminator */
/* Answers of the expansion and of HOT_SendHotspotData. */
#define HOT_OK 0
#define HOT_ERR_NO_CLOSING_BRACE 1576 /* a "{" without a "}" after it */
#define HOT_ERR_MEMORY 2533           /* no memory, or the expansion does not fit the block */
/* Flag words of the fourth field. */
#define HOT_FLAG_SINGLE 0x1u
#define HOT_FLAG_VALIDATE 0x2u
#define HOT_FLAG_REMOTE_DIALOG 0x4u

/* The fields inside the braces (each cut to its size; absent fields empty
 * or 0). */
typedef struct HotspotFields {
  char name[HOT_NAME_SIZE];
  char templ[HOT_TEMPLATE_SIZE];
  int32_t id;
  uint32_t flags;
} HotspotFields;

/* Expands hotspot data into out (size bytes, zero-filled first): without a
 * "{" the whole text; else the text after the first "}" that follows it,
 * each "..." replaced by the template (the second field). fields, when
 * given, receives the four fields. HOT_OK; HOT_ERR_NO_CLOSING_BRACE when
 * the brace is not closed; HOT_ERR_MEMORY when the expansion and its
 * terminator do not fit (out is left zeroed). Never writes past size. */
TARVEX_API int32_t hot_ExpandHotspotData(const char* text, char* out, size_t size, HotspotFields* fields);
/* Expands the hotspot data into a new shared block of HOT_BLOCK_SIZE bytes
 * and hands it to the automation server (API_NotifyHSAHotspotActivated),
 * then frees it. 0 when sent; HOT_ERR_NO_CLOSING_BRACE or HOT_ERR_MEMORY
 * (nothing sent). A null text is taken as empty. */
TARVEX_API int32_t HOT_SendHotspotData(void* ignored, const char* text);
/* Tests: the notification that receives the block in place of the
 * automation server (null: the server). */
typedef int32_t (*HotNotifyHook)(HGLOBAL block);
TARVEX_API void hot_SetNotifyHook(HotNotifyHook hook);
/* ==== end Hotspot data (HOT_, hot_) ==== */

TARVEX_EXTERN_C_END

#endif
