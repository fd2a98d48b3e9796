/* cmdbench's commands and its menu table: queries, window and layer
 * commands, image commands and the start-up script, each sent on the
 * conversation its menu command opened and described in the log list. */
#include "commands.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "testcases.h"

namespace cmdbench {

namespace {

constexpr DWORD kTimeoutMs = 120000;
// activeWindow and activeWindowQuery wait this long at most. Both read a missing reply as no
// active window, so this bounds how long that answer can take.
constexpr DWORD kActiveTimeoutMs = 3000;
// layerIds asks for one field more than this, since the reply starts with the count.
constexpr int kMaxLayers = 20;
// The count, the current position and three fields for each of kMaxFormats formats: 2 + 3 * 50 =
// 152. Change the two together.
constexpr size_t kMaxFormatFields = 152;
constexpr int kMaxFormats = 50;
constexpr const char* kFailed = "*Error - call failed.";

// Declared apart from its definition because GCC does not take the attribute on a definition; it
// lets the compiler check the arguments against literal patterns.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // vsnprintf cuts the result at 1023 characters and terminates it. Commands with file names and
  // titles are built here too, so the bound holds for the whole command text.
  char text[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// A request's reply split into at most n fields: how many, 0 for none.
size_t ask(Bench& bench, HCONV conversation, const std::string& item, std::vector<std::string>& fields, size_t n,
           DWORD timeoutMs) {
  // Cleared here as well as in the splitter, because the return for a name that could not be
  // created comes before the splitter runs.
  fields.clear();
  HSZ name = DdeCreateStringHandle(bench.instance, item.c_str(), CP_WINANSI);
  if (name == nullptr) return 0;
  DWORD flags = 0;
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, name, CF_TEXT, XTYP_REQUEST, timeoutMs, &flags);
  // The name is ours to free, answered or not; the transaction has finished by now because it was
  // given a timeout and so ran synchronously. The reply's handle is freed by splitReplyHandle,
  // which also turns a null reply into 0 fields.
  DdeFreeStringHandle(bench.instance, name);
  return splitReplyHandle(data, fields, n);
}

void log(Bench& bench, std::string line) { bench.log.push_back(std::move(line)); }

// A command's result: not done writes the failure line last.
bool finish(Bench& bench, bool done) {
  // done comes back unchanged, so a caller can report and return in one step. Lines the command
  // wrote earlier stay in the log above the failure line.
  if (!done) log(bench, kFailed);
  return done;
}

// Window argument 0 means the active window; false (reported) when there
// is none.
bool resolve(Bench& bench, HCONV c, int& window) {
  // window is the caller's own copy, so the id found here goes into both the log lines and the
  // command that follow. An id other than 0 is taken as it is, without asking whether such a
  // window is open. On failure activeWindow has written its own line, so callers return false
  // without going through finish.
  if (window == 0) window = activeWindow(bench, c, true);
  return window != 0;
}

const char* yesNo(int v) { return v != 0 ? "Yes." : "No."; }

// The codes have gaps: 20, 21 and 24 to 27 have no name here. Null for those, and for 0, leaves
// the wording to the caller, which treats 0 as no tool before it asks.
const char* toolName(int tool) {
  static const struct {
    int code;
    const char* name;
  } kTools[] = {{1, "CUT"},         {2, "COPY"},      {3, "PASTE"},   {4, "LINE"},        {5, "BOX"},
                {6, "CIRCLE"},      {7, "ELLIPSE"},   {8, "ARROW"},   {9, "SKETCH"},      {10, "POLYLINE"},
                {11, "POLYGON"},    {12, "TEXT"},     {13, "ANNOTATION"}, {14, "DIMENSION"}, {15, "SYMBOL"},
                {16, "HOTSPOT"},    {17, "RUBOUT"},   {18, "ERASER"}, {19, "SELECT"},     {22, "MOVERESIZE"},
                {23, "ROTATE"},     {28, "CHANGETEXT"}, {29, "ARC"}};
  for (const auto& t : kTools)
    if (t.code == tool) return t.name;
  return nullptr;
}

// Bit 0 goes with the first label, so status 0xa (bits 1 and 3) gives "   -->MODIFIED NEW ".
// Status 0 leaves the bare arrow, and bits from 7 up add nothing; they can be seen only in the
// hexadecimal value the callers log first.
std::string bitLabels(unsigned status) {
  static const char* const kLabels[] = {"CLEAN ", "MODIFIED ", "DELETED ", "NEW ", "DBI_MOD ", "DBI_NEW ", "DBI_OPEN "};
  std::string line = "   -->";
  for (unsigned bit = 0; bit < 7; ++bit)
    if ((status & (1u << bit)) != 0) line += kLabels[bit];
  return line;
}

}  // namespace

// ---- requests ----

bool numberOfWindows(Bench& b, HCONV c, int* count) {
  std::vector<std::string> f;
  // request succeeds only when all the fields asked for arrived, so f[0] exists from here on. The
  // other queries lean on the same rule.
  if (!request(b, c, "[GETNUMBERDOCWINS]", f, 1)) return finish(b, false);
  // count may be null; the menu passes no place for it and wants only the log line. The optional
  // results of the other commands work the same way.
  if (count != nullptr) *count = number(f[0].c_str());
  log(b, format("Number of docWins is %d.", number(f[0].c_str())));
  return true;
}

bool activeWindowQuery(Bench& b, HCONV c) {
  std::vector<std::string> f;
  // A missing reply is an answer here, not a failure: it is logged and counts as done, so the
  // failure line is not written.
  if (!request(b, c, "GETDOCWIN", f, 1, kActiveTimeoutMs)) {
    log(b, "No active docWin.");
    return true;
  }
  log(b, format("Active docWinID is %d.", number(f[0].c_str())));
  return true;
}

bool numberOfLayers(Bench& b, HCONV c, int w, int* count) {
  // w is passed by value, so resolving 0 to the active window does not reach the caller.
  if (!resolve(b, c, w)) return false;
  std::vector<std::string> f;
  if (!request(b, c, format("[GETNUMBERLAYERS(%d)]", w), f, 1)) return finish(b, false);
  if (count != nullptr) *count = number(f[0].c_str());
  log(b, format("DocWinID %d has %d layers.", w, number(f[0].c_str())));
  return true;
}

// One reply carries both ids, the raster layer first and the edit layer second: with "1030,1031",
// edit picks 1031 and otherwise 1030 is taken. Both fields are asked for in either case, so a
// reply with one field is a failure.
bool activeLayer(Bench& b, HCONV c, int w, bool edit, int* id) {
  if (!resolve(b, c, w)) return false;
  std::vector<std::string> f;
  if (!request(b, c, format("[GETACTIVELAYER(%d)]", w), f, 2)) return finish(b, false);
  const int layer = number(f[edit ? 1 : 0].c_str());
  if (id != nullptr) *id = layer;
  const char* kind = edit ? "edit" : "raster";
  // Id 0 means that no such layer is active. That is a valid answer: *id is set to 0 and the query
  // counts as done.
  if (layer == 0)
    log(b, format("No active %s layer for docWinID %d.", kind, w));
  else
    log(b, format("Active %s layerID is %d for docWinID %d.", kind, layer, w));
  return true;
}

bool documentDirty(Bench& b, HCONV c, int w) {
  if (!resolve(b, c, w)) return false;
  std::vector<std::string> f;
  if (!request(b, c, format("[GETDOCUMENTDIRTYSTATUS(%d)]", w), f, 1)) return finish(b, false);
  // Read as a signed number, then taken as bits for the %x output and for the label test.
  const unsigned status = static_cast<unsigned>(number(f[0].c_str()));
  log(b, format("docWinID %d has dirty status 0x%x.", w, status));
  log(b, bitLabels(status));
  return true;
}

// w is not resolved here: eachLayer passes a window it has already resolved, and calls this with
// exactly these four arguments. The same holds for layerFormat and layerTitle.
bool layerDirty(Bench& b, HCONV c, int w, int layer) {
  std::vector<std::string> f;
  if (!request(b, c, format("[GETLAYERDIRTYSTATUS(%d,%d)]", w, layer), f, 1)) return finish(b, false);
  const unsigned status = static_cast<unsigned>(number(f[0].c_str()));
  log(b, format("LayerID %d of docWin %d has status 0x%x.", layer, w, status));
  log(b, bitLabels(status));
  return true;
}

// The extra shown parameter keeps this from being handed to eachLayer directly, so the menu table
// wraps it in a lambda that leaves shown at its default.
bool displayLayer(Bench& b, HCONV c, int w, int layer, int* shown) {
  std::vector<std::string> f;
  if (!request(b, c, format("[GETDISPLAYLAYER(%d,%d)]", w, layer), f, 1)) return finish(b, false);
  if (shown != nullptr) *shown = number(f[0].c_str());
  // Both patterns take the layer first and the window second, so one argument list serves either.
  log(b, format(number(f[0].c_str()) != 0 ? "LayerID %d of docWin %d is displayed."
                                          : "LayerID %d of docWin %d is NOT displayed.",
                layer, w));
  return true;
}

bool layerFormat(Bench& b, HCONV c, int w, int layer) {
  std::vector<std::string> f;
  if (!request(b, c, format("[GETLAYERFORMAT(%d,%d)]", w, layer), f, 1)) return finish(b, false);
  static const char* const kKinds[] = {"an UNKNOWN layer", "an edit layer", "a raster layer", "a text layer"};
  const int kind = number(f[0].c_str());
  // The kind comes from the reply, so its range is checked before it is used as an index; 0 is a
  // known answer, "an UNKNOWN layer", and differs from a number outside the table.
  const char* what = kind >= 0 && kind <= 3 ? kKinds[kind] : "of an ???unrecognized??? type";
  log(b, format("LayerID %d of docWin %d is %s.", layer, w, what));
  return true;
}

bool layerTitle(Bench& b, HCONV c, int w, int layer) {
  std::vector<std::string> f;
  // Asking for a single field keeps a title with commas whole, since the last field takes the rest
  // of the text; it is still cut to kMaxField characters.
  if (!request(b, c, format("[GETLAYERTITLE(%d,%d)]", w, layer), f, 1)) return finish(b, false);
  log(b, format("LayerID %d of docWin %d has title \"%s\".", layer, w, f[0].c_str()));
  return true;
}

bool title(Bench& b, HCONV c, int w, bool document) {
  if (!resolve(b, c, w)) return false;
  std::vector<std::string> f;
  // Both patterns take just the window id, so the choice between document title and window title
  // is made once here and once for the log line.
  const char* item = document ? "[GETDOCUMENTTITLE(%d)]" : "[GETWINDOWTITLE(%d)]";
  if (!request(b, c, format(item, w), f, 1)) return finish(b, false);
  log(b, format(document ? "DocWinID %d has title \"%s\"." : "DocWinID %d has window title \"%s\".", w,
                f[0].c_str()));
  return true;
}

bool tool(Bench& b, HCONV c, int w, int* active) {
  if (!resolve(b, c, w)) return false;
  // Asked first because a tool needs an edit layer. Without one the reason is logged and the
  // answer is false, but the general failure line is not added and *active is left alone.
  if (activeEditLayer(b, c, w) == 0) {
    log(b, "No active edit layer. No tool could be active.");
    return false;
  }
  std::vector<std::string> f;
  if (!request(b, c, format("[GETTOOL(%d)]", w), f, 1)) return finish(b, false);
  const int code = number(f[0].c_str());
  if (active != nullptr) *active = code;
  // 0 is tested before toolName, which has no entry for it and would make it look unrecognized. An
  // unknown code is still stored in *active and counts as done.
  if (code == 0)
    log(b, format("No Active tool for docWinID %d.", w));
  else if (const char* name = toolName(code))
    log(b, format("Active tool is %s for docWinID %d.", name, w));
  else
    log(b, format("***Unrecognized tool for docWinID %d.", w));
  return true;
}

// The ids of a window's layers, at most max of them. A reply that names
// fewer ids than its count is not done.
bool layerIds(Bench& b, HCONV c, int w, int max, std::vector<int>& ids) {
  // ids is emptied first, so after a failure the caller does not find layers of an earlier call.
  ids.clear();
  std::vector<std::string> f;
  // ask is used instead of request because the number of ids is not known beforehand and fewer
  // than max + 1 fields are normal. With max = 20, a reply of "2,1030,1031" gives three fields.
  if (ask(b, c, format("[GETLAYERIDS(%d)]", w), f, static_cast<size_t>(max) + 1, kTimeoutMs) == 0)
    return finish(b, false);
  // A larger count is held to max. With 25 ids and max = 20, the last of the 21 fields holds the
  // 20th id followed by the rest, and number stops at its comma, so the 20th id is still read
  // right.
  const int count = std::clamp(number(f[0].c_str()), 0, max);
  // Tested before the loop, so each index up to count has a field. "3,1030,1031" names two ids for
  // a count of three and is refused whole; no partial list is given back.
  if (f.size() < static_cast<size_t>(count) + 1) return finish(b, false);
  for (int i = 1; i <= count; ++i) ids.push_back(number(f[static_cast<size_t>(i)].c_str()));
  return true;
}

bool formatList(Bench& b, HCONV c) {
  std::vector<std::string> f;
  // The reply is the count, the current position, then an extension, a description and an id for
  // each format. The number of formats varies, so ask is used and the fields are counted below.
  if (ask(b, c, "[GETLAYERFORMATLIST(2)]", f, kMaxFormatFields, kTimeoutMs) == 0) return finish(b, false);
  const size_t n = f.size();
  // The count is held by what arrived as well as by kMaxFormats: 9 fields give (9 - 2) / 3 = 2
  // whole formats, and the odd field at the end is left out. With fewer than 2 fields nothing is
  // listed.
  const int count = std::min({number(f[0].c_str()), kMaxFormats, n >= 2 ? static_cast<int>((n - 2) / 3) : 0});
  // -1 matches no position, so a reply without this field marks nothing.
  const int current = n >= 2 ? number(f[1].c_str()) : -1;
  bool marked = false;
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string ext = f[2 + 3 * static_cast<size_t>(i)].substr(0, 4);
    const std::string description = f[3 + 3 * static_cast<size_t>(i)].substr(0, 49);
    const int id = number(f[4 + 3 * static_cast<size_t>(i)].c_str());
    // current is a position in the list counted from 0, not a format id, so it is compared with i
    // and not with id.
    const bool mark = i == current;
    marked = marked || mark;
    log(b, format(mark ? " * %3.3d (%3.3s) -- %s" : "   %3.3d (%3.3s) -- %s", id, ext.c_str(), description.c_str()));
    ++listed;
  }
  // The list counts as done when the current format was among the lines. A full list of 50 also
  // passes, because the current one may lie beyond the cut. With 4 formats and current = 9, the
  // four lines are written and the failure line follows them.
  return finish(b, marked || listed == kMaxFormats);
}

bool merge(Bench& b, HCONV c, int w, int flags, int* window) {
  if (!resolve(b, c, w)) return false;
  log(b, format("Merge layers of docWinID %d.", w));
  // With flags 0 the loop below writes nothing, so this is the only line that tells how the merge
  // is done.
  if (flags == 0) log(b, "   -->merge using dialog box. ");
  static const char* const kBits[] = {"whole document", "displayed layers", "as displayed", "active raster",
                                      "active edit", "displayed raster layers", "displayed edit layers"};
  // One line for each set bit, lowest first: flags 3 writes "whole document" and "displayed
  // layers". The menu's merge sends 1. Bits from 7 up get no line but still go out in the command.
  for (unsigned bit = 0; bit < 7; ++bit)
    if ((static_cast<unsigned>(flags) & (1u << bit)) != 0) log(b, format("   -->merge %s.", kBits[bit]));
  std::vector<std::string> f;
  if (!request(b, c, format("[MERGE(%d,%d)]", w, flags), f, 1)) return finish(b, false);
  // The reply is the id of the window that holds the merged result, not that of the window merged;
  // the caller needs it to reach the new document.
  if (window != nullptr) *window = number(f[0].c_str());
  log(b, format("   -->new docWinID is %d.", number(f[0].c_str())));
  return true;
}

bool setActiveWindow(Bench& b, HCONV c, int w, int forward) {
  if (!resolve(b, c, w)) return false;
  log(b, "Set active docWinID.");
  log(b, format("   -->from docWinID %d.", w));
  log(b, format("   -->step forward = %s", yesNo(forward)));
  std::vector<std::string> f;
  if (!request(b, c, format("[SETDOCWIN(%d,%d)]", w, forward), f, 1)) return finish(b, false);
  // The reply only shows that the request was taken; the window now active is asked for
  // separately. That question is quiet, so if none answers the line shows 0 and no further message
  // is written.
  log(b, format("   -->active docWinID is %d.", activeWindow(b, c, false)));
  return true;
}

// ---- executes ----

bool send(Bench& b, HCONV c, const std::string& command) { return finish(b, execute(b, c, command)); }

// Commands that need some open window: without one they write why and
// count as done.
bool anyWindow(Bench& b, HCONV c, const char* none) {
  // Asked without a report, so the caller's own line is the only one in the log. Callers answer
  // false with return true, since having nothing to work on is not a failure.
  if (activeWindow(b, c, false) != 0) return true;
  log(b, none);
  return false;
}

// An unlisted mode is logged by its number and sent all the same; the menu uses only 1, 2, 5 and
// 10.
bool arrange(Bench& b, HCONV c, int mode) {
  if (!anyWindow(b, c, "No open windows. Nothing to arrange.")) return true;
  switch (mode) {
    case 1: log(b, "Arrange windows by tiling."); break;
    case 2: log(b, "Arrange windows by cascading."); break;
    case 5: log(b, "Arrange windows by horizontal strips."); break;
    case 10: log(b, "Arrange windows by vertical strips."); break;
    default: log(b, format("Arrange windows by %d.", mode)); break;
  }
  return send(b, c, format("[ARRANGEDOCWINS(%d)]", mode));
}

bool closeAll(Bench& b, HCONV c, int save) {
  // Checked with anyWindow, not resolve: no window is named in the command, and having none open
  // counts as done. closeWindow needs an id and so fails without a window.
  if (!anyWindow(b, c, "No open windows. Nothing to close.")) return true;
  log(b, save != 0 ? "Save and close all docWins" : "Close all docWins");
  return send(b, c, format("[CLOSEALLDOCWIN(%d)]", save));
}

bool closeWindow(Bench& b, HCONV c, int w, int save) {
  if (!resolve(b, c, w)) return false;
  log(b, format(save != 0 ? "Save and close docWinID %d." : "Close docWinID %d.", w));
  // w has been resolved by now, so the command carries the same id as the log line even if the
  // caller passed 0.
  return send(b, c, format("[CLOSEDOCWIN(%d,%d)]", w, save));
}

bool refresh(Bench& b, HCONV c, int w) {
  if (!resolve(b, c, w)) return false;
  log(b, format("Refresh docWinID %d.", w));
  return send(b, c, format("[REFRESH(%d)]", w));
}

bool print(Bench& b, HCONV c, int w, int p2, int from, int to, int p5, int p6) {
  if (!resolve(b, c, w)) return false;
  // The page range is the part that is logged; p2, p5 and p6 go into the command as given. The
  // menu passes 0 for both pages.
  log(b, format("Print docWinID %d from page %d to page %d.", w, from, to));
  return send(b, c, format("[PRINTDOCWIN(%d,%d,%d,%d,%d,%d,8)]", w, p2, from, to, p5, p6));
}

bool setTool(Bench& b, HCONV c, int w, int code) {
  if (!resolve(b, c, w)) return false;
  // The same test as in tool, made before anything is sent: without an edit layer the reason is
  // logged, no command leaves, and the answer is false without the general failure line.
  if (activeEditLayer(b, c, w) == 0) {
    log(b, "No active edit layer. Couldn't set any tool.");
    return false;
  }
  if (code == 0)
    log(b, format("Set no active tool for docWinID %d.", w));
  else if (const char* name = toolName(code))
    log(b, format("Set active tool to %s for docWinID %d.", name, w));
  else
    log(b, format("***Unrecognized tool set for docWinID %d.", w));
  // A code without a name is still sent, so the program decides whether it takes it; the log line
  // above only notes that the code is not known here.
  return send(b, c, format("[SETTOOL(%d,%d)]", w, code));
}

bool showWindow(Bench& b, HCONV c, int w, int command) {
  if (!resolve(b, c, w)) return false;
  // The command number only picks the wording; an unlisted one is noted as unrecognized and still
  // sent. Hiding is 0 and unhiding 8, while 1 restores the last size.
  switch (command) {
    case 0: log(b, format("Hide docWinID %d.", w)); break;
    case 1: log(b, format("Restore docWinID %d.", w)); break;
    case 2: log(b, format("Minimize docWinID %d.", w)); break;
    case 3: log(b, format("Maximize docWinID %d.", w)); break;
    case 8: log(b, format("Unhide docWinID %d.", w)); break;
    default: log(b, "***Unrecognized show command."); break;
  }
  return send(b, c, format("[SHOWDOCWIN(%d,%d)]", w, command));
}

bool setZoom(Bench& b, HCONV c, int w, int mode, double scale, int x, int y) {
  if (!resolve(b, c, w)) return false;
  // Indexed by mode; 0 and 7 have no wording and are null, which the test below treats like a mode
  // outside 0 to 8. Such a mode is logged as unrecognized but still sent.
  static const char* const kModes[] = {nullptr,           "Zoom in.",           "Zoom out.", "Zoom to fit.",
                                       "Zoom horizontal fit.", "Zoom vertical fit.", "Zoom to actual size.",
                                       nullptr,           "Zoom to 1:1."};
  // Written once and used for both the log and the command, so the two show the same digits. The
  // menu's scale of 0 goes out as "0.", with the point that realText adds.
  const std::string scaleText = realText(scale);
  log(b, format("Set zoom level for docWinID %d.", w));
  const char* line = mode >= 0 && mode <= 8 ? kModes[mode] : nullptr;
  log(b, line != nullptr ? std::string("   -->") + line : "   ***unrecognized zoom level.");
  log(b, "   -->scale factor = " + scaleText);
  log(b, format("   -->x position   = %d", x));
  log(b, format("   -->y position   = %d", y));
  return send(b, c, format("[SETZOOM(%d,%d,%s,%d,%d)]", w, mode, scaleText.c_str(), x, y));
}

bool despeckle(Bench& b, HCONV c, int w, int size) {
  // This only makes sure that some window is open. w is not resolved, so the menu's 0 goes into
  // the command as it is; deskew and crop do the same.
  if (!anyWindow(b, c, "No open document. Nothing to despeckle.")) return true;
  log(b, format("Despeckle Current DocWin %d speckles", size));
  return send(b, c, format("[DESPECKLE(%d,%d,%d)]", w, 0, size));
}

bool deskew(Bench& b, HCONV c, int w, double angle) {
  if (!anyWindow(b, c, "No open document. Nothing to deskew.")) return true;
  // One text for the log line and the command: 1.0 degree becomes "1." in both.
  const std::string a = realText(angle);
  log(b, "Deskew current doc win " + a + " degrees.");
  return send(b, c, format("[DESKEW(%d,%d,%s)]", w, 0, a.c_str()));
}

bool crop(Bench& b, HCONV c, int w, unsigned long x1, unsigned long y1, unsigned long x2, unsigned long y2) {
  if (!anyWindow(b, c, "No open document. Nothing to crop.")) return true;
  log(b, format("Crop DocWin:%d, Layer:%d at (%lu,%lu) -- (%lu,%lu)", w, 0, x1, y1, x2, y2));
  // The corners are whole numbers here but are sent as reals: the pattern adds ".0", so x1 = 50
  // goes out as 50.0.
  return send(b, c, format("[CROPLAYER(%d,%d,%d,0,0,%lu.0,%lu.0,%lu.0,%lu.0)]", w, 1, 1, x1, y1, x2, y2));
}

bool changeRaster(Bench& b, HCONV c, int x, int y) {
  // No window id is taken or sent; the check only keeps the command from going out when no window
  // is open.
  if (!anyWindow(b, c, "No open document. Cannot change Raster DPI.")) return true;
  log(b, format("Raster DPI change to %d x %d.", x, y));
  return send(b, c, format("[CHANGERASTER(0, 0, %d, %d, 0, 0, 0)]", x, y));
}

// Missing titles go as a single blank.
std::string textOrBlank(const std::string& text) { return text.empty() ? " " : text; }

const char* yesNoLine(int v) { return v != 0 ? "Yes." : "No."; }

// Nothing is logged on success, unlike the commands around it; a refusal still gives the failure
// line through send.
bool showStatusDialogs(Bench& b, HCONV c, int flag) { return send(b, c, format("[SETSHOWSTATUSDIALOGS(%d)]", flag)); }

bool setFocus(Bench& b, HCONV c) {
  log(b, "Set focus to program.");
  return send(b, c, "[SETFOCUS]");
}

bool setScrollStep(Bench& b, HCONV c, int w, double step) {
  if (!resolve(b, c, w)) return false;
  // realText keeps a decimal point in whole steps, so a step of 2 is sent as "2." and not as "2".
  const std::string text = realText(step);
  log(b, format("Set scroll step for docWinID %d.", w));
  log(b, "   -->step = " + text + ".");
  return send(b, c, format("[SETSCROLLSTEP(%d,%s)]", w, text.c_str()));
}

bool setScrollView(Bench& b, HCONV c, int w, int mode) {
  if (!resolve(b, c, w)) return false;
  // Indexed by the mode itself, so the null at 0 keeps the first wording at 1. The range test
  // below must follow the table: a new entry needs a higher upper bound, now 21.
  static const char* const kModes[] = {nullptr,
                                       "center.",
                                       "bottom left.",
                                       "bottom right.",
                                       "top left.",
                                       "top right.",
                                       "step up.",
                                       "step down.",
                                       "step right.",
                                       "step left.",
                                       "page up.",
                                       "page down.",
                                       "page left.",
                                       "page right.",
                                       "step left and down.",
                                       "step right and down.",
                                       "tep left and up.",
                                       "step right and up.",
                                       "page left and down.",
                                       "page right and down.",
                                       "page left and up.",
                                       "page right and up."};
  if (mode >= 1 && mode <= 21)
    log(b, format("Scroll docWinID %d %s", w, kModes[mode]));
  else
    log(b, format("***Unrecognized scrollmode for docWinID %d.", w));
  // A mode outside the table has been noted in the log but is still sent.
  return send(b, c, format("[SETSCROLLVIEW(%d,%d)]", w, mode));
}

bool setActiveLayer(Bench& b, HCONV c, int w, int layer, int activate) {
  if (!resolve(b, c, w)) return false;
  log(b, format("Set active layer of docWinID %d to layerID %d.", w, layer));
  log(b, std::string("   -->activate = ") + yesNoLine(activate));
  // The layer id goes out unchecked against the window's layers. The log lines come before the
  // sending, so they tell what was asked for; a refusal shows as the failure line after them.
  return send(b, c, format("[SETACTIVELAYER(%d,%d,%d)]", w, layer, activate));
}

bool setDisplayLayer(Bench& b, HCONV c, int w, int layer, int display) {
  if (!resolve(b, c, w)) return false;
  log(b, format("Set display status of layerID %d in docWinID %d.", layer, w));
  log(b, std::string("   -->display = ") + yesNoLine(display));
  return send(b, c, format("[SETDISPLAYLAYER(%d,%d,%d)]", w, layer, display));
}

bool setDocumentTitle(Bench& b, HCONV c, int w, const std::string& text) {
  if (!resolve(b, c, w)) return false;
  // The blank replaces an empty title before the log line and the command are made, so both show
  // what was really sent.
  const std::string t = textOrBlank(text);
  log(b, format("Set document title of docWinID %d.", w));
  log(b, "   -->title     = \"" + t + "\".");
  return send(b, c, format("[SETDOCUMENTTITLE(%d,\"%s\")]", w, t.c_str()));
}

bool setWindowTitle(Bench& b, HCONV c, int w, const std::string& text) {
  if (!resolve(b, c, w)) return false;
  const std::string t = textOrBlank(text);
  log(b, format("Set window title of docWinID %d.", w));
  log(b, "   -->title     = \"" + t + "\".");
  return send(b, c, format("[SETWINDOWTITLE(%d,\"%s\")]", w, t.c_str()));
}

namespace {

// The file name, title, overwrite and save-as lines of the save commands.
void saveLines(Bench& b, const std::string& file, const std::string& t, int overwrite, int saveAs) {
  // Callers pass the title after textOrBlank, so an empty one shows as a single blank. The labels
  // are padded so that the values line up.
  log(b, "   -->filename  = \"" + file + "\".");
  log(b, "   -->title     = \"" + t + "\".");
  log(b, std::string("   -->overwrite = ") + yesNoLine(overwrite));
  log(b, std::string("   -->save as   = ") + yesNoLine(saveAs));
}

}  // namespace

bool saveDocument(Bench& b, HCONV c, int w, int saveAs, const std::string& file, const std::string& text, int overwrite) {
  // Refused before the active window is asked for, so an empty file name costs no request and
  // leaves just the failure line.
  if (file.empty()) return finish(b, false);
  if (!resolve(b, c, w)) return false;
  const std::string t = textOrBlank(text);
  log(b, format("Save docWinID %d.", w));
  saveLines(b, file, t, overwrite, saveAs);
  // Save-as goes out as the second argument and overwrite as the last, while the log lists them
  // the other way round. The names stand in quotes as they are, without escaping.
  return send(b, c, format("[SAVE(%d,%d,\"%s\",\"%s\",%d)]", w, saveAs, file.c_str(), t.c_str(), overwrite));
}

bool saveLayer(Bench& b, HCONV c, int w, int layer, int saveAs, const std::string& file, const std::string& text,
               int overwrite, int p7, int rotation) {
  if (!resolve(b, c, w)) return false;
  const std::string t = textOrBlank(text);
  log(b, format("Save layerID %d of docWinID %d.", layer, w));
  saveLines(b, file, t, overwrite, saveAs);
  log(b, format("   -->rotation  = %d.", rotation));
  // Unlike saveDocument, this does not test the file name: an empty one is sent as an empty pair
  // of quotes. p7 goes out before the rotation and is not logged.
  return send(b, c, format("[SAVELAYER(%d,%d,%d,\"%s\",\"%s\",%d,%d,%d)]", w, layer, saveAs, file.c_str(), t.c_str(),
                           overwrite, p7, rotation));
}

bool exportLayer(Bench& b, HCONV c, int w, int layer, int saveAs, const std::string& file, const std::string& text,
                 int overwrite) {
  if (!resolve(b, c, w)) return false;
  const std::string t = textOrBlank(text);
  log(b, format("Export layerID %d of docWin %d.", layer, w));
  log(b, "   Layer Title = \"" + t + "\".");
  log(b, std::string("   SaveAs      = ") + yesNoLine(saveAs));
  // An empty file name is allowed here, and the file and overwrite lines are then left out of the
  // log. The command keeps its shape: both arguments are still sent, the name as empty quotes.
  if (!file.empty()) {
    log(b, "   Filename    = \"" + file + "\".");
    log(b, std::string("   Overwrite   = ") + yesNoLine(overwrite));
  }
  return send(b, c, format("[EXPORTLAYER(%d,%d,%d,\"%s\",\"%s\",%d,0,0)]", w, layer, saveAs, file.c_str(), t.c_str(),
                           overwrite));
}

// No window has to be open beforehand, so nothing is resolved. An empty file name is refused
// before anything is logged or sent, and the failure line is then the only trace.
bool openWindow(Bench& b, HCONV c, int location, int type, const std::string& file, const std::string& text, int p5, int p6,
          int p7, int* window) {
  if (file.empty()) return finish(b, false);
  const std::string t = textOrBlank(text);
  static const char* const kTypes[] = {"   -->open as non-text file.", "   -->open as an edit file.",
                                       "   -->open as a raster file.", "   -->open as a text file."};
  log(b, "Open file as new docWin.");
  log(b, format("   -->location is %d.", location));
  // type comes from the caller, so it is tested before it indexes kTypes; an unknown one is noted
  // and still sent.
  log(b, type >= 0 && type <= 3 ? kTypes[type] : "   ***unknown file type.");
  log(b, "   -->docWin title= \"" + t + "\".");
  log(b, "   -->file name   = \"" + file + "\".");
  std::vector<std::string> f;
  if (!request(b, c, format("[OPENDOCWIN(%d,%d,\"%s\",\"%s\",%d,%d,%d)]", location, type, file.c_str(), t.c_str(), p5,
                            p6, p7),
               f, 2))
    return finish(b, false);
  // The new window's id is the second field; the first is not used. Two fields are asked for, so a
  // reply with just one is a failure and *window is left as it was.
  const int id = number(f[1].c_str());
  if (window != nullptr) *window = id;
  log(b, format("   -->docWinID is %d.", id));
  return true;
}

bool createWindow(Bench& b, HCONV c, const std::string& text, int* window) {
  const std::string t = textOrBlank(text);
  log(b, "Create docWin with title \"" + t + "\".");
  std::vector<std::string> f;
  // This reply has the id as its first field, where openWindow and newDocument read theirs from
  // the second.
  if (!request(b, c, format("[CREATEDOCWIN (\"%s\")]", t.c_str()), f, 1)) return finish(b, false);
  const int id = number(f[0].c_str());
  if (window != nullptr) *window = id;
  log(b, format("   Created docWinID %d.", id));
  return true;
}

bool newDocument(Bench& b, HCONV c, const std::string& text, const std::string& file, int* window) {
  const std::string t = textOrBlank(text);
  log(b, "Create new document.");
  log(b, "   -->filename = \"" + file + "\".");
  log(b, "   -->title    = \"" + t + "\".");
  std::vector<std::string> f;
  // The title goes out before the file name, although the log shows the file name first. An empty
  // file name is accepted and sent as empty quotes; only the title gets a blank in its place.
  if (!request(b, c, format("[NEWDOCUMENT(\"%s\",\"%s\")]", t.c_str(), file.c_str()), f, 2)) return finish(b, false);
  const int id = number(f[1].c_str());
  if (window != nullptr) *window = id;
  log(b, format("   -->docWinID is %d.", id));
  return true;
}

bool newLayer(Bench& b, HCONV c, int w, int kind, int* layer) {
  if (!resolve(b, c, w)) return false;
  // Kinds start at 1, so entry 0 is null and the test below begins at 1. A kind outside 1 to 5 is
  // noted in the log and still sent.
  static const char* const kKinds[] = {nullptr,           "   -->Redline layer.",    "   -->Edit layer.",
                                       "   -->Full edit layer.", "   -->Annotation layer.", "   -->Hotspot layer."};
  log(b, format("Create new layer for docWinID %d.", w));
  log(b, kind >= 1 && kind <= 5 ? kKinds[kind] : "   ***unknown layer type.");
  std::vector<std::string> f;
  if (!request(b, c, format("[NEWLAYER(%d,%d)]", w, kind), f, 1)) return finish(b, false);
  // The id of the new layer, which setActiveLayer, setDisplayLayer and the save commands can then
  // be given. *layer is written only when the request succeeded.
  const int id = number(f[0].c_str());
  if (layer != nullptr) *layer = id;
  log(b, format("   -->layerID is %d.", id));
  return true;
}

bool importLayer(Bench& b, HCONV c, int w, const std::string& file, const std::string& text, int type, int* layer) {
  // The file name is tested before the window, so with both missing the failure line is written
  // and no request for the active window goes out.
  if (file.empty()) return finish(b, false);
  if (!resolve(b, c, w)) return false;
  const std::string t = textOrBlank(text);
  static const char* const kTypes[] = {"   -->import as non-text layer.", "   -->import as an edit layer.",
                                       "   -->import as a raster layer.", "   -->import as a text layer."};
  log(b, format("Import layer into docWinID %d.", w));
  log(b, "   -->filename    = \"" + file + "\".");
  log(b, "   -->layer title = \"" + t + "\".");
  log(b, type >= 0 && type <= 3 ? kTypes[type] : "   ***unknown layer type.");
  std::vector<std::string> f;
  if (!request(b, c, format("[IMPORTLAYER(%d,\"%s\",\"%s\",%d)]", w, file.c_str(), t.c_str(), type), f, 1))
    return finish(b, false);
  const int id = number(f[0].c_str());
  if (layer != nullptr) *layer = id;
  log(b, format("   -->layerID is %d.", id));
  return true;
}

bool deskewLimits(Bench& b, HCONV c, int w, int layer, double* limit) {
  if (!resolve(b, c, w)) return false;
  std::vector<std::string> f;
  if (!request(b, c, format("[GETDESKEWLIMITS(%d,%d)]", w, layer), f, 1)) return finish(b, false);
  // The caller gets the limit as a number, read from the first 20 characters, while the log shows
  // the field's text just as it came.
  if (limit != nullptr) *limit = real(f[0].c_str());
  log(b, format("Deskew Limit for Active Raster layer is %s for docWinID %x.", f[0].c_str(), w));
  return true;
}

// The layers of the active window, and a command for each of them.
template <typename Each>
bool eachLayer(Bench& b, HCONV c, Each each) {
  // 0 makes resolve ask for the active window. It is asked once, so all the calls below work on
  // the same window even if another becomes active meanwhile.
  int w = 0;
  if (!resolve(b, c, w)) return false;
  std::vector<int> ids;
  // At most the first kMaxLayers layers are visited; layerIds has already written the failure line
  // if the list did not arrive.
  if (!layerIds(b, c, w, kMaxLayers, ids)) return false;
  if (ids.empty()) {
    log(b, "**No layers in active document.");
    return true;
  }
  bool done = true;
  // each stands before done in the &&, so a layer that fails does not keep the later ones from
  // being handled. After ids 1, 2, 3 with a failure at 2, all three are in the log and the result
  // is false.
  for (int id : ids) done = each(b, c, w, id) && done;
  return done;
}

bool listLayerIds(Bench& b, HCONV c) {
  int w = 0;
  if (!resolve(b, c, w)) return false;
  std::vector<int> ids;
  if (!layerIds(b, c, w, kMaxLayers, ids)) return false;
  if (ids.empty()) {
    log(b, "**No layers in active document.");
    return true;
  }
  log(b, "Layer IDs in active document.");
  // Positions are counted from 1 for the reader, while ids is indexed from 0.
  for (size_t i = 0; i < ids.size(); ++i) log(b, format("   Position %zu --> layerID %d.", i + 1, ids[i]));
  return true;
}

bool startUp(Bench& b, HCONV c) {
  static const char* const kFiles[][2] = {{"16cx.tif", "16cx (TIF)"},       {"256cx.tif", "256cx (TIF)"},
                                          {"16mcx.tif", "16mcx (TIF)"},     {"edit16.clf", "edit16 (CLF)"},
                                          {"edit256.clf", "edit256 (CLF)"}, {"edit16m.clf", "edit16m (CLF)"}};
  // These go through execute, not send, so a refused file writes no failure line and the next one
  // is still tried. The result is true however many opened.
  for (const auto& file : kFiles)
    execute(b, c, format("[OPENDOCWIN(0, 0, \"C:\\TARVEX\\OTHER\\PICTUREZ\\%s\", \"%s\", 10, 0, 0)]", file[0], file[1]));
  execute(b, c, "[ARRANGEDOCWINS(1)]");
  // The window id 5 and the layer id 1030 are fixed, not taken from any reply. The files must be
  // opened first, since these commands name what the opening is expected to have made.
  execute(b, c, "[SETDOCWIN(5, 0)]");
  execute(b, c, "[SETACTIVELAYER(5, 1030, 1)]");
  return true;
}

namespace {

// ---- advise loops ----

struct AdviseItem {
  // The item name is what the advise transactions send, so it has to match the program's name for
  // it letter for letter; the other two lines are only for the log.
  const char* item;
  const char* startLine;
  const char* stopLine;
};
// The order is that of Bench::adviseLoops, and adviseMenu gives one index for both. The menu's
// order differs, so entries cannot be moved without changing kLoopOf.
const AdviseItem kAdviseItems[] = {
    {"NotifyTV -- HotSpotActivated", "Notify of HotSpot Activation.", "Stop Notification of HotSpot Activation."},
    {"NotifyTV -- HotSpotPlaced", "Notify of HotSpot Placement.", "Stop Notification of HotSpot Placement."},
    {"NotifyTV -- HotSpotHighlighted", "Notify of HotSpot Highlight.", "Stop Notification of HotSpot Highlight."},
    {"NotifyTV -- API In Use", "Notify of API Use.", "Stop Notification of API Use."},
};

// Menu ids 500 to 507: start and stop of activation, API use, placement
// and highlight, as the loops' index and whether to start.
struct AdviseMenu {
  int loop;
  bool start;
};
AdviseMenu adviseMenu(int id) {
  // Two ids share a loop, the even one to start it and the odd one to stop it. Id 504 gives (504 -
  // 500) / 2 = 2, so loop 1, placement, to start; id 503 gives index 1, so loop 3, API use, to
  // stop. The caller makes sure that id is within 500 to 507.
  static const int kLoopOf[] = {0, 3, 1, 2};  // 500/501, 502/503, 504/505, 506/507
  return {kLoopOf[(id - 500) / 2], (id - 500) % 2 == 0};
}

bool adviseTransaction(Bench& b, HCONV c, const char* item, UINT type) {
  HSZ name = DdeCreateStringHandle(b.instance, item, CP_WINANSI);
  if (name == nullptr) return false;
  DWORD flags = 0;
  // type is XTYP_ADVSTART or XTYP_ADVSTOP, and the same item name is used for both so that the
  // stop finds its loop. Started without XTYPF_NODATA, the loop sends the data with each notice,
  // and it arrives in the XTYP_ADVDATA callback.
  HDDEDATA ok = DdeClientTransaction(nullptr, 0, c, name, CF_TEXT, type, kTimeoutMs, &flags);
  DdeFreeStringHandle(b.instance, name);
  return ok != nullptr;
}

// A start whose loop runs and a stop whose loop does not do nothing.
int advise(Bench& b, int id, DWORD waitMs) {
  const AdviseMenu m = adviseMenu(id);
  const AdviseItem& item = kAdviseItems[m.loop];
  // A reference into the Bench: setting it below is what records the loop as running or stopped.
  HCONV& loop = b.adviseLoops[m.loop];
  if (m.start) {
    if (loop != nullptr) return 1;
    // Connected first: without the main program only the connect lines.
    HCONV c = waitMs != 0 ? connectWaiting(b, waitMs) : connect(b);
    if (c == nullptr) return 0;
    log(b, item.startLine);
    if (!adviseTransaction(b, c, item.item, XTYP_ADVSTART)) {
      // The slot is still null at this point, so closing the conversation here leaves nothing
      // behind and a later start can try again.
      DdeDisconnect(c);
      return finish(b, false) ? 1 : 0;
    }
    // The conversation stays open, since an advise loop ends with the conversation it was started
    // on. This is why the loops have their own and do not use the one runMenu closes after each
    // command.
    loop = c;
    return 1;
  }
  if (loop == nullptr) return 1;
  log(b, item.stopLine);
  const bool done = adviseTransaction(b, loop, item.item, XTYP_ADVSTOP);
  // Closed and cleared even when the stop was refused: ending the conversation ends the loop
  // anyway, and the slot must not keep a handle that is no longer valid. A refusal still shows as
  // the failure line and as 0.
  DdeDisconnect(loop);
  loop = nullptr;
  return finish(b, done) ? 1 : 0;
}

// ---- the menu ----

struct MenuEntry {
  int id;
  const char* help;
  // A plain function pointer, so the lambdas in the table cannot capture anything; what varies
  // between entries comes through arg. Null marks a tool entry, which runMenu sends through
  // setTool.
  bool (*run)(Bench&, HCONV, int arg);
  int arg;
};

// Indexed by id - 430, one code for each of the menu ids 430 to 453. The jumps in the codes matter
// at the end: 450 is index 20 and gives 22, and 453 is index 23 and gives 29.
constexpr int kToolCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 28, 29};

// findEntry searches this from the top, so the order is free but an id must occur once: the first
// match wins. A window argument of 0 in the lambdas stands for the active window. An entry with a
// null function must have an id from 430 to 453, because runMenu turns the id into a tool code.
const MenuEntry kMenu[] = {
    {301, "Get the number of open Document Windows", [](Bench& b, HCONV c, int) { return numberOfWindows(b, c); }, 0},
    {303, "Get ID of current document", [](Bench& b, HCONV c, int) { return activeWindowQuery(b, c); }, 0},
    {312, "Get active window title", [](Bench& b, HCONV c, int) { return title(b, c, 0, false); }, 0},
    {313, "Get the title of active document", [](Bench& b, HCONV c, int) { return title(b, c, 0, true); }, 0},
    {306, "Get dirty status of active document", [](Bench& b, HCONV c, int) { return documentDirty(b, c, 0); }, 0},
    {302, "Get the number of layers", [](Bench& b, HCONV c, int) { return numberOfLayers(b, c, 0); }, 0},
    {311, "Get IDs of layers", [](Bench& b, HCONV c, int) { return listLayerIds(b, c); }, 0},
    {304, "Get ID of active raster layer", [](Bench& b, HCONV c, int) { return activeLayer(b, c, 0, false); }, 0},
    {305, "Get ID of active edit layer", [](Bench& b, HCONV c, int) { return activeLayer(b, c, 0, true); }, 0},
    {307, "Get dirty status of active layer", [](Bench& b, HCONV c, int) { return eachLayer(b, c, layerDirty); }, 0},
    {308, "Get display status of active layer",
     [](Bench& b, HCONV c, int) { return eachLayer(b, c, [](Bench& b2, HCONV c2, int w, int l) { return displayLayer(b2, c2, w, l); }); }, 0},
    {309, "Get layer formats of active document", [](Bench& b, HCONV c, int) { return eachLayer(b, c, layerFormat); },
     0},
    {314, "Get titles of layes", [](Bench& b, HCONV c, int) { return eachLayer(b, c, layerTitle); }, 0},
    {315, "Get active tool", [](Bench& b, HCONV c, int) { return tool(b, c, 0); }, 0},
    {310, "Get the list of layer formats", [](Bench& b, HCONV c, int) { return formatList(b, c); }, 0},
    {703, "Merge layers of active document", [](Bench& b, HCONV c, int) { return merge(b, c, 0, 1); }, 0},
    {401, "Close all documents", [](Bench& b, HCONV c, int) { return closeAll(b, c, 0); }, 0},
    {402, "Close active document", [](Bench& b, HCONV c, int) { return closeWindow(b, c, 0, 0); }, 0},
    {405, "Refresh", [](Bench& b, HCONV c, int) { return refresh(b, c, 0); }, 0},
    {406, "Switch to next window", [](Bench& b, HCONV c, int) { return setActiveWindow(b, c, 0, 1); }, 0},
    {464, "Print active document", [](Bench& b, HCONV c, int) { return print(b, c, 0, 3, 0, 0, 1, 0); }, 0},
    {460, "Arrange windows to tile", [](Bench& b, HCONV c, int a) { return arrange(b, c, a); }, 1},
    {461, "Arrange windows to cascade", [](Bench& b, HCONV c, int a) { return arrange(b, c, a); }, 2},
    {462, "Arrange windows to horizontal strips", [](Bench& b, HCONV c, int a) { return arrange(b, c, a); }, 5},
    {463, "Arrange windows to vertical strip", [](Bench& b, HCONV c, int a) { return arrange(b, c, a); }, 10},
    {430, "Set tool to none", nullptr, 0},
    {431, "Cut", nullptr, 0},
    {432, "Copy", nullptr, 0},
    {433, "Paste", nullptr, 0},
    {434, "Activate tool line", nullptr, 0},
    {435, "Activate tool box", nullptr, 0},
    {436, "Activate tool circle", nullptr, 0},
    {437, "Activate tool ellipse", nullptr, 0},
    {438, "Activate tool arrow", nullptr, 0},
    {439, "Activate tool sketch", nullptr, 0},
    {440, "Activate tool polyline", nullptr, 0},
    {441, "Activate tool polygon", nullptr, 0},
    {442, "Activate tool text", nullptr, 0},
    {443, "Activate tool annotation", nullptr, 0},
    {444, "Activate tool dimension", nullptr, 0},
    {445, "Activate tool symbol", nullptr, 0},
    {446, "Activate tool hotspot", nullptr, 0},
    {447, "Activate tool rubout", nullptr, 0},
    {448, "Activate tool eraser", nullptr, 0},
    {449, "Activate tool select", nullptr, 0},
    {450, "Activate tool move/resize", nullptr, 0},
    {451, "Activate tool rotate", nullptr, 0},
    {452, "Activate tool change text", nullptr, 0},
    {453, "Activate tool arc", nullptr, 0},
    {420, "Show active window minimized", [](Bench& b, HCONV c, int a) { return showWindow(b, c, 0, a); }, 2},
    {421, "Show active window maximized", [](Bench& b, HCONV c, int a) { return showWindow(b, c, 0, a); }, 3},
    {422, "Restore active window last size", [](Bench& b, HCONV c, int a) { return showWindow(b, c, 0, a); }, 1},
    {423, "Hide active window", [](Bench& b, HCONV c, int a) { return showWindow(b, c, 0, a); }, 0},
    {424, "UnHide window", [](Bench& b, HCONV c, int a) { return showWindow(b, c, 0, a); }, 8},
    {410, "Zoom image in", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 1},
    {411, "Zoom image out", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 2},
    {412, "Zoom image to fit to window", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 3},
    {413, "Zoom image to fit verticaly to window", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); },
     5},
    {414, "Zoom image to fit horizontaly to window",
     [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 4},
    {415, "Zoom image to actual size", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 6},
    {416, "Zoom image 1:1", [](Bench& b, HCONV c, int a) { return setZoom(b, c, 0, a, 0, 0, 0); }, 8},
    {403, "End Program", [](Bench& b, HCONV c, int) { log(b, "End program."); return send(b, c, "[ENDFRAME]"); }, 0},
    {404, "End Program without saving",
     [](Bench& b, HCONV c, int) { log(b, "Terminate program."); return send(b, c, "[TERMINATE]"); }, 0},
    {407, "Focus on Program",
     [](Bench& b, HCONV c, int) { log(b, "Set focus to program."); return send(b, c, "[SETFOCUS]"); }, 0},
    {600, "Set active raster DPI to 200x100", [](Bench& b, HCONV c, int) { return changeRaster(b, c, 200, 100); }, 0},
    {701, "Deskew 1 degree",
     [](Bench& b, HCONV c, int) {
       // The result is kept in a variable so that the deskew is sent even when this command was
       // refused; both must succeed for the entry to count as done. The dialogs are not switched
       // on again afterwards.
       const bool shown = send(b, c, "[SETSHOWSTATUSDIALOGS(0)]");
       return deskew(b, c, 0, 1.0) && shown;
     },
     0},
    {700, "Despeckle 30 pels", [](Bench& b, HCONV c, int) { return despeckle(b, c, 0, 30); }, 0},
    {702, "Crop current DocWin 700 pels at (50,100)",
     [](Bench& b, HCONV c, int) {
       const bool shown = send(b, c, "[SETSHOWSTATUSDIALOGS(0)]");
       // The corners are (50,100) and (750,800), so both sides are 700. As with the deskew, crop
       // stands first in the && and runs whatever the command before it answered.
       return crop(b, c, 0, 50, 100, 750, 800) && shown;
     },
     0},
    {104, "StartUp - open 6 files & focus to the 5th ...", [](Bench& b, HCONV c, int) { return startUp(b, c); }, 0},
    {205, "Test LOADS", [](Bench& b, HCONV c, int) { return loadTest(b, c); }, 0},
    {201, "Test SAVES", [](Bench& b, HCONV c, int) { return saveTest(b, c); }, 0},
    {204, "Test MERGE", [](Bench& b, HCONV c, int) { return mergeTest(b, c); }, 0},
    {202, "Test LAYER DISPLAYING", [](Bench& b, HCONV c, int) { return displayTest(b, c); }, 0},
    {203, "Test TOOL SETTING", [](Bench& b, HCONV c, int) { return toolTest(b, c); }, 0},
    {206, "Test DESKEW", [](Bench& b, HCONV c, int) { return deskewTest(b, c); }, 0},
};

// Indexed by id - 500, so the order is that of the menu ids: activation, API use, placement,
// highlight, each as start and stop. This is the order kLoopOf maps from, not that of
// kAdviseItems.
const char* const kAdviseHelp[] = {"Start notyfying of HOTSPOT usage",     "End notyfying of HOTSPOT usage",
                                   "Start notifying of API usage",         "End notyfying of API usage",
                                   "Start notyfying of HOTSPOT placement", "End notyfying of HOTSPOT placement",
                                   "Start notyfying of HOTSPOT highlight", "End notyfying of HOTSPOT highlight"};

// Null means that the table has no such id. The ids 101 to 103 and 500 to 507 are not in it;
// runMenu and menuHelp deal with them before they come here.
const MenuEntry* findEntry(int id) {
  for (const MenuEntry& e : kMenu)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

bool execute(Bench& bench, HCONV conversation, const std::string& command) {
  DWORD flags = 0;
  // The size includes the terminator, so the program receives a closed string. An execute takes no
  // item name, hence the null.
  HDDEDATA ok = DdeClientTransaction(command.c_str(), static_cast<DWORD>(command.size() + 1), conversation, nullptr,
                                     CF_TEXT, XTYP_EXECUTE, kTimeoutMs, &flags);
  (void)bench;  // the status bar that shows the command is the window's
  // Only a plain DDE_FACK counts; an acknowledgement with more bits set is not done. Nothing is
  // logged here: send adds the failure line, while startUp calls this directly and stays quiet.
  return ok != nullptr && flags == DDE_FACK;
}

bool request(Bench& bench, HCONV conversation, const std::string& item, std::vector<std::string>& fields, size_t n,
             DWORD timeoutMs) {
  // The splitter gives at most n fields, so this means that exactly n arrived. Further commas in
  // the reply do not fail it; they stay in the last field. On false, fields may still hold a
  // shorter reply.
  return ask(bench, conversation, item, fields, n, timeoutMs) >= n;
}

int activeWindow(Bench& bench, HCONV conversation, bool report) {
  std::vector<std::string> fields;
  // No reply, an empty one and a reply of 0 all end as 0, which callers read as no active window.
  // The short timeout is used because no answer is an expected case.
  const int window = request(bench, conversation, "GETDOCWIN", fields, 1, kActiveTimeoutMs) ? number(fields[0].c_str())
                                                                                             : 0;
  if (window == 0 && report) log(bench, "**No active window.");
  return window;
}

int activeEditLayer(Bench& bench, HCONV conversation, int window) {
  // Resolved quietly. If no window is active either, the request goes out with 0 and its answer
  // decides.
  if (window == 0) window = activeWindow(bench, conversation, false);
  std::vector<std::string> fields;
  // The edit layer's id is the second field, so a reply with the raster id alone counts as none. 0
  // stands both for no edit layer and for no usable reply; tool and setTool treat the two alike.
  if (!request(bench, conversation, format("[GETACTIVELAYER(%d)]", window), fields, 2)) return 0;
  return number(fields[1].c_str());
}

std::string realText(double value) {
  char text[64];
  // Five significant digits: 1.0 becomes "1", 2.5 stays "2.5" and 100000 becomes "1e+05".
  snprintf(text, sizeof text, "%.5g", value);
  // A whole number gets a point, so 1 ends as "1." and still reads as a real. A text with a point
  // or an exponent is left alone, and the "n" does the same for "inf" and "nan".
  if (strpbrk(text, ".eEn") == nullptr) strcat(text, ".");
  return text;
}

// Answers 1 for done, 0 for not done and -1 for an id that is not in the menu. waitMs of 0 means a
// single try at connecting; otherwise the service is waited for up to that long.
int runMenu(Bench& bench, int id, DWORD waitMs) {
  // Clearing the lists needs no conversation, so it comes before the connecting and works without
  // the main program.
  if (id == 103) {
    bench.log.clear();
    bench.advise.clear();
    return 1;
  }
  if (id == 101 || id == 102) return 1;  // the window's own: closing it, the About box
  if (id >= 500 && id <= 507) return advise(bench, id, waitMs);
  // Looked up before connecting, so an unknown id gives -1 without opening a conversation or
  // writing the connect lines.
  const MenuEntry* entry = findEntry(id);
  if (entry == nullptr) return -1;
  HCONV conversation = waitMs != 0 ? connectWaiting(bench, waitMs) : connect(bench);
  if (conversation == nullptr) return 0;
  bool done = false;
  // The entries without a function are the tools 430 to 453, so id - 430 stays within kToolCodes:
  // id 434 gives code 4, LINE.
  if (entry->run != nullptr)
    done = entry->run(bench, conversation, entry->arg);
  else
    done = setTool(bench, conversation, 0, kToolCodes[id - 430]);
  // Each command has a conversation of its own, closed here whether it was done or not. A command
  // must therefore not keep the handle; the advise loops need one that lasts and have left this
  // function earlier.
  DdeDisconnect(conversation);
  return done ? 1 : 0;
}

const char* menuHelp(int id) {
  switch (id) {
    case 101: return "Exit cmdbench";
    case 102: return "About cmdbench";
    case 103: return "Clear the dialog window";
    default: break;
  }
  // Tested before the table is searched, since the advise ids are not in it. An unknown id ends as
  // null, so the caller has to be ready for no text.
  if (id >= 500 && id <= 507) return kAdviseHelp[id - 500];
  const MenuEntry* entry = findEntry(id);
  return entry != nullptr ? entry->help : nullptr;
}

}  // namespace cmdbench
