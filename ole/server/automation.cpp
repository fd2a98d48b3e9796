/* The automation server: the class "Tarvex.Application.1" gives clients
 * one application object with the dispatch interface "IImageApplication".
 * Its members' names and dispatch ids are a table built into the library
 * (no type library file is read). The object is registered at OLE start,
 * locked while the frame is shown (a program started by the user holds
 * the lock from the start), and quits the program on request. A program
 * started for automation ends, as local servers do, once its clients have
 * released the object while no person uses it (the frame hidden). */
#include <cstring>
#include <new>
#include <string>

#include "ole_internal.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvexplat/comobject.h"
#include "tarvexplat/oleauto.h"

namespace tarvex::ole {
namespace {

constexpr RegistryEntry kAutomationTable[] = {
    {"Tarvex.Application", "", "Tarvex Application"},
    {"Tarvex.Application", "CLSID", "%C3"},
    {"Tarvex.Application.1", "", "Tarvex Application"},
    {"Tarvex.Application.1", "CLSID", "%C3"},
    {"CLSID\\%C3", "", "Tarvex Application"},
    {"CLSID\\%C3", "ProgID", "Tarvex.Application.1"},
    {"CLSID\\%C3", "VersionIndependentProgID", "Tarvex.Application"},
    {"TypeLib\\%C2", "", "Tarvex Type Library"},
    {"TypeLib\\%C2", "1.0", "Tarvex 1.0 Type Library"},
    {"TypeLib\\%C2\\1.0", "HelpDir", ""},
    {"Interface\\%C4", "", "IImageApplication"},
    {"Interface\\%C4", "TypeLib", "%C2"},
    {"Interface\\%C4", "ProxyStubClsid", "{00020424-0000-0000-C000-000000000046}"},
};
constexpr RegistryEntry kAutomationPathTable[] = {
    {"CLSID\\%C3", "LocalServer", "%P/tarvex /Automation"},
    {"TypeLib\\%C2", "1.0\\409\\win16", "%P/TARVEX.TLB"},
    {"TypeLib\\%C2", "1.0\\409\\win32", "%P/TARVEX.TLB"},
};

// The members of "IImageApplication" and their dispatch ids.
enum Member : DISPID { kApplication = 1, kFullName = 2, kParent = 3, kVisible = 4, kQuit = 5 };
struct MemberName {
  const char16_t* name;
  DISPID id;
};
constexpr MemberName kMembers[] = {
    {u"Application", kApplication}, {u"FullName", kFullName}, {u"Parent", kParent},
    {u"Visible", kVisible},         {u"Quit", kQuit},
};

bool sameNameNoCase(const WCHAR* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (up(*a) != up(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

// The type information of the interface: its built-in member table.
class AppTypeInfo final : public com::ComObject<ITypeInfo> {
 public:
  HRESULT GetIDsOfNames(WCHAR** names, UINT count, DISPID* ids) override {
    if (!names || !ids) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      // Only the member's own name is known; named arguments are not.
      if (i == 0 && names[0])
        for (const MemberName& m : kMembers)
          if (sameNameNoCase(names[0], m.name)) ids[0] = m.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

 private:
  ~AppTypeInfo() = default;
};

}  // namespace

// The application object; its own interface "IImageApplication" is its
// dispatch interface.
class ImageApplication final : public com::ComObject<IDispatch> {
 public:
  explicit ImageApplication(ITypeInfo* info) : ComObject(0), info_(info) {}

  HRESULT queryOther(const IID& iid, void** out) override {
    if (iid != kClassIds[kAppInterface]) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  void released(ULONG left) override {
    const OleApplication& a = ole::application();
    if (left == 1 && a.held && a.automation == this && automation != 0 && locked == 0) lastClientGone();
  }
  void lastReleased() override {
    info_->Release();
    if (ImageApplication*& object = ole::application().automation; object == this) object = nullptr;
    delete this;
  }

  // Only the library's own reference is left in a program started for
  // automation that no person uses: it ends.
  static void lastClientGone() {
    HWND frame = app() ? app()->frame : nullptr;
    if (frame && IsWindow(frame)) PostMessage(frame, WM_CLOSE, 0, 0);
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    info_->AddRef();
    *out = info_;
    return S_OK;
  }
  HRESULT GetIDsOfNames(const IID&, WCHAR** names, UINT count, LCID, DISPID* ids) override {
    return info_->GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argumentError) override;

  // The members.
  HRESULT application(IDispatch** out) {
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT fullName(BSTR* out) {
    // The program's file in the system's folder.
    const char* folder = QEL_GetSystemPath();
    const std::string path = std::string(folder ? folder : "") + "/tarvex";
    std::u16string wide(path.size() + 1, u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), int(path.size()), wide.data(), int(wide.size()));
    *out = SysAllocStringLen(wide.data(), UINT(n > 0 ? n : 0));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT setVisible(BOOL shown) {
    COM_UI_ShowTarvex((shown & 0xFFFF) ? 5 : 0);
    return S_OK;
  }
  int16_t visible() const { return int16_t(locked); }
  HRESULT quit() {
    AddRef();  // disconnecting may take the last external reference
    CoDisconnectObject(this, 0);
    HWND frame = app() ? app()->frame : nullptr;
    GuiRef first{}, second{};
    first.window = frame;
    second.window = frame ? GetWindow(frame, GW_CHILD) : nullptr;
    if (frame && IsWindow(frame)) {
      COM_CloseAllWindows(&first, &second, 0);
      PostMessage(frame, WM_CLOSE, 1, 0);
    }
    locked = 0;
    Release();
    return S_OK;
  }

  int32_t automation = 0;
  int32_t locked = 0;

 private:
  ~ImageApplication() = default;
  ITypeInfo* info_;
};

namespace {

bool boolArgument(const VARIANT& v, BOOL& out) {
  switch (v.vt) {
    case VT_BOOL: out = v.boolVal != 0; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_I4: out = v.lVal; return true;
    default: return false;
  }
}

}  // namespace

HRESULT ImageApplication::Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT* argumentError) {
  const bool get = (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0;
  const UINT args = params ? params->cArgs : 0;
  VARIANT ignored;
  VARIANT* out = result ? result : &ignored;
  switch (member) {
    case kApplication:
    case kParent: {
      if (!get || args != 0) return args ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
      IDispatch* self = nullptr;
      application(&self);
      out->vt = VT_DISPATCH;
      out->pdispVal = self;
      break;
    }
    case kFullName: {
      if (!get || args != 0) return args ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
      BSTR name = nullptr;
      const HRESULT hr = fullName(&name);
      if (FAILED(hr)) return hr;
      out->vt = VT_BSTR;
      out->bstrVal = name;
      break;
    }
    case kVisible:
      if (flags & DISPATCH_PROPERTYPUT) {
        BOOL shown = FALSE;
        if (args != 1) return DISP_E_BADPARAMCOUNT;
        if (!boolArgument(params->rgvarg[0], shown)) {
          if (argumentError) *argumentError = 0;
          return DISP_E_TYPEMISMATCH;
        }
        return setVisible(shown);
      }
      if (!get || args != 0) return DISP_E_BADPARAMCOUNT;
      out->vt = VT_BOOL;
      out->boolVal = visible() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case kQuit:
      if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
      return quit();
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
  if (out == &ignored) VariantClear(&ignored);
  return S_OK;
}

namespace {

// The class factory of the application class.
class AppClassFactory final : public com::ComObject<IClassFactory> {
 public:
  AppClassFactory() : ComObject(0) {}
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ImageApplication* object = application().automation;
    if (!object) return E_UNEXPECTED;
    // An interface the object does not have is refused; the program goes
    // on (it does not quit for a client's wrong question).
    return object->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (ImageApplication* object = application().automation) CoLockObjectExternal(object, lock, TRUE);
    return S_OK;
  }

 private:
  ~AppClassFactory() = default;
};

void lockObject(bool lock) {
  ImageApplication* object = application().automation;
  if (!object || bool(object->locked) == lock) return;
  object->locked = lock ? 1 : 0;
  CoLockObjectExternal(object, lock, TRUE);
}

}  // namespace
}  // namespace tarvex::ole

using namespace tarvex::ole;

TARVEX_API int32_t ole_StartAutomation(void) {
  if (!writeRegistryTable(kAutomationTable) || !writeRegistryTable(kAutomationPathTable)) return 0;
  OleApplication& a = application();
  if (!a.automation) {
    auto* info = new (std::nothrow) AppTypeInfo();
    if (!info) return 0;
    a.automation = new (std::nothrow) ImageApplication(info);
    if (!a.automation) {
      info->Release();
      return 0;
    }
    a.automation->AddRef();  // the library's own reference, given up at the end
    a.held = true;
  }
  if (app() && cutSwitch(app()->commandLine, "Automation")) a.automation->automation = 1;
  else lockObject(true);
  auto* factory = new (std::nothrow) AppClassFactory();
  if (!factory) return 0;
  factory->AddRef();
  const HRESULT hr = CoRegisterClassObject(&kClassIds[kApplicationClass], factory, CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &a.classCookie);
  factory->Release();
  if (FAILED(hr)) {
    a.classCookie = 0;
    return 0;
  }
  RegisterActiveObject(a.automation, &kClassIds[kApplicationClass], ACTIVEOBJECT_WEAK, &a.activeCookie);
  return 1;
}

TARVEX_API void ole_StopAutomation(void) {
  OleApplication& a = application();
  if (a.classCookie) CoRevokeClassObject(a.classCookie);
  if (a.activeCookie) RevokeActiveObject(a.activeCookie, nullptr);
  a.classCookie = a.activeCookie = 0;
  if (ImageApplication* object = a.automation; object && a.held) {
    // The lock held for the user goes with the program; then the library's
    // own reference (clients may still hold theirs).
    a.held = false;
    object->AddRef();
    CoDisconnectObject(object, 0);
    object->locked = 0;
    // The disconnection may have let go of every other reference: the
    // library's own is released only while the object still lives.
    if (object->Release() > 0) object->Release();
  }
}

TARVEX_API int32_t OLE_IsAutomationInvocation(void) {
  const ImageApplication* object = application().automation;
  return object && object->automation ? 1 : 0;
}

TARVEX_API int32_t OLE_ShowTarvex(int32_t show) {
  lockObject(show != 0);
  return 0;
}
