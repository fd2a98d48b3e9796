// The DXF reader: sections, layers and their states, the entity kinds, wide
// and bulged polylines, inserts with their limits, texts and their
// alignment, and drawings written by python3-ezdxf (ASCII and binary, R12
// and R2000) and by other programs (the libredwg test corpus).
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "dxf_fixture.h"

namespace tarvex::test {
namespace {

// The tests share one path: groups become text through entitiesOnly() or file(), read() turns the
// text into a layer, and the test checks that layer's elements and the counters that missing()
// looks up by message id and name. The preferences fixed in SetUp keep the scale at 1.
class DxfRead : public DxfReadTest {};

// The count goes into group 70 as given and is not taken from the list, so a test can declare a
// table that is shorter or longer than its entries. Each tuple is name, colour, flags; a negative
// colour stands for a layer that is off.
DxfGroups layerTable(const std::vector<std::tuple<std::string, int, int>>& layers, int count) {
  DxfGroups g{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(count)}};
  for (const auto& [name, colour, flags] : layers) {
    g.push_back({0, "LAYER"});
    g.push_back({2, name});
    g.push_back({70, std::to_string(flags)});
    g.push_back({62, std::to_string(colour)});
    g.push_back({6, "CONTINUOUS"});
  }
  g.push_back({0, "ENDTAB"});
  g.push_back({0, "ENDSEC"});
  return g;
}

// std::to_string writes six decimals, so 10 becomes "10.000000" and anything finer is lost from
// the drawing.
DxfGroups dxfReadLine(double x0, double y0, double x1, double y1, const std::string& layer = "0") {
  return {{0, "LINE"}, {8, layer}, {10, std::to_string(x0)}, {20, std::to_string(y0)},
          {11, std::to_string(x1)}, {21, std::to_string(y1)}};
}

// The left side is taken by value, so the operands of a chain stay unchanged. DxfGroups is an
// alias of a std::vector, so argument-dependent lookup does not search this namespace; the
// operator is found only because it is declared in an enclosing scope.
DxfGroups operator+(DxfGroups a, const DxfGroups& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first argument must consist of whole sections, each with its own SECTION and ENDSEC, while
// the second is bare entity groups. The clipping test passes a HEADER of its own this way, so its
// text holds two of them.
std::string file(const DxfGroups& tablesAndBlocks, const DxfGroups& entities) {
  // An empty HEADER first: the probe finds it in the first bytes.
  DxfGroups all = DxfGroups{{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}} + tablesAndBlocks +
                  DxfGroups{{0, "SECTION"}, {2, "ENTITIES"}} + entities +
                  DxfGroups{{0, "ENDSEC"}, {0, "EOF"}};
  return dxfText(all);
}

// The base point is (0, 0), so a coordinate in the body is also the offset from the insertion
// point. The result is no section yet: one or more blocks joined with + go through blocks().
DxfGroups block(const std::string& name, const DxfGroups& body) {
  return DxfGroups{{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}} + body +
         DxfGroups{{0, "ENDBLK"}};
}
DxfGroups blocks(const DxfGroups& body) {
  return DxfGroups{{0, "SECTION"}, {2, "BLOCKS"}} + body + DxfGroups{{0, "ENDSEC"}};
}
// Only the x scale is written, as group 41; there is no 42 for y. A rotation is appended by the
// caller as group 50, which works because the insert's groups come last in the returned list.
DxfGroups insert(const std::string& name, double x = 0, double y = 0, double sx = 1) {
  return {{0, "INSERT"}, {8, "0"}, {2, name}, {10, std::to_string(x)}, {20, std::to_string(y)},
          {41, std::to_string(sx)}};
}

TEST_F(DxfRead, WithoutHeaderTheDefaultContextPlacesTheLine) {
  // Starts at -1 because read() returns early, without setting it, when it gets no layer; a stale
  // 0 would then pass for success.
  int32_t status = -1;
  ElsData* layer = read(entitiesOnly(dxfReadLine(0, 0, 10, 5)), &status);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(status, 0);
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  auto* l = reinterpret_cast<LineElement*>(elements[0]);
  EXPECT_EQ(l->hdr.type, ELT_LINE);
  EXPECT_EQ(l->start.x, 0);
  EXPECT_EQ(l->start.y, 0);
  // One drawing unit is 4096 internal units and the y axis is turned over: (10, 5) ends at (40960,
  // -20480).
  EXPECT_EQ(l->end.x, 10 * 4096);
  EXPECT_EQ(l->end.y, -5 * 4096);
  EXPECT_EQ(l->colour, 0xFFFFFFu) << "no layer record: white";
  ASSERT_NE(lastContext_, nullptr) << "the context is left in the cell";
  EXPECT_EQ(lastContext_->xScale, 1.0);
  EXPECT_EQ(lastContext_->xOffset, 0);
  EXPECT_EQ(lastContext_->yOffset, 0);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_DXF);
  EXPECT_EQ(desc(layer)->formatCode2, EFC_DXF);
}

TEST_F(DxfRead, LayerEntryBeforeItsTableHeaderCounts1071) {
  // The entry stands directly in the TABLES section, with no TABLE group and no declared count in
  // front of it.
  DxfGroups t{{0, "SECTION"}, {2, "TABLES"}, {0, "LAYER"}, {2, "X"}, {62, "1"}, {0, "ENDSEC"}};
  read(file(t, dxfReadLine(0, 0, 1, 1, "X")));
  EXPECT_EQ(missing(1071, "LAYER"), 1);
}

TEST_F(DxfRead, LayerTableCountsTable) {
  struct Case {
    int count;
    int entries;
    int violations;
  };
  // A count of -1 or 0 leaves room for no entry, so both entries are counted; 1 admits the first
  // and counts the second; 32767 is far above the three entries and counts none. The read itself
  // succeeds in each case.
  const Case cases[] = {{-1, 2, 2}, {0, 2, 2}, {1, 2, 1}, {32767, 3, 0}};
  for (const Case& k : cases) {
    // The counters are looked up by id and name, not by layer, so the result of the previous case
    // is cleared before the same "LAYER" name is counted again.
    efl_ResetMissingItems();
    std::vector<std::tuple<std::string, int, int>> layers;
    for (int i = 0; i < k.entries; ++i) layers.emplace_back("L" + std::to_string(i), 1, 0);
    int32_t status = -1;
    read(file(layerTable(layers, k.count), dxfReadLine(0, 0, 1, 1, "L0")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(missing(1071, "LAYER"), k.violations) << k.count;
  }
}

TEST_F(DxfRead, FrozenAndOffLayersTable) {
  // Flag 1 and flag 2 both hide a layer's lines, and so does a negative colour, as for OFF. Layer
  // "0" is the exception: with colour -7 its line is still read, in the white of colour 7. UNKNOWN
  // is left out of the table on purpose of the last case, which expects white.
  const auto tables = layerTable({{"0", -7, 0}, {"FRZ", 1, 1}, {"FRZ2", 1, 2}, {"OFF", -5, 0}, {"ON", 3, 0}}, 5);
  struct Case {
    const char* layer;
    size_t elements;
    uint32_t colour;
  };
  const Case cases[] = {{"0", 1, 0xFFFFFF}, {"FRZ", 0, 0}, {"FRZ2", 0, 0}, {"OFF", 0, 0},
                        {"ON", 1, 0x00FF00}, {"UNKNOWN", 1, 0xFFFFFF}};
  for (const Case& k : cases) {
    ElsData* layer = read(file(tables, dxfReadLine(0, 0, 1, 1, k.layer)));
    const auto elements = top(layer);
    ASSERT_EQ(elements.size(), k.elements) << k.layer;
    if (k.elements == 1) {
      EXPECT_EQ(reinterpret_cast<LineElement*>(elements[0])->colour, k.colour) << k.layer;
    }
  }
}

TEST_F(DxfRead, SolidCornersComeInDrawingOrder) {
  ElsData* layer = read(entitiesOnly({{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"},
                                      {22, "1"}, {13, "1"}, {23, "1"}}));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  auto* p = reinterpret_cast<PolygonElement*>(elements[0]);
  ASSERT_EQ(p->hdr.type, ELT_POLYGON);
  ASSERT_EQ(p->count, 4u);
  // A SOLID lists its corners in a zigzag: (0, 0), (1, 0), (0, 1), (1, 1). The outline needs the
  // last two exchanged, or its edges would cross like a bow tie. With y turned over, the third
  // point is therefore (4096, -4096) and the fourth (0, -4096).
  const MplPoint expected[] = {{0, 0}, {4096, 0}, {4096, -4096}, {0, -4096}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->points[i].x, expected[i].x) << i;
    EXPECT_EQ(p->points[i].y, expected[i].y) << i;
  }
  EXPECT_NE(p->style & 0x100u, 0u) << "filled";
  // Filled, it is its area: written back it stays one SOLID, not a SOLID
  // and an outline.
  EXPECT_EQ(p->style & ELS_CLOSED, 0u);
}

TEST_F(DxfRead, ClosedPolylineIsAClosedPolygon) {
  ElsData* layer = read(entitiesOnly({{0, "POLYLINE"}, {66, "1"}, {70, "1"}, {0, "VERTEX"}, {10, "0"},
                                      {20, "0"}, {0, "VERTEX"}, {10, "10"}, {20, "0"}, {0, "VERTEX"},
                                      {10, "10"}, {20, "5"}, {0, "SEQEND"}}));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  auto* p = reinterpret_cast<PolygonElement*>(elements[0]);
  ASSERT_EQ(p->hdr.type, ELT_POLYGON);
  // The first vertex is not repeated at the end; the closed bit alone carries the last edge.
  EXPECT_EQ(p->count, 3u);
  EXPECT_NE(p->style & ELS_CLOSED, 0u) << "its last vertex joins the first when drawn";
  EXPECT_EQ(p->style & 0x100u, 0u) << "not filled";
}

TEST_F(DxfRead, NineThousandVerticesKeepEightThousandInThreePolylines) {
  DxfGroups g{{0, "POLYLINE"}, {66, "1"}, {70, "0"}};
  for (int i = 0; i < 9000; ++i) {
    g.push_back({0, "VERTEX"});
    g.push_back({10, std::to_string(i)});
    g.push_back({20, std::to_string(i % 7)});
  }
  g.push_back({0, "SEQEND"});
  ElsData* layer = read(entitiesOnly(g));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 3u);
  // The first 8000 vertices are kept in chunks of at most 4000 points. The second chunk starts
  // again at vertex 3999 and ends at 7998, which leaves 7998 and 7999 for the third. That is 4000
  // + 4000 + 2 = 8002 points, two of them shared.
  const uint32_t counts[] = {4000, 4000, 2};
  for (int i = 0; i < 3; ++i) {
    auto* p = reinterpret_cast<PolylineElement*>(elements[i]);
    ASSERT_EQ(p->hdr.type, ELT_POLYLINE);
    EXPECT_EQ(p->count, counts[i]) << i;
  }
  // The chunks overlap by one point.
  auto* first = reinterpret_cast<PolylineElement*>(elements[0]);
  auto* second = reinterpret_cast<PolylineElement*>(elements[1]);
  EXPECT_EQ(first->points[3999].x, second->points[0].x);
  EXPECT_EQ(reinterpret_cast<PolylineElement*>(elements[2])->points[1].x, 7999 * 4096);
  // Counted once for the whole polyline, not once for each of the 1000 vertices left out.
  EXPECT_EQ(missing(1074), 1);
}

TEST_F(DxfRead, ClosedPolylineWithLastBulgeOneClosesWithAHalfCircle) {
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. It
  // belongs to the segment that starts at its vertex; on the last vertex of a closed polyline that
  // is the segment from (10, 0) back to (0, 0).
  ElsData* layer = read(entitiesOnly({{0, "POLYLINE"}, {66, "1"}, {70, "1"}, {0, "VERTEX"}, {10, "0"},
                                      {20, "0"}, {0, "VERTEX"}, {10, "10"}, {20, "0"}, {42, "1"},
                                      {0, "SEQEND"}}));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  auto* p = reinterpret_cast<PolygonElement*>(elements[0]);
  ASSERT_EQ(p->hdr.type, ELT_POLYGON);
  ASSERT_GT(p->count, 4u);
  EXPECT_EQ(p->style & 0x100u, 0u) << "not filled";
  // Every arc point lies on the circle about (5, 0) of radius 5.
  double farthest = 0;
  // Points 0 and 1 are the two vertices and the last point is the return to the start, checked
  // exactly below, so only the points between them are measured. The tolerance of 0.01 is about 41
  // internal units.
  for (uint32_t i = 2; i + 1 < p->count; ++i) {
    const double dx = p->points[i].x / 4096.0 - 5, dy = p->points[i].y / 4096.0;
    EXPECT_NEAR(std::hypot(dx, dy), 5.0, 0.01) << i;
    farthest = std::max(farthest, std::fabs(dy));
  }
  EXPECT_NEAR(farthest, 5.0, 0.1) << "a half circle reaches its apex";
  EXPECT_EQ(p->points[p->count - 1].x, 0);
  EXPECT_EQ(p->points[p->count - 1].y, 0);
}

TEST_F(DxfRead, WidePolylineBecomesAFilledOutline) {
  // Groups 40 and 41 set the start and end width to 1. Half of that is 0.5, more than the
  // segment's length of 0.2, and the segment must still give one four-cornered outline.
  ElsData* layer = read(entitiesOnly({{0, "POLYLINE"}, {66, "1"}, {70, "0"}, {40, "1"}, {41, "1"},
                                      {0, "VERTEX"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {10, "0.2"},
                                      {20, "0"}, {0, "SEQEND"}}));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  auto* p = reinterpret_cast<PolygonElement*>(elements[0]);
  ASSERT_EQ(p->hdr.type, ELT_POLYGON) << "a segment shorter than half the width";
  EXPECT_EQ(p->count, 4u);
  EXPECT_NE(p->style & 0x100u, 0u);
  EXPECT_EQ(p->style & ELS_CLOSED, 0u) << "a filled outline is written back as it was read";
}

TEST_F(DxfRead, InsertMakesOneGroupAndMirrorsItsArcs) {
  const auto b = blocks(block("B", {{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}));
  ElsData* layer = read(file(b, insert("B", 0, 0, -1)));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  ASSERT_EQ(elements[0]->type, ELT_GROUP);
  const auto inner = children(reinterpret_cast<GroupElement*>(elements[0]));
  ASSERT_EQ(inner.size(), 1u);
  auto* arc = reinterpret_cast<ArcElement*>(inner[0]);
  ASSERT_EQ(arc->hdr.type, ELT_ARC);
  // Angles are in millionths of a degree. Mirroring in x takes an angle a to 180 - a, so 0 to 90
  // becomes 180 to 90, and the ends are exchanged to give 90 to 180.
  EXPECT_EQ(arc->startAngle, 90000000);
  EXPECT_EQ(arc->endAngle, 180000000);
  EXPECT_EQ(arc->rx, -4096) << "the mirrored scale";
}

TEST_F(DxfRead, InsertPositionsTheBlock) {
  struct Case {
    double x, y, degrees;
    // The block holds a line from (0, 0) to (1, 0). Inserted at (10, 20) it ends at x = 11 * 4096
    // = 45056. Turned by 90 degrees it ends at (0, 1), which is y = -4096 internally; turned by
    // 180 at (10, 0) it ends at x = 9 * 4096.
    MplPoint start, end;
  } const cases[] = {{10, 20, 0, {40960, -81920}, {45056, -81920}},
                     {0, 0, 90, {0, 0}, {0, -4096}},
                     {10, 0, 180, {40960, 0}, {40960 - 4096, 0}}};
  for (const auto& c : cases) {
    DxfGroups ins = insert("B", c.x, c.y);
    ins.push_back({50, std::to_string(c.degrees)});
    ElsData* layer = read(file(blocks(block("B", dxfReadLine(0, 0, 1, 0))), ins));
    ASSERT_NE(layer, nullptr);
    const auto elements = top(layer);
    ASSERT_EQ(elements.size(), 1u);
    const auto inner = children(reinterpret_cast<GroupElement*>(elements[0]));
    ASSERT_EQ(inner.size(), 1u);
    auto* l = reinterpret_cast<LineElement*>(inner[0]);
    // One internal unit of tolerance leaves room for the rounding of the rotation.
    EXPECT_NEAR(l->start.x, c.start.x, 1) << c.degrees;
    EXPECT_NEAR(l->start.y, c.start.y, 1) << c.degrees;
    EXPECT_NEAR(l->end.x, c.end.x, 1) << c.degrees;
    EXPECT_NEAR(l->end.y, c.end.y, 1) << c.degrees;
  }
}

TEST_F(DxfRead, InsertGroupFlags) {
  ElsData* layer = read(file(blocks(block("B", dxfReadLine(0, 0, 1, 1))), insert("B")));
  ASSERT_NE(layer, nullptr);
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 1u);
  ASSERT_EQ(elements[0]->type, ELT_GROUP);
  EXPECT_EQ(reinterpret_cast<GroupElement*>(elements[0])->groupFlags, GRF_UNB | GRF_MOV | GRF_SCL)
      << "may be unbound, moved and scaled; bit 0x8 of the argument sets nothing";
}

TEST_F(DxfRead, NamesOverThirtyEightCharactersAreKeptWhole) {
  // Both layer names begin with the same 38 letters and differ only after them. Cut to that length
  // they would be one layer, and the frozen line and the shown line could no longer be treated
  // differently.
  const std::string layerName = std::string(38, 'L') + "_frozen";
  const std::string otherName = std::string(38, 'L') + "_shown";
  const std::string blockName = std::string(60, 'B');
  const auto tables = layerTable({{otherName, 3, 0}, {layerName, 1, 1}}, 2);
  ElsData* layer = read(file(tables + blocks(block(blockName, dxfReadLine(0, 0, 1, 1, otherName))),
                             dxfReadLine(0, 0, 1, 1, layerName) + dxfReadLine(0, 0, 1, 1, otherName) + insert(blockName)));
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 2u) << "the frozen layer is told apart from its 38-character prefix";
  EXPECT_EQ(reinterpret_cast<LineElement*>(elements[0])->colour, 0x00FF00u);
  EXPECT_EQ(elements[1]->type, ELT_GROUP);
  // Nothing may be reported under the shortened block name either; the group checked above shows
  // that the insert found its block.
  EXPECT_EQ(missing(1068, blockName.substr(0, 38).c_str()), 0);
}

TEST_F(DxfRead, MissingBlockCounts1068) {
  ElsData* layer = read(entitiesOnly(insert("NOPE")));
  // A refused insert leaves nothing behind, not even an empty group.
  EXPECT_TRUE(top(layer).empty());
  EXPECT_EQ(missing(1068, "NOPE"), 1);
}

TEST_F(DxfRead, SelfInsertingBlocksAreCut) {
  struct Case {
    const char* what;
    DxfGroups blockSection;
  };
  // The outer A is expanded and keeps its group; the insert of A met again inside that expansion
  // is refused and counted once. In the second case B is defined after the block that uses it, so
  // an insert must also find blocks that come later in the section.
  const Case cases[] = {
      {"directly", blocks(block("A", dxfReadLine(0, 0, 1, 1) + insert("A")))},
      {"through a second block", blocks(block("A", dxfReadLine(0, 0, 1, 1) + insert("B")) +
                                        block("B", dxfReadLine(0, 0, 2, 2) + insert("A")))},
  };
  for (const Case& k : cases) {
    efl_ResetMissingItems();
    int32_t status = -1;
    ElsData* layer = read(file(k.blockSection, insert("A")), &status);
    EXPECT_EQ(status, 0) << k.what;
    ASSERT_EQ(top(layer).size(), 1u) << k.what;
    EXPECT_EQ(missing(1068, "A"), 1) << k.what;
  }
}

TEST_F(DxfRead, DeepNestingStopsAtThirtyTwo) {
  DxfGroups body;
  // Each block holds a line and an insert of the next one, so N0 to N40 would give 41 nested
  // groups.
  for (int i = 0; i < 40; ++i)
    body = body + block("N" + std::to_string(i), dxfReadLine(0, 0, 1, 1) + insert("N" + std::to_string(i + 1)));
  body = body + block("N40", dxfReadLine(0, 0, 1, 1));
  int32_t status = -1;
  ElsData* layer = read(file(blocks(body), insert("N0")), &status);
  EXPECT_EQ(status, 0);
  int depth = 0;
  for (GroupElement* g = root(layer); g != nullptr;) {
    GroupElement* next = nullptr;
    // Follows the group found at each level; a block in this chain has only one.
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next)
      if (e->type == ELT_GROUP) next = reinterpret_cast<GroupElement*>(e);
    if (next != nullptr) ++depth;
    g = next;
  }
  // N0 is the group at depth 1 and N31 the one at depth 32. N32 would be the 33rd, so it is
  // refused and counted under its own name.
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(missing(1068, "N32"), 1);
}

TEST_F(DxfRead, BlocksInsertingEachOtherTwiceStopAtTheExpansionBudget) {
  // 2^30 copies if nothing stopped them.
  DxfGroups body;
  // Each block inserts the next one twice, so the copies double at every level. X30 would sit at
  // depth 31, still within the nesting limit of 32, so that limit does not end the expansion here.
  for (int i = 0; i < 30; ++i) {
    const std::string next = "X" + std::to_string(i + 1);
    body = body + block("X" + std::to_string(i), insert(next) + insert(next));
  }
  body = body + block("X30", dxfReadLine(0, 0, 1, 1));
  int32_t status = -1;
  ElsData* layer = read(file(blocks(body), insert("X0")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(top(layer).size(), 1u);
  const MissingItem* refused = efl_GetMissingItems();
  ASSERT_NE(refused, nullptr);
  // Only the id is checked, as the test does not fix which block is the one refused.
  EXPECT_EQ(refused->msgid, 1068u);
}

TEST_F(DxfRead, ClippingDropsInsertsBeyondTheExtents) {
  const DxfGroups header{{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {9, "$EXTMAX"}, {10, "10"}, {20, "10"}, {30, "0"}, {0, "ENDSEC"}};
  const auto b = blocks(block("BIG", dxfReadLine(0, 0, 100, 0)) + block("SMALL", dxfReadLine(0, 0, 1, 1)) +
                        block("OUTER", insert("BIG")));
  ElsData* layer = read(file(header + b, insert("BIG") + insert("SMALL") + insert("OUTER")));
  const auto elements = top(layer);
  // BIG reaches x = 100 where the extents end at 10. It is counted once although OUTER inserts it
  // too: OUTER is refused as a whole, so the BIG inside it is not counted a second time.
  EXPECT_EQ(missing(1073, "BIG"), 1);
  EXPECT_EQ(missing(1073, "OUTER"), 1) << "the outer insert reaches beyond too";
  ASSERT_EQ(elements.size(), 1u);
  // The preference applies to the next read, and TearDown puts the saved value back. The counters
  // are cleared so that the refusals of the first read do not show in the second.
  file_->dxfInputClipping = 0;
  efl_ResetMissingItems();
  layer = read(file(header + b, insert("BIG") + insert("SMALL") + insert("OUTER")));
  EXPECT_EQ(top(layer).size(), 3u);
  EXPECT_EQ(missing(1073, "BIG"), 0);
}

TEST_F(DxfRead, TextAlignmentOrdersTable) {
  struct Case {
    const char* what;
    DxfGroups groups;
    int32_t x;
  };
  // The second and third cases hold the same values and differ only in where group 73 stands.
  // Ahead of the 11 point, the text stays at the 10 point, x = 1 * 4096; after it, the text moves
  // to the 11 point, x = 5 * 4096. Sorting the groups would make the two cases the same.
  const Case cases[] = {
      {"72 = 1 with an 11 point", {{72, "1"}, {10, "1"}, {20, "1"}, {11, "5"}, {21, "5"}}, 5},
      {"72 = 0 and 73 = 3 before 11", {{72, "0"}, {73, "3"}, {10, "1"}, {20, "1"}, {11, "5"}, {21, "5"}}, 1},
      {"72, 11, 73", {{72, "0"}, {10, "1"}, {20, "1"}, {11, "5"}, {21, "5"}, {73, "3"}}, 5},
  };
  for (const Case& k : cases) {
    ElsData* layer = read(entitiesOnly(DxfGroups{{0, "TEXT"}, {1, "Hi"}, {40, "2"}} + k.groups));
    const auto elements = top(layer);
    ASSERT_EQ(elements.size(), 1u) << k.what;
    auto* t = reinterpret_cast<TextElement*>(elements[0]);
    EXPECT_EQ(t->position.x, k.x * 4096) << k.what;
  }
}

TEST_F(DxfRead, TextCodesAndEmptyTexts) {
  struct Case {
    const char* text;
    size_t elements;
    const char* result;
    uint32_t flags;
  };
  // The underline code becomes bit 64 of the typeface and leaves the text. Where only blanks or
  // nothing remain after the codes are taken out, no element is made. The degree sign comes out as
  // its two UTF-8 bytes.
  const Case cases[] = {
      {"%%UHello", 1, "Hello", 64},
      {"%%U%%O  ", 0, "", 0},
      {"%%%", 0, "", 0},
      {"45%%d", 1, "45\xC2\xB0", 0},
  };
  for (const Case& k : cases) {
    ElsData* layer = read(entitiesOnly({{0, "TEXT"}, {1, k.text}, {10, "0"}, {20, "0"}, {40, "1"}}));
    const auto elements = top(layer);
    ASSERT_EQ(elements.size(), k.elements) << k.text;
    if (k.elements == 0) continue;
    auto* t = reinterpret_cast<TextElement*>(elements[0]);
    EXPECT_STREQ(t->text, k.result);
    EXPECT_EQ(t->attr.typeface, k.flags);
    const double height = t->attr.height.value;
    EXPECT_EQ(height, 1.0);
  }
}

TEST_F(DxfRead, AciColoursTable) {
  struct Case {
    int32_t aci;
    uint32_t rgb;
  };
  // The sign does not change the colour: -7 gives the same white as 7, as needed for layers stored
  // with a negative colour.
  const Case cases[] = {{1, 0xFF0000}, {7, 0xFFFFFF}, {-7, 0xFFFFFF}, {8, 0xC0C0C0}, {10, 0xFF0000},
                        {30, 0xFF8000}, {50, 0xFFFF00}, {130, 0x00FFFF}, {250, 0x202020}, {254, 0xA0A0A0},
                        {255, 0xB0B0B0}};
  for (const Case& k : cases) EXPECT_EQ(efl_DxfAciColour(k.aci), k.rgb) << k.aci;
}

TEST_F(DxfRead, HugeAndNanCoordinatesSaturate) {
  int32_t status = -1;
  // NaN becomes 0. 1e308 is far out of range and turns negative with the y axis, so it ends at
  // INT32_MIN, as -1e300 does in x. Converting such doubles to an integer without a limit is
  // undefined in C++. The huge circle only has to yield an element; its size is not checked.
  ElsData* layer = read(entitiesOnly({{0, "LINE"}, {10, "nan"}, {20, "1e308"}, {11, "-1e300"}, {21, "5"},
                                      {0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "1e300"}}),
                        &status);
  EXPECT_EQ(status, 0);
  const auto elements = top(layer);
  ASSERT_EQ(elements.size(), 2u);
  auto* l = reinterpret_cast<LineElement*>(elements[0]);
  EXPECT_EQ(l->start.x, 0);
  EXPECT_EQ(l->start.y, INT32_MIN);
  EXPECT_EQ(l->end.x, INT32_MIN);
}

TEST_F(DxfRead, ShapesAreCounted) {
  read(entitiesOnly({{0, "SHAPE"}, {2, "S"}, {0, "SHAPE"}}));
  // Both are counted under the entity's name, whether or not the shape has a name of its own in
  // group 2.
  EXPECT_EQ(missing(1069, "SHAPE"), 2);
}

TEST_F(DxfRead, DamagedFileKeepsWhatWasRead) {
  std::string text = entitiesOnly(dxfReadLine(0, 0, 1, 1) + dxfReadLine(0, 0, 2, 2));
  // Cut inside the second LINE, then a line that is not a code.
  text = text.substr(0, text.rfind("LINE") + 10) + "\nnot a code\n";
  int32_t status = -1;
  // The counter runs on across reads, so the test compares with its value at the start.
  const int boxes = plat_MessageBoxCount();
  ElsData* layer = read(text, &status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(top(layer).size(), 1u);
  // The user is told that the drawing is not all there.
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  // The message is in German; the word means "cut off".
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("abgeschnitten"), std::string::npos)
      << plat_LastMessageBoxText(0);
  // A whole drawing says nothing.
  read(entitiesOnly(dxfReadLine(0, 0, 1, 1)), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
}

TEST_F(DxfRead, TheDispatcherRecognisesAndReadsDxf) {
  ElsData* layer = newLayer();
  Stream* s = streamOf(entitiesOnly(dxfReadLine(0, 0, 1, 1)), "d.dxf");
  // The same stream goes on to EFL_ReadFile without being rewound here, so recognising the format
  // must leave it in a state from which the whole drawing can still be read.
  EXPECT_EQ(EFL_DetermineEditFile(s, ""), EFC_DXF);
  void* cell = nullptr;
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, &cell), 0);
  FLR_Close(s);
  EXPECT_EQ(top(layer).size(), 1u);
  // This test does not go through read(), so it hands the context to the list that TearDown frees.
  if (cell != nullptr) contexts_.push_back(cell);
}

// ---- Drawings from python3-ezdxf ----

class DxfEzdxf : public DxfReadTest {
 protected:
  // The base SetUp runs first because TearDown also runs after a skip or failure and writes saved_
  // back; without it, empty preferences would replace the real ones. A missing interpreter or
  // module skips the test, while a failing script is an error.
  void SetUp() override {
    DxfReadTest::SetUp();
    if (!haveTool(kPython)) TARVEX_SKIP_MISSING(kPython);
    const auto r = runTool({kPython, "-c", "import ezdxf"});
    if (r.status != 0) TARVEX_SKIP_MISSING("python3-ezdxf");
    const auto made = runTool({kPython, std::string(TARVEX_TEST_DATA) + "/make_dxf.py", dir_.path()});
    ASSERT_EQ(made.status, 0);
  }
  // Uses EXPECT throughout, since GoogleTest's ASSERT macros cannot be used in a function that
  // returns a value; a failed read is reported and the test goes on.
  ElsData* readMade(const std::string& name) {
    const std::string bytes = readFile(dir_ / name);
    EXPECT_FALSE(bytes.empty()) << name;
    int32_t status = -1;
    ElsData* layer = read(bytes, &status, "copy_" + name);
    EXPECT_EQ(status, 0) << name;
    return layer;
  }
  // One line per element: class, rectangle and colour, depth first.
  static void describe(GroupElement* g, std::string& out, int depth = 0) {
    // A line holds depth, class, xmin, xmax, ymin and ymax, and a group's line comes before those
    // of its children. Two equal texts therefore mean the same nesting, the same order and the
    // same rectangles.
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
      Mer m{};
      EEL_GetObjectMer(e, &m, nullptr);
      out += std::to_string(depth) + " " + std::to_string(EGF_GetObjectClass(e)) + " " + std::to_string(m.xmin) +
             " " + std::to_string(m.xmax) + " " + std::to_string(m.ymin) + " " + std::to_string(m.ymax) + "\n";
      if (e->type == ELT_GROUP) describe(reinterpret_cast<GroupElement*>(e), out, depth + 1);
    }
  }
};

TEST_F(DxfEzdxf, R12DrawingGivesTheExpectedElements) {
  ElsData* layer = readMade("sample_r12.dxf");
  const auto counts = classes(layer);
  // These counts include what lies inside the groups. at() throws if a class is absent, which
  // fails the test, where a lookup that inserts would read it as 0.
  EXPECT_EQ(counts.at(ELC_LINE), 7);
  EXPECT_EQ(counts.at(ELC_ELLIPSE), 1);
  EXPECT_EQ(counts.at(ELC_ARC), 3);
  EXPECT_EQ(counts.at(ELC_POLYLINE), 2);
  EXPECT_EQ(counts.at(ELC_POLYGON), 3);
  EXPECT_EQ(counts.at(ELC_TEXT), 2);
  EXPECT_EQ(counts.at(ELC_GROUP), 2) << "one group per INSERT";
  std::map<uint32_t, int> lineColours;
  bool underlined = false;
  // Only the top level is walked here, so lines inside the inserted groups do not enter the colour
  // counts.
  for (ElementRecord* e : top(layer)) {
    if (e->type == ELT_LINE) ++lineColours[reinterpret_cast<LineElement*>(e)->colour];
    if (e->type == ELT_TEXT) {
      auto* t = reinterpret_cast<TextElement*>(e);
      if (std::string(t->text) == "Hello") underlined = (t->attr.typeface & 64) != 0;
    }
  }
  EXPECT_EQ(lineColours[0xFF0000], 1) << "layer RED, colour 1";
  EXPECT_EQ(lineColours[0xFFFFFF], 1);
  EXPECT_EQ(lineColours[0x202020], 1);
  EXPECT_EQ(lineColours[0xB0B0B0], 1);
  EXPECT_EQ(lineColours[0xFF8000], 1) << "layer HUE, colour 30";
  EXPECT_TRUE(underlined);
  ASSERT_NE(lastContext_, nullptr);
  // ezdxf writes its unset extents (1e20, -1e20): the limits take over.
  EXPECT_EQ(lastContext_->extMaxX, 420.0) << "$LIMMAX";
  EXPECT_EQ(lastContext_->extMaxY, 297.0) << "$LIMMAX";
}

TEST_F(DxfEzdxf, BinaryR12GivesIdenticalElements) {
  std::string ascii, binary;
  describe(root(readMade("sample_r12.dxf")), ascii);
  describe(root(readMade("sample_r12_bin.dxf")), binary);
  // Without this, two reads that gave no elements would compare equal.
  EXPECT_FALSE(ascii.empty());
  EXPECT_EQ(ascii, binary);
}

TEST_F(DxfEzdxf, R2000AsciiAndBinaryGiveTheSameElementsAsR12) {
  std::string r12, r2000, r2000bin;
  describe(root(readMade("sample_r12.dxf")), r12);
  describe(root(readMade("sample_r2000.dxf")), r2000);
  describe(root(readMade("sample_r2000_bin.dxf")), r2000bin);
  // Together the two comparisons tie all three files to each other.
  EXPECT_EQ(r12, r2000);
  EXPECT_EQ(r2000, r2000bin);
}

// ---- Files of other programs ----

TEST_F(DxfRead, LibredwgCorpusReads) {
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "libredwg-test-data";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // Paths relative to the corpus whose drawings must read with status 0 and give elements. For the
  // other files EFL_ERR_MEMORY is accepted as well.
  const std::set<std::string> references = {"r11/entities-2d.dxf", "r11/entities-3d.dxf", "example_r12.dxf",
                                            "example_r13.dxf"};
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dxf") continue;
    ++files;
    const std::string rel = std::filesystem::relative(entry.path(), corpus).string();
    int32_t status = -1;
    ElsData* layer = read(readFile(entry.path().string()), &status);
    ASSERT_NE(layer, nullptr) << rel;
    EXPECT_TRUE(status == 0 || status == EFL_ERR_MEMORY) << rel << " " << status;
    if (references.count(rel) != 0) {
      EXPECT_EQ(status, 0) << rel;
      EXPECT_FALSE(top(layer).empty()) << rel;
    }
    // Cleared per file, so that the counts of one drawing do not add to the next.
    efl_ResetMissingItems();
  }
  // A corpus directory without DXF files would otherwise pass with nothing read.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tarvex::test
