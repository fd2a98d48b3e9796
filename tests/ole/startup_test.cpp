// OLE start-up: the registry entries of the document classes written at
// every start (templates expanded with the library's folder and the class
// ids), the "-Embedding" switch cut from the command line, and what waits
// for the automation object.
#include <string>

#include "tarvex16.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/ole.h"
#include "reset_all.h"

namespace {

using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Starts and ends the OLE support and looks at what it leaves behind: registry values, an edited
// command line, and WM_CLOSE messages posted to a frame window. The installation folder is set
// before OLE_Initialize, because the path entries are written during that call. Folder and OLE
// state outlive a single call, so the fixture resets both after each test. The last test leaves
// out the start and expects the counts to stay at zero.
constexpr const char* kDocClass = "{7A4C9E10-3B5D-11D2-8F61-0C2D4E6F8A9B}";
constexpr const char* kTransferClass = "{7A4C9E11-3B5D-11D2-8F61-0C2D4E6F8A9B}";

class OleStartup : public tarvex::test::ProcessTest {
 protected:
  // Also runs after tests that have already ended OLE themselves, so a repeated OLE_Uninitialize
  // has to be harmless.
  void TearDown() override {
    OLE_Uninitialize();
    ole_SetInstallDirectory(nullptr);
  }
  // A failure comes back as its code in angle brackets. That keeps a missing key apart from an
  // empty value, which the Insertable row expects.
  std::string query(const std::string& key) {
    char buf[512] = {};
    LONG size = sizeof buf;
    const LONG rc = RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buf, &size);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<" + std::to_string(rc) + ">";
  }
  TempDir dir_{"olestart"};
  UserFolder user_{dir_.path()};
};

TEST_F(OleStartup, DocumentEntriesAreWrittenAndRewrittenForAMovedInstallation) {
  ole_SetInstallDirectory("/opt/first");
  // An array and not a literal, because OLE_Initialize may cut the switch out of the text in
  // place.
  char line[] = "plan.cal";
  OLE_Initialize(nullptr, line, nullptr);
  const std::string clsid = std::string("CLSID\\") + kDocClass;
  struct Row {
    std::string key, value;
  };
  const Row rows[] = {
      {"Tarvex.Document", "Tarvex Document"},
      {"Tarvex.Document\\CLSID", kDocClass},
      {"Tarvex.Document\\CurVer", "Tarvex.Document.38"},
      {"Tarvex.Document.38", "Tarvex 3.8 Document"},
      {"Tarvex.Document.38\\Insertable", ""},
      {"Tarvex.Document.38\\protocol\\StdFileEditing\\Verb\\0", "&Edit"},
      {clsid + "\\ProgID", "Tarvex.Document.38"},
      {clsid + "\\MiscStatus", "16"},
      {clsid + "\\Verb\\-3", "Hide,0,1"},
      {clsid + "\\AuxUserType\\3", "Tarvex 3.8"},
      {clsid + "\\DataFormats\\GetSet\\1", "Embed Source,1,8,1"},
      {"DataTransferObject\\CLSID", kTransferClass},
      {std::string("CLSID\\") + kTransferClass, "Tarvex Transfer Object"},
      {"Tarvex.Document.38\\protocol\\StdFileEditing\\server", "/opt/first/tarvex"},
      {std::string("CLSID\\") + kTransferClass + "\\InprocServer32", "/opt/first/libtarvex31.so"},
      {clsid + "\\DefaultIcon", "/opt/first/libtarvex15.so,0"},
  };
  for (const Row& r : rows) EXPECT_EQ(query(r.key), r.value) << r.key;
  OLE_Uninitialize();
  // The next start from another folder repairs the three path entries.
  ole_SetInstallDirectory("/srv/100%/moved");
  OLE_Initialize(nullptr, line, nullptr);
  EXPECT_EQ(query("Tarvex.Document.38\\protocol\\StdFileEditing\\server"), "/srv/100%/moved/tarvex");
  EXPECT_EQ(query(clsid + "\\DefaultIcon"), "/srv/100%/moved/libtarvex15.so,0");
}

TEST_F(OleStartup, TheEmbeddingSwitchIsCutFromTheCommandLine) {
  struct Row {
    const char* line;
    const char* left;
  };
  // Only the switch goes and the blank beside it stays: "x.tif -Embedding" leaves "x.tif " with
  // its trailing space.
  const Row rows[] = {{"x.tif -Embedding", "x.tif "}, {"/Embedding x.tif", " x.tif"}, {"x.tif", "x.tif"}};
  for (const Row& r : rows) {
    std::string line = r.line;
    OLE_Initialize(nullptr, line.data(), nullptr);
    // Compared as a C string, since an edit through data() does not change the std::string's own
    // length.
    EXPECT_STREQ(line.c_str(), r.left) << r.line;
    OLE_Uninitialize();
  }
}

LRESULT frameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

HWND makeFrame() {
  // The static runs the registration once per process, as registering the same class name again
  // would fail.
  static const bool registered = [] {
    WNDCLASS c{};
    c.lpfnWndProc = frameProc;
    c.lpszClassName = "OleTest:Frame";
    return RegisterClass(&c) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "OleTest:Frame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                        nullptr);
}

// Takes the WM_CLOSE messages posted to the window: how many there were.
int closesPosted(HWND w) {
  int n = 0;
  // The filter takes WM_CLOSE alone and leaves other messages queued. Removing what it counts lets
  // the next call start from zero.
  MSG msg;
  while (PeekMessage(&msg, w, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++n;
  return n;
}

TEST_F(OleStartup, ServerCountsCloseTheEmbeddingFrame) {
  // With one object and no lock its release posts WM_CLOSE to the frame;
  // with a lock held only LockServer(FALSE) does.
  HWND frame = makeFrame();
  ASSERT_NE(frame, nullptr);
  std::string line = "x.tif -Embedding";
  ASSERT_EQ(OLE_Initialize(nullptr, line.data(), frame), 1);
  // The first call has already cut the switch from the line, so this one sees "x.tif " and must
  // still leave the run marked as embedded.
  EXPECT_EQ(OLE_Initialize(nullptr, line.data(), frame), 1) << "a second call";
  EXPECT_EQ(OLE_IsOleAvailable(), 1);
  EXPECT_EQ(OLE_IsEmbeddedInvocation(), 1);
  OLE_AddObject();
  OLE_ObjectDestroyed();
  EXPECT_EQ(closesPosted(frame), 1);
  IClassFactory* factory = nullptr;
  // The binary form of the id in kDocClass.
  const CLSID docClass = {0x7A4C9E10, 0x3B5D, 0x11D2, {0x8F, 0x61, 0x0C, 0x2D, 0x4E, 0x6F, 0x8A, 0x9B}};
  ASSERT_EQ(CoGetClassObject(&docClass, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // With the lock held, the object count going from 0 to 1 and back posts nothing. Dropping the
  // lock while no object is left then posts the one message.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  OLE_AddObject();
  OLE_ObjectDestroyed();
  EXPECT_EQ(closesPosted(frame), 0) << "a lock is held";
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(closesPosted(frame), 1);
  factory->Release();
  OLE_Uninitialize();
  // A program the user started never closes itself this way.
  line = "x.tif";
  ASSERT_EQ(OLE_Initialize(nullptr, line.data(), frame), 1);
  OLE_AddObject();
  OLE_ObjectDestroyed();
  EXPECT_EQ(closesPosted(frame), 0);
  OLE_Uninitialize();
  DestroyWindow(frame);
}

TEST_F(OleStartup, WithoutOleTheCountsDoNothing) {
  EXPECT_EQ(OLE_IsOleAvailable(), 0);
  // OLE_Initialize has not run, so neither call may raise its count. The matching releases below
  // then run with both counts still at zero.
  OLE_AddObject();
  OLE_LockServer(1);
  EXPECT_EQ(ole_ObjectCount(), 0);
  EXPECT_EQ(ole_LockCount(), 0);
  OLE_ObjectDestroyed();
  OLE_UnlockServer();
  EXPECT_EQ(OLE_IsEmbeddedInvocation(), 0);
}

}  // namespace
