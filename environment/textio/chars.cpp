/* Byte, character and line input and output on a stream, buffered or not.
 * A character is one UTF-8 sequence; a byte that cannot continue the
 * sequence is left for the next read, so Windows-1252 text reads byte by
 * byte. Lines end at CR, LF or CR LF; a Ctrl-Z (byte 26) ends the text. */
#include <cstring>

#include "tarvex22.h"

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kCR = '\r';
constexpr uint8_t kLF = '\n';

// Bytes of the UTF-8 sequence that the lead byte starts (1 for a byte that
// starts none).
uint32_t sequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Steps back count bytes: inside the read buffer on a buffered stream (0, or
// -1 when they are no longer held), else by a seek (the new position or -1).
int32_t stepBack(Stream* stream, uint32_t count) {
  if (flr_IsBuffered(stream)) return flr_BufferUnget(stream, count);
  return FLR_Seek(stream, -static_cast<int32_t>(count), FLR_SEEK_CUR);
}

// A line read that could not put the stream back where the next line starts:
// no line, as for a read error.
char* readFailed(char* buffer) {
  buffer[0] = '\0';
  return nullptr;
}

bool writeAll(Stream* stream, const void* data, uint32_t count) {
  return count == 0 || FLR_Write(stream, data, count) == static_cast<int32_t>(count);
}

}  // namespace

extern "C" {

TARVEX_API int FLR_GetChar(Stream* stream, StreamChar* character) {
  if (!character) return FLR_ERR_GET;
  std::memset(character, 0, sizeof *character);
  if (!stream) return FLR_ERR_GET;
  const int32_t lead = flr_GetByte(stream);
  if (lead < 0) return FLR_ERR_GET;
  character->length = 1;
  character->bytes[0] = static_cast<uint8_t>(lead);
  const uint32_t length = sequenceLength(static_cast<uint8_t>(lead));
  while (character->length < length) {
    const int32_t next = flr_GetByte(stream);
    if (next < 0) return FLR_ERR_GET;
    if ((next & 0xC0) != 0x80) {
      // Not a continuation byte: it starts the next character.
      stepBack(stream, 1);
      break;
    }
    character->bytes[character->length++] = static_cast<uint8_t>(next);
  }
  return 0;
}

TARVEX_API int32_t FLR_UngetChar(Stream* stream, const StreamChar* character) {
  if (!stream || !character || character->length < 1 || character->length > 4) return -1;
  return stepBack(stream, character->length);
}

TARVEX_API int FLR_PutChar(Stream* stream, const StreamChar* character) {
  if (!stream || !character || character->length < 1 || character->length > 4) {
    return FLR_ERR_PUT;
  }
  return writeAll(stream, character->bytes, character->length) ? 0 : FLR_ERR_PUT;
}

TARVEX_API uint16_t FLR_GetByte(Stream* stream) {
  if (!stream) return FLR_GETBYTE_END;
  const int32_t byte = flr_GetByte(stream);
  return byte < 0 ? FLR_GETBYTE_END : static_cast<uint16_t>(byte);
}

TARVEX_API int32_t FLR_UngetByte(Stream* stream) {
  if (!stream) return -1;
  return stepBack(stream, 1);
}

TARVEX_API int32_t FLR_PutByte(Stream* stream, uint8_t byte) {
  if (!stream || !writeAll(stream, &byte, 1)) return -1;
  return byte;
}

TARVEX_API char* FLR_GetLine(char* buffer, int32_t size, Stream* stream) {
  if (!buffer || size < 1) return nullptr;
  buffer[0] = '\0';
  if (!stream || size < 2) return nullptr;
  const int32_t read = FLR_Read(stream, buffer, static_cast<uint32_t>(size - 1));
  if (read <= 0) {
    buffer[0] = '\0';
    return nullptr;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(buffer);
  int32_t n = read;
  int32_t consumed = read;  // where the stream stands, counted from the line start

  // Ctrl-Z ends the text: the stream stays on it, so every later call ends
  // there too.
  if (const void* z = std::memchr(bytes, kCtrlZ, static_cast<size_t>(n))) {
    const int32_t at = static_cast<int32_t>(static_cast<const uint8_t*>(z) - bytes);
    if (FLR_Seek(stream, at - n, FLR_SEEK_CUR) < 0) return readFailed(buffer);
    n = at;
    consumed = at;
    if (n == 0) {
      buffer[0] = '\0';
      return nullptr;
    }
  }

  int32_t end = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (bytes[i] == kCR || bytes[i] == kLF) {
      end = i;
      break;
    }
  }
  if (end < 0) {
    // No line end: the whole text read is the line.
    buffer[n] = '\0';
    return buffer;
  }
  int32_t resume = end + 1;
  if (bytes[end] == kCR) {
    if (resume < n) {
      if (bytes[resume] == kLF) ++resume;
    } else if (resume == consumed) {
      // The CR is the last byte read: a LF right after it belongs to it.
      const int32_t next = flr_GetByte(stream);
      if (next >= 0 && next != kLF && stepBack(stream, 1) < 0) return readFailed(buffer);
    }
  }
  // The stream goes back to the start of the next line; a stream that cannot
  // go back would lose that text, so the read counts as failed.
  if (resume < consumed && FLR_Seek(stream, resume - consumed, FLR_SEEK_CUR) < 0)
    return readFailed(buffer);
  buffer[end] = '\0';
  return buffer;
}

TARVEX_API int FLR_PutLine(const char* text, Stream* stream) {
  if (!stream) return -1;
  const size_t length = text ? std::strlen(text) : 0;
  if (length > UINT32_MAX || !writeAll(stream, text, static_cast<uint32_t>(length))) return -1;
  return writeAll(stream, "\r\n", 2) ? 0 : -1;
}

}  // extern "C"
