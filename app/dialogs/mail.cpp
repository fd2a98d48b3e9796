/* Sending documents by mail through CMC: the mail library named in the
 * Windows profile is loaded at start-up when the profile says CMC is
 * installed; a document is mailed as a copy written into one temporary
 * QMF file, the attachment of a message whose recipients the mail
 * system's own send dialog asks for. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_internal.h"
#include "cmc.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

constexpr uint32_t kMailSection = 21;  // "Mail"
constexpr uint32_t kCmcKey = 22;       // "CMC"
constexpr uint32_t kDllKey = 23;       // "CMCDLLNAME"
constexpr uint32_t kDllDefault = 24;   // "cmc.dll"
constexpr size_t kDllNameSize = 32;    // 31 characters and the terminator
constexpr const char* kSource = "mail";

struct Mail {
  HMODULE library = nullptr;
  CMC_QUERY_CONFIGURATION queryConfiguration = nullptr;
  CMC_LOGON logon = nullptr;
  CMC_LOGOFF logoff = nullptr;
  CMC_SEND send = nullptr;
};

Mail& mail() {
  static Mail m;
  return m;
}

std::string message(uint32_t id) {
  char text[256] = {};
  if (MSG_LoadString(id, text, sizeof text) == nullptr) return {};
  return text;
}

// A unique empty file "tarvex-XXXXXX.QMF" in the temporary directory;
// empty when none can be made.
std::string temporaryFile() {
  const char* folder = FLR_GetTempPath();
  std::string path = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += "tarvex-XXXXXX.QMF";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return {};
  close(fd);
  return path;
}

void reportSendFailure(CMC_return_code code) {
  MSG_DispError_Named(-1, static_cast<int32_t>(code), MSG_MAIL_SEND_FAILED, static_cast<intptr_t>(code), 0, kSource,
                      0);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_LoadMail(void) {
  Mail& m = mail();
  const std::string section = message(kMailSection);
  if (GetProfileInt(section.c_str(), message(kCmcKey).c_str(), 0) == 0) return 0;
  char name[kDllNameSize] = {};
  GetProfileString(section.c_str(), message(kDllKey).c_str(), message(kDllDefault).c_str(), name, sizeof name);
  // Loading shows no error box here: a library that cannot be loaded only
  // leaves mail unsupported.
  if (m.library == nullptr) m.library = QEL_LoadLibrary(name);
  if (m.library == nullptr) return 0;
  static constexpr const char* kEntries[] = {"cmc_query_configuration", "cmc_logon", "cmc_logoff",
                                             "cmc_free",  "cmc_look_up", "cmc_list",
                                             "cmc_send",  "cmc_read",    "cmc_act_on"};
  void* found[9] = {};
  for (size_t i = 0; i < 9; ++i) {
    found[i] = GetProcAddress(m.library, kEntries[i]);
    if (found[i] == nullptr) return 0;
  }
  m.queryConfiguration = reinterpret_cast<CMC_QUERY_CONFIGURATION>(found[0]);
  m.logon = reinterpret_cast<CMC_LOGON>(found[1]);
  m.logoff = reinterpret_cast<CMC_LOGOFF>(found[2]);
  m.send = reinterpret_cast<CMC_SEND>(found[6]);
  uint32_t answer = 0;
  return m.queryConfiguration(0, CMC_CONFIG_UI_AVAIL, &answer, nullptr) == CMC_SUCCESS ? 1 : 0;
}

TARVEX_API void img_FreeMail(void) {
  Mail& m = mail();
  if (m.library != nullptr) FreeLibrary(m.library);
  m = Mail{};
}

TARVEX_API int32_t img_SendMail(const char* path, const char* title) {
  Mail& m = mail();
  if (m.logon == nullptr || m.send == nullptr || m.logoff == nullptr) return -1;
  CMC_session_id session = 0;
  const CMC_return_code logged = m.logon(nullptr, nullptr, nullptr, 0, 0, CMC_VERSION,
                                         CMC_ERROR_UI_ALLOWED | CMC_LOGON_UI_ALLOWED, &session, nullptr);
  if (logged != CMC_SUCCESS) return static_cast<int32_t>(logged);
  std::string file = path != nullptr ? path : "";
  std::string name = title != nullptr ? title : file;
  std::string type = "? ? ? ? ? ?";
  CMC_attachment attachment{name.data(), type.data(), file.data(), CMC_ATT_LAST_ELEMENT, nullptr};
  CMC_message message{};
  if (!file.empty()) message.attachments = &attachment;
  const CMC_return_code sent =
      m.send(session, &message, CMC_ERROR_UI_ALLOWED | CMC_LOGON_UI_ALLOWED | CMC_SEND_UI_REQUESTED,
             reinterpret_cast<CMC_ui_id>(COM_GetFrameWnd()), nullptr);
  // The mail system shows its own errors, but a message that was not sent
  // must not pass for sent: it is reported.
  if (sent != CMC_SUCCESS) reportSendFailure(sent);
  return static_cast<int32_t>(m.logoff(session, 0, 0, nullptr));
}

TARVEX_API void img_MailDocument(void* window) {
  auto* w = static_cast<DocwinData*>(window);
  if (w == nullptr || w->currentPage == nullptr) return;
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return;
  void* copy = nullptr;
  if (DAS_CopySubtree(&copy, OBJ_GetRoot(w->currentPage)) != 0 || copy == nullptr) return;
  // The temporary file: a new name in the temporary directory.
  const std::string full = temporaryFile();
  if (full.empty()) {
    OBJ_DestroyObject(copy);
    return;
  }
  FileSpec spec{};
  FLR_SplitPath(full.c_str(), spec.directory, spec.name);
  // The window's view settings stay out of the mailed copy.
  const int32_t keep = prefs->saveDocPrefs;
  prefs->saveDocPrefs = 0;
  if (auto* record = tarvex::tslGet<PROP_FILE_RECORD>(copy)) ACL_SetState(record, 2, 0);
  const int32_t written = QDF_WriteQmurf(window, copy, "temp", &spec, 0, 0);
  prefs->saveDocPrefs = keep;
  if (written >= 0) img_SendMail(full.c_str(), spec.name);
  FLR_DeleteFile(&spec);
  OBJ_DestroyObject(copy);
}

}  // extern "C"
