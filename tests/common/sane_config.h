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

// The test back end's page: without its own settings it starts at a
// resolution that scans 1 x 1 pixels. A small grey grid page of 157 x 196
// pixels (50 dpi, 80 x 100 mm), the same as the build tree's folder holds.
inline const char* kSaneTestConf =
    "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Grid\"\n"
    "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";

// Points SANE at the private folder and lists the back ends (one a line).
inline void useSaneDevices(const std::string& dllConf = "test\n") {
  TempDir& dir = saneConfigDir();
  std::ofstream(dir / "dll.conf", std::ios::trunc) << dllConf;
  std::ofstream(dir / "test.conf", std::ios::trunc) << kSaneTestConf;
  setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
  plat_RestartSane();
}

}  // namespace tarvex::test

#endif
