/* Small window commands and the view area for clients: relative measuring
 * (not available), suspending a window's redrawing, the document an object
 * belongs to, the system-menu commands of a window or the frame, the part
 * of the page a window shows and zooming onto a part of the page, a second
 * view of a document, the drawing tools' default attributes of a layer or
 * of the system, the external-reference paths of the formats and the items
 * of the user-interface configuration. Both halves of each pair. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"

namespace tarvex::api {
namespace {

// Status codes local to this unit, returned to clients beside the shared API_ERR values. kNoLayer
// comes only from the tool-attribute helpers, kNoPage and kNoView only from visiblePageArea.
constexpr int32_t kNoLayer = -45;
constexpr int32_t kNoPage = -44;
constexpr int32_t kNoView = -46;
// The frame's code that switches system-menu commands.
constexpr WPARAM kSystemMenuCode = 88;
// Hundred-thousandths of the page rectangle.
constexpr double kWhole = 100000.0;
// Request block offsets.
// A tool attribute's text in a request block starts here.
constexpr size_t kValueAt = 57;
// Longest formatted attribute text.
constexpr size_t kAttributeText = 512;

// Gives 0 for null, so callers can compare the result with a class constant and cast on a match
// without a null test of their own.
uint16_t classOf(const void* o) { return o != nullptr ? OBJ_GetClass(o) : 0; }

// The view a window holds for one page, or null when the window, the page or the view is missing.
// The class is compared before the cast because DOC_GetView's result is handled as an untyped
// object.
PageViewData* viewOfPage(DocwinData* w, void* page) {
  if (w == nullptr || page == nullptr) return nullptr;
  void* v = DOC_GetView(w, page);
  return classOf(v) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(v) : nullptr;
}

// The page rectangle with its minimum corner first.
MplRect ordered(const MplRect& r) {
  // The initializer follows MplRect's member order as used here, x0, x1, y0, y1, and not corner by
  // corner. Swapping the middle two values would mix the axes.
  return MplRect{std::min(r.x0, r.x1), std::max(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.y0, r.y1)};
}

// Shared by the block and the text form. The flag is reduced to 0 or 1 before it is passed on, and
// a zero flag also repaints the window at once, after the new state has been set.
int32_t setRefresh(uint32_t id, int32_t flag) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  TSL_SetDocumentWindowRefresh(w, flag != 0 ? 1 : 0);
  if (flag == 0) repaintDocwin(w);
  return API_OK;
}

// Accepts the id of a window or of an object inside a document. A window is replaced by its
// current page, then the class is checked and the walk to the root gives the document's id. On
// failure *document is left as the caller set it.
int32_t documentIdOf(uint32_t id, uint32_t* document) {
  void* o = id == 0 ? static_cast<void*>(docwinById(0)) : OBJ_GetObjectFromID(static_cast<ObjectId>(id));
  // The class is taken again after this step because o may have changed. A window with no current
  // page leaves o null, which the next test refuses.
  if (classOf(o) == OBJCLASS_DOCWIN) o = static_cast<DocwinData*>(o)->currentPage;
  const uint16_t c = classOf(o);
  // The range test relies on the numeric order of the class constants: classes from
  // OBJCLASS_NODE_257 up to OBJCLASS_LAYER are accepted, and anything outside has no document to
  // report here.
  if (o == nullptr || c < OBJCLASS_NODE_257 || c > OBJCLASS_LAYER) return API_ERR_NO_OBJECT;
  *document = objectIdOf(OBJ_GetRoot(o));
  return API_OK;
}

// One helper for two targets: the id 0xFFFFFFFF means the frame, any other id a document window.
// Both receive the same message, with the code in wParam and the flags in lParam.
int32_t enableSystemCommands(uint32_t id, uint32_t flags) {
  if (id == 0xFFFFFFFFu) {
    // SendMessage returns only after the receiver has handled the message. Its result is not
    // looked at, so API_OK means the message was sent, not that a command changed.
    SendMessage(COM_GetFrameWnd(), COM_FRAME_MSG, kSystemMenuCode, static_cast<LPARAM>(flags));
    return API_OK;
  }
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  SendMessage(w->guiRef.window, COM_FRAME_MSG, kSystemMenuCode, static_cast<LPARAM>(flags));
  return API_OK;
}

// A point in hundred-thousandths of the rectangle as page coordinates.
int32_t setViewWindow(uint32_t id, int32_t mode, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Mode 0 is the only one accepted, and it is tested before the window is looked up, so a wrong
  // mode is reported even when the id is wrong too.
  if (mode != 0) return API_ERR_INVALID_ARGUMENT;
  // The corners may come in either order. 75000,25000 on one axis becomes 25000,75000, and each
  // axis is sorted by itself, so either diagonal of the rectangle will do.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  PageViewData* v = viewOfPage(w, w->currentPage);
  if (v == nullptr) return API_ERR_NO_DOCWIN;
  // The page extent is the frame of reference for the relative values. It is sorted first so that
  // 0 refers to the minimum edge, and an extent without width or height is refused because no
  // proportion can be taken of it.
  const MplRect page = ordered(v->display.dspExtent);
  if (page.x1 == page.x0 || page.y1 == page.y0) return API_ERR_INVALID_ARGUMENT;
  MplRect shown{};
  // Each call turns one corner into page coordinates. Nothing in the view has been touched yet, so
  // a refusal here leaves the display as it was.
  if (mapRelative(page, 0, x1, y1, &shown.x0, &shown.y0) != API_OK ||
      mapRelative(page, 0, x2, y2, &shown.x1, &shown.y1) != API_OK)
    return API_ERR_INVALID_ARGUMENT;
  // The rectangle starts as zeros and stays so when there is no window handle, so the size test
  // below covers a missing window as well as an empty client area.
  RECT rc{};
  if (w->guiRef.window != nullptr) GetClientRect(w->guiRef.window, &rc);
  if (rc.right <= 0 || rc.bottom <= 0) return API_ERR_NO_DOCWIN;
  // Pixel bounds are inclusive, hence the minus one: a client area of 800 by 600 gives x from 0 to
  // 799 and y from 0 to 599. The order is again x0, x1, y0, y1.
  const MplRect display{0, rc.right - 1, 0, rc.bottom - 1};
  // The rectangle becomes the display rectangle and its centre the
  // viewport's before the map is fitted to it.
  v->display.dspView = shown;
  // VDS_MoveViewport is given only the view, so the new rectangle must already be in dspView when
  // it is called.
  VDS_MoveViewport(v);
  if (VDS_SetMap(w->currentPage, v, 2, 0.0f, &shown, &display) != 0) return API_ERR_INVALID_ARGUMENT;
  // Marks the whole client area for repainting, background included. The drawing itself happens
  // later, when the window handles its paint message.
  if (w->guiRef.window != nullptr) InvalidateRect(w->guiRef.window, nullptr, TRUE);
  return API_OK;
}

// Opens another window on the document that window id shows, and with copy 1 hands the views of
// the old window to the new one. The document is found through the current page, so a window
// without a page gives API_ERR_NO_OBJECT.
int32_t newView(uint32_t id, int32_t copy, uint32_t* out) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* root = w->currentPage != nullptr ? OBJ_GetRoot(w->currentPage) : nullptr;
  if (root == nullptr) return API_ERR_NO_OBJECT;
  // Only block callers can meet this refusal, since DDE_NEWVIEW reduces its argument to 0 or 1
  // beforehand.
  if (copy != 0 && copy != 1) return API_ERR_INVALID_ARGUMENT;
  void* windows = VIW_NewDocumentWindows(mdiClientWindow(), root, 1);
  if (windows == nullptr) return API_ERR_FAILED;
  // The call returns a list, of which only the first entry is used. The count is tested first, so
  // an empty list leads to API_ERR_FAILED through the class test.
  void* first = OBJ_ListGetCount(windows) > 0 ? OBJ_ListGetObject(windows, 0) : nullptr;
  int32_t r = API_ERR_FAILED;
  if (classOf(first) == OBJCLASS_DOCWIN) {
    // The views are copied from w, the window named by the caller, to the new one. This needs both
    // windows and the root, so it is done before the list is released.
    if (copy == 1) DOC_CopyViews(root, w, first);
    *out = objectIdOf(first);
    r = API_OK;
  }
  // The list is released on success and failure alike, after the id has been read from its first
  // entry. Returning earlier from the block above would leave it allocated.
  OBJ_DestroyObject(windows);
  return r;
}

// The reverse of setViewWindow: the displayed rectangle expressed in hundred-thousandths of the
// page, in the order x0, y0, x1, y1. The area is written only on success.
int32_t visiblePageArea(uint32_t id, uint32_t pageId, int32_t area[4]) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, pageId);
  if (page == nullptr) return kNoPage;
  PageViewData* v = viewOfPage(w, page);
  if (v == nullptr) return kNoView;
  // Both rectangles are sorted so that the results run from the smaller to the larger value
  // whichever way the stored corners lie.
  const MplRect p = ordered(v->display.dspExtent);
  const MplRect s = ordered(v->display.dspView);
  // The subtraction is done in double, so widely separated coordinates cannot overflow. A page
  // without extent is refused before it becomes a divisor.
  const double width = static_cast<double>(p.x1) - p.x0, height = static_cast<double>(p.y1) - p.y0;
  if (width == 0 || height == 0) return API_ERR_FAILED;
  const auto part = [](double value) {
    // Fractions are cut toward zero, and the clamp keeps the value within int32_t, where an
    // out-of-range cast would be undefined.
    return static_cast<int32_t>(std::clamp(std::trunc(value * kWhole), -2.0e9, 2.0e9));
  };
  // For a page from 0 to 20000 and a view from 5000 to 15000 this gives 25000 and, for the far
  // edge, 75000. A view that reaches past the page gives values below 0 or above 100000, which are
  // passed on unchanged.
  area[0] = part((s.x0 - static_cast<double>(p.x0)) / width);
  area[1] = part((s.y0 - static_cast<double>(p.y0)) / height);
  area[2] = part((s.x1 - static_cast<double>(p.x0)) / width);
  area[3] = part((s.y1 - static_cast<double>(p.y0)) / height);
  return API_OK;
}

// Execute-language codes 1-47 as configuration items.
int32_t itemOfCode(int32_t code) {
  // The branches together map the 47 codes one to one onto items 10 to 56: code 3 gives 10, code
  // 13 gives 15, code 26 gives 33 and code 47 gives 56. A changed offset would make two codes
  // share an item. Other codes give 0, which the callers refuse.
  if (code == 1) return 32;
  if (code == 2) return 49;
  if (code >= 3 && code <= 7) return code + 7;
  if (code >= 8 && code <= 12) return code + 19;
  if (code >= 13 && code <= 24) return code + 2;
  if (code == 25) return 39;
  if (code >= 26 && code <= 31) return code + 7;
  if (code >= 32 && code <= 40) return code + 8;
  if (code >= 41 && code <= 47) return code + 9;
  return 0;
}

// Block callers pass item numbers directly, without itemOfCode, so the range 10 to 56 is enforced
// here for both forms. 0 can mark a refusal because it is not a valid item.
int32_t checkItem(int32_t item) { return item >= 10 && item <= 56 ? item : 0; }

// The item is checked before the configuration is touched. A negative answer from
// CFG_UIsetConfigure is reported as an invalid argument, so clients cannot tell a bad item from a
// refused value.
int32_t setConfiguration(int32_t item, int32_t value) {
  if (checkItem(item) == 0) return API_ERR_INVALID_ARGUMENT;
  return CFG_UIsetConfigure(item, value) < 0 ? API_ERR_INVALID_ARGUMENT : API_OK;
}

int32_t getConfiguration(int32_t item, uint16_t* value) {
  if (checkItem(item) == 0) return API_ERR_INVALID_ARGUMENT;
  // The value is held as a signed number until the sign has been tested. Narrowing it to 16 bits
  // first would turn a negative failure answer into a plausible value.
  const int32_t v = CFG_UIconfigured(item);
  if (v < 0) return API_ERR_INVALID_ARGUMENT;
  *value = static_cast<uint16_t>(v);
  return API_OK;
}

// Client tool numbers 1-17 as the tool ids of the object services.
int32_t toolOf(int32_t n) {
  static constexpr int32_t kTools[] = {5, 3, 14, 6, 7, 17, 8, 9, 10, 11, 13, 2, 96, 18, 72, 4, 80};
  // The client's number is one-based, so tool 3 reads kTools[2], which is 14. Numbers outside 1 to
  // 17 give 0, which is not in the table and therefore serves as the refusal.
  return n >= 1 && n <= 17 ? kTools[n - 1] : 0;
}

// These two predicates sort attribute numbers by how the value is stored: a length fills both
// halves of the pair as a double, a short uses the low 16 bits of the first. Attributes 5, 6, 9
// and 17 belong to neither and are handled one by one.
bool isLength(int32_t a) { return a == 1 || a == 10 || a == 18 || a == 19; }
bool isShort(int32_t a) { return (a >= 2 && a <= 4) || a == 7 || a == 8 || (a >= 11 && a <= 16) || (a >= 20 && a <= 26); }

// A value text as its stored form (a length: a 64-bit real in its unit;
// a font name is not taken): the attribute number, or -1.
int32_t parseAttribute(int32_t attribute, int32_t unit, const char* text, int32_t out[2]) {
  // Attribute 26 can be read by getToolAttribute but not set, hence the lower limit here. The unit
  // matters only for lengths; for other attributes whatever the caller sent is ignored.
  if (attribute < 1 || attribute > 25) return -1;
  if (isLength(attribute) && unit != 1 && unit != 2 && unit != 3) return -1;
  // A missing text is accepted and leaves out untouched, so the caller must have filled it.
  // setToolAttribute starts from zeros and so passes on a zero value.
  if (text == nullptr) return attribute;
  char* end = nullptr;
  if (isLength(attribute)) {
    const double v = strtod(text, &end);
    // The end pointer stays at the start when nothing could be read, which refuses empty text.
    // Characters after a number are ignored. strtod also reads words such as inf and nan, so the
    // result must be finite.
    if (end == text || !std::isfinite(v)) return -1;
    // The double fills the two int32_t halves exactly, 8 bytes. memcpy is used because reading
    // them through a double pointer would break the aliasing rules.
    memcpy(out, &v, sizeof v);
    return attribute;
  }
  if (attribute == 9) {
    const double v = strtod(text, &end);
    if (end == text || !std::isfinite(v) || std::fabs(v) > 3000.0) return -1;
    // Stored in tenths: 12.5 becomes 125. The limit of 3000.0 keeps the result within 30000 either
    // way, which fits the 16 bits formatAttribute reads back.
    out[0] = static_cast<int32_t>(std::lround(v * 10.0));
    return attribute;
  }
  // Must stand before the integer case below: formatAttribute takes the value of attribute 17 as a
  // pointer to text, so a parsed number must not be stored there.
  if (attribute == 17) return -1;
  const long v = strtol(text, &end, 10);
  if (end == text) return -1;
  out[0] = static_cast<int32_t>(v);
  return attribute;
}

// The counterpart of parseAttribute: the attribute number alone decides how the two halves are
// read. The text is replaced on success and emptied when the number is unknown.
int32_t formatAttribute(int32_t attribute, const int32_t value[2], int32_t unit, std::string* text) {
  char buffer[kAttributeText] = {};
  if (isLength(attribute)) {
    double v = 0;
    memcpy(&v, value, sizeof v);
    // A length carries its unit after a comma, so 2.5 in unit 1 gives 2.500,1. Units other than 1
    // and 2 are written as 0, and a value that is not finite as 0.000.
    snprintf(buffer, sizeof buffer, "%.3f,%d", std::isfinite(v) ? v : 0.0, unit == 1 || unit == 2 ? unit : 0);
  } else if (attribute == 9) {
    // The cast to 16 bits restores the sign before dividing, so a stored -125 is written as -12.5.
    snprintf(buffer, sizeof buffer, "%.1f", static_cast<int16_t>(value[0]) / 10.0);
  } else if (attribute == 5 || attribute == 6) {
    snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value[0]));
  } else if (isShort(attribute)) {
    snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<int16_t>(value[0])));
  } else if (attribute == 17) {
    const char* name = nullptr;
    // The pair holds a pointer, which fits its 8 bytes whether pointers have 4 or 8. The name is
    // copied into the buffer straight away, and the pointer is neither kept nor freed.
    memcpy(&name, value, sizeof name);
    snprintf(buffer, sizeof buffer, "\"%s\"", name != nullptr ? name : "");
  } else {
    // Numbers 1 to 26 are covered by the branches above, so only a caller of formatToolAttribute
    // with another number arrives here.
    text->clear();
    return API_ERR_INVALID_ARGUMENT;
  }
  *text = buffer;
  return API_OK;
}

// Tool attributes of a layer (null: of the system).
int32_t setToolAttribute(ElsData* layer, bool layerForm, int32_t tool, int32_t attribute, int32_t unit,
                         const char* text) {
  // layerForm tells a layer that was not found from the system form, where the layer is null on
  // purpose. Without it a wrong layer id would change the system defaults.
  if (layerForm && layer == nullptr) return kNoLayer;
  const int32_t kind = toolOf(tool);
  if (kind == 0) return API_ERR_INVALID_ARGUMENT;
  int32_t value[2] = {0, 0};
  // Parsing comes before either setter, so a bad text, unit or attribute number changes nothing.
  if (parseAttribute(attribute, unit, text, value) < 0) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = layerForm ? TSL_SetLayerToolAttribute(layer, kind, attribute, value, unit)
                              : TSL_SetSystemToolAttribute(kind, attribute, value, unit);
  return r == 0 ? API_OK : API_ERR_FAILED;
}

int32_t getToolAttribute(ElsData* layer, bool layerForm, int32_t tool, int32_t attribute, std::string* text) {
  if (layerForm && layer == nullptr) return kNoLayer;
  // Checked here because the attribute number goes to the getters unparsed. The getter fills value
  // and unit, and formatAttribute turns both into text.
  if (attribute < 1 || attribute > 26) return API_ERR_INVALID_ARGUMENT;
  const int32_t kind = toolOf(tool);
  if (kind == 0) return API_ERR_INVALID_ARGUMENT;
  int32_t value[2] = {0, 0};
  int32_t unit = 0;
  const int32_t r = layerForm ? TSL_GetLayerToolAttribute(layer, kind, attribute, value, &unit)
                              : TSL_GetSystemToolAttribute(kind, attribute, value, &unit);
  if (r != 0) return API_ERR_INVALID_ARGUMENT;
  return formatAttribute(attribute, value, unit, text);
}

// The text into the block from byte 57 within the size at 55.
int32_t putAttributeText(ApiBlock& b, const std::string& text) {
  // The size counts the closing zero, so a size of 10 takes at most 9 characters and longer text
  // is cut. It must not be 0, or size - 1u would wrap to a huge limit; attributeSizeFits has to be
  // called first.
  const uint16_t size = b.get16(55);
  const size_t n = std::min<size_t>(text.size(), size - 1u);
  b.putBytes(kValueAt, text.data(), n);
  const char zero = 0;
  b.putBytes(kValueAt + n, &zero, 1);
  return API_OK;
}

// Tests that the size field itself lies in the block before reading it, then that the whole
// announced text area does. Callers run it before fetching the attribute, so an unusable reply
// area is refused early.
bool attributeSizeFits(const ApiBlock& b) {
  if (!b.holds(55, 2)) return false;
  const uint16_t size = b.get16(55);
  return size != 0 && b.holds(kValueAt, size);
}

}  // namespace

// Exposes the parser outside this unit with the same contract: a negative result is a refusal, and
// a null text leaves out unchanged.
int32_t parseToolAttribute(int32_t attribute, int32_t unit, const char* text, int32_t out[2]) {
  return parseAttribute(attribute, unit, text, out);
}

int32_t formatToolAttribute(int32_t attribute, const int32_t value[2], int32_t unit, std::string* text) {
  return formatAttribute(attribute, value, unit, text);
}

int32_t plainRelativeMeasure(unsigned char*, uint32_t) { return API_ERR_NOT_AVAILABLE; }
int32_t plainSetRelativeMeasureScale(unsigned char*, uint32_t) { return API_ERR_NOT_AVAILABLE; }

int32_t plainSetDocumentWindowRefresh(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetDocumentWindowRefresh;
  ApiBlock b(block);
  // The six bytes are the 32-bit window id and the 16-bit flag. The block handlers below follow
  // the same pattern: prove the length, read the fields, call the shared helper, and write a reply
  // only on success.
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  return setRefresh(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("on"))));
}

int32_t plainGetDocumentWindowRefresh(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDocumentWindowRefresh;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(b.get32(row.at("docwin")));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  b.put16(blocks::kArgs, TSL_GetDocumentWindowRefresh(w) != 0 ? 1 : 0);
  return API_OK;
}

int32_t plainGetDocumentID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDocumentID;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint32_t document = 0;
  const int32_t r = documentIdOf(b.get32(row.at("docwin")), &document);
  // The reply is written at the start of the argument area once the request has been read, so a
  // failed call leaves the request intact.
  if (r == API_OK) b.put32(blocks::kArgs, document);
  return r;
}

int32_t plainEnableSystemMenuCommands(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kEnableSystemMenuCommands;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 8)) return API_ERR_INVALID_ARGUMENT;
  // Passing 0xFFFFFFFF as p1 addresses the frame, so this one command covers what the text form
  // splits into two entry points.
  return enableSystemCommands(b.get32(row.at("p1")), b.get32(row.at("p2")));
}

int32_t plainSetViewWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetViewWindow;
  ApiBlock b(block);
  // 22 bytes are one 32-bit id, a 16-bit mode and four 32-bit coordinates. The casts to signed
  // types keep negative values negative.
  if (!b.holds(row.at("docwin"), 22)) return API_ERR_INVALID_ARGUMENT;
  return setViewWindow(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("p1"))),
                       static_cast<int32_t>(b.get32(row.at("p2"))), static_cast<int32_t>(b.get32(row.at("p3"))),
                       static_cast<int32_t>(b.get32(row.at("p4"))), static_cast<int32_t>(b.get32(row.at("p5"))));
}

int32_t plainNewView(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kNewView;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = newView(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("p1"))), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainGetVisiblePageArea(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetVisiblePageArea;
  ApiBlock b(block);
  // Only two 32-bit ids are read, but 18 bytes are required because the reply is longer than the
  // request: a 16-bit zero and four 32-bit values.
  if (!b.holds(row.at("docwin"), 18)) return API_ERR_INVALID_ARGUMENT;
  int32_t area[4] = {};
  const int32_t r = visiblePageArea(b.get32(row.at("docwin")), b.get32(row.at("p1")), area);
  if (r != API_OK) return r;
  b.put16(blocks::kArgs, 0);
  // The four values go to bytes 47, 51, 55 and 59, in the order visiblePageArea fills them.
  for (int i = 0; i < 4; ++i) b.put32(47 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(area[i]));
  return API_OK;
}

int32_t plainSetUIConfiguration(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetUIConfiguration;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 4)) return API_ERR_INVALID_ARGUMENT;
  return setConfiguration(static_cast<int16_t>(b.get16(row.at("p1"))), static_cast<int16_t>(b.get16(row.at("p2"))));
}

int32_t plainGetUIConfiguration(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetUIConfiguration;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 2)) return API_ERR_INVALID_ARGUMENT;
  uint16_t value = 0;
  const int32_t r = getConfiguration(static_cast<int16_t>(b.get16(row.at("p1"))), &value);
  if (r == API_OK) b.put16(blocks::kArgs, value);
  return r;
}

int32_t plainSetLayerToolAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetLayerToolAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("layer"), 10) || !b.holds(row.at("text"), 1)) return API_ERR_INVALID_ARGUMENT;
  const std::string text = b.text(row.at("text"));
  // When asLayerObject yields null, the true argument makes setToolAttribute answer kNoLayer.
  // Tool, attribute and unit are read unsigned, so 0xFFFF arrives as 65535 and falls outside the
  // accepted ranges.
  return setToolAttribute(asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(b.get32(row.at("layer"))))), true,
                          b.get16(row.at("p1")), b.get16(row.at("p2")), b.get16(row.at("p3")), text.c_str());
}

int32_t plainGetLayerToolAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetLayerToolAttribute;
  ApiBlock b(block);
  // The reply size and text area are fixed at bytes 55 and 57, apart from the row's own offsets,
  // so they are checked separately from the 8 bytes of layer id, tool and attribute.
  if (!b.holds(row.at("layer"), 8) || !attributeSizeFits(b)) return API_ERR_INVALID_ARGUMENT;
  std::string text;
  const int32_t r =
      getToolAttribute(asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(b.get32(row.at("layer"))))), true,
                       b.get16(row.at("p1")), b.get16(row.at("p2")), &text);
  return r == API_OK ? putAttributeText(b, text) : r;
}

int32_t plainSetSystemToolAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetSystemToolAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 6) || !b.holds(row.at("text"), 1)) return API_ERR_INVALID_ARGUMENT;
  const std::string text = b.text(row.at("text"));
  return setToolAttribute(nullptr, false, b.get16(row.at("p1")), b.get16(row.at("p2")), b.get16(row.at("p3")),
                          text.c_str());
}

int32_t plainGetSystemToolAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetSystemToolAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 4) || !attributeSizeFits(b)) return API_ERR_INVALID_ARGUMENT;
  std::string text;
  const int32_t r = getToolAttribute(nullptr, false, b.get16(row.at("p1")), b.get16(row.at("p2")), &text);
  return r == API_OK ? putAttributeText(b, text) : r;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_RELATIVEMEASURE(int32_t, char**, char*) { return API_ERR_NOT_AVAILABLE; }
TARVEX_API int32_t DDE_SETRELATIVEMEASURESCALE(int32_t, char**, char*) { return API_ERR_NOT_AVAILABLE; }

TARVEX_API int32_t DDE_SETDOCWINREFRESH(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return setRefresh(argId(argv[0]), argShort(argv[1]));
}

TARVEX_API int32_t DDE_GETDOCUMENTID(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  uint32_t document = 0;
  const int32_t r = documentIdOf(argId(argv[0]), &document);
  if (r == API_OK) api_WriteResult(result, "GetDocumentID", "%lu", static_cast<unsigned long>(document));
  return r;
}

TARVEX_API int32_t DDE_ENABLEDOCWINSYSTEMCMDS(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return enableSystemCommands(argId(argv[0]), argId(argv[1]));
}

TARVEX_API int32_t DDE_ENABLETVSYSTEMCMDS(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // Supplies the frame marker itself, so the client gives only the flags.
  return enableSystemCommands(0xFFFFFFFFu, argId(argv[0]));
}

TARVEX_API int32_t DDE_SETVIEWWINDOW(int32_t argc, char** argv, char*) {
  if (argc != 6) return API_ERR_ARGUMENT_COUNT;
  return setViewWindow(argId(argv[0]), argShort(argv[1]), QEL_OS_atol(argv[2]), QEL_OS_atol(argv[3]),
                       QEL_OS_atol(argv[4]), QEL_OS_atol(argv[5]));
}

TARVEX_API int32_t DDE_NEWVIEW(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t copy = argShort(argv[1]);
  uint32_t id = 0;
  // Any number other than 1 means no copy here, whereas the block form refuses values other than 0
  // and 1.
  const int32_t r = newView(argId(argv[0]), copy == 1 ? 1 : 0, &id);
  if (r == API_OK) api_WriteResult(result, "NewView", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_GETVISIBLEPAGEAREA(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  int32_t area[4] = {};
  // Without a second argument the page id is 0, and pageOfDocwin decides which page that stands
  // for.
  const int32_t r = visiblePageArea(argId(argv[0]), argc == 2 ? argId(argv[1]) : 0, area);
  if (r == API_OK)
    api_WriteResult(result, "GetVisiblePageArea", "%u,%ld,%ld,%ld,%ld", 0u, static_cast<long>(area[0]),
                    static_cast<long>(area[1]), static_cast<long>(area[2]), static_cast<long>(area[3]));
  return r;
}

TARVEX_API int32_t DDE_SETUICONFIGURATION(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // Text clients use the codes 1 to 47, so the code is translated before the shared helper sees
  // it. Passing it on directly would address a different item.
  const int32_t item = itemOfCode(argShort(argv[0]));
  if (item == 0) return API_ERR_INVALID_ARGUMENT;
  return setConfiguration(item, argShort(argv[1]));
}

TARVEX_API int32_t DDE_GETUICONFIGURATION(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  const int32_t item = itemOfCode(argShort(argv[0]));
  if (item == 0) return API_ERR_INVALID_ARGUMENT;
  uint16_t value = 0;
  const int32_t r = getConfiguration(item, &value);
  if (r == API_OK) api_WriteResult(result, "GetUIConfiguration", "%u", static_cast<unsigned>(value));
  return r;
}

TARVEX_API int32_t DDE_SETLAYERTOOLATTRIBUTE(int32_t argc, char** argv, char*) {
  if (argc < 5 || argc > 7) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  // The optional last argument is recognised by the count alone, so a client that gives it must
  // give the unit too. A missing window or layer ends as API_ERR_NO_OBJECT here, not as kNoLayer
  // as in the block form.
  ElsData* l = w != nullptr ? loadedLayer(w, argc == 7 ? argId(argv[6]) : 0, argId(argv[1])) : nullptr;
  if (l == nullptr) return API_ERR_NO_OBJECT;
  // Unit 3 is the default and one of the three parseAttribute accepts for a length, so the unit
  // can be left out for any attribute.
  const int32_t unit = argc >= 6 ? argShort(argv[5]) : 3;
  return setToolAttribute(l, true, static_cast<int32_t>(argId(argv[2])), static_cast<int32_t>(argId(argv[3])), unit,
                          argv[4]);
}

TARVEX_API int32_t DDE_GETLAYERTOOLATTRIBUTE(int32_t argc, char** argv, char* result) {
  if (argc < 4 || argc > 5) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  ElsData* l = w != nullptr ? loadedLayer(w, argc == 5 ? argId(argv[4]) : 0, argId(argv[1])) : nullptr;
  if (l == nullptr) return API_ERR_NO_OBJECT;
  // Refused before the attribute is fetched, since the text has nowhere else to go.
  if (result == nullptr) return API_ERR_FAILED;
  std::string text;
  const int32_t r =
      getToolAttribute(l, true, static_cast<int32_t>(argId(argv[2])), static_cast<int32_t>(argId(argv[3])), &text);
  if (r == API_OK) api_WriteResult(result, "GetLayerToolAttribute", "%s", text.c_str());
  return r;
}

TARVEX_API int32_t DDE_SETSYSTEMTOOLATTRIBUTE(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  const int32_t unit = argc == 4 ? argShort(argv[3]) : 3;
  return setToolAttribute(nullptr, false, static_cast<int32_t>(argId(argv[0])), static_cast<int32_t>(argId(argv[1])),
                          unit, argv[2]);
}

TARVEX_API int32_t DDE_GETSYSTEMTOOLATTRIBUTE(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_FAILED;
  std::string text;
  const int32_t r = getToolAttribute(nullptr, false, static_cast<int32_t>(argId(argv[0])),
                                     static_cast<int32_t>(argId(argv[1])), &text);
  if (r == API_OK) api_WriteResult(result, "GetSystemToolAttribute", "%s", text.c_str());
  return r;
}

TARVEX_API int32_t DDE_GETXREFPATH(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  std::string text;
  // Uses the same object id and property number as DDE_SETXREFPATH, so both reach the same
  // setting; the client's argument selects the format. Changing one of these numbers means
  // changing both functions.
  const int32_t r = propertyText(0xFFFFFFFFu, 0x110016, argId(argv[0]), &text);
  if (r == API_OK) api_WriteResult(result, "GetXRefPath", "%s", text.c_str());
  return r;
}

TARVEX_API int32_t DDE_SETXREFPATH(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // An empty path is refused here, before the property is touched, so this function cannot be used
  // to clear a path.
  if (argv[1] == nullptr || argv[1][0] == '\0') return API_ERR_INVALID_ARGUMENT;
  const int32_t r = setPropertyText(0xFFFFFFFFu, 0x110016, argId(argv[0]), argv[1]);
  // The path has already been checked, so an invalid argument reported by the property call is
  // passed to the client as an unknown format. Other results go through unchanged.
  return r == API_ERR_INVALID_ARGUMENT ? API_ERR_UNKNOWN_FORMAT : r;
}

}  // extern "C"
