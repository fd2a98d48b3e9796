/* Export macro and calling-convention words shared by every Tarvex library.
 * Functions named with a module prefix are exported with TARVEX_API and
 * declared extern "C" in their library's header. */
#ifndef TARVEX_API_H
#define TARVEX_API_H

#define TARVEX_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define TARVEX_EXTERN_C_BEGIN extern "C" {
#define TARVEX_EXTERN_C_END }
#else
#define TARVEX_EXTERN_C_BEGIN
#define TARVEX_EXTERN_C_END
#endif

#endif
