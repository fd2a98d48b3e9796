// The RTF token source: cuts an RTF byte stream into tokens for the
// formatted text engine without interpreting it. Buffers of 8000 bytes are
// read at the start of a batch only, since text and control-word tokens
// point into the buffer; a control word or escape cut by the buffer's end is
// pushed back and read whole at the start of the next batch. Also the probe
// of the import dispatcher and the reader entry point.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "office.h"
#include "tarvex14.h"
#include "tarvex22.h"

struct RtfSource {
  int32_t bytesInBuffer = 0;
  char* buffer = nullptr;       // bufferBytes and a NUL behind the last valid one
  int32_t bufferBytes = 0;      // bytes read per buffer: EFL_RTF_BUFFER, or fewer when the input is shorter
  int32_t position = 0;
  uint32_t binaryLeft = 0;      // \bin data still to deliver
  int32_t byteLimit = 0;        // bytes that may still be taken from the stream
  int32_t tokenCount = 0;       // a batch is slots 1 to tokenCount
  Token* tokens = nullptr;
  int32_t tokenSlots = 0;       // slots of the token array
  Stream* stream = nullptr;     // the source's own reference
  bool hasTempFile = false;
  FileSpec tempFile{};
  int32_t filePosition = 0;     // where the next buffer is read from
};

namespace tarvex::efl {
namespace {

// Slots of the token array: slot 0 and a batch of at most 2002.
constexpr int32_t kTokenSlots = EFL_RTF_BATCH + 3;
constexpr int32_t kLastSlot = kTokenSlots - 1;
// The probe reads this many bytes.
constexpr int32_t kProbeLimit = 20;

// Bytes that end a text run: NUL, backslash, braces, CR, LF, tab.
constexpr std::array<bool, 256> kEndsText = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\0', '\\', '{', '}', '\r', '\n', '\t'}) t[c] = true;
  return t;
}();

constexpr bool isWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

constexpr int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The decimal value of the parameter characters: an optional minus and the
// digits up to the first other character, held within 32 bits.
int32_t parameterValue(const char* p, const char* end) {
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

Token& addToken(RtfSource& s) { return s.tokens[++s.tokenCount]; }

// Reads the next buffer: false at the end of the input (or on an error).
bool refill(RtfSource& s) {
  s.position = 0;
  s.bytesInBuffer = 0;
  int32_t n = 0;
  if (s.byteLimit > 0 && FLR_Seek(s.stream, s.filePosition, FLR_SEEK_SET) == s.filePosition) {
    n = FLR_Read(s.stream, s.buffer, s.bufferBytes);
  }
  if (n > s.byteLimit) n = s.byteLimit;
  if (n < 1) {
    s.byteLimit = 0;
    s.buffer[0] = '\0';
    return false;
  }
  // Only the bytes taken count: a buffer cut by the limit leaves the rest unread.
  s.filePosition += n;
  s.buffer[n] = '\0';
  s.byteLimit -= n;
  s.bytesInBuffer = n;
  return true;
}

// Gives back the bytes from the position on: the next batch reads the file
// again from there.
int pushBack(RtfSource& s) {
  const int32_t dropped = s.bytesInBuffer - s.position;
  s.bytesInBuffer = s.position;
  s.filePosition -= dropped;
  s.byteLimit += dropped;
  return -1;
}

// A control word of n word characters after the backslash at the position.
void addControlWord(RtfSource& s, int32_t n) {
  const char* word = s.buffer + s.position + 1;
  int32_t k = 0;
  while (k < n && !(word[k] >= '0' && word[k] <= '9') && word[k] != '-') ++k;
  const ControlWord* record = findControlWord(word, static_cast<size_t>(k));
  Token& t = addToken(s);
  t.id = record->id;
  t.record = record;
  t.text = word;
  if (record->id == CW_bin) {
    t.size.count = static_cast<uint32_t>(parameterValue(word + k, word + n));
    return;
  }
  t.size.word.length = static_cast<uint16_t>(k);
  if (k < n) {
    t.size.word.parameter = static_cast<int16_t>(static_cast<uint16_t>(parameterValue(word + k, word + n)));
  } else if (record->kind == CWK_SLOT) {
    t.size.word.parameter = static_cast<int16_t>(record->defaultParameter);
  } else {
    t.size.word.parameter = static_cast<int16_t>(CW_NO_VALUE);
  }
}

// Adds the tokens of one step to the batch: 0, or -1 when the batch must end
// (the buffer is used up and the batch holds tokens, the input has ended,
// or a control was cut by the end of the buffer).
int nextToken(RtfSource& s) {
  int32_t starNext = -1;  // the slot after a \* of this call: an unknown word there is a destination
  for (;;) {
    if (s.position >= s.bytesInBuffer) {
      if (s.tokenCount > 0) return -1;
      if (!refill(s)) return -1;
    }
    const char* buf = s.buffer;
    if (s.binaryLeft > 0) {
      const auto avail = static_cast<uint32_t>(s.bytesInBuffer - s.position);
      const uint32_t n = avail < s.binaryLeft ? avail : s.binaryLeft;
      Token& t = addToken(s);
      setWord(t, CW_bin);
      t.text = buf + s.position;
      t.size.count = n;
      s.position += static_cast<int32_t>(n);
      s.binaryLeft -= n;
      return 0;
    }
    while (s.position < s.bytesInBuffer && (buf[s.position] == '\r' || buf[s.position] == '\n')) ++s.position;
    if (s.position >= s.bytesInBuffer) continue;

    const auto c = static_cast<unsigned char>(buf[s.position]);
    switch (c) {
      case '\0':
        setWord(addToken(s), CW_UNKNOWN, static_cast<int16_t>(CW_NO_VALUE));
        ++s.position;
        break;
      case '\t':
        setWord(addToken(s), CW_tab, static_cast<int16_t>(CW_NO_VALUE));
        ++s.position;
        break;
      case '{':
        setWord(addToken(s), CW_GROUP_OPEN, static_cast<int16_t>(CW_NO_VALUE));
        ++s.position;
        break;
      case '}':
        setWord(addToken(s), CW_GROUP_CLOSE, static_cast<int16_t>(CW_NO_VALUE));
        ++s.position;
        break;
      case '\\': {
        const auto next = static_cast<unsigned char>(buf[s.position + 1]);
        uint32_t symbol = CW_EMPTY;
        switch (next) {
          case '\r':
          case '\n':
            setWord(addToken(s), CW_par, static_cast<int16_t>(CW_NO_VALUE));
            s.position += 2;
            break;
          case '\'': {
            if (buf[s.position + 2] == '\0' || buf[s.position + 3] == '\0') return pushBack(s);
            const int byte = 16 * hexValue(static_cast<unsigned char>(buf[s.position + 2])) +
                             hexValue(static_cast<unsigned char>(buf[s.position + 3]));
            Token& t = addToken(s);
            setWord(t, CW_TEXT);
            // The byte lives in the token's own parameter field.
            t.size.word.length = 1;
            t.size.word.parameter = 0;
            auto* own = reinterpret_cast<unsigned char*>(&t.size.word.parameter);
            own[0] = static_cast<unsigned char>(byte);
            t.text = reinterpret_cast<const char*>(own);
            s.position += 4;
            break;
          }
          case '*': symbol = CW_SYM_STAR; break;
          case '-': symbol = CW_SYM_HYPHEN; break;
          case ':': symbol = CW_SYM_COLON; break;
          case '\\': symbol = CW_SYM_BACKSLASH; break;
          case '_': symbol = CW_SYM_UNDERSCORE; break;
          case '{': symbol = CW_SYM_LBRACE; break;
          case '|': symbol = CW_SYM_BAR; break;
          case '}': symbol = CW_SYM_RBRACE; break;
          case '~': symbol = CW_SYM_TILDE; break;
          default: {
            // '-' starts no word here: "\-" is the optional hyphen above.
            int32_t n = 0;
            while (isWordChar(static_cast<unsigned char>(buf[s.position + 1 + n]))) ++n;
            if (buf[s.position + 1 + n] == '\0') return pushBack(s);
            addControlWord(s, n);
            s.position += 1 + n;
            if (buf[s.position] == ' ') ++s.position;
            break;
          }
        }
        if (symbol != CW_EMPTY) {
          Token& t = addToken(s);
          setWord(t, symbol, static_cast<int16_t>(CW_NO_VALUE));
          t.text = buf + s.position + 1;
          t.size.word.length = 1;
          s.position += 2;
        }
        break;
      }
      default: {
        int32_t end = s.position + 1;
        while (!kEndsText[static_cast<unsigned char>(buf[end])]) ++end;
        setText(addToken(s), buf + s.position, static_cast<uint16_t>(end - s.position));
        s.position = end;
        break;
      }
    }

    Token& added = s.tokens[s.tokenCount];
    if (s.tokenCount == starNext && added.id == CW_UNKNOWN) {
      added.id = CW_UNKNOWN_DEST;
      added.record = controlWord(CW_UNKNOWN_DEST);
    }
    // A \bin word goes on with its data and a \* with the word after it, in
    // the same step while the array has room.
    // (Data tokens of \bin answered above: a \bin here is the word itself.)
    if (added.id == CW_bin) {
      s.binaryLeft = added.size.count;
      if (s.binaryLeft > 0 && s.tokenCount < kLastSlot) continue;
      return 0;
    }
    if (added.id == CW_SYM_STAR && s.tokenCount < kLastSlot) {
      starNext = s.tokenCount + 1;
      continue;
    }
    return 0;
  }
}

RtfSource* createSource(Stream* stream, const FileSpec* tempFile, int32_t byteLimit) {
  if (stream == nullptr) return nullptr;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (start < 0) return nullptr;
  auto* s = new (std::nothrow) RtfSource;
  if (s == nullptr) return nullptr;
  s->byteLimit = byteLimit;
  OBJ_AddReference(stream);
  s->stream = stream;
  if (tempFile != nullptr) {
    s->hasTempFile = true;
    s->tempFile = *tempFile;
  }
  s->filePosition = start;
  // A buffer never holds more than the input has from here, nor more than
  // the limit lets be taken: a short input gets a buffer and token array of
  // its own size. A batch's tokens come from one buffer, each taking at least
  // one of its bytes, so the array needs a slot per byte (slot 0 and the one
  // after a batch's last beside them).
  s->bufferBytes = std::min<int32_t>(EFL_RTF_BUFFER, std::max<int32_t>(byteLimit, 1));
  // (Every read seeks to its own position first.)
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  if (end >= start) s->bufferBytes = std::min(s->bufferBytes, std::max<int32_t>(end - start, 1));
  s->tokenSlots = std::min(kTokenSlots, s->bufferBytes + 3);
  s->buffer = new (std::nothrow) char[static_cast<size_t>(s->bufferBytes) + 1];
  s->tokens = new (std::nothrow) Token[static_cast<size_t>(s->tokenSlots)];
  if (s->buffer == nullptr || s->tokens == nullptr) {
    efl_RtfSrcDestroy(s);
    return nullptr;
  }
  s->buffer[0] = '\0';
  if (nextToken(*s) < 0 || nextToken(*s) < 0 || s->tokenCount < 2 || s->tokens[1].id != CW_GROUP_OPEN ||
      s->tokens[2].id != CW_rtf) {
    efl_RtfSrcDestroy(s);
    return nullptr;
  }
  s->filePosition = start;
  s->bytesInBuffer = 0;
  s->position = 0;
  s->binaryLeft = 0;
  s->tokenCount = 0;
  s->byteLimit = byteLimit;
  return s;
}

}  // namespace
}  // namespace tarvex::efl

extern "C" {

TARVEX_API RtfSource* efl_RtfSrcCreate(Stream* stream, const FileSpec* tempFile, int32_t byteLimit) {
  return tarvex::efl::createSource(stream, tempFile, byteLimit);
}

TARVEX_API int32_t efl_RtfSrcReadTokens(void* state, Token** tokens, int16_t* count) {
  auto* s = static_cast<RtfSource*>(state);
  if (tokens == nullptr) {
    efl_RtfSrcDestroy(s);
    return 0;
  }
  if (s == nullptr || count == nullptr) return -1;
  int32_t keep = *count;
  if (keep < 0 || keep > EFL_RTF_BATCH) keep = 0;
  // Tokens kept from the last batch come before a whole buffer's: the array
  // takes its full size.
  if (keep > 0 && s->tokenSlots < tarvex::efl::kTokenSlots) {
    auto* all = new (std::nothrow) Token[tarvex::efl::kTokenSlots];
    if (all == nullptr) return -1;
    std::copy(s->tokens, s->tokens + s->tokenSlots, all);
    delete[] s->tokens;
    s->tokens = all;
    s->tokenSlots = tarvex::efl::kTokenSlots;
  }
  s->tokenCount = keep;
  while (s->tokenCount < EFL_RTF_BATCH) {
    if (tarvex::efl::nextToken(*s) < 0) break;
  }
  if (s->tokenCount == 0) return -1;
  *tokens = s->tokens + 1;
  *count = static_cast<int16_t>(s->tokenCount);
  return 0;
}

TARVEX_API void efl_RtfSrcDestroy(void* state) {
  auto* s = static_cast<RtfSource*>(state);
  if (s == nullptr) return;
  if (s->stream != nullptr) OBJ_DestroyObject(s->stream);
  if (s->hasTempFile) FLR_DeleteFile(&s->tempFile);
  delete[] s->buffer;
  delete[] s->tokens;
  delete s;
}

TARVEX_API int32_t efl_IsRTFFile(Stream* stream) {
  RtfSource* s = tarvex::efl::createSource(stream, nullptr, tarvex::efl::kProbeLimit);
  if (s == nullptr) return 0;
  efl_RtfSrcDestroy(s);
  return 1;
}

}  // extern "C"
