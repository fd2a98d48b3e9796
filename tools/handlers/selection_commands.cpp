// The commands on the selection of a window's edit layer: select all,
// deselect all, delete (telling subscribed automation clients which
// hotspots go), bind and unbind, edit the text of a text or annotation,
// edit the selection's attributes; and the status text that says how many
// elements are selected.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex_messages.h"
#include "../core/tools_internal.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kHotspotDeleted = 2502;

// The status tool text of each command.
int32_t statusText(int32_t command) {
  switch (command) {
    case IDM_GROUP_SELALL: return 288;
    case IDM_GROUP_DESELALL: return 289;
    case IDM_GROUP_BIND: return 281;
    case IDM_GROUP_UNBIND: return 282;
    case IDM_GROUP_DELETE: return 283;
    case IDM_GROUP_SVSYM: return 284;
    case IDM_GROUP_CHANGETEXT: return 285;
    case IDM_GROUP_ATTACHHOTSPOT: return 287;
    case IDM_GROUP_CHANGEATTRIB: return 286;
    default: return 0;
  }
}

// The name of a single selected element's kind, by its kind bit.
struct KindName {
  uint32_t bits;
  uint32_t message;
};
// The table is searched from the top and the first entry that shares a bit wins. Several bits may
// lead to the same message.
constexpr KindName kKindNames[] = {
    {0x1, 1497},       {0x2, 1504},        {0x4, 1503},      {0x8, 1509},       {0x10, 1517},
    {0x20, 1519},      {0x40, 1520},       {0x80, 1500},     {0x100, 1499},     {0x200, 1498},
    {0x400, 1510},     {0x800, 1521},      {0x1000, 1522},   {0x2000, 1511},    {0x4000, 1505},
    {0x8000, 1507},    {0x10000, 1508},    {0x20000, 1501},  {0x40000, 1512},   {0x80000, 1502},
    {0x400000, 1508},  {0x2000000, 1518},  {0x4000000, 1513}, {0x8000000, 1513}, {0x10000000, 1513},
};

// A result of 0 means that no entry matches; selectionCountText then shows the count instead of a
// name.
uint32_t kindName(uint32_t bits) {
  for (const KindName& k : kKindNames)
    if ((bits & k.bits) != 0) return k.message;
  return 0;
}

struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  EdtDesc* desc = nullptr;
  void* view = nullptr;
  const MapRecord* map = nullptr;
};

// The view and the map are not part of the test, so a command can run with either of them null.
// Code that needs one must check it itself, as noticeHotspotsDeleted does.
bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->desc = descOf(layer);
  c->view = DOC_GetView(c->window, layer);
  c->map = mapOf(c->window, layer);
  return c->t != nullptr && c->desc != nullptr && c->desc->root != nullptr;
}

void* target(const Context& c, void* layer) { return c.view != nullptr ? c.view : layer; }

// Feedback is on the screen while the window is in selection mode.
void toggleFeedback(GuiRef* ref, void* layer, const Context& c) {
  // Called in pairs round a change, once before and once after. toolCommand must not change
  // between the two calls, or one of them would be left out and the feedback would not match the
  // selection.
  if (c.t->toolCommand == IDM_GROUP) selectionFeedback(ref, layer);
}

void dirty(const Context& c) {
  if (c.t->measuring == 0) c.desc->dirty = 1;
}

// Selecting the tool again is avoided when it is already active; a refresh is enough then.
void backToSelect(GuiRef* ref, void* layer, const Context& c) {
  if (c.t->selectionCommand == IDM_GROUP_SELECT)
    COM_UI_Refresh(c.window);
  else
    EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
}

void selectAll(GuiRef* ref, void* layer, Context& c) {
  // The switch to selection mode comes first because toggleFeedback does nothing outside it.
  if (c.t->toolCommand != IDM_GROUP) EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
  const int32_t before = setCursorState(ref, layer, 20);
  COM_StatusToolInfo(288);
  toggleFeedback(ref, layer, c);
  EEL_SelectAll(target(c, layer));
  recomputeCentre(ref, layer);
  toggleFeedback(ref, layer, c);
  COM_UI_Refresh(c.window);
  selectionCountText(layer);
  setCursorState(ref, layer, before);
}

// Tells the automation clients that asked which hotspot groups a delete
// removes: the group's centre (display), its name and its hotspot data.
void noticeHotspotsDeleted(void* layer, const Context& c) {
  // Leaves early when no client has asked for this notice, which saves the search, or when there
  // is no view to search in.
  if (API_NotifyRequired(kHotspotDeleted) == 0 || c.view == nullptr) return;
  const FindCriteria groups[] = {{1, ELT_GROUP}, {10, 1}, {0, 0}};
  ElementRecord** list = EEL_FindObjectByCriteria(c.view, groups, nullptr, 29236);
  if (list == nullptr) return;
  // The list ends with a null pointer.
  for (ElementRecord** e = list; *e != nullptr; ++e) {
    auto* g = reinterpret_cast<GroupElement*>(*e);
    const HotspotDataElement* data = nullptr;
    // Only direct children are looked at, and the first hotspot data element is taken. A group
    // without one gives no notice.
    for (ElementRecord* child = g->firstChild; child != nullptr && data == nullptr; child = child->next)
      if (child->type == ELT_HOTSPOT_DATA) data = reinterpret_cast<const HotspotDataElement*>(child);
    if (data == nullptr) continue;
    MplPoint centre{};
    EEL_GetObjectCenter(*e, &centre, c.map);
    MplPoint disp{};
    // Without a map the centre cannot be converted, and the notice goes out with the position 0,
    // 0.
    if (c.map != nullptr) MPL_PT_XWORKtoDISP(&centre, &disp, c.map);
    // The data without its terminator; the length stays a true 16-bit value.
    const uint32_t length = data->data == nullptr ? 0 : strnlen(data->data, std::min<uint32_t>(data->length, 0xFFFF));
    // A missing name is sent as an empty string, while missing data are sent as a null pointer
    // with length 0. The cast loses nothing, since the length was limited to 0xFFFF above.
    API_NotifyHotspotDeleted(c.window, layer, &disp, g->name != nullptr ? g->name : "", data->data,
                             static_cast<uint16_t>(length));
  }
  RMM_Free(list);
}

void deleteSelection(GuiRef* ref, void* layer, Context& c) {
  if (EEL_ObjectsSelected(layer) == 0) return;
  COM_StatusToolInfo(283);
  const int32_t before = setCursorState(ref, layer, 20);
  toggleFeedback(ref, layer, c);
  // The notice reads the names and data of the hotspot groups, so it must go out before they are
  // deleted.
  noticeHotspotsDeleted(layer, c);
  Mer mer{};
  // The selection's extent has to be read while the elements are still selected. It is needed
  // after the deletion to repaint the area they covered.
  EEL_GetSelectedObjectsMer(layer, &mer);
  EEL_DeleteSelectedObjects(target(c, layer));
  invalidateXwork(ref, layer, mer);
  // While measuring is set, neither the root group's extent nor the dirty flag is updated.
  if (c.t->measuring == 0) {
    EEL_CalcGroupMer(c.map, c.desc->root);
    c.desc->dirty = 1;
  }
  setCursorState(ref, layer, before);
  backToSelect(ref, layer, c);
  COM_UpdateReferenceWindow();
}

void bindOrUnbind(GuiRef* ref, void* layer, Context& c, bool bind) {
  COM_StatusToolInfo(static_cast<uint32_t>(statusText(bind ? IDM_GROUP_BIND : IDM_GROUP_UNBIND)));
  const int32_t before = setCursorState(ref, layer, 20);
  toggleFeedback(ref, layer, c);
  if (bind)
    EEL_BindSelectedObjects(target(c, layer), 7, "**INTERNAL**");
  else
    EEL_UnbindSelectedObjects(target(c, layer));
  toggleFeedback(ref, layer, c);
  COM_UI_Refresh(c.window);
  selectionCountText(layer);
  setCursorState(ref, layer, before);
  dirty(c);
}

void editText(GuiRef* ref, void* layer, Context& c) {
  // Nothing is edited while measuring is set or without a view. That is why the dirty flag is set
  // directly further down, without the test in dirty().
  if (c.t->measuring != 0 || c.view == nullptr) return;
  COM_StatusToolInfo(285);
  // The selected texts, annotations and hotspots; the first is edited.
  const FindCriteria kinds[] = {{15, 0x4000 | 0x8000 | 0x10000 | 0x400000}, {0, 0}};
  ElementRecord** list = EEL_FindObjectByCriteria(c.view, kinds, nullptr, EEM_ALL_DEPTHS | EEM_UNDELETED |
                                                                                EEM_SELECTED | EEM_BOUND_GROUPS |
                                                                                EEM_HOTSPOT_GROUPS | EEM_MASTERS);
  ElementRecord* e = nullptr;
  if (list != nullptr)
    for (ElementRecord** p = list; *p != nullptr && e == nullptr; ++p)
      if ((*p)->type == ELT_TEXT || (*p)->type == ELT_ANNOTATION || (*p)->type == ELT_HOTSPOT_DATA) e = *p;
  if (e == nullptr) {
    RMM_Free(list);
    return;
  }
  // Kept from before the edit, because the area that the old text covered must be repainted even
  // if the new text is smaller or the element goes away.
  Mer before{};
  EEL_GetObjectMer(e, &before, c.map);
  toggleFeedback(ref, layer, c);
  bool changed = false, removed = false;
  // Points at the element's own string pointer, not at the string, so after the edit it gives the
  // current text even if the string was replaced. It stays null for hotspot data and for an
  // annotation with iconOnly set; answer is then 0 and the pointer is not followed.
  char** text = nullptr;
  if (e->type == ELT_TEXT) text = &reinterpret_cast<TextElement*>(e)->text;
  // An annotation that carries hotspot data is edited as a hotspot.
  if (e->type == ELT_ANNOTATION && reinterpret_cast<AnnotationElement*>(e)->iconOnly == 0)
    text = &reinterpret_cast<AnnotationElement*>(e)->note;
  const int32_t answer = text != nullptr ? editTextElement(ref, e) : 0;
  if (e->type == ELT_HOTSPOT_DATA) {
    const auto* settings = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
    const int32_t edited = editHotspotData(ref, reinterpret_cast<HotspotDataElement*>(e),
                                           settings != nullptr && settings->hotspot.singleLineEdit != 0);
    // An answer with its lowest bit set counts as a change.
    changed = edited != 4 && (edited & 1) != 0;
  } else if (answer != 4 && (answer & 1) != 0 && *text != nullptr) {
    changed = true;
    // A text that was edited down to nothing is removed instead of being kept as an empty element.
    if ((*text)[0] != '\0') {
      EEL_SetObjectFlags(e, 0x2020);
    } else {
      // The element is taken out of its parent before it is destroyed, so the group does not keep
      // a pointer to it. After that e must not be used, which is what removed guards against
      // below.
      EEL_RemoveObject(EEL_GetParent(e), e);
      EEL_DestroyObject(e);
      removed = true;
    }
  }
  // Hotspot data are edited with the hotspot tool.
  if (changed) {
    // The element's extent is worked out before that of the root group, which encloses it.
    if (!removed) EEL_CalcObjectMer(c.map, e);
    EEL_CalcObjectMer(c.map, &c.desc->root->hdr);
    invalidateXwork(ref, layer, before);
    // The new area is repainted as well as the old one, since the text may have grown. A destroyed
    // element has no new area.
    if (!removed) {
      Mer after{};
      EEL_GetObjectMer(e, &after, c.map);
      invalidateXwork(ref, layer, after);
    }
    c.desc->dirty = 1;
  }
  // Runs whether or not the text changed, as the counterpart of the call made before the edit.
  toggleFeedback(ref, layer, c);
  EDT_SetStatusMsg(ref);
  RMM_Free(list);
  COM_UpdateReferenceWindow();
}

void attributes(GuiRef* ref, void* layer, Context& c, DisplayBlock* display) {
  COM_StatusToolInfo(286);
  EEL_FlushUndoList(layer);
  EEL_FlushRedoList(layer);
  const uint32_t kinds = EEL_EvaluateSelectedObjects(layer, 1);
  ToolPrefs parms{};
  // The dialog starts from the values of the present selection and edits this local copy. They are
  // written back only if it answers 1, so any other answer leaves the elements as they are.
  EEL_GetSelectedObjectsParms(layer, &parms);
  if (DLG_ObjectToolparmsDialogBox(ref, layer, &parms, &kinds, display) == 1) {
    // The feedback is toggled after the dialog has closed, so a cancelled dialog needs no second
    // call to balance it.
    toggleFeedback(ref, layer, c);
    EEL_SetSelectedObjectsParms(target(c, layer), &parms);
    recomputeCentre(ref, layer);
    toggleFeedback(ref, layer, c);
    dirty(c);
  }
  EDT_SetStatusMsg(ref);
  COM_UpdateReferenceWindow();
}

}  // namespace

void selectionCountText(void* layer) {
  const int32_t n = EEL_CountSelectedObjects(layer);
  char text[81] = "";
  char format[81] = "";
  // A single element is named by its kind. If the kind has no name, the code falls through to the
  // count text, which then shows 1.
  if (n == 1) {
    const uint32_t id = kindName(EEL_EvaluateSelectedObjects(layer, 0));
    if (id != 0) {
      char name[21] = "";
      MSG_LoadString(id, name, sizeof name);
      MSG_LoadString(MSG_SELECTED_ONE, format, sizeof format);
      std::string s = format;
      // The placeholder is replaced by hand, so the loaded message is never used as a printf
      // format and other percent signs in it do no harm. A message without the placeholder is
      // shown unchanged, and text beyond 80 characters is cut off.
      if (const size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, name);
      std::snprintf(text, sizeof text, "%s", s.c_str());
      COM_StatusMsg(text);
      return;
    }
  }
  MSG_LoadString(MSG_SELECTED_COUNT, format, sizeof format);
  std::string s = format;
  // Only the first placeholder is replaced: with n 3, a message such as "%ld selected" would
  // become "3 selected".
  if (const size_t at = s.find("%ld"); at != std::string::npos) s.replace(at, 3, std::to_string(n));
  std::snprintf(text, sizeof text, "%s", s.c_str());
  COM_StatusMsg(text);
}

// Returns 1 for an unknown command or when the window's context cannot be found. A result of 0
// says that the command was recognised, not that it changed something: deleting with an empty
// selection also gives 0, and so does a failed symbol save.
int32_t selectionCommand(GuiRef* ref, void* layer, int32_t command, DisplayBlock* display) {
  Context c;
  if (!context(ref, layer, &c)) return 1;
  switch (command) {
    case IDM_GROUP_SELALL: selectAll(ref, layer, c); break;
    case IDM_GROUP_DESELALL: EDT_DeselectAll(ref, layer); break;
    case IDM_GROUP_DELETE: deleteSelection(ref, layer, c); break;
    case IDM_GROUP_BIND: bindOrUnbind(ref, layer, c, true); break;
    case IDM_GROUP_UNBIND: bindOrUnbind(ref, layer, c, false); break;
    case IDM_GROUP_SVSYM:
      COM_StatusToolInfo(284);
      if (saveSelectionAsSymbol(ref, layer) != 0)
        MSG_DispError_Named(-1, MSG_SYMBOL_SAVE_FAILED, MSG_SYMBOL_SAVE_FAILED, 0, 0, "selection_commands", __LINE__);
      EDT_SetStatusMsg(ref);
      break;
    case IDM_GROUP_CHANGETEXT: editText(ref, layer, c); break;
    case IDM_GROUP_CHANGEATTRIB: attributes(ref, layer, c, display); break;
    case IDM_GROUP_ATTACHHOTSPOT: {
      COM_StatusToolInfo(287);
      // The cursor state and the feedback are bracketed round the binding as in bindOrUnbind, but
      // the centre is worked out anew before the feedback is drawn again.
      const int32_t before = setCursorState(ref, layer, 20);
      toggleFeedback(ref, layer, c);
      bindHotspot(ref, layer, display);
      recomputeCentre(ref, layer);
      toggleFeedback(ref, layer, c);
      COM_UI_Refresh(c.window);
      selectionCountText(layer);
      setCursorState(ref, layer, before);
      dirty(c);
      break;
    }
    default: return 1;
  }
  return 0;
}

}  // namespace tarvex::edt

extern "C" {

TARVEX_API void edt_SelectionCountText(void* layer) { tarvex::edt::selectionCountText(layer); }

}  // extern "C"
