/* The design-file layer of the DGN reader: the probes, the in-memory images
 * of the master file and its reference files, the scan of the header
 * elements (views, colour table, reference attachments), the view and
 * reference transforms, and the filtered element walk that hands every
 * drawable element to its row of the handler table. */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dgn_colours.h"
#include "dgn_session.h"
#include "tarvex22.h"

namespace tarvex::dgn {
namespace {

// Read buffer of the image load, and the largest file image kept: the
// elements are copied at most once, so an image never outgrows its file.
constexpr uint32_t kReadBuffer = 16384;
// Required count of words after the first four bytes of the type 9, level 8 element: 2 * 766 + 4 =
// 1536 bytes in all. scanHeader ends its scan on another count.
constexpr int kHeaderWtf = 766;

// True for the types whose components follow them as separate elements. walkImage uses it to let
// those components share the header's fate.
bool isComplexHeader(int type) {
  switch (type) {
    case 0: case 1: case 2: case 7: case 12: case 14: case 18: case 19: case 24: case 27: case 34: case 87:
      return true;
    default:
      return false;
  }
}

// ---- Probe ----

int32_t readWord(Stream* s, uint16_t* w) {
  uint8_t b[2];
  // A short read counts as failure, so skipElement gives -1 at the end of the stream.
  if (FLR_Read(s, b, 2) != 2) return -1;
  *w = getWord(b);
  return 0;
}

// Reads one element's header word and skips its body; the type or -1.
int skipElement(Stream* s, uint16_t* first) {
  // The second word counts the 16-bit words still to come, so the relative seek lands on the next
  // element: a count of 766 skips 1532 bytes.
  uint16_t w0 = 0, wtf = 0;
  if (readWord(s, &w0) != 0 || readWord(s, &wtf) != 0) return -1;
  if (FLR_Seek(s, 2 * static_cast<int32_t>(wtf), FLR_SEEK_CUR) < 0) return -1;
  if (first != nullptr) *first = w0;
  // Bit 15 is the deleted mark and is masked off: 0x0908 and 0x8908 both give type 9.
  return (w0 >> 8) & 0x7F;
}

// ---- File images ----

// Loads the elements of the stream from its start into a new image.
int loadImage(Session& s, Stream* stream) {
  // Returns the image's index in s.images, which reference slots keep, or -1 if the stream cannot
  // be positioned.
  FileImage img;
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return -1;
  // The whole file through reads of the buffer's size, straight into place.
  std::vector<uint8_t> buf;
  // The size only sets the reservation; the loop below reads until a read comes back short.
  const int32_t size = FLR_Seek(stream, 0, FLR_SEEK_END);
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return -1;
  if (size > 0) buf.reserve(static_cast<size_t>(size) + kReadBuffer);
  for (;;) {
    const size_t have = buf.size();
    // Grow by one buffer, read into the new tail, then cut back to what arrived. A failed read
    // counts as 0 bytes, which keeps the earlier data and ends the loop.
    buf.resize(have + kReadBuffer);
    const int32_t got = FLR_Read(stream, buf.data() + have, kReadBuffer);
    buf.resize(have + static_cast<size_t>(std::max(got, 0)));
    if (got < static_cast<int32_t>(kReadBuffer)) break;
  }
  img.bytes.reserve(buf.size());
  size_t at = 0;
  while (at + 4 <= buf.size()) {
    const uint16_t w0 = getWord(&buf[at]);
    // 0xFFFF in place of a header word marks the end of the design.
    if (w0 == 0xFFFF) break;
    const int wtf = getWord(&buf[at + 2]);
    const int type = (w0 >> 8) & 0x7F;
    // The count leaves out the two words just read, hence the 4 extra bytes. They also make sure
    // that the position moves on for a count of 0.
    const size_t length = 2 * static_cast<size_t>(wtf) + 4;
    // Deleted elements are stepped over before the limits are checked, so a deleted element with
    // an odd count does not end the load.
    if ((w0 & 0x8000) != 0) {
      at += length;
      continue;
    }
    if (wtf > kMaxWtf || wtf < kMinWtf || type == 0) break;
    // An element is stored only up to kMaxStored and the end of the data, but the position
    // advances by its full length. Decoders must therefore bound themselves by the stored size,
    // not by the word count.
    const size_t stored = std::min({length, kMaxStored, buf.size() - at});
    // Offsets rather than pointers, as img.bytes can still move while it is being filled.
    img.elements.emplace_back(static_cast<uint32_t>(img.bytes.size()), static_cast<uint32_t>(stored));
    img.bytes.insert(img.bytes.end(), buf.begin() + static_cast<std::ptrdiff_t>(at),
                     buf.begin() + static_cast<std::ptrdiff_t>(at + stored));
    // Ten steps per element: for the master, one is used by the header scan and nine by the
    // drawing walk.
    s.progressTotal += 10;
    // The first type 5 or 9 element met settles the provisional 3-D answer; scanHeader replaces it
    // when it finds a usable type 9 header.
    if ((type == 5 || type == 9) && !s.walk3DSeen) {
      s.walk3DSeen = true;
      if ((w0 & 0xC0) != 0) s.walk3D = true;
    }
    at += length;
  }
  s.images.push_back(std::move(img));
  return static_cast<int>(s.images.size()) - 1;
}

// The result points into the image's bytes and copies nothing, so it must not outlive them.
Elem elemAt(const FileImage& img, size_t i) {
  return Elem{img.bytes.data() + img.elements[i].first, img.elements[i].second};
}

// ---- Scan criteria and the filtered walk ----

struct Criteria {
  // With this off, walkImage lets every type through; levelFilter works the same way for levels.
  bool typeFilter = false;
  bool levelFilter = false;
  // With this off, components are tested one by one instead of following their header.
  bool complexHandling = true;
  uint8_t types[16] = {};  // bit type - 1
  uint64_t levels = ~0ull;
  void allowType(int t) {
    // Type 66 becomes index 65, which is byte 8, bit 1. Types outside 1 to 128 are ignored.
    if (t >= 1 && t <= 128) types[(t - 1) / 8] |= static_cast<uint8_t>(1u << ((t - 1) % 8));
  }
  // Only the lower bound is checked, so t must not exceed 128.
  bool typeOn(int t) const { return t >= 1 && (types[(t - 1) / 8] & (1u << ((t - 1) % 8))) != 0; }
};

// Level n is bit n - 1, and level 0 shares bit 63 with level 64. The level must lie in 0 to 64, or
// the shift is undefined.
bool levelOn(uint64_t mask, int level) {
  const int l = level == 0 ? 64 : level;
  return ((mask >> (l - 1)) & 1) != 0;
}

// Walks the image, calling visit for every element that passes the
// criteria; components follow their complex header's fate.
template <typename Visit>
void walkImage(Session& s, const FileImage& img, const Criteria& c, Visit&& visit) {
  // 0 means that no complex header is in force, so even an element marked as a component is tested
  // on its own.
  int complexState = 0;  // 1 taking components, 2 skipping them
  for (size_t i = 0; i < img.elements.size(); ++i) {
    // Counted before the filters, so skipped elements move the progress too.
    s.progressCounter += s.progressStep;
    progress(s);
    const Elem e = elemAt(img, i);
    const int type = e.type();
    // The state is left alone here, so a complex header nested in another one follows the outer
    // header. Only an element without the component mark can change the state.
    if (e.complex() && complexState != 0) {
      // A visit that returns false ends the whole walk.
      if (complexState == 1 && !visit(e)) return;
      continue;
    }
    bool pass = true;
    if (c.typeFilter && !c.typeOn(type)) pass = false;
    if (pass && c.levelFilter && !levelOn(c.levels, e.level())) pass = false;
    // A rejected header sets 2, which drops its components even where their own type and level
    // would pass.
    complexState = c.complexHandling && isComplexHeader(type) ? (pass ? 1 : 2) : 0;
    if (pass && !visit(e)) return;
  }
}

// ---- Header scan ----

void decodeView(ViewRecord& v, const uint8_t* p) {
  // A view record is 118 bytes long; the fields read here take up the first 106, with the
  // rotation's nine doubles starting at byte 34.
  v.flags = getWord(p);
  v.levels = 0;
  // Word k holds levels 16k + 1 to 16k + 16, lowest level in the lowest bit.
  for (int k = 0; k < 4; ++k) v.levels |= static_cast<uint64_t>(getWord(p + 2 + 2 * k)) << (16 * k);
  // levelOn uses bit 63 for level 0 as well, so setting it keeps level 0 elements visible in each
  // view.
  v.levels |= 1ull << 63;
  for (int k = 0; k < 3; ++k) {
    v.origin[k] = getInt32(p + 10 + 4 * k);
    v.delta[k] = getUInt32(p + 22 + 4 * k);
  }
  for (int k = 0; k < 9; ++k) v.rotation[k] = getDouble(p + 34 + 8 * k);
}

std::string lowerName(std::string n) {
  // The cast matters: std::tolower is undefined for negative char values, which bytes above 0x7F
  // can be.
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// The last component of a name written with '/', '\' or a device colon.
std::string baseName(const std::string& n) {
  // For example "disk:maps/plan.dgn" gives "plan.dgn"; a name without separators comes back whole.
  const size_t cut = n.find_last_of("/\\:");
  return cut == std::string::npos ? n : n.substr(cut + 1);
}

void attachReference(Session& s, const Elem& e) {
  // Slots are numbered from 1 in the file, so a 0 becomes -1 and is refused. The first attachment
  // to claim a slot keeps it.
  const int slot = static_cast<int>(e.byte(103)) - 1;
  if (slot < 0 || slot >= kSlots || s.slots[slot].inUse) return;
  if (!e.has(0, 494)) return;  // an attachment cut short by its stored length
  RefSlot& r = s.slots[slot];
  r = RefSlot{};
  // The low byte of word 18 is the name's length. The cap of 64 keeps the copy within bytes 38 to
  // 101, ahead of the slot byte at 103.
  const size_t nameLength = std::min<size_t>(e.word(18) & 0xFF, 64);
  std::string name(reinterpret_cast<const char*>(e.p + 38), nameLength);
  name = name.substr(0, name.find('\0'));
  r.fileName = name;
  r.displayed = (e.word(53) & 2) != 0;
  r.levels = 0;
  // Byte k holds levels 8k + 1 to 8k + 8, giving the same bit order as a view's level mask.
  for (int k = 0; k < 8; ++k) r.levels |= static_cast<uint64_t>(e.byte(124 + k)) << (8 * k);
  for (int k = 0; k < 3; ++k) {
    // The accessors for numbers take word indexes, so the byte offsets are halved.
    r.origin[k] = e.i32((188 + 4 * k) / 2);
    r.masterOrigin[k] = e.i32((280 + 4 * k) / 2);
  }
  for (int k = 0; k < 9; ++k) r.rotation[k] = e.dbl((200 + 8 * k) / 2);
  r.scale = e.dbl(136);
  // A scale of 0 would collapse the reference to a point and a non-finite one would spoil every
  // coordinate, so both become 1.
  if (r.scale == 0.0 || !std::isfinite(r.scale)) r.scale = 1.0;
  // The clip vertices, bounded by the bytes the attachment holds.
  const size_t count = e.word(246);
  // The subtraction cannot wrap because of the 494-byte check above. An element of 526 stored
  // bytes has room for 32 / 8 = 4 vertices, whatever its count says.
  const size_t room = (e.n - 494) / 8;
  for (size_t k = 0; k < std::min(count, room); ++k)
    r.clip.push_back({e.i32((494 + 8 * k) / 2), e.i32((498 + 8 * k) / 2)});
  // Set before the file is looked for, so a slot whose file cannot be found still counts as taken
  // and its name still takes part in the comparison below.
  r.inUse = true;

  // The file: the master itself, an earlier attachment's file, or located.
  const std::string base = lowerName(baseName(name));
  if (base.empty()) return;
  for (int k = 0; k < kSlots; ++k) {
    if (k != slot && s.slots[k].inUse && lowerName(baseName(s.slots[k].fileName)) == base) return;
  }
  // The master attached to itself reuses image 0. This cannot recurse, because drawImage does not
  // follow attachments.
  if (base == lowerName(s.masterName)) {
    r.image = 0;
    return;
  }
  if (s.masterName.empty()) return;  // a stream without a file: no references
  const size_t colon = name.find(':');
  // Drops a device prefix up to the first colon before the name is turned into a file spec.
  const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
  FileSpec master{};
  std::snprintf(master.directory, sizeof master.directory, "%s", s.masterDir.c_str());
  std::snprintf(master.name, sizeof master.name, "%s", s.masterName.c_str());
  FileSpec spec{};
  // A name that cannot be parsed or located leaves the slot without an image and without a
  // message; only a failed open is reported.
  if (flr_PathToFileSpec(local.c_str(), &spec) != 0) return;
  if (CFG_LocateXRef(ESC_DGN, &master, &spec) != 0) return;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    efl_NoteMissingItem(1066, name.c_str());
    return;
  }
  uint8_t first[2] = {};
  // Reading two bytes here does no harm to the load, as loadImage seeks back to the start itself.
  const bool read = FLR_Read(stream, first, 2) == 2;
  if (!read || ((first[0] & 0xC0) != 0 && !s.is3D)) {
    // A 3-D file under a 2-D master cannot be drawn into it.
    FLR_Close(stream);
    r = RefSlot{};
    return;
  }
  // loadImage may set these flags from the reference's elements. Restoring them keeps an attached
  // file from deciding whether the master is 3-D.
  const bool saved3D = s.walk3D, savedSeen = s.walk3DSeen;
  // On failure this is -1, and drawView skips slots with a negative image.
  r.image = loadImage(s, stream);
  s.walk3D = saved3D;
  s.walk3DSeen = savedSeen;
  FLR_Close(stream);
}

void scanHeader(Session& s) {
  // Files without a colour table use the default one.
  static_assert(sizeof s.colours == sizeof kDefaultColourTable);
  // Copied first, so that a colour table element met later in the scan overwrites it.
  std::memcpy(s.colours, kDefaultColourTable, sizeof s.colours);
  Criteria c;
  c.typeFilter = true;
  c.levelFilter = true;
  for (int t : {5, 9, 10, 66}) c.allowType(t);
  s.progressStep = 1;
  walkImage(s, s.images[0], c, [&s](const Elem& e) {
    const int type = e.type(), level = e.level();
    if (type == 9 && level == 8) {
      // A header of the wrong size ends the scan: elements after it, attachments and colours
      // included, are not read.
      if (e.wtf() != kHeaderWtf || !e.has(46, kViews * 118)) return false;
      // Both bits must be set here. Attachments that follow are checked against this value.
      s.is3D = (e.word(0) & 0xC0) == 0xC0;
      for (int v = 0; v < kViews; ++v) decodeView(s.views[v], e.p + 46 + 118 * v);
      // The first eight views all take the largest extent found among them on each axis: views
      // 1000 and 4000 wide are both treated as 4000 wide, so they share one scale.
      uint32_t largest[3] = {};
      for (int v = 0; v < 8; ++v)
        for (int k = 0; k < 3; ++k) largest[k] = std::max(largest[k], s.views[v].delta[k]);
      for (int v = 0; v < 8; ++v)
        for (int k = 0; k < 3; ++k) s.views[v].delta[k] = largest[k];
    } else if ((type == 66 && level == 5) || (type == 5 && level == 9)) {
      attachReference(s, e);
    } else if (type == 5 && level == 1 && e.word(15) == 434 && e.has(38, 768)) {
      // 256 entries of three bytes; mapColour explains how they are indexed.
      std::memcpy(s.colours, e.p + 38, 768);
    }
    return true;
  });
}

// ---- Transforms ----

Matrix multiply(const Matrix& a, const Matrix& b) {
  // Both are 3x4 matrices with an implied last row of 0 0 0 1. The product applies b first and
  // then a, so swapping the arguments changes the result.
  Matrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = j == 3 ? a.m[i][3] : 0.0;
      for (int k = 0; k < 3; ++k) v += a.m[i][k] * b.m[k][j];
      r.m[i][j] = v;
    }
  }
  return r;
}

void chooseMap(Session& s) {
  // Must be called after each change of s.transform, because mapPoint and plainTransform go by
  // s.pointMap and not by the matrix. Rotation terms below 1e-6 count as none.
  const Matrix& t = s.transform;
  if (s.is3D)
    s.pointMap = PointMap::Full3D;
  else if (std::fabs(t.m[0][1]) >= 1e-6 || std::fabs(t.m[1][0]) >= 1e-6)
    s.pointMap = PointMap::Full2D;
  else
    s.pointMap = PointMap::ScaleOffset;
}

// The view transform: the view's square scaled onto (0, 0, R, R).
bool buildViewTransform(Session& s, const ViewRecord& v) {
  double dx = v.delta[0], dy = v.delta[1];
  const double dz = v.delta[2];
  // A view without extent returns false before s.viewTransform is touched, and avoids the
  // divisions below.
  if (dx == 0 || dy == 0) return false;
  // The shorter side grows to the longer one, so one scale serves both: 4000 by 3000 is treated as
  // 4000 by 4000.
  if (dx / dy > 1) dy = dx;
  else if (dx / dy < 1) dx = dy;
  const double R = s.outputSize;
  // The y scale is negative because output y runs against design y. A depth of 0 gives a z scale
  // of 0 instead of a division by zero.
  const double sc[3] = {R / dx, -R / dy, dz != 0 ? 65536.0 / dz : 0.0};
  Matrix rot;
  if (s.is3D) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rot.m[i][j] = v.rotation[3 * i + j];
  } else {
    // 2-D files hold a 2x2 rotation in the first four doubles, row by row.
    rot.m[0][0] = v.rotation[0];
    rot.m[0][1] = v.rotation[1];
    rot.m[1][0] = v.rotation[2];
    rot.m[1][1] = v.rotation[3];
  }
  Matrix& m = s.viewTransform;
  m = Matrix{};
  const int rows = s.is3D ? 3 : 2;
  for (int i = 0; i < rows; ++i) {
    double off = 0;
    for (int j = 0; j < 3; ++j) {
      m.m[i][j] = sc[i] * rot.m[i][j];
      // The offset is minus the scaled and rotated origin, so the view's origin lands on 0.
      off -= m.m[i][j] * v.origin[j];
    }
    m.m[i][3] = off;
  }
  // The shift counts in whole output sizes. In an unrotated view the y range runs from 0 to -R at
  // this point, and a y shift of 1 moves it to R to 0.
  m.m[0][3] += s.shift[0] * R;
  m.m[1][3] += s.shift[1] * R;
  return true;
}

// The master transform of a reference: p' = s Rot (p - A) + B.
Matrix referenceMatrix(const Session& s, const RefSlot& r) {
  Matrix m;
  if (s.is3D) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = r.scale * r.rotation[3 * i + j];
  } else {
    m.m[0][0] = r.scale * r.rotation[0];
    m.m[0][1] = r.scale * r.rotation[1];
    m.m[1][0] = r.scale * r.rotation[2];
    m.m[1][1] = r.scale * r.rotation[3];
  }
  // The offset is B - s Rot A. With scale 2, no rotation, A = 100 and B = 50 it is -150, and the
  // point 100 maps to 200 - 150 = 50, which is B.
  for (int i = 0; i < 3; ++i) {
    double off = r.masterOrigin[i];
    for (int j = 0; j < 3; ++j) off -= m.m[i][j] * r.origin[j];
    m.m[i][3] = off;
  }
  return m;
}

int32_t roundOut(double v) {
  const double t = std::trunc(v + 0.5);
  // Only NaN differs from itself. It becomes 0, and the limits below clamp the rest, since
  // converting a double outside the int32 range is undefined.
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return static_cast<int32_t>(0x80000000u);
  return static_cast<int32_t>(t);
}

// ---- Element decoding ----

void outlinePieces(Session& s, const DgnElement& d, bool splitOnY) {
  // Draws a vertex list as separate outlines, cut at the disconnect marks. With splitOnY both
  // coordinates must carry the mark; without it x alone is enough.
  const Elem& e = d.raw;
  // Read as signed, so a count above 32767 turns negative and draws nothing.
  const int count = static_cast<int16_t>(e.word(18));
  const size_t stride = s.is3D ? 6 : 4;  // words per vertex
  std::vector<OutPoint> piece;
  auto flush = [&]() {
    // A piece with a single point is dropped, but still cleared so that it cannot join the next
    // one.
    if (piece.size() >= 2) putOutline(s, piece.data(), static_cast<int>(piece.size()));
    piece.clear();
  };
  for (int k = 0; k < count; ++k) {
    // Vertices start at word 19, two words per coordinate: in 2-D, vertex 2 is at word 27.
    const size_t w = 19 + stride * static_cast<size_t>(k);
    if (!e.has(w * 2, stride * 2)) break;  // vertex count bounded by the element
    const int32_t x = e.i32(w), y = e.i32(w + 2);
    // Tested on the raw values, because a mapped mark could no longer be recognised.
    if (x == kDisconnect && (!splitOnY || y == kDisconnect)) {
      flush();
      continue;
    }
    const double z = s.is3D ? e.i32(w + 4) : 0.0;
    piece.push_back(mapPoint(s, x, y, z));
  }
  // No mark follows the last piece, so it is put out here.
  flush();
}

// The vertices of a type 4/6/11/21 element as design points (at most the
// element's stored vertices).
std::vector<std::array<double, 3>> vertices(const Session& s, const Elem& e) {
  // Disconnect marks come through as ordinary values; a caller that cares must test for them
  // before mapping.
  std::vector<std::array<double, 3>> out;
  const int count = static_cast<int16_t>(e.word(18));
  const size_t stride = s.is3D ? 6 : 4;
  for (int k = 0; k < count; ++k) {
    const size_t w = 19 + stride * static_cast<size_t>(k);
    if (!e.has(w * 2, stride * 2)) break;
    out.push_back({static_cast<double>(e.i32(w)), static_cast<double>(e.i32(w + 2)),
                   s.is3D ? static_cast<double>(e.i32(w + 4)) : 0.0});
  }
  return out;
}

// A 3x3 matrix of a unit quaternion stored as four 32-bit integers.
void quaternion(const Elem& e, size_t word, double rot[9]) {
  // Each component is a fraction of 2147483647, with w first. A stored w of 2147483647 and three
  // zeros gives the identity matrix.
  const double w = e.i32(word) / 2147483647.0, x = e.i32(word + 2) / 2147483647.0;
  const double y = e.i32(word + 4) / 2147483647.0, z = e.i32(word + 6) / 2147483647.0;
  rot[0] = 1 - 2 * (y * y + z * z);
  rot[1] = 2 * (x * y - w * z);
  rot[2] = 2 * (x * z + w * y);
  rot[3] = 2 * (x * y + w * z);
  rot[4] = 1 - 2 * (x * x + z * z);
  rot[5] = 2 * (y * z - w * x);
  rot[6] = 2 * (x * z - w * y);
  rot[7] = 2 * (y * z + w * x);
  rot[8] = 1 - 2 * (x * x + y * y);
}

void planeRotation(double radians, double rot[9]) {
  // Same row-by-row layout as quaternion() fills, so the stroking functions take 2-D and 3-D
  // rotations alike.
  const double c = std::cos(radians), sn = std::sin(radians);
  const double r[9] = {c, -sn, 0, sn, c, 0, 0, 0, 1};
  std::memcpy(rot, r, sizeof r);
}

constexpr double kAngleUnit = 4.84813681109536e-08;  // 1/360,000 degree in radians

// Sign-and-magnitude angle: bit 31 set means negative.
double signedAngle(uint32_t v) {
  // Not two's complement: 0x80057E40 is -360000, which is minus one degree.
  const double mag = static_cast<double>(v & 0x7FFFFFFFu);
  return (v & 0x80000000u) != 0 ? -mag : mag;
}

// True when design axes stay parallel to output axes; text attributes and dimensions depend on it.
bool plainTransform(const Session& s) { return !s.is3D && s.pointMap == PointMap::ScaleOffset; }

// ---- Handlers ----

using Handler = void (*)(Session&, const DgnElement&);

void noteUnsupported(const char* name) { efl_NoteMissingItem(1069, name); }

void hNothing(Session&, const DgnElement&) {}

void hDefault(Session&, const DgnElement& d) {
  char name[64];
  std::snprintf(name, sizeof name, "NULL -- Type %d, Level %d", d.type, d.level);
  noteUnsupported(name);
}

void hLine(Session& s, const DgnElement& d) {
  const Elem& e = d.raw;
  const size_t stride = s.is3D ? 6 : 4;
  // A line has no vertex count, so its two end points start at word 18, byte 36. They take 16
  // bytes in 2-D and 24 in 3-D.
  if (!e.has(36, stride * 4)) return;
  OutPoint p[2];
  p[0] = mapPoint(s, e.i32(18), e.i32(20), s.is3D ? e.i32(22) : 0.0);
  p[1] = mapPoint(s, e.i32(18 + stride), e.i32(20 + stride), s.is3D ? e.i32(22 + stride) : 0.0);
  putOutline(s, p, 2);
}

void hLineString(Session& s, const DgnElement& d) { outlinePieces(s, d, false); }

void hShape(Session& s, const DgnElement& d) {
  std::vector<OutPoint> pts;
  for (const auto& v : vertices(s, d.raw)) {
    // Marks are passed on unmapped so that putShape and the loop below can still find them.
    if (v[0] == kDisconnect && v[1] == kDisconnect)
      pts.push_back({kDisconnect, kDisconnect});
    else
      pts.push_back(mapPoint(s, v[0], v[1], v[2]));
  }
  if (pts.empty()) return;
  // A result of 1 asks the caller to draw the outline itself; with another result the shape is
  // finished.
  if (putShape(s, pts.data(), static_cast<int>(pts.size())) == 1) {
    // Stroked: the outline, closed, piece by piece.
    std::vector<OutPoint> piece;
    for (const OutPoint& p : pts) {
      if (p.x == kDisconnect && p.y == kDisconnect) {
        if (piece.size() >= 2) putOutline(s, piece.data(), static_cast<int>(piece.size()));
        piece.clear();
      } else {
        piece.push_back(p);
      }
    }
    if (piece.size() >= 2) putOutline(s, piece.data(), static_cast<int>(piece.size()));
  }
}

void hCurve(Session& s, const DgnElement& d) { interpolateCurve(s, vertices(s, d.raw)); }

void hEllipse(Session& s, const DgnElement& d) {
  const Elem& e = d.raw;
  const double a = e.dbl(18), b = e.dbl(22);
  double rot[9];
  double ox, oy, oz = 0;
  if (s.is3D) {
    // The last field read, oz at word 42, ends at byte 92; in 2-D, oy at word 32 ends at byte 72.
    if (!e.has(0, 92)) return;
    quaternion(e, 26, rot);
    ox = e.dbl(34);
    oy = e.dbl(38);
    oz = e.dbl(42);
  } else {
    if (!e.has(0, 72)) return;
    planeRotation(e.i32(26) * kAngleUnit, rot);
    ox = e.dbl(28);
    oy = e.dbl(32);
    const double sx = s.transform.m[0][0];
    // Only equal axes are offered to putEllipse, since a circle looks the same at any rotation.
    // Unequal axes, a zero scale or a result of 1 lead to strokeArc. The minus undoes the negative
    // y scale of the view transform.
    if (a == b && sx != 0 && s.transform.m[1][1] != 0 &&
        putEllipse(s, a * sx, -(b * s.transform.m[1][1]), mapPoint(s, ox, oy)) != 1)
      return;
  }
  strokeArc(s, 0, 2 * M_PI, a, b, ox, oy, oz, rot);
}

void hArc(Session& s, const DgnElement& d) {
  const Elem& e = d.raw;
  // The start angle is an ordinary signed integer, but the sweep is sign and magnitude, so the two
  // need different decoding.
  const double start = e.i32(18), sweep = signedAngle(e.u32(20));
  const double a = e.dbl(22), b = e.dbl(26);
  double rot[9];
  double ox, oy, oz = 0;
  if (s.is3D) {
    if (!e.has(0, 100)) return;
    quaternion(e, 30, rot);
    ox = e.dbl(38);
    oy = e.dbl(42);
    oz = e.dbl(46);
  } else {
    if (!e.has(0, 80)) return;
    const int32_t rotation = e.i32(30);
    planeRotation(rotation * kAngleUnit, rot);
    ox = e.dbl(32);
    oy = e.dbl(36);
    const double sx = s.transform.m[0][0], sy = s.transform.m[1][1];
    // putArc takes degrees, hence the division by 360000, while strokeArc below takes radians
    // through kAngleUnit. Only a result of 1 goes on to stroking.
    const int r = putArc(s, a * sx, -(b * sy), mapPoint(s, ox, oy), start / 360000.0, sweep / 360000.0,
                         rotation / 360000.0);
    if (r == 2) return;  // a zero sweep draws nothing
    if (r != 1) return;
  }
  // Needed for 3-D arcs too, which arrive here without passing through putArc.
  if (sweep == 0) return;
  strokeArc(s, start * kAngleUnit, sweep * kAngleUnit, a, b, ox, oy, oz, rot);
}

void textOf(Session& s, const DgnElement& d, bool attribute) {
  const Elem& e = d.raw;
  const int font = e.byte(36);
  const double lengthMult = e.i32(19), heightMult = e.i32(21);
  double rot[9];
  double ox, oy, oz = 0;
  size_t countAt, charsAt;
  double rotDeg = 0;
  if (s.is3D) {
    // The quaternion fills words 23 to 30, where 2-D text has one angle in words 23 and 24. This
    // moves the origin, the count and the characters further back in 3-D.
    quaternion(e, 23, rot);
    ox = e.i32(31);
    oy = e.i32(33);
    oz = e.i32(35);
    countAt = 74;
    charsAt = 76;
  } else {
    const int32_t angle = e.i32(23);
    rotDeg = angle / 360000.0;
    planeRotation(angle * kAngleUnit, rot);
    ox = e.i32(25);
    oy = e.i32(27);
    countAt = 58;
    charsAt = 60;
  }
  // Guarantees that e.n - charsAt below cannot wrap around.
  if (!e.has(charsAt, 0)) return;
  // The count is cut to the stored bytes: 2-D text with a count of 20 in 70 stored bytes gives
  // min(20, 70 - 60) = 10 characters.
  const int count = static_cast<int>(std::min<size_t>(e.byte(countAt), e.n - charsAt));
  const uint8_t* chars = e.p + charsAt;
  if (useFont(s, font) != 0) return;  // neither the font nor font 0: dropped
  // 3-D text is drawn as strokes, and so is a 2-D attribute under a rotated transform. Other text
  // goes to putText first and is stroked only if that returns 1.
  const bool stroke3D = s.is3D || (attribute && !plainTransform(s));
  if (!stroke3D) {
    const int r = putText(s, d, chars, count, lengthMult, heightMult, mapPoint(s, ox, oy), rotDeg, attribute, font,
                          e.byte(37));
    if (r != 1) return;
  }
  strokeText(s, chars, count, lengthMult, heightMult, ox, oy, oz, rot);
}

void hText(Session& s, const DgnElement& d) { textOf(s, d, false); }
void hAttribute(Session& s, const DgnElement& d) { textOf(s, d, true); }

void hPoles(Session& s, const DgnElement& d) {
  std::vector<OutPoint> pts;
  for (const auto& v : vertices(s, d.raw)) pts.push_back(mapPoint(s, v[0], v[1], v[2]));
  // A single pole defines no curve and is dropped.
  if (pts.size() >= 2) putPoles(s, pts.data(), static_cast<int>(pts.size()));
}

// The flag stays in the session after this handler returns, until the next such header.
// hCurveHeader does the same, with bit 7 of the same word.
void hSurfaceHeader(Session& s, const DgnElement& d) { s.closedSurface = (d.raw.word(20) >> 8) & 1; }
void hCurveHeader(Session& s, const DgnElement& d) { s.closedCurve = (d.raw.word(20) >> 7) & 1; }

void hPointString(Session& s, const DgnElement&) { noteUnsupported(s.is3D ? "Point String" : "Point String - 2d"); }
void hCone(Session&, const DgnElement&) { noteUnsupported("Cone"); }
void hSharedCellDef(Session&, const DgnElement&) { noteUnsupported("Shared Cell Definition"); }
void hSharedCell(Session&, const DgnElement&) { noteUnsupported("Shared Cell"); }
void hMultiline(Session&, const DgnElement&) { noteUnsupported("Multiline"); }
void hDimension(Session& s, const DgnElement& d) {
  // Linear dimensions under the plain scale-and-offset transform. Angular
  // ones (kind 4) are not drawn: the fields that hold their centre point,
  // offset and arc length are not known, and arcs from guessed fields would
  // be drawn in the wrong place.
  if (!plainTransform(s) || d.raw.word(34) != 0x8888) return;
  // The session is the only argument here and in the raster handlers below; dispatch has already
  // put the element into s.cur.
  drawLinearDim(s);
}
void hRasterRef(Session& s, const DgnElement&) { putRasterRef(s); }
void hRasterData(Session& s, const DgnElement&) { putRasterLine(s); }
void hRasterFile(Session& s, const DgnElement&) { putRasterFile(s); }

// One row per element type 0-90.
constexpr std::array<Handler, 91> makeTable() {
  std::array<Handler, 91> t{};
  // Each row is filled first, so dispatch cannot call a null handler.
  for (auto& h : t) h = hDefault;
  // Headers that draw nothing themselves: walkImage hands their components to dispatch one by one.
  for (int k : {2, 7, 12, 14, 18, 19}) t[k] = hNothing;
  t[3] = hLine;
  t[4] = hLineString;
  t[6] = hShape;
  t[11] = hCurve;
  t[15] = hEllipse;
  t[16] = hArc;
  t[17] = hText;
  t[21] = hPoles;
  t[22] = hPointString;
  t[23] = hCone;
  t[24] = hSurfaceHeader;
  t[27] = hCurveHeader;
  t[33] = hDimension;
  t[34] = hSharedCellDef;
  t[35] = hSharedCell;
  t[36] = hMultiline;
  t[37] = hAttribute;
  t[87] = hRasterRef;
  t[88] = hRasterData;
  t[90] = hRasterFile;
  return t;
}
constexpr std::array<Handler, 91> kHandlers = makeTable();

// ---- Dispatch ----

bool classAllowed(int cls, uint16_t flags) {
  // Classes 1, 2, 3 and 6 each depend on a flag of the view, 5 is not drawn at all, and the rest
  // are drawn in any view.
  switch (cls) {
    case 1: return (flags & (1u << 4)) != 0;
    case 2: case 6: return (flags & (1u << 12)) != 0;
    case 3: return (flags & (1u << 13)) != 0;
    case 5: return false;
    default: return true;
  }
}

void dispatch(Session& s, const Elem& e) {
  // A reference to s.cur, so the changes below reach the handlers and whatever they call with the
  // session.
  DgnElement& d = s.cur;
  decodeHeader(e, d);
  const ViewRecord& v = *s.drawView;
  // This comes on top of the level mask of the walk, so a reference's element must be on in both
  // masks. It also tests components singly, though their header has passed.
  if (!levelOn(v.levels, d.level)) return;
  if (!classAllowed(d.cls, v.flags)) return;
  switch (d.type) {
    case 7: if ((v.flags & (1u << 5)) == 0) return; break;
    case 22: if ((v.flags & (1u << 11)) == 0) return; break;
    // A type 90 element inside a complex element is not drawn on its own.
    case 90: if (d.complex) return; break;
    case 17: d.style = 0; break;
    default: break;
  }
  // decodeHeader looks for a linkage on every type, but only these five keep it.
  if (!(d.type == 3 || d.type == 4 || d.type == 6 || d.type == 21 || d.type == 15)) d.hasLinkage = false;
  // The table ends at 90, so higher types are ignored without a note.
  if (d.type >= 0 && d.type < static_cast<int>(kHandlers.size())) kHandlers[static_cast<size_t>(d.type)](s, d);
}

Criteria drawCriteria(uint64_t levels) {
  Criteria c;
  c.typeFilter = true;
  c.levelFilter = true;
  c.levels = levels;
  // Type 34 is absent, so walkImage skips such a definition together with its components. Types
  // 13, 25, 26 and 28 pass but have no handler of their own, so hDefault reports them.
  for (int t : {2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 33, 35, 36, 37,
                87, 88, 90})
    c.allowType(t);
  return c;
}

void drawImage(Session& s, int image, uint64_t levels) {
  // A slot without a loaded image simply draws nothing.
  if (image < 0 || image >= static_cast<int>(s.images.size())) return;
  walkImage(s, s.images[static_cast<size_t>(image)], drawCriteria(levels), [&s](const Elem& e) {
    dispatch(s, e);
    return true;
  });
}

// Handed to dgn_Callback_placeMask through the enumeration's data pointer. It owns nothing:
// drawReference still destroys content afterwards.
struct MaskState {
  GroupElement* dest;
  GroupElement* content;
  // Set after the first polygon is placed, so later ones do not add the content again.
  bool done;
  const MapRecord* map;
};

GroupElement* newGroup(uint32_t flags) {
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  // Callers must expect null; they then leave the reference out.
  if (g == nullptr) return nullptr;
  EEL_SetGroupFlags(g, flags);
  EEL_InitMer(&g->mer);
  return g;
}

// Draws one displayed reference slot into its group in the destination.
void drawReference(Session& s, RefSlot& r) {
  const Matrix saved = s.transform;
  // Reference to master comes first, then master to output, hence this order of arguments.
  s.transform = multiply(saved, referenceMatrix(s, r));
  chooseMap(s);
  // A first x of plus or minus 2147483647 means no clip. Widening to 64 bits lets llabs take
  // -2147483648 without overflow.
  const bool clipped = !r.clip.empty() && std::llabs(static_cast<int64_t>(r.clip[0][0])) != 2147483647;
  GroupElement* outer = s.dest;
  // Pass 1 only gathers the bounding box in mapPoint, so it needs no groups, and the clip does not
  // narrow the box.
  if (s.pass == 1) {
    drawImage(s, r.image, r.levels);
  } else if (!clipped) {
    if (GroupElement* g = newGroup(6)) {
      // The put functions add to s.dest, so swapping it collects the reference's elements in this
      // group.
      s.dest = g;
      drawImage(s, r.image, r.levels);
      s.dest = outer;
      Mer mer{};
      EEL_InitMer(&mer);
      // Measured only after drawing, when the children exist; the outer group then grows by the
      // same box.
      EEL_GetObjectMer(&g->hdr, &mer, s.map);
      g->mer = mer;
      EEL_AppendObject(outer, &g->hdr);
      EEL_ExpandMer(&outer->mer, &mer);
    }
  } else {
    // A scratch group that only holds the clip polygon until the callback has copied it. It does
    // not join the drawing and is destroyed below.
    GroupElement* clipGroup = newGroup(6);
    if (clipGroup != nullptr) {
      std::vector<OutPoint> pts;
      size_t count = r.clip.size();
      if (count >= 2 && r.clip[0] == r.clip[count - 1]) --count;  // a repeated last vertex
      for (size_t k = 0; k < count; ++k) {
        // Stored as an offset from the reference's origin: with an origin of 1000, a stored 50
        // stands for 1050.
        const auto& c = r.clip[k];
        if (c[0] == kDisconnect && c[1] == kDisconnect) {
          pts.push_back({kDisconnect, kDisconnect});
          continue;
        }
        // Clip vertices are in the reference file's coordinates.
        pts.push_back(mapPoint(s, c[0] + r.origin[0], c[1] + r.origin[1], r.origin[2]));
      }
      // putShape draws with the attributes in s.cur, so they are neutralised for the clip polygon
      // and put back before the content is drawn.
      const DgnElement savedCur = s.cur;
      s.cur.colour = 0;
      s.cur.weight = 0;
      s.cur.style = 0;
      s.cur.hasLinkage = false;
      s.dest = clipGroup;
      if (!pts.empty()) putShape(s, pts.data(), static_cast<int>(pts.size()), true);
      s.cur = savedCur;
      EEL_SetGroupFlags(clipGroup, 6 | 0x20);
      // If no clip polygon came out, the reference is left out rather than drawn unclipped.
      if (clipGroup->firstChild != nullptr) {
        if (GroupElement* content = newGroup(6)) {
          s.dest = content;
          drawImage(s, r.image, r.levels);
          Mer mer{};
          EEL_InitMer(&mer);
          EEL_GetObjectMer(&content->hdr, &mer, s.map);
          content->mer = mer;
          MaskState state{outer, content, false, s.map};
          EEL_EnumerateObject(nullptr, &clipGroup->hdr,
                              EEM_SELECTED | EEM_UNSELECTED | EEM_UNDELETED | EEM_BOUND_GROUPS | EEM_ALL_DEPTHS,
                              dgn_Callback_placeMask, &state);
          // The callback placed a copy, so the original still belongs to this function.
          EEL_DestroyObject(&content->hdr);
        }
      }
      s.dest = outer;
      EEL_DestroyObject(&clipGroup->hdr);
    }
  }
  s.dest = outer;
  // Without this the next slot would be placed relative to this reference instead of the master.
  s.transform = saved;
  chooseMap(s);
}

}  // namespace

// ---- Shared helpers ----

void decodeHeader(const Elem& e, DgnElement& d) {
  // Cleared first, so that no linkage or attribute of the previous element remains.
  d = DgnElement{};
  d.raw = e;
  d.level = e.level();
  d.type = e.type();
  d.complex = e.complex();
  d.wtf = e.wtf();
  for (int k = 0; k < 6; ++k) d.range[k] = e.range(2 + 2 * k);
  d.graphicGroup = e.word(14);
  d.attrIndex = e.word(15);
  d.properties = e.word(16);
  d.cls = d.properties & 0xF;
  const uint16_t sym = e.word(17);
  // Style is bits 0 to 2, weight bits 3 to 7 and colour the high byte: 0x0312 gives style 2,
  // weight 2, colour 3.
  d.style = sym & 7;
  d.weight = (sym >> 3) & 0x1F;
  d.colour = sym >> 8;
  // The index counts words from word 16: an index of 10 puts the linkage at byte (16 + 10) * 2 =
  // 52. It must fit both the element's stated length and its stored bytes.
  if ((d.properties & 0x800) != 0 && d.attrIndex + 16 <= d.wtf) {
    const size_t at = (16 + static_cast<size_t>(d.attrIndex)) * 2;
    if (e.has(at, 16)) {
      d.hasLinkage = true;
      std::memcpy(d.linkage, e.p + at, 16);
    }
  }
}

OutPoint mapPoint(const Session& s, double x, double y, double z) {
  const auto& m = s.transform.m;
  double u = 0, v = 0;
  switch (s.pointMap) {
    case PointMap::Full3D:
      u = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
      v = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
      break;
    case PointMap::Full2D:
      // Only this case passes the disconnect mark through; under the other two maps callers must
      // test for it before mapping.
      if (x == kDisconnect && y == kDisconnect) return {kDisconnect, kDisconnect};
      u = m[0][0] * x + m[0][1] * y + m[0][3];
      v = m[1][0] * x + m[1][1] * y + m[1][3];
      break;
    case PointMap::ScaleOffset:
    default:
      u = m[0][0] * x + m[0][3];
      v = m[1][1] * y + m[1][3];
      break;
  }
  // In pass 1 each finite point also widens the session's bounding box, in unrounded coordinates.
  // Mapping a point that is not drawn would therefore enlarge it.
  if (s.pass == 1 && std::isfinite(u) && std::isfinite(v)) {
    if (!s.boxSeen) {
      s.boxMin[0] = s.boxMax[0] = u;
      s.boxMin[1] = s.boxMax[1] = v;
      s.boxSeen = true;
    }
    s.boxMin[0] = std::min(s.boxMin[0], u);
    s.boxMax[0] = std::max(s.boxMax[0], u);
    s.boxMin[1] = std::min(s.boxMin[1], v);
    s.boxMax[1] = std::max(s.boxMax[1], v);
  }
  return {roundOut(u), roundOut(v)};
}

uint32_t mapColour(const Session& s, int index) {
  uint8_t r = 0, g = 0, b = 0;
  // Entry 0 of the table is skipped: index 0 reads entry 1 and index 254 reads entry 255. Other
  // indexes stay at 0, 0, 0.
  if (index >= 0 && index < 255) {
    r = s.colours[index + 1][0];
    g = s.colours[index + 1][1];
    b = s.colours[index + 1][2];
  }
  // Near-white and near-black both become 0xFFFFFF; other colours are packed red first, so 255,
  // 128, 0 gives 0xFF8000.
  if ((r >= 250 && g >= 250 && b >= 250) || (r < 6 && g < 6 && b < 6)) return 0xFFFFFF;
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

int probeFile(Stream* stream) {
  if (stream == nullptr) return 0;
  // The caller's position is kept and restored, and the probe reads from there, not from the start
  // of the stream.
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (at < 0) return 0;
  int result = 0;
  uint16_t first = 0;
  // Each call moves on by one element, so the order of the tests is the required order in the
  // file: types 9, 8, 10. The result is the number of dimensions, or 0 for no match.
  if (skipElement(stream, &first) == 9 && skipElement(stream, nullptr) == 8 && skipElement(stream, nullptr) == 10)
    result = (first & 0xC0) == 0xC0 ? 3 : 2;
  FLR_Seek(stream, at, FLR_SEEK_SET);
  return result;
}

int32_t openDesign(Session& s, Stream* master) {
  if (master == nullptr) return 32768;
  s.images.clear();
  s.progressTotal = 11;
  // The master must be image 0, as scanHeader, drawView and self-attachments rely on that index.
  if (loadImage(s, master) != 0) return 32768;
  // Set before the scan, because attachReference checks it and a file may lack a type 9 header.
  s.is3D = s.walk3D;
  scanHeader(s);
  return 0;
}

int32_t drawView(Session& s) {
  if (s.viewIndex < 0 || s.viewIndex > 7 || s.images.empty()) return 32768;
  // dispatch reads the level mask and flags through this pointer, so it must be set before
  // anything is drawn.
  s.drawView = &s.views[s.viewIndex];
  s.progressStep = 9;
  s.viewTransformSet = buildViewTransform(s, *s.drawView);
  if (s.calibrated) {
    // The raster's calibration replaces the scales and offsets; a pixel size
    // of 0 keeps the view's entries rather than dividing by it.
    const double* c = s.calibration;
    Matrix& m = s.viewTransform;
    if (c[0] != 0) {
      // Inverts x = c[0] * column + c[2]: with c[0] = 0.5 and c[2] = 100, x = 110 gives 220 - 200
      // = 20. The y line does the same with the sign turned.
      m.m[0][0] = 1 / c[0];
      m.m[0][3] = -c[2] / c[0];
    }
    if (c[4] != 0) {
      m.m[1][1] = -1 / c[4];
      m.m[1][3] = c[5] / c[4];
    }
    // Two usable pixel sizes are enough to place the drawing even when the view has no extent.
    s.viewTransformSet = s.viewTransformSet || (c[0] != 0 && c[4] != 0);
  }
  if (s.hasOverlay) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) s.transform.m[i][j] = 0;
    const int rows = s.is3D ? 3 : 2, cols = s.is3D ? 4 : 3;
    // Overlay rows have 3 values in 2-D and 4 in 3-D. The last one is the offset and goes to
    // column 3, so in 2-D overlay[2] lands in m[0][3].
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) s.transform.m[i][j == cols - 1 ? 3 : j] = s.overlay[i * cols + j];
  } else if (s.viewTransformSet) {
    s.transform = s.viewTransform;
  } else {
    return 0;  // no view extent: nothing can be placed
  }
  chooseMap(s);
  // All levels pass here because dispatch applies the view's mask. The references are drawn after
  // the master and so are appended behind it.
  drawImage(s, 0, ~0ull);
  for (RefSlot& r : s.slots) {
    if (!r.inUse || !r.displayed || r.image < 0) continue;
    drawReference(s, r);
  }
  return 0;
}

}  // namespace tarvex::dgn

using namespace tarvex::dgn;

extern "C" {

TARVEX_API int32_t dgn_Callback_placeMask(void*, ElementRecord* object, void* data, EnumState*) {
  auto* st = static_cast<MaskState*>(data);
  // Called for each object in the clip group; only the first polygon is used, and the rest return
  // at once.
  if (st == nullptr || object == nullptr || st->done || EGF_GetObjectClass(object) != ELC_POLYGON) return 0;
  GroupElement* g = newGroup(70);
  if (g == nullptr) return 0;
  Mer mer{};
  // A copy, because the original is destroyed together with the clip group.
  ElementRecord* mask = EEL_CopyObject(object);
  if (mask != nullptr) {
    EEL_AppendObject(g, mask);
    EEL_InitMer(&mer);
    EEL_GetObjectMer(mask, &mer, st->map);
    EEL_ExpandMer(&g->mer, &mer);
    // Changed only after the measuring above, which thus still sees a polygon.
    mask->type = 92;
    mask->flags |= ELF_MASK;
  }
  // Appended after the mask, so the mask comes first in the group. The box measured by
  // drawReference is reused for it.
  if (ElementRecord* content = EEL_CopyObject(&st->content->hdr)) {
    EEL_AppendObject(g, content);
    EEL_ExpandMer(&g->mer, &st->content->mer);
  }
  EEL_AppendObject(st->dest, &g->hdr);
  EEL_ExpandMer(&st->dest->mer, &g->mer);
  st->done = true;
  return 0;
}

}  // extern "C"
