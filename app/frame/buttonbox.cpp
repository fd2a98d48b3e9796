/* The three button boxes: windows of picture buttons from the user-interface
 * configuration, docked against an edge of the frame's client area or
 * floating. A click sends the button's command to the frame; each button
 * shows the command test's state. Also the frame's tool-window layout: the
 * status bar and the docked boxes take strips and the MDI client the rest. */
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "app_internal.h"
#include "buttonbox.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "toolwindows.h"

namespace tarvex::img {
namespace {

// Creates up to three windows of buttons, each backed by an off-screen image. Window creation
// turns the configured box into a ButtonBoxRecord whose pointer sits in the window's extra bytes;
// painting just copies the record's image, so a changed button is first redrawn there and then
// invalidated. Layout passes one rectangle round: the status bar and the docked boxes shrink it in
// answer to kFrameMsg 35, and the MDI client takes what is left. Shared slots hold the windows by
// box number. The window classes must be registered before a box can be created.
constexpr const char* kDockedClass = "Tarvex:ButtonBoxClass";
constexpr const char* kFloatingClass = "Tarvex:FloatingButtonBoxClass";
// Indexed by box number minus one; a box whose command tests as removed is not created.
constexpr int32_t kBoxCommands[3] = {1375, 1377, 1428};
constexpr int kFirstBoxId = 3024;
constexpr uint32_t kNoButtonHelp = 1009;
constexpr uint16_t kRemoved = 4;
constexpr int kTitleSize = 24;  // 23 characters and the terminator
// Picture ids below this load from the program module, the others from the external resource
// module.
constexpr int kExternalPictures = 4000;
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kDarkGrey = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// Metrics of a dialog frame and a caption (0 where the platform draws none).
constexpr int kCxDlgFrame = 7;
constexpr int kCyDlgFrame = 8;
constexpr int kCyCaption = 4;

// The restore flag is set when the box is destroyed while the frame is missing or hidden; code 34
// of img_ButtonBoxMessage then still answers 0 for it, though the window is gone.
struct Slot {
  HWND window = nullptr;
  int32_t restore = 0;
};

struct Boxes {
  Slot slots[3];
  int32_t drawCount = 0;
};

Boxes& boxes() {
  static Boxes b;
  return b;
}

// A missing frame counts as enabled, so boxes keep answering when no frame is set.
bool frameDisabled() {
  HWND frame = state().frame;
  return frame != nullptr && !IsWindowEnabled(frame);
}

// Matches on property 1, the box number, and returns the first hit or null.
void* findBoxObject(int32_t number) {
  void* list = CFG_GetButtonBoxes();
  const uint16_t count = OBJ_ListGetCount(list);
  for (uint16_t i = 0; i < count; ++i) {
    void* box = OBJ_ListGetObject(list, i);
    if (box != nullptr && CFG_GetButtonBoxProperty(box, 1) == number) return box;
  }
  return nullptr;
}

bool removed(int32_t command) { return (TSL_TestCommand(nullptr, command, 2) & kRemoved) != 0; }

// Returns null for an id of zero or less, or when the module is missing. drawButton skips a button
// without a picture, but the button stays in the record and can still be clicked.
HBITMAP loadPicture(intptr_t id) {
  if (id <= 0) return nullptr;
  HINSTANCE module = id < kExternalPictures ? programModule() : reinterpret_cast<HINSTANCE>(COM_UI_hInstExtResource());
  if (module == nullptr) return nullptr;
  return LoadBitmap(module, MAKEINTRESOURCE(static_cast<WORD>(id & 0xFFFF)));
}

// Draws two nested one-pixel bevels, the inner with pens 0 and 1, the outer with pens 2 and 3.
// LineTo starts where the last line ended and leaves out its end pixel, so the order of the calls
// matters and some ends lie one pixel past the corner, such as x = -1 in the last line.
void drawFrameLines(HDC dc, int w, int h, bool sunken) {
  const int colours[4] = {sunken ? COLOR_BTNSHADOW : COLOR_BTNFACE, sunken ? COLOR_BTNFACE : COLOR_BTNSHADOW,
                          sunken ? COLOR_WINDOWFRAME : COLOR_BTNHIGHLIGHT,
                          sunken ? COLOR_BTNHIGHLIGHT : COLOR_WINDOWFRAME};
  HPEN pens[4];
  for (int i = 0; i < 4; ++i) pens[i] = CreatePen(PS_SOLID, 1, GetSysColor(colours[i]));
  HGDIOBJ old = SelectObject(dc, pens[0]);
  MoveToEx(dc, 1, h - 3, nullptr);
  LineTo(dc, 1, 1);
  LineTo(dc, w - 2, 1);
  SelectObject(dc, pens[1]);
  LineTo(dc, w - 2, h - 2);
  LineTo(dc, 0, h - 2);
  SelectObject(dc, pens[2]);
  MoveToEx(dc, 0, h - 2, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, w - 1, 0);
  SelectObject(dc, pens[3]);
  LineTo(dc, w - 1, h - 1);
  LineTo(dc, -1, h - 1);
  // The pens can be deleted only after none of them is selected in the device context.
  SelectObject(dc, old);
  for (HPEN p : pens) DeleteObject(p);
}

// Draws the work bitmap onto the target with light grey transparent: a mask
// of the light grey pixels keeps the target there.
void drawTransparent(HDC target, HDC work, int x, int y, int w, int h) {
  HDC mask = CreateCompatibleDC(target);
  HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
  // Copying colour to a one-bit bitmap sets the bits whose source pixel equals the source's
  // background colour, so light grey becomes 1 and everything else 0.
  const COLORREF oldBack = SetBkColor(work, kLightGrey);
  BitBlt(mask, 0, 0, w, h, work, 0, 0, SRCCOPY);
  SetBkColor(work, oldBack);
  // The target keeps its pixels where the mask is set (AND), the object's
  // pixels go where it is clear (a copy of the work with those blacked out,
  // ORed in).
  HDC object = CreateCompatibleDC(target);
  HBITMAP objectBitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldObject = SelectObject(object, objectBitmap);
  BitBlt(object, 0, 0, w, h, work, 0, 0, SRCCOPY);
  // The mask's set bits (transparent) become white, its clear bits black.
  const COLORREF oldText = SetTextColor(object, RGB(0, 0, 0));
  const COLORREF oldObjectBack = SetBkColor(object, RGB(0xFF, 0xFF, 0xFF));
  BitBlt(object, 0, 0, w, h, mask, 0, 0, 0x00220326);  // DSna: clear where the mask is set
  SetTextColor(object, oldText);
  SetBkColor(object, oldObjectBack);
  const COLORREF oldTargetText = SetTextColor(target, RGB(0, 0, 0));
  const COLORREF oldTargetBack = SetBkColor(target, RGB(0xFF, 0xFF, 0xFF));
  // The black text and white background colours turn the one-bit mask into black and white here.
  // White keeps the target's pixel and black clears it, which leaves clean holes for the OR that
  // follows.
  BitBlt(target, x, y, w, h, mask, 0, 0, SRCAND);
  SetTextColor(target, oldTargetText);
  SetBkColor(target, oldTargetBack);
  BitBlt(target, x, y, w, h, object, 0, 0, SRCPAINT);
  SelectObject(object, oldObject);
  DeleteObject(objectBitmap);
  DeleteDC(object);
  SelectObject(mask, oldMask);
  DeleteObject(maskBitmap);
  DeleteDC(mask);
}

// Greys the picture area of the work bitmap. With more than two colours it recolours pixel by
// pixel; on a two-colour screen it ORs the pattern over the picture instead.
void greyDisabled(HDC work, int w, int h, HBITMAP pattern) {
  HDC screen = GetDC(nullptr);
  int colours = GetDeviceCaps(screen, NUMCOLORS);
  ReleaseDC(nullptr, screen);
  // NUMCOLORS is -1 on devices deeper than eight bits per pixel, so such a value is taken as
  // plenty of colours.
  if (colours <= 0) colours = 256;
  if (colours > 2) {
    for (int x = 3; x < w - 2; ++x)
      for (int y = 3; y < h - 2; ++y) {
        const COLORREF c = GetPixel(work, x, y);
        // One bright channel is enough: (200, 0, 0) becomes light grey, (100, 100, 190) dark grey.
        // Light grey is the colour drawTransparent later leaves out, so those pixels show the
        // button face.
        const bool light = GetRValue(c) > 160 || GetGValue(c) > 160 || GetBValue(c) > 192;
        SetPixel(work, x, y, light ? kLightGrey : kDarkGrey);
      }
    // Runs after the whole area is reduced to two greys, because it compares a pixel with its
    // upper left neighbour. A light pixel just below and right of a dark one turns white, which
    // gives the picture an embossed edge.
    for (int x = 4; x <= w - 3; ++x)
      for (int y = 4; y <= h - 3; ++y)
        if (GetPixel(work, x, y) == kLightGrey && GetPixel(work, x - 1, y - 1) == kDarkGrey)
          SetPixel(work, x, y, kWhite);
  } else {
    HDC patternDc = CreateCompatibleDC(work);
    HGDIOBJ old = SelectObject(patternDc, pattern);
    BitBlt(work, 3, 3, w - 8, h - 6, patternDc, 0, 0, SRCPAINT);
    SelectObject(patternDc, old);
    DeleteDC(patternDc);
  }
}

}  // namespace

// Composes the button in a work bitmap and then lays it over the box image. An entry without a
// picture is neither drawn nor counted, whereas one with an empty rectangle is counted and then
// left.
void drawButton(HDC image, const ButtonEntry& entry, HBITMAP pattern) {
  if (entry.picture == nullptr) return;
  ++boxes().drawCount;
  const int w = entry.rect.right - entry.rect.left;
  const int h = entry.rect.bottom - entry.rect.top;
  if (w <= 0 || h <= 0) return;
  HDC work = CreateCompatibleDC(image);
  HBITMAP workBitmap = CreateCompatibleBitmap(image, w, h);
  HGDIOBJ oldWork = SelectObject(work, workBitmap);
  RECT all{0, 0, w, h};
  FillRect(work, &all, GetSysColorBrush(COLOR_BTNFACE));
  // The box image needs a fresh face too: drawTransparent keeps the target wherever the work is
  // light grey, so the button's previous look would otherwise show through.
  FillRect(image, &entry.rect, GetSysColorBrush(COLOR_BTNFACE));
  HDC picture = CreateCompatibleDC(image);
  HGDIOBJ oldPicture = SelectObject(picture, entry.picture);
  // A pressed button's picture moves one pixel right and down. A 32 by 30 button has room for a 24
  // by 24 picture, copied to (3, 3) when up and to (4, 4) when pressed.
  const int at = entry.state == 2 ? 4 : 3;
  BitBlt(work, at, at, w - 8, h - 6, picture, 0, 0, SRCCOPY);
  SelectObject(picture, oldPicture);
  DeleteDC(picture);
  if (entry.state == 0 && pattern != nullptr) greyDisabled(work, w, h, pattern);
  drawFrameLines(work, w, h, entry.state == 2);
  drawTransparent(image, work, entry.rect.left, entry.rect.top, w, h);
  SelectObject(work, oldWork);
  DeleteObject(workBitmap);
  DeleteDC(work);
}

// Turns the command test's bits into a button state: 0 disabled, 1 up, 2 pressed. Bit 0 must be
// set for bit 1 to count, so bits 1 give 1, bits 3 give 2 and bits 2 give 0.
int32_t buttonState(int32_t command) {
  const uint16_t bits = TSL_TestCommand(nullptr, command, 2);
  if ((bits & 1) == 0) return 0;
  return (bits & 2) != 0 ? 2 : 1;
}

// Null for a null window, before onCreate has stored the pointer and after freeRecord has cleared
// it, so callers must test the result.
ButtonBoxRecord* recordOf(HWND window) {
  return window != nullptr ? reinterpret_cast<ButtonBoxRecord*>(GetWindowLongPtr(window, 0)) : nullptr;
}

// All four edges count as inside, so a point on an edge shared by two buttons belongs to the one
// earlier in the list. Returns -1 between buttons.
int findButton(const ButtonBoxRecord& r, int x, int y) {
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    const RECT& b = r.buttons[i].rect;
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return static_cast<int>(i);
  }
  return -1;
}

// The index must be valid. Drawing goes to the box image first, since WM_PAINT copies from there;
// with now set the paint happens before the call returns.
void redrawButton(HWND window, ButtonBoxRecord& r, int index, bool now) {
  ButtonEntry& e = r.buttons[static_cast<size_t>(index)];
  drawButton(r.image, e, r.pattern);
  InvalidateRect(window, &e.rect, FALSE);
  if (now) UpdateWindow(window);
}

// Asks for the command's present state and redraws on a change alone, which keeps frequent
// refreshes cheap and free of flicker.
void updateButton(HWND window, int index, ButtonBoxRecord& r) {
  ButtonEntry& e = r.buttons[static_cast<size_t>(index)];
  const int32_t s = buttonState(e.command);
  if (s == e.state) return;
  e.state = s;
  redrawButton(window, r, index, false);
}

// Forgets the windows, restore flags and draw count; it destroys no window.
void resetButtonBoxes() { boxes() = Boxes{}; }

int32_t buttonDrawCount() { return boxes().drawCount; }

namespace {

// Fills the record with the buttons that are allowed and fit, then draws the box image. It fails
// only when the configuration lists no buttons; if every listed one is skipped, an empty 4 by 4
// image is still made. The outer size is written when both pointers are given, which onCreate does
// for floating boxes.
int32_t buildButtonBox(HWND window, ButtonBoxRecord& r, void* object, int* outerWidth, int* outerHeight) {
  CFG_CalculateButtonPositions(object);
  void* list = reinterpret_cast<void*>(CFG_GetButtonBoxProperty(object, 5));
  const uint16_t count = list != nullptr ? OBJ_ListGetCount(list) : 0;
  if (count == 0) return -1;
  const int fullWidth = GetSystemMetrics(SM_CXFULLSCREEN), fullHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  for (uint16_t i = 0; i < count; ++i) {
    void* button = OBJ_ListGetObject(list, i);
    if (button == nullptr) continue;
    const auto command = static_cast<int32_t>(CFG_GetButtonProperty(button, 1));
    if (removed(command)) continue;
    int32_t x = 0, y = 0, w = 0, h = 0;
    CFG_GetButtonLoc(button, &x, &y, &w, &h);
    // Leaves out a button whose middle lies past the screen's width or which has less than its own
    // height left below it. With a full height of 700 and a button height of 30, y = 640 is kept
    // and y = 641 dropped. The 64-bit sums cannot overflow.
    if (static_cast<int64_t>(x) + w / 2 > fullWidth ||
        static_cast<int64_t>(y) + 2 * static_cast<int64_t>(h) > fullHeight)
      continue;
    ButtonEntry e;
    e.state = buttonState(command);
    e.command = command;
    e.rect = RECT{x, y, x + w, y + h};
    e.picture = loadPicture(CFG_GetButtonProperty(button, 3));
    r.buttons.push_back(e);
  }
  int width = 4, height = 4;
  if (!r.buttons.empty()) {
    // The size is measured from the first button's corner, with 4 pixels added. If the first
    // starts at x = 2 and the furthest right edge is 50, the width is 48 + 4 = 52. The cap keeps
    // the size within a signed 16-bit range.
    const RECT& first = r.buttons.front().rect;
    int64_t maxW = 0, maxH = 0;
    for (const ButtonEntry& e : r.buttons) {
      maxW = std::max<int64_t>(maxW, static_cast<int64_t>(e.rect.right) - first.left);
      maxH = std::max<int64_t>(maxH, static_cast<int64_t>(e.rect.bottom) - first.top);
    }
    width = static_cast<int>(std::min<int64_t>(maxW + 4, 0x7FFF));
    height = static_cast<int>(std::min<int64_t>(maxH + 4, 0x7FFF));
  }
  if (outerWidth != nullptr && outerHeight != nullptr) {
    *outerWidth = width + 2 * GetSystemMetrics(kCxDlgFrame);
    *outerHeight = height + GetSystemMetrics(kCyCaption) + 2 * GetSystemMetrics(kCyDlgFrame);
  }
  HDC dc = GetDC(window);
  r.image = CreateCompatibleDC(dc);
  // Made compatible with the window's context, not with r.image: a new memory context holds a
  // one-bit bitmap, and a bitmap matching that would lose the colours.
  r.imageBitmap = CreateCompatibleBitmap(dc, width, height);
  ReleaseDC(window, dc);
  // The bitmap that came with the context is kept, because freeRecord must select it back before
  // deleting this one.
  r.savedBitmap = SelectObject(r.image, r.imageBitmap);
  RECT all{0, 0, width, height};
  FillRect(r.image, &all, GetSysColorBrush(COLOR_BTNFACE));
  r.imageWidth = width;
  // The box width picks the pattern: up to 24 gives 500, 25 to 32 gives 501, anything wider 502.
  r.patternId = width < 25 ? 500 : width < 33 ? 501 : 502;
  r.pattern = LoadBitmap(programModule(), MAKEINTRESOURCE(r.patternId));
  for (const ButtonEntry& e : r.buttons) drawButton(r.image, e, r.pattern);
  return 0;
}

// Frees the box image, the pattern, the pictures and the record.
void freeRecord(HWND window, ButtonBoxRecord* r) {
  // The image is still null when building stopped at an empty button list, so a half-built record
  // can be freed too.
  if (r->image != nullptr) {
    SelectObject(r->image, r->savedBitmap);
    DeleteObject(r->imageBitmap);
    DeleteDC(r->image);
  }
  if (r->pattern != nullptr) DeleteObject(r->pattern);
  for (ButtonEntry& e : r->buttons)
    if (e.picture != nullptr) DeleteObject(e.picture);
  // Cleared before the memory goes, so that messages arriving later find no record through
  // recordOf.
  SetWindowLongPtr(window, 0, 0);
  // The record was built by placement new in a block from RMM_AllocName, so its destructor is
  // called by hand before the block is returned.
  r->~ButtonBoxRecord();
  RMM_Free(r);
}

// The creation parameter is the configured box object passed by img_CreateButtonBox. Any -1 from
// here makes window creation fail, so img_CreateButtonBox gets a null window.
LRESULT onCreate(HWND window, const CREATESTRUCT* create) {
  void* object = create != nullptr ? create->lpCreateParams : nullptr;
  if (object == nullptr) return -1;
  // From the common heap; without memory the window is not made.
  void* block = RMM_AllocName(1, sizeof(ButtonBoxRecord), "buttonbox", __LINE__);
  if (block == nullptr) return -1;
  auto* r = new (block) ButtonBoxRecord;
  r->number = static_cast<int32_t>(CFG_GetButtonBoxProperty(object, 1));
  int32_t x = 0, y = 0, w = 0, h = 0;
  CFG_GetButtonBoxLoc(object, &r->location, &x, &y, &w, &h);
  // Stored before the window is moved or queried, because messages sent to it meanwhile look the
  // record up here.
  SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(r));
  const bool floating = r->location == 5;
  int outerW = 0, outerH = 0;
  const int32_t built = buildButtonBox(window, *r, object, floating ? &outerW : nullptr, floating ? &outerH : nullptr);
  if (built != 0) {
    freeRecord(window, r);
    return -1;
  }
  if (floating) {
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
      // A floating box cannot be resized or maximised from its system menu; separators left behind
      // by the removed items are then tidied up.
      for (UINT c : {SC_SIZE, SC_MAXIMIZE, SC_TASKLIST}) RemoveMenu(menu, c, MF_BYCOMMAND);
      COM_RemoveExtraSeparators(menu);
    }
    MoveWindow(window, x, y, outerW, outerH, FALSE);
  } else {
    MoveWindow(window, x, y, w, h, FALSE);
  }
  RECT strip{};
  // Must follow the move, since the strip is taken from the window's real size. Starting from an
  // empty rectangle the answer is a set of signed changes: a top box 30 high gives top = 30, a
  // bottom box bottom = -30, a floating box zeros. onDestroy passes the same values negated.
  SendMessage(window, kFrameMsg, 35, reinterpret_cast<LPARAM>(&strip));
  const int32_t deltas[4] = {strip.left, strip.top, strip.right, strip.bottom};
  img_AdjustClient(deltas);
  return built;
}

// The stored corner of a floating box in the window preferences.
MplPoint* storedCorner(WindowPrefs* prefs, int32_t number) {
  switch (number) {
    case 1:
      return &prefs->ribbonWindowLocation;
    case 2:
      return &prefs->toolWindowLocation;
    case 3:
      return &prefs->buttonBox3Location;
    default:
      // Other box numbers have no stored corner, and onDestroy then saves nothing.
      return nullptr;
  }
}

// Undoes onCreate: it saves what must survive the window, gives the strip back and frees the
// record last, because the strip query and the tip calls still need it. Without a record there is
// nothing to undo.
void onDestroy(HWND window) {
  ButtonBoxRecord* r = recordOf(window);
  if (r == nullptr) return;
  Boxes& b = boxes();
  if (r->number >= 1 && r->number <= 3) {
    Slot& slot = b.slots[r->number - 1];
    // The slot is cleared only if it still names this window, so a newer window in it is left
    // alone.
    if (slot.window == window) slot.window = nullptr;
    HWND frame = state().frame;
    if (frame == nullptr || !IsWindowVisible(frame)) slot.restore = 1;
  }
  if (r->location == 5) {
    RECT w{};
    GetWindowRect(window, &w);
    auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    if (prefs != nullptr) {
      // The preferences are changed in a copy and handed to CFG_SetDefaults, and only when the
      // corner really moved.
      WindowPrefs copy = *prefs;
      MplPoint* corner = storedCorner(&copy, r->number);
      if (corner != nullptr && (corner->x != w.left || corner->y != w.top)) {
        corner->x = w.left;
        corner->y = w.top;
        CFG_SetDefaults(CFG_GROUP_WINDOW, &copy, 0);
      }
    }
  }
  removeButtonTip(*r);
  stopButtonTipTimer(window, *r);
  RECT strip{};
  SendMessage(window, kFrameMsg, 35, reinterpret_cast<LPARAM>(&strip));
  const int32_t deltas[4] = {-strip.left, -strip.top, -strip.right, -strip.bottom};
  img_AdjustClient(deltas);
  freeRecord(window, r);
  COM_UI_Refresh(nullptr);
}

// Takes the box's strip off the rectangle.
void takeStrip(HWND window, const ButtonBoxRecord& r, RECT* rect) {
  // Uses the whole window rectangle, borders included. Given (0, 0, 800, 600), a top box 30 high
  // leaves (0, 30, 800, 600). Locations 1 to 4 are top, bottom, right and left; a floating box
  // takes nothing.
  RECT w{};
  GetWindowRect(window, &w);
  const LONG width = w.right - w.left, height = w.bottom - w.top;
  switch (r.location) {
    case 1:
      rect->top += height;
      break;
    case 2:
      rect->bottom -= height;
      break;
    case 3:
      rect->right -= width;
      break;
    case 4:
      rect->left += width;
      break;
    default:
      break;
  }
}

// The box keeps its own thickness and is stretched along the whole edge of the rectangle it is
// given. A floating box is not moved.
void dockButtonBox(HWND window, const RECT& rect) {
  const ButtonBoxRecord* r = recordOf(window);
  if (r == nullptr) return;
  RECT w{};
  GetWindowRect(window, &w);
  const LONG width = w.right - w.left, height = w.bottom - w.top;
  switch (r->location) {
    case 1:
      MoveWindow(window, rect.left, rect.top, rect.right - rect.left, height, TRUE);
      break;
    case 2:
      MoveWindow(window, rect.left, rect.bottom - height, rect.right - rect.left, height, TRUE);
      break;
    case 3:
      MoveWindow(window, rect.right - width, rect.top, width, rect.bottom - rect.top, TRUE);
      break;
    case 4:
      MoveWindow(window, rect.left, rect.top, width, rect.bottom - rect.top, TRUE);
      break;
    default:
      break;
  }
}

void refreshButtonBox(HWND window, ButtonBoxRecord& r) {
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    // A button held by the mouse shows what onHeldMove sets, so a refresh in the middle of a click
    // must not overwrite it.
    if (r.tipState == 4 && static_cast<int>(i) == r.current) continue;
    updateButton(window, static_cast<int>(i), r);
  }
  UpdateWindow(window);
}

void onButtonDown(HWND window, ButtonBoxRecord& r, int x, int y) {
  const int index = findButton(r, x, y);
  const uint32_t help = index >= 0
                            ? img_CommandToHelpId(static_cast<WPARAM>(r.buttons[static_cast<size_t>(index)].command))
                            : kNoButtonHelp;
  // The help query comes before the other tests, so it is made even between buttons or with the
  // frame disabled; a nonzero answer uses up the click.
  if (COM_CallHelpQuery(window, static_cast<int32_t>(help)) != 0) return;
  if (frameDisabled() || index < 0) return;
  ButtonEntry& e = r.buttons[static_cast<size_t>(index)];
  if (e.state == 0) {
    MessageBeep(MB_ICONHAND);
    return;
  }
  // Only a button that was up is marked as pressed by this click. One already in state 2 keeps
  // r.pressed at 0, so dragging off it does not raise it.
  if (e.state == 1) {
    e.state = 2;
    redrawButton(window, r, index, true);
    r.pressed = 1;
  }
  removeButtonTip(r);
  stopButtonTipTimer(window, r);
  r.lastTipTime = 0;
  // With the mouse captured, the box gets the release even outside its window; tipState 4 then
  // sends moves to onHeldMove instead of the hover handling.
  SetCapture(window);
  r.tipState = 4;
  r.current = index;
}

// Lets the held button follow the pointer: it rises when the pointer leaves and sinks again on
// return, painted at once each time.
void onHeldMove(HWND window, ButtonBoxRecord& r, int x, int y) {
  if (r.current < 0 || r.current >= static_cast<int>(r.buttons.size())) return;
  ButtonEntry& e = r.buttons[static_cast<size_t>(r.current)];
  const bool inside = x >= e.rect.left && x <= e.rect.right && y >= e.rect.top && y <= e.rect.bottom;
  if (!inside && r.pressed != 0 && e.state == 2) {
    e.state = 1;
    redrawButton(window, r, r.current, true);
  } else if (inside && e.state == 1) {
    e.state = 2;
    redrawButton(window, r, r.current, true);
  }
}

void onButtonUp(HWND window, ButtonBoxRecord& r, int x, int y) {
  ReleaseCapture();
  const int index = r.current;
  // The click counts only if the mouse is released over the button it went down on; elsewhere it
  // is dropped without a command.
  if (index >= 0 && index < static_cast<int>(r.buttons.size()) && findButton(r, x, y) == index) {
    const int32_t command = r.buttons[static_cast<size_t>(index)].command;
    // SendMessage returns after the command has run, so the updateButton that follows shows the
    // state the command left behind.
    SendMessage(COM_GetFrameWnd(), WM_COMMAND, static_cast<WPARAM>(command & 0xFFFF), 0);
    // The command may have destroyed the box.
    if (recordOf(window) == &r && index < static_cast<int>(r.buttons.size())) updateButton(window, index, r);
  }
  // Here &r is only compared as an address; the fields may be touched only if the window still
  // owns this record.
  if (recordOf(window) != &r) return;
  r.current = -1;
  r.tipState = 0;
  r.pressed = 0;
}

}  // namespace

// Both classes share one procedure and one structure, altered between the two calls. If the first
// registration fails the second is not tried.
bool registerButtonBoxClasses(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = IMG_ButtonBoxProc;
  c.cbWndExtra = 4 + 4;  // the record's pointer
  c.hInstance = instance;
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = kDockedClass;
  if (RegisterClass(&c) == 0) return false;
  c.cbWndExtra = 8 + 4;
  c.hIcon = LoadIcon(OEM_Instance(), "ImageIcon");
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  c.lpszClassName = kFloatingClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterButtonBoxClasses(HINSTANCE instance) {
  return registerButtonBoxClasses(instance) ? 1 : 0;
}

TARVEX_API int32_t img_GetButtonState(int32_t command) { return buttonState(command); }

// Returns -1 when the box is not configured, is out of range, is removed or its window cannot be
// made. It does not lay out the frame; code 31 of img_ButtonBoxMessage does that after calling it.
TARVEX_API int32_t img_CreateButtonBox(int32_t box) {
  void* object = findBoxObject(box);
  if (object == nullptr) return -1;
  // Must stand before the lookups in kBoxCommands and the slots, which are indexed by box - 1.
  if (box < 1 || box > 3) return -1;
  if (removed(kBoxCommands[box - 1])) return -1;
  int32_t location = 0, x = 0, y = 0, w = 0, h = 0;
  CFG_GetButtonBoxLoc(object, &location, &x, &y, &w, &h);
  State& s = state();
  HWND window = nullptr;
  if (location >= 1 && location <= 4) {
    // Created with no size; onCreate moves it to the configured place and size. The child ids run
    // from 3025 to 3027.
    window = CreateWindowEx(0, kDockedClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0, 0, 0, 0,
                            s.frame, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kFirstBoxId + box)), s.instance,
                            object);
  } else if (location == 5) {
    char title[kTitleSize] = {};
    if (const auto* t = reinterpret_cast<const char*>(CFG_GetButtonBoxProperty(object, 2))) {
      // Cuts the title to 23 bytes without splitting a UTF-8 character. If a three-byte character
      // fills bytes 21 to 23, n steps back from 23 over the continuation bytes to 21, and the
      // whole character is dropped.
      size_t n = strnlen(t, kTitleSize - 1);
      while (n > 0 && n < strlen(t) && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
      memcpy(title, t, n);
    }
    window = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kFloatingClass, title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                            WS_MINIMIZEBOX, x, y, w, h, s.frame, nullptr, s.instance, object);
  }
  if (window == nullptr) return -1;
  // Puts a docked box directly behind the MDI client in the stacking order, without moving or
  // activating it.
  if (location != 5 && s.mdiClient != nullptr)
    SetWindowPos(window, s.mdiClient, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  boxes().slots[box - 1].window = window;
  COM_UI_Refresh(nullptr);
  return 0;
}

// The status bar goes first, then the boxes by number, so a lower number gets the longer edge. In
// an 800 by 600 client without a status bar, a top box 30 high and then a left box 40 wide leave
// the box 570 high and the MDI client 760 by 570 at (40, 30).
TARVEX_API void img_LayoutToolWindows(HWND frame, HWND mdiClient) {
  if (frame == nullptr) return;
  RECT r{};
  GetClientRect(frame, &r);
  if (HWND bar = COM_GetStatusWnd()) SendMessage(bar, kFrameMsg, 35, reinterpret_cast<LPARAM>(&r));
  for (const Slot& slot : boxes().slots) {
    if (slot.window == nullptr) continue;
    // Docked before its strip is taken, so the box lies in exactly the space that the next one no
    // longer sees.
    dockButtonBox(slot.window, r);
    SendMessage(slot.window, kFrameMsg, 35, reinterpret_cast<LPARAM>(&r));
  }
  // Strips larger than the client area would give negative sizes, so width and height stop at
  // zero.
  if (mdiClient != nullptr)
    MoveWindow(mdiClient, r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top),
               TRUE);
}

// Returns 0 for success and -1 otherwise. Codes 33 and 35 pass the range check but have no case
// here, so they give -1 as well.
TARVEX_API int32_t img_ButtonBoxMessage(int32_t box, int32_t code) {
  if (box < 1 || box > 3 || code < 30 || code > 37) return -1;
  Slot& slot = boxes().slots[box - 1];
  State& s = state();
  switch (code) {
    case 30:
      if (slot.window == nullptr) return -1;
      SendMessage(slot.window, kFrameMsg, 30, 0);
      return 0;
    case 31: {
      bool destroyed = false;
      if (slot.window != nullptr) {
        DestroyWindow(slot.window);
        slot.window = nullptr;
        destroyed = true;
      }
      const int32_t created = img_CreateButtonBox(box);
      img_LayoutToolWindows(s.frame, s.mdiClient);
      // Closing the old window already counts as success, so 0 comes back even if no new box could
      // be made, for instance because its command is now removed.
      return destroyed || created == 0 ? 0 : -1;
    }
    case 32:
      if (slot.window == nullptr) return -1;
      DestroyWindow(slot.window);
      slot.window = nullptr;
      img_LayoutToolWindows(s.frame, s.mdiClient);
      return 0;
    case 34:
      return slot.restore != 0 || slot.window != nullptr ? 0 : -1;
    case 36:
    case 37:
      if (slot.window == nullptr) return -1;
      EnableWindow(slot.window, code == 36 ? TRUE : FALSE);
      return 0;
    default:
      return -1;
  }
}

TARVEX_API HWND img_ButtonBoxWindow(int32_t box) {
  return box >= 1 && box <= 3 ? boxes().slots[box - 1].window : nullptr;
}

TARVEX_API LRESULT IMG_ButtonBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonBoxRecord* r = recordOf(window);
  // The casts keep the sign: during capture the pointer may be left of or above the box, and
  // 0xFFFB must then read as -5, not 65531.
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  switch (message) {
    case WM_CREATE:
      return onCreate(window, reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_DESTROY:
      onDestroy(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (r != nullptr && r->image != nullptr)
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, r->image, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      // Returning 1 ends the cursor handling, so DefWindowProc does not set the class cursor.
      if (frameDisabled()) return 1;
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        return 1;
      }
      break;
    case WM_LBUTTONDOWN:
      if (r != nullptr) onButtonDown(window, *r, x, y);
      return 0;
    case WM_MOUSEMOVE:
      if (r == nullptr || frameDisabled()) return 0;
      if (r->tipState == 4) onHeldMove(window, *r, x, y);
      else hoverMove(window, *r, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (r != nullptr && r->tipState == 4) onButtonUp(window, *r, x, y);
      return 0;
    case WM_TIMER:
      if (r != nullptr && !frameDisabled() && wParam == kTipTimer) tipTick(window, *r);
      return 0;
    case WM_SYSCOMMAND:
      // While the frame is disabled, system commands such as closing or moving a floating box are
      // swallowed.
      if (frameDisabled()) return 0;
      break;
    case kFrameMsg:
      // With the frame disabled the rectangle comes back unchanged and no refresh takes place.
      if (frameDisabled() || r == nullptr) return 0;
      if (wParam == 35) {
        if (auto* rect = reinterpret_cast<RECT*>(lParam)) takeStrip(window, *r, rect);
        return 0;
      }
      // Any code other than 35 refreshes the buttons; img_ButtonBoxMessage sends 30 for this.
      refreshButtonBox(window, *r);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

}  // extern "C"
