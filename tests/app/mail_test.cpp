// Mail through CMC: the library the profile names is loaded (or not), and a
// document is mailed as a QMF copy that reads back with its pages; the
// temporary file goes, "Save Doc Prefs" is put back, a failed send is
// reported. The mail library is the tests' own (cmc/fake_cmc.cpp).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "cmc/fake_cmc.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

class Mail : public AppTest {
 protected:
  void TearDown() override {
    img_FreeMail();
    if (library_ != nullptr) FreeLibrary(library_);
    AppTest::TearDown();
  }
  // The profile names the tests' library; its state, reset.
  CmcFakeState* configure(const char* cmc) {
    EXPECT_TRUE(WriteProfileString("Mail", "CMC", cmc));
    EXPECT_TRUE(WriteProfileString("Mail", "CMCDLLNAME", "tvxcmc.dll"));
    library_ = LoadLibrary("tvxcmc.dll");
    if (library_ == nullptr) return nullptr;
    auto proc = reinterpret_cast<CmcFakeStateProc>(GetProcAddress(library_, "cmcfake_State"));
    if (proc == nullptr) return nullptr;
    CmcFakeState* s = proc();
    *s = CmcFakeState{};
    return s;
  }
  HMODULE library_ = nullptr;
};

TEST_F(Mail, CmcZeroLoadsNothing) {
  ASSERT_TRUE(WriteProfileString("Mail", "CMC", "0"));
  ASSERT_TRUE(WriteProfileString("Mail", "CMCDLLNAME", "tvxcmc.dll"));
  EXPECT_EQ(img_LoadMail(), 0);
  EXPECT_EQ(dlopen(TARVEX_TEST_CMC, RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(img_SendMail("", nullptr), -1);
}

TEST_F(Mail, LibraryWithoutEntryPointsIsNotUsed) {
  ASSERT_TRUE(WriteProfileString("Mail", "CMC", "1"));
  ASSERT_TRUE(WriteProfileString("Mail", "CMCDLLNAME", "nosuchcmc.dll"));
  EXPECT_EQ(img_LoadMail(), 0);
}

TEST_F(Mail, SendWithAndWithoutAttachment) {
  CmcFakeState* s = configure("1");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(img_LoadMail(), 1);
  EXPECT_EQ(s->queries, 1);
  const std::string file = dir_ / "a.qmf";
  ASSERT_TRUE(tarvex::test::writeFile(file, "x"));
  EXPECT_EQ(img_SendMail(file.c_str(), nullptr), 0);
  EXPECT_TRUE(s->attached);
  EXPECT_EQ(s->title, file);  // no title: the path
  EXPECT_EQ(s->path, file);
  EXPECT_EQ(s->type, "? ? ? ? ? ?");
  EXPECT_EQ(s->attachFlags, CMC_ATT_LAST_ELEMENT);
  EXPECT_EQ(s->sendFlags, 0x3000001u);
  EXPECT_EQ(img_SendMail("", "t"), 0);
  EXPECT_FALSE(s->attached);
  EXPECT_EQ(s->logons, 2);
  EXPECT_EQ(s->logoffs, 2);
  // A failed logon ends the send.
  s->logonAnswer = 7;
  EXPECT_EQ(img_SendMail(file.c_str(), "t"), 7);
  EXPECT_EQ(s->sends, 2);
}

TEST_F(Mail, DocumentIsMailedAsQmfCopy) {
  const std::string one = makeG4Page("one", 60, 40);
  const std::string two = makeG4Page("two", 60, 40);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", one, two, dir_ / "pages.tif"}).status, 0);
  void* document = open(dir_ / "pages.tif");
  ASSERT_NE(document, nullptr);
  void* firstPage = OBJ_GetFirstChild(document);
  ASSERT_NE(firstPage, nullptr);
  const int32_t pages = OBJ_CountLoadedChildren(document);
  DocwinData* w = window();
  w->currentPage = firstPage;
  CmcFakeState* s = configure("1");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(img_LoadMail(), 1);
  s->copyTo = dir_ / "mailed.qmf";
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  const int32_t before = prefs->saveDocPrefs;
  prefs->saveDocPrefs = 1;
  img_MailDocument(w);
  EXPECT_EQ(prefs->saveDocPrefs, 1);
  prefs->saveDocPrefs = before;
  ASSERT_EQ(s->sends, 1);
  // The attachment: a new file of the temporary directory, titled with its
  // name, gone after the send.
  const std::filesystem::path sent(s->path);
  EXPECT_EQ(s->title, sent.filename().string());
  std::string temp = FLR_GetTempPath();
  while (!temp.empty() && temp.back() == '/') temp.pop_back();
  EXPECT_EQ(sent.parent_path().string(), temp);
  EXPECT_FALSE(std::filesystem::exists(sent));
  // The copy reads back with the document's pages.
  void* mailed = open(dir_ / "mailed.qmf");
  ASSERT_NE(mailed, nullptr);
  EXPECT_EQ(OBJ_CountLoadedChildren(mailed), pages);
  EXPECT_GE(pages, 1);
}

TEST_F(Mail, FailedSendIsReported) {
  CmcFakeState* s = configure("1");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(img_LoadMail(), 1);
  s->sendAnswer = 11;
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG), 0);
  EXPECT_EQ(img_SendMail((dir_ / "x.qmf").c_str(), "x.qmf"), 0);
  MSG_Logout();
  const std::string log = tarvex::test::readFile(dir_ / "TARVEX.LOG");
  EXPECT_NE(log.find("Mail"), std::string::npos) << log;
  EXPECT_EQ(s->logoffs, 1);
}

}  // namespace
