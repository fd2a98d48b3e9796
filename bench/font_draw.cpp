// Drawing text through font objects against cairo_show_text (the peer):
// 10000 characters (100 lines of 100) with FNT_FontDrawString in the system
// font driver onto an in-memory device context, and cairo_show_text of the
// same lines in the same face (the file the driver draws with, through
// cairo's FreeType backend) at the same pixel size, without antialiasing, on
// a 32-bit image surface of the same size. Beside it, FreeType alone:
// FT_Load_Char with rendering for every character, and the glyphs rendered
// on first use and kept, copied a byte of bits at a time. Beside each warm
// median, first_ms:
// the first pass in a fresh process (every side with its face opened
// untimed and its glyphs rendered on first use inside the timed piece).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef TARVEX_HAVE_CAIRO
#include <cairo-ft.h>
#include <cairo.h>
#endif

#include "first_run.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr int kLines = 100;
constexpr int kPerLine = 100;
constexpr int kWidth = 2400;
constexpr int kHeight = 4200;
constexpr int kLineStep = 40;

std::string lineText(int i) {
  static const char kText[] =
      "The quick brown fox jumps over the lazy dog 0123456789, "
      "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! ";
  std::string s;
  for (int k = 0; k < kPerLine; ++k) s += kText[(i * 7 + k) % (sizeof kText - 1)];
  return s;
}

struct Setup {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  struct Record {
    HDC dc;
  } record{};
  MapRecord* map = nullptr;
  FontObject* font = nullptr;
  std::string fontFile;
  int em = 0;
  std::string dir;
  bool ok = false;
  Setup() {
    char tmpl[] = "/tmp/fontbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (!prefs) return;
    std::snprintf(prefs->fontDatabase, sizeof prefs->fontDatabase, "%s/FONTS.FDB", dir.c_str());
    prefs->fontDatabaseImport[0] = 0;
    prefs->textGreekingThreshold = 0;
    prefs->optMode = 0;
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    record.dc = dc;
    map = MPL_AllocMap();
    MPL_SetElemMap(200, 200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, 20000, 20000, map);
    MPL_SetMap(float(double(map->workPageX.work) / double(map->workPageX.page)), 1.0f, 0, 0, map);
    MPL_SetDISPsize(kWidth, kHeight, map);
    MplRect page{0, kWidth - 1, 0, kHeight - 1};
    MPL_SetDISPloc(&page, map);
    FontDesc d{};
    std::strcpy(d.primary.name, "Arial");
    d.primary.weight = 400;
    d.size = 240;
    d.widthFactor = 1.0f;
    d.vAlign = 24;
    font = FNT_FontCreate(&d);
    if (!font) return;
    // The face and pixel size the system driver draws with.
    em = int(int64_t(200 * 240 * 2.8444444444444446) / 4096);
    HFONT f = CreateFont(-em, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, f);
    std::string file(4096, '\0');
    plat_FontFile(dc, file.data(), static_cast<int>(file.size()));
    SelectObject(dc, old);
    DeleteObject(f);
    fontFile = file.substr(0, file.find('\0'));
    ok = !fontFile.empty();
  }
};

Setup& setup() {
  static Setup* s = [] {
    auto* made = new Setup;
    // The font database's folder goes when the program ends.
    std::atexit([] {
      std::error_code ignored;
      if (!setup().dir.empty()) std::filesystem::remove_all(setup().dir, ignored);
    });
    return made;
  }();
  return *s;
}

MplPoint workOf(int x, int y) {
  const MplPoint disp{x, y};
  MplPoint work{};
  MPL_PT_DISPtoXWORK(&disp, &work, setup().map);
  return work;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct OurText {
  std::vector<std::string> lines;
  std::vector<MplPoint> starts;
  OurText() {
    for (int i = 0; i < kLines; ++i) {
      lines.push_back(lineText(i));
      starts.push_back(workOf(10, 40 + i * kLineStep));
    }
  }
  void draw(Setup& s) const {
    for (int i = 0; i < kLines; ++i) {
      FNT_FontDrawString(s.font, starts[size_t(i)].x, starts[size_t(i)].y, lines[size_t(i)].data(), kPerLine);
    }
  }
};

void BM_FontDrawString(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  const OurText text;
  if (FNT_FontSetDC(s.font, &s.record, 0, s.map) != 0) {
    state.SkipWithError("binding failed");
    return;
  }
  for (auto _ : state) {
    text.draw(s);
    benchmark::ClobberMemory();
  }
  FNT_FontResetDC(s.font);
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  int w = 0, h = 0;
  const uint32_t* p = plat_DcPixels(s.dc, &w, &h);
  int64_t inked = 0;
  for (int64_t i = 0; p && i < int64_t(w) * h; ++i) inked += (p[i] & 0xFFFFFF) != 0xFFFFFF;
  state.counters["inked"] = double(inked);  // the text really reached the surface
  state.counters["first_ms"] = first_run::measure("FontDrawString") * 1e3;
}

const bool ourFirstRun = (first_run::add("FontDrawString",
                                         [](const std::vector<std::string>&) {
                                           Setup& s = setup();
                                           if (!s.ok) return -1.0;
                                           const OurText text;
                                           const auto t0 = std::chrono::steady_clock::now();
                                           if (FNT_FontSetDC(s.font, &s.record, 0, s.map) != 0) return -1.0;
                                           text.draw(s);
                                           const double seconds = secondsSince(t0);
                                           FNT_FontResetDC(s.font);
                                           return seconds;
                                         }),
                          true);

BENCHMARK(BM_FontDrawString)->Unit(benchmark::kMillisecond);

// The peer: FreeType's face at the driver's pixel size over a surface of
// the same size.
struct FreeTypePeer {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint32_t> surface;
  std::vector<std::string> lines;
  struct Cached {
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    long advance = 0;
    bool loaded = false;
    std::vector<unsigned char> bits;
  };
  std::vector<Cached> glyphs = std::vector<Cached>(256);

  explicit FreeTypePeer(const Setup& s) {
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, s.fontFile.c_str(), 0, &face) != 0) return;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(s.em));
    surface.assign(size_t(kWidth) * kHeight, 0xFFFFFF);
    for (int i = 0; i < kLines; ++i) lines.push_back(lineText(i));
  }
  ~FreeTypePeer() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  FreeTypePeer(const FreeTypePeer&) = delete;
  FreeTypePeer& operator=(const FreeTypePeer&) = delete;
  bool ok() const { return face != nullptr; }

  // A monochrome bitmap copied a byte of bits at a time: the glyph's box is
  // clipped to the surface once, blank bytes are passed over and each set
  // bit of the others blackens its pixel.
  void put(const unsigned char* bits, int pitch, int width, int rows, int x0, int y0) {
    const int r0 = std::max(0, -y0), r1 = std::min(rows, kHeight - y0);
    const int k0 = std::max(0, -x0), k1 = std::min(width, kWidth - x0);
    if (k0 >= k1) return;
    for (int r = r0; r < r1; ++r) {
      const unsigned char* row = bits + long(r) * pitch;
      uint32_t* out = surface.data() + size_t(y0 + r) * kWidth + x0;
      for (int b = k0 >> 3; b <= (k1 - 1) >> 3; ++b) {
        unsigned byte = row[b];
        if (byte == 0) continue;
        // Bits outside the clipped columns cleared at the first and last byte.
        if (b == k0 >> 3) byte &= 0xFFu >> (k0 & 7);
        if (b == (k1 - 1) >> 3) byte &= 0xFFu << (7 - ((k1 - 1) & 7));
        while (byte != 0) {
          const int bit = __builtin_clz(byte) - 24;
          out[b * 8 + bit] = 0;
          byte &= ~(0x80u >> bit);
        }
      }
    }
  }

  // Every character rendered as it is drawn.
  void render() {
    for (int i = 0; i < kLines; ++i) {
      long pen = 10 * 64;
      const int baseline = 40 + i * kLineStep;
      for (unsigned char c : lines[size_t(i)]) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        put(b.buffer, b.pitch, int(b.width), int(b.rows), int(pen >> 6) + g->bitmap_left, baseline - g->bitmap_top);
        pen += g->advance.x;
      }
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }

  // A character's glyph rendered on its first use and kept: a first pass
  // renders only the characters the text uses, as the platform does.
  const Cached& glyph(unsigned char c) {
    Cached& k = glyphs[c];
    if (k.loaded) return k;
    k.loaded = true;
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return k;
    const FT_GlyphSlot g = face->glyph;
    k.left = g->bitmap_left;
    k.top = g->bitmap_top;
    k.width = int(g->bitmap.width);
    k.rows = int(g->bitmap.rows);
    k.pitch = g->bitmap.pitch;
    k.advance = g->advance.x;
    k.bits.assign(g->bitmap.buffer, g->bitmap.buffer + size_t(k.rows) * size_t(std::abs(k.pitch)));
    return k;
  }

  // The kept glyphs placed and copied.
  void drawCached() {
    for (int i = 0; i < kLines; ++i) {
      long pen = 10 * 64;
      const int baseline = 40 + i * kLineStep;
      for (unsigned char c : lines[size_t(i)]) {
        const Cached& g = glyph(c);
        put(g.bits.data(), std::abs(g.pitch), g.width, g.rows, int(pen >> 6) + g.left, baseline - g.top);
        pen += g.advance;
      }
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
};

void BM_FreeTypeRender(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  FreeTypePeer peer(s);
  if (!peer.ok()) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  for (auto _ : state) peer.render();
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  state.counters["first_ms"] = first_run::measure("FreeTypeRender") * 1e3;
}
BENCHMARK(BM_FreeTypeRender)->Unit(benchmark::kMillisecond);

// The stricter peer: FreeType's glyphs rendered once per character code and
// kept, so that only placing and copying them is timed (as the platform
// keeps its rendered glyphs).
void BM_FreeTypeCachedGlyphs(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  FreeTypePeer peer(s);
  if (!peer.ok()) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  peer.drawCached();  // the glyphs the text uses rendered
  for (auto _ : state) peer.drawCached();
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  state.counters["first_ms"] = first_run::measure("FreeTypeCachedGlyphs") * 1e3;
}
BENCHMARK(BM_FreeTypeCachedGlyphs)->Unit(benchmark::kMillisecond);

// The peers' first passes: the face opened untimed, as ours is made by
// the set-up.
const bool peerFirstRuns = [] {
  first_run::add("FreeTypeRender", [](const std::vector<std::string>&) {
    Setup& s = setup();
    if (!s.ok) return -1.0;
    FreeTypePeer peer(s);
    if (!peer.ok()) return -1.0;
    const auto t0 = std::chrono::steady_clock::now();
    peer.render();
    return secondsSince(t0);
  });
  first_run::add("FreeTypeCachedGlyphs", [](const std::vector<std::string>&) {
    Setup& s = setup();
    if (!s.ok) return -1.0;
    FreeTypePeer peer(s);
    if (!peer.ok()) return -1.0;
    const auto t0 = std::chrono::steady_clock::now();
    peer.drawCached();
    return secondsSince(t0);
  });
  return true;
}();

#ifdef TARVEX_HAVE_CAIRO
// The face cairo draws with: FreeType's face of the driver's file, kept for
// the process (cairo may hold its font face past the last context).
cairo_font_face_t* cairoFace(const Setup& s) {
  static cairo_font_face_t* face = [&s]() -> cairo_font_face_t* {
    FT_Library lib = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, s.fontFile.c_str(), 0, &ft) != 0) return nullptr;
    return cairo_ft_font_face_create_for_ft_face(ft, 0);
  }();
  return face;
}

// cairo_show_text of the same lines at the driver's pixel size, monochrome.
struct CairoPeer {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  std::vector<std::string> lines;
  bool ok = false;
  explicit CairoPeer(const Setup& s) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_font_face_t* face = cairoFace(s);
    if (face == nullptr) return;
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, s.em);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    for (int i = 0; i < kLines; ++i) lines.push_back(lineText(i));
    ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }
  ~CairoPeer() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoPeer(const CairoPeer&) = delete;
  CairoPeer& operator=(const CairoPeer&) = delete;
  void draw() {
    for (int i = 0; i < kLines; ++i) {
      cairo_move_to(cr, 10, 40 + i * kLineStep);
      cairo_show_text(cr, lines[size_t(i)].c_str());
    }
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  int64_t inked() {
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int64_t n = 0;
    for (int y = 0; data != nullptr && y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < kWidth; ++x) n += (row[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    return n;
  }
};

void BM_CairoShowText(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  CairoPeer peer(s);
  if (!peer.ok) {
    state.SkipWithError("cairo cannot use the face");
    return;
  }
  for (auto _ : state) peer.draw();
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  state.counters["inked"] = double(peer.inked());
  state.counters["first_ms"] = first_run::measure("CairoShowText") * 1e3;
}
BENCHMARK(BM_CairoShowText)->Unit(benchmark::kMillisecond);

const bool cairoFirstRun = (first_run::add("CairoShowText",
                                           [](const std::vector<std::string>&) {
                                             Setup& s = setup();
                                             if (!s.ok) return -1.0;
                                             CairoPeer peer(s);
                                             if (!peer.ok) return -1.0;
                                             const auto t0 = std::chrono::steady_clock::now();
                                             peer.draw();
                                             return secondsSince(t0);
                                           }),
                            true);
#endif

}  // namespace

TARVEX_BENCH_MAIN();
