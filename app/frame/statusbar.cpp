/* The status bar: a strip along the bottom of the frame's client area with
 * seven field windows (page, layer, coordinates, the three measurements
 * from the anchor, and the message field) and four page buttons. The
 * libraries reach it through the frame message's codes 50-57; the layer
 * field doubles as a progress bar. Field texts live in window properties,
 * the fonts in properties of the MDI client. */
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// img_ToggleStatusBar creates or destroys the one bar; its window procedure builds the fields on
// creation, lays them out on each size change and passes frame messages to barMessage. Incoming
// texts go through setFieldText, which stores them on the field and repaints it at once, and
// paintField draws from what is stored. The Bar object shared by these functions holds the window
// handles, the positions found by layoutBar and the texts set aside while progress is shown. The
// fonts are made on demand by img_StatusBarHeight, so that call has to come before texts are set.
constexpr const char* kBarClass = "Tarvex:StatusBarClass";
constexpr const char* kFieldClass = "Tarvex:StatusBarTextClass";
constexpr const char* kFontProp = "Status Bar Font";
constexpr const char* kFont2Prop = "Status Bar Font2";
constexpr const char* kKindProp = "Current Window Type";
constexpr const char* kTextProp = "Current Text";
constexpr const char* kTextFontProp = "Current Text Font";
constexpr const char* kStyleProp = "Current Text Style";
constexpr const char* kPercentProp = "Percent Complete";
constexpr int kBarId = 9424;
constexpr int kFieldId = 9428;
constexpr int kMessageFieldId = 9444;
constexpr uint32_t kBarHelp = 1008;
constexpr UINT kStyleLeft = 0x824;    // single line, vertically centred, left, no prefix
constexpr UINT kStyleCentre = 0x825;  // the same horizontally centred

// Field indices in creation order and their kinds.
enum Field { kPage, kLayer, kCoords, kDeltaX, kDeltaY, kDistance, kMessage, kFieldCount };
// The kind steers the field's behaviour: 1 and 3 are drawn centred, 3 and 4 accept an empty text,
// and 3 alone answers a click with the page dialog. It is stored on the window, since the field's
// procedure does not know its index.
constexpr int kFieldKinds[kFieldCount] = {3, 4, 1, 0, 0, 0, 0};
// The page buttons' pictures: first, previous, next, last.
constexpr int kPagePictures[4] = {2030, 2028, 2029, 2031};
// In the same order as kPagePictures: the index of the clicked button picks the target passed to
// img_PageGoto.
constexpr int32_t kPageWhere[4] = {-1, -2, -3, -4};

// State of the one bar. The x positions are written by layoutBar and read by the painting and the
// click test, so buttons and labels are drawn and hit where the last layout put them. The bitmaps
// are plain handles, deleted in destroyBar.
struct Bar {
  HWND window = nullptr;
  HWND fields[kFieldCount] = {};
  bool shown[kFieldCount] = {};
  int32_t anchorMode = 0;
  int pageX[4] = {};
  int labelX[3] = {};
  bool progress = false;
  // Texts to be put back when progress ends. They are filled by beginProgress and replaced by
  // texts that arrive in the meantime, so the latest text appears afterwards rather than the one
  // from before.
  std::optional<std::string> keptLayer, keptMessage;
  // Follows the last layerText call, inside or outside a progress run: true when it showed the
  // placeholder. endProgress picks the layer field's font by it.
  bool keptSecondFont = false;
  std::string placeholder, distanceLabel, deltaXLabel, deltaYLabel;
  HBITMAP pictures[4] = {};
  HBITMAP greyed[4] = {};
};

Bar& bar() {
  static Bar b;
  return b;
}

// Null while there is no MDI client or while img_StatusBarHeight has not made the font yet;
// callers have to allow for both.
HFONT fontProp(const char* name) {
  HWND client = state().mdiClient;
  return client != nullptr ? static_cast<HFONT>(GetProp(client, name)) : nullptr;
}

// A copy of the text cut to hold at most size - 1 bytes, never inside a
// UTF-8 character.
std::string cutText(const char* text, size_t size) {
  if (text == nullptr) return {};
  // The size counts the terminator and must be at least 1. With size 5 and the five bytes of
  // "abcé", the length found is 5, the cut starts at 4, byte 4 is the second half of the last
  // character, and the result is the three bytes "abc".
  size_t n = strnlen(text, size);
  if (n >= size) {
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(text, n);
}

std::string loadText(uint32_t id, size_t size) {
  std::string buffer(size, '\0');
  MSG_LoadString(id, buffer.data(), static_cast<int32_t>(size));
  // The string was made as long as the buffer; here it shrinks to the text actually loaded, so
  // that its size can be used for measuring.
  buffer.resize(strnlen(buffer.c_str(), size));
  return buffer;
}

// Returns a copy, so the block is locked only for the duration of the copy. A field without a text
// block gives an empty string. The length is bounded by kStatusTextSize, the size the block is
// allocated with.
std::string fieldText(HWND field) {
  std::string out;
  if (HGLOBAL block = GetProp(field, kTextProp)) {
    if (const char* p = static_cast<const char*>(GlobalLock(block))) {
      out.assign(p, strnlen(p, kStatusTextSize));
      GlobalUnlock(block);
    }
  }
  return out;
}

// The number is kept directly in the property's handle value. A missing property reads as 0, the
// kind shared by the measurement and message fields.
int fieldKind(HWND field) { return static_cast<int>(reinterpret_cast<uintptr_t>(GetProp(field, kKindProp))); }

void insideRect(HWND field, RECT* r, int by) {
  GetClientRect(field, r);
  r->left += by;
  r->top += by;
  r->right -= by;
  r->bottom -= by;
}

// Sets a field's text, font and format, and repaints it.
void setFieldText(HWND field, const char* text, bool secondFont) {
  if (field == nullptr) return;
  HFONT font = fontProp(secondFont ? kFont2Prop : kFontProp);
  // Without the normal font the field keeps the font it had. A missing second font is stored as
  // null on purpose, and paintField then makes a temporary small font.
  if (secondFont || font != nullptr) SetProp(field, kTextFontProp, font);
  HGLOBAL style = GetProp(field, kStyleProp);
  // The format block is made at the first text and reused afterwards; destroyField frees it.
  if (style == nullptr) {
    style = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    SetProp(field, kStyleProp, style);
  }
  const int kind = fieldKind(field);
  if (auto* p = static_cast<uint32_t*>(GlobalLock(style))) {
    *p = (kind == 1 || kind == 3) ? kStyleCentre : kStyleLeft;
    GlobalUnlock(style);
  }
  const bool empty = text == nullptr || text[0] == '\0';
  // Empty text is ignored except for the page and layer fields, where it becomes a space. The
  // other fields are therefore cleared by passing " ", as clearBar does. The font and format above
  // have been updated even when the text is ignored.
  if (empty && kind != 3 && kind != 4) return;
  const std::string value = empty ? std::string(" ") : cutText(text, kStatusTextSize);
  if (HGLOBAL block = GetProp(field, kTextProp)) {
    if (char* p = static_cast<char*>(GlobalLock(block))) {
      // This always fits: cutText leaves at most kStatusTextSize - 1 bytes, and the block has room
      // for the terminator as well.
      memcpy(p, value.c_str(), value.size() + 1);
      GlobalUnlock(block);
    }
  }
  RECT r{};
  insideRect(field, &r, 2);
  InvalidateRect(field, &r, TRUE);
  // Paints now instead of waiting for the message loop, so the text appears even while a long
  // operation keeps the loop from running.
  UpdateWindow(field);
}

void setPercent(HWND field, int32_t p) {
  if (field == nullptr) return;
  const int16_t narrow = static_cast<int16_t>(p);
  const int32_t value = narrow > 100 ? 100 : narrow;
  // Stored as the value plus one, so that 0 percent differs from a missing property, which reads
  // as null: 0 is kept as 1 and 100 as 101. paintField takes the one off again.
  SetProp(field, kPercentProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(value + 1)));
  // The background is erased only at 0, when a new bar starts; a larger value simply paints over
  // the shorter bar, without flicker.
  InvalidateRect(field, nullptr, value == 0 ? TRUE : FALSE);
  UpdateWindow(field);
}

// A greyed copy of a 16 x 16 page-button picture, embossed.
HBITMAP makeGreyBitmap(HDC reference, HBITMAP picture) {
  if (picture == nullptr) return nullptr;
  HDC source = CreateCompatibleDC(reference);
  HDC target = CreateCompatibleDC(reference);
  HBITMAP grey = CreateCompatibleBitmap(reference, 16, 16);
  HGDIOBJ oldSource = SelectObject(source, picture);
  HGDIOBJ oldTarget = SelectObject(target, grey);
  BitBlt(target, 0, 0, 16, 16, source, 0, 0, SRCCOPY);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) {
      const COLORREF c = GetPixel(target, x, y);
      // Pixels with some red or with strong green or blue become light grey and the others dark
      // grey: white turns light, while a dark blue of (0, 0, 128) turns dark.
      const bool light = GetRValue(c) != 0 || GetGValue(c) > 192 || GetBValue(c) > 192;
      SetPixel(target, x, y, light ? RGB(0xC0, 0xC0, 0xC0) : RGB(0x80, 0x80, 0x80));
    }
  // A light pixel whose upper left neighbour is dark turns white, which gives the dark shapes a
  // highlight at the lower right. Doing this in place is fine: dark pixels are never changed, and
  // a new white one counts as neither grey, so the effect does not spread.
  for (int x = 1; x < 16; ++x)
    for (int y = 1; y < 16; ++y)
      if (GetPixel(target, x, y) == RGB(0xC0, 0xC0, 0xC0) && GetPixel(target, x - 1, y - 1) == RGB(0x80, 0x80, 0x80))
        SetPixel(target, x, y, RGB(0xFF, 0xFF, 0xFF));
  // The bitmaps are taken out of the device contexts before these are deleted; the grey copy then
  // belongs to the caller.
  SelectObject(source, oldSource);
  SelectObject(target, oldTarget);
  DeleteDC(source);
  DeleteDC(target);
  return grey;
}

// Creates the fields with no size, since layoutBar gives them their places on the size message,
// and loads the button pictures with their grey copies. The kind is attached after creation, so a
// field cannot read it in its own WM_CREATE.
void createFields(HWND window) {
  Bar& b = bar();
  for (int i = 0; i < kFieldCount; ++i) {
    const int id = i == kMessage ? kMessageFieldId : kFieldId;
    b.fields[i] = CreateWindowEx(0, kFieldClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), state().instance, nullptr);
    if (b.fields[i] != nullptr)
      SetProp(b.fields[i], kKindProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(kFieldKinds[i])));
    b.shown[i] = false;
  }
  HDC dc = GetDC(window);
  for (int i = 0; i < 4; ++i) {
    b.pictures[i] = LoadBitmap(programModule(), MAKEINTRESOURCE(kPagePictures[i]));
    b.greyed[i] = makeGreyBitmap(dc, b.pictures[i]);
  }
  ReleaseDC(window, dc);
}

// Moves without repainting.
void place(HWND field, int x, int y, int w, int h) { MoveWindow(field, x, y, w, h, FALSE); }

// A field is hidden by giving it no size, not by a show command, so the next layout brings it back
// merely by placing it. The shown flag tells paintBar to leave out its label.
void hideField(int i) {
  Bar& b = bar();
  place(b.fields[i], 0, 0, 0, 0);
  b.shown[i] = false;
}

int textWidth(HDC dc, const std::string& text) {
  SIZE size{};
  // Measures the text in the form in which paintBar draws it, after drawnText.
  const std::string shown = drawnText(text);
  GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  return size.cx;
}

// Lays the fields out for a bar of cx by cy; stops at the first field that
// does not fit.
void layoutBar(HWND window, int cx, int cy) {
  Bar& b = bar();
  // A size message may come while there are no fields; there is nothing to place then.
  if (b.fields[kCoords] == nullptr && b.fields[kMessage] == nullptr) return;
  const int y = 1, h = cy - 2;
  const int right = cx - 5;
  int x = 0;
  if (right < 10) return;
  place(b.fields[kCoords], 10, y, 100, h);
  b.shown[kCoords] = true;
  x = 120;
  // From here on x is the left edge of the next group. The page group starts at 120 with two
  // buttons at 120 and 136, the page field from 152 to 182, and two more buttons at 184 and 200.
  // Since right is cx - 5, the bar must be at least 219 wide for it.
  if (right < x + 94) return;
  b.pageX[0] = x;
  b.pageX[1] = x + 16;
  place(b.fields[kPage], x + 32, y, 30, h);
  b.shown[kPage] = true;
  b.pageX[2] = x + 64;
  b.pageX[3] = x + 80;
  x += 104;
  // The layer field takes 224 to 354, so it needs a bar at least 359 wide.
  if (right < x + 130) return;
  place(b.fields[kLayer], x, y, 130, h);
  b.shown[kLayer] = true;
  x += 140;
  if (b.fields[kMessage] == nullptr) return;
  if (b.anchorMode == 0) {
    for (int i : {kDeltaX, kDeltaY, kDistance}) hideField(i);
  } else {
    x += 10;
    HDC dc = GetDC(window);
    const std::string* labels[3] = {&b.deltaXLabel, &b.deltaYLabel, &b.distanceLabel};
    const int order[3] = {kDeltaX, kDeltaY, kDistance};
    int v = x, width = 0;
    for (int k = 0; k < 3; ++k) {
      b.labelX[k] = x;
      v = x + textWidth(dc, *labels[k]);
      width = 40;
      // A measurement field is 40 wide, or less near the right end. With right at 600 and v at 570
      // the width becomes 600 - 570 - 10 = 20, the smallest accepted. One pixel further and this
      // field, the later ones and the message field are hidden.
      if (v + 40 > right) width = right - v - 10;
      if (width < 20) {
        ReleaseDC(window, dc);
        hideField(kMessage);
        for (int j = k; j < 3; ++j) hideField(order[j]);
        return;
      }
      place(b.fields[order[k]], v, y, width, h);
      b.shown[order[k]] = true;
      x = v + width + 20;
    }
    ReleaseDC(window, dc);
    x = v + width + 10;
  }
  // The message field is 800 wide and set near the right end if that leaves the earlier fields
  // free; otherwise it takes what is left, at least 20. Without measurements x is 364: a bar 1000
  // wide has right at 995, and 995 - 800 = 195 is too far left, so the field gets 364 to 995.
  if (right - 800 >= x) {
    place(b.fields[kMessage], cx - 815, y, 800, h);
    b.shown[kMessage] = true;
  } else if (right >= x && right - x >= 20) {
    place(b.fields[kMessage], x, y, right - x, h);
    b.shown[kMessage] = true;
  } else {
    hideField(kMessage);
  }
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// The current page of the active document window, or null.
void* activePage() {
  // Null both when no document window is active and when the window has no current page, so
  // callers need a single test.
  void* window = COM_GetActiveDocwin();
  return window != nullptr ? tarvex::docGet<PROP_CURRENT_PAGE>(window) : nullptr;
}

void drawPageButtons(HDC dc) {
  Bar& b = bar();
  void* page = activePage();
  // A page without a parent has no siblings to go to, so all four buttons are grey. Otherwise the
  // first two depend on a previous sibling and the last two on a next one, which greys the first
  // pair on the first page and the second pair on the last.
  const bool hasParent = page != nullptr && OBJ_GetParent(page) != nullptr;
  const bool back = hasParent && OBJ_GetPrevSibling(page) != nullptr;
  const bool forward = hasParent && OBJ_GetNextSibling(page) != nullptr;
  HDC memory = CreateCompatibleDC(dc);
  for (int i = 0; i < 4; ++i) {
    const bool enabled = i < 2 ? back : forward;
    HBITMAP picture = enabled ? b.pictures[i] : b.greyed[i];
    if (picture == nullptr) continue;
    HGDIOBJ old = SelectObject(memory, picture);
    // Only 14 of the 16 columns are copied, starting at column 2, which leaves a gap between
    // buttons spaced 16 apart.
    BitBlt(dc, b.pageX[i], 2, 14, 16, memory, 2, 0, SRCCOPY);
    SelectObject(memory, old);
  }
  DeleteDC(memory);
}

// Draws straight onto the bar, without waiting for a paint message; called when the page text
// changes or the bar is cleared.
void redrawPageButtons() {
  Bar& b = bar();
  if (b.window == nullptr) return;
  HDC dc = GetDC(b.window);
  drawPageButtons(dc);
  ReleaseDC(b.window, dc);
}

void paintBar(HWND window) {
  Bar& b = bar();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (b.fields[kCoords] != nullptr) {
    SetBkMode(dc, TRANSPARENT);
    HFONT font = fontProp(kFontProp);
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    if (b.anchorMode != 0) {
      const std::string* labels[3] = {&b.deltaXLabel, &b.deltaYLabel, &b.distanceLabel};
      const int order[3] = {kDeltaX, kDeltaY, kDistance};
      for (int k = 0; k < 3; ++k) {
        if (!b.shown[order[k]]) continue;
        RECT r{};
        GetClientRect(window, &r);
        r.left = b.labelX[k];
        r.top += 4;
        r.bottom -= 4;
        const UINT format = DT_SINGLELINE | DT_VCENTER | 0x0800;  // no prefix processing
        const std::string label = drawnText(*labels[k]);
        // The first call only measures and shrinks the rectangle to the text. Its width is kept,
        // but top and bottom are then set back to the bar's height less 4 on each side, so that
        // the label is centred vertically when drawn.
        DrawText(dc, label.c_str(), -1, &r, format | DT_CALCRECT);
        RECT full{};
        GetClientRect(window, &full);
        r.top = full.top + 4;
        r.bottom = full.bottom - 4;
        DrawText(dc, label.c_str(), -1, &r, format);
      }
    } else {
      for (int i : {kDeltaX, kDeltaY, kDistance}) hideField(i);
    }
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    drawPageButtons(dc);
  }
  EndPaint(window, &ps);
}

void clearBar() {
  Bar& b = bar();
  // A space, not an empty string, because setFieldText ignores empty text for most kinds of field.
  for (int i : {kPage, kCoords, kDeltaX, kDeltaY, kDistance}) setFieldText(b.fields[i], " ", false);
  setFieldText(b.fields[kLayer], b.placeholder.c_str(), true);
  setFieldText(b.fields[kMessage], " ", false);
  COM_StatusToolInfo(COM_FREE_MESSAGE_ID);
  redrawPageButtons();
}

// Shows the cursor's offset and the distances from the anchor; a null record is ignored. The
// measurement fields receive their texts even while hidden, so they are current when they appear.
void cursorReadout(HWND window, const StatusCursorRecord* r) {
  Bar& b = bar();
  if (b.fields[kCoords] == nullptr || r == nullptr) return;
  // Setting or dropping the anchor shows or hides three fields and moves the message field, so the
  // layout is redone, but only when the mode changes and not on each cursor move.
  if (r->anchorSet != b.anchorMode) {
    b.anchorMode = r->anchorSet;
    RECT c{};
    GetClientRect(window, &c);
    layoutBar(window, c.right + 1, c.bottom + 1);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
  const int decimals = r->kind == 0 ? 2 : 0;
  auto text = [decimals](float v) {
    char buffer[10] = {};
    QEL_OS_ftoa(buffer, sizeof buffer, static_cast<double>(v), decimals);
    return std::string(buffer);
  };
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  // The separator comes from the session preferences, so a list separator of ";" gives "(12;3)"; a
  // comma serves when there are no session preferences.
  const std::string separator =
      session != nullptr ? cutText(session->listSeparator, sizeof session->listSeparator) : ",";
  const std::string coords = "(" + text(r->dx) + separator + text(r->dy) + ")";
  setFieldText(b.fields[kCoords], coords.c_str(), false);
  setFieldText(b.fields[kDeltaX], text(r->anchorDx).c_str(), false);
  setFieldText(b.fields[kDeltaY], text(r->anchorDy).c_str(), false);
  setFieldText(b.fields[kDistance], text(r->anchorDistance).c_str(), false);
}

void layerText(const char* text) {
  Bar& b = bar();
  if (b.fields[kLayer] == nullptr) return;
  // A null, empty or single-space name means there is no layer name, and the placeholder is shown
  // in the second font instead.
  const bool named = text != nullptr && text[0] != '\0' && strcmp(text, " ") != 0;
  if (named) {
    // While progress runs, the layer field is the progress bar, so the text is only kept and
    // endProgress shows it.
    if (!b.progress) setFieldText(b.fields[kLayer], text, false);
    else b.keptLayer = cutText(text, kStatusTextSize);
    b.keptSecondFont = false;
  } else {
    if (!b.progress) setFieldText(b.fields[kLayer], b.placeholder.c_str(), true);
    else b.keptLayer = b.placeholder;
    b.keptSecondFont = true;
  }
}

// Turns the layer field into a progress bar and puts the caption in the message field. A second
// call during a run only changes the caption, and a null caption then leaves it alone; the texts
// are not saved again, or the first caption would be kept as the message.
void beginProgress(const char* caption) {
  Bar& b = bar();
  if (b.fields[kLayer] == nullptr) return;
  if (!b.progress) {
    // Set before setPercent, which repaints at once: paintField draws the bar only while this flag
    // is on.
    b.progress = true;
    b.keptLayer = fieldText(b.fields[kLayer]);
    if (b.fields[kMessage] != nullptr) b.keptMessage = fieldText(b.fields[kMessage]);
    setFieldText(b.fields[kMessage], caption, false);
    setPercent(b.fields[kLayer], 0);
  } else if (caption != nullptr) {
    setFieldText(b.fields[kMessage], caption, false);
  }
}

void endProgress() {
  Bar& b = bar();
  // Drawn while the flag is still on, so the full bar is seen before the text returns.
  setPercent(b.fields[kLayer], 100);
  if (!b.progress) return;
  // Cleared before the texts are put back, because setFieldText repaints at once and paintField
  // would otherwise draw the bar again.
  b.progress = false;
  SetProp(b.fields[kLayer], kPercentProp, nullptr);
  if (b.keptLayer) setFieldText(b.fields[kLayer], b.keptLayer->c_str(), b.keptSecondFont);
  if (b.keptMessage) setFieldText(b.fields[kMessage], b.keptMessage->c_str(), false);
  b.keptLayer.reset();
  b.keptMessage.reset();
}

void deleteFonts() {
  HWND client = state().mdiClient;
  if (client == nullptr) return;
  for (const char* name : {kFontProp, kFont2Prop}) {
    // Removing the property along with the font makes the next img_StatusBarHeight create a new
    // one. The fields still hold the old handles afterwards, so unless they are going away too,
    // they must be given new ones, as recreateFonts does.
    if (HANDLE font = RemoveProp(client, name)) DeleteObject(font);
  }
}

LRESULT barMessage(HWND window, WPARAM code, LPARAM lParam) {
  Bar& b = bar();
  switch (code) {
    // Takes the bar's strip off the bottom of the rectangle passed in: with a bottom of 600 and a
    // height of 30, the bar goes to 570 and the caller gets back a rectangle ending at 570 for
    // whatever is laid out next.
    case 35: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr) return 0;
      const int h = img_StatusBarHeight();
      MoveWindow(window, 0, r->bottom - h, r->right, h, TRUE);
      r->bottom -= h;
      return 0;
    }
    case 50:
      cursorReadout(window, reinterpret_cast<const StatusCursorRecord*>(lParam));
      return 0;
    case 51:
      if (b.fields[kMessage] == nullptr) return 0;
      if (!b.progress) setFieldText(b.fields[kMessage], reinterpret_cast<const char*>(lParam), false);
      else {
        const char* text = reinterpret_cast<const char*>(lParam);
        // During progress the message field shows the caption, so a new message is kept for
        // endProgress. A null becomes a space, which clears the field later instead of being
        // ignored as empty.
        b.keptMessage = cutText(text != nullptr ? text : " ", kStatusTextSize);
      }
      return 0;
    case 52:
      clearBar();
      return 0;
    case 53:
      if (b.fields[kPage] == nullptr) return 0;
      setFieldText(b.fields[kPage], reinterpret_cast<const char*>(lParam), false);
      redrawPageButtons();
      return 0;
    case 54:
      layerText(reinterpret_cast<const char*>(lParam));
      return 0;
    case 55:
      beginProgress(reinterpret_cast<const char*>(lParam));
      return 0;
    case 56:
      setPercent(b.fields[kLayer], static_cast<int32_t>(lParam));
      return 0;
    case 57:
      endProgress();
      return 0;
    default:
      return DefWindowProc(window, kFrameMsg, code, lParam);
  }
}

void onBarClick(HWND window, int x) {
  // In help mode the click asks for help on the bar and must not turn the page as well. Clicks are
  // also ignored while the frame is disabled, as it is under a modal dialog.
  if (COM_CallHelpQuery(window, kBarHelp) != 0) return;
  if (!IsWindowEnabled(state().frame)) return;
  void* active = COM_GetActiveDocwin();
  if (active == nullptr) return;
  // Each button answers from its x to x + 14: with buttons at 120 and 136, a click at 134 hits the
  // first and one at 135 hits neither.
  for (int i = 0; i < 4; ++i)
    if (x >= bar().pageX[i] && x <= bar().pageX[i] + 14) {
      img_PageGoto(active, nullptr, kPageWhere[i], -6);
      return;
    }
}

void recreateFonts(HWND window) {
  Bar& b = bar();
  // Found out before the fonts are deleted, since afterwards the handles can no longer be compared
  // with the client's properties.
  const bool layerSecond = b.fields[kLayer] != nullptr && GetProp(b.fields[kLayer], kTextFontProp) != nullptr &&
                           GetProp(b.fields[kLayer], kTextFontProp) == fontProp(kFont2Prop);
  deleteFonts();
  // Called for its side effect: it makes the fonts anew now that their properties are gone. The
  // height itself is not needed here.
  img_StatusBarHeight();
  for (int i = 0; i < kFieldCount; ++i)
    if (b.fields[i] != nullptr)
      SetProp(b.fields[i], kTextFontProp, fontProp(i == kLayer && layerSecond ? kFont2Prop : kFontProp));
  (void)window;
  // The new font may change the bar's height, so the tool windows are laid out again.
  img_LayoutToolWindows(state().frame, state().mdiClient);
}

// The field's paint: a sunken outline, then the progress or the text.
void paintField(HWND field) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(field, &ps);
  RECT c{};
  GetClientRect(field, &c);
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HPEN white = CreatePen(PS_SOLID, 2, RGB(0xFF, 0xFF, 0xFF));
  HGDIOBJ oldPen = SelectObject(dc, grey);
  MoveToEx(dc, c.left, c.bottom - 1, nullptr);
  LineTo(dc, c.left, c.top);
  LineTo(dc, c.right - 1, c.top);
  SelectObject(dc, white);
  LineTo(dc, c.right - 1, c.bottom - 1);
  LineTo(dc, c.left, c.bottom - 1);
  // The old pen goes back in first, because a pen must not be deleted while it is selected.
  SelectObject(dc, oldPen);
  DeleteObject(grey);
  DeleteObject(white);
  const intptr_t percent = reinterpret_cast<intptr_t>(GetProp(field, kPercentProp));
  // The property alone is not enough: only during a progress run does a percentage replace the
  // text.
  if (bar().progress && percent != 0) {
    RECT r = c;
    r.left += 2;
    r.top += 2;
    r.right -= 3;
    r.bottom -= 3;
    // Takes off the one added by setPercent. The layer field is 130 wide, which leaves 125 inside
    // the outline; 50 percent is stored as 51 and gives 125 * 50 / 100 = 62 pixels.
    r.right = r.left + (r.right - r.left) * static_cast<LONG>(percent - 1) / 100;
    FillRect(dc, &r, GetSysColorBrush(COLOR_ACTIVECAPTION));
  } else {
    const std::string text = fieldText(field);
    if (!text.empty()) {
      RECT r{};
      insideRect(field, &r, 3);
      SetBkMode(dc, TRANSPARENT);
      HFONT font = static_cast<HFONT>(GetProp(field, kTextFontProp));
      HFONT temporary = nullptr;
      // With no font on the field, one at six tenths of the current text height is made for this
      // paint only and deleted below, after the old font has been selected again.
      if (font == nullptr) {
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        LOGFONT lf{};
        lf.lfHeight = tm.tmHeight * 6 / 10;
        temporary = CreateFontIndirect(&lf);
        font = temporary;
      }
      HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
      UINT format = kStyleLeft;
      if (HGLOBAL style = GetProp(field, kStyleProp)) {
        if (auto* p = static_cast<const uint32_t*>(GlobalLock(style))) {
          format = *p;
          GlobalUnlock(style);
        }
      }
      DrawText(dc, drawnText(text).c_str(), -1, &r, format);
      if (oldFont != nullptr) SelectObject(dc, oldFont);
      if (temporary != nullptr) DeleteObject(temporary);
    }
  }
  EndPaint(field, &ps);
}

// Frees the text and format blocks, which belong to the field. The font is only detached: it
// belongs to the MDI client's property and may be in use by other fields.
void destroyField(HWND field) {
  RemoveProp(field, kTextFontProp);
  if (HGLOBAL block = RemoveProp(field, kTextProp)) GlobalFree(block);
  if (HGLOBAL block = RemoveProp(field, kStyleProp)) GlobalFree(block);
  RemoveProp(field, kPercentProp);
  RemoveProp(field, kKindProp);
}

void destroyBar() {
  Bar& b = bar();
  deleteFonts();
  for (int i = 0; i < 4; ++i) {
    if (b.pictures[i] != nullptr) DeleteObject(b.pictures[i]);
    if (b.greyed[i] != nullptr) DeleteObject(b.greyed[i]);
    b.pictures[i] = b.greyed[i] = nullptr;
  }
  // Only the handles are forgotten; as child windows the fields get their own WM_DESTROY and free
  // their properties there.
  for (HWND& f : b.fields) f = nullptr;
  b.progress = false;
  b.keptLayer.reset();
  b.keptMessage.reset();
  // A null window is how img_ToggleStatusBar knows that the next call has to create a bar.
  b.window = nullptr;
}

// A font from "face, size, style"; null when the description gives none.
HFONT fontFromDescription(HDC dc, const char* description) {
  std::string text = cutText(description, 129);
  if (text.empty()) return nullptr;
  LOGFONT lf{};
  lf.lfPitchAndFamily = 0x22;
  lf.lfCharSet = 0;
  const size_t first = text.find(',');
  std::string face = text.substr(0, first);
  while (!face.empty() && static_cast<unsigned char>(face.back()) <= ' ') face.pop_back();
  // The face name field holds 32 bytes with its terminator, so a longer name is cut to fit the
  // copy below.
  face = cutText(face.c_str(), 32);
  memcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
  if (first != std::string::npos) {
    const std::string rest = text.substr(first + 1);
    const int64_t size = QEL_OS_atoi(rest.c_str());
    // Turns points into pixels; the negative sign asks for a character height rather than a cell
    // height. "Arial,12,Bold" at 96 dots per inch gives 12 * 96 / -72 = -16, and the b in the
    // style gives weight 700. Without a size the height stays 0, the default.
    lf.lfHeight = static_cast<LONG>(size * GetDeviceCaps(dc, LOGPIXELSY) / -72);
    const size_t second = rest.find(',');
    if (second != std::string::npos) {
      std::string style = rest.substr(second + 1);
      for (char& ch : style) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      lf.lfWeight = style.find('b') != std::string::npos ? 700 : 400;
    }
  }
  return CreateFontIndirect(&lf);
}

}  // namespace

void resetStatusBar() {
  Bar& b = bar();
  b = Bar{};
}

HWND statusField(int index) { return index >= 0 && index < kFieldCount ? bar().fields[index] : nullptr; }

bool statusFieldShown(int index) { return index >= 0 && index < kFieldCount && bar().shown[index]; }

int statusPageButtonX(int index) { return index >= 0 && index < 4 ? bar().pageX[index] : 0; }

// Both classes use the same settings and differ only in name and procedure, so one record is
// changed and registered twice. False from either makes img_RegisterClasses fail.
bool registerStatusBarClasses(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = IMG_StatusProc;
  c.hInstance = instance;
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = kBarClass;
  if (RegisterClass(&c) == 0) return false;
  c.lpfnWndProc = IMG_StatusTextProc;
  c.lpszClassName = kFieldClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

// Returns the height the bar needs and, as a side effect, makes the two fonts when the client has
// none. An existing font is reused, so repeated calls only measure. The height is the text height
// plus 10, at least 18: a text height of 20 gives 30.
TARVEX_API int32_t img_StatusBarHeight(void) {
  HWND client = state().mdiClient;
  HDC dc = GetDC(client);
  if (client != nullptr && GetProp(client, kFontProp) == nullptr) {
    const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    // The font described in the preferences comes first; if there is none or it cannot be made,
    // the system is asked for one.
    HFONT font = system != nullptr ? fontFromDescription(dc, system->statusBarFont) : nullptr;
    LOGFONT lf{};
    bool described = false;
    if (font != nullptr) {
      GetObject(font, sizeof lf, &lf);
      described = true;
    } else if (SystemParametersInfo(31, sizeof lf, &lf, 0)) {
      font = CreateFontIndirect(&lf);
      described = font != nullptr;
    }
    if (font != nullptr) {
      SetProp(client, kFontProp, font);
      if (described) {
        // The second font is the same face made light and italic; it marks the placeholder in the
        // layer field.
        lf.lfWeight = 300;
        lf.lfItalic = 1;
        if (HFONT second = CreateFontIndirect(&lf)) SetProp(client, kFont2Prop, second);
      }
    }
  }
  HFONT font = client != nullptr ? static_cast<HFONT>(GetProp(client, kFontProp)) : nullptr;
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(client, dc);
  return std::max<int32_t>(18, tm.tmHeight + 10);
}

// Shows the bar if it is hidden and removes it if it is shown. The height is taken first, because
// destroying the bar deletes the fonts it is measured with.
TARVEX_API int32_t img_ToggleStatusBar(HWND frame, HWND mdiClient) {
  Bar& b = bar();
  const int32_t h = img_StatusBarHeight();
  RECT client{};
  GetClientRect(frame, &client);
  // Loaded before the window is created: WM_CREATE carries these four texts over into the fresh
  // state, and clearBar needs the placeholder.
  b.placeholder = loadText(MSG_STATUS_NO_LAYER, 40);
  b.distanceLabel = loadText(MSG_STATUS_DISTANCE_LABEL, 40);
  b.deltaXLabel = loadText(MSG_STATUS_DX_LABEL, 20);
  b.deltaYLabel = loadText(MSG_STATUS_DY_LABEL, 20);
  HWND activeMdi =
      mdiClient != nullptr ? reinterpret_cast<HWND>(SendMessage(mdiClient, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  if (b.window != nullptr) {
    DestroyWindow(b.window);
    COM_SetStatusWnd(nullptr);
    // The client's bottom edge moves down by the bar's height when the bar goes, and up by the
    // same amount when it comes.
    const int32_t deltas[4] = {0, 0, 0, h};
    img_AdjustClient(deltas);
  } else {
    const int32_t deltas[4] = {0, 0, 0, -h};
    img_AdjustClient(deltas);
    HWND window = CreateWindowEx(0, kBarClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0,
                                 client.bottom - h, client.right, h, frame,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kBarId)), state().instance, nullptr);
    if (window != nullptr) {
      // Below the MDI client in the order of the frame's children: the
      // client stays the frame's first child window.
      if (mdiClient != nullptr) SetWindowPos(window, mdiClient, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      UpdateWindow(window);
      COM_SetStatusWnd(window);
      // Run only after the window exists, since it writes into the fields made in WM_CREATE.
      clearBar();
      if (activeMdi != nullptr) COM_QueryToolInfo();
    }
  }
  img_LayoutToolWindows(frame, mdiClient);
  COM_UI_Refresh(nullptr);
  return 0;
}

TARVEX_API LRESULT IMG_StatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // A fresh state; the label texts were loaded for this bar.
      Bar& b = bar();
      // Everything else starts from its default, so no position, flag or kept text of an earlier
      // bar survives.
      Bar fresh;
      fresh.placeholder = b.placeholder;
      fresh.distanceLabel = b.distanceLabel;
      fresh.deltaXLabel = b.deltaXLabel;
      fresh.deltaYLabel = b.deltaYLabel;
      b = fresh;
      b.window = window;
      createFields(window);
      return 0;
    }
    case WM_DESTROY:
      destroyBar();
      return 0;
    case WM_SIZE:
      layoutBar(window, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT:
      paintBar(window);
      return 0;
    case WM_LBUTTONDOWN:
      // The cast keeps the sign of the coordinate, which may be negative.
      onBarClick(window, static_cast<int16_t>(LOWORD(lParam)));
      return 0;
    case WM_WININICHANGE:
      recreateFonts(window);
      return 0;
    case WM_SETCURSOR:
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        // Returning 1 stops the default handling, which would put the arrow back over the help
        // cursor.
        return 1;
      }
      break;
    case kFrameMsg:
      return barMessage(window, wParam, lParam);
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TARVEX_API LRESULT IMG_StatusTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Zeroed, so the field starts with an empty text. The size is the limit on which
      // setFieldText and fieldText rely; destroyField frees the block.
      SetProp(window, kTextProp, GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, kStatusTextSize));
      return 0;
    case WM_DESTROY:
      destroyField(window);
      return 0;
    case WM_PAINT:
      paintField(window);
      return 0;
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(state().frame) || COM_GetHelpMode() == 1) return 0;
      // A click on the page field of an active document window opens the
      // page-selection dialog.
      if (fieldKind(window) == kFieldKinds[kPage]) {
        if (void* active = COM_GetActiveDocwin()) img_ShowGoToPage(active);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TARVEX_API HWND img_StatusField(int32_t index) { return statusField(index); }

TARVEX_API int32_t img_StatusFieldShown(int32_t index) { return statusFieldShown(index) ? 1 : 0; }

// Copies a field's stored text and returns its length in bytes without the terminator, or -1 for a
// bad index, a missing field or an unusable buffer. The text is cut between characters: with size
// 4, "Layer" gives "Lay" and 3. During progress this is the stored text, not the percentage.
TARVEX_API int32_t img_StatusFieldText(int32_t index, char* out, int32_t size) {
  HWND field = statusField(index);
  if (field == nullptr || out == nullptr || size <= 0) return -1;
  const std::string text = cutText(fieldText(field).c_str(), static_cast<size_t>(size));
  memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size());
}

}  // extern "C"
