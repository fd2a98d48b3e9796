/* Fuzz target: element trees built from bytes (types, counts, rings, group
 * nesting, flags and coordinates over the whole 32-bit range) are put into
 * an edit descriptor's root group, measured, deleted and undeleted through
 * recorded undo groups, undone and redone, turned into point lists and
 * compacted, and drawn into a 48 x 48 memory surface through the layer
 * drawing (every pass, hotspots shown), then selected, moved, rotated,
 * scaled, copied, searched, bound and unbound. The input is a sequence of
 * operations; see the opcodes below. */
#include <cstring>
#include <vector>

#include "element_input.h"
#include "pixel_map.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Bounds that keep one input to a millisecond or so: its length, and the
// nesting and element count of the built tree.
constexpr size_t kMaxInput = 1024;
constexpr size_t kMaxDepth = 24;
constexpr size_t kMaxElements = 120;
constexpr uint32_t kMaxPoints = 64;

using elementfuzz::Bytes;
// Short coordinates: steps of 1024 XWORK from -64 work units.
constexpr elementfuzz::CoordScale kScale{1024, 4096 * 64};

Measurement measure(Bytes& in) {
  Measurement m{};
  m.unit = in.u8() % 9;
  m.value = static_cast<double>(static_cast<int8_t>(in.u8())) / 4.0;
  return m;
}

struct Builder {
  Bytes in;
  EdtDesc* desc;
  std::vector<GroupElement*> stack;
  std::vector<ElementRecord*> made;

  GroupElement* current() { return stack.back(); }
  void note(ElementRecord* e) {
    if (e != nullptr) made.push_back(e);
  }

  void group() {
    static constexpr int32_t kTypes[4] = {1, 2, 13, 102};
    GroupElement templ{};
    templ.hdr.type = kTypes[in.u8() % 4];
    templ.hdr.flags = in.u8();
    templ.groupFlags = in.u8() & 0x3F;
    EEL_InitMer(&templ.mer);
    GroupElement* g = EEL_PutGroupHdr(current(), &templ);
    if (g == nullptr) return;
    note(&g->hdr);
    if (stack.size() < kMaxDepth) stack.push_back(g);
  }
  void line() {
    LineElement l{};
    l.hdr.type = 5;
    l.start = in.point();
    l.end = in.point();
    l.width = measure(in);
    EGF_CalcLineMer(&l.hdr, nullptr);
    note(EEL_PutLine(current(), &l, nullptr));
  }
  void arc() {
    ArcElement a{};
    a.hdr.type = 4;
    a.centre = in.point();
    a.rx = in.coord();
    a.ry = in.u8() & 1 ? a.rx : in.coord();
    a.startAngle = in.i32();
    a.endAngle = in.i32();
    a.width = measure(in);
    EGF_CalcArcMer(&a.hdr, nullptr);
    ElementRecord* put = EEL_PutArc(current(), &a, nullptr);
    note(put);
    if (PolylineElement* pl = EEL_XlatArcToPolyline(&a)) EEL_FreeObject(&pl->hdr);
  }
  void ellipse() {
    EllipseElement e{};
    e.hdr.type = in.u8() & 1 ? 14 : 6;
    e.centre = in.point();
    e.corner = in.point();
    e.rotation = in.i32() % 3600;
    e.width = measure(in);
    EGF_CalcEllipseMer(&e.hdr, nullptr);
    note(EEL_PutEllipse(current(), &e, nullptr));
    if (PolygonElement* pg = EEL_XlatEllipseToPolygon(&e)) EEL_FreeObject(&pg->hdr);
  }
  void polyline() {
    PolylineElement p{};
    p.hdr.type = 8;
    std::vector<MplPoint> pts(in.u8() % kMaxPoints);
    for (MplPoint& pt : pts) pt = in.point();
    p.points = pts.empty() ? nullptr : pts.data();
    p.count = static_cast<uint32_t>(pts.size());
    p.width = measure(in);
    EGF_CalcPolylineMer(&p.hdr, nullptr);
    note(EEL_PutPolyline(current(), &p, nullptr));
    int32_t count = 0;
    RMM_Free(EEL_DiscretizeCurve(p.points, static_cast<int32_t>(p.count), 0, in.u8() & 1, &count));
  }
  void polygon() {
    PolygonElement p{};
    p.hdr.type = 9;
    std::vector<MplPoint> pts(in.u8() % kMaxPoints);
    for (MplPoint& pt : pts) pt = in.point();
    std::vector<uint16_t> rings(in.u8() % 8);
    for (uint16_t& r : rings) r = in.u8();  // need not sum to the point count
    p.points = pts.empty() ? nullptr : pts.data();
    p.count = static_cast<uint32_t>(pts.size());
    p.ringSizes = rings.empty() ? nullptr : rings.data();
    p.ringCount = static_cast<uint32_t>(rings.size());
    p.width = measure(in);
    EGF_CalcPolygonMer(&p.hdr, nullptr);
    note(EEL_PutPolygon(current(), &p, nullptr));
  }
  void arrow() {
    ArrowElement a{};
    a.hdr.type = 7;
    a.start = in.point();
    a.tip = in.point();
    a.style = static_cast<uint32_t>(in.u8()) << 8;
    a.headSize = measure(in);
    EGF_CalcArrow(&a, nullptr);
    EGF_CalcArrowMer(&a.hdr, nullptr);
    note(EEL_PutArrow(current(), &a, nullptr));
  }
  void text() {
    TextElement t{};
    t.hdr.type = in.u8() & 1 ? 25 : 10;
    t.position = in.point();
    char buf[16] = {};
    const size_t len = in.u8() % sizeof(buf);
    for (size_t i = 0; i < len; ++i) buf[i] = static_cast<char>(in.u8() | 1);
    t.text = len > 0 ? buf : nullptr;
    note(EEL_PutText(current(), &t, nullptr));
  }
  void flags() {
    if (made.empty()) return;
    ElementRecord* e = made[in.u8() % made.size()];
    EEL_SetObjectFlags(e, static_cast<uint32_t>(in.u8()) | static_cast<uint32_t>(in.u8()) << 8);
  }
  void edit() {
    if (made.empty()) return;
    ElementRecord* e = made[in.u8() % made.size()];
    const uint8_t op = in.u8();
    eel_AddUndoItem(desc, UNDO_GROUP_BEGIN, nullptr);
    if (op & 1) {
      EEL_DeleteObject(e);
      eel_AddUndoItem(desc, UNDO_DELETED, e);
    } else {
      eel_AddUndoItem(desc, (op & 2) ? UNDO_CREATED : UNDO_MODIFIED, e);
    }
    if (op & 4) eel_AddUndoItem(desc, UNDO_GROUP_END, nullptr);
    if (op & 8) eel_UndoRedo(desc, 0, nullptr, nullptr);
    if (op & 16) eel_UndoRedo(desc, 1, nullptr, nullptr);
    if (op & 32) EEL_UndeleteObject(e);
  }
};

// The surface every tree is drawn into, made once: 48 x 48 pixels, a
// view map of 200 dots per inch with one work unit a pixel.
constexpr int kSurface = 48;
struct Surface {
  HDC dc = nullptr;
  MapRecord* map = nullptr;
  DisplayBlock display{};
  int32_t colourFlag = 0;
};

Surface& surface() {
  static Surface s = [] {
    Surface n;
    n.dc = tarvex::test::memorySurface(kSurface, kSurface);
    n.map = MPL_AllocMap();
    tarvex::test::setPixelMap(n.map, kSurface, kSurface, 4000);
    const MplRect page{0, kSurface - 1, 0, kSurface - 1};
    QEL_InitDSP(&n.display);
    n.display.dspClipRect = page;
    n.display.dspShowAnnotations = 1;
    n.display.dspShowHotspots = 1;
    n.display.dspColourFlag = &n.colourFlag;
    return n;
  }();
  return s;
}

void drawTree(EdtDesc* desc) {
  Surface& s = surface();
  RECT all{0, 0, kSurface, kSurface};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTarget target{s.dc, nullptr};
  EEL_CalcObjectMer(s.map, &desc->root->hdr);
  eel_DrawTree(&target, desc, s.map, &s.display, 254, 8);
}

void countMatch(void* data, const TextMatchList*) { ++*static_cast<int*>(data); }

// The editing operations on the built tree: selection, transforms with
// factors and coordinates from the input, copies, finds, binding and
// unbinding, and text search.
void editTree(EdtDesc* desc, const uint8_t* data, size_t size) {
  static constexpr double kFactors[] = {0.0, 2.0, -1.5, 1e300, -1e300, __builtin_nan("")};
  ElementRecord* root = &desc->root->hdr;
  const uint8_t k = size > 0 ? data[size - 1] : 0;
  const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(k) * 0x01010101u);
  int i = 0;
  for (ElementRecord* c = desc->root->firstChild; c != nullptr; c = c->next)
    if (++i % 2 == (k & 1)) EEL_SelectObject(nullptr, c);
  const MplPoint centre{v, -v};
  EEL_MoveObject(nullptr, root, v, -v);
  EEL_RotateObject(nullptr, root, &centre, v % 7200, 0);
  EEL_ScaleObject(nullptr, root, &centre, kFactors[k % 6], kFactors[(k / 6) % 6]);
  int32_t skipped = 0;
  EEL_DestroyObject(EEL_CopyObject(root));
  EEL_DestroyObject(EEL_CopyObjectWithPerms(root, 3 + k % 6, &skipped));
  EEL_DestroyObject(EEL_CopyObjectFromElemWithPerms(root, surface().map, surface().map, 6, &skipped));
  const FindCriteria find[] = {{1, 254}, {15, v}, {6, v}, {7, -v}, {16, reinterpret_cast<intptr_t>("\x03")},
                               {17, k % 3}, {4, 0}, {0, 0}};
  RMM_Free(EEL_FindObjectByCriteria(nullptr, find + (k % 6), root, 0x7000u | (k & 0x1FFu)));
  eel_BindSelectedInDesc(desc, k, "fuzz");
  eel_UnbindSelectedInDesc(desc);
  int matches = 0;
  const char pattern[] = {static_cast<char>(k | 1), static_cast<char>(v | 1), ' ', static_cast<char>(k | 1), 0};
  EEL_SearchText(nullptr, root, pattern + (k % 3), k & 3, countMatch, &matches);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  if (desc == nullptr) return 0;
  Builder b{Bytes{data, size, kScale}, desc, {desc->root}, {}};
  while (b.in.n > 0 && b.made.size() < kMaxElements) {
    switch (b.in.u8() % 13) {
      case 0: b.group(); break;
      case 1: if (b.stack.size() > 1) b.stack.pop_back(); break;
      case 2: b.line(); break;
      case 3: b.arc(); break;
      case 4: b.ellipse(); break;
      case 5: b.polyline(); break;
      case 6: b.polygon(); break;
      case 7: b.arrow(); break;
      case 8: b.text(); break;
      case 9: b.flags(); break;
      case 10: b.edit(); break;
      case 11: EEL_CalcObjectMer(nullptr, &desc->root->hdr); break;
      case 12: {
        // A copy of the whole tree, measured and destroyed.
        ElementRecord* copy = EEL_PutObject(nullptr, &desc->root->hdr, nullptr);
        EEL_CalcGroupMer(nullptr, reinterpret_cast<GroupElement*>(copy));
        EEL_DestroyObject(copy);
        break;
      }
    }
  }
  EEL_CalcObjectMer(nullptr, &desc->root->hdr);
  drawTree(desc);
  editTree(desc, data, size);
  eel_CompactDesc(desc, nullptr);
  EEL_CalcGroupMer(nullptr, desc->root);
  eel_DestroyEdtDescData(desc);
  return 0;
}
