/* Counted strings and variants of automation. */
#include <cstdlib>
#include <cstring>

#include "tarvexplat.h"
#include "tarvexplat/oleauto.h"

extern "C" {
// Keeps strings whose byte count sits in the four bytes just ahead of the text; the pointer handed
// out addresses the characters, so measuring and freeing step back four bytes to reach the block.
// Clearing a variant lets go of the string or object it holds, then resets it to empty.
PLAT_API const IID IID_IDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

PLAT_API BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
  if (length > 0x3FFFFFF0u) return nullptr;
  auto* block = static_cast<uint8_t*>(malloc(4 + (size_t(length) + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  const uint32_t bytes = length * uint32_t(sizeof(WCHAR));
  memcpy(block, &bytes, 4);
  auto* out = reinterpret_cast<WCHAR*>(block + 4);
  if (text) memcpy(out, text, size_t(length) * sizeof(WCHAR));
  else memset(out, 0, size_t(length) * sizeof(WCHAR));
  // The stored count leaves out this terminator, and text with zeros inside keeps its full length.
  out[length] = 0;
  return out;
}

PLAT_API BSTR SysAllocString(const WCHAR* text) {
  if (!text) return nullptr;
  UINT n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

PLAT_API void SysFreeString(BSTR text) {
  if (text) free(reinterpret_cast<uint8_t*>(text) - 4);
}

PLAT_API UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes = 0;
  memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - 4, 4);
  return bytes / sizeof(WCHAR);
}

PLAT_API void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->lVal = 0;
}

PLAT_API HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  else if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
  // The reset to VT_EMPTY makes a second clear harmless.
  VariantInit(v);
  return S_OK;
}
