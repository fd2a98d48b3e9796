// Hotspots and annotation clicks: placing a hotspot group round the outline
// a shape tool drew (asking for its data when the settings say so), binding
// a hotspot to the selection, editing a hotspot's data, activating and
// highlighting hotspots, the click that opens or closes an annotation, the
// cursor over hotspots and annotations, and the filter in front of the
// hotspot tool.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex11.h"
#include "../core/tools_internal.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kPopup = 0x4;       // the data element's flag: show the text on activation
constexpr uint32_t kAskData = 0x1;     // the data element's flag: ask for the text when placed
constexpr uint32_t kPlacedFlags = 22;  // group flags of a placed hotspot
constexpr uint32_t kMasterGroupFlag = 0x20;  // group flag a copy placed on a layer loses
constexpr uint32_t kBoundFlags = 23;   // and of one bound to the selection
// Room for "HS", ten digits and the terminator, 13 characters in all.
constexpr int32_t kNameSize = 15;

// The hotspot settings of the tool preferences.
const ToolPrefs* hotspotSettings(void*) { return static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0)); }

const ViewEditPrefs* viewPrefs() { return static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }

// The hotspot data element of a group, or null.
HotspotDataElement* dataOf(GroupElement* group) {
  if (group == nullptr) return nullptr;
  // Looks at direct children only and returns the first undeleted match; data inside a nested
  // group is not found.
  for (ElementRecord* e = group->firstChild; e != nullptr; e = e->next)
    if (e->type == ELT_HOTSPOT_DATA && (e->flags & ELF_DELETED) == 0) return reinterpret_cast<HotspotDataElement*>(e);
  return nullptr;
}

// The data without its terminator, its length a true 16-bit value.
uint16_t dataLength(const HotspotDataElement* h) {
  if (h == nullptr || h->data == nullptr) return 0;
  // Works whether or not the stored length counts a terminator: "abc" with length 4 gives 3. The
  // limit of 0xFFFF keeps the cast from wrapping.
  return static_cast<uint16_t>(strnlen(h->data, std::min<uint32_t>(h->length, 0xFFFF)));
}

// The next name "HS" and ten digits of the layer's counter (never reused).
bool nextName(EdtDesc* desc, char* name, size_t size) {
  const long counter = desc->hotspotCounter;
  std::snprintf(name, size, "HS%010ld", counter);
  // A number is used up when the name is made, even if the dialog is cancelled afterwards. Counter
  // 7 gives HS0000000007 and leaves 8; at INT32_MAX the counter stops instead of overflowing.
  if (desc->hotspotCounter < INT32_MAX) ++desc->hotspotCounter;
  return true;
}

// Returns a copy from the RMM allocator, cut to 14 characters, or null without memory.
char* copyName(const char* name) {
  auto* out = static_cast<char*>(RMM_Alloc(kNameSize, 1));
  if (out != nullptr) std::snprintf(out, kNameSize, "%s", name);
  return out;
}

MplPoint displayPoint(const MplPoint& xwork, const MapRecord* map) {
  // Without a map the point stays (0, 0), so notifications can still be sent.
  MplPoint d{};
  if (map != nullptr) MPL_PT_XWORKtoDISP(&xwork, &d, map);
  return d;
}

void drawGroup(GuiRef* ref, void* window, void* layer, ElementRecord* e, DisplayBlock* d) {
  WindowDc dc(ref);
  RECT client{};
  // If any of these is missing the drawing is skipped; the element itself is already stored and is
  // not affected.
  if (dc.dc() == nullptr || d == nullptr || ref->window == nullptr || !GetClientRect(ref->window, &client)) return;
  DisplayBlock shown = *d;
  shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
  DrawTarget target{dc.dc(), nullptr};
  EEL_DrwObject(&target, window, layer, e, &shown);
}

// The hotspot under the pointer, highlighted for the press in progress.
struct Highlight {
  // One state for all windows, which is why the window of the press is kept and compared later.
  // The group is not owned here and may be deleted at any moment. A range of 0 means that no
  // tracking takes place.
  void* window = nullptr;
  int32_t range = 0;
  GroupElement* group = nullptr;
  void* layer = nullptr;
};

Highlight& highlight() {
  static Highlight h;
  return h;
}

// True when the group is still an undeleted element of the layer (the
// highlight of a press outlives whatever deletes elements meanwhile).
bool stillThere(void* layer, const GroupElement* group) {
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->root == nullptr || group == nullptr) return false;
  struct Find {
    // The search compares addresses and never reads through the wanted pointer, so it can be asked
    // about a group that has been freed.
    const ElementRecord* wanted;
    bool found;
  } find{&group->hdr, false};
  // The mask takes in selected, unselected, invisible and grouped elements, so that a group is not
  // reported as gone merely because of its state.
  EEL_EnumerateObject(nullptr, &desc->root->hdr,
                      EEM_ALL_DEPTHS | EEM_UNDELETED | EEM_SELECTED | EEM_UNSELECTED | EEM_INVISIBLE |
                          EEM_BOUND_GROUPS | EEM_HOTSPOT_GROUPS | EEM_MASTERS | EEM_BEFORE,
                      [](void*, ElementRecord* e, void* data, EnumState* state) -> int32_t {
                        auto* f = static_cast<Find*>(data);
                        if (e != nullptr && e == f->wanted) {
                          f->found = true;
                          if (state != nullptr) state->stop = 1;
                        }
                        return 0;
                      },
                      &find);
  return find.found;
}

bool isHotspotLayer(void* layer) {
  // The class is checked before the cast, because the kind field is read from layer data only.
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return false;
  const uint32_t kind = static_cast<ElsData*>(layer)->kind;
  return kind >= 2 && kind <= 8;
}

}  // namespace

// Shared by placing, binding and editing. The answer is passed back for the caller to judge: bit 0
// means that new text was taken over, bit 1 is what placing and binding need to go on.
int32_t editHotspotData(GuiRef* ref, HotspotDataElement* h, bool singleLine) {
  auto* buffer = static_cast<char*>(RMM_Calloc(DLG_TEXT_BUFFER_SIZE, 1));
  if (buffer == nullptr || h == nullptr) {
    // Both causes return 0, which callers read as neither changed nor confirmed; only the lack of
    // memory is logged.
    if (buffer == nullptr) MSG_LogMsg_Named(0, MSG_NO_MEMORY, 0, 0, "tools", __LINE__);
    RMM_Free(buffer);
    return 0;
  }
  if (h->data != nullptr) {
    // Never more than the stated length, the text's own end or what the
    // dialog takes.
    const size_t n = strnlen(h->data, std::min<size_t>(h->length, DLG_TEXT_BUFFER_SIZE - 2));
    std::memcpy(buffer, h->data, n);
    buffer[n] = '\0';
  }
  char caption[81] = "";
  MSG_LoadString(MSG_HOTSPOT_DATA, caption, sizeof caption);
  TextEntryRequest request{buffer, caption, 4, DLG_TEXT_BUFFER_SIZE - 2, singleLine ? 1 : 0};
  int32_t answer = DLG_AcquireText(ref, &request);
  // A negative number has its high bits set and could pass the callers' bit tests, so it is turned
  // into 0.
  if (answer < 0) answer = 0;
  buffer[DLG_TEXT_BUFFER_SIZE - 1] = '\0';
  // Answers 1 and 3 replace the data. Answer 2 leaves it untouched, yet lets a placement continue.
  if (answer != 4 && (answer & 1) != 0) {
    const size_t n = std::strlen(buffer);
    // The copy is made before the old text is freed, so a failed allocation leaves the hotspot
    // with its former data.
    if (auto* copy = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n + 1), 1)); copy != nullptr) {
      std::memcpy(copy, buffer, n + 1);
      EEL_SetObjectFlags(&h->hdr, 0x2020);
      RMM_Free(h->data);
      h->data = copy;
      // The stored length includes the terminator: "abc" is stored with 4. dataLength takes it off
      // again.
      h->length = static_cast<uint32_t>(n + 1);
    }
  }
  RMM_Free(buffer);
  return answer;
}

// Builds the whole group apart from the layer and appends it at the very end, so a failure or a
// cancelled dialog leaves the layer's elements as they were. The result is the group, owned by the
// layer, or null.
ElementRecord* placeHotspot(GuiRef* ref, void* layer, int32_t shape, const ElementRecord* outline, DisplayBlock* d) {
  void* window = windowObject(ref);
  EdtDesc* desc = descOf(layer);
  const MapRecord* map = mapOf(window, layer);
  if (desc == nullptr || desc->root == nullptr || outline == nullptr) return nullptr;
  auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (group == nullptr) return nullptr;
  EEL_SetGroupFlags(group, kPlacedFlags);
  // Recording is off while the parts are put into the group, so they leave no undo items of their
  // own. Each way out from here has to restore the saved value; fail does it for the early ones.
  const int32_t recording = desc->undoRecording;
  desc->undoRecording = 0;
  auto fail = [&]() -> ElementRecord* {
    EEL_DestroyObject(&group->hdr);
    desc->undoRecording = recording;
    return nullptr;
  };
  // The point reported to the application at the end: the first vertex, the centre, the icon's
  // position or the lower left of the symbol's MER.
  MplPoint anchor{};
  ElementRecord* made = nullptr;
  switch (shape) {
    case 3: case 9: case 97: case 100: {
      const auto* p = reinterpret_cast<const PolygonElement*>(outline);
      made = EEL_PutPolygon(group, p, nullptr);
      if (made != nullptr && p->points != nullptr && p->count > 0) anchor = p->points[0];
      break;
    }
    case 6: case 14: case 98: case 99: {
      const auto* e = reinterpret_cast<const EllipseElement*>(outline);
      made = EEL_PutEllipse(group, e, nullptr);
      anchor = e->centre;
      break;
    }
    case 2: case 102: {
      // The active symbol with its origin at the placement point (the
      // pointer kept in the template's scratch words).
      const ToolTemplate* t = templateOf(window);
      int32_t skipped = 0;
      ElementRecord* copy = t != nullptr && t->scratch != nullptr
                                ? copySymbol(window, layer, activeSymbolLayer(), &skipped)
                                : nullptr;
      // A null template or scratch also ends here, which makes the use of t->scratch below valid.
      if (copy == nullptr) break;
      if (copy->type == ELT_GROUP) reinterpret_cast<GroupElement*>(copy)->groupFlags &= ~kMasterGroupFlag;
      const auto* w = reinterpret_cast<const int32_t*>(t->scratch);
      // The two scratch words are applied as an x and y shift. The same memory serves as the text
      // buffer of the dimension tool, so they hold the pointer only until something else writes
      // there.
      EEL_MoveObject(DOC_GetView(window, layer), copy, w[0], w[1]);
      EEL_AppendObject(group, copy);
      made = copy;
      Mer m{};
      if (EEL_GetObjectMer(copy, &m, map) == 0) anchor = MplPoint{m.xmin, m.ymin};
      break;
    }
    case 24: case 101: {
      const auto* icon = reinterpret_cast<const IconElement*>(outline);
      made = EEL_PutIcon(group, icon, nullptr);
      anchor = icon->position;
      break;
    }
    default: break;
  }
  // Reached for an unknown shape code as well as for a part that could not be made.
  if (made == nullptr) {
    MSG_LogMsg_Named(0, MSG_HOTSPOT_LIST_FAILED, 0, 0, "tools", __LINE__);
    return fail();
  }
  Mer m{};
  // The group's rectangle starts with the shape, and the layer's root is later expanded by the
  // group's.
  if (EEL_GetObjectMer(made, &m, map) == 0) EEL_ExpandMer(&group->mer, &m);
  char name[kNameSize];
  nextName(desc, name, sizeof name);
  group->name = copyName(name);
  const ToolPrefs* settings = hotspotSettings(layer);
  // A template on the stack. EEL_PutHotspot makes the stored element from it, and the text the
  // dialog allocated for it has to be freed here.
  HotspotDataElement data{};
  data.hdr.type = ELT_HOTSPOT_DATA;
  data.extra = settings != nullptr ? static_cast<uint32_t>(settings->hotspot.dataPrompt) & kAskData : 0;
  if ((data.extra & kAskData) != 0) {
    const int32_t answer = editHotspotData(ref, &data, settings != nullptr && settings->hotspot.singleLineEdit != 0);
    // The text belongs to this function until the hotspot is put, so it is freed before giving up.
    if (answer == 4 || (answer & 2) == 0) {
      RMM_Free(data.data);
      return fail();
    }
  }
  ElementRecord* stored = EEL_PutHotspot(group, &data, nullptr);
  // Freed whether or not the hotspot was stored; what follows reads the stored element's own data.
  RMM_Free(data.data);
  // Recording must be on again before the undo item for the group is added.
  desc->undoRecording = recording;
  if (stored == nullptr) return fail();
  EEL_AppendObject(desc->root, &group->hdr);
  group->hdr.flags = (group->hdr.flags | ELF_NEW) & ~ELF_MODIFIED;
  EEL_ExpandMer(&desc->root->mer, &group->mer);
  // The group alone carries the undo item: one undo takes the hotspot away.
  EEL_AddUndoItem(layer, UNDO_CREATED, &group->hdr);
  desc->dirty = 1;
  drawGroup(ref, window, layer, &group->hdr, d);
  const MplPoint at = displayPoint(anchor, map);
  const auto* h = reinterpret_cast<const HotspotDataElement*>(stored);
  // Sent last, when the group is in the layer and drawn, so the application is told of a complete
  // hotspot.
  API_NotifyHotspotPlaced(window, layer, &at, group->name, h->data, dataLength(h));
  return &group->hdr;
}

// Returns 0 when done, but also when there is no layer data or the dialog was cancelled; -1 means
// no memory or no group. The name buffer is freed on each of these ways out.
int32_t bindHotspot(GuiRef* ref, void* layer, DisplayBlock*) {
  void* window = windowObject(ref);
  EdtDesc* desc = descOf(layer);
  const MapRecord* map = mapOf(window, layer);
  char* name = static_cast<char*>(RMM_Calloc(80, 1));
  if (name == nullptr) return -1;
  if (desc == nullptr || desc->root == nullptr) {
    RMM_Free(name);
    return 0;
  }
  const ToolPrefs* settings = hotspotSettings(layer);
  HotspotDataElement data{};
  data.hdr.type = ELT_HOTSPOT_DATA;
  data.extra = settings != nullptr ? static_cast<uint32_t>(settings->hotspot.dataPrompt) & kAskData : 0;
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  // The sum is taken in 64 bits: edges of 2000000000 and 2000000000 add up to 4000000000, beyond
  // 32 bits, while the half fits again. The centre is taken now, before the elements move into the
  // group.
  const MplPoint centre{sat32((int64_t{mer.xmin} + mer.xmax) / 2), sat32((int64_t{mer.ymin} + mer.ymax) / 2)};
  const MplPoint at = displayPoint(centre, map);
  nextName(desc, name, 80);
  // Asked before the group is made, so cancelling costs a name number but leaves the selection and
  // the layer alone.
  if ((data.extra & kAskData) != 0) {
    const int32_t answer = editHotspotData(ref, &data, settings != nullptr && settings->hotspot.singleLineEdit != 0);
    if (answer == 4 || (answer & 2) == 0) {
      RMM_Free(data.data);
      RMM_Free(name);
      return 0;
    }
  }
  GroupElement header{};
  header.hdr.type = ELT_GROUP;
  header.groupFlags = kBoundFlags;
  header.name = name;
  // Already puts the new group under the root, so the walk below can meet it; the callback
  // recognises it and leaves it in place.
  GroupElement* group = EEL_PutGroupHdr(desc->root, &header);
  if (group == nullptr) {
    RMM_Free(data.data);
    RMM_Free(name);
    return -1;
  }
  EEL_SetGroupFlags(group, kBoundFlags);
  group->hdr.flags = (group->hdr.flags | ELF_NEW) & ~ELF_MODIFIED;
  ElementRecord* stored = EEL_PutHotspot(group, &data, nullptr);
  RMM_Free(data.data);
  // The selected elements move into the group, each one call late so that
  // the walk never loses its place.
  EdtRelink relink{group, nullptr, nullptr, map};
  EEL_EnumerateObject(window, &desc->root->hdr, 29236, EDT_Callback_RelinkObject, &relink);
  void* view = DOC_GetView(window, layer);
  EEL_SelectObject(view != nullptr ? view : layer, &group->hdr);
  const auto* h = reinterpret_cast<const HotspotDataElement*>(stored);
  // If the data could not be stored the group still remains, and the application gets a null text
  // with length 0.
  API_NotifyHotspotPlaced(window, layer, &at, group->name, h != nullptr ? h->data : nullptr, dataLength(h));
  // Binding is not undoable, and the steps made before it can no longer be undone or redone
  // either.
  EEL_FlushUndoList(layer);
  EEL_FlushRedoList(layer);
  desc->dirty = 1;
  RMM_Free(name);
  return 0;
}

// The on value goes into the notification only; the frame call is the same both ways. Calls must
// therefore come in pairs, on and then off, for the same group.
void highlightHotspot(GuiRef* ref, void* layer, GroupElement* group, int32_t on) {
  void* window = windowObject(ref);
  const HotspotDataElement* h = dataOf(group);
  if (group == nullptr) return;
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  MplPoint centre{};
  EEL_GetObjectCenter(&group->hdr, &centre, map);
  const MplPoint at = displayPoint(centre, map);
  API_NotifyHotspotHighlighted(window, layer, &at, group->name, h != nullptr ? h->data : nullptr, dataLength(h), on);
  elementFrame(ref, layer, &group->hdr);
}

// The hotspot nearest the pointer over the page's layers within the range:
// highlighted alone, the former one switched off.
void trackHotspot(GuiRef* ref, void* window, const ToolEvent& e, bool shownOnly) {
  Highlight& hl = highlight();
  void* page = pageOf(window);
  GroupElement* best = nullptr;
  void* bestLayer = nullptr;
  int32_t bestDistance = -1;
  for (void* l = page != nullptr ? OBJ_GetFirstChild(page) : nullptr; l != nullptr; l = OBJ_GetNextSibling(l)) {
    if (!isHotspotLayer(l)) continue;
    if (shownOnly && TSL_GetViewProperty(window, l, VPROP_SHOWN) != 1) continue;
    ElementRecord* found = nullptr;
    const int32_t d = edt_NearestHotspotGroup(window, l, &e.point, &found, hl.range);
    if (d < 0 || found == nullptr) continue;
    // Strictly smaller, so on equal distances the earlier layer wins: 5, 3, 3 picks the second
    // layer.
    if (bestDistance < 0 || d < bestDistance) {
      best = reinterpret_cast<GroupElement*>(found);
      bestLayer = l;
      bestDistance = d;
    }
    // Nothing can be nearer than 0, so the remaining layers are not searched.
    if (d == 0) break;
  }
  // Must come before the former highlight is switched off, because that reads the group. A deleted
  // one is forgotten without a notification.
  if (hl.group != nullptr && !stillThere(hl.layer, hl.group)) hl.group = nullptr;
  // Movement within the same hotspot sends nothing again.
  if (best == hl.group) return;
  if (hl.group != nullptr) highlightHotspot(ref, hl.layer, hl.group, 0);
  hl.group = best;
  hl.layer = bestLayer;
  if (best != nullptr) highlightHotspot(ref, bestLayer, best, 1);
}

// Steps of the layer pass for the hotspot highlight: the range set at the
// press, tracking while dragging, the highlighted one activated at the
// release.
void layerPassHotspots(GuiRef* ref, void* window, const ToolEvent& e) {
  Highlight& hl = highlight();
  if (e.code == TEV_LEFT_DOWN) {
    const ViewEditPrefs* v = viewPrefs();
    // Each press starts afresh, without switching off anything left from an earlier one.
    hl = Highlight{};
    hl.window = window;
    hl.range = v != nullptr ? v->highlightHotspotRange : 0;
    if (hl.range != 0) trackHotspot(ref, window, e, true);
  } else if (e.code == TEV_LEFT_UP) {
    // The range of the press stays until the layers have seen the release
    // (a release that activated the highlighted hotspot activates nothing
    // else).
    if (hl.group != nullptr && hl.window == window && stillThere(hl.layer, hl.group)) {
      // Switched off before the activation, which may hold the program in a message box and calls
      // the application.
      highlightHotspot(ref, hl.layer, hl.group, 0);
      EDT_ActivateHotspot(window, hl.layer, hl.group);
    }
    hl.group = nullptr;
    hl.layer = nullptr;
  } else if (e.code == TEV_LEFT_DRAG && hl.range != 0 && hl.window == window) {
    trackHotspot(ref, window, e, true);
  }
}

// Returns 1 when the click is left for others, 0 when it is used up, and 2 when an annotation was
// opened or closed.
int32_t clickActivation(GuiRef* ref, void* layer, DisplayBlock* d) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  const MapRecord* map = mapOf(window, layer);
  if (t == nullptr || map == nullptr) return 1;
  ElementRecord* hit = nullptr;
  const int32_t kind = edt_NearestHotspotOrAnnotation(window, layer, &t->current, &hit);
  if (kind == 0 || hit == nullptr) return 1;
  // Without a display block both kinds count as shown.
  const bool hotspotsShown = d == nullptr || d->dspShowHotspots != 0;
  const bool annotationsShown = d == nullptr || d->dspShowAnnotations != 0;
  if (kind == 96) {
    // The hit is the data element, so its parent is the group to activate. With hotspots hidden
    // nothing is activated, yet the click is still used up.
    if (hotspotsShown) EDT_ActivateHotspot(window, layer, EEL_GetParent(hit));
    return 0;
  }
  auto* a = reinterpret_cast<AnnotationElement*>(hit);
  if (a->iconOnly != 0) {
    // An annotation that carries hotspot data sends it.
    if (hotspotsShown && a->note != nullptr) {
      const int32_t r = HOT_SendHotspotData(ref->window, a->note);
      if (r != 0) MSG_DispError_Named(0, r, static_cast<uint32_t>(r), 0, 0, "tools", __LINE__);
    }
    return 1;
  }
  if (!annotationsShown) return 1;
  if (d != nullptr && d->dspAnnotationMode == 1) {
    char buffer[DLG_TEXT_BUFFER_SIZE] = "";
    // The buffer starts zeroed and at most its size less 2 bytes are copied, so a long note is cut
    // and still terminated. The dialog works on this copy, never on the annotation's own text.
    if (a->note != nullptr) std::strncpy(buffer, a->note, DLG_TEXT_BUFFER_SIZE - 2);
    char caption[81] = "";
    MSG_LoadString(MSG_ANNOTATION_TEXT, caption, sizeof caption);
    TextEntryRequest request{buffer, caption, DLG_TEXT_KIND_READONLY, DLG_TEXT_BUFFER_SIZE - 2, 0};
    DLG_AcquireText(ref, &request);
    return 0;
  }
  const bool selected = (hit->flags & ELF_SELECTED) != 0 && t->toolCommand == IDM_GROUP;
  if (selected) {
    // Called before the change and again after it, so the selection marks are handled once for the
    // old size and once for the new.
    selectionFeedback(ref, layer);
    Mer sel{};
    EEL_GetSelectedObjectsMer(layer, &sel);
    invalidateXwork(ref, layer, sel);
  }
  Mer before{};
  // The open and the closed form cover different areas, so the old rectangle is invalidated before
  // the toggle and the new one after it.
  if (EEL_GetObjectMer(hit, &before, map) == 0) invalidateXwork(ref, layer, before);
  a->state ^= ANN_CLOSED;
  EGF_CalcAnnotnMer(hit, map);
  // The enclosing group's rectangle was made from the old size and has to follow.
  if (GroupElement* parent = EEL_GetParent(hit)) EEL_CalcGroupMer(map, parent);
  Mer after{};
  if (EEL_GetObjectMer(hit, &after, map) == 0) invalidateXwork(ref, layer, after);
  if (selected) {
    EDT_InitRotate(ref, layer);
    selectionFeedback(ref, layer);
  }
  if (hit->parent == nullptr && ref->window != nullptr) InvalidateRect(ref->window, nullptr, FALSE);
  setCursorState(ref, nullptr, 0);
  setCursorState(ref, nullptr, 0);
  return 2;
}

int32_t hoverFeedback(GuiRef* ref, void* layer, DisplayBlock* d) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return 1;
  ElementRecord* hit = nullptr;
  const int32_t kind = edt_NearestHotspotOrAnnotation(window, layer, &t->current, &hit);
  if (kind == 0 || hit == nullptr) return 1;
  const bool hotspotsShown = d == nullptr || d->dspShowHotspots != 0;
  const bool annotationsShown = d == nullptr || d->dspShowAnnotations != 0;
  // A cursor state already set by something else is not replaced.
  if (t->cursorState == 0) {
    if (kind == 11) {
      const auto* a = reinterpret_cast<const AnnotationElement*>(hit);
      if (a->iconOnly != 0) {
        if (hotspotsShown) setCursorState(ref, layer, a->iconSizeCode == 1 ? 18 : a->iconSizeCode == 2 ? 17 : 19);
      } else if (annotationsShown) {
        // Open here means that a click would open the text: the annotation is closed, or the
        // display mode is not 0 and so does not rely on its state.
        const bool open = (d != nullptr && d->dspAnnotationMode != 0) || (a->state & ANN_CLOSED) != 0;
        setCursorState(ref, nullptr, open ? 9 : 10);
      }
    } else if (hotspotsShown) {
      setCursorState(ref, layer, 21);
    }
  }
  const MapRecord* map = mapOf(window, layer);
  if (map != nullptr) {
    const MplPoint p = displayPoint(t->current, map);
    COM_StatusCursor(ref, p.x, p.y);
  }
  return 0;
}

// A result of 1 passes the event on to the hotspot tool, 0 keeps it. Sketch types outside 97 to
// 102 are passed on untouched.
int32_t hotspotFilter(GuiRef* ref, void* layer, const ToolEvent& e, DisplayBlock*) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return 1;
  const int32_t type = t->sketch.hdr.type;
  if (type < 97 || type > 102) return 1;
  if (e.code == TEV_MOVE) {
    if (!isHotspotLayer(layer)) return 0;
    const MapRecord* map = mapOf(window, layer);
    // The event point is in display coordinates while the search works in XWORK, so it is
    // converted first.
    if (map != nullptr) MPL_PT_DISPtoXWORK(&e.point, &t->current, map);
    if (edt_NearestOfType(window, layer, &t->current, ELT_HOTSPOT_DATA) != nullptr) {
      setCursorState(ref, layer, 22);
    } else if (EdtDesc* desc = descOf(layer); desc != nullptr) {
      const int32_t stored = desc->cursorState;
      // A 22 still stored comes from an earlier hotspot under the pointer and is reset; any other
      // state is set again as it was.
      if (stored == 22) {
        setCursorState(ref, layer, 0);
        setCursorState(ref, layer, 0);
      } else {
        setCursorState(ref, layer, stored);
      }
    }
    return 0;
  }
  if (e.code == TEV_LEFT_DOWN && t->clickGuard == 0 && layer != nullptr) {
    if (!isHotspotLayer(layer)) return 1;
    const MapRecord* map = mapOf(window, layer);
    if (map != nullptr) MPL_PT_DISPtoXWORK(&e.point, &t->current, map);
    auto* h = reinterpret_cast<HotspotDataElement*>(
        edt_NearestOfType(window, layer, &t->current, ELT_HOTSPOT_DATA));
    // With no hotspot data at the point the press goes to the tool, which can start an outline
    // there.
    if (h == nullptr) return 1;
    const ToolPrefs* settings = hotspotSettings(layer);
    // The layer counts as changed only if the dialog handed over new text. The press is used up
    // either way, so no outline is begun on top of the hotspot.
    if ((editHotspotData(ref, h, settings != nullptr && settings->hotspot.singleLineEdit != 0) & 1) != 0)
      if (EdtDesc* desc = descOf(layer)) desc->dirty = 1;
    return 0;
  }
  return 1;
}

int32_t hotspotRange() { return highlight().range; }

// Ends the range kept past the release, so hotspotRange reports 0 until another press sets it.
void endHotspotPress() { highlight().range = 0; }

// Forgets the highlight without a notification and without touching the group, which may no longer
// exist.
void resetHotspots() { highlight() = Highlight{}; }

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t EDT_ActivateHotspot(void* window, void* layer, GroupElement* group) {
  HotspotDataElement* h = dataOf(group);
  // Covers a null group too, since dataOf returns null for it. A group without hotspot data cannot
  // be activated.
  if (h == nullptr) return -1;
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  MplPoint centre{};
  EEL_GetObjectCenter(&group->hdr, &centre, map);
  const MplPoint at = displayPoint(centre, map);
  // The message box is modal, so the application is notified after the user has closed it.
  if ((h->extra & kPopup) != 0) MessageBox(nullptr, h->data != nullptr ? h->data : "", "HotspotPopup", MB_OK);
  API_NotifyHotspotActivated(window, layer, &at, group->name, h->data, dataLength(h));
  return 0;
}

TARVEX_API int32_t EDT_Callback_RelinkObject(void*, ElementRecord* element, void* data, EnumState* state) {
  auto* r = static_cast<EdtRelink*>(data);
  if (r == nullptr || r->group == nullptr) return 0;
  // The element seen on the previous call moves now.
  if (r->pending != nullptr) {
    // With elements A, B and C, the call for A notes A, the call for B moves A and notes B, and
    // the call for C moves B. A call with a null element still moves the one that is waiting.
    EEL_RemoveObject(r->pendingParent, r->pending);
    EEL_AppendObject(r->group, r->pending);
    Mer m{};
    // The new group starts without its members' extent and grows by each one moved in.
    if (EEL_GetObjectMer(r->pending, &m, r->map) == 0) EEL_ExpandMer(&r->group->mer, &m);
    r->pending = nullptr;
  }
  // The start group and the new group itself stay.
  if (element == nullptr || (state != nullptr && state->depth == 0) || element == &r->group->hdr) return 0;
  r->pending = element;
  // Noted together with the element, because the removal on a later call needs the parent it is
  // taken from.
  r->pendingParent = EEL_GetParent(element);
  return 0;
}

}  // extern "C"
