// Hotspot icons and hotspot data: the lookups by index, size and number with
// their fallbacks (out of range, the replacement library of the system
// preferences), a table of expansions, the block limit (an expansion that
// does not fit is refused and never written past), and what reaches the
// automation server's notification.
#include <cstring>
#include <string>
#include <vector>

#include "commonui_fixture.h"
#include "tarvex11.h"

namespace {

// Checks the icon lookups and the expansion of texts such as "{name,template,id,flags}text", in
// which the template replaces each "..." after the braces. Icons are compared with those loaded
// straight from a module, and modules are found from the address of a function inside them. For
// the data tests the fixture installs recordSent as the notification hook, which leaves what it
// received in g_sent; a test clears g_sent before a send whose calls it counts. Expansion is
// tested both directly, with marked bytes behind the buffer, and through the sending function.
HMODULE hotModule() { return plat_ModuleOf(reinterpret_cast<const void*>(&HOT_GetIcon)); }
// hotModule itself is part of the test program, so its address leads to the test's module and not
// to the library's.
HMODULE testModule() { return plat_ModuleOf(reinterpret_cast<const void*>(&hotModule)); }

struct Sent {
  int calls = 0;
  size_t blockSize = 0;
  std::string text;
};
// The hook is a plain function that gets nothing but the block, so its findings have to go into a
// global.
Sent g_sent;

int32_t recordSent(HGLOBAL block) {
  ++g_sent.calls;
  g_sent.blockSize = GlobalSize(block);
  const auto* p = static_cast<const char*>(GlobalLock(block));
  // The text is copied while the block is locked, because the block is freed by the time the send
  // returns. strnlen keeps the read inside the block even if no terminator was written.
  g_sent.text.assign(p, strnlen(p, g_sent.blockSize));
  GlobalUnlock(block);
  return 0;
}

class HotspotTest : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    g_sent = Sent{};
    hot_SetNotifyHook(&recordSent);
  }
  void TearDown() override {
    hot_SetNotifyHook(nullptr);
    // The library setting is cleared before the base TearDown resets the preferences. Without
    // preferences there is nothing to clear.
    if (SystemPrefs* p = systemPrefs()) p->hotspotIconLibrary = nullptr;
    CommonUiTest::TearDown();
  }
};

TEST_F(HotspotTest, IconsByNumberAndIndex) {
  ASSERT_NE(hotModule(), nullptr);
  // The comparisons in these tests count on LoadIcon giving the same handle each time for the same
  // resource.
  HICON icon1 = LoadIcon(hotModule(), "ICON1");
  ASSERT_NE(icon1, nullptr);
  EXPECT_EQ(HOT_GetIcon(1), icon1);
  EXPECT_EQ(HOT_GetIcon(0), icon1) << "a number outside 1-100 is taken as 1";
  EXPECT_EQ(HOT_GetIcon(101), icon1);
  EXPECT_EQ(HOT_GetIcon(-5), icon1);
  for (int n = 1; n <= 100; ++n) {
    const std::string name = "ICON" + std::to_string(n);
    ASSERT_NE(HOT_GetIcon(n), nullptr) << n;
    EXPECT_EQ(HOT_GetIcon(n), LoadIcon(hotModule(), name.c_str())) << n;
  }
  // If all resources shared one handle, the loop above would pass without telling the icons apart;
  // this line rules that out for the first two.
  EXPECT_NE(HOT_GetIcon(2), icon1);
  const char* prefixes[] = {"LG", "MD", "SM"};
  for (int size = 0; size < 3; ++size)
    for (int index = 0; index < 10; ++index) {
      // The index counts from 0 and the resource names from 1: index 0 with size 2 is "SM1".
      const std::string name = prefixes[size] + std::to_string(index + 1);
      HICON icon = HOT_GetHotspotIcon(index, size);
      ASSERT_NE(icon, nullptr) << name;
      EXPECT_EQ(icon, LoadIcon(hotModule(), name.c_str())) << name;
    }
  // Unlike HOT_GetIcon, which falls back to icon 1, an index or size out of range gives null here.
  EXPECT_EQ(HOT_GetHotspotIcon(10, 0), nullptr);
  EXPECT_EQ(HOT_GetHotspotIcon(-1, 0), nullptr);
  EXPECT_EQ(HOT_GetHotspotIcon(0, 3), nullptr);
  EXPECT_EQ(HOT_GetHotspotIcon(0, -1), nullptr);
}

// The test program's own resources stand for a replacement library that
// holds "ICON5" and "SM2" only.
TEST_F(HotspotTest, ReplacementLibraryFirstThenOwnIcons) {
  SystemPrefs* prefs = systemPrefs();
  ASSERT_NE(prefs, nullptr);
  HICON own5 = LoadIcon(hotModule(), "ICON5");
  HICON other5 = LoadIcon(testModule(), "ICON5");
  ASSERT_NE(other5, nullptr) << "the test program carries ICON5";
  // The test can only tell where an icon came from if the two modules give different handles.
  ASSERT_NE(own5, other5);
  prefs->hotspotIconLibrary = testModule();
  EXPECT_EQ(HOT_GetIcon(5), other5);
  EXPECT_EQ(HOT_GetHotspotIcon(1, 2), LoadIcon(testModule(), "SM2"));
  EXPECT_EQ(HOT_GetIcon(6), LoadIcon(hotModule(), "ICON6")) << "missing there: this library's own";
  EXPECT_EQ(HOT_GetHotspotIcon(1, 0), LoadIcon(hotModule(), "LG2"));
  prefs->hotspotIconLibrary = nullptr;
  // Once the setting is cleared the own icon is back, so an icon from the replacement is not kept
  // for later lookups.
  EXPECT_EQ(HOT_GetIcon(5), own5);
}

struct ExpandCase {
  const char* what;
  const char* text;
  int32_t status;
  const char* expanded;
};

// Dots are taken three at a time from the left: "...." gives the template and one leftover dot,
// while ".." is too short and stays. The braces end at the first closing brace after the opening
// one, and a failing row expects empty text.
const ExpandCase kExpandCases[] = {
    {"template for every ellipsis", "{n,T,7,single}x...y...z", HOT_OK, "xTyTz"},
    {"no braces: unchanged", "plain text ... here", HOT_OK, "plain text ... here"},
    {"empty text", "", HOT_OK, ""},
    {"brace not closed", "{n,T,7,single x...y", HOT_ERR_NO_CLOSING_BRACE, ""},
    {"closing brace only before the opening one", "}{n,T", HOT_ERR_NO_CLOSING_BRACE, ""},
    {"nothing after the braces", "{n,T,7,single}", HOT_OK, ""},
    {"text before the braces is dropped", "ab{n,T,1,}cd", HOT_OK, "cd"},
    {"four dots: the template and a dot", "{n,T,1,}....", HOT_OK, "T."},
    {"two dots stay", "{n,T,1,}a..b", HOT_OK, "a..b"},
    {"no template field", "{n}...", HOT_OK, ""},
    {"empty template", "{n,,1,}x...y", HOT_OK, "xy"},
    {"longer template", "{name,C:\\docs\\p.tif,12,validate remoteDialog}open ... now", HOT_OK,
     "open C:\\docs\\p.tif now"},
    {"a second brace pair is text", "{n,T,1,}...{a,b}", HOT_OK, "T{a,b}"},
};

TEST_F(HotspotTest, ExpansionTable) {
  for (const auto& c : kExpandCases) {
    char out[HOT_BLOCK_SIZE + 16];
    // The 16 bytes beyond the size passed must still hold 0x5A afterwards. That value is positive
    // in a signed char too, so the comparison works on either kind of char.
    std::memset(out, 0x5A, sizeof out);
    HotspotFields f;
    EXPECT_EQ(hot_ExpandHotspotData(c.text, out, HOT_BLOCK_SIZE, &f), c.status) << c.what;
    EXPECT_STREQ(out, c.expanded) << c.what;
    for (size_t i = HOT_BLOCK_SIZE; i < sizeof out; ++i) ASSERT_EQ(out[i], 0x5A) << c.what;

    g_sent = Sent{};
    EXPECT_EQ(HOT_SendHotspotData(nullptr, c.text), c.status) << c.what;
    if (c.status == HOT_OK) {
      EXPECT_EQ(g_sent.calls, 1) << c.what;
      // The block has its full size however short the text is, even for the empty text.
      EXPECT_EQ(g_sent.blockSize, static_cast<size_t>(HOT_BLOCK_SIZE)) << c.what;
      EXPECT_EQ(g_sent.text, c.expanded) << c.what;
    } else {
      EXPECT_EQ(g_sent.calls, 0) << c.what << ": nothing is sent";
    }
  }
}

TEST_F(HotspotTest, FieldsInsideTheBraces) {
  char out[64];
  HotspotFields f;
  // The size passed is the buffer's own, 64 here, so the expansion is not tied to HOT_BLOCK_SIZE.
  ASSERT_EQ(hot_ExpandHotspotData("{Valve 7,T,42,remoteDialog single}", out, sizeof out, &f), HOT_OK);
  EXPECT_STREQ(f.name, "Valve 7");
  EXPECT_STREQ(f.templ, "T");
  EXPECT_EQ(f.id, 42);
  EXPECT_EQ(f.flags, HOT_FLAG_SINGLE | HOT_FLAG_REMOTE_DIALOG);
  // 99999999999 lies above INT32_MAX, 2147483647. The flag word is in capitals here and still
  // counts.
  ASSERT_EQ(hot_ExpandHotspotData("{a,b,99999999999,VALIDATE}", out, sizeof out, &f), HOT_OK);
  EXPECT_EQ(f.id, INT32_MAX) << "ids saturate";
  EXPECT_EQ(f.flags, HOT_FLAG_VALIDATE);
  // Fields are cut to their sizes: a name of 127 bytes, a template of 2047.
  const std::string text = "{" + std::string(300, 'n') + "," + std::string(3000, 't') + ",1,}...";
  std::vector<char> big(HOT_BLOCK_SIZE);
  ASSERT_EQ(hot_ExpandHotspotData(text.c_str(), big.data(), big.size(), &f), HOT_OK);
  EXPECT_EQ(std::strlen(f.name), 127u);
  EXPECT_EQ(std::strlen(f.templ), 2047u);
  // The expansion uses the template after it was cut: one "..." yields 2047 characters, not 3000.
  EXPECT_EQ(std::strlen(big.data()), 2047u);
}

// The block holds 6471 bytes of text and the terminator: one more is
// refused with 2533, nothing is sent and nothing is written past it.
TEST_F(HotspotTest, ExpansionThatDoesNotFitIsRefused) {
  struct Case {
    const char* what;
    std::string text;
    int32_t status;
  };
  // Three templates take 3 * 2047 = 6141 bytes. With 6471 bytes of text allowed, 330 more
  // characters fit exactly and 331 are refused. The last row asks for 1000 templates, over two
  // million bytes.
  const std::string t2047(2047, 'T');
  const std::vector<Case> cases = {
      {"plain text that fits exactly", std::string(HOT_BLOCK_SIZE - 1, 'a'), HOT_OK},
      {"plain text one byte too long", std::string(HOT_BLOCK_SIZE, 'a'), HOT_ERR_MEMORY},
      {"templates that fit exactly", "{n," + t2047 + ",1,}" + "......" + "..." + std::string(HOT_BLOCK_SIZE - 1 - 3 * 2047, 'x'),
       HOT_OK},
      {"templates one byte too long",
       "{n," + t2047 + ",1,}" + "........." + std::string(HOT_BLOCK_SIZE - 3 * 2047, 'x'), HOT_ERR_MEMORY},
      {"many templates", "{n," + t2047 + ",1,}" + std::string(3 * 1000, '.'), HOT_ERR_MEMORY},
  };
  for (const auto& c : cases) {
    std::vector<char> out(HOT_BLOCK_SIZE + 64, 0x5A);
    // The fields are optional: null is passed when only the text matters.
    EXPECT_EQ(hot_ExpandHotspotData(c.text.c_str(), out.data(), HOT_BLOCK_SIZE, nullptr), c.status) << c.what;
    for (size_t i = HOT_BLOCK_SIZE; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << c.what;
    if (c.status == HOT_OK)
      EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(HOT_BLOCK_SIZE - 1)) << c.what;
    else
      EXPECT_EQ(out[0], 0) << c.what << ": the block is left empty";
    g_sent = Sent{};
    const int blocks = plat_GlobalBlockCount();
    EXPECT_EQ(HOT_SendHotspotData(nullptr, c.text.c_str()), c.status) << c.what;
    EXPECT_EQ(g_sent.calls, c.status == HOT_OK ? 1 : 0) << c.what;
    EXPECT_EQ(plat_GlobalBlockCount(), blocks) << c.what << ": both blocks are freed";
  }
}

TEST_F(HotspotTest, WithoutHookThePendingServerIsCalled) {
  // With no hook nothing records the text, so only the status and the number of live blocks can be
  // checked.
  hot_SetNotifyHook(nullptr);
  const int blocks = plat_GlobalBlockCount();
  EXPECT_EQ(HOT_SendHotspotData(nullptr, "{n,T,7,single}x...y"), HOT_OK);
  EXPECT_EQ(HOT_SendHotspotData(nullptr, nullptr), HOT_OK) << "no text: the empty text";
  EXPECT_EQ(plat_GlobalBlockCount(), blocks);
}

}  // namespace
