/* Deskewing program of the main job: loads a slanted bilevel scan, measures
 * its skew, turns it straight with the size kept and measures again, then
 * has the file form deskew the file into the output folder. Prints the
 * angles before and after and the time of each step; exits 0 when the
 * straightened raster measures below 0.1 degrees. */
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <string>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

using Clock = std::chrono::steady_clock;

// The save configuration of TIFF with Group 4 data.
constexpr int32_t kTiffG4 = 3;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  return spec;
}

void* loadRaster(const std::string& path) {
  const FileSpec spec = specOf(path);
  Stream* in = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &in) != 0) return nullptr;
  RastHeaderObject* header = HEL_AllocateHeader();
  void* raster = nullptr;
  if (header != nullptr && HEL_ReadHeader(header, in) == 0 && FLR_Seek(in, 0, FLR_SEEK_SET) == 0)
    raster = PIL_RasterLoad(in, header);
  if (header != nullptr) HEL_FreeHeader(header);
  FLR_Close(in);
  return raster;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvexdeskew slanted.tif output-folder\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = std::string(argv[2]) + "/deskewed.tif";
  HEL_OpenHeaderLib();
  auto start = Clock::now();
  void* raster = loadRaster(input);
  if (raster == nullptr) {
    fprintf(stderr, "cannot load %s\n", input.c_str());
    return 1;
  }
  printf("loaded %s: %d x %d pixels in %.1f ms\n", input.c_str(), RSL_GetWidth(raster), RSL_GetLength(raster),
         msSince(start));
  int32_t cancel = 0;
  double before = 0.0;
  start = Clock::now();
  int status = PIL_GetDeskewAngle(0, raster, &before, &cancel);
  printf("angle before: %.3f degrees (status %d) in %.1f ms\n", before, status, msSince(start));
  void* straight = nullptr;
  start = Clock::now();
  const int turned = PIL_AutoDeskewRast(raster, &straight);
  printf("deskewed: status %d in %.1f ms\n", turned, msSince(start));
  double after = before;
  if (turned == 0) {
    status = PIL_GetDeskewAngle(0, straight, &after, &cancel);
    printf("angle after: %.3f degrees (status %d), %d x %d pixels\n", after, status, RSL_GetWidth(straight),
           RSL_GetLength(straight));
    RSL_FreeRast(straight);
  }
  const FileSpec in = specOf(input), out = specOf(output);
  start = Clock::now();
  const int saved = PIL_AutoDeskewFile(&in, &out, kTiffG4);
  printf("deskewed file %s: status %d in %.1f ms%s\n", output.c_str(), saved, msSince(start),
         saved == 0 ? "" : " (raster save not available)");
  if (saved == 0) {
    void* reloaded = loadRaster(output);
    double again = 0.0;
    if (reloaded != nullptr && PIL_GetDeskewAngle(0, reloaded, &again, &cancel) == 0)
      printf("angle of the saved file: %.3f degrees\n", again);
    if (reloaded != nullptr) RSL_FreeRast(reloaded);
  }
  RSL_FreeRast(raster);
  HEL_CloseHeaderLib();
  return turned == 0 && fabs(after) < 0.1 ? 0 : 1;
}
