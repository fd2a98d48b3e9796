// A CMC mail library for the tests: it logs on and off, copies the
// attachment of each message it is asked to send to a file the test names,
// and answers what the test sets. The test reaches its state through
// cmcfake_State after loading it by name as the program does.
#include <cstdint>
#include <fstream>
#include <string>

#include "fake_cmc.h"

#define CMC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
CmcFakeState& state() {
  static CmcFakeState s;
  return s;
}
}  // namespace

CMC_EXPORT CmcFakeState* cmcfake_State(void) { return &state(); }

CMC_EXPORT CMC_return_code cmc_query_configuration(CMC_session_id, CMC_enum, void* reference, CMC_extension*) {
  ++state().queries;
  if (reference != nullptr) *static_cast<uint32_t*>(reference) = 1;
  return CMC_SUCCESS;
}

CMC_EXPORT CMC_return_code cmc_logon(CMC_string, CMC_string, CMC_string, CMC_enum, CMC_ui_id, uint16_t, CMC_flags,
                                     CMC_session_id* session, CMC_extension*) {
  ++state().logons;
  if (state().logonAnswer != CMC_SUCCESS) return state().logonAnswer;
  *session = 42;
  return CMC_SUCCESS;
}

CMC_EXPORT CMC_return_code cmc_logoff(CMC_session_id, CMC_ui_id, CMC_flags, CMC_extension*) {
  ++state().logoffs;
  return CMC_SUCCESS;
}

CMC_EXPORT CMC_return_code cmc_send(CMC_session_id session, CMC_message* message, CMC_flags flags, CMC_ui_id window,
                                    CMC_extension*) {
  CmcFakeState& s = state();
  ++s.sends;
  s.sendFlags = flags;
  s.sendWindow = window;
  s.attached = message != nullptr && message->attachments != nullptr;
  if (s.attached) {
    const CMC_attachment& a = message->attachments[0];
    s.title = a.attach_title != nullptr ? a.attach_title : "";
    s.type = a.attach_type != nullptr ? a.attach_type : "";
    s.path = a.attach_filename != nullptr ? a.attach_filename : "";
    s.attachFlags = a.attach_flags;
    if (!s.copyTo.empty()) {
      std::ifstream in(s.path, std::ios::binary);
      std::ofstream out(s.copyTo, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
  }
  return session == 42 ? s.sendAnswer : 1;
}

CMC_EXPORT CMC_return_code cmc_free(void*) { return CMC_SUCCESS; }
CMC_EXPORT CMC_return_code cmc_look_up(void) { return 1; }
CMC_EXPORT CMC_return_code cmc_list(void) { return 1; }
CMC_EXPORT CMC_return_code cmc_read(void) { return 1; }
CMC_EXPORT CMC_return_code cmc_act_on(void) { return 1; }
