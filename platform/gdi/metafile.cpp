/* Windows metafiles: the recording context (CreateMetaFile, CloseMetaFile)
 * that writes each drawing call as a standard metafile record (function
 * number, 16-bit parameters in reverse order, objects through a table of
 * slots with create, select and delete records), and the player
 * (PlayMetaFile) that draws the records of a metafile from memory or a file
 * on any context. Records read from bytes are checked against the bytes
 * held; the player knows the records the recorder writes and passes over
 * the others. */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "../internal/platinternal.h"
#include "gdistate.h"

namespace platgdi {

using namespace metafn;

// A recording in progress. metaSelect and metaAppend add records to words as calls come in; the
// header and end record are not kept here but made by finish when CloseMetaFile runs, since the
// total size, slot count and largest record are known only then.
struct MetaRecorder {
  std::string path;  // empty: a metafile in memory
  std::vector<uint16_t> words;
  // In 16-bit words. It starts at 3, the size of the end record, so a metafile with no other
  // record still has a correct maximum.
  uint32_t maxRecord = 3;
  // The vector does not shrink: a freed slot goes back to 0 and waits for reuse, so its size is
  // the highest number of slots held at once, which is what the header reports.
  std::vector<uint64_t> slots;  // object id per slot, 0 when free
};

namespace {

// A handle is this tag with the id shifted left by 4, so the low four bits are zero: id 5 gives
// 0xB00000000050.
constexpr uintptr_t kMetaTag = uintptr_t{0xB} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// Nine words, the same size finish writes into the header's second word.
constexpr size_t kHeaderBytes = 18;
constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7u;
// A metafile holds at most this many bytes (its size field counts 16-bit
// words in 32 bits; a recording stops growing past it).
constexpr size_t kMaxBytes = size_t{1} << 30;
// A slot number travels as one parameter word and the header counts slots in one word, so the
// table has to stay within 16 bits.
constexpr uint16_t kMaxSlots = 0xFFFF;


HMETAFILE metaHandle(uint64_t id) { return reinterpret_cast<HMETAFILE>(kMetaTag | (static_cast<uintptr_t>(id) << 4)); }

// Undoes metaHandle. A value with another tag, or with any of the low four bits set, gives 0; ids
// are handed out from 1, so a lookup of 0 finds nothing and the callers need no separate check.
uint64_t metaIdOf(HMETAFILE mf) {
  const auto v = reinterpret_cast<uintptr_t>(mf);
  if ((v & ~kIdMask) != kMetaTag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

// The size the finished metafile would have now: header, records and the 6-byte end record. With
// no records that is 24 bytes. Both the growth limit in metaAppend and the header's total rest on
// it.
size_t recordedBytes(const MetaRecorder& m) { return kHeaderBytes + 2 * m.words.size() + 6; }

// Low byte first whatever the host's byte order, as the format and the player's readers expect.
void putWord(std::vector<BYTE>& out, uint16_t v) {
  out.push_back(static_cast<BYTE>(v & 255u));
  out.push_back(static_cast<BYTE>(v >> 8));
}

void putDword(std::vector<BYTE>& out, uint32_t v) {
  putWord(out, static_cast<uint16_t>(v & 0xFFFFu));
  putWord(out, static_cast<uint16_t>(v >> 16));
}

// The whole metafile: header (memory or disk), records, end record.
std::vector<BYTE> finish(const MetaRecorder& m) {
  std::vector<BYTE> out;
  // The header counts 16-bit words, not bytes, and includes itself and the end record.
  const size_t total = recordedBytes(m) / 2;
  // 1 marks a metafile in memory, 2 one on disk.
  putWord(out, m.path.empty() ? 1 : 2);  // type
  putWord(out, 9);                        // header size in words
  putWord(out, 0x0300);                   // version
  putDword(out, static_cast<uint32_t>(total));
  putWord(out, static_cast<uint16_t>(std::min<size_t>(m.slots.size(), kMaxSlots)));
  putDword(out, m.maxRecord);
  putWord(out, 0);  // parameters (unused)
  for (uint16_t w : m.words) putWord(out, w);
  // Size 3 and function 0: playBytes stops at function 0.
  putDword(out, 3);  // end record
  putWord(out, 0);
  return out;
}

// The lowest free slot (a new one when all are taken).
size_t freeSlot(MetaRecorder& m) {
  // Create records carry no slot number, so the player has to work it out. Player::add also takes
  // the lowest free slot; if the two searches differed, later select and delete records would name
  // the wrong objects.
  for (size_t i = 0; i < m.slots.size(); ++i)
    if (m.slots[i] == 0) return i;
  m.slots.push_back(0);
  return m.slots.size() - 1;
}

// Pixels are 0x00RRGGBB but records hold a COLORREF, so red 0xFF0000 becomes 0x0000FF and is
// written as the words 0x00FF, 0x0000.
std::vector<uint16_t> colourWords(uint32_t pixel) { return metaDword(colorRefOf(pixel)); }

}  // namespace

// Clamps instead of wrapping, so a far coordinate stays on its own side: 40000 becomes 32767, not
// a negative number. Negative values keep their two's complement bits, which Record::s turns back.
uint16_t metaWord(int64_t v) {
  return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)));
}

// Low word first, the order Record::dw reads.
std::vector<uint16_t> metaDword(uint32_t v) {
  return {static_cast<uint16_t>(v & 0xFFFFu), static_cast<uint16_t>(v >> 16)};
}

// Adds one record: its size in words (two words), the function, then the parameters, which the
// caller has already put in file order. Two parameters make a record of 5 words. The context must
// be a metafile one, as meta is followed unchecked.
void metaAppend(DeviceContext& d, uint16_t function, const std::vector<uint16_t>& params) {
  MetaRecorder& m = *d.meta;
  const size_t words = 3 + params.size();
  // A record that would pass the limit is dropped whole, so the words held always end at a record
  // boundary.
  if (recordedBytes(m) + 2 * words > kMaxBytes) return;
  m.maxRecord = std::max<uint32_t>(m.maxRecord, static_cast<uint32_t>(words));
  m.words.push_back(static_cast<uint16_t>(words & 0xFFFFu));
  m.words.push_back(static_cast<uint16_t>(words >> 16));
  m.words.push_back(function);
  m.words.insert(m.words.end(), params.begin(), params.end());
}

// Two characters to a word, the first in the low byte: "abc" becomes 0x6261, 0x0063. The casts
// through unsigned char keep a character above 127 from spreading its sign into the other byte.
void metaAppendText(std::vector<uint16_t>& words, const char* text, size_t length) {
  for (size_t i = 0; i < length; i += 2) {
    const auto lo = static_cast<uint16_t>(static_cast<unsigned char>(text[i]));
    const auto hi = static_cast<uint16_t>(i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0);
    words.push_back(static_cast<uint16_t>(lo | (hi << 8)));
  }
}

// Builds a 40-byte header and the rows as bytes, then pairs them into words. The surface's pixels
// are read as they stand and without a check of their number, so they must be allocated before the
// call.
std::vector<uint16_t> metaDibOf(const Surface& sf, int x, int y, int w, int h, bool monoToColour, uint32_t zero,
                                uint32_t one) {
  std::vector<BYTE> b;
  // Rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of colour and a stride of
  // 16.
  const size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  putDword(b, 40);
  putDword(b, static_cast<uint32_t>(w));
  putDword(b, static_cast<uint32_t>(h));
  putWord(b, 1);
  putWord(b, 24);
  putDword(b, BI_RGB);
  putDword(b, static_cast<uint32_t>(stride * h));
  putDword(b, 0);
  putDword(b, 0);
  putDword(b, 0);
  putDword(b, 0);
  // The height in the header is positive, which in a DIB means the bottom row comes first.
  for (int row = h - 1; row >= 0; --row) {
    const size_t start = b.size();
    for (int i = 0; i < w; ++i) {
      const int sx = x + i, sy = y + row;
      // Pixels of the rectangle that lie outside the surface come out white.
      uint32_t v = 0xFFFFFF;
      if (sx >= 0 && sy >= 0 && sx < sf.width && sy < sf.height)
        v = sf.pixels[static_cast<size_t>(sy) * sf.width + sx];
      // For 1-bit sources: 0 takes the colour zero, any other value the colour one.
      if (monoToColour) v = v == 0 ? zero : one;
      // DIB order is blue, green, red.
      b.push_back(static_cast<BYTE>(v & 255u));
      b.push_back(static_cast<BYTE>((v >> 8) & 255u));
      b.push_back(static_cast<BYTE>((v >> 16) & 255u));
    }
    b.resize(start + stride, 0);
  }
  std::vector<uint16_t> words;
  // The header is 40 bytes and each stride a multiple of 4, so the byte count is even and b[i + 1]
  // exists.
  for (size_t i = 0; i < b.size(); i += 2) words.push_back(static_cast<uint16_t>(b[i] | (b[i + 1] << 8)));
  return words;
}

// Records the selection of an object. On its first use in this metafile the object gets a slot and
// a create record; later selections find the slot by id and write only the select record.
void metaSelect(DeviceContext& d, uint64_t id, const GdiObject& o) {
  MetaRecorder& m = *d.meta;
  size_t slot = 0;
  bool have = false;
  for (size_t i = 0; i < m.slots.size() && !have; ++i)
    if (m.slots[i] == id) slot = i, have = true;
  if (!have) {
    std::vector<uint16_t> p;
    uint16_t fn = 0;
    switch (o.kind) {
      case ObjectKind::Pen: {
        fn = kCreatePenIndirect;
        // Style, width as a point (its y is 0), then the colour in two words, so the player finds
        // the colour at word 3.
        p = {static_cast<uint16_t>(o.pen.style), metaWord(o.pen.width), 0};
        const auto c = colourWords(o.pen.colour);
        p.insert(p.end(), c.begin(), c.end());
        break;
      }
      case ObjectKind::Brush: {
        const Brush& br = o.brush;
        if (br.style == BS_PATTERN && br.pattern) {
          // A pattern brush carries its tile as a DIB (1-bit tiles in black
          // and white, which the player turns back into a monochrome one).
          fn = kDibCreatePatternBrush;
          p = {BS_PATTERN, DIB_RGB_COLORS};
          // A temporary surface around the tile lets metaDibOf do the conversion. For a mono tile
          // its 0 pixels become black and its 1 pixels white.
          Surface tile;
          tile.width = br.pattern->width;
          tile.height = br.pattern->height;
          tile.pixels = br.pattern->pixels;
          const auto dib = metaDibOf(tile, 0, 0, tile.width, tile.height, br.pattern->mono, 0, 0xFFFFFF);
          p.insert(p.end(), dib.begin(), dib.end());
          break;
        }
        fn = kCreateBrushIndirect;
        // A pattern brush without a tile is written as a solid one, because the player makes no
        // brush from a BS_PATTERN style in this record.
        p = {static_cast<uint16_t>(br.style == BS_PATTERN ? BS_SOLID : br.style)};
        const auto c = colourWords(br.colour);
        p.insert(p.end(), c.begin(), c.end());
        uint16_t hatch = 0;
        if (br.style == BS_HATCHED && br.pattern) hatch = static_cast<uint16_t>(br.pattern->hatchStyle);
        p.push_back(hatch);
        break;
      }
      case ObjectKind::Font: {
        // Leaves before a slot is taken, so neither a create nor a select record is written.
        if (!o.font) return;
        fn = kCreateFontIndirect;
        const LOGFONT lf = fontLogOf(*o.font);
        // Five saturated words, then eight one-byte fields packed two to a word, the first in the
        // low byte. The player's font handler unpacks them in the same order, so a change here
        // needs one there.
        p = {metaWord(lf.lfHeight), metaWord(lf.lfWidth), metaWord(lf.lfEscapement), metaWord(lf.lfOrientation),
             metaWord(lf.lfWeight), static_cast<uint16_t>(lf.lfItalic | (lf.lfUnderline << 8)),
             static_cast<uint16_t>(lf.lfStrikeOut | (lf.lfCharSet << 8)),
             static_cast<uint16_t>(lf.lfOutPrecision | (lf.lfClipPrecision << 8)),
             static_cast<uint16_t>(lf.lfQuality | (lf.lfPitchAndFamily << 8))};
        // The buffer starts as zeros and its last byte is not copied over, so the name is
        // terminated, and the record has the same length for short and long names.
        char face[LF_FACESIZE] = {};
        std::memcpy(face, lf.lfFaceName, LF_FACESIZE - 1);
        metaAppendText(p, face, LF_FACESIZE);
        break;
      }
      default: return;  // palettes, bitmaps and regions are not recorded
    }
    // With every slot taken nothing is recorded, and the selection before this one stays in force
    // when the metafile is played.
    if (m.slots.size() >= kMaxSlots && std::find(m.slots.begin(), m.slots.end(), 0) == m.slots.end()) return;
    slot = freeSlot(m);
    m.slots[slot] = id;
    metaAppend(d, fn, p);
  }
  metaAppend(d, kSelectObject, {static_cast<uint16_t>(slot)});
}

// Frees the object's slot in each recording that holds it. The delete record makes the player
// empty the same slot at the same point, which keeps both tables in step when the slot is used
// again. Walks the shared contexts without locking, so the caller holds the lock.
void metaForget(State& s, uint64_t id) {
  for (auto& [key, d] : s.dcs) {
    if (!d.meta) continue;
    for (size_t i = 0; i < d.meta->slots.size(); ++i)
      if (d.meta->slots[i] == id) {
        metaAppend(d, kDeleteObject, {static_cast<uint16_t>(i)});
        d.meta->slots[i] = 0;
      }
  }
}

void metaFillRect(State& s, DeviceContext& d, const Brush& brush, const RECT& r) {
  // A brush of the call's own, in a slot no object id names.
  constexpr uint64_t kTemporary = UINT64_MAX;
  GdiObject temp;
  temp.kind = ObjectKind::Brush;
  temp.brush = brush;
  metaSelect(d, kTemporary, temp);
  // PatBlt's parameters in reverse: operation, height, width, y, x. A rectangle from (10, 20) to
  // (110, 70) gives 50, 100, 20, 10 after the operation's two words.
  std::vector<uint16_t> p = metaDword(PATCOPY);
  // The differences are taken in 64 bits, so extreme edges cannot overflow before metaWord clamps
  // them.
  for (int64_t v : {int64_t{r.bottom} - r.top, int64_t{r.right} - r.left, int64_t{r.top}, int64_t{r.left}})
    p.push_back(metaWord(v));
  metaAppend(d, kPatBlt, p);
  // The context's brush goes back before the temporary one is deleted, so playback does not delete
  // a brush that is still selected. If that brush was not yet in the metafile, this also writes
  // its create record.
  if (GdiObject* current = findObject(s, objectHandle(d.st.brushId))) metaSelect(d, d.st.brushId, *current);
  // Finds the slot by search because metaSelect does not return it, and may have recorded nothing
  // when the table was full.
  for (size_t i = 0; i < d.meta->slots.size(); ++i)
    if (d.meta->slots[i] == kTemporary) {
      metaAppend(d, kDeleteObject, {static_cast<uint16_t>(i)});
      d.meta->slots[i] = 0;
    }
}

namespace {

// ---- Playing -----------------------------------------------------------------

// One record being played: its parameter words, read with bounds checks
// (a word past the record reads as 0).
struct Record {
  uint16_t function = 0;
  // Points into the metafile's bytes and does not own them; PlayMetaFile holds those bytes until
  // playing ends.
  const BYTE* params = nullptr;
  size_t count = 0;  // parameter words
  int16_t s(size_t i) const { return static_cast<int16_t>(u(i)); }
  uint16_t u(size_t i) const { return i < count ? static_cast<uint16_t>(params[2 * i] | (params[2 * i + 1] << 8)) : 0; }
  uint32_t dw(size_t i) const { return u(i) | (uint32_t{u(i + 1)} << 16); }
  // A word equal to count gives the end of the record, not null, so a text of length 0 at the very
  // end is still accepted; bytesLeft is 0 there.
  const BYTE* bytesFrom(size_t word) const { return word <= count ? params + 2 * word : nullptr; }
  size_t bytesLeft(size_t word) const { return word <= count ? 2 * (count - word) : 0; }
};

// What the handlers share while one metafile plays: the target context, the save depth and the
// objects made so far.
struct Player {
  HDC dc;
  // The value SaveDC returned; the records' own states lie above it, the first at base + 1.
  int base = 0;   // the depth the player saved before the first record
  int depth = 0;  // states the records saved since
  std::vector<HGDIOBJ> objects;  // by slot
  // The slot a create record takes: the lowest free one.
  void add(HGDIOBJ o) {
    if (o == nullptr) o = GetStockObject(NULL_BRUSH);  // keeps the slot numbering
    // Has to choose the slot as freeSlot does while recording, since the record does not name it.
    for (auto& slot : objects)
      if (slot == nullptr) {
        slot = o;
        return;
      }
    if (objects.size() < kMaxSlots) objects.push_back(o);
  }
  // Null for an empty slot or a number past the table.
  HGDIOBJ at(size_t i) const { return i < objects.size() ? objects[i] : nullptr; }
};

// Reads points as x then y, unlike other parameters, which are reversed. The count asked for is
// cut to what the record holds: 7 words with first = 1 give at most 3 points.
std::vector<POINT> pointsOf(const Record& r, size_t first, size_t n) {
  std::vector<POINT> pts;
  n = std::min(n, r.count > first ? (r.count - first) / 2 : 0);
  for (size_t i = 0; i < n; ++i) pts.push_back(POINT{r.s(first + 2 * i), r.s(first + 2 * i + 1)});
  return pts;
}

// A packed DIB inside a record, with its colour table size checked, played
// through StretchDIBits.
int playDib(HDC dc, const Record& r, size_t at, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
            UINT usage, DWORD rop) {
  const BYTE* p = r.bytesFrom(at);
  const size_t left = r.bytesLeft(at);
  if (p == nullptr || left < 40) return 0;
  BITMAPINFOHEADER hd{};
  // The top byte is widened to unsigned before its shift, so a value with the high bit set does
  // not overflow an int.
  auto le32 = [p](size_t o) { return p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (uint32_t{p[o + 3]} << 24); };
  hd.biSize = le32(0);
  hd.biWidth = static_cast<LONG>(le32(4));
  hd.biHeight = static_cast<LONG>(le32(8));
  hd.biPlanes = static_cast<WORD>(p[12] | (p[13] << 8));
  hd.biBitCount = static_cast<WORD>(p[14] | (p[15] << 8));
  hd.biCompression = le32(16);
  hd.biSizeImage = le32(20);
  hd.biClrUsed = le32(32);
  // A header longer than 40 bytes is accepted; only its first 40 bytes are used, and its stated
  // size tells where the colour table starts.
  if (hd.biSize < 40 || hd.biSize > left) return 0;
  size_t colours = 0;
  // A count of 0 means the full table for the depth: 16 entries for 4 bits. Above 8 bits no table
  // is expected.
  if (hd.biBitCount <= 8) colours = hd.biClrUsed != 0 ? hd.biClrUsed : (size_t{1} << hd.biBitCount);
  // The copy made below has room for 256 entries.
  if (colours > 256) return 0;
  // With DIB_PAL_COLORS the table holds 16-bit palette indexes instead of 4-byte colours.
  const size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
  const size_t tableEnd = hd.biSize + entry * colours;
  // A negative height is allowed: it marks a DIB stored top row first.
  if (tableEnd > left || hd.biWidth <= 0 || hd.biHeight == 0) return 0;
  // Widened first, as the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t absH = std::llabs(int64_t{hd.biHeight});
  const size_t stride = ((static_cast<size_t>(hd.biWidth) * hd.biBitCount + 31) / 32) * 4;
  // Uncompressed rows must all lie within the record: at 8 bits and a width of 5 the stride is 8,
  // so 10 rows need 80 bytes after the table.
  if (hd.biCompression == BI_RGB && stride * static_cast<size_t>(absH) > left - tableEnd) return 0;
  // A BITMAPINFO of our own: the header as read, the colour table copied.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 4 * 256, 0);
  // The copy carries a plain 40-byte header, so its size field must say so for the table to be
  // found right behind it.
  hd.biSize = sizeof(BITMAPINFOHEADER);
  std::memcpy(info.data(), &hd, sizeof hd);
  // Takes the table's place from the record's own size field, because hd.biSize has just been
  // overwritten.
  std::memcpy(info.data() + sizeof hd, p + le32(0), entry * colours);
  return StretchDIBits(dc, x, y, w, h, xs, ys, ws, hs, p + tableEnd, reinterpret_cast<const BITMAPINFO*>(info.data()),
                       usage, rop);
}

using Handler = void (*)(Player&, const Record&);

struct Play {
  uint16_t function;
  Handler handler;
};

HBRUSH patternBrushOf(const Record& r) {
  // The tile of a pattern brush: drawn into a bitmap of its own.
  const BYTE* p = r.bytesFrom(2);
  const size_t left = r.bytesLeft(2);
  if (p == nullptr || left < 40) return nullptr;
  const int w = static_cast<int32_t>(p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t{p[7]} << 24));
  const int h = static_cast<int32_t>(p[8] | (p[9] << 8) | (p[10] << 16) | (uint32_t{p[11]} << 24));
  // Tiles are limited to 256 pixels each way; a negative height means top down, and only its size
  // matters for the bitmap.
  if (w <= 0 || w > 256 || h == 0 || std::abs(h) > 256) return nullptr;
  const int ah = std::abs(h);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(w, ah, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  const int rows = playDib(mem, r, 2, 0, 0, w, ah, 0, 0, w, ah, r.u(1), SRCCOPY);
  // A tile of black and white alone becomes a monochrome pattern again.
  bool mono = rows > 0;
  for (int y = 0; y < ah && mono; ++y)
    for (int x = 0; x < w && mono; ++x) {
      const COLORREF c = GetPixel(mem, x, y);
      // The first pixel of another colour ends both loops and keeps the tile in colour.
      mono = c == 0 || c == 0xFFFFFF;
    }
  HBITMAP tile = bmp;
  if (mono) {
    // Rows of a 1-bit bitmap are padded to whole 16-bit words: a width of 10 takes 2 bytes. The
    // leftmost pixel is the highest bit, so x = 9 sets 0x40 in the second byte. White pixels
    // become 1 bits.
    std::vector<BYTE> bits(static_cast<size_t>((w + 15) / 16) * 2 * ah, 0);
    for (int y = 0; y < ah; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(mem, x, y) != 0) bits[static_cast<size_t>(y) * ((w + 15) / 16) * 2 + x / 8] |= 0x80 >> (x % 8);
    tile = CreateBitmap(w, ah, 1, 1, bits.data());
  }
  // The bitmap is taken out of the context first, since a selected bitmap cannot be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  HBRUSH brush = rows > 0 ? CreatePatternBrush(tile) : nullptr;
  // The tile is a second bitmap only when the monochrome one was made; otherwise both names hold
  // the same handle, which must be deleted once.
  if (tile != bmp) DeleteObject(tile);
  DeleteObject(bmp);
  return brush;
}

void playText(Player& pl, const Record& r, bool ext) {
  // The short form: length, text padded to a word, then y and x. A text of 5 bytes fills words 1
  // to 3, which puts y at word 4 and x at word 5.
  if (!ext) {
    const size_t n = r.u(0);
    const BYTE* t = r.bytesFrom(1);
    if (t == nullptr || n > r.bytesLeft(1)) return;
    const size_t after = 1 + (n + 1) / 2;
    TextOut(pl.dc, r.s(after + 1), r.s(after), reinterpret_cast<const char*>(t), static_cast<int>(n));
    return;
  }
  const int y = r.s(0), x = r.s(1);
  const size_t n = r.u(2);
  const UINT options = r.u(3);
  size_t at = 4;
  RECT rc{};
  // The rectangle is in the record only when one of these options is set; without it the text
  // starts four words earlier.
  const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
  if (hasRect) {
    rc = RECT{r.s(4), r.s(5), r.s(6), r.s(7)};
    at = 8;
  }
  const BYTE* t = r.bytesFrom(at);
  if (t == nullptr || n > r.bytesLeft(at)) return;
  const size_t dxAt = at + (n + 1) / 2;
  std::vector<int> dx;
  // Character advances are optional. They are used only when there is one for each byte of text;
  // otherwise null is passed and the font's own widths apply.
  if (r.count >= dxAt + n)
    for (size_t i = 0; i < n; ++i) dx.push_back(r.s(dxAt + i));
  ExtTextOut(pl.dc, x, y, options, hasRect ? &rc : nullptr, reinterpret_cast<const char*>(t), static_cast<UINT>(n),
             dx.empty() ? nullptr : dx.data());
}

void playPolyPolygon(Player& pl, const Record& r) {
  const size_t polys = r.u(0);
  // The counts must all lie in the record, after the word that says how many there are.
  if (polys == 0 || polys + 1 > r.count) return;
  std::vector<int> counts;
  size_t total = 0;
  for (size_t i = 0; i < polys; ++i) {
    counts.push_back(r.u(1 + i));
    total += counts.back();
  }
  // Points follow the counts: two polygons of 3 and 4 points have their counts in words 1 and 2
  // and 7 points from word 3.
  const std::vector<POINT> pts = pointsOf(r, 1 + polys, total);
  // pointsOf may have cut the list short; drawing then would let the counts reach past the points
  // held.
  if (pts.size() != total) return;
  PolyPolygon(pl.dc, pts.data(), counts.data(), static_cast<int>(polys));
}

// One handler for each record function, searched by playBytes. Parameters are stored last first,
// so a handler reads them backwards: for Rectangle word 3 is the left edge and word 0 the bottom.
// Point lists and the fields of pens, brushes and fonts keep their forward order.
constexpr Play kPlays[] = {
    {kSaveDc, [](Player& p, const Record&) { p.depth += SaveDC(p.dc) != 0 ? 1 : 0; }},
    {kRestoreDc,
     [](Player& p, const Record& r) {
       // Negative: steps back; positive: a depth among the records' own
       // states. Either stays above the player's own state.
       const int n = r.s(0);
       // At depth 3, -1 gives target 3, the newest state, and -3 gives target 1, the oldest; -4
       // gives 0 and is refused.
       const int target = n < 0 ? p.depth + n + 1 : n;
       if (n == 0 || target < 1 || target > p.depth) return;
       // Restoring a state removes it and those above it, so one less than the target remains.
       if (RestoreDC(p.dc, p.base + target)) p.depth = target - 1;
     }},
    {kSetBkMode, [](Player& p, const Record& r) { SetBkMode(p.dc, r.u(0)); }},
    {kSetMapMode, [](Player& p, const Record& r) { SetMapMode(p.dc, r.u(0)); }},
    {kSetRop2, [](Player& p, const Record& r) { SetROP2(p.dc, r.u(0)); }},
    {kSetPolyFillMode, [](Player& p, const Record& r) { SetPolyFillMode(p.dc, r.u(0)); }},
    {kSetStretchBltMode, [](Player& p, const Record& r) { SetStretchBltMode(p.dc, r.u(0)); }},
    {kSetTextAlign, [](Player& p, const Record& r) { SetTextAlign(p.dc, r.u(0)); }},
    {kSetBkColor, [](Player& p, const Record& r) { SetBkColor(p.dc, r.dw(0)); }},
    {kSetTextColor, [](Player& p, const Record& r) { SetTextColor(p.dc, r.dw(0)); }},
    {kSetWindowOrg, [](Player& p, const Record& r) { SetWindowOrgEx(p.dc, r.s(1), r.s(0), nullptr); }},
    {kSetWindowExt, [](Player& p, const Record& r) { SetWindowExtEx(p.dc, r.s(1), r.s(0), nullptr); }},
    {kSetViewportOrg, [](Player& p, const Record& r) { SetViewportOrgEx(p.dc, r.s(1), r.s(0), nullptr); }},
    {kSetViewportExt, [](Player& p, const Record& r) { SetViewportExtEx(p.dc, r.s(1), r.s(0), nullptr); }},
    {kMoveTo, [](Player& p, const Record& r) { MoveToEx(p.dc, r.s(1), r.s(0), nullptr); }},
    {kLineTo, [](Player& p, const Record& r) { LineTo(p.dc, r.s(1), r.s(0)); }},
    {kIntersectClipRect,
     [](Player& p, const Record& r) { IntersectClipRect(p.dc, r.s(3), r.s(2), r.s(1), r.s(0)); }},
    {kRectangle, [](Player& p, const Record& r) { Rectangle(p.dc, r.s(3), r.s(2), r.s(1), r.s(0)); }},
    {kEllipse, [](Player& p, const Record& r) { Ellipse(p.dc, r.s(3), r.s(2), r.s(1), r.s(0)); }},
    {kArc,
     [](Player& p, const Record& r) {
       // Words 7 to 4 are the box, words 3 to 0 the points that set where the arc starts and ends.
       Arc(p.dc, r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), r.s(1), r.s(0));
     }},
    {kPie,
     [](Player& p, const Record& r) {
       Pie(p.dc, r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), r.s(1), r.s(0));
     }},
    {kChord,
     [](Player& p, const Record& r) {
       Chord(p.dc, r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), r.s(1), r.s(0));
     }},
    {kSetPixel, [](Player& p, const Record& r) { SetPixelV(p.dc, r.s(3), r.s(2), r.dw(0)); }},
    {kPolygon,
     [](Player& p, const Record& r) {
       const auto pts = pointsOf(r, 1, r.u(0));
       Polygon(p.dc, pts.data(), static_cast<int>(pts.size()));
     }},
    {kPolyline,
     [](Player& p, const Record& r) {
       const auto pts = pointsOf(r, 1, r.u(0));
       Polyline(p.dc, pts.data(), static_cast<int>(pts.size()));
     }},
    {kPolyPolygon, playPolyPolygon},
    {kTextOut, [](Player& p, const Record& r) { playText(p, r, false); }},
    {kExtTextOut, [](Player& p, const Record& r) { playText(p, r, true); }},
    {kPatBlt, [](Player& p, const Record& r) { PatBlt(p.dc, r.s(5), r.s(4), r.s(3), r.s(2), r.dw(0)); }},
    {kDibBitBlt,
     [](Player& p, const Record& r) {
       // Width and height serve as both source and destination size, so the image is not scaled.
       // The DIB follows at word 8.
       playDib(p.dc, r, 8, r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), r.s(5), r.s(4), DIB_RGB_COLORS, r.dw(0));
     }},
    {kDibStretchBlt,
     [](Player& p, const Record& r) {
       // The source has a size of its own, in words 3 and 2, so the image may be scaled.
       playDib(p.dc, r, 10, r.s(9), r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), DIB_RGB_COLORS, r.dw(0));
     }},
    {kStretchDib,
     [](Player& p, const Record& r) {
       // Laid out like the stretch record above, but the colour usage at word 2 moves the later
       // parameters up by one.
       playDib(p.dc, r, 11, r.s(10), r.s(9), r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.u(2), r.dw(0));
     }},
    {kSetDibToDev,
     [](Player& p, const Record& r) {
       // usage, scan count, first scan, ySrc, xSrc, height, width, yDest, xDest, DIB: drawn as
       // SetDIBitsToDevice, which takes the scans given.
       const BYTE* dib = r.bytesFrom(9);
       if (dib == nullptr || r.bytesLeft(9) < 40) return;
       playDib(p.dc, r, 9, r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(6), r.s(5), r.u(0), SRCCOPY);
     }},
    {kCreatePenIndirect,
     [](Player& p, const Record& r) { p.add(CreatePen(r.u(0) & PS_STYLE_MASK, r.s(1), r.dw(3))); }},
    {kCreateBrushIndirect,
     [](Player& p, const Record& r) {
       LOGBRUSH lb{r.u(0), r.dw(1), r.u(3)};
       p.add(lb.lbStyle == BS_PATTERN ? nullptr : CreateBrushIndirect(&lb));
     }},
    {kDibCreatePatternBrush, [](Player& p, const Record& r) { p.add(patternBrushOf(r)); }},
    {kCreateFontIndirect,
     [](Player& p, const Record& r) {
       LOGFONT lf{};
       lf.lfHeight = r.s(0);
       lf.lfWidth = r.s(1);
       lf.lfEscapement = r.s(2);
       lf.lfOrientation = r.s(3);
       lf.lfWeight = r.s(4);
       lf.lfItalic = static_cast<BYTE>(r.u(5) & 255u);
       lf.lfUnderline = static_cast<BYTE>(r.u(5) >> 8);
       lf.lfStrikeOut = static_cast<BYTE>(r.u(6) & 255u);
       lf.lfCharSet = static_cast<BYTE>(r.u(6) >> 8);
       lf.lfOutPrecision = static_cast<BYTE>(r.u(7) & 255u);
       lf.lfClipPrecision = static_cast<BYTE>(r.u(7) >> 8);
       lf.lfQuality = static_cast<BYTE>(r.u(8) & 255u);
       lf.lfPitchAndFamily = static_cast<BYTE>(r.u(8) >> 8);
       // Stops one short of the array, whose last byte stays zero from the initialiser. In a
       // shorter record the missing words read as 0 and end the name.
       for (size_t i = 0; i + 1 < LF_FACESIZE; ++i) {
         const uint16_t w = r.u(9 + i / 2);
         // Even characters sit in the low byte: character 3 is the high byte of word 10.
         lf.lfFaceName[i] = static_cast<char>((i & 1) != 0 ? w >> 8 : w & 255u);
       }
       p.add(CreateFontIndirect(&lf));
     }},
    {kSelectObject,
     [](Player& p, const Record& r) {
       // An empty or unknown slot leaves the current selection alone.
       if (HGDIOBJ o = p.at(r.u(0))) SelectObject(p.dc, o);
     }},
    {kDeleteObject,
     [](Player& p, const Record& r) {
       const size_t i = r.u(0);
       if (i < p.objects.size() && p.objects[i] != nullptr) {
         DeleteObject(p.objects[i]);
         // Marks the slot free for the next create record, and keeps the cleanup in playBytes from
         // deleting the object again.
         p.objects[i] = nullptr;
       }
     }},
};

// The metafile's records: after its header (and a placeable header in
// front of it), until the end record or the bytes run out.
bool playBytes(HDC dc, const std::vector<BYTE>& mf) {
  size_t at = 0;
  auto le16 = [&mf](size_t o) { return static_cast<uint16_t>(mf[o] | (mf[o + 1] << 8)); };
  auto le32 = [&le16](size_t o) { return le16(o) | (uint32_t{le16(o + 2)} << 16); };
  // A placeable header is 22 bytes and comes before the standard one.
  if (mf.size() >= 22 && le32(0) == kPlaceableMagic) at = 22;
  if (mf.size() < at + kHeaderBytes) return false;
  // The header states its own length in words; a longer one than the usual 9 is skipped in full.
  const size_t header = 2 * size_t{le16(at + 2)};
  if (header < kHeaderBytes || header > mf.size() - at) return false;
  at += header;
  // Saves the caller's context so that whatever the records select or set is undone at the end.
  const int saved = SaveDC(dc);
  if (saved == 0) return false;
  Player pl{dc, saved, 0, {}};
  while (at + 6 <= mf.size()) {
    const size_t words = le32(at);
    const uint16_t fn = le16(at + 4);
    // A size below 3 cannot hold the record's own head, and a size of 0 would keep the loop in
    // place forever. Comparing with half the bytes left avoids doubling an unchecked size.
    // Stopping here is not a failure: what was drawn stays and the result is true.
    if (fn == 0 || words < 3 || words > (mf.size() - at) / 2) break;
    // The parameters begin after the 6 bytes of size and function, hence three words fewer than
    // the record.
    Record r{fn, mf.data() + at + 6, words - 3};
    for (const Play& p : kPlays)
      if (p.function == fn) {
        p.handler(pl, r);
        break;
      }
    // Advances by the stated size even when no handler matched, which is how unknown records are
    // passed over.
    at += 2 * words;
  }
  // Goes before the deletions, so the objects the records left selected are out of the context by
  // then. It also drops states the records saved and did not restore.
  RestoreDC(dc, saved);
  for (HGDIOBJ o : pl.objects)
    if (o != nullptr) DeleteObject(o);  // stock objects stay
  return true;
}

}  // namespace

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API HDC CreateMetaFile(const char* file) {
  auto rec = std::make_shared<MetaRecorder>();
  if (file != nullptr) {
    rec->path = platint::toPath(file);
    // The file must be one we may write (it is written when closed).
    const int fd = open(rec->path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      platint::setErrorFromErrno(errno);
      return nullptr;
    }
    close(fd);
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext dc;
  dc.kind = DcKind::Metafile;
  // Calls on this context are recorded, not drawn, so the smallest surface is enough.
  dc.surface = makeSurface(1, 1, 32);
  dc.meta = std::move(rec);
  initDcState(s, dc);
  const uint64_t id = s.nextDc++;
  s.dcs.emplace(id, std::move(dc));
  return dcHandle(id);
}

// Ends a recording in three steps: the context is removed under the lock, the bytes are built and
// written without it, and the result is registered under it again. The context's handle is dead
// after the first step, even if writing the file then fails.
PLAT_API HMETAFILE CloseMetaFile(HDC dc) {
  std::shared_ptr<MetaRecorder> rec;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    DeviceContext* d = findDc(s, dc);
    if (d == nullptr || !d->meta) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // This reference keeps the recording alive once its context is erased.
    rec = d->meta;
    // findDc gives the record but not its key, so the entry is found by address.
    for (auto it = s.dcs.begin(); it != s.dcs.end(); ++it)
      if (&it->second == d) {
        s.dcs.erase(it);
        break;
      }
  }
  auto bytes = std::make_shared<const std::vector<BYTE>>(finish(*rec));
  if (!rec->path.empty() && platint::replaceFile(rec->path, bytes->data(), bytes->size()) != 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  const uint64_t id = s.nextObject++;
  s.metafiles.emplace(id, std::move(bytes));
  return metaHandle(id);
}

PLAT_API BOOL DeleteMetaFile(HMETAFILE mf) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Drops only the table's reference; a PlayMetaFile under way holds its own and finishes
  // undisturbed.
  if (s.metafiles.erase(metaIdOf(mf)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PLAT_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  // Only the size is checked here; header and records are checked when played. The bytes are then
  // copied, so the caller keeps its buffer.
  if (data == nullptr || size < kHeaderBytes || size > kMaxBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bytes = std::make_shared<const std::vector<BYTE>>(data, data + size);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  const uint64_t id = s.nextObject++;
  s.metafiles.emplace(id, std::move(bytes));
  return metaHandle(id);
}

PLAT_API HMETAFILE GetMetaFile(const char* file) {
  if (file == nullptr) return nullptr;
  FILE* f = std::fopen(platint::toPath(file).c_str(), "rb");
  if (f == nullptr) {
    platint::setErrorFromErrno(errno);
    return nullptr;
  }
  std::vector<BYTE> bytes;
  BYTE buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kMaxBytes) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // The reading loop stops soon after the limit is passed, so an oversized file is refused without
  // being read whole.
  if (bytes.size() > kMaxBytes) return nullptr;
  // A file shorter than a header, an empty one included, is refused there with
  // ERROR_INVALID_PARAMETER.
  return SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
}

PLAT_API UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, void* data) {
  std::shared_ptr<const std::vector<BYTE>> bytes;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.metafiles.find(metaIdOf(mf));
    if (it == s.metafiles.end()) return 0;
    bytes = it->second;
  }
  // A null buffer asks for the size needed. With a buffer that is too small nothing is copied and
  // the answer is 0.
  if (data == nullptr) return static_cast<UINT>(bytes->size());
  if (size < bytes->size()) return 0;
  std::memcpy(data, bytes->data(), bytes->size());
  return static_cast<UINT>(bytes->size());
}

PLAT_API BOOL PlayMetaFile(HDC dc, HMETAFILE mf) {
  std::shared_ptr<const std::vector<BYTE>> bytes;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.metafiles.find(metaIdOf(mf));
    if (it == s.metafiles.end() || findDc(s, dc) == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Shares the bytes and then lets the lock go before playing: the records run through the
    // public drawing calls, and the mutex is not recursive, so one that takes it would otherwise
    // block forever.
    bytes = it->second;
  }
  return playBytes(dc, *bytes) ? TRUE : FALSE;
}

}  // extern "C"
