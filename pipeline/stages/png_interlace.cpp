// Reading interlaced PNG images in image order: the source decodes the
// file's image data once per band of even rows through an inner pipeline
// (disk, chunks, inflater, scanlines by Adam7 pass, for 1, 2 and 4 bits a
// pixel the widening to one byte a pixel, deinterlacer), and the
// deinterlacer gathers the band's even rows from passes 1 to 6 and sends
// them, each followed by its odd row from pass 7, into the outer pipeline.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "tarvex22.h"

namespace {

// The band buffer of even rows holds at most this many bytes.
constexpr uint64_t kBandBytes = 1048576;
constexpr int kRoutineInterlaced = 2601;
constexpr uint32_t kMsgNoPipeline = 1327;

struct Pass {
  uint32_t column, columnStep, evenRow, evenRowStep;  // rows counted in even rows (pass 7: odd rows)
};
constexpr Pass kPasses[7] = {{0, 8, 0, 4}, {4, 8, 0, 4}, {0, 4, 2, 4}, {2, 4, 0, 2},
                             {0, 2, 1, 2}, {1, 2, 0, 1}, {0, 1, 0, 1}};

struct Deinterlace {
  PipeLine* outer = nullptr;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t pixelBytes = 1;
  int32_t* lineCounter = nullptr;  // lines sent plus one
  int32_t* finished = nullptr;
  uint32_t rowBytes = 0;
  uint32_t bandFirst = 0;          // first even row of the band
  uint32_t bandRows = 0;
  uint32_t bandSent = 0;           // band rows sent
  bool allEven = false;            // the band holds every even row
  int pass = 0;
  uint32_t passRow = 0;            // even (or, pass 7, odd) row index of the next line
  bool done = false;
  uint8_t* band = nullptr;

  ~Deinterlace() { RMM_Free(band); }
};

// Moves to the next pass with pixels and rows at or after `pass`.
void seekPass(Deinterlace* c, int pass) {
  const uint32_t evenRows = (c->height + 1) / 2, oddRows = c->height / 2;
  for (; pass < 7; ++pass) {
    const Pass& p = kPasses[pass];
    const uint32_t rows = pass == 6 ? oddRows : evenRows;
    if (c->width > p.column && rows > p.evenRow) break;
  }
  c->pass = pass;
  c->passRow = pass < 7 ? kPasses[pass].evenRow : 0;
}

int sendRow(Deinterlace* c, const uint8_t* row) {
  ICL_ResetOutput(c->outer);
  TransBuffer* out = ICL_GetNextOutBuf(c->outer);
  if (out == nullptr) return ICL_ERROR;
  out->data = const_cast<uint8_t*>(row);
  out->length = c->rowBytes;
  ++*c->lineCounter;
  return ICL_SendMsg(c->outer, ICL_MSG_DATA);
}

// The image or the band is complete: the source stops or decodes again.
int finishBand(Deinterlace* c) {
  c->done = true;
  if (static_cast<uint32_t>(*c->lineCounter) > c->height || c->allEven) *c->finished = ICL_FINISHED;
  return ICL_FINISHED;
}

// Sends the band's next even row when no odd row follows it (the last row
// of an image of odd height, or every row of an image one row high).
int sendTrailingRows(Deinterlace* c) {
  while (!c->done && c->bandSent < c->bandRows) {
    const uint32_t row = c->bandFirst + c->bandSent;
    if (2 * row + 1 < c->height) break;
    const int r = sendRow(c, c->band + static_cast<size_t>(c->bandSent++) * c->rowBytes);
    if (r != 0 && r != ICL_FINISHED) return r;
    if (static_cast<uint32_t>(*c->lineCounter) > c->height || r == ICL_FINISHED) return finishBand(c);
  }
  return 0;
}

int takeLine(Deinterlace* c, const TransBuffer* in) {
  if (c->pass >= 7) return 0;
  const Pass& p = kPasses[c->pass];
  const uint32_t row = c->passRow;
  c->passRow += p.evenRowStep;
  if (c->pass < 6) {
    if (row >= c->bandFirst && row < c->bandFirst + c->bandRows) {
      uint8_t* dst = c->band + static_cast<size_t>(row - c->bandFirst) * c->rowBytes;
      const uint32_t pixels = std::min<uint32_t>((c->width - p.column + p.columnStep - 1) / p.columnStep,
                                                 in->length / c->pixelBytes);
      for (uint32_t k = 0; k < pixels; ++k)
        std::memcpy(dst + static_cast<size_t>(p.column + k * p.columnStep) * c->pixelBytes,
                    in->data + static_cast<size_t>(k) * c->pixelBytes, c->pixelBytes);
    }
    const uint32_t rows = (c->height + 1) / 2;
    if (c->passRow >= rows) seekPass(c, c->pass + 1);
    return 0;
  }
  // Pass 7: odd row `row` lies below even row `row`.
  if (c->passRow >= c->height / 2) c->pass = 7;
  if (row < c->bandFirst) return 0;
  if (row >= c->bandFirst + c->bandRows) return finishBand(c);
  int r = sendRow(c, c->band + static_cast<size_t>(row - c->bandFirst) * c->rowBytes);
  ++c->bandSent;
  if (r == 0) {
    if (in->length < c->rowBytes) return ICL_ERROR;
    r = sendRow(c, in->data);
  }
  if (r != 0 && r != ICL_FINISHED) return r;
  if (r == ICL_FINISHED || static_cast<uint32_t>(*c->lineCounter) > c->height || c->bandSent >= c->bandRows)
    return finishBand(c);
  return 0;
}

int deinterlaceStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Deinterlace*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      trl::freeContext(c);
      return 0;
    case ICL_MSG_END:
      return c->done ? 0 : sendTrailingRows(c);
    case ICL_MSG_DATA: {
      if (c->done) return ICL_FINISHED;
      ICL_ResetInput(pipe);
      const TransBuffer* in = ICL_GetNextInBuf(pipe);
      if (in == nullptr || in->data == nullptr) return 0;
      const int r = takeLine(c, in);
      if (r != 0) return r;
      // Passes 1 to 6 done and no pass 7 to come: the band's rows go now.
      return c->pass >= 7 ? sendTrailingRows(c) : 0;
    }
    default:
      return 0;
  }
}

// ---- the source ----

struct InterlacedRead {
  Stream* stream = nullptr;
  int32_t readSize = 0;
  uint32_t height = 0;
  uint16_t width = 0;
  uint16_t bits = 0;
  uint32_t scale = 0;   // packed pixels: levels spread over 0..255 (grey)
  uint32_t invert = 0;  // packed 1-bit pixels: a set bit becomes 0
  int32_t start = 0;
  int32_t lineCounter = 1;
  int32_t finished = 0;
};

int interlacedSource(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<InterlacedRead*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  while (c->finished == 0) {
    PipeLine* inner = ICL_OpenPipeLine();
    if (inner == nullptr) {
      MSG_LogMsg_Named(kRoutineInterlaced, kMsgNoPipeline, 0, 0, "png_interlace", __LINE__);
      return 0;
    }
    if (FLR_Seek(c->stream, c->start, FLR_SEEK_SET) != c->start) {
      ICL_ClosePipeLine(inner);
      return ICL_FINISHED;
    }
    const int16_t outBits = static_cast<int16_t>(c->bits < 8 ? 8 : c->bits);
    const int opened = TRL_OpenReadDisk(inner, c->stream, c->readSize) | TRL_OpenChunktoLZ77(inner) |
                       TRL_OpenLZ77toRAW(inner) | TRL_OpenFilterLine(inner, c->height, c->width, c->bits, 1) |
                       (c->bits < 8 ? TRL_OpenNBitTo8Bit(inner, c->bits, 0, static_cast<int32_t>(c->scale), c->invert,
                                                         c->width)
                                    : 0) |
                       TRL_OpenA7Deinterlace(inner, pipe, c->height, c->width, &c->lineCounter, outBits, &c->finished);
    if (opened != 0) {
      ICL_ClosePipeLine(inner);
      MSG_LogMsg_Named(kRoutineInterlaced, kMsgNoPipeline, 0, 0, "png_interlace", __LINE__);
      return 0;
    }
    const int32_t before = c->lineCounter;
    const int r = ICL_PoolCopy(inner);
    ICL_ClosePipeLine(inner);
    if (r < 0) return r;
    // A pass over the file that sends nothing more ends the image.
    if (c->finished == 0 && c->lineCounter == before) c->finished = ICL_FINISHED;
  }
  return c->finished;
}

}  // namespace

TARVEX_API int TRL_OpenA7Deinterlace(PipeLine* pipe, PipeLine* outer, uint32_t height, uint16_t width,
                                     int32_t* lineCounter, int16_t bitsPerPixel, int32_t* finished) {
  if (pipe == nullptr || outer == nullptr || lineCounter == nullptr || finished == nullptr || width == 0 ||
      height == 0)
    return -1;
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32 && bitsPerPixel != 48 &&
      bitsPerPixel != 64)
    return -1;
  auto* c = trl::newContext<Deinterlace>();
  if (c == nullptr) return -1;
  c->outer = outer;
  c->height = height;
  c->width = width;
  c->pixelBytes = static_cast<uint32_t>(bitsPerPixel) / 8;
  c->lineCounter = lineCounter;
  c->finished = finished;
  c->rowBytes = c->pixelBytes * width;
  const uint32_t evenRows = (height + 1) / 2;
  const uint32_t fit = static_cast<uint32_t>(std::max<uint64_t>(1, kBandBytes / c->rowBytes));
  c->allEven = fit >= evenRows;
  c->bandFirst = static_cast<uint32_t>(std::max(*lineCounter, 1)) / 2;
  c->bandRows = c->allEven ? evenRows : std::min(fit, evenRows > c->bandFirst ? evenRows - c->bandFirst : 0u);
  c->band = static_cast<uint8_t*>(RMM_CallocName(std::max(c->bandRows, 1u), c->rowBytes, "trl", 0));
  if (c->band == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  seekPass(c, 0);
  return trl::addStage(pipe, deinterlaceStage, c, 0, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenLZ77InterlacedRead(PipeLine* pipe, Stream* stream, uint32_t readSize, uint32_t height,
                                          uint16_t width, uint16_t bitsPerPixel, uint32_t scale, uint32_t invert) {
  // Pixels of 1, 2 or 4 bits are widened to a byte each before the passes
  // are put together; other depths below 8 do not occur in PNG files.
  if (pipe == nullptr || stream == nullptr || width == 0 || height == 0) return -1;
  if (bitsPerPixel < 8 && bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4) return -1;
  auto* c = trl::newContext<InterlacedRead>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->readSize = static_cast<int32_t>(std::min<uint32_t>(readSize, 0x7FFFFFFF));
  c->height = height;
  c->width = width;
  c->bits = bitsPerPixel;
  c->scale = scale;
  c->invert = invert;
  c->start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (c->start < 0) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, interlacedSource, c, 0, ICL_KIND_SOURCE);
}
