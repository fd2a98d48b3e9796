/* The IUnknown plumbing every object of the object model shares, written
 * once: ComObject<Interfaces...> answers QueryInterface over its list of
 * interfaces (IUnknown gives the first), keeps an atomic reference count
 * and frees itself at the last Release; ComPart<Interface> is a part of an
 * object whose IUnknown calls all go to the object that controls it (an
 * aggregating outer object, or the object the part belongs to).
 *
 * An interface is answered by its published id (kInterfaceId below); an
 * interface without one is reached only through IUnknown. */
#ifndef TARVEXPLAT_COMOBJECT_H
#define TARVEXPLAT_COMOBJECT_H

#include <atomic>
#include <tuple>

#include "tarvexplat/com.h"
#include "tarvexplat/ole.h"
#include "tarvexplat/oleauto.h"
#include "tarvexplat/storage.h"

namespace tarvex::com {

// The published id of an interface; null where the interface has none.
template <class Interface>
inline constexpr const IID* kInterfaceId = nullptr;
template <>
inline constexpr const IID* kInterfaceId<IUnknown> = &IID_IUnknown;
template <>
inline constexpr const IID* kInterfaceId<IStream> = &IID_IStream;
template <>
inline constexpr const IID* kInterfaceId<IStorage> = &IID_IStorage;
template <>
inline constexpr const IID* kInterfaceId<IClassFactory> = &IID_IClassFactory;
template <>
inline constexpr const IID* kInterfaceId<IDataObject> = &IID_IDataObject;
template <>
inline constexpr const IID* kInterfaceId<IEnumFORMATETC> = &IID_IEnumFORMATETC;
template <>
inline constexpr const IID* kInterfaceId<IDropSource> = &IID_IDropSource;
template <>
inline constexpr const IID* kInterfaceId<IAdviseSink> = &IID_IAdviseSink;
template <>
inline constexpr const IID* kInterfaceId<IPersist> = &IID_IPersist;
template <>
inline constexpr const IID* kInterfaceId<IPersistStorage> = &IID_IPersistStorage;
template <>
inline constexpr const IID* kInterfaceId<IOleClientSite> = &IID_IOleClientSite;
template <>
inline constexpr const IID* kInterfaceId<IOleObject> = &IID_IOleObject;
template <>
inline constexpr const IID* kInterfaceId<IDispatch> = &IID_IDispatch;

template <class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object has at least one interface");
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    void* found = iid == IID_IUnknown ? static_cast<First*>(this) : nullptr;
    ((found = found ? found : interfaceFor<Interfaces>(iid)), ...);
    if (!found) return queryOther(iid, out);
    AddRef();
    *out = found;
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) lastReleased();
    else released(left);
    return left;
  }

  // The object's own IUnknown (that of its first interface).
  IUnknown* unknown() { return static_cast<First*>(this); }

 protected:
  // The count starts at `references`: 1 where the creator holds the
  // object, 0 where its first reference comes from a QueryInterface.
  explicit ComObject(ULONG references = 1) : refs_(references) {}
  virtual ~ComObject() = default;

  ULONG references() const { return refs_.load(std::memory_order_acquire); }

  // An id beyond the list; the answer holds its own reference.
  virtual HRESULT queryOther(const IID&, void**) { return E_NOINTERFACE; }
  // A Release that left references.
  virtual void released(ULONG) {}
  // The last Release.
  virtual void lastReleased() { delete this; }

 private:
  template <class Interface>
  void* interfaceFor(const IID& iid) {
    if constexpr (kInterfaceId<Interface> != nullptr) {
      if (iid == *kInterfaceId<Interface>) return static_cast<Interface*>(this);
    }
    return nullptr;
  }

  std::atomic<ULONG> refs_;
};

// A part of an object: its IUnknown calls go to the controlling object.
template <class Interface>
class ComPart : public Interface {
 public:
  explicit ComPart(IUnknown* controlling) : controlling_(controlling) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return controlling_->QueryInterface(iid, out); }
  ULONG AddRef() override { return controlling_->AddRef(); }
  ULONG Release() override { return controlling_->Release(); }

 protected:
  ~ComPart() = default;

 private:
  IUnknown* controlling_;
};

}  // namespace tarvex::com

#endif
