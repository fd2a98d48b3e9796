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
          struct Picture {
            LONG mm, xExt, yExt;
            HMETAFILE metafile;
          };
          if (auto* p = static_cast<Picture*>(GlobalLock(medium->hMetaFilePict))) {
            if (p->metafile) DeleteMetaFile(p->metafile);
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
