/* The MI (model interface) reader: a line-oriented text drawing of parts,
 * each a list of numbered records placed into other parts by placement
 * matrices. The reader walks the record groups, reads every part once per
 * placement, maps drawing coordinates onto the page, installs its nine line
 * styles, puts one or more elements per drawn record (lines, arcs, circles,
 * polylines, markers, leaders, balloons, filled areas, texts, dimensions) and
 * turns the drawing's layers that received elements into CAD layer objects.
 *
 * Every count, number and index of the file is checked against the tables
 * sized from the part directory and against the size of the file; a file
 * that ends inside a group, a marker that is missing or a value beyond a
 * table ends the read with the format error.
 *
 * This file holds the parser (the directory, the drawing header, the
 * definitions, the part structure and the walk over the parts), the read
 * itself and its entry; mi_reader.h lists the other files of the reader. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mi_reader.h"
#include "tarvex_properties.h"

namespace tarvex::vec {

uint32_t miColour(int64_t c) {
  static constexpr uint32_t kBasic[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (c >= 0 && c <= 7) return kBasic[c];
  // Beyond the eight basic colours the number less 65 holds three parts of ten bits, with red in
  // the lowest. Dividing each by 4 brings it to eight bits: 1088 - 65 = 1023 gives l = 1023, a =
  // 255 and the others 0, so the result is 0xFF0000.
  const int64_t n = c - 65;
  const int64_t h = n / 1048576, r = n - h * 1048576, m = r / 1024, l = r - m * 1024;
  const int64_t a = l / 4, b = m / 4, d = h / 4;
  // Greys lighter than 240 are taken as pure white.
  if (a == b && b == d && a > 240) return 0xFFFFFF;
  return static_cast<uint32_t>((a * 65536 + b * 256 + d) & 0xFFFFFF);
}

// Works in place, which is possible because no step makes the text longer. Returns 0 when the
// character table was applied and 1 when the text was left with the results of step 1 alone.
int32_t miConvertText(char* text, bool table) {
  const size_t length = std::strlen(text);
  size_t n = length;
  // Step 1: shift codes 0x0E c 0x0F, pass after pass while one changes the
  // text; a 0x0E without its 0x0F stays as it is.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 2 < n; ++i) {
      if (static_cast<uint8_t>(text[i]) != 0x0E || static_cast<uint8_t>(text[i + 2]) != 0x0F) continue;
      static constexpr char kCodes[5] = {'\xF2', '\xD8', '\xFE', '"', '\''};
      const char c = text[i + 1];
      if (c >= '0' && c <= '4') {
        text[i] = kCodes[c - '0'];
        // Three bytes become one, so the rest moves down by two. The length n - i - 2 includes the
        // terminating zero; one less would leave the text without a new end.
        std::memmove(text + i + 1, text + i + 3, n - i - 2);
        n -= 2;
      } else {
        // An unknown code keeps its character and loses the shift bytes. This also removes the
        // 0x0E, so the passes come to an end.
        text[i] = ' ';
        text[i + 2] = ' ';
      }
      changed = true;
    }
  }
  bool apply = table;
  const char* r = std::strchr(text, 'r');
  if (r != nullptr && r[1] == 'p' && r[2] == 'f' && n >= 3) {
    text[0] = ' ';
    text[1] = '\xDF';
    text[2] = ' ';
    apply = true;
  }
  if (!apply) return 1;
  // One pass with one replacement for a character is essential, because some results are
  // themselves keys of the table: 0xD2 becomes 0xD8 and must not go on to 0xC4.
  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    switch (static_cast<uint8_t>(text[i])) {
      case 0xB3: case 0xF2: text[i] = '\xB0'; break;
      case 0xD2: text[i] = '\xD8'; break;
      case 0xF3: case 0xD6: text[i] = '\xF8'; break;
      case 0xFE: text[i] = '\xB1'; break;
      case 0xDE: text[i] = '\xDF'; break;
      case 0xCF: text[i] = '\xFC'; break;
      case 0xD8: text[i] = '\xC4'; break;
      default: break;
    }
  }
  return 0;
}

namespace mi {
namespace {

// The nine line styles the reader installs: message of the name, lengths.
struct Pattern {
  uint32_t message;
  // Tells how many of the values are in use; 0 stands for a line without a pattern.
  int count;
  int32_t values[6];
};
// The position in this table is the index under which run() stores the style's number in styles_,
// so entries must not be reordered on their own.
constexpr Pattern kStyles[9] = {
    {MSG_STYLE_SOLID, 0, {}},
    {MSG_STYLE_DASH_DOT, 2, {1850, -3700}},
    {MSG_STYLE_DOTTED, 2, {430, -430}},
    {MSG_STYLE_DASH_POINT, 4, {2840, -430, 430, -430}},
    {MSG_STYLE_DASH_DOT_DOT, 6, {2470, -430, 430, -430, 430, -430}},
    {MSG_STYLE_LONG_DASH, 2, {2470, -2470}},
    {MSG_STYLE_CENTRED_DASH, 4, {2840, -430, 850, -430}},
    {MSG_STYLE_CENTRED_DASH_DASH, 6, {2470, -430, 430, -430, 430, -430}},
    {MSG_STYLE_PHANTOM, 6, {2840, -430, 140, -430, 140, -430}},
};

}  // namespace

// ---- parser

// Counts the part entries ("PLAST" lines) up to the "LAST" line of the
// directory and takes the total number of records from it.
void MiReadState::prepass() {
  readLine();
  for (;;) {
    // A directory without its closing line would otherwise keep the loop running at the end of the
    // file.
    if (eof_ || begins("##~~")) fail();
    // The longer word has to be tested first, because a "PLAST" line also contains "LAST".
    if (contains("PLAST")) ++partCount_;
    else if (contains("LAST")) break;
    readLine();
  }
  total_ = afterColon();
}

void MiReadState::directory() {
  next();  // an integer
  next();
  if (contains("TC41:")) {
    // Sections are given by two lines, a first number and the number after the last one. From 10
    // to 25 there are 15 records.
    defBase_ = afterColon();
    next();
    defCount_ = count(afterColon() - defBase_);
  }
  if (contains("TC42:")) {
    dtvBase_ = afterColon();
    next();
    dtvCount_ = count(afterColon() - dtvBase_);
  }
  bool havePs = false;
  if (contains("TC5:")) {
    psBase_ = afterColon();
    havePs = true;
    next();
  }
  if (defCount_ < 0) defCount_ = 0;
  if (dtvCount_ < 0) dtvCount_ = 0;
  // Without a section of its own the part structure is counted from the start of the text
  // definitions, or of the definitions if there are none of those either.
  const int64_t psFrom = havePs ? psBase_ : (dtvBase_ != 0 ? dtvBase_ : defBase_);
  if (!havePs) psBase_ = psFrom;
  bool first = true, psTaken = false;
  const int64_t room = partCount_ + 5;
  parts_.reserve(static_cast<size_t>(room));
  for (;;) {
    if (!first) next();
    first = false;
    if (contains("LAST") && !contains("PLAST")) break;
    // The room comes from the number of part entries prepass() counted, with a few to spare. A
    // directory that yields more than that contradicts the count and ends the read.
    if (static_cast<int64_t>(parts_.size()) >= room) fail();
    parts_.emplace_back();
    Part& p = parts_.back();
    const int64_t m = integer();
    if (m > 1) {
      next();
      for (int64_t pos = 2; pos <= m; ++pos) {
        while (contains("TC82:") || contains("TC91:")) next();
        const char* tc = std::strstr(line_, "TC");
        const int code = tc != nullptr ? static_cast<int>(leadingInteger(tc + 2)) : 0;
        const int64_t n1 = afterColon();
        next();
        const int64_t n2 = afterColon();
        const int sec = sectionOf(code);
        if (!psTaken) {
          // The part structure ends where the first section of the first part begins, so its size
          // follows from that number: with a start of 40 and a section at 46 there are 6 records.
          // Later sections must not change it.
          psCount_ = n1 - psFrom;
          psTaken = true;
        }
        if (sec >= 0) {
          p.base[sec] = n1;
          // A section ends where the next begins, but the last one names its own final record, so
          // one is added there: 100 to 120 means 20 records in the middle and 21 at the end.
          p.count[sec] = count(n2 - n1 + (pos == m ? 1 : 0));
        }
      }
    }
    if (m != 0) findOrFail("PLAST");
  }
  if (parts_.empty()) fail();
  haveDirectory_ = true;
  // The tables of the read, sized from the directory.
  int64_t most[kSections] = {};
  bool areas = false;
  for (const Part& p : parts_) {
    // The tables are shared by all parts and refilled for each placement, so the largest count of
    // any part decides their size. The slots are needed for filled areas only and are left out
    // when no part has group 81.
    for (int i = 0; i < kSections; ++i) most[i] = std::max(most[i], p.count[i]);
    if (p.count[S81] > 0) areas = true;
  }
  points_.assign(static_cast<size_t>(most[S61] + 5), FPoint{});
  hatches_.assign(static_cast<size_t>(most[S71] + 5), MiHatch{});
  if (areas) {
    geometrySlots_.assign(static_cast<size_t>(most[S62] + 5), MiGeometrySlot{});
    contourSlots_.assign(static_cast<size_t>(most[S63] + 5), MiGeometrySlot{});
  }
  // Definitions are stored under their record number itself, text definitions under their distance
  // from dtvBase_. Both readers check the index against these sizes.
  defs_.assign(static_cast<size_t>(count(defCount_ + 5)), Definition{});
  dtvs_.assign(static_cast<size_t>(dtvCount_ + 5), TextDefinition{});
  layerNumbers_.assign(static_cast<size_t>(defCount_ + 10), 0);
  layerUsed_.assign(static_cast<size_t>(defCount_ + 10), 0);
}

void MiReadState::header() {
  skip(11);
  next();
  threeD_ = contains("3D") ? 1 : 0;
  skip(1);
  ext_[0] = real();
  // The file gives both x limits before the y limits, while ext_ is kept as minimum x, minimum y,
  // maximum x, maximum y.
  ext_[2] = real();
  ext_[1] = real();
  ext_[3] = real();
  skip(5);
  next();  // unit
  skip(22);
  headerMode_ = static_cast<int32_t>(integer());
  skip(3);
  arrowFactor_ = real();
  // A context handed in by the caller is used unchanged, so the drawing lands with the same scale
  // and offset as the one it was made for.
  if (slot_ != nullptr && *slot_ != nullptr) {
    ctx_ = static_cast<ACADinfo*>(*slot_);
    return;
  }
  if (ctx_ == nullptr) {
    ctx_ = EFL_CreateACADinfo(s_.layer, EFC_MI);
    if (ctx_ == nullptr) fail(-1);
    // Marks the context as made by this read. The mark is cleared once run() gives the context to
    // the caller.
    ownCtx_ = true;
  }
  ctx_->extMinX = ext_[0];
  ctx_->extMinY = ext_[1];
  ctx_->extMaxX = ext_[2];
  ctx_->extMaxY = ext_[3];
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const double height = ext_[3] - ext_[1];
  // Small drawings get a fixed scale of 1200 and the drawing's height as y offset: a height of 10
  // gives 12000. The test height < 15 also lets through limits in reverse order, so a large
  // negative height can occur and the offset must be checked before it is cast.
  if (prefs != nullptr && prefs->miInputAutoScale != 0 && height < 15.0) {
    ctx_->xScale = ctx_->yScale = 1200.0;
    const double oy = std::trunc(height * 1200.0);
    ctx_->yOffset = oy > 2147483647.0 || oy < -2147483647.0 ? 0 : static_cast<int32_t>(oy);
    ctx_->xOffset = 0;
  } else {
    efl_CalcImportTransform(s_.layer, ctx_, EFC_MI);
    // The import transform places the top of the drawing at its y offset
    // below the page's top when it fits the drawing; this reader counts y
    // down from the offset, so the offset is the top itself.
    if (prefs != nullptr && prefs->miInputAutoScale != 0 && ctx_->yOffset < 0)
      ctx_->yOffset = mpl_Int64ToInt32Sat(-static_cast<int64_t>(ctx_->yOffset));
  }
}

void MiReadState::definitions() {
  for (int64_t r = 0; r < defCount_; ++r) {
    next();
    // The keyword has to be taken before recordNumber() reads on, since line_ holds just the
    // current line.
    const uint32_t k = keyOf(line_, 4);
    recordNumber();
    const int64_t number = lastRecord_;
    if (number < 0 || static_cast<size_t>(number) >= defs_.size()) fail();
    Definition& d = defs_[static_cast<size_t>(number)];
    d = Definition{};
    if (k == key("DAF")) {
      d.kind = k;
      integer();
      d.i4 = static_cast<int32_t>(integer());
      integer();
      d.i6 = static_cast<int32_t>(integer());
      d.size = real();
      real();
    } else if (k == key("DLA")) {
      d.kind = k;
      skip(3 + 5);
      d.colour = static_cast<int32_t>(integer());
    } else if (k == key("DTA")) {
      d.kind = k;
      integer();
      next();
      // A longer name is ignored and the font stays as the fresh Definition left it.
      if (std::strlen(line_) <= 14) std::snprintf(d.font, sizeof d.font, "%s", line_);
      next();
      real();
      d.relative = static_cast<int32_t>(integer());
      d.height = real();
      d.widthFactor = real();
      d.colour = static_cast<int32_t>(integer());
    } else if (k == key("DDA")) {
      d.kind = k;
      integer();
      d.i4 = static_cast<int32_t>(integer());
      dimLayout_ = 1;
    } else if ((k & 0xFFFFFFFFu) == key("PSTA")) {
      d.kind = key("PSTA");
      integer();
      d.i4 = static_cast<int32_t>(integer());
    } else if (k == key("ASSP")) {
      d.kind = k;
      integer();
      next();
      const char* c = std::strchr(line_, ':');
      // For a layer entry the name is what follows the colon, so "LAYER:Frame" becomes "Frame".
      // Other entries keep the whole line.
      std::snprintf(d.name, sizeof d.name, "%s", contains("LAYER") && c != nullptr ? c + 1 : line_);
      if (layerCount_ >= static_cast<int32_t>(layerNumbers_.size())) fail();
      // The first layer's record number is the origin for layer indexes: layers() subtracts it and
      // run() adds it again to find the name. This relies on the layer definitions having
      // consecutive numbers.
      if (firstLayer_ < 0) firstLayer_ = number;
      layerNumbers_[static_cast<size_t>(layerCount_++)] = static_cast<uint16_t>(number);
    }
    skipToEnd();
  }
}

void MiReadState::textDefinitions() {
  for (int64_t r = 0; r < dtvCount_; ++r) {
    next();
    // Records of another kind still count towards dtvCount_, so they are read to their end and not
    // stored.
    if (keyOf(line_, 3) != key("DTV")) {
      skipToEnd();
      continue;
    }
    recordNumber();
    const int64_t i = lastRecord_ - dtvBase_;
    if (i < 0 || static_cast<size_t>(i) >= dtvs_.size()) fail();
    TextDefinition& t = dtvs_[static_cast<size_t>(i)];
    integer();
    real();
    real();
    integer();
    std::snprintf(t.first, sizeof t.first, "%s", next());
    std::snprintf(t.second, sizeof t.second, "%s", next());
    integer();
    t.dta = static_cast<int32_t>(integer());
    skipToEnd();
  }
}

// Turns a record's list of layer numbers into one layer index, left in layerOfRecord_ for put().
// The first number that is known decides; a list without a known number gives index 0.
void MiReadState::layers(int64_t n) {
  n = count(n);
  if (layerOfRecord_ == 1) {
    // A record marked as construction goes to that layer whatever its list says, but the list
    // still has to be consumed.
    skip(n);
    layerOfRecord_ = construction_;
    return;
  }
  int32_t index = 0;
  bool found = false;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t v = integer();
    // The remaining numbers are read even after a match, or the next field would be taken from the
    // middle of the list.
    if (found) continue;
    const auto u = static_cast<uint16_t>(v);
    for (int32_t l = 0; l < layerCount_; ++l) {
      // The construction entry carries the number 1 as a filler, which must not catch a real layer
      // with that number.
      if (haveConstruction_ && l == construction_) continue;
      if (layerNumbers_[static_cast<size_t>(l)] == u) {
        // The index is the distance from the first layer's number, not l: with a first layer of
        // 20, number 22 gives 2. That is the form run() expects when it looks up the name.
        index = static_cast<int32_t>(u - firstLayer_);
        found = true;
        break;
      }
    }
  }
  layerOfRecord_ = index;
}

// Reads the fields that drawn records share, in file order. layers() examines layerOfRecord_ on
// entry, so layerMode() has to come before it.
MiReadState::Head MiReadState::head() {
  Head h;
  h.colour = integer();
  h.type = integer();
  real();
  layerMode();
  layers(integer());
  return h;
}

void MiReadState::partStructure() {
  const int64_t start = position();
  // Layout: the first record's lines after its definition references.
  next();
  next();
  skip(count(integer()));
  next();
  // Counts the lines up to and including the end mark. Fewer than 5 mean the short layout, whose
  // records lack the scale and offset; the skips in both passes depend on this answer.
  int64_t lines = 0;
  do {
    next();
    ++lines;
  } while (!contains("|~"));
  shortLayout_ = lines < 5 ? 1 : 0;
  seek(start);
  const int64_t records = static_cast<int64_t>(parts_.size());
  for (Part& p : parts_) {
    p.pl = MiPartPlacement{};
  }
  // A 3D file has one more line for each coordinate group, so D is added to those skips.
  const int D = threeD_;
  // First pass: who places whom.
  for (int64_t r = 0; r < records; ++r) {
    next();
    recordNumber();
    Part& p = partAt(lastRecord_ - psBase_);
    p.pl.parentPart.assign(kMaxPlacements, kNone);
    p.pl.parentInstance.assign(kMaxPlacements, kNone);
    p.pl.transformIndex.assign(kMaxPlacements, 0);
    p.pl.childPart.assign(kMaxPlacements, 1112);
    p.pl.childReference.assign(kMaxPlacements, 1112);
    skip(count(integer()));
    skip(1);
    if (!shortLayout_) skip(1 + 2 + D);
    skip(2 + D);
    const int64_t c = integer();
    if (c < 0 || c > kMaxPlacements) fail();
    p.pl.childCount = static_cast<int32_t>(c);
    for (int64_t i = 0; i < c; ++i) {
      skip(3);
      skip(count(integer()));
      const int64_t child = integer() - psBase_;
      Part& q = partAt(child);
      if (q.pl.referenceCount >= kMaxPlacements) fail();
      p.pl.childPart[static_cast<size_t>(i)] = static_cast<int16_t>(child);
      // Stores which reference to the child this is: the first placement of a part gets 0, the
      // second 1. The second pass appends the matrices to the child in the same file order, so
      // this number is also the index of the matching matrix.
      p.pl.childReference[static_cast<size_t>(i)] = static_cast<int16_t>(q.pl.referenceCount);
      ++q.pl.referenceCount;
      skip(6 + (shortLayout_ ? 3 : 4));
    }
    skipToEnd();
  }
  // Instances.
  const int64_t n = static_cast<int64_t>(parts_.size());
  if (n >= 2) {
    for (int64_t k = 1; k < n; ++k) {
      Part& p = parts_[static_cast<size_t>(k)];
      // A part that had no record in the structure has no tables and places nothing.
      if (p.pl.childPart.empty()) continue;
      // The last part is the one at the top: nothing refers to it, so it is given one reference
      // and one instance by hand. Without them its children would get no instances from it.
      if (k == n - 1) {
        p.pl.referenceCount = 1;
        p.pl.instanceCount = 1;
      }
      // Every reference to this part places all its children once more. If the part is referred to
      // twice and holds one child, the child gets two instances with parent instances 0 and 1,
      // both using the same matrix.
      for (int32_t j = 0; j < p.pl.referenceCount; ++j) {
        for (int32_t c = 0; c < p.pl.childCount; ++c) {
          Part& q = partAt(p.pl.childPart[static_cast<size_t>(c)]);
          if (q.pl.parentPart.empty() || q.pl.instanceCount >= kMaxPlacements) fail();
          const auto i = static_cast<size_t>(q.pl.instanceCount);
          q.pl.parentPart[i] = static_cast<int16_t>(k);
          q.pl.parentInstance[i] = static_cast<int16_t>(j);
          q.pl.transformIndex[i] = p.pl.childReference[static_cast<size_t>(c)];
          ++q.pl.instanceCount;
        }
      }
    }
  }
  // Second pass: scales, offsets and the placement matrices.
  seek(start);
  lastRecord_ = 0;
  // Lives outside the loop, so a part without a PSTA reference takes over the attribute of the
  // part before it.
  int32_t attribute = 0;
  for (int64_t r = 0; r < records; ++r) {
    next();
    recordNumber();
    Part& p = partAt(lastRecord_ - psBase_);
    p.pl.childPart.clear();
    p.pl.childReference.clear();
    for (size_t i = 0; i < 30 && i < p.pl.transforms.size(); ++i) p.pl.transforms[i] = Matrix{};
    p.pl.ox = p.pl.oy = 0;
    p.pl.scale = 1.0;
    const int64_t refs = count(integer());
    for (int64_t i = 0; i < refs; ++i) {
      const int64_t d = integer();
      if (definition(d).kind == key("PSTA")) attribute = static_cast<int32_t>(d);
    }
    p.attribute = attribute;
    skip(1);
    if (!shortLayout_) {
      // The line is present in either case, but its value counts as a scale only when the
      // attribute's i4 is 0. Otherwise the scale stays at 1.
      if (definition(attribute).i4 == 0) p.pl.scale = real();
      else skip(1);
      p.pl.ox = realf();
      p.pl.oy = realf();
      skip(D);
    }
    skip(2 + D);
    const int64_t c = integer();
    if (c < 0 || c > kMaxPlacements) fail();
    for (int64_t i = 0; i < c; ++i) {
      skip(3);
      skip(count(integer()));
      Part& q = partAt(integer() - psBase_);
      Matrix m;
      // The matrix is written row by row with the translation at the end of each row, so tx comes
      // before m21.
      m.m11 = real();
      m.m12 = real();
      m.tx = real();
      m.m21 = real();
      m.m22 = real();
      m.ty = real();
      if (q.pl.transformCount >= kMaxPlacements + 30) fail();
      // Matrices beyond the current size make the table grow in steps: with 30 stored in 30 places
      // it becomes 60. The limit above bounds this growth.
      if (static_cast<size_t>(q.pl.transformCount) >= q.pl.transforms.size()) {
        q.pl.capacity += 30;
        q.pl.transforms.resize(static_cast<size_t>(q.pl.transformCount) + 30);
      }
      q.pl.transforms[static_cast<size_t>(q.pl.transformCount++)] = m;
      skip(shortLayout_ ? 3 : 4);
    }
    skipToEnd();
  }
  lastRecord_ = 0;
}

// Called at each part marker, it decides whether the part just read comes again for its next
// placement or the next part begins. The first call merely sets up part 0.
void MiReadState::walk() {
  next();
  if (instance_ < 0) {
    current_ = 0;
    instance_ = 0;
    partStart_ = position();
    return;
  }
  ++instance_;
  const Part& p = part();
  // Going back to partStart_ makes the main loop read the same groups again with a higher instance
  // number. With three instances the part is read as 0, 1 and 2, and the next marker after that
  // moves on. A part without points is not repeated.
  if (p.pl.instanceCount > 1 && instance_ < p.pl.instanceCount && p.count[S61] > 0) {
    seek(partStart_);
    lastRecord_ = 0;
    return;
  }
  // A further marker without a part in the directory means the two disagree.
  if (static_cast<size_t>(current_) + 1 >= parts_.size()) fail();
  ++current_;
  instance_ = 0;
  partStart_ = position();
}

// ---- the read

int32_t MiReadState::run() {
  s_.loadProgress(MSG_MI_READ_PROGRESS, 100);
  // Line styles.
  for (int i = 0; i < 9; ++i) {
    char name[21] = "";
    MSG_LoadString(kStyles[i].message, name, sizeof name);
    DashRecord* r = s_.desc->dashTable != nullptr ? EGF_GetDashRecordByName(s_.desc->dashTable, name) : nullptr;
    if (r != nullptr && r->style != 0 && r->style != 1 && r->style != 2) efl_NoteMissingItem(MSG_MI_STYLE_TWICE, name);
    if (r == nullptr) {
      r = EGF_CreateDashRecord();
      if (r == nullptr) fail(EFL_ERR_MEMORY);
      std::snprintf(r->name, sizeof r->name, "%s", name);
      if (s_.desc->dashTable == nullptr) {
        // An empty table: the first style is record 1, the others follow it.
        r->style = 1;
        s_.desc->dashTable = r;
      } else {
        EGF_AppendDashRecord(s_.desc->dashTable, r);
      }
    }
    r->count = static_cast<uint8_t>(kStyles[i].count);
    // A style that exists under the same name is overwritten with the reader's own pattern, so the
    // result does not depend on what the table held before.
    for (int j = 0; j < kStyles[i].count; ++j) r->lengths[j] = kStyles[i].values[j] * 4096;
    r->unit = 2;
    styles_[i] = r->style;
  }
  prepass();
  // prepass() has read up to the end of the directory, so the stream goes back to the start and
  // the end flag is cleared before the real walk.
  seek(start_);
  eof_ = false;
  readLine();
  for (;;) {
    if (find("#~") != 0) break;
    const char* g = std::strstr(line_, "#~");
    const int64_t code = leadingInteger(g + 2);
    const bool parts = haveDirectory_ && instance_ >= 0;
    // Groups are read only when the directory gave the current part records for them. Others fall
    // through to the last branch, which reads past the marker.
    auto has = [&](int sec) { return parts && part().count[sec] > 0; };
    if (code == 2 && !haveDirectory_) {
      directory();
    } else if (code == 3 && haveDirectory_) {
      header();
    } else if (code == 5 && haveDirectory_) {
      if (layerCount_ >= static_cast<int32_t>(layerNumbers_.size())) fail();
      // The construction layer is appended after the layers found so far, so the definitions of
      // group 41 have to come before this group for the named layers to keep their indexes.
      construction_ = layerCount_;
      haveConstruction_ = true;
      layerNumbers_[static_cast<size_t>(layerCount_++)] = 1;
      if (psCount_ > 0) partStructure();
      else next();
    } else if (code == 6 && haveDirectory_) {
      walk();
    } else if (code == 41 && haveDirectory_ && defCount_ > 0) {
      definitions();
    } else if (code == 42 && haveDirectory_ && dtvCount_ > 0) {
      textDefinitions();
    } else if (code == 61 && has(S61)) {
      groupPoints();
    } else if (code == 62 && has(S62)) {
      groupGeometry();
    } else if (code == 63 && has(S63)) {
      groupContours();
    } else if (code == 71 && has(S71)) {
      group71();
    } else if (code == 72 && has(S72)) {
      group72();
    } else if (code == 81 && has(S81)) {
      group81();
    } else {
      next();
    }
    // Drawn groups need the drawing header's context.
    if (code >= 61 && code <= 81 && ctx_ == nullptr && parts && code != 63) fail();
  }
  if (!haveDirectory_) fail();
  // The caller gets the context for its next read and owns it from here on, so ownCtx_ is cleared.
  if (slot_ != nullptr && *slot_ == nullptr && ctx_ != nullptr && ownCtx_) {
    *slot_ = ctx_;
    ownCtx_ = false;
  }
  // CAD layers.
  EdtDesc* d = s_.desc;
  const auto room = static_cast<size_t>(layerCount_) + 1;
  // The new table is allocated before the old layers are destroyed, so a failure here leaves the
  // descriptor as it was. The additional entry gives layer 0 a place when the file defines no
  // layers.
  auto* table = static_cast<void**>(RMM_CallocName(room, sizeof(void*), __FILE__, __LINE__));
  if (table == nullptr) fail(EFL_ERR_MEMORY);
  if (d->cadLayers != nullptr) {
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
      if (d->cadLayers[i] != nullptr) OBJ_DestroyObject(d->cadLayers[i]);
    RMM_Free(d->cadLayers);
  }
  d->cadLayers = table;
  d->cadLayerCount = 0;
  // Layer 0 is the construction layer of a file without part structure.
  for (int32_t i = 0; i < std::max(layerCount_, 1) && static_cast<size_t>(i) < layerUsed_.size(); ++i) {
    // An unused layer leaves a null entry instead of closing the gap, because elements refer to
    // layers by index. With layers 0 and 2 in use the count is 3 and entry 1 is null.
    if (layerUsed_[static_cast<size_t>(i)] == 0) continue;
    char name[CAD_NAME_SIZE + 1] = "";
    // Without part structure there is no construction layer of its own:
    // index 0 stands for it unless it is a named layer.
    const bool construction = haveConstruction_ ? i == construction_ : i == 0 && layerCount_ == 0;
    if (construction) {
      std::snprintf(name, sizeof name, "%s", "CONSTRUCTION");
    } else {
      std::snprintf(name, sizeof name, "%s", definition(firstLayer_ + i).name);
    }
    void* layer = eel_CreateCadLayer(name, CAD_COLOUR_UNSET, CAD_COLOUR_UNSET);
    if (layer == nullptr) fail(EFL_ERR_MEMORY);
    // The construction layer is hidden unless the drawing header's mode is 3.
    if (construction && headerMode_ != 3) {
      EEL_SetCadLayerProp(layer, CADPROP_SHOWN, 0);
    }
    table[i] = layer;
    // The count grows as layers are entered, so if a later one fails it covers just the entries
    // made so far.
    d->cadLayerCount = std::max<uint32_t>(d->cadLayerCount, static_cast<uint32_t>(i + 1));
  }
  return 0;
}

}  // namespace mi
}  // namespace tarvex::vec

using namespace tarvex::vec;
using namespace tarvex::vec::mi;

extern "C" {

// Runs a read from start to end and reports it as a result code: the session and its buffers are
// checked before a reader exists, and a null or unsuitable stream ends the call before anything is
// parsed.
TARVEX_API int32_t EFL_ReadMIFile(void* layer, void** cad, Stream* stream) {
  ReadSession s(layer, "miread");
  if (s.busy()) return kBusy;
  if (s.layer == nullptr || s.map == nullptr) return -1;
  MPL_SetElemMap(1200, 1200, 0, 0, s.map);
  if (!s.allocWork()) return EFL_ERR_MEMORY;
  if (!s.haveTarget()) return EFL_ERR_NOTARGET;
  efl_ResetMissingItems();
  if (stream == nullptr || !s.measureAndCheck(stream)) return EFL_ERR_MEMORY;
  int32_t result = 0;
  // The parser reports errors by throwing from any depth. The exceptions are turned into codes
  // here because they must not cross into C callers.
  try {
    MiReadState reader(s, stream, cad);
    result = reader.run();
  } catch (const Fail& f) {
    result = f.code;
  } catch (const std::bad_alloc&) {
    result = EFL_ERR_MEMORY;
  }
  // The log is closed for failed reads too, while the bounding rectangle and the success mark are
  // set for complete ones only.
  s.logAndClear();
  if (result == 0) {
    EEL_CalcObjectMer(s.map, &s.desc->root->hdr);
    s.succeed(EFC_MI);
  }
  return result;
}

}  // extern "C"
