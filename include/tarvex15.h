/* About box and program icons (tarvex15): the icons of the main program and
 * its dialogs, the about box's notice line, and the parser of the document
 * part of the main program's command line, which hands every document to
 * the frame window as an open request. Exports OEM_. */
#ifndef TARVEX15_H
#define TARVEX15_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== About box, program icons and the command line (OEM_) ==== */
/* This library's module: "ImageIcon", "ViewIcon", "ScanIcon" and
 * "DocumentIcon" load from it. */
TARVEX_API HINSTANCE OEM_Instance(void);
/* Room of an about-box text, terminator included. */
#define OEM_ABOUT_SIZE 256
/* Kind 1: the notice line (message 2635 with the current year and the
 * maker's name); kinds 2 and 3: the empty text; any other kind leaves the
 * buffer (OEM_ABOUT_SIZE bytes) untouched. */
TARVEX_API void OEM_GetAboutBoxString(int32_t kind, char* buffer);
/* Room of an open request's file name (frame code 110), terminator
 * included. */
#define OEM_REQUEST_SIZE 514
/* The longest base directory an option "b" sets. */
#define OEM_BASE_DIR_MAX 255
/* Parses the document part of a command line: blanks separate words; "-"
 * or "/" starts an option whose argument is the next word ("b" base
 * directory, "d" a document id posted with frame code 111, "f" a file
 * name; other letters skip their word); any other word is a file name.
 * A file name without a directory is taken from the base directory (the
 * current one unless "b" set another), or from the preferences' document
 * directory when it is not there; its full name is sent to the frame with
 * code 110 in a block of OEM_REQUEST_SIZE bytes of the environment
 * layer's allocator, which the frame frees. A base directory longer than
 * OEM_BASE_DIR_MAX is refused and logged. Answers the number of requests
 * handed over, -1 for a null line. */
TARVEX_API int32_t OEM_ParseCmdLine(const char* commandLine);
/* ==== end About box, program icons and the command line (OEM_) ==== */

TARVEX_EXTERN_C_END

#endif
