// Fuzz target for the sample client's reply splitter and script reader: the
// bytes are a reply of the main program (any length, any bytes), the first
// byte picking how many fields are asked for; every field must stay within
// its slot and the fields together within the reply. The same bytes are
// then read as a command script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t n = data[0] % 12;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> fields;
  const size_t got = cmdbench::splitReply(reply.c_str(), reply.size(), fields, n);
  if (got != fields.size() || got > n) abort();
  size_t total = 0;
  for (const std::string& f : fields) {
    if (f.size() > cmdbench::kMaxField) abort();
    total += f.size();
  }
  if (total > cmdbench::kMaxReply) abort();
  if (!fields.empty()) (void)cmdbench::number(fields[0].c_str()), (void)cmdbench::real(fields.back().c_str());
  for (const cmdbench::ScriptLine& line : cmdbench::readScript(reply))
    if (line.text.find('\n') != std::string::npos) abort();
  return 0;
}
