// The clipboard of the editing tools and the document clipboard: the items
// a copy puts on the clipboard (a 24-bit picture of the window's pixels,
// the texts inside the copied area, the elements as symbol data), the best
// format to paste from, and the copy of a page or layer kept inside the
// process for the page and layer copy and paste commands, marked on the
// clipboard so that a later paste takes it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvex08.h"
#include "tarvexplat/clipboard.h"
#include "tarvex_messages.h"
#include "../core/tools_internal.h"
#include "tarvex_properties.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr UINT kSharedBlock = GMEM_DDESHARE | GMEM_MOVEABLE;
constexpr char kMarker[4] = {'E', 'I', 'F', '\0'};
constexpr char kSymbolDescription[] = "clipboard symbol";
constexpr char kSymbolName[] = "temp";

// The copied page or layer (a page node), or null.
struct ClipboardState {
  void* internalCopy = nullptr;
};
ClipboardState& state() {
  static ClipboardState s;
  return s;
}

void discardInternalCopy() {
  if (state().internalCopy != nullptr) OBJ_DestroyObject(state().internalCopy);
  state().internalCopy = nullptr;
}

void logMessage(uint32_t id) { MSG_LogMsg_Named(-1, id, 0, 0, "clipboard", __LINE__); }

// A global block holding the bytes, or null.
HGLOBAL blockOf(const void* data, size_t size, UINT flags) {
  HGLOBAL block = GlobalAlloc(flags, size);
  if (block == nullptr) return nullptr;
  void* to = GlobalLock(block);
  if (to == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  if (size != 0) std::memcpy(to, data, size);
  GlobalUnlock(block);
  return block;
}

// The window's pixels in the rectangle (window coordinates) as a packed
// 24-bit device-independent bitmap, bottom row first; null when it can not
// be made.
HGLOBAL pictureOf(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFOHEADER header{};
  const uint32_t image = edt_DibMakeHeader(&header, width, height, 24);
  if (image == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(kSharedBlock | GMEM_ZEROINIT, size_t{kInfoHeaderSize} + image);
  if (block == nullptr) return nullptr;
  auto* dib = static_cast<uint8_t*>(GlobalLock(block));
  if (dib == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(dib, &header, sizeof header);
  HDC dc = GetDC(window);
  HDC memory = dc != nullptr ? CreateCompatibleDC(dc) : nullptr;
  HBITMAP bitmap = dc != nullptr ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  int rows = 0;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
    SelectObject(memory, previous);
    rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), dib + kInfoHeaderSize,
                     reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  if (dc != nullptr) ReleaseDC(window, dc);
  // GetDIBits may have filled the header's remaining fields; the picture
  // keeps the plain header (compression 0, image size, the rest 0).
  std::memcpy(dib, &header, sizeof header);
  GlobalUnlock(block);
  if (rows == 0) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t edt_PutOnClipboard(GuiRef* ref, void* picture, void* symbol, void* text, void* marker) {
  (void)ref;
  HGLOBAL items[] = {picture, text, symbol, marker};
  const UINT formats[] = {CF_DIB, CF_TEXT, EGF_GetProprietaryClipboardFormat(),
                          EGF_GetProprietaryClipboardInternalFormat()};
  auto freeRest = [&](size_t from) {
    for (size_t i = from; i < std::size(items); ++i)
      if (items[i] != nullptr) GlobalFree(items[i]);
  };
  if (!OpenClipboard(COM_GetFrameWnd())) {
    logMessage(MSG_CLIPBOARD_OPEN_FAILED);
    freeRest(0);
    return -1;
  }
  if (!EmptyClipboard()) {
    logMessage(MSG_CLIPBOARD_EMPTY_FAILED);
    CloseClipboard();
    freeRest(0);
    return -1;
  }
  for (size_t i = 0; i < std::size(items); ++i) {
    if (items[i] == nullptr) continue;
    // A format that could not be set stays the caller's block: free it.
    if (formats[i] == 0 || SetClipboardData(formats[i], items[i]) == nullptr) GlobalFree(items[i]);
  }
  if (!CloseClipboard()) {
    logMessage(MSG_CLIPBOARD_CLOSE_FAILED);
    return -1;
  }
  return 0;
}

TARVEX_API void* edt_ScreenPicture(GuiRef* ref, ElementRecord* element, const MapRecord* map) {
  if (ref == nullptr || ref->window == nullptr || element == nullptr || map == nullptr) return nullptr;
  Mer mer{};
  EEL_GetObjectMer(element, &mer, map);
  if (mer.xmin == EEL_MER_EMPTY) return nullptr;
  const MplRect xw{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  MplRect d{};
  MPL_XWORKtoDISP(&xw, &d, map);
  RECT r{};
  MPL_DISPtoWIN(&d, &r);
  // Only the part inside the window has pixels: an area reaching past the
  // window gives the picture of its visible part.
  RECT client{};
  if (!GetClientRect(ref->window, &client)) return nullptr;
  const int64_t left = std::max<int64_t>(std::min(r.left, r.right), client.left);
  const int64_t top = std::max<int64_t>(std::min(r.top, r.bottom), client.top);
  const int64_t right = std::min<int64_t>(std::max(r.left, r.right), client.right);
  const int64_t bottom = std::min<int64_t>(std::max(r.top, r.bottom), client.bottom);
  if (right <= left || bottom <= top) return nullptr;
  return pictureOf(ref->window, static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top));
}

TARVEX_API void* edt_AreaText(void* window, const Mer* mer) {
  void* page = pageOf(window);
  if (page == nullptr || mer == nullptr) return nullptr;
  for (void* layer = OBJ_GetFirstChild(page); layer != nullptr; layer = OBJ_GetNextSibling(layer)) {
    EdtDesc* desc = descOf(layer);
    if (desc == nullptr || desc->root == nullptr) continue;
    // The element engine finds texts by their display position in the map
    // it takes from the view handle it is given; given the layer it takes
    // the layer's default view (a window's layer view gives it none). The
    // rectangle goes through the same map: inside is inside in any map.
    void* view = layer;
    const auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
    if (map == nullptr) continue;
    const MplRect xw{mer->xmin, mer->xmax, mer->ymin, mer->ymax};
    MplRect d{};
    MPL_XWORKtoDISP(&xw, &d, map);
    auto* root = &desc->root->hdr;
    const uint16_t length = EEL_ExtractText(nullptr, 0, view, root, 1, d.x0, d.y0, d.x1, d.y1);
    if (length == 0) continue;
    HGLOBAL block = GlobalAlloc(kSharedBlock | GMEM_ZEROINIT, size_t{length} + 1);
    if (block == nullptr) return nullptr;
    auto* text = static_cast<char*>(GlobalLock(block));
    EEL_ExtractText(text, length + 1, view, root, 1, d.x0, d.y0, d.x1, d.y1);
    text[length] = '\0';
    GlobalUnlock(block);
    return block;
  }
  return nullptr;
}

TARVEX_API void* edt_SymbolData(void* layer, ElementRecord* element) {
  StorageObject* storage = FLR_CreateMemoryStorage();
  if (storage == nullptr) return nullptr;
  HGLOBAL block = nullptr;
  Stream* stream = nullptr;
  int32_t written = -1;
  if (FLR_Open(storage, FLR_MODE_WRITE, &stream) == 0) {
    written = element != nullptr
                  ? EFL_WriteObjectAsSymbol(layer, element, stream, kSymbolDescription, kSymbolName)
                  : EFL_WriteSelectedObjectsAsSymbol(layer, stream, kSymbolDescription, kSymbolName);
    FLR_Close(stream);
  }
  if (written == 0 && FLR_Open(storage, FLR_MODE_READ, &stream) == 0) {
    const int32_t size = FLR_Seek(stream, 0, FLR_SEEK_END);
    if (size > 0 && FLR_Seek(stream, 0, FLR_SEEK_SET) == 0) {
      block = GlobalAlloc(kSharedBlock, static_cast<size_t>(size));
      void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
      const bool read = bytes != nullptr && FLR_HugeRead(stream, bytes, static_cast<uint32_t>(size)) == size;
      if (bytes != nullptr) GlobalUnlock(block);
      if (!read && block != nullptr) block = GlobalFree(block);
    }
    FLR_Close(stream);
  }
  OBJ_DestroyObject(storage);
  return block;
}

TARVEX_API int32_t edt_BestPasteFormat(void) {
  const UINT formats[] = {EGF_GetProprietaryClipboardFormat(), CF_DIB, CF_BITMAP, CF_TEXT};
  return GetPriorityClipboardFormat(formats, 4);
}

TARVEX_API int32_t edt_RasterPastePossible(void) { return edt_BestPasteFormat() > 0 ? 1 : 0; }

TARVEX_API int32_t EDT_CopyDocumentToClipboard(void* window, void* node) {
  discardInternalCopy();
  if (node == nullptr) return -1;
  switch (OBJ_GetClass(node)) {
    case OBJCLASS_NODE: {
      void* copy = nullptr;
      if (DAS_CopySubtree(&copy, node) != 0 || copy == nullptr) return -1;
      state().internalCopy = copy;
      break;
    }
    case OBJCLASS_LAYER: {
      void* page = DOC_CreateNewPage();
      if (page == nullptr) return -1;
      state().internalCopy = page;
      void* layer = ELS_CreateCopy(node);
      if (layer != nullptr && OBJ_InsertObject(page, nullptr, layer) != 0) OBJ_DestroyObject(layer);
      break;
    }
    default: return -1;
  }
  HGLOBAL picture = nullptr;
  auto* w = static_cast<DocwinData*>(window);
  if (w != nullptr && w->guiRef.window != nullptr) {
    RECT client{};
    GetClientRect(w->guiRef.window, &client);
    picture = pictureOf(w->guiRef.window, 0, 0, client.right - client.left, client.bottom - client.top);
  }
  HGLOBAL marker = blockOf(kMarker, sizeof kMarker, kSharedBlock);
  edt_PutOnClipboard(w != nullptr ? &w->guiRef : nullptr, picture, nullptr, nullptr, marker);
  return 0;
}

TARVEX_API int32_t EDT_CanPasteDocumentFromClipboard(void) {
  if (!OpenClipboard(COM_GetFrameWnd())) return 0;
  const UINT internalFormat = EGF_GetProprietaryClipboardInternalFormat();
  const UINT productFormat = EGF_GetProprietaryClipboardFormat();
  const bool marker = internalFormat != 0 && GetClipboardData(internalFormat) != nullptr;
  const bool symbol = productFormat != 0 && GetClipboardData(productFormat) != nullptr;
  CloseClipboard();
  return (marker && state().internalCopy != nullptr) || symbol ? 1 : 0;
}

TARVEX_API int32_t EDT_GetDocumentFromClipboard(void** page) {
  if (page == nullptr) return -1;
  *page = nullptr;
  if (!OpenClipboard(COM_GetFrameWnd())) return -1;
  const UINT internalFormat = EGF_GetProprietaryClipboardInternalFormat();
  const UINT productFormat = EGF_GetProprietaryClipboardFormat();
  const bool marker = internalFormat != 0 && GetClipboardData(internalFormat) != nullptr;
  HGLOBAL symbol = productFormat != 0 ? GetClipboardData(productFormat) : nullptr;
  if (marker && state().internalCopy != nullptr) {
    CloseClipboard();
    *page = state().internalCopy;
    return 0;
  }
  // The symbol data is copied out before the clipboard closes: another
  // program may replace the content as soon as it is closed.
  std::vector<uint8_t> data;
  if (symbol != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(symbol));
    if (bytes != nullptr) data.assign(bytes, bytes + GlobalSize(symbol));
    GlobalUnlock(symbol);
  }
  CloseClipboard();
  if (data.empty() || data.size() > UINT32_MAX) return -1;
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_NEW_LAYER_MEMORY_LOW, static_cast<int32_t>(data.size() / 1024 + 1)) != 0)
    return -1;
  void* layer = DOC_CreateNewLayer(8, 3);
  if (layer == nullptr) return -1;
  discardInternalCopy();
  void* made = DOC_CreateNewPage();
  if (made == nullptr) {
    OBJ_DestroyObject(layer);
    return -1;
  }
  state().internalCopy = made;
  // The loader gives the layer an edit descriptor of its own: the new
  // layer's empty one would be left behind.
  EEL_DestroyEdtDesc(layer);
  if (ELS_LoadElementFromMemory(data.data(), static_cast<uint32_t>(data.size()), layer, nullptr) != 0 ||
      OBJ_InsertObject(made, nullptr, layer) != 0) {
    // Symbol data that does not load gives no page.
    OBJ_DestroyObject(layer);
    discardInternalCopy();
    return -1;
  }
  *page = made;
  return 0;
}

TARVEX_API int32_t EDT_DestroyInternalClipboard(void) {
  if (state().internalCopy == nullptr) return 0;
  discardInternalCopy();
  return 1;
}

TARVEX_API void EDT_DestroyProprietaryClipboardData(void*) {}

TARVEX_API int32_t EDT_Callback_Copy(void* view, ElementRecord* element, void* data, EnumState*) {
  if (view == nullptr || element == nullptr || data == nullptr) return 0;
  ElementRecord* copy = EEL_CopyObject(element);
  if (copy == nullptr) return 0;
  EEL_DeselectObject(nullptr, copy);
  auto** group = static_cast<GroupElement**>(data);
  if (*group == nullptr) {
    *group = reinterpret_cast<GroupElement*>(copy);
    return 0;
  }
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(view, nullptr);
  if (EEL_StoreObject(*group, copy, map) != 0) EEL_FreeObject(copy);
  return 0;
}

}  // extern "C"
