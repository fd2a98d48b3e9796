// Reading component list files: .clf files of versions 1 to 3 (written as
// hexadecimal text and made by xxd -r -p), and hand-written Auto-trol DC
// and GTX project files naming files made by netpbm and libtiff's tools.
#include <sys/stat.h>

#include <cstring>

#include "load_fixture.h"
#include "tarvex00.h"

using namespace loadtest;

namespace {

// Fixture for the list readers: a test writes a list file, listPage makes a page node for it, and
// CLS_GetCompList then reads the file into the page. The results are looked at through list, view
// and layers.
class ListFiles : public LoadTest {
 protected:
  // The base set-up runs first. xxd is required for the whole fixture because the binary .clf
  // files are made from hexadecimal text.
  void SetUp() override {
    LoadTest::SetUp();
    TARVEX_REQUIRE_TOOL("xxd");
  }
  // A page whose component list is the file.
  DasData* listPage(const std::string& path) { return nodeFor(path, DOC_KIND_COMPLIST_PAGE); }

  // The cast is unchecked, and componentList is null after a failed read, so tests assert that
  // CLS_GetCompList returned 0 before they use this.
  static ComponentList* list(DasData* page) { return static_cast<ComponentList*>(page->componentList); }
  static DefaultViewData* view(DasData* page) { return static_cast<DefaultViewData*>(DOC_GetView(nullptr, page)); }
  // Keeps the order of the page's children, so made[0] is the first layer entry of the file.
  static std::vector<ElsData*> layers(DasData* page) {
    std::vector<ElsData*> out;
    for (void* c : linkedChildren(page)) out.push_back(static_cast<ElsData*>(c));
    return out;
  }
};

// Version 1 depends on the order of tags: swapped puts tag 11 before tag 7 and changes nothing
// else. Tag 10 occurs 14 times and is told apart by position alone. The fifth to eighth values, 1
// to 4, are the rectangle; the rest are zero.
std::string v1Header(bool swapped) {
  std::string h = textTag(1, "Liste") + dwordTag(6, 0x14000);
  h += swapped ? textTag(11, "x") + wordTag(7, 0) : wordTag(7, 0) + textTag(11, "x");
  for (int i = 0; i < 4; ++i) h += dwordTag(10, 0);
  for (uint32_t v : {1u, 2u, 3u, 4u}) h += dwordTag(10, v);
  for (int i = 0; i < 6; ++i) h += dwordTag(10, 0);
  return h + wordTag(12, 3) + wordTag(13, 2) + wordTag(14, 7) + wordTag(15, 2);
}

// The one layer stands between tags 3 and 4, and tag 0 ends the file. No a.tif is created here, so
// reading a .clf list does not need the layer's file to exist.
TEST_F(ListFiles, Version1) {
  const std::string hex = idHex('D', 1) + v1Header(false) + noneTag(3) + textTag(1, "Ebene") + textTag(5, "a.tif") +
                          wordTag(15, 2) + wordTag(8, 1) + noneTag(4) + noneTag(0);
  DasData* page = listPage(hexFile("v1.clf", hex));
  ASSERT_EQ(CLS_GetCompList(page), 0);
  EXPECT_STREQ(list(page)->title, "Liste");
  EXPECT_EQ(list(page)->permissions, 0x14000u);
  EXPECT_EQ(list(page)->file.referenceKindAtCreation, DOC_REF_FILE);
  // Version 1 stores both x values before both y values, so 1, 2, 3, 4 become x0, x1, y0, y1.
  // Version 2 uses another order.
  EXPECT_EQ(view(page)->pageRect.x0, 1);
  EXPECT_EQ(view(page)->pageRect.x1, 2);
  EXPECT_EQ(view(page)->pageRect.y0, 3);
  EXPECT_EQ(view(page)->pageRect.y1, 4);
  EXPECT_EQ(view(page)->scaleMode, 3u);
  EXPECT_EQ(view(page)->rotation, 2u);
  // These three words come from the single tag 14 of the header, whose value 7 is 1 + 2 + 4; the
  // mirror word keeps its value 4.
  EXPECT_EQ(view(page)->invert, 1u);
  EXPECT_EQ(view(page)->negative, 1u);
  EXPECT_EQ(view(page)->mirror, 4u);
  const auto made = layers(page);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_STREQ(made[0]->name, "Ebene");
  EXPECT_STREQ(made[0]->file.fileName, "a.tif");
  // The entry names no directory, so the layer gets the folder of the list file.
  EXPECT_STREQ(made[0]->file.directory, dir_.path().c_str());
  EXPECT_EQ(made[0]->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
}

// The header holds the same tags and values as in Version1, so the failure can only come from the
// order. The page must be left without a list and without layers.
TEST_F(ListFiles, Version1WithTagsOutOfOrderGivesNoList) {
  DasData* page = listPage(hexFile("swap.clf", idHex('D', 1) + v1Header(true) + noneTag(0)));
  const std::string log = logOf([&] { EXPECT_EQ(CLS_GetCompList(page), -1); });
  EXPECT_NE(log.find(textOf(1383)), std::string::npos) << log;
  EXPECT_EQ(page->componentList, nullptr);
  EXPECT_TRUE(linkedChildren(page).empty());
}

// A complete entry for versions 2 and 3: title, file name, reference, kind, shown flag and colour.
// The cases of broken entries below show that leaving out the shown flag (tag 29) fails the read.
std::string entry(const std::string& title, const std::string& file, unsigned reference, unsigned kind,
                  unsigned colour) {
  return textTag(1, title) + textTag(5, file) + wordTag(15, reference) + wordTag(8, kind) + wordTag(29, 1) +
         wordTag(28, colour);
}

// The stored value is moved into the high half of the permission word and 0x4000 is added. For 1
// this gives 0x10000 + 0x4000 = 0x14000, and for 63 it gives 0x3F4000. A missing tag 6 gives the
// same word as a stored 0 or 63. Bits 256 and 512 close up to the low six: 768 becomes 0xC0, hence
// 0xC04000.
TEST_F(ListFiles, Version2HeaderPermissions) {
  struct Case {
    const char* name;
    std::string tag6;
    uint32_t word;
  } cases[] = {{"none", "", 0x3F4000u},
               {"zero counts as 63", wordTag(6, 0), 0x3F4000u},
               {"only bit 1", wordTag(6, 1), 0x14000u},
               {"bits 256 and 512", wordTag(6, 768), 0xC04000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DasData* page = listPage(hexFile("perm.clf", idHex('D', 2) + textTag(1, "T") + c.tag6 + noneTag(0)));
    ASSERT_EQ(CLS_GetCompList(page), 0);
    EXPECT_EQ(list(page)->permissions, c.word);
    EXPECT_TRUE(linkedChildren(page).empty());
  }
}

// The same bytes are read as version 2 and as version 3. Only the colour of the vector layer may
// differ: the stored 7 becomes 254 in version 2 and stays 7 in version 3.
TEST_F(ListFiles, Version2RectangleAndEntries) {
  std::string header = textTag(1, "Seite");
  for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) header += dwordTag(10, v);
  // Tag 90 is there to show that a tag without meaning for the reader is passed over with its text
  // and does not disturb what follows.
  header += wordTag(16, 3) + wordTag(77, 1) + textTag(90, "skipped");
  struct Case {
    unsigned version;
    uint16_t vectorColour;
  } cases[] = {{2, 254}, {3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The second entry starts with its directory, tag 17, ahead of the title, and adds the
    // optional tags 6 and 76. The offsets in tags 18 and 19 follow after both entries, so they
    // have to be matched to layers already read.
    const std::string body = noneTag(3) + entry("Vektor", "v.dxf", 1, 3, 7) +
                             textTag(17, "/other") + textTag(1, "Raster") + textTag(5, "r.tif") + wordTag(15, 2) +
                             wordTag(8, 1) + wordTag(29, 0) + wordTag(6, 3) +
                             bytesTag(76, std::string("Info\0", 5)) + wordTag(28, 0xFFFF) +
                             dwordTag(18, 100) + dwordTag(19, 200) + dwordTag(18, 300) + noneTag(4) + noneTag(0);
    DasData* page = listPage(hexFile("v2.clf", idHex('D', c.version) + header + body));
    ASSERT_EQ(CLS_GetCompList(page), 0);
    EXPECT_STREQ(list(page)->title, "Seite");
    // Here the corners come in pairs, x0, y0, x1, y1, unlike version 1.
    EXPECT_EQ(view(page)->pageRect.x0, 1);
    EXPECT_EQ(view(page)->pageRect.y0, 2);
    EXPECT_EQ(view(page)->pageRect.x1, 3);
    EXPECT_EQ(view(page)->pageRect.y1, 4);
    EXPECT_EQ(view(page)->scaleToGrey, 1u);
    EXPECT_EQ(list(page)->file.pageIndex, 3);
    const auto made = layers(page);
    ASSERT_EQ(made.size(), 2u);
    // A stored "nothing to load" becomes a file to load.
    EXPECT_EQ(made[0]->file.referenceKind, DOC_REF_FILE);
    EXPECT_EQ(made[0]->kind, 3u);
    EXPECT_EQ(DOC_GetViewProperty(nullptr, made[0], 8), c.vectorColour);
    EXPECT_EQ(DOC_GetViewProperty(nullptr, made[0], 11), 1);
    EXPECT_EQ(made[0]->file.pageIndex, 3);
    EXPECT_STREQ(made[1]->file.directory, "/other");
    // A layer's value 3 is moved up to 0x30000 without the 0x4000 that the list header gets.
    EXPECT_EQ(made[1]->permissions, 0x30000u);
    EXPECT_EQ(DOC_GetViewProperty(nullptr, made[1], 11), 0);
    const auto* info = static_cast<const char*>(TSL_GetUserAttribute(made[1], "**User Info**", nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "Info");
    // Offsets of the page's layers in order, marked as stored.
    EXPECT_EQ(made[0]->extent.xmin, 100);
    EXPECT_EQ(made[0]->extent.xmax, 12345);
    EXPECT_EQ(made[0]->extent.ymin, 200);
    EXPECT_EQ(made[0]->extent.ymax, 12345);
    // Tag 18 is counted separately from tag 19: its values 100 and 300 go to the first and second
    // layer, while the only tag 19 value, 200, went to the first. The 12345 in the maximum is the
    // mark.
    EXPECT_EQ(made[1]->extent.xmin, 300);
    EXPECT_EQ(made[1]->extent.xmax, 12345);
  }
}

// The header before each body is valid, so the body alone causes the failure. Nothing may remain
// on the page, even where a whole entry was read before the error, as in the case without tag 0.
TEST_F(ListFiles, Version2BrokenEntriesFailTheRead) {
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"two titles", noneTag(3) + textTag(1, "A") + entry("B", "b.tif", 2, 1, 0) + noneTag(4) + noneTag(0)},
      {"entry without its shown flag",
       noneTag(3) + textTag(1, "A") + textTag(5, "a") + wordTag(15, 2) + wordTag(8, 1) + wordTag(28, 0) + noneTag(4) +
           noneTag(0)},
      {"no tag 0 after the section", noneTag(3) + entry("A", "a.tif", 2, 1, 0) + noneTag(4) + noneTag(9)},
      {"ends inside an entry", noneTag(3) + textTag(1, "A") + "05"},
      {"no tag 3", noneTag(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DasData* page = listPage(hexFile("bad.clf", idHex('D', 3) + textTag(1, "T") + c.body));
    EXPECT_EQ(CLS_GetCompList(page), -1);
    EXPECT_EQ(page->componentList, nullptr);
    EXPECT_TRUE(linkedChildren(page).empty());
  }
}

// ---- DC and GTX project files ----

// A host directory as a DC or GTX file writes it: backslashes, drive C.
std::string dosPath(const std::string& directory) {
  std::string out = directory;
  for (char& ch : out)
    if (ch == '/') ch = '\\';
  // The trailing backslash is part of the format, so "/tmp/x" becomes "\tmp\x\". The tests expect
  // the reader to take it off again.
  return out + "\\";
}

// A raster line R0 is followed by four matrix lines, here the unit matrix; a W0 line stands alone.
// The X line ends the layers, so never.dxf must not appear and two layers are left.
TEST_F(ListFiles, DcFileLayers) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  // This has to be a real TIFF, because the reader fills the layer's rasterHeader from it.
  ASSERT_TRUE(makeG4Tiff("a.tif", 1));
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0700), 0);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "sub/b.dxf", "0\nEOF\n"));
  const std::string text = "R0(C)|" + dosPath(dir_.path()) + "|a.tif\r\n1|0|0|0\r\n0|1|0|0\r\n0|0|1|0\r\n0|0|0|1\r\n" +
                           // A colon keeps the drive of the line before.
                           "W0(:)|" + dosPath(dir_ / "sub") + "|b.dxf\r\n" +
                           // A layer line without its fields is skipped.
                           "R0(C)\r\n" + "X end of the layers\r\nW0(C)|\\x\\|never.dxf\r\n";
  DasData* page = listPage(textFile("proj.dc", text));
  ASSERT_EQ(CLS_GetCompList(page), 0);
  EXPECT_EQ(list(page)->permissions, CLS_PERM_DEFAULT);
  const auto made = layers(page);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
  // The layer name is built from the file name: the stem, two blanks, then the extension in
  // brackets.
  EXPECT_STREQ(made[0]->name, "a  (tif)");
  EXPECT_STREQ(made[0]->file.directory, dir_.path().c_str());
  EXPECT_NE(made[0]->rasterHeader, nullptr);
  EXPECT_EQ(made[0]->permissions, CLS_PERM_DEFAULT);
  EXPECT_EQ(made[0]->file.referenceKind, DOC_REF_FILE);
  // No world coordinates: no CAD context.
  EXPECT_EQ(made[0]->pendingCadContext, nullptr);
  EXPECT_EQ(made[1]->kind, 3u);
  EXPECT_STREQ(made[1]->file.directory, (dir_ / "sub").c_str());
  EXPECT_STREQ(made[1]->file.fileName, "b.dxf");
}

// Unlike a .clf list, a DC list opens its raster files while it is read, so one missing file fails
// the whole list and leaves the page empty.
TEST_F(ListFiles, DcRasterThatCannotBeReadFails) {
  const std::string text = "R0(C)|" + dosPath(dir_.path()) + "|gone.tif\r\n1|0|0|0\r\n0|1|0|0\r\n0|0|1|0\r\n0|0|0|1\r\n";
  DasData* page = listPage(textFile("bad.dc", text));
  EXPECT_EQ(CLS_GetCompList(page), -1);
  EXPECT_EQ(page->componentList, nullptr);
  EXPECT_TRUE(linkedChildren(page).empty());
}

TEST_F(ListFiles, GtxLines) {
  // One byte is enough, since for GTX only the presence of the file matters and its header is not
  // read.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plan.tif", "x"));
  // The fields are the layer name, a colour word, one more word and the path. The short line gives
  // no layer, which leaves two.
  const std::string text = "PLAN reddish x C:" + dosPath(dir_.path()) + "plan.tif\r\n" + "short line\r\n" +
                           "OTHER nothing x C:\\nowhere\\plan.tif\r\n";
  DasData* page = listPage(textFile("proj.prj", text));
  ASSERT_EQ(CLS_GetCompList(page), 0);
  EXPECT_EQ(view(page)->rotation, 1u);
  const auto made = layers(page);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_STREQ(made[0]->name, "PLAN");
  EXPECT_EQ(made[0]->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
  EXPECT_EQ(DOC_GetViewProperty(nullptr, made[0], 8), 3);
  EXPECT_STREQ(made[0]->file.directory, dir_.path().c_str());
  // A file not found where the line says is taken from the list's folder.
  EXPECT_EQ(DOC_GetViewProperty(nullptr, made[1], 8), 15);
  EXPECT_STREQ(made[1]->file.directory, dir_.path().c_str());
}

// Only the start of the text counts, and case does not: "reddish x" gives 3 and "Blue-green" gives
// 5. A word that is not known, such as "grau", gives 15.
TEST_F(ListFiles, ColourWords) {
  struct Case {
    const char* text;
    int16_t colour;
  } cases[] = {{"reddish x", 3}, {"Blue-green", 5}, {"cyan", 2}, {"white", 0}, {"magenta", 6}, {"grau", 15}};
  for (const Case& c : cases) {
    // CLS_ColourFromName takes a writable buffer, so the literal is copied first.
    std::string text = c.text;
    EXPECT_EQ(CLS_ColourFromName(text.data()), c.colour) << c.text;
  }
}

}  // namespace

namespace {

// One value of a layer entry, read from a memory stream of value bytes:
// once per bit, texts cut and ended, numbers little-endian.
TEST_F(ListFiles, EntryValuesEachOnceAndWhole) {
  // A negative position means that the place of the stream is not checked. A text is cut to size -
  // 1 characters: length 8 in a field of 6 keeps "Ebene", yet the stream moves on by all 8 bytes,
  // so the next value is read from the right place.
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t length;
    int32_t size;
    int32_t terminate;
    uint32_t maskBefore;
    int32_t result;
    std::string text;   // texts
    uint32_t number;    // numbers
    int32_t position;   // where the stream stands after the call
  } cases[] = {
      {"a text", "Ebene", 5, 16, 1, 0, 0, "Ebene", 0, 5},
      {"a text cut to its field", "Ebene 12", 8, 6, 1, 0, 0, "Ebene", 0, 8},
      {"a 16-bit number", std::string("\x34\x12\xFF", 3), 3, 2, 0, 0, 0, "", 0x1234, 3},
      {"a 32-bit number", std::string("\x78\x56\x34\x12", 4), 4, 4, 0, 0, 0, "", 0x12345678, 4},
      {"the bit already set", "Ebene", 5, 16, 1, 4, -1, "", 0, 0},
      {"a number too short", std::string("\x01", 1), 1, 2, 0, 0, -1, "", 0, -1},
      {"a value beyond the data", "Eb", 5, 16, 1, 0, -1, "", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenMemory(c.bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(c.bytes.size()), &s), 0);
    char buffer[32];
    // The filling is not zero, so a missing end of text shows up in the comparison.
    std::memset(buffer, 0x55, sizeof buffer);
    uint32_t mask = c.maskBefore;
    EXPECT_EQ(CLS_ReadEntryValue(s, buffer, c.size, c.length, c.terminate, &mask, 4), c.result);
    // The bit is set only after a successful read; a failed one must leave the mask as it was.
    EXPECT_EQ(mask, c.result == 0 ? (c.maskBefore | 4) : c.maskBefore);
    if (c.result == 0 && c.terminate != 0) EXPECT_STREQ(buffer, c.text.c_str());
    if (c.result == 0 && c.terminate == 0) {
      // Starts at zero because a 16-bit value fills only the two low bytes: 34 12 gives 0x1234.
      uint32_t n = 0;
      std::memcpy(&n, buffer, static_cast<size_t>(c.size));
      EXPECT_EQ(n, c.number);
    }
    if (c.position >= 0) EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), c.position);
    FLR_Close(s);
  }
  uint32_t mask = 0;
  EXPECT_EQ(CLS_ReadEntryValue(nullptr, nullptr, 2, 2, 0, &mask, 1), -1);
  EXPECT_EQ(CLS_ReadEntryValue(nullptr, nullptr, 2, 2, 0, nullptr, 1), -1);
}

}  // namespace
