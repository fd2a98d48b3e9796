// A writer of AutoCAD drawing files for the DWG reader's tests. Releases
// AC1002 to AC1009: the file header with its section addresses and table
// descriptors, the header variables the reader uses, the LAYER, STYLE, LTYPE
// and BLOCK tables, the block section, the entity section and the extra
// section, each record written field by field in the release's layout.
// Release AC1012 (Dwg13File): the header variables as a bit stream, the
// block control object with the blocks, model and paper space after it and
// the layer, style and linetype control objects with their entries, each
// object a size, a kind word, a handle key and its fields in bits, with
// references as 20-markers followed by handle keys.
#ifndef TARVEX_TESTS_IMPORT_DWG_BUILDER_H
#define TARVEX_TESTS_IMPORT_DWG_BUILDER_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex::test::dwgfile {

// The appenders build on one another and write the low byte first by shifting, so the files come
// out the same on any host: u16 of 0x1234 appends 34 12. Bits above the width are dropped.
inline void u8(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
inline void u16(std::string& s, uint32_t v) {
  u8(s, v);
  u8(s, v >> 8);
}
inline void u32(std::string& s, uint32_t v) {
  u16(s, v & 0xFFFF);
  u16(s, v >> 16);
}
inline void f64(std::string& s, double d) {
  // The bit pattern is copied into an integer and then written in two halves, low half first, so
  // the byte order does not depend on the host.
  uint64_t v = 0;
  std::memcpy(&v, &d, 8);
  u32(s, static_cast<uint32_t>(v));
  u32(s, static_cast<uint32_t>(v >> 32));
}
inline void put16(std::string& s, size_t at, uint32_t v) {
  // Overwrites in place and does not grow the string. The bytes at the offset have to exist
  // already, which is why the header is allocated in full before it is filled in.
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}
inline void put64(std::string& s, size_t at, double d) {
  std::string t;
  f64(t, d);
  // Eight bytes replace eight, so everything behind them keeps its offset.
  s.replace(at, 8, t);
}
// An RS count and the characters.
inline std::string counted(const std::string& text) {
  // No terminator is written: "abc" gives 03 00 61 62 63.
  std::string s;
  u16(s, static_cast<uint32_t>(text.size()));
  return s + text;
}
inline std::string pt(double x, double y) {
  std::string s;
  f64(s, x);
  f64(s, y);
  return s;
}

// Entity kinds of the old releases.
enum Kind : uint8_t {
  // The value becomes the first byte of a record. The kinds stay below 0x80 because record() uses
  // that bit to mark a deleted entity.
  LINE = 1, POINT = 2, CIRCLE = 3, TEXT = 7, ARC = 8, TRACE = 9, SOLID = 11, BLOCK = 12, ENDBLK = 13,
  INSERT = 14, ATTDEF = 15, ATTRIB = 16, SEQEND = 17, JUMP = 18, POLYLINE = 19, VERTEX = 20, LINE3D = 21,
  FACE3D = 22, DIMENSION = 23, VIEWPORT = 24, REPEAT = 5
};

// One entity record: the common part is written from the fields set.
struct Entity {
  uint8_t kind = LINE;
  bool deleted = false;
  uint16_t layer = 0;
  // Tells which optional fields the body holds. The builders set a bit whenever they append its
  // field; a test that changes one by hand must change the other too, or the fields after it are
  // read at the wrong place.
  uint16_t opt = 0;
  int colour = -1;     // -1: none (flags bit 0 clear)
  int linetype = -1;   // -1: none
  bool paper = false;  // AC1009: second flags bit 2 and the paper-space word
  std::string xdata;   // items after the size word (second flags bit 1)
  int xdataSize = -1;  // the size word written; -1: the items' size
  uint8_t extraFlags = 0;  // more bits of the flags byte (bit 7: attributes follow)
  std::string body;
  // A record length to write instead of the true one, for records whose length does not match
  // their bytes; -1 writes the true size.
  int lengthOverride = -1;
};

// Collects tables, blocks and entities as finished byte strings, and bytes() lays them out and
// fills in the addresses. Entities are encoded at the moment they are added, so a later change to
// the Entity has no effect on the file.
class DwgFile {
 public:
  explicit DwgFile(std::string version = "AC1009", uint16_t subRelease = 160)
      : version_(std::move(version)), sub_(subRelease) {
    static const char* kIds[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    // A version not in the list leaves index_ at 4, so it is laid out as AC1009 while the header
    // still carries the text given. The text needs at least six characters, since bytes() copies
    // six.
    for (int i = 0; i < 5; ++i)
      if (version_ == kIds[i]) index_ = i;
  }
  int index() const { return index_; }
  // The size of the common start of a table entry as name0() writes it: a flags byte and 32 name
  // bytes make 33, and AC1009 adds a word to make 35.
  int d() const { return index_ == 4 ? 35 : 33; }

  double extMin[2] = {0, 0};
  double extMax[2] = {100, 100};
  double insBase[3] = {0, 0, 0};
  int fillMode = 1;
  double ltScale = 1.0;
  int tileMode = 1;
  int psLtScale = 0;
  // When not negative, it replaces the count in the layer table's descriptor. The entries
  // themselves are written unchanged, so count and contents can disagree.
  int layerCountOverride = -1;

  // ---- Tables ----
  void layer(const std::string& name, int colour = 7, int flags = 0, int linetype = 0) {
    std::string r = name0(flags, name);
    u16(r, static_cast<uint16_t>(colour));
    u16(r, static_cast<uint16_t>(linetype));
    layers_.push_back(r);
  }
  void style(const std::string& name, const std::string& font, const std::string& bigFont = "", int flags = 0) {
    // After the common start come four doubles, one byte and two 64-byte names: 32 + 1 + 128 = 161
    // bytes, the figure bytes() uses for the entry size. A field added here needs the same change
    // there, or pad() cuts it off.
    std::string r = name0(flags, name);
    f64(r, 0);    // fixed height
    f64(r, 1.0);  // width factor
    f64(r, 0);    // oblique
    u8(r, 0);     // generation
    f64(r, 0.2);  // last height
    r += fixed(font, 64);
    r += fixed(bigFont, 64);
    styles_.push_back(r);
  }
  void ltype(const std::string& name, const std::vector<double>& dashes, int flags = 0) {
    std::string r = name0(flags, name);
    r += fixed("dashed", 48);
    u8(r, 'A');
    u8(r, static_cast<uint32_t>(dashes.size()));
    double total = 0;
    // Gaps are given as negative lengths and count by their size: dashes of 0.5 and -0.25 give a
    // pattern length of 0.75.
    for (double v : dashes) total += v < 0 ? -v : v;
    f64(r, total);
    // The entry has room for exactly 20 values and unused ones are zero. The count above is
    // written as given, so a list longer than 20 would announce more values than are stored.
    for (size_t i = 0; i < 20; ++i) f64(r, i < dashes.size() ? dashes[i] : 0.0);
    ltypes_.push_back(r);
  }
  // A block of the given entities (BLOCK entity first, ENDBLK last unless
  // endblk is false); its number.
  int block(const std::string& name, const std::vector<Entity>& entities, int flags = 0, double bx = 0,
            double by = 0, const std::string& xrefPath = "", bool endblk = true) {
    Entity b;
    b.kind = BLOCK;
    b.body = pt(bx, by);
    // In AC1009 the BLOCK entity carries its own name, with option bit 4, and before it the path
    // of an external reference, with option bit 2. In the earlier releases the name stands only in
    // the block table, and a path passed in is not written.
    if (index_ == 4) {
      if (!xrefPath.empty()) {
        b.opt |= 2;
        b.body += counted(xrefPath);
      }
      b.opt |= 4;
      b.body += counted(name);
    }
    std::string bytes = record(b);
    for (const Entity& e : entities) bytes += record(e);
    if (endblk) {
      Entity end;
      end.kind = ENDBLK;
      bytes += record(end);
    }
    // The table entry is kept without its address, which is known only when bytes() puts the block
    // section together.
    blocks_.push_back({name0(flags, name), bytes});
    return static_cast<int>(blocks_.size()) - 1;
  }
  void add(const Entity& e) { entities_ += record(e); }
  // Takes bytes as they are, for what does not come from record(), such as the result of jump().
  void addRaw(const std::string& bytes) { entities_ += bytes; }
  void addExtra(const Entity& e) { extra_ += record(e); }

  // ---- Entities ----
  Entity line(double x0, double y0, double x1, double y1, uint16_t layer = 0) const {
    Entity e;
    e.kind = LINE;
    e.layer = layer;
    e.body = pt(x0, y0) + z() + pt(x1, y1) + z();
    return e;
  }
  Entity circle(double x, double y, double r) const {
    Entity e;
    e.kind = CIRCLE;
    e.body = pt(x, y);
    f64(e.body, r);
    return e;
  }
  Entity arc(double x, double y, double r, double a0, double a1) const {
    Entity e;
    e.kind = ARC;
    e.body = pt(x, y);
    f64(e.body, r);
    f64(e.body, a0);
    f64(e.body, a1);
    return e;
  }
  Entity text(double x, double y, double h, const std::string& s) const {
    Entity e;
    e.kind = TEXT;
    e.body = pt(x, y);
    f64(e.body, h);
    e.body += counted(s);
    return e;
  }
  Entity corners(uint8_t kind, const double p[4][2]) const {
    Entity e;
    e.kind = kind;
    for (int i = 0; i < 4; ++i) {
      e.body += pt(p[i][0], p[i][1]);
      // The face has a z value for each corner only from AC1006 on, while the other corner kinds
      // have none in any release.
      if (kind == FACE3D && index_ >= 3) e.body += z();
    }
    return e;
  }
  Entity insert(int block, double x, double y, double sx = 1, bool attributes = false) const {
    Entity e;
    e.kind = INSERT;
    u16(e.body, static_cast<uint32_t>(block));
    e.body += pt(x, y);
    // A scale of 1 is left out together with its option bits. Any other value is written twice,
    // for x and y, with bits 1 and 2 set.
    if (sx != 1) {
      e.opt |= 1 | 2;
      f64(e.body, sx);
      f64(e.body, sx);
    }
    // Only announces the attributes. The caller adds the ATTRIB records and the closing SEQEND
    // after this entity.
    if (attributes) e.extraFlags |= 0x80;
    return e;
  }
  Entity polyline(int flags = 0, double startWidth = 0, double endWidth = 0) const {
    Entity e;
    e.kind = POLYLINE;
    e.opt = 1;
    u8(e.body, static_cast<uint32_t>(flags));
    // If either width is set, both are written, so that both option bits and both doubles are
    // present together.
    if (startWidth != 0 || endWidth != 0) {
      e.opt |= 2 | 4;
      f64(e.body, startWidth);
      f64(e.body, endWidth);
    }
    return e;
  }
  Entity vertex(double x, double y, double bulge = 0) const {
    Entity e;
    e.kind = VERTEX;
    e.body = pt(x, y);
    if (bulge != 0) {
      e.opt |= 4;
      f64(e.body, bulge);
    }
    return e;
  }
  Entity seqend() const {
    Entity e;
    e.kind = SEQEND;
    return e;
  }
  // ATTDEF (default value, prompt, tag, flags) and ATTRIB (value, tag, flags).
  Entity attdef(double x, double y, const std::string& value, const std::string& tag, int flags) const {
    Entity e;
    e.kind = ATTDEF;
    e.body = pt(x, y);
    f64(e.body, 2.0);
    e.body += counted(value) + counted("prompt") + counted(tag);
    u8(e.body, static_cast<uint32_t>(flags));
    return e;
  }
  Entity attrib(double x, double y, const std::string& value, const std::string& tag, int flags) const {
    Entity e;
    e.kind = ATTRIB;
    e.body = pt(x, y);
    f64(e.body, 2.0);
    e.body += counted(value) + counted(tag);
    u8(e.body, static_cast<uint32_t>(flags));
    return e;
  }
  Entity viewport(double cx, double cy, double w, double h, uint16_t id, double viewHeight, double vcx,
                  double vcy) const {
    Entity e;
    e.kind = VIEWPORT;
    // record() turns this into the paper-space flag and word in AC1009 only; in earlier releases
    // it has no effect.
    e.paper = true;
    // Items 1 to 4 read over, 5 target, 6 direction, 7 over, 8-10 view data.
    std::string x;
    // Each item is one byte, the group code less 1000, followed by its value: 70 stands for 1070
    // and 10 for 1010. The reader finds the view data by position, so items read over must stay in
    // place as well.
    u8(x, 1);  // 1001: RS
    u16(x, 0);
    u8(x, 2);  // 1002: RC
    u8(x, 0);
    u8(x, 70);  // 1070: RS
    u16(x, 16);
    u8(x, 70);
    u16(x, 1);
    u8(x, 10);  // 1010: target
    f64(x, 0);
    f64(x, 0);
    f64(x, 0);
    u8(x, 10);  // direction
    f64(x, 0);
    f64(x, 0);
    f64(x, 1);
    u8(x, 40);  // 1040 over
    f64(x, 0);
    u8(x, 40);
    f64(x, viewHeight);
    u8(x, 40);
    f64(x, vcx);
    u8(x, 40);
    f64(x, vcy);
    e.xdata = x;
    f64(e.body, cx);
    f64(e.body, cy);
    f64(e.body, 0);
    f64(e.body, w);
    f64(e.body, h);
    u16(e.body, id);
    return e;
  }
  // A JUMP record to the address (bit 31 selects the extra section).
  std::string jump(uint32_t address) const {
    std::string s;
    u8(s, JUMP);
    u8(s, 0);
    // The record's own length: two single bytes, this word and the four address bytes make 8.
    u16(s, 8);
    u32(s, address);
    return s;
  }

  // The record bytes of an entity.
  std::string record(const Entity& e) const {
    // Optional fields are collected first, because each sets a bit in one of the flags bytes, and
    // those bytes stand ahead of the fields in the record.
    uint8_t flags = e.extraFlags;
    std::string common;
    if (e.colour >= 0) {
      flags |= 1;
      u8(common, static_cast<uint32_t>(e.colour));
    }
    if (e.linetype >= 0) {
      flags |= 2;
      // The linetype number takes a word in AC1009 and one byte in the earlier releases.
      if (index_ == 4) u16(common, static_cast<uint32_t>(e.linetype));
      else u8(common, static_cast<uint32_t>(e.linetype));
    }
    uint8_t flags2 = 0;
    std::string x;
    // A size given explicitly is enough to write the block, so a size word can appear with no
    // items behind it or with a number that does not fit them.
    if (!e.xdata.empty() || e.xdataSize >= 0) {
      flags2 |= 2;
      u16(x, static_cast<uint32_t>(e.xdataSize >= 0 ? e.xdataSize : static_cast<int>(e.xdata.size())));
      x += e.xdata;
    }
    if (e.paper && index_ == 4) {
      flags2 |= 4;
      u16(common, 1);
    }
    // Bit 0x40 announces the second flags byte. Both are written under the same condition, since a
    // byte without its bit would shift all the fields behind it.
    if (flags2 != 0) flags |= 0x40;
    std::string s;
    u8(s, e.kind | (e.deleted ? 0x80u : 0u));
    u8(s, flags);
    // Holds the place of the length, which is filled in at offset 2 once the record is complete.
    u16(s, 0);
    u16(s, e.layer);
    u16(s, e.opt);
    if (flags2 != 0) u8(s, flags2);
    s += x + common + e.body;
    // The length covers the whole record from the kind byte on. A plain AC1009 line has 8 bytes of
    // head, two points of 16 bytes and two z values of 8, which makes 56.
    put16(s, 2, static_cast<uint32_t>(e.lengthOverride >= 0 ? e.lengthOverride : static_cast<int>(s.size())));
    return s;
  }

  // Where the sections land (valid after bytes()).
  uint32_t entityStart = 0, entityEnd = 0, blockStart = 0, extraStart = 0;

  // Puts the file together and sets the section addresses as it goes. entityStart depends only on
  // the header, tables and blocks, so a test can call this once, use the address in a jump() and
  // add more entities; extraStart moves with each entity added.
  std::string bytes() {
    const size_t headerSize = index_ == 4 ? 0x700 : 0x540;
    std::string s(headerSize, '\0');
    std::memcpy(s.data(), version_.data(), 6);
    put16(s, 0x11, sub_);
    // Tables follow the header, then the block section, the entities, the
    // extra section.
    std::string tables;
    struct Desc {
      size_t at;
      const std::vector<std::string>* recs;
      size_t size;
    };
    // These must equal what the table builders append. For AC1009 they come to 39, 196, 253 and 39
    // bytes.
    const size_t layerSize = static_cast<size_t>(d()) + 4, styleSize = static_cast<size_t>(d()) + 161,
                 ltypeSize = static_cast<size_t>(d()) + 58 + 160, blockSize = static_cast<size_t>(d()) + 4;
    std::string blockSection, blockTable;
    for (const auto& [rec, content] : blocks_) {
      std::string r = rec;
      // The address counts from the start of the block section, not of the file, and is taken
      // before the content is appended: the first block gets 0, the second the length of the
      // first.
      u32(r, static_cast<uint32_t>(blockSection.size()));
      blockTable += pad(r, blockSize);
      blockSection += content;
    }
    auto table = [&](size_t descAt, const std::vector<std::string>& recs, size_t size, int countOverride = -1) {
      // The start has to be taken before the entries are appended. Each descriptor takes 10 bytes,
      // a size word, a 32-bit count and a 32-bit address, so the descriptors at 0x2C, 0x36, 0x40
      // and 0x4A follow one another without a gap.
      const size_t start = headerSize + tables.size();
      for (const std::string& r : recs) tables += pad(r, size);
      put16(s, descAt, static_cast<uint32_t>(size));
      put32(s, descAt + 2, static_cast<uint32_t>(countOverride >= 0 ? countOverride : static_cast<int>(recs.size())));
      put32(s, descAt + 6, static_cast<uint32_t>(start));
    };
    table(0x36, layers_, layerSize, layerCountOverride);
    table(0x40, styles_, styleSize);
    table(0x4A, ltypes_, ltypeSize);
    {
      // The block table lies behind the other three although its descriptor comes first. This does
      // no harm, as the descriptor holds the address.
      const size_t start = headerSize + tables.size();
      tables += blockTable;
      put16(s, 0x2C, static_cast<uint32_t>(blockSize));
      put32(s, 0x2E, static_cast<uint32_t>(blocks_.size()));
      put32(s, 0x32, static_cast<uint32_t>(start));
    }
    // Can be computed only now that the last table is in place; any table added later would move
    // all the sections.
    blockStart = static_cast<uint32_t>(headerSize + tables.size());
    entityStart = static_cast<uint32_t>(blockStart + blockSection.size());
    entityEnd = static_cast<uint32_t>(entityStart + entities_.size());
    extraStart = entityEnd;
    put32(s, 0x14, entityStart);
    put32(s, 0x18, entityEnd);
    put32(s, 0x1C, blockStart);
    put32(s, 0x20, static_cast<uint32_t>(blockSection.size()));
    put32(s, 0x24, extraStart);
    put32(s, 0x28, static_cast<uint32_t>(extra_.size()));
    for (int i = 0; i < 3; ++i) put64(s, 0x5E + 8 * static_cast<size_t>(i), insBase[i]);
    // The minimum and maximum stand 24 bytes apart, so each has room for three doubles. The third,
    // at 0x88 and 0xA0, is left at zero.
    put64(s, 0x78, extMin[0]);
    put64(s, 0x80, extMin[1]);
    put64(s, 0x90, extMax[0]);
    put64(s, 0x98, extMax[1]);
    put16(s, 0x12C, static_cast<uint32_t>(fillMode));
    put64(s, 0x132, ltScale);
    put16(s, 0x156, static_cast<uint32_t>(psLtScale));
    if (index_ == 4) {
      // The DIMSTYLE descriptor and TILEMODE move with the sub-release.
      size_t at = 0x522;
      if (sub_ < 160) at -= 12;
      if (sub_ < 81) at -= 2;
      // With sub-release 160 the word lies at 1314 + 271 = 1585, with 100 at 1573 and with 80 at
      // 1571. The shorter header of the earlier releases ends at 1344, so they get no such word.
      put16(s, at + 10 + 179 + 80 + 2, static_cast<uint32_t>(tileMode));
    }
    // The order here must match the order in which the addresses were added up above.
    return s + tables + blockSection + entities_ + extra_;
  }

 private:
  std::string z() const {
    std::string s;
    // A z coordinate exists only from AC1006 on; before that this adds nothing to the body.
    if (index_ >= 3) f64(s, 0);
    return s;
  }
  static std::string fixed(const std::string& t, size_t n) {
    // Cuts the text to one byte less than the field, so at least one zero always ends it: a
    // 40-character name keeps its first 31.
    std::string s = t.substr(0, n - 1);
    s.resize(n, '\0');
    return s;
  }
  std::string name0(int flags, const std::string& name) const {
    std::string r;
    u8(r, static_cast<uint32_t>(flags));
    r += fixed(name, 32);
    if (index_ == 4) u16(r, 0);
    return r;
  }
  static std::string pad(std::string r, size_t n) {
    // Fills up a short entry and also cuts a long one, so an entry that outgrows its stated size
    // loses its end without any message.
    r.resize(n, '\0');
    return r;
  }

  std::string version_;
  uint16_t sub_;
  int index_ = 4;
  std::vector<std::string> layers_, styles_, ltypes_;
  std::vector<std::pair<std::string, std::string>> blocks_;
  std::string entities_, extra_;
};

// ---- Release AC1012 ----

// Bits written most significant first; a 16-bit field is two bytes, low
// byte first.
class BitWriter {
 public:
  // One byte is kept per bit, which lets append() join fields at any bit position without
  // shifting.
  void bit(uint32_t b) { bits_.push_back(static_cast<uint8_t>(b & 1)); }
  void bits(uint32_t v, int n) {
    // Only a width of exactly 16 swaps the bytes: bits(0x100, 16) writes 00 and then 01. Other
    // widths, 24 included, go out as one number with the highest bit first.
    if (n == 16) {
      bits(v & 0xFF, 8);
      bits((v >> 8) & 0xFF, 8);
      return;
    }
    for (int i = n - 1; i >= 0; --i) bit(v >> i);
  }
  void rl(uint32_t v) {
    for (int i = 0; i < 4; ++i) bits(v >> (8 * i), 8);
  }
  void rd(double d) {
    uint64_t v = 0;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) bits(static_cast<uint32_t>(v >> (8 * i)), 8);
  }
  void bd(double d) {
    // The 2-bit prefix says what follows: 1 means 1.0 and 2 means 0.0 with nothing behind them, 0
    // means a full double. The two common values so take 2 bits instead of 66. Negative zero is
    // written in full, since the short form would lose its sign.
    if (d == 1.0) {
      bits(1, 2);
    } else if (d == 0.0 && !std::signbit(d)) {
      bits(2, 2);
    } else {
      bits(0, 2);
      rd(d);
    }
  }
  void bs(uint32_t v) {
    // Picks the shortest of three forms: 0 takes 2 bits, 7 takes 2 + 8, and 300 takes 2 + 16 with
    // the bytes 2C 01. Values above 65535 lose their upper bits.
    if (v == 0) {
      bits(2, 2);
    } else if (v < 256) {
      bits(1, 2);
      bits(v, 8);
    } else {
      bits(0, 2);
      bits(v, 16);
    }
  }
  void bl(uint32_t v) {
    if (v == 0) {
      bits(2, 2);
    } else {
      bits(0, 2);
      rl(v);
    }
  }
  void text(const std::string& s) {
    // The length has 8 bits, so a text may have at most 255 characters; a longer one would
    // announce too few of those that follow.
    bits(static_cast<uint32_t>(s.size()), 8);
    for (char c : s) bits(static_cast<uint8_t>(c), 8);
  }
  void optionalText(const std::string& s) {
    // An empty text is only the 2-bit value 0, without a length byte. This keeps "no text" apart
    // from a text field of length 0.
    if (s.empty()) {
      bits(0, 2);
      return;
    }
    bits(1, 2);
    text(s);
  }
  // A handle key of the three-byte form: 0x80 and the high six bits,
  // the low byte, then byte 1.
  void key(uint32_t handle, uint8_t byte1 = 0) {
    // Holds 14 bits of the handle: 0x1234 becomes 92 34 and then byte1. Handles above 0x3FFF would
    // lose their top bits and run into others.
    bits(0x80 | ((handle >> 8) & 0x3F), 8);
    bits(handle & 0xFF, 8);
    bits(byte1, 8);
  }
  // A reference: the 20-marker and the key.
  void ref(uint32_t handle) {
    bits(0x14, 8);
    key(handle);
  }
  void append(const BitWriter& o) { bits_.insert(bits_.end(), o.bits_.begin(), o.bits_.end()); }
  size_t size() const { return bits_.size(); }
  std::string bytes() const {
    // The last byte is filled up with zero bits, so whatever follows it in the file starts on a
    // whole byte.
    std::string s((bits_.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i] != 0) s[i / 8] = static_cast<char>(s[i / 8] | (0x80 >> (i % 8)));
    return s;
  }

 private:
  std::vector<uint8_t> bits_;
};

// One AC1012 object: its type, handle, extended data and fields.
struct Object13 {
  // The members are filled by position in brace lists further down, so their order must not change
  // without changing those lists.
  uint16_t type = 19;
  uint32_t handle = 0;
  bool xdata = false;
  BitWriter xdataBits;  // the blocks, after the four bits in the key
  BitWriter body;
  int sizeOverride = -1;
};

// Object types.
enum Type13 : uint16_t {
  T_TEXT = 1, T_ATTRIB = 2, T_ATTDEF = 3, T_ENDBLK = 5, T_SEQEND = 6, T_INSERT = 7, T_MINSERT = 8, T_VERTEX = 10,
  T_POLYLINE = 15, T_ARC = 17, T_CIRCLE = 18, T_LINE = 19, T_POINT = 27, T_FACE = 28, T_SOLID = 31,
  T_VIEWPORT = 34, T_ELLIPSE = 35, T_BLOCKCONTROL = 48, T_BLOCKHEADER = 49, T_LAYERCONTROL = 50, T_LAYER = 51,
  T_STYLECONTROL = 52, T_STYLE = 53, T_LTYPECONTROL = 56, T_LTYPE = 57
};

// Builds a drawing whose items refer to one another by handle. Each item draws its handle from
// next_ when it is declared, so anything referred to has to exist first. bytes() draws more
// handles for the control objects, the two spaces and the ENDBLKs, so a second call gives other
// handles there while declared items keep theirs.
class Dwg13File {
 public:
  explicit Dwg13File(int release = 4) : release_(release) {}

  double extMin[3] = {0, 0, 0};
  double extMax[3] = {100, 100, 0};
  double insBase[3] = {0, 0, 0};
  double ltScale = 1.0;
  int tileMode = 1;
  bool marker = true;           // release 3: the bytes E0 DA 92 F8 before the objects
  bool tilemodePattern = true;  // the 9, 2 pattern the TILEMODE search looks for
  bool headerGroup = true;      // the group before the extents
  // Changes only the count written in the layer control object and with it the number of its
  // entries; the layer objects that follow are those declared.
  int layerCountOverride = -1;

  // ---- Tables (declared before the objects that refer to them) ----
  int layer(const std::string& name, int colour = 7, bool frozen = false, int ltype = -1) {
    // Returned is the position in the list, not the handle; the builders take this number and look
    // the handle up. A linetype is given in the same way, with -1 for none.
    layers_.push_back({name, colour, frozen, ltype, next_++});
    return static_cast<int>(layers_.size()) - 1;
  }
  int ltype(const std::string& name, const std::vector<double>& dashes) {
    ltypes_.push_back({name, dashes, next_++});
    return static_cast<int>(ltypes_.size()) - 1;
  }
  int style(const std::string& name, const std::string& font) {
    styles_.push_back({name, font, next_++});
    return static_cast<int>(styles_.size()) - 1;
  }
  // A block of objects (block header first, ENDBLK last unless endblk is
  // false); its number.
  int block(const std::string& name, const std::vector<Object13>& objects, const std::string& xref = "",
            double bx = 0, double by = 0, bool endblk = true) {
    blocks_.push_back({name, objects, xref, bx, by, endblk, next_++});
    return static_cast<int>(blocks_.size()) - 1;
  }
  // at() throws on a number that was never declared, so a mistake in a test shows at once and not
  // as a wrong reference in the file.
  uint32_t layerHandle(int i) const { return layers_.at(static_cast<size_t>(i)).handle; }
  uint32_t ltypeHandle(int i) const { return ltypes_.at(static_cast<size_t>(i)).handle; }
  uint32_t styleHandle(int i) const { return styles_.at(static_cast<size_t>(i)).handle; }
  uint32_t blockHandle(int i) const { return blocks_.at(static_cast<size_t>(i)).handle; }
  // Draws a handle that belongs to no object, for instance for a reference that should lead
  // nowhere.
  uint32_t newHandle() { return next_++; }

  void model(const Object13& o) { model_.push_back(o); }
  void paper(const Object13& o) { paper_.push_back(o); }

  // ---- Objects ----
  Object13 object(uint16_t type) { return Object13{type, next_++, false, {}, {}, -1}; }
  // The common entity fields: colour 256 by layer, 257 by block, else a
  // number; flags bit 7: attributes follow.
  static void common(BitWriter& w, int colour, uint32_t flags = 0) {
    w.bits(flags, 8);
    w.bits(0, 8);
    w.bits(0, 16);
    colourField(w, colour);
    w.bd(0);
    w.bits(0, 2);
  }
  static void colourField(BitWriter& w, int colour) {
    // The two special colours fit in 5 bits. A colour number needs 5 zero bits and then 8 bits of
    // its own: 7 is written as 00000 00000111.
    if (colour == 256) {
      w.bits(3, 5);
    } else if (colour == 257) {
      w.bits(2, 5);
    } else {
      w.bits(0, 5);
      w.bits(static_cast<uint32_t>(colour), 8);
    }
  }
  void refs(BitWriter& w, int layer, int ltype) const {
    // Nothing in the bits tells which reference is which except their order and what they point
    // to, so the layer comes before the linetype; a negative number leaves its reference out.
    if (layer >= 0) w.ref(layerHandle(layer));
    if (ltype >= 0) w.ref(ltypeHandle(ltype));
  }
  Object13 line(double x0, double y0, double x1, double y1, int layer = 0, int colour = 256, int ltype = -1) {
    Object13 o = object(T_LINE);
    common(o.body, colour);
    for (double v : {x0, y0, 0.0, x1, y1, 0.0}) o.body.bd(v);
    o.body.bd(0);
    o.body.bits(0, 4);
    refs(o.body, layer, ltype);
    return o;
  }
  Object13 point(double x, double y, int layer = 0) {
    Object13 o = object(T_POINT);
    common(o.body, 256);
    for (double v : {x, y, 0.0}) o.body.bd(v);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 circle(double x, double y, double r, int layer = 0) {
    Object13 o = object(T_CIRCLE);
    common(o.body, 256);
    for (double v : {x, y, 0.0, r, 0.0}) o.body.bd(v);
    o.body.bits(0, 4);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 ellipse(double x, double y, double a, double ratio, int layer = 0) {
    Object13 o = object(T_ELLIPSE);
    common(o.body, 256);
    // The centre, an axis of length a along x, the normal along z, the ratio of the axes and the
    // parameters from 0 to 2 pi, which gives a full ellipse.
    for (double v : {x, y, 0.0, a, 0.0, 0.0, 0.0, 0.0, 1.0, ratio, 0.0, 6.283185307179586}) o.body.bd(v);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 arc(double x, double y, double r, double a0, double a1, int layer = 0) {
    Object13 o = object(T_ARC);
    common(o.body, 256);
    for (double v : {x, y, 0.0, r}) o.body.bd(v);
    o.body.bits(0, 8);
    o.body.bd(a0);
    o.body.bd(a1);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 solid(const double p[4][2], int layer = 0) {
    Object13 o = object(T_SOLID);
    common(o.body, 256);
    o.body.bd(0);
    o.body.bits(0, 2);
    for (int i = 0; i < 4; ++i) {
      // Corner coordinates are written as full doubles, without the short forms bd() has for 0 and
      // 1. Using bd() here would shift every field behind them.
      o.body.rd(p[i][0]);
      o.body.rd(p[i][1]);
    }
    o.body.bits(0, 4);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 face(const double p[4][2], int edges = -1, int layer = 0) {
    Object13 o = object(T_FACE);
    common(o.body, 256);
    for (int i = 0; i < 4; ++i)
      for (double v : {p[i][0], p[i][1], 0.0}) o.body.bd(v);
    // Edges of 0 are still written as a byte; only a negative value leaves the field out. The
    // tests can thus tell an explicit 0 from a missing one.
    if (edges >= 0) {
      o.body.bits(1, 2);
      o.body.bits(static_cast<uint32_t>(edges), 8);
    } else {
      o.body.bits(0, 2);
    }
    o.body.bd(0);
    o.body.bits(0, 2);
    refs(o.body, layer, -1);
    return o;
  }
  Object13 text(double x, double y, double h, const std::string& s, int layer = 0, int style = -1) {
    Object13 o = object(T_TEXT);
    common(o.body, 256);
    o.body.bd(0);
    // The position goes in twice, as two points of full doubles.
    for (double v : {x, y, x, y}) o.body.rd(v);
    for (int i = 0; i < 4; ++i) o.body.bd(0);
    for (double v : {0.0, 0.0, h, 1.0}) o.body.bd(v);
    o.body.optionalText(s);
    refs(o.body, layer, -1);
    // The style reference comes after the layer's and only when a style is asked for.
    if (style >= 0) o.body.ref(styleHandle(style));
    return o;
  }
  Object13 polyline(int flags, int layer = 0, int ltype = -1, double width = 0) {
    Object13 o = object(T_POLYLINE);
    common(o.body, 256);
    // The short form is written by hand and not through bs(), which would turn flags of 0 into the
    // 2-bit zero form without a byte.
    o.body.bits(1, 2);
    o.body.bits(static_cast<uint32_t>(flags), 8);
    o.body.bits(0, 2);
    for (double v : {width, width, 0.0, 0.0, 0.0, 1.0}) o.body.bd(v);
    o.body.bits(0, 16);
    // Here the layer stands as a bare key without the marker of ref(); a linetype after it has its
    // marker again.
    o.body.key(layerHandle(layer));
    if (ltype >= 0) o.body.ref(ltypeHandle(ltype));
    return o;
  }
  Object13 vertex(double x, double y, double bulge = 0) {
    Object13 o = object(T_VERTEX);
    common(o.body, 256);
    o.body.bits(0, 8);
    for (double v : {x, y, 0.0, 0.0, 0.0, bulge, 0.0}) o.body.bd(v);
    // A vertex writes no layer or linetype reference of its own.
    return o;
  }
  // Has no fields; it closes the vertices of a polyline or the attributes of an insert, and the
  // caller has to add it.
  Object13 seqend() { return object(T_SEQEND); }
  // An INSERT of a block number (or a handle that names no block); in a
  // block the references follow the block layout.
  Object13 insert(int block, double x, double y, bool inBlock = false, int layer = 0, bool attributes = false,
                  int64_t handleOverride = -1) {
    Object13 o = object(T_INSERT);
    common(o.body, 256, attributes ? 0x80u : 0u);
    for (double v : {x, y, 0.0, 1.0, 1.0, 1.0, 0.0}) o.body.bd(v);
    // The override is tested first, so blockHandle() is not called with it and the block number
    // may then be anything, even one that does not exist.
    const uint32_t target = handleOverride >= 0 ? static_cast<uint32_t>(handleOverride) : blockHandle(block);
    // In a block the layer is a bare key behind 33 zero bits, outside it a marked reference behind
    // 5. Passing the wrong value for where the insert is added puts both references at the wrong
    // bits.
    if (inBlock) {
      o.body.bits(0, 1);
      o.body.bits(0, 16);
      o.body.bits(0, 16);
      o.body.key(layerHandle(layer));
      o.body.ref(target);
    } else {
      o.body.bits(0, 5);
      o.body.ref(layerHandle(layer));
      o.body.ref(target);
    }
    return o;
  }
  Object13 attdef(double x, double y, const std::string& value, const std::string& tag, int flags, int layer = 0) {
    Object13 o = object(T_ATTDEF);
    // The first byte is 8 and not the flags of common(), so the common fields are written out
    // here; attrib() does the same.
    o.body.bits(8, 8);
    o.body.bits(0, 8);
    o.body.bits(0, 16);
    colourField(o.body, 256);
    for (int i = 0; i < 3; ++i) o.body.bd(0);
    for (double v : {x, y, 0.0, 0.0}) o.body.rd(v);
    for (int i = 0; i < 4; ++i) o.body.bd(0);
    for (double v : {0.0, 0.0, 2.0, 1.0}) o.body.bd(v);
    o.body.optionalText(value);
    o.body.bits(0, 2);
    o.body.bits(0, 2);
    o.body.bits(0, 2);
    o.body.optionalText(tag);
    o.body.bits(0, 6);
    // Only the low four bits of the flags are kept; a value of 16 would be written as 0.
    o.body.bits(static_cast<uint32_t>(flags), 4);
    o.body.optionalText("prompt");
    refs(o.body, layer, -1);
    return o;
  }
  Object13 attrib(double x, double y, const std::string& value, const std::string& tag) {
    Object13 o = object(T_ATTRIB);
    o.body.bits(8, 8);
    o.body.bits(0, 8);
    o.body.bits(0, 16);
    colourField(o.body, 256);
    for (int i = 0; i < 3; ++i) o.body.bd(0);
    for (double v : {x, y, 0.0, 0.0}) o.body.rd(v);
    for (int i = 0; i < 4; ++i) o.body.bd(0);
    for (double v : {0.0, 0.0, 2.0, 1.0}) o.body.bd(v);
    o.body.optionalText(value);
    o.body.bits(0, 2);
    o.body.bits(0, 2);
    o.body.bits(1, 2);
    o.body.optionalText(tag);
    o.body.bits(0, 6);
    return o;
  }
  // A VIEWPORT with its view data in the extended data.
  Object13 viewport(double cx, double cy, double w, double h, double viewHeight, double vcx, double vcy) {
    Object13 o = object(T_VIEWPORT);
    o.xdata = true;
    BitWriter x;
    BitWriter items;
    // Codes go out less 1000 in one byte, so 1040 becomes 40. A code outside 1000 to 1255 would
    // not fit.
    auto item = [&items](uint32_t code) { items.bits(code - 1000, 8); };
    item(1001);
    items.bits(0, 16);
    item(1002);
    items.bits(0, 8);
    item(1070);
    items.bits(16, 16);
    item(1010);  // 4: the view target
    for (int i = 0; i < 3; ++i) items.rd(0);
    item(1010);  // 5: the view direction
    for (double v : {0.0, 0.0, 1.0}) items.rd(v);
    item(1040);  // 6
    items.rd(0);
    item(1040);  // 7 to 9: the view height and centre
    items.rd(viewHeight);
    item(1040);
    items.rd(vcx);
    item(1040);
    items.rd(vcy);
    // The size of the items in bytes, each with its code byte: 3 + 2 + 3 for the first three, 25
    // for each of the two points and 9 for each of the four doubles, 94 in all. Any item added or
    // removed must change this sum.
    x.bits(3 + 2 + 3 + 25 + 25 + 9 * 4, 8);
    x.bits(0, 16);
    x.append(items);
    x.bits(0, 2);
    o.xdataBits = x;
    o.body.bits(8, 8);
    o.body.bits(0, 8);
    o.body.bits(0, 16);
    o.body.bits(0, 6);
    colourField(o.body, 256);
    o.body.bd(0);
    o.body.bd(0);
    for (double v : {cx, cy, 0.0, w, h}) o.body.bd(v);
    return o;
  }
  // Extended data of one block of items (the 8-bit size as given).
  static void extendedData(Object13& o, uint32_t size, const BitWriter& items) {
    o.xdata = true;
    BitWriter x;
    // The size is taken from the caller and not measured, so a test can state one that differs
    // from the items.
    x.bits(size, 8);
    x.bits(0, 16);
    x.append(items);
    x.bits(0, 2);
    o.xdataBits = x;
  }

  // The object's bytes: size, kind word, key, fields.
  static std::string bytes(const Object13& o) {
    BitWriter w;
    // The type is spread over ten bits, eight here and two at the top of the next byte: 19 gives
    // 44 and then C0.
    w.bits(0x40u | (o.type >> 2), 8);
    w.bits(static_cast<uint32_t>(o.type & 3u) << 6, 8);
    w.bits(0x80 | ((o.handle >> 8) & 0x3F), 8);
    w.bits(o.handle & 0xFF, 8);
    if (o.xdata) {
      // With extended data the key's last byte is only half written here; its other four bits and
      // all that follows come from xdataBits, so the data are not aligned to whole bytes. The four
      // closing bits are left out for a VIEWPORT.
      w.bits(1, 4);  // bit 4 of the key's last byte: extended data follow
      w.append(o.xdataBits);
      if (o.type != T_VIEWPORT) w.bits(0, 4);
    } else {
      w.bits(0, 8);
    }
    w.append(o.body);
    std::string body = w.bytes();
    std::string s;
    // The size counts the bytes behind it, not its own two. It can be written only after the bits
    // have been filled up to whole bytes.
    u16(s, static_cast<uint32_t>(o.sizeOverride >= 0 ? o.sizeOverride : static_cast<int>(body.size())));
    return s + body;
  }

  std::string bytes() {
    std::string objects;
    // The block control object and the blocks.
    {
      Object13 c = object(T_BLOCKCONTROL);
      // Counts the blocks declared by the test; the model and paper space written after them are
      // not included.
      control(c.body, blocks_.size());
      objects += bytes(c);
    }
    for (const Block& b : blocks_) objects += blockBytes(b.name, b.handle, b.objects, b.xref, b.bx, b.by, b.endblk);
    objects += blockBytes("*MODEL_SPACE", newHandle(), model_, "", 0, 0, true);
    objects += blockBytes("*PAPER_SPACE", newHandle(), paper_, "", 0, 0, true);
    {
      Object13 c = object(T_LAYERCONTROL);
      control(c.body, layerCountOverride >= 0 ? static_cast<size_t>(layerCountOverride) : layers_.size());
      objects += bytes(c);
    }
    for (const Layer& l : layers_) {
      // Uses the handle drawn at the declaration, because entities built earlier already refer to
      // it. object() would draw a new one and leave those references pointing nowhere.
      Object13 o{T_LAYER, l.handle, false, {}, {}, -1};
      o.body.bits(0, 8);
      o.body.bits(0, 8);
      o.body.bits(0, 16);
      o.body.text(l.name);
      o.body.bits(0, 4);
      o.body.bits(l.frozen ? 4 : 0, 4);
      o.body.bits(0, 2);
      o.body.bits(static_cast<uint32_t>(l.colour), 8);
      while (o.body.size() % 8 != 0) o.body.bit(0);
      // The bits were filled up to a whole byte just before, so this reference starts on a byte
      // boundary. The key ahead of the body takes whole bytes too, so the count within the body is
      // enough for that.
      if (l.ltype >= 0) o.body.ref(ltypeHandle(l.ltype));
      objects += bytes(o);
    }
    {
      Object13 c = object(T_STYLECONTROL);
      control(c.body, styles_.size());
      objects += bytes(c);
    }
    for (const Style& st : styles_) {
      Object13 o{T_STYLE, st.handle, false, {}, {}, -1};
      o.body.bits(0, 8);
      o.body.bits(0, 8);
      o.body.bits(0, 16);
      o.body.text(st.name);
      o.body.bits(0, 6);
      for (double v : {0.0, 1.0, 0.0}) o.body.bd(v);
      o.body.bits(0, 8);
      o.body.bd(0.2);
      o.body.optionalText(st.font);
      // The second font is always empty here and takes only the 2-bit form.
      o.body.optionalText("");
      objects += bytes(o);
    }
    {
      Object13 c = object(T_LTYPECONTROL);
      control(c.body, ltypes_.size());
      objects += bytes(c);
    }
    for (const Ltype& t : ltypes_) {
      Object13 o{T_LTYPE, t.handle, false, {}, {}, -1};
      o.body.bits(0, 8);
      o.body.bits(0, 8);
      o.body.bits(0, 16);
      o.body.text(t.name);
      o.body.bits(0, 6);
      o.body.text("dashed");
      double total = 0;
      for (double v : t.dashes) total += v < 0 ? -v : v;
      o.body.bd(total);
      o.body.bits('A', 8);
      o.body.bits(static_cast<uint32_t>(t.dashes.size()), 8);
      // Each dash takes seven fields, of which only the length varies; the others are fixed so
      // that the next dash starts where it is expected.
      for (double v : t.dashes) {
        o.body.bd(v);
        o.body.bd(0);
        o.body.rd(0);
        o.body.rd(0);
        o.body.bd(1.0);
        o.body.bd(0);
        o.body.bd(0);
      }
      objects += bytes(o);
    }
    std::string s = header();
    // Without the group the file is the header alone: no padding, no objects and no end address
    // are written.
    if (!headerGroup) return s;
    // Brings the objects to a fixed place: offset 512, or for release 3 offset 523, after 7 more
    // zeros and the 4 marker bytes. A header longer than 512 bytes would be cut here.
    s.resize(512, '\0');
    if (release_ == 3) {
      s += std::string(7, '\0');
      if (marker) s += std::string("\xE0\xDA\x92\xF8", 4);
    }
    s += objects;
    // The address of the end of the objects, which is the size of the file. Offset 44 lies in the
    // zero-filled start of the header, so no bit field is overwritten.
    put32(s, 44, static_cast<uint32_t>(s.size()));
    return s;
  }

 private:
  struct Layer {
    std::string name;
    int colour;
    bool frozen;
    int ltype;
    uint32_t handle;
  };
  struct Ltype {
    std::string name;
    std::vector<double> dashes;
    uint32_t handle;
  };
  struct Style {
    std::string name, font;
    uint32_t handle;
  };
  struct Block {
    std::string name;
    std::vector<Object13> objects;
    std::string xref;
    double bx, by;
    bool endblk;
    uint32_t handle;
  };

  // A control object: an 8-bit count and one entry of 8 bits per item.
  static void control(BitWriter& w, size_t count) {
    w.bits(0, 8);
    w.bits(0, 8);
    // A count below 256 is announced by the bytes 00 01 and takes 8 bits; a larger one is
    // announced by zeros and takes 32.
    if (count < 256) {
      w.bits(0x100, 16);
      w.bits(static_cast<uint32_t>(count), 8);
    } else {
      w.bits(0, 16);
      w.rl(static_cast<uint32_t>(count));
    }
    w.bits(0, 16);
    // Each item takes the two bytes 01 00. At most 4096 are written, so a very large count set by
    // a test does not blow up the file.
    for (size_t i = 0; i < count && i < 4096; ++i) {
      w.bits(1, 8);
      w.bits(0, 8);
    }
  }

  std::string blockBytes(const std::string& name, uint32_t handle, const std::vector<Object13>& objects,
                         const std::string& xref, double bx, double by, bool endblk) {
    Object13 h{T_BLOCKHEADER, handle, false, {}, {}, -1};
    h.body.bits(0, 8);
    h.body.bits(0, 8);
    h.body.bits(0, 16);
    h.body.text(name);
    // An external reference has the bit 0x20 and a further byte that a plain block lacks, so the
    // base point behind it starts 8 bits later.
    if (!xref.empty()) {
      h.body.bits(0x20, 8);
      h.body.bits(0, 8);
    } else {
      h.body.bits(0, 8);
    }
    for (double v : {bx, by, 0.0}) h.body.bd(v);
    h.body.optionalText(xref);
    std::string s = bytes(h);
    for (const Object13& o : objects) s += bytes(o);
    // Draws a new handle, which is why this method cannot be const. Without it the next block
    // header follows directly on the last object.
    if (endblk) s += bytes(object(T_ENDBLK));
    return s;
  }

  std::string header() const {
    std::string s = "AC1012";
    s.resize(21, '\0');
    // The string has just been brought to 21 bytes, so the release lands at offset 21. The bit
    // fields then start at offset 90 for release 3 and at 107 otherwise.
    u8(s, static_cast<uint32_t>(release_));
    s.resize(release_ == 3 ? 90 : 107, '\0');
    BitWriter w;
    for (int i = 0; i < 4; ++i) w.bd(1.0);
    for (int i = 0; i < 4; ++i) w.bits(0, 2);
    w.bits(0, 24);
    // TILEMODE: two bits before the pattern that the search finds on its
    // second step.
    w.bits(0, 2);
    w.bit(static_cast<uint32_t>(tileMode));
    w.bit(0);
    // Without the pattern its 16 bits are missing altogether, so every field after it moves
    // forward by two bytes.
    if (tilemodePattern) {
      w.bits(0x09, 8);
      w.bits(0x02, 8);
    }
    for (int i = 0; i < 29; ++i) w.bs(0);
    w.bd(ltScale);
    for (int i = 0; i < 20; ++i) w.bd(0);
    w.bits(0, 2);
    w.bits(0, 8);
    for (int i = 0; i < 8; ++i) w.bl(0);
    // Without the group the data end in 2-bit values of 1.
    if (!headerGroup) return s + w.bytes() + std::string(2000, '\x55');
    w.bits(3, 2);
    for (int i = 0; i < 6; ++i) w.bits(0, 8);
    for (int i = 0; i < 3; ++i) w.bd(0);
    // Writes the corners as two 3-D points in the short form and then once more as 2-D points in
    // full doubles. The paper space and the model space get the same values.
    auto extents = [&w](const double* lo, const double* hi) {
      for (int i = 0; i < 3; ++i) w.bd(lo[i]);
      for (int i = 0; i < 3; ++i) w.bd(hi[i]);
      for (double v : {lo[0], lo[1], hi[0], hi[1]}) w.rd(v);
    };
    extents(extMin, extMax);  // paper space
    w.bits(0, 2);
    w.bits(0, 24);
    w.bits(0, 2);
    for (double v : insBase) w.bd(v);
    extents(extMin, extMax);  // model space
    return s + w.bytes();
  }

  int release_;
  // Starts at 1, so handle 0, the default of an Object13, is never given to an item.
  uint32_t next_ = 1;
  std::vector<Layer> layers_;
  std::vector<Ltype> ltypes_;
  std::vector<Style> styles_;
  std::vector<Block> blocks_;
  std::vector<Object13> model_, paper_;
};

}  // namespace tarvex::test::dwgfile

#endif

