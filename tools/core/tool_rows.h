// One row per tool command: what the element engine, the status bar, the
// cursor, the defaults copy, the permission check, the event dispatch and
// the command router need to know of it. An area tool takes its element
// type (and for some its prompt) from the shape chosen in its defaults;
// its shapes are rows of their own.
#ifndef TARVEX_TOOL_ROWS_H
#define TARVEX_TOOL_ROWS_H

#include <cstdint>

#include "tarvex02.h"
#include "tarvex_commands.h"
#include "tarvex_elements.h"

namespace tarvex::edt {

// How a family takes the events of its element type.
enum class Pattern : uint8_t { None, Common, Polyline, Polygon, Dimension, Paste, Icon, Symbol, Text, Freehand, Selection };

// The defaults block a tool copies into its sketch element at the start of
// each action (and whose shape an area tool draws).
enum class Pen : uint8_t {
  None, Line, Arc, Arrow, Polyline, SketchStroke, RuboutStroke, HighlighterStroke, Box, Circle, Ellipse, Polygon,
  EraseArea, HighlightArea, CutCopy, Hotspot, Text, Dimension, Annotation, Paste
};

// The area block whose shape code decides an area tool's element type.
enum class Area : uint8_t { None, CutCopy, Hotspot, Erase, Highlight };

// What the window's command router does with the command.
enum class Route : uint8_t {
  None,       // not a tool of the router (handled elsewhere or refused)
  Toggle,     // chooses the tool, or drops it when it is the current one
  Selection,  // goes to the selection tool
};

// When the command is available: always, by the element engine's rules for
// its operation, or by those rules and only while selection mode is on.
enum class Enabling : uint8_t { Always, Operation, InSelectionMode };

// The prompt of a tool without one of its own, and the cursor states a tool
// chooses.
constexpr uint32_t kNoToolPrompt = 245;
// The symbol tool's prompt, a format naming the symbol file.
constexpr uint32_t kSymbolPrompt = 258;
constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorScissors = 6;
constexpr int32_t kCursorDraw = 8;
constexpr int32_t kCursorAnnotation = 13;

// One shape of an area tool: the shape code of its defaults block, the
// element type drawn, its prompt (0: the tool's own) and its event pattern.
struct ShapeRow {
  uint32_t shape;
  ElementType type;
  uint32_t prompt;
  Pattern pattern;
};

struct ToolRow {
  CommandId command;
  ElementType type;     // ELT_NONE when the area's shape decides, or no element
  Area area;
  uint32_t prompt;      // the status prompt (a message id)
  int32_t cursor;       // the cursor state chosen with the tool
  Pen pen;
  int32_t permission;   // the element engine's operation index (-1 with Enabling::Always)
  Pattern pattern;      // of the fixed element type
  Route route;
  Enabling enabling;
};

// The row of a command, or null.
const ToolRow* toolRow(int32_t command);
// The shape row of an area tool's current shape, or null (no defaults, an
// unknown shape, or no area tool).
const ShapeRow* shapeRow(const ToolRow& row, const ToolPrefs* defaults);
// The element type a tool draws with these defaults (0 for none).
int32_t toolElementType(int32_t command, const ToolPrefs* defaults);
// The status prompt of a tool with these defaults.
uint32_t toolPrompt(int32_t command, const ToolPrefs* defaults);
// The event pattern of an element type of the sketch (Pattern::None for a
// type no tool draws).
Pattern typePattern(int32_t type);

}  // namespace tarvex::edt

#endif
