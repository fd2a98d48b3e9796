// Document window commands driven through the interpreter as a client's
// request or execute would: a G4 TIFF opened in a window and answered by
// its ids, a new empty document, closing a window by its id, the failures'
// codes, and the request-block halves fed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "advise_subscriber.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"

namespace {

// Commands run as text through the interpreter, and the ids in the answers are turned back into
// windows through the object table. The tests compare those windows with what really stands under
// the MDI client, so an answer is not believed on its own. Some tests skip the text and hand
// request blocks or an argument vector to the handlers directly. Server and configuration state is
// reset around the tests, because ids, windows and settings would otherwise carry over from one to
// the next.
class DocwinCommands : public ViewTest {
 protected:
  // The configuration is reset before the base set-up runs, and the frame is registered last
  // because frame_ comes from that base set-up.
  void SetUp() override {
    cfg_ResetState();
    ViewTest::SetUp();
    api_ResetState();
    COM_SetFrameWnd(frame_);
  }
  // Undoes SetUp in reverse: the frame is unregistered while it still exists, then the server
  // state goes, then the windows of the base fixture.
  void TearDown() override {
    COM_SetFrameWnd(nullptr);
    api_ResetState();
    ViewTest::TearDown();
    cfg_ResetState();
  }

  // Runs one command text in the given mode. The interpreter takes a writable char pointer, so the
  // text is copied into a buffer with its own terminator. An answer pointer is passed in request
  // mode alone; in execute mode the function returns an empty string and the code is the sole
  // outcome. The answer is copied before RMM_Free releases it.
  std::string run(int16_t mode, const std::string& text, int32_t* code) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    *code = api_ExecuteCommandString(mode, buf.data(), mode == API_MODE_REQUEST ? &result : nullptr);
    std::string answer = result != nullptr ? result : "";
    RMM_Free(result);
    return answer;
  }
  std::string request(const std::string& text, int32_t* code) { return run(API_MODE_REQUEST, text, code); }

  // A one-page G4 TIFF made by ImageMagick.
  std::string makeG4(const std::string& name) {
    const std::string out = dir_ / name;
    // The black diagonal on white gives the paint checks something to find. A failed tool run
    // returns an empty name, which the tests assert against before they use the file.
    const auto r = tarvex::test::runTool({"convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw",
                                          "line 5,5 110,70", "-monochrome", "-compress", "Group4", out});
    return r.status == 0 ? out : "";
  }

  // Builds a string argument of the command language: a quote inside the text gets a backslash
  // before it, so a"b becomes "a\"b". Other characters are copied as they are.
  static std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"') q += "\\";
      q += c;
    }
    return q + "\"";
  }

  // Collects the view windows among the direct children of the MDI client, comparing class names
  // so that other children are not counted. The walk follows the z-order from the top, so with
  // several windows the result is not in the order of opening.
  static std::vector<HWND> views(HWND client) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(client, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassName(c, cls, sizeof cls);
      if (std::string(cls) == VIW_GetViewClass()) out.push_back(c);
    }
    return out;
  }

  static std::string caption(HWND w) {
    char text[256] = {};
    GetWindowText(w, text, sizeof text);
    return text;
  }

  static uint32_t idOfRecord(const void* record) { return static_cast<uint32_t>(OBJ_GetObjectID(record)); }

  // Null covers two cases: the id names no object, or it names an object of another class. The
  // class is checked before the cast, since the table is asked for an untyped pointer.
  static HWND windowOfId(uint32_t id) {
    void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(id));
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(o)->guiRef.window : nullptr;
  }
};

TEST_F(DocwinCommands, OpenDocWinRequestedAnswersTheWindowAndItsId) {
  const std::string file = makeG4("f.tif");
  ASSERT_FALSE(file.empty());
  const int32_t mode = MSG_GetCurMode();
  // Starts at a value other than 0, so a call that never stored its code could not pass for a
  // success.
  int32_t code = 1;
  const std::string answer = request("[OpenDocWin(0,0," + quoted(file) + ",\"Plan A\",65535,0,0)]", &code);
  EXPECT_EQ(code, 0);
  // The answer is a count followed by the id: for "1,17", substr(2) drops "1," and leaves "17" to
  // be converted.
  ASSERT_EQ(answer.rfind("1,", 0), 0u) << answer;
  const uint32_t id = static_cast<uint32_t>(std::stoul(answer.substr(2)));
  HWND w = windowOfId(id);
  ASSERT_NE(w, nullptr);
  const auto shown = views(client_);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], w);
  EXPECT_EQ(caption(w), "Plan A");
  EXPECT_EQ(MSG_GetCurMode(), mode);  // message mode restored
  // Painting is done from the message queue, so the queue has to run empty before the window's
  // picture is captured.
  plat_DriverRunUntilIdle();
  EXPECT_GE(viewtest::blackBox(viewtest::capture(w)).x0, 0);  // the page's line is painted

  // Closed at once by its id.
  EXPECT_EQ(request("[CloseDocwin(" + std::to_string(id) + ",0)]", &code), "");
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(views(client_).empty());
  // The same id a second time: it must be unknown now, not lead to the closed window.
  request("[CloseDocwin(" + std::to_string(id) + ",0)]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);
}

TEST_F(DocwinCommands, OpenDocWinExecutedOpensTheWindow) {
  const std::string file = makeG4("g.tif");
  ASSERT_FALSE(file.empty());
  int32_t code = 1;
  // Execute mode hands back no id, so the test can judge by the code and the number of view
  // windows alone. The file name serves as the title too.
  run(API_MODE_EXECUTE, "[OpenDocWin(0,0," + quoted(file) + "," + quoted(file) + ",65535,0,0)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(views(client_).size(), 1u);
}

TEST_F(DocwinCommands, FileNamesWithBlanksAndQuotes) {
  // The first name tests a blank inside an argument, the second a quote, which reaches the
  // interpreter escaped by quoted().
  for (const char* name : {"plan a.tif", "plan \"b\".tif"}) {
    const std::string file = makeG4(name);
    ASSERT_FALSE(file.empty()) << name;
    int32_t code = 1;
    const std::string answer = request("[OpenDocWin(0,0," + quoted(file) + ",\"T\",65535,0,0)]", &code);
    EXPECT_EQ(code, 0) << name;
    EXPECT_EQ(answer.rfind("1,", 0), 0u) << name << ": " << answer;
  }
  // Neither window is closed in the loop, so both must be standing here.
  EXPECT_EQ(views(client_).size(), 2u);
}

TEST_F(DocwinCommands, FailuresAnswerTheirCodesAndLeaveNoWindow) {
  const std::string junk = dir_ / "junk.bin";
  // The explicit length is needed because the text is binary; 22 is the 21 written bytes plus the
  // literal's terminator.
  ASSERT_TRUE(tarvex::test::writeFile(junk, std::string("\x13\x37\xfe\xed random bytes \x01\x02\x03", 22)));
  const int32_t mode = MSG_GetCurMode();
  struct Case {
    std::string text;
    int32_t code;
  };
  // An empty name has its own code, while a missing file answers the same as one of unknown
  // format. The argument count fails for three arguments where OpenDocWin is otherwise given
  // seven, and for one where CloseDocwin is given two. OpenExtDocwin with window id 0 reports the
  // window, although its file does not exist either.
  const Case cases[] = {
      {"[OpenDocWin(0,0,\"\",\"T\",65535,0,0)]", API_ERR_FILE_NAME},
      {"[OpenDocWin(0,0," + quoted(junk) + ",\"T\",65535,0,0)]", API_ERR_UNKNOWN_FORMAT},
      {"[OpenDocWin(0,0," + quoted((dir_ / "missing.tif")) + ",\"T\",65535,0,0)]", API_ERR_UNKNOWN_FORMAT},
      {"[OpenDocWin(0,0,\"x\")]", API_ERR_ARGUMENT_COUNT},
      {"[CloseDocwin(4242,0)]", API_ERR_NO_DOCWIN},
      {"[CloseDocwin(0,0)]", API_ERR_NO_DOCWIN},
      {"[CloseDocwin(1)]", API_ERR_ARGUMENT_COUNT},
      {"[OpenExtDocwin(0,0,0,\"f.tif\",\"\",0,0,0,0)]", API_ERR_NO_DOCWIN},
      {"[CreateDocwin()]", API_ERR_ARGUMENT_COUNT},
  };
  for (const Case& c : cases) {
    int32_t code = 1;
    EXPECT_EQ(request(c.text, &code), "") << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    // The message mode must be back after a failure as well; a command that returned early without
    // restoring it would show here.
    EXPECT_EQ(MSG_GetCurMode(), mode) << c.text;
  }
  EXPECT_TRUE(views(client_).empty());
}

TEST_F(DocwinCommands, CreateDocwinAndNewDocumentAnswerTheirIds) {
  int32_t code = 1;
  const std::string created = request("[CreateDocwin(\"Leer\")]", &code);
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(created.empty());
  // CreateDocwin answers the bare id, so the whole text is converted. NewDocument below puts "1,"
  // in front, which has to be skipped.
  HWND a = windowOfId(static_cast<uint32_t>(std::stoul(created)));
  ASSERT_NE(a, nullptr);
  const std::string made = request("[NewDocument(\"Neu\",\"/tmp/neu.tif\")]", &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(made.rfind("1,", 0), 0u) << made;
  HWND b = windowOfId(static_cast<uint32_t>(std::stoul(made.substr(2))));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(views(client_).size(), 2u);
}

TEST_F(DocwinCommands, CloseWithTheFlagGoesThroughWmCloseAndADisabledFrameRefuses) {
  int32_t code = 1;
  const std::string id = request("[CreateDocwin(\"Eins\")]", &code);
  ASSERT_EQ(code, 0);
  HWND w = windowOfId(static_cast<uint32_t>(std::stoul(id)));
  ASSERT_NE(w, nullptr);
  // With the frame disabled the close must be refused and the window left alone. The identical
  // command succeeds once the frame is enabled, which shows that the frame's state made the
  // difference.
  EnableWindow(frame_, FALSE);
  request("[CloseDocwin(" + id + ",1)]", &code);
  EXPECT_EQ(code, API_ERR_FRAME_DISABLED);
  EXPECT_TRUE(IsWindow(w));
  EnableWindow(frame_, TRUE);
  request("[CloseDocwin(" + id + ",1)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(w));
}

// The request-block halves: a block whose first word is its size.
TEST_F(DocwinCommands, PlainHalvesFedBlocksAnswerTheSame) {
  const std::string file = makeG4("p.tif");
  ASSERT_FALSE(file.empty());
  ApiPlainHandler open = api_FindPlainHandler("OpenDocumentWindow");
  ApiPlainHandler close = api_FindPlainHandler("CloseDocumentWindow");
  ApiPlainHandler create = api_FindPlainHandler("CreateDocumentWindow");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(create, nullptr);
  // The first two bytes hold the block's size, low byte first: 600 is 0x0258, stored as 0x58 and
  // 0x02. The file name starts at offset 47, with its terminator.
  std::vector<unsigned char> block(600, 0);
  block[0] = static_cast<unsigned char>(block.size() & 0xFF);
  block[1] = static_cast<unsigned char>(block.size() >> 8);
  memcpy(block.data() + 47, file.c_str(), file.size() + 1);
  block[561] = 100;
  EXPECT_EQ(open(block.data(), 0), 0);
  // The handler answers in the block it was given: the count as two bytes at 45 and the id as four
  // bytes at 47, over the start of the file name. To open again with this block, the name would
  // have to be written anew.
  EXPECT_EQ(block[45] | (block[46] << 8), 1);
  // The top byte is widened to unsigned before the shift, because shifting it as an int by 24
  // could reach the sign bit.
  const uint32_t id = block[47] | (block[48] << 8) | (block[49] << 16) | (static_cast<uint32_t>(block[50]) << 24);
  HWND w = windowOfId(id);
  ASSERT_NE(w, nullptr);

  // A block too short for the ids gets the count of those that fit: none.
  std::vector<unsigned char> shortBlock(47 + file.size() + 1, 0);
  // Only the low size byte is set and the second stays 0, so the stated size is right as long as
  // the path has at most 207 characters (47 + 207 + 1 = 255).
  shortBlock[0] = static_cast<unsigned char>(shortBlock.size());
  memcpy(shortBlock.data() + 47, file.c_str(), file.size() + 1);
  EXPECT_EQ(open(shortBlock.data(), 0), 0);
  EXPECT_EQ(shortBlock[45], 0);

  // The id takes the four bytes from 45 and the last two of the 51 stay 0.
  std::vector<unsigned char> c(51, 0);
  c[0] = 51;
  memcpy(c.data() + 45, &id, 4);
  EXPECT_EQ(close(c.data(), 0), 0);
  EXPECT_FALSE(IsWindow(w));
  // The block still carries the id, so the second call fails because the window is gone and not
  // because the input changed.
  EXPECT_EQ(close(c.data(), 0), API_ERR_NO_DOCWIN);

  std::vector<unsigned char> t(60, 0);
  t[0] = 60;
  // Six bytes are the five letters and the terminator. The new id comes back at the same offset
  // 45, over the title.
  memcpy(t.data() + 45, "Titel", 6);
  EXPECT_EQ(create(t.data(), 0), 0);
  uint32_t made = 0;
  memcpy(&made, t.data() + 45, 4);
  EXPECT_NE(windowOfId(made), nullptr);

  // The block holds its size word and nothing else. The handlers must refuse it by that size,
  // before they look for fields at offset 45 and beyond.
  std::vector<unsigned char> tiny(2, 0);
  tiny[0] = 2;
  EXPECT_EQ(open(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(close(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
}

// ReplaceDocument: the same window shows the new file under a new
// document window object; the old id names nothing any more.
TEST_F(DocwinCommands, ReplaceDocumentKeepsTheWindowAndAnswersANewId) {
  const std::string first = makeG4("first.tif"), second = makeG4("second.tif");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  int32_t code = 1;
  const std::string opened = request("[OpenDocWin(0,0," + quoted(first) + ",\"Eins\",65535,0,0)]", &code);
  ASSERT_EQ(opened.rfind("1,", 0), 0u) << opened;
  const std::string oldId = opened.substr(2);
  HWND w = windowOfId(static_cast<uint32_t>(std::stoul(oldId)));
  ASSERT_NE(w, nullptr);
  // Kept for comparing addresses and never followed afterwards, since the old document need not
  // exist once it is replaced.
  const void* oldDocument = static_cast<DocwinData*>(COM_GetDocWinObject(w))->document;
  const int32_t mode = MSG_GetCurMode();
  const std::string answer =
      request("[ReplaceDocument(" + oldId + ",0,0,0," + quoted(second) + ",0,0,0,0)]", &code);
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(answer.empty());
  // ReplaceDocument answers the id without a count in front, unlike OpenDocWin.
  const uint32_t newId = static_cast<uint32_t>(std::stoul(answer));
  EXPECT_NE(std::to_string(newId), oldId);
  EXPECT_EQ(windowOfId(newId), w);  // the same window handle
  EXPECT_EQ(windowOfId(static_cast<uint32_t>(std::stoul(oldId))), nullptr);
  EXPECT_EQ(views(client_).size(), 1u);
  EXPECT_EQ(MSG_GetCurMode(), mode);
  // The record is fetched again from the window: the one read earlier belonged to the old id.
  const auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(w));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(idOfRecord(record), newId);
  EXPECT_NE(record->document, oldDocument);
  EXPECT_NE(record->currentPage, nullptr);
  plat_DriverRunUntilIdle();
  EXPECT_GE(viewtest::blackBox(viewtest::capture(w)).x0, 0);  // the new page's line is painted

  // The old id is gone; the new one closes the window.
  request("[CloseDocwin(" + oldId + ",0)]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);
  request("[CloseDocwin(" + std::to_string(newId) + ",0)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(DocwinCommands, ReplaceDocumentFailuresKeepTheOldDocument) {
  const std::string file = makeG4("keep.tif");
  ASSERT_FALSE(file.empty());
  const std::string junk = dir_ / "junk.bin";
  // 18 is the 17 written bytes plus the literal's terminator.
  ASSERT_TRUE(tarvex::test::writeFile(junk, std::string("\x13\x37\xfe\xed random bytes", 18)));
  int32_t code = 1;
  const std::string opened = request("[OpenDocWin(0,0," + quoted(file) + ",\"T\",65535,0,0)]", &code);
  ASSERT_EQ(opened.rfind("1,", 0), 0u) << opened;
  const std::string id = opened.substr(2);
  HWND w = windowOfId(static_cast<uint32_t>(std::stoul(id)));
  ASSERT_NE(w, nullptr);
  const int32_t mode = MSG_GetCurMode();
  struct Case {
    std::string text;
    int32_t code;
  };
  // In each case a single thing is wrong. Junk and missing files both answer the general failure
  // here, where OpenDocWin reports an unknown format.
  const Case cases[] = {
      {"[ReplaceDocument(4242,0,0,0," + quoted(file) + ",0,0,0,0)]", API_ERR_NO_DOCWIN},
      {"[ReplaceDocument(" + id + ",0,1,0," + quoted(file) + ",0,0,0,0)]", API_ERR_INVALID_ARGUMENT},
      {"[ReplaceDocument(" + id + ",0,0,0,\"\",0,0,0,0)]", API_ERR_FILE_NAME},
      {"[ReplaceDocument(" + id + ",0,0,0," + quoted(junk) + ",0,0,0,0)]", API_ERR_FAILED},
      {"[ReplaceDocument(" + id + ",0,0,0," + quoted((dir_ / "missing.tif")) + ",0,0,0,0)]", API_ERR_FAILED},
      {"[ReplaceDocument(" + id + ",0,0)]", API_ERR_ARGUMENT_COUNT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request(c.text, &code), "") << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(MSG_GetCurMode(), mode) << c.text;
    // The old id must still lead to the same window. The cases rely on this too, as they share the
    // one document opened above.
    EXPECT_EQ(windowOfId(static_cast<uint32_t>(std::stoul(id))), w) << c.text;
  }

  // With the close flag an unsaved change is asked about; Cancel keeps the
  // old document in the window under its old id.
  auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(w));
  void* layer = record->currentPage != nullptr ? OBJ_GetFirstChild(record->currentPage) : nullptr;
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(OBJ_GetClass(layer), OBJCLASS_LAYER);
  // Marks the layer's file as modified directly, which is enough to bring up the question without
  // drawing anything.
  ACL_SetState(&static_cast<ElsData*>(layer)->file, ACL_STATE_MODIFIED, 0);
  const void* oldDocument = record->document;
  // The answer has to be queued before the request, because the box opens and is answered inside
  // that call. The check of the scripts below shows that it was used.
  plat_ScriptMessageBox(IDCANCEL);
  request("[ReplaceDocument(" + id + ",1,0,0," + quoted(file) + ",0,0,0,0)]", &code);
  EXPECT_EQ(code, API_ERR_FAILED);
  EXPECT_EQ(windowOfId(static_cast<uint32_t>(std::stoul(id))), w);
  EXPECT_EQ(static_cast<DocwinData*>(COM_GetDocWinObject(w))->document, oldDocument);
  EXPECT_EQ(MSG_GetCurMode(), mode);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(views(client_).size(), 1u);
}

// With the close flag the window's content closes, never the window: an
// unchanged document is replaced without a question, a changed one after
// "No" (nothing saved), each time in the same window under a new id.
TEST_F(DocwinCommands, ReplaceDocumentWithTheCloseFlagKeepsTheWindow) {
  const std::string first = makeG4("one.tif"), second = makeG4("two.tif");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  int32_t code = 1;
  const std::string opened = request("[OpenDocWin(0,0," + quoted(first) + ",\"T\",65535,0,0)]", &code);
  ASSERT_EQ(opened.rfind("1,", 0), 0u) << opened;
  // Not const: each replacement gives the window a new id, and the next step has to address it by
  // that one.
  std::string id = opened.substr(2);
  HWND w = windowOfId(static_cast<uint32_t>(std::stoul(id)));
  ASSERT_NE(w, nullptr);

  struct Step {
    const char* what;
    bool modify;
    int answer;  // scripted message box answer, 0: no box expected
  };
  // The steps build on each other: the second changes and replaces the document that the first one
  // put into the window.
  const Step steps[] = {{"unchanged", false, 0}, {"changed, No", true, IDNO}};
  for (const Step& step : steps) {
    auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(w));
    ASSERT_NE(record, nullptr) << step.what;
    if (step.modify) {
      void* layer = OBJ_GetFirstChild(record->currentPage);
      ASSERT_NE(layer, nullptr) << step.what;
      ACL_SetState(&static_cast<ElsData*>(layer)->file, ACL_STATE_MODIFIED, 0);
    }
    // For the unchanged document nothing is queued, as no question may come up.
    if (step.answer != 0) plat_ScriptMessageBox(step.answer);
    const void* oldDocument = record->document;
    const std::string answer =
        request("[ReplaceDocument(" + id + ",1,0,0," + quoted(second) + ",0,0,0,0)]", &code);
    EXPECT_EQ(code, 0) << step.what;
    ASSERT_FALSE(answer.empty()) << step.what;
    EXPECT_NE(answer, id) << step.what;
    EXPECT_TRUE(IsWindow(w)) << step.what;
    EXPECT_EQ(windowOfId(static_cast<uint32_t>(std::stoul(answer))), w) << step.what;
    EXPECT_NE(static_cast<DocwinData*>(COM_GetDocWinObject(w))->document, oldDocument) << step.what;
    EXPECT_EQ(views(client_).size(), 1u) << step.what;
    EXPECT_EQ(plat_CheckScripts(), 0) << step.what;  // the box was asked exactly when expected
    // The id just used names no window any more, so the next round would fail with it.
    id = answer;
  }
  plat_DriverRunUntilIdle();
  EXPECT_GE(viewtest::blackBox(viewtest::capture(w)).x0, 0);
}

TEST_F(DocwinCommands, ReplaceDocumentPlainHalfAndTheExportedName) {
  const std::string first = makeG4("a.tif"), second = makeG4("b.tif");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  int32_t code = 1;
  const std::string opened = request("[OpenDocWin(0,0," + quoted(first) + ",\"T\",65535,0,0)]", &code);
  ASSERT_EQ(opened.rfind("1,", 0), 0u) << opened;
  const uint32_t id = static_cast<uint32_t>(std::stoul(opened.substr(2)));
  HWND w = windowOfId(id);
  ASSERT_NE(w, nullptr);
  ApiPlainHandler replace = api_FindPlainHandler("ReplaceDocument");
  ASSERT_NE(replace, nullptr);
  std::vector<unsigned char> block(600, 0);
  block[0] = static_cast<unsigned char>(block.size() & 0xFF);
  block[1] = static_cast<unsigned char>(block.size() >> 8);
  // The id goes in at 45 and the file name at 53; the four bytes between them stay 0. The new id
  // is answered at 45, over the old one, with no count before it.
  memcpy(block.data() + 45, &id, 4);
  memcpy(block.data() + 53, second.c_str(), second.size() + 1);
  EXPECT_EQ(replace(block.data(), 0), 0);
  uint32_t made = 0;
  memcpy(&made, block.data() + 45, 4);
  EXPECT_NE(made, id);
  EXPECT_EQ(windowOfId(made), w);

  // The export by its own name is the execute language's handler.
  std::string idText = std::to_string(made), file = first;
  // The handler takes the arguments already split, so the file name carries no quotes. The
  // pointers in argv lead into these strings, which therefore have to stay unchanged and alive
  // until the last call.
  std::string args[9] = {idText, "0", "0", "0", file, "0", "0", "0", "0"};
  char* argv[9];
  for (int i = 0; i < 9; ++i) argv[i] = args[i].data();
  char result[API_RESULT_SIZE] = {};
  EXPECT_EQ(API_DdeReplaceDocument(9, argv, result), 0);
  const uint32_t third = static_cast<uint32_t>(std::stoul(result));
  EXPECT_NE(third, made);
  EXPECT_EQ(windowOfId(third), w);
  // The vector still holds nine entries; the count of 2 alone must be enough for the refusal.
  EXPECT_EQ(API_DdeReplaceDocument(2, argv, result), API_ERR_ARGUMENT_COUNT);

  std::vector<unsigned char> tiny(2, 0);
  tiny[0] = 2;
  EXPECT_EQ(replace(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
}

// Clients see the old document window close when its document is replaced.
TEST_F(DocwinCommands, ReplaceDocumentTellsClientsTheOldWindowClosed) {
  const std::string first = makeG4("first.tif"), second = makeG4("second.tif");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  int32_t code = 1;
  const std::string opened = request("[OpenDocWin(0,0," + quoted(first) + ",\"Eins\",65535,0,0)]", &code);
  ASSERT_EQ(opened.rfind("1,", 0), 0u) << opened;
  const uint32_t oldId = static_cast<uint32_t>(std::stoul(opened.substr(2)));
  tarvex::test::AdviseSubscriber client;
  // Subscribes after the document was opened, so the opening is not among the deliveries and
  // exactly one is expected for the replacement.
  ASSERT_EQ(client.subscribe(1), 0);
  const std::string answer =
      request("[ReplaceDocument(" + std::to_string(oldId) + ",0,0,0," + quoted(second) + ",0,0,0,0)]", &code);
  ASSERT_EQ(code, 0);
  // Deliveries arrive through messages, so they have to be pumped before they are counted.
  tarvex::test::AdviseSubscriber::pump();
  ASSERT_EQ(client.deliveries.size(), 1u);
  EXPECT_EQ(client.deliveries[0].u16(0), 1);
  // The delivery names the old id at offset 2, behind the leading word; the new id is known from
  // the command's answer.
  EXPECT_EQ(client.deliveries[0].u32(2), oldId);
  EXPECT_NE(std::to_string(oldId), answer);
}

// Hostile argument texts, and the fuzz target's seeds, reach the real
// handlers: each answers a status and the windows it made are real ones.
TEST_F(DocwinCommands, HostileArgumentsAndTheFuzzSeedsStaySafe) {
  const std::string longName(5000, 'a');
  // The texts bring negative and non-numeric values, a number too large for 64 bits, wrong
  // argument counts, empty names, a directory given as the file and names of 5000 characters.
  // Their codes are not compared, as the test is about the limits kept and the windows left
  // behind.
  const std::vector<std::string> texts = {
      "[OpenDocWin(-1,0,\"" + longName + "\",\"" + longName + "\",65535,0,0)]",
      "[OpenDocWin(0,0,\"" + longName + "\",\"T\",0,0,0,0,0)]",
      "[OpenDocWin(x,y,z,w,v,u,t)]",
      "[OpenDocWin(0,0,\"/\",\"\",65535,0,0)]",
      "[OpenDocWin(0,0,\"" + dir_.path() + "\",\"\",65535,0,0)]",
      "[CloseDocwin(-1,-1)]",
      "[CloseDocwin(99999999999999999999,1)]",
      "[CloseDocwin(x,y)]",
      "[OpenExtDocwin(-5,0,0,\"\",\"\",0,0,0,0)]",
      "[CreateDocwin(\"" + longName + "\")]",
      "[NewDocument(\"\",\"" + longName + "\")]",
      "[NewDocument(\"\",\"x\")]",
  };
  std::vector<std::string> all = texts;
  // The seeds are found relative to the test data. If the directory is missing, the iterator
  // throws and the test fails instead of passing without them.
  const auto seeds = std::filesystem::path(TARVEX_TEST_DATA).parent_path() / "../../fuzz/corpus/dde_commands";
  // SOURCE.txt is not a seed. A seed is cut at its first zero byte by c_str(), so the interpreter
  // gets the text up to there.
  for (const auto& entry : std::filesystem::directory_iterator(seeds))
    if (entry.path().filename() != "SOURCE.txt") all.push_back(tarvex::test::readFile(entry.path().string()).c_str());
  for (const std::string& t : all) {
    int32_t code = 1;
    const std::string answer = request(t, &code);
    // Strictly less than the size, because the terminator needs a place in the result buffer too.
    EXPECT_LT(answer.size(), static_cast<size_t>(API_RESULT_SIZE)) << t.substr(0, 80);
    // The same text runs again in execute mode, where no answer buffer is supplied. Windows made
    // by the request are not closed in between.
    run(API_MODE_EXECUTE, t, &code);
  }
  // Some of the texts may have opened windows. Those still standing must each have a record behind
  // them, so a half-made window would be found here.
  for (HWND w : views(client_)) EXPECT_NE(COM_GetDocWinObject(w), nullptr);
}

}  // namespace
