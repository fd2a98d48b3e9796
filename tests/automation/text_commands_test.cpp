// Texts for clients, through both halves: the interactive search of a
// window stepped from match to match and its highlight; counting the
// texts and annotations that hold a pattern, the one match's kind, place
// and text, and replacing the pattern (non-overlapping, left to right)
// with the layer marked modified; a replacement longer than any fixed
// buffer.
#include "../elements/element_fixture.h"
#include "command_fixture.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex22.h"

namespace {

// Builds a page with a vector layer of known texts, then searches, replaces and steps through them
// by command string and by request block. A test calls makeLayer first, since it fills the window,
// layer, element list and ids that the rest uses. Elements are kept in the order they were added,
// with the annotation last, so checks can compare pointers and read the stored text directly.
// Strings for elements are copied into RMM memory with one byte more than their length, and the
// copy relies on RMM_Calloc to leave that byte zero as the terminator.
char* textCommandsRmmCopy(const std::string& s) {
  auto* p = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(s.size() + 1), 1));
  memcpy(p, s.data(), s.size());
  return p;
}

class TextCommands : public CommandTest {
 protected:
  // A one-page document in a window whose page gets a vector layer of the
  // texts (and one annotation of `note` when given), in a row.
  void makeLayer(const std::vector<std::string>& texts, const std::string& note = "") {
    const std::string file = makeDocument("texts.tif", 1);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    void* page = w_->currentPage;
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    void* base = OBJ_GetFirstChild(page);
    // The new layer has no map of its own, so it borrows that of the page's first child. The same
    // map turns the pixel places below into layer coordinates.
    auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, base, 24));
    ASSERT_NE(map, nullptr);
    layer_ = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    ASSERT_NE(layer_, nullptr);
    // Added behind the last undeleted child, so the raster layer stays at position 1, where the
    // search test expects it.
    ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer_), 0);
    DOC_SetViewProperty(nullptr, layer_, 37, reinterpret_cast<intptr_t>(map));
    ASSERT_NE(DOC_NewView(w_, layer_), nullptr);
    EdtDesc* desc = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc, nullptr);
    // One more round runs only when a note is given, and its index lies past the texts, which
    // selects the annotation branch. With three texts the note is round 3 and starts at pixel x =
    // 10 + 20 * 3 = 70.
    for (size_t i = 0; i < texts.size() + (note.empty() ? 0 : 1); ++i) {
      const MplRect pixel{10 + 20 * static_cast<int32_t>(i), 11, 20, 21};
      MplRect work{}, xwork{};
      ASSERT_EQ(MPL_COMPtoWORK(&pixel, &work, map), 0);
      MPL_WORKtoXWORK(&work, &xwork);
      if (i < texts.size()) {
        auto* t = tarvex::test::alloc<TextElement>(ELT_TEXT);
        t->position = {xwork.x0, xwork.y0};
        t->text = textCommandsRmmCopy(texts[i]);
        t->attr.height = Measurement{0, 12.0};
        t->attr.width = Measurement{0, 6.0};
        EEL_CalcObjectMer(nullptr, &t->hdr);
        EEL_AppendObject(desc->root, &t->hdr);
        texts_.push_back(&t->hdr);
      } else {
        auto* a = tarvex::test::alloc<AnnotationElement>(ELT_ANNOTATION);
        a->position = {xwork.x0, xwork.y0};
        a->note = textCommandsRmmCopy(note);
        EEL_CalcObjectMer(nullptr, &a->hdr);
        EEL_AppendObject(desc->root, &a->hdr);
        texts_.push_back(&a->hdr);
      }
    }
    layerId_ = idText(layer_);
    // Worked out only after the layer is in the page, since the count walks the page's children.
    position_ = std::to_string(childPosition());
  }
  uint32_t childPosition() const {
    // Positions start at 1: a layer that is the first child gets 1. If the layer were not among
    // the children, the result would be their number plus one.
    uint32_t n = 1;
    for (void* c = OBJ_GetFirstChild(w_->currentPage); c != nullptr && c != layer_; c = OBJ_GetNextSibling(c)) ++n;
    return n;
  }
  std::string textAt(size_t i) const {
    const ElementRecord* e = texts_[i];
    const char* t = e->type == ELT_TEXT ? reinterpret_cast<const TextElement*>(e)->text
                                        : reinterpret_cast<const AnnotationElement*>(e)->note;
    return t != nullptr ? t : "";
  }
  // A search request block.
  std::vector<unsigned char> searchBlock(uint32_t layer, const std::string& pattern, uint32_t n, uint16_t size) {
    // The pattern starts at 65 and the answer's text at 67, so an answer overwrites part of the
    // pattern. From 67 the block has exactly 64 bytes left, the largest text size it can take.
    auto b = block(static_cast<size_t>(67 + 64));
    put32(b, 45, 0);
    put32(b, 49, layer);
    put32(b, 57, n);
    put16(b, 61, size);
    memcpy(b.data() + 65, pattern.c_str(), pattern.size() + 1);
    return b;
  }

  DocwinData* w_ = nullptr;
  ElsData* layer_ = nullptr;
  std::vector<ElementRecord*> texts_;
  // Command strings name the layer by its position, request blocks by its id.
  std::string layerId_, position_;
};

// A single match is answered with count, kind, rectangle and text, several matches with the count
// alone. Kinds are 9 for a text and 10 for an annotation in command answers, but 12 and 13 in
// request blocks.
TEST_F(TextCommands, SearchCountsAndDescribesOneMatch) {
  makeLayer({"VALVE 12", "PUMP", "VALVE 7"}, "check VALVE seat");
  int32_t code = 1;
  struct Case {
    std::string command;
    int32_t code;
    std::string answer;  // "" for none; a prefix when it ends in '*'
  };
  // The last argument picks the n-th match, and 0 takes them all: VALVE is in three elements and
  // gives "3", while n = 2 gives one full answer. Case counts, so "valve" finds nothing and still
  // succeeds with "0". An unknown window is answered with -8 here, not with the -102 of
  // FindTextMatch.
  const Case cases[] = {
      {"[TextSearch(0," + position_ + ",0,VALVE,0)]", 0, "3"},
      {"[TextSearch(0," + position_ + ",0,PUMP,0)]", 0, "1,9,*"},
      {"[TextSearch(0," + position_ + ",0,seat,0)]", 0, "1,10,*"},
      {"[TextSearch(0," + position_ + ",0,VALVE,2)]", 0, "1,9,*"},
      {"[TextSearch(0," + position_ + ",0,valve,0)]", 0, "0"},
      {"[TextSearch(0," + position_ + ",0,,0)]", -4, ""},
      {"[TextSearch(0,99,0,VALVE,0)]", -8, ""},
      {"[TextSearch(0,1,0,VALVE,0)]", -45, ""},  // the raster layer
      {"[TextSearch(0," + position_ + ",0,VALVE)]", -5, ""},
      {"[TextSearch(424242," + position_ + ",0,VALVE,0)]", -8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    // The rectangle is not fixed in advance, so "1,9,*" compares only the first four characters,
    // "1,9,".
    if (!c.answer.empty() && c.answer.back() == '*')
      EXPECT_EQ(answer.substr(0, c.answer.size() - 1), c.answer.substr(0, c.answer.size() - 1)) << answer;
    else
      EXPECT_EQ(answer, c.answer);
  }
  EXPECT_EQ(execute("[TextSearch(0," + position_ + ",0,VALVE,0)]"), -4) << "no answer place";
  // The one match's text closes the answer; the second VALVE is the 7.
  const std::string second = request("[TextSearch(0," + position_ + ",0,VALVE,2)]", &code);
  // Nine characters are the seven of VALVE 7 and its two quotes.
  EXPECT_EQ(second.substr(second.size() - 9), "\"VALVE 7\"") << second;
  // Its place: a rectangle inside the page.
  long n = 0, left = 0, top = 0, right = 0, bottom = 0;
  unsigned kind = 0;
  ASSERT_EQ(sscanf(second.c_str(), "%ld,%u,%ld,%ld,%ld,%ld,", &n, &kind, &left, &top, &right, &bottom), 6);
  EXPECT_LE(left, right);
  EXPECT_GE(left, 0);
  EXPECT_LE(right, 100000);

  // Request blocks: kinds 12 and 13, the text within the caller's size.
  auto b = searchBlock(idOf(layer_), "PUMP", 0, 64);
  EXPECT_EQ(plain("TextSearch", b), 0);
  // The answer is written over the request: the count replaces the window id at 45, and the kind
  // goes where the layer id began at 49. A block must be filled anew before it is sent again.
  EXPECT_EQ(get32(b, 45), 1u);
  EXPECT_EQ(get16(b, 49), 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 67), "PUMP");
  auto a = searchBlock(idOf(layer_), "seat", 0, 6);
  EXPECT_EQ(plain("TextSearch", a), 0);
  EXPECT_EQ(get16(a, 49), 13);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.data() + 67), "check") << "size - 1 characters";
  auto all = searchBlock(idOf(layer_), "VALVE", 0, 64);
  EXPECT_EQ(plain("TextSearch", all), 0);
  EXPECT_EQ(get32(all, 45), 3u);
  // With several matches there is no single kind to report, so the field is 0.
  EXPECT_EQ(get16(all, 49), 0);
  auto byPosition = searchBlock(static_cast<uint32_t>(childPosition()), "VALVE", 0, 64);
  EXPECT_EQ(plain("TextSearch", byPosition), -45) << "blocks name layers by id";
  // 200 bytes from 67 would pass the end of the 131-byte block.
  auto tooBig = searchBlock(idOf(layer_), "VALVE", 0, 200);
  EXPECT_EQ(plain("TextSearch", tooBig), -4);
  auto noField = searchBlock(idOf(layer_), "VALVE", 0, 0);
  EXPECT_EQ(plain("TextSearch", noField), -4);
}

// The steps build on one another: each replacement works on the texts the one before it left, so
// moving a step changes the results after it.
TEST_F(TextCommands, ReplaceRewritesEveryOccurrence) {
  makeLayer({"AAA", "PUMP", "xAx"}, "A note");
  int32_t code = 1;
  EXPECT_EQ(request("[TextReplace(0," + position_ + ",0,Q,R,0)]", &code), "0");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(textAt(0), "AAA") << "nothing changed";
  // The layer may have no file record, so the check of its modified state below is skipped when
  // this is null.
  auto* file = reinterpret_cast<FileRecord*>(TSL_GetProperty(layer_, 112));
  // The answer counts changed elements, not occurrences: AAA, xAx and "A note" hold five A's and
  // give 3. Text just inserted is not searched again.
  EXPECT_EQ(request("[TextReplace(0," + position_ + ",0,A,BB,0)]", &code), "3");
  EXPECT_EQ(textAt(0), "BBBBBB");
  EXPECT_EQ(textAt(1), "PUMP");
  EXPECT_EQ(textAt(2), "xBBx");
  EXPECT_EQ(textAt(3), "BB note");
  EXPECT_EQ(eel_GetEdtDesc(layer_)->dirty, 1);
  if (file != nullptr) EXPECT_NE(ACL_IsState(file, 2, 0), 0u) << "modified";
  EXPECT_EQ(requestCode("[TextReplace(0," + position_ + ",0,,x,0)]"), -4);
  EXPECT_EQ(requestCode("[TextReplace(0," + position_ + ",0,A,B)]"), -5);

  // A request block: the n-th match only; a text grown past 2047 bytes.
  auto b = block(200);
  put32(b, 49, idOf(layer_));
  // Counts among the matching elements, not among all: PUMP is the second text but the first one
  // with a U.
  put32(b, 57, 1);
  // Pattern and replacement lie one behind the other, each with its terminator: "U" at 65 and
  // "XYZ" at 67. The sixth byte copied is the terminator of "XYZ".
  memcpy(b.data() + 65, "U\0XYZ", 6);
  EXPECT_EQ(plain("TextReplace", b), 0);
  EXPECT_EQ(get32(b, 45), 1u);
  EXPECT_EQ(textAt(1), "PXYZMP");
  const std::string wide(400, 'W');
  auto g = block(600);
  put32(g, 49, idOf(layer_));
  // The first text is now BBBBBB, so six replacements of 400 characters each give 2400.
  memcpy(g.data() + 65, "B", 2);
  memcpy(g.data() + 67, wide.c_str(), wide.size() + 1);
  EXPECT_EQ(plain("TextReplace", g), 0);
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += wide;
  EXPECT_EQ(textAt(0), expected) << "2400 characters";
  put32(g, 45, 0);  // the count replaced the window id
  EXPECT_EQ(plain("TextReplace", g), 0);
  EXPECT_EQ(get32(g, 45), 0u) << "no B left";
  const std::string grown = textAt(3);
  // "BB note" held two B's: 2 * 400 characters and the five of " note".
  EXPECT_EQ(grown.size(), 800u + 5u);
  auto unended = block(70);
  put32(unended, 49, idOf(layer_));
  // The A's fill the block to its last byte, so the pattern has no terminator inside it and the
  // block is refused.
  memset(unended.data() + 65, 'A', 5);
  EXPECT_EQ(plain("TextReplace", unended), -4);
}

// The interactive search of a window: opened, stepped, kept while pattern
// and flags stay, replaced when they change; its highlight switched.
TEST_F(TextCommands, FindTextMatchStepsThroughTheDocument) {
  makeLayer({"VALVE 12", "PUMP", "VALVE 7"});
  // Gives the first element of the current match, or null when the window has no search or the
  // search no current match.
  auto current = [&]() -> ElementRecord* {
    auto* s = static_cast<TextSearchData*>(w_->search);
    return s != nullptr && s->current != nullptr ? s->current->match->matches[0].element : nullptr;
  };
  EXPECT_EQ(execute("[FindTextMatch(0,,1,1)]"), -4) << "no search to go on with";
  EXPECT_EQ(execute("[FindTextMatch(0,NOTHERE,1,1)]"), -104);
  // A pattern without any match leaves no search behind in the window.
  EXPECT_EQ(w_->search, nullptr);
  EXPECT_EQ(execute("[FindTextMatch(0,VALVE,1,1)]"), 0);
  ASSERT_NE(w_->search, nullptr);
  EXPECT_EQ(TSL_SearchGetFlags(w_->search) & 0x3, 0u) << "option 1: case-sensitive";
  EXPECT_EQ(current(), texts_[0]);
  // Kept to show that the next step goes on with this same search object and does not build a new
  // one.
  void* first = w_->search;
  EXPECT_EQ(execute("[FindTextMatch(0,VALVE,1,3)]"), 0);
  EXPECT_EQ(w_->search, first) << "the same search goes on";
  EXPECT_EQ(current(), texts_[2]);
  // Running out of matches does not end the search: the next call still works with an empty
  // pattern and reaches the first text again.
  EXPECT_EQ(execute("[FindTextMatch(0,,1,3)]"), -9) << "no further match";
  EXPECT_EQ(execute("[FindTextMatch(0,,0,2)]"), 0) << "an empty pattern keeps any search";
  EXPECT_EQ(current(), texts_[0]);
  // Direction 4 goes to the last match. It is also the highest value the command takes, as 5 is
  // refused below.
  EXPECT_EQ(execute("[FindTextMatch(0,,0,4)]"), 0);
  EXPECT_EQ(current(), texts_[2]);
  EXPECT_EQ(execute("[FindTextMatch(0,VALVE,1,5)]"), -4);
  EXPECT_EQ(execute("[FindTextMatch(0,VALVE,1)]"), -5);
  EXPECT_EQ(execute("[FindTextMatch(424242,VALVE,1,1)]"), -102);
  EXPECT_EQ(execute("[FindTextMatch(0,valve,0,1)]"), 0);
  ASSERT_NE(w_->search, nullptr);
  // The option is turned round on its way to the flags: option 1 leaves both low bits clear,
  // option 0 sets the lowest.
  EXPECT_EQ(TSL_SearchGetFlags(w_->search) & 0x3, 1u) << "option 0: a new search ignoring case";
  EXPECT_EQ(current(), texts_[0]);

  // The highlight switched off and on.
  EXPECT_EQ(execute("[ShowTextMatch(0,0)]"), 0);
  EXPECT_EQ(static_cast<TextSearchData*>(w_->search)->highlight, 0u);
  auto show = block(64);
  // In the block form the switch is the 16-bit value at 53.
  put16(show, 53, 1);
  EXPECT_EQ(plain("ShowTextMatch", show), 0);
  EXPECT_EQ(static_cast<TextSearchData*>(w_->search)->highlight, 1u);
  EXPECT_EQ(execute("[ShowTextMatch(0)]"), -5);
  EXPECT_EQ(execute("[ShowTextMatch(424242,1)]"), -102);

  // Through a request block: flags 0 (case-sensitive), direction 0 first.
  auto b = block(80);
  // The pattern starts at 55. The direction at 51 stays zero, which starts at the first match, and
  // the changed pattern replaces the "valve" search.
  memcpy(b.data() + 55, "PUMP", 5);
  EXPECT_EQ(plain("FindTextMatch", b), 0);
  EXPECT_EQ(current(), texts_[1]);
  // PUMP occurs once, so there is no other match to move to. Block directions end one lower than
  // the command's: 3 is still accepted, and 4 is refused.
  put16(b, 51, 3);
  EXPECT_EQ(plain("FindTextMatch", b), -9);
  put16(b, 51, 4);
  EXPECT_EQ(plain("FindTextMatch", b), -4);
  auto unended = block(60);
  // The five P's fill bytes 55 to 59, the end of the block, so no terminator is found.
  memset(unended.data() + 55, 'P', 5);
  EXPECT_EQ(plain("FindTextMatch", unended), -4);
}

}  // namespace
