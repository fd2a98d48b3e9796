// SANE's configuration for the tests: a private folder whose dll.conf names
// only the "test" back end, so that no scanner of the machine or the network
// is asked. SANE reads the folder's name once per process, so one folder
// serves every test of the process; a test that wants no device empties the
// list and puts it back. SANE stays started once started, so a new list
// restarts it to be read.
#ifndef TARVEX_TEST_SANE_CONFIG_H
#define TARVEX_TEST_SANE_CONFIG_H

#include <stdlib.h>

#include <fstream>
#include <string>

#include "tarvex_test.h"
#include "tarvexplat/twain.h"

namespace tarvex::test {

inline TempDir& saneConfigDir() {
  static TempDir dir("saneconf");  // removed when the process ends
  return dir;
}

// Points SANE at the private folder and lists the back ends (one a line).
inline void useSaneDevices(const std::string& dllConf = "test\n") {
  TempDir& dir = saneConfigDir();
  std::ofstream(dir / "dll.conf", std::ios::trunc) << dllConf;
  setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
  plat_RestartSane();
}

}  // namespace tarvex::test

#endif
