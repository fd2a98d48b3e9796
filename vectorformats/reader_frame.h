/* What every reader of the vector exchange formats shares: one read session
 * (the layer being read, its map, view and edit descriptor, the work buffer
 * of points and text, the progress line), the guard that lets one read or
 * write run at a time, the drawing-to-work mapping with its default fit to
 * the page, the colour and angle helpers and the put of an element under its
 * group. A format's reader builds on this frame. */
#ifndef TARVEX_VECTORFORMATS_READER_FRAME_H
#define TARVEX_VECTORFORMATS_READER_FRAME_H

#include <cstdint>
#include <string>

#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex30.h"
#include "tarvex_messages.h"

namespace tarvex::vec {

// The work buffer: 32040 bytes, 8 bytes a point.
constexpr uint32_t kWorkBufferBytes = 32040;
constexpr int kWorkPoints = 4005;

// Element style-word fields.
constexpr uint32_t kCapsRound = 1u << 11;  // end caps 1
constexpr uint32_t kFillOn = 1u << 8;      // fill mode 1
constexpr uint32_t kClosed = 0x4000;

// What a read answers while another read or write runs: the file cannot be
// read now, as when another program holds it.
constexpr int32_t kBusy = EFL_ERR_INUSE;

// The one read or write that runs at a time: set while a session lives.
class SessionGuard {
 public:
  SessionGuard();
  ~SessionGuard();
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Drawing units to element units: sx, sy, ox, oy as 32-bit floats.
struct Transform {
  float sx = 1, sy = 1, ox = 0, oy = 0;
  MplPoint point(double x, double y) const;
  // A length along x or y in element units.
  static int32_t length(float s, double l);
};

// The context's numbers as the transform of the readers.
Transform transformOf(const ACADinfo& c);
// Fits the context's drawing extent into the page: the active raster's
// extent, else 40800 x 52800 dots.
void defaultTransform(const MapRecord* layerMap, ACADinfo& c);

// Colour values 0x00RRGGBB.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }
// The element colours that stand for the page's colours: its background
// (white on screen) and the foreground (black on screen).
constexpr uint32_t kBackgroundColour = 0x000000;
constexpr uint32_t kForegroundColour = 0xFFFFFF;
// The colour of a DSI colour number (the basic table, else the graded one;
// beyond 415 the last graded entry).
uint32_t dsiColour(int32_t number);
// The DSI number of a colour value: its place in the basic table, else 4.
int32_t dsiColourNumber(uint32_t colour);
// Degrees to tenths (0..3599) and to millionths (0..359999999).
int32_t tenthsOf(double degrees);
int32_t millionthsOf(double degrees);
// A saturating truncation of a double.
inline int32_t trunc32(double v) { return mpl_DoubleToInt32Sat(v); }

// One read: what the frame takes of the layer and sets up for the records.
class ReadSession {
 public:
  // module: the source name logged with message 1050.
  ReadSession(void* layer, const char* module);
  ~ReadSession();
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  // Another read or write runs (the guard refused this one): the reader
  // answers kBusy.
  bool busy() const { return !guard_.held(); }
  // The edit descriptor, or false after logging message 1050.
  bool haveTarget();
  // Measures the stream from its position to the end, attaches the read
  // buffer and asks the memory check; false when refused (message boxes
  // are then switched off for the rest of the load).
  bool measureAndCheck(Stream* stream);
  // Allocates the work buffer; false when memory is short.
  bool allocWork();

  // Progress text of the message and the total (0 counts as 1); show()
  // with every5 shows only multiples of 5.
  void loadProgress(uint32_t msgid, int64_t total);
  void showProgress(int64_t done, bool every5);

  // Calculates the rectangle of the work element and puts it under the
  // parent (the root group when null): the copy, or null after noting
  // missing item 1065.
  ElementRecord* put(ElementRecord* work, GroupElement* parent = nullptr);

  // The end of a read: logs the register under the layer's file name and
  // clears the status line.
  void logAndClear();
  // On success: both format codes and the layer's rectangle.
  void succeed(int32_t formatCode);

  ElsData* layer = nullptr;
  EdtDesc* desc = nullptr;
  void* view = nullptr;
  MapRecord* map = nullptr;
  int64_t size = 0;
  MplPoint* points = nullptr;  // the work buffer
  const char* module = "";

 private:
  SessionGuard guard_;
  int64_t total_ = 1;
  int lastPercent_ = -1;
  std::string progress_;
};

// The ACADinfo slot of a read: the caller's context, one created and
// handed back in the slot, or one of the read's own (freed at the end).
class ContextSlot {
 public:
  ContextSlot(void** slot, void* layer, int32_t format);
  ~ContextSlot();
  ContextSlot(const ContextSlot&) = delete;
  ContextSlot& operator=(const ContextSlot&) = delete;
  ACADinfo* get() const { return ctx_; }
  // True when the caller handed a context in.
  bool given() const { return given_; }

 private:
  ACADinfo* ctx_ = nullptr;
  bool own_ = false;
  bool given_ = false;
};

}  // namespace tarvex::vec

#endif
