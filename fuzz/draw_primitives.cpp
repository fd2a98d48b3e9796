/* Fuzz target: element records as importers leave them (coordinates over
 * the whole 32-bit range, ring sizes, widths, styles, dash records of 0 to
 * 40 lengths, angles, texts) drawn by the per-class drawing routines into a
 * 48 x 48 surface at zoom 1 and 8, wholly and partly inside the clip.
 * Input: a header (dash table, map choice, display switches) then element
 * records, the first byte of each modulo 9 giving the class (0 line, 1 arc,
 * 2 arrow, 3 polyline, 4 polygon, 5 ellipse, 6 text, 7 annotation,
 * 8 paste). */
#include <cstring>
#include <memory>
#include <vector>

#include "element_input.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Bounds that keep one input to a millisecond or so: its length, its
// elements (each drawn twice), their points and the surface.
constexpr size_t kMaxInput = 1024;
// Counts only elements that build() returned, so a failed allocation doesn't use up a place.
constexpr size_t kMaxElements = 16;
// Used as a modulus by points(), so a polyline or polygon gets 0 to 95 points.
constexpr uint32_t kMaxPoints = 96;
// The bitmap, the map's display size and the clip rectangle all take their size from here and must
// stay equal.
constexpr int kSize = 48;

using elementfuzz::Bytes;
// Short coordinates: steps of 64 XWORK about the origin.
constexpr elementfuzz::CoordScale kScale{64, 8192 * 64};

// Mostly a few dots or points; sometimes any unit and any size.
Measurement measure(Bytes& in) {
  Measurement m{};
  // One byte picks the form. With the top bit clear, the low six bits count halves: 0x45 gives 5 /
  // 2.0 = 2.5 points, and 0x05 gives 2.5 of unit 0. With it set, 0x85 is 133, so the unit is 133 %
  // 9 = 7 and the next four bytes give a signed value times 1000, which may be negative. Past the
  // end of the input the result is zero in unit 0.
  const uint8_t k = in.u8();
  if (k & 0x80) {
    m.unit = k % 9;
    m.value = static_cast<double>(in.i32()) * 1e3;
  } else {
    m.unit = (k & 0x40) ? MPL_UNIT_POINT : 0;
    m.value = static_cast<double>(k & 0x3F) / 2.0;
  }
  return m;
}

// Lets the smart pointer release the map through MPL_FreeMap on leaving the scope of each run.
struct MapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};

std::unique_ptr<MapRecord, MapFree> makeMap(float zoom, int mirror) {
  std::unique_ptr<MapRecord, MapFree> m(MPL_AllocMap());
  if (!m) return m;
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 40000, 40000, m.get());
  // Dividing as doubles keeps the fraction. The ratio is the scale for zoom 1, and zoom 8 passes
  // eight times it.
  const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
  MPL_SetMap(one * zoom, 1.0f, 0, mirror, m.get());
  MPL_SetDISPsize(kSize, kSize, m.get());
  MplRect page{0, kSize - 1, 0, kSize - 1};
  MPL_SetDISPloc(&page, m.get());
  return m;
}

// Builds a list of 0 to 3 records and returns its head, or null for none. The caller owns the
// whole list and releases it with EGF_DestroyDashTable.
DashRecord* dashTable(Bytes& in) {
  DashRecord* table = nullptr;
  const int records = in.u8() % 4;
  for (int r = 0; r < records; ++r) {
    DashRecord* d = EGF_CreateDashRecord();
    if (d == nullptr) break;
    d->unit = in.u8() % 9;
    d->count = in.u8() % 42;  // 41: more than a record holds
    d->flags = in.u8();
    // The loop bound of 40 keeps the writes inside the array whatever the count says. A count of 3
    // takes 12 input bytes and zeroes the other 37 lengths; 41 % 41 is 0, so a count of 41 takes
    // no bytes and leaves every length zero.
    for (int i = 0; i < 40; ++i) d->lengths[i] = (i < d->count % 41) ? in.i32() : 0;
    if (table == nullptr) {
      d->style = 1;
      table = d;
    } else {
      EGF_AppendDashRecord(table, d);
    }
  }
  return table;
}

char* text(Bytes& in) {
  const size_t n = in.u8() % 24;
  auto* t = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n + 1), 1));
  if (t == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = in.u8();
    // A zero byte would end the string early, so it becomes a carriage return and the length stays
    // n. Reads past the end answer 0, so a cut-off input fills the rest of the text with carriage
    // returns.
    t[i] = static_cast<char>(c == 0 ? '\r' : c);
  }
  t[n] = '\0';
  return t;
}

MplPoint* points(Bytes& in, uint32_t& count) {
  count = in.u8() % kMaxPoints;
  // An empty list still asks for one point, so the request is never for zero items.
  auto* p = static_cast<MplPoint*>(RMM_Alloc(count == 0 ? 1 : count, sizeof(MplPoint)));
  if (p == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) p[i] = in.point();
  return p;
}

ElementRecord* build(Bytes& in) {
  // Indexes kTypes and selects the case below, so both must keep the same order: each case casts
  // the record to the struct of the type allocated here. A first byte of 12 gives 12 % 9 = 3, a
  // polyline.
  const int kind = in.u8() % 9;
  static constexpr int32_t kTypes[] = {ELT_LINE, ELT_ARC,     ELT_ARROW,      ELT_POLYLINE, ELT_POLYGON,
                                       ELT_ELLIPSE, ELT_TEXT, ELT_ANNOTATION, ELT_PASTE};
  ElementRecord* e = EEL_AllocObject(kTypes[kind]);
  if (e == nullptr) return nullptr;
  // Or-ing keeps whatever flags the allocator has set.
  e->flags |= (in.u8() & 1) ? ELF_MASK : 0;
  switch (kind) {
    case 0: {
      auto* l = reinterpret_cast<LineElement*>(e);
      l->start = in.point();
      l->end = in.point();
      l->width = measure(in);
      l->colour = static_cast<uint32_t>(in.i32());
      l->style = static_cast<uint32_t>(in.i32());
      break;
    }
    case 1: {
      auto* a = reinterpret_cast<ArcElement*>(e);
      a->centre = in.point();
      a->rx = in.coord();
      a->ry = in.coord();
      a->startAngle = in.i32();
      a->endAngle = in.i32();
      a->width = measure(in);
      a->colour = static_cast<uint32_t>(in.i32());
      a->style = static_cast<uint32_t>(in.i32());
      break;
    }
    case 2: {
      auto* a = reinterpret_cast<ArrowElement*>(e);
      // The order of this list is the order of the points in the input. The barbs are read, not
      // worked out from the shaft, so they can lie anywhere.
      for (MplPoint* p : {&a->start, &a->tip, &a->tipBarb1, &a->tipBarb2, &a->startBarb1, &a->startBarb2})
        *p = in.point();
      a->width = measure(in);
      a->colour = static_cast<uint32_t>(in.i32());
      a->style = static_cast<uint32_t>(in.i32());
      break;
    }
    case 3: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      // points() also sets p->count, through its reference parameter.
      p->points = points(in, p->count);
      p->width = measure(in);
      p->colour = static_cast<uint32_t>(in.i32());
      p->style = static_cast<uint32_t>(in.i32());
      break;
    }
    case 4: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      p->points = points(in, p->count);
      p->width = measure(in);
      p->lineColour = static_cast<uint32_t>(in.i32());
      p->fillColour = static_cast<uint32_t>(in.i32());
      p->style = static_cast<uint32_t>(in.i32());
      p->ringCount = in.u8() % 5;
      if (p->ringCount > 0) {
        p->ringSizes = static_cast<uint16_t*>(RMM_Alloc(p->ringCount, sizeof(uint16_t)));
        // A count of zero keeps the loop below from writing through a null pointer.
        if (p->ringSizes == nullptr) p->ringCount = 0;
        // Sizes of 0 to 39 are read independently of p->count, so the rings need not add up to the
        // number of points.
        for (uint32_t i = 0; i < p->ringCount; ++i) p->ringSizes[i] = static_cast<uint16_t>(in.u8() % 40);
      }
      break;
    }
    case 5: {
      auto* l = reinterpret_cast<EllipseElement*>(e);
      l->centre = in.point();
      l->corner = in.point();
      l->width = measure(in);
      l->lineColour = static_cast<uint32_t>(in.i32());
      l->fillColour = static_cast<uint32_t>(in.i32());
      l->style = static_cast<uint32_t>(in.i32());
      l->rotation = in.i32();
      break;
    }
    case 6: {
      auto* t = reinterpret_cast<TextElement*>(e);
      t->position = in.point();
      t->text = text(in);
      t->attr.colour = static_cast<uint32_t>(in.i32());
      t->attr.typeface = in.u8();
      std::strcpy(t->attr.faceName, (in.u8() & 1) ? "Arial" : "Courier New;Arial");
      t->attr.height = measure(in);
      t->attr.width = measure(in);
      // The remainder keeps the sign, so the range is -35999 to 35999.
      t->attr.rotation = in.i32() % 36000;
      t->attr.fontKind = in.u8() % 8;
      break;
    }
    case 7: {
      auto* a = reinterpret_cast<AnnotationElement*>(e);
      a->position = in.point();
      a->note = text(in);
      a->colour = static_cast<uint32_t>(in.i32());
      a->typeface = in.u8();
      std::strcpy(a->faceName, "Arial");
      a->height = measure(in);
      a->width = measure(in);
      // Gives a multiple of 900, or one more: bytes 6 and 1 give 2 * 900 + 1 = 1801.
      a->angle = static_cast<int32_t>(in.u8() % 4) * 900 + (in.u8() & 1);
      a->state = static_cast<uint32_t>(in.u8()) << 8;
      a->iconIndex = in.u8() % 12;
      a->iconSizeCode = in.u8() % 4;
      a->iconOnly = in.u8() & 1;
      break;
    }
    default: {
      auto* p = reinterpret_cast<PasteElement*>(e);
      // Braced initialisers are evaluated left to right, so the four coordinates are read in a
      // fixed order. They are not sorted, so opposite edges may be swapped.
      p->rect = MplRect{in.coord(), in.coord(), in.coord(), in.coord()};
      p->colour = static_cast<uint32_t>(in.i32());
      p->mode = in.u8() % 3;
      p->angle = in.i32() % 3600;
      break;
    }
  }
  return e;
}

using Proc = int32_t (*)(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                         int32_t);

// Goes by the class the library reports for the record, not by the input byte; the caller skips an
// element that yields null.
Proc procOf(ElementRecord* e) {
  switch (EGF_GetObjectClass(e)) {
    case ELC_LINE: return EGF_DrwLine;
    case ELC_ARC: return EGF_DrwArc;
    case ELC_ARROW: return EGF_DrwArrow;
    case ELC_POLYLINE: return EGF_DrwPolyline;
    case ELC_POLYGON: return EGF_DrwPolygon;
    case ELC_ELLIPSE: return EGF_DrwEllipse;
    case ELC_TEXT: return EGF_DrwText;
    case ELC_ANNOTATION: return EGF_DrwAnnotn;
    case ELC_PASTE: return EGF_DrwPaste;
    default: return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // Made on the first run and kept for the process. The surface isn't cleared between inputs, and
  // no pixel is read back here.
  static HDC dc = nullptr;
  if (dc == nullptr) {
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, CreateBitmap(kSize, kSize, 1, 32, nullptr));
  }
  Bytes in{data, size, kScale};
  DashRecord* table = dashTable(in);
  // One bit per setting: 0x85 has bits 0, 2 and 7 set, giving zoom 8, hairlines and display mode
  // 8192.
  const uint8_t switches = in.u8();
  auto map = makeMap((switches & 1) ? 8.0f : 1.0f, (switches & 2) ? 4 : 0);
  DisplayBlock display;
  // Must come before the assignments below, which override its defaults.
  QEL_InitDSP(&display);
  display.dspClipRect = MplRect{0, kSize - 1, 0, kSize - 1};
  display.dspHairlines = (switches >> 2) & 1;
  display.dspWireframes = (switches >> 3) & 1;
  display.dspShowEraseOutlines = (switches >> 4) & 1;
  display.dspShowPasteOutlines = (switches >> 5) & 1;
  display.dspShowAnnotations = (switches >> 6) & 1;
  display.dspDisplayMode = (switches & 0x80) ? 8192 : 1;
  std::vector<ElementRecord*> made;
  // Each build() call takes at least one byte, so the loop ends even when elements fail to build.
  while (in.n > 0 && made.size() < kMaxElements) {
    ElementRecord* e = build(in);
    if (e != nullptr) made.push_back(e);
  }
  for (ElementRecord* e : made) {
    Proc proc = procOf(e);
    if (proc == nullptr) continue;
    for (int32_t containment : {1, 2}) {
      DrawTarget target{dc, nullptr};
      proc(&target, e, table, nullptr, map.get(), &display, containment);
      if (target.clipRegion != nullptr) {
        // The device context is shared by all draws, so the clipping is removed before the region
        // is deleted; otherwise it would limit the next draw.
        SelectClipRgn(dc, nullptr);
        DeleteObject(target.clipRegion);
      }
    }
  }
  // The text helpers on every text.
  for (ElementRecord* e : made) {
    if (EGF_GetObjectClass(e) != ELC_TEXT) continue;
    auto* t = reinterpret_cast<TextElement*>(e);
    MplPoint corners[4];
    EGF_CalcTextRect(e, 1, 3, map.get(), corners);
    EGF_TextReplace(e, 1, 2, "xyz", 3);
    if (t->text != nullptr) {
      // Measured after EGF_TextReplace has edited the element, so the buffer fits the current
      // text, with one extra entry.
      std::vector<float> w(std::strlen(t->text) + 1);
      EGF_CalcTextWids(t->text, &t->attr, map.get(), w.data());
    }
  }
  for (ElementRecord* e : made) EEL_DestroyObject(e);
  EGF_DestroyDashTable(table);
  return 0;
}
