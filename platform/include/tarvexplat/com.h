/* The object model the OLE services are written against: result codes
 * (HRESULT), class and interface ids (GUID), the base interface IUnknown
 * and the wide-character text of object names (UTF-16, as on Windows).
 * Interfaces are C++ classes of pure virtual functions. */
#ifndef TARVEXPLAT_COM_H
#define TARVEXPLAT_COM_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HRESULT;
typedef uint32_t ULONG;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR OLECHAR;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)

typedef struct tagGUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

/* The null id (all zeros). */
extern PLAT_API const GUID GUID_NULL;
extern PLAT_API const IID IID_IUnknown;

PLAT_API BOOL IsEqualGUID(const GUID* a, const GUID* b);

/* Text conversion between the system's text (UTF-8; code page CP_ACP and
 * CP_UTF8 both name it) and UTF-16. Counts are in units of the target; -1
 * as the source length takes the terminated text with its terminator.
 * Answers the units written (or needed when the target size is 0), 0 on a
 * failure (invalid text, target too small). */
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x1
PLAT_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* out,
                                 int outSize);
PLAT_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* text, int length, char* out,
                                 int outSize, const char* defaultChar, BOOL* usedDefault);

#ifdef __cplusplus
}

inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(&a, &b) != 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return IsEqualGUID(&a, &b) == 0; }

/* The base of every interface: reference counting and asking an object for
 * another of its interfaces. */
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
#endif

#endif
