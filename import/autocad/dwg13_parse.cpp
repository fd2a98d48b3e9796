/* The parser of AutoCAD drawing files of release AC1012. It does not walk
 * the file's section locators and object map: it reads the header
 * variables from their fixed place with a few pattern searches, finds the
 * block control, block header and table control objects by scanning the
 * object data, and decodes the objects of the kinds it knows with fixed bit
 * counts, reaching other objects by the handle keys that follow 20-markers.
 * Every object becomes the common entity and table records and goes to the
 * DWG builder in a fixed order. Reads are bounds-checked bit reads over the
 * bytes held; every search and loop ends at the end of the data. */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwg_records.h"

namespace tarvex::dwg {
namespace {

// The kind words of the objects the parser knows.
constexpr uint16_t kwText = dwgKindWord(1), kwAttrib = dwgKindWord(2), kwAttdef = dwgKindWord(3),
                   kwEndblk = dwgKindWord(5), kwSeqend = dwgKindWord(6), kwInsert = dwgKindWord(7),
                   kwMinsert = dwgKindWord(8), kwVertex = dwgKindWord(10), kwPolyline = dwgKindWord(15),
                   kwArc = dwgKindWord(17), kwCircle = dwgKindWord(18), kwLine = dwgKindWord(19),
                   kwPoint = dwgKindWord(27), kwFace = dwgKindWord(28), kwSolid = dwgKindWord(31),
                   kwViewport = dwgKindWord(34), kwEllipse = dwgKindWord(35), kwBlockControl = dwgKindWord(48),
                   kwBlockHeader = dwgKindWord(49), kwLayerControl = dwgKindWord(50), kwLayer = dwgKindWord(51),
                   kwStyleControl = dwgKindWord(52), kwStyle = dwgKindWord(53), kwLtypeControl = dwgKindWord(56),
                   kwLtype = dwgKindWord(57);
// A kind word is the object's two kind bytes taken low byte first: the bits 01, then the 8-bit
// kind number, then six zero bits. LINE is 19, or 00010011, so the bytes are 0x44 0xC0 and the
// word is 0xC044, or 49220. readHead builds the same form, so both must change together.
static_assert(kwLine == 49220 && kwText == 16448 && kwBlockHeader == 16460 && kwLayerControl == 32844);

// The TILEMODE pattern is looked for in at most this many 4-bit steps.
constexpr int kTilemodeSteps = 30;
// A reference search's marker: 8 bits with 20 in their low six bits.
constexpr uint8_t kMarker = 20;

using Key = std::array<uint8_t, 4>;

// Two keys are equal when bytes 0, 2 and 3 are equal and the low six bits
// of byte 1 agree: they have the same value here.
uint32_t keyValue(const Key& k) {
  // Byte 1 carries two more bits at its top that differ between mentions of one object, so they
  // are masked: {0x12, 0xD4, 0, 0} and {0x12, 0x14, 0, 0} both give 0x1412. The key tables are
  // filled and searched through this value alone.
  return static_cast<uint32_t>(k[0]) | (static_cast<uint32_t>(k[1] & 0x3F) << 8) |
         (static_cast<uint32_t>(k[2]) << 16) | (static_cast<uint32_t>(k[3]) << 24);
}

// The keys of a table by value; a key met twice names its last entry.
using KeyTable = std::unordered_map<uint32_t, int>;

// Bits taken most significant first from a byte view: the position of the
// next byte, the last byte read and how many of its bits are used (8: the
// next read starts a new byte). A read past the end answers 0 and marks the
// reader failed.
class Bits {
 public:
  // A full snapshot of the reader. The failed mark is part of it, so restoring a state taken
  // before a failed read also clears the failure.
  struct Mark {
    size_t pos;
    uint8_t cur;
    uint8_t used;
    bool failed;
  };

  Bits(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  size_t size() const { return n_; }
  bool failed() const { return failed_; }
  Mark mark() const { return {pos_, cur_, used_, failed_}; }
  void restore(const Mark& m) {
    pos_ = m.pos;
    cur_ = m.cur;
    used_ = m.used;
    failed_ = m.failed;
  }
  // The absolute position of the next bit.
  size_t bitPos() const { return used_ >= 8 ? pos_ * 8 : (pos_ - 1) * 8 + used_; }
  // Seeking also resets the failed mark, so a damaged object does not spoil the reading of the
  // next one. A seek to exactly the end is accepted and the next read fails; one beyond it fails
  // at once.
  void seekByte(size_t at) {
    used_ = 8;
    failed_ = at > n_;
    pos_ = failed_ ? n_ : at;
  }
  // A position inside a byte needs that byte loaded in cur_: for bit 20 the reader goes to byte 2,
  // one bit1() loads it, and used_ is then set to 4.
  void seekBit(size_t bit) {
    seekByte(bit / 8);
    if (!failed_ && bit % 8 != 0) {
      bit1();
      used_ = static_cast<uint8_t>(bit % 8);
    }
  }
  // The next whole byte (a position inside a byte moves to its end).
  void align() {
    // On a byte boundary this does nothing; otherwise the rest of the current byte is dropped
    // without moving pos_, which is already past that byte.
    if (used_ < 8) used_ = 8;
  }
  // The stream position moves back while the last byte read and its used
  // bits stay (the TILEMODE read).
  bool backBytes(size_t n) {
    // Moving before the start of the data is refused and the position stays as it was.
    if (pos_ < n) return false;
    pos_ -= n;
    return true;
  }
  uint32_t bit1() {
    if (used_ >= 8) {
      if (pos_ >= n_) {
        failed_ = true;
        return 0;
      }
      // The byte is copied out here, so the bits still unread in it come from cur_ even after
      // backBytes has moved pos_.
      cur_ = d_[pos_++];
      used_ = 0;
    }
    return (cur_ >> (7 - used_++)) & 1u;
  }
  uint32_t bits(int n) {
    // Widths above 16 take nothing from the stream and answer 65535; longer runs must go through
    // skip() or rl().
    if (n > 16) return 65535;
    if (n == 16) {
      // Bytes are stored low byte first even where the value begins inside a byte, so a 16-bit
      // value is two 8-bit reads and not one run of 16 bits.
      const uint32_t lo = bits(8);
      return lo | (bits(8) << 8);
    }
    uint32_t v = 0;
    // Shortcut for a whole byte on a boundary. It leaves cur_ stale, which does no harm while
    // used_ is 8, because the next bit read loads a new byte. The last bytes of the data still
    // take it; past the end the loop below marks the failure.
    if (used_ == 8 && n == 8 && pos_ < n_) return d_[pos_++];
    for (int i = 0; i < n; ++i) v = (v << 1) | bit1();
    return v;
  }
  void skip(int n) {
    // Split in steps of 16 because bits() refuses more than that.
    while (n > 16) {
      bits(16);
      n -= 16;
    }
    bits(n);
  }
  uint32_t rl() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= bits(8) << (8 * i);
    return v;
  }
  double rd() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bits(8)) << (8 * i);
    double d = 0;
    std::memcpy(&d, &v, 8);
    return d;
  }
  // A double behind a 2-bit code: 0 is followed by the 8 raw bytes, while 2 stands for 0.0 and the
  // other codes for 1.0 with nothing following. A field therefore takes 66 or 2 bits, and one read
  // too many or too few puts each later field out of step.
  double bd() {
    switch (bits(2)) {
      case 0: return rd();
      case 2: return 0.0;
      default: return 1.0;
    }
  }
  // Like bl(), used just to pass over header fields whose values are dropped; what counts is the
  // number of bits taken, here 18, 10 or 2.
  uint32_t bs() {
    switch (bits(2)) {
      case 0: return bits(16);
      case 1: return bits(8);
      default: return 0;
    }
  }
  uint32_t bl() {
    switch (bits(2)) {
      case 0: return rl();
      case 1: return bits(8);
      default: return 0;
    }
  }
  // A text of an 8-bit length: at most keep bytes are kept; the rest of the
  // text is passed over, so that the fields after it stay in step.
  std::string text(size_t keep) {
    const uint32_t n = bits(8);
    std::string s;
    for (uint32_t i = 0; i < n && !failed_; ++i) {
      const auto c = static_cast<char>(bits(8));
      // The size test ends the kept text at its first zero byte: for the bytes A, B, 0, C the size
      // stays 2 when i is 3, so the result is "AB", while all four bytes are still consumed.
      if (i < keep && c != '\0' && s.size() == i) s.push_back(c);
    }
    return s;
  }
  // A text of the 2-bit form: present when the 2 bits are 1.
  std::string optionalText(size_t keep) { return bits(2) == 1 ? text(keep) : std::string(); }
  // A key takes 2, 3 or 4 bytes, told by the top two bits of its first byte: 0x12 starts a 2-byte
  // key, 0x85 a 3-byte one, 0xC1 a 4-byte one. The last byte read always lands in k[1], where
  // readers look for the extended data bit and for a marker. The length bits remain in k[2] and
  // are part of the key's value.
  Key key() {
    Key k{};
    const auto b = static_cast<uint8_t>(bits(8));
    if ((b & 0xC0) == 0xC0) {
      k[2] = b;
      k[3] = static_cast<uint8_t>(bits(8));
      k[0] = static_cast<uint8_t>(bits(8));
      k[1] = static_cast<uint8_t>(bits(8));
    } else if ((b & 0x80) != 0) {
      k[2] = b;
      k[0] = static_cast<uint8_t>(bits(8));
      k[1] = static_cast<uint8_t>(bits(8));
    } else {
      k[0] = b;
      k[1] = static_cast<uint8_t>(bits(8));
    }
    return k;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
  uint8_t cur_ = 0;
  uint8_t used_ = 8;
  bool failed_ = false;
};

struct Head {
  size_t start = 0;
  size_t end = 0;
  // When false, the object's end must be found by decoding its fields, and searches for references
  // run up to the end of the objects.
  bool endKnown = false;
  uint16_t kind = 0;
  Key key{};
  size_t keyEnd = 0;  // the byte after the key
};

// The kinds whose key can announce extended data. For a kind not listed, decode() ignores that key
// bit and starts with the fields right after the key.
bool entityKind(uint16_t k) {
  return k == kwLine || k == kwPoint || k == kwCircle || k == kwArc || k == kwEllipse || k == kwText ||
         k == kwSolid || k == kwFace || k == kwInsert || k == kwMinsert || k == kwPolyline || k == kwVertex ||
         k == kwSeqend || k == kwViewport;
}

// One decoded object.
struct Object {
  // Which member holds the result depends on the kind: entities and block headers fill data, the
  // table entries fill their own record, and control objects fill count.
  Head head;
  DwgEntityHeader eh;
  DwgEntityData data;
  DwgLayerRecord layer;
  DwgStyleRecord style;
  DwgLtypeRecord ltype;
  uint32_t count = 0;      // a control object's entries
  uint8_t blockFlags = 0;  // a block header's flags (bit 2 external reference)
  bool read = false;       // the head was read
  bool ok = false;         // and the fields
};

// One bit reader serves all the methods, so reading an object moves the position for everybody. A
// caller that needs the place after an object must take nextOf() before it reads anything else.
class Parser {
 public:
  Parser(const uint8_t* data, size_t size, DwgSink* sink) : b_(data, size), data_(data), sink_(sink) {}

  bool readHeader();
  int walk();
  const DwgHeaderVars& vars() const { return vars_; }
  int release() const { return release_; }

 private:
  bool readHead(size_t at, Head& h);
  size_t nextOf(const Object& o) const;
  Object readObject(size_t at);
  void decode(Object& o);
  bool extendedData(const Head& h, DwgViewport* vp);
  void common(DwgEntityHeader& eh, uint8_t* flags = nullptr);
  void colour(DwgEntityHeader& eh);
  bool refSearch(const Head& h, uint16_t wanted, int& index);
  bool resolve(const Key& k, uint16_t& kind, int& index) const;
  void refLayer(const Head& h, DwgEntityHeader& eh);
  void refLinetype(const Head& h, DwgEntityHeader& eh);
  void decodeInsert(Object& o);
  void decodeAttdef(Object& o);
  void decodeAttrib(Object& o);
  void decodeViewport(Object& o);
  void decodeBlockHeader(Object& o);
  void decodeLayer(Object& o);
  void decodeLtype(Object& o);
  void decodeStyle(Object& o);
  void decodeControl(Object& o);
  // The bit position where searches in the object stop.
  size_t endBits(const Head& h) const { return (h.endKnown ? h.end : limit_) * 8; }

  bool findBlockControl(size_t scanStart);
  size_t skipObject(size_t p, const Head& h);
  bool walkToHeader(size_t from, std::string_view name, size_t& at);
  bool walkToKind(size_t from, uint16_t kind, size_t& at);
  bool headerAhead(size_t from, std::string_view name, size_t& at);
  bool readControl(size_t at, uint16_t kind, int& count);
  int blockHeaders();
  int styles();
  int ltypes();
  template <class Decode, class Add>
  int tableEntries(size_t control, int count, KeyTable& keys, int weight, Decode decode, Add add);
  int viewportPass();
  int layers();
  int blockContents();
  int spacePass(bool paper);
  void tableProgress(int weight);

  Bits b_;
  const uint8_t* data_;
  DwgSink* sink_;
  DwgHeaderVars vars_;
  int release_ = 0;
  size_t limit_ = 0;  // the objects end, within the data
  size_t blockControl_ = 0, modelHeader_ = 0, paperHeader_ = 0;
  bool paperFound_ = false;
  size_t layerControl_ = 0, styleControl_ = 0, ltypeControl_ = 0;
  // Controls the paper space mark on entities and the numbering of viewports; the walk starts as
  // model space.
  int mode_ = 2;  // 1 paper space, 2 model space
  // Selects between the two INSERT layouts. The block passes set it anew for each block, since
  // decoding an ENDBLK clears it.
  bool inBlock_ = false;
  // A VERTEX or SEQEND has no layer lookup of its own and takes this one, so the objects of a
  // polyline must be decoded in file order.
  int16_t polylineLayer_ = 0;
  int16_t lastLinetype_ = 32767;
  // Shared state between reference searches: its second byte tells refSearch() whether the marker
  // was already consumed as part of this key.
  Key key_{};  // the key buffer: the last key read
  int viewportCount_ = 0;
  // Filled during the walk, each key mapping to the entry's position in its table. A reference met
  // before its table is filled stays unresolved.
  KeyTable blockKeys_, layerKeys_, ltypeKeys_, styleKeys_;
  int64_t tableTotal_ = 0, tableDone_ = 0;
};

// ---- Header ----

bool Parser::readHeader() {
  if (b_.size() < 6 || std::memcmp(data_, "AC1012", 6) != 0) return false;
  Bits& b = b_;
  b.seekByte(6);
  // From byte 6 to byte 21, the same release byte that release13() reads directly.
  b.skip(15 * 8);
  release_ = static_cast<int>(b.bits(8));
  if (b.failed() || (release_ != 3 && release_ != 4)) return false;
  // Bytes 22 to 43 are passed over, so the end of the objects is read from byte 44.
  b.skip(22 * 8);
  const uint32_t objectsEnd = b.rl();
  // A zero value or one beyond the data falls back to the data size, so limit_ never exceeds the
  // bytes held.
  limit_ = objectsEnd != 0 && objectsEnd <= b.size() ? objectsEnd : b.size();
  // The variables start at byte 90 in release 3 and at byte 107 in release 4; from here on they
  // are packed by bits.
  b.skip((release_ == 3 ? 42 : 59) * 8);
  for (int i = 0; i < 4; ++i) b.bd();
  // Keeping 0 bytes still passes over each whole text.
  for (int i = 0; i < 4; ++i) b.optionalText(0);
  b.skip(24);
  // TILEMODE: a byte whose low four bits are 9 followed by a 2; the flag
  // lies before the pattern, read with the bits left in the last byte.
  bool found = false;
  for (int step = 0; step < kTilemodeSteps && !b.failed(); ++step) {
    const Bits::Mark start = b.mark();
    const uint32_t first = b.bits(8);
    const uint32_t second = b.bits(8);
    if (b.failed()) return false;
    if ((first & 0xF) == 9 && second == 2) {
      const Bits::Mark end = b.mark();
      // The flag lies two bits before the pattern. Say the pattern ended with 4 bits of its last
      // byte used: the 6 skipped bits are the 4 left in cur_ and the first 2 of the byte where the
      // pattern began at bit 4, so the flag is bit 2. If it ended on a boundary, the 6 bits all
      // come from the byte before the pattern and the flag is bit 6.
      if (!b.backBytes(3)) return false;
      b.skip(6);
      vars_.tileMode = static_cast<int16_t>(b.bit1());
      // The fields that follow start right after the pattern, so the detour for the flag must be
      // undone.
      b.restore(end);
      found = true;
      break;
    }
    b.restore(start);
    b.skip(4);
  }
  if (!found) return false;
  for (int i = 0; i < 29; ++i) b.bs();
  vars_.ltScale = b.bd();
  for (int i = 0; i < 20; ++i) b.bd();
  b.bits(2);
  // A length byte and as many bytes; at most 255 bytes, or 2040 bits, are passed over.
  b.skip(static_cast<int>(b.bits(8)) * 8);
  for (int i = 0; i < 8; ++i) b.bl();
  // The group before the extents: it is looked for up to the end of the data.
  for (;;) {
    if (b.failed()) return false;
    // Pairs of bits are dropped until one is 11. Past the end the reads give 0, so the loop comes
    // round to the failure test and stops.
    if (b.bits(2) != 3) continue;
    for (int i = 0; i < 6 && !b.failed(); ++i) {
      b.bits(4);
      // Each of the six items is 4 bits, a 4-bit length and that many bytes, so up to 15.
      b.skip(static_cast<int>(b.bits(4)) * 8);
    }
    break;
  }
  for (int i = 0; i < 3; ++i) b.bd();
  double paper[6], model[6];
  for (double& v : paper) v = b.bd();
  for (int i = 0; i < 4; ++i) b.rd();
  b.bits(2);
  b.skip(24);
  b.bits(2);
  for (double& v : vars_.insBase) v = b.bd();
  for (double& v : model) v = b.bd();
  for (int i = 0; i < 4; ++i) b.rd();
  // The rest of the header is not used.
  if (b.failed()) return false;
  // With TILEMODE 0 the drawing opens in paper space, so its extents are taken; each set is three
  // minimum values followed by three maximum values.
  const double* ext = vars_.tileMode == 0 ? paper : model;
  std::copy(ext, ext + 3, vars_.extMin);
  std::copy(ext + 3, ext + 6, vars_.extMax);
  vars_.fillMode = 0;
  vars_.paperLtScale = 0;
  vars_.version = 5;
  vars_.label = " r13c" + std::to_string(release_);
  return true;
}

// ---- Objects ----

bool Parser::readHead(size_t at, Head& h) {
  // The first test must come first: the subtraction is unsigned and would wrap for a position
  // beyond the limit.
  if (at >= limit_ || limit_ - at < 4) return false;
  b_.seekByte(at);
  h = Head{};
  h.start = at;
  const uint32_t size = b_.bits(16);
  // The two lowest bits of the second kind byte already belong to the data after the kind, and are
  // cleared so that the word can be compared with the constants.
  h.kind = static_cast<uint16_t>(b_.bits(16) & ~0x0300u);
  // The size counts from after the size word: an object at 100 with size 20 ends at 122. The
  // smallest believable size is 4, two kind bytes and a 2-byte key.
  h.end = at + 2 + size;
  // An end beyond the objects end, or one inside the head, is unknown.
  h.endKnown = size >= 4 && h.end <= limit_;
  h.key = b_.key();
  h.keyEnd = b_.bitPos() / 8;
  return !b_.failed();
}

// For an unknown end the answer depends on where the reader stands, so this must be called
// directly after the object was decoded, before any other read.
size_t Parser::nextOf(const Object& o) const {
  if (o.head.endKnown) return o.head.end;
  // Where the fields ended, on the next byte; always past the head.
  return std::max((b_.bitPos() + 7) / 8, o.head.keyEnd);
}

// Looks a key up in the four tables, blocks first and styles last, and reports the table's kind
// with the entry's index. The first table holding the key wins; callers compare the kind because a
// found key may name something else than they want.
bool Parser::resolve(const Key& k, uint16_t& kind, int& index) const {
  const std::pair<const KeyTable*, uint16_t> groups[] = {
      {&blockKeys_, kwBlockHeader}, {&layerKeys_, kwLayer}, {&ltypeKeys_, kwLtype}, {&styleKeys_, kwStyle}};
  const uint32_t wanted = keyValue(k);
  for (const auto& [table, k2] : groups) {
    if (const auto it = table->find(wanted); it != table->end()) {
      kind = k2;
      index = it->second;
      return true;
    }
  }
  return false;
}

// Finds the next reference to an object of the wanted kind, moving forward from the current
// position and leaving the reader after the key it accepted. Searches for several kinds therefore
// continue from one another, and their order in decode() must follow the order of the keys in the
// object. When nothing is found, index is untouched and the reader has run to the object's end.
bool Parser::refSearch(const Head& h, uint16_t wanted, int& index) {
  const size_t end = endBits(h);
  uint16_t kind = 0;
  int found = 0;
  // The low bits of the previous key may themselves be the marker for the next one, in which case
  // another key follows at once without a separate marker.
  if ((key_[1] & 0x3F) == kMarker) {
    key_ = b_.key();
    if (b_.failed()) return false;
    if (resolve(key_, kind, found) && kind == wanted) {
      index = found;
      return true;
    }
  }
  while (!b_.failed() && b_.bitPos() + 8 <= end) {
    const Bits::Mark at = b_.mark();
    if ((b_.bits(8) & 0x3F) != kMarker) {
      b_.restore(at);
      // Markers are not aligned to bytes, so the search advances by 2 bits at a time.
      b_.bits(2);
      continue;
    }
    const Bits::Mark after = b_.mark();
    key_ = b_.key();
    if (b_.failed()) return false;
    if (resolve(key_, kind, found) && kind == wanted) {
      index = found;
      return true;
    }
    // The marker may have been a chance match, or the key may name another kind. The search goes
    // on right after the marker and not after the key, so that a real marker overlapping those
    // bits is not missed.
    b_.restore(after);
  }
  return false;
}

void Parser::refLayer(const Head& h, DwgEntityHeader& eh) {
  int i = 0;
  // Without a reference the header keeps the layer it had.
  if (refSearch(h, kwLayer, i)) eh.layer = static_cast<int16_t>(i);
}

void Parser::refLinetype(const Head& h, DwgEntityHeader& eh) {
  int i = 0;
  if (refSearch(h, kwLtype, i)) eh.linetype = static_cast<int16_t>(i);
}

// The extended data blocks after the object head; a VIEWPORT keeps its view
// data by the items' positions. Data that overrun the object fail it.
bool Parser::extendedData(const Head& h, DwgViewport* vp) {
  const size_t end = endBits(h);
  // Counted across blocks and not restarted for each, since the view data are recognised by their
  // place in the whole sequence.
  int item = 0;
  for (;;) {
    const uint32_t size = b_.bits(8);
    b_.bits(16);
    uint32_t used = 0;
    while (used < size && b_.bitPos() < end && !b_.failed()) {
      const uint32_t code = b_.bits(8) + 1000;
      ++item;
      double reals[3] = {};
      switch (code) {
        case 1000: {
          const uint32_t n = b_.bits(8);
          b_.bits(16);
          b_.skip(static_cast<int>(n) * 8);
          used += n + 4;
          break;
        }
        case 1001:
        case 1003:
        case 1070:
          b_.bits(16);
          used += 3;
          break;
        case 1005:
          b_.skip(64);
          used += 9;
          break;
        case 1010:
        case 1011:
        case 1012:
        case 1013:
          for (double& r : reals) r = b_.rd();
          used += 25;
          break;
        case 1040:
        case 1041:
        case 1042:
          reals[0] = b_.rd();
          used += 9;
          break;
        case 1071:
          b_.rl();
          used += 5;
          break;
        case 1002:
          b_.bits(8);
          used += 2;
          break;
        case 1004: {
          const uint32_t n = b_.bits(8);
          b_.skip(static_cast<int>(n) * 8);
          used += n + 2;
          break;
        }
        default: used += 1; break;
      }
      // Checked after each item, because a length byte can carry the reader beyond the object.
      if (b_.bitPos() > end) return false;
      if (vp == nullptr) continue;
      // Items 4 and 5 are the target and direction, item 7 the view height, items 8 and 9 the
      // centre. An item of a type without reals would store zeros.
      switch (item) {
        case 4: std::copy(reals, reals + 3, vp->target); break;
        case 5: std::copy(reals, reals + 3, vp->direction); break;
        case 7: vp->viewHeight = reals[0]; break;
        case 8: vp->viewCentre[0] = reals[0]; break;
        case 9: vp->viewCentre[1] = reals[0]; break;
        default: break;
      }
    }
    if (b_.failed() || b_.bitPos() + 2 > end) return false;
    if (b_.bits(2) != 1) break;
  }
  return !b_.failed();
}

void Parser::colour(DwgEntityHeader& eh) {
  // Five bits come first. If the bit of value 2 is clear, an 8-bit colour number follows; if it is
  // set nothing follows, and the lowest bit chooses: 00011 gives 256, 00010 gives 257.
  const uint32_t c = b_.bits(5);
  if ((c & 2) == 0) eh.colour = static_cast<int16_t>(b_.bits(8));
  else eh.colour = (c & 1) != 0 ? 256 : 257;
}

// The part shared by most entity kinds: 32 bits, the colour, one double and 2 bits. The first byte
// is handed out because INSERT needs its top bit.
void Parser::common(DwgEntityHeader& eh, uint8_t* flags) {
  const auto f = static_cast<uint8_t>(b_.bits(8));
  if (flags != nullptr) *flags = f;
  b_.bits(8);
  b_.bits(16);
  colour(eh);
  b_.bd();
  b_.bits(2);
}

Object Parser::readObject(size_t at) {
  Object o;
  if (!readHead(at, o.head)) return o;
  // Set before the fields are decoded, so that callers can tell "no object here", which ends a
  // walk, from "damaged object", which is stepped over.
  o.read = true;
  decode(o);
  return o;
}

void Parser::decode(Object& o) {
  Head& h = o.head;
  DwgEntityHeader& eh = o.eh;
  eh.kind = h.kind;
  // These two kinds take the linetype of the object decoded just before, which works only while
  // objects are decoded in sequence.
  eh.linetype = (h.kind == kwVertex || h.kind == kwSeqend) ? lastLinetype_ : int16_t{32767};
  eh.paperSpace = mode_ == 1 ? 1 : 0;
  eh.handleLength = 3;
  std::copy(h.key.begin(), h.key.end(), eh.handle);
  // Gives the first refSearch() of this object its starting key, so that it does not act on a key
  // left by an earlier object.
  key_ = h.key;
  o.ok = true;
  if (entityKind(h.kind) && (h.key[1] & 0x10) != 0) {
    eh.extendedData = 1;
    // The extended data begin in the last key byte, after its fourth bit.
    b_.seekBit((h.keyEnd - 1) * 8 + 4);
    DwgViewport vp;
    if (!extendedData(h, h.kind == kwViewport ? &vp : nullptr)) {
      o.ok = false;
      return;
    }
    // The view data are parked in the object here and decodeViewport() adds the rest to them.
    if (h.kind == kwViewport) o.data = vp;
    else b_.bits(4);
  }
  const uint16_t k = h.kind;
  Bits& b = b_;
  if (k == kwLine) {
    common(eh);
    DwgLine l;
    for (double& v : l.start) v = b.bd();
    for (double& v : l.end) v = b.bd();
    eh.thickness = b.bd();
    b.bits(4);
    refLayer(h, eh);
    refLinetype(h, eh);
    o.data = l;
  } else if (k == kwPolyline) {
    common(eh);
    DwgPolyline p;
    // The 2 bits tell whether the byte is there at all; of that byte just the lowest bit is kept.
    if (b.bits(2) == 1) p.flags = (b.bits(8) & 1) != 0 ? 1 : 0;
    if (b.bits(2) == 1) p.curveType = static_cast<uint16_t>(b.bits(8));
    p.startWidth = b.bd();
    p.endWidth = b.bd();
    eh.thickness = b.bd();
    for (int i = 0; i < 3; ++i) b.bd();
    b.bits(16);
    // The layer key stands at a fixed place here, without a marker before it. Its layer is
    // remembered for the vertices that follow.
    key_ = b.key();
    uint16_t kind = 0;
    int index = 0;
    if (resolve(key_, kind, index) && kind == kwLayer) {
      eh.layer = static_cast<int16_t>(index);
      polylineLayer_ = eh.layer;
    }
    refLinetype(h, eh);
    p.elevation = eh.elevation;
    o.data = p;
  } else if (k == kwVertex) {
    common(eh);
    DwgVertex v;
    v.flags = 1;
    b.bits(8);
    for (double& c : v.at) c = b.bd();
    v.startWidth = b.bd();
    // A negative start width means one width for both ends and no second value in the data: -0.5
    // gives 0.5 and 0.5. Reading an end width in this case would shift the bulge and tangent.
    if (v.startWidth < 0) {
      v.startWidth = v.endWidth = std::fabs(v.startWidth);
    } else {
      v.endWidth = b.bd();
    }
    v.bulge = b.bd();
    v.tangent = b.bd();
    eh.layer = polylineLayer_;
    o.data = v;
  } else if (k == kwSeqend) {
    eh.layer = polylineLayer_;
  } else if (k == kwSolid) {
    common(eh);
    DwgCorners c;
    eh.thickness = b.bd();
    b.bits(2);
    // The corners are stored as pairs of raw doubles; the height comes from the entity header.
    for (auto& p : c.p) {
      p[0] = b.rd();
      p[1] = b.rd();
      p[2] = eh.elevation;
    }
    b.bits(4);
    refLayer(h, eh);
    o.data = c;
  } else if (k == kwCircle) {
    common(eh);
    DwgCircle c;
    for (double& v : c.centre) v = b.bd();
    c.radius = b.bd();
    eh.thickness = b.bd();
    b.bits(4);
    refLayer(h, eh);
    refLinetype(h, eh);
    o.data = c;
  } else if (k == kwEllipse) {
    common(eh);
    DwgEllipse e;
    for (double& v : e.centre) v = b.bd();
    for (double& v : e.axis) v = b.bd();
    for (int i = 0; i < 3; ++i) b.bd();
    e.ratio = b.bd();
    e.startParam = b.bd();
    e.endParam = b.bd();
    refLayer(h, eh);
    refLinetype(h, eh);
    o.data = e;
  } else if (k == kwArc) {
    common(eh);
    DwgArc a;
    for (double& v : a.centre) v = b.bd();
    a.radius = b.bd();
    b.bits(8);
    a.start = b.bd();
    a.end = b.bd();
    refLayer(h, eh);
    refLinetype(h, eh);
    o.data = a;
  } else if (k == kwPoint) {
    common(eh);
    DwgPoint p;
    for (double& v : p.at) v = b.bd();
    refLayer(h, eh);
    o.data = p;
  } else if (k == kwFace) {
    common(eh);
    DwgCorners c;
    for (auto& p : c.p)
      for (double& v : p) v = b.bd();
    if (b.bits(2) == 1) c.invisibleEdges = static_cast<uint16_t>(b.bits(8));
    eh.thickness = b.bd();
    b.bits(2);
    refLayer(h, eh);
    refLinetype(h, eh);
    o.data = c;
  } else if (k == kwText) {
    common(eh);
    DwgText t;
    // The height comes before x and y, and is a coded double while they are raw ones.
    t.at[2] = b.bd();
    t.at[0] = b.rd();
    t.at[1] = b.rd();
    t.align[0] = b.rd();
    t.align[1] = b.rd();
    for (int i = 0; i < 4; ++i) b.bd();
    t.oblique = b.bd();
    t.rotation = b.bd();
    t.height = b.bd();
    t.widthFactor = b.bd();
    t.text = b.optionalText(1023);
    refLayer(h, eh);
    int style = 0;
    // The style index is kept in 8 signed bits, so larger indexes are held at 127 and do not turn
    // negative.
    if (refSearch(h, kwStyle, style)) t.style = static_cast<int8_t>(std::min(style, 127));
    o.data = t;
  } else if (k == kwInsert || k == kwMinsert) {
    decodeInsert(o);
  } else if (k == kwAttdef) {
    decodeAttdef(o);
  } else if (k == kwAttrib) {
    decodeAttrib(o);
  } else if (k == kwViewport) {
    decodeViewport(o);
  } else if (k == kwBlockHeader) {
    decodeBlockHeader(o);
  } else if (k == kwEndblk) {
    // An ENDBLK closes the block as soon as it is decoded, and the INSERT objects after it use the
    // layout for spaces.
    inBlock_ = false;
  } else if (k == kwLayer) {
    decodeLayer(o);
  } else if (k == kwLtype) {
    decodeLtype(o);
  } else if (k == kwStyle) {
    decodeStyle(o);
  } else if (k == kwBlockControl || k == kwStyleControl || k == kwLtypeControl || k == kwLayerControl) {
    decodeControl(o);
  }
  if (b_.failed()) o.ok = false;
  // A VERTEX or SEQEND keeps the linetype of the object before it.
  if (k != kwVertex && k != kwSeqend) lastLinetype_ = eh.linetype;
}

// Inside a block the two keys are reached from fixed places and may come in either order, since
// take() sorts them by the table they are found in. Outside a block the layer and the block are
// searched for one after the other. Both ways clear the deleted mark once a block is found.
void Parser::decodeInsert(Object& o) {
  Bits& b = b_;
  DwgEntityHeader& eh = o.eh;
  uint8_t flags = 0;
  common(eh, &flags);
  DwgInsert in;
  for (double& v : in.at) v = b.bd();
  in.xScale = b.bd();
  in.yScale = b.bd();
  in.zScale = b.bd();
  in.rotation = b.bd();
  in.attributesFollow = (flags & 0x80) != 0 ? 1 : 0;
  in.block = -1;
  // An insert whose block is not found is not drawn.
  eh.deleted = 1;
  auto take = [&](const Key& k) {
    uint16_t kind = 0;
    int index = 0;
    if (!resolve(k, kind, index)) return;
    if (kind == kwLayer) eh.layer = static_cast<int16_t>(index);
    if (kind == kwLtype) eh.linetype = static_cast<int16_t>(index);
    if (kind == kwBlockHeader) {
      in.block = static_cast<int16_t>(index);
      eh.deleted = 0;
    }
  };
  if (inBlock_) {
    b.bits(1);
    b.bits(16);
    b.bits(16);
    key_ = b.key();
    take(key_);
    const Bits::Mark m = b.mark();
    // The marker can straddle the end of the key: its value 20 is 010100 in six bits, so 01 in the
    // key's last two bits followed by 0100 makes it up. Otherwise the bits are given back and a
    // marker is searched for.
    if ((key_[1] & 3) == 1 && b.bits(4) == 4) {
      // the second key follows at once
    } else {
      b.restore(m);
      const size_t end = endBits(o.head);
      bool marker = false;
      while (!b.failed() && b.bitPos() + 8 <= end) {
        const Bits::Mark at = b.mark();
        if ((b.bits(8) & 0x3F) == kMarker) {
          marker = true;
          break;
        }
        b.restore(at);
        b.bits(2);
      }
      if (!marker) {
        // There is no second key; the insert keeps what the first one gave, and stays deleted
        // unless that was a block.
        o.data = in;
        return;
      }
    }
    key_ = b.key();
    if (!b.failed()) take(key_);
  } else {
    b.bits(5);
    // The layer must be searched first, as refSearch() does not go back.
    refLayer(o.head, eh);
    int block = 0;
    if (refSearch(o.head, kwBlockHeader, block)) {
      in.block = static_cast<int16_t>(block);
      eh.deleted = 0;
    }
  }
  o.data = in;
}

void Parser::decodeAttdef(Object& o) {
  Bits& b = b_;
  DwgEntityHeader& eh = o.eh;
  const uint32_t flags = b.bits(8);
  // The second byte is there just when the bit of value 8 is clear, which is why the shared
  // common() cannot be used for this kind.
  if ((flags & 8) == 0) b.bits(8);
  b.bits(8);
  b.bits(16);
  colour(eh);
  DwgAttdef a;
  for (int i = 0; i < 3; ++i) b.bd();
  a.at[0] = b.rd();
  a.at[1] = b.rd();
  a.at[2] = b.rd();
  b.rd();
  for (int i = 0; i < 4; ++i) b.bd();
  a.oblique = b.bd();
  a.rotation = b.bd();
  a.height = b.bd();
  a.widthFactor = b.bd();
  a.value = b.optionalText(256);
  b.bits(2);
  if (b.bits(2) == 1) b.bits(8);
  b.bits(2);
  if (b.bits(2) == 1) a.tag = b.text(256);
  b.bits(6);
  a.flags = static_cast<uint8_t>(b.bits(4));
  a.prompt = b.optionalText(256);
  refLayer(o.head, eh);
  // The linetype reference's index is the definition's style index.
  int index = 0;
  if (refSearch(o.head, kwLtype, index)) a.style = static_cast<int8_t>(std::min(index, 127));
  o.data = a;
}

void Parser::decodeAttrib(Object& o) {
  Bits& b = b_;
  DwgEntityHeader& eh = o.eh;
  const uint32_t flags = b.bits(8);
  if ((flags & 8) == 0) b.bits(8);
  b.bits(8);
  b.bits(16);
  colour(eh);
  DwgAttrib a;
  for (int i = 0; i < 3; ++i) b.bd();
  a.at[0] = b.rd();
  a.at[1] = b.rd();
  b.rd();
  b.rd();
  for (int i = 0; i < 4; ++i) b.bd();
  a.oblique = b.bd();
  a.rotation = b.bd();
  a.height = b.bd();
  a.widthFactor = b.bd();
  a.value = b.optionalText(256);
  b.bits(2);
  b.bits(2);
  if (b.bits(2) == 0) b.bits(8);
  if (b.bits(2) == 1) a.tag = b.text(256);
  b.bits(6);
  o.data = a;
}

void Parser::decodeViewport(Object& o) {
  Bits& b = b_;
  DwgEntityHeader& eh = o.eh;
  // Takes over the view data that extendedData() may have left; without them the defaults are
  // kept.
  DwgViewport v = std::holds_alternative<DwgViewport>(o.data) ? std::get<DwgViewport>(o.data) : DwgViewport{};
  const uint32_t flags = b.bits(8);
  if ((flags & 8) == 0) b.bits(8);
  b.bits(8);
  b.bits(16);
  b.bits(6);
  colour(eh);
  b.bd();
  b.bd();
  for (double& c : v.centre) c = b.bd();
  v.width = b.bd();
  v.height = b.bd();
  // Numbering starts at 1 and follows the order of decoding in paper space. Both paper space
  // passes reset the counter, so that a viewport gets the same number in each.
  if (mode_ == 1) v.id = static_cast<uint16_t>(std::min(++viewportCount_, 65535));
  o.data = v;
}

// headerAhead() relies on this layout: between the key and the name stand exactly 4 bytes and the
// length byte.
void Parser::decodeBlockHeader(Object& o) {
  Bits& b = b_;
  b.bits(8);
  b.bits(8);
  b.bits(16);
  DwgBlockEntity k;
  k.name = b.text(32);
  const uint32_t f = b.bits(8);
  uint8_t flags = 0;
  // This bit also means that one more byte comes before the base point.
  if ((f & 0x20) != 0) {
    flags |= 4;
    b.bits(8);
  }
  for (double& v : k.base) v = b.bd();
  if (b.bits(2) == 1) k.path = b.text(79);
  o.data = k;
  o.blockFlags = flags;
}

void Parser::decodeLayer(Object& o) {
  Bits& b = b_;
  DwgLayerRecord& l = o.layer;
  std::copy(o.head.key.begin(), o.head.key.end(), l.handle);
  b.bits(8);
  b.bits(8);
  b.bits(16);
  l.name = b.text(32);
  b.bits(4);
  // Either of the upper two of these 4 bits sets both flags: 4 and 8 do, 3 does not.
  if ((b.bits(4) & 0xC) != 0) l.flags = 3;
  b.bits(2);
  l.colour = static_cast<int16_t>(b.bits(8));
  // Stays -1 when no linetype key is found or resolved; the line-type table must be filled before
  // the layers are read.
  l.linetype = -1;
  b.align();
  // The layer's linetype: the first or the second key after a marker.
  const size_t end = endBits(o.head);
  // At most two markers are tried. After a key that is no linetype, the search resumes right
  // behind its marker, as in refSearch().
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool marker = false;
    while (!b.failed() && b.bitPos() + 8 <= end) {
      const Bits::Mark at = b.mark();
      if ((b.bits(8) & 0x3F) == kMarker) {
        marker = true;
        break;
      }
      b.restore(at);
      b.bits(2);
    }
    if (!marker) break;
    const Bits::Mark after = b.mark();
    key_ = b.key();
    uint16_t kind = 0;
    int index = 0;
    if (!b.failed() && resolve(key_, kind, index) && kind == kwLtype) {
      l.linetype = static_cast<int16_t>(index);
      break;
    }
    b.restore(after);
  }
}

void Parser::decodeLtype(Object& o) {
  Bits& b = b_;
  DwgLtypeRecord& t = o.ltype;
  std::copy(o.head.key.begin(), o.head.key.end(), t.handle);
  b.bits(8);
  b.bits(8);
  b.bits(16);
  t.name = b.text(32);
  b.bits(6);
  t.description = b.text(47);
  t.patternLength = b.bd();
  t.alignment = static_cast<uint8_t>(b.bits(8));
  const uint32_t count = b.bits(8);
  for (uint32_t i = 0; i < count && !b.failed(); ++i) {
    const double length = b.bd();
    b.bd();
    b.rd();
    b.rd();
    b.bd();
    b.bd();
    b.bd();
    // Dashes beyond the record's room are still read, so that the reader ends after the last one,
    // and are then dropped.
    if (i < static_cast<uint32_t>(kMaxDashes)) t.dashes[i] = length;
  }
  t.dashCount = static_cast<uint16_t>(std::min<uint32_t>(count, kMaxDashes));
}

void Parser::decodeStyle(Object& o) {
  Bits& b = b_;
  DwgStyleRecord& s = o.style;
  std::copy(o.head.key.begin(), o.head.key.end(), s.handle);
  b.bits(8);
  b.bits(8);
  b.bits(16);
  s.name = b.text(32);
  b.bits(2);
  b.bits(2);
  b.bits(1);
  if (b.bits(1) != 0) s.flags |= 1;
  s.fixedHeight = b.bd();
  s.widthFactor = b.bd();
  s.oblique = b.bd();
  b.bits(2);
  b.bits(2);
  b.bits(1);
  if (b.bits(1) != 0) s.flags |= 2;
  if (b.bits(1) != 0) s.flags |= 4;
  b.bits(1);
  s.lastHeight = b.bd();
  s.font = b.optionalText(63);
  s.bigFont = b.optionalText(63);
}

void Parser::decodeControl(Object& o) {
  Bits& b = b_;
  b.bits(8);
  b.bits(8);
  const uint32_t w = b.bits(16);
  uint32_t count = 0;
  // The lowest two bits of the second byte are the code before the count: w = 0x0100 means one
  // byte holds it, and both bits clear mean 4 bytes do. The value 2 leaves the count at 0.
  if ((w & 0x100) != 0) count = b.bits(8);
  else if ((w & 0x300) == 0) count = b.rl();
  b.bits(16);
  // Each entry takes at least 8 bits: a count larger than the object holds
  // ends with the object.
  const size_t end = endBits(o.head);
  uint32_t read = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.failed() || b.bitPos() + 8 > end) break;
    const uint32_t e = b.bits(8);
    ++read;
    // The low bits of an entry's first byte tell how many bytes follow, one or two. An entry with
    // neither bit names no object and is taken off the count: five entries, the second of them
    // empty, give 4.
    if ((e & 1) != 0) b.bits(8);
    else if ((e & 2) != 0) b.bits(16);
    else --count;
  }
  // A loop cut short by the object's end leaves read as the smaller number.
  o.count = std::min(count, read);
}

// ---- Finding the objects ----

bool Parser::findBlockControl(size_t scanStart) {
  // Starts at 2 or later because the object begins two bytes, its size word, before its kind.
  for (size_t i = std::max<size_t>(scanStart, 2); i + 1 < limit_; ++i) {
    // 0x4C followed by a byte below 4 is the block control kind with its two foreign bits free.
    // Such a pair also occurs by chance, so the head must have a believable end and a block header
    // must follow directly.
    if (data_[i] != 0x4C || data_[i + 1] >= 4) continue;
    Head h, next;
    if (!readHead(i - 2, h) || h.kind != kwBlockControl || !h.endKnown) continue;
    if (!readHead(h.end, next) || next.kind != kwBlockHeader) continue;
    blockControl_ = i - 2;
    return true;
  }
  return false;
}

// The position after the object at p: its end, or, when that is unknown,
// where its fields end; 0 when no object can be read there.
size_t Parser::skipObject(size_t p, const Head& h) {
  if (h.endKnown) return h.end;
  const Object o = readObject(p);
  const size_t next = o.read ? nextOf(o) : 0;
  // 0 also when there is no progress; it ends the callers' loops, which could otherwise stay at
  // one place.
  return next > p ? next : 0;
}

bool Parser::walkToHeader(size_t from, std::string_view name, size_t& at) {
  size_t p = from;
  Head h;
  while (p != 0 && readHead(p, h)) {
    if (h.kind == kwBlockHeader) {
      Object o = readObject(p);
      if (const auto* k = std::get_if<DwgBlockEntity>(&o.data); o.ok && k != nullptr && k->name == name) {
        at = p;
        return true;
      }
    }
    // The position comes from the head or from decoding the object again, so it does not matter
    // that readObject() has moved the reader.
    p = skipObject(p, h);
  }
  return false;
}

bool Parser::walkToKind(size_t from, uint16_t kind, size_t& at) {
  size_t p = from;
  Head h;
  while (p != 0 && readHead(p, h)) {
    if (h.kind == kind) {
      at = p;
      return true;
    }
    p = skipObject(p, h);
  }
  return false;
}

// A block header of the name at or after from: its name text is sought and
// the header is read from where its head must start.
bool Parser::headerAhead(size_t from, std::string_view name, size_t& at) {
  const auto* begin = data_ + std::min(from, limit_);
  const auto* end = data_ + limit_;
  // Used to pick up a space whose objects continue behind a later header of the same name. It
  // searches the raw bytes, because after an unreadable stretch there is no object chain to
  // follow.
  const auto* needle = reinterpret_cast<const uint8_t*>(name.data());
  for (const uint8_t* q = begin; (q = std::search(q, end, needle, needle + name.size())) != end; ++q) {
    const auto pos = static_cast<size_t>(q - data_);
    // size and kind (4), key (2 to 4), 8, 8 and 16 bits, the name's length.
    for (size_t keyLength = 2; keyLength <= 4; ++keyLength) {
      if (pos < 9 + keyLength || pos - 9 - keyLength < from) continue;
      // For a name at 500 and a 2-byte key the object would start at 489: size and kind to 492,
      // key to 494, four bytes to 498, the length at 499. Each key length is tried, and the
      // decoded name must agree.
      const size_t p = pos - 9 - keyLength;
      Head h;
      if (!readHead(p, h) || h.kind != kwBlockHeader) continue;
      Object o = readObject(p);
      if (const auto* k = std::get_if<DwgBlockEntity>(&o.data); o.ok && k != nullptr && k->name == name) {
        at = p;
        return true;
      }
    }
  }
  return false;
}

bool Parser::readControl(size_t at, uint16_t kind, int& count) {
  Object o = readObject(at);
  if (!o.ok || o.head.kind != kind) return false;
  // A table holds no more entries than the objects have bytes for.
  count = static_cast<int>(std::min<size_t>(o.count, (limit_ - std::min(limit_, at)) / 4));
  return true;
}

void Parser::tableProgress(int weight) {
  tableDone_ += weight;
  // The tables take the first 25 percent, the spaces the rest. With 10 blocks, 2 layers, 1 style
  // and 3 line types the total is 380 + 90 + 204 + 660 = 1334; after styles and line types 864 are
  // done, which reports 16.
  if (tableTotal_ > 0) sink_->progress(static_cast<int>(std::min<int64_t>(tableDone_ * 25 / tableTotal_, 25)));
}

// ---- The walk ----

int Parser::blockHeaders() {
  size_t p = nextOf(readObject(blockControl_));
  for (int i = 0; i < vars_.blockCount; ++i) {
    DwgBlockRecord r;
    {
      // The name is needed before the block is opened, so the header is read ahead; p does not
      // move and the loop below reads it again.
      Object peek = readObject(p);
      if (const auto* k = std::get_if<DwgBlockEntity>(&peek.data); peek.ok && k != nullptr) {
        r.name = k->name;
        r.flags = peek.blockFlags;
      }
    }
    int status = sink_->beginBlock(i, r);
    if (status != 0) return status;
    inBlock_ = true;
    bool first = true;
    // The block ends at its ENDBLK, or where no object can be read.
    for (;;) {
      Object o = readObject(p);
      if (!o.read) break;
      const size_t next = nextOf(o);
      // An object that does not advance the position would be read forever.
      if (next <= p) break;
      p = next;
      if (o.head.kind == kwEndblk) break;
      if (!o.ok) continue;
      if (o.head.kind == kwBlockHeader && !o.eh.deleted) {
        // Further headers inside the same block are stored but do not name it. Once nothing can be
        // read, the remaining blocks are still opened and closed, empty.
        if (first) blockKeys_[keyValue(o.head.key)] = i;
        first = false;
        if ((status = sink_->addBlockEntity(i, o.eh, o.data)) != 0) return status;
      }
    }
    inBlock_ = false;
    if ((status = sink_->endBlock()) != 0) return status;
  }
  return 0;
}

// The entries of a style or line-type table: each decoded into its record,
// keyed by its handle and handed to the sink; a damaged entry is skipped.
template <class Decode, class Add>
int Parser::tableEntries(size_t control, int count, KeyTable& keys, int weight, Decode decode, Add add) {
  size_t p = nextOf(readObject(control));
  for (int i = 0; i < count; ++i) {
    Head h;
    if (!readHead(p, h)) break;
    Object o;
    o.head = h;
    o.ok = true;
    key_ = h.key;
    decode(o);
    // Taken while the reader still stands after this entry, and always at least one byte further.
    p = std::max(nextOf(o), p + 1);
    // A skipped entry uses up its index, so the entries after it keep their numbers, and gets no
    // key, so references to it do not resolve.
    if (b_.failed()) continue;
    keys[keyValue(h.key)] = i;
    if (const int status = add(i, o); status != 0) return status;
    tableProgress(weight);
  }
  return 0;
}

int Parser::styles() {
  return tableEntries(styleControl_, vars_.styleCount, styleKeys_, 204, [this](Object& o) { decodeStyle(o); },
                      [this](int i, const Object& o) { return sink_->addStyle(i, o.style); });
}

int Parser::ltypes() {
  return tableEntries(ltypeControl_, vars_.ltypeCount, ltypeKeys_, 220, [this](Object& o) { decodeLtype(o); },
                      [this](int i, const Object& o) { return sink_->addLtype(i, o.ltype); });
}

int Parser::layers() {
  size_t p = nextOf(readObject(layerControl_));
  for (int i = 0; i < vars_.layerCount; ++i) {
    Object o = readObject(p);
    if (!o.read) break;
    p = std::max(nextOf(o), p + 1);
    // An object in a layer's place that is no layer gives no layer.
    if (!o.ok || o.head.kind != kwLayer) continue;
    // Registered by position in the table, the index under which the sink receives the layer as
    // well.
    layerKeys_[keyValue(o.head.key)] = i;
    if (const int status = sink_->addLayer(i, o.layer); status != 0) return status;
    tableProgress(45);
  }
  return 0;
}

// The second pass steps through the blocks as blockHeaders() does, so that i means the same block.
// It leaves out the headers, already stored, and inserts whose block was not found.
int Parser::blockContents() {
  size_t p = nextOf(readObject(blockControl_));
  for (int i = 0; i < vars_.blockCount; ++i) {
    inBlock_ = true;
    for (;;) {
      Object o = readObject(p);
      if (!o.read) break;
      const size_t next = nextOf(o);
      if (next <= p) break;
      p = next;
      if (o.head.kind == kwEndblk) break;
      if (!o.ok) continue;
      if (o.head.kind == kwBlockHeader || o.eh.deleted) continue;
      if (const int status = sink_->addBlockEntity(i, o.eh, o.data); status != 0) return status;
    }
    inBlock_ = false;
    tableProgress(38);
  }
  return 0;
}

int Parser::viewportPass() {
  if (!paperFound_) {
    if (!walkToHeader(blockControl_, "*PAPER_SPACE", paperHeader_)) return -1;
    paperFound_ = true;
  }
  mode_ = 1;
  inBlock_ = false;
  viewportCount_ = 0;
  // The sink is told of the end of the pass on each way out after this point, also when drawing
  // fails.
  sink_->viewportPass(true);
  size_t p = nextOf(readObject(paperHeader_));
  for (;;) {
    Object o = readObject(p);
    const bool read = o.read;
    // Must be taken before headerAhead() moves the reader.
    const size_t next = nextOf(o);
    if (read && next > p && o.head.kind != kwEndblk) {
      p = next;
      if (o.ok && o.head.kind == kwViewport && !o.eh.deleted) {
        if (const int status = sink_->drawEntity(o.eh, o.data); status != 0) {
          sink_->viewportPass(false);
          return status;
        }
      }
      continue;
    }
    size_t again = 0;
    // An ENDBLK or an unreadable object ends this run of objects. The search for another header
    // starts at least one byte further on, so the loop comes to an end.
    if (!headerAhead(std::max(next, p + 1), "*PAPER_SPACE", again)) break;
    p = nextOf(readObject(again));
  }
  sink_->viewportPass(false);
  return 0;
}

int Parser::spacePass(bool paper) {
  const std::string_view name = paper ? "*PAPER_SPACE" : "*MODEL_SPACE";
  size_t start = modelHeader_;
  if (paper) {
    if (!paperFound_) {
      if (!walkToHeader(blockControl_, name, paperHeader_)) return -1;
      paperFound_ = true;
    }
    start = paperHeader_;
    viewportCount_ = 0;
  }
  mode_ = paper ? 1 : 2;
  inBlock_ = false;
  const int64_t span = static_cast<int64_t>(limit_) - static_cast<int64_t>(modelHeader_);
  size_t p = nextOf(readObject(start));
  for (;;) {
    Object o = readObject(p);
    const bool read = o.read;
    const size_t next = nextOf(o);
    if (read && next > p && o.head.kind != kwEndblk) {
      p = next;
      if (o.ok && !o.eh.deleted && o.head.kind != kwBlockHeader) {
        if (const int status = sink_->drawEntity(o.eh, o.data); status != 0) return status;
      }
      if (span > 0) {
        // Progress goes by position in the file: 400 bytes into a span of 1000 report 25 + 30 =
        // 55. Positions before the model space header count as 0.
        const int64_t done = std::clamp<int64_t>(static_cast<int64_t>(p) - static_cast<int64_t>(modelHeader_), 0, span);
        sink_->progress(static_cast<int>(25 + 75 * done / span));
      }
      continue;
    }
    size_t again = 0;
    if (!headerAhead(std::max(next, p + 1), name, again)) break;
    p = nextOf(readObject(again));
  }
  return 0;
}

int Parser::walk() {
  if (!readHeader()) return -1;
  size_t scanStart = 512;
  if (release_ == 3) {
    static constexpr uint8_t kMark[4] = {0xE0, 0xDA, 0x92, 0xF8};
    const uint8_t* from = data_ + std::min<size_t>(512, b_.size());
    const uint8_t* end = data_ + b_.size();
    const uint8_t* at = std::search(from, end, kMark, kMark + 4);
    // In release 3 the scan starts at this byte mark, and without it the drawing is refused.
    if (at == end) return -1;
    scanStart = static_cast<size_t>(at - data_);
  }
  if (!findBlockControl(scanStart)) return -1;
  if (!readControl(blockControl_, kwBlockControl, vars_.blockCount)) return -1;
  if (!walkToHeader(blockControl_, "*MODEL_SPACE", modelHeader_)) return -1;
  mode_ = 2;
  if (!walkToKind(modelHeader_, kwLayerControl, layerControl_) ||
      !walkToKind(modelHeader_, kwStyleControl, styleControl_) ||
      !walkToKind(modelHeader_, kwLtypeControl, ltypeControl_))
    return -1;
  if (!readControl(layerControl_, kwLayerControl, vars_.layerCount) ||
      !readControl(styleControl_, kwStyleControl, vars_.styleCount) ||
      !readControl(ltypeControl_, kwLtypeControl, vars_.ltypeCount))
    return -1;
  // The counts of all four tables are in vars_ by now, so the sink knows them before the first
  // record arrives. A nonzero sink status ends the walk and is returned unchanged.
  int status = sink_->beginDrawing(vars_);
  if (status != 0) return status;
  sink_->progress(0);
  tableTotal_ = 38LL * vars_.blockCount + 45LL * vars_.layerCount + 204LL * vars_.styleCount +
                220LL * vars_.ltypeCount;
  // The order matters: keys resolve only against filled tables. Blocks come before inserts, line
  // types before the layers that name them, and all tables before the contents and spaces. The
  // viewport pass, for TILEMODE 0, precedes the setup of the viewports and thus runs without layer
  // keys.
  if ((status = blockHeaders()) != 0) return status;
  if ((status = styles()) != 0) return status;
  if ((status = ltypes()) != 0) return status;
  if (vars_.tileMode == 0 && (status = viewportPass()) != 0) return status;
  if ((status = sink_->setupViewports()) != 0) return status;
  if ((status = layers()) != 0) return status;
  if ((status = blockContents()) != 0) return status;
  if ((status = spacePass(false)) != 0) return status;
  if ((status = spacePass(true)) != 0) return status;
  sink_->progress(100);
  return 0;
}

}  // namespace

int probe13(const uint8_t* data, size_t size, DwgHeaderVars* header) {
  // No sink is needed, as reading the header does not use it. The table counts are not filled in,
  // because they are read by walk().
  Parser p(data, size, nullptr);
  if (!p.readHeader()) return 0;
  if (header != nullptr) *header = p.vars();
  return 1;
}

int release13(const uint8_t* data, size_t size) {
  // Byte 21 must exist, hence 22 bytes. The value is returned unchecked; readHeader() is what
  // accepts just 3 and 4.
  if (size < 22 || std::memcmp(data, "AC1012", 6) != 0) return -1;
  return data[21];
}

int parse13(const uint8_t* data, size_t size, DwgSink& sink) {
  Parser p(data, size, &sink);
  return p.walk();
}

}  // namespace tarvex::dwg
