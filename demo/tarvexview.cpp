/* Viewing program of the main job: loads the first page of a bilevel
 * raster file (a G4 TIFF drawing), saves a converted copy as PNG through
 * the header library and the PNG coding stages, and paints the page as a
 * document window shows it at fit (PIL_DispRastLayer into a window bitmap
 * of at most 1024 x 768), written as a BMP that any viewer opens. Prints
 * the files and the time of each step; exits 0 when both were written. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool openFile(const std::string& path, int mode, Stream** stream) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  return FLR_OpenFile(&spec, mode, stream) == 0;
}

// The first page's raster, loaded as the document manager loads a layer.
void* loadRaster(const std::string& path) {
  Stream* in = nullptr;
  if (!openFile(path, FLR_MODE_READ, &in)) return nullptr;
  RastHeaderObject* header = HEL_AllocateHeader();
  void* raster = nullptr;
  if (header != nullptr && HEL_ReadHeader(header, in) == 0 && FLR_Seek(in, 0, FLR_SEEK_SET) == 0)
    raster = PIL_LoadRaster(in, header);
  if (header != nullptr) HEL_FreeHeader(header);
  FLR_Close(in);
  return raster;
}

// The raster as a bilevel PNG: header, then the lines read back, packed,
// deflated into IDAT chunks and written behind it.
int savePng(void* raster, const std::string& path) {
  const int32_t width = RSL_GetWidth(raster);
  const int32_t length = RSL_GetLength(raster);
  if (width < 1 || width > 65535 || length < 1) return -1;
  Stream* out = nullptr;
  if (!openFile(path, FLR_MODE_CREATE, &out)) return -1;
  RastHeaderObject* header = HEL_AllocateHeader();
  int status = header != nullptr ? HEL_NewHeader(header, 51) : -1;
  if (status == 0) {
    RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    info->width = info->paddedWidth = width;
    info->height = info->paddedLength = length;
    info->dataType = 47;
    info->polarity = RSL_GetNegative(raster) != 0 ? 0 : 1;
    info->xResolution = info->yResolution = 200;
    QEL_CLOR_Free(info->palette);
    info->palette = QEL_CLOR_Alloc(2);
    status = info->palette != nullptr ? HEL_WriteHeader(header, out) : -1;
  }
  if (status == 0) {
    PipeLine* pipe = ICL_OpenPipeLine();
    int32_t form = -1;
    int32_t area[4] = {0, width - 1, 0, length - 1};
    int32_t lines = length;
    uint16_t w = static_cast<uint16_t>(width);
    status = pipe != nullptr ? TRL_OpenRSLRead(pipe, &form, area, &lines, &w, 0, raster) : -1;
    if (status == 0 && form != TRL_FORM_TBL) status = -1;
    if (status == 0)
      status = TRL_OpenTBLtoMSB(pipe, static_cast<uint16_t>(width)) | TRL_OpenRAWtoLZ77(pipe) |
               TRL_OpenLZ77toCHK(pipe, nullptr) | TRL_OpenWriteDisk(pipe, out);
    if (status == 0) status = ICL_PoolCopy(pipe);
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
  }
  if (header != nullptr) HEL_FreeHeader(header);
  const int closed = FLR_Close(out);
  return status != 0 ? status : closed;
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A one-bit window bitmap (1 black) as a BMP file, rows bottom-up.
int writeBmp(const BitmapDesc* bitmap, const std::string& path) {
  const uint32_t rowBytes = static_cast<uint32_t>((bitmap->width + 31) / 32 * 4);
  const uint32_t image = rowBytes * static_cast<uint32_t>(bitmap->height);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, 14 + 40 + 8 + image);
  put32(b, 0);
  put32(b, 14 + 40 + 8);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(bitmap->width));
  put32(b, static_cast<uint32_t>(bitmap->height));
  put16(b, 1);
  put16(b, 1);
  put32(b, 0);
  put32(b, image);
  put32(b, 3780);
  put32(b, 3780);
  put32(b, 2);
  put32(b, 2);
  put32(b, 0x00FFFFFF);  // index 0 white
  put32(b, 0x00000000);  // index 1 black
  for (int32_t y = bitmap->height - 1; y >= 0; --y) {
    const uint8_t* row = bitmap->pixels + static_cast<size_t>(y) * bitmap->rowBytes;
    for (uint32_t x = 0; x < rowBytes; ++x) b.push_back(x < bitmap->rowBytes ? row[x] : 0);
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return -1;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok ? 0 : -1;
}

// Paints the raster at fit into a window bitmap and writes it.
int viewAtFit(void* raster, const std::string& path, int32_t* shownW, int32_t* shownH) {
  const int32_t width = RSL_GetWidth(raster);
  const int32_t length = RSL_GetLength(raster);
  // The smallest whole reduction that fits the window.
  int32_t k = 1;
  while (width / k > 1024 || length / k > 768) ++k;
  const int32_t w = (width + k - 1) / k;
  const int32_t h = (length + k - 1) / k;
  MapRecord* map = MPL_AllocMap();
  if (map == nullptr) return -1;
  map->workScaleX = MplRatio{1, k};
  map->workScaleY = MplRatio{1, k};
  map->compRect = MplRect{0, width - 1, 0, length - 1};
  map->compLocation = MplLocation{0, 0, width, length};
  DisplayBlock display{};
  QEL_InitDSP(&display);
  display.dspClipRect = MplRect{0, w - 1, 0, h - 1};
  BitmapDesc* bitmap = QEL_BMAP_Alloc(w, h, 32, 1, 1, 2);
  ElsData layer{};
  layer.dataObject = raster;
  int status = bitmap != nullptr ? PIL_DispRastLayer(&layer, bitmap, &display, map) : -1;
  if (status == 0) status = writeBmp(bitmap, path);
  *shownW = w;
  *shownH = h;
  QEL_BMAP_Free(bitmap);
  MPL_FreeMap(map);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvexview drawing.tif output-folder\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string folder = argv[2];
  HEL_OpenHeaderLib();
  auto start = Clock::now();
  void* raster = loadRaster(input);
  if (raster == nullptr) {
    fprintf(stderr, "cannot load %s\n", input.c_str());
    return 1;
  }
  printf("loaded %s: %d x %d pixels in %.1f ms\n", input.c_str(), RSL_GetWidth(raster), RSL_GetLength(raster),
         msSince(start));
  const std::string png = folder + "/converted.png";
  start = Clock::now();
  int status = savePng(raster, png);
  printf("saved %s: status %d in %.1f ms\n", png.c_str(), status, msSince(start));
  const std::string bmp = folder + "/view_at_fit.bmp";
  int32_t w = 0, h = 0;
  start = Clock::now();
  const int viewed = viewAtFit(raster, bmp, &w, &h);
  printf("painted the view at fit (%d x %d) into %s: status %d in %.1f ms\n", w, h, bmp.c_str(), viewed,
         msSince(start));
  RSL_FreeRast(raster);
  HEL_CloseHeaderLib();
  return status == 0 && viewed == 0 ? 0 : 1;
}
