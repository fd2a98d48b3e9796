// Font match tables: the classification of every font index, the driver
// font it was last resolved to, and the nearest resolved font by weighted
// distance of classifications. Also the classification block of the ASCII
// font data table.
#include <cstdio>
#include <cstring>
#include <string>

#include "fontint.h"
#include "fonttext.h"

using namespace tarvex::fnt;

namespace tarvex::fnt {

namespace {

constexpr int kAttributeWeights[9] = {5, 5, 2, 10, 1, 10, 7, 5, 2};

}  // namespace

// With grow the vector may move its elements, so a pointer from an earlier call must not be used
// after a growing one.
MatchEntry* matchEntry(FontPool* pool, int index, bool grow) {
  if (!pool || index < 0 || index >= kMaxFonts) return nullptr;
  if (size_t(index) >= pool->match.size()) {
    if (!grow) return nullptr;
    pool->match.resize(size_t(index) + 1);
  }
  return &pool->match[index];
}

int readMatchSection(FontPool* pool, Stream* stream) {
  uint16_t charSet = 0;
  FontClassification cls{};
  uint8_t buffer[256];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    uint32_t length = 0;
    // A value too long for the buffer is not an error here; the loop goes on with the part that
    // fitted.
    const int rc = TFL_ReadTag(stream, &tag, &type, &length, buffer, sizeof buffer);
    if (rc == TFL_ERR_SHORTREAD) return 0;  // the section runs to the end of the file
    if (rc != 0 && rc != TFL_ERR_NOROOM) return -1;
    if (tag == 53 && type == TFL_WORD) {
      std::memcpy(&charSet, buffer, 2);
    } else if (tag == 52 && type == TFL_BYTES) {
      // Cleared first, so a block of 4 bytes leaves the last five values 0.
      cls = FontClassification{};
      std::memcpy(cls.value, buffer, std::min<uint32_t>(length, 9));
    } else if (tag == 51 && type == TFL_WORD) {
      uint16_t index = 0;
      std::memcpy(&index, buffer, 2);
      // The index tag closes a record: it takes the character set and classification read before
      // it, so those must come first in the stream.
      if (index < kMaxFonts) fnt_MatchTblDefine(pool, index, charSet, &cls);
    }
  }
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API int32_t fnt_ClassDistance(const FontClassification* wanted,
                                     const FontClassification* candidate) {
  if (!wanted || !candidate) return 0;
  int32_t sum = 0;
  for (int i = 0; i < 9; ++i) {
    const int a = wanted->value[i], b = candidate->value[i], w = kAttributeWeights[i];
    // Zero on either side costs nothing, so a wanted classification of all zeros has distance 0 to
    // every font.
    if (a == 0 || b == 0) continue;
    // A 1 on either side costs the full weight, even when both are 1.
    if (a == 1 || b == 1) {
      sum += w;
      continue;
    }
    // The division drops the remainder: values 5 and 8 cost 3 at weight 10, but 1 at weight 5.
    sum += std::abs(a - b) * w / 10;
  }
  return sum;
}

TARVEX_API int32_t fnt_MatchTblDefine(FontPool* pool, int32_t index, uint16_t charSet,
                                      const FontClassification* cls) {
  MatchEntry* e = matchEntry(pool, index, true);
  if (!e) return -1;
  e->charSet = charSet;
  e->cls = cls ? *cls : FontClassification{};
  e->state |= 1;
  // A new definition drops the resolved font and the remembered substitute, as both belonged to
  // the old classification.
  e->font = nullptr;
  e->best = kNoIndex;
  return 0;
}

TARVEX_API int32_t fnt_MatchTblSetResolved(FontPool* pool, int32_t index, ResourceFont* font,
                                           const RemapRecord* record) {
  MatchEntry* e = matchEntry(pool, index, false);
  if (!e) return -1;
  e->font = font;
  e->record = record ? *record : identityRecord();
  return 0;
}

TARVEX_API int32_t fnt_MatchTblGetResolved(FontPool* pool, int32_t index, ResourceFont** font,
                                           RemapRecord* record) {
  MatchEntry* e = matchEntry(pool, index, false);
  if (!e) return -1;
  // Succeeds with a null font for an entry that is not resolved, so callers must test the pointer.
  if (font) *font = e->font;
  if (record) *record = e->record;
  return 0;
}

TARVEX_API int32_t fnt_MatchTblGetClass(FontPool* pool, int32_t index, FontClassification* cls) {
  MatchEntry* e = matchEntry(pool, index, false);
  if (!e || !(e->state & 1)) return -1;
  if (cls) *cls = e->cls;
  return 0;
}

TARVEX_API uint16_t fnt_MatchTblIndexOfFont(FontPool* pool, const ResourceFont* font) {
  // Null is refused first, as it would otherwise match the first unresolved entry.
  if (!pool || !font) return kNoIndex;
  for (size_t i = 0; i < pool->match.size(); ++i) {
    if (pool->match[i].font == font) return uint16_t(i);
  }
  return kNoIndex;
}

TARVEX_API uint16_t fnt_MatchTblCharSet(FontPool* pool, int32_t index) {
  MatchEntry* e = matchEntry(pool, index, false);
  return e && (e->state & 1) ? e->charSet : 1;
}

TARVEX_API int32_t fnt_MatchTblForgetFonts(FontPool* pool) {
  if (!pool) return -1;
  // Remembered substitutes may stay, since fnt_MatchTblBestSubstitute uses one only while its
  // entry has a font.
  for (MatchEntry& e : pool->match) e.font = nullptr;
  return 0;
}

TARVEX_API uint16_t fnt_MatchTblBestSubstitute(FontPool* pool, int32_t index) {
  MatchEntry* e = matchEntry(pool, index, false);
  if (!e || !(e->state & 1)) return kNoIndex;
  if (e->font) return uint16_t(index);
  if (e->best < pool->match.size() && pool->match[e->best].font) return e->best;
  int32_t bestDistance = 32767;
  uint16_t best = kNoIndex;
  for (size_t i = 0; i < pool->match.size(); ++i) {
    const MatchEntry& c = pool->match[i];
    if (!(c.state & 1) || !c.font) continue;
    const int32_t d = fnt_ClassDistance(&e->cls, &c.cls);
    // The strict comparison gives the lowest index among equal distances.
    if (d < bestDistance) {
      bestDistance = d;
      best = uint16_t(i);
    }
  }
  // If nothing was resolved, kNoIndex is stored and the next call searches again.
  e->best = best;
  return best;
}

TARVEX_API int32_t fnt_MatchTblWriteText(FontPool* pool, int32_t index, Stream* stream) {
  std::string out;
  writeClassText(pool, index, out);
  if (stream && !out.empty()) FLR_Write(stream, out.data(), uint32_t(out.size()));
  return 0;
}

TARVEX_API int32_t fnt_MatchTblReadText(FontPool* pool, int32_t index, Stream* stream) {
  if (!stream) return 0;
  // The reader fetches whole buffers, so the stream may stand beyond the block afterwards.
  LineReader lines(stream);
  return readClassText(pool, index, lines);
}

}  // extern "C"
