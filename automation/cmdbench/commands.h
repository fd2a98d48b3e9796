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

// The routines the tests chain, as the menu commands use them. A window of
// 0 is the active one (reported when there is none); each answers whether
// it was done and writes its lines into the log. Where a routine reads an
// answer, the optional out argument receives it.
bool numberOfWindows(Bench& b, HCONV c, int* count = nullptr);
bool numberOfLayers(Bench& b, HCONV c, int w, int* count = nullptr);
bool activeLayer(Bench& b, HCONV c, int w, bool edit, int* id = nullptr);
bool displayLayer(Bench& b, HCONV c, int w, int layer, int* shown = nullptr);
bool title(Bench& b, HCONV c, int w, bool document);
bool tool(Bench& b, HCONV c, int w, int* active = nullptr);
bool layerIds(Bench& b, HCONV c, int w, int max, std::vector<int>& ids);
bool merge(Bench& b, HCONV c, int w, int flags, int* window = nullptr);
bool arrange(Bench& b, HCONV c, int mode);
bool closeAll(Bench& b, HCONV c, int save);
bool closeWindow(Bench& b, HCONV c, int w, int save);
bool setTool(Bench& b, HCONV c, int w, int code);
bool setZoom(Bench& b, HCONV c, int w, int mode, double scale, int x, int y);
bool deskew(Bench& b, HCONV c, int w, double angle);
bool showStatusDialogs(Bench& b, HCONV c, int flag);
bool setFocus(Bench& b, HCONV c);
bool setScrollStep(Bench& b, HCONV c, int w, double step);
bool setScrollView(Bench& b, HCONV c, int w, int mode);
bool setActiveLayer(Bench& b, HCONV c, int w, int layer, int activate);
bool setDisplayLayer(Bench& b, HCONV c, int w, int layer, int display);
bool setDocumentTitle(Bench& b, HCONV c, int w, const std::string& text);
bool setWindowTitle(Bench& b, HCONV c, int w, const std::string& text);
// Those that need a file name send nothing without one (not done).
bool saveDocument(Bench& b, HCONV c, int w, int saveAs, const std::string& file, const std::string& text,
                  int overwrite);
bool saveLayer(Bench& b, HCONV c, int w, int layer, int saveAs, const std::string& file, const std::string& text,
               int overwrite, int p7, int rotation);
bool exportLayer(Bench& b, HCONV c, int w, int layer, int saveAs, const std::string& file, const std::string& text,
                 int overwrite);
bool openWindow(Bench& b, HCONV c, int location, int type, const std::string& file, const std::string& text, int p5,
                int p6, int p7, int* window = nullptr);
bool createWindow(Bench& b, HCONV c, const std::string& text, int* window = nullptr);
bool newDocument(Bench& b, HCONV c, const std::string& text, const std::string& file, int* window = nullptr);
bool newLayer(Bench& b, HCONV c, int w, int kind, int* layer = nullptr);
bool importLayer(Bench& b, HCONV c, int w, const std::string& file, const std::string& text, int type,
                 int* layer = nullptr);
bool deskewLimits(Bench& b, HCONV c, int w, int layer, double* limit = nullptr);

// The menu: -1 for an id that has no command, else 1 done, 0 not done.
// Every command but Exit, About and Clear connects first (waiting up to
// waitMs for the service), runs, and disconnects.
int runMenu(Bench& bench, int id, DWORD waitMs = 0);
// The status bar's help text of a menu id; null for an unknown id.
const char* menuHelp(int id);

}  // namespace cmdbench

#endif
