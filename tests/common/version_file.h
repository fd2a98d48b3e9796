// Files that carry a version record, made by binutils' objcopy (an
// independent ELF writer): the record's bytes become the section
// ".tarvex.version" of a relocatable ELF file, padded with zero bytes to the
// size asked for.
#ifndef TARVEX_TESTS_COMMON_VERSION_FILE_H
#define TARVEX_TESTS_COMMON_VERSION_FILE_H

#include <cstdint>
#include <string>

#include "tarvex_test.h"

namespace tarvex::test {

// The fixed version record of the version a.b.c.d, little-endian words.
inline std::string versionRecord(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t signature = 0xFEEF04BDu) {
  const uint32_t words[13] = {signature, 0x10000u, uint32_t{a} << 16 | b, uint32_t{c} << 16 | d,
                              uint32_t{a} << 16 | b, uint32_t{c} << 16 | d, 0x3F, 0, 0x40004, 2, 0, 0, 0};
  std::string out;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(w >> (8 * k)));
  return out;
}

// Makes path an ELF file whose version section holds record, at least size
// bytes long; false when objcopy failed.
inline bool makeVersionFile(const std::string& path, const std::string& record, size_t size = 0) {
  const std::string raw = path + ".record";
  if (!writeFile(raw, record)) return false;
  const ToolResult r = runTool({"/usr/bin/objcopy", "-I", "binary", "-O", "elf64-x86-64", "--rename-section",
                                ".data=.tarvex.version,alloc,load,readonly,data,contents", raw, path});
  std::remove(raw.c_str());
  if (r.status != 0) return false;
  std::string bytes = readFile(path);
  if (bytes.size() < size) {
    bytes.resize(size, '\0');
    return writeFile(path, bytes);
  }
  return true;
}

}  // namespace tarvex::test

#endif
