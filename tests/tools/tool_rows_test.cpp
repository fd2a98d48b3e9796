// The tool rows: every tool command has its row, and each row answers what
// the tools answered before the rows existed. The reference functions below
// are those answers, written out per command; the test compares them with
// the rows for every command id and every shape of the area tools.
#include <gtest/gtest.h>

#include <string_view>

#include "tarvex02.h"
#include "tarvex06.h"
#include "tarvex_commands.h"
#include "tarvex_elements.h"

namespace {

// Shape codes of the area blocks; 99 is none of them.
constexpr uint32_t kShapes[] = {0, ELT_SYMBOL, ELT_RECTANGLE, ELT_ELLIPSE, ELT_POLYGON, ELT_CIRCLE, ELT_ICON, 99};

// Arguments follow the parameter order, not the order of the cases: rectangle, ellipse, polygon,
// circle, symbol, icon, none. All are int32_t, so two swapped at a call still compile. With the
// hotspot types 97, 99, 100, 98, 102, 101, 0, an ellipse answers 99 and a circle 98; shape 0 and
// the unknown shape 99 both fall to none.
int32_t byShape(uint32_t shape, int32_t rect, int32_t ellipse, int32_t polygon, int32_t circle, int32_t symbol,
                int32_t icon, int32_t none) {
  switch (shape) {
    case ELT_SYMBOL: return symbol;
    case ELT_RECTANGLE: return rect;
    case ELT_ELLIPSE: return ellipse;
    case ELT_POLYGON: return polygon;
    case ELT_CIRCLE: return circle;
    case ELT_ICON: return icon;
    default: return none;
  }
}

// With null preferences no shape can be read, so cut, copy, hotspot, erase area and highlight area
// answer 0, just like a command without a type. The row test relies on this: a nonzero answer for
// null preferences marks a type fixed by the command alone.
int32_t referenceType(int32_t command, const ToolPrefs* p) {
  switch (command) {
    case IDM_FILE_OCR_REGION: return ELT_AREA_TOOL;
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY:
      // Cut and copy share one preference block. A symbol or icon shape has no type here and
      // answers 0, as an unset shape does.
      return p != nullptr ? byShape(p->cutCopy.tool, 65, 67, 68, 66, 0, 0, 0) : 0;
    case IDM_EDIT_PASTE: return 12;
    case IDM_TOOL_LINE: return 5;
    case IDM_TOOL_ARC: return 4;
    case IDM_TOOL_BOX: return 3;
    case IDM_TOOL_CIRC: return 14;
    case IDM_TOOL_ELIPS: return 6;
    case IDM_TOOL_SKETCH: return 17;
    case IDM_TOOL_PLINE: return 8;
    case IDM_TOOL_PGON: return 9;
    case IDM_TOOL_ARROW: return 7;
    case IDM_TOOL_TEXT: return 10;
    case IDM_TOOL_DIM: return 13;
    case IDM_TOOL_ANNO: return 11;
    case IDM_TOOL_SYMBOL: return 2;
    case IDM_TOOL_HOTSPOT: return p != nullptr ? byShape(p->hotspot.tool, 97, 99, 100, 98, 102, 101, 0) : 0;
    case IDM_TOOL_RUBOUT: return 18;
    case IDM_TOOL_ERASEAREA: return p != nullptr ? byShape(p->eraseArea.tool, 73, 75, 76, 74, 0, 0, 0) : 0;
    case IDM_TOOL_HIGHLIGHT: return 19;
    case IDM_TOOL_HIGHLIGHTAREA: return p != nullptr ? byShape(p->highlightArea.tool, 81, 83, 84, 82, 0, 0, 0) : 0;
    // The three selection modes share type 40; their prompts, 262 to 264, tell them apart.
    case IDM_GROUP_SELECT:
    case IDM_GROUP_MOVE:
    case IDM_GROUP_ROTATE: return 40;
    default: return 0;
  }
}

// 245 is the fallback, both for commands without a prompt of their own and for area tools whose
// shape is missing or unsupported. Cut and copy keep 259 and 260 for every shape, although their
// type follows it.
int32_t referencePrompt(int32_t command, const ToolPrefs* p) {
  switch (command) {
    case IDM_EDIT_CUT: return 259;
    case IDM_EDIT_COPY: return 260;
    case IDM_EDIT_PASTE: return 261;
    case IDM_TOOL_LINE: return 246;
    case IDM_TOOL_ARC: return 248;
    case IDM_TOOL_BOX: return 247;
    case IDM_TOOL_CIRC: return 250;
    case IDM_TOOL_ELIPS: return 251;
    case IDM_TOOL_SKETCH: return 254;
    case IDM_TOOL_PLINE: return 255;
    case IDM_TOOL_PGON: return 256;
    case IDM_TOOL_ARROW: return 249;
    case IDM_TOOL_TEXT: return 252;
    case IDM_TOOL_DIM: return 257;
    case IDM_TOOL_ANNO: return 253;
    case IDM_TOOL_SYMBOL: return 258;
    case IDM_TOOL_HOTSPOT: return p != nullptr ? byShape(p->hotspot.tool, 276, 275, 274, 277, 279, 278, 245) : 245;
    case IDM_TOOL_RUBOUT: return 280;
    case IDM_TOOL_ERASEAREA: return p != nullptr ? byShape(p->eraseArea.tool, 267, 266, 265, 268, 245, 245, 245) : 245;
    case IDM_TOOL_HIGHLIGHT: return 273;
    case IDM_TOOL_HIGHLIGHTAREA:
      return p != nullptr ? byShape(p->highlightArea.tool, 271, 270, 269, 272, 245, 245, 245) : 245;
    // The selection tool's modes, shown while selection mode is on.
    case IDM_GROUP_SELECT: return 262;
    case IDM_GROUP_MOVE: return 263;
    case IDM_GROUP_ROTATE: return 264;
    default: return 245;
  }
}

// No preferences are taken because the cursor does not depend on the shape. 8 is the fallback, so
// the selection modes need their explicit 0.
int32_t referenceCursor(int32_t command) {
  switch (command) {
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY: return 6;
    case IDM_TOOL_ANNO: return 13;
    case IDM_GROUP_SELECT:
    case IDM_GROUP_MOVE:
    case IDM_GROUP_ROTATE: return 0;
    default: return 8;
  }
}

// The operation index: -1 for a command that is always available, -2 for
// one without a row.
int32_t referencePermission(int32_t command) {
  // -1 is a value a row really holds, while -2 only tells the test that no row may be found.
  if (command == IDM_GROUP) return -1;
  // Each range turns an id into an index by its distance from the first id: IDM_TOOL_LINE gives 0,
  // IDM_GROUP_SELECT 20, IDM_EDIT_UNDO 37. An id inserted inside a range shifts the index of those
  // after it.
  if (command >= IDM_TOOL_LINE && command <= IDM_TOOL_HIGHLIGHTAREA) return command - IDM_TOOL_LINE;
  if (command >= IDM_GROUP_SELECT && command <= IDM_GROUP_CHANGEATTRIB) return command - IDM_GROUP_SELECT + 20;
  if (command >= IDM_EDIT_UNDO && command <= IDM_EDIT_PREFS) return command - IDM_EDIT_UNDO + 37;
  if (command == IDM_FILE_OCR_REGION) return 46;
  if (command == IDM_TOOL_ICON) return 47;
  return -2;
}

// Drawing tools answer 1 and group commands 2. A command outside these ranges answers 0 whether or
// not it has a row, so 0 alone does not mean the row is absent.
int32_t referenceRoute(int32_t c) {
  if ((c >= IDM_TOOL_LINE && c <= IDM_TOOL_ANNO) || (c >= IDM_TOOL_SYMBOL && c <= IDM_TOOL_ERASEAREA) ||
      c == IDM_TOOL_HIGHLIGHT || c == IDM_TOOL_HIGHLIGHTAREA)
    return 1;
  if ((c >= IDM_GROUP_SELECT && c <= IDM_GROUP_TOBACK) || c == IDM_GROUP_BIND || c == IDM_GROUP_UNBIND ||
      (c >= IDM_GROUP_DELETE && c <= IDM_GROUP_CHANGEATTRIB))
    return 2;
  return 0;
}

// The answer for a command without a row is 1 too, but the test compares this value only after a
// row was found.
int32_t referenceEnabling(int32_t c) {
  if (c == IDM_GROUP) return 0;
  return c >= IDM_GROUP_TOFRONT && c <= IDM_GROUP_CHANGEATTRIB ? 2 : 1;
}

// Event patterns: 1 common, 2 polyline, 3 polygon, 4 dimension, 5 paste,
// 6 icon, 7 symbol, 8 text, 9 freehand, 10 selection.
int32_t referencePattern(int32_t type) {
  switch (type) {
    case 2: case 102: return 7;
    case 3: case 65: case 73: case 81: case 97: case 128: case 4: case 5: case 6: case 67: case 75: case 83:
    case 99: case 7: case 11: case 14: case 66: case 74: case 82: case 98: return 1;
    case 8: return 2;
    case 9: case 68: case 76: case 84: case 100: return 3;
    case 10: return 8;
    case 12: return 5;
    case 13: return 4;
    case 17: case 18: case 19: return 9;
    case 24: case 101: return 6;
    case 40: return 10;
    default: return 0;
  }
}

// All four area blocks get the same shape, so one set of preferences serves whichever area command
// is being compared. The other fields stay zero.
ToolPrefs prefsWithShape(uint32_t shape) {
  ToolPrefs p{};
  p.cutCopy.tool = shape;
  p.hotspot.tool = shape;
  p.eraseArea.tool = shape;
  p.highlightArea.tool = shape;
  return p;
}

// The sweep covers ids well beyond the named commands, so a surplus row fails as surely as a
// missing one. Each row is read first without preferences, then once per shape.
TEST(ToolRows, EveryRowAnswersAsTheToolsDid) {
  for (int32_t command = 1; command <= 2300; ++command) {
    EdtToolRowInfo info{};
    const int32_t found = edt_ToolRowInfo(command, nullptr, &info);
    const int32_t permission = referencePermission(command);
    ASSERT_EQ(found == 0, permission != -2) << command;
    // Without a row the references for type and route must be 0 as well, which keeps the reference
    // functions in agreement about which commands exist.
    if (found != 0) {
      EXPECT_EQ(referenceType(command, nullptr), 0) << command;
      EXPECT_EQ(referenceRoute(command), 0) << command;
      continue;
    }
    EXPECT_EQ(info.type, referenceType(command, nullptr)) << command;
    EXPECT_EQ(info.prompt, referencePrompt(command, nullptr)) << command;
    EXPECT_EQ(info.cursor, referenceCursor(command)) << command;
    EXPECT_EQ(info.permission, permission) << command;
    EXPECT_EQ(info.route, referenceRoute(command)) << command;
    EXPECT_EQ(info.enabling, referenceEnabling(command)) << command;
    // The pattern of an area tool stays 0 even when its type is resolved: erase area with a
    // polygon gives type 76 and pattern 0, and only edt_TypePattern(76) yields 3. Commands with a
    // fixed type must report the pattern of that type.
    for (uint32_t shape : kShapes) {
      const ToolPrefs p = prefsWithShape(shape);
      ASSERT_EQ(edt_ToolRowInfo(command, &p, &info), 0);
      EXPECT_EQ(info.type, referenceType(command, &p)) << command << " shape " << shape;
      EXPECT_EQ(info.prompt, referencePrompt(command, &p)) << command << " shape " << shape;
      // A fixed type carries its own pattern; an area tool's comes with the shape.
      EXPECT_EQ(info.pattern, referenceType(command, nullptr) != 0 ? referencePattern(info.type) : 0) << command;
    }
  }
}

// All values from 0 to 255 are tried, so numbers that belong to no type must answer 0 too.
TEST(ToolRows, EveryTypeHasThePatternTheDispatchGaveIt) {
  for (int32_t type = 0; type < 256; ++type) EXPECT_EQ(edt_TypePattern(type), referencePattern(type)) << type;
}

// Every drawing tool and selection command of the command name table has
// its row; the fill styles are no tools of their own.
TEST(ToolRows, EveryToolCommandHasItsRow) {
  struct Named {
    std::string_view name;
    int32_t id;
  };
  // The macro list is expanded into pairs of text and id: TOOL_LINE becomes the name "TOOL_LINE"
  // with IDM_TOOL_LINE. A command added to the list is therefore checked here without touching the
  // test.
  static constexpr Named kNamed[] = {
#define TARVEX_COMMAND_NAME(name, id) {#name, IDM_##name},
      TARVEX_COMMAND_IDS(TARVEX_COMMAND_NAME)
#undef TARVEX_COMMAND_NAME
  };
  for (const Named& n : kNamed) {
    // The prefix "GROUP" has no underscore so that the plain GROUP command is included along with
    // the GROUP_ ones.
    const bool tool = (n.name.starts_with("TOOL_") && !n.name.starts_with("TOOL_FILL_")) || n.name.starts_with("GROUP");
    if (!tool) continue;
    EdtToolRowInfo info{};
    EXPECT_EQ(edt_ToolRowInfo(n.id, nullptr, &info), 0) << n.name;
  }
}

}  // namespace
