// Word 6 property modifiers restated as control words: one table entry per
// modifier code, either a word put out by a simple rule or a handler that
// puts out several words or keeps state for later (the paragraph style,
// special characters, symbols, header flags, numbering level, the table
// definition and cell shading); and a table row's properties at its end.
#include <algorithm>

#include "word.h"

namespace tarvex::efl::word {
namespace {

using office::Output;

// How an entry uses the operand: Plain ignores it, IfSet puts out the bare word when the first
// byte is not zero, Flag adds 1 or 0, Byte adds the first byte, and Word adds the first two as a
// signed number. None drops the modifier.
enum class Rule : uint8_t { None, Handler, Plain, IfSet, Flag, Byte, Word };
struct Entry {
  Rule rule = Rule::None;
  uint32_t word = 0;
};

std::array<Entry, 256> buildTable() {
  std::array<Entry, 256> t{};
  // Pairs codes and words by position, so 85 becomes b and 86 becomes i. A list of words shorter
  // than the codes would repeat its last word; a code inserted in the middle needs its word at the
  // same place.
  auto set = [&](std::initializer_list<int> codes, Rule r, std::initializer_list<uint32_t> words) {
    auto w = words.begin();
    for (int c : codes) {
      t[static_cast<size_t>(c)] = Entry{r, *w};
      if (w + 1 != words.end()) ++w;
    }
  };
  set({6, 7, 8, 9, 14, 37, 151, 158, 162, 185}, Rule::IfSet,
      {CW_sbys, CW_keep, CW_keepn, CW_pagebb, CW_noline, CW_nowrap, CW_endnhere, CW_linebetcol, CW_lndscpsxn,
       CW_trkeep});
  set({44, 85, 86, 87, 88, 89, 90, 91, 92, 111, 112}, Rule::Flag,
      {CW_hyphpar, CW_b, CW_i, CW_strike, CW_outl, CW_shad, CW_scaps, CW_caps, CW_v, CW_ab, CW_ai});
  set({98, 99}, Rule::Byte, {CW_cf, CW_fs});
  set({16, 17, 19, 21, 22, 28, 45, 48, 49}, Rule::Word,
      {CW_ri, CW_li, CW_fi, CW_sb, CW_sa, CW_absw, CW_absh, CW_dfrmtxty, CW_dfrmtxtx});
  set({80, 93, 96, 97}, Rule::Word, {CW_cs, CW_f, CW_expndtw, CW_lang});
  set({145, 148, 149, 154, 155, 156, 157, 160, 161}, Rule::Word,
      {CW_colsx, CW_pgny, CW_pgnx, CW_linemode, CW_linex, CW_headery, CW_footery, CW_linestarts, CW_pgnstarts});
  set({164, 165, 166, 167, 168, 169, 170, 180, 181, 184, 189}, Rule::Word,
      {CW_pgwsxn, CW_pghsxn, CW_marglsxn, CW_margrsxn, CW_margtsxn, CW_margbsxn, CW_guttersxn, CW_facingp, CW_facingp,
       CW_trgaph, CW_trrh});
  set({82}, Rule::Plain, {CW_pard});
  set({143}, Rule::Plain, {CW_titlepg});
  // A code handled in handle() must be listed here as well. Without the entry its rule stays None
  // and its case is never reached; without the case the entry puts out nothing.
  for (int c : {2,   4,   5,   10,  11,  12,  13,  15,  23,  20,  24,  25,  26,  27,  29,  38,  39,  40,  41,
                42,  43,  46,  64,  68,  74,  79,  83,  94,  95,  104, 113, 114, 115, 116, 117, 133, 136, 137,
                142, 144, 147, 150, 152, 153, 159, 179, 182, 186, 187, 188, 190, 191, 193, 199, 200, 207})
    t[static_cast<size_t>(c)] = Entry{Rule::Handler, 0};
  return t;
}

// Built once, on the first call, and shared from then on by all sources.
const std::array<Entry, 256>& table() {
  static const std::array<Entry, 256> kTable = buildTable();
  return kTable;
}

// The word of a value from a list (0 in the list: nothing).
void pick(Output& out, unsigned v, std::initializer_list<uint32_t> words) {
  if (v < words.size() && *(words.begin() + v) != 0) out.word(*(words.begin() + v));
}

// A border word by the 16-bit rule.
void border16(Output& out, uint32_t word, unsigned b) {
  // From the low end the bits hold width (3), kind (2), shadow (1), colour (5) and space (5).
  // 0x0889 gives brdrs, brdrw 15, brdrcf 2 and brsp 1. Zero puts out nothing, and 0xFFFF names the
  // border with width 0.
  if (b == 0) return;
  out.word(word);
  if (b == 0xFFFF) {
    out.word(CW_brdrw, 0);
    return;
  }
  pick(out, (b >> 3) & 3, {0, CW_brdrs, CW_brdrth, CW_brdrdb});
  const unsigned w = b & 7;
  // Widths 0 to 5 count steps of 15 twips, three quarters of a point. 6 and 7 are not widths but
  // the dotted and dashed kinds, drawn at one step.
  if (w < 6) {
    out.word(CW_brdrw, static_cast<int>(15 * w));
  } else {
    out.word(CW_brdrw, 15);
    out.word(w == 6 ? CW_brdrdot : CW_brdrdash);
  }
  if (b & 0x20) out.word(CW_brdrsh);
  if ((b >> 6) & 31) out.word(CW_brdrcf, static_cast<int>((b >> 6) & 31));
  if (b > 2047) out.word(CW_brsp, static_cast<int>(b >> 11));
}

// The shorter layout has only a width in bits 0 to 2 and a space in bits 9 to 13. 0x0402 gives
// brdrw 30 and brsp 2. Unlike border16() it names the border even for 0.
void borderShort(Output& out, uint32_t word, unsigned b) {
  out.word(word);
  out.word(CW_brdrw, static_cast<int>(15 * (b & 7)));
  out.word(CW_brsp, static_cast<int>((b >> 9) & 31));
}

// The stops a tab modifier adds: count a at `at`, positions after it, then
// the descriptor bytes.
void tabStops(Output& out, const Sprm& s, size_t at) {
  const unsigned a = s.byte(at);
  for (unsigned k = 0; k < a; ++k) {
    // With at = 2 and two stops, the positions stand at bytes 3 and 5 and the descriptors at 7 and
    // 8. An operand that ends inside the positions ends the list.
    const size_t posAt = at + 1 + 2 * k;
    if (posAt + 2 > s.operand.size()) return;
    const int pos = s.s16(posAt);
    const unsigned d = s.byte(at + 1 + 2 * a + k);
    const unsigned jc = d & 7, leader = (d >> 3) & 7;
    if (jc > 4) continue;
    // Kinds 0 to 3 are left, centred, right and decimal stops, and 4 is a bar. RTF wants alignment
    // and leader before the position they belong to: descriptor 0x0A gives tqr, tldot, then tx.
    if (jc <= 3) {
      pick(out, jc, {0, CW_tqc, CW_tqr, CW_tqdec});
      pick(out, leader, {0, CW_tldot, CW_tlhyph, CW_tlul, CW_tlth});
      out.word(CW_tx, pos);
    } else {
      pick(out, leader, {0, CW_tldot, CW_tlhyph, CW_tlul, CW_tlth});
      out.word(CW_tb, pos);
    }
  }
}

// Characters of a numbering text with its tabs split out.
void numberText(Output& out, const Sprm& s, size_t from, size_t n) {
  if (from >= s.operand.size()) return;
  // Cuts the length to what the operand holds, so a count larger than the text cannot read past
  // its end.
  n = std::min(n, s.operand.size() - from);
  const char* p = reinterpret_cast<const char*>(s.operand.data() + from);
  size_t start = 0;
  // Runs one step past the last character to put out what follows the last tab: "a", tab, "b"
  // gives text a, the tab word, then text b.
  for (size_t k = 0; k <= n; ++k) {
    if (k == n || p[k] == '\t') {
      out.text(std::string_view(p + start, k - start));
      if (k < n) out.word(CW_tab);
      start = k + 1;
    }
  }
}

// The words of a numbering record at `r` (16 bytes; the three after it
// from `tail`).
void numberWords(Output& out, const Sprm& s, size_t r, size_t tail) {
  pick(out, s.byte(r), {CW_pndec, CW_pnucrm, CW_pnlcrm, CW_pnucltr, CW_pnlcltr, CW_pnord});
  const unsigned b3 = s.byte(r + 3), b4 = s.byte(r + 4), b5 = s.byte(r + 5);
  pick(out, b3 & 3, {CW_pnql, CW_pnqc, CW_pnqr});
  // A bit in b3 says that a property is given, and a bit in b4 gives its value. With bit 16 of b3
  // set, bit 3 of b4 chooses pnb 1 or pnb 0; with it clear, no pnb is put out.
  if (b3 & 4) out.word(CW_pnprev, 1);
  if (b3 & 8) out.word(CW_pnhang);
  if (b3 & 16) out.word(CW_pnb, (b4 >> 3) & 1);
  if (b3 & 32) out.word(CW_pni, (b4 >> 4) & 1);
  if (b3 & 64) out.word(CW_pnscaps, (b4 >> 5) & 1);
  if (b3 & 128) out.word(CW_pncaps, (b4 >> 6) & 1);
  if (b4 & 1) out.word(CW_pnstrike, (b4 >> 7) & 1);
  if (b4 & 2) out.word(CW_pnul, (b5 & 7) != 0 ? 1 : 0);
  out.word(CW_pnstart, static_cast<int>(s.u16(r + 10)));
  out.word(CW_pnindent, static_cast<int>(s.u16(r + 12)));
  out.word(CW_pnsp, static_cast<int>(s.u16(r + 14)));
  out.word(CW_pncf, static_cast<int>(b5 >> 3));
  // A negative font number and a size of zero or less mean that none is given.
  if (s.s16(r + 6) >= 0) out.word(CW_pnf, s.s16(r + 6));
  if (s.s16(r + 8) > 0) out.word(CW_pnfs, s.s16(r + 8));
  if (s.byte(tail)) out.word(CW_pnnumonce);
  if (s.byte(tail + 1)) out.word(CW_pnacross);
  if (s.byte(tail + 2)) out.word(CW_pnrestart);
}

void paragraphNumbering(State& st, const Sprm& s) {
  Output& out = *st.out;
  out.open();
  out.word(CW_pn);
  // The level was left in the state by modifier 13, which therefore has to stand before modifier
  // 12 in the list.
  if (st.level >= 1 && st.level <= 9)
    out.word(CW_pnlvl, st.level);
  else if (st.level == 10)
    out.word(CW_pnlvlbody);
  else if (st.level == 11)
    out.word(CW_pnlvlblt);
  else
    out.word(CW_pnlvlcont);
  numberWords(out, s, 1, 17);
  // The second count includes the first. With counts 1 and 3, the text before the number is the
  // byte at 21 and the text after it the two bytes from 22.
  const unsigned before = s.byte(2), upto = s.byte(3);
  out.open();
  out.word(CW_pntxtb);
  numberText(out, s, 21, before);
  out.close();
  out.open();
  out.word(CW_pntxta);
  // The test keeps the unsigned difference from wrapping to a huge length when the second count is
  // the smaller.
  if (upto > before) numberText(out, s, 21 + before, upto - before);
  out.close();
  out.close();
}

void sectionNumbering(State& st, const Sprm& s) {
  Output& out = *st.out;
  size_t text = 149;
  for (int k = 1; k <= 9; ++k) {
    // The nine level records follow each other from byte 1, 16 bytes each: level 1 at 1, level 2
    // at 17, level 9 at 129.
    const size_t r = 1 + 16 * static_cast<size_t>(k - 1);
    out.open();
    out.word(CW_pnseclvl, k);
    numberWords(out, s, r, r + 16);
    const unsigned b = s.byte(r + 1), a = s.byte(r + 2);
    if (b != 0) {
      out.open();
      out.word(CW_pntxtb);
      numberText(out, s, text, b);
      out.close();
    }
    if (a != 0) {
      out.open();
      out.word(CW_pntxta);
      if (a > b) numberText(out, s, text + b, a - b);
      out.close();
    }
    out.close();
    text += b + a;
  }
}

// Some modifiers are put out at once. Others only change the state for a later step: the special
// flag, picture and symbol for character(), the header flags for step(), and the table definition
// and shading for rowProperties().
void handle(State& st, const Sprm& s) {
  Output& out = *st.out;
  const unsigned b0 = s.byte(0);
  switch (s.code) {
    case 2: st.style = static_cast<uint16_t>(s.u16(0)); break;
    case 4: st.style = static_cast<uint16_t>(st.style + b0); break;
    case 5: pick(out, b0, {CW_ql, CW_qc, CW_qr, CW_qj}); break;
    case 10: pick(out, b0, {CW_brdrs, CW_brdrth, CW_brdrdb, CW_brdrsh}); break;
    case 11:
      if (b0 == 0)
        out.word(CW_brdrw, 0);
      else if (b0 == 1)
        out.word(CW_brdrt);
      else if (b0 == 2)
        out.word(CW_brdrb);
      else if (b0 == 15)
        out.word(CW_box);
      else if (b0 == 16)
        out.word(CW_brdrbar);
      break;
    case 12: paragraphNumbering(st, s); break;
    case 13: st.level = static_cast<uint8_t>(b0); break;
    // Byte 1 counts the stops to delete, which are stepped over and not restated. They take two
    // bytes each here and four under modifier 23, so with three of them the added stops start at
    // byte 8 here and at 14 there.
    case 15: tabStops(out, s, 2 + 2 * s.byte(1)); break;
    case 23: tabStops(out, s, 2 + 4 * s.byte(1)); break;
    case 20:
      out.word(CW_sl, s.s16(0));
      out.word(CW_slmult, static_cast<int>(s.u16(2)));
      break;
    case 24:
      st.flags = (st.flags & ~2u) | ((b0 & 1) << 1);
      out.word(CW_intbl, b0 & 1);
      break;
    // Read when the cell mark, byte 7, is met, where it turns the end of a cell into the end of a
    // row.
    case 25: st.flags = (st.flags & ~1u) | (b0 & 1); break;
    case 26: {
      const int v = s.s16(0);
      if (v > 0)
        out.word(CW_posx, v);
      else
        pick(out, static_cast<unsigned>(-(v / 4)), {CW_posxl, CW_posxc, CW_posxr, CW_posxi, CW_posxo});
      break;
    }
    case 27: {
      const int v = s.s16(0);
      if (v > 0)
        out.word(CW_posy, v);
      else
        pick(out, static_cast<unsigned>(-(v / 4)), {0, CW_posyt, CW_posyc, CW_posyb});
      break;
    }
    case 29: {
      const unsigned v = s.u16(0);
      pick(out, (v >> 2) & 3, {CW_pvmrg, CW_pvpg, CW_pvpara});
      pick(out, v & 3, {CW_phcol, CW_phmrg, CW_phpg});
      break;
    }
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43: {
      // Indexed by code less 38, so the order of the words must follow the codes 38 to 43.
      static constexpr uint32_t kWords[] = {CW_brdrt, CW_brdrl, CW_brdrb, CW_brdrr, CW_brdrbtw, CW_brdrbar};
      border16(out, kWords[s.code - 38], s.u16(0));
      break;
    }
    case 46: {
      const unsigned v = s.u16(0);
      // 25 gives three lines (25 >> 3) and kind 1 (25 & 7).
      out.word(CW_dropcapli, static_cast<int>((v >> 3) & 31));
      out.word(CW_dropcapt, static_cast<int>(v & 7));
      break;
    }
    case 64: out.word(s.byte(1) == 0 ? CW_ltrpar : CW_rtlpar, 1); break;
    case 68:
      st.flags |= 4;
      st.pictureLocation = s.u32(1);
      break;
    case 74:
      st.symbolFont = static_cast<uint16_t>(s.u16(1));
      st.flags |= 4;
      st.symbolChar = static_cast<int>(s.byte(3));
      break;
    case 79: out.word(s.byte(1) == 0 ? CW_ltrch : CW_rtlch, 1); break;
    case 83:
      out.word(CW_plain);
      // RTF's plain resets the size to 12 points, so the 10 points set in the head have to be
      // given again.
      out.word(CW_fs, 20);
      break;
    case 94:
      if (b0 == 1)
        out.word(CW_ul, 1);
      else if (b0 == 0)
        out.word(CW_ulnone);
      else if (b0 == 2)
        out.word(CW_ulw);
      else if (b0 == 3)
        out.word(CW_uldb);
      else if (b0 == 4)
        out.word(CW_uld);
      else if (b0 == 5)
        out.word(CW_v);
      break;
    case 95: {
      if (b0 != 0) out.word(CW_fs, static_cast<int>(b0));
      // The position is a signed byte: 0xFA is -6 and gives dn 6, since dn takes a positive
      // number. 0x80 means no position is given, and 0 puts out nothing.
      const auto n = static_cast<int8_t>(s.byte(3));
      if (static_cast<uint8_t>(n) != 0x80) {
        if (n > 0)
          out.word(CW_up, n);
        else if (n < 0)
          out.word(CW_dn, -n);
      }
      break;
    }
    case 104: pick(out, b0, {CW_nosupersub, CW_super, CW_sub}); break;
    case 113: out.word(CW_af, static_cast<int>(s.byte(1))); break;
    case 114: out.word(CW_alang, static_cast<int>(s.byte(1))); break;
    case 115: out.word(CW_acf, static_cast<int>(s.byte(1))); break;
    case 116: out.word(CW_afs, static_cast<int>(s.byte(1))); break;
    case 117: st.flags = (st.flags & ~4u) | ((b0 & 1) << 2); break;
    case 133: sectionNumbering(st, s); break;
    case 136:
      // Columns are counted from 0 in the modifier and from 1 in RTF.
      out.word(CW_colno, static_cast<int>(b0 + 1));
      out.word(CW_colw, static_cast<int>(s.u16(1)));
      break;
    case 137:
      out.word(CW_colno, static_cast<int>(b0 + 1));
      out.word(CW_colsr, static_cast<int>(s.u16(1)));
      break;
    case 142: pick(out, b0, {CW_sbknone, CW_sbkcol, CW_sbkpage, CW_sbkeven, CW_sbkodd}); break;
    // The operand is the number of columns less one: 1 gives cols 2.
    case 144: out.word(CW_cols, static_cast<int>(s.u16(0) + 1)); break;
    case 147: pick(out, b0, {CW_pgndec, CW_pgnucrm, CW_pgnlcrm, CW_pgnucltr, CW_pgnlcltr}); break;
    case 150: out.word(b0 != 0 ? CW_pgnrestart : CW_pgncont); break;
    case 152: pick(out, b0, {CW_lineppage, CW_linerestart, CW_linecont}); break;
    case 153: st.headerFlags = static_cast<uint8_t>(b0); break;
    case 159: pick(out, b0, {CW_vertalt, CW_vertalc, CW_vertalj, CW_vertalb}); break;
    case 179: out.word(s.byte(1) == 0 ? CW_ltrsect : CW_rtlsect, 1); break;
    case 182: pick(out, b0, {CW_trql, CW_trqc, CW_trqr}); break;
    case 186: out.word(CW_trhdr, 1); break;
    case 187: {
      static constexpr uint32_t kWords[] = {CW_trbrdrt, CW_trbrdrl, CW_trbrdrb, CW_trbrdrr, CW_trbrdrh, CW_trbrdrv};
      for (size_t k = 0; k < 6; ++k) border16(out, kWords[k], s.u16(2 * k));
      break;
    }
    case 188:
    // Only the address is kept, so the list holding this modifier must stay in place until the
    // row's end mark is reached.
    case 190: st.table = &s; break;
    case 191: {
      const size_t n = s.operand.empty() ? 0 : (s.operand.size() - 1) / 2;
      for (size_t k = 0; k < n && k < 32; ++k) st.shading[k] = static_cast<uint16_t>(s.u16(2 + 2 * k));
      break;
    }
    case 193:
    case 199:
      for (unsigned bit = 0; bit < 4; ++bit) {
        if (!(s.byte(2) & (1u << bit))) continue;
        static constexpr uint32_t kWords[] = {CW_clbrdrt, CW_clbrdrl, CW_clbrdrb, CW_clbrdrr};
        if (s.code == 193)
          border16(out, kWords[bit], s.u16(3));
        else
          borderShort(out, kWords[bit], s.u16(3));
      }
      break;
    case 200:
      // The last cell is included: bytes 1 and 3 shade cells 1, 2 and 3. Cells from 32 on are
      // dropped, as in the other loops over the shading.
      for (unsigned k = b0; k <= s.byte(1) && k < 32; ++k) st.shading[k] = static_cast<uint16_t>(s.u16(2));
      break;
    case 207: out.word(s.byte(1) == 0 ? CW_ltrrow : CW_rtlrow, 1); break;
    default: break;
  }
}

}  // namespace

// The order of the list must be kept, since a later word overrides an earlier one and some
// handlers use state that an earlier modifier left.
void applySprms(State& st, const SprmList& list) {
  const auto& t = table();
  for (const Sprm& s : list) {
    const Entry& e = t[s.code];
    Output& out = *st.out;
    switch (e.rule) {
      case Rule::None: break;
      case Rule::Handler: handle(st, s); break;
      case Rule::Plain: out.word(e.word); break;
      case Rule::IfSet:
        if (s.byte(0) != 0) out.word(e.word);
        break;
      case Rule::Flag: out.word(e.word, s.byte(0) != 0 ? 1 : 0); break;
      case Rule::Byte: out.word(e.word, static_cast<int>(s.byte(0))); break;
      // The cast restores the sign, as for a hanging indent: 0xFF4C gives -180.
      case Rule::Word: out.word(e.word, static_cast<int16_t>(s.u16(0))); break;
    }
  }
}

void rowProperties(State& st) {
  // A row whose modifiers held no table definition gets no properties, and character() then puts
  // out just the row word.
  if (st.table == nullptr) return;
  const Sprm& s = *st.table;
  Output& out = *st.out;
  // The operand: a u16 count, the cell count n, n + 1 boundaries, then
  // 10-byte cell descriptors.
  const unsigned n = s.byte(2);
  const long len = static_cast<long>(s.operand.size());
  // The cells that have a descriptor, which can be fewer than n. With n = 3 a length of 41 gives
  // (41 - 6 - 5) / 10 = 3, and a length of 21 gives 1; the remaining cells still get their right
  // edge below.
  const long m = std::max(0L, (len - 2L * n - 5L) / 10L);
  out.word(CW_trleft, s.s16(3));
  const size_t descriptors = 3 + 2 * (static_cast<size_t>(n) + 1);
  for (unsigned i = 0; i < n; ++i) {
    if (static_cast<long>(i) < m) {
      const size_t d = descriptors + 10 * i;
      static constexpr uint32_t kWords[] = {CW_clbrdrt, CW_clbrdrl, CW_clbrdrb, CW_clbrdrr};
      for (size_t k = 0; k < 4; ++k) {
        // Definitions under code 190 store borders in the full 16-bit layout, those under 188 in
        // the shorter one.
        if (s.code == 190)
          border16(out, kWords[k], s.u16(d + 2 + 2 * k));
        else
          borderShort(out, kWords[k], s.u16(d + 2 + 2 * k));
      }
      const unsigned f = s.u16(d) & 3;
      if (f == 1)
        out.word(CW_clmgf);
      else if (f == 2)
        out.word(CW_clmrg);
    }
    // The low byte is a percentage, while clshdng counts hundredths of a percent: 25 gives 2500.
    if (i < 32 && st.shading[i] != 0) out.word(CW_clshdng, static_cast<int>((st.shading[i] & 0xFF) * 100));
    // Boundary i + 1 is the right edge of cell i. cellx completes a cell in RTF, so its merge,
    // border and shading words have to come before it.
    out.word(CW_cellx, s.s16(3 + 2 * (static_cast<size_t>(i) + 1)));
  }
  // Shading gathered for this row must not colour the next one, which may bring no shading
  // modifier of its own.
  st.shading.fill(0);
}

}  // namespace tarvex::efl::word
