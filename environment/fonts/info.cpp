// Font info tables: the metrics of every font index (design sizes, their
// heights and the widths of every character in width groups), loaded from
// the font database's blocks or derived from a driver, and the measuring of
// characters and strings with them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "fontint.h"
#include "base/tarvex_codepages.h"

using namespace tarvex::fnt;

namespace tarvex::fnt {

namespace {

// The state of the font-block handler, shared by block loading and driving
// a driver's derive.
struct BlockState {
  FontPool* pool = nullptr;
  int index = -1;
  int32_t type = 0;
  uint16_t pitchFamily = 0;
  std::vector<SizeMetrics> sizes;
  int currentSize = -1;   // -1 before the first size, kMaxSizes when skipping
  int currentGroup = -1;
  uint16_t charSet = 1;
  bool done = false;
  bool refused = false;
};

SizeMetrics* currentSize(BlockState& s) {
  if (s.currentSize < 0 || s.currentSize >= int(s.sizes.size())) return nullptr;
  return &s.sizes[s.currentSize];
}

WidthGroup* currentGroup(BlockState& s) {
  SizeMetrics* size = currentSize(s);
  if (!size || s.currentGroup < 0 || s.currentGroup >= int(size->groups.size())) return nullptr;
  return &size->groups[s.currentGroup];
}

// Value of a tag as delivered: a u16 in native order, or (tag 80 of a
// proportional group) a u16 array with its byte length in front.
struct TagValue {
  const uint16_t* words = nullptr;
  size_t count = 0;
};

void handleTag(BlockState& s, int tag, const void* value, TagValue array) {
  if (s.done || s.refused) return;
  if (tag < 10 || tag > 80) return;
  databaseChanged();
  const uint16_t v = value ? *static_cast<const uint16_t*>(value) : 0;
  switch (tag) {
    case 10:
      s.sizes.clear();
      s.type = 0;
      s.pitchFamily = 0;
      s.currentSize = -1;
      break;
    case 51:
      s.index = v;
      break;
    case 52:
      if (value && s.index >= 0) {
        FontClassification cls{};
        std::memcpy(cls.value, value, 9);
        fnt_MatchTblDefine(s.pool, s.index, s.charSet, &cls);
      }
      break;
    case 53:
      s.charSet = v;
      break;
    case 59:
      s.type = int16_t(v);
      break;
    case 65:
      if (int(s.sizes.size()) < kMaxSizes) {
        s.sizes.emplace_back();
        s.currentSize = int(s.sizes.size()) - 1;
      } else {
        s.currentSize = kMaxSizes;  // further sizes are skipped
      }
      s.currentGroup = -1;
      break;
    case 66:
      if (SizeMetrics* size = currentSize(s)) {
        if (size->m.lfAvgWidth == 0) size->m.lfAvgWidth = size->m.missingWidth;
        if (size->m.lfHeight == 0) size->m.lfHeight = size->m.height;
      }
      s.currentSize = -1;
      break;
    case 67: case 68: case 69: case 70: case 71: case 72: case 73: case 75:
      if (SizeMetrics* size = currentSize(s)) {
        const int16_t x = int16_t(v);
        switch (tag) {
          case 67: size->m.height = x; break;
          case 68: size->m.ascent = x; break;
          case 69: size->m.descent = x; break;
          case 70: size->m.externalLeading = x; break;
          case 71: size->m.internalLeading = x; break;
          case 72: size->m.lfHeight = x; break;
          case 73: size->m.lfAvgWidth = x; break;
          default: size->m.missingWidth = x; break;
        }
      }
      break;
    case 74:
      s.pitchFamily = v;
      break;
    case 76:
    case 77:
      if (SizeMetrics* size = currentSize(s)) {
        WidthGroup g;
        g.kind = uint32_t(tag);
        size->groups.push_back(g);
        s.currentGroup = int(size->groups.size()) - 1;
      }
      break;
    case 78:
      if (WidthGroup* g = currentGroup(s)) g->first = v;
      break;
    case 79:
      if (WidthGroup* g = currentGroup(s)) g->last = v;
      break;
    case 80:
      if (WidthGroup* g = currentGroup(s)) {
        if (g->kind == kGroupFixed) {
          g->width = int16_t(v);
        } else if (g->last >= g->first) {
          g->widths.assign(size_t(g->last - g->first) + 1, 0);
          const size_t n = std::min(g->widths.size(), array.count);
          for (size_t i = 0; i < n; ++i) g->widths[i] = int16_t(array.words[i]);
        }
      }
      break;
    case 11: {
      // Groups without their widths (a proportional group whose tag 80 never
      // came, or a reversed range) are dropped.
      for (SizeMetrics& size : s.sizes) {
        std::erase_if(size.groups, [](const WidthGroup& g) {
          return g.last < g.first ||
                 (g.kind == kGroupProportional && g.widths.size() != size_t(g.last - g.first) + 1);
        });
      }
      InfoEntry* e = infoEntry(s.pool, s.index, true);
      if (e && e->sizes.empty()) {
        e->type = s.type;
        e->pitchFamily = s.pitchFamily;
        e->sizes = std::move(s.sizes);
      }
      s.done = true;
      break;
    }
    default:
      break;
  }
}

int loadBlock(FontPool* pool, int index, Stream* stream) {
  InfoEntry* e = infoEntry(pool, index, false);
  if (!e || e->blockOffset == 0xFFFFFFFFu || e->blockOffset > 0x7FFFFFFFu) return -1;
  if (FLR_Seek(stream, int32_t(e->blockOffset), FLR_SEEK_SET) < 0) return -1;
  BlockState s;
  s.pool = pool;
  s.index = index;
  uint8_t buffer[1024];
  // A block ends with tag 11; a damaged one ends with the data.
  while (!s.done) {
    uint8_t tag = 0;
    TagValueType type = 0;
    uint32_t length = 0;
    const int rc = TFL_ReadTag(stream, &tag, &type, &length, buffer, sizeof buffer);
    if (rc != 0 && rc != TFL_ERR_NOROOM) break;
    TagValue array;
    uint16_t word = 0;
    const void* value = nullptr;
    std::vector<uint16_t> words;
    if (type == TFL_WORD) {
      std::memcpy(&word, buffer, 2);
      value = &word;
    } else if (type == TFL_WORDS) {
      // The reader stores the words natively in the buffer.
      words.resize(std::min<uint32_t>(length, sizeof buffer) / 2);
      if (!words.empty()) std::memcpy(words.data(), buffer, words.size() * 2);
      array.words = words.data();
      array.count = words.size();
      value = words.data();
    } else if (type == TFL_BYTES) {
      if (length < 9) continue;
      value = buffer;
    }
    // Each tag's value must have the form the handler reads.
    if (tag == 52 && type != TFL_BYTES) continue;
    if (tag != 52 && type == TFL_BYTES) continue;
    if (tag != 80 && type == TFL_WORDS) continue;
    if (tag == 51) {
      // A block names its own index; the index of the database's block list
      // is the one that counts.
      continue;
    }
    handleTag(s, tag, value, array);
  }
  e = infoEntry(pool, index, false);
  if (!e) return -1;
  e->state |= kInfoLoaded;
  databaseChanged();
  return 0;
}

std::atomic<uint64_t> g_generation{1};

}  // namespace

void databaseChanged() { g_generation.fetch_add(1, std::memory_order_relaxed); }
uint64_t databaseGeneration() { return g_generation.load(std::memory_order_relaxed); }

InfoEntry* infoEntry(FontPool* pool, int index, bool grow) {
  if (!pool || index < 0 || index >= kMaxFonts) return nullptr;
  if (grow) databaseChanged();
  auto& v = pool->info.entries;
  if (size_t(index) >= v.size()) {
    if (!grow) return nullptr;
    v.resize(size_t(index) + 1);
  }
  return &v[index];
}

void defineInfo(FontPool* pool, uint32_t blockOffset, int index) {
  InfoEntry* e = infoEntry(pool, index, true);
  if (!e) return;
  e->state = (e->state | kInfoDefined) & ~kInfoChanged;
  e->blockOffset = blockOffset;
}

int readInfoSection(FontPool* pool, Stream* stream) {
  uint8_t buffer[1024];
  uint32_t offset = 0xFFFFFFFFu;
  bool indexSeen = false;
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    uint32_t length = 0;
    const int32_t here = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    const int rc = TFL_ReadTag(stream, &tag, &type, &length, buffer, sizeof buffer);
    if (rc != 0 && rc != TFL_ERR_NOROOM) break;
    if (tag == 54 && type == TFL_DWORD && !indexSeen) {
      pool->info.tag54Position = here < 0 ? 0 : uint32_t(here);
      const uint32_t at = bo_GetU32(buffer);
      if (at > 0x7FFFFFFFu || FLR_Seek(stream, int32_t(at), FLR_SEEK_SET) < 0) return -1;
      indexSeen = true;
    } else if (tag == 12) {
      pool->info.indexPosition = here < 0 ? 0 : uint32_t(here);
    } else if (tag == 55 && type == TFL_DWORD) {
      offset = bo_GetU32(buffer);
    } else if (tag == 51 && type == TFL_WORD) {
      const uint16_t index = bo_GetU16(buffer);
      if (index < kMaxFonts) defineInfo(pool, offset, index);
      offset = 0xFFFFFFFFu;
    } else if (tag == 13) {
      break;
    }
  }
  return 0;
}

int deriveFont(FontPool* pool, ResourceFont* font, int index) {
  InfoEntry* e = infoEntry(pool, index, true);
  if (!e) return -1;
  e->sizes.clear();
  BlockState s;
  s.pool = pool;
  s.index = index;
  driverDerive(pool, font, fnt_InfoTblDeriveFontCB, &s);
  e = infoEntry(pool, index, true);
  e->state |= kInfoChanged | kInfoDefined | kInfoLoaded;
  raiseFontCount(pool, index);
  if (!(pool->match.size() > size_t(index) && (pool->match[index].state & 1))) {
    fnt_MatchTblDefine(pool, index, 1, nullptr);
  }
  return 0;
}

}  // namespace tarvex::fnt

namespace {

const SizeMetrics* nearestSize(const InfoEntry& e, int wanted) {
  if (e.sizes.empty()) return nullptr;
  const SizeMetrics* best = &e.sizes[0];
  // Differences in 64 bits: a wanted size from a damaged file may be any int.
  int64_t bestDiff = std::llabs(int64_t{best->m.height} - wanted);
  for (const SizeMetrics& s : e.sizes) {
    const int64_t d = std::llabs(int64_t{s.m.height} - wanted);
    if (d < bestDiff) {
      best = &s;
      bestDiff = d;
    }
  }
  return best;
}

const InfoEntry* loaded(FontPool* pool, int index) {
  if (fnt_InfoTblEnsureLoaded(pool, index) != 0) return nullptr;
  return &pool->info.entries[index];
}

int roundedSize(const FontDesc* desc) {
  return std::clamp(mpl_DoubleToInt32Sat(std::nearbyint(double(desc->size))), -32768, 32767);
}

float emScale(const SizeMetrics& s, const FontDesc* desc) {
  const int em = s.m.height - s.m.internalLeading;
  return em == 0 ? 0.0f : desc->size / float(em);
}

// The width of a byte 0x80-0xFF of a system font asked for in a character
// set with a code page of its own, in the units of its groups' widths:
// measured in that code page, as the font draws the byte.
bool codePageWidth(FontPool* pool, int primary, const FontDesc* desc, uint16_t c, float* width) {
  if (c < 0x80 || c > 0xFF || !tarvex::hasOwnCodePage(desc->charSet)) return false;
  ResourceFont* font = nullptr;
  RemapRecord record{};
  fnt_MatchTblGetResolved(pool, primary, &font, &record);
  const float* widths = systemCodePageWidths(font, desc->charSet);
  if (widths == nullptr) return false;
  *width = widths[c - 0x80];
  return true;
}

// Width of one character in one font; false when no group holds it.
bool groupWidth(const SizeMetrics& s, uint16_t c, int16_t* width) {
  for (const WidthGroup& g : s.groups) {
    if (!g.holds(c)) continue;
    *width = g.kind == kGroupFixed ? g.width : g.widths[c - g.first];
    return true;
  }
  return false;
}

float charWidth(FontPool* pool, int primary, int secondary, const FontDesc* desc, uint16_t c,
                bool* ok) {
  if (desc->flags & FNT_FLAG_CAPITALS) c = fnt_CapitalsChar(c, desc);
  const InfoEntry* e = loaded(pool, primary);
  if (!e) {
    *ok = false;
    return 0;
  }
  const SizeMetrics* s = nearestSize(*e, roundedSize(desc));
  if (!s) return 0;
  if (float page = 0; codePageWidth(pool, primary, desc, c, &page))
    return page * emScale(*s, desc) * desc->widthFactor;
  int16_t w = 0;
  if (groupWidth(*s, c, &w)) return float(w) * emScale(*s, desc) * desc->widthFactor;
  const SizeMetrics* last = s;
  if (secondary >= 0) {
    if (const InfoEntry* e2 = loaded(pool, secondary)) {
      if (const SizeMetrics* s2 = nearestSize(*e2, roundedSize(desc))) {
        if (groupWidth(*s2, c, &w)) return float(w) * emScale(*s2, desc) * desc->widthFactor;
        last = s2;
      }
    }
  }
  return float(last->m.missingWidth) * emScale(*last, desc) * desc->widthFactor;
}

// The widths of a range of codes, each measured with the pool's metrics.
int32_t measureWidths(FontPool* pool, int32_t primary, int32_t secondary, const FontDesc* desc, uint16_t first,
                      uint16_t last, float* widths) {
  const InfoEntry* e = loaded(pool, primary);
  if (!e) return -1;
  // The primary font's size does not depend on the character: it is looked
  // up once for the range, and a character its groups hold is measured at
  // once. Any other is measured in full (the secondary font, which that may
  // load, or the missing width), and the primary's size looked up again.
  const SizeMetrics* s = nearestSize(*e, roundedSize(desc));
  bool ok = true;
  for (uint32_t c = first; c <= last; ++c) {
    uint16_t code = uint16_t(c);
    if (desc->flags & FNT_FLAG_CAPITALS) code = fnt_CapitalsChar(code, desc);
    int16_t w = 0;
    if (float page = 0; s != nullptr && codePageWidth(pool, primary, desc, code, &page)) {
      widths[c - first] = page * emScale(*s, desc) * desc->widthFactor;
      continue;
    }
    if (s != nullptr && groupWidth(*s, code, &w)) {
      widths[c - first] = float(w) * emScale(*s, desc) * desc->widthFactor;
      continue;
    }
    widths[c - first] = charWidth(pool, primary, secondary, desc, uint16_t(c), &ok);
    e = loaded(pool, primary);
    s = e != nullptr ? nearestSize(*e, roundedSize(desc)) : nullptr;
  }
  return ok ? 0 : -1;
}


// Tables of the widths of the first 256 codes, kept for the process: a
// document lays out its text in few fonts, each asked for its table once per
// character format, and every document read again asks the same. A table is
// a pure result of what its key holds: the pool, the database generation it
// was measured in, the two faces' indexes and the parts of the description
// the measuring reads. The tables live in fixed storage (nothing allocated),
// replaced in turn.
constexpr uint16_t kKeptCodes = 256;

struct WidthKey {
  const FontPool* pool = nullptr;
  uint64_t generation = 0;
  int32_t primary = 0, secondary = 0;
  uint32_t flags = 0;
  uint16_t charSet = 0;
  uint32_t sizeBits = 0, widthFactorBits = 0;  // compared as bits: NaN is a key like any other
  bool operator==(const WidthKey&) const = default;
};

bool makeWidthKey(const FontPool* pool, int32_t primary, int32_t secondary, const FontDesc& desc, WidthKey& key) {
  key.pool = pool;
  key.generation = databaseGeneration();
  key.primary = primary;
  key.secondary = secondary;
  key.flags = desc.flags & FNT_FLAG_CAPITALS;
  key.charSet = desc.charSet;
  std::memcpy(&key.sizeBits, &desc.size, sizeof key.sizeBits);
  std::memcpy(&key.widthFactorBits, &desc.widthFactor, sizeof key.widthFactorBits);
  return true;
}

class KeptWidths {
 public:
  bool answer(const WidthKey& key, uint16_t first, uint16_t last, float* widths) {
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < used_; ++i) {
      const int at = (last_ + i) % used_;
      if (!(slots_[at].key == key)) continue;
      last_ = at;
      std::memcpy(widths, slots_[at].widths + first, sizeof(float) * (size_t(last - first) + 1));
      return true;
    }
    return false;
  }
  void keep(const WidthKey& key, const float* widths) {
    std::lock_guard<std::mutex> hold(lock_);
    int at = used_;
    if (used_ < kSlots) {
      ++used_;
    } else {
      at = next_;
      next_ = (next_ + 1) % kSlots;
    }
    slots_[at].key = key;
    std::memcpy(slots_[at].widths, widths, sizeof slots_[at].widths);
    last_ = at;
  }

 private:
  static constexpr int kSlots = 64;
  struct Slot {
    WidthKey key;
    float widths[kKeptCodes];
  };
  std::mutex lock_;
  Slot slots_[kSlots];
  int used_ = 0, next_ = 0, last_ = 0;
};
KeptWidths g_widths;

}  // namespace

extern "C" {

TARVEX_API int32_t fnt_InfoTblDeriveFontCB(void* state, int32_t tag, const void* value) {
  auto* s = static_cast<BlockState*>(state);
  if (!s) return 0;
  TagValue array;
  if (tag == 80 && value) {
    // Drivers pass a proportional group's widths as a u16 array.
    if (SizeMetrics* size = currentSize(*s)) {
      if (!size->groups.empty() && size->groups.back().kind == kGroupProportional &&
          size->groups.back().last >= size->groups.back().first) {
        array.words = static_cast<const uint16_t*>(value);
        array.count = size_t(size->groups.back().last - size->groups.back().first) + 1;
      }
    }
  }
  handleTag(*s, tag, value, array);
  return 0;
}

TARVEX_API int32_t fnt_InfoTblLoadFrom(FontPool* pool, int32_t index, Stream* stream) {
  if (!pool || !stream) return -1;
  InfoEntry* e = infoEntry(pool, index, false);
  if (!e || !(e->state & kInfoDefined)) return -1;
  if (e->state & kInfoLoaded) return 0;
  return loadBlock(pool, index, stream);
}

TARVEX_API int32_t fnt_InfoTblEnsureLoaded(FontPool* pool, int32_t index) {
  if (!pool) return -1;
  InfoEntry* e = infoEntry(pool, index, false);
  if (!e || !(e->state & kInfoDefined)) return -1;
  if (e->state & kInfoLoaded) return 0;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&pool->database, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  FLR_Buffer(stream);
  const int rc = loadBlock(pool, index, stream);
  FLR_Close(stream);
  return rc;
}

TARVEX_API int32_t fnt_InfoTblNearestSize(FontPool* pool, int32_t index, int32_t height,
                                          FontSizeMetrics* size) {
  const InfoEntry* e = loaded(pool, index);
  if (!e) return -1;
  const SizeMetrics* s = nearestSize(*e, height);
  if (!s) return -1;
  if (size) *size = s->m;
  return 0;
}

TARVEX_API int32_t fnt_InfoTblScaledMetrics(FontPool* pool, int32_t index, const FontDesc* desc,
                                            int16_t* metrics) {
  if (!desc || !metrics) return -1;
  const InfoEntry* e = loaded(pool, index);
  if (!e) return -1;
  const SizeMetrics* s = nearestSize(*e, roundedSize(desc));
  if (!s) return -1;
  const float f = emScale(*s, desc);
  const int16_t in[8] = {s->m.height,          s->m.ascent,          s->m.descent,
                         s->m.externalLeading, s->m.internalLeading, s->m.missingWidth,
                         s->m.lfHeight,        s->m.lfAvgWidth};
  for (int i = 0; i < 8; ++i) {
    // A size that is not a number (a drawing's damaged text height) scales
    // to 0, as every coordinate conversion does.
    const double v = std::nearbyint(double(in[i]) * f);
    metrics[i] = int16_t(std::clamp(mpl_DoubleToInt32Sat(v), -32768, 32767));
  }
  return 0;
}

TARVEX_API int32_t fnt_InfoTblCompleteDesc(FontPool* pool, int32_t index, FontDesc* desc) {
  if (!desc) return -1;
  const InfoEntry* e = loaded(pool, index);
  if (!e) return -1;
  const SizeMetrics* s = nearestSize(*e, roundedSize(desc));
  desc->charSet = fnt_MatchTblCharSet(pool, index);
  if (s && (desc->flags & FNT_FLAG_CAPHEIGHT) && (desc->charSet == 256 || desc->charSet == 257) &&
      s->m.ascent > 0) {
    // The ascent of an AutoCAD font is the height of its capitals.
    const float f = float(s->m.height - s->m.internalLeading) / float(s->m.ascent);
    if (f > 0) {
      desc->size *= f;
      desc->ascent *= f;
      desc->descent *= f;
    }
  }
  desc->flags &= ~FNT_FLAG_CAPHEIGHT;
  if (s && (desc->flags & FNT_FLAG_ABSWIDTH)) {
    const int em = s->m.height - s->m.internalLeading;
    const float r = em == 0 ? 0.0f : float(s->m.lfAvgWidth) / float(em);
    if (r != 0) desc->widthFactor /= r;
  }
  desc->flags &= ~FNT_FLAG_ABSWIDTH;
  if (s && desc->ascent == 0.0f) {
    const float f = emScale(*s, desc);
    desc->ascent = f * float(s->m.ascent);
    desc->descent = f * float(s->m.descent);
  }
  return 0;
}

TARVEX_API int32_t fnt_InfoTblCharWidths(FontPool* pool, int32_t primary, int32_t secondary,
                                         const FontDesc* desc, uint16_t first, uint16_t last,
                                         float* widths) {
  if (!pool || !desc || !widths) return -1;
  // A range of the first 256 codes is answered from the table of all 256
  // kept for the same pool, faces and description, when one is kept.
  WidthKey key;
  const bool keyed = first <= last && last < kKeptCodes && makeWidthKey(pool, primary, secondary, *desc, key);
  if (keyed && g_widths.answer(key, first, last, widths)) return 0;
  if (keyed) {
    // The whole table is measured once (from the generation read before
    // measuring, which loading a face moves on: such a table is never
    // answered from) and the range copied from it.
    float all[kKeptCodes];
    if (measureWidths(pool, primary, secondary, desc, 0, kKeptCodes - 1, all) != 0) {
      return measureWidths(pool, primary, secondary, desc, first, last, widths);
    }
    g_widths.keep(key, all);
    std::memcpy(widths, all + first, sizeof(float) * (size_t(last - first) + 1));
    return 0;
  }
  return measureWidths(pool, primary, secondary, desc, first, last, widths);
}

TARVEX_API int32_t fnt_InfoTblStringWidths(FontPool* pool, int32_t primary, int32_t secondary,
                                           const FontDesc* desc, const char* text,
                                           int32_t length, float* total, float* widths) {
  if (!pool || !desc || (!text && length > 0) || length < 0) return -1;
  if (!loaded(pool, primary)) return -1;
  if (widths) std::fill(widths, widths + length, 0.0f);
  float sum = 0;
  bool ok = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (int32_t at = 0; at < length;) {
    int32_t used = 1;
    const uint16_t code = fnt_DecodeChar(bytes + at, length - at, desc->charSet, &used);
    const float w = charWidth(pool, primary, secondary, desc, code, &ok);
    if (widths) widths[at] = w;
    sum += w;
    at += used;
  }
  if (total) *total = sum;
  return ok ? 0 : -1;
}

TARVEX_API int32_t fnt_InfoTblStringWidth(FontPool* pool, int32_t primary, int32_t secondary,
                                          const FontDesc* desc, const char* text, int32_t length,
                                          float* width) {
  return fnt_InfoTblStringWidths(pool, primary, secondary, desc, text, length, width, nullptr);
}

TARVEX_API int32_t fnt_InfoTblEntry(FontPool* pool, int32_t index, int32_t* type,
                                    uint16_t* pitchFamily, int32_t* sizeCount,
                                    uint32_t* blockOffset) {
  InfoEntry* e = infoEntry(pool, index, false);
  if (!e || !(e->state & kInfoDefined)) return -1;
  if (type) *type = e->type;
  if (pitchFamily) *pitchFamily = e->pitchFamily;
  if (sizeCount) *sizeCount = int32_t(e->sizes.size());
  if (blockOffset) *blockOffset = e->blockOffset;
  return 0;
}

}  // extern "C"
