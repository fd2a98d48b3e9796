// What the document window shows of a raster page: for each raster kind the
// program reads, a file made at test time by an outside tool (ImageMagick,
// libtiff's tools, GDAL, netpbm) is opened by the program headless and its
// window captured; the page in the capture is compared with ImageMagick's own
// rendering of the same file scaled to the page's box. Grey and colour pages
// must agree in mean absolute difference, bilevel pages in their black
// pixels (recall and precision with one pixel of tolerance).
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app_fixture.h"

namespace {

constexpr const char* kConvert = "/usr/bin/convert";
// The largest mean difference of one edge row or column of the page: the
// scalers round an edge line differently from ImageMagick's resize, never
// by a whole line of another colour.
constexpr double kEdgeDifference = 40.0;

// Pixels as 8-bit RGB, rows top down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The whole of a binary PPM (P6, maximum 255) as ImageMagick writes it.
bool parsePpm(const std::string& text, Image& out) {
  size_t pos = 0;
  auto field = [&](int& value) {
    while (pos < text.size() && (isspace(static_cast<unsigned char>(text[pos])) || text[pos] == '#')) {
      if (text[pos] == '#')
        while (pos < text.size() && text[pos] != '\n') ++pos;
      else
        ++pos;
    }
    size_t used = 0;
    if (pos >= text.size()) return false;
    value = std::stoi(text.substr(pos, 12), &used);
    pos += used;
    return true;
  };
  if (text.compare(0, 2, "P6") != 0) return false;
  pos = 2;
  int maxValue = 0;
  if (!field(out.width) || !field(out.height) || !field(maxValue) || maxValue != 255) return false;
  ++pos;
  const size_t bytes = static_cast<size_t>(out.width) * out.height * 3;
  if (out.width < 1 || out.height < 1 || text.size() < pos + bytes) return false;
  out.rgb.assign(text.begin() + static_cast<std::ptrdiff_t>(pos),
                 text.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
  return true;
}

// ImageMagick's rendering of an image as 8-bit RGB after the given options,
// turned upright as the file's orientation says (ImageMagick keeps a Targa
// file's bottom-left origin as an orientation of the image it reads, in
// the stored order of the rows, unless asked to orient it).
bool render(const std::string& file, const std::vector<std::string>& options, Image& out) {
  std::vector<std::string> argv{kConvert, file, "-auto-orient"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-depth", "8", "ppm:-"});
  const auto r = tarvex::test::runTool(argv);
  return r.status == 0 && parsePpm(r.out, out);
}

bool isWhite(const uint8_t* p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }
bool isBlack(const uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 128; }

// The box of the non-white pixels: the page, whose every test image has a
// border that is not white.
struct RasterDisplayBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

RasterDisplayBox rasterDisplayInkBox(const Image& image) {
  RasterDisplayBox b{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (isWhite(image.at(x, y))) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  return b;
}

// Mean absolute difference per channel between the box of the capture and
// the reference of the same size, over the reference's columns x0..x1 and
// rows y0..y1 (all of them by default).
double meanDifference(const Image& capture, const RasterDisplayBox& box, const Image& reference, int x0 = 0, int x1 = -1,
                      int y0 = 0, int y1 = -1) {
  if (x1 < 0) x1 = reference.width - 1;
  if (y1 < 0) y1 = reference.height - 1;
  double sum = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint8_t* a = capture.at(box.x0 + x, box.y0 + y);
      const uint8_t* b = reference.at(x, y);
      for (int k = 0; k < 3; ++k) sum += std::abs(int{a[k]} - int{b[k]});
    }
  return sum / (3.0 * (x1 - x0 + 1) * (y1 - y0 + 1));
}

// Black pixels of a that have a black pixel of b within one pixel, as a
// share of a's black pixels (1 when a has none).
double blackFoundIn(const Image& a, int ax, int ay, const Image& b, int bx, int by, int w, int h) {
  int64_t black = 0, found = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!isBlack(a.at(ax + x, ay + y))) continue;
      ++black;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          near = u >= 0 && v >= 0 && u < w && v < h && isBlack(b.at(bx + u, by + v));
        }
      if (near) ++found;
    }
  return black == 0 ? 1.0 : static_cast<double>(found) / static_cast<double>(black);
}

enum class Source { Colour, Grey, Palette, Bilevel };
enum class Compare { Tone, Black };

// One file of the table: how it is made from a source image (every
// argument "IN" is the source, "OUT" the file made; several steps run in
// turn, "MID" an intermediate file), how it is compared, and the page
// shown (the window stepped there by the driver).
struct Row {
  const char* name;
  Source source;
  std::vector<std::vector<std::string>> steps;
  Compare compare;
  int page = 1;
  // A picture (PICT) is read as a drawing whose bitmap fills the picture's
  // frame: its page is fitted as a drawing's page is, in a box of its own.
  bool rasterBox = true;
};

std::vector<Row> rows() {
  const std::string c = kConvert;
  const std::vector<std::string> o8{"-alpha", "off", "-depth", "8"};
  auto im = [&](std::vector<std::string> options, const std::string& out) {
    std::vector<std::string> argv{c, "IN"};
    argv.insert(argv.end(), o8.begin(), o8.end());
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out);
    return argv;
  };
  const Compare T = Compare::Tone, B = Compare::Black;
  using S = Source;
  return {
      {"grey.tif", S::Grey, {im({"-type", "Grayscale", "-compress", "none"}, "OUT")}, T},
      {"grey-lzw.tif", S::Grey, {im({"-type", "Grayscale", "-compress", "LZW"}, "OUT")}, T},
      {"grey-packbits.tif", S::Grey, {im({"-type", "Grayscale", "-compress", "RLE"}, "OUT")}, T},
      {"palette.tif", S::Palette, {im({"-type", "Palette", "-compress", "none"}, "OUT")}, T},
      {"palette-lzw.tif", S::Palette, {im({"-type", "Palette", "-compress", "LZW"}, "OUT")}, T},
      {"palette-packbits.tif", S::Palette, {im({"-type", "Palette", "-compress", "RLE"}, "OUT")}, T},
      {"rgb.tif", S::Colour, {im({"-type", "TrueColor", "-compress", "none"}, "OUT")}, T},
      {"rgb-lzw.tif", S::Colour, {im({"-type", "TrueColor", "-compress", "LZW"}, "OUT")}, T},
      {"rgb-packbits.tif", S::Colour, {im({"-type", "TrueColor", "-compress", "RLE"}, "OUT")}, T},
      {"gdal-grey.tif", S::Grey, {{"gdal_translate", "-q", "IN", "OUT"}}, T},
      {"gdal-palette-packbits.tif", S::Palette, {{"gdal_translate", "-q", "-co", "COMPRESS=PACKBITS", "IN", "OUT"}}, T},
      {"gdal-rgb-lzw.tif", S::Colour, {{"gdal_translate", "-q", "-co", "COMPRESS=LZW", "IN", "OUT"}}, T},
      {"grey8.png", S::Grey, {im({"-define", "png:color-type=0", "-define", "png:bit-depth=8"}, "OUT")}, T},
      {"grey16.png", S::Grey, {{c, "IN", "-alpha", "off", "-depth", "16", "-define", "png:color-type=0", "-define",
                                "png:bit-depth=16", "OUT"}}, T},
      {"palette.png", S::Palette, {im({}, "PNG8:OUT")}, T},
      {"rgb8.png", S::Colour, {im({}, "PNG24:OUT")}, T},
      {"rgb16.png", S::Colour, {{c, "IN", "-alpha", "off", "-depth", "16", "PNG48:OUT"}}, T},
      {"rgba.png", S::Colour, {{c, "IN", "-alpha", "set", "PNG32:OUT"}}, T},
      // The right half at half alpha: the colour conversions keep the colour
      // samples and drop alpha (a raster holds no alpha), so the page shows
      // the colours as stored, as "-alpha off" renders them.
      {"rgba-half.png", S::Colour,
       {{c, "IN", "-alpha", "set", "-channel", "A", "-fx", "i<w/2?1:0.5", "+channel", "PNG32:OUT"}}, T},
      {"grey-alpha-half.png", S::Grey,
       {{c, "IN", "-alpha", "set", "-channel", "A", "-fx", "i<w/2?1:0.5", "+channel", "-define", "png:color-type=4",
         "OUT"}},
       T},
      // Interlaced (Adam7) files from ImageMagick and from netpbm.
      {"rgb8-interlaced.png", S::Colour, {im({"-interlace", "PNG"}, "PNG24:OUT")}, T},
      {"rgb16-interlaced.png", S::Colour,
       {{c, "IN", "-alpha", "off", "-depth", "16", "-interlace", "PNG", "PNG48:OUT"}}, T},
      {"palette-interlaced.png", S::Palette, {im({"-interlace", "PNG"}, "PNG8:OUT")}, T},
      {"rgb-pnmtopng-interlaced.png", S::Colour,
       {{"pngtopnm", "IN", ">MID"}, {"pnmtopng", "-force", "-interlace", "MID", ">OUT"}}, T},
      {"rgb.jpg", S::Colour, {im({"-quality", "95"}, "OUT")}, T},
      {"grey.jpg", S::Grey, {im({"-type", "Grayscale", "-quality", "95"}, "OUT")}, T},
      {"palette4.bmp", S::Palette, {im({"-colors", "16", "-type", "Palette"}, "BMP3:OUT")}, T},
      {"palette8.bmp", S::Palette, {im({"-type", "Palette", "-compress", "none"}, "BMP3:OUT")}, T},
      {"rle8.bmp", S::Palette, {im({"-type", "Palette", "-compress", "RLE"}, "BMP3:OUT")}, T},
      {"rgb24.bmp", S::Colour, {im({"-type", "TrueColor"}, "BMP3:OUT")}, T},
      // BMP files as ImageMagick writes them by default, with the version 5
      // info header.
      {"rgb24-v5.bmp", S::Colour, {im({"-type", "TrueColor"}, "BMP:OUT")}, T},
      {"palette8-v5.bmp", S::Palette, {im({"-type", "Palette", "-compress", "none"}, "BMP:OUT")}, T},
      {"palette8.pcx", S::Palette, {im({"-type", "Palette"}, "PCX:OUT")}, T},
      {"rgb24.pcx", S::Colour, {im({"-type", "TrueColor"}, "PCX:OUT")}, T},
      {"cals.cal", S::Bilevel, {{c, "IN", "CAL:OUT"}}, B},
      {"g4-strips.tif", S::Bilevel, {{"pnmtotiff", "-g4", "IN", ">MID"}, {"tiffcp", "-c", "g4", "-r", "50", "MID", "OUT"}}, B},
      {"g3-strips.tif", S::Bilevel, {{"pnmtotiff", "-g4", "IN", ">MID"}, {"tiffcp", "-c", "g3:2d", "-r", "50", "MID", "OUT"}}, B},
      {"g4-tiles.tif", S::Bilevel,
       {{"pnmtotiff", "-g4", "IN", ">MID"}, {"tiffcp", "-c", "g4", "-t", "-w", "128", "-l", "128", "MID", "OUT"}}, B},
      {"g3-tiles.tif", S::Bilevel,
       {{"pnmtotiff", "-g4", "IN", ">MID"}, {"tiffcp", "-c", "g3", "-t", "-w", "128", "-l", "128", "MID", "OUT"}}, B},
      {"g4-min-is-black.tif", S::Bilevel, {{"pnmtotiff", "-g4", "-minisblack", "IN", ">OUT"}}, B},
      {"g4-tiles-min-is-black.tif", S::Bilevel,
       {{"pnmtotiff", "-g4", "-minisblack", "IN", ">MID"},
        {"tiffcp", "-c", "g4", "-t", "-w", "128", "-l", "128", "MID", "OUT"}}, B},
      {"min-is-black.tif", S::Bilevel, {{"pnmtotiff", "-minisblack", "IN", ">OUT"}}, B},
      {"bilevel.bmp", S::Bilevel, {{c, "IN", "-type", "Bilevel", "BMP3:OUT"}}, B},
      // ImageMagick writes Targa files with their origin at the bottom left
      // (the descriptor's bits 4 and 5 clear) over rows stored top first, or
      // with the origin "-orient" names; netpbm writes the rows bottom up
      // under the same bottom-left origin. Each is shown as its origin bits
      // say: as ImageMagick orients it (and as GDAL and netpbm read it).
      {"rgb24.tga", S::Colour, {im({"-type", "TrueColor"}, "TGA:OUT")}, T},
      {"rgb24-rle.tga", S::Colour, {im({"-type", "TrueColor", "-compress", "RLE"}, "TGA:OUT")}, T},
      {"palette.tga", S::Palette, {im({"-type", "Palette"}, "TGA:OUT")}, T},
      {"grey.tga", S::Grey, {im({"-type", "Grayscale"}, "TGA:OUT")}, T},
      {"rgb24-top-left.tga", S::Colour, {im({"-type", "TrueColor", "-orient", "TopLeft"}, "TGA:OUT")}, T},
      {"rgb24-top-right.tga", S::Colour, {im({"-type", "TrueColor", "-orient", "TopRight"}, "TGA:OUT")}, T},
      {"rgb24-bottom-right.tga", S::Colour, {im({"-type", "TrueColor", "-orient", "BottomRight"}, "TGA:OUT")}, T},
      {"rgb24-netpbm.tga", S::Colour, {{"pngtopnm", "IN", ">MID"}, {"ppmtotga", "-rgb", "-norle", "MID", ">OUT"}}, T},
      {"rgb24-netpbm-rle.tga", S::Colour, {{"pngtopnm", "IN", ">MID"}, {"ppmtotga", "-rgb", "MID", ">OUT"}}, T},
      // QuickDraw pictures: a direct-colour pixel map (DirectBitsRect) and a
      // paletted one (PackBitsRect).
      {"rgb.pict", S::Colour, {im({"-type", "TrueColor"}, "PICT:OUT")}, T, 1, false},
      {"palette.pict", S::Palette, {im({"-type", "Palette"}, "PICT:OUT")}, T, 1, false},
      // A three-page file whose second page (the source negated) is shown.
      {"three-pages.tif", S::Colour,
       {{c, "IN", "(", "IN", "-negate", ")", "(", "IN", "-flip", ")", "-alpha", "off", "-depth", "8", "-compress",
         "LZW", "OUT"}},
       T, 2},
  };
}

}  // namespace

class RasterDisplay : public AppTest {
 protected:
  // The sources, 200 x 150 with a border that is not white: a colour
  // gradient with shapes, its grey and 64-colour versions, and a bilevel
  // drawing in a black frame.
  bool makeSources() {
    const std::string colour = dir_ / "source.png";
    if (tarvex::test::runTool({kConvert, "-size", "200x150", "gradient:red-blue", "-fill", "green", "-draw",
                               "rectangle 20,20 80,60", "-fill", "yellow", "-draw", "circle 140,90 170,110",
                               "-alpha", "off", "-depth", "8", "PNG24:" + colour})
            .status != 0)
      return false;
    if (tarvex::test::runTool({kConvert, colour, "-colorspace", "gray", "-depth", "8", "PNG8:" + path(Source::Grey)})
            .status != 0)
      return false;
    if (tarvex::test::runTool({kConvert, colour, "-colors", "64", "PNG8:" + path(Source::Palette)}).status != 0)
      return false;
    return tarvex::test::runTool({kConvert, "-size", "200x150", "xc:white", "-fill", "none", "-stroke", "black",
                                  "-draw", "rectangle 0,0 199,149", "-draw", "line 5,5 194,144", "-draw",
                                  "circle 100,75 130,100", "-monochrome", path(Source::Bilevel)})
               .status == 0;
  }
  std::string path(Source s) const {
    switch (s) {
      case Source::Colour: return dir_ / "source.png";
      case Source::Grey: return dir_ / "grey-source.png";
      case Source::Palette: return dir_ / "palette-source.png";
      case Source::Bilevel: return dir_ / "bilevel-source.pbm";
    }
    return "";
  }

  // Runs the steps of a row; false when one fails.
  bool make(const Row& row, const std::string& out) {
    const std::string mid = out + ".mid";
    for (const auto& step : row.steps) {
      std::vector<std::string> argv;
      tarvex::test::ToolRun how;
      for (std::string a : step) {
        const bool toStdout = !a.empty() && a[0] == '>';
        if (toStdout) a.erase(0, 1);
        for (const auto& [word, value] : {std::pair<std::string, std::string>{"IN", path(row.source)},
                                          {"OUT", out}, {"MID", mid}}) {
          const size_t at = a.find(word);
          if (at != std::string::npos && (at == 0 || a[at - 1] == ':')) a.replace(at, word.size(), value);
        }
        if (toStdout)
          how.stdoutPath = a;
        else
          argv.push_back(a);
      }
      if (tarvex::test::runTool(argv, how).status != 0) return false;
    }
    return true;
  }

  // The program, headless, in its own instance folder, opens the file and
  // captures its document window; the exit status.
  int capture(const std::string& file, const std::string& png, int page) {
    tarvex::test::TempDir instance{"raster-display"};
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
    // The folder is also the per-user message directory: private to the user.
    std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Without the status bar and button box 1 (on by default): the window
    // keeps the whole height the comparisons were made for.
    tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", "[Initial Window]\nStatus=0\nRibbon=0\n");
    const std::string pageNumber = std::to_string(page);
    const char* argv[] = {TARVEX_PROGRAM, "--headless", "--page", pageNumber.c_str(), "--capture", png.c_str(),
                          file.c_str(), nullptr};
    int status = -1;
    plat_Spawn(argv, 1, 120000, &status);
    for (int i = 0; i < 2; ++i) {
      if (had[i])
        setenv(keep[i], saved[i].c_str(), 1);
      else
        unsetenv(keep[i]);
    }
    return status;
  }

  // Opens each row's file in the program and compares what it shows. Every
  // page is 200 x 150 and shown at fit: all in the same box (its far edges
  // within a pixel, as the scalers of each depth round), pictures apart; the
  // box is the one the table's first row is shown in.
  void showRows(const std::vector<Row>& shown);
};

// The table is shown in two halves, each a suite of its own: each half
// starts the program once per row, and two processes run the halves side
// by side. The second half shows the table's first row too, so that both
// compare their boxes with the same one.
class RasterDisplayFirstHalf : public RasterDisplay {};
class RasterDisplaySecondHalf : public RasterDisplay {};

TEST_F(RasterDisplayFirstHalf, EachRasterKindIsShownAsTheToolsRenderIt) {
  const std::vector<Row> all = rows();
  showRows({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2)});
}

TEST_F(RasterDisplaySecondHalf, EachRasterKindIsShownAsTheToolsRenderIt) {
  const std::vector<Row> all = rows();
  std::vector<Row> half{all.front()};
  half.insert(half.end(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
  showRows(half);
}

void RasterDisplay::showRows(const std::vector<Row>& shown) {
  for (const char* tool :
       {"/usr/bin/convert", "tiffcp", "pnmtotiff", "gdal_translate", "pngtopnm", "pnmtopng", "ppmtotga"})
    TARVEX_REQUIRE_TOOL(tool);
  TARVEX_REQUIRE_TOOL(kConvert);
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  ASSERT_TRUE(makeSources());
  RasterDisplayBox first;
  for (const Row& row : shown) {
    SCOPED_TRACE(row.name);
    const std::string file = dir_ / row.name;
    ASSERT_TRUE(make(row, file));
    const std::string png = file + ".capture.png";
    ASSERT_EQ(capture(file, png, row.page), 0);
    Image shown;
    ASSERT_TRUE(render(png, {"-alpha", "off"}, shown));
    const RasterDisplayBox box = rasterDisplayInkBox(shown);
    ASSERT_GT(box.width(), 100) << "blank window";
    ASSERT_GT(box.height(), 75);
    // The page keeps the image's proportions (200 x 150) within a pixel.
    EXPECT_NEAR(box.width() * 150.0 / 200.0, box.height(), 1.5) << box.width() << "x" << box.height();
    if (first.x1 < 0) first = box;
    EXPECT_TRUE(!row.rasterBox || box.x0 == first.x0 && box.y0 == first.y0 && std::abs(box.x1 - first.x1) <= 1 &&
                std::abs(box.y1 - first.y1) <= 1)
        << box.x0 << "," << box.y0 << " " << box.width() << "x" << box.height() << " against " << first.x0 << ","
        << first.y0 << " " << first.width() << "x" << first.height();
    const std::string size = std::to_string(box.width()) + "x" + std::to_string(box.height()) + "!";
    Image reference;
    if (row.compare == Compare::Tone) {
      const std::string shownPage = file + "[" + std::to_string(row.page - 1) + "]";
      ASSERT_TRUE(render(shownPage, {"-alpha", "off", "-resize", size}, reference));
      EXPECT_LT(meanDifference(shown, box, reference), 6.0);
      // The page's edges hold the picture too: no row or column of black or
      // background at its first and last line and column.
      const int w = reference.width, h = reference.height;
      EXPECT_LT(meanDifference(shown, box, reference, 0, w - 1, 0, 0), kEdgeDifference) << "first row";
      EXPECT_LT(meanDifference(shown, box, reference, 0, w - 1, h - 1, h - 1), kEdgeDifference) << "last row";
      EXPECT_LT(meanDifference(shown, box, reference, 0, 0, 0, h - 1), kEdgeDifference) << "first column";
      EXPECT_LT(meanDifference(shown, box, reference, w - 1, w - 1, 0, h - 1), kEdgeDifference) << "last column";
      continue;
    }
    ASSERT_TRUE(render(file + "[" + std::to_string(row.page - 1) + "]", {"-sample", size}, reference));
    const int w = std::min(box.width(), reference.width), h = std::min(box.height(), reference.height);
    EXPECT_GT(blackFoundIn(reference, 0, 0, shown, box.x0, box.y0, w, h), 0.99) << "recall";
    EXPECT_GT(blackFoundIn(shown, box.x0, box.y0, reference, 0, 0, w, h), 0.99) << "precision";
  }
}
