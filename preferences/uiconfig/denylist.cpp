/* The command deny list and the user-interface switches: commands that the
 * configuration switches off (section "permissions" of the master), and the
 * 47 switches 10 to 56 (section "system") that show or hide elements of the
 * dialogs and windows. A switch the configuration does not set holds 3 and
 * answers as on. */
#include <cstring>
#include <iterator>

#include "../store/keys.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

namespace k = cfg::keys;

constexpr uint8_t kTagDenyList = 4;
constexpr uint8_t kTagSwitches = 6;
constexpr uint8_t kTagEnd = 8;
constexpr uint8_t kTagDenied = 48;
constexpr uint32_t kValueBuffer = 99;
constexpr uint32_t kUnset = 3;

// The order in which the compiler writes the switches.
constexpr int32_t kWriteOrder[] = {
    32, 10, 11, 12, 13, 14, 27, 28, 29, 30, 31, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
    52, 53, 54, 55, 56, 25, 26,
};
static_assert(std::size(kWriteOrder) == kSwitchCount, "every switch is written once");

// The master's key of switch n.
constexpr uint32_t switchKey(int32_t n) { return k::kSrcSwitch10 + static_cast<uint32_t>(n - kFirstSwitch); }

bool denyFront(uint32_t id) {
  State& st = state();
  if (lst_Insert(&st.denyList, sizeof(uint32_t), 0, 1) != 0) return false;
  static_cast<uint32_t*>(st.denyList)[0] = id;
  return true;
}

}  // namespace

int compileDenyList(const FileSpec* master, Stream* s) {
  const std::string section = sectionName(k::kSrcPermissions);
  if (section.empty()) return 0;
  // Keys "1", "2", ... until one is missing; the number of keys is bounded
  // by what the deny list can hold.
  for (int32_t n = 1; n < 65536; ++n) {
    const std::string value = masterValueByKey(master, section, std::to_string(n), kListValueSize);
    if (value.empty()) break;
    const std::vector<std::string> parts = splitNames(value);
    if (parts.empty()) continue;
    int32_t id = -1;
    compileCommand(parts[0].c_str(), &id, master);
    if (id == -1 || parts.size() < 2 || parts[1][0] != '0') continue;
    if (!denyFront(static_cast<uint32_t>(id))) break;
  }
  const uint16_t count = lst_GetCount(state().denyList);
  if (count == 0) return 0;
  int rc = writeNone(s, kTagDenyList);
  const auto* ids = static_cast<const uint32_t*>(state().denyList);
  for (uint16_t i = 0; i < count && rc == 0; ++i) rc = writeU16(s, kTagDenied, ids[i]);
  if (rc == 0) rc = writeNone(s, kTagEnd);
  return rc;
}

int compileSwitches(const FileSpec* master, Stream* s) {
  State& st = state();
  const std::string section = sectionName(k::kSrcSystem);
  for (int32_t n = kFirstSwitch; n <= kLastSwitch; ++n)
    st.switches[n - kFirstSwitch] =
        static_cast<uint32_t>(masterInt(master, section, switchKey(n), static_cast<int32_t>(kUnset)));
  int rc = writeNone(s, kTagSwitches);
  for (int32_t n : kWriteOrder) {
    if (rc != 0) break;
    rc = writeU16(s, static_cast<uint8_t>(n), st.switches[n - kFirstSwitch]);
  }
  if (rc == 0) rc = writeNone(s, kTagEnd);
  return rc;
}

int readDenyList(Stream* s) {
  uint8_t value[kValueBuffer];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == kTagEnd) return 0;
    if (tag != kTagDenied) continue;
    uint32_t id = tagNumber(type, value);
    if (type != TFL_DWORD && type != TFL_LONG) id = static_cast<uint32_t>(static_cast<int16_t>(id));
    denyFront(id);  // a full list takes no more
  }
}

int readSwitches(Stream* s) {
  uint8_t value[kValueBuffer];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == kTagEnd) return 0;
    if (tag >= kFirstSwitch && tag <= kLastSwitch) state().switches[tag - kFirstSwitch] = tagNumber(type, value);
  }
}

}  // namespace cfg::ui

using namespace cfg::ui;

extern "C" {

TARVEX_API int32_t CFG_IsPermitted(int32_t command) {
  const State& st = state();
  const uint16_t count = lst_GetCount(st.denyList);
  const auto* ids = static_cast<const uint32_t*>(st.denyList);
  for (uint16_t i = 0; i < count; ++i)
    if (ids[i] == static_cast<uint32_t>(command)) return 0;
  return 1;
}

TARVEX_API int32_t CFG_UIconfigured(int32_t number) {
  if (number < kFirstSwitch || number > kLastSwitch) return 0;
  const uint32_t v = state().switches[number - kFirstSwitch];
  return v == kUnset ? 1 : static_cast<int32_t>(v);
}

TARVEX_API int32_t CFG_UIsetConfigure(int32_t number, int32_t value) {
  if (number < kFirstSwitch || number > kLastSwitch) return -1;
  state().switches[number - kFirstSwitch] = static_cast<uint32_t>(value);
  return 0;
}

TARVEX_API int32_t CFG_DestroyPermissionList(void) {
  lst_Free(&state().denyList);
  return 0;
}

TARVEX_API int32_t CFG_FormatPerms(int32_t) { return 0; }

}  // extern "C"
