/* The DSI-DWG writer: the elements of a vector layer as 64-byte records
 * that the DSI-DWG reader turns back into the same kinds of elements. Lines,
 * polylines and polygons become segments (a filled polygon adds its fill
 * record), arcs and ellipses one record each, arrows one or two, texts a
 * record and a data block; groups are flattened and formatted texts written
 * through their standard element form. Annotations and paste elements are
 * reported and left out. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsi_records.h"
#include "tarvex05.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::vec {
namespace {

// Results are bit sets that callers OR together. A value inside kFailureBits means the stream
// failed and stops the run, while kPartly lies outside that mask, so writing goes on and the
// caller still learns that something was lost or simplified.
constexpr int32_t kWriteFailed = 1;
constexpr int32_t kPartly = 0x4000;
constexpr int32_t kFailureBits = 0xFFF;
// Groups inside groups: deeper ones are left out as elements written in part.
constexpr int kMaxDepth = 1000;

// One Writer serves one file, because the count of written blocks is not reset. The header holds
// the number of records and comes first in the stream, so the order is countUnits over the
// elements, writeHeader, startProgress, then writeElement for the same elements.
class Writer {
 public:
  Writer(EdtDesc* desc, Stream* stream, const Transform& t, const MapRecord* map, void* view)
      : desc_(desc), stream_(stream), t_(t), map_(map), view_(view) {}

  int64_t countUnits(ElementRecord* e, int depth = 0);
  bool writeHeader(int64_t count);
  int32_t writeElement(ElementRecord* e, int depth = 0);
  void startProgress(int64_t total);

 private:
  // Element coordinates to drawing units (the reader's transform undone).
  float drawX(int32_t X) const {
    // Solves X = ((x + ox) * sx - 1) * 4096 for x. With sx = 2 and ox = 0, X = 4096 gives 0.5 +
    // 0.5 = 1. The scale is a divisor without a check here; EFL_WriteDSIDWGFile calls
    // defaultTransform before building the Writer when a scale is 0.
    const double sx = t_.sx, ox = t_.ox;
    return static_cast<float>(X / (sx * 4096) - (ox * sx - 1) / sx);
  }
  // The Y axis runs the other way in the drawing, so Y is subtracted. With sy = 2 and oy = 10, Y =
  // 4096 gives 9.5 - 0.5 = 9.
  float drawY(int32_t Y) const {
    const double sy = t_.sy, oy = t_.oy;
    return static_cast<float>((oy * sy - 1) / sy - Y / (sy * 4096));
  }
  void attrs(DsiRecord& r, const Measurement& width, uint32_t style, uint32_t colour) const;
  int32_t put(const DsiRecord& r);
  int32_t putBlock(const uint8_t* block);

  int32_t line(LineElement* e);
  int32_t polyline(PolylineElement* e);
  int32_t polygon(PolygonElement* e);
  int32_t arcOrEllipse(ElementRecord* e);
  int32_t arrow(ArrowElement* e);
  int32_t text(TextElement* e);
  int32_t formattedText(FormattedTextElement* e, int depth);
  ElementRecord* standardForm(FormattedTextElement* e) const;

  EdtDesc* desc_;
  Stream* stream_;
  Transform t_;
  const MapRecord* map_;
  void* view_;
  // Divisor of the progress percentage, so it must stay at least 1.
  int64_t total_ = 1;
  int64_t written_ = 0;
  // Starts at a value no percentage takes, so the first block shows its progress even at 0
  // percent.
  int lastPercent_ = -1;
  std::string progress_;
};

// Gives the element name for the log message. The strings are literals, so the pointer that
// writeElement passes on as an integer stays valid. Classes without a name here, formatted text
// among them, are logged with an empty one.
const char* className(int32_t cls) {
  switch (cls) {
    case ELC_GROUP: return "GROUP";
    case ELC_ARC: return "ARC";
    case ELC_LINE: return "LINE";
    case ELC_ELLIPSE: return "ELLIPSE";
    case ELC_ARROW: return "ARROW";
    case ELC_POLYLINE: return "POLYLINE";
    case ELC_POLYGON: return "POLYGON";
    case ELC_TEXT: return "TEXT";
    case ELC_ANNOTATION: return "ANNOTATION";
    case ELC_PASTE: return "PASTE";
    default: return "";
  }
}

bool deleted(const ElementRecord* e) { return (e->flags & ELF_DELETED) != 0; }

// The segment number of the k-th segment of a figure (k from 1): 20000 + k,
// starting again at 20001 after the largest 16-bit number, so that a very
// long figure comes back as several figures instead of single lines.
int16_t segmentNumber(uint32_t k) { return static_cast<int16_t>(20001 + (k - 1) % 12767); }

// Only the low byte of the style chooses the line code; higher bits hold other settings such as
// the fill, so 0x4101 still gives 2001. Unlisted values fall back to 1001.
int32_t lineCodeOf(uint32_t style) {
  switch (style & 0xFFu) {
    case 0: return 1001;
    case 1: return 2001;
    case 2: return 3001;
    default: return 1001;
  }
}

// Fills only the width, line code and colour, so polylines and polygons call it once and then
// change just the coordinates and segment number of the same record. The width travels in value 10
// as a negative number below -10000: 4 dots at sx = 2 become -10002.
void Writer::attrs(DsiRecord& r, const Measurement& width, uint32_t style, uint32_t colour) const {
  Measurement dots{};
  dots.unit = MPL_UNIT_DOTS;
  Measurement from = width;
  // A width that cannot be converted to dots is written as 0 and does not fail the element.
  if (MPL_XlatMEAStoMEAS(&from, &dots, map_) != 0) dots.value = 0;
  const double w = t_.sx != 0 ? dots.value / t_.sx : 0.0;
  r.value[10] = static_cast<float>(-10000.0 - w);
  r.lineCode = static_cast<int16_t>(lineCodeOf(style));
  r.colour = static_cast<int16_t>(dsiColourNumber(colour));
}

// Loads the message once for the whole run. An empty layer has a count of 0, which is raised to 1
// because putBlock divides by it.
void Writer::startProgress(int64_t total) {
  char text[81] = "";
  MSG_LoadString(MSG_DSI_WRITE_PROGRESS, text, sizeof text);
  progress_ = text;
  total_ = total > 0 ? total : 1;
}

int32_t Writer::put(const DsiRecord& r) {
  uint8_t unit[kDsiUnit];
  encodeDsiRecord(r, unit);
  return putBlock(unit);
}

// Every 64-byte block after the header passes through here, both encoded records and the raw
// characters of a text, so written_ counts in the same unit as countUnits. A short write counts as
// a failure and leaves the counter alone.
int32_t Writer::putBlock(const uint8_t* block) {
  if (FLR_Write(stream_, block, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) return kWriteFailed;
  ++written_;
  const auto p = static_cast<int16_t>(written_ * 100 / total_);
  // The status line is refreshed only when the whole percentage changes: 3 blocks of 8 show 37,
  // and further blocks with the same result show nothing new.
  if (p != lastPercent_) {
    lastPercent_ = p;
    std::string shown;
    // The placeholders are replaced by hand, so the loaded message is not used as a printf format.
    // With p = 37, "%d %%" becomes "37 %"; any other percent sign is copied as it stands.
    for (size_t i = 0; i < progress_.size(); ++i) {
      if (progress_[i] == '%' && i + 1 < progress_.size() && progress_[i + 1] == 'd') {
        shown += std::to_string(p);
        ++i;
      } else if (progress_[i] == '%' && i + 1 < progress_.size() && progress_[i + 1] == '%') {
        shown += '%';
        ++i;
      } else {
        shown += progress_[i];
      }
    }
    efl_StatusMsg(shown.c_str());
  }
  return 0;
}

// Yields the text broken down into ordinary elements, or null when there is no text object.
// Counting and writing both go through this form, so they see the same elements.
ElementRecord* Writer::standardForm(FormattedTextElement* e) const {
  if (e->textObject == nullptr) return nullptr;
  return static_cast<ElementRecord*>(ETX_ObjQueryStdObj(e->textObject, 1));
}

// Predicts how many blocks writeElement will produce, so a change to what an element writes needs
// the same change here. A filled triangle counts 3 segments and 1 fill record, a double arrow 2
// records, a text its record and its character block. Classes that are left out count 0.
int64_t Writer::countUnits(ElementRecord* e, int depth) {
  switch (EGF_GetObjectClass(e)) {
    case ELC_GROUP: {
      if (depth >= kMaxDepth) return 0;
      int64_t n = 0;
      for (ElementRecord* c = reinterpret_cast<GroupElement*>(e)->firstChild; c != nullptr; c = c->next)
        if (!deleted(c)) n += countUnits(c, depth + 1);
      return n;
    }
    case ELC_LINE: return 1;
    case ELC_POLYLINE: {
      const uint32_t n = reinterpret_cast<PolylineElement*>(e)->count;
      return n >= 2 ? n - 1 : 0;
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      if (p->count == 0 || p->points == nullptr) return 0;
      return p->count + ((p->style >> 8) & 7u ? 1 : 0);
    }
    case ELC_ARC:
    case ELC_ELLIPSE: return 1;
    case ELC_ARROW: return (reinterpret_cast<ArrowElement*>(e)->style & ELS_ARROW_DOUBLE) != 0 ? 2 : 1;
    case ELC_TEXT: return 2;
    case ELC_FORMATTED_TEXT: {
      ElementRecord* form = standardForm(reinterpret_cast<FormattedTextElement*>(e));
      return form != nullptr && depth < kMaxDepth ? countUnits(form, depth + 1) : 0;
    }
    default: return 0;
  }
}

// Writes straight to the stream instead of through put, so the header does not enter the progress
// count. It does count itself in value 0: 10 element blocks are announced as 11.
bool Writer::writeHeader(int64_t count) {
  DsiRecord r;
  r.code = 0;
  r.value[0] = static_cast<float>(count + 1);
  const Mer& m = desc_->root->mer;
  // An empty layer has no extent, so values 1 and 13 stay 0. Otherwise the differences are taken
  // in 64 bits, where two 32-bit coordinates cannot overflow, and the integer division drops
  // fractions of a dot.
  if (m.xmin != EEL_MER_EMPTY) {
    r.value[1] = static_cast<float>((static_cast<int64_t>(m.xmax) - m.xmin) / 4096);
    r.value[13] = static_cast<float>((static_cast<int64_t>(m.ymax) - m.ymin) / 4096);
  }
  r.value[7] = r.value[11] = r.value[12] = 1.0f;
  uint8_t unit[kDsiUnit];
  encodeDsiRecord(r, unit);
  return FLR_Write(stream_, unit, kDsiUnit) == static_cast<int32_t>(kDsiUnit);
}

// The start goes to values 7 and 8 and the end to values 0 and 1, as for polyline and polygon
// segments. The segment number stays 0, which sets a single line apart from a segment of a figure.
int32_t Writer::line(LineElement* e) {
  DsiRecord r;
  r.code = 16;
  r.value[7] = drawX(e->start.x);
  r.value[8] = drawY(e->start.y);
  r.value[0] = drawX(e->end.x);
  r.value[1] = drawY(e->end.y);
  r.value[11] = r.value[12] = 1.0f;
  attrs(r, e->width, e->style, e->colour);
  return put(r);
}

// A polyline of n points gives n - 1 records, numbered from 20001: three points become segment
// 20001 from the first to the second and 20002 from the second to the third. Fewer than two points
// write nothing and are not reported.
int32_t Writer::polyline(PolylineElement* e) {
  if (e->count < 2 || e->points == nullptr) return 0;
  int32_t result = 0;
  DsiRecord r;
  r.code = 16;
  attrs(r, e->width, e->style, e->colour);
  for (uint32_t k = 1; k < e->count; ++k) {
    r.value[7] = drawX(e->points[k - 1].x);
    r.value[8] = drawY(e->points[k - 1].y);
    r.value[0] = drawX(e->points[k].x);
    r.value[1] = drawY(e->points[k].y);
    r.segment = segmentNumber(k);
    result |= put(r);
  }
  return result;
}

int32_t Writer::polygon(PolygonElement* e) {
  // A polygon without points has no segment to write.
  if (e->count == 0 || e->points == nullptr) return 0;
  // Bits 8 to 10 of the style hold the fill kind. Kind 3 is still written below, but the element
  // is reported as written in part.
  const uint32_t fill = (e->style >> 8) & 7u;
  int32_t result = fill == 3 ? kPartly : 0;
  DsiRecord r;
  r.code = 16;
  attrs(r, e->width, e->style, e->lineColour);
  const uint32_t n = e->count;
  for (uint32_t k = 1; k <= n; ++k) {
    // The modulo closes the outline: with n = 3, k = 3 joins the third point to the first.
    const MplPoint a = e->points[k - 1], b = e->points[k % n];
    r.value[7] = drawX(a.x);
    r.value[8] = drawY(a.y);
    r.value[0] = drawX(b.x);
    r.value[1] = drawY(b.y);
    r.segment = segmentNumber(k);
    // Leaving at the first failure keeps a fill record from following an incomplete outline.
    if (const int32_t w = put(r); w != 0) return result | w;
  }
  if (fill != 0) {
    DsiRecord f;
    f.code = 15;
    f.value[3] = 9.0f;
    f.value[6] = static_cast<float>(dsiColourNumber(e->fillColour));
    f.value[9] = f.value[11] = f.value[12] = 1.0f;
    f.value[10] = -1.0f;
    f.lineCode = 1001;
    f.colour = static_cast<int16_t>(fill == 2 ? 1 : dsiColourNumber(e->fillColour));
    // The fill record comes after its segments and carries their number here, not a segment number
    // of its own.
    f.segment = static_cast<int16_t>(n);
    result |= put(f);
  }
  return result;
}

int32_t Writer::arcOrEllipse(ElementRecord* el) {
  DsiRecord r;
  r.code = 3;
  MplPoint centre{};
  double rx = 0, ry = 0;
  int32_t result = 0;
  if (el->type == ELT_ARC || EGF_GetObjectClass(el) == ELC_ARC) {
    auto* e = reinterpret_cast<ArcElement*>(el);
    centre = e->centre;
    rx = e->rx;
    ry = e->ry;
    const double start = e->startAngle / 1000000.0, end = e->endAngle / 1000000.0;
    // Angles are stored in millionths of a degree. The start must lie below the end, so an arc
    // from 270 to 90 degrees is written as -90 to 90, and equal angles become a full turn.
    r.value[3] = static_cast<float>(end <= start ? start - 360.0 : start);
    r.value[6] = static_cast<float>(end);
    r.value[4] = 0;
    attrs(r, e->width, e->style, e->colour);
  } else {
    auto* e = reinterpret_cast<EllipseElement*>(el);
    centre = e->centre;
    // The ellipse stores a corner of its box, so the radii are its distances from the centre. They
    // are taken in double because the difference of two coordinates may exceed 32 bits.
    rx = static_cast<double>(e->corner.x) - e->centre.x;
    ry = static_cast<double>(e->corner.y) - e->centre.y;
    r.value[3] = 0.0f;
    r.value[6] = 360.0f;
    // The rotation is kept in tenths of a degree: 450 is written as 45.
    r.value[4] = static_cast<float>(e->rotation * 0.1);
    attrs(r, e->width, e->style, e->lineColour);
    const uint32_t fill = (e->style >> 8) & 7u;
    if (fill != 0) {
      r.value[9] = 32000.0f;
      r.value[7] = static_cast<float>(dsiColourNumber(e->fillColour) + 100);
    }
    if (fill == 3) result |= kPartly;
  }
  // The base radius: the x radius, or 1 for an element of no width (the
  // reader multiplies it back out).
  const double d = rx != 0 ? rx : 1.0;
  r.value[0] = drawX(centre.x);
  r.value[1] = drawY(centre.y);
  r.value[2] = static_cast<float>(d);
  // Values 11 and 12 are factors on the base radius that also bring it to drawing units. With rx =
  // 8192 and sx = 2, value 2 is 8192 and value 11 is 1/8192, together a radius of 1.
  r.value[11] = t_.sx != 0 ? static_cast<float>(rx / (d * t_.sx * 4096)) : 0.0f;
  r.value[12] = t_.sy != 0 ? static_cast<float>(ry / (d * t_.sy * 4096)) : 0.0f;
  return result | put(r);
}

// The head is stored as its length and its width-to-length ratio. The length is the height of the
// triangle of tip and barbs: barbs at (0, 3) and (0, -3) with the tip at (4, 0) give w = 6, side =
// 5 and h = 4, so the ratio is 1.5. A negative square counts as length 0, and the ratio is then 0
// to avoid the division.
int32_t Writer::arrow(ArrowElement* e) {
  const double ax = e->tipBarb1.x, ay = e->tipBarb1.y, bx = e->tipBarb2.x, by = e->tipBarb2.y;
  const double w = std::hypot(bx - ax, by - ay);
  const double side = std::hypot(bx - e->tip.x, by - e->tip.y);
  const double h2 = side * side - w * w / 4;
  const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
  DsiRecord r;
  r.code = 20;
  r.value[7] = drawX(e->start.x);
  r.value[8] = drawY(e->start.y);
  r.value[0] = drawX(e->tip.x);
  r.value[1] = drawY(e->tip.y);
  r.value[2] = t_.sx != 0 ? static_cast<float>(h / (t_.sx * 4096)) : 0.0f;
  r.value[12] = h != 0 ? static_cast<float>(w / h) : 0.0f;
  r.value[3] = r.value[7] - r.value[0];
  r.value[6] = r.value[8] - r.value[1];
  r.value[9] = -199.0f;
  r.value[11] = 1.0f;
  attrs(r, e->width, e->style, e->colour);
  if (const int32_t first = put(r); first != 0 || (e->style & ELS_ARROW_DOUBLE) == 0) return first;
  // A double arrow gets a second record with start and tip exchanged. Values 3 and 6, start minus
  // tip, must be worked out again; the head size is kept from the tip's barbs.
  std::swap(r.value[7], r.value[0]);
  std::swap(r.value[8], r.value[1]);
  r.value[3] = r.value[7] - r.value[0];
  r.value[6] = r.value[8] - r.value[1];
  return put(r);
}

int32_t Writer::text(TextElement* e) {
  int32_t result = 0;
  Measurement dots{};
  dots.unit = MPL_UNIT_DOTS;
  Measurement from = e->attr.height;
  if (MPL_XlatMEAStoMEAS(&from, &dots, map_) != 0) dots.value = 0;
  // Heights and widths in 1/4096 dot, as the reader takes them.
  const double height = trunc32(dots.value * 4096);
  Measurement wdots{};
  wdots.unit = MPL_UNIT_DOTS;
  from = e->attr.width;
  if (MPL_XlatMEAStoMEAS(&from, &wdots, map_) != 0) wdots.value = 0;
  const double width = trunc32(wdots.value * 4096);
  // The code page has one byte per character, so the string size is also the character count.
  // Characters it lacks become question marks.
  const std::string chars =
      utf8ToCp1252(e->text != nullptr ? e->text : "", Cp1252Missing::Question, Utf8Broken::KeepText);
  size_t n = chars.size();
  if (n > 64) {
    n = 64;
    result |= kPartly;
  }
  // The record has no field filled from these typeface bits, so a text using them is written
  // plainly and reported as written in part.
  if ((e->attr.typeface & (0x01u | 0x02u | 0x20u | 0x40u)) != 0) result |= kPartly;
  DsiRecord r;
  r.code = 21;
  r.value[3] = t_.sx != 0 ? static_cast<float>(height / (t_.sx * 1.08 * 4096)) : 0.0f;
  // The baseline is shifted from the element's position in proportion to the height: where value 3
  // times sx is 10, y grows by 33792, or 8.25 dots. The sum is 64 bits wide and is then limited to
  // the 32-bit range.
  const int64_t baseline =
      static_cast<int64_t>(e->position.y) + trunc32(static_cast<double>(r.value[3]) * t_.sx * 3379.2);
  r.value[0] = drawX(e->position.x);
  r.value[1] = drawY(mpl_Int64ToInt32Sat(baseline));
  r.value[2] = r.value[10] = static_cast<float>(n);
  r.value[4] = static_cast<float>(e->attr.rotation * 0.1);
  // The character width relative to 0.535 of the height: a height of 4000 and a width of 2140 give
  // 1. A height of 0 gives 0 instead of a division by zero.
  r.value[6] = height != 0 ? static_cast<float>(width / (height * 0.535)) : 0.0f;
  r.value[9] = r.value[11] = r.value[12] = 1.0f;
  r.colour = static_cast<int16_t>(dsiColourNumber(e->attr.colour));
  r.lineCode = 1001;
  // The character block belongs directly behind its record, so it is not written when the record
  // failed.
  if (const int32_t w = put(r); w != 0) return result | w;
  uint8_t block[kDsiUnit] = {};
  if (chars.size() > 63) result |= kPartly;
  // Copying at most 63 bytes into the zeroed block leaves its last byte 0, which ends the string.
  std::memcpy(block, chars.data(), std::min<size_t>(chars.size(), 63));
  return result | putBlock(block);
}

// The standard form is changed in place: moved to the placement, turned about it, written, then
// turned and moved back. Undoing must run in reverse order, since the rotation centre is the
// placement point, and must happen whatever writeElement returned.
int32_t Writer::formattedText(FormattedTextElement* e, int depth) {
  ElementRecord* form = standardForm(e);
  if (form == nullptr) return 0;
  const MplPoint at{e->placement.x, e->placement.y};
  EEL_MoveObject(view_, form, at.x, at.y);
  if (e->placement.rotation != 0) EEL_RotateObject(view_, form, &at, e->placement.rotation, 0);
  const int32_t result = writeElement(form, depth + 1);
  if (e->placement.rotation != 0) EEL_RotateObject(view_, form, &at, -e->placement.rotation, 0);
  EEL_MoveObject(view_, form, -at.x, -at.y);
  return result;
}

// Groups and formatted texts come back here one level deeper, and depth bounds the nesting of
// groups. A partial result in a child is logged for the child and again for the group around it.
int32_t Writer::writeElement(ElementRecord* e, int depth) {
  const int32_t cls = EGF_GetObjectClass(e);
  int32_t result = 0;
  switch (cls) {
    case ELC_GROUP:
      if (depth >= kMaxDepth) {
        result = kPartly;
        break;
      }
      for (ElementRecord* c = reinterpret_cast<GroupElement*>(e)->firstChild; c != nullptr; c = c->next) {
        if (deleted(c)) continue;
        result |= writeElement(c, depth + 1);
        // A child written in part does not stop its siblings; only a stream failure does.
        if ((result & kFailureBits) != 0) break;
      }
      break;
    case ELC_LINE: result = line(reinterpret_cast<LineElement*>(e)); break;
    case ELC_POLYLINE: result = polyline(reinterpret_cast<PolylineElement*>(e)); break;
    case ELC_POLYGON: result = polygon(reinterpret_cast<PolygonElement*>(e)); break;
    case ELC_ARC:
    case ELC_ELLIPSE: result = arcOrEllipse(e); break;
    case ELC_ARROW: result = arrow(reinterpret_cast<ArrowElement*>(e)); break;
    case ELC_TEXT: result = text(reinterpret_cast<TextElement*>(e)); break;
    case ELC_FORMATTED_TEXT: result = formattedText(reinterpret_cast<FormattedTextElement*>(e), depth); break;
    case ELC_ANNOTATION:
    case ELC_PASTE: result = kPartly; break;
    default: break;
  }
  if (result != 0) {
    const char* name = className(cls);
    MSG_LogMsg_Named(-1, MSG_ELEMENT_WRITE_FAILED, reinterpret_cast<intptr_t>(name), 0, "dsiwrite", __LINE__);
  }
  // An element written in part also loses its new and modified marks; after a stream failure they
  // stay.
  if ((result & kFailureBits) == 0) e->flags &= ~(ELF_NEW | ELF_MODIFIED);
  return result;
}

}  // namespace
}  // namespace tarvex::vec

using namespace tarvex::vec;

extern "C" {

TARVEX_API int32_t EFL_WriteDSIDWGFile(void* layerObject, Stream* stream, intptr_t extra) {
  SessionGuard guard;
  if (!guard.held()) return kWriteFailed;
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  // Without a descriptor nothing is written.
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return kWriteFailed;
  void* view = DOC_GetView(nullptr, layer);
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  if (view != nullptr) EEL_CompactList(view);

  // extra is the address of the caller's context slot. The context supplies the scales and offsets
  // of the drawing.
  ContextSlot slot(reinterpret_cast<void**>(extra), layer, EFC_DSI);
  if (slot.get() == nullptr) return kWriteFailed;
  ACADinfo& c = *slot.get();
  if (c.xScale == 0 || c.yScale == 0) defaultTransform(map, c);
  Writer w(desc, stream, transformOf(c), map, view);

  // This pass must skip the same elements as the writing pass below, or the header would announce
  // a wrong number of records.
  int64_t count = 0;
  for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next)
    if (!deleted(e)) count += w.countUnits(e);
  if (!w.writeHeader(count)) {
    MSG_LogMsg_Named(-1, MSG_HEADER_WRITE_FAILED, 0, 0, "dsiwrite", __LINE__);
    efl_StatusMsg("");
    return kWriteFailed;
  }
  w.startProgress(count);
  int32_t result = 0;
  for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next) {
    if (deleted(e)) continue;
    result |= w.writeElement(e);
    if ((result & kFailureBits) != 0) break;
  }
  efl_StatusMsg("");
  if (result != 0) MSG_LogMsg_Named(-1, MSG_ENTITIES_WRITE_FAILED, 0, 0, "dsiwrite", __LINE__);
  // The descriptor takes on the new format even when some elements were written only in part, but
  // keeps its old codes after a failure.
  if ((result & kFailureBits) == 0) desc->formatCode1 = desc->formatCode2 = EFC_DSIDWG;
  return result;
}

}  // extern "C"
