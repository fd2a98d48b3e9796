/* Small window-system services the system uses beside its windows: global
 * atoms (names without case, reference counted), global memory blocks
 * behind handles, dropped-file handles (made by the driver's drop), scroll
 * ranges and positions, and the help engine, which headless records each
 * call instead of showing help. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "backend.h"
#include "dlgstate.h"
#include "winstate.h"

using namespace platwin;

namespace {

// A handle is a number, not an address: the tag fills the bits from 44 up and the id sits above
// the low four bits. Block 1 gets 0xC00000000010, block 2 gets 0xC00000000020. The differing tags
// keep a drop handle from passing as a memory handle.
constexpr uintptr_t kMemoryTag = uintptr_t{0xC} << 44;
constexpr uintptr_t kDropTag = uintptr_t{0x9} << 44;
// Covers bits 0 to 43; whatever lies above them must equal the tag exactly, which is what idOf
// tests.
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// The largest global memory block handed out (a hostile size fails cleanly).
constexpr size_t kMaxBlock = size_t{1} << 30;
// Bounds the record of help calls; the running count in helpCount goes on past it.
constexpr size_t kHelpCallsKept = 32;

// The bytes belong to the vector, so the address GlobalLock gives out holds until the block is
// resized or erased. GlobalReAlloc therefore refuses while locks is above zero.
struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
  UINT flags = 0;
};

// What a drop handle stands for between the driver's drop and DragFinish. The window is kept as a
// handle and looked up again on use, since it may be destroyed before the drop is read.
struct Drop {
  HWND window = nullptr;
  POINT point{0, 0};
  std::vector<std::string> files;
};

// One recorded WinHelp call. The file name is a copy, so it does not depend on the caller's
// buffer.
struct HelpCall {
  std::string file;
  UINT command = 0;
  uintptr_t data = 0;
};

// A string atom. The spelling of the first add is kept; later adds that differ in case raise refs
// and leave the name alone.
struct Atom {
  std::string name;
  int refs = 0;
};

// The tables behind the functions below, used under the lock of state(). The maps matter: adding
// or erasing one block leaves the other Block objects where they are, so pointers from GlobalLock
// stay good.
struct Services {
  std::map<uintptr_t, Block> blocks;
  // Starts at 1 because idOf answers 0 for a bad handle, so id 0 must not name a block. The same
  // holds for nextDrop.
  uintptr_t nextBlock = 1;
  std::map<uintptr_t, Drop> drops;
  uintptr_t nextDrop = 1;
  std::map<ATOM, Atom> atoms;
  std::deque<HelpCall> help;
  int helpCount = 0;
};

Services& services() {
  static Services& sv = *new Services;  // lives as long as the process
  return sv;
}

// Turns a handle back into its table id, or 0 when the tag is wrong or the low four bits are not
// clear. With kMemoryTag, 0xC00000000030 gives 3, while 0xC00000000031 gives 0. Callers can look
// the 0 up or erase it without a test, as no entry has that id.
uintptr_t idOf(const void* h, uintptr_t tag) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  if ((v & ~kIdMask) != tag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

// The pointer belongs to the table: hold the state lock while using it, and do not keep it past an
// erase of the block.
Block* blockOf(HGLOBAL h) {
  auto it = services().blocks.find(idOf(h, kMemoryTag));
  return it == services().blocks.end() ? nullptr : &it->second;
}

Drop* dropOf(HDROP h) {
  auto it = services().drops.find(idOf(h, kDropTag));
  return it == services().drops.end() ? nullptr : &it->second;
}

/* An integer atom: "#n" or MAKEINTATOM(n) with n in 1..0xBFFF. */
ATOM integerAtom(const char* name) {
  // The test for a number in pointer form must come before name[0] is read, since such a value is
  // no address.
  if (IS_INTRESOURCE(name)) {
    const auto n = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return n < 0xC000 ? n : 0;
  }
  if (name[0] != '#') return 0;
  unsigned long n = 0;
  for (const char* p = name + 1; *p; ++p) {
    // The bound is tested before the multiplication, so n stays below 655360 however long the
    // digits run and cannot wrap round to a valid atom.
    if (*p < '0' || *p > '9' || n > 0xFFFF) return 0;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  // "#49151" gives atom 0xBFFF, while "#49152", "#0" and a bare "#" give 0, which tells the caller
  // that this is no integer atom.
  return (n >= 1 && n < 0xC000) ? static_cast<ATOM>(n) : 0;
}

// The state of one bar, kept apart from the Window record. The default range 0 to 0 is empty, so a
// bar without a range set does not show.
struct ScrollBar {
  int min = 0, max = 0, pos = 0;
  bool hidden = false;  // ShowScrollBar(FALSE)
  bool disabled = false;
};
// Keyed by window and bar number, and used under the state lock. Setters create the entry through
// operator[]; getters use find and answer defaults, so asking about a bar leaves no entry behind.
std::map<std::pair<HWND, int>, ScrollBar>& scrollBars() {
  static auto& bars = *new std::map<std::pair<HWND, int>, ScrollBar>;
  return bars;
}

// A window's own bar as drawn, its rectangle next to the client area.
ScrollBarLook ownBar(const Window& w, HWND window, int bar) {
  // The caller holds the state lock. The rectangle is in client coordinates but outside the client
  // area: with a client area ending at 200, 100 the vertical strip starts at x 200 and runs from y
  // 0 to 100, and the horizontal one starts at y 100.
  ScrollBarLook b;
  const RECT c = clientArea(w);
  b.vertical = bar == SB_VERT;
  b.rect = b.vertical ? RECT{c.right, 0, c.right + kScrollBarStrip, c.bottom}
                      : RECT{0, c.bottom, c.right, c.bottom + kScrollBarStrip};
  // Without an entry the look keeps its own defaults; the rectangle above is valid either way.
  auto it = scrollBars().find({window, bar});
  if (it != scrollBars().end()) {
    b.min = it->second.min;
    b.max = it->second.max;
    b.pos = it->second.pos;
    b.disabled = it->second.disabled;
  }
  return b;
}

/* A window's own bars show while the window has the style and the bar a
 * range; a bar that comes or goes changes the client area, which the
 * window is told with WM_SIZE, as on a resize. */
void ownBarsChanged(HWND window) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || w->destroying) return;
    // A bar needs both the window style and a range with max above min: 0 to 50 shows it, 0 to 0
    // takes it away.
    auto shown = [&](int bar, DWORD style) {
      if (!(w->style & style)) return false;
      auto it = scrollBars().find({window, bar});
      return it != scrollBars().end() && it->second.max > it->second.min;
    };
    bool v = shown(SB_VERT, WS_VSCROLL), h = shown(SB_HORZ, WS_HSCROLL);
    // While the window answers the resize its bars caused, a bar may come
    // but not go: a page that fits only without the bar would otherwise
    // take the bar away, get its room back, need the bar again, and so on
    // for ever. The bar stays, empty, until the next change from outside.
    if (w->answeringBars) {
      v = v || w->vBar;
      h = h || w->hBar;
    }
    // No change in visibility means no repaint and no resize message, so setting a new range on a
    // bar already shown stays cheap.
    if (v == w->vBar && h == w->hBar) return;
    w->vBar = v;
    w->hBar = h;
    invalidateAll(s, *w);
    // One message in the queue is enough: sendBarsResized reads the client area when it runs, so
    // several bar changes before then end in a single WM_SIZE with the final size.
    if (w->barResizePosted) return;
    w->barResizePosted = true;
  }
  PostMessage(window, kBarsResized, 0, 0);
}

/* The strips of a window's shown bars are to be put on screen again. */
void invalidateBars(HWND window) {
  std::vector<RECT> strips;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || w->iconic) return;
    if (w->vBar) strips.push_back(ownBar(*w, window, SB_VERT).rect);
    if (w->hBar) strips.push_back(ownBar(*w, window, SB_HORZ).rect);
  }
  for (const RECT& r : strips) backend().painted(window, r);
}

}  // namespace

namespace platwin {

// Draws the shown bars into dc, with at as the place of the client area's origin there. The looks
// are copied under the lock and drawn after that block, so drawing does not use the Window record.
void drawWindowScrollBars(HDC dc, HWND window, POINT at) {
  std::vector<ScrollBarLook> bars;
  RECT corner{};
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || w->iconic || (!w->vBar && !w->hBar)) return;
    if (w->vBar) bars.push_back(ownBar(*w, window, SB_VERT));
    if (w->hBar) bars.push_back(ownBar(*w, window, SB_HORZ));
    const RECT c = clientArea(*w);
    // With both bars shown, neither strip covers the square where they meet, so it is filled
    // separately below. Otherwise corner stays empty and the fill is skipped.
    if (w->vBar && w->hBar) corner = RECT{c.right, c.bottom, c.right + kScrollBarStrip, c.bottom + kScrollBarStrip};
  }
  for (ScrollBarLook& b : bars) {
    b.rect = RECT{b.rect.left + at.x, b.rect.top + at.y, b.rect.right + at.x, b.rect.bottom + at.y};
    drawScrollBar(dc, b);
  }
  if (corner.right > corner.left) {
    corner = RECT{corner.left + at.x, corner.top + at.y, corner.right + at.x, corner.bottom + at.y};
    fillSys(dc, corner, COLOR_BTNFACE);
  }
}

// Copies the shown bars into a pixel buffer, limited to clip. Unlike drawWindowScrollBars it works
// strip by strip, so the temporary bitmaps stay the size of the visible part of a strip and not of
// the whole window.
void composeWindowScrollBars(HWND window, POINT at, RECT clip, uint32_t* out, int stride) {
  std::vector<RECT> strips;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || w->iconic || (!w->vBar && !w->hBar)) return;
    const RECT c = clientArea(*w);
    // The vertical strip is made longer by the corner square when both bars show, so the corner is
    // copied once and the horizontal strip can stop at c.right.
    if (w->vBar) strips.push_back(RECT{c.right, 0, c.right + kScrollBarStrip, c.bottom + (w->hBar ? kScrollBarStrip : 0)});
    if (w->hBar) strips.push_back(RECT{0, c.bottom, c.right, c.bottom + kScrollBarStrip});
  }
  for (const RECT& strip : strips) {
    // The part of the strip inside the clip, drawn into a bitmap of its own
    // size and copied.
    const RECT on{std::max<LONG>(strip.left + at.x, clip.left), std::max<LONG>(strip.top + at.y, clip.top),
                  std::min<LONG>(strip.right + at.x, clip.right), std::min<LONG>(strip.bottom + at.y, clip.bottom)};
    // A strip wholly outside the clip has an empty or inverted intersection; its width or height
    // would be no valid bitmap size.
    if (on.left >= on.right || on.top >= on.bottom) continue;
    composeNonClientPart(window, at, on, out, stride, drawWindowScrollBars);
  }
}

// Runs draw on a bitmap the size of on and copies the result into out. The rectangle on must lie
// inside the buffer, as nothing here clips it, and stride counts pixels, not bytes. If the bitmap
// or the device context cannot be made, out is left as it was.
void composeNonClientPart(HWND window, POINT at, RECT on, uint32_t* out, int stride,
                          void (*draw)(HDC dc, HWND window, POINT at)) {
  const int width = on.right - on.left, height = on.bottom - on.top;
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  if (bitmap != nullptr && dc != nullptr) {
    SelectObject(dc, bitmap);
    // The origin is moved so that the pixel at on.left, on.top lands at 0, 0 of the bitmap. With
    // at.x 10 and on.left 210 the drawing starts at -200, and a strip at client x 200 falls on
    // column 0.
    draw(dc, window, POINT{at.x - on.left, at.y - on.top});
    int pw = 0, ph = 0;
    const uint32_t* px = plat_DcPixels(dc, &pw, &ph);
    // The rows are copied on the assumption that the source is exactly width pixels wide, so a
    // surface of another size is not copied.
    if (px != nullptr && pw == width && ph == height)
      for (int y = 0; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(on.top + y) * static_cast<size_t>(stride) + static_cast<size_t>(on.left),
                    px + static_cast<size_t>(y) * static_cast<size_t>(width), sizeof(uint32_t) * static_cast<size_t>(width));
  }
  // The context goes first, because a bitmap still selected into a device context cannot be
  // deleted.
  if (dc != nullptr) DeleteDC(dc);
  if (bitmap != nullptr) DeleteObject(bitmap);
}

// Handles the kBarsResized message posted by ownBarsChanged: it sends WM_SIZE with the client area
// as it is now. The size is read here and not at posting time, so it includes changes made in
// between.
void sendBarsResized(HWND window) {
  RECT client{};
  WPARAM kind = SIZE_RESTORED;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || !w->barResizePosted) return;
    // Cleared before the window procedure runs, so that a bar appearing during WM_SIZE can post
    // another resize.
    w->barResizePosted = false;
    if (w->destroying || w->iconic) return;
    client = clientArea(*w);
    if (w->zoomed) kind = SIZE_MAXIMIZED;
    // From here until the procedure returns, ownBarsChanged lets bars come but not go.
    w->answeringBars = true;
  }
  callProc(window, WM_SIZE, kind, MAKELPARAM(client.right, client.bottom));
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The window is looked up again because its procedure may have destroyed it during WM_SIZE; the
  // earlier pointer must not be used.
  if (Window* w = find(s, window)) w->answeringBars = false;
}

/* A drag of a window's own thumb: moves ask for SB_THUMBTRACK at the
 * position under the thumb, the release for SB_THUMBPOSITION. True while
 * the message was the drag's. */
static bool thumbDragMouse(const MSG& msg) {
  ScrollBarLook bar;
  int grab = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, msg.hwnd);
    // barDrag holds the bar being dragged, SB_HORZ or SB_VERT, and is negative when there is no
    // drag.
    if (w == nullptr || w->barDrag < 0) return false;
    const bool shown = w->barDrag == SB_VERT ? w->vBar : w->hBar;
    // A drag ends when the bar went away or another window took the mouse.
    if (!shown || s.capture != msg.hwnd || w->iconic) {
      w->barDrag = -1;
      return false;
    }
    bar = ownBar(*w, msg.hwnd, w->barDrag);
    grab = w->barGrab;
    // The drag is ended under the lock before any message goes out, so a mouse message handled
    // inside the window's scroll handler is not taken for part of it.
    if (msg.message == WM_LBUTTONUP) w->barDrag = -1;
  }
  // Other mouse messages, such as a right click, are swallowed while the drag lasts.
  if (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONUP) return true;
  // The halves are signed: with the mouse captured, the pointer may be left of or above the client
  // area, and 0xFFFB must read as -5, not 65531.
  const POINT at{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
  // Taking the grab offset away gives the thumb's edge rather than the pointer. If the thumb began
  // at 40 and was pressed at 45, grab is 5, and a pointer at 65 asks for the position of a thumb
  // at 60.
  const int pos = scrollBarPosAt(bar, (bar.vertical ? at.y : at.x) - grab);
  const UINT message = bar.vertical ? WM_VSCROLL : WM_HSCROLL;
  if (msg.message == WM_MOUSEMOVE) {
    // The comparison is with the stored position. A window that follows the drag with SetScrollPos
    // hears nothing more until the thumb reaches another position.
    if (pos != bar.pos) SendMessage(msg.hwnd, message, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
    return true;
  }
  ReleaseCapture();
  SendMessage(msg.hwnd, message, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
  SendMessage(msg.hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  return true;
}

// Offers a mouse message to the window's own bars and answers true when it was used up, so the
// caller should not pass it on. A running drag comes first, since its pointer may be far away from
// the bar.
bool windowScrollBarMouse(const MSG& msg) {
  if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || msg.message == WM_MOUSEWHEEL) return false;
  if (thumbDragMouse(msg)) return true;
  const POINT at{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
  ScrollBarLook hit;
  bool onBar = false;
  int hitBar = SB_VERT;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, msg.hwnd);
    // A window that captured the mouse itself gets its messages even over its bars; a drag of the
    // thumb was already dealt with above.
    if (w == nullptr || w->iconic || (!w->vBar && !w->hBar) || s.capture == msg.hwnd) return false;
    const RECT c = clientArea(*w);
    if (at.x >= 0 && at.y >= 0 && at.x < c.right && at.y < c.bottom) return false;
    for (int bar : {SB_VERT, SB_HORZ}) {
      if (!(bar == SB_VERT ? w->vBar : w->hBar)) continue;
      const ScrollBarLook b = ownBar(*w, msg.hwnd, bar);
      if (at.x >= b.rect.left && at.x < b.rect.right && at.y >= b.rect.top && at.y < b.rect.bottom) {
        hit = b;
        hitBar = bar;
        onBar = true;
      }
    }
    // The corner between two bars and anything past them is no one's.
    if (!onBar) return at.x >= c.right || at.y >= c.bottom;
    // Moves and other buttons over a bar are used up without effect. A double click counts as a
    // press, so quick clicks on an arrow scroll once per click.
    if (msg.message != WM_LBUTTONDOWN && msg.message != WM_LBUTTONDBLCLK) return true;
    if (hit.max <= hit.min || hit.disabled) return true;  // an empty or disabled bar asks for nothing
    if (scrollBarHit(hit, at) == SB_THUMBPOSITION) {
      // A press on the thumb begins a drag: the mouse is the bar's until
      // the button is let go.
      w->barDrag = hitBar;
      // Remembers how far into the thumb the press was, so the thumb does not jump to the pointer
      // at the first move.
      w->barGrab = (hit.vertical ? at.y : at.x) - scrollBarThumbEdge(hit);
      s.capture = msg.hwnd;
      return true;
    }
  }
  // Reached for the arrows and the track. The messages go out after the locked block, working from
  // the copy in hit, because the handler may change the bar or destroy the window.
  const int part = scrollBarHit(hit, at);
  if (part < 0) return true;
  const UINT message = hit.vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(msg.hwnd, message, MAKEWPARAM(part, 0), 0);
  SendMessage(msg.hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  return true;
}

}  // namespace platwin

namespace platint {

// Empties the tables but leaves nextBlock and nextDrop running, so a handle from before the reset
// does not come to name a newer block or drop.
void resetWindowServices() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  sv.blocks.clear();
  sv.drops.clear();
  sv.atoms.clear();
  sv.help.clear();
  sv.helpCount = 0;
  scrollBars().clear();
}

}  // namespace platint

extern "C" {

// Integer atoms are answered without being stored. A string is matched without regard to case:
// adding "Foo" and then "foo" gives the same atom with refs 2. Text such as "#12ab" is no integer
// atom and is stored as a name.
PLAT_API ATOM GlobalAddAtom(const char* name) {
  if (name == nullptr) return 0;
  if (ATOM n = integerAtom(name)) return n;
  if (IS_INTRESOURCE(name) || name[0] == '\0' || strlen(name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  for (auto& [atom, a] : sv.atoms)
    if (strcasecmp(a.name.c_str(), name) == 0) {
      ++a.refs;
      return atom;
    }
  // Takes the lowest free number of the 16384 from 0xC000 to 0xFFFF. The counter is wider than
  // ATOM because a 16-bit one would wrap after 0xFFFF and the loop would not end.
  for (unsigned n = 0xC000; n <= 0xFFFF; ++n)
    if (sv.atoms.count(static_cast<ATOM>(n)) == 0) {
      sv.atoms[static_cast<ATOM>(n)] = Atom{name, 1};
      return static_cast<ATOM>(n);
    }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

// Looks up without touching the reference count, so a find needs no matching delete.
PLAT_API ATOM GlobalFindAtom(const char* name) {
  if (name == nullptr) return 0;
  if (ATOM n = integerAtom(name)) return n;
  if (IS_INTRESOURCE(name)) return 0;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (auto& [atom, a] : services().atoms)
    if (strcasecmp(a.name.c_str(), name) == 0) return atom;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

// Answers 0 on success and the atom itself on failure. The name goes when the last reference does:
// after two adds the first delete leaves it findable.
PLAT_API ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < 0xC000) return 0;  // integer atoms are not kept
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = services().atoms.find(atom);
  if (it == services().atoms.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  if (--it->second.refs <= 0) services().atoms.erase(it);
  return 0;
}

// Integer atoms have no entry, so their "#n" text is made here. A short buffer cuts the name and
// is still terminated: "Hello" with size 4 gives "Hel" and answers 3.
PLAT_API UINT GlobalGetAtomName(ATOM atom, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  std::string name;
  if (atom != 0 && atom < 0xC000) {
    name = "#" + std::to_string(atom);
  } else {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = services().atoms.find(atom);
    if (it == services().atoms.end()) {
      out[0] = '\0';
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    name = it->second.name;
  }
  const size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
  memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<UINT>(n);
}

// The result is a handle, not memory that can be used directly; GlobalLock gives the address. The
// size limit is tested before an id is taken.
PLAT_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  const uintptr_t id = sv.nextBlock++;
  Block& b = sv.blocks[id];
  b.bytes.assign(bytes, 0);  // always zeroed, GMEM_ZEROINIT or not
  b.flags = flags;
  return reinterpret_cast<HGLOBAL>(kMemoryTag | (id << 4));
}

PLAT_API void* GlobalLock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++b->locks;
  // A block of no bytes still has an address, as on Windows it is discarded.
  return b->bytes.empty() ? nullptr : b->bytes.data();
}

// Answers TRUE while locks remain: after two GlobalLock calls the first unlock gives TRUE and the
// second FALSE. FALSE is therefore also the normal end, and an extra unlock is told apart from a
// bad handle by the last error.
PLAT_API BOOL GlobalUnlock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr || b->locks == 0) {
    SetLastError(b == nullptr ? ERROR_INVALID_HANDLE : ERROR_SUCCESS);
    return FALSE;
  }
  return --b->locks > 0 ? TRUE : FALSE;
}

PLAT_API size_t GlobalSize(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  return b ? b->bytes.size() : 0;
}

// The handle stays the same while the bytes may move, hence the refusal for a locked block. Growth
// is filled with zeros and shrinking cuts the end off.
PLAT_API HGLOBAL GlobalReAlloc(HGLOBAL memory, size_t bytes, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr || bytes > kMaxBlock || b->locks > 0) {
    SetLastError(b == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->bytes.resize(bytes, 0);
  return memory;
}

// Answers null on success and the handle itself on failure. The lock count is not consulted: an
// address from GlobalLock is dead after this.
PLAT_API HGLOBAL GlobalFree(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (blockOf(memory) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  services().blocks.erase(idOf(memory, kMemoryTag));
  return nullptr;
}

PLAT_API int plat_GlobalBlockCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(services().blocks.size());
}

PLAT_API void DragAcceptFiles(HWND window, BOOL accept) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (Window* w = find(s, window)) {
    if (accept) w->exStyle |= WS_EX_ACCEPTFILES;
    else w->exStyle &= ~WS_EX_ACCEPTFILES;
  }
}

// Three uses in one: index 0xFFFFFFFF answers the number of files, a missing buffer answers the
// name's length, and otherwise the name is copied. The length leaves out the terminator, so a
// caller needs one byte more than it is told.
PLAT_API UINT DragQueryFile(HDROP drop, UINT index, char* out, UINT size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Drop* d = dropOf(drop);
  if (d == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::string& name = d->files[index];
  if (out == nullptr || size == 0) return static_cast<UINT>(name.size());
  const size_t n = std::min<size_t>(name.size(), size - 1);
  memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<UINT>(n);
}

// The point is written even when the answer is FALSE for a drop outside the client area; the
// return value tells whether it lies inside.
PLAT_API BOOL DragQueryPoint(HDROP drop, POINT* point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Drop* d = dropOf(drop);
  if (d == nullptr || point == nullptr) return FALSE;
  *point = d->point;
  Window* w = find(s, d->window);
  const RECT client = w != nullptr ? clientArea(*w) : RECT{};
  return w != nullptr && d->point.x >= 0 && d->point.y >= 0 && d->point.x < client.right && d->point.y < client.bottom;
}

PLAT_API void DragFinish(HDROP drop) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // A bad handle becomes id 0, which is not in the table, so finishing it does nothing.
  services().drops.erase(idOf(drop, kDropTag));
}

PLAT_API int plat_DropCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(services().drops.size());
}

// Makes the drop record first and then posts WM_DROPFILES with its handle. The receiver has to
// call DragFinish; until then, or a reset, the record stays in the table.
PLAT_API BOOL plat_DriverDropFiles(HWND window, const char* const* files, int count, int x, int y) {
  if (files == nullptr || count <= 0) return FALSE;
  HDROP handle;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    // Only a window that accepts files gets a drop.
    if (w == nullptr || !(w->exStyle & WS_EX_ACCEPTFILES)) return FALSE;
    Services& sv = services();
    const uintptr_t id = sv.nextDrop++;
    Drop& d = sv.drops[id];
    d.window = window;
    d.point = POINT{x, y};
    // A null entry becomes an empty name, so the number of files and their indexes match what the
    // driver gave.
    for (int i = 0; i < count; ++i) d.files.emplace_back(files[i] ? files[i] : "");
    handle = reinterpret_cast<HDROP>(kDropTag | (id << 4));
  }
  return PostMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
}

PLAT_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || bar < SB_HORZ || bar > SB_CTL) return 0;
  ScrollBar& b = scrollBars()[{window, bar}];
  const int old = b.pos;
  // The limits are put in order because std::clamp needs the lower one first, and a range may have
  // been set backwards. In the range 0 to 100 a position of 150 becomes 100.
  b.pos = std::clamp(pos, std::min(b.min, b.max), std::max(b.min, b.max));
  if (redraw) invalidateBars(window);
  return old;
}

PLAT_API int GetScrollPos(HWND window, int bar) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr) return 0;
  auto it = scrollBars().find({window, bar});
  return it == scrollBars().end() ? 0 : it->second.pos;
}

PLAT_API BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || bar < SB_HORZ || bar > SB_CTL) return FALSE;
  ScrollBar& b = scrollBars()[{window, bar}];
  b.min = min;
  b.max = max;
  // The position follows the range: at 80, a new range of 0 to 50 pulls it back to 50.
  b.pos = std::clamp(b.pos, std::min(min, max), std::max(min, max));
  // Done whatever redraw says, since the range decides whether the bar shows at all and thus how
  // large the client area is.
  ownBarsChanged(window);
  if (redraw) invalidateBars(window);
  return TRUE;
}

PLAT_API BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || bar < SB_HORZ || bar > SB_BOTH) return FALSE;
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == b || bar == SB_BOTH) scrollBars()[{window, b}].hidden = show == FALSE;
  invalidateBars(window);
  return TRUE;
}

// Answers TRUE when the state changed, so disabling a bar twice gives FALSE the second time. An
// arrows value other than ESB_DISABLE_BOTH counts as enabled.
PLAT_API BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  ScrollBar& b = scrollBars()[{window, static_cast<int>(bar)}];
  const bool disabled = arrows == ESB_DISABLE_BOTH;
  if (b.disabled == disabled) return FALSE;
  b.disabled = disabled;
  invalidateBars(window);
  return TRUE;
}

// Answers -1 for an unknown window; a bar without an entry counts as shown.
PLAT_API int plat_ScrollBarShown(HWND window, int bar) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr) return -1;
  auto it = scrollBars().find({window, bar});
  return it == scrollBars().end() || !it->second.hidden ? 1 : 0;
}

PLAT_API BOOL plat_IsScrollBarEnabled(HWND window, UINT bar) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = scrollBars().find({window, static_cast<int>(bar)});
  return it == scrollBars().end() || !it->second.disabled;
}

PLAT_API BOOL GetScrollRange(HWND window, int bar, int* min, int* max) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || min == nullptr || max == nullptr) return FALSE;
  auto it = scrollBars().find({window, bar});
  *min = it == scrollBars().end() ? 0 : it->second.min;
  *max = it == scrollBars().end() ? 0 : it->second.max;
  return TRUE;
}

// Succeeds without opening anything: the call is recorded for plat_LastWinHelp and written to
// stderr. Beyond kHelpCallsKept the oldest records are dropped.
PLAT_API BOOL WinHelp(HWND window, const char* file, UINT command, uintptr_t data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  sv.help.push_back(HelpCall{file ? file : "", command, data});
  while (sv.help.size() > kHelpCallsKept) sv.help.pop_front();
  ++sv.helpCount;
  fprintf(stderr, "winhelp: file=\"%s\" command=%u data=%lu\n", file ? file : "", command,
          static_cast<unsigned long>(data));
  return TRUE;
}

PLAT_API int plat_WinHelpCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return services().helpCount;
}

// Counts back from the newest call, which is 0. The text returned belongs to the record, so it
// must be read or copied before later WinHelp calls push that record out or a reset clears it.
PLAT_API const char* plat_LastWinHelp(int back, UINT* command, uintptr_t* data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  if (back < 0 || static_cast<size_t>(back) >= sv.help.size()) return nullptr;
  const HelpCall& c = sv.help[sv.help.size() - 1 - static_cast<size_t>(back)];
  if (command) *command = c.command;
  if (data) *data = c.data;
  return c.file.c_str();
}

}  // extern "C"
