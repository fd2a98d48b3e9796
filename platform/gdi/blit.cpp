/* Block transfers: BitBlt, PatBlt and StretchBlt with any ROP3 truth-table
 * byte, the four stretch modes, colour conversion between monochrome and
 * colour surfaces, and device-independent bitmaps in (StretchDIBits) and
 * out (GetDIBits). DIB headers are checked before a byte of bits is read. */
#include <cmath>
#include <cstring>

#include "raster.h"

namespace platgdi {

namespace {

constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t{1} << 26;

unsigned ropByte(DWORD rop) { return (rop >> 16) & 0xFFu; }
// Whether the operation reads the source / the pattern.
bool usesSource(unsigned r) { return ((r >> 2) & 0x33u) != (r & 0x33u); }
bool usesPattern(unsigned r) { return ((r >> 4) & 0x0Fu) != (r & 0x0Fu); }

// A source for a transfer: a surface and how its colours become the
// destination's (a monochrome source onto colour takes the destination's
// text and background colours; colour onto monochrome turns the source's
// background colour white and everything else black).
struct Source {
  const Surface* sf = nullptr;
  bool monoToColour = false, colourToMono = false;
  uint32_t zero = 0, one = 0xFFFFFF, srcBk = 0xFFFFFF;
  uint32_t get(int x, int y) const {
    const uint32_t v = sf->pixels[static_cast<size_t>(y) * sf->width + x];
    if (monoToColour) return v == 0 ? zero : one;
    if (colourToMono) return v == srcBk ? 0xFFFFFFu : 0u;
    return v;
  }
};

// A rectangle of device pixels: origin and signed extents.
struct Extent {
  int64_t x, y, w, h;
};

Extent deviceExtent(const DcState& st, int x, int y, int w, int h) {
  const POINT a = toDevice(st, x, y);
  const POINT b = toDevice(st, saturate64(int64_t{x} + w), saturate64(int64_t{y} + h));
  return Extent{a.x, a.y, int64_t{b.x} - a.x, int64_t{b.y} - a.y};
}

// The source range [lo, hi) under destination pixel i of n, over a source
// extent of m pixels.
void sourceRange(int64_t i, int64_t n, int64_t m, int64_t& lo, int64_t& hi) {
  lo = static_cast<int64_t>(static_cast<__int128>(i) * m / n);
  hi = static_cast<int64_t>(static_cast<__int128>(i + 1) * m / n);
  if (hi <= lo) {
    lo = static_cast<int64_t>((static_cast<__int128>(2 * i + 1) * m) / (2 * n));
    hi = lo + 1;
  }
}

// SRCCOPY of the same size through a rectangular clip: the source pixels
// under the destination extent, cut to the canvas's box and to both
// surfaces, one memcpy per row. (One memcpy of a block of whole rows where
// the strides match measured slower for a window-sized block: the C library
// copies rows of a few kilobytes with the processor's string move and a
// block of megabytes with another loop.)
void copyBlock(Canvas& c, const Extent& dext, const Surface& from, const Extent& sext) {
  const RECT& box = c.box();
  // Where source pixel (0, 0) lands on the destination.
  const int64_t dx = dext.x - sext.x, dy = dext.y - sext.y;
  const int64_t x0 = std::max<int64_t>({dext.x, box.left, dx});
  const int64_t x1 = std::min<int64_t>({dext.x + dext.w, box.right, dx + from.width});
  const int64_t y0 = std::max<int64_t>({dext.y, box.top, dy});
  const int64_t y1 = std::min<int64_t>({dext.y + dext.h, box.bottom, dy + from.height});
  if (x0 >= x1 || y0 >= y1) return;
  Surface& to = c.surface();
  const size_t n = static_cast<size_t>(x1 - x0), rows = static_cast<size_t>(y1 - y0);
  const size_t fromStride = static_cast<size_t>(from.width), toStride = static_cast<size_t>(to.width);
  const uint32_t* s = from.pixels.data() + static_cast<size_t>(y0 - dy) * fromStride + static_cast<size_t>(x0 - dx);
  uint32_t* d = to.pixels.data() + static_cast<size_t>(y0) * toStride + static_cast<size_t>(x0);
  for (size_t y = 0; y < rows; ++y, s += fromStride, d += toStride) std::memcpy(d, s, n * sizeof(uint32_t));
}

// A SRCCOPY of the same size from a bitmap in shared memory onto a
// window's surface that covers the context's whole clip box (the area being
// painted), through a rectangular clip: recorded instead of done, so that
// the screen's back end puts the area on screen straight from the bitmap;
// the copy is done when either surface is next used (Surface::settle).
// True when recorded.
bool deferCopy(DeviceContext& d, const DeviceContext& sd, const Extent& dext, const Extent& sext, unsigned rop) {
  if (rop != 0xCC || d.kind != DcKind::Window || sd.kind != DcKind::Memory || !d.surface || !sd.surface) return false;
  Surface& to = *d.surface;
  const std::shared_ptr<Surface>& from = sd.surface;
  if (to.bits != 32 || from->bits != 32 || from->pixels.segment() < 0 || from->deferredIn) return false;
  if (dext.w <= 0 || dext.h <= 0 || sext.w != dext.w || sext.h != dext.h) return false;
  if (to.pixels.size() != static_cast<size_t>(to.width) * static_cast<size_t>(to.height) ||
      from->pixels.size() != static_cast<size_t>(from->width) * static_cast<size_t>(from->height))
    return false;
  // The clip box, when the clip is one rectangle (cut as the canvas cuts it).
  RECT box{0, 0, to.width, to.height};
  if (d.st.hasClip) {
    const Region& clip = d.st.clip;
    if (clip.bands.size() != 1 || clip.bands[0].spans.size() != 1) return false;
    const Band& band = clip.bands[0];
    box = RECT{std::max(band.spans[0].x0, 0), std::max(band.top, 0), std::min(band.spans[0].x1, to.width),
               std::min(band.bottom, to.height)};
  }
  if (box.left >= box.right || box.top >= box.bottom) return false;
  // The part copied, as copyBlock cuts it: the whole box or nothing deferred.
  const int64_t dx = dext.x - sext.x, dy = dext.y - sext.y;
  const int64_t x0 = std::max<int64_t>({dext.x, box.left, dx});
  const int64_t x1 = std::min<int64_t>({dext.x + dext.w, box.right, dx + from->width});
  const int64_t y0 = std::max<int64_t>({dext.y, box.top, dy});
  const int64_t y1 = std::min<int64_t>({dext.y + dext.h, box.bottom, dy + from->height});
  if (x0 != box.left || x1 != box.right || y0 != box.top || y1 != box.bottom) return false;
  // A copy deferred before that this one does not cover is done first.
  if (to.deferredIn) {
    const RECT& old = to.deferredIn->rect;
    if (old.left < box.left || old.top < box.top || old.right > box.right || old.bottom > box.bottom)
      to.settle(false);
    to.deferredIn.reset();
  }
  auto copy = std::make_shared<DeferredCopy>();
  copy->to = d.surface;
  copy->from = from;
  copy->rect = box;
  copy->at = POINT{static_cast<LONG>(x0 - dx), static_cast<LONG>(y0 - dy)};
  std::erase_if(from->deferredOut, [](const std::weak_ptr<DeferredCopy>& w) { return w.expired(); });
  from->deferredOut.push_back(copy);
  to.deferredIn = std::move(copy);
  return true;
}

// Whether a SRCCOPY of the same size writes every pixel of a destination
// surface that has none yet (a window captured into a new bitmap): no clip,
// the whole surface as the destination, a source lying inside its surface
// and colours copied as they are. Such a surface is not filled white first.
bool copiesOverFresh(const DeviceContext& d, const DeviceContext& sd, const Extent& dext, const Extent& sext) {
  if (!d.surface || !sd.surface || d.surface == sd.surface || d.st.hasClip) return false;
  const Surface& to = *d.surface;
  const Surface& from = *sd.surface;
  if (!to.fresh() || to.bits != 32 || !to.table.empty() || from.bits != 32) return false;
  if (dext.x != 0 || dext.y != 0 || dext.w != to.width || dext.h != to.height) return false;
  if (sext.w != dext.w || sext.h != dext.h || sext.x < 0 || sext.y < 0) return false;
  return sext.x + sext.w <= from.width && sext.y + sext.h <= from.height &&
         from.pixels.size() == static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
}

// Transfers src (or none) onto the destination context through its clip,
// stretching from sext to dext with the context's stretch mode.
bool transfer(DeviceContext& d, Extent dext, const Source* src, Extent sext, unsigned rop) {
  const DcState& st = d.st;
  Canvas c(d, R2_COPYPEN);
  if (c.empty() || dext.w == 0 || dext.h == 0) return true;
  const bool flipX = src != nullptr && ((dext.w < 0) != (sext.w < 0));
  const bool flipY = src != nullptr && ((dext.h < 0) != (sext.h < 0));
  // A negative extent runs back from its origin pixel (as in Windows: a
  // mirrored copy of width w starts at x + w - 1).
  auto normalise = [](Extent& e) {
    if (e.w < 0) {
      e.x += e.w + 1;
      e.w = -e.w;
    }
    if (e.h < 0) {
      e.y += e.h + 1;
      e.h = -e.h;
    }
  };
  normalise(dext);
  if (src != nullptr) {
    normalise(sext);
    if (sext.w == 0 || sext.h == 0) return true;
  }
  const Paint pat = paintOf(st.brush, st);
  const bool needPat = usesPattern(rop);
  const int mode = st.stretchMode;
  const bool same = src != nullptr && sext.w == dext.w && sext.h == dext.h;
  const int64_t y0 = std::max<int64_t>(dext.y, c.box().top), y1 = std::min<int64_t>(dext.y + dext.h, c.box().bottom);
  // The source pixels under destination pixel (i, j); false when outside.
  auto sample = [&](int64_t i, int64_t j, uint32_t& out) {
    int64_t xl, xh, yl, yh;
    if (same) {
      xl = i;
      yl = j;
      xh = i + 1;
      yh = j + 1;
    } else {
      sourceRange(i, dext.w, sext.w, xl, xh);
      sourceRange(j, dext.h, sext.h, yl, yh);
      if (mode == COLORONCOLOR || (xh - xl == 1 && yh - yl == 1)) {
        int64_t a, b;
        // The nearest source pixel: the one under the destination pixel's centre.
        a = static_cast<int64_t>((static_cast<__int128>(2 * i + 1) * sext.w) / (2 * dext.w));
        b = static_cast<int64_t>((static_cast<__int128>(2 * j + 1) * sext.h) / (2 * dext.h));
        xl = a;
        xh = a + 1;
        yl = b;
        yh = b + 1;
      }
    }
    if (flipX) {
      const int64_t t = sext.w - xh;
      xh = sext.w - xl;
      xl = t;
    }
    if (flipY) {
      const int64_t t = sext.h - yh;
      yh = sext.h - yl;
      yl = t;
    }
    xl += sext.x;
    xh += sext.x;
    yl += sext.y;
    yh += sext.y;
    xl = std::max<int64_t>(xl, 0);
    yl = std::max<int64_t>(yl, 0);
    xh = std::min<int64_t>(xh, src->sf->width);
    yh = std::min<int64_t>(yh, src->sf->height);
    if (xl >= xh || yl >= yh) return false;
    if (xh - xl == 1 && yh - yl == 1) {
      out = src->get(static_cast<int>(xl), static_cast<int>(yl));
      return true;
    }
    // Several source pixels: combined by the stretch mode.
    uint32_t andV = 0xFFFFFF, orV = 0;
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int64_t y = yl; y < yh; ++y)
      for (int64_t x = xl; x < xh; ++x) {
        const uint32_t v = src->get(static_cast<int>(x), static_cast<int>(y));
        andV &= v;
        orV |= v;
        r += (v >> 16) & 255u;
        g += (v >> 8) & 255u;
        b += v & 255u;
        ++n;
      }
    if (mode == WHITEONBLACK)
      out = orV;
    else if (mode == HALFTONE)
      out = static_cast<uint32_t>(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n));
    else
      out = andV;
    return true;
  };
  // A transfer within one surface reads a copy of the source rows.
  Surface copy;
  Source local;
  if (src != nullptr && src->sf == &c.surface()) {
    copy.width = src->sf->width;
    copy.height = src->sf->height;
    copy.pixels = src->sf->pixels;
    local = *src;
    local.sf = &copy;
    src = &local;
  }
  // Spans of one colour: BLACKNESS, WHITENESS and a solid PATCOPY.
  if (src == nullptr && (rop == 0x00 || rop == 0xFF || (rop == 0xF0 && pat.kind == Paint::Solid))) {
    const uint32_t v = c.quantise(rop == 0x00 ? 0u : rop == 0xFF ? 0x00FFFFFFu : pat.colour);
    for (int64_t y = y0; y < y1; ++y)
      c.visible(static_cast<int>(y), dext.x, dext.x + dext.w, [&](int a, int b) {
        uint32_t* row = c.row(static_cast<int>(y));
        std::fill(row + a, row + b, v);
      });
    return true;
  }
  // SRCCOPY of the same size: each visible span of the destination with
  // the source row and columns under it (span(destination row, source row,
  // first and end source column); destination column = source column -
  // sext.x + dext.x).
  const auto sameSizeSpans = [&](auto&& span) {
    for (int64_t y = y0; y < y1; ++y) {
      const int64_t sy = y - dext.y + sext.y;
      if (sy < 0 || sy >= src->sf->height) continue;
      c.visible(static_cast<int>(y), dext.x, dext.x + dext.w, [&](int a, int b) {
        const int64_t sa = std::max<int64_t>(a - dext.x + sext.x, 0);
        const int64_t sb = std::min<int64_t>(b - dext.x + sext.x, src->sf->width);
        if (sa < sb) span(c.row(static_cast<int>(y)), sy, sa, sb);
      });
    }
  };
  // Rows copied as they are: a source whose colours need no conversion,
  // onto a true-colour surface.
  if (src != nullptr && same && rop == 0xCC && !flipX && !flipY && !src->monoToColour && !src->colourToMono &&
      !c.quantiseNeeded()) {
    if (c.rectangular()) {
      copyBlock(c, dext, *src->sf, sext);
      return true;
    }
    sameSizeSpans([&](uint32_t* row, int64_t sy, int64_t sa, int64_t sb) {
      const uint32_t* from = src->sf->pixels.data() + static_cast<size_t>(sy) * src->sf->width;
      std::copy(from + sa, from + sb, row + (sa - sext.x + dext.x));
    });
    return true;
  }
  // Colours converted (a monochrome picture onto colour, colours onto a
  // table): each source pixel under its destination pixel, without the
  // general sampling and raster operation of every pixel below (which give
  // the same pixels).
  if (src != nullptr && same && rop == 0xCC && !flipX && !flipY) {
    sameSizeSpans([&](uint32_t* row, int64_t sy, int64_t sa, int64_t sb) {
      for (int64_t sx = sa; sx < sb; ++sx)
        row[sx - sext.x + dext.x] = c.quantise(src->get(static_cast<int>(sx), static_cast<int>(sy)));
    });
    return true;
  }
  for (int64_t y = y0; y < y1; ++y) {
    c.visible(static_cast<int>(y), dext.x, dext.x + dext.w, [&](int a, int b) {
      uint32_t* row = c.row(static_cast<int>(y));
      for (int x = a; x < b; ++x) {
        uint32_t s = 0, p = 0;
        if (src != nullptr && !sample(x - dext.x, y - dext.y, s)) continue;
        if (needPat && !pat.at(x, static_cast<int>(y), p)) p = 0;
        row[x] = c.quantise(applyRop3(rop, p, s, row[x]));
      }
    });
  }
  return true;
}

Source sourceOf(const DeviceContext& dest, const DeviceContext& src) {
  Source s;
  s.sf = src.surface.get();
  const bool srcMono = src.surface->bits == 1, destMono = dest.surface->bits == 1;
  s.monoToColour = srcMono && !destMono;
  s.colourToMono = !srcMono && destMono;
  s.zero = dest.st.textColour;
  s.one = dest.st.bkColour;
  s.srcBk = src.st.bkColour;
  return s;
}

// A transfer on a metafile context: PatBlt without a source, else the
// source rectangle's pixels as a DIB (a mirrored source turns into a
// mirrored destination over the same pixels).
bool metaBlit(State& s, DeviceContext& d, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
              DWORD rop) {
  std::vector<uint16_t> p = metaDword(rop);
  if (!usesSource(ropByte(rop))) {
    for (int64_t v : {h, w, y, x}) p.push_back(metaWord(v));
    metaAppend(d, metafn::kPatBlt, p);
    return true;
  }
  DeviceContext* sd = findDc(s, src);
  if (sd == nullptr || sd->meta) return false;
  sd->surface->allocateForReading();
  Extent se = deviceExtent(sd->st, xs, ys, ws, hs);
  int64_t dx = x, dy = y, dw = w, dh = h;
  if (se.w < 0) {
    se.x += se.w + 1;
    se.w = -se.w;
    dx += dw > 0 ? dw - 1 : dw + 1;
    dw = -dw;
  }
  if (se.h < 0) {
    se.y += se.h + 1;
    se.h = -se.h;
    dy += dh > 0 ? dh - 1 : dh + 1;
    dh = -dh;
  }
  if (se.w == 0 || se.h == 0 || se.w > kMaxSide || se.h > kMaxSide || se.w * se.h > kMaxPixels) return true;
  const bool monoToColour = sd->surface->bits == 1;
  const std::vector<uint16_t> dib =
      metaDibOf(*sd->surface, static_cast<int>(se.x), static_cast<int>(se.y), static_cast<int>(se.w),
                static_cast<int>(se.h), monoToColour, d.st.textColour, d.st.bkColour);
  if (dw == se.w && dh == se.h) {
    for (int64_t v : {int64_t{0}, int64_t{0}, dh, dw, dy, dx}) p.push_back(metaWord(v));
    p.insert(p.end(), dib.begin(), dib.end());
    metaAppend(d, metafn::kDibBitBlt, p);
  } else {
    for (int64_t v : {se.h, se.w, int64_t{0}, int64_t{0}, dh, dw, dy, dx}) p.push_back(metaWord(v));
    p.insert(p.end(), dib.begin(), dib.end());
    metaAppend(d, metafn::kDibStretchBlt, p);
  }
  return true;
}

bool blit(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dest);
  if (d == nullptr) return false;
  if (d->meta) return metaBlit(s, *d, x, y, w, h, src, xs, ys, ws, hs, rop);
  const unsigned r = ropByte(rop);
  const Extent de = deviceExtent(d->st, x, y, w, h);
  if (!usesSource(r)) return transfer(*d, de, nullptr, Extent{}, r);
  DeviceContext* sd = findDc(s, src);
  if (sd == nullptr) return false;
  const Extent se = deviceExtent(sd->st, xs, ys, ws, hs);
  if (deferCopy(*d, *sd, de, se, r)) return true;
  sd->surface->allocateForReading();
  if (r == 0xCC && copiesOverFresh(*d, *sd, de, se)) d->surface->allocateBlack();
  else d->surface->allocate();
  const Source source = sourceOf(*d, *sd);
  return transfer(*d, de, &source, se, r);
}

// A checked DIB header: its geometry, colour table and row layout.
struct DibLayout {
  int width = 0, height = 0, bits = 0;
  bool bottomUp = true;
  size_t stride = 0, colours = 0;
};

bool dibLayout(const BITMAPINFOHEADER& h, DibLayout& out) {
  if (h.biSize < 40 || h.biSize > 1024 || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
  const int b = h.biBitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  const int64_t w = h.biWidth, hh = std::llabs(int64_t{h.biHeight});
  if (w <= 0 || hh <= 0 || w > kMaxSide || hh > kMaxSide || w * hh > kMaxPixels) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  out.bits = b;
  out.bottomUp = h.biHeight > 0;
  out.stride = ((static_cast<size_t>(w) * static_cast<size_t>(b) + 31) / 32) * 4;
  if (b <= 8) {
    const size_t max = size_t{1} << b;
    out.colours = h.biClrUsed == 0 ? max : h.biClrUsed;
    if (out.colours > max) return false;
  }
  // A stated image size must hold every row.
  if (h.biSizeImage != 0 && h.biSizeImage < out.stride * static_cast<size_t>(out.height)) return false;
  return true;
}

// The colour table of a DIB: RGB quads, or palette indices (DIB_PAL_COLORS).
std::vector<uint32_t> dibTable(State& s, const DeviceContext& d, const BITMAPINFO* info, const DibLayout& l,
                               UINT usage) {
  std::vector<uint32_t> t;
  const BYTE* p = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize;
  if (usage == DIB_PAL_COLORS) {
    GdiObject* pal = findObject(s, objectHandle(d.st.paletteId));
    for (size_t i = 0; i < l.colours; ++i) {
      const size_t k = p[2 * i] | (p[2 * i + 1] << 8);
      uint32_t v = 0;
      if (pal != nullptr && k < pal->entries.size()) {
        const PALETTEENTRY& e = pal->entries[k];
        v = (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
      }
      t.push_back(v);
    }
    return t;
  }
  for (size_t i = 0; i < l.colours; ++i)
    t.push_back((uint32_t{p[4 * i + 2]} << 16) | (uint32_t{p[4 * i + 1]} << 8) | p[4 * i]);
  return t;
}

// The words of a packed DIB as given: its header (as a 40-byte one), the
// colour table, and rows of bits.
std::vector<uint16_t> dibWords(const BITMAPINFO* info, const DibLayout& l, UINT usage, const void* bits, size_t rows) {
  std::vector<BYTE> b(40, 0);
  BITMAPINFOHEADER h = info->bmiHeader;
  const LONG height = static_cast<LONG>(rows);
  const uint32_t fields[] = {40, static_cast<uint32_t>(h.biWidth), static_cast<uint32_t>(h.biHeight < 0 ? -height : height),
                             static_cast<uint32_t>(h.biPlanes | (h.biBitCount << 16)), BI_RGB, 0,
                             static_cast<uint32_t>(h.biXPelsPerMeter), static_cast<uint32_t>(h.biYPelsPerMeter),
                             static_cast<uint32_t>(l.colours), 0};
  for (size_t i = 0; i < 10; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<BYTE>((fields[i] >> (8 * k)) & 255u);
  const size_t table = l.colours * (usage == DIB_PAL_COLORS ? 2 : 4);
  const BYTE* colours = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize;
  b.insert(b.end(), colours, colours + table);
  const auto* px = static_cast<const BYTE*>(bits);
  b.insert(b.end(), px, px + l.stride * rows);
  if (b.size() % 2 != 0) b.push_back(0);
  std::vector<uint16_t> w;
  for (size_t i = 0; i < b.size(); i += 2) w.push_back(static_cast<uint16_t>(b[i] | (b[i + 1] << 8)));
  return w;
}

}  // namespace

bool drawIconImage(HDC dc, int x, int y, const Surface& mask, const Surface& colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) return false;
  d->surface->allocate();
  // The mask holds black and white pixels, the image colours: both are
  // taken as colours, whatever the destination's text and background.
  Source m, c;
  m.sf = &mask;
  c.sf = &colour;
  const Extent de = deviceExtent(d->st, x, y, mask.width, mask.height);
  const Extent se{0, 0, mask.width, mask.height};
  return transfer(*d, de, &m, se, ropByte(SRCAND)) && transfer(*d, de, &c, se, ropByte(SRCINVERT));
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return blit(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop) ? TRUE : FALSE;
}

PLAT_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (usesSource(ropByte(rop))) return FALSE;
  return blit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop) ? TRUE : FALSE;
}

PLAT_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                         int widthSrc, int heightSrc, DWORD rop) {
  return blit(dest, x, y, width, height, src, xSrc, ySrc, widthSrc, heightSrc, rop) ? TRUE : FALSE;
}

PLAT_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int widthSrc,
                           int heightSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (info == nullptr || bits == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return 0;
  DibLayout l;
  if (!dibLayout(info->bmiHeader, l)) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) return 0;
  if (d->meta) {
    std::vector<uint16_t> p = metaDword(rop);
    for (int64_t v : {int64_t{usage}, int64_t{heightSrc}, int64_t{widthSrc}, int64_t{ySrc}, int64_t{xSrc},
                      int64_t{height}, int64_t{width}, int64_t{y}, int64_t{x}})
      p.push_back(metaWord(v));
    const std::vector<uint16_t> dib = dibWords(info, l, usage, bits, static_cast<size_t>(l.height));
    p.insert(p.end(), dib.begin(), dib.end());
    metaAppend(*d, metafn::kStretchDib, p);
    return std::abs(heightSrc);
  }
  // The source rectangle of a bottom-up DIB is measured from its last row.
  const int64_t sy = l.bottomUp ? int64_t{l.height} - ySrc - heightSrc : ySrc;
  const unsigned r = ropByte(rop);
  const Extent de = deviceExtent(d->st, x, y, width, height);
  Extent se{xSrc, sy, widthSrc, heightSrc};
  // Only the part of the DIB the source rectangle covers is unpacked (a
  // window's bitmap drawn into the page's part of the window needs no more):
  // no pixel outside it is sampled, and one outside the DIB stays outside
  // the part.
  const auto span = [](int64_t at, int64_t extent, int64_t size, int64_t& lo, int64_t& hi) {
    lo = extent < 0 ? at + extent + 1 : at;
    hi = lo + (extent < 0 ? -extent : extent);
    lo = std::clamp<int64_t>(lo, 0, size);
    hi = std::clamp<int64_t>(hi, lo, size);
  };
  int64_t x0 = 0, x1 = l.width, y0 = 0, y1 = l.height;
  if (usesSource(r)) {
    span(se.x, se.w, l.width, x0, x1);
    span(se.y, se.h, l.height, y0, y1);
  }
  if (x0 == x1 || y0 == y1) {
    // Nothing of the DIB is under the rectangle: a pixel of it as the
    // source, which the rectangle misses as it missed the whole DIB.
    x0 = y0 = 0;
    x1 = y1 = 1;
  }
  Surface image;
  image.width = static_cast<int>(x1 - x0);
  image.height = static_cast<int>(y1 - y0);
  image.bits = l.bits;
  if (usesSource(r))
    unpackRect(image, static_cast<const BYTE*>(bits), l.stride, l.bottomUp, l.height, static_cast<int>(x0),
               static_cast<int>(y0), dibTable(s, *d, info, l, usage));
  image.bits = 32;
  se.x -= x0;
  se.y -= y0;
  Source source;
  source.sf = &image;
  if (!transfer(*d, de, usesSource(r) ? &source : nullptr, se, r)) return 0;
  return std::abs(heightSrc);
}

PLAT_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                               UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (info == nullptr || bits == nullptr || lines == 0 || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return 0;
  DibLayout l;
  if (!dibLayout(info->bmiHeader, l) || startScan >= static_cast<UINT>(l.height)) return 0;
  const int64_t n = std::min<int64_t>(lines, int64_t{l.height} - startScan);
  const int64_t w = std::min<int64_t>(width, kMaxSide), h = std::min<int64_t>(height, kMaxSide);
  // The bits hold scans [startScan, startScan + n), counted from the bottom
  // of a bottom-up DIB (the top of a top-down one): drawn as a DIB of those
  // scans alone, with the source rectangle moved to them.
  std::vector<BYTE> copy(sizeof(BITMAPINFOHEADER) + 4 * 256, 0);
  const size_t table = l.colours * (usage == DIB_PAL_COLORS ? 2 : 4);
  std::memcpy(copy.data(), &info->bmiHeader, sizeof(BITMAPINFOHEADER));
  std::memcpy(copy.data() + sizeof(BITMAPINFOHEADER),
              reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize, table);
  auto* part = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
  part->biSize = sizeof(BITMAPINFOHEADER);
  part->biHeight = static_cast<LONG>(l.bottomUp ? n : -n);
  part->biSizeImage = 0;
  // Source rows [ySrc, ySrc + h) in bottom-up counting meet the scans held.
  const int64_t lo = std::max<int64_t>(ySrc, startScan), hi = std::min<int64_t>(int64_t{ySrc} + h, startScan + n);
  if (lo >= hi) return static_cast<int>(n);
  const int64_t destY = l.bottomUp ? int64_t{y} + (int64_t{ySrc} + h - hi) : int64_t{y} + (lo - ySrc);
  const int drawn = StretchDIBits(dc, x, saturate64(destY), static_cast<int>(w), static_cast<int>(hi - lo), xSrc,
                                  static_cast<int>(lo - startScan), static_cast<int>(w), static_cast<int>(hi - lo),
                                  bits, reinterpret_cast<const BITMAPINFO*>(copy.data()), usage, SRCCOPY);
  return drawn > 0 ? static_cast<int>(n) : 0;
}

PLAT_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (info == nullptr || bits == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return 0;
  DibLayout l;
  if (!dibLayout(info->bmiHeader, l)) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  GdiObject* o = findObjectOf(s, bitmap, ObjectKind::Bitmap);
  if (d == nullptr || o == nullptr || start >= static_cast<UINT>(l.height)) return 0;
  Surface& sf = *o->bitmap;
  sf.allocate();
  const std::vector<uint32_t> table = dibTable(s, *d, info, l, usage);
  // The bits hold scans start .. start + n - 1 (from the bottom of a
  // bottom-up DIB); scan k of the DIB is row height - 1 - k of the bitmap.
  const UINT n = std::min<UINT>(lines, static_cast<UINT>(l.height) - start);
  Surface row;
  row.width = l.width;
  row.height = 1;
  row.bits = l.bits;
  for (UINT k = 0; k < n; ++k) {
    const int scan = static_cast<int>(start + k);
    const int y = l.bottomUp ? l.height - 1 - scan : scan;
    if (y >= sf.height) continue;
    unpackRows(row, static_cast<const BYTE*>(bits) + l.stride * k, l.stride, false, table);
    uint32_t* out = sf.pixels.data() + static_cast<size_t>(y) * sf.width;
    const int w = std::min(sf.width, l.width);
    for (int x = 0; x < w; ++x) out[x] = sf.bits <= 8 ? sf.nearest(row.pixels[static_cast<size_t>(x)]) : row.pixels[static_cast<size_t>(x)];
  }
  return static_cast<int>(n);
}

PLAT_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                const BITMAPINFO* info, UINT usage) {
  if (header == nullptr || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP b = CreateCompatibleBitmap(dc, header->biWidth, std::abs(header->biHeight));
  if (b == nullptr || (init & CBM_INIT) == 0) return b;
  if (info == nullptr || bits == nullptr ||
      SetDIBits(dc, b, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage) == 0) {
    DeleteObject(b);
    return nullptr;
  }
  return b;
}

PLAT_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (info == nullptr || usage != DIB_RGB_COLORS) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, bitmap, ObjectKind::Bitmap);
  if (findDc(s, dc) == nullptr || o == nullptr) return 0;
  Surface& sf = *o->bitmap;
  sf.allocateForReading();
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  if (h.biBitCount == 0) {
    h.biBitCount = static_cast<WORD>(sf.bits == 16 ? 32 : sf.bits);
    if (bits == nullptr) {
      h.biWidth = sf.width;
      h.biHeight = sf.height;
      h.biPlanes = 1;
      h.biCompression = BI_RGB;
      h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(sf.width) * h.biBitCount + 31) / 32) * 4 * sf.height);
      return sf.height;
    }
  }
  const int b = h.biBitCount;
  if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32) return 0;
  const bool topDown = h.biHeight < 0;
  h.biWidth = sf.width;
  h.biHeight = topDown ? -sf.height : sf.height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  const size_t stride = ((static_cast<size_t>(sf.width) * b + 31) / 32) * 4;
  const DWORD stated = h.biSizeImage;
  h.biSizeImage = static_cast<DWORD>(stride * sf.height);
  std::vector<uint32_t> table;
  if (b <= 8) {
    table = sf.bits == b && !sf.table.empty() ? sf.table : defaultTable(b);
    h.biClrUsed = 0;
    RGBQUAD* q = info->bmiColors;
    for (size_t i = 0; i < table.size(); ++i)
      q[i] = RGBQUAD{static_cast<BYTE>(table[i] & 255u), static_cast<BYTE>((table[i] >> 8) & 255u),
                     static_cast<BYTE>((table[i] >> 16) & 255u), 0};
  }
  if (bits == nullptr) return sf.height;
  if (start >= static_cast<UINT>(sf.height)) return 0;
  const UINT n = std::min<UINT>(lines, static_cast<UINT>(sf.height) - start);
  // The caller's buffer holds the rows asked for; a stated size smaller
  // than that is refused.
  if (stated != 0 && stated < stride * n) return 0;
  auto* out = static_cast<BYTE*>(bits);
  for (UINT k = 0; k < n; ++k) {
    // Scan line start + k, counted from the bottom unless top-down.
    const int line = static_cast<int>(start + k);
    const int y = topDown ? line : sf.height - 1 - line;
    const uint32_t* row = sf.pixels.data() + static_cast<size_t>(y) * sf.width;
    BYTE* dst = out + stride * k;
    std::memset(dst, 0, stride);
    for (int x = 0; x < sf.width; ++x) {
      const uint32_t v = row[x];
      switch (b) {
        case 1: dst[x >> 3] |= static_cast<BYTE>(nearestIndex(table, v) << (7 - (x & 7))); break;
        case 4: dst[x >> 1] |= static_cast<BYTE>(nearestIndex(table, v) << ((x & 1) != 0 ? 0 : 4)); break;
        case 8: dst[x] = static_cast<BYTE>(nearestIndex(table, v)); break;
        case 24:
          dst[3 * x] = v & 255u;
          dst[3 * x + 1] = (v >> 8) & 255u;
          dst[3 * x + 2] = (v >> 16) & 255u;
          break;
        default:
          dst[4 * x] = v & 255u;
          dst[4 * x + 1] = (v >> 8) & 255u;
          dst[4 * x + 2] = (v >> 16) & 255u;
          dst[4 * x + 3] = 0;
          break;
      }
    }
  }
  return static_cast<int>(n);
}

}  // extern "C"
