/* Starting and ending OLE in the main program: the version check, OLE
 * started, the document tables written to the registry, the document
 * class factory registered, the "-Embedding" switch cut from the command
 * line, and the counts of live objects and server locks that close an
 * embedding server's frame when its last object goes. */
#include <cstring>
#include <new>

#include "ole_internal.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::ole {
namespace {

constexpr DWORD kOleMajorVersion = 23;

// The two document tables, written at every start in this order.
constexpr RegistryEntry kDocumentTable[] = {
    {"Tarvex.Document", "", "Tarvex Document"},
    {"Tarvex.Document", "CLSID", "%C0"},
    {"Tarvex.Document", "CurVer", "Tarvex.Document.38"},
    {"Tarvex.Document.38", "", "Tarvex 3.8 Document"},
    {"Tarvex.Document.38", "Insertable", ""},
    {"Tarvex.Document.38", "CLSID", "%C0"},
    {"Tarvex.Document.38\\protocol\\StdFileEditing\\Verb", "0", "&Edit"},
    {"CLSID\\%C0", "", "Tarvex 3.8 Document"},
    {"CLSID\\%C0", "ProgID", "Tarvex.Document.38"},
    {"CLSID\\%C0", "InProcHandler32", "ole32.DLL"},
    {"CLSID\\%C0", "Insertable", ""},
    {"CLSID\\%C0", "VersionIndependentProgID", "Tarvex.Document"},
    {"CLSID\\%C0", "MiscStatus", "16"},
    {"CLSID\\%C0\\Verb", "0", "&Edit,0,2"},
    {"CLSID\\%C0\\Verb", "-1", "Show,0,0"},
    {"CLSID\\%C0\\Verb", "-2", "Open,0,0"},
    {"CLSID\\%C0\\Verb", "-3", "Hide,0,1"},
    {"CLSID\\%C0\\AuxUserType", "2", "Document"},
    {"CLSID\\%C0\\AuxUserType", "3", "Tarvex 3.8"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "0", "Tarvex Document,1,1,3"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "1", "Embed Source,1,8,1"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "2", "2,1,16,1"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "3", "3,1,32,1"},
    {"DataTransferObject", "", "Tarvex Transfer Object"},
    {"DataTransferObject", "CLSID", "%C1"},
    {"CLSID\\%C1", "", "Tarvex Transfer Object"},
};
constexpr RegistryEntry kDocumentPathTable[] = {
    {"Tarvex.Document.38\\protocol\\StdFileEditing", "server", "%P/tarvex"},
    {"CLSID\\%C1", "InprocServer32", "%P/libtarvex31.so"},
    {"CLSID\\%C0", "DefaultIcon", "%P/libtarvex15.so,0"},
};

void logFailure(uint32_t msgid, intptr_t a1, intptr_t a2) { MSG_LogMsg_Named(-1, msgid, a1, a2, "ole", __LINE__); }

// The class factory of embedded documents.
class DocClassFactory final : public com::ComObject<IClassFactory> {
 public:
  DocClassFactory() : ComObject(0) {}

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const HRESULT hr = ole_CreateDocumentObject(&iid, out);
    if (SUCCEEDED(hr)) return S_OK;
    // The holder is gone: the count goes up and down once, so that an
    // embedding server with nothing left closes.
    OLE_AddObject();
    OLE_ObjectDestroyed();
    return hr;
  }

  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      OLE_LockServer(1);
    } else {
      OLE_UnlockServer();
      OLE_AddObject();
      OLE_ObjectDestroyed();
    }
    return S_OK;
  }

 private:
  ~DocClassFactory() = default;
};

// Ends what a failed start made.
int32_t abandon(OleApp* app) {
  ole_StopAutomation();
  // What this program put on the clipboard stays there for others.
  if (app->clipboard) {
    if (OleIsCurrentClipboard(app->clipboard) == S_OK) OleFlushClipboard();
    app->clipboard->Release();
    app->clipboard = nullptr;
  }
  if (app->factory) {
    if (app->cookie) CoRevokeClassObject(app->cookie);
    app->factory->Release();
  }
  if (app->oleStarted) OleUninitialize();
  delete app;
  application().record = nullptr;
  return 0;
}

/* Writes the server's registry entries, offers its class object and starts
 * automation; on failure everything is given up (false). */
bool serve(OleApp* app) {
  if (!writeRegistryTable(kDocumentTable) || !writeRegistryTable(kDocumentPathTable)) {
    abandon(app);
    return false;
  }
  app->factory = new (std::nothrow) DocClassFactory();
  if (!app->factory) {
    logFailure(MSG_OLE_INIT_FAILED, 1, 0);
    abandon(app);
    return false;
  }
  app->factory->AddRef();
  if (FAILED(CoRegisterClassObject(&kClassIds[kDocumentClass], app->factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &app->cookie))) {
    app->cookie = 0;
    logFailure(MSG_OLE_INIT_FAILED, 2, 0);
    abandon(app);
    return false;
  }
  if (ole_StartAutomation() != 1) {
    abandon(app);
    return false;
  }
  return true;
}

}  // namespace

OleApplication& application() {
  static OleApplication one;
  return one;
}

OleApp* app() { return application().record; }

bool cutSwitch(char* commandLine, const char* name) {
  if (!commandLine) return false;
  for (const char lead : {'-', '/'}) {
    const std::string option = std::string(1, lead) + name;
    char* at = strstr(commandLine, option.c_str());
    if (!at) continue;
    memmove(at, at + option.size(), strlen(at + option.size()) + 1);
    return true;
  }
  return false;
}

}  // namespace tarvex::ole

using namespace tarvex::ole;

TARVEX_API int32_t OLE_Initialize(HINSTANCE instance, char* commandLine, HWND frame) {
  if (app()) return 1;
  auto* app = new (std::nothrow) OleApp();
  if (!app) return 0;
  application().record = app;
  app->instance = instance;
  app->commandLine = commandLine;
  app->frame = frame;
  if (cutSwitch(commandLine, "Embedding")) app->embedded = 1;
  const DWORD major = OleBuildVersion() >> 16;
  if (major != kOleMajorVersion) {
    logFailure(MSG_OLE_WRONG_VERSION, kOleMajorVersion, intptr_t(major));
    return abandon(app);
  }
  const HRESULT started = OleInitialize(nullptr);
  if (started == S_OK) app->oleStarted = 1;
  if (FAILED(started)) {
    logFailure(MSG_OLE_INIT_FAILED, 0, 0);
    return abandon(app);
  }
  // The document and automation entries go to the registry in one save:
  // each table alone would replace the store's file once more.
  plat_RegistryBeginBatch();
  const bool served = serve(app);
  const bool saved = plat_RegistryEndBatch() == ERROR_SUCCESS;
  if (!served) return 0;
  if (!saved) return abandon(app);
  return 1;
}

TARVEX_API void OLE_Uninitialize(void) {
  if (!app()) return;
  abandon(app());
}

TARVEX_API void OLE_SetFrameWindow(HWND frame) {
  if (app()) app()->frame = frame;
}

TARVEX_API int32_t OLE_IsEmbeddedInvocation(void) { return app() && app()->embedded ? 1 : 0; }

TARVEX_API int OLE_IsOleAvailable(void) { return app() ? 1 : 0; }

TARVEX_API void OLE_AddObject(void) {
  if (app()) ++app()->objects;
}

TARVEX_API void OLE_ObjectDestroyed(void) {
  if (!app()) return;
  // A program started by the user never closes itself this way.
  if (--app()->objects == 0 && app()->locks == 0 && app()->frame && IsWindow(app()->frame) && app()->embedded)
    PostMessage(app()->frame, WM_CLOSE, 0, 0);
}

TARVEX_API void OLE_LockServer(int32_t) {
  if (app()) ++app()->locks;
}

TARVEX_API void OLE_UnlockServer(void) {
  if (app()) --app()->locks;
}

TARVEX_API int32_t ole_ObjectCount(void) { return app() ? app()->objects : 0; }

TARVEX_API int32_t ole_LockCount(void) { return app() ? app()->locks : 0; }
