/* Automation overrides of command states: four bit tables over the command
 * ids 0-2047 (enable mask, menu off, check mask, button off), room of its
 * own for the off bits of the ids 2048-4096 and of -1 and -2, which the
 * tables do not cover, and the external commands (ids above 4096) that
 * automation clients add with a state of their own. */
#include <array>
#include <cstdint>

#include "overrides.h"
#include "tarvex14.h"

namespace tarvex::obj::commands {
namespace {

constexpr int32_t kTableIds = 2048;
constexpr int32_t kMaxOverrideId = 4096;
constexpr size_t kMaxExternal = 200;

struct External {
  int32_t id;
  uint16_t state;
};

// Off bits of ids the tables do not hold: 2048..4096, then -1 and -2.
constexpr size_t kExtraIds = static_cast<size_t>(kMaxOverrideId - kTableIds + 1) + 2;

struct Overrides {
  std::array<uint8_t, 256> enableMask;
  std::array<uint8_t, 256> menuOff;
  std::array<uint8_t, 256> checkMask;
  std::array<uint8_t, 256> buttonOff;
  std::array<uint8_t, kExtraIds> extraMenuOff;
  std::array<uint8_t, kExtraIds> extraButtonOff;
  std::array<External, kMaxExternal> external;
  size_t externalCount;
};

Overrides& overrides() {
  static Overrides o = [] {
    Overrides fresh{};
    fresh.enableMask.fill(0xFF);
    fresh.checkMask.fill(0xFF);
    return fresh;
  }();
  return o;
}

uint8_t bitOf(int32_t id) { return static_cast<uint8_t>(0x80u >> (id % 8)); }

bool inTables(int32_t id) { return id >= 0 && id < kTableIds; }

// The index of an id in the extra room, or -1 when it has none there.
int32_t extraIndex(int32_t id) {
  if (id >= kTableIds && id <= kMaxOverrideId) return id - kTableIds;
  if (id == -1) return kMaxOverrideId - kTableIds + 1;
  if (id == -2) return kMaxOverrideId - kTableIds + 2;
  return -1;
}

bool tableBit(const std::array<uint8_t, 256>& t, int32_t id) { return (t[static_cast<size_t>(id / 8)] & bitOf(id)) != 0; }

void setTableBit(std::array<uint8_t, 256>& t, int32_t id, bool on) {
  uint8_t& byte = t[static_cast<size_t>(id / 8)];
  byte = on ? static_cast<uint8_t>(byte | bitOf(id)) : static_cast<uint8_t>(byte & ~bitOf(id));
}

External* findExternal(int32_t id) {
  Overrides& o = overrides();
  for (size_t i = 0; i < o.externalCount; ++i)
    if (o.external[i].id == id) return &o.external[i];
  return nullptr;
}

}  // namespace

bool enabledByMask(int32_t id) { return !inTables(id) || tableBit(overrides().enableMask, id); }
bool checkedByMask(int32_t id) { return !inTables(id) || tableBit(overrides().checkMask, id); }

bool menuOff(int32_t id) {
  if (inTables(id)) return tableBit(overrides().menuOff, id);
  const int32_t i = extraIndex(id);
  return i >= 0 && overrides().extraMenuOff[static_cast<size_t>(i)] != 0;
}

bool buttonOff(int32_t id) {
  if (inTables(id)) return tableBit(overrides().buttonOff, id);
  const int32_t i = extraIndex(id);
  return i >= 0 && overrides().extraButtonOff[static_cast<size_t>(i)] != 0;
}

bool externalState(int32_t id, uint16_t* state) {
  const External* e = findExternal(id);
  if (e == nullptr) return false;
  *state = e->state;
  return true;
}

}  // namespace tarvex::obj::commands

using namespace tarvex::obj::commands;

extern "C" {

TARVEX_API int32_t TSL_InitializeAPIOverrides(void) {
  Overrides& o = overrides();
  o.enableMask.fill(0xFF);
  o.menuOff.fill(0);
  o.checkMask.fill(0xFF);
  o.buttonOff.fill(0);
  o.extraMenuOff.fill(0);
  o.extraButtonOff.fill(0);
  o.externalCount = 0;
  return 0;
}

TARVEX_API int32_t TSL_APIOverrideCommandEnabling(int32_t command, int32_t mode, uint32_t flags) {
  Overrides& o = overrides();
  if (command > kMaxOverrideId) {
    if (External* e = findExternal(command)) e->state = static_cast<uint16_t>(flags);
    return 0;
  }
  const bool menus = mode == 1 || mode == 8;
  const bool buttons = mode == 2 || mode == 8;
  const bool off = (flags & 4u) != 0;
  if (inTables(command)) {
    if (menus) {
      setTableBit(o.enableMask, command, (flags & 1u) != 0);
      setTableBit(o.menuOff, command, off);
    }
    if (buttons) setTableBit(o.buttonOff, command, off);
    return 0;
  }
  // Ids outside the tables keep their off bits in room of their own; they
  // have no enable or check bit.
  const int32_t i = extraIndex(command);
  if (i < 0) return -1;
  if (menus) o.extraMenuOff[static_cast<size_t>(i)] = off ? 1 : 0;
  if (buttons) o.extraButtonOff[static_cast<size_t>(i)] = off ? 1 : 0;
  return 0;
}

TARVEX_API int32_t TSL_AddExternalCommand(int32_t command, uint16_t state) {
  Overrides& o = overrides();
  if (command < kMaxOverrideId) return -15;
  if (findExternal(command) != nullptr) return 0;
  if (o.externalCount >= kMaxExternal) return -16;
  o.external[o.externalCount++] = External{command, state};
  return 0;
}

}  // extern "C"
