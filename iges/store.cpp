// The IGES entity store: records by number, directory entries, the
// parameter tokenizer (free-format parameters with Hollerith strings) and
// the parameter records of the entity types the drawing engine reads.
// Nothing is cached: an entity is read from the file each time it is asked
// for. Every count read from the file is bounded by the parameter text that
// can still follow, so a damaged count allocates nothing it cannot fill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "iges.h"

namespace tarvex::iges {
namespace {

// Columns 1-64 of a parameter line, 1-72 of a Global line.
constexpr size_t kParamColumns = 64;
// The longest token kept; s.token needs one more byte for the closing zero. Longer text is cut
// here, but nextToken still moves past all of it.
constexpr size_t kTokenSize = 511;

// A count read from the file: at most what the parameter text left could
// hold (every parameter takes at least its delimiter), never negative.
size_t bounded(const Session& s, int64_t count, size_t perItem = 1) {
  // A zero or negative count gives an empty list, so callers can pass a count straight from the
  // file.
  if (count <= 0) return 0;
  // What is left is the unread buffer plus 64 columns for each line not yet loaded. With 100
  // characters and two lines that makes 228; at 3 values an item, a claimed million items becomes
  // 77.
  const size_t left = (s.buffer.size() - std::min(s.position, s.buffer.size())) +
                      static_cast<size_t>(std::max<int64_t>(0, s.lastLine - s.nextLine + 1)) * kParamColumns;
  const size_t most = left / std::max<size_t>(perItem, 1) + 1;
  return std::min(static_cast<size_t>(count), most);
}

// Past the last parameter line this adds nothing. Callers notice the end by the buffer running
// out, not by a return value.
void appendLine(Session& s) {
  if (s.nextLine > s.lastLine) return;
  readRecord(s, s.nextLine++);
  s.buffer.append(s.record, strnlen(s.record, kParamColumns));
}

void refill(Session& s) {
  // Keeps a line's worth of unread text ahead where the file still has it. The text already used
  // is erased and position goes back to 0, so an index or pointer into the buffer taken before
  // this call is no longer valid.
  if (s.buffer.size() - std::min(s.position, s.buffer.size()) >= kParamColumns) return;
  s.buffer.erase(0, std::min(s.position, s.buffer.size()));
  s.position = 0;
  appendLine(s);
}

// Past the end this gives a zero character, so a test for a delimiter simply fails there.
char at(const Session& s, size_t i) { return i < s.buffer.size() ? s.buffer[i] : '\0'; }

int32_t atol(const char* text) { return static_cast<int32_t>(QEL_OS_atol(text)); }

// A fixed field of a directory line: value and status (1 when all blanks).
IntCell field(const char* record, size_t column, size_t width) {
  // Room for the widest field, 8 columns, and a closing zero; a larger width would need a larger
  // buffer.
  char text[9] = {};
  memcpy(text, record + column, width);
  IntCell c;
  c.value = atol(text);
  c.status = kGiven;
  bool blank = true;
  for (size_t i = 0; i < width; ++i)
    if (text[i] != ' ' && text[i] != '\0') blank = false;
  // The status, not the value, tells a blank field from one that holds a written 0.
  if (blank) c.status = kEmpty;
  return c;
}

// The list is sized through bounded before it is read, so it may be shorter than count. Cells that
// lie beyond the record's end are still present, with value 0 and status kEnded.
template <typename T>
void readInts(Session& s, std::vector<T>& out, int32_t count) {
  out.resize(bounded(s, count));
  for (auto& c : out) readInt(s, c);
}

// The count is 64 bits wide so that parse112 can pass n + 1 even for the largest 32-bit n.
void readReals(Session& s, std::vector<RealCell>& out, int64_t count) {
  out.resize(bounded(s, count));
  for (auto& c : out) readReal(s, c);
}

// For places that store plain numbers: the status is dropped, so a missing value can't be told
// from 0.
double real(Session& s) {
  RealCell c;
  readReal(s, c);
  return c.value;
}

// ---- parsers by type

std::unique_ptr<Params> parse100(Session& s, const DirEntry&) {
  // The parsers take their values strictly in file order, since the tokenizer only moves forward.
  // After the record's end the reads give 0 or empty text, so a short record still yields a
  // complete structure.
  auto p = std::make_unique<P100>();
  readReal(s, p->zt);
  readXY(s, p->centre);
  readXY(s, p->start);
  readXY(s, p->end);
  return p;
}
std::unique_ptr<Params> parse102(Session& s, const DirEntry&) {
  auto p = std::make_unique<P102>();
  IntCell n;
  readInt(s, n);
  readInts(s, p->items, n.value);
  return p;
}
std::unique_ptr<Params> parse104(Session& s, const DirEntry&) {
  auto p = std::make_unique<P104>();
  for (RealCell* c : {&p->a, &p->b, &p->c, &p->d, &p->e, &p->f, &p->zt}) readReal(s, *c);
  readXY(s, p->start);
  readXY(s, p->end);
  return p;
}
std::unique_ptr<Params> parse106(Session& s, const DirEntry&) {
  auto p = std::make_unique<P106>();
  readInt(s, p->ip);
  readInt(s, p->n);
  const int ip = p->ip.value;
  // The value of ip sets the shape of the tuples: 1 is x, y pairs with one shared z read first, 2
  // is x, y, z, and 3 adds a vector to every point. Any other value leaves the points empty.
  if (ip == 1) {
    readReal(s, p->zt);
    p->points.resize(bounded(s, p->n.value, 2));
    // The cast relies on XYZ starting with the same x and y cells as XY. The z cells aren't read
    // here; the shared depth stays in zt.
    for (XYZ& q : p->points) readXY(s, reinterpret_cast<XY&>(q));
  } else if (ip == 2 || ip == 3) {
    p->points.resize(bounded(s, p->n.value, ip == 3 ? 6 : 3));
    if (ip == 2) {
      for (XYZ& q : p->points) readXYZ(s, q);
    } else {
      // Sized from the points, after bounding, so that one index serves both lists.
      p->vectors.resize(p->points.size());
      for (size_t i = 0; i < p->points.size(); ++i) {
        readXYZ(s, p->points[i]);
        readXYZ(s, p->vectors[i]);
      }
    }
  }
  return p;
}
std::unique_ptr<Params> parse108(Session& s, const DirEntry&) {
  auto p = std::make_unique<P108>();
  for (RealCell* c : {&p->a, &p->b, &p->c, &p->d}) readReal(s, *c);
  readInt(s, p->bound);
  readXYZ(s, p->symbol);
  readReal(s, p->size);
  return p;
}
std::unique_ptr<Params> parse110(Session& s, const DirEntry&) {
  auto p = std::make_unique<P110>();
  readXYZ(s, p->start);
  readXYZ(s, p->end);
  return p;
}
std::unique_ptr<Params> parse112(Session& s, const DirEntry&) {
  auto p = std::make_unique<P112>();
  for (IntCell* c : {&p->ctype, &p->h, &p->ndim, &p->n}) readInt(s, *c);
  // Widened before 1 is added, because n + 1 would overflow for the largest 32-bit count.
  const int64_t n = p->n.value;
  if (n < 0) return p;
  // n segments have n + 1 break points: 2 segments bring 3 breaks and 3 blocks of 12 values.
  readReals(s, p->breaks, n + 1);
  // Segment blocks: AX BX CX DX AY BY CY DY AZ BZ CZ DZ, kept as A, B, C, D
  // each with x, y, z; the last block holds the terminate point's values.
  const size_t blocks = bounded(s, n + 1, 12);
  p->coef.resize(blocks);
  // The file runs through one axis after another while the array is grouped by coefficient. BY,
  // the sixth value of a block, has axis 1 and k 1 and so lands at index 3 * 1 + 1 = 4.
  for (auto& b : p->coef)
    for (int axis = 0; axis < 3; ++axis)
      for (int k = 0; k < 4; ++k) b[static_cast<size_t>(3 * k + axis)] = real(s);
  return p;
}
std::unique_ptr<Params> parse116(Session& s, const DirEntry&) {
  auto p = std::make_unique<P116>();
  readXYZ(s, p->point);
  readInt(s, p->symbol);
  return p;
}
std::unique_ptr<Params> parse124(Session& s, const DirEntry&) {
  auto p = std::make_unique<P124>();
  for (double& v : p->matrix.m) v = real(s);
  return p;
}
std::unique_ptr<Params> parse126(Session& s, const DirEntry&) {
  auto p = std::make_unique<P126>();
  for (IntCell* c : {&p->k, &p->m, &p->prop1, &p->prop2, &p->prop3, &p->prop4}) readInt(s, *c);
  const int64_t k = p->k.value, m = p->m.value;
  // The upper limit also keeps the sums below within 32 bits. A record refused here returns with
  // empty lists, and nothing after its six leading integers has been read.
  if (k < 0 || m < 0 || k > 100000 || m > 100000) return p;
  // k is the highest control point index and m the degree: k = 3 and m = 3 give 8 knots, 4 weights
  // and 4 control points.
  p->knots.resize(bounded(s, static_cast<int32_t>(k + m + 2)));
  for (double& v : p->knots) v = real(s);
  p->weights.resize(bounded(s, static_cast<int32_t>(k + 1)));
  for (double& v : p->weights) v = real(s);
  p->control.resize(bounded(s, static_cast<int32_t>(k + 1), 3));
  for (auto& c : p->control)
    for (double& v : c) v = real(s);
  readReal(s, p->v0);
  readReal(s, p->v1);
  readXYZ(s, p->normal);
  return p;
}
std::unique_ptr<Params> parse202(Session& s, const DirEntry&) {
  auto p = std::make_unique<P202>();
  readInt(s, p->note);
  readInt(s, p->witness1);
  readInt(s, p->witness2);
  readXY(s, p->vertex);
  readReal(s, p->radius);
  readInt(s, p->leader1);
  readInt(s, p->leader2);
  return p;
}
std::unique_ptr<Params> parse206(Session& s, const DirEntry&) {
  auto p = std::make_unique<P206>();
  readInt(s, p->note);
  readInt(s, p->leader1);
  readInt(s, p->leader2);
  readXY(s, p->centre);
  return p;
}
std::unique_ptr<Params> parse210(Session& s, const DirEntry&) {
  auto p = std::make_unique<P210>();
  readInt(s, p->note);
  IntCell n;
  readInt(s, n);
  readInts(s, p->leaders, n.value);
  return p;
}
std::unique_ptr<Params> parse212(Session& s, const DirEntry&) {
  auto p = std::make_unique<P212>();
  IntCell n;
  readInt(s, n);
  // A block takes 12 parameters: eight numbers, three coordinates and the text. The order of the
  // blocks matters, as blockOf in the notes code finds them by position.
  p->blocks.resize(bounded(s, n.value, 12));
  for (TextBlock& b : p->blocks) {
    readInt(s, b.nc);
    readReal(s, b.wt);
    readReal(s, b.ht);
    readInt(s, b.fc);
    readReal(s, b.sl);
    readReal(s, b.a);
    readInt(s, b.m);
    readInt(s, b.vh);
    readXYZ(s, b.start);
    // The string's own Hollerith count decides where it ends; nc plays no part in reading it.
    readString(s, b.text);
  }
  return p;
}
std::unique_ptr<Params> parse214(Session& s, const DirEntry&) {
  auto p = std::make_unique<P214>();
  readInt(s, p->n);
  readReal(s, p->height);
  readReal(s, p->width);
  readReal(s, p->zt);
  readXY(s, p->head);
  p->segments.resize(bounded(s, p->n.value, 2));
  for (XY& q : p->segments) readXY(s, q);
  return p;
}
std::unique_ptr<Params> parse216(Session& s, const DirEntry&) {
  auto p = std::make_unique<P216>();
  for (IntCell* c : {&p->note, &p->leader1, &p->leader2, &p->witness1, &p->witness2}) readInt(s, *c);
  return p;
}
std::unique_ptr<Params> parse218(Session& s, const DirEntry&) {
  auto p = std::make_unique<P218>();
  for (IntCell* c : {&p->note, &p->witness, &p->leader}) readInt(s, *c);
  return p;
}
std::unique_ptr<Params> parse220(Session& s, const DirEntry&) {
  auto p = std::make_unique<P220>();
  for (IntCell* c : {&p->note, &p->leader, &p->geometry}) readInt(s, *c);
  return p;
}
std::unique_ptr<Params> parse222(Session& s, const DirEntry&) {
  auto p = std::make_unique<P222>();
  readInt(s, p->note);
  readInt(s, p->leader);
  readXY(s, p->centre);
  readInt(s, p->leader2);
  return p;
}
std::unique_ptr<Params> parse228(Session& s, const DirEntry&) {
  auto p = std::make_unique<P228>();
  readInt(s, p->note);
  // Here each count stands directly before its list, so the second count can be read only after
  // the whole first list.
  IntCell n, m;
  readInt(s, n);
  readInts(s, p->geometry, n.value);
  readInt(s, m);
  readInts(s, p->leaders, m.value);
  return p;
}
std::unique_ptr<Params> parse230(Session& s, const DirEntry&) {
  auto p = std::make_unique<P230>();
  readInt(s, p->boundary);
  readInt(s, p->pattern);
  readXYZ(s, p->reference);
  readReal(s, p->distance);
  readReal(s, p->angle);
  IntCell n;
  readInt(s, n);
  readInts(s, p->islands, n.value);
  return p;
}
std::unique_ptr<Params> parse304(Session& s, const DirEntry&) {
  auto p = std::make_unique<P304>();
  readInt(s, p->m);
  readInt(s, p->n);
  readReal(s, p->a);
  readReal(s, p->b);
  readReals(s, p->lengths, p->m.value);
  readString(s, p->display);
  return p;
}
std::unique_ptr<Params> parse308(Session& s, const DirEntry&) {
  auto p = std::make_unique<P308>();
  readInt(s, p->depth);
  readString(s, p->name);
  IntCell n;
  readInt(s, n);
  readInts(s, p->entities, n.value);
  return p;
}
// A network subfigure definition: the subfigure's part, then its text,
// name, type and connect points, read so that the pointer lists after
// them are found (the drawing uses the entities only).
std::unique_ptr<Params> parse320(Session& s, const DirEntry& e) {
  // The result is a P308, the same structure a plain subfigure definition gives.
  auto p = parse308(s, e);
  IntCell text, type, n;
  StringCell name;
  std::vector<IntCell> connects;
  readInt(s, text);
  readString(s, name);
  readInt(s, type);
  readInt(s, n);
  readInts(s, connects, n.value);
  return p;
}
std::unique_ptr<Params> parse314(Session& s, const DirEntry&) {
  auto p = std::make_unique<P314>();
  readReal(s, p->red);
  readReal(s, p->green);
  readReal(s, p->blue);
  readString(s, p->name);
  return p;
}
std::unique_ptr<Params> parse402(Session& s, const DirEntry& e) {
  auto p = std::make_unique<P402>();
  const int32_t form = e.form.value;
  IntCell n, m;
  switch (form) {
    case 1: case 7: case 14: case 15:
      readInt(s, n);
      readInts(s, p->members, n.value);
      break;
    // Both counts come before both lists, unlike in parse228, so neither may be read later.
    case 3:
      readInt(s, n);
      readInt(s, m);
      readInts(s, p->views, n.value);
      readInts(s, p->members, m.value);
      break;
    case 4: {
      readInt(s, n);
      readInt(s, m);
      // One bounded count sizes all five lists, so an index valid in one is valid in the others.
      // The file interleaves them, five values for each view.
      const size_t count = bounded(s, n.value, 5);
      p->views.resize(count);
      p->fonts.resize(count);
      p->fontDefs.resize(count);
      p->colours.resize(count);
      p->weights.resize(count);
      for (size_t i = 0; i < count; ++i) {
        readInt(s, p->views[i]);
        readInt(s, p->fonts[i]);
        readInt(s, p->fontDefs[i]);
        readInt(s, p->colours[i]);
        readInt(s, p->weights[i]);
      }
      readInts(s, p->members, m.value);
      break;
    }
    // The second value counts the entries after the third. All of them go into members: a count of
    // 2 gives 5 cells, with the three leading values at 0 to 2 and the list from index 3.
    case 9: case 13: case 16: {
      IntCell first, count, third;
      readInt(s, first);
      readInt(s, count);
      readInt(s, third);
      p->members.push_back(first);
      p->members.push_back(count);
      p->members.push_back(third);
      std::vector<IntCell> rest;
      readInts(s, rest, count.value);
      p->members.insert(p->members.end(), rest.begin(), rest.end());
      break;
    }
    default:
      readInt(s, n);
      p->other.resize(bounded(s, n.value));
      for (AnyCell& c : p->other) readAny(s, c);
      break;
  }
  return p;
}
std::unique_ptr<Params> parse404(Session& s, const DirEntry& e) {
  auto p = std::make_unique<P404>();
  IntCell n, m;
  readInt(s, n);
  // Form 1 adds an angle to each view, making four values in place of three. The size passed here
  // has to match what the loop reads.
  p->views.resize(bounded(s, n.value, e.form.value == 1 ? 4 : 3));
  for (P404::View& v : p->views) {
    readInt(s, v.view);
    readXY(s, v.origin);
    if (e.form.value == 1) readReal(s, v.angle);
  }
  readInt(s, m);
  readInts(s, p->annotations, m.value);
  return p;
}
std::unique_ptr<Params> parse406(Session& s, const DirEntry& e) {
  auto p = std::make_unique<P406>();
  // Only the default case uses this count to size a list; the forms named below have a layout of
  // their own.
  readInt(s, p->count);
  switch (e.form.value) {
    case 18:
      readReal(s, p->value);
      break;
    case 31:
      for (XY& c : p->corners) readXY(s, c);
      break;
    case 34:
    // The triples that scoreLines draws from: block number, first character and last character,
    // all counted from 1.
    case 35: {
      IntCell n;
      readInt(s, n);
      p->ranges.resize(bounded(s, n.value, 3));
      for (auto& r : p->ranges) {
        readInt(s, r.block);
        readInt(s, r.first);
        readInt(s, r.last);
      }
      break;
    }
    default:
      // The forms the drawing does not use: their values as they come.
      p->other.resize(bounded(s, p->count.value));
      for (AnyCell& c : p->other) readAny(s, c);
      break;
  }
  return p;
}
std::unique_ptr<Params> parse408(Session& s, const DirEntry&) {
  auto p = std::make_unique<P408>();
  readInt(s, p->definition);
  readXYZ(s, p->translation);
  readReal(s, p->scale);
  return p;
}
std::unique_ptr<Params> parse410(Session& s, const DirEntry& e) {
  auto p = std::make_unique<P410>();
  readInt(s, p->number);
  readReal(s, p->scale);
  // A missing scale reads as 0, so this also supplies the default of 1 and keeps later code from
  // scaling by zero.
  if (p->scale.value <= 0) p->scale.value = 1.0;
  // Only form 0 has plane pointers. Reading them for another form would swallow the values that
  // readPointers needs.
  if (e.form.value == 0)
    for (IntCell& c : p->planes) readInt(s, c);
  return p;
}
std::unique_ptr<Params> parse412(Session& s, const DirEntry&) {
  auto p = std::make_unique<P412>();
  readInt(s, p->definition);
  readReal(s, p->scale);
  readXYZ(s, p->origin);
  readInt(s, p->columns);
  readInt(s, p->rows);
  readReal(s, p->dx);
  readReal(s, p->dy);
  readReal(s, p->angle);
  IntCell n;
  // The flag stands between the count and its list, so the count has to be held until the flag is
  // read; parse414 has the same order.
  readInt(s, n);
  readInt(s, p->flag);
  readInts(s, p->positions, n.value);
  return p;
}
std::unique_ptr<Params> parse414(Session& s, const DirEntry&) {
  auto p = std::make_unique<P414>();
  readInt(s, p->definition);
  readInt(s, p->count);
  readXYZ(s, p->centre);
  readReal(s, p->radius);
  readReal(s, p->start);
  readReal(s, p->delta);
  IntCell n;
  readInt(s, n);
  readInt(s, p->flag);
  readInts(s, p->positions, n.value);
  return p;
}
std::unique_ptr<Params> parse420(Session& s, const DirEntry&) {
  auto p = std::make_unique<P420>();
  readInt(s, p->definition);
  readXYZ(s, p->translation);
  readXYZ(s, p->scale);
  readInt(s, p->typeFlag);
  readString(s, p->designator);
  readInt(s, p->other);
  IntCell n;
  readInt(s, n);
  readInts(s, p->connects, n.value);
  return p;
}

using Parser = std::unique_ptr<Params> (*)(Session&, const DirEntry&);
// Pairs an entity type with its parser. The tables are searched from the start, so their order has
// no effect as long as no type appears twice.
struct ParserRow {
  int32_t type;
  Parser parse;
};

// The types whose parameters are read when the drawing fetches an entity.
constexpr ParserRow kDrawParsers[] = {
    {100, parse100}, {102, parse102}, {104, parse104}, {106, parse106}, {110, parse110}, {112, parse112},
    {116, parse116}, {124, parse124}, {126, parse126}, {202, parse202}, {206, parse206}, {210, parse210},
    {212, parse212}, {214, parse214}, {216, parse216}, {218, parse218}, {220, parse220}, {222, parse222},
    {228, parse228}, {230, parse230}, {308, parse308}, {320, parse320}, {402, parse402}, {404, parse404},
    {408, parse408}, {412, parse412}, {414, parse414}, {420, parse420}, {304, parse304}, {314, parse314},
    {410, parse410}, {108, parse108},
};
// The full reader (properties and the like) knows these besides.
constexpr ParserRow kMoreParsers[] = {{406, parse406}};

// Null for a type without a row, which makes read stop after the directory entry. Properties (406)
// are among these, so fetchEntity returns them without parameters.
Parser drawParser(int32_t type) {
  for (const ParserRow& r : kDrawParsers)
    if (r.type == type) return r.parse;
  return nullptr;
}
// Adds the property parser to the drawing's set. drawNote depends on this when it reads a note's
// properties through readEntity.
Parser fullParser(int32_t type) {
  if (Parser p = drawParser(type)) return p;
  for (const ParserRow& r : kMoreParsers)
    if (r.type == type) return r.parse;
  return nullptr;
}

// The two pointer lists follow directly on the type's own parameters. A parser that reads one
// value too few or too many shifts both. If the record has already ended, the counts read as 0 and
// the lists stay empty.
void readPointers(Session& s, DirEntry& e) {
  IntCell n;
  readInt(s, n);
  readInts(s, e.associativities, n.value);
  IntCell m;
  readInt(s, m);
  readInts(s, e.properties, m.value);
}

// The directory entry comes first because it supplies the type, which selects the parser, and the
// pointer and line count that loadParams needs. With type 0 or no parser, e keeps its directory
// fields and has no parameters.
void read(Session& s, int32_t n, DirEntry& e, Parser (*find)(int32_t)) {
  readDirEntry(s, n, e);
  if (e.type == 0 || s.failed) return;
  Parser parse = find(e.type);
  if (parse == nullptr) return;
  loadParams(s, e);
  e.params = parse(s, e);
  readPointers(s, e);
}

}  // namespace

void readRecord(Session& s, int64_t n) {
  // The record last read is kept, so asking for it again costs nothing. When the record length
  // changes, recordNumber has to be reset, as scanFile does with -1, or the old cut of the text
  // would stay.
  if (n == s.recordNumber) return;
  s.recordNumber = n;
  // A record outside the file reads empty: a short read leaves no stale
  // text behind.
  std::memset(s.record, 0, sizeof s.record);
  const int64_t offset = n * s.recordLength;
  if (n < 0 || offset >= static_cast<int64_t>(s.data.size())) return;
  const size_t got = std::min<size_t>(static_cast<size_t>(s.recordLength), s.data.size() - static_cast<size_t>(offset));
  memcpy(s.record, s.data.data() + offset, got);
  // Reduces the 80 columns to 7-bit characters; the line end after them is left as it is.
  for (size_t i = 0; i < 80 && i < got; ++i) s.record[i] = static_cast<char>(s.record[i] & 0x7F);
  // Cuts off the line end. Record 0 keeps it, because scanFile looks at bytes 80 and 81 to find
  // the record length.
  if (n != 0) s.record[80] = '\0';
}

void readDirEntry(Session& s, int32_t n, DirEntry& e) {
  e = DirEntry{};
  e.number = n;
  // A number outside the directory leaves a blank entry with type 0, which read takes as nothing
  // to parse.
  if (n <= 0 || n > s.lastDe + 1) return;
  // An entry fills two lines and is named by the odd number of its first. With 1 Start and 3
  // Global records deBase is 3, so entry 1 starts at record 4 and entry 3 at record 6, counting
  // from 0.
  const int64_t line = static_cast<int64_t>(s.deBase) + (n / 2) * 2 + 1;
  // Both lines are copied because the second readRecord overwrites s.record.
  char one[82] = {}, two[82] = {};
  readRecord(s, line);
  memcpy(one, s.record, 80);
  readRecord(s, line + 1);
  memcpy(two, s.record, 80);
  char text[9] = {};
  memcpy(text, one, 8);
  e.type = static_cast<int32_t>(QEL_OS_atoi(text));
  memcpy(text, one + 8, 8);
  e.pointer = atol(text);
  memcpy(text, two + 24, 8);
  e.lineCount = atol(text);
  e.structure = field(one, 16, 8);
  e.lineFont = field(one, 24, 8);
  e.level = field(one, 32, 8);
  e.view = field(one, 40, 8);
  e.matrix = field(one, 48, 8);
  e.label = field(one, 56, 8);
  e.blank = field(one, 64, 2);
  e.subordinate = field(one, 66, 2);
  e.use = field(one, 68, 2);
  e.hierarchy = field(one, 70, 2);
  e.weight = field(two, 8, 8);
  e.colour = field(two, 16, 8);
  e.form = field(two, 32, 8);
  e.subscript = field(two, 64, 8);
  std::string label(two + 56, two + 64);
  e.labelBlank = label.find_first_not_of(' ') == std::string::npos;
  if (!e.labelBlank) e.entityLabel = label;
}

// Reads with the full parser set, for callers that need property values as well as drawable
// entities.
void readEntity(Session& s, int32_t n, DirEntry& e) { read(s, n, e, fullParser); }

void fetchEntity(Session& s, int32_t n, DirEntry& e) {
  trace(stderr, "\tDE = %6ld\r", static_cast<long>(n));
  read(s, n, e, drawParser);
}

// Releases the parameters, lists and label only. Number, type and the other directory fields stay
// readable, and drawNote tests the type after this call.
void freeEntity(DirEntry& e) {
  e.params.reset();
  e.associativities.clear();
  e.properties.clear();
  e.entityLabel.clear();
}

void loadParams(Session& s, const DirEntry& e) {
  s.buffer.clear();
  s.position = 0;
  // The pointer counts parameter lines from 1 and pdBase is the record just before the first, so
  // pointer 1 gives the first parameter line.
  s.nextLine = static_cast<int64_t>(s.pdBase) + e.pointer;
  // Only a first helping: at most 20 lines are loaded here, and the tokenizer fetches more as it
  // goes. The record delimiter, not this count, ends the record.
  const int lines = std::clamp(e.lineCount, 0, 20);
  for (int i = 0; i < lines; ++i) appendLine(s);
  nextToken(s);  // the entity type that starts every parameter record
}

// Lets the tokenizer run over text that is already complete, such as the Global section.
void loadText(Session& s, std::string text) {
  s.buffer = std::move(text);
  s.position = 0;
  s.nextLine = s.lastLine + 1;  // nothing more to append
}

// Returns 1 for an integer or an empty parameter, 2 for a real, 3 for a Hollerith string and -1 at
// the end. A parameter delimiter is passed, but a record delimiter is not, so every later call on
// the same record also gives -1.
int nextToken(Session& s) {
  s.token[0] = '\0';
  if (at(s, s.position) == s.recordDelimiter) return -1;
  refill(s);
  if (s.position >= s.buffer.size()) return -1;
  // Taken only after refill, which may move the buffer's contents.
  const char* b = s.buffer.data();
  const size_t size = s.buffer.size();
  const char pd = s.paramDelimiter, rd = s.recordDelimiter;
  size_t i = s.position;
  while (i < size && b[i] != pd && b[i] != rd && b[i] != 'H') ++i;
  // The token's characters without leading and trailing blanks.
  size_t from = s.position, to = i;
  while (from < to && b[from] == ' ') ++from;
  while (to > from && b[to - 1] == ' ') --to;
  // The scan stops at any H, and what stands before it is taken as the count. Delimiters inside
  // the string are therefore data: 3HA,B gives the text A,B.
  if (i < size && b[i] == 'H') {
    // A Hollerith string: the count, then that many characters.
    char count[16] = {};
    memcpy(count, b + from, std::min<size_t>(to - from, sizeof count - 1));
    const int n = count[0] != '\0' ? static_cast<int>(QEL_OS_atoi(count)) : 0;
    s.position = i + 1;
    // Position already points at the string's first character; refill may shift it to 0 together
    // with the text.
    refill(s);
    // A string longer than the text loaded is completed from the lines
    // after it.
    const size_t want = n > 0 ? static_cast<size_t>(n) : 0;
    while (s.buffer.size() - s.position < want && s.nextLine <= s.lastLine) appendLine(s);
    // take is the string's length as far as the file can supply it, and kept is what fits in the
    // token. Position moves by take, so the rest of a long string isn't read as parameters.
    const size_t take = std::min(want, s.buffer.size() - s.position);
    const size_t kept = std::min(take, kTokenSize);
    memcpy(s.token, s.buffer.data() + s.position, kept);
    s.token[kept] = '\0';
    i = s.position + take;
    while (i < s.buffer.size() && s.buffer[i] != pd && s.buffer[i] != rd) ++i;
    // Only the parameter delimiter is stepped over. The record delimiter has to stay for the next
    // call and for statusOf.
    if (i < s.buffer.size() && s.buffer[i] == pd) ++i;
    s.position = i;
    return 3;
  }
  const size_t n = std::min(to - from, kTokenSize);
  memcpy(s.token, b + from, n);
  s.token[n] = '\0';
  int kind = 1;
  bool exponent = false;
  for (size_t k = 0; k < n; ++k) {
    const char c = s.token[k];
    if (c == '.' || c == 'e' || c == 'E') kind = 2;
    // A Fortran-style exponent makes the token a real and is rewritten for the conversion: 1.5D2
    // becomes 1.5E2. Only the first D is treated so.
    if ((c == 'd' || c == 'D') && !exponent) {
      kind = 2;
      exponent = true;
      // A double-precision exponent converts as an E (not a first "D").
      if (k != 0) s.token[k] = 'E';
    }
  }
  if (i < size && b[i] == pd) ++i;
  s.position = i;
  return kind;
}

namespace {

// The status of a cell just read: given, empty, or empty at the record's
// end (the record delimiter follows, or the record had ended before).
uint8_t statusOf(const Session& s, int kind) {
  // In "5,,7;" the reads give 5, then kEmpty, then 7, and then kEnded. An empty value directly
  // before the record delimiter also counts as ended.
  if (kind == -1) return kEnded;
  if (s.token[0] != '\0') return kGiven;
  return at(s, s.position) == s.recordDelimiter ? kEnded : kEmpty;
}

}  // namespace

void readInt(Session& s, IntCell& c) {
  const int kind = nextToken(s);
  c.status = statusOf(s, kind);
  // A number written as a real is accepted where an integer is expected. It goes through a double
  // and is limited to the 32-bit range.
  c.value = c.status == kGiven ? (kind == 2 ? mpl_DoubleToInt32Sat(QEL_OS_atof(s.token, nullptr)) : atol(s.token)) : 0;
}

void readReal(Session& s, RealCell& c) {
  const int kind = nextToken(s);
  c.status = statusOf(s, kind);
  c.value = c.status == kGiven ? QEL_OS_atof(s.token, nullptr) : 0.0;
  // A number too large for a double, such as 1E999, becomes 0, so infinities and NaNs never reach
  // the geometry. The status still says given.
  if (!std::isfinite(c.value)) c.value = 0.0;
}

void readString(Session& s, StringCell& c) {
  const int kind = nextToken(s);
  c.status = statusOf(s, kind);
  // Plain tokens are accepted as well as Hollerith strings. The value ends at the first zero byte
  // and holds at most kTokenSize characters.
  c.value = c.status == kGiven ? std::string(s.token) : std::string();
}

void readXY(Session& s, XY& c) {
  readReal(s, c.x);
  readReal(s, c.y);
}

void readXYZ(Session& s, XYZ& c) {
  readReal(s, c.x);
  readReal(s, c.y);
  readReal(s, c.z);
}

void readAny(Session& s, AnyCell& c) {
  const int kind = nextToken(s);
  c.kind = kind;
  c.status = statusOf(s, kind);
  // Only the member that matches the kind is set. An empty parameter comes as kind 1, so the
  // status has to be checked before the integer is used; at the record's end no member is touched.
  switch (kind) {
    case 1: c.integer = atol(s.token); break;
    case 2: c.real = QEL_OS_atof(s.token, nullptr); break;
    case 3: c.text = s.token; break;
    default: break;
  }
}

}  // namespace tarvex::iges
