// The document clipboard (pages and layers kept in the process and marked
// on the clipboard), the picture a copy puts on the clipboard, the logging
// of clipboard failures, and placing a symbol.
#include <algorithm>
#include <cstring>

#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvexplat/clipboard.h"
#include "tools_fixture.h"

namespace {

using tarvex::test::CurrentDir;
using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Registers the private clipboard format for each test and afterwards clears what outlives a test:
// the held copy, an armed failure and the registered formats.
class Clipboard : public ToolTest {
 protected:
  // The product's formats are registered at system start.
  void SetUp() override {
    ToolTest::SetUp();
    MSG_SetProductName("Tarvex");
    ASSERT_NE(EGF_RegisterProprietaryClipboardFormat(), 0u);
  }
  void TearDown() override {
    // A copy left over from one test would change the results of the next, where
    // EDT_DestroyInternalClipboard tells by 1 or 0 whether one was held.
    EDT_DestroyInternalClipboard();
    plat_FailNextClipboardCall(0);
    egf_ResetClipboardFormats();
    ToolTest::TearDown();
  }

  // The bytes of the clipboard's CF_DIB, empty when it has none.
  static std::vector<uint8_t> dib() {
    std::vector<uint8_t> out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
      // The bytes are copied out while the clipboard is open. The handle stays the clipboard's
      // property, so it is unlocked but not freed.
      out.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  // Reads four bytes, lowest first: 28 00 00 00 gives 40. The index is not checked, so callers
  // make sure of the size beforehand.
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  }
  // The two bytes are widened to int before the shift, and the cast brings the result back to 16
  // bits: 18 00 gives 24.
  static uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
};

TEST_F(Clipboard, ALayerCopyPastesTheSamePageUntilAnotherProgramWrites) {
  // A layer is copied, but a page comes back: a node with this one layer as its single child.
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0);
  EXPECT_EQ(EDT_CanPasteDocumentFromClipboard(), 1);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(EDT_GetDocumentFromClipboard(&first), 0);
  ASSERT_EQ(EDT_GetDocumentFromClipboard(&second), 0);
  // Both calls give the same pointer, so a paste hands out the held page and does not make a copy
  // for each caller.
  EXPECT_EQ(first, second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(OBJ_GetClass(first), OBJCLASS_NODE);
  void* child = OBJ_GetFirstChild(first);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(OBJ_GetClass(child), OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetNextSibling(child), nullptr);

  // Another program's text takes the clipboard: the mark is gone although
  // the copy is still held.
  ASSERT_TRUE(plat_SetClipboardText("fremder Text"));
  EXPECT_EQ(EDT_CanPasteDocumentFromClipboard(), 0);
  // Starts as a non-null value so that the null found below must have been written by the failing
  // call.
  void* page = reinterpret_cast<void*>(1);
  EXPECT_EQ(EDT_GetDocumentFromClipboard(&page), -1);
  EXPECT_EQ(page, nullptr);
  // The foreign text took away the mark but not the copy, so the first call still finds one to
  // discard and the second does not.
  EXPECT_EQ(EDT_DestroyInternalClipboard(), 1);
  EXPECT_EQ(EDT_DestroyInternalClipboard(), 0);
}

TEST_F(Clipboard, APageCopyIsACopyOfItsSubtree) {
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, window_->currentPage), 0);
  void* page = nullptr;
  ASSERT_EQ(EDT_GetDocumentFromClipboard(&page), 0);
  ASSERT_NE(page, nullptr);
  // A different address shows that the window's own page was not handed out; the child shows that
  // the copy went below the page itself.
  EXPECT_NE(page, window_->currentPage);
  EXPECT_EQ(OBJ_GetClass(page), OBJCLASS_NODE);
  EXPECT_NE(OBJ_GetFirstChild(page), nullptr);
}

TEST_F(Clipboard, OnlyPagesAndLayersAreCopied) {
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0);
  // The window and a null pointer are both refused with -1, but only after the held copy is gone,
  // so a failed copy does not leave the earlier one in place.
  EXPECT_EQ(EDT_CopyDocumentToClipboard(window_, window_), -1);
  EXPECT_EQ(EDT_CopyDocumentToClipboard(window_, nullptr), -1);
  // The earlier copy was discarded.
  EXPECT_EQ(EDT_DestroyInternalClipboard(), 0);
}

TEST_F(Clipboard, ThePictureIsA24BitBottomUpDibThatImageMagickReads) {
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0);
  const std::vector<uint8_t> b = dib();
  // The header reads below index without a check and need all 40 bytes.
  ASSERT_GE(b.size(), 40u);
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwnd(), &client));
  const uint32_t width = static_cast<uint32_t>(client.right), height = static_cast<uint32_t>(client.bottom);
  ASSERT_GT(width, 0u);
  // Rows are padded to a multiple of four bytes. For a width of 5 this is 120 + 31 = 151, then 18,
  // then 4, then 16: fifteen bytes of pixels and one of padding.
  const uint32_t row = (width * 24 + 31) / 8 / 4 * 4;
  EXPECT_EQ(u32(b, 0), 40u);
  EXPECT_EQ(u32(b, 4), width);
  // A positive height is what marks a DIB as stored bottom row first.
  EXPECT_EQ(u32(b, 8), height);
  EXPECT_EQ(u16(b, 12), 1u);
  EXPECT_EQ(u16(b, 14), 24u);
  EXPECT_EQ(u32(b, 16), 0u);
  EXPECT_EQ(u32(b, 20), row * height);
  for (size_t at = 24; at < 40; ++at) EXPECT_EQ(b[at], 0) << at;
  // The pixels follow the header directly, since 24-bit pictures need no colour table.
  ASSERT_EQ(b.size(), 40u + size_t{row} * height);

  // The window's pixels, bottom row first.
  HDC dc = GetDC(hwnd());
  ASSERT_NE(dc, nullptr);
  // The two opposite corners would show a flipped or shifted picture; the third point lies near
  // the top, away from both edges.
  for (const POINT p : {POINT{0, 0}, POINT{LONG(width - 1), LONG(height - 1)}, POINT{LONG(width / 2), 3}}) {
    const COLORREF c = GetPixel(dc, p.x, p.y);
    // Window row 0 is the last row in the data. With a height of 100, a row of 16 bytes and the
    // point 2,3 the offset is 40 + 96 * 16 + 6 = 1582.
    const size_t at = 40 + size_t{height - 1 - uint32_t(p.y)} * row + size_t(p.x) * 3;
    // A DIB keeps blue first, then green, then red.
    EXPECT_EQ(b[at], GetBValue(c)) << p.x << "," << p.y;
    EXPECT_EQ(b[at + 1], GetGValue(c));
    EXPECT_EQ(b[at + 2], GetRValue(c));
  }
  ReleaseDC(hwnd(), dc);

  // With a file header in front it is a BMP file of the same size.
  TempDir dir("tarvex-clipdib");
  std::string file = "BM";
  const uint32_t total = 14 + static_cast<uint32_t>(b.size());
  // The rest of the 14-byte file header, lowest byte first: the file's size, a reserved zero and
  // the offset of the pixels, 54 = 14 + 40.
  for (uint32_t v : {total, 0u, 54u})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
  file.append(reinterpret_cast<const char*>(b.data()), b.size());
  const std::string path = dir.path() + "/copy.bmp";
  ASSERT_TRUE(tarvex::test::writeFile(path, file));
  const auto r = runTool({"/usr/bin/identify", "-format", "%m %w %h", path});
  ASSERT_EQ(r.status, 0);
  // BMP3 is ImageMagick's name for a BMP with the 40-byte header. The test needs the identify
  // program at this path.
  EXPECT_EQ(r.out, "BMP3 " + std::to_string(width) + " " + std::to_string(height));
}

TEST_F(Clipboard, FailedOpenEmptyAndCloseAreLoggedAndTheCopyIsStillHeld) {
  struct Case {
    int which;
    const char* text;
  };
  // The numbers choose which clipboard call fails: 1 opening, 2 emptying, 3 closing. The texts are
  // searched for byte by byte, so their umlauts must be encoded here as they are in the log.
  const Case cases[] = {{1, "Fehler beim Öffnen des Zwischenablage."},
                        {2, "Fehler beim Leeren des Zwischenablage."},
                        {3, "Fehler beim Schließen des Zwischenablage."}};
  for (const Case& c : cases) {
    // Each round gets its own folder and a fresh message state, so a text found in the log cannot
    // come from an earlier round.
    TempDir dir("tarvex-clipfail");
    CurrentDir cwd(dir.path());
    UserFolder user(dir.path());
    msg_ResetState();
    ASSERT_EQ(MSG_Login("tools.log", MSG_MODE_LOG), 0);
    plat_FailNextClipboardCall(c.which);
    // A clipboard failure is logged but does not fail the copy, because the page held in the
    // process does not depend on it.
    EXPECT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0) << c.which;
    MSG_Logout();
    // The log is read from TARVEX.LOG in the current folder, not from the name given to MSG_Login,
    // and after the logout.
    const std::string log = readFile("TARVEX.LOG");
    msg_ResetState();
    EXPECT_NE(log.find(c.text), std::string::npos) << c.which << log;
    EXPECT_EQ(EDT_DestroyInternalClipboard(), 1) << c.which;
    // The clipboard works again afterwards.
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.which;
    CloseClipboard();
  }
}

// Symbol data of an element, put on the clipboard as another instance of
// the program would, pastes as a new page with one vector layer holding it.
TEST_F(Clipboard, SymbolDataOfAnotherInstancePastesAsAPage) {
  LineElement l{};
  l.hdr.type = ELT_LINE;
  // Element coordinates count 4096 to a work unit, so this line runs from 10,10 to 50,30.
  l.start = MplPoint{4096 * 10, 4096 * 10};
  l.end = MplPoint{4096 * 50, 4096 * 30};
  // The line's bounding box is worked out before the line is put into the layer.
  EGF_CalcLineMer(&l.hdr, map());
  ElementRecord* line = EEL_PutLine(desc_->root, &l, nullptr);
  ASSERT_NE(line, nullptr);
  void* symbol = edt_SymbolData(layer_, line);
  ASSERT_NE(symbol, nullptr);
  ASSERT_GT(GlobalSize(symbol), 0u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // Once SetClipboardData succeeds the memory belongs to the system, so the test must not free it.
  ASSERT_NE(SetClipboardData(EGF_GetProprietaryClipboardFormat(), symbol), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(edt_BestPasteFormat(), static_cast<int32_t>(EGF_GetProprietaryClipboardFormat()));
  EXPECT_EQ(EDT_CanPasteDocumentFromClipboard(), 1);
  void* page = nullptr;
  // Nothing was copied through EDT_CopyDocumentToClipboard in this test, so the page must have
  // been built from the symbol data.
  ASSERT_EQ(EDT_GetDocumentFromClipboard(&page), 0);
  ASSERT_NE(page, nullptr);
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(OBJ_GetNextSibling(layer), nullptr);
  EXPECT_EQ(EEL_CountAllObjects(layer), 1);
  // Damaged symbol data gives no page.
  const char junk[] = "EIF not a symbol";
  // The clipboard takes memory handles allocated as moveable.
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, sizeof junk);
  std::memcpy(GlobalLock(bad), junk, sizeof junk);
  GlobalUnlock(bad);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(EGF_GetProprietaryClipboardFormat(), bad), nullptr);
  ASSERT_TRUE(CloseClipboard());
  page = reinterpret_cast<void*>(1);
  EXPECT_EQ(EDT_GetDocumentFromClipboard(&page), -1);
  EXPECT_EQ(page, nullptr);
}

TEST_F(Clipboard, TheBestPasteFormatComesFromTheListOfFour) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // The results follow GetPriorityClipboardFormat: 0 for an empty clipboard, -1 when it holds none
  // of the listed formats, otherwise the format's number.
  EXPECT_EQ(edt_BestPasteFormat(), 0);
  EXPECT_EQ(edt_RasterPastePossible(), 0);
  ASSERT_TRUE(plat_SetClipboardText("Text"));
  EXPECT_EQ(edt_BestPasteFormat(), CF_TEXT);
  // Plain text counts as something that can be pasted as raster.
  EXPECT_EQ(edt_RasterPastePossible(), 1);
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0);
  EXPECT_EQ(edt_BestPasteFormat(), CF_DIB);
  // Only a format none of the four is: -1.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 4);
  // The four bytes are left unset, since it is the presence of the format that counts here, not
  // its contents.
  ASSERT_NE(SetClipboardData(RegisterClipboardFormat("Fremdes Format"), other), nullptr);
  CloseClipboard();
  EXPECT_EQ(edt_BestPasteFormat(), -1);
  EXPECT_EQ(edt_RasterPastePossible(), 0);
}

// A symbol layer of the page holding three lines from its origin (work
// units 0..20 by 0..20), made the window's edit layer again.
class Symbols : public Clipboard {
 protected:
  void SetUp() override {
    Clipboard::SetUp();
    ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 3), 0);
    // The new layer is the page's last child. The check after it makes sure that the fixture's own
    // layer was not taken for the symbol.
    symbol_ = DOC_GetLastUndeletedChild(window_->currentPage);
    ASSERT_NE(symbol_, layer_);
    // Property 18 of the view holds the edit layer. It is set back so that drawing goes to layer_
    // and not into the symbol.
    DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
    EdtDesc* s = eel_GetEdtDesc(symbol_);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) {
      LineElement l{};
      l.hdr.type = ELT_LINE;
      // The three lines lie at heights 0, 10 and 20, each 20 units long.
      l.start = MplPoint{0, i * 4096 * 10};
      l.end = MplPoint{4096 * 20, i * 4096 * 10};
      EGF_CalcLineMer(&l.hdr, map());
      ASSERT_NE(EEL_PutLine(s->root, &l, nullptr), nullptr);
      // The root's box is set by hand to cover all three lines.
      s->root->mer = Mer{0, 4096 * 20, 0, 4096 * 20};
    }
    session_ = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
    ASSERT_NE(session_, nullptr);
    session_->activeSymbolLayer = symbol_;
  }
  void TearDown() override {
    // The preferences are shared, so the pointer is cleared before the base takes the layer away.
    // SetUp may have stopped at a failed ASSERT before session_ was set, hence the test for null.
    if (session_ != nullptr) session_->activeSymbolLayer = nullptr;
    Clipboard::TearDown();
  }
  // The work point of a window point.
  MplPoint workOf(POINT p) const {
    // Window points go through display coordinates to reach work units; there is no direct step
    // here.
    MplPoint disp{}, work{};
    MPL_PT_WINtoDISP(&p, &disp);
    MPL_PT_DISPtoWORK(&disp, &work, map());
    return work;
  }
  void* symbol_ = nullptr;
  SessionPrefs* session_ = nullptr;
};

TEST_F(Symbols, TheSymbolToolPlacesTheSymbolsOriginAtTheReleasePoint) {
  ASSERT_EQ(command(window_, 1248), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 2);
  const int undo = undoCount();
  const size_t before = elements().size();
  const uint32_t state = accessState();
  const POINT release = windowPointOfWork(60, 40);
  // Press and release lie far apart, so the checks below can tell that the release point decides
  // the place.
  drag(window_, windowPointOfWork(10, 10), {windowPointOfWork(30, 30), release});
  ASSERT_EQ(elements().size(), before + 1);
  EXPECT_EQ(undoCount(), undo + 1);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_NE(accessState(), state) << "the layer is marked modified";
  Mer m{};
  EEL_GetObjectMer(elements().back(), &m, map());
  // The release point is converted back instead of comparing with 60,40, since window points are
  // whole pixels and may not hit that place exactly.
  const MplPoint at = workOf(release);
  EXPECT_NEAR(m.xmin / 4096.0, at.x, 2.0);
  // The smaller of the two is taken, so the check holds whichever way round the box's y values
  // are.
  EXPECT_NEAR(std::min(m.ymin, m.ymax) / 4096.0, at.y, 2.0);
  // The window is as it was before the press: the outline was taken away
  // (the placed copy is drawn, so only the count is checked here).
}

TEST_F(Symbols, EscapeDuringTheDragPlacesNothing) {
  ASSERT_EQ(command(window_, 1248), 0);
  const size_t before = elements().size();
  const POINT a = windowPointOfWork(10, 10), b = windowPointOfWork(40, 40);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  EXPECT_EQ(tool()->actionInProgress, 1);
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  proc(window_, WM_CHAR, 27, 0);
  EXPECT_EQ(tool()->actionInProgress, 0);
  // The button still goes up after Escape, and this late release must not place the symbol either.
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_EQ(elements().size(), before);
}

TEST_F(Symbols, WithoutAnActiveSymbolPressesAreIgnored) {
  session_->activeSymbolLayer = nullptr;
  // The tool can be chosen without a symbol; it is the press that then starts nothing.
  ASSERT_EQ(command(window_, 1248), 0);
  const size_t before = elements().size();
  drag(window_, windowPointOfWork(10, 10), {windowPointOfWork(40, 40)});
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_EQ(elements().size(), before);
}

TEST_F(Symbols, APlacedSymbolIsOneElementWithOneUndoItemAtThePoint) {
  void* symbol = symbol_;
  const int undo = undoCount();
  const size_t before = elements().size();
  // The place is given in element coordinates, so this is the point 50,30 in work units. The
  // tolerance of 4096 below is one unit.
  ElementRecord* placed = EDT_PlaceSymbol(window_, layer_, symbol, 4096 * 50, 4096 * 30);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(elements().size(), before + 1);
  EXPECT_EQ(undoCount(), undo + 1);
  EXPECT_EQ(desc_->dirty, 1);
  // A placed element counts as new and must not carry the modified flag as well.
  EXPECT_EQ(placed->flags & (ELF_NEW | ELF_MODIFIED), ELF_NEW);
  Mer m{};
  EEL_GetObjectMer(placed, &m, map());
  EXPECT_NEAR(m.xmin, 4096 * 50, 4096);
  EXPECT_NEAR(m.ymin, 4096 * 30, 4096);
  // In measuring mode nothing is placed.
  tool()->measuring = 1;
  EXPECT_EQ(EDT_PlaceSymbol(window_, layer_, symbol, 0, 0), nullptr);
  tool()->measuring = 0;
  EXPECT_EQ(EDT_PlaceSymbol(window_, nullptr, symbol, 0, 0), nullptr);
  EXPECT_EQ(EDT_PlaceSymbol(window_, layer_, nullptr, 0, 0), nullptr);
  // The three refused calls must not have added an undo item.
  EXPECT_EQ(undoCount(), undo + 1);
}

// With the hotspot command and the symbol shape the symbol tool places a
// hotspot group holding a copy of the symbol where the button is released.
TEST_F(Symbols, ASymbolHotspotHoldsTheSymbolAtTheReleasePointWithOneUndoItem) {
  ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
  // layer_ and desc_ are moved to the new layer, on which the rest of the test works.
  layer_ = DOC_GetLastUndeletedChild(window_->currentPage);
  DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
  desc_ = eel_GetEdtDesc(layer_);
  ASSERT_NE(desc_, nullptr);
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  auto* global = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(prefs, nullptr);
  ASSERT_NE(global, nullptr);
  const ToolHotspot saved = prefs->hotspot, savedGlobal = global->hotspot;
  // The shape is set in the layer's own defaults, while the question for the hotspot's data is
  // switched off in the global ones.
  prefs->hotspot.tool = 2;
  global->hotspot.dataPrompt = 0;
  ASSERT_EQ(command(window_, 1249), 0);
  const int32_t sketchType = tool()->sketch.hdr.type;
  const int undo = undoCount();
  const size_t before = elements().size();
  const uint32_t state = accessState();
  const POINT release = windowPointOfWork(70, 50);
  drag(window_, windowPointOfWork(10, 10), {windowPointOfWork(40, 30), release});
  // Both sets of preferences are put back before the ASSERTs below, which could leave the test
  // early.
  prefs->hotspot = saved;
  global->hotspot = savedGlobal;
  EXPECT_EQ(sketchType, 102);
  EXPECT_EQ(tool()->actionInProgress, 0);
  ASSERT_EQ(elements().size(), before + 1);
  EXPECT_EQ(undoCount(), undo + 1) << "one undo item for the whole hotspot";
  EXPECT_NE(accessState(), state) << "the layer is marked modified";
  ElementRecord* placed = elements().back();
  ASSERT_EQ(placed->type, ELT_GROUP);
  // The hotspot group holds two children: first a group with the symbol's drawing, then the
  // hotspot's data record.
  ElementRecord* copy = reinterpret_cast<GroupElement*>(placed)->firstChild;
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->type, ELT_GROUP) << "the symbol's drawing";
  EXPECT_EQ(reinterpret_cast<GroupElement*>(copy)->groupFlags & 0x20u, 0u) << "the copy is no master";
  int lines = 0;
  for (ElementRecord* e = reinterpret_cast<GroupElement*>(copy)->firstChild; e != nullptr; e = e->next)
    lines += e->type == ELT_LINE ? 1 : 0;
  // The same three lines that SetUp put into the symbol layer.
  EXPECT_EQ(lines, 3);
  ASSERT_NE(copy->next, nullptr);
  EXPECT_EQ(copy->next->type, ELT_HOTSPOT_DATA);
  Mer m{};
  // The copy is measured and not the whole hotspot, so that the data record has no part in the
  // box.
  EEL_GetObjectMer(copy, &m, map());
  const MplPoint at = workOf(release);
  EXPECT_NEAR(m.xmin / 4096.0, at.x, 2.0);
  EXPECT_NEAR(std::min(m.ymin, m.ymax) / 4096.0, at.y, 2.0);
}

}  // namespace

namespace {

TEST_F(Clipboard, AnIconHotspotIsPlacedByAClickWithOneUndoItem) {
  // Hotspots go on a layer of kind 8.
  ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
  layer_ = DOC_GetLastUndeletedChild(window_->currentPage);
  DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
  desc_ = eel_GetEdtDesc(layer_);
  ASSERT_NE(desc_, nullptr);
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  ASSERT_NE(prefs, nullptr);
  auto* global = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(global, nullptr);
  const ToolHotspot saved = prefs->hotspot, savedGlobal = global->hotspot;
  // Value 24 gives an icon sketch, type 101, where value 2 in the symbol test gave type 102.
  prefs->hotspot.tool = 24;
  global->hotspot.dataPrompt = 0;  // no question for the hotspot's data
  ASSERT_EQ(command(window_, 1249), 0);
  EXPECT_EQ(tool()->sketch.hdr.type, 101);
  const int undo = undoCount();
  const size_t before = elements().size();
  const POINT p = windowPointOfWork(50, 50);
  // The button goes down and up at the same point without a move; for an icon that is enough.
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
  EXPECT_EQ(tool()->actionInProgress, 1);
  proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  prefs->hotspot = saved;
  global->hotspot = savedGlobal;
  EXPECT_EQ(tool()->actionInProgress, 0);
  ASSERT_EQ(elements().size(), before + 1);
  EXPECT_EQ(undoCount(), undo + 1);
  ElementRecord* placed = elements().back();
  ASSERT_EQ(placed->type, ELT_GROUP);
  ElementRecord* icon = reinterpret_cast<GroupElement*>(placed)->firstChild;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->type, 101);
  // The whole-number division drops the fraction of a unit, which the tolerance of 2 below allows
  // for.
  const MplPoint work{reinterpret_cast<IconElement*>(icon)->position.x / 4096,
                      reinterpret_cast<IconElement*>(icon)->position.y / 4096};
  EXPECT_NEAR(work.x, 50, 2);
  EXPECT_NEAR(work.y, 50, 2);
}

}  // namespace
