// Writes Word 6 "WordDocument" streams for the Word reader's tests: the
// file information block, the text (plain, or fast-saved through a piece
// table whose pieces lie in another order), character and paragraph
// property pages with their bin tables, sections, the style sheet, the
// font table, header ranges and the document properties. Positions of
// runs and sections are given as character positions (CPs).
#ifndef TARVEX_TESTS_IMPORT_WORD_BUILDER_H
#define TARVEX_TESTS_IMPORT_WORD_BUILDER_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::test {

class WordBuilder {
 public:
  struct CharRun {
    uint32_t cp0, cp1;
    std::string sprms;
  };
  struct ParaRun {
    uint32_t cp0, cp1;
    uint16_t style;
    std::string sprms;
  };
  struct Sect {
    uint32_t cpLimit;
    std::string sprms;
  };
  struct StyleDef {
    uint16_t kind = 1;  // 1 paragraph, 2 character, 0 an empty slot
    uint16_t base = 222;
    uint16_t next = 0;
    std::string name;
    std::string papx, chpx;
  };
  struct FontDef {
    std::string name;
    uint8_t flags = 0x16;  // variable pitch, TrueType, swiss
    uint8_t charset = 0;
    std::string alt;
  };

  std::string mainText;
  std::string headerText;  // the header and footer sub-document
  std::vector<uint32_t> headerCps;
  std::string annotationText;                              // the annotation sub-document, after the headers
  std::vector<std::pair<uint32_t, uint32_t>> annotations;  // reference CP, text CP
  std::vector<CharRun> charRuns;                           // none: one run over the whole text
  std::vector<ParaRun> paraRuns;                           // none: one per paragraph (ends at 13, 7 or 12)
  std::vector<Sect> sections;                              // none: one over the main text
  std::vector<StyleDef> styles{StyleDef{1, 222, 0, "Normal", "", ""}};
  std::vector<FontDef> fonts{FontDef{"Times New Roman", 0x16, 0, ""}, FontDef{"Arial", 0x26, 0, ""}};
  std::string dop = std::string(84, '\0');
  bool fastSaved = false;    // the main text in two pieces stored in reverse order
  std::string pieceBlock;    // a property block the second piece names (fast-saved only)
  uint16_t extraFlags = 0;   // more FIB flag bits (0x0100 encrypted)
  uint16_t charsetWord = 0;  // FIB word 22 (256 Macintosh)
  // Saved on a Macintosh: the environment byte 18 is 1, the flag of byte 19
  // bit 0 is set and both character set words (20 and 22) are 256.
  bool macintosh = false;
  int charPagesListed = -1;  // bin-table entries of the character pages (-1: all)
  std::vector<std::pair<uint32_t, std::string>> extraBytes;  // data appended at the end (picture data)
  uint32_t complexLength = 0;                                // a complex part's length with the flag clear

  static void put16(std::string& s, size_t at, uint32_t v) {
    if (s.size() < at + 2) s.resize(at + 2, '\0');
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  static void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
  }
  static std::string u16(uint32_t v) {
    std::string s;
    put16(s, 0, v);
    return s;
  }
  static std::string u32(uint32_t v) {
    std::string s;
    put32(s, 0, v);
    return s;
  }
  static void align(std::string& s, size_t n) {
    while (s.size() % n != 0) s.push_back('\0');
  }

  static constexpr uint32_t kFcMin = 1024;

  // The file position of a CP of the main text (fast-saved: through the pieces).
  uint32_t fcOf(uint32_t cp) const {
    if (!fastSaved || cp > mainText.size()) return kFcMin + cp;
    const uint32_t split = splitCp();
    const uint32_t tail = static_cast<uint32_t>(mainText.size()) - split;
    return cp < split ? kFcMin + tail + cp : kFcMin + (cp - split);
  }
  uint32_t splitCp() const { return static_cast<uint32_t>(mainText.size() / 2); }

  std::string build() const {
    std::string s(kFcMin, '\0');
    // Text.
    std::string all = mainText + headerText + annotationText;
    if (fastSaved) {
      const uint32_t split = splitCp();
      s += mainText.substr(split) + mainText.substr(0, split) + headerText + annotationText;
    } else {
      s += all;
    }
    const uint32_t fcMac = static_cast<uint32_t>(s.size());
    align(s, 512);
    // Runs in file positions.
    std::vector<CharRun> chars = charRuns;
    if (chars.empty()) chars.push_back(CharRun{0, static_cast<uint32_t>(all.size()), ""});
    std::vector<ParaRun> paras = paraRuns;
    if (paras.empty()) {
      uint32_t start = 0;
      for (uint32_t k = 0; k < all.size(); ++k) {
        if (all[k] == 13 || all[k] == 7 || all[k] == 12) {
          paras.push_back(ParaRun{start, k + 1, 0, ""});
          start = k + 1;
        }
      }
      if (start < all.size()) paras.push_back(ParaRun{start, static_cast<uint32_t>(all.size()), 0, ""});
    }
    struct FcRun {
      uint32_t fc0, fc1;
      std::string papx;  // character: the sprms; paragraph: w, style, sprms
    };
    auto toFc = [&](uint32_t cp0, uint32_t cp1, const std::string& body, std::vector<FcRun>& out) {
      // Split at the piece boundary of a fast-saved main text.
      const uint32_t split = fastSaved ? splitCp() : UINT32_MAX;
      if (cp0 < split && cp1 > split && cp1 <= mainText.size()) {
        out.push_back(FcRun{fcOf(cp0), fcOf(split - 1) + 1, body});
        out.push_back(FcRun{fcOf(split), fcOf(cp1 - 1) + 1, body});
      } else if (cp1 > cp0) {
        out.push_back(FcRun{fcOf(cp0), fcOf(cp1 - 1) + 1, body});
      }
    };
    std::vector<FcRun> charFc, paraFc;
    for (const CharRun& r : chars) toFc(r.cp0, r.cp1, r.sprms, charFc);
    for (const ParaRun& r : paras) {
      std::string body = std::string(1, static_cast<char>((r.sprms.size() + 2 + 1) / 2)) + u16(r.style) + r.sprms;
      if (((r.sprms.size() + 2) & 1) != 0) body.push_back('\0');
      toFc(r.cp0, r.cp1, body, paraFc);
    }
    auto byFc = [](const FcRun& a, const FcRun& b) { return a.fc0 < b.fc0; };
    std::sort(charFc.begin(), charFc.end(), byFc);
    std::sort(paraFc.begin(), paraFc.end(), byFc);
    const uint32_t charPage = static_cast<uint32_t>(s.size() / 512);
    const auto charPages = pages(s, charFc, false);
    const uint32_t paraPage = static_cast<uint32_t>(s.size() / 512);
    const auto paraPages = pages(s, paraFc, true);
    // Tables.
    std::string fib(682, '\0');
    auto table = [&](size_t fcAt, const std::string& bytes) {
      align(s, 2);
      put32(fib, fcAt, static_cast<uint32_t>(s.size()));
      put32(fib, fcAt + 4, static_cast<uint32_t>(bytes.size()));
      s += bytes;
    };
    // Bin tables.
    auto bin = [&](const std::vector<std::pair<uint32_t, uint32_t>>& ps, uint32_t first, int listed) {
      const size_t n = listed < 0 ? ps.size() : std::min<size_t>(ps.size(), static_cast<size_t>(listed));
      std::string b;
      for (size_t k = 0; k < n; ++k) b += u32(ps[k].first);
      b += u32(n < ps.size() ? ps[n].first : fcMac);
      for (size_t k = 0; k < n; ++k) b += u16(first + static_cast<uint32_t>(k));
      return b;
    };
    table(0xB8, bin(charPages, charPage, charPagesListed));
    table(0xC0, bin(paraPages, paraPage, -1));
    // Style sheet.
    {
      std::string st = u16(14);
      std::string shi =
          u16(static_cast<uint32_t>(styles.size())) + u16(8) + u16(1) + u16(15) + u16(0) + u16(0) + u16(0);
      st += shi;
      for (const StyleDef& d : styles) {
        if (d.kind == 0) {
          st += u16(0);
          continue;
        }
        std::string std_ = u16(0) + u16(d.kind | (d.base << 4)) + u16((d.kind == 1 ? 2 : 1) | (d.next << 4)) + u16(0);
        std_ += std::string(1, static_cast<char>(d.name.size())) + d.name + std::string(1, '\0');
        if (std_.size() & 1) std_.push_back('\0');
        if (d.kind == 1) {
          std_ += u16(static_cast<uint32_t>(d.papx.size() + 2)) + u16(0) + d.papx;
          if (std_.size() & 1) std_.push_back('\0');
        }
        std_ += u16(static_cast<uint32_t>(d.chpx.size())) + d.chpx;
        if (std_.size() & 1) std_.push_back('\0');
        st += u16(static_cast<uint32_t>(std_.size())) + std_;
      }
      table(0x58, st);
      put32(fib, 0x60, get32(fib, 0x58));
      put32(fib, 0x64, get32(fib, 0x5C));
    }
    // Fonts.
    {
      std::string f;
      for (const FontDef& d : fonts) {
        std::string rec =
            std::string(1, static_cast<char>(d.flags)) + u16(400) + std::string(1, static_cast<char>(d.charset));
        rec += std::string(1, static_cast<char>(d.alt.empty() ? 0 : d.name.size() + 1));
        rec += d.name + std::string(1, '\0');
        if (!d.alt.empty()) rec += d.alt + std::string(1, '\0');
        f += std::string(1, static_cast<char>(rec.size())) + rec;
      }
      table(0xD0, u16(static_cast<uint32_t>(f.size() + 2)) + f);
    }
    // Sections and their property blocks.
    {
      std::vector<Sect> secs = sections;
      if (secs.empty()) secs.push_back(Sect{static_cast<uint32_t>(mainText.size()), ""});
      std::vector<uint32_t> sepx;
      for (const Sect& sec : secs) {
        align(s, 2);
        sepx.push_back(static_cast<uint32_t>(s.size()));
        s += u16(static_cast<uint32_t>(sec.sprms.size())) + sec.sprms;
      }
      std::string plc = u32(0);
      for (const Sect& sec : secs) plc += u32(sec.cpLimit);
      for (size_t k = 0; k < secs.size(); ++k) plc += u16(0) + u32(sepx[k]) + u16(0) + u32(0);
      table(0x88, plc);
    }
    if (!headerCps.empty()) {
      std::string h;
      for (uint32_t cp : headerCps) h += u32(cp);
      table(0xB0, h);
    }
    if (!annotations.empty()) {
      std::string refs, texts;
      for (const auto& [ref, text] : annotations) {
        refs += u32(ref);
        texts += u32(text);
      }
      table(0x78, refs);
      table(0x80, texts);
    }
    table(0x150, dop);
    if (fastSaved) {
      std::string clx;
      if (!pieceBlock.empty()) clx += std::string(1, '\1') + u16(static_cast<uint32_t>(pieceBlock.size())) + pieceBlock;
      const uint32_t split = splitCp();
      const uint32_t total = static_cast<uint32_t>(all.size());
      std::string plc = u32(0) + u32(split) + u32(static_cast<uint32_t>(mainText.size())) + u32(total);
      const uint16_t w = pieceBlock.empty() ? 0 : 1;  // odd: block 0
      plc += u16(0) + u32(fcOf(0)) + u16(0);
      plc += u16(0) + u32(fcOf(split)) + u16(w);
      plc += u16(0) + u32(kFcMin + static_cast<uint32_t>(mainText.size())) + u16(0);
      clx += std::string(1, '\2') + u32(static_cast<uint32_t>(plc.size())) + plc;
      table(0x160, clx);
    } else if (complexLength != 0) {
      table(0x160, std::string(1, '\2') + u32(16) + std::string(16, '\x7F'));
    }
    for (const auto& [at, bytes] : extraBytes) {
      if (s.size() < at) s.resize(at, '\0');
      s.replace(at, bytes.size(), bytes);
    }
    // The information block.
    put16(fib, 0, 0xA5DC);
    put16(fib, 2, 101);
    put16(fib, 4, 0x6027);
    put16(fib, 6, 0x0409);
    put16(fib, 10, (fastSaved ? 4 : 0) | extraFlags);
    put16(fib, 12, 101);
    put16(fib, 22, charsetWord);
    if (macintosh) {
      fib[18] = 1;
      fib[19] = 1;
      put16(fib, 20, 256);
      put16(fib, 22, 256);
    }
    put32(fib, 24, kFcMin);
    put32(fib, 28, fcMac);
    put32(fib, 32, static_cast<uint32_t>(s.size()));
    put32(fib, 52, static_cast<uint32_t>(mainText.size()));
    put32(fib, 60, static_cast<uint32_t>(headerText.size()));
    put32(fib, 68, static_cast<uint32_t>(annotationText.size()));
    put16(fib, 394, charPage);
    put16(fib, 396, paraPage);
    put16(fib, 398, static_cast<uint32_t>(charPages.size()));
    put16(fib, 400, static_cast<uint32_t>(paraPages.size()));
    s.replace(0, fib.size(), fib);
    return s;
  }

 private:
  static uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(k)]);
    return v;
  }

  // Writes property pages of at most 20 runs each; the first file position
  // of each page and its limit.
  template <typename Run>
  static std::vector<std::pair<uint32_t, uint32_t>> pages(std::string& s, const std::vector<Run>& runs, bool para) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t start = 0; start < runs.size(); start += 20) {
      const size_t r = std::min<size_t>(20, runs.size() - start);
      std::string pg(512, '\0');
      for (size_t k = 0; k < r; ++k) put32(pg, 4 * k, runs[start + k].fc0);
      put32(pg, 4 * r, runs[start + r - 1].fc1);
      size_t top = 511;
      for (size_t k = 0; k < r; ++k) {
        const std::string& body = runs[start + k].papx;
        const size_t e = 4 * (r + 1) + (para ? 7 : 1) * k;
        if (body.empty() && !para) continue;
        const std::string rec = para ? body : std::string(1, static_cast<char>(body.size())) + body;
        size_t at = (top - rec.size()) & ~size_t{1};
        pg.replace(at, rec.size(), rec);
        top = at;
        pg[e] = static_cast<char>(at / 2);
      }
      pg[511] = static_cast<char>(r);
      out.emplace_back(runs[start].fc0, runs[start + r - 1].fc1);
      s += pg;
    }
    return out;
  }
};

}  // namespace tarvex::test

#endif
