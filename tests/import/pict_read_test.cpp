// The QuickDraw picture reader and its probe: the version opcodes after the
// file header, clipping and lines, framed rectangles, ovals, arcs, the
// version-2 pad byte, colour tables, pictures written by ppmtopict and
// ImageMagick, and the TwelveMonkeys test pictures (hostile ones among them).
#include <filesystem>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

constexpr int32_t kF = 20480;  // element units per picture unit

void be16(std::string& s, int32_t v) {
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}

// A picture: the 512-byte header, size, frame, version, opcodes, end.
std::string picture(const std::string& ops, int version = 2, const char* magic = nullptr) {
  std::string s(512, '\0');
  if (magic != nullptr) s.replace(0, 4, magic);
  be16(s, 0);
  for (int v : {0, 0, 100, 100}) be16(s, v);
  if (version == 1) {
    s += std::string("\x11\x01", 2) + ops + "\xFF";
  } else {
    s += std::string("\x00\x11\x02\xFF\x0C\x00", 6) + std::string(24, '\0') + ops + std::string("\x00\xFF", 2);
  }
  return s;
}
// A version-2 opcode with 16-bit words.
std::string op2(int32_t op, const std::vector<int32_t>& words = {}) {
  std::string s;
  be16(s, op);
  for (int32_t w : words) be16(s, w);
  return s;
}

class PictRead : public ImportTest {
 protected:
  ElsData* read(const std::string& bytes, int32_t* status = nullptr) {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    Stream* s = streamOf(bytes, "in.pct");
    const int32_t r = EFL_ReadPICTFile(layer, nullptr, s);
    FLR_Close(s);
    if (status != nullptr) *status = r;
    return layer;
  }
  int32_t probe(const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.pct");
    const int32_t r = efl_IsPICTFile(s);
    FLR_Close(s);
    return r;
  }
  static std::vector<ElementRecord*> top(void* layer) { return children(desc(layer)->root); }
};

TEST_F(PictRead, ProbeLooksAtOffset522) {
  std::string other = picture("");
  other[512 + 12] = 0x03;
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {"version 1", picture("", 1), 1},
      {"version 2", picture(""), 1},
      {"PICT magic", picture("", 2, "PICT"), 1},
      {"other magic", picture("", 2, "ABCD"), 0},
      {"0011 not followed by 02FF", other, 0},
      {"too short", std::string(520, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.bytes), c.expected) << c.what;
}

TEST_F(PictRead, ClipThenLines) {
  const std::string ops = op2(0x01, {10, 0, 0, 50, 50}) + op2(0x20, {1, 2, 3, 4}) + op2(0x21, {-5, 6});
  int32_t status = -1;
  ElsData* layer = read(picture(ops), &status);
  EXPECT_EQ(status, 0);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  const auto* a = reinterpret_cast<LineElement*>(e[0]);
  EXPECT_EQ(a->start.x, 2 * kF);
  EXPECT_EQ(a->start.y, 1 * kF);
  EXPECT_EQ(a->end.x, 4 * kF);
  EXPECT_EQ(a->end.y, 3 * kF);
  const auto* b = reinterpret_cast<LineElement*>(e[1]);
  EXPECT_EQ(b->start.x, 4 * kF) << "from the pen position";
  EXPECT_EQ(b->end.x, 6 * kF);
  EXPECT_EQ(b->end.y, -5 * kF);
}

TEST_F(PictRead, RectanglesOvalsAndArcs) {
  const std::string ops = op2(0x30, {10, 20, 30, 40}) + op2(0x51, {0, 0, 10, 20}) + op2(0x50, {0, 0, 10, 20}) +
                          op2(0x60, {0, 0, 20, 20, 0, 90}) + op2(0x60, {0, 0, 20, 20, 90, -90});
  ElsData* layer = read(picture(ops));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 5u);
  ASSERT_EQ(e[0]->type, ELT_POLYLINE);
  const auto* r = reinterpret_cast<PolylineElement*>(e[0]);
  ASSERT_EQ(r->count, 5u);
  EXPECT_EQ(r->points[0].x, 20 * kF);
  EXPECT_EQ(r->points[0].y, 10 * kF);
  EXPECT_EQ(r->points[4].x, r->points[0].x);
  const auto* painted = reinterpret_cast<EllipseElement*>(e[1]);
  const auto* framed = reinterpret_cast<EllipseElement*>(e[2]);
  EXPECT_EQ((painted->style >> 8) & 7u, 1u);
  EXPECT_EQ((framed->style >> 8) & 7u, 0u);
  EXPECT_EQ(painted->centre.x, 10 * kF);
  EXPECT_EQ(painted->corner.y, 10 * kF);
  for (int i : {3, 4}) {
    ASSERT_EQ(e[i]->type, ELT_ARC);
    const auto* a = reinterpret_cast<ArcElement*>(e[i]);
    EXPECT_EQ(a->startAngle, 0) << i;
    EXPECT_EQ(a->endAngle, 90000000) << i;
  }
}

TEST_F(PictRead, PolygonPointsFollowTheSizeWord) {
  // size 16: the size word, the bounds, one point and two odd bytes; then
  // size 18: two points; size 10: bounds only.
  const std::string ops = op2(0x70, {16, 0, 0, 10, 10, 1, 2, 7}) + op2(0x71, {18, 0, 0, 10, 10, 3, 4, 5, 6}) +
                          op2(0x70, {10, 0, 0, 10, 10});
  int32_t status = -1;
  ElsData* layer = read(picture(ops), &status);
  EXPECT_EQ(status, 0);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  struct Want {
    uint32_t count;
    int32_t x0, y0;
  } const want[] = {{1, 2, 1}, {2, 4, 3}};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(e[i]->type, ELT_POLYGON) << i;
    const auto* p = reinterpret_cast<PolygonElement*>(e[i]);
    ASSERT_EQ(p->count, want[i].count) << i;
    EXPECT_EQ(p->points[0].x, want[i].x0 * kF) << i;
    EXPECT_EQ(p->points[0].y, want[i].y0 * kF) << i;
  }
}

TEST_F(PictRead, LongTextPadByteOnlyInVersion2) {
  // An even count: 1 + 2 + 2 + 1 + 2 bytes of data is odd, so version 2 pads.
  std::string v2 = op2(0x28, {5, 6});
  v2 += std::string("\x02" "AB", 3) + std::string(1, '\0');
  v2 += op2(0x20, {0, 0, 1, 1});
  std::string v1 = std::string("\x28", 1);
  be16(v1, 5);
  be16(v1, 6);
  v1 += std::string("\x02" "AB", 3);
  v1 += "\x20";
  for (int w : {0, 0, 1, 1}) be16(v1, w);
  for (const auto& [bytes, version] : {std::pair{picture(v2), 2}, std::pair{picture(v1, 1), 1}}) {
    ElsData* layer = read(bytes);
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 2u) << version;
    EXPECT_STREQ(reinterpret_cast<TextElement*>(e[0])->text, "AB");
    EXPECT_EQ(e[1]->type, ELT_LINE) << version;
  }
}

// A packed 8-bit pixel map of 40 x 2 with a colour table of the given
// number of entries, its rows all zero.
std::string pixMap(int32_t entries) {
  std::string s = op2(0x98);
  for (int w : {0x8000 | 40, 0, 0, 2, 40, 0, 0}) be16(s, w);  // rowBytes, bounds, version, packType
  for (int w : {0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0}) be16(s, w);
  for (int w : {0, 0, 0, entries - 1}) be16(s, w);  // seed, flags, size
  for (int i = 0; i < entries; ++i)
    for (int w : {i, i * 0x1111, 0, 0}) be16(s, w);
  s += std::string(18, '\0');  // rectangles and mode
  for (int r = 0; r < 2; ++r) s += std::string("\x02\xD9\x00", 3);
  return s;
}

TEST_F(PictRead, ColourTableOf300EntriesMakesNoPaste) {
  for (int32_t entries : {300, 2}) {
    ElsData* layer = read(picture(pixMap(entries) + op2(0x20, {0, 0, 1, 1})));
    const auto e = top(layer);
    ASSERT_FALSE(e.empty()) << entries;
    EXPECT_EQ(e.back()->type, ELT_LINE) << "the reading goes on after the bitmap: " << entries;
    for (ElementRecord* r : e)
      if (entries == 300) {
        EXPECT_NE(r->type, ELT_PASTE);
      }
  }
}

TEST_F(PictRead, ToolPicturesRead) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("ppmtopict");
  const std::string ppm = dir_ / "two.ppm";
  std::string img = "P6\n40 30\n255\n";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) img += (x < 20) ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  ASSERT_TRUE(writeFile(ppm, img));
  ToolRun how;
  how.stdinPath = ppm;
  how.stdoutPath = dir_ / "ppmtopict.pct";
  ASSERT_EQ(runTool({"ppmtopict"}, how).status, 0);
  ASSERT_EQ(runTool({"/usr/bin/convert", ppm, "-type", "Palette", "PICT:" + (dir_ / "im.pct")}).status, 0);
  for (const char* name : {"ppmtopict.pct", "im.pct"}) {
    const std::string bytes = readFile(dir_ / name);
    EXPECT_EQ(probe(bytes), 1) << name;
    int32_t status = -1;
    read(bytes, &status);
    EXPECT_EQ(status, 0) << name;
  }
}

TEST_F(PictRead, ToolPicturesGiveOnePaste) {
  // The paste reader reads the picture's header: the header library is open
  // in the program.
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("ppmtopict");
  // Left half red, right half blue.
  const std::string ppm = dir_ / "two.ppm";
  std::string img = "P6\n40 30\n255\n";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) img += (x < 20) ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  ASSERT_TRUE(writeFile(ppm, img));
  ToolRun how;
  how.stdinPath = ppm;
  how.stdoutPath = dir_ / "ppmtopict.pct";
  ASSERT_EQ(runTool({"ppmtopict"}, how).status, 0);
  ASSERT_EQ(runTool({"/usr/bin/convert", ppm, "-type", "Palette", "PICT:" + (dir_ / "im.pct")}).status, 0);
  for (const char* name : {"ppmtopict.pct", "im.pct"}) {
    SCOPED_TRACE(name);
    int32_t status = -1;
    ElsData* layer = read(readFile(dir_ / name), &status);
    EXPECT_EQ(status, 0);
    std::vector<const PasteElement*> pastes;
    for (ElementRecord* e : children(desc(layer)->root))
      if (e->type == ELT_PASTE) pastes.push_back(reinterpret_cast<const PasteElement*>(e));
    ASSERT_EQ(pastes.size(), 1u);
    const PasteElement* p = pastes[0];
    ASSERT_NE(p->raster, nullptr);
    EXPECT_EQ(RSL_GetWidth(p->raster), 40);
    EXPECT_EQ(RSL_GetLength(p->raster), 30);
    ASSERT_NE(p->colourTable, nullptr);
    EXPECT_EQ(p->colourTable->bitsPerPixel, 8);
    // The first and last pixel of the first line are the two colours.
    PipeLine* pipe = ICL_OpenPipeLine();
    ASSERT_NE(pipe, nullptr);
    int32_t form = 0, lines = 0;
    uint16_t width = 0;
    int32_t area[4] = {0, 39, 0, 0};
    ASSERT_EQ(TRL_OpenRSLRead(pipe, &form, area, &lines, &width, 0, p->raster), 0);
    ASSERT_EQ(form, TRL_FORM_BYTE);
    struct First {
      std::vector<uint8_t> line;
    } first;
    ICL_AddTransToPipe(
        pipe,
        [](PipeLine* pl, void* ctx, int message) {
          auto* f = static_cast<First*>(ctx);
          if (message != ICL_MSG_DATA || !f->line.empty()) return 0;
          ICL_ResetInput(pl);
          if (TransBuffer* in = ICL_GetNextInBuf(pl)) f->line.assign(in->data, in->data + in->length);
          return 0;
        },
        &first, 0, ICL_KIND_SINK);
    ICL_PoolCopy(pipe);
    ICL_ClosePipeLine(pipe);
    ASSERT_GE(first.line.size(), 40u);
    ASSERT_NE(p->colourTable->colours, nullptr);
    EXPECT_EQ(p->colourTable->colours[first.line[0]] & 0xFFFFFFu, QEL_CLOR_EGFtoQEL(0xFF0000) & 0xFFFFFFu);
    EXPECT_EQ(p->colourTable->colours[first.line[39]] & 0xFFFFFFu, QEL_CLOR_EGFtoQEL(0x0000FF) & 0xFFFFFFu);
  }
}

TEST_F(PictRead, PicturesCutInsideTheirRowsLeaveNothingBehind) {
  // A pixel map cut at every tenth byte of its rows: each read ends with a
  // status, and the raster begun for the paste is given up (the leak
  // checker of the test run would report it).
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("ppmtopict");
  const std::string ppm = dir_ / "stripes.ppm";
  std::string img = "P6\n40 30\n255\n";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) img += ((x / 5 + y) % 2 != 0) ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  ASSERT_TRUE(writeFile(ppm, img));
  ToolRun how;
  how.stdinPath = ppm;
  how.stdoutPath = dir_ / "stripes.pct";
  ASSERT_EQ(runTool({"ppmtopict"}, how).status, 0);
  const std::string whole = readFile(dir_ / "stripes.pct");
  ASSERT_GT(whole.size(), 700u);
  for (size_t cut = 640; cut + 2 < whole.size(); cut += 10) {
    SCOPED_TRACE(cut);
    int32_t status = 1;
    read(whole.substr(0, cut), &status);
    EXPECT_TRUE(status == 0 || status == -1);
  }
}

// Forty 30-byte PackBitsRect opcodes, each a plain bitmap of 10,800 x
// 10,800 pixels whose rows hold zero bytes: the file holds no pixels, so no
// bitmap is drawn, and the reading goes on to the line after them.
TEST_F(PictRead, BitmapsWithoutRowBytesAreNotDrawn) {
  std::string ops;
  for (int i = 0; i < 40; ++i) ops += op2(0x98, {0, 0, 0, 10800, 10800}) + std::string(18, '\0');
  ops += op2(0x20, {0, 0, 1, 1});
  int32_t status = -1;
  ElsData* layer = read(picture(ops), &status);
  EXPECT_EQ(status, 0);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]->type, ELT_LINE);
}

// The bitmaps of a picture are bound by its frame: a 1-bit bitmap of 4,096 x
// 2,048 pixels with every row held (packed, 10 bytes a row) is drawn in a
// frame of its own size, not in a frame of 10 x 10 units, and a packed row that
// holds fewer bytes than the width needs gives no bitmap.
TEST_F(PictRead, BitmapsAreBoundByTheFrameAndTheirRows) {
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  const auto bitmap = [](int rowsHeld) {
    std::string s = op2(0x98, {512, 0, 0, 2048, 4096}) + std::string(18, '\0');
    for (int y = 0; y < 2048; ++y) {
      if (y < rowsHeld) {
        s += std::string("\x00\x08", 2);  // the row's 16-bit count, then four runs of 128 bytes
        for (int k = 0; k < 4; ++k) s += std::string("\x81\xAA", 2);
      } else {
        s += std::string("\x00\x02\x81\x00", 4);  // one run: 128 of the 512 bytes
      }
    }
    return s;
  };
  const auto framed = [](const std::string& ops, int right, int bottom) {
    std::string p = picture(ops);
    p[512 + 6] = static_cast<char>(bottom >> 8);
    p[512 + 7] = static_cast<char>(bottom & 0xFF);
    p[512 + 8] = static_cast<char>(right >> 8);
    p[512 + 9] = static_cast<char>(right & 0xFF);
    return p;
  };
  struct Case { const char* what; std::string bytes; size_t pastes; };
  const Case cases[] = {
      {"its own frame", framed(bitmap(2048), 4096, 2048), 1},
      {"a small frame", framed(bitmap(2048), 10, 10), 0},
      {"short rows", framed(bitmap(10), 4096, 2048), 0},
  };
  for (const Case& c : cases) {
    int32_t status = -1;
    ElsData* layer = read(c.bytes, &status);
    EXPECT_EQ(status, 0) << c.what;
    size_t pastes = 0;
    for (ElementRecord* r : top(layer)) pastes += r->type == ELT_PASTE ? 1 : 0;
    EXPECT_EQ(pastes, c.pastes) << c.what;
  }
}

// The first line of a colour raster as its red, green and blue rows.
std::vector<std::vector<uint8_t>> firstColourLine(void* raster, int32_t width) {
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return {};
  int32_t form = 0, lines = 0;
  uint16_t got = 0;
  int32_t area[4] = {0, width - 1, 0, 0};
  std::vector<std::vector<uint8_t>> planes;
  if (TRL_OpenRSLRead(pipe, &form, area, &lines, &got, 0, raster) != 0 || form != TRL_FORM_RGB) {
    ICL_ClosePipeLine(pipe);
    return {};
  }
  ICL_AddTransToPipe(
      pipe,
      [](PipeLine* pl, void* ctx, int message) {
        auto* out = static_cast<std::vector<std::vector<uint8_t>>*>(ctx);
        if (message != ICL_MSG_DATA || !out->empty()) return 0;
        ICL_ResetInput(pl);
        while (TransBuffer* in = ICL_GetNextInBuf(pl)) out->emplace_back(in->data, in->data + in->length);
        return 0;
      },
      &planes, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return planes;
}

// Direct-colour pixel maps (DirectBitsRect) give a paste element of a colour
// raster: ImageMagick's true-colour pictures (32 bits a pixel, component
// planes packed row by row) and a 16-bit one made by hand (five bits a
// colour, rows unpacked). Left half red, right half blue.
TEST_F(PictRead, DirectColourPicturesGiveAColourPaste) {
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string ppm = dir_ / "two.ppm";
  std::string img = "P6\n40 30\n255\n";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) img += (x < 20) ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  ASSERT_TRUE(writeFile(ppm, img));
  ASSERT_EQ(runTool({"/usr/bin/convert", ppm, "-type", "TrueColor", "PICT:" + (dir_ / "rgb.pct")}).status, 0);
  // 2 x 1 pixels of 16 bits: rowBytes 4 (unpacked), pack type 1.
  std::string direct = op2(0x9A, {0, 0xFF, 0x8004, 0, 0, 1, 2, 0, 1, 0, 0, 0x48, 0, 0x48, 0, 16, 16, 3, 5, 0, 0, 0,
                                  0, 0, 0});
  direct += std::string(18, '\0') + op2(0x7C00, {0x001F});
  struct Case {
    const char* name;
    std::string bytes;
    int32_t width, height;
  };
  const Case cases[] = {{"ImageMagick", readFile(dir_ / "rgb.pct"), 40, 30}, {"16 bits", picture(direct), 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    ElsData* layer = read(c.bytes, &status);
    EXPECT_EQ(status, 0);
    std::vector<const PasteElement*> pastes;
    for (ElementRecord* e : top(layer))
      if (e->type == ELT_PASTE) pastes.push_back(reinterpret_cast<const PasteElement*>(e));
    ASSERT_EQ(pastes.size(), 1u);
    const PasteElement* p = pastes[0];
    ASSERT_NE(p->raster, nullptr);
    EXPECT_EQ(RSL_GetWidth(p->raster), c.width);
    EXPECT_EQ(RSL_GetLength(p->raster), c.height);
    ASSERT_NE(p->colourTable, nullptr);
    EXPECT_EQ(p->colourTable->bitsPerPixel, 24);
    const auto planes = firstColourLine(p->raster, c.width);
    ASSERT_EQ(planes.size(), 3u);
    for (const auto& plane : planes) ASSERT_EQ(plane.size(), static_cast<size_t>(c.width));
    const size_t last = static_cast<size_t>(c.width - 1);
    EXPECT_EQ(planes[0][0], 0xFF);
    EXPECT_EQ(planes[1][0], 0x00);
    EXPECT_EQ(planes[2][0], 0x00);
    EXPECT_EQ(planes[0][last], 0x00);
    EXPECT_EQ(planes[1][last], 0x00);
    EXPECT_EQ(planes[2][last], 0xFF);
  }
}

// A direct-colour pixel map whose packed rows give fewer bytes than its
// width needs, or whose pixel size is neither 16 nor 32, makes no paste;
// the line after it is read.
TEST_F(PictRead, DirectColourPixelMapsThatCannotBeReadMakeNoPaste) {
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  const auto direct = [](int pixelSize, const std::string& row) {
    // 4 x 1 pixels, rowBytes 16, pack type 4 (component planes, packed).
    std::string s = op2(0x9A, {0, 0xFF, 0x8010, 0, 0, 1, 4, 0, 4, 0, 0, 0x48, 0, 0x48, 0, 16, pixelSize, 3, 8, 0, 0,
                               0, 0, 0, 0});
    s += std::string(18, '\0');
    s.push_back(static_cast<char>(row.size()));
    s += row;
    if (s.size() % 2 != 0) s.push_back('\0');
    return s + op2(0x20, {0, 0, 1, 1});
  };
  struct Case {
    const char* what;
    std::string bytes;
    size_t pastes;
  };
  const Case cases[] = {
      {"whole", picture(direct(32, std::string("\xF5\x7F", 2))), 1},  // twelve bytes of 0x7F
      {"short row", picture(direct(32, std::string("\xF9\x7F", 2))), 0},  // eight bytes
      {"8 bits", picture(direct(8, std::string("\xF5\x7F", 2))), 0},
  };
  for (const Case& c : cases) {
    int32_t status = -1;
    ElsData* layer = read(c.bytes, &status);
    EXPECT_EQ(status, 0) << c.what;
    size_t pastes = 0, lines = 0;
    for (ElementRecord* r : top(layer)) {
      pastes += r->type == ELT_PASTE ? 1 : 0;
      lines += r->type == ELT_LINE ? 1 : 0;
    }
    EXPECT_EQ(pastes, c.pastes) << c.what;
    EXPECT_EQ(lines, 1u) << c.what;
  }
}

TEST_F(PictRead, TwelveMonkeysPicturesEndWithAStatus) {
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "twelvemonkeys" / "pict";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    int32_t status = 1;
    read(readFile(entry.path().string()), &status);
    EXPECT_TRUE(status == 0 || status == -1) << entry.path();
  }
  EXPECT_GT(files, 30);
  const std::string fc10 = readFile((corpus / "FC10.PCT").string());
  ASSERT_GT(fc10.size(), 524u);
  EXPECT_EQ(probe(fc10), 1);
  EXPECT_EQ(static_cast<uint8_t>(fc10[522]), 0x11);
  EXPECT_EQ(static_cast<uint8_t>(fc10[523]), 0x01) << "version 1";
}

}  // namespace
}  // namespace tarvex::test
