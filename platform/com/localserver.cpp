/* Local servers: class objects of one process used from another, over the
 * messages between the user's processes (tarvexplat/ipc.h). A process that
 * registers a class object for CLSCTX_LOCAL_SERVER offers it through a
 * hidden window of the class "PlatComServer" titled with the class id; a
 * client finds that window (FindWindow reaches every process of the user),
 * else starts the class's "LocalServer32" or "LocalServer" command from the
 * registry (an argv array, never a shell) and waits for the window. Only
 * IDispatch crosses: the client holds a proxy per object, and each call is
 * a request block posted to the server's window, read and answered in
 * place by the server (ReadProcessMemory, WriteProcessMemory) and
 * acknowledged with a message to the client's thread. Peers are the user's
 * own processes: the message layer refuses sockets of other users. */
#include <strings.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "../internal/platinternal.h"
#include "tarvexplat.h"
#include "tarvexplat/ipc.h"
#include "tarvexplat/comobject.h"
#include "tarvexplat/ole.h"
#include "tarvexplat/oleauto.h"

namespace {

constexpr const char* kWindowClass = "PlatComServer";
constexpr const char* kCallMessage = "PlatCom:Call";
constexpr const char* kDoneMessage = "PlatCom:Done";
constexpr uint32_t kTag = 0x4D4F4350;  // "PCOM"
// A call's block: its size bounds what a call and its answer carry.
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kHeaderSize = 20;  // size, tag, thread, operation, object
// Bound on the arguments of one call and the names of one lookup.
constexpr uint32_t kMaxArguments = 64;
// How long a client waits for a started server's window, and for an answer.
constexpr DWORD kStartWaitMs = 60000;
constexpr DWORD kCallWaitMs = 60000;
constexpr UINT kPollMs = 50;

enum Operation : uint32_t {
  kCreate = 1,
  kRelease = 2,
  kTypeInfoCount = 3,
  kTypeInfo = 4,
  kIdsOfNames = 5,
  kInvoke = 6,
};

// ---- Bytes of a block, little-endian, read with bounds --------------------

struct Writer {
  std::vector<unsigned char> b;
  void u16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void text(const WCHAR* t, uint32_t n) {
    u32(n);
    for (uint32_t i = 0; i < n; ++i) u16(uint16_t(t[i]));
  }
};

struct Reader {
  const unsigned char* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  bool need(size_t k) {
    if (!ok || k > n - at) ok = false;
    return ok;
  }
  uint16_t u16() {
    if (!need(2)) return 0;
    const uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[at + size_t(i)]) << (8 * i);
    at += 4;
    return v;
  }
  std::u16string text() {
    const uint32_t count = u32();
    if (!need(size_t(count) * 2)) return {};
    std::u16string t(count, u'\0');
    for (uint32_t i = 0; i < count; ++i) t[i] = char16_t(u16());
    return t;
  }
};

// A variant as it travels: its type and its value. A dispatch travels as
// the id of the object in the table of the process that holds it.
bool writeVariant(Writer& w, const VARIANT& v, uint32_t dispatchId) {
  w.u16(v.vt);
  switch (v.vt) {
    case VT_EMPTY: return true;
    case VT_I2: w.u16(uint16_t(v.iVal)); return true;
    case VT_BOOL: w.u16(uint16_t(v.boolVal)); return true;
    case VT_I4: w.u32(uint32_t(v.lVal)); return true;
    case VT_BSTR: w.text(v.bstrVal, v.bstrVal ? SysStringLen(v.bstrVal) : 0); return true;
    case VT_DISPATCH: w.u32(dispatchId); return true;
    default: return false;
  }
}

// ---- The server's side ----------------------------------------------------

struct ServerState {
  std::recursive_mutex lock;
  std::map<DWORD, HWND> windows;          // class-object cookie -> its window
  std::map<HWND, IUnknown*> classObjects;  // window -> the class object
  std::map<uint32_t, IDispatch*> objects;  // objects handed to clients
  uint32_t nextId = 1;
};

ServerState& server() {
  static ServerState& s = *new ServerState;  // lives as long as the process
  return s;
}

uint32_t keep(IDispatch* d) {
  ServerState& s = server();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const uint32_t id = s.nextId++;
  s.objects[id] = d;
  return id;
}

IDispatch* objectOf(uint32_t id) {
  ServerState& s = server();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.objects.find(id);
  if (it == s.objects.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

HRESULT serveCreate(HWND window, Writer& out) {
  IUnknown* classObject = nullptr;
  {
    ServerState& s = server();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = s.classObjects.find(window);
    if (it == s.classObjects.end()) return CO_E_OBJNOTREG;
    classObject = it->second;
    classObject->AddRef();
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = classObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  classObject->Release();
  if (FAILED(hr)) return hr;
  IDispatch* d = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d));
  factory->Release();
  if (FAILED(hr)) return hr;
  out.u32(keep(d));
  return S_OK;
}

HRESULT serveInvoke(IDispatch* d, Reader& in, Writer& out) {
  const DISPID member = DISPID(in.u32());
  const WORD flags = in.u16();
  const uint32_t count = in.u32();
  if (!in.ok || count > kMaxArguments) return E_INVALIDARG;
  std::vector<VARIANT> args(count);
  HRESULT hr = S_OK;
  for (VARIANT& a : args) {
    a.vt = in.u16();
    switch (a.vt) {
      case VT_EMPTY: break;
      case VT_I2: a.iVal = int16_t(in.u16()); break;
      case VT_BOOL: a.boolVal = int16_t(in.u16()); break;
      case VT_I4: a.lVal = LONG(in.u32()); break;
      case VT_BSTR: {
        const std::u16string t = in.text();
        a.bstrVal = SysAllocStringLen(t.data(), UINT(t.size()));
        if (!a.bstrVal) hr = E_OUTOFMEMORY;
        break;
      }
      default:
        a.vt = VT_EMPTY;
        hr = DISP_E_TYPEMISMATCH;
        break;
    }
  }
  const uint32_t named = in.u32();
  std::vector<DISPID> names(named <= kMaxArguments ? named : 0);
  for (DISPID& n : names) n = DISPID(in.u32());
  if (!in.ok || named > count) hr = E_INVALIDARG;
  VARIANT result;
  UINT argumentError = 0;
  if (SUCCEEDED(hr)) {
    DISPPARAMS params{args.empty() ? nullptr : args.data(), names.empty() ? nullptr : names.data(), count, named};
    hr = d->Invoke(member, IID_IUnknown, 0, flags, &params, &result, nullptr, &argumentError);
  }
  for (VARIANT& a : args) VariantClear(&a);
  out.u32(argumentError);
  if (SUCCEEDED(hr)) {
    uint32_t id = 0;
    if (result.vt == VT_DISPATCH && result.pdispVal) {
      result.pdispVal->AddRef();
      id = keep(result.pdispVal);
    }
    if (!writeVariant(out, result, id)) {
      VARIANT empty;
      writeVariant(out, empty, 0);
    }
  }
  VariantClear(&result);
  return hr;
}

HRESULT serve(HWND window, uint32_t operation, uint32_t objectId, Reader& in, Writer& out) {
  if (operation == kCreate) return serveCreate(window, out);
  if (operation == kRelease) {
    IDispatch* d = nullptr;
    {
      ServerState& s = server();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      auto it = s.objects.find(objectId);
      if (it == s.objects.end()) return E_INVALIDARG;
      d = it->second;
      s.objects.erase(it);
    }
    d->Release();
    return S_OK;
  }
  IDispatch* d = objectOf(objectId);
  if (!d) return RPC_E_DISCONNECTED;
  HRESULT hr = E_INVALIDARG;
  switch (operation) {
    case kTypeInfoCount: {
      UINT count = 0;
      hr = d->GetTypeInfoCount(&count);
      out.u32(count);
      break;
    }
    case kTypeInfo: {
      // The description itself stays here; the client's stands in for it.
      ITypeInfo* info = nullptr;
      hr = d->GetTypeInfo(in.u32(), 0, &info);
      if (!in.ok) hr = E_INVALIDARG;
      if (info) info->Release();
      break;
    }
    case kIdsOfNames: {
      const uint32_t count = in.u32();
      if (!in.ok || count == 0 || count > kMaxArguments) break;
      std::vector<std::u16string> names(count);
      for (std::u16string& n : names) n = in.text();
      if (!in.ok) break;
      std::vector<WCHAR*> pointers;
      for (std::u16string& n : names) pointers.push_back(n.data());
      std::vector<DISPID> ids(count, DISPID_UNKNOWN);
      hr = d->GetIDsOfNames(IID_IUnknown, pointers.data(), count, 0, ids.data());
      for (DISPID id : ids) out.u32(uint32_t(id));
      break;
    }
    case kInvoke: hr = serveInvoke(d, in, out); break;
    default: break;
  }
  d->Release();
  return hr;
}

// A call arrived: the block is read from the client, served, and the
// answer written back in its place before the client is told.
void takeCall(HWND window, WPARAM processId, LPARAM address) {
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, DWORD(processId));
  if (!process) return;
  std::vector<unsigned char> block(kBlockSize);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(address), block.data(), block.size(), nullptr)) return;
  Reader in{block.data(), block.size()};
  const uint32_t size = in.u32();
  const uint32_t tag = in.u32();
  const DWORD thread = in.u32();
  const uint32_t operation = in.u32();
  const uint32_t objectId = in.u32();
  if (!in.ok || tag != kTag || size != kBlockSize) return;
  Writer out;
  const HRESULT hr = serve(window, operation, objectId, in, out);
  Writer answer;
  answer.u32(uint32_t(hr));
  if (out.b.size() > kBlockSize - 4) out.b.clear();  // too large to answer: the result alone
  answer.b.insert(answer.b.end(), out.b.begin(), out.b.end());
  WriteProcessMemory(process, reinterpret_cast<void*>(address), answer.b.data(), answer.b.size(), nullptr);
  PostThreadMessage(thread, RegisterWindowMessage(kDoneMessage), 0, LPARAM(hr));
}

LRESULT serverWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == RegisterWindowMessage(kCallMessage)) {
    takeCall(h, w, l);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

bool registerServerClass() {
  WNDCLASS c{};
  if (GetClassInfo(nullptr, kWindowClass, &c)) return true;
  c.lpfnWndProc = serverWindowProc;
  c.lpszClassName = kWindowClass;
  return RegisterClass(&c) != 0;
}

// ---- The client's side ----------------------------------------------------

// One call to the server: the request after the header, the answer's bytes
// after its result. Waits for the answer, handling what comes meanwhile.
HRESULT call(HWND server, uint32_t operation, uint32_t objectId, const Writer& request, std::vector<unsigned char>* answer) {
  if (kHeaderSize + request.b.size() > kBlockSize) return E_OUTOFMEMORY;
  std::vector<unsigned char> block(kBlockSize);
  Writer head;
  head.u32(uint32_t(kBlockSize));
  head.u32(kTag);
  head.u32(GetCurrentThreadId());
  head.u32(operation);
  head.u32(objectId);
  memcpy(block.data(), head.b.data(), head.b.size());
  if (!request.b.empty()) memcpy(block.data() + kHeaderSize, request.b.data(), request.b.size());
  const UINT done = RegisterWindowMessage(kDoneMessage);
  const DWORD sequence = plat_IpcPostBlock(server, RegisterWindowMessage(kCallMessage), WPARAM(GetCurrentProcessId()),
                                           block.data(), DWORD(block.size()));
  if (sequence == 0) return RPC_E_DISCONNECTED;
  const DWORD start = GetTickCount();
  const uintptr_t timer = SetTimer(nullptr, 0, kPollMs, nullptr);
  const auto threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  HRESULT hr = RPC_E_DISCONNECTED;
  bool answered = false;
  while (GetTickCount() - start < kCallWaitMs) {
    MSG m;
    const BOOL got = GetMessage(&m, threadOnly, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == done) {
      answered = true;
      break;
    }
    if (m.message == WM_TIMER && m.wParam == timer) {
      if (!IsWindow(server)) break;  // the server went without answering
      continue;
    }
    DispatchMessage(&m);
  }
  if (timer) KillTimer(nullptr, timer);
  plat_IpcEndBlock(sequence);
  if (!answered) return hr;
  Reader in{block.data(), block.size()};
  hr = HRESULT(in.u32());
  if (answer) answer->assign(block.begin() + 4, block.end());
  return hr;
}

class RemoteDispatch;

// The client's stand-in for the server's description of an interface: it
// looks names up through the object.
class RemoteTypeInfo final : public tarvex::com::ComObject<ITypeInfo> {
 public:
  explicit RemoteTypeInfo(IDispatch* owner) : owner_(owner) { owner_->AddRef(); }
  HRESULT GetIDsOfNames(WCHAR** names, UINT count, DISPID* ids) override {
    return owner_->GetIDsOfNames(IID_IUnknown, names, count, 0, ids);
  }

 private:
  ~RemoteTypeInfo() override { owner_->Release(); }
  IDispatch* owner_;
};

// Only the dispatch interface crosses processes.
class RemoteDispatch final : public tarvex::com::ComObject<IDispatch> {
 public:
  RemoteDispatch(HWND server, uint32_t id) : ComObject(0), server_(server), id_(id) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    std::vector<unsigned char> answer;
    const HRESULT hr = call(server_, kTypeInfoCount, id_, Writer{}, &answer);
    Reader in{answer.data(), answer.size()};
    *count = SUCCEEDED(hr) ? in.u32() : 0;
    return hr;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Writer w;
    w.u32(index);
    const HRESULT hr = call(server_, kTypeInfo, id_, w, nullptr);
    if (FAILED(hr)) return hr;
    *out = new (std::nothrow) RemoteTypeInfo(this);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetIDsOfNames(const IID&, WCHAR** names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_INVALIDARG;
    if (count == 0 || count > kMaxArguments) return E_INVALIDARG;
    Writer w;
    w.u32(count);
    for (UINT i = 0; i < count; ++i) {
      uint32_t n = 0;
      while (names[i] && names[i][n]) ++n;
      w.text(names[i], n);
    }
    std::vector<unsigned char> answer;
    const HRESULT hr = call(server_, kIdsOfNames, id_, w, &answer);
    Reader in{answer.data(), answer.size()};
    for (UINT i = 0; i < count; ++i) ids[i] = hr == RPC_E_DISCONNECTED ? DISPID_UNKNOWN : DISPID(in.u32());
    return hr;
  }
  HRESULT Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argumentError) override {
    const UINT count = params ? params->cArgs : 0;
    const UINT named = params ? params->cNamedArgs : 0;
    if (count > kMaxArguments || named > count || (count && !params->rgvarg) || (named && !params->rgdispidNamedArgs))
      return E_INVALIDARG;
    Writer w;
    w.u32(uint32_t(member));
    w.u16(flags);
    w.u32(count);
    for (UINT i = 0; i < count; ++i)
      if (params->rgvarg[i].vt == VT_DISPATCH || !writeVariant(w, params->rgvarg[i], 0)) {
        if (argumentError) *argumentError = i;
        return DISP_E_TYPEMISMATCH;
      }
    w.u32(named);
    for (UINT i = 0; i < named; ++i) w.u32(uint32_t(params->rgdispidNamedArgs[i]));
    std::vector<unsigned char> answer;
    const HRESULT hr = call(server_, kInvoke, id_, w, &answer);
    Reader in{answer.data(), answer.size()};
    const uint32_t error = in.u32();
    if (argumentError && hr == DISP_E_TYPEMISMATCH) *argumentError = error;
    if (FAILED(hr) || hr == RPC_E_DISCONNECTED) return hr;
    VARIANT v;
    v.vt = in.u16();
    switch (v.vt) {
      case VT_EMPTY: break;
      case VT_I2: v.iVal = int16_t(in.u16()); break;
      case VT_BOOL: v.boolVal = int16_t(in.u16()); break;
      case VT_I4: v.lVal = LONG(in.u32()); break;
      case VT_BSTR: {
        const std::u16string t = in.text();
        v.bstrVal = in.ok ? SysAllocStringLen(t.data(), UINT(t.size())) : nullptr;
        if (!v.bstrVal) v.vt = VT_EMPTY;
        break;
      }
      case VT_DISPATCH: {
        const uint32_t id = in.u32();
        v.pdispVal = in.ok && id ? new (std::nothrow) RemoteDispatch(server_, id) : nullptr;
        if (v.pdispVal) v.pdispVal->AddRef();
        else v.vt = VT_EMPTY;
        break;
      }
      default: v.vt = VT_EMPTY; break;
    }
    if (!in.ok) {
      VariantClear(&v);
      return RPC_E_DISCONNECTED;
    }
    if (result) *result = v;
    else VariantClear(&v);
    return hr;
  }

 private:
  ~RemoteDispatch() override { call(server_, kRelease, id_, Writer{}, nullptr); }
  HWND server_;
  uint32_t id_;
};

// The class object of a local server as the client sees it: it makes
// objects in the server's process.
class RemoteClassFactory final : public tarvex::com::ComObject<IClassFactory> {
 public:
  explicit RemoteClassFactory(HWND server) : ComObject(0), server_(server) {}
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    std::vector<unsigned char> answer;
    const HRESULT hr = call(server_, kCreate, 0, Writer{}, &answer);
    if (FAILED(hr)) return hr;
    Reader in{answer.data(), answer.size()};
    const uint32_t id = in.u32();
    auto* d = new (std::nothrow) RemoteDispatch(server_, id);
    if (!d) return E_OUTOFMEMORY;
    d->AddRef();
    *out = static_cast<IDispatch*>(d);
    return S_OK;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~RemoteClassFactory() = default;
  HWND server_;
};

std::string idText(const CLSID& clsid) {
  char text[40];
  plat_GuidToText(&clsid, text, sizeof text);
  return text;
}

// The server's command from the registry, started as an argv array.
bool startServer(const CLSID& clsid) {
  char command[1024];
  bool found = false;
  for (const char* key : {"LocalServer32", "LocalServer"}) {
    LONG size = sizeof command;
    const std::string path = "CLSID\\" + idText(clsid) + "\\" + key;
    if (RegQueryValue(HKEY_CLASSES_ROOT, path.c_str(), command, &size) == ERROR_SUCCESS && command[0] != '\0') {
      found = true;
      break;
    }
  }
  if (!found) return false;
  char** argv = plat_SplitCommandLine(command);
  if (!argv || !argv[0]) {
    plat_FreeArgv(argv);
    return false;
  }
  const int rc = plat_Spawn(argv, 0, 0, nullptr);
  plat_FreeArgv(argv);
  return rc == 0;
}

// Waits for a started server's window, handling what comes meanwhile.
HWND awaitServer(const std::string& title) {
  const DWORD start = GetTickCount();
  const uintptr_t timer = SetTimer(nullptr, 0, kPollMs, nullptr);
  HWND found = nullptr;
  const auto threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  while (!found && GetTickCount() - start < kStartWaitMs) {
    MSG m;
    const BOOL got = GetMessage(&m, threadOnly, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_TIMER && m.wParam == timer) found = FindWindow(kWindowClass, title.c_str());
    else DispatchMessage(&m);
  }
  if (timer) KillTimer(nullptr, timer);
  return found;
}

}  // namespace

namespace platint {

// A class object registered for other processes gets its window.
void localServerRegistered(DWORD cookie, const CLSID& clsid, IUnknown* object) {
  if (!registerServerClass()) return;
  HWND w = CreateWindowEx(0, kWindowClass, idText(clsid).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                          nullptr);
  if (!w) return;
  ServerState& s = server();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.windows[cookie] = w;
  s.classObjects[w] = object;
}

void localServerRevoked(DWORD cookie) {
  HWND w = nullptr;
  {
    ServerState& s = server();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = s.windows.find(cookie);
    if (it == s.windows.end()) return;
    w = it->second;
    s.classObjects.erase(w);
    s.windows.erase(it);
  }
  if (IsWindow(w)) DestroyWindow(w);
}

// The class object of another process's local server, started when none
// runs.
HRESULT localServerClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!plat_IpcStart()) return CO_E_SERVER_EXEC_FAILURE;
  const std::string title = idText(clsid);
  HWND w = FindWindow(kWindowClass, title.c_str());
  if (!w) {
    if (!startServer(clsid)) return REGDB_E_CLASSNOTREG;
    w = awaitServer(title);
    if (!w) return CO_E_SERVER_EXEC_FAILURE;
  }
  auto* factory = new (std::nothrow) RemoteClassFactory(w);
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

}  // namespace platint

extern "C" {

PLAT_API HRESULT CLSIDFromProgID(const WCHAR* progId, CLSID* out) {
  if (!progId || !out) return E_INVALIDARG;
  char name[256];
  if (WideCharToMultiByte(CP_UTF8, 0, progId, -1, name, sizeof name, nullptr, nullptr) == 0) return E_INVALIDARG;
  char text[64];
  LONG size = sizeof text;
  if (RegQueryValue(HKEY_CLASSES_ROOT, (std::string(name) + "\\CLSID").c_str(), text, &size) != ERROR_SUCCESS)
    return REGDB_E_CLASSNOTREG;
  WCHAR wide[64];
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 64) == 0) return REGDB_E_CLASSNOTREG;
  return CLSIDFromString(wide, out) == S_OK ? S_OK : REGDB_E_CLASSNOTREG;
}

}  // extern "C"
