/* The state of the headless drawing layer: the screen's settings, the live
 * device contexts with their 32-bit surfaces, and the drawing objects
 * (palettes). One struct for the process under one lock; handles are
 * pointer-sized tags that are checked before use, so a stale or foreign
 * handle is refused instead of followed. */
#ifndef TARVEXPLAT_GDISTATE_H
#define TARVEXPLAT_GDISTATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvexplat.h"

namespace platgdi {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 1024;
constexpr int kDefaultBits = 32;
constexpr int kDefaultDpi = 96;
constexpr int kSystemPaletteSize = 256;
constexpr int kStaticColours = 20;  // ten at each end of the system palette

struct Screen {
  int bits = kDefaultBits;
  int dpiX = kDefaultDpi;
  int dpiY = kDefaultDpi;
  bool hasPalette() const { return bits == 8; }
};

// Pixels of a context: 32 bits each (0x00RRGGBB), rows top down.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // allocated when first drawn on
};

enum class DcKind { Screen, Window, Memory };

struct DeviceContext {
  DcKind kind = DcKind::Memory;
  HWND window = nullptr;  // the window that handed it out (Window kind)
  std::shared_ptr<Surface> surface;
};

enum class ObjectKind { Palette };

struct GdiObject {
  ObjectKind kind = ObjectKind::Palette;
  bool stock = false;
  std::vector<PALETTEENTRY> entries;
};

struct State {
  std::mutex lock;
  Screen screen;
  std::shared_ptr<Surface> screenSurface;
  uint64_t nextDc = 1;
  uint64_t nextObject = 1;
  std::map<uint64_t, DeviceContext> dcs;
  std::map<uint64_t, GdiObject> objects;
};

State& state();

HDC dcHandle(uint64_t id);
HGDIOBJ objectHandle(uint64_t id);
// The record behind a handle, or null for a handle that is no live one.
DeviceContext* findDc(State& s, HDC dc);
GdiObject* findObject(State& s, HGDIOBJ object);
// The id inside an object handle (0 for a handle of another kind).
uint64_t objectIdOf(HGDIOBJ object);

// Entry i of the screen's system palette (static colours at both ends).
PALETTEENTRY systemPaletteEntry(int i);
// The twenty static colours in the order of the default palette.
PALETTEENTRY staticColour(int i);
// Makes the stock objects (called with the lock held, once per reset).
void makeStockObjects(State& s);

// The surface of a context, its pixels allocated on first use (null for an
// unknown handle). For the drawing code of this layer.
Surface* surfaceOf(HDC dc);

}  // namespace platgdi

#endif
