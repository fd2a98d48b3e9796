/* The object services of the OLE libraries: starting and ending OLE in a
 * process, the table of class objects a process offers (registered by the
 * program, or found through the registry as an in-process server's
 * DllGetClassObject), external locks, the running object table, and ids
 * written as registry text. Included by the OLE libraries directly. */
#ifndef TARVEXPLAT_OLE_H
#define TARVEXPLAT_OLE_H

#include "tarvexplat/com.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/registry.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define CO_E_OBJNOTREG ((HRESULT)0x800401FBu)
#define MK_E_UNAVAILABLE ((HRESULT)0x800401E3u)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106u)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108u)
#define CO_E_SERVER_EXEC_FAILURE ((HRESULT)0x80080005u)

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define ACTIVEOBJECT_STRONG 0
#define ACTIVEOBJECT_WEAK 1

/* The version of the object services: major 23 in the high word. */
PLAT_API DWORD OleBuildVersion(void);
/* S_OK the first time in a process, S_FALSE when already started. */
PLAT_API HRESULT OleInitialize(void* reserved);
PLAT_API void OleUninitialize(void);

/* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case: the characters
 * written with the terminator (39), or 0 when size is too small. */
PLAT_API int StringFromGUID2(const GUID* id, WCHAR* out, int size);
/* The same text in the system's text; 0 or -1. */
PLAT_API int plat_GuidToText(const GUID* id, char* out, size_t size);
PLAT_API HRESULT CLSIDFromString(const WCHAR* text, CLSID* out);
/* The class id a program id ("Tarvex.Application.1") names in the
 * registry (its key's "CLSID"). */
PLAT_API HRESULT CLSIDFromProgID(const WCHAR* progId, CLSID* out);

/* Data transfer: a format (clipboard format, aspect, media) and a medium
 * (its type, handle, and the object whose release frees it). */
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64
#define TYMED_NULL 0
#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8
#define DATADIR_GET 1
#define DATADIR_SET 2
#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130u)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003u)

typedef struct tagFORMATETC {
  uint16_t cfFormat;
  void* ptd; /* target device: kept as given */
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC;

#ifdef __cplusplus
}

/* A medium: the handle of its type and the object whose Release frees it
 * (none: ReleaseStgMedium frees the handle by its type). */
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HANDLE hGlobal;
    HGDIOBJ hBitmap;
    HANDLE hMetaFilePict;
    WCHAR* lpszFileName;
    struct IStream* pstm;
    struct IStorage* pstg;
  };
  IUnknown* pUnkForRelease = nullptr;
  STGMEDIUM() : hGlobal(nullptr) {}
};

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** out) = 0;

 protected:
  ~IDataObject() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

extern "C" {
extern PLAT_API const IID IID_IClassFactory;
extern PLAT_API const IID IID_IDataObject;
extern PLAT_API const IID IID_IEnumFORMATETC;

/* The OLE clipboard: a program's data object stands for the clipboard's
 * contents until another program takes it (then OleGetClipboard answers
 * CLIPBRD_E_BAD_DATA and OleIsCurrentClipboard S_FALSE) or it is flushed.
 * Setting it empties the plain clipboard and copies there the formats the
 * object gives in global memory, and its bitmap as CF_DIB (24 bits), which
 * stay after a flush. */
#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0u)
#define CLIPBRD_E_BAD_DATA ((HRESULT)0x800401D3u)
PLAT_API HRESULT OleSetClipboard(IDataObject* data);
PLAT_API HRESULT OleGetClipboard(IDataObject** out);
PLAT_API HRESULT OleIsCurrentClipboard(IDataObject* data);
PLAT_API HRESULT OleFlushClipboard(void);

/* Dragging: the source of a drag is asked at each input whether it goes
 * on (S_OK), ends with a drop (DRAGDROP_S_DROP) or is cancelled
 * (DRAGDROP_S_CANCEL), and told the effect for its cursor. DoDragDrop runs
 * the drag on the thread's input and answers the drop or the cancel; the
 * effect is DROPEFFECT_NONE (no window of the system is a drop target).
 * Headless, a drag that runs out of queued input is cancelled. */
#define DRAGDROP_S_DROP ((HRESULT)0x00040100u)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101u)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102u)
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
struct IDropSource : IUnknown {
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};
extern PLAT_API const IID IID_IDropSource;
PLAT_API HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

/* A metafile picture (TYMED_MFPICT): the mapping mode, the size (0.01 mm
 * in MM_ANISOTROPIC) and the metafile. */
typedef struct tagMETAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
} METAFILEPICT;

/* Frees a medium: through its release object when it has one (a stream or
 * storage is released as well: the receiver holds a reference of its own),
 * else by its type (global memory freed, stream or storage released, bitmap
 * deleted, metafile picture and file name freed); the medium is emptied. */
PLAT_API void ReleaseStgMedium(STGMEDIUM* medium);

/* The class object a process offers for clsid, until revoked (cookie). */
PLAT_API HRESULT CoRegisterClassObject(const CLSID* clsid, IUnknown* object, DWORD context, DWORD flags,
                                       DWORD* cookie);
PLAT_API HRESULT CoRevokeClassObject(DWORD cookie);
/* A registered class object of this process, else (in-process context) the
 * "InprocServer32" library of the class's registry key, loaded and asked
 * through its DllGetClassObject. */
PLAT_API HRESULT CoGetClassObject(const CLSID* clsid, DWORD context, void* server, const IID* iid, void** out);
PLAT_API HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid, void** out);
/* An external lock holds a reference to the object (lock TRUE) or gives
 * it up; each object's external locks are counted. */
PLAT_API HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);
/* Drops every external lock held on the object. */
PLAT_API HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);
/* The running object table: the active object of a class. */
PLAT_API HRESULT RegisterActiveObject(IUnknown* object, const CLSID* clsid, DWORD flags, DWORD* cookie);
PLAT_API HRESULT RevokeActiveObject(DWORD cookie, void* reserved);
PLAT_API HRESULT GetActiveObject(const CLSID* clsid, void* reserved, IUnknown** out);
/* Tests: the count of external locks held on an object. */
PLAT_API int plat_ExternalLockCount(IUnknown* object);
}

/* Embedded objects: what a container and an embedded object say to each
 * other (the object's persistence in the container's storage, its verbs,
 * its size, and the notifications it sends the container's sinks). */
#define OLE_S_USEREG ((HRESULT)0x00040000u)
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180u)
#define OLE_E_PROMPTSAVECANCELLED ((HRESULT)0x8004000Cu)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004u)
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)

struct IStorage;

/* The sink a container gives an object (and its data) for notifications. */
struct IAdviseSink : IUnknown {
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* out) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStorage : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

/* The container's side of one embedded object. */
struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** out) = 0;
  virtual HRESULT GetContainer(IUnknown** out) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

/* Monikers, messages and verb enumerations are not modelled: their
 * arguments are plain objects or pointers. */
struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
  virtual HRESULT SetHostNames(const WCHAR* containerApp, const WCHAR* containerObject) = 0;
  virtual HRESULT Close(DWORD option) = 0;
  virtual HRESULT SetMoniker(DWORD which, IUnknown* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** out) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** out) = 0;
  virtual HRESULT DoVerb(LONG verb, void* message, IOleClientSite* site, LONG index, HWND parent,
                         const void* rect) = 0;
  virtual HRESULT EnumVerbs(IUnknown** out) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* out) = 0;
  virtual HRESULT GetUserType(DWORD form, WCHAR** out) = 0;
  virtual HRESULT SetExtent(DWORD aspect, SIZE* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZE* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IUnknown** out) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(const void* palette) = 0;

 protected:
  ~IOleObject() = default;
};

/* The sinks advised to one object, told in the order of their advice. */
struct IOleAdviseHolder : IUnknown {
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IUnknown** out) = 0;
  virtual HRESULT SendOnRename(IUnknown* moniker) = 0;
  virtual HRESULT SendOnSave() = 0;
  virtual HRESULT SendOnClose() = 0;

 protected:
  ~IOleAdviseHolder() = default;
};

struct IDataAdviseHolder : IUnknown {
  virtual HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD flags, IAdviseSink* sink,
                         DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IUnknown** out) = 0;
  /* Each sink's OnDataChange with the sink's own format and no medium. */
  virtual HRESULT SendOnDataChange(IDataObject* data, DWORD reserved, DWORD flags) = 0;

 protected:
  ~IDataAdviseHolder() = default;
};

extern "C" {
extern PLAT_API const IID IID_IAdviseSink;
extern PLAT_API const IID IID_IPersist;
extern PLAT_API const IID IID_IPersistStorage;
extern PLAT_API const IID IID_IOleClientSite;
extern PLAT_API const IID IID_IOleObject;

PLAT_API HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out);
PLAT_API HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out);
}
#endif

#endif
