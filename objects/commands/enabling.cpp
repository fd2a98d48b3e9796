/* Whether a command is enabled, checked or not available here: the
 * system-menu commands, external commands of automation clients, the
 * configuration's deny list, the automation off bits, then the command's own
 * rule over the active document window, its current page and the page's
 * layers, and finally the automation masks. One table holds the rules. */
#include <cstdint>
#include <iterator>

#include "overrides.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvexplat/twain.h"
#include "tarvexplat/win.h"
#include "tarvexplat/winui.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace tarvex::obj::commands {
namespace {

// A state of 0 means disabled but present. state() combines the first two bits, so 3 is enabled
// and checked, and 2 is checked while disabled. The rules written here return kNotAvailable by
// itself, so the masking at the end of TSL_TestCommand leaves it untouched.
constexpr uint16_t kEnabled = 1, kChecked = 2, kNotAvailable = 4;
constexpr uint32_t kDeleted = 4;  // AccessState bit of a layer marked deleted
constexpr uint32_t kMissingCase = 2645;

// What a rule may ask about the window, its page and the page's layers;
// each answer is found only when a rule asks for it.
class Facts {
 public:
  // Window, page and view are looked up here, once per command test; a null window stands for the
  // active document window. The order matters: a page is only set when there is a window, and a
  // view only when there are both, so the methods below test page_ alone before handing window_ on
  // as well. The other answers are asked anew at each call and are not cached.
  explicit Facts(void* window) : window_(window != nullptr ? window : COM_GetActiveDocwin()) {
    if (window_ != nullptr) page_ = tarvex::tslGet<PROP_CURRENT_PAGE>(window_);
    if (window_ != nullptr && page_ != nullptr) view_ = DOC_GetView(window_, page_);
  }
  void* window() const { return window_; }
  void* page() const { return page_; }
  void* view() const { return view_; }
  // A failed count reads as 0, as does a missing page, so rules that need layers() > 0 also refuse
  // when the page is absent or cannot be counted.
  int32_t layers() {
    int32_t n = 0;
    return page_ != nullptr && TSL_PageCountLayers(&n, page_) == 0 ? n : 0;
  }
  bool content() {
    int32_t found = 0;
    return page_ != nullptr && TSL_PageCheckForObjects(&found, page_) == 0 && found == 1;
  }
  // Tests one permission bit of the page's component list: bit 17 is mask 0x20000. Without a page
  // or a list the answer is false, so a rule that needs the permission refuses. This is not the
  // layer's own permission word, which activePerm17 and cropRule read.
  bool listBit(int bit) const {
    const auto* list = page_ != nullptr ? tarvex::tslGet<PROP_COMPONENT_LIST>(page_) : nullptr;
    return list != nullptr && ((list->permissions >> bit) & 1u) != 0;
  }
  // Without a page the answer is 0, and a rule that compares with 0 takes that as a match. Command
  // 1126 maps to zoom mode 0, so with no page zoomRule returns 2: disabled, yet checked.
  intptr_t vp(ViewPropertyId n) const { return page_ != nullptr ? TSL_GetViewProperty(window_, page_, n) : 0; }
  ElsData* activeLayer() const { return layer(vp(VPROP_EDIT_LAYER)); }
  ElsData* baseRaster() const { return layer(vp(VPROP_RASTER_LAYER)); }
  static bool bilevel(ElsData* l) {
    const auto* palette = l != nullptr ? tarvex::tslViewGet<VPROP_PALETTE>(nullptr, l) : nullptr;
    return palette != nullptr && palette->bitsPerPixel == 1;
  }
  // False for a null layer too, so a negated test alone does not prove that a layer exists.
  // Callers test the pointer first, as firstLayerLive and reorderRule do.
  static bool deleted(const ElsData* l) { return l != nullptr && (l->file.accessState & kDeleted) != 0; }
  // Looks at the first child only. When that child is not a layer, or is marked deleted, the
  // answer is false even if a live layer follows it.
  bool firstLayerLive() const {
    auto* first = page_ != nullptr ? layer(reinterpret_cast<intptr_t>(OBJ_GetFirstChild(page_))) : nullptr;
    return first != nullptr && !deleted(first);
  }
  bool activeLoaded() const {
    const ElsData* l = activeLayer();
    return l != nullptr && l->loaded != 0;
  }
  // Asks the active layer itself, while listBit(17) asks the page's list. The editing rules
  // require both, so either one can withhold the right.
  bool activePerm17() const {
    const ElsData* l = activeLayer();
    return l != nullptr && l->loaded != 0 && ((l->permissions >> 17) & 1u) != 0;
  }
  const ToolTemplate* tool() const {
    return window_ != nullptr ? tarvex::tslGet<PROP_TOOL_TEMPLATE>(window_) : nullptr;
  }
  int32_t currentTool() const { return tool() != nullptr ? tool()->toolCommand : 0; }
  // A window in measuring mode asks for the tools usable while measuring.
  bool measuring() const { return tool() != nullptr && tool()->measuring != 0; }
  // The layer is passed on as it comes and may be null: undoRule checks the first layer, not the
  // active one, before it calls this.
  bool toolPermission(void* layerObject, int32_t command) const {
    return EDT_CheckPermsByTool(window_, layerObject, command, measuring() ? 2 : 1) != 0;
  }
  // Walks the page's children and stops at the first layer that passes. Children of another class
  // are skipped, but layers marked deleted are not, so a test that must ignore those has to check
  // for it. The parameter is a plain function pointer, so only lambdas without captures fit.
  bool anyLayer(bool (*test)(const ElsData*)) const {
    for (void* c = page_ != nullptr ? OBJ_GetFirstChild(page_) : nullptr; c != nullptr; c = OBJ_GetNextSibling(c))
      if (const ElsData* l = layer(reinterpret_cast<intptr_t>(c)); l != nullptr && test(l)) return true;
    return false;
  }
  // Only an answer of exactly 1 grants the right. layerInfoRule compares the same call with 0
  // instead, so an answer other than 0 or 1 would satisfy neither.
  bool elemPerm(int32_t right) const { return page_ != nullptr && VDS_ElemCheckPerm(page_, right) == 1; }
  bool elemType(int32_t kind) const { return page_ != nullptr && VDS_IsElemType(page_, view_, kind) == 1; }

 private:
  // Takes an integer because view properties deliver their object pointers that way. The class
  // test has to come before the cast: the callers read ElsData fields straight from the result,
  // and an object of another class must end as null.
  static ElsData* layer(intptr_t object) {
    auto* o = reinterpret_cast<void*>(object);
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_LAYER ? static_cast<ElsData*>(o) : nullptr;
  }
  void* window_ = nullptr;
  void* page_ = nullptr;
  void* view_ = nullptr;
};

uint16_t state(bool enabled, bool checked = false) {
  return static_cast<uint16_t>((enabled ? kEnabled : 0) | (checked ? kChecked : 0));
}
// Enabled when the condition holds, else not available.
uint16_t orNotAvailable(bool condition) { return condition ? kEnabled : kNotAvailable; }

using Rule = uint16_t (*)(Facts& f, int32_t command);

// One row covers the ids from first to last, both included, and the rule receives the actual id so
// that one function can serve several commands. Rules that index a local table by id depend on
// these bounds.
struct RuleRow {
  int32_t first;
  int32_t last;
  Rule rule;
  bool masked;  // step 8 applies
};

uint16_t always(Facts&, int32_t) { return kEnabled; }
uint16_t never(Facts&, int32_t) { return 0; }
uint16_t saveRule(Facts& f, int32_t) { return state(f.content() && f.listBit(17)); }
uint16_t printRule(Facts& f, int32_t) { return state(f.content() && f.listBit(20)); }
uint16_t checkInRule(Facts&, int32_t) { return orNotAvailable(COM_IsDBIStartup() != 0 || API_NotifyRequired(2506) != 0); }
uint16_t checkOutRule(Facts&, int32_t) { return orNotAvailable(API_NotifyRequired(2507) != 0); }
uint16_t mailRule(Facts& f, int32_t) { return state(COM_IsCMCMailSupported() != 0 && f.content() && f.listBit(20)); }
// Two refusals are kept apart: 4 when no notification is required for 2510, and 0 when it is but
// the page has no objects.
uint16_t ocrPartRule(Facts& f, int32_t) {
  if (API_NotifyRequired(2510) == 0) return kNotAvailable;
  return state(f.content());
}
uint16_t ocrRule(Facts&, int32_t) { return orNotAvailable(API_NotifyRequired(2510) != 0); }
uint16_t windowRule(Facts& f, int32_t) {
  if (f.window() != nullptr) return kEnabled;
  // Without a document window: the frame's active MDI child, when minimised.
  HWND frame = COM_GetFrameWnd();
  // GetWindow yields the frame's first child, which is then asked as the MDI client for its active
  // child. Each handle is tested before use, and any null along the way ends in a disabled
  // command.
  HWND client = frame != nullptr ? GetWindow(frame, GW_CHILD) : nullptr;
  HWND child = client != nullptr ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  return state(child != nullptr && IsIconic(child));
}
uint16_t twainRule(Facts&, int32_t command) {
  return state(TWN_IsAvailable(command == IDM_FILE_ACQUIRE ? 21 : 22) != 0);
}
uint16_t userRule(Facts&, int32_t) {
  return orNotAvailable(API_NotifyRequired(2515) != 0 && API_MenuNotifyRequired(1052) != 0);
}
uint16_t addDocumentRule(Facts&, int32_t) { return orNotAvailable(API_MenuNotifyRequired(1053) != 0); }
// The offset of the command in the list must lie below the number of entries. With three entries,
// offsets 0, 1 and 2 are enabled, and offset 3 is not available.
uint16_t recentRule(Facts&, int32_t command) { return orNotAvailable(TSLINI_GetMRUNum() > command - IDM_FILE_MRULIST); }
// Serves two rows, 1075-1080 and 1250-1251. Only the two erasing tools can appear checked, and
// only while the active layer is loaded; for the other ids the check mark stays off whatever the
// current tool is.
uint16_t undoRule(Facts& f, int32_t command) {
  const bool enabled = f.window() != nullptr && f.view() != nullptr && f.page() != nullptr && f.firstLayerLive() &&
                       f.toolPermission(f.activeLayer(), command);
  const bool checked = (command == IDM_TOOL_RUBOUT || command == IDM_TOOL_ERASEAREA) && f.currentTool() == command &&
                       f.firstLayerLive() && f.activeLoaded();
  return state(enabled, checked);
}
uint16_t copyDocumentRule(Facts& f, int32_t) {
  return state(f.view() != nullptr && f.page() != nullptr && f.firstLayerLive() && OLE_IsOleAvailable() != 0);
}
bool vectorKind(const ElsData* l) { return l->kind >= 2 && l->kind <= 8; }
// Both kinds lie inside the range 2 to 8 of vectorKind, so a page that enables the annotations
// command by its layers also enables the find command.
bool annotationKind(const ElsData* l) { return l->kind == 4 || l->kind == 8; }
uint16_t findRule(Facts& f, int32_t) { return state(f.anyLayer(vectorKind)); }
uint16_t zoomRule(Facts& f, int32_t command) {
  // Indexed by the distance from IDM_VIEW_FIT: command 1127 gives index 2 and so mode 5. The rule
  // row must stay within these five ids, since nothing here checks the index.
  static constexpr int32_t kModes[] = {1, 0, 5, 6, 4};  // 1125 .. 1129
  return state(f.layers() > 0 && f.content(), f.vp(VPROP_ZOOM_MODE) == kModes[command - IDM_VIEW_FIT]);
}
uint16_t contentRule(Facts& f, int32_t) { return state(f.layers() > 0 && f.content()); }
uint16_t invertRule(Facts& f, int32_t) { return state(f.layers() > 0, f.vp(VPROP_INVERT) == 1); }
// Two modes. With the floating reference window preferred, the command is enabled even without a
// page, and its check mark tells whether that window exists. Otherwise it needs layers and follows
// the page's view property.
uint16_t refWindowRule(Facts& f, int32_t) {
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  if (prefs != nullptr && prefs->floatingReferenceWindow != 0) return state(true, COM_GetReferenceWindow() != nullptr);
  return state(f.layers() > 0, f.vp(VPROP_REF_WINDOW) == 1);
}
uint16_t annotationsRule(Facts& f, int32_t) { return state(f.anyLayer(annotationKind)); }
uint16_t layersRule(Facts& f, int32_t) { return state(f.layers() > 0); }
uint16_t measureRule(Facts& f, int32_t) { return state(f.layers() > 0, f.measuring()); }
uint16_t mirrorRule(Facts& f, int32_t) { return state(f.layers() > 0, f.vp(VPROP_MIRROR) == 4); }
uint16_t rasterViewRule(Facts& f, int32_t command) {
  const bool enabled = f.layers() > 0 && f.elemType(1) && f.baseRaster() != nullptr && Facts::bilevel(f.baseRaster());
  // The polarity differs: the sample command is checked when its property is 0, the other two when
  // theirs is 1. The last branch takes whatever id is left, which by the rows is 1160.
  const bool checked = command == IDM_VIEW_SAMPLE     ? f.vp(VPROP_SAMPLE) == 0
                       : command == IDM_VIEW_NEGATIVE ? f.vp(VPROP_NEGATIVE) == 1
                                                      : f.vp(VPROP_SCALE_TO_GREY) == 1;
  return state(enabled, checked);
}
uint16_t zoomCommandRule(Facts& f, int32_t) {
  // The View+Edit group keeps no setting that gates the zoom command: it is
  // taken as on.
  return state(f.layers() > 0 && f.content());
}
uint16_t rowColumnRule(Facts& f, int32_t) {
  return state(f.layers() > 0 && (f.elemType(8) || f.elemType(3)), f.vp(VPROP_ROW_COLUMN) == 1);
}
uint16_t displayModeRule(Facts& f, int32_t command) {
  const ViewPropertyId n = command == IDM_VIEW_WIREFRAME  ? VPROP_WIREFRAMES
                           : command == IDM_VIEW_HAIRLINE ? VPROP_HAIRLINES
                                                          : VPROP_MONOCHROME;
  return state(f.layers() > 0, f.vp(n) != 0);
}
uint16_t snapRule(Facts& f, int32_t command) {
  // The snapping flags live in the display block of the page's view.
  const auto* display = reinterpret_cast<const DisplayBlock*>(f.vp(VPROP_DISPLAY));
  const bool on = display != nullptr && (command == IDM_VIEW_SNAP_ORTHO ? display->dspSnapOrthogonal : display->dspSnapToGrid) != 0;
  return state(true, on);
}
// Checked when neither 1167 nor 1160 is. Both questions go back through TSL_TestCommand in mode 1,
// so a command that is switched off for menus returns 4 there and counts as unchecked. The
// recursion ends because the rules of those two ids do not ask about other commands; keep it so
// when changing them.
uint16_t originalColourRule(Facts& f, int32_t) {
  return state(f.layers() > 0, (TSL_IsCommandChecked(1167, 1) == 0) && (TSL_IsCommandChecked(1160, 1) == 0));
}
uint16_t pageRule(Facts& f, int32_t) { return state(f.page() != nullptr); }
uint16_t parentRule(Facts& f, int32_t) { return state(f.page() != nullptr && OBJ_GetParent(f.page()) != nullptr); }
uint16_t pageAttributesRule(Facts& f, int32_t) { return state(f.layers() > 0 && parentRule(f, 0) != 0); }
uint16_t fontRemapRule(Facts& f, int32_t) {
  return state(f.anyLayer([](const ElsData* l) { return ETX_FtxtQueryFontRemap(&l->file) != nullptr; }));
}
// Needs no existing layer: an empty page whose list grants bit 17 is enough, so a first layer can
// be added.
uint16_t newLayerRule(Facts& f, int32_t) { return state(f.listBit(17)); }
uint16_t exportLayerRule(Facts& f, int32_t) { return state(f.layers() > 0 && f.content() && f.elemPerm(256)); }
uint16_t activeLayerRule(Facts& f, int32_t) { return state(f.layers() > 0 && f.listBit(17) && f.elemPerm(2)); }
uint16_t displayLayerRule(Facts& f, int32_t) { return state(f.layers() > 0 && f.listBit(21) && f.elemPerm(32)); }
// Content is required first. After that the layer conditions count only when there is a view and
// the element is of type 10; in the other cases the command is enabled without looking at the
// layers.
uint16_t layerColourRule(Facts& f, int32_t) {
  if (!f.content()) return 0;
  return state(f.view() == nullptr || !f.elemType(10) || (f.firstLayerLive() && f.activeLoaded()));
}
// The first two children are examined by position. A second child that is no layer, or is marked
// deleted, disables the command even when layers() counts more than one.
uint16_t reorderRule(Facts& f, int32_t) {
  void* first = f.page() != nullptr ? OBJ_GetFirstChild(f.page()) : nullptr;
  void* second = first != nullptr ? OBJ_GetNextSibling(first) : nullptr;
  const bool secondLive = second != nullptr && OBJ_GetClass(second) == OBJCLASS_LAYER &&
                          !Facts::deleted(static_cast<ElsData*>(second));
  return state(f.content() && f.layers() > 1 && f.listBit(17) && secondLive);
}
uint16_t removeLayerRule(Facts& f, int32_t) { return state(f.layers() > 0 && f.listBit(17) && f.elemPerm(8)); }
uint16_t alignRule(Facts& f, int32_t) { return state(f.content()); }
// Several layers always enable it. A single layer does so only when the check for right 512
// answers 0, that is, when the right is absent.
uint16_t layerInfoRule(Facts& f, int32_t) {
  const int32_t n = f.layers();
  return state(n > 1 || (n == 1 && VDS_ElemCheckPerm(f.page(), 512) == 0));
}
uint16_t moveLayerRule(Facts& f, int32_t) { return state(f.layers() > 1 && f.content() && f.listBit(17)); }
uint16_t compareRule(Facts& f, int32_t) { return state(f.layers() > 1); }
// While measuring, the tool permission alone decides, so a page that may not be edited can still
// be measured. Otherwise the layer must also be live, loaded and permitted by both the page's list
// and itself. The check mark follows the current tool in either case, enabled or not.
uint16_t drawingToolRule(Facts& f, int32_t command) {
  bool enabled = false;
  if (f.view() != nullptr) {
    if (f.measuring()) enabled = f.toolPermission(f.activeLayer(), command);
    else enabled = f.firstLayerLive() && f.activeLoaded() && f.listBit(17) && f.activePerm17() &&
                   f.toolPermission(f.activeLayer(), command);
  }
  return state(enabled, f.currentTool() == command);
}
uint16_t toolPrefsRule(Facts& f, int32_t) {
  return state(f.window() != nullptr && !f.measuring() && f.view() != nullptr && f.page() != nullptr &&
               f.firstLayerLive() && f.activeLoaded() && f.listBit(17) && f.activePerm17());
}
uint16_t fillStyleRule(Facts& f, int32_t command) {
  const ElsData* l = f.activeLayer();
  // Indexed by the distance from IDM_TOOL_FILL_TRANSPARENT: 1277 gives index 2 and style 3, and
  // 1281 gives index 6 and style 4. The two -1 entries fill the places of 1279 and 1280, which
  // have no rule row.
  static constexpr int32_t kStyles[] = {0, 1, 3, 2, -1, -1, 4};  // 1275 .. 1281
  const int32_t style = kStyles[command - IDM_TOOL_FILL_TRANSPARENT];
  const int32_t tool = f.currentTool();
  const bool toolOk = tool == IDM_TOOL_BOX || tool == IDM_TOOL_CIRC || tool == IDM_TOOL_ELIPS || tool == IDM_TOOL_PGON;
  // Layers of kind 3 and 8 take every style, and kind 7 only styles 0 and 3, which are commands
  // 1275 and 1277.
  const bool kindOk = l != nullptr && (l->kind == 3 || l->kind == 8 || (l->kind == 7 && (style == 0 || style == 3)));
  const bool enabled = f.firstLayerLive() && f.activeLoaded() && f.listBit(17) && f.activePerm17() && kindOk && toolOk;
  // Checked: the fill style of the tool's element defaults in the layer's
  // vector data is the command's.
  const int32_t kind = fillToolKind(tool);
  // Starts at -1, which equals no style that the rows can reach, and is compared only after the
  // query has returned 0. A tool without a fill kind skips the query.
  int32_t current = -1;
  const bool checked = kind != 0 && l != nullptr &&
                       TSL_GetLayerToolAttribute(const_cast<ElsData*>(l), kind, kFillStyleAttribute, &current,
                                                 nullptr) == 0 &&
                       current == style;
  return state(enabled, checked);
}
// The check mark needs two matches in the tool template: the tool must be 1284 and its selection
// command must be this one. Comparing selectionCommand alone would keep the mark after a change to
// another tool.
uint16_t selectionRule(Facts& f, int32_t command) {
  const bool enabled = f.firstLayerLive() && f.activeLoaded() && f.activePerm17() && f.listBit(17) &&
                       f.toolPermission(f.activeLayer(), command);
  const ToolTemplate* t = f.tool();
  return state(enabled, t != nullptr && t->toolCommand == 1284 && t->selectionCommand == command);
}
uint16_t mergeRule(Facts& f, int32_t) {
  return state(f.layers() > 0 && f.view() != nullptr && f.listBit(18) && f.listBit(17));
}
uint16_t bilevelRasterRule(Facts& f, int32_t) {
  return state(f.view() != nullptr && f.layers() > 0 && f.listBit(18) && f.baseRaster() != nullptr && f.listBit(17) &&
               Facts::bilevel(f.baseRaster()));
}
uint16_t rasterRule(Facts& f, int32_t) {
  return state(f.layers() > 0 && f.view() != nullptr && f.listBit(18) && f.baseRaster() != nullptr && f.listBit(17));
}
// Builds on rasterRule, which already demands the page list's bits 17 and 18, and adds bit 17 of
// the base raster's own permissions.
uint16_t cropRule(Facts& f, int32_t) {
  const ElsData* base = f.baseRaster();
  return state(rasterRule(f, 0) != 0 && base != nullptr && ((base->permissions >> 17) & 1u) != 0);
}
uint16_t rasterUndoRule(Facts& f, int32_t) {
  // The undo copy that the raster page utilities keep on the page.
  const auto* page = f.page() != nullptr && OBJ_GetClass(f.page()) == OBJCLASS_NODE ? static_cast<DasData*>(f.page())
                                                                                    : nullptr;
  return state(f.layers() > 0 && f.view() != nullptr && f.listBit(18) && page != nullptr && page->undoCopy != nullptr);
}
uint16_t box1Rule(Facts&, int32_t) { return state(true, COM_UI_IsButtonBox(1) != 0); }
uint16_t box2Rule(Facts&, int32_t) { return state(true, COM_UI_IsButtonBox(2) != 0); }
// These commands are enabled throughout, so a closed window can be opened again, and the check
// mark shows whether the window exists. An id that is not named here falls to the measurement
// window, so a new row for this rule needs a branch of its own.
uint16_t toolWindowRule(Facts&, int32_t command) {
  HWND w = command == IDM_OPTIONS_STATUSBAR ? COM_GetStatusWnd()
           : command == IDM_OPTIONS_DETAILWIN ? COM_GetDetailWnd()
           : command == IDM_OPTIONS_LINEPICK ? COM_GetLineWidthWnd()
           : command == IDM_OPTIONS_SYMBOLPALETTE ? COM_GetSymbolWnd()
                             : COM_GetMeasurementWnd();
  return state(true, w != nullptr);
}
uint16_t contentsRule(Facts&, int32_t) { return state(true, DLG_ContentsNotify(0, 0, 0, -9, 0) > 0); }
uint16_t windowsRule(Facts& f, int32_t) { return state(f.window() != nullptr); }
// The answer is passed on as the complete state. Its row is not masked, so the enable and check
// masks do not touch it, though the deny list and the off bits still come first.
uint16_t colourButtonRule(Facts&, int32_t command) { return COM_CheckColourButton(command); }

// Commands without a row in 1028-2048 log the missing case.
constexpr RuleRow kRules[] = {
    {1028, 1029, saveRule, true},        {1030, 1030, never, true},         {1031, 1032, printRule, true},
    {1033, 1033, always, true},          {1034, 1034, checkInRule, true},   {1039, 1040, always, true},
    {1041, 1041, checkOutRule, true},    {1042, 1042, mailRule, true},      {1044, 1044, never, true},
    {1045, 1046, ocrPartRule, true},     {1047, 1048, windowRule, true},    {1049, 1050, twainRule, true},
    {1051, 1051, ocrRule, true},         {1052, 1052, userRule, true},      {1053, 1053, addDocumentRule, true},
    {1054, 1054, printRule, true},       {1055, 1064, recentRule, true},    {1074, 1074, always, true},
    {1075, 1080, undoRule, true},        {1081, 1081, always, true},        {1082, 1082, copyDocumentRule, true},
    {1083, 1083, findRule, true},        {1124, 1124, always, true},        {1125, 1129, zoomRule, true},
    {1130, 1130, contentRule, true},     {1131, 1131, invertRule, true},    {1132, 1135, contentRule, true},
    {1136, 1136, refWindowRule, true},   {1137, 1137, annotationsRule, true}, {1138, 1140, layersRule, true},
    {1141, 1141, measureRule, true},     {1151, 1151, mirrorRule, true},    {1152, 1153, rasterViewRule, true},
    {1156, 1156, never, true},           {1157, 1157, contentRule, true},   {1158, 1158, layersRule, true},
    {1159, 1159, zoomCommandRule, true}, {1160, 1160, rasterViewRule, true}, {1161, 1161, rowColumnRule, true},
    {1162, 1164, windowRule, true},      {1165, 1167, displayModeRule, true}, {1168, 1169, snapRule, true},
    {1170, 1170, contentRule, true},     {1171, 1171, originalColourRule, true}, {1174, 1174, always, true},
    {1175, 1182, pageRule, true},        {1183, 1184, parentRule, true},    {1185, 1185, layersRule, true},
    {1186, 1193, parentRule, true},      {1194, 1194, pageAttributesRule, true}, {1195, 1195, fontRemapRule, true},
    {1196, 1197, always, true},          {1198, 1198, parentRule, true},    {1199, 1201, pageRule, true},
    {1204, 1204, always, true},          {1205, 1211, newLayerRule, true},  {1212, 1212, exportLayerRule, true},
    {1213, 1213, activeLayerRule, true}, {1214, 1214, displayLayerRule, true}, {1215, 1215, layerColourRule, true},
    {1216, 1216, reorderRule, true},     {1217, 1217, removeLayerRule, true}, {1218, 1218, alignRule, true},
    {1219, 1219, layerInfoRule, true},   {1220, 1220, activeLayerRule, true}, {1221, 1221, moveLayerRule, true},
    {1222, 1222, displayLayerRule, true}, {1223, 1223, activeLayerRule, true}, {1224, 1224, compareRule, true},
    {1225, 1227, always, true},          {1234, 1234, always, true},        {1235, 1246, drawingToolRule, true},
    {1248, 1249, drawingToolRule, true}, {1250, 1251, undoRule, true},      {1252, 1252, toolPrefsRule, true},
    {1253, 1254, drawingToolRule, true}, {1275, 1278, fillStyleRule, true}, {1281, 1281, fillStyleRule, true},
    {1284, 1284, always, true},          {1285, 1289, selectionRule, true}, {1293, 1294, selectionRule, true},
    {1297, 1301, selectionRule, true},   {1324, 1324, always, true},        {1325, 1325, mergeRule, true},
    {1326, 1327, bilevelRasterRule, true}, {1328, 1328, rasterRule, true},  {1329, 1329, cropRule, true},
    {1330, 1331, rasterRule, true},      {1332, 1332, rasterUndoRule, true}, {1333, 1333, rasterRule, true},
    {1334, 1334, bilevelRasterRule, true}, {1344, 1361, rasterRule, true},  {1374, 1374, always, true},
    {1375, 1375, box1Rule, true},        {1376, 1376, toolWindowRule, true}, {1377, 1377, box2Rule, true},
    {1379, 1382, always, true},          {1385, 1386, always, true},        {1387, 1387, toolWindowRule, true},
    {1394, 1394, always, true},          {1395, 1395, toolWindowRule, true}, {1399, 1399, always, true},
    {1400, 1400, contentsRule, true},    {1401, 1401, toolWindowRule, true}, {1409, 1409, always, true},
    {1410, 1410, toolWindowRule, true},  {1428, 1428, box1Rule, true},      {1444, 1444, always, true},
    {1445, 1449, windowsRule, true},     {1450, 1450, windowRule, true},    {1524, 1534, always, true},
    {1725, 1743, colourButtonRule, false},
};

// Runs at compile time through the assertion below. ruleOf returns the first row that matches, so
// with an overlap the later row would be silently ignored. Ranges may touch, as 1250-1251 and 1252
// do, and gaps are allowed.
constexpr bool rulesSorted() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (kRules[i].first > kRules[i].last) return false;
    if (i > 0 && kRules[i - 1].last >= kRules[i].first) return false;
  }
  return true;
}
static_assert(rulesSorted(), "rules sorted by id without overlaps");

const RuleRow* ruleOf(int32_t command) {
  for (const RuleRow& r : kRules)
    if (command >= r.first && command <= r.last) return &r;
  return nullptr;
}

// The low four bits are dropped first, as Windows uses them internally in system commands: 0xF012
// becomes 0xF010 and matches. The gap from 0xF0A0 to 0xF0F0 must be refused before the range
// 0xF060 to 0xF140 is tested, because it lies inside that range.
bool systemMenuCommand(int32_t command) {
  const int32_t base = command & ~0xF;
  if (base >= 0xF0A0 && base <= 0xF0F0) return false;
  return base == 0xF000 || base == 0xF010 || base == 0xF020 || base == 0xF030 || base == 0xF040 ||
         base == 0xF050 || (base >= 0xF060 && base <= 0xF140) || base == 0xF150;
}

// Mode 8 counts as off only when both the menu and the button bit are set, so an override made for
// menus alone does not affect it. A mode other than 1, 2 or 8 ignores the off bits.
bool offForMode(int32_t command, int32_t mode) {
  switch (mode) {
    case 1: return menuOff(command);
    case 2: return buttonOff(command);
    case 8: return menuOff(command) && buttonOff(command);
    default: return false;
  }
}

}  // namespace
}  // namespace tarvex::obj::commands

using namespace tarvex::obj::commands;

extern "C" {

// The tests run from the broadest to the command's own rule, and the first that decides returns.
// An override with flags 4 in mode 1 on command 1131 sets its menu-off bit and clears its enable
// bit. Testing it in mode 1 then gives 4 before any rule runs; in mode 2 the rule may answer 3,
// and the mask reduces that to 2.
TARVEX_API uint16_t TSL_TestCommand(void* window, int32_t command, int32_t mode) {
  // Has to precede the test for external ids: system commands start at 0xF000, far above 4096, and
  // would otherwise be looked up as external commands and come back as 0.
  if (systemMenuCommand(command)) return kEnabled;
  if (command > 4096) {
    uint16_t s = 0;
    return externalState(command, &s) ? s : 0;
  }
  if (CFG_IsPermitted(command) == 0) return kNotAvailable;
  // Stands before the cut at 2048 because ids up to 4096, and -1 and -2, can carry off bits as
  // well. Behind it, an id such as 3000 that is switched off would answer 0 instead of 4.
  if (offForMode(command, mode)) return kNotAvailable;
  if (command > 2048) return 0;
  // These ids have no rule and are decided by the enable mask alone. The mask tables do not hold
  // -1 and -2, and enabledByMask answers true for ids outside them, so those two are enabled
  // unless an earlier test refused.
  if ((command >= IDM_FILE && command <= IDM_FILE_WORKLIST) || command == -1 || command == -2) {
    return static_cast<uint16_t>(enabledByMask(command) ? kEnabled : 0);
  }
  const RuleRow* row = ruleOf(command);
  if (row == nullptr) {
    MSG_LogMsg_Named(-1, kMissingCase, command, 0, "cmdtest", __LINE__);
    return 0;
  }
  // Built only once a row is found, so the commands settled above cause no window or page lookups.
  Facts facts(window);
  uint16_t s = row->rule(facts, command);
  if (!row->masked) return s;
  // The masks can only take bits away: an enable bit that is set does not enable a command whose
  // rule refused. Each bit is handled separately, so a command disabled here keeps its check mark.
  if ((s & kEnabled) != 0 && !enabledByMask(command)) s = static_cast<uint16_t>(s & ~kEnabled);
  if ((s & kChecked) != 0 && !checkedByMask(command)) s = static_cast<uint16_t>(s & ~kChecked);
  return s;
}

// Asks for the active document window, since none is passed. The result is 1 for a command that is
// checked but disabled, and 0 for one that is denied or switched off in the given mode.
TARVEX_API int32_t TSL_IsCommandChecked(int32_t command, int32_t mode) {
  return (TSL_TestCommand(nullptr, command, mode) & kChecked) != 0 ? 1 : 0;
}

}  // extern "C"
