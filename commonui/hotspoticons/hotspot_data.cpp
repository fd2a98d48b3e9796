/* The data of an activated hotspot, "{name,template,id,flags}text", turned
 * into the text that the automation server passes to its clients: the text
 * after the braces with each "..." replaced by the template, in a shared
 * block of fixed size. An expansion that does not fit the block is refused,
 * never cut or written past it. */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tarvex01.h"
#include "tarvex11.h"
#include "tarvexplat.h"

namespace hot {
namespace {

constexpr std::string_view kEllipsis = "...";

struct HotState {
  HotNotifyHook notify = nullptr;
};

HotState& state() {
  static HotState s;
  return s;
}

// Copies a field into a fixed buffer, cut to its size.
void copyField(std::string_view field, char* out, size_t size) {
  const size_t n = std::min(field.size(), size - 1);
  if (n > 0) std::memcpy(out, field.data(), n);
  out[n] = '\0';
}

bool containsWord(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(text[i + k])) == std::tolower(static_cast<unsigned char>(word[k]));
    if (same) return true;
  }
  return false;
}

// A decimal id: optional sign and digits after blanks, saturated; 0 when
// there are none.
int32_t parseId(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t v = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    v = std::min<int64_t>(v * 10 + (field[i] - '0'), int64_t{INT32_MAX} + 1);
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Splits the part between the braces at its commas into the four fields.
void parseFields(std::string_view inside, HotspotFields& f) {
  std::string_view part[4];
  size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    if (start > inside.size()) break;
    const size_t comma = k < 3 ? inside.find(',', start) : std::string_view::npos;
    const size_t end = comma == std::string_view::npos ? inside.size() : comma;
    part[k] = inside.substr(start, end - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  copyField(part[0], f.name, sizeof f.name);
  copyField(part[1], f.templ, sizeof f.templ);
  f.id = parseId(part[2]);
  f.flags = 0;
  if (containsWord(part[3], "single")) f.flags |= HOT_FLAG_SINGLE;
  if (containsWord(part[3], "validate")) f.flags |= HOT_FLAG_VALIDATE;
  if (containsWord(part[3], "remoteDialog")) f.flags |= HOT_FLAG_REMOTE_DIALOG;
}

// Appends bytes to out when they and the terminator still fit.
bool append(char* out, size_t size, size_t& used, std::string_view bytes) {
  if (bytes.size() >= size - used) return false;
  if (!bytes.empty()) std::memcpy(out + used, bytes.data(), bytes.size());
  used += bytes.size();
  return true;
}

}  // namespace
}  // namespace hot

extern "C" {

TARVEX_API int32_t hot_ExpandHotspotData(const char* text, char* out, size_t size, HotspotFields* fields) {
  using namespace hot;
  if (out == nullptr || size == 0) return HOT_ERR_MEMORY;
  std::memset(out, 0, size);
  HotspotFields local{};
  HotspotFields& f = fields != nullptr ? *fields : local;
  std::memset(&f, 0, sizeof f);
  const std::string_view all = text != nullptr ? std::string_view(text) : std::string_view();
  const size_t open = all.find('{');
  size_t used = 0;
  if (open == std::string_view::npos) {
    if (!append(out, size, used, all)) return HOT_ERR_MEMORY;
    return HOT_OK;
  }
  const size_t close = all.find('}', open + 1);
  if (close == std::string_view::npos) return HOT_ERR_NO_CLOSING_BRACE;
  parseFields(all.substr(open + 1, close - open - 1), f);
  const std::string_view templ(f.templ);
  std::string_view rest = all.substr(close + 1);
  while (!rest.empty()) {
    const size_t at = rest.find(kEllipsis);
    const std::string_view plain = rest.substr(0, at);
    bool fits = append(out, size, used, plain);
    if (fits && at != std::string_view::npos) fits = append(out, size, used, templ);
    if (!fits) {
      std::memset(out, 0, size);
      return HOT_ERR_MEMORY;
    }
    if (at == std::string_view::npos) break;
    rest = rest.substr(at + kEllipsis.size());
  }
  return HOT_OK;
}

TARVEX_API void hot_SetNotifyHook(HotNotifyHook hook) { hot::state().notify = hook; }

TARVEX_API int32_t HOT_SendHotspotData(void*, const char* text) {
  HGLOBAL block = GlobalAlloc(GMEM_SHARE | GHND, HOT_BLOCK_SIZE);
  HGLOBAL work = GlobalAlloc(GMEM_SHARE | GHND, HOT_WORK_SIZE);
  auto* out = static_cast<char*>(block != nullptr ? GlobalLock(block) : nullptr);
  auto* fields = static_cast<HotspotFields*>(work != nullptr ? GlobalLock(work) : nullptr);
  static_assert(sizeof(HotspotFields) <= HOT_WORK_SIZE);
  int32_t status = HOT_ERR_MEMORY;
  if (out != nullptr && fields != nullptr) status = hot_ExpandHotspotData(text, out, HOT_BLOCK_SIZE, fields);
  if (out != nullptr) GlobalUnlock(block);
  if (fields != nullptr) GlobalUnlock(work);
  if (status == HOT_OK) {
    HotNotifyHook hook = hot::state().notify;
    if (hook != nullptr)
      hook(block);
    else
      API_NotifyHSAHotspotActivated(block);
  }
  if (work != nullptr) GlobalFree(work);
  if (block != nullptr) GlobalFree(block);
  return status;
}

}  // extern "C"
