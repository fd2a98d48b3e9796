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

Bench* g_bench = nullptr;  // the one whose advise list the callback fills

HDDEDATA callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_ADVDATA && g_bench != nullptr) {
    adviseData(*g_bench, data);
    return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
  }
  return nullptr;
}

std::string firstChars(const char* text, size_t n) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, n));
}

}  // namespace

size_t splitReply(const char* text, size_t length, std::vector<std::string>& fields, size_t n) {
  fields.clear();
  if (text == nullptr || n == 0) return 0;
  length = strnlen(text, std::min(length, kMaxReply));
  size_t from = 0;
  while (fields.size() + 1 < n) {
    const void* comma = memchr(text + from, ',', length - from);
    if (comma == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(comma) - text);
    fields.emplace_back(text + from, std::min(at - from, kMaxField));
    from = at + 1;
  }
  fields.emplace_back(text + from, std::min(length - from, kMaxField));
  return fields.size();
}

size_t splitReplyHandle(HDDEDATA data, std::vector<std::string>& fields, size_t n) {
  fields.clear();
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) == 1) return 0;
  char text[kMaxReply + 1] = {};
  const DWORD got = DdeGetData(data, text, kMaxReply, 0);
  DdeFreeDataHandle(data);
  return splitReply(text, std::min<size_t>(got, kMaxReply), fields, n);
}

int number(const char* text) {
  // Read wide and held to the range of an int: twenty digits overflow it.
  const long long v = strtoll(firstChars(text, 20).c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double real(const char* text) { return atof(firstChars(text, 20).c_str()); }

double ratioAt(int x, int width) {
  if (width <= 0) return kStartRatio;
  return std::clamp(static_cast<double>(x) / width, kMinRatio, kMaxRatio);
}

bool start(Bench& bench) {
  g_bench = &bench;
  if (DdeInitialize(&bench.instance, callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
  bench.service = DdeCreateStringHandle(bench.instance, "Tarvex", CP_WINANSI);
  bench.topic = DdeCreateStringHandle(bench.instance, "imaging", CP_WINANSI);
  return true;
}

void stop(Bench& bench) {
  if (bench.instance != 0) {
    if (bench.service != nullptr) DdeFreeStringHandle(bench.instance, bench.service);
    if (bench.topic != nullptr) DdeFreeStringHandle(bench.instance, bench.topic);
    DdeUninitialize(bench.instance);
  }
  bench.instance = 0;
  bench.service = bench.topic = nullptr;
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

}  // namespace cmdbench
