/* cmdbench's window: the main window with its two lists and splitter, the
 * status bar with its help text and clock, and the menu. Every menu command
 * but Exit, About and Clear runs on a conversation of its own (commands.cpp);
 * what it wrote into the bench's lines is then shown in the lists. */
#include "window.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "commands.h"
#include "tarvexplat/controls.h"

namespace cmdbench {

namespace {

// Builds the window from three classes: the main window owns two list boxes and a status bar, and
// the bar owns a help field and a clock field. A menu choice goes through mainProc to runMenu,
// which adds lines to the bench's vectors; showLines then copies the lines not yet shown into the
// lists. The main window keeps its state behind its user data pointer, while the bar and its
// fields keep theirs in window properties. startWindow must succeed before runWindow is called,
// and destroying the window stops the bench and ends the message loop.
constexpr const char* kStatusClass = "IMG_StatusBarClass(PDM)";
constexpr const char* kStatusTextClass = "IMG_StatusBarTextClass(PDM)";
// This property sits on the main window, the help and clock handles on the status bar, and the
// text and style blocks on each field.
constexpr const char* kStatusProp = "Status Window Handle";
constexpr const char* kHelpProp = "Status Window Text Handle";
constexpr const char* kClockProp = "Status Window Clock Handle";
constexpr const char* kTextProp = "Current Text";
constexpr const char* kStyleProp = "Current Text Style";
// The size of a field's text block, including the terminating zero.
constexpr size_t kTextBytes = 1024;
constexpr UINT_PTR kClockTimer = 24;
// Left-aligned, vertically centred, one line, no prefix; the clock centred.
constexpr DWORD kTextStyle = 2084;
// The same flags as kTextStyle with centring (1) added.
constexpr DWORD kClockStyle = 2085;
constexpr int kLogId = 1, kAdviseId = 2;

// The window's own state beside the bench: the lists and the splitter drag.
struct WindowState {
  // Borrowed from startWindow's caller; it has to outlive the window, since WM_DESTROY still calls
  // stop on it.
  Bench* bench = nullptr;
  HWND log = nullptr;
  HWND advise = nullptr;
  // How many of the bench's log lines the list already holds; adviseShown does the same for the
  // other list.
  size_t logShown = 0;
  size_t adviseShown = 0;
  bool dragging = false;
  // Where the splitter line is drawn at the moment, which is needed to erase it at the same place.
  int lineX = 0;
};

// Null until WM_CREATE has stored the state and again once WM_DESTROY has cleared it, so callers
// have to check.
WindowState* stateOf(HWND window) { return reinterpret_cast<WindowState*>(GetWindowLongPtr(window, GWLP_USERDATA)); }

// The coordinate is read as signed because a captured mouse can move left of the window: 0xFFFB
// means -5, not 65531.
int signedX(LPARAM l) { return static_cast<short>(LOWORD(l)); }

// The height of the window's text, and of the status bar (1.75 times that
// of an Arial font at nine tenths of it).
int textHeight(HWND window) {
  HDC dc = GetDC(window);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  ReleaseDC(window, dc);
  // Falls back to 16 when no usable height was measured, so that sizes worked out from it are not
  // zero.
  return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 16;
}

// Creates a new font on every call, and the caller must delete it. A text height of 16 gives a
// font height of 14.
HFONT statusFont(HWND window) {
  return CreateFont(textHeight(window) * 9 / 10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

int statusHeight(HWND window) {
  HFONT font = statusFont(window);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The font must be out of the device context before it can be deleted below.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  DeleteObject(font);
  // Rounded up: a height of 14, also the fallback, gives 24.5 and so a bar of 25 pixels.
  return static_cast<int>(ceil(1.75 * static_cast<double>(tm.tmHeight > 0 ? tm.tmHeight : 14)));
}

// ---- the status bar's text fields ----

void setFieldText(HWND field, const char* text) {
  // An empty text is ignored and the field keeps what it shows, so a field cannot be cleared this
  // way.
  if (text == nullptr || text[0] == '\0') return;
  HGLOBAL block = GetProp(field, kTextProp);
  if (block == nullptr) return;
  auto* buffer = static_cast<char*>(GlobalLock(block));
  if (buffer == nullptr) return;
  strncpy(buffer, text, kTextBytes - 1);
  // strncpy writes no terminator when the text fills the whole count, so the last byte is set
  // here. Longer texts are cut to 1023 characters.
  buffer[kTextBytes - 1] = '\0';
  GlobalUnlock(block);
  // The background is erased as well; the text is drawn transparently and would otherwise lie over
  // the old one.
  InvalidateRect(field, nullptr, TRUE);
}

// The style block is made on first use, reused afterwards and freed when the field is destroyed.
// No repaint is asked for, so a new style shows the next time the field is painted.
void setFieldStyle(HWND field, DWORD style) {
  HGLOBAL block = GetProp(field, kStyleProp);
  if (block == nullptr) {
    block = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    if (block == nullptr) return;
    SetProp(field, kStyleProp, block);
  }
  if (auto* p = static_cast<DWORD*>(GlobalLock(block))) {
    *p = style;
    GlobalUnlock(block);
  }
}

DWORD fieldStyle(HWND field) {
  // What a field without a style block uses; the help field is one, as only the clock is sent a
  // style.
  DWORD style = kTextStyle;
  if (HGLOBAL block = GetProp(field, kStyleProp))
    if (auto* p = static_cast<DWORD*>(GlobalLock(block))) {
      style = *p;
      GlobalUnlock(block);
    }
  return style;
}

void paintField(HWND field) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(field, &ps);
  RECT r{};
  GetClientRect(field, &r);
  HPEN grey = CreatePen(PS_SOLID, 3, RGB(0x80, 0x80, 0x80));
  HPEN white = CreatePen(PS_SOLID, 3, RGB(0xFF, 0xFF, 0xFF));
  // Keeps the context's own pen. The pen handed back when white is selected is grey, so that
  // result is not stored; the original goes back before both pens are deleted.
  HGDIOBJ old = SelectObject(dc, grey);
  // Grey along the left and top, then white along the right and bottom, which makes the field look
  // sunken.
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, white);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(grey);
  DeleteObject(white);
  if (HGLOBAL block = GetProp(field, kTextProp)) {
    if (const auto* text = static_cast<const char*>(GlobalLock(block))) {
      HFONT font = statusFont(GetParent(field));
      HGDIOBJ oldFont = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      // Inset by the pen width of 3, so that the text stays off the border.
      RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
      DrawText(dc, text, -1, &inner, fieldStyle(field));
      SelectObject(dc, oldFont);
      DeleteObject(font);
      GlobalUnlock(block);
    }
  }
  // Ends what BeginPaint started. That pair also marks the area as painted, without which WM_PAINT
  // would keep coming.
  EndPaint(field, &ps);
}

// WM_COMMAND is the field's private interface: w = 1 carries a text pointer in l, w = 2 a style.
// The pointer is read while the message is handled, so it must be sent, not posted.
LRESULT fieldProc(HWND field, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTextBytes);
      // Answering -1 makes CreateWindow return null, which statusProc checks. The block is zeroed,
      // so a new field paints as empty.
      if (block == nullptr) return -1;
      SetProp(field, kTextProp, block);
      return 0;
    }
    case WM_PAINT: paintField(field); return 0;
    case WM_COMMAND:
      if (w == 1) setFieldText(field, reinterpret_cast<const char*>(l));
      if (w == 2) setFieldStyle(field, static_cast<DWORD>(l));
      return 0;
    case WM_DESTROY:
      // Windows does not free the memory behind a property, so both blocks are taken off and freed
      // here.
      for (const char* prop : {kTextProp, kStyleProp})
        if (HGLOBAL block = RemoveProp(field, prop)) GlobalFree(block);
      return 0;
    default: return DefWindowProc(field, message, w, l);
  }
}

// ---- the status bar ----

void placeFields(HWND bar) {
  RECT r{};
  GetClientRect(bar, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // A sixteenth is left above and about as much below: a bar 32 high puts the fields at 2 with a
  // height of 28.
  const int top = height / 16, fieldHeight = height * 7 / 8;
  if (HWND help = static_cast<HWND>(GetProp(bar, kHelpProp)))
    MoveWindow(help, 3, top, static_cast<int>(width * 0.6), fieldHeight, TRUE);
  if (HWND clock = static_cast<HWND>(GetProp(bar, kClockProp))) {
    // With the bar 500 wide the clock is 175 wide and starts at 322, while the help field runs
    // from 3 to 303.
    const int clockWidth = static_cast<int>(width * 0.35);
    MoveWindow(clock, width - 3 - clockWidth, top, clockWidth, fieldHeight, TRUE);
  }
}

void showClock(HWND bar) {
  HWND clock = static_cast<HWND>(GetProp(bar, kClockProp));
  if (clock == nullptr) return;
  const time_t now = plat_Time();
  char text[64] = {};
  if (ctime_r(&now, text) == nullptr) return;
  // ctime_r ends its text with a newline; the text is cut at the first control character.
  for (char* p = text; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) {
      *p = '\0';
      break;
    }
  // text is a local buffer, which works because SendMessage returns only after the field has
  // copied it.
  SendMessage(clock, WM_COMMAND, 1, reinterpret_cast<LPARAM>(text));
}

LRESULT statusProc(HWND bar, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: {
      HWND help = CreateWindow(kStatusTextClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, bar, nullptr, nullptr, nullptr);
      HWND clock = CreateWindow(kStatusTextClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, bar, nullptr, nullptr, nullptr);
      if (help == nullptr || clock == nullptr) return -1;
      // Both handles must be stored before placeFields and showClock run, as those find the fields
      // through these properties.
      SetProp(bar, kHelpProp, help);
      SetProp(bar, kClockProp, clock);
      SendMessage(clock, WM_COMMAND, 2, kClockStyle);
      placeFields(bar);
      showClock(bar);
      // Fires about once a second; the call to showClock above fills the field until the first
      // tick.
      SetTimer(bar, kClockTimer, 1000, nullptr);
      return 0;
    }
    case WM_SIZE: placeFields(bar); return 0;
    case WM_TIMER:
      if (w == kClockTimer) showClock(bar);
      return 0;
    case WM_DESTROY:
      KillTimer(bar, kClockTimer);
      RemoveProp(bar, kHelpProp);
      RemoveProp(bar, kClockProp);
      return 0;
    default: return DefWindowProc(bar, message, w, l);
  }
}

// ---- the main window ----

HMENU buildMenu() {
  struct Item {
    int id;  // 0: a separator
    const char* text;
  };
  struct Popup {
    const char* text;
    // Refers to an array that lives as long as popups does, so a Popup must not be kept beyond
    // this function.
    std::initializer_list<Item> items;
  };
  // The ids tie the menu to the rest: mainProc handles 101 and 102 itself and passes the others to
  // runMenu, and menuHelp is asked for the help text by the same id.
  const Popup popups[] = {
      {"&File", {{103, "Clear"}, {0, nullptr}, {101, "&Exit"}}},
      {"&Queries",
       {{301, "Number of DocWins"}, {303, "Current DocWin"}, {312, "Active Window Title"}, {313, "Active Doc Title"},
        {306, "Doc dirty status"}, {302, "Number of Layers"}, {311, "Layer IDs"}, {304, "Layer Active Raster"},
        {305, "Layer Active Edit"}, {307, "Layer dirty status"}, {308, "Layer display status"},
        {309, "Layer formats"}, {314, "Layer titles"}, {315, "Active Tool"}, {310, "Valid Format List"}}},
      {"&Actions",
       {{703, "Merge"}, {401, "Close all docs"}, {402, "Close doc"}, {405, "Refresh"}, {406, "Next doc"},
        {464, "Print doc"}, {460, "Tile"}, {461, "Cascade"}, {462, "Horizontal Strip"}, {463, "Vertical Strip"},
        {403, "End Program"}, {404, "Terminate Program"}, {407, "Focus Program"},
        {600, "Set Active Raster DPI to 200x100"}, {701, "Deskew 1 degree"}, {700, "Despeckle 30 pels"},
        {702, "Crop Current DocWin 700 pels at (50,100)"}}},
      {"Set &Tool",
       {{430, "None"},    {431, "Cut"},        {432, "Copy"},        {433, "Paste"},   {434, "Line"},
        {435, "Box"},     {440, "Polyline"},   {441, "Polygon"},     {436, "Circle"},  {437, "Ellipse"},
        {453, "Arc"},     {438, "Arrow"},      {439, "Sketch"},      {442, "Text"},    {452, "Change Text"},
        {443, "Annotation"}, {444, "Dimension"}, {445, "Symbol"},    {446, "Hotspot"}, {447, "Rubout"},
        {448, "Eraser"},  {449, "Select"},     {450, "Move/Resize"}, {451, "Rotate"}}},
      {"&Show", {{420, "Minimize"}, {421, "Maximize"}, {422, "Restore"}, {423, "Hide"}, {424, "UnHide"}}},
      {"&Zoom",
       {{410, "In"}, {411, "Out"}, {412, "Fit"}, {413, "VFit"}, {414, "HFit"}, {415, "Actual"}, {416, "1:1"}}},
      {"&Test Cases",
       {{205, "Test load"}, {201, "Test save"}, {204, "Test merge"}, {202, "Test display layer"},
        {203, "Test tool setting"}, {206, "Test Deskewing"}}},
      {"&Notify",
       {{506, "HotSpot HIGHLIGHT - Start"}, {507, "HotSpot HIGHLIGHT - Stop"}, {504, "HotSpot PLACEMENT - Start"},
        {505, "HotSpot PLACEMENT - Stop"}, {500, "HotSpot ACTIVATE - Start"}, {501, "HotSpot ACTIVATE - Stop"},
        {502, "API Use - Start"}, {503, "API Use - Stop"}}},
      {"&Help", {{102, "&About..."}}},
  };
  // A popup belongs to the bar once appended, and the bar to the window it is given to, so no menu
  // is destroyed here.
  HMENU bar = CreateMenu();
  for (const Popup& p : popups) {
    HMENU popup = CreatePopupMenu();
    for (const Item& item : p.items)
      AppendMenu(popup, item.id == 0 ? MF_SEPARATOR : MF_STRING, static_cast<UINT_PTR>(item.id), item.text);
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), p.text);
  }
  return bar;
}

void layout(HWND window) {
  WindowState* s = stateOf(window);
  if (s == nullptr) return;
  RECT r{};
  GetClientRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int barHeight = 0;
  if (HWND bar = static_cast<HWND>(GetProp(window, kStatusProp))) {
    // Measured anew on each layout, so the bar follows the height of its font.
    barHeight = statusHeight(window);
    MoveWindow(bar, 0, height - barHeight, width, barHeight, TRUE);
  }
  // The lower bound of 0 here and below keeps a very small window from giving negative sizes.
  const int listHeight = std::max(0, height - barHeight);
  // Leaves a gap of 4 pixels between the lists: at ratio 0.5 and width 500 the log takes 0 to 248
  // and the other list starts at 252. That gap is where the main window itself receives the mouse
  // button that starts a drag.
  const int logWidth = std::max(0, static_cast<int>(ceil(s->bench->ratio * width)) - 2);
  const int adviseWidth = std::max(0, static_cast<int>(ceil((1.0 - s->bench->ratio) * width)) - 2);
  if (s->log != nullptr) MoveWindow(s->log, 0, 0, logWidth, listHeight, TRUE);
  if (s->advise != nullptr) MoveWindow(s->advise, logWidth + 4, 0, adviseWidth, listHeight, TRUE);
}

// The splitter's line at x, drawn and erased by inverting.
void splitterLine(HWND window, int x) {
  RECT r{};
  GetClientRect(window, &r);
  int bottom = r.bottom;
  if (HWND bar = static_cast<HWND>(GetProp(window, kStatusProp))) {
    RECT b{};
    GetWindowRect(bar, &b);
    // The line ends above the status bar.
    bottom -= b.bottom - b.top;
  }
  HDC dc = GetDC(window);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x7F, 0x7F, 0x7F));
  HGDIOBJ old = SelectObject(dc, pen);
  // Drawing twice at the same x restores the pixels, so every line drawn has to be matched by a
  // second call with the same x.
  const int rop = SetROP2(dc, R2_NOTXORPEN);
  MoveToEx(dc, x, r.top, nullptr);
  LineTo(dc, x, bottom);
  SetROP2(dc, rop);
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(window, dc);
}

void syncList(HWND list, const std::vector<std::string>& lines, size_t& shown) {
  if (list == nullptr) return;
  // Fewer lines than shown means that the bench's lines were cleared, so the list is emptied and
  // filled again. A vector cleared and refilled to the old length between two calls would not be
  // noticed.
  if (lines.size() < shown) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    shown = 0;
  }
  for (; shown < lines.size(); ++shown) {
    // The list is created without sorting, so the line goes to the end and at is its index.
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[shown].c_str()));
    // Selecting the new line scrolls to it; the selection is then removed.
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

LRESULT mainProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  WindowState* s = stateOf(window);
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCT*>(l);
      // Owned by the window and deleted in WM_DESTROY.
      s = new WindowState;
      s->bench = static_cast<Bench*>(create->lpCreateParams);
      SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
      // An instance other than 0 is taken to mean that the bench has already been started.
      if (s->bench->instance == 0) start(*s->bench);
      // Without LBS_NOTIFY the lists send no WM_COMMAND, which would otherwise arrive below as
      // menu id 1 or 2.
      const DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
      s->log = CreateWindow("listbox", "", listStyle, 0, 0, 248, 500, window,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(kLogId)), nullptr, nullptr);
      s->advise = CreateWindow("listbox", "", listStyle, 252, 250, 248, 500, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kAdviseId)), nullptr, nullptr);
      // Creation goes on after the message; layout and syncList skip a list that is null.
      if (s->log == nullptr || s->advise == nullptr) MessageBox(window, "Unable to Create Window", "Error", MB_OK);
      HWND bar = CreateWindow(kStatusClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 500, 2 * textHeight(window), window,
                              nullptr, nullptr, nullptr);
      if (bar == nullptr)
        MessageBox(window, "Unable to Create Window", "Error", MB_OK);
      else
        SetProp(window, kStatusProp, bar);
      return 0;
    }
    case WM_SIZE: layout(window); return 0;
    case WM_MENUSELECT:
      // For an item that opens a popup the low word is a position, not an id, so no help is looked
      // up.
      if ((HIWORD(w) & MF_POPUP) == 0)
        if (const char* help = menuHelp(LOWORD(w)))
          if (HWND field = statusText(window)) SendMessage(field, WM_COMMAND, 1, reinterpret_cast<LPARAM>(help));
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      if (id == 101) {
        // WM_DESTROY runs inside this call and deletes the state, so the handler returns at once
        // without touching s or the lists.
        DestroyWindow(window);
        return 0;
      }
      if (id == 102)
        MessageBox(window, "cmdbench, the DDE API test of Tarvex", "About cmdbench", MB_OKCANCEL);
      else if (s != nullptr)
        runMenu(*s->bench, id);
      // Lines written during a command appear here, once runMenu has returned; a long test
      // therefore shows its lines together at the end.
      showLines(window);
      layout(window);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (s == nullptr) return 0;
      // With the capture set, moves and the button's release arrive even when the mouse leaves the
      // window.
      SetCapture(window);
      s->dragging = true;
      s->lineX = signedX(l);
      splitterLine(window, s->lineX);
      return 0;
    case WM_MOUSEMOVE:
      if (s != nullptr && s->dragging && (w & MK_LBUTTON) != 0) {
        // Erases the line at its old place before lineX changes; the second call draws it at the
        // new one.
        splitterLine(window, s->lineX);
        s->lineX = signedX(l);
        splitterLine(window, s->lineX);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s != nullptr && s->dragging) {
        RECT r{};
        GetClientRect(window, &r);
        // The release position becomes the new ratio, which layout then uses to size both lists.
        s->bench->ratio = ratioAt(signedX(l), r.right - r.left);
        ReleaseCapture();
        s->dragging = false;
        // Erases the line where it was last drawn, which need not be the release position, and
        // before layout moves the lists over it.
        splitterLine(window, s->lineX);
        layout(window);
      }
      return 0;
    case WM_DESTROY:
      RemoveProp(window, kStatusProp);
      if (s != nullptr) {
        // The bench is stopped while the state that points to it still exists.
        stop(*s->bench);
        // Cleared because more messages can follow WM_DESTROY; stateOf then answers null instead
        // of a deleted state.
        SetWindowLongPtr(window, GWLP_USERDATA, 0);
        delete s;
      }
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProc(window, message, w, l);
  }
}

// Registers the three classes; one already registered (an earlier window
// of this process) stays as it is, and a class that is missing makes the
// window's creation fail.
void registerClasses() {
  WNDCLASS wc{};
  wc.lpfnWndProc = mainProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kWindowClass;
  RegisterClass(&wc);
  // The same structure is reused, so the status classes keep the cursor and icon set above, and
  // the field class also keeps the light grey background.
  wc.lpfnWndProc = statusProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kStatusClass;
  RegisterClass(&wc);
  wc.lpfnWndProc = fieldProc;
  wc.lpszClassName = kStatusTextClass;
  RegisterClass(&wc);
}

}  // namespace

HWND startWindow(Bench& bench) {
  // Only one window is wanted: if one exists, it or its last active popup is brought to the front.
  // The null answer is the same as for a failed creation, and the bench is not started here.
  if (HWND first = FindWindow(kWindowClass, nullptr)) {
    HWND top = GetLastActivePopup(first);
    BringWindowToTop(top != nullptr ? top : first);
    SetForegroundWindow(top != nullptr ? top : first);
    return nullptr;
  }
  registerClasses();
  // The bench's address reaches WM_CREATE as lpCreateParams, so mainProc has it before this call
  // returns.
  HWND window = CreateWindow(kWindowClass, "DDE API Test", WS_OVERLAPPEDWINDOW, 0, 0, 500, 500, nullptr, buildMenu(),
                             nullptr, &bench);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  return window;
}

int runWindow(HWND window) {
  MSG m{};
  // GetMessage answers 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop on
  // both.
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    // Handling the message may destroy the window, hence the IsWindow check before the lists are
    // updated.
    DispatchMessage(&m);
    // Advise data arrives through the DDE callback between messages.
    if (IsWindow(window)) showLines(window);
  }
  // The value given to PostQuitMessage, which is 0 after a normal exit.
  return static_cast<int>(m.wParam);
}

// Cheap to call after every message: the counters make it add just the lines that are new since
// the last call.
void showLines(HWND window) {
  WindowState* s = stateOf(window);
  if (s == nullptr) return;
  syncList(s->log, s->bench->log, s->logShown);
  syncList(s->advise, s->bench->advise, s->adviseShown);
}

HWND logList(HWND window) {
  WindowState* s = stateOf(window);
  return s != nullptr ? s->log : nullptr;
}

HWND adviseList(HWND window) {
  WindowState* s = stateOf(window);
  return s != nullptr ? s->advise : nullptr;
}

// Null when the bar could not be created or the window is being destroyed.
HWND statusBar(HWND window) { return static_cast<HWND>(GetProp(window, kStatusProp)); }

// The help field on the left of the bar, where mainProc sends the text for the selected menu item.
HWND statusText(HWND window) {
  HWND bar = statusBar(window);
  return bar != nullptr ? static_cast<HWND>(GetProp(bar, kHelpProp)) : nullptr;
}

}  // namespace cmdbench
