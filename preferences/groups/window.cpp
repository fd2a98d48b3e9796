/* Window and look preferences: the frame and tool windows of the initial
 * window (group 5, section "Initial Window"), the user-interface look
 * (group 15, section "User Interface Preferences") and the sixteen colours
 * of the colour palette (group 17, section "Color Palette"). */
#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace cfg {

namespace {

constexpr int32_t kDefaultPosition = INT32_MIN;  // Windows' "use the default" value

constexpr uint32_t kColourKeys[16] = {
    keys::kColor0,      keys::kColor1,        keys::kColor2,      keys::kColor3,
    keys::kColor4,      keys::kColor5,        keys::kColor6,      keys::kColor7,
    keys::kColor8,      keys::kColor9,        keys::kColorTen,    keys::kColorEleven,
    keys::kColorTwelve, keys::kColorThirteen, keys::kColorFourteen, keys::kColorFifteen};

}  // namespace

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
  return PalettePrefs{{0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xC0C0C0,
                       0x000080, 0x008080, 0x800000, 0x808000, 0x008000, 0x800080, 0x808080,
                       0xFFFFFF}};
}

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API void* CFG_ReadWindowPrefs(int32_t reload) {
  Group<WindowPrefs>& g = state().window;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_WINDOW);
  if (f == nullptr) return &g.live;
  WindowPrefs& p = g.live;
  const WindowPrefs& d = g.defaults;
  const uint32_t sec = k::kSecInitialWindow;
  auto num = [&](uint32_t key, int32_t def) { return CFG_GetIniInt(sec, key, def, f); };
  auto rect = [&](uint32_t key, const MplRect& def, MplRect& out) {
    CFG_GetIniRect(sec, key, &def, &out, f);
  };
  auto point = [&](uint32_t key, const MplPoint& def, MplPoint& out) {
    CFG_GetIniPoint(sec, key, &def, &out, f);
  };
  p.x = num(k::kX, d.x);
  p.y = num(k::kY, d.y);
  p.width = num(k::kWidth, d.width);
  p.height = num(k::kHeight, d.height);
  p.logo = num(k::kLogo, d.logo);
  p.ribbon = num(k::kRibbon, d.ribbon);
  p.status = num(k::kStatus, d.status);
  p.toolBar = num(k::kToolBar, d.toolBar);
  p.save = num(k::kSave, d.save);
  p.maximized = num(k::kMaximized, d.maximized);
  p.colorPalette = num(k::kColorPalette, d.colorPalette);
  p.detailWindow = num(k::kDetailWindow, d.detailWindow);
  p.lineWidthWindow = num(k::kLineWidthWindow, d.lineWidthWindow);
  p.referenceWindow = num(k::kReferenceWindow, d.referenceWindow);
  p.floatingReferenceWindow = num(k::kFloatingReferenceWindow, d.floatingReferenceWindow);
  p.contentsWindow = num(k::kContentsWindow, d.contentsWindow);
  rect(k::kDetailWindowRect, d.detailWindowRect, p.detailWindowRect);
  rect(k::kLineWidthWindowRect, d.lineWidthWindowRect, p.lineWidthWindowRect);
  rect(k::kLayersWindowRect, d.layersWindowRect, p.layersWindowRect);
  rect(k::kMeasurementWindowRect, d.measurementWindowRect, p.measurementWindowRect);
  rect(k::kLayerCompareWindowRect, d.layerCompareWindowRect, p.layerCompareWindowRect);
  rect(k::kSingleLineEditRect, d.singleLineEditRect, p.singleLineEditRect);
  rect(k::kReferenceWindowRect, d.referenceWindowRect, p.referenceWindowRect);
  p.toolWindowType = num(k::kToolWindowType, d.toolWindowType);
  p.ribbonWindowType = num(k::kRibbonWindowType, d.ribbonWindowType);
  point(k::kToolWindowLocation, d.toolWindowLocation, p.toolWindowLocation);
  point(k::kRibbonWindowLocation, d.ribbonWindowLocation, p.ribbonWindowLocation);
  rect(k::kSymbolWindowRect, d.symbolWindowRect, p.symbolWindowRect);
  p.symbolWindow = num(k::kSymbolWindow, d.symbolWindow);
  rect(k::kMeasurementWindowRect, d.measurementWindowRect2, p.measurementWindowRect2);
  p.measurementWindow = num(k::kMeasurementWindow, d.measurementWindow);
  rect(k::kContentsWindowRect, d.contentsWindowRect, p.contentsWindowRect);
  p.buttonBox3 = num(k::kButtonBox3, d.buttonBox3);
  point(k::kButtonBox3Location, d.buttonBox3Location, p.buttonBox3Location);
  p.buttonBox3Type = num(k::kButtonBox3Type, d.buttonBox3Type);
  return &p;
}

TARVEX_API int32_t CFG_WriteWindowPrefs(const void* record, int32_t write) {
  Group<WindowPrefs>& g = state().window;
  CFG_ReadWindowPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_WINDOW);
  if (f == nullptr) return 0;
  const WindowPrefs& p = g.live;
  const uint32_t sec = k::kSecInitialWindow;
  WriteStatus st;
  auto num = [&](uint32_t key, int32_t v) { st(CFG_PutIniInt(sec, key, v, f)); };
  auto rect = [&](uint32_t key, const MplRect& r) { st(CFG_PutIniRect(sec, key, &r, f)); };
  auto point = [&](uint32_t key, const MplPoint& pt) { st(CFG_PutIniPoint(sec, key, &pt, f)); };
  num(k::kX, p.x);
  num(k::kY, p.y);
  num(k::kWidth, p.width);
  num(k::kHeight, p.height);
  num(k::kRibbon, p.ribbon);
  num(k::kStatus, p.status);
  num(k::kToolBar, p.toolBar);
  num(k::kMaximized, p.maximized);
  num(k::kColorPalette, p.colorPalette);
  num(k::kDetailWindow, p.detailWindow);
  num(k::kLineWidthWindow, p.lineWidthWindow);
  num(k::kReferenceWindow, p.referenceWindow);
  num(k::kFloatingReferenceWindow, p.floatingReferenceWindow);
  num(k::kContentsWindow, p.contentsWindow);
  rect(k::kDetailWindowRect, p.detailWindowRect);
  rect(k::kLineWidthWindowRect, p.lineWidthWindowRect);
  rect(k::kLayersWindowRect, p.layersWindowRect);
  rect(k::kMeasurementWindowRect, p.measurementWindowRect);
  rect(k::kLayerCompareWindowRect, p.layerCompareWindowRect);
  rect(k::kSingleLineEditRect, p.singleLineEditRect);
  rect(k::kReferenceWindowRect, p.referenceWindowRect);
  num(k::kToolWindowType, p.toolWindowType);
  num(k::kRibbonWindowType, p.ribbonWindowType);
  point(k::kToolWindowLocation, p.toolWindowLocation);
  point(k::kRibbonWindowLocation, p.ribbonWindowLocation);
  rect(k::kSymbolWindowRect, p.symbolWindowRect);
  num(k::kSymbolWindow, p.symbolWindow);
  rect(k::kMeasurementWindowRect, p.measurementWindowRect2);
  num(k::kMeasurementWindow, p.measurementWindow);
  rect(k::kContentsWindowRect, p.contentsWindowRect);
  num(k::kButtonBox3, p.buttonBox3);
  point(k::kButtonBox3Location, p.buttonBox3Location);
  num(k::kButtonBox3Type, p.buttonBox3Type);
  return finishWrite(st.status, CFG_DIRTY_WINDOW);
}

TARVEX_API void* CFG_ReadUiPrefs(int32_t reload) {
  Group<UiPrefs>& g = state().ui;
  if (g.defaultsCopied == 0) {
    int32_t width = 0, height = 0;
    QEL_SCRN_GetDimens(&width, &height);
    g.defaults.buttonSize = width >= 2048 ? 3 : width > 1024 ? 2 : 1;
  }
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_UI);
  if (f == nullptr) return &g.live;
  UiPrefs& p = g.live;
  const UiPrefs& d = g.defaults;
  uint32_t mer = CFG_GetIniColour(k::kSecEdit, k::kObjectMerColour, d.objectMerColour, f);
  uint32_t group = CFG_GetIniColour(k::kSecEdit, k::kWorkGroupMerColour, d.workGroupMerColour, f);
  uint32_t sketch = CFG_GetIniColour(k::kSecEdit, k::kSketchToolColour, d.sketchToolColour, f);
  int32_t dialog = CFG_GetIniInt(k::kSecEdit, k::kUseDialogForTextEntry, d.useDialogForTextEntry, f);
  const uint32_t sec = k::kSecUi;
  p.objectMerColour = CFG_GetIniColour(sec, k::kObjectMerColour, mer, f);
  p.workGroupMerColour = CFG_GetIniColour(sec, k::kWorkGroupMerColour, group, f);
  p.sketchToolColour = CFG_GetIniColour(sec, k::kSketchToolColour, sketch, f);
  p.useDialogForTextEntry = CFG_GetIniInt(sec, k::kUseDialogForTextEntry, dialog, f);
  p.buttonSize = CFG_GetIniInt(sec, k::kButtonSize, d.buttonSize, f);
  p.buttonGraying = CFG_GetIniInt(sec, k::kButtonGraying, d.buttonGraying, f);
  p.idleSketchLagTime = CFG_GetIniInt(sec, k::kIdleSketchLagTime, d.idleSketchLagTime, f);
  return &p;
}

TARVEX_API int32_t CFG_WriteUiPrefs(const void* record, int32_t write) {
  Group<UiPrefs>& g = state().ui;
  CFG_ReadUiPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_UI);
  if (f == nullptr) return 0;
  const UiPrefs& p = g.live;
  const uint32_t sec = k::kSecUi;
  WriteStatus st;
  st(CFG_PutIniInt(sec, k::kButtonSize, p.buttonSize, f));
  st(CFG_PutIniInt(sec, k::kButtonGraying, p.buttonGraying, f));
  st(CFG_PutIniInt(sec, k::kIdleSketchLagTime, p.idleSketchLagTime, f));
  st(CFG_PutIniColour(sec, k::kObjectMerColour, p.objectMerColour, f));
  st(CFG_PutIniColour(sec, k::kWorkGroupMerColour, p.workGroupMerColour, f));
  st(CFG_PutIniColour(sec, k::kSketchToolColour, p.sketchToolColour, f));
  st(CFG_PutIniInt(sec, k::kUseDialogForTextEntry, p.useDialogForTextEntry, f));
  return finishWrite(st.status, CFG_DIRTY_UI);
}

TARVEX_API void* CFG_ReadPalettePrefs(int32_t reload) {
  Group<PalettePrefs>& g = state().palette;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_PALETTE);
  if (f == nullptr) return &g.live;
  for (int i = 0; i < 16; ++i)
    g.live.colours[i] = CFG_GetIniColour(k::kSecPalette, kColourKeys[i], g.defaults.colours[i], f);
  return &g.live;
}

TARVEX_API int32_t CFG_WritePalettePrefs(const void* record, int32_t write) {
  Group<PalettePrefs>& g = state().palette;
  CFG_ReadPalettePrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_PALETTE);
  if (f == nullptr) return 0;
  WriteStatus st;
  for (int i = 0; i < 16; ++i) st(CFG_PutIniColour(k::kSecPalette, kColourKeys[i], g.live.colours[i], f));
  return finishWrite(st.status, CFG_DIRTY_PALETTE);
}

}  // extern "C"
