// Atoms, global memory, the clipboard, dropped files, scroll ranges, the recorded help
// engine and headless modal dialogs with their scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/clipboard.h"
#include "tarvexplat/controls.h"
#include "reset_all.h"

namespace {

// Runs the platform layer's Windows services without a display and checks their results, their
// ownership rules and the counts of blocks and objects left over. Each test starts with fresh
// windows and a virtual clock, and the teardown fails it if a dialog script or report is left
// unclaimed. The window and dialog procedures append what they receive to vectors shared in the
// namespace, so a test clears the vector just before the step it measures. Posted input reaches
// those procedures only while the driver pumps messages or a modal dialog runs its own loop, so
// the pump has to come before the comparison.
struct WinServices : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

std::vector<UINT> g_messages;
LRESULT dropProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_messages.push_back(m);
  if (m == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(w);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // A null buffer asks for the length alone, without the closing zero: "/tmp/b.tif" has 10
    // characters. The 8-byte buffer below then holds 7 of them and the zero.
    EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 10u);
    char name[8];
    EXPECT_EQ(DragQueryFile(drop, 1, name, sizeof name), 7u);  // cut to the buffer
    EXPECT_STREQ(name, "/tmp/b.");
    EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), 0u);
    POINT p;
    EXPECT_TRUE(DragQueryPoint(drop, &p));
    EXPECT_EQ(p.x, 3);
    // The handler must release the drop itself; the test's final count of 0 drops depends on this
    // call.
    DragFinish(drop);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace

TEST_F(WinServices, AtomsAreCountedNamesWithoutCase) {
  const ATOM a = GlobalAddAtom("Tarvex");
  EXPECT_GE(a, 0xC000);
  // The same name in another case gives the same atom and raises its count to 2, so it takes two
  // deletes below before the name can no longer be found.
  EXPECT_EQ(GlobalAddAtom("TARVEX"), a);
  EXPECT_EQ(GlobalFindAtom("tarvex"), a);
  const ATOM q = GlobalAddAtom("QEN");
  EXPECT_NE(q, a);
  char name[16];
  // The length leaves out the closing zero, and the spelling that comes back is that of the first
  // add, not the later "TARVEX".
  EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 6u);
  EXPECT_STREQ(name, "Tarvex");
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("Tarvex"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtom("Tarvex"), 0);
  // Here 0 means success and the atom itself means failure, so a third delete hands back a.
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // no longer there
  // Integer atoms.
  EXPECT_EQ(GlobalAddAtom("#42"), 42);
  // Integer atoms are their own number, below the 0xC000 where named atoms begin, and read back as
  // "#" with the decimal digits.
  EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(43)), 43);
  EXPECT_EQ(GlobalGetAtomName(42, name, sizeof name), 3u);
  EXPECT_STREQ(name, "#42");
  EXPECT_EQ(GlobalAddAtom(""), 0);
  // A name may have at most 255 characters, so 256 is the first length refused.
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
}

TEST_F(WinServices, GlobalMemoryBlocks) {
  HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, 6);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 6u);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[5], 0);  // zeroed
  // Six bytes are the five characters of "x.tif" and its zero, which fill the block exactly.
  memcpy(p, "x.tif", 6);
  // FALSE is the normal answer when the last lock goes, not a failure.
  EXPECT_FALSE(GlobalUnlock(h));  // no lock left
  EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "x.tif");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 10, 0), h);
  EXPECT_EQ(GlobalSize(h), 10u);
  EXPECT_EQ(plat_GlobalBlockCount(), 1);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // GlobalFree answers null for success and the handle for failure, so the second call returns h.
  EXPECT_EQ(GlobalFree(h), h);  // already freed
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalAlloc(0, size_t{1} << 40), nullptr);  // too large, refused cleanly
  EXPECT_EQ(plat_GlobalBlockCount(), 0);
}

TEST_F(WinServices, ClipboardOwnsItsBlocksAndOneOpenerAtATime) {
  const int blocks = plat_GlobalBlockCount();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";
  ASSERT_TRUE(plat_SetClipboardText("abc"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(plat_GlobalBlockCount(), blocks + 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr)) << "one opener at a time";
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "abc");
  // The clipboard still owns this block: the reader locks and unlocks it but must not free it.
  GlobalUnlock(data);
  // Enumeration starts at 0 and goes on from the last format given; 0 as an answer ends it, so
  // CF_TEXT is the sole format here.
  EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  // Data set over a format frees the block it replaces.
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 4);
  // From here the clipboard owns the new block and the test must not free it. The count went from
  // blocks + 1 to blocks + 2 with the allocation and falls back as the old text is freed.
  EXPECT_EQ(SetClipboardData(CF_TEXT, other), other);
  EXPECT_EQ(plat_GlobalBlockCount(), blocks + 1);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(plat_GlobalBlockCount(), blocks) << "emptying frees the blocks";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(SetClipboardData(CF_TEXT, nullptr)) << "closed";
  // Text is left on the clipboard on purpose, so that the reset has something to empty.
  ASSERT_TRUE(plat_SetClipboardText("left"));
  plat_ResetWindows();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the reset empties it";
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
}

// A palette or a bitmap on the clipboard is the clipboard's: data set over
// it and the next empty delete it.
TEST_F(WinServices, ClipboardDeletesThePalettesAndBitmapsItHolds) {
  // Laid out like LOGPALETTE, which declares a single entry, but with room for two; the cast below
  // relies on the same order of members.
  struct {
    WORD version, count;
    PALETTEENTRY e[2];
  } lp{0x300, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  const int objects = plat_GdiObjectCount();
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HPALETTE first = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  HPALETTE second = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(plat_GdiObjectCount(), objects + 2);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, first), first);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, second), second);
  EXPECT_EQ(plat_GdiObjectCount(), objects + 1) << "the replaced palette is deleted";
  EXPECT_EQ(GetClipboardData(CF_PALETTE), second);
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 1, nullptr);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), bitmap);
  // Counted while the clipboard holds only a palette and a bitmap, so emptying it must delete GDI
  // objects and leave the number of memory blocks alone.
  const int blocks = plat_GlobalBlockCount();
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(plat_GdiObjectCount(), objects) << "emptying deletes the palette";
  EXPECT_EQ(plat_GlobalBlockCount(), blocks);
  EXPECT_FALSE(DeleteObject(bitmap)) << "the bitmap was deleted by the empty";
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(WinServices, DroppedFilesReachAWindowThatAcceptsThem) {
  HWND w = plat_CreateWindow("Drop", "d", dropProc, nullptr, 0, 0, 50, 50);
  const char* files[] = {"/tmp/a.tif", "/tmp/b.tif"};
  EXPECT_FALSE(plat_DriverDropFiles(w, files, 2, 3, 4));  // does not accept files
  DragAcceptFiles(w, TRUE);
  ASSERT_TRUE(plat_DriverDropFiles(w, files, 2, 3, 4));
  // Cleared after the drop is queued but before it is pumped, so messages from creating the window
  // don't count. The comparison below also proves that the checks inside dropProc ran.
  g_messages.clear();
  plat_DriverRunUntilIdle();
  EXPECT_EQ(g_messages, std::vector<UINT>{WM_DROPFILES});
  EXPECT_EQ(plat_DropCount(), 0);  // finished
}

TEST_F(WinServices, ScrollPositionsStayInTheirRange) {
  HWND w = plat_CreateWindow("S", "s", nullptr, nullptr, 0, 0, 50, 50);
  ASSERT_TRUE(SetScrollRange(w, SB_HORZ, 0, 10000, FALSE));
  // The rows depend on their order: each previous position is the one the row before ended with.
  // Setting -5 is held to 0 and 20000 to 10000.
  struct Case {
    int set, previous, now;
  } cases[] = {{500, 0, 500}, {-5, 500, 0}, {20000, 0, 10000}};
  for (const Case& k : cases) {
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, k.set, FALSE), k.previous);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), k.now);
  }
  // Starting at -1 shows that the call writes the limits: a bar that was never given a range
  // answers 0 as its upper end.
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
  EXPECT_EQ(hi, 0);
  // Narrowing the range pulls the position along, from 10000 to the new upper end of 100.
  SetScrollRange(w, SB_HORZ, 0, 100, FALSE);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 100);
}

std::vector<WPARAM> g_scrolls;
LRESULT scrollProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL) g_scrolls.push_back(LOWORD(w));
  return DefWindowProc(h, m, w, l);
}

TEST_F(WinServices, ADisabledBarStaysShownAndAsksForNothing) {
  WNDCLASS c{};
  c.lpfnWndProc = scrollProc;
  c.lpszClassName = "ScrollOwner";
  ASSERT_TRUE(RegisterClass(&c));
  HWND w = CreateWindow("ScrollOwner", "s", WS_OVERLAPPED | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetScrollRange(w, SB_VERT, 0, 10, TRUE);
  plat_DriverRunUntilIdle();
  RECT client{};
  GetClientRect(w, &client);
  // The bar lies just right of the client area, so half its width past the client's edge is its
  // middle; 4 pixels above the bottom then hits the lower arrow.
  const int arrowX = client.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
  // Disabling comes first because EnableScrollBar answers TRUE only for a change, and a new bar is
  // already enabled. The second pass repeats the same click and must scroll, which proves that the
  // point really hits the arrow.
  for (bool disabled : {true, false}) {
    g_scrolls.clear();
    EXPECT_TRUE(EnableScrollBar(w, SB_VERT, disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH));
    EXPECT_EQ(plat_IsScrollBarEnabled(w, SB_VERT), disabled ? FALSE : TRUE);
    RECT now{};
    GetClientRect(w, &now);
    EXPECT_EQ(now.right, client.right) << "the bar stays";
    ASSERT_TRUE(plat_DriverClick(w, arrowX, client.bottom - 4, 0));
    plat_DriverRunUntilIdle();
    EXPECT_EQ(g_scrolls.empty(), disabled);
  }
  EXPECT_FALSE(EnableScrollBar(w, SB_VERT, ESB_ENABLE_BOTH)) << "nothing changed";
  DestroyWindow(w);
}

TEST_F(WinServices, HelpCallsAreRecorded) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WinHelp(nullptr, "/sys/tarvex.hlp", HELP_CONTEXT, 1060));
  EXPECT_TRUE(WinHelp(nullptr, "/sys/tarvex.hlp", HELP_QUIT, 0));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("winhelp: file=\"/sys/tarvex.hlp\" command=1 data=1060"), std::string::npos);
  UINT command = 0;
  uintptr_t data = 0;
  // The index counts back from the newest call: 0 would be the HELP_QUIT, 1 is the HELP_CONTEXT
  // before it, and 2 is past the two recorded calls.
  EXPECT_STREQ(plat_LastWinHelp(1, &command, &data), "/sys/tarvex.hlp");
  EXPECT_EQ(command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(data, 1060u);
  EXPECT_EQ(plat_WinHelpCount(), 2);
  EXPECT_EQ(plat_LastWinHelp(2, nullptr, nullptr), nullptr);
}

namespace {

std::vector<UINT> g_winservicesDialog;
HWND g_dialogOwner = nullptr;
// Starts true so that the later check for false fails if the dialog never gets its WM_INITDIALOG.
bool g_ownerEnabledInside = true;

INT_PTR settingsDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_winservicesDialog.push_back(m);
  if (m == WM_INITDIALOG) {
    g_ownerEnabledInside = IsWindowEnabled(g_dialogOwner) != 0;
    EXPECT_EQ(l, 1234);
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL || LOWORD(w) == 1500)) {
    // The command becomes the result of DialogBoxParam, which is how the tests see which button
    // was pressed.
    EndDialog(h, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

// Accepts its start and ignores every command, so it never calls EndDialog and the platform has to
// end it.
INT_PTR stubbornDialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

int g_eaten = 0;
LRESULT countFilter(int code, WPARAM, LPARAM l) {
  // Takes the keys of dialog loops (the dialog's paints go on).
  const MSG* m = reinterpret_cast<const MSG*>(l);
  if (code != MSGF_DIALOGBOX || m->message != WM_KEYDOWN) return 0;
  ++g_eaten;
  // A nonzero answer swallows the key, so the dialog never sees it.
  return 1;
}

// The messages of a dialog procedure that tell its course: made, shown,
// activated, commanded.
std::vector<UINT> course(const std::vector<UINT>& all) {
  std::vector<UINT> out;
  for (UINT m : all)
    if (m == WM_INITDIALOG || m == WM_SHOWWINDOW || m == WM_ACTIVATE || m == WM_COMMAND) out.push_back(m);
  return out;
}

}  // namespace

TEST_F(WinServices, ModalDialogsPressTheirScriptedOrDefaultButton) {
  g_dialogOwner = plat_CreateWindow("Frame", "f", nullptr, nullptr, 0, 0, 10, 10);
  testing::internal::CaptureStderr();
  g_winservicesDialog.clear();
  EXPECT_EQ(DialogBoxParam(nullptr, "Settings", g_dialogOwner, settingsDialog, 1234), IDOK);  // unscripted
  // The second WM_SHOWWINDOW follows the command: it is the dialog being hidden as it ends.
  EXPECT_EQ(course(g_winservicesDialog), (std::vector<UINT>{WM_INITDIALOG, WM_SHOWWINDOW, WM_ACTIVATE, WM_COMMAND, WM_SHOWWINDOW}));
  EXPECT_FALSE(g_ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(g_dialogOwner));
  // Script names match without regard to case, and a script answers one dialog only: the
  // unscripted run further down gets IDOK again.
  plat_ScriptDialog("settings", 1500);
  EXPECT_EQ(DialogBoxParam(nullptr, "Settings", g_dialogOwner, settingsDialog, 1234), 1500);
  plat_ScriptDialog("Settings", IDCANCEL);
  EXPECT_EQ(DialogBoxParam(nullptr, "Settings", g_dialogOwner, settingsDialog, 1234), IDCANCEL);
  // Queued keys go through the message-filter hooks first.
  g_eaten = 0;
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, countFilter, nullptr, 0);
  // Posted to the owner before the dialog exists; the dialog's own loop takes it from the queue
  // and offers it to the hook.
  PostMessage(g_dialogOwner, WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(DialogBoxParam(nullptr, "Settings", g_dialogOwner, settingsDialog, 1234), IDOK);
  EXPECT_EQ(g_eaten, 1);
  UnhookWindowsHookEx(hook);
  // A dialog that never ends is ended and reported.
  EXPECT_EQ(DialogBoxParam(nullptr, "Stubborn", nullptr, stubbornDialog, 0), -1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("dialog: \"Settings\" answered 1500 (scripted)"), std::string::npos);
  EXPECT_NE(log.find("dialog: \"Settings\" answered 1 (default)"), std::string::npos);
  // The 1 is the report for the stubborn dialog. Asking also clears the count, so the unused
  // script below gives 1 rather than 2, and the teardown finds 0.
  EXPECT_EQ(plat_CheckScripts(), 1);
  plat_ScriptDialog("Never", IDOK);
  EXPECT_EQ(plat_CheckScripts(), 1);  // a script left unused
}

namespace {

// Bytes of a global block (which is freed).
std::string takeBlock(HANDLE h) {
  std::string out;
  // Null and an empty block both give an empty string, so checks for a refusal compare the handle
  // itself.
  if (h == nullptr) return out;
  if (GlobalSize(h) > 0) out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  GlobalFree(h);
  return out;
}

// A BMP file of a 24-bit picture of w x h, each row's bytes as given.
std::string bmpFile(int32_t w, int32_t h, uint16_t bits, const std::string& rows, uint32_t colours = 0) {
  auto le = [](uint32_t v, int n) {
    // Writes the n low bytes, lowest first: le(40, 4) gives 28 00 00 00 in hex.
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string palette(colours * 4, '\x40');
  std::string dib = le(40, 4) + le(uint32_t(w), 4) + le(uint32_t(h), 4) + le(1, 2) + le(bits, 2) + le(0, 4) +
                    le(uint32_t(rows.size()), 4) + le(0, 4) + le(0, 4) + le(colours, 4) + le(0, 4) + palette + rows;
  // Pixels start after the 14-byte file header, the 40-byte picture header and 4 bytes per colour:
  // at 54 without a palette.
  return "BM" + le(uint32_t(14 + dib.size()), 4) + le(0, 4) + le(uint32_t(14 + 40 + palette.size()), 4) + dib;
}

}  // namespace

// Other programs' clipboard data becomes our formats: texts as UTF-8 (Latin-1
// converted), BMP files as 24-bit bitmaps; broken or oversized pictures are
// refused (the picture's size goes through the memory check first).
TEST_F(WinServices, DisplayClipboardDataIsCheckedAndConverted) {
  struct Text {
    const char* target;
    std::string bytes, expected;
  };
  // Expected lengths include the closing zero: "Gr" and two letters of two bytes each make 6, plus
  // 1. In the third row the byte 80 becomes three bytes, and "rest" is dropped after the zero.
  const Text texts[] = {
      {"UTF8_STRING", "Gr\xC3\xBC\xC3\x9F", std::string("Gr\xC3\xBC\xC3\x9F\0", 7)},
      {"STRING", "Gr\xFC\xDF", std::string("Gr\xC3\xBC\xC3\x9F\0", 7)},
      // Not UTF-8: taken as Windows-1252; cut at a zero byte.
      {"UTF8_STRING", std::string("\x80 x\0rest", 8), std::string("\xE2\x82\xAC x\0", 6)},
      {"TEXT", "", std::string("\0", 1)},
  };
  for (const Text& t : texts) {
    UINT format = 0;
    EXPECT_EQ(takeBlock(plat_ClipboardFromDisplay(t.target, t.bytes.data(), t.bytes.size(), &format)), t.expected)
        << t.target << " " << t.bytes;
    EXPECT_EQ(format, UINT(CF_TEXT));
  }
  // A 2 x 1 picture, rows of 8 bytes: blue, red.
  const std::string good = bmpFile(2, 1, 24, std::string("\xFF\0\0\0\0\xFF\0\0", 8));
  UINT format = 0;
  const std::string dib = takeBlock(plat_ClipboardFromDisplay("image/bmp", good.data(), good.size(), &format));
  // The 14-byte file header is gone, leaving 40 bytes of header and one row: two pixels of 3
  // bytes, padded from 6 to a multiple of 4.
  ASSERT_EQ(dib.size(), 48u);
  EXPECT_EQ(format, UINT(CF_DIB));
  EXPECT_EQ(dib.substr(40), std::string("\xFF\0\0\0\0\xFF\0\0", 8));
  // Back to a BMP file and a PNG image of ours.
  EXPECT_EQ(takeBlock(plat_ClipboardForDisplay(CF_DIB, dib.data(), dib.size(), "image/bmp")), good);
  // A PNG file begins with one byte before the letters, hence the start at 1.
  EXPECT_EQ(takeBlock(plat_ClipboardForDisplay(CF_DIB, dib.data(), dib.size(), "image/png")).substr(1, 3), "PNG");
  // The 7 bytes are 1, 2 and 3 for the characters and the closing zero, which is not passed on.
  // The euro sign has no place in Latin-1 and becomes "?".
  EXPECT_EQ(takeBlock(plat_ClipboardForDisplay(CF_TEXT, "a\xC3\xA4\xE2\x82\xAC", 7, "STRING")), "a\xE4?");
  struct Bad {
    const char* why;
    std::string bytes;
  };
  const Bad bad[] = {
      {"rows past the data", bmpFile(2, 3, 24, std::string(8, '\0'))},
      {"two planes", [&] {
         std::string b = good;
         // Offset 12 of the picture header is the number of planes; offset 16, changed further
         // down, is the compression.
         b[14 + 12] = 2;
         return b;
       }()},
      {"257 colours", bmpFile(2, 1, 8, std::string(4, '\0'), 257)},
      {"compressed", [&] {
         std::string b = good;
         b[14 + 16] = 1;
         return b;
       }()},
      {"a zero width", bmpFile(0, 1, 24, std::string(8, '\0'))},
      {"a bit count the loader does not take", bmpFile(2, 1, 16, std::string(8, '\0'))},
      {"a PNG signature only", std::string("\x89PNG\r\n\x1A\n", 8)},
      {"a truncated header", good.substr(0, 30)},
      {"a bitmap offset past the end", [&] {
         std::string b = good;
         // Moves the start of the pixels from 54 to 240, past the end of the 62-byte file.
         b[10] = char(0xF0);
         return b;
       }()},
  };
  for (const Bad& b : bad) {
    for (const char* target : {"image/bmp", "image/png"}) {
      // A value that is no answer here, so the 0 below shows that a refusal resets the format.
      format = 7;
      EXPECT_EQ(plat_ClipboardFromDisplay(target, b.bytes.data(), b.bytes.size(), &format), nullptr) << b.why;
      EXPECT_EQ(format, 0u) << b.why;
    }
  }
  // 4000 x 4000 rows of a 1-bit picture fit in 2 MB, but their bitmap needs
  // 48 MB: the memory check refuses it before anything is allocated.
  const std::string large = bmpFile(4000, 4000, 1, std::string(size_t(500) * 4000, '\0'), 2);
  plat_SetAvailableMemory(32 << 20);
  EXPECT_EQ(plat_ClipboardFromDisplay("image/bmp", large.data(), large.size(), &format), nullptr);
  plat_SetAvailableMemory(int64_t{1} << 30);
  // The same bytes pass once 1 GB is available, so the refusal at 32 MB came from the memory check
  // and not from the file.
  HANDLE made = plat_ClipboardFromDisplay("image/bmp", large.data(), large.size(), &format);
  EXPECT_NE(made, nullptr);
  takeBlock(made);
  plat_SetAvailableMemory(-1);
  // A target that is neither text, picture nor a registered format.
  EXPECT_EQ(plat_ClipboardFromDisplay("application/x-unknown", "ab", 2, &format), nullptr);
}
