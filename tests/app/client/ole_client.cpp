// An automation client of the main program in another process: it links the
// platform layer only, as an outside program does. Each argument is a step;
// each step prints one line:
//   create        the class of "Tarvex.Application.1" made in its local
//                 server (started when none runs): "create <hr>"
//   shown         the property Visible: "shown <0|1>"
//   show / hide   Visible set TRUE / FALSE: "show <hr>", "hide <hr>"
//   typeinfo      "typeinfo <count> <hr of index 1> <hr of index 0> <id of
//                 Quit through it>"
//   name          FullName: "name <text>"
//   application   Application's FullName equal to the object's: "application 1"
//   quit          Quit: "quit <hr>"; the object is released
//   release       the object released without Quit: "release"
//   transfer      the data-transfer object made in this process through
//                 its registry entry ("DataTransferObject"), a text stored
//                 in it and read back: "transfer <hr> <text read>"
//   await         waits (at most a minute) until a running server's class
//                 window is there: "await <0|1>"
//   gone          waits (at most a minute) until the server's class window
//                 is gone: "gone <0|1>"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "tarvexplat.h"
#include "tarvexplat/ole.h"
#include "tarvexplat/oleauto.h"

namespace {

IDispatch* g_app = nullptr;
constexpr const char* kClassWindowTitle = "{7A4C9E13-3B5D-11D2-8F61-0C2D4E6F8A9B}";

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
  fflush(stdout);
}

DISPID idOf(IDispatch* d, const char16_t* name) {
  WCHAR* names[] = {const_cast<WCHAR*>(name)};
  DISPID id = DISPID_UNKNOWN;
  d->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id);
  return id;
}

HRESULT get(IDispatch* d, const char16_t* name, VARIANT* out) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return d->Invoke(idOf(d, name), IID_IUnknown, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

std::string narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) out += char(text[i] < 0x80 ? text[i] : '?');
  return out;
}

std::string nameOf(IDispatch* d) {
  VARIANT v;
  if (FAILED(get(d, u"FullName", &v)) || v.vt != VT_BSTR) return "<none>";
  const std::string text = narrow(v.bstrVal);
  VariantClear(&v);
  return text;
}

void setShown(bool shown) {
  VARIANT arg;
  arg.vt = VT_BOOL;
  arg.boolVal = shown ? VARIANT_TRUE : VARIANT_FALSE;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  const HRESULT hr =
      g_app->Invoke(idOf(g_app, u"Visible"), IID_IUnknown, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  say("%s 0x%x", shown ? "show" : "hide", unsigned(hr));
}

// The data-transfer object by its class's registry entry, a text stored
// and read back.
void transfer() {
  CLSID clsid{};
  IDataObject* data = nullptr;
  HRESULT hr = CLSIDFromProgID(u"DataTransferObject", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(&clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDataObject, reinterpret_cast<void**>(&data));
  std::string read = "<none>";
  if (SUCCEEDED(hr)) {
    const char text[] = "stored";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    hr = data->SetData(&format, &medium, TRUE);
    STGMEDIUM got{};
    if (SUCCEEDED(hr)) hr = data->GetData(&format, &got);
    if (SUCCEEDED(hr)) {
      read = static_cast<const char*>(GlobalLock(got.hGlobal));
      GlobalUnlock(got.hGlobal);
      ReleaseStgMedium(&got);
    }
    data->Release();
  }
  say("transfer 0x%x %s", unsigned(hr), read.c_str());
}

void step(const std::string& s) {
  if (s == "create") {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(u"Tarvex.Application.1", &clsid);
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(&clsid, nullptr, CLSCTX_LOCAL_SERVER, &IID_IDispatch, reinterpret_cast<void**>(&g_app));
    say("create 0x%x", unsigned(hr));
    return;
  }
  if (s == "transfer") {
    transfer();
    return;
  }
  if (!g_app && s != "gone" && s != "await") {
    say("%s no object", s.c_str());
    return;
  }
  if (s == "shown") {
    VARIANT v;
    const HRESULT hr = get(g_app, u"Visible", &v);
    say("shown %d", SUCCEEDED(hr) && v.vt == VT_BOOL && v.boolVal != 0 ? 1 : 0);
  } else if (s == "show" || s == "hide") {
    setShown(s == "show");
  } else if (s == "typeinfo") {
    UINT count = 0;
    g_app->GetTypeInfoCount(&count);
    ITypeInfo* info = nullptr;
    const HRESULT bad = g_app->GetTypeInfo(1, 0, &info);
    const HRESULT good = g_app->GetTypeInfo(0, 0, &info);
    DISPID quit = DISPID_UNKNOWN;
    if (info) {
      WCHAR* names[] = {const_cast<WCHAR*>(u"Quit")};
      info->GetIDsOfNames(names, 1, &quit);
      info->Release();
    }
    say("typeinfo %u 0x%x 0x%x %d", count, unsigned(bad), unsigned(good), int(quit == idOf(g_app, u"Quit")));
  } else if (s == "name") {
    say("name %s", nameOf(g_app).c_str());
  } else if (s == "application") {
    VARIANT v;
    const HRESULT hr = get(g_app, u"Application", &v);
    const bool same = SUCCEEDED(hr) && v.vt == VT_DISPATCH && v.pdispVal && nameOf(v.pdispVal) == nameOf(g_app);
    VariantClear(&v);
    say("application %d", same ? 1 : 0);
  } else if (s == "quit") {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const HRESULT hr =
        g_app->Invoke(idOf(g_app, u"Quit"), IID_IUnknown, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    say("quit 0x%x", unsigned(hr));
    g_app->Release();
    g_app = nullptr;
  } else if (s == "release") {
    g_app->Release();
    g_app = nullptr;
    say("release");
  } else if (s == "gone" || s == "await") {
    // The server ends after it answered: its class window goes with it.
    const bool wantGone = s == "gone";
    const DWORD start = GetTickCount();
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    bool reached = false;
    while (!reached && GetTickCount() - start < 60000) {
      MSG m;
      if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
      if (m.message == WM_TIMER && m.wParam == timer)
        reached = (FindWindow("PlatComServer", kClassWindowTitle) == nullptr) == wantGone;
      else DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
    say("%s %d", s.c_str(), reached ? 1 : 0);
  } else {
    say("%s unknown", s.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!plat_IpcStart()) {
    say("no message directory");
    return 2;
  }
  for (int i = 1; i < argc; ++i) step(argv[i]);
  if (g_app) g_app->Release();
  plat_IpcStop();
  return 0;
}
