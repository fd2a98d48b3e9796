// The symbol palette: the symbol files of the symbol directory (else the
// document directory) listed by name without regard to case, the first one
// (or the one last active) read as the active symbol, thumbnails drawn from
// the symbol's elements, the language change, and the active symbol kept
// across closing and reopening.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex_test.h"
#include "tarvexplat/controls.h"

namespace {

// Little-endian fields of a native edit file.
void addU8(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
void symbolPaletteAddU16(std::string& s, uint32_t v) {
  addU8(s, v);
  addU8(s, v >> 8);
}
void addI32(std::string& s, int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) addU8(s, u >> (8 * i));
}
std::string record(uint16_t type, const std::string& data, uint8_t flags = 1) {
  std::string s;
  symbolPaletteAddU16(s, type);
  addU8(s, flags);
  addI32(s, static_cast<int64_t>(data.size()));
  return s + data;
}

// A symbol file (native edit format, type 'Y') of one line in the ink colour from
// (x0, y0) to (x1, y1) in page units.
std::string lineSymbol(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::string s = "\x7C\x3E\x24\x24\x27";
  s.push_back('Y');
  addU8(s, 41);
  std::string header(87, '\0');
  std::memcpy(header.data(), "symbol", 6);
  header[81] = 1;
  std::string res;
  addI32(res, 200000);
  header.replace(82, 4, res);
  header[86] = 1;
  s += header;
  std::string layer(97, '\0');
  addI32(layer, static_cast<int64_t>(s.size() + 7 + 101));
  s += record(1000, layer, 0);
  std::string d;
  addI32(d, std::min(x0, x1));
  addI32(d, std::min(y0, y1));
  addI32(d, std::max(x0, x1));
  addI32(d, std::max(y0, y1));
  addU8(d, 255);   // colour index
  addI32(d, 4096); // width 1 dot
  addU8(d, 0);     // unit
  addU8(d, 0);     // dash
  d += std::string(3, '\0');
  addU8(d, 1);     // visible
  d += "\xFF\xFF\xFF";  // the ink colour
  d += std::string(5, '\0');
  addI32(d, x0);
  addI32(d, y0);
  addI32(d, x1);
  addI32(d, y1);
  return s + record(10, d) + record(32767, "", 0);
}

class SymbolPaletteTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    files_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(files_, nullptr);
    symbols_ = dir_ / "symbols";
    documents_ = dir_ / "documents";
    mkdir(symbols_.c_str(), 0700);
    mkdir(documents_.c_str(), 0700);
    setDirs(symbols_, documents_);
    std::snprintf(files_->symbolExts, sizeof files_->symbolExts, "%s", "sym");
  }
  void TearDown() override {
    if (HWND w = COM_GetSymbolWnd(); w != nullptr && IsWindow(w)) DestroyWindow(w);
    COM_SetSymbolWnd(nullptr);
    if (auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
        session != nullptr && session->activeSymbolLayer != nullptr) {
      OBJ_DestroyObject(session->activeSymbolLayer);
      session->activeSymbolLayer = nullptr;
    }
    AppTest::TearDown();
  }
  void setDirs(const std::string& symbolDir, const std::string& documentDir) {
    std::snprintf(files_->symbolDir, sizeof files_->symbolDir, "%s", symbolDir.c_str());
    std::snprintf(files_->documentDir, sizeof files_->documentDir, "%s", documentDir.c_str());
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The palette opened without a reference window: the smallest place.
  // The class is registered once (start-up registers it with the frame).
  static HWND open() {
    static_cast<void>(img_RegisterSymbolClass(GetModuleHandle(nullptr)));
    EXPECT_EQ(img_ToggleSymbolWindow(nullptr, nullptr), 1);
    plat_DriverRunUntilIdle();
    return COM_GetSymbolWnd();
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    char name[256] = {};
    for (int32_t i = 0; img_SymbolEntry(i, name, sizeof name, nullptr) >= 0; ++i) out.emplace_back(name);
    return out;
  }
  static int active() {
    for (int32_t i = 0;; ++i) {
      const int32_t r = img_SymbolEntry(i, nullptr, 0, nullptr);
      if (r < 0) return -1;
      if (r == 1) return i;
    }
  }
  static std::string activeSymbolFile() {
    const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
    return session != nullptr ? session->activeSymbolFile : "";
  }

  FilePrefs* files_ = nullptr;
  std::string symbols_, documents_;
};

TEST_F(SymbolPaletteTest, ListsByNameWithoutRegardToCaseAndReadsTheFirst) {
  const std::string line = lineSymbol(0, 0, 4096, 4096);
  for (const char* n : {"b.sym", "A.sym", "c.sym"}) write(symbols_ + "/" + n, line);
  write(symbols_ + "/other.txt", "not listed");
  HWND w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"A.sym", "b.sym", "c.sym"}));
  EXPECT_EQ(active(), 0);
  EXPECT_EQ(activeSymbolFile(), symbols_ + "/A.sym");
  char caption[64] = {};
  GetWindowText(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Symbolen");
}

TEST_F(SymbolPaletteTest, AnEmptySymbolDirectoryListsTheDocumentDirectory) {
  write(documents_ + "/doc.sym", lineSymbol(0, 0, 4096, 4096));
  write(symbols_ + "/elsewhere.sym", lineSymbol(0, 0, 4096, 4096));
  setDirs("", documents_);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"doc.sym"});
}

TEST_F(SymbolPaletteTest, TheActiveSymbolSurvivesClosingAndReopening) {
  for (const char* n : {"a.sym", "b.sym", "c.sym"}) write(symbols_ + "/" + n, lineSymbol(0, 0, 4096, 4096));
  HWND w = open();
  ASSERT_NE(w, nullptr);
  RECT client{};
  GetClientRect(w, &client);
  ASSERT_GT(client.right, 0);
  // A click into the second tile (tiles are squares of the client width,
  // 3 pixels apart, below the bar) makes b active.
  const int32_t tile = client.right;
  RECT bar{};
  GetWindowRect(GetDlgItem(w, 101), &bar);
  const int32_t y = (bar.bottom - bar.top) + 4 + tile + 3 + tile / 2;
  int32_t position = -1;
  ASSERT_EQ(img_SymbolScroll(&position, nullptr), 3);
  ASSERT_EQ(position, 0);
  SendMessage(w, WM_LBUTTONDOWN, 0, MAKELPARAM(tile / 2, y));
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(activeSymbolFile(), symbols_ + "/b.sym");
  // Closed and opened again: b is active again.
  ASSERT_EQ(img_ToggleSymbolWindow(nullptr, nullptr), 1);
  EXPECT_EQ(COM_GetSymbolWnd(), nullptr);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(active(), 1);
  // A file that is no symbol keeps the active entry.
  write(symbols_ + "/c.sym", "garbage");
  SendMessage(COM_GetSymbolWnd(), WM_COMMAND, 1403, 0);
  EXPECT_EQ(active(), 1);
}

TEST_F(SymbolPaletteTest, TheLanguageChangeRenewsTheCaption) {
  HWND w = open();
  ASSERT_NE(w, nullptr);
  SetWindowText(w, "old");
  COM_ChangeLanguage();
  char caption[64] = {};
  GetWindowText(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Symbolen");
  EXPECT_NE(GetMenu(w), nullptr);
}

// The thumbnail of a symbol of one diagonal line is the diagonal of the
// 104 x 104 square, as ImageMagick draws it.
TEST_F(SymbolPaletteTest, TheThumbnailOfADiagonalIsTheDiagonal) {
  write(symbols_ + "/diagonal.sym", lineSymbol(0, 0, 409600, 409600));
  HWND w = open();
  ASSERT_NE(w, nullptr);
  UpdateWindow(w);
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  HBITMAP thumbnail = nullptr;
  ASSERT_EQ(img_SymbolEntry(0, nullptr, 0, &thumbnail), 1);
  ASSERT_NE(thumbnail, nullptr);
  std::vector<uint8_t> bits(104 * 104 * 4);
  ASSERT_EQ(GetBitmapBits(thumbnail, static_cast<LONG>(bits.size()), bits.data()), static_cast<LONG>(bits.size()));
  auto dark = [&](int x, int y) { return bits[static_cast<size_t>(y * 104 + x) * 4 + 1] < 128; };

  const std::string pgm = dir_ / "diagonal.pgm";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "104x104", "xc:white", "-fill", "black", "-stroke",
                                   "black", "-draw", "line 0,0 103,103", "-threshold", "50%", "-depth", "8",
                                   "-compress", "none", pgm})
                .status,
            0);
  std::ifstream in(pgm);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  ASSERT_EQ(width, 104);
  ASSERT_EQ(height, 104);
  std::vector<int> expected(104 * 104);
  for (int& v : expected) in >> v;
  // Either diagonal may be the drawn one (the page's y axis may point
  // down or up): the thumbnail matches the reference or its mirror image
  // to within one pixel of the line.
  auto near = [&](int x, int y, bool mirrored) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= 104 || yy >= 104) continue;
        if (expected[static_cast<size_t>((mirrored ? 103 - yy : yy) * 104 + xx)] < 128) return true;
      }
    return false;
  };
  int ours = 0, reference = 0;
  for (int i : expected) reference += i < 128 ? 1 : 0;
  for (int y = 0; y < 104; ++y)
    for (int x = 0; x < 104; ++x) ours += dark(x, y) ? 1 : 0;
  ASSERT_GE(reference, 100);
  bool matched = false;
  for (bool mirrored : {false, true}) {
    int outside = 0;
    for (int y = 0; y < 104; ++y)
      for (int x = 0; x < 104; ++x)
        if (dark(x, y) && !near(x, y, mirrored)) ++outside;
    int missing = 0;
    for (int y = 0; y < 104; ++y)
      for (int x = 0; x < 104; ++x) {
        const int ry = mirrored ? 103 - y : y;
        if (expected[static_cast<size_t>(ry * 104 + x)] >= 128) continue;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int xx = x + dx, yy = y + dy;
            found = xx >= 0 && yy >= 0 && xx < 104 && yy < 104 && dark(xx, yy);
          }
        if (!found) ++missing;
      }
    if (outside == 0 && missing <= 2) matched = true;
  }
  EXPECT_TRUE(matched) << "dark pixels " << ours << ", reference " << reference;
}

// The frame's command 1401 opens and closes the palette.
TEST_F(SymbolPaletteTest, TheFrameCommandTogglesThePalette) {
  write(symbols_ + "/a.sym", lineSymbol(0, 0, 4096, 4096));
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  ASSERT_EQ(COM_GetSymbolWnd(), nullptr);
  SendMessage(frame, WM_COMMAND, 1401, 0);
  pump();
  ASSERT_NE(COM_GetSymbolWnd(), nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"a.sym"});
  SendMessage(frame, WM_COMMAND, 1401, 0);
  pump();
  EXPECT_EQ(COM_GetSymbolWnd(), nullptr);
}

TEST_F(SymbolPaletteTest, APaletteOpenAtTheLastEndComesBackAtStartUp) {
  write(symbols_ + "/a.sym", lineSymbol(0, 0, 4096, 4096));
  auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(window, nullptr);
  window->symbolWindow = 1;
  HWND frame = startFrame();
  window->symbolWindow = 0;
  ASSERT_NE(frame, nullptr);
  pump();
  EXPECT_NE(COM_GetSymbolWnd(), nullptr);
}

}  // namespace
