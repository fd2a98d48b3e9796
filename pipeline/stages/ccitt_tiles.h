// Per-tile line records, the form in which the tiled CCITT decoder hands a
// band of tiles to the tile-combining stage: per tile a chain of blocks of
// 40000 bytes, each starting with the address of the end of its used part
// and the link to the next block, then records of a 32-bit record length
// (0 ends the tile), two 16-bit entries 1 and, from the ninth byte, the
// tile's TBL line ended by tile width + 1.
#ifndef TARVEX_CCITT_TILES_H
#define TARVEX_CCITT_TILES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../engine/trl_stage.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "tarvex_types.h"

namespace tarvex::ccitt {

inline constexpr size_t kTileBlockBytes = 40000;
inline constexpr size_t kTileBlockHeader = 2 * sizeof(void*);

// The size of a tile's blocks: 40000 bytes, or less when all the records of
// a small tile fit in less (each line at most its transitions, five line
// ends and terminators, a padding entry and the slack of a fixed-size
// copy). A tile that needs more chains further blocks all the same, so a
// small tile costs a small block, not 40000 cleared bytes.
inline size_t tileBlockBytes(int tileWidth, int32_t linesPerTile) {
  const size_t lineBytes = 8 + 2 * (static_cast<size_t>(tileWidth) + 6) + 16;
  const size_t need = kTileBlockHeader + lineBytes * static_cast<size_t>(linesPerTile < 1 ? 1 : linesPerTile) + 4;
  return need < kTileBlockBytes ? need : kTileBlockBytes;
}

inline uint8_t* blockEnd(const uint8_t* block) {
  uint8_t* p;
  std::memcpy(&p, block, sizeof p);
  return p;
}
inline uint8_t* blockNext(const uint8_t* block) {
  uint8_t* p;
  std::memcpy(&p, block + sizeof(void*), sizeof p);
  return p;
}
inline void setBlockEnd(uint8_t* block, uint8_t* end) { std::memcpy(block, &end, sizeof end); }
inline void setBlockNext(uint8_t* block, uint8_t* next) { std::memcpy(block + sizeof(void*), &next, sizeof next); }

// Writes the records of one tile into a chain of blocks that is kept and
// reused from band to band.
class TileRecordWriter {
 public:
  TileRecordWriter(std::vector<uint8_t*>& blocks, int tileWidth, size_t blockBytes)
      : blocks_(blocks), w1_(tileWidth + 1), blockBytes_(blockBytes) {}

  bool beginTile() {
    index_ = 0;
    if (!ensure(0)) return false;
    pos_ = kTileBlockHeader;
    return true;
  }

  // Adds one line of n entries (terminators included).
  bool add(const uint16_t* entries, int n) {
    const size_t bytes = 8 + static_cast<size_t>(n) * 2;
    const size_t length = (bytes + 3) & ~size_t{3};
    // A record that no block of this size can hold is refused.
    if (kTileBlockHeader + length + 4 > blockBytes_) return false;
    if (pos_ + length + 4 > blockBytes_) {
      setBlockEnd(blocks_[index_], blocks_[index_] + pos_);
      if (!ensure(index_ + 1)) return false;
      ++index_;
      pos_ = kTileBlockHeader;
    }
    uint8_t* p = blocks_[index_] + pos_;
    const uint32_t len32 = static_cast<uint32_t>(length);
    const uint16_t one = 1;
    std::memcpy(p, &len32, 4);
    std::memcpy(p + 4, &one, 2);
    std::memcpy(p + 6, &one, 2);
    // Lines of tiles are short: up to eight entries go as two fixed-size
    // copies (the block keeps room for them) instead of a copy of n.
    if (n <= 8 && pos_ + 24 <= blockBytes_) {
      std::memcpy(p + 8, entries, 8);
      std::memcpy(p + 16, entries + 4, 8);
    } else {
      std::memcpy(p + 8, entries, static_cast<size_t>(n) * 2);
    }
    if (length != bytes) {
      const uint16_t pad = static_cast<uint16_t>(w1_);
      std::memcpy(p + bytes, &pad, 2);
    }
    pos_ += length;
    return true;
  }

  // Closes the tile with a record of length 0.
  bool endTile() {
    const uint32_t zero = 0;
    std::memcpy(blocks_[index_] + pos_, &zero, 4);
    pos_ += 4;
    setBlockEnd(blocks_[index_], blocks_[index_] + pos_);
    setBlockNext(blocks_[index_], nullptr);
    return true;
  }

  static uint32_t firstBlockUsed(const uint8_t* block) {
    return static_cast<uint32_t>(blockEnd(block) - block);
  }

 private:
  bool ensure(size_t i) {
    while (blocks_.size() <= i) {
      auto* b = static_cast<uint8_t*>(RMM_CallocName(1, blockBytes_, "trlg4g3", __LINE__));
      if (b == nullptr) return false;
      blocks_.push_back(b);
    }
    if (i > 0) setBlockNext(blocks_[i - 1], blocks_[i]);
    setBlockNext(blocks_[i], nullptr);
    return true;
  }

  std::vector<uint8_t*>& blocks_;
  int w1_;
  size_t blockBytes_;
  size_t index_ = 0;
  size_t pos_ = 0;
};

// Walks the records of one tile.
class TileRecordReader {
 public:
  explicit TileRecordReader(const uint8_t* firstBlock) { enter(firstBlock); }

  // The next line: its entries and their number (terminators included).
  // Answers false when the tile's records are used up.
  bool next(const uint8_t*& entries, int& n) {
    for (int guard = 0; block_ != nullptr && guard < 2; ++guard) {
      if (pos_ + 4 <= end_) {
        uint32_t length;
        std::memcpy(&length, pos_, 4);
        if (length == 0 || length < 8 || pos_ + length > end_) return false;
        entries = pos_ + 8;
        n = static_cast<int>((length - 8) / 2);
        pos_ += length;
        return true;
      }
      enter(blockNext(block_));
    }
    return false;
  }

 private:
  // Starts reading a block (none: the records are used up).
  void enter(const uint8_t* block) {
    block_ = block;
    pos_ = block != nullptr ? block + kTileBlockHeader : nullptr;
    end_ = block != nullptr ? blockEnd(block) : nullptr;
  }

  const uint8_t* block_ = nullptr;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;  // end of the block's used part
};

// One full line being joined from tile lines: the entries written, the
// column offset of the next tile. A joined line holds at most
// TRL_TBL_MAX_TRANSITIONS entries; the buffer e has room for four
// terminators behind them.
struct Joiner {
  static constexpr int kMax = TRL_TBL_MAX_TRANSITIONS;
  uint16_t* e;
  int k = 0;
  int offset = 0;

  // A white line of a tile (the commonest record), term its terminator:
  // the colour goes back to white at the tile's first column if it was
  // black. After it the line is white, so a span of white tiles of c
  // columns in all joins as white(c + 1).
  void white(int term) {
    if ((k & 1) && k < kMax) e[k++] = static_cast<uint16_t>(offset + 1);
    if (k >= kMax && (k & 1)) --k;
    offset += term - 1;
  }
  // A line of n entries of a tile (TBL bytes).
  void line(const uint8_t* raw, int n) {
    const uint16_t term = trl::Entry(raw, static_cast<uint32_t>(n - 1));
    if (trl::Entry(raw, 0) >= term) {
      white(term);
      return;
    }
    int i = 0;
    const bool startsBlack = n > 0 && trl::Entry(raw, 0) == 1 && term > 1;
    if (k & 1) {
      if (startsBlack)
        i = 1;
      else if (k < kMax)
        e[k++] = static_cast<uint16_t>(offset + 1);
    }
    for (; i < n; ++i) {
      const int v = trl::Entry(raw, static_cast<uint32_t>(i));
      if (v >= term) break;
      if (k < kMax) e[k++] = static_cast<uint16_t>(std::min(v + offset, 65535));
    }
    if (k >= kMax && (k & 1)) --k;
    offset += term - 1;
  }
  // The same for a line in memory (aligned entries, the last its
  // terminator). When the line fits below the entry limit and the largest
  // column, the entries go without a check each; the terminator ends the
  // copy. The line must be readable for seven entries past its terminator
  // (the decoder's line buffers are): the entries are copied eight at a
  // time, and the buffer e has room for eight more than a line holds.
  void bandLine(const uint16_t* p, int n) {
    const int term = p[n - 1];
    if (p[0] >= term) {
      white(term);
      return;
    }
    if (k + n + 1 >= kMax || offset + term > 65536) {
      line(reinterpret_cast<const uint8_t*>(p), n);
      return;
    }
    int i = 0;
    if (k & 1) {
      if (p[0] == 1 && term > 1)
        i = 1;
      else
        e[k++] = static_cast<uint16_t>(offset + 1);
    }
#if defined(__SSE2__)
    // Eight entries at a time: all are copied with the offset added, and
    // those below the terminator count (an unsigned comparison, made signed
    // by flipping the top bit). The offset keeps every counted entry below
    // 65536.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i below = _mm_set1_epi16(static_cast<short>(term ^ 0x8000));
    const __m128i add = _mm_set1_epi16(static_cast<short>(offset));
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(e + k), _mm_add_epi16(v, add));
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(_mm_xor_si128(v, flip), below)));
      if (mask != 0xFFFF) {
        k += static_cast<int>(static_cast<unsigned>(__builtin_ctz(~mask)) >> 1);
        break;
      }
      i += 8;
      k += 8;
    }
#else
    for (; p[i] < term; ++i) e[k++] = static_cast<uint16_t>(p[i] + offset);
#endif
    offset += term - 1;
  }
  // Terminators; answers the line's entry count.
  int finish() {
    for (int t = 0; t < 4; ++t) e[k + t] = static_cast<uint16_t>(std::min(offset + 1, 65535));
    return k + 4;
  }
};

// The full lines of one band of tiles, joined as the tiles are decoded, for
// when the tile decoder's only child is the tile-combining stage: the
// decoder then combines the band itself on that stage's behalf, and the
// records above are never written nor read. The tiles come left to right,
// so each tile's line k is joined straight onto full line k. Every tile
// adds its width to every full line, so the column offset of the next tile
// is kept once for the band, and a row's own offset is set only when
// something is joined onto it: a white tile line adds nothing to a row that
// is white at its end, so such rows are not touched at all. White tiles
// are only counted until a tile with lines to join (or the band's end)
// comes, and then join as one span.
struct BandRows {
  int lines = 0;  // lines per tile
  std::vector<Joiner> rows;
  std::unique_ptr<uint16_t[]> entries;
  size_t capacity = 0;  // entries allocated
  int offset = 0;  // column offset of the next tile (white tiles counted aside)
  int whiteColumns = 0;  // columns of white tiles not yet joined
  int blackRows = 0;  // rows that end black: only these change at a white tile line

  // Entries per full line: the most a joined line holds and its
  // terminators, whatever the tiles' lines hold.
  static constexpr size_t kStride = Joiner::kMax + 8;

  // Starts a band; false when memory runs out.
  bool begin(int linesPerTile) {
    lines = linesPerTile;
    const size_t n = kStride * static_cast<size_t>(linesPerTile);
    if (!tarvex::allocates([&] {
          if (rows.size() < static_cast<size_t>(linesPerTile)) rows.resize(static_cast<size_t>(linesPerTile));
          if (capacity < n) {
            entries.reset();
            entries.reset(new uint16_t[n]);
            capacity = n;
          }
        }))
      return false;
    for (int r = 0; r < lines; ++r)
      rows[static_cast<size_t>(r)] = Joiner{entries.get() + kStride * static_cast<size_t>(r)};
    offset = 0;
    whiteColumns = 0;
    blackRows = 0;
    return true;
  }

  // A white tile line of `columns` columns on row j: only a row that is
  // black at its end changes (back to white at the tile's first column).
  void whiteRow(Joiner& j, int columns) {
    if (j.k & 1) {
      j.offset = offset;
      j.white(columns + 1);
      --blackRows;
    }
  }

  // Joins the white tiles counted so far.
  void joinWhite() {
    if (whiteColumns == 0) return;
    for (int r = 0; r < lines && blackRows > 0; ++r) whiteRow(rows[static_cast<size_t>(r)], whiteColumns);
    offset += whiteColumns;
    whiteColumns = 0;
  }

  // Row r, complete: its entries and their count.
  int finish(int r) {
    Joiner& j = rows[static_cast<size_t>(r)];
    j.offset = offset;
    return j.finish();
  }
};

// Writes the lines of one tile into a band's full lines, with the
// interface and the limits of TileRecordWriter: a line that no record
// block could hold is refused the same way.
class BandRowWriter {
 public:
  // most: mostEntries() of the record blocks' size.
  BandRowWriter(BandRows& band, int tileWidth, unsigned most) : band_(band), w1_(tileWidth + 1), most_(most) {}

  bool beginTile() {
    next_ = 0;
    return true;
  }

  // A line of n entries, readable seven entries past its terminator (see
  // Joiner::bandLine).
  bool add(const uint16_t* entries, int n) {
    if (static_cast<unsigned>(n - 1) >= most_ || next_ >= band_.lines) return false;
    if (next_ == 0) band_.joinWhite();
    Joiner& j = band_.rows[static_cast<size_t>(next_++)];
    j.offset = band_.offset;
    const int black = j.k & 1;
    j.bandLine(entries, n);
    band_.blackRows += (j.k & 1) - black;
    return true;
  }

  // The next `count` lines of the tile repeat a line of n entries (as
  // add() would take them).
  bool addRepeats(const uint16_t* entries, int n, int count) {
    if (static_cast<unsigned>(n - 1) >= most_ || count < 1 || count > band_.lines - next_) return false;
    if (next_ == 0) band_.joinWhite();
    Joiner* row = band_.rows.data() + next_;
    int change = 0;
#if defined(__SSE2__)
    // A short line (its entries below the terminator among the first
    // eight) is the same on every row: the entries with the tile's offset
    // added are made once and stored row after row, as bandLine() would
    // copy them. Only whether a row ends black differs: it takes a change
    // back to white at the tile's first column, or (the line starting
    // black there) the line without its first entry.
    const int term = entries[n - 1];
    const int offset = band_.offset;
    if (entries[0] < term && offset + term <= 65536) {
      const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
      const __m128i below = _mm_set1_epi16(static_cast<short>(term ^ 0x8000));
      const __m128i add = _mm_set1_epi16(static_cast<short>(offset));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi16(_mm_xor_si128(v, flip), below)));
      if (mask != 0xFFFF) {
        const int counted = static_cast<int>(static_cast<unsigned>(__builtin_ctz(~mask)) >> 1);
        const __m128i line = _mm_add_epi16(v, add);
        const __m128i fromSecond =
            _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 1)), add);
        const bool startsBlack = entries[0] == 1 && term > 1;
        const uint16_t back = static_cast<uint16_t>(offset + 1);
        const int next = offset + term - 1;
        for (int r = 0; r < count; ++r) {
          Joiner& j = row[r];
          int k = j.k;
          if (k + n + 1 >= Joiner::kMax) {
            j.offset = offset;
            j.bandLine(entries, n);
            change += (j.k & 1) - (k & 1);
            continue;
          }
          if ((k & 1) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(j.e + k), line);
            k += counted;
          } else if (startsBlack) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(j.e + k), fromSecond);
            k += counted - 1;
          } else {
            j.e[k] = back;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(j.e + k + 1), line);
            k += counted + 1;
          }
          change += (k & 1) - (j.k & 1);
          j.k = k;
          j.offset = next;
        }
        band_.blackRows += change;
        next_ += count;
        return true;
      }
    }
#endif
    for (int r = 0; r < count; ++r) {
      Joiner& j = row[r];
      j.offset = band_.offset;
      const int black = j.k & 1;
      j.bandLine(entries, n);
      change += (j.k & 1) - black;
    }
    band_.blackRows += change;
    next_ += count;
    return true;
  }

  // The next `count` lines of the tile are white lines.
  bool addWhiteLines(int count) {
    if (count < 1 || count > band_.lines - next_) return false;
    if (next_ == 0) band_.joinWhite();
    Joiner* row = band_.rows.data() + next_;
    for (int r = 0; r < count && band_.blackRows > 0; ++r) band_.whiteRow(row[r], w1_ - 1);
    next_ += count;
    return true;
  }

  // A tile whose every line is white.
  bool addWhite(int lines) {
    if (lines != band_.lines || next_ != 0) return false;
    band_.whiteColumns += w1_ - 1;
    next_ = lines;
    whole_ = true;
    return true;
  }

  // The tile is complete when it gave a line for each line of the band;
  // the next tile starts at the column after it.
  bool endTile() {
    if (next_ != band_.lines) return false;
    if (!whole_) band_.offset += w1_ - 1;
    return true;
  }

  // The most entries of a line that a record block of blockBytes holds
  // (at most 65535).
  static unsigned mostEntries(size_t blockBytes) {
    if (blockBytes < kTileBlockHeader + 12) return 0;
    // A record of n entries takes 8 + 2n bytes rounded up to 4, and the
    // block keeps 4 bytes for the closing record.
    const size_t room = (blockBytes - kTileBlockHeader - 4) & ~size_t{3};
    return static_cast<unsigned>(std::min<size_t>((room - 8) / 2, 65535));
  }

 private:

  BandRows& band_;
  int w1_;
  unsigned most_;
  int next_ = 0;
  bool whole_ = false;
};

// Whether node is the tile-combining stage.
bool isTileCombiner(const Trans* node);

// Sends one combined line as the tile-combining stage comb would (it must
// be the running stage's only child); answers what that send answered.
// When the stage was ended and detached by it, comb->function is null and
// no further line goes.
int sendCombinedFor(PipeLine* pipe, Trans* comb, const uint16_t* entries, int count);

}  // namespace tarvex::ccitt

#endif
