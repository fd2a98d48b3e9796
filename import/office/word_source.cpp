// The Word 6 token source: a document read from its "WordDocument" stream
// becomes the tokens an RTF reader would make of it: the head (character
// set, document properties, information, colours, fonts, styles), then
// section by section, paragraph run by paragraph run and character run by
// character run the main text, each run's properties restated as control
// words through the modifier table, with fields, pictures, annotations,
// headers and footers, tables and special characters.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "base/tarvex_codepages.h"
#include "../format_table.h"
#include "word.h"

namespace tarvex::efl::word {
namespace {

// Reading stops before the block that would pass this size, so a longer stream is cut short, not
// refused.
constexpr size_t kMaxStream = size_t{512} << 20;

// Bytes that break a stretch of plain text and go one at a time through character(). The set is
// wider than the marks with a meaning in ordinary text: 40 is a plain "(" unless the run is
// flagged special, so character() must see it to decide.
constexpr bool specialCharacter(unsigned char c) {
  return c <= 16 || (c >= 19 && c <= 31) || (c >= 33 && c <= 41) || c == 45 || c == 92 || c == 150 || c == 151 ||
         c == 160;
}
// The special characters by byte: of Windows text, and of text saved on a
// Macintosh, where the bytes 150, 151 and 160 are letters (ñ, ó) and the
// dagger of Mac Roman.
using SpecialTable = std::array<bool, 256>;
// Evaluated at compile time. For Macintosh text the bytes from 128 up are cleared, so 150 stays
// inside its stretch of text instead of becoming an en space.
constexpr SpecialTable specialTable(bool mac) {
  SpecialTable t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = specialCharacter(static_cast<unsigned char>(c)) && (!mac || c < 128);
  return t;
}
constexpr SpecialTable kSpecial = specialTable(false);
constexpr SpecialTable kMacSpecial = specialTable(true);

// The row order matters, because the colour modifier 98 puts out its byte as cf unchanged and RTF
// counts entries from 0. A byte of 6 therefore means row 6, which is {255, 0, 0}, red.
constexpr uint8_t kColours[17][3] = {{0, 0, 0},       {0, 0, 0},      {0, 0, 255},   {0, 255, 255},   {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},    {255, 255, 0}, {255, 255, 255}, {0, 0, 128},
                                     {0, 128, 128},   {0, 128, 0},    {128, 0, 128}, {128, 0, 0},     {128, 128, 0},
                                     {128, 128, 128}, {192, 192, 192}};

}  // namespace

// One conversion under way. In st.flags bit 1 marks the end of a table row, bit 2 a paragraph in a
// table, bit 4 a run of special characters, and bit 8 a section whose opening words are already
// out. The first three come from modifiers, the last from step().
struct Source {
  std::unique_ptr<Document> doc;
  State st;
  office::Output out;
  size_t section = 0;
  size_t para = 0;
  size_t headerNext = 0;
  // These three borrow lists owned by doc and may be null. wrapOpen() restates them in this order,
  // so where two set the same property the piece wins over the character run, and that over the
  // paragraph.
  const SprmList* paraProps = nullptr;
  const SprmList* charProps = nullptr;
  const SprmList* pieceProps = nullptr;
  bool started = false;
  bool ended = false;
  bool delayed = false;
  int annotationDepth = 0;
  // The tokens carry bare pointers into these bytes, so an entry has to stay until the source is
  // destroyed. Adding to the end of a deque leaves the earlier entries where they are.
  std::deque<std::vector<uint8_t>> kept;  // embedded objects' data the tokens point to

  // The state writes through a pointer to the member out, so a Source must stay at the address
  // where it was built; a moved one would still point at the old output.
  Source() { st.out = &out; }

  uint32_t fcMin() const { return doc->fcMin(); }
  unsigned dopByte(size_t i) const { return doc->dop[i]; }
  unsigned dopU16(size_t i) const { return doc->dop[i] | (doc->dop[i + 1] << 8); }
  uint32_t dopU32(size_t i) const { return dopU16(i) | (static_cast<uint32_t>(dopU16(i + 2)) << 16); }

  // ---- the head ------------------------------------------------------------------

  void head() {
    // This outermost group stays open through the whole document; step() closes it at the end,
    // unless the source is marked as delayed.
    out.open();
    out.word(CW_rtf, 1);
    out.word(doc->macText() ? CW_mac : CW_ansi);
    properties();
    bool info = true;
    // Each of the six low bits set in byte 1 uses up one entry at the front of the header list,
    // which leaves headerNext at the first entry for the sections. With the bits 000111 it becomes
    // 3. If the list runs out first, the info group is left out.
    for (int bit = 0; bit < 6; ++bit) {
      if (!(dopByte(1) & (1u << bit))) continue;
      if (headerNext >= doc->headers.size()) {
        info = false;
        break;
      }
      ++headerNext;
    }
    if (info) infoGroup();
    out.open();
    out.word(CW_colortbl);
    for (const auto& c : kColours) {
      out.word(CW_red, c[0]);
      out.word(CW_green, c[1]);
      out.word(CW_blue, c[2]);
      out.text(";");
    }
    out.close();
    fontTable();
    styleSheet();
    out.word(CW_tarvexsetstyles);
  }

  void properties() {
    // A row gives byte, bit and word: {5, 6, CW_linkstyles} puts out linkstyles when bit 6 of byte
    // 5 is set. A clear bit puts out nothing.
    static const struct {
      uint8_t byte, bit;
      uint32_t word;
    } kFlags[] = {{0, 0, CW_facingp},    {0, 1, CW_widowctrl},   {5, 6, CW_linkstyles}, {6, 0, CW_makebackup},
                  {6, 5, CW_margmirror}, {6, 4, CW_annotprot},   {7, 0, CW_sprstsp},    {7, 6, CW_revprot},
                  {8, 0, CW_notabind},   {8, 1, CW_noextrasprl}, {8, 2, CW_sprsspbf},   {8, 3, CW_wraptrsp},
                  {8, 4, CW_prcolbl},    {8, 5, CW_nocolbal},    {8, 6, CW_cvmme},      {8, 7, CW_sprstsp},
                  {9, 0, CW_otblrul},    {9, 1, CW_transmf},     {9, 2, CW_brkfrm},     {9, 3, CW_swpbdr}};
    for (const auto& f : kFlags) {
      if (!(dopByte(f.byte) & (1u << f.bit))) continue;
      if (f.word == CW_nocolbal)
        out.word(f.word, 1);
      else
        out.word(f.word);
    }
    // The casts to int16_t keep the sign of the stored 16-bit values, which dopU16() alone would
    // lose.
    out.word(CW_deftab, static_cast<int16_t>(dopU16(10)));
    out.word(CW_hyphhotz, static_cast<int16_t>(dopU16(14)));
    out.word(CW_hyphconsec, static_cast<int16_t>(dopU16(16)));
    out.word(CW_hyphcaps, (dopByte(5) >> 3) & 1);
    out.word(CW_hyphauto, (dopByte(5) >> 4) & 1);
    // A value past the end of the list, or one whose place holds 0, puts out nothing. In the list
    // for byte 35 the values 1 and 2 are such gaps, so only 0 and 3 give a word.
    auto pick = [&](unsigned v, std::initializer_list<uint32_t> words) {
      if (v < words.size() && *(words.begin() + v) != 0) out.word(*(words.begin() + v));
    };
    pick((dopByte(0) >> 5) & 3, {CW_endnotes, CW_ftnbj, CW_ftntj});
    pick(dopByte(35) & 3, {CW_aendnotes, 0, 0, CW_aenddoc});
    // The upper 14 bits hold the first footnote number and the lower two the restart rule picked
    // below. 0x0014 gives ftnstart 5 with rule 0, ftnrstcont. A start of 1 is RTF's default and is
    // not written.
    if ((dopU16(2) >> 2) != 1) out.word(CW_ftnstart, static_cast<int>(dopU16(2) >> 2));
    if ((dopU16(34) >> 2) != 1) out.word(CW_aftnstart, static_cast<int>(dopU16(34) >> 2));
    pick(dopByte(2) & 3, {CW_ftnrstcont, CW_ftnrestart, CW_ftnrstpg});
    pick(dopByte(34) & 3, {CW_aftnrstcont, CW_aftnrestart});
    pick((dopByte(35) >> 2) & 7, {CW_ftnnar, CW_ftnnruc, CW_ftnnrlc, CW_ftnnauc, CW_ftnnalc});
    pick((dopByte(35) >> 5) & 7, {CW_aftnnar, CW_aftnnruc, CW_aftnnrlc, CW_aftnnauc, CW_aftnnalc});
  }

  void infoGroup() {
    out.open();
    out.word(CW_info);
    out.word(CW_nofpages, static_cast<int16_t>(dopU16(46)));
    out.word(CW_nofchars, static_cast<int16_t>(dopU16(42)));
    out.word(CW_nofwords, static_cast<int16_t>(dopU16(38)));
    out.word(CW_edmins, static_cast<int16_t>(dopU16(34)));
    out.word(CW_version, static_cast<int16_t>(dopU16(32)));
    // Unpacks a 32-bit date: from the low end 6 bits of minutes, 5 of hours, 5 of days, 4 of
    // months and 9 of years, with the top three bits ignored. 0x05F67A9E gives yr 95, mo 6, dy 15,
    // hr 10, min 30.
    auto date = [&](uint32_t word, uint32_t v) {
      out.open();
      out.word(word);
      out.word(CW_yr, static_cast<int>((v >> 20) & 0x1FF));
      out.word(CW_mo, static_cast<int>((v >> 16) & 15));
      out.word(CW_dy, static_cast<int>((v >> 11) & 31));
      out.word(CW_hr, static_cast<int>((v >> 6) & 31));
      out.word(CW_min, static_cast<int>(v & 63));
      out.close();
    };
    date(CW_creatim, dopU32(20));
    date(CW_revtim, dopU32(24));
    date(CW_printim, dopU32(24));
    out.close();
  }

  void fontTable() {
    // RTF counts sizes in half-points, so this sets 10 points as the size for text that names
    // none. Modifier 83 repeats the value after plain.
    out.word(CW_fs, 20);
    out.open();
    out.word(CW_fonttbl);
    static constexpr uint32_t kFamily[8] = {CW_fnil,    CW_froman, CW_fswiss, CW_fmodern,
                                            CW_fscript, CW_fdecor, CW_ftech,  CW_fbidi};
    for (const Font& f : doc->fonts) {
      out.word(CW_f, f.index);
      // The fonts of text saved on a Macintosh, in the default set, read
      // their bytes in the Macintosh set (Mac Roman).
      out.word(CW_fcharset, doc->macText() && f.charset == kAnsiCharSet ? static_cast<int>(kMacCharSet) : f.charset);
      out.word(CW_fprq, f.pitch);
      out.word(f.trueType ? CW_fttruetype : CW_ftnil);
      if (f.family < 8) out.word(kFamily[f.family]);
      if (!f.alt.empty()) {
        out.open();
        out.word(CW_falt);
        out.stable(f.alt.data(), f.alt.size());
        out.close();
      }
      out.stable(f.name.data(), f.name.size());
      out.text(";");
    }
    out.close();
  }

  void styleSheet() {
    out.open();
    out.word(CW_stylesheet);
    for (const Style& s : doc->styles) {
      out.open();
      out.word(s.kind == 2 ? CW_cs : CW_s, s.index);
      // A base of 222 stands for no parent style, so no sbasedon is put out for it.
      if (s.base != 222) out.word(CW_sbasedon, s.base);
      out.word(CW_snext, s.next);
      // Style modifiers work on the same state as the text and may leave flags or a style number
      // behind. paragraphStep() clears the low three flags and sets the style anew before any body
      // text.
      applySprms(st, s.props);
      out.stable(s.name.data(), s.name.size());
      out.text(";");
      out.close();
    }
    out.close();
  }

  // ---- the body ------------------------------------------------------------------

  bool step() {
    // One call does one piece of work: the head, the end of the document, or one paragraph run,
    // preceded by its section's opening when that is still due. False comes back only on calls
    // after the end was handled.
    if (ended) return false;
    if (!started) {
      head();
      started = true;
      return true;
    }
    // A spent output budget ends the document the same way as running out of sections, so the
    // outermost group is still closed.
    if (section >= doc->sections.size() || out.full()) {
      if (!delayed) out.close();
      ended = true;
      return true;
    }
    // Bit 8 keeps the section's opening from being repeated at each of its paragraph runs;
    // nextSection() clears it.
    if (!(st.flags & 8)) {
      out.word(CW_sectd);
      const Section& sec = doc->sections[section];
      applySprms(st, sec.props);
      // Modifier 153 fills headerFlags while the section's modifiers are applied, so this test has
      // to come after them. Clearing it afterwards keeps the next section from inheriting headers
      // it does not ask for.
      if (st.headerFlags != 0) {
        headersAndFooters();
        st.headerFlags = 0;
      }
      st.flags |= 8;
    }
    paragraphStep();
    return true;
  }

  void nextSection() {
    ++section;
    st.flags &= ~8u;
  }

  void paragraphStep() {
    const Section& sec = doc->sections[section];
    // Character positions are turned into positions counted from fcMin, the scale the paragraph,
    // character and text lists use. The sums are 64-bit so that large values cannot wrap.
    const uint64_t s0 = static_cast<uint64_t>(fcMin()) + sec.cp0;
    const uint64_t s1 = static_cast<uint64_t>(fcMin()) + sec.cp1;
    const uint64_t t1 = static_cast<uint64_t>(fcMin()) + doc->count(0);
    const uint64_t lo = std::max<uint64_t>(s0, fcMin());
    // The cursor only moves forward. A run covers first up to but not including limit, so one
    // whose limit equals the section's start is already over.
    auto& runs = doc->paraRuns;
    while (para < runs.size() && runs[para].limit <= lo) ++para;
    if (para >= runs.size()) {
      nextSection();
      return;
    }
    const ParaRun& run = runs[para];
    // Row end, table and special flags belong to a single paragraph run and start cleared; bit 8
    // must survive, or the section would be opened again.
    st.flags &= ~7u;
    st.style = run.style;
    paraProps = &run.props;
    const uint64_t a = std::max<uint64_t>(s0, run.first);
    const uint64_t b = std::min<uint64_t>(s1, run.limit);
    characterRuns(a, b, b == s1);
    // The section goes on only if the next run begins before both the section's end and the end of
    // the main text. The second bound, t1, keeps footnote and header paragraphs, which lie behind
    // the main text, out of the body.
    if (para + 1 < runs.size() && runs[para + 1].first < std::min(s1, t1)) {
      ++para;
    } else {
      nextSection();
      ++para;
    }
  }

  // Splits the range at the limits of the character runs. For 100 to 180 with runs 90–120 and
  // 120–200, textRange() gets 100–120 and then 120–180, and only the last part may carry the
  // section's end. An empty range puts out nothing.
  void characterRuns(uint64_t a, uint64_t b, bool sectionEnd) {
    if (a >= b) return;
    auto& runs = doc->charRuns;
    auto it = std::upper_bound(runs.begin(), runs.end(), a, [](uint64_t v, const Run& r) { return v < r.limit; });
    for (; it != runs.end() && !out.full(); ++it) {
      // A symbol or special flag set by the previous run must not reach this one; the run's own
      // modifiers set them again in wrapOpen().
      st.flags &= ~4u;
      st.symbolChar = -1;
      charProps = &it->props;
      const uint64_t from = std::max<uint64_t>(it->first, a);
      const uint64_t to = std::min<uint64_t>(it->limit, b);
      if (from < to) textRange(from, to, sectionEnd && to == b);
      if (it + 1 == runs.end() || (it + 1)->first >= b) break;
    }
  }

  // Opens a group that the caller must close. Each stretch of text gets its own group with all its
  // properties restated, so nothing set for one stretch carries over to the next. Applying the
  // lists also sets the flags, symbol and picture location that character() reads.
  void wrapOpen() {
    out.open();
    out.word(CW_s, st.style);
    if (paraProps) applySprms(st, *paraProps);
    if (charProps) applySprms(st, *charProps);
    if (pieceProps) applySprms(st, *pieceProps);
  }

  void textRange(uint64_t a, uint64_t b, bool sectionEnd) {
    auto& spans = doc->text;
    // Finds the first span that starts after a, then steps back one, since the span before it may
    // contain a. If that one ends before a, the empty overlap is skipped in the loop.
    auto it =
        std::upper_bound(spans.begin(), spans.end(), a, [](uint64_t v, const TextSpan& s) { return v < s.start; });
    if (it != spans.begin()) --it;
    for (; it != spans.end() && it->start < b && !out.full(); ++it) {
      const uint64_t start = std::max<uint64_t>(a, it->start);
      const uint64_t end = std::min<uint64_t>(b, static_cast<uint64_t>(it->start) + it->length);
      if (start >= end) continue;
      pieceProps = it->props.get();
      const char* p = it->bytes + (start - it->start);
      const size_t n = static_cast<size_t>(end - start);
      const SpecialTable& special = doc->macText() ? kMacSpecial : kSpecial;
      size_t k = 0;
      while (k < n && !out.full()) {
        // Takes the longest stretch without special bytes in one go, so ordinary text costs one
        // group per stretch and not one per character.
        if (!special[static_cast<unsigned char>(p[k])]) {
          size_t e = k;
          while (e < n && !special[static_cast<unsigned char>(p[e])]) ++e;
          wrapOpen();
          out.stable(p + k, e - k);
          out.close();
          k = e;
          continue;
        }
        // True only for the very last byte of the section: with b at 500 and a span part starting
        // at 480, that is k = 19. It tells a section break from a page break, as both are byte 12.
        const bool last = sectionEnd && start + k + 1 == b;
        character(static_cast<unsigned char>(p[k]), p + k, start + k, last);
        ++k;
      }
    }
    pieceProps = nullptr;
  }

  void character(unsigned char c, const char* at, uint64_t position, bool last) {
    switch (c) {
      // Field marks open and close groups that stay open between calls, so they return before
      // wrapOpen(). Mark 19 opens two groups, 20 swaps the inner one for the result, and 21 closes
      // both; the count balances with or without a 20.
      case 19:
        out.open();
        out.word(CW_field);
        out.open();
        out.word(CW_fldinst);
        return;
      case 20:
        out.close();
        out.open();
        out.word(CW_fldrslt);
        return;
      case 21:
        out.close();
        out.close();
        return;
      case 92:
        if (!(st.flags & 4)) out.stable(at, 1);
        return;
      default: break;
    }
    // This has to come before the test of bit 4, because the run's modifiers, applied here, decide
    // whether the byte is a special character or plain text.
    wrapOpen();
    if (st.flags & 4) {
      switch (c) {
        case 1: picture(); break;
        case 5: annotation(position); break;
        case 8:
          out.open();
          out.word(CW_do);
          out.close();
          break;
        case 10: out.word(CW_chdpa); break;
        case 12: out.word(CW_sectnum); break;
        case 29: out.word(CW_chdate); break;
        case 38: out.word(CW_chtime); break;
        case 39: out.word(CW_chdpl); break;
        case 40:
          // The symbol comes from modifier 74, not from the byte 40 in the text. A value of -1
          // means the run named none, and nothing is put out.
          if (st.symbolChar >= 0) {
            out.open();
            out.word(CW_f, st.symbolFont);
            out.text(std::string(1, static_cast<char>(st.symbolChar)));
            out.close();
          }
          break;
        default: out.stable(at, 1); break;
      }
    } else {
      switch (c) {
        case 0: out.word(CW_chpgn); break;
        case 2: out.word(CW_chftn); break;
        case 3: out.word(CW_chftnsep); break;
        case 4: out.word(CW_chftnsepc); break;
        case 7:
          // The same byte ends a cell or a row; bit 1, set by modifier 25 of the paragraph, tells
          // which. The row's properties must stand before the row word.
          if (st.flags & 1) {
            rowProperties(st);
            out.word(CW_row);
            st.flags &= ~1u;
          } else {
            out.word(CW_cell);
          }
          break;
        case 9: out.word(CW_tab); break;
        case 11: out.word(CW_line); break;
        case 12:
          if (last) {
            out.word(CW_sect);
            nextBreakKind();
          } else {
            out.word(CW_page);
          }
          break;
        case 13: out.word(CW_par); break;
        case 14: out.word(CW_column); break;
        case 30: out.word(CW_SYM_UNDERSCORE); break;
        case 31: out.word(CW_SYM_HYPHEN); break;
        case 45: out.text("-"); break;
        case 150: out.word(CW_enspace, 110); break;
        case 151: out.word(CW_emspace, 109); break;
        case 160: out.word(CW_SYM_TILDE); break;
        default: out.stable(at, 1); break;
      }
    }
    out.close();
  }

  // The break that begins the next section (its modifier 142), right after
  // the section's end: how the section ends, page or not, is the kind of
  // the next one's beginning (a continuous break starts no page).
  void nextBreakKind() {
    if (section + 1 >= doc->sections.size()) return;
    static constexpr uint32_t kKinds[5] = {CW_sbknone, CW_sbkcol, CW_sbkpage, CW_sbkeven, CW_sbkodd};
    const SprmList& props = doc->sections[section + 1].props;
    // Searched from the end because the last modifier 142 is the one that counts. A byte of 2
    // gives sbkpage; a value of 5 or more gives nothing, and earlier ones are not tried.
    for (auto it = props.rbegin(); it != props.rend(); ++it) {
      if (it->code != 142) continue;
      if (it->byte(0) < 5) out.word(kKinds[it->byte(0)]);
      return;
    }
  }

  void picture() {
    // Modifier 68 left the location while wrapOpen() ran. A location the document has no object
    // for puts out no pict group at all.
    const auto found = doc->objectAt.find(st.pictureLocation);
    if (found == doc->objectAt.end()) return;
    const Object* o = &doc->objects[found->second];
    // Works on a copy, because an embedded object (kind 2) has bytes 6 to 13 replaced by the first
    // eight bytes of its metafile stream. If fewer than eight can be read, the stored values stay.
    std::array<uint8_t, 58> header = o->header;
    if (o->kind == 2) {
      const std::vector<uint8_t> head = objectStream(doc->storageFile, o->location, "\3MET", 8);
      if (head.size() == 8) std::memcpy(header.data() + 6, head.data(), 8);
    }
    auto u16 = [&](size_t i) { return static_cast<int>(header[i] | (header[i + 1] << 8)); };
    const uint32_t total = static_cast<uint32_t>(u16(0) | (u16(2) << 16));
    const uint32_t headerLen = static_cast<uint32_t>(u16(4));
    out.open();
    out.word(CW_pict);
    out.word(CW_picw, u16(8));
    out.word(CW_pich, u16(10));
    out.word(CW_picwgoal, u16(28));
    out.word(CW_pichgoal, u16(30));
    // The scale is stored in tenths of a percent and rounded to whole percents: 1000 gives 100,
    // and 505 gives 51.
    out.word(CW_picscalex, (u16(32) + 5) / 10);
    out.word(CW_picscaley, (u16(34) + 5) / 10);
    out.word(CW_piccropl, u16(36));
    out.word(CW_piccropt, u16(38));
    out.word(CW_piccropr, u16(40));
    out.word(CW_piccropb, u16(42));
    const int mode = u16(6);
    // Modes 1 to 8 are the Windows metafile mapping modes and 99 marks a bitmap. Any other mode
    // leaves the group without a word for its format.
    if (mode >= 1 && mode <= 8) {
      out.word(CW_wmetafile, mode);
      if (header[44] & 0x20) out.word(CW_picbmp);
      out.word(CW_picbpp, header[45]);
    } else if (mode == 99) {
      out.word(CW_wbitmap, u16(14));
      out.word(CW_wbmbitspixel, header[23]);
      out.word(CW_wbmplanes, header[22]);
      out.word(CW_wbmwidthbytes, u16(20));
    }
    if (o->kind == 2) {
      // The metafile of an embedded object: its first 8 bytes are the
      // mapping mode, extents and handle, the rest the data.
      std::vector<uint8_t> met =
          objectStream(doc->storageFile, o->location, "\3MET", doc->data.size() + (size_t{64} << 20));
      if (met.size() > 8 && tarvex::allocates([&] { kept.push_back(std::move(met)); })) {
        const std::vector<uint8_t>& m = kept.back();
        const auto n = static_cast<uint32_t>(m.size() - 8);
        // Binary data goes out as two tokens with the same word: the first carries only the
        // length, the second the length and the pointer to the bytes.
        Token t{};
        setWord(t, CW_bin);
        t.size.count = n;
        out.push(t);
        Token d{};
        setWord(d, CW_bin);
        d.text = reinterpret_cast<const char*>(m.data() + 8);
        d.size.count = n;
        out.push(d);
      }
    }
    if (o->kind == 1 && total > headerLen) {
      const uint64_t from = static_cast<uint64_t>(o->location) + headerLen;
      const uint64_t n = total - headerLen;
      // The second comparison subtracts only after the first has shown that from lies within the
      // data, so it cannot wrap. With location 2000, a header of 58 and a total of 1058, it needs
      // bytes 2058 up to 3058.
      if (from <= doc->data.size() && n <= doc->data.size() - from) {
        Token t{};
        setWord(t, CW_bin);
        t.size.count = static_cast<uint32_t>(n);
        out.push(t);
        Token d{};
        setWord(d, CW_bin);
        d.text = reinterpret_cast<const char*>(doc->data.data() + from);
        d.size.count = static_cast<uint32_t>(n);
        out.push(d);
      }
    }
    out.close();
  }

  void annotation(uint64_t position) {
    if (annotationDepth > 0) return;  // an annotation's own references are not followed
    const uint64_t ref = position - fcMin();
    const auto& list = doc->annotations;
    const auto found = ref <= UINT32_MAX ? doc->annotationAt.find(static_cast<uint32_t>(ref)) : doc->annotationAt.end();
    if (found != doc->annotationAt.end()) {
      const size_t k = found->second;
      // Annotation texts lie behind the first four counted parts of the document. Each runs to the
      // start of the next one's text, and the last to the end of the fifth part.
      const uint64_t base =
          static_cast<uint64_t>(fcMin()) + doc->count(0) + doc->count(1) + doc->count(2) + doc->count(3);
      const uint64_t from = base + list[k].text;
      const uint64_t to = base + (k + 1 < list.size() ? list[k + 1].text : doc->count(4));
      out.open();
      out.word(CW_v, 1);
      // The annotation's text is put out in the middle of the outer text, so the flags are saved
      // here and put back for the marker's own run.
      const uint32_t flags = st.flags;
      st.flags &= ~4u;
      ++annotationDepth;
      if (from < to) textRange(from, to, false);
      --annotationDepth;
      st.flags = flags;
      out.close();
      return;
    }
  }

  void headersAndFooters() {
    static constexpr uint32_t kWords[6] = {CW_headerl, CW_headerr, CW_footerl, CW_footerr, CW_headerf, CW_footerf};
    const uint8_t flags = st.headerFlags;
    // Entries are taken from the header list in bit order and shared by all sections, so the loop
    // must take exactly one for each set bit, or later sections would get the wrong text.
    for (int bit = 0; bit < 6 && headerNext < doc->headers.size(); ++bit) {
      if (!(flags & (1u << bit))) continue;
      const HeaderRange& r = doc->headers[headerNext++];
      out.open();
      uint32_t word = kWords[bit];
      // A right header without a left one serves every page and becomes plain header; footers go
      // the same way. Flags 10 (bits 1 and 3) give header and footer, while flags 3 give headerl
      // and headerr.
      if (bit == 1 && !(flags & 1)) word = CW_header;
      if (bit == 3 && !(flags & 4)) word = CW_footer;
      out.word(word);
      const uint64_t a = static_cast<uint64_t>(fcMin()) + doc->count(0) + doc->count(1) + r.cp;
      const uint64_t b = a + r.length;
      auto& runs = doc->paraRuns;
      auto it = std::upper_bound(runs.begin(), runs.end(), a, [](uint64_t v, const ParaRun& p) { return v < p.limit; });
      // The header's paragraphs borrow the style and property list of the body, which are put back
      // once its text is out.
      const uint16_t style = st.style;
      const SprmList* props = paraProps;
      for (; it != runs.end() && it->first < b && !out.full(); ++it) {
        st.style = it->style;
        paraProps = &it->props;
        characterRuns(std::max<uint64_t>(a, it->first), std::min<uint64_t>(b, it->limit), false);
      }
      st.style = style;
      paraProps = props;
      out.close();
    }
  }

  int32_t deliver(Token** tokens, int16_t* count) {
    return out.deliver([this] { return step(); }, tokens, count);
  }
};

namespace {

WrdSource* createSource(Stream* stream, const std::string& storageFile);

// The frame's context is the layer: its file, when it is a compound file,
// holds the embedded objects.
void* createForFrame(void* context, Stream* stream, TokenSource*) {
  const std::string file = context != nullptr ? layerFullName(static_cast<const ElsData*>(context)) : std::string();
  return createSource(stream, file);
}

}  // namespace

// The document of the stream from its position, read whole (at most 512 MB).
std::unique_ptr<Document> readStream(Stream* stream, const std::string& storageFile) {
  if (stream == nullptr) return nullptr;
  std::vector<uint8_t> data;
  const bool read = tarvex::allocates([&] {
    unsigned char buf[65536];
    for (;;) {
      // Zero and negative results both end the loop, so after a read error the bytes that did
      // arrive are still handed to readDocument().
      const int32_t n = FLR_Read(stream, buf, sizeof buf);
      if (n <= 0) break;
      if (data.size() + static_cast<size_t>(n) > kMaxStream) break;
      data.insert(data.end(), buf, buf + n);
    }
  });
  if (!read) return nullptr;
  return readDocument(std::move(data), storageFile);
}

namespace {

WrdSource* createSource(Stream* stream, const std::string& storageFile) {
  std::unique_ptr<Source> s(new (std::nothrow) Source);
  if (!s) return nullptr;
  s->doc = readStream(stream, storageFile);
  if (!s->doc) return nullptr;
  // The budget grows with the input: 100,000 bytes of data give 1,620,000. Once out.full() reports
  // it spent, the text loops stop and step() ends the document.
  s->out.budget = 20'000 + 16 * static_cast<uint64_t>(s->doc->data.size());
  // Ownership passes to the caller through the opaque pointer. It ends in EFL_WrdSrcDestroy() or
  // in EFL_WrdSrcReadTokens() with null tokens.
  return reinterpret_cast<WrdSource*>(s.release());
}

}  // namespace

namespace {
void markDelayed(void* state) { static_cast<Source*>(state)->delayed = true; }

}  // namespace
}  // namespace tarvex::efl::word

using tarvex::efl::word::Source;

extern "C" {

// Puts the stream back where it stood, so the same stream can be read afterwards. A stream whose
// position cannot be told, or which holds less than a full header block, counts as no Word file.
TARVEX_API int32_t efl_IsWrdFile(Stream* stream) {
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (at < 0) return 0;
  unsigned char fib[tarvex::efl::word::kFibSize];
  const int32_t n = FLR_Read(stream, fib, sizeof fib);
  FLR_Seek(stream, at, FLR_SEEK_SET);
  if (n != static_cast<int32_t>(sizeof fib)) return 0;
  if (fib[11] & 1) return 0;  // encrypted
  return fib[0] == 0xDC && fib[1] == 0xA5 ? 1 : 0;
}

// The caller owns the result and gives it back through efl_FreeWrdDocument(); null means the
// stream was missing or could not be read.
TARVEX_API WrdDocument* efl_ReadWrdDocument(Stream* stream) {
  return reinterpret_cast<WrdDocument*>(tarvex::efl::word::readStream(stream).release());
}

TARVEX_API void efl_FreeWrdDocument(WrdDocument* document) {
  delete reinterpret_cast<tarvex::efl::word::Document*>(document);
}

TARVEX_API uint16_t efl_WrdSprmLength(const uint8_t* bytes, uint32_t remaining) {
  return bytes == nullptr ? 0xFFFF : tarvex::efl::word::sprmLength(bytes, remaining);
}

TARVEX_API WrdSource* efl_WrdSrcCreate(Stream* stream) { return tarvex::efl::word::createSource(stream, {}); }

// A null tokens pointer is the call to free the source, after which state must not be used again.
// Otherwise a missing state or count gives -1.
TARVEX_API int32_t EFL_WrdSrcReadTokens(void* state, Token** tokens, int16_t* count) {
  auto* s = static_cast<Source*>(state);
  if (tokens == nullptr) {
    delete s;
    return 0;
  }
  if (s == nullptr || count == nullptr) return -1;
  return s->deliver(tokens, count);
}

TARVEX_API void EFL_WrdSrcDestroy(void* state) { delete static_cast<Source*>(state); }

TARVEX_API int32_t EFL_ReadWrdFile(void* layer, void**, Stream* stream) {
  tarvex::efl::ReaderFrame frame{EFC_WORD6, tarvex::efl::word::createForFrame, EFL_WrdSrcReadTokens, EFL_WrdSrcDestroy,
                                 layer};
  frame.delayed = tarvex::efl::word::markDelayed;
  frame.limitDelays = true;
  return tarvex::efl::readFormattedText(layer, stream, nullptr, frame);
}

}  // extern "C"
