/* The symbol palette: a small tool window beside the frame that shows every
 * symbol file of the symbol directory as a square thumbnail with its name,
 * one under the other in a scrolling column. A click reads the symbol and
 * makes it the active symbol the symbol tool places. The window remembers
 * its place in the window preferences and the active symbol's name while
 * the program runs. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/controls.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

#ifndef CBS_OEMCONVERT
// The fallbacks in this block apply only where the included headers lack the constant; a value
// that is already defined is kept.
#define CBS_OEMCONVERT 0x0080u
#endif
#ifndef BS_ICON
#define BS_ICON 0x0040u
#endif
#ifndef BM_SETIMAGE
#define BM_SETIMAGE 0x00F7
#endif
#ifndef IMAGE_ICON
#define IMAGE_ICON 1
#endif
#ifndef SPI_GETICONTITLELOGFONT
#define SPI_GETICONTITLELOGFONT 0x001F
#endif
#ifndef WM_ENTERSIZEMOVE
#define WM_ENTERSIZEMOVE 0x0231
#endif
#ifndef WM_EXITSIZEMOVE
#define WM_EXITSIZEMOVE 0x0232
#endif

namespace tarvex::img {
namespace {

constexpr const char* kClass = "Tarvex:SymbolClass";
constexpr const char* kSymbolSource = "symbol";
constexpr int32_t kHelp = 1051;
constexpr int kCaptionSize = 32;
constexpr int kThumb = 104;   // thumbnails are 104 x 104 pixels
constexpr int kGap = 3;       // pixels between two tiles
constexpr int kPaletteOffset = 0;
// The second slot of the window's extra bytes follows the palette pointer: with 8-byte pointers
// the pointer is at offset 0 and the moving flag at 8. registerSymbolClass reserves both, so a
// further slot must be added there too.
constexpr int kMovingOffset = static_cast<int>(sizeof(LONG_PTR));
constexpr int kBarId = 102, kBoxId = 101, kButtonId = 102;
constexpr int32_t kRefresh = 1403, kRefreshAlso = 1402, kHelpCommand = 1404;

// The thumbnail is a plain handle, so copying an entry, as sorting does, copies the handle and not
// the bitmap. freeEntries deletes it once per entry, so no second list may keep copies.
struct SymbolEntry {
  FileSpec file{};
  RECT tile{};              // in list coordinates
  // Null until the tile is first painted; renderSymbol then creates the bitmap.
  HBITMAP thumbnail = nullptr;
};

// One per window; the object of the object services stands for the window
// when a symbol layer gets a view of its own.
struct SymbolPalette {
  void* object = nullptr;
  std::vector<SymbolEntry> entries;
  // Index into entries, or -1 when the list is empty. It must be set again whenever entries are
  // replaced or reordered.
  int active = -1;
  // Counted in tiles, not pixels: the index of the first tile painted below the bar.
  int scrollPosition = 0;
  int scrollMaximum = 0;
  int clientHeight = 0;
  // The client width, as the tiles are square and fill it. One scroll step is tileSize + kGap
  // pixels.
  int tileSize = 0;
  // One memory DC serves all thumbnails. Whoever selects a bitmap into it must select the former
  // one back, because a bitmap still selected in a DC cannot be deleted.
  HDC memory = nullptr;
  HWND bar = nullptr, box = nullptr, button = nullptr;
  HFONT font = nullptr;
};

// The active symbol's file name when a palette was last destroyed.
std::string& lastActiveSymbol() {
  static std::string name;
  return name;
}

// Yields null for a null window and also while the slot is still zero, which is the case before
// create has stored the palette and after destroy has cleared it. Message handlers must therefore
// test the result.
SymbolPalette* paletteOf(HWND window) {
  return window != nullptr ? reinterpret_cast<SymbolPalette*>(GetWindowLongPtr(window, kPaletteOffset)) : nullptr;
}

bool moving(HWND window) { return GetWindowLongPtr(window, kMovingOffset) != 0; }

// A modal dialog disables its owner, so a disabled frame is taken as a sign that the palette must
// not react to input either. Without a frame the palette counts as enabled.
bool frameDisabled() {
  HWND frame = state().frame;
  return frame != nullptr && !IsWindowEnabled(frame);
}

std::string caption() {
  char text[kCaptionSize] = {};
  MSG_LoadString(MSG_SYMBOLS, text, sizeof text);
  return text;
}

// Shows the hourglass for the length of a scope and restores the former cursor on each way out,
// early returns included. Copying is barred because a copy would restore the cursor a second time.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

std::string fullName(const FileSpec& spec) {
  char full[FLR_FULLNAME_SIZE] = {};
  FLR_FullFileName(full, spec.directory, spec.name);
  return full;
}

// Reads the entry's file as the active symbol; a failure is reported with
// the file's name.
bool readSymbol(const SymbolEntry& e, int line) {
  if (FLR_FileExists(&e.file) == 0) return false;
  const std::string name = fullName(e.file);
  int32_t read = 0;
  {
    // The inner block ends the wait cursor before a failure is reported, so the message does not
    // appear under an hourglass.
    WaitCursor wait;
    read = EFL_ReadSymbol(name.c_str());
  }
  if (read == 0) return true;
  MSG_DispError_Named(-1, MSG_SYMBOL_READ_FAILED, MSG_SYMBOL_READ_FAILED, reinterpret_cast<intptr_t>(name.c_str()), 0,
                      kSymbolSource, line);
  return false;
}

// The box's height plus two pixels above and two below: a box of 21 pixels gives 25. Without a box
// 4 remains. layOut starts the first tile here, and layOutChildren gives the bar the same height.
int barHeight(const SymbolPalette& p) {
  RECT r{};
  if (p.box != nullptr) GetWindowRect(p.box, &r);
  return static_cast<int>(r.bottom - r.top) + 4;
}

// Places the tiles as if nothing were scrolled; paint and click add the scroll offset themselves.
// With a bar of 25 and a tile size of 120 the tiles span 25 to 145, 148 to 268 and so on.
void layOut(SymbolPalette& p) {
  int top = barHeight(p);
  for (SymbolEntry& e : p.entries) {
    e.tile = RECT{0, top, p.tileSize, top + p.tileSize};
    top = e.tile.bottom + kGap;
  }
}

// Works out how far the list can scroll, in tiles. With a client height of 500 and tiles of 120,
// 500 / 123 gives 4 per page, so 10 symbols give a maximum of 6. The result needs current values
// of clientHeight and tileSize.
void scrollRange(SymbolPalette& p) {
  const int count = static_cast<int>(p.entries.size());
  const int perPage = p.clientHeight / (p.tileSize + kGap);
  int maximum = count > perPage ? count - perPage : 0;
  // When not even one tile fits, perPage is 0 and the maximum would equal count, scrolling past
  // the last tile; count - 1 prevents that. For an empty list count - 1 is -1, which the outer max
  // turns back into 0.
  maximum = std::max(0, std::min(maximum, count - 1));
  p.scrollMaximum = maximum;
  p.scrollPosition = std::clamp(p.scrollPosition, 0, maximum);
}

void applyScrollRange(HWND window, const SymbolPalette& p) {
  // Windows hides a scroll bar whose minimum and maximum are equal. An upper end of at least 1
  // keeps the bar, and with it the client width, in place for short lists; vscroll still clamps to
  // the real maximum.
  SetScrollRange(window, SB_VERT, 0, std::max(p.scrollMaximum, 1), FALSE);
  SetScrollPos(window, SB_VERT, p.scrollPosition, TRUE);
}

// Callback of the file enumeration in fill; context is the vector there. The specification is
// copied, so the list does not depend on the enumerator's storage.
int collect(FileSpec* file, FileStat*, void* context) {
  auto* found = static_cast<std::vector<FileSpec>*>(context);
  if (file != nullptr) found->push_back(*file);
  return 0;
}

// Builds the list from the file preferences, restores the active symbol by name and reads it, so
// opening or refreshing the palette also sets the active symbol. Old entries must have been
// released by freeEntries before, since clearing the vector does not delete their bitmaps.
void fill(HWND window, SymbolPalette& p) {
  p.scrollPosition = 0;
  RECT client{};
  GetClientRect(window, &client);
  p.clientHeight = static_cast<int>(client.bottom - client.top);
  p.tileSize = static_cast<int>(client.right - client.left);
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  std::string directory, extensions;
  if (files != nullptr) {
    // Without a symbol directory of its own the palette lists the document directory.
    directory = files->symbolDir[0] != '\0' ? files->symbolDir : files->documentDir;
    extensions = files->symbolExts;
  }
  // The extension list is kept with blanks; the call takes semicolons.
  std::replace(extensions.begin(), extensions.end(), ' ', ';');
  if (p.box != nullptr) {
    SendMessage(p.box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(directory.c_str()));
    SetWindowText(p.box, directory.c_str());
  }
  std::vector<FileSpec> found;
  if (char* masks = FLR_CombinePathsAndExts(directory.c_str(), extensions.c_str())) {
    FLR_EnumFileList(masks, collect, 0, &found);
    // The combined mask string belongs to this function and is released once the enumeration is
    // over.
    RMM_Free(masks);
  }
  p.entries.clear();
  for (const FileSpec& f : found) p.entries.push_back(SymbolEntry{f, RECT{}, nullptr});
  layOut(p);
  if (p.memory == nullptr) {
    HDC dc = GetDC(window);
    p.memory = CreateCompatibleDC(dc);
    ReleaseDC(window, dc);
  }
  // Sorted by name without regard to case; the tiles stay in list order.
  std::stable_sort(p.entries.begin(), p.entries.end(), [](const SymbolEntry& a, const SymbolEntry& b) {
    return strcasecmp(a.file.name, b.file.name) < 0;
  });
  // Sorting moves each tile rectangle along with its entry, so the rectangles must be handed out
  // again in the new order.
  layOut(p);
  // The first symbol is the fallback when no name is remembered or the remembered file is gone.
  p.active = p.entries.empty() ? -1 : 0;
  const std::string& last = lastActiveSymbol();
  for (size_t i = 0; !last.empty() && i < p.entries.size(); ++i)
    if (last == p.entries[i].file.name) {
      p.active = static_cast<int>(i);
      // Brings the restored symbol to the top of the window. Near the end of the list this can
      // exceed the maximum, so scrollRange must run afterwards to clamp it: index 9 becomes 6 if
      // the maximum is 6.
      p.scrollPosition = static_cast<int>(i);
      break;
    }
  scrollRange(p);
  if (p.active >= 0) readSymbol(p.entries[static_cast<size_t>(p.active)], 1038);
}

// Releases the bitmaps and the memory DC and leaves the palette empty but usable; fill creates the
// DC again. Call rememberActive first, because the active index and the names are lost here.
void freeEntries(SymbolPalette& p) {
  for (SymbolEntry& e : p.entries)
    if (e.thumbnail != nullptr) DeleteObject(e.thumbnail);
  p.entries.clear();
  p.active = -1;
  if (p.memory != nullptr) DeleteDC(p.memory);
  p.memory = nullptr;
}

// Keeps the name and not the index, because the index can shift when files are added or removed.
// With no active entry the remembered name becomes empty and fill falls back to the first symbol.
void rememberActive(const SymbolPalette& p) {
  lastActiveSymbol() = p.active >= 0 ? p.entries[static_cast<size_t>(p.active)].file.name : "";
}

// Draws a symbol layer into the entry's thumbnail, scaled to fit.
void drawSymbolLayer(SymbolPalette& p, void* layer, SymbolEntry& e) {
  if (DOC_NewView(p.object, layer) == nullptr) return;
  auto* map = tarvex::tslViewGet<VPROP_MAP>(p.object, layer);
  const auto* extent = tarvex::tslGet<PROP_EXTENT>(layer);
  if (map == nullptr || extent == nullptr) return;
  MPL_SetElemMap(MPL_GetXres(map), MPL_GetYres(map), 0, 0, map);
  const MplRect page{extent->xmin, extent->xmax, extent->ymin, extent->ymax};
  MplRect work{};
  MPL_PAGEtoWORK(&page, &work, map);
  MPL_SetCOMPloc(work.x0, work.y0, work.x1 - work.x0, work.y1 - work.y0, map);
  // The extent includes both ends, hence the + 1: 0 to 207 is 208 wide. Converting to double first
  // keeps the subtraction from overflowing 32 bits.
  const double width = static_cast<double>(extent->xmax) - extent->xmin + 1;
  const double height = static_cast<double>(extent->ymax) - extent->ymin + 1;
  // The smaller ratio makes both sides fit. For an extent of 208 by 104 the ratios are 0.5 and
  // 1.0, so the scale is 0.5 and the drawing measures 104 by 52.
  const float scale = static_cast<float>(std::min(std::fabs(kThumb / width), std::fabs(kThumb / height)));
  MPL_SetMap(scale, 1.0f, 0, 0, map);
  MplRect mer{};
  // Read back only after the scale is set; the same rectangle then positions the display and
  // serves as extent, view and centre of the display block.
  MPL_GetMER(&mer, map);
  MPL_SetDISPsize(kThumb, kThumb, map);
  MPL_SetDISPloc(&mer, map);

  const auto* view = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  const bool inverted = view != nullptr && view->invert != 0;
  DisplayBlock d{};
  QEL_InitDSP(&d);
  d.dspInvert = inverted ? 1 : 0;
  d.dspScale = scale;
  d.dspDisplayMode = inverted ? 0x1001 : 0x0001;
  MplRect w{}, disp{};
  MPL_PAGEtoWORK(&mer, &w, map);
  MPL_WORKtoDISP(&w, &disp, map);
  d.dspExtent = mer;
  d.dspView = mer;
  d.dspClipRect = disp;
  d.dspWidth = kThumb;
  d.dspHeight = kThumb;
  // The sum is formed in 64 bits, as two large coordinates can exceed 32 bits: 2000000000 twice
  // makes 4000000000, while the half fits again.
  d.dspCentre = MplPoint{static_cast<int32_t>((int64_t{mer.x0} + mer.x1) / 2),
                         static_cast<int32_t>((int64_t{mer.y0} + mer.y1) / 2)};

  DrawTarget target{p.memory, nullptr};
  HGDIOBJ before = SelectObject(p.memory, e.thumbnail);
  // The ground and the background colour both follow the invert preference, so the area around the
  // symbol matches what is drawn behind it.
  PatBlt(p.memory, 0, 0, kThumb, kThumb, inverted ? BLACKNESS : WHITENESS);
  const COLORREF background = SetBkColor(p.memory, inverted ? RGB(0, 0, 0) : RGB(255, 255, 255));
  EEL_DrwLayer(&target, p.object, layer, &d);
  SetBkColor(p.memory, background);
  SelectObject(p.memory, before);
}

// Makes the entry's thumbnail: blank when the file cannot be read.
bool renderSymbol(HWND window, SymbolPalette& p, SymbolEntry& e) {
  HDC dc = GetDC(window);
  // The bitmap must be made from the window's DC: a fresh memory DC holds a one-bit bitmap, and a
  // bitmap compatible with it would be monochrome.
  e.thumbnail = CreateCompatibleBitmap(dc, kThumb, kThumb);
  ReleaseDC(window, dc);
  // The handle stays null here, so the next paint tries again.
  if (e.thumbnail == nullptr) return false;
  HGDIOBJ before = SelectObject(p.memory, e.thumbnail);
  PatBlt(p.memory, 0, 0, kThumb, kThumb, WHITENESS);
  SelectObject(p.memory, before);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&e.file, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_DispError_Named(-1, MSG_SYMBOL_OPEN_FAILED, MSG_SYMBOL_OPEN_FAILED, 0, 0, kSymbolSource, 836);
    // The blank bitmap is already stored in the entry. The current paint skips the tile, and later
    // paints find a thumbnail, draw it blank with its name and do not report the failure again.
    return false;
  }
  void* layer = DOC_CreateLayer("symbol", &e.file, DOC_REF_FILE, 0, DOC_LAYER_EDIT, 1, 0);
  if (layer != nullptr) {
    EEL_CreateEdtDesc(layer, 2);
    if (EFL_ReadFile(layer, stream, &e.file, nullptr) >= 0) drawSymbolLayer(p, layer, e);
    // Views go before the layer they show, and this also covers the cases where drawSymbolLayer
    // returned early.
    DOC_DestroyViews(p.object, 0);
    OBJ_DestroyObject(layer);
  }
  FLR_Close(stream);
  return true;
}

// Draws from the first scrolled tile downwards and creates missing thumbnails on the way. The
// order within a tile matters: picture, then dots, then the name with an opaque ground over both,
// then the frame.
void paint(HWND window, SymbolPalette& p) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc == nullptr) return;
  HGDIOBJ font = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetBkMode(dc, OPAQUE);
  SetStretchBltMode(dc, HALFTONE);
  // Moves list coordinates to the window. With tiles of 120 and position 2 the offset is -246, so
  // the third tile, at 271 in the list, appears at 25 just below the bar.
  const int offset = -(p.tileSize + kGap) * p.scrollPosition;
  for (size_t i = static_cast<size_t>(p.scrollPosition); i < p.entries.size(); ++i) {
    SymbolEntry& e = p.entries[i];
    if (e.thumbnail == nullptr && !renderSymbol(window, p, e)) continue;
    const RECT t{e.tile.left, e.tile.top + offset, e.tile.right, e.tile.bottom + offset};
    HGDIOBJ before = SelectObject(p.memory, e.thumbnail);
    // A margin of 4 pixels remains on each side: a tile of 120 shows the 104-pixel thumbnail at
    // 112.
    StretchBlt(dc, t.left + 4, t.top + 4, p.tileSize - 8, p.tileSize - 8, p.memory, 0, 0, kThumb, kThumb, SRCCOPY);
    SelectObject(p.memory, before);
    if (static_cast<int>(i) == p.active) {
      // The active tile's background is dotted with its inverse.
      const COLORREF back = GetBkColor(dc);
      const COLORREF inverse = (~back) & 0x00FFFFFFu;
      for (LONG y = t.top + 3; y < t.bottom - 2; y += 4)
        for (LONG x = t.left + 3; x < t.right - 3; x += 4)
          if ((GetPixel(dc, x, y) & 0x00FFFFFFu) == (back & 0x00FFFFFFu)) SetPixel(dc, x, y, inverse);
    }
    const std::string name = drawnText(e.file.name);
    TextOut(dc, t.left + 2, t.top + 2, name.c_str(), static_cast<int>(name.size()));
    FrameRect(dc, &t, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // t.bottom + kGap is the top of the next tile; once it reaches the client height, nothing
    // further is visible.
    if (p.clientHeight <= t.bottom + kGap) break;
  }
  SelectObject(dc, font);
  EndPaint(window, &ps);
}

// Each item is appended empty and then given its text by command id. The popup also offers help.
// The caller owns the menu until it is attached to a window.
HMENU symbolMenu(bool popup) {
  HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
  AppendMenu(menu, MF_STRING, kRefresh, "");
  COM_SetMenuText(menu, kRefresh, 413);
  if (popup) {
    AppendMenu(menu, MF_STRING, kHelpCommand, "");
    COM_SetMenuText(menu, kHelpCommand, 414);
  }
  return menu;
}

void setMenuBar(HWND window) {
  // SetMenu does not destroy the menu it replaces, so the old handle is fetched before and
  // destroyed after the change.
  HMENU old = GetMenu(window);
  SetMenu(window, symbolMenu(false));
  if (old != nullptr) DestroyMenu(old);
}

// Sizes everything from the box's height c. With w = 120 and c = 21 the bar is 120 by 25, the box
// runs from 2 to 93 and the square button from 95 to 116. The children are created hidden and
// first shown here.
void layOutChildren(SymbolPalette& p, int w) {
  RECT box{};
  if (p.box != nullptr) GetWindowRect(p.box, &box);
  const int c = static_cast<int>(box.bottom - box.top);
  for (HWND h : {p.bar, p.box, p.button})
    if (h != nullptr) ShowWindow(h, SW_HIDE);
  if (p.bar != nullptr) MoveWindow(p.bar, 0, 0, w, c + 4, FALSE);
  if (p.box != nullptr) MoveWindow(p.box, 2, 2, w - c - 8, c, FALSE);
  if (p.button != nullptr) MoveWindow(p.button, w - c - 4, 2, c, c, FALSE);
  for (HWND h : {p.bar, p.box, p.button})
    if (h != nullptr) ShowWindow(h, SW_SHOW);
}

LRESULT create(HWND window) {
  WaitCursor wait;
  // This is the window's own copy of the system menu, so removing commands affects no other
  // window.
  if (HMENU system = GetSystemMenu(window, FALSE)) {
    for (UINT c : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKLIST}) RemoveMenu(system, c, MF_BYCOMMAND);
    COM_RemoveExtraSeparators(system);
  }
  auto palette = std::make_unique<SymbolPalette>();
  palette->object = OBJ_Create(OBJCLASS_SYMBOL_DOCWIN, 0, sizeof(ObjectHeader) + sizeof(void*), nullptr);
  if (palette->object == nullptr) {
    // Without its object the window cannot draw a symbol: it is not made.
    MSG_DispError_Named(-1, -1, MSG_TOOL_WINDOW_NO_MEMORY, 0, 0, kSymbolSource, __LINE__);
    // Returning -1 from WM_CREATE makes the window creation fail. The unique pointer frees the
    // palette, and the window slot stays zero.
    return -1;
  }
  SymbolPalette& p = *palette;
  HINSTANCE instance = state().instance;
  p.bar = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, window, reinterpret_cast<HMENU>(kBarId), instance, nullptr);
  p.box = CreateWindow("COMBOBOX", "", WS_CHILD | CBS_DROPDOWN | CBS_SORT | CBS_OEMCONVERT, 0, 0, 0, 0, window,
                       reinterpret_cast<HMENU>(kBoxId), instance, nullptr);
  p.button = CreateWindow("BUTTON", "", WS_CHILD | BS_ICON, 0, 0, 0, 0, window, reinterpret_cast<HMENU>(kButtonId),
                          instance, nullptr);
  if (p.button != nullptr)
    SendMessage(p.button, BM_SETIMAGE, IMAGE_ICON,
                reinterpret_cast<LPARAM>(LoadIcon(programModule(), MAKEINTRESOURCE(101))));
  LOGFONT lf{};
  // If the icon title font cannot be queried, the rest of the structure is still zero and a height
  // of -11 alone selects a default font.
  if (!SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) lf.lfHeight = -11;
  lf.lfWidth = 0;
  lf.lfWeight = 400;
  lf.lfItalic = 0;
  lf.lfOutPrecision = 0;
  p.font = CreateFontIndirect(&lf);
  // The font determines the height of the combo box, so it must be set before fill, whose tile
  // layout starts below the box.
  if (p.box != nullptr && p.font != nullptr) SendMessage(p.box, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), 0);
  // From here the window owns the palette and destroy deletes it. It has to be stored before the
  // menu and scroll bar are set, because these can change the client area and send WM_SIZE, which
  // looks the palette up.
  SetWindowLongPtr(window, kPaletteOffset, reinterpret_cast<LONG_PTR>(palette.release()));
  fill(window, p);
  setMenuBar(window);
  applyScrollRange(window, p);
  return 0;
}

// Accepts a null palette, as the window may go without ever having had one. The window still
// exists at this point, so its rectangle can be stored.
void destroy(HWND window, SymbolPalette* p) {
  if (p != nullptr) {
    if (p->font != nullptr) DeleteObject(p->font);
    // Must come before freeEntries, which empties the list and resets the active index.
    rememberActive(*p);
    freeEntries(*p);
    if (p->object != nullptr) {
      DOC_DestroyViews(p->object, 0);
      OBJ_DestroyObject(p->object);
    }
    delete p;
  }
  // Messages still to come after WM_DESTROY must find no palette instead of the deleted one.
  SetWindowLongPtr(window, kPaletteOffset, 0);
  storeRectIfChanged(window, &WindowPrefs::symbolWindowRect);
  COM_UI_Refresh(nullptr);
}

// Finds the tile in list coordinates and reads its symbol. The active mark moves only after a
// successful read; otherwise the former one stays. A click into the gap between tiles hits
// nothing.
void click(HWND window, SymbolPalette& p, LPARAM at) {
  if (COM_CallHelpQuery(window, kHelp) != 0) return;
  const LONG x = static_cast<int16_t>(LOWORD(at));
  // Adds back the offset that paint subtracts. With tiles of 120 and position 2, a click at 50
  // becomes 296 and falls into the third tile, which spans 271 to 391 under a bar of 25.
  const LONG y = static_cast<int16_t>(HIWORD(at)) + static_cast<LONG>(p.tileSize + kGap) * p.scrollPosition;
  for (size_t i = 0; i < p.entries.size(); ++i) {
    const RECT& t = p.entries[i].tile;
    if (x < t.left || x >= t.right || y < t.top || y >= t.bottom) continue;
    if (readSymbol(p.entries[i], 662)) {
      p.active = static_cast<int>(i);
      InvalidateRect(window, nullptr, TRUE);
    }
    return;
  }
}

// Moves in whole tiles. Thumb tracking falls under default, so the list follows the thumb only
// when it is released.
void vscroll(HWND window, SymbolPalette& p, WPARAM wParam) {
  const int perPage = p.clientHeight / (p.tileSize + kGap);
  int position = p.scrollPosition;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: --position; break;
    case SB_LINEDOWN: ++position; break;
    case SB_PAGEUP: position -= perPage; break;
    case SB_PAGEDOWN: position += perPage; break;
    case SB_THUMBPOSITION: position = static_cast<int16_t>(HIWORD(wParam)); break;
    default: return;
  }
  position = std::clamp(position, 0, p.scrollMaximum);
  p.scrollPosition = position;
  // At either end the clamped position equals the present one, and the window is not repainted for
  // nothing.
  if (GetScrollPos(window, SB_VERT) != position) {
    SetScrollPos(window, SB_VERT, position, TRUE);
    InvalidateRect(window, nullptr, TRUE);
  }
}

// Takes a client point by value and turns it into screen coordinates for the menu. The choice
// arrives at the window procedure as WM_COMMAND with an lParam of 0, just like one from the menu
// bar.
void popup(HWND window, POINT at) {
  HMENU menu = symbolMenu(true);
  ClientToScreen(window, &at);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
  DestroyMenu(menu);
}

}  // namespace

bool registerSymbolClass(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = _SymbolWndProc;
  c.cbWndExtra = kMovingOffset + static_cast<int>(sizeof(LONG_PTR));
  c.hInstance = instance;
  c.hIcon = LoadIcon(OEM_Instance(), "ImageIcon");
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = kClass;
  return RegisterClass(&c) != 0;
}

// After this the next fill starts with the first symbol.
void resetSymbolState() { lastActiveSymbol().clear(); }

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterSymbolClass(HINSTANCE instance) { return registerSymbolClass(instance) ? 1 : 0; }

TARVEX_API int32_t img_ToggleSymbolWindow(HWND frame, HWND reference) {
  // The local string must live through the call, since the description passed on holds just a
  // pointer to its characters.
  const std::string text = caption();
  return toggleSmallToolWindow({&COM_GetSymbolWnd, &COM_SetSymbolWnd, &WindowPrefs::symbolWindowRect, kClass, text.c_str()},
                               frame, reference);
}

TARVEX_API LRESULT _SymbolWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SymbolPalette* p = paletteOf(window);
  switch (message) {
    case WM_CREATE:
      return create(window);
    case WM_SIZE: {
      if (frameDisabled() || p == nullptr) return 0;
      const int w = LOWORD(lParam), h = HIWORD(lParam);
      layOutChildren(*p, w);
      // The tile size follows the width, so the rectangles are laid out again only if that
      // changed. While the user drags the border, the scroll range waits for WM_EXITSIZEMOVE.
      if (w != p->tileSize) {
        p->tileSize = w;
        layOut(*p);
      }
      p->clientHeight = h;
      return 0;
    }
    case WM_PAINT:
      // During a move or resize the default procedure takes the message; it validates the region,
      // so paint requests do not repeat endlessly. WM_EXITSIZEMOVE repaints the whole window.
      if (p == nullptr || moving(window)) break;
      paint(window, *p);
      return 0;
    case WM_LBUTTONDOWN:
      if (frameDisabled() || p == nullptr) return 0;
      click(window, *p, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      if (frameDisabled()) return 0;
      popup(window, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      return 0;
    case IMG_CONTEXT_MENU_MSG:
      if (frameDisabled()) return 0;
      popup(window, POINT{0, 0});
      return 0;
    case WM_COMMAND: {
      if (frameDisabled() || p == nullptr) return 0;
      const int32_t id = LOWORD(wParam);
      if (lParam != 0) return 0;  // the directory box and the button do nothing
      if (id == kRefresh || id == kRefreshAlso) {
        // The order is fixed: save the name, release the old entries, then fill, which looks the
        // name up in the new list.
        rememberActive(*p);
        freeEntries(*p);
        fill(window, *p);
        applyScrollRange(window, *p);
        InvalidateRect(window, nullptr, TRUE);
      } else if (id == kHelpCommand) {
        COM_CallHelp(window, HELP_CONTEXT, kHelp);
      }
      return 0;
    }
    case WM_VSCROLL:
      if (frameDisabled() || p == nullptr) return 0;
      vscroll(window, *p, wParam);
      return 0;
    case WM_ACTIVATE:
    case WM_HELP:
    case WM_NCLBUTTONDOWN:
      if (LRESULT taken = 0; toolWindowHelp(window, message, wParam, kHelp, &taken)) return taken;
      break;
    case WM_SETCURSOR:
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        // Returning 1 keeps the default procedure from putting the class cursor back over the
        // query cursor.
        return 1;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (p != nullptr && reinterpret_cast<HWND>(lParam) == p->bar)
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_MENU));
      break;
    case WM_ENTERSIZEMOVE:
      SetWindowLongPtr(window, kMovingOffset, 1);
      return 0;
    case WM_EXITSIZEMOVE:
      SetWindowLongPtr(window, kMovingOffset, 0);
      if (p != nullptr) {
        scrollRange(*p);
        applyScrollRange(window, *p);
      }
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case IMG_FRAME_MSG:
      if (wParam == 116) {
        SetWindowText(window, caption().c_str());
        setMenuBar(window);
      }
      return 0;
    case WM_SYSCOMMAND:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
      if (frameDisabled()) return 0;
      break;
    case WM_CLOSE:
      // Clears the registered window first; the default procedure then destroys the window, which
      // leads to WM_DESTROY.
      COM_SetSymbolWnd(nullptr);
      if (state().frame != nullptr) SetFocus(state().frame);
      break;
    case WM_DESTROY:
      destroy(window, p);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Returns -1 without a palette or for an index out of range, 1 for the active entry and 0 for the
// others. The bitmap stays the palette's property, is null before the tile's first paint and
// becomes invalid on refresh or close.
TARVEX_API int32_t img_SymbolEntry(int32_t index, char* name, int32_t size, HBITMAP* thumbnail) {
  const SymbolPalette* p = paletteOf(COM_GetSymbolWnd());
  if (p == nullptr || index < 0 || static_cast<size_t>(index) >= p->entries.size()) return -1;
  const SymbolEntry& e = p->entries[static_cast<size_t>(index)];
  if (name != nullptr && size > 0) {
    // A long name is cut and still terminated: with a size of 4, "arrow" gives "arr".
    strncpy(name, e.file.name, static_cast<size_t>(size) - 1);
    name[size - 1] = '\0';
  }
  if (thumbnail != nullptr) *thumbnail = e.thumbnail;
  return index == p->active ? 1 : 0;
}

// Returns the number of symbols, or -1 without a palette; position and maximum are in tiles, and
// either pointer may be null.
TARVEX_API int32_t img_SymbolScroll(int32_t* position, int32_t* maximum) {
  const SymbolPalette* p = paletteOf(COM_GetSymbolWnd());
  if (p == nullptr) return -1;
  if (position != nullptr) *position = p->scrollPosition;
  if (maximum != nullptr) *maximum = p->scrollMaximum;
  return static_cast<int32_t>(p->entries.size());
}

}  // extern "C"
