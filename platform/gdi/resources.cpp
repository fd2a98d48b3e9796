/* Resources compiled into modules: the tables that modules register when
 * they load, lookup by module, type and name (FindResource and friends),
 * bitmaps made from their DIBs (LoadBitmap), and icons and cursors read
 * from their .ico and .cur files (LoadIcon, LoadCursor, DrawIcon). Icons
 * and cursors are made once per module and name and shared, as Windows
 * shares those it loads from resources; the standard ones are drawn here. */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "dib.h"
#include "gdistate.h"
#include "base/tarvex_byteorder.h"

namespace platgdi {

namespace {

// A handle is this tag plus the icon's id shifted left by four, so id 3 becomes 0xC00000000030.
// The shift by 44 needs a 64-bit uintptr_t.
constexpr uintptr_t kIconTag = uintptr_t{0xC} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
constexpr int kCursorSize = 32;
// An icon file lists at most this many images (the count is a 16-bit field).
constexpr size_t kMaxIconImages = 65535;

// Mask and colour have the same width and height. Once stored, an icon is reached only through
// pointers to const, which lets callers read it after the lock is released.
struct Icon {
  bool isIcon = true;
  int hotX = 0, hotY = 0;
  std::shared_ptr<Surface> mask;    // 1 bit: 0 black (paint), 1 white (keep)
  std::shared_ptr<Surface> colour;  // 32 bits
};

// What a cached icon was made from: module, RT_GROUP_ICON / RT_GROUP_CURSOR
// and the name (upper case) or "#id".
using IconKey = std::tuple<HMODULE, int, std::string>;

// The lock guards every field. An entry in made names an id in icons, and the two are added and
// removed together. Ids only count up, so a handle left over from an unloaded module can't come to
// mean a newer icon.
struct Resources {
  std::mutex lock;
  std::map<HMODULE, std::vector<const PLAT_RESOURCE_TABLE*>> tables;
  uint64_t nextIcon = 1;
  std::map<uint64_t, std::shared_ptr<const Icon>> icons;
  std::map<IconKey, uint64_t> made;
};

Resources& resources() {
  static Resources* r = new Resources;  // lives as long as the process
  return *r;
}

HICON iconHandle(uint64_t id) { return reinterpret_cast<HICON>(kIconTag | (static_cast<uintptr_t>(id) << 4)); }

// The caller holds r.lock. The answer is a counted reference, so the icon outlives the lock even
// if its module is unregistered meanwhile. A null or foreign handle fails the tag test and gives
// nullptr.
std::shared_ptr<const Icon> iconOf(Resources& r, HICON icon) {
  const auto v = reinterpret_cast<uintptr_t>(icon);
  if ((v & ~kIdMask) != kIconTag || (v & 15u) != 0) return nullptr;
  auto it = r.icons.find((v & kIdMask) >> 4);
  return it == r.icons.end() ? nullptr : it->second;
}

// A name or number as Windows compares them: "#101" is the number 101.
std::string keyOf(const char* name) {
  // Numbers must be told apart first, since a numeric name is no address and can't be read as a
  // string.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string k(name);
  // At most five digits are taken as a number: "#00101" becomes "#101", while "#70000" is above
  // 65535 and stays text.
  if (k.size() > 1 && k[0] == '#' && k.find_first_not_of("0123456789", 1) == std::string::npos && k.size() < 7) {
    const unsigned long n = std::strtoul(k.c_str() + 1, nullptr, 10);
    if (n < 0x10000) return "#" + std::to_string(n);
  }
  // Upper case gives "Hand" and "HAND" one cache key. The cast to unsigned char keeps negative
  // char values out of toupper, where they are undefined.
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// An entry without a name is a numbered one. Keys that begin with '#' are compared with numbered
// entries alone.
bool entryMatches(const PLAT_RESOURCE& e, const std::string& key) {
  if (e.name == nullptr) return key == "#" + std::to_string(e.id);
  return key[0] != '#' && strcasecmp(e.name, key.c_str()) == 0;
}

// LoadBitmap and the icon loaders don't use this: for them a null module is an error or asks for
// the standard images.
HMODULE moduleOrProgram(HMODULE module) { return module != nullptr ? module : GetModuleHandle(nullptr); }

// The caller holds r.lock. Tables are searched in the order they were registered and the first
// match wins; the answer points into the module's own table.
const PLAT_RESOURCE* find(Resources& r, HMODULE module, const std::string& key, int type) {
  auto it = r.tables.find(module);
  if (it == r.tables.end()) return nullptr;
  for (const PLAT_RESOURCE_TABLE* t : it->second)
    for (size_t i = 0; i < t->count; ++i)
      if (t->entries[i].type == type && entryMatches(t->entries[i], key)) return &t->entries[i];
  return nullptr;
}

// Compares addresses without reading through res, so a made-up or stale handle is turned away
// before its fields are used. The caller holds r.lock.
bool known(Resources& r, HMODULE module, const PLAT_RESOURCE* res) {
  auto it = r.tables.find(module);
  if (it == r.tables.end()) return false;
  for (const PLAT_RESOURCE_TABLE* t : it->second)
    if (res >= t->entries && res < t->entries + t->count) return true;
  return false;
}


std::shared_ptr<Surface> surfaceFrom(int w, int h, int bits) {
  auto s = makeSurface(w, h, bits);
  s->allocate();
  return s;
}

// Nearest-neighbour scaling of an icon to the size asked.
std::shared_ptr<Surface> scaled(const Surface& src, int w, int h) {
  if (src.width == w && src.height == h) return std::make_shared<Surface>(src);
  auto s = surfaceFrom(w, h, src.bits);
  // Each target pixel takes the source pixel at its proportional place, rounded down: going from
  // 16 to 32 wide, x = 5 reads column 5 * 16 / 32 = 2. Mask and colour scaled this way stay
  // aligned.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s->pixels[static_cast<size_t>(y) * w + x] =
          src.pixels[static_cast<size_t>(y * src.height / h) * src.width + x * src.width / w];
  return s;
}

// One image of an .ico or .cur file: the image rows, then the AND mask.
bool iconImage(const BYTE* data, size_t size, Icon& out) {
  DecodedDib img;
  if (!decodePackedDib(data, size, img, 2)) return false;
  const int w = img.width, h = img.height;
  // Mask rows are one bit a pixel, padded to four bytes: 48 pixels take 8 bytes.
  const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  // The first test keeps the subtraction from wrapping below zero. Both come before out is
  // written, so a failed image leaves it untouched for the next candidate.
  if (img.end > size || stride * static_cast<size_t>(h) > size - img.end) return false;
  out.colour = surfaceFrom(w, h, 32);
  out.colour->pixels = img.pixels;
  out.mask = surfaceFrom(w, h, 1);
  for (int y = 0; y < h; ++y) {
    // The file stores the mask's bottom row first, the surface its top row first.
    const BYTE* row = data + img.end + stride * static_cast<size_t>(h - 1 - y);
    // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
    for (int x = 0; x < w; ++x)
      out.mask->pixels[static_cast<size_t>(y) * w + x] = ((row[x >> 3] >> (7 - (x & 7))) & 1u) ? 0xFFFFFFu : 0u;
  }
  return true;
}

// Reads the image of an icon or cursor file nearest the wanted size (then
// the deepest); PNG images are passed over.
bool iconFile(const BYTE* data, size_t size, bool cursor, int want, Icon& out) {
  // The six-byte header holds a zero word, the type (1 icon, 2 cursor) and the image count. The
  // size test must come first, as the others read those bytes.
  if (size < 6 || tarvex::bo::getU16(data) != 0 || tarvex::bo::getU16(data + 2) != (cursor ? 2 : 1)) return false;
  const size_t count = std::min<size_t>(tarvex::bo::getU16(data + 4), kMaxIconImages);
  // Each directory entry takes 16 bytes, so three images need at least 54 bytes.
  if (count == 0 || 6 + 16 * count > size) return false;
  struct Choice {
    int64_t distance;
    int bits;
    size_t index;
  };
  std::vector<Choice> choices;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = data + 6 + 16 * i;
    // The width is a single byte, in which 0 stands for 256.
    const int w = e[0] == 0 ? 256 : e[0];
    const uint32_t bytes = tarvex::bo::getU32(e + 8), offset = tarvex::bo::getU32(e + 12);
    // Testing the offset first keeps size - offset from wrapping. The minimum of 40 bytes is a
    // bitmap info header, and covers the reads of img below.
    if (offset > size || bytes > size - offset || bytes < 40) continue;
    const BYTE* img = data + offset;
    if (img[0] == 0x89 && img[1] == 'P') continue;  // PNG image
    // The depth comes from the image's own header, because a cursor's directory entry holds the
    // hot spot where an icon's holds planes and depth.
    choices.push_back(Choice{std::abs(int64_t{w} - want), static_cast<int>(tarvex::bo::getU16(img + 14)), i});
  }
  // Wanting 32, a file with 16 at 32 bits, 32 at 8 bits and 32 at 32 bits is tried as third,
  // second, first. Full ties keep file order.
  std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.bits > b.bits;
  });
  // An image that can't be decoded gives way to the next best. Offsets and lengths were checked
  // when the choices were gathered.
  for (const Choice& c : choices) {
    const BYTE* e = data + 6 + 16 * c.index;
    if (!iconImage(data + tarvex::bo::getU32(e + 12), tarvex::bo::getU32(e + 8), out)) continue;
    out.isIcon = !cursor;
    out.hotX = cursor ? tarvex::bo::getU16(e + 4) : out.colour->width / 2;
    out.hotY = cursor ? tarvex::bo::getU16(e + 6) : out.colour->height / 2;
    return true;
  }
  return false;
}

// The standard icons and cursors: an arrow (hot spot at its tip) or a cross
// (hot spot at its middle) for cursors, a framed square for icons.
std::shared_ptr<Icon> standardIcon(bool cursor, unsigned id, int size) {
  auto ic = std::make_shared<Icon>();
  ic->isIcon = !cursor;
  ic->colour = surfaceFrom(size, size, 32);
  ic->mask = surfaceFrom(size, size, 1);
  std::fill(ic->colour->pixels.begin(), ic->colour->pixels.end(), 0u);
  const bool cross = cursor && (id == 32513 || id == 32515 || (id >= 32642 && id <= 32646));
  const int mid = size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // At size 32 the cross has arms from 4 to 27 through row and column 16, and the arrow is a
      // triangle within the left 16 columns and top 24 rows.
      bool ink;
      if (!cursor)
        ink = true;
      else if (cross)
        ink = (x == mid && y >= 4 && y < size - 4) || (y == mid && x >= 4 && x < size - 4);
      else
        ink = x <= y && y < 3 * size / 4 && x < size / 2;
      // Icons: a black frame around white; cursors: black ink, the rest clear.
      const bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      ic->mask->pixels[static_cast<size_t>(y) * size + x] = ink ? 0u : 0xFFFFFFu;
      ic->colour->pixels[static_cast<size_t>(y) * size + x] = (!cursor && !frame) ? 0xFFFFFFu : 0u;
    }
  ic->hotX = cursor ? (cross ? mid : 0) : mid;
  ic->hotY = cursor ? (cross ? mid : 0) : mid;
  return ic;
}

// Id 0, which the loader passes for a text name, lies outside these ranges and is refused.
bool standardId(unsigned id, bool cursor) {
  if (!cursor) return id >= 32512 && id <= 32517;
  return (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32646) || (id >= 32648 && id <= 32651);
}

// The lock is held from the cache lookup to the insertion, so two threads that ask for the same
// image get one handle.
HICON loadIconOrCursor(HINSTANCE module, const char* name, bool cursor) {
  if (name == nullptr) return nullptr;
  const int type = cursor ? 12 : 14;  // RT_GROUP_CURSOR, RT_GROUP_ICON
  const std::string key = keyOf(name);
  const int size = cursor ? kCursorSize : std::max(GetSystemMetrics(SM_CXICON), 1);
  const int sizeY = cursor ? kCursorSize : std::max(GetSystemMetrics(SM_CYICON), 1);
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  // The type is part of the key, since an icon and a cursor may share a name. The size is not: an
  // icon keeps the size it was first made at.
  const IconKey ck{module, type, key};
  if (auto it = r.made.find(ck); it != r.made.end()) return iconHandle(it->second);
  std::shared_ptr<Icon> ic;
  if (module == nullptr) {
    const uintptr_t id = IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 0;
    if (!standardId(static_cast<unsigned>(id), cursor)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    ic = standardIcon(cursor, static_cast<unsigned>(id), size);
  } else {
    const PLAT_RESOURCE* res = find(r, module, key, type);
    Icon made;
    // A failure isn't cached, so the same name can succeed once its table is registered.
    if (res == nullptr || !iconFile(res->data, res->size, cursor, size, made)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    ic = std::make_shared<Icon>(std::move(made));
    // Cursors keep the file's size and hot spot. A scaled icon needs its centre worked out again.
    if (!cursor && (ic->colour->width != size || ic->colour->height != sizeY)) {
      ic->colour = scaled(*ic->colour, size, sizeY);
      ic->mask = scaled(*ic->mask, size, sizeY);
      ic->hotX = size / 2;
      ic->hotY = sizeY / 2;
    }
  }
  const uint64_t id = r.nextIcon++;
  r.icons.emplace(id, std::move(ic));
  r.made.emplace(ck, id);
  return iconHandle(id);
}

// A new bitmap object holding a copy of a surface.
HBITMAP newBitmap(std::shared_ptr<Surface> sf) {
  GdiObject o;
  o.kind = ObjectKind::Bitmap;
  // The surface is taken over, not copied, so a caller must pass one that nobody else will change
  // or rely on.
  o.bitmap = std::move(sf);
  State& s = state();
  // This lock isn't recursive, so callers must not hold the state lock here.
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<HBITMAP>(objectHandle(addObject(s, std::move(o))));
}

}  // namespace

}  // namespace platgdi

using namespace platgdi;

extern "C" {

// The table is kept by address, and must stay in place until it is unregistered. Registering it
// twice succeeds and changes nothing.
PLAT_API BOOL plat_RegisterResources(const PLAT_RESOURCE_TABLE* table) {
  if (table == nullptr || (table->count > 0 && table->entries == nullptr)) return FALSE;
  HMODULE module = plat_ModuleOf(table);
  if (module == nullptr) return FALSE;
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  auto& list = r.tables[module];
  if (std::find(list.begin(), list.end(), table) == list.end()) list.push_back(table);
  return TRUE;
}

// The table is looked for in every module's list; one that was never registered is ignored.
PLAT_API void plat_UnregisterResources(const PLAT_RESOURCE_TABLE* table) {
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.tables.begin(); it != r.tables.end(); ++it) {
    auto& list = it->second;
    if (std::find(list.begin(), list.end(), table) == list.end()) continue;
    std::erase(list, table);
    // Icons and cursors made from the module's resources go with it.
    const HMODULE module = it->first;
    // All of the module's images go, even if other tables of it remain. Those are made again under
    // new ids when next loaded, and the old handles stop resolving.
    for (auto m = r.made.begin(); m != r.made.end();) {
      if (std::get<0>(m->first) == module) {
        r.icons.erase(m->second);
        m = r.made.erase(m);
      } else {
        ++m;
      }
    }
    if (list.empty()) r.tables.erase(it);
    // Returning here also avoids stepping an iterator that the erase may have invalidated.
    return;
  }
}

// The handle is the address of the table entry itself. Only numeric types are accepted.
PLAT_API HRSRC FindResource(HMODULE module, const char* name, const char* type) {
  if (name == nullptr || type == nullptr || !IS_INTRESOURCE(type)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  const PLAT_RESOURCE* res =
      find(r, moduleOrProgram(module), keyOf(name), static_cast<int>(reinterpret_cast<uintptr_t>(type)));
  if (res == nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
  return reinterpret_cast<HRSRC>(const_cast<PLAT_RESOURCE*>(res));
}

PLAT_API HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  const auto* res = reinterpret_cast<const PLAT_RESOURCE*>(resource);
  if (res == nullptr || !known(r, moduleOrProgram(module), res)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The answer is the address of the module's own bytes, not a copy, which is why LockResource can
  // hand it straight back.
  return const_cast<BYTE*>(res->data);
}

PLAT_API void* LockResource(HGLOBAL data) { return data; }

PLAT_API DWORD SizeofResource(HMODULE module, HRSRC resource) {
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  const auto* res = reinterpret_cast<const PLAT_RESOURCE*>(resource);
  if (res == nullptr || !known(r, moduleOrProgram(module), res)) return 0;
  return static_cast<DWORD>(std::min<size_t>(res->size, UINT32_MAX));
}

PLAT_API BOOL FreeResource(HGLOBAL data) { return FALSE; }  // nothing to free, as on Win32

PLAT_API HBITMAP LoadBitmap(HINSTANCE module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DecodedDib dib;
  {
    Resources& r = resources();
    std::lock_guard<std::mutex> g(r.lock);
    const PLAT_RESOURCE* res = find(r, module, keyOf(name), 2);  // RT_BITMAP
    if (res == nullptr || !decodePackedDib(res->data, res->size, dib)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  int bits = 32;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // An 8-bit screen gives an 8-bit bitmap and any other depth gives 32; a one-bit DIB stays
    // one-bit whatever the screen.
    bits = s.screen.bits == 8 ? 8 : 32;
  }
  if (dib.bits == 1) bits = 1;
  auto sf = surfaceFrom(dib.width, dib.height, bits);
  for (size_t i = 0; i < sf->pixels.size(); ++i) sf->pixels[i] = bits == 32 ? dib.pixels[i] : sf->nearest(dib.pixels[i]);
  return newBitmap(std::move(sf));
}

PLAT_API HICON LoadIcon(HINSTANCE module, const char* name) { return loadIconOrCursor(module, name, false); }

PLAT_API HCURSOR LoadCursor(HINSTANCE module, const char* name) { return loadIconOrCursor(module, name, true); }

// Only tells whether the handle is live. Other holders and the cache share it, so it goes only
// when its module's table is unregistered.
PLAT_API BOOL DestroyIcon(HICON icon) {
  Resources& r = resources();
  std::lock_guard<std::mutex> g(r.lock);
  return iconOf(r, icon) != nullptr ? TRUE : FALSE;  // shared: it stays
}

PLAT_API BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

PLAT_API BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  std::shared_ptr<const Icon> ic;
  {
    Resources& r = resources();
    std::lock_guard<std::mutex> g(r.lock);
    ic = iconOf(r, icon);
  }
  if (ic == nullptr || info == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  info->fIcon = ic->isIcon ? TRUE : FALSE;
  info->xHotspot = static_cast<DWORD>(ic->hotX);
  info->yHotspot = static_cast<DWORD>(ic->hotY);
  // The icon is shared and must not change, so each call gives the caller two fresh bitmaps of its
  // own to delete.
  info->hbmMask = newBitmap(std::make_shared<Surface>(*ic->mask));
  info->hbmColor = newBitmap(std::make_shared<Surface>(*ic->colour));
  return TRUE;
}

PLAT_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  std::shared_ptr<const Icon> ic;
  {
    Resources& r = resources();
    std::lock_guard<std::mutex> g(r.lock);
    // The reference taken here keeps the images alive while they are drawn without the lock.
    ic = iconOf(r, icon);
  }
  if (ic == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return drawIconImage(dc, x, y, *ic->mask, *ic->colour) ? TRUE : FALSE;
}

}  // extern "C"
