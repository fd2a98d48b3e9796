/* The data-transfer object: a generic data object holding renderings (a
 * format and a medium each) in the order they were stored, read back by
 * format, enumerated, and released with the object. It can be aggregated:
 * its data interface sends the IUnknown calls to the controlling object.
 * The server's module counts (live objects, locks) decide whether the
 * library may be unloaded. */
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "tarvex31.h"
#include "tarvexplat.h"
#include "tarvexplat/comobject.h"
#include "tarvexplat/ole.h"

namespace tarvex::transfer {
namespace {

constexpr CLSID kTransferClass = {0x7A4C9E11, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}};

std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};

struct Rendering {
  FORMATETC format;
  STGMEDIUM medium;
  IUnknown* givenRelease;  // the release object that came with the medium
};

bool matches(const FORMATETC& stored, const FORMATETC& asked) {
  return stored.cfFormat == asked.cfFormat && (stored.tymed & asked.tymed) != 0 && stored.dwAspect == asked.dwAspect;
}

class DataObject;

// The enumerator of a snapshot of the renderings' formats.
// Each reference to the enumerator holds one to the data object.
class RenderingEnum final : public com::ComObject<IEnumFORMATETC> {
 public:
  RenderingEnum(IDataObject* part, std::vector<FORMATETC> snapshot, size_t position)
      : part_(part), snapshot_(std::move(snapshot)), position_(position) {
    part_->AddRef();
  }

  ULONG AddRef() override {
    part_->AddRef();
    return ComObject::AddRef();
  }
  ULONG Release() override {
    IDataObject* part = part_;
    const ULONG left = ComObject::Release();
    part->Release();
    return left;
  }

  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out || position_ >= snapshot_.size()) return S_FALSE;
    if (!fetched && count != 1) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < snapshot_.size()) out[done++] = snapshot_[position_++];
    if (fetched) *fetched = done;
    return S_OK;
  }

  HRESULT Skip(ULONG count) override {
    if (position_ + count >= snapshot_.size()) return S_FALSE;
    position_ += count;
    return S_OK;
  }

  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) RenderingEnum(part_, snapshot_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~RenderingEnum() = default;
  IDataObject* part_;
  std::vector<FORMATETC> snapshot_;
  size_t position_;
};

// The data interface: its IUnknown calls go to the controlling object.
class DataPart final : public com::ComPart<IDataObject> {
 public:
  DataPart(DataObject* owner, IUnknown* controlling) : ComPart(controlling), owner_(owner) {}

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC*, DWORD, IUnknown*, DWORD*) override { return E_FAIL; }
  HRESULT DUnadvise(DWORD) override { return E_FAIL; }
  HRESULT EnumDAdvise(IUnknown**) override { return E_FAIL; }

 private:
  DataObject* owner_;
};

// The object's own IUnknown: answers IUnknown (itself) and IDataObject.
class DataObject final : public com::ComObject<IUnknown> {
 public:
  explicit DataObject(IUnknown* outer) : ComObject(0), part_(this, outer ? outer : this) {}

  // The data interface is the part, counted by the controlling object.
  HRESULT queryOther(const IID& iid, void** out) override {
    if (iid != IID_IDataObject) return E_NOINTERFACE;
    part_.AddRef();
    *out = static_cast<IDataObject*>(&part_);
    return S_OK;
  }
  void lastReleased() override {
    releaseAll();
    delete this;
    --gObjects;
  }

  std::vector<Rendering>& renderings() { return renderings_; }
  IDataObject* part() { return &part_; }

  void releaseAll() {
    // Each medium is freed as its giver asked: through the release object
    // that came with it, else by its type.
    for (Rendering& r : renderings_) {
      r.medium.pUnkForRelease = r.givenRelease;
      ReleaseStgMedium(&r.medium);
    }
    renderings_.clear();
  }

 private:
  ~DataObject() = default;
  std::vector<Rendering> renderings_;
  DataPart part_;
};

const Rendering* findRendering(DataObject* owner, const FORMATETC* format) {
  if (!format) return nullptr;
  for (const Rendering& r : owner->renderings())
    if (matches(r.format, *format)) return &r;
  return nullptr;
}

HRESULT DataPart::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!medium) return DV_E_FORMATETC;
  const Rendering* r = findRendering(owner_, format);
  if (!r) return DV_E_FORMATETC;
  medium->tymed = r->medium.tymed;
  medium->hGlobal = r->medium.hGlobal;
  // The data object is the medium's release object: the consumer's
  // ReleaseStgMedium gives back its reference and leaves the handle.
  medium->pUnkForRelease = owner_;
  if (r->medium.tymed == TYMED_ISTORAGE && r->medium.pstg) r->medium.pstg->AddRef();
  if (r->medium.tymed == TYMED_ISTREAM && r->medium.pstm) r->medium.pstm->AddRef();
  owner_->AddRef();
  return S_OK;
}

// Copies a storage's elements into another (streams and storages below).
HRESULT copyStorage(IStorage* from, IStorage* to, int depth) {
  if (depth > 64) return STG_E_DOCFILECORRUPT;
  IEnumSTATSTG* items = nullptr;
  HRESULT hr = from->EnumElements(0, nullptr, 0, &items);
  if (FAILED(hr)) return hr;
  STATSTG st{};
  ULONG got = 0;
  const DWORD readMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
  const DWORD makeMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  while (SUCCEEDED(hr) && items->Next(1, &st, &got) == S_OK && got == 1) {
    if (st.type == STGTY_STREAM) {
      IStream* in = nullptr;
      IStream* out = nullptr;
      hr = from->OpenStream(st.pwcsName, nullptr, readMode, 0, &in);
      if (SUCCEEDED(hr)) hr = to->CreateStream(st.pwcsName, makeMode, 0, 0, &out);
      char buffer[65536];
      ULONG n = 0;
      while (SUCCEEDED(hr) && SUCCEEDED(hr = in->Read(buffer, sizeof buffer, &n)) && n > 0) hr = out->Write(buffer, n, &n);
      if (in) in->Release();
      if (out) out->Release();
    } else {
      IStorage* in = nullptr;
      IStorage* out = nullptr;
      hr = from->OpenStorage(st.pwcsName, nullptr, readMode, nullptr, 0, &in);
      if (SUCCEEDED(hr)) hr = to->CreateStorage(st.pwcsName, makeMode, 0, 0, &out);
      if (SUCCEEDED(hr)) hr = copyStorage(in, out, depth + 1);
      if (in) in->Release();
      if (out) out->Release();
    }
    CoTaskMemFree(st.pwcsName);
  }
  items->Release();
  if (SUCCEEDED(hr)) {
    CLSID clsid{};
    if (SUCCEEDED(ReadClassStg(from, &clsid))) WriteClassStg(to, &clsid);
  }
  return hr;
}

HRESULT DataPart::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium || !(format->tymed & TYMED_ISTORAGE) || !medium->pstg) return DV_E_FORMATETC;
  FORMATETC asked = *format;
  asked.tymed = TYMED_ISTORAGE;
  const Rendering* r = findRendering(owner_, &asked);
  if (!r || r->medium.tymed != TYMED_ISTORAGE || !r->medium.pstg) return DV_E_FORMATETC;
  const HRESULT hr = copyStorage(r->medium.pstg, medium->pstg, 0);
  if (FAILED(hr)) return hr;
  medium->tymed = TYMED_ISTORAGE;
  return S_OK;
}

HRESULT DataPart::QueryGetData(FORMATETC* format) { return findRendering(owner_, format) ? S_OK : S_FALSE; }

HRESULT DataPart::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!release) return E_FAIL;
  if (!format && !medium) {
    owner_->releaseAll();
    return S_OK;
  }
  if (!format || !medium) return E_INVALIDARG;
  try {
    owner_->renderings().push_back(Rendering{*format, *medium, medium->pUnkForRelease});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT DataPart::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_FAIL;
  std::vector<FORMATETC> snapshot;
  try {
    for (const Rendering& r : owner_->renderings()) snapshot.push_back(r.format);
    *out = new RenderingEnum(this, std::move(snapshot), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

class ClassFactory final : public com::ComObject<IClassFactory> {
 public:
  ClassFactory() : ComObject(0) {}

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && iid != IID_IUnknown) return E_NOINTERFACE;
    auto* object = new (std::nothrow) DataObject(outer);
    if (!object) return E_OUTOFMEMORY;
    ++gObjects;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // gone (and uncounted) when the interface was refused
    return hr;
  }

  HRESULT LockServer(BOOL lock) override {
    if (lock) ++gLocks;
    else --gLocks;
    return S_OK;
  }

 private:
  ~ClassFactory() = default;
};

}  // namespace
}  // namespace tarvex::transfer

using namespace tarvex::transfer;

TARVEX_API HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  if (*iid != IID_IUnknown && *iid != IID_IClassFactory) return E_NOINTERFACE;
  if (*clsid != kTransferClass) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  *out = static_cast<IClassFactory*>(factory);
  return S_OK;
}

TARVEX_API HRESULT DllCanUnloadNow(void) { return gObjects.load() != 0 || gLocks.load() != 0 ? S_FALSE : S_OK; }
