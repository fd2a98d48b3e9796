// Hotspots for clients, through both halves: every hotspot of a layer
// activated between the begin and end markers, one activated, deleted and
// changed; icon numbers outside the library refused; a hotspot's group
// handed out as a symbol file (hexadecimal text equal to what xxd reads
// from the bytes) and read back into another vector layer, which is then
// modified; a raster layer takes no copy.
#include "../elements/element_fixture.h"
#include "advise_subscriber.h"
#include "command_fixture.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

class HotspotCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("hotspots.tif", 1);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    page_ = w_->currentPage;
    ASSERT_EQ(DOC_LoadAllData(page_), 0);
    raster_ = OBJ_GetFirstChild(page_);
    layer_ = addLayer();
    other_ = addLayer();
  }

  ElsData* addLayer() {
    auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, raster_, 24));
    EXPECT_NE(map, nullptr);
    auto* l = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    EXPECT_NE(l, nullptr);
    EXPECT_EQ(OBJ_InsertObject(page_, DOC_GetLastUndeletedChild(page_), l), 0);
    DOC_SetViewProperty(nullptr, l, 37, reinterpret_cast<intptr_t>(map));
    EXPECT_NE(DOC_NewView(w_, l), nullptr);
    return l;
  }

  // A shown hotspot group with its data, an icon and a line, on the layer.
  GroupElement* addHotspot(ElsData* layer, const char* id, const char* data) {
    EdtDesc* desc = eel_GetEdtDesc(layer);
    auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
    EEL_SetGroupFlags(group, 23);
    group->name = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(strlen(id) + 1), 1));
    strcpy(group->name, id);
    HotspotDataElement temp{};
    temp.hdr.type = ELT_HOTSPOT_DATA;
    temp.data = const_cast<char*>(data);
    temp.length = static_cast<uint32_t>(strlen(data) + 1);
    EXPECT_NE(EEL_PutHotspot(group, &temp, nullptr), nullptr);
    auto* icon = reinterpret_cast<IconElement*>(EEL_AllocObject(ELT_ICON));
    icon->iconId = 7;
    EEL_AppendObject(group, &icon->hdr);
    group->hdr.flags |= ELF_VISIBLE;
    EEL_CalcObjectMer(nullptr, &group->hdr);
    EEL_AppendObject(desc->root, &group->hdr);
    return group;
  }

  static std::string dataOf(ElsData* layer, const char* id) {
    auto* g = static_cast<GroupElement*>(TSL_GetHotspotGroup(layer, id));
    if (g == nullptr) return "<none>";
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next)
      if (e->type == ELT_HOTSPOT_DATA) return reinterpret_cast<HotspotDataElement*>(e)->data;
    return "<no data>";
  }
  static uint32_t iconOf(ElsData* layer, const char* id) {
    auto* g = static_cast<GroupElement*>(TSL_GetHotspotGroup(layer, id));
    for (ElementRecord* e = g != nullptr ? g->firstChild : nullptr; e != nullptr; e = e->next)
      if (e->type == ELT_ICON) return reinterpret_cast<IconElement*>(e)->iconId;
    return 0;
  }
  // Deleted hotspots stay in the tree, flagged.
  static bool deleted(ElsData* layer, const char* id) {
    auto* g = static_cast<GroupElement*>(TSL_GetHotspotGroup(layer, id));
    return g != nullptr && (g->hdr.flags & ELF_DELETED) != 0;
  }
  // A block with the id (and a second text after it) at the offset.
  static std::vector<unsigned char> idBlock(uint32_t window, uint32_t layer, uint16_t icon, const std::string& id,
                                            const std::string& second = "", size_t at = 55) {
    auto b = block(at + id.size() + second.size() + 2);
    put32(b, 45, window);
    put32(b, 49, layer);
    if (at == 55) put16(b, 53, icon);
    memcpy(b.data() + at, id.c_str(), id.size() + 1);
    memcpy(b.data() + at + id.size() + 1, second.c_str(), second.size() + 1);
    return b;
  }
  std::string position(const ElsData* l) const {
    uint32_t n = 1;
    for (void* c = OBJ_GetFirstChild(page_); c != nullptr && c != l; c = OBJ_GetNextSibling(c)) ++n;
    return std::to_string(n);
  }

  DocwinData* w_ = nullptr;
  void* page_ = nullptr;
  void* raster_ = nullptr;
  ElsData* layer_ = nullptr;
  ElsData* other_ = nullptr;
};

TEST_F(HotspotCommands, ActivateAllSendsMarkersRoundTheActivations) {
  for (const char* id : {"H1", "H2", "H3"}) addHotspot(layer_, id, "data");
  ASSERT_EQ(API_DDEInitDDEML(), 1);
  tarvex::test::AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(4), 0);
  auto ids = [&]() {
    tarvex::test::AdviseSubscriber::pump();
    std::vector<std::string> out;
    for (const auto& d : s.deliveries)
      out.emplace_back(d.record.size() > 40 ? reinterpret_cast<const char*>(d.record.data() + 40) : "");
    s.deliveries.clear();
    return out;
  };
  const std::vector<std::string> all = {"TVBegin Hotspot List", "H1", "H2", "H3", "TVEnd Hotspot List"};
  const std::vector<std::string> none = {"TVBegin Hotspot List", "TVEnd Hotspot List"};
  struct Case {
    std::string command;  // "" for the request block
    uint32_t layer;
    int32_t code;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"[ActivateAllHotspots(0," + position(layer_) + ")]", 0, 0, all},
      {"[ActivateAllHotspots(0," + position(other_) + ")]", 0, -1, none},
      {"[ActivateAllHotspots(0,99)]", 0, -8, {}},
      {"[ActivateAllHotspots(424242,1)]", 0, -102, {}},
      {"[ActivateAllHotspots(0)]", 0, -5, {}},
      {"", idOf(layer_), 0, all},
      {"", idOf(other_), -1, none},
      {"", idOf(page_), -8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.empty() ? "block " + std::to_string(c.layer) : c.command);
    if (c.command.empty()) {
      auto b = block(53);
      put32(b, 45, 0);
      put32(b, 49, c.layer);
      EXPECT_EQ(plain("ActivateAllHotspots", b), c.code);
    } else {
      EXPECT_EQ(execute(c.command), c.code);
    }
    EXPECT_EQ(ids(), c.heard);
  }
  // One hotspot: its activation alone.
  EXPECT_EQ(execute("[ActivateHotspot(0," + position(layer_) + ",H2)]"), 0);
  EXPECT_EQ(ids(), std::vector<std::string>{"H2"});
  EXPECT_EQ(execute("[ActivateHotspot(0," + position(layer_) + ",H9)]"), -1);
  auto one = idBlock(0, idOf(layer_), 0, "H3");
  EXPECT_EQ(plain("ActivateHotspot", one), 0);
  EXPECT_EQ(ids(), std::vector<std::string>{"H3"});
  auto unended = idBlock(0, idOf(layer_), 0, "H3");
  unended.back() = 'x';
  unended[unended.size() - 2] = 'x';
  EXPECT_EQ(plain("ActivateHotspot", unended), -4);
}

TEST_F(HotspotCommands, DataIconIdAndDeletion) {
  addHotspot(layer_, "valve", "open");
  const std::string pos = position(layer_);
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case cases[] = {
      {"[SetHotspotData(0," + pos + ",valve,shut)]", 0},
      {"[SetHotspotData(0," + pos + ",nothing,shut)]", -1},
      {"[SetHotspotData(0,99,valve,shut)]", -8},
      {"[SetHotspotData(0," + pos + ",valve)]", -5},
      {"[SetHotspotIcon(0," + pos + ",valve,0)]", -4},
      {"[SetHotspotIcon(0," + pos + ",valve,101)]", -4},
      {"[SetHotspotIcon(0," + pos + ",valve,100)]", 0},
      {"[SetHotspotID(0," + pos + ",valve,a:b)]", -1},
      {"[SetHotspotID(0," + pos + ",valve,tap)]", 0},
      {"[SetHotspot(0," + pos + ",tap,valve,half)]", 0},
      {"[SetHotspot(0,99,valve,tap,x)]", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.command), c.code) << c.command;
  EXPECT_EQ(dataOf(layer_, "valve"), "half");
  EXPECT_EQ(iconOf(layer_, "valve"), 100u);

  struct BlockCase {
    const char* handler;
    uint16_t icon;
    std::string second;
    int32_t code;
  };
  const BlockCase blocks[] = {
      {"SetHotspotIcon", 0, "", -4},   {"SetHotspotIcon", 101, "", -4}, {"SetHotspotIcon", 1, "", 0},
      {"SetHotspotData", 0, "wide", 0}, {"SetHotspotID", 0, "gate", 0},
  };
  for (const BlockCase& c : blocks) {
    auto b = idBlock(0, idOf(layer_), c.icon, "valve", c.second);
    EXPECT_EQ(plain(c.handler, b), c.code) << c.handler << " " << c.icon;
  }
  EXPECT_EQ(iconOf(layer_, "gate"), 1u);
  EXPECT_EQ(dataOf(layer_, "gate"), "wide");
  auto noLayer = idBlock(0, idOf(page_), 5, "gate");
  EXPECT_EQ(plain("SetHotspotIcon", noLayer), -8);
  // The data must end inside the block.
  auto cut = idBlock(0, idOf(layer_), 0, "gate", "abc");
  cut.back() = 'x';
  EXPECT_EQ(plain("SetHotspotData", cut), -4);
  EXPECT_EQ(dataOf(layer_, "gate"), "wide");

  // Deletion: the block names the layer, the execute form takes the active
  // edit layer of the page.
  auto del = idBlock(0, idOf(layer_), 0, "gate");
  EXPECT_EQ(plain("DeleteHotspot", del), 0);
  EXPECT_TRUE(deleted(layer_, "gate"));
  auto missing = idBlock(0, idOf(layer_), 0, "nothing");
  EXPECT_EQ(plain("DeleteHotspot", missing), -1);
  addHotspot(other_, "pump", "x");
  DOC_SetViewProperty(w_, page_, 18, reinterpret_cast<intptr_t>(other_));
  EXPECT_EQ(execute("[DeleteHotspot(0,pump)]"), 0);
  EXPECT_TRUE(deleted(other_, "pump"));
  EXPECT_EQ(execute("[DeleteHotspot(424242,pump)]"), -102);
  EXPECT_EQ(execute("[DeleteHotspot(0)]"), -5);
  DOC_SetViewProperty(w_, page_, 18, 0);
  EXPECT_EQ(execute("[DeleteHotspot(0,pump)]"), -8);
}

TEST_F(HotspotCommands, CopyOutAndIn) {
  TARVEX_REQUIRE_TOOL("xxd");
  addHotspot(layer_, "valve", "open");
  // The request block's copy.
  const std::string id = "valve";
  auto b = block(53 + id.size() + 1 + 2047);
  put32(b, 45, idOf(layer_));
  put16(b, 49, 2047);
  memcpy(b.data() + 53, id.c_str(), id.size() + 1);
  ASSERT_EQ(plain("GetHotspotBLOB", b), 0);
  const uint16_t length = get16(b, 51);
  ASSERT_GT(length, 0);
  const std::vector<unsigned char> copy(b.begin() + 53 + 6, b.begin() + 53 + 6 + length);
  const std::string file = dir_ / "copy.sym";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
  }
  auto xxd = tarvex::test::runTool({"/usr/bin/xxd", "-p", "-c", "0", file});
  ASSERT_EQ(xxd.status, 0);
  std::string hex;
  for (char c : xxd.out)
    if (c != '\n') hex.push_back(static_cast<char>(toupper(static_cast<unsigned char>(c))));

  // The execute form: the same bytes as upper-case digits, two a byte.
  int32_t code = 1;
  const std::string answer = request("[GetHotspotBLOB(0,valve," + position(layer_) + ")]", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(answer.size(), size_t{length} * 2);
  EXPECT_EQ(answer, hex);
  EXPECT_EQ(answer.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(requestCode("[GetHotspotBLOB(0,nothing," + position(layer_) + ")]"), -4);
  EXPECT_EQ(requestCode("[GetHotspotBLOB(0,valve,99)]"), -8);
  EXPECT_EQ(execute("[GetHotspotBLOB(0,valve," + position(layer_) + ")]"), -4) << "no answer place";

  // A field one byte short, a field past the block, a raster layer.
  auto shortField = b;
  put16(shortField, 49, static_cast<uint16_t>(length - 1));
  EXPECT_EQ(plain("GetHotspotBLOB", shortField), -1);
  auto past = b;
  put16(past, 49, 4000);
  EXPECT_EQ(plain("GetHotspotBLOB", past), -4);
  auto raster = b;
  put32(raster, 45, idOf(page_));
  EXPECT_EQ(plain("GetHotspotBLOB", raster), -45);

  // The copy read into the other layer recreates the group and marks the
  // layer modified; a raster layer and a length past the block refuse.
  auto* file112 = reinterpret_cast<FileRecord*>(TSL_GetProperty(other_, 112));
  if (file112 != nullptr) ACL_SetState(file112, 1, 0);
  auto in = block(51 + copy.size());
  put32(in, 45, idOf(other_));
  put16(in, 49, static_cast<uint16_t>(copy.size()));
  memcpy(in.data() + 51, copy.data(), copy.size());
  auto onRaster = in;
  put32(onRaster, 45, idOf(raster_));
  EXPECT_EQ(plain("PlaceHotspotBLOB", onRaster), -45);
  auto longer = in;
  put16(longer, 49, static_cast<uint16_t>(copy.size() + 1));
  EXPECT_EQ(plain("PlaceHotspotBLOB", longer), -4);
  auto damaged = in;
  memset(damaged.data() + 51, 0x5A, 16);
  EXPECT_EQ(plain("PlaceHotspotBLOB", damaged), -1);
  ASSERT_EQ(plain("PlaceHotspotBLOB", in), 0);
  EXPECT_NE(TSL_GetHotspotGroup(other_, "valve"), nullptr);
  EXPECT_EQ(dataOf(other_, "valve"), "open");
  EXPECT_EQ(TSL_GetObjectState(other_, 0) & 1, 1);
}

// A deleted hotspot stays in the layer's tree (so that undo can bring it
// back) but is gone for clients: deleting it again, renaming and copying it
// out fail, while a live hotspot of the same id behind it is still served.
TEST_F(HotspotCommands, DeletedHotspotIsGone) {
  GroupElement* first = addHotspot(layer_, "valve", "first");
  // The window's page without an active edit layer (the view's own empty
  // layer put aside).
  DOC_SetViewProperty(w_, page_, 18, 0);
  ASSERT_EQ(execute("[DeleteHotspot(0,valve)]"), -8) << "no active edit layer";
  auto del = idBlock(0, idOf(layer_), 0, "valve");
  ASSERT_EQ(plain("DeleteHotspot", del), 0);
  EXPECT_TRUE(deleted(layer_, "valve"));
  EXPECT_EQ(plain("DeleteHotspot", del), -1) << "already deleted";
  auto rename = idBlock(0, idOf(layer_), 0, "valve", "gate");
  EXPECT_EQ(plain("SetHotspotID", rename), -1);
  EXPECT_STREQ(first->name, "valve");
  EXPECT_EQ(requestCode("[GetHotspotBLOB(0,valve," + position(layer_) + ")]"), -4);
  const std::string id = "valve";
  auto b = block(53 + id.size() + 1 + 2047);
  put32(b, 45, idOf(layer_));
  put16(b, 49, 2047);
  memcpy(b.data() + 53, id.c_str(), id.size() + 1);
  EXPECT_EQ(plain("GetHotspotBLOB", b), -4);
  EXPECT_EQ(get16(b, 51), 0);

  // Undo clears the flag: the hotspot is back for clients.
  first->hdr.flags &= ~ELF_DELETED;
  EXPECT_EQ(plain("GetHotspotBLOB", b), 0);
  EXPECT_GT(get16(b, 51), 0);
  ASSERT_EQ(plain("DeleteHotspot", del), 0);

  // A second hotspot of the id behind the deleted one: copied, renamed and
  // deleted itself.
  GroupElement* second = addHotspot(layer_, "valve", "second");
  ASSERT_EQ(plain("GetHotspotBLOB", b), 0);
  EXPECT_GT(get16(b, 51), 0);
  ASSERT_EQ(plain("DeleteHotspot", del), 0);
  EXPECT_NE(second->hdr.flags & ELF_DELETED, 0u);
  EXPECT_EQ(plain("DeleteHotspot", del), -1);
}

// A group whose symbol file is longer than the execute form's field.
TEST_F(HotspotCommands, LongCopyRefused) {
  const std::string data(2100, 'd');
  addHotspot(layer_, "big", data.c_str());
  EXPECT_EQ(requestCode("[GetHotspotBLOB(0,big," + position(layer_) + ")]"), -1);
}

}  // namespace
