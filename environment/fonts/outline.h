// Glyph outlines of the stroke drivers: the byte form of contours and curve
// records (16.16 points, y downward), the 2 x 2 placement matrix, and the
// conversion of an outline into polylines or point lists. The Hershey, ME10
// and shape drivers build their glyphs with OutlineWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex::fnt {

inline constexpr uint32_t kContourClosed = 24;
inline constexpr uint32_t kContourOpen = 25;
inline constexpr uint16_t kCurveLines = 1;
inline constexpr uint16_t kCurveSpline = 2;

// The shared outline buffer holds 15000 four-byte elements; a glyph's
// outline never grows beyond it (sizes are u16 in every interface).
inline constexpr size_t kOutlineCapacity = 15000 * 4;
// Enumeration reports at most this many polylines of a glyph.
inline constexpr int kEnumMaxLines = 64;
inline constexpr size_t kEnumMaxPoints = 12500;

// Builds an outline of open contours, each a contour record and one curve
// record of lines. Points beyond the capacity are dropped (the outline is
// cut, never written past its limit); truncated() tells.
class OutlineWriter {
 public:
  explicit OutlineWriter(size_t capacity = kOutlineCapacity) : capacity_(capacity) {}
  // Ends the current contour (when it has points) and starts a new one.
  void moveTo(int32_t x, int32_t y);
  void lineTo(int32_t x, int32_t y);
  // Ends the current contour, keeping it when it holds at least minPoints.
  void endContour(int minPoints = 1);
  // Makes room for an outline of about this many points at once (a hint:
  // fewer growth steps, never more bytes than the capacity).
  void reserve(size_t points);
  bool truncated() const { return truncated_; }
  int contours() const { return contours_; }
  // Finishes and hands out the bytes.
  std::vector<uint8_t> finish(int minPoints = 1);

 private:
  void flush(int minPoints);
  size_t capacity_;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> points_;  // x, y pairs of the open contour
  bool truncated_ = false;
  int contours_ = 0;
};

struct GlyphMatrix {
  int32_t m00 = 0x10000, m01 = 0, m10 = 0, m11 = 0x10000;
};

void matrixSetDiagonal(GlyphMatrix& m, int32_t value);
void matrixScale(GlyphMatrix& m, int32_t factor);
void matrixRotate(GlyphMatrix& m, int32_t angle);
void matrixShear(GlyphMatrix& m, int32_t angle1, int32_t angle2);
void outlineTransform(uint8_t* outline, size_t size, const GlyphMatrix& m, int32_t dx, int32_t dy);

// Polylines of an outline: points (x, y pairs) and counts. Whole units for
// drawing (shift 16), 1/4096 units for enumeration (shift 4, splines as two
// points a segment). At most maxLines polylines and maxPoints points.
struct PolylineSet {
  std::vector<int32_t> points;
  std::vector<int32_t> counts;
  int32_t total() const { return int32_t(points.size() / 2); }
};
int outlineToPolygons(const uint8_t* outline, size_t size, int maxLines, PolylineSet& out);
int outlineToPointList(const uint8_t* outline, size_t size, int maxLines, size_t maxPoints,
                       PolylineSet& out);

}  // namespace tarvex::fnt
