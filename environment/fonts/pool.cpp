// Font pools: the name table of faces, display names, the font database
// file ("FONTS.FDB") and the resolution of a requested face into a font
// index with a driver font.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fontint.h"
#include "tarvex02.h"

using namespace tarvex::fnt;

namespace tarvex::fnt {

namespace {

struct WeightName {
  int32_t weight;
  const char* text;
};
// Some weights have two names, and the row order matters: weightText returns the first match, so
// 200 is shown as EXTRALIGHT, while weightOfText accepts ULTRALIGHT as well.
constexpr WeightName kWeights[] = {
    {0, "DONTCARE"},  {100, "THIN"},     {200, "EXTRALIGHT"}, {200, "ULTRALIGHT"},
    {300, "LIGHT"},   {400, "NORMAL"},   {400, "REGULAR"},    {500, "MEDIUM"},
    {600, "SEMIBOLD"}, {600, "DEMIBOLD"}, {700, "BOLD"},      {800, "EXTRABOLD"},
    {800, "ULTRABOLD"}, {900, "BLACK"},  {900, "HEAVY"},
};

const char* weightText(int32_t weight) {
  for (const auto& w : kWeights) {
    if (w.weight == weight) return w.text;
  }
  return nullptr;
}

// The comparison is case-sensitive, so "BOLD" gives 700 and "Bold" gives -1.
int32_t weightOfText(const std::string& text) {
  for (const auto& w : kWeights) {
    if (text == w.text) return w.weight;
  }
  return -1;
}

// Tag ids of the database file.
enum : uint8_t {
  kTagNameSection = 1,
  kTagInfoSection = 2,
  kTagMatchSection = 3,
  kTagNameEnd = 14,
  kTagFontCount = 50,
  kTagIndex = 51,
  kTagName = 56,
  kTagWeight = 57,
  kTagItalic = 58,
};
constexpr TaggedFileType kDatabaseType = 33;
constexpr uint8_t kDatabaseVersion = 1;

// Faces are stored as differences: a name, weight or italic tag changes the running face, and an
// index tag files a copy of it. Name "Arial", weight 400, index 0, weight 700, index 1 gives two
// Arial faces. A read that fails midway keeps the faces filed so far and still returns 0.
int32_t readNameSection(FontPool* pool, Stream* stream) {
  pool->names = NameTable{};
  FontFaceRef current{};
  uint8_t buffer[256];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    uint32_t length = 0;
    // One byte is held back so that a text filling the buffer still has room for the terminator,
    // which the file does not store.
    const int rc = TFL_ReadTag(stream, &tag, &type, &length, buffer, sizeof buffer - 1);
    if (rc != 0 && rc != TFL_ERR_NOROOM) break;
    if (tag == kTagNameEnd) break;
    switch (tag) {
      case kTagName:
        if (type == TFL_TEXT) {
          buffer[std::min<uint32_t>(length, sizeof buffer - 1)] = 0;
          copyName(current.name, sizeof current.name, reinterpret_cast<char*>(buffer));
        }
        break;
      case kTagWeight:
        // Weights are written as unsigned words, so the signed cast brings back a negative one:
        // 0xFFFF becomes -1.
        if (type == TFL_WORD) current.weight = int16_t(bo_GetU16(buffer));
        break;
      case kTagItalic:
        if (type == TFL_BYTE) current.italic = buffer[0];
        break;
      case kTagIndex: {
        if (type != TFL_WORD) break;
        const uint16_t index = bo_GetU16(buffer);
        const int at = index == kNoIndex ? int(pool->names.faces.size()) : index;
        if (at >= kMaxFonts) break;
        // An index may lie beyond the end: index 5 in an empty table leaves slots 0 to 4 with
        // empty names, which findFace skips. Faces and hashes must keep the same length.
        if (size_t(at) >= pool->names.faces.size()) {
          pool->names.faces.resize(at + 1);
          pool->names.hashes.resize(at + 1);
        }
        pool->names.faces[at] = current;
        pool->names.hashes[at] = fnt_NameHash(current.name);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// Writes only what differs from the face written before, as readNameSection expects. Indices are
// written out, so empty slots can be skipped without moving the faces after them. previous moves
// only to faces that were written, because the reader does not see the others.
void writeNameSection(const FontPool* pool, TagWriter& w) {
  const FontFaceRef* previous = nullptr;
  for (size_t i = 0; i < pool->names.faces.size(); ++i) {
    const FontFaceRef& f = pool->names.faces[i];
    if (f.name[0] == 0) continue;
    if (!previous || std::strcmp(previous->name, f.name) != 0) w.text(kTagName, f.name);
    if (!previous || previous->weight != f.weight) w.u16(kTagWeight, uint16_t(f.weight));
    if (!previous || (previous->italic != 0) != (f.italic != 0)) {
      w.byte(kTagItalic, f.italic ? 1 : 0);
    }
    w.u16(kTagIndex, uint16_t(i));
    previous = &f;
  }
  w.none(kTagNameEnd);
}

// Uses the same difference scheme as the names, for the entries whose state has bit 0 set. No end
// tag follows, and FNT_PoolSave puts this section last in the file.
void writeMatchSection(const FontPool* pool, TagWriter& w) {
  const MatchEntry* previous = nullptr;
  for (size_t i = 0; i < pool->match.size(); ++i) {
    const MatchEntry& e = pool->match[i];
    if (!(e.state & 1)) continue;
    if (!previous || std::memcmp(previous->cls.value, e.cls.value, 9) != 0) {
      w.bytes(52, e.cls.value, 9);
    }
    if (!previous || previous->charSet != e.charSet) w.u16(53, e.charSet);
    w.u16(kTagIndex, uint16_t(i));
    previous = &e;
  }
}

// Writes one font block of the info section.
void writeBlock(const InfoEntry& e, int index, TagWriter& w) {
  w.none(10);
  w.u16(51, uint16_t(index));
  w.u16(59, uint16_t(e.type));
  w.u16(64, uint16_t(e.sizes.size()));
  for (const SizeMetrics& s : e.sizes) {
    w.none(65);
    w.u16(67, uint16_t(s.m.height));
    w.u16(68, uint16_t(s.m.ascent));
    w.u16(69, uint16_t(s.m.descent));
    w.u16(70, uint16_t(s.m.externalLeading));
    w.u16(71, uint16_t(s.m.internalLeading));
    w.u16(72, uint16_t(s.m.lfHeight));
    w.u16(73, uint16_t(s.m.lfAvgWidth));
    w.u16(74, e.pitchFamily);
    w.u16(75, uint16_t(s.m.missingWidth));
    for (const WidthGroup& g : s.groups) {
      w.none(uint8_t(g.kind));
      w.u16(78, g.first);
      w.u16(79, g.last);
      // Both forms use tag 80 and differ in the value type: a word array holds the list of widths,
      // a single word holds one width for the whole range.
      if (g.kind == kGroupProportional) {
        w.words(80, g.widths.data(), g.widths.size());
      } else {
        w.u16(80, uint16_t(g.width));
      }
    }
    w.none(66);
  }
  w.none(11);
}

// Renames an unusable database aside ("FONTS.FDB" -> "FONTS.FDB.bad", or a
// numbered name when that exists), so that a wrong path never costs a file.
void setAside(const FileSpec& spec) {
  if (!FLR_FileExists(&spec)) return;
  for (int n = 0; n < 100; ++n) {
    FileSpec aside = spec;
    char name[FLR_NAME_SIZE];
    const int length = n == 0 ? std::snprintf(name, sizeof name, "%s.bad", spec.name)
                              : std::snprintf(name, sizeof name, "%s.bad%d", spec.name, n);
    // A name too long for its suffix is left where it is rather than cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof name) return;
    copyName(aside.name, sizeof aside.name, name);
    if (FLR_FileExists(&aside)) continue;
    if (FLR_Rename(&spec, &aside) == 0) return;
  }
}

}  // namespace

// Copies at most size - 1 characters, so a 32-byte name keeps 31, and clears the rest of the
// buffer so that no bytes of an older, longer name remain. A null input gives an empty string.
void copyName(char* out, size_t size, const char* in) {
  size_t n = 0;
  while (in && in[n] && n + 1 < size) {
    out[n] = in[n];
    ++n;
  }
  std::memset(out + n, 0, size - n);
}

RemapRecord identityRecord() {
  RemapRecord r{};
  r.widthScale = 1.0f;
  r.sizeScale = 1.0f;
  return r;
}

void raiseFontCount(FontPool* pool, int index) {
  if (index + 1 > pool->fontCount) {
    pool->fontCount = uint16_t(index + 1);
    databaseChanged();
  }
}

// The hash ignores case but strncmp does not, so "arial" and "Arial" are different faces. Weights
// must be equal, which keeps 0 and 400 apart, while two non-zero italic values match. The hash
// only rejects quickly; the name decides.
int findFace(const FontPool* pool, const FontFaceRef& face) {
  const uint32_t h = fnt_NameHash(face.name);
  for (size_t i = 0; i < pool->names.faces.size(); ++i) {
    const FontFaceRef& f = pool->names.faces[i];
    if (pool->names.hashes[i] != h || f.name[0] == 0) continue;
    if (std::strncmp(f.name, face.name, 32) == 0 && f.weight == face.weight &&
        (f.italic != 0) == (face.italic != 0)) {
      return int(i);
    }
  }
  return -1;
}

// The index returned is the position in the table, and nothing here checks for duplicates: callers
// look with findFace first. A full table gives -1.
int appendFace(FontPool* pool, const FontFaceRef& face) {
  const size_t at = pool->names.faces.size();
  if (at >= size_t(kMaxFonts)) return -1;
  FontFaceRef copy = face;
  copy.name[31] = 0;
  databaseChanged();
  pool->names.faces.push_back(copy);
  pool->names.hashes.push_back(fnt_NameHash(copy.name));
  return int(at);
}

void TagWriter::fileId(uint8_t type, uint8_t version) {
  uint8_t id[TFL_ID_SIZE];
  TFL_BuildFileId(id, type, version);
  raw(id, sizeof id);
}
// An entry starts with the tag and a type byte: 0 for no value, 1 byte, 2 word, 3 double word, 6
// byte array, 7 word array, and a negative number for text.
void TagWriter::none(uint8_t tag) { data.insert(data.end(), {tag, 0}); }
void TagWriter::byte(uint8_t tag, uint8_t v) { data.insert(data.end(), {tag, 1, v}); }
void TagWriter::u16(uint8_t tag, uint16_t v) {
  data.insert(data.end(), {tag, 2, uint8_t(v), uint8_t(v >> 8)});
}
void TagWriter::u32(uint8_t tag, uint32_t v) {
  data.insert(data.end(),
              {tag, 3, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// The type byte is the negated length, which limits a text to 127 bytes: "Arial" is stored as -5
// and five letters without a terminator.
void TagWriter::text(uint8_t tag, const char* s) {
  size_t n = std::min<size_t>(std::strlen(s), 127);
  if (n == 0) {  // a text value holds at least one byte
    data.insert(data.end(), {tag, uint8_t(-1), 0});
    return;
  }
  data.insert(data.end(), {tag, uint8_t(-int(n))});
  raw(reinterpret_cast<const uint8_t*>(s), n);
}
void TagWriter::bytes(uint8_t tag, const uint8_t* p, uint16_t n) {
  data.insert(data.end(), {tag, 6, uint8_t(n), uint8_t(n >> 8)});
  raw(p, n);
}
// The length field counts bytes, not words: three widths give 6.
void TagWriter::words(uint8_t tag, const int16_t* p, size_t n) {
  n = std::min<size_t>(n, 510);  // a word array holds at most 1020 bytes
  const size_t bytes = n * 2;
  data.insert(data.end(), {tag, 7, uint8_t(bytes), uint8_t(bytes >> 8)});
  for (size_t i = 0; i < n; ++i) {
    data.insert(data.end(), {uint8_t(uint16_t(p[i])), uint8_t(uint16_t(p[i]) >> 8)});
  }
}
// position is where the entry of a u32 call began; the value starts 2 bytes later, after tag and
// type. The check for 6 covers the whole entry, and a position outside the data is ignored.
void TagWriter::patchU32At(size_t position, uint32_t v) {
  if (position + 6 > data.size()) return;
  for (int i = 0; i < 4; ++i) data[position + 2 + i] = uint8_t(v >> (8 * i));
}

}  // namespace tarvex::fnt

namespace tarvex::fnt {

std::string searchPath() {
  std::string path = QEL_GetSystemPath();
  path += "/FONTS;";
  if (auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0))) {
    path += std::string(prefs->fontSearchPath,
                        strnlen(prefs->fontSearchPath, sizeof prefs->fontSearchPath));
  }
  return path;
}

}  // namespace tarvex::fnt

namespace {

// Tags 1 and 3 hold file offsets: the reader jumps there, reads the section and comes back. The
// info section lies in line and ends the loop, so the count and both offsets must come before it,
// as FNT_PoolSave writes them. On -1 the pool may be partly filled.
int32_t readDatabase(FontPool* pool, Stream* stream) {
  TaggedFileType type = 0;
  const int version = TFL_ReadFileType(stream, &type);
  if (version < -128 || type != 33) return -1;
  int result = 0;
  uint8_t buffer[256];
  // Each section is read at most once; a file naming it again is not followed.
  bool nameRead = false, matchRead = false;
  for (;;) {
    uint8_t tag = 0;
    TagValueType vt = 0;
    uint32_t length = 0;
    const int rc = TFL_ReadTag(stream, &tag, &vt, &length, buffer, sizeof buffer - 1);
    if (rc != 0 && rc != TFL_ERR_NOROOM) break;
    if (tag == kTagFontCount && vt == TFL_WORD) {
      pool->fontCount = uint16_t(std::min<int>(bo_GetU16(buffer), kMaxFonts));
    } else if ((tag == 1 || tag == 3) && vt == TFL_DWORD) {
      const uint32_t offset = bo_GetU32(buffer);
      if ((tag == 1 && nameRead) || (tag == 3 && matchRead)) continue;
      const int32_t back = FLR_Seek(stream, 0, FLR_SEEK_CUR);
      // Seeking takes a signed position, so an offset above 0x7FFFFFFF would turn negative.
      if (back < 0 || offset > 0x7FFFFFFFu || FLR_Seek(stream, int32_t(offset), FLR_SEEK_SET) < 0) {
        result = -1;
        break;
      }
      if (tag == 1) {
        nameRead = true;
        pool->nameOffset = offset;
        if (readNameSection(pool, stream) != 0) result = -1;
      } else {
        matchRead = true;
        pool->matchOffset = offset;
        if (readMatchSection(pool, stream) != 0) result = -1;
      }
      if (FLR_Seek(stream, back, FLR_SEEK_SET) < 0) {
        result = -1;
        break;
      }
    } else if (tag == kTagInfoSection) {
      const int32_t here = FLR_Seek(stream, 0, FLR_SEEK_CUR);
      pool->infoPosition = here < 0 ? 0 : uint32_t(here);
      if (readInfoSection(pool, stream) != 0) result = -1;
      break;
    }
  }
  return result;
}

}  // namespace

extern "C" {

// Lower-cases ASCII letters, then rotates the hash left by 8 bits and mixes the character into the
// low byte. "Ab" gives 0x6162; from the fifth character on, the first ones are mixed in again, so
// "abcde" gives 0x62636404. Null hashes to 0, like an empty name.
TARVEX_API uint32_t fnt_NameHash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; p && *p; ++p) {
    uint8_t c = uint8_t(*p);
    if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
    h = (h << 8) | ((h >> 24) ^ c);
  }
  return h;
}

// The result is one static buffer that the next call overwrites, so callers must copy what they
// keep. Weight 700 with italic turns "Arial" into "Arial (BOLD Italic)"; weights 0 and 400 are not
// shown.
TARVEX_API const char* fnt_FaceDisplayName(const FontFaceRef* face) {
  static char buffer[64];
  buffer[0] = 0;
  if (!face) return buffer;
  std::string name(face->name, strnlen(face->name, sizeof face->name));
  const bool plainWeight = face->weight == 0 || face->weight == 400;
  if (plainWeight && !face->italic) {
    copyName(buffer, sizeof buffer, name.c_str());
    return buffer;
  }
  std::string text = name + " (";
  const char* w = plainWeight ? nullptr : weightText(face->weight);
  if (w) text += w;
  if (w && face->italic) text += " ";
  if (face->italic) text += "Italic";
  text += ")";
  copyName(buffer, sizeof buffer, text.c_str());
  return buffer;
}

// Reverses fnt_FaceDisplayName: "Arial (BOLD Italic)" gives the name "Arial", weight 700 and
// italic 1. Without a parenthesis the weight is 400. Only null arguments fail; a weight word that
// is not in the table is stored as -1.
TARVEX_API int32_t fnt_ParseDisplayName(const char* text, FontFaceRef* face) {
  if (!text || !face) return -1;
  std::string t(text, strnlen(text, 53));
  *face = FontFaceRef{};
  const size_t paren = t.find('(');
  std::string name = paren == std::string::npos ? t : t.substr(0, paren);
  if (paren != std::string::npos) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
  }
  face->italic = t.find("Italic") != std::string::npos ? 1 : 0;
  face->weight = 400;
  if (paren != std::string::npos) {
    size_t p = paren + 1;
    while (p < t.size() && t[p] == ' ') ++p;
    // "(Italic)" names no weight, so the word must not be looked up and 400 stays.
    if (t.compare(paren + 1, 6, "Italic") != 0) {
      size_t end = p;
      while (end < t.size() && t[end] != ' ' && t[end] != ')') ++end;
      if (end > p) face->weight = weightOfText(t.substr(p, end - p));
    }
  }
  copyName(face->name, sizeof face->name, name.c_str());
  return 0;
}

TARVEX_API int32_t fnt_PoolReadDatabase(FontPool* pool, Stream* stream) {
  if (!pool || !stream) return -1;
  databaseChanged();
  const int32_t rc = readDatabase(pool, stream);
  databaseChanged();
  return rc;
}

TARVEX_API FontPool* FNT_PoolCreate(const FileSpec* database) {
  auto* pool = new (std::nothrow) FontPool;
  if (!pool) return nullptr;
  if (database) pool->database = *database;
  Stream* stream = nullptr;
  if (database && FLR_OpenFile(database, FLR_MODE_READ, &stream) == 0 && stream) {
    FLR_Buffer(stream);
    const int rc = readDatabase(pool, stream);
    // The stream is closed before setAside renames the file, as an open file may refuse a rename.
    FLR_Close(stream);
    if (rc != 0) {
      // A failed read leaves a partly filled pool, so it is thrown away and an empty one with the
      // same path takes its place.
      delete pool;
      setAside(*database);
      pool = new (std::nothrow) FontPool;
      if (!pool) return nullptr;
      pool->database = *database;
    }
  }
  // The resources are given the pool's address, so they are made only after the pool can no longer
  // be replaced.
  pool->resources = makeResources(pool, tarvex::fnt::searchPath());
  databaseChanged();
  return pool;
}

TARVEX_API int32_t FNT_PoolDestroy(FontPool* pool) {
  if (!pool) return 0;
  // A later pool may take the same address.
  databaseChanged();
  if (pool->resources) destroyResources(pool->resources.get());
  delete pool;
  return 0;
}

TARVEX_API int32_t FNT_PoolSave(FontPool* pool) {
  if (!pool) return -1;
  // The old file's blocks stay where they are: its bytes up to the old block
  // index are taken over, new blocks follow them. The whole file is then
  // written beside the old one and renamed over it.
  void* old = nullptr;
  uint32_t oldLength = 0;
  std::vector<uint8_t> oldBytes;
  if (FLR_ReadFile(&pool->database, &old, &oldLength) == 0 && old) {
    oldBytes.assign(static_cast<uint8_t*>(old), static_cast<uint8_t*>(old) + oldLength);
    RMM_Free(old);
  }
  TagWriter w;
  w.fileId(uint8_t(kDatabaseType), kDatabaseVersion);
  w.u16(kTagFontCount, pool->fontCount);
  const size_t nameTag = w.size();
  // The new offsets are not known yet: the old values hold the place until patchU32At fills them
  // in. The entries up to the blocks have a fixed size, so a file from the last save has its first
  // block at this same place.
  w.u32(1, pool->nameOffset);
  const size_t matchTag = w.size();
  w.u32(3, pool->matchOffset);
  w.none(kTagInfoSection);
  const size_t tag54 = w.size();
  w.u32(54, pool->info.indexPosition);
  const uint32_t oldIndex = pool->info.indexPosition;
  // The old index must lie behind the header and within the file; otherwise no old block can be
  // taken over.
  if (oldIndex > w.size() && oldIndex <= oldBytes.size()) {
    // The copy starts at the same offset in both files, so the blockOffset of an unchanged font
    // still holds. The former block of a changed font is copied too, but the new index no longer
    // points to it.
    w.raw(oldBytes.data() + w.size(), oldIndex - w.size());
  } else {
    // Without the old blocks every font with metrics in memory is written.
    for (InfoEntry& e : pool->info.entries) {
      if ((e.state & kInfoDefined) && (e.state & kInfoLoaded)) e.state |= kInfoChanged;
    }
  }
  for (size_t i = 0; i < pool->info.entries.size(); ++i) {
    InfoEntry& e = pool->info.entries[i];
    if ((e.state & (kInfoChanged | kInfoDefined)) != (kInfoChanged | kInfoDefined)) continue;
    e.blockOffset = uint32_t(w.size());
    writeBlock(e, int(i), w);
    e.state &= ~kInfoChanged;
  }
  pool->info.indexPosition = uint32_t(w.size());
  pool->info.tag54Position = uint32_t(tag54);
  w.patchU32At(tag54, pool->info.indexPosition);
  w.none(12);
  for (size_t i = 0; i < pool->info.entries.size(); ++i) {
    const InfoEntry& e = pool->info.entries[i];
    // Each defined font gets an index entry, whether its block is new or taken over.
    if (!(e.state & kInfoDefined)) continue;
    w.u32(55, e.blockOffset);
    w.u16(51, uint16_t(i));
  }
  w.none(13);
  // Names and matches go behind the index, outside the range the next save copies, and are written
  // in full each time.
  pool->nameOffset = uint32_t(w.size());
  w.patchU32At(nameTag, pool->nameOffset);
  writeNameSection(pool, w);
  pool->matchOffset = uint32_t(w.size());
  w.patchU32At(matchTag, pool->matchOffset);
  writeMatchSection(pool, w);
  return FLR_WriteFile(&pool->database, w.data.data(), uint32_t(w.size())) == 0 ? 0 : -1;
}

TARVEX_API int32_t fnt_PoolFontCount(const FontPool* pool) { return pool ? pool->fontCount : 0; }

// An empty slot counts as no face. face may be null to ask only whether the index is in use.
TARVEX_API int32_t fnt_PoolFace(const FontPool* pool, uint16_t index, FontFaceRef* face) {
  if (!pool || index >= pool->names.faces.size() || !pool->names.faces[index].name[0]) return -1;
  if (face) *face = pool->names.faces[index];
  return 0;
}

// Looks for the face in the name table, then among the driver fonts, then through a substitution,
// and gives the index and the record to draw with. face is rewritten when a remap is taken. A
// listed face goes through the remap tables only if no font is stored for it.
TARVEX_API int32_t fnt_PoolResolveFace(FontPool* pool, FontRemapTable* table, FontFaceRef* face,
                                       uint16_t* index, RemapRecord* record) {
  if (!pool || !face || !index || !record) return -1;
  face->name[31] = 0;
  // A substitution replaces the face; it is resolved again with a scratch
  // record, so that the caller keeps the substitute's record. Substitutes
  // always name a font the drivers have, so two rounds suffice.
  RemapRecord scratch{};
  RemapRecord* current = record;
  for (int round = 0; round < 3; ++round) {
    int at = findFace(pool, *face);
    if (at < 0) {
      ResourceFont* font = fnt_ResFindFont(pool, face);
      if (!font) {
        if (!fnt_ResSubstitute(pool, table, face, current)) return -1;
        current = &scratch;
        continue;
      }
      // The driver may hold the font under another name than the one asked for; if that face is
      // already listed, its index is used rather than a second one.
      const FontFaceRef* own = driverFace(font);
      at = own ? findFace(pool, *own) : -1;
      if (at < 0) {
        at = appendFace(pool, *face);
        if (at < 0) return -1;
        raiseFontCount(pool, at);
        deriveFont(pool, font, at);
        *current = identityRecord();
        fnt_MatchTblSetResolved(pool, at, font, current);
        *index = uint16_t(at);
        return 0;
      }
    }
    *index = uint16_t(at);
    ResourceFont* font = nullptr;
    RemapRecord stored{};
    if (fnt_MatchTblGetResolved(pool, at, &font, &stored) == 0 && font) {
      *current = stored;
      return 0;
    }
    *current = identityRecord();
    font = fnt_ResFindFont(pool, face);
    FontRemapTable* global = globalRemapTable();
    // The caller's table comes before the global one, and the first remap whose target a driver
    // has wins.
    for (FontRemapTable* t : {table, global}) {
      if (font || !t) continue;
      const RemapRecord* map = FNT_RemapTblRemap(t, face->name);
      if (!map) continue;
      *current = *map;
      FontFaceRef candidate{};
      copyName(candidate.name, sizeof candidate.name, map->target);
      // Style value 1 asks for bold and 2 for italic: style 3 gives weight 700 and italic 1.
      candidate.weight = (map->style & 1) ? 700 : 400;
      candidate.italic = (map->style & 2) ? 1 : 0;
      font = fnt_ResFindFont(pool, &candidate);
      if (font) {
        *face = candidate;
        // A remap found in the global table is copied into the caller's table, so that its own
        // lookup finds it next time.
        if (t == global && table && table != global) FNT_RemapTblDefineRemap(table, map);
      } else {
        *current = identityRecord();
      }
    }
    // Last resorts: the font of the best listed substitute, then a substitution. Their records go
    // to other and are dropped, so the caller's record stays as it is.
    if (!font) {
      const uint16_t best = fnt_MatchTblBestSubstitute(pool, at);
      RemapRecord other{};
      if (best != kNoIndex && best != at) fnt_MatchTblGetResolved(pool, best, &font, &other);
      if (!font) font = fnt_ResSubstitute(pool, table, face, &other);
    }
    fnt_MatchTblSetResolved(pool, at, font, current);
    return 0;
  }
  return -1;
}

}  // extern "C"
