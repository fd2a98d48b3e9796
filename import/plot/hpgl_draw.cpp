/* The HP-GL reader's drawing commands: the open polyline and its storing
 * as one level per pen, the polygon buffer with its subpolygons, and the
 * commands that draw (pen moves, encoded polylines, arcs, circles,
 * rectangles, polygon mode and the polygons it fills). */
#include "hpgl_interpreter.h"

namespace tarvex::hpgl {

// ---- Polylines ------------------------------------------------------------------

// The element as stored carries the level of the current pen.
bool Interpreter::store(ElementRecord* stored) {
  // A null record means the put failed. status_ and end_ then stop the command loop, and flush
  // tests status_ so that the last flush in run does not try to store again.
  if (stored != nullptr) {
    stored->cadLayer = static_cast<uint8_t>(pen_ - 1);
    return true;
  }
  efl_NoteMissingItem(1065, "");
  status_ = EFL_ERR_STORE;
  end_ = true;
  return false;
}

// Empties line_ in any case, so points gathered by the probe, with the pen up or as a single
// vertex are dropped. As it draws only while penDown_ is true, callers that lift the pen must
// flush before they change penDown_.
void Interpreter::flush() {
  if (real_ && penDown_ && line_.size() >= 2 && status_ != EFL_ERR_STORE) {
    if (line_.size() == 2) {
      LineElement e{};
      e.hdr.type = ELT_LINE;
      e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
      e.start = line_[0];
      e.end = line_[1];
      e.width = width_;
      e.colour = lineColour_;
      e.style = (lineStyle_ & 0xFF) | 0x800u;
      EGF_CalcLineMer(&e.hdr, map_);
      store(EEL_PutLine(parent_, &e, nullptr));
    } else {
      PolylineElement e{};
      e.hdr.type = ELT_POLYLINE;
      e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
      e.points = line_.data();
      e.count = static_cast<uint32_t>(line_.size());
      e.width = width_;
      e.colour = lineColour_;
      e.style = (lineStyle_ & 0xFF) | 0x800u;
      EGF_CalcPolylineMer(&e.hdr, map_);
      store(EEL_PutPolyline(parent_, &e, nullptr));
    }
  }
  line_.clear();
}

// The mapped current point as the next vertex: kept only with the pen down;
// a full buffer is drawn and the path goes on from its last point.
void Interpreter::writeVertex() {
  const MplPoint p = mapPoint(cur_);
  // Polygon vertices are kept with the pen up too, each with its pen state, because a filled
  // polygon uses them all and an edged one only those reached with the pen down.
  if (polygonMode_) {
    addPolygonVertex(p, penDown_);
    return;
  }
  if (!penDown_) return;
  line_.push_back(p);
  if (line_.size() >= kMaxVertices) {
    // At 4000 vertices flush empties line_ and the last one is pushed again, so vertex 4000 both
    // ends one polyline and begins the next. The probe gets here as well, which keeps its buffer
    // bounded.
    flush();
    line_.push_back(p);
  }
}

void Interpreter::movePoint(int64_t x, int64_t y, bool relative) {
  if (relative) {
    cur_.x = clampCoord(cur_.x + x);
    cur_.y = clampCoord(cur_.y + y);
  } else {
    cur_.x = x;
    cur_.y = y;
  }
}

Outcome Interpreter::penMove(bool down, bool setPen) {
  if (setPen) {
    // This must precede the change of penDown_, or flush would throw the open line away.
    if (!down && !polygonMode_) flush();
    penDown_ = down;
    skipSpaces();
    while (peek() == ',') next();
  }
  // The current point goes in first, so that a line begins where the pen stands: PD10,0 from (0,
  // 0) gives the vertices (0, 0) and (10, 0).
  writeVertex();
  for (;;) {
    int64_t x = 0, y = 0;
    if (!coordinate(&x)) break;
    if (!coordinate(&y)) break;  // a lone x is ignored
    movePoint(x, y, relative_);
    writeVertex();
    if (end_) break;
  }
  return Outcome::Good;
}

// ---- Polygon buffer -------------------------------------------------------------

void Interpreter::noteLimit() {
  if (real_ && !limitNoted_) efl_NoteMissingItem(1074, "");
  limitNoted_ = true;
}

void Interpreter::emptyPolygonBuffer() {
  for (auto& s : subs_) s.clear();
  kept_ = 0;
  subOpen_ = false;
}

void Interpreter::startSubpolygon() {
  // Slots below kept_ are closed subpolygons and subs_[kept_] is the one being filled; kept_ moves
  // on only in closeSubpolygon. Once 100 are kept, subOpen_ stays false and addPolygonVertex drops
  // what follows.
  subOpen_ = kept_ < kMaxSubpolygons;
  if (!subOpen_) {
    noteLimit();
    return;
  }
  if (subs_.size() <= kept_) subs_.resize(kept_ + 1);
  subs_[kept_].clear();
}

void Interpreter::closeSubpolygon() {
  if (subOpen_) {
    // A subpolygon with fewer than two vertices is discarded and its slot used again. In PM0, CI,
    // PM2 the lone start point and the empty subpolygon opened after the circle both vanish,
    // leaving kept_ at 1.
    if (subs_[kept_].size() > 1) {
      ++kept_;
    } else {
      subs_[kept_].clear();
    }
  }
  subOpen_ = false;
}

void Interpreter::addPolygonVertex(const MplPoint& p, bool down) {
  if (!subOpen_) {
    noteLimit();
    return;
  }
  std::vector<Vertex>& v = subs_[kept_];
  if (v.size() >= kMaxVertices) {
    noteLimit();
    return;
  }
  if (v.capacity() == 0) v.reserve(64);
  v.push_back({p, down});
}

void Interpreter::fillOf(uint32_t* fillColour, uint32_t* fillStyle) {
  // A shading level comes first and takes a shade of the line colour, which is entered in the
  // palette too. Otherwise style 3 holds while transparent_ is set, as it is by default, and
  // fillStyle_ counts only after TR0.
  if (shading_ >= 0) {
    const PaletteColour shade = QEL_CLOR_GetShadeOf(QEL_CLOR_EGFtoQEL(lineColour_), static_cast<int16_t>(shading_));
    if (layer_ != nullptr && layer_->palette != nullptr) QEL_CLOR_AddColour(layer_->palette, shade);
    *fillColour = QEL_CLOR_QELtoEGF(shade);
    *fillStyle = 3;
    return;
  }
  *fillColour = lineColour_;
  *fillStyle = transparent_ ? 3 : fillStyle_;
}

Outcome Interpreter::polygon(bool filled) {
  if (!real_ || kept_ == 0) return Outcome::Good;
  std::vector<MplPoint> points;
  std::vector<uint16_t> counts;
  for (size_t i = 0; i < kept_; ++i) {
    const size_t before = points.size();
    for (const Vertex& v : subs_[i])
      if (filled || v.down) points.push_back(v.p);
    if (points.size() == before) continue;
    const MplPoint first = points[before];
    const MplPoint last = points.back();
    // A ring is closed by repeating its first point unless it already ends there: three corners
    // give a count of 4. With at most 4000 vertices in a subpolygon the count fits 16 bits.
    if (last.x != first.x || last.y != first.y) points.push_back(first);
    counts.push_back(static_cast<uint16_t>(points.size() - before));
  }
  if (points.empty()) return Outcome::Good;
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.points = points.data();
  e.count = static_cast<uint32_t>(points.size());
  if (counts.size() > 1) {
    e.ringCount = static_cast<uint32_t>(counts.size());
    e.ringSizes = counts.data();
  }
  e.width = width_;
  e.lineColour = lineColour_;
  uint32_t fill = 0;
  e.fillColour = lineColour_;
  if (filled) fillOf(&e.fillColour, &fill);
  // The line style takes the low byte and the fill style bits 8 to 10: line style 1 with fill 3
  // gives 0x301 before the two fixed flags.
  e.style = (lineStyle_ & 0xFF) | ((fill & 7u) << 8) | 0x2000u | 0x4000u;
  EGF_CalcPolygonMer(&e.hdr, map_);
  store(EEL_PutPolygon(parent_, &e, nullptr));
  return Outcome::Good;
}

Outcome Interpreter::rectangle(bool relative, bool filled) {
  // Leaving polygon mode also empties the buffer, so an EP or FP right after a rectangle finds
  // nothing to draw.
  leavePolygonMode();
  int64_t x = 0, y = 0;
  if (!coordinate(&x)) return Outcome::Good;
  coordinate(&y);
  if (!real_) return Outcome::Good;
  const Point64 n = relative ? Point64{clampCoord(cur_.x + x), clampCoord(cur_.y + y)} : Point64{x, y};
  MplPoint pts[4] = {mapPoint(cur_), mapPoint(cur_.x, n.y), mapPoint(n), mapPoint(n.x, cur_.y)};
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.points = pts;
  e.count = 4;
  e.width = width_;
  e.lineColour = e.fillColour = lineColour_;
  uint32_t fill = 0;
  if (filled) fillOf(&e.fillColour, &fill);
  e.style = (lineStyle_ & 0xFF) | ((fill & 7u) << 8) | 0x4000u;
  EGF_CalcPolygonMer(&e.hdr, map_);
  store(EEL_PutPolygon(parent_, &e, nullptr));
  return Outcome::Good;
}

// ---- Drawing commands -------------------------------------------------------------

// Encoded polylines: base-64 or base-32 pairs, relative unless "=" says.
int64_t Interpreter::decodeNumber(bool base32) {
  // Digits come lowest first, the byte range tells the last digit from the others, and bit 0 of
  // the sum is the sign. In base 64 the bytes 83, 192 give 20 + 1 * 64 = 84, which is 42, and 84,
  // 192 give 85, which is -42.
  uint64_t v = 0;
  uint64_t weight = 1;
  int places = 0;
  for (;;) {
    // Read from in_ directly: next() would answer 26 at the end of the data, which matches neither
    // range below, and the loop would not end.
    int b = in_.next();
    if (b < 0) b = 0;
    if (b == 0) break;
    if (base32) b &= 0x7F;
    const int first = 63, lastStart = base32 ? 95 : 191, lastEnd = base32 ? 126 : 254;
    if (b >= first && b < lastStart) {
      // Digits after the ninth are consumed but not added, so v and weight cannot overflow.
      if (places < kMaxEncodedPlaces) v += static_cast<uint64_t>(b - first) * weight;
      ++places;
      if (places < kMaxEncodedPlaces) weight *= base32 ? 32 : 64;
    } else if (b >= lastStart && b <= lastEnd) {
      if (places < kMaxEncodedPlaces) v += static_cast<uint64_t>(b - lastStart) * weight;
      break;
    }
  }
  const auto s = static_cast<int64_t>(std::min<uint64_t>(v, kEncodedLimit));
  return (v & 1) ? (1 - s) / 2 : s / 2;
}

Outcome Interpreter::cmdPE() {
  bool base32 = false;
  bool absolute = false;
  writeVertex();
  while (!end_) {
    int b = in_.peek();
    if (b < 0) b = 0;
    b &= 0x7F;
    if (b == 0 || b == ';') {
      in_.next();
      flush();
      break;
    }
    if (b == '7') {
      in_.next();
      base32 = true;
    } else if (b == ':') {
      in_.next();
      const int64_t pen = decodeNumber(base32);
      // The points so far must be drawn before selectPen changes the level, colour and width.
      flush();
      penDown_ = true;
      writeVertex();
      // In polygon mode selectPen would only count an error. The clamp keeps a bad number out of
      // the pen range yet within 32 bits.
      if (!polygonMode_) selectPen(static_cast<int32_t>(std::clamp<int64_t>(pen, -1, kPens + 1)));
    } else if (b == '<') {
      in_.next();
      flush();
      penDown_ = false;
    } else if (b == '=') {
      in_.next();
      absolute = true;
    } else if (b == '>') {
      in_.next();
      // The number is read only so that its digits are not taken for a coordinate pair.
      decodeNumber(base32);
    } else if (b < '0') {
      in_.next();
    } else {
      // x and y are decoded in separate statements because both consume input and x comes first.
      const int64_t x = clampCoord(decodeNumber(base32) * 4096);
      const int64_t y = clampCoord(decodeNumber(base32) * 4096);
      movePoint(x, y, !absolute);
      writeVertex();
      penDown_ = true;
      absolute = false;
    }
  }
  return Outcome::Good;
}

Outcome Interpreter::arc(bool relative) {
  if (!polygonMode_) flush();
  int64_t cx = 0, cy = 0;
  double sweep = 0;
  coordinate(&cx);
  coordinate(&cy);
  real(&sweep);
  if (relative) {
    cx = clampCoord(cur_.x + cx);
    cy = clampCoord(cur_.y + cy);
  }
  const double dx = static_cast<double>(cur_.x - cx), dy = static_cast<double>(cur_.y - cy);
  const double r = std::trunc(std::sqrt(dx * dx + dy * dy));
  const double a = std::atan2(dy, dx) / kDegToRad;
  // The element runs from the smaller angle to the larger: a start at 90 degrees with a sweep of
  // -30 is stored as 60 to 90.
  const double from = sweep >= 0 ? a : a + sweep;
  const double to = sweep >= 0 ? a + sweep : a;
  if (real_ || polygonMode_) {
    ArcElement e{};
    e.hdr.type = ELT_ARC;
    e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
    e.centre = mapPoint(cx, cy);
    // Under user scaling the arc is scaled like its points (an elliptic arc
    // when the two factors differ, as CI's circle becomes an ellipse).
    e.rx = satd(r * (scaling_ ? std::fabs(sx_) : 1.0));
    e.ry = satd(r * (scaling_ ? std::fabs(sy_) : 1.0));
    e.startAngle = satd(from * 1000000.0);
    e.endAngle = satd(to * 1000000.0);
    if (e.endAngle <= e.startAngle) e.endAngle = sat(int64_t{e.endAngle} + 360000000);
    e.width = width_;
    e.colour = lineColour_;
    e.style = (lineStyle_ & 0xFF) | 0x800u;
    if (polygonMode_) {
      if (PolylineElement* p = EEL_XlatArcToPolyline(&e)) {
        for (uint32_t i = 0; i < p->count; ++i) {
          // For a negative sweep the vertices are taken backwards, so that the path goes on from
          // the current point.
          const uint32_t k = sweep >= 0 ? i : p->count - 1 - i;
          addPolygonVertex(p->points[k], penDown_);
        }
        EEL_FreeObject(&p->hdr);
      }
    } else {
      EGF_CalcArcMer(&e.hdr, map_);
      store(EEL_PutArc(parent_, &e, nullptr));
    }
  }
  // The pen moves to the arc's end, worked out in unscaled coordinates: from (10, 0) about the
  // origin a sweep of 90 leaves it at (0, 10).
  const double e = (a + sweep) * kDegToRad;
  cur_ = {clampCoord(cx + clampCoord(std::trunc(r * std::cos(e)))),
          clampCoord(cy + clampCoord(std::trunc(r * std::sin(e))))};
  return Outcome::Good;
}

Outcome Interpreter::cmdCI() {
  if (!polygonMode_) flush();
  int64_t r = 0;
  int32_t chord = 0;
  coordinate(&r);
  integer(&chord);
  r = r < 0 ? -r : r;
  if (!real_ && !polygonMode_) return Outcome::Good;
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.centre = mapPoint(cur_);
  e.corner = mapPoint(clampCoord(cur_.x + r), clampCoord(cur_.y + r));
  e.lineColour = e.fillColour = lineColour_;
  e.width = width_;
  e.style = lineStyle_ & 0xFF;
  if (polygonMode_) {
    // A circle is a subpolygon of its own: the running one is closed before it and a new one
    // opened after it. Its vertices count as pen down, so EP draws it whatever the pen state.
    closeSubpolygon();
    if (PolygonElement* p = EEL_XlatEllipseToPolygon(&e)) {
      startSubpolygon();
      for (uint32_t i = 0; i < p->count; ++i) addPolygonVertex(p->points[i], true);
      closeSubpolygon();
      EEL_FreeObject(&p->hdr);
    }
    startSubpolygon();
    return Outcome::Good;
  }
  EGF_CalcEllipseMer(&e.hdr, map_);
  store(EEL_PutEllipse(parent_, &e, nullptr));
  return Outcome::Good;
}

Outcome Interpreter::cmdPM() {
  const int b = next();
  if (b == '1') {
    closeSubpolygon();
    startSubpolygon();
  } else if (b == '2') {
    // PM2 keeps the closed subpolygons, and polygon only reads them, so FP and EP can draw the
    // same buffer in turn.
    closeSubpolygon();
    polygonMode_ = false;
  } else {
    if (!polygonMode_) flush();
    emptyPolygonBuffer();
    polygonMode_ = true;
    startSubpolygon();
    addPolygonVertex(mapPoint(cur_), penDown_);
  }
  return Outcome::Good;
}

}  // namespace tarvex::hpgl
