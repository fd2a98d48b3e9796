// Embedded documents driven by a test container in process: a new object
// opens an empty document window and saves "CONTENTS" as the program
// writes the document; a container's "CONTENTS" opens through a temporary
// file deleted with the object; formats, verbs and a cancelled close.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app_fixture.h"
#include "ole_container.h"
#include "tarvex02.h"
#include "tarvex16.h"
#include "tarvex21.h"
#include "tarvex_test.h"
#include "tarvexplat/storage.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<std::string> temporaryFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("OLE", 0) == 0) out.push_back(e.path().string());
  return out;
}

class Embedding : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    TARVEX_REQUIRE_TOOL("/usr/bin/python3");
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    ASSERT_EQ(OLE_Initialize(instance_, line_, frame_), 1);
    // The temporary files go to a folder of this test's own.
    const char* old = getenv("TMPDIR");
    if (old) oldTmp_ = old;
    hadTmp_ = old != nullptr;
    tmp_ = dir_.path() + "/tmp";
    std::filesystem::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    OLE_Uninitialize();
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    AppTest::TearDown();
  }
  IPersistStorage* newObject() {
    IPersistStorage* p = nullptr;
    EXPECT_EQ(ole_CreateDocumentObject(&IID_IPersistStorage, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }
  // The bytes of a stream of a compound file, read by olefile, as hex.
  std::string oleStream(const std::string& file, const std::string& stream) {
    const auto r = tarvex::test::runTool(
        {"/usr/bin/python3", "-c",
         "import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).openstream(sys.argv[2]).read().hex())", file,
         stream});
    EXPECT_EQ(r.status, 0) << "python3-olefile";
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  static std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }

  char line_[8] = "";
  HWND frame_ = nullptr;
  std::string tmp_, oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(Embedding, InitNewOpensAnEmptyWindowAndSaveWritesTheDocument) {
  HWND client = img_GetMdiClient();
  ASSERT_TRUE(apptest::viewWindows(client).empty());
  const std::string file = dir_ / "container.stg";
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(wide(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
            S_OK);
  IPersistStorage* persist = newObject();
  ASSERT_NE(persist, nullptr);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ASSERT_EQ(persist->InitNew(storage), S_OK);
  EXPECT_EQ(persist->InitNew(storage), E_UNEXPECTED);
  const auto windows = apptest::viewWindows(client);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(OLE_IsEmbeddedObject(windows[0]), 1);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  // The embedded window's changes are the container's, not unsaved work.
  EXPECT_EQ(img_AllSaved(client), 0);

  ASSERT_EQ(persist->Save(storage, TRUE), S_OK);
  EXPECT_EQ(persist->Save(nullptr, TRUE), STG_E_INVALIDPOINTER);
  ASSERT_EQ(persist->SaveCompleted(nullptr), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ASSERT_EQ(persist->HandsOffStorage(), S_OK);
  ASSERT_EQ(storage->Commit(0), S_OK);
  storage->Release();

  char name[FLR_FULLNAME_SIZE] = {};
  ASSERT_EQ(QDF_OleWriteFile(windows[0], name), 0);
  const std::string expected = readAll(name);
  std::filesystem::remove(name);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(oleStream(file, "CONTENTS"), hex(expected));
  persist->Release();
  EXPECT_EQ(OLE_IsEmbeddedObject(windows[0]), 0);
  EXPECT_TRUE(temporaryFiles(tmp_).empty());
}

TEST_F(Embedding, LoadOpensTheContentsThroughATemporaryFileDeletedAtRelease) {
  const std::string page = makeG4Page("inner", 64, 48);
  ASSERT_FALSE(page.empty());
  const std::string bytes = readAll(page);
  IStorage* storage = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&storage), S_OK);
  IStream* stream = nullptr;
  ASSERT_EQ(storage->CreateStream(u"CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
            S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  stream->Release();

  IPersistStorage* persist = newObject();
  ASSERT_NE(persist, nullptr);
  EXPECT_EQ(persist->Load(nullptr), STG_E_INVALIDPOINTER);
  ASSERT_EQ(persist->Load(storage), S_OK);
  const auto windows = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(OLE_IsEmbeddedObject(windows[0]), 1);
  const auto files = temporaryFiles(tmp_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(readAll(files[0]), bytes);
  persist->Release();
  EXPECT_FALSE(std::filesystem::exists(files[0]));
  storage->Release();

  // A storage without "CONTENTS" is refused.
  IStorage* empty = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&empty), S_OK);
  persist = newObject();
  EXPECT_EQ(persist->Load(empty), STG_E_READFAULT);
  persist->Release();
  empty->Release();
}

TEST_F(Embedding, FormatsVerbsAndACancelledClose) {
  IStorage* storage = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&storage), S_OK);
  IPersistStorage* persist = newObject();
  ASSERT_NE(persist, nullptr);
  ASSERT_EQ(persist->InitNew(storage), S_OK);
  IDataObject* data = nullptr;
  IOleObject* object = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
  ASSERT_EQ(persist->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
  void* none = nullptr;
  EXPECT_EQ(persist->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  oletest::Site site;
  ASSERT_EQ(object->SetClientSite(&site), S_OK);

  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  EXPECT_EQ(data->QueryGetData(&text), S_FALSE);
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
  FORMATETC bitmap{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  EXPECT_EQ(data->QueryGetData(&bitmap), S_OK);
  FORMATETC embed{uint16_t(RegisterClipboardFormat("Embed Source")), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  ASSERT_EQ(data->GetData(&embed, &medium), S_OK);
  ASSERT_EQ(medium.tymed, DWORD(TYMED_ISTORAGE));
  IStream* contents = nullptr;
  EXPECT_EQ(medium.pstg->OpenStream(u"CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  if (contents) contents->Release();
  ReleaseStgMedium(&medium);

  IDataObject* copy = nullptr;
  ASSERT_EQ(object->GetClipboardData(0, &copy), S_OK);
  EXPECT_EQ(copy->QueryGetData(&embed), S_OK);
  copy->Release();

  EXPECT_EQ(object->DoVerb(1, nullptr, &site, 0, nullptr, nullptr), OLEOBJ_S_INVALIDVERB);
  EXPECT_EQ(object->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(site.showObject, 1);
  EXPECT_EQ(site.shown, 1);

  const auto windows = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(windows.size(), 1u);
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(object->Close(OLECLOSE_PROMPTSAVE), OLE_E_PROMPTSAVECANCELLED);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Dokument wurde geändert. Jetzt aktuallisieren?");
  pump();
  EXPECT_TRUE(IsWindow(windows[0]));
  EXPECT_EQ(site.saves, 0);

  // Saving when dirty on close: the container is asked, then the window
  // closes.
  oletest::Sink sink;
  DWORD connection = 0;
  ASSERT_EQ(object->Advise(&sink, &connection), S_OK);
  EXPECT_EQ(object->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
  EXPECT_EQ(site.saves, 1);
  EXPECT_EQ(sink.saves, 1);
  EXPECT_EQ(object->Unadvise(connection), S_OK);
  EXPECT_EQ(object->Unadvise(connection), OLE_E_NOCONNECTION);

  object->SetClientSite(nullptr);
  EXPECT_EQ(site.refs, 0u);
  object->Release();
  data->Release();
  persist->Release();
  storage->Release();
  pump();
}

// A copy of a window that is not embedded: the clipboard holds the four
// renderings in order, the embedded storage's "CONTENTS" is the document as
// the program writes it, the descriptor names the class and the user type,
// the picture is a metafile of the window's size; the window stays as it
// was. A second copy takes the clipboard from the first.
TEST_F(Embedding, ACopyOffersTheFourRenderings) {
  const std::string page = makeG4Page("copied", 64, 48);
  ASSERT_FALSE(page.empty());
  HWND window = reinterpret_cast<HWND>(SendMessage(frame_, WM_USER + 13, 0, reinterpret_cast<LPARAM>(page.c_str())));
  ASSERT_NE(window, nullptr);
  pump();
  EXPECT_EQ(OLE_IsEmbeddedObject(window), 0);
  ASSERT_EQ(OLE_DocumentToClipboard(window, 0), 0);
  EXPECT_EQ(OLE_IsEmbeddedObject(window), 0) << "the copy's holder is gone";
  IDataObject* data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  std::vector<std::pair<UINT, DWORD>> offered;
  FORMATETC f;
  ULONG got = 0;
  while (formats->Next(1, &f, &got) == S_OK && got == 1) offered.emplace_back(f.cfFormat, f.tymed);
  formats->Release();
  const UINT embed = RegisterClipboardFormat("Embed Source");
  const UINT descriptor = RegisterClipboardFormat("Object Descriptor");
  const std::vector<std::pair<UINT, DWORD>> expected = {{embed, TYMED_ISTORAGE},
                                                        {descriptor, TYMED_HGLOBAL},
                                                        {CF_BITMAP, TYMED_GDI},
                                                        {CF_METAFILEPICT, TYMED_MFPICT}};
  EXPECT_EQ(offered, expected);

  // "CONTENTS" of the embedded storage.
  FORMATETC ask{uint16_t(embed), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM medium;
  ASSERT_EQ(data->GetData(&ask, &medium), S_OK);
  IStream* contents = nullptr;
  ASSERT_EQ(medium.pstg->OpenStream(u"CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  std::string stored;
  char buf[4096];
  ULONG n = 0;
  while (contents->Read(buf, sizeof buf, &n) == S_OK && n > 0) stored.append(buf, n);
  contents->Release();
  ReleaseStgMedium(&medium);
  char name[FLR_FULLNAME_SIZE] = {};
  ASSERT_EQ(QDF_OleWriteFile(window, name), 0);
  EXPECT_EQ(stored, readAll(name));
  std::filesystem::remove(name);

  // The descriptor, field by field.
  ask = FORMATETC{uint16_t(descriptor), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&ask, &medium), S_OK);
  {
    const auto* b = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
    ASSERT_NE(b, nullptr);
    auto u32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    EXPECT_EQ(u32(0), GlobalSize(medium.hGlobal));
    EXPECT_EQ(u32(4), 0x7A4C9E10u) << "the document class";
    EXPECT_EQ(u32(20), uint32_t(DVASPECT_CONTENT));
    EXPECT_GT(u32(24), 0u);
    EXPECT_GT(u32(28), 0u);
    EXPECT_EQ(u32(40), 1u) << "status";
    std::u16string type;
    for (size_t at = u32(44); b[at] || b[at + 1]; at += 2) type += char16_t(b[at] | b[at + 1] << 8);
    EXPECT_EQ(type, u"Tarvex 3.8 Document");
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);

  // The picture: a metafile of the client size in hundredths of a millimetre.
  ask = FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  ASSERT_EQ(data->GetData(&ask, &medium), S_OK);
  {
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(picture->xExt, LONG(int64_t(client.right) * 2540 / GetDeviceCaps(GetDC(nullptr), LOGPIXELSX)));
    EXPECT_NE(picture->hMF, nullptr);
    GlobalUnlock(medium.hMetaFilePict);
  }
  ReleaseStgMedium(&medium);
  ask = FORMATETC{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  ASSERT_EQ(data->GetData(&ask, &medium), S_OK);
  BITMAP bm{};
  ASSERT_NE(GetObject(medium.hBitmap, sizeof bm, &bm), 0);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(bm.bmWidth, client.right);
  ReleaseStgMedium(&medium);
  // The descriptor in global memory is on the plain clipboard too, and the
  // bitmap as a device-independent one of the window's size.
  EXPECT_TRUE(IsClipboardFormatAvailable(descriptor));
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE dib = GetClipboardData(CF_DIB)) {
    const auto* b = static_cast<const unsigned char*>(GlobalLock(dib));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0] | b[1] << 8, 40);
    EXPECT_EQ(LONG(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24), client.right);
    EXPECT_EQ(b[14] | b[15] << 8, 24);
    GlobalUnlock(dib);
  } else {
    ADD_FAILURE() << "no CF_DIB";
  }
  CloseClipboard();

  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  ASSERT_EQ(OLE_DocumentToClipboard(window, 0), 0);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE) << "the second copy took the clipboard";
  data->Release();
  EXPECT_TRUE(IsWindow(window));
  // Another program's text takes the clipboard from the OLE data.
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  ASSERT_TRUE(plat_SetClipboardText("other"));
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  IDataObject* none = nullptr;
  EXPECT_EQ(OleGetClipboard(&none), CLIPBRD_E_BAD_DATA);
  EXPECT_FALSE(IsClipboardFormatAvailable(descriptor));
  data->Release();
  // A flushed copy leaves its global memory formats behind.
  ASSERT_EQ(OLE_DocumentToClipboard(window, 0), 0);
  EXPECT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(OleGetClipboard(&none), CLIPBRD_E_BAD_DATA);
  EXPECT_TRUE(IsClipboardFormatAvailable(descriptor));
}

// Dragging a window's document: letting go of the button drops it,
// Escape cancels it, and a drag left without input ends rather than waits.
TEST_F(Embedding, ADragDropsWhenTheButtonIsLetGoAndEscapeCancelsIt) {
  const std::string page = makeG4Page("dragged", 64, 48);
  ASSERT_FALSE(page.empty());
  HWND window = reinterpret_cast<HWND>(SendMessage(frame_, WM_USER + 13, 0, reinterpret_cast<LPARAM>(page.c_str())));
  ASSERT_NE(window, nullptr);
  pump();
  auto press = [&](BOOL down) {
    ASSERT_TRUE(plat_DriverButton(window, 10, 10, 0, down));
  };
  // The press that starts the drag is taken; its release waits in the queue.
  press(TRUE);
  pump();
  press(FALSE);
  EXPECT_EQ(OLE_InitiateDrag(window), 1);
  press(TRUE);
  pump();
  ASSERT_TRUE(plat_DriverKey(VK_ESCAPE, 0));
  EXPECT_EQ(OLE_InitiateDrag(window), 0);
  press(FALSE);
  pump();
  press(TRUE);
  pump();
  EXPECT_EQ(OLE_InitiateDrag(window), 0) << "no input left";
  press(FALSE);
  pump();
  EXPECT_EQ(OLE_IsEmbeddedObject(window), 0);
  EXPECT_TRUE(IsWindow(window));
}

}  // namespace

// The container's names: the window's page is named "<user type> in
// <object>", and the frame's menu offers the update of the container's
// document, a saved copy and the return to the container by name; another
// window gets the configured texts back.
TEST_F(Embedding, HostNamesNameThePageAndTheMenusLeadBackToTheContainer) {
  HMENU bar = GetMenu(frame_);
  ASSERT_NE(bar, nullptr);
  auto itemText = [&](UINT command) {
    char text[128] = {};
    return GetMenuString(bar, command, text, sizeof text, MF_BYCOMMAND) > 0 ? std::string(text) : std::string("-");
  };
  // The commands' configured texts; a command the master configuration
  // does not put in the menu is added to the file menu for this test.
  const UINT commands[] = {1028u, 1029u, 1040u};
  const char* texts[] = {"&Speichern", "Speichern &unter...", "&Beenden"};
  std::string configured[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(CFG_SetCommandText(int32_t(commands[i]), 5, texts[i]), 0);
    char item[COM_MENU_TEXT_SIZE] = {};
    snprintf(item, sizeof item, "%s", texts[i]);
    COM_AddAccKey(item, int32_t(commands[i]));
    configured[i] = item;
    if (itemText(commands[i]) == "-")
      ASSERT_TRUE(AppendMenu(GetSubMenu(bar, 0), MF_STRING, commands[i], item)) << commands[i];
  }
  IStorage* storage = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&storage), S_OK);
  IPersistStorage* persist = newObject();
  ASSERT_NE(persist, nullptr);
  ASSERT_EQ(persist->InitNew(storage), S_OK);
  IOleObject* object = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
  const auto windows = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(object->SetHostNames(u"Sheets", u"Plan 7"), S_OK);
  auto* docwin = static_cast<DocwinData*>(COM_GetDocWinObject(windows[0]));
  ASSERT_NE(docwin, nullptr);
  const auto* title = reinterpret_cast<const char*>(DOC_GetProperty(docwin->currentPage, 100));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "Tarvex 3.8 Document in Plan 7");
  // Each text with the accelerator text the configured item had.
  auto accelerator = [](const std::string& text) {
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab);
  };
  EXPECT_EQ(itemText(1028), "&Aktuallisieren" + accelerator(configured[0]));
  EXPECT_EQ(itemText(1029), "Speichern Kopie &unter..." + accelerator(configured[1]));
  EXPECT_EQ(itemText(1040), "&Beenden && zurück zu Sheets" + accelerator(configured[2]));
  // Another window: the configured texts with their accelerator texts.
  OLE_UpdateMenus(nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(itemText(commands[i]), configured[i]) << commands[i];
  object->Release();
  persist->Release();
  storage->Release();
}
