/* JFIF files (baseline JPEG): the marker segments up to the start of scan
 * are the raw header; the reader gathers the decoding parameters of the
 * frame, quantisation, Huffman, restart and scan segments into a JPEG_PARMS
 * block for the decoding stages, and the writer declares exactly the tables
 * that the encoding stages use. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_jpeg_tables.h"
#include "tarvex_messages.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

using namespace pc;

// Offsets of the JPEG_PARMS block.
constexpr uint32_t kParmsRestart = 0;
// One byte for each of up to three components, so bytes 2 to 4, directly before the scan count.
constexpr uint32_t kParmsQuantSelect = 2;
constexpr uint32_t kParmsScanCount = 5;
constexpr uint32_t kParmsScan = 6;
// A count byte, width and lines in two bytes each, then four bytes per component: 15 + 5 + 3 * 4 =
// 32, where the first quantisation table starts.
constexpr uint32_t kParmsFrame = 15;
// Each table is 64 values of 16 bits, 128 bytes in all.
constexpr uint32_t kParmsQuant[2] = {32, 160};
// A Huffman table takes 16 count bytes and 400 symbols of 16 bits, 816 bytes, so the four tables
// follow one another from 288: 1104, 1920 and 2736.
constexpr uint32_t kParmsDc[2] = {288, 1104};
constexpr uint32_t kParmsAc[2] = {1920, 2736};
constexpr uint32_t kHuffmanSymbols = 400;
// Segments the reader has no use for are dropped from the raw header when their length is above
// this.
constexpr uint32_t kSkippedSegment = 1000;

// The parameter block is the little-endian layout of its Windows structure.
void putParm16(uint8_t* p, uint32_t v) { tarvex::bo::putU16(p, static_cast<uint16_t>(v)); }

// Builds a header: SOI, APP0, DQT, SOF0, DHT and SOS segments. Answers its
// length; out holds at least kLargestHeader bytes.
constexpr uint32_t kLargestHeader = 640;
// Appends to out and counts in at, without a bounds check; the caller must supply a buffer large
// enough for the whole header.
struct Writer {
  uint8_t* out;
  uint32_t at = 0;
  constexpr void byte(uint32_t v) { out[at++] = static_cast<uint8_t>(v); }
  // JPEG stores its 16-bit values high byte first, unlike the parameter block.
  constexpr void word(uint32_t v) {
    byte(v >> 8);
    byte(v);
  }
  constexpr void bytes(const uint8_t* p, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) byte(p[k]);
  }
  // A quantisation table in zigzag order, from the table in natural order.
  constexpr void quantisation(const uint16_t* natural) {
    for (uint32_t k = 0; k < 64; ++k) byte(natural[tarvex::jpeg::kZigzag[k]]);
  }
  constexpr void huffman(uint32_t tableClass, const tarvex::jpeg::StandardTable& t) {
    word(0xFFC4);
    // The length counts its own two bytes, the class byte, the 16 counts and the symbols; twelve
    // symbols give 31.
    word(2 + 1 + 16 + t.symbolCount);
    // The high four bits tell DC (0) from AC (1), the low four give the table number, so 0x11 is
    // AC table 1.
    byte(tableClass);
    bytes(t.counts, 16);
    bytes(t.symbols, t.symbolCount);
  }
};
constexpr uint32_t buildHeader(uint8_t* out, bool colour, uint32_t version, uint32_t xDpi, uint32_t yDpi,
                               uint32_t lines, uint32_t width) {
  Writer w{out};
  w.word(0xFFD8);
  w.word(0xFFE0);
  w.word(16);
  for (uint8_t c : {'J', 'F', 'I', 'F', '\0'}) w.byte(c);
  w.word(version);
  w.byte(1);
  w.word(xDpi);
  w.word(yDpi);
  w.word(0);
  // Table 0 is luminance; grey images have no use for table 1. The length 67 is 2 + 1 + 64.
  for (uint32_t t = 0; t < (colour ? 2u : 1u); ++t) {
    w.word(0xFFDB);
    w.word(67);
    w.byte(t);
    w.quantisation(t == 0 ? tarvex::jpeg::kQuantLuma : tarvex::jpeg::kQuantChroma);
  }
  w.word(0xFFC0);
  w.word(colour ? 17 : 11);
  w.byte(8);
  w.word(lines);
  w.word(width);
  w.byte(colour ? 3 : 1);
  w.byte(1);
  // Colour images sample the first component twice across and once down, against 0x11 for the
  // other two, so chrominance has half the horizontal resolution.
  w.byte(colour ? 0x21 : 0x11);
  w.byte(0);
  if (colour) {
    for (uint8_t c : {2, 0x11, 1, 3, 0x11, 1}) w.byte(c);
  }
  w.huffman(0x00, tarvex::jpeg::kDcLuma);
  w.huffman(0x10, tarvex::jpeg::kAcLuma);
  if (colour) {
    w.huffman(0x01, tarvex::jpeg::kDcChroma);
    w.huffman(0x11, tarvex::jpeg::kAcChroma);
  }
  w.word(0xFFDA);
  w.word(colour ? 12 : 8);
  w.byte(colour ? 3 : 1);
  w.byte(1);
  w.byte(0x00);
  if (colour)
    for (uint8_t c : {2, 0x11, 3, 0x11}) w.byte(c);
  // First and last coefficient and a zero shift: baseline coding sends all 64 coefficients in one
  // scan.
  w.byte(0);
  w.byte(63);
  w.byte(0);
  return w.at;
}

struct JfifTemplate {
  // The exact length of a colour header: 2 + 18 + 138 + 19 + 432 + 14 for SOI, APP0, the two DQT,
  // SOF0, the four DHT and SOS. A change in buildHeader that alters the length must be followed
  // here.
  uint8_t b[623] = {};
  constexpr JfifTemplate() { buildHeader(b, true, 0x0100, 96, 96, 0, 0); }
};
constexpr JfifTemplate kJfif;

// What the segments said.
struct Seen {
  bool frame = false, quant = false, huffman = false;
  bool otherFrame = false;  // a frame of another coding (progressive, lossless, arithmetic)
};

// The start-of-frame markers other than baseline: C1-C3, C5-C7, C9-CB,
// CD-CF (C4, C8 and CC are the Huffman, extension and arithmetic
// conditioning segments).
bool otherFrameMarker(uint8_t m) { return m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

int32_t frameSegment(uint8_t* parms, const uint8_t* p, uint32_t n, RastHeaderInfo& i) {
  if (n < 6) return HEL_ERR_VALUE;
  const uint32_t lines = getU16BE(p + 1), width = getU16BE(p + 3), count = p[5];
  // The block has room for three components. The last test makes sure that all their three-byte
  // entries lie inside the segment.
  if (lines < 1 || width < 1 || count < 1 || count > 3 || n < 6 + 3 * count) return HEL_ERR_VALUE;
  i.height = i.paddedLength = static_cast<int32_t>(lines);
  i.width = i.paddedWidth = static_cast<int32_t>(width);
  uint8_t* f = parms + kParmsFrame;
  f[0] = static_cast<uint8_t>(count);
  // The segment gives lines before width; the block wants width first.
  putParm16(f + 1, width);
  putParm16(f + 3, lines);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* c = p + 6 + 3 * k;
    // The sampling byte is split: 0x21 becomes 2 across and 1 down.
    putParm16(f + 5 + 4 * k, c[1] >> 4);
    putParm16(f + 7 + 4 * k, c[1] & 15);
    parms[kParmsQuantSelect + k] = c[2];
  }
  return 0;
}

int32_t quantSegment(uint8_t* parms, const uint8_t* p, uint32_t n) {
  // One segment may carry several tables: 130 data bytes hold two 8-bit tables of 65 bytes each.
  for (uint32_t at = 0; at < n;) {
    // The block has two slots, so any table number other than 0 goes to the second. Values stay in
    // the zigzag order of the file and are widened to 16 bits.
    const uint32_t precision = p[at] >> 4, table = (p[at] & 15) ? 1 : 0;
    const uint32_t size = precision ? 128 : 64;
    if (at + 1 + size > n) return HEL_ERR_VALUE;
    for (uint32_t k = 0; k < 64; ++k)
      putParm16(parms + kParmsQuant[table] + 2 * k, precision ? getU16BE(p + at + 1 + 2 * k) : p[at + 1 + k]);
    at += 1 + size;
  }
  return 0;
}

int32_t huffmanSegment(uint8_t* parms, const uint8_t* p, uint32_t n) {
  for (uint32_t at = 0; at < n;) {
    if (at + 17 > n) return HEL_ERR_VALUE;
    const uint32_t tableClass = p[at] >> 4, table = (p[at] & 15) ? 1 : 0;
    uint32_t symbols = 0;
    for (uint32_t k = 0; k < 16; ++k) symbols += p[at + 1 + k];
    // Sixteen counts of up to 255 can add up to 4080, far beyond the slot, so the sum is checked
    // before anything is stored.
    if (symbols > kHuffmanSymbols || at + 17 + symbols > n) return HEL_ERR_VALUE;
    uint8_t* t = parms + (tableClass == 0 ? kParmsDc[table] : kParmsAc[table]);
    // The whole slot is cleared, so a shorter table that replaces a longer one leaves no old
    // symbols behind.
    std::memset(t, 0, 16 + 2 * kHuffmanSymbols);
    std::memcpy(t, p + at + 1, 16);
    for (uint32_t k = 0; k < symbols; ++k) putParm16(t + 16 + 2 * k, p[at + 17 + k]);
    at += 17 + symbols;
  }
  return 0;
}

int32_t scanSegment(uint8_t* parms, const uint8_t* p, uint32_t n) {
  if (n < 1) return HEL_ERR_VALUE;
  const uint32_t count = p[0];
  if (count < 1 || count > 3 || n < 1 + 2 * count) return HEL_ERR_VALUE;
  parms[kParmsScanCount] = static_cast<uint8_t>(count);
  // Two bytes per component, its number and its table choice, are kept as they stand in the file.
  std::memcpy(parms + kParmsScan, p + 1, 2 * count);
  return 0;
}

}  // namespace

const HeaderTemplate kJfifTemplate = {sizeof kJfif.b, kJfif.b};

int32_t jfifRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || capacity < 2 || !readExact(s, raw, 2) || raw[0] != 0xFF || raw[1] != 0xD8)
    return HEL_ERR_VALUE;
  // The kept length is returned in 16 bits, so a larger buffer must not be used in full.
  capacity = std::min<uint32_t>(capacity, 65535);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Jfif);
  setDataType(i, RasterDataType::Jpeg);
  i.xResolution = i.yResolution = 200;
  auto* parms = static_cast<uint8_t*>(rmmCalloc(1, TARVEX_JPEG_PARMS_SIZE));
  if (!parms) return HEL_ERR_NOMEM;
  // The old block is released before the new one is stored. From here the header holds parms, so
  // the error returns below do not free it.
  freeBandData(i);
  i.bandData = parms;
  i.bandDataLength = TARVEX_JPEG_PARMS_SIZE;
  // at counts the bytes kept in raw and pos follows the stream. They drift apart at fill bytes,
  // markers without a length and skipped segments, which are not kept.
  uint32_t at = 2;
  int64_t pos = base + 2;
  Seen seen;
  for (;;) {
    uint8_t head[4];
    if (!readExact(s, head, 2) || head[0] != 0xFF) return HEL_ERR_VALUE;
    pos += 2;
    const uint8_t marker = head[1];
    if (marker == 0xFF) {  // a fill byte
      // Two bytes were read but only the first is filler; going back one lets the second 0xFF open
      // the next marker.
      if (!seekTo(s, --pos)) return HEL_ERR_VALUE;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || !readExact(s, head + 2, 2)) return HEL_ERR_VALUE;
    const uint32_t length = getU16BE(head + 2);
    // The length includes its own two bytes, and pos stands on them, so pos + length is the
    // segment's end.
    if (length < 2 || pos + length > end) return HEL_ERR_VALUE;
    const uint32_t n = length - 2;
    const bool known = marker == 0xC0 || marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xDA;
    // A 3000-byte profile is passed over while a 16-byte APP0 is kept. The frame segments of other
    // codings are normally far shorter, so they still reach the switch and are noted there.
    if (!known && length > kSkippedSegment) {
      pos += length;
      if (!seekTo(s, pos)) return HEL_ERR_VALUE;
      continue;
    }
    if (at + 2 + length > capacity) return HEL_ERR_VALUE;
    std::memcpy(raw + at, head, 4);
    uint8_t* data = raw + at + 4;
    if (!readExact(s, data, n)) return HEL_ERR_VALUE;
    at += 2 + length;
    pos += length;
    int32_t st = 0;
    switch (marker) {
      case 0xC0: st = frameSegment(parms, data, n, i); seen.frame = st == 0; break;
      case 0xDB: st = quantSegment(parms, data, n); seen.quant = true; break;
      case 0xC4: st = huffmanSegment(parms, data, n); seen.huffman = true; break;
      case 0xDD: if (n >= 2) putParm16(parms + kParmsRestart, getU16BE(data)); break;
      case 0xDA: st = scanSegment(parms, data, n); break;
      default: seen.otherFrame = seen.otherFrame || otherFrameMarker(marker); break;
    }
    if (st != 0) return st;
    // The loop ends at the scan header with the stream and pos on the first byte of compressed
    // data.
    if (marker == 0xDA) break;
  }
  // A frame of a coding the decoder does not know (a progressive JPEG, say)
  // is refused by its kind, as an unknown TIFF compression is, not as a
  // damaged header.
  if (!seen.frame && seen.otherFrame) return refuse(-1, MSG_HEADER_UNSUPPORTED_TYPE);
  if (!seen.frame || !seen.quant || !seen.huffman) return -1;
  *rawLength = static_cast<uint16_t>(at);
  // The number of components in the scan, not in the frame, decides between colour and grey.
  const bool colour = parms[kParmsScanCount] == 3;
  if (!newPalette(i, colour ? 1 << 24 : 256, colour ? 24 : 8)) return HEL_ERR_NOMEM;
  if (!colour) markGrey(i.palette);
  i.stripCount = 1;
  i.stripOffsets[0] = static_cast<uint32_t>(pos - base);
  // Everything up to the end of the file is taken, the end marker included, and the size is capped
  // at what 32 bits hold.
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - pos, UINT32_MAX));
  return 0;
}

int32_t jfifWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  // A header without a palette counts as colour.
  const bool colour = !(i.palette && i.palette->greyKind != 0);
  auto* raw = static_cast<uint8_t*>(rmmCalloc(1, kLargestHeader));
  if (!raw) return HEL_ERR_NOMEM;
  const auto clamp16 = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 65535)); };
  // The frame gets the padded size, and all four values are clamped because the segments give them
  // 16 bits each.
  const uint32_t length = buildHeader(raw, colour, 0x0102, clamp16(i.xResolution), clamp16(i.yResolution),
                                      clamp16(i.paddedLength), clamp16(i.paddedWidth));
  // The old raw header is given up only once its replacement is complete. The new one belongs to h
  // from here on, even if the write then fails.
  RMM_Free(h->rawHeader);
  h->rawHeader = raw;
  h->rawLength = static_cast<uint16_t>(length);
  return writeAll(s, raw, length, true);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchJFIFHeader(Stream*, const uint8_t* p, int32_t bytes) {
  // Three bytes decide: SOI and the start of any further marker. The JFIF name is not tested, so
  // JPEG files that open with another segment match too.
  return bytes >= 11 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF ? hel::code(HeaderFormatId::Jfif) : 0;
}

}  // extern "C"
