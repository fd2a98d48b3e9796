// Copies of component lists and layers, resolving nodes of unknown kind,
// reference window views (resizing, new layers shown in them), the screen
// words of page views, and the properties that hand work to neighbours
// (layer renaming, text preferences, automation extensions, windows behind
// window references).
#include <filesystem>

#include "doc_fixture.h"
#include "tarvex03.h"

namespace {

// Fixture that builds small trees of documents, pages and layers in memory, so copies and views
// can be tested without files.
class Copies : public DocTest {
 protected:
  // DAS_CreateAssoc returns a new root through p, but a node made under a parent is fetched as the
  // parent's last child. Only a root is handed to own; a child belongs to the tree of its parent.
  void* node(void* parent, const char* title, uint32_t kind) {
    void* p = parent;
    EXPECT_EQ(DAS_CreateAssoc(&p, title, nullptr, 0, kind, DOC_REF_LOADED), 0);
    if (parent == nullptr) return own(p);
    return linkedChildren(parent).back();
  }
  // A page of a new document with a list and the given layer kinds.
  DasData* pageWithLayers(std::initializer_list<uint32_t> kinds) {
    void* doc = node(nullptr, "Dok", DOC_KIND_DOCUMENT);
    auto* page = static_cast<DasData*>(node(doc, "Seite", DOC_KIND_RASTER_PAGE));
    FileSpec empty{};
    // The 3 is the page index, which the copy of the list must show again.
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 3, page), 0);
    for (uint32_t kind : kinds) {
      void* layer = DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 3, kind, kind == DOC_LAYER_RASTER ? 1 : 3, 0);
      EXPECT_NE(layer, nullptr);
      // Inserting behind the last child keeps the layers in the order of kinds, which the tests
      // rely on when they index the children.
      EXPECT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
    }
    return page;
  }
};

// The fields are given values that a fresh list would not have by chance, so a field that is not
// carried over is noticed. The last argument of CLS_CopyCompList is 1 here, which makes the layers
// share their data objects.
TEST_F(Copies, ListCopyCarriesTitlePermissionsFileAndLayers) {
  DasData* source = pageWithLayers({DOC_LAYER_RASTER, DOC_LAYER_EDIT});
  auto* from = static_cast<ComponentList*>(source->componentList);
  from->permissions = 0x3F4000u | 0x8000u;
  from->carried[0] = 11;
  from->carried[1] = 22;
  from->file.referenceKindAtCreation = DOC_REF_FILE;
  std::strcpy(from->file.directory, "/daten");
  std::strcpy(from->file.fileName, "plan.CLF");
  from->file.accessState = 0x101;
  auto* shared = static_cast<ElsData*>(linkedChildren(source)[0]);
  void* data = TSL_CreateUserAttributeList();  // any object stands for the data here
  ASSERT_NE(data, nullptr);
  // The layer takes over the reference from creation; the test does not release the object itself.
  shared->dataObject = data;
  shared->extent = Mer{1, 30, 2, 40};
  // Read before the copy, because the check further down is for exactly one more reference.
  const uint16_t refsBefore = static_cast<ObjectHeader*>(data)->refCount;

  auto* copy = static_cast<DasData*>(node(nullptr, "Kopie", DOC_KIND_RASTER_PAGE));
  ASSERT_EQ(CLS_CopyCompList(copy, source, 1), 0);
  auto* list = static_cast<ComponentList*>(copy->componentList);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->title, "Seite");
  EXPECT_EQ(list->permissions, from->permissions);
  // The copied list counts as not loaded, although its title, file and layers are already there.
  EXPECT_EQ(list->loaded, 0u);
  EXPECT_EQ(list->file.referenceKind, static_cast<uint32_t>(DOC_REF_FILE));
  EXPECT_EQ(list->file.referenceKindAtCreation, static_cast<uint32_t>(DOC_REF_FILE));
  EXPECT_EQ(list->file.pageIndex, 3);
  EXPECT_EQ(list->carried[0], 11u);
  EXPECT_EQ(list->carried[1], 22u);
  EXPECT_STREQ(list->file.directory, "/daten");
  EXPECT_STREQ(list->file.fileName, "plan.CLF");
  EXPECT_EQ(list->file.accessState, 0x101u);
  const std::vector<void*> layers = linkedChildren(copy);
  ASSERT_EQ(layers.size(), 2u);
  auto* first = static_cast<ElsData*>(layers[0]);
  EXPECT_EQ(first->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
  EXPECT_EQ(static_cast<ElsData*>(layers[1])->kind, static_cast<uint32_t>(DOC_LAYER_EDIT));
  // The data object is shared, one more reference held.
  EXPECT_EQ(first->dataObject, data);
  EXPECT_EQ(static_cast<ObjectHeader*>(data)->refCount, refsBefore + 1);
  EXPECT_EQ(first->extent.xmax, 30);
  EXPECT_EQ(first->permissions, shared->permissions);
  // A page without a list has nothing to copy.
  auto* bare = static_cast<DasData*>(node(nullptr, "Leer", DOC_KIND_RASTER_PAGE));
  // The return value is -1 even though the target already has a list from the first copy.
  EXPECT_EQ(CLS_CopyCompList(copy, bare, 0), -1);
}

// Here the second argument of CLS_CopyLayer is 0, so the data object is not shared. Header,
// palette and maps must be separate records, so that a change to the copy does not reach the
// source.
TEST_F(Copies, LayerCopyTakesViewHeaderPaletteAndState) {
  DasData* page = pageWithLayers({DOC_LAYER_RASTER});
  auto* source = static_cast<ElsData*>(linkedChildren(page)[0]);
  // A page is an object but not a layer, so it is refused with null, just like a null pointer.
  EXPECT_EQ(CLS_CopyLayer(page, 0), nullptr);
  EXPECT_EQ(CLS_CopyLayer(nullptr, 0), nullptr);
  source->rasterHeader = HEL_AllocateHeader();
  ASSERT_NE(source->rasterHeader, nullptr);
  // Both view properties are set on the source first, so that the copy can be seen to take them
  // from there.
  DOC_SetViewProperty(nullptr, source, 8, 4);
  DOC_SetViewProperty(nullptr, source, 11, 0);
  source->file.accessState = 0x2;
  void* data = TSL_CreateUserAttributeList();  // any object stands for the data here
  source->dataObject = data;
  // The copy has no parent yet, so the test has to own it.
  auto* copy = static_cast<ElsData*>(own(static_cast<void*>(CLS_CopyLayer(source, 0))));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(DOC_GetViewProperty(nullptr, copy, 8), 4);
  EXPECT_EQ(DOC_GetViewProperty(nullptr, copy, 11), 0);
  EXPECT_NE(copy->rasterHeader, nullptr);
  EXPECT_NE(copy->rasterHeader, source->rasterHeader);
  EXPECT_NE(copy->palette, source->palette);
  EXPECT_EQ(copy->file.accessState, 0x2u);
  // Without sharing the copy holds no data of its own yet.
  EXPECT_EQ(copy->dataObject, nullptr);
  // The maps are copies, not the same record.
  EXPECT_NE(DOC_GetViewProperty(nullptr, copy, 37), DOC_GetViewProperty(nullptr, source, 37));
}

// The first page lies two levels down, below a nested document, so the search has to descend. A
// page resolves to itself, and the result pointer may be null.
TEST_F(Copies, ResolvingAKnownDocumentFindsItsFirstPageWithoutLoading) {
  void* doc = node(nullptr, "Dok", DOC_KIND_DOCUMENT);
  DasData* pageHolder = static_cast<DasData*>(node(doc, "Teil", DOC_KIND_DOCUMENT));
  auto* page = static_cast<DasData*>(node(pageHolder, "Seite", DOC_KIND_RASTER_PAGE));
  void* layer = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  void* out = nullptr;
  EXPECT_EQ(DOC_ResolveUnknown(doc, &out), 0);
  EXPECT_EQ(out, page);
  EXPECT_EQ(DOC_ResolveUnknown(page, nullptr), 0);
  // Cleared so that the pointer from the call before cannot satisfy the next check.
  out = nullptr;
  EXPECT_EQ(DOC_ResolveUnknown(page, &out), 0);
  EXPECT_EQ(out, page);
  // A node of unknown kind must be loaded first.
  auto* unknown = static_cast<DasData*>(node(nullptr, "?", DOC_KIND_DOCUMENT));
  // The node is created with a valid kind, and the kind is taken away afterwards to get the
  // unknown state.
  unknown->kind = 0;
  out = nullptr;
  const int32_t status = DOC_ResolveUnknown(unknown, &out);
  EXPECT_EQ(out, unknown);
  EXPECT_EQ(status, 0) << "the node is loaded";
}

// Resizing goes by window: only views that belong to the given reference window take the new size,
// even when another window shows the same page.
TEST_F(Copies, ReferenceViewsTakeTheNewSize) {
  DasData* page = pageWithLayers({DOC_LAYER_RASTER});
  DocwinData* ref = window(OBJCLASS_REF_DOCWIN);
  auto* view = static_cast<PageViewData*>(DOC_NewView(ref, page));
  ASSERT_NE(view, nullptr);
  const RECT rect{0, 0, 320, 200};
  // The result is the number of registered views, not the number of views that were resized.
  EXPECT_EQ(DOC_ResizeRefViews(ref, &rect), doc_ViewRegistryCount());
  EXPECT_EQ(view->display.dspWidth, 320);
  EXPECT_EQ(view->display.dspHeight, 200);
  MplRect expected{};
  // The expected clip rectangle comes from the same conversion of window to display coordinates,
  // so the test does not fix how the axes run.
  MPL_WINtoDISP(&rect, &expected);
  EXPECT_EQ(view->display.dspClipRect.x0, expected.x0);
  EXPECT_EQ(view->display.dspClipRect.x1, expected.x1);
  EXPECT_EQ(view->display.dspClipRect.y0, expected.y0);
  EXPECT_EQ(view->display.dspClipRect.y1, expected.y1);
  // Another window's views stay as they were.
  DocwinData* other = window(OBJCLASS_REF_DOCWIN);
  auto* otherView = static_cast<PageViewData*>(DOC_NewView(other, page));
  ASSERT_NE(otherView, nullptr);
  // Remembered before the second resize, since the width of a new view is not known here.
  // Afterwards this view must still have it, while the first one shrinks to 10.
  const int32_t width = otherView->display.dspWidth;
  const RECT small{0, 0, 10, 10};
  DOC_ResizeRefViews(ref, &small);
  EXPECT_EQ(otherView->display.dspWidth, width);
  EXPECT_EQ(view->display.dspWidth, 10);
}

TEST_F(Copies, PageViewsTakeTheScreenWords) {
  DasData* page = pageWithLayers({DOC_LAYER_RASTER});
  DocwinData* ref = window(OBJCLASS_REF_DOCWIN);
  auto* view = static_cast<PageViewData*>(DOC_NewView(ref, page));
  ASSERT_NE(view, nullptr);
  float aspect = 0.0f;
  // COM_GetColourMap gets a copy of the display block, so the call cannot alter the view being
  // checked. Its result only has to be non-negative; the aspect is compared exactly.
  DisplayBlock probe = view->display;
  const int32_t mode = COM_GetColourMap(&probe);
  ASSERT_EQ(COM_GetAspect(&aspect), 0);
  ASSERT_GE(mode, 0);
  EXPECT_EQ(view->display.dspAspect, aspect);
}

// Inserting the layer is the step that does the work: it must create views of the layer in the
// window that shows the page and in that window's reference window, and mark both page view and
// window for redrawing.
TEST_F(Copies, NewLayerShownInTheWindowsThatShowItsPage) {
  DasData* page = pageWithLayers({DOC_LAYER_RASTER});
  DocwinData* w = window();
  auto* pv = static_cast<PageViewData*>(DOC_NewView(w, page));
  ASSERT_NE(pv, nullptr) << "the page's view in the window";
  w->currentPage = page;
  // Both marks are cleared after the view was made, so a 1 found later can only come from the
  // insertion.
  pv->layerChange = 0;
  w->redraw = 0;
  // The window's own reference window, registered as the view library does.
  DocwinData* ref = window(OBJCLASS_REF_DOCWIN);
  // The handle is an invented number that serves as the key under which COM_RegisterHWnd finds
  // ref; no real window stands behind it.
  w->refWindow = reinterpret_cast<HWND>(0x1234);
  ASSERT_EQ(COM_RegisterHWnd(w->refWindow, ref), 0);
  void* layer = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
  EXPECT_NE(DOC_GetView(w, layer), nullptr);
  EXPECT_EQ(pv->layerChange, 1u);
  EXPECT_EQ(w->redraw, 1);  // the view library was asked to redraw it
  // The window's own reference window shows the new layer too.
  EXPECT_EQ(reinterpret_cast<void*>(DOC_GetProperty(w, 123)), ref);
  EXPECT_NE(DOC_GetView(ref, layer), nullptr);
  // Takes the invented handle out of the table again, so it does not outlast the test.
  COM_UnregisterHWnd(w->refWindow);
}

// Property 26 takes a full path and splits it at the last slash into directory and file name. The
// layer's own name "L" stays as it was, and a null path gives -3.
TEST_F(Copies, LayerPathPropertyRenamesThroughTheLayerUtilities) {
  DasData* page = pageWithLayers({DOC_LAYER_RASTER});
  auto* layer = static_cast<ElsData*>(linkedChildren(page)[0]);
  EXPECT_EQ(TSL_SetProperty(layer, 26, 0), -3);
  EXPECT_EQ(TSL_SetProperty(layer, 26, reinterpret_cast<intptr_t>("/neu/ort/plan.tif")), 0);
  EXPECT_STREQ(layer->file.fileName, "plan.tif");
  EXPECT_STREQ(layer->file.directory, "/neu/ort");
  EXPECT_STREQ(layer->name, "L");
}

// Tests of properties that belong to the system, set and read with a null object. Preferences are
// shared state, so the tests that change them put the old values back.
class SystemExtras : public DocTest {};

TEST_F(SystemExtras, SymbolDirectoryMarksTheOpenDialog) {
  auto* f = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(f, nullptr);
  // The whole record is kept, because setting the directory changes the mark as well as the path.
  const FilePrefs saved = *f;
  f->runtime2[2] = 0;
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plain.txt", "x"));
  // An existing plain file is refused with -1 and leaves the mark at 0; only a directory sets it
  // to 1.
  EXPECT_EQ(TSL_SetProperty(nullptr, 23, reinterpret_cast<intptr_t>((dir_ / "plain.txt").c_str())), -1);
  EXPECT_EQ(f->runtime2[2], 0);
  EXPECT_EQ(TSL_SetProperty(nullptr, 23, reinterpret_cast<intptr_t>(dir_.path().c_str())), 0);
  EXPECT_EQ(f->runtime2[2], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(nullptr, 23)), dir_.path().c_str());
  *f = saved;
}

TEST_F(SystemExtras, AsciiTemplateOfTheTextPreferences) {
  ASSERT_NE(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0), nullptr) << "the text preferences are read";
  // The pointer leads to the stored text itself, so later calls of TSL_SetProperty show through
  // field.
  auto* field = reinterpret_cast<char*>(TSL_GetProperty(nullptr, 22));
  ASSERT_NE(field, nullptr);
  // Copied into a string of its own, because the next call overwrites the buffer.
  const std::string saved = field;
  EXPECT_EQ(TSL_SetProperty(nullptr, 22, reinterpret_cast<intptr_t>("Vorlage.txt")), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(nullptr, 22)), "Vorlage.txt");
  // A client's text longer than the field is cut to it.
  const std::string longText(2000, 'a');
  EXPECT_EQ(TSL_SetProperty(nullptr, 22, reinterpret_cast<intptr_t>(longText.c_str())), 0);
  // Of the 2000 characters 513 are kept, followed by the end of text.
  EXPECT_EQ(std::strlen(field), 513u);
  TSL_SetProperty(nullptr, 22, reinterpret_cast<intptr_t>(saved.c_str()));
}

// The table checks reading and writing together. A get of -2 means that the read is not compared,
// which is used for command id 0; writing must be refused with -1 in all the cases.
TEST_F(SystemExtras, ExtendedPropertiesOnlyForTheSystem) {
  void* doc = own(DOC_CreateNewDocument());
  ASSERT_NE(doc, nullptr);
  struct Case {
    void* object;
    int32_t id;
    intptr_t argument;
    intptr_t value;
    intptr_t get;
    int32_t set;
  };
  const Case cases[] = {
      {doc, 20, 1060, 1, 0, -1},      // an object answers nothing
      {doc, 25, 3, 0, 0, -1},
      {nullptr, 99, 1060, 1, 0, -1},  // unknown numbers
      {nullptr, 20, 0, 1, -2, -1},    // command id 0 (get not compared)
      {nullptr, 21, 0, 1, -2, -1},
  };
  for (const Case& c : cases) {
    if (c.get != -2) {
      EXPECT_EQ(TSL_GetPropertyX(c.object, c.id, c.argument), c.get) << c.id;
    }
    EXPECT_EQ(TSL_SetPropertyX(c.object, c.id, c.argument, c.value), c.set) << c.id;
  }
  // A cross-reference path of a format without entry and an empty path adds nothing.
  EXPECT_EQ(TSL_SetPropertyX(nullptr, 25, 9999, reinterpret_cast<intptr_t>("")), -1);
  EXPECT_EQ(TSL_GetPropertyX(nullptr, 25, 3), 0);
}

// A window is found only by its registered handle: a null reference, an empty one and an
// unregistered handle all give null.
TEST_F(SystemExtras, DocumentWindowBehindAWindowReference) {
  EXPECT_EQ(TSL_GetDocwinFromGui(nullptr), nullptr);
  GuiRef nothing{};
  EXPECT_EQ(TSL_GetDocwinFromGui(&nothing), nullptr);
  auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(w, nullptr);
  w->guiRef.window = reinterpret_cast<HWND>(0x4711);
  EXPECT_EQ(TSL_GetDocwinFromGui(&w->guiRef), nullptr) << "not registered";
  ASSERT_EQ(COM_RegisterHWnd(w->guiRef.window, w), 0);
  // The result is kept and compared after the clean-up, so a failed check cannot leave the handle
  // registered. Only the pointer values are compared then, as the window is already gone.
  void* found = TSL_GetDocwinFromGui(&w->guiRef);
  // Unregistering comes before destroying, or the table would still lead to a window that no
  // longer exists.
  COM_UnregisterHWnd(w->guiRef.window);
  OBJ_DestroyObject(w);
  EXPECT_EQ(found, w);
}

}  // namespace
