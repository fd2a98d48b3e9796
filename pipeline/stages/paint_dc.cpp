// Painters into device contexts: TblToDC draws the black runs of bilevel
// lines as line segments at a right angle, optionally scrolling a window as
// the lines come (printing and live display); TblToRotDC draws them turned
// by any angle (paste); PaintDC collects lines in a band bitmap and draws a
// band at a time into a window, scrolling its contents (scanning).
#include <algorithm>
#include <cmath>

#include "../engine/trl_stage.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/winui.h"


namespace {

// The black runs (a, b) of a TBL line: pairs up to the terminators (a pair
// whose start repeats its predecessor, or a start past the limit).
template <class Draw>
void forEachRun(const TransBuffer* in, int32_t limit, Draw&& draw) {
  const uint32_t pairs = in->length / 4;
  // Starting at 0 makes a first entry of 0 a terminator, so columns count from 1.
  int32_t previous = 0;
  for (uint32_t p = 0; p < pairs; ++p) {
    const int32_t a = trl::getEntry(in->data, 2 * p);
    const int32_t b = trl::getEntry(in->data, 2 * p + 1);
    // b is the column after the run, so b - a is its length. A start equal to the previous end
    // also stops the line: after the run (3, 9), a pair starting at 9 is not drawn, so touching
    // runs must arrive merged.
    if (a >= limit || a <= previous || b <= a) break;
    draw(a, b);
    previous = b;
  }
}

// ---- TblToRotDC ----

struct TblToRotDC {
  HDC dc = nullptr;
  int32_t ox = 0;
  int32_t oy = 0;
  // Cosine and sine scaled by 4096, so 4096 stands for 1.0.
  int64_t c = 0;
  int64_t s = 0;
  int32_t quarterTurns = 0;
  bool mirror = false;
  int32_t row = 0;
  int32_t width = 0;
};

// Turns a point by the fine angle first, then by quarter turns and mirroring, and places it
// relative to (ox, oy). With c = 4096, s = 0, one quarter turn and no mirror, the point (10, 3)
// lands at (ox + 3, oy - 10).
POINT turned(const TblToRotDC* t, int64_t x, int64_t y) {
  // The products are formed in 64 bits because 4096 times a large coordinate would overflow 32.
  // The division drops the fraction towards zero.
  const int64_t rx = (t->c * x - t->s * y) / 4096;
  const int64_t ry = (t->c * y + t->s * x) / 4096;
  int64_t px = 0, py = 0;
  // Adding 4 for the mirror picks the case that equals the one four lower with rx negated.
  switch (t->quarterTurns + (t->mirror ? 4 : 0)) {
    case 0: px = t->ox + rx; py = t->oy + ry; break;
    case 1: px = t->ox + ry; py = t->oy - rx; break;
    case 2: px = t->ox - rx; py = t->oy - ry; break;
    case 3: px = t->ox - ry; py = t->oy + rx; break;
    case 4: px = t->ox - rx; py = t->oy + ry; break;
    case 5: px = t->ox + ry; py = t->oy + rx; break;
    case 6: px = t->ox + rx; py = t->oy - ry; break;
    default: px = t->ox - ry; py = t->oy - rx; break;
  }
  return POINT{mpl_Int64ToInt32Sat(px), mpl_Int64ToInt32Sat(py)};
}

int tblToRotStage(PipeLine* pipe, void* context, int message) {
  auto* t = static_cast<TblToRotDC*>(context);
  if (message == ICL_MSG_CLOSE) {
    trl::freeContext(t);
    return 0;
  }
  if (message != ICL_MSG_DATA) return 0;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in != nullptr && in->data != nullptr) {
    forEachRun(in, t->width + 1, [&](int32_t a, int32_t b) {
      const POINT p1 = turned(t, a, t->row);
      const POINT p2 = turned(t, b, t->row);
      // No pen is selected here, so the one already in the device context sets colour and
      // thickness. LineTo leaves out its end point, which suits b being the column after the run.
      MoveToEx(t->dc, p1.x, p1.y, nullptr);
      LineTo(t->dc, p2.x, p2.y);
    });
  }
  // A line without data still takes up a row, so blank lines keep their height.
  ++t->row;
  return 0;
}

// ---- TblToDC ----

struct TblToDC {
  HDC dc = nullptr;
  HWND window = nullptr;
  int32_t code = 0;
  int32_t mx = 0;
  int32_t my = 0;
  RECT client{};  // the client rectangle shrunk by the margins
  // Counts lines across the image and moves by direction after each one; drawRun turns it into x
  // or y according to code.
  int32_t position = 0;
  int32_t direction = 1;
  int32_t step = 0;  // the scroll step s (0: no scrolling)
  bool erase = false;
};

// The position at which a forward line no longer fits and a scroll is due, taken from the height
// for even codes and from the width for odd ones.
int32_t extentOf(const TblToDC* t) {
  switch (t->code & 3) {
    case 0: return ((t->code & 7) == 0 || (t->code & 7) == 4) ? t->client.bottom - t->client.top : t->client.bottom;
    case 2: return t->client.bottom;
    default: return t->client.right;
  }
}

// Even codes lay a line horizontally, so position counts along y; odd codes lay it vertically and
// position counts along x.
bool rowsAlongP(int32_t code) { return (code & 1) == 0; }

// Scrolls the window by one step and whitens the uncovered band.
void scrollOnce(TblToDC* t) {
  const int32_t s = t->step;
  const int32_t sign = t->direction > 0 ? 1 : -1;
  int dx = 0, dy = 0;
  switch (t->code & 7) {
    case 0: case 4: dy = -s * sign; break;
    case 1: case 5: dx = -s * sign; break;
    case 2: case 6: dy = s * sign; break;
    default: dx = s * sign; break;
  }
  RECT client{};
  // The full client rectangle is fetched here, since t->client lacks the margins and the image has
  // to move through them too.
  GetClientRect(t->window, &client);
  ScrollWindow(t->window, dx, dy, &client, &client);
  // ScrollWindow marks the uncovered band as needing paint. Having the window handle that now
  // keeps a later repaint from wiping the lines about to be drawn there.
  UpdateWindow(t->window);
  RECT band = client;
  if (dy < 0) band.top = band.bottom + dy;
  if (dy > 0) band.bottom = band.top + dy;
  if (dx < 0) band.left = band.right + dx;
  if (dx > 0) band.right = band.left + dx;
  PatBlt(t->dc, band.left, band.top, band.right - band.left, band.bottom - band.top, WHITENESS);
  // Position follows the moved image. Forwards with a step of 16 and an extent of 100, position
  // 100 becomes 84, so 16 more lines fit before the next scroll.
  t->position -= s * sign;
}

void drawRun(const TblToDC* t, int32_t a, int32_t b) {
  const int32_t mx = t->mx, my = t->my, p = t->position;
  const int32_t r = t->client.right, bt = t->client.bottom;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Code 0 with mx = 5 draws the run (1, 4) from x = 5 up to, but not including, x = 8. As r and
  // bt already lack the margin, mx + r and my + bt are the far edges of the whole client area.
  switch (t->code & 7) {
    case 0: x1 = a + mx - 1; y1 = my + p; x2 = b + mx - 1; y2 = y1; break;
    case 1: x1 = mx + p; y1 = my + bt - a + 1; x2 = x1; y2 = my + bt - b + 1; break;
    case 2: x1 = mx + r - a + 1; y1 = my + bt - p; x2 = mx + r - b + 1; y2 = y1; break;
    case 3: x1 = mx + r - p; y1 = a + my - 1; x2 = x1; y2 = b + my - 1; break;
    case 4: x1 = mx + r - a + 1; y1 = my + p; x2 = mx + r - b + 1; y2 = y1; break;
    case 5: x1 = mx + p; y1 = a + my - 1; x2 = x1; y2 = b + my - 1; break;
    case 6: x1 = a + mx - 1; y1 = my + bt - p; x2 = b + mx - 1; y2 = y1; break;
    default: x1 = mx + r - p; y1 = my + bt - a + 1; x2 = x1; y2 = my + bt - b + 1; break;
  }
  MoveToEx(t->dc, x1, y1, nullptr);
  LineTo(t->dc, x2, y2);
}

void eraseAtPosition(const TblToDC* t) {
  const RECT& c = t->client;
  if (rowsAlongP(t->code))
    PatBlt(t->dc, t->mx, t->my + t->position, c.right - c.left, 1, WHITENESS);
  else
    PatBlt(t->dc, t->mx + t->position, t->my, 1, c.bottom - c.top, WHITENESS);
}

int tblToDCStage(PipeLine* pipe, void* context, int message) {
  auto* t = static_cast<TblToDC*>(context);
  if (message == ICL_MSG_CLOSE) {
    trl::freeContext(t);
    return 0;
  }
  if (message != ICL_MSG_DATA) return 0;
  // The test comes before drawing, so the scroll happens only when a further line really arrives
  // and the last line of an image causes none.
  if (t->step != 0 && ((t->direction > 0 && t->position >= extentOf(t)) || (t->direction < 0 && t->position < 0)))
    scrollOnce(t);
  // Drawing adds black runs and leaves the gaps untouched, so older marks would show through
  // without this.
  if (t->erase) eraseAtPosition(t);
  const TransBuffer* in = trl::firstInput(pipe);
  // Entries are two bytes wide and stay below 65536, so this limit cuts nothing off and the
  // terminator alone ends the line.
  if (in != nullptr && in->data != nullptr) forEachRun(in, 65536, [&](int32_t a, int32_t b) { drawRun(t, a, b); });
  t->position += t->direction;
  return 0;
}

// ---- PaintDC ----

struct PaintDC {
  HWND window = nullptr;
  HDC dc = nullptr;
  RECT rect{};  // x0, y0, x1 + 1, y1 + 1
  int32_t w = 0;
  int32_t h = 0;
  int32_t form = TRL_FORM_TBL;
  int32_t bandLines = 0;
  BitmapDesc* band = nullptr;
  uint8_t* info = nullptr;
  HPALETTE palette = nullptr;
  HPALETTE oldPalette = nullptr;
  // Relative to the top of rect and counting the held lines: downwards it is the row after the
  // newest line, upwards the row of the newest line itself.
  int32_t position = 0;
  // Lines stored in the band but not yet drawn.
  int32_t held = 0;
  bool downwards = true;
};

void whitenBand(PaintDC* c) {
  // Needed after each band is drawn because a byte line shorter than the row leaves the rest of
  // its slot as it was.
  std::memset(c->band->pixels, c->form == TRL_FORM_BYTE ? 0xFF : 0x00, c->band->imageBytes);
}

// Draws the n lines held with the top of the first at row y of the window.
// Downwards the band fills from its last stored row up, upwards from its first.
void drawHeld(PaintDC* c, int32_t top) {
  if (c->held <= 0 || c->dc == nullptr) return;
  const int32_t n = c->held;
  // With 8 band lines and 3 held downwards, slots 7, 6 and 5 are filled, so the block starts at
  // stored row 5.
  const int32_t firstStored = c->downwards ? c->bandLines - n : 0;
  // A bottom-up DIB: stored row r is scan line r; the block drawn is rows
  // firstStored .. firstStored + n - 1, the last drawn topmost.
  SetDIBitsToDevice(c->dc, c->rect.left, c->rect.top + top, static_cast<DWORD>(c->w), static_cast<DWORD>(n), 0,
                    firstStored, 0, static_cast<UINT>(c->bandLines), c->band->pixels,
                    reinterpret_cast<const BITMAPINFO*>(c->info), DIB_RGB_COLORS);
}

void scrollBy(PaintDC* c, int32_t dy) {
  if (c->dc == nullptr || dy == 0) return;
  // Nothing repaints the strip this uncovers; callers must draw the held lines over it straight
  // afterwards.
  ScrollDC(c->dc, 0, dy, &c->rect, &c->rect, nullptr, nullptr);
}

// The lines held, scrolled into the rectangle first where needed; the band
// is emptied.
void flush(PaintDC* c) {
  if (c->held == 0) return;
  if (c->downwards) {
    // With h = 100, position 105 and 5 lines held, the content moves up 5, position returns to 100
    // and the lines are drawn from row 95.
    const int32_t over = std::min(c->held, std::max(0, c->position - c->h));
    if (over > 0) {
      scrollBy(c, -over);
      c->position -= over;
    }
    drawHeld(c, c->position - c->held);
  } else {
    const int32_t under = std::min(c->held, std::max(0, -c->position));
    if (under > 0) {
      scrollBy(c, under);
      c->position += under;
    }
    drawHeld(c, c->position);
  }
  c->held = 0;
  whitenBand(c);
}

void storeLine(PaintDC* c, const TransBuffer* in) {
  // The band is stored bottom row first, so going down the first line takes the highest slot, and
  // going up it takes slot 0.
  const int32_t slot = c->downwards ? c->bandLines - 1 - c->held : c->held;
  uint8_t* row = c->band->pixels + static_cast<size_t>(slot) * c->band->rowBytes;
  if (c->form == TRL_FORM_TBL) {
    trl_TblToRow(in, row, c->w, 1, 0);
  } else {
    std::memcpy(row, in->data, std::min<size_t>(in->length, static_cast<size_t>(c->w)));
  }
}

void paintLine(PaintDC* c, const TransBuffer* in) {
  if (c->downwards) {
    // A part-filled band is drawn on reaching the edge, so lines beyond it start a new band and
    // overshoot by exactly bandLines once it is full. With h = 100 and 16 band lines, 4 lines are
    // flushed at 100, the next 16 reach 116, and the scroll brings position back to 100 with the
    // band drawn at row 84.
    if (c->position == c->h && c->held > 0) flush(c);
    storeLine(c, in);
    ++c->position;
    ++c->held;
    if (c->held == c->bandLines) {
      if (c->position > c->h) {
        scrollBy(c, -c->bandLines);
        c->position -= c->bandLines;
      }
      drawHeld(c, c->position - c->bandLines);
      c->held = 0;
      whitenBand(c);
    }
  } else {
    // The mirror image of the downward case: the top edge is row 0 and a full band beyond it
    // leaves position at -bandLines.
    if (c->position == 0 && c->held > 0) flush(c);
    storeLine(c, in);
    --c->position;
    ++c->held;
    if (c->held == c->bandLines) {
      if (c->position < 0) {
        scrollBy(c, c->bandLines);
        c->position += c->bandLines;
      }
      drawHeld(c, c->position);
      c->held = 0;
      whitenBand(c);
    }
  }
}

void freePaintDC(PaintDC* c) {
  if (c->dc != nullptr) {
    // The old palette goes back first, because a palette must not be deleted while still selected
    // into a device context.
    if (c->oldPalette != nullptr) SelectPalette(c->dc, c->oldPalette, FALSE);
    ReleaseDC(c->window, c->dc);
  }
  if (c->palette != nullptr) DeleteObject(c->palette);
  RMM_Free(c->info);
  QEL_BMAP_Free(c->band);
  trl::freeContext(c);
}

int paintDCStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PaintDC*>(context);
  switch (message) {
    case ICL_MSG_START:
      // The device context is held from start to close. If none is obtained, lines are still
      // stored and counted, but drawHeld and scrollBy do nothing.
      c->dc = GetDC(c->window);
      if (c->dc != nullptr) {
        PatBlt(c->dc, c->rect.left, c->rect.top, c->w, c->h, WHITENESS);
        if (c->palette != nullptr) {
          c->oldPalette = SelectPalette(c->dc, c->palette, FALSE);
          RealizePalette(c->dc);
        }
      }
      return 0;
    case ICL_MSG_DATA: {
      const TransBuffer* in = trl::firstInput(pipe);
      if (in != nullptr && in->data != nullptr) paintLine(c, in);
      return 0;
    }
    // Shows the last, part-filled band; closing alone discards held lines.
    case ICL_MSG_END: flush(c); return 0;
    case ICL_MSG_CLOSE: freePaintDC(c); return 0;
    default: return 0;
  }
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenTblToRotDC(PipeLine* pipe, const void* drawRecord, int32_t ox, int32_t oy, int32_t angle,
                                  int32_t code, int32_t unused, int32_t width) {
  (void)unused;
  if (pipe == nullptr || drawRecord == nullptr) return -1;
  auto* t = trl::newContext<TblToRotDC>();
  if (t == nullptr) return -1;
  HDC dc = nullptr;
  // The record is taken to begin with the device context handle, which is borrowed and not
  // released on close.
  std::memcpy(&dc, drawRecord, sizeof dc);
  t->dc = dc;
  t->ox = ox;
  t->oy = oy;
  // The angle is in tenths of a degree, counter-clockwise on screen. An angle of 900 gives 270
  // degrees, so c = 0 and s = -4096, and a line runs straight up from the origin.
  const double theta = (360.0 - angle * 0.1) * 0.01745329251888889;
  t->c = static_cast<int64_t>(std::trunc(std::cos(theta) * 4096.0));
  t->s = static_cast<int64_t>(std::trunc(std::sin(theta) * 4096.0));
  t->quarterTurns = code & 3;
  t->mirror = (code & 4) != 0;
  t->width = width;
  return trl::addStage(pipe, tblToRotStage, t, 4096, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenTblToDC(PipeLine* pipe, const GuiRef* gui, int32_t code, int32_t scrollStep, int32_t mx,
                               int32_t my) {
  if (pipe == nullptr || gui == nullptr || code < 0 || code > 7) return -1;
  auto* t = trl::newContext<TblToDC>();
  if (t == nullptr) return -1;
  t->dc = gui->dc;
  t->window = gui->window;
  t->code = code;
  t->mx = mx;
  t->my = my;
  RECT client{};
  // Without a window the client size stays zero, and the margins alone shape the rectangle.
  if (gui->window != nullptr) GetClientRect(gui->window, &client);
  t->client = RECT{client.left + mx, client.top + my, client.right - mx, client.bottom - my};
  t->step = scrollStep;
  t->direction = 1;
  // Only a scrolling painter clears its area first; otherwise the lines go over what is already
  // there.
  if (scrollStep != 0)
    PatBlt(t->dc, t->client.left, t->client.top, t->client.right - t->client.left, t->client.bottom - t->client.top,
           WHITENESS);
  return trl::addStage(pipe, tblToDCStage, t, 4096, ICL_KIND_SINK);
}

TARVEX_API int TRL_ModifyTblToDC(Trans* node, int32_t direction) {
  if (node == nullptr || node->context == nullptr) return 0;
  auto* t = static_cast<TblToDC*>(node->context);
  // Erasing stays on from here for the life of the stage, whichever direction is given. The node
  // must belong to a TblToDC stage, as its context is cast unchecked.
  t->erase = true;
  t->direction = direction == 1 ? 1 : -1;
  return 0;
}

TARVEX_API int TRL_OpenPaintDC(PipeLine* pipe, const MplRect* rect, int32_t mustBeZero, const GuiRef* gui,
                               int32_t bandLines, const ColourTable* table, int32_t form, int32_t unused) {
  (void)unused;
  if (pipe == nullptr || rect == nullptr || gui == nullptr || mustBeZero != 0) return -1;
  if (!IsWindow(gui->window)) return -1;
  if (form != TRL_FORM_TBL && form != TRL_FORM_BYTE) return -1;
  // The rectangle includes its last column and row, so 0 to 99 is 100 wide; 64 bits keep extreme
  // corners from overflowing.
  const int64_t w = static_cast<int64_t>(rect->x1) - rect->x0 + 1;
  const int64_t h = static_cast<int64_t>(rect->y1) - rect->y0 + 1;
  if (w < 1 || h < 1 || w >= 32768 || h >= 32768 || bandLines < 1 || bandLines >= 32768) return -1;
  auto* c = trl::newContext<PaintDC>();
  if (c == nullptr) return -1;
  c->window = gui->window;
  c->rect = RECT{rect->x0, rect->y0, rect->x1 + 1, rect->y1 + 1};
  c->w = static_cast<int32_t>(w);
  c->h = static_cast<int32_t>(h);
  c->form = form;
  c->bandLines = bandLines;
  c->band = QEL_BMAP_Alloc(c->w, bandLines, 32, 0, 1, form == TRL_FORM_BYTE ? 256 : 2);
  bool ok = c->band != nullptr;
  if (ok && form == TRL_FORM_BYTE && table != nullptr) {
    ok = QEL_BMAP_SetColours(table, c->band) == 0;
    if (ok) c->palette = QEL_GetPaletteWIN(c->band->colourTable);
  }
  if (ok) {
    QEL_BMAP_SetAttrib(c->band, BMAP_ATTR_MODE, 2);
    c->info = QEL_GetBitInfoWIN(c->band);
    ok = c->info != nullptr;
  }
  if (!ok) {
    freePaintDC(c);
    return -1;
  }
  whitenBand(c);
  if (ICL_AddTransToPipe(pipe, paintDCStage, c, 0, ICL_KIND_SINK) != 0) {
    // The context is not owned by a pipeline at this point, so its band, bitmap info and palette
    // are released here.
    freePaintDC(c);
    return -1;
  }
  return 0;
}

TARVEX_API int TRL_ModifyPaintDC(Trans* node, int32_t direction) {
  if (node == nullptr || node->context == nullptr) return 0;
  auto* c = static_cast<PaintDC*>(node->context);
  const bool down = direction == 1;
  if (down == c->downwards) return 0;
  // Slot order and the meaning of position both depend on the direction, so held lines must be
  // drawn before it changes. Turning upwards at position 40 puts the next line on row 39, over the
  // last one drawn.
  flush(c);
  c->downwards = down;
  return 0;
}

}  // extern "C"
