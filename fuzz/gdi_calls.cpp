// The drawing layer under hostile call streams: each input is a program of
// byte-coded GDI calls on a 64 x 64 surface (and a 16 x 16 source of the
// depth the input picks). Opcodes take the low five bits of a byte; each
// coordinate is one byte (bit 7 clear: the value minus 32) or, with bit 7
// set, a full 32-bit value from the next four bytes, so coordinates reach
// +-2^31. Polygons may have 0-2 points and rings more points than are
// given: the harness hands the layer the points it has (as a caller must)
// and keeps every count within them. DIB headers come from the input with
// biSizeImage set to the bytes that follow, so a header larger than its
// bits is refused. Text calls take fonts of up to 128 pixels (twice the
// surface), any escapement and Windows-1252 bytes. The surfaces live across
// runs (cleared at the start of each, as a new bitmap would be); contexts and
// the objects a run makes are freed at its end.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "tarvexplat.h"

namespace {

constexpr size_t kMaxInput = 2048;
constexpr int kMaxCalls = 16;  // calls per input: longer programs add time, not reach
constexpr int kMaxPoints = 24;
constexpr int kMaxFont = 128;

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return i_ < n_; }
  uint8_t u8() { return i_ < n_ ? d_[i_++] : 0; }
  int32_t i32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | u8();
    return static_cast<int32_t>(v);
  }
  int coord() {
    const uint8_t b = u8();
    return (b & 0x80) == 0 ? static_cast<int>(b) - 32 : i32();
  }
  COLORREF colour() {
    const uint8_t b = u8();
    // Eight levels per gun, and the palette flag now and then.
    return RGB((b & 7) * 36, ((b >> 3) & 7) * 36, ((b >> 6) & 3) * 85) | ((b & 0x40) != 0 ? 0x02000000u : 0);
  }
  const uint8_t* rest(size_t& n) {
    n = n_ - i_;
    const uint8_t* p = d_ + i_;
    i_ = n_;
    return p;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

// The objects a run makes, deleted at its end.
std::vector<HGDIOBJ> made;

template <class H>
H keep(H h) {
  if (h != nullptr) made.push_back(h);
  return h;
}

// The 64 x 64 target and the 16 x 16 sources of each depth, made once.
HBITMAP target() {
  static HBITMAP b = nullptr;
  if (b == nullptr || GetObject(b, 0, nullptr) == 0) b = CreateBitmap(64, 64, 1, 32, nullptr);
  return b;
}

HBITMAP source(int index) {
  static const UINT kSrcBits[] = {1, 4, 8, 32};
  static HBITMAP b[4] = {};
  if (b[index] == nullptr || GetObject(b[index], 0, nullptr) == 0) {
    uint8_t srcBits[16 * 64];
    for (size_t k = 0; k < sizeof srcBits; ++k) srcBits[k] = static_cast<uint8_t>((k * 37) ^ (k >> 4));
    b[index] = CreateBitmap(16, 16, 1, kSrcBits[index], srcBits);
  }
  return b[index];
}

void points(Reader& r, std::vector<POINT>& pts, int n) {
  pts.clear();
  for (int k = 0; k < n; ++k) {
    const int x = r.coord();
    pts.push_back(POINT{x, r.coord()});
  }
}

// Polygon and ellipse regions are built row by row (up to 2^16 rows, a test
// of the platform covers that bound); here their corners stay within +-512
// so that a run stays short.
int regionCoord(Reader& r) {
  const int v = r.coord();
  return v < -512 ? -512 : v > 512 ? 512 : v;
}

HRGN region(Reader& r) {
  const uint8_t kind = r.u8() % 3;
  const int a = regionCoord(r), b = regionCoord(r), c = regionCoord(r), d = regionCoord(r);
  if (kind == 0) return keep(CreateRectRgn(a, b, c, d));
  if (kind == 1) return keep(CreateEllipticRgn(a, b, c, d));
  const POINT tri[4] = {{a, b}, {c, d}, {a, d}, {c, b}};
  return keep(CreatePolygonRgn(tri, 4, (kind & 1) != 0 ? WINDING : ALTERNATE));
}

void dib(Reader& r, HDC dc) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = r.coord();
  h.biHeight = r.coord();
  h.biPlanes = 1;
  static const WORD kBits[] = {1, 4, 8, 16, 24, 32, 0, 7};
  const uint8_t sel = r.u8();
  h.biBitCount = kBits[sel & 7];
  h.biCompression = (sel & 8) != 0 ? 1 : 0;
  h.biClrUsed = (sel >> 4) * 17u;
  const int x = r.coord(), y = r.coord(), w = r.coord(), hh = r.coord();
  const int sx = r.coord(), sy = r.coord(), sw = r.coord(), sh = r.coord();
  const DWORD rop = static_cast<DWORD>(r.u8()) << 16;
  size_t n = 0;
  const uint8_t* bits = r.rest(n);
  if (n == 0) return;  // an image size of 0 would mean "as the header says"
  h.biSizeImage = static_cast<DWORD>(n);
  memcpy(info.data(), &h, sizeof h);
  for (size_t k = 0; k < 256 * 4; ++k) info[sizeof h + k] = static_cast<uint8_t>(k * 29);
  StretchDIBits(dc, x, y, w, hh, sx, sy, sw, sh, bits,
                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, rop);
}

void run(Reader& r) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = target();
  SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, 64, 64, BLACKNESS);  // as a new bitmap starts
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP srcBmp = source(r.u8() & 3);
  SelectObject(src, srcBmp);
  std::vector<POINT> pts;
  for (int call = 0; call < kMaxCalls && r.more(); ++call) {
    const uint8_t op = r.u8() & 31;
    switch (op) {
      case 0: {
        const int x = r.coord(), y = r.coord();
        MoveToEx(dc, x, y, nullptr);
        const int x2 = r.coord();
        LineTo(dc, x2, r.coord());
        break;
      }
      case 1:
        points(r, pts, r.u8() % kMaxPoints);
        Polyline(dc, pts.data(), static_cast<int>(pts.size()));
        break;
      case 2:
        points(r, pts, r.u8() % kMaxPoints);
        Polygon(dc, pts.data(), static_cast<int>(pts.size()));
        break;
      case 3: {
        points(r, pts, r.u8() % kMaxPoints);
        int counts[4];
        const int rings = 1 + r.u8() % 4;
        int left = static_cast<int>(pts.size());
        for (int k = 0; k < rings; ++k) {
          counts[k] = r.u8() % (kMaxPoints + 1);
          if (counts[k] > left) counts[k] = left;  // the layer trusts the counts, as Windows does
          left -= counts[k];
        }
        PolyPolygon(dc, pts.data(), counts, rings);
        break;
      }
      case 4:
      case 5: {
        const int a = r.coord(), b = r.coord(), c = r.coord(), d = r.coord();
        if (op == 4)
          Rectangle(dc, a, b, c, d);
        else
          Ellipse(dc, a, b, c, d);
        break;
      }
      case 6:
      case 7: {
        const int a = r.coord(), b = r.coord(), c = r.coord(), d = r.coord();
        const int e = r.coord(), f = r.coord(), g = r.coord(), h = r.coord();
        if (op == 6)
          Arc(dc, a, b, c, d, e, f, g, h);
        else
          Pie(dc, a, b, c, d, e, f, g, h);
        break;
      }
      case 8: SetROP2(dc, r.u8() % 18); break;
      case 9:
        SetBkMode(dc, r.u8() % 3);
        SetBkColor(dc, r.colour());
        SetTextColor(dc, r.colour());
        break;
      case 10: SetPolyFillMode(dc, r.u8() % 3); break;
      case 11: {
        const int style = r.u8() % 8;
        const int width = r.u8() % 14;
        HPEN pen = keep(CreatePen(style, width, r.colour()));
        if (pen != nullptr) SelectObject(dc, pen);
        break;
      }
      case 12: {
        const uint8_t kind = r.u8() % 5;
        HBRUSH b = nullptr;
        if (kind == 0) b = keep(CreateSolidBrush(r.colour()));
        if (kind == 1) b = keep(CreateHatchBrush(r.u8() % 7, r.colour()));
        if (kind == 2) b = static_cast<HBRUSH>(GetStockObject(r.u8() % 6));
        if (kind == 3) b = keep(CreatePatternBrush(srcBmp));
        if (kind == 4) {
          uint8_t rows[16];
          for (uint8_t& v : rows) v = r.u8();
          HBITMAP p = CreateBitmap(8, 8, 1, 1, rows);
          b = keep(CreatePatternBrush(p));
          DeleteObject(p);
        }
        if (b != nullptr) SelectObject(dc, b);
        break;
      }
      case 13: {
        if ((r.u8() & 3) == 0) {
          SelectClipRgn(dc, nullptr);
          break;
        }
        HRGN a = region(r), b = region(r);
        CombineRgn(a, a, b, 1 + r.u8() % 5);
        OffsetRgn(a, r.coord(), r.coord());
        SelectClipRgn(dc, a);
        HRGN back = keep(CreateRectRgn(0, 0, 0, 0));
        GetClipRgn(dc, back);
        break;
      }
      case 14: {
        SetMapMode(dc, (r.u8() & 1) != 0 ? MM_ANISOTROPIC : MM_TEXT);
        const int a = r.coord(), b = r.coord();
        SetWindowOrgEx(dc, a, b, nullptr);
        const int c = r.coord(), d = r.coord();
        SetViewportOrgEx(dc, c, d, nullptr);
        const int e = r.coord(), f = r.coord();
        SetWindowExtEx(dc, e, f, nullptr);
        const int g = r.coord(), h = r.coord();
        SetViewportExtEx(dc, g, h, nullptr);
        break;
      }
      case 15: {
        SetStretchBltMode(dc, r.u8() % 5);
        const int x = r.coord(), y = r.coord(), w = r.coord(), h = r.coord();
        const int sx = r.coord(), sy = r.coord(), sw = r.coord(), sh = r.coord();
        const DWORD rop = static_cast<DWORD>(r.u8()) << 16;
        HDC from = (r.u8() & 1) != 0 ? src : dc;
        if ((sw & 1) != 0)
          BitBlt(dc, x, y, w, h, from, sx, sy, rop);
        else
          StretchBlt(dc, x, y, w, h, from, sx, sy, sw, sh, rop);
        break;
      }
      case 16: dib(r, dc); break;
      case 17: {
        const int a = r.coord(), b = r.coord(), c = r.coord(), d = r.coord();
        RECT rc{a, b, c, d};
        switch (r.u8() & 3) {
          case 0: FillRect(dc, &rc, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(r.u8() % 24))); break;
          case 1: FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); break;
          case 2: DrawFocusRect(dc, &rc); break;
          default: InvertRect(dc, &rc); break;
        }
        break;
      }
      case 18: {
        const int x = r.coord(), y = r.coord();
        SetPixel(dc, x, y, r.colour());
        GetPixel(dc, x, y);
        break;
      }
      case 19: {
        // GetDIBits into a buffer the header's own sizes call for.
        BITMAPINFO* info = static_cast<BITMAPINFO*>(calloc(1, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
        info->bmiHeader.biSize = 40;
        static const WORD kBits[] = {1, 4, 8, 24, 32, 0, 16, 2};
        info->bmiHeader.biBitCount = kBits[r.u8() & 7];
        info->bmiHeader.biHeight = (r.u8() & 1) != 0 ? -64 : 64;
        const UINT start = r.u8() % 80, lines = r.u8() % 80;
        // One buffer for all runs: a fresh one each call costs more than the call.
        static std::vector<uint8_t> out(64 * 4 * 64);
        GetDIBits(dc, bmp, start, lines, out.data(), info, DIB_RGB_COLORS);
        free(info);
        break;
      }
      case 20:
        if ((r.u8() & 1) != 0)
          SaveDC(dc);
        else
          RestoreDC(dc, static_cast<int8_t>(r.u8()));
        break;
      case 21: {
        const int x = r.coord();
        SetBrushOrgEx(dc, x, r.coord(), nullptr);
        break;
      }
      case 22: {
        // Fonts up to 128 pixels (a glyph costs its area), any escapement.
        static const char* const kFaces[] = {"Arial", "Times New Roman", "Courier New", "No Such Face"};
        int h = r.coord();
        h = h < -kMaxFont ? -kMaxFont : h > kMaxFont ? kMaxFont : h;
        const int esc = r.coord();
        const uint8_t sel = r.u8();
        HFONT f = keep(CreateFont(h, 0, esc, esc, (sel & 4) != 0 ? FW_BOLD : FW_NORMAL, sel & 8, 0, 0, ANSI_CHARSET,
                             0, 0, 0, 0, kFaces[sel & 3]));
        if (f != nullptr) SelectObject(dc, f);
        SetTextAlign(dc, r.u8() & 31);
        break;
      }
      case 23:
      case 24: {
        const int x = r.coord(), y = r.coord();
        char text[16];
        const int n = r.u8() % 16;
        for (int k = 0; k < n; ++k) text[k] = static_cast<char>(r.u8());
        if (op == 23) {
          int dx[16];
          for (int k = 0; k < n; ++k) dx[k] = static_cast<int8_t>(r.u8());
          // The rectangle's far corner saturates as a caller's would.
          auto plus20 = [](int v) { return v > INT32_MAX - 20 ? INT32_MAX : v + 20; };
          RECT rc{x, y, plus20(x), plus20(y)};
          ExtTextOut(dc, x, y, r.u8() & 6, &rc, text, static_cast<UINT>(n), (n & 1) != 0 ? dx : nullptr);
        } else {
          RECT rc{x, y, r.coord(), r.coord()};
          DrawText(dc, text, n, &rc, r.u8() | (static_cast<UINT>(r.u8()) << 8));
          SIZE size;
          GetTextExtentPoint32(dc, text, n, &size);
        }
        break;
      }
      case 25: {
        MAT2 m;
        const uint8_t ch = r.u8();
        const UINT format = r.u8() & 0x83;
        for (FIXED* f : {&m.eM11, &m.eM12, &m.eM21, &m.eM22}) {
          f->value = static_cast<short>(static_cast<int8_t>(r.u8()) % 4);
          f->fract = static_cast<WORD>(r.u8() << 8);
        }
        GLYPHMETRICS gm;
        static std::vector<uint8_t> out(1 << 16);
        const DWORD need = GetGlyphOutline(dc, ch, format, &gm, 0, nullptr, &m);
        if (need != GDI_ERROR && need <= out.size()) GetGlyphOutline(dc, ch, format, &gm, need, out.data(), &m);
        break;
      }
      default: {
        // A one-pixel source blit keeps both surfaces in use.
        BitBlt(dc, r.coord(), r.coord(), 1, 1, src, 0, 0, SRCCOPY);
        break;
      }
    }
  }
  DeleteDC(dc);
  DeleteDC(src);
  for (HGDIOBJ h : made) DeleteObject(h);
  made.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  Reader r(data, size);
  run(r);
  // Anything a run left behind (none is expected) goes with a full reset;
  // the surfaces are then made again.
  if (plat_GdiObjectCount() > 16) plat_ResetGdi();
  return 0;
}
