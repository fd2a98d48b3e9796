/* Dash tables: the singly linked list of line styles that a vector layer
 * keeps in its edit descriptor; records are numbered by their place at the
 * end of the list and found by number or by name (without regard to case). */
#include <strings.h>

#include <cstring>

#include "tarvex07.h"
#include "tarvex22.h"

extern "C" {

TARVEX_API DashRecord* EGF_CreateDashRecord(void) {
  return static_cast<DashRecord*>(RMM_CallocName(1, sizeof(DashRecord), "egfdash", __LINE__));
}

TARVEX_API DashRecord* EGF_CopyDashRecord(const DashRecord* record) {
  if (record == nullptr) return nullptr;
  DashRecord* copy = EGF_CreateDashRecord();
  if (copy == nullptr) return nullptr;
  *copy = *record;
  copy->name[sizeof(copy->name) - 1] = '\0';
  copy->next = nullptr;
  return copy;
}

TARVEX_API void EGF_AppendDashRecord(DashRecord* table, DashRecord* record) {
  if (table == nullptr || record == nullptr) return;
  DashRecord* last = table;
  while (last->next != nullptr) last = last->next;
  last->next = record;
  record->next = nullptr;
  record->style = static_cast<int32_t>(static_cast<int64_t>(last->style) + 1);
}

TARVEX_API DashRecord* EGF_GetDashRecordByName(DashRecord* table, const char* name) {
  if (name == nullptr) return nullptr;
  for (DashRecord* r = table; r != nullptr; r = r->next)
    if (strncasecmp(r->name, name, sizeof(r->name)) == 0) return r;
  return nullptr;
}

TARVEX_API DashRecord* EGF_GetDashRecordByStyle(DashRecord* table, int32_t style) {
  for (DashRecord* r = table; r != nullptr; r = r->next)
    if (r->style == style) return r;
  return nullptr;
}

TARVEX_API void EGF_CopyNewDashRecords(DashRecord** table, const DashRecord* source) {
  if (table == nullptr) return;
  for (const DashRecord* s = source; s != nullptr; s = s->next) {
    char name[sizeof(s->name)];
    std::memcpy(name, s->name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    if (EGF_GetDashRecordByName(*table, name) != nullptr) continue;
    DashRecord* copy = EGF_CopyDashRecord(s);
    if (copy == nullptr) return;
    if (*table == nullptr) {
      copy->style = 0;
      *table = copy;
    } else {
      EGF_AppendDashRecord(*table, copy);
    }
  }
}

TARVEX_API DashRecord* EGF_DestroyDashTable(DashRecord* table) {
  while (table != nullptr) {
    DashRecord* next = table->next;
    RMM_Free(table);
    table = next;
  }
  return nullptr;
}

}  // extern "C"
