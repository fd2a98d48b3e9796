// Dash tables, the edit descriptor and CAD layers.
#include <cstring>
#include <string>

#include "element_fixture.h"
#include "tarvex14.h"

using namespace tarvex::test;

namespace {

// Builds small linked lists of dash records, an edit descriptor and CAD layers, and checks how the
// library numbers, searches, copies and frees them. The dash tests chain records through next, and
// the head pointer stands for the whole table, so destroying the head ends the use of the records
// linked behind it. Append and copy give the records they add new style numbers, whatever number
// the records came with. The descriptor test fills the lists the descriptor holds and then tears
// them down in one call.
DashRecord* dash(const char* name, int32_t style) {
  DashRecord* r = EGF_CreateDashRecord();
  std::strncpy(r->name, name, sizeof(r->name) - 1);
  r->style = style;
  return r;
}

}  // namespace

TEST(DashTables, AppendNumbersAfterTheLast) {
  DashRecord* table = dash("Solid", 0);
  // The gap from 0 to 7 shows that numbering goes on from style 7, giving 8, and not from the
  // count of records, which would give 2.
  DashRecord* seven = dash("Seven", 7);
  table->next = seven;
  DashRecord* added = dash("Added", 55);
  added->next = table;  // cleared by the append
  EGF_AppendDashRecord(table, added);
  EXPECT_EQ(added->style, 8);
  EXPECT_EQ(added->next, nullptr);
  EXPECT_EQ(seven->next, added);
  EXPECT_EQ(EGF_GetDashRecordByStyle(table, 8), added);
  EXPECT_EQ(EGF_GetDashRecordByStyle(table, 9), nullptr);
  EXPECT_EQ(EGF_GetDashRecordByName(table, "SEVEN"), seven);
  EXPECT_EQ(EGF_GetDashRecordByName(table, nullptr), nullptr);
  EGF_AppendDashRecord(nullptr, added);
  EGF_AppendDashRecord(table, nullptr);
  EXPECT_EQ(EGF_DestroyDashTable(table), nullptr);
}

TEST(DashTables, CopyNewSkipsNamesDifferingInCase) {
  DashRecord* source = dash("Dashed", 3);
  source->count = 2;
  source->lengths[0] = 4194304;
  source->lengths[1] = -4194304;
  source->next = dash("dotted", 4);
  source->next->next = dash("Centre", 5);
  DashRecord* table = nullptr;
  // An empty table is a null head, so the call takes the head's address. Source styles 3, 4 and 5
  // become 0, 1 and 2.
  EGF_CopyNewDashRecords(&table, source);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->style, 0);
  EXPECT_STREQ(table->name, "Dashed");
  EXPECT_EQ(table->lengths[1], -4194304);
  EXPECT_NE(table, source);
  EXPECT_EQ(EGF_GetDashRecordByName(table, "Centre")->style, 2);
  // DOTTED matches the dotted record copied before and is skipped. Long is added, which makes 3 +
  // 1 = 4 records, and it takes style 3 in place of its own 1.
  DashRecord* more = dash("DOTTED", 9);
  more->next = dash("Long", 1);
  EGF_CopyNewDashRecords(&table, more);
  int n = 0;
  for (DashRecord* r = table; r != nullptr; r = r->next) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(EGF_GetDashRecordByName(table, "Long")->style, 3);
  EGF_DestroyDashTable(table);
  EGF_DestroyDashTable(source);
  EGF_DestroyDashTable(more);
  DashRecord* copy = EGF_CopyDashRecord(nullptr);
  EXPECT_EQ(copy, nullptr);
}

TEST(EditDescriptor, NewDescriptorWithoutLayer) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(desc, nullptr);
  ASSERT_NE(desc->root, nullptr);
  EXPECT_EQ(desc->root->hdr.type, 1);
  EXPECT_EQ(desc->root->groupFlags, 0x27u);
  EXPECT_TRUE(merIs(desc->root->mer, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY));
  EXPECT_EQ(desc->root->firstChild, nullptr);
  EXPECT_EQ(desc->undoRecording, 1);
  EXPECT_EQ(desc->undoList, nullptr);
  EXPECT_EQ(desc->redoList, nullptr);
  EXPECT_EQ(desc->cadLayers, nullptr);
  EXPECT_EQ(desc->hotspotCounter, 0);
  // Destroying frees the tree, the dashes and every CAD layer once (ASan).
  EEL_AppendObject(desc->root, &newLine(0, 0, 1, 1)->hdr);
  GroupElement* inner = newGroup(GRF_UNB);
  EEL_AppendObject(inner, &newLine(0, 0, 1, 1)->hdr);
  EEL_AppendObject(desc->root, &inner->hdr);
  EGF_DestroyDashTable(desc->dashTable);  // the copy of the preferences' table
  desc->dashTable = dash("Solid", 0);
  desc->dashTable->next = dash("Dashed", 1);
  desc->cadLayerCount = 3;
  // Slot 1 is never filled, so the teardown meets a gap between the layers in slots 0 and 2.
  desc->cadLayers = static_cast<void**>(RMM_CallocName(3, sizeof(void*), "test", 1));
  desc->cadLayers[0] = eel_CreateCadLayer("zero", 1, CAD_COLOUR_UNSET);
  desc->cadLayers[2] = eel_CreateCadLayer("two", 2, CAD_COLOUR_UNSET);
  // The undo item is recorded for a line that stays in the tree, so the teardown must not free
  // that line twice.
  eel_AddUndoItem(desc, UNDO_CREATED, inner->firstChild);
  eel_DestroyEdtDescData(desc);
}

TEST(CadLayers, Properties) {
  void* c = eel_CreateCadLayer("walls", 0x112233, CAD_COLOUR_UNSET);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 40), 0x112233);
  EXPECT_EQ(EEL_SetCadLayerProp(c, 8, 5), 0);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 40), 5);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 8), 5);
  // This value lifts the override set through property 8, and property 40 falls back to the colour
  // given at creation.
  EXPECT_EQ(EEL_SetCadLayerProp(c, 8, 0x9000000), 0);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 40), 0x112233);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 11), 1);
  EXPECT_EQ(EEL_SetCadLayerProp(c, 11, 0), 0);
  EXPECT_EQ(EEL_GetCadLayerProp(c, 11), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, 100)), "walls");
  const std::string longName(100, 'n');
  // A name that is too long is cut and not refused: 100 characters go in, the call still answers
  // 0, and 80 remain.
  EXPECT_EQ(EEL_SetCadLayerProp(c, 100, reinterpret_cast<intptr_t>(longName.c_str())), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, 100))), std::string(80, 'n'));
  EXPECT_EQ(EEL_GetCadLayerProp(c, 12), 0);
  EXPECT_EQ(EEL_SetCadLayerProp(c, 12, 1), -1);
  EXPECT_EQ(EEL_GetCadLayerProp(nullptr, 40), 0);
  EXPECT_EQ(EEL_SetCadLayerProp(nullptr, 8, 1), -1);
  // Another class of object is not a CAD layer.
  void* other = OBJ_CreateList();
  EXPECT_EQ(EEL_GetCadLayerProp(other, 11), 0);
  OBJ_DestroyObject(other);
  OBJ_DestroyObject(c);
}
