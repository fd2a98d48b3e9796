// The metafile writer: the placeable header of a layer's extent, the body as
// the recording context made it, save code 112 through the save dispatcher,
// every element kind read back by our own reader, libwmf's wmf2svg reading
// our files, short writes and a failed save leaving the old file.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace tarvex::test {
namespace {


// Records of a metafile: size in words, function, parameter words.
std::string wmfWriteRec(uint16_t function, const std::vector<int32_t>& words, const std::string& bytes = "") {
  std::string s;
  addI32(s, static_cast<int64_t>(3 + words.size() + (bytes.size() + 1) / 2));
  addU16(s, function);
  for (int32_t w : words) addU16(s, static_cast<uint32_t>(w) & 0xFFFF);
  s += bytes;
  if (bytes.size() % 2) s.push_back('\0');
  return s;
}

std::string metafile(const std::string& records) {
  const std::string body = records + wmfWriteRec(0, {});
  std::string s;
  addU16(s, 1);
  addU16(s, 9);
  addU16(s, 0x0300);
  addI32(s, static_cast<int64_t>((18 + body.size()) / 2));
  addU16(s, 8);
  addI32(s, 100);
  addU16(s, 0);
  return s + body;
}

std::string wmfWritePen(uint32_t colorref) {
  return wmfWriteRec(0x02FA, {0, 1, 0, static_cast<int32_t>(colorref & 0xFFFF), static_cast<int32_t>(colorref >> 16)});
}
std::string wmfWriteBrush(uint32_t colorref) {
  return wmfWriteRec(0x02FC, {0, static_cast<int32_t>(colorref & 0xFFFF), static_cast<int32_t>(colorref >> 16), 0});
}
std::string wmfWriteSelect(int slot) { return wmfWriteRec(0x012D, {slot}); }
std::string points(uint16_t function, const std::vector<int32_t>& xy) {
  std::vector<int32_t> w{static_cast<int32_t>(xy.size() / 2)};
  w.insert(w.end(), xy.begin(), xy.end());
  return wmfWriteRec(function, w);
}

// Element counts by type, groups entered.
std::map<uint16_t, int> countTypes(GroupElement* g, int depth = 0) {
  std::map<uint16_t, int> out;
  if (depth > 64) return out;
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    if (e->type == ELT_GROUP) {
      for (const auto& [t, n] : countTypes(reinterpret_cast<GroupElement*>(e), depth + 1)) out[t] += n;
    } else {
      ++out[e->type];
    }
  }
  return out;
}

std::string describe(const std::map<uint16_t, int>& m) {
  std::string s;
  for (const auto& [t, n] : m) s += std::to_string(t) + ":" + std::to_string(n) + " ";
  return s;
}

uint16_t word(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

class WmfWrite : public ImportTest {
 protected:
  ElsData* readLayer(const std::string& bytes, const std::string& name) {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    Stream* s = streamOf(bytes, name);
    EXPECT_EQ(EFL_ReadWMFFile(layer, nullptr, s), 0) << name;
    FLR_Close(s);
    return layer;
  }
  std::string write(void* layer, int32_t* status, const std::string& name = "out.wmf") {
    Stream* s = openWrite(name);
    *status = EFL_WriteEditFile(layer, s, 0, "layer", ESC_WMF);
    FLR_Close(s);
    return readFile(dir_ / name);
  }
  static MapRecord* map(void* layer) { return reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24)); }

  // One of each element kind the drawing records: lines, a polyline, a
  // filled polygon, a rectangle, an ellipse, an arc and a text.
  std::string everyKind() {
    std::string font(8, '\0');
    font += "Arial";
    font.resize(8 + 32, '\0');
    std::string text = "Tarvex";
    std::string textRec;
    addI32(textRec, static_cast<int64_t>(3 + 1 + text.size() / 2 + 2));
    addU16(textRec, 0x0521);
    addU16(textRec, static_cast<uint32_t>(text.size()));
    textRec += text;
    addU16(textRec, 200);
    addU16(textRec, 300);
    return metafile(wmfWritePen(0x0000FF) + wmfWriteSelect(0) + wmfWriteBrush(0x00FF00) + wmfWriteSelect(1) +
                    wmfWriteRec(0x02FB, {20, 0, 0, 0, 400}, font) + wmfWriteSelect(2) +  //
                    wmfWriteRec(0x0214, {10, 10}) + wmfWriteRec(0x0213, {90, 400}) +     // a line
                    points(0x0325, {20, 20, 120, 40, 220, 20, 320, 60}) +  // a polyline
                    points(0x0324, {400, 100, 500, 100, 450, 180}) +       // a polygon
                    wmfWriteRec(0x041B, {260, 140, 200, 40}) +                     // a rectangle
                    wmfWriteRec(0x0418, {300, 380, 220, 260}) +                    // an ellipse
                    wmfWriteRec(0x0817, {220, 540, 220, 460, 280, 560, 180, 440}) +  // an arc
                    textRec);
  }
};

TEST_F(WmfWrite, HeaderGivesTheExtentIn1440UnitsPerInch) {
  ElsData* layer = newLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(map(layer), nullptr);
  MPL_SetElemMap(200, 200, 0, 0, map(layer));
  struct Case {
    int32_t width, height;
    uint16_t right, bottom;
  } cases[] = {{1000, 300, 1000, 400}, {30, 3, 30, 4}, {0, 0, 0, 0}, {40000, 30000, 32767, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    MplRect disp{0, c.width, 0, c.height}, work{}, page{};
    MPL_DISPtoWORK(&disp, &work, map(layer));
    MPL_WORKtoPAGE(&work, &page, map(layer));
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
    int32_t status = -1;
    const std::string f = write(layer, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(f.size(), 22u + 18u);
    EXPECT_EQ(word(f, 0) | (uint32_t{word(f, 2)} << 16), 0x9AC6CDD7u);
    EXPECT_EQ(word(f, 4), 0);
    EXPECT_EQ(word(f, 6), 0);
    EXPECT_EQ(word(f, 8), 0);
    EXPECT_EQ(word(f, 10), c.right);
    EXPECT_EQ(word(f, 12), c.bottom);
    EXPECT_EQ(word(f, 14), 1440);
    EXPECT_EQ(word(f, 16) | word(f, 18), 0);
    uint16_t x = 0;
    for (size_t i = 0; i < 22; i += 2) x ^= word(f, i);
    EXPECT_EQ(x, 0) << "the eleven header words XOR to 0";
    // The body: a metafile header whose size counts every word after it.
    EXPECT_EQ(word(f, 22), 1);
    EXPECT_EQ(word(f, 24), 9);
    EXPECT_EQ(word(f, 26), 0x0300);
    EXPECT_EQ(word(f, 28) | (uint32_t{word(f, 30)} << 16), (f.size() - 22) / 2);
    EXPECT_EQ(f.size() % 2, 0u);
  }
}

TEST_F(WmfWrite, BodyIsTheRecordedMetafile) {
  ElsData* layer = readLayer(everyKind(), "kinds.wmf");
  int32_t status = -1;
  const std::string f = write(layer, &status);
  ASSERT_EQ(status, 0);
  const std::string body = f.substr(22);
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(body.size()), reinterpret_cast<const BYTE*>(body.data()));
  ASSERT_NE(mf, nullptr);
  std::string again(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
  GetMetaFileBitsEx(mf, static_cast<UINT>(again.size()), again.data());
  DeleteMetaFile(mf);
  EXPECT_EQ(again, body);
  // The window is the picture's extent in anisotropic mapping.
  EXPECT_NE(body.find(wmfWriteRec(0x0103, {8})), std::string::npos);
  EXPECT_NE(body.find(wmfWriteRec(0x020B, {0, 0})), std::string::npos);
  Stream* s = openRead("out.wmf");
  EXPECT_EQ(efl_IsWMFFile(s), 1);
  FLR_Close(s);
}

// The texts of a group in order, groups entered.
std::string texts(GroupElement* g, int depth = 0) {
  std::string out;
  if (depth > 64) return out;
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    if (e->type == ELT_GROUP) out += texts(reinterpret_cast<GroupElement*>(e), depth + 1);
    if (e->type == ELT_TEXT) {
      const auto* t = reinterpret_cast<TextElement*>(e);
      if (t->text != nullptr) out += t->text;
    }
  }
  return out;
}

// Each kind comes back as the records the drawing makes of it: a line as
// two segments (its end point drawn as one more short segment), a polyline
// with one more point, a rectangle as a four-corner polygon, a text
// character by character. The frame is in display units at 1440 units per
// inch, so the picture reads back at 200/1440 of its size in its place.
TEST_F(WmfWrite, EveryElementKindReadsBack) {
  ElsData* first = readLayer(everyKind(), "kinds.wmf");
  const auto before = countTypes(desc(first)->root);
  ASSERT_EQ(describe(before), "4:1 5:1 6:1 8:1 9:2 10:1 ");
  int32_t status = -1;
  const std::string f = write(first, &status);
  ASSERT_EQ(status, 0);
  ElsData* second = readLayer(f, "again.wmf");
  auto after = countTypes(desc(second)->root);
  EXPECT_EQ(after[ELT_ARC], 1);
  EXPECT_EQ(after[ELT_ELLIPSE], 1);
  EXPECT_EQ(after[ELT_POLYGON], 2) << "the polygon and the rectangle";
  EXPECT_EQ(after[ELT_POLYLINE], 1);
  EXPECT_EQ(after[ELT_LINE], 2);
  EXPECT_EQ(texts(desc(second)->root), "Tarvex");
  const Mer a = desc(first)->root->mer, b = desc(second)->root->mer;
  constexpr double kScale = 200.0 / 1440.0;
  constexpr double kSlack = 2 * 4096;  // end points drawn one unit on, rounding
  EXPECT_NEAR(a.xmin * kScale, b.xmin, kSlack);
  EXPECT_NEAR(a.ymin * kScale, b.ymin, kSlack);
  EXPECT_NEAR(a.xmax * kScale, b.xmax, kSlack);
  EXPECT_NEAR(a.ymax * kScale, b.ymax, kSlack);
  // Saved again, the shapes keep their counts (the texts, now 200/1440 of
  // their size, may be drawn as strokes).
  const std::string g = write(second, &status, "again2.wmf");
  ASSERT_EQ(status, 0);
  ElsData* third = readLayer(g, "again3.wmf");
  auto again = countTypes(desc(third)->root);
  for (uint16_t t : {ELT_ARC, ELT_ELLIPSE, ELT_POLYGON}) EXPECT_EQ(again[t], after[t]) << "kind " << t;
  EXPECT_GE(again[ELT_POLYLINE], after[ELT_POLYLINE]);
}

TEST_F(WmfWrite, LibwmfReadsOurFiles) {
  TARVEX_REQUIRE_TOOL("wmf2svg");
  ElsData* layer = readLayer(everyKind(), "kinds.wmf");
  int32_t status = -1;
  const std::string f = write(layer, &status);
  ASSERT_EQ(status, 0);
  ToolRun how;
  how.stdoutPath = dir_ / "out.svg";
  const ToolResult r = runTool({"wmf2svg", dir_ / "out.wmf"}, how);
  ASSERT_EQ(r.status, 0);
  const std::string svg = readFile(dir_ / "out.svg");
  ASSERT_NE(svg.find("<svg"), std::string::npos) << svg;
  // Shapes of each kind reach the picture.
  auto count = [&](const std::string& tag) {
    size_t n = 0;
    for (size_t at = svg.find("<" + tag); at != std::string::npos; at = svg.find("<" + tag, at + 1)) ++n;
    return n;
  };
  EXPECT_GE(count("polyline") + count("line") + count("path") + count("polygon"), 3u) << svg;
  EXPECT_GE(count("ellipse") + count("path"), 1u) << svg;
  EXPECT_GE(count("text"), 1u) << svg;
  // The picture's size is the placeable header's, at 1440 units per inch.
  const std::regex size("width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\"");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, size)) << svg;
  const double w = std::stod(m[1]), h = std::stod(m[2]);
  const double ratio = double(word(f, 10)) / double(word(f, 12));
  EXPECT_NEAR(w / h, ratio, 0.05 * ratio) << w << "x" << h;
}

TEST_F(WmfWrite, ShortWritesAndBadLayersAnswerMinusOne) {
  ElsData* layer = readLayer(everyKind(), "kinds.wmf");
  Stream* s = openWrite("short.wmf");
  plat_FailEveryNthWrite(1);
  const int32_t r = EFL_WriteWmfFile(layer, s, 0);
  plat_FailEveryNthWrite(0);
  FLR_Close(s);
  EXPECT_EQ(r, -1);
  s = openWrite("none.wmf");
  EXPECT_EQ(EFL_WriteWmfFile(nullptr, s, 0), -1);
  EXPECT_EQ(EFL_WriteWmfFile(layer, nullptr, 0), -1);
  FLR_Close(s);
  EXPECT_EQ(readFile(dir_ / "none.wmf"), "") << "nothing written for a bad layer";
}

TEST_F(WmfWrite, SaveReplacesTheFileOnlyWhenComplete) {
  ElsData* layer = readLayer(everyKind(), "kinds.wmf");
  const std::string target = dir_ / "saved.wmf";
  ASSERT_TRUE(writeFile(target, "the old picture"));
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(efl_SaveWmfFile(layer, target.c_str()), -1);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(readFile(target), "the old picture");
  EXPECT_EQ(efl_SaveWmfFile(nullptr, target.c_str()), -1);
  EXPECT_EQ(readFile(target), "the old picture");
  ASSERT_EQ(efl_SaveWmfFile(layer, target.c_str()), 0);
  int32_t status = -1;
  EXPECT_EQ(readFile(target), write(layer, &status));
  // Nothing else is left in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "saved.wmf" || n == "kinds.wmf" || n == "out.wmf" || n == "TARVEX.LOG") << n;
  }
}

}  // namespace
}  // namespace tarvex::test
