/* The events and questions the main program and the libraries report: each
 * builds the event's record (kind, document window id, subscriber fields,
 * answer slot, then the event's data from byte 34) and its one-line text,
 * and hands both to the delivery. The questions read their answer from the
 * answer object a client stored. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvexplat.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"

namespace tarvex::api {
namespace {

namespace bo = tarvex::bo;

// Turns C calls into numbered notifications and questions for clients. An event entry resolves
// object pointers to ids, fills a zeroed byte record at fixed offsets, composes a matching text
// line and passes both to notify. A question goes through askQuery instead, and textQuery or
// flagQuery decides what part of the answer reaches the caller. Small helpers serve the events
// that share a layout, while events with their own layout are built in their entry function. The
// subscriptions and intercept settings live outside these functions; API_Initialize resets them
// and API_Uninitialize drops the subscriptions.
constexpr size_t kRecordSize = 552;
constexpr size_t kDataAt = 34;
// textQuery adds a terminator after up to this many bytes, so a caller's text buffer needs room
// for 257.
constexpr size_t kAnswerTextLimit = 256;

// A null object gives id 0, so an event without a window, page or layer still goes out with 0 in
// that place.
uint32_t idOf(void* object) { return object != nullptr ? OBJ_GetObjectID(object) : 0; }

// A record of the fixed size plus extra bytes; empty without memory.
std::vector<unsigned char> record(size_t extra = 0) {
  // The zero fill matters: the builders write no terminators and rely on the untouched bytes being
  // 0.
  std::vector<unsigned char> r;
  if (!tarvex::allocates([&] { r.assign(kRecordSize + extra, 0); })) r.clear();
  return r;
}

std::string windowText(uint32_t id) { return "(HWND:" + std::to_string(id) + ")"; }

// An event of a document window with no data of its own.
int32_t windowEvent(uint16_t kind, void* window) {
  const uint32_t id = idOf(window);
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  const std::string text = windowText(id);
  // The result of notify is dropped here, so API_OK means only that the record could be built, not
  // that a client received it.
  notify(kind, id, r, text.c_str(), false, 0);
  return API_OK;
}

// For events that concern no single window: the id is 0 and the text line is empty.
int32_t programEvent(uint16_t kind) {
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  notify(kind, 0, r, "", false, 0);
  return API_OK;
}

int32_t pageEvent(uint16_t kind, void* window, void* page) {
  const uint32_t id = idOf(window);
  const uint32_t pageId = idOf(page);
  // The page number is kept in 16 bits in both the record and the text, so the two agree; page
  // 65541 would show as 5 in each.
  const int32_t number = page != nullptr ? TSL_GetPageNumber(page) : 0;
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  bo::putU32(r.data() + kDataAt, pageId);
  bo::putU16(r.data() + kDataAt + 4, static_cast<uint16_t>(number));
  char text[96];
  snprintf(text, sizeof text, "(HWND:%lu) (PAGENUM:%u) (PAGEID:%lu)", static_cast<unsigned long>(id),
           static_cast<unsigned>(static_cast<uint16_t>(number)), static_cast<unsigned long>(pageId));
  notify(kind, id, r, text, false, 0);
  return API_OK;
}

// A record with a text (or name) from byte at, held with its terminator.
std::vector<unsigned char> recordWithText(size_t at, const std::string& text) {
  // The record grows by the text's length, so the text is never cut and a zero follows it as long
  // as at lies below 552. Five characters at byte 34 fill bytes 34 to 38 of a 557-byte record, and
  // byte 39 ends them.
  std::vector<unsigned char> r = record(text.size());
  if (!r.empty() && !text.empty()) memcpy(r.data() + at, text.data(), text.size());
  return r;
}

// The word appears only in the text line; the record carries the number itself, so a kind outside
// 1 to 5 still reaches the client unchanged.
const char* echoWord(int16_t kind) {
  switch (kind) {
    case 1: return "Execute";
    case 2: return "Request";
    case 3: return "Poke";
    case 4: return "Error";
    case 5: return "Result";
    default: return "Unknown";
  }
}

// A question whose answer is a text: the answer's payload (at most 256
// bytes) is copied into the caller's buffer.
int32_t textQuery(uint16_t kind, uint32_t docwinId, uint16_t code, const char* name, char* answerText) {
  // A null name is asked as an empty one, because building a std::string from a null pointer is
  // undefined.
  const std::string n = name != nullptr ? name : "";
  std::vector<unsigned char> r = recordWithText(kDataAt + 2, n);
  if (r.empty()) return API_ERR_FAILED;
  bo::putU16(r.data() + kDataAt, code);
  std::vector<unsigned char> answer;
  // Without an answer the caller's buffer stays untouched and the call fails, unlike flagQuery,
  // which reports API_OK in that case.
  if (askQuery(kind, docwinId, r, &answer) == 0) return API_ERR_FAILED;
  // An answer above the limit is not cut to fit: the buffer keeps its old contents and the result
  // is still API_OK. An empty answer does pass and stores an empty string.
  if (answer.size() <= kAnswerTextLimit && answerText != nullptr) {
    // The answer may lack a terminator, so the search stops at its size. Five bytes holding "ab",
    // a zero and "cd" give length 2, and only "ab" is copied.
    const size_t len = strnlen(reinterpret_cast<const char*>(answer.data()), answer.size());
    memcpy(answerText, answer.data(), len);
    answerText[len] = '\0';
  }
  return API_OK;
}

// Asks a question that carries no data beyond the window id. API_OK comes back even when nobody
// answered or the answer exceeded 4 bytes, so the caller must set *answerOut to its default before
// the call.
int32_t flagQuery(uint16_t kind, void* window, int32_t* answerOut) {
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  std::vector<unsigned char> answer;
  // An empty answer (a client gone or answering nothing) leaves the default.
  if (askQuery(kind, idOf(window), r, &answer) != 0 && !answer.empty() && answer.size() <= 4 && answerOut != nullptr) {
    // Answers of 1 to 4 bytes are accepted; the bytes a shorter one does not supply stay 0, so
    // getU32 reads four defined bytes.
    unsigned char four[4] = {};
    memcpy(four, answer.data(), answer.size());
    *answerOut = static_cast<int32_t>(bo::getU32(four));
  }
  return API_OK;
}


// A file's full name, or empty when it has none or it does not fit.
std::string fullNameOf(const FileSpec* spec) {
  if (spec == nullptr) return {};
  char out[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(out, spec->directory, spec->name) != 0) return {};
  return out;
}

// The hotspot events (kinds 4, 6, 20 and, with its on flag, 18): the
// layer, the data's length, the hotspot id and the data after it.
int32_t hotspotEvent(uint16_t kind, void* window, void* layer, const MplPoint* point, const char* hotspotId,
                     const char* data, uint16_t length, int on) {
  // Only an activation (kind 4) may come without a hotspot id and gets a placeholder; the other
  // kinds are refused before anything is built.
  if (hotspotId == nullptr) {
    if (kind != 4) return API_ERR_FAILED;
    hotspotId = "HS??????????";
  }
  // Clearing the length here keeps the stored length, the record size and both copies of the data
  // consistent when there is no data.
  if (data == nullptr) length = 0;
  const uint32_t id = idOf(window);
  const uint32_t layerId = idOf(layer);
  const size_t idLength = strlen(hotspotId);
  // Kind 18 stores its on flag in bytes 40 and 41, which moves the id two bytes further; the
  // record size above the fixed part grows by the same two bytes.
  const size_t idAt = kind == 18 ? 42 : 40;
  // 553 + id + data: the id's terminator and the data (or one 0 byte).
  std::vector<unsigned char> r = record(1 + idLength + length + (kind == 18 ? 2 : 0));
  if (r.empty()) return API_ERR_FAILED;
  // Layer id at 34, data length at 38, then the id and the data. For kind 4 with id "HS1" and 5
  // data bytes the record has 561 bytes: the id at 40 to 42, its zero at 43 and the data at 44 to
  // 48.
  bo::putU32(r.data() + kDataAt, layerId);
  bo::putU16(r.data() + kDataAt + 4, length);
  if (kind == 18) bo::putU16(r.data() + kDataAt + 6, static_cast<uint16_t>(on != 0 ? 1 : 0));
  memcpy(r.data() + idAt, hotspotId, idLength);
  if (length != 0) memcpy(r.data() + idAt + idLength + 1, data, length);
  // The point goes into the text line only, not into the record; a null point reads as 0 0.
  const MplPoint p = point != nullptr ? *point : MplPoint{0, 0};
  char head[160];
  snprintf(head, sizeof head, "(HWND:%lu) (LYR:%lu) (XY:%ld %ld) (HID:", static_cast<unsigned long>(id),
           static_cast<unsigned long>(layerId), static_cast<long>(p.x), static_cast<long>(p.y));
  std::string text = head;
  // The id and data are appended to a std::string because their length is not bounded by the head
  // buffer.
  text += hotspotId;
  text += kind == 18 ? (on != 0 ? ") (ON) (DATA)" : ") (OFF) (DATA)") : ") (DATA)";
  // The data may contain zero bytes. The line is handed on as a C string and so ends at the first
  // of them, while the record holds the full length.
  text.append(data != nullptr ? data : "", length);
  notify(kind, id, r, text.c_str(), false, 0);
  return API_OK;
}

std::string real3(double v) {
  char t[64];
  snprintf(t, sizeof t, "%.3f", v);
  return t;
}

}  // namespace
}  // namespace tarvex::api

using namespace tarvex::api;
namespace bo = tarvex::bo;

extern "C" {

TARVEX_API int32_t API_NotifyCloseDocwin(void* window) { return windowEvent(1, window); }

TARVEX_API int32_t API_NotifyTerminate(void) { return programEvent(2); }

TARVEX_API int32_t API_NotifyScanComplete(void* window, const FileSpec* file, int16_t pages, int16_t code) {
  const uint32_t id = idOf(window);
  const std::string name = fullNameOf(file);
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  // The page count sits at the fixed byte 548, so the name gets at most 548 - 34 - 1 = 513 bytes
  // and byte 547 stays 0 as its terminator. A longer name is cut here but stands whole in the text
  // line.
  memcpy(r.data() + kDataAt, name.data(), std::min<size_t>(name.size(), 548 - kDataAt - 1));
  bo::putU16(r.data() + 548, static_cast<uint16_t>(pages));
  // These two bytes, 550 and 551, are the last of the 552-byte record, so a further field would
  // need a larger record.
  bo::putU16(r.data() + 550, static_cast<uint16_t>(code));
  const std::string text = windowText(id) + " (FILENAME:" + name + ") (PAGES:" + std::to_string(pages) +
                           ") (CODE:" + std::to_string(code) + ")";
  notify(3, id, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyHotspotActivated(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                              const char* data, uint16_t length) {
  return hotspotEvent(4, window, layer, point, hotspotId, data, length, 0);
}

TARVEX_API int32_t API_NotifyHotspotPlaced(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                           const char* data, uint16_t length) {
  return hotspotEvent(6, window, layer, point, hotspotId, data, length, 0);
}

// The on argument counts only for this kind; the other hotspot entries pass 0, which hotspotEvent
// ignores.
TARVEX_API int32_t API_NotifyHotspotHighlighted(void* window, void* layer, const MplPoint* point,
                                                const char* hotspotId, const char* data, uint16_t length, int32_t on) {
  return hotspotEvent(18, window, layer, point, hotspotId, data, length, on);
}

TARVEX_API int32_t API_NotifyHotspotDeleted(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                            const char* data, uint16_t length) {
  return hotspotEvent(20, window, layer, point, hotspotId, data, length, 0);
}

TARVEX_API int32_t API_NotifyMouseClick(void* window, int16_t button, int16_t state, int32_t x, int32_t y) {
  const uint32_t id = idOf(window);
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  // Button at 34, state at 36, x at 38 and y at 42. Negative values are stored as their two's
  // complement bits, while the text line prints them with their sign.
  bo::putU16(r.data() + kDataAt, static_cast<uint16_t>(button));
  bo::putU16(r.data() + kDataAt + 2, static_cast<uint16_t>(state));
  bo::putU32(r.data() + kDataAt + 4, static_cast<uint32_t>(x));
  bo::putU32(r.data() + kDataAt + 8, static_cast<uint32_t>(y));
  const std::string text = windowText(id) + " (BUTTON:" + std::to_string(button) + ") (STATE:" +
                           std::to_string(state) + ") (XY:" + std::to_string(x) + " " + std::to_string(y) + ")";
  notify(11, id, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyRelativeMeasure(double length, double dx, double dy, double perimeter, double area,
                                             uint32_t count, uint32_t docwinId) {
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  // Five doubles of 8 bytes run from 34 to 73, followed by the count at 74 and the window id at
  // 78. The text line uses another order, and the record holds perimeter and area whatever the
  // count is.
  bo::putDouble(r.data() + 34, length);
  bo::putDouble(r.data() + 42, dx);
  bo::putDouble(r.data() + 50, dy);
  bo::putDouble(r.data() + 58, perimeter);
  bo::putDouble(r.data() + 66, area);
  bo::putU32(r.data() + 74, count);
  bo::putU32(r.data() + 78, docwinId);
  // Area and perimeter mean something only for more than two points.
  const std::string text = windowText(docwinId) + " (DX:" + real3(dx) + ") (DY:" + real3(dy) + ") (LEN:" +
                           real3(length) + ") (COUNT:" + std::to_string(count) + ") (AREA:" +
                           (count > 2 ? real3(area) : "0") + ") (PERIMETER:" + (count > 2 ? real3(perimeter) : "0") +
                           ")";
  notify(16, docwinId, r, text.c_str(), false, 0);
  return API_OK;
}

// The print object (or a document window) and the full name of the print
// file made for it.
TARVEX_API int32_t API_NotifyRemotePrint(void* window, const char* fullFileName) {
  const uint32_t id = idOf(window);
  const std::string name = fullFileName != nullptr ? fullFileName : "";
  // No fixed field follows the name, so the record can grow with it and the name is kept whole.
  std::vector<unsigned char> r = recordWithText(kDataAt, name);
  if (r.empty()) return API_ERR_FAILED;
  const std::string text = windowText(id) + " (FILE:\"" + name + "\")";
  notify(21, id, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyChangeDocwin(void* window, int32_t focus) {
  const uint32_t id = idOf(window);
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  // Only the low 16 bits of focus are kept; the text line shows the same bits as a signed number,
  // so 65535 reads as -1 there.
  bo::putU16(r.data() + kDataAt, static_cast<uint16_t>(focus));
  const std::string text = windowText(id) + " (FOCUS:" + std::to_string(static_cast<int16_t>(focus)) + ")";
  notify(7, id, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyNewDocwin(void* window) { return windowEvent(8, window); }

TARVEX_API int32_t API_NotifyNewPage(void* window, void* page) { return pageEvent(9, window, page); }

TARVEX_API int32_t API_NotifyChangePage(void* window, void* page) { return pageEvent(10, window, page); }

TARVEX_API int32_t API_NotifyCloseAll(void) { return programEvent(12); }

TARVEX_API int32_t API_NotifyCheckIn(void* window) { return windowEvent(13, window); }

TARVEX_API int32_t API_NotifyCheckOut(void* window) { return windowEvent(14, window); }

TARVEX_API int32_t API_NotifyOCRRegion(void* window, const char* fullFileName) {
  const uint32_t id = idOf(window);
  const std::string name = fullFileName != nullptr ? fullFileName : "";
  std::vector<unsigned char> r = recordWithText(kDataAt, name);
  if (r.empty()) return API_ERR_FAILED;
  const std::string text = windowText(id) + " (FILE:\"" + name + "\")";
  notify(15, id, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyAPIInUse(int16_t kind, const char* text) {
  const std::string t = text != nullptr ? text : "";
  std::vector<unsigned char> r = recordWithText(kDataAt + 2, t);
  if (r.empty()) return API_ERR_FAILED;
  bo::putU16(r.data() + kDataAt, static_cast<uint16_t>(kind));
  // Kind 2 with text "abc" gives "Request - abc"; the record has the number at 34 and the text
  // from 36.
  const std::string line = std::string(echoWord(kind)) + " - " + t;
  notify(5, 0, r, line.c_str(), false, 0);
  return API_OK;
}

// The expanded text of an activated hotspot icon, in a shared block.
TARVEX_API int32_t API_NotifyHSAHotspotActivated(HANDLE block) {
  const auto memory = static_cast<HGLOBAL>(block);
  // A null handle counts as size 0 and skips the lock, so it ends in the same failure as a block
  // that cannot be locked.
  const size_t size = memory != nullptr ? GlobalSize(memory) : 0;
  const char* bytes = size != 0 ? static_cast<const char*>(GlobalLock(memory)) : nullptr;
  if (bytes == nullptr) return API_ERR_FAILED;
  // The text is copied before the unlock, since the pointer must not be used afterwards. The
  // search is bounded by the block size in case no zero is found. The block is not freed here and
  // stays with the caller.
  const std::string text(bytes, strnlen(bytes, size));
  GlobalUnlock(memory);
  std::vector<unsigned char> r = recordWithText(kDataAt + 2, text);
  if (r.empty()) return API_ERR_FAILED;
  // The stored figure is based on the whole record, not on the text: 10 characters make a 562-byte
  // record and store 563.
  bo::putU16(r.data() + kDataAt, static_cast<uint16_t>(r.size() + 1));
  notify(17, 0, r, text.c_str(), false, 0);
  return API_OK;
}

TARVEX_API int32_t API_NotifyMenuIntercept(void* window, int32_t frameCommand) {
  const uint32_t id = idOf(window);
  std::vector<unsigned char> r = record();
  if (r.empty()) return API_ERR_FAILED;
  // The record holds the low 16 bits of the frame command as passed in, while the text line shows
  // the number api_FrameToDdeMenuID gives for it, so the two may differ.
  bo::putU16(r.data() + kDataAt, static_cast<uint16_t>(frameCommand));
  const std::string text =
      windowText(id) + " (MENUID:" + std::to_string(static_cast<uint16_t>(api_FrameToDdeMenuID(frameCommand))) + ")";
  // Here the caller gets the result of notify itself, where the other events that call notify
  // answer API_OK.
  return notify(19, id, r, text.c_str(), false, 0);
}

TARVEX_API int32_t API_NotifyPageDeleteIntercept(void* window, void* page) {
  char text[96];
  snprintf(text, sizeof text, "(HWND:%lu) (OP:%u) (PAGEID:%lu)", static_cast<unsigned long>(idOf(window)), 1u,
           static_cast<unsigned long>(idOf(page)));
  // This event has no record: the line is posted as advise data under item 2520, and the length
  // includes the terminating zero.
  return API_DdePostAdvise(2520, text, static_cast<int32_t>(strlen(text) + 1));
}

TARVEX_API int32_t API_QueryCloseDocwin(void* window, int32_t* allowed) { return flagQuery(100, window, allowed); }

TARVEX_API int32_t API_QueryTerminate(int32_t* answer) { return flagQuery(101, nullptr, answer); }

// Only the low 16 bits of id travel with the question. pathOut keeps its contents when no usable
// answer arrives.
TARVEX_API int32_t API_QueryResolveName(uint32_t id, void* object, const char* symbolicName, char* pathOut) {
  return textQuery(102, idOf(object), static_cast<uint16_t>(id), symbolicName, pathOut);
}

TARVEX_API int32_t API_QueryResolveXREF(uint16_t formatCode, void* object, const char* name, char* answerText) {
  return textQuery(103, idOf(object), formatCode, name, answerText);
}

TARVEX_API int32_t API_MenuNotifyRequired(int32_t command) { return menuNotifyRequired(command); }

TARVEX_API int32_t API_HandleMenuIntercept(const GuiRef* window, int32_t command) {
  return handleMenuIntercept(window, command);
}

// Operation 1 is the only one with a stored setting; any other number answers 0.
TARVEX_API int32_t API_OperationInterceptNotifyRequired(int32_t operation) {
  return operation == 1 ? operationIntercept(1) : 0;
}

// Returns the subscriptions, the menu intercepts and the setting of operation 1 to their starting
// state, so nothing from an earlier session carries over.
TARVEX_API int32_t API_Initialize(void) {
  operationIntercept(1) = 0;
  freeSubscriptions();
  resetMenuIntercepts();
  return API_OK;
}

// Releases the subscriptions only; the intercept settings keep their values until API_Initialize
// runs again.
TARVEX_API int32_t API_Uninitialize(void) {
  freeSubscriptions();
  return API_OK;
}

}  // extern "C"
