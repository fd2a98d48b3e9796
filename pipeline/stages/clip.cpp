// Clipping stages: a rectangle cut out of TBL lines or of 8-bit lines (one
// plane or a unit of three), white (or the background byte) where the
// rectangle reaches beyond the image; the columns of a TBL clip moved in
// place; and the byte clips that drop the first or last n bytes of a line.
// The rectangle clips end their branch with 3 once its last line is passed.
#include <algorithm>
#include <vector>

#include "../lines/line_stage.h"

namespace {

constexpr int32_t kToTheEnd = 0x7FFFFFFF;
// At most this many columns are cut out.
constexpr int64_t kMostColumns = 64000;

// The rows and columns shared by both rectangle clips.
struct ClipFrame {
  int64_t xmin = 0;
  int64_t xmax = 0;
  int64_t y0 = 0;  // first line; negative: that many white lines come first
  int64_t y1 = 0;  // last line, inclusive
  uint32_t outWidth = 0;
  int64_t inLength = 0;
  uint32_t inWidth = 0;
  int64_t line = 0;  // input lines seen
  bool toTheEnd = false;
  bool missed = false;       // the rectangle misses the image
  bool missedSent = false;   // its white lines are out
};

// Sets the frame from the rectangle; false for a rectangle that is empty.
bool setFrame(ClipFrame& f, const Mer* rect, uint32_t inputLength, uint16_t inputWidth) {
  if (rect == nullptr) return false;
  int64_t xmin = rect->xmin, xmax = rect->xmax;
  if (xmax < xmin || rect->ymax < rect->ymin) return false;
  if (xmax - xmin > kMostColumns - 1) xmax = xmin + kMostColumns - 1;
  f.xmin = xmin;
  f.xmax = xmax;
  f.y0 = rect->ymin;
  f.y1 = rect->ymax;
  f.outWidth = static_cast<uint32_t>(xmax - xmin + 1);
  f.inLength = inputLength;
  f.inWidth = inputWidth;
  if (rect->ymax == kToTheEnd) {
    f.toTheEnd = true;
    f.inLength = kToTheEnd;
  }
  f.missed = xmax < 0 || static_cast<int64_t>(inputWidth) < xmin;
  return true;
}

int64_t outputLines(const ClipFrame& f) { return f.y1 - f.y0 + 1; }

void reportSize(const ClipFrame& f, uint32_t* outputLength, uint16_t* outputWidth) {
  if (outputLength != nullptr)
    *outputLength = f.toTheEnd ? static_cast<uint32_t>(kToTheEnd) : static_cast<uint32_t>(outputLines(f));
  if (outputWidth != nullptr) *outputWidth = static_cast<uint16_t>(f.outWidth);
}

// What the row logic asks of a data message.
enum class RowStep { kDrop, kFinished, kCut, kFailed };

// The rows of a data message: white lines above the rectangle, lines above
// it dropped, white lines below the image, the end once the rectangle's
// last line is passed. sendWhite(n) sends n white lines (false on a failed
// send, its answer in status).
template <class SendWhite>
RowStep rowStep(ClipFrame& f, int& status, SendWhite&& sendWhite) {
  if (f.missed && !f.toTheEnd) {
    if (!f.missedSent) {
      f.missedSent = true;
      if (!sendWhite(outputLines(f), status)) return RowStep::kFailed;
    }
    return RowStep::kFinished;
  }
  if (f.y0 < 0) {
    const int64_t above = -f.y0;
    f.y0 = 0;
    if (!sendWhite(above, status)) return RowStep::kFailed;
  }
  if (f.line < f.y0) {
    ++f.line;
    return RowStep::kDrop;
  }
  if (f.line >= f.inLength) {
    if (f.line <= f.y1) {
      const int64_t below = f.y1 - f.line + 1;
      f.line = f.y1 + 1;
      if (!sendWhite(below, status)) return RowStep::kFailed;
    }
  }
  if (f.line > f.y1) return RowStep::kFinished;
  ++f.line;
  return RowStep::kCut;
}

// The rows of the end message: white lines still owed above and below.
template <class SendWhite>
int endRows(ClipFrame& f, SendWhite&& sendWhite) {
  int status = 0;
  if (f.missed && !f.toTheEnd) {
    if (!f.missedSent) {
      f.missedSent = true;
      sendWhite(outputLines(f), status);
    }
    return status;
  }
  if (f.y0 < 0) {
    const int64_t above = -f.y0;
    f.y0 = 0;
    if (!sendWhite(above, status)) return status;
  }
  if (f.line < f.y0) f.line = f.y0;
  if (!f.toTheEnd && f.line <= f.y1) {
    const int64_t below = f.y1 - f.line + 1;
    f.line = f.y1 + 1;
    sendWhite(below, status);
  }
  return status;
}

// The end of a clip: the white rows still owed, then the end for the
// children. A child that failed on a white row (a sink that could not
// write) fails the run.
template <class SendWhite>
int finishClip(PipeLine* pipe, ClipFrame& f, SendWhite&& sendWhite) {
  const int status = endRows(f, sendWhite);
  if (status != 0 && status != ICL_FINISHED) return status;
  return ICL_SendMsg(pipe, ICL_MSG_END);
}

// ---- TBL clip ----

struct TblClip {
  ClipFrame frame;
  int64_t first = 0;  // first column, 1-based (may be 0 or below)
  int64_t last = 0;   // last column, 1-based
  bool cutColumns = false;
  uint32_t room = 0;         // transitions a cut line may hold
  std::vector<uint8_t> own;  // the cut line, or a white line
};

// Sends n white lines (four entries output width + 1).
bool sendWhiteTbl(PipeLine* pipe, TblClip* c, int64_t n, int& status) {
  const auto end = static_cast<uint16_t>(c->frame.outWidth + 1);
  for (int64_t i = 0; i < n; ++i) {
    TransBuffer* out = trl::firstOutput(pipe);
    if (out == nullptr) {
      status = ICL_ERROR;
      return false;
    }
    trl::terminateLine(c->own.data(), 0, end, 4);
    out->data = c->own.data();
    out->length = 8;
    status = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (status != 0 && status != ICL_FINISHED) return false;
  }
  return true;
}

// Cuts the line to the columns [first, last]: black runs are cut to the
// rectangle and to the image (white beyond its right edge) and shifted so
// that column first becomes 1.
uint32_t cutLine(const TblClip* c, const TransBuffer* in, uint8_t* out) {
  const int64_t shift = static_cast<int64_t>(c->first) - 1;
  const int64_t stop =
      std::min({c->last + 1, int64_t{c->frame.inWidth} + 1, c->first + int64_t{c->frame.outWidth}});
  const auto end = static_cast<uint16_t>(c->frame.outWidth + 1);
  uint32_t count = 0;
  int64_t previousEnd = -1;
  trl::forEachBlackRun(in, c->frame.inWidth, [&](uint32_t a, uint32_t b) {
    const int64_t from = std::max<int64_t>(a, c->first);
    if (from > c->last) return;
    const int64_t to = std::min<int64_t>(b, stop);
    if (to <= from || count + 2 > c->room) return;
    const int64_t outFrom = from - shift, outTo = to - shift;
    if (outFrom <= previousEnd) {
      // Runs out of order or touching: the earlier run grows.
      if (outTo > previousEnd) {
        trl::setEntry(out, count - 1, static_cast<uint16_t>(outTo));
        previousEnd = outTo;
      }
      return;
    }
    trl::setEntry(out, count++, static_cast<uint16_t>(outFrom));
    trl::setEntry(out, count++, static_cast<uint16_t>(outTo));
    previousEnd = outTo;
  });
  // A run reaching the right edge of the rectangle stays open: the
  // terminators close it.
  if (count > 0 && trl::getEntry(out, count - 1) == end) --count;
  return trl::terminateLine(out, count, end, 4);
}

int tblClipStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TblClip*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  auto white = [pipe, c](int64_t n, int& status) { return sendWhiteTbl(pipe, c, n, status); };
  if (message == ICL_MSG_END) {
    return finishClip(pipe, c->frame, white);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  int status = 0;
  switch (rowStep(c->frame, status, white)) {
    case RowStep::kFailed: return status;
    case RowStep::kFinished: return ICL_FINISHED;
    case RowStep::kDrop: return 0;
    case RowStep::kCut: break;
  }
  TransBuffer* in = trl::firstInput(pipe);
  TransBuffer* out = trl::firstOutput(pipe);
  if (in == nullptr || out == nullptr) return ICL_ERROR;
  if (!c->cutColumns) {
    out->data = in->data;
    out->length = in->length;
  } else {
    out->data = c->own.data();
    out->length = 2 * cutLine(c, in, c->own.data());
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- 8-bit clip ----

struct ByteClip {
  ClipFrame frame;
  uint8_t background = 0;
  uint32_t planes = 1;  // planes of the last unit
};

// Fills the next output buffer of the unit: false when there is none or it
// is too small.
uint8_t* nextPlane(PipeLine* pipe, uint32_t width) {
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  if (out == nullptr || out->capacity < width || out->data == nullptr) return nullptr;
  out->length = width;
  return out->data;
}

bool sendWhiteBytes(PipeLine* pipe, ByteClip* c, int64_t n, int& status) {
  const uint32_t w = c->frame.outWidth;
  for (int64_t i = 0; i < n; ++i) {
    ICL_ResetOutput(pipe);
    for (uint32_t p = 0; p < c->planes; ++p) {
      uint8_t* line = nextPlane(pipe, w);
      if (line == nullptr) {
        status = ICL_ERROR;
        return false;
      }
      std::memset(line, c->background, w);
    }
    status = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (status != 0 && status != ICL_FINISHED) return false;
  }
  return true;
}

void cutBytes(const ByteClip* c, const TransBuffer* in, uint8_t* line) {
  const uint32_t w = c->frame.outWidth;
  const int64_t xmin = c->frame.xmin;
  uint32_t at = 0;
  int64_t from = xmin;
  if (xmin <= 0) {
    at = static_cast<uint32_t>(std::min<int64_t>(-xmin, w));
    std::memset(line, c->background, at);
    from = 0;
  }
  if (from < in->length) {
    const auto n = static_cast<uint32_t>(std::min<int64_t>(in->length - from, w - at));
    std::memcpy(line + at, in->data + from, n);
    at += n;
  }
  std::memset(line + at, c->background, w - at);
}

int byteClipStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ByteClip*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  auto white = [pipe, c](int64_t n, int& status) { return sendWhiteBytes(pipe, c, n, status); };
  if (message == ICL_MSG_END) {
    return finishClip(pipe, c->frame, white);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  // The unit's planes, so that white lines have as many.
  uint32_t planes = 0;
  ICL_ResetInput(pipe);
  while (ICL_GetNextInBuf(pipe) != nullptr) ++planes;
  if (planes == 0) return ICL_ERROR;
  c->planes = std::min<uint32_t>(planes, 3);
  int status = 0;
  switch (rowStep(c->frame, status, white)) {
    case RowStep::kFailed: return status;
    case RowStep::kFinished: return ICL_FINISHED;
    case RowStep::kDrop: return 0;
    case RowStep::kCut: break;
  }
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  for (uint32_t p = 0; p < c->planes; ++p) {
    const TransBuffer* in = ICL_GetNextInBuf(pipe);
    uint8_t* line = nextPlane(pipe, c->frame.outWidth);
    if (in == nullptr || line == nullptr) return ICL_ERROR;
    cutBytes(c, in, line);
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Left and right clips ----

struct ByteCut {
  uint32_t n = 0;
  bool left = false;
};

int byteCutStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ByteCut*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    out->data = in->data;
    out->length = in->length;
    if (in->length > c->n) {
      out->length = in->length - c->n;
      if (c->left) out->data = in->data + c->n;
    }
    return 0;
  });
}

int openByteCut(PipeLine* pipe, int32_t n, bool left) {
  if (pipe == nullptr) return -1;
  if (n < 1) return 0;
  auto* c = trl::newContext<ByteCut>();
  if (c == nullptr) return -1;
  c->n = static_cast<uint32_t>(n);
  c->left = left;
  return trl::addStage(pipe, byteCutStage, c, 0, ICL_KIND_FILTER);
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenClip(PipeLine* pipe, const Mer* rect, uint32_t inputLength, uint16_t inputWidth,
                            uint32_t* outputLength, uint16_t* outputWidth) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<TblClip>();
  if (c == nullptr) return -1;
  if (!setFrame(c->frame, rect, inputLength, inputWidth)) {
    trl::freeContext(c);
    return -1;
  }
  c->first = c->frame.xmin + 1;
  c->last = c->frame.xmax + 1;
  c->cutColumns = !(c->frame.xmin == 0 && c->frame.xmax + 1 == inputWidth);
  // A cut line's runs are disjoint within [1, output width + 1].
  c->room = std::min<uint32_t>(c->frame.outWidth + 2, TRL_TBL_MAX_TRANSITIONS);
  c->own.assign(2 * (size_t{c->room} + 8), 0);
  reportSize(c->frame, outputLength, outputWidth);
  return trl::addStage(pipe, tblClipStage, c, 0, ICL_KIND_FILTER3);
}

TARVEX_API int TRL_OpenClip8Bit(PipeLine* pipe, const Mer* rect, uint32_t inputLength, uint16_t inputWidth,
                                uint32_t* outputLength, uint16_t* outputWidth, uint8_t background) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<ByteClip>();
  if (c == nullptr) return -1;
  if (!setFrame(c->frame, rect, inputLength, inputWidth)) {
    trl::freeContext(c);
    return -1;
  }
  c->background = background;
  reportSize(c->frame, outputLength, outputWidth);
  return trl::addStage(pipe, byteClipStage, c, c->frame.outWidth + 10, ICL_KIND_FILTER3);
}

TARVEX_API int TRL_ModifyClip(Trans* node, const Mer* rect) {
  if (node == nullptr || rect == nullptr || node->context == nullptr) return -1;
  if (node->function != tblClipStage && node->savedFunction != tblClipStage) return -1;
  auto* c = static_cast<TblClip*>(node->context);
  c->frame.xmin = rect->xmin;
  c->frame.xmax = rect->xmax;
  c->first = int64_t{rect->xmin} + 1;
  c->last = int64_t{rect->xmax} + 1;
  c->cutColumns = true;
  return 0;
}

TARVEX_API int TRL_OpenClipLeft(PipeLine* pipe, int32_t n) { return openByteCut(pipe, n, true); }

TARVEX_API int TRL_OpenClipRight(PipeLine* pipe, int32_t n) { return openByteCut(pipe, n, false); }

}  // extern "C"
