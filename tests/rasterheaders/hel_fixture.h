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
#include "reset_all.h"

class HelTest : public tarvex::test::ProcessTest {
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

  // The smallest file of a format, one of the raster header fuzz target's
  // seeds (they lie in the fuzz folder of the source tree; the test data
  // folder is tests/<folder>/data).
  static std::vector<uint8_t> seedBytes(const std::string& name) {
    static const std::string seeds =
        std::filesystem::path(TARVEX_TEST_DATA).parent_path().parent_path().parent_path().string() +
        "/fuzz/corpus/raster_header/";
    return readBytes(seeds + name);
  }

  // How a good file is damaged: truncations every `cutStep` bytes (0: about
  // 200 cuts spread over the file), then `rounds` copies with `flips` bit
  // flips each inside [flipFrom, flipFrom + flipSpan) (span 0: to the end).
  struct Damage {
    size_t cutStep = 0;
    int rounds = 200;
    int flips = 4;
    size_t flipFrom = 0;
    size_t flipSpan = 0;
    uint32_t seed = 12345;
    bool previews = false;  // read with reduced images wanted
  };

  // Reads a damaged file: an error status, or a header with sane sizes that
  // writes back. Runs under AddressSanitizer, so a read out of bounds fails.
  void readDamaged(const std::string& file, const std::string& what, bool previews) {
    RastHeaderObject* r = HEL_AllocateHeader();
    ASSERT_NE(r, nullptr);
    if (previews) HEL_SetPreviewType(r, 1);
    Stream* in = openStream(file);
    if (in && HEL_ReadHeader(r, in) == 0) {
      EXPECT_GE(r->info.width, 0) << what;
      EXPECT_GE(r->info.height, 0) << what;
      Stream* out = openStream(path("back"), FLR_MODE_WRITE);
      HEL_WriteHeader(r, out);
      closeStream(out);
    }
    if (in) closeStream(in);
    HEL_FreeHeader(r);
  }

  // Every truncation and many bit-flipped copies of a good file.
  void readDamagedCopies(const std::vector<uint8_t>& good, const std::string& what, const Damage& d) {
    ASSERT_FALSE(good.empty()) << what;
    const size_t step = d.cutStep ? d.cutStep : std::max<size_t>(1, good.size() / 200);
    for (size_t cut = 0; cut < good.size(); cut += step) {
      writeBytes(path("cut"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
      readDamaged(path("cut"), what, d.previews);
    }
    ASSERT_LT(d.flipFrom, good.size()) << what;
    const size_t rest = good.size() - d.flipFrom;
    const size_t span = d.flipSpan ? std::min(rest, d.flipSpan) : rest;
    uint32_t rng = d.seed;
    for (int round = 0; round < d.rounds; ++round) {
      std::vector<uint8_t> b = good;
      for (int k = 0; k < d.flips; ++k) {
        rng = rng * 1103515245u + 12345u;
        b[d.flipFrom + (rng >> 8) % span] ^= static_cast<uint8_t>(1u << ((rng >> 4) & 7));
      }
      writeBytes(path("flip"), b);
      readDamaged(path("flip"), what, d.previews);
    }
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
