// Vector objects for clients through their request blocks: a layer
// counted and walked by object id, elements described as packed records
// (sizes, state flags, parents, units and points in inches) and placed
// back from such records; lengths, counts and strings of a client's block
// checked against the bytes it holds; placed lines written as DXF and read
// by ezdxf.
#include <cmath>

#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex23.h"

namespace {

// Roomy enough for the default describe request, where a record of up to 900 bytes answered from
// offset 55 ends at 955.
constexpr uint16_t kBlockSize = 1024;
// A record to be placed starts at 57, behind its length at 53, while a description is answered
// from 55, over the field where the request gave its buffer size.
constexpr size_t kRecordAt = 57, kDescAt = 55;

// A record built field by field, little-endian.
struct Record {
  // Zero-filled at its final size, so fields a test leaves out read as 0 and a string copied in is
  // ended by the zero already behind it. The setters do not check offsets; the caller must size
  // the record first.
  std::vector<unsigned char> b;
  explicit Record(size_t n) : b(n, 0) {}
  void u16(size_t o, uint16_t v) {
    b[o] = static_cast<unsigned char>(v);
    b[o + 1] = static_cast<unsigned char>(v >> 8);
  }
  void u32(size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void f64(size_t o, double v) {
    // Goes through the bit pattern and shifts, so the bytes come out little-endian whatever the
    // host's order.
    uint64_t bits = 0;
    memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b[o + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  void text(size_t o, const std::string& s) { memcpy(b.data() + o, s.data(), s.size()); }
  // Fills the common 16 bytes. The length at 4 is taken from the buffer, so a test that wants a
  // wrong length passes it to place as declared instead. Id 0 leaves the element without an id,
  // and parent 0 puts it in the root.
  void header(uint16_t type, uint32_t id = 0, uint32_t parent = 0, uint16_t version = 1) {
    u16(0, type);
    u16(2, version);
    u16(4, static_cast<uint16_t>(b.size()));
    u16(6, 0x10);
    u32(8, id);
    u32(12, parent);
  }
  // A line from (x0, y0) to (x1, y1) inches, width 1 inch / 100.
  static Record line(double x0, double y0, double x1, double y1, uint32_t id = 0, uint32_t parent = 0) {
    // 36 bytes of header and line style, then four doubles for the two end points: 36 + 4 * 8 =
    // 68.
    Record r(68);
    r.header(3, id, parent);
    r.u16(16, 1);
    r.f64(18, 0.01);
    r.u16(30, 1);
    r.u16(32, 1);
    r.u16(34, 1);
    r.f64(36, x0);
    r.f64(44, y0);
    r.f64(52, x1);
    r.f64(60, y1);
    return r;
  }
  // A text at one inch with its string and font name.
  static Record text(const std::string& s, const std::string& font = "Arial") {
    // The string starts at 168 and needs its ending zero, so "Hello" gives 168 + 5 + 1 = 174
    // bytes. The font name has the 82 bytes from 22 to 103.
    Record r(169 + s.size());
    r.header(6);
    r.u16(20, 1);
    r.text(22, font);
    r.u16(104, 1);
    r.f64(106, 0.2);
    r.u16(114, 1);
    r.u16(132, 1);
    r.u16(134, 1);
    r.f64(152, 1.0);
    r.f64(160, 1.0);
    r.text(168, s);
    return r;
  }
};

// The reverse of Record::f64. The caller must know that eight bytes follow the offset.
double f64At(const std::vector<unsigned char>& b, size_t o) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{b[o + i]} << (8 * i);
  double v = 0;
  memcpy(&v, &bits, 8);
  return v;
}

// Gives each test a document with one page and a fresh vector layer. Elements get in by two ways:
// append builds them directly in the layer's tree, place sends a client's record. The helpers then
// look at the layer through the request blocks, so both ways can be compared.
class ClientVectorObjects : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("plan.tif", 1);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(VIW_NewLayer(w_, w_->currentPage, 3), 0);
    // The layer is found as the page's last undeleted child, so this has to follow its creation
    // before anything else is added to the page.
    layer_ = DOC_GetLastUndeletedChild(w_->currentPage);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    ASSERT_NE(desc_->root, nullptr);
    map_ = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(nullptr, layer_, 24));
    ASSERT_NE(map_, nullptr);
  }

  // A plain request on the layer with a u32 at 49.
  int32_t ask(const char* name, uint32_t object, std::vector<unsigned char>* out = nullptr) {
    // The answer is written over the request in the same block. It is copied out even when the
    // call fails, so callers check the code before they read fields.
    auto b = block(kBlockSize);
    put32(b, 45, idOf(layer_));
    put32(b, 49, object);
    const int32_t r = plain(name, b);
    if (out != nullptr) *out = b;
    return r;
  }
  int32_t count() {
    std::vector<unsigned char> b;
    // The count comes back at 51. A failed request gives -1, which cannot be taken for the 0 of an
    // empty layer.
    return ask("GetVectorObjectCount", 0, &b) == 0 ? static_cast<int32_t>(get32(b, 51)) : -1;
  }
  // The ids of a walk of the layer.
  std::vector<uint32_t> walk() {
    // The answered id stands at 45, where the request had the layer, so ask builds a new block for
    // each step. Any non-zero code ends the walk, an error as well as the regular -15. Walking
    // also registers ids for elements that have none.
    std::vector<uint32_t> ids;
    std::vector<unsigned char> b;
    if (ask("GetFirstVectorObjectID", 0, &b) != 0) return ids;
    ids.push_back(get32(b, 45));
    while (ask("GetNextVectorObjectID", ids.back(), &b) == 0) ids.push_back(get32(b, 45));
    return ids;
  }
  // The description of an object (empty on failure, *code the result).
  std::vector<unsigned char> describe(uint32_t id, int32_t* code = nullptr, uint16_t room = 900) {
    std::vector<unsigned char> b;
    auto blk = block(kBlockSize);
    put32(blk, 45, idOf(layer_));
    put32(blk, 49, id);
    put16(blk, 55, room);
    const int32_t r = plain("GetVectorObjectDescription", blk);
    if (code != nullptr) *code = r;
    if (r != 0) return {};
    // The length answered at 49 replaces the object id of the request, and the record follows from
    // 55.
    const uint16_t n = get16(blk, 49);
    return std::vector<unsigned char>(blk.begin() + kDescAt, blk.begin() + kDescAt + n);
  }
  // With the defaults the declared length is the record's size and the block ends exactly with the
  // record. A test can set either one apart to make them disagree. The copy stops at the block's
  // end, so a short block holds a cut record; blockSize must be at least 57.
  int32_t place(const Record& r, uint16_t declared = 0, size_t blockSize = 0) {
    const uint16_t length = declared != 0 ? declared : static_cast<uint16_t>(r.b.size());
    auto b = block(blockSize != 0 ? blockSize : kRecordAt + r.b.size());
    put32(b, 45, idOf(layer_));
    put16(b, 53, length);
    memcpy(b.data() + kRecordAt, r.b.data(), std::min(r.b.size(), b.size() - kRecordAt));
    return plain("PlaceVectorObject", b);
  }
  template <typename R>
  R* append(int32_t type, GroupElement* parent = nullptr) {
    // Bypasses the request blocks and adds the element as the last child of the group, or of the
    // root. The cast is unchecked, so R has to be the structure that belongs to the type passed.
    auto* e = reinterpret_cast<R*>(EEL_AllocObject(type));
    EEL_AppendObject(parent != nullptr ? parent : desc_->root, reinterpret_cast<ElementRecord*>(e));
    return e;
  }
  // The element's id, registered when it has none.
  uint32_t idFor(void* e) {
    // Looking up first keeps repeated calls on one element at the same id. An id of 0 from the
    // lookup means none is registered.
    const uint32_t id = ELS_GetIDFromVectorObject(layer_, e);
    return id != 0 ? id : ELS_RegisterVectorObject(layer_, 0, e);
  }

  // These pointers are filled by SetUp, and the class frees none of them. The map supplies the
  // resolution that turns inches into the layer's coordinates.
  DocwinData* w_ = nullptr;
  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
  const MapRecord* map_ = nullptr;
};

TEST_F(ClientVectorObjects, EmptyLayerAndRasterLayer) {
  // An empty layer is no error for the count, but the walk has no first element and answers -15,
  // the code that also ends a walk. Describing an id that names nothing gives -8.
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(ask("GetFirstVectorObjectID", 0), -15);
  EXPECT_EQ(ask("GetVectorObjectDescSize", 1), -8);
  // The page's raster layer and an id that is no layer: -45 everywhere.
  void* raster = OBJ_GetFirstChild(w_->currentPage);
  for (uint32_t layer : {idOf(raster), idOf(w_), 0u}) {
    for (const char* name : {"GetVectorObjectCount", "GetFirstVectorObjectID", "GetNextVectorObjectID",
                             "GetVectorObjectDescSize", "GetVectorObjectDescription", "PlaceVectorObject"}) {
      // One block serves all six requests: an object id at 49, a record length at 53 and a buffer
      // size at 55. The record itself is left zero, so -45 for placing shows that the layer is
      // judged before the record's contents.
      auto b = block(kBlockSize);
      put32(b, 45, layer);
      put32(b, 49, 1);
      put16(b, 53, 68);
      put16(b, 55, 100);
      EXPECT_EQ(plain(name, b), -45) << name << " " << layer;
    }
  }
}

TEST_F(ClientVectorObjects, WalksGiveTheSameIds) {
  auto* g = append<GroupElement>(ELT_GROUP);
  append<LineElement>(ELT_LINE, g);
  append<LineElement>(ELT_LINE);
  // An id taken before the walk: the walk gives the others the lowest free.
  auto* last = append<LineElement>(ELT_LINE);
  // Takes id 2 out of turn. The walk meets group, child, line and this one in that order, so the
  // first three get 1, 3 and 4 and the ids come out as 1, 3, 4, 2.
  ASSERT_EQ(ELS_RegisterVectorObject(layer_, 2, last), 2u);
  EXPECT_EQ(count(), 4);
  const auto first = walk();
  EXPECT_EQ(first, (std::vector<uint32_t>{1, 3, 4, 2})) << "group before its child";
  EXPECT_EQ(walk(), first);
  // The child names its group; the others lie in the root.
  std::vector<unsigned char> d = describe(3);
  ASSERT_EQ(d.size(), 68u);
  EXPECT_EQ(get32(d, 12), 1u);
  EXPECT_EQ(get32(describe(4), 12), 0u);
  // Going on from an unknown id is an error, -45, unlike going on from the last element, which
  // ends the walk with -15. Id 2 is last by its place in the tree, not by its number.
  EXPECT_EQ(ask("GetNextVectorObjectID", 99), -45);
  EXPECT_EQ(ask("GetNextVectorObjectID", 2), -15);
}

TEST_F(ClientVectorObjects, SizesAndStates) {
  auto* g = append<GroupElement>(ELT_GROUP);
  auto* t = append<TextElement>(ELT_TEXT);
  auto* p = append<PolylineElement>(ELT_POLYLINE);
  auto* named = append<GroupElement>(ELT_GROUP);
  // Six bytes for five letters and the zero. The description is then 18 fixed bytes plus these
  // six, 24, against 19 for the unnamed group, whose empty name still has its zero.
  named->name = static_cast<char*>(RMM_Calloc(6, 1));
  strcpy(named->name, "Plans");
  auto* symbol = append<GroupElement>(ELT_SYMBOL);
  g->hdr.flags |= ELF_NEW;
  t->hdr.flags |= ELF_MODIFIED;
  p->hdr.flags |= ELF_NEW | ELF_MODIFIED;
  struct Case {
    void* element;
    uint16_t size;
    uint16_t type;
    uint16_t state;
  };
  // The size request and the description must agree on each size. The empty polyline has 40 fixed
  // bytes and room for one point of two doubles, 56 in total. Bit 0x10 is set in each state, 0x04
  // marks a new element and 0x01 a changed one.
  const Case cases[] = {
      {g, 19, 1, 0x10 | 0x04},      // unnamed group, new
      {t, 169, 6, 0x10 | 0x01},     // text without string, changed
      {p, 56, 4, 0x10 | 0x04},      // no points: one point's room; new wins
      {named, 24, 1, 0x10},
  };
  for (const Case& c : cases) {
    const uint32_t id = idFor(c.element);
    std::vector<unsigned char> b;
    ASSERT_EQ(ask("GetVectorObjectDescSize", id, &b), 0);
    EXPECT_EQ(get16(b, 49), c.size);
    // Starts at a value that is not success, so the 0 checked below must have come from the
    // request.
    int32_t code = 1;
    const auto d = describe(id, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(d.size(), c.size);
    EXPECT_EQ(get16(d, 0), c.type);
    EXPECT_EQ(get16(d, 2), 1);
    EXPECT_EQ(get16(d, 4), c.size);
    EXPECT_EQ(get16(d, 6), c.state);
    EXPECT_EQ(get32(d, 8), id);
    EXPECT_EQ(get32(d, 12), 0u);
    EXPECT_EQ(d.back(), 0) << "strings end with a zero";
  }
  EXPECT_EQ(describe(idFor(named))[18], 'P');
  // The absent point of the empty polyline is zero.
  const auto d = describe(idFor(p));
  // From 38 on this covers the point count as well as the room of the one point.
  EXPECT_TRUE(std::all_of(d.begin() + 38, d.end(), [](unsigned char c) { return c == 0; }));
  // A symbol has no record.
  EXPECT_EQ(ask("GetVectorObjectDescSize", idFor(symbol)), -1);
  int32_t code = 0;
  describe(idFor(symbol), &code);
  EXPECT_EQ(code, -1);
}

TEST_F(ClientVectorObjects, BufferOneByteShortWritesNothing) {
  auto* l = append<LineElement>(ELT_LINE);
  const uint32_t id = idFor(l);
  auto b = block(kBlockSize);
  put32(b, 45, idOf(layer_));
  put32(b, 49, id);
  // A line needs 68 bytes, so 67 is the largest size that must be refused. Comparing the whole
  // block afterwards also rules out a length or a partial record left behind.
  put16(b, 55, 67);
  const auto before = b;
  EXPECT_EQ(plain("GetVectorObjectDescription", b), -2);
  EXPECT_EQ(b, before);
  // A buffer size past the block's end is not trusted.
  auto small = block(100);
  put32(small, 45, idOf(layer_));
  put32(small, 49, id);
  put16(small, 55, 68);
  const auto smallBefore = small;
  EXPECT_EQ(plain("GetVectorObjectDescription", small), -4);
  EXPECT_EQ(small, smallBefore);
}

TEST_F(ClientVectorObjects, HalfMillimetreLineRoundTrip) {
  auto* l = append<LineElement>(ELT_LINE);
  l->width = Measurement{MPL_UNIT_MM, 0.5};
  const int32_t res = MPL_GetXres(map_);
  ASSERT_GT(res, 0);
  // Coordinates are dots times 4096 and res is dots per inch, so res * 4096 is one inch. The line
  // runs from (1, 2) to (3, 0.5) inches, and these values come back exactly, while the width is
  // converted from millimetres and compared with a tolerance.
  l->start = {res * 4096, 2 * res * 4096};
  l->end = {3 * res * 4096, res * 4096 / 2};
  const auto d = describe(idFor(l));
  ASSERT_EQ(d.size(), 68u);
  EXPECT_EQ(get16(d, 16), 1);
  EXPECT_NEAR(f64At(d, 18), 0.5 / 25.4, 1e-9);
  EXPECT_DOUBLE_EQ(f64At(d, 36), 1.0);
  EXPECT_DOUBLE_EQ(f64At(d, 44), 2.0);
  EXPECT_DOUBLE_EQ(f64At(d, 52), 3.0);
  EXPECT_DOUBLE_EQ(f64At(d, 60), 0.5);
  EXPECT_EQ(get16(d, 30), 1);  // solid
  // Placed back under a new id: the same record apart from id and state.
  Record r(68);
  r.b.assign(d.begin(), d.end());
  // The original line is still in the layer, so its own id would be refused as taken with -16.
  r.u32(8, 50);
  ASSERT_EQ(place(r), 0);
  auto back = describe(50);
  ASSERT_EQ(back.size(), 68u);
  EXPECT_EQ(get16(back, 6), 0x10) << "placed: neither new nor changed";
  // Both states and both ids fit in one byte, so copying the low bytes at 6 and 8 is enough to
  // make the records comparable.
  back[6] = d[6];
  back[8] = d[8];
  EXPECT_EQ(back, d);
  EXPECT_EQ(desc_->dirty, 1);
  EXPECT_EQ(count(), 2);
}

TEST_F(ClientVectorObjects, PlacementRefusals) {
  auto* line = append<LineElement>(ELT_LINE);
  const uint32_t lineId = idFor(line);
  // 46 fixed bytes and the room of one point, 62 in total. The point count at 44 stays 0.
  Record polygon(62);
  polygon.header(9);
  for (size_t o : {16u, 34u, 36u, 38u, 40u, 42u}) polygon.u16(o, 1);
  Record badUnit = Record::line(0, 0, 1, 1);
  badUnit.u16(16, 9);
  Record badCap = Record::line(0, 0, 1, 1);
  badCap.u16(34, 3);
  // 40 fixed bytes and one point, but the count at 38 says two, which would need 40 + 2 * 16 = 72.
  Record shortPolyline(56);
  shortPolyline.header(4);
  for (size_t o : {16u, 30u, 32u, 34u, 36u}) shortPolyline.u16(o, 1);
  shortPolyline.u16(38, 2);
  Record unended = Record::text("abc");
  // The last byte was the string's ending zero. With it overwritten, the text runs to the record's
  // end without one.
  unended.b.back() = 'd';
  Record group(19);
  group.header(1);
  Record unendedGroup(19);
  unendedGroup.header(1);
  unendedGroup.b[18] = 'x';
  Record unknown = Record::line(0, 0, 1, 1);
  unknown.u16(0, 12);
  // One bad property per row, on a record that is otherwise accepted. The code tells the kinds
  // apart: -8 for a parent or type that does not exist, -16 for a taken id, -1 for the version, -4
  // for lengths and values that do not fit.
  struct Case {
    const char* what;
    Record record;
    int32_t code;
    uint16_t declared = 0;
    size_t blockSize = 0;
  };
  // "Shorter than a line" declares 67 of 68 bytes in a block that holds them all, so the block's
  // end is not the reason. "Length past the block" declares 68 where 60 are left. "Header cut"
  // declares 10, less than the 16 of the header. The font names of 80 and 81 letters stand on
  // either side of the limit.
  const Case cases[] = {
      {"parent is a line", Record::line(0, 0, 1, 1, 0, lineId), -8},
      {"parent names nothing", Record::line(0, 0, 1, 1, 0, 777), -8},
      {"id in use", Record::line(0, 0, 1, 1, lineId), -16},
      {"version 2", [] { Record r = Record::line(0, 0, 1, 1); r.u16(2, 2); return r; }(), -1},
      {"unknown type", unknown, -8},
      {"shorter than a line", Record::line(0, 0, 1, 1), -4, 67},
      {"polyline shorter than its points", shortPolyline, -4},
      {"unit 9", badUnit, -4},
      {"cap outside its table", badCap, -4},
      {"text not ended in the record", unended, -4},
      {"group name not ended", unendedGroup, -4},
      {"font name of 81", Record::text("a", std::string(81, 'F')), -4},
      {"length past the block", Record::line(0, 0, 1, 1), -4, 68, 57 + 60},
      {"header cut", Record::line(0, 0, 1, 1), -4, 10},
      {"font name of 80", Record::text("a", std::string(80, 'F')), 0},
      {"type 9 as a polygon", polygon, 0},
      {"unnamed group", group, 0},
  };
  // Starts at 1 for the line appended above. Checking the count after each row shows that a
  // refused record leaves no element behind.
  int32_t placed = count();
  for (const Case& c : cases) {
    EXPECT_EQ(place(c.record, c.declared, c.blockSize), c.code) << c.what;
    if (c.code == 0) ++placed;
    EXPECT_EQ(count(), placed) << c.what;
  }
  // The polygon of type 9 is an element of type 9, closed.
  const auto* last = desc_->root->lastChild;
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->previous, nullptr);
  EXPECT_EQ(last->previous->type, ELT_POLYGON);
  EXPECT_NE(reinterpret_cast<const PolygonElement*>(last->previous)->style & ELS_CLOSED, 0u);
  // A placed element without id gets one when the walk meets it.
  EXPECT_EQ(ELS_GetIDFromVectorObject(layer_, const_cast<ElementRecord*>(last)), 0u);
  // The walk is called for its effect as much as for its result: it registers the elements placed
  // without an id, which the lookup below then finds.
  const auto ids = walk();
  EXPECT_EQ(ids.size(), static_cast<size_t>(placed));
  EXPECT_NE(ELS_GetIDFromVectorObject(layer_, const_cast<ElementRecord*>(last)), 0u);
}

// A client that names ids far apart, placing elements and asking for ids
// where none is: the layer's id registry grows with the elements placed,
// not with the 2048-id ranges named; every placed element keeps its id.
TEST_F(ClientVectorObjects, FarApartIdsDoNotGrowTheRegistry) {
  constexpr uint32_t kPlaced = 500;
  // Gives 0x10001, 0x20156 and so on. Neighbours are 0x10155 apart, far more than 2048, so no two
  // placed ids share a range.
  auto farId = [](uint32_t i) { return 0x10000u * (i + 1) + 0x155u * i + 1; };
  for (uint32_t i = 0; i < kPlaced; ++i) ASSERT_EQ(place(Record::line(0, 0, 1, 1, farId(i))), 0) << i;
  for (uint32_t i = 0; i < 2000; ++i) {
    // The first is 0xFFF and the rest follow in steps of 0x20000. None equals a placed id, so each
    // request must fail with -8, and asking must not make the registry grow.
    const uint32_t nowhere = 0x7FFu + 0x20000u * i + 0x800u;
    EXPECT_EQ(ask("GetVectorObjectDescSize", nowhere), -8);
    int32_t code = 0;
    EXPECT_TRUE(describe(nowhere, &code).empty());
    EXPECT_EQ(code, -8);
  }
  // The limit is 500 * 64 = 32000 bytes, less than two tables of 16 KB. One table for each id
  // placed would take about 8 MB.
  EXPECT_LT(doc_VectorObjectIdBytes(layer_), size_t{kPlaced} * 64) << "a table of 2048 ids is 16 KB";
  EXPECT_EQ(count(), static_cast<int32_t>(kPlaced));
  const std::vector<uint32_t> ids = walk();
  ASSERT_EQ(ids.size(), kPlaced);
  for (uint32_t i = 0; i < kPlaced; ++i) EXPECT_EQ(ids[i], farId(i));
  EXPECT_EQ(place(Record::line(0, 0, 1, 1, farId(7))), -16) << "taken";
  // An element placed without an id gets the lowest free one on the walk.
  ASSERT_EQ(place(Record::line(0, 0, 2, 2)), 0);
  // The placed ids all lie above 0x10000, so 1 is free. The new line was appended last, so the
  // walk meets it last.
  EXPECT_EQ(walk().back(), 1u);
}

TEST_F(ClientVectorObjects, TextsAnnotationsAndGroupsRoundTrip) {
  // One byte more than the name needs: 18 + 5 + 1 = 24. The spare byte is accepted but not kept,
  // and the description below has 24 bytes. The group goes in first because the text names it as
  // its parent and would otherwise be refused.
  Record g(25);
  g.header(1, 10);
  g.u16(16, 2 | 4);
  g.text(18, "Plans");
  ASSERT_EQ(place(g), 0);
  Record t = Record::text("Hello", "Courier New");
  // The text helper leaves id and parent at 0, so they are written over its header here.
  t.u32(8, 11);
  t.u32(12, 10);
  t.u16(20, 2 | 0x10);     // bold face, italic
  t.u16(132, 3 | 0x10);    // right, top
  t.u16(134, 2);
  t.f64(136, 12.5);
  t.f64(124, 45.0);
  ASSERT_EQ(place(t), 0);
  const auto d = describe(11);
  ASSERT_EQ(d.size(), 174u);
  EXPECT_EQ(get32(d, 12), 10u) << "placed inside the group";
  EXPECT_EQ(get16(d, 20), 2 | 0x10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 22)), "Courier New");
  EXPECT_EQ(get16(d, 132), 3 | 0x10);
  EXPECT_EQ(get16(d, 134), 2);
  EXPECT_DOUBLE_EQ(f64At(d, 124), 45.0);
  EXPECT_DOUBLE_EQ(f64At(d, 136), 12.5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 168)), "Hello");
  const auto gd = describe(10);
  ASSERT_EQ(gd.size(), 24u);
  EXPECT_EQ(get16(gd, 16), 6);
  // The group's rectangle was widened by the text's.
  auto* group = reinterpret_cast<GroupElement*>(ELS_GetVectorObjectFromID(layer_, 10));
  ASSERT_NE(group, nullptr);
  Mer m{};
  // The text's rectangle is worked out with the layer's map, so that it can be compared with the
  // one stored in the group.
  ASSERT_EQ(EEL_GetObjectMer(reinterpret_cast<ElementRecord*>(ELS_GetVectorObjectFromID(layer_, 11)), &m, map_), 0);
  EXPECT_LE(group->mer.xmin, m.xmin);
  EXPECT_GE(group->mer.xmax, m.xmax);

  // An annotation with its flags, icon and type.
  Record a(179 + 4);
  a.header(11, 12);
  a.u16(20, 1);
  a.text(22, "Arial");
  a.u16(104, 3);
  a.f64(106, 20);
  a.u16(114, 3);
  a.u16(132, 1);
  a.u16(134, 1);
  a.u16(136, 1);
  a.u16(156, 7);
  a.u16(158, 3);
  a.f64(160, 1.0);
  a.f64(168, 2.0);
  a.u16(176, 2);
  a.text(178, "note");
  ASSERT_EQ(place(a), 0);
  const auto ad = describe(12);
  ASSERT_EQ(ad.size(), 183u);
  EXPECT_EQ(get16(ad, 136), 1);
  EXPECT_EQ(get16(ad, 138), 0);
  EXPECT_EQ(get16(ad, 156), 7);
  EXPECT_EQ(get16(ad, 158), 3);
  EXPECT_EQ(get16(ad, 176), 2);
  EXPECT_DOUBLE_EQ(f64At(ad, 160), 1.0);
  EXPECT_DOUBLE_EQ(f64At(ad, 168), 2.0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ad.data() + 178)), "note");
}

TEST_F(ClientVectorObjects, PlacedLinesWrittenAsDxfKeepTheirEndPoints) {
  // The import is tried first, so a machine without the module skips the test instead of failing
  // it.
  if (tarvex::test::runTool({"/usr/bin/python3", "-c", "import ezdxf"}).status != 0)
    TARVEX_SKIP_MISSING("python3-ezdxf");
  // Two lines from the same start point, one going an inch along x, the other half an inch along
  // y. The shared start lets the checks compare y values without knowing the drawing's origin.
  ASSERT_EQ(place(Record::line(0.5, 0.5, 1.5, 0.5)), 0);
  ASSERT_EQ(place(Record::line(0.5, 0.5, 0.5, 1.0)), 0);
  const std::string out = dir_ / "lines.dxf";
  FileSpec spec{};
  ASSERT_EQ(FLR_SplitPath(out.c_str(), spec.directory, spec.name), 0);
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_WRITE, &s), 0);
  ASSERT_EQ(EFL_WriteDXFFile(layer_, s, 0), 0);
  // The stream is closed before the script opens the same path, so that it reads a finished file.
  FLR_Close(s);
  // Lines with a width are written as two-point polylines.
  const auto r = tarvex::test::runTool({"/usr/bin/python3", "-c",
                                        "import sys, ezdxf\n"
                                        "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                                        "    if e.dxftype() == 'LINE': p = [e.dxf.start, e.dxf.end]\n"
                                        "    elif e.dxftype() == 'POLYLINE': p = list(e.points())\n"
                                        "    else: continue\n"
                                        "    print(p[0][0], p[0][1], p[-1][0], p[-1][1])\n",
                                        out});
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream in(r.out);
  double a[4] = {}, b[4] = {};
  // Four numbers per line, in the order the lines were placed. Fewer than eight make the read
  // fail, so a line missing from the drawing is noticed here.
  ASSERT_TRUE(in >> a[0] >> a[1] >> a[2] >> a[3] >> b[0] >> b[1] >> b[2] >> b[3]) << r.out;
  // The drawing's x is the page's in inches; its y runs the other way
  // from the drawing's own origin.
  EXPECT_NEAR(a[0], 0.5, 1e-4);
  EXPECT_NEAR(a[2], 1.5, 1e-4);
  EXPECT_NEAR(b[0], 0.5, 1e-4);
  EXPECT_NEAR(b[2], 0.5, 1e-4);
  EXPECT_NEAR(a[1], b[1], 1e-4) << "one start point";
  EXPECT_NEAR(a[1], a[3], 1e-4);
  // The length along y is compared without its sign, because the drawing's y runs opposite to the
  // page's.
  EXPECT_NEAR(std::fabs(b[3] - b[1]), 0.5, 1e-4);
}

}  // namespace

namespace {

// Records of every drawing type placed and described again come back
// byte for byte (points on whole dots, angles on whole units).
TEST_F(ClientVectorObjects, RecordsComeBackAsPlaced) {
  const int32_t res = MPL_GetXres(map_);
  ASSERT_GT(res, 0);
  // Inches for a whole number of dots, so that converting to the layer's coordinates and back
  // loses nothing and the bytes can be compared.
  auto dots = [res](int n) { return static_cast<double>(n) / res; };
  Record arc(84);
  arc.header(2, 20);
  arc.u16(16, 1);
  arc.f64(18, 0.02);
  arc.u32(26, 0x123456);
  arc.u16(30, 4);  // dashed style 253
  arc.u16(32, 3);
  arc.u16(34, 2);
  arc.f64(36, 12.5);
  arc.f64(44, 270.25);
  arc.f64(52, dots(40));
  arc.f64(60, dots(50));
  arc.f64(68, dots(70));
  arc.f64(76, dots(65));
  Record ellipse(78);
  ellipse.header(7, 21);
  ellipse.u16(16, 1);
  ellipse.f64(18, 0.3);
  ellipse.u32(26, 0xFF);
  ellipse.u32(30, 0xFF00);
  ellipse.u16(34, 2);
  ellipse.u16(36, 6);
  ellipse.f64(38, 30.5);
  ellipse.f64(46, dots(10));
  ellipse.f64(54, dots(20));
  ellipse.f64(62, dots(30));
  ellipse.f64(70, dots(25));
  // Same fields and same 78 bytes as the ellipse; rewriting the header changes just the type and
  // the id.
  Record circle = ellipse;
  circle.header(8, 22);
  Record polyline(40 + 32);
  polyline.header(4, 23);
  polyline.u16(16, 1);
  for (size_t o : {30u, 32u, 34u}) polyline.u16(o, 1);
  polyline.u16(36, 2);
  polyline.u16(38, 2);
  polyline.f64(40, dots(1));
  polyline.f64(48, dots(2));
  polyline.f64(56, dots(3));
  polyline.f64(64, dots(4));
  // 46 fixed bytes and three points of 16 bytes, 94 in total. The loop below sets them to (0, 5),
  // (10, 15) and (20, 25) dots.
  Record polygon(46 + 48);
  polygon.header(5, 24);
  polygon.u16(16, 1);
  polygon.u16(34, 1);
  polygon.u16(36, 2);
  polygon.u16(38, 2);
  polygon.u16(40, 2);
  polygon.u16(42, 2);
  polygon.u16(44, 3);
  for (size_t i = 0; i < 6; ++i) polygon.f64(46 + 8 * i, dots(static_cast<int>(5 * i)));
  for (const Record* r : {&arc, &ellipse, &circle, &polyline, &polygon}) {
    const uint32_t id = get32(r->b, 8);
    ASSERT_EQ(place(*r), 0) << id;
    // The state can be part of the comparison because header writes 0x10, which is what a placed
    // element reports.
    EXPECT_EQ(describe(id), r->b) << id;
  }
  // Looks at the stored elements themselves, since ellipse and circle have the same record layout
  // and differ by their type alone.
  EXPECT_EQ(reinterpret_cast<ElementRecord*>(ELS_GetVectorObjectFromID(layer_, 22))->type, ELT_CIRCLE);
  EXPECT_EQ(reinterpret_cast<ElementRecord*>(ELS_GetVectorObjectFromID(layer_, 20))->type, ELT_ARC);
}

}  // namespace
