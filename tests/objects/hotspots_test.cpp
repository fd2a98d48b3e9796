// Hotspots for automation clients: groups on a vector layer found by their
// ids, their data, icons and visibility set, renamed, deleted and activated;
// running out of memory while renaming or replacing data keeps the hotspot
// as it was.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "objects_fakes.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Drives the hotspot calls of the automation interface on a vector layer and then looks into the
// element records themselves. A hotspot is a group under the layer's root, with its id in the
// group's name and a data element and an icon among its children. Tests build such groups with
// addHotspot, call by layer and id, and read the result through dataOf, iconOf and modified. The
// layer's file record tells whether a call marked the layer as changed, so tests clear that mark
// first. The fakes supply the failing allocations and have to be installed before the layer is
// made.
class Hotspots : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    ASSERT_TRUE(fakes::install());
    layer_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
  }
  // The layer goes first, while the fakes and the view registry it was created under are still
  // there. desc_ was obtained from the layer and is not released here.
  void TearDown() override {
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    fakes::remove();
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
  }

  // A shown hotspot group with its data element and an icon, on the layer.
  GroupElement* addHotspot(const char* id, const char* data, bool shown = true) {
    auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
    EXPECT_NE(group, nullptr);
    EEL_SetGroupFlags(group, 23);
    // The block holds exactly the id and its zero, 8 bytes for valve-1, so renaming to a longer id
    // cannot be done in place.
    group->name = static_cast<char*>(RMM_CallocName(1, static_cast<uint32_t>(std::strlen(id) + 1), "test", __LINE__));
    std::strcpy(group->name, id);
    HotspotDataElement temp{};
    temp.hdr.type = ELT_HOTSPOT_DATA;
    temp.data = const_cast<char*>(data);
    // The length counts the closing zero: open is stored with length 5.
    temp.length = static_cast<uint32_t>(std::strlen(data) + 1);
    EXPECT_NE(EEL_PutHotspot(group, &temp, nullptr), nullptr);
    auto* icon = reinterpret_cast<IconElement*>(EEL_AllocObject(ELT_ICON));
    icon->iconId = 7;
    EEL_AppendObject(group, &icon->hdr);
    if (shown) group->hdr.flags |= ELF_VISIBLE;
    else group->hdr.flags &= ~ELF_VISIBLE;
    // Appended at the end, so the groups stand under the root in the order they were added;
    // TwoGroupsWithOneIdActOnTheFirst relies on this.
    EEL_AppendObject(desc_->root, &group->hdr);
    return group;
  }
  // Searches the children anew at each call. Tests call it again after a change instead of keeping
  // the pointer, since the element may have been replaced.
  static HotspotDataElement* dataOf(GroupElement* g) {
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
      if (e->type == ELT_HOTSPOT_DATA) return reinterpret_cast<HotspotDataElement*>(e);
    }
    return nullptr;
  }
  static IconElement* iconOf(GroupElement* g) {
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
      if (e->type == ELT_ICON) return reinterpret_cast<IconElement*>(e);
    }
    return nullptr;
  }
  // Property 112 is read as a pointer to the layer's file record, and state 2 counts as changed. A
  // layer without a record counts as unchanged.
  bool modified() {
    auto* file = reinterpret_cast<FileRecord*>(DOC_GetProperty(layer_, 112));
    return file != nullptr && ACL_IsState(file, 2, 0) != 0;
  }
  void clearModified() {
    auto* file = reinterpret_cast<FileRecord*>(DOC_GetProperty(layer_, 112));
    ACL_SetState(file, 1, 0);
  }

  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
};

TEST_F(Hotspots, DataIconsAndIds) {
  GroupElement* a = addHotspot("valve-1", "open");
  // Drops any mark left by building the layer, so that a later modified() speaks for the call
  // under test.
  clearModified();
  EXPECT_EQ(TSL_GetHotspotGroup(layer_, "valve-1"), a);
  EXPECT_EQ(TSL_GetHotspotGroup(layer_, "VALVE-1"), nullptr);  // exact ids
  ASSERT_EQ(TSL_SetHotspotData(layer_, "valve-1", "closed"), 0);
  EXPECT_STREQ(dataOf(a)->data, "closed");
  EXPECT_EQ(dataOf(a)->length, 7u);
  EXPECT_TRUE(modified());
  clearModified();
  ASSERT_EQ(TSL_SetHotspotData(layer_, "valve-1", ""), 0);  // a one-byte block of length 1
  EXPECT_EQ(dataOf(a)->length, 1u);
  EXPECT_STREQ(dataOf(a)->data, "");
  ASSERT_EQ(TSL_SetHotspotIconNumber(layer_, "valve-1", 42), 0);
  EXPECT_EQ(iconOf(a)->iconId, 42u);
  clearModified();
  // Renaming alone leaves the layer's file record; cut to 40 characters.
  const std::string longId(45, 'x');
  ASSERT_EQ(TSL_SetHotspotID(layer_, "valve-1", longId.c_str()), 0);
  EXPECT_EQ(std::string(a->name), longId.substr(0, 40));
  EXPECT_FALSE(modified());
  // An id with a colon is refused and the old name stays. The hotspot is now found by the cut id
  // of 40 characters, not by the 45 that were passed in.
  EXPECT_EQ(TSL_SetHotspotID(layer_, longId.substr(0, 40).c_str(), "a:b"), -1);
  EXPECT_EQ(std::string(a->name), longId.substr(0, 40));
  // Sets id and data in one call. Renaming alone left the file record untouched, so the mark
  // checked below comes with the data.
  ASSERT_EQ(TSL_SetHotspot(layer_, longId.substr(0, 40).c_str(), "valve-2", "half"), 0);
  EXPECT_STREQ(a->name, "valve-2");
  EXPECT_STREQ(dataOf(a)->data, "half");
  EXPECT_TRUE(modified());
  EXPECT_EQ(TSL_SetHotspotData(layer_, "missing", "x"), -1);
  EXPECT_EQ(TSL_SetHotspot(nullptr, "valve-2", "v", "x"), -1);
}

// A client's poke names the hotspot by window, layer and id in tagged
// groups, in any order and with blanks round the tags.
TEST_F(Hotspots, PokesSetAHotspotsDataAndId) {
  GroupElement* a = addHotspot("valve-1", "open");
  // The poke names its window by object id, so the window is created with one.
  void* window = OBJ_Create(OBJCLASS_DOCWIN, OBJ_FLAG_WITH_ID, sizeof(DocwinData), nullptr);
  ASSERT_NE(window, nullptr);
  // Despite the tag's name, the number is the object's id and not a window handle; the layer's tag
  // works the same way.
  const std::string hwnd = "(HWND:" + std::to_string(OBJ_GetObjectID(window)) + ")";
  const std::string lyr = "(LYR:" + std::to_string(OBJ_GetObjectID(layer_)) + ")";
  // A poke answers 1 when done and 0 when refused, unlike the TSL calls, which give 0 and -1.
  EXPECT_EQ(api_Poke("SetHotspotData", (hwnd + " " + lyr + " (HID:valve-1) (DATA)closed").c_str()), 1);
  EXPECT_STREQ(dataOf(a)->data, "closed");
  // The item has an extra letter at its end and still sets the data, so the name need not match to
  // its end. The data is all that follows the tag, inner blanks included.
  EXPECT_EQ(api_Poke("SetHotspotDataX", ("( HID :valve-1)" + lyr + hwnd + "(DATA)half open").c_str()), 1);
  EXPECT_STREQ(dataOf(a)->data, "half open");
  EXPECT_EQ(api_Poke("SetHotspotData", (hwnd + " (HID:valve-1) (DATA)x").c_str()), 0);  // no LYR
  EXPECT_STREQ(dataOf(a)->data, "half open");
  EXPECT_EQ(api_Poke("SetHotspot", (hwnd + lyr + "(HID:valve-1)(NEWHID:valve-2)(DATA)shut").c_str()), 1);
  EXPECT_STREQ(a->name, "valve-2");
  EXPECT_STREQ(dataOf(a)->data, "shut");
  EXPECT_EQ(api_Poke("SetHotspot", (hwnd + lyr + "(HID:valve-2)(DATA)x").c_str()), 0);  // no NEWHID
  OBJ_DestroyObject(window);
}

TEST_F(Hotspots, HiddenAndDeletedHotspots) {
  GroupElement* hidden = addHotspot("h", "data", false);
  struct Case {
    const char* what;
    int32_t got;
    int32_t want;
  };
  // The calls run while the table is filled, from top to bottom, and the loop just compares the
  // results. Setting the icon or data alone is refused on a hidden hotspot, but renaming it or
  // setting id and data together works.
  const Case cases[] = {
      {"icon", TSL_SetHotspotIconNumber(layer_, "h", 3), -1},
      {"data", TSL_SetHotspotData(layer_, "h", "x"), -1},
      {"activate", TSL_ActivateHotspot(nullptr, layer_, "h"), -1},
      {"all", TSL_ActivateAllHotspots(nullptr, layer_), 0},
      {"show off", TSL_ShowHotspot(layer_, "h", 0), 0},
      {"rename", TSL_SetHotspotID(layer_, "h", "h"), 0},
      {"set", TSL_SetHotspot(layer_, "h", "h", "y"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(TSL_GetHotspotGroup(layer_, "h"), hidden);
  // Passes 5 and not 1: the value is not stored as it is but turns the visible flag on.
  ASSERT_EQ(TSL_ShowHotspot(layer_, "h", 5), 0);
  EXPECT_NE(hidden->hdr.flags & ELF_VISIBLE, 0u);
  EXPECT_EQ(TSL_SetHotspotIconNumber(layer_, "h", 3), 0);
  // Deleted: still found by the searches of every hotspot, not by the others.
  ASSERT_EQ(TSL_DestroyHotspot(layer_, "h"), 0);
  EXPECT_NE(hidden->hdr.flags & ELF_DELETED, 0u);
  EXPECT_EQ(TSL_GetHotspotGroup(layer_, "h"), hidden);
  EXPECT_EQ(TSL_SetHotspotID(layer_, "h", "h2"), 0);
  EXPECT_EQ(TSL_SetHotspotData(layer_, "h2", "x"), -1);
  EXPECT_EQ(desc_->root->firstChild, &hidden->hdr);  // still linked
}

TEST_F(Hotspots, TwoGroupsWithOneIdActOnTheFirst) {
  GroupElement* first = addHotspot("same", "one");
  GroupElement* second = addHotspot("same", "two");
  // Both groups match; the search stops at the one added first and leaves the other alone.
  ASSERT_EQ(TSL_SetHotspotData(layer_, "same", "changed"), 0);
  EXPECT_STREQ(dataOf(first)->data, "changed");
  EXPECT_STREQ(dataOf(second)->data, "two");
  EXPECT_EQ(TSL_GetHotspotGroup(layer_, "same"), first);
}

TEST_F(Hotspots, ActivatingAskTheEditingTools) {
  EXPECT_EQ(TSL_ActivateAllHotspots(nullptr, layer_), 0);  // none on the layer
  addHotspot("a", "1");
  addHotspot("b", "2", false);
  addHotspot("c", "3");
  // The result is a count: of the three hotspots b is hidden, which leaves 2. For a single
  // hotspot, 0 means success.
  EXPECT_EQ(TSL_ActivateAllHotspots(nullptr, layer_), 2);
  EXPECT_EQ(TSL_ActivateHotspot(nullptr, layer_, "a"), 0);
}

// Out of memory while renaming or replacing data: -1, nothing changed.
TEST_F(Hotspots, RunningOutOfMemoryKeepsTheHotspot) {
  GroupElement* g = addHotspot("keep", "old data");
  clearModified();
  // Limits the failures to allocations from this source, so the rest of the program keeps getting
  // memory.
  fakes::state().failSource = "hotspot";
  fakes::state().failCount = 1;
  EXPECT_EQ(TSL_SetHotspotID(layer_, "keep", "new"), -1);
  EXPECT_STREQ(g->name, "keep");
  // Armed again before each call, as the failure before has used up the count.
  fakes::state().failCount = 1;
  EXPECT_EQ(TSL_SetHotspotData(layer_, "keep", "new data"), -1);
  EXPECT_STREQ(dataOf(g)->data, "old data");
  EXPECT_EQ(dataOf(g)->length, 9u);
  EXPECT_FALSE(modified());
  fakes::state().failCount = 1;
  // Two values would change here; when the first allocation fails, neither id nor data may be left
  // half replaced.
  EXPECT_EQ(TSL_SetHotspot(layer_, "keep", "new", "new data"), -1);
  EXPECT_STREQ(g->name, "keep");
  EXPECT_STREQ(dataOf(g)->data, "old data");
  fakes::state().failCount = 0;
  // The same call with the same values succeeds once memory is there, so the refusal above came
  // from the failed allocation alone.
  ASSERT_EQ(TSL_SetHotspot(layer_, "keep", "new", "new data"), 0);
  EXPECT_STREQ(g->name, "new");
}

}  // namespace
