/* Automation: counted wide strings (BSTR), variants, dispatch parameters
 * and the dispatch interface through which clients call an object's
 * methods and properties by name. Included by the OLE libraries directly. */
#ifndef TARVEXPLAT_OLEAUTO_H
#define TARVEXPLAT_OLEAUTO_H

#include "tarvexplat/ole.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef WCHAR* BSTR;
typedef LONG DISPID;
typedef DWORD LCID;
typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define VT_EMPTY 0
#define VT_I2 2
#define VT_I4 3
#define VT_BSTR 8
#define VT_DISPATCH 9
#define VT_BOOL 11

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPID_UNKNOWN (-1)
#define DISPID_PROPERTYPUT (-3)

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)

/* A counted string: the length (bytes) before the text, a terminator after. */
PLAT_API BSTR SysAllocString(const WCHAR* text);
PLAT_API BSTR SysAllocStringLen(const WCHAR* text, UINT length);
PLAT_API void SysFreeString(BSTR text);
PLAT_API UINT SysStringLen(BSTR text);

#ifdef __cplusplus
}

struct IDispatch;

struct VARIANT {
  uint16_t vt = VT_EMPTY;
  union {
    int16_t iVal;
    LONG lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
  };
  VARIANT() : lVal(0) {}
};

struct DISPPARAMS {
  VARIANT* rgvarg;  // the arguments, last first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  BSTR bstrSource;
  BSTR bstrDescription;
  HRESULT scode;
};

/* The description of a dispatch interface: its members' dispatch ids. */
struct ITypeInfo : IUnknown {
  virtual HRESULT GetIDsOfNames(WCHAR** names, UINT count, DISPID* ids) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(const IID& iid, WCHAR** names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& iid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

extern "C" {
extern PLAT_API const IID IID_IDispatch;
PLAT_API void VariantInit(VARIANT* v);
/* Frees what the variant holds (a string, a reference) and empties it. */
PLAT_API HRESULT VariantClear(VARIANT* v);
}
#endif

#endif
