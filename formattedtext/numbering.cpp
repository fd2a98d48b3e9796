// Paragraph numbering: the counters kept per level in the flow state, the
// number texts (decimal, roman, letters and the number words of the
// message table) and the container of text before, number, text after and
// numbering tab that line layout walks in front of a paragraph's own text.
#include <algorithm>
#include <cstdio>

#include "layout.h"
#include "tarvex22.h"

namespace tarvex::etx {

namespace {

// Joins one table entry per decimal digit: 1994 is M, CM, XC, IV. Numbers below 1 have no roman
// form and give an empty text.
std::string roman(int32_t n, bool upper) {
  static const char* const kThousands[] = {"", "M", "MM", "MMM"};
  static const char* const kHundreds[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
  static const char* const kTens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
  static const char* const kUnits[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  if (n < 1) return {};
  std::string out;
  const int32_t thousands = n / 1000;
  if (thousands <= 3) out += kThousands[thousands];  // more thousands are not written
  out += kHundreds[n / 100 % 10];
  out += kTens[n / 10 % 10];
  out += kUnits[n % 10];
  if (!upper)
    for (char& ch : out) ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Counts in base 26 without a zero digit, which is why v is lowered before each division. For 28,
// 27 % 26 gives B, then 0 gives A in front: "AB". So 26 is Z and 27 is AA.
std::string letters(int32_t n, bool upper) {
  if (n < 1) return {};
  std::string out;
  int64_t v = n;
  while (v > 0) {
    --v;
    out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + v % 26));
    v /= 26;
  }
  return out;
}

// The three ranges of number texts, loaded once and cut to 19 characters.
struct NumberWords {
  std::array<std::string, 21> cardinal, ordinal, ordinalText;
  // Each range has 21 texts, for 0 to 20, and the ranges follow each other without a gap: 1584 +
  // 21 = 1605 and 1605 + 21 = 1626. A longer range would run into the next.
  NumberWords() {
    char buffer[64];
    for (int i = 0; i <= 20; ++i) {
      auto load = [&](uint32_t id) {
        MSG_LoadString(id, buffer, 20);
        return std::string(buffer);
      };
      cardinal[static_cast<size_t>(i)] = load(1584 + static_cast<uint32_t>(i));
      ordinal[static_cast<size_t>(i)] = load(1605 + static_cast<uint32_t>(i));
      ordinalText[static_cast<size_t>(i)] = load(1626 + static_cast<uint32_t>(i));
    }
  }
};
const NumberWords& numberWords() {
  static const NumberWords words;
  return words;
}

}  // namespace

// Number words exist for 0 to 20 only; outside that the text is empty, and appendLevelText then
// adds no run. A format word not listed is written as a decimal.
std::string numberText(uint32_t formatWord, int32_t n) {
  switch (formatWord) {
    case CW_pnucrm: return roman(n, true);
    case CW_pnlcrm: return roman(n, false);
    case CW_pnucltr: return letters(n, true);
    case CW_pnlcltr: return letters(n, false);
    case CW_pncard: return n >= 0 && n <= 20 ? numberWords().cardinal[static_cast<size_t>(n)] : std::string();
    case CW_pnord: return n >= 0 && n <= 20 ? numberWords().ordinal[static_cast<size_t>(n)] : std::string();
    case CW_pnordt: return n >= 0 && n <= 20 ? numberWords().ordinalText[static_cast<size_t>(n)] : std::string();
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "%d", n);
      return text;
    }
  }
}

namespace {

// Numbering fields: pnstart, pnindent, pnlvlbody, pnlvlblt, pnlvlcont,
// the number format, (two more of it), pnlvl, pnhang, pnprev, pnsp.
int32_t levelOf(const Numbering* n) {
  // A level of 1 to 9 wins over the two marks, which get 10 and 11; 0 means no level. The result
  // indexes the counters and last texts in the flow state, so these need an entry for 11.
  const int16_t lvl = n->props[8];
  if (lvl >= 1 && lvl <= 9) return lvl;
  if (n->props[3] == CW_pnlvlblt) return 10;
  if (n->props[2] == CW_pnlvlbody) return 11;
  return 0;
}
int32_t indentOf(const Numbering* n) { return n->props[1] == kUnset ? 0 : n->props[1]; }
int32_t startOf(const Numbering* n) { return n->props[0] == kUnset ? 0 : n->props[0]; }
uint32_t formatOf(const Numbering* n) {
  // An unset or unknown format is treated as decimal.
  const int16_t f = n->props[5];
  switch (f) {
    case CW_pncard: case CW_pndec: case CW_pnlcltr: case CW_pnlcrm: case CW_pnord: case CW_pnordt: case CW_pnucltr:
    case CW_pnucrm:
      return static_cast<uint32_t>(f);
    default:
      return CW_pndec;
  }
}

// Appends copies of a container's children.
void appendCopies(Container* to, Container* from) {
  if (from == nullptr) return;
  // The last child's link leads back to the container, so the loop must end at last and not wait
  // for null. Children are copied because an object has one link and can stand in one chain only.
  for (Object* x = from->first; x != nullptr; x = x == from->last ? nullptr : x->link)
    if (Object* c = copy(x)) appendChild(to, c);
}

// Bounds the chain of "previous level" texts (levels 2-9 each add one).
constexpr int kMaxPreviousDepth = 9;

// Writes the previous level's text first, if asked for, then this level's before, number and
// after. With counters 3 and 2 and "." after each, level 2 gives "3.2.". Each level's own setting
// decides whether the chain goes further up.
void appendLevelText(Container* to, Numbering* n, int32_t level, const FlowState& fs, int depth) {
  if (depth < kMaxPreviousDepth && level >= 2 && level <= 9 && n->props[10] != kUnset && n->props[10] != 0) {
    Object* previous = fs.lastText[static_cast<size_t>(level - 1)];
    if (previous != nullptr) appendLevelText(to, static_cast<Numbering*>(previous), level - 1, fs, depth + 1);
  }
  appendCopies(to, n->before.get());
  // Level 10 gets its before and after texts but no number.
  if ((level >= 1 && level <= 9) || level == 11) {
    const std::string text = numberText(formatOf(n), fs.counter[static_cast<size_t>(level)]);
    if (!text.empty() && n->format != nullptr)
      if (TextRun* r = makeRun(text.data(), static_cast<int32_t>(text.size()), n->format)) appendChild(to, r);
  }
  appendCopies(to, n->after.get());
}

Tab* numberingTab(Numbering* n) {
  auto* t = new (std::nothrow) Tab();
  if (t == nullptr) return nullptr;
  // The tab holds its own reference to the format, apart from the numbering's.
  t->format = addRefT(n->format);
  t->position = indentOf(n);
  if (n->props[9] != kUnset) t->flags |= 1;  // pnhang: later lines start there too
  if (t->format != nullptr) t->format->fontHeights(&t->m.ascent, &t->m.descent);
  return t;
}

}  // namespace

// Each call for a numbered level moves its counter, so call it once per paragraph: a second call
// would skip a number. The caller owns the container returned. Null means there is nothing to put
// in front of the text, though the counter may have moved.
Container* numberingContainer(Object* object, FlowState& fs) {
  if (object == nullptr || (object->type != kNumberingText && object->type != kNumbering)) return nullptr;
  auto* n = static_cast<Numbering*>(object);
  // While the flag is clear, the next numbering starts all levels afresh.
  if (!(fs.flags & kNumberingGoesOn)) {
    fs.lastText.fill(nullptr);
    fs.counter.fill(0);
    fs.flags |= kNumberingGoesOn;
  }
  const int32_t level = levelOf(n);
  Container* c = makeContainer();
  if (c == nullptr) return nullptr;
  if (level == 0) {
    // Without a level there is no text, only a tab, and that needs a positive indent.
    if (indentOf(n) <= 0) {
      release(c);
      return nullptr;
    }
  } else {
    auto& counter = fs.counter[static_cast<size_t>(level)];
    // A level already in use counts on and stops at INT16_MAX instead of wrapping; otherwise it
    // begins at its start value. The entry stays the first numbering of the sequence, and deeper
    // levels take their previous text from it.
    if (fs.lastText[static_cast<size_t>(level)] != nullptr) {
      counter = static_cast<int16_t>(std::min<int32_t>(counter + 1, INT16_MAX));
    } else {
      counter = static_cast<int16_t>(startOf(n));
      fs.lastText[static_cast<size_t>(level)] = n;
    }
    // A new item restarts the deeper levels: after 1, 1.1, 1.2 and 2 comes 2.1 again if level 2
    // starts at 1. Levels 10 and 11 leave the others alone.
    if (level <= 9) {
      for (int k = level + 1; k <= 9; ++k) {
        fs.lastText[static_cast<size_t>(k)] = nullptr;
        fs.counter[static_cast<size_t>(k)] = 0;
      }
    }
    appendLevelText(c, n, level, fs, 0);
  }
  if (indentOf(n) > 0)
    if (Tab* t = numberingTab(n)) appendChild(c, t);
  if (c->first == nullptr) {
    release(c);
    return nullptr;
  }
  return c;
}

}  // namespace tarvex::etx
