/* The pages of the tool parameter dialog: each page is a list of bindings
 * of its controls (groups of the attribute and measurement fields) to the
 * fields of the attribute record. A binding prepares its labels and lists,
 * shows its field, reads it back after the user's action (marking the page
 * changed) and repaints its samples. The global page shows one value for a
 * group of tools and writes a picked value into all of them; the hotspot
 * page enables its groups by shape; the symbol fields load the symbol. */
#include <cstring>
#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "toolparms_state.h"

namespace tarvex::dlg {
namespace {

// Stands for no common colour: commonColour returns it when the compared tools differ or when none
// of their pages is in the dialog.
constexpr uint32_t kColourUnassigned = 0x8100000;
// Passed to dlg_FillUnitCombo for the unit lists of line widths. Text heights and arrowhead
// lengths use kTextMask instead, so the two groups may offer different units.
constexpr uint32_t kWidthMask = 27;
constexpr uint32_t kTextMask = 15;
// Length handed to COM_GetID; the buffer in showSymbolId is one byte longer to leave room for the
// terminator.
constexpr int32_t kSymbolIdSize = 128;
// The COM_GetID result on which showSymbolId has an id made from the file name instead.
constexpr int32_t kNoId = -2801;

// The kind decides how the switches below read Binding::ids. Controls are taken by position, so a
// new order of ids has to be changed both in the page table and in the functions that prepare,
// show, read, scroll and paint a binding. A new kind needs a case in the first three at least, and
// in pageScroll or paintPage if it has a spin button or a drawn sample.
enum class Kind {
  Colour,       // label, combo, swatch; field: a colour
  FrameColour,  // label, combo, swatch (or 0), sample; fields: line, fill colour and style word
  FillColour,   // as FrameColour
  Width,        // edit (label -2, spin -1, unit +1); field: a measure
  LineStyle,    // label, combo; field: bits 0-7 of a style word
  Appearance,   // label, two radios; field: bits 8-10 of a style word (0-2: shift 0)
  FillStyle,    // label, combo, sample; bits 8-10
  Sample,       // static; line, fill, style word
  Shape,        // label, combo; field: an element type
  CapStyle,     // label, two radios; bits 11-12
  Heads,        // arrowhead group: label, radios, length, ...
  Font,         // label, combo; an 81-byte name
  TextSize,     // edit; height and width
  Angle,        // label, combo; a rotation
  Typeface,     // label, four boxes; a typeface word
  Iconised,     // box; bit 0x400 of a word
  DimStyle,     // label, combo; an index
  Symbol,       // label, edit, button, label, static; the symbol file name
  HotspotIcon,  // label, preview, number, spin; the icon number
};

// Pointers into the attribute record for one binding. An accessor sets those its kinds need and
// leaves the rest null, and the switches dereference them unchecked. A Width binding therefore
// needs an accessor that sets measure, and a LineStyle binding one that sets style.
struct Fields {
  uint32_t* word = nullptr;    // colour or style word or shape
  uint32_t* line = nullptr;    // frame colour
  uint32_t* fill = nullptr;    // fill colour
  uint32_t* style = nullptr;   // style word of a fill
  Measurement* measure = nullptr;
  Measurement* partner = nullptr;
  char* text = nullptr;
  int32_t* number = nullptr;
};

// One control group tied to its part of the record. The accessor is a plain function that takes
// the record as an argument, so the bindings hold no pointers into a record and one table serves
// whichever record the context carries.
struct Binding {
  Kind kind;
  std::vector<int> ids;
  uint32_t label;  // the first label's message
  Fields (*fields)(ToolPrefs&);
  int shift = 8;   // appearance: bits 8-10, or 0-2 (paste)
  uint32_t title = 0;  // symbol: the browse title
};

// Wraps one expression on r as a captureless lambda, which converts to the function pointer in
// Binding. Accessors that need several statements are written out as lambdas in the table instead.
#define F(expr) [](ToolPrefs& r) -> Fields { return expr; }

Fields colour(uint32_t& c) { Fields f; f.word = &c; return f; }
Fields word(uint32_t& w) { Fields f; f.word = &w; return f; }
// Leaves word and measure null; shapePen adds them for the pages that also edit a width.
Fields shape(ToolShapePen& p) { Fields f; f.line = &p.lineColour; f.fill = &p.fillColour; f.style = &p.style; return f; }

// The line-family pages: colour, width, line style, appearance.
std::vector<Binding> linePage(std::vector<int> ids, Fields (*pen)(ToolPrefs&)) {
  // Expects nine ids: 0-2 colour, 3 the width edit, 4-5 line style, 6-8 appearance. The width's
  // label, spin and unit controls are not passed, because they are found by offset: edit 2105
  // implies label 2103, spin 2104 and unit 2106.
  return {
      {Kind::Colour, {ids[0], ids[1], ids[2]}, 552, pen},
      {Kind::Width, {ids[3]}, 553, pen},
      {Kind::LineStyle, {ids[4], ids[5]}, 554, pen},
      {Kind::Appearance, {ids[6], ids[7], ids[8]}, 615, pen},
  };
}

// The area pages: frame colour, width, frame style, fill colour, fill
// style, sample.
std::vector<Binding> areaPage(std::vector<int> ids, Fields (*pen)(ToolPrefs&)) {
  // Expects twelve ids. The last one is the sample, which is also handed to both colours and to
  // the fill style so that reading any of these can refer to it. Line style and fill style share
  // one style word, the first in bits 0-7 and the second in bits 8-10.
  return {
      {Kind::FrameColour, {ids[0], ids[1], ids[2], ids[11]}, 572, pen},
      {Kind::Width, {ids[3]}, 575, pen},
      {Kind::LineStyle, {ids[4], ids[5]}, 574, pen},
      {Kind::FillColour, {ids[6], ids[7], ids[8], ids[11]}, 571, pen},
      {Kind::FillStyle, {ids[9], ids[10], ids[11]}, 573, pen},
      {Kind::Sample, {ids[11]}, 0, pen},
  };
}

Fields penOf(ToolPen& p) {
  Fields f;
  f.word = &p.colour;
  f.style = &p.style;
  f.measure = &p.width;
  return f;
}
// As penOf, with the head length as partner, which is what the Heads binding shows and edits as
// its length.
Fields arrowOf(ToolArrowPen& p) {
  Fields f;
  f.word = &p.colour;
  f.style = &p.style;
  f.measure = &p.width;
  f.partner = &p.headLength;
  return f;
}
// Sets word as well as line to the frame colour, so the result also suits kinds that read word.
Fields shapePen(ToolShapePen& p) {
  Fields f = shape(p);
  f.word = &p.lineColour;
  f.measure = &p.width;
  return f;
}

// A dialog template with the number given to COM_SetDialogId when its values are shown, and its
// bindings in the order in which they are prepared, shown and asked about commands.
struct Page {
  const char* templ;
  int32_t help;
  std::vector<Binding> bindings;
};

// The table is built on the first call and kept for the life of the program, so the Page pointers
// returned by pageOf stay valid. The global page has no entry here and is handled by its own
// functions.
const std::vector<Page>& pages() {
  static const std::vector<Page> table = [] {
    std::vector<Page> t;
    auto add = [&](const char* templ, int32_t help, std::vector<Binding> b) { t.push_back({templ, help, std::move(b)}); };
    std::vector<Binding> line = linePage({2100, 2101, 2102, 2105, 2107, 2108, 2519, 2121, 2122}, F(penOf(r.line)));
    // Of the pages built by linePage, this one alone gets the cap style group, which uses bits
    // 11-12 of the same style word.
    line.push_back({Kind::CapStyle, {2520, 2109, 2120}, 614, F(penOf(r.line))});
    add("DLG_LINEPARMS_DLG", 1123, line);
    add("DLG_ARCPARMS_DLG", 1154, linePage({2223, 2224, 2225, 2228, 2230, 2231, 2521, 2234, 2235}, F(penOf(r.arc))));
    std::vector<Binding> arrow = linePage({2236, 2237, 2238, 2241, 2243, 2244, 2522, 2247, 2248}, F(arrowOf(r.arrow)));
    arrow.push_back({Kind::Heads, {2261, 2249, 2250, 2251, 2253, 2255, 2256, 2257, 2258, 2259, 2260}, 562,
                     F(arrowOf(r.arrow))});
    add("DLG_ARROWPARMS_DLG", 1155, arrow);
    // The same bindings under a second template name. pageListed likewise accepts this name when
    // it is asked for the arrow page.
    add("DLG_ARROWPARMS_OBJECT_DLG", 1155, arrow);
    add("DLG_SKETCHPARMS_DLG", 1159, linePage({2303, 2304, 2305, 2308, 2310, 2311, 2523, 2314, 2315}, F(penOf(r.sketch))));
    add("DLG_POLYLINEPARMS_DLG", 1160,
        linePage({2316, 2317, 2318, 2321, 2323, 2324, 2524, 2327, 2328}, F(penOf(r.polyline))));
    add("DLG_HIGHLIGHTPENPARMS_DLG", 1162,
        {{Kind::Colour, {2447, 2448, 2449}, 552, F(penOf(r.highlighter))},
         {Kind::Width, {2452}, 557, F(penOf(r.highlighter))}});
    // The trailing 0 is the shift: the paste operation lies in bits 0-2 of its own word, so the
    // Appearance code goes through word here and through style on the other pages.
    add("DLG_PASTEPARMS_DLG", 1138,
        {{Kind::Colour, {2485, 2486, 2487}, 552, F(colour(r.pasteColour))},
         {Kind::Appearance, {2526, 2483, 2484}, 615, F(word(r.pasteOperation)), 0}});
    add("DLG_ERASEPENPARMS_DLG", 1174, {{Kind::Width, {2471}, 557, F(penOf(r.rubout))}});
    add("DLG_BOXPARMS_DLG", 1156,
        areaPage({2262, 2263, 2509, 2266, 2268, 2269, 2270, 2271, 2510, 2273, 2274, 2272}, F(shapePen(r.box))));
    add("DLG_CIRCLEPARMS_DLG", 1157,
        areaPage({2277, 2278, 2511, 2281, 2283, 2284, 2285, 2286, 2512, 2288, 2289, 2287}, F(shapePen(r.circle))));
    add("DLG_ELLIPSEPARMS_DLG", 1158,
        areaPage({2290, 2291, 2513, 2294, 2296, 2297, 2298, 2299, 2514, 2301, 2302, 2300}, F(shapePen(r.ellipse))));
    add("DLG_POLYGONPARMS_DLG", 1161,
        areaPage({2331, 2332, 2515, 2335, 2337, 2338, 2339, 2340, 2516, 2342, 2343, 2341}, F(shapePen(r.polygon))));
    add("DLG_HIGHLIGHTAREAPARMS_DLG", 1163,
        {{Kind::FrameColour, {2456, 2457, 2517, 2464}, 572, F(shapePen(r.highlightArea.pen))},
         {Kind::Width, {2460}, 575, F(shapePen(r.highlightArea.pen))},
         {Kind::FillColour, {2462, 2463, 2518, 2464}, 571, F(shapePen(r.highlightArea.pen))},
         {Kind::Sample, {2464}, 0, F(shapePen(r.highlightArea.pen))},
         {Kind::Shape, {2467, 2468}, 576, F(word(r.highlightArea.tool))}});
    add("DLG_ERASEAREAPARMS_DLG", 1175,
        {{Kind::Shape, {2481, 2482}, 576, F(word(r.eraseArea.tool))},
         {Kind::Width, {2477}, 575, F(shapePen(r.eraseArea.pen))}});
    add("DLG_CUTCOPYPARMS_DLG", 1143, {{Kind::Shape, {2501, 2502}, 576, F(word(r.cutCopy.tool))}});
    auto text = [](TextAttributes& a) {
      Fields f;
      f.word = &a.colour;
      f.text = a.faceName;
      f.measure = &a.height;
      f.partner = &a.width;
      f.number = &a.rotation;
      f.style = &a.typeface;
      return f;
    };
    (void)text;
    // For the text size the ids are the label and the height edit; spin and unit lie beside the
    // edit, here 2383 and 2385. For the typeface the second id is the first of four boxes in a
    // row, here 2391 to 2394.
    add("DLG_TEXTPARMS_DLG", 1140,
        {{Kind::Colour, {2388, 2389, 2390}, 552, F(colour(r.text.colour))},
         {Kind::Font, {2380, 2381}, 577, [](ToolPrefs& r) { Fields f; f.text = r.text.faceName; return f; }},
         {Kind::TextSize, {2382, 2384}, 563,
          [](ToolPrefs& r) { Fields f; f.measure = &r.text.height; f.partner = &r.text.width; return f; }},
         {Kind::Angle, {2386, 2387}, 580, [](ToolPrefs& r) { Fields f; f.number = &r.text.rotation; return f; }},
         {Kind::Typeface, {2395, 2391}, 558, F(word(r.text.typeface))}});
    add("DLG_ANNOPARMS_DLG", 1164,
        {{Kind::Colour, {2404, 2405, 2406}, 552, F(colour(r.annotation.colour))},
         {Kind::Font, {2396, 2397}, 577, [](ToolPrefs& r) { Fields f; f.text = r.annotation.faceName; return f; }},
         {Kind::TextSize, {2398, 2400}, 563,
          [](ToolPrefs& r) { Fields f; f.measure = &r.annotation.height; f.partner = &r.annotation.width; return f; }},
         {Kind::Angle, {2402, 2403}, 580, [](ToolPrefs& r) { Fields f; f.number = &r.annotation.angle; return f; }},
         {Kind::Typeface, {2412, 2407}, 558, F(word(r.annotation.typeface))},
         {Kind::Iconised, {2411}, 586, F(word(r.annotation.state))}});
    // The first id of the heads group, 2379, is also how showBinding recognises the dimension
    // page, so it has to be changed in both places.
    add("DLG_DIMENSIONPARMS_DLG", 1129,
        {{Kind::Colour, {2346, 2347, 2348}, 552, F(arrowOf(r.dimension.pen))},
         {Kind::Appearance, {2525, 2365, 2366}, 615, F(arrowOf(r.dimension.pen))},
         {Kind::DimStyle, {2349, 2350}, 559,
          [](ToolPrefs& r) { Fields f; f.number = &r.dimension.style; return f; }},
         {Kind::Font, {2357, 2358}, 578, [](ToolPrefs& r) { Fields f; f.text = r.dimension.faceName; return f; }},
         {Kind::TextSize, {2359, 2361}, 579,
          [](ToolPrefs& r) { Fields f; f.measure = &r.dimension.height; f.partner = &r.dimension.width; return f; }},
         {Kind::Angle, {2363, 2364}, 580, [](ToolPrefs& r) { Fields f; f.number = &r.dimension.rotation; return f; }},
         {Kind::Width, {2353}, 553, F(arrowOf(r.dimension.pen))},
         {Kind::LineStyle, {2355, 2356}, 558, F(arrowOf(r.dimension.pen))},
         {Kind::Heads, {2379, 2367, 2368, 2369, 2371, 2373, 2374, 2375, 2376, 2377, 2378}, 581,
          F(arrowOf(r.dimension.pen))}});
    // The 8 merely repeats the default shift so that the browse title after it can be given.
    add("DLG_SYMBOLPARMS_DLG", 1165,
        {{Kind::Symbol, {2413, 2414, 2417, 2415, 2416}, 587,
          [](ToolPrefs& r) { Fields f; f.text = r.symbolFilename; return f; }, 8, 337}});
    // A 0 in third place means that the colour has no swatch on this page; the show, command and
    // paint code tests for it. The shape combo 2422 is compared by number elsewhere to switch the
    // groups of this page.
    add("DLG_HOTSPOTPARMS_DLG", 1166,
        {{Kind::Shape, {2421, 2422}, 576, F(word(r.hotspot.tool))},
         {Kind::FrameColour, {2423, 2424, 0, 2433}, 572, F(shapePen(r.hotspot.area))},
         {Kind::FillColour, {2431, 2432, 0, 2433}, 571, F(shapePen(r.hotspot.area))},
         {Kind::FillStyle, {2434, 2435, 2433}, 573, F(shapePen(r.hotspot.area))},
         {Kind::Sample, {2433}, 0, F(shapePen(r.hotspot.area))},
         {Kind::Width, {2427}, 575, F(shapePen(r.hotspot.area))},
         {Kind::LineStyle, {2429, 2430}, 574, F(shapePen(r.hotspot.area))},
         {Kind::HotspotIcon, {2418, 2420, 2446, 2419}, 590,
          [](ToolPrefs& r) { Fields f; f.number = &r.hotspot.iconIndex; return f; }},
         {Kind::Symbol, {2438, 2439, 2442, 2440, 2441}, 591,
          [](ToolPrefs& r) { Fields f; f.text = r.symbolFilename; return f; }, 8, 338}});
    return t;
  }();
  return table;
}

#undef F

// A linear search by template name. Null means an unknown template, on which the callers do
// nothing; the global page is such a name, so they test isGlobal first.
const Page* pageOf(const char* templ) {
  if (templ == nullptr) return nullptr;
  for (const Page& p : pages())
    if (std::strcmp(p.templ, templ) == 0) return &p;
  return nullptr;
}

// The cast is unchecked: the context's attributes must point to a ToolPrefs for as long as the
// page is in use.
ToolPrefs& recordOf(ToolPageContext& c) { return *static_cast<ToolPrefs*>(c.attributes); }
// Sets the flag but never clears it, so a later command without a change cannot undo an earlier
// mark.
void mark(ToolPageContext& c, int32_t changed) {
  if (changed != 0) c.changes |= DLG_TOOLPAGE_CHANGED;
}
void label(HWND dialog, int id, uint32_t msg) { dlg_SetControlText(dialog, id, msg); }

uint32_t bits(uint32_t word, int shift, uint32_t mask) { return (word >> shift) & mask; }
// Replaces one field of a packed word and keeps the others. The value is masked first, so one that
// is too wide cannot spill into its neighbours. With word 0x0205, shift 8, mask 7 and value 3, the
// bits 0x700 are cleared to give 0x0005, then 0x300 is added for 0x0305.
void putBits(uint32_t& word, int shift, uint32_t mask, uint32_t value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

// The line style shown: a marker of the whole byte, else the index.
int32_t lineStyleOf(uint32_t word) { return static_cast<int32_t>(word & 0xFF); }

// The symbol file's id into the static: the file's document id, "ohne
// Titel" for an empty one; nothing for no name or a missing file.
void showSymbolId(HWND dialog, int staticId, const std::string& name) {
  FileSpec spec{};
  std::string shown;
  // The order matters: FLR_SplitPath fills the spec that FLR_FileExists then reads, and the empty
  // name is ruled out before either call.
  if (!name.empty() && FLR_SplitPath(name.c_str(), spec.directory, spec.name) == 0 && FLR_FileExists(&spec) == 1) {
    char id[kSymbolIdSize + 1] = {};
    // A file that reports no id gets one made from its name. Should the id still be empty after
    // this, the next line puts the untitled text in its place.
    if (COM_GetID(&spec, id, kSymbolIdSize) == kNoId) COM_MakeID(name.c_str(), id);
    if (id[0] == '\0') MSG_LoadString(MSG_UNTITLED, id, sizeof id);
    shown = id;
  }
  // Also reached with an empty text, which clears the id left over from a previous name.
  SetDlgItemText(dialog, staticId, shown.c_str());
}

// Taking a symbol file: an existing one is loaded as the current symbol and
// its full name kept; a name of no file is kept as typed.
void takeSymbol(HWND dialog, ToolPageContext& c, char* field, const std::string& name) {
  FileSpec spec{};
  if (name.empty() || FLR_SplitPath(name.c_str(), spec.directory, spec.name) != 0 || FLR_FileExists(&spec) != 1) {
    if (!name.empty()) c.changes |= DLG_TOOLPAGE_CHANGED;
    return;
  }
  // The wait cursor covers just the reading of the file; the old one is put back before the result
  // is examined, so the error message does not appear under it.
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  char full[FLR_FULLNAME_SIZE] = {};
  FLR_FullFileName(full, spec.directory, spec.name);
  // Zero means that the symbol was loaded. On other results the record keeps its former name, the
  // page is not marked here and the error message names the file.
  const int32_t loaded = EFL_ReadSymbol(full);
  SetCursor(old);
  if (loaded == 0) {
    // The bound comes from the record's member, not from the pointer, so field must point to an
    // array of that size. A longer name is cut and still terminated.
    std::snprintf(field, sizeof(ToolPrefs::symbolFilename), "%s", full);
    c.changes |= DLG_TOOLPAGE_CHANGED;
  } else {
    MSG_DispError_Named(0, MSG_NOT_A_SYMBOL, MSG_NOT_A_SYMBOL, reinterpret_cast<intptr_t>(full), 0, "parmsdlg",
                        __LINE__);
  }
  (void)dialog;
}

// Returns at most size characters of a control's text. The buffer has one more for the terminator,
// and the string is then cut at the first zero, so an empty control gives an empty string.
std::string editText(HWND dialog, int id, size_t size) {
  std::string t(size + 1, '\0');
  GetDlgItemText(dialog, id, t.data(), static_cast<int>(size + 1));
  t.resize(strnlen(t.c_str(), size));
  return t;
}

void enableIds(HWND dialog, std::initializer_list<int> ids, bool on) {
  for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The hotspot page's groups follow the shape.
void enableHotspotGroups(HWND dialog, uint32_t shapeType) {
  bool icon, area, symbol;
  // Exactly one group is enabled for a known shape: the symbol for 2, the area for 3, 6, 9 and 14,
  // the icon for 24. Another value returns at once and leaves the groups as they were.
  switch (shapeType) {
    case 2: icon = false, area = false, symbol = true; break;
    case 3:
    case 6:
    case 9:
    case 14: icon = false, area = true, symbol = false; break;
    case 24: icon = true, area = false, symbol = false; break;
    default: return;
  }
  enableIds(dialog, {2445, 2418, 2419, 2446}, icon);
  // The width group is listed in full here, with its label 2425, spin 2426 and unit 2428 around
  // the edit 2427, because the binding names just the edit. The sample 2433 is not switched.
  enableIds(dialog, {2443, 2423, 2424, 2425, 2426, 2427, 2428, 2429, 2430, 2431, 2432, 2434, 2435}, area);
  enableIds(dialog, {2444, 2438, 2439, 2440, 2441, 2442}, symbol);
}

// Writes labels and fills lists without touching the record; the context is const here. The lists
// have to be filled before showBinding can choose an entry in them.
void prepareBinding(HWND dialog, const ToolPageContext& c, const Binding& b) {
  const auto& id = b.ids;
  switch (b.kind) {
    case Kind::Colour:
    case Kind::FrameColour:
    case Kind::FillColour:
      label(dialog, id[0], b.label);
      dlg_FillColourCombo(dialog, id[1], c.layer);
      break;
    case Kind::Width:
      // Label and unit combo are found by their distance from the edit, so the dialog template
      // must keep these ids consecutive.
      label(dialog, id[0] - 2, b.label);
      dlg_FillUnitCombo(dialog, id[0] + 1, kWidthMask);
      break;
    case Kind::LineStyle:
      label(dialog, id[0], b.label);
      dlg_FillLineStyleCombo(dialog, id[1], c.layer);
      break;
    case Kind::Appearance:
      label(dialog, id[0], b.label);
      label(dialog, id[1], 560);
      label(dialog, id[2], 561);
      break;
    case Kind::FillStyle:
      label(dialog, id[0], b.label);
      dlg_FillFillStyleCombo(dialog, id[1], c.layer);
      break;
    case Kind::Shape:
      label(dialog, id[0], b.label);
      dlg_FillShapeCombo(dialog, id[1]);
      break;
    case Kind::CapStyle:
      label(dialog, id[0], b.label);
      label(dialog, id[1], 555);
      label(dialog, id[2], 556);
      break;
    case Kind::Heads:
      label(dialog, id[0], b.label);
      // Pairs of position in ids and message number. Position 4 is missing because it is the
      // length edit, which shows a value and not a label; its unit combo is filled below.
      for (auto [at, msg] : {std::pair{1, 563u}, {2, 564u}, {3, 565u}, {5, 558u}, {6, 566u}, {7, 567u}, {8, 568u},
                             {9, 569u}, {10, 570u}})
        label(dialog, id[static_cast<size_t>(at)], msg);
      dlg_FillUnitCombo(dialog, id[4] + 1, kTextMask);
      break;
    case Kind::Font:
      label(dialog, id[0], b.label);
      dlg_FillFontCombo(dialog, id[1]);
      break;
    case Kind::TextSize:
      label(dialog, id[0], b.label);
      dlg_FillUnitCombo(dialog, id[1] + 1, kTextMask);
      break;
    case Kind::Angle:
      label(dialog, id[0], b.label);
      dlg_FillRotationCombo(dialog, id[1]);
      break;
    case Kind::Typeface:
      label(dialog, id[0], b.label);
      // The four boxes have consecutive ids and consecutive messages: box k takes message 582 + k,
      // so 582 to 585.
      for (int k = 0; k < 4; ++k) label(dialog, id[1] + k, 582u + static_cast<uint32_t>(k));
      break;
    case Kind::Iconised: label(dialog, id[0], b.label); break;
    case Kind::DimStyle:
      label(dialog, id[0], b.label);
      dlg_FillDimensionStyleCombo(dialog, id[1]);
      break;
    case Kind::Symbol:
      label(dialog, id[0], b.label);
      label(dialog, id[2], 589);
      label(dialog, id[3], 588);
      break;
    case Kind::HotspotIcon: label(dialog, id[0], b.label); break;
    case Kind::Sample: break;
  }
}

// Copies the record into the controls. Setting a control can send notifications, so showPageValues
// calls this with session.showing set, which keeps pageCommand from reading them back as the
// user's input.
void showBinding(HWND dialog, ToolPageContext& c, const Binding& b) {
  const auto& id = b.ids;
  Fields f = b.fields(recordOf(c));
  switch (b.kind) {
    case Kind::Colour:
      dlg_ShowColour(dialog, id[1], *f.word, &c);
      dlg_ShowColourSwatch(dialog, id[2], *f.word, &c);
      break;
    case Kind::FrameColour:
    case Kind::FillColour: {
      const uint32_t v = b.kind == Kind::FrameColour ? *f.line : *f.fill;
      dlg_ShowColour(dialog, id[1], v, &c);
      if (id[2] != 0) dlg_ShowColourSwatch(dialog, id[2], v, &c);
      break;
    }
    case Kind::Width: dlg_ShowMeasure(dialog, id[0], f.measure, c.map); break;
    case Kind::LineStyle: dlg_ShowLineStyle(dialog, id[1], lineStyleOf(*f.style), &c); break;
    case Kind::Appearance: {
      // A shift of 0 marks the paste page, whose value is in word; its accessor leaves style null.
      const uint32_t* w = b.shift == 0 ? f.word : f.style;
      dlg_ShowRadio3Bit(dialog, id[1], static_cast<int32_t>(bits(*w, b.shift, 7)), &c);
      break;
    }
    case Kind::FillStyle: dlg_ShowFillStyle(dialog, id[1], static_cast<int32_t>(bits(*f.style, 8, 7)), &c); break;
    case Kind::Sample: dlg_DrawFillPreview(dialog, id[0], *f.line, *f.fill, static_cast<int32_t>(bits(*f.style, 8, 7)), &c); break;
    case Kind::Shape:
      dlg_ShowShape(dialog, id[1], static_cast<int32_t>(*f.word), &c);
      // Only the hotspot page has this combo. The groups are switched here too, and not just on a
      // command, so that they match the stored shape as soon as the page appears.
      if (id[1] == 2422) enableHotspotGroups(dialog, *f.word);
      break;
    case Kind::CapStyle: dlg_ShowRadioPair(dialog, id[1], static_cast<int32_t>(bits(*f.style, 11, 3)), &c); break;
    case Kind::Heads: {
      // In object mode the dimension page leaves the size and heads radios
      // and the length as they are.
      const bool dimension = id[0] == 2379;
      const bool partial = dimension && c.kind == DLG_TOOLPAGE_OBJECTS;
      // A set bit 13 belongs to the second radio, id[3], and a clear one to id[2], which is the
      // choice that goes with a length of its own.
      if (!partial) dlg_ShowRadioMeasure(dialog, id[2], static_cast<int32_t>(bits(*f.style, 13, 1)), f.partner, c.map);
      // The reverse of the other two pairs: a set bit 14 belongs to the first radio, id[6].
      // commandBinding writes it in the same sense, so the two have to be changed together.
      dlg_ShowRadioPairInverse(dialog, id[6], static_cast<int32_t>(bits(*f.style, 14, 1)), &c);
      if (!partial) dlg_ShowRadioPair(dialog, id[9], static_cast<int32_t>(bits(*f.style, 15, 1)), &c);
      break;
    }
    case Kind::Font: dlg_ShowTextChoice(dialog, id[1], f.text, &c); break;
    case Kind::TextSize: dlg_ShowMeasure(dialog, id[1], f.measure, c.map); break;
    case Kind::Angle: dlg_ShowRotation(dialog, id[1], *f.number, &c); break;
    case Kind::Typeface: dlg_ShowFlagBoxes(dialog, id[1], static_cast<int32_t>(*f.word), &c); break;
    case Kind::Iconised: CheckDlgButton(dialog, id[0], (*f.word & 0x400) != 0 ? BST_CHECKED : BST_UNCHECKED); break;
    case Kind::DimStyle: dlg_ShowIndexChoice(dialog, id[1], *f.number, &c); break;
    case Kind::Symbol: {
      // On the symbol page, unlike the hotspot page, a name in the system defaults replaces the
      // one in the record before it is shown, so showing this page can alter the record. An empty
      // default leaves the record's name alone.
      if (id[1] == 2414) {
        const auto* system = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
        if (system != nullptr && system->symbolFilename[0] != '\0')
          std::memcpy(f.text, system->symbolFilename, sizeof system->symbolFilename);
      }
      // The length is bounded by the array, so a name that fills it without a terminator is not
      // read past its end.
      const std::string name(f.text, strnlen(f.text, sizeof(ToolPrefs::symbolFilename)));
      SetDlgItemText(dialog, id[1], name.c_str());
      showSymbolId(dialog, id[4], name);
      break;
    }
    case Kind::HotspotIcon: dlg_ShowHotspotIcon(dialog, id[1], id[2], *f.number); break;
  }
}

// Lets the user pick a symbol file, shows its name and id, then loads it through takeSymbol. The
// request returns a null-terminated list of names that the caller must release, of which just the
// first is used.
void browseSymbol(HWND dialog, ToolPageContext& c, const Binding& b, char* field) {
  char title[81] = {};
  MSG_LoadString(b.title, title, sizeof title);
  OpenDialogRequest request{};
  request.owner = dialog;
  request.kind = 2;
  request.title = title;
  request.options[2] = 1;
  request.helpContext = 1128;
  // On a cancelled or failed dialog the controls, the record and the changed flag all stay as they
  // are.
  if (DLG_OpenDialog(&request) != 0 || request.files == nullptr || request.files[0] == nullptr) return;
  // The name is copied before the list is freed, since the string it comes from is released in the
  // next line.
  const std::string name = request.files[0];
  for (char** f = request.files; *f != nullptr; ++f) RMM_Free(*f);
  RMM_Free(request.files);
  SetDlgItemText(dialog, b.ids[1], name.c_str());
  showSymbolId(dialog, b.ids[4], name);
  takeSymbol(dialog, c, field, name);
}

// A command of a control of the binding: true when the binding took it.
bool commandBinding(HWND dialog, ToolPageContext& c, const Binding& b, int ctl, int code) {
  const auto& id = b.ids;
  // True means that the control belongs to this binding, not that a value changed; pageCommand
  // stops its search on it. The fields are fetched anew for each command from the context's
  // current record.
  Fields f = b.fields(recordOf(c));
  switch (b.kind) {
    case Kind::Colour:
      if (ctl != id[1]) return false;
      mark(c, dlg_ReadColourSwatch(dialog, id[1], id[2], f.word, &c, code));
      return true;
    case Kind::FrameColour:
    case Kind::FillColour: {
      if (ctl != id[1]) return false;
      // The reader gets the sample's id together with the three values a sample is drawn from:
      // line colour, fill colour and fill style. It returns the new colour and not a change flag,
      // so mark is not called in this case.
      const int32_t style = static_cast<int32_t>(bits(*f.style, 8, 7));
      if (b.kind == Kind::FrameColour)
        *f.line = dlg_ReadLineColour(dialog, id[1], id[3], *f.line, *f.fill, style, &c, code);
      else
        *f.fill = dlg_ReadFillColour(dialog, id[1], id[3], *f.line, *f.fill, style, &c, code);
      // Shows the colour just stored, whichever of the two this binding stands for, unless the
      // page has no swatch for it.
      if (id[2] != 0) dlg_ShowColourSwatch(dialog, id[2], b.kind == Kind::FrameColour ? *f.line : *f.fill, &c);
      return true;
    }
    case Kind::Width:
      // Handles the edit and its unit combo. The spin button beside them, at id[0] - 1, comes in
      // through pageScroll.
      if (ctl == id[0]) mark(c, dlg_EditMeasure(dialog, id[0], f.measure, c.map, code));
      else if (ctl == id[0] + 1) mark(c, dlg_UnitChange(dialog, id[0], f.measure, c.map, code));
      else return false;
      return true;
    case Kind::LineStyle: {
      if (ctl != id[1]) return false;
      const int32_t v = dlg_ReadIndexChoice(dialog, id[1], lineStyleOf(*f.style), &c, code);
      // Replaces the low byte alone: the appearance or fill style, the cap bits and the arrowhead
      // bits of the same word are kept.
      putBits(*f.style, 0, 0xFF, static_cast<uint32_t>(v));
      return true;
    }
    case Kind::Appearance: {
      if (ctl != id[1] && ctl != id[2]) return false;
      uint32_t* w = b.shift == 0 ? f.word : f.style;
      const int32_t v = dlg_ReadRadioFirst(dialog, ctl, id[1], static_cast<int32_t>(bits(*w, b.shift, 7)), &c);
      putBits(*w, b.shift, 7, static_cast<uint32_t>(v));
      return true;
    }
    case Kind::FillStyle: {
      if (ctl != id[1]) return false;
      const int32_t v = dlg_ReadFillStyle(dialog, id[1], id[2], *f.line, *f.fill, static_cast<int32_t>(bits(*f.style, 8, 7)),
                                          &c, code);
      putBits(*f.style, 8, 7, static_cast<uint32_t>(v));
      return true;
    }
    case Kind::Shape:
      if (ctl != id[1]) return false;
      *f.word = static_cast<uint32_t>(dlg_ReadShape(dialog, id[1], static_cast<int32_t>(*f.word), &c, code));
      // Run after the new shape has been stored, so the groups follow the value now in the record.
      if (id[1] == 2422) enableHotspotGroups(dialog, *f.word);
      return true;
    case Kind::CapStyle: {
      if (ctl != id[1] && ctl != id[2]) return false;
      const int32_t v = dlg_ReadRadioSecond(dialog, ctl, id[1], static_cast<int32_t>(bits(*f.style, 11, 3)), &c);
      putBits(*f.style, 11, 3, static_cast<uint32_t>(v));
      return true;
    }
    case Kind::Heads: {
      // Writes one bit of the style word and reports whether it changed. A second click on the
      // radio already chosen thus neither marks the page nor switches the length edit again.
      auto setBit = [&](int bit, bool on) {
        const bool was = (*f.style >> bit) & 1;
        if (was == on) return false;
        putBits(*f.style, bit, 1, on ? 1 : 0);
        c.changes |= DLG_TOOLPAGE_CHANGED;
        return true;
      };
      if (ctl == id[2] || ctl == id[3]) {
        // The length applies with bit 13 clear. On the arrow page with the bit clear, a click on
        // 2251 sets it and passes FALSE for the edit 2253; a click back on 2250 clears it and
        // passes TRUE.
        if (setBit(13, ctl == id[3])) dlg_EnableMeasure(dialog, id[4], ctl == id[2] ? TRUE : FALSE, FALSE);
      } else if (ctl == id[6] || ctl == id[7]) {
        // The first radio of this pair sets the bit, while in the pairs for bits 13 and 15 it is
        // the second one that does.
        setBit(14, ctl == id[6]);
      } else if (ctl == id[9] || ctl == id[10]) {
        setBit(15, ctl == id[10]);
      } else if (ctl == id[4]) {
        mark(c, dlg_EditMeasure(dialog, id[4], f.partner, c.map, code));
      } else if (ctl == id[4] + 1) {
        mark(c, dlg_UnitChange(dialog, id[4], f.partner, c.map, code));
      } else {
        return false;
      }
      return true;
    }
    case Kind::Font:
      if (ctl != id[1]) return false;
      dlg_ReadTextChoice(dialog, id[1], f.text, &c, code);
      return true;
    case Kind::TextSize:
      // The height is what the user edits; the width goes along as partner so that the proportion
      // of the two can be kept.
      if (ctl == id[1]) mark(c, dlg_EditMeasureKeepRatio(dialog, id[1], f.measure, f.partner, c.map, code));
      else if (ctl == id[1] + 1) mark(c, dlg_UnitChangeKeepRatio(dialog, id[1], f.measure, f.partner, c.map, code));
      else return false;
      return true;
    case Kind::Angle:
      if (ctl != id[1]) return false;
      *f.number = dlg_ReadRotation(dialog, id[1], *f.number, &c, code);
      return true;
    case Kind::Typeface:
      // The four boxes share one word, so a click on any of them reads the group as a whole,
      // starting from the current word.
      if (ctl < id[1] || ctl > id[1] + 3) return false;
      *f.word = static_cast<uint32_t>(dlg_ReadFlagBoxes(dialog, id[1], static_cast<int32_t>(*f.word), &c));
      return true;
    case Kind::Iconised:
      // Other notifications of the box count as taken, though nothing is done for them; controls
      // of other bindings are passed on.
      if (ctl != id[0] || code != BN_CLICKED) return ctl == id[0];
      // Bit 10 is the 0x400 that showBinding tests, and the other bits of the word are kept.
      putBits(*f.word, 10, 1, static_cast<uint32_t>(dlg_ToggleFlag(dialog, id[0], static_cast<int32_t>(bits(*f.word, 10, 1)), &c)));
      return true;
    case Kind::DimStyle: {
      if (ctl != id[1]) return false;
      if (code == CBN_SELCHANGE) {
        const auto at = static_cast<int32_t>(SendDlgItemMessage(dialog, id[1], CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives a negative value when no entry is selected; the stored index is then
        // kept. Otherwise the position in the list is itself the stored value, so the order of the
        // list matters.
        if (at >= 0) *f.number = at;
        c.changes |= DLG_TOOLPAGE_CHANGED;
      }
      return true;
    }
    case Kind::Symbol:
      if (ctl == id[1]) {
        // One less than the array, so that the text and its terminator fit the record's field.
        const std::string name = editText(dialog, id[1], sizeof(ToolPrefs::symbolFilename) - 1);
        showSymbolId(dialog, id[4], name);
        // The id is refreshed on each notification of the edit, but the file is loaded only when
        // the edit loses the focus. Half-typed names are therefore not read as symbols.
        if (code == EN_KILLFOCUS) takeSymbol(dialog, c, f.text, name);
        return true;
      }
      if (ctl == id[2] && code == BN_CLICKED) {
        browseSymbol(dialog, c, b, f.text);
        return true;
      }
      return false;
    // The icon number is changed by its spin button, which pageScroll handles, and a sample takes
    // no input.
    case Kind::HotspotIcon:
    case Kind::Sample: return false;
  }
  return false;
}

/* ---- the global page ---- */

constexpr int kGlobalColour = 2489, kGlobalWidth = 2493, kGlobalStyle = 2500, kGlobalFill = 2505,
              kGlobalFillStyle = 2508;

// Tells whether a template is among the dialog's pages. The list ends at an entry with a null
// name, and a context without a list counts as having no pages. The arrow page is also found under
// its object template name.
bool pageListed(const ToolPageContext& c, const char* templ) {
  if (c.pages == nullptr) return false;
  for (const PageEntry* p = c.pages; p->templateName != nullptr; ++p)
    if (std::strcmp(p->templateName, templ) == 0 ||
        (std::strcmp(templ, "DLG_ARROWPARMS_DLG") == 0 && std::strcmp(p->templateName, "DLG_ARROWPARMS_OBJECT_DLG") == 0))
      return true;
  return false;
}

// A colour with the page that edits it, so that commonColour can leave out tools whose page the
// dialog does not have.
struct ColourField {
  uint32_t* field;
  const char* templ;
};

// The tools that share the global colour. Text, annotations, pasting and the hotspot frame belong
// to it, while the highlighter and the highlight area do not. The same list serves for comparing
// and for writing, so an added tool takes part in both.
std::vector<ColourField> lineColours(ToolPrefs& r) {
  return {{&r.line.colour, "DLG_LINEPARMS_DLG"},          {&r.arc.colour, "DLG_ARCPARMS_DLG"},
          {&r.arrow.colour, "DLG_ARROWPARMS_DLG"},        {&r.sketch.colour, "DLG_SKETCHPARMS_DLG"},
          {&r.polyline.colour, "DLG_POLYLINEPARMS_DLG"},  {&r.dimension.pen.colour, "DLG_DIMENSIONPARMS_DLG"},
          {&r.pasteColour, "DLG_PASTEPARMS_DLG"},         {&r.text.colour, "DLG_TEXTPARMS_DLG"},
          {&r.annotation.colour, "DLG_ANNOPARMS_DLG"},    {&r.hotspot.area.lineColour, "DLG_HOTSPOTPARMS_DLG"},
          {&r.box.lineColour, "DLG_BOXPARMS_DLG"},        {&r.circle.lineColour, "DLG_CIRCLEPARMS_DLG"},
          {&r.ellipse.lineColour, "DLG_ELLIPSEPARMS_DLG"}, {&r.polygon.lineColour, "DLG_POLYGONPARMS_DLG"}};
}
std::vector<ColourField> fillColours(ToolPrefs& r) {
  return {{&r.box.fillColour, "DLG_BOXPARMS_DLG"},
          {&r.circle.fillColour, "DLG_CIRCLEPARMS_DLG"},
          {&r.ellipse.fillColour, "DLG_ELLIPSEPARMS_DLG"},
          {&r.polygon.fillColour, "DLG_POLYGONPARMS_DLG"},
          {&r.hotspot.area.fillColour, "DLG_HOTSPOTPARMS_DLG"}};
}
// The widths compared and written together. The first entry is the one showGlobal measures the
// others against. The erase and highlight areas are included, the highlighter and rubout pens are
// not.
std::vector<Measurement*> widths(ToolPrefs& r) {
  return {&r.line.width,      &r.arc.width,           &r.arrow.width,         &r.box.width,
          &r.circle.width,    &r.ellipse.width,       &r.sketch.width,        &r.polyline.width,
          &r.polygon.width,   &r.dimension.pen.width, &r.hotspot.area.width,  &r.eraseArea.pen.width,
          &r.highlightArea.pen.width};
}
// Whole style words; their users take or replace just the low byte, so the other bits of each tool
// stay its own.
std::vector<uint32_t*> lineStyleWords(ToolPrefs& r) {
  return {&r.line.style,   &r.arc.style,     &r.arrow.style,   &r.box.style,           &r.circle.style,
          &r.ellipse.style, &r.sketch.style, &r.polyline.style, &r.polygon.style, &r.dimension.pen.style,
          &r.hotspot.area.style};
}
std::vector<uint32_t*> fillStyleWords(ToolPrefs& r) { return {&r.box.style, &r.circle.style, &r.ellipse.style, &r.polygon.style}; }

// Colours 5 and 5 on listed pages with a 9 on an unlisted one give 5. If the 9 is on a listed
// page, the result is kColourUnassigned, as it is when no page is listed at all.
uint32_t commonColour(const ToolPageContext& c, const std::vector<ColourField>& fields) {
  bool any = false;
  uint32_t value = kColourUnassigned;
  for (const auto& f : fields) {
    if (!pageListed(c, f.templ)) continue;
    // The first listed colour becomes the reference. It is taken by the any flag and not by a
    // special value, so a first colour equal to the marker causes no confusion.
    if (!any) value = *f.field;
    else if (*f.field != value) return kColourUnassigned;
    any = true;
  }
  return any ? value : kColourUnassigned;
}

// The counterpart of prepareBinding for the global page, with fixed ids. The unit combo follows
// the width edit directly, as in the Width bindings.
void prepareGlobal(HWND dialog, const ToolPageContext& c) {
  label(dialog, 2488, 552);
  dlg_FillColourCombo(dialog, kGlobalColour, c.layer);
  label(dialog, 2491, 553);
  dlg_FillUnitCombo(dialog, kGlobalWidth + 1, kWidthMask);
  label(dialog, 2499, 554);
  dlg_FillLineStyleCombo(dialog, kGlobalStyle, c.layer);
  label(dialog, 2504, 571);
  dlg_FillColourCombo(dialog, kGlobalFill, c.layer);
  label(dialog, 2507, 573);
  dlg_FillFillStyleCombo(dialog, kGlobalFillStyle, c.layer);
}

// Works out the shared values afresh from the record and keeps them in g, where the command,
// scroll and paint functions find them. Colours are compared over the listed pages only; widths
// and styles over their full lists.
void showGlobal(HWND dialog, ToolPageContext& c, GlobalToolValues& g) {
  ToolPrefs& r = recordOf(c);
  g.colour = commonColour(c, lineColours(r));
  g.fill = commonColour(c, fillColours(r));
  const auto w = widths(r);
  // Starts from the first tool's width; one that differs from it turns the shown width into the
  // unassigned unit with value 0.
  g.width = *w[0];
  for (Measurement* m : w)
    if (std::memcmp(m, w[0], sizeof(Measurement)) != 0) g.width = Measurement{DLG_UNIT_UNASSIGNED, 0.0};
  const auto styles = lineStyleWords(r);
  // Mixed styles become 255, and the marker holds once it is set. With styles 2, 3, 2 the value
  // starts at 2, turns to 255 at the 3, and the last 2 differs from 255 and sets it to 255 again.
  g.style = lineStyleOf(*styles[0]);
  for (uint32_t* s : styles)
    if (lineStyleOf(*s) != g.style) g.style = 255;
  const auto fills = fillStyleWords(r);
  // Works like the line style, with 7, the highest value of the three bits, as the marker for
  // mixed fill styles.
  g.fillStyle = static_cast<int32_t>(bits(*fills[0], 8, 7));
  for (uint32_t* s : fills)
    if (static_cast<int32_t>(bits(*s, 8, 7)) != g.fillStyle) g.fillStyle = 7;
  dlg_ShowColour(dialog, kGlobalColour, g.colour, &c);
  dlg_ShowColourSwatch(dialog, 2490, g.colour, &c);
  dlg_ShowMeasure(dialog, kGlobalWidth, &g.width, c.map);
  dlg_ShowLineStyle(dialog, kGlobalStyle, g.style, &c);
  dlg_ShowColour(dialog, kGlobalFill, g.fill, &c);
  dlg_ShowColourSwatch(dialog, 2506, g.fill, &c);
  dlg_ShowFillStyle(dialog, kGlobalFillStyle, g.fillStyle, &c);
}

// Reads the changed control into g first, then copies that value to the tools in the matching
// list. Unlike the comparison in commonColour, the copy also reaches tools whose page is not in
// the dialog.
void commandGlobal(HWND dialog, ToolPageContext& c, GlobalToolValues& g, int ctl, int code) {
  ToolPrefs& r = recordOf(c);
  switch (ctl) {
    case kGlobalColour:
      if (dlg_ReadColourSwatch(dialog, kGlobalColour, 2490, &g.colour, &c, code) != 0) {
        for (auto& f : lineColours(r)) *f.field = g.colour;
        c.changes |= DLG_TOOLPAGE_CHANGED;
      }
      break;
    case kGlobalFill:
      if (dlg_ReadColourSwatch(dialog, kGlobalFill, 2506, &g.fill, &c, code) != 0) {
        for (auto& f : fillColours(r)) *f.field = g.fill;
        c.changes |= DLG_TOOLPAGE_CHANGED;
      }
      break;
    case kGlobalWidth:
    case kGlobalWidth + 1: {
      const int32_t changed = ctl == kGlobalWidth ? dlg_EditMeasure(dialog, kGlobalWidth, &g.width, c.map, code)
                                                  : dlg_UnitChange(dialog, kGlobalWidth, &g.width, c.map, code);
      if (changed != 0) {
        // Copies unit and value together, so the tools' widths compare as equal when the page is
        // next shown.
        for (Measurement* m : widths(r)) *m = g.width;
        c.changes |= DLG_TOOLPAGE_CHANGED;
      }
      break;
    }
    case kGlobalStyle: {
      const int32_t v = dlg_ReadIndexChoice(dialog, kGlobalStyle, g.style, &c, code);
      // Without this test a command that leaves the choice alone would still overwrite the tools.
      // With mixed styles the value is 255, and if the reader hands it back unchanged, the
      // individual styles must survive.
      if (v != g.style) {
        for (uint32_t* s : lineStyleWords(r)) putBits(*s, 0, 0xFF, static_cast<uint32_t>(v));
        g.style = v;
      }
      break;
    }
    case kGlobalFillStyle: {
      // The zeros stand for the sample and its two colours, as this page has no sample to go with
      // the fill style.
      const int32_t v = dlg_ReadFillStyle(dialog, kGlobalFillStyle, 0, 0, 0, g.fillStyle, &c, code);
      if (v != g.fillStyle) {
        for (uint32_t* s : fillStyleWords(r)) putBits(*s, 8, 7, static_cast<uint32_t>(v));
        g.fillStyle = v;
      }
      break;
    }
    default: break;
  }
}

// The one template handled outside the page table. The name must not be null, since strcmp reads
// it.
bool isGlobal(const char* templ) { return std::strcmp(templ, "DLG_GLOBALPARMS_DLG") == 0; }

}  // namespace

// Call this before showPageValues: it fills the lists in which that function selects. An unknown
// template leaves the dialog untouched.
void preparePage(HWND dialog, const ToolPageContext& context, const char* templ) {
  if (isGlobal(templ)) {
    prepareGlobal(dialog, context);
    return;
  }
  if (const Page* p = pageOf(templ))
    for (const Binding& b : p->bindings) prepareBinding(dialog, context, b);
}

void showPageValues(HWND dialog, ToolparmsSession& session, const char* templ) {
  ToolPageContext& context = *session.context;
  // Held for as long as values are being set. Controls such as edits report a change made by the
  // program as they do one made by the user, and pageCommand and pageScroll return at once while
  // this is set.
  session.showing = true;
  if (isGlobal(templ)) {
    COM_SetDialogId(1176);
    showGlobal(dialog, context, session.global);
  } else if (const Page* p = pageOf(templ)) {
    // Each page sets its own number before its controls are filled; the global page has no table
    // entry and uses a fixed one.
    COM_SetDialogId(p->help);
    for (const Binding& b : p->bindings) showBinding(dialog, context, b);
  }
  session.showing = false;
}

// Offers the command to the bindings in table order and stops at the first that takes it. A
// control that belongs to none of them is ignored.
void pageCommand(HWND dialog, ToolparmsSession& session, const char* templ, int id, int code) {
  if (session.showing) return;
  ToolPageContext& context = *session.context;
  if (isGlobal(templ)) {
    commandGlobal(dialog, context, session.global, id, code);
    return;
  }
  if (const Page* p = pageOf(templ))
    for (const Binding& b : p->bindings)
      if (commandBinding(dialog, context, b, id, code)) return;
}

// Handles the spin buttons, which commandBinding does not. Each lies one id below its edit, except
// that of the hotspot icon, which is named in the binding.
void pageScroll(HWND dialog, ToolparmsSession& session, const char* templ, int id, int code) {
  if (session.showing) return;
  ToolPageContext& context = *session.context;
  ToolPrefs& r = recordOf(context);
  if (isGlobal(templ)) {
    // A reference, so the spin changes the session's own width, which is then copied to the tools
    // and is the start for the next step.
    Measurement& width = session.global.width;
    if (id == kGlobalWidth - 1 && dlg_SpinMeasure(dialog, kGlobalWidth, &width, context.map, code) != 0) {
      for (Measurement* m : widths(r)) *m = width;
      context.changes |= DLG_TOOLPAGE_CHANGED;
    }
    return;
  }
  const Page* p = pageOf(templ);
  if (p == nullptr) return;
  for (const Binding& b : p->bindings) {
    Fields f = b.fields(r);
    // On the line page the edit is 2105, so the spin button is 2104.
    if (b.kind == Kind::Width && id == b.ids[0] - 1) {
      mark(context, dlg_SpinMeasure(dialog, b.ids[0], f.measure, context.map, code));
    } else if (b.kind == Kind::TextSize && id == b.ids[1] - 1) {
      // As with typing a height, the width goes along so that the proportion is kept.
      mark(context, dlg_SpinMeasureKeepRatio(dialog, b.ids[1], f.measure, f.partner, context.map, code));
    } else if (b.kind == Kind::Heads && id == b.ids[4] - 1) {
      // Steps the head length, which arrowOf supplies as partner; measure is the line width and is
      // left alone.
      mark(context, dlg_SpinMeasure(dialog, b.ids[4], f.partner, context.map, code));
    } else if (b.kind == Kind::HotspotIcon && id == b.ids[3]) {
      dlg_SpinHotspotIcon(dialog, b.ids[3] - 0, b.ids[2], f.number, &context, code);
      // Preview and number are shown again from the record after the step, since both depend on
      // the icon number.
      dlg_ShowHotspotIcon(dialog, b.ids[1], b.ids[2], *f.number);
    }
  }
}

// Redraws what the dialog draws itself: swatches, samples and the icon preview. It reads the
// stored values and changes none of them.
void paintPage(HWND dialog, ToolparmsSession& session, const char* templ) {
  ToolPageContext& context = *session.context;
  ToolPrefs& r = recordOf(context);
  if (isGlobal(templ)) {
    // Uses the colours kept by the last show or command and does not compare the tools again, so a
    // mixed group is painted with the unassigned marker.
    dlg_ShowColourSwatch(dialog, 2490, session.global.colour, &context);
    dlg_ShowColourSwatch(dialog, 2506, session.global.fill, &context);
    return;
  }
  const Page* p = pageOf(templ);
  if (p == nullptr) return;
  for (const Binding& b : p->bindings) {
    Fields f = b.fields(r);
    switch (b.kind) {
      case Kind::Colour: dlg_ShowColourSwatch(dialog, b.ids[2], *f.word, &context); break;
      case Kind::FrameColour:
        if (b.ids[2] != 0) dlg_ShowColourSwatch(dialog, b.ids[2], *f.line, &context);
        break;
      case Kind::FillColour:
        if (b.ids[2] != 0) dlg_ShowColourSwatch(dialog, b.ids[2], *f.fill, &context);
        break;
      case Kind::Sample:
        dlg_DrawFillPreview(dialog, b.ids[0], *f.line, *f.fill, static_cast<int32_t>(bits(*f.style, 8, 7)), &context);
        break;
      case Kind::HotspotIcon: dlg_ShowHotspotIcon(dialog, b.ids[1], b.ids[2], *f.number); break;
      // The remaining kinds consist of ordinary controls, which Windows repaints by itself.
      default: break;
    }
  }
}

}  // namespace tarvex::dlg
