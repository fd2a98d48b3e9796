/* File version records: the ".tarvex.version" section of an ELF file, found
 * through the section headers and decoded field by field. */
#include "tarvexplat/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include "base/tarvex_byteorder.h"

namespace {

// The search compares all 16 bytes, the zero included, so a longer name that merely starts with
// this text does not match.
constexpr char kSectionName[] = ".tarvex.version";  // with its zero: 16 bytes
constexpr uint32_t kNoBits = 8;                      // SHT_NOBITS: no bytes in the file
// Only what is kept for a block is capped; plat_FindVersionSection itself reports the section's
// full size.
constexpr uint64_t kMaxSection = 65536;              // bytes of the section a block keeps
constexpr uint32_t kMaxSections = 65280;             // below SHN_LORESERVE

// Whether [offset, offset + length) lies within the file.
bool within(uint64_t offset, uint64_t length, uint64_t fileSize) {
  // Subtracts instead of adding, so values taken from the file cannot wrap. In a 120-byte file,
  // offset 100 with a length near 2^64 is refused because only 20 bytes remain, while the sum
  // would wrap to a small number. The first test keeps the subtraction from going below zero.
  return offset <= fileSize && length <= fileSize - offset;
}

struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Where the section headers lie, taken from either ELF class, so that the search runs the same
// loop for both.
struct Layout {
  bool wide = false;  // ELF64
  uint64_t tableOffset = 0;
  uint16_t entrySize = 0;
  uint16_t count = 0;
  uint16_t namesIndex = 0;
};

// Reads one entry of the table, stepping by the file's own entry size but fetching just the
// leading bytes that hold the needed fields: 40 for ELF64, 24 for ELF32. The caller has already
// checked that the whole table fits in the file, so the position cannot wrap.
bool readHeader(PLAT_VERSION_READ read, void* context, uint64_t fileSize, const Layout& l, uint32_t index,
                SectionHeader& out) {
  const uint64_t at = l.tableOffset + uint64_t{index} * l.entrySize;
  const size_t need = l.wide ? 40 : 24;
  if (!within(at, need, fileSize)) return false;
  unsigned char b[40] = {};
  if (!read(context, at, b, need)) return false;
  out.name = tarvex::bo::getU32(b);
  out.type = tarvex::bo::getU32(b + 4);
  if (l.wide) {
    out.offset = tarvex::bo::getU64(b + 24);
    out.size = tarvex::bo::getU64(b + 32);
  } else {
    out.offset = tarvex::bo::getU32(b + 16);
    out.size = tarvex::bo::getU32(b + 20);
  }
  return true;
}

// Owns the descriptor and closes it at the end of the scope, which covers every early return in
// the functions below.
struct FileReader {
  int fd = -1;
  ~FileReader() {
    if (fd >= 0) close(fd);
  }
};

// The read callback for real files. It repeats pread until the full length has arrived, since one
// call may return less; an error or the end of the file gives FALSE, so a partial read is not
// taken for success.
BOOL readFile(void* context, uint64_t offset, void* out, size_t length) {
  const int fd = static_cast<FileReader*>(context)->fd;
  auto* p = static_cast<unsigned char*>(out);
  while (length > 0) {
    const ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
    if (n <= 0) return FALSE;
    p += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return TRUE;
}

// Opens a regular file by its name ('\' taken as a separator).
bool openFile(const char* fileName, FileReader& file, uint64_t& size) {
  if (fileName == nullptr || fileName[0] == '\0') return false;
  std::string path = fileName;
  std::replace(path.begin(), path.end(), '\\', '/');
  file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return false;
  struct stat st{};
  // A regular file is required because st_size then bounds every range check that follows. The
  // descriptor is already stored in file, so its destructor closes it on failure too.
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The version section of a named file: offset and the bytes a block keeps.
bool findInFile(const char* fileName, FileReader& file, uint64_t& offset, uint64_t& size) {
  uint64_t fileSize = 0;
  if (!openFile(fileName, file, fileSize)) return false;
  if (!plat_FindVersionSection(readFile, &file, fileSize, &offset, &size)) return false;
  size = std::min(size, kMaxSection);
  return true;
}

}  // namespace

extern "C" {

// Takes its bytes through a callback, so the file need not be on disk. The outputs are written
// only on success.
PLAT_API BOOL plat_FindVersionSection(PLAT_VERSION_READ read, void* context, uint64_t fileSize,
                                      uint64_t* offset, uint64_t* size) {
  if (read == nullptr || offset == nullptr || size == nullptr) return FALSE;
  unsigned char ident[64] = {};
  // 52 bytes is the whole ELF32 header and enough to learn the class; an ELF64 header is read
  // again below at its full 64.
  if (!within(0, 52, fileSize) || !read(context, 0, ident, 52)) return FALSE;
  if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return FALSE;
  if (ident[5] != 1) return FALSE;  // little-endian only
  Layout l;
  if (ident[4] == 2) {
    if (!within(0, 64, fileSize) || !read(context, 0, ident, 64)) return FALSE;
    l.wide = true;
    l.tableOffset = tarvex::bo::getU64(ident + 0x28);
    l.entrySize = tarvex::bo::getU16(ident + 0x3A);
    l.count = tarvex::bo::getU16(ident + 0x3C);
    l.namesIndex = tarvex::bo::getU16(ident + 0x3E);
    // Entries larger than the standard size are accepted, since the table is walked by entrySize;
    // smaller ones could not hold the fields.
    if (l.entrySize < 64) return FALSE;
  } else if (ident[4] == 1) {
    l.tableOffset = tarvex::bo::getU32(ident + 0x20);
    l.entrySize = tarvex::bo::getU16(ident + 0x2E);
    l.count = tarvex::bo::getU16(ident + 0x30);
    l.namesIndex = tarvex::bo::getU16(ident + 0x32);
    if (l.entrySize < 40) return FALSE;
  } else {
    return FALSE;
  }
  // The names table is itself one of the sections, so its index must be below the count.
  if (l.count == 0 || l.count > kMaxSections || l.namesIndex >= l.count) return FALSE;
  if (!within(l.tableOffset, uint64_t{l.count} * l.entrySize, fileSize)) return FALSE;
  SectionHeader names;
  if (!readHeader(read, context, fileSize, l, l.namesIndex, names) || names.type == kNoBits) return FALSE;
  if (!within(names.offset, names.size, fileSize)) return FALSE;
  for (uint32_t i = 0; i < l.count; ++i) {
    SectionHeader h;
    if (!readHeader(read, context, fileSize, l, i, h)) return FALSE;
    // The order matters: h.name must be below names.size before the unsigned subtraction. In a
    // 100-byte names table, a name at 84 leaves exactly 16 bytes and is read, while one at 85 is
    // skipped.
    if (h.type == kNoBits || h.name >= names.size || names.size - h.name < sizeof kSectionName) continue;
    char name[sizeof kSectionName] = {};
    if (!read(context, names.offset + h.name, name, sizeof name)) return FALSE;
    if (std::memcmp(name, kSectionName, sizeof name) != 0) continue;
    // The first section of this name decides: if it is empty or reaches past the file, the search
    // fails without trying later ones.
    if (h.size == 0 || !within(h.offset, h.size, fileSize)) return FALSE;
    *offset = h.offset;
    *size = h.size;
    return TRUE;
  }
  return FALSE;
}

// Leaves out untouched on failure, which GetFileVersionInfo relies on to keep its zeroed record.
PLAT_API BOOL plat_DecodeVersionRecord(const void* bytes, size_t size, VS_FIXEDFILEINFO* out) {
  if (bytes == nullptr || out == nullptr || size < 4 * VS_FIXEDFILEINFO_WORDS) return FALSE;
  const auto* p = static_cast<const unsigned char*>(bytes);
  DWORD w[VS_FIXEDFILEINFO_WORDS];
  for (int i = 0; i < VS_FIXEDFILEINFO_WORDS; ++i) w[i] = tarvex::bo::getU32(p + 4 * i);
  if (w[0] != VS_FFI_SIGNATURE) return FALSE;
  *out = VS_FIXEDFILEINFO{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
  return TRUE;
}

// The size counts the decoded record plus the raw section bytes, at most 65536 of them. It is not
// zero even when the section's contents are no valid record, as nothing is decoded here.
PLAT_API DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  FileReader file;
  uint64_t offset = 0;
  uint64_t size = 0;
  if (!findInFile(fileName, file, offset, size)) return 0;
  return static_cast<DWORD>(sizeof(VS_FIXEDFILEINFO) + size);
}

// Fills the block with the decoded record first and the raw section bytes after it. A smaller
// buffer gets fewer raw bytes: with a 52-byte record, a buffer of 152 keeps 100 bytes of a
// 300-byte section.
PLAT_API BOOL GetFileVersionInfo(const char* fileName, DWORD /*handle*/, DWORD size, void* data) {
  if (data == nullptr || size < sizeof(VS_FIXEDFILEINFO)) return FALSE;
  FileReader file;
  uint64_t offset = 0;
  uint64_t length = 0;
  if (!findInFile(fileName, file, offset, length)) return FALSE;
  auto* out = static_cast<unsigned char*>(data);
  // The check on size above keeps this subtraction from wrapping.
  const size_t keep = static_cast<size_t>(std::min<uint64_t>(length, size - sizeof(VS_FIXEDFILEINFO)));
  unsigned char* raw = out + sizeof(VS_FIXEDFILEINFO);
  if (!readFile(&file, offset, raw, keep)) return FALSE;
  VS_FIXEDFILEINFO record{};  // signature 0: the section held no valid record
  plat_DecodeVersionRecord(raw, keep, &record);
  // Copied as bytes, because the caller's buffer need not be aligned for the structure.
  std::memcpy(out, &record, sizeof record);
  return TRUE;
}

// Answers only the root query, a single backslash. The value points into the caller's block, so it
// lasts no longer than that block; on failure the outputs stay null and 0.
PLAT_API BOOL VerQueryValue(const void* block, const char* subBlock, void** value, UINT* length) {
  if (value != nullptr) *value = nullptr;
  if (length != nullptr) *length = 0;
  if (block == nullptr || subBlock == nullptr || std::strcmp(subBlock, "\\") != 0) return FALSE;
  VS_FIXEDFILEINFO record;
  std::memcpy(&record, block, sizeof record);
  if (record.dwSignature != VS_FFI_SIGNATURE) return FALSE;
  if (value != nullptr) *value = const_cast<void*>(block);
  if (length != nullptr) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

}  // extern "C"
