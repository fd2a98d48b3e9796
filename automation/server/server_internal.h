/* What the files of the automation server share: the command table, the
 * interpreter's handler binding, the text conversion of DDE texts and the
 * plain handlers bound in the command table. */
#ifndef TARVEX_AUTOMATION_SERVER_INTERNAL_H
#define TARVEX_AUTOMATION_SERVER_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex01.h"
#include "base/tarvex_byteorder.h"
#include "tarvexpi_blocks.h"
#include "tarvexplat.h"

namespace tarvex::api {

// The request blocks of the client commands.
namespace blocks = tarvex::blocks;

// The table's spelling of a command name (without case), or null.
const char* findCommand(const char* name);
// The handler bound to "DDE_<NAME>", or null.
ApiDdeHandler tableHandler(const char* handlerName);
ApiPlainHandler tablePlainHandler(const char* plainName);
const char* commandName(int32_t index);
int32_t commandCount();

// A DDE text as UTF-8: valid UTF-8 stays as it is, anything else is read
// as Windows-1252.
std::string textFromDde(const char* bytes, size_t size);

// Plain handlers.
int32_t plainGetErrorMessage(unsigned char* block, uint32_t word);
int32_t plainCreateDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainOpenDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainOpenExternalDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainCloseDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainReplaceDocument(unsigned char* block, uint32_t word);
int32_t plainGetProperty(unsigned char* block, uint32_t word);
int32_t plainSetProperty(unsigned char* block, uint32_t word);
int32_t plainSetPropertyDouble(unsigned char* block, uint32_t word);
int32_t plainSetPropertyString(unsigned char* block, uint32_t word);
int32_t plainGetPropertyString(unsigned char* block, uint32_t word);
int32_t plainAllocateLocationID(unsigned char* block, uint32_t word);
int32_t plainFreeLocationID(unsigned char* block, uint32_t word);
int32_t plainSetProductSwitch(unsigned char* block, uint32_t word);
int32_t plainGetProductSwitch(unsigned char* block, uint32_t word);
int32_t plainGetTVVersion(unsigned char* block, uint32_t word);
int32_t plainGetActiveDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainGetDocumentWindows(unsigned char* block, uint32_t word);
int32_t plainGetDirtyDocumentWindows(unsigned char* block, uint32_t word);
int32_t plainCloseAllDocumentWindows(unsigned char* block, uint32_t word);
int32_t plainTerminate(unsigned char* block, uint32_t word);
int32_t plainEndFrame(unsigned char* block, uint32_t word);
int32_t plainRefresh(unsigned char* block, uint32_t word);
int32_t plainFlushWorklist(unsigned char* block, uint32_t word);
int32_t plainGetNumberPages(unsigned char* block, uint32_t word);
int32_t plainGetPageIDs(unsigned char* block, uint32_t word);
int32_t plainGetDirtyPageIDs(unsigned char* block, uint32_t word);
int32_t plainGetPageID(unsigned char* block, uint32_t word);
int32_t plainGetPageNumber(unsigned char* block, uint32_t word);
int32_t plainGetParentID(unsigned char* block, uint32_t word);
int32_t plainGetLayerIDs(unsigned char* block, uint32_t word);
int32_t plainGetNumberLayers(unsigned char* block, uint32_t word);
int32_t plainGotoPage(unsigned char* block, uint32_t word);
int32_t plainGotoPageID(unsigned char* block, uint32_t word);
int32_t plainGotoPageRelative(unsigned char* block, uint32_t word);
int32_t plainActivateFrame(unsigned char* block, uint32_t word);
int32_t plainSetActiveDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainGetDisplayLayer(unsigned char* block, uint32_t word);
int32_t plainSetDisplayLayer(unsigned char* block, uint32_t word);
int32_t plainGetActiveLayer(unsigned char* block, uint32_t word);
int32_t plainSetActiveLayer(unsigned char* block, uint32_t word);
int32_t plainArrangeDocumentWindows(unsigned char* block, uint32_t word);
int32_t plainMoveDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainMoveTVWindow(unsigned char* block, uint32_t word);
int32_t plainShowDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainShowDialog(unsigned char* block, uint32_t word);
int32_t plainRelativeMeasure(unsigned char* block, uint32_t word);
int32_t plainSetRelativeMeasureScale(unsigned char* block, uint32_t word);
int32_t plainSetDocumentWindowRefresh(unsigned char* block, uint32_t word);
int32_t plainGetDocumentWindowRefresh(unsigned char* block, uint32_t word);
int32_t plainGetDocumentID(unsigned char* block, uint32_t word);
int32_t plainEnableSystemMenuCommands(unsigned char* block, uint32_t word);
int32_t plainSetViewWindow(unsigned char* block, uint32_t word);
int32_t plainNewView(unsigned char* block, uint32_t word);
int32_t plainGetVisiblePageArea(unsigned char* block, uint32_t word);
int32_t plainSetUIConfiguration(unsigned char* block, uint32_t word);
int32_t plainGetUIConfiguration(unsigned char* block, uint32_t word);
int32_t plainSetLayerToolAttribute(unsigned char* block, uint32_t word);
int32_t plainGetLayerToolAttribute(unsigned char* block, uint32_t word);
int32_t plainSetSystemToolAttribute(unsigned char* block, uint32_t word);
int32_t plainGetSystemToolAttribute(unsigned char* block, uint32_t word);
int32_t plainPrintDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainPrintAreaDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainFaxDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainStartScan(unsigned char* block, uint32_t word);
int32_t plainStopScan(unsigned char* block, uint32_t word);
int32_t plainRefreshPrintOptions(unsigned char* block, uint32_t word);
int32_t plainSetPrinterName(unsigned char* block, uint32_t word);
int32_t plainGetPrinterName(unsigned char* block, uint32_t word);
int32_t plainGetPrinterNames(unsigned char* block, uint32_t word);
int32_t plainSetPrintOptions(unsigned char* block, uint32_t word);
int32_t plainSetBannerPrintOptions(unsigned char* block, uint32_t word);
int32_t plainChangeRaster(unsigned char* block, uint32_t word);
int32_t plainCropLayer(unsigned char* block, uint32_t word);
int32_t plainGetLayerInfo(unsigned char* block, uint32_t word);
int32_t plainMoveLayer(unsigned char* block, uint32_t word);
int32_t plainSetUserAttribute(unsigned char* block, uint32_t word);
int32_t plainGetUserAttribute(unsigned char* block, uint32_t word);
int32_t plainDeleteUserAttribute(unsigned char* block, uint32_t word);
int32_t plainTextSearch(unsigned char* block, uint32_t word);
int32_t plainNewLayer(unsigned char* block, uint32_t word);
int32_t plainDespeckle(unsigned char* block, uint32_t word);
int32_t plainDeskew(unsigned char* block, uint32_t word);
int32_t plainGetDeskewLimits(unsigned char* block, uint32_t word);
int32_t plainGuessDeskewAngle(unsigned char* block, uint32_t word);
int32_t plainReorderLayers(unsigned char* block, uint32_t word);
int32_t plainOCRRegion(unsigned char* block, uint32_t word);
int32_t plainImportLayer(unsigned char* block, uint32_t word);
int32_t plainMerge(unsigned char* block, uint32_t word);
int32_t plainFindTextMatch(unsigned char* block, uint32_t word);
int32_t plainShowTextMatch(unsigned char* block, uint32_t word);
int32_t plainTextReplace(unsigned char* block, uint32_t word);
int32_t plainActivateAllHotspots(unsigned char* block, uint32_t word);
int32_t plainActivateHotspot(unsigned char* block, uint32_t word);
int32_t plainDeleteHotspot(unsigned char* block, uint32_t word);
int32_t plainSetHotspotData(unsigned char* block, uint32_t word);
int32_t plainSetHotspotIcon(unsigned char* block, uint32_t word);
int32_t plainSetHotspotID(unsigned char* block, uint32_t word);
int32_t plainGetHotspotBLOB(unsigned char* block, uint32_t word);
int32_t plainPlaceHotspotBLOB(unsigned char* block, uint32_t word);
int32_t plainNewPage(unsigned char* block, uint32_t word);
int32_t plainImportPage(unsigned char* block, uint32_t word);
int32_t plainSaveObject(unsigned char* block, uint32_t word);
int32_t plainCreatePreviewFile(unsigned char* block, uint32_t word);

// Handlers that have no command of the execute language, and the lookup
// over both tables.
ApiPlainHandler plainOnlyHandler(const char* name);
ApiPlainHandler anyPlainHandler(const char* name);
int32_t plainRegisterAdvise(unsigned char* block, uint32_t word);
int32_t plainUnregisterAdvise(unsigned char* block, uint32_t word);
int32_t plainSetAdviseResult(unsigned char* block, uint32_t word);
int32_t plainInterceptMenuAction(unsigned char* block, uint32_t word);
int32_t plainApproveMenuAction(unsigned char* block, uint32_t word);
int32_t plainDocumentDebugInfo(unsigned char* block, uint32_t word);
int32_t plainGetDocwinIDFromHWnd(unsigned char* block, uint32_t word);
int32_t plainGetHWndFromDocwinID(unsigned char* block, uint32_t word);
int32_t plainGetFrameHWnd(unsigned char* block, uint32_t word);
int32_t plainGetTVObjectType(unsigned char* block, uint32_t word);
int32_t plainShowFrame(unsigned char* block, uint32_t word);
int32_t plainRegisterExternalDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainUnregisterExternalDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainHandleExternalDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainSetExtDocumentWindowMode(unsigned char* block, uint32_t word);
int32_t plainGetExtDocumentWindowMode(unsigned char* block, uint32_t word);
int32_t plainResetExternalDocumentWindowSize(unsigned char* block, uint32_t word);
int32_t plainGetVectorObjectCount(unsigned char* block, uint32_t word);
int32_t plainGetFirstVectorObjectID(unsigned char* block, uint32_t word);
int32_t plainGetNextVectorObjectID(unsigned char* block, uint32_t word);
int32_t plainGetVectorObjectDescSize(unsigned char* block, uint32_t word);
int32_t plainGetVectorObjectDescription(unsigned char* block, uint32_t word);
int32_t plainPlaceVectorObject(unsigned char* block, uint32_t word);

// Result codes of the client roads.
constexpr int32_t API_ERR_NO_OBJECT = -8;
constexpr int32_t API_ERR_NO_MATCH = -9;
constexpr int32_t API_ERR_NO_MEMORY_OR_LINK = -14;
constexpr int32_t API_ERR_NOT_A_WINDOW = -120;
constexpr int32_t API_ERR_NO_INTERCEPTOR = -250;
constexpr int32_t API_ERR_MENU_ID_RANGE = -252;

// The object class of API data objects.
constexpr uint16_t kDataObjectClass = 0x501;
// A data object is about to be destroyed: a query waiting for it learns so.
void dataObjectGone(void* object);

// The DDE server's instance and its "Imaging" topic (0 and null when the
// server is not running).
DWORD ddeInstance();
HSZ imagingTopic();
// Advise links of DDE clients: the item table's reset for tests.
void resetAdviseItems();
// One advise link of the named item ended as an advise stop would: -1 for
// a name that is no advise item (logged) or without the server.
int32_t endAdviseLinkByName(const char* name);
// Subscriptions, queries and intercepts: emptied for tests.
void resetNotifications();

// A request block seen through its size word: every read and write is
// checked against the bytes it holds.
class ApiBlock {
 public:
  explicit ApiBlock(unsigned char* b) : b_(b), size_(b != nullptr ? tarvex::bo::getU16(b) : 0) {}
  size_t size() const { return size_; }
  bool holds(size_t offset, size_t n) const { return b_ != nullptr && offset <= size_ && n <= size_ - offset; }
  uint16_t get16(size_t o) const { return holds(o, 2) ? tarvex::bo::getU16(b_ + o) : 0; }
  uint32_t get32(size_t o) const { return holds(o, 4) ? tarvex::bo::getU32(b_ + o) : 0; }
  bool put16(size_t o, uint16_t v) {
    if (!holds(o, 2)) return false;
    tarvex::bo::putU16(b_ + o, v);
    return true;
  }
  bool put32(size_t o, uint32_t v) {
    if (!holds(o, 4)) return false;
    tarvex::bo::putU32(b_ + o, v);
    return true;
  }
  bool putBytes(size_t o, const void* data, size_t n) {
    if (!holds(o, n)) return false;
    if (n != 0) memcpy(b_ + o, data, n);
    return true;
  }
  const unsigned char* at(size_t o) const { return b_ + o; }
  // The text from offset up to its terminator or the block's end.
  std::string text(size_t offset) const {
    if (b_ == nullptr || offset >= size_) return {};
    const char* p = reinterpret_cast<const char*>(b_ + offset);
    return std::string(p, strnlen(p, size_ - offset));
  }

 private:
  unsigned char* b_;
  size_t size_;
};

// Subscriptions and their delivery (the number of deliveries; slot: the
// pending query the answers go to, 0 for none).
int32_t notify(uint16_t kind, uint32_t docwinId, std::vector<unsigned char>& record, const char* text, bool query,
               uint32_t slot);
// The requests of client processes being run (nested while a handler
// waits): a client that waits for its request's answer holds back what
// arrives meanwhile, so nothing waits for its answer until then.
void beginServing(DWORD processId);
void endServing();
// A query: 1 when delivered and answered, the answer's payload in *answer.
int32_t askQuery(uint16_t kind, uint32_t docwinId, std::vector<unsigned char>& record,
                 std::vector<unsigned char>* answer);
bool anySubscriber(uint16_t kind);
int32_t& shuttingDownFlag();
int32_t adviseLink(uint16_t kind, int change);
int32_t interceptMenu(uint32_t frameCommand, uint16_t flag, uint32_t window);
int32_t approveMenu(uint32_t clientId);
int32_t handleMenuIntercept(const GuiRef* gui, int32_t command);
void resetMenuIntercepts();
int32_t menuNotifyRequired(int32_t command);
int32_t& operationIntercept(int32_t operation);
void freeSubscriptions();

// The document window of an id (0: the active one), or null.
DocwinData* docwinById(uint32_t id);

// Window handles as another process names them (this process's slot in the
// top bits; a window made before the process took part has none).
inline uint32_t wireHandle(HWND window) {
  auto v = reinterpret_cast<uintptr_t>(window);
  if (v != 0 && (v >> 20) == 0 && plat_IpcSlot() != 0) v |= uintptr_t{plat_IpcSlot()} << 20;
  return static_cast<uint32_t>(v);
}
inline HWND localHandle(uint32_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
// The same window under its other spelling (with or without this
// process's slot), or null.
inline HWND otherSpelling(HWND window) {
  const auto v = reinterpret_cast<uintptr_t>(window);
  const uintptr_t slot = plat_IpcSlot();
  if (v == 0 || slot == 0) return nullptr;
  if ((v >> 20) == 0) return reinterpret_cast<HWND>(v | slot << 20);
  if ((v >> 20) == slot) return reinterpret_cast<HWND>(v & 0xFFFFFu);
  return nullptr;
}

// The helpers the command handlers share (ids resolved the same way on
// every road).
// The frame's MDI client, or null.
HWND mdiClientWindow();
// The id of the active document window, 0 when there is none.
uint32_t activeDocwinId();
// The view window of a document window when it is alive, or null.
HWND docwinViewWindow(const DocwinData* w);
// The kinds of the execute language's arguments: whether a text is a
// number of the kind ('I' 32 bits, 'W' 16 bits, 'R' a real, 'F' a whole
// number that may be written as a real; any other kind takes any text),
// and the check of a command's arguments before it runs (0, or -4 when a
// number is due and the text is none or does not fit).
bool argumentFits(const char* text, char kind);
int32_t checkArguments(const char* commandName, int32_t argc, char** argv);
const char* argumentKinds(const char* commandName);
// A decimal argument: ids and other 32-bit numbers, and 16-bit numbers.
uint32_t argId(const char* text);
int32_t argShort(const char* text);
// The document window's page: 0 its current page, else the page of that
// id among the pages of its document; null when absent.
void* pageOfDocwin(DocwinData* w, uint32_t pageId);
// A layer of a page: 1-1023 a position (from 1), a larger id a layer whose
// parent is the page; null when absent.
ElsData* layerOfPage(void* page, uint32_t layerId);
// As above, the page's data loaded, its component list present and a view
// of it in the window (made when missing).
ElsData* loadedLayer(DocwinData* w, uint32_t pageId, uint32_t layerId);
// The child at a 0-based position, and a child's 1-based position.
void* nthChild(void* parent, uint32_t index);
uint32_t childPosition(void* parent, void* child);
// The class tests.
bool isTreeNode(const void* object);
ElsData* asLayerObject(void* object);
uint32_t objectIdOf(const void* object);
// A point given in hundred-thousandths of a page rectangle {x0, x1, y0,
// y1} (flag 0; anything else -1); an empty rectangle takes the point as
// dots.
int32_t mapRelative(const MplRect& r, int32_t flag, int32_t px, int32_t py, int32_t* x, int32_t* y);
// The frame's rebuild request (frame message code 87), posted.
void postMenuRebuild();
// A document window repainted as "Refresh" does it.
void repaintDocwin(DocwinData* w);
// The pages of the document an object belongs to as an object list, or
// null (-8 in *status); the caller destroys the list.
void* pageListOf(void* object, int32_t* status);

// The saved cursor of the settings commands, forgotten for tests.
void resetSettingsCommands();
// The window lists of the list commands, emptied for tests.
void resetWindowLists();
// A permission word of a page (or a layer) in a client's bits.
uint32_t clientPermissions(uint32_t word, bool layer);
// A text property of the system (object -1) or of an object read or set
// as clients do it.
int32_t propertyText(uint32_t objectId, uint32_t property, uint32_t index, std::string* text);
int32_t setPropertyText(uint32_t objectId, uint32_t property, uint32_t index, const std::string& text);

// A drawing attribute's value text (1-25) as its stored form, the
// attribute number or -1; and a stored value as its text (0, or -4).
int32_t parseToolAttribute(int32_t attribute, int32_t unit, const char* text, int32_t out[2]);
int32_t formatToolAttribute(int32_t attribute, const int32_t value[2], int32_t unit, std::string* text);

// Placing elements, extracting texts and changing the selected element.
int32_t plainPlaceHotspot(unsigned char* block, uint32_t word);
int32_t plainPlaceSymbol(unsigned char* block, uint32_t word);
int32_t plainPlaceText(unsigned char* block, uint32_t word);
int32_t plainSaveSymbol(unsigned char* block, uint32_t word);
int32_t plainSelectedSetCommand(unsigned char* block, uint32_t word);
int32_t plainExtractText(unsigned char* block, uint32_t word);
int32_t plainSetObjectAttribute(unsigned char* block, uint32_t word);
int32_t plainGetObjectAttribute(unsigned char* block, uint32_t word);
// The delete worker of a page or a layer by id (0, or -8, -44, -1).
int32_t deleteTVObject(uint32_t id);
// Pages and layers deleted, unloaded, resized and moved.
int32_t plainDeleteTVObject(unsigned char* block, uint32_t word);
int32_t plainUnloadPage(unsigned char* block, uint32_t word);
int32_t plainUnloadPages(unsigned char* block, uint32_t word);
int32_t plainResizePage(unsigned char* block, uint32_t word);
int32_t plainReorderPage(unsigned char* block, uint32_t word);

// The interpreter's state that tests reset.
void resetInterpreter();
// The server's state that tests reset.
void resetServer();

}  // namespace tarvex::api

#endif
