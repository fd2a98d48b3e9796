// The bitmap painters: the last stage of a branch that places lines, already
// scaled to the target's pixel grid, into a memory bitmap under one of the
// eight rotation codes. PaintTT takes bilevel TBL lines into a one-bit
// bitmap, Paint8Bit one byte a pixel, Paint24Bit three planes. A line either
// becomes a row (codes 0, 2, 4, 6) or a column (codes 1, 3, 5, 7).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "../engine/trl_stage.h"

namespace {

// Where pixel j of line i lands in a W x H rectangle, by rotation code.
struct Placement {
  int32_t x;
  int32_t y;
};

Placement place(int32_t code, int32_t i, int32_t j, int32_t w, int32_t h) {
  switch (code & 7) {
    case 0: return {j, i};
    case 1: return {i, h - 1 - j};
    case 2: return {w - 1 - j, h - 1 - i};
    case 3: return {w - 1 - i, j};
    case 4: return {w - 1 - j, i};
    case 5: return {i, j};
    case 6: return {j, h - 1 - i};
    default: return {w - 1 - i, h - 1 - j};
  }
}

bool linesAreColumns(int32_t code) { return (code & 1) != 0; }

// A bitmap stored bottom-up gets the code composed with a vertical flip.
int32_t orientedCode(int32_t code, const BitmapDesc* bitmap) {
  if (QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_MODE) != 2) return code;
  return (code & 1) != 0 ? MPL_RotAdd(code, 4) : MPL_RotAdd(code, 6);
}

// The geometry shared by the three painters. The rectangle's first row and
// column are the bitmap's first row and column.
struct Target {
  uint8_t* pixels = nullptr;
  uint32_t rowBytes = 0;
  int32_t code = 0;
  int32_t w = 0;  // rectangle columns
  int32_t h = 0;  // rectangle rows
  int32_t pixelsPerLine = 0;
  int32_t linesExpected = 0;
  int32_t linesReceived = 0;
};

// Fills the target from the rectangle and bitmap; false when the rectangle
// does not fit the bitmap's buffer (no painter writes outside it).
bool setTarget(Target& t, const MplRect* rect, int32_t code, const BitmapDesc* bitmap, int32_t bytesPerPixel) {
  if (rect == nullptr || bitmap == nullptr || bitmap->pixels == nullptr) return false;
  if (code < 0 || code > 7) return false;
  const int64_t w = static_cast<int64_t>(rect->x1) - rect->x0 + 1;
  const int64_t h = static_cast<int64_t>(rect->y1) - rect->y0 + 1;
  if (w < 1 || h < 1 || w > 65535 || w > bitmap->width || h > bitmap->height) return false;
  const int64_t rowBytes = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_ROWBYTES);
  const int64_t needRow = bytesPerPixel == 0 ? (w + 7) / 8 : w * bytesPerPixel;
  if (rowBytes < needRow || rowBytes * h > static_cast<int64_t>(bitmap->bufferBytes)) return false;
  t.pixels = bitmap->pixels;
  t.rowBytes = static_cast<uint32_t>(rowBytes);
  t.code = orientedCode(code, bitmap);
  t.w = static_cast<int32_t>(w);
  t.h = static_cast<int32_t>(h);
  t.pixelsPerLine = linesAreColumns(t.code) ? t.h : t.w;
  t.linesExpected = linesAreColumns(t.code) ? t.w : t.h;
  return true;
}

// Answer after a painted line: 3 with the last line expected.
int countLine(Target& t) {
  ++t.linesReceived;
  return t.linesReceived >= t.linesExpected ? ICL_FINISHED : 0;
}

// ---- TBL to one-bit rows ----

// The transitions of one TBL line as 0-based toggle columns, up to its
// terminator: the first entry past the width or one that does not grow.
template <class Visit>
void forEachToggle(const TransBuffer* in, int32_t w, Visit&& visit) {
  const uint32_t entries = in->length / 2;
  int32_t previous = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    const int32_t e = trl::getEntry(in->data, k);
    if (e > w || e <= previous) break;
    visit(e - 1);
    previous = e;
  }
}

// The bits of pixels lo..hi (0..7, lo <= hi) of one byte.
uint8_t pixelMask(int32_t lo, int32_t hi, bool leftIsBitZero) {
  if (leftIsBitZero) return static_cast<uint8_t>((0xFFu << lo) & (0xFFu >> (7 - hi)));
  return static_cast<uint8_t>((0xFFu >> lo) & (0xFFu << (7 - hi)));
}

// Sets pixels [from, to) of a one-bit row to `on`: the partial bytes at the
// ends by one mask each, the whole bytes between by one fill. Inlined into
// the line loops, where most runs of drawings span a byte or two.
[[gnu::always_inline]] inline void setBits(uint8_t* row, int32_t from, int32_t to, bool on, bool leftIsBitZero) {
  if (to <= from) return;
  const int32_t first = from >> 3;
  const int32_t last = (to - 1) >> 3;
  auto apply = [&](int32_t at, uint8_t mask) {
    if (on)
      row[at] |= mask;
    else
      row[at] &= static_cast<uint8_t>(~mask);
  };
  if (first == last) {
    apply(first, pixelMask(from & 7, (to - 1) & 7, leftIsBitZero));
    return;
  }
  apply(first, pixelMask(from & 7, 7, leftIsBitZero));
  if (last > first + 1) std::memset(row + first + 1, on ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
  apply(last, pixelMask(0, (to - 1) & 7, leftIsBitZero));
}

// Sets pixels [from, to) of a one-bit row to On when they lie within the
// eight bytes from the byte holding pixel `from`, by one 64-bit mask over
// those bytes (no branch on the run's length); false when they do not, or
// when those bytes pass the row's end (rowBytes).
template <bool On, bool LeftIsBitZero>
[[gnu::always_inline]] inline bool setBitsInWord(uint8_t* row, int32_t rowBytes, int32_t from, int32_t to) {
  static_assert(std::endian::native == std::endian::little, "row bytes are loaded little-endian");
  const int32_t first = from >> 3;
  const int32_t end = to - (first << 3);  // 1 .. 64 for a run that fits
  if (end > 64 || first + 8 > rowBytes) return false;
  const int s = from & 7;
  uint64_t mask;
  if constexpr (LeftIsBitZero) {
    // Pixel k of the eight bytes is bit k of their little-endian load.
    mask = (~uint64_t{0} << s) & ~((~uint64_t{0} << 1) << (end - 1));
  } else {
    // Pixel k is bit 63 - k of their big-endian load.
    mask = __builtin_bswap64((~uint64_t{0} >> s) & ~((~uint64_t{0} >> 1) >> (end - 1)));
  }
  uint64_t word;
  std::memcpy(&word, row + first, 8);
  word = On ? (word | mask) : (word & ~mask);
  std::memcpy(row + first, &word, 8);
  return true;
}

template <bool On, bool LeftIsBitZero>
void paintBlackRunsAs(const TransBuffer* in, uint8_t* row, int32_t w) {
  // The entries in pairs: a black run from column a to before column b
  // (1-based), up to the width when the line ends black.
  const uint32_t entries = in->length / 2;
  const int32_t rowBytes = (w + 7) / 8;
  int32_t previous = 0;
  for (uint32_t k = 0; k < entries;) {
    const int32_t a = trl::getEntry(in->data, k);
    if (a > w || a <= previous) break;
    ++k;
    int32_t b = w + 1;
    if (k < entries) {
      const int32_t e = trl::getEntry(in->data, k);
      if (e <= w && e > a) {
        b = e;
        ++k;
      } else {
        k = entries;
      }
    }
    if (!setBitsInWord<On, LeftIsBitZero>(row, rowBytes, a - 1, b - 1)) setBits(row, a - 1, b - 1, On, LeftIsBitZero);
    previous = b;
  }
}

// Paints the black runs of a TBL line into a one-bit row of width w: bits
// of black pixels set to `on`, every other bit left as it is.
void paintBlackRuns(const TransBuffer* in, uint8_t* row, int32_t w, bool on, bool leftIsBitZero) {
  if (on)
    leftIsBitZero ? paintBlackRunsAs<true, true>(in, row, w) : paintBlackRunsAs<true, false>(in, row, w);
  else
    leftIsBitZero ? paintBlackRunsAs<false, true>(in, row, w) : paintBlackRunsAs<false, false>(in, row, w);
}

}  // namespace

// A TBL line to a one-bit row of width w: black where the line is black,
// white elsewhere (also in the padding bits of the last byte). Exported for
// the window painter of scanning.
extern "C" TARVEX_API void trl_TblToRow(const TransBuffer* in, uint8_t* row, int32_t w, int32_t bitOrder,
                                        int32_t whiteIsOne) {
  if (in == nullptr || row == nullptr || w < 1) return;
  const int32_t bytes = (w + 7) / 8;
  std::memset(row, whiteIsOne != 0 ? 0xFF : 0x00, static_cast<size_t>(bytes));
  paintBlackRuns(in, row, w, whiteIsOne == 0, bitOrder == 2);
}

namespace {

// ---- PaintTT ----

struct PaintTT {
  Target t;
  int32_t bitOrder = 1;
  int32_t whiteIsOne = 0;
  // Black is painted over the bitmap's pixels, which are left as they are
  // elsewhere (rows are not cleared to white first).
  bool over = false;
  // Every row of the rectangle is written: a row whose line is empty or
  // never comes is made white (the bitmap need not start white).
  bool wholeRows = false;
  std::array<uint16_t, 14096> mirror{};
};

// The line mirrored within w columns, as a TBL line with three terminators.
TransBuffer mirrorLine(PaintTT* c, const TransBuffer* in) {
  const int32_t w = c->t.w;
  std::array<int32_t, 14096> toggles{};
  size_t n = 0;
  forEachToggle(in, w, [&](int32_t x) {
    if (n < toggles.size() - 8) toggles[n++] = x;
  });
  // Column x toggling in the line is column w - x toggling mirrored (the run
  // [a, b) becomes [w - b, w - a)); a line ending black starts black.
  size_t out = 0;
  if (n % 2 == 1) c->mirror[out++] = 1;
  for (size_t k = n; k-- > 0;) {
    const int32_t m = w - toggles[k];
    if (m >= w) continue;  // a toggle at column 0 ends a mirrored run at w
    c->mirror[out++] = static_cast<uint16_t>(m + 1);
  }
  for (int r = 0; r < 3; ++r) c->mirror[out++] = static_cast<uint16_t>(w + 1);
  TransBuffer b{};
  b.data = reinterpret_cast<uint8_t*>(c->mirror.data());
  b.length = static_cast<uint32_t>(out * 2);
  return b;
}

void paintRow(PaintTT* c, const TransBuffer* in) {
  Target& t = c->t;
  const Placement p = place(t.code, t.linesReceived, 0, t.w, t.h);
  uint8_t* row = t.pixels + static_cast<size_t>(p.y) * t.rowBytes;
  TransBuffer mirrored{};
  if (t.code == 2 || t.code == 4) {
    mirrored = mirrorLine(c, in);
    in = &mirrored;
  }
  if (c->over)
    paintBlackRuns(in, row, t.w, c->whiteIsOne == 0, c->bitOrder == 2);
  else
    trl_TblToRow(in, row, t.w, c->bitOrder, c->whiteIsOne);
}

void paintColumn(PaintTT* c, const TransBuffer* in) {
  Target& t = c->t;
  const int32_t column = place(t.code, t.linesReceived, 0, t.w, t.h).x;
  const uint8_t mask = c->bitOrder == 2 ? static_cast<uint8_t>(1u << (column & 7))
                                        : static_cast<uint8_t>(0x80u >> (column & 7));
  uint8_t* base = t.pixels + column / 8;
  const bool blackIsOne = c->whiteIsOne == 0;
  bool black = false;
  int32_t start = 0;
  auto run = [&](int32_t from, int32_t to) {
    to = std::min(to, t.h);
    for (int32_t j = from; j < to; ++j) {
      const int32_t y = place(t.code, t.linesReceived, j, t.w, t.h).y;
      uint8_t* byte = base + static_cast<size_t>(y) * t.rowBytes;
      if (blackIsOne)
        *byte |= mask;
      else
        *byte &= static_cast<uint8_t>(~mask);
    }
  };
  forEachToggle(in, t.h, [&](int32_t x) {
    if (black) run(start, x);
    black = !black;
    start = x;
  });
  if (black) run(start, t.h);
}

// Row i of the lines (a row of the bitmap under a row code) made white.
void whiteRow(PaintTT* c, int32_t i) {
  Target& t = c->t;
  const Placement p = place(t.code, i, 0, t.w, t.h);
  std::memset(t.pixels + static_cast<size_t>(p.y) * t.rowBytes, c->whiteIsOne != 0 ? 0xFF : 0x00,
              static_cast<size_t>((t.w + 7) / 8));
}

int paintTTStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PaintTT*>(context);
  if (message == ICL_MSG_CLOSE) {
    trl::freeContext(c);
    return 0;
  }
  const bool columns = linesAreColumns(c->t.code);
  if (message == ICL_MSG_END && c->wholeRows && !columns)
    for (int32_t i = c->t.linesReceived; i < c->t.linesExpected; ++i) whiteRow(c, i);
  if (message != ICL_MSG_DATA) return 0;
  if (c->t.linesReceived >= c->t.linesExpected) return ICL_FINISHED;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in != nullptr && in->data != nullptr) {
    if (columns)
      paintColumn(c, in);
    else
      paintRow(c, in);
  } else if (c->wholeRows && !columns) {
    whiteRow(c, c->t.linesReceived);
  }
  return countLine(c->t);
}

// ---- Paint8Bit and Paint24Bit ----

struct PaintBytes {
  Target t;
  int32_t bytesPerPixel = 1;
  int32_t planes = 1;  // 1: one byte a pixel; 3: three planes written B, G, R
};

uint8_t* pixelAt(const PaintBytes* c, int32_t x, int32_t y) {
  return c->t.pixels + static_cast<size_t>(y) * c->t.rowBytes + static_cast<size_t>(x) * c->bytesPerPixel;
}

void paintBytesLine(PaintBytes* c, PipeLine* pipe) {
  std::array<const TransBuffer*, 3> in{};
  ICL_ResetInput(pipe);
  for (int p = 0; p < c->planes; ++p) {
    in[p] = ICL_GetNextInBuf(pipe);
    if (in[p] == nullptr || in[p]->data == nullptr) return;
  }
  const int32_t i = c->t.linesReceived;
  uint32_t count = static_cast<uint32_t>(c->t.pixelsPerLine);
  for (int p = 0; p < c->planes; ++p) count = std::min(count, in[p]->length);
  for (uint32_t j = 0; j < count; ++j) {
    const Placement at = place(c->t.code, i, static_cast<int32_t>(j), c->t.w, c->t.h);
    uint8_t* px = pixelAt(c, at.x, at.y);
    if (c->planes == 1) {
      *px = in[0]->data[j];
    } else {
      px[0] = in[2]->data[j];
      px[1] = in[1]->data[j];
      px[2] = in[0]->data[j];
    }
  }
}

// Lines that never came: their pixels set to 0.
void clearMissing(PaintBytes* c) {
  const int32_t byteCount = c->planes == 1 ? 1 : 3;
  for (int32_t i = c->t.linesReceived; i < c->t.linesExpected; ++i)
    for (int32_t j = 0; j < c->t.pixelsPerLine; ++j) {
      const Placement at = place(c->t.code, i, j, c->t.w, c->t.h);
      std::memset(pixelAt(c, at.x, at.y), 0, static_cast<size_t>(byteCount));
    }
}

int paintBytesStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PaintBytes*>(context);
  switch (message) {
    case ICL_MSG_CLOSE: trl::freeContext(c); return 0;
    case ICL_MSG_END: clearMissing(c); return 0;
    case ICL_MSG_DATA:
      if (c->t.linesReceived >= c->t.linesExpected) return ICL_FINISHED;
      paintBytesLine(c, pipe);
      return countLine(c->t);
    default: return 0;
  }
}

int openBytePainter(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap, int32_t planes) {
  if (pipe == nullptr || rect == nullptr || bitmap == nullptr) return -1;
  const int64_t w = static_cast<int64_t>(rect->x1) - rect->x0 + 1;
  const int64_t h = static_cast<int64_t>(rect->y1) - rect->y0 + 1;
  const int64_t bits = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS);
  if (bitmap->width != w || bitmap->height < h) return -1;
  if (bits < (planes == 1 ? 8 : 24)) return -1;
  auto* c = trl::newContext<PaintBytes>();
  if (c == nullptr) return -1;
  c->planes = planes;
  c->bytesPerPixel = static_cast<int32_t>(bits / 8);
  if (!setTarget(c->t, rect, code, bitmap, c->bytesPerPixel)) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, paintBytesStage, c, 0, ICL_KIND_FILTER3);
}

enum class PaintTTMode { Rows, Over, WholeRows };

int openPaintTT(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap, PaintTTMode mode) {
  if (pipe == nullptr || bitmap == nullptr) return -1;
  if (QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS) != 1) return -1;
  auto* c = trl::newContext<PaintTT>();
  if (c == nullptr) return -1;
  if (!setTarget(c->t, rect, code, bitmap, 0)) {
    trl::freeContext(c);
    return -1;
  }
  c->bitOrder = bitmap->keptValue == 2 ? 2 : 1;
  c->whiteIsOne = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_POLARITY) == 0 ? 1 : 0;
  c->over = mode == PaintTTMode::Over;
  c->wholeRows = mode == PaintTTMode::WholeRows;
  if (!c->over && linesAreColumns(c->t.code)) {
    // Column painting sets black bits only: the bitmap starts white.
    const size_t bytes = static_cast<size_t>(c->t.rowBytes) * static_cast<size_t>(bitmap->height);
    std::memset(bitmap->pixels, c->whiteIsOne != 0 ? 0xFF : 0x00, std::min<size_t>(bytes, bitmap->bufferBytes));
  }
  return trl::addStage(pipe, paintTTStage, c, 0, ICL_KIND_FILTER3);
}

}  // namespace

namespace trl {

int openPaintTTOver(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap) {
  return openPaintTT(pipe, rect, code, bitmap, PaintTTMode::Over);
}

int openPaintTTWhole(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap) {
  return openPaintTT(pipe, rect, code, bitmap, PaintTTMode::WholeRows);
}

}  // namespace trl

extern "C" {

TARVEX_API int TRL_OpenPaintTT(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap) {
  return openPaintTT(pipe, rect, code, bitmap, PaintTTMode::Rows);
}

TARVEX_API int TRL_OpenPaint8Bit(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap) {
  return openBytePainter(pipe, rect, code, bitmap, 1);
}

TARVEX_API int TRL_OpenPaint24Bit(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap) {
  return openBytePainter(pipe, rect, code, bitmap, 3);
}

}  // extern "C"
