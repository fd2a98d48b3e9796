/* Services of the formatted text engine that are not built yet. Each answers
 * a failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex09.h"

extern "C" {

TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord*) { return nullptr; }

TARVEX_API int32_t ETX_FtxtQueryExists(const FileRecord*) { return 0; }
TARVEX_API ElementRecord* ETX_FtxtCreateEGF(const FileRecord*, TokenSource*) { return nullptr; }
TARVEX_API ColourTable* ETX_FtxtGetPalette(void*) { return nullptr; }

TARVEX_API void* ETX_FtxtQueryFontRemap(const FileRecord*) { return nullptr; }

}  // extern "C"
