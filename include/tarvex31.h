/* The data-transfer object (tarvex31): an in-process server of the class
 * "DataTransferObject", a generic data object that whoever creates it
 * fills with renderings (IDataObject::SetData) and hands to the clipboard
 * or a drag, where consumers read them back. Exports the server's two
 * entry points. */
#ifndef TARVEX31_H
#define TARVEX31_H

#include "tarvex_api.h"
#include "tarvexplat/com.h"

TARVEX_EXTERN_C_BEGIN

/* The class object of the data-transfer class (IUnknown or IClassFactory). */
TARVEX_API HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
/* S_FALSE while a data object lives or a server lock is held, else S_OK. */
TARVEX_API HRESULT DllCanUnloadNow(void);

TARVEX_EXTERN_C_END

#endif
