/* The native edit file writer: a layer as a native edit file, and the
 * selection or one element as a symbol file whose coordinates are relative
 * to an origin. Each element is laid out in a record buffer sized for it and
 * written as one record header and its data; the first failed write stops
 * the file before its end record. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edt_format.h"
#include "element_names.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

// Serialises elements into a stream as a flat run of tagged records. The exported writers share
// one order: file header, layer record, dash records, elements, end record; a whole layer adds a
// counter record before the dashes. Elements pass through efl_WriteEdtObject to writeElement,
// which picks a byte layout by class, and writeGroup calls back into efl_WriteEdtObject for its
// members. One origin is handed down unchanged through that recursion, and statuses are ORed
// together on the way back up. Writing also touches the elements: their new and modified flags are
// cleared, and a paste's angle is normalised.
constexpr int32_t kWriteFailed = 1;
constexpr uint32_t kLayerMask = 0x7A3D;
// Equals kLayerMask without bit 0x08. The layer mask walks a whole layer or the members of a
// group, this one the selected elements of the root.
constexpr uint32_t kSelectedMask = 0x7A35;

// Only the low twelve bits stop a file; higher bits travel along in the status and are logged.
// kWriteFailed (1) stops it, 0x1000 alone would not, and -1 has all twelve bits set, so it counts
// as an error too.
bool errorBits(int32_t status) { return (status & 0xFFF) != 0; }

// Subtracted from positions as they are written, never from sizes or angles; {0, 0} keeps the
// layer's own coordinates.
struct Origin {
  int32_t x;
  int32_t y;
};

// Widened to 64 bits before subtracting, since the difference of two 32-bit values may not fit in
// 32: 2147483647 less -1 is 2147483648.
int64_t lessX(int32_t v, const Origin& o) { return int64_t{v} - o.x; }
int64_t lessY(int32_t v, const Origin& o) { return int64_t{v} - o.y; }

// Writes a 7-byte header (type in bytes 0-1, flags in 2, data length in 3-6) and then the data.
// With length 0 the data pointer is not used, so marker records may pass null. A short write of
// either part is reported as kWriteFailed.
int32_t writeRecord(Stream* s, uint16_t type, uint8_t flags, const uint8_t* data, uint32_t length) {
  uint8_t h[7];
  putU16(h, type);
  h[2] = flags;
  putI32(h + 3, length);
  if (FLR_Write(s, h, 7) != 7) return kWriteFailed;
  if (length > 0 && FLR_Write(s, data, length) != static_cast<int32_t>(length)) return kWriteFailed;
  return 0;
}

// An empty box has all four sides at EEL_MER_EMPTY. It is written without the origin shift,
// because a shifted marker would read back as an ordinary box. The order in the file is xmin,
// ymin, xmax, ymax.
void putMer(uint8_t* p, const Mer& m, const Origin& o) {
  const bool empty = m.xmin == EEL_MER_EMPTY && m.xmax == EEL_MER_EMPTY && m.ymin == EEL_MER_EMPTY &&
                     m.ymax == EEL_MER_EMPTY;
  const Origin none{0, 0};
  const Origin& at = empty ? none : o;
  putI32(p, lessX(m.xmin, at));
  putI32(p + 4, lessY(m.ymin, at));
  putI32(p + 8, lessX(m.xmax, at));
  putI32(p + 12, lessY(m.ymax, at));
}

void putPoint(uint8_t* p, const MplPoint& pt, const Origin& o) {
  putI32(p, lessX(pt.x, o));
  putI32(p + 4, lessY(pt.y, o));
}

// Packs two element flags into one byte: bit 0 for visible, bit 2 for mask, so an element with
// both gives 5.
uint8_t stateByte(const ElementRecord* e) {
  return static_cast<uint8_t>(((e->flags & ELF_VISIBLE) ? 1u : 0u) | ((e->flags & ELF_MASK) ? 4u : 0u));
}

// A measure in dots, inches or centimetres: custom units by their
// definition, the other units converted; the fixed value and its unit.
void fixedMeasure(const Measurement& in, int32_t* fixed, uint8_t* unit) {
  // Works on a copy, so the element keeps the unit and value it was given.
  Measurement m = in;
  // Units 8 to 10 select custom[0] to custom[2]. This step comes first because a custom unit's
  // base unit may itself be one of 3 to 7, which the next step converts. Without unit preferences
  // the unit stays above 2 and the result is 0 in unit 0.
  if (m.unit >= 8 && m.unit <= 10) {
    if (const auto* units = static_cast<const UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0))) {
      const CustomUnit& c = units->custom[m.unit - 8];
      m.value *= c.factor;
      m.unit = c.baseUnit;
    }
  }
  // Units 3 and 4 are converted to unit 2, and 5 to 7 to unit 1, so a measure from this range ends
  // in a unit that has a fixed scale below.
  if (m.unit == 3 || m.unit == 4 || m.unit == 5 || m.unit == 6 || m.unit == 7) {
    Measurement out{};
    out.unit = (m.unit == 3 || m.unit == 4) ? 2u : 1u;
    MPL_XlatMEAStoMEAS(&m, &out, nullptr);
    m = out;
  }
  double scaled = 0.0;
  if (m.unit == 0) scaled = m.value * kDotScale;
  else if (m.unit == 1 || m.unit == 2) scaled = m.value * kUnitScale;
  *unit = m.unit <= 2 ? static_cast<uint8_t>(m.unit) : 0;
  // Truncated toward zero, saturating; NaN gives 0.
  if (!(scaled == scaled)) scaled = 0.0;
  scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
  *fixed = static_cast<int32_t>(scaled);
}

// The fixed value of a measure in a given unit (the second measure of a
// text record shares the first one's unit).
int32_t fixedIn(const Measurement& in, uint8_t unit) {
  int32_t fixed = 0;
  uint8_t own = 0;
  fixedMeasure(in, &fixed, &own);
  // Nothing to convert when the units already agree, and zero is zero in any unit. This also
  // covers an unsupported unit, for which fixedMeasure returns 0.
  if (own == unit || fixed == 0) return fixed;
  // Undoes the fixed scaling with the factor that belongs to its own unit, converts, then scales
  // again for the target unit. The input here is the already truncated fixed value, not the
  // original measure.
  Measurement from{own, fixed / (own == 0 ? kDotScale : kUnitScale)};
  Measurement to{unit, 0.0};
  MPL_XlatMEAStoMEAS(&from, &to, nullptr);
  const double scaled = std::clamp(to.value * (unit == 0 ? kDotScale : kUnitScale), -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(scaled);
}

// Leading fields of line, arc, arrow and polyline records.
template <typename R>
void putLineLike(uint8_t* d, const R* e, const Origin& o, size_t colourAt) {
  // Fills the bytes shared by the line-like layouts: box at 0-15, width at 17-20 with its unit at
  // 21, style parts at 22-24, state at 26. The caller adds its own fields from byte 27 on, and
  // colourAt says where the second part of the colour goes, because the arrow needs byte 27 for
  // something else.
  putMer(d, e->mer, o);
  int32_t fixed = 0;
  uint8_t unit = 0;
  fixedMeasure(e->width, &fixed, &unit);
  putI32(d + 17, fixed);
  d[21] = unit;
  d[22] = static_cast<uint8_t>(styleDash(e->style));
  d[23] = static_cast<uint8_t>(styleOperation(e->style));
  d[24] = static_cast<uint8_t>(styleCap(e->style));
  d[26] = stateByte(&e->hdr);
  putColour(d + 16, d + colourAt, e->colour);
}

// Keeps bits 0-4 and moves bits 7-8 down to bits 5-6; the bits between and above are dropped. For
// example 0x183 gives 3 from the low bits and 0x60 from the high pair, together 0x63.
uint8_t typefaceByte(uint32_t typeface) {
  return static_cast<uint8_t>((typeface & 0x1Fu) | (((typeface >> 7) & 3u) << 5));
}

// Eight bytes per point, x then y, in a single record: 3 points make 24 bytes of data. A count of
// 0 still writes the record header, with length 0.
int32_t writePoints(Stream* s, const MplPoint* points, uint32_t count, uint16_t type, uint8_t flags,
                    const Origin& o) {
  std::vector<uint8_t> data(size_t{count} * 8);
  for (uint32_t i = 0; i < count; ++i) putPoint(data.data() + 8 * i, points[i], o);
  return writeRecord(s, type, flags, data.data(), static_cast<uint32_t>(data.size()));
}

// The element's records; the status of the writes.
int32_t writeElement(void* layer, Stream* s, ElementRecord* e, uint8_t flags, const Origin& o);

// Writes the group record, then each member as its own run of records, then a group end record
// that closes the nesting. Member coordinates are taken relative to the file's origin, not to the
// group.
int32_t writeGroup(void* layer, Stream* s, GroupElement* g, uint8_t flags, const Origin& o) {
  uint8_t d[kGroupSize] = {};
  putMer(d, g->mer, o);
  d[16] = stateByte(&g->hdr);
  for (const FlagBit& b : kGroupFlagBits)
    if (g->groupFlags & b.element) d[17] |= b.file;
  // At most 40 characters go into bytes 18-57. Byte 58 is left zero from the initialiser, so a
  // longer name is cut but still terminated.
  if (g->name != nullptr) std::strncpy(reinterpret_cast<char*>(d + 18), g->name, 40);
  putU16(d + 67, subtypeOfType(kGroupTypes, g->hdr.type));
  int32_t status = writeRecord(s, kGroup, flags, d, kGroupSize);
  ElementRecord* cursor = nullptr;
  // The null cursor starts the walk, and a zero return ends it. Members are walked with kLayerMask
  // even when the file holds only the selection. Bits outside the error range are kept in the
  // status without stopping the loop.
  while (!errorBits(status) && EEL_GetNextObject(g, &cursor, kLayerMask) != 0)
    status |= efl_WriteEdtObject(layer, s, cursor, flags, o.x, o.y);
  // Left out after an error, so a broken group is not closed in the file.
  if (!errorBits(status)) status |= writeRecord(s, kGroupEnd, 0, nullptr, 0);
  return status;
}

int32_t writeTextRecords(Stream* s, TextElement* t, uint8_t flags, const Origin& o) {
  // A text without characters produces no record and counts as success.
  if (t->text == nullptr || t->text[0] == '\0') return 0;
  uint8_t d[kTextSize] = {};
  putMer(d, t->mer, o);
  d[17] = typefaceByte(t->attr.typeface);
  int32_t height = 0;
  uint8_t unit = 0;
  fixedMeasure(t->attr.height, &height, &unit);
  d[18] = unit;
  putI32(d + 19, height);
  // The record has a single unit byte, set from the height, so the width must be expressed in that
  // same unit.
  putI32(d + 23, fixedIn(t->attr.width, unit));
  putU16(d + 27, static_cast<uint32_t>(t->attr.rotation));
  d[29] = static_cast<uint8_t>(t->attr.justification);
  putPoint(d + 30, t->position, o);
  // Copies the whole 80-byte name field to bytes 38-117; the zero at byte 118 ends it even when
  // the field is full.
  std::memcpy(d + 38, t->attr.faceName, 80);
  d[38 + 80] = 0;
  d[119] = stateByte(&t->hdr);
  putColour(d + 16, d + 120, t->attr.colour);
  int32_t status = writeRecord(s, kText, flags, d, kTextSize);
  // The characters follow in a second record whose length comes from its header; the terminating
  // zero is not written.
  if (!errorBits(status))
    status |= writeRecord(s, kTextString, flags, reinterpret_cast<const uint8_t*>(t->text),
                          static_cast<uint32_t>(std::strlen(t->text)));
  return status;
}

int32_t writeAnnotationRecords(Stream* s, AnnotationElement* a, uint8_t flags, const Origin& o) {
  if (a->note == nullptr || a->note[0] == '\0') return 0;
  // When COM_IsOEMStartup(0) is nonzero, only annotations marked iconOnly are written; the others
  // are skipped as a success.
  if (COM_IsOEMStartup(0) != 0 && a->iconOnly == 0) return 0;
  uint8_t d[kAnnotationSize] = {};
  putMer(d, a->mer, o);
  putPoint(d + 16, a->position, o);
  int32_t height = 0;
  uint8_t unit = 0;
  fixedMeasure(a->height, &height, &unit);
  d[24] = unit;
  d[26] = typefaceByte(a->typeface);
  d[27] = static_cast<uint8_t>(a->state & 0xFFu);
  putI32(d + 28, height);
  putI32(d + 32, fixedIn(a->width, unit));
  putU16(d + 36, static_cast<uint32_t>(a->angle));
  std::memcpy(d + 38, a->faceName, 80);
  d[38 + 80] = 0;
  // Closed takes precedence: 1 if closed, otherwise 2 if the icon is centred, otherwise 0.
  d[119] = (a->state & ANN_CLOSED) ? 1 : (a->state & ANN_ICON_CENTRED) ? 2 : 0;
  d[120] = stateByte(&a->hdr);
  d[121] = static_cast<uint8_t>(a->iconOnly);
  d[122] = static_cast<uint8_t>(a->iconSizeCode);
  d[123] = a->iconIndex;
  putColour(d + 25, d + 124, a->colour);
  int32_t status = writeRecord(s, kAnnotation, flags, d, kAnnotationSize);
  if (!errorBits(status))
    status |= writeRecord(s, kAnnotationText, flags, reinterpret_cast<const uint8_t*>(a->note),
                          static_cast<uint32_t>(std::strlen(a->note)));
  return status;
}

// The paste: its rotation brought into 0..3599 in the element, then its
// raster record written by the pipeline with the length filled in after.
int32_t writePasteRecords(Stream* s, PasteElement* p, uint8_t flags, const Origin& o) {
  // The remainder keeps the sign of the angle, so a negative one needs a full turn added: -450
  // becomes 3150, while 7300 becomes 100. The result is stored back in the element and then
  // written to the record.
  int64_t angle = p->angle % 3600;
  if (angle < 0) angle += 3600;
  p->angle = static_cast<int32_t>(angle);
  uint8_t d[kPasteSize] = {};
  putMer(d, p->mer, o);
  putI32(d + 16, lessX(p->rect.x0, o));
  putI32(d + 20, lessY(p->rect.y0, o));
  putI32(d + 24, lessX(p->rect.x1, o));
  putI32(d + 28, lessY(p->rect.y1, o));
  putU16(d + 32, static_cast<uint32_t>(p->angle));
  d[35] = static_cast<uint8_t>(p->mode & 7u);
  d[36] = stateByte(&p->hdr);
  putColour(d + 34, d + 37, p->colour);
  int32_t status = writeRecord(s, kPaste, flags, d, kPasteSize);
  if (errorBits(status)) return status;
  // Remembers where the raster record's header begins. It is first written with length 0 to
  // reserve its 7 bytes, since the size is known only once PIL_PasteWrite has finished.
  const int32_t before = FLR_Seek(s, 0, FLR_SEEK_CUR);
  status |= writeRecord(s, kPasteData, flags, nullptr, 0);
  if (errorBits(status)) return status;
  if (PIL_PasteWrite(s, p) != 0) status |= kWriteFailed;
  const int32_t after = FLR_Seek(s, 0, FLR_SEEK_CUR);
  // The end must lie at least one header past the start, otherwise the length below would be
  // negative. If this or the seek back fails, the placeholder length stays and the write is
  // reported as failed.
  if (before < 0 || after < before + 7 || FLR_Seek(s, before, FLR_SEEK_SET) != before) return status | kWriteFailed;
  // What lies between the two positions, less the header: from 1000 to 1507 the raster data is 500
  // bytes.
  const uint32_t length = static_cast<uint32_t>(after - before - 7);
  uint8_t h[7];
  putU16(h, kPasteData);
  h[2] = flags;
  putI32(h + 3, length);
  if (FLR_Write(s, h, 7) != 7) status |= kWriteFailed;
  // Returns to the end of the raster; without this the next record would overwrite the paste data
  // just after its header.
  if (FLR_Seek(s, after, FLR_SEEK_SET) != after) status |= kWriteFailed;
  return status;
}

// A formatted text is written as the elements that draw it, placed where
// the element shows it and put back afterwards.
int32_t writeFormattedText(void* layer, Stream* s, FormattedTextElement* f, uint8_t flags, const Origin& o) {
  // With no text object, or no drawn element from it, nothing is written and the result is
  // success.
  if (f->textObject == nullptr) return 0;
  auto* drawn = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 1));
  if (drawn == nullptr) return 0;
  void* view = DOC_GetView(nullptr, layer);
  const MplPoint at{f->placement.x, f->placement.y};
  // The drawn element is moved to the placement first and then turned about that same point. It is
  // the live element rather than a copy, so it must be put back whatever the write returned.
  EEL_MoveObject(view, drawn, at.x, at.y);
  EEL_RotateObject(view, drawn, &at, f->placement.rotation, 0);
  const int32_t status = writeElement(layer, s, drawn, flags, o);
  // Undone in reverse order: the turn is taken back about the placement point while the element is
  // still there, then the move.
  EEL_RotateObject(view, drawn, &at, -f->placement.rotation, 0);
  EEL_MoveObject(view, drawn, -at.x, -at.y);
  return status;
}

// Picks the record layout by element class. Each case fills a zeroed buffer, so bytes that are not
// set go out as 0. The offsets are the file format itself, and moving one changes what a reader
// finds there.
int32_t writeElement(void* layer, Stream* s, ElementRecord* e, uint8_t flags, const Origin& o) {
  const int32_t cls = EGF_GetObjectClass(e);
  switch (cls) {
    case ELC_GROUP: return writeGroup(layer, s, reinterpret_cast<GroupElement*>(e), flags, o);
    case ELC_LINE: {
      auto* l = reinterpret_cast<LineElement*>(e);
      uint8_t d[kLineSize] = {};
      putLineLike(d, l, o, 27);
      putPoint(d + 35, l->start, o);
      putPoint(d + 43, l->end, o);
      return writeRecord(s, kLine, flags, d, kLineSize);
    }
    case ELC_ARC: {
      auto* a = reinterpret_cast<ArcElement*>(e);
      uint8_t d[kArcSize] = {};
      putLineLike(d, a, o, 27);
      putPoint(d + 35, a->centre, o);
      // Radii and angles are written as they are; only the centre depends on the origin.
      putI32(d + 43, a->rx);
      putI32(d + 47, a->ry);
      putI32(d + 51, a->startAngle);
      putI32(d + 55, a->endAngle);
      return writeRecord(s, kArc, flags, d, kArcSize);
    }
    case ELC_ARROW: {
      auto* a = reinterpret_cast<ArrowElement*>(e);
      uint8_t d[kArrowSize] = {};
      // The second colour part starts at byte 28 here, since byte 27 holds the three style bits
      // set next.
      putLineLike(d, a, o, 28);
      // Reorders style bits: bit 14 goes to bit 0, bit 13 to bit 1 and bit 15 to bit 2. A style
      // with bits 13 and 15 set gives 6.
      d[27] = static_cast<uint8_t>(((a->style >> 14) & 1u) | (((a->style >> 13) & 1u) << 1) |
                                   (((a->style >> 15) & 1u) << 2));
      putPoint(d + 35, a->start, o);
      putPoint(d + 43, a->tip, o);
      putPoint(d + 51, a->startBarb1, o);
      putPoint(d + 59, a->startBarb2, o);
      putPoint(d + 67, a->tipBarb1, o);
      putPoint(d + 75, a->tipBarb2, o);
      return writeRecord(s, kArrow, flags, d, kArrowSize);
    }
    case ELC_ELLIPSE: {
      auto* el = reinterpret_cast<EllipseElement*>(e);
      uint8_t d[kEllipseSize] = {};
      putMer(d, el->mer, o);
      int32_t fixed = 0;
      uint8_t unit = 0;
      fixedMeasure(el->width, &fixed, &unit);
      putI32(d + 17, fixed);
      d[21] = unit;
      d[22] = static_cast<uint8_t>(styleDash(el->style));
      d[26] = static_cast<uint8_t>(styleOperation(el->style));
      putU16(d + 30, el->style >> 11);
      d[32] = stateByte(e);
      putColour(d + 16, d + 33, el->lineColour);
      putColour(d + 28, d + 36, el->fillColour);
      // The element holds a centre and one corner, while the record wants two opposite corners, so
      // the corner is mirrored through the centre. Centre (100, 100) and corner (150, 120) give
      // (50, 80) and (150, 120) at origin 0. The 64-bit offsets keep the sums from overflowing.
      const int64_t rx = int64_t{el->corner.x} - el->centre.x, ry = int64_t{el->corner.y} - el->centre.y;
      putI32(d + 41, el->centre.x - rx - o.x);
      putI32(d + 45, el->centre.y - ry - o.y);
      putI32(d + 49, el->centre.x + rx - o.x);
      putI32(d + 53, el->centre.y + ry - o.y);
      putU16(d + 57, subtypeOfType(kEllipseTypes, e->type));
      return writeRecord(s, kEllipse, flags, d, kEllipseSize);
    }
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      uint8_t d[kPolylineSize] = {};
      putLineLike(d, p, o, 27);
      putU16(d + 35, p->count);
      putU16(d + 37, subtypeOfType(kPolylineTypes, e->type));
      int32_t status = writeRecord(s, kPolylineHeader, flags, d, kPolylineSize);
      // The points follow in their own record, written only if the header went out without error.
      if (!errorBits(status)) status |= writePoints(s, p->points, p->points != nullptr ? p->count : 0, kPolylinePoints, flags, o);
      return status;
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      // Without a ring size table the part count is 0, which keeps the buffer size, the count
      // field and the loop below in agreement.
      const uint32_t parts = p->ringSizes != nullptr ? p->ringCount : 0;
      // The record is sized by the element's part count.
      std::vector<uint8_t> d(kPolygonBaseSize + 2 * size_t{parts});
      putMer(d.data(), p->mer, o);
      int32_t fixed = 0;
      uint8_t unit = 0;
      fixedMeasure(p->width, &fixed, &unit);
      putI32(d.data() + 17, fixed);
      d[21] = unit;
      d[22] = static_cast<uint8_t>(styleDash(p->style));
      d[25] = static_cast<uint8_t>(styleCap(p->style));
      d[26] = static_cast<uint8_t>(styleOperation(p->style));
      d[27] = static_cast<uint8_t>((p->style >> 13) & 1u);
      d[30] = stateByte(e);
      putColour(&d[16], &d[31], p->lineColour);
      putColour(&d[28], &d[34], p->fillColour);
      // Style bits 15-16 become bits 0-1, and 0x10 is set when the polygon is not closed. An open
      // polygon with both style bits set gives 0x13.
      d[37] = static_cast<uint8_t>(((p->style >> 15) & 3u) | ((p->style & ELS_CLOSED) ? 0u : 0x10u));
      putU16(&d[39], p->count);
      putU16(&d[41], subtypeOfType(kPolygonTypes, e->type));
      putU16(&d[43], parts);
      // One 16-bit ring size per part, placed straight after the fixed fields: part 2 starts 4
      // bytes past kPolygonBaseSize.
      for (uint32_t i = 0; i < parts; ++i) putU16(&d[kPolygonBaseSize + 2 * i], p->ringSizes[i]);
      int32_t status = writeRecord(s, kPolygonHeader, flags, d.data(), static_cast<uint32_t>(d.size()));
      if (!errorBits(status)) status |= writePoints(s, p->points, p->points != nullptr ? p->count : 0, kPolygonPoints, flags, o);
      return status;
    }
    case ELC_TEXT: return writeTextRecords(s, reinterpret_cast<TextElement*>(e), flags, o);
    case ELC_ANNOTATION: return writeAnnotationRecords(s, reinterpret_cast<AnnotationElement*>(e), flags, o);
    case ELC_PASTE: return writePasteRecords(s, reinterpret_cast<PasteElement*>(e), flags, o);
    case ELC_ICON: {
      auto* ic = reinterpret_cast<IconElement*>(e);
      uint8_t d[kIconSize] = {};
      putMer(d, ic->mer, o);
      putPoint(d + 16, ic->position, o);
      d[24] = static_cast<uint8_t>(ic->iconId);
      // The record type is kIcon in either case; this field tells the two kinds of icon element
      // apart.
      putU16(d + 32, e->type == ELT_ICON ? kIcon : kIconOld);
      return writeRecord(s, kIcon, flags, d, kIconSize);
    }
    case ELC_FORMATTED_TEXT:
      return writeFormattedText(layer, s, reinterpret_cast<FormattedTextElement*>(e), flags, o);
    case ELC_HOTSPOT_DATA: {
      auto* h = reinterpret_cast<HotspotDataElement*>(e);
      // A null data pointer forces the length to 0, so the data record is written empty and the
      // pointer is not read.
      const uint32_t length = h->data != nullptr ? h->length : 0;
      uint8_t d[kHotspotSize] = {};
      putI32(d, length);
      d[16] = static_cast<uint8_t>(h->extra & 7u);
      int32_t status = writeRecord(s, kHotspot, flags, d, kHotspotSize);
      if (!errorBits(status))
        status |= writeRecord(s, kHotspotData, flags, reinterpret_cast<const uint8_t*>(h->data), length);
      return status;
    }
    default:
      // An unknown class is logged and skipped with status 0, so one such element does not stop
      // the rest of the file.
      MSG_LogMsg_Named(-1, MSG_UNKNOWN_OBJECT_TYPE, e->type, 0, "edtwrite", __LINE__);
      return 0;
  }
}

// One record per entry of the linked table; a null table writes none and succeeds.
int32_t writeDashes(Stream* s, const DashRecord* table) {
  int32_t status = 0;
  for (const DashRecord* r = table; r != nullptr && !errorBits(status); r = r->next) {
    uint8_t d[kDashSize] = {};
    d[0] = static_cast<uint8_t>(r->style);
    std::memcpy(d + 1, r->name, 20);
    // The record has room for 40 lengths from byte 24 on, the last one ending at byte 183. The
    // capped count is both stored and used for the loop, so the two agree.
    const uint8_t count = std::min<uint8_t>(r->count, 40);
    d[22] = count;
    d[23] = static_cast<uint8_t>(r->unit);
    for (int i = 0; i < count; ++i) putI32(d + 24 + 4 * i, r->lengths[i]);
    status |= writeRecord(s, kDash, 1, d, kDashSize);
  }
  return status;
}

int32_t writeEnd(Stream* s) { return writeRecord(s, kEnd, 0, nullptr, 0); }

// Maps the layer's kind to the file type put in front of the header; a kind not listed gives 0.
int32_t fileTypeOfKind(uint32_t kind) {
  switch (kind) {
    case 3: return TFL_TYPE_e;
    case 4: return TFL_TYPE_A;
    case 6: return TFL_TYPE_h;
    case 7: return TFL_TYPE_R;
    case 8: return TFL_TYPE_E;
    default: return 0;
  }
}

const MapRecord* mapOf(void* layer) { return tarvex::tslViewGet<VPROP_MAP>(nullptr, layer); }

// The line number logged is the one in this function, so the step has to be told from the message
// number.
void logStep(uint32_t msgid) { MSG_LogMsg_Named(-1, msgid, 0, 0, "edtwrite", __LINE__); }

// A symbol file of one element: the header, the layer record, the dashes
// and the element relative to the origin.
int32_t writeOneAsSymbol(void* layer, ElementRecord* element, Stream* s, const char* headerName,
                         const char* layerName, const Origin& o) {
  // Returns -1 before anything is written. The layer, unlike these two, may be null: the
  // resolution is then asked for without a map and no dash records are written.
  if (element == nullptr || s == nullptr) return -1;
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  Mer mer;
  EEL_InitMer(&mer);
  // The box is measured in layer coordinates; the layer record subtracts the origin when it is
  // written.
  EEL_GetObjectMer(element, &mer, layer != nullptr ? mapOf(layer) : nullptr);
  int32_t status = efl_WriteEdtHeader(s, headerName, 1, TFL_TYPE_Y, MPL_GetXres(layer != nullptr ? mapOf(layer) : nullptr));
  if (status != 0) {
    logStep(1101);
    return status;
  }
  status |= efl_WriteEdtLayerRecord(s, layerName, &mer, o.x, o.y);
  if (status != 0) logStep(1102);
  if (errorBits(status)) return status;
  if (desc != nullptr) {
    status |= writeDashes(s, desc->dashTable);
    if (status != 0) logStep(1099);
    if (errorBits(status)) return status;
  }
  status |= efl_WriteEdtObject(layer, s, element, 1, o.x, o.y);
  if (status != 0) logStep(1099);
  if (!errorBits(status)) status |= writeEnd(s);
  return status;
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t efl_WriteEdtHeader(Stream* stream, const char* name, int32_t one, int32_t fileType,
                                      int32_t resolution) {
  // The file type goes out first, ahead of the header. The header is a plain block of
  // EDT_HEADER_SIZE bytes without the 7-byte record header that the later parts carry.
  if (stream == nullptr || TFL_WriteFileType(stream, fileType, EDT_VERSION) != 0) return kWriteFailed;
  uint8_t h[EDT_HEADER_SIZE] = {};
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(h), name, EDT_NAME_SIZE - 1);
  h[81] = static_cast<uint8_t>(one);
  // Multiplied in 64 bits, because a resolution above 2147483 times 1000 no longer fits in 32.
  putI32(h + 82, int64_t{resolution} * 1000);
  h[86] = static_cast<uint8_t>(one);
  return FLR_Write(stream, h, sizeof h) == static_cast<int32_t>(sizeof h) ? 0 : kWriteFailed;
}

TARVEX_API int32_t efl_WriteEdtLayerRecord(Stream* stream, const char* name, const Mer* mer, int32_t originX,
                                           int32_t originY) {
  if (stream == nullptr) return kWriteFailed;
  // Taken before the record is written, because the position stored at byte 97 is computed from
  // it.
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  uint8_t d[kLayerSize] = {};
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(d), name, EDT_NAME_SIZE - 1);
  Mer m;
  if (mer != nullptr) m = *mer;
  else EEL_InitMer(&m);
  const Origin o{originX, originY};
  putI32(d + 81, lessX(m.xmin, o));
  putI32(d + 85, lessY(m.ymin, o));
  putI32(d + 89, lessX(m.xmax, o));
  putI32(d + 93, lessY(m.ymax, o));
  // The stream position just past this record, its 7-byte header included: the place where the
  // next record begins.
  putI32(d + 97, int64_t{at} + 7 + kLayerSize);
  return writeRecord(stream, kLayer, 0, d, kLayerSize);
}

TARVEX_API int32_t efl_WriteEdtObject(void* layer, Stream* stream, ElementRecord* element, uint8_t recordFlags,
                                      int32_t originX, int32_t originY) {
  if (stream == nullptr || element == nullptr) return 0;
  const int32_t status = writeElement(layer, stream, element, recordFlags, Origin{originX, originY});
  // Any nonzero status is logged here, not just an error. Because groups come back through this
  // function, a failing member is logged once for itself and again for each group around it.
  if (status != 0) {
    const char* name = tarvex::import::elementClassName(EGF_GetObjectClass(element));
    MSG_LogMsg_Named(-1, MSG_ELEMENT_WRITE_FAILED, reinterpret_cast<intptr_t>(name), 0, "edtwrite", __LINE__);
  }
  // An element counts as saved once its records are out, so its new and modified flags are
  // cleared. This happens for symbol files as well as for whole layers, and for elements that were
  // skipped with status 0.
  if (!errorBits(status)) element->flags &= ~(ELF_NEW | ELF_MODIFIED);
  return status;
}

TARVEX_API int32_t EFL_WriteTVFile(void* layerObject, const char* name, Stream* stream, intptr_t) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return -1;
  const MapRecord* map = mapOf(layer);
  void* view = DOC_GetView(nullptr, layer);
  // The list is compacted before the walk below begins; the layer itself stands in when it has no
  // view.
  EEL_CompactList(view != nullptr ? view : layer);
  int32_t status = efl_WriteEdtHeader(stream, name, 1, fileTypeOfKind(layer->kind), MPL_GetXres(map));
  if (status != 0) {
    logStep(1101);
    return status;
  }
  // Origin 0, 0 keeps the layer's coordinates, and the root element's box serves as the layer's
  // box.
  status |= efl_WriteEdtLayerRecord(stream, "", &desc->root->mer, 0, 0);
  if (status != 0) logStep(1102);
  if (errorBits(status)) return status;
  uint8_t counter[kCounterSize];
  putI32(counter, desc->hotspotCounter);
  status |= writeRecord(stream, kCounter, 1, counter, kCounterSize);
  if (status != 0) logStep(1102);
  status |= writeDashes(stream, desc->dashTable);
  if (status != 0) logStep(1099);
  // Covers the counter record as well as the dashes, since both statuses are gathered by now.
  if (errorBits(status)) return status;
  ElementRecord* cursor = nullptr;
  while (EEL_GetNextObject(desc->root, &cursor, kLayerMask) != 0) {
    status |= efl_WriteEdtObject(layer, stream, cursor, 1, 0, 0);
    if (status != 0) logStep(1099);
    if (errorBits(status)) return status;
  }
  status |= writeEnd(stream);
  // Reached only after the elements have been written without error bits; an earlier return leaves
  // the layer's format codes as they were.
  desc->formatCode1 = EFC_EDT;
  desc->formatCode2 = EFC_EDT;
  return status;
}

TARVEX_API int32_t EFL_WriteSelectedObjectsAsSymbol(void* layer, Stream* stream, const char* headerName,
                                                    const char* layerName) {
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return -1;
  const MapRecord* map = mapOf(layer);
  Mer mer;
  EEL_InitMer(&mer);
  EEL_GetSelectedObjectsMer(layer, &mer);
  // The lower corner of the selection's box becomes the symbol's origin. For a selection from
  // (100, 50) to (300, 90) the layer box is written as (0, 0) to (200, 40), and a point at (120,
  // 60) as (20, 10).
  const Origin o{mer.xmin, mer.ymin};
  int32_t status = efl_WriteEdtHeader(stream, headerName, 1, TFL_TYPE_Y, MPL_GetXres(map));
  if (status != 0) {
    logStep(1101);
    return status;
  }
  status |= efl_WriteEdtLayerRecord(stream, layerName, &mer, o.x, o.y);
  if (status != 0) logStep(1102);
  if (errorBits(status)) return status;
  status |= writeDashes(stream, desc->dashTable);
  if (status != 0) logStep(1099);
  if (errorBits(status)) return status;
  ElementRecord* cursor = nullptr;
  while (EEL_GetNextObject(desc->root, &cursor, kSelectedMask) != 0) {
    status |= efl_WriteEdtObject(layer, stream, cursor, 1, o.x, o.y);
    if (status != 0) logStep(1099);
    if (errorBits(status)) return status;
  }
  return status | writeEnd(stream);
}

TARVEX_API int32_t EFL_WriteObjectAsSymbol(void* layer, ElementRecord* element, Stream* stream,
                                           const char* headerName, const char* layerName) {
  Mer mer;
  EEL_InitMer(&mer);
  // The box is needed here only for its lower corner, which becomes the origin. A null element
  // skips the measuring and is turned down by writeOneAsSymbol with -1.
  if (element != nullptr) EEL_GetObjectMer(element, &mer, layer != nullptr ? mapOf(layer) : nullptr);
  return writeOneAsSymbol(layer, element, stream, headerName, layerName, Origin{mer.xmin, mer.ymin});
}

// Differs from EFL_WriteObjectAsSymbol only in the origin: with 0, 0 the element keeps its place
// in the layer's coordinates.
TARVEX_API int32_t EFL_WriteObject(void* layer, ElementRecord* element, Stream* stream, const char* headerName,
                                   const char* layerName) {
  return writeOneAsSymbol(layer, element, stream, headerName, layerName, Origin{0, 0});
}

}  // extern "C"
