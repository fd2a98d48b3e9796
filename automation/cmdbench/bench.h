/* cmdbench, the sample client that drives the running main program over
 * DDE: the parts its window, its menu commands and its tests share. The
 * program and its tests link these sources; they need the platform layer
 * only. The log and advise lists are kept as lines here, so that commands
 * run the same with or without a window. */
#ifndef TARVEX_CMDBENCH_BENCH_H
#define TARVEX_CMDBENCH_BENCH_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tarvexplat.h"

namespace cmdbench {

// A reply is read up to this many bytes; each field keeps this many
// characters (its 120-byte slot with the terminator).
inline constexpr size_t kMaxReply = 2000;
inline constexpr size_t kMaxField = 119;

// The split between the two lists: where it starts and its bounds.
inline constexpr double kStartRatio = 0.6;
inline constexpr double kMinRatio = 0.05;
inline constexpr double kMaxRatio = 0.95;

struct Bench {
  DWORD instance = 0;
  HSZ service = nullptr;
  HSZ topic = nullptr;
  std::vector<std::string> log;     // the left list
  std::vector<std::string> advise;  // the right list
  double ratio = kStartRatio;
  // The advise loops' own conversations, null while a loop is not running:
  // hotspot activation, placement, highlight and API use.
  HCONV adviseLoops[4] = {};
  // The test cases' initialisation file, and the counter behind their
  // temporary names and titles (it lives as long as the program).
  std::string iniFile = "./cmdbench.ini";
  unsigned counter = 0;
};

// Splits a reply of length bytes (cut at kMaxReply and at a terminator) at
// commas into at most n fields; the last keeps the rest of the text,
// commas included; each field is cut to kMaxField characters. Answers the
// number of fields.
size_t splitReply(const char* text, size_t length, std::vector<std::string>& fields, size_t n);
// The same for a reply's data handle, which it frees; 0 for no handle (a
// handle of 1 is a transaction that returned no data).
size_t splitReplyHandle(HDDEDATA data, std::vector<std::string>& fields, size_t n);
// The first 20 characters of a text as an integer, and as a real.
int number(const char* text);
double real(const char* text);
// The split after the splitter was let go at x of a client area width wide.
double ratioAt(int x, int width);

// Starts and ends the DDE client (strings "Tarvex" and "imaging").
bool start(Bench& bench);
void stop(Bench& bench);
// A conversation with the main program, or null after writing the two
// lines that say why.
HCONV connect(Bench& bench);
// What arrives on an advise loop, as the advise list shows it.
void adviseData(Bench& bench, HDDEDATA data);

// One line of a command script: a request item (the line began with "?",
// which is not kept) or an execute string.
struct ScriptLine {
  bool request = false;
  std::string text;
};
// The lines of a script; empty lines (and a line end's carriage return)
// are left out, as is anything past a NUL.
std::vector<ScriptLine> readScript(const std::string& content);
// Connects, waiting up to waitMs for the service (Sleep on the platform's
// clock between tries); null after the two connect lines.
HCONV connectWaiting(Bench& bench, DWORD waitMs);
// Sends each line on one conversation, writing each with its reply (a
// request) or its flags (an execute) into the log; stops at the first that
// is not done. 0 when every line was done, else 1.
int runScript(Bench& bench, const std::vector<ScriptLine>& lines, DWORD waitMs);

}  // namespace cmdbench

#endif
