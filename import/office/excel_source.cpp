// The Excel 5 reader: the records of a workbook's "Book" stream become one
// formatted-text table per worksheet, each row a table row, each cell its
// value formatted by the cell's number format with the font, alignment,
// colours and borders of its cell format; a page break follows each sheet.
//
// The stream is read into memory whole; every record's body is checked
// against what the stream holds, every field against its record's length.
// The cell records of a row block are gathered (at most 60000 bytes, put out
// early beyond that) and put out when the next block begins after the
// block's end record, or at the sheet's end.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "excel.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::efl::excel {
namespace {

// The stream a reader takes in at most.
constexpr size_t kMaxStream = size_t{512} << 20;
// Room of a row block for record bodies and 6-byte index entries together.
constexpr size_t kBlockRoom = 60000;
constexpr int kWidths = 258;
constexpr int kMaxColumns = 256;
constexpr int kVersion = 0x0500;

// A workbook begins with a BOF of version 5. Writers label its worksheets 5
// or 6 and fill them with the same version-5 records (xlrd and calamine read
// them so); any other version ends the walk.
bool readableVersion(unsigned version, bool first) { return version == kVersion || (!first && version == 0x0600); }

// A record body with bounds-checked reads: what the body does not hold reads 0.
struct Body {
  const uint8_t* p = nullptr;
  size_t n = 0;
  unsigned u8(size_t i) const { return i < n ? p[i] : 0; }
  unsigned u16(size_t i) const { return i + 2 <= n ? tarvex::bo::getU16(p + i) : 0; }
  uint32_t u32(size_t i) const { return i + 4 <= n ? tarvex::bo::getU32(p + i) : 0; }
  double f64(size_t i) const {
    double v = 0;
    if (i + 8 <= n) std::memcpy(&v, p + i, 8);
    return v;
  }
};

// The working type of a record number: its low byte, plus 0x1000 for a high byte of 0x10.
uint16_t workingType(uint16_t number) {
  return static_cast<uint16_t>((number & 0xFF) | ((number >> 8) == 0x10 ? 0x1000 : 0));
}

struct Entry {
  uint16_t type;
  uint32_t offset;
  uint16_t length;
};

constexpr uint8_t kBuiltinColours[64][3] = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 255},   {0, 255, 0},     {255, 0, 255},   {255, 0, 0},
    {255, 255, 255}, {255, 255, 0},   {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
    {0, 0, 255},     {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {128, 0, 0},     {0, 128, 0},
    {0, 0, 128},     {128, 128, 0},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {128, 128, 128},
    {128, 128, 255}, {128, 32, 96},   {255, 255, 192}, {160, 224, 224}, {96, 0, 128},    {255, 128, 128},
    {0, 128, 192},   {192, 192, 255}, {0, 0, 128},     {255, 0, 255},   {255, 255, 0},   {0, 255, 255},
    {128, 0, 128},   {128, 0, 0},     {0, 128, 128},   {0, 0, 255},     {0, 207, 255},   {105, 255, 255},
    {224, 255, 224}, {255, 255, 128}, {166, 202, 240}, {221, 156, 179}, {179, 143, 238}, {227, 227, 227},
    {42, 111, 249},  {63, 184, 205},  {72, 132, 54},   {149, 140, 65},  {142, 94, 66},   {160, 98, 122},
    {98, 79, 172},   {150, 150, 150}, {29, 47, 190},   {40, 102, 118},  {0, 69, 0},      {69, 62, 1},
    {106, 40, 19},   {133, 57, 106},  {74, 50, 133},   {66, 66, 66}};

const uint8_t kBuiltinFont[] = {200, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 1, 0, 0, 5, 'A', 'r', 'i', 'a', 'l'};

}  // namespace

struct Source {
  std::vector<uint8_t> data;
  size_t pos = 0;
  FormatTable formats;
  std::array<std::vector<uint8_t>, 256> fonts;
  std::array<bool, 256> fontSet{};
  uint32_t fontCount = 0;
  std::array<std::vector<uint8_t>, 256> xfs;
  std::array<bool, 256> xfSet{};
  uint32_t xfCount = 0;
  std::vector<uint8_t> palette;
  bool hasPalette = false;
  Output out;

  enum class Mode { Head, Top, Globals, Sheet, Skip, End };
  Mode mode = Mode::Head;
  Mode afterSkip = Mode::Top;
  int skipDepth = 0;
  bool delayed = false;
  bool firstBof = true;

  // The sheet being read.
  int columns = 0;
  uint16_t defaultHeight = 0;
  int lastRow = -1;
  std::array<uint32_t, kWidths> widths{};
  uint32_t defaultWidth = 1440;
  bool blockPutOut = false;
  bool widthsFilled = false;
  bool blockEnded = false;
  std::vector<Entry> entries;
  std::vector<uint8_t> area;
  size_t blockBytes = 0;

  Source() {
    fonts[4].assign(std::begin(kBuiltinFont), std::end(kBuiltinFont));
    fontSet[4] = true;
  }

  // ---- records ---------------------------------------------------------------

  bool next(uint16_t& type, Body& body) {
    if (data.size() - pos < 4) return false;
    const uint16_t number = tarvex::bo::getU16(&data[pos]);
    const uint16_t length = tarvex::bo::getU16(&data[pos + 2]);
    if (data.size() - pos - 4 < length) return false;  // a body the stream does not hold ends the walk
    type = workingType(number);
    body = Body{data.data() + pos + 4, length};
    pos += 4u + length;
    return true;
  }

  bool step() {
    if (mode == Mode::End) return false;
    if (mode == Mode::Head) {
      head();
      mode = Mode::Top;
      return true;
    }
    uint16_t type = 0;
    Body b;
    if (!next(type, b)) {
      finish();
      return true;
    }
    switch (mode) {
      case Mode::Top: top(type, b); break;
      case Mode::Globals: globals(type, b); break;
      case Mode::Sheet: sheet(type, b); break;
      case Mode::Skip:
        if (type == 9) ++skipDepth;
        if (type == 10 && --skipDepth <= 0) mode = afterSkip;
        break;
      default: break;
    }
    return true;
  }

  void skipNested(Mode back) {
    afterSkip = back;
    skipDepth = 1;
    mode = Mode::Skip;
  }

  void finish() {
    if (mode == Mode::Sheet) endSheet();
    if (mode == Mode::Globals) tables();
    if (!delayed) out.close();
    mode = Mode::End;
  }

  void top(uint16_t type, const Body& b) {
    if (type != 9) return;
    if (!readableVersion(b.u16(0), firstBof)) {  // another version ends the walk
      if (!delayed) out.close();
      mode = Mode::End;
      return;
    }
    firstBof = false;
    const unsigned kind = b.u16(2);
    if (kind == 5) {
      mode = Mode::Globals;
    } else if (kind == 16) {
      startSheet();
      mode = Mode::Sheet;
    } else {
      skipNested(Mode::Top);
    }
  }

  // ---- workbook globals --------------------------------------------------------

  static void keep(std::array<std::vector<uint8_t>, 256>& table, std::array<bool, 256>& set, size_t slot,
                   const Body& b) {
    if (slot >= 256) return;  // a table holds 256 entries; a further record is passed over
    if (!tarvex::allocates([&] { table[slot].assign(b.p, b.p + b.n); })) return;
    set[slot] = true;
  }

  void globals(uint16_t type, const Body& b) {
    switch (type) {
      case 9: skipNested(Mode::Globals); break;
      case 10:
        tables();
        mode = Mode::Top;
        break;
      case 30: storeFormat(formats, b.p, b.n); break;
      case 43: out.word(CW_tarvexgridlines, static_cast<int16_t>(b.u16(0))); break;
      case 49: {
        // Entry 4 keeps the built-in font: the fifth record goes to entry 5.
        const uint32_t slot = fontCount >= 4 ? fontCount + 1 : fontCount;
        ++fontCount;
        keep(fonts, fontSet, slot, b);
        break;
      }
      case 146:
        if (tarvex::allocates([&] { palette.assign(b.p, b.p + b.n); })) hasPalette = true;
        break;
      case 224: keep(xfs, xfSet, xfCount++, b); break;
      default: break;
    }
  }

  void tables() {
    out.word(CW_deff, 4);
    out.open();
    out.word(CW_fonttbl);
    for (size_t k = 0; k < 256; ++k) {
      if (!fontSet[k]) continue;
      const Body f{fonts[k].data(), fonts[k].size()};
      out.word(CW_f, static_cast<int>(k));
      switch (f.u8(11)) {
        case 16: out.word(CW_froman); break;
        case 32: out.word(CW_fswiss); break;
        case 48: out.word(CW_fmodern); break;
        case 64: out.word(CW_fscript); break;
        case 80: out.word(CW_fdecor); break;
        default: out.word(CW_fnil); break;
      }
      out.word(CW_fcharset, static_cast<int>(f.u8(12)));
      const size_t n = std::min<size_t>(f.u8(14), f.n > 15 ? f.n - 15 : 0);
      if (n > 0) out.text(std::string_view(reinterpret_cast<const char*>(f.p + 15), n));
      out.text(";");
    }
    out.close();
    out.open();
    out.word(CW_colortbl);
    auto colour = [&](unsigned r, unsigned g, unsigned bl) {
      out.word(CW_red, static_cast<int>(r));
      out.word(CW_green, static_cast<int>(g));
      out.word(CW_blue, static_cast<int>(bl));
      out.text(";");
    };
    for (int k = 0; k < 8; ++k) colour(kBuiltinColours[k][0], kBuiltinColours[k][1], kBuiltinColours[k][2]);
    if (hasPalette) {
      const Body p{palette.data(), palette.size()};
      const size_t count = std::min<size_t>(p.u16(0), p.n >= 2 ? (p.n - 2) / 4 : 0);
      for (size_t k = 0; k < count; ++k) colour(p.u8(2 + 4 * k), p.u8(3 + 4 * k), p.u8(4 + 4 * k));
    } else {
      for (int k = 8; k < 64; ++k) colour(kBuiltinColours[k][0], kBuiltinColours[k][1], kBuiltinColours[k][2]);
    }
    out.close();
  }

  void head() {
    out.open();
    out.word(CW_rtf, 1);
    out.word(CW_tarvexpgexpandx, 1);
    out.word(CW_tarvexpgexpandy, 1);
    out.word(CW_marglsxn, 180);
    out.word(CW_margrsxn, 180);
    out.word(CW_margtsxn, 180);
    out.word(CW_margbsxn, 180);
    out.word(CW_pgwsxn, 361);
    out.word(CW_pghsxn, 361);
    out.word(CW_intbl, 1);
    out.word(CW_tarvexspreadsht);
  }

  // ---- worksheets --------------------------------------------------------------

  void startSheet() {
    clearBlock();
    defaultHeight = 0;
    columns = 0;
    lastRow = -1;
    widths.fill(0);
    defaultWidth = 1440;
    blockPutOut = false;
    widthsFilled = false;
  }

  void clearBlock() {
    blockEnded = false;
    entries.clear();
    area.clear();
    blockBytes = 0;
  }

  void store(uint16_t type, const Body& b) {
    if (blockBytes + b.n + 6 > kBlockRoom) putOutBlock();
    if (b.n + 6 > kBlockRoom) return;
    const auto offset = static_cast<uint32_t>(area.size());
    if (!tarvex::allocates([&] {
          area.insert(area.end(), b.p, b.p + b.n);
          entries.push_back(Entry{type, offset, static_cast<uint16_t>(b.n)});
        }))
      return;
    blockBytes += b.n + 6;
  }

  void sheet(uint16_t type, const Body& b) {
    switch (type) {
      case 0: columns = std::clamp<int>(static_cast<int16_t>(b.u16(6)), 0, kMaxColumns); break;
      case 8:
        // A block's end record is followed by its stray cells (a formula
        // written after it); the block goes out when the next one begins.
        if (blockEnded) putOutBlock();
        store(type, b);
        break;
      case 1:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 126:
      case 189:
      case 190:
      case 214: store(type, b); break;
      case 9: skipNested(Mode::Sheet); break;
      case 10:
        endSheet();
        mode = Mode::Top;
        break;
      case 37:
        // Option flags, then the height (a body of one word holds the height alone).
        defaultHeight = static_cast<uint16_t>(b.n >= 4 ? b.u16(2) : b.u16(0));
        break;
      case 85: defaultWidth = b.u16(0) * 72u / 12u; break;
      case 125: {
        const unsigned first = b.u16(0), last = b.u16(2);
        const uint32_t w = (b.u16(4) * 72u / 12u) >> 8;
        for (unsigned c = first; c <= last && c < kWidths; ++c) widths[c] = w;
        break;
      }
      case 215: blockEnded = !entries.empty(); break;
      default: break;
    }
  }

  void endSheet() {
    putOutBlock();  // cells no block end closed are put out all the same
    if (blockPutOut) {
      out.word(CW_sect);
      out.word(CW_sbkpage);
    }
  }

  Body bodyOf(const Entry& e) const { return Body{area.data() + e.offset, e.length}; }

  void putOutBlock() {
    if (entries.empty()) return;
    if (!widthsFilled) {
      for (int c = 0; c < columns; ++c)
        if (widths[static_cast<size_t>(c)] == 0) widths[static_cast<size_t>(c)] = defaultWidth;
      widthsFilled = true;
    }
    blockPutOut = true;
    // The cell entries by row and column; the rows are
    // those of the ROW records and, at the default height, those of cells
    // that no ROW record announces (some writers write none).
    std::vector<uint32_t> cells;
    std::vector<std::pair<int, int>> rows;  // row number, height
    for (size_t k = 0; k < entries.size(); ++k) {
      const Body b = bodyOf(entries[k]);
      if (entries[k].type == 7) continue;  // a STRING belongs to the formula before it
      if (entries[k].type == 8) {
        const unsigned height = b.u16(6);
        rows.emplace_back(static_cast<int>(b.u16(0)), (height & 0x8000) ? defaultHeight : static_cast<int>(height));
      } else {
        cells.push_back(static_cast<uint32_t>(k));
      }
    }
    // A table row's cells stand in column order: a cell written out of
    // order (a formula after the block's end) takes its column's place.
    auto rowOf = [&](uint32_t k) { return bodyOf(entries[k]).u16(0); };
    auto key = [&](uint32_t k) { return (static_cast<uint32_t>(rowOf(k)) << 16) | bodyOf(entries[k]).u16(2); };
    std::stable_sort(cells.begin(), cells.end(), [&](uint32_t a, uint32_t c) { return key(a) < key(c); });
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    std::vector<std::pair<int, int>> all;
    size_t ri = 0;
    for (size_t k = 0; k < cells.size() || ri < rows.size();) {
      const int cellRow = k < cells.size() ? static_cast<int>(rowOf(cells[k])) : INT32_MAX;
      if (ri < rows.size() && rows[ri].first <= cellRow) {
        if (all.empty() || all.back().first != rows[ri].first) all.push_back(rows[ri]);
        ++ri;
      } else {
        if (all.empty() || all.back().first != cellRow) all.emplace_back(cellRow, defaultHeight);
        ++k;
      }
    }
    for (const auto& [number, height] : all) {
      if (out.full()) break;
      out.word(CW_trowd);
      out.word(CW_trgaph, 72);
      for (int gap = lastRow + 1; gap < number && !out.full(); ++gap) {
        out.word(CW_trrh, defaultHeight);
        uint32_t sum = 0;
        for (int c = 0; c < columns; ++c) emptyCell(c, sum);
        out.word(CW_row);
        out.word(CW_trowd);
        out.word(CW_trgaph, 72);
      }
      out.word(CW_trrh, height);
      rowCells(cells, number);
      out.word(CW_row);
      lastRow = std::max(lastRow, number);
    }
    clearBlock();
  }

  uint32_t widthOf(int c) const { return c >= 0 && c < kWidths ? widths[static_cast<size_t>(c)] : 0; }

  void emptyCell(int c, uint32_t& sum) {
    sum += widthOf(c);
    out.word(CW_cell);
    out.word(CW_tarvexcellxp, static_cast<int>(std::min<uint32_t>(sum, 32767)));
  }

  void endCell(int c, uint32_t& sum) { emptyCell(c, sum); }

  void rowCells(const std::vector<uint32_t>& cells, int number) {
    auto lo = std::lower_bound(cells.begin(), cells.end(), number,
                               [&](uint32_t k, int n) { return static_cast<int>(bodyOf(entries[k]).u16(0)) < n; });
    int col = 0;
    uint32_t sum = 0;
    for (auto it = lo; it != cells.end() && !out.full(); ++it) {
      const Entry& e = entries[*it];
      const Body b = bodyOf(e);
      if (static_cast<int>(b.u16(0)) != number) break;
      if (e.type == 7) continue;  // a STRING belongs to the formula before it
      const int c = static_cast<int>(b.u16(2));
      if (c >= kMaxColumns) continue;
      while (col < c) emptyCell(col++, sum);
      cell(*it, e, b, c, col, sum);
    }
    while (col < columns && !out.full()) emptyCell(col++, sum);
  }

  // Puts out one cell record at column c; col and sum move past it.
  void cell(uint32_t index, const Entry& e, const Body& b, int c, int& col, uint32_t& sum) {
    auto close = [&](int at) {
      endCell(at, sum);
      col = std::max(col, at + 1);
    };
    const int chars = static_cast<int>(widthOf(c) * 12 / 72);
    switch (e.type) {
      case 1:
        cellFormat(b.u16(4), 0);
        close(c);
        break;
      case 3:
        number(b.u16(4), b.f64(6), chars);
        close(c);
        break;
      case 126:
        number(b.u16(4), rkValue(b.u32(6)), chars);
        close(c);
        break;
      case 189: {
        const size_t n = b.n >= 6 ? (b.n - 6) / 6 : 0;
        for (size_t k = 0; k < n && c + static_cast<int>(k) < kMaxColumns; ++k) {
          const int at = c + static_cast<int>(k);
          while (col < at) emptyCell(col++, sum);
          number(b.u16(4 + 6 * k), rkValue(b.u32(6 + 6 * k)), static_cast<int>(widthOf(at) * 12 / 72));
          close(at);
        }
        break;
      }
      case 190: {
        const size_t n = b.n >= 6 ? (b.n - 6) / 2 : 0;
        for (size_t k = 0; k < n && c + static_cast<int>(k) < kMaxColumns; ++k) {
          const int at = c + static_cast<int>(k);
          while (col < at) emptyCell(col++, sum);
          cellFormat(b.u16(4 + 2 * k), 0);
          close(at);
        }
        break;
      }
      case 4: {
        const uint16_t xf = static_cast<uint16_t>(b.u16(4));
        cellFormat(xf, 2);
        formatText(formats, formatOf(xf), label(b, 6), out);
        close(c);
        break;
      }
      case 214: {
        const uint16_t xf = static_cast<uint16_t>(b.u16(4));
        cellFormat(xf, 2);
        const std::string_view text = label(b, 6);
        const size_t at = 8 + text.size();
        const size_t count = std::min<size_t>(b.u8(at), b.n > at + 1 ? (b.n - at - 1) / 2 : 0);
        std::vector<Run> runs;
        for (size_t k = 0; k < count; ++k)
          runs.push_back(Run{static_cast<uint16_t>(b.u8(at + 1 + 2 * k)), static_cast<uint16_t>(b.u8(at + 2 + 2 * k))});
        formatRichText(
            formats, formatOf(xf), text, runs, [&](uint16_t f) { fontTokens(f); }, out);
        close(c);
        break;
      }
      case 5:
        cellFormat(b.u16(4), 2);
        boolErr(b.u8(6), b.u8(7));
        close(c);
        break;
      case 6: {
        const uint16_t xf = static_cast<uint16_t>(b.u16(4));
        if (b.u8(12) == 0xFF && b.u8(13) == 0xFF) {
          cellFormat(xf, 2);
          const unsigned kind = b.u8(6);
          if (kind == 0) {
            if (index + 1 < entries.size() && entries[index + 1].type == 7) {
              const Body s = bodyOf(entries[index + 1]);
              out.text(label(s, 0));
            }
          } else if (kind == 1 || kind == 2) {
            boolErr(b.u8(8), kind - 1);
          }
        } else {
          // The result's full double (its upper half alone loses digits).
          number(xf, b.f64(6), chars);
        }
        close(c);
        break;
      }
      default: break;
    }
  }

  // A u16 length at `at` and the characters after it, cut to the body.
  static std::string_view label(const Body& b, size_t at) {
    const size_t n = b.u16(at);
    const size_t from = at + 2;
    if (from >= b.n) return {};
    return std::string_view(reinterpret_cast<const char*>(b.p + from), std::min(n, b.n - from));
  }

  void boolErr(unsigned value, unsigned flag) {
    if (flag == 0) {
      out.text(value != 0 ? "TRUE" : "FALSE");
      return;
    }
    switch (value) {
      case 0: out.text("#NULL!"); break;
      case 7: out.text("#DIV/0!"); break;
      case 15: out.text("#VALUE!"); break;
      case 23: out.text("#REF!"); break;
      case 29: out.text("#NAME?"); break;
      case 36: out.text("#NUM!"); break;
      case 42: out.text("#N/A"); break;
      default: break;
    }
  }

  uint16_t formatOf(unsigned xf) const {
    if (xf >= 256 || !xfSet[xf]) return 0;
    const Body x{xfs[xf].data(), xfs[xf].size()};
    return static_cast<uint16_t>(x.u16(2));
  }

  void number(unsigned xf, double value, int chars) {
    cellFormat(xf, 1);
    formatNumber(formats, formatOf(xf), value, chars, out);
  }

  void fontTokens(unsigned index) {
    if (index >= 256 || !fontSet[index]) return;
    const Body f{fonts[index].data(), fonts[index].size()};
    out.word(CW_plain);
    out.word(CW_f, static_cast<int>(index));
    out.word(CW_fs, static_cast<int>(f.u16(0) / 10));
    const unsigned options = f.u16(2);
    if (options & 2) out.word(CW_i, 1);
    if (options & 8) out.word(CW_strike, 1);
    if (f.u16(6) > 400) out.word(CW_b, 1);
    const unsigned colour = f.u16(4);
    if (colour != 32767 && colour != 8) out.word(CW_cf, static_cast<int>(colour));
    if (f.u8(10) == 1)
      out.word(CW_ul, 1);
    else if (f.u8(10) == 2)
      out.word(CW_uldb);
  }

  // The cell format of an XF entry for a blank (0), number (1) or text (2) cell.
  void cellFormat(unsigned xf, int kind) {
    if (xf >= 256 || !xfSet[xf]) return;
    const Body x{xfs[xf].data(), xfs[xf].size()};
    fontTokens(x.u16(0));
    const unsigned align = x.u16(6);
    const unsigned h = align & 7;
    if (kind != 0) {
      switch (h) {
        case 0: out.word(kind == 1 ? CW_qr : CW_ql); break;
        case 1: out.word(CW_ql); break;
        case 2: out.word(CW_qc); break;
        case 3: out.word(CW_qr); break;
        case 4: out.word(CW_tarvexqa); break;
        case 5: out.word(CW_qj); break;
        case 6:
          out.word(CW_clmgf);
          out.word(CW_qc);
          break;
        default: break;
      }
      if (align & 8) out.word(CW_tarvexcellwrap, 1);
      if ((align >> 8) & 3) out.word(CW_tarvexclorient, static_cast<int>((align >> 8) & 3));
      switch ((align >> 4) & 7) {
        case 0: out.word(CW_tarvexclvertalt); break;
        case 1: out.word(CW_tarvexclvertalc); break;
        case 3: out.word(CW_tarvexclvertalj); break;
        default: break;
      }
    } else if (h == 6) {
      out.word(CW_clmrg);
    }
    // The pattern colours fill the cell only when its fill pattern (bits
    // 0-5 of the word at 10) is not 0: writers leave any colour there for
    // a cell without a fill (gnumeric black, Excel its system colour 64).
    const unsigned colours = x.u16(8);
    const unsigned w10 = x.u16(10), w12 = x.u16(12), w14 = x.u16(14);
    if ((w10 & 0x3F) != 0) {
      if ((colours & 0x7F) < 64) {
        out.word(CW_cb, static_cast<int>(colours & 0x7F));
        out.word(CW_clcbpat, static_cast<int>(colours & 0x7F));
      }
      out.word(CW_clcfpat, static_cast<int>((colours >> 7) & 0x3F));
    }
    border(CW_clbrdrb, (w10 >> 6) & 7, (w10 >> 9) & 0x7F);
    border(CW_clbrdrt, w12 & 7, (w12 >> 9) & 0x7F);
    border(CW_clbrdrl, (w12 >> 3) & 7, w14 & 0x7F);
    border(CW_clbrdrr, (w12 >> 6) & 7, (w14 >> 7) & 0x7F);
  }

  void border(uint32_t word, unsigned style, unsigned colour) {
    if (style == 0) return;
    out.word(word);
    if (colour < 64) out.word(CW_brdrcf, static_cast<int>(colour));
    static constexpr int kWidth[8] = {0, 24, 48, 24, 24, 72, 24, 24};
    out.word(CW_brdrw, kWidth[style]);
    if (style == 3)
      out.word(CW_brdrdash);
    else if (style == 4 || style == 7)
      out.word(CW_brdrdot);
    else if (style == 6)
      out.word(CW_brdrdb);
  }

  // ---- batches -----------------------------------------------------------------

  int32_t deliver(Token** tokens, int16_t* count) {
    return out.deliver([this] { return step(); }, tokens, count);
  }
};

namespace {

// Whether the workbook is protected by a password: its globals hold a
// FILEPASS record (Excel 95 obfuscates every record after it). Its records
// cannot be read: the workbook is refused, as an encrypted Word document
// is, instead of showing nothing.
bool passwordProtected(const std::vector<uint8_t>& d) {
  size_t pos = 0;
  int depth = 0;
  while (d.size() - pos >= 4) {
    const uint16_t type = workingType(tarvex::bo::getU16(&d[pos]));
    const uint16_t length = tarvex::bo::getU16(&d[pos + 2]);
    if (d.size() - pos - 4 < length) break;
    if (type == 9) ++depth;
    if (type == 10 && --depth <= 0) return false;  // the end of the globals
    if (type == 0x2F && depth == 1) return true;
    pos += 4u + length;
  }
  return false;
}

// Whether a top-level BOF of another version stops the walk.
bool otherVersion(const std::vector<uint8_t>& d) {
  size_t pos = 0;
  int depth = 0;
  bool first = true;
  while (d.size() - pos >= 4) {
    const uint16_t type = workingType(tarvex::bo::getU16(&d[pos]));
    const uint16_t length = tarvex::bo::getU16(&d[pos + 2]);
    if (d.size() - pos - 4 < length) break;
    const Body b{d.data() + pos + 4, length};
    if (type == 9) {
      if (depth == 0 && !readableVersion(b.u16(0), first)) return true;
      first = false;
      ++depth;
    } else if (type == 10 && depth > 0) {
      --depth;
    }
    pos += 4u + length;
  }
  return false;
}

void* createForFrame(void*, Stream* stream, TokenSource*) { return efl_ExcelSrcCreate(stream); }
void markDelayed(void* state) { static_cast<Source*>(state)->delayed = true; }

}  // namespace
}  // namespace tarvex::efl::excel

using tarvex::efl::excel::Source;

extern "C" {

TARVEX_API int32_t efl_IsExcelBook(Stream* stream) {
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (at < 0) return 0;
  unsigned char p[6] = {};
  const int32_t n = FLR_Read(stream, p, 6);
  FLR_Seek(stream, at, FLR_SEEK_SET);
  return n == 6 && p[0] == 0x09 && p[1] == 0x08 && p[4] == 0x00 && p[5] == 0x05 ? 1 : 0;
}

TARVEX_API ExcelSource* efl_ExcelSrcCreate(Stream* stream) {
  if (stream == nullptr) return nullptr;
  std::unique_ptr<Source> s(new (std::nothrow) Source);
  if (!s) return nullptr;
  const bool read = tarvex::allocates([&] {
    unsigned char buf[65536];
    for (;;) {
      const int32_t n = FLR_Read(stream, buf, sizeof buf);
      if (n <= 0) break;
      if (s->data.size() + static_cast<size_t>(n) > tarvex::efl::excel::kMaxStream) break;
      s->data.insert(s->data.end(), buf, buf + n);
    }
  });
  if (!read || tarvex::efl::excel::otherVersion(s->data) || tarvex::efl::excel::passwordProtected(s->data))
    return nullptr;
  s->out.budget = 20'000 + 16 * static_cast<uint64_t>(s->data.size());
  return reinterpret_cast<ExcelSource*>(s.release());
}

TARVEX_API int32_t EFL_ExcelSrcReadTokens(void* state, Token** tokens, int16_t* count) {
  auto* s = static_cast<Source*>(state);
  if (tokens == nullptr) {
    delete s;
    return 0;
  }
  if (s == nullptr || count == nullptr) return -1;
  return s->deliver(tokens, count);
}

TARVEX_API void EFL_ExcelSrcDestroy(void* state) { delete static_cast<Source*>(state); }

TARVEX_API int32_t efl_ReadExcelFile(void* layer, void**, Stream* stream) {
  tarvex::efl::ReaderFrame frame{EFC_EXCEL, tarvex::efl::excel::createForFrame, EFL_ExcelSrcReadTokens,
                                 EFL_ExcelSrcDestroy, nullptr};
  frame.delayed = tarvex::efl::excel::markDelayed;
  frame.failWithoutState = true;
  frame.limitDelays = true;
  return tarvex::efl::readFormattedText(layer, stream, nullptr, frame);
}

}  // extern "C"
