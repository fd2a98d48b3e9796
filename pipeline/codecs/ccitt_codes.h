// The code lists of Group 3 and Group 4 facsimile coding (run codes of the
// one-dimensional coding, the two-dimensional mode codes) and the lookup
// tables that the CCITT decoder and coders derive from them at compile time.
// Codes are given as their value right-aligned with their length in bits.
#ifndef TARVEX_CCITT_CODES_H
#define TARVEX_CCITT_CODES_H

#include <array>
#include <cstdint>

namespace tarvex::ccitt {

struct Code {
  uint16_t bits;
  uint8_t length;
};

// Terminating codes, runs 0 to 63.
inline constexpr Code kWhiteTerminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};

inline constexpr Code kBlackTerminating[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},
    {0x03, 5},  {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},
    {0x07, 8},  {0x18, 9},  {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11},
    {0x6C, 11}, {0x37, 11}, {0x28, 11}, {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12},
    {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12}, {0x6A, 12}, {0x6B, 12}, {0xD2, 12},
    {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12}, {0x6C, 12}, {0x6D, 12},
    {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12}, {0x64, 12},
    {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12},
    {0x67, 12},
};

// Make-up codes: entry m is the run 64 x (m + 1), 64 to 2560. The codes from
// 1792 on are the extended make-up codes shared by both colours.
inline constexpr int kMakeupCount = 40;
inline constexpr Code kWhiteMakeup[kMakeupCount] = {
    {0x1B, 5},  {0x12, 5},  {0x17, 6},  {0x37, 7},  {0x36, 8},  {0x37, 8},  {0x64, 8},
    {0x65, 8},  {0x68, 8},  {0x67, 8},  {0xCC, 9},  {0xCD, 9},  {0xD2, 9},  {0xD3, 9},
    {0xD4, 9},  {0xD5, 9},  {0xD6, 9},  {0xD7, 9},  {0xD8, 9},  {0xD9, 9},  {0xDA, 9},
    {0xDB, 9},  {0x98, 9},  {0x99, 9},  {0x9A, 9},  {0x18, 6},  {0x9B, 9},  {0x08, 11},
    {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12},
    {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

inline constexpr Code kBlackMakeup[kMakeupCount] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}, {0x08, 11},
    {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12},
    {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

inline constexpr int kLongestMakeup = 2560;

// End-of-line code: eleven zeros and a one.
inline constexpr Code kEol = {0x001, 12};

// Two-dimensional mode codes.
inline constexpr Code kPass = {0x1, 4};  // 0001
inline constexpr Code kHorizontal = {0x1, 3};  // 001
// Vertical codes indexed by a1 - b1 + 3 (VL3 .. VR3).
inline constexpr Code kVertical[7] = {
    {0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7},
};

// ---- Run lookup: 13-bit window -> run and code length. ----
// An entry holds the code length in bits 12-15 and the run in bits 0-11;
// a run of 64 or more is a make-up code. Entry 0: no run code starts here
// (an end-of-line code, fill, or invalid bits).
inline constexpr int kRunBits = 13;
using RunTable = std::array<uint16_t, 1u << kRunBits>;

constexpr void fillRun(RunTable& t, Code c, int run) {
  const int shift = kRunBits - c.length;
  const uint32_t first = static_cast<uint32_t>(c.bits) << shift;
  const uint32_t count = 1u << shift;
  for (uint32_t i = 0; i < count; ++i)
    t[first + i] = static_cast<uint16_t>((c.length << 12) | run);
}

constexpr RunTable makeRunTable(const Code (&term)[64], const Code (&makeup)[kMakeupCount]) {
  RunTable t{};
  for (int r = 0; r < 64; ++r) fillRun(t, term[r], r);
  for (int m = 0; m < kMakeupCount; ++m) fillRun(t, makeup[m], 64 * (m + 1));
  return t;
}

inline constexpr RunTable kWhiteRuns = makeRunTable(kWhiteTerminating, kWhiteMakeup);
inline constexpr RunTable kBlackRuns = makeRunTable(kBlackTerminating, kBlackMakeup);

// Whole runs from one lookup: a terminating code, or a make-up code and the
// terminating code behind it, when both lie in the 13-bit window. Entries
// as in the run tables (the run may be 64 or more, and the length is both
// codes'); 0 where the run is longer or is not such a run.
constexpr RunTable makeWholeRunTable(const RunTable& runs) {
  RunTable t{};
  constexpr uint32_t mask = (1u << kRunBits) - 1;
  for (uint32_t w = 0; w <= mask; ++w) {
    const uint16_t first = runs[w];
    const int length1 = first >> 12;
    const int run1 = first & 0xFFF;
    if (length1 == 0) continue;
    if (run1 < 64) {
      t[w] = first;
      continue;
    }
    const uint16_t second = runs[(w << length1) & mask];
    const int length2 = second >> 12;
    const int run2 = second & 0xFFF;
    if (length2 == 0 || length1 + length2 > kRunBits || run2 >= 64) continue;
    t[w] = static_cast<uint16_t>((length1 + length2) << 12 | (run1 + run2));
  }
  return t;
}

inline constexpr RunTable kWhiteWholeRuns = makeWholeRunTable(kWhiteRuns);
inline constexpr RunTable kBlackWholeRuns = makeWholeRunTable(kBlackRuns);
// White 128 (10010) and 5 (1100): 9 bits.
static_assert(kWhiteWholeRuns[0b1001011000000] == (9 << 12 | 133));
// Black 1 (010).
static_assert(kBlackWholeRuns[0b0100000000000] == (3 << 12 | 1));

// ---- Horizontal pairs: 11-bit window -> two short runs. ----
// The two runs of a horizontal code are often both short (dithered and
// speckled areas): when the window behind the mode code holds a
// terminating code of the first colour and one of the second colour, one
// lookup finds both. An entry holds the first run in bits 0-5, the second
// in bits 6-11 and the two codes' length in bits 12-15; entry 0: the runs
// are longer, have make-up codes or are not codes, and the run tables
// read them one at a time.
inline constexpr int kPairBits = 11;
using PairTable = std::array<uint16_t, 1u << kPairBits>;

constexpr PairTable makePairTable(const RunTable& first, const RunTable& second) {
  PairTable t{};
  constexpr uint32_t mask = (1u << kPairBits) - 1;
  for (uint32_t w = 0; w < t.size(); ++w) {
    // A code no longer than the bits of the window left is complete, the
    // codes being prefix-free; zeros stand past the window.
    const uint16_t e1 = first[w << (kRunBits - kPairBits)];
    const int l1 = e1 >> 12;
    const int run1 = e1 & 0xFFF;
    if (l1 == 0 || l1 > kPairBits || run1 >= 64) continue;
    const uint32_t rest = (w << l1) & mask;
    const uint16_t e2 = second[rest << (kRunBits - kPairBits)];
    const int l2 = e2 >> 12;
    const int run2 = e2 & 0xFFF;
    if (l2 == 0 || l1 + l2 > kPairBits || run2 >= 64) continue;
    t[w] = static_cast<uint16_t>((l1 + l2) << 12 | run2 << 6 | run1);
  }
  return t;
}

inline constexpr PairTable kWhiteBlackPairs = makePairTable(kWhiteRuns, kBlackRuns);
inline constexpr PairTable kBlackWhitePairs = makePairTable(kBlackRuns, kWhiteRuns);
// 1000 (white 3) 11 (black 2) 0..: 6 bits; 0111 (white 2) then no black code
// in the rest of the window; 010 (black 1) 1000 (white 3).
static_assert(kWhiteBlackPairs[0b10001100000] == (6 << 12 | 2 << 6 | 3));
static_assert(kWhiteBlackPairs[0b01110000000] == 0);
static_assert(kBlackWhitePairs[0b01010000000] == (7 << 12 | 3 << 6 | 1));

// ---- Horizontal entries: the mode code and two short runs at once. ----
// For the usual horizontal code of dense lines (both runs terminating
// codes, neither of length 0) one lookup gives what the line needs: an
// entry holds the first run in bits 0-5, the second in bits 6-11 and the
// bits of the mode code and both run codes in bits 12-15; 0 where the runs
// are longer, have make-up codes, are of length 0 or are not codes: they
// are then read one by one. The table is indexed by the colour of a0
// (black: the upper half) and the eleven bits behind the mode code.
using HorizontalTable = std::array<uint16_t, 2u << kPairBits>;

constexpr HorizontalTable makeHorizontalTable() {
  HorizontalTable t{};
  for (uint32_t black = 0; black < 2; ++black)
    for (uint32_t w = 0; w < (1u << kPairBits); ++w) {
      const uint16_t e = (black != 0 ? kBlackWhitePairs : kWhiteBlackPairs)[w];
      if (e == 0 || (e & 63) == 0 || ((e >> 6) & 63) == 0) continue;
      t[black << kPairBits | w] = static_cast<uint16_t>(e + (kHorizontal.length << 12));
    }
  return t;
}

inline constexpr HorizontalTable kHorizontalPairs = makeHorizontalTable();
// White 3, black 2: 001 1000 11: 9 bits.
static_assert(kHorizontalPairs[0b10001100000] == (9 << 12 | 2 << 6 | 3));
static_assert(kHorizontalPairs[1u << kPairBits | 0b01010000000] == (10 << 12 | 3 << 6 | 1));
// Black 0 (0000110111) then white; white 2 with no black code behind it.
static_assert(kHorizontalPairs[1u << kPairBits | 0b00001101111] == 0);
static_assert(kHorizontalPairs[0b01110000000] == 0);

// ---- Two-dimensional mode lookup: 7-bit window -> mode and code length. ----
enum Mode2D : uint8_t {
  kModeZeros = 0,  // seven zero bits: an end-of-line code, fill, or invalid
  kModeV0 = 1,
  kModeVR1,
  kModeVR2,
  kModeVR3,
  kModeVL1,
  kModeVL2,
  kModeVL3,
  kModePass,
  kModeHorizontal,
  kModeExtension,  // 0000001: uncompressed mode, not supported
};

// A mode, its code length and, for the vertical modes, a1 - b1.
struct ModeEntry {
  uint8_t mode;
  uint8_t length;
  int8_t delta;
};
using ModeTable = std::array<ModeEntry, 128>;

constexpr void fillMode(ModeTable& t, Code c, Mode2D m, int delta = 0) {
  const int shift = 7 - c.length;
  const uint32_t first = static_cast<uint32_t>(c.bits) << shift;
  for (uint32_t i = 0; i < (1u << shift); ++i) t[first + i] = ModeEntry{m, c.length, static_cast<int8_t>(delta)};
}

// The vertical modes are V0 to VL3, one range of the mode numbers.
constexpr bool isVertical(uint8_t mode) { return static_cast<uint8_t>(mode - kModeV0) <= kModeVL3 - kModeV0; }

constexpr ModeTable makeModeTable() {
  ModeTable t{};
  fillMode(t, kVertical[3], kModeV0, 0);
  fillMode(t, kVertical[4], kModeVR1, 1);
  fillMode(t, kVertical[5], kModeVR2, 2);
  fillMode(t, kVertical[6], kModeVR3, 3);
  fillMode(t, kVertical[2], kModeVL1, -1);
  fillMode(t, kVertical[1], kModeVL2, -2);
  fillMode(t, kVertical[0], kModeVL3, -3);
  fillMode(t, kPass, kModePass);
  fillMode(t, kHorizontal, kModeHorizontal);
  fillMode(t, Code{0x01, 7}, kModeExtension);
  t[0] = ModeEntry{kModeZeros, 0, 0};
  return t;
}

inline constexpr ModeTable kModes = makeModeTable();
static_assert(kModes[0x40].mode == kModeV0 && kModes[0x30].delta == 1 && kModes[0x02].delta == -3);

// ---- Code sequences: 12-bit window -> up to four vertical or pass codes. ----
// The codes of dithered and speckled areas are mostly vertical and pass
// codes, so one lookup finds all of them that the next 12 bits hold
// completely. An entry holds their number in bits 0-2, their kinds from
// bit 3 (three bits per code: a1 - b1 + 3 for a vertical code,
// kSequencePass for a pass code), their lengths from bit 15 (three bits per
// code) and the sum of the lengths from bit 27. With number 0 the window
// starts with another code: its mode is in bits 3-6 and its length in bits
// 7-10 (a horizontal code, zeros, or an extension code).
inline constexpr int kSequenceBits = 12;
inline constexpr int kSequenceCodes = 4;
inline constexpr uint32_t kSequencePass = 7;
inline constexpr int kSequenceKindShift = 3;
inline constexpr int kSequenceLengthShift = 15;
inline constexpr int kSequenceTotalShift = 27;
using SequenceTable = std::array<uint32_t, 1u << kSequenceBits>;

constexpr SequenceTable makeSequenceTable() {
  SequenceTable t{};
  for (uint32_t w = 0; w < t.size(); ++w) {
    uint32_t entry = 0;
    int used = 0;
    int count = 0;
    while (count < kSequenceCodes) {
      const int left = kSequenceBits - used;
      // The next seven bits (zeros past the window): a code not longer than
      // the bits left is complete, the codes being prefix-free.
      const uint32_t rest = w & ((1u << left) - 1);
      const uint32_t next7 = left >= 7 ? rest >> (left - 7) : rest << (7 - left);
      const ModeEntry m = kModes[next7];
      const bool pass = m.mode == kModePass;
      if ((!isVertical(m.mode) && !pass) || m.length > left) {
        if (count == 0) entry = static_cast<uint32_t>(m.mode) << 3 | static_cast<uint32_t>(m.length) << 7;
        break;
      }
      const uint32_t kind = pass ? kSequencePass : static_cast<uint32_t>(m.delta + 3);
      entry |= kind << (kSequenceKindShift + 3 * count);
      entry |= static_cast<uint32_t>(m.length) << (kSequenceLengthShift + 3 * count);
      used += m.length;
      ++count;
    }
    if (count > 0) entry |= static_cast<uint32_t>(used) << kSequenceTotalShift;
    t[w] = entry | static_cast<uint32_t>(count);
  }
  return t;
}

inline constexpr SequenceTable kSequences = makeSequenceTable();

// The bits of the first n codes of a sequence entry.
constexpr int sequenceBits(uint32_t entry, int n) {
  int bits = 0;
  for (int k = 0; k < n; ++k) bits += static_cast<int>((entry >> (kSequenceLengthShift + 3 * k)) & 7);
  return bits;
}

// 1 011 010 1 1 0..: V0 VR1 VL1 V0 V0 in the first 12 bits: the first four.
static_assert(kSequences[0b101101011000] ==
              (4u | (3u | 4u << 3 | 2u << 6 | 3u << 9) << kSequenceKindShift |
               (1u | 3u << 3 | 3u << 6 | 1u << 9) << kSequenceLengthShift | 8u << kSequenceTotalShift));
static_assert(sequenceBits(kSequences[0b101101011000], 2) == 4);
// 0001 1 001..: pass, V0, then a horizontal code.
static_assert(kSequences[0b000110010000] ==
              (2u | (7u | 3u << 3) << kSequenceKindShift | (4u | 1u << 3) << kSequenceLengthShift |
               5u << kSequenceTotalShift));
static_assert(kSequences[0b001000000000] == (kModeHorizontal << 3 | 3u << 7));

// ---- Vertical blocks: the sequences of two or more vertical codes only. ----
// For such a sequence an entry holds the codes' a1 - b1 as 16-bit lanes
// (the first code in the low lane), so that the codes are applied as one
// block of four lanes.
using VerticalDeltaTable = std::array<uint64_t, 1u << kSequenceBits>;

constexpr bool isVerticalBlock(uint32_t s) {
  const int count = static_cast<int>(s & 7);
  if (count < 2) return false;
  for (int n = 0; n < count; ++n)
    if (((s >> (kSequenceKindShift + 3 * n)) & 7) == kSequencePass) return false;
  return true;
}

// A sequence of one pass code and one to three vertical codes.
constexpr bool isPassBlock(uint32_t s) {
  const int count = static_cast<int>(s & 7);
  int passes = 0;
  for (int n = 0; n < count; ++n)
    if (((s >> (kSequenceKindShift + 3 * n)) & 7) == kSequencePass) ++passes;
  return count >= 2 && passes == 1;
}

// The lanes hold the vertical codes' a1 - b1 in order, a pass code taking
// no lane.
constexpr VerticalDeltaTable makeVerticalDeltaTable() {
  VerticalDeltaTable t{};
  for (uint32_t w = 0; w < t.size(); ++w) {
    const uint32_t s = kSequences[w];
    if (!isVerticalBlock(s) && !isPassBlock(s)) continue;
    uint64_t lanes = 0;
    int lane = 0;
    for (int n = 0; n < static_cast<int>(s & 7); ++n) {
      const uint32_t kind = (s >> (kSequenceKindShift + 3 * n)) & 7;
      if (kind == kSequencePass) continue;
      const uint16_t delta = static_cast<uint16_t>(static_cast<int>(kind) - 3);
      lanes |= static_cast<uint64_t>(delta) << (16 * lane++);
    }
    t[w] = lanes;
  }
  return t;
}

inline constexpr VerticalDeltaTable kVerticalDeltas = makeVerticalDeltaTable();

// ---- Pass blocks: one pass code among one to three vertical codes. ----
// A pass code only moves a0 to b2 and b1 two entries on, so such a
// sequence is a block too, whose lanes from the pass on read the
// reference two entries further. An entry holds the number of vertical
// codes before the pass in bits 0-1, the number of vertical codes in bits
// 2-3 and kPassBlock; 0 where the sequence is not such a block.
// A sequence of pass codes only (one to three) has an entry of its own:
// their number, without kPassBlock.
inline constexpr uint8_t kPassBlock = 0x80;
using PassBlockTable = std::array<uint8_t, 1u << kSequenceBits>;

constexpr bool isPassesOnly(uint32_t s) {
  const int count = static_cast<int>(s & 7);
  for (int n = 0; n < count; ++n)
    if (((s >> (kSequenceKindShift + 3 * n)) & 7) != kSequencePass) return false;
  return count > 0;
}

constexpr PassBlockTable makePassBlockTable() {
  PassBlockTable t{};
  for (uint32_t w = 0; w < t.size(); ++w) {
    const uint32_t s = kSequences[w];
    if (isPassesOnly(s)) t[w] = static_cast<uint8_t>(s & 7);
    if (!isPassBlock(s)) continue;
    const int count = static_cast<int>(s & 7);
    int before = 0;
    while (((s >> (kSequenceKindShift + 3 * before)) & 7) != kSequencePass) ++before;
    t[w] = static_cast<uint8_t>(kPassBlock | (count - 1) << 2 | before);
  }
  return t;
}

inline constexpr PassBlockTable kPassBlocks = makePassBlockTable();
// Pass, V0, then a horizontal code: one vertical code after the pass.
static_assert(kPassBlocks[0b000110010000] == (kPassBlock | 1 << 2 | 0));
static_assert(kVerticalDeltas[0b000110010000] == 0);
// VR1 (011), pass (0001), VL1 (010), V0 (1): two lanes, then the third.
static_assert(kPassBlocks[0b011000101010] == (kPassBlock | 3 << 2 | 1));
static_assert(kVerticalDeltas[0b011000101010] == (1u | uint64_t{0xFFFF} << 16));
// No pass, two passes, a pass alone: no pass block.
static_assert(kPassBlocks[0b101101011000] == 0);
// Two passes, then a horizontal code; a pass, then a horizontal code.
static_assert(kPassBlocks[0b000100010010] == 2);
static_assert(kPassBlocks[0b000100100000] == 1);

// ---- Block steps: which block step takes a sequence, from one lookup. ----
// An entry is kPassBlocks' entry (pass codes alone: their number; a pass
// block: kPassBlock and its shape), or kVerticalStep for a vertical block
// (its lanes follow from the number of codes), or 0. On dense lines the
// kinds come in no order, so one lookup and as few tests as may be sort
// them.
inline constexpr uint8_t kVerticalStep = 0x40;
using BlockStepTable = std::array<uint8_t, 1u << kSequenceBits>;

constexpr BlockStepTable makeBlockStepTable() {
  BlockStepTable t{};
  for (uint32_t w = 0; w < t.size(); ++w) t[w] = isVerticalBlock(kSequences[w]) ? kVerticalStep : kPassBlocks[w];
  return t;
}

inline constexpr BlockStepTable kBlockSteps = makeBlockStepTable();
// Pass, V0, then a horizontal code; two passes, then a horizontal code.
static_assert(kBlockSteps[0b000110010000] == (kPassBlock | 1 << 2 | 0));
static_assert(kBlockSteps[0b000100010010] == 2);

// V0 VR1 VL1 V0: deltas 0, 1, -1, 0 and all four lanes.
static_assert(kVerticalDeltas[0b101101011000] == (uint64_t{1} << 16 | uint64_t{0xFFFF} << 32));
static_assert(kBlockSteps[0b101101011000] == kVerticalStep);
// VR1 V0, then a horizontal code: a block of two codes.
static_assert(kBlockSteps[0b011100100000] == kVerticalStep);
static_assert((kSequences[0b011100100000] & 7) == 2);
// A pass code in the sequence, or a single code: no block.
static_assert(kBlockSteps[0b000110010000] != kVerticalStep);
static_assert(kBlockSteps[0b100100000000] == 0);

// Every code of the lists is prefix-free within its table: the generated
// tables cover each 13-bit window at most once, which the compiler checks.
constexpr bool runTableIsPrefixFree(const Code (&term)[64], const Code (&makeup)[kMakeupCount]) {
  int covered = 0;
  for (int r = 0; r < 64; ++r) covered += 1 << (kRunBits - term[r].length);
  for (int m = 0; m < kMakeupCount; ++m) covered += 1 << (kRunBits - makeup[m].length);
  const RunTable t = makeRunTable(term, makeup);
  int filled = 0;
  for (uint16_t e : t) filled += e != 0 ? 1 : 0;
  return covered == filled;
}
static_assert(runTableIsPrefixFree(kWhiteTerminating, kWhiteMakeup));
static_assert(runTableIsPrefixFree(kBlackTerminating, kBlackMakeup));
// The white table leaves only the zero prefixes 0000000x.. free, the black
// table only 00000000.. and the unused 0000001.. gap; check a few codes.
static_assert(kWhiteRuns[0x35u << 5] == ((8 << 12) | 0));
static_assert(kBlackRuns[0x3u << 11] == ((2 << 12) | 2));
static_assert(kBlackRuns[0x65u] == ((13 << 12) | 1728));
static_assert(kWhiteRuns[0x1Fu << 1] == ((12 << 12) | 2560));

}  // namespace tarvex::ccitt

#endif
