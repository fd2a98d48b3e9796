// A writer of AutoCAD drawing files of releases AC1002 to AC1009 for the DWG
// reader's tests: the file header with its section addresses and table
// descriptors, the header variables the reader uses, the LAYER, STYLE, LTYPE
// and BLOCK tables, the block section, the entity section and the extra
// section, each record written field by field in the release's layout.
#ifndef TARVEX_TESTS_IMPORT_DWG_BUILDER_H
#define TARVEX_TESTS_IMPORT_DWG_BUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex::test::dwgfile {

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
  uint64_t v = 0;
  std::memcpy(&v, &d, 8);
  u32(s, static_cast<uint32_t>(v));
  u32(s, static_cast<uint32_t>(v >> 32));
}
inline void put16(std::string& s, size_t at, uint32_t v) {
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
  s.replace(at, 8, t);
}
// An RS count and the characters.
inline std::string counted(const std::string& text) {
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
  LINE = 1, POINT = 2, CIRCLE = 3, TEXT = 7, ARC = 8, TRACE = 9, SOLID = 11, BLOCK = 12, ENDBLK = 13,
  INSERT = 14, ATTDEF = 15, ATTRIB = 16, SEQEND = 17, JUMP = 18, POLYLINE = 19, VERTEX = 20, LINE3D = 21,
  FACE3D = 22, DIMENSION = 23, VIEWPORT = 24, REPEAT = 5
};

// One entity record: the common part is written from the fields set.
struct Entity {
  uint8_t kind = LINE;
  bool deleted = false;
  uint16_t layer = 0;
  uint16_t opt = 0;
  int colour = -1;     // -1: none (flags bit 0 clear)
  int linetype = -1;   // -1: none
  bool paper = false;  // AC1009: second flags bit 2 and the paper-space word
  std::string xdata;   // items after the size word (second flags bit 1)
  int xdataSize = -1;  // the size word written; -1: the items' size
  uint8_t extraFlags = 0;  // more bits of the flags byte (bit 7: attributes follow)
  std::string body;
  int lengthOverride = -1;
};

class DwgFile {
 public:
  explicit DwgFile(std::string version = "AC1009", uint16_t subRelease = 160)
      : version_(std::move(version)), sub_(subRelease) {
    static const char* kIds[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    for (int i = 0; i < 5; ++i)
      if (version_ == kIds[i]) index_ = i;
  }
  int index() const { return index_; }
  int d() const { return index_ == 4 ? 35 : 33; }

  double extMin[2] = {0, 0};
  double extMax[2] = {100, 100};
  double insBase[3] = {0, 0, 0};
  int fillMode = 1;
  double ltScale = 1.0;
  int tileMode = 1;
  int psLtScale = 0;
  int layerCountOverride = -1;

  // ---- Tables ----
  void layer(const std::string& name, int colour = 7, int flags = 0, int linetype = 0) {
    std::string r = name0(flags, name);
    u16(r, static_cast<uint16_t>(colour));
    u16(r, static_cast<uint16_t>(linetype));
    layers_.push_back(r);
  }
  void style(const std::string& name, const std::string& font, const std::string& bigFont = "", int flags = 0) {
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
    for (double v : dashes) total += v < 0 ? -v : v;
    f64(r, total);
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
    blocks_.push_back({name0(flags, name), bytes});
    return static_cast<int>(blocks_.size()) - 1;
  }
  void add(const Entity& e) { entities_ += record(e); }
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
      if (kind == FACE3D && index_ >= 3) e.body += z();
    }
    return e;
  }
  Entity insert(int block, double x, double y, double sx = 1, bool attributes = false) const {
    Entity e;
    e.kind = INSERT;
    u16(e.body, static_cast<uint32_t>(block));
    e.body += pt(x, y);
    if (sx != 1) {
      e.opt |= 1 | 2;
      f64(e.body, sx);
      f64(e.body, sx);
    }
    if (attributes) e.extraFlags |= 0x80;
    return e;
  }
  Entity polyline(int flags = 0, double startWidth = 0, double endWidth = 0) const {
    Entity e;
    e.kind = POLYLINE;
    e.opt = 1;
    u8(e.body, static_cast<uint32_t>(flags));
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
    e.paper = true;
    // Items 1 to 4 read over, 5 target, 6 direction, 7 over, 8-10 view data.
    std::string x;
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
    u16(s, 8);
    u32(s, address);
    return s;
  }

  // The record bytes of an entity.
  std::string record(const Entity& e) const {
    uint8_t flags = e.extraFlags;
    std::string common;
    if (e.colour >= 0) {
      flags |= 1;
      u8(common, static_cast<uint32_t>(e.colour));
    }
    if (e.linetype >= 0) {
      flags |= 2;
      if (index_ == 4) u16(common, static_cast<uint32_t>(e.linetype));
      else u8(common, static_cast<uint32_t>(e.linetype));
    }
    uint8_t flags2 = 0;
    std::string x;
    if (!e.xdata.empty() || e.xdataSize >= 0) {
      flags2 |= 2;
      u16(x, static_cast<uint32_t>(e.xdataSize >= 0 ? e.xdataSize : static_cast<int>(e.xdata.size())));
      x += e.xdata;
    }
    if (e.paper && index_ == 4) {
      flags2 |= 4;
      u16(common, 1);
    }
    if (flags2 != 0) flags |= 0x40;
    std::string s;
    u8(s, e.kind | (e.deleted ? 0x80u : 0u));
    u8(s, flags);
    u16(s, 0);
    u16(s, e.layer);
    u16(s, e.opt);
    if (flags2 != 0) u8(s, flags2);
    s += x + common + e.body;
    put16(s, 2, static_cast<uint32_t>(e.lengthOverride >= 0 ? e.lengthOverride : static_cast<int>(s.size())));
    return s;
  }

  // Where the sections land (valid after bytes()).
  uint32_t entityStart = 0, entityEnd = 0, blockStart = 0, extraStart = 0;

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
    const size_t layerSize = static_cast<size_t>(d()) + 4, styleSize = static_cast<size_t>(d()) + 161,
                 ltypeSize = static_cast<size_t>(d()) + 58 + 160, blockSize = static_cast<size_t>(d()) + 4;
    std::string blockSection, blockTable;
    for (const auto& [rec, content] : blocks_) {
      std::string r = rec;
      u32(r, static_cast<uint32_t>(blockSection.size()));
      blockTable += pad(r, blockSize);
      blockSection += content;
    }
    auto table = [&](size_t descAt, const std::vector<std::string>& recs, size_t size, int countOverride = -1) {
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
      const size_t start = headerSize + tables.size();
      tables += blockTable;
      put16(s, 0x2C, static_cast<uint32_t>(blockSize));
      put32(s, 0x2E, static_cast<uint32_t>(blocks_.size()));
      put32(s, 0x32, static_cast<uint32_t>(start));
    }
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
      put16(s, at + 10 + 179 + 80 + 2, static_cast<uint32_t>(tileMode));
    }
    return s + tables + blockSection + entities_ + extra_;
  }

 private:
  std::string z() const {
    std::string s;
    if (index_ >= 3) f64(s, 0);
    return s;
  }
  static std::string fixed(const std::string& t, size_t n) {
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

}  // namespace tarvex::test::dwgfile

#endif
