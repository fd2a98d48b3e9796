// The plain-text token source: a text file becomes runs of text with tab,
// paragraph and page tokens inside the outer group of an optional RTF
// template; a file that is not text is shown as a hexadecimal dump in a
// fixed-pitch font, one line per batch. Also the text probe, the last of
// the dispatcher's chain, and the reader entry point.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "office.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"

namespace tarvex::efl {
namespace {

constexpr uint32_t kFlagDump = 1;       // not text: a hexadecimal dump
constexpr uint32_t kFlagHeadDone = 2;   // the head has been emitted
constexpr uint32_t kFlagClosed = 4;     // the final group closing has been emitted
constexpr uint32_t kFlagUtf8 = 8;       // the text is UTF-8: runs become Windows-1252
constexpr int64_t kUtf8ScanBytes = int64_t{4} << 20;  // bytes looked at to tell UTF-8
constexpr int32_t kBufferSize = 4096;
constexpr int32_t kBatch = 300;
constexpr int32_t kRunMax = 100;        // bytes of one text token
constexpr int32_t kLineBytes = 16;      // file bytes of a dump line
constexpr int32_t kLineSize = 75;       // characters of a dump line
constexpr int32_t kProbeBytes = 2048;
constexpr uint8_t kCtrlZ = 26;

}  // namespace
}  // namespace tarvex::efl

struct AscSource {
  uint32_t flags = 0;
  RtfSource* templateSource = nullptr;
  TokenSource* tokenSource = nullptr;
  Stream* stream = nullptr;
  int32_t filePosition = 0;
  char buffer[tarvex::efl::kBufferSize + 1]{};
  int32_t position = 0;
  int32_t bytesInBuffer = 0;
  int32_t byteLimit = 0;
  Token tokens[tarvex::efl::kBatch]{};
  int32_t tokenCount = 0;
  uint32_t lineCounter = 0;
  char line[tarvex::efl::kLineSize]{};
};

namespace tarvex::efl {
namespace {

// The next token slot; a full array goes to the engine first.
Token& slot(AscSource& s) {
  if (s.tokenCount >= kBatch) {
    appendOutsideFrame(s.tokenSource, s.tokens, s.tokenCount);
    s.tokenCount = 0;
  }
  return s.tokens[s.tokenCount++];
}
void emit(AscSource& s, uint32_t id, int16_t parameter) { setWord(slot(s), id, parameter); }
void emit(AscSource& s, uint32_t id) { setWord(slot(s), id); }
void emitText(AscSource& s, const char* text, uint16_t length) {
  setText(slot(s), text, length != 0 ? length : static_cast<uint16_t>(std::strlen(text)));
}

}  // namespace

// Whether the text from the stream's position is UTF-8: it begins with the
// byte-order mark, or its first bytes (up to a bound) are valid UTF-8 with
// at least one sequence of several bytes. Other text is Windows-1252. The
// stream is left where it was; the answer says how many bytes of a mark to
// pass over.
bool isUtf8Text(Stream* stream, int32_t* markBytes) {
  *markBytes = 0;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (start < 0) return false;
  std::vector<unsigned char> bytes(64 * 1024);
  bool multiByte = false, valid = true, first = true;
  int need = 0;  // continuation bytes still due
  int64_t seen = 0;
  while (valid && seen < kUtf8ScanBytes) {
    const int32_t n = FLR_Read(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (n <= 0) break;
    int32_t i = 0;
    if (first && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      *markBytes = 3;
      FLR_Seek(stream, start, FLR_SEEK_SET);
      return true;
    }
    first = false;
    for (; i < n && valid; ++i) {
      const unsigned char b = bytes[static_cast<size_t>(i)];
      if (need > 0) {
        if ((b & 0xC0) != 0x80) valid = false;
        --need;
        continue;
      }
      const int len = utf8SequenceLength(b);
      if (len == 0) valid = false;
      if (len > 1) multiByte = true;
      need = len - 1;
    }
    seen += n;
  }
  // A sequence cut by the end of the scan (not of the file) is no fault.
  if (need > 0 && seen < kUtf8ScanBytes) valid = false;
  FLR_Seek(stream, start, FLR_SEEK_SET);
  return valid && multiByte;
}

namespace {

// Turns a run of UTF-8 text into Windows-1252 in place (a character the code
// page lacks becomes '?'); answers the new length.
int32_t utf8RunToCp1252(char* text, int32_t length) {
  const std::string run = utf8ToCp1252(std::string_view(text, static_cast<size_t>(length)),
                                       Cp1252Missing::Question, Utf8Broken::KeepByte);
  std::memcpy(text, run.data(), run.size());
  return static_cast<int32_t>(run.size());
}

// Reads up to count bytes at the file position into the buffer: false at
// the end of the data (or on an error).
bool readBuffer(AscSource& s, int32_t count) {
  s.position = 0;
  s.bytesInBuffer = 0;
  int32_t n = 0;
  if (s.byteLimit > 0 && FLR_Seek(s.stream, s.filePosition, FLR_SEEK_SET) == s.filePosition) {
    n = FLR_Read(s.stream, s.buffer, static_cast<uint32_t>(count));
  }
  if (n > s.byteLimit) n = s.byteLimit;
  if (n < 1) {
    s.byteLimit = 0;
    s.buffer[0] = '\0';
    return false;
  }
  // UTF-8 text: a character cut by the buffer's end is read with the next.
  if ((s.flags & kFlagUtf8) != 0 && n == count && n < s.byteLimit) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.buffer);
    for (int32_t back = 1; back <= 3 && back < n; ++back) {
      const unsigned char c = b[n - back];
      if ((c & 0xC0) == 0x80) continue;
      if (utf8SequenceLength(c) > back) n -= back;
      break;
    }
  }
  s.filePosition += n;
  s.buffer[n] = '\0';
  s.byteLimit -= n;
  s.bytesInBuffer = n;
  return true;
}

// One text token, a control token or a skipped byte: 0, or -1 when the
// batch must end.
int nextTextToken(AscSource& s) {
  if (s.position >= s.bytesInBuffer) {
    if (s.tokenCount > 0) return -1;
    if (!readBuffer(s, kBufferSize)) return -1;
  }
  const auto* buf = reinterpret_cast<const unsigned char*>(s.buffer);
  const unsigned char c = buf[s.position];
  if (c >= 32) {
    int32_t end = s.position + 1;
    while (end - s.position < kRunMax && buf[end] >= 32) ++end;  // the NUL behind the buffer ends a run
    if ((s.flags & kFlagUtf8) != 0) {
      // A run cut at its length limit ends before a character's last bytes.
      while (end > s.position + 1 && (buf[end] & 0xC0) == 0x80 && buf[end] >= 32) --end;
      const int32_t length = utf8RunToCp1252(s.buffer + s.position, end - s.position);
      emitText(s, s.buffer + s.position, static_cast<uint16_t>(length));
      s.position = end;
      return 0;
    }
    emitText(s, s.buffer + s.position, static_cast<uint16_t>(end - s.position));
    s.position = end;
    return 0;
  }
  ++s.position;
  switch (c) {
    case '\t': emit(s, CW_tab); break;
    case '\n': emit(s, CW_par); break;
    case '\f': emit(s, CW_page); break;
    default: break;  // CR, Ctrl-Z and other control characters
  }
  return 0;
}

// One line of the hexadecimal dump and its paragraph end: 0, or -1.
int nextDumpLine(AscSource& s) {
  const int32_t left = s.bytesInBuffer - s.position;
  if (left <= kLineBytes) {
    if (s.tokenCount > 0) return -1;
    if (left > 0) {
      s.filePosition -= left;
      s.byteLimit += left;
    }
    if (!readBuffer(s, kLineBytes)) return -1;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::memset(s.line, ' ', kLineSize);
  char label[16];
  std::snprintf(label, sizeof label, "%8.8X", s.lineCounter);
  std::memcpy(s.line, label, 8);
  ++s.lineCounter;
  s.line[8] = ':';
  const int32_t available = std::min(kLineBytes, s.bytesInBuffer - s.position);
  for (int32_t i = 0; i < available; ++i) {
    const auto b = static_cast<unsigned char>(s.buffer[s.position + i]);
    s.line[10 + 3 * i] = kHex[b >> 4];
    s.line[11 + 3 * i] = kHex[b & 15];
    s.line[59 + i] = b >= 32 ? static_cast<char>(b) : '.';
  }
  emitText(s, s.line, kLineSize);
  emit(s, CW_par);
  // A short last line leaves nothing to read.
  s.position += kLineBytes;
  s.filePosition += s.position - s.bytesInBuffer;
  s.byteLimit += s.bytesInBuffer - s.position;
  return 0;
}

// The template's batches go to the engine directly; its outer group stays
// open, so that the text follows inside it.
bool emitTemplateHead(AscSource& s) {
  if (s.tokenCount > 0) appendOutsideFrame(s.tokenSource, s.tokens, s.tokenCount);
  s.tokenCount = 0;
  int64_t depth = 0;
  bool any = false;
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    if (efl_RtfSrcReadTokens(s.templateSource, &tokens, &count) < 0) break;
    any = true;
    for (int16_t i = 0; i < count; ++i) {
      if (tokens[i].id == CW_GROUP_OPEN) ++depth;
      else if (tokens[i].id == CW_GROUP_CLOSE) --depth;
    }
    if (depth == 0) --count;
    if (count > 0) appendOutsideFrame(s.tokenSource, tokens, count);
  }
  return any;
}

void emitHead(AscSource& s) {
  if ((s.flags & kFlagDump) != 0) {
    emit(s, CW_GROUP_OPEN);
    emit(s, CW_rtf, 1);
    emit(s, CW_deff, 1);
    emit(s, CW_GROUP_OPEN);
    emit(s, CW_fonttbl);
    emit(s, CW_f, 1);
    emit(s, CW_fmodern);
    emitText(s, "Courier New;", 0);
    emit(s, CW_GROUP_CLOSE);
    emit(s, CW_fs, 18);  // nine points
    return;
  }
  if (s.templateSource != nullptr && emitTemplateHead(s)) return;
  emit(s, CW_GROUP_OPEN);
  emit(s, CW_rtf, 1);
}

int32_t probe(Stream* stream) {
  if (stream == nullptr) return 0;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (start < 0) return 0;
  unsigned char bytes[kProbeBytes];
  const int32_t n = FLR_Read(stream, bytes, kProbeBytes);
  FLR_Seek(stream, start, FLR_SEEK_SET);
  if (n < 1) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c >= 32 || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    return c == kCtrlZ ? 1 : 0;
  }
  return 1;
}

// The reader's state on the stream, for the frame.
void* createForFrame(void*, Stream* stream, TokenSource* source) {
  FileSpec templateFile{};
  const FileSpec* named = nullptr;
  const auto* prefs = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  if (prefs != nullptr && prefs->asciiTemplate[0] != '\0' &&
      FLR_SplitPath(prefs->asciiTemplate, templateFile.directory, templateFile.name) == 0) {
    templateFile.volume = 0;
    named = &templateFile;
  }
  AscSource* s = efl_AscSrcCreate(stream, named, EFL_BYTE_LIMIT);
  if (s != nullptr) s->tokenSource = source;
  return s;
}

}  // namespace
}  // namespace tarvex::efl

extern "C" {

TARVEX_API int32_t efl_IsASCIIFile(Stream* stream) { return tarvex::efl::probe(stream); }

TARVEX_API AscSource* efl_AscSrcCreate(Stream* stream, const FileSpec* templateFile, int32_t byteLimit) {
  if (stream == nullptr) return nullptr;
  auto* s = new (std::nothrow) AscSource;
  if (s == nullptr) return nullptr;
  OBJ_AddReference(stream);
  s->stream = stream;
  s->filePosition = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (s->filePosition < 0) s->filePosition = 0;
  s->byteLimit = byteLimit;
  if (tarvex::efl::probe(stream) == 0) {
    s->flags |= tarvex::efl::kFlagDump;
  } else {
    int32_t mark = 0;
    if (tarvex::efl::isUtf8Text(stream, &mark)) {
      s->flags |= tarvex::efl::kFlagUtf8;
      s->filePosition += mark;
      if (s->byteLimit > mark) s->byteLimit -= mark;
    }
  }
  Stream* templ = nullptr;
  if (templateFile != nullptr && FLR_OpenFile(templateFile, FLR_MODE_READ, &templ) == 0 && templ != nullptr) {
    s->templateSource = efl_RtfSrcCreate(templ, nullptr, EFL_BYTE_LIMIT);
    FLR_Close(templ);
  }
  return s;
}

TARVEX_API int32_t EFL_AscSrcReadTokens(void* state, Token** tokens, int16_t* count) {
  using namespace tarvex::efl;
  auto* s = static_cast<AscSource*>(state);
  if (tokens == nullptr) {
    EFL_AscSrcDestroy(s);
    return 0;
  }
  if (s == nullptr || count == nullptr) return -1;
  s->tokenCount = (*count >= 0 && *count <= kBatch) ? *count : 0;
  if ((s->flags & kFlagHeadDone) == 0) {
    s->flags |= kFlagHeadDone;
    emitHead(*s);
  }
  if ((s->flags & kFlagDump) == 0) {
    while (s->tokenCount < kBatch && nextTextToken(*s) == 0) {
    }
  } else {
    while (s->tokenCount + 1 < kBatch && nextDumpLine(*s) == 0) {
    }
  }
  if (s->tokenCount == 0) {
    if ((s->flags & kFlagClosed) != 0) return -1;
    emit(*s, CW_GROUP_CLOSE);
    s->flags |= kFlagClosed;
  }
  *tokens = s->tokens;
  *count = static_cast<int16_t>(s->tokenCount);
  return 0;
}

TARVEX_API void EFL_AscSrcDestroy(void* state) {
  auto* s = static_cast<AscSource*>(state);
  if (s == nullptr) return;
  if (s->templateSource != nullptr) efl_RtfSrcDestroy(s->templateSource);
  if (s->stream != nullptr) OBJ_DestroyObject(s->stream);
  delete s;
}

TARVEX_API int32_t EFL_ReadASCIIFile(void* layer, void**, Stream* stream) {
  const tarvex::efl::ReaderFrame frame{EFC_ASCII, tarvex::efl::createForFrame, EFL_AscSrcReadTokens,
                                       EFL_AscSrcDestroy, nullptr};
  return tarvex::efl::readFormattedText(layer, stream, nullptr, frame);
}

}  // extern "C"
