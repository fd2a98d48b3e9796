// Formatted-text pages: one cached layout per file, its sheets produced
// lazily and in order (laid out again when the font translation changes),
// the n-up presentations and page labels, the element group of a laid-out
// page (a placed group) and the formatted-text element a layer shows; and
// the exports the office readers, the document manager and the common UI
// services call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "layout_page.h"
#include "slots.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace tarvex::etx {

int32_t drawElement(ElementRecord* element, void* window, void* view, HDC dc, const DisplayBlock* mode,
                    const FtxtPlacement* p);

namespace {

// ---- presentations ----

struct Presentation {
  int16_t code;
  int32_t offset, rows, columns, perSheet;
};
constexpr Presentation kPresentations[] = {
    {1, 0, 1, 1, 1}, {2, 0, 1, 2, 2}, {3, 1, 1, 2, 2}, {4, 0, 2, 2, 4},
    {8, 0, 2, 4, 8}, {9, 0, 3, 3, 9}, {16, 0, 4, 4, 16},
};
const Presentation& presentation(int16_t code) {
  for (const Presentation& p : kPresentations)
    if (p.code == code) return p;
  return kPresentations[0];
}

// ---- the cached layout of a file ----

struct Sheet {
  FileRecord file{};
  ElementRecord* element = nullptr;  // the laid-out sheet, or null while only measured
  Metrics m;
  char label[32] = {};
  int16_t presentation = 1;
  int32_t revision = -1;
  PageStart start;
  ~Sheet() {
    if (element != nullptr) EEL_DestroyObject(element);
  }
};

struct FtxtLayout {
  int32_t factor = 1;
  bool border = true;
  FontRemapTable* remap = nullptr;  // one reference
  FileRecord file{};
  MapRecord map{};
  Ref<Object> document;  // the source's root container
  std::unique_ptr<DocumentLayout> layout;
  int32_t revision = -1;
  int16_t presentation = 1;
  std::vector<std::unique_ptr<Sheet>> sheets;
  // The leading sheets known to be laid out at revision freshRevision: a
  // sheet asked for does not look at them again.
  int32_t freshSheets = 0;
  int32_t freshRevision = -1;
  PageStart nextStart;
  bool dying = false;
  TokenSource* source = nullptr;
  int32_t handles = 0;  // page objects that refer to this layout
  FtxtLayout* next = nullptr;
};
FtxtLayout* gLayouts = nullptr;

bool sameFile(const FileRecord& a, const FileRecord& b) {
  return strncasecmp(a.directory, b.directory, sizeof a.directory) == 0 && a.volume == b.volume &&
         strncasecmp(a.fileName, b.fileName, sizeof a.fileName) == 0 && a.dataOffset == b.dataOffset &&
         a.dataLength == b.dataLength;
}

FtxtLayout* findLayout(const FileRecord* f) {
  if (f == nullptr) return nullptr;
  for (FtxtLayout* l = gLayouts; l != nullptr; l = l->next)
    if (!l->dying && sameFile(l->file, *f)) return l;
  return nullptr;
}

void destroyLayout(FtxtLayout* l) {
  l->dying = true;
  for (FtxtLayout** p = &gLayouts; *p != nullptr; p = &(*p)->next) {
    if (*p == l) {
      *p = l->next;
      break;
    }
  }
  l->sheets.clear();
  l->layout.reset();
  l->document.reset();
  if (l->source != nullptr) ETX_SrcDestroy(l->source);
  if (l->remap != nullptr) FNT_RemapTblDestroy(l->remap);
  delete l;
}

// ---- page objects ----

// A reference to one sheet of a file's layout; the layout lives while any
// page object refers to it.
struct PageObject : Object {
  PageObject(FtxtLayout* l, int32_t s) : Object(kPage), layout(l), sheet(s) { ++l->handles; }
  ~PageObject() override {
    if (--layout->handles <= 0 && !layout->dying) destroyLayout(layout);
  }
  FtxtLayout* layout;
  int32_t sheet;
};

// The element group of a laid-out page or sheet.
struct PlacedGroup : Object {
  PlacedGroup() : Object(kPlacedGroup) {}
  ~PlacedGroup() override {
    if (group != nullptr) EEL_DestroyObject(group);
  }
  ElementRecord* group = nullptr;
  Ref<RowEnd> heading;  // the row format whose cells give column headings, or none
  int32_t left = 0, headerHeight = 0, footerHeight = 0;
  Metrics m;
  int16_t page = 1;
  char label[33] = {};
};

// ---- building elements ----

// Group flags of a clip group: unbound, move, scale, mask and clip.
constexpr uint32_t kClipGroupFlags = GRF_UNB | GRF_MOV | GRF_SCL | GRF_MSK | 0x40u;

int32_t work(int32_t factor, int64_t twips) { return sat32(static_cast<double>(factor) * twips * kTwipsToWork); }

ElementRecord* textElement(Object* o, int32_t x, int32_t y, float scaleX) {
  auto* e = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
  if (e == nullptr) return nullptr;
  e->textObject = addRef(o);
  e->placement = FtxtPlacement{x, y, scaleX, 1.0f, 0};
  e->flags = 0;
  return &e->hdr;
}

ElementRecord* rectangle(int32_t x, int32_t y, int32_t w, int32_t h, int32_t lineTwips, uint32_t colour,
                         uint32_t fill, bool filled) {
  auto* e = reinterpret_cast<PolygonElement*>(EEL_AllocObject(ELT_RECTANGLE));
  if (e == nullptr) return nullptr;
  e->points = static_cast<MplPoint*>(RMM_AllocName(5, sizeof(MplPoint), "etxpage", __LINE__));
  if (e->points == nullptr) {
    EEL_FreeObject(&e->hdr);
    return nullptr;
  }
  const int32_t x1 = addSat(x, w), y1 = addSat(y, h);
  e->points[0] = {x, y};
  e->points[1] = {x1, y};
  e->points[2] = {x1, y1};
  e->points[3] = {x, y1};
  e->points[4] = {x, y};
  e->count = 5;
  e->width = Measurement{7, static_cast<double>(lineTwips)};
  e->lineColour = colour;
  e->fillColour = fill;
  // A filled box is a closed outline with fill style 1 (solid).
  e->style = filled ? (1u << 8) | ELS_CLOSED : 0u;
  return &e->hdr;
}

ElementRecord* rule(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t lineTwips, uint32_t colour,
                    int32_t style = 0) {
  auto* e = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
  if (e == nullptr) return nullptr;
  e->start = MplPoint{x, y};
  e->end = MplPoint{addSat(x, dx), addSat(y, dy)};
  e->width = Measurement{7, static_cast<double>(lineTwips)};
  e->colour = colour;
  e->style = static_cast<uint32_t>(std::max(0, style));
  return &e->hdr;
}

void store(GroupElement* g, ElementRecord* e, const MapRecord* map);

// A picture's goal size (twips), crops and scales as its metrics read them.
struct PictureGeometry {
  int32_t goalW = 0, goalH = 0, cropL = 0, cropR = 0, cropT = 0, cropB = 0;
  double scaleX = 1.0, scaleY = 1.0;
};
PictureGeometry geometryOf(const Picture& p) {
  auto value = [&](size_t i) { return p.props[i] == kUnset ? 0 : static_cast<int32_t>(p.props[i]); };
  PictureGeometry g;
  g.goalW = p.props[2] != kUnset ? p.props[2] : std::max(0, value(0));
  g.goalH = p.props[3] != kUnset ? p.props[3] : std::max(0, value(1));
  g.cropL = value(6);
  g.cropR = value(7);
  g.cropT = value(8);
  g.cropB = value(9);
  g.scaleX = p.props[4] != kUnset ? p.props[4] * 0.01 : 1.0;
  g.scaleY = p.props[5] != kUnset ? p.props[5] * 0.01 : 1.0;
  return g;
}

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return tarvex::bo::getU16(&b[at]); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return tarvex::bo::getU32(&b[at]); }

// The metafile as a picture plays it: each window origin and extent the
// records set is followed by the same viewport origin and extent, so that
// the drawing comes out in the records' own units (the picture is scaled to
// its goal size from what it draws afterwards). Played as it stands, with a
// viewport of one unit, a window extent in the thousands multiplies every
// coordinate past the element range and the picture covers the page.
std::vector<uint8_t> viewportFollowsWindow(const std::vector<uint8_t>& in) {
  constexpr uint32_t kPlaceable = 0x9AC6CDD7u;
  size_t start = in.size() >= 22 && le32(in, 0) == kPlaceable ? 22 : 0;
  if (in.size() < start + 18) return in;
  size_t pos = start + size_t{le16(in, start + 2)} * 2;
  if (pos < start + 18 || pos > in.size()) return in;
  std::vector<uint8_t> out(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
  out.reserve(in.size() + in.size() / 4);
  // Each pass consumes one record of at least 6 bytes: the loop ends.
  while (pos + 6 <= in.size()) {
    const uint64_t bytes = uint64_t{le32(in, pos)} * 2;
    const uint32_t function = le16(in, pos + 4);
    if (bytes < 6 || bytes > in.size() - pos) break;
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
               in.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    if ((function == 0x020B || function == 0x020C) && bytes >= 10) {
      // SetViewportOrg (0x020D) or SetViewportExt (0x020E) with the same y, x.
      const uint8_t viewport[10] = {5, 0, 0, 0, static_cast<uint8_t>(function + 2), 0x02, in[pos + 6], in[pos + 7],
                                    in[pos + 8], in[pos + 9]};
      out.insert(out.end(), viewport, viewport + 10);
    }
    pos += bytes;
    if (function == 0) break;
  }
  out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos), in.end());
  return out;
}

// Reads the picture's metafile into a group at the origin: scaled to the
// goal size and the picture's scale, shifted by the left and top crops and,
// when anything is cropped, clipped to the visible size (the cropped goal
// size times the scale: what the picture measures). Null when there is no
// metafile or it draws nothing. The data goes after the first attempt.
ElementRecord* drawPicture(Picture* p, int32_t factor, const MapRecord* map) {
  if (p->tried) return p->drawing;
  p->tried = true;
  const std::vector<uint8_t> raw = std::move(p->data);
  p->data = std::vector<uint8_t>{};
  if (raw.empty() || p->format != CW_wmetafile || raw.size() > UINT32_MAX / 2) return nullptr;
  const std::vector<uint8_t> data = viewportFollowsWindow(raw);
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (g == nullptr) return nullptr;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data.data(), FLR_MODE_READ, static_cast<uint32_t>(data.size()), &stream) != 0) {
    EEL_DestroyObject(&g->hdr);
    return nullptr;
  }
  const int32_t read = EFL_ReadWMFFileData(g, map, stream, nullptr);
  FLR_Close(stream);
  EEL_CalcGroupMer(map, g);
  const Mer mer = g->mer;
  const int64_t w = int64_t{mer.xmax} - mer.xmin, h = int64_t{mer.ymax} - mer.ymin;
  if (read != 0 || g->firstChild == nullptr || mer.xmin == EEL_MER_EMPTY || w <= 0 || h <= 0) {
    EEL_DestroyObject(&g->hdr);
    return nullptr;
  }
  EEL_MoveObject(nullptr, &g->hdr, sat32(-int64_t{mer.xmin}), sat32(-int64_t{mer.ymin}));
  const PictureGeometry pg = geometryOf(*p);
  const double sx = static_cast<double>(work(factor, pg.goalW)) / static_cast<double>(w) * pg.scaleX;
  const double sy = static_cast<double>(work(factor, pg.goalH)) / static_cast<double>(h) * pg.scaleY;
  const MplPoint origin{0, 0};
  EEL_ScaleObject(nullptr, &g->hdr, &origin, sx, sy);
  const int32_t dx = sat32(std::trunc(work(factor, pg.cropL) * pg.scaleX));
  const int32_t dy = sat32(std::trunc(work(factor, pg.cropT) * pg.scaleY));
  if (dx != 0 || dy != 0) EEL_MoveObject(nullptr, &g->hdr, sat32(-int64_t{dx}), sat32(-int64_t{dy}));
  EEL_CalcGroupMer(map, g);
  if (pg.cropL <= 0 && pg.cropR <= 0 && pg.cropT <= 0 && pg.cropB <= 0) {
    p->drawing = &g->hdr;
    return p->drawing;
  }
  // The clip group: its first element, a mask rectangle of the visible
  // size, clips what follows it.
  auto* clip = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  const Metrics* m = metrics(p);
  ElementRecord* mask = rectangle(0, 0, work(factor, m->width), work(factor, m->ascent), 0, 0, 0, false);
  if (clip == nullptr || mask == nullptr) {
    if (clip != nullptr) EEL_DestroyObject(&clip->hdr);
    if (mask != nullptr) EEL_DestroyObject(mask);
    EEL_DestroyObject(&g->hdr);
    return nullptr;
  }
  clip->groupFlags = kClipGroupFlags;
  mask->flags |= ELF_MASK;
  store(clip, mask, map);
  store(clip, &g->hdr, map);
  EEL_CalcGroupMer(map, clip);
  p->drawing = &clip->hdr;
  return p->drawing;
}

// A picture: a copy of its metafile drawing, or the light grey frame of
// its size when it cannot be drawn.
ElementRecord* pictureElement(Picture* p, int32_t factor, int32_t x, int32_t y, const MapRecord* map) {
  if (ElementRecord* drawing = drawPicture(p, factor, map)) {
    ElementRecord* copy = EEL_CopyObject(drawing);
    if (copy != nullptr) {
      if (x != 0 || y != 0) EEL_MoveObject(nullptr, copy, x, y);
      return copy;
    }
  }
  const Metrics* m = metrics(p);
  return rectangle(x, y, work(factor, std::max(1, m->width)), work(factor, std::max(1, m->ascent)), 15, 0xC0C0C0,
                   0, false);
}

void store(GroupElement* g, ElementRecord* e, const MapRecord* map) {
  if (e != nullptr) EEL_StoreObject(g, e, map);
}

// A group element that cuts its content to a box: its first child is a
// mask rectangle of the box.
GroupElement* clipGroup(const ClipBox& c, int32_t dx, int32_t dy, int32_t factor, const MapRecord* map) {
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (g == nullptr) return nullptr;
  g->groupFlags = GRF_UNB | GRF_MOV | GRF_SCL | GRF_MSK | 0x40u;
  ElementRecord* mask = rectangle(work(factor, static_cast<int64_t>(c.x) + dx), work(factor, static_cast<int64_t>(c.y) + dy),
                                  work(factor, c.w), work(factor, c.h), 0, 0, 0, false);
  if (mask == nullptr) {
    EEL_DestroyObject(&g->hdr);
    return nullptr;
  }
  mask->flags |= ELF_MASK;
  store(g, mask, map);
  return g;
}

// The elements of a layout group, moved by (dx, dy) twips; what is cut to a
// clip box goes into that box's clip group.
void buildInto(GroupElement* g, const Group& group, int32_t dx, int32_t dy, int32_t factor, const MapRecord* map) {
  std::vector<GroupElement*> clipped(group.clips.size(), nullptr);
  std::vector<bool> tried(group.clips.size(), false);
  auto target = [&](int32_t clip) -> GroupElement* {
    if (clip < 0 || static_cast<size_t>(clip) >= clipped.size()) return g;
    const auto i = static_cast<size_t>(clip);
    if (!tried[i]) {
      tried[i] = true;
      clipped[i] = clipGroup(group.clips[i], dx, dy, factor, map);
    }
    return clipped[i];  // null when it could not be made: the content is left out
  };
  // Filled boxes (shading, cell backgrounds) go under the text, lines over it.
  auto shapesOf = [&](bool fills) {
    for (const Shape& s : group.shapes) {
      if ((s.kind == Shape::kFill) != fills || group.hides(s.tag)) continue;  // hidden: a box's bottom that goes on
      GroupElement* into = target(s.clip);
      if (into == nullptr) continue;
      const int32_t x = work(factor, static_cast<int64_t>(s.x) + dx), y = work(factor, static_cast<int64_t>(s.y) + dy);
      if (s.kind == Shape::kRule) {
        store(into, rule(x, y, work(factor, s.w), work(factor, s.h), s.lineWidth, s.colour, s.style), map);
      } else {
        store(into, rectangle(x, y, work(factor, s.w), work(factor, s.h), s.lineWidth, s.colour, s.colour,
                              s.kind == Shape::kFill),
              map);
      }
    }
  };
  shapesOf(true);
  for (const Piece& p : group.pieces) {
    GroupElement* into = target(p.clip);
    if (into == nullptr) continue;
    const int32_t x = work(factor, static_cast<int64_t>(p.x) + dx), y = work(factor, static_cast<int64_t>(p.y) + dy);
    if (p.object->type == kPicture) {
      store(into, pictureElement(static_cast<Picture*>(p.object), factor, x, y, map), map);
    } else if (p.object->type == kParagraph || p.object->type == kTab) {
      if (p.object->type == kTab && static_cast<Tab*>(p.object)->leader)
        store(into, textElement(static_cast<Tab*>(p.object)->leader.get(), x, y, 1.0f), map);
    } else {
      store(into, textElement(p.object, x, y, p.scaleX), map);
    }
  }
  shapesOf(false);
  // Storing a clip group works out its MER (from its children's).
  for (GroupElement* c : clipped) {
    if (c != nullptr) store(g, &c->hdr, map);
  }
}

// ---- sheets ----

struct SheetResult {
  Metrics m;
  ElementRecord* element = nullptr;
};

// The element of a sheet from its pages' groups: a formatted-text element
// whose text object is the sheet's placed group.
ElementRecord* sheetElement(FtxtLayout& l, std::vector<PageResult>& pages, const std::vector<std::pair<int, int>>& at,
                            const Metrics& m) {
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (g == nullptr) return nullptr;
  const int32_t f = l.factor;
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageResult& r = pages[i];
    const int32_t dx = at[i].first * r.width, dy = at[i].second * r.height;
    // A page that does not grow is cut at its edges: its elements go into
    // a clip group whose mask is the page.
    GroupElement* page = r.frame.clip ? clipGroup(ClipBox{0, 0, r.width, r.height}, dx, dy, f, &l.map) : nullptr;
    if (page != nullptr) {
      buildInto(page, r.group, dx, dy, f, &l.map);
      store(g, &page->hdr, &l.map);
    } else {
      buildInto(g, r.group, dx, dy, f, &l.map);
    }
    if (l.border)
      store(g, rectangle(work(f, dx), work(f, dy), work(f, r.width), work(f, r.height), r.frame.inset, 0xC0C0C0, 0,
                         false),
            &l.map);
  }
  auto* placed = new (std::nothrow) PlacedGroup();
  if (placed == nullptr) {
    EEL_DestroyObject(&g->hdr);
    return nullptr;
  }
  placed->group = &g->hdr;
  placed->m = m;
  if (!pages.empty()) {
    placed->page = pages[0].pageNumber;
    placed->left = pages[0].frame.left;
    placed->headerHeight = pages[0].frame.topArea;
    placed->footerHeight = pages[0].frame.bottomArea;
    placed->heading = pages[0].headingRow;
  }
  ElementRecord* e = textElement(placed, 0, 0, 1.0f);
  release(placed);  // the element holds it
  if (e != nullptr) EEL_CalcObjectMer(&l.map, e);
  return e;
}

// Lays out one sheet from where the document layout stands: 0, or -1 when
// the document ended before it.
int32_t layoutSheet(FtxtLayout& l, int32_t s, int16_t code, bool build, SheetResult& out) {
  DocumentLayout& d = *l.layout;
  const Presentation& p = presentation(code);
  std::vector<PageResult> pages;
  std::vector<std::pair<int, int>> at;
  int32_t pageW = 0, pageH = 0;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.columns; ++c) {
      const int64_t slot = static_cast<int64_t>(s) * p.perSheet + r * p.columns + c - p.offset;
      if (slot < 0) continue;
      PageResult res;
      if (layoutPage(d, sat32(slot), res, build) != 0) break;
      pageW = std::max(pageW, res.width);
      pageH = std::max(pageH, res.height);
      if (build) {
        pages.push_back(std::move(res));
        at.emplace_back(c, r);
      } else {
        pages.push_back(PageResult{res.width, res.height, res.pageNumber, res.frame, Group{}, {}});
        at.emplace_back(c, r);
      }
    }
  }
  d.lastSheet = s;
  if (pages.empty()) return -1;
  out.m = Metrics{};
  out.m.width = out.m.fullWidth = sat32(static_cast<int64_t>(p.columns) * pageW);
  out.m.ascent = sat32(static_cast<int64_t>(p.rows) * pageH);
  if (build) {
    gCurrentPage = pages[0].pageNumber;
    out.element = sheetElement(l, pages, at, out.m);
    if (out.element == nullptr) return -1;
  }
  return 0;
}

void restoreFor(FtxtLayout& l, const PageStart& start, int32_t s) {
  if (l.layout->lastSheet == s - 1) return;  // it already stands there
  restorePosition(*l.layout, start);
}

void writeLabel(Sheet& sheet, int32_t s) {
  const Presentation& p = presentation(sheet.presentation);
  const int64_t b = static_cast<int64_t>(p.perSheet) * s - p.offset;
  const int64_t first = b > 0 ? b + 1 : 1, last = b + p.perSheet;
  char format[64];
  if (first == last) {
    MSG_LoadString(MSG_PAGE_NUMBER, format, sizeof format);
    std::snprintf(sheet.label, sizeof sheet.label, format[0] != '\0' ? format : " Seite %d", static_cast<int>(first));
  } else {
    MSG_LoadString(MSG_PAGE_RANGE, format, sizeof format);
    std::snprintf(sheet.label, sizeof sheet.label, format[0] != '\0' ? format : " Seiten %d..%d",
                  static_cast<int>(first), static_cast<int>(last));
  }
}

int32_t currentRevision(const FtxtLayout& l) { return l.remap != nullptr ? FNT_RemapTblQueryRev(l.remap) : 0; }

Document* documentOf(Container* root) {
  if (root == nullptr) return nullptr;
  for (Object* o = root->last; o != nullptr;) {
    if (o->type == kDocument) return static_cast<Document*>(o);
    break;
  }
  return nullptr;
}

// Produces sheet `target` of the layout: the sheet, or null past the end.
Sheet* produce(FtxtLayout& l, int32_t target, bool wantElement) {
  if (target < 0) return nullptr;
  const int32_t current = currentRevision(l);
  if (!l.layout || l.revision < current) {
    auto* root = static_cast<Container*>(l.document.get());
    if (l.layout) invalidate(root);
    l.layout = std::make_unique<DocumentLayout>(root != nullptr ? root->first : nullptr, documentOf(root));
    l.revision = current;
    // The document's own border and presentation settings win.
    if (Document* doc = l.layout->document) {
      if (doc->props[13] != kUnset) l.border = doc->props[13] != 0;
      if (doc->props[14] != kUnset) l.presentation = doc->props[14];
    }
    l.nextStart = savePosition(*l.layout);
    if (l.layout->firstObject == nullptr) l.layout->ended = true;
  }
  bool relaid = false;
  if (l.freshRevision != current) {
    l.freshRevision = current;
    l.freshSheets = 0;
  }
  const int32_t fresh = std::min({l.freshSheets, static_cast<int32_t>(std::min<size_t>(l.sheets.size(), INT32_MAX)), target});
  for (int32_t i = fresh; i <= target; ++i) {
    const bool build = wantElement && i == target;
    if (static_cast<size_t>(i) < l.sheets.size()) {
      Sheet& sh = *l.sheets[static_cast<size_t>(i)];
      const bool outdated = sh.revision < current;
      if (!outdated && !(build && sh.element == nullptr)) continue;
      if (sh.element != nullptr) {
        EEL_DestroyObject(sh.element);
        sh.element = nullptr;
      }
      if (outdated && relaid) sh.start = savePosition(*l.layout);
      else restoreFor(l, sh.start, i);
      QEL_TIME_Start(8192, l.file.fileName);
      SheetResult r;
      const int32_t status = layoutSheet(l, i, sh.presentation, build, r);
      QEL_TIME_Stop(8192);
      QEL_TIME_Write(8192);
      if (status != 0) return nullptr;
      sh.m = r.m;
      sh.element = r.element;
      if (outdated) {
        sh.revision = current;
        relaid = true;
        if (i == target) {
          if (static_cast<size_t>(i + 1) < l.sheets.size()) l.sheets[static_cast<size_t>(i + 1)]->start = savePosition(*l.layout);
          else l.nextStart = savePosition(*l.layout);
        }
      }
      continue;
    }
    restoreFor(l, l.nextStart, i);
    const PageStart start = savePosition(*l.layout);
    SheetResult r;
    QEL_TIME_Start(8192, l.file.fileName);
    const int32_t status = layoutSheet(l, i, l.presentation, build, r);
    QEL_TIME_Stop(8192);
    QEL_TIME_Write(8192);
    if (status != 0) return nullptr;
    l.nextStart = savePosition(*l.layout);
    auto sheet = std::make_unique<Sheet>();
    sheet->file = l.file;
    sheet->file.pageIndex = static_cast<uint16_t>(i);
    sheet->presentation = l.presentation;
    sheet->revision = current;
    sheet->m = r.m;
    sheet->element = r.element;
    sheet->start = start;
    l.sheets.push_back(std::move(sheet));
  }
  // Every sheet up to the target now stands at the current revision.
  l.freshSheets = std::max(l.freshSheets, target + 1);
  return l.sheets[static_cast<size_t>(target)].get();
}

FtxtLayout* createLayout(const FileRecord* file, TokenSource* source) {
  auto* l = new (std::nothrow) FtxtLayout();
  if (l == nullptr) return nullptr;
  QEL_TIME_Start(4096, file->fileName);
  const auto* prefs = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  FontRemapTable* remap = source->state != nullptr && source->state->frame != nullptr ? source->state->frame->remap
                                                                                      : nullptr;
  if (remap == nullptr && prefs != nullptr) remap = prefs->remapTable;
  l->remap = remap != nullptr ? FNT_RemapTblClone(remap) : nullptr;
  l->file = *file;
  l->map = source->map;
  l->factor = resolutionFactor(&source->map);
  l->document.reset(addRef(source->root));
  l->presentation = prefs != nullptr ? prefs->pagePresentation : 1;
  l->border = prefs != nullptr ? prefs->borders != 0 : true;
  l->source = source;
  l->next = gLayouts;
  gLayouts = l;
  QEL_TIME_Stop(4096);
  QEL_TIME_Write(4096);
  return l;
}

// The loaded "formatting" status text, kept after its first use.
struct FormattingText {
  char text[64] = {};
  bool loaded = false;
};
FormattingText gFormattingText;

const char* formattingText() {
  if (!gFormattingText.loaded) {
    MSG_LoadString(MSG_FORMATTING, gFormattingText.text, sizeof gFormattingText.text);
    gFormattingText.loaded = true;
  }
  return gFormattingText.text;
}

// The page object a type-26 element shows, or null.
PageObject* pageOf(void* object) {
  auto* o = static_cast<Object*>(object);
  return o != nullptr && o->type == kPage ? static_cast<PageObject*>(o) : nullptr;
}

// ---- operations of the page object and the placed group ----

const Metrics kNoMetrics{};

const Metrics* pageMetrics(Object* o) {
  auto* p = static_cast<PageObject*>(o);
  Sheet* s = produce(*p->layout, p->sheet, false);
  return s != nullptr ? &s->m : &kNoMetrics;
}
ElementRecord* pageElement(Object* o, int32_t) {
  auto* p = static_cast<PageObject*>(o);
  Sheet* s = produce(*p->layout, p->sheet, true);
  return s != nullptr ? s->element : nullptr;
}
int32_t pageRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* pl) {
  ElementRecord* e = pageElement(o, 1);
  if (e == nullptr) return -1;
  return drawElement(e, window, view, dc, mode, pl);
}
Object* pageCopy(Object* o) {
  auto* p = static_cast<PageObject*>(o);
  return new (std::nothrow) PageObject(p->layout, p->sheet);
}

const Metrics* placedMetrics(Object* o) { return &static_cast<PlacedGroup*>(o)->m; }
ElementRecord* placedElement(Object* o, int32_t) {
  auto* g = static_cast<PlacedGroup*>(o);
  gCurrentPage = g->page;
  return g->group;
}
int32_t placedRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* pl) {
  auto* g = static_cast<PlacedGroup*>(o);
  gCurrentPage = g->page;
  const int32_t status = drawElement(g->group, window, view, dc, mode, pl);
  drawColumnHeadings(g->heading.get(), g->left, window, view, dc, mode, pl);
  return status;
}
Object* placedCopy(Object* o) {
  auto* g = static_cast<PlacedGroup*>(o);
  auto* c = new (std::nothrow) PlacedGroup();
  if (c == nullptr) return nullptr;
  c->group = g->group != nullptr ? EEL_CopyObject(g->group) : nullptr;
  c->heading = g->heading;
  c->left = g->left;
  c->headerHeight = g->headerHeight;
  c->footerHeight = g->footerHeight;
  c->m = g->m;
  c->page = g->page;
  std::memcpy(c->label, g->label, sizeof c->label);
  return c;
}

PlacedGroup* placedOf(PageObject* p) {
  if (p == nullptr || p->layout->dying || p->sheet < 0 || static_cast<size_t>(p->sheet) >= p->layout->sheets.size())
    return nullptr;
  ElementRecord* e = p->layout->sheets[static_cast<size_t>(p->sheet)]->element;
  if (e == nullptr || e->type != ELT_FORMATTED_TEXT) return nullptr;
  auto* t = static_cast<Object*>(reinterpret_cast<FormattedTextElement*>(e)->textObject);
  return t != nullptr && t->type == kPlacedGroup ? static_cast<PlacedGroup*>(t) : nullptr;
}

}  // namespace

const Ops kPageOps{.copy = pageCopy, .metrics = pageMetrics, .standardElement = pageElement, .render = pageRender};
const Ops kPlacedGroupOps{.copy = placedCopy,
                          .metrics = placedMetrics,
                          .standardElement = placedElement,
                          .render = placedRender};

}  // namespace tarvex::etx

using namespace tarvex::etx;

extern "C" {

TARVEX_API void etx_ResetCaches(void) {
  // Layouts still shown by page objects live on with them, but are no
  // longer found by their file: the next element of a file lays it out anew.
  while (gLayouts != nullptr) {
    FtxtLayout* l = gLayouts;
    gLayouts = l->next;
    l->next = nullptr;
  }
  gFormattingText = FormattingText{};
  gCurrentPage = 1;
}

TARVEX_API ElementRecord* ETX_FtxtCreateEGF(const FileRecord* record, TokenSource* source) {
  if (record == nullptr) return nullptr;
  COM_StatusMsg(formattingText());
  FtxtLayout* l = findLayout(record);
  bool created = false;
  if (l == nullptr) {
    if (source == nullptr) return nullptr;
    l = createLayout(record, source);
    if (l == nullptr) return nullptr;
    created = true;
  }
  const int32_t sheet = record->pageIndex;
  Sheet* s = produce(*l, sheet, source != nullptr);
  if (s == nullptr) {
    if (created && l->handles == 0) {
      l->source = nullptr;  // the caller keeps the source it gave
      destroyLayout(l);
    }
    return nullptr;
  }
  auto* page = new (std::nothrow) PageObject(l, sheet);
  if (page == nullptr) return nullptr;
  auto* e = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
  if (e == nullptr) {
    release(page);
    return nullptr;
  }
  e->textObject = page;
  e->placement = FtxtPlacement{0, 0, 1.0f, 1.0f, 0};
  e->flags = 0;
  EEL_CalcObjectMer(&l->map, &e->hdr);
  return &e->hdr;
}

TARVEX_API int32_t ETX_FtxtQueryExists(const FileRecord* record) {
  COM_StatusMsg(formattingText());
  FtxtLayout* l = findLayout(record);
  if (l == nullptr || produce(*l, record->pageIndex, false) == nullptr) {
    COM_StatusMsg(" ");
    return 0;
  }
  return 1;
}

TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord* record) {
  FtxtLayout* l = findLayout(record);
  if (l == nullptr) return nullptr;
  Sheet* s = produce(*l, record->pageIndex, false);
  if (s == nullptr) return nullptr;
  writeLabel(*s, record->pageIndex);
  return s->label;
}

TARVEX_API void* ETX_FtxtQueryFontRemap(const FileRecord* record) {
  FtxtLayout* l = findLayout(record);
  return l != nullptr ? l->remap : nullptr;
}

TARVEX_API ColourTable* ETX_FtxtGetPalette(void* object) {
  PageObject* p = pageOf(object);
  if (p == nullptr || p->layout->source == nullptr) return nullptr;
  auto* table = static_cast<Object*>(etx_SrcColourTable(p->layout->source));
  if (table == nullptr || table->type != kColourTable) return nullptr;
  const ColourTable* palette = static_cast<ColourTableObject*>(table)->palette;
  return palette != nullptr ? QEL_CLOR_Copy(palette) : nullptr;
}

TARVEX_API int32_t ETX_FtxtQueryHeaderSize(void* object) {
  PlacedGroup* g = placedOf(pageOf(object));
  return g != nullptr ? g->headerHeight : 0;
}

TARVEX_API int32_t ETX_FtxtQueryFooterSize(void* object) {
  PlacedGroup* g = placedOf(pageOf(object));
  return g != nullptr ? g->footerHeight : 0;
}

TARVEX_API int32_t ETX_Callback_ResetStextAbsBit(void* view, ElementRecord* element, void* data, EnumState* state) {
  if (element == nullptr || element->type != ELT_FORMATTED_TEXT) return 0;
  auto* f = reinterpret_cast<FormattedTextElement*>(element);
  f->flags &= static_cast<uint8_t>(~1u);
  auto* inner = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 0));
  if (inner != nullptr && state != nullptr)
    EEL_EnumerateObject(view, inner, state->mask, ETX_Callback_ResetStextAbsBit, data);
  return 0;
}

}  // extern "C"
