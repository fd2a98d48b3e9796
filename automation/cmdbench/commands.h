/* cmdbench's commands: each builds one bracketed command of the command
 * language, sends it on a conversation as an execute or a request, and
 * writes into the log list what it did and what came back. The menu table
 * maps each menu id to its help text and its command; a menu command runs
 * on a conversation of its own. */
#ifndef TARVEX_CMDBENCH_COMMANDS_H
#define TARVEX_CMDBENCH_COMMANDS_H

#include <string>
#include <vector>

#include "bench.h"

namespace cmdbench {

// Transactions: an execute is done when its flags are DDE_FACK; a request
// is done when a reply came and split into at least n fields.
bool execute(Bench& bench, HCONV conversation, const std::string& command);
bool request(Bench& bench, HCONV conversation, const std::string& item, std::vector<std::string>& fields, size_t n,
             DWORD timeoutMs = 120000);
// The active window (request "GETDOCWIN"), 0 when there is none; when asked
// to report, 0 writes "**No active window.".
int activeWindow(Bench& bench, HCONV conversation, bool report);
// The active edit layer of a window (0 the active one); 0 on any failure.
int activeEditLayer(Bench& bench, HCONV conversation, int window);
// A real as the commands write it: at most 5 significant digits, shortest
// form, a whole number keeping its decimal point ("1.").
std::string realText(double value);

// The menu: -1 for an id that has no command, else 1 done, 0 not done.
// Every command but Exit, About and Clear connects first (waiting up to
// waitMs for the service), runs, and disconnects.
int runMenu(Bench& bench, int id, DWORD waitMs = 0);
// The status bar's help text of a menu id; null for an unknown id.
const char* menuHelp(int id);

}  // namespace cmdbench

#endif
