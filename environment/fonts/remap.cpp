// Font remap tables (face names mapped to the fonts drawn instead, with
// scales and forced styles), the built-in substitutions, the capitals
// mapping, the screen rotation of text angles and growable bit sets.
#include <cmath>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <strings.h>

#include "builtin_remap.h"
#include "fontint.h"
#include "tarvex02.h"

using namespace tarvex::fnt;

// References are counted: FNT_RemapTblClone adds one and FNT_RemapTblDestroy takes one away. The
// pool is not owned. The entries form a list, so the record pointers that lookups hand out stay
// valid while other entries come and go.
struct FontRemapTable {
  FontPool* pool = nullptr;
  int32_t references = 1;
  struct Entry {
    RemapRecord record;
    uint32_t hash;
  };
  std::list<Entry> entries;
  int32_t revision = 0;
};

struct FontBitSet {
  int16_t bits = 0;
  std::vector<uint8_t> bytes;
};

namespace tarvex::fnt {

FontRemapTable* globalRemapTable() { return cfg_GlobalFontRemapTable(); }

}  // namespace tarvex::fnt

namespace {

FontRemapTable::Entry* findIgnoringCase(FontRemapTable* t, const char* name) {
  const uint32_t h = fnt_NameHash(name);
  for (auto& e : t->entries) {
    if (e.hash == h && strncasecmp(e.record.source, name, 33) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

extern "C" {

TARVEX_API FontRemapTable* fnt_RemapTblCreateIn(FontPool* pool) {
  auto* t = new (std::nothrow) FontRemapTable;
  if (t) t->pool = pool;
  return t;
}

TARVEX_API FontRemapTable* FNT_RemapTblCreate(void) {
  FontPool* pool = fnt_DefaultPool();
  return pool ? fnt_RemapTblCreateIn(pool) : nullptr;
}

// The new table has its own entries, one reference and revision 0; later changes to either do not
// reach the other.
TARVEX_API FontRemapTable* FNT_RemapTblDuplicate(FontRemapTable* table) {
  if (!table) return nullptr;
  FontRemapTable* t = fnt_RemapTblCreateIn(table->pool);
  if (t) t->entries = table->entries;
  return t;
}

// Returns the same table, so its holders share later changes, and each clone needs its own
// FNT_RemapTblDestroy.
TARVEX_API FontRemapTable* FNT_RemapTblClone(FontRemapTable* table) {
  if (table) ++table->references;
  return table;
}

// Returns the references left: after a create and a clone the first call gives 1, the second frees
// the table and gives 0.
TARVEX_API int32_t FNT_RemapTblDestroy(FontRemapTable* table) {
  if (!table) return 0;
  if (--table->references > 0) return table->references;
  delete table;
  return 0;
}

TARVEX_API int32_t FNT_RemapTblCopy(FontRemapTable* destination, const FontRemapTable* source) {
  if (!destination || !source) return -1;
  if (destination != source) destination->entries = source->entries;
  destination->revision = source->revision + 1;
  destination->pool = source->pool;
  fnt_MatchTblForgetFonts(destination->pool);
  return 0;
}

TARVEX_API int32_t FNT_RemapTblQueryRev(const FontRemapTable* table) {
  return table ? table->revision : 0;
}

// The pointer leads into the table, so writing to it changes the entry; it must not be used after
// the entry is deleted or the table cleared or freed.
TARVEX_API RemapRecord* FNT_RemapTblRemap(FontRemapTable* table, const char* name) {
  if (!table || !name) return nullptr;
  FontRemapTable::Entry* e = findIgnoringCase(table, name);
  return e ? &e->record : nullptr;
}

TARVEX_API RemapRecord* FNT_RemapTblQueryRemap(FontRemapTable* table, uint16_t n) {
  if (!table) return nullptr;
  for (auto& e : table->entries) {
    // n counts down in the order of definition: 0 is the first entry, and an n past the end gives
    // null.
    if (n-- == 0) return &e.record;
  }
  return nullptr;
}

// Case must match here, unlike in FNT_RemapTblRemap: "arial" finds an entry "Arial" but does not
// delete it.
TARVEX_API int32_t FNT_RemapTblDeleteRemap(FontRemapTable* table, const char* name) {
  if (!table || !name) return -1;
  const uint32_t h = fnt_NameHash(name);
  for (auto it = table->entries.begin(); it != table->entries.end(); ++it) {
    if (it->hash == h && std::strncmp(it->record.source, name, 33) == 0) {
      table->entries.erase(it);
      return 0;
    }
  }
  return -1;
}

TARVEX_API int32_t FNT_RemapTblClearAll(FontRemapTable* table) {
  if (table) table->entries.clear();
  return 0;
}

TARVEX_API int32_t FNT_RemapTblDefineRemap(FontRemapTable* table, const RemapRecord* record) {
  if (!table || !record) return -1;
  RemapRecord r = *record;
  r.source[32] = 0;
  r.target[32] = 0;
  if (FontRemapTable::Entry* e = findIgnoringCase(table, r.source)) {
    e->record = r;
    e->hash = fnt_NameHash(r.source);
    return 0;
  }
  table->entries.push_back({r, fnt_NameHash(r.source)});
  return 0;
}

// Changes an existing entry only. The hash needs no update, as the new source differs from the old
// at most in case.
TARVEX_API int32_t FNT_RemapTblUpdateRemap(FontRemapTable* table, const RemapRecord* record) {
  if (!table || !record) return -1;
  RemapRecord r = *record;
  r.source[32] = 0;
  r.target[32] = 0;
  FontRemapTable::Entry* e = findIgnoringCase(table, r.source);
  if (!e) return -1;
  e->record = r;
  return 0;
}

// Takes the name apart when it has a parenthesis: "Foo (Bd Italic)" becomes "Foo" with weight 700
// and italic 1. Other names must match a table row exactly, in case too; weight and italic then
// stay as they were. -1 means that no rule applied.
TARVEX_API int32_t fnt_BuiltinRemap(FontFaceRef* face, RemapRecord* record) {
  if (!face || !record) return -1;
  face->name[31] = 0;
  if (const char* paren = std::strchr(face->name, '(')) {
    const std::string inside = paren + 1;
    std::string name(face->name, size_t(paren - face->name));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    face->weight = inside.find("Bd") != std::string::npos ? 700 : 400;
    face->italic = inside.find("Italic") != std::string::npos ? 1 : 0;
    copyName(face->name, sizeof face->name, name.c_str());
    *record = identityRecord();
    return 0;
  }
  for (const BuiltinRemapRow& row : kBuiltinRemap) {
    if (std::strcmp(row.source, face->name) != 0) continue;
    copyName(face->name, sizeof face->name, row.target);
    *record = RemapRecord{};
    // Scales are stored in thousandths: 900 gives 0.9.
    record->widthScale = float(row.widthPermille) / 1000.0f;
    record->sizeScale = float(row.sizePermille) / 1000.0f;
    return 0;
  }
  return -1;
}

TARVEX_API uint16_t fnt_CapitalsChar(uint16_t code, const FontDesc* desc) {
  if (!desc || desc->charSet != 0) return code;
  if (code >= 'a' && code <= 'z') return uint16_t(code - 32);
  if (code < 224 || code > 255) return code;
  static constexpr uint8_t kUpper[32] = {
      65, 65, 65, 65, 65, 229, 198, 199, 69, 69, 69, 235, 73, 73, 73, 239,
      240, 209, 79, 79, 79, 79, 246, 247, 216, 85, 85, 85, 252, 89, 222, 223};
  return kUpper[code - 224];
}

// Codes 1 to 3 add 900, 1800 or 2700 and do not wrap the sum; 4 to 7 negate the angle first. No
// map, or another code, returns the angle unchanged.
TARVEX_API float FNT_CalcScreenRotation(const MapRecord* map, float angle) {
  const int code = map ? int(map->viewRotation) : 0;
  // Rounds, then folds into the signed 16-bit range: 40000 becomes -25536. fmod comes first
  // because converting a double outside the int32 range is undefined; infinities and NaN give 0.
  auto mirrored = [](float v) {
    const double r = std::nearbyint(double(v));
    return float(int16_t(int32_t(std::isfinite(r) ? std::fmod(r, 65536.0) : 0)));
  };
  switch (code) {
    case 1: return angle + 900;
    case 2: return angle + 1800;
    case 3: return angle + 2700;
    case 4: return mirrored(-angle);
    case 5: return mirrored(-900 - angle);
    case 6: return mirrored(-1800 - angle);
    case 7: return mirrored(-2700 - angle);
    default: return angle;
  }
}

TARVEX_API FontBitSet* fnt_BitSetCreate(int16_t bits) {
  if (bits < 0) return nullptr;
  auto* set = new (std::nothrow) FontBitSet;
  if (!set) return nullptr;
  set->bits = bits;
  set->bytes.assign(size_t(bits + 7) / 8, 0);
  return set;
}

// The set grows by doubling, to at least 80 bits: index 200 in an empty set gives 80, 160, then
// 320. The limit is 32767 bits, so index 32767 itself is refused.
TARVEX_API int32_t fnt_BitSetAdd(FontBitSet* set, int16_t index) {
  if (!set || index < 0) return -1;
  while (index >= set->bits) {
    if (set->bits == 32767) return -1;
    const int grown = std::max(80, 2 * int(set->bits));
    set->bits = int16_t(std::min(grown, 32767));
    set->bytes.resize(size_t(set->bits + 7) / 8, 0);
  }
  set->bytes[size_t(index) / 8] |= uint8_t(1u << (index % 8));
  return 0;
}

// An index outside the set gives -1, not 0, so the result must not be used as a plain truth value.
TARVEX_API int32_t fnt_BitSetTest(const FontBitSet* set, int16_t index) {
  if (!set || index < 0 || index >= set->bits) return -1;
  return (set->bytes[size_t(index) / 8] >> (index % 8)) & 1;
}

TARVEX_API void fnt_BitSetClear(FontBitSet* set) {
  if (set) std::fill(set->bytes.begin(), set->bytes.end(), 0);
}

TARVEX_API void fnt_BitSetFree(FontBitSet* set) { delete set; }

TARVEX_API int16_t fnt_BitSetSize(const FontBitSet* set) { return set ? set->bits : 0; }

}  // extern "C"
