/* Texts for clients: an interactive search stepped through the document
 * of a window with its match highlighted; the texts and annotations of one
 * vector layer that contain a pattern counted and, for a single match, its
 * kind, place on the page and text; the pattern replaced in them. Both
 * halves of each pair. */
#include <string.h>

#include <algorithm>
#include <string>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Answered both when the layer id does not lead to a layer loaded in the window and when that
// layer's kind is outside the range isVectorKind accepts, so a client cannot tell the two apart.
constexpr int32_t kNoLayer = -45;
// Given only when a new search cannot be opened for the pattern. A step that fails inside an open
// search gives API_ERR_NO_MATCH instead.
constexpr int32_t kNothingMatches = -104;
// Search flags: ignore case, the element engine's flag, search at once.
constexpr uint32_t kIgnoreCase = 0x1, kEngineFlag = 0x2, kSearchAtOnce = 0x8;
// Element types of texts and annotations, and the kinds clients hear.
constexpr uint8_t kTextType = 10, kAnnotationType = 11;
constexpr uint16_t kTextKind = 12, kAnnotationKind = 13;
// The execute language uses other numbers for the same two kinds; DDE_TEXTSEARCH turns 12 into 9
// and 13 into 10 before it writes its answer.
constexpr uint16_t kDdeTextKind = 9, kDdeAnnotationKind = 10;
// Every element, entering bound and hotspot groups.
constexpr uint32_t kEveryElement = 0x793F;
// View properties: a layer's map, a page view's display block.
// The text field the execute language's search gives.
constexpr uint16_t kDdeTextField = 4046;
// Request block offsets.
constexpr size_t kSearchPattern = 65;
// The answer text follows the four coordinates directly: the bottom one is a 32-bit value at 63,
// so it ends at byte 66.
constexpr size_t kSearchText = 67;

// Only count is filled for every search. The other fields are set for exactly one match, and the
// four coordinates stay 0 even then when the place cannot be worked out.
struct Match {
  uint32_t count = 0;
  uint16_t kind = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
};

bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8; }

// The type decides which record the element is cast to, and other types give null. The pointer
// leads into the element itself, so it must not be used once the element's text has been set anew.
const char* textOf(const ElementRecord* e) {
  if (e->type == kTextType) return reinterpret_cast<const TextElement*>(e)->text;
  if (e->type == kAnnotationType) return reinterpret_cast<const AnnotationElement*>(e)->note;
  return nullptr;
}

// The layer of a search: an object id of a layer of the window's document,
// loaded and shown in the window; -45 otherwise.
int32_t searchLayer(uint32_t docwinId, uint32_t layerId, DocwinData** window, ElsData** layer) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Ids up to 1023 are refused without a lookup; 1024 is the first one looked up.
  ElsData* l = layerId > 1023 ? asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(layerId))) : nullptr;
  void* page = l != nullptr ? OBJ_GetParent(l) : nullptr;
  // The window is asked for the layer under its own page and id, and the answer must be the very
  // same object. A layer of another document, or one not loaded in this window, fails this
  // comparison.
  if (page == nullptr || loadedLayer(w, objectIdOf(page), layerId) != l) return kNoLayer;
  *window = w;
  *layer = l;
  return API_OK;
}

// The matches of the pattern in the layer's texts (n: only the n-th; 0
// every one), null-terminated (RMM_Free), or null.
ElementRecord** findTexts(ElsData* layer, const std::string& pattern, uint32_t n) {
  void* view = DOC_GetView(nullptr, layer);
  if (view == nullptr) return nullptr;
  // Two spare zero entries close the list. With n = 0 it ends after the second entry; with another
  // n the third is filled and the fourth still ends it. The list holds a bare pointer to the
  // pattern, which must outlive the call.
  FindCriteria criteria[4] = {{16, reinterpret_cast<intptr_t>(pattern.c_str())}, {17, static_cast<intptr_t>(n)},
                              {0, 0}, {0, 0}};
  if (n != 0) criteria[2] = {5, 0};
  return EEL_FindObjectByCriteria(view, criteria, nullptr, kEveryElement);
}

// A coordinate in hundred-thousandths of [start, end]; 0 for an empty span.
int32_t relative(int32_t value, int32_t start, int32_t end) {
  if (end == start) return 0;
  // Working in double keeps the differences and the product from overflowing 32 bits. For 150 in a
  // span from 100 to 300 this gives 50 / 200 * 100000 = 25000. A value outside the span comes out
  // below 0 or above 100000.
  return static_cast<int32_t>((static_cast<double>(value) - start) / (static_cast<double>(end) - start) * 100000.0);
}

// Each failure just returns, leaving the coordinates at 0. The search still succeeds with its
// count, kind and text.
void placeOnPage(DocwinData* w, ElsData* layer, ElementRecord* e, Match* m) {
  void* page = OBJ_GetParent(layer);
  DisplayBlock* display = tarvex::docViewGet<VPROP_DISPLAY>(w, page);
  MapRecord* map = tarvex::docViewGet<VPROP_MAP>(w, layer);
  if (display == nullptr || map == nullptr) return;
  Mer mer{};
  if (EEL_GetObjectMer(e, &mer, map) != 0) return;
  MplRect work{}, extent{};
  // The page's extent is carried in two steps, through the layer's map, into the units of the
  // element's rectangle. Without this the two could not be compared in relative.
  if (MPL_PAGEtoWORK(&display->dspExtent, &work, map) != 0 || MPL_WORKtoXWORK(&work, &extent) != 0) return;
  m->left = relative(mer.xmin, extent.x0, extent.x1);
  m->right = relative(mer.xmax, extent.x0, extent.x1);
  m->top = relative(mer.ymin, extent.y0, extent.y1);
  m->bottom = relative(mer.ymax, extent.y0, extent.y1);
}

int32_t textSearch(uint32_t docwinId, uint32_t layerId, const std::string& pattern, uint32_t n, uint16_t size,
                   Match* m) {
  *m = Match{};
  DocwinData* w = nullptr;
  ElsData* layer = nullptr;
  // Window and layer are checked before the pattern, so a bad layer is reported even when the
  // pattern is empty too.
  if (const int32_t r = searchLayer(docwinId, layerId, &w, &layer); r != API_OK) return r;
  if (pattern.empty()) return API_ERR_INVALID_ARGUMENT;
  if (!isVectorKind(layer->kind)) return kNoLayer;
  ElementRecord** found = findTexts(layer, pattern, n);
  if (found == nullptr) return API_OK;
  while (found[m->count] != nullptr) ++m->count;
  // Several matches give only their count. With three matches and n = 0 the client hears 3, and
  // asks again with n = 1, 2 or 3 for the details of one.
  if (m->count == 1) {
    ElementRecord* e = found[0];
    // Only the place depends on the page having a view in this window; kind and text are answered
    // without it.
    if (DOC_GetView(w, OBJ_GetParent(layer)) != nullptr) placeOnPage(w, layer, e, m);
    const char* text = textOf(e);
    m->kind = e->type == kTextType ? kTextKind : e->type == kAnnotationType ? kAnnotationKind : 0;
    // size includes the terminator: with 4046 at most 4045 characters are taken, and a longer text
    // is cut without an error.
    if (text != nullptr && size > 0) m->text.assign(text, strnlen(text, size - 1u));
  }
  // Just the array is released. The elements it pointed to still belong to the layer.
  RMM_Free(found);
  return API_OK;
}

// Every non-overlapping occurrence, from the left, replaced.
std::string replaced(const std::string& text, const std::string& pattern, const std::string& replacement) {
  std::string out;
  size_t from = 0;
  // The search goes on in the original text behind the last match, so a replacement that contains
  // the pattern is not replaced again. "aaa" with "aa" replaced by "b" gives "ba". An empty
  // pattern would never advance and loop for ever, which is why textReplace refuses it first.
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
    out.append(text, from, at - from).append(replacement);
    from = at + pattern.size();
  }
  return out.append(text, from, std::string::npos);
}

int32_t textReplace(uint32_t docwinId, uint32_t layerId, const std::string& pattern, const std::string& replacement,
                    uint32_t n, uint32_t* count) {
  *count = 0;
  DocwinData* w = nullptr;
  ElsData* layer = nullptr;
  if (const int32_t r = searchLayer(docwinId, layerId, &w, &layer); r != API_OK) return r;
  if (pattern.empty()) return API_ERR_INVALID_ARGUMENT;
  if (!isVectorKind(layer->kind)) return kNoLayer;
  ElementRecord** found = findTexts(layer, pattern, n);
  if (found == nullptr) return API_OK;
  void* view = DOC_GetView(nullptr, layer);
  MapRecord* map = tarvex::docViewGet<VPROP_MAP>(w, layer);
  for (ElementRecord** e = found; *e != nullptr; ++e) {
    const char* old = textOf(*e);
    // The new text is as long as it needs to be.
    const std::string text = replaced(old != nullptr ? old : "", pattern, replacement);
    // An element that does not take the new text is skipped and the rest go on. The count is of
    // changed elements, not occurrences: one text with three occurrences adds 1.
    if (EEL_SetText(view, *e, text.c_str()) != 0) continue;
    EEL_CalcObjectMer(map, *e);
    ++*count;
  }
  RMM_Free(found);
  // The layer is marked as changed only if at least one text was; a search without effect leaves
  // its state alone.
  if (*count > 0) {
    auto* file = tarvex::tslGet<PROP_FILE_RECORD>(layer);
    if (file != nullptr) ACL_SetState(file, 2, 0);
    if (EdtDesc* desc = eel_GetEdtDesc(layer); desc != nullptr) {
      // The root group's rectangle is worked out after those of the changed elements, once for all
      // of them.
      if (desc->root != nullptr) EEL_CalcGroupMer(map, desc->root);
      desc->dirty = 1;
    }
  }
  return API_OK;
}

// The search is known both through the window's property and through w->search. Both must be
// cleared together with the object, or the next find or show request would use a destroyed search.
void dropSearch(DocwinData* w) {
  if (w->search != nullptr) OBJ_DestroyObject(w->search);
  TSL_SetProperty(w, PROP_SEARCH, 0);
  w->search = nullptr;
}

// Draws nothing when the window has no view or no device context can be had. The context must go
// back to the same view it came from.
void drawHighlight(DocwinData* w, void* search) {
  HWND view = docwinViewWindow(w);
  HDC dc = view != nullptr ? GetDC(view) : nullptr;
  if (dc == nullptr) return;
  TSL_SearchDrawHighlight(w, dc, search);
  ReleaseDC(view, dc);
}

// Direction 0 first, 1 last, 2 previous, 3 next.
int32_t findTextMatch(uint32_t docwinId, const std::string& pattern, uint32_t flags, uint32_t direction) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (direction > 3) return API_ERR_INVALID_ARGUMENT;
  // The search stays with the window between requests, which is what lets "next" and "previous" go
  // on from the last match.
  void* search = w->search;
  // An empty pattern means "go on with the open search", whatever its pattern and flags. It is
  // refused further down only when no search is open.
  if (search != nullptr && !pattern.empty()) {
    // The window's search goes on only with the same pattern and flags.
    const char* current = TSL_SearchGetPattern(search);
    if (current == nullptr || pattern != current || (TSL_SearchGetFlags(search) & 0x3) != flags) {
      dropSearch(w);
      search = nullptr;
    }
  }
  if (search == nullptr) {
    if (pattern.empty()) return API_ERR_INVALID_ARGUMENT;
    // kSearchAtOnce is added here and not by the caller, so the comparison above masks the stored
    // flags with 0x3 before it compares them.
    search = TSL_SearchOpen(w, pattern.c_str(), flags | kSearchAtOnce);
    if (search == nullptr) return kNothingMatches;
    TSL_SetProperty(w, PROP_SEARCH, reinterpret_cast<intptr_t>(search));
    w->search = search;
  }
  // The old highlight has to go before the step, while the search still stands on the match it was
  // drawn for.
  TSL_SearchUndrawHighlight(&w->guiRef, search);
  int32_t r = -1;
  switch (direction) {
    case 0: r = TSL_SearchFirst(search); break;
    case 1: r = TSL_SearchLast(search); break;
    case 2: r = TSL_SearchPrev(search); break;
    default: r = TSL_SearchNext(search); break;
  }
  // The search stays open after a failed step, so the client can still turn back with another
  // direction. The old highlight is already gone by then.
  if (r != 0) return API_ERR_NO_MATCH;
  // The page with the match is brought up first, so that the highlight is drawn on the page it
  // belongs to.
  TSL_SearchShowMatchedPage(w);
  drawHighlight(w, search);
  return API_OK;
}

int32_t showTextMatch(uint32_t docwinId, int32_t show) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* search = w->search;
  // Without a search there is no highlight to show or hide, and the request counts as done.
  if (search == nullptr) return API_OK;
  if (show != 0)
    drawHighlight(w, search);
  else
    TSL_SearchUndrawHighlight(&w->guiRef, search);
  TSL_SearchAllowMatchHighlight(search, show != 0 ? 1 : 0);
  repaintDocwin(w);
  return API_OK;
}

}  // namespace

int32_t plainFindTextMatch(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kFindTextMatch;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 10)) return API_ERR_INVALID_ARGUMENT;
  const std::string pattern = b.text(row.at("text"));
  // The extra byte is the terminator: a pattern that runs up to the end of the block without one
  // is refused.
  if (!b.holds(row.at("text"), pattern.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  return findTextMatch(b.get32(row.at("docwin")), pattern, b.get16(row.at("flags")), b.get16(row.at("p1")));
}

int32_t plainShowTextMatch(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kShowTextMatch;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 2)) return API_ERR_INVALID_ARGUMENT;
  return showTextMatch(b.get32(row.at("docwin")), b.get16(row.at("p1")));
}

int32_t plainTextSearch(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kTextSearch;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 18)) return API_ERR_INVALID_ARGUMENT;
  const std::string pattern = b.text(row.at("text"));
  const uint16_t size = b.get16(row.at("resultSize"));
  // The pattern must end inside the block, the text field lie in it.
  if (!b.holds(row.at("text"), pattern.size() + 1) || size == 0 || !b.holds(kSearchText, size))
    return API_ERR_INVALID_ARGUMENT;
  Match m;
  const int32_t r =
      textSearch(b.get32(row.at("docwin")), b.get32(row.at("p1")), pattern, b.get32(row.at("p3")), size, &m);
  // The answers are written only on success; a refused request leaves the block as it came.
  if (r == API_OK) {
    b.put32(blocks::kArgs, m.count);
    b.put16(49, m.kind);
    b.put32(51, static_cast<uint32_t>(m.left));
    b.put32(55, static_cast<uint32_t>(m.top));
    b.put32(59, static_cast<uint32_t>(m.right));
    b.put32(63, static_cast<uint32_t>(m.bottom));
    // textSearch keeps the text to size - 1 characters, so with its terminator it stays within the
    // size bytes checked above.
    b.putBytes(kSearchText, m.text.c_str(), m.text.size() + 1);
  }
  return r;
}

int32_t plainTextReplace(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kTextReplace;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 16)) return API_ERR_INVALID_ARGUMENT;
  const std::string pattern = b.text(row.at("findText"));
  // The replacement starts right behind the pattern's terminator, so its place depends on the
  // pattern's length: with a pattern of 3 characters it is at 65 + 3 + 1 = 69.
  const size_t replacementAt = kSearchPattern + pattern.size() + 1;
  const std::string replacement = b.text(replacementAt);
  if (!b.holds(row.at("findText"), pattern.size() + 1) || !b.holds(replacementAt, replacement.size() + 1))
    return API_ERR_INVALID_ARGUMENT;
  uint32_t count = 0;
  const int32_t r = textReplace(b.get32(row.at("docwin")), b.get32(row.at("p1")), pattern, replacement,
                                b.get32(row.at("p3")), &count);
  if (r == API_OK) b.put32(blocks::kArgs, count);
  return r;
}

}  // namespace tarvex::api

using namespace tarvex::api;

namespace {

// The layer of a twin: window, page (or 0) and layer as the execute
// language names them; its object id, or 0.
uint32_t twinLayer(const char* window, const char* page, const char* layer) {
  DocwinData* w = docwinById(argId(window));
  ElsData* l = w != nullptr ? loadedLayer(w, page != nullptr ? argId(page) : 0, argId(layer)) : nullptr;
  return objectIdOf(l);
}

}  // namespace

extern "C" {

TARVEX_API int32_t DDE_FINDTEXTMATCH(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  const int32_t options = argShort(argv[2]);
  // The option bit has the opposite sense of the flag: set, it asks for case to count. Options 0
  // give flags 1, options 1 give 0 and options 2 give 3.
  uint32_t flags = (options & 0x1) == 0 ? kIgnoreCase : 0;
  if ((options & 0x2) != 0) flags |= kEngineFlag;
  // 1 first, 2 previous, 3 next, 4 last.
  static constexpr uint32_t kDirections[] = {0, 2, 3, 1};
  const int32_t step = argShort(argv[3]);
  // A step outside 1 to 4 becomes 4, which findTextMatch refuses as above 3. A missing window is
  // still reported before that.
  const uint32_t direction = step >= 1 && step <= 4 ? kDirections[step - 1] : 4;
  return findTextMatch(argId(argv[0]), argv[1] != nullptr ? argv[1] : "", flags, direction);
}

TARVEX_API int32_t DDE_SHOWTEXTMATCH(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return showTextMatch(argId(argv[0]), argShort(argv[1]));
}

TARVEX_API int32_t DDE_TEXTSEARCH(int32_t argc, char** argv, char* result) {
  if (argc < 5 || argc > 6) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  result[0] = '\0';
  // The page is an optional last argument; without it twinLayer looks the layer up with page 0.
  const uint32_t layer = twinLayer(argv[0], argc == 6 ? argv[5] : nullptr, argv[1]);
  if (layer == 0) return API_ERR_NO_OBJECT;
  // Window 0 stands for the active window. Its real id is put in because textSearch looks the
  // window up again.
  const uint32_t window = argId(argv[0]) != 0 ? argId(argv[0]) : activeDocwinId();
  Match m;
  const int32_t r = textSearch(window, layer, argv[3] != nullptr ? argv[3] : "", argId(argv[4]), kDdeTextField, &m);
  if (r != API_OK) return r;
  // The answer has two forms: seven values for a single match, otherwise the count alone, which is
  // also how 0 matches are told.
  if (m.count == 1) {
    const uint16_t kind = m.kind == kTextKind ? kDdeTextKind : m.kind == kAnnotationKind ? kDdeAnnotationKind : 0;
    api_WriteResult(result, "TextSearch", "%lu,%u,%ld,%ld,%ld,%ld,\"%s\"", static_cast<unsigned long>(m.count),
                    static_cast<unsigned>(kind), static_cast<long>(m.left), static_cast<long>(m.top),
                    static_cast<long>(m.right), static_cast<long>(m.bottom), m.text.c_str());
  } else {
    api_WriteResult(result, "TextSearch", "%lu", static_cast<unsigned long>(m.count));
  }
  return API_OK;
}

TARVEX_API int32_t DDE_TEXTREPLACE(int32_t argc, char** argv, char* result) {
  if (argc < 6 || argc > 7) return API_ERR_ARGUMENT_COUNT;
  if (result != nullptr) result[0] = '\0';
  const uint32_t layer = twinLayer(argv[0], argc == 7 ? argv[6] : nullptr, argv[1]);
  if (layer == 0) return API_ERR_NO_OBJECT;
  const uint32_t window = argId(argv[0]) != 0 ? argId(argv[0]) : activeDocwinId();
  uint32_t count = 0;
  const int32_t r = textReplace(window, layer, argv[3] != nullptr ? argv[3] : "", argv[4] != nullptr ? argv[4] : "",
                                argId(argv[5]), &count);
  if (r == API_OK) api_WriteResult(result, "TextReplace", "%lu", static_cast<unsigned long>(count));
  return r;
}

}  // extern "C"
