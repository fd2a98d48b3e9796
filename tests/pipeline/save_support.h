// Test support for the raster save: a fixture that makes drawings with
// outside tools, loads them as rasters, saves them into files through the
// save and reads the files back with outside tools as pixels.
#ifndef TARVEX_TEST_SAVE_SUPPORT_H
#define TARVEX_TEST_SAVE_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "load_support.h"
#include "tarvex03.h"
#include "tarvexplat.h"

namespace savetest {

using loadtest::Image;
using loadtest::Opened;

// Pixels as bilevel, 1 black: grey or colour below the middle is black.
inline Image Bilevel(const Image& im, bool fromGrey) {
  if (!fromGrey && im.channels == 1) return im;
  Image b;
  b.width = im.width;
  b.height = im.height;
  for (size_t k = 0; k < im.px.size(); k += static_cast<size_t>(im.channels))
    b.px.push_back(im.px[k] < 128 ? 1 : 0);
  return b;
}

class SaveFixture : public loadtest::RasterTest {
 protected:
  std::string Output(const std::vector<std::string>& argv) {
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
    if (r.status == 127) missing = argv[0];
    return r.out;
  }
  // A bilevel drawing as PBM and as an uncompressed TIFF of the resolution.
  bool Drawing(int w, int h, const std::string& stem, int dpi = 200) {
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    return Tool({"/usr/bin/convert", "-size", ws + "x" + hs, "xc:white", "-fill", "black", "-draw",
                 "circle " + std::to_string(w / 3) + "," + std::to_string(h / 2) + " " + std::to_string(w / 3 + h / 4) +
                     "," + std::to_string(h / 2),
                 "-draw", "rectangle 5,5 " + std::to_string(w / 2) + ",12", "-draw",
                 "line 0," + std::to_string(h - 1) + " " + std::to_string(w - 1) + ",0", "-monochrome",
                 Path(stem + ".pbm")}) &&
           Tool({"/usr/bin/convert", Path(stem + ".pbm"), "-density", std::to_string(dpi), "-units",
                 "PixelsPerInch", "-compress", "none", Path(stem + ".tif")});
  }
  // Loads a file as a raster; its header stays in o.
  void* Load(const std::string& path, Opened& o) {
    if (!loadtest::Open(path, o)) return nullptr;
    return Keep(PIL_LoadRaster(o.stream, o.header));
  }
  // Opens a new file for writing.
  Stream* Create(const std::string& path) {
    FileSpec spec{};
    Stream* s = nullptr;
    if (flr_PathToFileSpec(path.c_str(), &spec) != 0) return nullptr;
    if (FLR_OpenFile(&spec, FLR_MODE_CREATE, &s) != 0) return nullptr;
    return s;
  }
  // Saves the raster into a new file; the save's result.
  int32_t SaveFile(void* raster, RastHeaderObject* header, const std::string& path, HeaderFormatId format,
                   RasterDataType type, void** rasterOut = nullptr, uint32_t* link = nullptr, int32_t page = -1) {
    Stream* s = Create(path);
    if (s == nullptr) return -100;
    const int32_t r = PIL_SaveRast(raster, s, header, nullptr, static_cast<int32_t>(format),
                                   static_cast<int32_t>(type), 0, nullptr, rasterOut, nullptr, page, link);
    FLR_Close(s);
    return r;
  }
  // Runs the reader commands ("IN" the file, "MID" a file between two, the
  // last writing a PNM to standard output) and answers the pixels.
  Image ReadBack(const std::vector<std::vector<std::string>>& commands, const std::string& in) {
    std::remove(Path("back.pnm").c_str());
    for (size_t k = 0; k < commands.size(); ++k) {
      std::vector<std::string> argv = commands[k];
      for (std::string& a : argv) {
        const size_t input = a.find("IN");
        if (input != std::string::npos && (a == "IN" || a.compare(input, std::string::npos, "IN") == 0 ||
                                           a.compare(input, 3, "IN,") == 0))
          a.replace(input, 2, in);
        const size_t at = a.find("MID");
        if (at != std::string::npos) a.replace(at, 3, Path("mid"));
      }
      if (!Tool(argv, k + 1 == commands.size() ? Path("back.pnm") : "")) return {};
    }
    return loadtest::FromPnm(Path("back.pnm"));
  }

};

}  // namespace savetest

#endif
