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
#include <vector>

#include "tarvex22.h"
#include "tarvex_alloc.h"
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

// The lines of one band of tiles held in memory, for when the tile
// decoder's only child is the tile-combining stage: the decoder then
// combines the band itself on that stage's behalf, and the records above
// are never written nor read. Each tile adds the same number of lines; line
// k of tile t is slot k * tiles + t, so that combining reads the slots in
// order. White lines of up to kWhite entries of tiles of the full tile
// width all point at one white line at offset 0 and are marked white.
struct TileBand {
  static constexpr int kWhite = 8;
  struct Slot {
    uint32_t at;     // first entry
    uint16_t count;  // entries
    uint16_t white;  // the terminator of a white line, else 0
  };
  int lines = 0;  // lines per tile
  size_t tiles = 0;
  size_t tileCount = 0;  // tiles of the band
  std::vector<Slot> slots;
  std::vector<uint8_t> allWhite;  // per tile: every line white
  std::vector<uint16_t> entries;
  size_t used = 0;  // entries in use
  int white = 0;    // the entries of the white line: tile width + 1

  // Starts a band of tiles of the given width; false when memory runs out.
  bool begin(size_t tileCount, int linesPerTile, int tileWidth) {
    lines = linesPerTile;
    tiles = 0;
    this->tileCount = tileCount;
    const size_t n = tileCount * static_cast<size_t>(linesPerTile);
    const size_t pool = kWhite + n * 8;
    if (!tarvex::allocates([&] {
          if (slots.size() < n) slots.resize(n);
          if (allWhite.size() < tileCount) allWhite.resize(tileCount);
          if (entries.size() < pool) entries.resize(pool);
        }))
      return false;
    white = tileWidth + 1;
    for (int i = 0; i < kWhite; ++i) entries[static_cast<size_t>(i)] = static_cast<uint16_t>(white);
    used = kWhite;
    return true;
  }
};

// Writes the lines of one tile into a band, with the interface and the
// limits of TileRecordWriter: a line that no record block could hold is
// refused the same way.
class TileBandWriter {
 public:
  TileBandWriter(TileBand& band, int tileWidth, size_t blockBytes)
      : band_(band), w1_(tileWidth + 1), blockBytes_(blockBytes) {}

  bool beginTile() {
    next_ = band_.tiles;
    end_ = band_.tiles + band_.tileCount * static_cast<size_t>(band_.lines);
    white_ = true;
    return band_.tiles < band_.tileCount;
  }

  bool add(const uint16_t* entries, int n) {
    const size_t bytes = 8 + static_cast<size_t>(n) * 2;
    const size_t length = (bytes + 3) & ~size_t{3};
    if (kTileBlockHeader + length + 4 > blockBytes_ || next_ >= end_ || n < 1 || n > 65535) return false;
    TileBand::Slot& slot = band_.slots[next_];
    next_ += band_.tileCount;
    slot.count = static_cast<uint16_t>(n);
    if (entries[0] >= w1_ && w1_ == band_.white && n <= TileBand::kWhite) {
      slot.at = 0;
      slot.white = static_cast<uint16_t>(w1_);
      return true;
    }
    slot.white = 0;
    white_ = false;
    const size_t need = band_.used + static_cast<size_t>(n) + 8;
    if (need > band_.entries.size() &&
        !tarvex::allocates([&] { band_.entries.resize(std::max(need, 2 * band_.entries.size())); }))
      return false;
    uint16_t* p = band_.entries.data() + band_.used;
    if (n <= 8) {
      std::memcpy(p, entries, 16);
    } else {
      std::memcpy(p, entries, static_cast<size_t>(n) * 2);
    }
    slot.at = static_cast<uint32_t>(band_.used);
    band_.used += static_cast<size_t>(n);
    return true;
  }

  // The tile is complete when it holds a line for each line of the band.
  bool endTile() {
    if (next_ != end_) return false;
    band_.allWhite[band_.tiles++] = white_ ? 1 : 0;
    return true;
  }

 private:
  TileBand& band_;
  int w1_;
  size_t blockBytes_;
  size_t next_ = 0;
  size_t end_ = 0;
  bool white_ = true;
};

// Whether node is the tile-combining stage.
bool isTileCombiner(const Trans* node);

// Combines the band's tiles into full lines and sends each as the
// tile-combining stage comb would (it must be the running stage's only
// child); answers what sending the band to it would have answered.
int combineBandFor(PipeLine* pipe, Trans* comb, const TileBand& band);

}  // namespace tarvex::ccitt

#endif
