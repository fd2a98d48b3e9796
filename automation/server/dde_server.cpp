/* The DDE server: the service "Tarvex" with the topics "System" and
 * "Imaging" on the DDE management library. Executes and requests reach the
 * interpreter (one transaction at a time: a callback entered again while a
 * handler pumps messages answers busy); the System topic answers its
 * standard items; a few request items answer data of their own; the raw
 * WM_DDE_EXECUTE of the shell reaches the interpreter too. */
#include <stdio.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::api {
namespace {

// Answers DDE conversations for one DDEML instance, whose handles, busy flag and last error sit in
// a single ServerState. API_DDEInitDDEML fills it and registers the service; from then on
// API_DDETVRCallBack sorts transactions by type and topic. Requests and executes are converted to
// UTF-8 by textFromDde and run through api_ExecuteCommandString, and a request the interpreter
// does not know falls back to the items served here. API_DDE_Execute takes the shell's message
// outside DDEML but shares the busy flag. API_DDEUninitDDEML releases the handles while the
// instance is still live.
constexpr size_t kRequestItemCount = 7;
constexpr int kNameSize = 40;
constexpr UINT kPrivateFormat = 512;
constexpr int32_t kFilePrefsGroup = 1;
// The binary format list: a 263-byte record; its 49-byte entries follow it
// in the same data, so the list travels by value and each side frees its
// own copy.
constexpr size_t kFormatRecordSize = 263;
// An entry is a 41-byte name, a 4-byte extension and a 4-byte index: 41 + 4 + 4 = 49. Two formats
// make 263 + 2 * 49 = 361 bytes.
constexpr size_t kFormatEntrySize = 49;
constexpr uint32_t kFormatRecordTag = 1041;

constexpr const char* kSystemItemNames[] = {"SysItems", "Topics", "Status", "Formats", "Help", "TopicItemList"};
enum SystemItem { kSysItems, kTopics, kStatus, kFormats, kHelp, kTopicItemList, kSystemItemCount };
// The order is a contract: item i takes its name from message MSG_DDE_FIRST_REQUEST_ITEM + i, so
// kDocWinDesc, at position 4, uses the fifth message. Moving an entry would bind it to another
// name.
enum RequestItem { kSession, kRasterFormatList, kRasterFormat, kDocWinDescOffset, kDocWinDesc, kLayerCount,
                   kLayersDirtyStatus };

constexpr char kHelpText[] =
    "Tarvex Help:\r\n\nTopics Supported: System Imaging.\r\n\nCommands supported under the 'Imaging' topic:\r\n";

struct ServerState {
  DWORD instance = 0;
  HSZ service = nullptr;
  HSZ system = nullptr;
  HSZ imaging = nullptr;
  std::array<HSZ, kSystemItemCount> systemItems{};
  std::array<HSZ, kRequestItemCount> requestItems{};
  bool busy = false;
  int32_t lastError = 0;
};

ServerState& server() {
  static ServerState s;
  return s;
}

HSZ makeHandle(const char* text) { return DdeCreateStringHandle(server().instance, text, CP_WINANSI); }

HSZ makeHandleOfMessage(uint32_t id) {
  char text[kNameSize] = "";
  MSG_LoadString(id, text, sizeof text);
  return makeHandle(text);
}

void freeHandle(HSZ& h) {
  if (h != nullptr) DdeFreeStringHandle(server().instance, h);
  h = nullptr;
}

// DDEML compares two null handles as equal, so the null tests keep an absent topic from matching a
// handle that was never created. The comparison ignores case.
bool same(HSZ a, HSZ b) { return a != nullptr && b != nullptr && DdeCmpStringHandles(a, b) == 0; }

bool ourTopic(HSZ topic) { return same(topic, server().system) || same(topic, server().imaging); }

HDDEDATA answerText(const std::string& text, HSZ item) {
  return DdeCreateDataHandle(server().instance, text.c_str(), static_cast<DWORD>(text.size() + 1), 0, item,
                             CF_TEXT, 0);
}

HDDEDATA flags(uintptr_t f) { return reinterpret_cast<HDDEDATA>(f); }

// The output raster formats of the file preferences, and the position of
// the selected one.
std::vector<const RasterEntry*> rasterFormats(int32_t* selected) {
  // Holds pointers into the preferences' list without owning the entries. The selected value is a
  // position in this list, not a format index, and stays 0 when nothing matches. The walk ends at
  // a null link or at 4096 entries.
  std::vector<const RasterEntry*> list;
  *selected = 0;
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(kFilePrefsGroup, 0));
  if (prefs == nullptr) return list;
  // A list that loops back on itself ends where it would repeat.
  for (const RasterEntry* e = prefs->rasterFormats; e != nullptr && list.size() < 4096; e = e->next) {
    if (e->index == prefs->outputRasterFormat) *selected = static_cast<int32_t>(list.size());
    list.push_back(e);
  }
  return list;
}

std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

HDDEDATA rasterFormatList(UINT format, HSZ item) {
  int32_t selected = 0;
  const std::vector<const RasterEntry*> list = rasterFormats(&selected);
  if (format == kPrivateFormat) {
    // Zero-filled, so bytes not written below are 0, and names and extensions cut to 40 and 3
    // characters still end in a zero.
    std::vector<unsigned char> bytes(kFormatRecordSize + kFormatEntrySize * list.size(), 0);
    tarvex::bo::putU32(&bytes[0], kFormatRecordTag);
    tarvex::bo::putU32(&bytes[12], 1);
    tarvex::bo::putU32(&bytes[16], static_cast<uint32_t>(list.size()));
    tarvex::bo::putU32(&bytes[20], static_cast<uint32_t>(selected));
    unsigned char* entry = bytes.data() + kFormatRecordSize;
    for (const RasterEntry* e : list) {
      const std::string name = fieldText(e->name, sizeof e->name);
      const std::string ext = fieldText(e->extension, sizeof e->extension);
      memcpy(entry, name.data(), std::min<size_t>(name.size(), 40));
      memcpy(entry + 41, ext.data(), std::min<size_t>(ext.size(), 3));
      tarvex::bo::putU32(entry + 45, static_cast<uint32_t>(e->index));
      entry += kFormatEntrySize;
    }
    return DdeCreateDataHandle(server().instance, bytes.data(), static_cast<DWORD>(bytes.size()), 0, item,
                               kPrivateFormat, 0);
  }
  if (format != CF_TEXT) return nullptr;
  // The text is the count, the selected position, then extension, name and index per format, for
  // example 2,1,TIF,First,4,PCX,Second,9 when the format with index 9 is selected.
  std::string text = std::to_string(list.size()) + "," + std::to_string(selected);
  for (const RasterEntry* e : list)
    text += "," + fieldText(e->extension, sizeof e->extension) + "," + fieldText(e->name, sizeof e->name) + "," +
            std::to_string(e->index);
  return answerText(text, item);
}

HDDEDATA requestItem(HSZ item, UINT format) {
  const ServerState& s = server();
  if (same(item, s.requestItems[kRasterFormatList])) return rasterFormatList(format, item);
  if (same(item, s.requestItems[kDocWinDesc])) {
    void* docwin = COM_GetActiveDocwin();
    if (docwin == nullptr) return nullptr;
    return answerText(std::to_string(static_cast<unsigned long>(OBJ_GetObjectID(docwin))), item);
  }
  return nullptr;
}

std::string itemText(HSZ item) {
  const DWORD n = DdeQueryString(server().instance, item, nullptr, 0, CP_WINANSI);
  std::string text(n + 1, '\0');
  DdeQueryString(server().instance, item, text.data(), n + 1, CP_WINANSI);
  text.resize(strnlen(text.c_str(), n));
  return textFromDde(text.data(), text.size());
}

HDDEDATA serveRequest(HSZ item, UINT format) {
  ServerState& s = server();
  // Set before the interpreter runs, because a handler that pumps messages can bring the callback
  // in again. An early return added below would have to clear it, or later requests and executes
  // would be refused.
  s.busy = true;
  std::string text = itemText(item);
  char* result = nullptr;
  int32_t code = api_ExecuteCommandString(API_MODE_REQUEST, text.data(), &result);
  HDDEDATA answer = nullptr;
  if (code == API_OK && result != nullptr) {
    answer = answerText(result, item);
  } else if (code == API_ERR_NO_COMMAND) {
    // Only an unknown command falls back to the request items; a command that ran and failed keeps
    // its own code and gives no answer.
    code = API_OK;
    answer = requestItem(item, format);
    if (answer == nullptr) code = API_ERR_NOT_AVAILABLE;
  }
  RMM_Free(result);
  // Stored after the interpreter returns, so a command that reads the last error while it runs
  // still sees the earlier code.
  s.lastError = code;
  s.busy = false;
  return answer;
}

HDDEDATA serveExecute(HDDEDATA data) {
  ServerState& s = server();
  s.busy = true;
  DWORD size = 0;
  const unsigned char* bytes = DdeAccessData(data, &size);
  // Copies the text so that the data handle can be released before the command runs; if the access
  // fails, an empty command is run.
  std::string text = bytes != nullptr ? textFromDde(reinterpret_cast<const char*>(bytes), size) : std::string();
  if (bytes != nullptr) DdeUnaccessData(data);
  const int32_t code = api_ExecuteCommandString(API_MODE_EXECUTE, text.data(), nullptr);
  s.lastError = code;
  s.busy = false;
  return flags(code == API_OK ? DDE_FACK : DDE_FNOTPROCESSED);
}

HDDEDATA systemItem(HSZ item, UINT format) {
  if (format != CF_TEXT) return nullptr;
  const ServerState& s = server();
  char text[API_RESULT_SIZE] = "";
  if (same(item, s.systemItems[kTopics]))
    MSG_LoadString(MSG_DDE_SYSTEM_TOPICS, text, sizeof text);
  else if (same(item, s.systemItems[kSysItems]))
    MSG_LoadString(MSG_DDE_SYSTEM_ITEMS, text, sizeof text);
  else if (same(item, s.systemItems[kStatus]))
    MSG_LoadString(MSG_DDE_STATUS_READY, text, sizeof text);
  else if (same(item, s.systemItems[kFormats]))
    MSG_LoadString(MSG_DDE_FORMATS, text, sizeof text);
  else if (same(item, s.systemItems[kHelp]))
    snprintf(text, sizeof text, "%s", kHelpText);
  else
    return nullptr;
  return answerText(text, item);
}

HDDEDATA wildConnect(HSZ topic, HSZ service) {
  const ServerState& s = server();
  if (service != nullptr && !same(service, s.service)) return nullptr;
  // DDEML reads the pairs up to a zeroed one, so the third slot stays empty even when both topics
  // match.
  HSZPAIR pairs[3] = {};
  int n = 0;
  for (HSZ t : {s.system, s.imaging})
    if (topic == nullptr || same(topic, t)) pairs[n++] = HSZPAIR{s.service, t};
  return DdeCreateDataHandle(s.instance, pairs, sizeof pairs, 0, nullptr, 0, 0);
}

}  // namespace

// A DDE text is UTF-8 when it is valid UTF-8; anything else is read as
// Windows-1252. The text ends at its first zero byte.
std::string textFromDde(const char* bytes, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  // A shared block may be larger than its text, so whatever follows the first zero is dropped
  // before the check.
  size = strnlen(bytes, size);
  bool valid = true;
  for (size_t i = 0; i < size && valid;) {
    const unsigned char c = p[i];
    // The lead byte gives the sequence length. 0xC0 and 0xC1 could only start overlong forms and
    // values above 0xF4 exceed U+10FFFF, so these and stray continuation bytes give 0 and make the
    // whole text count as Windows-1252.
    size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > size) {
      valid = false;
      break;
    }
    for (size_t k = 1; k < n; ++k)
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
    if (valid && n == 3) {
      // Leaves out the last six bits, which cannot change the outcome because the limits fall on
      // multiples of 64. E0 80 80 gives 0, an overlong form; ED A0 80 gives 0xD800, a surrogate.
      const unsigned v = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6);
      if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) valid = false;
    }
    if (valid && n == 4) {
      // F0 80 gives 0, again overlong, and F4 90 gives 0x110000, beyond the last code point.
      const unsigned v = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12);
      if (v < 0x10000 || v > 0x10FFFF) valid = false;
    }
    i += n;
  }
  if (valid) return std::string(bytes, size);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    const unsigned u = plat_Cp1252ToUnicode(p[i]);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

DWORD ddeInstance() { return server().instance; }

HSZ imagingTopic() { return server().imaging; }

void resetServer() {
  // Must precede the overwrite, which would lose the handles and the instance needed to free them.
  if (server().instance != 0) API_DDEUninitDDEML();
  server() = ServerState{};
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t API_DDEInitDDEML(void) {
  ServerState& s = server();
  if (s.instance != 0) API_DDEUninitDDEML();
  s.instance = 0;
  s.service = s.system = s.imaging = nullptr;
  // The instance must be 0 on entry, or DDEML would take the call as a change to an existing one.
  // APPCMD_FILTERINITS holds back connects until the service name is registered.
  if (DdeInitialize(&s.instance, API_DDETVRCallBack, APPCMD_FILTERINITS, 0) != DMLERR_NO_ERROR) {
    s.instance = 0;
    return 0;
  }
  s.service = makeHandleOfMessage(MSG_DDE_SERVICE);
  s.system = makeHandle("System");
  s.imaging = makeHandleOfMessage(MSG_DDE_TOPIC_IMAGING);
  // The service and topic handles are made before this line because connects can arrive once the
  // name is registered, and they are checked against those handles.
  DdeNameService(s.instance, s.service, nullptr, DNS_REGISTER);
  for (int i = 0; i < kSystemItemCount; ++i) s.systemItems[i] = makeHandle(kSystemItemNames[i]);
  for (size_t i = 0; i < kRequestItemCount; ++i)
    s.requestItems[i] = makeHandleOfMessage(MSG_DDE_FIRST_REQUEST_ITEM + static_cast<uint32_t>(i));
  return 1;
}

TARVEX_API int32_t API_DDEUninitDDEML(void) {
  ServerState& s = server();
  if (s.instance == 0) return 1;
  if (s.service != nullptr) DdeNameService(s.instance, s.service, nullptr, DNS_UNREGISTER);
  api_DdeFreeAdviseItems();
  for (HSZ& h : s.systemItems) freeHandle(h);
  for (HSZ& h : s.requestItems) freeHandle(h);
  freeHandle(s.system);
  freeHandle(s.imaging);
  freeHandle(s.service);
  // Comes last because freeing string handles and unregistering the name need the live instance.
  DdeUninitialize(s.instance);
  s.instance = 0;
  return 1;
}

TARVEX_API HDDEDATA API_DDETVRCallBack(UINT type, UINT format, HCONV, HSZ topic, HSZ item, HDDEDATA data,
                                       uintptr_t, uintptr_t) {
  ServerState& s = server();
  const bool imaging = same(topic, s.imaging);
  switch (type) {
    case XTYP_CONNECT:
      // For both connect types DDEML passes the service name in the second string handle, so item
      // is the service here.
      return flags(same(item, s.service) && ourTopic(topic) ? 1 : 0);
    case XTYP_WILDCONNECT:
      return wildConnect(topic, item);
    case XTYP_ADVSTART:
      return flags(imaging && api_DdeAdviseStart(item, format) != 0 ? 1 : 0);
    case XTYP_ADVREQ:
      return imaging ? api_DdeAdviseRequest(item, format) : nullptr;
    case XTYP_ADVSTOP:
      if (imaging) api_DdeAdviseStop(item, format);
      return nullptr;
    case XTYP_POKE:
      return flags(imaging && api_DdePoke(item, data) != 0 ? DDE_FACK : DDE_FNOTPROCESSED);
    case XTYP_REQUEST:
      // A request is answered with a data handle, which has no room for a busy flag, so a nested
      // one gets null; an execute can answer DDE_FBUSY.
      if (s.busy) return nullptr;
      if (imaging) return serveRequest(item, format);
      if (same(topic, s.system)) return systemItem(item, format);
      return nullptr;
    case XTYP_EXECUTE:
      if (s.busy) return flags(DDE_FBUSY);
      if (!ourTopic(topic)) return flags(DDE_FNOTPROCESSED);
      return serveExecute(data);
    default:
      return nullptr;
  }
}

// The shell's plain execute: the text in the message's shared block runs
// as an execute; the client gets WM_DDE_ACK with its own block back. The
// same busy guard as the DDE callback's holds: a handler that pumps
// messages must not meet a second command half-way.
TARVEX_API int32_t API_DDE_Execute(HWND frame, HWND client, LPARAM lParam) {
  ServerState& s = server();
  const auto block = reinterpret_cast<HGLOBAL>(lParam);
  uintptr_t status = DDE_FNOTPROCESSED;
  if (s.busy) {
    status = DDE_FBUSY;
  } else {
    const size_t size = block != nullptr ? GlobalSize(block) : 0;
    const char* bytes = size > 0 ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    if (bytes != nullptr) {
      std::string text = textFromDde(bytes, size);
      GlobalUnlock(block);
      s.busy = true;
      const int32_t code = api_ExecuteCommandString(API_MODE_EXECUTE, text.data(), nullptr);
      s.busy = false;
      if (code == API_OK) status = DDE_FACK;
    }
  }
  const LPARAM ack = PackDDElParam(WM_DDE_ACK, status, static_cast<uintptr_t>(lParam));
  // A posted acknowledgement hands the packed value to the receiver; if the post fails, it has to
  // be freed here.
  if (!PostMessage(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(frame), ack)) FreeDDElParam(WM_DDE_ACK, ack);
  return 0;
}

TARVEX_API void api_SetLastDdeError(int32_t code) { server().lastError = code; }

TARVEX_API int32_t api_GetLastDdeError(void) { return server().lastError; }

TARVEX_API void api_ResetState(void) {
  // Runs first, so that tearing down a live server calls api_DdeFreeAdviseItems before
  // resetAdviseItems is reached.
  resetServer();
  resetInterpreter();
  resetNotifications();
  resetAdviseItems();
  resetSettingsCommands();
  resetWindowLists();
}

}  // extern "C"
