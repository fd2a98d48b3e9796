// Opening documents into windows: a G4 TIFF made by tiffcp dropped on the
// frame and named on the command line shows the page, huge drops, drops
// of nothing that exists, a refused file told once with its true cause,
// and the all-saved check.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app_fixture.h"
#include "tarvex04.h"
#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/ole.h"
#include "tarvexplat/storage.h"

class Opening : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    TARVEX_REQUIRE_TOOL("compare");
    TARVEX_REQUIRE_TOOL("pnmtotiff");
    TARVEX_REQUIRE_TOOL("tiffcp");
    page_ = makeG4Page("drawing", 120, 80);
    ASSERT_FALSE(page_.empty());
  }
  void TearDown() override {
    plat_SetScanSourceDirectory(nullptr);
    AppTest::TearDown();
  }

  // The one document window shows the page: the black frame bounds it and
  // the part inside equals the page as ImageMagick reads it.
  void expectOneWindowShowingThePage() {
    const auto windows = apptest::viewWindows(img_GetMdiClient());
    ASSERT_EQ(windows.size(), 1u);
    void* object = COM_GetDocWinObject(windows[0]);
    if (object != nullptr) {
      EXPECT_EQ(OBJ_GetClass(object), OBJCLASS_DOCWIN);
    }
    // Maximised, so that the page fits, and 1:1 through the frame's
    // dispatch, which hands the view command to the active document window.
    SendMessage(img_GetMdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(windows[0]), 0);
    pump();
    SendMessage(img_GetFrame(), WM_COMMAND, 1126, 0);
    pump();
    const viewtest::Capture c = viewtest::capture(windows[0]);
    const viewtest::Box b = viewtest::blackBox(c);
    ASSERT_GE(b.x0, 0) << "nothing black shown";
    EXPECT_EQ(b.x1 - b.x0 + 1, 120);
    EXPECT_EQ(b.y1 - b.y0 + 1, 80);
    const std::string crop = dir_ / "shown.pgm";
    ASSERT_TRUE(viewtest::writePgm(crop, c, b));
    EXPECT_EQ(viewtest::compareAE(crop, page_), 0);
  }
  std::string page_;
};

TEST_F(Opening, DroppedG4TiffOpensInOneWindowShowingThePage) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* files[] = {page_.c_str()};
  ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
  pump();
  EXPECT_EQ(plat_DropCount(), 0);
  expectOneWindowShowingThePage();
}

TEST_F(Opening, CommandLineG4TiffOpensInOneWindowShowingThePage) {
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  HWND frame = startFrame(page_);
  ASSERT_NE(frame, nullptr);
  pump();  // the first paint parses the command line
  expectOneWindowShowingThePage();
}

// A document opened after another was shown 1:1 and closed starts as the
// first one did and shows the same pixels: nothing of one document's
// window carries over to the next.
TEST_F(Opening, SecondDocumentStartsAsTheFirstDid) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* files[] = {page_.c_str()};
  viewtest::Capture opened[2];
  for (viewtest::Capture& c : opened) {
    ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
    pump();
    const auto windows = apptest::viewWindows(img_GetMdiClient());
    ASSERT_EQ(windows.size(), 1u);
    SendMessage(img_GetMdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(windows[0]), 0);
    pump();
    c = viewtest::capture(windows[0]);
    SendMessage(frame, WM_COMMAND, 1126, 0);
    pump();
    EXPECT_EQ(img_CloseAllDocuments(img_GetMdiClient(), 1), 0);
    pump();
    ASSERT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
  }
  EXPECT_GT(opened[0].width, 0);
  EXPECT_TRUE(opened[0] == opened[1]);
  // And shown 1:1 it is the page.
  ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
  pump();
  expectOneWindowShowingThePage();
}

TEST_F(Opening, HugeDropGrowsItsPoolAndEnds) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  // 80 names of about 250 bytes: twice the pool's first size.
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) names.push_back(dir_ / (std::to_string(i) + std::string(240, 'n') + ".tif"));
  names.push_back(page_);
  std::vector<const char*> files;
  for (const auto& n : names) files.push_back(n.c_str());
  ASSERT_TRUE(plat_DriverDropFiles(frame, files.data(), static_cast<int>(files.size()), 10, 10));
  pump();
  EXPECT_EQ(plat_DropCount(), 0);
  EXPECT_TRUE(IsWindow(frame));
}

TEST_F(Opening, DropOfNothingThatExistsOpensNothing) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const std::string absent = dir_ / "absent.tif";
  const char* files[] = {absent.c_str()};
  ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
  pump();
  EXPECT_EQ(plat_DropCount(), 0);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
}

// A file the open path refuses is told once, with the cause it was refused
// for: a 24-page TIFF of 21 MB by the 16 MiB limit, a file no reader knows
// as an unknown format.
TEST_F(Opening, ARefusedFileIsToldOnceWithItsCause) {
  std::vector<std::string> join{"tiffcp"};
  for (int p = 0; p < 24; ++p) join.push_back(page_);
  const std::string pages = dir_ / "pages.tif";
  join.push_back(pages);
  ASSERT_EQ(tarvex::test::runTool(join).status, 0);
  // 21 MB: the pages' bytes and zeros after them (a sparse file).
  ASSERT_EQ(truncate(pages.c_str(), 21 * 1000 * 1000), 0);
  const std::string noise = dir_ / "noise.bin";
  std::string bytes(4096, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u) >> 3);
  ASSERT_TRUE(tarvex::test::writeFile(noise, bytes));
  char limit[256];
  char unknown[256];
  std::snprintf(limit, sizeof limit, msg_TableText(MSG_FILE_TOO_LARGE), "pages.tif", 16384L);
  std::snprintf(unknown, sizeof unknown, msg_TableText(MSG_UNKNOWN_FILE_FORMAT), noise.c_str());
  const struct {
    std::string file;
    std::string told;
  } cases[] = {{pages, limit}, {noise, unknown}};
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const int boxes = plat_MessageBoxCount();
    char* name = static_cast<char*>(RMM_CallocName(static_cast<uint32_t>(c.file.size() + 1), 1, "opentest", __LINE__));
    ASSERT_NE(name, nullptr);
    std::memcpy(name, c.file.c_str(), c.file.size());
    EXPECT_EQ(img_OpenNamedFile(frame, name), 0);  // takes the name
    pump();
    EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
    EXPECT_EQ(std::string(plat_LastMessageBoxText(0)), c.told);
    EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
  }
}

TEST_F(Opening, AllSavedWhenNothingChanged) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* files[] = {page_.c_str()};
  plat_DriverDropFiles(frame, files, 1, 10, 10);
  pump();
  EXPECT_EQ(img_AllSaved(img_GetMdiClient()), 0);
  EXPECT_EQ(img_AllSaved(nullptr), 0);
}

TEST_F(Opening, ShortcutDropOpensTheDrawing) {
  // A symbolic link and a desktop link file each open the drawing they
  // stand for.
  const std::string link = dir_ / "link.tif";
  ASSERT_EQ(symlink(page_.c_str(), link.c_str()), 0);
  const std::string desktop = dir_ / "Plan.desktop";
  ASSERT_TRUE(tarvex::test::writeFile(desktop, "[Desktop Entry]\nType=Link\nName=Plan\nURL=file://" + page_ + "\n"));
  for (const std::string& shortcut : {link, desktop}) {
    char target[260];
    ASSERT_EQ(OLE_ResolveIt(nullptr, shortcut.c_str(), target), 1) << shortcut;
    EXPECT_EQ(std::filesystem::canonical(target), std::filesystem::canonical(page_));
  }
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* files[] = {desktop.c_str()};
  ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
  pump();
  expectOneWindowShowingThePage();
}

namespace {
std::string g_folder;
// The open dialog's chooser: to the folder, the bind box clicked, three
// names chosen.
void bindThreeFiles(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, g_folder.c_str());
  plat_DriverClickControl(dialog, IDOK);
  plat_DriverRunUntilIdle();
  HWND box = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM out) {
        if (GetDlgCtrlID(h) != DLG_BIND_BOX) return TRUE;
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  ASSERT_NE(box, nullptr);
  RECT r;
  GetClientRect(box, &r);
  plat_DriverClick(box, 5, r.bottom / 2, 0);
  plat_DriverRunUntilIdle();
  SetDlgItemText(dialog, edt1, "\"one.tif\" \"two.tif\" \"three.tif\"");
  plat_DriverClickControl(dialog, IDOK);
}
}  // namespace

TEST_F(Opening, ThreeFilesWithBindSelectionMakeOneParent) {
  for (const char* name : {"one", "two", "three"}) ASSERT_FALSE(makeG4Page(name, 60, 40).empty());
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  g_folder = dir_.path();
  PLAT_DIALOGSTEP step = bindThreeFiles;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  SendMessage(frame, WM_COMMAND, 1026, 0);
  pump();
  // One document window: the three bound into one parent.
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
}

TEST_F(Opening, ChangeInAnotherClassOfWindowIsNotUnsaved) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* files[] = {page_.c_str()};
  ASSERT_TRUE(plat_DriverDropFiles(frame, files, 1, 10, 10));
  pump();
  HWND client = img_GetMdiClient();
  const auto windows = apptest::viewWindows(client);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(img_AllSaved(client), 0);
  // A changed document whose only window is of another class.
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  void* page = root;
  ASSERT_EQ(DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED), 0);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 3, 0));
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
  auto* record = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(record, nullptr);
  record->currentPage = page;
  WNDCLASS c{};
  c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefMDIChildProc(w, m, wp, lp); };
  c.lpszClassName = "OtherChild";
  RegisterClass(&c);
  MDICREATESTRUCT mcs{"OtherChild", "Andere", nullptr, 0, 0, 100, 80, 0, 0};
  auto other = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_NE(other, nullptr);
  COM_RegisterHWnd(other, record);
  EXPECT_EQ(img_AllSaved(client), 0);
  // The same record behind the document window counts.
  void* own = COM_GetDocWinObject(windows[0]);
  COM_RegisterHWnd(windows[0], record);
  EXPECT_EQ(img_AllSaved(client), -1);
  COM_RegisterHWnd(windows[0], own);
  COM_UnregisterHWnd(other);
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(other), 0);
  OBJ_DestroyObject(record);
  OBJ_DestroyObject(root);
}

TEST_F(Opening, ChangeInAnEmbeddedObjectWindowIsNotUnsaved) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  char line[] = "";
  ASSERT_EQ(OLE_Initialize(instance_, line, frame), 1);
  // A container's document opened as an embedded object.
  IStorage* storage = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&storage), S_OK);
  IStream* stream = nullptr;
  ASSERT_EQ(storage->CreateStream(u"CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
            S_OK);
  std::ifstream in(page_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ULONG written = 0;
  ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  stream->Release();
  IPersistStorage* persist = nullptr;
  ASSERT_EQ(ole_CreateDocumentObject(&IID_IPersistStorage, reinterpret_cast<void**>(&persist)), S_OK);
  ASSERT_EQ(persist->Load(storage), S_OK);
  HWND client = img_GetMdiClient();
  const auto windows = apptest::viewWindows(client);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(markChanged(windows[0]));
  EXPECT_EQ(img_AllSaved(client), 0);
  // Released, the same window's change is the user's unsaved work.
  persist->Release();
  storage->Release();
  EXPECT_EQ(OLE_IsEmbeddedObject(windows[0]), 0);
  EXPECT_EQ(img_AllSaved(client), -1);
  OLE_Uninitialize();
}
