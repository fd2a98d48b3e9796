// Pages placed from template bytes: the walk keeps step over titles given
// by text or number, class names and creation data, and a class ordinal
// outside the six predefined ones ends it keeping the items before; the
// controls made in a host sit at the placeholder in the host's dialog
// units, hidden until shown, tagged by the page's atom, and leave no
// control or atom behind when destroyed and released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

using namespace tarvex::test;

namespace {

// A classic DLGTEMPLATE made field by field.
class TemplateBytes {
 public:
  explicit TemplateBytes(uint16_t count) {
    dword(0x80C00000u);  // WS_POPUP | WS_CAPTION, no font
    dword(0);
    word(count);
    for (int i = 0; i < 4; ++i) word(0);
    word(0);         // no menu
    word(0);         // the dialog class
    text("Seite");   // title
  }
  void item(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id, uint16_t classOrdinal,
            const char* className, const char* title, uint16_t titleOrdinal, const std::vector<uint8_t>& creation) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    dword(style);
    dword(0);
    word(static_cast<uint16_t>(x));
    word(static_cast<uint16_t>(y));
    word(static_cast<uint16_t>(cx));
    word(static_cast<uint16_t>(cy));
    word(id);
    if (className != nullptr) {
      text(className);
    } else {
      word(0xFFFF);
      word(classOrdinal);
    }
    if (title != nullptr) {
      text(title);
    } else {
      word(0xFFFF);
      word(titleOrdinal);
    }
    if (creation.empty()) {
      word(0);
    } else {
      // The size counts its own word.
      word(static_cast<uint16_t>(creation.size() + 2));
      bytes_.insert(bytes_.end(), creation.begin(), creation.end());
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void word(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void dword(uint32_t v) {
    word(static_cast<uint16_t>(v));
    word(static_cast<uint16_t>(v >> 16));
  }
  void text(const char* t) {
    for (; *t != '\0'; ++t) word(static_cast<uint8_t>(*t));
    word(0);
  }
  std::vector<uint8_t> bytes_;
};

struct PagedSeen {
  uint16_t id;
  std::string className, title;
  std::vector<uint8_t> creation;
};

int collect(const PLAT_TEMPLATEITEM* item, void* data) {
  auto& out = *static_cast<std::vector<PagedSeen>*>(data);
  PagedSeen s{static_cast<uint16_t>(item->id), item->className, item->title, {}};
  if (item->creationData != nullptr) s.creation.assign(item->creationData, item->creationData + item->creationSize);
  out.push_back(s);
  return 1;
}

TemplateBytes threeItems(uint16_t secondClass) {
  TemplateBytes t(3);
  t.item(WS_CHILD | WS_VISIBLE, 1, 2, 40, 12, 3001, 0x80, nullptr, "&Knopf", 0, {});
  t.item(WS_CHILD, 1, 20, 40, 12, 3002, secondClass, secondClass == 0 ? "Edit" : nullptr, nullptr, 0x65,
         {0xAA, 0xBB, 0xCC, 0xDD});
  t.item(WS_CHILD | WS_VISIBLE, 1, 40, 40, 8, 3003, 0x82, nullptr, "Bezeichnung", 0, {});
  return t;
}

TEST(SubDialogWalk, TitlesClassNamesAndCreationDataKeepStep) {
  const TemplateBytes t = threeItems(0);
  std::vector<PagedSeen> seen;
  EXPECT_EQ(subdlg_WalkTemplate(t.bytes().data(), t.bytes().size(), collect, &seen), 1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].className, "BUTTON");
  EXPECT_EQ(seen[0].title, "&Knopf");
  EXPECT_EQ(seen[1].className, "Edit");
  EXPECT_EQ(seen[1].title, "#101");
  // The creation data from its size word on: 6, then the four bytes.
  EXPECT_EQ(seen[1].creation, (std::vector<uint8_t>{6, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(seen[2].id, 3003);
  EXPECT_EQ(seen[2].title, "Bezeichnung");
}

TEST(SubDialogWalk, ForeignOrdinalEndsTheWalkKeepingTheItemsBefore) {
  const TemplateBytes t = threeItems(0x86);
  std::vector<PagedSeen> seen;
  EXPECT_EQ(subdlg_WalkTemplate(t.bytes().data(), t.bytes().size(), collect, &seen), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 3001);
  // Cut anywhere, the walk stops inside the bytes.
  for (size_t n = 0; n < t.bytes().size(); ++n) {
    std::vector<uint8_t> cut(t.bytes().begin(), t.bytes().begin() + static_cast<ptrdiff_t>(n));
    seen.clear();
    EXPECT_EQ(subdlg_WalkTemplate(cut.data(), cut.size(), collect, &seen), 0) << n;
  }
  const TemplateBytes empty(0);
  EXPECT_EQ(subdlg_WalkTemplate(empty.bytes().data(), empty.bytes().size(), collect, &seen), 1);
}

// The RT_DIALOG bytes of a .res file that windres wrote (entries of
// sizes, type, name and header fields, each on a 4-byte boundary).
std::vector<uint8_t> firstDialogOfRes(const std::string& res) {
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(res[at]) | static_cast<uint8_t>(res[at + 1]) << 8 |
                                 static_cast<uint8_t>(res[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(res[at + 3])) << 24);
  };
  size_t at = 0;
  while (at + 8 <= res.size()) {
    const uint32_t dataSize = u32(at), headerSize = u32(at + 4);
    if (headerSize < 16 || at + headerSize + dataSize > res.size()) break;
    const bool dialog = static_cast<uint8_t>(res[at + 8]) == 0xFF && static_cast<uint8_t>(res[at + 9]) == 0xFF &&
                        static_cast<uint8_t>(res[at + 10]) == 5 && res[at + 11] == 0;
    if (dialog && dataSize > 0)
      return std::vector<uint8_t>(res.begin() + static_cast<ptrdiff_t>(at + headerSize),
                                  res.begin() + static_cast<ptrdiff_t>(at + headerSize + dataSize));
    at = (at + headerSize + dataSize + 3) & ~static_cast<size_t>(3);
  }
  return {};
}

TEST(SubDialogWalk, TemplateCompiledByWindres) {
  TARVEX_REQUIRE_TOOL("x86_64-w64-mingw32-windres");
  TempDir dir("tarvex-walk");
  const std::string rc = dir / "page.rc", res = dir / "page.res";
  // Styles as numbers: windres reads the Windows names from a header.
  ASSERT_TRUE(writeFile(rc, R"(100 DIALOG 0, 0, 160, 80
STYLE 0x40000000
CAPTION "Seite"
FONT 8, "Liberation Sans"
BEGIN
  LTEXT "&Breite:", 2410, 5, 5, 40, 8
  CONTROL "", 2411, "msctls_updown32", 0x50000000, 50, 5, 8, 12
  CONTROL "Rot", 2412, "ComboBox", 0x50210003, 60, 5, 60, 80
  CONTROL 7, 2413, "Static", 0x50000003, 5, 20, 20, 20
  DEFPUSHBUTTON "WMP3DBUTTON", 2414, 5, 50, 40, 14
END
)"));
  const auto run = runTool({"/usr/bin/x86_64-w64-mingw32-windres", "-O", "res", rc, res});
  ASSERT_EQ(run.status, 0);
  const std::vector<uint8_t> bytes = firstDialogOfRes(readFile(res));
  ASSERT_FALSE(bytes.empty());
  std::vector<PagedSeen> seen;
  EXPECT_EQ(subdlg_WalkTemplate(bytes.data(), bytes.size(), collect, &seen), 1);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].title, "&Breite:");
  EXPECT_EQ(seen[1].className, "MSCTLS_UPDOWN32");  // windres writes class names in capitals
  EXPECT_EQ(seen[2].className, "COMBOBOX");
  EXPECT_EQ(seen[2].title, "Rot");
  EXPECT_EQ(seen[3].title, "#7");
  EXPECT_EQ(seen[4].id, 2414);
  EXPECT_EQ(seen[4].title, "WMP3DBUTTON");
}

TEST(SubDialogUnits, FollowTheFormulas) {
  // bw 6: (6 + 1) * u / 4 + 1; bh 13: 13 * v / 8 + 1.
  EXPECT_EQ(dlg_PageUnitsToPixels(6, 13, 40, 0), 71);
  EXPECT_EQ(dlg_PageUnitsToPixels(6, 13, 12, 1), 20);
  EXPECT_EQ(dlg_PageUnitsToPixels(6, 13, 0, 0), 1);
  EXPECT_EQ(dlg_PagePixelsToUnits(6, 13, 71, 0), 40);
  EXPECT_EQ(dlg_PagePixelsToUnits(6, 13, 100, 1), 61);
}

int hostedCount(HWND host, ATOM atom) {
  int n = 0;
  for (HWND c = GetWindow(host, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (atom != 0 && GetProp(c, reinterpret_cast<const char*>(static_cast<uintptr_t>(atom))) != nullptr) ++n;
  return n;
}

class SubDialogHost : public DialogsTest {};

TEST_F(SubDialogHost, ControlsAtThePlaceholderTaggedAndRemoved) {
  HWND host = CreateWindow("#32770", "host", WS_POPUP, 0, 0, 400, 300, frame_, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  HWND placeholder = CreateWindow("STATIC", "SubDlg Controls Go Here", WS_CHILD, 120, 40, 100, 20, host,
                                  reinterpret_cast<HMENU>(2002), nullptr, nullptr);
  ASSERT_NE(placeholder, nullptr);
  const TemplateBytes t = threeItems(0x86);  // the walk ends after the first control
  SubDialog page{};
  page.data = t.bytes().data();
  page.size = t.bytes().size();
  std::strcpy(page.name, "Linie");
  page.atom = GlobalAddAtom(page.name);
  ASSERT_NE(page.atom, 0);
  EXPECT_EQ(subdlg_CreateControls(host, &page), 0);
  HWND made = GetDlgItem(host, 3001);
  ASSERT_NE(made, nullptr) << "the control made before the foreign ordinal stays";
  EXPECT_EQ(GetDlgItem(host, 3002), nullptr);
  EXPECT_EQ(GetWindowLong(made, GWL_STYLE) & WS_VISIBLE, 0) << "made hidden";
  EXPECT_EQ(hostedCount(host, page.atom), 1);
  // Its place: the page origin (the placeholder in units) plus its own.
  HDC dc = GetDC(host);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  ReleaseDC(host, dc);
  const int bw = tm.tmAveCharWidth, bh = tm.tmHeight;
  EXPECT_EQ(page.originX, dlg_PagePixelsToUnits(bw, bh, 120, 0));
  EXPECT_EQ(page.originY, dlg_PagePixelsToUnits(bw, bh, 40, 1));
  RECT r{};
  GetWindowRect(made, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(host, &corner);
  EXPECT_EQ(corner.x, dlg_PageUnitsToPixels(bw, bh, page.originX + 1, 0));
  EXPECT_EQ(corner.y, dlg_PageUnitsToPixels(bw, bh, page.originY + 2, 1));
  EXPECT_EQ(r.right - r.left, dlg_PageUnitsToPixels(bw, bh, 40, 0));
  subdlg_ShowControls(host, &page, 1);
  EXPECT_NE(GetWindowLong(made, GWL_STYLE) & WS_VISIBLE, 0);
  subdlg_DestroyControls(host, &page);
  EXPECT_EQ(GetDlgItem(host, 3001), nullptr);
  EXPECT_NE(GetDlgItem(host, 2002), nullptr) << "the host's own controls stay";
  subdlg_Release(&page);
  EXPECT_EQ(page.atom, 0);
  EXPECT_EQ(GlobalFindAtom("Linie"), 0) << "the atom is gone";
  DestroyWindow(host);
}

}  // namespace
