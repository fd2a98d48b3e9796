/* Text of a vector layer: searching it (a match may run across line ends
 * and across elements, so it is a list of element pieces), selecting the
 * pieces inside a rectangle, copying them out, replacing matched text and
 * setting an element's whole text. Text is UTF-8; case folding maps a-z
 * only; the typographic quotes U+2018, U+2019, U+201C and U+201D separate
 * words like the ASCII separators. */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "edit.h"
#include "tarvex09.h"
#include "tarvex_properties.h"

namespace tarvex::eel {
namespace {

// Record positions are 16-bit: text beyond this is not searched or selected.
constexpr size_t kMaxPosition = 0xFFFF;
// The failure table holds 16-bit entries.
constexpr size_t kMaxPattern = 0x7FFF;
// Halving a range for the rectangle selection ends at single characters;
// this bounds the nesting for the longest text.
constexpr int kMaxHalvings = 40;

inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool asciiSeparator(unsigned char c) {
  return std::strchr(",: ;.()'\"\t\n\r", c) != nullptr && c != '\0';
}

// A typographic quote (E2 80 98/99/9C/9D) starting at p, within n bytes.
bool quoteAt(const unsigned char* p, size_t n) {
  return n >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0x98 || p[2] == 0x99 || p[2] == 0x9C || p[2] == 0x9D);
}

// The character that ends just before position i of the run is a separator.
bool separatorBefore(std::string_view run, size_t i) {
  if (i == 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(run.data());
  if (asciiSeparator(p[i - 1])) return true;
  return i >= 3 && quoteAt(p + i - 3, 3);
}

// The character that starts at position i of the run is a separator.
bool separatorAt(std::string_view run, size_t i) {
  if (i >= run.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(run.data());
  return asciiSeparator(p[i]) || quoteAt(p + i, run.size() - i);
}

struct SearchState {
  uint32_t flags;
  const MapRecord* map;
  TextSearchCallback callback;
  void* data;
  std::string pattern;
  std::vector<int16_t> failure;
  size_t matched = 0;
  std::vector<TextMatch> match;
  void* context;
};

bool ignoreCase(const SearchState& s) { return (s.flags & EEL_SEARCH_IGNORE_CASE) != 0; }
bool wholeWords(const SearchState& s) { return (s.flags & EEL_SEARCH_WHOLE_WORDS) != 0; }

std::vector<int16_t> failureTable(const std::string& p) {
  std::vector<int16_t> f(p.size(), 0);
  size_t k = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    while (k > 0 && p[i] != p[k]) k = static_cast<size_t>(f[k]);
    if (p[i] == p[k]) ++k;
    // Entry i + 1 is the border of the first i + 1 characters.
    if (i + 1 < p.size()) f[i + 1] = static_cast<int16_t>(k);
  }
  return f;
}

void record(SearchState& s, ElementRecord* e, size_t pos) {
  if (!s.match.empty()) {
    TextMatch& last = s.match.back();
    if (last.element == e && size_t{last.offset} + last.length == pos) {
      ++last.length;
      ++s.matched;
      return;
    }
  }
  TextMatch m{};
  m.element = e;
  m.offset = static_cast<uint16_t>(pos);
  m.length = 1;
  s.match.push_back(m);
  ++s.matched;
}

// Drops characters from the front of the match until keep remain.
void keepLast(SearchState& s, size_t keep) {
  while (s.matched > keep && !s.match.empty()) {
    TextMatch& first = s.match.front();
    if (first.length <= 1) {
      s.match.erase(s.match.begin());
    } else {
      ++first.offset;
      --first.length;
    }
    --s.matched;
  }
  if (keep == 0) s.match.clear();
}

TextMatchList* buildList(const std::vector<TextMatch>& records, size_t room) {
  room = std::max(room, records.size());
  if (room == 0) room = 1;
  auto* list = static_cast<TextMatchList*>(
      RMM_Calloc(1, static_cast<uint32_t>(sizeof(TextMatchList) + (room - 1) * sizeof(TextMatch))));
  if (list == nullptr) return nullptr;
  list->count = static_cast<uint16_t>(records.size());
  std::copy(records.begin(), records.end(), list->matches);
  return list;
}

void complete(SearchState& s) {
  if (s.callback != nullptr && !s.match.empty() && s.match.size() <= 0xFFFF) {
    if (TextMatchList* list = buildList(s.match, s.match.size())) {
      EEL_CalcMatchArea(list, s.map);
      s.callback(s.data, list);
      RMM_Free(list);
    }
  }
  s.match.clear();
  s.matched = 0;
}

// One character of a run: extends, falls back or completes the match.
void step(SearchState& s, ElementRecord* e, std::string_view run, size_t i, size_t base) {
  const unsigned char raw = static_cast<unsigned char>(run[i]);
  const unsigned char c = ignoreCase(s) ? fold(raw) : raw;
  const size_t n = s.pattern.size();
  for (;;) {
    const bool equal = c == static_cast<unsigned char>(s.pattern[s.matched]);
    const bool mayStart = !wholeWords(s) || s.matched > 0 || i == 0 || separatorBefore(run, i);
    if (equal && mayStart) {
      record(s, e, base + i);
      break;
    }
    if (s.matched == 0) return;
    // Fall back to the longest border that may go on (for whole words, one
    // that ends at a blank of the pattern), until c fits or nothing is left.
    size_t d = static_cast<size_t>(s.failure[s.matched]);
    if (wholeWords(s))
      while (d > 0 && s.pattern[d - 1] != ' ') d = static_cast<size_t>(s.failure[d]);
    keepLast(s, d);
  }
  if (s.matched < n) return;
  if (!wholeWords(s) || i + 1 == run.size() || separatorAt(run, i + 1))
    complete(s);
  else {
    s.match.clear();
    s.matched = 0;
  }
}

// The first position from i where a match may begin: a character equal to
// the pattern's first (either case of a letter when case is ignored).
size_t nextCandidate(const SearchState& s, std::string_view run, size_t i) {
  const auto first = static_cast<unsigned char>(s.pattern[0]);
  if (!ignoreCase(s) || first < 'A' || first > 'Z') {
    const void* hit = std::memchr(run.data() + i, first, run.size() - i);
    return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - run.data()) : run.size();
  }
  const auto lower = static_cast<unsigned char>(first + 32);
  for (; i < run.size(); ++i) {
    const auto c = static_cast<unsigned char>(run[i]);
    if (c == first || c == lower) return i;
  }
  return i;
}

// Outside a partial match the run is skipped to the next character that can
// begin one; a partial match goes on character by character.
void searchRun(SearchState& s, ElementRecord* e, std::string_view run, size_t base) {
  for (size_t i = 0; i < run.size(); ++i) {
    if (s.matched == 0) {
      i = nextCandidate(s, run, i);
      if (i >= run.size()) return;
    }
    step(s, e, run, i, base);
  }
}

// A text element line by line: CR and LF end a line and are skipped.
template <typename F>
void eachLine(const char* text, F&& f) {
  if (text == nullptr) return;
  const size_t len = strnlen(text, kMaxPosition + 1);
  const size_t n = std::min(len, kMaxPosition);
  size_t start = 0;
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    if (end > start) f(std::string_view(text + start, end - start), start);
    while (end < n && (text[end] == '\r' || text[end] == '\n')) ++end;
    start = end;
  }
}

// The corners of a range of an element's text, in display coordinates.
bool displayCorners(ElementRecord* e, size_t first, size_t count, const MapRecord* map, MplPoint out[4]) {
  MplPoint x[4]{};
  if (typeClass(e->type) == ELC_TEXT) {
    if (EGF_CalcTextRect(e, static_cast<int32_t>(first), static_cast<int32_t>(count), map, x) != 0) return false;
  } else if (typeClass(e->type) == ELC_FORMATTED_TEXT) {
    auto* f = reinterpret_cast<FormattedTextElement*>(e);
    if (f->textObject == nullptr || ETX_ObjGetRect(f->textObject, static_cast<int16_t>(first),
                                                   static_cast<int16_t>(count), &f->placement, x, map) != 0)
      return false;
  } else {
    return false;
  }
  for (int k = 0; k < 4; ++k) MPL_PT_XWORKtoDISP(&x[k], &out[k], map);
  return true;
}

struct SelectState {
  MplRect rect;  // display, normalised
  const MapRecord* map;
  std::vector<TextMatch> pieces;
  bool extract;
  char* buffer;  // null: only count
  size_t size;
  size_t written;
};

int cellOf(const MplPoint& p, const MplRect& r) {
  const int cx = p.x < r.x0 ? 0 : (p.x > r.x1 ? 2 : 1);
  const int cy = p.y < r.y0 ? 0 : (p.y > r.y1 ? 2 : 1);
  return cx + 3 * cy;
}

void takePiece(SelectState& s, ElementRecord* e, std::string_view run, size_t base, size_t first, size_t count) {
  if (!s.pieces.empty()) {
    TextMatch& last = s.pieces.back();
    if (last.element == e && size_t{last.offset} + last.length == base + first) {
      last.length = static_cast<uint16_t>(last.length + count);
    } else {
      s.pieces.push_back(TextMatch{{}, e, static_cast<uint16_t>(base + first), static_cast<uint16_t>(count)});
    }
  } else {
    s.pieces.push_back(TextMatch{{}, e, static_cast<uint16_t>(base + first), static_cast<uint16_t>(count)});
  }
  if (s.extract) {
    const size_t n = std::min(count, s.size - s.written);
    if (s.buffer != nullptr) std::memcpy(s.buffer + s.written, run.data() + first, n);
    s.written += n;
  }
}

void selectRange(SelectState& s, ElementRecord* e, std::string_view run, size_t base, size_t first, size_t count,
                 int depth) {
  if (count == 0) return;
  MplPoint q[4];
  if (!displayCorners(e, base + first, count, s.map, q)) return;
  int cells[4];
  for (int k = 0; k < 4; ++k) cells[k] = cellOf(q[k], s.rect);
  if (cells[0] == 4 && cells[1] == 4 && cells[2] == 4 && cells[3] == 4) {
    takePiece(s, e, run, base, first, count);
    return;
  }
  auto all = [&](auto pred) { return pred(cells[0]) && pred(cells[1]) && pred(cells[2]) && pred(cells[3]); };
  if (all([&](int c) { return c == cells[0]; }) || all([](int c) { return c / 3 == 0; }) ||
      all([](int c) { return c / 3 == 2; }) || all([](int c) { return c % 3 == 0; }) ||
      all([](int c) { return c % 3 == 2; }))
    return;
  // Texts are UTF-8: the range is halved between characters, and one
  // character (of one byte or several) is the smallest piece, so that a
  // piece never holds part of a character.
  auto continues = [&](size_t at) { return (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80; };
  const size_t end = first + count;
  size_t half = first + count / 2;
  while (half < end && continues(half)) ++half;
  if (half == end) {
    half = first + count / 2;
    while (half > first && continues(half)) --half;
  }
  if (half == first || depth >= kMaxHalvings) {
    takePiece(s, e, run, base, first, count);
    return;
  }
  selectRange(s, e, run, base, first, half - first, depth + 1);
  selectRange(s, e, run, base, half, end - half, depth + 1);
}

TextMatchList* selectOrExtract(void* view, ElementRecord* start, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               char* buffer, int32_t size, uint16_t* written) {
  const bool extract = written != nullptr;
  SelectState s{MplRect{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)},
                viewMap(view),
                {},
                extract,
                buffer,
                buffer == nullptr ? SIZE_MAX : (size > 0 ? static_cast<size_t>(size) : 0),
                0};
  if (start == nullptr) {
    EdtDesc* desc = eel_GetEdtDesc(view);
    if (desc != nullptr && desc->root != nullptr) start = &desc->root->hdr;
  }
  if (start != nullptr) EEL_EnumerateObject(view, start, 0x793C, EEL_Callback_TextSelect, &s);
  if (written != nullptr) *written = static_cast<uint16_t>(std::min<size_t>(s.written, 0xFFFF));
  if (extract || s.pieces.empty()) return nullptr;
  const size_t room = (s.pieces.size() + 15) / 16 * 16;
  return buildList(s.pieces, room);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API int32_t EEL_Callback_TextSearch(void* context, ElementRecord* element, void* data, EnumState*) {
  auto* s = static_cast<SearchState*>(data);
  if (element == nullptr || s == nullptr) return 0;
  const int32_t cls = typeClass(element->type);
  if (cls == ELC_TEXT && element->type == ELT_TEXT) {
    eachLine(reinterpret_cast<TextElement*>(element)->text,
             [&](std::string_view run, size_t base) { searchRun(*s, element, run, base); });
  } else if (cls == ELC_FORMATTED_TEXT) {
    auto* f = reinterpret_cast<FormattedTextElement*>(element);
    if (f->textObject == nullptr) return 0;
    int32_t length = 0;
    if (const char* plain = ETX_ObjQueryText(f->textObject, &length); plain != nullptr && length > 0) {
      searchRun(*s, element, std::string_view(plain, std::min<size_t>(static_cast<size_t>(length), kMaxPosition)), 0);
    } else if (auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 0))) {
      const intptr_t p105 = TSL_GetProperty(context, PROP_VIEW_WINDOW), p104 = TSL_GetProperty(context, PROP_VIEW_OBJECT);
      ETX_SubObjParmsSet(p105, p104, element);
      EEL_EnumerateObject(context, form, 0x793C, EEL_Callback_TextSearch, s);
      ETX_SubObjParmsReset(p105, p104, element);
    }
  }
  return 0;
}

TARVEX_API int32_t EEL_SearchText(void* layerView, ElementRecord* start, const char* pattern, uint32_t flags,
                                  TextSearchCallback callback, void* data) {
  if (pattern == nullptr || pattern[0] == '\0') return -1;
  const size_t n = strnlen(pattern, kMaxPattern + 1);
  if (n > kMaxPattern) return -1;
  SearchState s{flags, viewMap(layerView), callback, data, std::string(pattern, n), {}, 0, {}, layerView};
  if (ignoreCase(s))
    for (char& c : s.pattern) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  s.failure = failureTable(s.pattern);
  if (start == nullptr) {
    EdtDesc* desc = eel_GetEdtDesc(layerView);
    if (desc == nullptr || desc->root == nullptr) return 0;
    start = &desc->root->hdr;
  }
  EEL_EnumerateObject(layerView, start, 0x793C, EEL_Callback_TextSearch, &s);
  return 0;
}

TARVEX_API int32_t EEL_Callback_TextSelect(void*, ElementRecord* element, void* data, EnumState*) {
  auto* s = static_cast<SelectState*>(data);
  if (element == nullptr || s == nullptr || element->type != ELT_TEXT) return 0;
  const char* text = reinterpret_cast<TextElement*>(element)->text;
  const size_t total = text != nullptr ? std::min(strnlen(text, kMaxPosition), kMaxPosition) : 0;
  eachLine(text, [&](std::string_view run, size_t base) {
    selectRange(*s, element, run, base, 0, run.size(), 0);
    // A piece that reaches the end of the element's text ends a line.
    size_t end = base + run.size();
    const bool reachesEnd = !s->pieces.empty() && s->pieces.back().element == element &&
                            size_t{s->pieces.back().offset} + s->pieces.back().length == end;
    while (end < total && (text[end] == '\r' || text[end] == '\n')) ++end;
    if (s->extract && reachesEnd && end >= total && s->size - s->written >= 2) {
      if (s->buffer != nullptr) {
        s->buffer[s->written] = '\r';
        s->buffer[s->written + 1] = '\n';
      }
      s->written += 2;
    }
  });
  return 0;
}

TARVEX_API TextMatchList* EEL_SelectText(void* layerView, ElementRecord* start, uint32_t, int32_t x0, int32_t y0,
                                         int32_t x1, int32_t y1) {
  return selectOrExtract(layerView, start, x0, y0, x1, y1, nullptr, 0, nullptr);
}

TARVEX_API uint16_t EEL_ExtractText(char* buffer, int32_t size, void* layerView, ElementRecord* start, uint32_t,
                                    int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  uint16_t written = 0;
  // Without a buffer only the length is wanted.
  selectOrExtract(layerView, start, x0, y0, x1, y1, buffer, size, &written);
  return written;
}

TARVEX_API void EEL_CalcMatchArea(TextMatchList* match, const MapRecord* map) {
  if (match == nullptr) return;
  for (uint16_t i = 0; i < match->count; ++i) {
    TextMatch& m = match->matches[i];
    if (m.element == nullptr) continue;
    if (typeClass(m.element->type) == ELC_TEXT) {
      EGF_CalcTextRect(m.element, m.offset, m.length, map, m.corners);
    } else if (typeClass(m.element->type) == ELC_FORMATTED_TEXT) {
      auto* f = reinterpret_cast<FormattedTextElement*>(m.element);
      if (f->textObject != nullptr)
        ETX_ObjGetRect(f->textObject, static_cast<int16_t>(m.offset), static_cast<int16_t>(m.length), &f->placement,
                       m.corners, map);
    }
  }
}

TARVEX_API void EEL_ReplaceText(TextMatchList* match, const char* text, int32_t length, const MapRecord* map) {
  if (match == nullptr || match->count == 0) return;
  if (text == nullptr || length < 0) length = 0;
  int32_t used = 0;
  for (uint16_t i = 0; i < match->count; ++i) {
    TextMatch& m = match->matches[i];
    const int32_t left = length - used;
    const int32_t take = i + 1 == match->count ? left : std::min<int32_t>(m.length, left);
    const char* piece = text != nullptr ? text + used : "";
    if (m.element == nullptr) continue;
    if (typeClass(m.element->type) == ELC_TEXT) {
      EGF_TextReplace(m.element, m.offset, m.length, piece, take);
      EGF_CalcTextMer(m.element, map);
    } else if (typeClass(m.element->type) == ELC_FORMATTED_TEXT) {
      auto* f = reinterpret_cast<FormattedTextElement*>(m.element);
      if (f->textObject != nullptr) ETX_ObjReplaceText(f->textObject, m.offset, m.length, piece, take);
      recalcMer(m.element, map);
    }
    // Later pieces of the same element move with the change.
    const int32_t delta = take - m.length;
    for (uint16_t j = static_cast<uint16_t>(i + 1); j < match->count; ++j)
      if (match->matches[j].element == m.element && match->matches[j].offset >= m.offset)
        match->matches[j].offset = static_cast<uint16_t>(std::clamp<int32_t>(match->matches[j].offset + delta, 0, 0xFFFF));
    used += take;
  }
}

TARVEX_API int32_t EEL_SetText(void* layerView, ElementRecord* element, const char* text) {
  if (element == nullptr || (element->type != ELT_TEXT && element->type != ELT_ANNOTATION)) return -1;
  const char* src = text != nullptr ? text : "";
  const size_t n = std::strlen(src);
  auto* copy = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n + 1), 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, src, n + 1);
  char** field = element->type == ELT_TEXT ? &reinterpret_cast<TextElement*>(element)->text
                                           : &reinterpret_cast<AnnotationElement*>(element)->note;
  RMM_Free(*field);
  *field = copy;
  if (EdtDesc* desc = eel_GetEdtDesc(layerView)) desc->dirty = 1;
  EEL_SetObjectFlags(element, 0x2020);
  recalcMer(element, viewMap(layerView));
  if (GroupElement* parent = EEL_GetParent(element))
    if (const Mer* m = storedMer(element)) EEL_ExpandMer(&parent->mer, m);
  return 0;
}

}  // extern "C"
