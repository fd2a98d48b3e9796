/* Text search of a document window: a search object holds the pattern and
 * walks the pages of the window's document forwards or backwards, asking
 * the element engine to search the shown vector layers of each page. The
 * matches of one page are kept as a list; the search moves from match to
 * match and from page to page, highlights the current match, replaces its
 * text and brings its page into view with the match inside the window. */
#include <algorithm>
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::obj::search {
namespace {

constexpr const char* kSource = "islsrch";
// Highlight colours, given to the element engine as element colours
// (0x00RRGGBB): cyan on a normal page, green on an inverted one.
constexpr uint32_t kHighlight = 0x0000FFFFu;
constexpr uint32_t kHighlightInverted = 0x0000FF00u;
// Layer kinds that hold vector elements.
constexpr uint32_t kFirstVectorKind = 2;
constexpr uint32_t kLastVectorKind = 8;
// Replacement texts are counted in 16-bit piece lengths.
constexpr int32_t kMaxReplacement = 0xFFFF;

TextSearchData* asSearch(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_TEXT_SEARCH ? static_cast<TextSearchData*>(object)
                                                                      : nullptr;
}

ElsData* asLayer(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}

PageViewData* pageView(void* window, void* page) {
  void* view = page != nullptr ? DOC_GetView(window, page) : nullptr;
  return view != nullptr && classOf(view) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(view) : nullptr;
}

// The map of a layer as the window shows it; null when it has no view there.
const MapRecord* layerMap(void* window, void* layer) {
  void* view = layer != nullptr ? DOC_GetView(window, layer) : nullptr;
  if (view == nullptr || classOf(view) != OBJCLASS_LAYER_VIEW) return nullptr;
  return static_cast<LayerViewData*>(view)->map;
}

void* currentPageOf(void* window) { return tarvex::tslGet<PROP_CURRENT_PAGE>(window); }

size_t matchBytes(uint16_t count) {
  return sizeof(TextMatchList) + (count > 0 ? count - 1u : 0u) * sizeof(TextMatch);
}

void freeList(TextSearchMatch* node) {
  while (node != nullptr) {
    TextSearchMatch* next = node->next;
    RMM_Free(node->match);
    RMM_Free(node);
    node = next;
  }
}

// The matches of one page as the engine reports them, appended in order.
struct Collected {
  void* layer = nullptr;
  TextSearchMatch* first = nullptr;
  TextSearchMatch* last = nullptr;
};

// A node that cannot be allocated drops that match only; the search goes on.
void keepMatch(void* data, const TextMatchList* match) {
  auto* c = static_cast<Collected*>(data);
  if (c == nullptr || match == nullptr || match->count == 0) return;
  auto* node = static_cast<TextSearchMatch*>(call::rmmCallocName(1, sizeof(TextSearchMatch), kSource, __LINE__));
  if (node == nullptr) return;
  const size_t bytes = matchBytes(match->count);
  auto* copy = static_cast<TextMatchList*>(call::rmmCallocName(1, static_cast<uint32_t>(bytes), kSource, __LINE__));
  if (copy == nullptr) {
    RMM_Free(node);
    return;
  }
  std::memcpy(copy, match, bytes);
  node->layer = c->layer;
  node->match = copy;
  node->prev = c->last;
  if (c->last != nullptr) c->last->next = node;
  else c->first = node;
  c->last = node;
}

// Loads the page, gives it a view in the window and searches each of its
// shown vector layers. Without a layer as its first child a page has no
// match.
Collected searchPage(TextSearchData* s, void* page) {
  Collected found;
  DOC_LoadAllData(page);
  DOC_NewView(s->window, page);
  void* first = OBJ_GetFirstChild(page);
  if (asLayer(first) == nullptr) return found;
  for (void* child = first; child != nullptr; child = OBJ_GetNextSibling(child)) {
    ElsData* layer = asLayer(child);
    if (layer == nullptr || layer->kind < kFirstVectorKind || layer->kind > kLastVectorKind) continue;
    void* view = DOC_GetView(s->window, layer);
    if (view == nullptr || DOC_GetViewProperty(s->window, layer, VPROP_SHOWN) == 0) continue;
    EdtDesc* desc = eel_GetEdtDesc(layer);
    if (desc == nullptr || desc->root == nullptr) continue;
    found.layer = layer;
    EEL_SearchText(view, &desc->root->hdr, s->pattern, s->flags, keepMatch, &found);
  }
  return found;
}

// Searches page after page from the given one (included) in the direction;
// the first page with matches becomes the match page, its list replaces the
// former one and its first (forwards) or last match becomes current. 0, or
// -1 with nothing changed when the pages run out.
int32_t seek(TextSearchData* s, void* page, bool forward) {
  for (; page != nullptr; page = forward ? DOC_GetNextPage(page, 1) : DOC_GetPrevPage(page, 1)) {
    Collected found = searchPage(s, page);
    if (found.first == nullptr) continue;
    freeList(s->matches);
    s->matches = found.first;
    s->matchPage = page;
    s->current = forward ? found.first : found.last;
    return 0;
  }
  return -1;
}

int32_t step(TextSearchData* s, bool forward) {
  if (s->current != nullptr) {
    if (TextSearchMatch* next = forward ? s->current->next : s->current->prev) {
      s->current = next;
      return 0;
    }
  }
  void* from = s->matchPage;
  if (s->current != nullptr) from = forward ? DOC_GetNextPage(s->matchPage, 1) : DOC_GetPrevPage(s->matchPage, 1);
  return from != nullptr ? seek(s, from, forward) : -1;
}

int32_t fromEnd(TextSearchData* s, bool first) {
  if (s->matchPage == nullptr) return -1;
  void* root = OBJ_GetRoot(s->matchPage);
  void* page = first ? DOC_GetFirstPage(root, 1) : DOC_GetLastPage(root, 1);
  return page != nullptr ? seek(s, page, first) : -1;
}

// The centre of the current match: the mean of its first piece's corners,
// each corner divided by 4 before adding.
bool centreOf(const TextSearchData* s, MplPoint* out) {
  if (s->current == nullptr || s->current->match == nullptr || s->current->match->count == 0) return false;
  const MplPoint* c = s->current->match->matches[0].corners;
  out->x = c[0].x / 4 + c[1].x / 4 + c[2].x / 4 + c[3].x / 4;
  out->y = c[0].y / 4 + c[1].y / 4 + c[2].y / 4 + c[3].y / 4;
  return true;
}

// The replacement's length spread over the pieces: each piece but the last
// keeps its count while the rest of the length covers it and takes the rest
// (then 0) once it does not; the last piece takes whatever remains.
void spreadLength(TextMatchList* match, int32_t length) {
  int32_t left = length;
  for (uint16_t i = 0; i < match->count; ++i) {
    TextMatch& piece = match->matches[i];
    if (i + 1 == match->count || left < piece.length) {
      piece.length = static_cast<uint16_t>(left);
      left = 0;
    } else {
      left -= piece.length;
    }
  }
}

// The layer whose map places the window's page: the base raster of its view,
// else the active layer, else the page's first layer.
void* placingLayer(void* window, void* page) {
  if (PageViewData* v = pageView(window, page)) {
    if (v->rasterRefLayer != nullptr) return v->rasterRefLayer;
    if (v->vectorRefLayer != nullptr) return v->vectorRefLayer;
  }
  return page != nullptr ? OBJ_GetFirstChild(page) : nullptr;
}

// Moves one axis of the visible area by the distance from its centre to the
// point when the point lies outside; true when it moved.
bool bringInto(int32_t& low, int32_t& high, int32_t point) {
  if (point >= low && point <= high) return false;
  const int64_t centre = (static_cast<int64_t>(low) + high) / 2;
  const int64_t shift = point - centre;
  low = mpl_Int64ToInt32Sat(low + shift);
  high = mpl_Int64ToInt32Sat(high + shift);
  return true;
}

}  // namespace
}  // namespace tarvex::obj::search

using namespace tarvex::obj::search;
namespace call = tarvex::obj::call;

extern "C" {

TARVEX_API void* TSL_SearchOpen(void* window, const char* pattern, uint32_t flags) {
  if (window == nullptr || pattern == nullptr) return nullptr;
  void* page = currentPageOf(window);
  if (page == nullptr) return nullptr;
  auto* s = static_cast<TextSearchData*>(OBJ_Create(OBJCLASS_TEXT_SEARCH, 0, sizeof(TextSearchData), nullptr));
  if (s == nullptr) return nullptr;
  const size_t n = std::strlen(pattern);
  s->pattern = static_cast<char*>(call::rmmCallocName(1, static_cast<uint32_t>(n + 1), kSource, __LINE__));
  if (s->pattern == nullptr) {
    OBJ_DestroyObject(s);
    return nullptr;
  }
  std::memcpy(s->pattern, pattern, n + 1);
  s->flags = flags;
  s->matchPage = page;
  s->highlight = 1;
  s->window = window;
  int32_t result;
  if ((flags & TSL_SEARCH_FORWARD) != 0) {
    result = TSL_SearchNext(s);
    if (result != 0 && (flags & TSL_SEARCH_WRAP) != 0) result = TSL_SearchFirst(s);
  } else {
    result = TSL_SearchPrev(s);
  }
  if (result != 0) {
    OBJ_DestroyObject(s);
    return nullptr;
  }
  return s;
}

TARVEX_API int32_t TSL_SearchClose(void* search) {
  TextSearchData* s = asSearch(search);
  if (s == nullptr) return -1;
  freeList(s->matches);
  s->matches = nullptr;
  s->current = nullptr;
  RMM_Free(s->pattern);
  s->pattern = nullptr;
  return 0;
}

TARVEX_API int32_t TSL_SearchNext(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? step(s, true) : -1;
}

TARVEX_API int32_t TSL_SearchPrev(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? step(s, false) : -1;
}

TARVEX_API int32_t TSL_SearchFirst(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? fromEnd(s, true) : -1;
}

TARVEX_API int32_t TSL_SearchLast(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? fromEnd(s, false) : -1;
}

TARVEX_API int32_t TSL_SearchReplace(void* search, const char* text, int32_t length) {
  TextSearchData* s = asSearch(search);
  if (s == nullptr || s->current == nullptr || s->current->match == nullptr) return -1;
  // The engine copies length bytes of the text: never past its end.
  length = text != nullptr && length > 0
               ? static_cast<int32_t>(strnlen(text, static_cast<size_t>(std::min(length, kMaxReplacement))))
               : 0;
  const MapRecord* map = layerMap(s->window, s->current->layer);
  EEL_ReplaceText(s->current->match, text, length, map);
  spreadLength(s->current->match, length);
  EEL_CalcMatchArea(s->current->match, map);
  return 0;
}

TARVEX_API int32_t TSL_SearchDrawHighlight(void* window, HDC deviceContext, void* search) {
  TextSearchData* s = asSearch(search);
  if (s == nullptr || s->highlight == 0 || s->current == nullptr || deviceContext == nullptr) return 0;
  if (window == nullptr || currentPageOf(window) != s->matchPage) return 0;
  PageViewData* view = pageView(window, s->matchPage);
  if (view == nullptr) return 0;
  DrawTarget target{deviceContext, nullptr};
  const uint32_t colour = view->display.dspInvert != 0 ? kHighlightInverted : kHighlight;
  EGF_DrawMatch(&target, &view->display, layerMap(window, s->current->layer), s->current->match, colour);
  return 0;
}

TARVEX_API int32_t TSL_SearchUndrawHighlight(const GuiRef* viewWindow, void* search) {
  TextSearchData* s = asSearch(search);
  if (viewWindow == nullptr || s == nullptr || s->current == nullptr || s->current->match == nullptr) return 0;
  const MapRecord* map = layerMap(s->window, s->current->layer);
  if (map == nullptr) return 0;
  // The repaint this causes must not draw the highlight again.
  const uint32_t former = s->highlight;
  s->highlight = 0;
  int64_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  const TextMatchList* m = s->current->match;
  for (uint16_t i = 0; i < m->count; ++i) {
    for (const MplPoint& corner : m->matches[i].corners) {
      MplPoint d{};
      MPL_PT_XWORKtoDISP(&corner, &d, map);
      x0 = std::min<int64_t>(x0, d.x);
      y0 = std::min<int64_t>(y0, d.y);
      x1 = std::max<int64_t>(x1, d.x);
      y1 = std::max<int64_t>(y1, d.y);
    }
  }
  if (m->count > 0 && viewWindow->window != nullptr) {
    const RECT area{mpl_Int64ToInt32Sat(x0), mpl_Int64ToInt32Sat(y0), mpl_Int64ToInt32Sat(x1 + 1),
                    mpl_Int64ToInt32Sat(y1 + 1)};
    InvalidateRect(viewWindow->window, &area, FALSE);
    UpdateWindow(viewWindow->window);
  }
  s->highlight = former;
  return 0;
}

TARVEX_API int32_t TSL_SearchShowMatchedPage(void* window) {
  if (window == nullptr) return 0;
  TextSearchData* s = asSearch(tarvex::tslGet<PROP_SEARCH>(window));
  MplPoint centre{};
  if (s == nullptr || s->matchPage == nullptr || !centreOf(s, &centre)) return 0;
  void* current = currentPageOf(window);
  void* page = s->matchPage;
  if (page != current) {
    API_NotifyChangePage(window, page);
    TSL_SetProperty(window, PROP_CURRENT_PAGE, reinterpret_cast<intptr_t>(page));
    COM_PointAtDocument(window);
    VIW_DisplayComponent(window);
  }
  PageViewData* view = pageView(window, page);
  if (view == nullptr) return 0;
  // The point goes to page coordinates with a map of the page it lies on
  // (now the window's page), so that pages of other resolutions place it
  // right.
  MplPoint work{}, point{};
  MPL_PT_XWORKtoWORK(&centre, &work);
  const MapRecord* map = layerMap(window, placingLayer(window, page));
  if (map == nullptr || MPL_PT_WORKtoPAGE(&work, &point, map) != 0) return 0;
  MplRect& shown = view->display.dspView;
  const bool movedX = bringInto(shown.x0, shown.x1, point.x);
  const bool movedY = bringInto(shown.y0, shown.y1, point.y);
  if (movedX || movedY) {
    TSL_SetProperty(window, PROP_REDRAW, 1);
    VDS_MoveViewport(view);
    VDS_SetDISPloc(page, view);
    if (HWND viewWindow = tarvex::tslGet<PROP_WINDOW_HANDLE>(window)) {
      InvalidateRect(viewWindow, nullptr, FALSE);
      UpdateWindow(viewWindow);
    }
  }
  return 0;
}

TARVEX_API int32_t TSL_SearchGetPoint(void* search, MplPoint* pointOut) {
  TextSearchData* s = asSearch(search);
  MplPoint centre{};
  if (s == nullptr || pointOut == nullptr || !centreOf(s, &centre)) return -1;
  *pointOut = centre;
  return 0;
}

TARVEX_API void* TSL_SearchQueryPage(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? s->matchPage : nullptr;
}

TARVEX_API void* TSL_SearchGetMatchPage(void* search) { return TSL_SearchQueryPage(search); }

TARVEX_API void* TSL_SearchQueryLayer(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr && s->current != nullptr ? s->current->layer : nullptr;
}

TARVEX_API const char* TSL_SearchGetPattern(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? s->pattern : nullptr;
}

TARVEX_API uint32_t TSL_SearchGetFlags(void* search) {
  TextSearchData* s = asSearch(search);
  return s != nullptr ? s->flags : 0;
}

TARVEX_API uint32_t TSL_SearchSetFlags(void* search, uint32_t flags) {
  if (TextSearchData* s = asSearch(search)) s->flags = flags;
  return flags;
}

TARVEX_API uint32_t TSL_SearchAllowMatchHighlight(void* search, uint32_t allowed) {
  TextSearchData* s = asSearch(search);
  if (s == nullptr) return 0;
  const uint32_t former = s->highlight;
  s->highlight = allowed;
  return former;
}

}  // extern "C"
