/* The commands of the execute language that reach subscriptions and the
 * advise items: the 23 "NotifyTV" commands answering an item's last data,
 * intercepting, approving and resetting menu commands, intercepting page
 * deletion, and the document report file. Their request-block halves are
 * bound in the command table beside them. */
#include <string.h>

#include <string>

#include "server_internal.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace tarvex::api {
namespace {

// Turns client requests into calls on the shared intercept state and advise data, and writes a
// small report file. Commands arrive in two forms: request blocks, whose fields are checked to lie
// inside the block before they are read, and text arguments, whose count is checked first. Both
// forms end in the same calls, interceptMenu, approveMenu and documentDebugInfo, but menu numbers
// start from different numberings and are converted on the way. The advise commands differ from
// one another only in the item code they pass to one common body.
constexpr int32_t kAdviseDataSize = 4096;

// The code alone picks the item. The data goes through a local buffer, and api_WriteResult puts it
// into the caller's answer through "%s", so percent signs in the data are not read as formatting.
int32_t adviseItemCommand(uint32_t code, int32_t argc, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  char text[kAdviseDataSize];
  api_GetAdviseData(code, sizeof text, text);
  api_WriteResult(result, "NotifyTV", "%s", text);
  return API_OK;
}

// DDE numbers have no direct way to frame numbers here: they become client numbers first, then
// frame numbers. A request block already carries a client number and needs just the second step.
uint32_t frameIdOfDde(int32_t ddeId) {
  return static_cast<uint32_t>(api_ClientToFrameMenuID(api_DdeToClientMenuID(ddeId)));
}

// The report of a document window: "<Document>", the document's report
// (empty), "</Document>", each line ended by "\n".
int32_t documentDebugInfo(uint32_t docwinId, const std::string& fileName, uint32_t flags) {
  // The id is looked up among all objects, so the class must be checked too. Unlike docwinById,
  // this path does not turn id 0 into the active window.
  void* window = OBJ_GetObjectFromID(docwinId);
  if (window == nullptr || OBJ_GetClass(window) != OBJCLASS_DOCWIN) return API_ERR_NO_DOCWIN;
  FileSpec spec{};
  if (fileName.empty() || flr_PathToFileSpec(fileName.c_str(), &spec) != 0) return API_ERR_FILE_NAME;
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  if (storage == nullptr) return API_ERR_FILE_NAME;
  Stream* stream = nullptr;
  // Bit 0 of the flags chooses appending, so 1 and 3 both append while 0 and 2 open for plain
  // writing. Other bits are ignored. From here on the storage must be destroyed on every way out.
  if (FLR_Open(storage, (flags & 1u) != 0 ? FLR_MODE_APPEND : FLR_MODE_WRITE, &stream) != 0 || stream == nullptr) {
    OBJ_DestroyObject(storage);
    return API_ERR_FILE_NAME;
  }
  const char text[] = "<Document>\n</Document>\n";
  // The terminator is left out of the file: 11 bytes for the first line and 12 for the second make
  // 23. A shorter write counts as failure.
  const bool wrote = FLR_Write(stream, text, sizeof text - 1) == static_cast<int32_t>(sizeof text - 1);
  // The stream is closed before the storage it was opened on is destroyed.
  FLR_Close(stream);
  OBJ_DestroyObject(storage);
  return wrote ? API_OK : API_ERR_FILE_NAME;
}

}  // namespace

int32_t plainInterceptMenuAction(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kInterceptMenuAction;
  ApiBlock b(block);
  if (!b.holds(row.at("command"), 8)) return API_ERR_INVALID_ARGUMENT;
  const uint32_t window = b.get32(row.at("window"));
  // Window 0 is refused because interceptMenu takes it to mean the DDE clients, which a block
  // request must not set by accident.
  if (window == 0) return API_ERR_INVALID_ARGUMENT;
  const int32_t frame = api_ClientToFrameMenuID(b.get16(row.at("command")));
  return interceptMenu(static_cast<uint32_t>(frame), b.get16(row.at("p1")), window);
}

int32_t plainApproveMenuAction(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kApproveMenuAction;
  ApiBlock b(block);
  if (!b.holds(row.at("command"), 2)) return API_ERR_INVALID_ARGUMENT;
  // approveMenu takes the client's menu number, not the frame's, so the block's value is passed on
  // unconverted.
  return approveMenu(b.get16(row.at("command")));
}

int32_t plainDocumentDebugInfo(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDocumentDebugInfo;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  return documentDebugInfo(b.get32(row.at("docwin")), b.text(row.at("text")), b.get32(row.at("p1")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

// Each use defines one exported function. The uses stand inside the extern "C" block, so the
// exported names carry no C++ mangling.
#define TARVEX_NOTIFY_COMMAND(NAME, CODE) \
  TARVEX_API int32_t NAME(int32_t argc, char**, char* result) { return adviseItemCommand(CODE, argc, result); }
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVHOTSPOTPLACED, 2501)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVHOTSPOTACTIVATED, 2500)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVHOTSPOTHIGHLIGHTED, 2499)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVHSAACTIVATED, 2498)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVHOTSPOTDELETED, 2502)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCLOSEDOCWINID, 2503)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCLOSEALL, 2504)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCLOSETV, 2505)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCHECKIN, 2506)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCHECKOUT, 2507)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVRELATIVEMEASURE, 2509)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVOCRREQUEST, 2510)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVNEWDOCWIN, 2511)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVMOUSECLICK, 2512)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVNEWPAGE, 2513)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCHANGEPAGE, 2514)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVMENUINTERCEPT, 2515)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVCHANGEDOCWIN, 2516)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVTERMINATIONREQUEST, 2517)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVREMOTEPRINTREQUEST, 2518)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVSCANCOMPLETE, 2519)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVOPERATIONINTERCEPT, 2520)
TARVEX_NOTIFY_COMMAND(DDE_NOTIFYTVAPIINUSE, 2508)
#undef TARVEX_NOTIFY_COMMAND

// Without a window the intercept is set for the DDE clients.
TARVEX_API int32_t DDE_INTERCEPTMENUACTION(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // The second argument is cut to 16 bits, matching the 16-bit field of the block form: 65537
  // arrives as 1.
  return interceptMenu(frameIdOfDde(QEL_OS_atoi(argv[0])), static_cast<uint16_t>(QEL_OS_atoi(argv[1])), 0);
}

TARVEX_API int32_t DDE_APPROVEMENUACTION(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // One conversion is enough here, from DDE to client number. Using frameIdOfDde would hand
  // approveMenu a number from the wrong numbering.
  return approveMenu(static_cast<uint32_t>(api_DdeToClientMenuID(QEL_OS_atoi(argv[1]))));
}

TARVEX_API int32_t DDE_RESETMENUINTERCEPTS(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  resetMenuIntercepts();
  return API_OK;
}

TARVEX_API int32_t DDE_INTERCEPTOPERATION(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // Operation 1 is the sole one accepted; another number fails before anything is stored.
  if (QEL_OS_atoi(argv[0]) != 1) return API_ERR_FAILED;
  // operationIntercept gives a reference, so this assignment changes the shared setting itself.
  // The value is stored as converted, without a range check.
  operationIntercept(1) = QEL_OS_atoi(argv[1]);
  return API_OK;
}

TARVEX_API int32_t DDE_DOCUMENTDEBUGINFO(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  return documentDebugInfo(static_cast<uint32_t>(QEL_OS_atol(argv[0])), argv[1],
                           static_cast<uint32_t>(QEL_OS_atol(argv[2])));
}

}  // extern "C"
