// Test support for the raster load: files made by outside tools, their
// headers read and their rasters loaded, and the loaded rasters read back
// into pixels to compare with the tools' own decoding.
#ifndef TARVEX_TEST_LOAD_SUPPORT_H
#define TARVEX_TEST_LOAD_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pnm_support.h"
#include "rslstages_support.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace loadtest {

/* Pixels row after row: bilevel 1 black / 0 white, grey one byte, colour
 * three bytes R, G, B. */
struct Image {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y, int c = 0) const { return px[(size_t(y) * width + x) * channels + c]; }
};

/* A file opened with its header read; the stream back at the header. */
struct Opened {
  Stream* stream = nullptr;
  RastHeaderObject* header = nullptr;
  int32_t status = -1;
  ~Opened() {
    if (header != nullptr) HEL_FreeHeader(header);
    if (stream != nullptr) FLR_Close(stream);
  }
  RastHeaderInfo* info() const { return HEL_QueryUsefulInfo(header); }
};

inline bool Open(const std::string& path, Opened& o) {
  FileSpec spec{};
  if (flr_PathToFileSpec(path.c_str(), &spec) != 0) return false;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &o.stream) != 0) return false;
  o.header = HEL_AllocateHeader();
  o.status = HEL_ReadHeader(o.header, o.stream);
  return o.status == 0 && FLR_Seek(o.stream, 0, FLR_SEEK_SET) == 0;
}

/* One TBL line (white first, 1-based transitions) as pixels. */
inline void PaintTbl(const testpipe::Bytes& line, int width, uint8_t* row) {
  const std::vector<uint16_t> t = testpipe::Entries(line);
  int colour = 0;
  int x = 0;
  for (uint16_t e : t) {
    const int to = std::min<int>(e - 1, width);
    if (to < x) break;
    for (; x < to; ++x) row[x] = static_cast<uint8_t>(colour);
    colour ^= 1;
    if (to >= width) break;
  }
  for (; x < width; ++x) row[x] = static_cast<uint8_t>(colour);
}

/* The raster's pixels through a read pipeline (null: form -1). */
inline Image ReadRaster(void* raster, int32_t* form = nullptr) {
  Image im;
  if (raster == nullptr) return im;
  rsltest::ReadBack rb = rsltest::Read(raster);
  if (form != nullptr) *form = rb.open == 0 ? rb.form : -1;
  if (rb.open != 0 || rb.run != 0) return im;
  im.width = rb.width;
  im.channels = rb.form == TRL_FORM_RGB ? 3 : 1;
  for (const testpipe::Unit& u : rb.units) {
    if (u.empty()) continue;
    const size_t base = im.px.size();
    im.px.resize(base + size_t(im.width) * im.channels, 0);
    uint8_t* row = im.px.data() + base;
    if (rb.form == TRL_FORM_TBL) {
      PaintTbl(u[0], im.width, row);
    } else if (rb.form == TRL_FORM_BYTE) {
      std::memcpy(row, u[0].data(), std::min<size_t>(u[0].size(), im.width));
    } else {
      for (int c = 0; c < 3 && c < int(u.size()); ++c)
        for (int x = 0; x < im.width && x < int(u[c].size()); ++x) row[size_t(x) * 3 + c] = u[c][x];
    }
    ++im.height;
  }
  // A negative raster holds its black as white.
  if (rb.form == TRL_FORM_TBL && RSL_GetNegative(raster) != 0)
    for (uint8_t& p : im.px) p ^= 1;
  return im;
}

/* A netpbm file as pixels (bilevel P1/P4 as 1 black). */
inline Image FromPnm(const std::string& path) {
  Image im;
  const pnmtest::Pnm p = pnmtest::ParsePnm(tarvex::test::readFile(path));
  if (!p.ok()) return im;
  im.width = p.width;
  im.height = p.height;
  im.channels = p.channels;
  const bool bilevel = p.maxval == 1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < p.channels; ++c) {
        const uint16_t v = p.at(x, y, c);
        im.px.push_back(bilevel ? static_cast<uint8_t>(v == 0 ? 1 : 0)
                                : static_cast<uint8_t>(p.maxval == 255 ? v : v * 255 / p.maxval));
      }
  return im;
}

/* The first channel of an image (grey that a tool wrote as PPM). */
inline Image FirstChannel(const Image& im) {
  if (im.channels == 1) return im;
  Image g;
  g.width = im.width;
  g.height = im.height;
  for (size_t k = 0; k < im.px.size(); k += static_cast<size_t>(im.channels)) g.px.push_back(im.px[k]);
  return g;
}

/* Differing pixels over the expected image's area (each side's missing
 * pixels count); columns of the loaded image beyond it must be white. */
inline size_t Differences(const Image& loaded, const Image& expected, int tolerance = 0) {
  if (loaded.channels != expected.channels) return size_t(-1);
  size_t diff = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < expected.channels; ++c) {
        if (y >= loaded.height || x >= loaded.width) {
          ++diff;
          continue;
        }
        if (std::abs(int(loaded.at(x, y, c)) - int(expected.at(x, y, c))) > tolerance) ++diff;
      }
  if (loaded.height != expected.height) diff += size_t(std::abs(loaded.height - expected.height)) * expected.width;
  if (expected.channels == 1)
    for (int y = 0; y < std::min(loaded.height, expected.height); ++y)
      for (int x = expected.width; x < loaded.width; ++x) diff += loaded.at(x, y) != 0 ? 1 : 0;
  return diff;
}

/* The image upside down (files stored bottom-up: rotation 180, mirrored). */
inline Image Flipped(const Image& im) {
  Image f = im;
  const size_t row = size_t(im.width) * im.channels;
  for (int y = 0; y < im.height; ++y)
    std::memcpy(f.px.data() + size_t(y) * row, im.px.data() + size_t(im.height - 1 - y) * row, row);
  return f;
}

/* Where two images first differ, for failure messages. */
inline std::string FirstDifference(const Image& a, const Image& b) {
  std::string s = std::to_string(a.width) + "x" + std::to_string(a.height) + "x" + std::to_string(a.channels) + " vs " +
                  std::to_string(b.width) + "x" + std::to_string(b.height) + "x" + std::to_string(b.channels);
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width); ++x)
      for (int c = 0; c < std::min(a.channels, b.channels); ++c)
        if (a.at(x, y, c) != b.at(x, y, c))
          return s + " first at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.at(x, y, c)) +
                 " vs " + std::to_string(b.at(x, y, c));
  return s;
}

/* 8-bit indices through the header's palette (grey: the index itself). */
inline Image ThroughPalette(const Image& indices, const ColourTable* palette, bool colour) {
  if (palette == nullptr || palette->colours == nullptr || palette->colourCount < 1) return indices;
  Image im;
  im.width = indices.width;
  im.height = indices.height;
  im.channels = colour ? 3 : 1;
  for (uint8_t i : indices.px) {
    const uint32_t c = palette->colours[i];
    const uint8_t b = c & 0xFF, r = (c >> 8) & 0xFF, g = (c >> 16) & 0xFF;
    if (colour) {
      im.px.insert(im.px.end(), {r, g, b});
    } else {
      im.px.push_back(r);
    }
  }
  return im;
}

// The fixture of the raster load and save tests: the header library open,
// the system preferences at load-friendly values and the message mode
// without boxes for the test, restored after it; rasters kept are freed.
class RasterTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    icl_ResetState();
    prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(prefs, nullptr);
    saved = *prefs;
    prefs->optMode = 0;
    prefs->fastLoadSizeThr = -1;
    prefs->previewImageSize = 1024;
    prefs->previewScale = 1.0f;
    mode = MSG_GetCurMode();
    MSG_ChangeMode(mode | 2);
    plat_SetScreen(1280, 1024, 32, 96);
  }
  void TearDown() override {
    *prefs = saved;
    MSG_ChangeMode(mode);
    plat_SetScreen(1280, 1024, 32, 96);
    EXPECT_EQ(plat_CheckScripts(), 0);
    for (void* r : rasters) RSL_NFreeRast(r);
  }
  void* Keep(void* r) {
    if (r != nullptr) rasters.push_back(r);
    return r;
  }
  std::string Path(const std::string& name) const { return tmp.path() + "/" + name; }
  // Runs a tool; false when it is missing (named in `missing`) or failed.
  bool Tool(const std::vector<std::string>& argv, const std::string& stdoutFile = "") {
    tarvex::test::ToolRun how;
    how.stdoutPath = stdoutFile;
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv, how);
    if (r.status == 127) {
      missing = argv[0];
      return false;
    }
    EXPECT_EQ(r.status, 0) << argv[0];
    return r.status == 0;
  }

  SystemPrefs* prefs = nullptr;
  SystemPrefs saved{};
  int32_t mode = 0;
  std::vector<void*> rasters;
  tarvex::test::TempDir tmp{"tarvex-raster"};
  std::string missing;
};

}  // namespace loadtest

#endif
