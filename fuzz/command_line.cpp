// The main program's command line under hostile bytes: the "-g " and "-i "
// options are cut out as start-up cuts them, into buffers of the sizes the
// start-up uses and into a tiny one. What is left is the document part,
// which the cmdline target parses.
#include <stdint.h>
#include <string.h>

#include <string>

#include "tarvexmain.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr size_t kNameSize = 514;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, strnlen(line.c_str(), line.size()));
  char name[kNameSize];
  char tiny[4];
  std::string copy = line;
  img_CutOption(copy.data(), "-g ", tiny, sizeof tiny);
  img_CutOption(line.data(), "-g ", name, sizeof name);
  img_CutOption(line.data(), "-i ", name, sizeof name);
  return 0;
}
