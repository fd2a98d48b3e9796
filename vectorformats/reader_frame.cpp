/* The frame of every read of the vector exchange formats: the session that
 * holds the layer being read and the work buffer, the one-at-a-time guard,
 * the mapping from drawing units to element units and its default fit to
 * the page, progress texts, colours, angles and the put of an element. */
#include "reader_frame.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex_properties.h"

namespace tarvex::vec {
namespace {

// Set while a read or write runs; readers on two threads race for it.
std::atomic<bool> gActive{false};

constexpr double kDefaultPageWidth = 40800;   // 34 inches at 1200 dots per inch
constexpr double kDefaultPageHeight = 52800;  // 44 inches

// The place in the table is the colour number; dsiColour() looks up by it and dsiColourNumber()
// searches for it.
constexpr uint32_t kBasic[16] = {
    rgb(255, 255, 255), rgb(0, 0, 0),     rgb(0, 0, 255),     rgb(0, 255, 0),
    rgb(255, 0, 0),     rgb(255, 255, 0), rgb(0, 255, 255),   rgb(255, 0, 255),
    rgb(192, 192, 192), rgb(128, 128, 128), rgb(0, 0, 128),   rgb(0, 128, 0),
    rgb(128, 0, 0),     rgb(128, 128, 0), rgb(0, 128, 128),   rgb(128, 0, 128)};

// The graded table: the basic colour number of each of its 26 entries.
constexpr int kGraded[26] = {0, 2, 2, 2, 6, 6, 6, 6, 3, 3, 3, 5, 5, 5, 5, 5, 4, 4, 4, 4, 7, 7, 7, 7, 7, 8};

// The message text with its "%d" replaced by the value and "%%" by "%".
std::string formatPercent(const std::string& format, int value) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // With value 45, "%d%% read" becomes "45% read". A percent sign before any other character, or
    // at the end of the text, is copied as it stands.
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 'd') {
        out += std::to_string(value);
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}

}  // namespace

// Does not wait: of several sessions starting at once, one changes the flag from false to true and
// the others find held() false. The acquire here pairs with the release in the destructor, so a
// new holder sees what the last one wrote.
SessionGuard::SessionGuard() {
  bool idle = false;
  held_ = gActive.compare_exchange_strong(idle, true, std::memory_order_acquire);
}
SessionGuard::~SessionGuard() {
  // A refused guard must leave the flag alone, or it would end the claim of the session that is
  // still running.
  if (held_) gActive.store(false, std::memory_order_release);
}

// ox and oy are stored in drawing units, so they are multiplied by the scale here. y is turned
// over, since drawing y grows upwards. The result is moved by one dot and counted in 4096 units a
// dot: with scale 1 and ox 0, x = 10 gives 9 * 4096 = 36864; with oy 100, y = 10 gives 89 * 4096 =
// 364544.
MplPoint Transform::point(double x, double y) const {
  const double fx = static_cast<float>(x), fy = static_cast<float>(y);
  const double X = ((static_cast<double>(sx) * fx + static_cast<double>(ox) * sx) - 1.0) * 4096.0 + 0.5;
  const double Y = ((-static_cast<double>(sy) * fy + static_cast<double>(oy) * sy) - 1.0) * 4096.0 + 0.5;
  return {trunc32(X), trunc32(Y)};
}

// A length takes neither the offset nor the one-dot shift of point(): 2.5 at scale 1 gives 10240.
int32_t Transform::length(float s, double l) { return trunc32(static_cast<double>(s) * l * 4096.0); }

// The context holds its offsets after scaling, so they are divided by the scale: x scale 2 and x
// offset -200 give ox -100, and point() multiplies it back. A zero scale gives offset 0 instead of
// a division by zero.
Transform transformOf(const ACADinfo& c) {
  Transform t;
  t.sx = static_cast<float>(c.xScale);
  t.sy = static_cast<float>(c.yScale);
  t.ox = c.xScale != 0 ? static_cast<float>(c.xOffset / c.xScale) : 0.0f;
  t.oy = c.yScale != 0 ? static_cast<float>(c.yOffset / c.yScale) : 0.0f;
  return t;
}

// The default page size stays in force unless there is an active raster, both maps are known and
// both rectangle calls succeed.
void defaultTransform(const MapRecord* layerMap, ACADinfo& c) {
  double w = kDefaultPageWidth, h = kDefaultPageHeight;
  if (void* raster = COM_GetActiveRasterElement()) {
    const auto* rasterMap = tarvex::tslViewGet<VPROP_MAP>(nullptr, raster);
    MplRect page{}, work{};
    if (rasterMap != nullptr && layerMap != nullptr && MPL_GetMER(&page, rasterMap) == 0 &&
        MPL_PAGEtoWORK(&page, &work, layerMap) == 0) {
      w = static_cast<double>(work.x1) - work.x0;
      h = static_cast<double>(work.y1) - work.y0;
    }
  }
  const float dx = static_cast<float>(c.extMaxX - c.extMinX);
  const float dy = static_cast<float>(c.extMaxY - c.extMinY);
  // An extent that is empty in one direction or not finite cannot give a scale. The context then
  // gets the page itself as its extent, at scale 1.
  if (dx != 0 && dy != 0 && std::isfinite(dx) && std::isfinite(dy)) {
    c.xScale = w / dx;
    c.yScale = h / dy;
  } else {
    c.extMinX = 0;
    c.extMaxX = w;
    c.extMaxY = h;
    c.extMinY = 0;
    c.xScale = c.yScale = 1.0;
  }
  // Negated as a 64-bit number, because the lowest 32-bit value has no positive counterpart.
  c.xOffset = mpl_Int64ToInt32Sat(-static_cast<int64_t>(trunc32(c.extMinX * c.xScale)));
  // Since point() turns y over, this offset puts the lowest y at the page height and the highest
  // at 0. For y from 100 to 300 on a height of 52800 the scale is 264 and the offset 79200: 100
  // lands at 52800 and 300 at 0.
  c.yOffset = trunc32(h + std::trunc(c.extMinY * c.yScale));
}

uint32_t dsiColour(int32_t number) {
  // The sign is dropped, in 64 bits so that the lowest 32-bit number can be negated too.
  const int64_t c = number < 0 ? -static_cast<int64_t>(number) : number;
  // Number 100 gives entry 6 of the graded table, which names basic colour 6, rgb(0, 255, 255).
  // Numbers above 415 use the last entry.
  const int64_t index = c <= 415 ? c / 16 : 25;
  const uint32_t colour = c <= 15 ? kBasic[c] : kBasic[kGraded[index]];
  // Black (colour 1) is the element colour of the page's background: it is
  // drawn in the foreground colour, as the other readers give a file's
  // black, so that it shows on the white page as on the design screen.
  return colour == kBackgroundColour ? kForegroundColour : colour;
}

// Ignores the top byte and accepts exact matches only. It does not fully undo dsiColour(): number
// 1 comes back from there as white, which is number 0 here.
int32_t dsiColourNumber(uint32_t colour) {
  for (int i = 0; i < 16; ++i)
    if (kBasic[i] == (colour & 0xFFFFFFu)) return i;
  return 4;
}

// Rounding comes before the remainder, so 359.96 degrees becomes 3600 and then 0, never 3600
// itself. 450 degrees gives 900.
int32_t tenthsOf(double degrees) {
  int64_t t = static_cast<int64_t>(trunc32(degrees * 10 + 0.5)) % 3600;
  if (t < 0) t += 3600;
  return static_cast<int32_t>(t);
}

int32_t millionthsOf(double degrees) {
  const double v = degrees * 1000000.0 + 0.5;
  // Converting a value that is not finite or does not fit in 64 bits is undefined in C++, so such
  // angles become 0.
  int64_t t = std::isfinite(v) && std::fabs(v) < 9e18 ? static_cast<int64_t>(v) % 360000000 : 0;
  if (t < 0) t += 360000000;
  return static_cast<int32_t>(t);
}

ReadSession::ReadSession(void* layerObject, const char* moduleName) : module(moduleName) {
  // A refused session takes nothing from the layer, so layer and desc stay null.
  if (busy()) return;
  layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr) return;
  map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  view = DOC_GetView(nullptr, layer);
  desc = eel_GetEdtDesc(layer);
  // put() falls back on the root group, so a descriptor without one counts as none.
  if (desc != nullptr && desc->root == nullptr) desc = nullptr;
}

// Members are destroyed after this body, so the buffer is freed while the guard is still held.
ReadSession::~ReadSession() {
  if (points != nullptr) RMM_Free(points);
}

// Must have answered true before put() without a parent or succeed() is called, as both use desc
// unchecked.
bool ReadSession::haveTarget() {
  if (desc != nullptr) return true;
  MSG_LogMsg_Named(-1, MSG_NO_EDIT_DESCRIPTOR, 0, 0, module, __LINE__);
  return false;
}

bool ReadSession::measureAndCheck(Stream* stream) {
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  if (start < 0 || end < 0) return false;
  // Measuring moved the stream to its end; the read has to go on from where it stood.
  FLR_Seek(stream, start, FLR_SEEK_SET);
  size = end > start ? end - start : 0;
  FLR_Buffer(stream);
  // The check counts in whole kilobytes, at least one: 5000 bytes count as 4.
  const int64_t kb = size / 1024 > 0 ? size / 1024 : 1;
  if (COM_MemCheck(2584, 2592, static_cast<int32_t>(kb)) != 0) {
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX);
    return false;
  }
  return true;
}

bool ReadSession::allocWork() {
  points = static_cast<MplPoint*>(RMM_CallocName(1, kWorkBufferBytes, __FILE__, __LINE__));
  return points != nullptr;
}

void ReadSession::loadProgress(uint32_t msgid, int64_t total) {
  char text[81] = "";
  MSG_LoadString(msgid, text, sizeof text);
  progress_ = text;
  total_ = total > 0 ? total : 1;
  // No percentage equals -1, so the first call can show even 0.
  lastPercent_ = -1;
}

void ReadSession::showProgress(int64_t done, bool every5) {
  // 50 of 200 gives 25. An unchanged percentage is not shown again, so calling this for every
  // record is cheap.
  const auto p = static_cast<int16_t>(done * 100 / total_);
  if (p == lastPercent_) return;
  if (every5 && p % 5 != 0) return;
  lastPercent_ = p;
  efl_StatusMsg(formatPercent(progress_, p).c_str());
}

// The type field decides which element the record is cast to, so work must be the header of a
// complete element of that type. Its old links are cleared first, which lets a caller use one
// element as a pattern for several puts.
ElementRecord* ReadSession::put(ElementRecord* work, GroupElement* parent) {
  if (parent == nullptr) parent = desc->root;
  work->previous = work->next = work->parent = nullptr;
  work->flags = ELF_VISIBLE;
  ElementRecord* copy = nullptr;
  switch (work->type) {
    case ELT_LINE:
      EGF_CalcLineMer(work, map);
      copy = EEL_PutLine(parent, reinterpret_cast<LineElement*>(work), nullptr);
      break;
    case ELT_ARC:
      EGF_CalcArcMer(work, map);
      copy = EEL_PutArc(parent, reinterpret_cast<ArcElement*>(work), nullptr);
      break;
    case ELT_ELLIPSE:
      EGF_CalcEllipseMer(work, map);
      copy = EEL_PutEllipse(parent, reinterpret_cast<EllipseElement*>(work), nullptr);
      break;
    case ELT_ARROW:
      EGF_CalcArrowMer(work, map);
      copy = EEL_PutArrow(parent, reinterpret_cast<ArrowElement*>(work), nullptr);
      break;
    case ELT_POLYLINE:
      EGF_CalcPolylineMer(work, map);
      copy = EEL_PutPolyline(parent, reinterpret_cast<PolylineElement*>(work), nullptr);
      break;
    case ELT_POLYGON:
      EGF_CalcPolygonMer(work, map);
      copy = EEL_PutPolygon(parent, reinterpret_cast<PolygonElement*>(work), nullptr);
      break;
    case ELT_TEXT:
      EGF_CalcTextMer(work, map);
      copy = EEL_PutText(parent, reinterpret_cast<TextElement*>(work), nullptr);
      break;
    default:
      // Other types go in as they are, without a rectangle being calculated here.
      copy = EEL_PutObject(parent, work, nullptr);
      break;
  }
  if (copy == nullptr) efl_NoteMissingItem(MSG_OBJECTS_NOT_SAVED, "");
  return copy;
}

void ReadSession::logAndClear() {
  efl_LogMissingItems(layer != nullptr ? layer->file.fileName : "");
  efl_StatusMsg("");
}

void ReadSession::succeed(int32_t formatCode) {
  desc->formatCode1 = desc->formatCode2 = formatCode;
  if (view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    // Mer lists both x values before the y values, so the corners are regrouped here.
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
}

// A context found in the slot is used as it is and never freed here. A new one belongs to the
// caller when there is a slot to hand it back in, and otherwise to this object. get() is null when
// creation failed.
ContextSlot::ContextSlot(void** slot, void* layer, int32_t format) {
  if (slot != nullptr && *slot != nullptr) {
    ctx_ = static_cast<ACADinfo*>(*slot);
    given_ = true;
    return;
  }
  ctx_ = EFL_CreateACADinfo(layer, format);
  if (ctx_ == nullptr) return;
  if (slot != nullptr) *slot = ctx_;
  else own_ = true;
}

ContextSlot::~ContextSlot() {
  if (own_ && ctx_ != nullptr) RMM_Free(ctx_);
}

}  // namespace tarvex::vec

extern "C" {
// Clears the flag whoever holds it, so a session that is still alive no longer keeps a second one
// out.
TARVEX_API void vec_ResetState(void) { tarvex::vec::gActive.store(false); }
}
