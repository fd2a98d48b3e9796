// GDI fonts shared through a small cache (for plain GDI text of the element
// engine), and font objects made from Windows logical fonts. Equal logical
// fonts share one GDI font; fonts nobody holds stay cached, the ten newest
// of them, so that a font asked for again soon is not made anew.
#include <cstring>
#include <list>

#include "fontint.h"
#include "tarvexplat.h"

using namespace tarvex::fnt;

namespace {

// Fonts without references that stay cached.
constexpr int kUnreferencedKept = 10;

struct CacheEntry {
  uint32_t references = 0;
  LOGFONT key{};
  HFONT font = nullptr;
};

struct GdiFontCache {
  std::list<CacheEntry> entries;  // newest first
};
// Lives as long as the process (fonts still held stay valid at exit).
GdiFontCache& g_cache = *new GdiFontCache;

bool sameKey(const LOGFONT& a, const LOGFONT& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth &&
         a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation &&
         a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::memcmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// Whether a cached font is still a font of the GDI. A reset of the GDI
// (between tests) removes every font it made, and handle numbers are never
// given out again: the cache then holds handles of nothing.
bool alive(HFONT font) {
  LOGFONT lf{};
  return font != nullptr && GetObject(font, static_cast<int>(sizeof lf), &lf) == static_cast<int>(sizeof lf);
}

// Forgets the entries whose fonts the GDI no longer has (without deleting
// them: they are gone already), so that they are made anew when asked for.
void dropDead() {
  g_cache.entries.remove_if([](const CacheEntry& e) { return !alive(e.font); });
}

void trim() {
  int kept = 0;
  for (auto it = g_cache.entries.begin(); it != g_cache.entries.end();) {
    if (it->references > 0 || kept < kUnreferencedKept) {
      if (it->references == 0) ++kept;
      ++it;
      continue;
    }
    if (it->font) DeleteObject(it->font);
    it = g_cache.entries.erase(it);
  }
}

FontDesc descOfLogFont(const LOGFONT& lf) {
  FontDesc d{};
  std::memcpy(d.primary.name, lf.lfFaceName, sizeof d.primary.name);
  d.primary.name[sizeof d.primary.name - 1] = 0;
  d.primary.weight = lf.lfWeight;
  d.primary.italic = lf.lfItalic;
  if (lf.lfStrikeOut & 1) d.flags |= FNT_FLAG_STRIKEOUT;
  d.flags |= uint32_t(lf.lfUnderline & 7) << 4;
  d.size = float(lf.lfHeight);
  d.ascent = 0.75f * d.size;
  d.descent = d.size - d.ascent;
  d.widthFactor = 1.0f;
  d.escapement = float(lf.lfEscapement);
  d.orientation = float(lf.lfOrientation);
  d.charSet = lf.lfCharSet;
  d.colour = 0x00FFFFFFu;
  return d;
}

// The logical font of CreateFont's parameters (the face cut to its field).
LOGFONT logFontOf(int32_t height, int32_t width, int32_t escapement, int32_t orientation,
                  int32_t weight, uint32_t italic, uint32_t underline, uint32_t strikeOut,
                  uint32_t charSet, uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                  uint32_t pitchAndFamily, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return lf;
}

}  // namespace

extern "C" {

TARVEX_API void* QEL_CreateFontIndirect(const void* logFont, int32_t minimum) {
  if (!logFont) return nullptr;
  LOGFONT lf = *static_cast<const LOGFONT*>(logFont);
  const int32_t t = minimum > 2 ? minimum : 2;
  const int64_t h = lf.lfHeight;
  const int64_t absH = h < 0 ? -h : h;
  const bool turned = lf.lfEscapement % 900 != 0 || lf.lfOrientation % 900 != 0;
  if (absH <= t || (turned && absH <= 4 * int64_t(t))) {
    // Small text in the vector face, which stays legible at any height.
    if (h >= -2 && h <= 2) {
      lf.lfHeight = 2;
      lf.lfWidth = 0;
    }
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strcpy(lf.lfFaceName, "Roman");
    lf.lfQuality = 2;
    lf.lfCharSet = 1;
    lf.lfOutPrecision = 0;
    lf.lfPitchAndFamily = 0;
  }
  // Whole records compare: the bytes after the name's end are zero.
  const size_t n = strnlen(lf.lfFaceName, sizeof lf.lfFaceName);
  std::memset(lf.lfFaceName + n, 0, sizeof lf.lfFaceName - n);
  for (CacheEntry& e : g_cache.entries) {
    if (sameKey(e.key, lf)) {
      if (!alive(e.font)) {
        dropDead();
        break;
      }
      ++e.references;
      return e.font;
    }
  }
  CacheEntry entry;
  entry.references = 1;
  entry.key = lf;
  entry.font = CreateFontIndirect(&lf);
  g_cache.entries.push_front(entry);
  HFONT font = entry.font;
  trim();
  return font;
}

TARVEX_API void* QEL_CreateFont(int32_t height, int32_t width, int32_t escapement,
                                int32_t orientation, int32_t weight, uint32_t italic,
                                uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                                uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                                uint32_t pitchAndFamily, const char* face, int32_t minimum) {
  const LOGFONT lf = logFontOf(height, width, escapement, orientation, weight, italic, underline,
                               strikeOut, charSet, outPrecision, clipPrecision, quality,
                               pitchAndFamily, face);
  return QEL_CreateFontIndirect(&lf, minimum);
}

TARVEX_API int32_t QEL_DeleteFont(void* font) {
  for (CacheEntry& e : g_cache.entries) {
    if (e.font == font && e.references > 0) {
      if (--e.references == 0) trim();
      break;
    }
  }
  return 1;
}

TARVEX_API int32_t qel_FontCacheInfo(void* font, int32_t* references, void* logFont) {
  int32_t position = 0;
  for (const CacheEntry& e : g_cache.entries) {
    if (e.font == font) {
      if (references) *references = int32_t(e.references);
      if (logFont) *static_cast<LOGFONT*>(logFont) = e.key;
      return position;
    }
    ++position;
  }
  return -1;
}

TARVEX_API void* qel_FontCacheAt(int32_t position, int32_t* references, void* logFont) {
  for (const CacheEntry& e : g_cache.entries) {
    if (position-- == 0) {
      if (references) *references = int32_t(e.references);
      if (logFont) *static_cast<LOGFONT*>(logFont) = e.key;
      return e.font;
    }
  }
  return nullptr;
}

TARVEX_API int32_t qel_FontCacheSize(void) { return int32_t(g_cache.entries.size()); }

TARVEX_API void qel_FontCacheReset(void) {
  for (CacheEntry& e : g_cache.entries) {
    if (e.font) DeleteObject(e.font);
  }
  g_cache.entries.clear();
}

TARVEX_API FontObject* FNT_FontCreateIndirectWin31(const void* logFont) {
  if (!logFont) return nullptr;
  const FontDesc d = descOfLogFont(*static_cast<const LOGFONT*>(logFont));
  return FNT_FontCreate(&d);
}

TARVEX_API FontObject* FNT_FontCreateWin31(int32_t height, int32_t width, int32_t escapement,
                                           int32_t orientation, int32_t weight, uint32_t italic,
                                           uint32_t underline, uint32_t strikeOut,
                                           uint32_t charSet, uint32_t outPrecision,
                                           uint32_t clipPrecision, uint32_t quality,
                                           uint32_t pitchAndFamily, const char* face) {
  const LOGFONT lf = logFontOf(height, width, escapement, orientation, weight, italic, underline,
                               strikeOut, charSet, outPrecision, clipPrecision, quality,
                               pitchAndFamily, face);
  return FNT_FontCreateIndirectWin31(&lf);
}

}  // extern "C"
