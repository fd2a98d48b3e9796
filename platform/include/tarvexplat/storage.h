/* Structured storage: compound files (storages holding streams and other
 * storages), on disk or in memory. Our own reader and writer of the
 * compound file format (512-byte sectors, 64-byte mini sectors below 4096
 * bytes). A storage opened from a file is read whole; what is written goes
 * back to the file when the root is committed or released (written beside
 * and renamed over it). Share modes hold between all openings of a file,
 * in this process and in others (open file description locks). */
#ifndef TARVEXPLAT_STORAGE_H
#define TARVEXPLAT_STORAGE_H

#include "tarvexplat/com.h"
#include "tarvexplat/fs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Access, share and creation flags. */
#define STGM_READ 0x0u
#define STGM_WRITE 0x1u
#define STGM_READWRITE 0x2u
#define STGM_SHARE_DENY_NONE 0x40u
#define STGM_SHARE_DENY_READ 0x30u
#define STGM_SHARE_DENY_WRITE 0x20u
#define STGM_SHARE_EXCLUSIVE 0x10u
#define STGM_CREATE 0x1000u
#define STGM_DIRECT 0x0u
#define STGM_TRANSACTED 0x10000u

#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001u)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002u)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003u)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005u)
#define STG_E_INVALIDHANDLE ((HRESULT)0x80030006u)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008u)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009u)
#define STG_E_NOMOREFILES ((HRESULT)0x80030012u)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001Du)
#define STG_E_READFAULT ((HRESULT)0x8003001Eu)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020u)
#define STG_E_LOCKVIOLATION ((HRESULT)0x80030021u)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050u)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057u)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070u)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBu)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCu)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFu)
#define STG_E_DOCFILECORRUPT ((HRESULT)0x80030109u)

/* Element kinds of STATSTG. */
#define STGTY_STORAGE 1
#define STGTY_STREAM 2
/* Seek origins. */
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
/* Stat without the name. */
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1

typedef uint16_t CLIPFORMAT;

typedef struct tagSTATSTG {
  WCHAR* pwcsName; /* CoTaskMemFree; null with STATFLAG_NONAME */
  DWORD type;
  uint64_t cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

PLAT_API void* CoTaskMemAlloc(size_t size);
PLAT_API void CoTaskMemFree(void* block);

#ifdef __cplusplus
}

struct IStream : IUnknown {
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~IStream() = default;
};

struct IEnumSTATSTG : IUnknown {
  virtual HRESULT Next(ULONG count, STATSTG* out, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
  virtual HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** out) = 0;
  virtual HRESULT OpenStream(const WCHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** out) = 0;
  virtual HRESULT CreateStorage(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** out) = 0;
  virtual HRESULT OpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, WCHAR** exclude,
                              DWORD reserved, IStorage** out) = 0;
  virtual HRESULT DestroyElement(const WCHAR* name) = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) = 0;
  virtual HRESULT SetClass(const CLSID& clsid) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~IStorage() = default;
};

extern "C" {
extern PLAT_API const IID IID_IStream;
extern PLAT_API const IID IID_IStorage;

/* A new compound file (STGM_CREATE replaces one that is there). */
PLAT_API HRESULT StgCreateDocfile(const WCHAR* name, DWORD mode, DWORD reserved, IStorage** out);
PLAT_API HRESULT StgOpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, WCHAR** exclude,
                                DWORD reserved, IStorage** out);
/* S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND. */
PLAT_API HRESULT StgIsStorageFile(const WCHAR* name);
/* Storages in memory: a new empty one, or one over a copy of the bytes of a
 * compound file. plat_StgSaveToMemory gives the bytes of a root storage as
 * a compound file (CoTaskMemFree). */
PLAT_API HRESULT plat_StgCreateInMemory(IStorage** out);
PLAT_API HRESULT plat_StgOpenInMemory(const void* data, size_t size, DWORD mode, IStorage** out);
PLAT_API HRESULT plat_StgSaveToMemory(IStorage* root, void** data, size_t* size);

PLAT_API HRESULT WriteClassStg(IStorage* storage, const CLSID* clsid);
PLAT_API HRESULT ReadClassStg(IStorage* storage, CLSID* clsid);
/* The "\1CompObj" stream: the storage's class, the clipboard format of its
 * data and the user's name of its type. */
PLAT_API HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, const WCHAR* userType);
}
#endif

#endif
