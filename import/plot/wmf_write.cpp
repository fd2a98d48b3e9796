/* The metafile writer: a vector layer drawn through a recording device
 * context (the same drawing as on screen, with the layer's element map) and
 * saved as a placeable Windows metafile: the 22-byte placeable header with
 * the picture's size at 1440 units per inch, then the recorded metafile.
 * The picture is recorded in memory, so nothing reaches the target before
 * it is complete; every write is checked. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plot_common.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::wmfwrite {
namespace {

constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7u;
constexpr uint16_t kUnitsPerInch = 1440;
constexpr int kAnisotropic = 8;  // MM_ANISOTROPIC
constexpr uint16_t kNoLayerColour = 254;
// Placeable header fields are signed 16-bit words.
constexpr int64_t kMaxExtent = 32767;

struct Picture {
  MplRect disp{};  // the layer's extent in display coordinates of its map
  int16_t width = 0;
  int16_t height = 0;
};

int16_t clampExtent(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, 0, kMaxExtent)); }

// The layer's bounding rectangle in display coordinates of its element map,
// reached through work coordinates as the elements are drawn; the height
// is stretched by 4/3 as the screen shows it.
Picture pictureOf(const ElsData* layer, const MapRecord* map) {
  Picture p;
  MplRect page{}, work{};
  if (layer->extent.xmin != DOC_MER_EMPTY)
    page = MplRect{layer->extent.xmin, layer->extent.xmax, layer->extent.ymin, layer->extent.ymax};
  MPL_PAGEtoWORK(&page, &work, map);
  MPL_WORKtoDISP(&work, &p.disp, map);
  p.width = clampExtent(static_cast<int64_t>(p.disp.x1) - p.disp.x0);
  p.height = clampExtent((static_cast<int64_t>(p.disp.y1) - p.disp.y0) * 4 / 3);
  return p;
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Magic, handle, left, top, right, bottom, units per inch, reserved, and the
// checksum: the XOR of the ten words before it.
std::vector<uint8_t> placeableHeader(int16_t width, int16_t height) {
  std::vector<uint8_t> h;
  putU16(h, kPlaceableMagic & 0xFFFF);
  putU16(h, kPlaceableMagic >> 16);
  putU16(h, 0);
  putU16(h, 0);
  putU16(h, 0);
  putU16(h, static_cast<uint16_t>(width));
  putU16(h, static_cast<uint16_t>(height));
  putU16(h, kUnitsPerInch);
  putU16(h, 0);
  putU16(h, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < h.size(); i += 2) sum ^= static_cast<uint16_t>(h[i] | (h[i + 1] << 8));
  putU16(h, sum);
  return h;
}

// Draws the layer's elements on a recording context: the metafile's bytes,
// or empty when no context could be had.
std::vector<uint8_t> recordLayer(ElsData* layer, EdtDesc* desc, const MapRecord* map, const Picture& pic) {
  HDC dc = CreateMetaFile(nullptr);
  if (dc == nullptr) return {};
  SetMapMode(dc, kAnisotropic);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, pic.width, pic.height, nullptr);
  // The same viewport extent: one logical unit is one unit of the frame,
  // also for readers that map logical units through both extents.
  SetViewportExtEx(dc, pic.width, pic.height, nullptr);
  DrawTarget target{dc, nullptr};
  DisplayBlock display;
  QEL_InitDSP(&display);
  display.dspClipRect = pic.disp;
  int32_t colourFlag = 0;
  display.dspColourFlag = &colourFlag;
  const auto kind = static_cast<int32_t>(TSL_GetProperty(layer, PROP_KIND));
  eel_DrawTree(&target, desc, map, &display, kNoLayerColour, kind);
  HMETAFILE mf = CloseMetaFile(dc);
  if (mf == nullptr) return {};
  std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
  if (!bytes.empty() && GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
    bytes.clear();
  DeleteMetaFile(mf);
  return bytes;
}

// The whole file, or empty when the layer cannot be drawn.
std::vector<uint8_t> wmfBytes(void* layerObject) {
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr) return {};
  EdtDesc* desc = eel_GetEdtDesc(layer);
  const MapRecord* map = plot::layerMap(layer);
  if (desc == nullptr || desc->root == nullptr || map == nullptr) return {};
  const Picture pic = pictureOf(layer, map);
  std::vector<uint8_t> body = recordLayer(layer, desc, map, pic);
  if (body.empty()) return {};
  std::vector<uint8_t> file = placeableHeader(pic.width, pic.height);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace
}  // namespace tarvex::wmfwrite

using namespace tarvex::wmfwrite;

extern "C" {

TARVEX_API int32_t EFL_WriteWmfFile(void* layer, Stream* stream, intptr_t) {
  if (stream == nullptr) return -1;
  const std::vector<uint8_t> file = wmfBytes(layer);
  if (file.empty()) return -1;
  const int32_t written = FLR_Write(stream, file.data(), static_cast<uint32_t>(file.size()));
  return written == static_cast<int32_t>(file.size()) ? 0 : -1;
}

TARVEX_API int32_t efl_SaveWmfFile(void* layer, const char* path) {
  FileSpec spec{};
  if (path == nullptr || flr_PathToFileSpec(path, &spec) != 0) return -1;
  const std::vector<uint8_t> file = wmfBytes(layer);
  if (file.empty()) return -1;
  return FLR_WriteFile(&spec, file.data(), static_cast<uint32_t>(file.size())) == 0 ? 0 : -1;
}

}  // extern "C"
