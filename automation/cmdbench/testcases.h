/* cmdbench's Test Cases menu: six scripted tests (load, save, merge, layer
 * display, tool setting, deskew) that chain commands on one conversation,
 * take their files from the initialisation file, work on temporary copies
 * and end with "..........SUCCESSFUL" or "..........FAILED". */
#ifndef TARVEX_CMDBENCH_TESTCASES_H
#define TARVEX_CMDBENCH_TESTCASES_H

#include <string>

#include "bench.h"

namespace cmdbench {

// The folder for temporary files: "TmpDir" of "System", else the system's,
// ending in a separator.
std::string tempFolder(const Bench& bench);
// A new temporary file "UT" + six base-36 digits of the counter + ".TMP",
// created exclusively (a name taken by another file is passed over); empty
// when none could be made.
std::string tempName(Bench& bench);
// A label followed by six base-36 digits of the same counter.
std::string uniqueTitle(Bench& bench, const char* label);
// The copy of file in the temporary folder under its name after its last
// separator ('/', '\\' or ':'); its name even when the copy failed.
std::string tempCopy(const Bench& bench, const std::string& file);
// Writes "Sleeping for N seconds..." and waits that long on the clock.
void sleepSeconds(Bench& bench, int seconds);

// The tests by menu id: 205 load, 201 save, 204 merge, 202 display, 203
// tool setting, 206 deskew. Each answers whether it succeeded.
bool loadTest(Bench& b, HCONV c);
bool saveTest(Bench& b, HCONV c);
bool mergeTest(Bench& b, HCONV c);
bool displayTest(Bench& b, HCONV c);
bool toolTest(Bench& b, HCONV c);
bool deskewTest(Bench& b, HCONV c);

}  // namespace cmdbench

#endif
