// A container's side of an embedded object, for tests: a client site and
// an advise sink that count what the object tells them.
#ifndef TARVEX_TEST_OLE_CONTAINER_H
#define TARVEX_TEST_OLE_CONTAINER_H

#include "tarvexplat.h"
#include "tarvexplat/ole.h"

namespace oletest {

// Held on the stack by the test: counts only, never freed by Release.
struct Site final : IOleClientSite {
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT SaveObject() override {
    ++saves;
    return S_OK;
  }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IUnknown** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ShowObject() override {
    ++showObject;
    return S_OK;
  }
  HRESULT OnShowWindow(BOOL show) override {
    ++(show ? shown : hidden);
    return S_OK;
  }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  ULONG refs = 0;
  int saves = 0, showObject = 0, shown = 0, hidden = 0;
};

struct Sink final : IAdviseSink {
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IAdviseSink) {
      *out = static_cast<IAdviseSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override { ++dataChanges; }
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IUnknown*) override {}
  void OnSave() override { ++saves; }
  void OnClose() override { ++closes; }
  ULONG refs = 0;
  int dataChanges = 0, saves = 0, closes = 0;
};

}  // namespace oletest

#endif
