/* The measurement window: a floating two-column grid of what the measuring
 * tool found out about an element (labels left, values right, one line per
 * value), with a units menu that chooses the length and angle units and a
 * calibration that turns measured lengths into a user's unit for the rest
 * of the session. */
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

constexpr const char* kClass = "Tarvex:MeasurementWinClass";
constexpr uint32_t kHelp = 1052;
constexpr int kTextSize = 80;       // label and value texts: 79 bytes and the terminator
constexpr int kCaptionSize = 32;
constexpr size_t kUnitNameSize = 21;  // 20 bytes and the terminator
constexpr int kMaxLines = EDT_MEASURE_ROWS;
// Kind of a row whose value is a Measurement, and the one kind that is converted between units.
constexpr uint8_t kKindMeasure = 10;
// Kind of a row whose value is a message number, shown as that message's text.
constexpr uint8_t kKindMessage = 11;
// Label by which calibrate finds the row holding the length.
constexpr uint16_t kLengthLabel = 429;
// The low five bits of a unit select it, and bit 16 among them marks an angle. Conversions replace
// these five bits and keep the others, so an area remains an area.
constexpr uint32_t kUnitBits = 31, kAngleBit = 16;
constexpr uint32_t kAreaBit = MPL_UNIT_AREA, kVolumeBit = MPL_UNIT_VOLUME;

// Commands of the units menu and the units they choose (1424: none).
struct UnitItem {
  int32_t command;
  uint32_t unit;
};
// Commands and units do not run in parallel (1415 is unit 5, 1416 is unit 4), so a unit must be
// looked up here and not computed from its command.
constexpr UnitItem kUnitItems[] = {{1411, 0}, {1412, 1}, {1413, 2}, {1414, 3}, {1415, 5}, {1416, 4},
                                   {1417, 7}, {1418, 6}, {1419, 8}, {1420, 9}, {1421, 10}};

// One per window, made in createRecord and released in freeRecord. The device context is held for
// all that time with the font selected, and both passes draw through it.
struct MeasureRecord {
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  HDC dc = nullptr;
  // Set by labelPass and read by valuePass to place the second column, so labels have to come
  // first.
  uint32_t labelWidth = 0;
  uint32_t lengthUnit = 0;
  uint32_t angleUnit = MPL_UNIT_DEGREE;
  int32_t measuring = 0;
  int32_t lineCount = 0;
  // The window's own copies of the tool's rows. They can be converted to the chosen units without
  // touching the tool, and they keep a value after the tool stops showing it.
  MeasureRow lines[kMaxLines] = {};
  // What was drawn last, line by line (for tests).
  std::string labels[kMaxLines];
  std::string values[kMaxLines];
};

// Belongs to the process, not to a window, so it lasts when the window is closed. A factor of 0
// means that no calibration is in force.
struct Calibration {
  // The length, in the user's unit, that the measured one stands for.
  double target = 0;
  double factor = 0;
  // The measured length behind the factor, kept so that the factor can be worked out again for
  // another unit.
  Measurement calibrated{};
  std::string unitName;
  // Length unit for which the factor holds.
  uint32_t factorUnit = 0;
};

struct MeasureState {
  Calibration calibration;
  // Row count the window was last sized for. 0 matches no real count and so forces a resize.
  int32_t lastLineCount = 0;
};

MeasureState& measureState() {
  static MeasureState s;
  return s;
}

// The pointer is at offset 8 of the extra bytes. Null before WM_CREATE, after WM_DESTROY and when
// there was no memory for the record.
MeasureRecord* recordOf(HWND window) {
  return window != nullptr ? reinterpret_cast<MeasureRecord*>(GetWindowLongPtr(window, 8)) : nullptr;
}

bool frameDisabled() {
  HWND frame = state().frame;
  return frame != nullptr && !IsWindowEnabled(frame);
}

// Loads into a zeroed buffer of the given size and cuts the string at its terminator, so a load
// that writes nothing yields an empty text.
std::string loadText(uint32_t id, size_t size = kTextSize) {
  std::string b(size, '\0');
  MSG_LoadString(id, b.data(), static_cast<int32_t>(size));
  b.resize(strnlen(b.c_str(), size));
  return b;
}

// The text cut to hold at most size - 1 bytes, never inside a character.
std::string bounded(std::string text, size_t size) {
  // One byte is left for the terminator. With size 4, the bytes a, b, C3, A9, d would be cut at 3,
  // inside the two-byte character; the loop steps back to 2 and the result is "ab". The size must
  // be at least 1.
  if (text.size() < size) return text;
  size_t n = size - 1;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

void setCaption(HWND window, bool calibrated) {
  SetWindowText(window, bounded(loadText(calibrated ? 419 : 418), kCaptionSize).c_str());
}

// The document window the passes work for, its tool record and page.
struct ToolContext {
  void* window = nullptr;
  ToolTemplate* tool = nullptr;
  void* page = nullptr;
  void* layer = nullptr;
};

// Collects what the passes need from a document window. Each field may be null: all of them
// without a window, the layer also without a page.
ToolContext contextOf(void* window) {
  ToolContext c;
  c.window = window;
  if (window == nullptr) return c;
  c.tool = tarvex::docGet<PROP_TOOL_TEMPLATE>(window);
  c.page = tarvex::docGet<PROP_CURRENT_PAGE>(window);
  if (c.page != nullptr) c.layer = tarvex::docViewGet<VPROP_EDIT_LAYER>(window, c.page);
  return c;
}

// Keeps the row count between 0 and kMaxLines, which every array of rows relies on. The tool must
// not be null.
int32_t toolLines(const ToolTemplate* tool) { return std::clamp(tool->rowCount, 0, kMaxLines); }

// One pixel more than the font, for the grid line that neighbouring rows share.
int lineHeight(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  return tm.tmHeight + 1;
}

void frameCell(HDC dc, const RECT& cell) {
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
  FrameRect(dc, &cell, brush);
  DeleteObject(brush);
}

// Makes the client area fit the rows. With 3 rows of height 17, labels 60 wide and a client width
// of 100, it becomes 120 by 51. The width can grow here but does not shrink, and at least one row
// is kept.
void resizeToLines(HWND window, MeasureRecord& r, int count, int height) {
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  const int wantW = std::max<int>(static_cast<int>(2 * r.labelWidth), client.right);
  const int wantH = std::max(count, 1) * height;
  // What borders, caption and menu bar add around the client area, as MoveWindow takes the outer
  // size.
  const int extraW = (outer.right - outer.left) - client.right, extraH = (outer.bottom - outer.top) - client.bottom;
  POINT corner{outer.left, outer.top};
  if (HWND parent = GetParent(window)) ScreenToClient(parent, &corner);
  MoveWindow(window, corner.x, corner.y, wantW + extraW, wantH + extraH, TRUE);
}

void drawLabel(HDC dc, MeasureRecord& r, int i, int height, const std::string& text) {
  // Starts one pixel above and left of the row, so the frames of neighbouring cells fall on the
  // same line and the left one is out of view.
  RECT cell{-1, i * height - 1, static_cast<LONG>(r.labelWidth) + 9, (i + 1) * height};
  FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
  std::string shown = text;
  // Cuts the text at its last colon, so "Length:" is shown as "Length".
  if (const size_t colon = shown.rfind(':'); colon != std::string::npos) shown.resize(colon);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetTextAlign(dc, TA_RIGHT);
  const std::string drawn = drawnText(shown);
  TextOut(dc, cell.right - 6, cell.top + 1, drawn.c_str(), static_cast<int>(drawn.size()));
  // The value pass draws through the same device context and expects left alignment.
  SetTextAlign(dc, TA_LEFT);
  frameCell(dc, cell);
  if (i < kMaxLines) r.labels[i] = shown;
}

// Measures all labels first, as the widest one decides the column, then sizes the window, then
// draws. Without a tool, without rows or without permission, a single line with message 421 takes
// their place.
void labelPass(HWND window, MeasureRecord& r, void* docwin) {
  HDC dc = r.dc;
  if (dc == nullptr) return;
  const int height = lineHeight(dc);
  MeasureState& m = measureState();
  const ToolContext c = contextOf(docwin);
  const bool allowed =
      c.tool != nullptr && c.tool->rowCount > 0 &&
      EDT_CheckPermsByTool(c.window, c.layer, c.tool->toolCommand, c.tool->measuring != 0 ? 2 : 1) != 0;
  if (allowed) {
    const int count = toolLines(c.tool);
    uint32_t widest = 0;
    std::string texts[kMaxLines];
    for (int i = 0; i < count; ++i) {
      texts[i] = loadText(static_cast<uint16_t>(c.tool->rows[i].label));
      SIZE size{};
      const std::string drawn = drawnText(texts[i]);
      GetTextExtentPoint32(dc, drawn.c_str(), static_cast<int>(drawn.size()), &size);
      widest = std::max<uint32_t>(widest, static_cast<uint32_t>(std::max<LONG>(0, size.cx)));
    }
    r.labelWidth = widest;
    // Resizing just when the count changes leaves a size chosen by the user alone during ordinary
    // repaints.
    if (count != m.lastLineCount) {
      resizeToLines(window, r, count, height);
      m.lastLineCount = count;
    }
    for (int i = 0; i < count; ++i) drawLabel(dc, r, i, height, texts[i]);
    // Drops texts of an earlier, longer list so that img_MeasureLine does not report them.
    for (int i = count; i < kMaxLines; ++i) r.labels[i].clear();
  } else {
    const std::string text = drawnText(loadText(421));
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    r.labelWidth = static_cast<uint32_t>(std::max<LONG>(0, size.cx));
    resizeToLines(window, r, 1, height);
    m.lastLineCount = 1;
    drawLabel(dc, r, 0, height, text);
    for (int i = 1; i < kMaxLines; ++i) r.labels[i].clear();
  }
}

bool isAngle(uint32_t unit) { return (unit & kAngleBit) != 0; }

// The text of a line's value.
std::string valueText(const MeasureRow& line, const MapRecord* map) {
  // Calibrated text is made for measures that are not angles, message rows load their text, and
  // the remaining kinds go to the general formatter. A row of kind 0 gives a blank.
  Calibration& cal = measureState().calibration;
  if (line.kind == 0) return " ";
  if (line.kind == kKindMeasure && !isAngle(line.value.measure.unit) && cal.factor != 0) {
    const uint32_t unit = line.value.measure.unit;
    double v = line.value.measure.value * cal.factor;
    // An area takes the factor twice and a volume three times. With factor 2, a length of 3 shows
    // as 6, an area of 3 as 12 and a volume of 3 as 24.
    if ((unit & kAreaBit) != 0) v *= cal.factor;
    if ((unit & kVolumeBit) != 0) v *= cal.factor * cal.factor;
    Measurement shown{unit, v};
    char number[96] = {};
    MPL_XlatMEAStoSTR(&shown, number);
    (void)map;
    return std::string(number) + " " + cal.unitName + MPL_XlatSUFFIXtoSTR(unit);
  }
  if (line.kind == kKindMessage) return loadText(static_cast<uint32_t>(line.value.messageId));
  // The formatter is handed the kind byte followed directly by the raw value, so the two are
  // joined here.
  unsigned char typed[1 + sizeof line.value.bytes] = {};
  typed[0] = line.kind;
  memcpy(typed + 1, line.value.bytes, sizeof line.value.bytes);
  char out[kTextSize] = {};
  QEL_OS_GENERICtoSTR(typed, out, kTextSize);
  return out;
}

// Brings the window's rows up to date with the tool and draws those that changed, or all of them
// when full is set. Needs labelWidth from labelPass. Without a document window it leaves
// everything as it is.
void valuePass(HWND window, MeasureRecord& r, void* docwin, bool full) {
  HDC dc = r.dc;
  if (dc == nullptr || docwin == nullptr) return;
  const ToolContext c = contextOf(docwin);
  // Stays null when the page has no child; conversions are then called without a map.
  const MapRecord* map = nullptr;
  if (c.page != nullptr)
    if (void* first = OBJ_GetFirstChild(c.page))
      map = tarvex::tslViewGet<VPROP_MAP>(docwin, first);
  const int height = lineHeight(dc);
  RECT client{};
  GetClientRect(window, &client);
  if (c.tool == nullptr) {
    r.measuring = 0;
    r.lineCount = 0;
    return;
  }
  r.measuring = c.tool->measuring;
  r.lineCount = toolLines(c.tool);
  Calibration& cal = measureState().calibration;
  if (r.lineCount == 0) {
    // Begins one pixel before the label cell ends, so both frames share a line. The right edge
    // lies one pixel outside the client area.
    RECT cell{static_cast<LONG>(r.labelWidth) + 8, -1, client.right + 1, height};
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    const std::string text = loadText(MSG_MEASURE_NO_VALUES);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const std::string drawn = drawnText(text);
    TextOut(dc, cell.left + 5, cell.top + 1, drawn.c_str(), static_cast<int>(drawn.size()));
    frameCell(dc, cell);
    r.values[0] = text;
    return;
  }
  for (int i = 0; i < r.lineCount; ++i) {
    const MeasureRow& source = c.tool->rows[i];
    MeasureRow& copy = r.lines[i];
    // Has to be worked out before the copy below, which would make both flags equal and hide the
    // change.
    const bool currentDiffers = (source.shown != 0) != (copy.shown != 0);
    // A row that the tool no longer shows is not copied. Its last value stays and is drawn in grey
    // further down.
    if (source.shown != 0 && source.changed != 0) copy = source;
    if (full || currentDiffers) copy.changed = 1;
    if (copy.kind == kKindMeasure) {
      const uint32_t unit = copy.value.measure.unit;
      const uint32_t want = isAngle(unit) ? r.angleUnit : r.lengthUnit;
      if ((unit & kUnitBits) != want) {
        const Measurement from{unit, copy.value.measure.value};
        // Changes the unit but keeps the flags above it: an area in unit 3 with unit 2 wanted
        // becomes an area in unit 2.
        Measurement to{(unit & ~kUnitBits) | want, 0};
        MPL_XlatMEAStoMEAS(&from, &to, map);
        copy.value.measure.unit = to.unit;
        copy.value.measure.value = to.value;
        copy.changed = 1;
      }
    }
    if (copy.changed == 0) continue;
    // Reset on the copy before drawing, so the next pass skips the row until something changes
    // again.
    copy.changed = 0;
    RECT cell{static_cast<LONG>(r.labelWidth) + 8, i * height - 1, client.right + 1, (i + 1) * height};
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    if (copy.kind == kKindMeasure && !isAngle(copy.value.measure.unit) && r.lengthUnit != cal.factorUnit) {
      // The factor belongs to one length unit. When another is in use, the measured length is
      // converted and the factor worked out anew: for target 10, a length of 5 that becomes 50
      // turns the factor from 2 into 0.2. The old unit is saved because the conversion starts from
      // it.
      const uint32_t previous = cal.factorUnit;
      cal.factorUnit = r.lengthUnit;
      if (cal.factor != 0) {
        Measurement to{r.lengthUnit, 0};
        Measurement from = cal.calibrated;
        from.unit = (from.unit & ~kUnitBits) | (previous & kUnitBits);
        MPL_XlatMEAStoMEAS(&from, &to, map);
        cal.calibrated = to;
        // A converted length of 0 would divide by zero, so the factor is left alone then.
        if (to.value != 0) cal.factor = cal.target / to.value;
      }
    }
    const std::string text = bounded(valueText(copy, map), kTextSize);
    // Looks at the tool's row, not the copy, since the copy may still carry the flag from when it
    // was shown.
    SetTextColor(dc, GetSysColor(source.shown != 0 ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    const std::string drawn = drawnText(text);
    TextOut(dc, cell.left + 5, cell.top + 1, drawn.c_str(), static_cast<int>(drawn.size()));
    frameCell(dc, cell);
    r.values[i] = text;
  }
  for (int i = r.lineCount; i < kMaxLines; ++i) r.values[i].clear();
}

void appendUnit(HMENU menu, int32_t command, const char* text) { AppendMenu(menu, MF_STRING, command, text); }

// Builds a new popup for the caller to own, or empties and refills the given one, so that a
// submenu attached to the menu bar keeps its handle. Without a record the items carry no marks.
HMENU buildUnitsMenu(const MeasureRecord* r, HMENU menu) {
  if (menu != nullptr) {
    while (GetMenuItemCount(menu) > 0) RemoveMenu(menu, 0, MF_BYPOSITION);
  } else {
    menu = CreatePopupMenu();
  }
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  // Decides just the order of the first five units. Missing session settings count as metric.
  const bool metric = session == nullptr || session->measureSystem == 0;
  static constexpr UnitItem kMetric[] = {{1414, 3}, {1413, 2}, {1416, 4}, {1412, 1}, {1415, 5}};
  static constexpr UnitItem kImperial[] = {{1412, 1}, {1415, 5}, {1414, 3}, {1413, 2}, {1416, 4}};
  for (const UnitItem& u : metric ? kMetric : kImperial) appendUnit(menu, u.command, MPL_XlatUNITStoSTR(u.unit));
  for (const UnitItem& u : {UnitItem{1418, 6}, UnitItem{1417, 7}, UnitItem{1411, 0}})
    appendUnit(menu, u.command, MPL_XlatUNITStoSTR(u.unit));
  for (const UnitItem& u : {UnitItem{1419, 8}, UnitItem{1420, 9}, UnitItem{1421, 10}}) {
    // A custom unit's name, or a standard name when it has none.
    const std::string name = MPL_XlatUNITStoSTR(u.unit);
    const std::string standard = loadText(2600);
    const auto* units = static_cast<const UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
    const char* own = units != nullptr ? units->custom[u.unit - 8].name : nullptr;
    // A custom unit gets an item if its name is set. Units 8 to 10 use the entries 0 to 2 of the
    // settings.
    if (own != nullptr && own[0] != '\0') appendUnit(menu, u.command, name.c_str());
    (void)standard;
  }
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  appendUnit(menu, 1422, loadText(2614).c_str());
  appendUnit(menu, 1423, loadText(2616).c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  appendUnit(menu, 1425, loadText(436).c_str());
  if (r != nullptr) {
    int32_t checked = 1411;
    if (r->lengthUnit == 11) checked = 1424;
    for (const UnitItem& u : kUnitItems)
      if (u.unit == r->lengthUnit) checked = u.command;
    CheckMenuItem(menu, static_cast<UINT>(checked), MF_BYCOMMAND | MF_CHECKED);
    CheckMenuItem(menu, r->angleUnit == MPL_UNIT_RADIAN ? 1423 : 1422, MF_BYCOMMAND | MF_CHECKED);
    // Calibrating is offered just if the first row is a message row with the text number that
    // EGF_XlatOBJTYPEtoSTRID gives for type 5; otherwise the item is greyed.
    const bool line = r->lineCount > 0 && r->lines[0].kind == kKindMessage &&
                      r->lines[0].value.messageId == static_cast<int32_t>(EGF_XlatOBJTYPEtoSTRID(5));
    EnableMenuItem(menu, 1425, MF_BYCOMMAND | (line ? MF_ENABLED : MF_GRAYED));
    if (measureState().calibration.factor != 0) CheckMenuItem(menu, 1425, MF_BYCOMMAND | MF_CHECKED);
  }
  return menu;
}

// Choosing a length unit ends a calibration, because the calibrated display replaces the unit's
// own name with the user's. The caption goes back to the plain one.
void setLengthUnit(HWND window, MeasureRecord& r, uint32_t unit) {
  r.lengthUnit = unit;
  measureState().calibration.factor = 0;
  setCaption(window, false);
  valuePass(window, r, COM_GetActiveDocwin(), false);
}

// Takes the calibration dialog's answer: a target other than 0 calibrates
// the measured length, 0 drops the calibration.
void applyCalibration(HWND window, MeasureRecord& r, const Measurement& measured, double target, const char* name) {
  Calibration& cal = measureState().calibration;
  cal.target = target;
  // Reads at most 21 bytes of the name and cuts to 20 without splitting a character. A null name
  // becomes an empty one.
  cal.unitName = bounded(std::string(name != nullptr ? name : "", name != nullptr ? strnlen(name, kUnitNameSize) : 0),
                         kUnitNameSize);
  // Measuring 5 with target 10 gives factor 2, so a length of 7 then shows as 14. The check on the
  // measured value prevents a division by zero.
  if (target != 0 && measured.value != 0) {
    cal.calibrated = measured;
    cal.factor = target / measured.value;
    cal.factorUnit = measured.unit & kUnitBits;
    setCaption(window, true);
  } else {
    cal.factor = 0;
    setCaption(window, false);
  }
  // Redraws every row: the texts change although the tool's rows have not.
  valuePass(window, r, COM_GetActiveDocwin(), true);
}

// Takes the last row with the length label. If there is none or its value is 0, no factor can be
// formed, and a message is shown instead of the dialog.
void calibrate(HWND window, MeasureRecord& r) {
  int found = -1;
  for (int i = 0; i < r.lineCount; ++i)
    if (r.lines[i].label == kLengthLabel) found = i;
  if (found < 0 || r.lines[found].value.measure.value == 0) {
    MessageBox(window, loadText(868).c_str(), loadText(869).c_str(), MB_ICONEXCLAMATION);
    return;
  }
  Calibration& cal = measureState().calibration;
  const Measurement measured{r.lines[found].value.measure.unit, r.lines[found].value.measure.value};
  const GuiRef ref{nullptr, window, 0, 0};
  // The dialog works on copies of name and target, filled with the previous answer, so leaving it
  // without a result of 1 changes no calibration.
  char name[kUnitNameSize + 8] = {};
  memcpy(name, cal.unitName.c_str(), std::min(cal.unitName.size(), kUnitNameSize - 1));
  double target = cal.target;
  if (DLG_MeasurementCalibrateDialog(&ref, &measured, &target, name) == 1) {
    applyCalibration(window, r, measured, target, name);
    return;
  }
  valuePass(window, r, COM_GetActiveDocwin(), true);
}

void createRecord(HWND window) {
  // From the common heap; without memory the window stays without a record.
  void* block = RMM_AllocName(1, sizeof(MeasureRecord), "measure", __LINE__);
  if (block == nullptr) return;
  auto* r = new (block) MeasureRecord;
  r->dc = GetDC(window);
  SetBkMode(r->dc, TRANSPARENT);
  SetMapMode(r->dc, MM_TEXT);
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  LOGFONT lf{};
  lf.lfCharSet = 1;
  if (system != nullptr) {
    // Turns points into pixels: 9 points at 96 dots per inch give 96 * 9 / -72 = -12. A negative
    // height asks for the character height without internal leading. The 64-bit product cannot
    // overflow.
    lf.lfHeight = static_cast<LONG>(static_cast<int64_t>(GetDeviceCaps(r->dc, LOGPIXELSY)) *
                                    system->measurementWindowFontSize / -72);
    // Cut to fit lfFaceName with its terminator, which the copy below includes.
    const std::string face = bounded(system->measurementWindowFontFace, sizeof lf.lfFaceName);
    memcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
  }
  r->font = CreateFontIndirect(&lf);
  // The earlier font is kept because it must be selected again before this one can be deleted.
  if (r->font != nullptr) r->oldFont = SelectObject(r->dc, r->font);
  SetWindowLongPtr(window, 8, reinterpret_cast<LONG_PTR>(r));
}

// Undoes createRecord in reverse: deselect and delete the font, release the device context, clear
// the window's pointer, then destroy the record and free its memory. Does nothing if there is no
// record.
void freeRecord(HWND window) {
  MeasureRecord* r = recordOf(window);
  if (r == nullptr) return;
  if (r->oldFont != nullptr) SelectObject(r->dc, r->oldFont);
  if (r->font != nullptr) DeleteObject(r->font);
  ReleaseDC(window, r->dc);
  SetWindowLongPtr(window, 8, 0);
  r->~MeasureRecord();
  RMM_Free(r);
}

// Reloads caption and menu title and has the whole window repainted. The menu's items need no work
// here, since WM_INITMENU rebuilds them when the menu is opened.
void languageChanged(HWND window) {
  setCaption(window, measureState().calibration.factor != 0);
  if (HMENU bar = GetMenu(window)) {
    ModifyMenu(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, 0)),
               loadText(420).c_str());
    // Windows does not redraw a changed menu bar by itself.
    DrawMenuBar(window);
  }
  InvalidateRect(window, nullptr, TRUE);
}

// Works without a record too; the menu then has no check marks. The choice comes back as
// WM_COMMAND.
void popupUnits(HWND window, MeasureRecord* r) {
  if (frameDisabled()) return;
  HMENU menu = buildUnitsMenu(r, nullptr);
  POINT p{};
  GetCursorPos(&p);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
  DestroyMenu(menu);
}

}  // namespace

// Accepts a rectangle larger than 20 pixels each way that starts no higher than the work area and
// reaches at least 20 pixels into it. On a desktop from 0 to 1920 a left edge of 1900 passes and
// 1901 does not.
bool storedRectFits(const RECT& stored) {
  RECT desktop{};
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &desktop, 0))
    desktop = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Widened to 64 bits because stored numbers can be arbitrary and adding 20 could overflow a
  // LONG.
  const int64_t l = stored.left, t = stored.top, rr = stored.right, b = stored.bottom;
  return rr >= desktop.left + 20 && t >= desktop.top && l <= desktop.right - 20 && t <= desktop.bottom - 20 &&
         l + 20 < rr && t + 20 < b;
}

// Uses the stored place if it fits. Otherwise the window goes to the upper right corner of the
// reference window, between 50 and 150 pixels wide and high.
RECT smallToolWindowPlace(const MplRect& stored, HWND reference) {
  if (storedRectFits(storedRect(stored))) return storedRect(stored);
  RECT r{};
  if (reference != nullptr) GetWindowRect(reference, &r);
  const LONG w = std::clamp<LONG>(r.right, 50, 150), h = std::clamp<LONG>(r.bottom, 50, 150);
  return RECT{r.right - w, r.top, r.right, r.top + h};
}

// Closes the window if it is open, otherwise creates it. Returns 1 when either worked and 0 when
// creation failed. The focus goes back to the frame in each case.
int32_t toggleSmallToolWindow(const SmallToolWindow& w, HWND frame, HWND reference) {
  if (HWND existing = w.get()) {
    // Cleared first, as DestroyWindow runs WM_DESTROY before it returns and the handle should be
    // gone by then.
    w.set(nullptr);
    DestroyWindow(existing);
    if (frame != nullptr) SetFocus(frame);
    return 1;
  }
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  const RECT place = smallToolWindowPlace(prefs != nullptr ? prefs->*w.storedRect : MplRect{}, reference);
  HWND window = CreateWindowEx(WS_EX_NOPARENTNOTIFY, w.className, w.caption,
                               WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, frame, nullptr, state().instance,
                               nullptr);
  if (window != nullptr) {
    // Registered before UpdateWindow, so that the first painting already finds the window.
    w.set(window);
    UpdateWindow(window);
    COM_UI_Refresh(nullptr);
  }
  if (frame != nullptr) SetFocus(frame);
  return window != nullptr ? 1 : 0;
}

// Writes the settings just when the place differs. The member pointer selects the window's field,
// which lets the tool windows share this function. Must be called while the window still exists.
void storeRectIfChanged(HWND window, MplRect WindowPrefs::*field) {
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  if (prefs == nullptr) return;
  RECT w{};
  GetWindowRect(window, &w);
  // Stored as left, right, top, bottom.
  const MplRect now{w.left, w.right, w.top, w.bottom};
  const MplRect& stored = prefs->*field;
  if (stored.x0 == now.x0 && stored.x1 == now.x1 && stored.y0 == now.y0 && stored.y1 == now.y1) return;
  // CFG_SetDefaults takes the whole group, so a full copy with one field replaced keeps the other
  // windows' places.
  WindowPrefs copy = *prefs;
  copy.*field = now;
  CFG_SetDefaults(CFG_GROUP_WINDOW, &copy, 0);
}

// The stored form lists both x values before the y values, a RECT alternates them, so the fields
// are matched by name.
RECT storedRect(const MplRect& r) { return RECT{r.x0, r.y0, r.x1, r.y1}; }

// Drops the calibration along with the remembered row count.
void resetMeasureState() { measureState() = MeasureState{}; }

// Shift with the help key starts the mode in which the next click asks for help; without Shift the
// window's own topic opens.
void toolWindowF1(HWND window, uint32_t help) {
  if ((GetKeyState(VK_SHIFT) & 0x8000) != 0)
    COM_SetHelpMode(1, 1);
  else
    COM_CallHelpF1(window, static_cast<int32_t>(help));
}

// Returns true if the message is finished and result is to be returned. False sends the caller on
// to DefWindowProc, which is so for every WM_ACTIVATE even though the help topic has been set.
bool toolWindowHelp(HWND window, UINT message, WPARAM wParam, uint32_t help, LRESULT* result) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) COM_SetDialogId(static_cast<int32_t>(help));
      return false;
    case WM_HELP:
      toolWindowF1(window, help);
      *result = 1;
      return true;
    case WM_NCLBUTTONDOWN:
      // In help mode a click on the window's border or caption asks about that part instead of
      // acting on it, and then ends the mode.
      if (COM_GetHelpMode() != 1) return false;
      COM_CallHelp(window, 1, static_cast<uint32_t>(COM_MapNCtoHelp(static_cast<int32_t>(wParam))));
      COM_SetHelpMode(0, 0);
      *result = 0;
      return true;
    default:
      return false;
  }
}

bool registerMeasurementClass(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = _MeasurementWinWndProc;
  // The record pointer takes the second 8 bytes, so both slots have to be reserved.
  c.cbWndExtra = 8 + 8;
  c.hInstance = instance;
  c.hIcon = LoadIcon(OEM_Instance(), "ImageIcon");
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = kClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterMeasurementClass(HINSTANCE instance) {
  return registerMeasurementClass(instance) ? 1 : 0;
}

TARVEX_API int32_t img_ToggleMeasurementWindow(HWND frame, HWND mdiClient) {
  if (HWND existing = COM_GetMeasurementWnd()) {
    COM_SetMeasurementWnd(nullptr);
    DestroyWindow(existing);
    if (frame != nullptr) SetFocus(frame);
    return 1;
  }
  const std::string caption = bounded(loadText(418), kCaptionSize);
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  RECT place{};
  if (prefs != nullptr && storedRectFits(storedRect(prefs->measurementWindowRect))) {
    place = storedRect(prefs->measurementWindowRect);
  } else {
    RECT client{};
    if (mdiClient != nullptr) GetWindowRect(mdiClient, &client);
    // Just a starting size at the corner of the client window: the first label pass resizes to the
    // rows, as WM_CREATE has set the remembered count to 0.
    place = RECT{client.left, client.top, client.left + 50, client.top + 100};
  }
  HWND window = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kClass, caption.c_str(), WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                               WS_THICKFRAME, place.left, place.top, place.right - place.left,
                               place.bottom - place.top, frame, nullptr, state().instance, nullptr);
  if (frame != nullptr) SetFocus(frame);
  if (window == nullptr) return 0;
  // Registered before UpdateWindow triggers the first painting.
  COM_SetMeasurementWnd(window);
  UpdateWindow(window);
  COM_UI_Refresh(nullptr);
  return 1;
}

// Ends measuring in the views when the window goes. Refreshing is held off while they are visited
// and then done once; it must be enabled again before that last call.
TARVEX_API int32_t img_MeasureWinClosed(void*, void*) {
  COM_UI_RefreshEnable(0);
  VIW_SetRefLock(1);
  if (HWND client = state().mdiClient) EnumChildWindows(client, img_NoMeasureEnumProc, 0);
  VIW_SetRefLock(0);
  COM_UI_RefreshEnable(1);
  COM_UI_Refresh(nullptr);
  return 1;
}

// Returns TRUE on every path, because FALSE would stop the enumeration and leave later views
// measuring.
TARVEX_API BOOL img_NoMeasureEnumProc(HWND window, LPARAM) {
  // Owned windows are passed over, and below them windows of any class but the view's.
  if (GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  char cls[64] = {};
  GetClassName(window, cls, sizeof cls);
  if (strcmp(cls, kViewClass) != 0) return TRUE;
  GuiRef ref{};
  COM_InitGUI(&ref);
  ref.window = window;
  void* object = COM_GetDocWinObject(window);
  const ToolContext c = contextOf(object);
  // Sent just to views whose tool is measuring, so other tools are not disturbed.
  if (c.tool != nullptr && c.tool->measuring != 0) SendMessage(window, WM_COMMAND, 1141, 0);
  return TRUE;
}

TARVEX_API LRESULT _MeasurementWinWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MeasureRecord* r = recordOf(window);
  switch (message) {
    case WM_CREATE: {
      HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      if (HMENU system = GetSystemMenu(window, FALSE)) {
        for (UINT c : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKLIST}) RemoveMenu(system, c, MF_BYCOMMAND);
        COM_RemoveExtraSeparators(system);
      }
      // Comes before the menu, since buildUnitsMenu reads the units to be checked from the record.
      // If there was no memory, the window still opens, and the later cases test for a null
      // record.
      createRecord(window);
      HMENU bar = CreateMenu();
      AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(buildUnitsMenu(recordOf(window), nullptr)),
                 loadText(420).c_str());
      // From here the window owns the menu and destroys it along with itself.
      SetMenu(window, bar);
      SetCursor(previous);
      setCaption(window, false);
      measureState().lastLineCount = 0;
      return 0;
    }
    case WM_DESTROY:
      // The font and device context are released while the window still exists.
      freeRecord(window);
      storeRectIfChanged(window, &WindowPrefs::measurementWindowRect);
      COM_UI_Refresh(nullptr);
      img_MeasureWinClosed(nullptr, nullptr);
      measureState().lastLineCount = 0;
      return 0;
    case WM_CLOSE:
      COM_SetMeasurementWnd(nullptr);
      if (state().frame != nullptr) SetFocus(state().frame);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // This pair erases the background and validates the region. The drawing follows through the
      // record's own device context, labels first because they set the column width.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      if (r != nullptr) {
        void* active = COM_GetActiveDocwin();
        labelPass(window, *r, active);
        valuePass(window, *r, active, false);
      }
      return 0;
    }
    case WM_COMMAND: {
      if (frameDisabled()) return 0;
      const int32_t id = LOWORD(wParam);
      if (r == nullptr) break;
      for (const UnitItem& u : kUnitItems)
        if (u.command == id) setLengthUnit(window, *r, u.unit);
      if (id == 1422 || id == 1423) {
        // Only rows with angles are converted by the pass that follows; the calibration is not
        // affected.
        r->angleUnit = id == 1423 ? MPL_UNIT_RADIAN : MPL_UNIT_DEGREE;
        valuePass(window, *r, COM_GetActiveDocwin(), false);
      }
      if (id == 1425) calibrate(window, *r);
      // 1426 renews the labels and asks for a repaint, while 1427 brings just the values up to
      // date.
      if (id == 1426) {
        labelPass(window, *r, COM_GetActiveDocwin());
        InvalidateRect(window, nullptr, TRUE);
        return 0;
      }
      if (id == 1427) {
        valuePass(window, *r, COM_GetActiveDocwin(), false);
        return 0;
      }
      break;
    }
    case WM_INITMENU:
      if (frameDisabled()) return 0;
      // Rebuilt at each opening, so check marks, custom names and the state of the calibration
      // item are current.
      if (HMENU bar = GetMenu(window)) buildUnitsMenu(r, GetSubMenu(bar, 0));
      return 0;
    case WM_RBUTTONDOWN:
    case IMG_CONTEXT_MENU_MSG:
      popupUnits(window, r);
      return 0;
    case IMG_FRAME_MSG:
      if (wParam == 116) languageChanged(window);
      return 0;
    case WM_ACTIVATE:
    case WM_HELP:
    case WM_NCLBUTTONDOWN:
      if (LRESULT taken = 0; toolWindowHelp(window, message, wParam, kHelp, &taken)) return taken;
      break;
    case WM_LBUTTONDOWN:
      if (COM_CallHelpQuery(window, static_cast<int32_t>(kHelp)) != 0) return 0;
      break;
    case WM_SYSCOMMAND:
      if (frameDisabled()) return 0;
      if (COM_CallHelpQuery(window, static_cast<int32_t>(kHelp)) != 0) return 0;
      // Items of the menu may arrive as system commands. Numbers from 1025 up to below 0xF000,
      // where the system's own begin, are passed on as WM_COMMAND.
      if (wParam > 1024 && wParam < 0xF000) return SendMessage(window, WM_COMMAND, wParam, lParam);
      break;
    case WM_SETCURSOR:
      if (frameDisabled()) return 0;
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        return 1;
      }
      break;
    case WM_SIZE:
    case WM_INITMENUPOPUP:
    case WM_VSCROLL:
      if (frameDisabled()) return 0;
      break;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Reports the texts last drawn in a row, cut to size - 1 bytes. Each buffer must hold size bytes
// and may be null. Returns -1 without a window, for an index outside the rows or a size below 1.
TARVEX_API int32_t img_MeasureLine(int32_t index, char* label, char* value, int32_t size) {
  MeasureRecord* r = recordOf(COM_GetMeasurementWnd());
  if (r == nullptr || index < 0 || index >= kMaxLines || size <= 0) return -1;
  const std::string l = bounded(r->labels[index], static_cast<size_t>(size));
  const std::string v = bounded(r->values[index], static_cast<size_t>(size));
  if (label != nullptr) memcpy(label, l.c_str(), l.size() + 1);
  if (value != nullptr) memcpy(value, v.c_str(), v.size() + 1);
  return 0;
}

// Takes the same path as an accepted dialog, but with a measured length from the caller, whose
// unit can differ from the one on display; valuePass then adapts the factor.
TARVEX_API int32_t img_ApplyCalibration(const Measurement* measured, double target, const char* unitName) {
  HWND window = COM_GetMeasurementWnd();
  MeasureRecord* r = recordOf(window);
  if (r == nullptr || measured == nullptr) return -1;
  applyCalibration(window, *r, *measured, target, unitName);
  return 0;
}

// The caller has to destroy the menu. With no window open it is built without check marks.
TARVEX_API HMENU img_MeasureUnitsMenu(void) {
  MeasureRecord* r = recordOf(COM_GetMeasurementWnd());
  return buildUnitsMenu(r, nullptr);
}

}  // extern "C"
