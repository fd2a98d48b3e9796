/* Questions about a layer's elements: which match a list of criteria, how
 * many there are (all, top level, selected, children of a group), whether
 * any are present or selected, which kinds the selection holds, and a dump
 * of the tree to the log for diagnosis. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../core/walk.h"
#include "edit.h"
#include "tarvex02.h"
#include "tarvex09.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Runs small callbacks over the element tree, with a mask that decides which elements a walk
// reports. A find carries its criteria, growing result array and hit counter in one FindState
// through the whole walk, including the contents of formatted text. Lists that ask only about a
// point take a shorter path that must give the same answer as the full match. Counting and kind
// queries use the same walk with a number as their state, while the presence tests look straight
// at the root's children.
constexpr int32_t kGrowBy = 10;
// A criteria list is read up to this many pairs (an unterminated list ends
// there).
constexpr int32_t kMaxCriteria = 256;

// The value is the caller's pointer itself, so the string must stay alive until the find returns.
const char* criterionString(intptr_t value) { return reinterpret_cast<const char*>(value); }

// Gives the element's own string, not a copy. Null means either another class or a text element
// that has no string, and callers that care tell the two apart by type.
const char* textOf(ElementRecord* e) {
  switch (typeClass(e->type)) {
    case ELC_TEXT: return reinterpret_cast<TextElement*>(e)->text;
    case ELC_ANNOTATION: return reinterpret_cast<AnnotationElement*>(e)->note;
    default: return nullptr;
  }
}

// Looks up whichever key is asked for, not just points. The first match wins, the search ends at
// key 0 or at the limit, and out is left untouched when the key is absent.
bool findPoint(const FindCriteria* c, int32_t upto, int32_t key, intptr_t& out) {
  for (int32_t i = 0; i < upto && c[i].key != 0; ++i)
    if (c[i].key == key) {
      out = c[i].value;
      return true;
    }
  return false;
}

// The MER tested for a point: a hotspot data element takes its group's.
// Elements whose MER does not depend on the view are read in place; the
// others (groups, annotations, icons, formatted text) work theirs out.
bool merForPoint(ElementRecord* e, Mer& m, const MapRecord* map) {
  // Starts empty, so a lookup that fails does not leave stray bounds behind.
  setMerEmpty(&m);
  const int32_t cls = classOf(e);
  if (cls == ELC_HOTSPOT_DATA) {
    GroupElement* parent = EEL_GetParent(e);
    // Hotspot data without a parent has no area to test, so it cannot match a point.
    return parent != nullptr && EEL_GetObjectMer(&parent->hdr, &m, map) == 0;
  }
  if (cls == ELC_GROUP || cls == ELC_ANNOTATION || cls == ELC_ICON || cls == ELC_FORMATTED_TEXT ||
      e->type == ELT_NONE)
    return EEL_GetObjectMer(e, &m, map) == 0;
  const Mer* stored = merInPlace(e);
  if (stored == nullptr) return false;
  m = *stored;
  return true;
}

// Every criterion must hold, so the first that fails ends the test, and an empty list matches any
// element. Criteria are tried in list order, which matters for keys 16 and 17 because they share a
// counter.
bool passes(ElementRecord* e, FindState& fs, int32_t& containsHits) {
  const FindCriteria* c = fs.criteria;
  for (int32_t i = 0; i < kMaxCriteria && c[i].key != 0; ++i) {
    const intptr_t v = c[i].value;
    switch (c[i].key) {
      case 1:
        // ELT_ANY lets each type through; another value must equal the type exactly.
        if (!(e->type == v || v == ELT_ANY)) return false;
        break;
      case 2: {
        const GroupElement* g = asGroup(e);
        // The name must match in full, case included. A group without a name and a criterion
        // without a string both fail.
        if (g == nullptr || e->type != ELT_GROUP || v == 0 || g->name == nullptr ||
            std::strcmp(g->name, criterionString(v)) != 0)
          return false;
        break;
      }
      case 3:
      case 4:
      case 5:
      case 6:
      case 11:
      case 12:
      // These keys test nothing by themselves. Keys 4 and 5 steer the search, key 6 is the x that
      // key 7 needs, and 11 to 13 are three sides of the rectangle that key 14 completes.
      case 13: break;
      case 7: {
        intptr_t x = 0;
        // The x is looked up in the whole list, so key 6 may stand before or after key 7; without
        // it the criterion fails.
        if (!findPoint(c, kMaxCriteria, 6, x)) return false;
        Mer m;
        if (!merForPoint(e, m, fs.map)) return false;
        // Inside the MER, its ends included (a point past the 32-bit range
        // is inside nothing).
        if (merEmpty(&m) || x < m.xmin || x > m.xmax || v < m.ymin || v > m.ymax) return false;
        break;
      }
      case 8:
        if (e->type != ELT_TEXT && e->type != ELT_ANNOTATION && e->type != ELT_HOTSPOT_DATA) return false;
        break;
      case 9: {
        if (v == 0) return false;
        const char* s = nullptr;
        std::string hotspot;
        if (e->type == ELT_HOTSPOT_DATA) {
          auto* h = reinterpret_cast<HotspotDataElement*>(e);
          // The data is bounded by its stored length and need not end in a zero, so it is copied
          // into a string that supplies one. That string is declared outside the branch to outlive
          // the comparison.
          if (h->data != nullptr) hotspot.assign(h->data, strnlen(h->data, h->length));
          s = hotspot.c_str();
        } else {
          s = textOf(e);
          // A text or annotation with no string counts as empty text and so matches a search for
          // "".
          if (s == nullptr && (e->type == ELT_TEXT || e->type == ELT_ANNOTATION)) s = "";
        }
        if (s == nullptr || std::strcmp(s, criterionString(v)) != 0) return false;
        break;
      }
      case 10: {
        const GroupElement* g = asGroup(e);
        if (g == nullptr || e->type != ELT_GROUP || (g->groupFlags & GRF_HOT) == 0) return false;
        break;
      }
      case 14: {
        intptr_t x0 = 0, x1 = 0, y0 = 0;
        // Key 14 holds the last side and does the test, so the other three must be in the list, in
        // any order.
        if (!findPoint(c, kMaxCriteria, 11, x0) || !findPoint(c, kMaxCriteria, 12, x1) ||
            !findPoint(c, kMaxCriteria, 13, y0))
          return false;
        MplRect d{};
        // This rectangle is compared in display coordinates, unlike the point of keys 6 and 7.
        // Touching the element's MER is enough; it need not be enclosed.
        if (EEL_GetObjectMerInDSP(e, &d, fs.map) != 0) return false;
        const MplRect r{static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                        static_cast<int32_t>(v)};
        if (MPL_RectsIntersect(&r, &d) == 0) return false;
        break;
      }
      case 15:
        // One shared bit suffices: a value of 0x81 accepts both lines (0x1) and circles (0x80).
        if ((eel_KindBits(e) & static_cast<uint32_t>(v)) == 0) return false;
        break;
      case 16: {
        const char* s = (e->type == ELT_TEXT || e->type == ELT_ANNOTATION) ? textOf(e) : nullptr;
        if (s == nullptr || v == 0 || std::strstr(s, criterionString(v)) == nullptr) return false;
        // Counted as soon as the text contains the string, even if a later criterion then rejects
        // the element.
        ++containsHits;
        break;
      }
      case 17:
        // Picks the nth hit of key 16, so it must come after that key in the list. With a value of
        // 3, the first two texts that contain the string are refused at counts 1 and 2, the third
        // passes, and the fourth fails at 4. Zero accepts any count.
        if (v != 0 && v != containsHits) return false;
        break;
      // An unknown key makes each element that reaches it fail, rather than being ignored.
      default: return false;
    }
  }
  return true;
}

// Only the presence of the key counts: key 4 or 5 with a value of 0 is still switched on.
bool hasKey(const FindCriteria* c, int32_t key) {
  intptr_t v = 0;
  return findPoint(c, kMaxCriteria, key, v);
}

bool append(FindState& fs, ElementRecord* e) {
  // Keeps room for the new entry and the closing null. The first element gets a capacity of 10,
  // the tenth raises it to 20 and the twentieth to 40.
  if (fs.count + 1 >= fs.capacity) {
    // Doubling keeps a find of many elements linear.
    if (fs.capacity > 0x3FFFFFFF) return false;
    const int32_t capacity = std::max(fs.capacity + kGrowBy, fs.capacity * 2);
    auto* grown = static_cast<ElementRecord**>(
        RMM_ReAlloc(fs.found, static_cast<uint32_t>(capacity), sizeof(ElementRecord*)));
    // The state keeps its old array, count and capacity, so the elements found so far stay listed.
    if (grown == nullptr) return false;
    fs.found = grown;
    fs.capacity = capacity;
  }
  fs.found[fs.count++] = e;
  // Rewritten after each addition, so the list is closed at whatever point the walk stops.
  fs.found[fs.count] = nullptr;
  return true;
}

// The criteria of a formatted-text element's own coordinates.
std::vector<FindCriteria> translatedCriteria(const FindCriteria* c, const FormattedTextElement* f,
                                             const MapRecord* map) {
  std::vector<FindCriteria> out;
  // Keys 11 to 14 are in display units, so the placement is brought into those units before it is
  // subtracted from them.
  const double px = MPL_SC_WORKtoDISP(MPL_ORD_XWORKtoWORK(f->placement.x), map);
  const double py = MPL_SC_WORKtoDISP(MPL_ORD_XWORKtoWORK(f->placement.y), map);
  for (int32_t i = 0; i < kMaxCriteria && c[i].key != 0; ++i) {
    FindCriteria k = c[i];
    if (k.key == 6) {
      // Undoes the placement: the offset is taken off first, then the scale is divided out. With
      // the text placed at 100 with a scale of 2, an x of 300 becomes (300 - 100) / 2 = 100 in the
      // text's own coordinates.
      double x = static_cast<double>(k.value) - f->placement.x;
      if (f->placement.scaleX != 1.0f) x /= f->placement.scaleX;
      k.value = satd(x);
    } else if (k.key == 7) {
      double y = static_cast<double>(k.value) - f->placement.y;
      if (f->placement.scaleY != 1.0f) y /= f->placement.scaleY;
      k.value = satd(y);
    } else if (k.key == 11 || k.key == 12) {
      k.value = satd(static_cast<double>(k.value) - px);
    } else if (k.key == 13 || k.key == 14) {
      k.value = satd(static_cast<double>(k.value) - py);
    }
    // Other keys pass through unchanged, string pointers included, so the strings are still the
    // caller's.
    out.push_back(k);
  }
  // The loop stops before the terminator, or at the limit, so the new list needs one of its own.
  out.push_back(FindCriteria{0, 0});
  return out;
}

GroupElement* rootOf(void* layer) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  return desc != nullptr ? desc->root : nullptr;
}

// A list of criteria that asks only whether a point lies in an element's
// MER (keys 6 and 7 beside keys that test nothing) is answered by a walk
// with the test inlined: elements whose MER is kept in their record are
// tested there, in integers; every other element goes through the full
// match, so the answer is the same.
struct PointQuery {
  // Several key 7 values must all lie inside one MER, which holds exactly when the least and the
  // greatest do. For 5 and 9 it is enough that ymin is at most 5 and ymax at least 9.
  intptr_t x = 0;
  intptr_t yLow = 0;   // the least of the key 7 values
  intptr_t yHigh = 0;  // the greatest
  bool stopAtFirst = false;
};

// Answers true only if each key is one the short walk can honour. A new key in passes that tests
// something must stay out of the accepted cases, or the short walk would ignore it. On false the
// query may be half filled and must not be used.
bool pointQuery(const FindCriteria* c, PointQuery& q) {
  bool haveY = false;
  for (int32_t i = 0; i < kMaxCriteria && c[i].key != 0; ++i) {
    const intptr_t v = c[i].value;
    switch (c[i].key) {
      case 3:
      case 4:
      case 6:
      case 11:
      case 12:
      case 13: break;
      case 5: q.stopAtFirst = true; break;
      case 7:
        q.yLow = haveY ? std::min(q.yLow, v) : v;
        q.yHigh = haveY ? std::max(q.yHigh, v) : v;
        haveY = true;
        break;
      default: return false;
    }
  }
  // Without a key 7 there is no point to test, and without a key 6 the criterion must fail, so
  // both cases are left to the full match.
  return haveY && findPoint(c, kMaxCriteria, 6, q.x);
}

// The MER kept in the record of an element whose MER needs no work (the
// ones merForPoint reads in place), or null.
inline const Mer* plainMer(ElementRecord* e) {
  // As an unsigned number a negative type becomes very large, so one comparison keeps the table
  // index in range at both ends.
  const auto t = static_cast<uint32_t>(e->type);
  if (t == ELT_NONE || t >= kTypeInfo.size()) return nullptr;
  const TypeInfo info = kTypeInfo[t];
  if (info.merOffset < 0 || info.cls == ELC_GROUP || info.cls == ELC_ANNOTATION || info.cls == ELC_ICON ||
      info.cls == ELC_FORMATTED_TEXT)
    return nullptr;
  // The table gives the MER's place as a byte offset from the start of the record, hence the step
  // through a char pointer.
  return reinterpret_cast<const Mer*>(reinterpret_cast<const char*>(e) + info.merOffset);
}

struct PointFind {
  void* context;
  FindState& fs;
  PointQuery q;

  void operator()(ElementRecord* e, EnumState& state) {
    const Mer* m = plainMer(e);
    if (m == nullptr) {
      // The full match also looks inside formatted text, which a test of one rectangle could not
      // do.
      EEL_Callback_MatchCriteria(context, e, &fs, &state);
      return;
    }
    // Inside the MER, its ends included; an empty MER holds no point.
    // One branch for the four comparisons: which of them fails varies from
    // element to element, that one fails hardly does.
    const bool inside = (q.x >= m->xmin) & (q.x <= m->xmax) & (q.yLow >= m->ymin) & (q.yHigh <= m->ymax);
    if (!inside || merEmpty(m)) return;
    append(fs, e);
    // Set only after a hit has been appended, so the walk ends with that one element in the list.
    if (q.stopAtFirst) state.stop = 1;
  }
};

// Has to choose its starting point just as the general search does, or the same criteria would
// visit different elements on the two paths. From the top it walks the tree under start; otherwise
// start is the reference the walk sets out from.
void findByPoint(void* layerView, FindState& fs, const PointQuery& q, ElementRecord* start, uint32_t mask,
                 bool fromTop) {
  PointFind report{layerView, fs, q};
  if (fromTop) {
    if (start != nullptr) walkTree(start, mask, report);
    return;
  }
  // As EEL_EnumerateFromReference: the whole layer without a reference.
  EdtDesc* desc = layerView != nullptr ? eel_GetEdtDesc(layerView) : nullptr;
  if (desc == nullptr) return;
  if (start == nullptr) {
    if (desc->root != nullptr) walkTree(&desc->root->hdr, mask, report);
    return;
  }
  walkFromReference(start, mask, report);
}

// The callback adds one for each element the walk reports, so the mask alone decides what is
// counted. A null start gives 0.
int32_t countWalk(void* context, ElementRecord* start, uint32_t mask) {
  int32_t n = 0;
  if (start != nullptr) EEL_EnumerateObject(context, start, mask, EEL_Callback_CountObject, &n);
  return n;
}

// Gathers the kind bits of the reported elements with OR, so repeats change nothing and the order
// does not matter.
uint32_t evaluateWalk(void* context, ElementRecord* start, uint32_t mask) {
  uint32_t bits = 0;
  if (start != nullptr) EEL_EnumerateObject(context, start, mask, EEL_Callback_EvaluateObject, &bits);
  return bits;
}

// Looks only at the root's direct children and stops at the first that fits. A hidden or deleted
// child does not count, and a group is judged by its own flags, not by those of its members.
bool childPresent(GroupElement* root, bool selected) {
  if (root == nullptr) return false;
  for (ElementRecord* c = root->firstChild; c != nullptr; c = c->next)
    if ((c->flags & ELF_VISIBLE) != 0 && (c->flags & ELF_DELETED) == 0 && (!selected || (c->flags & ELF_SELECTED)))
      return true;
  return false;
}

struct DumpState {
  // Kept beside the walk because the callback needs it to decide whether formatted text is opened
  // up.
  uint32_t mask;
  const MapRecord* map;
};

void dump(void* layer, const char* heading, uint32_t mask) {
  const auto* sys = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  // Nothing is written unless the logging level is 2 or more, which spares the walk in ordinary
  // use.
  if (sys == nullptr || sys->logErrors <= 1) return;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return;
  MSG_LogMsgLine(MSG_TEXT_ONLY, reinterpret_cast<intptr_t>(heading), 0);
  DumpState ds{mask, nullptr};
  EEL_EnumerateObject(layer, &desc->root->hdr, mask, EEL_Callback_OutputObjectInfoToLog, &ds);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

// Gives each element one bit, so that results can be combined with OR and tested with AND.
// Variants of one shape share a bit: plain, erase, highlight and hotspot circles all give 0x80.
TARVEX_API uint32_t eel_KindBits(const ElementRecord* e) {
  if (e == nullptr) return 0;
  const int32_t t = e->type;
  switch (t) {
    case ELT_LINE: return 0x1;
    case ELT_ARC: return 0x2;
    case ELT_ARROW: return 0x4;
    case ELT_POLYLINE: return 0x8;
    case ELT_SKETCH: return 0x10;
    case ELT_ERASE_STROKE: return 0x20;
    case ELT_HIGHLIGHT_STROKE: return 0x40;
    case ELT_CIRCLE: case ELT_ERASE_CIRCLE: case ELT_HIGHLIGHT_CIRCLE: case ELT_HOTSPOT_CIRCLE: return 0x80;
    case ELT_ELLIPSE: case ELT_ERASE_ELLIPSE: case ELT_HIGHLIGHT_ELLIPSE: case ELT_HOTSPOT_ELLIPSE: return 0x100;
    case ELT_RECTANGLE: case ELT_ERASE_RECTANGLE: case ELT_HIGHLIGHT_RECTANGLE: case ELT_HOTSPOT_RECTANGLE:
      return 0x200;
    case ELT_POLYGON: case ELT_ERASE_POLYGON: case ELT_HIGHLIGHT_POLYGON: case ELT_HOTSPOT_POLYGON: return 0x400;
    case ELT_PASTE: return 0x2000;
    case ELT_TEXT: return 0x4000;
    // One type, two kinds: an annotation shown only as its icon is told apart from one with its
    // text.
    case ELT_ANNOTATION: return reinterpret_cast<const AnnotationElement*>(e)->iconOnly ? 0x10000u : 0x8000u;
    case ELT_DIMENSION: return 0x20000;
    case ELT_GROUP: {
      const uint32_t f = reinterpret_cast<const GroupElement*>(e)->groupFlags;
      // The hot flag is tested first and wins: a group with both GRF_HOT and GRF_UNB gives
      // 0x400000, the bit hotspot data has as well.
      if (f & GRF_HOT) return 0x400000;
      return (f & GRF_UNB) ? 0x40000u : 0x80000u;
    }
    case ELT_SYMBOL: case ELT_HOTSPOT_GROUP: return 0x80000;
    case ELT_ICON: case ELT_HOTSPOT_ICON: return 0x200000;
    case ELT_HOTSPOT_DATA: return 0x400000;
    case ELT_TEXT_BLOCK: return 0x1000000;
    case ELT_FORMATTED_TEXT: return 0x2000000;
    case ELT_CUT_RECTANGLE: return 0x4000000;
    case ELT_CUT_POLYGON: return 0x8000000;
    case ELT_CUT_CIRCLE: case ELT_CUT_ELLIPSE: return 0x10000000;
    case ELT_MASK_RECTANGLE: return 0x20000000;
    case ELT_MASK_POLYGON: return 0x40000000;
    case ELT_MASK_CIRCLE: case ELT_MASK_ELLIPSE: return 0x80000000u;
    // With no bit set, such an element adds nothing to an evaluation and can never satisfy key 15.
    default: return 0;
  }
}

TARVEX_API int32_t EEL_Callback_MatchCriteria(void* context, ElementRecord* element, void* data, EnumState* state) {
  auto* fs = static_cast<FindState*>(data);
  if (element == nullptr || fs == nullptr || fs->criteria == nullptr) return 0;
  // The contents are searched only when the walk's mask asks for all depths; without a state there
  // is no mask to ask, so only the element itself is tested.
  if (classOf(element) == ELC_FORMATTED_TEXT && state != nullptr && (state->mask & EEM_ALL_DEPTHS) != 0) {
    auto* f = reinterpret_cast<FormattedTextElement*>(element);
    if (f->textObject != nullptr)
      if (auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 0))) {
        // Must outlive the walk below, because the inner state points into this vector.
        const std::vector<FindCriteria> own = translatedCriteria(fs->criteria, f, fs->map);
        FindState inner = *fs;
        inner.criteria = own.data();
        EEL_EnumerateObject(context, form, 0x793C, EEL_Callback_MatchCriteria, &inner);
        // The inner walk may have moved the array by growing it, so the pointer, count and
        // capacity go back together. The hit counter returns too, so that key 17 goes on counting
        // across the text's contents. The translated criteria stay behind.
        fs->found = inner.found;
        fs->count = inner.count;
        fs->capacity = inner.capacity;
        fs->containsHits = inner.containsHits;
      }
  }
  // Tested after its contents, so matches inside a formatted text come before the element itself
  // in the list.
  if (passes(element, *fs, fs->containsHits)) {
    append(*fs, element);
    if (hasKey(fs->criteria, 5) && state != nullptr) state->stop = 1;
  }
  return 0;
}

// Returns an array closed by a null entry, which the caller then holds, or null when nothing
// matched or no criteria were given. The pointers in it are the layer's own elements, not copies.
TARVEX_API ElementRecord** EEL_FindObjectByCriteria(void* layerView, const FindCriteria* criteria,
                                                    ElementRecord* start, uint32_t mask) {
  if (criteria == nullptr) return nullptr;
  FindState fs{criteria, nullptr, 0, 0, 0, viewMap(layerView)};
  PointQuery point;
  if (pointQuery(criteria, point)) {
    const bool fromTop = hasKey(criteria, 4);
    // Key 4 means a walk down from a starting element, and the layer's root stands in when none is
    // given.
    if (fromTop && start == nullptr) {
      GroupElement* root = rootOf(layerView);
      start = root != nullptr ? &root->hdr : nullptr;
    }
    findByPoint(layerView, fs, point, start, mask, fromTop);
  } else if (hasKey(criteria, 4)) {
    if (start == nullptr) {
      GroupElement* root = rootOf(layerView);
      start = root != nullptr ? &root->hdr : nullptr;
    }
    if (start != nullptr) EEL_EnumerateObject(layerView, start, mask, EEL_Callback_MatchCriteria, &fs);
  } else {
    // Without key 4, start is a reference to set out from, and a null one is handed on as it is.
    EEL_EnumerateFromReference(layerView, start, mask, EEL_Callback_MatchCriteria, &fs);
  }
  if (fs.count == 0) {
    RMM_Free(fs.found);
    return nullptr;
  }
  return fs.found;
}

TARVEX_API int32_t EEL_Callback_CountObject(void*, ElementRecord* element, void* data, EnumState*) {
  if (element != nullptr && data != nullptr) ++*static_cast<int32_t*>(data);
  return 0;
}

TARVEX_API int32_t EEL_CountAllObjects(void* layer) {
  GroupElement* root = rootOf(layer);
  if (root == nullptr) return 0;
  // The counting functions differ only in their masks, which choose the elements reported and the
  // depth; the walk and the callback are the same.
  return countWalk(layer, &root->hdr, 0x713F);
}

TARVEX_API int32_t EEL_CountObjects(void* layer) {
  GroupElement* root = rootOf(layer);
  return root == nullptr ? 0 : countWalk(layer, &root->hdr, 0x723D);
}

TARVEX_API int32_t EEL_CountSelectedObjects(void* layer) {
  GroupElement* root = rootOf(layer);
  return root == nullptr ? 0 : countWalk(layer, &root->hdr, 0x7234);
}

TARVEX_API int32_t EEL_CountUnselectedObjects(void* layer) {
  GroupElement* root = rootOf(layer);
  return root == nullptr ? 0 : countWalk(layer, &root->hdr, 0x7238);
}

TARVEX_API int32_t EEL_CountChildren(GroupElement* group) {
  if (group == nullptr) return 0;
  // The group itself counts as one unless it carries GRF_MSTR. With two live children and one
  // deleted, a plain group gives 3 and a GRF_MSTR one gives 2. Nested groups count as a single
  // child.
  int32_t n = (group->groupFlags & GRF_MSTR) != 0 ? 0 : 1;
  for (ElementRecord* c = group->firstChild; c != nullptr; c = c->next)
    if ((c->flags & ELF_DELETED) == 0) ++n;
  return n;
}

TARVEX_API int32_t EEL_ObjectsPresent(void* layer) { return childPresent(rootOf(layer), false) ? 1 : 0; }

TARVEX_API int32_t EEL_ObjectsSelected(void* layer) { return childPresent(rootOf(layer), true) ? 1 : 0; }

TARVEX_API int32_t EEL_Callback_EvaluateObject(void*, ElementRecord* element, void* data, EnumState*) {
  if (element != nullptr && data != nullptr) *static_cast<uint32_t*>(data) |= eel_KindBits(element);
  return 0;
}

// Takes any element as the top of the walk and needs no layer, hence the null context; a null
// element gives 0.
TARVEX_API uint32_t EEL_EvaluateObject(ElementRecord* element, int32_t deep) {
  return evaluateWalk(nullptr, element, deep ? 0x713C : 0x723C);
}

TARVEX_API uint32_t EEL_EvaluateSelectedObjects(void* layer, int32_t deep) {
  GroupElement* root = rootOf(layer);
  return root == nullptr ? 0 : evaluateWalk(layer, &root->hdr, deep ? 0x7134 : 0x7234);
}

TARVEX_API uint32_t EEL_EvaluateUnselectedObjects(void* layer, int32_t deep) {
  GroupElement* root = rootOf(layer);
  if (root == nullptr) return 0;
  const intptr_t kind = TSL_GetProperty(layerOfView(layer), PROP_KIND);
  // Only layers of kinds 2 to 8 are evaluated; others answer 0 as if they held nothing. The kind
  // is read through layerOfView, so a layer view works here as well as a layer.
  if (kind < 2 || kind > 8) return 0;
  return evaluateWalk(layer, &root->hdr, deep ? 0x7138 : 0x7238);
}

TARVEX_API int32_t EEL_Callback_OutputObjectInfoToLog(void* context, ElementRecord* element, void* data,
                                                      EnumState* state) {
  if (element == nullptr) return 0;
  const auto* ds = static_cast<const DumpState*>(data);
  std::string prefix;
  const int32_t depth = state != nullptr ? state->depth : 0;
  // The indent is three characters a level and stops at 300 levels, so it fills at most 900 of the
  // 1000 in the line. Anything longer is cut off by snprintf.
  for (int32_t i = 0; i < depth && i < 300; ++i) prefix += " . ";
  const bool fte = typeClass(element->type) == ELC_FORMATTED_TEXT && ds != nullptr && (ds->mask & EEM_ALL_DEPTHS);
  const char* name = fte ? "STEXT" : EGF_XlatOBJTYPEtoSTR(element->type);
  // A null string must not reach the %s below.
  if (name == nullptr) name = "";
  const uint32_t f = element->flags;
  char line[1000];
  if (const GroupElement* g = asGroup(element)) {
    // The group flags are printed bit by bit as 0 or 1, so the order of the labels in the format
    // must follow the order of the arguments.
    const uint32_t gf = g->groupFlags;
    std::snprintf(line, sizeof line,
                  "\r\n   %s %08lx -%-10s(%2d)- VIS:%d SEL:%d DEL:%d SHA:%d MSK:%d GRP[UNB:%d MOV:%d SCL:%d MSK:%d "
                  "HOT:%d MSTR:%d]",
                  prefix.c_str(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(element)), name,
                  element->type, (f & 1) != 0, (f & 2) != 0, (f & 4) != 0, (f & 8) != 0, (f & 16) != 0,
                  (gf & 1) != 0, (gf & 2) != 0, (gf & 4) != 0, (gf & 8) != 0, (gf & 16) != 0, (gf & 32) != 0);
  } else {
    std::snprintf(line, sizeof line, "\r\n   %s %08lx -%-10s(%2d)- VIS:%d SEL:%d DEL:%d SHA:%d MSK:%d",
                  prefix.c_str(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(element)), name,
                  element->type, (f & 1) != 0, (f & 2) != 0, (f & 4) != 0, (f & 8) != 0, (f & 16) != 0);
  }
  // Logged before the contents are walked, so they appear below the element they belong to.
  MSG_LogMsgLine(MSG_TEXT_ONLY, reinterpret_cast<intptr_t>(line), 0);
  if (fte) {
    auto* ft = reinterpret_cast<FormattedTextElement*>(element);
    if (ft->textObject != nullptr)
      if (auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(ft->textObject, 0))) {
        // The same mask goes to the walk and into the state, so formatted text met inside this one
        // is opened in its turn.
        DumpState inner{0x793F, ds->map};
        EEL_EnumerateObject(context, form, 0x793F, EEL_Callback_OutputObjectInfoToLog, &inner);
      }
  }
  return 0;
}

// The three dumps share one routine and differ only in heading and mask.
TARVEX_API void EEL_DumpAllObjects(void* layer) {
  dump(layer, "Object list dump of ALL objects on active edit layer follows:", 0x793F);
}
TARVEX_API void EEL_DumpSelectedObjects(void* layer) {
  dump(layer, "Object list dump of selected objects on active edit layer follows:", 0x7134);
}
TARVEX_API void EEL_DumpUnselectedObjects(void* layer) {
  dump(layer, "Object list dump of unselected objects on active edit layer follows:", 0x7138);
}

}  // extern "C"
