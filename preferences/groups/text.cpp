/* Text preferences: where plain text files land on a page (group 12,
 * "ASCII Text"), the formatted text engine's settings with the font
 * translation table that maps the faces of imported documents to ours
 * (group 14, "FormattedText" and its translation section), the font library
 * of the DGN reader (group 19, "DGN Fonts", read only) and the last text
 * search (group 21, "Text Search"). */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace cfg {

namespace {

namespace k = keys;
using namespace table;
using A = AsciiTextPrefs;
using X = FontXlatPrefs;
using T = TextSearchPrefs;

constexpr Row<A> kAsciiRows[] = {
    longInteger(k::kSecAsciiText, k::kXOffset, field<&A::xOffset>()),
    longInteger(k::kSecAsciiText, k::kYOffset, field<&A::yOffset>()),
};

constexpr uint32_t kFormatted = k::kSecFormattedText;

/* "FormattedText" in the order written; "MsgIfNoMapping" is only read. */
constexpr Row<X> kFontXlatRows[] = {
    integer16(kFormatted, k::kPagePresentation, field<&X::pagePresentation>()),
    integer16(kFormatted, k::kBorders, field<&X::borders>()),
    text(kFormatted, k::kAsciiTemplate, field<&X::asciiTemplate>()),
    text(kFormatted, k::kHotspotTriggerString, field<&X::hotspotTriggerString>()),
    integer16(kFormatted, k::kExternalLoader, field<&X::externalLoader>()),
    integer16(kFormatted, k::kMsgIfNoMapping, field<&X::msgIfNoMapping>()).readOnly(),
};

constexpr uint32_t kSearch = k::kSecTextSearch;

constexpr Row<T> kTextSearchRows[] = {
    text(kSearch, k::kSearchString, field<&T::searchString>()),
    integer(kSearch, k::kMatchCase, field<&T::matchCase>()),
    integer(kSearch, k::kWholeWords, field<&T::wholeWords>()),
    integer(kSearch, k::kSearchDirection, field<&T::searchDirection>()),
    rect(kSearch, k::kTextSearchRect, field<&T::searchRect>()),
};

/* ---- the font translation section ---- */

constexpr int32_t kKeyListSize = 8000;     // the section's key list as read
constexpr int32_t kTranslationSize = 256;  // one value as read
constexpr int32_t kDgnFontKeys = 50;       // "DGNFont000" .. "DGNFont049"

struct StyleWord {
  const char* word;
  uint16_t flag;  // the remap record's style bit
};
constexpr StyleWord kStyleWords[] = {{"bold", 1}, {"italic", 2}, {"underln", 4}, {"strkout", 8}};

/* The style bits of the text between the second pair of quotes: each word
 * that starts at the current place sets its bit and is passed over; any
 * other character is skipped. */
uint16_t parseStyle(std::string_view text) {
  uint16_t style = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t step = 1;
    for (const StyleWord& w : kStyleWords) {
      if (text.substr(at).starts_with(w.word)) {
        style |= w.flag;
        step = std::strlen(w.word);
        break;
      }
    }
    at += step;
  }
  return style;
}

const char* skipCommasAndBlanks(const char* p) {
  while (*p == ',' || *p == ' ' || *p == '\t') ++p;
  return p;
}

/* A scale in thousandths; 0 stands for 1.0. */
float scaleOf(const char* p) {
  int32_t thousandths = QEL_OS_atol(p);
  return thousandths == 0 ? 1.0f : static_cast<float>(thousandths / 1000.0);
}

/* A scale as written: thousandths, a positive scale rounded to the nearest. */
int32_t thousandthsOf(float scale) {
  return mpl_DoubleToInt32Sat(std::trunc(static_cast<double>(scale) * 1000.0 + 0.5));
}

/* Makes the library's table and the group's table at the first use; the
 * group's starts as a copy of the library's. A table keeps its translations
 * even when no font database can be opened for the default pool. */
void ensureTranslationTables(State& s) {
  if (s.globalFontRemap != nullptr) return;
  auto create = [] {
    FontRemapTable* t = FNT_RemapTblCreate();
    return t != nullptr ? t : fnt_RemapTblCreateIn(nullptr);
  };
  s.globalFontRemap = create();
  FontRemapTable* own = create();
  if (own != nullptr && s.globalFontRemap != nullptr) FNT_RemapTblCopy(own, s.globalFontRemap);
  s.fontXlat.defaults.remapTable = own;
  s.fontXlat.live.remapTable = own;
}

/* Fills the group's table from the translation section: every key whose
 * value begins with a double quote. */
void readTranslations(FontRemapTable* table, const FileSpec* f) {
  char section[CFG_TEXT_SIZE];
  if (cfg_LoadText(k::kSecFontTranslation, section, sizeof section) == nullptr) return;
  std::vector<char> list(kKeyListSize + 1, '\0');
  int32_t n = CFG_RawGetString(section, nullptr, "", list.data(), kKeyListSize, f);
  if (n < 0) n = 0;
  if (n > kKeyListSize) n = kKeyListSize;
  std::string_view names(list.data(), static_cast<size_t>(n));
  while (!names.empty()) {
    size_t end = names.find('\0');
    std::string key(names.substr(0, end));
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
    if (key.empty()) continue;
    char value[kTranslationSize];
    CFG_GetIniStringByKey(k::kSecFontTranslation, key.c_str(), "", value, sizeof value, f);
    RemapRecord r{};
    if (cfg_ParseFontTranslation(key.c_str(), value, &r) == 0) FNT_RemapTblDefineRemap(table, &r);
  }
}

/* Writes the section anew: one key per entry of the group's table. */
int32_t writeTranslations(FontRemapTable* table, const FileSpec* f) {
  char section[CFG_TEXT_SIZE];
  if (cfg_LoadText(k::kSecFontTranslation, section, sizeof section) == nullptr) return -1;
  CFG_PutIniSection(section, nullptr, f);
  WriteStatus st;
  for (uint16_t n = 0; table != nullptr && n < UINT16_MAX; ++n) {
    const RemapRecord* r = FNT_RemapTblQueryRemap(table, n);
    if (r == nullptr) break;
    std::string styles;
    for (const StyleWord& w : kStyleWords)
      if ((r->style & w.flag) != 0) styles += std::string(w.word) + " ";
    char value[kTranslationSize];
    std::snprintf(value, sizeof value, "\"%s\", \"%s\", %ld, %ld", fieldText(r->target).c_str(),
                  styles.c_str(), static_cast<long>(thousandthsOf(r->widthScale)),
                  static_cast<long>(thousandthsOf(r->sizeScale)));
    st(CFG_PutIniStringByKey(k::kSecFontTranslation, fieldText(r->source).c_str(), value, f));
  }
  return st.status;
}

/* One "DGNFont" value: "library", number. A nonzero number replaces the
 * record's library and number. */
void takeDgnFont(const char* value, DgnFontPrefs& p) {
  std::string_view v(value);
  size_t open = v.find('"');
  std::string_view name;
  size_t after = v.size();
  if (open != std::string_view::npos) {
    size_t close = v.find('"', open + 1);
    name = v.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    after = close == std::string_view::npos ? v.size() : close + 1;
  }
  size_t comma = v.find(',', after);
  if (comma == std::string_view::npos) return;
  const char* p2 = value + comma + 1;
  while (*p2 == ' ' || *p2 == '\t') ++p2;
  auto number = static_cast<int16_t>(QEL_OS_atoi(p2));
  if (number == 0) return;
  copyCut(p.library, sizeof p.library, name);
  p.number = number;
}

}  // namespace

FontXlatPrefs builtinFontXlatPrefs() {
  FontXlatPrefs p{};
  copyCut(p.hotspotTriggerString, sizeof p.hotspotTriggerString, "!HOTSPOT!");
  p.pagePresentation = 1;
  p.borders = 1;
  return p;
}

void freeTextTables() {
  State& s = state();
  FontRemapTable* own = s.fontXlat.defaults.remapTable;
  if (own != nullptr) FNT_RemapTblDestroy(own);
  if (s.globalFontRemap != nullptr) FNT_RemapTblDestroy(s.globalFontRemap);
  s.globalFontRemap = nullptr;
  s.fontXlat.defaults.remapTable = nullptr;
  s.fontXlat.live.remapTable = nullptr;
  s.dgnFont.live = DgnFontPrefs{};
  s.dgnFont.firstCall = 0;
}

void table::listTextRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_ASCIITEXT) listRows<A>(kAsciiRows, out);
  if (group == CFG_GROUP_FONTXLAT) listRows<X>(kFontXlatRows, out);
  if (group == CFG_GROUP_TEXTSEARCH) listRows<T>(kTextSearchRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API void* CFG_ReadAsciiTextPrefs(int32_t reload) {
  Group<AsciiTextPrefs>& g = state().asciiText;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_ASCIITEXT);
  if (f != nullptr) table::readRows<AsciiTextPrefs>(kAsciiRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteAsciiTextPrefs(const void* record, int32_t write) {
  Group<AsciiTextPrefs>& g = state().asciiText;
  CFG_ReadAsciiTextPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_ASCIITEXT);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<AsciiTextPrefs>(kAsciiRows, g, f), CFG_DIRTY_ASCIITEXT);
}

TARVEX_API void* CFG_ReadFontXlatPrefs(int32_t reload) {
  State& s = state();
  Group<FontXlatPrefs>& g = s.fontXlat;
  ensureTranslationTables(s);
  FontRemapTable* own = g.defaults.remapTable;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_FONTXLAT);
  g.live.remapTable = own;  // the table stays the group's whatever the record says
  if (f == nullptr) return &g.live;
  table::readRows<FontXlatPrefs>(kFontXlatRows, g, f);
  if (own != nullptr) {
    FNT_RemapTblClearAll(own);
    readTranslations(own, f);
  }
  CFG_ClearDirty(CFG_DIRTY_FONTXLAT);
  return &g.live;
}

TARVEX_API struct FontRemapTable* cfg_GlobalFontRemapTable(void) { return state().globalFontRemap; }

TARVEX_API int32_t CFG_WriteFontXlatPrefs(const void* record, int32_t write) {
  State& s = state();
  Group<FontXlatPrefs>& g = s.fontXlat;
  CFG_ReadFontXlatPrefs(0);
  FontRemapTable* own = g.defaults.remapTable;
  if (record != nullptr && record != &g.live) {
    const auto* from = static_cast<const FontXlatPrefs*>(record);
    g.live = *from;
    g.live.remapTable = own;
    if (own != nullptr && from->remapTable != nullptr && from->remapTable != own)
      FNT_RemapTblCopy(own, from->remapTable);
  }
  if (write == 0) {
    CFG_SetDirty(CFG_DIRTY_FONTXLAT);
    return 0;
  }
  const FileSpec* f = CFG_ResolveIniFile(nullptr);
  WriteStatus st;
  st(writeTranslations(own, f));
  st(table::writeRows<FontXlatPrefs>(kFontXlatRows, g, f));
  return finishWrite(st.status, CFG_DIRTY_FONTXLAT);
}

TARVEX_API int32_t cfg_ParseFontTranslation(const char* source, const char* value,
                                            RemapRecord* record) {
  if (source == nullptr || value == nullptr || record == nullptr || value[0] != '"') return -1;
  *record = RemapRecord{};
  copyCut(record->source, sizeof record->source, source);
  // The target between the first two quotes, the style words between the
  // next two.
  const char* p = value + 1;
  const char* close = std::strchr(p, '"');
  if (close == nullptr) close = p + std::strlen(p);
  copyCut(record->target, sizeof record->target, std::string_view(p, static_cast<size_t>(close - p)));
  p = *close != '\0' ? close + 1 : close;
  if (const char* open = std::strchr(p, '"')) {
    const char* end = std::strchr(open + 1, '"');
    if (end == nullptr) end = open + 1 + std::strlen(open + 1);
    record->style = parseStyle(std::string_view(open + 1, static_cast<size_t>(end - open - 1)));
    p = *end != '\0' ? end + 1 : end;
  } else {
    p += std::strlen(p);
  }
  p = skipCommasAndBlanks(p);
  record->widthScale = scaleOf(p);
  const char* comma = std::strchr(p, ',');
  record->sizeScale = comma != nullptr ? scaleOf(skipCommasAndBlanks(comma)) : 1.0f;
  return 0;
}

TARVEX_API int32_t CFG_GlobalFontXlat(const char* face, char* target, float* xScale, float* yScale,
                                      uint32_t* flags) {
  auto* prefs = static_cast<FontXlatPrefs*>(CFG_ReadFontXlatPrefs(0));
  if (face == nullptr || prefs == nullptr || prefs->remapTable == nullptr) return 0;
  const RemapRecord* r = FNT_RemapTblRemap(prefs->remapTable, face);
  if (r == nullptr) return 0;
  if (target != nullptr) copyCut(target, sizeof r->target, fieldText(r->target));
  if (xScale != nullptr) *xScale = r->widthScale;
  if (yScale != nullptr) *yScale = r->sizeScale;
  if (flags != nullptr) {
    if ((r->style & 1) != 0) *flags |= 1;
    if ((r->style & 2) != 0) *flags |= 128;
    if ((r->style & 4) != 0) *flags |= 64;
    if ((r->style & 8) != 0) *flags |= 32;
  }
  return 1;
}

/* The first call reads; later calls read again only with reload. Without a
 * file the record is empty. */
TARVEX_API void* CFG_ReadDgnFontPrefs(int32_t reload) {
  Group<DgnFontPrefs>& g = state().dgnFont;
  if (g.firstCall == 0) {
    g.firstCall = 1;
    reload = 1;
  }
  if (reload == 0) return &g.live;
  g.live = DgnFontPrefs{};
  int32_t exists = 0;
  const FileSpec* f = CFG_ResolveIniFile(&exists);
  if (exists == 0) return &g.live;
  char prefix[CFG_TEXT_SIZE];
  if (cfg_LoadText(keys::kDgnFontKey, prefix, sizeof prefix) == nullptr) return &g.live;
  for (int32_t n = 0; n < kDgnFontKeys; ++n) {
    char key[CFG_TEXT_SIZE + 8];
    std::snprintf(key, sizeof key, "%s%03d", prefix, static_cast<int>(n));
    char value[CFG_VALUE_SIZE];
    CFG_GetIniStringByKey(keys::kSecDgnFonts, key, "", value, sizeof value, f);
    if (value[0] != '\0') takeDgnFont(value, g.live);
  }
  return &g.live;
}

TARVEX_API void* CFG_ReadTextSearchPrefs(int32_t reload) {
  Group<TextSearchPrefs>& g = state().textSearch;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_TEXTSEARCH);
  if (f != nullptr) table::readRows<TextSearchPrefs>(kTextSearchRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteTextSearchPrefs(const void* record, int32_t write) {
  Group<TextSearchPrefs>& g = state().textSearch;
  CFG_ReadTextSearchPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_TEXTSEARCH);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<TextSearchPrefs>(kTextSearchRows, g, f), CFG_DIRTY_TEXTSEARCH);
}

}  // extern "C"
