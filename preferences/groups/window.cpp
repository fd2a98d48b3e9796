/* Window and look preferences: the frame and tool windows of the initial
 * window (group 5, section "Initial Window"), the user-interface look
 * (group 15, section "User Interface Preferences") and the sixteen colours
 * of the colour palette (group 17, section "Color Palette"). */
#include <algorithm>
#include <iterator>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex_colours.h"
#include "tarvex22.h"

namespace cfg {

namespace {

// The bit pattern 0x80000000, the same as CW_USEDEFAULT. Since it fills x, y, width and height of
// the built-in record, a sum such as x + width overflows a signed 32-bit integer there; test for
// this value before calculating with those fields.
constexpr int32_t kDefaultPosition = INT32_MIN;  // Windows' "use the default" value

namespace k = keys;
using namespace table;
using W = WindowPrefs;
using U = UiPrefs;
using C = PalettePrefs;

constexpr uint32_t kWin = k::kSecInitialWindow;

/* "Initial Window" in the order written; "Logo" and "Save" are only read.
 * "Measurement Window Rect" fills two rectangles. */
constexpr Row<W> kWindowRows[] = {
    integer(kWin, k::kX, field<&W::x>()),
    integer(kWin, k::kY, field<&W::y>()),
    integer(kWin, k::kWidth, field<&W::width>()),
    integer(kWin, k::kHeight, field<&W::height>()),
    integer(kWin, k::kLogo, field<&W::logo>()).readOnly(),
    integer(kWin, k::kRibbon, field<&W::ribbon>()),
    integer(kWin, k::kStatus, field<&W::status>()),
    integer(kWin, k::kToolBar, field<&W::toolBar>()),
    integer(kWin, k::kSave, field<&W::save>()).readOnly(),
    integer(kWin, k::kMaximized, field<&W::maximized>()),
    integer(kWin, k::kColorPalette, field<&W::colorPalette>()),
    integer(kWin, k::kDetailWindow, field<&W::detailWindow>()),
    integer(kWin, k::kLineWidthWindow, field<&W::lineWidthWindow>()),
    integer(kWin, k::kReferenceWindow, field<&W::referenceWindow>()),
    integer(kWin, k::kFloatingReferenceWindow, field<&W::floatingReferenceWindow>()),
    integer(kWin, k::kContentsWindow, field<&W::contentsWindow>()),
    rect(kWin, k::kDetailWindowRect, field<&W::detailWindowRect>()),
    rect(kWin, k::kLineWidthWindowRect, field<&W::lineWidthWindowRect>()),
    rect(kWin, k::kLayersWindowRect, field<&W::layersWindowRect>()),
    rect(kWin, k::kMeasurementWindowRect, field<&W::measurementWindowRect>()),
    rect(kWin, k::kLayerCompareWindowRect, field<&W::layerCompareWindowRect>()),
    rect(kWin, k::kSingleLineEditRect, field<&W::singleLineEditRect>()),
    rect(kWin, k::kReferenceWindowRect, field<&W::referenceWindowRect>()),
    integer(kWin, k::kToolWindowType, field<&W::toolWindowType>()),
    integer(kWin, k::kRibbonWindowType, field<&W::ribbonWindowType>()),
    point(kWin, k::kToolWindowLocation, field<&W::toolWindowLocation>()),
    point(kWin, k::kRibbonWindowLocation, field<&W::ribbonWindowLocation>()),
    rect(kWin, k::kSymbolWindowRect, field<&W::symbolWindowRect>()),
    integer(kWin, k::kSymbolWindow, field<&W::symbolWindow>()),
    rect(kWin, k::kMeasurementWindowRect, field<&W::measurementWindowRect2>()),
    integer(kWin, k::kMeasurementWindow, field<&W::measurementWindow>()),
    rect(kWin, k::kContentsWindowRect, field<&W::contentsWindowRect>()),
    integer(kWin, k::kButtonBox3, field<&W::buttonBox3>()),
    point(kWin, k::kButtonBox3Location, field<&W::buttonBox3Location>()),
    integer(kWin, k::kButtonBox3Type, field<&W::buttonBox3Type>()),
};

constexpr uint32_t kUi = k::kSecUi;
// Four key names occur in both sections, so the section alone tells a row from its twin. For
// example, the built-in 0x008000 of objectMerColour gives way to a colour found under this
// section, and that live colour stands in when the newer key is missing. Moving these rows below
// their twins would let the older value win.
constexpr uint32_t kEdit = k::kSecEdit;

/* The colours and the text-entry choice of the older section "Edit" are
 * read first and give the defaults of their keys in "User Interface
 * Preferences"; only the latter are written, in this order. */
constexpr Row<U> kUiRows[] = {
    colour(kEdit, k::kObjectMerColour, field<&U::objectMerColour>()).readOnly(),
    colour(kEdit, k::kWorkGroupMerColour, field<&U::workGroupMerColour>()).readOnly(),
    colour(kEdit, k::kSketchToolColour, field<&U::sketchToolColour>()).readOnly(),
    integer(kEdit, k::kUseDialogForTextEntry, field<&U::useDialogForTextEntry>()).readOnly(),
    integer(kUi, k::kButtonSize, field<&U::buttonSize>()),
    integer(kUi, k::kButtonGraying, field<&U::buttonGraying>()),
    integer(kUi, k::kIdleSketchLagTime, field<&U::idleSketchLagTime>()),
    colour(kUi, k::kObjectMerColour, field<&U::objectMerColour>()).defaultLive(),
    colour(kUi, k::kWorkGroupMerColour, field<&U::workGroupMerColour>()).defaultLive(),
    colour(kUi, k::kSketchToolColour, field<&U::sketchToolColour>()).defaultLive(),
    integer(kUi, k::kUseDialogForTextEntry, field<&U::useDialogForTextEntry>()).defaultLive(),
};

constexpr uint32_t kPal = k::kSecPalette;

// Each key is paired by hand with its index in the colours array. Reading and writing share this
// table, so a swapped index would still survive a write and a read back, and would show only as
// wrong colours with files written before the change.
constexpr Row<C> kPaletteRows[] = {
    colour(kPal, k::kColor0, element<&C::colours, 0>()),
    colour(kPal, k::kColor1, element<&C::colours, 1>()),
    colour(kPal, k::kColor2, element<&C::colours, 2>()),
    colour(kPal, k::kColor3, element<&C::colours, 3>()),
    colour(kPal, k::kColor4, element<&C::colours, 4>()),
    colour(kPal, k::kColor5, element<&C::colours, 5>()),
    colour(kPal, k::kColor6, element<&C::colours, 6>()),
    colour(kPal, k::kColor7, element<&C::colours, 7>()),
    colour(kPal, k::kColor8, element<&C::colours, 8>()),
    colour(kPal, k::kColor9, element<&C::colours, 9>()),
    colour(kPal, k::kColorTen, element<&C::colours, 10>()),
    colour(kPal, k::kColorEleven, element<&C::colours, 11>()),
    colour(kPal, k::kColorTwelve, element<&C::colours, 12>()),
    colour(kPal, k::kColorThirteen, element<&C::colours, 13>()),
    colour(kPal, k::kColorFourteen, element<&C::colours, 14>()),
    colour(kPal, k::kColorFifteen, element<&C::colours, 15>()),
};

}  // namespace

// Fields not set here keep what the empty initialiser gives them, so a new field whose default
// isn't zero needs its own line. The 1 in save and logo can be replaced from the file but is never
// written to it, as their rows are read only.
WindowPrefs builtinWindowPrefs() {
  WindowPrefs p{};
  p.x = p.y = p.width = p.height = kDefaultPosition;
  p.save = p.logo = p.ribbon = p.status = p.toolBar = p.maximized = 1;
  p.floatingReferenceWindow = 1;
  p.toolWindowType = 4;
  p.ribbonWindowType = 1;
  p.buttonBox3 = 1;
  p.buttonBox3Type = 3;
  return p;
}

// buttonSize is left out on purpose: its default depends on the screen width, and CFG_ReadUiPrefs
// fills it in before the group's first read.
UiPrefs builtinUiPrefs() {
  UiPrefs p{};
  p.idleSketchLagTime = 150;
  p.objectMerColour = 0x008000;
  p.workGroupMerColour = 0xFF0000;
  p.sketchToolColour = 0xFF0000;
  p.useDialogForTextEntry = 1;
  return p;
}

PalettePrefs builtinPalettePrefs() {
  PalettePrefs p{};
  // The copy runs over the length of kStandardColours and doesn't check the target, so that table
  // must not have more entries than p.colours. With fewer, the remaining colours would keep their
  // initial value.
  std::copy(std::begin(kStandardColours), std::end(kStandardColours), std::begin(p.colours));
  return p;
}

// A group number that belongs to none of the three tables leaves the list untouched.
void table::listWindowRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_WINDOW) listRows<W>(kWindowRows, out);
  if (group == CFG_GROUP_UI) listRows<U>(kUiRows, out);
  if (group == CFG_GROUP_PALETTE) listRows<C>(kPaletteRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

// The result points into the shared state, not to a copy, so a later reload changes the record
// under a caller that kept the pointer. When beginRead gives no file, the live record is answered
// as it stands.
TARVEX_API void* CFG_ReadWindowPrefs(int32_t reload) {
  Group<WindowPrefs>& g = state().window;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_WINDOW);
  if (f != nullptr) table::readRows<WindowPrefs>(kWindowRows, g, f);
  return &g.live;
}

// The record comes as an untyped pointer, so the compiler can't catch one of another group; it
// must be a WindowPrefs. The result is 0 when beginWrite gives no file to write to, otherwise
// whatever finishWrite makes of the outcome of the rows.
TARVEX_API int32_t CFG_WriteWindowPrefs(const void* record, int32_t write) {
  Group<WindowPrefs>& g = state().window;
  CFG_ReadWindowPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_WINDOW);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<WindowPrefs>(kWindowRows, g, f), CFG_DIRTY_WINDOW);
}

TARVEX_API void* CFG_ReadUiPrefs(int32_t reload) {
  Group<UiPrefs>& g = state().ui;
  // This must come before beginRead: defaultsCopied marks that the defaults have already gone into
  // the live record, and a button size set after that would not reach it. Once the flag is set, a
  // change of screen size no longer alters the default.
  if (g.defaultsCopied == 0) {
    int32_t width = 0, height = 0;
    QEL_SCRN_GetDimens(&width, &height);
    // A width up to 1024 gives 1, 1025 to 2047 gives 2, and 2048 or more gives 3; a screen 1920
    // wide therefore gets 2. The height plays no part, and a width left at 0 gives 1.
    g.defaults.buttonSize = width >= 2048 ? 3 : width > 1024 ? 2 : 1;
  }
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UI);
  if (f != nullptr) table::readRows<UiPrefs>(kUiRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteUiPrefs(const void* record, int32_t write) {
  Group<UiPrefs>& g = state().ui;
  // Reading first makes sure that the default button size has been worked out from the screen,
  // even when a program writes this group before it ever reads it.
  CFG_ReadUiPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UI);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<UiPrefs>(kUiRows, g, f), CFG_DIRTY_UI);
}

TARVEX_API void* CFG_ReadPalettePrefs(int32_t reload) {
  Group<PalettePrefs>& g = state().palette;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_PALETTE);
  if (f != nullptr) table::readRows<PalettePrefs>(kPaletteRows, g, f);
  return &g.live;
}

// The record must hold the whole palette, not just the changed colour, since writeRows is given
// the rows of all sixteen entries. To change one colour, start from the record that
// CFG_ReadPalettePrefs returns.
TARVEX_API int32_t CFG_WritePalettePrefs(const void* record, int32_t write) {
  Group<PalettePrefs>& g = state().palette;
  CFG_ReadPalettePrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_PALETTE);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<PalettePrefs>(kPaletteRows, g, f), CFG_DIRTY_PALETTE);
}

}  // extern "C"
