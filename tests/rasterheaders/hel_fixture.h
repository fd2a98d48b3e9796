// Shared set-up of the raster header tests: a private temporary directory,
// fresh message, window, object and preference state, the header library
// opened, and helpers to make files with outside tools and open streams.
#ifndef TARVEX_TEST_HEL_FIXTURE_H
#define TARVEX_TEST_HEL_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "hel_codes.h"
#include "tarvex_test.h"
#include "tarvexplat.h"

class HelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    plat_ResetWindows();
    msg_ResetState();
    HEL_CloseHeaderLib();
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    system_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(file_, nullptr);
    ASSERT_NE(system_, nullptr);
    savedG4Count_ = file_->genericG4Count;
    savedG4_ = file_->genericG4;
    savedRows_ = file_->tiffRowsPerStrip;
    savedOpt_ = system_->optMode;
    file_->genericG4Count = 0;
    file_->genericG4 = nullptr;
    file_->tiffRowsPerStrip = 0;
    system_->optMode = 0;
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  }

  void TearDown() override {
    for (Stream* s : streams_) FLR_Close(s);
    HEL_CloseHeaderLib();
    file_->genericG4Count = savedG4Count_;
    file_->genericG4 = savedG4_;
    file_->tiffRowsPerStrip = savedRows_;
    system_->optMode = savedOpt_;
    msg_ResetState();
    plat_CheckScripts();
    plat_ResetWindows();
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static bool haveTool(const std::string& tool) { return tarvex::test::haveTool(tool); }

  // Runs a program from an argv array; true when it exits with 0.
  static bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }
  // Runs a program and answers its standard output.
  static std::string output(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).out; }

  static std::vector<uint8_t> readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void writeBytes(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // Opens a stream on a file (closed at tear-down); null when it fails.
  Stream* openStream(const std::string& p, StreamOpenMode mode = FLR_MODE_READ) {
    FileSpec spec{};
    FLR_SplitPath(p.c_str(), spec.directory, spec.name);
    Stream* s = nullptr;
    if (FLR_OpenFile(&spec, mode, &s) != 0) return nullptr;
    streams_.push_back(s);
    return s;
  }
  void closeStream(Stream* s) {
    streams_.erase(std::remove(streams_.begin(), streams_.end(), s), streams_.end());
    FLR_Close(s);
  }
  // Writes a header through its format into a new file; the writer's status.
  int32_t writeHeader(RastHeaderObject* h, const std::string& file) {
    Stream* s = openStream(file, FLR_MODE_WRITE);
    int32_t st = HEL_WriteHeader(h, s);
    closeStream(s);
    return st;
  }
  // A header of a format converted from a plain TIFF one of the given size.
  RastHeaderObject* headerOf(HeaderFormatId format, int32_t width, int32_t lines, int32_t dpi) {
    RastHeaderObject* src = HEL_AllocateHeader();
    setFormat(src, HeaderFormatId::TiffLsb);
    src->info.width = src->info.paddedWidth = width;
    src->info.height = src->info.paddedLength = lines;
    src->info.xResolution = src->info.yResolution = dpi;
    RastHeaderObject* h = HEL_AllocateHeader();
    EXPECT_EQ(copyHeader(src, h, format), 0);
    HEL_FreeHeader(src);
    return h;
  }
  // The header format the library recognises in a file, on a stream of its own.
  int determine(const std::string& p) {
    Stream* s = openStream(p);
    const int format = HEL_DetermineHeader(s, nullptr);
    closeStream(s);
    return format;
  }

  // A bilevel test image made with netpbm and ImageMagick (1-bit TIFF); the
  // caller requires both tools (kBaseTools).
  static constexpr const char* kBaseTools[] = {"/usr/bin/pbmmake", "/usr/bin/convert"};
  bool makeBase(const std::string& name, int width, int height) {
    if (!haveTool("/usr/bin/pbmmake") || !haveTool("/usr/bin/convert")) return false;
    std::string pbm = path(name + ".pbm");
    std::string out = output({"/usr/bin/pbmmake", "-gray", std::to_string(width), std::to_string(height)});
    writeBytes(pbm, std::vector<uint8_t>(out.begin(), out.end()));
    return run({"/usr/bin/convert", pbm, "-compress", "none", path(name)});
  }

  // Reads the header of a file; the status of HEL_ReadHeader.
  int32_t readHeader(const std::string& p, RastHeaderObject** out) {
    *out = HEL_AllocateHeader();
    Stream* s = openStream(p);
    if (!s || !*out) return -9999;
    int32_t st = HEL_ReadHeader(*out, s);
    closeStream(s);
    return st;
  }

  tarvex::test::TempDir tmp_{"tarvex-hel"};
  const std::string dir_ = tmp_.path();
  FilePrefs* file_ = nullptr;
  SystemPrefs* system_ = nullptr;
  int32_t savedG4Count_ = 0;
  GenericG4Entry* savedG4_ = nullptr;
  int32_t savedRows_ = 0;
  int32_t savedOpt_ = 0;
  std::vector<Stream*> streams_;
};

#endif
