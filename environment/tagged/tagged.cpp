/* Tagged files: the system's own binary form for structured files. A 7-byte
 * id names the file's type and version; tag records follow, each a tag id, a
 * value type byte and the value. This layer reads and writes the id and
 * single records on a stream or in a memory block; which tags a file holds
 * is the business of each format. Files are foreign input: every length is
 * checked against the bytes present and the caller's buffer. */
#include <cstring>
#include <optional>
#include <span>

#include "tarvex22.h"
#include "tarvex_messages.h"

namespace {

// Converts between records in memory and their stored bytes, with one pair of functions for
// streams and one for memory blocks. Both pairs share the same type byte coding, the same check
// before writing and the same byte order conversion, so a change to the format belongs in those
// helpers. A stream reader takes the file id first and then record after record; the stream
// position, or the caller's pointer and remaining count, is the only state carried between calls.
// Results are codes: 0 for success, or an error, while the id check returns the file's version
// instead of 0.
constexpr uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};  // "|>$$'"
// An id with one of these letters counts as not tagged and raises no message, unlike an unknown
// letter.
constexpr char kReservedLetters[] = "!#%&()*HI|";
// The type byte holds the negated length as a signed 8-bit number, whose lowest value is -128.
constexpr uint32_t kMaxText = 128;
// Array lengths are stored in two bytes.
constexpr uint32_t kMaxArray = 0xFFFF;
// Records of the word and dword types are assembled in one area of this
// size, head included.
constexpr uint32_t kRecordArea = 1024;
// Four bytes of the area go to tag id, type byte and the two length bytes, which leaves 1020 for
// the elements.
constexpr uint32_t kMaxPackedArray = kRecordArea - 4;

struct TypeLetter {
  TaggedFileType type;
  char letter;
};
constexpr TypeLetter kTypeLetters[] = {
    {TFL_TYPE_W, 'W'}, {TFL_TYPE_L, 'L'}, {TFL_TYPE_d, 'd'}, {TFL_TYPE_X, 'X'},
    {TFL_TYPE_M, 'M'}, {TFL_TYPE_B, 'B'}, {TFL_TYPE_D, 'D'}, {TFL_TYPE_e, 'e'},
    {TFL_TYPE_E, 'E'}, {TFL_TYPE_R, 'R'}, {TFL_TYPE_Y, 'Y'}, {TFL_TYPE_h, 'h'},
    {TFL_TYPE_A, 'A'}, {TFL_TYPE_P, 'P'}, {TFL_TYPE_v, 'v'}, {TFL_TYPE_CONFIG, 'C'},
    {TFL_TYPE_FONTDB, '0'},
};

std::optional<TaggedFileType> typeOfLetter(uint8_t letter) {
  // Two letters read as one type: 'F' is accepted here, but the table has no row for it, so an id
  // built for this type carries 'E'.
  if (letter == 'F') return TFL_TYPE_E;
  for (const auto& row : kTypeLetters) {
    if (static_cast<uint8_t>(row.letter) == letter) return row.type;
  }
  return std::nullopt;
}

std::optional<char> letterOfType(TaggedFileType type) {
  for (const auto& row : kTypeLetters) {
    if (row.type == type) return row.letter;
  }
  return std::nullopt;
}

bool isReservedLetter(uint8_t letter) {
  // strchr also finds the terminating zero of the list, so a zero byte has to be ruled out first;
  // it then goes on to be reported as an unknown type.
  return letter != 0 && std::strchr(kReservedLetters, letter) != nullptr;
}

// The line comes from the caller's __LINE__, so that the message points at the check that failed
// and not at this helper.
void reportBadFileType(intptr_t value, int line) {
  MSG_DispError_Named(-1, TFL_ERR_TYPE, MSG_TAGGED_BAD_FILE_TYPE, value, 0, "tflutil", line);
}

void reportBadValueType(intptr_t valueType, Stream* stream, int line) {
  // The name stays empty for records in memory, which have no stream. It lives on this stack
  // frame, so the pointer passed on is good only during the call.
  char name[FLR_FULLNAME_SIZE] = {};
  if (stream) FLR_GetFullFilename(stream, name);
  MSG_DispError_Named(-1, TFL_ERR_VALUETYPE, MSG_TAGGED_BAD_VALUE_TYPE, valueType,
                      reinterpret_cast<intptr_t>(name), "tflutil", line);
}

// Size in bytes of one element of a numeric value type (0: bytes as stored).
uint32_t elementSize(TagValueType type) {
  switch (type) {
    case TFL_WORD:
    case TFL_WORDS:
      return 2;
    case TFL_DWORD:
    case TFL_LONG:
    case TFL_DWORDS:
      return 4;
    default:
      return 0;
  }
}

// Numbers are stored least significant byte first; in memory they are
// native 16- and 32-bit values. Only whole elements are converted. The
// callers have checked the length against the room; out carries that room
// so that the bound of every store is plain to see.
void storeLittleEndian(std::span<uint8_t> out, const void* value, uint32_t length, uint32_t element) {
  // The bound is checked before the first store, so a length beyond the room writes nothing at
  // all.
  if (length > out.size()) return;
  const auto* in = static_cast<const uint8_t*>(value);
  if (element == 2) {
    for (uint32_t i = 0; i + 2 <= length; i += 2) {
      uint16_t v;
      // memcpy lets the caller's value lie at any address, and the shifts give the same stored
      // bytes whatever the byte order of the machine.
      std::memcpy(&v, in + i, 2);
      out[i] = static_cast<uint8_t>(v);
      out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  } else if (element == 4) {
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
      uint32_t v;
      std::memcpy(&v, in + i, 4);
      for (int b = 0; b < 4; ++b) out[i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  } else if (length > 0) {
    std::memcpy(out.data(), in, length);
  }
}

// Converts in place: each element is fully read before its bytes are overwritten. With 5 bytes and
// an element of 2, two words are converted and the fifth byte stays as stored. An element size of
// 0 changes nothing.
void loadLittleEndian(uint8_t* buffer, uint32_t length, uint32_t element) {
  if (element == 2) {
    for (uint32_t i = 0; i + 2 <= length; i += 2) {
      uint16_t v = static_cast<uint16_t>(buffer[i] | (buffer[i + 1] << 8));
      std::memcpy(buffer + i, &v, 2);
    }
  } else if (element == 4) {
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
      uint32_t v = static_cast<uint32_t>(buffer[i]) | (static_cast<uint32_t>(buffer[i + 1]) << 8) |
                   (static_cast<uint32_t>(buffer[i + 2]) << 16) |
                   (static_cast<uint32_t>(buffer[i + 3]) << 24);
      std::memcpy(buffer + i, &v, 4);
    }
  }
}

// The fixed value size of a type, or -1 when the type carries a length.
int32_t fixedValueSize(TagValueType type) {
  switch (type) {
    case TFL_NONE:
      return 0;
    case TFL_BYTE:
      return 1;
    case TFL_WORD:
      return 2;
    case TFL_DWORD:
    case TFL_LONG:
      return 4;
    default:
      return -1;
  }
}

// The value type and length that a type byte gives; false for an invalid
// type byte. Array types still need their length from the record.
bool decodeTypeByte(uint8_t typeByte, TagValueType* type, uint32_t* length) {
  const int8_t t = static_cast<int8_t>(typeByte);
  // Negative type bytes are texts: 0xFB is -5 and gives a length of 5, 0x80 is -128 and gives 128.
  // The negation is done in 32 bits because 128 does not fit a signed byte.
  if (t < 0) {
    *type = TFL_TEXT;
    *length = static_cast<uint32_t>(-static_cast<int32_t>(t));
    return true;
  }
  if (t == TFL_BYTES || t == TFL_WORDS || t == TFL_DWORDS) {
    *type = t;
    *length = 0;
    return true;
  }
  const int32_t fixed = fixedValueSize(t);
  // Types without a fixed size were handled above, so -1 here means an unknown type byte.
  if (fixed < 0) return false;
  *type = t;
  *length = static_cast<uint32_t>(fixed);
  return true;
}

bool writeAll(Stream* stream, const void* data, uint32_t count) {
  // A count of zero succeeds without touching the stream, so an empty array needs no data pointer.
  return count == 0 || FLR_Write(stream, data, count) == static_cast<int32_t>(count);
}

bool readAll(Stream* stream, void* data, uint32_t count) {
  return count == 0 || FLR_Read(stream, data, count) == static_cast<int32_t>(count);
}

// Checks type and length of a record to be written: 0 or TFL_ERR_VALUETYPE.
int checkWritable(TagValueType type, uint32_t length, const void* value, bool memory) {
  switch (type) {
    case TFL_NONE:
      return 0;
    case TFL_BYTE:
    case TFL_WORD:
    case TFL_DWORD:
    case TFL_LONG:
      return value ? 0 : TFL_ERR_VALUETYPE;
    case TFL_TEXT:
      // A length above 128 does not fit the type byte.
      if (length > kMaxText) return TFL_ERR_VALUETYPE;
      return (length == 0 || value) ? 0 : TFL_ERR_VALUETYPE;
    case TFL_BYTES:
      if (length > kMaxArray) return TFL_ERR_VALUETYPE;
      return (length == 0 || value) ? 0 : TFL_ERR_VALUETYPE;
    case TFL_WORDS:
    case TFL_DWORDS:
      // The memory writer has no branch for word and dword arrays, so they are refused there,
      // although TFL_ReadMemTag does decode them.
      if (memory) return TFL_ERR_VALUETYPE;
      // The length counts bytes, not elements, so it must be a multiple of 2 or 4: three dwords
      // are passed as 12.
      if (length > kMaxPackedArray || length % elementSize(type) != 0) return TFL_ERR_VALUETYPE;
      return (length == 0 || value) ? 0 : TFL_ERR_VALUETYPE;
    default:
      return TFL_ERR_VALUETYPE;
  }
}

// The type byte of a record: the negated length for texts.
uint8_t typeByteOf(TagValueType type, uint32_t length) {
  if (type == TFL_TEXT) return static_cast<uint8_t>(-static_cast<int32_t>(length));
  return static_cast<uint8_t>(type);
}

}  // namespace

extern "C" {

TARVEX_API int TFL_CheckFileId(const uint8_t* id, TaggedFileType* type) {
  if (!id || std::memcmp(id, kMagic, sizeof kMagic) != 0) return TFL_ERR_NOTTAGGED;
  const uint8_t letter = id[5];
  if (isReservedLetter(letter)) return TFL_ERR_NOTTAGGED;
  const auto known = typeOfLetter(letter);
  if (!known) {
    reportBadFileType(letter, __LINE__);
    return TFL_ERR_TYPE;
  }
  if (type) *type = *known;
  // On success the result is the version byte taken as a signed number, so callers cannot test for
  // 0 as success.
  return static_cast<int8_t>(id[6]);
}

TARVEX_API int TFL_ReadFileType(Stream* stream, TaggedFileType* type) {
  uint8_t id[TFL_ID_SIZE];
  if (!stream || !readAll(stream, id, sizeof id)) return TFL_ERR_SHORTREAD;
  return TFL_CheckFileId(id, type);
}

TARVEX_API int TFL_DetermineFileType(const FileSpec* spec, TaggedFileType* type,
                                     int32_t* version) {
  Stream* stream = nullptr;
  if (!spec || FLR_OpenFile(spec, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  const int result = TFL_ReadFileType(stream, type);
  FLR_Close(stream);
  // Receives whatever the read returned, an error code included; when the file cannot be opened it
  // is left untouched.
  if (version) *version = result;
  return result;
}

TARVEX_API int TFL_BuildFileId(uint8_t* id, TaggedFileType type, uint8_t version) {
  const auto letter = letterOfType(type);
  if (!letter) {
    reportBadFileType(type, __LINE__);
    return TFL_ERR_TYPE;
  }
  if (!id) return -1;
  std::memcpy(id, kMagic, sizeof kMagic);
  id[5] = static_cast<uint8_t>(*letter);
  id[6] = version;
  return 0;
}

TARVEX_API int TFL_WriteFileType(Stream* stream, TaggedFileType type, uint8_t version) {
  uint8_t id[TFL_ID_SIZE];
  // Any failure to build the id becomes -1 here, and nothing has been written by then.
  if (TFL_BuildFileId(id, type, version) != 0) return -1;
  if (!stream || !writeAll(stream, id, sizeof id)) return TFL_ERR_SHORTWRITE;
  return 0;
}

TARVEX_API int TFL_WriteTag(Stream* stream, uint8_t tagId, TagValueType type, uint32_t length,
                            const void* value) {
  if (checkWritable(type, length, value, false) != 0) {
    reportBadValueType(type, stream, __LINE__);
    return TFL_ERR_VALUETYPE;
  }
  if (!stream) return TFL_ERR_SHORTWRITE;
  uint8_t area[kRecordArea];
  area[0] = tagId;
  area[1] = typeByteOf(type, length);
  uint32_t size = 2;
  if (type == TFL_BYTES) {
    // Head and length, then the data in a second write.
    area[2] = static_cast<uint8_t>(length);
    area[3] = static_cast<uint8_t>(length >> 8);
    // Up to 65535 data bytes would not fit the record area, so they go straight from the caller's
    // memory. A length of 300 (0x012C) is stored as 2C 01.
    if (!writeAll(stream, area, 4) || !writeAll(stream, value, length)) {
      return TFL_ERR_SHORTWRITE;
    }
    return 0;
  }
  if (type == TFL_WORDS || type == TFL_DWORDS) {
    area[2] = static_cast<uint8_t>(length);
    area[3] = static_cast<uint8_t>(length >> 8);
    storeLittleEndian(std::span(area).subspan(4), value, length, elementSize(type));
    size = 4 + length;
  } else if (type == TFL_TEXT) {
    std::memcpy(area + 2, value, length);
    size = 2 + length;
  } else {
    const auto n = static_cast<uint32_t>(fixedValueSize(type));
    storeLittleEndian(std::span(area).subspan(2), value, n, elementSize(type));
    size = 2 + n;
  }
  // Head and value leave in one write, at most 1024 bytes for the largest packed array.
  return writeAll(stream, area, size) ? 0 : TFL_ERR_SHORTWRITE;
}

// Reads the head and leaves the stream at the first value byte, so the caller can pick a buffer
// and go on with TFL_ReadInfo or seek past the value. The outputs are set only on success.
TARVEX_API int TFL_ReadTagType(Stream* stream, uint8_t* tagId, TagValueType* type,
                               uint32_t* length) {
  uint8_t head[2];
  if (!stream || !readAll(stream, head, 2)) return TFL_ERR_SHORTREAD;
  TagValueType t;
  uint32_t n;
  if (!decodeTypeByte(head[1], &t, &n)) {
    reportBadValueType(static_cast<int8_t>(head[1]), stream, __LINE__);
    return TFL_ERR_VALUETYPE;
  }
  if (t == TFL_BYTES || t == TFL_WORDS || t == TFL_DWORDS) {
    uint8_t len[2];
    if (!readAll(stream, len, 2)) return TFL_ERR_SHORTREAD;
    n = static_cast<uint32_t>(len[0] | (len[1] << 8));
  }
  if (tagId) *tagId = head[0];
  if (type) *type = t;
  if (length) *length = n;
  return 0;
}

TARVEX_API int TFL_ReadTag(Stream* stream, uint8_t* tagId, TagValueType* type, uint32_t* length,
                           void* buffer, uint32_t bufferSize) {
  uint8_t id = 0;
  TagValueType t = TFL_NONE;
  uint32_t n = 0;
  const int head = TFL_ReadTagType(stream, &id, &t, &n);
  if (head != 0) return head;
  // Set before the value is read, so that after TFL_ERR_NOROOM the caller still learns the tag and
  // its full length.
  if (tagId) *tagId = id;
  if (type) *type = t;
  if (length) *length = n;
  if (t == TFL_NONE) return 0;

  auto* out = static_cast<uint8_t*>(buffer);
  // Without a buffer the value is skipped, and a value that is not empty then ends in
  // TFL_ERR_NOROOM.
  if (!out) bufferSize = 0;
  // Texts keep one byte of the buffer for their terminator.
  const uint32_t room = (t == TFL_TEXT) ? (bufferSize > 0 ? bufferSize - 1 : 0) : bufferSize;
  const uint32_t part = n < room ? n : room;
  if (!readAll(stream, out, part)) return TFL_ERR_SHORTREAD;
  // Skips what did not fit, so that the stream stands at the next record. A text of 10 in a buffer
  // of 8 delivers 7 characters and the terminator, seeks over 3 and returns TFL_ERR_NOROOM.
  if (part < n && FLR_Seek(stream, static_cast<int32_t>(n - part), FLR_SEEK_CUR) < 0) {
    return TFL_ERR_SHORTREAD;
  }
  if (t == TFL_TEXT) {
    if (bufferSize > 0) out[part] = 0;
  } else if (part > 0) {
    loadLittleEndian(out, part, elementSize(t));
  }
  return part < n ? TFL_ERR_NOROOM : 0;
}

// Reads all of a value or, when it does not fit, nothing, which leaves the stream where it was.
// The bytes arrive as stored: numbers are not converted to native order.
TARVEX_API int TFL_ReadInfo(Stream* stream, void* buffer, uint32_t bufferSize, uint32_t length,
                            int terminate) {
  if (length == 0) return TFL_ERR_NOROOM;
  // Counted in 64 bits so that the extra terminator byte cannot wrap the largest length to 0.
  const uint64_t needed = static_cast<uint64_t>(length) + (terminate ? 1 : 0);
  if (!buffer || needed > bufferSize) return TFL_ERR_NOROOM;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!stream || !readAll(stream, out, length)) return TFL_ERR_SHORTREAD;
  if (terminate) out[length] = 0;
  return 0;
}

// Appends a record at *pointer and moves pointer and remaining count along, so that calls can be
// chained. The head is stored and stepped over before the value's room is checked: after
// TFL_ERR_NOROOM both may stand 2 bytes further on, and a caller who wants to go back must keep
// its own copies.
TARVEX_API int TFL_WriteMemTag(uint8_t** pointer, uint32_t* left, uint8_t tagId,
                               TagValueType type, uint32_t length, const void* value) {
  if (!pointer || !*pointer || !left) return TFL_ERR_NOROOM;
  if (checkWritable(type, length, value, true) != 0) {
    reportBadValueType(type, nullptr, __LINE__);
    return TFL_ERR_VALUETYPE;
  }
  if (*left < 2) return TFL_ERR_NOROOM;
  uint8_t* p = *pointer;
  p[0] = tagId;
  p[1] = typeByteOf(type, length);
  *pointer += 2;
  *left -= 2;

  uint32_t size;
  if (type == TFL_TEXT) {
    size = length;
  } else if (type == TFL_BYTES) {
    // Two length bytes come before the data, so 300 bytes need 302 after the head.
    size = 2 + length;
  } else {
    size = static_cast<uint32_t>(fixedValueSize(type));
  }
  if (size > *left) return TFL_ERR_NOROOM;
  p = *pointer;
  if (type == TFL_BYTES) {
    p[0] = static_cast<uint8_t>(length);
    p[1] = static_cast<uint8_t>(length >> 8);
    if (length > 0) std::memcpy(p + 2, value, length);
  } else if (type == TFL_TEXT) {
    if (length > 0) std::memcpy(p, value, length);
  } else if (size > 0) {
    storeLittleEndian(std::span(p, size), value, size, elementSize(type));
  }
  *pointer += size;
  *left -= size;
  return 0;
}

// Takes one record from the block and steps past it. The value's length is not returned; on
// success it follows from how far the pointer moved, less 2 bytes of head, or 4 for the array
// types. On TFL_ERR_NOROOM the pointer may already be past the head.
TARVEX_API int TFL_ReadMemTag(const uint8_t** pointer, uint32_t* left, uint8_t* tagId,
                              TagValueType* type, void* buffer, uint32_t bufferSize) {
  if (!pointer || !*pointer || !left) return TFL_ERR_NOROOM;
  if (*left < 2) return TFL_ERR_NOROOM;
  const uint8_t* p = *pointer;
  TagValueType t;
  uint32_t n;
  if (!decodeTypeByte(p[1], &t, &n)) {
    reportBadValueType(static_cast<int8_t>(p[1]), nullptr, __LINE__);
    return TFL_ERR_VALUETYPE;
  }
  if (tagId) *tagId = p[0];
  if (type) *type = t;
  *pointer += 2;
  *left -= 2;
  if (t == TFL_BYTES || t == TFL_WORDS || t == TFL_DWORDS) {
    // The length field itself may be cut off at the end of the block, so it is checked before it
    // is read.
    if (*left < 2) return TFL_ERR_NOROOM;
    n = static_cast<uint32_t>((*pointer)[0] | ((*pointer)[1] << 8));
    *pointer += 2;
    *left -= 2;
  }
  if (t == TFL_NONE) return 0;
  const uint64_t needed = static_cast<uint64_t>(n) + (t == TFL_TEXT ? 1 : 0);
  // The value must fit the caller's buffer, with a terminator for texts, and also lie wholly
  // within the block. Unlike TFL_ReadTag, nothing is delivered in part.
  if (!buffer || needed > bufferSize || n > *left) return TFL_ERR_NOROOM;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, *pointer, n);
  if (t == TFL_TEXT) {
    out[n] = 0;
  } else {
    loadLittleEndian(out, n, elementSize(t));
  }
  *pointer += n;
  *left -= n;
  return 0;
}

}  // extern "C"
