// Plain text files as ordinary text elements: the text is cut into chunks of
// at most three lines (or about 2000 bytes), each chunk one text element,
// the elements running down the page from the "ASCII Text" start point.
// The elements are measured with a map of their own at 200 dots per inch,
// so the text keeps its size whatever the page resolution. Element texts
// are UTF-8: a file with the byte-order mark or valid UTF-8 is taken as it
// is, any other as Windows-1252.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"
#include "tarvex_owner.h"
#include "office/office.h"
#include "tarvex_properties.h"

namespace tarvex::efl {
namespace {

constexpr size_t kChunkSize = 32040;
// A chunk is complete at this many bytes (a line end or a double-byte
// character may take it one further).
constexpr size_t kChunkFull = 1997;
constexpr int kLinesPerChunk = 3;
constexpr int32_t kTextElementType = 10;
constexpr int32_t kTextResolution = 200;

// The bytes a chunk may end with: all but a UTF-8 sequence that the chunk
// cuts (its rest comes with the next chunk).
size_t wholeSequences(const std::vector<char>& chunk) {
  size_t end = chunk.size();
  size_t back = 0;
  while (back < 3 && back < end && (static_cast<unsigned char>(chunk[end - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back == end) return end;
  const size_t lead = end - 1 - back;
  const int n = utf8SequenceLength(static_cast<unsigned char>(chunk[lead]));
  return n > 1 && static_cast<size_t>(n) > back + 1 ? lead : end;
}

// Characters of the stream with line ends made CR LF, one read ahead kept.
class LineReader {
 public:
  explicit LineReader(Stream* stream) : stream_(stream) {}
  // Appends the next character to the chunk: 1 a character, 2 a line end,
  // 0 at the end of the stream.
  int next(std::vector<char>& chunk) {
    StreamChar c{};
    if (held_) {
      c = heldChar_;
      held_ = false;
    } else if (FLR_GetChar(stream_, &c) != 0 || c.length == 0) {
      return 0;
    }
    if (c.length == 1 && (c.bytes[0] == '\r' || c.bytes[0] == '\n')) {
      StreamChar after{};
      if (FLR_GetChar(stream_, &after) == 0 && after.length > 0) {
        const bool pair = after.length == 1 && (after.bytes[0] == '\r' || after.bytes[0] == '\n') &&
                          after.bytes[0] != c.bytes[0];
        if (!pair) {
          heldChar_ = after;
          held_ = true;
        }
      }
      chunk.push_back('\r');
      chunk.push_back('\n');
      return 2;
    }
    for (uint32_t i = 0; i < c.length && i < 4; ++i) chunk.push_back(static_cast<char>(c.bytes[i]));
    return 1;
  }

 private:
  Stream* stream_;
  StreamChar heldChar_{};
  bool held_ = false;
};

}  // namespace
}  // namespace tarvex::efl

extern "C" {

TARVEX_API int32_t EFL_ReadTextFile(void* layerObject, Stream* stream) {
  using namespace tarvex::efl;
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return -1;
  int32_t startX = 0, startY = 0;
  if (const auto* prefs = static_cast<const AsciiTextPrefs*>(CFG_GetDefaults(CFG_GROUP_ASCIITEXT, 0))) {
    startX = prefs->xOffset;
    startY = prefs->yOffset;
  }
  void* view = DOC_GetView(nullptr, layer);
  const auto* layerMap = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);

  std::vector<char> chunk;
  chunk.reserve(kChunkSize);
  tarvex::Owner<MapRecord, MPL_FreeMap> map(MPL_AllocMap());
  auto* element = reinterpret_cast<TextElement*>(EEL_AllocObject(kTextElementType));
  if (map == nullptr || element == nullptr) {
    if (element != nullptr) EEL_FreeObject(&element->hdr);
    return EFL_ERR_MEMORY;
  }
  if (layerMap != nullptr) *map = *layerMap;
  MPL_SetResolution(kTextResolution, kTextResolution, 1, 0, map.get());
  MPL_SetMap(1.0F, 1.0F, 0, 0, map.get());
  if (const auto* tools = static_cast<const ToolPrefs*>(desc->defaults)) element->attr = tools->text;
  element->attr.rotation = 0;
  element->position = MplPoint{static_cast<int32_t>(static_cast<int64_t>(startX) * 4096),
                               static_cast<int32_t>(static_cast<int64_t>(startY) * 4096)};

  int32_t mark = 0;
  const bool utf8 = isUtf8Text(stream, &mark);
  if (mark > 0) FLR_Seek(stream, mark, FLR_SEEK_CUR);
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  FLR_Seek(stream, start, FLR_SEEK_SET);
  const int64_t size = (start >= 0 && end > start) ? end - start : 0;

  char format[80] = "";
  MSG_LoadString(MSG_TEXT_READ_PROGRESS, format, sizeof format);
  int32_t lastShown = -1;
  int64_t total = 0;
  int32_t result = 0;
  LineReader reader(stream);

  // Stores the first bytes of the chunk as one element below the last.
  auto store = [&](size_t length) {
    std::string text(chunk.data(), length);
    // A chunk of a UTF-8 file that is not UTF-8 after all (past the bytes
    // looked at) is taken as Windows-1252 as well.
    if (!utf8 || !tarvex::isValidUtf8(text)) text = tarvex::cp1252ToUtf8(text);
    element->text = text.data();
    EGF_CalcTextMer(&element->hdr, map.get());
    ElementRecord* stored = EEL_PutText(desc->root, element, map.get());
    element->text = nullptr;
    if (stored == nullptr) {
      efl_NoteMissingItem(MSG_OBJECTS_NOT_SAVED, nullptr);
      return false;
    }
    element->position.y = reinterpret_cast<TextElement*>(stored)->mer.ymax;
    return true;
  };

  bool atEnd = false;
  while (!atEnd) {
    size_t alreadyHeld = chunk.size();  // the unfinished line of the last chunk
    int lines = 0;
    size_t lastLineEnd = 0;
    while (lines < kLinesPerChunk && chunk.size() < kChunkFull) {
      const int got = reader.next(chunk);
      if (got == 0) {
        atEnd = true;
        break;
      }
      if (got == 2) {
        ++lines;
        lastLineEnd = chunk.size();
      }
    }
    total += static_cast<int64_t>(chunk.size() - alreadyHeld);
    const auto percent = static_cast<int16_t>(size > 0 ? total * 100 / size : 0);
    if (percent != lastShown && format[0] != '\0') {
      lastShown = percent;
      char text[96];
      std::snprintf(text, sizeof text, format, static_cast<int>(percent));
      statusText(text);
    }
    if (atEnd) {
      if (!chunk.empty() && !store(chunk.size())) result = -1;
      break;
    }
    if (lines == kLinesPerChunk || lines == 0) {
      // A full chunk without a line end keeps a UTF-8 sequence it cuts for
      // the next one.
      const size_t whole = utf8 && lines == 0 ? wholeSequences(chunk) : chunk.size();
      if (!store(whole)) {
        result = -1;
        break;
      }
      chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(whole));
      continue;
    }
    // Filled after one or two line ends: the complete lines now, the rest
    // starts the next chunk.
    if (!store(lastLineEnd)) {
      result = -1;
      break;
    }
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(lastLineEnd));
  }

  EEL_FreeObject(&element->hdr);
  if (view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return result;
}

}  // extern "C"
