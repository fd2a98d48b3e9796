// Searching, replacing and setting the text of a vector layer: the listed
// cases, self-overlapping patterns compared with python3's re.finditer over
// generated texts, replacement spread over pieces, and hostile patterns.
#include <map>
#include <random>
#include <sstream>

#include "editing_fixture.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// Runs searches and replacements on the texts of an editing layer and compares the reported
// positions. A match is a list of pieces, each a byte range in one element, because a match may
// run over line breaks and from one element into the next. EEL_SearchText hands its results to a
// callback that copies them into a vector, which the tests then compare piece by piece. Texts stay
// on the layer within a test, so an earlier text is flagged deleted before the next case searches.
// The replacement tests go the other way and fill a TextMatchList themselves.
struct Piece {
  ElementRecord* element;
  int offset, length;
  bool operator==(const Piece& o) const {
    return element == o.element && offset == o.offset && length == o.length;
  }
};
using Match = std::vector<Piece>;

// Search callback, called with the vector that search() or a test passed as data. It copies the
// pieces out of the list, so the results don't refer to the list afterwards; the element pointers
// still belong to the layer.
void collect(void* data, const TextMatchList* list) {
  Match m;
  for (uint16_t i = 0; i < list->count; ++i)
    m.push_back({list->matches[i].element, list->matches[i].offset, list->matches[i].length});
  static_cast<std::vector<Match>*>(data)->push_back(m);
}

class TextSearch : public EditLayer {
 protected:
  std::vector<Match> search(const char* pattern, uint32_t flags) {
    std::vector<Match> out;
    // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(EEL_SearchText(view_, nullptr, pattern, flags, collect, &out), 0);
    return out;
  }
};

TEST_F(TextSearch, TheListedCases) {
  TextElement* a = text("xab\nab");
  auto two = search("ab", 0);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (Match{{&a->hdr, 1, 2}}));
  // Offsets count bytes from the start of the element, line breaks included: in "xab\nab" the
  // second "ab" starts at 4.
  EXPECT_EQ(two[1], (Match{{&a->hdr, 4, 2}}));
  // Deleted texts are passed over by the search, which keeps this one out of the counts below.
  a->hdr.flags |= ELF_DELETED;

  TextElement* words = text("cab abc (ab)");
  auto whole = search("ab", EEL_SEARCH_WHOLE_WORDS);
  ASSERT_EQ(whole.size(), 1u);
  // The "ab" in "cab" has a letter before it and the one in "abc" a letter after it. Only the one
  // between brackets, at byte 9, is a whole word.
  EXPECT_EQ(whole[0], (Match{{&words->hdr, 9, 2}}));
  words->hdr.flags |= ELF_DELETED;

  TextElement* cases = text("ab Ab aB \xC3\xA4\xC3\x84");
  EXPECT_EQ(search("AB", EEL_SEARCH_IGNORE_CASE).size(), 3u);
  EXPECT_EQ(search("AB", 0).size(), 0u);
  EXPECT_EQ(search("\xC3\x84", EEL_SEARCH_IGNORE_CASE).size(), 1u) << "an umlaut is compared unfolded";
  cases->hdr.flags |= ELF_DELETED;

  TextElement* split = text("a\r\n b");
  auto across = search("a b", 0);
  ASSERT_EQ(across.size(), 1u);
  // The break contributes no character to the match but splits it: "a" is byte 0, bytes 1 and 2
  // are the break, and " b" starts at 3.
  EXPECT_EQ(across[0], (Match{{&split->hdr, 0, 1}, {&split->hdr, 3, 2}}));
  split->hdr.flags |= ELF_DELETED;

  // A partial match falls back as far as needed: "abab" in "abaabab".
  TextElement* kmp = text("abaabab");
  // After "aba" the fourth character is "a" where the pattern wants "b". The search has to resume
  // so that this "a" at offset 3 can begin the match.
  auto fallback = search("abab", 0);
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0], (Match{{&kmp->hdr, 3, 4}}));
  // Typographic quotes separate words.
  kmp->hdr.flags |= ELF_DELETED;
  TextElement* quoted = text("\xE2\x80\x9C" "ab" "\xE2\x80\x9D xab");
  auto q = search("ab", EEL_SEARCH_WHOLE_WORDS);
  ASSERT_EQ(q.size(), 1u);
  // The opening quote takes three bytes, so the word starts at 3; the "ab" in "xab" is no whole
  // word.
  EXPECT_EQ(q[0], (Match{{&quoted->hdr, 3, 2}}));
}

TEST_F(TextSearch, AMatchOverTwentyLinesHasTwentyPieces) {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "x\n";
  TextElement* t = text(s);
  auto m = search(std::string(20, 'x').c_str(), 0);
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].size(), 20u);
  // Each line takes two bytes, so the twentieth piece starts at 19 * 2 = 38.
  EXPECT_EQ(m[0][19], (Piece{&t->hdr, 38, 1}));
}

TEST_F(TextSearch, HostilePatterns) {
  text("abc\xE2\x80");  // UTF-8 cut at the end
  text("\xE2\n\x80\x9C");
  std::vector<Match> out;
  EXPECT_EQ(EEL_SearchText(view_, nullptr, "", 0, collect, &out), -1);
  EXPECT_EQ(EEL_SearchText(view_, nullptr, nullptr, 0, collect, &out), -1);
  const std::string longer(40000, 'a');
  // Too long a pattern is refused like an empty or null one, while the 5000 bytes below are still
  // accepted.
  EXPECT_EQ(EEL_SearchText(view_, nullptr, longer.c_str(), 0, collect, &out), -1);
  const std::string big(5000, 'a');
  EXPECT_EQ(EEL_SearchText(view_, nullptr, big.c_str(), 3, collect, &out), 0);
  EXPECT_EQ(EEL_SearchText(view_, nullptr, "\x80", 3, collect, &out), 0);
  // All the calls above share this vector, so it also shows that the refused patterns reported
  // nothing and that the lone byte 0x80, present in both texts, gave no match with these flags.
  EXPECT_TRUE(out.empty());
}

// Generated texts searched for self-overlapping patterns give the positions
// of python3's re.finditer over the joined lines.
TEST_F(TextSearch, GeneratedTextsMatchPython) {
  TARVEX_REQUIRE_TOOL(kPython);
  TempDir dir("eelsearch");
  // The fixed seed gives the same texts in each run.
  std::mt19937 rng(777);
  const std::string alphabet = "aabbAB ,.\n\r";
  std::vector<TextElement*> elements;
  std::vector<std::pair<TextElement*, std::vector<int>>> joinedIndex;  // position -> joined offset
  std::string joined;
  for (int e = 0; e < 60; ++e) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    TextElement* t = text(s);
    // Maps each byte of the element to its place in the joined text; -1 stays at line breaks,
    // which have none. With 10 characters already joined, "ab\na" gives 10, 11, -1, 12.
    std::vector<int> index(s.size(), -1);
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] != '\r' && s[i] != '\n') {
        index[i] = static_cast<int>(joined.size());
        joined += s[i];
      }
    joinedIndex.push_back({t, index});
  }
  // Filled only after joinedIndex is complete, because it keeps pointers into that vector and
  // further growth could move the entries.
  std::map<ElementRecord*, const std::vector<int>*> lookup;
  for (auto& [t, index] : joinedIndex) lookup[&t->hdr] = &index;
  ASSERT_TRUE(writeFile(dir / "joined.txt", joined));
  // Latin-1 decoding makes one character of each byte, so the printed starts are byte offsets.
  // Folding touches only a to z, and finditer goes on after the end of a match, so "aa" in "aaaa"
  // gives 0 and 2.
  ASSERT_TRUE(writeFile(dir / "find.py", R"(import re, sys
text = open(sys.argv[1], 'rb').read().decode('latin-1')
pat = sys.argv[2]
if sys.argv[3] == '1':
    up = lambda s: ''.join(chr(ord(c) - 32) if 'a' <= c <= 'z' else c for c in s)
    text, pat = up(text), up(pat)
print(' '.join(str(m.start()) for m in re.finditer(re.escape(pat), text)))
)"));
  for (const char* pattern : {"abab", "aab", "aa", "abaab", "a a", "bAb"})
    for (int fold = 0; fold < 2; ++fold) {
      auto matches = search(pattern, fold ? EEL_SEARCH_IGNORE_CASE : 0);
      std::ostringstream got;
      for (size_t i = 0; i < matches.size(); ++i) {
        // The first piece alone gives the start of a match, however many pieces follow.
        const Piece& p = matches[i].front();
        got << (i ? " " : "") << (*lookup[p.element])[static_cast<size_t>(p.offset)];
      }
      ToolRun how;
      const auto r = runTool({kPython, dir / "find.py", dir / "joined.txt", pattern, fold ? "1" : "0"}, how);
      ASSERT_EQ(r.status, 0);
      std::string expected = r.out;
      while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
      EXPECT_EQ(got.str(), expected) << pattern << " fold " << fold;
    }
}

TEST_F(TextSearch, ReplacingSpreadsTheNewTextOverThePieces) {
  // The pieces hold 3 and 2 bytes. Each but the last takes at most its own length and the last
  // takes the rest: "abcdef" splits into "abc" and "def", while "ab" leaves nothing for the second
  // piece, which is just removed.
  struct Case {
    const char* with;
    const char* first;
    const char* second;
  } const cases[] = {{"abcdef", "xabc", "defy"}, {"ab", "xab", "y"}, {"", "x", "y"}, {"abcd", "xabc", "dy"}};
  for (const auto& c : cases) {
    TextElement* a = text("x123");
    TextElement* b = text("45y");
    // Room for one more TextMatch is added because two entries are written.
    TextMatchList* list = static_cast<TextMatchList*>(RMM_Calloc(1, sizeof(TextMatchList) + sizeof(TextMatch)));
    list->count = 2;
    list->matches[0].element = &a->hdr;
    list->matches[0].offset = 1;
    list->matches[0].length = 3;
    list->matches[1].element = &b->hdr;
    list->matches[1].offset = 0;
    list->matches[1].length = 2;
    EEL_ReplaceText(list, c.with, static_cast<int32_t>(std::strlen(c.with)), nullptr);
    EXPECT_STREQ(a->text, c.first) << c.with;
    EXPECT_STREQ(b->text, c.second) << c.with;
    RMM_Free(list);
    a->hdr.flags |= ELF_DELETED;
    b->hdr.flags |= ELF_DELETED;
  }
  // Two pieces of one element: the second moves with the first change.
  TextElement* t = text("a\n b");
  std::vector<Match> found;
  ASSERT_EQ(EEL_SearchText(view_, nullptr, "a b", 0, collect, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  TextMatchList* list = static_cast<TextMatchList*>(RMM_Calloc(1, sizeof(TextMatchList) + sizeof(TextMatch)));
  list->count = 2;
  for (int i = 0; i < 2; ++i) {
    // The callback kept copies only, so the found pieces are put back into the list form that
    // EEL_ReplaceText takes.
    list->matches[i].element = found[0][static_cast<size_t>(i)].element;
    list->matches[i].offset = static_cast<uint16_t>(found[0][static_cast<size_t>(i)].offset);
    list->matches[i].length = static_cast<uint16_t>(found[0][static_cast<size_t>(i)].length);
  }
  EEL_ReplaceText(list, "XYZ", 3, nullptr);
  // "X" replaces the one byte of the first piece, "YZ" the two bytes after the break, and the
  // break itself stays.
  EXPECT_STREQ(t->text, "X\nYZ");
  RMM_Free(list);
}

TEST_F(TextSearch, SettingText) {
  LineElement* l = line(0, 0, 10, 10);
  // A line has no text to set, so the call fails.
  EXPECT_EQ(EEL_SetText(view_, &l->hdr, "x"), -1);
  TextElement* t = text("old");
  EXPECT_EQ(EEL_SetText(view_, &t->hdr, "new text"), 0);
  EXPECT_STREQ(t->text, "new text");
  EXPECT_EQ(desc_->dirty, 1);
  EXPECT_NE(t->hdr.flags & ELF_MODIFIED, 0u);
  auto* a = alloc<AnnotationElement>(ELT_ANNOTATION);
  put(a);
  EXPECT_EQ(EEL_SetText(view_, &a->hdr, nullptr), 0);
  // Null text leaves the annotation with an empty string, not a null pointer.
  EXPECT_STREQ(a->note, "");
}

}  // namespace
