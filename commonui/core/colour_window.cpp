/* The colour window's commands: its three target buttons (the layer's
 * colour, the current drawing tool's line colour and its fill colour) and
 * its sixteen palette buttons, whose colours come from the palette
 * preferences. A picked colour goes to the active document window's edit
 * layer or to the element defaults of that layer for the current tool. */
#include <cstdint>
#include <limits>

#include "comstate.h"
#include "tarvex06.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_properties.h"

namespace tarvex::com {
namespace {

constexpr int32_t kTargetLayer = 1725;
constexpr int32_t kTargetLine = 1726;
constexpr int32_t kTargetFill = 1727;
constexpr int32_t kFirstColour = 1728;
constexpr int32_t kLastColour = 1743;

constexpr uint16_t kEnabled = 1;
constexpr uint16_t kChecked = 2;

// A layer's colour is one of the element engine's sixteen colour indexes.
constexpr int32_t kLayerColourCount = 16;

// Where each drawing tool keeps its colours in the element defaults; a tool
// without fill has no fill entry.
using ColourField = uint32_t* (*)(ToolPrefs&);
struct ToolColours {
  int32_t command;
  ColourField line;
  ColourField fill;
};

constexpr ToolColours kToolColours[] = {
    {1079, [](ToolPrefs& p) { return &p.pasteColour; }, nullptr},
    {1235, [](ToolPrefs& p) { return &p.line.colour; }, nullptr},
    {1236, [](ToolPrefs& p) { return &p.arc.colour; }, nullptr},
    {1237, [](ToolPrefs& p) { return &p.box.lineColour; }, [](ToolPrefs& p) { return &p.box.fillColour; }},
    {1238, [](ToolPrefs& p) { return &p.circle.lineColour; }, [](ToolPrefs& p) { return &p.circle.fillColour; }},
    {1239, [](ToolPrefs& p) { return &p.ellipse.lineColour; }, [](ToolPrefs& p) { return &p.ellipse.fillColour; }},
    {1240, [](ToolPrefs& p) { return &p.sketch.colour; }, nullptr},
    {1241, [](ToolPrefs& p) { return &p.polyline.colour; }, nullptr},
    {1242, [](ToolPrefs& p) { return &p.polygon.lineColour; }, [](ToolPrefs& p) { return &p.polygon.fillColour; }},
    {1243, [](ToolPrefs& p) { return &p.arrow.colour; }, nullptr},
    {1244, [](ToolPrefs& p) { return &p.text.colour; }, nullptr},
    {1245, [](ToolPrefs& p) { return &p.dimension.pen.colour; }, nullptr},
    {1246, [](ToolPrefs& p) { return &p.annotation.colour; }, nullptr},
    {1253, [](ToolPrefs& p) { return &p.highlighter.colour; }, nullptr},
    {1254, [](ToolPrefs& p) { return &p.highlightArea.pen.lineColour; },
     [](ToolPrefs& p) { return &p.highlightArea.pen.fillColour; }},
};

// What the active document window offers the colour window.
struct ColourContext {
  void* window = nullptr;
  void* page = nullptr;
  void* editLayer = nullptr;
  const ToolColours* tool = nullptr;  // the current tool when it has colours
};

const ToolColours* toolColoursOf(int32_t command) {
  for (const ToolColours& t : kToolColours)
    if (t.command == command) return &t;
  return nullptr;
}

// False without an active document window or without an edit layer.
bool readContext(ColourContext& c) {
  c.window = COM_GetActiveDocwin();
  c.editLayer = COM_GetActiveEditElement();
  if (c.window == nullptr || c.editLayer == nullptr) return false;
  c.page = tarvex::docGet<PROP_CURRENT_PAGE>(c.window);
  const auto* tool = tarvex::docGet<PROP_TOOL_TEMPLATE>(c.window);
  c.tool = tool != nullptr ? toolColoursOf(tool->toolCommand) : nullptr;
  return true;
}

// The chosen target after its fall-back: no drawing tool leaves only the
// layer's colour, a tool without fill only its line colour.
int32_t effectiveTarget(const ColourContext& c) {
  const int32_t target = uiState().colourTarget;
  if (target == kTargetLine || target == kTargetFill) {
    if (c.tool == nullptr) return kTargetLayer;
    if (target == kTargetFill && c.tool->fill == nullptr) return kTargetLine;
  }
  return target;
}

uint16_t buttonState(const ColourContext& c, int32_t command) {
  return command == effectiveTarget(c) ? kEnabled | kChecked : kEnabled;
}

// The element engine's colour index nearest to a packed colour (0xRRGGBB):
// the palette preferences hold colours, a layer's colour is an index.
int32_t nearestLayerColour(uint32_t colour) {
  auto channel = [](uint32_t c, int shift) { return static_cast<int64_t>((c >> shift) & 0xFFu); };
  int32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < kLayerColourCount; ++i) {
    const uint32_t candidate = EGF_XlatCOLOUR16toRGBCOLOUR(i);
    int64_t d = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t delta = channel(colour, shift) - channel(candidate, shift);
      d += delta * delta;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The layer whose colour the layer target sets: the edit layer, else the
// raster layer, else the page's first layer.
void* colourLayer() {
  if (void* l = COM_GetActiveEditElement()) return l;
  if (void* l = COM_GetActiveRasterElement()) return l;
  return COM_GetFirstElement();
}

void applyColour(const ColourContext& c, int32_t target, uint32_t colour) {
  if (target == kTargetLayer) {
    if (void* layer = colourLayer()) DOC_SetViewProperty(c.window, layer, VPROP_COLOUR, nearestLayerColour(colour));
  } else if (c.tool != nullptr) {
    EdtDesc* desc = eel_GetEdtDesc(c.editLayer);
    auto* defaults = desc != nullptr ? static_cast<ToolPrefs*>(desc->defaults) : nullptr;
    ColourField field = target == kTargetFill ? c.tool->fill : c.tool->line;
    if (defaults != nullptr && field != nullptr) *field(*defaults) = colour;
  }
  COM_UI_Refresh(nullptr);
}

}  // namespace
}  // namespace tarvex::com

using namespace tarvex::com;

extern "C" {

TARVEX_API uint16_t COM_CheckColourButton(int32_t command) {
  ColourContext c;
  return readContext(c) ? buttonState(c, command) : 0;
}

TARVEX_API int32_t COM_ColourWindCommand(int32_t command) {
  if (command < kTargetLayer || command > kLastColour) return 1;
  ColourContext c;
  if (command < kFirstColour) {
    if (!readContext(c)) return 1;
    uiState().colourTarget = command;
    return 0;
  }
  const auto* palette = static_cast<const PalettePrefs*>(CFG_GetDefaults(CFG_GROUP_PALETTE, 0));
  if (palette == nullptr) return -1;
  if (!readContext(c)) return 1;
  const int32_t target = effectiveTarget(c);
  applyColour(c, target, palette->colours[command - kFirstColour]);
  return 0;
}

}  // extern "C"
