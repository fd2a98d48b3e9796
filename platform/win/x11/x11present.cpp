/* What the windows painted, put on the X server's screen rectangle by
 * rectangle: straight from a top-level window's surface in shared memory
 * where no child lies over the rectangle, else composed with its children
 * first; bitmaps a copy was deferred from are put from their own shared
 * segments. */
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>

#include "x11backend.h"

namespace platwin::x11 {

void X11::painted(HWND window, const RECT& r) {
  // Contexts the presenting itself takes and releases (to read surfaces)
  // painted nothing.
  if (presenting_) return;
  POINT at{};
  HWND top = topLevelWindow(window, &at);
  auto it = wins_.find(top);
  if (it == wins_.end() || r.left >= r.right || r.top >= r.bottom) return;
  const RECT moved{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
  std::vector<RECT>& dirty = it->second.dirty;
  dirty.push_back(moved);
  if (dirty.size() > kMaxDirty) {
    RECT all = dirty.front();
    for (const RECT& d : dirty) all = unite(all, d);
    dirty.assign(1, all);
  }
}

/* Gives an image back: the server lets go of its segment (and has done
 * so when this returns); this process's mapping goes with the last
 * holder, the image or a surface lent its memory. */
void X11::dropImage(Image& im) {
  if (im.x == nullptr) return;
  if (im.seg) {
    XShmDetach(d_, &im.seg->info);
    XSync(d_, False);
  }
  im.x->data = nullptr;  // ours, not Xlib's
  XDestroyImage(im.x);
  im = Image{};
}

void X11::dropImages(Win& w) {
  dropImage(w.surface);
  dropImage(w.composed);
}

/* A shared image of a size, attached on the server; false when the
 * server cannot attach it (a server on another machine), and then no
 * other is tried. The segment is marked for removal as soon as both
 * sides are attached, so that it goes with the last of them, even when
 * the program ends without letting it go. */
bool X11::makeShared(Image& im, int width, int height) {
  // The image keeps a pointer to the segment's record, which lives as
  // long as the image holds the segment.
  auto seg = std::make_shared<Segment>();
  XImage* x = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &seg->info,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (x == nullptr) return false;
  if (x->bytes_per_line == width * 4)
    seg->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(x->bytes_per_line) * static_cast<size_t>(height),
                             IPC_CREAT | 0600);
  if (seg->info.shmid >= 0) {
    void* at = shmat(seg->info.shmid, nullptr, 0);
    if (at != reinterpret_cast<void*>(-1)) seg->info.shmaddr = static_cast<char*>(at);
  }
  bool attached = false;
  if (seg->info.shmaddr != nullptr) {
    seg->info.readOnly = False;
    XSync(d_, False);
    g_xErrors = 0;
    g_quietErrors = true;
    attached = XShmAttach(d_, &seg->info) && (XSync(d_, False), g_xErrors == 0);
    g_quietErrors = false;
    if (!attached) {
      fprintf(stderr, "windows: the X server cannot attach shared memory; images are sent instead\n");
      shm_ = false;
      platint::shareLargeBitmaps(false);
    }
  }
  if (seg->info.shmid >= 0) shmctl(seg->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    XDestroyImage(x);
    return false;
  }
  x->data = seg->info.shmaddr;
  im.x = x;
  im.seg = std::move(seg);
  im.width = width;
  im.height = height;
  return true;
}

/* The image the composed rectangles are laid into: shared when the
 * server takes it, else in this process. */
bool X11::ensureComposed(Win& w, int width, int height) {
  Image& im = w.composed;
  if (im.x != nullptr && im.width == width && im.height == height) return true;
  dropImage(im);
  if (shm_ && makeShared(im, width, height)) return true;
  im.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  im.x = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(im.pixels.data()),
                      static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
  if (im.x == nullptr) {
    im = Image{};
    return false;
  }
  im.width = width;
  im.height = height;
  return true;
}

/* The top-level window's own surface kept in a shared segment, so that
 * what it painted is put on screen without a copy; false when the server
 * takes no shared memory or the window has no surface of this size. */
bool X11::ensureSurface(HWND h, Win& w, int width, int height) {
  Image& im = w.surface;
  if (im.x == nullptr || im.width != width || im.height != height) {
    dropImage(im);
    if (!shm_ || !makeShared(im, width, height)) return false;
  }
  // Moved in once (a new surface after a resize); after that a check.
  return platint::lendWindowSurface(h, reinterpret_cast<uint32_t*>(im.x->data), width, height, im.seg);
}

/* True when a shown child of the window lies over part of the rectangle
 * (client coordinates): then the rectangle is composed. */
bool X11::childOver(HWND window, const RECT& r) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (HWND c : childrenOf(s, window)) {
    Window* w = find(s, c);
    if (w == nullptr || !w->visible || w->destroying) continue;
    if (w->rect.left < r.right && r.left < w->rect.right && w->rect.top < r.bottom && r.top < w->rect.bottom)
      return true;
  }
  return false;
}

void X11::dropBitmap(SharedBitmap& b) {
  if (b.x == nullptr) return;
  XShmDetach(d_, &b.info);
  b.x->data = nullptr;  // the bitmap's, not Xlib's
  XDestroyImage(b.x);
  b.x = nullptr;
}

/* Lets go of the segments of bitmaps that are gone. */
void X11::pruneBitmaps() {
  for (auto it = bitmaps_.begin(); it != bitmaps_.end();) {
    if (!it->second.keeper.expired()) {
      ++it;
      continue;
    }
    dropBitmap(it->second);
    it = bitmaps_.erase(it);
  }
}

/* The image of a deferred copy's bitmap, attached on first use. */
XImage* X11::bitmapImage(const platint::DeferredSource& src) {
  auto it = bitmaps_.find(src.segment);
  const char* memory = reinterpret_cast<const char*>(src.memory);
  if (it != bitmaps_.end() && (it->second.keeper.expired() || it->second.width != src.width ||
                               it->second.height != src.height || it->second.info.shmaddr != memory)) {
    dropBitmap(it->second);
    bitmaps_.erase(it);
    it = bitmaps_.end();
  }
  if (it != bitmaps_.end()) return it->second.x;
  SharedBitmap& b = bitmaps_[src.segment];  // a node of its own: the image keeps &b.info
  b.keeper = src.keeper;
  b.width = src.width;
  b.height = src.height;
  b.info.shmid = src.segment;
  b.info.shmaddr = const_cast<char*>(memory);
  b.info.readOnly = True;
  XImage* x = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &b.info,
                              static_cast<unsigned>(src.width), static_cast<unsigned>(src.height));
  if (x == nullptr) return nullptr;
  if (x->bytes_per_line != src.width * 4) {
    XDestroyImage(x);
    return nullptr;
  }
  XSync(d_, False);
  g_xErrors = 0;
  g_quietErrors = true;
  const bool attached = XShmAttach(d_, &b.info) && (XSync(d_, False), g_xErrors == 0);
  g_quietErrors = false;
  if (!attached) {
    XDestroyImage(x);
    return nullptr;
  }
  x->data = b.info.shmaddr;
  b.x = x;
  return x;
}

/* Puts part of a window straight from the bitmap its copy is deferred
 * from; false when the bitmap cannot be put (then the copy is done and
 * the window's surface put). keep holds the bitmap until the server has
 * read it. */
bool X11::putDeferred(HWND h, const Win& w, const RECT& part, int top, std::vector<std::shared_ptr<void>>& keep) {
  platint::DeferredSource src;
  if (!platint::deferredSource(h, part, src)) return false;
  XImage* x = bitmapImage(src);
  if (x == nullptr) return false;
  XShmPutImage(d_, w.xid, gc_, x, src.x, src.y, part.left, part.top + top,
               static_cast<unsigned>(part.right - part.left), static_cast<unsigned>(part.bottom - part.top), False);
  keep.push_back(std::move(src.keeper));
  return true;
}

void X11::putImage(const Win& w, const Image& im, int x, int y, int top, unsigned cw, unsigned ch) {
  if (im.seg) XShmPutImage(d_, w.xid, gc_, im.x, x, y, x, y + top, cw, ch, False);
  else XPutImage(d_, w.xid, gc_, im.x, x, y, x, y + top, cw, ch);
}

/* Puts the rectangles painted since the last time on screen: straight
 * from the window's surface where no child lies over them, else composed
 * with the children first. */
void X11::present() {
  presenting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{presenting_};
  bool put = false;
  pruneBitmaps();
  std::vector<std::shared_ptr<void>> keep;  // bitmaps put from, until the server read them
  for (auto& [h, w] : wins_) {
    if (w.barDirty && IsWindowVisible(h)) {
      drawBar(h, w);
      put = true;
    }
    if (w.dirty.empty()) continue;
    RECT client{};
    if (!IsWindowVisible(h) || !GetClientRect(h, &client) || client.right <= 0 || client.bottom <= 0) {
      w.dirty.clear();
      continue;
    }
    const int width = client.right, height = client.bottom;
    // The client area sits below the menu bar.
    const int top = menuBarOf(h);
    for (const RECT& r : w.dirty) {
      const int x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
      const int x1 = std::min<LONG>(r.right, width), y1 = std::min<LONG>(r.bottom, height);
      if (x0 >= x1 || y0 >= y1) continue;
      const RECT part{x0, y0, x1, y1};
      const unsigned cw = static_cast<unsigned>(x1 - x0), ch = static_cast<unsigned>(y1 - y0);
      if (!childOver(h, part) && ensureSurface(h, w, width, height)) {
        if (!putDeferred(h, w, part, top, keep)) putImage(w, w.surface, x0, y0, top, cw, ch);
      } else {
        if (!ensureComposed(w, width, height)) continue;
        composeRect(h, POINT{0, 0}, part, reinterpret_cast<uint32_t*>(w.composed.x->data), width, 0);
        putImage(w, w.composed, x0, y0, top, cw, ch);
      }
      put = true;
    }
    w.dirty.clear();
  }
  // A shared image is read by the server before it is written again, and
  // what was put is on screen before anyone looks: one round trip.
  if (put) XSync(d_, False);
}

/* Lays the part inside clip of a window's surface and of those of its
 * shown children (bottom of the z-order first) into the image, the
 * window's client area at an offset: only the rectangles to be put on
 * screen are copied, as the headless capture composes the whole. */
void X11::composeRect(HWND window, POINT at, RECT clip, uint32_t* out, int stride, int depth) {
  if (depth > kMaxChildDepth) return;
  RECT client{};
  if (!GetClientRect(window, &client)) return;
  const RECT r{std::max<LONG>(clip.left, at.x), std::max<LONG>(clip.top, at.y),
               std::min<LONG>(clip.right, at.x + client.right), std::min<LONG>(clip.bottom, at.y + client.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    // Only the window's scroll bars and caption may lie in the clip.
    composeWindowScrollBars(window, at, clip, out, stride);
    composeWindowCaption(window, at, clip, out, stride);
    return;
  }
  HDC src = GetDC(window);
  if (src == nullptr) return;
  int sw = 0, sh = 0;
  const uint32_t* px = plat_DcPixels(src, &sw, &sh);
  // The surface may be smaller than the client area for a moment: only
  // what it holds is copied.
  const LONG right = std::min<LONG>(r.right, at.x + sw), bottom = std::min<LONG>(r.bottom, at.y + sh);
  if (px != nullptr && r.left < right)
    for (LONG y = r.top; y < bottom; ++y)
      memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(r.left),
                  px + static_cast<size_t>(y - at.y) * static_cast<size_t>(sw) + static_cast<size_t>(r.left - at.x),
                  sizeof(uint32_t) * static_cast<size_t>(right - r.left));
  ReleaseDC(window, src);
  // The window's own scroll bars lie next to its client area, its caption
  // above it, inside the parent's part of the picture.
  composeWindowScrollBars(window, at, clip, out, stride);
  composeWindowCaption(window, at, clip, out, stride);
  std::vector<std::pair<HWND, RECT>> kids;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    std::vector<HWND> order = childrenOf(s, window);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      Window* w = find(s, *it);
      // A child's client area lies below its caption strip.
      if (w != nullptr && w->visible && !w->destroying)
        kids.emplace_back(*it, RECT{w->rect.left, w->rect.top + captionStrip(*w), w->rect.right, w->rect.bottom});
    }
  }
  for (auto& [h, rect] : kids) composeRect(h, POINT{at.x + rect.left, at.y + rect.top}, r, out, stride, depth + 1);
}

}  // namespace platwin::x11
