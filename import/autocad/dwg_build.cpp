/* The DWG reader's set-up of a drawing: the two entry points and their
 * probes, the drawing contexts (model space, paper space and its
 * viewports, and one per nested insert), the layer, style and linetype
 * tables, the block copies, insert expansion and external references read
 * by nested sessions. The per-entity drawing is in dwg_draw.cpp. */
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "dwg_reader.h"
#include "base/tarvex_alloc.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::dwg {
namespace {

// Indexed by the drawing's colour number. dwgColour is the lookup that keeps the number within 0
// to 255, so the table has to hold all 256 entries.
constexpr uint32_t kColours[256] = {
0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0, 0xFF0000, 0xFF8080, 0xA60000, 0xA65353, 0x800000, 0x804040,
0x4C0000, 0x4C2626, 0x260000, 0x261313, 0xFF4000, 0xFF9F80, 0xA62900, 0xA66853, 0x802000, 0x805040, 0x4C1300, 0x4C3026, 0x260A00, 0x261813, 0xFF8000, 0xFFBF80,
0xA65300, 0xA67C53, 0x804000, 0x806040, 0x4C2600, 0x4C3926, 0x261300, 0x261D13, 0xFFBF00, 0xFFDF80, 0xA67C00, 0xA69153, 0x806000, 0x807040, 0x4C3900, 0x4C4326,
0x261D00, 0x262113, 0xFFFF00, 0xFFFF80, 0xA6A600, 0xA6A653, 0x808000, 0x808040, 0x4C4C00, 0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF80, 0x7CA600, 0x91A653,
0x608000, 0x708040, 0x394C00, 0x434C26, 0x1D2600, 0x212613, 0x80FF00, 0xBFFF80, 0x53A600, 0x7CA653, 0x408000, 0x608040, 0x264C00, 0x394C26, 0x132600, 0x1D2613,
0x40FF00, 0x9FFF80, 0x29A600, 0x68A653, 0x208000, 0x508040, 0x134C00, 0x304C26, 0x0A2600, 0x182613, 0x00FF00, 0x80FF80, 0x00A600, 0x53A653, 0x008000, 0x408040,
0x004C00, 0x264C26, 0x002600, 0x132613, 0x00FF40, 0x80FF9F, 0x00A629, 0x53A668, 0x008020, 0x408050, 0x004C13, 0x264C30, 0x00260A, 0x132618, 0x00FF80, 0x80FFBF,
0x00A653, 0x53A67C, 0x008040, 0x408060, 0x004C26, 0x264C39, 0x002613, 0x13261D, 0x00FFBF, 0x80FFDF, 0x00A67C, 0x53A691, 0x008060, 0x408070, 0x004C39, 0x264C43,
0x00261D, 0x132621, 0x00FFFF, 0x80FFFF, 0x00A6A6, 0x53A6A6, 0x008080, 0x408080, 0x004C4C, 0x264C4C, 0x002626, 0x132626, 0x00BFFF, 0x80DFFF, 0x007CA6, 0x5391A6,
0x006080, 0x407080, 0x00394C, 0x26434C, 0x001D26, 0x132126, 0x0080FF, 0x80BFFF, 0x0053A6, 0x537CA6, 0x004080, 0x406080, 0x00264C, 0x26394C, 0x001326, 0x131D26,
0x0040FF, 0x809FFF, 0x0029A6, 0x5368A6, 0x002080, 0x405080, 0x00134C, 0x26304C, 0x000A26, 0x131826, 0x0000FF, 0x8080FF, 0x0000A6, 0x5353A6, 0x000080, 0x404080,
0x00004C, 0x26264C, 0x000026, 0x131326, 0x4000FF, 0x9F80FF, 0x2900A6, 0x6853A6, 0x200080, 0x504080, 0x13004C, 0x30264C, 0x0A0026, 0x181326, 0x8000FF, 0xBF80FF,
0x5300A6, 0x7C53A6, 0x400080, 0x604080, 0x26004C, 0x39264C, 0x130026, 0x1D1326, 0xBF00FF, 0xDF80FF, 0x7C00A6, 0x9153A6, 0x600080, 0x704080, 0x39004C, 0x43264C,
0x1D0026, 0x211326, 0xFF00FF, 0xFF80FF, 0xA600A6, 0xA653A6, 0x800080, 0x804080, 0x4C004C, 0x4C264C, 0x260026, 0x261326, 0xFF00BF, 0xFF80DF, 0xA6007C, 0xA65391,
0x800060, 0x804070, 0x4C0039, 0x4C2643, 0x26001D, 0x261321, 0xFF0080, 0xFF80BF, 0xA60053, 0xA6537C, 0x800040, 0x804060, 0x4C0026, 0x4C2639, 0x260013, 0x26131D,
0xFF0040, 0xFF809F, 0xA60029, 0xA65368, 0x800020, 0x804050, 0x4C0013, 0x4C2630, 0x26000A, 0x261318, 0x545454, 0x767676, 0x989898, 0xBBBBBB, 0xDDDDDD, 0xFFFFFF
};

// Page values are cut to whole units first and multiplied by this afterwards, so what work() and
// the radii hand out are multiples of 4096 unless they saturate.
constexpr double kSub = 4096.0;
// External references nest at most this deep.
constexpr size_t kMaxReferenceDepth = 16;
// Inserts nest at most this deep (a block that inserts itself is refused).
constexpr int kMaxInsertDepth = 32;
// Entity copies drawn through inserts per read: blocks that insert each
// other several times grow exponentially with the depth. The bound grows
// with the file (a few thousand copies per kilobyte) up to a fixed most.
constexpr int64_t kMaxExpandedEntities = 2000000;
// A file of 1024 bytes gives 65536, just the lower bound below; from 31250 bytes on the product
// reaches the fixed most of 2000000. readDrawing does the clamping.
constexpr int64_t kExpandedPerByte = 64;
constexpr int64_t kMinExpandedEntities = 65536;

// The element type of a viewport's mask (a polygon that masks what lies
// outside it).
constexpr int32_t kMaskPolygon = 89;

int32_t sat(double v) { return mpl_DoubleToInt32Sat(v); }

// Matrices are two rows of three, {xx, xy, x0, yx, yy, y0}. The result applies l first and p to
// what comes out, so swapping the arguments changes the drawing. It is built in r, so out may be
// the same array as p or l.
void compose(const double p[6], const double l[6], double out[6]) {
  double r[6];
  r[0] = p[0] * l[0] + p[1] * l[3];
  r[1] = p[0] * l[1] + p[1] * l[4];
  r[2] = p[0] * l[2] + p[1] * l[5] + p[2];
  r[3] = p[3] * l[0] + p[4] * l[3];
  r[4] = p[3] * l[1] + p[4] * l[4];
  r[5] = p[3] * l[2] + p[4] * l[5] + p[5];
  std::copy(r, r + 6, out);
}

// A context's matrix from an origin and scales (the view origin maps to the
// page offset).
void originMatrix(double ox, double oy, double sx, double sy, double dx, double dy, double out[6]) {
  // dx lands on ox whatever the scale: with ox 10, dx 2 and sx 3 the x offset is 4, and x = 2
  // gives 3 * 2 + 4 = 10.
  const double m[6] = {sx, 0, ox - dx * sx, 0, sy, oy - dy * sy};
  std::copy(m, m + 6, out);
}

// The file's path in one form, so that a drawing is known again however a
// reference names it.
std::string pathOf(const FileSpec& s) {
  // readReference compares these strings with the open drawings to find cycles, so both sides must
  // come from here. The canonical form does not need the file to exist; when the file system
  // reports an error, the joined path stands as it is.
  std::string p = s.directory;
  if (!p.empty() && p.back() != '/') p += '/';
  p += s.name;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  return ec ? p : canonical.string();
}

// Either kind of header can carry a DwgBlockEntity, from which addBlockEntity takes the base point
// and locateReference the path. A test for one kind alone would lose both for the other.
bool isBlockHeader(uint16_t kind) { return kind == kBlock || kind == dwgKindWord(49); }

}  // namespace

// The sign of a colour number is not part of the colour (addLayer reads a negative one as a hidden
// layer), so -1 and 1 both give entry 1. The negation is done in 64 bits because the lowest int32
// has no positive counterpart. Numbers above 255 take entry 7.
uint32_t dwgColour(int32_t number) {
  const int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
  return kColours[n <= 255 ? n : 7];
}

// Truncation comes before the scaling, and y is turned over because work space runs downwards: a
// page point of (12.7, 3.9) becomes (49152, -12288). Code that takes a rectangle from two such
// points must therefore sort the y values again.
MplPoint DrawContext::work(double x, double y) const {
  double px = 0, py = 0;
  page(x, y, px, py);
  return {sat(std::trunc(px) * kSub), sat(-(std::trunc(py) * kSub))};
}

// The length of the vector (a, 0) after the matrix without its offset, so a rotated or mirrored
// insert still gives a positive radius. With a = 2.5 and a plain scale of 3 the length 7.5 is cut
// to 7 and returned as 28672.
int32_t DrawContext::radiusX(double a) const {
  return sat(std::trunc(std::sqrt((m[0] * a) * (m[0] * a) + (m[3] * a) * (m[3] * a))) * kSub);
}

// The same for the vector (0, b), which uses the matrix's second column. The two radii differ as
// soon as an insert scales x and y differently.
int32_t DrawContext::radiusY(double b) const {
  return sat(std::trunc(std::sqrt((m[1] * b) * (m[1] * b) + (m[4] * b) * (m[4] * b))) * kSub);
}

// Sends the direction through the matrix instead of adding a rotation, so mirroring and uneven
// scales come out right: with an x scale of -1, angle 0 becomes pi. The result is in radians with
// y still upwards, before the flip in work(). A matrix that squashes the direction to nothing
// gives 0, not an arbitrary angle.
double DrawContext::pageAngle(double theta) const {
  const double y = m[3] * std::cos(theta) + m[4] * std::sin(theta);
  const double x = m[0] * std::cos(theta) + m[1] * std::sin(theta);
  if (x == 0 && y == 0) return 0;
  return std::atan2(y, x);
}

// Reads from the start whatever the stream's position, in pieces of at most 1 MiB. A read that
// stops early still returns true with the bytes got so far, so callers must go by out.size() and
// not by the file's length. False means a null stream or a failed seek.
bool readAll(Stream* stream, std::vector<uint8_t>& out) {
  out.clear();
  if (stream == nullptr) return false;
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  if (end < 0 || FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return false;
  out.resize(static_cast<size_t>(end));
  size_t got = 0;
  while (got < out.size()) {
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(out.size() - got, 1u << 20));
    const int32_t n = FLR_Read(stream, out.data() + got, want);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

DwgSession::DwgSession(SharedState& shared, bool nested) : s_(shared), nested_(nested) {
  // A starting value only: for a nested session readReference overwrites it with what the outer
  // session has left.
  expandBudget_ = shared.expandBudget;
}

DwgSession::~DwgSession() = default;

// To be called before the parse. A depth of 1 makes the nested session behave as the inside of an
// insert: viewport entities are ignored, and drawBlock leaves outerSpace_ as set here instead of
// taking the space of the reference's own inserts.
void DwgSession::enterAsReference(bool paperSpace) {
  insertDepth_ = 1;
  outerSpace_ = paperSpace ? 1 : 0;
}

// Must run before the add calls, since it sizes the tables and an index outside them is dropped. A
// nested session gets tables of its own but leaves the transform, the model context and the CAD
// layers to the outer drawing, whose matrices the insert has already changed.
int DwgSession::beginDrawing(const DwgHeaderVars& header) {
  header_ = header;
  fillMode_ = header.fillMode != 0;
  ltScale_ = std::isfinite(header.ltScale) ? header.ltScale : 1.0;
  s_.label = header.label;
  if (!nested_) {
    DrawContext& m = s_.model;
    m.group = s_.desc->root;
    // False when the caller brought an ACADinfo whose transform was already set; its scale and
    // offset are then used unchanged and the header's extents are not looked at.
    if (s_.computeTransform) {
      s_.acad.extMinX = header.extMin[0];
      s_.acad.extMinY = header.extMin[1];
      s_.acad.extMaxX = header.extMax[0];
      s_.acad.extMaxY = header.extMax[1];
      efl_CalcImportTransform(s_.layer, &s_.acad, EFC_DWG);
      s_.acad.transformSet = 1;
    }
    const ACADinfo& a = s_.acad;
    const double mm[6] = {a.xScale, 0, static_cast<double>(a.xOffset), 0, a.yScale, static_cast<double>(a.yOffset)};
    std::copy(mm, mm + 6, m.m);
    m.accX = a.xScale;
    m.accY = a.yScale;
    // The drawing's CAD layers, one slot more for a raster underlay.
    EdtDesc* d = s_.desc;
    // The list belongs to the drawing being replaced. Its objects are destroyed before the array
    // is freed, and pointer and count are reset so that a failed allocation below does not leave
    // them pointing at freed memory.
    if (d->cadLayers != nullptr) {
      for (uint32_t i = 0; i < d->cadLayerCount; ++i)
        if (d->cadLayers[i] != nullptr) OBJ_DestroyObject(d->cadLayers[i]);
      RMM_Free(d->cadLayers);
      d->cadLayers = nullptr;
      d->cadLayerCount = 0;
    }
    // With a layerCount of 5 this makes 6 slots, and placeUnderlay adds its layer at index 5.
    // layers_ below has the same extra entry, without which addLayer would drop that index.
    const auto slots = static_cast<uint32_t>(header.layerCount + 1);
    d->cadLayers = static_cast<void**>(RMM_CallocName(slots, sizeof(void*), __FILE__, __LINE__));
    if (d->cadLayers == nullptr) return -1;
    d->cadLayerCount = slots;
  }
  layers_.assign(static_cast<size_t>(header.layerCount) + 1, DwgLayerRecord{});
  styles_.assign(static_cast<size_t>(header.styleCount), DwgStyleRecord{});
  // Each linetype starts with dash style 0, the value dashFor also gives for CONTINUOUS, until
  // addLtype fills the entry.
  ltypes_.assign(static_cast<size_t>(header.ltypeCount), {DwgLtypeRecord{}, 0});
  blocks_.assign(static_cast<size_t>(header.blockCount), BlockEntry{});
  return 0;
}

// Fills the session's own table in either case, but only the outer drawing makes CAD layers and
// palette colours. An index out of range is ignored and still returns 0, so a bad record does not
// end the read.
int DwgSession::addLayer(int index, const DwgLayerRecord& r) {
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return 0;
  DwgLayerRecord& l = layers_[static_cast<size_t>(index)];
  l = r;
  l.elementLayer = static_cast<uint8_t>(index & 0xFF);
  if (nested_) return 0;
  // Either of the two low flag bits or a negative colour hides the layer. Layer "0" is the
  // exception made below: it is shown whatever its flags say.
  const bool hidden = (r.flags & 3) != 0 || r.colour < 0;
  const uint32_t colour = dwgColour(r.colour);
  void* cad = eel_CreateCadLayer(r.name.c_str(), colour, CAD_COLOUR_UNSET);
  if (cad == nullptr) return 0;
  EEL_SetCadLayerProp(cad, CADPROP_SHOWN, hidden && r.name != "0" ? 0 : 1);
  EdtDesc* d = s_.desc;
  // The array owns its layers, so one already in the slot, as when an index comes twice, is
  // destroyed before it is replaced. A layer with no slot would have no owner and is destroyed at
  // once.
  if (static_cast<uint32_t>(index) < d->cadLayerCount) {
    if (d->cadLayers[index] != nullptr) OBJ_DestroyObject(d->cadLayers[index]);
    d->cadLayers[index] = cad;
  } else {
    OBJ_DestroyObject(cad);
  }
  if (s_.layer->palette != nullptr) QEL_CLOR_AddColour(s_.layer->palette, QEL_CLOR_EGFtoQEL(colour));
  return 0;
}

int DwgSession::addStyle(int index, const DwgStyleRecord& r) {
  if (index >= 0 && static_cast<size_t>(index) < styles_.size()) styles_[static_cast<size_t>(index)] = r;
  return 0;
}

// Gives the dash style for a linetype of the model context. Records are found by name and
// rewritten in place, so there the drawing's definition wins over one the document already had;
// one with a style other than 0 to 2 is reported first. 0 is the answer for CONTINUOUS and when no
// record can be made.
int DwgSession::dashFor(const DwgLtypeRecord& t, double factor) {
  if (strcasecmp(t.name.c_str(), "CONTINUOUS") == 0 || s_.desc == nullptr) return 0;
  EdtDesc* d = s_.desc;
  DashRecord* r = EGF_GetDashRecordByName(d->dashTable, t.name.c_str());
  if (r != nullptr && r->style != 0 && r->style != 1 && r->style != 2) efl_NoteMissingItem(1075, t.name.c_str());
  if (r == nullptr) {
    r = EGF_CreateDashRecord();
    if (r == nullptr) return 0;
    if (d->dashTable == nullptr) {
      r->style = 0;
      d->dashTable = r;
    } else {
      EGF_AppendDashRecord(d->dashTable, r);
    }
  }
  std::snprintf(r->name, sizeof r->name, "%s", t.name.c_str());
  // No more than 40 lengths are taken over; the rest of a longer pattern is dropped.
  r->count = static_cast<uint8_t>(std::min<int>(t.dashCount, 40));
  r->reserved = 0;
  r->flags |= 1;
  // Lengths become whole units by truncation: a dash of 0.5 with a linetype scale of 2 and a
  // factor of 10000 is stored as 10000. A negative length keeps its sign.
  for (int k = 0; k < r->count; ++k) r->lengths[k] = sat(std::trunc(t.dashes[k] * ltScale_ * factor));
  return r->style;
}

// A dash record for a linetype scaled for a paper or viewport context: a
// record of the name with the same lengths is shared, otherwise one more
// record of the name is made (it is no second definition of the drawing).
int32_t DwgSession::contextDash(const DwgLtypeRecord& t, double factor) {
  if (strcasecmp(t.name.c_str(), "CONTINUOUS") == 0 || s_.desc == nullptr) return 0;
  // The wanted record is built in full before the search, because the name may be cut to the
  // field's size and the lengths are truncated. Comparing the raw linetype with stored records
  // would miss equal ones and add a duplicate for each context.
  DashRecord made{};
  std::snprintf(made.name, sizeof made.name, "%s", t.name.c_str());
  made.count = static_cast<uint8_t>(std::min<int>(t.dashCount, 40));
  for (int k = 0; k < made.count; ++k) made.lengths[k] = sat(std::trunc(t.dashes[k] * ltScale_ * factor));
  EdtDesc* d = s_.desc;
  // Unlike dashFor, a record of the same name with other lengths is passed over and not rewritten:
  // it may serve another context with a different scale.
  for (DashRecord* r = d->dashTable; r != nullptr; r = r->next) {
    if (std::strcmp(r->name, made.name) != 0 || r->count != made.count) continue;
    if (std::equal(made.lengths, made.lengths + made.count, r->lengths)) return r->style;
  }
  DashRecord* r = EGF_CreateDashRecord();
  if (r == nullptr) return 0;
  if (d->dashTable == nullptr) {
    r->style = 0;
    d->dashTable = r;
  } else {
    EGF_AppendDashRecord(d->dashTable, r);
  }
  std::snprintf(r->name, sizeof r->name, "%s", made.name);
  r->count = made.count;
  std::copy(made.lengths, made.lengths + made.count, r->lengths);
  r->reserved = 0;
  r->flags |= 1;
  return r->style;
}

// dashes runs parallel to ltypes_, so an entity's linetype index serves for both. The list is a
// snapshot: linetypes added after this call are not in it.
void DwgSession::contextDashes(DrawContext& c, double factor) {
  c.dashes.assign(ltypes_.size(), 0);
  for (size_t i = 0; i < ltypes_.size(); ++i) c.dashes[i] = contextDash(ltypes_[i].first, factor);
}

// Needs beginDrawing first, both for the size of ltypes_ and for the model matrix, whose x term
// scales the dash lengths.
int DwgSession::addLtype(int index, const DwgLtypeRecord& r) {
  if (index < 0 || static_cast<size_t>(index) >= ltypes_.size()) return 0;
  ltypes_[static_cast<size_t>(index)] = {r, dashFor(r, s_.model.m[0])};
  return 0;
}

// Null for an index outside the table, which callers have to test. The pointer leads into blocks_
// itself and does not outlast a new assignment of that table.
BlockEntry* DwgSession::block(int index) {
  if (index < 0 || static_cast<size_t>(index) >= blocks_.size()) return nullptr;
  return &blocks_[static_cast<size_t>(index)];
}

// Null for a negative index or one past the table; the extra entry for the underlay counts as
// inside.
const DwgLayerRecord* DwgSession::layerOf(int16_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return nullptr;
  return &layers_[static_cast<size_t>(index)];
}

// A block that begins a second time replaces its record and starts with no entities, so copies
// from the first time are not drawn twice.
int DwgSession::beginBlock(int index, const DwgBlockRecord& r) {
  currentBlock_ = index;
  if (BlockEntry* b = block(index)) {
    b->record = r;
    b->entities.clear();
  }
  return 0;
}

// Block entities are kept here, not drawn; drawBlock plays them back once for each insert. An
// entity for an unknown block is dropped with a result of 0.
int DwgSession::addBlockEntity(int index, const DwgEntityHeader& h, const DwgEntityData& d) {
  BlockEntry* b = block(index);
  if (b == nullptr) return 0;
  // A second block header of a block that has its entities is dropped.
  if (h.kind == dwgKindWord(49) && !b->entities.empty()) return 0;
  // The base point is kept outside the entity list so that expandInsert has it without a search.
  if (isBlockHeader(h.kind))
    if (const auto* k = std::get_if<DwgBlockEntity>(&d)) std::copy(k->base, k->base + 3, b->base);
  b->entities.emplace_back(h, d);
  return 0;
}

int DwgSession::endBlock() {
  currentBlock_ = -1;
  return 0;
}

DrawContext* DwgSession::matchViewport(const DwgEntityHeader& h) {
  // AC1012 handle keys: bytes 0, 2 and 3 and the low six bits of byte 1.
  auto same = [&h](const DrawContext& c) {
    const uint8_t* k = c.viewportHandle;
    // The two top bits of byte 1 do not count: 0x41 and 0x01 are taken as the same.
    return k[0] == h.handle[0] && k[2] == h.handle[2] && k[3] == h.handle[3] &&
           (k[1] & 0x3F) == (h.handle[1] & 0x3F);
  };
  if (s_.paper != nullptr && same(*s_.paper)) return s_.paper.get();
  for (auto& c : s_.viewports)
    if (same(*c)) return c.get();
  return nullptr;
}

// Only collects the viewports. Their matrices, groups and clips are made in setupViewports,
// because a viewport's matrix is built on that of paper space, which may come later in the file.
// Viewports inside blocks or references are ignored.
void DwgSession::viewportEntity(const DwgEntityHeader& h, const DwgViewport& v) {
  if (nested_ || insertDepth_ > 0) return;
  if (header_.version == 5) {
    // An AC1012 viewport met again replaces its context's copy, keeping the id.
    if (DrawContext* c = matchViewport(h)) {
      // The id has already decided whether the context is paper space or one of the viewports, so
      // the new copy must not change it.
      const uint16_t id = c->viewport.id;
      c->viewport = v;
      c->viewport.id = id;
      return;
    }
  }
  auto c = std::make_unique<DrawContext>();
  c->viewport = v;
  std::copy(h.handle, h.handle + 8, c->viewportHandle);
  // Id 1 is the paper-space viewport. The first one stays; a further one is dropped and does not
  // join the ordinary viewports.
  if (v.id == 1) {
    if (s_.paper == nullptr) s_.paper = std::move(c);
    return;
  }
  s_.viewports.push_back(std::move(c));
}

// Completes the contexts that viewportEntity collected. It has to run after the linetypes are in,
// as contextDashes copies their number, and paper space comes before the viewports, which build on
// its matrix, scales and linetypes.
int DwgSession::setupViewports() {
  if (nested_ || insertDepth_ > 0) return 0;
  if (s_.paper == nullptr) {
    s_.viewports.clear();  // without the paper-space viewport the others have no place
    return 0;
  }
  DrawContext& p = *s_.paper;
  const DwgViewport& pv = p.viewport;
  // The lower left corner of the sheet: a centre at 6 with a width of 12 gives 0.
  const double ox = pv.centre[0] - pv.width / 2, oy = pv.centre[1] - pv.height / 2;
  if (s_.computeTransform) {
    // The sheet's extents take the place of the model's, so the transform is worked out a second
    // time and s_.acad keeps the paper-space one. The model context's matrix, set in beginDrawing,
    // is not touched.
    s_.acad.extMinX = ox;
    s_.acad.extMinY = oy;
    s_.acad.extMaxX = ox + pv.width;
    s_.acad.extMaxY = oy + pv.height;
    efl_CalcImportTransform(s_.layer, &s_.acad, EFC_DWG);
    s_.acad.transformSet = 1;
  }
  const ACADinfo& a = s_.acad;
  originMatrix(a.xOffset, a.yOffset, a.xScale, a.yScale, ox, oy, p.m);
  p.accX = a.xScale;
  p.accY = a.yScale;
  p.group = s_.desc->root;
  p.group->hdr.cadLayer = 255;
  // The paper-space context's linetypes are scaled by its own matrix, the
  // viewports' by theirs or, with the paper-space linetype scaling of the
  // header, by the paper-space context's.
  contextDashes(p, p.m[0]);
  for (auto& vp : s_.viewports) {
    makeViewportContext(*vp);
    contextDashes(*vp, header_.paperLtScale != 0 ? p.m[0] : vp->m[0]);
  }
  return 0;
}

// Chains two steps, model to paper through local and paper to page through p.m, and gives the
// viewport a group, a clip rectangle and a mask. Needs the finished paper-space context.
void DwgSession::makeViewportContext(DrawContext& c) {
  const DrawContext& p = *s_.paper;
  const DwgViewport& v = c.viewport;
  const double x0 = v.centre[0] - v.width / 2, y0 = v.centre[1] - v.height / 2;
  // Paper units per model unit: a viewport 5 high that shows 100 units has a scale of 0.05. A view
  // height of zero, or a scale that is zero or not finite, gives 1, since s is a divisor below.
  double s = v.viewHeight != 0 ? v.height / v.viewHeight : 1.0;
  if (!std::isfinite(s) || s == 0) s = 1.0;
  // The model point at the viewport's lower left corner. With a view centre of 100, a target of 0,
  // a width of 8 and a scale of 0.05, half the width is 80 model units and dx is 20; originMatrix
  // puts that point on x0.
  const double dx = v.viewCentre[0] + v.target[0] - v.width / (2 * s);
  const double dy = v.viewCentre[1] + v.target[1] - v.height / (2 * s);
  double local[6];
  originMatrix(x0, y0, s, s, dx, dy, local);
  compose(p.m, local, c.m);
  c.accX = p.accX * s;
  c.accY = p.accY * s;
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (g != nullptr) {
    EEL_SetGroupFlags(g, 64);
    g->hdr.cadLayer = 255;
    EEL_AppendObject(s_.desc->root, &g->hdr);
  }
  // Without a group of its own the viewport draws straight into the root, still clipped but
  // without a mask.
  c.group = g != nullptr ? g : s_.desc->root;
  const MplPoint a = p.work(x0, y0), b = p.work(x0 + v.width, y0 + v.height);
  // Sorted because work() turns y over: the upper corner on paper has the smaller y here.
  c.clip = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
  c.clipped = true;
  if (g == nullptr) return;
  // The viewport's mask polygon: its MER is the group's and the clip.
  MplPoint corners[4] = {p.work(x0, y0), p.work(x0 + v.width, y0), p.work(x0 + v.width, y0 + v.height),
                         p.work(x0, y0 + v.height)};
  // mask and corners are locals that only describe the polygon; the code below goes on with put,
  // the element that sits in the group.
  PolygonElement mask{};
  mask.hdr.type = kMaskPolygon;
  mask.hdr.flags = ELF_VISIBLE | ELF_MASK;
  mask.points = corners;
  mask.count = 4;
  mask.style = ELS_CLOSED;
  EGF_CalcPolygonMer(&mask.hdr, s_.map);
  ElementRecord* put = EEL_PutObject(g, &mask.hdr, nullptr);
  if (put == nullptr) {
    efl_NoteMissingItem(1065, "");
    return;
  }
  put->cadLayer = 255;
  Mer mer{};
  EEL_InitMer(&mer);
  // An empty or failed rectangle is not taken over, so the clip worked out from the corners stays
  // in force.
  if (EEL_GetObjectMer(put, &mer, s_.map) == 0 && mer.xmin <= mer.xmax && mer.ymin <= mer.ymax) {
    g->mer = mer;
    c.clip = {mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  }
}

// Up to 90 only multiples of 5 are shown, from 91 on each value, and the same value not twice
// running: 42 is skipped, 45 and 92 appear. Nested reads are silent so that the bar does not jump
// back.
void DwgSession::progress(int percent) {
  if (nested_) return;
  if (percent % 5 != 0 && percent < 91) return;
  if (percent == s_.lastProgress) return;
  s_.lastProgress = percent;
  std::string text;
  const std::string& f = s_.progressFormat;
  // The format comes from the message table, so %s, %d and %% are replaced by hand and it is not
  // given to printf. Another letter after a percent sign, or a percent sign at the end, is copied
  // as it stands.
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      const char c = f[i + 1];
      if (c == 's') {
        text += s_.label;
        ++i;
        continue;
      }
      if (c == 'd') {
        text += std::to_string(percent);
        ++i;
        continue;
      }
      if (c == '%') {
        text += '%';
        ++i;
        continue;
      }
    }
    text += f[i];
  }
  efl_StatusMsg(text.c_str());
}

// ---- The raster underlay ----

namespace {

// The context that findUnderlay hands to EFL_EnumDwgFile. Each field holds the last matching file
// name seen; an empty one means that none was found.
struct UnderlayNames {
  std::string ref;
  std::string raster;
};

// An empty part is found in any text. The casts matter: toupper is undefined for negative values,
// which plain char can give for letters beyond ASCII.
bool containsNoCase(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

}  // namespace

// Looks beside the drawing for a pair of files of the same base name, a .REF file with position
// and scale and a raster. underlayPending becomes true only after the last check, so any early
// return leaves the drawing without an underlay and without a message.
void findUnderlay(SharedState& s) {
  s.underlayPending = false;
  if (s.drawing.name[0] == '\0') return;
  std::string base = s.drawing.name;
  // Cut at the first dot, not the last: "plan.v2.dwg" searches for "plan.*".
  base = base.substr(0, base.find('.'));
  std::string dir = s.drawing.directory;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  const std::string mask = (dir.empty() ? std::string() : dir + "/") + base + ".*";
  UnderlayNames names;
  if (FLR_EnumFileList(mask.c_str(), EFL_EnumDwgFile, 1, &names) != 0) return;
  if (names.ref.empty() || names.raster.empty()) return;
  if (!containsNoCase(names.ref, base) || !containsNoCase(names.raster, base)) return;
  FileSpec ref{};
  std::snprintf(ref.directory, sizeof ref.directory, "%s", s.drawing.directory);
  std::snprintf(ref.name, sizeof ref.name, "%s", names.ref.c_str());
  Stream* stream = nullptr;
  if (FLR_OpenFile(&ref, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return;
  // One byte more than is read, for the terminator set at line[n].
  char line[257] = "";
  const int32_t n = FLR_Read(stream, line, 256);
  FLR_Close(stream);
  if (n <= 0) return;
  line[n] = '\0';
  line[std::strcspn(line, "\r\n")] = '\0';
  std::vector<std::string> words;
  for (char* w = std::strtok(line, " \t"); w != nullptr; w = std::strtok(nullptr, " \t")) words.emplace_back(w);
  // Expects at least four words: the mark, x, y and the scale. A fifth one names the unit.
  if (words.size() < 4 || words[0].find("REF_v") == std::string::npos) return;
  double v[3] = {};
  for (int i = 0; i < 3; ++i) QEL_OS_atof(words[static_cast<size_t>(i) + 1].c_str(), &v[i]);
  // Only the scale is converted, x and y stay as read: a scale of 25.4 with a word beginning with
  // M becomes 1.
  if (words.size() > 4 && words[4][0] == 'M') v[2] *= 0.03937007874015748;  // millimetres to inches
  s.underlayX = v[0];
  s.underlayY = v[1];
  s.underlayScale = v[2];
  s.underlayRaster = names.raster;
  s.underlayPending = true;
}

// The pending mark is cleared first, so the underlay is tried once even when a later step fails.
// The layer is added next, then the raster is located, read, sized and put into the root group.
void DwgSession::placeUnderlay(int16_t space) {
  s_.underlayPending = false;
  DwgLayerRecord rl;
  rl.name = "Raster overlayer";
  const int index = header_.layerCount;
  addLayer(index, rl);
  const DwgLayerRecord* raster = layerOf(static_cast<int16_t>(index));
  std::string name = s_.underlayRaster;
  // Whatever stands before the first colon is dropped, so "C:plan.tif" is looked for as
  // "plan.tif".
  if (const size_t colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
  FileSpec spec{};
  char dir[FLR_DIR_SIZE] = "", file[FLR_NAME_SIZE] = "";
  FLR_SplitPath(name.c_str(), dir, file);
  std::snprintf(spec.directory, sizeof spec.directory, "%s", dir);
  std::snprintf(spec.name, sizeof spec.name, "%s", file);
  if (CFG_LocateXRef(108, &s_.drawing, &spec) != 0) return;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    efl_NoteMissingItem(1066, spec.name);
    return;
  }
  PasteElement paste{};
  paste.hdr.type = ELT_PASTE;
  const int32_t read = PIL_PasteV3Read(stream, &paste);
  FLR_Close(stream);
  if (read != 0 || paste.raster == nullptr) {
    efl_NoteMissingItem(1065, "");
    return;
  }
  const double w = RSL_GetWidth(paste.raster), h = RSL_GetLength(paste.raster);
  // A missing resolution counts as 1, which keeps the divisions below from giving infinite sizes.
  const double rx = paste.resolutionX != 0 ? paste.resolutionX : 1, ry = paste.resolutionY != 0 ? paste.resolutionY : 1;
  const double x0 = s_.underlayX, y0 = s_.underlayY;
  // Size is pixels by scale over resolution: 3000 pixels at a resolution of 300 with a scale of 2
  // make 20 units. The underlay's position is its lower left corner.
  const double right = x0 + s_.underlayScale / rx * w, top = y0 + h * s_.underlayScale / ry;
  // Without paper space and viewports the model context places the raster. Otherwise paper-space
  // entities use the paper context, and model-space ones the last viewport.
  const DrawContext* c = nullptr;
  if (s_.paper == nullptr && s_.viewports.empty()) {
    if (space == 0) c = &s_.model;
  } else if (space != 0) {
    c = s_.paper.get();
  } else if (!s_.viewports.empty()) {
    c = s_.viewports.back().get();
  }
  // The upper left and lower right corners are taken in this pairing because work() turns y over;
  // so a holds the smaller y and the rectangle needs no sorting as long as the scales are
  // positive.
  const MplPoint a = c != nullptr ? c->work(x0, top) : MplPoint{0, 0};
  const MplPoint b = c != nullptr ? c->work(right, y0) : MplPoint{0, 0};
  paste.rect = {a.x, b.x, a.y, b.y};
  paste.colour = 0xFFFFFF;
  paste.mode = (paste.mode & ~6u) | 1u;
  EGF_CalcPasteMer(&paste.hdr, s_.map);
  if (ElementRecord* copy = EEL_PutObject(s_.desc->root, &paste.hdr, nullptr)) {
    copy->cadLayer = raster != nullptr ? raster->elementLayer : 0;
  } else {
    efl_NoteMissingItem(1065, "");
  }
  // The raster and colour table read above are released here whether or not the element could be
  // put.
  RSL_FreeRast(paste.raster);
  if (paste.colourTable != nullptr) QEL_CLOR_Free(paste.colourTable);
}

// ---- Inserts and external references ----

bool DwgSession::locateReference(const BlockEntry& b, FileSpec& spec, std::string& name) {
  // The path sits in the block's header entity, so the entities are searched for the first header
  // that has its data. Without one, or with an empty path, the result is false and expandInsert
  // draws nothing.
  const DwgBlockEntity* k = nullptr;
  for (const auto& [h, d] : b.entities)
    if (isBlockHeader(h.kind) && (k = std::get_if<DwgBlockEntity>(&d)) != nullptr) break;
  if (k == nullptr || k->path.empty()) return false;
  std::string path = k->path;
  // Stored paths may use backslashes; they are turned before the split, which would otherwise be
  // given the directories as part of the name.
  std::replace(path.begin(), path.end(), '\\', '/');
  spec = FileSpec{};
  char dir[FLR_DIR_SIZE] = "", file[FLR_NAME_SIZE] = "";
  FLR_SplitPath(path.c_str(), dir, file);
  name = file;
  // A name without an extension is a drawing; the name is kept whole.
  if (name.find('.') == std::string::npos) name += ".DWG";
  std::snprintf(spec.directory, sizeof spec.directory, "%s", dir);
  std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
  return true;
}

// Reads the referenced file with a nested session on the same SharedState, so its entities land in
// the contexts and groups that drawBlock has just prepared. A failure is not passed on: the result
// is 0 on each path and the outer drawing goes on.
int DwgSession::readReference(const FileSpec& spec, const std::string& name, int16_t space) {
  const std::string path = pathOf(spec);
  // A reference that is already open (a cycle) or nested too deep is refused.
  if (std::find(s_.openDrawings.begin(), s_.openDrawings.end(), path) != s_.openDrawings.end() ||
      s_.openDrawings.size() >= kMaxReferenceDepth) {
    efl_NoteMissingItem(1066, name.c_str());
    return 0;
  }
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    efl_NoteMissingItem(1077, name.c_str());
    return 0;
  }
  std::string status = "Ermittle externe Referenzen ";
  char text[120] = "";
  if (MSG_LoadString(MSG_FINDING_EXTERNAL_REFERENCES, text, sizeof text) != nullptr && text[0] != '\0') status = text;
  COM_StatusMsg((status + spec.name).c_str());
  std::vector<uint8_t> bytes;
  const bool ok = readAll(stream, bytes);
  FLR_Close(stream);
  if (!ok) return 0;
  // The list is the chain of drawings now open, not of all those read: an entry leaves it after
  // its parse, so a drawing may be referenced twice side by side but not from within itself. The
  // outermost drawing counts too, so the bound of 16 leaves room for 15 nested ones.
  s_.openDrawings.push_back(path);
  DwgSession nested(s_, true);
  nested.enterAsReference(space != 0);
  nested.insertLayer_ = insertLayer_;
  nested.byBlockColour_ = byBlockColour_;
  nested.byBlockLtype_ = byBlockLtype_;
  // The budget goes in and comes back below, so copies drawn inside references count against the
  // same bound as those of the outer drawing.
  nested.expandBudget_ = expandBudget_;
  if (release13(bytes.data(), bytes.size()) >= 0) parse13(bytes.data(), bytes.size(), nested);
  else parseOld(bytes.data(), bytes.size(), nested);
  expandBudget_ = nested.expandBudget_;
  s_.openDrawings.pop_back();
  return 0;
}

// Draws one insert: it puts the insert's matrix and a fresh group into each context, plays the
// block's entities or reads the reference, then restores the contexts and hangs the filled groups
// into the former ones. There must be no return between the change and the restore, or later
// entities would be drawn with the insert's matrix.
void DwgSession::drawBlock(BlockEntry& b, const DwgEntityHeader& h, const double at[3], double rotation, double xs,
                           double ys, const double base[3], int16_t space, const FileSpec* xref,
                           const std::string& xrefName) {
  if (insertDepth_ >= kMaxInsertDepth || expandBudget_ <= 0) return;
  // Every context gets the insert's matrix and a group of its own.
  struct Saved {
    DrawContext* c;
    double m[6];
    double accX, accY;
    GroupElement* group;
  };
  std::vector<Saved> saved;
  // All contexts are changed, not just one, because an entity of the block may be drawn in several
  // of them, such as two viewports of the same model.
  std::vector<DrawContext*> all{&s_.model};
  if (s_.paper) all.push_back(s_.paper.get());
  for (auto& v : s_.viewports) all.push_back(v.get());
  // Moves the base point to the origin, scales, rotates, then moves to the insertion point. With
  // base (1, 0), insertion point (10, 5), scales of 2 and a quarter turn, the point (2, 0) goes to
  // (10, 7).
  const double c = std::cos(rotation), sn = std::sin(rotation);
  const double local[6] = {xs * c, -ys * sn, at[0] - base[0] * xs * c + base[1] * ys * sn,
                           xs * sn, ys * c, at[1] - base[0] * xs * sn - base[1] * ys * c};
  for (DrawContext* ctx : all) {
    Saved sv{ctx, {}, ctx->accX, ctx->accY, ctx->group};
    std::copy(ctx->m, ctx->m + 6, sv.m);
    saved.push_back(sv);
    // Composed from the saved copy, with the insert on the inside: block coordinates pass through
    // local first and then through the context's former matrix.
    compose(sv.m, local, ctx->m);
    ctx->accX *= xs;
    ctx->accY *= ys;
    auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
    if (g != nullptr) EEL_SetGroupFlags(g, 15);
    ctx->group = g;
  }
  const int savedLayer = insertLayer_;
  const int16_t savedSpace = outerSpace_;
  // The outermost insert decides between model and paper space; inserts nested in it keep that
  // choice.
  if (insertDepth_ == 0) outerSpace_ = space;
  // An insert on element layer 0 does not set a layer and leaves that of the enclosing insert in
  // force.
  if (const DwgLayerRecord* l = layerOf(h.layer); l != nullptr && l->elementLayer != 0) insertLayer_ = h.layer;
  byBlockColour_ = h.colour;
  byBlockLtype_ = h.linetype;
  ++insertDepth_;
  bool ok = true;
  // One failed group is enough to skip the drawing, but the restore below still runs for all
  // contexts.
  for (DrawContext* ctx : all) ok = ok && ctx->group != nullptr;
  if (ok && !xref) {
    // Copies are drawn from a snapshot: drawing never changes the block.
    for (size_t i = 0; i < b.entities.size(); ++i) {
      // Counted before each entity, so a budget of 1 draws one more and stops. Since all levels
      // share the counter, the enclosing loops stop as well at their next entity.
      if (--expandBudget_ < 0) break;
      const auto& [eh, ed] = b.entities[i];
      if (drawOne(eh, ed) != 0) break;
    }
  } else if (ok) {
    readReference(*xref, xrefName, outerSpace_);
  }
  --insertDepth_;
  insertLayer_ = savedLayer;
  outerSpace_ = savedSpace;
  // Merge: each insert group with children goes into its context's group.
  uint8_t cadLayer = 0;
  // insertLayer_ has been restored by now, so a nested insert's group gets the enclosing insert's
  // layer and only an outermost one, where the value is negative, its own. Moving this above the
  // restore would change that.
  if (const DwgLayerRecord* l = layerOf(static_cast<int16_t>(insertLayer_ >= 0 ? insertLayer_ : h.layer)))
    cadLayer = l->elementLayer;
  for (const Saved& sv : saved) {
    GroupElement* g = sv.c->group;
    std::copy(sv.m, sv.m + 6, sv.c->m);
    sv.c->accX = sv.accX;
    sv.c->accY = sv.accY;
    sv.c->group = sv.group;
    if (g == nullptr) continue;
    // Many inserts draw in some of the contexts only, so the groups that stayed empty are
    // destroyed here; so is one whose context had no group to receive it.
    if (g->firstChild == nullptr || sv.group == nullptr) {
      EEL_DestroyObject(&g->hdr);
      continue;
    }
    g->hdr.cadLayer = cadLayer;
    // Measured while the group still stands alone; the former group's rectangle is then widened by
    // it, so that nested inserts pass their size outwards one level at a time.
    Mer mer{};
    EEL_InitMer(&mer);
    EEL_GetObjectMer(&g->hdr, &mer, s_.map);
    EEL_AppendObject(sv.group, &g->hdr);
    EEL_ExpandMer(&sv.group->mer, &mer);
  }
}

// Prepares an insert for drawBlock: for a reference it finds the file and its base point, and it
// sets the attribute definitions aside. An unknown block, or a reference that cannot be located,
// draws nothing.
void DwgSession::expandInsert(const DwgEntityHeader& h, const DwgInsert& in, int16_t space) {
  BlockEntry* b = block(in.block);
  if (b == nullptr) return;
  // A copy, as the reference's header may replace it below while the block keeps its own base.
  double base[3] = {b->base[0], b->base[1], b->base[2]};
  // Bit 4 marks an external reference. The block must have entities too, because its header among
  // them holds the path.
  const bool xref = (b->record.flags & 4) != 0 && !b->entities.empty();
  std::string name;
  FileSpec spec{};
  if (xref) {
    if (!locateReference(*b, spec, name)) return;
    if (!s_.xrefLookup || CFG_LocateXRef(105, &s_.drawing, &spec) != 0) {
      efl_NoteMissingItem(1066, name.c_str());
      return;
    }
    // The file is opened here for its header alone; readReference opens it again for the entities.
    // If it can't be opened or recognised, the block's base stays, and the failed opening is
    // reported there.
    Stream* stream = nullptr;
    if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) == 0 && stream != nullptr) {
      // The referenced drawing's insertion base is the block's base point.
      std::vector<uint8_t> head;
      DwgHeaderVars v;
      if (readAll(stream, head) && (release13(head.data(), head.size()) >= 0
                                        ? probe13(head.data(), head.size(), &v)
                                        : probeOld(head.data(), std::min<size_t>(head.size(), 0x80), &v)) == 1)
        std::copy(v.insBase, v.insBase + 3, base);
      FLR_Close(stream);
    }
  }
  // The enclosing definitions are put aside so that those met in this block don't mix with them.
  // The clear() is needed because a vector that was moved from is not bound to be empty.
  const std::vector<AttdefEntry> outer = std::move(attdefs_);
  attdefs_.clear();
  // A scale that is not finite counts as 1, since it would otherwise spoil the matrices of all
  // contexts. Zero and negative scales go through, the latter as mirroring.
  drawBlock(*b, h, in.at, in.rotation, std::isfinite(in.xScale) ? in.xScale : 1.0,
            std::isfinite(in.yScale) ? in.yScale : 1.0, base, space, xref ? &spec : nullptr, name);
  if (h.kind == kInsert) {
    attdefs_ = outer;
  } else {
    // An AC1012 insert keeps its definitions for the ATTRIBs up to its SEQEND.
    savedAttdefs_ = outer;
    keptAttdefs_ = true;
  }
}

// A dimension's picture is a block, drawn like an insert with no rotation and scales of 1. The
// base is zero, not the block's own, so points[0] acts as a plain shift.
void DwgSession::expandDimension(const DwgEntityHeader& h, const DwgDimension& d, int16_t space) {
  BlockEntry* b = block(d.block);
  if (b == nullptr) return;
  const double zero[3] = {0, 0, 0};
  drawBlock(*b, h, d.points[0], 0, 1, 1, zero, space, nullptr, {});
}

}  // namespace tarvex::dwg

namespace {

using namespace tarvex::dwg;

// Whether inserts of external references look for the referenced files (a
// switch for tests and fuzzing; a read's own state is its SharedState, so
// reads nested in one another or on two threads share nothing).
std::atomic<bool> gXrefLookup{true};

// Replaces each %s with arg and copies other percent signs, so a loaded text is not used as a
// printf format. The fallback serves when the message is absent or empty: "Lese DWG%s Datei." with
// an empty arg becomes "Lese DWG Datei.".
std::string formatted(uint32_t msgid, const char* fallback, const std::string& arg) {
  char text[160] = "";
  if (MSG_LoadString(msgid, text, sizeof text) == nullptr || text[0] == '\0')
    std::snprintf(text, sizeof text, "%s", fallback);
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

using ParseFn = int (*)(const uint8_t*, size_t, DwgSink&);

// The common body of both read entry points; parse and formatCode are what differ. It fills a
// SharedState, which lives for this one read, runs the outer session over the whole file in memory
// and reports back through cell, the document's format codes and the layer's extent.
int32_t readDrawing(void* layerObject, void** cell, const FileSpec* file, Stream* stream, ParseFn parse,
                    int32_t formatCode) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return EFL_ERR_UNKNOWN;
  std::vector<uint8_t> bytes;
  if (!readAll(stream, bytes)) return EFL_ERR_UNKNOWN;
  SharedState shared;
  shared.layer = layer;
  shared.desc = desc;
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  shared.map = map;
  void* view = DOC_GetView(nullptr, layer);
  if (file != nullptr) shared.drawing = *file;
  // The caller's ACADinfo is copied and not written back. Only an empty cell is filled, and that
  // after a successful read.
  if (cell != nullptr && *cell != nullptr) {
    shared.acad = *static_cast<ACADinfo*>(*cell);
  } else {
    ACADinfo* made = EFL_CreateACADinfo(layer, EFC_DWG);
    if (made == nullptr) return EFL_ERR_MEMORY;
    shared.acad = *made;
    RMM_Free(made);
    shared.acad.extMinX = shared.acad.extMinY = 0;
    shared.acad.extMaxX = shared.acad.extMaxY = 1;
    shared.acad.xScale = shared.acad.yScale = 10000.0;
    if (map != nullptr) MPL_SetElemMap(1200, 1200, 0, 0, map);
  }
  if (const auto* tools = static_cast<const ToolPrefs*>(desc->defaults); tools != nullptr && tools->text.faceName[0] != '\0')
    shared.defaultFace = tools->text.faceName;
  shared.computeTransform = shared.acad.transformSet == 0;
  shared.xrefLookup = gXrefLookup.load();
  shared.expandBudget = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) * kExpandedPerByte,
                                            kMinExpandedEntities, kMaxExpandedEntities);
  // The drawing itself is the first entry, so a reference that leads back to it is refused like
  // any other cycle.
  shared.openDrawings.push_back(pathOf(shared.drawing));
  findUnderlay(shared);
  efl_StatusMsg(formatted(1080, "Lese DWG%s Datei.", "").c_str());
  char progress[160] = "";
  if (MSG_LoadString(MSG_READING_DWG_PERCENT, progress, sizeof progress) != nullptr) shared.progressFormat = progress;
  // A palette with room for fewer than 256 colours is replaced, and its colours are lost; addLayer
  // adds the drawing's layer colours to the new one.
  if (layer->palette != nullptr && layer->palette->capacity < 256) {
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (layer->palette == nullptr) layer->palette = QEL_CLOR_Alloc(256);
  int result = 0;
  // The session is made inside the guarded call, so running out of memory ends as a failed read,
  // and the session's tables are gone before the result is looked at.
  if (!tarvex::allocates([&] {
        DwgSession session(shared, false);
        result = parse(bytes.data(), bytes.size(), session);
      })) {
    result = -1;
  }
  efl_StatusMsg("");
  if (result != 0) return EFL_ERR_UNKNOWN;
  // A fresh object is made for the caller, who owns it from here on; it carries the transform this
  // read ended with.
  if (cell != nullptr && *cell == nullptr) {
    if (ACADinfo* made = EFL_CreateACADinfo(layer, EFC_DWG)) {
      *made = shared.acad;
      *cell = made;
    }
  }
  desc->formatCode1 = formatCode;
  desc->formatCode2 = formatCode;
  if (view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return 0;
}

}  // namespace

extern "C" {

// The buffer is cut to the bytes really read, so the probe judges a short file by its true length
// and not by the zeros behind it. The stream is not put back to its start afterwards.
TARVEX_API int32_t efl_IsDWGFile(Stream* stream) {
  if (stream == nullptr || FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return 0;
  // The header variables end before 0x700.
  std::vector<uint8_t> head(0x700);
  const int32_t n = FLR_Read(stream, head.data(), static_cast<uint32_t>(head.size()));
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return probeOld(head.data(), head.size(), nullptr);
}

TARVEX_API void efl_DwgXrefLookup(int32_t on) { gXrefLookup = on != 0; }

// Sorts one file name into the UnderlayNames: "PLAN.REF" is the reference file, "PLAN.TIF" the
// raster, while drawings and their .BAK copies are passed over. A later match replaces an earlier
// one.
TARVEX_API int EFL_EnumDwgFile(FileSpec* file, FileStat*, void* context) {
  auto* names = static_cast<UnderlayNames*>(context);
  if (file == nullptr || names == nullptr) return 0;
  const std::string name = file->name;
  if (containsNoCase(name, ".REF")) {
    names->ref = name;
  } else if (!containsNoCase(name, ".DWG") && !containsNoCase(name, ".BAK")) {
    names->raster = name;
  }
  return 0;
}

TARVEX_API int32_t EFL_ReadDWGFile(void* layer, void** cad, const FileSpec* file, Stream* stream) {
  return readDrawing(layer, cad, file, stream, parseOld, EFC_DWG);
}

// The six bytes of the version are checked first, so that the whole file is read only for a stream
// that claims to be AC1012.
TARVEX_API int32_t efl_IsDWG13File(Stream* stream) {
  if (stream == nullptr || FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return 0;
  char version[6] = {};
  if (FLR_Read(stream, version, 6) != 6 || std::memcmp(version, "AC1012", 6) != 0) return 0;
  // The header's group search may run far into the file.
  std::vector<uint8_t> bytes;
  if (!readAll(stream, bytes)) return 0;
  return probe13(bytes.data(), bytes.size(), nullptr);
}

// Looks at the release before anything in the document is changed. The bytes read here do no harm
// to the read that follows, as readAll seeks to the start again.
TARVEX_API int32_t EFL_ReadDWG13File(void* layer, void** cad, const FileSpec* file, Stream* stream) {
  std::vector<uint8_t> head(22);
  if (stream != nullptr && FLR_Seek(stream, 0, FLR_SEEK_SET) >= 0) {
    const int32_t n = FLR_Read(stream, head.data(), static_cast<uint32_t>(head.size()));
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // A release other than 3 and 4 is named in the status line.
    const int release = release13(head.data(), head.size());
    // A negative release is not refused here but left to the parser. For release 2 the fallback
    // text ends in "r13c2".
    if (release >= 0 && release != 3 && release != 4) {
      const std::string text = formatted(1070, "AutoCAD Version nicht unterst\xC3\xBCtzt: r13", "");
      efl_StatusMsg((text + "c" + std::to_string(release)).c_str());
      return EFL_ERR_UNKNOWN;
    }
  }
  return readDrawing(layer, cad, file, stream, parse13, EFC_DWG13);
}

}  // extern "C"
