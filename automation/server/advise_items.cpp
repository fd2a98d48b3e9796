/* Advise items and poke items of the "Imaging" topic. Each "NotifyTV --"
 * item stands for one notification kind: DDE clients of an item share one
 * subscription counting their links, and an event's text becomes the
 * item's data, posted to every linked client. Pokes carry tagged groups
 * ("(HWND:3) (LYR:1) (HID:x) (DATA)text") for hotspots, or a number for the
 * descriptor offset; every poke is echoed to the API-in-use subscribers. */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <array>
#include <string>

#include "server_internal.h"
#include "tarvexplat.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::api {
namespace {

// Turns server events into DDE data and DDE pokes into calls on the open documents. One table row
// ties together an event code, the text of its item name and the notification kind that is
// subscribed to, and the row number also indexes the handles kept for that item. Posting an event
// replaces the row's data first and only then tells the DDE library, which comes back to request
// that same data for its linked clients. Advise start and stop only move the link count of a kind.
// Pokes take a separate path: the item name picks a handler by prefix, and the handler parses the
// text itself. The kept handles must be released while the DDE instance still exists.
constexpr size_t kNameLimit = 35;
constexpr size_t kPokeNameLimit = 512;
constexpr size_t kAdviseDataLimit = 4096;

// The code does double duty: it is the key callers pass in, and the id of the message that holds
// the item's name. A new row therefore needs a message with the same number.
struct AdviseItem {
  uint16_t code;
  uint16_t kind;
};

constexpr AdviseItem kAdviseItems[] = {
    {2501, 6},  {2500, 4},  {2499, 18}, {2498, 17}, {2502, 20}, {2503, 1},  {2504, 12}, {2505, 2},
    {2506, 13}, {2507, 14}, {2509, 16}, {2510, 15}, {2511, 8},  {2512, 11}, {2513, 9},  {2514, 10},
    {2515, 19}, {2516, 7},  {2517, 90}, {2518, 21}, {2519, 3},  {2520, 22}, {2508, 5},
};
constexpr size_t kAdviseItemCount = std::size(kAdviseItems);
// The count is also what API_DdePostAdvise answers for an unknown code, so adding a row changes a
// value that callers can see.
static_assert(kAdviseItemCount == 23);

// Handles belonging to the table row with the same index. Both stay null until first needed and
// are released in api_DdeFreeAdviseItems.
struct ItemState {
  HSZ handle = nullptr;
  HDDEDATA data = nullptr;
};

struct AdviseState {
  std::array<ItemState, kAdviseItemCount> items{};
};

AdviseState& adviseState() {
  static AdviseState s;
  return s;
}

std::string messageText(uint32_t id) {
  char text[kNameLimit + 1] = "";
  MSG_LoadString(id, text, sizeof text);
  return text;
}

int rowOfCode(uint32_t code) {
  for (size_t i = 0; i < kAdviseItemCount; ++i)
    if (kAdviseItems[i].code == code) return static_cast<int>(i);
  return -1;
}

// The row whose item name the handle holds (without case), or -1.
int rowOfItem(HSZ item, std::string* name) {
  // A null handle leaves the text empty, and a name longer than 35 characters is cut by the query.
  // The name is handed out even when no row matches, because callers put it in the log.
  char text[kNameLimit + 1] = "";
  if (item != nullptr) DdeQueryString(ddeInstance(), item, text, sizeof text, CP_WINANSI);
  if (name != nullptr) *name = text;
  for (size_t i = 0; i < kAdviseItemCount; ++i)
    if (strcasecmp(messageText(kAdviseItems[i].code).c_str(), text) == 0) return static_cast<int>(i);
  return -1;
}

HSZ itemHandle(int row) {
  ItemState& it = adviseState().items[static_cast<size_t>(row)];
  // The handle is created on first use and then kept, so later posts reuse it. Without a DDE
  // instance nothing is created and null is answered, which leaves the row free to try again. The
  // row must be a valid table index.
  if (it.handle == nullptr && ddeInstance() != 0)
    it.handle = DdeCreateStringHandle(ddeInstance(), messageText(kAdviseItems[row].code).c_str(), CP_WINANSI);
  return it.handle;
}

void logInvalidTopic(const std::string& name) {
  const std::string text = "Invalid Advise Topic - " + name.substr(0, kNameLimit);
  MSG_LogMsg_Named(-1, MSG_PLAIN_TEXT, reinterpret_cast<intptr_t>(text.c_str()), 0, "ddeadvis", __LINE__);
}

// Poke items.
struct TaggedGroups {
  std::string hwnd, layer, hid, newHid;
  bool haveHwnd = false, haveLayer = false, haveHid = false, haveNewHid = false, haveData = false;
  std::string data;
};

std::string trimmed(std::string s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The next complete group "(tag:value)" from a position; 0 when none.
int32_t parseTaggedGroup(const std::string& text, size_t from, std::string* tag,
                         std::string* value, bool* hasValue, size_t* rest) {
  const size_t open = text.find('(', from);
  if (open == std::string::npos) return 0;
  // The first closing parenthesis ends the group, so a value cannot contain one.
  const size_t close = text.find(')', open + 1);
  if (close == std::string::npos) return 0;
  const size_t colon = text.find(':', open + 1);
  // A colon past the closing parenthesis belongs to later text. In "(DATA)a:b" the colon is found
  // at 7 but the group closes at 5, so this is the tag DATA without a value.
  if (colon != std::string::npos && colon < close) {
    *tag = trimmed(text.substr(open + 1, colon - open - 1));
    *value = text.substr(colon + 1, close - colon - 1);
    *hasValue = true;
  } else {
    *tag = trimmed(text.substr(open + 1, close - open - 1));
    value->clear();
    *hasValue = false;
  }
  *rest = close + 1;
  // The tag is trimmed but the value is not: "( LYR : 1)" gives the tag "LYR" and the value " 1".
  return 1;
}

TaggedGroups readGroups(const std::string& text) {
  TaggedGroups g;
  size_t at = 0;
  for (;;) {
    std::string tag, value;
    bool hasValue = false;
    size_t rest = 0;
    if (!parseTaggedGroup(text, at, &tag, &value, &hasValue, &rest)) break;
    at = rest;
    // DATA ends the scan, and everything after its parenthesis is taken as it stands. "(HID:x)
    // (DATA)see (HID:y)" keeps x as the id and "see (HID:y)" as the data, so DATA has to be the
    // last group.
    if (strcasecmp(tag.c_str(), "DATA") == 0) {
      g.haveData = true;
      g.data = text.substr(rest);
      break;
    }
    // A known tag without a colon counts as absent, so "(HWND)" does not satisfy the handlers'
    // checks. Unknown tags are passed over, and a repeated tag keeps its last value.
    if (!hasValue) continue;
    if (strcasecmp(tag.c_str(), "HWND") == 0) g.hwnd = value, g.haveHwnd = true;
    else if (strcasecmp(tag.c_str(), "LYR") == 0) g.layer = value, g.haveLayer = true;
    else if (strcasecmp(tag.c_str(), "HID") == 0) g.hid = value, g.haveHid = true;
    else if (strcasecmp(tag.c_str(), "NEWHID") == 0) g.newHid = value, g.haveNewHid = true;
  }
  return g;
}

// The layer a poke names: the window's current page, then a position among
// the page's children (1-1023) or a layer's id.
void* layerByText(const std::string& docwinText, const std::string& layerText) {
  void* window = OBJ_GetObjectFromID(static_cast<ObjectId>(strtoul(docwinText.c_str(), nullptr, 10)));
  // The class check must come before the cast below, since an id may belong to an object of
  // another kind. It also applies when the layer is then given by id.
  if (window == nullptr || OBJ_GetClass(window) != OBJCLASS_DOCWIN) return nullptr;
  void* page = static_cast<DocwinData*>(window)->currentPage;
  const unsigned long n = strtoul(layerText.c_str(), nullptr, 10);
  if (n >= 1 && n <= 1023) {
    if (page == nullptr) return nullptr;
    void* child = OBJ_GetFirstChild(page);
    // Positions count from 1: for 3 the loop steps twice from the first child and answers the
    // third. Running out of children answers null.
    for (unsigned long i = 1; child != nullptr && i < n; ++i) child = OBJ_GetNextSibling(child);
    return child;
  }
  void* layer = OBJ_GetObjectFromID(static_cast<ObjectId>(n));
  // Numbers outside 1 to 1023 are ids, including the 0 that text without digits yields. An id of
  // some other class of object is refused.
  return layer != nullptr && OBJ_GetClass(layer) == OBJCLASS_LAYER ? layer : nullptr;
}

int32_t pokeDescOffset(const std::string& text) {
  COM_SetDocWinDescOffset(QEL_OS_atoi(text.c_str()));
  return 1;
}

int32_t pokeHotspotData(const std::string& text) {
  const TaggedGroups g = readGroups(text);
  if (!g.haveHwnd || !g.haveLayer || !g.haveHid || !g.haveData) return 0;
  void* layer = layerByText(g.hwnd, g.layer);
  if (layer == nullptr) return 0;
  // The TSL call reports success as 0, while a poke handler answers 1 for done and 0 for refused,
  // so the result is turned round here.
  return TSL_SetHotspotData(layer, g.hid.c_str(), g.data.c_str()) == 0 ? 1 : 0;
}

int32_t pokeHotspot(const std::string& text) {
  const TaggedGroups g = readGroups(text);
  // NEWHID is required here in addition to the groups pokeHotspotData needs. A missing group
  // refuses the poke before any object is looked up.
  if (!g.haveHwnd || !g.haveLayer || !g.haveHid || !g.haveNewHid || !g.haveData) return 0;
  void* layer = layerByText(g.hwnd, g.layer);
  if (layer == nullptr) return 0;
  return TSL_SetHotspot(layer, g.hid.c_str(), g.newHid.c_str(), g.data.c_str()) == 0 ? 1 : 0;
}

struct PokeRow {
  uint32_t message;
  int32_t (*handler)(const std::string& text);
};

// In this order, so that "SetHotspotData" matches before "SetHotspot".
constexpr PokeRow kPokeItems[] = {
    {MSG_POKE_FIRST_ITEM, pokeDescOffset},
    {MSG_POKE_FIRST_ITEM + 1, pokeHotspotData},
    {MSG_POKE_FIRST_ITEM + 2, pokeHotspot},
};

}  // namespace

void resetAdviseItems() { api_DdeFreeAdviseItems(); }

int32_t endAdviseLinkByName(const char* name) {
  if (ddeInstance() == 0 || name == nullptr) return API_ERR_FAILED;
  // The name goes through a temporary string handle so that the same lookup serves this call and
  // the DDE callbacks. The handle is freed once the lookup has copied the text out, and the log
  // uses that copy.
  HSZ item = DdeCreateStringHandle(ddeInstance(), name, CP_WINANSI);
  if (item == nullptr) return API_ERR_FAILED;
  std::string text;
  const int row = rowOfItem(item, &text);
  DdeFreeStringHandle(ddeInstance(), item);
  if (row < 0) {
    logInvalidTopic(text);
    return API_ERR_FAILED;
  }
  api_DdeAdviseLink(kAdviseItems[row].code, -1);
  return API_OK;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API uint16_t api_AdviseKindOfCode(uint32_t code) {
  const int row = rowOfCode(code);
  // No row has kind 0, so 0 clearly means an unknown code. Code 2501, for example, answers 6.
  return row >= 0 ? kAdviseItems[row].kind : 0;
}

TARVEX_API uint32_t api_AdviseCodeOfKind(uint16_t kind) {
  for (const AdviseItem& i : kAdviseItems)
    if (i.kind == kind) return i.code;
  return 0;
}

TARVEX_API int32_t API_DdePostAdvise(uint32_t code, const char* text, int32_t length) {
  const int row = code != 0 ? rowOfCode(code) : -1;
  // Three outcomes: the table's size for an unknown code, 0 when there is no DDE instance or the
  // post fails, 1 when posted.
  if (row < 0) return static_cast<int32_t>(kAdviseItemCount);
  if (ddeInstance() == 0) return 0;
  HSZ item = itemHandle(row);
  const DWORD size = length > 0 ? static_cast<DWORD>(length) : 0;
  // An application-owned handle is not freed by the DDE library after a client is served, so one
  // handle can answer every linked client. In return this code must free it itself, which happens
  // when the next event replaces it or when the items are released.
  HDDEDATA data = DdeCreateDataHandle(ddeInstance(), text, size, 0, item, CF_TEXT, HDATA_APPOWNED);
  ItemState& it = adviseState().items[static_cast<size_t>(row)];
  if (it.data != nullptr) DdeFreeDataHandle(it.data);
  // The new data must be in place before DdePostAdvise, because that call makes the library
  // request the data and api_DdeAdviseRequest answers from this field.
  it.data = data;
  return DdePostAdvise(ddeInstance(), imagingTopic(), item) ? 1 : 0;
}

TARVEX_API int32_t api_GetAdviseData(uint32_t code, int32_t size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const int row = rowOfCode(code);
  if (row < 0) return 0;
  HDDEDATA data = adviseState().items[static_cast<size_t>(row)].data;
  if (data == nullptr) return 0;
  // One byte is held back for the terminator: a buffer of 10 receives at most 9 bytes. The answer
  // is the length up to the first null byte, which can be less than the number of bytes copied.
  const DWORD n = DdeGetData(data, buffer, static_cast<DWORD>(size - 1), 0);
  buffer[n] = '\0';
  return static_cast<int32_t>(strlen(buffer));
}

TARVEX_API int32_t api_DdeAdviseLink(uint32_t code, int32_t change) {
  return adviseLink(api_AdviseKindOfCode(code), change);
}

TARVEX_API int32_t api_DdeAdviseStart(HSZ item, UINT) {
  std::string name;
  const int row = rowOfItem(item, &name);
  if (row < 0) {
    logInvalidTopic(name);
    return 0;
  }
  itemHandle(row);
  return api_DdeAdviseLink(kAdviseItems[row].code, +1) == API_OK ? 1 : 0;
}

TARVEX_API HDDEDATA api_DdeAdviseRequest(HSZ item, UINT) {
  const int row = rowOfItem(item, nullptr);
  // The handle stays the table's property, so the caller must not free it. Null means an unknown
  // item or one without data yet.
  return row >= 0 ? adviseState().items[static_cast<size_t>(row)].data : nullptr;
}

TARVEX_API void api_DdeAdviseStop(HSZ item, UINT) {
  std::string name;
  const int row = rowOfItem(item, &name);
  if (row < 0) {
    logInvalidTopic(name);
    return;
  }
  api_DdeAdviseLink(kAdviseItems[row].code, -1);
}

TARVEX_API void api_DdeFreeAdviseItems(void) {
  for (ItemState& it : adviseState().items) {
    if (it.data != nullptr) DdeFreeDataHandle(it.data);
    // String handles can only be freed through a live instance, whereas data handles need none.
    // Clearing the row afterwards lets a later post start afresh and leaves a second call nothing
    // to free.
    if (it.handle != nullptr && ddeInstance() != 0) DdeFreeStringHandle(ddeInstance(), it.handle);
    it = ItemState{};
  }
}

// The text of an advise item's request (its last data, or empty).
TARVEX_API int32_t api_AdviseItemText(uint32_t code, char* result) {
  char text[kAdviseDataLimit];
  api_GetAdviseData(code, sizeof text, text);
  api_WriteResult(result, "NotifyTV", "%s", text);
  return API_OK;
}

TARVEX_API int32_t api_Poke(const char* itemName, const char* data) {
  const std::string item = itemName != nullptr ? std::string(itemName, strnlen(itemName, kPokeNameLimit)) : "";
  const std::string text = data != nullptr ? data : "";
  int32_t answer = 0;
  bool matched = false;
  for (const PokeRow& row : kPokeItems) {
    const std::string name = messageText(row.message);
    // Only the length of the table's name is compared, so an item may carry further text after it.
    // An empty name would match every item and is therefore skipped.
    if (!name.empty() && strncasecmp(item.c_str(), name.c_str(), name.size()) == 0) {
      answer = row.handler(text);
      matched = true;
      break;
    }
  }
  if (!matched) {
    const std::string log = "Unknown command - " + item;
    MSG_LogMsg_Named(-1, MSG_PLAIN_TEXT, reinterpret_cast<intptr_t>(log.c_str()), 0, "ddepoke", __LINE__);
  }
  // The echo goes out whether or not the item was known or its handler succeeded.
  API_NotifyAPIInUse(3, ("Poke - " + item).c_str());
  return answer;
}

TARVEX_API int32_t api_DdePoke(HSZ item, HDDEDATA data) {
  char name[kPokeNameLimit + 1] = "";
  if (item != nullptr) DdeQueryString(ddeInstance(), item, name, sizeof name, CP_WINANSI);
  // The first call only asks for the size. An empty poke is refused here, before api_Poke, so it
  // is neither logged nor echoed.
  const DWORD size = data != nullptr ? DdeGetData(data, nullptr, 0, 0) : 0;
  if (size == 0) return 0;
  std::string bytes(size, '\0');
  DdeGetData(data, bytes.data(), size, 0);
  // Clipboard-style text usually brings its terminator along, and the block may be longer than the
  // text. The length stops at the first null byte or at the end of the block.
  const std::string text = textFromDde(bytes.data(), strnlen(bytes.data(), size));
  return api_Poke(name, text.c_str());
}

TARVEX_API int32_t SetDocwinDescOffset(const char* text) { return pokeDescOffset(text != nullptr ? text : ""); }

}  // extern "C"
