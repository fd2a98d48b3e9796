/* The DXF reader: follows the sections HEADER, TABLES, BLOCKS and ENTITIES
 * of an ASCII or binary DXF file entity list by entity list, places drawing
 * coordinates on the page through the CAD import context, and builds lines,
 * arcs, ellipses, polylines, polygons, texts and groups of inserted blocks
 * in the layer's element tree. What it passes over is counted in the
 * register of missing items. */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dxf_stream.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::dxfread {
namespace {

// Factor from lengths scaled by the import context to the integer units of element points. A width
// of 0.5 at an xScale of 10 becomes 0.5 * 10 * 4096 = 20480, and polylineEnd divides by the same
// factor to get 5 dots back.
constexpr double kSub = 4096.0;
// vertexEntity refuses a vertex once the count has reached this number. It has to stay below
// kVertexRoom, the real size of the vertex buffer.
constexpr int32_t kMaxVertices = 8000;
constexpr int32_t kVertexRoom = 8005;
// Largest number of points put into one polygon or polyline element. A closed polyline needs fewer
// points than this to become a polygon, and longer open ones are cut into pieces by emitPolylines.
constexpr int32_t kChunk = 4000;
// Inserts nest at most this deep; a block that inserts itself is refused.
constexpr int kMaxInsertDepth = 32;
// Entity lists converted through inserts in one file: blocks that insert
// each other several times grow exponentially with the depth.
constexpr int64_t kMaxExpandedLists = 1000000;
constexpr double kDegToRad = 0.01745329251888889;

// dispatchList moves between kOutside and one of the others on SECTION and ENDSEC. If the data
// runs out while the state is not kOutside, the file is reported as damaged.
enum Section { kOutside = 0, kHeader = 1, kTables = 2, kBlocks = 3, kEntities = 4 };

// One entry of the LAYER table. Entities refer to it by its index in ReadState::layers, where
// entry 0 also stands in for names that are not in the table.
struct DxfLayer {
  std::string name;
  int32_t colour = 0;  // negative: the layer is off
  std::string lineType;
  bool hidden = false;
  bool continuous = false;  // lineType empty or CONTINUOUS (any case): no dashes
};

// A block definition together with the placement of the insert at hand. sx, sy, insertion and
// rotation are written just before expandBlock or while an insert waits for its attributes, so
// they belong to one use of the block and not to its definition.
struct DxfBlock {
  std::string name;
  // The base point mapped to the page. expandBlock maps baseX and baseY afresh under the insert's
  // scale and puts this value back afterwards.
  MplPoint base{};
  double baseX = 0, baseY = 0;
  std::vector<DxfGroup*> lists;  // owned entity lists
  bool xref = false;
  bool expanding = false;  // being expanded: an insert of it now is a cycle
  double sx = 1, sy = 1;
  MplPoint insertion{};
  int32_t rotation = 0;
  ~DxfBlock() {
    // The lists came from the stream reader, and collectBlock took them over by answering true, so
    // the dispatcher has not released them and they are freed here.
    for (DxfGroup* l : lists) efl_DxfFreeGroups(l);
  }
};

// An INSERT whose attributes come first: expanded at the next SEQEND.
struct PendingInsert {
  // Null when no insert is waiting; the other fields count only when this is set.
  DxfBlock* block = nullptr;
  GroupElement* parent = nullptr;
  int insertLayer = -1;
  bool root = false;
};

// The kinds of entity not converted that are counted by name; a file of
// more kinds (or names no entity has) counts the rest under one name.
constexpr size_t kNamedKinds = 32;
constexpr size_t kLongestKindName = 31;
constexpr const char* kOtherKinds = "...";

// The state of one call of EFL_ReadDXFFile. Entity attributes such as colour, line type and
// extrusion are kept here and not passed as arguments, so one list can hand them on to the next
// until resetEntity puts the defaults back.
struct ReadState {
  void* layer = nullptr;
  void* view = nullptr;
  EdtDesc* desc = nullptr;
  const MapRecord* map = nullptr;
  const FilePrefs* prefs = nullptr;
  int section = kOutside;
  ACADinfo* ctx = nullptr;
  // True when this read made the context itself. Extents and limits from the header are then taken
  // over; a context given by the caller keeps its own.
  bool ownContext = false;
  std::vector<DxfLayer> layers;
  int32_t layerCapacity = -1;  // -1 before a LAYER table header
  std::unordered_set<std::string> unknownKinds;  // the entity names counted as not converted
  // Held by pointer so that the addresses in defining, in pending and in a running expansion stay
  // valid while the vector grows.
  std::vector<std::unique_ptr<DxfBlock>> blocks;
  // Set between BLOCK and ENDBLK; while it is set, the entity lists read are stored in that block
  // instead of being converted.
  DxfBlock* defining = nullptr;
  PendingInsert pending;
  int depth = 0;
  int64_t expandBudget = kMaxExpandedLists;
  // 256 takes the colour of the layer and 0 the colour of the insert; colourRule resolves both.
  int32_t entityColour = 256;
  std::string entityLineType = "BYLAYER";
  double extrusionZ = 1.0;
  int32_t insertColour = 0;
  std::string insertLineType = "BYLAYER";
  bool fillMode = true;
  bool extentsSeen = false;
  // Largest absolute coordinate seen in $EXTMIN and $EXTMAX. Above 1000000 the drawing's limits
  // replace its extents.
  double extentMax = 0;
  bool clipSet = false;
  MplRect clip{};
  // Polyline being read.
  AcadPolyState poly{};
  // The colour of the POLYLINE list, kept apart because the VERTEX and SEQEND lists that follow
  // may carry a colour of their own and overwrite entityColour.
  int32_t polyColour = 256;
  bool inPolyline = false;
  bool closed = false;
  int32_t vertexCount = 0;
  bool warned = false;
  MplPoint* vertices = nullptr;  // kVertexRoom points once a polyline starts
  bool vportSeen = false;
  std::string defaultFont = "TXT";
  std::unordered_set<std::string> fontsChecked;
  char progressFormat[80] = "";
  int lastPercent = -1;
};

// ---- Small helpers over entity lists ----

const char* textOf(const DxfGroup* g) { return g != nullptr && g->value.text != nullptr ? g->value.text : ""; }

// The search begins at the given group itself, so the head of a list can match too. With repeated
// codes the first one wins.
const DxfGroup* findGroup(const DxfGroup* list, int32_t code) {
  for (const DxfGroup* g = list; g != nullptr; g = g->next)
    if (g->code == code) return g;
  return nullptr;
}

// A list that starts with another code, such as a header variable with code 9, has the empty name
// and so matches no entity or section word.
const char* nameOf(const DxfGroup* list) { return list != nullptr && list->code == 0 ? textOf(list) : ""; }

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
// Names compared without regard to case. Names that are the same bytes (the
// usual case: "BYLAYER", "CONTINUOUS", a layer named as in its table) are
// settled here without the call.
bool same(const char* a, const char* b) {
  // Skips the common prefix. For "Layer1" and "LAYER1" it stops at the second letter, and the call
  // below then compares the names from their start without regard to case.
  const char* p = a;
  const char* q = b;
  while (*p != '\0' && *p == *q) {
    ++p;
    ++q;
  }
  // The two characters are equal here only when both strings have ended, since the loop stops at
  // the first difference or at the end of a.
  return *p == *q || strcasecmp(a, b) == 0;
}
bool same(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  return (a.size() == n && std::memcmp(a.data(), b, n) == 0) || strcasecmp(a.c_str(), b) == 0;
}

// A coordinate the file did not give counts as zero. This must happen before scaling, because a
// scaled marker would no longer be recognised.
double coord(double v) { return v == DXF_UNSET ? 0.0 : v; }

int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }

// ---- Colours ----

constexpr uint32_t kFirstTen[10] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                    0x0000FF, 0xFF00FF, 0xFFFFFF, 0xC0C0C0, 0x800000};
// One ramp of 24 steps serves the three colour parts; each part reads it at a different offset,
// eight steps from the others.
constexpr uint8_t kHue[24] = {0x00, 0x40, 0x80, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xC0, 0x80, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace
}  // namespace tarvex::dxfread

using namespace tarvex::dxfread;

// Colours 10 to 249 are split into a hue (the tens) and a shade (the units). Index 30 gives hue 3
// and shade 0, so red is kHue[10] = 0xFF, green kHue[2] = 0x80 and blue kHue[18] = 0, together
// 0xFF8000.
extern "C" TARVEX_API uint32_t efl_DxfAciColour(int32_t index) {
  // Layers that are off carry a negative colour, so the sign is dropped. The 64-bit type lets the
  // smallest 32-bit number be negated without overflow.
  const int64_t n = index < 0 ? -static_cast<int64_t>(index) : index;
  if (n <= 9) return kFirstTen[n];
  if (n <= 249) {
    const int h = static_cast<int>(n / 10), s = static_cast<int>(n % 10);
    // The unit digit darkens the hue in twelfths: shade 0 keeps it whole, shade 5 leaves 255 * 7 /
    // 12 = 148 and shade 9 leaves a quarter.
    const uint32_t r = kHue[(h + 7) % 24] * (12 - s) / 12;
    const uint32_t g = kHue[(h - 1 + 24) % 24] * (12 - s) / 12;
    const uint32_t b = kHue[(h + 15) % 24] * (12 - s) / 12;
    return (r << 16) | (g << 8) | b;
  }
  // From 250 up the units select a grey: 250 gives 32, 254 gives 160, and 255 takes the fixed last
  // step 0xB0.
  const int s = static_cast<int>(n % 10);
  const uint32_t grey = s < 5 ? static_cast<uint32_t>((s + 1) * 32) : 0xB0u;
  return (grey << 16) | (grey << 8) | grey;
}

namespace tarvex::dxfread {
namespace {

// ---- Mapping ----

MplPoint mapPoint(const ReadState& rs, double x, double y) { return efl_AcadMapPoint(rs.ctx, coord(x), coord(y)); }
// An entity's geometry point: x carries the extrusion's z.
MplPoint geoPoint(const ReadState& rs, const DxfGroup* g) {
  // An extrusion z of -1 mirrors the point, so x = 3 is mapped as -3. convertEntity has read group
  // 210 before any geometry is converted, so the place of that group in the list does not matter.
  return mapPoint(rs, coord(g->value.point[0]) * rs.extrusionZ, g->value.point[1]);
}
// The result keeps the sign of the scale, so a mirrored insert gives negative lengths. Values
// beyond 32 bits are held at the limit.
int32_t xLength(const ReadState& rs, double v) { return satd(rs.ctx->xScale * coord(v) * kSub); }
int32_t yLength(const ReadState& rs, double v) { return satd(rs.ctx->yScale * coord(v) * kSub); }
// When tileMode is not 1, dash lengths are also multiplied by the ratio of model width to paper
// width, with 1 added to both. A model from 0 to 99 on paper from 0 to 9 gives 100 / 10 = 10. A
// zero paper width falls back to a ratio of 1.
int32_t lineTypeLength(const ReadState& rs, double v) {
  const ACADinfo* c = rs.ctx;
  if (c->tileMode == 1) return satd(c->xScale * c->ltScale * v * kSub);
  const double paper = c->paperExtMaxX - c->paperExtMinX + 1;
  const double ratio = paper != 0 ? (c->extMaxX - c->extMinX + 1) / paper : 1.0;
  return satd(c->xScale * ratio * c->ltScale * v * kSub);
}

// A text of the file (Windows-1252 unless it is valid UTF-8) as UTF-8.
std::string toUtf8(const std::string& s) { return isValidUtf8(s) ? s : cp1252ToUtf8(s); }

// ---- Layers, colours and line types of entities ----

int findLayer(const ReadState& rs, const char* name) {
  // -1 means that there is no layer table, which the colour and dash rules answer with white and a
  // solid line. With a table, an unknown name falls back to entry 0, so the index can be used
  // unchecked.
  if (rs.layers.empty()) return -1;
  for (size_t i = 0; i < rs.layers.size(); ++i)
    if (same(rs.layers[i].name, name)) return static_cast<int>(i);
  return 0;
}

// The entity's colour by the colour rule (L its layer, I the insert layer).
uint32_t colourRule(const ReadState& rs, int32_t c, int l, int i) {
  if (l < 0) return 0xFFFFFF;
  const DxfLayer& L = rs.layers[static_cast<size_t>(l)];
  const DxfLayer* I = i >= 0 ? &rs.layers[static_cast<size_t>(i)] : nullptr;
  if (c == 0) {
    // Without an insert, or when the insert brought no colour of its own, a by-block colour has
    // nothing to refer to and becomes white.
    if (I == nullptr || rs.insertColour == 0) return 0xFFFFFF;
    if (rs.insertColour == 256) return efl_DxfAciColour(I->colour);
    return efl_DxfAciColour(rs.insertColour);
  }
  if (c == 256 || c == -256) {
    if (I == nullptr) return efl_DxfAciColour(L.colour);
    // Inside an insert an entity on layer "0" takes on the layer of the insert. On any other layer
    // it keeps that layer's colour.
    return efl_DxfAciColour(L.name == "0" ? I->colour : L.colour);
  }
  if (I == nullptr) return efl_DxfAciColour(c);
  return L.name == "0" ? efl_DxfAciColour(L.colour) : efl_DxfAciColour(c);
}

// Answers the low byte of the dash record's style, or 0 for a solid line. A by-layer type is taken
// from the entity's layer, a by-block type from the insert, and from the insert's layer if the
// insert names no type itself. A name that is not in the dash table also gives 0.
uint32_t dashRule(const ReadState& rs, int l, int i) {
  if (l < 0) return 0;
  const DxfLayer& L = rs.layers[static_cast<size_t>(l)];
  const std::string* t = &rs.entityLineType;
  const DxfLayer* from = nullptr;  // the layer whose line type is taken
  if (t->empty() || same(*t, "BYLAYER")) {
    from = &L;
  } else if (same(*t, "BYBLOCK")) {
    if (i < 0) return 0;
    if (same(rs.insertLineType, "BYLAYER") || same(rs.insertLineType, "BYBLOCK"))
      from = &rs.layers[static_cast<size_t>(i)];
    else
      t = &rs.insertLineType;
  }
  if (from != nullptr) {
    if (from->continuous) return 0;
    t = &from->lineType;
  }
  if (t->empty() || same(*t, "CONTINUOUS") || rs.desc == nullptr) return 0;
  const DashRecord* r = EGF_GetDashRecordByName(rs.desc->dashTable, t->c_str());
  return r != nullptr ? static_cast<uint32_t>(r->style) & 0xFFu : 0;
}

// Runs after an element or block group has been stored. A POLYLINE list does not call it, so its
// line type and extrusion still hold for the VERTEX lists and the SEQEND that follow.
void resetEntity(ReadState& rs) {
  rs.entityColour = 256;
  rs.polyColour = 256;
  rs.entityLineType = "BYLAYER";
  rs.extrusionZ = 1.0;
}

// Stores a built element: false (item 1065) when the engine refuses.
bool stored(ReadState& rs, ElementRecord* result) {
  if (result != nullptr) {
    resetEntity(rs);
    return true;
  }
  efl_NoteMissingItem(1065, "");
  return false;
}

Measurement dots(double v) {
  Measurement m{};
  m.unit = 0;
  m.value = v;
  return m;
}

// ---- Header, tables, blocks ----

void computeClip(ReadState& rs) {
  const ACADinfo* c = rs.ctx;
  // The mapped corners may come out in reverse order, which is why the minimum and maximum are
  // taken below. The differences are formed in 64 bits because two 32-bit coordinates can lie
  // further apart than 32 bits hold.
  const MplPoint a = efl_AcadMapPoint(c, c->extMinX, c->extMinY);
  const MplPoint b = efl_AcadMapPoint(c, c->extMaxX, c->extMaxY);
  // A margin of a tenth on both sides: extents 1000 units wide give a clip from -100 to 1100.
  const int64_t dx = std::llabs(static_cast<int64_t>(b.x) - a.x) / 10;
  const int64_t dy = std::llabs(static_cast<int64_t>(b.y) - a.y) / 10;
  rs.clip.x0 = mpl_Int64ToInt32Sat(std::min<int64_t>(a.x, b.x) - dx);
  rs.clip.x1 = mpl_Int64ToInt32Sat(std::max<int64_t>(a.x, b.x) + dx);
  rs.clip.y0 = mpl_Int64ToInt32Sat(std::min<int64_t>(a.y, b.y) - dy);
  rs.clip.y1 = mpl_Int64ToInt32Sat(std::max<int64_t>(a.y, b.y) + dy);
  rs.clipSet = true;
}

// Variables are handled one by one as they arrive, so their order counts: the limits can replace
// the extents only after an extent variable has been seen.
void headerVariable(ReadState& rs, const DxfGroup* list) {
  const char* name = textOf(list);
  const DxfGroup* p = findGroup(list, 10);
  ACADinfo* c = rs.ctx;
  auto grow = [&rs](double x, double y) {
    rs.extentMax = std::max({rs.extentMax, std::fabs(x), std::fabs(y)});
  };
  if (is(name, "$TILEMODE")) {
    if (const DxfGroup* g = findGroup(list, 70)) c->tileMode = g->value.integer;
  } else if (is(name, "$LTSCALE")) {
    if (const DxfGroup* g = findGroup(list, 40)) c->ltScale = g->value.real;
  } else if (is(name, "$FILLMODE")) {
    if (const DxfGroup* g = findGroup(list, 70)) rs.fillMode = g->value.integer != 0;
  } else if (is(name, "$EXTMIN") || is(name, "$EXTMAX")) {
    if (p != nullptr && rs.ownContext) {
      const double x = coord(p->value.point[0]), y = coord(p->value.point[1]);
      // Tells MIN from MAX by the letters after "$EXT": 'M' and 'I' at positions 4 and 5. The
      // names starting with "$PEXT" are one letter longer and are tested at 5 and 6.
      if (name[4] == 'M' && name[5] == 'I') {
        c->extMinX = x;
        c->extMinY = y;
      } else {
        c->extMaxX = x;
        c->extMaxY = y;
      }
      rs.extentsSeen = true;
      grow(x, y);
      // Repeated after each of the two corners; the result that counts is the one made when both
      // are known. Table and block data are mapped with it, so the header has to come first.
      efl_CalcImportTransform(rs.layer, c, EFC_DXF);
    }
    computeClip(rs);
  } else if (is(name, "$LIMMIN") || is(name, "$LIMMAX")) {
    // Extents this large, say a corner at 1e20, would shrink the drawing to nothing on the page,
    // so the limits are used instead. grow is not called here, so extentMax stays large and both
    // limit variables are taken.
    if (p != nullptr && rs.ownContext && rs.extentsSeen && rs.extentMax > 1000000) {
      const double x = coord(p->value.point[0]), y = coord(p->value.point[1]);
      if (name[4] == 'M' && name[5] == 'I') {
        c->extMinX = x;
        c->extMinY = y;
      } else {
        c->extMaxX = x;
        c->extMaxY = y;
      }
      efl_CalcImportTransform(rs.layer, c, EFC_DXF);
    }
    computeClip(rs);
  } else if (is(name, "$PEXTMIN") || is(name, "$PEXTMAX")) {
    if (p != nullptr && rs.ownContext) {
      const double x = coord(p->value.point[0]), y = coord(p->value.point[1]);
      if (name[5] == 'M' && name[6] == 'I') {
        c->paperExtMinX = x;
        c->paperExtMinY = y;
      } else {
        c->paperExtMaxX = x;
        c->paperExtMaxY = y;
      }
    }
  }
}

void tableHeader(ReadState& rs, const DxfGroup* list) {
  const char* table = textOf(findGroup(list, 2));
  const DxfGroup* n = findGroup(list, 70);
  if (is(table, "LAYER")) {
    // A second LAYER table replaces the first. Indexes found earlier must therefore not be kept
    // across table headers.
    rs.layers.clear();
    // The announced number of entries is the most layerEntry accepts. A missing or negative number
    // gives 0, and the entries are then counted as missing items.
    rs.layerCapacity = n != nullptr ? std::max<int32_t>(n->value.integer, 0) : 0;
  }
}

void layerEntry(ReadState& rs, const DxfGroup* list) {
  if (rs.layerCapacity < 0 || static_cast<int64_t>(rs.layers.size()) >= rs.layerCapacity) {
    efl_NoteMissingItem(1071, "LAYER");
    return;
  }
  DxfLayer l;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 2: l.name = textOf(g); break;
      case 62: l.colour = g->value.integer; break;
      case 6: l.lineType = textOf(g); break;
      // Either of the two lowest flag bits hides the layer, and convertEntity then skips what lies
      // on it.
      case 70: l.hidden = (g->value.integer & 3) != 0; break;
      default: break;
    }
  }
  // Worked out after the loop, when the line type is known wherever it stood in the list. It
  // spares dashRule a name comparison for each entity.
  l.continuous = l.lineType.empty() || same(l.lineType, "CONTINUOUS");
  rs.layers.push_back(std::move(l));
}

void lineTypeEntry(ReadState& rs, const DxfGroup* list) {
  const char* name = textOf(findGroup(list, 2));
  if (same(name, "BYLAYER") || same(name, "BYBLOCK") || rs.desc == nullptr) return;
  DashRecord* r = EGF_GetDashRecordByName(rs.desc->dashTable, name);
  // The name already belongs to a record with a style other than 0, 1 or 2. Its pattern is about
  // to be replaced by the file's, so that is noted.
  if (r != nullptr && r->style != 0 && r->style != 1 && r->style != 2) efl_NoteMissingItem(1075, name);
  if (r == nullptr) {
    r = EGF_CreateDashRecord();
    if (r == nullptr) return;
    // An empty table gets this record as its head with style 0; otherwise the record is appended
    // to the chain.
    if (rs.desc->dashTable == nullptr) {
      r->style = 0;
      rs.desc->dashTable = r;
    } else {
      EGF_AppendDashRecord(rs.desc->dashTable, r);
    }
  }
  std::snprintf(r->name, sizeof r->name, "%s", name);
  // Starting again from zero makes a redefined line type replace the old pattern instead of
  // extending it. At most 40 lengths are kept.
  r->count = 0;
  r->flags |= 1;
  for (const DxfGroup* g = list; g != nullptr; g = g->next)
    if (g->code == 49 && r->count < 40) r->lengths[r->count++] = lineTypeLength(rs, g->value.real);
}

void viewportEntry(ReadState& rs, const DxfGroup* list) {
  // Just the first VPORT entry is taken; later ones must not overwrite its values in the context.
  if (rs.vportSeen) return;
  rs.vportSeen = true;
  ACADinfo* c = rs.ctx;
  auto pt2 = [](double* to, const DxfGroup* g) {
    to[0] = coord(g->value.point[0]);
    to[1] = coord(g->value.point[1]);
  };
  auto pt3 = [](double* to, const DxfGroup* g) {
    for (int i = 0; i < 3; ++i) to[i] = coord(g->value.point[i]);
  };
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 10: pt2(c->vpLowerLeft, g); break;
      case 11: pt2(c->vpUpperRight, g); break;
      case 12: pt2(c->vpCenter, g); break;
      case 13: pt2(c->vpSnapBase, g); break;
      case 14: pt2(c->vpSnapSpacing, g); break;
      case 15: pt2(c->vpGridSpacing, g); break;
      case 16: pt3(c->vpViewDirection, g); break;
      case 17: pt3(c->vpViewTarget, g); break;
      case 40: c->vpViewHeight = g->value.real; break;
      case 41: c->vpAspect = g->value.real; break;
      case 42: c->vpLensLength = g->value.real; break;
      case 43: c->vpFrontClip = g->value.real; break;
      case 44: c->vpBackClip = g->value.real; break;
      case 50: c->vpSnapAngle = g->value.real; break;
      case 51: c->vpTwistAngle = g->value.real; break;
      case 68: c->vpStatus = g->value.integer; break;
      case 69: c->vpId = g->value.integer; break;
      case 70: c->vpFlags = g->value.integer; break;
      case 71: c->vpViewMode = g->value.integer; break;
      case 72: c->vpCircleZoom = g->value.integer; break;
      case 73: c->vpFastZoom = g->value.integer; break;
      case 74: c->vpUcsIcon = g->value.integer; break;
      case 75: c->vpSnapOn = g->value.integer; break;
      case 76: c->vpGridOn = g->value.integer; break;
      case 77: c->vpSnapStyle = g->value.integer; break;
      case 78: c->vpSnapIsoPair = g->value.integer; break;
      default: break;
    }
  }
}

// The first block of a name wins, so a later definition with the same name is not reached by
// inserts.
DxfBlock* findBlock(ReadState& rs, const char* name) {
  for (auto& b : rs.blocks)
    if (same(b->name, name)) return b.get();
  return nullptr;
}

// The block collector: true when the list was taken into a block.
bool collectBlock(ReadState& rs, DxfGroup* list) {
  const char* name = nameOf(list);
  if (rs.defining == nullptr) {
    if (!is(name, "BLOCK")) return false;
    auto b = std::make_unique<DxfBlock>();
    for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
      if (g->code == 2) b->name = textOf(g);
      if (g->code == 10) {
        b->baseX = coord(g->value.point[0]);
        b->baseY = coord(g->value.point[1]);
      }
      if (g->code == 70 && (g->value.integer & 16) != 0 && (g->value.integer & 32) == 0) b->xref = true;
    }
    b->base = mapPoint(rs, b->baseX, b->baseY);
    if (b->xref) efl_NoteMissingItem(1076, b->name.c_str());
    // The plain pointer has to be taken before the unique_ptr is moved into the vector. It stays
    // good because the block itself does not move.
    rs.defining = b.get();
    rs.blocks.push_back(std::move(b));
    return false;
  }
  if (is(name, "ENDBLK")) {
    rs.defining = nullptr;
    return false;
  }
  // Ownership passes to the block here, and the answer true keeps the caller from releasing the
  // list. BLOCK and ENDBLK lists are answered with false and released, since their values have
  // been copied.
  rs.defining->lists.push_back(list);
  return true;
}

// ---- Entities ----

void convertEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int insertLayer);

// Expands a block into a new group under parent, moved by (insertion -
// base) and rotated, or by the given move (dimensions).
void expandBlock(ReadState& rs, DxfBlock* b, GroupElement* parent, int insertLayer, MplPoint move, bool rotate,
                 bool clipTest) {
  // Stops cycles, nesting beyond 32 levels and runaway growth. insertEntity tests the same before
  // it touches the block, but dimensions and waiting inserts depend on the test here.
  if (b->expanding || rs.depth >= kMaxInsertDepth || rs.expandBudget <= 0) {
    efl_NoteMissingItem(1068, b->name.c_str());
    return;
  }
  auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (group == nullptr) {
    efl_NoteMissingItem(1065, "");
    return;
  }
  EEL_SetGroupFlags(group, 15);
  const MplPoint savedBase = b->base;
  const double sx = rs.ctx->xScale, sy = rs.ctx->yScale;
  const int32_t savedInsertColour = rs.insertColour;
  const std::string savedInsertLineType = rs.insertLineType;
  const PendingInsert outerPending = rs.pending;
  // An insert waiting outside this block must not be run by a SEQEND inside it, so the field is
  // emptied now and put back at the end.
  rs.pending = {};
  // Scales multiply through nested inserts: an insert of 3 inside an insert of 2 draws at 6 times
  // the size. The saved values are restored below, not divided back, so a factor of zero does no
  // harm.
  rs.ctx->xScale *= b->sx;
  rs.ctx->yScale *= b->sy;
  // The contents are mapped at the new scale, so the base has to be mapped at that scale as well.
  // Otherwise the move below would not bring it onto the insertion point.
  b->base = mapPoint(rs, b->baseX, b->baseY);
  const MplPoint base = b->base;
  // Copied before the contents are converted: a dimension inside that names this same block writes
  // to its rotation before it is refused.
  const MplPoint insertion = b->insertion;
  const int32_t rotation = b->rotation;
  b->expanding = true;
  ++rs.depth;
  for (const DxfGroup* l : b->lists) {
    // The budget is shared by the whole file and charged per list. Once it falls below zero the
    // loop ends here, and later expansions are refused at the top.
    if (--rs.expandBudget < 0) break;
    convertEntity(rs, group, l, insertLayer);
  }
  // An insert with attributes whose SEQEND did not come before the block ended. It has to be
  // expanded now, while its parent group exists and the scales of this block are still in force.
  if (rs.pending.block != nullptr) {
    const PendingInsert p = rs.pending;
    rs.pending = {};
    expandBlock(rs, p.block, p.parent, p.insertLayer, {}, true, false);
  }
  --rs.depth;
  b->expanding = false;
  rs.ctx->xScale = sx;
  rs.ctx->yScale = sy;
  rs.pending = outerPending;
  rs.insertColour = savedInsertColour;
  rs.insertLineType = savedInsertLineType;
  b->base = savedBase;
  // Nothing was drawn, for instance because the layers are hidden. The empty group is destroyed
  // instead of being left in the tree.
  if (group->firstChild == nullptr) {
    EEL_DestroyObject(&group->hdr);
    return;
  }
  if (rotate) {
    // First the base is moved onto the insertion point, then the group is turned about that point,
    // so the order matters. A base at (4096, 0) and an insertion at (40960, 8192) give a move of
    // (36864, 8192). The subtraction is done in double so that it cannot overflow.
    EEL_MoveObject(rs.view, &group->hdr, satd(static_cast<double>(insertion.x) - base.x),
                   satd(static_cast<double>(insertion.y) - base.y));
    EEL_RotateObject(rs.view, &group->hdr, &insertion, rotation, 1);
  } else {
    EEL_MoveObject(rs.view, &group->hdr, move.x, move.y);
  }
  Mer mer{};
  EEL_InitMer(&mer);
  EEL_GetObjectMer(&group->hdr, &mer, rs.map);
  // Clipping applies to groups placed directly under the master group. A group that is not wholly
  // inside the clip rectangle is dropped, even when part of it would show.
  const bool root = parent != nullptr && (parent->groupFlags & GRF_MSTR) != 0;
  if (clipTest && root && rs.prefs != nullptr && rs.prefs->dxfInputClipping != 0 && rs.clipSet &&
      !(mer.xmin >= rs.clip.x0 && mer.xmax <= rs.clip.x1 && mer.ymin >= rs.clip.y0 && mer.ymax <= rs.clip.y1)) {
    efl_NoteMissingItem(1073, b->name.c_str());
    EEL_DestroyObject(&group->hdr);
    return;
  }
  EEL_AppendObject(parent, &group->hdr);
  EEL_ExpandMer(&parent->mer, &mer);
  resetEntity(rs);
}

void runPending(ReadState& rs) {
  if (rs.pending.block == nullptr) return;
  const PendingInsert p = rs.pending;
  // Emptied before the call, because expandBlock saves and restores this field; left set, the
  // insert would come back afterwards and be drawn a second time.
  rs.pending = {};
  expandBlock(rs, p.block, p.parent, p.insertLayer, {}, true, true);
}

void insertEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int entityLayer) {
  const char* name = textOf(findGroup(list, 2));
  DxfBlock* b = findBlock(rs, name);
  if (b == nullptr) {
    efl_NoteMissingItem(1068, name);
    return;
  }
  // Has to come before the block's placement is written, since an outer expansion of the same
  // block may still be running.
  if (b->expanding || rs.depth >= kMaxInsertDepth || rs.expandBudget <= 0) {
    efl_NoteMissingItem(1068, name);
    return;
  }
  double sx = 1, sy = 1, rot = 0;
  bool attributes = false;
  MplPoint at = mapPoint(rs, 0, 0);
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 10: at = mapPoint(rs, g->value.point[0], g->value.point[1]); break;
      case 41: sx = g->value.real; break;
      case 42: sy = g->value.real; break;
      case 50: rot = g->value.real; break;
      case 66: attributes = g->value.integer != 0; break;
      default: break;
    }
  }
  if (!std::isfinite(sx)) sx = 1;
  if (!std::isfinite(sy)) sy = 1;
  b->sx = sx;
  b->sy = sy;
  b->insertion = at;
  // In tenths of a degree, so 45 becomes 450.
  b->rotation = satd(rot * 10.0);
  // A by-block colour leaves the value of the enclosing insert in place, so a nested insert passes
  // the outer colour on to its contents.
  if (rs.entityColour != 0) rs.insertColour = rs.entityColour;
  rs.insertLineType = rs.entityLineType;
  // With attributes the block waits until SEQEND, so the ATTRIB texts that follow are converted
  // first under the same parent.
  if (attributes) {
    runPending(rs);  // one waiting already: it is complete now
    rs.pending = {b, parent, entityLayer, true};
    return;
  }
  expandBlock(rs, b, parent, entityLayer, {}, true, true);
}

// A dimension is drawn from the block that holds its picture, without scale or rotation. Its
// colour acts as the insert colour just for this call and is restored at the end.
void dimensionEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int entityLayer) {
  const char* name = textOf(findGroup(list, 2));
  DxfBlock* b = findBlock(rs, name);
  if (b == nullptr) {
    efl_NoteMissingItem(1068, name);
    return;
  }
  const int32_t saved = rs.insertColour;
  if (rs.entityColour != 0) rs.insertColour = rs.entityColour;
  MplPoint move{};
  // The move is a distance and not a point, so it is scaled directly with y negated. Group 12 at
  // (2, 3) with both scales 1 gives (8192, -12288); without the group the move is zero.
  if (const DxfGroup* g = findGroup(list, 12))
    move = {satd(rs.ctx->xScale * coord(g->value.point[0]) * kSub),
            -satd(rs.ctx->yScale * coord(g->value.point[1]) * kSub)};
  // Cleared because an earlier insert of the same block may have left its own factors here.
  b->sx = b->sy = 1;
  b->rotation = 0;
  expandBlock(rs, b, parent, entityLayer, move, false, false);
  rs.insertColour = saved;
}

void lineEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int l, int i, bool point) {
  LineElement e{};
  e.hdr.type = ELT_LINE;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    if (g->code == 10) e.start = geoPoint(rs, g);
    if (g->code == 11 && !point) e.end = geoPoint(rs, g);
  }
  // A point is drawn as a line of one dot's width that ends where it starts.
  if (point) e.end = e.start;
  e.width = dots(1.0);
  e.colour = colourRule(rs, rs.entityColour, l, i);
  e.style = point ? static_cast<uint32_t>(EGF_XlatLSTYLEtoGUI(0)) : (0x800u | dashRule(rs, l, i));
  EGF_CalcLineMer(&e.hdr, rs.map);
  stored(rs, EEL_PutLine(parent, &e, nullptr));
}

void circleEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int l, int i) {
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  double r = 0;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    if (g->code == 10) e.centre = geoPoint(rs, g);
    if (g->code == 40) r = g->value.real;
  }
  // The ellipse is given by its centre and one corner, found after the loop because radius and
  // centre may come in either order. A radius of 2 at scale 10 adds 81920; the sum is made in 64
  // bits and then held to the 32-bit range.
  e.corner = {mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.x) + xLength(rs, r)),
              mpl_Int64ToInt32Sat(static_cast<int64_t>(e.centre.y) + yLength(rs, r))};
  e.width = dots(1.0);
  e.lineColour = e.fillColour = colourRule(rs, rs.entityColour, l, i);
  e.style = dashRule(rs, l, i);
  EGF_CalcEllipseMer(&e.hdr, rs.map);
  stored(rs, EEL_PutEllipse(parent, &e, nullptr));
}

void arcEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int l, int i) {
  ArcElement e{};
  e.hdr.type = ELT_ARC;
  double r = 0, a0 = 0, a1 = 0;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    if (g->code == 10) e.centre = geoPoint(rs, g);
    if (g->code == 40) r = g->value.real;
    if (g->code == 50) a0 = g->value.real;
    if (g->code == 51) a1 = g->value.real;
  }
  // Angles are kept in millionths of a degree: 90 becomes 90000000, and a full turn still fits in
  // 32 bits.
  int32_t s = satd(a0 * 1000000.0), t = satd(a1 * 1000000.0);
  // Angles that differ in the file but meet in millionths, such as 10 and 10.0000001, are too
  // short an arc to keep. Stored, it would look the same as an arc whose two angles were given as
  // equal.
  if (a0 != a1 && s == t) return;
  const bool mirrorX = rs.ctx->xScale < 0, mirrorY = rs.ctx->yScale < 0;
  s = efl_NormalizeAngle(s, mirrorY, mirrorX);
  t = efl_NormalizeAngle(t, mirrorY, mirrorX);
  // Mirroring one axis reverses the direction of the arc, so start and end change places.
  // Mirroring both is a half turn, and the two swaps cancel out.
  if (mirrorX) std::swap(s, t);
  if (mirrorY) std::swap(s, t);
  e.rx = xLength(rs, r);
  e.ry = yLength(rs, r);
  e.startAngle = s;
  e.endAngle = t;
  e.width = dots(1.0);
  e.colour = colourRule(rs, rs.entityColour, l, i);
  e.style = 0x800u | dashRule(rs, l, i);
  EGF_CalcArcMer(&e.hdr, rs.map);
  stored(rs, EEL_PutArc(parent, &e, nullptr));
}

// SOLID, TRACE and 3DFACE: four corners in the order given.
void faceEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int l, int i, const int order[4],
                bool filled) {
  MplPoint corners[4]{};
  // Codes 10 to 13 are the four corners, so the code less 10 is the index. A corner that is not
  // given stays at (0, 0) on the page.
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next)
    if (g->code >= 10 && g->code <= 13) corners[g->code - 10] = geoPoint(rs, g);
  MplPoint pts[4];
  for (int k = 0; k < 4; ++k) pts[k] = corners[order[k]];
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = pts;
  e.count = 4;
  e.width = dots(1.0);
  e.lineColour = e.fillColour = colourRule(rs, rs.entityColour, l, i);
  // An outline face joins its last corner to the first; a filled one is its
  // area (and is written back as the one SOLID it was read from).
  e.style = dashRule(rs, l, i) | (filled ? 0x100u : ELS_CLOSED);
  EGF_CalcPolygonMer(&e.hdr, rs.map);
  stored(rs, EEL_PutPolygon(parent, &e, nullptr));
}

void checkFont(ReadState& rs, const char* face) {
  // insert answers false for a face seen before, so each face is looked up once per read.
  if (!rs.fontsChecked.insert(face).second) return;
  if (CFG_GlobalFontXlat(face, nullptr, nullptr, nullptr, nullptr) != 0) return;
  FontDesc d{};
  std::snprintf(d.primary.name, sizeof d.primary.name, "%s", face);
  d.primary.weight = 400;
  // The font is not kept: it is created and destroyed at once, when the font translation has no
  // entry for the face.
  if (FontObject* f = FNT_FontCreate(&d)) FNT_FontDestroy(f);
}

void textEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int l, int i, bool attrib) {
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", rs.defaultFont.c_str());
  e.attr.justification = 24;
  // An AutoCAD text, as the drawing reader's: its height is the height of
  // its capitals and its width factor a plain factor of the font's widths.
  e.attr.fontKind = 5;
  std::string text;
  double height = 0, widthFactor = 1, rotation = 0, oblique = 0;
  bool invisible = false;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 1: text = textOf(g); break;
      case 7: std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", textOf(g)); break;
      case 10: e.position = geoPoint(rs, g); break;
      case 11:
        if (e.attr.justification != 0) e.position = geoPoint(rs, g);
        break;
      case 40: height = g->value.real; break;
      case 41: widthFactor = g->value.real; break;
      case 50: rotation = g->value.real; break;
      case 51: oblique = g->value.real; break;
      case 72: {
        const int32_t v = g->value.integer;
        // Replaces the horizontal part and leaves bits 8 and 16 to the vertical groups. From the
        // starting value 24, group 72 = 1 gives 25, and group 73 = 2 then gives 17; the other
        // order ends at 17 too.
        e.attr.justification = (e.attr.justification & ~0x67u) | static_cast<uint32_t>(v >= 0 && v <= 5 ? v : 0);
        break;
      }
      case 73:
      case 74: {
        static constexpr uint32_t kVertical[4] = {24, 8, 16, 0};
        const int32_t v = g->value.integer;
        e.attr.justification = (e.attr.justification & ~0x78u) | (v >= 0 && v <= 3 ? kVertical[v] : 24u);
        break;
      }
      case 70:
        // The lowest flag bit hides an attribute. On a plain TEXT group 70 is passed over.
        if (attrib && (g->value.integer & 1) != 0) invisible = true;
        break;
      default: break;
    }
  }
  // efl_AcadTextCodes gets a writable copy, and its answer is added to the typeface flags. The
  // test for drawable text and the conversion to UTF-8 below read that same buffer, so they have
  // to come after it.
  std::vector<char> work(text.begin(), text.end());
  work.push_back('\0');
  e.attr.typeface |= efl_AcadTextCodes(work.data());
  if (invisible || efl_HasAlnumText(work.data()) == 0) return;
  checkFont(rs, e.attr.faceName);
  const std::string utf8 = toUtf8(work.data());
  double w = height * widthFactor, h = height;
  const ACADinfo* c = rs.ctx;
  const double r = std::isfinite(rotation) ? rotation : 0;
  // Whole degrees within one turn, so 450 counts as 90 and 90.5 as 90. fmod keeps the sign, which
  // does not disturb the tests for multiples of 180 and 90.
  const auto whole = static_cast<int64_t>(std::fmod(std::trunc(r), 360.0));
  if (whole % 180 == 0) {
    w *= c->xScale;
    h *= c->yScale;
  } else if (whole % 90 == 0) {
    // At a quarter turn the text's width runs along y and its height along x, so the scales change
    // places.
    w *= c->yScale;
    h *= c->xScale;
  } else {
    const double rad = r * kDegToRad;
    const double ww = w, hh = h;
    // At other angles each size is split into its x and y parts, which are scaled apart and joined
    // again. A width of 1 at 45 degrees with xScale 2 and yScale 1 gives the root of 0.5 + 2,
    // about 1.58.
    w = std::sqrt(std::pow(c->yScale * ww * std::sin(rad), 2) + std::pow(c->xScale * ww * std::cos(rad), 2));
    h = std::sqrt(std::pow(c->xScale * hh * std::sin(rad), 2) + std::pow(c->yScale * hh * std::cos(rad), 2));
  }
  // Kept whole: a height truncated to whole element units would not come back
  // as it was (a text 2.5 units high at one unit a dot would be written 2).
  e.attr.height = dots(std::fabs(std::isfinite(h) ? h : 0));
  e.attr.width = dots(std::fabs(std::isfinite(w) ? w : 0));
  e.attr.rotation = satd(r * 10.0);
  e.attr.extraAngle = satd(oblique * 10.0);
  e.attr.colour = colourRule(rs, rs.entityColour, l, i);
  if (oblique > 5.0) e.attr.typeface |= 128;
  // The element points into the local string, which therefore has to live until EEL_PutText has
  // returned.
  e.text = const_cast<char*>(utf8.c_str());
  EGF_CalcTextMer(&e.hdr, rs.map);
  stored(rs, EEL_PutText(parent, &e, nullptr));
}

// ---- Polylines ----

void clearPoly(ReadState& rs) {
  // The outline has to be freed before the struct is overwritten, as the struct holds the pointer
  // to it.
  if (rs.poly.outline != nullptr) RMM_Free(rs.poly.outline);
  rs.poly = AcadPolyState{};
}

// The room for a polyline's vertices: one per thread, made when its first
// polyline starts and kept for the reads that follow (a read writes each
// vertex before it uses it, as it does from one polyline to the next).
MplPoint* vertexRoom() {
  thread_local std::vector<MplPoint> room;
  if (room.empty()) room.assign(kVertexRoom, MplPoint{});
  return room.data();
}

void polylineStart(ReadState& rs, const DxfGroup* list) {
  rs.vertices = vertexRoom();
  // Also drops what is left of a polyline that did not reach its SEQEND.
  clearPoly(rs);
  rs.polyColour = rs.entityColour;
  rs.inPolyline = true;
  rs.closed = false;
  rs.vertexCount = 0;
  rs.warned = false;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    if (g->code == 40) rs.poly.defaultStartWidth = xLength(rs, g->value.real);
    if (g->code == 41) rs.poly.defaultEndWidth = xLength(rs, g->value.real);
    if (g->code == 70) rs.closed = (g->value.integer & 1) != 0;
  }
  rs.poly.startWidth = rs.poly.defaultStartWidth;
  rs.poly.endWidth = rs.poly.defaultEndWidth;
  // Different widths at the two ends mean a tapered line, which a single line width cannot show,
  // so the outline is started before the first vertex.
  if (rs.poly.defaultStartWidth != rs.poly.defaultEndWidth)
    efl_WidePolylineOutline(rs.vertices, &rs.poly, 0);
}

// Widths and bulge given with a vertex belong to the segment that starts there. The segment ending
// at this vertex uses the values kept from the previous one: with A, B and C and a bulge on A, the
// arc is made when B is read.
void vertexEntity(ReadState& rs, const DxfGroup* list) {
  AcadPolyState& p = rs.poly;
  p.nextStartWidth = p.defaultStartWidth;
  p.nextEndWidth = p.defaultEndWidth;
  p.nextBulge = 0;
  const DxfGroup* at = nullptr;
  bool frame = false;
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 10: at = g; break;
      case 40: p.nextStartWidth = xLength(rs, g->value.real); break;
      case 41: p.nextEndWidth = xLength(rs, g->value.real); break;
      case 42: p.nextBulge = std::isfinite(g->value.real) ? g->value.real : 0; break;
      case 70: frame = (g->value.integer & 16) != 0; break;
      default: break;
    }
  }
  // Vertices with flag bit 16 are control points of a curve's frame and not points on the line, so
  // they change neither the buffer nor the widths carried on.
  if (frame) return;
  if (rs.vertexCount >= kMaxVertices) {
    // Noted once per polyline, however many vertices are left out.
    if (!rs.warned) efl_NoteMissingItem(1074, "");
    rs.warned = true;
    return;
  }
  rs.vertices[rs.vertexCount] = at != nullptr ? geoPoint(rs, at) : mapPoint(rs, 0, 0);
  // While no outline is on, the two default widths are the same, so one comparison value serves
  // for both ends. The first vertex that departs from it starts the outline, and this has to
  // happen before the count is raised.
  if (p.outlineOn == 0 && (p.nextStartWidth != p.defaultStartWidth || p.nextEndWidth != p.defaultStartWidth))
    efl_WidePolylineOutline(rs.vertices, &p, rs.vertexCount);
  ++rs.vertexCount;
  if (p.bulge != 0) {
    // The count is passed by address, so the arc can change how many points the buffer holds;
    // later code must read it again and not assume one point per vertex.
    efl_BulgeArc(&rs.vertexCount, rs.vertices, &p);
  } else if (p.outlineOn != 0) {
    efl_TaperSegmentOutline(rs.vertices, &p, rs.vertexCount);
  }
  // Hands this vertex's values to the next segment. It has to come after the segment ending here
  // has been built.
  p.startWidth = p.nextStartWidth;
  p.endWidth = p.nextEndWidth;
  p.bulge = p.nextBulge;
}

bool emitPolygon(ReadState& rs, GroupElement* parent, const MplPoint* pts, int32_t count, double width, bool filled,
                 int l, int i) {
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = const_cast<MplPoint*>(pts);
  e.count = static_cast<uint32_t>(count);
  e.width = dots(width);
  e.lineColour = e.fillColour = colourRule(rs, rs.polyColour, l, i);
  // A closed polyline is a closed figure: the last vertex joins the first.
  // A filled outline is its area (and is written back as it was read).
  e.style = dashRule(rs, l, i) | (filled ? 0x100u : ELS_CLOSED);
  EGF_CalcPolygonMer(&e.hdr, rs.map);
  return stored(rs, EEL_PutPolygon(parent, &e, nullptr));
}

void emitPolylines(ReadState& rs, GroupElement* parent, const MplPoint* pts, int32_t count, double width, int l,
                   int i) {
  const uint32_t colour = colourRule(rs, rs.polyColour, l, i);
  const uint32_t style = dashRule(rs, l, i);
  // Pieces share their border point so that the line has no gap. 8000 points give 0 to 3999, 3999
  // to 7998, and 7998 to 7999; fewer than two points give nothing.
  for (int32_t from = 0; from + 1 < count; from += kChunk - 1) {
    const int32_t n = std::min(kChunk, count - from);
    PolylineElement e{};
    e.hdr.type = ELT_POLYLINE;
    e.points = const_cast<MplPoint*>(pts + from);
    e.count = static_cast<uint32_t>(n);
    e.width = dots(width);
    e.colour = colour;
    e.style = style;
    EGF_CalcPolylineMer(&e.hdr, rs.map);
    if (EEL_PutPolyline(parent, &e, nullptr) == nullptr) {
      efl_NoteMissingItem(1065, "");
      return;
    }
  }
  resetEntity(rs);
}

void polylineEnd(ReadState& rs, GroupElement* parent, int l, int i) {
  AcadPolyState& p = rs.poly;
  // The width in whole dots: 20480 / 4096 gives 5. A polyline without a width is drawn one dot
  // wide.
  const double lineWidth = p.defaultStartWidth != 0 ? std::trunc(p.defaultStartWidth / kSub) : 1.0;
  bool done = false;
  if (rs.closed && rs.vertexCount < kChunk) {
    // The last vertex's bulge bends the closing segment, so the first point is appended again to
    // give the arc an end. The limit tested above leaves room for it.
    if (p.bulge != 0 && rs.vertexCount >= 1) {
      rs.vertices[rs.vertexCount] = rs.vertices[0];
      ++rs.vertexCount;
      efl_BulgeArc(&rs.vertexCount, rs.vertices, &p);
    }
    if (rs.vertexCount >= 2) emitPolygon(rs, parent, rs.vertices, rs.vertexCount, lineWidth, false, l, i);
    done = true;
  } else if (rs.closed) {
    // Too many points for one polygon: this is noted, and the line then goes through the open path
    // below.
    efl_NoteMissingItem(1074, "");
  }
  if (!done) {
    const int32_t w = p.defaultStartWidth;
    if (p.outlineOn == 0 && rs.vertexCount >= 2 && w != 0) {
      const MplPoint* v = rs.vertices;
      const int32_t n = rs.vertexCount;
      // True when both extents of a segment are under half the line width, for example under 10240
      // at a width of 20480. If the first or last segment is that short, the line is drawn as an
      // outline.
      auto shortSeg = [w](const MplPoint& a, const MplPoint& b) {
        const int64_t half = w / 2;
        return std::llabs(static_cast<int64_t>(b.x) - a.x) < std::llabs(half) &&
               std::llabs(static_cast<int64_t>(b.y) - a.y) < std::llabs(half);
      };
      if (shortSeg(v[0], v[1]) || shortSeg(v[n - 2], v[n - 1])) efl_WidePolylineOutline(v, &p, n);
    }
    if (p.outlineOn != 0 && p.outline != nullptr) {
      int32_t n = 0;
      // The outline is filled from both ends of its slots: the front run goes up to outlineFront,
      // the back run starts after outlineBack. Copied one after the other they form one ring. The
      // vertices are no longer needed, so their buffer is used again.
      for (int32_t k = 0; k < p.outlineFront && n < kVertexRoom; ++k) rs.vertices[n++] = p.outline[k];
      for (int32_t k = p.outlineBack + 1; k < ACAD_OUTLINE_SLOTS && n < kVertexRoom; ++k)
        rs.vertices[n++] = p.outline[k];
      RMM_Free(p.outline);
      // Cleared so that clearPoly at the end does not free it a second time.
      p.outline = nullptr;
      if (n <= kChunk) {
        if (n >= 2) emitPolygon(rs, parent, rs.vertices, n, 0.0, true, l, i);
      } else {
        efl_NoteMissingItem(1074, "");
        emitPolylines(rs, parent, rs.vertices, n, 0.0, l, i);
      }
    } else {
      emitPolylines(rs, parent, rs.vertices, rs.vertexCount, lineWidth, l, i);
    }
  }
  rs.inPolyline = false;
  clearPoly(rs);
  resetEntity(rs);
}

// An entity of a kind the reader does not convert (the LWPOLYLINE, ELLIPSE,
// SPLINE, MTEXT or HATCH of release 13 and later drawings) is counted by
// its name, so that the user learns what is not shown. Attribute
// definitions are no drawing of their own.
void noteUnconverted(ReadState& rs, const char* name) {
  const size_t n = std::strlen(name);
  // Names that are too long or hold other characters than capitals, digits and underscores are
  // counted together under "...", as are new names once 32 are known. A name already in the set
  // keeps its own count.
  bool plain = n <= kLongestKindName;
  for (size_t k = 0; plain && k < n; ++k)
    plain = (name[k] >= 'A' && name[k] <= 'Z') || (name[k] >= '0' && name[k] <= '9') || name[k] == '_';
  if (plain && (rs.unknownKinds.count(name) != 0 || rs.unknownKinds.size() < kNamedKinds)) {
    rs.unknownKinds.insert(name);
    efl_NoteMissingItem(1069, name);
  } else {
    efl_NoteMissingItem(1069, kOtherKinds);
  }
}

void convertEntity(ReadState& rs, GroupElement* parent, const DxfGroup* list, int insertLayer) {
  if (list == nullptr || list->code != 0) return;
  int l = -1;
  // The common groups are gathered before the entity is built, because layer, colour and extrusion
  // may stand after the coordinates they affect.
  for (const DxfGroup* g = list->next; g != nullptr; g = g->next) {
    switch (g->code) {
      case 6: rs.entityLineType = textOf(g); break;
      case 8:
        l = findLayer(rs, textOf(g));
        if (l >= 0) {
          const DxfLayer& layer = rs.layers[static_cast<size_t>(l)];
          // Entities on a hidden layer, or on one that is off, are skipped. Layer "0" is drawn
          // even with a negative colour, and efl_DxfAciColour drops the sign.
          if (layer.hidden || (layer.colour < 0 && layer.name != "0")) return;
        }
        break;
      case 62: rs.entityColour = g->value.integer; break;
      case 67:
        // Group 67 with value 1 marks paper space, which is not drawn.
        if (g->value.integer == 1) return;
        break;
      case 210:
        if (g->value.point[2] != DXF_UNSET) rs.extrusionZ = g->value.point[2];
        break;
      default: break;
    }
  }
  const char* name = textOf(list);
  // SOLID and TRACE give their corners in a zigzag. (0,0), (1,0), (0,1), (1,1) is reordered to
  // (0,0), (1,0), (1,1), (0,1); taken as given, the outline would cross itself.
  static constexpr int kSolidOrder[4] = {0, 1, 3, 2};
  static constexpr int kFaceOrder[4] = {0, 1, 2, 3};
  if (is(name, "LINE")) {
    lineEntity(rs, parent, list, l, insertLayer, false);
  } else if (is(name, "POINT")) {
    lineEntity(rs, parent, list, l, insertLayer, true);
  } else if (is(name, "CIRCLE")) {
    circleEntity(rs, parent, list, l, insertLayer);
  } else if (is(name, "ARC")) {
    arcEntity(rs, parent, list, l, insertLayer);
  } else if (is(name, "SOLID")) {
    faceEntity(rs, parent, list, l, insertLayer, kSolidOrder, true);
  } else if (is(name, "TRACE")) {
    faceEntity(rs, parent, list, l, insertLayer, kSolidOrder, rs.fillMode);
  } else if (is(name, "3DFACE")) {
    faceEntity(rs, parent, list, l, insertLayer, kFaceOrder, false);
  } else if (is(name, "TEXT")) {
    textEntity(rs, parent, list, l, insertLayer, false);
  } else if (is(name, "ATTRIB")) {
    textEntity(rs, parent, list, l, insertLayer, true);
  } else if (is(name, "POLYLINE")) {
    polylineStart(rs, list);
  } else if (is(name, "VERTEX")) {
    if (rs.inPolyline) vertexEntity(rs, list);
  } else if (is(name, "SEQEND")) {
    // SEQEND closes either a polyline or the attributes of an insert; inPolyline tells which. In
    // the second case the waiting block is expanded before its colour is cleared.
    if (rs.inPolyline) {
      polylineEnd(rs, parent, l, insertLayer);
    } else {
      runPending(rs);
      rs.insertColour = 0;
    }
  } else if (is(name, "INSERT")) {
    // The insert's own layer goes on as the insert layer of its contents, so in nested inserts the
    // nearest one counts.
    insertEntity(rs, parent, list, l);
  } else if (is(name, "DIMENSION")) {
    dimensionEntity(rs, parent, list, l);
  } else if (is(name, "SHAPE")) {
    efl_NoteMissingItem(1069, "SHAPE");
  } else if (name[0] != '\0' && !is(name, "ATTDEF")) {
    noteUnconverted(rs, name);
  }
}

// ---- Sections ----

// Hands one list to its section: true when the list was taken over.
bool dispatchList(ReadState& rs, DxfGroup* list) {
  const char* name = nameOf(list);
  switch (rs.section) {
    case kOutside:
      if (is(name, "SECTION")) {
        const char* section = textOf(findGroup(list, 2));
        if (is(section, "HEADER")) rs.section = kHeader;
        else if (is(section, "TABLES")) rs.section = kTables;
        else if (is(section, "BLOCKS")) {
          rs.section = kBlocks;
          rs.defining = nullptr;
          rs.blocks.clear();
        } else if (is(section, "ENTITIES")) rs.section = kEntities;
      }
      return false;
    case kHeader:
      if (list->code == 9) headerVariable(rs, list);
      else if (is(name, "ENDSEC")) rs.section = kOutside;
      return false;
    case kTables:
      if (is(name, "TABLE")) tableHeader(rs, list);
      else if (is(name, "LAYER")) layerEntry(rs, list);
      else if (is(name, "LTYPE")) lineTypeEntry(rs, list);
      else if (is(name, "VPORT")) viewportEntry(rs, list);
      else if (is(name, "ENDSEC")) rs.section = kOutside;
      return false;
    case kBlocks:
      if (is(name, "ENDSEC")) {
        rs.section = kOutside;
        rs.defining = nullptr;
        return false;
      }
      return collectBlock(rs, list);
    case kEntities:
      if (is(name, "ENDSEC")) {
        // An insert with attributes whose SEQEND did not come is still expanded before the section
        // closes.
        runPending(rs);
        rs.section = kOutside;
      } else if (list->code == 0) {
        convertEntity(rs, rs.desc->root, list, -1);
      }
      return false;
    default: return false;
  }
}

void showProgress(ReadState& rs, int64_t position, int64_t size) {
  const auto percent = static_cast<int16_t>(size > 0 ? position * 100 / size : 0);
  // The text changes at multiples of five and not twice for the same value. The product above is
  // formed in 64 bits, so large files do not overflow it.
  if (percent % 5 != 0 || percent == rs.lastPercent) return;
  rs.lastPercent = percent;
  char text[120];
  const char* at = std::strstr(rs.progressFormat, "%d");
  if (at == nullptr) {
    std::snprintf(text, sizeof text, "%s", rs.progressFormat);
  } else {
    // The number is put in place of the "%d" by hand, so the loaded message is not used as a
    // format itself. "Read %d done" at 25 becomes "Read 25 done".
    std::snprintf(text, sizeof text, "%.*s%d%s", static_cast<int>(at - rs.progressFormat), rs.progressFormat,
                  static_cast<int>(percent), at + 2);
  }
  efl_StatusMsg(text);
}

}  // namespace
}  // namespace tarvex::dxfread

extern "C" {

// cell may bring a context to draw with, which then stays the caller's. If it points to null, the
// context made here is handed back through it; if cell itself is null, that context is freed.
// Lists are read one at a time, and each is released unless a block took it over.
TARVEX_API int32_t EFL_ReadDXFFile(void* layerObject, void** cell, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_EDIT_DESCRIPTOR, 0, 0, "dxfread", __LINE__);
    return EFL_ERR_NOTARGET;
  }
  if (stream == nullptr) return EFL_ERR_MEMORY;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  FLR_Seek(stream, start, FLR_SEEK_SET);
  // The size counts from the position the stream was handed over at. A failed or empty measurement
  // gives 0, which showProgress accepts.
  const int64_t size = start >= 0 && end > start ? static_cast<int64_t>(end) - start : 0;
  FLR_Buffer(stream);
  if (COM_MemCheck(2584, 2592, static_cast<int32_t>(std::max<int64_t>(size / 1024, 1))) != 0) {
    const int32_t mode = MSG_GetCurMode();
    if (mode >= 0) MSG_ChangeMode(mode & ~MSG_MODE_BOX);
    return EFL_ERR_MEMORY;
  }
  ReadState rs;
  rs.layer = layer;
  rs.view = DOC_GetView(nullptr, layer);
  rs.desc = desc;
  rs.prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  rs.map = map;
  if (cell != nullptr && *cell != nullptr) {
    rs.ctx = static_cast<ACADinfo*>(*cell);
  } else {
    rs.ctx = EFL_CreateACADinfo(layer, EFC_DXF);
    rs.ownContext = true;
    if (rs.ctx == nullptr) return EFL_ERR_MEMORY;
  }
  if (map != nullptr) MPL_SetElemMap(1200, 1200, 0, 0, map);
  auto releaseContext = [&]() {
    if (rs.ownContext) {
      if (cell != nullptr && *cell == nullptr) {
        *cell = rs.ctx;
      } else {
        RMM_Free(rs.ctx);
      }
      rs.ctx = nullptr;
    }
  };
  MSG_LoadString(MSG_READING_DXF_PERCENT, rs.progressFormat, sizeof rs.progressFormat);
  DxfStream* dxf = efl_DxfOpenRead(stream);
  if (dxf == nullptr) {
    releaseContext();
    return EFL_ERR_MEMORY;
  }
  while (DxfGroup* list = efl_DxfReadEntity(dxf)) {
    showProgress(rs, efl_DxfPosition(dxf), size);
    if (!dispatchList(rs, list)) tarvex::dxf::releaseList(dxf, list);
  }
  // The data ended inside a section (no ENDSEC): the file is cut short or
  // damaged there.
  const bool truncated = rs.section != kOutside;
  // Covers data that ended without ENDSEC. It needs the blocks and the context, so it has to run
  // before both are released below.
  runPending(rs);
  efl_DxfClose(dxf);
  efl_StatusMsg("");
  // A polyline still open when the data ends is not drawn; this frees the outline it may have
  // begun.
  clearPoly(rs);
  rs.blocks.clear();
  releaseContext();
  desc->formatCode1 = EFC_DXF;
  desc->formatCode2 = EFC_DXF;
  if (rs.view != nullptr) {
    MplRect page{};
    EEL_GetElementMer(rs.view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  // What was read stays and shows; the user is told that it is not all.
  if (truncated)
    MSG_DispError_Named(-1, EFL_ERR_DAMAGED, MSG_FILE_DAMAGED, reinterpret_cast<intptr_t>(layer->file.fileName), 0,
                        "dxfread", __LINE__);
  return 0;
}

}  // extern "C"
