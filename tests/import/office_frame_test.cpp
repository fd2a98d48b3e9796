// The formatted-text frame of the office readers, driven through a stand-in
// engine: synchronous reading of a short document, handing a long one to the
// engine's delay object, the document already held by the engine, failures,
// the temporary file and the memory stream of a deferred RTF source, and the
// layer's format fields. The same cases against the real engine skip until
// it is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "biff_builder.h"
#include "import_fixture.h"
#include "office_tokens.h"
#include "word_builder.h"

namespace tarvex::test {
namespace {

// The stand-in engine: records what the frame asks of it.
struct Fake {
  // The members are static because the hooks are plain function pointers with no context argument.
  // The log therefore outlives a test, and its order is what the tests compare.
  static inline std::vector<std::string> events;
  // Compared with appends on each query: -1 never gives a delay point, 0 gives one from the first
  // query on, and 1 gives one once the first batch has arrived.
  static inline int delayAfterAppends = -1;  // open a delay point after this many appends
  static inline int appends = 0;
  static inline bool exists = false;
  static inline bool failCreate = false;
  static inline bool failElement = false;
  // Follows the set and reset hooks. A batch that arrives while this is false is logged with the
  // prefix "(no delay) ".
  static inline bool delayActive = false;
  static inline std::string watchedFile;       // its existence is noted when the element is made
  static inline EtxReadTokensFunc readTokens = nullptr;
  static inline EtxDestroyFunc destroy = nullptr;
  // Non-null means a deferred read is still waiting and has to be destroyed exactly once. Whoever
  // ends it sets this back to null.
  static inline void* state = nullptr;
  // Only the address of this cell is used, as an opaque handle. The fake never reads through it as
  // a TokenSource.
  static inline int sourceCell = 0;
  static inline int delayCell = 0;

  // Forgets a pending state without destroying it, so a test that calls this midway must first
  // have resolved or released the deferred read.
  static void reset() {
    events.clear();
    delayAfterAppends = -1;
    appends = 0;
    exists = failCreate = failElement = delayActive = false;
    watchedFile.clear();
    readTokens = nullptr;
    destroy = nullptr;
    state = nullptr;
  }
  static TokenSource* source() { return reinterpret_cast<TokenSource*>(&sourceCell); }

  // The call is logged before the failure switch is looked at, so "create" appears in the log even
  // when no source is returned.
  static TokenSource* srcCreate(const MapRecord* map) {
    events.push_back(map != nullptr ? "create" : "create without map");
    return failCreate ? nullptr : source();
  }
  static int32_t srcDestroy(TokenSource*) {
    events.emplace_back("destroy source");
    return 0;
  }
  // Null tokens mean a flush, which is logged but not counted in appends, so it cannot bring the
  // delay point nearer.
  static int32_t append(TokenSource* s, const Token* t, int32_t n) {
    if (s != source()) events.emplace_back("append to another source");
    if (t == nullptr) {
      events.emplace_back("flush");
      return 0;
    }
    // Starts at zero for each batch, so the rendering carries no binary data over from the batch
    // before.
    uint32_t left = 0;
    events.push_back(std::string(delayActive ? "" : "(no delay) ") + render(t, n, left));
    ++appends;
    return 0;
  }
  static TokenSource* set(TokenSource* s) {
    delayActive = true;
    return s;
  }
  // Shares its name with the function that clears the fake. The type of the hook it is assigned to
  // selects this overload.
  static TokenSource* reset(TokenSource* s) {
    delayActive = false;
    return s;
  }
  static TokenSource* limit(TokenSource* s) {
    events.emplace_back("limit delays");
    return s;
  }
  // The condition stays true once it is met. With delayAfterAppends at 1 the answer is null while
  // appends is 0 and the object's address from the first counted batch on.
  static DelayObject* query(TokenSource*) {
    return delayAfterAppends >= 0 && appends >= delayAfterAppends ? reinterpret_cast<DelayObject*>(&delayCell)
                                                                 : nullptr;
  }
  // Keeps the callbacks and the state instead of running them, so the test decides when the delay
  // is resolved or released.
  static TokenSource* handOver(EtxReadTokensFunc r, EtxDestroyFunc d, void* st, TokenSource* s, DelayObject* o) {
    events.emplace_back("hand over");
    readTokens = r;
    destroy = d;
    state = st;
    return s;
  }
  static int32_t queryExists(const FileRecord*) { return exists ? 1 : 0; }
  // Notes whether the temporary file exists at the moment of the call. That places the destruction
  // of the reader's state before or after the making of the element, which the final state of the
  // disk could not show.
  static ElementRecord* element(const FileRecord*, TokenSource* s) {
    std::string e = s == nullptr ? "element without source" : "element";
    if (!watchedFile.empty()) e += std::filesystem::exists(watchedFile) ? " (file kept)" : " (file gone)";
    events.push_back(e);
    if (failElement) return nullptr;
    // The element needs a real allocation because the frame links it into the layer's tree, where
    // the tests find it by its type, 26.
    auto* f = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(26));
    f->mer = Mer{0, 4096, 0, 4096};
    return &f->hdr;
  }
  static ColourTable* palette(void*) { return QEL_CLOR_Alloc(2); }

  // The delay object resolved: batches until the end, then destroy.
  static void resolve() {
    // Mirrors the engine's side of a deferred read: each batch goes through append and so into the
    // same log, until the read function returns non-zero. The state is then destroyed and
    // forgotten, so that TearDown does not destroy it a second time.
    Token* t = nullptr;
    int16_t n = 0;
    while (readTokens(state, &t, &n) == 0) {
      append(source(), t, n);
      n = 0;
    }
    events.emplace_back("flush");
    destroy(state);
    state = nullptr;
  }
};

// Installs the fake's functions as the office hooks for the length of one test, so the readers run
// their own code while the calls to the engine end up in the log.
class OfficeFrame : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    Fake::reset();
    EflOfficeHooks hooks{};
    hooks.srcCreate = Fake::srcCreate;
    hooks.srcDestroy = Fake::srcDestroy;
    hooks.srcAppendTokens = Fake::append;
    hooks.srcSetDelayActive = Fake::set;
    hooks.srcResetDelayActive = Fake::reset;
    hooks.srcQueryDelay = Fake::query;
    hooks.srcLimitDelays = Fake::limit;
    hooks.srcCreateDelayObjB = Fake::handOver;
    hooks.ftxtQueryExists = Fake::queryExists;
    hooks.ftxtCreateEGF = Fake::element;
    hooks.ftxtGetPalette = Fake::palette;
    efl_SetOfficeHooks(&hooks);
  }
  void TearDown() override {
    // A test that stopped early may leave a deferred read behind. It is destroyed while the hooks
    // are still installed and before the base fixture cleans up.
    if (Fake::state != nullptr) Fake::destroy(Fake::state);
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
  // A temporary RTF file of the private folder and its FileSpec.
  FileSpec tempRtf(const std::string& bytes, const char* name = "w4w.rtf") {
    // Also sets the watched file, which Fake::reset clears, so a test that resets the fake must do
    // so before calling this.
    EXPECT_TRUE(writeFile(dir_ / name, bytes));
    FileSpec spec{};
    FLR_SplitPath((dir_ / name).c_str(), spec.directory, spec.name);
    Fake::watchedFile = dir_ / name;
    return spec;
  }
  int32_t readRtf(ElsData* layer, Stream* s, const FileSpec* temp) {
    return EFL_ReadRTFFile(layer, nullptr, s, temp, nullptr);
  }
};

TEST_F(OfficeFrame, ShortDocumentIsReadWholeAndItsStateDestroyedFirst) {
  ElsData* layer = newLayer();
  ASSERT_NE(layer, nullptr);
  // The temporary file stands for the state: the stream is a copy in memory.
  FileSpec temp = tempRtf("{\\rtf1 Hello\\par}");
  Stream* s = memoryStream("{\\rtf1 Hello\\par}");
  EXPECT_EQ(readRtf(layer, s, &temp), 0);
  FLR_Close(s);
  // A single batch holds the whole group. "(file gone)" shows that the state and its file went
  // before the element was made, and the missing prefix shows that delays were allowed during the
  // append.
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "{ rtf:1 'Hello' par }", "flush", "element (file gone)"}));
  EXPECT_EQ(desc(layer)->formatCode1, EFC_RTF);
  EXPECT_EQ(desc(layer)->formatCode2, EFC_RTF);
  ASSERT_EQ(children(desc(layer)->root).size(), 1u);
  EXPECT_EQ(children(desc(layer)->root)[0]->type, 26);
  EXPECT_NE(layer->palette, nullptr);
}

// With a delay point after one batch the log is create, first batch, hand over, element: four
// events and no flush, because the document is not finished yet.
TEST_F(OfficeFrame, LongDocumentDefersTheRest) {
  ElsData* layer = newLayer();
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 3000; ++i) rtf += "line\\par ";
  rtf += "}";
  FileSpec temp = tempRtf(rtf);
  Fake::delayAfterAppends = 1;
  Stream* s = openRead("w4w.rtf");
  EXPECT_EQ(readRtf(layer, s, &temp), 0);
  // The caller's stream is closed before the rest is read, so the deferred state must be able to
  // go on without it.
  FLR_Close(s);
  ASSERT_EQ(Fake::events.size(), 4u);
  EXPECT_EQ(Fake::events[0], "create");
  EXPECT_EQ(Fake::events[2], "hand over");
  EXPECT_EQ(Fake::events[3], "element (file kept)");
  ASSERT_NE(Fake::state, nullptr);
  EXPECT_TRUE(std::filesystem::exists(Fake::watchedFile));
  // Resolved later: the rest arrives and the temporary file goes with the state.
  Fake::resolve();
  EXPECT_EQ(Fake::events.back(), "flush");
  // The four events from the read, at least two more batches and the flush make seven, so the
  // remainder took more than one batch.
  EXPECT_GE(Fake::events.size(), 7u);
  EXPECT_FALSE(std::filesystem::exists(Fake::watchedFile));
  EXPECT_EQ(desc(layer)->formatCode1, EFC_RTF);
}

// A threshold of 0 makes the first query return a delay point, so even this tiny document is
// deferred.
TEST_F(OfficeFrame, ReleasedBeforeResolvedDestroysOnce) {
  ElsData* layer = newLayer();
  FileSpec temp = tempRtf("{\\rtf1 a\\par b\\par}");
  Fake::delayAfterAppends = 0;
  Stream* s = openRead("w4w.rtf");
  EXPECT_EQ(readRtf(layer, s, &temp), 0);
  FLR_Close(s);
  ASSERT_NE(Fake::state, nullptr);
  // The delay object released: destroy through read tokens with no output.
  int16_t n = 0;
  // A null token pointer asks the read function to destroy its state instead of filling a batch.
  // The state is cleared next because a second destroy in TearDown would act on freed memory.
  EXPECT_EQ(Fake::readTokens(Fake::state, nullptr, &n), 0);
  Fake::state = nullptr;
  EXPECT_FALSE(std::filesystem::exists(Fake::watchedFile));
}

TEST_F(OfficeFrame, DeferredMemoryStreamStaysReadable) {
  // A banner: RTF in memory, the caller's handle closed when the call returns.
  ElsData* layer = newLayer();
  std::string banner = "{\\rtf1 ";
  for (int i = 0; i < 3000; ++i) banner += "Banner\\par ";
  banner += "}";
  Fake::delayAfterAppends = 1;
  Stream* s = memoryStream(banner);
  EXPECT_EQ(readRtf(layer, s, nullptr), 0);
  FLR_Close(s);
  // Overwrites the caller's bytes before the rest is read. A state that still pointed into this
  // string would find only '#' and the count below would fall short.
  banner.assign(banner.size(), '#');
  Fake::resolve();
  size_t texts = 0;
  for (const std::string& e : Fake::events)
    for (size_t p = e.find("'Banner'"); p != std::string::npos; p = e.find("'Banner'", p + 1)) ++texts;
  // Counts over the first batch and the deferred ones together, so a line lost or repeated where
  // the read was handed over would change the total.
  EXPECT_EQ(texts, 3000u);
}

TEST_F(OfficeFrame, DocumentHeldByTheEngineReadsNoToken) {
  ElsData* layer = newLayer();
  Fake::exists = true;
  Stream* s = memoryStream("{\\rtf1 a}");
  EXPECT_EQ(readRtf(layer, s, nullptr), 0);
  FLR_Close(s);
  // The list has no "create": the frame asks whether the document exists before it makes a source,
  // and then passes a null source to the element call. The format code is set all the same.
  EXPECT_EQ(Fake::events, std::vector<std::string>{"element without source"});
  EXPECT_EQ(desc(layer)->formatCode1, EFC_RTF);
}

TEST_F(OfficeFrame, Failures) {
  // No token source: -6405, the old palette gone.
  ElsData* layer = newLayer();
  layer->palette = QEL_CLOR_Alloc(2);
  Fake::failCreate = true;
  Stream* s = memoryStream("{\\rtf1 a}");
  EXPECT_EQ(readRtf(layer, s, nullptr), EFL_ERR_UNKNOWN);
  EXPECT_EQ(layer->palette, nullptr);
  // No element: the source is destroyed.
  Fake::reset();
  Fake::failElement = true;
  // The stream is used again after the first failure, so it goes back to the start to give the
  // second read the same input.
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  EXPECT_EQ(readRtf(layer, s, nullptr), EFL_ERR_UNKNOWN);
  // The source was already made when the element failed, and no element took it over, so the frame
  // has to destroy it itself. The format code stays 0 on this path.
  EXPECT_EQ(Fake::events.back(), "destroy source");
  EXPECT_EQ(desc(layer)->formatCode1, 0);
  // A file the reader refuses: an empty element.
  Fake::reset();
  Stream* t = memoryStream("no rtf");
  EXPECT_EQ(readRtf(layer, t, nullptr), 0);
  // Refused input still returns 0: the source is made and given to the element, but no batch and
  // no flush comes between.
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "element"}));
  FLR_Close(t);
  FLR_Close(s);
}

TEST_F(OfficeFrame, PlainTextThroughTheFrame) {
  ElsData* layer = newLayer();
  Stream* s = memoryStream("abc\r\n");
  EXPECT_EQ(EFL_ReadASCIIFile(layer, nullptr, s), 0);
  FLR_Close(s);
  // The plain text is wrapped as RTF in three batches: the opening, the line and the closing
  // brace. The CR LF pair gives one par, not two.
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "{ rtf:1", "'abc' par", "}", "flush", "element"}));
  EXPECT_EQ(desc(layer)->formatCode1, EFC_ASCII);
  EXPECT_EQ(desc(layer)->formatCode2, EFC_ASCII);
}

TEST_F(OfficeFrame, TemplateBatchesAllowNoDelayPoint) {
  auto* prefs = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  ASSERT_NE(prefs, nullptr);
  // The defaults are shared with the rest of the program, so the template path is saved here and
  // put back before the results are compared.
  const std::string saved = prefs->asciiTemplate;
  ASSERT_TRUE(writeFile(dir_ / "template.rtf", "{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}}}"));
  std::snprintf(prefs->asciiTemplate, sizeof prefs->asciiTemplate, "%s", (dir_ / "template.rtf").c_str());
  ElsData* layer = newLayer();
  Stream* s = memoryStream("x\n");
  EXPECT_EQ(EFL_ReadASCIIFile(layer, nullptr, s), 0);
  FLR_Close(s);
  std::snprintf(prefs->asciiTemplate, sizeof prefs->asciiTemplate, "%s", saved.c_str());
  // The template's outer closing brace is held back: its batch ends with the braces of the font
  // and the font table, the text follows inside the still open group, and the last batch closes
  // it. Only the template's batch carries the prefix, since delays are switched on after it.
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "(no delay) { rtf:1 deff:0 { fonttbl { f:0 'Arial;' } }",
                                                    "'x' par", "}", "flush", "element"}));
}

// ---- the real engine ----


// The Word and Excel sources close their outer group only when the document
// was read without a delay; on the delayed road the engine closes it.
std::string joined(const std::vector<std::string>& events, size_t from) {
  // Drops the events that are not tokens and joins the batches with a space, the separator render
  // uses inside a batch. Two reads that split the same tokens differently thus give equal strings.
  // Starting from 1 leaves out "create".
  std::string out;
  for (size_t k = from; k < events.size(); ++k) {
    // The rfind from position 0 is a test for a prefix, so "element (file gone)" and "element
    // without source" are left out as well.
    if (events[k] == "flush" || events[k] == "hand over" || events[k] == "limit delays" ||
        events[k].rfind("element", 0) == 0)
      continue;
    out += (out.empty() ? "" : " ") + events[k];
  }
  return out;
}

// 400 paragraphs, each ended by a carriage return, give the Word reader enough text to still have
// some left at a delay point after the first batch.
std::string longWordDocument() {
  WordBuilder w;
  for (int k = 0; k < 400; ++k) w.mainText += "Line " + std::to_string(k) + "\r";
  return w.build();
}

// One sheet of 300 rows with a single label each, which leaves the Excel reader rows to defer
// after its first batch.
std::string longWorkbook() {
  Biff b;
  b.globals({0});
  b.bof(16);
  for (uint16_t r = 0; r < 300; ++r) b.row(r).label(r, 0, 0, "cell " + std::to_string(r));
  b.dbcell().eof();
  return b.bytes;
}

// Reads each document twice, first whole and then with a delay after one batch, and compares the
// token strings. The delayed one must equal the whole one except for the final " }".
TEST_F(OfficeFrame, WordAndExcelCloseTheirGroupOnlyWithoutADelay) {
  const struct {
    const char* name;
    std::string bytes;
    int32_t (*read)(void*, void**, Stream*);
    int32_t code;
  } cases[] = {{"word", longWordDocument(), EFL_ReadWrdFile, EFC_WORD6},
               {"excel", longWorkbook(), efl_ReadExcelFile, EFC_EXCEL}};
  for (const auto& c : cases) {
    // Needed in each round: the round before leaves delayAfterAppends at 1 and a count in appends,
    // which would turn the synchronous read into a deferred one.
    Fake::reset();
    ElsData* whole = newLayer();
    Stream* s = memoryStream(c.bytes);
    EXPECT_EQ(c.read(whole, nullptr, s), 0) << c.name;
    FLR_Close(s);
    EXPECT_EQ(desc(whole)->formatCode1, c.code);
    EXPECT_EQ(desc(whole)->formatCode2, c.code);
    const std::string synchronous = joined(Fake::events, 1);
    // Guards the substr below, whose start position would wrap around for a string shorter than
    // two characters.
    ASSERT_GT(synchronous.size(), 2u);
    EXPECT_EQ(synchronous.substr(synchronous.size() - 2), " }") << c.name;

    Fake::reset();
    Fake::delayAfterAppends = 1;
    ElsData* later = newLayer();
    s = memoryStream(c.bytes);
    EXPECT_EQ(c.read(later, nullptr, s), 0) << c.name;
    FLR_Close(s);
    ASSERT_NE(Fake::state, nullptr) << c.name;
    Fake::resolve();
    // Adding the brace by hand makes the strings equal only if the delayed read delivered every
    // other token once, in order, and left the outer group open.
    EXPECT_EQ(joined(Fake::events, 1) + " }", synchronous) << c.name;
  }
}

// The sheet's BOF carries 0x0400 as its version. The read fails after the source is made, so the
// source is destroyed and no element is asked for, yet the layer keeps a palette with room for 256
// colours.
TEST_F(OfficeFrame, ExcelOfAnotherVersionFailsWithANewPalette) {
  Biff b;
  b.globals({0}).bof(16, 0x0400).eof();
  ElsData* layer = newLayer();
  Stream* s = memoryStream(b.bytes);
  EXPECT_EQ(efl_ReadExcelFile(layer, nullptr, s), -6405);
  FLR_Close(s);
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "limit delays", "destroy source"}));
  ASSERT_NE(layer->palette, nullptr);
  EXPECT_EQ(layer->palette->capacity, 256);
  EXPECT_TRUE(children(desc(layer)->root).empty());
}

TEST_F(OfficeFrame, AWordStreamTooShortMakesAnEmptyElement) {
  ElsData* layer = newLayer();
  Stream* s = memoryStream(std::string(100, '\0'));
  EXPECT_EQ(EFL_ReadWrdFile(layer, nullptr, s), 0);
  FLR_Close(s);
  // 100 zero bytes are no error to the caller: the status is 0, and the element gets a source that
  // received neither a batch nor a flush.
  EXPECT_EQ(Fake::events, (std::vector<std::string>{"create", "limit delays", "element"}));
}

// Sets no hooks, so the readers reach the engine itself. SetUp first makes one source and one
// element as a probe; a fatal failure there keeps the test body from running.
class OfficeFrameEngine : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    TokenSource* probe = ETX_SrcCreate(nullptr);
    ASSERT_NE(probe, nullptr) << "a token source";
    // The element comes from the layout half of the engine.
    ETX_SrcAppendTokens(probe, nullptr, 0);
    FileRecord record{};
    ElementRecord* element = ETX_FtxtCreateEGF(&record, probe);
    // Without an element nobody else owns the probe, so it is destroyed before the assertion
    // leaves SetUp.
    if (element == nullptr) ETX_SrcDestroy(probe);
    ASSERT_NE(element, nullptr) << "the layout's element";
    EEL_DestroyObject(element);  // the element owns the source
  }
};

TEST_F(OfficeFrameEngine, ShortDocumentReadWhole) {
  ASSERT_TRUE(writeFile(dir_ / "short.rtf", "{\\rtf1 Hello\\par}"));
  // The reader's temporary file (a converter's copy) is not the stream the
  // caller still holds open: that one could not be deleted while open.
  ASSERT_TRUE(writeFile(dir_ / "short.tmp", "copy"));
  FileSpec temp{};
  FLR_SplitPath((dir_ / "short.tmp").c_str(), temp.directory, temp.name);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "short.rtf");
  Stream* s = openRead("short.rtf");
  EXPECT_EQ(EFL_ReadRTFFile(layer, nullptr, s, &temp, nullptr), 0);
  FLR_Close(s);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "short.tmp"));  // the state is gone with its file
  EXPECT_TRUE(std::filesystem::exists(dir_ / "short.rtf"));
  ASSERT_EQ(children(desc(layer)->root).size(), 1u);
  EXPECT_EQ(children(desc(layer)->root)[0]->type, 26);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_RTF);
  EXPECT_EQ(desc(layer)->formatCode2, EFC_RTF);
}

// Here the temporary file is the very file being read, so its presence on disk shows whether the
// deferred state is still alive.
TEST_F(OfficeFrameEngine, LongDocumentDefersUntilReleased) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 5000; ++i) rtf += "line\\par ";
  ASSERT_TRUE(writeFile(dir_ / "long.rtf", rtf + "}"));
  FileSpec temp{};
  FLR_SplitPath((dir_ / "long.rtf").c_str(), temp.directory, temp.name);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "long.rtf");
  Stream* s = openRead("long.rtf");
  EXPECT_EQ(EFL_ReadRTFFile(layer, nullptr, s, &temp, nullptr), 0);
  FLR_Close(s);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "long.rtf"));  // the rest is read on demand
  // A second layer on the same file takes the engine's document.
  ElsData* second = newLayer(DOC_LAYER_EDIT, "long.rtf");
  Stream* again = memoryStream("{\\rtf1 other}");
  EXPECT_EQ(EFL_ReadRTFFile(second, nullptr, again, nullptr, nullptr), 0);
  FLR_Close(again);
  EXPECT_EQ(desc(second)->formatCode1, EFC_RTF);
  // Released before it was resolved: the state is destroyed once.
  for (void* o : owned_) OBJ_DestroyObject(o);
  // The objects were destroyed just above. Emptying the list keeps them from being destroyed again
  // when the fixture is torn down.
  owned_.clear();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "long.rtf"));
}


// Whether the engine defers either document is left open. The checks hold on both roads: status 0,
// exactly one child of type 26 under the root, and both format fields set.
TEST_F(OfficeFrameEngine, WordAndExcelBecomeOneFormattedTextElement) {
  const struct {
    const char* name;
    std::string bytes;
    int32_t (*read)(void*, void**, Stream*);
    int32_t code;
  } cases[] = {{"doc.doc", longWordDocument(), EFL_ReadWrdFile, EFC_WORD6},
               {"book.xls", longWorkbook(), efl_ReadExcelFile, EFC_EXCEL}};
  for (const auto& c : cases) {
    ElsData* layer = newLayer(DOC_LAYER_EDIT, c.name);
    Stream* s = memoryStream(c.bytes);
    EXPECT_EQ(c.read(layer, nullptr, s), 0) << c.name;
    FLR_Close(s);
    ASSERT_EQ(children(desc(layer)->root).size(), 1u) << c.name;
    EXPECT_EQ(children(desc(layer)->root)[0]->type, 26) << c.name;
    EXPECT_EQ(desc(layer)->formatCode1, c.code);
    EXPECT_EQ(desc(layer)->formatCode2, c.code);
  }
}

}  // namespace
}  // namespace tarvex::test
