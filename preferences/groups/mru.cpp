/* The most-recently-used file list (section "Most Recently Used"): up to ten
 * documents, newest first, read lazily like a preference group and written
 * at every close of the library. */
#include <cstdio>
#include <cstring>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace {

// Keeps every index into the entries at 9 or below, whatever length the file or a caller asks for.
constexpr int16_t kMaxEntries = 10;

// Keys are plain decimal numbers counted from 1, so slot 0 is stored under "1" and slot 9 under
// "10".
void keyOf(int n, char* out, size_t size) { std::snprintf(out, size, "%d", n); }

}  // namespace

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API void* CFG_ReadMruList(int32_t reload) {
  Group<MruList>& g = state().mru;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_MRU);
  if (f == nullptr) return &g.live;
  MruList& m = g.live;
  int32_t length = CFG_GetIniInt(k::kSecMru, k::kMaxInList, m.length, f);
  // Clamped while still 32 bits wide: 70000 becomes 10, whereas narrowing it to 16 bits first
  // would give 4464.
  if (length > kMaxEntries) length = kMaxEntries;
  if (length < 0) length = 0;
  m.length = static_cast<int16_t>(length);
  // Moves on only past a named entry, which closes gaps: with keys "1" and "3" filled and "2"
  // empty, the third document lands in slot 1.
  int slot = 0;
  for (int n = 1; n <= m.length; ++n) {
    char key[16];
    keyOf(n, key, sizeof key);
    // A separate copy receives the result, so the default passed in and the output are not the
    // same object.
    FileSpec entry = m.entries[slot];
    CFG_GetIniFileSpec(k::kSecMru, key, &m.entries[slot], &entry, f);
    m.entries[slot] = entry;
    if (entry.name[0] != '\0') ++slot;
  }
  return &m;
}

TARVEX_API int32_t CFG_WriteMruList(const void* record, int32_t write) {
  Group<MruList>& g = state().mru;
  CFG_ReadMruList(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_MRU);
  if (f == nullptr) return 0;
  const MruList& m = g.live;
  WriteStatus st;
  st(CFG_PutIniInt(k::kSecMru, k::kMaxInList, m.length, f));
  for (int n = 1; n <= m.length && n <= kMaxEntries; ++n) {
    if (m.entries[n - 1].name[0] == '\0') continue;
    char key[16];
    keyOf(n, key, sizeof key);
    st(CFG_PutIniFileSpec(k::kSecMru, key, &m.entries[n - 1], f));
  }
  return finishWrite(st.status, CFG_DIRTY_MRU);
}

// Counts the named entries, not the limit, which TSLINI_GetMRUMaxFiles returns.
TARVEX_API int32_t TSLINI_GetMRUNum(void) {
  auto* m = static_cast<MruList*>(CFG_ReadMruList(0));
  int32_t count = 0;
  for (int i = 0; i < m->length && i < kMaxEntries; ++i)
    if (m->entries[i].name[0] != '\0') ++count;
  return count;
}

TARVEX_API int32_t TSLINI_GetMRUMaxFiles(void) {
  return static_cast<MruList*>(CFG_ReadMruList(0))->length;
}

// Lowering the limit clears no entries; those beyond it are merely out of reach and reappear if it
// is raised again before a reload.
TARVEX_API int32_t TSLINI_SetMRUMaxFiles(int32_t count) {
  auto* m = static_cast<MruList*>(CFG_ReadMruList(0));
  if (count > kMaxEntries) count = kMaxEntries;
  if (count < 0) count = 0;
  m->length = static_cast<int16_t>(count);
  CFG_SetDirty(CFG_DIRTY_MRU);
  return 0;
}

// The index counts from 0, the newest. On -1 the caller's spec is left untouched.
TARVEX_API int32_t TSLINI_GetMRUFilename(int32_t index, FileSpec* spec) {
  auto* m = static_cast<MruList*>(CFG_ReadMruList(0));
  if (spec == nullptr || index < 0 || index >= m->length || index >= kMaxEntries) return -1;
  if (m->entries[index].name[0] == '\0') return -1;
  *spec = m->entries[index];
  return 0;
}

// Puts a document at the front of the list. An empty directory is filled in the caller's own spec
// too. The spec must not point into the list, because entries are shifted and cleared before its
// name is copied.
TARVEX_API int32_t TSLINI_AddFilenameToMRU(FileSpec* spec) {
  if (spec == nullptr) return -1;
  auto* m = static_cast<MruList*>(CFG_ReadMruList(0));
  if (m->length < 1) return 0;
  if (spec->directory[0] == '\0') copyCut(spec->directory, sizeof spec->directory, CFG_GetDrawingsDir());
  int last = m->length < kMaxEntries ? m->length : kMaxEntries;
  // The oldest slot gives way unless the document is already listed. With A B C D, adding E gives
  // E A B C, while adding C gives C A B D.
  int slot = last - 1;
  for (int i = 0; i < last; ++i) {
    const FileSpec& e = m->entries[i];
    // The two comparisons have opposite senses: strcasecmp returns 0 for equal names, but a
    // nonzero FLR_PathCmp is taken as the same path.
    if (strcasecmp(e.name, spec->name) == 0 &&
        FLR_PathCmp(e.directory, spec->directory, e.volume, spec->volume) != 0)
      slot = i;
  }
  // Runs from the back so that each entry is moved before it is overwritten.
  for (int i = slot; i > 0; --i) m->entries[i] = m->entries[i - 1];
  m->entries[0] = FileSpec{};
  copyCut(m->entries[0].name, sizeof m->entries[0].name, spec->name);
  copyCut(m->entries[0].directory, sizeof m->entries[0].directory, spec->directory);
  m->entries[0].volume = spec->volume;
  CFG_SetDirty(CFG_DIRTY_MRU);
  return 0;
}

}  // extern "C"
