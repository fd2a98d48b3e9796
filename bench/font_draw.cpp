// Drawing text through font objects: 10000 characters (100 lines of 100)
// with FNT_FontDrawString in the system font driver onto an in-memory device
// context, against FreeType rendering the same characters of the same face
// and size as monochrome glyphs and copying them into a 32-bit surface.
// Peer: FreeType (FT_Load_Char with rendering, per character; and the same
// glyphs rendered once and kept, the stricter comparison).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  static Setup* s = new Setup;
  return *s;
}

MplPoint workOf(int x, int y) {
  const MplPoint disp{x, y};
  MplPoint work{};
  MPL_PT_DISPtoXWORK(&disp, &work, setup().map);
  return work;
}

void BM_FontDrawString(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  std::vector<std::string> lines;
  std::vector<MplPoint> starts;
  for (int i = 0; i < kLines; ++i) {
    lines.push_back(lineText(i));
    starts.push_back(workOf(10, 40 + i * kLineStep));
  }
  if (FNT_FontSetDC(s.font, &s.record, 0, s.map) != 0) {
    state.SkipWithError("binding failed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      FNT_FontDrawString(s.font, starts[size_t(i)].x, starts[size_t(i)].y, lines[size_t(i)].data(),
                         kPerLine);
    }
    benchmark::ClobberMemory();
  }
  FNT_FontResetDC(s.font);
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  int w = 0, h = 0;
  const uint32_t* p = plat_DcPixels(s.dc, &w, &h);
  int64_t inked = 0;
  for (int64_t i = 0; p && i < int64_t(w) * h; ++i) inked += (p[i] & 0xFFFFFF) != 0xFFFFFF;
  state.counters["inked"] = double(inked);  // the text really reached the surface
}
BENCHMARK(BM_FontDrawString)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRender(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no Arial (fonts-liberation2)");
    return;
  }
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, s.fontFile.c_str(), 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(s.em));
  std::vector<uint32_t> surface(size_t(kWidth) * kHeight, 0xFFFFFF);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(lineText(i));
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      long pen = 10 * 64;
      const int baseline = 40 + i * kLineStep;
      for (unsigned char c : lines[size_t(i)]) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        const int x0 = int(pen >> 6) + g->bitmap_left, y0 = baseline - g->bitmap_top;
        for (unsigned r = 0; r < b.rows; ++r) {
          const int y = y0 + int(r);
          if (y < 0 || y >= kHeight) continue;
          const unsigned char* row = b.buffer + long(r) * b.pitch;
          uint32_t* out = surface.data() + size_t(y) * kWidth;
          for (unsigned k = 0; k < b.width; ++k) {
            const int x = x0 + int(k);
            if (x >= 0 && x < kWidth && ((row[k >> 3] >> (7 - (k & 7))) & 1)) out[x] = 0;
          }
        }
        pen += g->advance.x;
      }
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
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
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, s.fontFile.c_str(), 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(s.em));
  struct Cached {
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    long advance = 0;
    std::vector<unsigned char> bits;
  };
  std::vector<Cached> glyphs(256);
  for (int c = 0; c < 256; ++c) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    Cached& k = glyphs[size_t(c)];
    k.left = g->bitmap_left;
    k.top = g->bitmap_top;
    k.width = int(g->bitmap.width);
    k.rows = int(g->bitmap.rows);
    k.pitch = g->bitmap.pitch;
    k.advance = g->advance.x;
    k.bits.assign(g->bitmap.buffer, g->bitmap.buffer + size_t(k.rows) * size_t(std::abs(k.pitch)));
  }
  std::vector<uint32_t> surface(size_t(kWidth) * kHeight, 0xFFFFFF);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(lineText(i));
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      long pen = 10 * 64;
      const int baseline = 40 + i * kLineStep;
      for (unsigned char c : lines[size_t(i)]) {
        const Cached& g = glyphs[c];
        const int x0 = int(pen >> 6) + g.left, y0 = baseline - g.top;
        for (int r = 0; r < g.rows; ++r) {
          const int y = y0 + r;
          if (y < 0 || y >= kHeight) continue;
          const unsigned char* row = g.bits.data() + size_t(r) * size_t(std::abs(g.pitch));
          uint32_t* out = surface.data() + size_t(y) * kWidth;
          for (int k = 0; k < g.width; ++k) {
            const int x = x0 + k;
            if (x >= 0 && x < kWidth && ((row[k >> 3] >> (7 - (k & 7))) & 1)) out[x] = 0;
          }
        }
        pen += g.advance;
      }
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}
BENCHMARK(BM_FreeTypeCachedGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
