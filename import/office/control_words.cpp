// The control-word table of the office readers: 707 records built at compile
// time from the sorted keyword list, the keyword lookup of the RTF tokenizer
// (any letter case, binary search) and the id-to-record access every reader
// uses to fill its tokens. The table is constant for the life of the process.
#include <algorithm>
#include <array>
#include <cstring>

#include "tarvex_control_word_list.h"
#include "office.h"
#include "tarvex08.h"

namespace tarvex::efl {
namespace {

// Turns the sorted keyword list into one constant array in which a record's index is also its id,
// and answers lookups with pointers into it. The keyword records are filled by list position, the
// symbols and special tokens by their named ids, all at compile time. Searches run over the source
// list rather than the records, so a position found there must index the same word in the array.
// The static assertions hold that order and the id constants together and stop the build when the
// list drifts from them.
constexpr ControlWord makeRecord(uint32_t kind, uint32_t id, std::string_view keyword, uint32_t destination,
                                 uint16_t defaultParameter, uint32_t property) {
  ControlWord r{};
  r.kind = kind;
  r.id = id;
  for (size_t i = 0; i < keyword.size() && i + 1 < CW_KEYWORD_SIZE; ++i) r.keyword[i] = keyword[i];
  r.destination = destination;
  r.defaultParameter = defaultParameter;
  r.property = property;
  return r;
}

// The array starts zeroed, so an id that no step fills keeps an empty record of kind CWK_NONE.
constexpr std::array<ControlWord, CW_COUNT> buildTable() {
  std::array<ControlWord, CW_COUNT> t{};
  for (uint32_t i = 0; i < CW_KEYWORD_COUNT; ++i) {
    const ControlWordSpec& s = kControlWordList[i];
    t[i] = makeRecord(s.kind, i, s.keyword, s.destination, s.defaultParameter, s.property);
  }
  // 691 stays empty. The control symbols, then the records without keyword.
  constexpr std::string_view kSymbols[] = {"|", "_", "~", "-", ":", "*", "{", "}", "\\", "'"};
  // Relies on the ten symbol ids being consecutive and in the order of kSymbols: "|" gets
  // CW_SYM_BAR and "'" gets CW_SYM_BAR + 9.
  for (uint32_t i = 0; i < 10; ++i) t[CW_SYM_BAR + i] = makeRecord(CWK_SYMBOL, CW_SYM_BAR + i, kSymbols[i], 0, 0, 0);
  t[CW_GROUP_OPEN] = makeRecord(CWK_SYMBOL, CW_GROUP_OPEN, "", 0, 0, 0);
  t[CW_GROUP_CLOSE] = makeRecord(CWK_SYMBOL, CW_GROUP_CLOSE, "", 0, 0, 0);
  t[CW_UNKNOWN] = makeRecord(CWK_SYMBOL, CW_UNKNOWN, "", 0, 0, 0);
  t[CW_UNKNOWN_DEST] = makeRecord(CWK_DESTINATION, CW_UNKNOWN_DEST, "", 1, 0, 0);
  t[CW_TEXT] = makeRecord(CWK_SYMBOL, CW_TEXT, "", 0, 0, 0);
  return t;
}

constexpr std::array<ControlWord, CW_COUNT> kTable = buildTable();

// Byte-wise comparison as unsigned bytes, up to the first NUL.
constexpr int compareKeyword(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An equal neighbour fails as well as a descending one, so no keyword can stand twice and a match
// has one id.
constexpr bool listIsSorted() {
  for (size_t i = 1; i < kControlWordList.size(); ++i)
    if (compareKeyword(kControlWordList[i - 1].keyword, kControlWordList[i].keyword) >= 0) return false;
  return true;
}
constexpr size_t longestKeyword() {
  size_t n = 0;
  for (const auto& s : kControlWordList) n = std::max(n, s.keyword.size());
  return n;
}
constexpr uint32_t highestProperty() {
  uint32_t n = 0;
  for (const auto& s : kControlWordList) n = std::max<uint32_t>(n, s.property);
  return n;
}
// The lookup folds its key to lower case, so a keyword holding a capital could never be matched.
constexpr bool keywordsAreLowerCaseWords() {
  for (const auto& s : kControlWordList) {
    if (s.keyword.empty() || s.keyword[0] < 'a' || s.keyword[0] > 'z') return false;
    for (char c : s.keyword)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}
// The range test depends on CWK_SYMBOL and CWK_SPECIAL being the lowest and highest keyword kinds.
// A slot number on a kind that has no slot is rejected.
constexpr bool kindsFitTheirFields() {
  for (const auto& s : kControlWordList) {
    if (s.kind < CWK_SYMBOL || s.kind > CWK_SPECIAL) return false;
    const bool hasSlot = s.kind == CWK_CHOICE || s.kind == CWK_SLOT || s.kind == CWK_DEST_VALUE;
    if (!hasSlot && s.property != 0) return false;
  }
  return true;
}
// A linear, case-sensitive search for the assertions; a missing word gives CW_UNKNOWN, which lies
// outside the list and must not index it.
constexpr uint32_t idOf(std::string_view keyword) {
  for (uint32_t i = 0; i < kControlWordList.size(); ++i)
    if (kControlWordList[i].keyword == keyword) return i;
  return CW_UNKNOWN;
}

static_assert(listIsSorted(), "the keywords must be in ascending byte order without repeats");
static_assert(longestKeyword() == CW_KEYWORD_MAX && idOf("tarvexclforcedspread") < CW_KEYWORD_COUNT &&
                  kControlWordList[idOf("tarvexclforcedspread")].keyword.size() == CW_KEYWORD_MAX,
              "the longest keyword is tarvexclforcedspread");
static_assert(highestProperty() == 611, "reader-state slots run from 0 to 611");
static_assert(keywordsAreLowerCaseWords() && kindsFitTheirFields());
// Inserting a keyword shifts the id of every later one, so these fixed points catch constants that
// were not renumbered with the list.
static_assert(idOf("ab") == 0 && CW_ab == 0);
static_assert(idOf("par") == 394 && CW_par == 394);
static_assert(idOf("tab") == 565 && CW_tab == 565);
static_assert(idOf("tarvexabstabs") == 566 && CW_tarvexabstabs == 566);
static_assert(idOf("tarvexxlargef") == 631 && CW_tarvexxlargef == 631);
static_assert(idOf("tb") == 632 && CW_tb == 632);
static_assert(idOf("zwnj") == 690 && CW_zwnj == 690 && CW_zwnj + 1 == CW_EMPTY);
// Byte order is not numeric order: '9' is above '1', so the 9 sorts behind the 13.
static_assert(idOf("tarvexftacad9") > idOf("tarvexftacad13"));
static_assert(idOf("rtf") == CW_rtf && idOf("bin") == CW_bin && idOf("page") == CW_page && idOf("fs") == CW_fs);
static_assert(kTable[CW_b].defaultParameter == 1 && kTable[CW_cpg].defaultParameter == 819 &&
              kTable[CW_pgnx].defaultParameter == 720 && kTable[CW_dplinew].defaultParameter == 15);
static_assert(kTable[CW_emspace].defaultParameter == 'm' && kTable[CW_enspace].defaultParameter == 'n');
static_assert(kTable[CW_ql].property == 441 && kTable[CW_tarvexqa].property == 441);
// Its id 0 is also the id of "ab"; only the kind tells the two apart.
static_assert(kTable[CW_EMPTY].kind == CWK_NONE && kTable[CW_EMPTY].id == 0 && kTable[CW_EMPTY].keyword[0] == 0);
static_assert(kTable[CW_UNKNOWN_DEST].kind == CWK_DESTINATION && kTable[CW_UNKNOWN_DEST].destination == 1);

// The lookup copies at most this many keyword characters; a longer word
// cannot be in the table.
constexpr size_t kLookupMax = 27;

}  // namespace

const ControlWord* controlWord(uint32_t id) { return id < CW_COUNT ? &kTable[id] : nullptr; }

// Never answers null: a null, overlong, empty or unlisted keyword gives the CW_UNKNOWN record.
// Control symbols such as "*" also end there, since only the keyword list is searched.
const ControlWord* findControlWord(const char* keyword, size_t length) {
  if (keyword == nullptr || length > kLookupMax) return &kTable[CW_UNKNOWN];
  char lower[kLookupMax + 1];
  for (size_t i = 0; i < length; ++i) {
    const char c = keyword[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[length] = '\0';
  // The key ends at its first NUL, as the records' keywords do.
  const std::string_view key(lower, std::strlen(lower));
  // Both bounds are exclusive, so middle stays a valid index even while low is -1. "PAR" is folded
  // to "par", and the bounds close in on 394.
  int low = -1, high = CW_KEYWORD_COUNT;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    const int c = compareKeyword(key, kControlWordList[static_cast<size_t>(middle)].keyword);
    if (c == 0) return &kTable[static_cast<size_t>(middle)];
    if (c < 0) high = middle;
    else low = middle;
  }
  return &kTable[CW_UNKNOWN];
}

}  // namespace tarvex::efl

extern "C" {

TARVEX_API const ControlWord* efl_RtfGetControlWord(uint32_t id) { return tarvex::efl::controlWord(id); }

TARVEX_API const ControlWord* efl_RtfFindControlWord(const char* keyword, int32_t length) {
  // Tested before the cast, which would turn a negative length into a huge unsigned one.
  if (length < 0) return tarvex::efl::controlWord(CW_UNKNOWN);
  return tarvex::efl::findControlWord(keyword, static_cast<size_t>(length));
}

}  // extern "C"
