// The structures of a Word 6 "WordDocument" stream read into memory: the
// file information block, document properties, font table, style sheet,
// the text (through the piece table of a fast-saved document), the
// character and paragraph property pages, sections, header ranges,
// annotations and pictures.
//
// The stream is held whole; every table is read through bounds-checked
// views, so a position, count or length that points past the stream ends
// that table where it stands and the rest of the document is still read.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarvex22.h"

#include "base/tarvex_alloc.h"
#include "word.h"

namespace tarvex::efl::word {
namespace {

// Bounds-checked reads over the stream: what it does not hold reads 0.
struct View {
  // The view keeps a reference, so the vector must not be resized or replaced while a view is in
  // use.
  const std::vector<uint8_t>& d;
  // Compares n with what is left after the position, not the sum of the two, so a huge position or
  // length cannot wrap round and pass.
  bool has(uint64_t at, uint64_t n) const { return at <= d.size() && n <= d.size() - at; }
  unsigned u8(uint64_t at) const { return at < d.size() ? d[at] : 0; }
  unsigned u16(uint64_t at) const { return u8(at) | (u8(at + 1) << 8); }
  uint32_t u32(uint64_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
  // Unlike the reads above, this does no check: call has() for the position and the length first.
  const uint8_t* at(uint64_t p) const { return d.data() + p; }
};

// Operand length by modifier code, as sprmLength reads it: zero or more is a fixed number of
// bytes, a negative value picks a rule for an operand that carries its own count.
constexpr int16_t kLengths[256] = {
    // 0-15
    -1, -1, 2, -2, 1, 1, 1, 1, 1, 1, 1, 1, -2, 1, 1, -2,
    // 16-31
    2, 2, 2, 2, 4, 2, 2, -4, 1, 1, 2, 2, 2, 1, 2, 2,
    // 32-47
    2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2,
    // 48-63
    2, 2, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    // 64-79
    2, 1, 1, 1, -2, 2, 4, 1, 2, 3, -2, 1, -1, -1, -1, 2,
    // 80-95
    2, -2, -2, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 3,
    // 96-111
    2, 2, 1, 1, 1, 1, 1, 2, 1, -2, -2, 2, -2, 2, 2, 1,
    // 112-127
    1, 2, 2, 2, 2, 1, 1, 1, -2, 2, 2, 2, 2, -1, -1, -1,
    // 128-143
    -1, -1, -1, 1, 1, -2, -1, -1, 3, 3, 1, 1, 2, 2, 1, 1,
    // 144-159
    2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1,
    // 160-175
    2, 2, 1, -1, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1,
    // 176-191
    -1, -1, -1, 2, 2, 2, 2, 2, 2, 1, 1, 12, -3, 2, -3, -2,
    // 192-207
    4, 5, 4, 2, 4, 2, 2, 5, 4, -1, -1, -1, -1, -1, -1, 2,
    // 208-255
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Makes one record per location, the first call winning. A location that leads nowhere is recorded
// too, with kind 0, so a repeated reference does not open the storage file again.
void registerObject(Document& doc, uint32_t v) {
  if (doc.objectAt.count(v) != 0) return;
  Object o;
  o.location = v;
  const View view{doc.data};
  // A location with 58 bytes behind it in the stream counts as a picture there; the storage file
  // is tried only when they do not fit.
  if (view.has(v, 58)) {
    std::memcpy(o.header.data(), view.at(v), 58);
    o.kind = 1;
  }  // Else an embedded object of the file's "ObjectPool": its picture header
  // with the fields its own layout keeps elsewhere. Without the file (a lone
  // stream) or the object the record keeps kind 0.
  else if (!doc.storageFile.empty()) {
    // 64 bytes reach the highest field moved below, the two bytes at 62.
    const std::vector<uint8_t> pic = objectStream(doc.storageFile, v, "\3PIC", 64);
    if (pic.size() >= 58) {
      std::memcpy(o.header.data(), pic.data(), 58);
      // Pairs of source and destination offsets of two-byte fields. The source is the untouched
      // pic buffer, so the order of the moves does not matter.
      static constexpr size_t kMoves[][2] = {{20, 28}, {24, 30}, {44, 32}, {48, 34},
                                             {52, 36}, {56, 38}, {60, 40}, {62, 42}};
      for (const auto& m : kMoves) {
        // From 58 bytes on the stream is accepted, so the fields at 60 and 62 may be missing; they
        // then become 0 instead of keeping the bytes copied above.
        o.header[m[1]] = m[0] < pic.size() ? pic[m[0]] : 0;
        o.header[m[1] + 1] = m[0] + 1 < pic.size() ? pic[m[0] + 1] : 0;
      }
      o.kind = 2;
    }
  }
  (void)tarvex::allocates([&] {
    doc.objects.push_back(o);
    doc.objectAt.emplace(v, doc.objects.size() - 1);
  });
}

// A position in the file (a complex document's run limits) as a text position.
uint32_t mapLimit(const Document& doc, uint32_t limit) {
  // A limit that falls in none of the pieces stays at fcMin, which leaves its run empty after
  // mapRuns.
  uint32_t mapped = doc.fcMin();
  for (const Piece& p : doc.pieces) {
    const uint64_t span = static_cast<uint64_t>(p.cp1) - p.cp0;
    // For a reversed piece the subtraction above has wrapped, so it must be skipped before span is
    // used.
    if (p.cp1 < p.cp0) continue;
    // A limit is an end position, so the piece's own start is excluded and its end included. With
    // fcMin 768 and a piece of cp 100 to 150 at fc 2000, limit 2010 becomes 2010 - 2000 + 768 +
    // 100 = 878, and 2050 still belongs to this piece. If several pieces match, the last one wins.
    if (p.fc < limit && limit <= p.fc + span) mapped = static_cast<uint32_t>(limit - p.fc + doc.fcMin() + p.cp0);
  }
  return mapped;
}

// Sorts runs by limit (equal limits keep their order) and makes each run
// begin at the highest limit below its own, fcMin at the least: the pairwise
// raising of first positions, in one sweep.
template <typename R>
void mapRuns(Document& doc, std::vector<R>& runs) {
  // The limits must be mapped before the sort, since pieces can lie in the file in another order
  // than in the text. The stored first positions are dropped and rebuilt below.
  for (R& r : runs) r.limit = mapLimit(doc, r.limit);
  std::stable_sort(runs.begin(), runs.end(), [](const R& a, const R& b) { return a.limit < b.limit; });
  const uint32_t fcMin = doc.fcMin();
  uint32_t below = fcMin;
  for (size_t k = 0; k < runs.size();) {
    // Runs of equal limit form a group that shares one start. With fcMin 768 and limits 800, 850,
    // 850, 900 the first positions become 768, 800, 800, 850.
    size_t g = k;
    while (g < runs.size() && runs[g].limit == runs[k].limit) runs[g++].first = below;
    below = std::max(fcMin, runs[k].limit);
    k = g;
  }
}

// Fills a Document from the tables its information block points to. Each stage takes its position
// and size from fixed offsets in that block, and one that finds its table out of range leaves its
// part of the document empty.
class Reader {
 public:
  explicit Reader(Document& d) : d_(d), v_{d.data} {}

  // complexPart has to come before text and runs: text builds its spans from the pieces, and the
  // run limits of a complex document are mapped through them.
  void run() {
    fonts();
    complexPart();
    text();
    sections();
    runs(false);
    runs(true);
    styles();
    annotations();
    headers();
  }

 private:
  void fonts() {
    const uint32_t at = d_.fibU32(208);
    if (!v_.has(at, 2)) return;
    uint64_t left = v_.u16(at);
    uint64_t p = at + 2;
    uint16_t index = 0;
    while (left > 0 && d_.fonts.size() < 4096) {
      const unsigned l = v_.u8(p);
      // The length byte does not count itself. Five fixed bytes and at least one of the name must
      // follow it, and a record that breaks this ends the table, because the next one can't be
      // located.
      if (l + 1u > left || l < 6 || !v_.has(p + 1, l)) break;
      Font f;
      f.index = index++;
      // One byte holds three fields: 0x16 gives pitch 2, the TrueType bit set and family 1.
      const unsigned flags = v_.u8(p + 1);
      f.pitch = flags & 3;
      f.trueType = (flags & 4) != 0;
      f.family = (flags >> 4) & 7;
      f.weight = static_cast<int16_t>(v_.u16(p + 2));
      f.charset = static_cast<uint8_t>(v_.u8(p + 4));
      const unsigned altOffset = v_.u8(p + 5);
      if (f.family == 0 && f.charset == 177) f.family = 7;
      const char* name = reinterpret_cast<const char*>(v_.at(p + 6));
      const size_t room = l - 5;  // the name and what follows it
      // The name may fill the record without a NUL, so the search stops at the record's end.
      const size_t nameLen = strnlen(name, room);
      f.name.assign(name, nameLen);
      // The alternative name lies inside the record, after the name.
      if (altOffset > nameLen && altOffset < room) {
        // The offset counts from the start of the name: after a five-letter name and its NUL the
        // alternative begins at 6. An offset of 0 fails the test above and leaves alt empty.
        const char* alt = name + altOffset;
        f.alt.assign(alt, strnlen(alt, room - altOffset));
      }
      if (!tarvex::allocates([&] { d_.fonts.push_back(std::move(f)); })) break;
      p += 1u + l;
      left -= 1u + l;
    }
  }

  // Walks a sequence of tagged blocks: type 1 holds a modifier list, type 2 the piece table, which
  // ends the walk. Pieces name the lists by their order of appearance, so a list that fails to fit
  // stops the reading rather than shifting the numbers.
  void complexPart() {
    if (!d_.complex()) return;
    uint64_t left = d_.fibU32(356);
    uint64_t p = d_.fibU32(352);
    while (left >= 1 && v_.has(p, 1)) {
      const unsigned type = v_.u8(p);
      if (type == 1) {
        const unsigned n = v_.u16(p + 1);
        if (!v_.has(p + 3, n)) return;
        auto list = std::make_shared<const SprmList>(parseSprms(v_.at(p + 3), n, &d_));
        d_.blocks.push_back(std::move(list));
        p += 3u + n;
        left = left > n + 3u ? left - n - 3u : 0;
        continue;
      }
      if (type != 2) return;
      const uint32_t m = v_.u32(p + 1);
      if (m < 4 || !v_.has(p + 5, m)) return;
      // n pieces take n + 1 positions of 4 bytes, then n descriptors of 8: a table of 28 bytes
      // holds (28 - 4) / 12 = 2 pieces.
      const uint64_t count = (m - 4) / 12;
      const uint64_t cps = p + 5;
      const uint64_t pcds = cps + 4 * (count + 1);
      for (uint64_t k = 0; k < count; ++k) {
        Piece piece;
        piece.cp0 = v_.u32(cps + 4 * k);
        piece.cp1 = v_.u32(cps + 4 * (k + 1));
        piece.fc = v_.u32(pcds + 8 * k + 2);
        const unsigned w = v_.u16(pcds + 8 * k + 6);
        // An odd word is an index into blocks, shifted left by one: 5 means block 2. An index
        // beyond the list leaves the piece without properties.
        if (w & 1) {
          if ((w >> 1) < d_.blocks.size()) piece.props = d_.blocks[w >> 1];
        } else if (w != 0) {
          // An even, nonzero word packs one modifier, its code in bits 1 to 7 and its operand in
          // the high byte: 0x010A is code 5 with operand 1. A code that needs more operand than
          // one byte yields an empty list.
          const uint8_t two[2] = {static_cast<uint8_t>((w & 0xFF) >> 1), static_cast<uint8_t>(w >> 8)};
          piece.props = std::make_shared<const SprmList>(parseSprms(two, 2, &d_));
          piece.kind = 1;
        }
        d_.pieces.push_back(std::move(piece));
      }
      return;
    }
  }

  void text() {
    const uint32_t fcMin = d_.fcMin();
    if (!d_.pieces.empty()) {
      for (const Piece& p : d_.pieces) {
        if (p.cp1 <= p.cp0) continue;
        const uint64_t n = p.cp1 - p.cp0;
        const uint64_t start = static_cast<uint64_t>(fcMin) + p.cp0;
        if (!v_.has(p.fc, n) || start + n > UINT32_MAX) continue;  // text past the stream is left out
        // The span points into the document's data and copies nothing, so the data must stay in
        // place as long as the spans are used.
        d_.text.push_back(TextSpan{static_cast<uint32_t>(start), reinterpret_cast<const char*>(v_.at(p.fc)),
                                   static_cast<uint32_t>(n), p.props});
      }
      // Pieces are placed by their character position, whatever their place in the file, so the
      // spans end up in reading order.
      std::stable_sort(d_.text.begin(), d_.text.end(),
                       [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
      return;
    }
    uint64_t total = 0;
    // Without pieces the text is one stretch from fcMin, as long as the eight character counts
    // together, cut at the end of the stream.
    for (int k = 0; k < 8; ++k) total += d_.count(k);
    if (fcMin >= d_.data.size()) return;
    total = std::min<uint64_t>(total, d_.data.size() - fcMin);
    if (total > 0)
      d_.text.push_back(
          TextSpan{fcMin, reinterpret_cast<const char*>(v_.at(fcMin)), static_cast<uint32_t>(total), nullptr});
  }

  void sections() {
    const uint32_t at = d_.fibU32(136);
    const uint32_t b = d_.fibU32(140);
    if (b < 4 || !v_.has(at, b)) return;
    // n + 1 positions of 4 bytes and n descriptors of 12 make 16 bytes a section plus 4: 36 bytes
    // hold two.
    const uint64_t n = (b - 4) / 16;
    const uint64_t seds = at + 4 * (n + 1);
    for (uint64_t k = 0; k < n; ++k) {
      Section s;
      s.cp0 = v_.u32(at + 4 * k);
      s.cp1 = v_.u32(at + 4 * (k + 1));
      const uint32_t pos = v_.u32(seds + 12 * k + 2);
      // 0xFFFFFFFF marks a section without stored properties. Such a section is still added, with
      // an empty list, so its range is not lost.
      if (pos != 0xFFFFFFFF && v_.has(pos, 2)) {
        const unsigned len = v_.u16(pos);
        if (v_.has(pos + 2, len)) s.props = parseSprms(v_.at(pos + 2), len, &d_);
      }
      if (!tarvex::allocates([&] { d_.sections.push_back(std::move(s)); })) return;
    }
  }

  // Character (para false) or paragraph runs from their bin table and pages.
  void runs(bool para) {
    const uint32_t at = d_.fibU32(para ? 192 : 184);
    const uint32_t b = d_.fibU32(para ? 196 : 188);
    const unsigned pageCount = d_.fibU16(para ? 400 : 398);
    std::vector<uint32_t> pages;
    if (b >= 4 && v_.has(at, b)) {
      // The table holds n + 1 positions and then n page numbers of two bytes. Only the numbers are
      // used, since each page carries the positions of its own runs.
      const uint64_t n = (b - 4) / 6;
      for (uint64_t k = 0; k < n; ++k) pages.push_back(v_.u16(at + 4 * (n + 1) + 2 * k));
    }
    // Pages the bin table does not list follow the last listed one.
    if (pageCount > pages.size()) {
      // With an empty table the numbering starts from the first page given in the information
      // block.
      uint32_t next = pages.empty() ? d_.fibU16(para ? 396 : 394) : pages.back() + 1;
      for (size_t k = pages.size(); k < pageCount && next < d_.data.size() / 512; ++k) pages.push_back(next++);
    }
    // A page is read once however often a hostile table names it; pages
    // past the stream are passed over.
    const uint64_t inStream = d_.data.size() / 512;
    // One flag per 512-byte page. The cap of 1 << 20 bounds the flags, and pages numbered beyond
    // it are skipped below.
    std::vector<bool> seen(static_cast<size_t>(std::min<uint64_t>(inStream, 1u << 20)), false);
    for (uint32_t p : pages) {
      if (p >= seen.size() || seen[p]) continue;
      seen[p] = true;
      page(static_cast<uint64_t>(p) * 512, para);
    }
    // In a complex document the limits are file positions and must be mapped; otherwise they
    // already are text positions, so sorting is enough and the stored first positions stay.
    if (d_.complex()) {
      if (para)
        mapRuns(d_, d_.paraRuns);
      else
        mapRuns(d_, d_.charRuns);
    } else if (para) {
      std::stable_sort(d_.paraRuns.begin(), d_.paraRuns.end(),
                       [](const auto& a, const auto& c) { return a.limit < c.limit; });
    } else {
      std::stable_sort(d_.charRuns.begin(), d_.charRuns.end(),
                       [](const auto& a, const auto& c) { return a.limit < c.limit; });
    }
  }

  void page(uint64_t base, bool para) {
    if (!v_.has(base, 512)) return;
    const uint8_t* pg = v_.at(base);
    const size_t entry = para ? 7 : 1;
    // The page's last byte is its run count. The loop below lowers a count that can't fit: no more
    // than 46 paragraph entries of seven bytes or 101 character entries of one byte remain.
    unsigned r = pg[511];
    // The positions and entries must fit before the count byte.
    while (r > 0 && 4 * (r + 1) + entry * r > 511) --r;
    // The top byte is widened to unsigned before its shift, as shifting it by 24 as a signed int
    // could overflow.
    auto u32 = [&](size_t i) {
      return static_cast<uint32_t>(pg[i] | (pg[i + 1] << 8) | (pg[i + 2] << 16)) | (uint32_t{pg[i + 3]} << 24);
    };
    for (unsigned k = 0; k < r; ++k) {
      const uint32_t first = u32(4 * k);
      const uint32_t limit = u32(4 * (k + 1));
      const size_t e = 4 * (r + 1) + entry * k;
      // The entry's first byte is the place of the properties in the page, counted in two-byte
      // words; 0 means the run has none.
      const unsigned o = pg[e];
      if (para) {
        ParaRun run;
        run.first = first;
        run.limit = limit;
        std::memcpy(run.entry.data(), pg + e, 7);
        if (o != 0 && 2 * o < 511) {
          const unsigned w = pg[2 * o];
          run.style = pg[2 * o + 1];
          const size_t from = 2 * o + 3;
          // w counts words from the style byte on, and the style takes the first of them, leaving
          // 2 * w - 2 bytes. With o = 200 and w = 3 the modifiers are bytes 403 to 406. w = 0 must
          // be ruled out first, as the unsigned subtraction would wrap.
          if (w >= 1 && 2 * w - 2 > 0 && from + 2 * w - 2 <= 511) run.props = parseSprms(pg + from, 2 * w - 2, &d_);
        }
        if (!tarvex::allocates([&] { d_.paraRuns.push_back(std::move(run)); })) return;
      } else {
        Run run;
        run.first = first;
        run.limit = limit;
        if (o != 0 && 2 * o < 511) {
          const unsigned c = pg[2 * o];
          // Here the count is in bytes. A list that would run into the page's count byte is
          // dropped whole, while the run itself is kept.
          if (c > 0 && 2 * o + 1 + c <= 511) run.props = parseSprms(pg + 2 * o + 1, c, &d_);
        }
        if (!tarvex::allocates([&] { d_.charRuns.push_back(std::move(run)); })) return;
      }
    }
  }

  void styles() {
    const uint32_t at = d_.fibU32(96);
    if (!v_.has(at, 6)) return;
    const unsigned h = v_.u16(at);
    const unsigned slots = v_.u16(at + 2);
    const unsigned fixed = v_.u16(at + 4);
    // The first word gives the header's length without itself, so the slots start h + 2 bytes in.
    uint64_t p = static_cast<uint64_t>(at) + h + 2;
    for (unsigned k = 0; k < slots && v_.has(p, 2); ++k) {
      const unsigned s = v_.u16(p);
      const uint64_t body = p + 2;
      // Moves on to the next slot before the checks, so that skipping a bad or empty one keeps the
      // walk in step. k counts skipped slots too, which keeps it equal to the slot number.
      p = body + s;
      if (s == 0) continue;
      if (!v_.has(body, s) || s < 8 || fixed < 8 || fixed > s) continue;
      Style st;
      // The low four bits are the kind and the upper twelve the base style: 0x0031 is kind 1 based
      // on style 3.
      st.kind = v_.u16(body + 2) & 15;
      st.base = v_.u16(body + 2) >> 4;
      st.next = v_.u16(body + 4) >> 4;
      st.index = static_cast<uint16_t>(k);
      const uint64_t end = body + s;
      uint64_t q = body + fixed;
      // The name: a length byte, the characters and a NUL.
      const char* name = reinterpret_cast<const char*>(v_.at(q));
      const size_t room = end - q;
      size_t n = strnlen(name, room);
      std::string text(name, n);
      // The first byte is removed only when it equals the number of characters after it, so a name
      // stored without a length byte stays whole.
      if (!text.empty() && static_cast<unsigned char>(text[0]) == text.size() - 1) text.erase(0, 1);
      st.name = text;
      q += std::min<size_t>(n + 1, room);
      // What follows the name starts at an even offset from the body: a name that ends at offset
      // 15 is followed by one byte of padding.
      if ((q - body) & 1) ++q;
      if (st.kind == 1) {
        st.index = static_cast<uint16_t>(k);
        const unsigned u = v_.u16(q);
        // A style of kind 1 has two blocks. The first starts with a two-byte value that its length
        // includes, hence modifiers from q + 4 and u - 2 bytes of them. If it overruns the slot, q
        // moves past the end and the second block fails its check as well.
        if (u >= 2 && q + 2 + u <= end) st.props = parseSprms(v_.at(q + 4), u - 2, &d_);
        q += 2u + u;
        if ((q - body) & 1) ++q;
      } else {
        // Only styles of kind 1 keep their slot number; the others share index 0, so the index
        // alone does not identify them.
        st.index = 0;
      }
      if (st.kind == 1 || st.kind == 2) {
        const unsigned vlen = v_.u16(q);
        if (q + 2 + vlen <= end) {
          SprmList more = parseSprms(v_.at(q + 2), vlen, &d_);
          // For kind 1 these modifiers join the ones already read, after them in the same list.
          st.props.insert(st.props.end(), more.begin(), more.end());
        }
      }
      if (st.kind == 1) st.index = static_cast<uint16_t>(k);
      if (!tarvex::allocates([&] { d_.styles.push_back(std::move(st)); })) return;
    }
  }

  void annotations() {
    const uint32_t refs = d_.fibU32(120);
    const uint32_t len = d_.fibU32(124);
    const uint32_t texts = d_.fibU32(128);
    // Two parallel arrays of equal length, reference positions and text positions, are paired by
    // index.
    const uint64_t k = len / 4;
    if (!v_.has(refs, 4 * k) || !v_.has(texts, 4 * k)) return;
    for (uint64_t i = 0; i < k; ++i) {
      d_.annotations.push_back(Annotation{v_.u32(refs + 4 * i), v_.u32(texts + 4 * i)});
      // emplace leaves an existing entry alone, so a reference value that occurs twice leads to
      // its first annotation.
      d_.annotationAt.emplace(d_.annotations.back().ref, d_.annotations.size() - 1);
    }
  }

  void headers() {
    const uint32_t at = d_.fibU32(176);
    const uint32_t len = d_.fibU32(180);
    const uint64_t k = len / 4;
    if (k < 2 || !v_.has(at, 4 * k)) return;
    for (uint64_t i = 0; i + 1 < k; ++i) {
      const uint32_t a = v_.u32(at + 4 * i), b = v_.u32(at + 4 * (i + 1));
      // k positions give k - 1 ranges: 0, 40, 40, 95 yield lengths 40, 0 and 55. Empty and
      // reversed ranges are kept with length 0, so that a range's index still tells its place in
      // the table.
      d_.headers.push_back(HeaderRange{a, b > a ? b - a : 0});
    }
  }

  Document& d_;
  View v_;
};

}  // namespace

uint16_t sprmLength(const uint8_t* p, size_t remaining) {
  if (remaining < 1) return 0xFFFF;
  const int16_t kind = kLengths[p[0]];
  uint32_t len = 0;
  if (kind >= 0) {
    len = static_cast<uint32_t>(kind);
  } else if (kind == -3) {
    if (remaining < 3) return 0xFFFF;
    // The two-byte count covers one byte less than the whole operand: a count of 10 means 11
    // bytes, the count's own two included.
    len = (p[1] | (p[2] << 8)) + 1u;
  } else if (kind == -4) {
    if (remaining < 2) return 0xFFFF;
    const unsigned c = p[1];
    if (c != 255) {
      len = c;
    } else {
      if (remaining < 3) return 0xFFFF;
      const unsigned d = p[2];
      if (remaining < 3 + 4u * d) return 0xFFFF;
      const unsigned a = p[2 + 4 * d];
      len = 4 * d + 3 * a + 1;
    }
  } else {  // -1 and -2: a count byte follows the code
    if (remaining < 2) return 0xFFFF;
    // The count byte is part of the operand but not of its own count: a count of 3 gives a length
    // of 4.
    len = p[1] + 1u;
  }
  // The code byte and the operand must both fit. A length of 0xFFFF or more is refused, since that
  // value is the failure mark.
  if (1u + len > remaining || len >= 0xFFFF) return 0xFFFF;
  return static_cast<uint16_t>(len);
}

SprmList parseSprms(const uint8_t* p, size_t n, Document* doc) {
  SprmList list;
  size_t i = 0;
  while (i < n) {
    // Zero bytes between modifiers are stepped over as padding and never looked up as a code.
    if (p[i] == 0) {
      ++i;
      continue;
    }
    const uint16_t len = sprmLength(p + i, n - i);
    // Without a length the next code can't be found, so parsing stops here and the modifiers read
    // so far are returned.
    if (len == 0xFFFF) break;
    Sprm s;
    s.code = p[i];
    if (!tarvex::allocates([&] {
          s.operand.assign(p + i + 1, p + i + 1 + len);
          list.push_back(std::move(s));
        }))
      break;
    const Sprm& added = list.back();
    // The operand of code 68 begins with its count byte, so the picture's location is read from
    // offset 1. A short operand reads as 0 where bytes are missing, and location 0 is not
    // registered.
    if (added.code == 68 && doc != nullptr && added.u32(1) != 0) registerObject(*doc, added.u32(1));
    i += 1u + len;
  }
  return list;
}

std::vector<uint8_t> objectStream(const std::string& storageFile, uint32_t location, const char* name, size_t most) {
  std::vector<uint8_t> out;
  Stream* file = nullptr;
  if (FLR_OpenOleStorageFile(storageFile.c_str(), FLR_MODE_READ, &file) != 0 || file == nullptr) return out;
  Stream* pool = nullptr;
  Stream* object = nullptr;
  Stream* stream = nullptr;
  char objectName[16];
  // The object's storage is named by its location in at least nine digits: 1234 gives
  // "_000001234". The largest 32-bit value has ten digits and still fits the buffer.
  std::snprintf(objectName, sizeof objectName, "_%09u", location);
  // Each level is opened from the one before it, and the chain stops at the first failure, leaving
  // the later handles null.
  if (FLR_OpenOleStorageInStorageFile(file, "ObjectPool", FLR_MODE_READ, &pool) == 0 && pool != nullptr &&
      FLR_OpenOleStorageInStorageFile(pool, objectName, FLR_MODE_READ, &object) == 0 && object != nullptr &&
      FLR_OpenOleStreamInStorage(object, name, FLR_MODE_READ, &stream) == 0 && stream != nullptr) {
    (void)tarvex::allocates([&] {
      unsigned char buf[4096];
      while (out.size() < most) {
        const int32_t n = FLR_Read(stream, buf, static_cast<uint32_t>(std::min(sizeof buf, most - out.size())));
        // The end of the stream and a read error both end the loop, and the bytes read until then
        // are returned.
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
      }
    });
  }
  // Closes from the innermost handle outwards. This stands outside the allocation guard, so the
  // handles are closed even when the buffer could not grow.
  for (Stream* s : {stream, object, pool, file})
    if (s != nullptr) FLR_Close(s);
  return out;
}

std::unique_ptr<Document> readDocument(std::vector<uint8_t> data, const std::string& storageFile) {
  // The size check comes first because the whole information block is copied without a further
  // one.
  if (data.size() < kFibSize) return nullptr;
  std::unique_ptr<Document> d;
  if (!tarvex::allocates([&] { d = std::make_unique<Document>(); })) return nullptr;
  d->storageFile = storageFile;
  // The data must be in its final place before the view and the reader start, as both refer to
  // this vector and the text spans point into its bytes.
  d->data = std::move(data);
  std::memcpy(d->fib.data(), d->data.data(), kFibSize);
  const View v{d->data};
  const uint32_t dop = d->fibU32(336);
  // A shorter block fills only the front of dop and leaves the rest 0; a longer one is cut at 84
  // bytes.
  const uint32_t dopLen = std::min<uint32_t>(d->fibU32(340), 84);
  if (v.has(dop, dopLen)) std::memcpy(d->dop.data(), v.at(dop), dopLen);
  (void)tarvex::allocates([&] { Reader(*d).run(); });
  // The result of the guarded read is ignored on purpose: when memory runs out midway, the caller
  // still gets what had been read.
  return d;
}

}  // namespace tarvex::efl::word
