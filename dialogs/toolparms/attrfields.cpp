/* The attribute fields of the tool pages: each element attribute shown in
 * its controls (colours, line and fill styles, radio choices, flag boxes,
 * rotations, shapes, font names, icon numbers, measurements) and read back
 * after the user's action, marking the page changed. Values that the
 * selection leaves unassigned or holds several of carry markers: their
 * combo or edit shows one blank and is left alone until the user picks a
 * value; their previews are not drawn. Also the previews: the colour
 * swatch, the fill sample over the hatch pattern and the hotspot icon. */
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex11.h"

namespace tarvex::dlg {
namespace {

// These two values are not real colours but markers, and colourMarker catches both before anything
// is translated or drawn.
constexpr uint32_t kColourUnassigned = 0x8100000;
constexpr uint32_t kColourSeveral = 0x8000000;
constexpr int32_t kEraseStyle = 2;
constexpr int32_t kHatchStyle = 4;
constexpr int32_t kTranslucentStyle = 3;
constexpr int32_t kOpaqueStyle = 1;
// Room for 80 characters and the terminator. Callers of dlg_ReadTextChoice must pass a buffer of
// this size.
constexpr size_t kTextChoiceSize = 81;

bool colourMarker(uint32_t c) { return c == kColourUnassigned || c == kColourSeveral; }
// The markers are the two highest values of the attribute's width: 255 and 254 for eight bits, 7
// and 6 for three, 3 and 2 for two. The test must match the width, since 7 is an ordinary value in
// a byte.
bool byteMarker(int32_t v) { return v == 255 || v == 254; }
bool threeBitMarker(int32_t v) { return v == 7 || v == 6; }
bool twoBitMarker(int32_t v) { return v == 3 || v == 2; }

// Removes the selection first and then writes the blank. Neither step sends CBN_SELCHANGE, so
// showing a marker does not run the read functions or mark the page changed.
void showBlank(HWND dialog, int32_t id) {
  HWND combo = GetDlgItem(dialog, id);
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowText(combo, " ");
}

// Sets its bit without clearing others; a missing context is allowed and means that nobody keeps
// track.
void markChanged(ToolPageContext* context) {
  if (context != nullptr) context->changes |= DLG_TOOLPAGE_CHANGED;
}

// Takes the text from the selected list item, because during CBN_SELCHANGE the edit part of a
// combo can still show the previous choice.
std::string comboText(HWND dialog, int32_t id, size_t size) {
  std::string text(size + 1, '\0');
  HWND combo = GetDlgItem(dialog, id);
  const auto at = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  // CB_GETLBTEXT copies without a limit, so the length is checked first. With a size of 80 an item
  // of 80 characters still fits the 81 bytes; a longer one is read through GetWindowText, which
  // cuts it.
  if (at >= 0 && SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < static_cast<LRESULT>(size + 1)) {
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  } else {
    GetWindowText(combo, text.data(), static_cast<int>(size + 1));
  }
  // Shortens the string to the text before the terminator; otherwise it would keep its full length
  // with trailing zero bytes.
  text.resize(strnlen(text.c_str(), size));
  return text;
}

// The first item that begins with the text (without case), or -1.
int itemBeginningWith(HWND dialog, int32_t id, const char* text) {
  HWND combo = GetDlgItem(dialog, id);
  const auto n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
  const size_t length = std::strlen(text);
  for (int i = 0; i < n; ++i) {
    const auto len = SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (len < 0) continue;
    std::string item(static_cast<size_t>(len) + 1, '\0');
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (strncasecmp(item.c_str(), text, length) == 0) return i;
  }
  return -1;
}

// A name that is missing or not in the list gives a blank and not a wrong selection.
void selectOrBlank(HWND dialog, int32_t id, const char* name) {
  const int at = name != nullptr ? itemBeginningWith(dialog, id, name) : -1;
  if (at < 0) showBlank(dialog, id);
  else SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void check(HWND dialog, int32_t id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

COLORREF screenColour(uint32_t colour, const ToolPageContext* context) {
  return static_cast<COLORREF>(EGF_XlatCOLOURtoGUI(colour, context != nullptr ? context->display : nullptr));
}

}  // namespace
}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

/* ---- show ---- */

TARVEX_API void dlg_ShowTextChoice(HWND dialog, int32_t id, const char* value, ToolPageContext*) {
  // Text attributes carry their markers as these two strings; a null pointer is shown in the same
  // way.
  if (value == nullptr || std::strcmp(value, "egf_unassigned") == 0 || std::strcmp(value, "egf_multiple") == 0) {
    showBlank(dialog, id);
    return;
  }
  HWND combo = GetDlgItem(dialog, id);
  if (combo == nullptr) return;
  // Found from the second item on, wrapping round (CB_FINDSTRING after 0).
  auto at = SendMessage(combo, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(value));
  if (at == CB_ERR) {
    // A value not yet in the list is added, so that it can be selected. If adding fails, the
    // negative result is replaced by the first item.
    at = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value));
    if (at < 0) at = 0;
  }
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

TARVEX_API void dlg_ShowColour(HWND dialog, int32_t id, uint32_t colour, ToolPageContext*) {
  if (colourMarker(colour)) {
    showBlank(dialog, id);
    return;
  }
  selectOrBlank(dialog, id, EGF_XlatCOLOURtoSTR(colour));
}

// Draws straight into the control and not in answer to WM_PAINT, so the swatch lasts until the
// control is next painted and must then be drawn again. For a marker the control is left as it is.
TARVEX_API void dlg_ShowColourSwatch(HWND dialog, int32_t id, uint32_t colour, ToolPageContext* context) {
  if (colourMarker(colour)) return;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  HDC dc = GetDC(control);
  if (dc == nullptr) return;
  RECT r{};
  GetClientRect(control, &r);
  HBRUSH brush = CreateSolidBrush(screenColour(colour, context));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The old pen and brush go back in before DeleteObject, since a brush must not be deleted while
  // it is selected in a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  ReleaseDC(control, dc);
}

// Draws the hatch pattern over the whole control first and the sample rectangle on top, so that
// the user sees how much of the ground each fill style covers. If one of the three values is a
// marker, nothing is drawn.
TARVEX_API void dlg_DrawFillPreview(HWND dialog, int32_t id, uint32_t lineColour, uint32_t fillColour,
                                    int32_t fillStyle, ToolPageContext* context) {
  if (colourMarker(lineColour) || colourMarker(fillColour) || threeBitMarker(fillStyle)) return;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  HDC dc = GetDC(control);
  if (dc == nullptr) return;
  const COLORREF line = screenColour(lineColour, context), fill = screenColour(fillColour, context);
  const COLORREF background = GetBkColor(dc);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const int oldRop = SetROP2(dc, R2_COPYPEN);
  RECT r{};
  GetClientRect(control, &r);
  HBITMAP hatch = LoadBitmap(DLG_GetInstance(), "HATCH_BMP");
  HBRUSH hatchBrush = hatch != nullptr ? CreatePatternBrush(hatch) : nullptr;
  HPEN edge = CreatePen(PS_SOLID, 1, background);
  HGDIOBJ oldPen = SelectObject(dc, edge);
  // If the bitmap cannot be loaded, a white stock brush takes the place of the pattern.
  HGDIOBJ oldBrush = SelectObject(dc, hatchBrush != nullptr ? static_cast<HGDIOBJ>(hatchBrush)
                                                            : GetStockObject(WHITE_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The 3-pixel pen is centred on its line and reaches one pixel outwards: at inset 9 it covers 8
  // to 10, so its outer edge lies where the 1-pixel outline of the erase style lies at inset 8.
  const int inset = fillStyle == kEraseStyle ? 8 : 9;
  HPEN outline = fillStyle == kEraseStyle ? CreatePen(PS_SOLID, 1, background) : CreatePen(PS_SOLID, 3, line);
  // Stays null for styles without a fill of their own; the hollow brush then lets the pattern show
  // inside the outline.
  HBRUSH inside = nullptr;
  if (fillStyle == kOpaqueStyle || fillStyle == kTranslucentStyle) inside = CreateSolidBrush(fill);
  else if (fillStyle == kEraseStyle) inside = CreateSolidBrush(background);
  SelectObject(dc, outline);
  if (fillStyle == kHatchStyle && hatchBrush != nullptr) SelectObject(dc, hatchBrush);
  else SelectObject(dc, inside != nullptr ? static_cast<HGDIOBJ>(inside) : GetStockObject(HOLLOW_BRUSH));
  // Translucency is done with a raster operation. R2_MASKPEN combines with AND: white ground takes
  // the fill colour and black pattern pixels stay black. On a black background AND would leave
  // only black, so R2_MERGEPEN combines with OR there. The mode applies to the outline as well.
  if (fillStyle == kTranslucentStyle) SetROP2(dc, background == 0 ? R2_MERGEPEN : R2_MASKPEN);
  Rectangle(dc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
  SetROP2(dc, R2_COPYPEN);
  // All the objects created here must be out of the device context before they are deleted below;
  // the stock brushes are not deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetROP2(dc, oldRop);
  SetBkMode(dc, oldMode);
  DeleteObject(outline);
  DeleteObject(edge);
  if (inside != nullptr) DeleteObject(inside);
  if (hatchBrush != nullptr) DeleteObject(hatchBrush);
  if (hatch != nullptr) DeleteObject(hatch);
  ReleaseDC(control, dc);
}

TARVEX_API void dlg_ShowLineStyle(HWND dialog, int32_t id, int32_t style, ToolPageContext* context) {
  if (byteMarker(style)) {
    showBlank(dialog, id);
    return;
  }
  // The names come from the layer's own dash table when the page belongs to a layer, and from the
  // configured defaults for the global page or when the layer has no table. The same style number
  // can therefore show different names.
  DashRecord* table = nullptr;
  if (context != nullptr && context->kind != DLG_TOOLPAGE_GLOBAL && context->layer != nullptr) {
    if (EdtDesc* desc = eel_GetEdtDesc(context->layer)) table = desc->dashTable;
  }
  if (table == nullptr) table = static_cast<DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 0));
  selectOrBlank(dialog, id, EGF_XlatLSTYLEtoSTR(table, style));
}

// Value 0 checks the first button, 1 the second. This matches dlg_ReadRadioSecond, which returns 1
// for the second. The second button's id must follow the first. A marker leaves both buttons as
// they are.
TARVEX_API void dlg_ShowRadioPair(HWND dialog, int32_t id, int32_t value, ToolPageContext*) {
  if (twoBitMarker(value)) return;
  check(dialog, id, value == 0);
  check(dialog, id + 1, value != 0);
}

// Here 1 belongs to the first button, as in dlg_ReadRadioFirst.
TARVEX_API void dlg_ShowRadioPairInverse(HWND dialog, int32_t id, int32_t value, ToolPageContext*) {
  if (twoBitMarker(value)) return;
  check(dialog, id, value != 0);
  check(dialog, id + 1, value == 0);
}

// Only the value 1 checks the first button; 0 and 2 to 5 check the second.
TARVEX_API void dlg_ShowRadio3Bit(HWND dialog, int32_t id, int32_t value, ToolPageContext*) {
  if (threeBitMarker(value)) return;
  check(dialog, id, value == 1);
  check(dialog, id + 1, value != 1);
}

TARVEX_API void dlg_ShowFillStyle(HWND dialog, int32_t id, int32_t style, ToolPageContext*) {
  if (threeBitMarker(style)) {
    showBlank(dialog, id);
    return;
  }
  const char* name = EGF_XlatFSTYLEtoSTR(style);
  const int at = name != nullptr ? itemBeginningWith(dialog, id, name) : -1;
  // Unlike selectOrBlank, an unknown style selects the first item here and is not shown as a
  // blank.
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
}

TARVEX_API void dlg_ShowRadioMeasure(HWND dialog, int32_t id, int32_t flag, Measurement* value,
                                     const MapRecord* map) {
  if (twoBitMarker(flag)) return;
  check(dialog, id, flag == 0);
  check(dialog, id + 1, flag != 0);
  // The ids must be laid out in a row. With id 100 the buttons are 100 and 101, the measurement is
  // shown in 103, and 102 to 104 are enabled when the flag is 0 and disabled otherwise.
  const int32_t field = id + 3;
  dlg_ShowMeasure(dialog, field, value, map);
  for (int32_t part : {field - 1, field, field + 1}) EnableWindow(GetDlgItem(dialog, part), flag == 0 ? TRUE : FALSE);
}

TARVEX_API void dlg_ShowShape(HWND dialog, int32_t id, int32_t type, ToolPageContext*) {
  if (byteMarker(type)) {
    showBlank(dialog, id);
    return;
  }
  // The position in this table is the index in the combo, so its entries must be in the same
  // order: type 6 selects index 3. For a type not listed the selection stays as it was.
  static constexpr int32_t kTypes[] = {3, 9, 14, 6, 2, 24};
  for (int i = 0; i < 6; ++i)
    if (kTypes[i] == type) SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// Maps four single bits to four consecutive boxes. Example: 0xA1 checks the first, second and
// fourth box. dlg_ReadFlagBoxes uses the same mapping, so the two must be changed together.
TARVEX_API void dlg_ShowFlagBoxes(HWND dialog, int32_t id, int32_t bits, ToolPageContext*) {
  if (byteMarker(bits)) return;
  check(dialog, id, (bits & 0x01) != 0);
  check(dialog, id + 1, (bits & 0x80) != 0);
  check(dialog, id + 2, (bits & 0x40) != 0);
  check(dialog, id + 3, (bits & 0x20) != 0);
}

TARVEX_API void dlg_ShowRotation(HWND dialog, int32_t id, int32_t angle, ToolPageContext*) {
  if (angle == -1 || angle == -2) {
    showBlank(dialog, id);
    return;
  }
  // Each list entry stands for 900 units: 0 selects entry 0, 2700 entry 3. The division drops a
  // remainder, so 1350 is shown as entry 1.
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(angle / 900), 0);
}

// The attribute's value is itself the position in the list, without a table or a search by name.
TARVEX_API void dlg_ShowIndexChoice(HWND dialog, int32_t id, int32_t index, ToolPageContext*) {
  if (byteMarker(index)) {
    showBlank(dialog, id);
    return;
  }
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

TARVEX_API void dlg_ShowHotspotIcon(HWND dialog, int32_t previewId, int32_t numberId, int32_t icon) {
  // Icon numbers are 16 bits wide, so their two markers are the highest 16-bit values. Both the
  // preview and the number keep what they showed.
  if (icon == 65535 || icon == 65534) return;
  if (HWND preview = GetDlgItem(dialog, previewId)) {
    HDC dc = GetDC(preview);
    if (dc != nullptr) {
      RECT r{};
      GetClientRect(preview, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (HICON image = HOT_GetIcon(icon)) DrawIcon(dc, 1, 1, image);
      ReleaseDC(preview, dc);
      // Marks the control as painted; a paint request still waiting would otherwise draw over the
      // icon.
      ValidateRect(preview, nullptr);
    }
  }
  char number[16];
  std::snprintf(number, sizeof number, "%d", icon);
  SetDlgItemText(dialog, numberId, number);
}

/* ---- read ---- */

TARVEX_API int32_t dlg_ToggleFlag(HWND, int32_t, int32_t old, ToolPageContext* context) {
  // The new value comes from the old one and not from the control, so this must be called once per
  // click. Any value other than 0 becomes 0, a marker included.
  markChanged(context);
  return old == 0 ? 1 : 0;
}

// Returns 1 only when the user picked a text different from the one in the buffer. Otherwise the
// buffer and the page's change mark stay untouched.
TARVEX_API int32_t dlg_ReadTextChoice(HWND dialog, int32_t id, char* buffer, ToolPageContext* context,
                                      int32_t code) {
  if (code != CBN_SELCHANGE || buffer == nullptr) return 0;
  const std::string text = comboText(dialog, id, kTextChoiceSize - 1);
  if (std::strncmp(text.c_str(), buffer, kTextChoiceSize) == 0) return 0;
  std::snprintf(buffer, kTextChoiceSize, "%s", text.c_str());
  markChanged(context);
  return 1;
}

TARVEX_API int32_t dlg_ReadRotation(HWND dialog, int32_t id, int32_t old, ToolPageContext* context, int32_t code) {
  if (code != CBN_SELCHANGE) return old;
  const auto at = static_cast<int32_t>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0));
  // Without a selection, as after showBlank, the old value is returned, so a marker survives until
  // the user picks an entry.
  if (at < 0) return old;
  const int32_t angle = at * 900;
  if (angle != old) markChanged(context);
  return angle;
}

// Gets the type from the item's text and not from its position, unlike dlg_ShowShape, so the item
// texts must be ones that EGF_XlatSTRtoOBJTYPE knows.
TARVEX_API int32_t dlg_ReadShape(HWND dialog, int32_t id, int32_t old, ToolPageContext* context, int32_t code) {
  if (code != CBN_SELCHANGE) return old;
  const std::string text = comboText(dialog, id, kTextChoiceSize - 1);
  const int32_t type = EGF_XlatSTRtoOBJTYPE(text.c_str());
  if (type != old && context != nullptr) {
    context->changes |= DLG_TOOLPAGE_CHANGED;
    // For these four combos a second bit records which shape was changed, in addition to the
    // general mark. Without a context neither is recorded, but the new type is still returned.
    switch (id) {
      case 2422: context->changes |= DLG_TOOLPAGE_HOTSPOT_SHAPE; break;
      case 2468: context->changes |= DLG_TOOLPAGE_HIGHLIGHT_SHAPE; break;
      case 2482: context->changes |= DLG_TOOLPAGE_ERASE_SHAPE; break;
      case 2502: context->changes |= DLG_TOOLPAGE_CUTCOPY_SHAPE; break;
      default: break;
    }
  }
  return type;
}

// Stores the picked colour and redraws the swatch, but does not mark the page; the return value 1
// is how the caller learns of the change.
TARVEX_API int32_t dlg_ReadColourSwatch(HWND dialog, int32_t comboId, int32_t swatchId, uint32_t* colour,
                                        ToolPageContext* context, int32_t code) {
  if (code != CBN_SELCHANGE || colour == nullptr) return 0;
  const uint32_t picked = EGF_XlatSTRtoCOLOUR(comboText(dialog, comboId, kTextChoiceSize - 1).c_str());
  if (picked == *colour) return 0;
  *colour = picked;
  dlg_ShowColourSwatch(dialog, swatchId, picked, context);
  return 1;
}

// The preview is drawn with the new line colour and the caller's current fill values. If one of
// those is a marker, dlg_DrawFillPreview draws nothing, but the change still counts.
TARVEX_API uint32_t dlg_ReadLineColour(HWND dialog, int32_t id, int32_t previewId, uint32_t oldLine,
                                       uint32_t fillColour, int32_t fillStyle, ToolPageContext* context,
                                       int32_t code) {
  if (code != CBN_SELCHANGE) return oldLine;
  const uint32_t picked = EGF_XlatSTRtoCOLOUR(comboText(dialog, id, kTextChoiceSize - 1).c_str());
  if (picked != oldLine) {
    dlg_DrawFillPreview(dialog, previewId, picked, fillColour, fillStyle, context);
    markChanged(context);
  }
  return picked;
}

// The counterpart of dlg_ReadLineColour: the line colour stays and the fill is exchanged. The
// caller must store the returned colour, or the next call compares with an outdated one.
TARVEX_API uint32_t dlg_ReadFillColour(HWND dialog, int32_t id, int32_t previewId, uint32_t lineColour,
                                       uint32_t oldFill, int32_t fillStyle, ToolPageContext* context,
                                       int32_t code) {
  if (code != CBN_SELCHANGE) return oldFill;
  const uint32_t picked = EGF_XlatSTRtoCOLOUR(comboText(dialog, id, kTextChoiceSize - 1).c_str());
  if (picked != oldFill) {
    dlg_DrawFillPreview(dialog, previewId, lineColour, picked, fillStyle, context);
    markChanged(context);
  }
  return picked;
}

TARVEX_API int32_t dlg_ReadFillStyle(HWND dialog, int32_t id, int32_t previewId, uint32_t lineColour,
                                     uint32_t fillColour, int32_t oldStyle, ToolPageContext* context, int32_t code) {
  if (code != CBN_SELCHANGE) return oldStyle;
  const int32_t style = EGF_XlatSTRtoFSTYLE(comboText(dialog, id, kTextChoiceSize - 1).c_str());
  if (style != oldStyle) {
    // A previewId of 0 stands for a page without a preview; the change is marked all the same.
    if (previewId != 0) dlg_DrawFillPreview(dialog, previewId, lineColour, fillColour, style, context);
    markChanged(context);
  }
  return style;
}

TARVEX_API int32_t dlg_ReadIndexChoice(HWND dialog, int32_t id, int32_t old, ToolPageContext* context,
                                       int32_t code) {
  if (code != CBN_SELCHANGE) return old;
  const auto at = static_cast<int32_t>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0));
  // An index of -1 means that nothing is selected and must not be stored as a value.
  if (at < 0) return old;
  if (at != old) markChanged(context);
  return at;
}

// Builds the value anew from the four boxes, so it holds no other bits. Its maximum is 0xE1, or
// 225, which cannot be mistaken for the markers 254 and 255.
TARVEX_API int32_t dlg_ReadFlagBoxes(HWND dialog, int32_t id, int32_t old, ToolPageContext* context) {
  int32_t bits = 0;
  if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) bits |= 0x01;
  if (IsDlgButtonChecked(dialog, id + 1) == BST_CHECKED) bits |= 0x80;
  if (IsDlgButtonChecked(dialog, id + 2) == BST_CHECKED) bits |= 0x40;
  if (IsDlgButtonChecked(dialog, id + 3) == BST_CHECKED) bits |= 0x20;
  if (bits != old) markChanged(context);
  return bits;
}

// Tells the value from the clicked button's id and not from the check state. With first 100, a
// click on 100 gives 1 and a click on 101 gives 0.
TARVEX_API int32_t dlg_ReadRadioFirst(HWND, int32_t clicked, int32_t first, int32_t old, ToolPageContext* context) {
  const int32_t value = clicked == first ? 1 : 0;
  if (value != old) markChanged(context);
  return value;
}

// The same with the values exchanged: 100 gives 0, and another id of the group gives 1.
TARVEX_API int32_t dlg_ReadRadioSecond(HWND, int32_t clicked, int32_t first, int32_t old,
                                       ToolPageContext* context) {
  const int32_t value = clicked != first ? 1 : 0;
  if (value != old) markChanged(context);
  return value;
}

TARVEX_API int32_t dlg_SpinHotspotIcon(HWND dialog, int32_t spinId, int32_t numberId, int32_t* icon,
                                       ToolPageContext* context, int32_t code) {
  if (icon == nullptr) return 0;
  const int32_t old = *icon;
  // The down arrow's code raises the number and the up arrow's lowers it, within 1 to 100. At 100
  // a further step up changes nothing, and the function returns 0 without marking the page.
  if (code == SB_LINEDOWN && *icon < 100) ++*icon;
  else if (code == SB_LINEUP && *icon > 1) --*icon;
  if (*icon == old) return 0;
  markChanged(context);
  // The preview control must have the id that follows the spin control's.
  dlg_ShowHotspotIcon(dialog, spinId + 1, numberId, *icon);
  return 1;
}

}  // extern "C"
