// Window classes, creation and destruction order, window long values and
// extra bytes, placement, relations, painting and the order of the message
// loop, all headless under the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// The parameters are kept as raw values. Where lParam is a pointer, as with WM_NCCREATE, it is
// good only while the message is handled, so tests may compare it later but not follow it.
struct WinclassSeen {
  HWND window;
  UINT message;
  WPARAM w;
  LPARAM l;
};
std::vector<WinclassSeen> g_winclassSeen;
// Messages that every test records; the rest (activation, focus, ...) only
// when a test asks for all.
bool g_all = false;

// Tests compare whole message sequences, so adding a message to this list changes what they see
// and can break their expected lists.
bool interesting(UINT m) {
  switch (m) {
    case WM_NCCREATE: case WM_CREATE: case WM_SIZE: case WM_MOVE: case WM_SHOWWINDOW: case WM_DESTROY:
    case WM_NCDESTROY: case WM_PARENTNOTIFY: case WM_PAINT: case WM_TIMER: case WM_KEYDOWN: case WM_KEYUP:
    case WM_CHAR: case WM_USER: case WM_ERASEBKGND: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_ENABLE:
      return true;
    default: return g_all;
  }
}

// Records before it calls DefWindowProc, so a message sent from inside the default handling is
// logged after the one that caused it: WM_PAINT comes before its WM_ERASEBKGND.
LRESULT winclassRecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (interesting(m)) g_winclassSeen.push_back({h, m, w, l});
  return DefWindowProc(h, m, w, l);
}

// Keeps the order across windows, which winclassMessagesOf loses by picking out a single window.
std::vector<std::pair<HWND, UINT>> seenPairs() {
  std::vector<std::pair<HWND, UINT>> out;
  for (const WinclassSeen& s : g_winclassSeen) out.emplace_back(s.window, s.message);
  return out;
}

std::vector<UINT> winclassMessagesOf(HWND h) {
  std::vector<UINT> out;
  for (const WinclassSeen& s : g_winclassSeen)
    if (s.window == h) out.push_back(s.message);
  return out;
}

// Returns the class atom, or 0 when registration is refused. A background is given as a system
// colour number plus one, cast to a brush handle; the added one keeps colour 0 apart from a null
// brush.
ATOM registerClass(const char* name, WNDPROC proc, int wndExtra = 0, UINT style = 0,
                   int background = COLOR_WINDOW + 1, const char* menu = nullptr) {
  WNDCLASS c{};
  c.style = style;
  c.lpfnWndProc = proc;
  c.cbWndExtra = wndExtra;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(background));
  c.lpszClassName = name;
  c.lpszMenuName = menu;
  return RegisterClass(&c);
}

struct WinClass : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
    g_winclassSeen.clear();
    g_all = false;
    // A name that is already registered is refused with 0, so this comes after the reset. The two
    // extra bytes are used by the window long test.
    ASSERT_NE(registerClass("Test:Window", winclassRecordProc, 2), 0);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

// The position 10,20 and the size 200 by 100 are built into many expected values below. The
// default style lacks WS_VISIBLE, so a test that needs a shown window must ask for it.
HWND top(const char* title = "t", DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr) {
  return CreateWindowEx(0, "Test:Window", title, style, 10, 20, 200, 100, owner, nullptr, nullptr, nullptr);
}

// For a child the menu parameter carries its id. The style argument replaces WS_VISIBLE, so
// passing 0 makes a hidden child, while WS_CHILD is added in either case.
HWND child(HWND parent, int id, int x = 0, int y = 0, int w = 50, int h = 40, DWORD style = WS_VISIBLE) {
  return CreateWindowEx(0, "Test:Window", "c", WS_CHILD | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

}  // namespace

TEST_F(WinClass, ClassesRegisterOnceByNameWithoutCase) {
  EXPECT_EQ(registerClass("test:WINDOW", winclassRecordProc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(nullptr, "TEST:window", &info));
  EXPECT_EQ(info.lpfnWndProc, &winclassRecordProc);
  EXPECT_EQ(info.cbWndExtra, 2);
  EXPECT_TRUE(GetClassInfo(nullptr, "MDICLIENT", &info));  // built in
  // Clears the error left by the refused registration, so the next check sees what this creation
  // set.
  SetLastError(0);
  EXPECT_EQ(CreateWindowEx(0, "No:Such", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A child needs a parent.
  EXPECT_EQ(CreateWindowEx(0, "Test:Window", "x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  HWND w = top();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClass("Test:Window", nullptr));  // it has a window
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass("Test:Window", nullptr));
  EXPECT_FALSE(UnregisterClass("MDICLIENT", nullptr));
  // By atom.
  ATOM atom = registerClass("Test:Atom", winclassRecordProc);
  HWND a = CreateWindowEx(0, MAKEINTATOM(atom), "a", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  char name[32];
  // The result is the number of characters without the closing zero: "Test:Atom" has 9.
  EXPECT_EQ(GetClassName(a, name, sizeof name), 9);
  EXPECT_STREQ(name, "Test:Atom");
}

// A program that registers and unregisters its classes again and again
// (or a test process that starts the program thousands of times) must not
// run out of class atoms: unregistered classes give theirs back.
TEST_F(WinClass, AtomsOfUnregisteredClassesAreReused) {
  ATOM kept = registerClass("Test:Kept", winclassRecordProc);
  ASSERT_NE(kept, 0);
  std::vector<ATOM> seen;
  // Class atoms lie from 0xC000 to 0xFFFF, which is 0x4000 values. A hundred rounds more than that
  // cannot succeed unless freed atoms are handed out again.
  for (int i = 0; i < 0x4000 + 100; ++i) {
    ATOM a = registerClass("Test:Cycle", winclassRecordProc);
    if (a == 0) {
      ADD_FAILURE() << "registration " << i << " failed";
      break;
    }
    // This class stays registered through the whole loop, so its atom must be passed over when the
    // numbers come round.
    if (a == kept) {
      ADD_FAILURE() << "atom of a registered class handed out again";
      break;
    }
    if (i >= 0x4000) seen.push_back(a);
    EXPECT_TRUE(UnregisterClass("Test:Cycle", nullptr));
  }
  // Only rounds from 0x4000 on are collected, so a hundred entries show that the loop ran to its
  // end without a break.
  EXPECT_EQ(seen.size(), 100u);
  // After a reset the atoms start afresh.
  plat_ResetWindows();
  ATOM fresh = registerClass("Test:Fresh", winclassRecordProc);
  // Without a fresh start the next atom could lie far up the range after so many rounds; it has to
  // be among the first sixteen.
  EXPECT_GE(fresh, 0xC000);
  EXPECT_LT(fresh, 0xC010);
}

TEST_F(WinClass, CreationSendsItsMessagesInOrder) {
  HWND w = top("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  HWND c = child(w, 7, 5, 6, 30, 20, 0);
  ASSERT_NE(c, nullptr);
  // The extended style suppresses the notice to the parent: the expected list ends with this
  // child's WM_MOVE and has no second WM_PARENTNOTIFY.
  HWND quiet = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Test:Window", "q", WS_CHILD, 0, 0, 1, 1, w, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(quiet, nullptr);
  const std::vector<std::pair<HWND, UINT>> want = {
      {w, WM_NCCREATE}, {w, WM_CREATE}, {w, WM_SIZE},         {w, WM_MOVE},   {w, WM_SHOWWINDOW},
      {c, WM_NCCREATE}, {c, WM_CREATE}, {c, WM_SIZE},         {c, WM_MOVE},   {w, WM_PARENTNOTIFY},
      {quiet, WM_NCCREATE}, {quiet, WM_CREATE}, {quiet, WM_SIZE}, {quiet, WM_MOVE}};
  EXPECT_EQ(seenPairs(), want);
  // Indexes 2, 3 and 9 are places in the list just compared, so they move if that list changes.
  // The size is the full 200 by 100, as no frame is taken off.
  EXPECT_EQ(g_winclassSeen[2].l, MAKELPARAM(200, 100));  // WM_SIZE
  EXPECT_EQ(g_winclassSeen[3].l, MAKELPARAM(10, 20));    // WM_MOVE
  // WM_PARENTNOTIFY packs the event into the low word of wParam and the child's id, 7, into the
  // high word; lParam is the child's handle.
  EXPECT_EQ(LOWORD(g_winclassSeen[9].w), WM_CREATE);
  EXPECT_EQ(HIWORD(g_winclassSeen[9].w), 7);
  EXPECT_EQ(g_winclassSeen[9].l, reinterpret_cast<LPARAM>(c));
  char text[16];
  GetWindowText(w, text, sizeof text);
  EXPECT_STREQ(text, "Frame");  // stored by DefWindowProc's WM_NCCREATE
  EXPECT_EQ(GetActiveWindow(), w);  // a shown top-level window is activated
  EXPECT_EQ(GetFocus(), w);
  EXPECT_EQ(GetWindowLongPtr(c, GWLP_ID), 7);
  EXPECT_EQ(GetParent(c), w);
}

TEST_F(WinClass, RefusalsAtCreation) {
  struct Case {
    UINT message;
    LRESULT answer;
  } cases[] = {{WM_NCCREATE, 0}, {WM_CREATE, -1}};
  for (const Case& k : cases) {
    // A window procedure is a plain function pointer, so the lambda cannot capture the loop
    // variable. Statics are reachable without a capture and are set again for each case.
    static UINT refuse;
    static LRESULT answer;
    refuse = k.message;
    answer = k.answer;
    WNDPROC proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == refuse) return answer;
      return winclassRecordProc(h, m, w, l);
    };
    // Each case needs a class of its own, because the same name cannot be registered twice.
    std::string name = "Test:Refuse" + std::to_string(k.message);
    ASSERT_NE(registerClass(name.c_str(), proc), 0);
    g_winclassSeen.clear();
    EXPECT_EQ(CreateWindowEx(0, name.c_str(), "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    ASSERT_FALSE(g_winclassSeen.empty());
    // The refused message is answered before the recorder and does not show in the log. Either
    // refusal still ends with WM_NCDESTROY, so a procedure can release its per-window data there.
    EXPECT_EQ(g_winclassSeen.back().message, static_cast<UINT>(WM_NCDESTROY)) << k.message;
  }
}

TEST_F(WinClass, DestructionOrderOwnedFirstThenParentsThenNcDestroyChildrenFirst) {
  HWND w = top("w");
  HWND a = child(w, 1);
  HWND b = child(w, 2);
  HWND a1 = child(a, 3);
  HWND popup = top("p", WS_POPUP, a1);  // owned by a1's top-level window
  EXPECT_EQ(GetWindow(popup, GW_OWNER), w);
  EXPECT_EQ(GetParent(popup), w);  // a pop-up's parent is its owner
  g_winclassSeen.clear();
  ASSERT_TRUE(DestroyWindow(w));
  // Keeps the two destruction messages and drops others that may come in between, such as notices
  // to parents.
  std::vector<std::pair<HWND, UINT>> got;
  for (auto& p : seenPairs())
    if (p.second == WM_DESTROY || p.second == WM_NCDESTROY) got.push_back(p);
  // Children in z-order (the newer above), parents before children.
  const std::vector<std::pair<HWND, UINT>> want = {
      {popup, WM_DESTROY}, {popup, WM_NCDESTROY}, {w, WM_DESTROY},     {b, WM_DESTROY},
      {a, WM_DESTROY},     {a1, WM_DESTROY},      {a1, WM_NCDESTROY},  {a, WM_NCDESTROY},
      {b, WM_NCDESTROY},   {w, WM_NCDESTROY}};
  // The pop-up is finished completely before its owner starts. WM_DESTROY then goes down the tree
  // as w, b, a, a1, and WM_NCDESTROY comes back as a1, a, b, w, so a parent still exists when its
  // children get their last message.
  EXPECT_EQ(got, want);
  for (HWND h : {w, a, b, a1, popup}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WinClass, WindowLongsStylesAndPointerSizedExtraBytes) {
  HWND w = top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Two extra bytes asked for: room for one pointer.
  const LONG_PTR big = static_cast<LONG_PTR>(0x1122334455667788LL);
  // Returns the value that was there before, and extra bytes start out as zero.
  EXPECT_EQ(SetWindowLongPtr(w, 0, big), 0);
  EXPECT_EQ(GetWindowLongPtr(w, 0), big);
  // Reads just two bytes at the offset, which on a little-endian machine are the low ones of the
  // pointer-sized value.
  EXPECT_EQ(GetWindowWord(w, 0), 0x7788);
  SetLastError(0);
  // The two bytes asked for were rounded up to eight, so offset 8 is the first one outside.
  EXPECT_EQ(GetWindowLongPtr(w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // A four-byte value at offset 6 would end at 10, beyond the eight bytes there are.
  EXPECT_EQ(SetWindowLong(w, 6, 1), 0);  // would run past the end
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  const DWORD style = static_cast<DWORD>(GetWindowLong(w, GWL_STYLE));
  EXPECT_EQ(style & WS_VISIBLE, WS_VISIBLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EnableWindow(w, FALSE);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_DISABLED, WS_DISABLED);
  EXPECT_EQ(winclassMessagesOf(w).back(), static_cast<UINT>(WM_ENABLE));
  SetWindowLongPtr(w, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
  EXPECT_EQ(GetWindowLongPtr(w, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
  // Subclassing: the new procedure calls the old one.
  static WNDPROC old;
  static int subclassed;
  subclassed = 0;
  // The previous procedure comes back as the result and must be kept, because the new one forwards
  // every message to it. The lambda has no capture, hence the statics, and the plus sign turns it
  // into a function pointer.
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) ++subclassed;
        return CallWindowProc(old, h, m, wp, lp);
      })));
  EXPECT_EQ(old, &winclassRecordProc);
  SendMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(subclassed, 1);
  EXPECT_EQ(winclassMessagesOf(w).back(), static_cast<UINT>(WM_USER));
  // Properties by name without case.
  int value = 5;
  EXPECT_TRUE(SetProp(w, "ClientFont", &value));
  EXPECT_EQ(GetProp(w, "CLIENTFONT"), &value);
  // Removing a property hands back the stored pointer, so the caller can release what it points
  // to.
  EXPECT_EQ(RemoveProp(w, "clientfont"), &value);
  EXPECT_EQ(GetProp(w, "ClientFont"), nullptr);
  // Class values.
  EXPECT_EQ(GetClassLongPtr(w, GCLP_HBRBACKGROUND), COLOR_WINDOW + 1);
}

TEST_F(WinClass, ShowMinimiseMaximiseRestore) {
  HWND w = top("w");
  HWND c = child(w, 1, 10, 10, 40, 30, 0);
  // The steps run in order, and each starts from the state the last one left: the SW_SHOW row
  // expects no WM_SIZE because the window is already shown at its normal size.
  struct Step {
    HWND window;
    int show;
    WPARAM sizeKind;  // the WM_SIZE sent, or ~0 for none
    LPARAM size;
    bool iconic, zoomed;
    RECT client;
  } steps[] = {
      {w, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED, MAKELPARAM(1280, 1024), false, true, {0, 0, 1280, 1024}},
      {w, SW_RESTORE, SIZE_RESTORED, MAKELPARAM(200, 100), false, false, {0, 0, 200, 100}},
      {w, SW_MINIMIZE, SIZE_MINIMIZED, 0, true, false, {0, 0, 0, 0}},
      {w, SW_SHOWNORMAL, SIZE_RESTORED, MAKELPARAM(200, 100), false, false, {0, 0, 200, 100}},
      {w, SW_SHOW, ~WPARAM{0}, 0, false, false, {0, 0, 200, 100}},
      {c, SW_MAXIMIZE, SIZE_MAXIMIZED, MAKELPARAM(200, 100), false, true, {0, 0, 200, 100}},  // the parent's area
      {c, SW_RESTORE, SIZE_RESTORED, MAKELPARAM(40, 30), false, false, {0, 0, 40, 30}},
  };
  for (const Step& st : steps) {
    g_winclassSeen.clear();
    ShowWindow(st.window, st.show);
    // Points into the log, so it is good only until another message is recorded. With several
    // WM_SIZE messages for the window the last one counts.
    const WinclassSeen* size = nullptr;
    for (const WinclassSeen& s : g_winclassSeen)
      if (s.window == st.window && s.message == WM_SIZE) size = &s;
    if (st.sizeKind == ~WPARAM{0}) {
      EXPECT_EQ(size, nullptr) << st.show;
    } else {
      ASSERT_NE(size, nullptr) << st.show;
      EXPECT_EQ(size->w, st.sizeKind) << st.show;
      EXPECT_EQ(size->l, st.size) << st.show;
    }
    EXPECT_EQ(IsIconic(st.window) != 0, st.iconic) << st.show;
    EXPECT_EQ(IsZoomed(st.window) != 0, st.zoomed) << st.show;
    RECT r;
    GetClientRect(st.window, &r);
    EXPECT_EQ(r.right, st.client.right) << st.show;
    EXPECT_EQ(r.bottom, st.client.bottom) << st.show;
  }
  EXPECT_TRUE(IsWindowVisible(c));
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked: the first hide gives TRUE and the second FALSE.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(c));  // hidden with its parent
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));
}

TEST_F(WinClass, SetWindowPosSendsWhatChangedAndKeepsTheZOrder) {
  HWND w = top("w");
  HWND a = child(w, 1), b = child(w, 2), c = child(w, 3);
  EXPECT_EQ(GetWindow(w, GW_CHILD), c);  // the newest on top
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  // The cases build on each other. Window a starts at 0,0 with 50 by 40, moves to 5,5, grows to 70
  // by 80, then changes both to 1,2 and 3 by 4. The last row repeats those values and so sends
  // nothing.
  struct Case {
    int x, y, cx, cy;
    UINT flags;
    std::vector<UINT> sent;
  } cases[] = {
      {5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {WM_MOVE}},
      {0, 0, 70, 80, SWP_NOMOVE | SWP_NOZORDER, {WM_SIZE}},
      {1, 2, 3, 4, SWP_NOZORDER, {WM_MOVE, WM_SIZE}},
      {1, 2, 3, 4, SWP_NOZORDER, {}},  // nothing changed
  };
  for (const Case& k : cases) {
    g_winclassSeen.clear();
    EXPECT_TRUE(SetWindowPos(a, nullptr, k.x, k.y, k.cx, k.cy, k.flags));
    EXPECT_EQ(winclassMessagesOf(a), k.sent);
  }
  RECT r;
  GetWindowRect(a, &r);
  // The child's 1,2 is added to the parent's 10,20, giving 11 and 22; the width of 3 puts the
  // right edge at 14.
  EXPECT_EQ(r.left, 11);  // parent at 10, 20
  EXPECT_EQ(r.top, 22);
  EXPECT_EQ(r.right, 14);
  // The order from the top goes from c, b, a to b, a, c here. Placing c behind b then gives b, c,
  // a, and raising a gives a, b, c.
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(w, GW_CHILD), b);
  EXPECT_EQ(GetWindow(w, GW_HWNDFIRST), w);  // w's siblings are the top-level windows
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // just below b
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(w), a);
  // Coordinates.
  POINT p{1, 1};
  // Adds the origins of a and its parent: 10 + 1 + 1 = 12 and 20 + 2 + 1 = 23. Going back to w
  // takes off 10 and 20 and leaves 2,3.
  ClientToScreen(a, &p);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 23);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
  EXPECT_TRUE(IsChild(w, a));
  EXPECT_FALSE(IsChild(a, w));
}

TEST_F(WinClass, EnumChildWindowsVisitsAllDescendantsAndSurvivesDestruction) {
  HWND w = top("w");
  HWND a = child(w, 1), b = child(w, 2);
  HWND a1 = child(a, 3), a2 = child(a, 4);
  // Static because the callbacks are lambdas without captures; it has to be cleared before each
  // walk.
  static std::vector<HWND> visited;
  visited.clear();
  EXPECT_TRUE(EnumChildWindows(w, [](HWND h, LPARAM) -> BOOL { visited.push_back(h); return TRUE; }, 0));
  // The walk goes from the top of the z-order down and finishes one child's whole subtree before
  // the next: b has none, then a is followed by a2 and a1.
  EXPECT_EQ(visited, (std::vector<HWND>{b, a, a2, a1}));
  // A callback that destroys windows as it goes: the destroyed ones are skipped.
  visited.clear();
  EnumChildWindows(w, [](HWND h, LPARAM) -> BOOL {
    visited.push_back(h);
    // Destroying a, the child with id 1, takes a1 and a2 with it. A walk over handles gathered
    // beforehand has to check that each still exists before calling back.
    if (GetWindowLongPtr(h, GWLP_ID) == 1) DestroyWindow(h);
    return TRUE;
  }, 0);
  EXPECT_EQ(visited, (std::vector<HWND>{b, a}));
  // FALSE stops.
  visited.clear();
  EXPECT_FALSE(EnumChildWindows(w, [](HWND h, LPARAM) -> BOOL { visited.push_back(h); return FALSE; }, 0));
  EXPECT_EQ(visited.size(), 1u);
}

TEST_F(WinClass, PaintingComesOncePerInvalidWindowAndOnlyWhenShown) {
  HWND hidden = top("h");
  HWND w = top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND c = child(w, 1, 0, 0, 20, 20);
  MSG m;
  std::vector<HWND> painted;
  // Peeking ends the loop when nothing waits, where GetMessage would go on waiting. WM_PAINT keeps
  // coming while a window has an invalid area, so the loop also ends only because each paint
  // validates its window.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) painted.push_back(m.hwnd);
    DispatchMessage(&m);  // DefWindowProc validates
  }
  EXPECT_EQ(painted, (std::vector<HWND>{w, c}));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  InvalidateRect(hidden, nullptr, TRUE);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));  // not shown
  // The update rectangle is the union of what was invalidated.
  RECT r1{10, 10, 20, 20}, r2{50, 5, 60, 15};
  InvalidateRect(w, &r1, FALSE);
  InvalidateRect(w, &r2, FALSE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
  // The smallest rectangle around both: left is the lesser of 10 and 50, top the lesser of 10 and
  // 5, right 60 and bottom 20.
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 60);
  EXPECT_EQ(u.bottom, 20);
  RECT strip{0, 0, 200, 10};
  // The strip covers the update rectangle's full width from row 0 to 10, so what remains is still
  // a rectangle and its top moves from 5 to 10.
  ValidateRect(w, &strip);  // a full-width strip off the top
  GetUpdateRect(w, &u, FALSE);
  EXPECT_EQ(u.top, 10);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.top, 10);
  // Both InvalidateRect calls passed FALSE, so no erase is owed.
  EXPECT_FALSE(ps.fErase);
  EndPaint(w, &ps);
  // BeginPaint has validated the area, so nothing is left to paint. A procedure that skipped it
  // would get WM_PAINT again and again.
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  // UpdateWindow paints at once, bypassing the queue.
  g_winclassSeen.clear();
  InvalidateRect(c, nullptr, TRUE);
  UpdateWindow(c);
  EXPECT_EQ(winclassMessagesOf(c), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// Paints the whole client area in one colour, chosen by the window's user data: zero, the starting
// value, gives red and anything else blue. Parent and child can so share one class and still be
// told apart in a capture.
LRESULT fillProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH brush = CreateSolidBrush(GetWindowLongPtr(h, GWLP_USERDATA) != 0 ? kBlue : kRed);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// A COLORREF holds red in its lowest byte, while captured pixels hold blue there. Red and blue
// change places: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000.
uint32_t pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | ((c >> 16) & 0xFF); }

}  // namespace

TEST_F(WinClass, BeginPaintDrawsIntoTheWindowAndACaptureLaysChildrenOver) {
  ASSERT_NE(registerClass("Test:Fill", fillProc, 0, 0, COLOR_BTNFACE + 1), 0);
  HWND w = CreateWindowEx(0, "Test:Fill", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                          nullptr, nullptr);
  HWND c = CreateWindowEx(0, "Test:Fill", "c", WS_CHILD | WS_VISIBLE, 30, 20, 20, 20, w, nullptr, nullptr, nullptr);
  // Set after creation but in time for the first paint, which waits until the driver runs the
  // message loop.
  SetWindowLongPtr(c, GWLP_USERDATA, 1);
  EXPECT_GT(plat_DriverRunUntilIdle(), 0);
  std::vector<uint32_t> px(40 * 30);
  ASSERT_EQ(plat_DriverCapturePixels(w, px.data(), 40, 30), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inChild = x >= 30 && y >= 20;  // cut to the parent at 40 x 30
      // Pixels lie row by row from the top, 40 to a row, so the child's first pixel at 30,20 is
      // entry 830.
      ASSERT_EQ(px[static_cast<size_t>(y) * 40 + x], pixel(inChild ? kBlue : kRed)) << x << "," << y;
    }
  // The size passed must match the window's, or the capture is refused with -2; a null window
  // gives -1.
  EXPECT_EQ(plat_DriverCapturePixels(w, px.data(), 39, 30), -2);
  EXPECT_EQ(plat_DriverCapturePixels(nullptr, px.data(), 40, 30), -1);
  // The erase of a class without its own paint fills the class background.
  ASSERT_NE(registerClass("Test:Face", winclassRecordProc, 0, 0, COLOR_BTNFACE + 1), 0);
  HWND f = CreateWindowEx(0, "Test:Face", "f", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, nullptr, nullptr, nullptr,
                          nullptr);
  plat_DriverRunUntilIdle();
  std::vector<uint32_t> face(16);
  ASSERT_EQ(plat_DriverCapturePixels(f, face.data(), 4, 4), 0);
  // This class leaves WM_PAINT to DefWindowProc, so its pixels come from the background brush
  // given at registration.
  for (uint32_t p : face) EXPECT_EQ(p, pixel(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(plat_GdiObjectCount(), 0);  // every context and brush went back
}

TEST_F(WinClass, OwnDcClassesKeepTheirContext) {
  ASSERT_NE(registerClass("Test:Own", winclassRecordProc, 0, CS_OWNDC), 0);
  HWND w = CreateWindowEx(0, "Test:Own", "o", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // With CS_OWNDC the window has one context for its whole life. ReleaseDC does not reset it, so
  // the text colour set here is still there at the next GetDC.
  HDC a = GetDC(w);
  SetTextColor(a, RGB(1, 2, 3));
  EXPECT_EQ(ReleaseDC(w, a), 1);
  HDC b = GetDC(w);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
  ReleaseDC(w, b);
  DestroyWindow(w);
  // The context is not given back by ReleaseDC but goes with its window, so the count falls to
  // zero only after DestroyWindow.
  EXPECT_EQ(plat_GdiObjectCount(), 0);
}

TEST_F(WinClass, TheLoopTakesPostedThenInputThenPaintThenTimers) {
  HWND w = top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // The loop above has used up the first paint. The key press goes to the window with the focus,
  // so the test would prove nothing without it.
  ASSERT_EQ(GetFocus(), w);
  SetTimer(w, 3, 100, nullptr);
  // The clock set past the timer without running it: all four kinds wait.
  plat_UseVirtualClock(1, GetTickCount() + 200, 1700000000);
  InvalidateRect(w, nullptr, FALSE);
  plat_DriverKey('A', 0);
  // Posted last and still delivered first, so the order comes from the kind of message and not
  // from the time it was queued.
  PostMessage(w, WM_USER, 0, 0);
  g_winclassSeen.clear();
  // The timer repeats and GetMessage moves the clock on to it, so this loop would not end by
  // itself; the step limit stops it if WM_TIMER fails to arrive.
  for (int steps = 0; steps < 10 && GetMessage(&m, nullptr, 0, 0); ++steps) {
    // Turns the key press into a posted WM_CHAR. Posted messages go before input, so it overtakes
    // the WM_KEYUP that is already waiting.
    TranslateMessage(&m);
    DispatchMessage(&m);
    if (m.message == WM_TIMER) break;
  }
  EXPECT_EQ(winclassMessagesOf(w), (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_PAINT, WM_TIMER}));
  ASSERT_GE(g_winclassSeen.size(), 3u);
  // Entry 2 is the WM_CHAR. The key code is the capital letter, but with no Shift held the
  // character is the small one.
  EXPECT_EQ(g_winclassSeen[2].w, static_cast<WPARAM>('a'));
}

TEST_F(WinClass, ATimerFiresAtItsTimeNotBefore) {
  HWND w = top("w");
  g_winclassSeen.clear();
  SetTimer(w, 9, 500, nullptr);
  // The timer is due at 10500. This stops at 10499, the next step of 1 ms reaches it, and the
  // further 1000 ms bring firings at 11000 and 11500, three in all.
  plat_DriverAdvance(499);
  EXPECT_TRUE(winclassMessagesOf(w).empty());
  plat_DriverAdvance(1);
  EXPECT_EQ(winclassMessagesOf(w), (std::vector<UINT>{WM_TIMER}));
  plat_DriverAdvance(1000);
  EXPECT_EQ(winclassMessagesOf(w).size(), 3u);
  EXPECT_EQ(GetTickCount(), 11500u);
}

TEST_F(WinClass, RegisteredMessagesAndClipboardFormatsShareOneTable) {
  const UINT cmd = RegisterWindowMessage("TA_API:Cmd");
  EXPECT_GE(cmd, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("ta_api:CMD"), cmd);
  EXPECT_NE(RegisterWindowMessage("TA_API:Notify"), cmd);
  // Both functions draw on one table of names, so the same text gives the same number whichever
  // one asks.
  EXPECT_EQ(RegisterClipboardFormat("TA_API:Cmd"), cmd);
  const UINT fmt = RegisterClipboardFormat("Tarvex Element");
  EXPECT_GE(fmt, 0xC000u);
  char name[32];
  // The length is counted without the closing zero.
  EXPECT_EQ(GetClipboardFormatName(fmt, name, sizeof name), 14);
  EXPECT_STREQ(name, "Tarvex Element");
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
  plat_ResetWindows();
  // A reset drops windows and classes but not these numbers, so code may keep them in static
  // variables.
  EXPECT_EQ(RegisterWindowMessage("TA_API:Cmd"), cmd);  // numbers last the session
}

TEST_F(WinClass, ClipCursorKeepsTheCursorInside) {
  RECT r{100, 100, 200, 150};
  ClipCursor(&r);
  // The right and bottom edges are not part of the rectangle, so 500,500 is pulled back to
  // 199,149, and a point inside stays as it is.
  struct Case {
    int x, y, wx, wy;
  } cases[] = {{0, 0, 100, 100}, {500, 500, 199, 149}, {150, 120, 150, 120}};
  for (const Case& k : cases) {
    SetCursorPos(k.x, k.y);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, k.wx);
    EXPECT_EQ(p.y, k.wy);
  }
  RECT got;
  GetClipCursor(&got);
  EXPECT_EQ(got.right, 200);
  // A null rectangle lifts the limit, so the cursor can reach 0 again.
  ClipCursor(nullptr);
  SetCursorPos(0, 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 0);
}
