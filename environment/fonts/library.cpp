// The font library's front: the default pool shared by the process, made on
// first use from the font database named in the system preferences and
// saved at close; font objects made from a description and measured with
// the pool's metrics; the character, word and line rules of strings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fontint.h"
#include "base/tarvex_codepages.h"
#include "tarvex02.h"

using namespace tarvex::fnt;

namespace {

// Keeps one font pool for the process and builds font objects on top of it. The pool comes into
// being at the first request, takes in the text table named in the preferences, and is exported,
// saved and destroyed by FNT_CloseLib. createFont resolves the wanted faces to pool indexes and
// completes and scales a private copy of the description. The measuring calls pass those indexes
// and that copy to the metrics tables. Font objects point to their pool without owning it, so they
// must not be measured once it is closed.
struct LibraryState {
  FontPool* pool = nullptr;
};
LibraryState g_library;

// The path sits in a field of fixed size, so the scan stops at the field's end even without a
// terminator. An empty path gives false, which callers take as no file set.
bool specOfPath(const char* path, size_t size, FileSpec* spec) {
  const std::string p(path, strnlen(path, size));
  return !p.empty() && flr_PathToFileSpec(p.c_str(), spec) == 0;
}

FontPool* defaultPool() {
  // Only a created pool is remembered; after a failure the next call tries again.
  if (g_library.pool) return g_library.pool;
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (!prefs) return nullptr;
  FileSpec spec{};
  if (!specOfPath(prefs->fontDatabase, sizeof prefs->fontDatabase, &spec)) return nullptr;
  g_library.pool = FNT_PoolCreate(&spec);
  if (!g_library.pool) return nullptr;
  FileSpec import{};
  if (specOfPath(prefs->fontDatabaseImport, sizeof prefs->fontDatabaseImport, &import)) {
    // Read after the database, so values in the text replace the stored ones. The pool is used
    // even if this import fails.
    FNT_PoolImportFont(g_library.pool, &import);
  }
  return g_library.pool;
}

// Tells whether a byte opens a two-byte character. The gap from 0xA0 to 0xDF holds the single-byte
// katakana of Shift-JIS.
bool isLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

FontObject* createFont(FontPool* pool, FontRemapTable* table, const FontDesc* desc) {
  if (!pool || !desc) return nullptr;
  auto* font = new (std::nothrow) FontObject;
  if (!font) return nullptr;
  font->pool = pool;
  font->desc = *desc;
  font->desc.primary.name[31] = 0;
  font->desc.secondary.name[31] = 0;
  // Written as a negation so that a size that is not a number gets the default too, like zero and
  // negative ones.
  if (!(font->desc.size > 0)) font->desc.size = 240;
  RemapRecord scratch = identityRecord();
  uint16_t index = 0;
  if (fnt_PoolResolveFace(pool, table, &font->desc.primary, &index, &scratch) != 0) {
    delete font;
    return nullptr;
  }
  font->primary = index;
  // The second face is optional, but once named it must resolve, or no font is made.
  if (font->desc.secondary.name[0]) {
    if (fnt_PoolResolveFace(pool, table, &font->desc.secondary, &index, &scratch) != 0) {
      delete font;
      return nullptr;
    }
    font->secondary = int16_t(index);
  }
  fnt_InfoTblCompleteDesc(pool, font->primary, &font->desc);
  // A system font asked for in a character set with a code page of its own
  // keeps that set: its text is read, measured and drawn in that code page.
  if (tarvex::hasOwnCodePage(desc->charSet)) {
    ResourceFont* resolved = nullptr;
    RemapRecord record{};
    fnt_MatchTblGetResolved(pool, font->primary, &resolved, &record);
    if (resolved != nullptr && resolved->type == FNT_TYPE_SYSTEM) font->desc.charSet = desc->charSet;
  }
  font->desc.widthFactor *= scratch.widthScale;
  // Ascent and descent scale with the size to stay in proportion: at 0.5 a size of 240 becomes
  // 120. This has to follow the completion above, which works on the unscaled description.
  if (scratch.sizeScale != 1.0f) {
    font->desc.size *= scratch.sizeScale;
    font->desc.ascent *= scratch.sizeScale;
    font->desc.descent *= scratch.sizeScale;
  }
  if (scratch.style & 8) font->desc.flags |= FNT_FLAG_STRIKEOUT;
  // The underline bits are cleared before the new value goes in, so that it does not mix with a
  // kind already set.
  if (scratch.style & 4) font->desc.flags = (font->desc.flags & ~FNT_FLAG_UNDERLINE_MASK) | 0x10u;
  return font;
}

bool isSeparator(uint8_t b, uint16_t charSet) {
  if (b == '\r' || b == '\n') return true;
  // In these two character sets only line breaks separate, so a text with blanks or hyphens stays
  // one word.
  if (charSet == 256 || charSet == 257) return false;
  return b == ' ' || b == '\t' || b == '-';
}

int32_t wordLength(const uint8_t* s, int32_t n, uint16_t charSet) {
  int32_t i = 0;
  while (i < n && !isSeparator(s[i], charSet)) {
    // Steps over the second byte of a pair without testing it as a separator. A lead byte at the
    // very end counts as a single byte.
    if ((charSet == 128 || charSet == 257) && isLead(s[i]) && i + 1 < n) ++i;
    ++i;
  }
  return i;
}

int32_t separatorLength(const uint8_t* s, int32_t n, uint16_t charSet) {
  int32_t i = 0;
  while (i < n && isSeparator(s[i], charSet)) ++i;
  return i;
}

}  // namespace

extern "C" {

TARVEX_API uint16_t fnt_DecodeChar(const uint8_t* b, int32_t left, uint16_t charSet,
                                   int32_t* used) {
  // At least one byte is reported as used even when none is left, so a caller must check the
  // remaining length itself.
  int32_t n = 1;
  uint16_t code = left > 0 ? b[0] : 0;
  if (left > 0) {
    if ((charSet == 128 || (charSet == 257 && left >= 2)) && isLead(b[0]) && left >= 2) {
      // The bytes 0x82 0xA0 give 130 * 256 + 160 = 33440.
      code = uint16_t(b[0] * 256 + b[1]);
      n = 2;
    } else if ((charSet == 256 || charSet == 257) && left > 2 && b[0] == '%' && b[1] == '%') {
      const uint8_t c = b[2];
      // After "%%" and a character not handled below, this code stays with one byte used, so the
      // second "%" is decoded by the next call.
      code = 37;
      if (c == '%') {
        n = 3;
      } else if (c == 'c' || c == 'C') {
        code = 258;
        n = 3;
      } else if (c == 'd' || c == 'D') {
        code = 256;
        n = 3;
      } else if (c == 'p' || c == 'P') {
        code = 257;
        n = 3;
      } else if (c == 'o' || c == 'O' || c == 'u' || c == 'U') {
        code = 0;
        n = 3;
      } else if (c >= '0' && c <= '9' && left >= 5) {
        // Exactly the three bytes after "%%", up to the first non-digit.
        int value = 0;
        // "%%065" gives 65. With "%%7ab" the loop stops at 7, yet all five bytes are used.
        for (int i = 2; i < 5 && b[i] >= '0' && b[i] <= '9'; ++i) value = value * 10 + (b[i] - '0');
        code = uint16_t(value);
        n = 5;
      }
    }
  }
  if (used) *used = n;
  return code;
}

TARVEX_API FontPool* fnt_DefaultPool(void) { return defaultPool(); }

TARVEX_API int32_t FNT_OpenLib(void) { return 0; }

TARVEX_API int32_t FNT_CloseLib(void) {
  FontPool* pool = g_library.pool;
  if (!pool) return 0;
  if (auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0))) {
    FileSpec import{};
    if (specOfPath(prefs->fontDatabaseImport, sizeof prefs->fontDatabaseImport, &import)) {
      // Writes over the file that defaultPool reads at the next start. It must come before the
      // pool is destroyed below.
      FNT_PoolExportFont(pool, 65535, &import);
    }
  }
  FNT_PoolSave(pool);
  FNT_PoolDestroy(pool);
  // Lets a later request build a new pool instead of using the destroyed one.
  g_library.pool = nullptr;
  return 0;
}

TARVEX_API FontObject* FNT_FontCreate(const FontDesc* desc) {
  return createFont(defaultPool(), nullptr, desc);
}

TARVEX_API FontObject* FNT_FontCreateWithRemapTbl(const FontDesc* desc, FontRemapTable* table) {
  return createFont(defaultPool(), table, desc);
}

TARVEX_API FontObject* fnt_FontCreateIn(FontPool* pool, FontRemapTable* table,
                                        const FontDesc* desc) {
  return createFont(pool, table, desc);
}

TARVEX_API int32_t FNT_FontDestroy(FontObject* font) {
  // Deleting null does nothing, so a failed creation may be passed in.
  delete font;
  return 0;
}

TARVEX_API int32_t fnt_FontGetDesc(const FontObject* font, FontDesc* desc, uint16_t* primary,
                                   int16_t* secondary) {
  if (!font) return -1;
  // This is the completed and scaled description, not the one the font was requested with.
  if (desc) *desc = font->desc;
  if (primary) *primary = font->primary;
  if (secondary) *secondary = font->secondary;
  return 0;
}

TARVEX_API int32_t FNT_FontGetCharWids(FontObject* font, uint16_t first, uint16_t last,
                                       float* widths) {
  if (!font) return -1;
  return fnt_InfoTblCharWidths(font->pool, font->primary, font->secondary, &font->desc, first,
                               last, widths);
}

TARVEX_API int32_t FNT_FontGetStringWidth(FontObject* font, const char* text, int32_t length,
                                          float* width) {
  if (!font) return -1;
  return fnt_InfoTblStringWidth(font->pool, font->primary, font->secondary, &font->desc, text,
                                length, width);
}

TARVEX_API int32_t FNT_FontGetStringWids(FontObject* font, const char* text, int32_t length,
                                         float* total, float* widths) {
  if (!font) return -1;
  return fnt_InfoTblStringWidths(font->pool, font->primary, font->secondary, &font->desc, text,
                                 length, total, widths);
}

// Splits the text into pieces that are words and separators in turn, always beginning with a word.
// "AB CD" in character set 1 gives starts 0, 2, 3 and 5 with a count of 3. A text that begins with
// a separator gets an empty first word of width 0, and an empty text gives that one piece alone.
TARVEX_API int32_t FNT_FontGetStringWordWids(FontObject* font, const char* text, int32_t length,
                                             float* total, float* widths, uint16_t* starts,
                                             uint16_t* count, int16_t maximum) {
  if (!font || length < 0 || (!text && length > 0) || !widths || !starts || !count) return -1;
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  const uint16_t cs = font->desc.charSet;
  float sum = 0;
  int pieces = 0;
  int32_t at = 0;
  bool word = true;
  while (at < length || pieces == 0) {
    // Keeps a place for the closing entry in starts, so three pieces need a maximum of at least 4.
    if (pieces + 1 >= maximum) return -1;
    const int32_t n = word ? wordLength(s + at, length - at, cs) : separatorLength(s + at, length - at, cs);
    float w = 0;
    if (n > 0 && fnt_InfoTblStringWidth(font->pool, font->primary, font->secondary, &font->desc,
                                        text + at, n, &w) != 0) {
      return -1;
    }
    widths[pieces] = w;
    starts[pieces] = uint16_t(at);
    sum += w;
    ++pieces;
    at += n;
    word = !word;
    if (at >= length) break;
  }
  // The closing entry lets a caller get the length of piece i as starts[i + 1] - starts[i], for
  // the last piece too.
  starts[pieces] = uint16_t(length);
  *count = uint16_t(pieces);
  if (total) *total = sum;
  return 0;
}

TARVEX_API int32_t FNT_FontGetFontSize(FontObject* font, int16_t* metrics) {
  if (!font) return -1;
  return fnt_InfoTblScaledMetrics(font->pool, font->primary, &font->desc, metrics);
}

}  // extern "C"
