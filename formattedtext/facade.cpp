// The library's exported surface for text objects: the table of operations
// by type, release and clone, bounding rectangles and character-range
// corners of placed objects, text, standard elements and rendering, the
// element questions and the placement around a walk of an element; plus
// the inspection helpers the tests and other libraries use.
#include <cmath>

#include "etx.h"
#include "tarvex07.h"

namespace tarvex::etx {

// Both sub-object exports below call this with the element's own placement. The undo flag is false
// when the placement is put on and true when it is taken off, so the two exports bracket a walk of
// the element.
int32_t applyPlacement(void* window, void* view, ElementRecord* element, const FtxtPlacement* p, bool undo);

namespace {
// Shared by the types that have no operations of their own, so looking up a valid type gives an
// empty table and not a null pointer.
const Ops kNone{};
const std::array<const Ops*, kTypeCount>& table() {
  // The lambda runs on the first call; initialisation of a function-level static happens once even
  // if several threads arrive together, and the array is constant afterwards.
  static const std::array<const Ops*, kTypeCount> t = [] {
    std::array<const Ops*, kTypeCount> a{};
    // The fill has to come before the assignments. The array starts out as null pointers, and a
    // type not listed below would otherwise yield null although its number is valid.
    a.fill(&kNone);
    a[kEmbeddedElement] = &kEmbeddedElementOps;
    // These type numbers share the string operations. They are used as unchecked indexes, so a
    // number added here must stay below kTypeCount.
    for (int s : {1, 2, 3, 7, 10, 12, 20, 21, 22, 30, 32, 33, 47}) a[static_cast<size_t>(s)] = &kStringOps;
    a[kBookmark] = &kBookmarkOps;
    a[kColourTable] = &kColourTableOps;
    a[kDate] = &kDateOps;
    a[kDrawing] = &kDrawingOps;
    a[kField] = &kFieldOps;
    a[kEmbeddedObject] = &kEmbeddedObjectOps;
    a[kNumberingText] = &kNumberingOps;
    a[kNumbering] = &kNumberingOps;
    a[kPicture] = &kPictureOps;
    a[kStyleTable] = &kStyleTableOps;
    a[kTab] = &kTabOps;
    a[kContainer] = &kContainerOps;
    a[kHeaderFooter] = &kHeaderFooterOps;
    a[kFrame] = &kFrameOps;
    a[kDocument] = &kDocumentOps;
    a[kSectionFormat] = &kSectionFormatOps;
    a[kRowEnd] = &kRowEndOps;
    a[kCellEnd] = &kCellEndOps;
    a[kParagraph] = &kParagraphOps;
    a[kTextRun] = &kTextRunOps;
    a[kSpecialChar] = &kSpecialCharOps;
    a[kIndentsTabs] = &kIndentsTabsOps;
    a[kPage] = &kPageOps;
    a[kPlacedGroup] = &kPlacedGroupOps;
    return a;
  }();
  return t;
}

// The cached sine and cosine of the last rotation, one per thread (as the
// element library's rotation cache).
struct RotationCache {
  // The starting values belong together: sine 0 and cosine 1 are right for angle 0, which set()
  // relies on when it returns early for an unchanged angle.
  int32_t angle = 0;
  double sine = 0.0, cosine = 1.0;
  void set(int32_t a) {
    if (a == angle) return;
    angle = a;
    // The factor is pi/1800, so angles are in tenths of a degree: 900 gives about 1.5708, a
    // quarter turn.
    const double r = a * 0.001745329251888889;
    sine = std::sin(r);
    cosine = std::cos(r);
  }
};
// Being per thread, the cache needs no lock, but its sine and cosine hold for the angle last set
// on this thread. Call set() before reading them.
thread_local RotationCache gRotation;

// Converts towards zero and saturates: 2.9 gives 2, -2.9 gives -2, 1e12 gives INT32_MAX and NaN
// gives 0. The checks must precede the cast, which is undefined for values outside the int32
// range.
int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

Object* asObject(void* o) { return static_cast<Object*>(o); }

}  // namespace

// Null means the type number is out of range; a number in range gives a table whose entries may
// all be empty. Callers have to allow for both cases.
const Ops* opsOf(int32_t type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  return table()[static_cast<size_t>(type)];
}

}  // namespace tarvex::etx

using namespace tarvex::etx;

extern "C" {

TARVEX_API int32_t ETX_OpenLib(void) { return 0; }
TARVEX_API int32_t ETX_CloseLib(void) { return 0; }

// Gives up one reference. The object may live on while other holders remain, and 0 is returned
// either way.
TARVEX_API int32_t ETX_ObjDestroy(void* object) {
  release(asObject(object));
  return 0;
}

// Takes a further reference instead of building a second object, so a change made through one
// handle shows through the other, and every clone needs its own ETX_ObjDestroy.
TARVEX_API void* ETX_ObjClone(void* object) { return addRef(asObject(object)); }

// The question is a bit mask: bit 1 asks for a group with flag 0x10 set, bit 2 for an annotation.
// With 3 the answer is 1 if either holds, without telling which. Other types and elements that
// can't be obtained answer 0.
TARVEX_API int32_t ETX_ObjIs(void* object, int32_t question) {
  Object* o = asObject(object);
  if (o == nullptr || o->type != kEmbeddedElement) return 0;
  ElementRecord* e = standardElement(o, 1);
  if (e == nullptr) return 0;
  if ((question & 1) && e->type == ELT_GROUP && (reinterpret_cast<GroupElement*>(e)->groupFlags & 0x10u)) return 1;
  if ((question & 2) && e->type == ELT_ANNOTATION) return 1;
  return 0;
}

TARVEX_API int32_t ETX_ObjGetMer(void* object, int32_t x, int32_t y, float scaleX, float scaleY, int32_t rotation,
                                 const MapRecord* map, MplRect* out) {
  Object* o = asObject(object);
  if (o == nullptr || out == nullptr) return -1;
  const int32_t f = resolutionFactor(map);
  const double k = kTwipsToWork;
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  // Embedded elements are measured by the element library. If there is no element or that call
  // fails, the text metrics below serve instead.
  ElementRecord* built = o->type == kEmbeddedElement ? standardElement(o, 0) : nullptr;
  Mer mer{};
  if (built != nullptr && EEL_GetObjectMer(built, &mer, map) == 0) {
    xmin = mer.xmin;
    xmax = mer.xmax;
    ymin = mer.ymin;
    ymax = mer.ymax;
  } else {
    const Metrics* m = metrics(o);
    xmin = trunc32(m->left * static_cast<double>(f) * k);
    ymin = 0;
    // The 1 taken off makes the edge the last unit covered, not the one after it: a width of 100
    // ends at 99 before scaling. The bottom edge is handled alike.
    xmax = trunc32(f * static_cast<double>(std::max(m->width, m->fullWidth) - 1) * k);
    ymax = trunc32(f * static_cast<double>(m->ascent + m->descent - 1) * k);
  }
  // The difference of two int32 values can exceed int32, so it is widened first.
  const int64_t w = static_cast<int64_t>(xmax) - xmin, h = static_cast<int64_t>(ymax) - ymin;
  if (rotation == 0) {
    // The sum is formed in double so that a far-off position saturates in trunc32 instead of
    // overflowing an integer.
    const int32_t nxmin = trunc32(static_cast<double>(xmin) + x), nymin = trunc32(static_cast<double>(ymin) + y);
    out->x0 = nxmin;
    out->y0 = nymin;
    // Scaling stretches away from the near edge, which stays put. With xmin 10, xmax 110 and x 5,
    // scale 1 gives 15 to 115 and scale 2 gives 15 to 215.
    out->x1 = scaleX == 1.0f ? trunc32(static_cast<double>(xmax) + x) : trunc32(nxmin + w * static_cast<double>(scaleX));
    out->y1 = scaleY == 1.0f ? trunc32(static_cast<double>(ymax) + y) : trunc32(nymin + h * static_cast<double>(scaleY));
    return 0;
  }
  gRotation.set(rotation);
  const double bw = w * static_cast<double>(scaleX), bh = h * static_cast<double>(scaleY);
  // Starts inside out, so the first corner replaces all four limits.
  double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {bw, 0.0}, {bw, bh}, {0.0, bh}}) {
    // With y growing downwards, a positive angle turns anticlockwise about (x, y). For a box 100
    // by 20 and rotation 900 the corners span about x to x+20 and y-100 to y, and the upright
    // rectangle around them is returned.
    const double px = x + dx * gRotation.cosine + dy * gRotation.sine;
    const double py = y - dx * gRotation.sine + dy * gRotation.cosine;
    lx = std::min(lx, px);
    ly = std::min(ly, py);
    hx = std::max(hx, px);
    hy = std::max(hy, py);
  }
  out->x0 = trunc32(lx);
  out->y0 = trunc32(ly);
  out->x1 = trunc32(hx);
  out->y1 = trunc32(hy);
  return 0;
}

TARVEX_API int32_t ETX_ObjGetRect(void* object, int16_t start, int16_t count, const FtxtPlacement* placement,
                                  MplPoint* corners, const MapRecord* map) {
  Object* o = asObject(object);
  if (o == nullptr || placement == nullptr || corners == nullptr) return -1;
  Metrics a, b;
  int32_t slant = 0;
  // By the way they are used below, a measures what precedes the range and b the range itself.
  if (rect(o, start, count, &a, &b, &slant) == -1) return -1;
  const double fk = resolutionFactor(map) * kTwipsToWork;
  // With a.fullWidth 300, b.left 20, b.width 180 and b.fullWidth 200, the offset is 320 and the
  // width 180 before scaling, so the range ends at 500, which is 300 plus the full width of 200.
  double off = trunc32((static_cast<double>(a.fullWidth) + b.left) * fk);
  double w = trunc32((static_cast<double>(std::max(b.width, b.fullWidth)) - b.left) * fk);
  double h = trunc32((static_cast<double>(b.ascent) + b.descent) * fk);
  if (placement->scaleX != 1.0f) {
    off *= placement->scaleX;
    w *= placement->scaleX;
  }
  if (placement->scaleY != 1.0f) h *= placement->scaleY;
  // Corner order is top left, top right, bottom right, bottom left, with y 0 at the top. Slant and
  // rotation move the corners but keep this order.
  double px[4] = {off, off + w, off + w, off};
  double py[4] = {0, 0, h, h};
  if (slant != 0 && h > 0) {
    // The part above the baseline leans one way, the part below the other.
    const double base = b.ascent + b.descent > 0 ? h * b.ascent / (b.ascent + b.descent) : h;
    // The slant is in tenths of a degree too. With ascent 150, descent 50 and h 200 the baseline
    // lies at 150, so the top corners shift by 150 times t and the bottom ones by -50 times t.
    // This happens before the rotation, along the text's own axes.
    const double t = std::tan(-slant * 0.001745329251888889);
    for (int i = 0; i < 4; ++i) px[i] += (base - py[i]) * t;
  }
  const int32_t x = placement->x, y = placement->y;
  if (placement->rotation != 0) gRotation.set(placement->rotation);
  for (int i = 0; i < 4; ++i) {
    double cx = px[i], cy = py[i];
    if (placement->rotation != 0) {
      const double rx = cx * gRotation.cosine + cy * gRotation.sine;
      const double ry = -cx * gRotation.sine + cy * gRotation.cosine;
      cx = rx;
      cy = ry;
    }
    corners[i].x = trunc32(x + cx);
    corners[i].y = trunc32(y + cy);
  }
  return 0;
}

TARVEX_API const char* ETX_ObjQueryText(void* object, int32_t* length) {
  int16_t n = 0;
  const char* t = queryText(asObject(object), &n);
  // The length is reported as 0 whenever there is no text, whatever n holds.
  if (length != nullptr) *length = t != nullptr ? n : 0;
  return t;
}

TARVEX_API void* ETX_ObjQueryStdObj(void* object, int32_t kind) { return standardElement(asObject(object), kind); }

TARVEX_API int32_t ETX_ObjReplaceText(void* object, int32_t position, int32_t removed, const char* text,
                                      int32_t count) {
  // The range check must precede the narrowing casts below: 70000 would otherwise turn into 4464
  // and edit the wrong place.
  if (position < 0 || position > INT16_MAX || removed < 0 || removed > INT16_MAX || count < 0 || count > INT16_MAX)
    return -1;
  return replaceText(asObject(object), static_cast<int16_t>(position), static_cast<int16_t>(removed), text,
                     static_cast<int16_t>(count));
}

TARVEX_API int32_t ETX_ObjRender(void* object, void* window, void* view, HDC dc, const DisplayBlock* display,
                                 const FtxtPlacement* placement) {
  if (object == nullptr) return -1;
  return render(asObject(object), window, view, dc, display, placement);
}

TARVEX_API int32_t ETX_SubObjParmsSet(intptr_t first, intptr_t second, ElementRecord* element) {
  // The type has to be checked before the cast, since the placement and text object are read from
  // fields that belong to formatted text elements.
  if (element == nullptr || element->type != ELT_FORMATTED_TEXT) return -1;
  auto* f = reinterpret_cast<FormattedTextElement*>(element);
  auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 0));
  return applyPlacement(reinterpret_cast<void*>(first), reinterpret_cast<void*>(second), form, &f->placement, false);
}

TARVEX_API int32_t ETX_SubObjParmsReset(intptr_t first, intptr_t second, ElementRecord* element) {
  if (element == nullptr || element->type != ELT_FORMATTED_TEXT) return -1;
  auto* f = reinterpret_cast<FormattedTextElement*>(element);
  auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 0));
  // Looks up the same form as the set call and passes the same placement, so the undo matches what
  // was applied provided the element has not changed in between.
  return applyPlacement(reinterpret_cast<void*>(first), reinterpret_cast<void*>(second), form, &f->placement, true);
}

// ---- inspection ----

TARVEX_API void* etx_SrcRoot(TokenSource* source) { return source != nullptr ? source->root : nullptr; }
// Null gives -1, which keeps it apart from type number 0.
TARVEX_API int32_t etx_ObjType(void* object) { return object != nullptr ? asObject(object)->type : -1; }
TARVEX_API int32_t etx_ObjRefCount(void* object) { return object != nullptr ? asObject(object)->refs : 0; }
TARVEX_API void* etx_ObjFirstChild(void* object) { return firstChild(asObject(object)); }
TARVEX_API void* etx_ObjLastChild(void* object) { return lastChild(asObject(object)); }
TARVEX_API void* etx_ObjNext(void* object) { return nextInOrder(asObject(object)); }
TARVEX_API void* etx_ObjNextRaw(void* object) { return nextInOrderRaw(asObject(object)); }
TARVEX_API void* etx_ObjLink(void* object) { return object != nullptr ? asObject(object)->link : nullptr; }
TARVEX_API int32_t etx_ObjMetrics(void* object, EtxMetrics* out) {
  if (out == nullptr) return -1;
  const Metrics* m = metrics(asObject(object));
  *out = EtxMetrics{m->left, m->width, m->fullWidth, m->ascent, m->descent, m->flags};
  return 0;
}
TARVEX_API int32_t etx_ObjVisibility(void* object) { return static_cast<int32_t>(visibility(asObject(object))); }
TARVEX_API void* etx_ObjAttributeObject(void* object) { return attributeObject(asObject(object)); }
TARVEX_API int32_t etx_GatherText(void* object, char* out, int32_t capacity) {
  // The return value is the full length in bytes, even if the copy was cut. A 12-byte text with
  // capacity 8 stores 7 bytes and a terminator and returns 12, so a call with a null buffer gives
  // the size needed.
  const std::string t = gatherText(asObject(object));
  if (out != nullptr && capacity > 0) {
    const size_t n = std::min(t.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
  }
  return static_cast<int32_t>(std::min<size_t>(t.size(), INT32_MAX));
}
TARVEX_API int32_t etx_ColourTableGet(void* object, int32_t index, uint32_t* colour) {
  Object* o = asObject(object);
  if (o == nullptr || o->type != kColourTable) return -1;
  // A negative index asks for the number of entries and leaves the colour output untouched.
  if (index < 0) return static_cast<int32_t>(static_cast<ColourTableObject*>(o)->colours.size());
  return static_cast<ColourTableObject*>(o)->colour(index, colour);
}

}  // extern "C"

extern "C" TARVEX_API int32_t etx_CharFormatInfo(void* format, EtxCharInfo* out) {
  Object* o = asObject(format);
  if (o == nullptr || o->type != kCharFormat || out == nullptr) return -1;
  const auto* f = static_cast<CharFormat*>(o);
  const CharRecord& r = f->record;
  *out = EtxCharInfo{};
  out->attributes = r.attributes;
  out->sizeClass = r.sizeClass;
  out->underline = r.underline;
  out->size = r.size;
  // The size factor is kept on the format object; the other values come from its record.
  out->sizeFactor = f->sizeFactor;
  out->expansion = r.expansion;
  out->lowering = r.lowering;
  out->raising = r.raising;
  out->font = r.font;
  out->charSet = r.charSet;
  out->family = r.family;
  out->foreground = r.foreground;
  out->background = r.background;
  std::memcpy(out->face, r.face, sizeof out->face);
  return 0;
}

extern "C" {

TARVEX_API void* etx_SrcObjectSlot(TokenSource* source, int32_t n) {
  // The bounds check guards the unchecked index into the frame's objects. The result is a borrowed
  // pointer, as no reference is added.
  if (source == nullptr || source->state == nullptr || n < 0 || n >= kObjectSlots) return nullptr;
  // The walk goes out to the outermost frame, so the answer doesn't depend on how deeply the
  // reader is nested at the moment.
  StateFrame* f = source->state->frame;
  while (f != nullptr && f->outer != nullptr) f = f->outer;
  return f != nullptr ? f->objects[static_cast<size_t>(n)] : nullptr;
}

TARVEX_API int32_t etx_ParagraphTabs(void* paragraph, int32_t* positions, int32_t capacity) {
  Object* o = asObject(paragraph);
  if (o == nullptr || o->type != kParagraph) return -1;
  const auto* p = static_cast<Paragraph*>(o);
  if (!p->indents) return 0;
  const ParagraphRecord& r = p->indents->record;
  // Capacity limits what is stored, not the result: the full tab count is returned, so a short
  // buffer can be noticed.
  for (int32_t i = 0; i < r.tabCount && i < capacity && positions != nullptr; ++i)
    positions[i] = r.tabPos[static_cast<size_t>(i)];
  return r.tabCount;
}

TARVEX_API int32_t etx_RowCell(void* rowEnd, int32_t index, uint32_t* background, int32_t* right) {
  Object* o = asObject(rowEnd);
  if (o == nullptr || o->type != kRowEnd) return -1;
  const auto* r = static_cast<RowEnd*>(o);
  // The cells are dereferenced only after this test. An index outside the row leaves both outputs
  // unchanged, so -1 can be used to ask for the count.
  if (index >= 0 && static_cast<size_t>(index) < r->cellCount()) {
    if (background != nullptr) *background = (*r->cells)[static_cast<size_t>(index)].background;
    if (right != nullptr) *right = (*r->cells)[static_cast<size_t>(index)].right;
  }
  return static_cast<int32_t>(r->cellCount());
}

TARVEX_API int32_t etx_DrawingPoints(void* drawing, int16_t* xy, int32_t capacity) {
  Object* o = asObject(drawing);
  if (o == nullptr || o->type != kDrawing) return -1;
  const auto* d = static_cast<DrawingObject*>(o);
  // Capacity counts points, not numbers: a capacity of 3 can write six int16 values.
  for (size_t i = 0; i < d->points.size() && static_cast<int32_t>(i) < capacity && xy != nullptr; ++i) {
    xy[2 * i] = d->points[i][0];
    xy[2 * i + 1] = d->points[i][1];
  }
  return static_cast<int32_t>(d->points.size());
}

TARVEX_API int32_t etx_PictureData(void* picture, uint8_t* out, int32_t capacity) {
  Object* o = asObject(picture);
  if (o == nullptr || o->type != kPicture) return -1;
  const auto* p = static_cast<Picture*>(o);
  // With a null buffer nothing is copied and the data size is returned, which lets a caller
  // allocate first.
  if (out != nullptr && capacity > 0)
    std::memcpy(out, p->data.data(), std::min(p->data.size(), static_cast<size_t>(capacity)));
  return static_cast<int32_t>(p->data.size());
}

}  // extern "C"
