/* The sample client's shared parts: the reply splitter, the number
 * readers, the splitter's bounds and the DDE conversation set-up. */
#include "bench.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace cmdbench {

namespace {

// DDE hands the callback no pointer to a Bench, so it has to be found here.
Bench* g_bench = nullptr;  // the one whose advise list the callback fills

// Advise data is acknowledged with DDE_FACK whether or not it held text; other transaction types,
// or no Bench, get null. The data handle stays the library's during the callback, so adviseData
// reads it without freeing it.
HDDEDATA callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_ADVDATA && g_bench != nullptr) {
    adviseData(*g_bench, data);
    return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
  }
  return nullptr;
}

// strnlen stops at the first NUL or at n, so a short text is not read past its end. Null gives an
// empty string, which the number readers turn into 0.
std::string firstChars(const char* text, size_t n) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, n));
}

}  // namespace

// With n = 3, "2,7,a,b" gives "2", "7" and "a,b". An empty text still gives one empty field, so 0
// comes only from a null text or n = 0.
size_t splitReply(const char* text, size_t length, std::vector<std::string>& fields, size_t n) {
  fields.clear();
  if (text == nullptr || n == 0) return 0;
  length = strnlen(text, std::min(length, kMaxReply));
  size_t from = 0;
  while (fields.size() + 1 < n) {
    const void* comma = memchr(text + from, ',', length - from);
    if (comma == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(comma) - text);
    // The cut touches only what is stored; from moves on past the comma itself, so an overlong
    // field does not shift those after it.
    fields.emplace_back(text + from, std::min(at - from, kMaxField));
    from = at + 1;
  }
  fields.emplace_back(text + from, std::min(length - from, kMaxField));
  return fields.size();
}

size_t splitReplyHandle(HDDEDATA data, std::vector<std::string>& fields, size_t n) {
  fields.clear();
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) == 1) return 0;
  // One zeroed byte more than DdeGetData may fill, so the text is terminated even when the reply
  // takes all of kMaxReply.
  char text[kMaxReply + 1] = {};
  const DWORD got = DdeGetData(data, text, kMaxReply, 0);
  DdeFreeDataHandle(data);
  return splitReply(text, std::min<size_t>(got, kMaxReply), fields, n);
}

int number(const char* text) {
  // Read wide and held to the range of an int: twenty digits overflow it.
  const long long v = strtoll(firstChars(text, 20).c_str(), nullptr, 10);
  // "3000000000" gives 2147483647, the nearest int, instead of wrapping to a negative number.
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double real(const char* text) { return atof(firstChars(text, 20).c_str()); }

// At x = 300 of 400 the split is 0.75; at x = 10 it would be 0.025 and is held at 0.05. A width of
// 0 or less cannot be divided by and gives the start ratio.
double ratioAt(int x, int width) {
  if (width <= 0) return kStartRatio;
  return std::clamp(static_cast<double>(x) / width, kMinRatio, kMaxRatio);
}

bool start(Bench& bench) {
  // Set before DdeInitialize, so the callback has its Bench from the first call; stop takes it
  // back whether or not the library started.
  g_bench = &bench;
  if (DdeInitialize(&bench.instance, callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
  bench.service = DdeCreateStringHandle(bench.instance, "Tarvex", CP_WINANSI);
  bench.topic = DdeCreateStringHandle(bench.instance, "imaging", CP_WINANSI);
  return true;
}

void stop(Bench& bench) {
  // The string handles belong to the instance, so they go before DdeUninitialize. With the fields
  // reset below, a second stop makes no library calls.
  if (bench.instance != 0) {
    if (bench.service != nullptr) DdeFreeStringHandle(bench.instance, bench.service);
    if (bench.topic != nullptr) DdeFreeStringHandle(bench.instance, bench.topic);
    DdeUninitialize(bench.instance);
  }
  bench.instance = 0;
  bench.service = bench.topic = nullptr;
  // Another Bench started since then keeps its advise data.
  if (g_bench == &bench) g_bench = nullptr;
}

HCONV connect(Bench& bench) {
  HCONV conversation = DdeConnect(bench.instance, bench.service, bench.topic, nullptr);
  if (conversation != nullptr) return conversation;
  char line[96];
  snprintf(line, sizeof line, "**Err #%#0x - DDE Connect failed.", DdeGetLastError(bench.instance));
  bench.log.emplace_back(line);
  bench.log.emplace_back("Check if TARVEX.EXE is running.");
  return nullptr;
}

void adviseData(Bench& bench, HDDEDATA data) {
  char text[1025] = {};
  const DWORD got = data != nullptr ? DdeGetData(data, text, 1024, 0) : 0;
  if (got == 0 || text[0] == '\0') {
    bench.advise.emplace_back("NO DATA!!!!!!");
    return;
  }
  bench.advise.emplace_back("Advised of <" + std::string(text, strnlen(text, got)) + ">");
}

std::vector<ScriptLine> readScript(const std::string& content) {
  std::vector<ScriptLine> lines;
  const std::string text(content.c_str());  // nothing past a NUL
  size_t from = 0;
  // With <=, a text ending in a newline gives one more, empty line, which is dropped like other
  // empty lines.
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      ScriptLine l;
      l.request = line[0] == '?';
      // The mark counts only in the first column. A request of nothing but blanks keeps an empty
      // item, since the erase then runs to the end.
      l.text = l.request ? line.substr(1) : line;
      // A request's item starts after the blanks that follow the mark.
      if (l.request) l.text.erase(0, l.text.find_first_not_of(' '));
      lines.push_back(std::move(l));
    }
    from = end + 1;
  }
  return lines;
}

HCONV connectWaiting(Bench& bench, DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    HCONV conversation = DdeConnect(bench.instance, bench.service, bench.topic, nullptr);
    if (conversation != nullptr) return conversation;
    // The unsigned difference stays right when the tick count wraps to 0. Tested after a try, so a
    // waitMs of 0 still tries once here.
    if (GetTickCount() - start >= waitMs) break;
    Sleep(250);
  }
  // One last try through connect, which writes the two lines if it fails too.
  return connect(bench);
}

int runScript(Bench& bench, const std::vector<ScriptLine>& lines, DWORD waitMs) {
  HCONV conversation = connectWaiting(bench, waitMs);
  if (conversation == nullptr) return 1;
  constexpr DWORD kTimeoutMs = 120000;
  bool allDone = true;
  for (const ScriptLine& line : lines) {
    DWORD flags = 0;
    char answer[64];
    if (line.request) {
      HSZ item = DdeCreateStringHandle(bench.instance, line.text.c_str(), CP_WINANSI);
      if (item == nullptr) {
        // The item never left: the DDE library's code says why.
        snprintf(answer, sizeof answer, " -> not sent (DMLERR %#x)", DdeGetLastError(bench.instance));
        bench.log.push_back("? " + line.text + answer);
        allDone = false;
        break;
      }
      HDDEDATA data =
          DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, kTimeoutMs, &flags);
      DdeFreeStringHandle(bench.instance, item);
      if (data == nullptr) {
        bench.log.push_back("? " + line.text + " -> no reply");
        allDone = false;
        break;
      }
      char text[kMaxReply + 1] = {};
      const DWORD got = DdeGetData(data, text, kMaxReply, 0);
      DdeFreeDataHandle(data);
      bench.log.push_back("? " + line.text + " -> " + std::string(text, strnlen(text, got)));
    } else {
      HDDEDATA ok = DdeClientTransaction(line.text.c_str(), static_cast<DWORD>(line.text.size() + 1), conversation,
                                         nullptr, CF_TEXT, XTYP_EXECUTE, kTimeoutMs, &flags);
      // flags is compared whole, so an acknowledgement with further bits set counts as not done.
      const bool done = ok != nullptr && flags == DDE_FACK;
      snprintf(answer, sizeof answer, " -> flags %#x%s", static_cast<unsigned>(flags), done ? "" : ", not done");
      bench.log.push_back(line.text + answer);
      if (!done) {
        allDone = false;
        break;
      }
    }
  }
  // The breaks above land here too, so the conversation is closed after a failed line as well.
  DdeDisconnect(conversation);
  return allDone ? 0 : 1;
}

}  // namespace cmdbench
