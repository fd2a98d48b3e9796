/* Media of data transfer freed by their type or their release object. */
#include "tarvexplat.h"
#include "tarvexplat/ole.h"

extern "C" {
PLAT_API const IID IID_IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IEnumFORMATETC = {0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

PLAT_API void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    // A stream or storage is the receiver's reference whoever else is
    // released with it; other handles belong to the release object.
    if (medium->tymed == TYMED_ISTREAM && medium->pstm) medium->pstm->Release();
    if (medium->tymed == TYMED_ISTORAGE && medium->pstg) medium->pstg->Release();
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL:
        if (medium->hGlobal) GlobalFree(medium->hGlobal);
        break;
      case TYMED_ISTREAM:
        if (medium->pstm) medium->pstm->Release();
        break;
      case TYMED_ISTORAGE:
        if (medium->pstg) medium->pstg->Release();
        break;
      case TYMED_GDI:
        if (medium->hBitmap) DeleteObject(medium->hBitmap);
        break;
      case TYMED_MFPICT:
        // A metafile picture: global memory holding the metafile's handle.
        if (medium->hMetaFilePict) {
          if (auto* p = static_cast<METAFILEPICT*>(GlobalLock(medium->hMetaFilePict))) {
            if (p->hMF) DeleteMetaFile(p->hMF);
            GlobalUnlock(medium->hMetaFilePict);
          }
          GlobalFree(medium->hMetaFilePict);
        }
        break;
      case TYMED_FILE:
        CoTaskMemFree(medium->lpszFileName);
        break;
      default:
        break;
    }
  }
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}
