/* Services of the OLE integration library that are not built yet. Each
 * answers a failure status or null and does nothing else; an entry leaves
 * this file when its real function is built. */
#include "tarvex16.h"

TARVEX_API int32_t OLE_IsEmbeddedObject(HWND) { return 0; }

TARVEX_API int32_t OLE_Advise(HWND, int32_t) { return -1; }
TARVEX_API HRESULT ole_CreateDocumentObject(const IID*, void** out) {
  if (out) *out = nullptr;
  return E_OUTOFMEMORY;
}
