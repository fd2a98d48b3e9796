// Reading interlaced PNG images in image order, band by band. The
// deinterlacer gathers a band of even rows from Adam7 passes 1 to 6 and
// sends them, each followed by its odd row from pass 7, into the outer
// pipeline. The source runs one inner pipeline per band: the band's lines
// of every pass, for 1, 2 and 4 bits a pixel widened to a byte a pixel,
// then the deinterlacer. A band does not decode the file from its start:
// every pass has a reader of its own (the file's IDAT chunks, the inflater,
// the filters) that carries on where the band before stopped; the readers
// are copies of one reader taken where each pass starts.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../codecs/inflate.h"
#include "../engine/trl_stage.h"
#include "png_filters.h"
#include "runlength_common.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace {

// The band buffer of even rows holds at most this many bytes.
constexpr uint64_t kBandBytes = 1048576;
constexpr int kRoutineInterlaced = 2601;
// Scanlines longer than this are refused, as by the scanline stage.
constexpr uint64_t kMaxLine = 64000;

struct Pass {
  uint32_t column, columnStep, evenRow, evenRowStep;  // rows counted in even rows (pass 7: odd rows)
};
constexpr Pass kPasses[7] = {{0, 8, 0, 4}, {4, 8, 0, 4}, {0, 4, 2, 4}, {2, 4, 0, 2},
                             {0, 2, 1, 2}, {1, 2, 0, 1}, {0, 1, 0, 1}};

// The band of even rows that starts at even row lineCounter / 2: all even
// rows when they fit in kBandBytes, else as many as fit.
struct Band {
  uint32_t first = 0;
  uint32_t rows = 0;
  bool allEven = false;
};

Band bandAt(uint32_t height, uint32_t rowBytes, int32_t lineCounter) {
  Band b;
  const uint32_t evenRows = (height + 1) / 2;
  const uint32_t fit = static_cast<uint32_t>(std::max<uint64_t>(1, kBandBytes / rowBytes));
  b.allEven = fit >= evenRows;
  b.first = static_cast<uint32_t>(std::max(lineCounter, 1)) / 2;
  b.rows = b.allEven ? evenRows : std::min(fit, evenRows > b.first ? evenRows - b.first : 0u);
  return b;
}

// The lines of a pass whose rows lie in [from, to): the first one's row
// (in even rows, pass 7 in odd rows) and their number.
struct RowSpan {
  uint32_t first = 0;
  uint32_t count = 0;
};

RowSpan passRows(int pass, uint32_t width, uint32_t height, uint32_t from, uint32_t to) {
  RowSpan s;
  const Pass& p = kPasses[pass];
  if (width <= p.column) return s;
  const uint32_t total = pass == 6 ? height / 2 : (height + 1) / 2;
  to = std::min(to, total);
  s.first = from <= p.evenRow ? p.evenRow : p.evenRow + (from - p.evenRow + p.evenRowStep - 1) / p.evenRowStep * p.evenRowStep;
  s.count = s.first < to ? (to - 1 - s.first) / p.evenRowStep + 1 : 0;
  return s;
}

uint32_t passPixels(int pass, uint32_t width) {
  const Pass& p = kPasses[pass];
  return width > p.column ? (width - p.column + p.columnStep - 1) / p.columnStep : 0;
}

// ---- the deinterlacer ----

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
  bool bandLinesOnly = false;      // only the lines of the band's rows arrive
  int pass = 0;
  uint32_t passRow = 0;            // even (or, pass 7, odd) row index of the next line
  uint32_t passLeft = 0;           // lines of the pass still to come
  bool done = false;
  uint8_t* band = nullptr;

  ~Deinterlace() { RMM_Free(band); }
};

// Moves to the next pass at or after `pass` that has lines to come: all its
// lines, or those of the band's rows.
void seekPass(Deinterlace* c, int pass) {
  const uint32_t from = c->bandLinesOnly ? c->bandFirst : 0;
  const uint32_t to = c->bandLinesOnly ? c->bandFirst + c->bandRows : UINT32_MAX;
  for (; pass < 7; ++pass) {
    const RowSpan s = passRows(pass, c->width, c->height, from, to);
    if (s.count == 0) continue;
    c->pass = pass;
    c->passRow = s.first;
    c->passLeft = s.count;
    return;
  }
  c->pass = 7;
  c->passRow = 0;
  c->passLeft = 0;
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

// The image or the band is complete: the source stops or goes on.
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

// Puts the pixels of a pass line at their columns of a band row.
template <uint32_t N>
void scatter(uint8_t* row, const uint8_t* line, uint32_t pixels, uint32_t column, uint32_t step) {
  uint8_t* d = row + static_cast<size_t>(column) * N;
  const size_t stride = static_cast<size_t>(step) * N;
  for (uint32_t k = 0; k < pixels; ++k, d += stride, line += N) std::memcpy(d, line, N);
}

void scatterLine(const Deinterlace* c, uint8_t* row, const uint8_t* line, uint32_t pixels, const Pass& p) {
  switch (c->pixelBytes) {
    case 1: scatter<1>(row, line, pixels, p.column, p.columnStep); break;
    case 2: scatter<2>(row, line, pixels, p.column, p.columnStep); break;
    case 3: scatter<3>(row, line, pixels, p.column, p.columnStep); break;
    case 4: scatter<4>(row, line, pixels, p.column, p.columnStep); break;
    case 6: scatter<6>(row, line, pixels, p.column, p.columnStep); break;
    default: scatter<8>(row, line, pixels, p.column, p.columnStep); break;
  }
}

int takeLine(Deinterlace* c, const TransBuffer* in) {
  if (c->pass >= 7) return 0;
  const Pass& p = kPasses[c->pass];
  const uint32_t row = c->passRow;
  c->passRow += p.evenRowStep;
  const bool lastOfPass = --c->passLeft == 0;
  if (c->pass < 6) {
    if (row >= c->bandFirst && row < c->bandFirst + c->bandRows) {
      uint8_t* dst = c->band + static_cast<size_t>(row - c->bandFirst) * c->rowBytes;
      const uint32_t pixels = std::min(passPixels(c->pass, c->width), in->length / c->pixelBytes);
      scatterLine(c, dst, in->data, pixels, p);
    }
    if (lastOfPass) seekPass(c, c->pass + 1);
    return 0;
  }
  // Pass 7: odd row `row` lies below even row `row`.
  if (lastOfPass) c->pass = 7;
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

int openDeinterlace(PipeLine* pipe, PipeLine* outer, uint32_t height, uint16_t width, int32_t* lineCounter,
                    int16_t bitsPerPixel, int32_t* finished, bool bandLinesOnly) {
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
  const Band b = bandAt(height, c->rowBytes, *lineCounter);
  c->allEven = b.allEven;
  c->bandFirst = b.first;
  c->bandRows = b.rows;
  c->bandLinesOnly = bandLinesOnly;
  c->band = static_cast<uint8_t*>(RMM_CallocName(std::max(c->bandRows, 1u), c->rowBytes, "trl", 0));
  if (c->band == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  seekPass(c, 0);
  return trl::addStage(pipe, deinterlaceStage, c, 0, ICL_KIND_SINK);
}

// ---- the pass readers ----

// The decompressed image data of the file from a position on: reads the
// file by itself (seek, then read), takes the data of the IDAT chunks (CRCs
// unchecked; another chunk ends the data) and inflates them. A copy goes
// on from the same point on its own.
class DataReader {
 public:
  static constexpr uint32_t kInput = 32768;

  bool open(Stream* stream, int64_t start, int32_t limit) {
    stream_ = stream;
    next_ = start;
    left_ = limit < 1 ? INT64_MAX : limit;
    input_.assign(kInput, 0);
    return inflater_.ok();
  }

  bool copyFrom(const DataReader& o) {
    if (!inflater_.copyFrom(o.inflater_)) return false;
    stream_ = o.stream_;
    input_ = o.input_;
    at_ = o.at_;
    end_ = o.end_;
    next_ = o.next_;
    left_ = o.left_;
    std::memcpy(header_, o.header_, sizeof header_);
    want_ = o.want_;
    gathered_ = o.gathered_;
    remaining_ = o.remaining_;
    outAt_ = o.outAt_;
    outLeft_ = o.outLeft_;
    ended_ = o.ended_;
    dataEnded_ = o.dataEnded_;
    return true;
  }

  // Copies (dst null: skips) up to n decompressed bytes; answers how many,
  // fewer only where the data end.
  uint32_t pull(uint8_t* dst, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
      if (outLeft_ == 0 && !produce()) break;
      const uint32_t k = std::min(n - done, outLeft_);
      if (dst != nullptr) std::memcpy(dst + done, inflater_.window() + outAt_, k);
      outAt_ += k;
      outLeft_ -= k;
      done += k;
    }
    return done;
  }

 private:
  // Inflates until output waits; false when the data have ended.
  bool produce() {
    using tarvex::inflate::Result;
    while (outLeft_ == 0) {
      if (ended_) return false;
      Result r;
      if (dataEnded_) {
        // No input is left, but the inflater may still hold output, and
        // bits of the stream's last codes: it runs on an empty piece until
        // it has given all it can.
        const uint8_t* none = input_.data();
        r = inflater_.run(&none, none);
        if (r == Result::kNeedInput) r = Result::kBadData;
      } else {
        if (at_ == end_ && !refill()) {
          dataEnded_ = true;
          continue;
        }
        if (remaining_ == 0) {
          gatherHeader();
          continue;
        }
        const uint8_t* p = input_.data() + at_;
        const uint8_t* const e = p + std::min<uint64_t>(remaining_, end_ - at_);
        r = inflater_.run(&p, e);
        const uint32_t used = static_cast<uint32_t>(p - (input_.data() + at_));
        at_ += used;
        remaining_ -= used;
      }
      if (r == Result::kUnitReady) {
        outAt_ = static_cast<uint32_t>(inflater_.takeUnit() - inflater_.window());
        outLeft_ = tarvex::inflate::Inflater::kUnit;
      } else if (r == Result::kEnd) {
        uint32_t n = 0;
        outAt_ = static_cast<uint32_t>(inflater_.takeRest(&n) - inflater_.window());
        outLeft_ = n;
        ended_ = true;
      } else if (r == Result::kBadData) {
        ended_ = true;
      }
    }
    return true;
  }

  // Takes the bytes of the next chunk header (the previous chunk's CRC
  // first, after the first chunk).
  void gatherHeader() {
    const uint32_t n = std::min(want_ - gathered_, end_ - at_);
    std::memcpy(header_ + gathered_, input_.data() + at_, n);
    gathered_ += n;
    at_ += n;
    if (gathered_ < want_) return;
    const uint8_t* h = header_ + (want_ - 8);
    gathered_ = 0;
    want_ = 12;
    if (std::memcmp(h + 4, "IDAT", 4) != 0) {
      dataEnded_ = true;
      at_ = end_;
      return;
    }
    remaining_ = (static_cast<uint32_t>(h[0]) << 24) | (static_cast<uint32_t>(h[1]) << 16) |
                 (static_cast<uint32_t>(h[2]) << 8) | h[3];
  }

  bool refill() {
    if (left_ <= 0 || next_ > INT32_MAX) return false;
    if (FLR_Seek(stream_, static_cast<int32_t>(next_), FLR_SEEK_SET) != next_) return false;
    const int32_t n = FLR_HugeRead(stream_, input_.data(), static_cast<uint32_t>(std::min<int64_t>(kInput, left_)));
    if (n <= 0) return false;
    next_ += n;
    left_ -= n;
    at_ = 0;
    end_ = static_cast<uint32_t>(n);
    return true;
  }

  Stream* stream_ = nullptr;
  std::vector<uint8_t> input_;
  uint32_t at_ = 0, end_ = 0;  // unread input
  int64_t next_ = 0;           // file position of the next read
  int64_t left_ = 0;           // bytes the read size still allows
  uint8_t header_[12] = {};
  uint32_t want_ = 8;          // header bytes: 8 for the first chunk, then 12
  uint32_t gathered_ = 0;
  uint32_t remaining_ = 0;     // data bytes of the current IDAT chunk
  tarvex::inflate::Inflater inflater_;
  uint32_t outAt_ = 0, outLeft_ = 0;  // output waiting in the inflater's window
  bool dataEnded_ = false;            // no more image data: the IDAT chunks or the file ended
  bool ended_ = false;                // the inflater has given all it will
};

// The reconstructed lines of one pass, read on from its reader.
struct PassCursor {
  DataReader* reader = nullptr;
  uint32_t lineBytes = 0;
  uint32_t pixelOffset = 1;  // filter distance: the bytes of a whole pixel
  uint32_t taken = 0;        // lines of the pass read so far
  std::vector<uint8_t> raw, previous, current;

  void start(DataReader* r, uint32_t bytes, uint32_t offset) {
    reader = r;
    lineBytes = bytes;
    pixelOffset = offset;
    taken = 0;
    raw.assign(bytes + 1, 0);
    previous.assign(bytes, 0);
    current.assign(bytes, 0);
  }

  // The next line, or null when the data end.
  const uint8_t* next() {
    if (reader == nullptr || reader->pull(raw.data(), lineBytes + 1) != lineBytes + 1) return nullptr;
    tarvex::png::unfilter(raw[0], raw.data() + 1, previous.data(), current.data(), lineBytes, pixelOffset);
    std::swap(previous, current);
    ++taken;
    return previous.data();
  }
};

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
  bool prepared = false;
  bool dataEnded = false;
  std::vector<std::unique_ptr<DataReader>> readers;
  PassCursor cursors[7];
};

uint32_t outputRowBytes(const InterlacedRead* c) {
  return static_cast<uint32_t>(std::max<uint16_t>(c->bits, 8)) / 8 * c->width;
}

uint32_t passLineBytes(const InterlacedRead* c, int pass) {
  return static_cast<uint32_t>((static_cast<uint64_t>(passPixels(pass, c->width)) * c->bits + 7) / 8);
}

// Sets up a reader for every pass. When all even rows fit in one band the
// passes are read one after the other by one reader; otherwise one reader
// skips through the data and leaves a copy of itself where each pass starts.
bool prepareReaders(InterlacedRead* c) {
  auto first = std::make_unique<DataReader>();
  if (!first->open(c->stream, c->start, c->readSize)) return false;
  const uint32_t offset = std::max<uint32_t>(1, c->bits / 8);
  const bool oneBand = bandAt(c->height, outputRowBytes(c), 1).allEven;
  int lastPass = -1;
  for (int p = 0; p < 7; ++p)
    if (passRows(p, c->width, c->height, 0, UINT32_MAX).count > 0) lastPass = p;
  DataReader* sweep = first.get();
  c->readers.push_back(std::move(first));
  for (int p = 0; p <= lastPass; ++p) {
    const uint32_t lines = passRows(p, c->width, c->height, 0, UINT32_MAX).count;
    if (lines == 0) continue;
    const uint32_t bytes = passLineBytes(c, p);
    if (oneBand || p == lastPass) {
      c->cursors[p].start(sweep, bytes, offset);
      continue;
    }
    auto copy = std::make_unique<DataReader>();
    if (!copy->copyFrom(*sweep)) return false;
    c->cursors[p].start(copy.get(), bytes, offset);
    c->readers.push_back(std::move(copy));
    // Past this pass to the start of the next one.
    for (uint32_t k = 0; k < lines; ++k)
      if (sweep->pull(nullptr, bytes + 1) != bytes + 1) break;
  }
  return true;
}

// The inner pipeline's source: the band's lines of every pass in order.
struct PassLines {
  InterlacedRead* owner = nullptr;
  Band band;
};

int passLinesSource(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<PassLines*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, s);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  InterlacedRead* c = s->owner;
  for (int p = 0; p < 7; ++p) {
    const RowSpan span = passRows(p, c->width, c->height, s->band.first, s->band.first + s->band.rows);
    if (span.count == 0) continue;
    PassCursor& cursor = c->cursors[p];
    // Lines before the band were read by the bands before it; a reader
    // cannot go back.
    const uint32_t index = (span.first - kPasses[p].evenRow) / kPasses[p].evenRowStep;
    if (cursor.taken > index) {
      c->dataEnded = true;
      return ICL_FINISHED;
    }
    bool ended = false;
    while (cursor.taken < index && !ended) ended = cursor.next() == nullptr;
    for (uint32_t k = 0; k < span.count && !ended; ++k) {
      const uint8_t* line = cursor.next();
      if (line == nullptr) {
        ended = true;
        break;
      }
      const int r = tarvex::rl::sendBytes(pipe, const_cast<uint8_t*>(line), cursor.lineBytes);
      if (r == ICL_FINISHED) return ICL_FINISHED;
      if (r != 0) return r;
    }
    if (ended) c->dataEnded = true;
  }
  return ICL_FINISHED;
}

int interlacedSource(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<InterlacedRead*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->finished == 0 && !c->prepared) {
    c->prepared = true;
    if (FLR_Seek(c->stream, c->start, FLR_SEEK_SET) != c->start) return ICL_FINISHED;
    const uint64_t line = (static_cast<uint64_t>(c->width) * c->bits + 7) / 8;
    if (line > kMaxLine || !prepareReaders(c)) {
      MSG_LogMsg_Named(kRoutineInterlaced, MSG_PIPE_BUILD_FAILED, 0, 0, "png_interlace", __LINE__);
      c->finished = ICL_FINISHED;  // nothing to read: the next message ends the image
      return 0;
    }
  }
  while (c->finished == 0) {
    PipeLine* inner = ICL_OpenPipeLine();
    auto* lines = inner != nullptr ? trl::newContext<PassLines>() : nullptr;
    if (lines == nullptr) {
      if (inner != nullptr) ICL_ClosePipeLine(inner);
      MSG_LogMsg_Named(kRoutineInterlaced, MSG_PIPE_BUILD_FAILED, 0, 0, "png_interlace", __LINE__);
      return 0;
    }
    lines->owner = c;
    lines->band = bandAt(c->height, outputRowBytes(c), c->lineCounter);
    const int16_t outBits = static_cast<int16_t>(c->bits < 8 ? 8 : c->bits);
    int opened = trl::addStage(inner, passLinesSource, lines, 0, ICL_KIND_SOURCE);
    if (opened == 0 && c->bits < 8)
      opened = TRL_OpenNBitTo8Bit(inner, c->bits, 0, static_cast<int32_t>(c->scale), c->invert, c->width);
    if (opened == 0)
      opened = openDeinterlace(inner, pipe, c->height, c->width, &c->lineCounter, outBits, &c->finished, true);
    if (opened != 0) {
      ICL_ClosePipeLine(inner);
      MSG_LogMsg_Named(kRoutineInterlaced, MSG_PIPE_BUILD_FAILED, 0, 0, "png_interlace", __LINE__);
      return 0;
    }
    const int32_t before = c->lineCounter;
    const int r = ICL_PoolCopy(inner);
    ICL_ClosePipeLine(inner);
    if (r < 0) return r;
    // A band that sends nothing more, or data that ended, end the image.
    if (c->finished == 0 && (c->dataEnded || c->lineCounter == before)) c->finished = ICL_FINISHED;
  }
  return c->finished;
}

}  // namespace

TARVEX_API int TRL_OpenA7Deinterlace(PipeLine* pipe, PipeLine* outer, uint32_t height, uint16_t width,
                                     int32_t* lineCounter, int16_t bitsPerPixel, int32_t* finished) {
  return openDeinterlace(pipe, outer, height, width, lineCounter, bitsPerPixel, finished, false);
}

TARVEX_API int TRL_OpenLZ77InterlacedRead(PipeLine* pipe, Stream* stream, uint32_t readSize, uint32_t height,
                                          uint16_t width, uint16_t bitsPerPixel, uint32_t scale, uint32_t invert) {
  // Pixels of 1, 2 or 4 bits are widened to a byte each before the passes
  // are put together; other depths below 8 do not occur in PNG files.
  if (pipe == nullptr || stream == nullptr || width == 0 || height == 0) return -1;
  switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: case 64:
      break;
    default:
      return -1;
  }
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
