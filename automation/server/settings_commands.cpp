/* Settings of the whole system for clients: the message mode, the wait
 * cursor, iconic dialogs and full-screen repaints, the menu and button
 * states that clients override, the symbol and document directories and
 * the text template, the tool windows and bars, a few system switches, the
 * default layer formats, the user-interface configuration file and the
 * system's version. Execute-language handlers; the version also has its
 * request-block half. */
#include <string.h>

#include <algorithm>
#include <string>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// The version of the system.
constexpr uint16_t kMajor = 4, kMinor = 3, kBuild = 75;
// Both version answers take this text: the execute-language command prints it as its fourth field,
// and the request block gets it cut to the caller's capacity. It has 5 characters, so a block
// needs a capacity of 6 to receive it whole.
constexpr char kVersionText[] = "4.3CX";
// Message mode bit of batch work.
constexpr int32_t kBatchMode = 0x1;
// The full-screen repaint bit of the system preferences' view mode word.
constexpr int32_t kFullScreenRepaints = 0x8;
// TSL_TestCommand modes.
constexpr int32_t kMenuMode = 1, kButtonMode = 2;
// Request block of the version: capacity in, numbers and text out.
constexpr size_t kMajorAt = 45, kMinorAt = 47, kBuildAt = 49, kTextAt = 51;
// "GetCFGFilename" answers at most this many characters.
constexpr size_t kConfigNameLength = 513;

// The saved cursor of "SetWaitCursor".
struct WaitCursor {
  HCURSOR saved = nullptr;
  // Kept apart from the saved cursor because SetCursor returns null when no cursor was shown, so a
  // null handle alone can't tell whether one is being held.
  bool held = false;
};
// One state for the process, built on first use. DDE_SETWAITCURSOR fills and clears it, and
// resetSettingsCommands clears it as well.
WaitCursor& waitCursor() {
  static WaitCursor w;
  return w;
}

// A DDE menu id as the frame's command id, 0 when the map does not know it.
int32_t frameCommandOfDde(const char* text) {
  // Two maps in a row: the DDE id becomes a client id, and that becomes the frame's command id. A
  // 0 from the first ends the search, so the second is not asked about an unknown id.
  const int32_t client = api_DdeToClientMenuID(argShort(text));
  return client != 0 ? api_ClientToFrameMenuID(client) : 0;
}

// The state word an override takes: for a menu item enabled only without
// disabled, checked, and the state bit; for a button only checked.
uint32_t overrideWord(uint32_t client, bool button) {
  // Bits change place on the way: client 0x8 becomes 0x2, while 0x1 and 0x4 keep theirs. A menu
  // value of 13 (0x1, 0x4, 0x8) gives 0x7. With both 0x1 and 0x2 set, as in 3, disabled wins and
  // the word is 0. For a button, 13 gives just 0x4.
  if (button) return (client & 0x4) != 0 ? 0x4u : 0u;
  uint32_t word = 0;
  if ((client & 0x1) != 0 && (client & 0x2) == 0) word |= 0x1;
  if ((client & 0x4) != 0) word |= 0x4;
  if ((client & 0x8) != 0) word |= 0x2;
  return word;
}

// Shared by the four set commands for menus and buttons. The value is the client's bit sum, turned
// into the override word before it is stored under the frame's command id, not under the id the
// client sent.
int32_t setStatus(int32_t argc, char** argv, bool button, bool batch) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t command = frameCommandOfDde(argv[0]);
  if (command == 0) return API_ERR_INVALID_ARGUMENT;
  const uint32_t word = overrideWord(argId(argv[1]), button);
  const int32_t r = TSL_SetPropertyX(nullptr, button ? XPROP_BUTTON_OVERRIDE : XPROP_MENU_OVERRIDE, command, word);
  // The property call has two good answers: 0 ends here without a rebuild, and 1 asks for one.
  // Other values are reported as a failure.
  if (r == 0) return API_OK;
  if (r != 1) return API_ERR_FAILED;
  // The batch commands leave the rebuild out, so a client can set many states and then send one
  // RefreshMenus to have the menus rebuilt once.
  if (!batch) postMenuRebuild();
  return API_OK;
}

int32_t getStatus(int32_t argc, char** argv, char* result, bool button) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  const int32_t command = frameCommandOfDde(argv[0]);
  if (command == 0) return API_ERR_INVALID_ARGUMENT;
  const uint16_t bits = TSL_TestCommand(nullptr, command, button ? kButtonMode : kMenuMode);
  // Turns the frame's bits back into the client's: 0x1 gives 1 and its absence 2, 0x2 gives 8, 0x4
  // gives 4. The parts never overlap, so adding them is the same as combining bits. Bits 0x7 give
  // 13, the value that sets 0x7 in overrideWord, and no bits give 2.
  const unsigned answer = ((bits & 1) != 0 ? 1u : 2u) + ((bits & 2) != 0 ? 8u : 0u) + ((bits & 4) != 0 ? 4u : 0u);
  if (button)
    api_WriteResult(result, "GetButtonStatus", "%d", static_cast<int>(answer));
  else
    api_WriteResult(result, "GetMenuStatus", "%u", answer);
  return API_OK;
}

// A system text read whole up to 4095 characters.
int32_t getSystemText(int32_t argc, char* result, SystemPropertyId property, bool needsResult, const char* name) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // With no place for an answer, the caller's flag decides: GetSymbolDir refuses the call, while
  // GetASCIITemplate counts it as done without reading the property.
  if (result == nullptr) return needsResult ? API_ERR_INVALID_ARGUMENT : API_OK;
  // The property's value is the address of a text carried in an integer, so it must be tested for
  // null before it is printed with %s.
  const auto* text = reinterpret_cast<const char*>(TSL_GetProperty(nullptr, property));
  if (text == nullptr) return API_ERR_FAILED;
  api_WriteResult(result, name, "%s", text);
  return API_OK;
}

// The value arrives already converted, because the callers evaluate it before the count is checked
// here. The last parameter is the code a client gets when the property call refuses, since the
// commands differ in it.
int32_t setSystem(int32_t argc, char** argv, SystemPropertyId property, intptr_t value, int32_t refused) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  (void)argv;
  return TSL_SetProperty(nullptr, property, value) == 0 ? API_OK : refused;
}

int32_t setSystemText(int32_t argc, char** argv, SystemPropertyId property) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // The property takes the text's address in its integer value, so the count check above must come
  // first: it ensures that there is an argument to point at.
  return TSL_SetProperty(nullptr, property, reinterpret_cast<intptr_t>(argv[0])) == 0 ? API_OK : API_ERR_FAILED;
}

int32_t getSystemFlag(int32_t argc, char* result, SystemPropertyId property, const char* name) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // Whatever nonzero value the property holds is answered as 1, so clients see a plain flag.
  api_WriteResult(result, name, "%u", TSL_GetProperty(nullptr, property) != 0 ? 1u : 0u);
  return API_OK;
}

// The numbered property of a tool window or bar: set 1 or 0 (or the value
// as given), and read as "%lu".
int32_t setApiProperty(int32_t argc, char** argv, uint32_t property, bool asGiven) {
  // Works by building the four texts of a SetProperty command (object, property, index, value) and
  // calling its handler, so the checks and the result code of that handler apply here too.
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // As given, the argument keeps its whole 32-bit value. Otherwise it is reduced to a flag, so "5"
  // is stored as 1.
  const int32_t value = asGiven ? static_cast<int32_t>(argId(argv[0])) : (argShort(argv[0]) != 0 ? 1 : 0);
  // Writable arrays rather than literals, because handlers take their arguments as char pointers.
  // Object -1 stands for the system.
  char object[] = "-1", index[] = "0";
  char propertyText[16], valueText[16];
  // Numbers travel as decimal text: property 0x10004 becomes "65540". Sixteen bytes are enough, as
  // a 32-bit number takes at most 11 characters with its sign, plus the terminator.
  snprintf(propertyText, sizeof propertyText, "%u", property);
  snprintf(valueText, sizeof valueText, "%d", value);
  char* args[4] = {object, propertyText, index, valueText};
  return DDE_SETPROPERTY(4, args, nullptr);
}

int32_t getApiProperty(int32_t argc, char* result, uint32_t property) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // Without a result buffer there is nothing to answer, so the call succeeds and the property is
  // not read.
  if (result == nullptr) return API_OK;
  char object[] = "-1", index[] = "0", unused[] = "0";
  char propertyText[16];
  snprintf(propertyText, sizeof propertyText, "%u", property);
  char* args[4] = {object, propertyText, index, unused};
  return DDE_GETPROPERTY(4, args, result);
}

}  // namespace

int32_t plainGetTVVersion(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetTVVersion;
  ApiBlock b(block);
  // The checks all come before the first write, so a refused block is left as it was.
  if (!b.holds(row.at("size"), 2)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(row.at("size"));
  // A capacity of 0 has no room even for the terminator. Because the text lies behind the three
  // numbers, a block that holds it also holds them, which is why the results of the writes below
  // need no test.
  if (capacity == 0 || !b.holds(kTextAt, capacity)) return API_ERR_INVALID_ARGUMENT;
  // The terminator is counted in the capacity: with 4, the length is min(5, 3) = 3 and the client
  // reads "4.3". The refusal of 0 above keeps the subtraction from wrapping around.
  const size_t length = std::min<size_t>(strlen(kVersionText), capacity - 1u);
  std::string text(kVersionText, length);
  b.put16(kMajorAt, kMajor);
  b.put16(kMinorAt, kMinor);
  b.put16(kBuildAt, kBuild);
  // One byte more than the length is copied, which takes the string's own terminator along.
  b.putBytes(kTextAt, text.c_str(), length + 1);
  return API_OK;
}

// Forgets the held cursor without putting it back on the screen.
void resetSettingsCommands() { waitCursor() = WaitCursor{}; }

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_SETBATCHMESSAGEMODE(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  const int32_t mode = MSG_GetCurMode();
  // Changes the batch bit and keeps the others: mode 0x6 becomes 0x7 when switched on and 0x6
  // again when switched off.
  MSG_ChangeMode(argShort(argv[0]) != 0 ? (mode | kBatchMode) : (mode & ~kBatchMode));
  return API_OK;
}

TARVEX_API int32_t DDE_SETWAITCURSOR(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  WaitCursor& w = waitCursor();
  if (argShort(argv[0]) != 0) {
    w.saved = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    w.held = true;
  } else if (w.held) {
    // Reached only while a cursor is held, so switching off without a switch-on before it leaves
    // the cursor alone. The state is then cleared, which makes a second switch-off do nothing.
    SetCursor(w.saved);
    w = WaitCursor{};
  }
  return API_OK;
}

TARVEX_API int32_t DDE_SETSHOWSTATUSDIALOGS(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  COM_SetIconicDialogs(argShort(argv[0]));
  return API_OK;
}

TARVEX_API int32_t DDE_SETFULLSCREENREPAINTS(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  // The view mode word is changed in place through the returned pointer, and its other bits stay
  // as they are.
  if (argShort(argv[0]) != 0)
    prefs->viewMode |= kFullScreenRepaints;
  else
    prefs->viewMode &= ~kFullScreenRepaints;
  return API_OK;
}

TARVEX_API int32_t DDE_REFRESHMENUS(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // Completes a run of the batch status commands, which store their overrides without posting this
  // request.
  postMenuRebuild();
  return API_OK;
}

TARVEX_API int32_t DDE_RESETMENUS(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // The overrides are reset before the rebuild is requested, so that the rebuild finds them
  // already reset.
  TSL_InitializeAPIOverrides();
  postMenuRebuild();
  return API_OK;
}

TARVEX_API int32_t DDE_SETMENUSTATUS(int32_t argc, char** argv, char*) { return setStatus(argc, argv, false, false); }
TARVEX_API int32_t DDE_BATCHSETMENUSTATUS(int32_t argc, char** argv, char*) {
  return setStatus(argc, argv, false, true);
}
TARVEX_API int32_t DDE_SETBUTTONSTATUS(int32_t argc, char** argv, char*) { return setStatus(argc, argv, true, false); }
TARVEX_API int32_t DDE_BATCHSETBUTTONSTATUS(int32_t argc, char** argv, char*) {
  return setStatus(argc, argv, true, true);
}
TARVEX_API int32_t DDE_GETMENUSTATUS(int32_t argc, char** argv, char* result) {
  return getStatus(argc, argv, result, false);
}
TARVEX_API int32_t DDE_GETBUTTONSTATUS(int32_t argc, char** argv, char* result) {
  return getStatus(argc, argv, result, true);
}

TARVEX_API int32_t DDE_VBXLINKUNNOTIFY(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // The result is passed to the client unchanged, including the -1 for a name that is no advise
  // item.
  return endAdviseLinkByName(argv[0]);
}

TARVEX_API int32_t DDE_UNREGISTEREXTERNALRESOLVER(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // The cast keeps the low 16 bits, so a number read as -1 names resolver 65535.
  ACL_UnregisterExternalResolver(static_cast<uint16_t>(argShort(argv[0])));
  return API_OK;
}

TARVEX_API int32_t DDE_GETSYMBOLDIR(int32_t argc, char**, char* result) {
  return getSystemText(argc, result, SPROP_SYMBOL_DIR, true, "GetSymbolDir");
}
TARVEX_API int32_t DDE_GETASCIITEMPLATE(int32_t argc, char**, char* result) {
  return getSystemText(argc, result, SPROP_ASCII_TEMPLATE, false, "GetASCIITemplate");
}
TARVEX_API int32_t DDE_SETSYMBOLDIR(int32_t argc, char** argv, char*) {
  return setSystemText(argc, argv, SPROP_SYMBOL_DIR);
}
TARVEX_API int32_t DDE_SETDOCUMENTDIRECTORY(int32_t argc, char** argv, char*) {
  return setSystemText(argc, argv, SPROP_DOCUMENT_DIR);
}
TARVEX_API int32_t DDE_SETASCIITEMPLATE(int32_t argc, char** argv, char*) {
  return setSystemText(argc, argv, SPROP_ASCII_TEMPLATE);
}

TARVEX_API int32_t DDE_SETOVERWRITERASTER(int32_t argc, char** argv, char*) {
  // The argument is converted before setSystem can check the count, so it is read only when there
  // is exactly one. The 0 used otherwise is never stored, as setSystem then returns the count
  // error. The other setters built on setSystem follow the same pattern.
  return setSystem(argc, argv, SPROP_OVERWRITE_RASTER, argc == 1 ? argShort(argv[0]) : 0, API_ERR_FAILED);
}
TARVEX_API int32_t DDE_SETREMOVEMERGEDLAYERS(int32_t argc, char** argv, char*) {
  return setSystem(argc, argv, SPROP_REMOVE_MERGED_LAYERS, argc == 1 ? argShort(argv[0]) : 0, API_ERR_FAILED);
}
TARVEX_API int32_t DDE_GETOVERWRITERASTER(int32_t argc, char**, char* result) {
  return getSystemFlag(argc, result, SPROP_OVERWRITE_RASTER, "GetOverwriteRaster");
}
TARVEX_API int32_t DDE_GETREMOVEMERGEDLAYERS(int32_t argc, char**, char* result) {
  return getSystemFlag(argc, result, SPROP_REMOVE_MERGED_LAYERS, "GetRemoveMergedLayers");
}
TARVEX_API int32_t DDE_SETHIGHLIGHTBOXCOLOR(int32_t argc, char** argv, char*) {
  return setSystem(argc, argv, SPROP_HIGHLIGHT_BOX_COLOUR, argc == 1 ? argShort(argv[0]) : 0, API_ERR_INVALID_ARGUMENT);
}
TARVEX_API int32_t DDE_GETHIGHLIGHTBOXCOLOR(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  // Read from the preferences directly, because getSystemFlag would reduce the colour to 1 or 0.
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  api_WriteResult(result, "GetHighlightBoxColor", "%d", static_cast<int>(prefs->highlightBoxColour));
  return API_OK;
}
TARVEX_API int32_t DDE_SETHOTSPOTPROMPTDATAFLAG(int32_t argc, char** argv, char*) {
  return setSystem(argc, argv, SPROP_HOTSPOT_DATA_PROMPT, argc == 1 ? argShort(argv[0]) : 0, API_ERR_INVALID_ARGUMENT);
}
TARVEX_API int32_t DDE_GETHOTSPOTPROMPTDATAFLAG(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  const auto* prefs = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  // Only the lowest bit is answered: a stored 3 reads as 1 and a stored 2 as 0.
  api_WriteResult(result, "GetHotspotPromptDataFlag", "%d", prefs->hotspot.dataPrompt & 1);
  return API_OK;
}
TARVEX_API int32_t DDE_SETREADONLYMODSFLAG(int32_t argc, char** argv, char*) {
  return setSystem(argc, argv, SPROP_READ_ONLY_MODS, argc == 1 ? argShort(argv[0]) : 0, API_ERR_INVALID_ARGUMENT);
}

TARVEX_API int32_t DDE_SETLAYERDEFAULTFORMAT(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t type = argShort(argv[0]), code = argShort(argv[1]);
  // Type 1 accepts the codes 100 to 106, so 107 is refused here. Codes of other types are left to
  // the call below to judge.
  if (type == 1 && (code < 100 || code > 106)) return API_ERR_INVALID_ARGUMENT;
  return TSL_SetDefaultLayerFormat(type, code) == 0 ? API_OK : API_ERR_INVALID_ARGUMENT;
}

TARVEX_API int32_t DDE_SHOWDETAILWINDOW(int32_t argc, char** argv, char*) {
  // The one window command that passes its number on as given. The other show commands store just
  // 1 or 0.
  return setApiProperty(argc, argv, 0x10004, true);
}
TARVEX_API int32_t DDE_SHOWCONTENTS(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x10006, false);
}
TARVEX_API int32_t DDE_SHOWSTATUSBAR(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x10008, false);
}
TARVEX_API int32_t DDE_SHOWTOOLBAR(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x10009, false);
}
TARVEX_API int32_t DDE_SHOWRIBBONBAR(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x10007, false);
}
TARVEX_API int32_t DDE_SHOWEDITBAR(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x1001E, false);
}
TARVEX_API int32_t DDE_SHOWREFERENCEWINDOW(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x10005, false);
}
TARVEX_API int32_t DDE_SHOWMENUBAR(int32_t argc, char** argv, char*) {
  return setApiProperty(argc, argv, 0x1001C, false);
}
TARVEX_API int32_t DDE_ISDETAILWINDOWVISIBLE(int32_t argc, char**, char* result) {
  // Each visibility query must use the same property number as its show command, here 0x10004, or
  // it would report on a different window.
  return getApiProperty(argc, result, 0x10004);
}
TARVEX_API int32_t DDE_ISCONTENTSVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x10006);
}
TARVEX_API int32_t DDE_ISSTATUSBARVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x10008);
}
TARVEX_API int32_t DDE_ISTOOLBARVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x10009);
}
TARVEX_API int32_t DDE_ISRIBBONBARVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x10007);
}
TARVEX_API int32_t DDE_ISEDITBARVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x1001E);
}
TARVEX_API int32_t DDE_ISREFERENCEWINDOWVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x10005);
}
TARVEX_API int32_t DDE_ISMENUBARVISIBLE(int32_t argc, char**, char* result) {
  return getApiProperty(argc, result, 0x1001C);
}

TARVEX_API int32_t DDE_SETCFGFILENAME(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // The property number is spelled in decimal because handlers read their number arguments as
  // decimal text.
  char object[] = "-1", property[] = "1114139", index[] = "0";  // 0x11001B
  char* args[4] = {object, property, index, argv[0]};
  return DDE_SETPROPERTY(4, args, nullptr);
}

TARVEX_API int32_t DDE_GETCFGFILENAME(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  const char* name = QEL_GetCFGFilename();
  // At most 513 characters are looked at, so a longer name is cut, and the copy adds the
  // terminator that %s needs. A null name gives an empty answer, not an error.
  const std::string text = name != nullptr ? std::string(name, strnlen(name, kConfigNameLength)) : std::string();
  api_WriteResult(result, "GetCFGFilename", "%s", text.c_str());
  return API_OK;
}

TARVEX_API int32_t DDE_GETTVVERSION(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  // The answer reads "4,3,75,4.3CX". Unlike the request-block half, no capacity is passed here, so
  // the text is not cut to one.
  api_WriteResult(result, "GetTVVersion", "%u,%u,%u,%s", kMajor, kMinor, kBuild, kVersionText);
  return API_OK;
}

}  // extern "C"
