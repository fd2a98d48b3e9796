/* The OLE clipboard of the process: a data object put there by a program
 * (OleSetClipboard) stands for the clipboard's contents until another
 * takes the clipboard or it is flushed. Setting it empties the process
 * clipboard and copies there what the object offers in global memory, so
 * that readers of the plain clipboard see those formats; flushing keeps
 * those copies and lets the object go. */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "../internal/platinternal.h"
#include "tarvexplat/ole.h"

namespace {

struct OleClipboard {
  std::recursive_mutex lock;
  IDataObject* data = nullptr;
  DWORD sequence = 0;  // the clipboard's sequence number when it was set
};

OleClipboard& board() {
  static OleClipboard& b = *new OleClipboard;  // lives as long as the process
  return b;
}

// A copy of a global block (the clipboard owns what it is given).
HGLOBAL copyOf(HGLOBAL block) {
  const size_t n = GlobalSize(block);
  const void* from = GlobalLock(block);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  void* to = copy ? GlobalLock(copy) : nullptr;
  if (to) {
    memcpy(to, from, n);
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(block);
  return copy;
}

// What the object offers in global memory, copied onto the open clipboard.
void copyGlobalFormats(IDataObject* data) {
  IEnumFORMATETC* formats = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return;
  FORMATETC f;
  ULONG got = 0;
  std::vector<UINT> done;
  while (formats->Next(1, &f, &got) == S_OK && got == 1) {
    if (!(f.tymed & TYMED_HGLOBAL) || std::find(done.begin(), done.end(), f.cfFormat) != done.end()) continue;
    FORMATETC ask = f;
    ask.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    if (SUCCEEDED(data->GetData(&ask, &m))) {
      if (m.tymed == TYMED_HGLOBAL && m.hGlobal)
        if (HGLOBAL copy = copyOf(m.hGlobal)) {
          if (SetClipboardData(f.cfFormat, copy)) done.push_back(f.cfFormat);
          else GlobalFree(copy);
        }
      ReleaseStgMedium(&m);
    }
  }
  formats->Release();
}

}  // namespace

namespace platint {

void resetOleClipboard() {
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = nullptr;
    b.sequence = 0;
  }
  if (old) old->Release();
}

}  // namespace platint

extern "C" {

PLAT_API HRESULT OleSetClipboard(IDataObject* data) {
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  EmptyClipboard();
  if (data) copyGlobalFormats(data);
  CloseClipboard();
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = data;
    if (data) data->AddRef();
    b.sequence = GetClipboardSequenceNumber();
  }
  if (old) old->Release();
  return S_OK;
}

PLAT_API HRESULT OleGetClipboard(IDataObject** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  OleClipboard& b = board();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  if (!b.data || b.sequence != GetClipboardSequenceNumber()) return CLIPBRD_E_BAD_DATA;
  b.data->AddRef();
  *out = b.data;
  return S_OK;
}

PLAT_API HRESULT OleIsCurrentClipboard(IDataObject* data) {
  OleClipboard& b = board();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  return data && data == b.data && b.sequence == GetClipboardSequenceNumber() ? S_OK : S_FALSE;
}

PLAT_API HRESULT OleFlushClipboard(void) {
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = nullptr;
  }
  // The copies in global memory stay on the clipboard.
  if (old) old->Release();
  return S_OK;
}

}  // extern "C"
