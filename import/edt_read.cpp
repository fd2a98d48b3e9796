/* The native edit file reader: the tagged-file id and header, the layer
 * record, then record by record into the layer's element tree (groups
 * nest), translating the file's dash ids through the layer's dash table.
 * Every length, count and offset is checked against the data before it is
 * used; a damaged file ends with -6401. */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "edt_format.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

// The largest layout a fixed record is padded to before its fields are read.
constexpr uint32_t kPadSize = 256;

// Answers of one record.
constexpr int32_t kOk = 0;
// Positive on purpose, so it does not count as an error. readGroup passes it up through nested
// groups, readRecords stops at it, and readEdtFile turns it into 0.
constexpr int32_t kEndRecord = 6403;

// Lets an ElementPtr free a half-built element on an early return, so the readers below need no
// cleanup code of their own.
struct ElementDeleter {
  void operator()(ElementRecord* e) const {
    if (e != nullptr) EEL_DestroyObject(e);
  }
};
using ElementPtr = std::unique_ptr<ElementRecord, ElementDeleter>;

// The state of one read.
struct ReadSession {
  // Borrowed from the caller, as are the descriptor, palette, map and counter; the session closes
  // and frees none of them.
  Stream* stream = nullptr;
  EdtDesc* desc = nullptr;
  ColourTable* palette = nullptr;  // the layer's palette, colours read are added
  const MapRecord* map = nullptr;
  // The version from the file id; readPolygonHeader takes the extra style byte into account from
  // version 4 on.
  int32_t version = 0;
  // Where a counter record's value goes, or null to ignore it. EFL_ReadTVFile points it at the
  // descriptor's own hotspot counter, so hotspot names made after that record count on from the
  // file's value.
  int32_t* counter = nullptr;
  bool retain32Hotspots = true;
  // Indexed by the file's one-byte dash id and holding the layer's style number. readRecords fills
  // it with the identity first, so an id without a dash record stands for itself.
  std::array<int32_t, 256> dashIds{};
  ElementPtr pending;                // header record waiting for its data record
  ElementPtr pendingHotspotGroup;    // an annotation read as a hotspot group
  // A plain pointer that does not own its target: the group above owns the element, so this is
  // valid only while that group is pending.
  HotspotDataElement* pendingHotspotData = nullptr;  // inside that group
  // Refilled by readRecord for each record it reads, so a pointer into it must not be used after
  // another readRecord call.
  std::vector<uint8_t> data;         // the current record, zero-padded
  // Count of groups now open; readGroup raises and lowers it and refuses to go past
  // EDT_MAX_NESTING, which bounds the recursion.
  int depth = 0;
};

// Only writes the log entry; the caller still has to return EFL_ERR_DAMAGED to stop the read.
void damaged(uint32_t type) { MSG_LogMsg_Named(-1, MSG_EDT_OBJECT_READ_FAILED, type, 0, "edtread", __LINE__); }

// An index below 16 picks a fixed standard colour and ignores the three bytes; from 16 up the
// bytes give the colour, first byte in bits 16-23. Bytes 0x12, 0x34, 0x56 with index 255 give
// 0x123456. The colour also joins the palette when there is one.
uint32_t colourOf(ReadSession& rs, uint8_t index, const uint8_t* bytes) {
  const uint32_t colour = index < 16 ? kStandardColours[index]
                                     : (static_cast<uint32_t>(bytes[0]) << 16) | (bytes[1] << 8) | bytes[2];
  if (rs.palette != nullptr) QEL_CLOR_AddColour(rs.palette, QEL_CLOR_EGFtoQEL(colour));
  return colour;
}

// A measure from its fixed value and unit; a unit above 2 keeps the default.
void measureOf(Measurement* m, int32_t fixed, uint8_t unit) {
  // Unit 0 divides by 4096 and units 1 and 2 by 4096000, so 8192 in unit 0 is 2.0 and 2048000 in
  // unit 1 is 0.5.
  if (unit > 2) return;
  m->unit = unit;
  m->value = fixed / (unit == 0 ? kDotScale : kUnitScale);
}

// Ids 0 to 2 mean the same in the file and in the layer and bypass the table. Higher ids are
// translated, so a dash record has to come before the elements that use it. The mask keeps the
// result inside the dash field, the low 8 bits of the style word.
uint32_t dashOf(const ReadSession& rs, uint8_t id) {
  if (id <= 2) return id;
  return static_cast<uint32_t>(rs.dashIds[id]) & 0xFFu;
}

// Visible and mask from the state byte.
void applyState(ElementRecord* e, uint8_t state) {
  // The three bits are cleared first because a new element may have some set already; a state of 5
  // then sets visible and mask. Selection is not taken from the file.
  e->flags &= ~(ELF_VISIBLE | ELF_SELECTED | ELF_MASK);
  if (state & 1u) e->flags |= ELF_VISIBLE;
  if (state & 4u) e->flags |= ELF_MASK;
}

// The file stores x and y of one corner, then of the other, while Mer wants both x values before
// both y values; hence offsets 0, 8, 4, 12.
Mer merOf(const uint8_t* p) { return Mer{getI32(p), getI32(p + 8), getI32(p + 4), getI32(p + 12)}; }

// Two consecutive 32-bit values, x then y, so a point takes 8 bytes; readDataRecord relies on that
// size when it checks a points record.
MplPoint pointAt(const uint8_t* p) { return MplPoint{getI32(p), getI32(p + 4)}; }

// R only tells the reader which structure the caller will cast to; the type number alone decides
// what is allocated. The pointer can be null, and callers test it before the cast.
template <typename R>
ElementPtr alloc(int32_t type) {
  return ElementPtr(EEL_AllocObject(type));
}

// The shared leading fields of line, arc, arrow and polyline records.
template <typename R>
void readLineLike(ReadSession& rs, R* e, const uint8_t* d, size_t colourAt) {
  // R must have mer, width, colour, style and hdr. The colour bytes are the one field whose place
  // differs: offset 27 for lines, arcs and polylines, 28 for newer arrows, whose byte 27 holds the
  // head bits.
  e->mer = merOf(d);
  measureOf(&e->width, getI32(d + 17), d[21]);
  e->colour = colourOf(rs, d[16], d + colourAt);
  // Dash in bits 0-7, operation in bits 8-10, cap in bits 11-12, the layout that styleDash,
  // styleOperation and styleCap take apart. Dash 1, operation 3 and cap 2 make 0x1301.
  e->style = dashOf(rs, d[22]) | (static_cast<uint32_t>(d[23] & 7u) << 8) | (static_cast<uint32_t>(d[24] & 3u) << 11);
  applyState(&e->hdr, d[26]);
}

// Stores an element; -6406 with the register noted when the engine refuses.
int32_t stored(ElementRecord* result) {
  // The result is tested only for null. The element handed to the put call still belongs to the
  // caller's ElementPtr and is destroyed when that goes.
  if (result != nullptr) return kOk;
  efl_NoteMissingItem(1065, "");
  return EFL_ERR_STORE;
}

// A line is complete in one record, so it goes into the parent at once; nothing is left pending.
int32_t readLine(ReadSession& rs, GroupElement* parent, const uint8_t* d) {
  auto e = alloc<LineElement>(ELT_LINE);
  if (!e) return EFL_ERR_MEMORY;
  auto* l = reinterpret_cast<LineElement*>(e.get());
  readLineLike(rs, l, d, 27);
  l->start = pointAt(d + 35);
  l->end = pointAt(d + 43);
  return stored(EEL_PutLine(parent, l, nullptr));
}

int32_t readArc(ReadSession& rs, GroupElement* parent, const uint8_t* d) {
  auto e = alloc<ArcElement>(ELT_ARC);
  if (!e) return EFL_ERR_MEMORY;
  auto* a = reinterpret_cast<ArcElement*>(e.get());
  readLineLike(rs, a, d, 27);
  a->centre = pointAt(d + 35);
  // Radii and angles are taken over as stored, with no scaling or range check.
  a->rx = getI32(d + 43);
  a->ry = getI32(d + 47);
  a->startAngle = getI32(d + 51);
  a->endAngle = getI32(d + 55);
  return stored(EEL_PutArc(parent, a, nullptr));
}

int32_t readArrow(ReadSession& rs, GroupElement* parent, const uint8_t* d, bool old) {
  auto e = alloc<ArrowElement>(ELT_ARROW);
  if (!e) return EFL_ERR_MEMORY;
  auto* a = reinterpret_cast<ArrowElement*>(e.get());
  // The older record keeps its colour bytes at offset 0.
  readLineLike(rs, a, d, old ? 0 : 28);
  if (old) {
    a->start = pointAt(d + 35);
    a->tip = pointAt(d + 43);
    a->tipBarb1 = pointAt(d + 51);
    a->tipBarb2 = pointAt(d + 59);
    // The older record has points for the tip's barbs only. Placing both start barbs on the start
    // point gives them defined positions without spreading a head there.
    a->startBarb1 = a->start;
    a->startBarb2 = a->start;
  } else {
    // The three head bits land in style bits 14, 13 and 15, just above the cap field and not in
    // file order: a value of 3 sets bits 14 and 13, or 0x6000.
    const uint8_t heads = d[27];
    if (heads & 1u) a->style |= 1u << 14;
    if (heads & 2u) a->style |= 1u << 13;
    if (heads & 4u) a->style |= 1u << 15;
    a->start = pointAt(d + 35);
    a->tip = pointAt(d + 43);
    a->startBarb1 = pointAt(d + 51);
    a->startBarb2 = pointAt(d + 59);
    a->tipBarb1 = pointAt(d + 67);
    a->tipBarb2 = pointAt(d + 75);
  }
  return stored(EEL_PutArrow(parent, a, nullptr));
}

// The subtype word at offset, or the record type when the record is too
// short to hold it (older files).
uint32_t subtypeAt(const uint8_t* d, uint32_t length, uint32_t offset, uint32_t recordType) {
  // For an ellipse the word sits at offset 57: a 57-byte record of type 112 answers 112 from its
  // record type, while a 59-byte one answers with its stored word.
  return length < offset + 1 ? recordType : getU16(d + offset);
}

int32_t readEllipse(ReadSession& rs, GroupElement* parent, const uint8_t* d, uint32_t length, uint32_t type) {
  auto e = alloc<EllipseElement>(typeOfSubtype(kEllipseTypes, subtypeAt(d, length, 57, type)));
  if (!e) return EFL_ERR_MEMORY;
  auto* el = reinterpret_cast<EllipseElement*>(e.get());
  el->mer = merOf(d);
  el->lineColour = colourOf(rs, d[16], d + 33);
  el->fillColour = colourOf(rs, d[28], d + 36);
  measureOf(&el->width, getI32(d + 17), d[21]);
  // A byte 29 of 1 forces operation 3 whatever byte 26 says; otherwise the low three bits of byte
  // 26 count. Polygons follow the same rule.
  const uint32_t operation = d[29] == 1 ? 3u : (d[26] & 7u);
  el->style = dashOf(rs, d[22]) | (operation << 8) | (static_cast<uint32_t>(getU16(d + 30)) << 11);
  applyState(&el->hdr, d[32]);
  // The two corners of the bounding box: the centre and the corner.
  const int64_t x0 = getI32(d + 41), y0 = getI32(d + 45), x1 = getI32(d + 49), y1 = getI32(d + 53);
  // The sums and differences are taken in 64 bits, as two 32-bit coordinates could overflow. With
  // x0 = 100 and x1 = 300 the centre is 200 and the corner 300; halves are cut to whole units, so
  // 0 and 5 give 2 and 4.
  el->centre = MplPoint{static_cast<int32_t>((x0 + x1) / 2), static_cast<int32_t>((y0 + y1) / 2)};
  el->corner = MplPoint{static_cast<int32_t>(el->centre.x + (x1 - x0) / 2),
                        static_cast<int32_t>(el->centre.y + (y1 - y0) / 2)};
  return stored(EEL_PutEllipse(parent, el, nullptr));
}

// Takes ownership; a header still waiting from before is destroyed, so one whose data record did
// not follow is dropped without a message.
void setPending(ReadSession& rs, ElementPtr e) { rs.pending = std::move(e); }

int32_t readPolylineHeader(ReadSession& rs, const uint8_t* d, uint32_t length, uint32_t type) {
  auto e = alloc<PolylineElement>(typeOfSubtype(kPolylineTypes, subtypeAt(d, length, 37, type)));
  if (!e) return EFL_ERR_MEMORY;
  auto* p = reinterpret_cast<PolylineElement*>(e.get());
  readLineLike(rs, p, d, 27);
  // The number of points the header promises. readDataRecord compares it with the length of the
  // points record before it stores the polyline.
  p->count = getU16(d + 35);
  setPending(rs, std::move(e));
  return kOk;
}

int32_t readPolygonHeader(ReadSession& rs, const uint8_t* d, uint32_t length, uint32_t type) {
  auto e = alloc<PolygonElement>(typeOfSubtype(kPolygonTypes, subtypeAt(d, length, 41, type)));
  if (!e) return EFL_ERR_MEMORY;
  auto* p = reinterpret_cast<PolygonElement*>(e.get());
  p->mer = merOf(d);
  p->lineColour = colourOf(rs, d[16], d + 31);
  p->fillColour = colourOf(rs, d[28], d + 34);
  measureOf(&p->width, getI32(d + 17), d[21]);
  const uint32_t operation = d[29] == 1 ? 3u : (d[26] & 7u);
  // Same low fields as the line-like records, but the cap comes from byte 25. Bit 13 is set by a
  // nonzero byte 27.
  uint32_t style = dashOf(rs, d[22]) | (operation << 8) | (static_cast<uint32_t>(d[25] & 3u) << 11);
  if (d[27] != 0) style |= 1u << 13;
  // Version 4 brought byte 37 into use: its low two bits go to style bits 15-16, and its bit 0x10
  // means open, so a clear bit sets ELS_CLOSED. Older versions leave these style bits unset here.
  if (rs.version >= 4) {
    style |= static_cast<uint32_t>(d[37] & 3u) << 15;
    if ((d[37] & 0x10u) == 0) style |= ELS_CLOSED;
  }
  p->style = style;
  applyState(&p->hdr, d[30]);
  p->count = getU16(d + 39);
  const uint32_t parts = length >= 44 ? getU16(d + 43) : 0;
  if (parts > 0) {
    // The part sizes follow the fixed fields as 16-bit words, so 3 parts need a record of at least
    // 45 + 6 = 51 bytes. Without this check a large count would read past the record buffer.
    if (length < kPolygonBaseSize + 2 * parts) {
      damaged(type);
      return EFL_ERR_DAMAGED;
    }
    std::vector<uint16_t> sizes(parts);
    // 64 bits wide, so that adding up the sizes cannot wrap and slip under the point count.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < parts; ++i) {
      sizes[i] = getU16(d + kPolygonBaseSize + 2 * i);
      sum += sizes[i];
    }
    // Parts that name more points than the outline holds would lead the
    // drawing past its points.
    if (sum > p->count) {
      damaged(type);
      return EFL_ERR_DAMAGED;
    }
    // Attached to the element at once, and ringCount is set only after the copy, so a failed
    // allocation leaves no count without an array.
    p->ringSizes = static_cast<uint16_t*>(RMM_AllocName(parts, sizeof(uint16_t), "edtread", __LINE__));
    if (p->ringSizes == nullptr) return EFL_ERR_MEMORY;
    std::memcpy(p->ringSizes, sizes.data(), parts * sizeof(uint16_t));
    p->ringCount = parts;
  }
  setPending(rs, std::move(e));
  return kOk;
}

void readTextAttributes(ReadSession& rs, TextAttributes* a, const uint8_t* d) {
  const uint8_t face = d[17];
  // The low five bits stay in place and bits 5-6 move up to bits 7-8: a face byte of 0x45 becomes
  // 0x105.
  a->typeface = (face & 0x1Fu) | (static_cast<uint32_t>((face >> 5) & 3u) << 7);
  // Height and width share the one unit byte at offset 18.
  measureOf(&a->height, getI32(d + 19), d[18]);
  measureOf(&a->width, getI32(d + 23), d[18]);
  a->rotation = static_cast<int16_t>(getU16(d + 27));
  // The byte is signed and keeps its sign when widened: 0xFF becomes 0xFFFFFFFF, not 255.
  a->justification = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[29])));
  // The file's 80 bytes may lack a terminator, so one is added behind them; faceName must hold 81
  // characters.
  std::memcpy(a->faceName, d + 38, 80);
  a->faceName[80] = '\0';
  a->colour = colourOf(rs, d[16], d + 120);
}

// Leaves the text waiting in rs.pending without its string; the text string record supplies that
// and puts the element into the group.
int32_t readTextHeader(ReadSession& rs, const uint8_t* d) {
  auto e = alloc<TextElement>(ELT_TEXT);
  if (!e) return EFL_ERR_MEMORY;
  auto* t = reinterpret_cast<TextElement*>(e.get());
  t->mer = merOf(d);
  readTextAttributes(rs, &t->attr, d);
  t->position = pointAt(d + 30);
  applyState(&t->hdr, d[119]);
  setPending(rs, std::move(e));
  return kOk;
}

// An annotation of kind 1 becomes a hotspot group (icon and hotspot data)
// unless the old hotspots are kept.
int32_t readAnnotationAsHotspot(ReadSession& rs, const uint8_t* d) {
  auto group = alloc<GroupElement>(ELT_GROUP);
  auto icon = alloc<IconElement>(ELT_ICON);
  auto data = alloc<HotspotDataElement>(ELT_HOTSPOT_DATA);
  // Whichever of the three was allocated is freed by its ElementPtr, so no partial group remains.
  if (!group || !icon || !data) return EFL_ERR_MEMORY;
  auto* g = reinterpret_cast<GroupElement*>(group.get());
  auto* ic = reinterpret_cast<IconElement*>(icon.get());
  auto* h = reinterpret_cast<HotspotDataElement*>(data.get());
  g->groupFlags = 22;
  h->extra &= ~7u;
  ic->mer = merOf(d);
  ic->position = pointAt(d + 16);
  // When bit 2 of byte 119 is clear, position and box both shift by half the box size. A box from
  // 0 to 32 gives a shift of 16 and ends up from 16 to 48. The half size is worked out before the
  // box moves, since it depends on the box.
  if ((d[119] & 2u) == 0) {
    const int32_t dx = static_cast<int32_t>((int64_t{ic->mer.xmax} - ic->mer.xmin) / 2);
    const int32_t dy = static_cast<int32_t>((int64_t{ic->mer.ymax} - ic->mer.ymin) / 2);
    ic->position.x += dx;
    ic->position.y += dy;
    ic->mer.xmin += dx;
    ic->mer.xmax += dx;
    ic->mer.ymin += dy;
    ic->mer.ymax += dy;
  }
  // Three numbers per size code, counted from 1: size code 1 with index 2 gives 1 * 3 + 2 + 1 = 6.
  ic->iconId = static_cast<uint32_t>(d[122] * 3 + d[123] + 1);
  EEL_AppendObject(g, icon.release());
  // Remembered before release() gives the element to the group, as the annotation text record
  // still has to fill it in.
  rs.pendingHotspotData = h;
  EEL_AppendObject(g, data.release());
  char name[41];
  // The counter is padded to ten digits, so 7 gives HA0000000007. It is raised straight away so
  // that the next converted annotation gets another name.
  std::snprintf(name, sizeof name, "HA%010ld", static_cast<long>(rs.desc->hotspotCounter));
  ++rs.desc->hotspotCounter;
  const size_t n = std::strlen(name) + 1;
  g->name = static_cast<char*>(RMM_AllocName(static_cast<uint32_t>(n), 1, "edtread", __LINE__));
  if (g->name == nullptr) return EFL_ERR_MEMORY;
  std::memcpy(g->name, name, n);
  // An annotation waits either as a plain element or as a hotspot group, not both;
  // readAnnotationHeader clears the group in the opposite case. Otherwise the next annotation text
  // could go to the wrong one.
  rs.pending.reset();
  rs.pendingHotspotGroup = std::move(group);
  return kOk;
}

int32_t readAnnotationHeader(ReadSession& rs, const uint8_t* d) {
  if (static_cast<int8_t>(d[121]) == 1 && !rs.retain32Hotspots) return readAnnotationAsHotspot(rs, d);
  auto e = alloc<AnnotationElement>(ELT_ANNOTATION);
  if (!e) return EFL_ERR_MEMORY;
  auto* a = reinterpret_cast<AnnotationElement*>(e.get());
  a->mer = merOf(d);
  a->position = pointAt(d + 16);
  measureOf(&a->height, getI32(d + 28), d[24]);
  measureOf(&a->width, getI32(d + 32), d[24]);
  a->colour = colourOf(rs, d[25], d + 124);
  a->typeface = (d[26] & 0x1Fu) | (static_cast<uint32_t>((d[26] >> 5) & 3u) << 7);
  // The signed byte is widened and cut to ten bits, so 0x80 becomes 0x380; the closed and centred
  // flags from byte 119 are then added.
  uint32_t state = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[27]))) & 0x3FFu;
  if (d[119] == 1) state |= ANN_CLOSED;
  else if (d[119] == 2) state |= ANN_ICON_CENTRED;
  a->state = state;
  a->angle = static_cast<int16_t>(getU16(d + 36));
  std::memcpy(a->faceName, d + 38, 80);
  a->faceName[80] = '\0';
  applyState(&a->hdr, d[120]);
  a->iconOnly = static_cast<int8_t>(d[121]);
  a->iconSizeCode = d[122];
  a->iconIndex = d[123];
  setPending(rs, std::move(e));
  rs.pendingHotspotGroup.reset();
  rs.pendingHotspotData = nullptr;
  return kOk;
}

int32_t readHotspotHeader(ReadSession& rs, const uint8_t* d) {
  auto e = alloc<HotspotDataElement>(ELT_HOTSPOT_DATA);
  if (!e) return EFL_ERR_MEMORY;
  auto* h = reinterpret_cast<HotspotDataElement*>(e.get());
  // A stored 255 is read as 1. Only the low three bits of extra are replaced; the rest keep the
  // values the new element came with.
  const uint8_t flags = d[16] == 255 ? 1 : d[16];
  h->extra = (h->extra & ~7u) | (flags & 7u);
  setPending(rs, std::move(e));
  return kOk;
}

int32_t readIcon(ReadSession& rs, GroupElement* parent, const uint8_t* d, uint32_t length, uint32_t type) {
  // Subtype 128 makes a hotspot icon. An old icon record too short for the word gets there as
  // well, since its record type is itself 128.
  const uint32_t subtype = subtypeAt(d, length, 32, type);
  auto e = alloc<IconElement>(subtype == 128 ? ELT_HOTSPOT_ICON : ELT_ICON);
  if (!e) return EFL_ERR_MEMORY;
  auto* ic = reinterpret_cast<IconElement*>(e.get());
  ic->mer = merOf(d);
  ic->position = pointAt(d + 16);
  ic->iconId = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[24])));
  (void)rs;
  return stored(EEL_PutIcon(parent, ic, nullptr));
}

// A data record completes the pending element of its kind.
int32_t readDataRecord(ReadSession& rs, GroupElement* parent, uint32_t type, const uint8_t* d, uint32_t length) {
  // Tested before the plain pending element, because a converted annotation waits as a group and
  // has no annotation element to match.
  if (type == kAnnotationText && rs.pendingHotspotGroup) {
    HotspotDataElement* h = rs.pendingHotspotData;
    h->data = static_cast<char*>(RMM_AllocName(length + 1, 1, "edtread", __LINE__));
    if (h->data == nullptr) return EFL_ERR_MEMORY;
    // The text needs its own copy, as rs.data is overwritten by the next record. The length noted
    // here includes the terminator: 5 bytes of text give 6.
    std::memcpy(h->data, d, length);
    h->data[length] = '\0';
    h->length = length + 1;
    // Ownership passes from the session to the parent. The group is measured once its content is
    // complete, and the parent's box is then widened by hand, since appending is done here without
    // a put call.
    auto* g = reinterpret_cast<GroupElement*>(rs.pendingHotspotGroup.release());
    rs.pendingHotspotData = nullptr;
    EEL_CalcGroupMer(rs.map, g);
    EEL_AppendObject(parent, &g->hdr);
    EEL_ExpandMer(&parent->mer, &g->mer);
    return kOk;
  }
  ElementRecord* e = rs.pending.get();
  // Data without a waiting header is passed over, as is data of another kind; in the latter case
  // the header stays pending for a later record.
  if (e == nullptr) return kOk;
  const int32_t cls = EGF_GetObjectClass(e);
  const bool matches = (type == kPolylinePoints && cls == ELC_POLYLINE) ||
                       (type == kPolygonPoints && cls == ELC_POLYGON) || (type == kTextString && cls == ELC_TEXT) ||
                       (type == kAnnotationText && cls == ELC_ANNOTATION) ||
                       (type == kHotspotData && cls == ELC_HOTSPOT_DATA);
  if (!matches) return kOk;
  ElementRecord* result = nullptr;
  auto* text = reinterpret_cast<char*>(const_cast<uint8_t*>(d));
  switch (cls) {
    case ELC_POLYLINE:
    case ELC_POLYGON: {
      uint32_t* count = cls == ELC_POLYLINE ? &reinterpret_cast<PolylineElement*>(e)->count
                                            : &reinterpret_cast<PolygonElement*>(e)->count;
      // Both tests are needed: a count of 3 takes exactly 24 bytes, and 25 would also divide to 3.
      // The copy loop below relies on this match to stay inside the record.
      if (length % 8 != 0 || length / 8 != *count) {
        damaged(type);
        return EFL_ERR_DAMAGED;
      }
      std::vector<MplPoint> points(*count);
      for (uint32_t i = 0; i < *count; ++i) points[i] = pointAt(d + 8 * i);
      if (cls == ELC_POLYLINE) {
        auto* p = reinterpret_cast<PolylineElement*>(e);
        // The points are only lent for the put call. The pointer is cleared afterwards because the
        // vector owns that memory, and the pending element is destroyed below. Text, note and
        // hotspot data are lent from the record buffer in the same way.
        p->points = points.data();
        result = EEL_PutPolyline(parent, p, nullptr);
        p->points = nullptr;
      } else {
        auto* p = reinterpret_cast<PolygonElement*>(e);
        p->points = points.data();
        result = EEL_PutPolygon(parent, p, nullptr);
        p->points = nullptr;
      }
      break;
    }
    case ELC_TEXT: {
      auto* t = reinterpret_cast<TextElement*>(e);
      t->text = text;  // the buffer holds a terminator after the data
      result = EEL_PutText(parent, t, nullptr);
      t->text = nullptr;
      break;
    }
    case ELC_ANNOTATION: {
      auto* a = reinterpret_cast<AnnotationElement*>(e);
      a->note = text;
      result = EEL_PutAnnotn(parent, a, nullptr);
      a->note = nullptr;
      break;
    }
    default: {
      auto* h = reinterpret_cast<HotspotDataElement*>(e);
      h->data = text;
      h->length = length;
      result = EEL_PutHotspot(parent, h, nullptr);
      h->data = nullptr;
      break;
    }
  }
  // Done after the put, which still reads the header, and also when the put failed, so one header
  // takes at most one data record.
  rs.pending.reset();
  return stored(result);
}

// A dash record: the file's id goes to a dash of the same name in the
// layer's table, or to the record appended there.
int32_t readDash(ReadSession& rs, const uint8_t* d) {
  DashRecord* record = EGF_CreateDashRecord();
  if (record == nullptr) return EFL_ERR_MEMORY;
  const uint8_t id = d[0];
  std::memcpy(record->name, d + 1, 20);
  record->name[20] = '\0';
  // Capped at 40 lengths, which is what a 184-byte dash record can hold: 24 bytes of fixed fields
  // and 40 * 4 of lengths.
  record->count = std::min<uint8_t>(d[22], 40);
  record->unit = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[23])));
  for (int i = 0; i < record->count; ++i) record->lengths[i] = getI32(d + 24 + 4 * i);
  // Names decide, not ids, so a file's dash finds the layer's dash whatever number either side
  // gave it. The new record is then no longer needed and is freed.
  if (DashRecord* existing = EGF_GetDashRecordByName(rs.desc->dashTable, record->name)) {
    rs.dashIds[id] = existing->style;
    EGF_DestroyDashTable(record);
    return kOk;
  }
  if (rs.desc->dashTable == nullptr) {
    // The first style is 3 because dashOf passes 0 to 2 through untranslated. File id 5 read into
    // an empty table is thus mapped to 3, and later elements with dash 5 get style 3.
    record->style = 3;
    rs.desc->dashTable = record;
  } else {
    EGF_AppendDashRecord(rs.desc->dashTable, record);
  }
  rs.dashIds[id] = record->style;
  return kOk;
}

// Declared ahead because readGroup and readRecord call each other for nested groups.
int32_t readRecord(ReadSession& rs, GroupElement* parent, uint32_t type, uint32_t length);

// Reads the next record header: false at the end of the data or at type 0.
bool readRecordHeader(Stream* s, uint32_t* type, uint32_t* length) {
  // Type in bytes 0-1 and length in bytes 3-6; byte 2 is not used. A negative length turns into a
  // very large unsigned one, which readRecord then refuses against its buffer limit.
  uint8_t h[7];
  if (FLR_Read(s, h, 7) != 7) return false;
  *type = getU16(h);
  *length = static_cast<uint32_t>(getI32(h + 3));
  return *type != 0;
}

// Records into a group until its end record, the end of the data, or an
// answer other than 0.
int32_t readGroup(ReadSession& rs, GroupElement* parent, const uint8_t* d, uint32_t length, uint32_t type) {
  // Checked before anything is created, so a file nesting groups without end cannot exhaust the
  // stack.
  if (rs.depth >= EDT_MAX_NESTING) {
    damaged(type);
    return EFL_ERR_DAMAGED;
  }
  auto e = alloc<GroupElement>(type == kGroupOld ? ELT_GROUP : typeOfSubtype(kGroupTypes, subtypeAt(d, length, 67, type)));
  if (!e) return EFL_ERR_MEMORY;
  auto* templ = reinterpret_cast<GroupElement*>(e.get());
  templ->mer = merOf(d);
  // The file's bits are translated one by one, as their positions need not match the element's:
  // 0x21 sets GRF_UNB and GRF_HOT.
  uint32_t flags = 0;
  for (const FlagBit& b : kGroupFlagBits)
    if (d[17] & b.file) flags |= b.element;
  templ->groupFlags = flags;
  char name[41] = "";
  if (type != kGroupOld) {
    std::memcpy(name, d + 18, 40);
    name[40] = '\0';
  }
  // The name is a local buffer lent to the template, so it is taken back after the call, before
  // the template is destroyed.
  templ->name = name;
  GroupElement* group = EEL_PutGroupHdr(parent, templ);
  templ->name = nullptr;
  if (group == nullptr) {
    efl_NoteMissingItem(1065, "");
    return EFL_ERR_STORE;
  }
  ++rs.depth;
  int32_t answer = kOk;
  uint32_t childType = 0, childLength = 0;
  // The children come straight from the stream and go into the group the tree returned, not into
  // the template. From here on d may no longer be used, because each child refills the record
  // buffer.
  while (readRecordHeader(rs.stream, &childType, &childLength)) {
    if (childType == kGroupEnd) break;
    answer = readRecord(rs, group, childType, childLength);
    if (answer != kOk) break;
  }
  --rs.depth;
  return answer;
}

// A paste and its raster record, read by the raster pipeline.
int32_t readPaste(ReadSession& rs, GroupElement* parent, const uint8_t* d, bool old) {
  auto e = alloc<PasteElement>(ELT_PASTE);
  if (!e) return EFL_ERR_MEMORY;
  auto* p = reinterpret_cast<PasteElement*>(e.get());
  p->mer = merOf(d);
  p->rect = MplRect{getI32(d + 16), getI32(d + 24), getI32(d + 20), getI32(d + 28)};
  // The raster record follows directly and is read here instead of in the record loop, so d stays
  // valid for the old format's fields at 36 and 40.
  const uint32_t dataType = old ? kPasteOld + 1 : kPasteData;
  if (old) {
    p->angle = static_cast<int16_t>(getU16(d + 32));
    p->colour = colourOf(rs, d[52], d);
    p->mode = d[53] & 7u;
    applyState(&p->hdr, d[55]);
  } else {
    p->angle = static_cast<int16_t>(getU16(d + 32));
    p->colour = colourOf(rs, d[34], d + 37);
    p->mode = d[35] & 7u;
    applyState(&p->hdr, d[36]);
  }
  uint32_t type = 0, length = 0;
  if (!readRecordHeader(rs.stream, &type, &length)) {
    MSG_LogMsg_Named(-1, MSG_EDT_OBJECT_HEADER_READ_FAILED, dataType, 0, "edtread", __LINE__);
    return EFL_ERR_DAMAGED;
  }
  // The start of the raster data. Together with the length it fixes where the next record begins,
  // however much of the data the raster reader consumes.
  const int32_t start = FLR_Seek(rs.stream, 0, FLR_SEEK_CUR);
  const int64_t end = int64_t{start} + length;
  if (old) {
    p->raster = PIL_PasteV2Read(rs.stream, getI32(d + 36), getI32(d + 40));
    if (p->raster == nullptr) {
      MSG_LogMsg_Named(-1, MSG_EDT_OBJECT_DATA_READ_FAILED, dataType, 0, "edtread", __LINE__);
      return EFL_ERR_DAMAGED;
    }
  } else if (PIL_PasteV3Read(rs.stream, p) != 0) {
    MSG_LogMsg_Named(-1, MSG_EDT_OBJECT_DATA_READ_FAILED, dataType, 0, "edtread", __LINE__);
    return EFL_ERR_DAMAGED;
  }
  // Tables of more than 256 colours are left out of the palette; the paste itself is still stored.
  if (rs.palette != nullptr && p->colourTable != nullptr && p->colourTable->colourCount <= 256 &&
      p->colourTable->colours != nullptr) {
    for (int32_t i = 0; i < p->colourTable->colourCount; ++i) QEL_CLOR_AddColour(rs.palette, p->colourTable->colours[i]);
  }
  // Positions are 32-bit, so an end beyond 0x7FFFFFFF is refused before the cast could wrap it.
  if (end > 0x7FFFFFFF || FLR_Seek(rs.stream, static_cast<int32_t>(end), FLR_SEEK_SET) != end) return EFL_ERR_DAMAGED;
  return stored(EEL_PutPaste(parent, p, nullptr));  // the put copies raster and colours; ours go with e
}

bool isPolylineHeader(uint32_t t) { return t == 20 || t == 22 || t == 23 || t == 24; }
// The gap at 101 is needed: that number is the points record, which belongs to isDataRecord.
bool isPolygonHeader(uint32_t t) { return t == 100 || (t >= 102 && t <= 106) || (t >= 122 && t <= 127); }
bool isDataRecord(uint32_t t) {
  return t == kPolylinePoints || t == kPolygonPoints || t == kTextString || t == kAnnotationText || t == kHotspotData;
}

// One record: its data is read whole (at most the data buffer) and handled.
int32_t readRecord(ReadSession& rs, GroupElement* parent, uint32_t type, uint32_t length) {
  // Strings get one byte less, which leaves room for a terminator within EDT_DATA_BUFFER. Checking
  // before the buffer is sized keeps a damaged length from asking for huge memory.
  const uint32_t limit = (type == kTextString || type == kAnnotationText) ? EDT_DATA_BUFFER - 1 : EDT_DATA_BUFFER;
  if (length > limit) {
    damaged(type);
    return EFL_ERR_DAMAGED;
  }
  // At least 256 zeroed bytes, more than the longest fixed layout of 184, so fields missing from a
  // short record read as 0. The extra byte beyond length ends the strings that readDataRecord uses
  // in place.
  rs.data.assign(std::max(length + 1, kPadSize), 0);
  if (length > 0 && FLR_Read(rs.stream, rs.data.data(), length) != static_cast<int32_t>(length)) {
    damaged(type);
    return EFL_ERR_DAMAGED;
  }
  const uint8_t* d = rs.data.data();
  int32_t answer = kOk;
  if (isPolylineHeader(type)) {
    answer = readPolylineHeader(rs, d, length, type);
  } else if (isPolygonHeader(type)) {
    answer = readPolygonHeader(rs, d, length, type);
  } else if (isDataRecord(type)) {
    answer = readDataRecord(rs, parent, type, d, length);
  } else if (type >= 110 && type <= 121) {
    answer = readEllipse(rs, parent, d, length, type);
  } else {
    switch (type) {
      case kLine: answer = readLine(rs, parent, d); break;
      case kArc: answer = readArc(rs, parent, d); break;
      case kArrow: answer = readArrow(rs, parent, d, false); break;
      // The older arrow is stored normally, but a success is reported as the overlap warning.
      case kOldArrow:
        answer = readArrow(rs, parent, d, true);
        if (answer == kOk) answer = EFL_WARN_OVERLAP;
        break;
      case kText: answer = readTextHeader(rs, d); break;
      case kAnnotation: answer = readAnnotationHeader(rs, d); break;
      case kHotspot: answer = readHotspotHeader(rs, d); break;
      case kIcon:
      case kIconOld: answer = readIcon(rs, parent, d, length, type); break;
      case kPaste: answer = readPaste(rs, parent, d, false); break;
      case kPasteOld: answer = readPaste(rs, parent, d, true); break;
      case kGroup:
      case 1402:
      case 1403:
      case 1404:
      case kGroupOld:
        // The group's record is used before its children reuse the buffer.
        answer = readGroup(rs, parent, d, length, type);
        break;
      // readGroup takes the end record of its own group, so one arriving here closes nothing and
      // is ignored.
      case kGroupEnd: break;
      case kCounter:
        // Replaces the count, it does not add to it.
        if (rs.counter != nullptr) *rs.counter = getI32(d);
        break;
      case kDash: answer = readDash(rs, d); break;
      case kOverlap: answer = EFL_WARN_OVERLAP; break;
      case kEnd: answer = kEndRecord; break;
      default:
        MSG_LogMsg_Named(-1, MSG_EDT_UNKNOWN_OBJECT_SKIPPED, type, FLR_Seek(rs.stream, 0, FLR_SEEK_CUR) - 7, "edtread", __LINE__);
        break;
    }
  }
  return answer;
}

// The record loop over the root group: the last record's answer.
int32_t readRecords(ReadSession& rs, GroupElement* root) {
  // Has to come before the first record, since elements may use an id that no dash record defines.
  for (int32_t i = 0; i < 256; ++i) rs.dashIds[static_cast<size_t>(i)] = i;
  int32_t answer = kOk;
  uint32_t type = 0, length = 0;
  while (readRecordHeader(rs.stream, &type, &length)) {
    answer = readRecord(rs, root, type, length);
    // Only errors and the end record stop the loop. A warning is positive and reading goes on,
    // with the next record's answer replacing it.
    if (answer < 0 || answer == kEndRecord) break;
  }
  // Headers still waiting for data at the end are dropped; what was already put into the tree
  // stays there, even after an error.
  rs.pending.reset();
  rs.pendingHotspotGroup.reset();
  rs.data = {};
  return answer;
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

// Returns the file type, or -1 on failure, and leaves the stream just behind the header, where the
// layer record begins. Any of the output pointers may be null; name must have room for
// EDT_NAME_SIZE characters.
TARVEX_API int32_t efl_ReadEdtHeader(Stream* stream, char* name, int32_t* resolution, int32_t* version,
                                     int32_t symbolsAllowed) {
  if (stream == nullptr) return -1;
  TaggedFileType type = 0;
  const int v = TFL_ReadFileType(stream, &type);
  if (v < 0) return -1;
  // The symbol type is accepted only when the caller allows it; the other five need no permission.
  const bool known = type == TFL_TYPE_e || type == TFL_TYPE_E || type == TFL_TYPE_R || type == TFL_TYPE_h ||
                     type == TFL_TYPE_A || (type == TFL_TYPE_Y && symbolsAllowed != 0);
  if (!known) {
    MSG_DispError_Named(-1, -1, MSG_UNKNOWN_DATA_FORMAT, 0, 0, "edtread", __LINE__);
    return -1;
  }
  uint8_t h[EDT_HEADER_SIZE];
  if (FLR_Read(stream, h, sizeof h) != static_cast<int32_t>(sizeof h)) return -1;
  if (name != nullptr) {
    std::memcpy(name, h, EDT_NAME_SIZE - 1);
    name[EDT_NAME_SIZE - 1] = '\0';
  }
  int32_t value = getI32(h + 82);
  // The field holds thousandths, but a plain 200 is taken as 200 whole units: both 200 and 200000
  // give 200, and 600000 gives 600.
  if (value == 200) value = 200000;
  if (resolution != nullptr) *resolution = value / 1000;
  if (version != nullptr) *version = v;
  return type;
}

// Answers by really reading the id and header, so the stream position moves; a caller that wants
// to read the file afterwards has to seek back.
TARVEX_API int32_t efl_IsEdtFile(Stream* stream) {
  char name[EDT_NAME_SIZE];
  int32_t resolution = 0, version = 0;
  return efl_ReadEdtHeader(stream, name, &resolution, &version, 1) >= 0 ? 1 : 0;
}

}  // extern "C"

namespace tarvex::edt {
namespace {

// One read of an edit file into root: its session lives on this call's stack,
// so reads nested in one another or on two threads share nothing. Colours
// read are added to palette and groups measured through map (either null).
int32_t readEdtFile(GroupElement* root, Stream* stream, char* name, int32_t* fileType, int32_t* resolution,
                    int32_t* hotspotCounter, EdtDesc* desc, ColourTable* palette, const MapRecord* map) {
  if (root == nullptr || stream == nullptr || desc == nullptr) return EFL_ERR_NOTARGET;
  // The file size is found by seeking to the end and back. The end position serves again below as
  // the limit for the first record's offset.
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  FLR_Seek(stream, start, FLR_SEEK_SET);
  FLR_Buffer(stream);
  // Message boxes go off for the rest of this load when the check refuses;
  // the caller of the dispatcher puts the mode back after its own report.
  if (COM_MemCheck(2584, 2592, end - start >= 1024 * 1024 ? 1 : 0) != 0) {
    const int32_t mode = MSG_GetCurMode();
    if (mode >= 0) MSG_ChangeMode(mode & ~MSG_MODE_BOX);
    return EFL_ERR_MEMORY;
  }
  int32_t version = 0, res = 0;
  const int32_t type = efl_ReadEdtHeader(stream, name, &res, &version, 1);
  if (type < 0) {
    MSG_LogMsg_Named(-1, MSG_EDT_HEADER_READ_FAILED, 0, 0, "edtread", __LINE__);
    return EFL_ERR_DAMAGED;
  }
  if (fileType != nullptr) *fileType = type;
  if (resolution != nullptr) *resolution = res;
  uint32_t recordType = 0, length = 0;
  // The layer record is read by itself into a fixed buffer, before a session exists; of its fields
  // only the offset at 97 is used here.
  uint8_t layer[kLayerSize];
  if (!readRecordHeader(stream, &recordType, &length) || FLR_Read(stream, layer, kLayerSize) != kLayerSize) {
    MSG_LogMsg_Named(-1, MSG_EDT_DESCRIPTOR_READ_FAILED, 0, 0, "edtread", __LINE__);
    return EFL_ERR_DAMAGED;
  }
  // A position in the stream, not a distance from the layer record, so anything between the two is
  // jumped over.
  const int32_t first = getI32(layer + 97);
  if (first < 0 || first > end || FLR_Seek(stream, first, FLR_SEEK_SET) != first) {
    damaged(kLayer);
    return EFL_ERR_DAMAGED;
  }
  ReadSession rs;
  rs.stream = stream;
  rs.desc = desc;
  rs.version = version;
  rs.counter = hotspotCounter;
  rs.palette = palette;
  rs.map = map;
  if (const auto* file = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)))
    rs.retain32Hotspots = file->retain32Hotspots != 0;
  return [&]() {
    const int32_t answer = readRecords(rs, root);
    // Every negative answer leaves here as EFL_ERR_DAMAGED, so the caller cannot tell a lack of
    // memory or a refused store from bad data.
    if (answer < 0) return EFL_ERR_DAMAGED;
    if (answer == EFL_WARN_OVERLAP) {
      MSG_LogMsg_Named(-1, MSG_EDT_OVERLAPPING_OBJECTS, 0, 0, "edtread", __LINE__);
      return EFL_WARN_OVERLAP;
    }
    return 0;
  }();
}

}  // namespace
}  // namespace tarvex::edt

extern "C" {

// Reads without a palette or a map: colours go into the elements only, and groups are measured
// with a null map.
TARVEX_API int32_t efl_ReadEdtFile(GroupElement* root, Stream* stream, char* name, int32_t* fileType,
                                   int32_t* resolution, int32_t* hotspotCounter, EdtDesc* desc) {
  return readEdtFile(root, stream, name, fileType, resolution, hotspotCounter, desc, nullptr, nullptr);
}

// Reads a file into a layer that already has an edit descriptor and root group, then sets up the
// layer's kind, map and extent from what was read. A warning counts as success and is returned to
// the caller at the end.
TARVEX_API int32_t EFL_ReadTVFile(void* layerObject, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) {
    MSG_DispError_Named(-1, EFL_ERR_NOTARGET, MSG_NO_EDIT_DESCRIPTOR, 0, 0, "edtread", __LINE__);
    return EFL_ERR_NOTARGET;
  }
  void* view = DOC_GetView(nullptr, layer);
  // A palette with room for fewer than 256 colours is replaced by an empty one, so its old colours
  // are lost. Should the allocation fail, the palette stays null and the read just collects no
  // colours.
  if (layer->palette != nullptr && layer->palette->capacity < 256) {
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (layer->palette == nullptr) layer->palette = QEL_CLOR_Alloc(256);
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  int32_t fileType = 0, resolution = 0;
  // The read adds its colours to the layer's palette through the session.
  const int32_t result = readEdtFile(desc->root, stream, layer->name, &fileType, &resolution, &desc->hotspotCounter,
                                     desc, layer->palette, map);
  // On an error the format codes, kind, map and extent keep their old values, though name, palette
  // and root may already have changed.
  if (result < 0) return result;
  desc->formatCode1 = EFC_EDT;
  desc->formatCode2 = EFC_EDT;
  switch (fileType) {
    case TFL_TYPE_e: layer->kind = 3; break;
    case TFL_TYPE_R: layer->kind = 7; break;
    case TFL_TYPE_h: layer->kind = 6; break;
    case TFL_TYPE_A: layer->kind = 4; break;
    default: layer->kind = DOC_LAYER_EDIT; break;
  }
  // The header's resolution serves for both axes, as the file stores just one.
  if (map != nullptr) MPL_SetElemMap(resolution, resolution, 0, 0, map);
  // Measured last, when the elements are in the tree and the map has its resolution.
  if (view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return result;
}

TARVEX_API int32_t EFL_ReadSYMFile(void*, void*) { return 0; }

}  // extern "C"
