/* Device contexts of the headless screen: the screen's own context, those
 * that windows hand out, memory contexts, and the device capabilities that
 * the system asks of them (size, depth, resolution, palette). Every context
 * is one of the screen device, so all answer the screen's capabilities. */
#include <algorithm>
#include <cmath>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <atomic>
#include <cstring>

#include "../internal/platinternal.h"
#include "gdistate.h"

namespace platgdi {

namespace {

constexpr uintptr_t kDcTag = uintptr_t{0xD} << 44;
constexpr uintptr_t kObjectTag = uintptr_t{0xE} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;

// Line-drawing aspect of a pixel with square pixels (the Windows values for
// a display), scaled by the ratio of the two resolutions otherwise.
constexpr int kAspectSquare = 36;

constexpr int kRasterCaps =
    RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;

uint64_t idOf(const void* handle, uintptr_t tag) {
  const auto v = reinterpret_cast<uintptr_t>(handle);
  if ((v & ~kIdMask) != tag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

bool validBits(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

int clampDpi(int dpi) { return dpi >= 1 && dpi <= 100000 ? dpi : kDefaultDpi; }

int millimetres(int pixels, int dpi) {
  return static_cast<int>(std::lround(static_cast<double>(pixels) * 25.4 / dpi));
}

// A capability of the screen device; the size comes from the desktop.
int screenCaps(const Screen& sc, int index, int width, int height) {
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return millimetres(width, sc.dpiX);
    case VERTSIZE: return millimetres(height, sc.dpiY);
    case HORZRES: return width;
    case VERTRES: return height;
    case BITSPIXEL: return sc.bits;
    case PLANES: return 1;
    case NUMCOLORS:
      if (sc.bits < 8) return 1 << sc.bits;
      return sc.hasPalette() ? kStaticColours : -1;
    case RASTERCAPS: return kRasterCaps | (sc.hasPalette() ? RC_PALETTE : 0);
    case ASPECTX:
      return static_cast<int>(std::lround(kAspectSquare * static_cast<double>(sc.dpiY) / sc.dpiX));
    case ASPECTY: return kAspectSquare;
    case ASPECTXY: {
      const double ax = kAspectSquare * static_cast<double>(sc.dpiY) / sc.dpiX;
      return static_cast<int>(std::lround(std::sqrt(ax * ax + kAspectSquare * kAspectSquare)));
    }
    case LOGPIXELSX: return sc.dpiX;
    case LOGPIXELSY: return sc.dpiY;
    case SIZEPALETTE: return sc.hasPalette() ? kSystemPaletteSize : 0;
    case NUMRESERVED: return sc.hasPalette() ? kStaticColours : 0;
    case COLORRES:
      if (sc.hasPalette()) return 18;  // six bits per gun
      return std::min(sc.bits, 24);
    default: return 0;
  }
}

int printerCaps(const PrinterCaps& p, int index) {
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return millimetres(p.width, p.dpiX);
    case VERTSIZE: return millimetres(p.height, p.dpiY);
    case HORZRES: return p.width;
    case VERTRES: return p.height;
    case BITSPIXEL: return p.bits;
    case PLANES: return 1;
    case NUMCOLORS: return p.bits < 8 ? 1 << p.bits : (p.bits == 8 ? 256 : -1);
    case RASTERCAPS: return p.rasterCaps;
    case ASPECTX: return kAspectSquare;
    case ASPECTY: return kAspectSquare;
    case LOGPIXELSX: return p.dpiX;
    case LOGPIXELSY: return p.dpiY;
    case COLORRES: return std::min(p.bits, 24);
    default: return 0;
  }
}

std::shared_ptr<Surface> newSurface(int width, int height) {
  auto s = std::make_shared<Surface>();
  s->width = std::max(width, 0);
  s->height = std::max(height, 0);
  return s;
}

// Whether large bitmaps take shared memory (the X11 back end runs and its
// server reads shared memory), and from what size on: a segment per small
// bitmap would use up the system's segments for nothing.
std::atomic<bool> g_shareBitmaps{false};
constexpr size_t kShareBytes = size_t{1} << 20;

// n pixels in a shared memory segment of their own, marked for removal at
// once so that it goes with the last process attached; null when the
// system gives none.
uint32_t* sharedPixels(size_t n, std::shared_ptr<void>& keeper, int& segment) {
  const int id = shmget(IPC_PRIVATE, n * sizeof(uint32_t), IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* at = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  if (at == reinterpret_cast<void*>(-1)) return nullptr;
  keeper = std::shared_ptr<void>(at, [](void* p) { shmdt(p); });
  segment = id;
  return static_cast<uint32_t*>(at);
}

// n pixels in a private mapping of their own that starts on a large page
// and is a whole number of them long, so that every row lies on large
// pages (a heap block has the pages at its ends small, and a line or text
// there misses the address cache at nearly every row); null when the
// system gives none. The mapping goes with the last keeper.
uint32_t* largePagePixels(size_t n, std::shared_ptr<void>& keeper) {
  constexpr size_t kLargePage = size_t{2} << 20;
  if (n > (SIZE_MAX - 2 * kLargePage) / sizeof(uint32_t)) return nullptr;
  const size_t bytes = (n * sizeof(uint32_t) + kLargePage - 1) & ~(kLargePage - 1);
  void* memory = platint::mapUnitAligned(bytes);
  if (memory == nullptr) return nullptr;
  madvise(memory, bytes, MADV_HUGEPAGE);  // advice only; nothing depends on it
  keeper = std::shared_ptr<void>(memory, [bytes](void* p) { munmap(p, bytes); });
  return static_cast<uint32_t*>(memory);
}

HDC addDc(State& s, DeviceContext dc) {
  initDcState(s, dc);
  const uint64_t id = s.nextDc++;
  s.dcs.emplace(id, std::move(dc));
  return dcHandle(id);
}

}  // namespace

State& state() {
  static State* s = [] {
    auto* st = new State;  // lives as long as the process
    makeStockObjects(*st);
    return st;
  }();
  return *s;
}

HDC dcHandle(uint64_t id) { return reinterpret_cast<HDC>(kDcTag | (static_cast<uintptr_t>(id) << 4)); }

HGDIOBJ objectHandle(uint64_t id) {
  return reinterpret_cast<HGDIOBJ>(kObjectTag | (static_cast<uintptr_t>(id) << 4));
}

uint64_t objectIdOf(HGDIOBJ object) { return idOf(object, kObjectTag); }

DeviceContext* findDc(State& s, HDC dc) {
  const uint64_t id = idOf(dc, kDcTag);
  if (id == 0) return nullptr;
  auto it = s.dcs.find(id);
  return it == s.dcs.end() ? nullptr : &it->second;
}

GdiObject* findObject(State& s, HGDIOBJ object) {
  const uint64_t id = idOf(object, kObjectTag);
  if (id == 0) return nullptr;
  auto it = s.objects.find(id);
  return it == s.objects.end() ? nullptr : &it->second;
}

void Surface::allocatePixels(size_t n, bool white) {
  // A line drawn across a large surface touches a new row, and so a new
  // small page, at nearly every pixel: such surfaces are laid on large
  // pages where the system allows (advice only; nothing depends on it),
  // in a mapping of their own, or else on those inside a heap block.
  // Lent memory of the right size is only filled.
  constexpr size_t kLargePage = size_t{2} << 20;
  // Black is zero, which a new mapping or segment holds already.
  const uint32_t colour = white ? 0x00FFFFFFu : 0u;
  const std::optional<uint32_t> fill = white ? std::optional<uint32_t>(colour) : std::nullopt;
  if (pixels.isLent() && pixels.size() == n) {
    pixels.assign(n, colour);
    return;
  }
  std::shared_ptr<void> keeper;
  if (shareable && bits == 32 && n * sizeof(uint32_t) >= kShareBytes && g_shareBitmaps.load()) {
    int segment = -1;
    if (uint32_t* memory = sharedPixels(n, keeper, segment)) {
      pixels.lend(memory, n, std::move(keeper), fill, segment);
      return;
    }
  }
  if (n * sizeof(uint32_t) >= 2 * kLargePage) {
    if (uint32_t* memory = largePagePixels(n, keeper)) {
      pixels.lend(memory, n, std::move(keeper), fill);
      return;
    }
  }
  std::vector<uint32_t>& own = pixels.owned();
  if (n * sizeof(uint32_t) >= 2 * kLargePage && own.capacity() < n) {
    std::vector<uint32_t>().swap(own);
    own.reserve(n);
    const auto begin = reinterpret_cast<uintptr_t>(own.data());
    const uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (begin + n * sizeof(uint32_t)) & ~(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  own.assign(n, colour);
}

void DeferredCopy::apply(Surface& onto) const {
  const size_t n = static_cast<size_t>(rect.right - rect.left);
  const size_t fromStride = static_cast<size_t>(from->width), toStride = static_cast<size_t>(onto.width);
  const uint32_t* src = from->pixels.data() + static_cast<size_t>(at.y) * fromStride + static_cast<size_t>(at.x);
  uint32_t* dst = onto.pixels.data() + static_cast<size_t>(rect.top) * toStride + static_cast<size_t>(rect.left);
  for (LONG y = rect.top; y < rect.bottom; ++y, src += fromStride, dst += toStride)
    std::memcpy(dst, src, n * sizeof(uint32_t));
}

void Surface::settle(bool outgoing) {
  if (deferredIn) {
    const std::shared_ptr<DeferredCopy> copy = std::move(deferredIn);
    deferredIn.reset();
    copy->apply(*this);
  }
  if (!outgoing) return;
  const std::vector<std::weak_ptr<DeferredCopy>> out = std::move(deferredOut);
  deferredOut.clear();
  for (const std::weak_ptr<DeferredCopy>& w : out) {
    const std::shared_ptr<DeferredCopy> copy = w.lock();
    if (!copy) continue;  // done or given up already
    const std::shared_ptr<Surface> to = copy->to.lock();
    if (to && to->deferredIn == copy) {
      to->deferredIn.reset();
      copy->apply(*to);
    }
  }
}

HDC createPrinterDc(const PrinterCaps& caps) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext d;
  d.kind = DcKind::Printer;
  d.printer = std::make_shared<const PrinterCaps>(caps);
  d.surface = makeSurface(caps.width, caps.height, caps.bits <= 1 ? 1 : (caps.bits <= 8 ? 8 : 32));
  return addDc(s, std::move(d));
}

bool newPrinterPage(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || d->kind != DcKind::Printer) return false;
  const PrinterCaps& c = *d->printer;
  d->surface = makeSurface(c.width, c.height, c.bits <= 1 ? 1 : (c.bits <= 8 ? 8 : 32));
  return true;
}

bool printerPagePixels(HDC dc, std::vector<uint32_t>& out, int& width, int& height) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || d->kind != DcKind::Printer || !d->surface) return false;
  Surface& f = *d->surface;
  f.allocateForReading();
  width = f.width;
  height = f.height;
  out.resize(f.pixels.size());
  // Surfaces of every depth hold colours (the nearest their table has).
  for (size_t i = 0; i < f.pixels.size(); ++i) out[i] = f.pixels[i] & 0xFFFFFFu;
  return true;
}

Surface* surfaceOf(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || !d->surface) return nullptr;
  d->surface->allocate();
  return d->surface.get();
}

}  // namespace platgdi

namespace platint {

void forgetWindowSurface(HWND window) {
  platgdi::State& s = platgdi::state();
  std::lock_guard<std::mutex> g(s.lock);
  s.windowSurfaces.erase(window);
  auto own = s.ownDcs.find(window);
  if (own != s.ownDcs.end()) {
    s.dcs.erase(own->second);
    s.ownDcs.erase(own);
  }
}

bool lendWindowSurface(HWND window, uint32_t* memory, int width, int height, std::shared_ptr<void> keeper) {
  platgdi::State& s = platgdi::state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.windowSurfaces.find(window);
  if (memory == nullptr || it == s.windowSurfaces.end() || !it->second) return false;
  platgdi::Surface& sf = *it->second;
  if (sf.width != width || sf.height != height || sf.bits != 32) return false;
  // The pixels move: a copy deferred onto them is done first.
  if (sf.pixels.data() != memory) sf.settleDeferred();
  // A surface not drawn on yet is white, as allocate() makes it.
  sf.pixels.lend(memory, static_cast<size_t>(width) * static_cast<size_t>(height), std::move(keeper), 0x00FFFFFFu);
  return true;
}

void shareLargeBitmaps(bool on) { platgdi::g_shareBitmaps.store(on); }

bool deferredSource(HWND window, const RECT& part, DeferredSource& out) {
  platgdi::State& s = platgdi::state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.windowSurfaces.find(window);
  if (it == s.windowSurfaces.end() || !it->second || !it->second->deferredIn) return false;
  const platgdi::DeferredCopy& c = *it->second->deferredIn;
  const platgdi::PixelStore& px = c.from->pixels;
  if (px.segment() < 0 || part.left < c.rect.left || part.top < c.rect.top || part.right > c.rect.right ||
      part.bottom > c.rect.bottom)
    return false;
  out.segment = px.segment();
  out.memory = px.data();
  out.width = c.from->width;
  out.height = c.from->height;
  out.x = c.at.x + (part.left - c.rect.left);
  out.y = c.at.y + (part.top - c.rect.top);
  out.keeper = px.keeper();
  return true;
}

}  // namespace platint

using namespace platgdi;

extern "C" {

PLAT_API HDC GetDC(HWND window) {
  // Window questions first, outside this layer's lock.
  RECT client{};
  if (window != nullptr && (!IsWindow(window) || !GetClientRect(window, &client))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const bool ownDc = window != nullptr && platint::windowOwnsDc(window);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (ownDc) {
    // A window of a CS_OWNDC class hands out the same context every time,
    // its settings kept; it follows the window's surface to a new size.
    auto kept = s.ownDcs.find(window);
    if (kept != s.ownDcs.end()) {
      if (DeviceContext* d = findDc(s, dcHandle(kept->second))) {
        std::shared_ptr<Surface>& sf = s.windowSurfaces[window];
        const int w = client.right - client.left, h = client.bottom - client.top;
        if (!sf || sf->width != w || sf->height != h) sf = newSurface(w, h);
        d->surface = sf;
        return dcHandle(kept->second);
      }
    }
  }
  DeviceContext dc;
  dc.window = window;
  if (window == nullptr) {
    dc.kind = DcKind::Screen;
    if (!s.screenSurface || s.screenSurface->width != screenW || s.screenSurface->height != screenH)
      s.screenSurface = newSurface(screenW, screenH);
    dc.surface = s.screenSurface;
  } else {
    dc.kind = DcKind::Window;
    std::shared_ptr<Surface>& kept = s.windowSurfaces[window];
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (!kept || kept->width != w || kept->height != h) kept = newSurface(w, h);
    dc.surface = kept;
  }
  HDC made = addDc(s, std::move(dc));
  if (ownDc) s.ownDcs[window] = idOf(made, kDcTag);
  return made;
}

PLAT_API int ReleaseDC(HWND window, HDC dc) {
  State& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    DeviceContext* d = findDc(s, dc);
    if (d == nullptr || d->kind == DcKind::Memory || d->window != window) return 0;
    const bool windowDc = d->kind == DcKind::Window;
    auto own = s.ownDcs.find(window);
    if (own == s.ownDcs.end() || own->second != idOf(dc, kDcTag)) s.dcs.erase(idOf(dc, kDcTag));
    if (!windowDc) return 1;
  }
  // What was drawn into a window's context goes on screen, also when it
  // was drawn outside a paint (as Windows shows it at once).
  platint::winDrawn(window);
  return 1;
}

PLAT_API HDC CreateCompatibleDC(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (dc != nullptr && findDc(s, dc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A new memory context holds the stock one-pixel monochrome bitmap until
  // a bitmap is chosen.
  DeviceContext m;
  m.kind = DcKind::Memory;
  m.surface = findObject(s, objectHandle(s.defaultBitmap))->bitmap;
  return addDc(s, std::move(m));
}

PLAT_API BOOL DeleteDC(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  // Contexts handed out by GetDC go back with ReleaseDC, never DeleteDC; a
  // metafile context deleted makes no metafile.
  if (d == nullptr || (d->kind != DcKind::Memory && d->kind != DcKind::Metafile && d->kind != DcKind::Printer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s.dcs.erase(idOf(dc, kDcTag));
  return TRUE;
}

PLAT_API int GetDeviceCaps(HDC dc, int index) {
  Screen sc;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const DeviceContext* d = findDc(s, dc);
    if (d == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (d->kind == DcKind::Metafile && index == TECHNOLOGY) return DT_METAFILE;
    if (d->kind == DcKind::Printer) return printerCaps(*d->printer, index);
    sc = s.screen;
  }
  int width = 0, height = 0;
  if (index == HORZRES || index == VERTRES || index == HORZSIZE || index == VERTSIZE) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
  return screenCaps(sc, index, width, height);
}

PLAT_API void plat_SetScreen(int width, int height, int bitsPerPixel, int dpi) {
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.screen.bits = validBits(bitsPerPixel) ? bitsPerPixel : kDefaultBits;
    s.screen.dpiX = s.screen.dpiY = clampDpi(dpi);
  }
  plat_SetDesktopSize(width, height);
}

PLAT_API void plat_SetScreenResolution(int dpiX, int dpiY) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.screen.dpiX = clampDpi(dpiX);
  s.screen.dpiY = clampDpi(dpiY);
}

PLAT_API void plat_ResetGdi(void) {
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.screen = Screen{};
    s.screenSurface.reset();
    s.windowSurfaces.clear();
    s.ownDcs.clear();
    s.dcs.clear();
    std::erase_if(s.objects, [](const auto& kv) { return !kv.second.stock; });
    s.metafiles.clear();
  }
  plat_SetDesktopSize(kDefaultWidth, kDefaultHeight);
}

PLAT_API int plat_GdiObjectCount(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  int n = static_cast<int>(s.dcs.size() + s.metafiles.size());
  for (const auto& kv : s.objects) n += kv.second.stock ? 0 : 1;
  return n;
}

}  // extern "C"
