// The raster cut, copy and paste tools on a scanned page (a bilevel page
// written as G4 by libtiff's tiffcp): areas cut and copied to the
// clipboard, the selection cut and copied, and pastes of texts, pictures
// and elements placed with the paste tool.
#include <cstring>

#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex17.h"
#include "tarvexplat/clipboard.h"
#include "tools_fixture.h"

namespace {

using tarvex::test::CurrentDir;
using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Fixture that puts a scanned page under an edit layer. The tests drive the tools through
// command() and drag(), then read the outcome from the clipboard, from the edit layer's elements
// and from the tool state. The clipboard is shared by all these tests, so it is emptied before
// each one.
class RasterTools : public ToolTest {
 protected:
  // Calls ViewTest::SetUp directly instead of the setup of its own base class ToolTest, and so has
  // to fill window_, layer_ and desc_ itself, in that order: the layer is added to the window and
  // the descriptor is read from the layer.
  void SetUp() override {
    ViewTest::SetUp();
    edt_ResetState();
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
    // A white page with a black bar, made by ImageMagick uncompressed and
    // written as G4 by tiffcp.
    const std::string plain = dir_ / "plain.tif", g4 = dir_ / "scan.tif";
    // The -monochrome and -depth 1 options matter for the next step, because G4 can code bilevel
    // pictures only.
    ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw",
                       "rectangle 40,40 120,60", "-monochrome", "-depth", "1", "-compress", "None", plain})
                  .status,
              0);
    ASSERT_EQ(runTool({"/usr/bin/tiffcp", "-c", "g4", plain, g4}).status, 0);
    const auto ws = openWindows(open(g4));
    ASSERT_EQ(ws.size(), 1u);
    window_ = ws[0];
    layer_ = addEditLayer(window_);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    MSG_SetProductName("Tarvex");
    // Has to come before any use of product(): clip() gives an empty vector for format 0, so a
    // test that expects the format to be absent would pass without having looked.
    ASSERT_NE(EGF_RegisterProprietaryClipboardFormat(), 0u);
    emptyClipboard();
    plat_DriverRunUntilIdle();
  }
  // Runs even when an assertion stopped SetUp or the test half way. An ordered clipboard failure
  // that no call used up would otherwise hit the next test, and the clipboard state goes before
  // the base class takes down the window.
  void TearDown() override {
    EDT_DestroyInternalClipboard();
    plat_FailNextClipboardCall(0);
    egf_ResetClipboardFormats();
    ToolTest::TearDown();
  }

  static void emptyClipboard() {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  // The bytes of one clipboard format, empty when it is not there.
  static std::vector<uint8_t> clip(UINT format) {
    std::vector<uint8_t> out;
    // A clipboard that cannot be opened also reads as empty, so an empty result alone does not
    // tell which of the cases it was.
    if (format == 0 || !OpenClipboard(nullptr)) return out;
    // The handle stays the clipboard's property: it is not freed here, and its bytes are copied
    // out before the clipboard is closed.
    if (HANDLE h = GetClipboardData(format)) {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
      // GlobalSize may give more than was asked for at allocation, so the copy can have extra
      // bytes at its end. Callers that want a string must stop at the terminator.
      if (p != nullptr) out.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  static UINT product() { return EGF_GetProprietaryClipboardFormat(); }

  // A visible text element at a work point of the edit layer.
  ElementRecord* putText(const char* text, int32_t x, int32_t y) {
    TextElement t{};
    t.hdr.type = ELT_TEXT;
    t.hdr.flags = ELF_VISIBLE;
    // Element coordinates are fixed-point with 4096 units to one work unit: x = 50 is stored as
    // 204800.
    t.position = MplPoint{x * 4096, y * 4096};
    t.text = const_cast<char*>(text);
    t.attr = static_cast<const ToolPrefs*>(desc_->defaults)->text;
    // The extent depends on the position, the text and the attributes, so it is worked out only
    // after these are set and before the element is stored.
    EGF_CalcTextMer(&t.hdr, map());
    return EEL_PutText(desc_->root, &t, nullptr);
  }
  // The layer to store in is a parameter because one test fills a second layer. The extent is
  // still computed with the map of the test's window.
  ElementRecord* putLine(EdtDesc* desc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    LineElement l{};
    l.hdr.type = ELT_LINE;
    l.start = MplPoint{x0 * 4096, y0 * 4096};
    l.end = MplPoint{x1 * 4096, y1 * 4096};
    EGF_CalcLineMer(&l.hdr, map());
    return EEL_PutLine(desc->root, &l, nullptr);
  }
  // A rectangle area drawn with the cut or copy command (the rectangle
  // shape of the area tools).
  void area(int32_t id, POINT a, POINT b) {
    // The shape is read from the preferences when the command selects the tool, so it must be set
    // first. It stays set for later commands of the same test.
    auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
    prefs->cutCopy.tool = 3;
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
    // fails at its own checks.
    ASSERT_EQ(command(window_, id), 0);
    ASSERT_EQ(tool()->sketch.hdr.type, 65);
    drag(window_, a, {b});
  }
  // The top-level elements of the pasted layer.
  std::vector<ElementRecord*> pasted() const {
    std::vector<ElementRecord*> out;
    // Without a pasted layer the result is empty rather than a failure. Only siblings under the
    // root are listed, so a caller that wants the members of a group has to go down itself.
    EdtDesc* d = tool()->pastedLayer != nullptr ? eel_GetEdtDesc(tool()->pastedLayer) : nullptr;
    if (d == nullptr || d->root == nullptr) return out;
    for (ElementRecord* e = d->root->firstChild; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }
  ToolTemplate* tool() const { return window_->toolTemplate; }
  void* rasterLayer() const {
    return reinterpret_cast<void*>(DOC_GetViewProperty(window_, window_->currentPage, 19));
  }
};

// A cut does not change the raster: it stores the drawn area as a new element on the edit layer,
// with one undo item, and puts the content on the clipboard in three formats. The test checks the
// layer first, then each format, then pastes the result.
TEST_F(RasterTools, ARectangleCutPutsRasterPictureAndTextsOnTheClipboardAndLeavesACutElement) {
  // A text inside the area and one outside it.
  ASSERT_NE(putText("Maß", 50, 50), nullptr);
  ASSERT_NE(putText("draußen", 150, 150), nullptr);
  void* raster = rasterLayer();
  ASSERT_NE(raster, nullptr);
  // Kept to compare the pointer after the cut. This shows that the raster's data object was not
  // exchanged; it does not compare pixels.
  void* rasterData = static_cast<ElsData*>(raster)->dataObject;
  const size_t before = elements().size();
  const int undo = undoCount();
  // The area spans 200 by 120 work units. The text at 50,50 starts inside it, the one at 150,150
  // lies below its lower edge of 140.
  area(1077, windowPointOfWork(20, 20), windowPointOfWork(220, 140));
  // The select tool is active again.
  EXPECT_EQ(tool()->toolCommand, 1284);
  ASSERT_EQ(elements().size(), before + 1);
  ElementRecord* cut = elements().back();
  EXPECT_EQ(cut->type, 65);
  // Masking with all three flags and comparing with one demands that ELF_NEW is set and that the
  // other two are clear.
  EXPECT_EQ(cut->flags & (ELF_NEW | ELF_MODIFIED | ELF_MASK), ELF_NEW);
  EXPECT_EQ(undoCount(), undo + 1);
  // The raster itself is unchanged.
  EXPECT_EQ(static_cast<ElsData*>(raster)->dataObject, rasterData);

  const std::vector<uint8_t> dib = clip(CF_DIB);
  // 40 bytes are the size of a BITMAPINFOHEADER. Byte 14 is the low byte of its bit count, so the
  // next check asks for 24 bits per pixel, and this one keeps the index in range.
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(dib[14], 24);
  // Only the text inside the area, as the element holds it.
  const std::vector<uint8_t> text = clip(CF_TEXT);
  ASSERT_FALSE(text.empty());
  // strnlen bounds the search by the block, so a missing terminator cannot make it read on, and
  // spare bytes after the terminator are left out.
  const std::string taken(reinterpret_cast<const char*>(text.data()), strnlen(reinterpret_cast<const char*>(text.data()), text.size()));
  EXPECT_NE(taken.find("Maß"), std::string::npos) << taken;
  EXPECT_EQ(taken.find("draußen"), std::string::npos) << taken;
  const std::vector<uint8_t> symbol = clip(product());
  ASSERT_FALSE(symbol.empty());

  // The symbol data holds the raster under the area: it pastes as a paste
  // element of the area's size (the cut group keeps the masked shape too).
  ASSERT_EQ(command(window_, 1079), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 12);
  std::vector<PasteElement*> pastes;
  for (ElementRecord* e : pasted()) {
    // The paste element sits one level down, inside a group of the pasted layer, so top-level
    // elements of other types are passed over.
    if (e->type != ELT_GROUP) continue;
    for (ElementRecord* c = reinterpret_cast<GroupElement*>(e)->firstChild; c != nullptr; c = c->next)
      if (c->type == ELT_PASTE) pastes.push_back(reinterpret_cast<PasteElement*>(c));
  }
  ASSERT_EQ(pastes.size(), 1u);
  ASSERT_NE(pastes[0]->raster, nullptr);
  // 220 - 20 gives 200 and 140 - 20 gives 120. The tolerance of 3 pixels takes up the rounding
  // between work points, whole window points and raster pixels.
  EXPECT_NEAR(RSL_GetWidth(pastes[0]->raster), 200, 3);
  EXPECT_NEAR(RSL_GetLength(pastes[0]->raster), 120, 3);
}

// The texts of an area whose edge runs through a text keep whole
// characters: what the area holds is valid UTF-8 wherever the edge lies.
TEST_F(RasterTools, TheTextOfAnAreaKeepsWholeCharacters) {
  // Eight characters of two bytes each, so a text cut after an odd number of bytes would split one
  // of them.
  ElementRecord* t = putText("\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84", 40, 60);
  ASSERT_NE(t, nullptr);
  Mer m{};
  EEL_GetObjectMer(t, &m, map());
  ASSERT_NE(m.xmin, EEL_MER_EMPTY);
  auto validUtf8 = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      // The lead byte gives the length of the character: 0xC3 & 0xE0 is 0xC0, so n is 2. A
      // continuation byte in lead position, such as 0x84, matches no pattern and gives 0, which
      // the next line rejects together with a character cut off at the end.
      const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  };
  int texts = 0;
  for (int step = 1; step < 64; ++step) {
    // Moves the right edge through the text in 64ths of its width; step 32 lies in the middle. The
    // difference is widened to 64 bits before it is multiplied, so large coordinates do not
    // overflow.
    const int32_t edge = static_cast<int32_t>(m.xmin + (int64_t{m.xmax} - m.xmin) * step / 64);
    // One work unit of margin on the left, top and bottom leaves the right edge as the only one
    // that runs through the text.
    const Mer area{m.xmin - 4096, edge, m.ymin - 4096, m.ymax + 4096};
    void* block = edt_AreaText(window_, &area);
    // No block means that the area took in no character, as may happen while the edge is still
    // near the start of the text.
    if (block == nullptr) continue;
    ++texts;
    const std::string text(static_cast<const char*>(GlobalLock(block)));
    GlobalUnlock(block);
    // The block belongs to the caller, so each round frees it after copying the string.
    GlobalFree(block);
    EXPECT_TRUE(validUtf8(text)) << step << " " << text;
  }
  // Keeps the test from passing with nothing checked if every step were skipped.
  EXPECT_GT(texts, 0);
}

// The drawn area, 30,30 to 130,70, encloses the black bar at 40,40 to 120,60. Unlike the cut, the
// copy adds neither an element nor an undo item.
TEST_F(RasterTools, ACopyLeavesTheLayerUnchanged) {
  const size_t before = elements().size();
  const int undo = undoCount();
  area(1078, windowPointOfWork(30, 30), windowPointOfWork(130, 70));
  EXPECT_EQ(elements().size(), before);
  EXPECT_EQ(undoCount(), undo);
  EXPECT_EQ(desc_->dirty, 0);
  EXPECT_FALSE(clip(product()).empty());
  EXPECT_FALSE(clip(CF_DIB).empty());
  EXPECT_TRUE(clip(CF_TEXT).empty()) << "no text inside the area";
}

// The cut element and the clipboard are independent: whichever clipboard call fails, the failure
// is logged and the element is still stored. Opening, emptying and closing fail in turn.
TEST_F(RasterTools, ACutStoresItsElementWhenTheClipboardFails) {
  struct Case {
    int which;
    const char* text;
  };
  const Case cases[] = {{1, "Fehler beim Öffnen des Zwischenablage."},
                        {2, "Fehler beim Leeren des Zwischenablage."},
                        {3, "Fehler beim Schließen des Zwischenablage."}};
  for (const Case& c : cases) {
    // Each case runs in a folder of its own, so a message logged by an earlier case cannot satisfy
    // the search.
    TempDir dir("tarvex-rastercut");
    CurrentDir cwd(dir.path());
    UserFolder user(dir.path());
    msg_ResetState();
    ASSERT_EQ(MSG_Login("tools.log", MSG_MODE_LOG), 0);
    const size_t before = elements().size();
    // Ordered right before the gesture, so that no clipboard call of the test itself uses up the
    // failure.
    plat_FailNextClipboardCall(c.which);
    area(1077, windowPointOfWork(30, 30), windowPointOfWork(130, 70));
    MSG_Logout();
    // The messages are read from TARVEX.LOG in the current folder, although MSG_Login was given
    // another name. The logout comes first so that logging has ended before the file is read.
    const std::string log = readFile("TARVEX.LOG");
    msg_ResetState();
    EXPECT_NE(log.find(c.text), std::string::npos) << c.which << log;
    ASSERT_EQ(elements().size(), before + 1) << c.which;
    EXPECT_EQ(elements().back()->type, 65) << c.which;
    // A failed call must not leave the clipboard blocked for the next user, so opening it has to
    // work after every case.
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.which;
    CloseClipboard();
  }
}

TEST_F(RasterTools, NoUsableFormatLogsAndShowsAndSelectsNoTool) {
  TempDir dir("tarvex-pastenone");
  CurrentDir cwd(dir.path());
  UserFolder user(dir.path());
  msg_ResetState();
  ASSERT_EQ(MSG_Login("tools.log", MSG_MODE_LOG), 0);
  const int boxes = plat_MessageBoxCount();
  // Text is there, but another window holds the clipboard: no data.
  ASSERT_TRUE(plat_SetClipboardText("Text"));
  // Failure 1 hits the opening, as in the table of the cut test. It covers one call only and is
  // therefore ordered again before the second paste.
  plat_FailNextClipboardCall(1);
  // The command answers 0 even though no paste is prepared; only the sketch type, the tool and the
  // pasted layer tell the difference.
  ASSERT_EQ(command(window_, 1079), 0);
  MSG_Logout();
  const std::string log = readFile("TARVEX.LOG");
  msg_ResetState();
  EXPECT_NE(log.find("Einfüge-Datenformat nicht unterstützt."), std::string::npos) << log;
  // Shown to the user as well.
  plat_FailNextClipboardCall(1);
  ASSERT_EQ(command(window_, 1079), 0);
  ASSERT_GT(plat_MessageBoxCount(), boxes);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Einfüge-Datenformat nicht unterstützt."),
            std::string::npos);
  EXPECT_NE(tool()->sketch.hdr.type, 12);
  EXPECT_NE(tool()->toolCommand, 1079);
  EXPECT_EQ(tool()->pastedLayer, nullptr);

  // A picture that does not load is no paste either.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // 40 bytes of header and 20 bytes after it. The zero fill leaves the compression and the colour
  // count at 0, so the width is the only field that does not fit.
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 60);
  auto* p = static_cast<uint8_t*>(GlobalLock(bad));
  p[0] = 40;
  // Little-endian 0x7FFFFFFF, or 2147483647 pixels. At 3 bytes each a single row would need over 6
  // GB, against the 20 bytes there are.
  p[4] = 0xFF, p[5] = 0xFF, p[6] = 0xFF, p[7] = 0x7F;  // width far beyond the block
  p[8] = 1, p[12] = 1, p[14] = 24;
  GlobalUnlock(bad);
  // Once this succeeds the clipboard owns the block, so the test does not free it.
  ASSERT_NE(SetClipboardData(CF_DIB, bad), nullptr);
  CloseClipboard();
  ASSERT_EQ(command(window_, 1079), 0);
  EXPECT_NE(tool()->sketch.hdr.type, 12);
  EXPECT_EQ(tool()->pastedLayer, nullptr);
}

TEST_F(RasterTools, ATextWithALineFeedPastesAsAnAnnotationAndOtherwiseAsAText) {
  struct Case {
    const char* text;
    int32_t type;
  };
  for (const Case& c : {Case{"eine Zeile", ELT_TEXT}, Case{"zwei\nZeilen", ELT_ANNOTATION}}) {
    ASSERT_TRUE(plat_SetClipboardText(c.text));
    // In the second round the paste tool still holds the unplaced layer of the first. The count of
    // 1 below shows that the new text replaces it instead of joining it.
    ASSERT_EQ(command(window_, 1079), 0);
    ASSERT_EQ(tool()->sketch.hdr.type, 12) << c.text;
    ASSERT_EQ(tool()->toolCommand, 1079) << c.text;
    const auto content = pasted();
    ASSERT_EQ(content.size(), 1u) << c.text;
    EXPECT_EQ(content[0]->type, c.type) << c.text;
    // The two element types keep their string in different members, so the cast has to follow the
    // type checked just above.
    const char* held = c.type == ELT_TEXT ? reinterpret_cast<TextElement*>(content[0])->text
                                          : reinterpret_cast<AnnotationElement*>(content[0])->note;
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, c.text);
  }
}

// On a view turned by a quarter, a pasted text takes the text tool's
// rotation as the window shows it: it is kept in work orientation, and
// placed on the edit layer it reads upright on the turned view.
TEST_F(RasterTools, APastedTextOnATurnedViewKeepsItsRotationInWorkOrientation) {
  DOC_SetViewProperty(window_, window_->currentPage, 3, 1);
  // Setting the property alone is not relied on: the window is updated and its messages are run
  // before the map is asked for the new rotation.
  VIW_UpdateWindow(window_, 1035);
  plat_DriverRunUntilIdle();
  ASSERT_EQ(map()->viewRotation, 1);
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  struct Case {
    int32_t shown;  // the text tool's rotation, tenths of a degree on screen
  };
  for (const Case c : {Case{0}, Case{450}}) {
    // Set before the paste command, because the pasted text takes its rotation when the layer is
    // prepared, not when it is placed.
    prefs->text.rotation = c.shown;
    ASSERT_TRUE(plat_SetClipboardText("gedreht"));
    ASSERT_EQ(command(window_, 1079), 0);
    const auto content = pasted();
    ASSERT_EQ(content.size(), 1u) << c.shown;
    ASSERT_EQ(content[0]->type, ELT_TEXT) << c.shown;
    const int32_t work = MPL_ANG_DISPtoWORK(c.shown, map());
    // If both orientations gave the same angle, the checks on the rotation could not tell a
    // converted value from an unconverted one.
    EXPECT_NE(work, c.shown);
    EXPECT_EQ(reinterpret_cast<TextElement*>(content[0])->attr.rotation, work) << c.shown;
    // Placed, the text on the edit layer keeps that rotation.
    const size_t before = elements().size();
    drag(window_, windowPointOfWork(40, 40), {windowPointOfWork(60, 60)});
    ASSERT_EQ(elements().size(), before + 1) << c.shown;
    ElementRecord* placed = elements().back();
    // The paste arrives wrapped in the pasted layer's root group, so the text is that group's
    // first child.
    if (placed->type == ELT_GROUP) placed = reinterpret_cast<GroupElement*>(placed)->firstChild;
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->type, ELT_TEXT);
    EXPECT_EQ(reinterpret_cast<TextElement*>(placed)->attr.rotation, work) << c.shown;
  }
}

TEST_F(RasterTools, AReleasedPasteLandsWithItsMinimumCornerAtThePointSelectedWithTheSelectTool) {
  ASSERT_TRUE(plat_SetClipboardText("Text"));
  ASSERT_EQ(command(window_, 1079), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 12);
  const size_t before = elements().size();
  const int undo = undoCount();
  const POINT release = windowPointOfWork(80, 60);
  // Three different points are used, so the position checked below can come only from the release,
  // not from the press or the move between.
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(50, 40), release});
  ASSERT_EQ(elements().size(), before + 1);
  // The pasted layer's root group, holding the text.
  ElementRecord* placed = elements().back();
  ASSERT_EQ(placed->type, ELT_GROUP);
  ASSERT_NE(reinterpret_cast<GroupElement*>(placed)->firstChild, nullptr);
  EXPECT_EQ(reinterpret_cast<GroupElement*>(placed)->firstChild->type, ELT_TEXT);
  EXPECT_EQ(placed->flags & ELF_NEW, ELF_NEW);
  EXPECT_EQ(undoCount(), undo + 1);
  EXPECT_EQ(EEL_CountSelectedObjects(layer_), 1);
  EXPECT_EQ(tool()->toolCommand, 1284);
  EXPECT_EQ(tool()->selectionCommand, 1285);
  EXPECT_EQ(tool()->pastedLayer, nullptr);
  Mer m{};
  EEL_GetObjectMer(placed, &m, map());
  MplPoint disp{}, work{};
  // Converts the whole-number window point back to work units instead of expecting exactly 80,60,
  // since the way to window points may have rounded it.
  MPL_PT_WINtoDISP(&release, &disp);
  MPL_PT_DISPtoWORK(&disp, &work, map());
  // The extent is in 4096ths of a work unit and is divided down to compare. The smaller of the two
  // bounds is taken, whichever member holds it.
  EXPECT_NEAR(std::min(m.xmin, m.xmax) / 4096.0, work.x, 2.0);
  EXPECT_NEAR(std::min(m.ymin, m.ymax) / 4096.0, work.y, 2.0);
}

TEST_F(RasterTools, EscapeKeepsThePastedLayerForAnotherTry) {
  ASSERT_TRUE(plat_SetClipboardText("Text"));
  ASSERT_EQ(command(window_, 1079), 0);
  // The pointer is kept to show later that Escape leaves this very layer in place, rather than
  // building another one.
  void* held = tool()->pastedLayer;
  ASSERT_NE(held, nullptr);
  const size_t before = elements().size();
  const POINT a = windowPointOfWork(20, 20), b = windowPointOfWork(60, 60);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  EXPECT_EQ(tool()->actionInProgress, 1);
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  proc(window_, WM_CHAR, 27, 0);
  EXPECT_EQ(tool()->actionInProgress, 0);
  // The button is still down when Escape ends the action, so its release arrives with no action
  // going on and must place nothing.
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_EQ(elements().size(), before);
  EXPECT_EQ(tool()->pastedLayer, held);
  // The next press and release place it.
  drag(window_, a, {b});
  EXPECT_EQ(elements().size(), before + 1);
  EXPECT_EQ(tool()->pastedLayer, nullptr);
}

TEST_F(RasterTools, ThePictureOfACopyPastesBackAsARasterOfItsSize) {
  area(1078, windowPointOfWork(30, 30), windowPointOfWork(130, 70));
  const std::vector<uint8_t> dib = clip(CF_DIB);
  ASSERT_GE(dib.size(), 40u);
  int32_t width = 0, height = 0;
  // Width and height are the 32-bit fields at offsets 4 and 8 of the header. They are copied out
  // because a byte buffer promises no alignment for a direct read.
  std::memcpy(&width, dib.data() + 4, 4);
  std::memcpy(&height, dib.data() + 8, 4);
  // Only the picture: the paste takes it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  std::memcpy(GlobalLock(block), dib.data(), dib.size());
  GlobalUnlock(block);
  ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
  CloseClipboard();
  // The pasted layer's resolution comes from the system's vector layer
  // resolution, here another than the edit layer's.
  auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(system, nullptr);
  const int32_t savedDpi = system->vectorLayerDpi;
  const int32_t editRes = MPL_GetXres(map());
  // Picks a resolution that surely differs: 400 if the edit layer has 300, otherwise 300. With
  // equal values the last check would prove nothing.
  system->vectorLayerDpi = editRes == 300 ? 400 : 300;
  const int32_t prepared = command(window_, 1079);
  // Restored before the result is asserted, because a failing ASSERT would leave the test and keep
  // the changed system preference for later tests.
  system->vectorLayerDpi = savedDpi;
  ASSERT_EQ(prepared, 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 12);
  const auto content = pasted();
  ASSERT_EQ(content.size(), 1u);
  ASSERT_EQ(content[0]->type, ELT_PASTE);
  auto* p = reinterpret_cast<PasteElement*>(content[0]);
  ASSERT_NE(p->raster, nullptr);
  EXPECT_EQ(RSL_GetWidth(p->raster), width);
  EXPECT_EQ(RSL_GetLength(p->raster), height);
  // Placed on the empty edit layer, which takes the pasted layer's
  // resolution.
  ASSERT_EQ(EEL_CountAllObjects(layer_), 0);
  // Has to be read before the drag, since placing the paste clears pastedLayer.
  const int32_t pastedRes = MPL_GetXres(reinterpret_cast<const MapRecord*>(
      DOC_GetViewProperty(nullptr, tool()->pastedLayer, 24)));
  EXPECT_NE(pastedRes, editRes);
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(40, 40)});
  ASSERT_EQ(elements().size(), 1u);
  ASSERT_EQ(elements()[0]->type, ELT_GROUP);
  ElementRecord* child = reinterpret_cast<GroupElement*>(elements()[0])->firstChild;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->type, ELT_PASTE);
  EXPECT_EQ(MPL_GetXres(map()), pastedRes);
}

// With elements selected, the copy and cut commands act at once and no area is drawn. This cut
// takes the elements off the layer, whereas the cut of an area adds one.
TEST_F(RasterTools, TheSelectionIsCopiedAndCutThroughTheClipboard) {
  ASSERT_NE(putLine(desc_, 10, 10, 50, 30), nullptr);
  command(window_, 1285);
  command(window_, 1288);  // select all
  ASSERT_EQ(EEL_CountSelectedObjects(layer_), 1);
  ASSERT_EQ(command(window_, 1078), 0);
  EXPECT_EQ(elements().size(), 1u);
  EXPECT_FALSE(clip(product()).empty());
  EXPECT_FALSE(clip(CF_DIB).empty());
  ASSERT_EQ(command(window_, 1077), 0);
  EXPECT_EQ(elements().size(), 0u);
  EXPECT_EQ(tool()->toolCommand, 1284);
  // The cut elements paste back.
  ASSERT_EQ(command(window_, 1079), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 12);
  drag(window_, windowPointOfWork(60, 60), {windowPointOfWork(70, 70)});
  ASSERT_EQ(elements().size(), 1u);
}

TEST_F(RasterTools, ElementsTheLayerRefusesGive309AndTheRestIsPasted) {
  // An annotation layer holds a line and an annotation; the edit layer of
  // kind 3 takes no annotations.
  ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
  // The new layer is fetched as the page's last child, so nothing else may be added to the page
  // between the two calls.
  void* notes = DOC_GetLastUndeletedChild(window_->currentPage);
  EdtDesc* n = eel_GetEdtDesc(notes);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(putLine(n, 10, 10, 50, 30), nullptr);
  AnnotationElement a{};
  a.hdr.type = ELT_ANNOTATION;
  a.position = MplPoint{60 * 4096, 60 * 4096};
  a.note = const_cast<char*>("Notiz");
  EGF_CalcAnnotnMer(&a.hdr, map());
  ASSERT_NE(EEL_PutAnnotn(n->root, &a, nullptr), nullptr);
  // The symbol data is made from the layer's selection, so both elements are selected first.
  EEL_SelectAll(notes);
  void* symbol = edt_SymbolData(notes, nullptr);
  ASSERT_NE(symbol, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The block is handed over to the clipboard in the registered format, as a copy would have left
  // it, and is not freed here.
  ASSERT_NE(SetClipboardData(product(), symbol), nullptr);
  CloseClipboard();
  // Makes layer_ the page's edit layer again, so that the paste goes there and not to the
  // annotation layer just created.
  DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));

  ASSERT_EQ(command(window_, 1079), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 12);
  // Counted after the paste is prepared, so the new box can come only from placing it.
  const int boxes = plat_MessageBoxCount();
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(40, 40)});
  ASSERT_GT(plat_MessageBoxCount(), boxes);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("konnten nicht auf dem Ziellayer"), std::string::npos);
  const auto placed = elements();
  ASSERT_EQ(placed.size(), 1u);
  int lines = 0, notesFound = 0;
  // Goes through the whole tree with a list of open elements instead of recursion, since the line
  // may lie at any depth below the placed group.
  std::vector<ElementRecord*> todo{placed[0]};
  while (!todo.empty()) {
    ElementRecord* e = todo.back();
    todo.pop_back();
    if (e->type == ELT_LINE) ++lines;
    if (e->type == ELT_ANNOTATION) ++notesFound;
    if (e->type == ELT_GROUP)
      for (ElementRecord* c = reinterpret_cast<GroupElement*>(e)->firstChild; c != nullptr; c = c->next)
        todo.push_back(c);
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(notesFound, 0);
}

}  // namespace

namespace {

TEST_F(RasterTools, EveryAreaShapeLeavesItsCutElement) {
  struct Case {
    uint32_t shape;
    int32_t type;
  };
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  // Pairs each shape number in the preferences with the element type it draws: 3 gives 65, 6 gives
  // 67 and 14 gives 66.
  for (const Case c : {Case{3, 65}, Case{6, 67}, Case{14, 66}}) {
    prefs->cutCopy.tool = c.shape;
    ASSERT_EQ(command(window_, 1077), 0) << c.shape;
    ASSERT_EQ(tool()->sketch.hdr.type, c.type) << c.shape;
    const size_t before = elements().size();
    // Emptied in every round, so that the symbol data of the previous shape cannot satisfy the
    // check below.
    emptyClipboard();
    drag(window_, windowPointOfWork(60, 60), {windowPointOfWork(90, 80)});
    ASSERT_EQ(elements().size(), before + 1) << c.shape;
    EXPECT_EQ(elements().back()->type, c.type) << c.shape;
    EXPECT_FALSE(clip(product()).empty()) << c.shape;
    EXPECT_EQ(tool()->toolCommand, 1284) << c.shape;
  }
}

TEST_F(RasterTools, InMeasuringModeAnAreaNeitherCutsNorCopies) {
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  prefs->cutCopy.tool = 3;
  // area() is not used here because measuring has to be switched on between the command and the
  // drag.
  ASSERT_EQ(command(window_, 1077), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 65);
  // The window's owner switches measuring on while the tool is active.
  tool()->measuring = 1;
  drag(window_, windowPointOfWork(30, 30), {windowPointOfWork(130, 70)});
  tool()->measuring = 0;
  EXPECT_EQ(elements().size(), 0u);
  EXPECT_TRUE(clip(product()).empty());
  EXPECT_TRUE(clip(CF_DIB).empty());
}

TEST_F(RasterTools, AnAreaReachingPastTheWindowGivesThePictureOfItsVisiblePart) {
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwnd(), &client));
  // The corners lie outside the window on all sides, yet within the signed 16 bits that a mouse
  // message has for each coordinate.
  area(1078, POINT{-4000, -3000}, POINT{client.right + 5000, client.bottom + 6000});
  const std::vector<uint8_t> dib = clip(CF_DIB);
  ASSERT_GE(dib.size(), 40u);
  int32_t width = 0, height = 0;
  std::memcpy(&width, dib.data() + 4, 4);
  std::memcpy(&height, dib.data() + 8, 4);
  // The size must match the client area exactly, with none of the thousands of pixels added on
  // each side.
  EXPECT_EQ(width, client.right - client.left);
  EXPECT_EQ(height, client.bottom - client.top);
}

// Pictures on the clipboard are checked before they are loaded: only the
// sound ones prepare a paste.
TEST_F(RasterTools, ClipboardPicturesAreCheckedBeforeLoading) {
  struct Case {
    const char* name;
    uint32_t headerSize;
    int32_t width, height;
    uint16_t planes, bits;
    uint32_t compression, used;
    size_t blockSize;  // 0: exactly what the picture needs
    bool pastes;
  };
  const Case cases[] = {
      {"24 bits", 40, 5, 3, 1, 24, 0, 0, 0, true},
      {"1 bit with its two colours", 40, 9, 4, 1, 1, 0, 0, 0, true},
      {"header of 20 bytes", 20, 5, 3, 1, 24, 0, 0, 0, false},
      {"two planes", 40, 5, 3, 2, 24, 0, 0, 0, false},
      {"16 bits", 40, 5, 3, 1, 16, 0, 0, 0, false},
      {"300 colours", 40, 5, 3, 1, 8, 0, 300, 0, false},
      {"run-length packed", 40, 5, 3, 1, 8, 1, 0, 0, false},
      {"rows beyond the block", 40, 5, 3000, 1, 24, 0, 0, 40 + 16 * 3, false},
      {"no width", 40, 0, 3, 1, 24, 0, 0, 0, false},
      {"width past 32 bits of bytes", 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 24, 0, 0, 64, false},
      {"block shorter than its header", 40, 5, 3, 1, 24, 0, 0, 20, false},
  };
  for (const Case& c : cases) {
    // The colour table has the stated number of entries or, if that is 0, all that the depth can
    // index: 2 for 1 bit, none for 24 bits.
    const uint64_t colours = c.used != 0 ? c.used : c.bits <= 8 ? (1u << c.bits) : 0;
    // Rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 is 4, times
    // 4 gives 16 bytes, so three rows and the header need 88 bytes. A negative size counts as 0.
    const uint64_t row = (uint64_t(c.width < 0 ? 0 : c.width) * c.bits + 31) / 32 * 4;
    const uint64_t need = 40 + colours * 4 + row * uint64_t(c.height < 0 ? 0 : c.height);
    const size_t size = c.blockSize != 0 ? c.blockSize : static_cast<size_t>(std::min<uint64_t>(need, 1 << 20));
    // At least 40 bytes, so that all header fields can be written. The resize below then cuts the
    // block to the size of the case, such as 20 bytes for the one shorter than its header.
    std::vector<uint8_t> b(std::max<size_t>(size, 40), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    put32(0, c.headerSize);
    put32(4, static_cast<uint32_t>(c.width));
    put32(8, static_cast<uint32_t>(c.height));
    put16(12, c.planes);
    put16(14, c.bits);
    put32(16, c.compression);
    put32(32, c.used);
    // The colour table starts at byte 40 with 4 bytes an entry, so the second colour is at 44.
    // Only its three colour bytes are set; the fourth is reserved.
    if (c.bits == 1 && b.size() >= 48) std::memset(b.data() + 44, 0xFF, 3);  // the second colour white
    b.resize(size);
    emptyClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr)) << c.name;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, b.size());
    std::memcpy(GlobalLock(block), b.data(), b.size());
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr) << c.name;
    CloseClipboard();
    ASSERT_EQ(command(window_, 1079), 0) << c.name;
    // The command answers 0 for refused pictures too, so the sketch type and the pasted layer
    // carry the result.
    EXPECT_EQ(tool()->sketch.hdr.type == 12, c.pastes) << c.name;
    EXPECT_EQ(tool()->pastedLayer != nullptr, c.pastes) << c.name;
    // Leaves the paste tool before the next case. Otherwise the state left by an accepted picture
    // could make a refused one look accepted.
    EDT_SelectTool(&window_->guiRef, layer_, 1285);
  }
}

}  // namespace
