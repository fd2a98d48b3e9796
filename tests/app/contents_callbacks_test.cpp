// The contents window's callbacks of the main program: lines of the
// workspace's documents, pages and layers, their status, and commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_elements.h"
#include "tarvex22.h"

namespace {

// Builds trees of documents, pages and layers in memory and addresses their lines by three
// numbers. The document counts from 1, with 0 for the root line. In a document of several pages
// the page counts from 1, with 0 for the document's own line; a document of one page uses page 0
// throughout. The layer counts from 0, so (d, 0, 1) is the second layer of a single page and (d,
// 2, 0) the second page of several.
class ContentsCallbacks : public AppTest {
 protected:
  // Saving a layer that was never saved writes it under an untitled name
  // ("ohne Titel<n>") in the document folder, which is by default the
  // folder of the program's libraries: here the case's own folder.
  void SetUp() override {
    AppTest::SetUp();
    auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(files, nullptr);
    // The path is cut to the size of the field if it is too long, and it is terminated in either
    // case.
    std::snprintf(files->documentDir, sizeof files->documentDir, "%s", dir_.path().c_str());
  }
  // Clears what the cases leave in process-wide state: the clipboard, the contents window's tables
  // and the workspace. It also runs when a case stops at a failed ASSERT. If the workspace stayed,
  // line numbers and entry counts of the next case would be off.
  void TearDown() override {
    EDT_DestroyInternalClipboard();
    egf_ResetClipboardFormats();
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
    dlg_ResetState();
    CFG_WorkspaceDelete();
    AppTest::TearDown();
  }
  // The product's clipboard formats, as start-up registers them.
  static bool clipboardFormats() {
    MSG_SetProductName("Tarvex");
    return EGF_RegisterProprietaryClipboardFormat() != 0;
  }
  // Property 100 is the node's name, passed as a pointer in an integer. Returning the node lets
  // the builders nest the calls.
  static void* named(void* o, const std::string& name) {
    EXPECT_EQ(TSL_SetProperty(o, 100, reinterpret_cast<intptr_t>(name.c_str())), 0);
    return o;
  }
  // A node whose list of layers counts as read (nothing is loaded into it).
  static void* loaded(void* node) {
    auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(node, 113));
    if (list != nullptr) list->loaded = 1;
    return node;
  }
  // A page holding layers of the kinds, named after the page: PL1, PL2...
  static void* page(const std::string& name, std::vector<uint32_t> kinds) {
    void* p = loaded(named(DOC_CreateNewPage(), name));
    int n = 1;
    for (uint32_t kind : kinds) {
      void* layer = DOC_CreateNewLayer(kind, kind == 1 ? 1 : 3);
      static_cast<ElsData*>(layer)->loaded = 1;
      OBJ_InsertObject(p, p, named(layer, name + "L" + std::to_string(n++)));
    }
    return p;
  }
  // A document of the pages, added to the workspace; its line number.
  static int32_t document(const std::string& name, std::vector<void*> pages) {
    // The new entry goes to the end of the workspace, so the number of entries afterwards is also
    // its line number, counting from 1. A failed add is reported with EXPECT, since ASSERT cannot
    // be used in a function that returns a value.
    void* d = named(DOC_CreateNewDocument(), name);
    for (void* p : pages) OBJ_InsertObject(d, d, p);
    EXPECT_EQ(CFG_AddToWorkspace(d), 0);
    return CFG_GetNumInWorkspace();
  }
  // Turns the line number into the workspace's index from 0. Cases ask for the root again after a
  // command and do not keep the old pointer, because deleting a page can put another node in its
  // place.
  static void* root(int32_t d) {
    void* o = nullptr;
    int32_t w = 0;
    CFG_GetDocument(d - 1, &o, &w);
    return o;
  }
  struct Texts {
    int32_t answer;
    std::string text;
    std::string info;
  };
  // The buffers start out zeroed, so a callback that writes nothing yields empty strings. The
  // answer is 1 for a line that exists and 0 for one that does not.
  static Texts data(int32_t d, int32_t p, int32_t l) {
    char text[128] = {};
    char info[512] = {};
    const int32_t a = IMG_GetContentsData(d, p, l, text, sizeof text, info, sizeof info);
    return {a, text, info};
  }
  // A document window record showing the page (no window of its own).
  DocwinData* showing(void* page) {
    DocwinData* w = window();
    w->currentPage = page;
    DOC_NewView(w, page);
    return w;
  }
  // Children of the node with the name (a window's view may add an empty
  // edit layer of its own).
  static int32_t namedChildren(void* node, const std::string& name) {
    // Nodes without a name are passed over; comparing a std::string with a null pointer would be
    // undefined.
    int32_t n = 0;
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
      const auto* t = reinterpret_cast<const char*>(TSL_GetProperty(c, 100));
      if (t != nullptr && name == t) ++n;
    }
    return n;
  }
  // Counts all children, including a layer that a view has added, so it suits comparisons of
  // before and after more than fixed numbers on a page in a window.
  static int32_t children(void* node) {
    int32_t n = 0;
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) ++n;
    return n;
  }
  // Expected texts come from the same string table as the callback's, so the cases that use this
  // do not depend on the wording.
  static std::string msg(uint32_t id) {
    char t[256] = {};
    MSG_LoadString(id, t, sizeof t);
    return t;
  }
};

TEST_F(ContentsCallbacks, RootLineAndNothingElseWithoutDocuments) {
  const Texts r = data(0, 0, 0);
  EXPECT_EQ(r.answer, 1);
  EXPECT_EQ(r.text, msg(992));
  EXPECT_EQ(r.info, msg(993));
  EXPECT_EQ(data(0, 0, 1).answer, 0);
  EXPECT_EQ(data(1, 0, 0).answer, 0);
  uint32_t status[2] = {0, 0x1234};
  EXPECT_EQ(IMG_GetContentsStatus(0, 0, 0, status), 1);
  // Bit 0x001 alone is set for the root line.
  EXPECT_EQ(status[0], 0x001u);
  EXPECT_EQ(IMG_GetContentsStatus(0, 0, 0, nullptr), 0);
  EXPECT_EQ(IMG_PointAtDocument(nullptr), 1);
}

TEST_F(ContentsCallbacks, ColourTableOfSixteenNamedColours) {
  // The table has to be sent first; the calls below read it back, each returning the total number
  // of entries, 16.
  img_SendContentsColours();
  char name[40] = {};
  uint32_t value = 0;
  EXPECT_EQ(dlg_ContentsColour(0, name, &value), 16);
  EXPECT_EQ(std::string(name), "Standard");
  EXPECT_EQ(value, 0x8000000u);
  EXPECT_EQ(dlg_ContentsColour(1, name, &value), 16);
  EXPECT_EQ(std::string(name), "Monochrom");
  EXPECT_EQ(value, 0xFFFFFFu);
  // The first two entries are special, so the named colours are shifted by one: entry 2 is colour
  // 1 and entry 15 is colour 14.
  for (int32_t i = 2; i < 16; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(dlg_ContentsColour(i, name, &value), 16);
    const char* expected = EGF_XlatCOLOUR16toSTR(i - 1);
    ASSERT_NE(expected, nullptr);
    // The name buffer holds 40 bytes including the terminator, so a longer name is compared by its
    // first 39 characters.
    EXPECT_EQ(std::string(name), std::string(expected).substr(0, 39));
    EXPECT_EQ(value, EGF_XlatSTRtoCOLOUR(expected));
  }
  dlg_ResetState();
}

TEST_F(ContentsCallbacks, OnePageOfThreeLayersGivesThreeLines) {
  const int32_t d = document("doc", {page("P", {3, 3, 3})});
  const Texts first = data(d, 0, 0);
  EXPECT_EQ(first.answer, 1);
  // The first line stands for the document and its first layer; without a
  // file it says so.
  EXPECT_EQ(first.text, "PL1");
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the phrase.
  EXPECT_EQ(first.info.rfind("Keine Datei\n", 0), 0u) << first.info;
  EXPECT_EQ(data(d, 0, 1).answer, 1);
  EXPECT_EQ(data(d, 0, 1).text, "PL2");
  EXPECT_EQ(data(d, 0, 2).text, "PL3");
  EXPECT_EQ(data(d, 0, 3).answer, 0);
  // A single page has no line of its own: its layers hang directly under the document number with
  // page 0.
  EXPECT_EQ(data(d, 1, 0).answer, 0);
  // The layer lines tell their kind.
  EXPECT_NE(data(d, 0, 1).info.find(msg(189) + " " + msg(148)), std::string::npos) << data(d, 0, 1).info;
}

TEST_F(ContentsCallbacks, EmptySecondPageOfAMultiPageDocument) {
  const int32_t d = document("doc", {page("A", {3}), page("B", {})});
  const Texts t = data(d, 2, 0);
  EXPECT_EQ(t.answer, 1);
  EXPECT_EQ(t.text, "ein Leerseite");
  EXPECT_EQ(t.info, "Füge eine Ebene für Bearbeitung hinzu");
  // With a second page the document gets a line of its own that carries its name, where a
  // single-page document shows its first layer.
  EXPECT_EQ(data(d, 0, 0).text, "doc");
  EXPECT_EQ(data(d, 0, 1).answer, 0);  // the document line has no layers
  EXPECT_NE(data(d, 1, 0).info.find("Seite 1 von 2"), std::string::npos) << data(d, 1, 0).info;
  EXPECT_EQ(data(d, 3, 0).answer, 0);
  uint32_t status[2] = {};
  EXPECT_EQ(IMG_GetContentsStatus(d, 2, 0, status), 1);
  // The page line and the document line below share 0x011; the empty page has 0x002 in addition.
  EXPECT_EQ(status[0], 0x013u);
  EXPECT_EQ(IMG_GetContentsStatus(d, 0, 0, status), 1);
  EXPECT_EQ(status[0], 0x011u);
}

TEST_F(ContentsCallbacks, DeletedLayerHasNoLineAndTheLastLineIsMissing) {
  void* p = page("P", {3, 3, 3});
  void* second = OBJ_GetNextSibling(OBJ_GetFirstChild(p));
  ACL_SetState(&static_cast<ElsData*>(second)->file, ACL_STATE_DELETED, 0);
  const int32_t d = document("doc", {p});
  EXPECT_EQ(data(d, 0, 1).text, "PL3");
  const Texts last = data(d, 0, 2);
  EXPECT_EQ(last.answer, 0);
  // For the line that fell away, both texts are still filled in although the answer is 0.
  EXPECT_EQ(last.text, "???");
  EXPECT_EQ(last.info, "???");
  uint32_t status[2] = {};
  EXPECT_EQ(IMG_GetContentsStatus(d, 0, 2, status), 0);
}

TEST_F(ContentsCallbacks, VectorLayerWithACadLayerHasTwoLines) {
  void* p = page("P", {3});
  void* layer = OBJ_GetFirstChild(p);
  EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  void* cad = eel_CreateCadLayer("walls", 0xFF0000, CAD_COLOUR_UNSET);
  ASSERT_NE(cad, nullptr);
  // The array and its count are set together by hand, one pointer and a count of 1, in place of
  // what loading a drawing would provide.
  desc->cadLayers = static_cast<void**>(RMM_Calloc(1, sizeof(void*)));
  desc->cadLayers[0] = cad;
  desc->cadLayerCount = 1;
  const int32_t d = document("doc", {p});
  EXPECT_EQ(data(d, 0, 0).answer, 1);
  const Texts line = data(d, 0, 1);
  EXPECT_EQ(line.answer, 1);
  EXPECT_EQ(line.text, "walls");
  EXPECT_NE(line.info.find("\n" + msg(190) + "\n"), std::string::npos) << line.info;
  EXPECT_EQ(data(d, 0, 2).answer, 0);
  uint32_t status[2] = {};
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 1, status), 1);
  EXPECT_EQ(status[0], 0x003u);
  EXPECT_EQ(static_cast<int32_t>(status[1]), 4);  // 0xFF0000 by exact value
  // Setting property 11 to 0 adds bit 0x004 to the status, which goes from 0x003 to 0x007.
  EEL_SetCadLayerProp(cad, 11, 0);
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 1, status), 1);
  EXPECT_EQ(status[0], 0x007u);
  // A CAD line cannot be copied.
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 1, 27, 0), 0);
}

TEST_F(ContentsCallbacks, RasterLayerIsNotEditable) {
  const int32_t d = document("doc", {page("P", {3, 1})});
  uint32_t status[2] = {};
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 1, status), 1);
  EXPECT_EQ(status[0] & 0x003u, 0x003u);
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 0, status), 1);
  EXPECT_EQ(status[0] & 0x002u, 0u);
}

TEST_F(ContentsCallbacks, EveryTripleAndCodeWithinTheCallersSizes) {
  document("one", {page("P", {3, 1, 3})});
  document("two", {page("A", {3}), page("B", {})});
  document("three", {page("E", {})});
  // The ranges run past the three documents, their two pages at most and their three layers at
  // most, so many of the triples name no line.
  for (int32_t d = 0; d <= 5; ++d)
    for (int32_t p = 0; p <= 5; ++p)
      for (int32_t l = 0; l <= 5; ++l) {
        char text[8];
        char info[12];
        memset(text, 'x', sizeof text);
        memset(info, 'x', sizeof info);
        // The sizes passed, 5 and 9, are smaller than the arrays of 8 and 12. The bytes at 5 and 9
        // are the first ones beyond the limit and have to keep their 'x'.
        IMG_GetContentsData(d, p, l, text, 5, info, 9);
        EXPECT_EQ(text[5], 'x');
        EXPECT_EQ(info[9], 'x');
        uint32_t status[2] = {};
        IMG_GetContentsStatus(d, p, l, status);
        // The answers are not looked at; the point is that a code on a missing line, or the
        // unknown code 99, does no harm to the run.
        for (int32_t code : {6, 9, 20, 21, 22, 26, 27, 99}) IMG_ContentsCommand(d, p, l, code, 0);
      }
  // Codes 20 and 21 switch the routing, so it is set explicitly once the loop is over.
  img_SetContentsRouting(1);
  // With a negative document number the answer is 0, and the null buffers of size 0 are accepted.
  EXPECT_EQ(IMG_GetContentsData(-1, 0, 0, nullptr, 0, nullptr, 0), 0);
}

TEST_F(ContentsCallbacks, CommandsTable) {
  const int32_t d1 = document("first", {page("P", {3})});
  const int32_t d2 = document("second", {page("Q", {3, 3})});
  void* firstRoot = root(d1);
  // Code 8 takes the address of a direction; 0 moves up.
  int32_t up = 0;
  // The first entry moved up stays first.
  EXPECT_EQ(IMG_ContentsCommand(d1, 0, 0, 8, reinterpret_cast<intptr_t>(&up)), 1);
  // On the line of a single-page document, code 8 moves the whole workspace entry, while on a
  // later layer line, as below, it moves the layer within its page.
  EXPECT_EQ(root(1), firstRoot);
  // The second layer moved up becomes the page's first child.
  void* pageQ = OBJ_GetFirstChild(root(d2));
  void* secondLayer = OBJ_GetNextSibling(OBJ_GetFirstChild(pageQ));
  EXPECT_EQ(IMG_ContentsCommand(d2, 0, 1, 8, reinterpret_cast<intptr_t>(&up)), 1);
  EXPECT_EQ(OBJ_GetFirstChild(pageQ), secondLayer);
  EXPECT_EQ(data(d2, 0, 1).text, "QL1");
  // An empty vector layer cannot be copied even with the copy bit.
  static_cast<ElsData*>(secondLayer)->permissions |= 0x4000u;
  EXPECT_EQ(IMG_ContentsCommand(d2, 0, 0, 27, 0), 0);
  EXPECT_EQ(IMG_ContentsCommand(d2, 0, 0, 26, 0), 0);
  // Routing switched by the window's hide and show.
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 20, 0), 1);
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 21, 0), 1);
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 6, 0), 1);
  // Code 15 on the root line answers -1, unlike the 0 given for a copy that is not possible.
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 15, 0), -1);
}

TEST_F(ContentsCallbacks, DeletingOnePageOfTwoLeavesTheOtherAsRootOfEntryAndWindow) {
  void* a = page("A", {3});
  void* b = page("B", {3});
  const int32_t d = document("doc", {a, b});
  document("after", {page("C", {3})});
  DocwinData* w = showing(a);
  // With one page left the document node is dropped: the remaining page becomes the entry's root
  // and has no parent. Its lines then move from page number 2 to page 0, which the last check
  // reads.
  EXPECT_EQ(IMG_ContentsCommand(d, 1, 0, 3, 0), 1);
  EXPECT_EQ(CFG_GetNumInWorkspace(), 2);
  // The entry behind the changed one keeps its place in the workspace.
  EXPECT_EQ(data(2, 0, 0).text, "CL1");
  EXPECT_EQ(root(d), b);
  EXPECT_EQ(OBJ_GetParent(b), nullptr);
  EXPECT_EQ(w->currentPage, b);
  EXPECT_EQ(data(d, 0, 0).text, "BL1");
}

TEST_F(ContentsCallbacks, DeletingAPageOfThreeMovesTheWindowToTheNextPage) {
  void* a = page("A", {3});
  void* b = page("B", {3});
  void* c = page("C", {3});
  const int32_t d = document("doc", {a, b, c});
  DocwinData* w = showing(b);
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 3, 0), 1);
  EXPECT_EQ(children(root(d)), 2);
  // The window showed the deleted page b and moves on to c, the one after it, not back to a.
  EXPECT_EQ(w->currentPage, c);
}

TEST_F(ContentsCallbacks, InterceptingClientIsOnlyToldOfThePageDeletion) {
  int32_t code = 0;
  // The text is held in an array of its own, not as a pointer to a literal, so the command parser
  // gets writable memory.
  char request[] = "[InterceptOperation(1,1)]";
  char* result = nullptr;
  code = api_ExecuteCommandString(API_MODE_REQUEST, request, &result);
  // The caller owns the result string and releases it with RMM_Free.
  RMM_Free(result);
  ASSERT_EQ(API_OperationInterceptNotifyRequired(1), 1) << code;
  const int32_t d = document("doc", {page("A", {3}), page("B", {3})});
  EXPECT_EQ(IMG_ContentsCommand(d, 1, 0, 3, 0), 1);
  // The command answers 1 and yet both pages are still there. With an interception registered, the
  // answer does not mean that the deletion took place.
  EXPECT_EQ(children(root(d)), 2);
}

TEST_F(ContentsCallbacks, DeletingALayerLineRemovesThatLayer) {
  void* p = page("P", {3, 3, 3});
  // Bit 0x80000 permits removal and is given to each layer here; the end of the case takes it away
  // from one of them.
  for (void* c = OBJ_GetFirstChild(p); c != nullptr; c = OBJ_GetNextSibling(c))
    static_cast<ElsData*>(c)->permissions |= 0x80000u;
  const int32_t d = document("doc", {p});
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 1, 3, 0), 1);
  EXPECT_EQ(children(p), 2);
  EXPECT_EQ(data(d, 0, 1).text, "PL3");
  // Without the removal bit the layer stays.
  static_cast<ElsData*>(OBJ_GetFirstChild(p))->permissions &= ~0x80000u;
  // The answer is 1 even though nothing is removed, so only the child count tells the two outcomes
  // apart.
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 3, 0), 1);
  EXPECT_EQ(children(p), 2);
}

TEST_F(ContentsCallbacks, LayerAddedToAPagelessDocumentIsItsLastLine) {
  // The layer is inserted directly under the document, with no page between them.
  void* doc = loaded(named(DOC_CreateNewDocument(), "flat"));
  void* layer = DOC_CreateNewLayer(3, 3);
  OBJ_InsertObject(doc, doc, named(layer, "F1"));
  ASSERT_EQ(CFG_AddToWorkspace(doc), 0);
  const int32_t d = CFG_GetNumInWorkspace();
  showing(doc);
  // (the window may have given the document an edit layer of its own)
  const int32_t before = children(doc);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 18, 0), 1);
  EXPECT_EQ(children(doc), before + 1);
  EXPECT_EQ(data(d, 0, before).answer, 1);
  EXPECT_EQ(data(d, 0, before + 1).answer, 0);
}

TEST_F(ContentsCallbacks, ShowingAPageWithoutLayersFirstAddsOneOfTheConfiguredKind) {
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  // The preference is shared by the process. It is put back right after the command, before the
  // ASSERT that could end the case early.
  const int32_t kept = prefs->newLayerType;
  prefs->newLayerType = 5;
  void* a = page("A", {3});
  void* b = page("B", {});
  const int32_t d = document("doc", {a, b});
  showing(a);
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 1, 0), 1);
  prefs->newLayerType = kept;
  ASSERT_GE(children(b), 1);
  // Property 106 is the layer's type, which has to be the 5 set above and not the 3 of the other
  // page's layer.
  EXPECT_EQ(TSL_GetProperty(OBJ_GetFirstChild(b), 106), 5);
}

TEST_F(ContentsCallbacks, EditMakesTheLayerActiveAndColourSetsItsIndex) {
  void* p = page("P", {3, 1});
  const int32_t d = document("doc", {p});
  DocwinData* w = showing(p);
  void* vector = OBJ_GetFirstChild(p);
  void* raster = OBJ_GetNextSibling(vector);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 14, 0), 1);
  // View property 18 holds the page's active vector layer and 19 the active raster layer.
  EXPECT_EQ(reinterpret_cast<void*>(TSL_GetViewProperty(w, p, 18)), vector);
  uint32_t status[2] = {};
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 0, status), 1);
  EXPECT_EQ(status[0] & 0x008u, 0x008u);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 1, 14, 0), 1);
  EXPECT_EQ(reinterpret_cast<void*>(TSL_GetViewProperty(w, p, 19)), raster);
  // Making the raster layer active clears the active vector layer, so at most one of the two is
  // set after this step.
  EXPECT_EQ(TSL_GetViewProperty(w, p, 18), 0);
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 1, status), 1);
  // 0x022 joins 0x002, which a raster line has anyway, with 0x020 for being active; an active
  // vector layer shows 0x008 instead.
  EXPECT_EQ(status[0] & 0x022u, 0x022u);
  // Colours of the table: white is index 15, "Standard" 254 on a vector
  // layer; the status shows the index back as the table's.
  uint32_t colour = 0xFFFFFF;
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 23, reinterpret_cast<intptr_t>(&colour)), 1);
  EXPECT_EQ(TSL_GetViewProperty(w, vector, 8), 15);
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 0, status), 1);
  EXPECT_EQ(static_cast<int32_t>(status[1]), 1);
  colour = 0x8000000;
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 23, reinterpret_cast<intptr_t>(&colour)), 1);
  EXPECT_EQ(TSL_GetViewProperty(w, vector, 8), 254);
  ASSERT_EQ(IMG_GetContentsStatus(d, 0, 0, status), 1);
  EXPECT_EQ(static_cast<int32_t>(status[1]), 0);
}

TEST_F(ContentsCallbacks, InsertOnALayerLineTakesThePlaceOfTheLine) {
  void* p = page("P", {3, 3, 3});
  const int32_t d = document("doc", {p});
  showing(p);
  void* second = OBJ_GetNthChild(p, 1);
  const int32_t before = children(p);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 1, 4, 0), 1);
  EXPECT_EQ(children(p), before + 1);
  void* inserted = OBJ_GetNthChild(p, 1);
  EXPECT_NE(inserted, second);
  EXPECT_EQ(OBJ_GetNextSibling(inserted), second);
}

TEST_F(ContentsCallbacks, SaveAsRefusesAnEmptyPage) {
  const int32_t d = document("doc", {page("A", {3}), page("B", {})});
  // Page 2 has no layers, so there is nothing to save and the answer is -1, without a file chooser
  // being needed.
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 25, 0), -1);
}

TEST_F(ContentsCallbacks, MovingPagesAmongTheirSiblings) {
  void* a = page("A", {3});
  void* b = page("B", {3});
  void* c = page("C", {3});
  const int32_t d = document("doc", {a, b, c});
  struct Case {
    int32_t page;
    int32_t direction;
    std::vector<void*> order;
  };
  // The rows run one after another on the same document, each starting from the order the previous
  // row left. Direction 0 moves up, 1 down, 2 to the front and 3 to the end. After {b, a, c},
  // moving page 1 down gives {a, b, c}; sending page 1 to the end gives {b, c, a}, and bringing
  // page 3 to the front restores {a, b, c}. Moving up from the first place or down from the last
  // changes nothing but still answers 1.
  const std::vector<Case> cases = {
      {2, 0, {b, a, c}}, {1, 0, {b, a, c}}, {1, 1, {a, b, c}}, {1, 3, {b, c, a}}, {3, 2, {a, b, c}}, {3, 1, {a, b, c}}};
  for (const Case& k : cases) {
    int32_t direction = k.direction;
    EXPECT_EQ(IMG_ContentsCommand(d, k.page, 0, 8, reinterpret_cast<intptr_t>(&direction)), 1);
    std::vector<void*> order;
    for (void* x = OBJ_GetFirstChild(root(d)); x != nullptr; x = OBJ_GetNextSibling(x)) order.push_back(x);
    EXPECT_EQ(order, k.order) << k.page << " " << k.direction;
  }
}

TEST_F(ContentsCallbacks, EveryTripleWithEveryCommandOverDocumentsInWindows) {
  void* p = page("P", {3, 1, 3});
  document("one", {p});
  void* a = page("A", {3});
  document("two", {a, page("B", {})});
  showing(p);
  showing(a);
  uint32_t word = 0;
  for (int32_t code = 0; code <= 28; ++code) {
    if (code == 3 || code == 12 || code == 13) continue;  // these change the tree the loop walks
    for (int32_t d = 0; d <= 3; ++d)
      for (int32_t pg = 0; pg <= 3; ++pg)
        for (int32_t l = 0; l <= 3; ++l) {
          // The word is the argument for each code, a direction for 8 and a colour for 23, so it
          // is reset to start each call from the same value.
          word = 0;
          const int32_t r = IMG_ContentsCommand(d, pg, l, code, reinterpret_cast<intptr_t>(&word));
          // -2: a layer's Save As chooser cancelled (the tests' chooser has no script)
          EXPECT_GE(r, code == 25 ? -2 : -1);
          EXPECT_LE(r, 1);
        }
  }
  img_SetContentsRouting(1);
  // The workspace can grow while the loop runs, so only a lower bound is checked.
  EXPECT_GE(CFG_GetNumInWorkspace(), 2);  // inserting on the root or a document line adds documents
}

TEST_F(ContentsCallbacks, CopiedLayerPastesOntoAnotherPageAndCutRemovesIt) {
  ASSERT_TRUE(clipboardFormats());
  void* a = page("A", {3, 3});
  void* b = page("B", {3});
  // Without this bit the cut below would leave the layer on its page.
  for (void* c = OBJ_GetFirstChild(a); c != nullptr; c = OBJ_GetNextSibling(c))
    static_cast<ElsData*>(c)->permissions |= 0x80000u;
  const int32_t d = document("doc", {a, b});
  showing(a);
  const int32_t onA = children(a);
  EXPECT_EQ(IMG_ContentsCommand(d, 1, 1, 12, 0), 1);
  // Code 24 asks whether there is something to paste: 1 after the copy, and 0 at the end once the
  // clipboard has been destroyed.
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 24, 0), 1);
  EXPECT_EQ(children(a), onA);
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 5, 0), 1);
  EXPECT_EQ(namedChildren(b, "AL2"), 1);
  // Cut: the copy is taken and the line goes.
  EXPECT_EQ(IMG_ContentsCommand(d, 1, 1, 13, 0), 1);
  EXPECT_EQ(children(a), onA - 1);
  EXPECT_EQ(namedChildren(a, "AL2"), 0);
  EXPECT_EQ(data(d, 1, 0).text, "AL1");
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 5, 0), 1);
  // The first paste is still on the page, so the second one, taken from the cut, makes two layers
  // of the same name.
  EXPECT_EQ(namedChildren(b, "AL2"), 2);
  // Cut on the first line of a page takes the whole page: the other page
  // remains as the entry's root.
  EXPECT_EQ(IMG_ContentsCommand(d, 1, 0, 13, 0), 1);
  EXPECT_EQ(root(d), b);
  EDT_DestroyInternalClipboard();
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 24, 0), 0);
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 5, 0), 0);
}

TEST_F(ContentsCallbacks, PasteOnTheDocumentLineAppendsAPage) {
  ASSERT_TRUE(clipboardFormats());
  void* a = page("A", {3});
  const int32_t d = document("doc", {a, page("B", {3})});
  DocwinData* w = showing(a);
  // Copying on the first line of a page takes the page as a whole, which is why the paste on the
  // document line can add it as a third page.
  ASSERT_EQ(IMG_ContentsCommand(d, 1, 0, 12, 0), 1);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 5, 0), 1);
  ASSERT_EQ(children(root(d)), 3);
  void* pasted = OBJ_GetNthChild(root(d), 2);
  // The window leaves page a and shows the pasted page.
  EXPECT_EQ(w->currentPage, pasted);
  EXPECT_EQ(namedChildren(pasted, "AL1"), 1);
  EDT_DestroyInternalClipboard();
}

TEST_F(ContentsCallbacks, TheDocumentLineOfAMultiPageDocumentIsNotCopied) {
  const int32_t d = document("doc", {page("A", {3}), page("B", {3})});
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 12, 0), 0);
  // The refused copy also leaves the clipboard empty, so there is nothing to paste.
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 24, 0), 0);
}

TEST_F(ContentsCallbacks, CopyingReopensTheSameToolWindows) {
  ASSERT_TRUE(clipboardFormats());
  // The tool windows need a real frame and its client window, which the other cases do without.
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  void* a = page("A", {3});
  const int32_t d = document("doc", {a});
  showing(a);
  ASSERT_EQ(img_ToggleMeasurementWindow(frame, img_GetMdiClient()), 1);
  ASSERT_EQ(img_ToggleSymbolWindow(frame, img_GetMdiClient()), 1);
  HWND before = COM_GetMeasurementWnd();
  HWND symbolsBefore = COM_GetSymbolWnd();
  ASSERT_NE(before, nullptr);
  ASSERT_NE(symbolsBefore, nullptr);
  // A caption of our own shows whether the palette is the same window.
  SetWindowText(symbolsBefore, "marked");
  ASSERT_EQ(COM_GetDetailWnd(), nullptr);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 12, 0), 1);
  pump();
  HWND after = COM_GetMeasurementWnd();
  EXPECT_NE(after, nullptr);
  EXPECT_TRUE(IsWindow(after));
  // The symbol palette was closed and opened again around the copy.
  HWND symbolsAfter = COM_GetSymbolWnd();
  EXPECT_NE(symbolsAfter, nullptr);
  EXPECT_TRUE(IsWindow(symbolsAfter));
  char caption[64] = {};
  GetWindowText(symbolsAfter, caption, sizeof caption);
  EXPECT_STREQ(caption, "Symbolen");
  // Tool windows that were not open before the copy are not opened by it.
  EXPECT_EQ(COM_GetDetailWnd(), nullptr);
  EXPECT_EQ(COM_GetLineWidthWnd(), nullptr);
  EXPECT_EQ(IMG_ContentsCommand(0, 0, 0, 24, 0), 1);
  EDT_DestroyInternalClipboard();
  // The palette is open at this point, so toggling closes it.
  ASSERT_EQ(img_ToggleSymbolWindow(frame, nullptr), 1);
  EXPECT_EQ(COM_GetSymbolWnd(), nullptr);
}

TEST_F(ContentsCallbacks, AddingAPageOnAMultiPageDocumentAppendsIt) {
  void* a = page("A", {3});
  const int32_t d = document("doc", {a, page("B", {3})});
  DocwinData* w = showing(a);
  EXPECT_EQ(IMG_ContentsCommand(d, 0, 0, 17, 0), 1);
  ASSERT_EQ(children(root(d)), 3);
  // The appended page is the third child, index 2, and the window switches to it.
  EXPECT_EQ(w->currentPage, OBJ_GetNthChild(root(d), 2));
  // Insert on a page line: a new empty page before it.
  EXPECT_EQ(IMG_ContentsCommand(d, 2, 0, 4, 0), 1);
  ASSERT_EQ(children(root(d)), 4);
  // The new page takes index 1, the place of the line it was inserted on, and the window follows
  // it there.
  EXPECT_EQ(w->currentPage, OBJ_GetNthChild(root(d), 1));
}

}  // namespace
