/* The tool parameter dialog: one modal dialog with a category list and one
 * page per drawing tool, over the system-wide tool defaults, a layer's
 * defaults or the attributes common to a selection. It chooses the pages a
 * request shows, opens on the page of the current tool, and runs OK (text
 * widths half their heights; defaults kept for the running system), Cancel
 * (the record restored), "&Speichern" (written to the preferences file) and
 * "Standard &laden". */
#include <cstdio>
#include <cstring>
#include <string>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "toolparms_state.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Same bit as the first row of kPages, so a selection of two or more kinds gets that page at the
// head of its list.
constexpr uint32_t kSeveralKinds = 0x80000000u;
// Capacity of the list dlg_BuildToolPageList fills without a bounds check, so kPages must not grow
// past 32 rows.
constexpr int kMaxPages = 32;
constexpr int kCategoryLabel = 2000;
constexpr int kSave = 2005;
constexpr int kLoadDefaults = 2004;
constexpr const char* kTemplate = "DLG_TOOLPARMS_DLG";
constexpr const char* kSource = "parmsdlg";

struct PageRow {
  uint32_t bit;
  uint32_t nameId;
  const char* templ;
  const char* icon;
  // Compared with the layer's tool type after that has been reduced to a multiple of 8, so rows
  // for types from 64 to 239 need a multiple of 8 here.
  uint32_t kind;
};

// The pages in the order they are listed.
constexpr PageRow kPages[] = {
    {0x80000000u, 592, "DLG_GLOBALPARMS_DLG", "GLOBAL_ICON", 253},
    {0x1, 593, "DLG_LINEPARMS_DLG", "LINE_ICON", 5},
    {0x2, 594, "DLG_ARCPARMS_DLG", "ARC_ICON", 4},
    {0x4, 595, "DLG_ARROWPARMS_DLG", "ARROW_ICON", 7},
    {0x8, 596, "DLG_BOXPARMS_DLG", "BOX_ICON", 3},
    {0x10, 597, "DLG_CIRCLEPARMS_DLG", "CIRCLE_ICON", 14},
    {0x20, 598, "DLG_ELLIPSEPARMS_DLG", "ELLIPSE_ICON", 6},
    {0x40, 599, "DLG_SKETCHPARMS_DLG", "SKETCH_ICON", 17},
    {0x80, 600, "DLG_POLYLINEPARMS_DLG", "POLYLINE_ICON", 8},
    {0x100, 601, "DLG_POLYGONPARMS_DLG", "POLYGON_ICON", 9},
    {0x200, 602, "DLG_HIGHLIGHTPENPARMS_DLG", "HIGHLIGHTER_ICON", 19},
    {0x400, 603, "DLG_HIGHLIGHTAREAPARMS_DLG", "HIGHLIGHTAREA_ICON", 80},
    {0x800, 604, "DLG_DIMENSIONPARMS_DLG", "DIMENSION_ICON", 13},
    {0x1000, 605, "DLG_TEXTPARMS_DLG", "TEXT_ICON", 10},
    {0x2000, 606, "DLG_ANNOPARMS_DLG", "ANNO_ICON", 11},
    {0x4000, 607, "DLG_SYMBOLPARMS_DLG", "SYMBOL_ICON", 2},
    {0x8000, 608, "DLG_HOTSPOTPARMS_DLG", "HOTSPOT_ICON", 96},
    {0x20000, 610, "DLG_ERASEPENPARMS_DLG", "ERASEPEN_ICON", 18},
    {0x40000, 611, "DLG_ERASEAREAPARMS_DLG", "ERASEAREA_ICON", 72},
    {0x100000, 612, "DLG_CUTCOPYPARMS_DLG", "CUTCOPY_ICON", 64},
    {0x80000, 613, "DLG_PASTEPARMS_DLG", "PASTE_ICON", 12},
};

const DlgControlText kButtonTexts[] = {
    {kCategoryLabel, 551}, {IDOK, 483}, {IDCANCEL, 484}, {kSave, 485}, {kLoadDefaults, 486}};

constexpr const char* kSessionProp = "tarvex.toolparms.session";

// Yields null before WM_INITDIALOG has stored the session and again once WM_NCDESTROY has removed
// it.
ToolparmsSession* sessionOf(HWND dialog) { return static_cast<ToolparmsSession*>(GetProp(dialog, kSessionProp)); }

// The context holds the record untyped; each opener must put a ToolPrefs there, because the
// session copies and restores it as one.
ToolPrefs* recordOf(const ToolPageContext& c) { return static_cast<ToolPrefs*>(c.attributes); }

// The template name doubles as the key by which the page operations tell the pages apart. Null
// means no page is shown, and callers then skip the page operation.
const char* shownTemplate(const ToolPageContext& c) {
  if (c.pages == nullptr || c.pageIndex < 0) return nullptr;
  return c.pages[c.pageIndex].templateName;
}

// The text widths are half the heights, in the heights' units.
void deriveTextWidths(ToolPrefs& r) {
  for (auto [height, width] : {std::pair{&r.text.height, &r.text.width},
                               std::pair{&r.annotation.height, &r.annotation.width},
                               std::pair{&r.dimension.height, &r.dimension.width}}) {
    // A height that is unassigned or differs within the selection has no single value to halve, so
    // its width stays as it was.
    if (height->unit == DLG_UNIT_UNASSIGNED || height->unit == DLG_UNIT_SEVERAL) continue;
    width->unit = height->unit;
    // A height of 12 gives a width of 6 in the same unit.
    width->value = height->value / 2;
  }
}

void setCaption(HWND dialog, const ToolPageContext& c) {
  if (c.pages == nullptr || c.pageIndex < 0) return;
  char name[81] = {}, format[81] = {}, caption[161] = {};
  MSG_LoadString(c.pages[c.pageIndex].nameId, name, sizeof name);
  if (c.kind == DLG_TOOLPAGE_OBJECTS) {
    // This text is used as a format with two strings, the page name and then the layer name; the
    // other two captions take the page name alone. Message texts must keep to that number and
    // order.
    MSG_LoadString(MSG_SELECTION_OPTIONS_IN, format, sizeof format);
    const auto* layerName = c.layer != nullptr ? tarvex::tslGet<PROP_NAME>(c.layer) : nullptr;
    std::snprintf(caption, sizeof caption, format, name, layerName != nullptr ? layerName : "");
  } else {
    MSG_LoadString(c.kind == DLG_TOOLPAGE_LAYER ? 335 : 334, format, sizeof format);
    std::snprintf(caption, sizeof caption, format, name);
  }
  SetWindowText(dialog, caption);
}

// Runs for each DLG_PAGE_SHOWN. The page's labels and lists are prepared before its values are
// shown, since a value can only be selected in a list that is already filled.
void pageShown(HWND dialog, ToolparmsSession& s) {
  for (const DlgControlText& t : kButtonTexts) dlg_SetControlText(dialog, t.id, t.msgid);
  const char* templ = shownTemplate(*s.context);
  if (templ != nullptr) {
    preparePage(dialog, *s.context, templ);
    showPageValues(dialog, s, templ);
  }
  setCaption(dialog, *s.context);
}

// Widths are derived before anything is stored, so the saved defaults and the caller's record
// agree. For a selection nothing is saved here; the caller gets the edited record and the change
// flag.
void confirm(HWND dialog, ToolPageContext& c) {
  ToolPrefs* r = recordOf(c);
  deriveTextWidths(*r);
  if (c.kind != DLG_TOOLPAGE_OBJECTS && (c.changes & DLG_TOOLPAGE_CHANGED) != 0) EEL_SaveDefaults(r, 0);
  EndDialog(dialog, IDOK);
}

// Pages edit the caller's record in place, so the whole record is copied back. Clearing the flags
// makes the opener return 0 and restart no tool. A file already written by save stays as written.
void cancel(HWND dialog, const ToolparmsSession& s) {
  ToolPageContext& c = *s.context;
  *recordOf(c) = s.backup;
  c.changes = 0;
  EndDialog(dialog, IDCANCEL);
}

// Leaves the dialog open. The saved flag is added to the others, so an earlier change mark
// survives for OK to act on.
void save(ToolPageContext& c) {
  if (c.kind == DLG_TOOLPAGE_OBJECTS) return;
  ToolPrefs* r = recordOf(c);
  deriveTextWidths(*r);
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  EEL_SaveDefaults(r, 1);
  SetCursor(old);
  c.changes |= DLG_TOOLPAGE_SAVED;
}

void loadDefaults(HWND dialog, ToolparmsSession& s) {
  ToolPageContext& c = *s.context;
  if (c.kind == DLG_TOOLPAGE_OBJECTS) return;
  // A local copy of the pointer is passed, so context.attributes keeps pointing at the caller's
  // record whatever the call stores in it.
  void* record = c.attributes;
  EEL_LoadDefaults(c.layer, &record, 1);
  if (const char* templ = shownTemplate(c)) showPageValues(dialog, s, templ);
  // Cleared after the values are shown, which also drops any flag raised while showing them. The
  // session's backup is untouched, so Cancel still returns to the record as it was at the start.
  c.changes = 0;
}

// Runs the dialog over the context; the page shown last stays in it.
void runDialog(HWND owner, ToolPageContext& context) {
  // The dialog is modal, so the context may live on the opener's stack. A result of -1 comes from
  // a failed creation or from the dialog procedure refusing a context without a record.
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), kTemplate, owner, DLG_ToolparmsProc, reinterpret_cast<LPARAM>(&context));
  if (result == -1)
    MSG_DispError_Named(0, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kTemplate), 0, kSource,
                        __LINE__);
}

// 0x801EFFFF covers every row of kPages; 0x1E0000 is the two erase pages, cut/copy and paste;
// 0x4000 is the symbol page alone.
uint32_t setByCommand(int32_t command) {
  if (command == IDM_TOOL_LDSYM) return 0x4000;
  if (command == IDM_TOOL_TOOLPREFS) return 0x801EFFFF;
  return 0x1E0000;
}

}  // namespace

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Every result contains 0x801E0000, the global page and the four editing pages; the low 16 bits
// vary. Kind 4 adds only the annotation page (0x2000), while kind 3 adds all but annotation and
// hotspot.
TARVEX_API uint32_t dlg_ToolPageSetByLayerKind(int32_t layerKind) {
  switch (layerKind) {
    case 3: return 0x801E5FFF;
    case 4: return 0x801E2000;
    case 6: return 0x801E80C7;
    case 7: return 0x801E5BFF;
    default: return 0x801EFFFF;
  }
}

// Maps the kinds in a selection to page bits; some kinds share a page, such as 0x80 and 0x10000000
// for circles. Lines and texts, 0x4001, give 0x1 and 0x1000 plus the several-kinds bit:
// 0x80001001. Unlisted bits are ignored, and a result of 0 leads to no dialog.
TARVEX_API uint32_t dlg_ToolPageSetBySelection(uint32_t kindBits) {
  static constexpr std::pair<uint32_t, uint32_t> kBits[] = {
      {0x1, 0x1},        {0x2, 0x2},         {0x4, 0x4},      {0x8, 0x80},       {0x10, 0x40},
      {0x20, 0x20000},   {0x40, 0x200},      {0x80, 0x10},    {0x10000000, 0x10}, {0x100, 0x20},
      {0x800000, 0x20},  {0x200, 0x8},       {0x4000000, 0x8}, {0x400, 0x100},    {0x8000000, 0x100},
      {0x800, 0x40000},  {0x1000, 0x400},    {0x2000, 0x80000}, {0x4000, 0x1000}, {0x8000, 0x2000}};
  uint32_t set = 0;
  int kinds = 0;
  for (const auto& [bit, page] : kBits) {
    if ((kindBits & bit) == 0) continue;
    set |= page;
    ++kinds;
  }
  if (kinds >= 2) set |= kSeveralKinds;
  return set;
}

// The caller owns the returned list and frees it with RMM_Free. On a null result, from a failed
// allocation or a set matching no row, pageIndex is left unwritten.
TARVEX_API PageEntry* dlg_BuildToolPageList(uint32_t set, int32_t kind, int32_t toolType, int32_t* pageIndex) {
  auto* list = static_cast<PageEntry*>(RMM_CallocName(kMaxPages, sizeof(PageEntry), kSource, __LINE__));
  if (list == nullptr) return nullptr;
  int n = 0;
  for (const PageRow& row : kPages) {
    if ((set & row.bit) == 0) continue;
    PageEntry& e = list[n++];
    // Objects get their own arrow template, and the page operations receive that name too, so they
    // must recognise both.
    e.templateName = row.bit == 0x4 && kind == DLG_TOOLPAGE_OBJECTS ? "DLG_ARROWPARMS_OBJECT_DLG" : row.templ;
    e.iconName = row.icon;
    e.nameId = row.nameId;
    e.hostWord1 = row.kind;
  }
  // An empty list becomes null, so callers need a single test before running the dialog.
  if (n == 0) {
    RMM_Free(list);
    return nullptr;
  }
  int32_t index = 0;
  if (kind == DLG_TOOLPAGE_LAYER) {
    // Types 65 to 239 carry a variant in their low three bits: 83 becomes 80 and finds the
    // highlight area page. Other types are compared unchanged, and one without a match opens the
    // first page.
    const int32_t reduced = toolType >= 65 && toolType <= 239 ? (toolType & 0xF8) : toolType;
    for (int i = 0; i < n; ++i)
      if (static_cast<int32_t>(list[i].hostWord1) == reduced) {
        index = i;
        break;
      }
  }
  if (pageIndex != nullptr) *pageIndex = index;
  return list;
}

// Works on a temporary record and map, both released here after the dialog. What the user changed
// lasts only through the saves made by confirm and save.
TARVEX_API int32_t DLG_GlobalToolparmsDialogBox(const GuiRef* owner, int32_t command) {
  ToolPageContext context{};
  context.kind = DLG_TOOLPAGE_GLOBAL;
  void* record = nullptr;
  if (EEL_LoadDefaults(nullptr, &record, 0) == -1 || record == nullptr) {
    if (record != nullptr) RMM_Free(record);
    return 0;
  }
  context.attributes = record;
  context.map = MPL_AllocMap();
  context.pages = dlg_BuildToolPageList(setByCommand(command), context.kind, 0, &context.pageIndex);
  if (context.pages != nullptr) runDialog(owner != nullptr ? owner->window : nullptr, context);
  if (context.pages != nullptr) RMM_Free(context.pages);
  RMM_Free(record);
  if (context.map != nullptr) MPL_FreeMap(context.map);
  // Only the changed flag counts; a save alone or a cancelled dialog returns 0.
  return (context.changes & DLG_TOOLPAGE_CHANGED) != 0 ? 1 : 0;
}

// Edits the layer's own defaults in place, so no record is freed here. Returns 1 only if a change
// was confirmed.
TARVEX_API int32_t DLG_LayerToolparmsDialogBox(const GuiRef* window, void* layer, int32_t command,
                                               DisplayBlock* display) {
  if (layer == nullptr) return 0;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->defaults == nullptr) return 0;
  void* docwin = window != nullptr ? COM_GetDocWinObject(window->window) : nullptr;
  int32_t inProgress = 0, toolType = 0, current = 0;
  // Without a document window or a readable tool state, zeros stand for no tool, so nothing blocks
  // the dialog and no tool is restarted.
  if (docwin == nullptr || edt_GetToolState(docwin, &inProgress, &toolType, &current) != 0)
    inProgress = toolType = current = 0;
  // Can only be 1 when a document window was found, which requires window to be non-null; that is
  // why window is used here without a test.
  if (inProgress == 1) {
    MessageBox(window->window, "Complete the drawn item before changing the options...", "Option inavailable",
               MB_ICONEXCLAMATION | MB_OK);
    return 0;
  }
  GuiRef ref = window != nullptr ? *window : GuiRef{};
  // The sketch tool is stopped while its settings may change and started again at the end. Any new
  // return between the two calls must start it too.
  EDT_KillSketchTool(&ref, layer);
  ToolPageContext context{};
  context.kind = DLG_TOOLPAGE_LAYER;
  context.attributes = desc->defaults;
  context.map = tarvex::docViewGet<VPROP_MAP>(docwin, layer);
  context.display = display;
  context.layer = layer;
  context.toolType = toolType;
  // Preferences from the edit menu show the four editing pages, the two tool option commands a set
  // chosen by layer kind, and any other command the symbol page.
  const uint32_t set = command == IDM_EDIT_PREFS                     ? 0x1E0000u
                       : command == IDM_TOOL_TOOLPREFS || command == IDM_OPTIONS_TOOLOPTS ? dlg_ToolPageSetByLayerKind(
                                                                  static_cast<int32_t>(TSL_GetProperty(layer, PROP_KIND)))
                                                            : 0x4000u;
  context.pages = dlg_BuildToolPageList(set, context.kind, toolType, &context.pageIndex);
  if (context.pages != nullptr) {
    runDialog(window != nullptr ? window->window : nullptr, context);
    RMM_Free(context.pages);
  }
  if (docwin != nullptr) {
    const std::pair<uint32_t, int32_t> kRestarts[] = {{DLG_TOOLPAGE_ERASE_SHAPE, 1251},
                                                      {DLG_TOOLPAGE_HOTSPOT_SHAPE, 1249},
                                                      {DLG_TOOLPAGE_HIGHLIGHT_SHAPE, 1254}};
    // Restarts a tool only if its shape changed and it was current before the dialog. SendMessage
    // waits, so both commands are handled before the sketch tool is started again.
    for (const auto& [flag, tool] : kRestarts)
      if ((context.changes & flag) != 0 && current == tool)
        for (int i = 0; i < 2; ++i) SendMessage(window->window, WM_COMMAND, static_cast<WPARAM>(tool), 0);
    if ((context.changes & DLG_TOOLPAGE_CUTCOPY_SHAPE) != 0 && (current == IDM_EDIT_CUT || current == IDM_EDIT_COPY))
      EDT_SelectTool(&ref, layer, current);
  }
  EDT_InitSketchTool(&ref, layer);
  return (context.changes & DLG_TOOLPAGE_CHANGED) != 0 ? 1 : 0;
}

// The caller owns parms, which is edited in place; a return of 1 tells it that the values are to
// be used.
TARVEX_API int32_t DLG_ObjectToolparmsDialogBox(const GuiRef* window, void* layer, void* parms,
                                                const uint32_t* kindBits, DisplayBlock* display) {
  if (parms == nullptr || kindBits == nullptr) return 0;
  void* docwin = window != nullptr ? COM_GetDocWinObject(window->window) : nullptr;
  ToolPageContext context{};
  context.kind = DLG_TOOLPAGE_OBJECTS;
  context.attributes = parms;
  context.map = layer != nullptr ? tarvex::docViewGet<VPROP_MAP>(docwin, layer) : nullptr;
  context.display = display;
  context.layer = layer;
  context.pages = dlg_BuildToolPageList(dlg_ToolPageSetBySelection(*kindBits), context.kind, 0, &context.pageIndex);
  if (context.pages == nullptr) return 0;
  runDialog(window != nullptr ? window->window : nullptr, context);
  RMM_Free(context.pages);
  if ((context.changes & DLG_TOOLPAGE_CHANGED) == 0) return 0;
  // Only marks the window for repainting, without erasing its background first.
  if (window != nullptr) InvalidateRect(window->window, nullptr, FALSE);
  return 1;
}

TARVEX_API INT_PTR DLG_ToolparmsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* context = reinterpret_cast<ToolPageContext*>(lParam);
    if (context == nullptr || context->attributes == nullptr) {
      EndDialog(dialog, -1);
      return TRUE;
    }
    dlg_ApplyDialogFont(dialog, nullptr);
    // Drops a session left by an earlier WM_INITDIALOG; deleting null does nothing.
    delete sessionOf(dialog);
    // The backup is copied here, before any page can touch the record.
    auto* s = new ToolparmsSession{context, *recordOf(*context), false, {}};
    SetProp(dialog, kSessionProp, s);
    context->changes = 0;
    if (context->kind == DLG_TOOLPAGE_OBJECTS) {
      EnableWindow(GetDlgItem(dialog, kSave), FALSE);
      EnableWindow(GetDlgItem(dialog, kLoadDefaults), FALSE);
    }
    // Must follow SetProp: a DLG_PAGE_SHOWN arriving during this call needs the session, and
    // without one it would be ignored.
    dlg_PagedDialogProc(dialog, message, wParam, lParam, context->pages, &context->pageIndex);
    return TRUE;
  }
  ToolparmsSession* s = sessionOf(dialog);
  // Windows sends some messages before WM_INITDIALOG; FALSE leaves them to the default handling.
  if (s == nullptr) return FALSE;
  ToolPageContext* c = s->context;
  switch (message) {
    case DLG_PAGE_SHOWN: pageShown(dialog, *s); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK: confirm(dialog, *c); return TRUE;
        case IDCANCEL: cancel(dialog, *s); return TRUE;
        case kSave: save(*c); return TRUE;
        case kLoadDefaults: loadDefaults(dialog, *s); return TRUE;
        default: break;
      }
      // The page sees the command before the paged dialog, which receives the page index by
      // address and may change it. A notification thus goes to the page that was showing when it
      // came.
      if (const char* templ = shownTemplate(*c)) pageCommand(dialog, *s, templ, id, code);
      return dlg_PagedDialogProc(dialog, message, wParam, lParam, c->pages, &c->pageIndex);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // For a scroll control lParam is its window handle, and the low word of wParam is the scroll
      // code.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (const char* templ = shownTemplate(*c)) pageScroll(dialog, *s, templ, id, LOWORD(wParam));
      return dlg_PagedDialogProc(dialog, message, wParam, lParam, c->pages, &c->pageIndex);
    }
    case WM_PAINT: {
      const INT_PTR r = dlg_PagedDialogProc(dialog, message, wParam, lParam, c->pages, &c->pageIndex);
      // Samples are drawn after the paged dialog has handled the paint, so its drawing does not
      // cover them.
      if (const char* templ = shownTemplate(*c)) paintPage(dialog, *s, templ);
      return r;
    }
    case WM_SETCURSOR: return dlg_HelpCursor();
    case WM_NCDESTROY:
      // The page is removed on WM_DESTROY (through the paged dialog); the
      // session goes last.
      RemoveProp(dialog, kSessionProp);
      // Frees only the session; the context, record and page list belong to the function that
      // opened the dialog.
      delete s;
      return FALSE;
    default: return dlg_PagedDialogProc(dialog, message, wParam, lParam, c->pages, &c->pageIndex);
  }
}

}  // extern "C"
