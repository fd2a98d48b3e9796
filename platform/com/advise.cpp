/* Advise holders: the sinks a container advised to one object, each held
 * with a reference under its connection number (from 1) and told of saves,
 * closes and data changes in the order of their advice. A sink may give up
 * its advice while it is told: the holder tells a copy of its list. */
#include <new>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/comobject.h"
#include "tarvexplat/ole.h"

extern "C" {
PLAT_API const IID IID_IAdviseSink = {0x0000010F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IPersist = {0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IPersistStorage = {0x0000010A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IOleClientSite = {0x00000118, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IOleObject = {0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

struct Connection {
  DWORD id;
  IAdviseSink* sink;
  FORMATETC format;
};

// The list both holders keep.
class SinkList {
 public:
  ~SinkList() {
    for (Connection& c : list_) c.sink->Release();
  }
  HRESULT add(IAdviseSink* sink, const FORMATETC* format, DWORD* connection) {
    if (connection) *connection = 0;
    if (!sink) return E_INVALIDARG;
    Connection c{next_, sink, {}};
    if (format) {
      c.format = *format;
      c.format.ptd = nullptr;  // a target device is not kept beyond the call
    }
    try {
      list_.push_back(c);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    ++next_;
    sink->AddRef();
    if (connection) *connection = c.id;
    return S_OK;
  }
  HRESULT remove(DWORD id) {
    for (auto it = list_.begin(); it != list_.end(); ++it)
      if (it->id == id) {
        IAdviseSink* sink = it->sink;
        list_.erase(it);
        sink->Release();
        return S_OK;
      }
    return OLE_E_NOCONNECTION;
  }
  // Calls tell for each sink advised when the call began.
  template <class Tell>
  void each(Tell tell) {
    std::vector<Connection> copy;
    try {
      copy = list_;
    } catch (const std::bad_alloc&) {
      return;
    }
    for (Connection& c : copy) c.sink->AddRef();
    for (Connection& c : copy) {
      tell(c);
      c.sink->Release();
    }
  }

 private:
  std::vector<Connection> list_;
  DWORD next_ = 1;
};

class OleAdviseHolder final : public tarvex::com::ComObject<IOleAdviseHolder> {
 public:
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override { return sinks_.add(sink, nullptr, connection); }
  HRESULT Unadvise(DWORD connection) override { return sinks_.remove(connection); }
  HRESULT EnumAdvise(IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SendOnRename(IUnknown* moniker) override {
    sinks_.each([&](Connection& c) { c.sink->OnRename(moniker); });
    return S_OK;
  }
  HRESULT SendOnSave() override {
    sinks_.each([](Connection& c) { c.sink->OnSave(); });
    return S_OK;
  }
  HRESULT SendOnClose() override {
    sinks_.each([](Connection& c) { c.sink->OnClose(); });
    return S_OK;
  }

 private:
  ~OleAdviseHolder() = default;
  SinkList sinks_;
};

class DataAdviseHolder final : public tarvex::com::ComObject<IDataAdviseHolder> {
 public:
  HRESULT Advise(IDataObject*, FORMATETC* format, DWORD, IAdviseSink* sink, DWORD* connection) override {
    return sinks_.add(sink, format, connection);
  }
  HRESULT Unadvise(DWORD connection) override { return sinks_.remove(connection); }
  HRESULT EnumAdvise(IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SendOnDataChange(IDataObject*, DWORD, DWORD) override {
    sinks_.each([](Connection& c) {
      STGMEDIUM none;
      c.sink->OnDataChange(&c.format, &none);
    });
    return S_OK;
  }

 private:
  ~DataAdviseHolder() = default;
  SinkList sinks_;
};

}  // namespace

PLAT_API HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out) {
  if (!out) return E_INVALIDARG;
  *out = new (std::nothrow) OleAdviseHolder();
  return *out ? S_OK : E_OUTOFMEMORY;
}

PLAT_API HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out) {
  if (!out) return E_INVALIDARG;
  *out = new (std::nothrow) DataAdviseHolder();
  return *out ? S_OK : E_OUTOFMEMORY;
}
