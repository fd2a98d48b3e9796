/* Image lists: images of one size cut from bitmaps, each pixel either a
 * colour or transparent (the mask colour given when the bitmap was
 * added), drawn onto a device context by the report list and by programs.
 * Handles are checked against the lists alive before use. */
#include <mutex>
#include <set>
#include <vector>

#include "tarvexplat/commctrl.h"
#include "tarvexplat/gdi.h"

struct plat_imagelist {
  int cx = 16, cy = 16;
  // Per image cx * cy pixels, rows top down; CLR_NONE where transparent.
  std::vector<std::vector<COLORREF>> images;
};

namespace {

// Bound on the size of one image (pixels a side) and on the images a list
// holds.
constexpr int kMaxSide = 256;
constexpr size_t kMaxImages = 4096;

struct Lists {
  std::mutex lock;
  std::set<HIMAGELIST> alive;
};

Lists& lists() {
  static Lists& l = *new Lists;  // lives as long as the process
  return l;
}

bool isAlive(HIMAGELIST list) {
  std::lock_guard<std::mutex> g(lists().lock);
  return list != nullptr && lists().alive.count(list) != 0;
}

}  // namespace

extern "C" {

PLAT_API HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return nullptr;
  auto* list = new plat_imagelist;
  list->cx = cx;
  list->cy = cy;
  std::lock_guard<std::mutex> g(lists().lock);
  lists().alive.insert(list);
  return list;
}

PLAT_API BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard<std::mutex> g(lists().lock);
    if (list == nullptr || lists().alive.erase(list) == 0) return FALSE;
  }
  delete list;
  return TRUE;
}

PLAT_API int ImageList_GetImageCount(HIMAGELIST list) {
  if (!isAlive(list)) return 0;
  return static_cast<int>(list->images.size());
}

PLAT_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
  if (!isAlive(list) || bitmap == nullptr) return -1;
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0 || info.bmWidth < list->cx || info.bmHeight < list->cy) return -1;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return -1;
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int first = static_cast<int>(list->images.size());
  for (int left = 0; left + list->cx <= info.bmWidth && list->images.size() < kMaxImages; left += list->cx) {
    std::vector<COLORREF> pixels(static_cast<size_t>(list->cx) * static_cast<size_t>(list->cy));
    for (int y = 0; y < list->cy; ++y)
      for (int x = 0; x < list->cx; ++x) {
        const COLORREF c = GetPixel(dc, left + x, y) & 0xFFFFFFu;
        pixels[static_cast<size_t>(y) * static_cast<size_t>(list->cx) + static_cast<size_t>(x)] =
            (mask != CLR_NONE && c == (mask & 0xFFFFFFu)) ? CLR_NONE : c;
      }
    list->images.push_back(std::move(pixels));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return first;
}

PLAT_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
  if (!isAlive(list) || dc == nullptr || index < 0 || static_cast<size_t>(index) >= list->images.size())
    return FALSE;
  const std::vector<COLORREF>& pixels = list->images[static_cast<size_t>(index)];
  for (int row = 0; row < list->cy; ++row)
    for (int col = 0; col < list->cx; ++col) {
      const COLORREF c = pixels[static_cast<size_t>(row) * static_cast<size_t>(list->cx) + static_cast<size_t>(col)];
      if (c != CLR_NONE) SetPixelV(dc, x + col, y + row, c);
    }
  return TRUE;
}

}  // extern "C"
