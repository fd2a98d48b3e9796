// The metafile player under hostile metafiles: each input is the bytes of a
// metafile (a placeable header in front or not), played on a 64 x 64
// surface kept across runs. Records with counts past their end, object
// slots never filled, DIBs whose headers lie about their bits and text
// counts past the record must all pass without harm.
#include <stdint.h>

#include "tarvexplat.h"

namespace {

constexpr size_t kMaxInput = 65536;

HBITMAP target() {
  static HBITMAP b = nullptr;
  if (b == nullptr || GetObject(b, 0, nullptr) == 0) b = CreateBitmap(64, 64, 1, 32, nullptr);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
  if (mf == nullptr) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, target());
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  PlayMetaFile(dc, mf);
  DeleteMetaFile(mf);
  DeleteDC(dc);
  if (plat_GdiObjectCount() > 16) plat_ResetGdi();
  return 0;
}
