/* The document block of CALS Type II files: an ODA document (ASN.1 BER) with
 * a profile, layout descriptions and a body whose content is a sequence of
 * 512 x 512 Group 4 tiles. The decoder fills a header's size, resolution,
 * orientation and tile positions; the encoder writes the fixed block that the
 * system's own Type II files begin with, up to the first tile. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"

namespace hel {
namespace {

constexpr uint32_t kBlockBuffer = 32000;
constexpr uint32_t kProfileLimit = kBlockBuffer - 2048;  // 29952
constexpr int kMaxDepth = 16;
constexpr int32_t kTile = 512;

enum Class : uint8_t { kUniversal = 0, kApplication = 1, kContext = 2 };

struct Element {
  uint8_t cls = 0;
  bool constructed = false;
  uint8_t tag = 0;
  uint32_t start = 0;    // the identifier byte
  uint32_t content = 0;  // first content byte
  uint32_t length = 0;
  bool indefinite = false;
  uint32_t end() const { return content + length; }
};

// Indexes into buf are offsets from base, the stream position where decoding began; the buffer
// holds at most the first 32000 bytes from there. The walkers below write rotation, mirror and
// sizes straight into the header info, so where several elements name the same property the last
// one read wins.
struct Decoder {
  Stream* stream;
  RastHeaderObject* h;
  std::vector<uint8_t> buf;
  uint32_t held = 0;   // bytes read into the buffer
  int64_t base = 0;
  bool inBody = false;
  int32_t resolution = 0;  // from a spacing, 0 when none
  int64_t basicWidth = 0, basicHeight = 0;
  bool failed = false;

  bool fail() {
    failed = true;
    return false;
  }

  // Reads the header of the element at pos; definite unless allowed.
  bool header(uint32_t pos, uint32_t limit, Element& e, bool allowIndefinite = false) {
    if (pos + 2 > held || pos + 2 > limit) return fail();
    uint8_t id = buf[pos];
    e.start = pos;
    e.cls = id >> 6;
    e.constructed = (id & 0x20) != 0;
    e.tag = id & 0x1F;
    if (e.tag == 31) return fail();  // tag numbers above 30 are not supported
    uint8_t l = buf[pos + 1];
    e.indefinite = false;
    bool longForm = false;
    if (l < 0x80) {
      e.length = l;
      e.content = pos + 2;
    } else if (l == 0x80) {
      if (!allowIndefinite) return fail();
      e.indefinite = true;
      e.length = 0;
      e.content = pos + 2;
    } else if (l <= 0x84) {
      // The low seven bits count the length bytes, most significant first: 82 01 90 gives 400 and
      // puts the content at pos + 4.
      uint32_t k = l & 0x7F;
      if (pos + 2 + k > held) return fail();
      uint64_t v = 0;
      for (uint32_t j = 0; j < k; ++j) v = v << 8 | buf[pos + 2 + j];
      if (v == 0) return fail();
      if (v > 0x7FFFFFFF) return fail();
      e.length = static_cast<uint32_t>(v);
      e.content = pos + 2 + k;
      longForm = true;
    } else {
      return fail();
    }
    if (!e.indefinite) {
      uint64_t end = static_cast<uint64_t>(e.content) + e.length;
      if (longForm && !inBody && end > kProfileLimit) return fail();
      // Content may reach past the buffer only where the caller allows it, for the body and the
      // tiles, whose data is found by seeking in the stream.
      if (end > held && !allowIndefinite) return fail();
    }
    return true;
  }

  bool integer(const Element& e, int64_t& v) {
    // Bytes are read as unsigned, so FF is 255 and not -1, which matches what putInteger writes.
    // No bytes at all give 0, and a value beyond INT64_MAX is capped.
    if (e.length > 8 || e.end() > held) return fail();
    uint64_t x = 0;
    for (uint32_t j = 0; j < e.length; ++j) x = x << 8 | buf[e.content + j];
    v = static_cast<int64_t>(std::min<uint64_t>(x, INT64_MAX));
    return true;
  }

  // Calls f for every child element of [from, to).
  template <typename F>
  bool children(uint32_t from, uint32_t to, int depth, F f) {
    // The depth limit stops bodySetMembers, which recurses as deep as the data nests. The loop
    // itself advances by at least two bytes per child, and a child that runs past its parent fails
    // the decode. A callback that returns true without acting skips its element.
    if (depth > kMaxDepth) return fail();
    uint32_t pos = from;
    while (pos < to) {
      Element c;
      if (!header(pos, to, c)) return false;
      if (c.end() > to) return fail();
      if (!f(c)) return false;
      pos = c.end();
    }
    return true;
  }

  bool isCtx(const Element& e, uint8_t tag) const { return e.cls == kContext && e.tag == tag; }

  // A spacing: its child [0] holds integers, the first s gives 1200 / s dpi.
  bool spacing(const Element& e, int depth) {
    return children(e.content, e.end(), depth, [&](const Element& c) {
      if (!isCtx(c, 0) || !c.constructed) return true;
      bool first = true;
      return children(c.content, c.end(), depth + 1, [&](const Element& n) {
        // Later integers are passed over: the encoder's pair 6, 1 gives 1200 / 6 = 200 dpi, and 4,
        // 1 gives 300.
        if (!first || n.cls != kUniversal || n.tag != 2) return true;
        first = false;
        int64_t s;
        if (!integer(n, s)) return false;
        // A spacing of 0 or above 1200 gives no resolution.
        if (s > 0 && s <= 1200) resolution = static_cast<int32_t>(1200 / s);
        return true;
      });
    });
  }

  // Dimensions: child [1] holds width and height in basic units.
  bool dimensions(const Element& e, int depth) {
    return children(e.content, e.end(), depth, [&](const Element& c) {
      if (!isCtx(c, 1) || !c.constructed) return true;
      int k = 0;
      return children(c.content, c.end(), depth + 1, [&](const Element& n) {
        if (n.cls != kUniversal || n.tag != 2) return true;
        int64_t v;
        if (!integer(n, v)) return false;
        if (k == 0) basicWidth = v;
        else if (k == 1) basicHeight = v;
        ++k;
        return true;
      });
    });
  }

  // Pel path, line progression, spacing and (where given) dimensions.
  bool orientation(const Element& e, uint8_t pelTag, uint8_t lpTag, int dimsTag, int depth) {
    // The same properties carry different tag numbers in different places, so callers pass them
    // in; a dimsTag of -1 means that no dimensions are looked for there.
    RastHeaderInfo& i = h->info;
    return children(e.content, e.end(), depth, [&](const Element& c) {
      if (c.cls != kContext) return true;
      int64_t v;
      if (c.tag == pelTag && !c.constructed) {
        if (!integer(c, v)) return false;
        // Codes 0 to 3 stand for 0, 90, 180 and 270 degrees; another code leaves the rotation
        // alone.
        if (v >= 0 && v <= 3) i.rotation = static_cast<int32_t>(v * 90);
      } else if (c.tag == lpTag && !c.constructed) {
        if (!integer(c, v)) return false;
        i.mirror = v == 1 ? 1 : 0;
      } else if (c.tag == 5 && c.constructed) {
        return spacing(c, depth + 1);
      } else if (dimsTag >= 0 && c.tag == dimsTag && c.constructed) {
        return dimensions(c, depth + 1);
      }
      return true;
    });
  }

  bool profile(const Element& e) {
    return children(e.content, e.end(), 1, [&](const Element& a2) {
      // Two paths lead to an orientation: [2] [2] [4] with tags 9 and 10, and [2] [10] [2] with
      // tags 0 and 1. Other elements on the way are skipped, but their headers must still parse.
      if (!isCtx(a2, 2) || !a2.constructed) return true;
      return children(a2.content, a2.end(), 2, [&](const Element& c) {
        if (isCtx(c, 2) && c.constructed)
          return children(c.content, c.end(), 3, [&](const Element& d) {
            return isCtx(d, 4) && d.constructed ? orientation(d, 9, 10, -1, 4) : true;
          });
        if (isCtx(c, 10) && c.constructed)
          return children(c.content, c.end(), 3, [&](const Element& d) {
            return isCtx(d, 2) && d.constructed ? orientation(d, 0, 1, -1, 4) : true;
          });
        return true;
      });
    });
  }

  bool layout(const Element& e) {
    return children(e.content, e.end(), 1, [&](const Element& set) {
      // The path is SET, [6], [1], which the encoder's element numbered 4 has. Its other layout
      // elements hold no [6] and change nothing.
      if (set.cls != kUniversal || set.tag != 17 || !set.constructed) return true;
      return children(set.content, set.end(), 2, [&](const Element& c6) {
        if (!isCtx(c6, 6) || !c6.constructed) return true;
        return children(c6.content, c6.end(), 3, [&](const Element& c1) {
          return isCtx(c1, 1) && c1.constructed ? orientation(c1, 0, 1, 4, 4) : true;
        });
      });
    });
  }

  bool further(const Element& e) {
    return children(e.content, e.end(), 1, [&](const Element& c3) {
      if (!isCtx(c3, 3) || !c3.constructed) return true;
      return children(c3.content, c3.end(), 2, [&](const Element& c1) {
        return isCtx(c1, 1) && c1.constructed ? orientation(c1, 0, 1, 4, 3) : true;
      });
    });
  }

  static int64_t round512(int64_t v) { return (v + kTile - 1) / kTile * kTile; }

  // Members of the body's SET ([0] of another class than application is
  // entered: its content holds further members).
  bool bodySetMembers(uint32_t from, uint32_t to, int depth) {
    RastHeaderInfo& i = h->info;
    return children(from, to, depth, [&](const Element& c) {
      // Application-class 0 is the identifier string, such as the encoder's 1 0 0 0 0, and has no
      // members to enter.
      if (c.tag == 0 && c.cls == kApplication) return true;
      if (c.tag == 0 && c.constructed) return bodySetMembers(c.content, c.end(), depth + 1);
      if (!isCtx(c, 2) || !c.constructed) return true;
      return children(c.content, c.end(), depth + 1, [&](const Element& v) {
        // Tag 0 is the padded width and tag 1 the padded length, already in pixels, unlike the
        // dimensions of the layout part.
        if (v.cls != kContext || v.constructed || (v.tag != 0 && v.tag != 1)) return true;
        int64_t n;
        if (!integer(v, n)) return false;
        // Integers of up to 8 bytes: refuse sizes beyond 31 bits before
        // rounding them up.
        if (n < 0 || n > INT32_MAX - kTile) return fail();
        int64_t r = round512(n);
        (v.tag == 0 ? i.paddedWidth : i.paddedLength) = static_cast<int32_t>(r);
        i.tileWidth = i.tileLength = kTile;
        return true;
      });
    });
  }

  // The tiles: the first follows the SEQUENCE's header in the buffer; each
  // further one is found after the one before it in the stream.
  bool tiles(uint32_t first) {
    RastHeaderInfo& i = h->info;
    // The count comes from the padded size, so that must be known before the SEQUENCE is reached.
    // A partial tile counts in full: 2048 by 2560 gives 4 * 5 = 20 tiles.
    int64_t count = (i.paddedWidth / kTile + (i.paddedWidth % kTile != 0)) *
                    static_cast<int64_t>(i.paddedLength / kTile + (i.paddedLength % kTile != 0));
    if (count < 1 || count > kMaxStrips) return fail();
    if (!newArrays(i, count)) return fail();
    i.stripCount = static_cast<int32_t>(count);
    int64_t fileSize = streamSize(stream);
    Element t;
    if (!header(first, held, t, true) || t.indefinite) return fail();
    int64_t offset = base + t.content, bytes = t.length;
    for (int64_t k = 0;; ++k) {
      // Each tile must end inside the file and start at an offset that fits the 32-bit array. A
      // negative stream size fails here too.
      if (offset + bytes > fileSize || offset > UINT32_MAX) return fail();
      i.stripOffsets[k] = static_cast<uint32_t>(offset);
      i.stripByteCounts[k] = static_cast<uint32_t>(bytes);
      // Leaving before the next header is read means that nothing has to follow the last tile.
      if (k + 1 == count) break;
      uint8_t b[6] = {};
      if (!seekTo(stream, offset + bytes)) return fail();
      // Up to 6 bytes: a small last tile may end the file sooner.
      int32_t got = FLR_Read(stream, b, 6);
      if (got < 2) return fail();
      // With 82 1F 40 as length bytes, lenBytes is 2 and len 8000, so the next tile's data starts
      // 4 bytes past the end of the previous one.
      uint32_t len = b[1], lenBytes = 0;
      if (len > 128) {
        lenBytes = len - 128;
        if (lenBytes > 4 || static_cast<int32_t>(2 + lenBytes) > got) return fail();
        len = 0;
        for (uint32_t j = 0; j < lenBytes; ++j) len = len << 8 | b[2 + j];
      } else if (len == 128) {
        return fail();
      }
      offset = offset + bytes + 2 + lenBytes;
      bytes = len;
    }
    return true;
  }

  bool body(const Element& e) {
    inBody = true;
    // An indefinite body has no end to loop towards, so just two shapes are taken: a SET followed
    // by the SEQUENCE of tiles, or the SEQUENCE alone. The SET must have a definite length, since
    // its end is where the SEQUENCE is looked for.
    if (e.indefinite) {
      Element c;
      if (!header(e.content, held, c, true)) return false;
      if (c.cls == kUniversal && c.tag == 17 && c.constructed) {
        if (c.indefinite || !bodySetMembers(c.content, c.end(), 2)) return fail();
        Element seq;
        if (c.end() + 2 > held) return true;  // no tiles follow: the decode ends here
        if (!header(c.end(), held, seq, true)) return false;
        if (seq.cls != kUniversal || seq.tag != 16) return true;
        return tiles(seq.content);
      }
      if (c.cls == kUniversal && c.tag == 16) return tiles(c.content);
      return fail();
    }
    uint32_t pos = e.content, to = e.content + e.length;
    while (pos < to && pos < held) {
      Element c;
      if (!header(pos, held, c, true)) return false;
      if (c.cls == kUniversal && c.tag == 16) return tiles(c.content);
      if (c.indefinite) return fail();
      if (c.cls == kUniversal && c.tag == 17 && !bodySetMembers(c.content, c.end(), 2)) return false;
      pos = c.end();
    }
    return true;
  }

  int32_t run() {
    base = tell(stream);
    if (base < 0) return -1;
    buf.assign(kBlockBuffer, 0);
    int32_t got = FLR_HugeRead(stream, buf.data(), kBlockBuffer);
    if (got < 0) return -1;
    held = static_cast<uint32_t>(got);
    inBody = false;
    uint32_t pos = 0;
    bool bodyDone = false;
    while (!bodyDone) {
      Element e;
      if (pos >= held) return -1;  // the end of the data before the body
      // Only an element with tag 3 may be indefinite or run past the buffer; the others have to be
      // complete in it.
      bool bodyTag = buf[pos] != 0 && (buf[pos] & 0x1F) == 3;
      if (!header(pos, held, e, bodyTag)) return -1;
      bool ok = true;
      switch (e.tag) {
        case 0: ok = profile(e); break;
        case 2: ok = layout(e); break;
        case 3: ok = body(e); bodyDone = true; break;
        case 7: ok = further(e); break;
        default: break;
      }
      if (!ok || failed) return -1;
      if (e.indefinite) break;
      pos = e.end();
    }
    RastHeaderInfo& i = h->info;
    // A spacing found in the block beats a resolution already in the header, such as the text
    // header's; 200 dpi is the fallback when neither gives one.
    if (resolution > 0) i.xResolution = i.yResolution = resolution;
    if (i.xResolution < 1) i.xResolution = 200;
    if (i.yResolution < 1) i.yResolution = 200;
    if (i.tileWidth <= 0) i.tileWidth = kTile;
    if (i.tileLength <= 0) i.tileLength = kTile;
    if (i.dataType < 1) setDataType(i, RasterDataType::G4TilesMsb);
    // Dimensions are in units of 1/1200 inch: 10368 at 200 dpi is 10368 / 6 = 1728 pixels. Above
    // 1200 dpi the divisor is 0, and then, as with missing dimensions, the padded size is used.
    int32_t dx = 1200 / i.xResolution, dy = 1200 / i.yResolution;
    int64_t w = dx > 0 ? basicWidth / dx : 0, hgt = dy > 0 ? basicHeight / dy : 0;
    if (w <= 0 || w > INT32_MAX || hgt <= 0 || hgt > INT32_MAX) {
      w = i.paddedWidth;
      hgt = i.paddedLength;
    }
    i.width = static_cast<int32_t>(w);
    i.height = static_cast<int32_t>(hgt);
    if (i.paddedWidth == 0 || i.paddedLength == 0) return -1;
    // A block whose body names no tiles describes no image.
    if (i.stripCount < 1) return -1;
    return 0;
  }
};

// BER output of the encoder.
using Bytes = std::vector<uint8_t>;

// 65408 and up already take three bytes, so 65500 is written 00 FF DC; the leading zero does not
// change what Decoder::integer reads.
uint32_t integerBytes(uint64_t v) { return v < 256 ? 1 : v < 65408 ? 2 : v < 16744448 ? 3 : 4; }

void putInteger(Bytes& out, uint64_t v) {
  uint32_t n = integerBytes(v);
  for (uint32_t k = n; k-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

enum class Len { kShort, kLong, kLongK };

Bytes element(uint8_t id, const Bytes& content, Len form = Len::kShort) {
  Bytes out{id};
  size_t n = content.size();
  // Content of 60 bytes gets the length 3C in the short form and 81 3C in the long ones; 300 bytes
  // get 82 01 2C in each form.
  if (form == Len::kShort && n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (form == Len::kLong && n < 256) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(n));
  } else {
    uint32_t k = integerBytes(n);
    out.push_back(static_cast<uint8_t>(0x80 | k));
    putInteger(out, n);
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes intValue(uint64_t v) {
  Bytes b;
  putInteger(b, v);
  return b;
}
Bytes ctx(uint8_t tag, std::initializer_list<Bytes> parts, Len form = Len::kShort) {
  // A0 marks a constructed context element and 80 in prim a primitive one, a distinction the
  // decoder's constructed tests rely on. The tag is merged into the low five bits and has to stay
  // below 31.
  return element(static_cast<uint8_t>(0xA0 | tag), cat(parts), form);
}
Bytes prim(uint8_t tag, uint64_t v) { return element(static_cast<uint8_t>(0x80 | tag), intValue(v)); }
Bytes primBytes(uint8_t tag, Bytes v) { return element(static_cast<uint8_t>(0x80 | tag), v); }
Bytes integer(uint64_t v) { return element(0x02, intValue(v)); }
Bytes seq(std::initializer_list<Bytes> parts) { return element(0x30, cat(parts)); }
Bytes set(std::initializer_list<Bytes> parts, Len form = Len::kShort) { return element(0x31, cat(parts), form); }
Bytes app(uint8_t tag, const char* text) {
  return element(static_cast<uint8_t>(0x40 | tag), Bytes(text, text + std::strlen(text)));
}
Bytes numeric(const char* text) { return element(0x12, Bytes(text, text + std::strlen(text))); }
Bytes oid(Bytes v) { return element(0x06, v); }

// The largest tile count whose block fits the encoder's 32000-byte buffer.
constexpr int64_t kMaxEncodedTiles = 10500;

}  // namespace
}  // namespace hel

using namespace hel;

extern "C" {

TARVEX_API int32_t hel_Cals2Decode(Stream* stream, RastHeaderObject* header) {
  if (!stream || !header) return -1;
  Decoder d{stream, header, {}, 0, 0, false, 0, 0, 0, false};
  return d.run();
}

TARVEX_API int32_t hel_Cals2Encode(RastHeaderObject* header) {
  if (!header) return -1;
  RastHeaderInfo& i = header->info;
  const uint64_t W = static_cast<uint64_t>(Decoder::round512(std::max(i.paddedWidth, 0)));
  const uint64_t L = static_cast<uint64_t>(Decoder::round512(std::max(i.paddedLength, 0)));
  // f is the number of 1/1200 inch units per pixel: 6 below 250 dpi, 4 below 350, otherwise 3.
  // Pixel sizes times f give the basic units that the decoder divides back.
  const uint64_t f = i.xResolution < 250 ? 6 : i.xResolution < 350 ? 4 : 3;
  // Negative and large angles are folded into 0 to 359, so -90 becomes 270 and code 3. Angles off
  // the quarter turns get code 1.
  int32_t r = ((i.rotation % 360) + 360) % 360;
  const uint64_t P = r == 0 ? 0 : r == 90 ? 1 : r == 180 ? 2 : r == 270 ? 3 : 1;
  const uint64_t LP = i.mirror ? 1 : 3;
  const uint64_t w = static_cast<uint64_t>(std::max(i.width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(i.height, 0));
  const int64_t n = std::max(i.stripCount, 0);
  // Each tile adds three bytes through twos, so 10500 tiles already take 31500 of the 32000 bytes.
  if (n > kMaxEncodedTiles) return -1;

  const Bytes spacingF = ctx(5, {ctx(0, {integer(f), integer(1)})});
  const Bytes profile = ctx(
      0,
      {prim(1, 0x31),
       ctx(2,
           {prim(1, 0),
            ctx(2, {ctx(2, {seq({prim(0, W * f), prim(0, L * f)})}),
                    ctx(8, {seq({seq({prim(0, W * f), prim(0, L * f)}), integer(0)})}),
                    ctx(4, {prim(9, P), prim(10, LP), spacingF})}),
            primBytes(4, {0x2B, 0x0E, 0x0B, 0x00, 0x01, 0x01}), ctx(5, {oid({0x58, 0x02, 0x07, 0x02})}),
            prim(6, 1), ctx(8, {app(3, "ISO 8613"), app(4, "1991-12-31")}),
            ctx(10, {ctx(0, {primBytes(0, {0x58, 0x02, 0x07, 0x02}),
                             ctx(10, {primBytes(6, {0x58, 0x03, 0x07, 0x05})})})})},
           Len::kLong),
       ctx(3, {ctx(7, {ctx(5, {element(0x43, Bytes(14, 0))})})})},
      Len::kLong);
  // This element's content is exactly 13 bytes, 3 for the integer and 10 for the SET, so it starts
  // with A2 0D, the pair hel_MatchAIIMCALS2Header looks for after the profile. A change of its
  // length would break that match.
  const Bytes layout0 = ctx(2, {integer(0), set({app(1, "1"), ctx(0, {numeric("0")})})});
  const Bytes layout2 = ctx(
      2, {integer(2), set({app(1, "1 0"), ctx(0, {numeric("0")}), ctx(15, {prim(0, 0), prim(0, 0)}),
                           ctx(4, {prim(0, W * f), prim(0, L * f)}),
                           ctx(16, {seq({prim(0, W * f), prim(0, L * f)}), integer(0)})})});
  const Bytes layout3 = ctx(2, {integer(3), set({app(1, "1 0 0"), ctx(0, {numeric("0")})})});
  // The true size w, h is stored here, where the elements above carry the padded W, L.
  // dimensions() reads it from the integers in the inner [1], and this is how a width of 1728
  // survives padding to 2048.
  const Bytes layout4 = ctx(
      2,
      {integer(4),
       set({app(1, "1 0 0 0"), ctx(1, {numeric("0")}),
            ctx(6, {oid({0x58, 0x02, 0x07, 0x02}),
                    ctx(1, {prim(0, P), prim(1, LP), spacingF, ctx(6, {integer(1), integer(1)}),
                            ctx(4, {ctx(0, {integer(0), integer(0)}),
                                    ctx(1, {integer(w * f), integer(h * f)})})})}),
            ctx(4, {prim(0, w * f), prim(0, h * f)}), ctx(3, {prim(0, 0), prim(0, 0)})},
           Len::kLong)},
      Len::kLong);
  Bytes twos;
  for (int64_t k = 0; k < n; ++k) twos.insert(twos.end(), {0x02, 0x01, 0x02});
  // bodySetMembers takes the padded size from tags 0 and 1 inside the [2] here. body() requires
  // the definite length, because it finds the tiles behind this SET.
  const Bytes bodySet =
      set({app(0, "1 0 0 0 0"), primBytes(6, {0x58, 0x03, 0x07, 0x05}),
           ctx(2, {primBytes(2, {0x01}), prim(0, W), prim(1, L), ctx(8, {prim(0, 0), prim(0, 0)}),
                   element(0xA9, twos, Len::kLongK)},
               Len::kLongK)},
          Len::kLongK);
  // The body and its SEQUENCE are opened with indefinite lengths and left open, so the first
  // tile's element belongs directly behind the block.
  Bytes block = cat({profile, layout0, layout2, layout3, layout4, {0xA3, 0x80}, bodySet, {0x30, 0x80}});
  if (block.size() > 32000) return -1;
  auto* data = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(block.size())));
  if (!data) return -1;
  std::memcpy(data, block.data(), block.size());
  if (holdsBandList(formatOf(i))) {
    // A band list is never replaced by an encoded block.
    RMM_Free(data);
    return -1;
  }
  // The old block goes only after the new one is complete, so on the failures above the header
  // keeps what it had. A positive length is the sign that there is a block to free.
  if (i.bandDataLength > 0) RMM_Free(i.bandData);
  i.bandData = data;
  i.bandDataLength = static_cast<int32_t>(block.size());
  return 0;
}

}  // extern "C"
