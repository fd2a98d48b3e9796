// The tool rows: one row per tool command, and the shapes of the area
// tools. Every per-tool answer (element type, prompt, cursor, defaults
// block, permission, event pattern, routing) is read from here.
#include "tool_rows.h"

#include "tarvex06.h"
#include "tarvex_api.h"

#include <iterator>
#include <span>

namespace tarvex::edt {
namespace {

// Shape codes of the area blocks are the element types of the shapes.
constexpr uint32_t kShapeSymbol = ELT_SYMBOL;
constexpr uint32_t kShapeRectangle = ELT_RECTANGLE;
constexpr uint32_t kShapeEllipse = ELT_ELLIPSE;
constexpr uint32_t kShapePolygon = ELT_POLYGON;
constexpr uint32_t kShapeCircle = ELT_CIRCLE;
constexpr uint32_t kShapeIcon = ELT_ICON;

// Cut and copy share these shapes but have different prompts, 259 and 260. The prompt 0 here makes
// toolPrompt fall back to the row of the command, so a number in this table would replace both.
constexpr ShapeRow kCutShapes[] = {
    {kShapeRectangle, ELT_CUT_RECTANGLE, 0, Pattern::Common},
    {kShapeEllipse, ELT_CUT_ELLIPSE, 0, Pattern::Common},
    {kShapePolygon, ELT_CUT_POLYGON, 0, Pattern::Polygon},
    {kShapeCircle, ELT_CUT_CIRCLE, 0, Pattern::Common},
};
// Only hotspots accept the symbol and icon codes. A symbol shape draws ELT_HOTSPOT_GROUP and takes
// its events the way the symbol tool does.
constexpr ShapeRow kHotspotShapes[] = {
    {kShapeRectangle, ELT_HOTSPOT_RECTANGLE, 276, Pattern::Common},
    {kShapeEllipse, ELT_HOTSPOT_ELLIPSE, 275, Pattern::Common},
    {kShapePolygon, ELT_HOTSPOT_POLYGON, 274, Pattern::Polygon},
    {kShapeCircle, ELT_HOTSPOT_CIRCLE, 277, Pattern::Common},
    {kShapeSymbol, ELT_HOTSPOT_GROUP, 279, Pattern::Symbol},
    {kShapeIcon, ELT_HOTSPOT_ICON, 278, Pattern::Icon},
};
// The row of the erase area tool holds only the general prompt 245, so the specific prompts have
// to come from here.
constexpr ShapeRow kEraseShapes[] = {
    {kShapeRectangle, ELT_ERASE_RECTANGLE, 267, Pattern::Common},
    {kShapeEllipse, ELT_ERASE_ELLIPSE, 266, Pattern::Common},
    {kShapePolygon, ELT_ERASE_POLYGON, 265, Pattern::Polygon},
    {kShapeCircle, ELT_ERASE_CIRCLE, 268, Pattern::Common},
};
constexpr ShapeRow kHighlightShapes[] = {
    {kShapeRectangle, ELT_HIGHLIGHT_RECTANGLE, 271, Pattern::Common},
    {kShapeEllipse, ELT_HIGHLIGHT_ELLIPSE, 270, Pattern::Common},
    {kShapePolygon, ELT_HIGHLIGHT_POLYGON, 269, Pattern::Polygon},
    {kShapeCircle, ELT_HIGHLIGHT_CIRCLE, 272, Pattern::Common},
};

// The spans view constant tables that live as long as the program, so callers may keep pointers
// into them. Area::None gives an empty span, over which a search simply finds nothing.
std::span<const ShapeRow> shapesOf(Area area) {
  switch (area) {
    case Area::CutCopy: return kCutShapes;
    case Area::Hotspot: return kHotspotShapes;
    case Area::Erase: return kEraseShapes;
    case Area::Highlight: return kHighlightShapes;
    case Area::None: break;
  }
  return {};
}

// Must name the same areas as shapesOf: shapeRow looks up the code returned here in the table
// returned there. The 0 for Area::None is never compared, because that area has no shapes.
uint32_t shapeCode(Area area, const ToolPrefs& p) {
  switch (area) {
    case Area::CutCopy: return p.cutCopy.tool;
    case Area::Hotspot: return p.hotspot.tool;
    case Area::Erase: return p.eraseArea.tool;
    case Area::Highlight: return p.highlightArea.tool;
    case Area::None: break;
  }
  return 0;
}

using enum Pattern;
using R = Route;
using E = Enabling;
// In the rows below a bare None means Pattern::None, through the using enum above. The empty
// element type and the empty area therefore need names of their own.
constexpr ElementType kNone = ELT_NONE;
constexpr Area kNoArea = Area::None;
constexpr uint32_t kNoPrompt = kNoToolPrompt;
// Rows that choose no tool, such as undo, carry this cursor as well, and edt_ToolRowInfo reports
// it for them unchanged.
constexpr int32_t kDraw = kCursorDraw;

// The operation index is the element engine's: the drawing tools from 0 in
// command order, the selection commands from 20, the editing commands from
// 37. The prompts are message ids of the status bar.
constexpr ToolRow kRows[] = {
    {IDM_FILE_OCR_REGION, ELT_AREA_TOOL, kNoArea, kNoPrompt, kDraw, Pen::CutCopy, 46, Common, R::None, E::Operation},
    {IDM_EDIT_UNDO, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 37, None, R::None, E::Operation},
    {IDM_EDIT_REDO, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 38, None, R::None, E::Operation},
    {IDM_EDIT_CUT, kNone, Area::CutCopy, 259, kCursorScissors, Pen::CutCopy, 39, None, R::None, E::Operation},
    {IDM_EDIT_COPY, kNone, Area::CutCopy, 260, kCursorScissors, Pen::CutCopy, 40, None, R::None, E::Operation},
    {IDM_EDIT_PASTE, ELT_PASTE, kNoArea, 261, kDraw, Pen::Paste, 41, Paste, R::None, E::Operation},
    {IDM_EDIT_PREFS, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 42, None, R::None, E::Operation},
    {IDM_TOOL_LINE, ELT_LINE, kNoArea, 246, kDraw, Pen::Line, 0, Common, R::Toggle, E::Operation},
    {IDM_TOOL_ARC, ELT_ARC, kNoArea, 248, kDraw, Pen::Arc, 1, Common, R::Toggle, E::Operation},
    {IDM_TOOL_BOX, ELT_RECTANGLE, kNoArea, 247, kDraw, Pen::Box, 2, Common, R::Toggle, E::Operation},
    {IDM_TOOL_CIRC, ELT_CIRCLE, kNoArea, 250, kDraw, Pen::Circle, 3, Common, R::Toggle, E::Operation},
    {IDM_TOOL_ELIPS, ELT_ELLIPSE, kNoArea, 251, kDraw, Pen::Ellipse, 4, Common, R::Toggle, E::Operation},
    {IDM_TOOL_SKETCH, ELT_SKETCH, kNoArea, 254, kDraw, Pen::SketchStroke, 5, Freehand, R::Toggle, E::Operation},
    {IDM_TOOL_PLINE, ELT_POLYLINE, kNoArea, 255, kDraw, Pen::Polyline, 6, Polyline, R::Toggle, E::Operation},
    {IDM_TOOL_PGON, ELT_POLYGON, kNoArea, 256, kDraw, Pen::Polygon, 7, Polygon, R::Toggle, E::Operation},
    {IDM_TOOL_ARROW, ELT_ARROW, kNoArea, 249, kDraw, Pen::Arrow, 8, Common, R::Toggle, E::Operation},
    {IDM_TOOL_TEXT, ELT_TEXT, kNoArea, 252, kDraw, Pen::Text, 9, Text, R::Toggle, E::Operation},
    {IDM_TOOL_DIM, ELT_DIMENSION, kNoArea, 257, kDraw, Pen::Dimension, 10, Dimension, R::Toggle, E::Operation},
    {IDM_TOOL_ANNO, ELT_ANNOTATION, kNoArea, 253, kCursorAnnotation, Pen::Annotation, 11, Common, R::Toggle,
     E::Operation},
    {IDM_TOOL_LDSYM, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 12, None, R::None, E::Operation},
    {IDM_TOOL_SYMBOL, ELT_SYMBOL, kNoArea, kSymbolPrompt, kDraw, Pen::None, 13, Symbol, R::Toggle, E::Operation},
    {IDM_TOOL_HOTSPOT, kNone, Area::Hotspot, kNoPrompt, kDraw, Pen::Hotspot, 14, None, R::Toggle, E::Operation},
    {IDM_TOOL_RUBOUT, ELT_ERASE_STROKE, kNoArea, 280, kDraw, Pen::RuboutStroke, 15, Freehand, R::Toggle,
     E::Operation},
    {IDM_TOOL_ERASEAREA, kNone, Area::Erase, kNoPrompt, kDraw, Pen::EraseArea, 16, None, R::Toggle, E::Operation},
    {IDM_TOOL_TOOLPREFS, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 17, None, R::None, E::Operation},
    {IDM_TOOL_HIGHLIGHT, ELT_HIGHLIGHT_STROKE, kNoArea, 273, kDraw, Pen::HighlighterStroke, 18, Freehand, R::Toggle,
     E::Operation},
    {IDM_TOOL_HIGHLIGHTAREA, kNone, Area::Highlight, kNoPrompt, kDraw, Pen::HighlightArea, 19, None, R::Toggle,
     E::Operation},
    {IDM_TOOL_ICON, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 47, None, R::None, E::Operation},
    // Selection mode itself is always available; its prompt is that of the
    // selection command in force.
    {IDM_GROUP, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, -1, None, R::None, E::Always},
    {IDM_GROUP_SELECT, ELT_SELECT_TOOL, kNoArea, 262, kCursorArrow, Pen::None, 20, Selection, R::Selection,
     E::Operation},
    {IDM_GROUP_MOVE, ELT_SELECT_TOOL, kNoArea, 263, kCursorArrow, Pen::None, 21, Selection, R::Selection,
     E::Operation},
    {IDM_GROUP_ROTATE, ELT_SELECT_TOOL, kNoArea, 264, kCursorArrow, Pen::None, 22, Selection, R::Selection,
     E::Operation},
    {IDM_GROUP_SELALL, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 23, None, R::Selection, E::Operation},
    {IDM_GROUP_DESELALL, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 24, None, R::Selection, E::Operation},
    {IDM_GROUP_TOFRONT, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 25, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_TOBACK, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 26, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_DUP, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 27, None, R::None, E::InSelectionMode},
    {IDM_GROUP_BIND, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 28, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_UNBIND, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 29, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_HIDE, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 30, None, R::None, E::InSelectionMode},
    {IDM_GROUP_UNHIDE, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 31, None, R::None, E::InSelectionMode},
    {IDM_GROUP_DELETE, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 32, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_SVSYM, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 33, None, R::Selection, E::InSelectionMode},
    {IDM_GROUP_CHANGETEXT, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 34, None, R::Selection,
     E::InSelectionMode},
    {IDM_GROUP_ATTACHHOTSPOT, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 35, None, R::Selection,
     E::InSelectionMode},
    {IDM_GROUP_CHANGEATTRIB, kNone, kNoArea, kNoPrompt, kDraw, Pen::None, 36, None, R::Selection,
     E::InSelectionMode},
};

// Runs while compiling, so a row that breaks one of these rules stops the build instead of giving
// wrong answers at run time.
constexpr bool rowsWellFormed() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const ToolRow& r = kRows[i];
    // Starting at i + 1 compares each pair once. A second row for a command could never be
    // reached, since toolRow returns the first match.
    for (size_t j = i + 1; j < std::size(kRows); ++j)
      if (kRows[j].command == r.command) return false;
    // The two tests must differ: a row has both a type and a pattern, or neither. For
    // IDM_TOOL_LINE the type test is true and the pattern test false, so the row passes; with
    // Pattern::None both would be true and the check fails.
    if ((r.type != ELT_NONE) == (r.pattern == Pattern::None)) return false;
    // toolElementType asks the area first, so a fixed type in an area row would be ignored.
    if (r.area != Area::None && r.type != ELT_NONE) return false;
    // A negative operation index goes with Enabling::Always and with nothing else; IDM_GROUP with
    // -1 is such a row.
    if ((r.enabling == Enabling::Always) != (r.permission < 0)) return false;
  }
  return true;
}
static_assert(rowsWellFormed(), "one row per command; a fixed type has a pattern; an area tool has none");

// An icon sketch is the icon family's own type; no tool row chooses it.
constexpr ElementType kIconFamilyType = ELT_ICON;

}  // namespace

// The pointer leads into the constant table: it stays valid for the whole run and the caller must
// not free it.
const ToolRow* toolRow(int32_t command) {
  for (const ToolRow& r : kRows)
    if (r.command == command) return &r;
  return nullptr;
}

// A row without an area also ends in null, because its span is empty.
const ShapeRow* shapeRow(const ToolRow& row, const ToolPrefs* defaults) {
  if (defaults == nullptr) return nullptr;
  const uint32_t shape = shapeCode(row.area, *defaults);
  for (const ShapeRow& s : shapesOf(row.area))
    if (s.shape == shape) return &s;
  // Reached when the defaults hold a code the area does not offer, for example ELT_ICON for the
  // erase area.
  return nullptr;
}

// With hotspot.tool equal to ELT_POLYGON, IDM_TOOL_HOTSPOT gives ELT_HOTSPOT_POLYGON. ELT_NONE has
// several causes: an unknown command, a command that draws nothing, or an area tool whose shape is
// not found.
int32_t toolElementType(int32_t command, const ToolPrefs* defaults) {
  const ToolRow* row = toolRow(command);
  if (row == nullptr) return ELT_NONE;
  // Tools with a fixed type are answered before the defaults are touched, so null defaults are
  // fine for them.
  if (row->area == Area::None) return row->type;
  const ShapeRow* s = shapeRow(*row, defaults);
  return s != nullptr ? s->type : ELT_NONE;
}

uint32_t toolPrompt(int32_t command, const ToolPrefs* defaults) {
  const ToolRow* row = toolRow(command);
  if (row == nullptr) return kNoToolPrompt;
  const ShapeRow* s = row->area != Area::None ? shapeRow(*row, defaults) : nullptr;
  // The prompt of the shape wins unless it is 0. Erase area with an ellipse gives 266 and without
  // defaults 245; cut with a rectangle gives 259 from its row.
  return s != nullptr && s->prompt != 0 ? s->prompt : row->prompt;
}

Pattern typePattern(int32_t type) {
  // Agrees with what the search would find, since rowsWellFormed ties ELT_NONE to Pattern::None.
  if (type == ELT_NONE) return Pattern::None;
  // The tables hold ELT_ICON only as a shape code, never as a type drawn, so without this line an
  // icon sketch would get Pattern::None.
  if (type == kIconFamilyType) return Pattern::Icon;
  // The first match wins, so rows sharing a type must share its pattern, as the three
  // ELT_SELECT_TOOL rows do.
  for (const ToolRow& r : kRows)
    if (r.type == type) return r.pattern;
  // Types drawn by area tools stand only in the shape tables. A new area must be added to this
  // list too, or its types get Pattern::None.
  for (Area a : {Area::CutCopy, Area::Hotspot, Area::Erase, Area::Highlight})
    for (const ShapeRow& s : shapesOf(a))
      if (s.type == type) return s.pattern;
  return Pattern::None;
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

// Returns 0 when the block is filled and -1 for an unknown command or a null info, in which case
// nothing is written.
TARVEX_API int32_t edt_ToolRowInfo(int32_t command, const void* defaults, EdtToolRowInfo* info) {
  const ToolRow* row = toolRow(command);
  if (row == nullptr || info == nullptr) return -1;
  // The cast can not check the block: the caller must pass a ToolPrefs or null. With null, area
  // tools report ELT_NONE and the prompt of their row.
  const auto* p = static_cast<const ToolPrefs*>(defaults);
  info->type = toolElementType(command, p);
  info->prompt = static_cast<int32_t>(toolPrompt(command, p));
  info->cursor = row->cursor;
  info->permission = row->permission;
  // Route, enabling and pattern leave as plain numbers, so reordering those enums changes what
  // callers receive.
  info->route = static_cast<int32_t>(row->route);
  info->enabling = static_cast<int32_t>(row->enabling);
  // This is the pattern of the row, which is 0 for area tools even when info->type was found. For
  // erase area with a polygon, edt_TypePattern on that type gives the real pattern, Polygon (3).
  info->pattern = static_cast<int32_t>(row->pattern);
  return 0;
}

TARVEX_API int32_t edt_TypePattern(int32_t type) { return static_cast<int32_t>(typePattern(type)); }

}  // extern "C"
