// What the main program shows of vector and text files: each file is made
// at test time by an independent tool or written byte by byte here, opened
// by the program itself headless with "--capture", and the ink of the
// capture is compared with the drawing's own geometry (the box of its
// shapes, a closing segment), with GDAL's rasterisation of the same design
// file, with Open CASCADE's placing of a note, or with the same text read
// from another encoding; formatted text's underline, colour and faces by
// their pixels. What a drawing holds that is not shown, and a file that
// yields nothing, is said once (the log and the message box), with the
// exit status the reading gives.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_run.h"
#include "../vectorformats/drw_builder.h"
#include "../vectorformats/dsi_builder.h"
#include "app_fixture.h"

namespace {

// A grey capture: one byte a pixel.
struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool ink(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The capture as ImageMagick reads it, in colour: 0x00RRGGBB a pixel.
bool readRgb(const std::string& png, int& width, std::vector<uint32_t>& out) {
  const std::string ppm = png + ".ppm";
  if (tarvex::test::runTool({"/usr/bin/convert", png, "-depth", "8", "ppm:" + ppm}).status != 0) return false;
  const std::string b = tarvex::test::readFile(ppm);
  size_t at = 2;
  std::vector<int> numbers;
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return false;
  while (numbers.size() < 3 && at < b.size()) {
    while (at < b.size() && isspace(static_cast<unsigned char>(b[at]))) ++at;
    int v = 0;
    while (at < b.size() && isdigit(static_cast<unsigned char>(b[at]))) v = v * 10 + (b[at++] - '0');
    numbers.push_back(v);
  }
  ++at;
  if (numbers.size() != 3) return false;
  width = numbers[0];
  const size_t n = static_cast<size_t>(numbers[0]) * numbers[1];
  if (b.size() < at + 3 * n) return false;
  out.resize(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3 * i])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3 * i + 1])) << 8 |
             static_cast<uint8_t>(b[at + 3 * i + 2]);
  return true;
}

// The capture as ImageMagick reads it, in grey.
bool readGrey(const std::string& png, Grey& out) {
  const std::string pgm = png + ".pgm";
  if (tarvex::test::runTool({"/usr/bin/convert", png, "-colorspace", "gray", "-depth", "8", "pgm:" + pgm}).status != 0)
    return false;
  const std::string b = tarvex::test::readFile(pgm);
  // P5 <w> <h> <max>\n
  size_t at = 0;
  std::vector<int> numbers;
  if (b.size() < 2 || b[0] != 'P' || b[1] != '5') return false;
  at = 2;
  while (numbers.size() < 3 && at < b.size()) {
    while (at < b.size() && isspace(static_cast<unsigned char>(b[at]))) ++at;
    int v = 0;
    while (at < b.size() && isdigit(static_cast<unsigned char>(b[at]))) v = v * 10 + (b[at++] - '0');
    numbers.push_back(v);
  }
  ++at;
  if (numbers.size() != 3) return false;
  out.width = numbers[0];
  out.height = numbers[1];
  const size_t n = static_cast<size_t>(out.width) * out.height;
  if (b.size() < at + n) return false;
  out.pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
  return true;
}

Box inkBox(const Grey& g) {
  Box b{g.width, g.height, -1, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.ink(x, y)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The rows of the box's first columns holding ink, as a share of its height.
double leftEdgeInk(const Grey& g, const Box& b) {
  int rows = 0;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= std::min(b.x1, b.x0 + 2); ++x)
      if (g.ink(x, y)) {
        ++rows;
        break;
      }
  return static_cast<double>(rows) / b.height();
}

// Ink pixels of a that have ink in b within `reach` pixels (a's box
// placed on b's origin), as a share of a's ink (1 without ink).
double inkFoundIn(const Grey& a, const Box& ab, const Grey& b, int reach) {
  int64_t ink = 0, found = 0;
  for (int y = ab.y0; y <= ab.y1; ++y)
    for (int x = ab.x0; x <= ab.x1; ++x) {
      if (!a.ink(x, y)) continue;
      ++ink;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy)
        for (int dx = -reach; dx <= reach && !near; ++dx) {
          const int u = x - ab.x0 + dx, v = y - ab.y0 + dy;
          near = u >= 0 && v >= 0 && u < b.width && v < b.height && b.ink(u, v);
        }
      if (near) ++found;
    }
  return ink == 0 ? 1.0 : static_cast<double>(found) / static_cast<double>(ink);
}

// The box of g as a capture of its own.
Grey cropped(const Grey& g, const Box& b) {
  Grey out;
  out.width = b.width();
  out.height = b.height();
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) out.pixels.push_back(g.pixels[static_cast<size_t>(y) * g.width + x]);
  return out;
}

void addU16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void addU32(std::string& s, uint32_t v) {
  addU16(s, v & 0xFFFF);
  addU16(s, v >> 16);
}

// A metafile record: size in words, function, parameter words, bytes.
std::string wmfRecord(uint16_t function, const std::vector<int>& words, const std::string& bytes = "") {
  std::string s;
  const size_t padded = (bytes.size() + 1) / 2 * 2;
  addU32(s, static_cast<uint32_t>(3 + words.size() + padded / 2));
  addU16(s, function);
  for (int w : words) addU16(s, static_cast<uint32_t>(w) & 0xFFFF);
  s += bytes;
  if (bytes.size() % 2) s.push_back('\0');
  return s;
}

// A hand-made metafile: an anisotropic window of 1500 x 1000, a clip
// rectangle, a frame rectangle (100,100)-(1400,900) and inside it a line,
// an ellipse, a polyline, a polygon and a text; with or without the
// placeable header.
std::string handMadeWmf(bool placeable) {
  std::string r;
  r += wmfRecord(0x0103, {8});             // SetMapMode MM_ANISOTROPIC
  r += wmfRecord(0x020B, {0, 0});          // SetWindowOrg
  r += wmfRecord(0x020C, {1000, 1500});    // SetWindowExt
  r += wmfRecord(0x02FA, {0, 8, 0, 0, 0});  // CreatePenIndirect: solid, black
  r += wmfRecord(0x012D, {0});
  r += wmfRecord(0x02FC, {1, 0, 0, 0});  // CreateBrushIndirect: hollow
  r += wmfRecord(0x012D, {1});
  r += wmfRecord(0x0416, {990, 1490, 10, 10});    // IntersectClipRect
  r += wmfRecord(0x041B, {900, 1400, 100, 100});  // Rectangle b r t l
  r += wmfRecord(0x0214, {300, 200});             // MoveTo y x
  r += wmfRecord(0x0213, {500, 700});             // LineTo
  r += wmfRecord(0x0418, {800, 1300, 550, 900});  // Ellipse
  r += wmfRecord(0x0325, {3, 800, 200, 1200, 250, 1300, 450});  // Polyline
  r += wmfRecord(0x0324, {3, 200, 600, 500, 600, 350, 850});    // Polygon
  std::string face = "Arial";
  face.resize(32, '\0');
  r += wmfRecord(0x02FB, {-80, 0, 0, 0, 400, 0, 0, 0, 0}, face);  // CreateFontIndirect
  r += wmfRecord(0x012D, {2});
  r += wmfRecord(0x0521, {5}, std::string("Hello") + '\0' + std::string("\xC8\x00\xC8\x00", 4));  // TextOut
  r += wmfRecord(0, {});
  std::string h;
  addU16(h, 1);
  addU16(h, 9);
  addU16(h, 0x0300);
  addU32(h, static_cast<uint32_t>((18 + r.size()) / 2));
  addU16(h, 3);
  addU32(h, 40);
  addU16(h, 0);
  if (!placeable) return h + r;
  std::string p;
  addU32(p, 0x9AC6CDD7u);
  addU16(p, 0);
  for (int v : {0, 0, 1500, 1000}) addU16(p, static_cast<uint32_t>(v));
  addU16(p, 1000);  // units per inch
  addU32(p, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2)
    sum ^= static_cast<uint16_t>(static_cast<uint8_t>(p[i]) | (static_cast<uint8_t>(p[i + 1]) << 8));
  addU16(p, sum);
  return p + h + r;
}

// A metafile of pens wider than a unit: a square 800 units wide with a pen
// 5 wide, a horizontal line and an ellipse with a pen 3 wide, in a window
// of 1000 x 1000 units an inch (a hollow brush: outlines only).
std::string wideWmf() {
  std::string r;
  r += wmfRecord(0x0103, {8});            // SetMapMode MM_ANISOTROPIC
  r += wmfRecord(0x020B, {0, 0});         // SetWindowOrg
  r += wmfRecord(0x020C, {1000, 1000});   // SetWindowExt
  r += wmfRecord(0x02FC, {1, 0, 0, 0});   // CreateBrushIndirect: hollow
  r += wmfRecord(0x012D, {0});
  r += wmfRecord(0x02FA, {0, 5, 0, 0, 0});  // CreatePenIndirect: solid, 5 wide, black
  r += wmfRecord(0x012D, {1});
  r += wmfRecord(0x041B, {900, 900, 100, 100});  // Rectangle b r t l
  r += wmfRecord(0x02FA, {0, 3, 0, 0, 0});       // CreatePenIndirect: solid, 3 wide, black
  r += wmfRecord(0x012D, {2});
  r += wmfRecord(0x0214, {300, 200});             // MoveTo y x
  r += wmfRecord(0x0213, {300, 800});             // LineTo
  r += wmfRecord(0x0418, {750, 700, 450, 300});   // Ellipse b r t l
  r += wmfRecord(0, {});
  std::string h;
  addU16(h, 1);
  addU16(h, 9);
  addU16(h, 0x0300);
  addU32(h, static_cast<uint32_t>((18 + r.size()) / 2));
  addU16(h, 3);
  addU32(h, 40);
  addU16(h, 0);
  std::string p;
  addU32(p, 0x9AC6CDD7u);
  addU16(p, 0);
  for (int v : {0, 0, 1000, 1000}) addU16(p, static_cast<uint32_t>(v));
  addU16(p, 1000);  // units per inch
  addU32(p, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2)
    sum ^= static_cast<uint16_t>(static_cast<uint8_t>(p[i]) | (static_cast<uint8_t>(p[i + 1]) << 8));
  addU16(p, sum);
  return p + h + r;
}

// The strokes of wideWmf's drawing in a picture, as shares of the square's
// width: the square's left side across its middle, the line down through
// its middle, the ellipse's left side across its middle.
struct Strokes {
  double square = 0, line = 0, ellipse = 0;
};
Strokes strokesOf(const Grey& g) {
  Strokes s;
  const Box b = inkBox(g);
  if (b.empty()) return s;
  const double unit = b.width() / 800.0;  // pixels a metafile unit
  const auto across = [&](int y, int from) {
    int x = from;
    while (x <= b.x1 && !g.ink(x, y)) ++x;
    int n = 0;
    while (x <= b.x1 && g.ink(x, y)) ++x, ++n;
    return n;
  };
  const auto down = [&](int x, int from) {
    int y = from;
    while (y <= b.y1 && !g.ink(x, y)) ++y;
    int n = 0;
    while (y <= b.y1 && g.ink(x, y)) ++y, ++n;
    return n;
  };
  s.square = across(b.y0 + static_cast<int>(400 * unit), b.x0) / unit;
  s.line = down(b.x0 + static_cast<int>(400 * unit), b.y0 + static_cast<int>(100 * unit)) / unit;
  s.ellipse = across(b.y0 + static_cast<int>(500 * unit), b.x0 + static_cast<int>(100 * unit)) / unit;
  return s;
}

// A version 1 PICT: a frame of 400 x 200 and a framed rectangle inside it.
std::string handMadePict() {
  std::string s(512, '\0');
  auto be16 = [&s](int v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
  };
  be16(0);  // picture size (unused)
  for (int v : {0, 0, 200, 400}) be16(v);  // frame: top, left, bottom, right
  s += std::string("\x11\x01", 2);          // version 1
  s.push_back('\x30');                      // frameRect
  for (int v : {20, 10, 180, 390}) be16(v);
  s.push_back('\xFF');  // end
  return s;
}

}  // namespace

class Display : public AppTest {
 protected:
  // Opens the file with the program headless and reads its capture.
  bool show(const std::string& file, Grey& out, std::vector<uint32_t>* rgb = nullptr) {
    tarvex::test::TempDir instance{"display"};
    const std::string png = instance.path() + "/view.png";
    const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
      const char* v = getenv(keep[i]);
      had[i] = v != nullptr;
      saved[i] = v != nullptr ? v : "";
      setenv(keep[i], instance.path().c_str(), 1);
    }
    std::filesystem::create_directories(instance.path() + "/tarvex");
    // The program's message folder is the user's own.
    std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", "");
    const char* argv[] = {TARVEX_PROGRAM, "--headless", "--capture", png.c_str(), file.c_str(), nullptr};
    int status = -1;
    plat_Spawn(argv, 1, 120000, &status);
    for (int i = 0; i < 2; ++i) {
      if (had[i])
        setenv(keep[i], saved[i].c_str(), 1);
      else
        unsetenv(keep[i]);
    }
    EXPECT_EQ(status, 0) << file;
    int rgbWidth = 0;
    return status == 0 && readGrey(png, out) && (rgb == nullptr || readRgb(png, rgbWidth, *rgb));
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    tarvex::test::writeFile(path, bytes);
    return path;
  }

  // A drawing converted to WMF by LibreOffice from an SVG file; empty when
  // the conversion failed.
  std::string libreOfficeWmf(const std::string& name, const std::string& svg) {
    const std::string source = write(name + ".svg", svg);
    // A profile of its own: LibreOffice locks the one it runs with.
    const std::string profile = "-env:UserInstallation=file://" + std::string(dir_ / "lo-profile");
    tarvex::test::ToolRun how;
    how.limitSeconds = 180;
    if (tarvex::test::runTool({"/usr/bin/soffice", profile, "--headless", "--convert-to", "wmf", "--outdir", dir_.path(),
                               source},
                              how)
            .status != 0)
      return "";
    const std::string wmf = dir_ / (name + ".wmf");
    return std::filesystem::exists(wmf) ? wmf : "";
  }

  // A drawing written by ezdxf (of the release given) from the Python lines
  // given.
  std::string ezdxf(const std::string& name, const std::string& body, const char* release = "R12") {
    const std::string path = dir_ / name;
    const std::string script = std::string("import ezdxf\ndoc = ezdxf.new('") + release +
                               "')\nmsp = doc.modelspace()\n" + body + "doc.saveas(r'" + path + "')\n";
    if (tarvex::test::runTool({tarvex::test::kPython, "-c", script}).status != 0) return "";
    return path;
  }

  // A design file GDAL's DGN writer makes of the source; empty on failure.
  std::string gdalDgn(const std::string& name, const std::string& source) {
    const std::string path = dir_ / name;
    if (source.empty() || tarvex::test::runTool({"ogr2ogr", "-f", "DGN", path, source}).status != 0) return "";
    return path;
  }

  // GDAL's rasterisation of the design file's elements (shapes as their
  // outlines) over the extent x0..x1, y0..y1 into w x h pixels whose
  // centres lie on the extent's edges; false on failure.
  bool gdalLines(const std::string& dgn, double x0, double y0, double x1, double y1, int w, int h, Grey& out) {
    const std::string lines = dgn + ".lines.geojson", raster = dgn + ".tif", png = dgn + ".png";
    const double px = (x1 - x0) / (w - 1), py = (y1 - y0) / (h - 1);
    if (tarvex::test::runTool({"ogr2ogr", "-f", "GeoJSON", "-nlt", "LINESTRING", lines, dgn}).status != 0 ||
        tarvex::test::runTool({"gdal_rasterize", "-q", "-burn", "0", "-init", "255", "-ot", "Byte", "-ts",
                               std::to_string(w), std::to_string(h), "-te", std::to_string(x0 - px / 2),
                               std::to_string(y0 - py / 2), std::to_string(x1 + px / 2), std::to_string(y1 + py / 2),
                               lines, raster})
                .status != 0 ||
        tarvex::test::runTool({"gdal_translate", "-q", "-of", "PNG", raster, png}).status != 0)
      return false;
    return readGrey(png, out);
  }
};

// One row per kind of file: the file, then the check of its capture.
TEST_F(Display, VectorAndTextFilesShowTheirDrawing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  const bool haveEzdxf = tarvex::test::runTool({tarvex::test::kPython, "-c", "import ezdxf"}).status == 0;
  if (!haveEzdxf && tarvex::test::toolsRequired()) FAIL() << "python3-ezdxf is required";
  const bool haveSoffice = !tarvex::test::findTool("/usr/bin/soffice").empty();
  if (!haveSoffice && tarvex::test::toolsRequired()) FAIL() << "LibreOffice (libreoffice-draw-nogui) is required";

  // The ink's box has the drawing's proportions (within a few pixels).
  auto proportions = [](double w, double h) {
    return [w, h](const Grey& g, const std::string& name) {
      const Box b = inkBox(g);
      ASSERT_FALSE(b.empty()) << name << ": an empty page";
      EXPECT_GT(b.width(), 100) << name;
      EXPECT_NEAR(b.height(), b.width() * h / w, 4.0) << name << ": ink box " << b.width() << " x " << b.height();
    };
  };
  auto someInk = [](const Grey& g, const std::string& name) {
    const Box b = inkBox(g);
    ASSERT_FALSE(b.empty()) << name << ": an empty page";
  };

  struct Row {
    std::string name;
    std::function<std::string()> make;
    std::function<void(const Grey&, const std::string&)> check;
  };
  std::vector<Row> rows;
  if (haveEzdxf) {
    rows.push_back({"DXF R12 closed polyline",
                    [&] { return ezdxf("closed.dxf", "msp.add_polyline2d([(0,0),(100,0),(100,50),(0,50)], close=True)\n"); },
                    [](const Grey& g, const std::string& name) {
                      const Box b = inkBox(g);
                      ASSERT_FALSE(b.empty()) << name;
                      EXPECT_NEAR(b.height(), b.width() / 2.0, 4.0) << name;
                      EXPECT_GT(leftEdgeInk(g, b), 0.95) << name << ": the closing segment is drawn";
                    }});
    rows.push_back({"DXF R12 text",
                    [&] {
                      return ezdxf("text.dxf",
                                   "msp.add_polyline2d([(0,0),(100,0),(100,40),(0,40)], close=True)\n"
                                   "msp.add_text('HELLO', dxfattribs={'height': 10}).set_placement((10, 15))\n");
                    },
                    [](const Grey& g, const std::string& name) {
                      const Box b = inkBox(g);
                      ASSERT_FALSE(b.empty()) << name;
                      // Ink inside the frame, away from its outline: the text.
                      Box t{g.width, g.height, -1, -1};
                      for (int y = b.y0 + 4; y <= b.y1 - 4; ++y)
                        for (int x = b.x0 + 4; x <= b.x1 - 4; ++x)
                          if (g.ink(x, y)) {
                            t.x0 = std::min(t.x0, x);
                            t.y0 = std::min(t.y0, y);
                            t.x1 = std::max(t.x1, x);
                            t.y1 = std::max(t.y1, y);
                          }
                      ASSERT_FALSE(t.empty()) << name << ": the text is drawn";
                      // It stands on its baseline 15 units above the frame's bottom.
                      const double unit = b.width() / 100.0;
                      EXPECT_NEAR(t.y1, b.y1 - 15 * unit, 3.0) << name;
                      // (the first glyph's left side bearing comes after the anchor:
                      // in ROMANS a fifth of the height for "H")
                      EXPECT_GE(t.x0, b.x0 + 10 * unit - 2) << name;
                      EXPECT_LE(t.x0, b.x0 + 12 * unit) << name;
                    }});
    rows.push_back({"DXF text: capital height vs text height",
                    [&] {
                      return ezdxf("capitals.dxf",
                                   "msp.add_polyline2d([(0,0),(100,0),(100,40),(0,40)], close=True)\n"
                                   "msp.add_text('HEH', dxfattribs={'height': 20}).set_placement((10, 10))\n");
                    },
                    [](const Grey& g, const std::string& name) {
                      const Box b = inkBox(g);
                      ASSERT_FALSE(b.empty()) << name;
                      Box t{g.width, g.height, -1, -1};
                      for (int y = b.y0 + 4; y <= b.y1 - 4; ++y)
                        for (int x = b.x0 + 4; x <= b.x1 - 4; ++x)
                          if (g.ink(x, y)) {
                            t.x0 = std::min(t.x0, x);
                            t.y0 = std::min(t.y0, y);
                            t.x1 = std::max(t.x1, x);
                            t.y1 = std::max(t.y1, y);
                          }
                      ASSERT_FALSE(t.empty()) << name << ": the text is drawn";
                      // The capitals stand on the baseline 10 units above the
                      // frame's bottom and are the text's 20 units high.
                      const double unit = b.width() / 100.0;
                      EXPECT_NEAR(t.y1, b.y1 - 10 * unit, 2.0) << name;
                      EXPECT_NEAR(t.height(), 20 * unit, 2.0) << name << ": capitals " << t.height() << " pixels";
                    }});
  }
  // Design files GDAL writes, of a drawing 100 x 50: from a DXF (GDAL puts
  // the design plane's origin far from the drawing) and from GeoJSON (a
  // frame and a shape without a fill linkage). Each shows as GDAL
  // rasterises it, within two pixels both ways: all its lines, in colour 0
  // on the white page, and the shape as an outline, not filled.
  const bool haveGdal = !tarvex::test::findTool("ogr2ogr").empty() && !tarvex::test::findTool("gdal_rasterize").empty();
  if (!haveGdal && tarvex::test::toolsRequired()) FAIL() << "GDAL's tools (gdal-bin) are required";
  std::string dgn;
  auto likeGdal = [&](const Grey& g, const std::string& name) {
    const Box b = inkBox(g);
    ASSERT_FALSE(b.empty()) << name << ": an empty page";
    EXPECT_NEAR(b.height(), b.width() / 2.0, 4.0) << name;
    Grey reference;
    ASSERT_TRUE(gdalLines(dgn, 0, 0, 100, 50, b.width(), b.height(), reference)) << name;
    const Box r{0, 0, reference.width - 1, reference.height - 1};
    EXPECT_GT(inkFoundIn(g, b, reference, 2), 0.97) << name << ": the page's ink is GDAL's (nothing filled)";
    EXPECT_GT(inkFoundIn(reference, r, cropped(g, b), 2), 0.97) << name << ": GDAL's lines are on the page";
  };
  if (haveGdal && haveEzdxf)
    rows.push_back({"DGN by GDAL from a DXF",
                    [&] {
                      return dgn =
                                 gdalDgn("from-dxf.dgn",
                                         ezdxf("dgn-source.dxf",
                                               "msp.add_polyline2d([(0,0),(100,0),(100,50),(0,50)], close=True)\n"
                                               "msp.add_line((0,0),(100,50))\n"
                                               "msp.add_polyline2d([(10,10),(40,10),(40,30),(10,30)], close=True)\n"));
                    },
                    likeGdal});
  if (haveGdal)
    rows.push_back({"DGN by GDAL from GeoJSON",
                    [&] {
                      const std::string source = write(
                          "dgn-source.geojson",
                          R"({"type":"FeatureCollection","features":[)"
                          R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":)"
                          R"([[0,0],[100,0],[100,50],[0,50],[0,0]]}},)"
                          R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":)"
                          R"([[[10,10],[40,10],[40,30],[10,30],[10,10]]]}}]})");
                      return dgn = gdalDgn("from-geojson.dgn", source);
                    },
                    likeGdal});
  // DSI-DWG lines in colour 1 (black) and DRW lines in white (255, 255, 255),
  // written by hand: drawn on the white page in the foreground colour.
  rows.push_back({"DSI-DWG colour 1",
                  [&] {
                    using namespace tarvex::test::dsib;
                    Drawing d;
                    d.add(segment(0, 0, 100, 0)).add(segment(100, 0, 100, 50)).add(segment(100, 50, 0, 50));
                    d.add(segment(0, 50, 0, 0)).add(segment(0, 0, 100, 50));
                    return write("black.dwg", d.bytes());
                  },
                  someInk});
  rows.push_back({"DRW white",
                  [&] {
                    using namespace tarvex::test::drwb;
                    Obj frame(10);
                    frame.set16(39, 0).set16(41, 0).set16(43, 400).set16(45, 200).colour(255, 255, 255);
                    Obj line(6);
                    line.set16(34, 0).set16(36, 0).set16(38, 400).set16(40, 200).colour(255, 255, 255);
                    return write("white.drw", drawing(1, frame.rec() + line.rec()));
                  },
                  proportions(400, 200)});
#ifdef TARVEX_OCCT_IGES
  // A General Note Open CASCADE writes (upright, unrotated) in a frame of
  // 200 x 100: its text reads left to right inside the box Open CASCADE
  // reads for it (its start point, box width and height on the plane).
  std::string note;
  rows.push_back({"IGES General Note",
                  [&] {
                    note = dir_ / "note.igs";
                    return tarvex::test::runTool({TARVEX_OCCT_IGES, "note", "HELLO WORLD", note}).status == 0 ? note
                                                                                                              : "";
                  },
                  [&](const Grey& g, const std::string& name) {
                    // Open CASCADE's messages come first; the note's line says "note".
                    std::istringstream in(tarvex::test::runTool({TARVEX_OCCT_IGES, "notes", note}).out);
                    std::string word;
                    while (in >> word && word != "note") {
                    }
                    double box[4] = {};
                    ASSERT_TRUE(in >> box[0] >> box[1] >> box[2] >> box[3]) << name;
                    const Box frame = inkBox(g);
                    ASSERT_FALSE(frame.empty()) << name;
                    EXPECT_NEAR(frame.height(), frame.width() / 2.0, 4.0) << name;
                    // The note's box in pixels, the frame being (0, 0)-(200, 100).
                    const double sx = (frame.width() - 1) / 200.0, sy = (frame.height() - 1) / 100.0;
                    const double nx0 = frame.x0 + box[0] * sx, nx1 = frame.x0 + box[2] * sx;
                    const double ny0 = frame.y1 - box[3] * sy, ny1 = frame.y1 - box[1] * sy;
                    Box t{g.width, g.height, -1, -1};
                    for (int y = frame.y0 + 3; y <= frame.y1 - 3; ++y)
                      for (int x = frame.x0 + 3; x <= frame.x1 - 3; ++x)
                        if (g.ink(x, y)) {
                          t.x0 = std::min(t.x0, x);
                          t.y0 = std::min(t.y0, y);
                          t.x1 = std::max(t.x1, x);
                          t.y1 = std::max(t.y1, y);
                        }
                    ASSERT_FALSE(t.empty()) << name << ": the note is drawn";
                    // The face's capitals are wider than the box's mean
                    // character width: the run may pass the box's end a little.
                    const double slackX = 2 + 0.05 * (nx1 - nx0), slackY = 2 + 0.1 * (ny1 - ny0);
                    EXPECT_GE(t.x0, nx0 - slackX) << name;
                    EXPECT_LE(t.x1, nx1 + 0.35 * (nx1 - nx0)) << name;
                    EXPECT_GE(t.y0, ny0 - slackY) << name << ": the characters stand on the base line";
                    EXPECT_LE(t.y1, ny1 + slackY) << name << ": nothing below the base line";
                    EXPECT_GT(t.width(), 0.75 * (nx1 - nx0)) << name << ": the text runs along its box";
                    EXPECT_GT(t.height(), 0.5 * (ny1 - ny0)) << name << ": upright characters";
                  }});
#endif
  rows.push_back({"HP-GL", [&] { return write("plot.hpgl", "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;SP0;"); },
                  proportions(4000, 2000)});
  rows.push_back({"WMF placeable", [&] { return write("placeable.wmf", handMadeWmf(true)); },
                  proportions(1300, 800)});
  rows.push_back({"WMF non-placeable", [&] { return write("plain.wmf", handMadeWmf(false)); },
                  proportions(1300, 800)});
  if (haveSoffice) {
    // A frame, a line and a filled ellipse (millimetres): the ink spans
    // 180.8 x 80.9 with the strokes' half widths and the line's corners.
    rows.push_back({"WMF by LibreOffice",
                    [&] {
                      return libreOfficeWmf(
                          "drawing",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"100mm\" "
                          "viewBox=\"0 0 200 100\">"
                          "<rect x=\"10\" y=\"10\" width=\"80\" height=\"50\" fill=\"none\" stroke=\"black\" "
                          "stroke-width=\"1\"/>"
                          "<line x1=\"100\" y1=\"10\" x2=\"190\" y2=\"90\" stroke=\"black\" stroke-width=\"1\"/>"
                          "<ellipse cx=\"140\" cy=\"40\" rx=\"30\" ry=\"20\" fill=\"black\"/></svg>");
                    },
                    [&](const Grey& g, const std::string& name) {
                      proportions(180.8, 80.9)(g, name);
                      const Box b = inkBox(g);
                      ASSERT_FALSE(b.empty());
                      // The ellipse is filled: across its middle (40 of the
                      // ink's 80.9 down) a run of ink 60 of 180.8 wide.
                      const int row = b.y0 + static_cast<int>(b.height() * (40 - 9.5) / 80.9);
                      int run = 0, longest = 0;
                      for (int x = b.x0; x <= b.x1; ++x) {
                        run = g.ink(x, row) ? run + 1 : 0;
                        longest = std::max(longest, run);
                      }
                      EXPECT_NEAR(longest, b.width() * 60 / 180.8, 6.0) << name << ": the ellipse's fill";
                    }});
  }
  // Pens wider than a unit: each stroke as wide, in metafile units, as
  // libwmf draws it (wmf2gd, 1000 pixels for the 1000 units).
  Strokes peer;
  if (!tarvex::test::findTool("wmf2gd").empty() || tarvex::test::toolsRequired()) {
    const std::string wmf = write("pens.wmf", wideWmf());
    const std::string png = dir_ / "pens_libwmf.png";
    ASSERT_EQ(tarvex::test::runTool({"wmf2gd", "-t", "png", "--maxwidth=1000", "--maxheight=1000", "--maxpect", "-o", png, wmf})
                  .status,
              0);
    Grey g;
    ASSERT_TRUE(readGrey(png, g));
    peer = strokesOf(g);
    ASSERT_GT(peer.square, 3.0) << "libwmf's square";
    rows.push_back({"WMF pen widths", [wmf] { return wmf; }, [peer](const Grey& g, const std::string& name) {
                      const Strokes ours = strokesOf(g);
                      // Within a unit and two pixels of the capture's scale
                      // (each side of a stroke rounds to a pixel).
                      const Box b = inkBox(g);
                      const double slack = 1.0 + 2 * 800.0 / std::max(b.width(), 1);
                      EXPECT_NEAR(ours.square, peer.square, slack) << name << ": the rectangle (" << ours.line << ", " << ours.ellipse << " against " << peer.line << ", " << peer.ellipse << ")";
                      EXPECT_NEAR(ours.line, peer.line, slack) << name << ": the line";
                      EXPECT_NEAR(ours.ellipse, peer.ellipse, slack) << name << ": the ellipse";
                    }});
  }
  rows.push_back({"PICT", [&] { return write("frame.pict", handMadePict()); }, proportions(380, 160)});
  rows.push_back({"RTF", [&] {
                    return write("styled.rtf",
                                 "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                                 "\\f0\\fs48 Plain \\ul under\\ulnone  \\cf1 red\\cf0\\par}");
                  },
                  someInk});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = row.make();
    ASSERT_FALSE(file.empty()) << row.name << ": the file could not be made";
    Grey g;
    ASSERT_TRUE(show(file, g)) << row.name;
    row.check(g, row.name);
  }

  // Plain text: the same words in Windows-1252, UTF-8 and UTF-8 with the
  // byte-order mark show the same pixels.
  const std::string cp1252 = "Gr\xF6\xDF" "e und Ma\xDF" "e\r\n";
  const std::string utf8 = "Gr\xC3\xB6\xC3\x9F" "e und Ma\xC3\x9F" "e\r\n";
  Grey reference, plain, marked;
  ASSERT_TRUE(show(write("cp1252.txt", cp1252), reference));
  ASSERT_FALSE(inkBox(reference).empty()) << "plain text in Windows-1252";
  ASSERT_TRUE(show(write("utf8.txt", utf8), plain));
  ASSERT_TRUE(show(write("bom.txt", "\xEF\xBB\xBF" + utf8), marked));
  EXPECT_TRUE(plain.pixels == reference.pixels) << "UTF-8 text shows as the same text in Windows-1252";
  EXPECT_TRUE(marked.pixels == reference.pixels) << "UTF-8 text with the mark shows as the same text";
}

// Formatted text: an underlined run has a line under its baseline across
// the run, a coloured run is drawn in its colour, and a sans-serif face
// ("Arial") is drawn without serifs where a serif one has them.
TEST_F(Display, FormattedTextShowsUnderlineColourAndFace) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  auto rtf = [&](const std::string& name, const std::string& body) {
    return write(name, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;}" +
                           body + "\\par}");
  };
  Grey plain, lined;
  ASSERT_TRUE(show(rtf("plain.rtf", "\\f0\\fs96 HHHH"), plain));
  ASSERT_TRUE(show(rtf("lined.rtf", "\\f0\\fs96\\ul HHHH"), lined));
  const Box letters = inkBox(plain);
  ASSERT_FALSE(letters.empty()) << "the text is drawn";
  Box line{plain.width, plain.height, -1, -1};
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      if (lined.ink(x, y) && !plain.ink(x, y)) {
        line.x0 = std::min(line.x0, x);
        line.y0 = std::min(line.y0, y);
        line.x1 = std::max(line.x1, x);
        line.y1 = std::max(line.y1, y);
      }
  ASSERT_FALSE(line.empty()) << "the underline is drawn";
  // Under the baseline (the letters' bottom), close to it, across the run.
  EXPECT_GT(line.y0, letters.y1);
  EXPECT_LE(line.y1, letters.y1 + letters.height() / 3);
  EXPECT_LE(line.x0, letters.x0);
  EXPECT_GE(line.x1, letters.x1);
  EXPECT_LE(line.width(), letters.width() + letters.height() / 2);

  Grey red;
  std::vector<uint32_t> rgb;
  ASSERT_TRUE(show(rtf("red.rtf", "\\f0\\fs96\\cf1 HHHH"), red, &rgb));
  int inRed = 0, dark = 0;
  for (uint32_t p : rgb) {
    const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r >= 200 && g < 80 && b < 80) ++inRed;
    else if (r < 128 && g < 128 && b < 128) ++dark;
  }
  EXPECT_GT(inRed, 100) << "the run is drawn in red";
  EXPECT_EQ(dark, 0) << "no black text";

  // The letter I: in a sans-serif face every row of its stem is as wide;
  // in a serif face the rows of its serifs are far wider than the stem.
  auto rowSpread = [](const Grey& g) {
    const Box b = inkBox(g);
    int widest = 0, narrowest = g.width;
    for (int y = b.y0; y <= b.y1; ++y) {
      int n = 0;
      for (int x = b.x0; x <= b.x1; ++x) n += g.ink(x, y) ? 1 : 0;
      widest = std::max(widest, n);
      narrowest = std::min(narrowest, n);
    }
    return narrowest > 0 ? static_cast<double>(widest) / narrowest : 0.0;
  };
  Grey sans, serif;
  ASSERT_TRUE(show(rtf("sans.rtf", "\\f0\\fs96 IIII"), sans));
  ASSERT_TRUE(show(rtf("serif.rtf", "\\f1\\fs96 IIII"), serif));
  EXPECT_LE(rowSpread(sans), 1.3) << "Arial is drawn without serifs";
  EXPECT_GE(rowSpread(serif), 1.8) << "Times New Roman is drawn with serifs";
}

// What a drawing holds that is not shown is said once per file, with the
// count of each kind, in a message box and in the log; a file that yields
// nothing at all says so; a file cut short is refused with its message,
// leaves no window and ends the program with 2. The kinds: a release-2000
// DXF of ezdxf (LWPOLYLINE, ELLIPSE, SPLINE, MTEXT and HATCH, which the
// reader passes over, beside a LINE it shows), an IGES file of a solid
// alone (trimmed surfaces; Open CASCADE's), the same cut before its
// Terminate record, and a DXF without entities.
TEST_F(Display, WhatIsNotShownIsSaidOnce) {
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  const bool haveEzdxf = tarvex::test::runTool({tarvex::test::kPython, "-c", "import ezdxf"}).status == 0;
  if (!haveEzdxf && tarvex::test::toolsRequired()) FAIL() << "python3-ezdxf is required";
  struct Row {
    std::string name;
    std::string file;
    int status;
    std::vector<std::string> said;  // in the box and in the log
  };
  std::vector<Row> rows;
  if (haveEzdxf) {
    rows.push_back({"DXF R2000",
                    ezdxf("r2000.dxf",
                          "msp.add_line((0,0),(100,50))\n"
                          "msp.add_lwpolyline([(0,0),(100,0),(100,50)])\n"
                          "msp.add_lwpolyline([(10,10),(20,10),(20,20)])\n"
                          "msp.add_ellipse((50,25), major_axis=(20,0), ratio=0.5)\n"
                          "msp.add_spline([(0,0),(30,40),(60,10),(100,50)])\n"
                          "msp.add_mtext('Note', dxfattribs={'insert': (5, 45)})\n"
                          "h = msp.add_hatch()\n"
                          "h.paths.add_polyline_path([(60,5),(90,5),(90,20)])\n",
                          "R2000"),
                    0,
                    {"2 nicht unterstützte Objekte LWPOLYLINE", "1 nicht unterstützte Objekte ELLIPSE",
                     "1 nicht unterstützte Objekte SPLINE", "1 nicht unterstützte Objekte MTEXT",
                     "1 nicht unterstützte Objekte HATCH"}});
    rows.push_back({"DXF without entities", ezdxf("empty.dxf", ""), 0, {"Ebene wurde nicht geladen."}});
  }
#ifdef TARVEX_OCCT_IGES
  const std::string solid = dir_ / "solid.igs";
  if (tarvex::test::runTool({TARVEX_OCCT_IGES, "solid", solid}).status == 0) {
    rows.push_back(
        {"IGES solid", solid, 0, {"nicht unterstützte Objekte Trimmed Surface (144)", "Ebene wurde nicht geladen."}});
    const std::string whole = tarvex::test::readFile(solid);
    rows.push_back({"IGES cut before its Terminate record",
                    write("cut.igs", whole.substr(0, whole.size() / 2)),
                    2,
                    {"Datei ist defekt oder abgeschnitten."}});
  } else {
    ADD_FAILURE() << "Open CASCADE wrote no solid";
  }
#endif
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.file.empty()) << "the file could not be made";
    const tarvex::test::ProgramRun run =
        tarvex::test::runProgram(TARVEX_PROGRAM, "[System]\nLog Errors=1\n", {"--capture", dir_ / "view.png", r.file});
    EXPECT_EQ(run.status, r.status) << run.boxes;
    for (const std::string& text : r.said) {
      EXPECT_NE(run.boxes.find(text), std::string::npos) << text << " in\n" << run.boxes;
      EXPECT_NE(run.log.find(text), std::string::npos) << text << " in\n" << run.log;
    }
    // Once: one box says it (the program's last box says that the log
    // holds warnings).
    size_t boxes = 0;
    for (size_t at = run.boxes.find(r.said.front()); at != std::string::npos;
         at = run.boxes.find(r.said.front(), at + 1))
      ++boxes;
    EXPECT_EQ(boxes, 1u) << run.boxes;
  }
}
