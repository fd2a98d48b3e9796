// The structural objects the readers make: paragraphs, row and cell ends,
// section formats, the document object, headers and footers, embedded
// objects, pictures, numbering and the indents-and-tabs record. Each is made
// from the reader state; their layout and drawing belong to the layout
// engine, which reads these records.
#include <algorithm>

#include "etx.h"
#include "slots.h"
#include "tarvex07.h"

namespace tarvex::etx {

// ---- paragraph ----

Paragraph::~Paragraph() { release(format); }

namespace {

// The index of a border side's slots (the last entry of the side).
constexpr int sideIndex(ControlWordId side) {
  // A word missing from kBorderSides also gives 0, the index of CW_brdrt, so pass only words
  // listed there.
  int index = 0;
  for (int i = 0; i < 17; ++i)
    if (kBorderSides[i] == side) index = i;
  return index;
}

// The slots lie seven to a side behind the three style slots: side 4 (CW_box), attribute 2 is
// entry 3 + 4 * 7 + 2 = 33 of the engine's list.
int16_t borderSlot(const ReaderState* s, int side, int attribute) {
  return getSlot(s, borderAttributeSlot(side, attribute));
}

// One side of a paragraph's border from its slots: no border without a
// width; "brdrth" doubles the width, "brdrhair" makes it 0.
BorderRecord paragraphBorder(ReaderState* s, ControlWordId word) {
  const int side = sideIndex(word);
  BorderRecord b;
  const int16_t width = borderSlot(s, side, 0);
  // Bit 1 of the flags marks a side without a border; the other attributes are not read then.
  if (width == kUnset) {
    b.flags = 1u;
    return b;
  }
  // The choice slots (attributes 3 to 6) hold the id of the word that was read, so they are
  // compared with CW_ values and not with numbers. A width of 15 becomes 30 under CW_brdrth.
  b.width = borderSlot(s, side, 3) == CW_brdrth ? width * 2 : width;
  const int16_t spacing = borderSlot(s, side, 2);
  b.spacing = spacing == kUnset ? 0 : spacing;
  // This value stands when no colour was given or the reader has no colour table.
  b.colour = 0xFFFFFF;
  const int16_t colour = borderSlot(s, side, 1);
  if (colour != kUnset)
    if (ColourTableObject* t = colourTable(s)) t->colour(colour, &b.colour);
  if (borderSlot(s, side, 5) == CW_brdrdb) b.flags |= 2u;
  if (borderSlot(s, side, 6) == CW_brdrsh) b.flags |= 4u;
  // This comes after the doubling, so CW_brdrhair wins over CW_brdrth. The result has width 0 but
  // not flag 1, so it still counts as a border, unlike a side whose width is unset.
  const int16_t dash = borderSlot(s, side, 4);
  if (dash == CW_brdrdash) b.style = 1;
  else if (dash == CW_brdrdot) b.style = 2;
  else if (dash == CW_brdrhair) b.width = 0;
  return b;
}

// Compares each field that paragraphBorder can set. A field added there must be added here too, or
// makeParagraph may take a bordered paragraph for a plain one.
bool sameBorder(const BorderRecord& a, const BorderRecord& b) {
  return a.flags == b.flags && a.width == b.width && a.spacing == b.spacing && a.style == b.style &&
         a.colour == b.colour;
}

// The borders (a box given sets the four outer sides) and the shading
// colour: the "cfpat" colour, else a grey from "shading" (hundredths of a
// per cent) added to the colour table.
void paragraphBorders(ReaderState* s, ParagraphBox& p) {
  bool box = false;
  static constexpr int kBox = sideIndex(CW_box);
  // One box attribute of the seven is enough; the four outer sides then read the CW_box slots and
  // their own words are ignored.
  for (int a = 0; a < 7; ++a) box = box || borderSlot(s, kBox, a) != kUnset;
  // A side without a width has no border, as the paragraph starts out.
  auto side = [s](BorderRecord& b, ControlWordId word) {
    if (borderSlot(s, sideIndex(word), 0) != kUnset) b = paragraphBorder(s, word);
  };
  // The record's order is brdrt, brdrl, brdrb, brdrr, brdrbtw. It differs from kBorderSides, where
  // brdrb comes before brdrl, so the two indexes must not be mixed.
  side(p.borders[0], box ? CW_box : CW_brdrt);
  side(p.borders[1], box ? CW_box : CW_brdrl);
  side(p.borders[2], box ? CW_box : CW_brdrb);
  side(p.borders[3], box ? CW_box : CW_brdrr);
  side(p.borders[4], CW_brdrbtw);
  p.shading = 0;
  ColourTableObject* table = colourTable(s);
  const int16_t pattern = getSlot(s, P(CW_cfpat));
  // A given pattern colour ends the search even without a colour table; shading then stays 0 and
  // CW_shading is not consulted.
  if (pattern != kUnset) {
    if (table != nullptr) table->colour(pattern, &p.shading);
    return;
  }
  const int16_t shading = getSlot(s, P(CW_shading));
  // Integer division drops the fraction: 2000 gives j = 51 and the grey 204 (0xCCCCCC), while 39
  // gives 0 and so no shading.
  const int32_t j = shading == kUnset || shading <= 0 ? 0 : std::clamp(shading * 255 / 10000, 0, 255);
  if (j == 0) return;
  const auto g = static_cast<uint32_t>(255 - j);
  p.shading = g << 16 | g << 8 | g;
  // The search first keeps a grey used by many paragraphs from being added again each time.
  if (table != nullptr && table->find(p.shading) < 0) table->addColour(p.shading);
}

}  // namespace

// Takes a snapshot of the reader state, so later control words do not change the paragraph.
// Returns null when memory runs out.
Paragraph* makeParagraph(ReaderState* s) {
  auto* p = new (std::nothrow) Paragraph();
  if (p == nullptr) return nullptr;
  // The position in this list is the index into props, so inserting or moving a word changes what
  // each later index means to the code that reads props.
  static constexpr ControlWordId kProps[] = {CW_sa, CW_sb, CW_sl, CW_slmult, CW_qc, CW_keep, CW_keepn, CW_pagebb,
                                             CW_intbl, CW_level, CW_noline, CW_sbys, CW_ltrpar, CW_cbpat, CW_cfpat,
                                             CW_shading};
  static constexpr auto kSlots = slotsOf(kProps);
  for (size_t i = 0; i < kSlots.size(); ++i) p->props[i] = s->frame->slots[static_cast<size_t>(kSlots[i])];
  static constexpr ControlWordId kSpacing[] = {CW_tarvexslf, CW_tarvexsaf, CW_tarvexslextra};
  static constexpr auto kSpacingSlots = slotsOf(kSpacing);
  for (size_t i = 0; i < kSpacingSlots.size(); ++i)
    p->spacing[i] = s->frame->slots[static_cast<size_t>(kSpacingSlots[i])];
  // The indents record and the numbering are shared with the reader state, not copied; the
  // paragraph takes its own reference to each.
  p->indents.reset(addRefT(static_cast<IndentsTabs*>(getObject(s, 5))));
  // A plain pointer that holds a reference; the destructor gives it back.
  p->format = addRefT(currentFormat(s));
  p->numbering.reset(addRef(getObject(s, 24)));
  // Starting from the borderless set lets sides that paragraphBorders leaves alone compare equal
  // below.
  ParagraphBox box;
  box.borders = paragraphWithoutBorders();
  paragraphBorders(s, box);
  const std::array<BorderRecord, 5> none = paragraphWithoutBorders();
  // A box is allocated only when a border or the shading differs from the default, so code that
  // reads a paragraph must expect a null box.
  bool plain = box.shading == 0;
  for (size_t i = 0; i < none.size(); ++i) plain = plain && sameBorder(box.borders[i], none[i]);
  if (!plain) {
    p->box.reset(new (std::nothrow) ParagraphBox(box));
    // Fails as a whole, so that the caller never gets a paragraph that has silently lost its
    // borders.
    if (p->box == nullptr) {
      release(p);
      return nullptr;
    }
  }
  return p;
}

namespace {
// The answer is 1 for shown or 2 for hidden, plus 4 when flag 0x80 is set: a hidden paragraph with
// that flag gives 6. A paragraph without a format counts as shown.
uint32_t paragraphVisibility(Object* o) {
  auto* p = static_cast<Paragraph*>(o);
  uint32_t v = p->format != nullptr && (p->format->record.attributes & kHidden) ? 2u : 1u;
  if (p->flags & 0x80u) v |= 4u;
  return v;
}
// Serves paragraphs and row ends alike. The text is a constant the caller must not free, and
// length may be null.
const char* lineEnd(Object*, int16_t* length) {
  if (length != nullptr) *length = 2;
  return "\r\n";
}
CharFormat* paragraphFormat(Object* o) { return static_cast<Paragraph*>(o)->format; }
Object* paragraphCopy(Object* o) {
  auto* p = static_cast<Paragraph*>(o);
  auto* c = new (std::nothrow) Paragraph();
  if (c == nullptr) return nullptr;
  c->flags = p->flags;
  c->props = p->props;
  c->spacing = p->spacing;
  c->indents = p->indents;
  c->format = addRefT(p->format);
  c->numbering = p->numbering;
  // The box belongs to one paragraph alone and is duplicated, whereas the indents, numbering and
  // format are shared with the source.
  if (p->box != nullptr) {
    c->box.reset(new (std::nothrow) ParagraphBox(*p->box));
    if (c->box == nullptr) {
      release(c);
      return nullptr;
    }
  }
  return c;
}
}  // namespace
const Ops kParagraphOps{.visibility = paragraphVisibility,
                        .copy = paragraphCopy,
                        .queryText = lineEnd,
                        .attributeObject = paragraphFormat};

// ---- rows and cells ----

RowEnd* makeRowEnd(ReaderState* s) {
  auto* r = new (std::nothrow) RowEnd();
  if (r == nullptr) return nullptr;
  r->cells = s->frame->cells;  // shared, never changed
  r->left = getSlot(s, P(CW_trleft));
  r->height = getSlot(s, P(CW_trrh));
  r->gap = getSlot(s, P(CW_trgaph));
  r->header = getSlot(s, P(CW_trhdr));
  // For these two, any value other than kUnset sets the flag. The direction slot is compared with
  // the word's id instead, as being set is not enough to mean right to left.
  if (getSlot(s, P(CW_trkeep)) != kUnset) r->flags |= kRowKeep;
  if (getSlot(s, P(CW_tarvexspreadsht)) != kUnset) r->flags |= kRowSheet;
  if (getSlot(s, P(CW_rtlrow)) == CW_rtlrow) r->flags |= kRowRightToLeft;
  const int16_t align = getSlot(s, P(CW_trqc));
  if (align != kUnset) r->alignment = static_cast<uint16_t>(align);
  return r;
}

CellEnd* makeCellEnd(ReaderState* s) {
  auto* c = new (std::nothrow) CellEnd();
  if (c == nullptr) return nullptr;
  // The cell end carries a full paragraph record made from the same state; without it no cell end
  // is returned.
  c->paragraph.reset(makeParagraph(s));
  if (!c->paragraph) {
    delete c;
    return nullptr;
  }
  const int16_t span = getSlot(s, P(CW_tarvexcellspan));
  // A span outside 1 to 256 falls back to a single cell: 0 and 300 both give 1.
  c->span = span >= 1 && span <= 256 ? span : 1;
  return c;
}

namespace {
const Metrics* rowMetrics(Object* o) { return &static_cast<RowEnd*>(o)->m; }
const Metrics* cellMetrics(Object* o) { return &static_cast<CellEnd*>(o)->m; }
// With the line end of the row end, a table's text reads as cells set off by tabs and rows set off
// by line breaks.
const char* cellText(Object*, int16_t* length) {
  if (length != nullptr) *length = 1;
  return "\t";
}
// The metrics are left out, so the copy does not carry over the source's measurements.
Object* rowCopy(Object* o) {
  auto* r = static_cast<RowEnd*>(o);
  auto* c = new (std::nothrow) RowEnd();
  if (c == nullptr) return nullptr;
  c->cells = r->cells;
  c->left = r->left;
  c->height = r->height;
  c->gap = r->gap;
  c->header = r->header;
  c->flags = r->flags;
  c->alignment = r->alignment;
  c->number = r->number;
  return c;
}
Object* cellCopy(Object* o) {
  auto* r = static_cast<CellEnd*>(o);
  auto* c = new (std::nothrow) CellEnd();
  if (c == nullptr) return nullptr;
  // Both cell ends now refer to the same paragraph; a change made through one shows in the other.
  c->paragraph = r->paragraph;
  c->span = r->span;
  return c;
}
}  // namespace
const Ops kRowEndOps{.copy = rowCopy, .metrics = rowMetrics, .queryText = lineEnd, .render = rowEndRender};
const Ops kCellEndOps{.copy = cellCopy, .metrics = cellMetrics, .queryText = cellText};

// ---- sections and the document ----

SectionFormat* makeSectionFormat(ReaderState* s) {
  auto* f = new (std::nothrow) SectionFormat();
  if (f == nullptr) return nullptr;
  // As in makeParagraph, the order of this list fixes the indexes of props.
  static constexpr ControlWordId kProps[] = {CW_pgwsxn, CW_pghsxn, CW_marglsxn, CW_margrsxn, CW_margtsxn,
                                             CW_margbsxn, CW_guttersxn, CW_headery, CW_footery, CW_cols, CW_colsx,
                                             CW_linebetcol, CW_lndscpsxn, CW_endnhere, CW_ltrsect, CW_titlepg};
  static constexpr auto kSlots = slotsOf(kProps);
  for (size_t i = 0; i < kSlots.size(); ++i) f->props[i] = s->frame->slots[static_cast<size_t>(kSlots[i])];
  // Columns count from 0 here but from 1 in columnAttributeSlot. The third column's attribute 1
  // goes to columnProps[9] and comes from entry 122 + 2 * 4 + 1 = 131 of the engine's list.
  for (int c = 0; c < 24; ++c)
    for (int a = 0; a < 4; ++a)
      f->columnProps[static_cast<size_t>(c * 4 + a)] = getSlot(s, columnAttributeSlot(c + 1, a));
  // Set to a fixed kind here; the reader state's own break slot is not read.
  f->breakKind = CW_sbkpage;
  if (getSlot(s, P(CW_tarvexpgexpandx)) != kUnset) f->flags |= kExpandX;
  if (getSlot(s, P(CW_tarvexpgexpandy)) != kUnset) f->flags |= kExpandY;
  // The state's objects from number 8 on are the headers and footers, in the order of the headers
  // array.
  for (size_t k = 0; k < f->headers.size(); ++k) f->headers[k].reset(addRef(getObject(s, 8 + static_cast<int>(k))));
  f->defaultRow.reset(makeRowEnd(s));
  return f;
}

Document* makeDocument(ReaderState* s) {
  auto* d = new (std::nothrow) Document();
  if (d == nullptr) return nullptr;
  static constexpr ControlWordId kProps[] = {CW_paperw, CW_paperh, CW_margl, CW_margr, CW_margt, CW_margb,
                                             CW_gutter, CW_facingp, CW_landscape, CW_deftab, CW_widowctrl, CW_titlepg,
                                             CW_nocolbal, CW_tarvexpgborder, CW_tarvexpgpresent, CW_pgnstart};
  static constexpr auto kSlots = slotsOf(kProps);
  for (size_t i = 0; i < kSlots.size(); ++i) d->props[i] = s->frame->slots[static_cast<size_t>(kSlots[i])];
  // The last section takes the properties in force at the moment of this call. It stays empty if
  // it cannot be made, and the document is returned all the same.
  d->lastSection.reset(makeSectionFormat(s));
  return d;
}

namespace {
Object* sectionCopy(Object* o) {
  auto* s = static_cast<SectionFormat*>(o);
  auto* c = new (std::nothrow) SectionFormat();
  if (c == nullptr) return nullptr;
  c->breakKind = s->breakKind;
  c->flags = s->flags;
  c->props = s->props;
  c->columnProps = s->columnProps;
  // The copy refers to the same header and footer objects, so invalidating one section's headers
  // also affects its copies.
  c->headers = s->headers;
  c->defaultRow = s->defaultRow;
  return c;
}
// A new layout lays the headers and footers out again.
void sectionInvalidate(Object* o) {
  for (const Ref<Object>& h : static_cast<SectionFormat*>(o)->headers) invalidate(h.get());
}
// Goes on through sectionInvalidate to the headers and footers of the last section.
void documentInvalidate(Object* o) { invalidate(static_cast<Document*>(o)->lastSection.get()); }
}  // namespace
const Ops kSectionFormatOps{.copy = sectionCopy, .invalidate = sectionInvalidate};
const Ops kDocumentOps{.invalidate = documentInvalidate};

// ---- headers, footers, embedded objects ----

namespace {
Object* headerCopy(Object* o) {
  auto* h = static_cast<HeaderFooter*>(o);
  // The frame is not copied, so the copy counts as not laid out and headerMetrics answers the
  // default metrics until it gets a frame of its own.
  auto* c = new (std::nothrow) HeaderFooter();
  if (c == nullptr) return nullptr;
  c->kind = h->kind;
  c->content = h->content;
  return c;
}
// The frame lays the content out; it answers the metrics once laid out.
void headerInvalidate(Object* o) {
  auto* h = static_cast<HeaderFooter*>(o);
  if (h->frame) invalidate(h->frame.get());
  else invalidate(h->content.get());
}
const Metrics* headerMetrics(Object* o) {
  auto* h = static_cast<HeaderFooter*>(o);
  // Static, so the pointer handed out stays valid after the return; it is shared by all headers
  // not yet laid out.
  static const Metrics kNotLaidOut{};
  return h->frame ? metrics(h->frame.get()) : &kNotLaidOut;
}
}  // namespace
const Ops kHeaderFooterOps{.copy = headerCopy, .metrics = headerMetrics, .invalidate = headerInvalidate};

// The result container is the embedded object's only child; its link
// points back to the object.
EmbeddedObject::~EmbeddedObject() {
  // Others may still hold a reference to the container after the object is gone; clearing the link
  // keeps it from pointing at freed memory.
  if (result) result->link = nullptr;
}
namespace {
Object* objectFirst(Object* o) { return static_cast<EmbeddedObject*>(o)->result.get(); }
void objectInvalidate(Object* o) { invalidate(static_cast<EmbeddedObject*>(o)->result.get()); }
}  // namespace
const Ops kEmbeddedObjectOps{.firstChild = objectFirst, .lastChild = objectFirst, .invalidate = objectInvalidate};

// ---- pictures, numbering ----

Picture::~Picture() {
  // The picture owns the drawing. Two pictures holding the same one would destroy it twice, so a
  // copy operation would need a drawing of its own.
  if (drawing != nullptr) EEL_DestroyObject(drawing);
}

namespace {
// Works the size out anew on each call and stores it in the picture, so the pointer returned is
// valid only as long as the picture lives.
const Metrics* pictureMetrics(Object* o) {
  auto* p = static_cast<Picture*>(o);
  // The picture's goal size (twips), scaled in per cent.
  const int16_t w = p->props[2] != kUnset ? p->props[2] : std::max<int16_t>(0, p->props[0]);
  const int16_t h = p->props[3] != kUnset ? p->props[3] : std::max<int16_t>(0, p->props[1]);
  const int32_t sx = p->props[4] != kUnset ? p->props[4] : 100;
  const int32_t sy = p->props[5] != kUnset ? p->props[5] : 100;
  // Cropping takes its margins off the goal size before the scale.
  auto crop = [&](size_t i) { return p->props[i] == kUnset ? 0 : static_cast<int32_t>(p->props[i]); };
  // A goal width of 1440 with 120 cropped on each side at 50 per cent gives (1440 - 240) * 50 /
  // 100 = 600.
  const int32_t cw = (w == kUnset ? 0 : w) - crop(6) - crop(7);
  const int32_t ch = (h == kUnset ? 0 : h) - crop(8) - crop(9);
  // Crops larger than the picture give 0 and not a negative size.
  p->m.width = p->m.fullWidth = std::max(0, cw * sx / 100);
  p->m.ascent = std::max(0, ch * sy / 100);
  // The whole height is ascent, so the picture stands on the baseline.
  p->m.descent = 0;
  return &p->m;
}
}  // namespace
const Ops kPictureOps{.metrics = pictureMetrics};

// As with a paragraph, the format pointer holds a reference that is given back here.
Numbering::~Numbering() { release(format); }
namespace {
CharFormat* numberingFormat(Object* o) { return static_cast<Numbering*>(o)->format; }
}  // namespace
const Ops kNumberingOps{.attributeObject = numberingFormat};
const Ops kIndentsTabsOps{};

}  // namespace tarvex::etx
