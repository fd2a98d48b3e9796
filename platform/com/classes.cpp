/* The object services of a process: OLE started and ended (counted), the
 * class objects the process offers, in-process servers found through the
 * registry, external locks, the running object table, and ids as text. */
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "../internal/platinternal.h"
#include "tarvexplat/ole.h"

extern "C" {
// Asked for by CoCreateInstance to get the factory of a class.
PLAT_API const IID IID_IClassFactory = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

constexpr DWORD kOleMajorVersion = 23;
constexpr DWORD kOleMinorVersion = 640;

// The entry owns one reference to its object, taken by CoRegisterClassObject and given back by
// CoRevokeClassObject.
struct ClassEntry {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
};

// Only a strong entry owns a reference. The object of a weak one must be revoked before it goes,
// since GetActiveObject calls AddRef through the stored pointer.
struct ActiveEntry {
  CLSID clsid;
  IUnknown* object;
  bool strong;
};

// One mutex guards all of it. It is recursive because object code such as AddRef runs while it is
// held and may call back into these functions on the same thread. Both tables draw their cookies
// from one counter.
struct ComState {
  std::recursive_mutex mutex;
  int started = 0;
  DWORD nextCookie = 1;
  std::map<DWORD, ClassEntry> classes;
  std::map<DWORD, ActiveEntry> active;
  // The count for an object equals the references that external locks hold on it; an entry is
  // removed when its count reaches 0.
  std::map<IUnknown*, int> externalLocks;
};

ComState& state() {
  static ComState s;
  return s;
}

}  // namespace

// The major version sits in the high word: 23 and 640 give 0x00170280.
PLAT_API DWORD OleBuildVersion(void) { return (kOleMajorVersion << 16) | kOleMinorVersion; }

PLAT_API HRESULT OleInitialize(void*) {
  std::lock_guard<std::recursive_mutex> hold(state().mutex);
  // Only the call that raises the count from 0 returns S_OK. S_FALSE is a success code as well,
  // and that call also needs its OleUninitialize.
  return state().started++ == 0 ? S_OK : S_FALSE;
}

PLAT_API void OleUninitialize(void) {
  std::lock_guard<std::recursive_mutex> hold(state().mutex);
  // A surplus call is ignored, so the count does not fall below 0.
  if (state().started > 0) --state().started;
}

PLAT_API int plat_GuidToText(const GUID* id, char* out, size_t size) {
  // The text takes 38 characters and a terminator.
  if (!id || !out || size < 39) return -1;
  snprintf(out, size, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(id->Data1), unsigned(id->Data2),
           unsigned(id->Data3), id->Data4[0], id->Data4[1], id->Data4[2], id->Data4[3], id->Data4[4], id->Data4[5],
           id->Data4[6], id->Data4[7]);
  return 0;
}

// The size counts WCHARs, not bytes, and the returned 39 includes the terminator. Widening one by
// one is enough because the text is plain ASCII.
PLAT_API int StringFromGUID2(const GUID* id, WCHAR* out, int size) {
  char text[40];
  if (!out || size < 39 || plat_GuidToText(id, text, sizeof text) != 0) return 0;
  for (int i = 0; i < 39; ++i) out[i] = WCHAR(text[i]);
  return 39;
}

PLAT_API HRESULT CLSIDFromString(const WCHAR* text, CLSID* out) {
  if (!text || !out) return E_INVALIDARG;
  char narrow[39];
  for (int i = 0; i < 38; ++i) {
    // Stopping at an early terminator keeps the loop from reading past the end of a short text.
    if (text[i] == 0 || text[i] > 0x7F) return E_INVALIDARG;
    narrow[i] = char(text[i]);
  }
  if (text[38] != 0) return E_INVALIDARG;
  narrow[38] = 0;
  unsigned d1, d2, d3, b[8];
  char end = 0;
  // The widths in the format are upper limits, so shorter groups could match as well; the dashes
  // are therefore checked at their fixed places 9, 14, 19 and 24. The twelfth conversion takes the
  // closing brace.
  if (sscanf(narrow, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
             &b[6], &b[7], &end) != 12 ||
      end != '}' || narrow[9] != '-' || narrow[14] != '-' || narrow[19] != '-' || narrow[24] != '-')
    return E_INVALIDARG;
  // The result is written only once the whole text has been accepted, so a refused text leaves out
  // unchanged.
  out->Data1 = d1;
  out->Data2 = uint16_t(d2);
  out->Data3 = uint16_t(d3);
  for (int i = 0; i < 8; ++i) out->Data4[i] = uint8_t(b[i]);
  return S_OK;
}

PLAT_API HRESULT CoRegisterClassObject(const CLSID* clsid, IUnknown* object, DWORD context, DWORD, DWORD* cookie) {
  if (!clsid || !object || !cookie) return E_INVALIDARG;
  ComState& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.mutex);
  object->AddRef();
  *cookie = s.nextCookie++;
  s.classes[*cookie] = ClassEntry{*clsid, object, context};
  // Other processes find a local server's class object by its window.
  if (context & CLSCTX_LOCAL_SERVER) platint::localServerRegistered(*cookie, *clsid, object);
  return S_OK;
}

PLAT_API HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ComState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    auto it = s.classes.find(cookie);
    if (it == s.classes.end()) return CO_E_OBJNOTREG;
    // The table's reference passes to this local pointer. It is released after the lock is
    // dropped, since the last release can run the object's own destruction code.
    object = it->second.object;
    s.classes.erase(it);
  }
  // Called for every cookie; one that has no server window is simply not found there.
  platint::localServerRevoked(cookie);
  object->Release();
  return S_OK;
}

namespace {

// The in-process server library of a class, from its registry key.
HRESULT inprocClassObject(const CLSID& clsid, const IID& iid, void** out) {
  char id[40];
  plat_GuidToText(&clsid, id, sizeof id);
  char path[1024];
  LONG size = sizeof path;
  const std::string key = std::string("CLSID\\") + id + "\\InprocServer32";
  // A missing key and an empty path both count as not registered, the one result that lets
  // CoGetClassObject go on to a local server.
  if (RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS || path[0] == '\0')
    return REGDB_E_CLASSNOTREG;
  // The library stays loaded for the process: its objects may outlive any
  // one call.
  void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (!library) return REGDB_E_CLASSNOTREG;
  using GetClassObject = HRESULT (*)(const CLSID*, const IID*, void**);
  auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
  // A library without the entry point ends the search, because this code differs from
  // REGDB_E_CLASSNOTREG.
  if (!get) return CLASS_E_CLASSNOTAVAILABLE;
  return get(&clsid, &iid, out);
}

}  // namespace

// Looks first among the objects this process registered, then for an in-process library, then for
// a local server, the last two only if the context allows them.
PLAT_API HRESULT CoGetClassObject(const CLSID* clsid, DWORD context, void*, const IID* iid, void** out) {
  if (!clsid || !iid || !out) return E_INVALIDARG;
  *out = nullptr;
  IUnknown* found = nullptr;
  {
    ComState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    for (auto& [_, e] : s.classes) {
      // One shared context bit is enough. The map is walked in cookie order, so of several matches
      // the one with the lowest cookie wins.
      if (e.clsid == *clsid && (e.context & context)) {
        found = e.object;
        // Taken under the lock, so that a revoke on another thread cannot free the object before
        // QueryInterface is called on it.
        found->AddRef();
        break;
      }
    }
  }
  if (found) {
    const HRESULT hr = found->QueryInterface(*iid, out);
    found->Release();
    return hr;
  }
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (context & CLSCTX_INPROC_SERVER) hr = inprocClassObject(*clsid, *iid, out);
  // Then another process's server, started when none runs.
  if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER))
    hr = platint::localServerClassObject(*clsid, *iid, out);
  return hr;
}

PLAT_API HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  // This call also refuses a null class id. The factory is needed only for the one creation and is
  // released whether that succeeds or not.
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, *iid, out);
  factory->Release();
  return hr;
}

PLAT_API HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL) {
  if (!object) return E_INVALIDARG;
  {
    ComState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    if (lock) {
      ++s.externalLocks[object];
    } else {
      auto it = s.externalLocks.find(object);
      // Unlocking an object that has no external lock releases nothing, so a reference owned by
      // someone else is not given away.
      if (it == s.externalLocks.end()) return S_OK;
      if (--it->second == 0) s.externalLocks.erase(it);
    }
  }
  if (lock) object->AddRef();
  else object->Release();
  return S_OK;
}

PLAT_API HRESULT CoDisconnectObject(IUnknown* object, DWORD) {
  if (!object) return E_INVALIDARG;
  int locks = 0;
  {
    ComState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    auto it = s.externalLocks.find(object);
    if (it != s.externalLocks.end()) {
      // The whole count is taken out under the lock, and the references are then released without
      // it. An object locked three times gets three releases here.
      locks = it->second;
      s.externalLocks.erase(it);
    }
  }
  // The object may go with its last lock: no member is touched after.
  for (int i = 0; i < locks; ++i) object->Release();
  return S_OK;
}

PLAT_API int plat_ExternalLockCount(IUnknown* object) {
  ComState& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.mutex);
  auto it = s.externalLocks.find(object);
  return it == s.externalLocks.end() ? 0 : it->second;
}

PLAT_API HRESULT RegisterActiveObject(IUnknown* object, const CLSID* clsid, DWORD flags, DWORD* cookie) {
  if (!object || !clsid || !cookie) return E_INVALIDARG;
  ComState& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.mutex);
  // Any other flags value makes a weak registration.
  const bool strong = flags == ACTIVEOBJECT_STRONG;
  if (strong) object->AddRef();
  *cookie = s.nextCookie++;
  s.active[*cookie] = ActiveEntry{*clsid, object, strong};
  return S_OK;
}

PLAT_API HRESULT RevokeActiveObject(DWORD cookie, void*) {
  ActiveEntry entry{};
  {
    ComState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    auto it = s.active.find(cookie);
    if (it == s.active.end()) return E_INVALIDARG;
    // The entry is copied because erasing it destroys the original, and the release waits until
    // the lock is gone.
    entry = it->second;
    s.active.erase(it);
  }
  if (entry.strong) entry.object->Release();
  return S_OK;
}

PLAT_API HRESULT GetActiveObject(const CLSID* clsid, void*, IUnknown** out) {
  if (!clsid || !out) return E_INVALIDARG;
  *out = nullptr;
  ComState& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.mutex);
  for (auto& [_, e] : s.active) {
    if (e.clsid == *clsid) {
      // The caller gets a reference of its own and must release it. It is added under the lock,
      // before a revoke can drop the table's reference.
      e.object->AddRef();
      *out = e.object;
      return S_OK;
    }
  }
  return MK_E_UNAVAILABLE;
}
