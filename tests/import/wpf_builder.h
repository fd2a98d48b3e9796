// Writes WordPerfect 5.x documents for the reader's tests: the 16-byte
// prefix, one index block of packets (summary, fonts, initial codes, font
// names) and the document area of function codes, each code laid out as
// the format stores it (fixed-length codes repeat their code byte at the
// end, variable-length ones end with length, subfunction and code byte).
#ifndef TARVEX_TESTS_IMPORT_WPF_BUILDER_H
#define TARVEX_TESTS_IMPORT_WPF_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::test {

class Wp5Builder {
 public:
  using Bytes = std::string;

  static void u16(Bytes& b, unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  }
  static void u32(Bytes& b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
  }
  static void put16(Bytes& b, size_t at, unsigned v) {
    if (b.size() < at + 2) b.resize(at + 2, '\0');
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }

  // ---- codes of the document area (or of embedded code runs)
  // A variable-length code: code, subfunction, length, content, trailer.
  static Bytes variable(unsigned code, unsigned sub, const Bytes& content) {
    Bytes b;
    b += static_cast<char>(code);
    b += static_cast<char>(sub);
    const unsigned length = static_cast<unsigned>(content.size()) + 4;
    u16(b, length);
    b += content;
    u16(b, length);
    b += static_cast<char>(sub);
    b += static_cast<char>(code);
    return b;
  }
  static Bytes fixed(unsigned code, const Bytes& middle) {
    Bytes b;
    b += static_cast<char>(code);
    b += middle;
    b += static_cast<char>(code);
    return b;
  }
  static Bytes attributeOn(unsigned n) { return fixed(0xC3, Bytes(1, static_cast<char>(n))); }
  static Bytes attributeOff(unsigned n) { return fixed(0xC4, Bytes(1, static_cast<char>(n))); }
  static Bytes extended(unsigned character, unsigned set) {
    Bytes m;
    m += static_cast<char>(character);
    m += static_cast<char>(set);
    return fixed(0xC0, m);
  }
  // A tab (C1, 9 bytes): flags in byte 1, the rest zero.
  static Bytes tab(unsigned flags = 0) {
    Bytes m(7, '\0');
    m[0] = static_cast<char>(flags);
    return fixed(0xC1, m);
  }
  static Bytes hardReturn() { return Bytes(1, '\x0A'); }
  static Bytes softReturn() { return Bytes(1, '\x0D'); }
  static Bytes hardPage() { return Bytes(1, '\x0C'); }

  // Font change (D1/1): point size v (bytes 5-6 of the code, 1/3600 inch
  // units as the reader divides) and font number (byte 29).
  static Bytes fontChange(unsigned size, unsigned font) {
    Bytes c(32, '\0');
    put16(c, 1, size);  // content byte 1 = code byte 5
    c[25] = static_cast<char>(font);
    return variable(0xD1, 1, c);
  }
  // Colour change (D1/0): red, green, blue at bytes 7, 8, 9.
  static Bytes colour(unsigned r, unsigned g, unsigned b) {
    Bytes c(14, '\0');
    c[3] = static_cast<char>(r);
    c[4] = static_cast<char>(g);
    c[5] = static_cast<char>(b);
    return variable(0xD1, 0, c);
  }
  // Header A/B (sub 0/1) or footer A/B (2/3): occurrence at byte 11, the
  // embedded codes from byte 22.
  static Bytes headerFooter(unsigned sub, unsigned occurrence, const Bytes& codes) {
    Bytes c(18, '\0');
    c[7] = static_cast<char>(occurrence);
    c += codes;
    return variable(0xD5, sub, c);
  }
  // Comment (D9/2): embedded codes from byte 6.
  static Bytes comment(const Bytes& codes) {
    Bytes c(2, '\0');
    c += codes;
    return variable(0xD9, 2, c);
  }
  // Date (D8/0): the format text as content.
  static Bytes date(const Bytes& format) { return variable(0xD8, 0, format); }
  // Margins (D0/1): old left/right at 4, 6; new left at 8, right at 10.
  static Bytes margins(int left, int right) {
    Bytes c(8, '\0');
    put16(c, 4, static_cast<unsigned>(left) & 0xFFFF);
    put16(c, 6, static_cast<unsigned>(right) & 0xFFFF);
    return variable(0xD0, 1, c);
  }
  // Justification (D0/6): old and new mode at bytes 4, 5.
  static Bytes justification(unsigned mode) {
    Bytes c(2, '\0');
    c[1] = static_cast<char>(mode);
    return variable(0xD0, 6, c);
  }

  // Table definition (D2/11) with no old columns: position at byte 28, the
  // column count at 30, gaps at 36 and 38, the left offset at 50, then the
  // widths, attribute words and justification bytes of the columns.
  static Bytes tableDefinition(const std::vector<unsigned>& widths, unsigned position = 0,
                               const std::vector<unsigned>& attributes = {},
                               const std::vector<unsigned>& justification = {}) {
    Bytes c(48, '\0');
    c[24] = static_cast<char>(position);
    put16(c, 26, static_cast<unsigned>(widths.size()));
    put16(c, 32, 100);
    put16(c, 34, 100);
    put16(c, 46, 1200);
    for (unsigned w : widths) u16(c, w);
    for (size_t i = 0; i < widths.size(); ++i) u16(c, i < attributes.size() ? attributes[i] : 0);
    for (size_t i = 0; i < widths.size(); ++i)
      c += static_cast<char>(i < justification.size() ? justification[i] : 0);
    return variable(0xD2, 11, c);
  }
  // Table cell (DC/0): flags at 4, column at 5, span at 6, row span at 7,
  // attributes at 12, justification at 14.
  static Bytes tableCell(unsigned column, unsigned span = 1, unsigned flags = 0, unsigned attributes = 0,
                         unsigned justification = 0) {
    Bytes c(12, '\0');
    c[0] = static_cast<char>(flags);
    c[1] = static_cast<char>(column);
    c[2] = static_cast<char>(span);
    c[3] = 1;
    put16(c, 8, attributes);
    c[10] = static_cast<char>(justification);
    return variable(0xDC, 0, c);
  }
  // Table row (DC/1): byte 7 gives r (0 here), r + 8 the height flags, r + 9
  // the height, the border list from r + 12.
  static Bytes tableRow(const std::vector<unsigned>& borders = {}) {
    Bytes c(8, '\0');
    c[4] = 2;  // automatic height: no \trrh
    for (unsigned b : borders) u16(c, b);
    if (borders.empty()) c += Bytes(4, '\0');
    return variable(0xDC, 1, c);
  }
  static Bytes tableEnd() { return variable(0xDC, 2, Bytes(4, '\0')); }

  // ---- packets and the whole file
  struct Font {
    std::string name;
  };
  Wp5Builder& fonts(std::vector<std::string> names, unsigned packetType = 2) {
    fonts_ = std::move(names);
    fontPacket_ = packetType;
    return *this;
  }
  Wp5Builder& summary(Bytes s) {
    summary_ = std::move(s);
    return *this;
  }
  Wp5Builder& initialCodes(Bytes c) {
    initial_ = std::move(c);
    return *this;
  }
  Wp5Builder& body(Bytes b) {
    body_ = std::move(b);
    return *this;
  }
  Wp5Builder& raw(std::vector<std::pair<unsigned, Bytes>> packets) {
    extra_ = std::move(packets);
    return *this;
  }

  Bytes bytes() const {
    std::vector<std::pair<unsigned, Bytes>> packets = extra_;
    if (!summary_.empty()) packets.push_back({1, summary_});
    if (!fonts_.empty()) {
      Bytes pool, records;
      for (const std::string& n : fonts_) {
        Bytes rec(86, '\0');
        put16(rec, 18, static_cast<unsigned>(pool.size()));
        records += rec;
        pool += n;
        pool += '\0';
      }
      packets.push_back({fontPacket_, records});
      packets.push_back({7, pool});
    }
    if (!initial_.empty()) packets.push_back({3, initial_});
    // Index blocks of up to four packets each, chained.
    const size_t blocks = packets.empty() ? 1 : (packets.size() + 3) / 4;
    size_t at = 16 + 50 * blocks;
    Bytes index, data;
    for (size_t k = 0; k < blocks; ++k) {
      const size_t first = k * 4;
      const size_t n = std::min<size_t>(4, packets.size() - std::min(first, packets.size()));
      Bytes block;
      u16(block, 0xFFFB);
      u16(block, static_cast<unsigned>(n + 1));
      u16(block, 50);
      u32(block, k + 1 < blocks ? static_cast<uint32_t>(16 + 50 * (k + 1)) : 0);
      for (size_t i = 0; i < n; ++i) {
        const auto& [type, content] = packets[first + i];
        u16(block, type);
        u32(block, static_cast<uint32_t>(content.size()));
        u32(block, static_cast<uint32_t>(at + data.size()));
        data += content;
      }
      block.resize(50, '\0');
      index += block;
    }
    Bytes out;
    out += "\xFFWPC";
    u32(out, static_cast<uint32_t>(at + data.size()));
    out += '\x01';  // product
    out += '\x0A';  // document
    out += '\x00';  // major version 5.x
    out += '\x00';
    u16(out, 0);  // key
    u16(out, 0);
    out += index;
    out += data;
    out += body_;
    return out;
  }

 private:
  std::vector<std::string> fonts_;
  unsigned fontPacket_ = 2;
  Bytes summary_, initial_, body_;
  std::vector<std::pair<unsigned, Bytes>> extra_;
};

// Writes WordPerfect 6.x documents: the prefix (index offset at 14), the
// index header and its entries of 14 bytes, the packets, and the document
// area. Variable-length codes end with their length and code byte, fixed
// ones repeat their code byte.
class Wp6Builder {
 public:
  using Bytes = std::string;

  struct Packet {
    unsigned flags;  // 0x01 children first, 0x02 text blocks
    unsigned type;
    Bytes content;   // after the packet head
    std::vector<unsigned> children = {};
    std::vector<Bytes> blocks = {};
  };

  static Bytes variable(unsigned code, unsigned sub, const Bytes& data, const std::vector<unsigned>& packets = {}) {
    Bytes middle;
    middle += static_cast<char>(packets.empty() ? 0 : 0x80);
    if (!packets.empty()) {
      middle += static_cast<char>(packets.size());
      for (unsigned p : packets) Wp5Builder::u16(middle, p);
    }
    Wp5Builder::u16(middle, static_cast<unsigned>(data.size()));
    middle += data;
    const unsigned total = static_cast<unsigned>(4 + middle.size() + 3);
    Bytes b;
    b += static_cast<char>(code);
    b += static_cast<char>(sub);
    Wp5Builder::u16(b, total);
    b += middle;
    Wp5Builder::u16(b, total);
    b += static_cast<char>(code);
    return b;
  }
  static Bytes attributeOn(unsigned n) { return fixed(0xF2, Bytes(1, static_cast<char>(n))); }
  static Bytes attributeOff(unsigned n) { return fixed(0xF3, Bytes(1, static_cast<char>(n))); }
  static Bytes fixed(unsigned code, const Bytes& middle) {
    Bytes b(1, static_cast<char>(code));
    b += middle;
    b += static_cast<char>(code);
    return b;
  }
  // Text with the format's space (0x80) for blanks.
  static Bytes text(const std::string& t) {
    Bytes b;
    for (char c : t) b += c == ' ' ? '\x80' : c;
    return b;
  }
  static Bytes hardReturn() { return Bytes(1, '\xCC'); }
  static Bytes colour(unsigned r, unsigned g, unsigned b) {
    Bytes d;
    d += static_cast<char>(r);
    d += static_cast<char>(g);
    d += static_cast<char>(b);
    d += '\0';
    return variable(0xD4, 24, d);
  }
  static Bytes fontFace(unsigned packet) { return variable(0xD4, 26, Bytes(4, '\0'), {packet}); }
  static Bytes header(unsigned sub, unsigned occurrence, unsigned packet) {
    Bytes d;
    Wp5Builder::u16(d, occurrence);
    return variable(0xD6, sub, d, {packet});
  }
  // A font descriptor packet: 24 bytes (family at 11), the name in 16-bit
  // characters.
  static Packet font(const std::string& name, unsigned family = 65) {
    Bytes c(24, '\0');
    c[11] = static_cast<char>(family);
    for (char ch : name) Wp5Builder::u16(c, static_cast<unsigned char>(ch));
    Wp5Builder::u16(c, 0);
    Wp5Builder::u16(c, 0);
    return Packet{0, 0x55, c};
  }
  static Packet subDocument(const Bytes& codes) { return Packet{0x02, 0x08, "", {}, {codes}}; }

  Wp6Builder& packets(std::vector<Packet> p) {
    packets_ = std::move(p);
    return *this;
  }
  Wp6Builder& body(Bytes b) {
    body_ = std::move(b);
    return *this;
  }

  Bytes bytes() const {
    const size_t indexAt = 16;
    size_t at = indexAt + 14 + 14 * packets_.size();
    Bytes entries, data;
    for (const Packet& p : packets_) {
      Bytes packet;
      if (p.flags & 0x01) {
        Wp5Builder::u16(packet, static_cast<unsigned>(p.children.size()));
        for (unsigned c : p.children) Wp5Builder::u16(packet, c);
      }
      if (p.flags & 0x02) {
        Wp5Builder::u16(packet, static_cast<unsigned>(p.blocks.size()));
        const size_t headSize = packet.size() + 4 + 4 * p.blocks.size();
        Wp5Builder::u32(packet, static_cast<uint32_t>(headSize + p.content.size()));
        for (const Bytes& b : p.blocks) Wp5Builder::u32(packet, static_cast<uint32_t>(b.size()));
      }
      packet += p.content;
      for (const Bytes& b : p.blocks) packet += b;
      Bytes e;
      e += static_cast<char>(p.flags);
      e += static_cast<char>(p.type);
      Wp5Builder::u16(e, 1);
      Wp5Builder::u16(e, 0);
      Wp5Builder::u32(e, static_cast<uint32_t>(packet.size()));
      Wp5Builder::u32(e, static_cast<uint32_t>(at + data.size()));
      entries += e;
      data += packet;
    }
    Bytes header;
    Wp5Builder::u16(header, 2);
    Wp5Builder::u16(header, static_cast<unsigned>(packets_.size()));
    header.resize(14, '\0');
    Bytes out = "\xFFWPC";
    Wp5Builder::u32(out, static_cast<uint32_t>(at + data.size()));
    out += '\x01';
    out += '\x0A';
    out += '\x02';
    out += '\x00';
    Wp5Builder::u16(out, 0);
    Wp5Builder::u16(out, static_cast<unsigned>(indexAt));
    return out + header + entries + data + body_;
  }

 private:
  std::vector<Packet> packets_;
  Bytes body_;
};

}  // namespace tarvex::test

#endif
