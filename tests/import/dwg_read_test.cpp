// The DWG reader for releases AC1002 to AC1009: the probe and its version
// table, the header's release-dependent layout, the entity section with its
// JUMPs, deletions and end marks, the tables as CAD layers and dash
// records, blocks, inserts and external references, the drawing of each
// entity kind, hostile files (cycles, missing ends, overruns), and the
// libredwg corpus drawings against their DXF twins.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <tiffio.h>

#include "dwg_builder.h"
#include "dxf_fixture.h"
#include "tarvex03.h"
#include "tarvex10.h"

namespace tarvex::test {
namespace {

using namespace dwgfile;

std::filesystem::path dwgReadCorpusDir() { return std::filesystem::path(corpusRoot()) / "libredwg-test-data"; }

// Fixture for both entry points, AC1002 to AC1009 and AC1012. Each helper writes the bytes to a
// file in dir_ and hands the reader a FileSpec together with the open stream. Within a test, files
// written earlier stay beside the main drawing, and the DwgXref tests rely on that: a reference is
// found because its file already lies in the same directory.
class DwgRead : public DxfReadTest {
 protected:
  // Reads the drawing bytes (written as name) into a new layer.
  ElsData* readDwg(const std::string& bytes, int32_t* status = nullptr, const std::string& name = "in.dwg") {
    // On a null layer the helper returns before it writes *status, so a test that starts status at
    // -1 sees that value unchanged.
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    writeFile(dir_ / name, bytes);
    FileSpec spec{};
    // The spec must name the same directory and file that the stream was opened from. The cycle
    // tests depend on it: a drawing can be recognised as its own reference only through the name
    // passed here.
    FLR_SplitPath((dir_ / name).c_str(), spec.directory, spec.name);
    Stream* s = openRead(name);
    void* cell = nullptr;
    const int32_t r = EFL_ReadDWGFile(layer, &cell, &spec, s);
    FLR_Close(s);
    // The cell is kept whatever the status was, so a read that fails after making its context
    // still hands that context to the fixture.
    if (cell != nullptr) contexts_.push_back(cell);
    if (status != nullptr) *status = r;
    return layer;
  }
  // The same through the AC1012 entry point.
  ElsData* readDwg13(const std::string& bytes, int32_t* status = nullptr, const std::string& name = "in.dwg") {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    writeFile(dir_ / name, bytes);
    FileSpec spec{};
    FLR_SplitPath((dir_ / name).c_str(), spec.directory, spec.name);
    Stream* s = openRead(name);
    void* cell = nullptr;
    // The sole difference from readDwg is this entry point. Neither helper probes the bytes first,
    // so a test can feed a reader a file of the wrong release and look at the status it returns.
    const int32_t r = EFL_ReadDWG13File(layer, &cell, &spec, s);
    FLR_Close(s);
    if (cell != nullptr) contexts_.push_back(cell);
    if (status != nullptr) *status = r;
    return layer;
  }
  // Runs the probe on a stream of its own and closes it afterwards, so neither the probe's read
  // position nor its verdict can carry over into a later readDwg of the same bytes.
  int32_t probe(const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.bin");
    const int32_t r = efl_IsDWGFile(s);
    FLR_Close(s);
    return r;
  }
  int32_t probe13(const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe13.bin");
    const int32_t r = efl_IsDWG13File(s);
    FLR_Close(s);
    return r;
  }
  // Elements of a class at every depth, in order.
  static void collect(GroupElement* g, int cls, std::vector<ElementRecord*>& out) {
    // Walks the tree depth first in sibling order. The two tests are separate ifs on purpose:
    // asked for ELC_GROUP, the walk lists a group and still descends into it, so nested groups are
    // found too, the outer one before the inner one.
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
      if (EGF_GetObjectClass(e) == cls) out.push_back(e);
      if (EGF_GetObjectClass(e) == ELC_GROUP) collect(reinterpret_cast<GroupElement*>(e), cls, out);
    }
  }
  // Tests index the result by the order in which entities were added to the drawing, so they rely
  // on the reader keeping file order in the element list.
  static std::vector<ElementRecord*> all(void* layer, int cls) {
    std::vector<ElementRecord*> out;
    collect(root(layer), cls, out);
    return out;
  }
  struct Cad {
    std::string name;
    int visible;
  };
  // The CAD layers by slot (name and visibility).
  static std::vector<Cad> cadLayers(void* layer) {
    std::vector<Cad> out;
    EdtDesc* d = desc(layer);
    for (uint32_t i = 0; i < d->cadLayerCount; ++i) {
      void* c = d->cadLayers[i];
      // Empty slots are left out, so a position in the result equals the slot number only while
      // the table has no gaps. Code that needs the slot, as the corpus test does for cadLayer, has
      // to walk the table itself.
      if (c == nullptr) continue;
      // Property 100 comes back as an integer that holds the address of the name, hence the cast.
      // The name is copied into a std::string at once, and property 11 gives the visibility.
      out.push_back({reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, 100)),
                     static_cast<int>(EEL_GetCadLayerProp(c, 11))});
    }
    return out;
  }
};

// ---- Probe and header ----

TEST_F(DwgRead, ProbeKnowsTheFiveReleasesOnly) {
  struct Case {
    const char* version;
    int32_t expected;
  };
  const Case cases[] = {{"AC1002", 1}, {"AC1003", 1}, {"AC1004", 1}, {"AC1006", 1}, {"AC1009", 1},
                        {"AC1012", 0}, {"AC1014", 0}, {"AC1.40", 0}, {"AC2.10", 0}, {"AC1001", 0}};
  for (const Case& c : cases) {
    // The version string is followed by zeros up to 0x700 bytes, so the cases differ in their
    // first six bytes and in nothing else.
    std::string bytes(0x700, '\0');
    std::memcpy(bytes.data(), c.version, 6);
    EXPECT_EQ(probe(bytes), c.expected) << c.version;
  }
  EXPECT_EQ(probe("AC100"), 0) << "fewer than six bytes";
  EXPECT_EQ(probe(std::string("AC1009")), 1) << "the header needs no verdict of its own";
}

TEST_F(DwgRead, EveryReleaseDrawsItsLines) {
  for (const char* v : {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"}) {
    // AC1006 below sub-release 160 reads as 160.
    DwgFile f(v, 0);
    f.layer("0");
    f.add(f.line(0, 0, 10, 5));
    int32_t status = -1;
    // Status starts at -1, which is not the expected 0, so a read that never reported anything
    // would fail the check below.
    ElsData* layer = readDwg(f.bytes(), &status);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(status, 0) << v;
    const auto lines = all(layer, ELC_LINE);
    ASSERT_EQ(lines.size(), 1u) << v;
    auto* l = reinterpret_cast<LineElement*>(lines[0]);
    // One drawing unit is 4096 layer units, so a line from x 0 to x 10 spans 40960. Comparing the
    // difference checks the scale without depending on where the drawing is placed.
    EXPECT_EQ(l->end.x - l->start.x, 10 * 4096) << v;
    EXPECT_EQ(desc(layer)->formatCode1, EFC_DWG);
  }
}

// The DIMSTYLE descriptor (and TILEMODE after it) of AC1009 moves with the
// sub-release: TILEMODE 0 with two viewports puts model-space lines into the
// viewport's group, TILEMODE 1 straight into the layer.
TEST_F(DwgRead, TilemodeFollowsTheSubRelease) {
  // Three sub-releases by two TILEMODE values give six drawings. If the reader took TILEMODE from
  // the wrong place for one sub-release, the line would land at the same level for both values and
  // one of the pair would fail.
  for (uint16_t sub : {160, 100, 60}) {
    for (int tile : {0, 1}) {
      DwgFile f("AC1009", sub);
      f.tileMode = tile;
      f.layer("0");
      // Viewport 1 is the paper-space context and viewport 2 the window onto model space. In both,
      // the height on paper equals the view height (100 to 100 and 40 to 40), so the scale is 1.
      // The line from 40,40 to 60,60 lies inside the second, which spans 30 to 70, and clipping
      // leaves it in one piece.
      Entity paper = f.viewport(50, 50, 100, 100, 1, 100, 50, 50);
      f.add(paper);
      f.add(f.viewport(50, 50, 40, 40, 2, 40, 50, 50));
      f.add(f.line(40, 40, 60, 60));
      int32_t status = -1;
      ElsData* layer = readDwg(f.bytes(), &status);
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(status, 0);
      const auto lines = all(layer, ELC_LINE);
      ASSERT_EQ(lines.size(), 1u) << sub << " " << tile;
      const bool inGroup = lines[0]->parent == nullptr || lines[0]->parent != &root(layer)->hdr;
      bool topLevel = false;
      // top() lists the direct children of the layer, while all() descends into groups. A line
      // found by all() but missing here must therefore sit inside the viewport's group.
      for (ElementRecord* e : top(layer)) topLevel = topLevel || e == lines[0];
      EXPECT_EQ(!topLevel, tile == 0) << "sub-release " << sub << " TILEMODE " << tile;
      (void)inGroup;
    }
  }
}

// ---- Entity section ----

TEST_F(DwgRead, JumpDeletedAndEndMarksSteerTheEntityPass) {
  {
    // A JUMP with bit 31 continues in the extra section.
    DwgFile f;
    f.add(f.line(0, 0, 1, 1));
    // The value has bit 31 set and the other bits clear, so the JUMP leads to the start of the
    // extra section, where addExtra has put the second line.
    f.addRaw(f.jump(0x80000000u));
    f.addExtra(f.line(0, 0, 2, 2));
    ElsData* layer = readDwg(f.bytes());
    EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "the extra section's line is drawn";
  }
  {
    DwgFile f;
    Entity gone = f.line(0, 0, 1, 1);
    // The deleted record stays in the file with its full length. The second line is found only if
    // the reader steps over the record and not merely refuses to draw it.
    gone.deleted = true;
    f.add(gone);
    f.add(f.line(0, 0, 2, 2));
    ElsData* layer = readDwg(f.bytes());
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u) << "a deleted entity is skipped";
  }
  {
    DwgFile f;
    f.add(f.line(0, 0, 1, 1));
    Entity repeat;
    // The line after this mark is well formed, yet the count stays at 1: the mark ends the pass
    // without being an error, so the status is 0.
    repeat.kind = REPEAT;
    f.add(repeat);
    f.add(f.line(0, 0, 2, 2));
    int32_t status = -1;
    ElsData* layer = readDwg(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u) << "kind 5 ends the pass";
  }
}

TEST_F(DwgRead, HostileEntitySectionsEndWithAStatus) {
  struct Case {
    const char* what;
    size_t lines;
  };
  // Self-JUMP: the entity section points at itself.
  {
    DwgFile f;
    f.add(f.line(0, 0, 1, 1));
    std::string bytes = f.bytes();
    // A JUMP to its own place: written at the entity end, which is moved past it.
    const uint32_t at = f.entityEnd;
    // entityEnd is read after bytes() has laid the file out. The JUMP is inserted at that offset
    // and names the same offset as its target, which makes it point at itself.
    bytes.insert(at, f.jump(at));
    // A JUMP takes 8 bytes, so both header words are set 8 past the old entity end. Without this
    // the section would end just before the JUMP and the loop would never be met.
    put32(bytes, 0x18, at + 8);
    put32(bytes, 0x24, at + 8);
    int32_t status = -1;
    ElsData* layer = readDwg(bytes, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u) << "self-JUMP";
  }
  // A JUMP cycle A -> B -> A through the extra section.
  {
    DwgFile f;
    f.add(f.line(0, 0, 1, 1));
    f.addRaw(f.jump(0x80000000u));
    f.addExtra(f.line(0, 0, 3, 3));
    std::string bytes = f.bytes();
    // The second JUMP goes at the end of the file, right behind the extra section's line, and
    // leads to the last 8 bytes of the entity section, where the first JUMP stands. A reader that
    // followed it again would draw the extra line more than once and exceed the count of 2.
    bytes += f.jump(f.entityEnd - 8);  // back to the first JUMP
    int32_t status = -1;
    ElsData* layer = readDwg(bytes, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "the cycle is read once";
  }
  // Record lengths of 0 and past the end of the file.
  for (int length : {0, 0xFFFF}) {
    DwgFile f;
    Entity e = f.line(0, 0, 1, 1);
    // Length 0 would make no progress and 0xFFFF leads past the end of this short file. The test
    // asks for status 0 and at least one line, and leaves open whether the second line is still
    // found.
    e.lengthOverride = length;
    f.add(e);
    f.add(f.line(0, 0, 2, 2));
    int32_t status = -1;
    ElsData* layer = readDwg(f.bytes(), &status);
    EXPECT_EQ(status, 0) << length;
    EXPECT_GE(all(layer, ELC_LINE).size(), 1u) << length;
  }
  // Extended data whose size runs past the record and the file.
  {
    DwgFile f;
    Entity e = f.line(0, 0, 1, 1);
    // The record claims 0x7FFF bytes of extended data that it does not hold. What is drawn is left
    // open here; the read has to come back with status 0.
    e.xdataSize = 0x7FFF;
    f.add(e);
    int32_t status = -1;
    readDwg(f.bytes(), &status);
    EXPECT_EQ(status, 0);
  }
  // A layer table of 32767 records in a short file; a layer index past it.
  {
    DwgFile f;
    f.layer("0");
    // The table claims 32767 records while one is written, and the line names layer 400. That
    // index lies below the claimed count but has no real record, so a check against the count
    // alone would not catch it. The line is still drawn, in white.
    f.layerCountOverride = 32767;
    f.add(f.line(0, 0, 1, 1, 400));
    int32_t status = -1;
    ElsData* layer = readDwg(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    const auto lines = all(layer, ELC_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(reinterpret_cast<LineElement*>(lines[0])->colour, 0xFFFFFFu) << "no layer: white";
  }
  // Colour 300 on a layer.
  {
    DwgFile f;
    // 300 does not fit the range 0 to 255 of the colour table. The line must still be drawn; which
    // colour it gets is not checked.
    f.layer("0", 300);
    f.add(f.line(0, 0, 1, 1));
    int32_t status = -1;
    ElsData* layer = readDwg(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u);
  }
}

TEST_F(DwgRead, BlockWithoutEndblkEndsAtTheEndOfItsSection) {
  DwgFile f;
  f.layer("0");
  // The last argument false leaves out the ENDBLK record. Reading on, the block also reaches the
  // INSERT that names it, so the number of lines is bounded only from below.
  const int b = f.block("OPEN", {f.line(0, 0, 1, 0)}, 0, 0, 0, "", false);
  f.add(f.insert(b, 10, 10));
  int32_t status = -1;
  ElsData* layer = readDwg(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  // The block reads on into the entity section and ends with the file.
  EXPECT_GE(all(layer, ELC_LINE).size(), 1u);
}

// ---- Tables ----

TEST_F(DwgRead, LayersBecomeCadLayersWithTheirVisibility) {
  DwgFile f;
  f.layer("0", 7, 1);        // frozen, but "0" stays visible
  f.layer("FROZEN", 1, 1);
  // A negative colour number means the layer is switched off, and 1 as the third argument means
  // frozen. Both end as an invisible CAD layer, with layer "0" as the exception.
  f.layer("OFF", -3);
  f.layer("SHOWN", 250);
  f.add(f.line(0, 0, 1, 1, 3));
  ElsData* layer = readDwg(f.bytes());
  const auto cads = cadLayers(layer);
  ASSERT_EQ(cads.size(), 4u);
  const std::map<std::string, int> expected{{"0", 1}, {"FROZEN", 0}, {"OFF", 0}, {"SHOWN", 1}};
  for (const Cad& c : cads) {
    ASSERT_EQ(expected.count(c.name), 1u) << c.name;
    EXPECT_EQ(c.visible, expected.at(c.name)) << c.name;
  }
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 1u);
  // Layer indices count from 0 in the order of the table, so the index 3 given to the line is the
  // fourth layer, SHOWN.
  EXPECT_EQ(lines[0]->cadLayer, 3);
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[0])->colour, 0x545454u) << "colour 250 by layer";
}

TEST_F(DwgRead, ColoursComeFromTheColourTable) {
  const std::pair<int, uint32_t> cases[] = {{1, 0xFF0000}, {250, 0x545454}, {255, 0xFFFFFF}, {7, 0xFFFFFF}};
  DwgFile f;
  // The layer's colour 3 is green, which none of the expected values is. A line that ignored its
  // own colour and took the layer's would therefore show up in each case.
  f.layer("0", 3);
  for (const auto& [c, rgb] : cases) {
    Entity e = f.line(0, 0, 1, 1);
    e.colour = c;
    f.add(e);
  }
  ElsData* layer = readDwg(f.bytes());
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 4u);
  // The lines have identical geometry, so their position in the list is the only link between an
  // element and its case.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(reinterpret_cast<LineElement*>(lines[i])->colour, cases[i].second) << cases[i].first;
}

TEST_F(DwgRead, LinetypesBecomeDashRecords) {
  DwgFile f;
  f.layer("0", 7, 0, 1);
  f.ltype("CONTINUOUS", {});
  // The first DASHED has 20 entries and the second has 2, so the count read back tells which
  // definition was kept. The duplicate is also noted once, as item 1075.
  f.ltype("DASHED", std::vector<double>(20, 0.5));
  f.ltype("DASHED", {1.0, -0.5});
  f.add(f.line(0, 0, 1, 1));
  ElsData* layer = readDwg(f.bytes());
  int records = 0;
  const DashRecord* dashed = nullptr;
  for (const DashRecord* r = desc(layer)->dashTable; r != nullptr; r = r->next) {
    if (std::string(r->name) == "DASHED") {
      ++records;
      dashed = r;
    }
  }
  EXPECT_EQ(records, 1) << "a name given twice makes one record";
  EXPECT_EQ(missing(1075, "DASHED"), 1);
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(dashed->count, 2) << "the second definition wins";
  // A linetype of 20 dashes keeps 15.
  DwgFile g;
  g.layer("0");
  g.ltype("MANY", std::vector<double>(20, 0.5));
  // The second drawing gets its own layer and file name, so its dash table starts without the
  // records of the first.
  ElsData* other = readDwg(g.bytes(), nullptr, "many.dwg");
  const DashRecord* many = EGF_GetDashRecordByName(desc(other)->dashTable, "MANY");
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->count, 15);
}

// ---- The libredwg corpus against the DXF twins ----

// What a DXF twin says about itself: its layer table and the entities of
// its ENTITIES section by kind (closed polylines apart).
struct DxfTwin {
  // Filled by scanDxf from the raw groups, without the DXF reader's drawing rules, so it can serve
  // as a check on both readers.
  std::map<std::string, int> layers;  // name -> visible
  std::map<std::string, int> topLevel;
};

// Walks the records of the DXF file one by one. Each record arrives as a list of groups that
// begins with code 0, its kind. The current section name is remembered between records, since it
// decides whether a record counts as a layer or as an entity. If the stream cannot be opened as
// DXF, the result is empty.
DxfTwin scanDxf(Stream* stream) {
  DxfTwin t;
  DxfStream* dxf = efl_DxfOpenRead(stream);
  if (dxf == nullptr) return t;
  std::string section;
  // A group may carry no text, and building a std::string from a null pointer is undefined, so
  // null becomes an empty string.
  auto text = [](const DxfGroup* g) { return std::string(g->value.text != nullptr ? g->value.text : ""); };
  while (DxfGroup* list = efl_DxfReadEntity(dxf)) {
    const std::string kind = list->code == 0 ? text(list) : "";
    if (kind == "SECTION") {
      for (const DxfGroup* g = list->next; g != nullptr; g = g->next)
        if (g->code == 2) section = text(g);
    } else if (kind == "LAYER" && section == "TABLES") {
      std::string name;
      // These are the values that hold when a record has no group 62 or 70: white and no flags,
      // which makes the layer visible.
      int colour = 7, flags = 0;
      for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
        if (g->code == 2) name = text(g);
        if (g->code == 62) colour = g->value.integer;
        if (g->code == 70) flags = g->value.integer;
      }
      // Hidden means either of the two low flag bits or a negative colour, but never for layer
      // "0". With flags 1, "WALLS" gives 0 and "0" gives 1; with colour -3 and no flags, "WALLS"
      // gives 0 as well. This is the same rule the DWG layers are held to.
      t.layers[name] = ((flags & 3) != 0 || colour < 0) && name != "0" ? 0 : 1;
    } else if (section == "ENTITIES" && !kind.empty()) {
      // A polyline whose group 70 is odd gets a kind of its own: 9 has bit 1 set and counts as
      // closed, 8 does not. Other kinds are counted under their plain names, though the corpus
      // test looks up only ATTDEF, 3DLINE and the closed polylines.
      std::string k = kind;
      if (kind == "POLYLINE")
        for (const DxfGroup* g = list->next; g != nullptr; g = g->next)
          if (g->code == 70 && (g->value.integer & 1) != 0) k = "POLYLINE closed";
      ++t.topLevel[k];
    }
    // The groups own their texts and are released here in each round. What has to last, the
    // section and the layer name, was copied into strings before.
    efl_DxfFreeGroups(list);
  }
  efl_DxfClose(dxf);
  return t;
}

// Element classes of a layer at every depth, leaving out elements on
// invisible CAD layers (the DXF reader does not draw entities of hidden
// layers; the DWG reader keeps them on an invisible CAD layer).
void countVisible(GroupElement* g, const std::vector<int>& visible, std::map<int, int>& out) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    const int cls = EGF_GetObjectClass(e);
    // A group is not counted and its own CAD layer is not consulted; only what lies inside it
    // matters. That is why the corpus test erases ELC_GROUP from the DXF counts before comparing.
    if (cls == ELC_GROUP) {
      countVisible(reinterpret_cast<GroupElement*>(e), visible, out);
      continue;
    }
    // An index beyond the table counts as visible. This covers elements such as a viewport mask on
    // CAD layer 255 in a drawing with few layers.
    if (e->cadLayer < visible.size() && visible[e->cadLayer] == 0) continue;
    ++out[cls];
  }
}

TEST_F(DwgRead, CorpusDrawingsMatchTheirDxfTwins) {
  const std::filesystem::path corpus = dwgReadCorpusDir();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  file_->dxfInputClipping = 0;  // the DWG reader does not clip inserts to the extents
  for (const char* rel : {"r2.6/entities", "r2.6/dim", "r9/entities", "r10/entities", "r10/tmp_line",
                          "r11/entities-2d", "r11/entities-3d"}) {
    SCOPED_TRACE(rel);
    const std::string dwg = readFile(corpus / (std::string(rel) + ".dwg"));
    EXPECT_EQ(probe(dwg), 1);
    int32_t status = -1;
    ElsData* a = readDwg(dwg, &status);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(status, 0);
    // The list of missing items is shared by both readers. The count must be taken and the list
    // reset before the DXF twin is read, or the two readers' notes would mix.
    const int32_t lines3d = missing(1069, "LINE3D");
    efl_ResetMissingItems();
    const std::string dxfBytes = readFile(corpus / (std::string(rel) + ".dxf"));
    Stream* st = streamOf(dxfBytes, "twin.dxf");
    const DxfTwin twin = scanDxf(st);
    FLR_Close(st);
    ElsData* b = read(dxfBytes, &status);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(status, 0);
    // Taken straight after the DXF read and before the reset, for the same reason. The number is
    // needed below as the count of texts that the DXF side lacks.
    const int32_t shapes = missing(1069, "SHAPE");
    efl_ResetMissingItems();
    // The CAD layers: the twin's layer table, names and visibility.
    std::map<std::string, int> got;
    std::vector<int> visible;
    for (uint32_t i = 0; i < desc(a)->cadLayerCount; ++i) {
      void* c = desc(a)->cadLayers[i];
      // An empty slot is entered as visible instead of being skipped, so that visible[i] still
      // belongs to CAD layer i. Skipping it would shift the later layers, and countVisible would
      // test the wrong ones.
      visible.push_back(c != nullptr ? static_cast<int>(EEL_GetCadLayerProp(c, 11)) : 1);
      if (c != nullptr) got[reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, 100))] = visible.back();
    }
    EXPECT_EQ(got, twin.layers);
    // The element classes, with the differences the two readers' rules make:
    std::map<int, int> dwgClasses, dxfClasses;
    // The DWG side is filtered by layer visibility and the DXF side is not, because the DXF reader
    // has already left the hidden entities out.
    countVisible(desc(a)->root, visible, dwgClasses);
    countClasses(desc(b)->root, dxfClasses);
    dxfClasses.erase(ELC_GROUP);
    auto at = [](const std::map<std::string, int>& m, const char* k) { return m.count(k) != 0 ? m.at(k) : 0; };
    // - a SHAPE is a one-character text (the DXF reader notes it as missing);
    // - an ATTDEF outside an insert shows its tag (the DXF reader draws none);
    dxfClasses[ELC_TEXT] += shapes + at(twin.topLevel, "ATTDEF");
    // - a closed polyline without widths is a polyline element (the DXF
    //   reader makes a polygon of it);
    dxfClasses[ELC_POLYGON] -= at(twin.topLevel, "POLYLINE closed");
    // Together with the line above this moves the closed polylines from one class to the other: 3
    // polygons with 2 closed polylines become 1 polygon and 2 more polylines. The total stays the
    // same.
    dxfClasses[ELC_POLYLINE] += at(twin.topLevel, "POLYLINE closed");
    // - a 3DLINE is noted 1069 "LINE3D" and not drawn (nor does the DXF
    //   reader draw one).
    EXPECT_EQ(lines3d, at(twin.topLevel, "3DLINE"));
    // Maps compare unequal if one has a key with count 0 that the other lacks, and both the
    // subtraction and operator[] above can leave such keys. erase returns the next position, so
    // the loop advances in one branch or the other and never uses an erased iterator.
    for (auto it = dxfClasses.begin(); it != dxfClasses.end();) it = it->second == 0 ? dxfClasses.erase(it) : ++it;
    EXPECT_EQ(dwgClasses, dxfClasses);
  }
}

TEST_F(DwgRead, CorpusPaperSpaceAndOtherReleases) {
  const std::filesystem::path corpus = dwgReadCorpusDir();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  {
    // A drawing of paper space (TILEMODE 0) with its paper-space viewport.
    int32_t status = -1;
    ElsData* a = readDwg(readFile(corpus / "r11/ACEB10.dwg"), &status);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(top(a).empty());
  }
  // Releases before AC1002 and after AC1012 match no probe.
  for (const char* rel : {"r1.4/entities.dwg", "r2.10/entities.dwg", "example_r14.dwg", "r14/Leader.dwg",
                          "example_r13.dwg"}) {
    const std::string bytes = readFile(corpus / rel);
    EXPECT_EQ(probe(bytes), 0) << rel;
    EXPECT_EQ(probe13(bytes), 0) << rel;
    // Starts at the success value, so the error expected below can only have been set by the
    // reader.
    int32_t status = 0;
    readDwg(bytes, &status);
    EXPECT_EQ(status, EFL_ERR_UNKNOWN) << rel;
  }
  // The r13 drawing has release byte 5, which the AC1012 reader refuses;
  // its DXF twin reads.
  {
    const std::string bytes = readFile(corpus / "example_r13.dwg");
    // Guards the access to byte 21 on the next line; a shorter file ends the test here.
    ASSERT_GT(bytes.size(), 21u);
    EXPECT_EQ(bytes[21], 5);
    int32_t status = 0;
    readDwg13(bytes, &status);
    EXPECT_EQ(status, EFL_ERR_UNKNOWN);
    read(readFile(corpus / "example_r13.dxf"), &status);
    EXPECT_EQ(status, 0);
  }
}

// ---- Entities to elements ----

TEST_F(DwgRead, ShortArcsBecomeLines) {
  // The sweeps of 5 and 20 degrees enclose the limit between line and arc without fixing it
  // exactly.
  const std::pair<double, int> cases[] = {{1.5, ELC_LINE}, {5, ELC_LINE}, {20, ELC_ARC}, {30, ELC_ARC}, {90, ELC_ARC}};
  for (const auto& [degrees, cls] : cases) {
    DwgFile f;
    f.layer("0");
    // Angles are stored in radians. The arc starts at 0.1 and a sweep of 5 degrees adds 0.087, so
    // it ends at about 0.187.
    f.add(f.arc(0, 0, 100, 0.1, 0.1 + degrees * M_PI / 180));
    ElsData* layer = readDwg(f.bytes());
    const auto tops = top(layer);
    ASSERT_EQ(tops.size(), 1u) << degrees;
    EXPECT_EQ(EGF_GetObjectClass(tops[0]), cls) << degrees;
  }
}

TEST_F(DwgRead, ExtrusionMirrorsOnlyWhenItPointsAway) {
  const std::pair<double, int32_t> cases[] = {{-1.0, -10 * 4096}, {0.95, 10 * 4096}, {1.0, 10 * 4096}};
  // With z -1 the x axis is mirrored and the line runs to -10, which is -40960 layer units. A z of
  // 0.95 is not exactly 1 but still points the same way, so nothing is mirrored.
  for (const auto& [z, endX] : cases) {
    DwgFile f;
    f.layer("0");
    Entity e = f.line(0, 0, 10, 0);
    // Bit 1 of the options announces an extrusion vector. Its three doubles must follow the body
    // in the order x, y, z, and without the bit they would not be read as part of the line.
    e.opt |= 1;
    f64(e.body, 0);
    f64(e.body, 0);
    f64(e.body, z);
    f.add(e);
    ElsData* layer = readDwg(f.bytes());
    const auto lines = all(layer, ELC_LINE);
    ASSERT_EQ(lines.size(), 1u) << z;
    auto* l = reinterpret_cast<LineElement*>(lines[0]);
    EXPECT_EQ(l->end.x - l->start.x, endX) << "extrusion z " << z;
  }
}

TEST_F(DwgRead, FillmodeFillsTracesSolidsAlways) {
  // SOLID and TRACE store their corners crosswise: 3 lies above 1 and 4 above 2. Joined in file
  // order they would form a bow tie, so the outline has to run 1, 2, 4, 3.
  const double p[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  for (int fill : {0, 1}) {
    DwgFile f;
    f.fillMode = fill;
    f.layer("0");
    f.add(f.corners(SOLID, p));
    f.add(f.corners(TRACE, p));
    ElsData* layer = readDwg(f.bytes());
    const auto polygons = all(layer, ELC_POLYGON);
    ASSERT_EQ(polygons.size(), 2u);
    auto* solid = reinterpret_cast<PolygonElement*>(polygons[0]);
    auto* trace = reinterpret_cast<PolygonElement*>(polygons[1]);
    // Bits 0x700 of the style hold the fill, and 0x100 means filled. The solid is expected filled
    // for both FILLMODE values, the trace only for 1.
    EXPECT_EQ(solid->style & 0x700u, 0x100u) << "FILLMODE " << fill;
    EXPECT_EQ(trace->style & 0x700u, fill != 0 ? 0x100u : 0u) << "FILLMODE " << fill;
    ASSERT_EQ(solid->count, 4u);
    // Corners 1, 2, 4, 3.
    EXPECT_EQ(solid->points[2].x - solid->points[0].x, 10 * 4096);
    // The third outline point is corner 4 at 10,10. Its y difference is negative because y runs
    // the other way in the layer than in the drawing.
    EXPECT_EQ(solid->points[2].y - solid->points[0].y, -10 * 4096);
  }
}

TEST_F(DwgRead, FaceEdgesDrawnAsLinesWhenSomeAreInvisible) {
  const double p[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  DwgFile f;
  f.layer("0");
  Entity face = f.corners(FACE3D, p);
  // Bit 1 announces the word with the edge flags that is appended next. In the value 5, bits 1 and
  // 4 hide the first and third edges and leave the second and fourth.
  face.opt |= 1;
  u16(face.body, 5);  // edges 1-2 and 3-4 invisible
  f.add(face);
  f.add(f.corners(FACE3D, p));
  ElsData* layer = readDwg(f.bytes());
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 2u);
  auto* a = reinterpret_cast<LineElement*>(lines[0]);
  auto* b = reinterpret_cast<LineElement*>(lines[1]);
  // Edge 2-3 runs from 10,0 to 10,10: x stays the same and y changes by 10 units, negative in the
  // layer. Edge 4-1 starts at 0,10, which is 10 units to the left of edge 2-3.
  EXPECT_EQ(a->start.x, a->end.x) << "edge 2-3";
  EXPECT_EQ(a->end.y - a->start.y, -10 * 4096);
  EXPECT_EQ(b->start.x - a->start.x, -10 * 4096) << "edge 4-1";
  EXPECT_EQ(b->start.y - b->end.y, -10 * 4096);
  EXPECT_EQ(all(layer, ELC_POLYGON).size(), 1u) << "all edges visible: one outline";
}

TEST_F(DwgRead, PolylinesClosedLongAndBulged) {
  {
    DwgFile f;
    f.layer("0");
    f.add(f.polyline(1));
    f.add(f.vertex(0, 0));
    f.add(f.vertex(10, 0));
    f.add(f.vertex(10, 10));
    f.add(f.seqend());
    ElsData* layer = readDwg(f.bytes());
    const auto polylines = all(layer, ELC_POLYLINE);
    ASSERT_EQ(polylines.size(), 1u);
    auto* p = reinterpret_cast<PolylineElement*>(polylines[0]);
    // A closed polyline repeats its first two vertices at the end, so 3 vertices give 5 points.
    // Point 3 is vertex 1 again with x 0, and point 4 is vertex 2 with x 10.
    ASSERT_EQ(p->count, 5u) << "vertices 1, 2, 3, 1, 2";
    EXPECT_EQ(p->points[3].x, 0);
    EXPECT_EQ(p->points[4].x, 10 * 4096);
  }
  {
    DwgFile f;
    f.layer("0");
    f.add(f.polyline());
    // 1400 vertices are more than one polyline element takes. The first 1364 are kept, 36 are
    // dropped, and the cut is noted once as item 1074, not once per vertex.
    for (int i = 0; i < 1400; ++i) f.add(f.vertex(i, 0));
    f.add(f.seqend());
    ElsData* layer = readDwg(f.bytes());
    const auto polylines = all(layer, ELC_POLYLINE);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(reinterpret_cast<PolylineElement*>(polylines[0])->count, 1364u);
    EXPECT_EQ(missing(1074), 1);
  }
  // A bulge is the tangent of a quarter of the arc's angle. Bulge 1 is a half circle and gives 16
  // steps, so 17 points; 0.5 is about 106 degrees with 8 steps; 0.01 is about 2.3 degrees and
  // still gets 2 steps.
  const std::pair<double, uint32_t> bulges[] = {{1.0, 17}, {0.01, 3}, {0.5, 9}};
  for (const auto& [bulge, points] : bulges) {
    DwgFile f;
    f.layer("0");
    f.add(f.polyline());
    f.add(f.vertex(0, 0, bulge));
    f.add(f.vertex(100, 0));
    f.add(f.seqend());
    ElsData* layer = readDwg(f.bytes());
    const auto polylines = all(layer, ELC_POLYLINE);
    ASSERT_EQ(polylines.size(), 1u) << bulge;
    EXPECT_EQ(reinterpret_cast<PolylineElement*>(polylines[0])->count, points) << "bulge " << bulge;
  }
  {
    // A wide polyline becomes a filled outline.
    DwgFile f;
    f.layer("0");
    f.add(f.polyline(0, 2, 2));
    f.add(f.vertex(0, 0, 1.0));
    f.add(f.vertex(100, 0));
    f.add(f.seqend());
    ElsData* layer = readDwg(f.bytes());
    const auto polygons = all(layer, ELC_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    auto* g = reinterpret_cast<PolygonElement*>(polygons[0]);
    EXPECT_EQ(g->style & 0x700u, 0x100u);
    // The half circle again has 17 points along its centre line. Each gives one point on either
    // side, so the outline has 34.
    EXPECT_EQ(g->count, 2u * 17) << "a pair of side points per arc point";
  }
}

TEST_F(DwgRead, TextsAttributeDefinitionsAndAttributes) {
  DwgFile f;
  f.layer("0");
  // Flag 2 makes a definition constant, so its value is drawn with the block. Q has flag 0 and is
  // filled in by the ATTRIB records that follow the insert, so its default "ASKED" must not
  // appear.
  const int b = f.block("TAGS", {f.attdef(0, 0, "CONSTANT", "C", 2), f.attdef(0, 5, "ASKED", "Q", 0)});
  // %%U only switches underlining. Nothing is left to draw once it is taken out, so this text
  // makes no element.
  f.add(f.text(0, 0, 2, "%%U"));
  f.add(f.text(0, 0, 2, "%%UHello"));
  f.add(f.attdef(0, 0, "default", "OUTSIDE", 0));
  // The last argument says that attributes follow. The ATTRIB records up to the SEQEND then belong
  // to this insert; the first carries flag 1 and stays invisible.
  f.add(f.insert(b, 50, 50, 1, true));
  f.add(f.attrib(0, 0, "hidden", "Q", 1));
  f.add(f.attrib(0, 0, "shown", "Q", 0));
  f.add(f.seqend());
  ElsData* layer = readDwg(f.bytes());
  std::vector<std::string> texts;
  for (ElementRecord* e : all(layer, ELC_TEXT)) texts.push_back(reinterpret_cast<TextElement*>(e)->text);
  // The order matters: the two loose texts come first, then the block's own content, and the
  // insert's attributes last.
  const std::vector<std::string> expected{"Hello", "OUTSIDE", "CONSTANT", "shown"};
  EXPECT_EQ(texts, expected);
  for (ElementRecord* e : all(layer, ELC_TEXT)) {
    if (std::string(reinterpret_cast<TextElement*>(e)->text) == "Hello") {
      EXPECT_NE(reinterpret_cast<TextElement*>(e)->attr.typeface & 64u, 0u) << "underline";
      // Without a text style the face is the layer's text tool face.
      const auto* tools = static_cast<const ToolPrefs*>(desc(layer)->defaults);
      // The face is compared only where the layer has tool preferences and the font lookup returns
      // 0. Otherwise the check is left out and does not fail.
      if (tools != nullptr && CFG_GlobalFontXlat(tools->text.faceName, nullptr, nullptr, nullptr, nullptr) == 0) {
        EXPECT_STREQ(reinterpret_cast<TextElement*>(e)->attr.faceName, tools->text.faceName);
      }
    }
  }
}

// A text longer than its field keeps what fits, and the fields after it are
// read after the whole text.
TEST_F(DwgRead, OverlongTextsKeepTheRecordInStep) {
  DwgFile f;
  f.layer("0");
  Entity t = f.text(0, 0, 2, std::string(1100, 'A'));
  // The two bits announce two optional fields, which must be appended in this order: first the
  // justification byte, then the alignment point. A reader that stopped at the 1023 characters it
  // keeps would take the remaining 77 letters for these fields.
  t.opt |= 32 | 64;  // horizontal justification, alignment point
  u8(t.body, 1);
  t.body += pt(50, 0);
  t.lengthOverride = 0;  // the length alone would not keep it in step
  f.add(t);
  f.add(f.attdef(0, 0, std::string(300, 'B'), std::string(300, 'T'), 0));
  f.add(f.line(0, 0, 1, 0));
  int32_t status = -1;
  ElsData* layer = readDwg(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  const auto texts = all(layer, ELC_TEXT);
  ASSERT_EQ(texts.size(), 2u);
  auto* a = reinterpret_cast<TextElement*>(texts[0]);
  EXPECT_EQ(std::strlen(a->text), 1023u);
  // The justification proves that the byte behind the long text was read correctly: 1 for centre
  // plus 24 for baseline.
  EXPECT_EQ(a->attr.justification & 0x7Fu, 1u + 24u) << "centre, baseline";
  auto* tag = reinterpret_cast<TextElement*>(texts[1]);
  EXPECT_EQ(std::string(tag->text), std::string(256, 'T')) << "an ATTDEF outside an insert shows its tag";
  EXPECT_EQ(all(layer, ELC_LINE).size(), 1u) << "the next record is found";
}

TEST_F(DwgRead, InsertsPlaceTheirBlocks) {
  DwgFile f;
  f.layer("0");
  f.layer("RED", 1);
  Entity inner = f.line(0, 0, 10, 0);
  inner.colour = 0;  // by block
  // The base point is 5,0. With scale 2 and the insert at 100, the line's start lands at 100 + (0
  // - 5) x 2 = 90 and its end at 100 + (10 - 5) x 2 = 110.
  const int b = f.block("B", {inner}, 0, 5, 0);
  Entity ins = f.insert(b, 100, 100, 2);
  ins.layer = 1;
  // Three colours compete here: the insert's own green, the red of its layer and the white of
  // layer "0". The by-block line must take the green one.
  ins.colour = 3;
  f.add(ins);
  Entity self;  // an insert of a block number past the table draws nothing
  // The table holds a single block, number 0. The insert of number 7 must not even leave an empty
  // group behind, which is why one top-level element is expected.
  self = f.insert(7, 0, 0);
  f.add(self);
  ElsData* layer = readDwg(f.bytes());
  const auto tops = top(layer);
  ASSERT_EQ(tops.size(), 1u);
  ASSERT_EQ(EGF_GetObjectClass(tops[0]), ELC_GROUP);
  EXPECT_EQ(tops[0]->cadLayer, 1) << "the insert's layer";
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 1u);
  auto* l = reinterpret_cast<LineElement*>(lines[0]);
  EXPECT_EQ(l->start.x, 90 * 4096) << "100 - 5 x 2";
  EXPECT_EQ(l->end.x, 110 * 4096);
  EXPECT_EQ(l->colour, 0x00FF00u) << "by block: the insert's colour 3";
}

TEST_F(DwgRead, BlocksInsertingThemselvesOrEachOtherManyTimesEnd) {
  DwgFile f;
  f.layer("0");
  // Block 0 inserts itself; blocks 2 to 7 insert the one before ten times.
  f.block("SELF", {f.insert(0, 1, 1)});
  int previous = f.block("LEAF", {f.line(0, 0, 1, 0)});
  for (int level = 0; level < 6; ++level) {
    std::vector<Entity> inserts;
    // Each level multiplies by ten: LEVEL0 holds 10 copies of the leaf, LEVEL1 100, and LEVEL5
    // would reach 1000000. The limits checked below show that the expansion was cut short but not
    // given up altogether.
    for (int i = 0; i < 10; ++i) inserts.push_back(f.insert(previous, i, 0));
    previous = f.block("LEVEL" + std::to_string(level), inserts);
  }
  f.add(f.insert(0, 0, 0));
  f.add(f.insert(previous, 0, 0));
  int32_t status = -1;
  ElsData* layer = readDwg(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  const size_t lines = all(layer, ELC_LINE).size();
  EXPECT_GT(lines, 1000u);
  EXPECT_LT(lines, 1000000u) << "a million copies are more than the file's bound";
}

// ---- External references ----

class DwgXref : public DwgRead {
 protected:
  // A drawing with a line at x and inserts of the given references.
  std::string drawing(double x, const std::vector<std::string>& refs) {
    DwgFile f;
    f.layer("0");
    f.add(f.line(x, 0, x + 1, 0));
    for (const std::string& r : refs) {
      // Flag 4 marks the block as an external reference. It has no entities of its own, and the
      // same string serves as block name and as file name.
      const int b = f.block(r, {}, 4, 0, 0, r);
      f.add(f.insert(b, 0, 0));
    }
    return f.bytes();
  }
};

TEST_F(DwgXref, ReferencesAreSoughtAsDwgAndNotedWhenMissing) {
  // The reference says "PART" and the file is called PART.DWG: the reader adds the extension when
  // the name has none. The missing "GONE" is noted with the extension added too.
  writeFile(dir_ / "PART.DWG", drawing(20, {}));
  ElsData* layer = readDwg(drawing(0, {"PART", "GONE", "GONE"}), nullptr, "main.dwg");
  EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "the reference's line is drawn";
  EXPECT_EQ(missing(1066, "GONE.DWG"), 2) << "noted once per name, with its count";
}

TEST_F(DwgXref, CyclesOfReferencesEnd) {
  {
    int32_t status = -1;
    // The file name has to equal the reference, otherwise there would be no cycle. The refused
    // reference is noted as item 1066, just like a file that does not exist.
    ElsData* layer = readDwg(drawing(0, {"self.dwg"}), &status, "self.dwg");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u);
    EXPECT_EQ(missing(1066, "self.dwg"), 1);
  }
  // The notes outlast a read, so they are cleared before the second case counts its own.
  efl_ResetMissingItems();
  {
    // b.dwg must be on disk before a.dwg is read. a.dwg itself is written by readDwg, so B's
    // reference back does find a file and is refused because that drawing is already being read.
    writeFile(dir_ / "b.dwg", drawing(20, {"a.dwg"}));
    int32_t status = -1;
    ElsData* layer = readDwg(drawing(0, {"b.dwg"}), &status, "a.dwg");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "A and B once each";
    EXPECT_EQ(missing(1066, "a.dwg"), 1) << "B's reference back to A";
  }
}

// ---- The raster underlay ----

// A white 1-bit TIFF of 16 x 8 pixels at 100 dpi, written by libtiff.
void writeTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  // A failed ASSERT in a helper leaves the helper only. The calling test goes on and fails later
  // for want of a raster.
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // libtiff takes the resolution through a variable argument list, where a double is expected. An
  // integer literal here would be misread.
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
  // 16 pixels of one bit fill 2 bytes. With MINISWHITE a zero bit is white, so the whole row is
  // white.
  uint8_t row[2] = {0, 0};
  for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(t, row, y, 0);
  // Closing writes the directory to the file, so this must come before the reader opens it.
  TIFFClose(t);
}

TEST_F(DwgRead, RasterUnderlayNeedsItsRefAndRasterFiles) {
  // Static, so that the header library is opened once per process, even when the test is repeated.
  static const bool headers = HEL_OpenHeaderLib() == 0;  // the raster reader knows TIFF
  ASSERT_TRUE(headers);
  struct Case {
    const char* ref;  // first line of plan.ref, or null: no such file
    int32_t width;    // in whole drawing units
  };
  // Scale 1000 per 100 dpi over 16 pixels: 160; in millimetres 6.3 (cut to 6).
  const Case cases[] = {{"REF_v1 10 20 1000", 160}, {"REF_v1 10 20 1000 MM", 6}, {nullptr, -1}, {"NOREF 1 2 3", -1}};
  int n = 0;
  for (const Case& c : cases) {
    // A directory for each case keeps files apart. Otherwise the case without a plan.ref would
    // find the one left by the case before it.
    const std::filesystem::path dir = dir_ / ("u" + std::to_string(n++));
    std::filesystem::create_directories(dir);
    writeTiff((dir / "plan.tif").string());
    if (c.ref != nullptr) writeFile(dir / "plan.ref", std::string(c.ref) + "\r\n");
    DwgFile f;
    f.layer("0");
    f.add(f.line(0, 0, 1, 1));
    writeFile(dir / "plan.dwg", f.bytes());
    // The steps of readDwg are written out here because the drawing lies in a subdirectory next to
    // its raster files.
    ElsData* layer = newLayer();
    ASSERT_NE(layer, nullptr);
    FileSpec spec{};
    FLR_SplitPath((dir / "plan.dwg").c_str(), spec.directory, spec.name);
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    void* cell = nullptr;
    EXPECT_EQ(EFL_ReadDWGFile(layer, &cell, &spec, s), 0);
    FLR_Close(s);
    if (cell != nullptr) contexts_.push_back(cell);
    const auto pastes = all(layer, ELC_PASTE);
    bool rasterLayer = false;
    for (const Cad& cad : cadLayers(layer)) rasterLayer = rasterLayer || cad.name == "Raster overlayer";
    // Without a usable reference neither the picture nor its CAD layer may appear; an empty extra
    // layer would count as a failure.
    if (c.width < 0) {
      EXPECT_TRUE(pastes.empty()) << n;
      EXPECT_FALSE(rasterLayer) << n;
      continue;
    }
    EXPECT_TRUE(rasterLayer) << c.ref;
    ASSERT_EQ(pastes.size(), 1u) << c.ref;
    auto* p = reinterpret_cast<PasteElement*>(pastes[0]);
    EXPECT_EQ(p->rect.x1 - p->rect.x0, c.width * 4096) << c.ref;
    // The drawing has one layer in slot 0, so the raster's layer takes slot 1.
    EXPECT_EQ(pastes[0]->cadLayer, 1) << "the layer after the drawing's";
  }
}

// The status bar's texts (frame code 51) while a drawing is read.
std::vector<std::string>& statusTexts() {
  // The window procedure is a plain function and cannot capture a test's variables, so the texts
  // travel through this static list. It keeps its content between tests and has to be cleared
  // before use.
  static std::vector<std::string> texts;
  return texts;
}

LRESULT statusBarProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // For this message l carries the address of the text. It is copied at once, as the sender may
  // reuse its buffer after the call returns.
  if (message == 2224 && w == 51) {
    statusTexts().push_back(reinterpret_cast<const char*>(l));
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

TEST_F(DwgRead, ProgressShowsMultiplesOfFiveAndTheLastSteps) {
  DwgFile f("AC1009", 0);
  for (int i = 0; i < 12; ++i) f.layer("L" + std::to_string(i));
  // With 12 layers and 150 lines the read has many steps to report, so percentages left out or
  // shown twice become visible.
  for (int i = 0; i < 150; ++i) f.add(f.line(i, 0, i + 1, 5));
  HWND bar = plat_CreateWindow("DwgStatusBar", "", statusBarProc, nullptr, 0, 0, 200, 20);
  ASSERT_NE(bar, nullptr);
  COM_SetStatusWnd(bar);
  statusTexts().clear();
  int32_t status = -1;
  readDwg(f.bytes(), &status, "progress.dwg");
  // The window is taken out of use before it is destroyed, so no later status message goes to a
  // dead handle.
  COM_SetStatusWnd(nullptr);
  DestroyWindow(bar);
  EXPECT_EQ(status, 0);
  std::vector<int> percents;
  for (const std::string& t : statusTexts()) {
    // "Lese DWG%s Datei, %d%% fertig"
    const size_t comma = t.find(", ");
    const size_t end = t.find("% fertig");
    if (t.rfind("Lese DWG", 0) != 0 || comma == std::string::npos || end == std::string::npos) continue;
    // Cuts out the number between ", " and "% fertig": "Lese DWG Datei, 35% fertig" gives 35.
    // Texts of another form were skipped above, so stoi gets the digits alone.
    percents.push_back(std::stoi(t.substr(comma + 2, end - comma - 2)));
  }
  ASSERT_GE(percents.size(), 3u);
  for (size_t i = 0; i < percents.size(); ++i) {
    // Up to 90 only multiples of five may be shown; above that each step may appear. 35 and 93
    // pass, 37 does not.
    EXPECT_TRUE(percents[i] % 5 == 0 || percents[i] > 90) << percents[i];
    if (i > 0) {
      EXPECT_NE(percents[i], percents[i - 1]) << "a step is shown once";
    }
  }
}

// ---- Drawings of every kind (the fuzz target's seeds) ----

// A small drawing of the release with every entity kind the reader draws,
// its tables, a block with attribute definitions and a JUMP into the extra
// section.
std::string everyKind(const char* version) {
  DwgFile f(version, 160);
  f.layer("0");
  f.layer("WALLS", 1, 0, 1);
  f.layer("HIDDEN", 5, 1);
  f.ltype("CONTINUOUS", {});
  f.ltype("DASHED", {0.5, -0.25});
  f.style("STANDARD", "txt.shx");
  const double sq[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  const int b = f.block("DOOR", {f.line(0, 0, 5, 0), f.arc(0, 0, 5, 0, 1.5), f.attdef(0, 0, "1", "NR", 0),
                                  f.attdef(1, 1, "fixed", "F", 2)}, 0, 1, 1);
  f.add(f.line(0, 0, 50, 50, 1));
  f.add(f.circle(20, 20, 5));
  f.add(f.arc(30, 30, 8, 0, 2));
  f.add(f.text(5, 60, 2.5, "Plan %%U1"));
  f.add(f.corners(SOLID, sq));
  f.add(f.corners(TRACE, sq));
  // index() numbers the releases from 0, so AC1002 is 0 and AC1009 is 4.
  if (f.index() >= 1) f.add(f.corners(FACE3D, sq));  // AC1002 has no 3DFACE
  f.add(f.polyline(1, 0.5, 1.0));
  f.add(f.vertex(0, 0, 0.5));
  f.add(f.vertex(10, 0));
  f.add(f.vertex(10, 10));
  f.add(f.seqend());
  f.add(f.insert(b, 40, 10, 2, true));
  f.add(f.attrib(40, 10, "7", "NR", 0));
  f.add(f.seqend());
  // Paper space is added for AC1009 only. tileMode may be set this late because the header is laid
  // out in bytes() at the end.
  if (f.index() == 4) {
    f.tileMode = 0;
    f.add(f.viewport(50, 50, 100, 100, 1, 100, 50, 50));
    f.add(f.viewport(50, 50, 40, 40, 2, 40, 50, 50));
  }
  f.addRaw(f.jump(0x80000000u));
  f.addExtra(f.line(1, 1, 2, 2, 2));
  return f.bytes();
}

TEST_F(DwgRead, DrawingsOfEveryKindRead) {
  const char* dir = std::getenv("TARVEX_DWG_SEEDS");  // writes the fuzz seeds there when set
  for (const char* v : {"AC1002", "AC1006", "AC1009"}) {
    const std::string bytes = everyKind(v);
    if (dir != nullptr) writeFile(std::filesystem::path(dir) / (std::string("every_kind_") + v + ".dwg"), bytes);
    int32_t status = -1;
    ElsData* layer = readDwg(bytes, &status);
    EXPECT_EQ(status, 0) << v;
    std::map<int, int> counts;
    countClasses(root(layer), counts);
    // The lower bound is made up of the model line, the line in DOOR and the line in the extra
    // section, so this also shows that the JUMP was followed. The three texts are the plain text,
    // the constant definition and the attribute.
    EXPECT_GE(counts[ELC_LINE], 3) << v;
    EXPECT_EQ(counts[ELC_ELLIPSE], 1) << v;
    EXPECT_GE(counts[ELC_TEXT], 3) << v;
    EXPECT_GE(counts[ELC_POLYGON], 3) << v;
    EXPECT_GE(counts[ELC_GROUP], 1) << v << ": the insert";
  }
}

// Each viewport has the drawing's linetypes scaled by its own matrix (by the
// paper-space context's with the header's paper-space linetype scaling) and
// a mask polygon whose MER is its group's and its clip.
TEST_F(DwgRead, ViewportsScaleLinetypesAndHaveAMask) {
  for (int psLtScale : {0, 1}) {
    SCOPED_TRACE(psLtScale);
    DwgFile f;
    f.tileMode = 0;
    f.psLtScale = psLtScale;
    f.layer("0", 7, 0, 1);
    f.ltype("CONTINUOUS", {});
    f.ltype("DASHED", {1.0, -0.5});
    f.add(f.viewport(50, 50, 100, 100, 1, 100, 50, 50));
    // The window is 40 high and shows 20 units, so its scale is 40 / 20 = 2. Viewport 1 shows 100
    // units on 100, which is scale 1.
    f.add(f.viewport(50, 50, 40, 40, 2, 20, 50, 50));  // twice the paper scale
    Entity paperLine = f.line(0, 0, 100, 0);
    paperLine.paper = true;
    f.add(paperLine);
    f.add(f.line(0, 0, 100, 100));
    ElsData* layer = readDwg(f.bytes());
    EXPECT_EQ(missing(1075, "DASHED"), 0) << "a viewport's records are no second definition";
    GroupElement* viewport = nullptr;
    ElementRecord* mask = nullptr;
    for (ElementRecord* e : top(layer)) {
      if (EGF_GetObjectClass(e) != ELC_GROUP) continue;
      for (ElementRecord* c = reinterpret_cast<GroupElement*>(e)->firstChild; c != nullptr; c = c->next)
        if (c->type == 89) {
          viewport = reinterpret_cast<GroupElement*>(e);
          mask = c;
        }
    }
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(mask->cadLayer, 255);
    EXPECT_NE(mask->flags & ELF_MASK, 0u);
    const Mer& m = reinterpret_cast<PolygonElement*>(mask)->mer;
    EXPECT_EQ(viewport->mer.xmin, m.xmin);
    EXPECT_EQ(viewport->mer.xmax, m.xmax);
    EXPECT_EQ(viewport->mer.ymin, m.ymin);
    EXPECT_EQ(viewport->mer.ymax, m.ymax);
    const LineElement* model = nullptr;
    const LineElement* paper = nullptr;
    // The model line and the paper line are told apart by membership in this set, not by their
    // position, so the order of drawing does not matter.
    std::set<ElementRecord*> inViewportGroup;
    for (ElementRecord* c = viewport->firstChild; c != nullptr; c = c->next) inViewportGroup.insert(c);
    for (ElementRecord* e : all(layer, ELC_LINE))
      (inViewportGroup.count(e) != 0 ? model : paper) = reinterpret_cast<LineElement*>(e);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(paper, nullptr);
    EXPECT_LE(model->mer.xmax, m.xmax) << "clipped to the viewport";
    DashRecord* table = desc(layer)->dashTable;
    // The low 8 bits of an element's style select its dash record in the layer's table.
    const DashRecord* inViewport = EGF_GetDashRecordByStyle(table, static_cast<int32_t>(model->style & 0xFF));
    const DashRecord* onPaper = EGF_GetDashRecordByStyle(table, static_cast<int32_t>(paper->style & 0xFF));
    ASSERT_NE(inViewport, nullptr);
    ASSERT_NE(onPaper, nullptr);
    EXPECT_STREQ(inViewport->name, "DASHED");
    EXPECT_GT(onPaper->lengths[0], 0);
    if (psLtScale != 0) {
      // Pointers are compared: with the paper-space scaling on, both lines must use the very same
      // record, not two records of equal lengths.
      EXPECT_EQ(inViewport, onPaper) << "scaled by the paper-space context";
    } else {
      // The dash lengths are whole layer units, so doubling may be off by one through rounding.
      EXPECT_NEAR(inViewport->lengths[0], 2 * onPaper->lengths[0], 1) << "twice the paper scale";
      EXPECT_NEAR(inViewport->lengths[1], 2 * onPaper->lengths[1], 1);
    }
  }
}

// ---- Release AC1012 ----

// A drawing of release 4 with layer "0" (colour 7) and the given model-space
// objects.
TEST_F(DwgRead, Ac1012ProbeNeedsReleaseThreeOrFourAndTheHeader) {
  struct Case {
    const char* what;
    int release;
    bool pattern, group;
    int32_t expected;
  };
  const Case cases[] = {{"release 3", 3, true, true, 1},   {"release 4", 4, true, true, 1},
                        {"release 5", 5, true, true, 0},   {"no TILEMODE pattern", 4, false, true, 0},
                        {"no header group", 4, true, false, 0}};
  for (const Case& c : cases) {
    Dwg13File f(c.release);
    // Each refused case differs from an accepted one in a single feature: the release byte, the
    // TILEMODE pattern or the header group. This shows that the probe needs all three.
    f.tilemodePattern = c.pattern;
    f.headerGroup = c.group;
    f.layer("0");
    f.model(f.line(0, 0, 1, 1));
    const std::string bytes = f.bytes();
    EXPECT_EQ(probe13(bytes), c.expected) << c.what;
    EXPECT_EQ(probe(bytes), 0) << c.what << ": not a drawing of the old releases";
  }
  std::string other(0x700, '\0');
  std::memcpy(other.data(), "AC1009", 6);
  EXPECT_EQ(probe13(other), 0);
  EXPECT_EQ(probe13("AC1012"), 0) << "six bytes only";
}

TEST_F(DwgRead, Ac1012ReleasesDrawTheirLinesAndOthersAreRefused) {
  for (int release : {3, 4, 5}) {
    Dwg13File f(release);
    f.layer("0");
    f.model(f.line(0, 0, 10, 5));
    // Starts at a value that is neither success nor the expected error, so both outcomes must come
    // from the reader.
    int32_t status = 1;
    ElsData* layer = readDwg13(f.bytes(), &status);
    ASSERT_NE(layer, nullptr);
    const auto lines = all(layer, ELC_LINE);
    if (release == 5) {
      // The status line names the release ("c5"); COM_StatusMsg is not
      // built yet, so only the refusal is seen here.
      EXPECT_EQ(status, EFL_ERR_UNKNOWN);
      EXPECT_TRUE(lines.empty());
      continue;
    }
    EXPECT_EQ(status, 0) << release;
    ASSERT_EQ(lines.size(), 1u) << release;
    auto* l = reinterpret_cast<LineElement*>(lines[0]);
    EXPECT_EQ(l->end.x - l->start.x, 10 * 4096) << release;
    EXPECT_EQ(desc(layer)->formatCode1, EFC_DWG13);
    EXPECT_EQ(desc(layer)->formatCode2, EFC_DWG13);
  }
}

// Kind words from the short form of the object type: 19 a LINE (49220), 1
// a TEXT (16448), 49 a block header (16460); an object of type 72 is
// passed over.
TEST_F(DwgRead, Ac1012KindWordsSelectTheRecords) {
  for (const auto& [type, word] : {std::pair<uint16_t, uint16_t>{19, 49220}, {1, 16448}, {49, 16460}}) {
    // Checks the builder itself. The short form puts the bits 01 before the 8 bits of the type.
    // Type 19 thus fills byte 2 with 0x44 and the top of byte 3 with 0xC0, and 68 + 192 x 256 =
    // 49220. The mask 0xFC drops the two lowest bits, which belong to the data that follow.
    Object13 o;
    o.type = type;
    o.handle = 1;
    const std::string b = Dwg13File::bytes(o);
    EXPECT_EQ(static_cast<uint8_t>(b[2]) | ((static_cast<uint8_t>(b[3]) & 0xFC) << 8), word) << type;
  }
  Dwg13File f;
  f.layer("0");
  const int b = f.block("DOOR", {f.line(0, 0, 5, 0)});
  f.model(f.line(0, 0, 1, 1));
  // The object has a plausible body and a valid layer reference, so it can be passed over only
  // because of its type. The text and the insert behind it show that the reader stays in step.
  Object13 odd = f.object(72);
  odd.body.bits(0xFFFF, 16);
  odd.body.ref(f.layerHandle(0));
  f.model(odd);
  f.model(f.text(5, 5, 2.5, "Plan 1"));
  f.model(f.insert(b, 20, 20));
  int32_t status = -1;
  ElsData* layer = readDwg13(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "the model line and the block's";
  EXPECT_EQ(all(layer, ELC_TEXT).size(), 1u);
  EXPECT_EQ(all(layer, ELC_GROUP).size(), 1u) << "the insert";
}

TEST_F(DwgRead, Ac1012ColourFieldBits) {
  // 11: by layer (layer colour 1); 10: by block (white outside an insert);
  // bit 1 clear: the 8 bits that follow.
  const std::pair<int, uint32_t> cases[] = {{256, 0xFF0000}, {257, 0xFFFFFF}, {3, 0x00FF00}, {250, 0x545454}};
  Dwg13File f;
  // Layer colour 1 is red, so the by-layer line (256) is red while the by-block line (257) has no
  // insert to take a colour from and stays white.
  f.layer("0", 1);
  for (const auto& [c, rgb] : cases) f.model(f.line(0, 0, 1, 1, 0, c));
  ElsData* layer = readDwg13(f.bytes());
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(reinterpret_cast<LineElement*>(lines[i])->colour, cases[i].second) << cases[i].first;
}

TEST_F(DwgRead, Ac1012TablesGiveLayersLinetypesAndStyles) {
  Dwg13File f;
  const int continuous = f.ltype("CONTINUOUS", {});
  const int dashed = f.ltype("DASHED", {0.5, -0.25});
  f.ltype("LONG", std::vector<double>(20, 0.5));  // 15 of its 20 dashes are kept
  f.layer("0", 7, true, continuous);                // frozen "0" stays visible
  f.layer("WALLS", 2, false, dashed);
  f.layer("HIDDEN", 3, true);
  // The name is cut to 32 characters, but all 40 must be consumed. Otherwise the colour stored
  // behind it would be read from the rest of the name.
  f.layer(std::string(40, 'L'), 5);                 // a name longer than its field
  f.style("STANDARD", "romans.shx");
  f.model(f.line(0, 0, 1, 1, 1));
  f.model(f.line(0, 0, 2, 2, 3));
  // The line lies on layer "0", whose linetype is CONTINUOUS. A dashed style can therefore come
  // only from the line's own reference.
  f.model(f.line(0, 0, 3, 3, 0, 256, dashed));
  int32_t status = -1;
  ElsData* layer = readDwg13(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  const std::map<std::string, int> expected{{"0", 1}, {"WALLS", 1}, {"HIDDEN", 0}, {std::string(32, 'L'), 1}};
  std::map<std::string, int> got;
  for (const Cad& c : cadLayers(layer)) got[c.name] = c.visible;
  EXPECT_EQ(got, expected);
  const auto lines = all(layer, ELC_LINE);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->cadLayer, 1);
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[0])->colour, 0xFFFF00u) << "WALLS' colour 2";
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[1])->colour, 0x0000FFu) << "colour 5 after the long name";
  const DashRecord* rec = EGF_GetDashRecordByName(desc(layer)->dashTable, "DASHED");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->count, 2);
  const DashRecord* longRec = EGF_GetDashRecordByName(desc(layer)->dashTable, "LONG");
  ASSERT_NE(longRec, nullptr);
  EXPECT_EQ(longRec->count, 15);
  const uint32_t byLayer = reinterpret_cast<LineElement*>(lines[0])->style & 0xFFu;
  const uint32_t own = reinterpret_cast<LineElement*>(lines[2])->style & 0xFFu;
  EXPECT_EQ(byLayer, static_cast<uint32_t>(rec->style)) << "WALLS' linetype";
  EXPECT_EQ(own, static_cast<uint32_t>(rec->style)) << "the line's own linetype";
}

TEST_F(DwgRead, Ac1012PolylinesTakeTheirLayerAndLinetype) {
  Dwg13File f;
  const int dashed = f.ltype("DASHED", {0.5, -0.25});
  f.layer("0");
  f.layer("PLINES", 4);
  // Flag 1 closes the polyline, the second argument is its layer and the third its linetype.
  // Colour 4 of that layer is cyan, which differs from the white of layer "0".
  f.model(f.polyline(1, 1, dashed));
  f.model(f.vertex(0, 0));
  f.model(f.vertex(10, 0));
  f.model(f.vertex(10, 10));
  f.model(f.seqend());
  f.model(f.polyline(0, 0));
  f.model(f.vertex(0, 0, 1.0));
  f.model(f.vertex(100, 0));
  f.model(f.seqend());
  ElsData* layer = readDwg13(f.bytes());
  const auto polylines = all(layer, ELC_POLYLINE);
  ASSERT_EQ(polylines.size(), 2u);
  auto* closed = reinterpret_cast<PolylineElement*>(polylines[0]);
  EXPECT_EQ(closed->count, 5u) << "vertices 1, 2, 3, 1, 2";
  EXPECT_EQ(polylines[0]->cadLayer, 1);
  EXPECT_EQ(closed->colour, 0x00FFFFu);
  const DashRecord* rec = EGF_GetDashRecordByName(desc(layer)->dashTable, "DASHED");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(closed->style & 0xFFu, static_cast<uint32_t>(rec->style));
  EXPECT_EQ(reinterpret_cast<PolylineElement*>(polylines[1])->count, 17u) << "bulge 1";
}

TEST_F(DwgRead, Ac1012InsertsNeedTheirBlock) {
  Dwg13File f;
  f.layer("0");
  const int leaf = f.block("LEAF", {f.line(0, 0, 1, 0)});
  // OUTER draws a line of its own and the line of LEAF through a nested insert. The two lines are
  // therefore reached through a single insert in model space.
  const int outer = f.block("OUTER", {f.insert(leaf, 5, 5, true), f.line(0, 0, 0, 2)});
  f.model(f.insert(outer, 10, 10));
  f.model(f.insert(leaf, 0, 0, false, 0, false, 999));  // names no block
  int32_t status = -1;
  ElsData* layer = readDwg13(f.bytes(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "the nested insert's line and OUTER's";
  EXPECT_EQ(top(layer).size(), 1u) << "one insert group; the unresolved insert draws nothing";
}

TEST_F(DwgRead, Ac1012AttributesFollowTheirDefinitions) {
  Dwg13File f;
  f.layer("0");
  f.layer("TAGS", 1);
  const int b = f.block("DOOR", {f.line(0, 0, 5, 0), f.attdef(0, 0, "1", "NR", 0, 1), f.attdef(1, 1, "x", "HID", 1)});
  f.model(f.attdef(0, 0, "d", "LOOSE", 0));  // outside an insert: its tag
  f.model(f.insert(b, 10, 10, false, 0, true));
  f.model(f.attrib(10, 10, "7", "NR"));
  // The invisible flag is given on the definition of HID and not in this call, so the attribute
  // has to be matched to its definition by tag before the reader can leave it out.
  f.model(f.attrib(11, 11, "hidden", "HID"));
  f.model(f.seqend());
  ElsData* layer = readDwg13(f.bytes());
  std::multiset<std::string> texts;
  std::map<std::string, int> layers;
  for (ElementRecord* e : all(layer, ELC_TEXT)) {
    const std::string t = reinterpret_cast<TextElement*>(e)->text;
    texts.insert(t);
    layers[t] = e->cadLayer;
  }
  // A multiset ignores the order of drawing but still notices a text that was drawn twice.
  EXPECT_EQ(texts, (std::multiset<std::string>{"LOOSE", "7"})) << "an invisible attribute draws nothing";
  EXPECT_EQ(layers["7"], 1) << "the attribute takes its definition's layer";
}

// TILEMODE 0: the first VIEWPORT of paper space (id 1) is the paper-space
// context, the second a viewport whose frame is drawn; model space goes into
// the viewport's group. TILEMODE 1 draws model space only.
TEST_F(DwgRead, Ac1012ViewportsAndTilemode) {
  for (int tile : {0, 1}) {
    Dwg13File f;
    f.tileMode = tile;
    f.layer("0");
    f.paper(f.viewport(50, 50, 100, 100, 100, 50, 50));
    f.paper(f.viewport(50, 50, 40, 40, 40, 50, 50));
    f.paper(f.line(0, 0, 100, 0));
    f.model(f.line(40, 40, 60, 60));
    int32_t status = -1;
    ElsData* layer = readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    const auto lines = all(layer, ELC_LINE);
    std::vector<ElementRecord*> frames, masks;
    // The viewport's frame and its mask are both polygons; type 89 tells the mask from the frame.
    for (ElementRecord* e : all(layer, ELC_POLYGON)) (e->type == 89 ? masks : frames).push_back(e);
    bool modelTop = false;
    for (ElementRecord* e : top(layer)) {
      const auto* l = reinterpret_cast<LineElement*>(e);
      if (EGF_GetObjectClass(e) == ELC_LINE && std::abs(l->end.x - l->start.x) < 50 * 4096) modelTop = true;
    }
    if (tile == 1) {
      EXPECT_EQ(lines.size(), 1u) << "paper space is dropped";
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(modelTop);
      continue;
    }
    EXPECT_EQ(lines.size(), 2u) << "the model line once through the viewport, the paper line";
    EXPECT_EQ(frames.size(), 1u) << "the frame of viewport 2 only";
    EXPECT_EQ(masks.size(), 1u) << "the mask of viewport 2";
    EXPECT_FALSE(modelTop) << "the model line is in the viewport's group";
  }
}

TEST_F(DwgRead, Ac1012EntitiesOfEveryKindDraw) {
  Dwg13File f;
  f.layer("0");
  const double sq[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  f.model(f.point(1, 1));
  f.model(f.circle(20, 20, 5));
  f.model(f.ellipse(20, 20, 5, 0.5));
  f.model(f.arc(30, 30, 8, 0, 2));
  f.model(f.arc(30, 30, 8, 0, 0.02));  // 1.1 degrees: a line
  f.model(f.solid(sq));
  f.model(f.face(sq));
  f.model(f.face(sq, 5));  // edges 1-2 and 3-4 invisible: lines 2-3 and 4-1
  ElsData* layer = readDwg13(f.bytes());
  const auto counts = classes(layer);
  auto at = [&counts](int c) { return counts.count(c) != 0 ? counts.at(c) : 0; };
  // The point is drawn as a line, the arc of 1.1 degrees becomes one too, and the face with hidden
  // edges gives two. The circle and the ellipse share one class; the solid and the complete face
  // are the two polygons.
  EXPECT_EQ(at(ELC_LINE), 1 + 1 + 2);
  EXPECT_EQ(at(ELC_ELLIPSE), 2);
  EXPECT_EQ(at(ELC_ARC), 1);
  EXPECT_EQ(at(ELC_POLYGON), 2);
}

TEST_F(DwgRead, Ac1012HostileFilesEndWithAStatus) {
  auto base = [](Dwg13File& f) {
    f.layer("0");
    f.model(f.line(0, 0, 1, 1));
  };
  {
    // Release 3 without the bytes E0 DA 92 F8 before the objects.
    Dwg13File f(3);
    f.marker = false;
    base(f);
    int32_t status = 0;
    readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, EFL_ERR_UNKNOWN);
  }
  {
    // A block without ENDBLK reads on to the end of the objects.
    Dwg13File f;
    f.layer("0");
    f.block("OPEN", {f.line(0, 0, 1, 0)}, "", 0, 0, false);
    f.model(f.line(0, 0, 2, 2));
    int32_t status = -1;
    // No insert names the open block, so its line is not drawn. The one line left is the one in
    // model space.
    ElsData* layer = readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u);
  }
  {
    // Extended data that overrun the object: the object is skipped.
    Dwg13File f;
    f.layer("0");
    Object13 o = f.line(0, 0, 5, 5);
    BitWriter items;
    items.bits(70, 8);
    items.bits(1, 16);
    // The data claim 250 bytes, but only 8 + 16 bits, that is 3 bytes, are written. The object
    // after it must still be found through the object size.
    Dwg13File::extendedData(o, 250, items);
    f.model(o);
    f.model(f.line(0, 0, 2, 2));
    int32_t status = -1;
    ElsData* layer = readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 1u);
  }
  for (int size : {0, 0xFFFF}) {
    // Object sizes of 0 and past the end of the objects: the object's end is
    // unknown and its unresolved references are sought up to the end of the
    // objects, so the table controls after it are not found.
    Dwg13File f;
    f.layer("0");
    Object13 o = f.line(0, 0, 5, 5);
    o.sizeOverride = size;
    f.model(o);
    f.model(f.line(0, 0, 2, 2));
    int32_t status = 0;
    readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, EFL_ERR_UNKNOWN) << size;
  }
  {
    // A layer count of 32767 in a short file; a reference to no layer.
    Dwg13File f;
    f.layerCountOverride = 32767;
    base(f);
    // The layer -1 goes together with the reference 4000 written by hand, which names no object.
    // The line is still drawn, so an unresolved layer is not an error.
    Object13 o = f.line(0, 0, 3, 3, -1);
    o.body.ref(4000);
    f.model(o);
    int32_t status = -1;
    ElsData* layer = readDwg13(f.bytes(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(all(layer, ELC_LINE).size(), 2u);
  }
  {
    // Truncated anywhere: every prefix ends with a status.
    Dwg13File f;
    base(f);
    const std::string bytes = f.bytes();
    // Lengths 0, 37, 74 and so on are tried, beginning with the empty file. The steps cut at
    // varying places in the header, the objects and the tables without reading the file once per
    // byte.
    for (size_t n = 0; n < bytes.size(); n += 37) {
      int32_t status = 0;
      readDwg13(bytes.substr(0, n), &status);
      EXPECT_NE(status, 1);
    }
  }
}

TEST_F(DwgXref, Ac1012ReferencesNestAndEndInCycles) {
  auto drawing = [](double x, const std::vector<std::string>& refs) {
    Dwg13File f;
    f.layer("0");
    f.model(f.line(x, 0, x + 1, 0));
    std::vector<int> blocks;
    // The blocks are made first and their numbers collected, because an insert needs the number
    // that block() returns.
    for (const std::string& r : refs) blocks.push_back(f.block(r, {}, r));
    for (int b : blocks) f.model(f.insert(b, 0, 0));
    return f.bytes();
  };
  writeFile(dir_ / "PART.DWG", drawing(20, {}));
  // This reference is a drawing of an old release, built on the spot. Its line shows up in the
  // count of 3, so an AC1012 drawing can draw references that belong to the other reader.
  writeFile(dir_ / "old.dwg", [] {
    DwgFile old;
    old.layer("0");
    old.add(old.line(40, 0, 41, 0));
    return old.bytes();
  }());
  int32_t status = -1;
  ElsData* layer = readDwg13(drawing(0, {"PART", "old.dwg", "GONE"}), &status, "main.dwg");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all(layer, ELC_LINE).size(), 3u) << "the AC1012 and the AC1009 reference's lines";
  EXPECT_EQ(missing(1066, "GONE.DWG"), 1);
  // The name a reference is noted under stays in the list after the read, so each part starts with
  // an empty one.
  efl_ResetMissingItems();
  layer = readDwg13(drawing(0, {"self.dwg"}), &status, "self.dwg");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all(layer, ELC_LINE).size(), 1u);
  EXPECT_EQ(missing(1066, "self.dwg"), 1);
  efl_ResetMissingItems();
  // A -> B -> A.
  writeFile(dir_ / "b13.dwg", drawing(20, {"a13.dwg"}));
  layer = readDwg13(drawing(0, {"b13.dwg"}), &status, "a13.dwg");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all(layer, ELC_LINE).size(), 2u) << "A and B once each";
  EXPECT_EQ(missing(1066, "a13.dwg"), 1) << "B's reference back to A";
}

// A small AC1012 drawing with every kind the reader draws (the fuzz
// target's seeds).
std::string everyKind13(int release) {
  Dwg13File f(release);
  // Paper space is active, so the model entities below are drawn through the second viewport and
  // end inside its group.
  f.tileMode = 0;
  const int dashed = f.ltype("DASHED", {0.5, -0.25});
  f.layer("0");
  f.layer("WALLS", 1, false, dashed);
  f.style("STANDARD", "txt.shx");
  const double sq[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  const int b = f.block("DOOR", {f.line(0, 0, 5, 0), f.attdef(0, 0, "1", "NR", 0)});
  f.paper(f.viewport(50, 50, 100, 100, 100, 50, 50));
  f.paper(f.viewport(50, 50, 40, 40, 40, 50, 50));
  f.model(f.line(0, 0, 50, 50, 1));
  f.model(f.circle(20, 20, 5));
  f.model(f.arc(30, 30, 8, 0, 2));
  f.model(f.text(5, 60, 2.5, "Plan %%U1", 0, 0));
  f.model(f.solid(sq));
  f.model(f.face(sq, 5));
  f.model(f.polyline(1, 1, dashed));
  f.model(f.vertex(0, 0, 0.5));
  f.model(f.vertex(10, 0));
  f.model(f.vertex(10, 10));
  f.model(f.seqend());
  // The last argument says that attributes follow, so the ATTRIB and the SEQEND must come directly
  // after this insert.
  f.model(f.insert(b, 40, 10, false, 0, true));
  f.model(f.attrib(40, 10, "7", "NR"));
  f.model(f.seqend());
  return f.bytes();
}

TEST_F(DwgRead, Ac1012DrawingsOfEveryKindRead) {
  const char* dir = std::getenv("TARVEX_DWG_SEEDS");  // writes the fuzz seeds there when set
  for (int release : {3, 4}) {
    const std::string bytes = everyKind13(release);
    if (dir != nullptr)
      writeFile(std::filesystem::path(dir) / ("every_kind_AC1012_r" + std::to_string(release) + ".dwg"), bytes);
    int32_t status = -1;
    ElsData* layer = readDwg13(bytes, &status);
    EXPECT_EQ(status, 0) << release;
    std::map<int, int> counts;
    countClasses(root(layer), counts);
    // The counts are lower bounds, since the viewport adds its own frame and mask to the polygons
    // and the face adds its visible edges to the lines. The circle is the one element that can be
    // counted exactly.
    EXPECT_GE(counts[ELC_LINE], 2) << release;
    EXPECT_EQ(counts[ELC_ELLIPSE], 1) << release;
    EXPECT_GE(counts[ELC_TEXT], 2) << release;
    EXPECT_GE(counts[ELC_POLYGON], 2) << release;
    EXPECT_GE(counts[ELC_GROUP], 2) << release << ": the viewport and the insert";
  }
}

}  // namespace
}  // namespace tarvex::test

