// Views and properties: the view registry (lookups, enumeration order, the
// document's view through its first page), the colour map word, the system,
// node, layer, window and view properties.
#include <filesystem>

#include "doc_fixture.h"
#include "tarvex00.h"
#include "tarvex06.h"
#include "tarvex_properties.h"

namespace {

// Builds small document trees in memory and checks what the view registry and the numbered
// properties answer for them. The helper makes a root with two raster pages, each holding one
// raster layer, and tests reach these nodes through linkedChildren. View tests open views with
// DOC_NewView in fixture windows and look them up by window and object, where a null window asks
// for the default view. Property tests write through the property calls or straight into a record
// and then read the other side. Preference records are live and shared, so a test that changes a
// setting puts the old value back.
class Views : public DocTest {
 protected:
  // A document with two pages, each with one raster layer without data.
  DasData* documentWithPages() {
    void* root = nullptr;
    // EXPECT is used all through this helper because a failing ASSERT returns without a value,
    // which does not compile in a function returning a pointer.
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    for (int p = 0; p < 2; ++p) {
      // The call gets the parent through a pointer it can write to, so each page starts from a
      // fresh copy and root still names the document afterwards.
      void* parent = root;
      EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, static_cast<uint16_t>(p), DOC_KIND_RASTER_PAGE,
                                DOC_REF_LOADED),
                0);
    }
    for (void* page : linkedChildren(root)) {
      FileSpec empty{};
      // The component list is what later tests read as the page's title (property 100) and
      // permission word (property 113), so each page gets one even though its file spec is empty.
      EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
      void* layer = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
      EXPECT_NE(layer, nullptr);
      EXPECT_EQ(OBJ_InsertObject(page, page, layer), 0);
    }
    return static_cast<DasData*>(root);
  }
};

TEST_F(Views, DocumentViewIsItsFirstPagesOnceChildrenAreLoaded) {
  DasData* doc = documentWithPages();
  void* first = linkedChildren(doc)[0];
  void* firstView = DOC_GetView(nullptr, first);
  ASSERT_NE(firstView, nullptr);
  EXPECT_EQ(OBJ_GetClass(firstView), OBJCLASS_DEFAULT_VIEW);
  EXPECT_EQ(DOC_GetView(nullptr, doc), firstView);
  // A view object passed as the window is its own answer.
  EXPECT_EQ(DOC_GetView(firstView, nullptr), firstView);
  // The object argument no longer matters here: neither the page nor the document above it changes
  // the answer.
  EXPECT_EQ(DOC_GetView(firstView, first), firstView);
  EXPECT_EQ(DOC_GetView(firstView, doc), firstView);
  // A document without children has no view.
  void* lonely = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&lonely, "Leer", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(lonely);
  EXPECT_EQ(DOC_GetView(nullptr, lonely), nullptr);
  // The view properties of a view answer 104 and 105, others from its node.
  EXPECT_EQ(DOC_GetProperty(firstView, 104), reinterpret_cast<intptr_t>(first));
  EXPECT_EQ(DOC_GetProperty(firstView, 105), 0);
  EXPECT_EQ(DOC_GetProperty(firstView, 106), DOC_KIND_RASTER_PAGE);
  // Property 106 can be read through the view but not written through it.
  EXPECT_EQ(TSL_SetProperty(firstView, 106, 1), -1);
}

TEST_F(Views, PageViewInADocumentWindowNeedsTheElementEngine) {
  DasData* doc = documentWithPages();
  DocwinData* w = window();
  // The second page is taken on purpose, so that the document's first page stays without a view in
  // this window.
  void* page = linkedChildren(doc)[1];
  void* view = DOC_NewView(w, page);
  ASSERT_NE(view, nullptr) << "the page's view in the window";
  // A document is looked up through its first page. Only the second page is shown in w, so the
  // answer is null although w shows part of the document.
  EXPECT_EQ(DOC_GetView(w, doc), nullptr);
  // The helper gave the page one layer. The second is an edit layer that came with the new view
  // and lies after the raster layer.
  const std::vector<void*> layers = linkedChildren(page);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(static_cast<ElsData*>(layers[1])->kind, static_cast<uint32_t>(DOC_LAYER_EDIT));
}

TEST_F(Views, NextViewEnumeratesEachViewOnceInRegistryOrder) {
  DasData* doc = documentWithPages();
  void* a = linkedChildren(linkedChildren(doc)[0])[0];
  void* b = linkedChildren(linkedChildren(doc)[1])[0];
  DocwinData* w1 = window();
  DocwinData* w2 = window();
  DocwinData* w3 = window();
  // The default view comes first although no window shows it; the window views follow in the order
  // they were opened.
  std::vector<void*> expected{DOC_GetView(nullptr, a)};
  expected.push_back(DOC_NewView(w1, a));
  // Views of the other layer are mixed in between, so the enumeration has to skip entries of the
  // same window and of a window that shows only b.
  DOC_NewView(w1, b);
  DOC_NewView(w2, b);
  expected.push_back(DOC_NewView(w3, a));
  DOC_NewView(w3, b);
  std::vector<void*> seen;
  // A null view starts the enumeration, each answer is the key for the next step, and null ends
  // it.
  for (void* v = DOC_GetNextView(a, nullptr); v != nullptr; v = DOC_GetNextView(a, v)) seen.push_back(v);
  EXPECT_EQ(seen, expected);
  // The windows that show the tree, each once.
  void* windows = DOC_GetDocwins(a);
  // w2 shows only layer b, yet it counts when asking with a: the whole tree is searched, and w1
  // and w3 are not counted twice for their two views.
  EXPECT_EQ(OBJ_ListGetCount(windows), 3);
  // The list was made for the caller, who has to destroy it.
  OBJ_DestroyObject(windows);
  // Destroying one window's views leaves the others.
  DOC_DestroyViews(w1, 0);
  seen.clear();
  for (void* v = DOC_GetNextView(a, nullptr); v != nullptr; v = DOC_GetNextView(a, v)) seen.push_back(v);
  // Given a window, DOC_DestroyViews takes its views of both layers. For a, the default view and
  // the one in w3 remain.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Views, LookupsStayCheapWithManyViews) {
  DasData* doc = documentWithPages();
  void* layer = linkedChildren(linkedChildren(doc)[0])[0];
  std::vector<DocwinData*> ws;
  for (int i = 0; i < 300; ++i) {
    ws.push_back(window());
    ASSERT_NE(DOC_NewView(ws.back(), layer), nullptr);
  }
  for (DocwinData* w : ws) EXPECT_EQ(OBJ_GetClass(DOC_GetView(w, layer)), OBJCLASS_LAYER_VIEW);
  // Removing views of some windows leaves every other one found.
  for (size_t i = 0; i < ws.size(); i += 3) DOC_DestroyViews(ws[i], 0);
  for (size_t i = 0; i < ws.size(); ++i) {
    if (i % 3 == 0) EXPECT_EQ(DOC_GetView(ws[i], layer), nullptr) << i;
    else EXPECT_NE(DOC_GetView(ws[i], layer), nullptr) << i;
  }
  // Filling the gaps again brings the layer back to 300 window views, which the count below relies
  // on.
  for (size_t i = 0; i < ws.size(); i += 3) ASSERT_NE(DOC_NewView(ws[i], layer), nullptr);
  const uint32_t count = doc_ViewRegistryCount();
  // Given an object instead of a window, the same call removes that object's views in all windows.
  // The count drops by exactly 300, so the default view is not among them.
  DOC_DestroyViews(layer, 0);
  EXPECT_EQ(doc_ViewRegistryCount(), count - 300);
  EXPECT_NE(DOC_GetView(nullptr, layer), nullptr);  // the default view stays
}

TEST_F(Views, ColourMapFollowsInversion) {
  DasData* doc = documentWithPages();
  void* page = linkedChildren(doc)[0];
  DocwinData* ref = window(OBJCLASS_REF_DOCWIN);
  void* view = DOC_NewView(ref, page);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(OBJ_GetClass(view), OBJCLASS_PAGE_VIEW);
  // Property 1 is the inversion switch and property 22 the colour map word, here starting at 1.
  DOC_SetViewProperty(ref, page, 1, 1);
  DOC_SetViewProperty(ref, page, 22, 1);
  // The call answers the word it found and then stores the new one: 1 comes back, while property
  // 22 becomes 4097, which is 1 + 4096, because inversion is on.
  EXPECT_EQ(VDS_SetColourMap(ref, page), 1);
  EXPECT_EQ(DOC_GetViewProperty(ref, page, 22), 4097);
  DOC_SetViewProperty(ref, page, 1, 0);
  // With inversion off the 4096 is taken away again: the old 4097 is answered and 1 is stored.
  EXPECT_EQ(VDS_SetColourMap(ref, page), 4097);
  EXPECT_EQ(DOC_GetViewProperty(ref, page, 22), 1);
  DOC_SetViewProperty(ref, page, 22, 7);
  // Word 7 carries no 4096 and inversion is off, so the old and the new word are the same.
  EXPECT_EQ(VDS_SetColourMap(ref, page), 7);
  EXPECT_EQ(DOC_GetViewProperty(ref, page, 22), 7);
}

TEST_F(Views, ToggleTwiceRestores) {
  DasData* doc = documentWithPages();
  void* page = linkedChildren(doc)[0];
  for (int32_t number : {1, 2, 10, 34}) {
    const intptr_t before = DOC_GetViewProperty(nullptr, page, number);
    // Writing -1 flips the flag instead of storing -1, so two such writes must give the first
    // value back.
    DOC_SetViewProperty(nullptr, page, number, -1);
    EXPECT_NE(DOC_GetViewProperty(nullptr, page, number), before) << number;
    DOC_SetViewProperty(nullptr, page, number, -1);
    EXPECT_EQ(DOC_GetViewProperty(nullptr, page, number), before) << number;
  }
  // Minus one in place of a window has to read as 0 and must not be followed as a pointer.
  EXPECT_EQ(DOC_GetViewProperty(reinterpret_cast<void*>(-1), page, 1), 0);
}

class Properties : public Views {};

TEST_F(Properties, SystemSettings) {
  auto* s = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int16_t saved = s->highlightBoxColour;
  // A known value of 5 goes in first, so that a refused write can be told from one that stored
  // something.
  s->highlightBoxColour = 5;
  // 14 is the highest colour taken; 15 is refused and leaves the 5 in place.
  EXPECT_EQ(TSL_SetProperty(nullptr, 10, 15), -1);
  EXPECT_EQ(TSL_GetProperty(nullptr, 10), 5);
  EXPECT_EQ(TSL_SetProperty(nullptr, 10, 14), 0);
  EXPECT_EQ(TSL_GetProperty(nullptr, 10), 14);
  s->highlightBoxColour = saved;
  // The hotspot data prompt: bit 0 of the tool word, read as 0 or -1; the
  // word's other bits stay.
  auto* tool = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(tool, nullptr);
  const int32_t savedPrompt = tool->hotspot.dataPrompt;
  // 3 sets bit 0 and one neighbour. Writing 0 must leave 2, which shows that only bit 0 was
  // cleared.
  tool->hotspot.dataPrompt = 3;
  EXPECT_EQ(TSL_GetProperty(nullptr, 11), -1);
  EXPECT_EQ(TSL_SetProperty(nullptr, 11, 0), 0);
  EXPECT_EQ(tool->hotspot.dataPrompt, 2);
  EXPECT_EQ(TSL_GetProperty(nullptr, 11), 0);
  // Any nonzero value only sets bit 0: 7 turns the 2 into 3 and does not bring its own higher bits
  // along.
  EXPECT_EQ(TSL_SetProperty(nullptr, 11, 7), 0);
  EXPECT_EQ(tool->hotspot.dataPrompt, 3);
  tool->hotspot.dataPrompt = savedPrompt;
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plain.txt", "x"));
  // The file exists, so the refusal is not for a missing file.
  EXPECT_EQ(TSL_SetProperty(nullptr, 23, reinterpret_cast<intptr_t>((dir_ / "plain.txt").c_str())), -1);
  // An unknown number reads as 0, which a real property can also answer; only the write tells them
  // apart with -1.
  EXPECT_EQ(TSL_GetProperty(nullptr, 99), 0);
  EXPECT_EQ(TSL_SetProperty(nullptr, 99, 1), -1);
}

// Each named system property reads and writes the preference setting it is
// named for: a flag set through its name shows in its field, and the texts
// are the fields themselves.
TEST_F(Properties, SystemPropertyNamesReachTheirSettings) {
  auto* s = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  auto* f = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(f, nullptr);
  // The property number is a template argument, so each getter and setter is a plain function
  // whose address fits in this table. The field points into the live preference record.
  struct Flag {
    const char* name;
    int32_t (*get)();
    int32_t (*set)(int32_t);
    int32_t* field;
  };
  const Flag flags[] = {
      {"overwrite raster", tarvex::systemGet<SPROP_OVERWRITE_RASTER>, tarvex::systemSet<SPROP_OVERWRITE_RASTER>,
       &s->overwriteRaster},
      {"remove merged layers", tarvex::systemGet<SPROP_REMOVE_MERGED_LAYERS>,
       tarvex::systemSet<SPROP_REMOVE_MERGED_LAYERS>, &s->removeMergedLayers},
      {"read-only mods", tarvex::systemGet<SPROP_READ_ONLY_MODS>, tarvex::systemSet<SPROP_READ_ONLY_MODS>,
       &f->disableReadOnlyMods},
  };
  for (const Flag& flag : flags) {
    const int32_t saved = *flag.field;
    // Writing 1 and then 0 makes at least the second write a real change, whatever the setting
    // held before.
    for (int32_t on : {1, 0}) {
      EXPECT_EQ(flag.set(on), 0) << flag.name;
      EXPECT_EQ(*flag.field, on) << flag.name;
      EXPECT_EQ(flag.get(), on) << flag.name;
    }
    *flag.field = saved;
  }
  // The colour is a 16-bit field and does not fit the table's 32-bit field pointer, so it is
  // checked by itself.
  const int16_t savedColour = s->highlightBoxColour;
  EXPECT_EQ(tarvex::systemSet<SPROP_HIGHLIGHT_BOX_COLOUR>(9), 0);
  EXPECT_EQ(s->highlightBoxColour, 9);
  EXPECT_EQ(tarvex::systemGet<SPROP_HIGHLIGHT_BOX_COLOUR>(), 9);
  s->highlightBoxColour = savedColour;
  // This compares addresses and not characters: the getter has to hand out the field itself, not a
  // copy of its text.
  EXPECT_EQ(tarvex::systemGet<SPROP_SYMBOL_DIR>(), f->symbolDir);
  EXPECT_EQ(tarvex::systemGet<SPROP_DOCUMENT_DIR>(), f->documentDir);
  EXPECT_EQ(tarvex::systemGet<SPROP_ASCII_TEMPLATE>(), CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
}

TEST_F(Properties, DocumentPermissionSwitch) {
  DasData* doc = documentWithPages();
  void* page = linkedChildren(doc)[0];
  auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(page, 113));
  ASSERT_NE(list, nullptr);
  const uint32_t before = list->permissions;
  // Permission number 2 is not handled: the answer is 0 and the list stays as it was.
  EXPECT_EQ(TSL_SetDocumentPerm(doc, 2, 1), 0);
  EXPECT_EQ(list->permissions, before);
  // The bit has the reverse sense: switching permission 1 off sets 0x20000, switching it on clears
  // it. The call is made on the document but shows in the page's list.
  EXPECT_EQ(TSL_SetDocumentPerm(doc, 1, 0), 1);
  EXPECT_EQ(list->permissions, before | 0x20000u);
  EXPECT_EQ(TSL_SetDocumentPerm(doc, 1, 1), 1);
  EXPECT_EQ(list->permissions, before & ~0x20000u);
}

TEST_F(Properties, NodeAndLayerProperties) {
  DasData* doc = documentWithPages();
  auto* page = static_cast<DasData*>(linkedChildren(doc)[0]);
  auto* layer = static_cast<ElsData*>(linkedChildren(page)[0]);
  // 0x1C2 is 0x100 + 0x80 + 0x40 + 0x02. Writing 1 to property 28 drops 0x40 and 0x02 and sets
  // 0x01, while 0x100 and 0x80 stay, which gives 0x181.
  page->file.accessState = 0x1C2;
  EXPECT_EQ(TSL_SetProperty(page, 28, 1), 0);
  EXPECT_EQ(page->file.accessState, 0x181u);
  // Seven bits are set here, bit 14 and bits 16 to 21. Property 27 packs them together into the
  // low seven bits, which gives 127, and it cannot be written on a layer or a page.
  layer->permissions = 0x3F4000;
  EXPECT_EQ(TSL_GetProperty(layer, 27), 127);
  EXPECT_EQ(TSL_SetProperty(layer, 27, 1), -1);
  EXPECT_EQ(TSL_SetProperty(page, 27, 1), -1);
  // The page's name is its list's title; writing changes both.
  EXPECT_EQ(TSL_SetProperty(page, 100, reinterpret_cast<intptr_t>("Titel")), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(page, 100)), "Titel");
  EXPECT_STREQ(page->name, "Titel");
  // Property 112 hands out the record itself.
  auto* file = reinterpret_cast<FileRecord*>(TSL_GetProperty(layer, 112));
  // The pointer leads into the layer, so it must not be freed and ends with the layer.
  EXPECT_EQ(file, &layer->file);
  // A raster header text: a vector layer refuses, no text is -3.
  layer->kind = 3;
  EXPECT_EQ(TSL_SetProperty(layer, 119, reinterpret_cast<intptr_t>("Text")), -1);
  // The layer is still a vector layer, so the check for a missing text comes before the check of
  // the kind.
  EXPECT_EQ(TSL_SetProperty(layer, 119, 0), -3);
  EXPECT_EQ(TSL_GetProperty(layer, 99), 0);
  EXPECT_EQ(TSL_SetProperty(layer, 99, 0), -1);
  // A list of the page's layers.
  void* layers = reinterpret_cast<void*>(TSL_GetProperty(page, 101));
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(OBJ_ListGetCount(layers), 1);
  // As with the window list, the caller destroys the list; the layers in it stay in the page.
  OBJ_DestroyObject(layers);
}

TEST_F(Properties, WindowProperties) {
  DocwinData* w = window();
  // Without a tool template the write fails with its own code, -30, while the read simply gives 0.
  EXPECT_EQ(TSL_SetProperty(w, 29, 1), -30);
  EXPECT_EQ(TSL_GetProperty(w, 29), 0);
  EXPECT_EQ(TSL_GetProperty(w, 116), 0);  // no tool state: no tool
  auto* t = static_cast<ToolTemplate*>(EDT_AllocBuildArea());
  ASSERT_NE(t, nullptr);
  w->toolTemplate = t;
  EXPECT_EQ(TSL_GetProperty(w, 116), reinterpret_cast<intptr_t>(t));
  // Both commands go straight into the template. Property 29 works out 31 from the template;
  // nothing here stored that number.
  t->toolCommand = 1284;
  t->selectionCommand = 1253;
  EXPECT_EQ(TSL_GetProperty(w, 29), 31);
  // The template is taken off the window before it is freed, so the window does not keep a pointer
  // to freed memory.
  w->toolTemplate = nullptr;
  EDT_FreeBuildArea(t);
  int dummy = 0;
  // Property 107 keeps the pointer as given; only its address is compared, so any object will do.
  EXPECT_EQ(TSL_SetProperty(w, 107, reinterpret_cast<intptr_t>(&dummy)), 0);
  EXPECT_EQ(TSL_GetProperty(w, 107), reinterpret_cast<intptr_t>(&dummy));
  EXPECT_EQ(TSL_GetProperty(w, 102), reinterpret_cast<intptr_t>(&w->guiRef));
  // The rectangle is passed by address and its values land in the window's own clientRect; 99 is
  // the second member, x1.
  const MplRect r{0, 99, 0, 49};
  EXPECT_EQ(TSL_SetProperty(w, 124, reinterpret_cast<intptr_t>(&r)), 0);
  EXPECT_EQ(w->clientRect.x1, 99);
  EXPECT_EQ(TSL_SetProperty(w, 102, 0), -1);
}

}  // namespace
