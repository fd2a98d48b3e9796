/* Palettes: logical palettes made from a LOGPALETTE, the stock default
 * palette of the twenty static colours, and the system palette of a screen
 * of 8 bits per pixel (the static colours in its first and last ten
 * entries, black between them until colours are realised there). */
#include <algorithm>

#include "gdistate.h"

namespace platgdi {

namespace {

// The twenty static colours: red, green, blue.
constexpr BYTE kStatic[kStaticColours][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

uint64_t g_defaultPalette = 0;  // id of the stock palette

// Copies entries [start, start + count) of a table of n entries; the number
// copied, or n when out is null.
UINT copyEntries(const PALETTEENTRY* table, UINT n, UINT start, UINT count, PALETTEENTRY* out) {
  if (out == nullptr) return n;
  if (start >= n) return 0;
  const UINT k = std::min(count, n - start);
  std::copy_n(table + start, k, out);
  return k;
}

}  // namespace

PALETTEENTRY staticColour(int i) {
  if (i < 0 || i >= kStaticColours) return PALETTEENTRY{0, 0, 0, 0};
  return PALETTEENTRY{kStatic[i][0], kStatic[i][1], kStatic[i][2], 0};
}

PALETTEENTRY systemPaletteEntry(int i) {
  constexpr int half = kStaticColours / 2;
  if (i >= 0 && i < half) return staticColour(i);
  if (i >= kSystemPaletteSize - half && i < kSystemPaletteSize)
    return staticColour(i - (kSystemPaletteSize - kStaticColours));
  return PALETTEENTRY{0, 0, 0, 0};
}

void makeStockObjects(State& s) {
  GdiObject pal;
  pal.kind = ObjectKind::Palette;
  pal.stock = true;
  for (int i = 0; i < kStaticColours; ++i) pal.entries.push_back(staticColour(i));
  g_defaultPalette = s.nextObject++;
  s.objects.emplace(g_defaultPalette, std::move(pal));
  s.stock[DEFAULT_PALETTE] = g_defaultPalette;
  makeStockDrawingObjects(s);
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject pal;
  pal.kind = ObjectKind::Palette;
  // The entries follow the header; palNumEntries of them are the caller's.
  const PALETTEENTRY* first = palette->palPalEntry;
  pal.entries.assign(first, first + palette->palNumEntries);
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  const uint64_t id = s.nextObject++;
  s.objects.emplace(id, std::move(pal));
  return static_cast<HPALETTE>(objectHandle(id));
}

PLAT_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObject(s, palette);
  if (o == nullptr || o->kind != ObjectKind::Palette) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return copyEntries(o->entries.data(), static_cast<UINT>(o->entries.size()), start, count, entries);
}

PLAT_API UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (findDc(s, dc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!s.screen.hasPalette()) return 0;
  PALETTEENTRY system[kSystemPaletteSize];
  for (int i = 0; i < kSystemPaletteSize; ++i) system[i] = systemPaletteEntry(i);
  return copyEntries(system, kSystemPaletteSize, start, count, entries);
}

PLAT_API BOOL DeleteObject(HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObject(s, object);
  if (o == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!o->stock) {
    metaForget(s, objectIdOf(object));
    removeObject(s, objectIdOf(object));
  }
  return TRUE;
}

PLAT_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObject(s, palette);
  if (o == nullptr || o->kind != ObjectKind::Palette || o->entries.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  std::vector<uint32_t> table;
  for (const PALETTEENTRY& e : o->entries)
    table.push_back((uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue);
  return static_cast<UINT>(nearestIndex(table, pixelOf(colour)));
}

PLAT_API BOOL UnrealizeObject(HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObject(s, object);
  // A palette is mapped afresh at its next realisation and a brush takes
  // the context's brush origin at its next use: nothing is kept to undo.
  if (o == nullptr || (o->kind != ObjectKind::Palette && o->kind != ObjectKind::Brush)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PLAT_API HGDIOBJ GetStockObject(int index) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.stock.find(index);
  return it != s.stock.end() && index < 1000 ? objectHandle(it->second) : nullptr;
}

}  // extern "C"
