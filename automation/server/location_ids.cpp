/* Location ids for clients that keep documents in a store of their own:
 * an external resolver id (10-99) registered without a resolver library,
 * so that resolving a reference through it asks the automation clients;
 * and the start-mode switch of the common UI services (switch 1: started
 * for the database interface). Request-block handlers only. */
#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex03.h"

namespace tarvex::api {
namespace {

constexpr size_t kSecond = 47;
constexpr uint16_t kDatabaseStartSwitch = 1;

}  // namespace

int32_t plainAllocateLocationID(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 2)) return API_ERR_INVALID_ARGUMENT;
  const uint32_t id = ACL_RegisterExternalResolver("", 0);
  if (id == 0) return API_ERR_FAILED;
  b.put16(blocks::kArgs, static_cast<uint16_t>(id));
  return API_OK;
}

int32_t plainFreeLocationID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kFreeLocationID;
  ApiBlock b(block);
  if (!b.holds(row.at("id"), 2)) return API_ERR_INVALID_ARGUMENT;
  ACL_UnregisterExternalResolver(b.get16(row.at("id")));
  return API_OK;
}

int32_t plainSetProductSwitch(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 4)) return API_ERR_INVALID_ARGUMENT;
  if (b.get16(blocks::kArgs) != kDatabaseStartSwitch) return API_ERR_INVALID_ARGUMENT;
  COM_SetDBIStartup(b.get16(kSecond) != 0 ? 1 : 0);
  return API_OK;
}

int32_t plainGetProductSwitch(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 4)) return API_ERR_INVALID_ARGUMENT;
  if (b.get16(blocks::kArgs) != kDatabaseStartSwitch) return API_ERR_INVALID_ARGUMENT;
  b.put32(blocks::kArgs, COM_IsDBIStartup() != 0 ? 1u : 0u);
  return API_OK;
}

}  // namespace tarvex::api
