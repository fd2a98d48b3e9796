// Drawing attributes for automation clients: every attribute of every tool
// block of the system-wide defaults set and read back (values cut to their
// bits, neighbours untouched), the defaults of a vector layer, and the one
// selected element of a layer.
#include <cstring>
#include <vector>

#include "../elements/element_fixture.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using tarvex::test::newLine;

// Each tool kind with its block's shape, and the attributes of each shape.
struct KindShape {
  // The number handed to get and set. The shape below never reaches them; it only picks the
  // expected list in attributesOf.
  int32_t kind;
  int32_t shape;
};
// Several kinds share one shape, as 8, 17, 18 and 19 share shape 2. A kind added here must not
// also stand in the list of refused kinds at the end of everyAttribute.
constexpr KindShape kKinds[] = {
    {5, 1},  {4, 1},  {7, 5},  {8, 2},  {17, 2}, {18, 2}, {19, 2}, {14, 4}, {6, 4},
    {3, 3},  {9, 3},  {72, 3}, {80, 3}, {64, 3}, {10, 6}, {11, 7}, {13, 8},
};

// How a value travels in the two-int array: a Measure is a double over both ints, a Number a whole
// int32, Bits the low bits of the first int, a Text a char pointer copied in bytewise, a Byte the
// low eight bits.
enum class What { Measure, Number, Bits, Text, Byte };
struct Attr {
  int32_t attribute;
  What what;
  // Read for What::Bits only; the other entries leave it 0.
  int32_t bitsWide;  // bit ranges
};

// The expected table, written out independently of the functions under test. An attribute missing
// from a shape's list is expected to be refused, so a wrong entry fails in either direction. An
// unknown shape gives an empty list, meaning that everything is refused.
std::vector<Attr> attributesOf(int32_t shape) {
  const Attr m1{1, What::Measure, 0}, a2{2, What::Bits, 8}, a5{5, What::Number, 0};
  switch (shape) {
    case 1: return {m1, a2, {4, What::Bits, 3}, a5, {7, What::Bits, 2}};
    case 2: return {m1, a2, {4, What::Bits, 3}, a5, {7, What::Bits, 2}, {8, What::Bits, 2}};
    case 3:
      return {m1, a2, {3, What::Bits, 3}, a5, {6, What::Number, 0}, {8, What::Bits, 2}, {23, What::Bits, 1}};
    case 4: return {m1, a2, {3, What::Bits, 3}, a5, {6, What::Number, 0}, {9, What::Number, 0}};
    case 5:
      return {m1, a2, {4, What::Bits, 3}, a5, {7, What::Bits, 2}, {10, What::Measure, 0},
              {11, What::Bits, 1}, {12, What::Bits, 1}, {13, What::Bits, 1}};
    case 6:
    case 7: {
      std::vector<Attr> v = {a5, {9, What::Number, 0}, {15, What::Bits, 7}, {16, What::Number, 0},
                             {17, What::Text, 0}, {18, What::Measure, 0}, {19, What::Measure, 0}};
      // Shape 7 is shape 6 with four more attributes.
      if (shape == 7) {
        v.insert(v.end(), {{20, What::Bits, 1}, {21, What::Byte, 0}, {22, What::Number, 0}, {25, What::Bits, 1}});
      }
      return v;
    }
    // The attributes of shapes 5 and 6 together, plus 24.
    case 8:
      return {m1, a2, {4, What::Bits, 3}, a5, {7, What::Bits, 2}, {9, What::Number, 0},
              {10, What::Measure, 0}, {11, What::Bits, 1}, {12, What::Bits, 1}, {13, What::Bits, 1},
              {15, What::Bits, 7}, {16, What::Number, 0}, {17, What::Text, 0}, {18, What::Measure, 0},
              {19, What::Measure, 0}, {24, What::Number, 0}};
    default: return {};
  }
}

class Attributes : public tarvex::test::ProcessTest {
 protected:
  // The layer needs its defaults loaded: without them the layer getter answers -1. The resets come
  // first so that values set by an earlier test don't show up in this one.
  void SetUp() override {
    msg_ResetState();
    cfg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    layer_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    ASSERT_EQ(EEL_LoadDefaults(layer_, &desc_->defaults, 0), 0);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp failed, so the layer may still be null. It goes
    // before the registry and the state it was created under.
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    cfg_ResetState();
    msg_ResetState();
  }
  // Returns the element after linking it under the layer's root, so a test can change its flags
  // and colour in place and see the effect through the layer.
  LineElement* addLine(int32_t x) {
    LineElement* l = newLine(x, 0, x + 40960, 40960);
    EGF_CalcLineMer(&l->hdr, nullptr);
    EEL_AppendObject(desc_->root, &l->hdr);
    return l;
  }

  void* layer_ = nullptr;
  // Obtained from layer_, hence not released separately in TearDown.
  EdtDesc* desc_ = nullptr;
};

using Get = int32_t (*)(void* where, int32_t kind, int32_t attribute, int32_t* out, int32_t* out2);
using Set = int32_t (*)(void* where, int32_t kind, int32_t attribute, const int32_t* array, int32_t value);

// Sets every attribute of every block through set and reads it back through
// get: values cut to their bits, the rest of the word kept.
void everyAttribute(void* where, Get get, Set set) {
  for (const KindShape& ks : kKinds) {
    const std::vector<Attr> accepted = attributesOf(ks.shape);
    // Runs over the whole range, gaps included: 14 is in no shape's list and must be refused for
    // every kind.
    for (int32_t attribute = 1; attribute <= 25; ++attribute) {
      const Attr* a = nullptr;
      for (const Attr& x : accepted) {
        if (x.attribute == attribute) a = &x;
      }
      int32_t out[2] = {};
      int32_t out2 = 0;
      // Filled anew for each attribute, because the Measure and Text cases overwrite it.
      int32_t array[2] = {0x12345679, 0};
      if (a == nullptr) {
        EXPECT_EQ(get(where, ks.kind, attribute, out, &out2), -1) << ks.kind << "/" << attribute;
        EXPECT_EQ(set(where, ks.kind, attribute, array, 1), -1) << ks.kind << "/" << attribute;
        continue;
      }
      SCOPED_TRACE(testing::Message() << "kind " << ks.kind << " attribute " << attribute);
      switch (a->what) {
        case What::Measure: {
          // Multiples of 0.125 are exact in binary, so the comparison needs no tolerance:
          // attribute 10 gives 1.25. The 2 passed as the last argument of set is expected back in
          // out2.
          const double v = 0.125 * attribute;
          std::memcpy(array, &v, sizeof v);
          ASSERT_EQ(set(where, ks.kind, attribute, array, 2), 0);
          ASSERT_EQ(get(where, ks.kind, attribute, out, &out2), 0);
          double back;
          std::memcpy(&back, out, sizeof back);
          EXPECT_EQ(back, v);
          EXPECT_EQ(out2, 2);
          break;
        }
        case What::Number:
          ASSERT_EQ(set(where, ks.kind, attribute, array, 0), 0);
          ASSERT_EQ(get(where, ks.kind, attribute, out, &out2), 0);
          EXPECT_EQ(out[0], 0x12345679);
          break;
        case What::Bits: {
          // A value wider than the range keeps only its low bits; a single
          // bit takes 1 for any nonzero value.
          const int32_t want = a->bitsWide == 1 ? 1 : (0x12345679 & ((1 << a->bitsWide) - 1));
          ASSERT_EQ(set(where, ks.kind, attribute, array, 0), 0);
          ASSERT_EQ(get(where, ks.kind, attribute, out, &out2), 0);
          EXPECT_EQ(out[0], want);
          break;
        }
        case What::Text: {
          // Must outlive both calls, since the array carries only a pointer to its characters.
          const std::string longName(120, 'F');
          const char* text = longName.c_str();
          std::memcpy(array, &text, sizeof text);
          ASSERT_EQ(set(where, ks.kind, attribute, array, 0), 0);
          ASSERT_EQ(get(where, ks.kind, attribute, out, &out2), 0);
          const char* back = nullptr;
          std::memcpy(&back, out, sizeof back);
          ASSERT_NE(back, nullptr);
          EXPECT_EQ(std::string(back), longName.substr(0, 80));  // cut to the field
          break;
        }
        case What::Byte:
          ASSERT_EQ(set(where, ks.kind, attribute, array, 0), 0);
          ASSERT_EQ(get(where, ks.kind, attribute, out, &out2), 0);
          // The whole int is compared, so the bits above the byte must read as zero.
          EXPECT_EQ(out[0], 0x79);
          break;
      }
    }
  }
  int32_t out[2];
  const int32_t array[2] = {1, 0};
  // Attribute 5 is in every shape's list, so a refusal here can only come from the kind.
  for (int32_t kind : {0, 1, 2, 12, 15, 16, 20, 65, 100}) {
    EXPECT_EQ(get(where, kind, 5, out, nullptr), -1) << kind;
    EXPECT_EQ(set(where, kind, 5, array, 0), -1) << kind;
  }
}

TEST_F(Attributes, EverySystemToolAttribute) {
  everyAttribute(
      nullptr,
      [](void*, int32_t k, int32_t a, int32_t* o, int32_t* o2) { return TSL_GetSystemToolAttribute(k, a, o, o2); },
      [](void*, int32_t k, int32_t a, const int32_t* v, int32_t u) { return TSL_SetSystemToolAttribute(k, a, v, u); });
}

TEST_F(Attributes, EveryLayerToolAttribute) {
  everyAttribute(layer_, TSL_GetLayerToolAttribute, TSL_SetLayerToolAttribute);
  // The layer's own defaults changed, not the system's.
  int32_t out[2] = {};
  // The run above put 0x12345679 into the layer's attribute 5 of kind 5; the system block must
  // still hold the value it has after the reset in SetUp.
  ASSERT_EQ(TSL_GetSystemToolAttribute(5, 5, out, nullptr), 0);
  EXPECT_EQ(static_cast<uint32_t>(out[0]), 0xFF0000u);
}

TEST_F(Attributes, BitRangesKeepTheirNeighbours) {
  // Points at the live block that the system functions work on, so the test can preset a word and
  // inspect it directly. Starting with all bits set exposes any neighbour that gets cleared.
  auto* tools = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  tools->box.style = 0xFFFFFFFFu;
  const int32_t nine[2] = {9, 0};
  ASSERT_EQ(TSL_SetSystemToolAttribute(3, 3, nine, 0), 0);
  EXPECT_EQ(tools->box.style, 0xFFFFF9FFu);  // 9 & 7 = 1 in bits 8-10
  int32_t out[2];
  EXPECT_EQ(TSL_GetSystemToolAttribute(3, 4, out, nullptr), -1);  // shape 3 has no attribute 4
  // Attribute 15 of the text block keeps bit 7 and above.
  tools->text.justification = 0xABCDu;
  const int32_t just[2] = {0x7F3, 0};
  // The low seven bits of 0x7F3 are 0x73; 0xABCD without its low seven bits is 0xAB80, together
  // 0xABF3.
  ASSERT_EQ(TSL_SetSystemToolAttribute(10, 15, just, 0), 0);
  EXPECT_EQ(tools->text.justification, 0xABF3u);
  tools->dimension.pen.style = 0xFF00FFFFu;
  // For kind 13 the same attribute sits in bits 16-22 of the pen's style. Bit 23 staying 0 shows
  // that 0x7F3 is cut before it is shifted into place.
  ASSERT_EQ(TSL_SetSystemToolAttribute(13, 15, just, 0), 0);
  EXPECT_EQ(tools->dimension.pen.style, 0xFF73FFFFu);
}

TEST_F(Attributes, LayersWithoutVectorDataHaveNoBlocks) {
  int32_t out[2];
  void* raster = DOC_CreateNewLayer(DOC_LAYER_RASTER, 1);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(TSL_GetLayerToolAttribute(raster, 5, 5, out, nullptr), -1);
  OBJ_DestroyObject(raster);
  EXPECT_EQ(TSL_GetLayerToolAttribute(nullptr, 5, 5, out, nullptr), -1);
  // Put back below so that the layer is whole again when TearDown destroys it. The check between
  // is an EXPECT, which doesn't leave the test early.
  void* defaults = desc_->defaults;
  desc_->defaults = nullptr;  // vector data without defaults loaded
  EXPECT_EQ(TSL_GetLayerToolAttribute(layer_, 5, 5, out, nullptr), -1);
  desc_->defaults = defaults;
}

TEST_F(Attributes, TheOneSelectedElement) {
  int32_t out[2] = {};
  int32_t unit = 0;
  LineElement* a = addLine(0);
  LineElement* b = addLine(100000);
  EXPECT_EQ(TSL_GetObjectAttribute(layer_, 0, 26, out, &unit), -1);  // nothing selected
  a->hdr.flags |= ELF_SELECTED;
  ASSERT_EQ(TSL_GetObjectAttribute(layer_, 0, 26, out, &unit), 0);
  // Attribute 26, beyond the range of the tool blocks, gives the element's kind; a line is 5, the
  // same number as in kKinds.
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(TSL_GetObjectAttribute(layer_, 1, 26, out, &unit), -1);  // flag must be 0
  // Written straight into the element, to show that the getter reads the element and not the
  // layer's defaults.
  a->colour = 0x00FF00;
  ASSERT_EQ(TSL_GetObjectAttribute(layer_, 0, 5, out, &unit), 0);
  EXPECT_EQ(out[0], 0x00FF00);
  EXPECT_EQ(TSL_GetObjectAttribute(layer_, 0, 6, out, &unit), -1);  // a line has no fill colour
  const int32_t blue[2] = {0x0000FF, 0};
  ASSERT_EQ(TSL_SetObjectAttribute(layer_, 0, 5, blue, 0), 0);
  EXPECT_EQ(a->colour, 0x0000FFu);
  EXPECT_NE(b->colour, 0x0000FFu);
  // Two selected: refused, also for the kind.
  b->hdr.flags |= ELF_SELECTED;
  // Neither the first nor the last selected element wins: the selection must be exactly one for
  // reading and for setting alike.
  EXPECT_EQ(TSL_GetObjectAttribute(layer_, 0, 26, out, &unit), -1);
  EXPECT_EQ(TSL_GetObjectAttribute(layer_, 0, 5, out, &unit), -1);
  EXPECT_EQ(TSL_SetObjectAttribute(layer_, 0, 5, blue, 0), -1);
}

}  // namespace
