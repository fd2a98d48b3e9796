// Vector content inside formatted text and the bridge to the element
// engine: the embedded element (hidden text that becomes a hotspot, an icon
// or an annotation), the bookmark, the drawing object, the element
// builders, the placement applied around a walk of an element, and drawing
// text runs through the font services.
#include <algorithm>
#include <cmath>

#include "etx.h"
#include "slots.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_properties.h"

namespace tarvex::etx {

// The map of the view drawn into: given the layer (a top-level draw) or the
// layer's view itself (an element inside a drawn formatted-text element).
const MapRecord* viewMap(void* view) {
  // Both argument positions are tried because the view may arrive in either role. The second try
  // needs a non-null view, and the result can still be null, which resolutionFactor and drawText
  // accept.
  if (auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, view)) return map;
  return view != nullptr ? tarvex::tslViewGet<VPROP_MAP>(view, nullptr) : nullptr;
}

int32_t resolutionFactor(const MapRecord* map) {
  // Dots per inch of the map (200 without one), truncated.
  double f = 0.0;
  // Written as a negated comparison so that a NaN is caught along with zero, negatives and
  // fractions below one. These and a failed call all give 1, so a caller can multiply by the
  // result without wiping out its sizes.
  if (MPL_GetResXFactor(1, 1, map, &f) != 0 || !(f >= 1.0)) return 1;
  // The limit is applied before the cast because converting a double outside the int32_t range is
  // undefined.
  return f > 1e6 ? 1000000 : static_cast<int32_t>(f);
}

namespace {

// The copy is allocated through RMM_AllocName with one byte more than the text for the terminator.
// Empty text therefore still gives a valid empty string, and null means only that the allocation
// failed.
char* dupText(std::string_view s) {
  auto* p = static_cast<char*>(RMM_AllocName(static_cast<uint32_t>(s.size() + 1), 1, "etxegf", __LINE__));
  if (p != nullptr) {
    // An empty string_view may hold a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
  }
  return p;
}

// Packs the record's styles into the typeface word of an element: bit 0 bold, bit 5 strike, bit 6
// underline, bit 7 italic. Bold italic gives 1 + 128 = 129. A null record gives plain style.
uint32_t styleBits(const CharRecord* r) {
  if (r == nullptr) return 0;
  uint32_t b = 0;
  if (r->attributes & kBold) b |= 1u;
  if (r->attributes & kStrike) b |= 1u << 5;
  if (r->underline != 0) b |= 1u << 6;
  if (r->attributes & kItalic) b |= 1u << 7;
  return b;
}

}  // namespace

// ---- element builders ----

ElementRecord* buildTextElement(std::string_view text, int32_t height, const CharRecord& record) {
  auto* e = reinterpret_cast<TextElement*>(EEL_AllocObject(ELT_TEXT));
  if (e == nullptr) return nullptr;
  e->text = dupText(text);
  if (e->text == nullptr) {
    // Without its text the element is useless, so the bare object is released and the caller sees
    // the same null as for a failed allocation.
    EEL_FreeObject(&e->hdr);
    return nullptr;
  }
  // A record without a face falls back to Arial. snprintf cuts a long name to the field and still
  // terminates it.
  std::snprintf(e->attr.faceName, sizeof e->attr.faceName, "%s", record.face[0] != '\0' ? record.face : "Arial");
  e->attr.colour = static_cast<uint32_t>(record.displayColour);
  e->attr.typeface = styleBits(&record);
  // Unit code 7 is the twip, so height is taken in twips and not in points or dots.
  e->attr.height = Measurement{7, static_cast<double>(height)};
  e->attr.width = Measurement{7, 0.0};
  e->attr.fontKind = 1;
  return &e->hdr;
}

namespace {

ElementRecord* buildAnnotation(const std::string& text, const CharRecord* record, int32_t heightTwips) {
  auto* a = reinterpret_cast<AnnotationElement*>(EEL_AllocObject(ELT_ANNOTATION));
  if (a == nullptr) return nullptr;
  a->note = dupText(text);
  a->colour = 0xFF0000;
  a->typeface = styleBits(record);
  if (record != nullptr) std::snprintf(a->faceName, sizeof a->faceName, "%s", record->face);
  // Without a usable height the annotation gets a fixed size in inches (unit 1), 0.3 high and 0.2
  // wide. Otherwise the height is in twips (unit 7) and the width is two thirds of it: 240 gives
  // 160.
  if (heightTwips <= 0) {
    a->height = Measurement{1, 0.3};
    a->width = Measurement{1, 0.2};
  } else {
    a->height = Measurement{7, static_cast<double>(heightTwips)};
    a->width = Measurement{7, static_cast<double>(heightTwips) * 2.0 / 3.0};
  }
  // Clears the low seven flag bits and sets bits 10 and 11; the other bits stay as EEL_AllocObject
  // left them.
  a->hdr.flags = (a->hdr.flags & ~0x7Fu) | (1u << 10) | (1u << 11);
  a->state = 2;
  return &a->hdr;
}

// Takes ownership of content in every case: it ends up in the group, or is destroyed when a part
// is missing. Callers must not touch it after a null result, and may pass null content to get null
// back.
ElementRecord* buildHotspotGroup(ElementRecord* content, const std::string& reference) {
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  auto* h = reinterpret_cast<HotspotDataElement*>(EEL_AllocObject(ELT_HOTSPOT_DATA));
  if (g == nullptr || h == nullptr || content == nullptr) {
    if (g != nullptr) EEL_FreeObject(&g->hdr);
    if (h != nullptr) EEL_FreeObject(&h->hdr);
    if (content != nullptr) EEL_DestroyObject(content);
    return nullptr;
  }
  g->groupFlags = 0x1E;
  h->data = dupText(reference);
  // The length counts the terminator, so a reference of three characters is stored as 4 and an
  // empty one as 1.
  h->length = static_cast<uint32_t>(reference.size() + 1);
  h->hdr.flags = (h->hdr.flags | 1u) & ~2u;
  // The hotspot data goes in ahead of the content, so it is the first member of the group.
  EEL_AppendObject(g, &h->hdr);
  EEL_AppendObject(g, content);
  return &g->hdr;
}

}  // namespace

// ---- embedded element ----

EmbeddedElement::~EmbeddedElement() {
  if (element != nullptr) EEL_DestroyObject(element);
}

namespace {

// Splits text of the form trigger, optional mode sign, label, line break, reference. With the
// default trigger, "!HOTSPOT!<'Go" followed by a line break and "intro" gives mode 1, kind 1,
// label "Go" and reference "intro". Kind 0 is an icon, 1 a text run, 2 an annotation.
void parseReference(EmbeddedElement* e, const std::string& text) {
  const auto* prefs = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  const std::string prefix = prefs != nullptr && prefs->hotspotTriggerString[0] != '\0'
                                 ? std::string(prefs->hotspotTriggerString, strnlen(prefs->hotspotTriggerString, 30))
                                 : std::string("!HOTSPOT!");
  // These defaults are set before the early return, so text without the trigger, or with nothing
  // after it, becomes an annotation showing the whole text.
  e->refKind = 2;
  e->hotspotMode = 2;
  e->label = text;
  e->reference.clear();
  // Requiring more text than the prefix also guarantees that text[i] below is a real character.
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return;
  size_t i = prefix.size();
  if (text[i] == '.' || text[i] == '<' || text[i] == '>') {
    e->hotspotMode = text[i] == '.' ? 0 : text[i] == '<' ? 1 : 2;
    ++i;
  }
  // The label ends at the first CR or LF. The whole run of such characters is then skipped, so CR
  // LF pairs and blank lines do not reach the reference; later line breaks stay in it.
  size_t end = text.find_first_of("\r\n", i);
  const std::string label = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
  while (end != std::string::npos && end < text.size() && (text[end] == '\r' || text[end] == '\n')) ++end;
  const std::string reference = end == std::string::npos ? std::string() : text.substr(end);
  e->reference = reference;
  if (!label.empty() && label[0] == '\'') {
    e->refKind = 1;
    e->label = label.substr(1);
  } else if (!label.empty() && label[0] == '#') {
    e->refKind = 0;
    // The number is held to the range of int16_t before narrowing: "#70000" gives 32767, a
    // negative number or one without digits gives 0.
    e->icon = static_cast<int16_t>(std::clamp(std::strtol(label.c_str() + 1, nullptr, 10), 0L, 32767L));
    e->label.clear();
  } else {
    e->refKind = 2;
    // A label with neither marker keeps the full text, trigger included, while the mode and
    // reference already parsed stay set.
    e->label = text;
  }
}

// Each format met in the walk replaces the one before, so the last one decides how the embedded
// content looks. Null comes back for a null container or one without any format, and buildEmbedded
// has a fallback for that in each case that needs it.
CharFormat* lastFormat(Container* c) {
  CharFormat* f = nullptr;
  if (c == nullptr) return nullptr;
  for (Object* x = c->first; x != nullptr; x = nextInOrderRaw(x)) {
    if (CharFormat* a = attributeObject(x)) f = a;
    if (x == c->last && firstChild(x) == nullptr) break;
  }
  return f;
}

void buildEmbedded(EmbeddedElement* e) {
  // Bit 0 of flags marks the element as built. It makes repeated calls from metrics and render
  // cheap, until embeddedInvalidate clears it.
  if (e->flags & 1u) return;
  if (e->element != nullptr) {
    EEL_DestroyObject(e->element);
    e->element = nullptr;
  }
  CharFormat* format = lastFormat(e->content.get());
  switch (e->refKind) {
    case 0: {
      auto* icon = reinterpret_cast<IconElement*>(EEL_AllocObject(ELT_ICON));
      if (icon != nullptr) icon->iconId = static_cast<uint32_t>(e->icon);
      // The group owns the icon from here on; a null group result leaves the embedded element with
      // nothing to draw.
      e->element = icon != nullptr ? buildHotspotGroup(&icon->hdr, e->reference) : nullptr;
      break;
    }
    case 1: {
      // A text hotspot needs a format to make its run; without one the element stays null.
      TextRun* run = format != nullptr ? makeRun(e->label.data(), static_cast<int32_t>(e->label.size()), format) : nullptr;
      if (run != nullptr) {
        // Only this kind copies metrics, taken from the label's run; the icon and annotation kinds
        // leave m as it was.
        e->m = *metrics(run);
        auto* f = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
        if (f != nullptr) {
          f->textObject = run;
          f->placement = FtxtPlacement{0, 0, 1.0f, 1.0f, 0};
          e->element = buildHotspotGroup(&f->hdr, e->reference);
        } else {
          // The run is handed to the formatted-text element when there is one; here nobody took
          // it, so its reference is given back.
          release(run);
        }
      }
      break;
    }
    default: {
      // sizeFactor counts in thousandths, and the product is formed first to keep integer
      // precision: size 240 with factor 500 gives 120. Zero makes buildAnnotation use its fixed
      // inch size.
      const int32_t h = format != nullptr ? format->record.size * format->sizeFactor / 1000 : 0;
      e->element = buildAnnotation(e->label, format != nullptr ? &format->record : nullptr, h);
      break;
    }
  }
  // Set even when the build gave null, so a failed build is not tried again until the object is
  // invalidated.
  e->flags |= 1u;
}

const Metrics* embeddedMetrics(Object* o) {
  auto* e = static_cast<EmbeddedElement*>(o);
  // The build has to come first because it is what fills m for a text hotspot.
  buildEmbedded(e);
  return &e->m;
}
// Only the mark is cleared. The old element lives on until the next build destroys and replaces
// it.
void embeddedInvalidate(Object* o) { static_cast<EmbeddedElement*>(o)->flags &= ~1u; }
ElementRecord* embeddedElement(Object* o, int32_t build) {
  auto* e = static_cast<EmbeddedElement*>(o);
  // With build 0 the caller gets whatever exists now, which may be null or an element that has
  // been invalidated.
  if (build != 0) buildEmbedded(e);
  return e->element;
}
}  // namespace

int32_t drawElement(ElementRecord* element, void* window, void* view, HDC dc, const DisplayBlock* mode,
                    const FtxtPlacement* p);

namespace {
int32_t embeddedRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  auto* e = static_cast<EmbeddedElement*>(o);
  buildEmbedded(e);
  return drawElement(e->element, window, view, dc, mode, p);
}
}  // namespace

EmbeddedElement* makeEmbeddedElement(Container* content, int16_t value, ReaderState* s) {
  auto* e = new (std::nothrow) EmbeddedElement();
  if (e == nullptr) return nullptr;
  e->value = value;
  // The object holds its own references to the content and to both strings, so they outlive the
  // reader's slots.
  e->content.reset(addRefT(content));
  e->annotationId.reset(addRefT(static_cast<StringObject*>(getObject(s, 0))));
  e->annotationAuthor.reset(addRefT(static_cast<StringObject*>(getObject(s, 1))));
  // The text is parsed once, here; the drawable element is built later, on the first request for
  // metrics, element or drawing.
  parseReference(e, gatherText(content));
  return e;
}

const Ops kEmbeddedElementOps{.metrics = embeddedMetrics,
                              .invalidate = embeddedInvalidate,
                              .standardElement = embeddedElement,
                              .render = embeddedRender};

// ---- bookmark ----

Bookmark::~Bookmark() {
  if (element != nullptr) EEL_DestroyObject(element);
}

namespace {
ElementRecord* bookmarkElement(Object* o, int32_t build) {
  auto* b = static_cast<Bookmark*>(o);
  // The text block is created on first demand and then reused. It is left empty, and with build 0
  // null is returned until it exists.
  if (b->element == nullptr && build != 0) {
    auto* t = reinterpret_cast<TextElement*>(EEL_AllocObject(ELT_TEXT_BLOCK));
    if (t != nullptr) b->element = &t->hdr;
  }
  return b->element;
}
int32_t bookmarkRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  return drawElement(bookmarkElement(o, 1), window, view, dc, mode, p);
}
}  // namespace
const Ops kBookmarkOps{.standardElement = bookmarkElement, .render = bookmarkRender};

// ---- drawing object ----

DrawingObject::~DrawingObject() {
  if (element != nullptr) EEL_DestroyObject(element);
}

DrawingObject* makeDrawing(ReaderState* s, std::vector<std::array<int16_t, 2>> points) {
  auto* d = new (std::nothrow) DrawingObject();
  if (d == nullptr) return nullptr;
  // Substitutes a default for a slot that was not set. Fields read with getSlot directly keep
  // kUnset on purpose, since the size and colour code below tests for it.
  auto slot = [&](ControlWordId w, int16_t def) {
    const int16_t v = getSlot(s, P(w));
    return v == kUnset ? def : v;
  };
  d->group = getSlot(s, kGroupSlot);
  // Polyline is tested before polygon, and both win over the simple shapes that share the
  // CW_dpline slot.
  if (getSlot(s, P(CW_dppolyline)) == CW_dppolyline) d->shape = static_cast<int16_t>(CW_dppolyline);
  else if (getSlot(s, P(CW_dppolygon)) == CW_dppolygon) d->shape = static_cast<int16_t>(CW_dppolygon);
  else d->shape = slot(CW_dpline, static_cast<int16_t>(CW_dpline));
  d->anchorX = slot(CW_dobxmargin, static_cast<int16_t>(CW_dobxmargin));
  d->anchorY = slot(CW_dobymargin, static_cast<int16_t>(CW_dobymargin));
  d->x = getSlot(s, P(CW_dpx));
  d->y = getSlot(s, P(CW_dpy));
  d->xsize = getSlot(s, P(CW_dpxsize));
  d->ysize = getSlot(s, P(CW_dpysize));
  d->lineWidth = slot(CW_dplinew, 15);
  d->lineStyle = slot(CW_dplinesolid, static_cast<int16_t>(CW_dplinesolid));
  d->lineCap = slot(CW_tarvexlinecapround, static_cast<int16_t>(CW_tarvexlinecapround));
  d->lineGray = slot(CW_dplinegray, 199);
  d->lineR = getSlot(s, P(CW_dplinecor));
  d->lineG = getSlot(s, P(CW_dplinecog));
  d->lineB = getSlot(s, P(CW_dplinecob));
  d->fillPat = slot(CW_dpfillpat, 1);
  d->fillFgGray = getSlot(s, P(CW_dpfillfggray));
  d->fillFgR = getSlot(s, P(CW_dpfillfgcr));
  d->fillFgB = getSlot(s, P(CW_dpfillfgcb));
  d->fillFgG = getSlot(s, P(CW_dpfillfgcg));
  d->fillBgGray = slot(CW_dpfillbggray, 199);
  d->fillBgR = getSlot(s, P(CW_dpfillbgcr));
  d->fillBgB = getSlot(s, P(CW_dpfillbgcb));
  d->fillBgG = getSlot(s, P(CW_dpfillbgcg));
  d->shadX = getSlot(s, P(CW_dpshadx));
  d->shadY = getSlot(s, P(CW_dpshady));
  d->roundR = getSlot(s, P(CW_dproundr));
  if (d->shape == CW_dpline && points.size() == 2) {
    const int32_t dx = points[1][0] - points[0][0], dy = points[1][1] - points[0][1];
    // Opposite signs mean the line rises from left to right or falls from right to left. Points
    // (0,100) and (200,0) give dx 200 and dy -100, so bit 0 is set and buildDrawing swaps the x
    // ends; the sizes alone cannot tell this.
    if ((dx > 0 && dy < 0) || (dx < 0 && dy > 0)) d->flags |= 1;
  }
  // The vector is moved only after its points have been read above.
  d->points = std::move(points);
  const int32_t w = d->xsize == kUnset ? 0 : d->xsize;
  const int32_t h = d->ysize == kUnset ? 0 : d->ysize;
  d->m.width = d->m.fullWidth = w;
  // A line adds its own thickness, so a horizontal one with height 0 and width 15 still takes up
  // 15.
  d->m.ascent = h + (d->shape == CW_dpline ? d->lineWidth : 0);
  return d;
}

namespace {

// A colour from three components and a grey: -1 for the background value.
uint32_t drawingColour(int16_t r, int16_t g, int16_t b, int16_t gray, bool zerosGiveGray) {
  const bool unset = r == kUnset && g == kUnset && b == kUnset;
  const bool zeros = r == 0 && g == 0 && b == 0;
  // The grey is used when no component is set, or for all zeros if the caller asks for that. Grey
  // 100 gives 100 * 256 / 200 = 128, inverted to 127, hence 0x7F7F7F; an unset grey or grey 0
  // gives 255 and returns 0.
  if (unset || (zeros && zerosGiveGray)) {
    int32_t v = 255;
    if (gray != kUnset) v = ((gray * 256 / 200) ^ 255) & 0xFF;
    if (v == 255) return 0;
    if (v == 0) return 0xFFFFFF;
    const auto u = static_cast<uint32_t>(v);
    return u << 16 | u << 8 | u;
  }
  // When only some components are set, the unset ones count as 0 and the others are cut to their
  // low byte.
  auto c = [](int16_t v) { return v == kUnset ? 0u : static_cast<uint32_t>(v & 0xFF); };
  if (c(r) == 255 && c(g) == 255 && c(b) == 255) return 0;
  return c(r) << 16 | c(g) << 8 | c(b);
}

ElementRecord* buildDrawing(DrawingObject* d, int32_t f) {
  // Twip sizes are scaled by the resolution f for coordinates only; line widths stay in twips as
  // measurements with unit 7.
  const double k = f * kTwipsToWork;
  const int32_t w = d->xsize == kUnset ? 0 : d->xsize, h = d->ysize == kUnset ? 0 : d->ysize;
  // A line colour of 0,0,0 is replaced by the line grey, while the fill below takes such zeros
  // literally.
  const uint32_t line = drawingColour(d->lineR, d->lineG, d->lineB, d->lineGray, true);
  const uint32_t fill = drawingColour(d->fillBgR, d->fillBgG, d->fillBgB, d->fillBgGray, false);
  const uint32_t style = d->lineStyle == CW_dplinedash || d->lineStyle == CW_dplinedado ? 1u
                         : d->lineStyle == CW_dplinedot                                 ? 2u
                                                                                        : 0u;
  // The fill mode is packed above the line style, from bit 8 up, for ellipse and rectangle.
  const uint32_t fillMode = d->fillPat > 14 ? 4u : 1u;
  if (d->shape == CW_dpellipse) {
    auto* e = reinterpret_cast<EllipseElement*>(EEL_AllocObject(ELT_ELLIPSE));
    if (e == nullptr) return nullptr;
    e->centre = MplPoint{static_cast<int32_t>(w / 2.0 * k), static_cast<int32_t>(h / 2.0 * k)};
    e->corner = MplPoint{static_cast<int32_t>(w * k), static_cast<int32_t>(h * k)};
    e->width = Measurement{7, static_cast<double>(d->lineWidth)};
    e->lineColour = line;
    e->fillColour = fill;
    e->style = style | (fillMode << 8);
    return &e->hdr;
  }
  if (d->shape == CW_dpline && (w != 0 || h != 0)) {
    auto* e = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
    if (e == nullptr) return nullptr;
    const double len = std::hypot(static_cast<double>(w), static_cast<double>(h));
    // Both ends are drawn in by half the line width along the line itself, so its caps stay within
    // the box. For w 300, h 400 and width 50 the length is 500 and pull 0.05: the line runs from
    // (15,20) to (285,380).
    const double pull = len > 0 ? d->lineWidth / 2.0 / len : 0.0;
    double x0 = w * pull, y0 = h * pull, x1 = w - w * pull, y1 = h - h * pull;
    if (d->flags & 1) std::swap(x0, x1);
    e->start = MplPoint{static_cast<int32_t>(x0 * k), static_cast<int32_t>(y0 * k)};
    e->end = MplPoint{static_cast<int32_t>(x1 * k), static_cast<int32_t>(y1 * k)};
    e->width = Measurement{7, static_cast<double>(d->lineWidth)};
    e->colour = line;
    e->style = style | (d->lineCap == CW_tarvexlinecapround ? 0u : (1u << 11));
    return &e->hdr;
  }
  if (d->shape == CW_dprect) {
    auto* e = reinterpret_cast<PolygonElement*>(EEL_AllocObject(ELT_RECTANGLE));
    if (e == nullptr) return nullptr;
    // Five points are needed because the outline is closed by repeating the first corner.
    e->points = static_cast<MplPoint*>(RMM_AllocName(5, sizeof(MplPoint), "etxegf", __LINE__));
    if (e->points == nullptr) {
      EEL_FreeObject(&e->hdr);
      return nullptr;
    }
    const auto W = static_cast<int32_t>(w * k), H = static_cast<int32_t>(h * k);
    e->points[0] = {0, 0};
    e->points[1] = {W, 0};
    e->points[2] = {W, H};
    e->points[3] = {0, H};
    e->points[4] = {0, 0};
    e->count = 5;
    e->width = Measurement{7, static_cast<double>(d->lineWidth)};
    e->lineColour = line;
    e->fillColour = fill;
    e->style = style | (fillMode << 8);
    return &e->hdr;
  }
  // Null covers the remaining shapes and a line without extent; drawElement treats it as nothing
  // to draw.
  return nullptr;
}

const Metrics* drawingMetrics(Object* o) { return &static_cast<DrawingObject*>(o)->m; }
ElementRecord* drawingElement(Object* o, int32_t build) {
  auto* d = static_cast<DrawingObject*>(o);
  // No view is passed in here, so the element is built with factor 1 instead of a map's
  // resolution.
  if (d->element == nullptr && build != 0) d->element = buildDrawing(d, 1);
  return d->element;
}
int32_t drawingRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  auto* d = static_cast<DrawingObject*>(o);
  if (d->element == nullptr) {
    const auto* map = viewMap(view);
    d->element = buildDrawing(d, resolutionFactor(map));
  }
  return drawElement(d->element, window, view, dc, mode, p);
}
}  // namespace
const Ops kDrawingOps{.metrics = drawingMetrics, .standardElement = drawingElement, .render = drawingRender};

// The rectangle of a built drawing element (tests).
ElementRecord* drawingBuild(DrawingObject* d, int32_t f) { return buildDrawing(d, f); }

// ---- placement around an element ----

int32_t applyPlacement(void* window, void* view, ElementRecord* element, const FtxtPlacement* p, bool undo) {
  if (element == nullptr || p == nullptr) return -1;
  void* layerView = DOC_GetView(window, view);
  // In a nested draw the view is already the layer's view and the lookup finds nothing, so it is
  // used directly.
  if (layerView == nullptr) layerView = view;
  const MplPoint at{p->x, p->y};
  const bool scaled = p->scaleX != 1.0f || p->scaleY != 1.0f;
  if (!undo) {
    // The move comes first so that the element's origin lies on the point at, which scaling and
    // rotation then use as their fixed centre.
    if (p->x != 0 || p->y != 0) EEL_MoveObject(layerView, element, p->x, p->y);
    if (scaled) EEL_ScaleObject(layerView, element, &at, p->scaleX, p->scaleY);
    if (p->rotation != 0) EEL_RotateObject(layerView, element, &at, p->rotation, 0);
  } else {
    // Undoing runs the steps in reverse order with opposite values; the move must come last
    // because at is still the centre for the other two.
    if (p->rotation != 0) EEL_RotateObject(layerView, element, &at, -p->rotation, 0);
    // A zero scale has no reciprocal, so the division is guarded.
    if (scaled && p->scaleX != 0.0f && p->scaleY != 0.0f)
      EEL_ScaleObject(layerView, element, &at, 1.0 / p->scaleX, 1.0 / p->scaleY);
    if (p->x != 0 || p->y != 0) EEL_MoveObject(layerView, element, -p->x, -p->y);
  }
  return 0;
}

int32_t drawElement(ElementRecord* element, void* window, void* view, HDC dc, const DisplayBlock* mode,
                    const FtxtPlacement* p) {
  if (element == nullptr || dc == nullptr || mode == nullptr) return 0;
  // The element itself is changed, not a copy. The matching call after drawing must be reached on
  // every path, or the next draw would start from a shifted element.
  applyPlacement(window, view, element, p, false);
  if (element->type == ELT_ANNOTATION) {
    const auto* map = viewMap(view);
    // The annotation is recalculated for the view's map after placement has changed it and before
    // it is drawn.
    EGF_CalcAnnotnMer(element, map);
  }
  DrawTarget target{};
  target.dc = dc;
  // A nested draw (an element inside a drawn formatted-text element) is
  // handed the layer's view itself: the element engine finds it as the
  // window's view.
  void* drawWindow = window;
  if (view != nullptr && DOC_GetView(window, view) == nullptr && DOC_GetView(view, nullptr) == view) drawWindow = view;
  EEL_DrwObject(&target, drawWindow, view, element, const_cast<DisplayBlock*>(mode));
  applyPlacement(window, view, element, p, true);
  return 0;
}

// ---- drawing text ----

int32_t drawText(CharFormat* format, std::string_view text, const Metrics& m, void* view, HDC dc,
                 const DisplayBlock* mode, const FtxtPlacement* p) {
  if (format == nullptr || dc == nullptr || p == nullptr || text.empty()) return 0;
  const auto* map = viewMap(view);
  const int32_t f = resolutionFactor(map);
  const uint32_t attrs = format->record.attributes;
  // Superscript is tested first, so it wins when both attributes are set.
  const int32_t shift = (attrs & kSuper) ? -m.ascent : (attrs & kSub) ? m.ascent : 0;
  // The y handed to the font services lies one ascent below the placement for normal text. With
  // ascent 200 the offset before scaling is 200, for superscript 0 and for subscript 400.
  const int32_t y = p->y + static_cast<int32_t>((shift != 0 ? shift + m.ascent : m.ascent) * f * kTwipsToWork);
  FontDesc d = format->displayDescription(mode);
  d.widthFactor = p->scaleX;
  float aspect = 1.0f;
  if (map != nullptr) MPL_GetAspect(map, &aspect);
  // The negated test also replaces a NaN, so the division below has a positive divisor.
  if (!(aspect > 0.0f)) aspect = 1.0f;
  // Only the height is corrected for the aspect: size 240 at scale 1 and aspect 2 becomes 120.5.
  // The horizontal scale travels separately in widthFactor.
  d.size = static_cast<float>(d.size * (p->scaleY / aspect) + 0.5);
  d.escapement = static_cast<float>(p->rotation);
  d.orientation = static_cast<float>(p->rotation);
  FontObject* font = format->drawingFont(d);
  if (font == nullptr) return -1;
  // The font services take a drawing record whose first field is the
  // device context, not the context itself.
  DrawTarget target{};
  target.dc = dc;
  if (FNT_FontSetDC(font, &target, 0, map) >= 0) {
    // The font services read the bytes of the format's character set.
    const std::string bytes = toCodePage(text, format->record.charSet);
    // The length passed is the byte count after conversion, which can differ from that of text.
    // Text that converts to nothing is skipped, yet the font is still reset.
    if (!bytes.empty()) FNT_FontDrawString(font, p->x, y, bytes.c_str(), static_cast<int32_t>(bytes.size()));
    FNT_FontResetDC(font);
  }
  return 0;
}

}  // namespace tarvex::etx
