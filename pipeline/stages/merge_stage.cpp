// The merge source stage: what a document window shows of a page (or of
// one layer) becomes one raster, bilevel MSB lines or 8-bit lines, sent
// band by band. Pages wider than the strip width of the preferences are
// composed in vertical strips and joined row by row, so memory stays
// bounded whatever the page size.
#include "merge_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../engine/trl_stage.h"
#include "../engine/view_render.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace trl::merge {
namespace {

constexpr int64_t kLargeBandBudget = 1048560;
constexpr int64_t kSmallBandBudget = 65520;
constexpr int32_t kStripBandCap = 512;
constexpr int32_t kMinStripWidth = 512;
constexpr const char* kSource = "merge";

int32_t clampToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Copies n bits from src (from bit 0) to dst from bit dstBit, most
// significant bit first.
void copyBits(uint8_t* dst, uint64_t dstBit, const uint8_t* src, uint64_t n) {
  if ((dstBit & 7) == 0) {
    const uint64_t whole = n / 8;
    std::memcpy(dst + dstBit / 8, src, whole);
    const uint64_t rest = n & 7;
    if (rest != 0) {
      const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
      uint8_t& d = dst[dstBit / 8 + whole];
      d = static_cast<uint8_t>((d & ~mask) | (src[whole] & mask));
    }
    return;
  }
  for (uint64_t i = 0; i < n; ++i) {
    const int bit = (src[i / 8] >> (7 - i % 8)) & 1;
    const uint64_t at = dstBit + i;
    uint8_t& d = dst[at / 8];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (at % 8));
    d = static_cast<uint8_t>(bit != 0 ? (d | m) : (d & ~m));
  }
}

// The rows of the band bitmap for a budget, or 0 when none can be made.
BitmapDesc* allocBand(Context& c, int64_t budget) {
  const int64_t sw = c.stripWidth;
  int64_t rows = (budget / sw) * 8 / c.bitsPerPixel;
  rows = std::min<int64_t>({rows, c.height / 4, c.bandLinesCap});
  rows = std::max<int64_t>(rows, 10);
  if (rows > 8 && c.height + 7 > rows) rows = (rows + 7) / 8 * 8;
  const int32_t polarity = c.inverted == 0 ? 1 : 0;
  BitmapDesc* b = QEL_BMAP_Alloc(c.stripWidth, static_cast<int32_t>(rows), 32, polarity, 1,
                                 c.bitsPerPixel == 8 ? 256 : 2);
  if (b == nullptr) return nullptr;
  c.bandHeight = static_cast<int32_t>(rows);
  return b;
}

// Sends one joined output row; a non-zero answer of the rest of the
// pipeline is returned.
int sendRow(PipeLine* pipe, const uint8_t* data, uint32_t bytes) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr || out->capacity < bytes) return ICL_ERROR;
  std::memcpy(out->data, data, bytes);
  out->length = bytes;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Sends rows 0 to rows - 1 of the band just composed: from the band
// bitmap, or joined row by row from the strip buffers.
int sendBandRows(PipeLine* pipe, Context& c, int32_t rows) {
  if (c.strips == 1) {
    for (int32_t y = 0; y < rows; ++y) {
      const int r = sendRow(pipe, c.band->pixels + static_cast<size_t>(y) * c.band->rowBytes, c.bytesPerLine);
      if (r != 0) return r;
    }
    return 0;
  }
  const uint64_t stripBits = static_cast<uint64_t>(c.stripWidth) * c.bitsPerPixel;
  for (int32_t y = 0; y < rows; ++y) {
    std::fill(c.row.begin(), c.row.end(), 0);
    for (int32_t s = 0; s < c.strips; ++s) {
      const uint64_t left = static_cast<uint64_t>(s) * c.stripWidth;
      const uint64_t pixels = std::min<uint64_t>(c.stripWidth, static_cast<uint64_t>(c.width) - left);
      const uint8_t* src =
          c.stripBuffers[static_cast<size_t>(s)].data() + static_cast<size_t>(y) * c.band->rowBytes;
      copyBits(c.row.data(), s * stripBits, src, pixels * c.bitsPerPixel);
    }
    const int r = sendRow(pipe, c.row.data(), c.bytesPerLine);
    if (r != 0) return r;
  }
  return 0;
}

// Sends rows first to first + count - 1 of the header/footer layer, drawn
// in chunks of at most the band height. The band rectangle is kept.
int sendFrameRows(PipeLine* pipe, Context& c, int32_t first, int32_t count) {
  c.headerDone = true;
  if (c.frame.object == nullptr) return 0;
  const MplRect band = c.bandRect;
  int r = 0;
  for (int32_t done = 0; done < count && r == 0;) {
    const int32_t n = std::min(count - done, c.bandHeight);
    if (drawFrameRows(c, first + done, n) != 0) {
      MSG_LogMsg_Named(2612, MSG_CHILD_CONNECTION_FAILED, 0, 0, kSource, __LINE__);
      r = ICL_ERROR;
      break;
    }
    r = sendBandRows(pipe, c, n);
    done += n;
  }
  c.bandRect = band;
  return r;
}

int oneBand(PipeLine* pipe, Context& c) {
  if (!c.headerDone) {
    const int r = sendFrameRows(pipe, c, 0, c.headerRows);
    if (r != 0) return r;
  }
  const int32_t bh = c.bandHeight;
  const int64_t end = static_cast<int64_t>(c.nextRow) + bh;
  const int32_t overflow = end > c.height ? static_cast<int32_t>(end - c.height) : 0;
  const int32_t rows = bh - overflow;
  const int32_t top = c.nextRow;
  c.nextRow += bh;
  for (int32_t s = 0; s < c.strips; ++s) {
    const int64_t x0 = static_cast<int64_t>(s) * c.stripWidth;
    const int64_t x1 = c.strips == 1 ? c.width - 1 : x0 + c.stripWidth - 1;
    c.bandRect = MplRect{clampToInt(x0), clampToInt(x1), top, top + bh - 1};
    if (composeBand(c) != 0) {
      MSG_LogMsg_Named(2612, MSG_CHILD_CONNECTION_FAILED, 0, 0, kSource, __LINE__);
      return ICL_ERROR;
    }
    if (c.strips > 1)
      std::memcpy(c.stripBuffers[static_cast<size_t>(s)].data(), c.band->pixels,
                  static_cast<size_t>(c.band->rowBytes) * bh);
  }
  const int r = sendBandRows(pipe, c, rows);
  if (r != 0) return r;
  return c.nextRow >= c.height ? ICL_FINISHED : 0;
}

int mergeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Context*>(context);
  switch (message) {
    case ICL_MSG_DATA: return oneBand(pipe, *c);
    case ICL_MSG_END: {
      // The footer follows the page's last row.
      const int r = sendFrameRows(pipe, *c, c->headerRows, c->footerRows);
      if (r != 0) return r;
      return ICL_SendMsg(pipe, message);
    }
    case ICL_MSG_CLOSE: return trl::closeStage(pipe, c);
    default: return ICL_SendMsg(pipe, message);
  }
}

Context* contextOf(PipeLine* pipe) {
  if (pipe == nullptr || pipe->root == nullptr || pipe->root->savedFunction != mergeStage) return nullptr;
  return static_cast<Context*>(pipe->root->context);
}

}  // namespace

Context::~Context() {
  freeDrawSurface(*this);
  QEL_BMAP_Free(band);
  QEL_BMAP_Free(layerBand);
  QEL_CLOR_Free(blackWhite);
  // The output table is the caller's once the node was added; before that
  // the opening frees it itself.
}

bool confirmCut(uint32_t message, int32_t value, int32_t limit) {
  MSG_LogMsg_Named(0, message, value, limit, kSource, __LINE__);
  const int answer = MSG_DispInfo(message, MSG_BOX_EXCLAMATION | MSG_BOX_OKCANCEL, value, limit);
  return answer != MSG_ANSWER_CANCEL;
}

int layOut(Context& c, int32_t stripPreference) {
  if (c.width < 1 || c.height < 1) return -1;
  c.bytesPerLine = static_cast<uint32_t>((static_cast<int64_t>(c.width) * c.bitsPerPixel + 7) / 8);
  const int32_t s = stripPreference;
  if (s >= kMinStripWidth && c.width > s) {
    c.strips = static_cast<int32_t>((static_cast<int64_t>(c.width) + s - 1) / s);
    c.stripWidth = s;
    c.bandLinesCap = kStripBandCap;
  } else {
    c.strips = 1;
    c.stripWidth = c.width;
    c.bandLinesCap = s >= kMinStripWidth ? std::min(c.height, s) : std::min(c.height, std::max(s, 1));
  }
  BitmapDesc* b = c.stripWidth > 100 ? allocBand(c, kLargeBandBudget) : nullptr;
  if (b == nullptr) b = allocBand(c, kSmallBandBudget);
  if (b == nullptr) return -1;
  c.band = b;
  // Cleared once here: the bytes of a row past its last pixel keep the
  // output's white when later bands are painted row by row.
  if (c.bitsPerPixel == 1) clearBand(c, b);
  c.bandLinesCap = c.bandHeight;
  c.bandRowBytes = b->rowBytes;
  if (c.composed) {
    c.layerBand = QEL_BMAP_Alloc(c.stripWidth, c.bandHeight, 32, b->polarity, 1, c.bitsPerPixel == 8 ? 256 : 2);
    if (c.layerBand == nullptr) return -1;
  }
  if (c.strips > 1) {
    c.stripBuffers.resize(static_cast<size_t>(c.strips));
    for (auto& v : c.stripBuffers) v.assign(static_cast<size_t>(b->rowBytes) * c.bandHeight, 0);
    c.row.assign(c.bytesPerLine + 8, 0);
  }
  return 0;
}

int addMergeNode(PipeLine* pipe, Context* c) {
  return trl::addStage(pipe, mergeStage, c, c->bytesPerLine + 10, ICL_KIND_SOURCE);
}

Context* rootContext(PipeLine* pipe) { return contextOf(pipe); }

}  // namespace trl::merge

using trl::merge::Context;
using trl::merge::Layer;
using trl::merge::clampToInt;

namespace {

constexpr int32_t kBilevelWidthLimit = 64000;
constexpr int32_t kColourWidthLimit = 10000;
constexpr int32_t kBilevelHeightLimit = 500000;
constexpr int32_t kColourHeightLimit = 32000;

// The display mode word of a block made for rendering a page or layer, and
// its colour mapping: elements white on black, so that ink comes out set.
constexpr int32_t kRenderingDisplayMode = 2;
constexpr int32_t kMapMergeWhiteInk = 0x4000;
// The colour mapping of 8-bit output: elements in their colours.
constexpr int32_t kMapMergeColour = 0x4001;

bool renderingBlock(const DisplayBlock* d) {
  return d != nullptr && d->dspZoomMode == kRenderingDisplayMode && d->dspDisplayMode == kMapMergeWhiteInk;
}

bool isRasterKind(intptr_t kind) { return kind == DOC_LAYER_RASTER || kind == DOC_LAYER_RASTER2; }

// The largest width and height for the output, warnings and cuts included.
// false when the user cancelled.
bool applyLimits(Context& c, MplRect* pageRect, double scale) {
  const int32_t wLimit = c.bitsPerPixel == 8 ? kColourWidthLimit : kBilevelWidthLimit;
  const int32_t hLimit = c.bitsPerPixel == 8 ? kColourHeightLimit : kBilevelHeightLimit;
  if (c.width > wLimit) {
    if (!trl::merge::confirmCut(1317, c.width, wLimit)) return false;
    c.width = wLimit;
    if (pageRect != nullptr && scale > 0.0)
      pageRect->x1 = static_cast<int32_t>(pageRect->x0 + std::trunc(wLimit / scale));
  }
  if (c.height > hLimit) {
    if (!trl::merge::confirmCut(1318, c.height, hLimit)) return false;
    c.height = hLimit;
    if (pageRect != nullptr && scale > 0.0)
      pageRect->y1 = static_cast<int32_t>(pageRect->y0 + std::trunc(hLimit / scale));
  }
  return true;
}

// The colours of the output: the table handed out and, for 8-bit output,
// the colours the layers need.
int prepareColours(Context& c, int32_t colourMode) {
  c.colours = (colourMode == 1 || colourMode == 2) ? 256 : 2;
  c.bitsPerPixel = c.colours == 256 ? 8 : 1;
  c.blackWhite = QEL_CLOR_Alloc(256);
  if (c.blackWhite == nullptr || c.blackWhite->colours == nullptr) return -1;
  c.blackWhite->colourCount = 256;
  for (int i = 0; i < 256; ++i) c.blackWhite->colours[i] = 0;
  c.blackWhite->colours[0] = QEL_CLOR_EGFtoQEL(0);
  c.blackWhite->colours[255] = QEL_CLOR_EGFtoQEL(0xFFFFFF);
  if (c.colours == 2) {
    c.neededColours = 2;
    c.outTable = QEL_CLOR_Alloc(2);
    if (c.outTable == nullptr) return -1;
    if (c.outTable->colours != nullptr) {
      c.outTable->colours[0] = QEL_CLOR_EGFtoQEL(0);
      c.outTable->colours[1] = QEL_CLOR_EGFtoQEL(0xFFFFFF);
      c.outTable->colourCount = 2;
    }
    return 0;
  }
  c.neededColours = 256;
  c.largestDepth = 1;
  const ColourTable* first = nullptr;
  for (const Layer& l : c.layers) {
    if (l.palette == nullptr || !l.isRaster) continue;
    c.largestDepth = std::max(c.largestDepth, std::min(l.palette->bitsPerPixel, 8));
    if (first == nullptr && l.palette->colourCount > 2) first = l.palette;
  }
  if (c.largestDepth > 1) c.neededColours = 1 << c.largestDepth;
  // Without composition the first colour raster's palette is the output's;
  // composed layers are brought to the combined table.
  if (!c.composed && first != nullptr) {
    c.outTable = QEL_CLOR_Copy(first);
  } else if (!c.composed) {
    c.outTable = QEL_CLOR_Copy(c.blackWhite);
  } else {
    ColourTable* t = QEL_CLOR_Alloc(256);
    if (t != nullptr) t->colourCount = 0;
    for (const Layer& l : c.layers) {
      if (t == nullptr || l.palette == nullptr) continue;
      ColourTable* n = QEL_CLOR_Combine(t, l.palette, 256);
      if (n != nullptr && n != t) {
        QEL_CLOR_Free(t);
        t = n;
      }
    }
    if (t != nullptr && t->colourCount < 2) {
      QEL_CLOR_Free(t);
      t = QEL_CLOR_Copy(c.blackWhite);
    }
    c.outTable = t;
  }
  if (c.outTable == nullptr) return -1;
  if (c.inverted != 0) QEL_CLOR_Invert(c.outTable);
  return 0;
}

// The common end of both openings: limits, layout and the node.
int finishOpening(PipeLine* pipe, Context* c, int32_t colourMode, int32_t stripPreference, MplRect* pageRect,
                  double scale, uint32_t* outLines, uint16_t* outWidth, uint32_t* outDataType,
                  ColourTable** outTable) {
  int rasters = 0;
  for (const Layer& l : c->layers) {
    if (l.isRaster) ++rasters;
    else c->vectorLayers = true;
  }
  if (colourMode == 1 || colourMode == 2) {
    c->bitsPerPixel = 8;
    c->display.dspDisplayMode = kMapMergeColour;
  }
  if (!applyLimits(*c, pageRect, scale)) {
    trl::freeContext(c);
    return -1;
  }
  c->composed = rasters > 1 || c->vectorLayers || c->frame.object != nullptr;
  if (prepareColours(*c, colourMode) != 0 || trl::merge::layOut(*c, stripPreference) != 0) {
    QEL_CLOR_Free(c->outTable);
    trl::freeContext(c);
    return -1;
  }
  ColourTable* table = c->outTable;
  const auto lines = static_cast<uint32_t>(std::min<int64_t>(
      static_cast<int64_t>(c->height) + c->headerRows + c->footerRows, UINT32_MAX));
  const uint16_t width = static_cast<uint16_t>(c->width);
  const uint32_t type = c->bitsPerPixel == 8 ? 5u : 4u;
  if (trl::merge::addMergeNode(pipe, c) != 0) {
    QEL_CLOR_Free(table);
    return -1;
  }
  if (outLines != nullptr) *outLines = lines;
  if (outWidth != nullptr) *outWidth = width;
  if (outDataType != nullptr) *outDataType = type;
  if (outTable != nullptr) *outTable = table;
  else QEL_CLOR_Free(table);
  return 0;
}

// The size of the output from the merge map and display block copy; the
// page rectangle to merge is left in *page. That rectangle is the block's
// visible area (dspView): callers merging a whole page set it to the extent
// first, a region write sets it to the region.
bool outputSize(Context& c, MapRecord* m, MplRect* page, double* scaleOut) {
  DisplayBlock& b = c.display;
  const double scale = b.dspScale;
  const double aspect = b.dspAspect;
  MplRect unit{0, 1, 0, 1}, u{};
  MPL_WORKtoPAGE(&unit, &u, m);
  MplRect p = b.dspView;
  p.x1 = clampToInt(static_cast<int64_t>(p.x1) + u.x1);
  p.y1 = clampToInt(static_cast<int64_t>(p.y1) + u.y1);
  MPL_SetMapExact(scale, aspect, b.dspRotation, b.dspMirror, m, 32767);
  MPL_SetDISPsize(b.dspWidth, b.dspHeight, m);
  MPL_SetDISPloc(&p, m);
  MplRect d{};
  MPL_PAGEtoDISP(&p, &d, m);
  int64_t w = static_cast<int64_t>(d.x1) - d.x0;
  int64_t h = static_cast<int64_t>(d.y1) - d.y0;
  const double num = m->workScaleX.num, den = m->workScaleX.den;
  if (den > 0) {
    const double r = num / den;
    if (r == 1.0) {
      --w;
      --h;
    } else if (r > 1.0) {
      w -= static_cast<int64_t>(std::ceil(r));
      h -= static_cast<int64_t>(std::ceil(r));
    }
  }
  c.width = clampToInt(w);
  c.height = clampToInt(h);
  *page = b.dspView;
  *scaleOut = scale;
  return true;
}

// A display block made up from the merge map when the node has none.
void madeUpDisplay(Context& c, MapRecord* m) {
  DisplayBlock& b = c.display;
  QEL_InitDSP(&b);
  MplRect r0{};
  MPL_GetMER(&r0, m);
  b.dspInvert = 0;
  b.dspNegative = 0;
  b.dspSample = 100;
  const int32_t xres = MPL_GetXres(m), yres = MPL_GetYres(m);
  b.dspScale = m->pageResolution > 0 ? static_cast<float>(static_cast<double>(yres) / m->pageResolution) : 1.0f;
  b.dspAspect = yres > 0 ? static_cast<float>(static_cast<double>(xres) / yres) : 1.0f;
  b.dspExtent = r0;
  b.dspView = r0;
  MPL_SetMapExact(b.dspScale, b.dspAspect, b.dspRotation, b.dspMirror, m, 32767);
  MplRect work{}, disp{};
  MPL_PAGEtoWORK(&r0, &work, m);
  MPL_WORKtoDISP(&work, &disp, m);
  b.dspClipRect = disp;
  b.dspDisplayMode = kMapMergeWhiteInk;
  b.dspZoomMode = kRenderingDisplayMode;
  b.dspAlign = 0;
  b.dspCentre = MplPoint{static_cast<int32_t>((static_cast<int64_t>(r0.x0) + r0.x1) / 2),
                         static_cast<int32_t>((static_cast<int64_t>(r0.y0) + r0.y1) / 2)};
  b.dspWidth = clampToInt(static_cast<int64_t>(disp.x1) - disp.x0 + 1);
  b.dspHeight = clampToInt(static_cast<int64_t>(disp.y1) - disp.y0 + 1);
}

// The header/footer layer: the output is at least as wide as the layer's
// extent, and the heights of the header and footer of the formatted-text
// element at the start of its vector data become rows above and below the
// page. false when the layer holds no such element.
bool frameSize(Context& c) {
  Layer& l = c.frame;
  if (l.object == nullptr) return true;
  if (l.map == nullptr) return false;
  MplRect mer{}, unit{0, 1, 0, 1}, u{}, d{};
  MPL_GetMER(&mer, l.map);
  MPL_WORKtoPAGE(&unit, &u, l.map);
  mer.x1 = clampToInt(static_cast<int64_t>(mer.x1) + u.x1);
  mer.y1 = clampToInt(static_cast<int64_t>(mer.y1) + u.y1);
  MPL_PAGEtoDISP(&mer, &d, l.map);
  const int64_t frameWidth = static_cast<int64_t>(d.x1) - d.x0;
  if (c.width < frameWidth) c.width = clampToInt(frameWidth - 1);
  EdtDesc* desc = TSL_GetProperty(l.object, PROP_VECTOR_DATA) != 0 ? eel_GetEdtDesc(l.object) : nullptr;
  const ElementRecord* e = desc != nullptr && desc->root != nullptr ? desc->root->firstChild : nullptr;
  if (e == nullptr || e->type != ELT_FORMATTED_TEXT) return false;
  void* text = reinterpret_cast<const FormattedTextElement*>(e)->textObject;
  // The formatted text measures in twips; the page in units of 1/1200 inch.
  auto rows = [&](int32_t twips) {
    const auto page = static_cast<int32_t>(std::trunc(twips * 0.8333333333333334));
    return std::max(0, MPL_SC_WORKtoDISP(MPL_ORD_PAGEtoWORK(page, l.map), l.map));
  };
  c.headerRows = rows(ETX_FtxtQueryHeaderSize(text));
  c.footerRows = rows(ETX_FtxtQueryFooterSize(text));
  return true;
}

// Every layer's view map is set to the output; a vector or text layer's
// display rectangle is one band high.
void setLayerMaps(Context& c, const MplRect& page) {
  const DisplayBlock& b = c.display;
  for (Layer& l : c.layers) {
    if (l.map == nullptr) continue;
    if (l.isRaster) MPL_SetMapExact(b.dspScale, b.dspAspect, b.dspRotation, b.dspMirror, l.map, 32767);
    else MPL_SetMap(b.dspScale, b.dspAspect, b.dspRotation, b.dspMirror, l.map);
    MPL_SetDISPsize(c.width, c.height, l.map);
    MPL_SetDISPloc(&page, l.map);
    if (!l.isRaster) l.map->displayRect.y1 = l.map->displayRect.y0 + c.bandHeight - 1;
  }
}

int32_t stripPreference() {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  return prefs != nullptr ? prefs->mergeTileWidth : 0;
}

// Opening over the gathered layers: the output size from the first
// layer's map and the display block (made up when there is none), the
// limits, the layout, the node, and every layer's map set to the output.
int openFromLayers(PipeLine* pipe, Context* c, const DisplayBlock* display, int32_t colourMode,
                   int32_t stripWidth, uint32_t* outLines, uint16_t* outWidth, uint32_t* outDataType,
                   ColourTable** outColourTable) {
  if (c->layers.empty() || c->layers.front().map == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  MapRecord m = *c->layers.front().map;
  if (display != nullptr) c->display = *display;
  else madeUpDisplay(*c, &m);
  c->inverted = c->display.dspInvert;
  c->negative = c->display.dspNegative;
  c->lineMerging = c->display.dspSample;
  MplRect page{};
  double scale = 1.0;
  outputSize(*c, &m, &page, &scale);
  if (!frameSize(*c)) {
    trl::freeContext(c);
    return -1;
  }
  bool vectorOnly = true;
  for (const Layer& l : c->layers) vectorOnly = vectorOnly && !l.isRaster;
  if (vectorOnly) {
    c->height += 1;
    c->width += 2;
  }
  const double unitsPerPixel = c->width > 0 ? static_cast<double>(page.x1 - page.x0) / c->width : 0.0;
  const int r = finishOpening(pipe, c, colourMode, stripWidth, &page,
                              unitsPerPixel > 0.0 ? 1.0 / unitsPerPixel : 0.0, outLines, outWidth, outDataType,
                              outColourTable);
  if (r != 0) return r;
  setLayerMaps(*c, page);
  return 0;
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenMerge(void* documentWindow, PipeLine* pipe, void* node, uint32_t* outLines,
                             uint16_t* outWidth, uint32_t* outDataType, int32_t colourMode,
                             ColourTable** outColourTable) {
  if (pipe == nullptr || node == nullptr) return -1;
  auto* c = trl::newContext<Context>();
  if (c == nullptr) return -1;
  c->window = documentWindow;
  void* first = OBJ_GetClass(node) == OBJCLASS_LAYER ? node : OBJ_GetFirstChild(node);
  const bool layerNode = OBJ_GetClass(node) == OBJCLASS_LAYER;
  const auto* nodeDisplay = tarvex::tslViewGet<VPROP_DISPLAY>(documentWindow, node);
  // A layer merged alone is rendered one-to-one from its map, unless the
  // window's view of it holds a block set up for rendering (display mode
  // word 2, as a save through a view gives it: square pixels, turned for
  // the target's row order); that block is then the one merged.
  if (layerNode && !renderingBlock(nodeDisplay))
    nodeDisplay = nullptr;
  // Layers of the merge: the first layer and, for a page, its siblings.
  int guard = 0;
  for (void* l = first; l != nullptr && guard < 100000; ++guard) {
    if (TSL_GetViewProperty(documentWindow, l, VPROP_SHOWN) == 1 && OBJ_GetClass(l) == OBJCLASS_LAYER) {
      auto* els = static_cast<ElsData*>(l);
      Layer layer;
      layer.object = l;
      layer.isRaster = isRasterKind(TSL_GetProperty(l, PROP_KIND));
      layer.map = tarvex::tslViewGet<VPROP_MAP>(documentWindow, l);
      layer.palette = els->palette;
      layer.page = MplRect{els->extent.xmin, els->extent.xmax, els->extent.ymin, els->extent.ymax};
      if (layer.isRaster) {
        if (els->dataObject != nullptr && RSL_GetClass(els->dataObject) != 0) ELS_ReloadBase(l);
        layer.raster = els->dataObject;
      }
      if (layer.map != nullptr && (!layer.isRaster || layer.raster != nullptr)) c->layers.push_back(layer);
    }
    if (l == node) break;
    l = OBJ_GetNextSibling(l);
  }
  // A print window's banner layer frames the page with the header and footer
  // of its formatted text.
  if (void* frame = tarvex::pil::bannerLayer(documentWindow)) {
    auto* els = static_cast<ElsData*>(frame);
    c->frame.object = frame;
    c->frame.map = tarvex::tslViewGet<VPROP_MAP>(documentWindow, frame);
    c->frame.page = MplRect{els->extent.xmin, els->extent.xmax, els->extent.ymin, els->extent.ymax};
  }
  return openFromLayers(pipe, c, nodeDisplay, colourMode,
                        stripPreference(), outLines, outWidth, outDataType, outColourTable);
}

TARVEX_API int trl_OpenMergeLayers(PipeLine* pipe, const TrlMergeLayer* layers, int32_t count,
                                   const TrlMergeParams* params, uint32_t* outLines, uint16_t* outWidth,
                                   uint32_t* outDataType, ColourTable** outColourTable) {
  if (pipe == nullptr || layers == nullptr || count < 1 || params == nullptr) return -1;
  auto* c = trl::newContext<Context>();
  if (c == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    Layer l;
    l.raster = layers[i].raster;
    l.map = layers[i].map;
    l.page = layers[i].page;
    l.palette = layers[i].palette;
    l.isRaster = layers[i].raster != nullptr;
    if (l.map == nullptr) {
      trl::freeContext(c);
      return -1;
    }
    c->layers.push_back(l);
  }
  if (params->width == 0 && params->height == 0) {
    DisplayBlock* display = nullptr;
    DisplayBlock given{};
    if (params->inverted != 0) {
      madeUpDisplay(*c, c->layers.front().map);
      given = c->display;
      given.dspInvert = params->inverted;
      display = &given;
    }
    return openFromLayers(pipe, c, display, params->colourMode, params->stripWidth, outLines, outWidth,
                          outDataType, outColourTable);
  }
  QEL_InitDSP(&c->display);
  c->inverted = params->inverted;
  c->display.dspInvert = params->inverted;
  c->lineMerging = params->lineMerging;
  c->width = params->width;
  c->height = params->height;
  return finishOpening(pipe, c, params->colourMode, params->stripWidth, nullptr, 0.0, outLines, outWidth,
                       outDataType, outColourTable);
}

TARVEX_API int trl_MergeLayout(PipeLine* pipe, int32_t* strips, int32_t* stripWidth, int32_t* bandHeight,
                               int32_t* composed) {
  const Context* c = trl::merge::rootContext(pipe);
  if (c == nullptr) return -1;
  if (strips != nullptr) *strips = c->strips;
  if (stripWidth != nullptr) *stripWidth = c->stripWidth;
  if (bandHeight != nullptr) *bandHeight = c->bandHeight;
  if (composed != nullptr) *composed = c->composed ? 1 : 0;
  return 0;
}

TARVEX_API int trl_SetMergeRowOffset(PipeLine* pipe, int32_t on) {
  Context* c = trl::merge::rootContext(pipe);
  if (c == nullptr) return -1;
  c->rowOffset = on != 0 ? 1 : 0;
  return 0;
}

}  // extern "C"
