// The MI reader: a hand-written drawing of one line read onto the page with
// the fit for small drawings, its layer, and files that are cut, out of
// order or out of their tables.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "vec_fixture.h"

namespace tarvex::test {
namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(TARVEX_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MiRead : public VecTest {
 protected:
  int32_t read(const std::string& bytes) {
    layer_ = newLayer();
    void* slot = nullptr;
    const int32_t r = readBytes(EFL_ReadMIFile, layer_, bytes, &slot);
    adopt(slot);
    context_ = static_cast<ACADinfo*>(slot);
    return r;
  }
  ElsData* layer_ = nullptr;
  ACADinfo* context_ = nullptr;
};

int32_t X(double x) { return static_cast<int32_t>(std::trunc(1200.0 * x * 4096)); }
int32_t Y(double y) { return static_cast<int32_t>(std::trunc((12000.0 - 1200.0 * y) * 4096)); }

TEST_F(MiRead, LineOnThePageOfASmallDrawing) {
  ASSERT_EQ(read(fixture("line.mi")), 0);
  ASSERT_NE(context_, nullptr);
  EXPECT_EQ(context_->xScale, 1200.0);
  EXPECT_EQ(context_->yScale, 1200.0);
  EXPECT_EQ(context_->yOffset, 12000);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0]->start.x, X(1));
  EXPECT_EQ(e.lines[0]->start.y, Y(2));
  EXPECT_EQ(e.lines[0]->end.x, X(3));
  EXPECT_EQ(e.lines[0]->end.y, Y(4));
  EXPECT_EQ(e.lines[0]->colour, 0xFF0000u);
  EXPECT_EQ(e.lines[0]->hdr.cadLayer, 0);
  EdtDesc* d = desc(layer_);
  ASSERT_GE(d->cadLayerCount, 1u);
  ASSERT_NE(d->cadLayers[0], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[0], 100)), "CONSTRUCTION");
  EXPECT_EQ(d->formatCode1, EFC_MI);
}

TEST_F(MiRead, Colours) {
  struct Case {
    const char* code;
    uint32_t colour;
  } cases[] = {{"0", 0x000000}, {"4", 0x0000FF}, {"65", 0x000000}, {"1073741888", 0xFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_EQ(read(replaced(fixture("line.mi"), "LIN\n12\n1\n", std::string("LIN\n12\n") + c.code + "\n")), 0);
    const Elements e = elementsOf(layer_);
    ASSERT_EQ(e.lines.size(), 1u) << c.code;
    EXPECT_EQ(e.lines[0]->colour, c.colour) << c.code;
  }
}

TEST_F(MiRead, BadFilesEndWithTheFormatError) {
  const std::string good = fixture("line.mi");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in a record", good.substr(0, good.find("11\n|~\n##"))},
      {"without the end marker", good.substr(0, good.find("##~~"))},
      {"record number repeated", replaced(good, "PNT\n11\n", "PNT\n10\n")},
      {"point beyond the table", replaced(good, "10\n11\n|~", "10\n99999\n|~")},
      {"record end missing", replaced(good, "4.0\n|~", "4.0\nx")},
      {"directory without colon", replaced(good, "TC62:12", "TC62 12")},
      {"huge count", replaced(good, "TC91:12", "TC91:2000000000")},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes), EFL_ERR_DAMAGED) << c.what;
}

TEST_F(MiRead, LastLineRightAfterTheLastRecordSucceeds) {
  std::string s = fixture("line.mi");
  ASSERT_EQ(s.substr(s.size() - 8), "|~\n##~~\n");
  s.pop_back();
  EXPECT_EQ(read(s), 0);
}

TEST_F(MiRead, NineLineStyles) {
  ASSERT_EQ(read(fixture("line.mi")), 0);
  EdtDesc* d = desc(layer_);
  DashRecord* phantom = EGF_GetDashRecordByName(d->dashTable, "Phantom");
  ASSERT_NE(phantom, nullptr);
  ASSERT_EQ(phantom->count, 6);
  EXPECT_EQ(phantom->lengths[0], 2840 * 4096);
  EXPECT_EQ(phantom->lengths[5], -430 * 4096);
}

}  // namespace
}  // namespace tarvex::test
