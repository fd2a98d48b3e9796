// An initialisation file written by Python's configparser, the independent
// writer the tests compare the system's profile reading and configuration
// compiling against: "section|key|value" entries, keys kept as written, no
// interpolation.
#ifndef TARVEX_TESTS_COMMON_CONFIGPARSER_INI_H
#define TARVEX_TESTS_COMMON_CONFIGPARSER_INI_H

#include <string>
#include <vector>

#include "tarvex_test.h"

namespace tarvex::test {

// False when Python did not write the file.
inline bool writeWithConfigparser(const std::string& file, const std::vector<std::string>& entries) {
  static constexpr const char* kPy =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "for a in sys.argv[2:]:\n"
      "  s,k,v=a.split('|',2)\n"
      "  if not c.has_section(s): c.add_section(s)\n"
      "  c[s][k]=v\n"
      "with open(sys.argv[1],'w') as f: c.write(f)\n";
  std::vector<std::string> argv{kPython, "-c", kPy, file};
  argv.insert(argv.end(), entries.begin(), entries.end());
  return runTool(argv).status == 0;
}

}  // namespace tarvex::test

#endif
