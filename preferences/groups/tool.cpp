/* Drawing-tool defaults (group 13, section "Tool") and the table of dashed
 * line styles (group 10, section "Dashed Lines").
 *
 * A tool's attribute word packs several keys: each is a row of its own that
 * reads and writes its bits as a plain number, so a key never disturbs the
 * bits of its neighbours. Every value read passes through the element
 * engine's check of its kind, since the editing tools and the element engine
 * use the record in place. */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace cfg {

namespace {

namespace k = keys;
using namespace table;
using P = ToolPrefs;

constexpr uint32_t kSec = k::kSecTool;

// Pairs the value with unit code 1, the code of every non-empty built-in measure of the record.
constexpr Measurement inch(double value) { return Measurement{1, value}; }

// Accessors of nested members of the record.
#define TOOL_AT(Type, expr) static_cast<Access<P, Type>>([](P& r) -> Type& { return r.expr; })
// The span covers the whole character array, so its capacity travels with the address. The cast
// gives the lambda the exact accessor type that checkReadValues later looks for in the row's
// field.
#define TOOL_TEXT(expr) static_cast<TextAccess<P>>([](P& r) { return std::span<char>(r.expr); })

// The checks of the element engine, as the rows take them.
int32_t checkLineStyle(int32_t v) { return EGF_ValidateLSTYLE(v); }
int32_t checkFillStyle(int32_t v) { return EGF_ValidateFSTYLE(v); }
int32_t checkOperation(int32_t v) { return EGF_ValidateROP(v); }
int32_t checkCap(int32_t v) { return EGF_ValidateCAP(v); }
int32_t checkJoin(int32_t v) { return EGF_ValidateJOIN(v); }
int32_t checkJustification(int32_t v) { return EGF_ValidateJUST(v); }
int32_t checkRotation(int32_t v) { return EGF_ValidateORTHO(v); }
int32_t checkDimension(int32_t v) { return EGF_ValidateDIM(v); }
int32_t checkAreaTool(int32_t v) { return EGF_ValidateAREATOOL(v); }
// The face check works on unsigned numbers while a row's check takes and returns int32_t, so the
// value is cast on the way in and on the way out.
int32_t checkFace(int32_t v) { return static_cast<int32_t>(EGF_ValidateFACE(static_cast<uint32_t>(v))); }

// The sub-fields of an attribute word.
template <class Word>
constexpr Row<P> lineStyle(uint32_t key, Word w) {
  // Bits 0 to 7 of the word. CFG_ReadToolPrefs clears this same range with ~0xFFu for the cut/copy
  // pen, so the two must change together.
  return bits(kSec, key, w, 0, 8).checkedBy(checkLineStyle);
}
template <class Word>
constexpr Row<P> operation(uint32_t key, Word w) {
  // Bits 8 to 10, the same place that fillStyle uses. A word may therefore have an operation row
  // or a fill style row, but not both.
  return bits(kSec, key, w, 8, 3).checkedBy(checkOperation);
}
template <class Word>
constexpr Row<P> fillStyle(uint32_t key, Word w) {
  // Bits 8 to 10: a word of 0x4200 holds fill style 2 here, and 0x4300 holds 3. Bit 14 of those
  // words lies outside this row.
  return bits(kSec, key, w, 8, 3).checkedBy(checkFillStyle);
}
template <class Word>
constexpr Row<P> capStyle(uint32_t key, Word w) {
  // Bits 11 and 12, directly above the operation, so that line style, operation and cap fit in one
  // word without overlapping.
  return bits(kSec, key, w, 11, 2).checkedBy(checkCap);
}
template <class Word>
constexpr Row<P> joinStyle(uint32_t key, Word w) {
  // Bits 13 and 14. The arrow and dimension words use bits 13 to 15 for their arrowhead flags, so
  // a join row must not be added to them.
  return bits(kSec, key, w, 13, 2).checkedBy(checkJoin);
}
/* A whole 32-bit number (tool codes, typefaces), with its check. */
template <class Word>
constexpr Row<P> number32(uint32_t key, Word w, int32_t (*check)(int32_t)) {
  // Shift 0 and width 32 take the whole word, so nothing else can be packed beside such a number.
  return bits(kSec, key, w, 0, 32).checkedBy(check);
}

/* "Icon Index" counts from 1 in the file and from 0 in the record; a value
 * of 0 read (or a file without the key, read with 1) is stored as 0. */
void readIconIndex(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  // A 5 in the file becomes 4 in the record; a missing key gives 1 and so 0. A 0 in the file also
  // gives 0, which keeps it from turning into -1.
  const int32_t v = CFG_GetIniInt(row.section, row.key, 1, f);
  g.live.iconIndex = v != 0 ? v - 1 : 0;
}
int32_t writeIconIndex(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  // The reverse step: 4 in the record is written as 5. A file that held 0 is thus written back as
  // 1, which reads as the same index.
  return CFG_PutIniInt(row.section, row.key, g.live.iconIndex + 1, f);
}

/* In the order read and written: tool by tool; within a tool thickness (and
 * arrowhead length), colours, line style, operation or fill style, cap,
 * join, flags; the text tools read height and width first, the area tools
 * their tool code after the thickness. */
constexpr Row<P> kToolRows[] = {
    measure(kSec, k::kToolLineThickness, TOOL_AT(Measurement, line.width)),
    colour(kSec, k::kToolLineColour, TOOL_AT(uint32_t, line.colour)),
    lineStyle(k::kToolLineLinestyle, TOOL_AT(uint32_t, line.style)),
    operation(k::kToolLineOperation, TOOL_AT(uint32_t, line.style)),
    capStyle(k::kToolLineCapstyle, TOOL_AT(uint32_t, line.style)),

    measure(kSec, k::kToolArcThickness, TOOL_AT(Measurement, arc.width)),
    colour(kSec, k::kToolArcColour, TOOL_AT(uint32_t, arc.colour)),
    lineStyle(k::kToolArcLinestyle, TOOL_AT(uint32_t, arc.style)),
    operation(k::kToolArcOperation, TOOL_AT(uint32_t, arc.style)),
    capStyle(k::kToolArcCapstyle, TOOL_AT(uint32_t, arc.style)),

    measure(kSec, k::kToolArrowThickness, TOOL_AT(Measurement, arrow.width)),
    measure(kSec, k::kToolArrowheadLength, TOOL_AT(Measurement, arrow.headLength)),
    colour(kSec, k::kToolArrowColour, TOOL_AT(uint32_t, arrow.colour)),
    lineStyle(k::kToolArrowLinestyle, TOOL_AT(uint32_t, arrow.style)),
    operation(k::kToolArrowOperation, TOOL_AT(uint32_t, arrow.style)),
    capStyle(k::kToolArrowCapstyle, TOOL_AT(uint32_t, arrow.style)),
    flag(kSec, k::kToolArrowheadsProportional, TOOL_AT(uint32_t, arrow.style), 13),
    flag(kSec, k::kToolArrowheadsSolid, TOOL_AT(uint32_t, arrow.style), 14),
    flag(kSec, k::kToolArrowDualHeaded, TOOL_AT(uint32_t, arrow.style), 15),

    measure(kSec, k::kToolPolylineThickness, TOOL_AT(Measurement, polyline.width)),
    colour(kSec, k::kToolPolylineColour, TOOL_AT(uint32_t, polyline.colour)),
    lineStyle(k::kToolPolylineLinestyle, TOOL_AT(uint32_t, polyline.style)),
    operation(k::kToolPolylineOperation, TOOL_AT(uint32_t, polyline.style)),
    capStyle(k::kToolPolylineCapstyle, TOOL_AT(uint32_t, polyline.style)),
    joinStyle(k::kToolPolylineJoinstyle, TOOL_AT(uint32_t, polyline.style)),

    measure(kSec, k::kToolSketchThickness, TOOL_AT(Measurement, sketch.width)),
    colour(kSec, k::kToolSketchColour, TOOL_AT(uint32_t, sketch.colour)),
    lineStyle(k::kToolSketchLinestyle, TOOL_AT(uint32_t, sketch.style)),
    operation(k::kToolSketchOperation, TOOL_AT(uint32_t, sketch.style)),
    capStyle(k::kToolSketchCapstyle, TOOL_AT(uint32_t, sketch.style)),
    joinStyle(k::kToolSketchJoinstyle, TOOL_AT(uint32_t, sketch.style)),

    // The rubout's colour is not kept in the file.
    measure(kSec, k::kToolRuboutThickness, TOOL_AT(Measurement, rubout.width)),
    lineStyle(k::kToolRuboutLinestyle, TOOL_AT(uint32_t, rubout.style)),
    capStyle(k::kToolRuboutCapstyle, TOOL_AT(uint32_t, rubout.style)),
    joinStyle(k::kToolRuboutJoinstyle, TOOL_AT(uint32_t, rubout.style)),

    measure(kSec, k::kToolHighlighterThickness, TOOL_AT(Measurement, highlighter.width)),
    colour(kSec, k::kToolHighlighterColour, TOOL_AT(uint32_t, highlighter.colour)),
    lineStyle(k::kToolHighlighterLinestyle, TOOL_AT(uint32_t, highlighter.style)),
    capStyle(k::kToolHighlighterCapstyle, TOOL_AT(uint32_t, highlighter.style)),
    joinStyle(k::kToolHighlighterJoinstyle, TOOL_AT(uint32_t, highlighter.style)),

    measure(kSec, k::kToolCircleThickness, TOOL_AT(Measurement, circle.width)),
    colour(kSec, k::kToolCircleLineColour, TOOL_AT(uint32_t, circle.lineColour)),
    colour(kSec, k::kToolCircleFillColour, TOOL_AT(uint32_t, circle.fillColour)),
    lineStyle(k::kToolCircleLinestyle, TOOL_AT(uint32_t, circle.style)),
    fillStyle(k::kToolCircleFillStyle, TOOL_AT(uint32_t, circle.style)),

    measure(kSec, k::kToolEllipseThickness, TOOL_AT(Measurement, ellipse.width)),
    colour(kSec, k::kToolEllipseLineColour, TOOL_AT(uint32_t, ellipse.lineColour)),
    colour(kSec, k::kToolEllipseFillColour, TOOL_AT(uint32_t, ellipse.fillColour)),
    lineStyle(k::kToolEllipseLinestyle, TOOL_AT(uint32_t, ellipse.style)),
    fillStyle(k::kToolEllipseFillStyle, TOOL_AT(uint32_t, ellipse.style)),

    measure(kSec, k::kToolBoxThickness, TOOL_AT(Measurement, box.width)),
    colour(kSec, k::kToolBoxLineColour, TOOL_AT(uint32_t, box.lineColour)),
    colour(kSec, k::kToolBoxFillColour, TOOL_AT(uint32_t, box.fillColour)),
    lineStyle(k::kToolBoxLinestyle, TOOL_AT(uint32_t, box.style)),
    fillStyle(k::kToolBoxFillStyle, TOOL_AT(uint32_t, box.style)),

    measure(kSec, k::kToolPolygonThickness, TOOL_AT(Measurement, polygon.width)),
    colour(kSec, k::kToolPolygonLineColour, TOOL_AT(uint32_t, polygon.lineColour)),
    colour(kSec, k::kToolPolygonFillColour, TOOL_AT(uint32_t, polygon.fillColour)),
    lineStyle(k::kToolPolygonLinestyle, TOOL_AT(uint32_t, polygon.style)),
    fillStyle(k::kToolPolygonFillStyle, TOOL_AT(uint32_t, polygon.style)),

    measure(kSec, k::kToolEraseAreaThickness, TOOL_AT(Measurement, eraseArea.pen.width)),
    number32(k::kToolEraseAreaTool, TOOL_AT(uint32_t, eraseArea.tool), checkAreaTool),
    lineStyle(k::kToolEraseAreaLinestyle, TOOL_AT(uint32_t, eraseArea.pen.style)),

    measure(kSec, k::kToolHighlightAreaThickness, TOOL_AT(Measurement, highlightArea.pen.width)),
    number32(k::kToolHighlightAreaTool, TOOL_AT(uint32_t, highlightArea.tool), checkAreaTool),
    colour(kSec, k::kToolHighlightAreaLineColour, TOOL_AT(uint32_t, highlightArea.pen.lineColour)),
    colour(kSec, k::kToolHighlightAreaFillColour, TOOL_AT(uint32_t, highlightArea.pen.fillColour)),
    lineStyle(k::kToolHighlightAreaLinestyle, TOOL_AT(uint32_t, highlightArea.pen.style)),

    number32(k::kToolCutCopyTool, TOOL_AT(uint32_t, cutCopy.tool), checkAreaTool),

    colour(kSec, k::kToolPasteColour, TOOL_AT(uint32_t, pasteColour)),
    bits(kSec, k::kToolPasteOperation, TOOL_AT(uint32_t, pasteOperation), 0, 3),

    measure(kSec, k::kToolTextHeight, TOOL_AT(Measurement, text.height)),
    measure(kSec, k::kToolTextWidth, TOOL_AT(Measurement, text.width)),
    colour(kSec, k::kToolTextColour, TOOL_AT(uint32_t, text.colour)),
    number32(k::kToolTextTypeface, TOOL_AT(uint32_t, text.typeface), checkFace),
    bits(kSec, k::kToolTextJustification, TOOL_AT(uint32_t, text.justification), 0, 7)
        .checkedBy(checkJustification),
    integer(kSec, k::kToolTextRotation, TOOL_AT(int32_t, text.rotation)).checkedBy(checkRotation),
    text(kSec, k::kToolTextFont, TOOL_TEXT(text.faceName)),

    measure(kSec, k::kToolAnnotationTextHeight, TOOL_AT(Measurement, annotation.height)),
    measure(kSec, k::kToolAnnotationTextWidth, TOOL_AT(Measurement, annotation.width)),
    colour(kSec, k::kToolAnnotationTextColour, TOOL_AT(uint32_t, annotation.colour)),
    number32(k::kToolAnnotationTextTypeface, TOOL_AT(uint32_t, annotation.typeface), checkFace),
    bits(kSec, k::kToolAnnotationTextJustification, TOOL_AT(uint32_t, annotation.state), 0, 7)
        .checkedBy(checkJustification),
    integer(kSec, k::kToolAnnotationTextRotation, TOOL_AT(int32_t, annotation.angle)).checkedBy(checkRotation),
    text(kSec, k::kToolAnnotationTextFont, TOOL_TEXT(annotation.faceName)),
    flag(kSec, k::kToolAnnotationIconized, TOOL_AT(uint32_t, annotation.state), 10).writtenSetAs(-1),

    measure(kSec, k::kToolHotspotAreaThickness, TOOL_AT(Measurement, hotspot.area.width)),
    number32(k::kToolHotspotTool, TOOL_AT(uint32_t, hotspot.tool), checkAreaTool),
    colour(kSec, k::kToolHotspotAreaLineColour, TOOL_AT(uint32_t, hotspot.area.lineColour)),
    colour(kSec, k::kToolHotspotAreaFillColour, TOOL_AT(uint32_t, hotspot.area.fillColour)),
    lineStyle(k::kToolHotspotAreaLinestyle, TOOL_AT(uint32_t, hotspot.area.style)),
    fillStyle(k::kToolHotspotAreaFillStyle, TOOL_AT(uint32_t, hotspot.area.style)),
    integer(kSec, k::kToolHotspotIconIndex, TOOL_AT(int32_t, hotspot.iconIndex)),
    flag(kSec, k::kToolHotspotDataPrompt, TOOL_AT(int32_t, hotspot.dataPrompt), 0),
    flag(kSec, k::kToolHotspotSingleLineEdit, TOOL_AT(int32_t, hotspot.singleLineEdit), 0),

    integer(kSec, k::kToolIconIndex, TOOL_AT(int32_t, iconIndex)).readBy(readIconIndex).writtenBy(writeIconIndex),

    measure(kSec, k::kToolDimensionThickness, TOOL_AT(Measurement, dimension.pen.width)),
    measure(kSec, k::kToolDimensionArrowheadLength, TOOL_AT(Measurement, dimension.pen.headLength)),
    colour(kSec, k::kToolDimensionColour, TOOL_AT(uint32_t, dimension.pen.colour)),
    lineStyle(k::kToolDimensionLinestyle, TOOL_AT(uint32_t, dimension.pen.style)),
    operation(k::kToolDimensionOperation, TOOL_AT(uint32_t, dimension.pen.style)),
    capStyle(k::kToolDimensionCapstyle, TOOL_AT(uint32_t, dimension.pen.style)),
    flag(kSec, k::kToolDimensionArrowheadsProportional, TOOL_AT(uint32_t, dimension.pen.style), 13),
    flag(kSec, k::kToolDimensionArrowheadsSolid, TOOL_AT(uint32_t, dimension.pen.style), 14),
    flag(kSec, k::kToolDimensionArrowDualHeaded, TOOL_AT(uint32_t, dimension.pen.style), 15),
    bits(kSec, k::kToolDimensionTextJustification, TOOL_AT(uint32_t, dimension.pen.style), 16, 7)
        .checkedBy(checkJustification),
    measure(kSec, k::kToolDimensionTextHeight, TOOL_AT(Measurement, dimension.height)),
    measure(kSec, k::kToolDimensionTextWidth, TOOL_AT(Measurement, dimension.width)),
    number32(k::kToolDimensionTextTypeface, TOOL_AT(uint32_t, dimension.typeface), checkFace),
    integer(kSec, k::kToolDimensionTextRotation, TOOL_AT(int32_t, dimension.rotation)).checkedBy(checkRotation),
    text(kSec, k::kToolDimensionTextFont, TOOL_TEXT(dimension.faceName)),
    integer(kSec, k::kToolDimensionStyle, TOOL_AT(int32_t, dimension.style)).checkedBy(checkDimension),

    text(kSec, k::kToolSymbolFilename, TOOL_TEXT(symbolFilename)),
};

#undef TOOL_AT
#undef TOOL_TEXT

/* Measures, colours and faces read pass through the element engine's checks
 * of their kinds (numbers were checked as they were read). */
void checkReadValues(Group<P>& g) {
  // Walking the same table that drives reading means that a new measure, colour or face row is
  // checked here without further code.
  for (const Row<P>& row : kToolRows) {
    if (row.kind == Kind::Measure) {
      // The measure is corrected in place through the pointer, whereas a colour is passed by value
      // and has to be stored back. The member lookup can give null, hence the test in both
      // branches.
      if (Measurement* m = member<Measurement>(row.field, g.live)) EGF_ValidateMEAS(m);
    } else if (row.kind == Kind::Colour) {
      if (uint32_t* c = member<uint32_t>(row.field, g.live)) *c = EGF_ValidateRGB(*c);
    } else if (row.kind == Kind::Text && row.key != k::kToolSymbolFilename) {
      // Of the text rows only the symbol filename is not a typeface name, so it must stay out of
      // the font check. The check works directly on the record's own characters.
      const auto* a = std::get_if<TextAccess<P>>(&row.field);
      if (a != nullptr) EGF_ValidateFONT((*a)(g.live).data());
    }
  }
}

/* ---- dashed line styles ---- */

constexpr int32_t kDashListSize = 300;   // the section's key list as read
constexpr int32_t kDashValueSize = 300;  // one style's value as read
// Given with __LINE__ to the log messages of the dash reader, and to sectionText.
constexpr const char* kSource = "tool.cpp";

/* Style 0, a solid line; style 1, a long dash; style 2, a short dash. */
struct BuiltinDash {
  // The number of a text that cfg_LoadText turns into the style's name, not the name itself.
  uint32_t name;
  int32_t length;  // the dash; the gap is as long
};
// The order matters, since the first entry becomes the head of the table. The lengths are already
// scaled for unit code 2, whose factor is 4096000: 1638400 is 0.4 and 409600 is 0.1.
constexpr BuiltinDash kBuiltinDashes[] = {{k::kDashSolid, 0}, {k::kDashLong, 1638400}, {k::kDashShort, 409600}};

// Builds a fresh table from kBuiltinDashes and returns its head, which the caller owns and
// releases with EGF_DestroyDashTable. The result is null if not even the first record could be
// made.
DashRecord* builtinDashTable() {
  DashRecord* table = nullptr;
  for (const BuiltinDash& b : kBuiltinDashes) {
    DashRecord proto{};
    char name[CFG_TEXT_SIZE];
    // If the text cannot be loaded, the name stays empty from the zeroed prototype and the style
    // is still added.
    if (cfg_LoadText(b.name, name, sizeof name) != nullptr) copyCut(proto.name, sizeof proto.name, name);
    proto.unit = 2;
    if (b.length != 0) {
      // A dash is positive and a gap negative, the same convention that takeDashValue demands of
      // the file. The solid style skips this and keeps a count of 0.
      proto.lengths[0] = b.length;
      proto.lengths[1] = -b.length;
      proto.count = 2;
    }
    // The prototype lives only for one pass of the loop, so the table is built from copies.
    DashRecord* r = EGF_CopyDashRecord(&proto);
    // When a copy fails, the styles made so far are kept and returned as a shorter table.
    if (r == nullptr) break;
    if (table == nullptr) {
      // The first record is not appended to anything; it becomes the table itself, so its style
      // number is set here.
      r->style = 0;
      table = r;
    } else {
      EGF_AppendDashRecord(table, r);
    }
  }
  return table;
}

/* A style's value: flag byte, unit code, then up to 40 lengths in the unit,
 * dashes and gaps in turn. A sign out of turn makes the style a solid line. */
void takeDashValue(DashRecord* r, const char* value) {
  // For example, "0 1 0.5 -0.25" gives flags 0, unit 1 and the two lengths 2048000 and -1024000.
  std::vector<std::string_view> parts = tokens(value, " ,\t");
  // Each part is copied into a string because a string_view has no terminating zero of its own,
  // which the number parser needs. A missing part counts as 0, and the cast keeps only the low
  // eight bits of the flags.
  r->flags = parts.size() > 0 ? static_cast<uint8_t>(QEL_OS_atoi(std::string(parts[0]).c_str())) : 0;
  r->unit = parts.size() > 1 ? static_cast<uint32_t>(QEL_OS_atoi(std::string(parts[1]).c_str())) : 0;
  // Units 1 and 2 use a factor a thousand times larger than the other codes: 0.5 becomes 2048000
  // in unit 1 but 2048 in unit 0.
  const double scale = (r->unit == 1 || r->unit == 2) ? 4096000.0 : 4096.0;
  int32_t count = 0;
  bool alternates = true;
  // Lengths start at the third part. Parts beyond the fortieth length are ignored, which bounds
  // the writes into the record's array.
  for (size_t i = 2; i < parts.size() && count < 40; ++i) {
    const double length = QEL_OS_atof(std::string(parts[i]).c_str(), nullptr) * scale;
    const int32_t v = mpl_DoubleToInt32Sat(length);  // truncated, kept within 32 bits
    // Even places are dashes and must not be negative; odd places are gaps and must not be
    // positive. Zero is accepted in either place. With "0 1 0.5 0.25" the second length is
    // positive and the style is rejected.
    if ((count % 2 == 0 && v < 0) || (count % 2 == 1 && v > 0)) alternates = false;
    r->lengths[count++] = v;
  }
  if (!alternates) {
    // The name is handed over as a pointer squeezed into an integer argument, so it must be set in
    // the record before this function is called.
    MSG_LogMsg_Named(-1, MSG_CFG_BAD_DASH, reinterpret_cast<intptr_t>(r->name), 0, kSource, __LINE__);
    // One dash followed by a gap of zero length draws without a break. Flags and unit keep the
    // values from the file, and later entries of the array no longer matter because the count is
    // set to 2.
    r->lengths[0] = 1000;
    r->lengths[1] = 0;
    count = 2;
  }
  // The loop stops at 40, so the narrowing cast loses nothing. A value with no lengths gives a
  // count of 0, as in the built-in solid style.
  r->count = static_cast<uint8_t>(count);
}

/* Adds the styles of the file to the table, or replaces the lengths of
 * styles of the same name. */
void readDashSection(DashRecord* table, const FileSpec* f) {
  char section[CFG_TEXT_SIZE];
  // Without the section's name nothing can be looked up, and the table keeps its built-in styles.
  if (!sectionText(k::kSecDashedLines, section, kSource)) return;
  // One byte more than the read is allowed to fill, all zero at the start, so the list ends in a
  // zero even when it is full.
  std::vector<char> list(kDashListSize + 1, '\0');
  // With no key given, the call delivers the names of all keys in the section, one after another,
  // each ended by a zero character. The names of the styles are therefore not fixed in the
  // program.
  int32_t n = CFG_RawGetString(section, nullptr, "", list.data(), kDashListSize, f);
  // The returned length sizes the view below, so it is held between 0 and the size of the buffer.
  n = n < 0 ? 0 : (n > kDashListSize ? kDashListSize : n);
  std::string_view names(list.data(), static_cast<size_t>(n));
  while (!names.empty()) {
    const size_t end = names.find('\0');
    const std::string name(names.substr(0, end));
    // Steps past the name and its zero. A last name without a zero uses up the whole rest, which
    // ends the loop.
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
    // An empty name comes from the extra zero that can close the list; it is no style.
    if (name.empty()) continue;
    // The spare zeroed byte keeps the value terminated when the read fills all of kDashValueSize.
    char value[kDashValueSize + 1] = {};
    CFG_GetIniStringByKey(k::kSecDashedLines, name.c_str(), "", value, kDashValueSize, f);
    // A name already in the table, built-in or from an earlier key, keeps its record and style
    // number; only flags, unit and lengths are replaced by takeDashValue.
    DashRecord* r = EGF_GetDashRecordByName(table, name.c_str());
    if (r == nullptr) {
      r = EGF_CreateDashRecord();
      if (r == nullptr) {
        MSG_LogMsg_Named(-1, MSG_CFG_DASH_ALLOC_FAILED, 0, 0, kSource, __LINE__);
        // Styles already taken from the file stay in the table; the remaining keys are not read.
        return;
      }
      // A name longer than the record's field is cut to fit. It is set before takeDashValue runs,
      // which may have to report it.
      copyCut(r->name, sizeof r->name, name);
      // From here on the record belongs to the table and goes when the table is destroyed.
      EGF_AppendDashRecord(table, r);
    }
    takeDashValue(r, value);
  }
}

}  // namespace

// Builds the record used where the file gives no value. The attribute words follow the bit layout
// of the row helpers above, so a change of a shift or width there must be carried over into these
// constants.
ToolPrefs builtinToolPrefs() {
  // Everything starts at zero, so fields not set below, such as the paste operation, the text
  // rotation and the symbol filename, are 0 or empty by default.
  ToolPrefs p{};
  const Measurement thin = inch(0.005);
  p.line = {thin, 0xFF0000, 0};
  p.arc = {thin, 0xFF0000, 0};
  // 0x4000 is bit 14, which the arrow rows read as solid arrowheads; the proportional and
  // dual-headed flags, bits 13 and 15, are off.
  p.arrow = {thin, inch(0.15), 0xFF0000, 0x4000};
  p.polyline = {thin, 0xFF0000, 0};
  p.sketch = {thin, 0xFF0000, 0};
  p.rubout = {inch(0.1), 0, 0};
  // 0x100 puts 1 in bits 8 to 10. The highlighter has no operation row, so no key of the file sets
  // these bits.
  p.highlighter = {inch(0.15), 0xFFFF00, 0x100};
  p.circle = {thin, 0xFF0000, 0xFF0000, 0};
  p.ellipse = {thin, 0xFF0000, 0xFF0000, 0};
  // In this word bit 14 belongs to no row: box and polygon have keys only for bits 0 to 10, so it
  // comes from here and not from the file.
  p.box = {thin, 0xFF0000, 0xFF0000, 0x4000};
  p.polygon = {thin, 0xFF0000, 0xFF0000, 0x4000};
  // Tool code 3 can be changed by the file, and so can thickness and line style. The 2 in the fill
  // style bits of 0x4200 cannot, as this tool has no fill style row.
  p.eraseArea = {3, {thin, 0, 0, 0x4200}};
  p.highlightArea = {3, {thin, 0xFFFF00, 0xFFFF00, 0x4300}};
  // The tool code is the only key of this tool; its pen is not kept in the file.
  p.cutCopy = {3, {Measurement{}, 0, 0, 0x4200}};
  p.pasteColour = 0x808080;
  p.text.colour = 0xFF0000;
  copyCut(p.text.faceName, sizeof p.text.faceName, "Times New Roman");
  p.text.height = inch(0.2);
  p.text.width = inch(0.1);
  p.annotation.colour = 0xFF0000;
  copyCut(p.annotation.faceName, sizeof p.annotation.faceName, "Times New Roman");
  p.annotation.height = inch(0.2);
  p.annotation.width = inch(0.1);
  // 0x800 is bit 11, outside the justification in bits 0 to 6 and the iconized flag in bit 10. No
  // row covers it, and annotations are not iconized by default.
  p.annotation.state = 0x800;
  // 0x4100 holds fill style 1. Unlike the erase and highlight areas, the hotspot area has a fill
  // style row, so the file can change it.
  p.hotspot = {3, {thin, 0xFFFF00, 0xFFFF00, 0x4100}, 1, 3, 0};
  p.iconIndex = 0;  // 1 in the file
  p.dimension.pen = {thin, inch(0.15), 0xFF0000, 0x4000};
  copyCut(p.dimension.faceName, sizeof p.dimension.faceName, "Times New Roman");
  p.dimension.height = inch(0.2);
  p.dimension.width = inch(0.1);
  return p;
}

// Releases the dash table and clears the first-call mark, so that the next CFG_ReadDashTable
// builds a new table even when it is called without reload.
void freeToolTables() {
  State& s = state();
  s.dashTable = EGF_DestroyDashTable(s.dashTable);
  s.dashFirstCall = 0;
}

void table::listToolRows(int32_t group, std::vector<CfgKeyRow>& out) {
  // Other groups leave the list as it is. The dashed styles add no rows because their keys are
  // names chosen in the file.
  if (group == CFG_GROUP_TOOL) listRows<P>(kToolRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

// Returns the address of the shared record, not a copy, so a later reload changes the values a
// caller sees through it.
TARVEX_API void* CFG_ReadToolPrefs(int32_t reload) {
  Group<ToolPrefs>& g = state().tool;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_TOOL);
  // Nothing is to be read, so the record is returned as it stands, including the working fields
  // that are otherwise reset below.
  if (f == nullptr) return &g.live;
  table::readRows<ToolPrefs>(kToolRows, g, f);
  // Must follow readRows: the rows check their numbers while reading, but measures, colours and
  // faces are stored first and corrected here.
  checkReadValues(g);
  // Fields the tools fill while they work start empty at every read.
  g.live.eraseArea.pen.lineColour = 0;
  g.live.eraseArea.pen.fillColour = 0;
  g.live.cutCopy.pen.width = Measurement{};
  g.live.cutCopy.pen.lineColour = 0;
  g.live.cutCopy.pen.fillColour = 0;
  // Clears only the line style bits: 0x4205 becomes 0x4200, so the fill style bits and bit 14
  // survive.
  g.live.cutCopy.pen.style &= ~0xFFu;
  return &g.live;
}

TARVEX_API int32_t CFG_WriteToolPrefs(const void* record, int32_t write) {
  Group<ToolPrefs>& g = state().tool;
  // Reading comes first so that the group has been through its own read before beginWrite takes
  // the caller's record.
  CFG_ReadToolPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_TOOL);
  // No file to write to at this point counts as success, not as an error.
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<ToolPrefs>(kToolRows, g, f), CFG_DIRTY_TOOL);
}

// Returns the head of the shared table, or null if it could not be built. The table stays owned by
// the state, so callers must not destroy it.
TARVEX_API void* CFG_ReadDashTable(int32_t reload) {
  State& s = state();
  // The first call turns itself into a reload, since there is no table yet. The mark is set before
  // the work, so a failed build is not tried again until a caller asks for a reload.
  if (s.dashFirstCall == 0) {
    s.dashFirstCall = 1;
    reload = 1;
  }
  if (reload == 0) return s.dashTable;
  // The old records are gone after this, so pointers into the table from an earlier call must be
  // fetched again after a reload.
  s.dashTable = EGF_DestroyDashTable(s.dashTable);
  // The built-in styles go in first; the file then adds to them or redefines them by name.
  s.dashTable = builtinDashTable();
  int32_t exists = 0;
  const FileSpec* f = CFG_ResolveIniFile(&exists);
  // Without a file the built-in styles are the result, and without a table there is nothing for
  // the section to be added to. In both cases the dirty mark is left alone.
  if (exists == 0 || s.dashTable == nullptr) return s.dashTable;
  CFG_ClearDirty(CFG_DIRTY_DASH);
  readDashSection(s.dashTable, f);
  return s.dashTable;
}

TARVEX_API int32_t CFG_WriteDashTable(const void* record, int32_t write) {
  // The styles are defined by hand in the file; the program never writes them.
  (void)record;
  (void)write;
  // The same 0 that CFG_WriteToolPrefs returns when it has no file to write, so callers can treat
  // both writers alike.
  return 0;
}

}  // extern "C"
