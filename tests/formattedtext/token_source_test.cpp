// The token source: the first token of the first append, flushing, a
// stream read whole and read with delays then walked, delayed objects
// released unwalked, the log level that turns delays off, the process-wide
// limit, and hostile nesting and group balance.
#include <gtest/gtest.h>

#include <cstdio>

#include "etx_tokens.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

// Feeds hand-built token arrays to a token source and checks the objects that come out by walking
// the list from etx_SrcRoot. Tokens go in through repeated appends, and an append of null with
// count 0 is the flush that ends the input. With delays on, part of the input stays with its
// reader until a walk reaches it, so several tests count reader ends and expect exactly one,
// whether the walk or the source's destruction causes it. The constants are the object type
// numbers expected in those lists.
constexpr int32_t kTokenSourceRun = 43, kPar = 42, kDoc = 38, kField = 13, kSect = 39;

// Each round gives one text run and one paragraph object, and the document's end adds one more, so
// n paragraphs make 2n + 1 objects; the size checks below count on this.
Toks paragraphs(int n) {
  Toks t = doc();
  for (int i = 0; i < n; ++i) t.t("line " + std::to_string(i)).w(CW_par);
  return t.close();
}

TEST(EtxSource, FirstTokenOfFirstAppendIsNeverDispatched) {
  TokenSource* s = ETX_SrcCreate(nullptr);
  ASSERT_NE(s, nullptr);
  Toks one = Toks().t("dropped");
  // The dropped token still reports success; only the missing text shows that it was not
  // dispatched.
  EXPECT_EQ(ETX_SrcAppendTokens(s, one.v.data(), 1), 0);
  Toks rest = Toks().t("kept").w(CW_par);
  EXPECT_EQ(ETX_SrcAppendTokens(s, rest.v.data(), static_cast<int32_t>(rest.v.size())), 0);
  EXPECT_EQ(ETX_SrcAppendTokens(s, nullptr, 0), 0);
  EXPECT_EQ(text(etx_SrcRoot(s)), "kept\r\n");
  ETX_SrcDestroy(s);
}

TEST(EtxSource, OneTokenToANewSourceDispatchesNothing) {
  // The only token is also the first of the first append, so no run for "x" may appear.
  TokenSource* s = build(Toks().t("x"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(types(etx_SrcRoot(s)), std::vector<int32_t>{kDoc});  // the flush closes the document
  ETX_SrcDestroy(s);
}

TEST(EtxSource, AppendAfterTheReadersAreDoneIsRefused) {
  TokenSource* s = ETX_SrcCreate(nullptr);
  Toks t = doc().t("a").close().close().close();  // more closes than opens
  EXPECT_EQ(ETX_SrcAppendTokens(s, t.v.data(), static_cast<int32_t>(t.v.size())), 0);
  Toks more = Toks().t("b");
  // The surplus closes have ended the last reader, so nothing is left to take a token and the
  // append returns -1.
  EXPECT_EQ(ETX_SrcAppendTokens(s, more.v.data(), 1), -1);
  EXPECT_EQ(text(etx_SrcRoot(s)), "a");
  ETX_SrcDestroy(s);
}

TEST(EtxSource, FlushClosesEveryOpenReader) {
  // A field with its instruction open: body, field and body readers.
  Toks t = doc().t("x").open().w(CW_field).open().w(CW_fldrslt).t("result");
  TokenSource* s = ETX_SrcCreate(nullptr);
  ETX_SrcAppendTokens(s, t.v.data(), static_cast<int32_t>(t.v.size()));
  EXPECT_EQ(ETX_SrcAppendTokens(s, nullptr, 0), 0);
  EXPECT_EQ(types(etx_SrcRoot(s)).back(), kDoc);
  // The instruction group is open but empty and adds no text, so the result follows directly on
  // "x".
  EXPECT_EQ(text(etx_SrcRoot(s)), "xresult");
  Toks more = Toks().t("b");
  EXPECT_EQ(ETX_SrcAppendTokens(s, more.v.data(), 1), -1);
  ETX_SrcDestroy(s);
}

TEST(EtxSource, ReadWholeAndReadWithDelaysGiveTheSameTree) {
  const Toks all = paragraphs(3000);
  // The second argument turns delays on, and the third receives the count of reader ends.
  TokenSource* whole = drive(batchesOf(all, 100), false, nullptr);
  int destroyed = 0;
  TokenSource* delayed = drive(batchesOf(all, 100), true, &destroyed);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(delayed, nullptr);
  EXPECT_EQ(ETX_SrcQueryDelay(whole), nullptr);
  EXPECT_NE(ETX_SrcQueryDelay(delayed), nullptr);
  // Before the walk only the first part is there.
  const std::vector<int32_t> raw = types(etx_SrcRoot(delayed), false);
  // The raw listing does not read delayed parts. The bound is loose: it only has to lie well below
  // the full 6001 objects.
  EXPECT_LT(raw.size(), 2000u);
  EXPECT_EQ(destroyed, 0);
  const std::vector<int32_t> a = types(etx_SrcRoot(whole));
  const std::vector<int32_t> b = types(etx_SrcRoot(delayed));
  // 3000 runs, 3000 paragraphs and the document object.
  EXPECT_EQ(a.size(), 6001u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(text(etx_SrcRoot(whole)), text(etx_SrcRoot(delayed)));
  EXPECT_EQ(destroyed, 1);  // the reader ended once, when the walk read its end
  EXPECT_EQ(ETX_SrcQueryDelay(delayed), nullptr);
  ETX_SrcDestroy(whole);
  ETX_SrcDestroy(delayed);
  // The walk has already ended the reader, so destroying the source must not end it a second time.
  EXPECT_EQ(destroyed, 1);
}

TEST(EtxSource, DelayedObjectsReleasedUnwalkedEndTheReaderOnce) {
  struct Case {
    int paragraphs;
    size_t batch;
    int walkSteps;
  };
  // The odd batch sizes 7 and 499 put some batch edges between a text and its paragraph mark. The
  // walks of 1500 and 2500 steps stop well short of the 6001 and 10001 objects, so the reader is
  // still in use when the source goes.
  for (const Case& c : {Case{3000, 100, 0}, Case{3000, 7, 0}, Case{3000, 100, 1500}, Case{5000, 499, 2500}}) {
    int destroyed = 0;
    TokenSource* s = drive(batchesOf(paragraphs(c.paragraphs), c.batch), true, &destroyed);
    ASSERT_NE(ETX_SrcQueryDelay(s), nullptr);
    void* o = etx_SrcRoot(s);
    // Stepping may read further delayed parts, but never as far as the reader's end, which the
    // count of 0 below confirms.
    for (int i = 0; i < c.walkSteps && o != nullptr; ++i) o = etx_ObjNext(o);
    EXPECT_EQ(destroyed, 0) << c.paragraphs << " " << c.batch;
    ETX_SrcDestroy(s);
    EXPECT_EQ(destroyed, 1) << c.paragraphs << " " << c.batch;
  }
}

TEST(EtxSource, SectionBreaksSplitWheneverPermitted) {
  Toks t = doc();
  for (int i = 0; i < 4; ++i) t.t("s" + std::to_string(i)).w(CW_sect);
  t.close();
  int destroyed = 0;
  // The document holds only a handful of tokens, so the pending delay asserted next comes from the
  // section breaks and not from the amount of input.
  TokenSource* s = drive(batchesOf(t, 3), true, &destroyed);
  ASSERT_NE(ETX_SrcQueryDelay(s), nullptr);
  // This walk reads all the delayed parts; the section breaks add nothing to the text.
  EXPECT_EQ(text(etx_SrcRoot(s)), "s0s1s2s3");
  const std::vector<int32_t> ty = types(etx_SrcRoot(s));
  EXPECT_EQ(std::count(ty.begin(), ty.end(), kSect), 4);
  EXPECT_EQ(ty.back(), kDoc);
  EXPECT_EQ(destroyed, 1);
  ETX_SrcDestroy(s);
}

// One batch with many section breaks splits at each: every delayed object
// made while the one before it is read holds the rest of the batch, with
// the texts and picture data behind the later breaks intact.
TEST(EtxSource, ManyBreaksInOneBatchReadBackTheSame) {
  Toks t = doc();
  for (int i = 0; i < 300; ++i) {
    // Numbering from 100 keeps three digits up to 399, so each picture holds exactly 6 bytes, such
    // as "p100xy", and its data tells which section it came from.
    t.t("s" + std::to_string(i)).open().w(CW_pict).bin(6, "p" + std::to_string(100 + i) + "xy").close().w(CW_sect);
  }
  t.close();
  // A batch size equal to the token count puts the whole document in one append.
  TokenSource* whole = drive(batchesOf(t, t.v.size()), false, nullptr);
  int destroyed = 0;
  TokenSource* delayed = drive(batchesOf(t, t.v.size()), true, &destroyed);
  ASSERT_NE(ETX_SrcQueryDelay(delayed), nullptr);
  EXPECT_EQ(types(etx_SrcRoot(whole)), types(etx_SrcRoot(delayed)));
  EXPECT_EQ(text(etx_SrcRoot(whole)), text(etx_SrcRoot(delayed)));
  const std::vector<void*> pictures = objectsOf(etx_SrcRoot(delayed), 25);
  ASSERT_EQ(pictures.size(), 300u);
  // Steps of 37 sample nine pictures, from 0 to 296, spread over the early and late breaks.
  for (size_t i = 0; i < pictures.size(); i += 37) {
    uint8_t data[8] = {};
    // The buffer is larger than the data, so a result of 6 is the picture's own length and not the
    // buffer's.
    ASSERT_EQ(etx_PictureData(pictures[i], data, 8), 6) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "p" + std::to_string(100 + i) + "xy") << i;
  }
  EXPECT_EQ(destroyed, 1);
  ETX_SrcDestroy(whole);
  ETX_SrcDestroy(delayed);
}

// Objects come from the document's pool: one still referenced keeps it
// alive after the source is gone, and its text is intact.
TEST(EtxSource, ObjectsOutliveTheirSourceWhileReferenced) {
  TokenSource* s = build(doc().t("kept text").w(CW_par).t("more").close());
  void* run = objectsOf(etx_SrcRoot(s), kTokenSourceRun).at(0);
  void* par = objectsOf(etx_SrcRoot(s), kPar).at(0);
  // The references must be taken before the source is destroyed, since that gives up the source's
  // own.
  ETX_ObjClone(run);
  ETX_ObjClone(par);
  ETX_SrcDestroy(s);
  // Only the test's reference is left, so the ETX_ObjDestroy below is the final release.
  EXPECT_EQ(etx_ObjRefCount(run), 1);
  EXPECT_EQ(text(run), "kept text");
  EXPECT_EQ(etx_ObjType(par), kPar);
  ETX_ObjDestroy(run);
  ETX_ObjDestroy(par);
}

#if defined(__SANITIZE_ADDRESS__)
// Compilers announce AddressSanitizer either by this macro or through __has_feature. The second
// check is nested because a preprocessor without __has_feature cannot parse a call to it, even
// behind a defined() test.
#define ETX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ETX_TEST_ASAN 1
#endif
#endif

// A released pooled object is still reported when used, while the pool
// lives on for another object.
TEST(EtxSource, UseOfAReleasedObjectIsReported) {
#ifndef ETX_TEST_ASAN
  TARVEX_SKIP_MISSING("AddressSanitizer (a build with TARVEX_SANITIZE=ON)");
#else
  // The threadsafe style runs the dying statement in a freshly started test process instead of a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The cloned paragraph keeps the pool's memory allocated, so the read of the released run has to
  // be caught as poisoned memory and not as freed heap.
  EXPECT_DEATH(
      {
        TokenSource* s = build(doc().t("gone").w(CW_par).close());
        void* run = objectsOf(etx_SrcRoot(s), kTokenSourceRun).at(0);
        ETX_ObjClone(objectsOf(etx_SrcRoot(s), kPar).at(0));
        ETX_SrcDestroy(s);
        std::fprintf(stderr, "%d\n", etx_ObjType(run));
      },
      "use-after-poison");
#endif
}

TEST(EtxSource, LogLevelMinusOneReadsInOneGo) {
  LogLevel quiet(-1);
  ASSERT_TRUE(quiet.ok()) << "the system preferences";
  int destroyed = 0;
  TokenSource* s = drive(batchesOf(paragraphs(10000), 200), true, &destroyed);
  EXPECT_EQ(ETX_SrcQueryDelay(s), nullptr);
  // The raw listing already holds all 2 * 10000 + 1 objects, so nothing was left for a walk to
  // read.
  EXPECT_EQ(types(etx_SrcRoot(s), false).size(), 20001u);
  EXPECT_EQ(destroyed, 1);
  ETX_SrcDestroy(s);
}

TEST(EtxSource, LimitedSourcesKeepAtMostFourDelaysPending) {
  std::vector<TokenSource*> sources;
  // Sized once before the loop, because the readers keep pointers to its elements and a
  // reallocation would leave them dangling.
  std::vector<int> destroyed(6, 0);
  for (int i = 0; i < 6; ++i) {
    TokenSource* s = ETX_SrcCreate(nullptr);
    ETX_SrcLimitDelays(s);
    ETX_SrcSetDelayActive(s);
    auto* reader = new TestReader();
    reader->batches = batchesOf(paragraphs(2000), 100);
    reader->destroyed = &destroyed[static_cast<size_t>(i)];
    for (;;) {
      Token* tokens = nullptr;
      int16_t count = 0;
      const int32_t end = TestReader::read(reader, &tokens, &count);
      // An empty batch is not passed on, as a count of 0 with null tokens is the flush.
      if (count > 0) ETX_SrcAppendTokens(s, tokens, count);
      if (DelayObject* d = ETX_SrcQueryDelay(s)) {
        ETX_SrcCreateDelayObjB(TestReader::read, TestReader::destroy, reader, s, d);
        // The delay object now owns the reader; null marks the hand-over so that the code after
        // the loop does not end it too.
        reader = nullptr;
        break;
      }
      // Tested after the append, so tokens delivered together with the end are still used.
      if (end != 0) break;
    }
    // No delay was granted: the input was read whole, and the test itself must flush the source
    // and end the reader.
    if (reader != nullptr) {
      ETX_SrcAppendTokens(s, nullptr, 0);
      TestReader::destroy(reader);
    }
    EXPECT_LE(etx_PendingDelayCount(), 4);
    sources.push_back(s);
  }
  // The first four sources hold one delay each, which leaves none for the last two.
  EXPECT_EQ(etx_PendingDelayCount(), 4);
  EXPECT_EQ(ETX_SrcQueryDelay(sources[4]), nullptr);
  EXPECT_EQ(ETX_SrcQueryDelay(sources[5]), nullptr);
  for (TokenSource* s : sources) ETX_SrcDestroy(s);
  EXPECT_EQ(etx_PendingDelayCount(), 0);
  for (int d : destroyed) EXPECT_EQ(d, 1);
}

TEST(EtxSource, NestingBeyondTheBoundIsSkippedToItsClose) {
  struct Case {
    int depth;
    std::string expected;
  };
  // The bound lies between 998 and 1500 levels. Beyond it the text inside is lost but "after" is
  // kept, so the skipping ends at the matching close. The deep cases exceed one batch of 3000
  // tokens, so the skipping must also carry over from one append to the next.
  for (const Case& c : {Case{10, "beforeinneafter"}, Case{998, "beforeinneafter"}, Case{1500, "beforeafter"},
                        Case{40000, "beforeafter"}}) {
    Toks t = doc().t("before");
    for (int i = 0; i < c.depth; ++i) t.open();
    t.t("inne");
    for (int i = 0; i < c.depth; ++i) t.close();
    t.t("after").close();
    TokenSource* s = drive(batchesOf(t, 3000), false, nullptr);
    EXPECT_EQ(text(etx_SrcRoot(s)), c.expected) << c.depth;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxSource, NestingWithoutEndIsFlushed) {
  Toks t = doc().t("x");
  // None of these groups is closed, and they go deeper than the bound tested above.
  for (int i = 0; i < 5000; ++i) t.open().w(CW_b, 1);
  TokenSource* s = build(t);
  EXPECT_EQ(text(etx_SrcRoot(s)), "x");
  EXPECT_EQ(types(etx_SrcRoot(s)).back(), kDoc);
  ETX_SrcDestroy(s);
}

TEST(EtxSource, FieldsAndParagraphsAppearInReadingOrder) {
  // The instruction's text stays out of the walked text, and the field object comes ahead of its
  // result.
  TokenSource* s = build(doc().t("a").w(CW_par).open().w(CW_field).open().w(CW_fldinst).t("UNKNOWN").close()
                             .open().w(CW_fldrslt).t("r").close().close().close());
  const std::vector<int32_t> ty = types(etx_SrcRoot(s));
  ASSERT_GE(ty.size(), 4u);
  EXPECT_EQ(ty[0], kTokenSourceRun);
  EXPECT_EQ(ty[1], kPar);
  EXPECT_EQ(ty[2], kField);
  EXPECT_EQ(text(etx_SrcRoot(s)), "a\r\nr");
  ETX_SrcDestroy(s);
}

}  // namespace
}  // namespace tarvex::test
