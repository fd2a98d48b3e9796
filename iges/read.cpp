// The IGES reader's entry: the scan of the file's sections (record length
// from the first record's line end, the Terminate record's counts, the
// Global section's delimiters and units), the two passes (extents, then
// drawing), the placement of the drawing on the page, the nine line styles
// of the layer's dash table and the output adapter that turns the drawing
// engine's pen movements and note texts into polylines and texts.
//
// A read is one session object on the reading thread; the CAD context the
// reader keeps between reads is the module's only lasting state.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "iges.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "base/tarvex_alloc.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::iges {
namespace {

constexpr size_t kMaxPoints = 4005;
constexpr int32_t kDefaultPageExtent = 52800;
constexpr double kDegrees = 57.29577951;

// The work a read may do by default: far beyond the largest drawings (a
// pen operation is a few tens of nanoseconds).
constexpr int64_t kDefaultWorkLimit = 500'000'000;

struct Module {
  ACADinfo* own = nullptr;  // the context kept from read to read
  bool trace = false;
  int64_t workLimit = kDefaultWorkLimit;
};
Module& module() {
  static Module m;
  return m;
}

thread_local Session* tCurrent = nullptr;

struct StyleTemplate {
  uint32_t message;
  int count;
  int32_t pattern[6];
};
constexpr StyleTemplate kStyles[9] = {
    {MSG_STYLE_SOLID, 0, {}},
    {MSG_STYLE_DASH_DOT, 2, {7577600, -15155200}},
    {MSG_STYLE_DOTTED, 2, {1761280, -1761280}},
    {MSG_STYLE_DASH_POINT, 4, {11632640, -1761280, 1761280, -1761280}},
    {MSG_STYLE_DASH_DOT_DOT, 6, {10117120, -1761280, 1761280, -1761280, 1761280, -1761280}},
    {MSG_STYLE_LONG_DASH, 2, {10117120, -10117120}},
    {MSG_STYLE_CENTRED_DASH, 4, {11632640, -1761280, 3481600, -1761280}},
    {MSG_STYLE_CENTRED_DASH_DASH, 6, {10117120, -1761280, 1761280, -1761280, 1761280, -1761280}},
    {MSG_STYLE_PHANTOM, 6, {11632640, -1761280, 573440, -1761280, 573440, -1761280}},
};

int32_t sat32(double v) { return mpl_DoubleToInt32Sat(v); }

// ---- scan

int64_t fileSize(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  const int32_t size = FLR_Seek(s, 0, FLR_SEEK_END);
  FLR_Seek(s, 0, FLR_SEEK_SET);
  return size < 0 ? 0 : size;
}

// The whole file in memory: records are read from it by number. False when
// memory is short.
bool loadFile(Session& s) {
  s.fileSize = fileSize(s.stream);
  if (!tarvex::allocates([&] { s.data.resize(static_cast<size_t>(s.fileSize)); })) return false;
  size_t done = 0;
  while (done < s.data.size()) {
    const int32_t got = FLR_Read(s.stream, s.data.data() + done,
                                 static_cast<uint32_t>(std::min<size_t>(s.data.size() - done, 1u << 20)));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  s.data.resize(done);
  s.fileSize = static_cast<int64_t>(done);
  FLR_Seek(s.stream, 0, FLR_SEEK_SET);
  return true;
}

// Reads the Global section: the 26 parameters, the first two of which may
// name other delimiters for the rest.
void readGlobal(Session& s) {
  std::string text;
  for (int64_t r = s.sCount; r <= s.deBase && r - s.sCount < 100000; ++r) {
    readRecord(s, r);
    text.append(s.record, strnlen(s.record, 72));
  }
  loadText(s, std::move(text));
  StringCell c;
  readString(s, c);
  if (c.status == kGiven && !c.value.empty() && c.value[0] != ',') {
    // The delimiter after the first parameter is already the new one (a
    // ";" there is no record's end); the tokenizer, still reading with the
    // comma, did not pass it.
    s.paramDelimiter = c.value[0];
    if (s.position < s.buffer.size() && s.buffer[s.position] == s.paramDelimiter) ++s.position;
  }
  readString(s, c);
  if (c.status == kGiven && !c.value.empty()) s.recordDelimiter = c.value[0];
  // 3 to 26 by their kinds: S S S S I I I I I S R I S I R S R R S S I I S S.
  static constexpr char kKinds[] = "SSSSIIIIISRISIRSRRSSIISS";
  for (int i = 0; kKinds[i] != '\0'; ++i) {
    const int number = i + 3;
    if (kKinds[i] == 'S') {
      readString(s, c);
    } else if (kKinds[i] == 'R') {
      RealCell r;
      readReal(s, r);
    } else {
      IntCell v;
      readInt(s, v);
      if (number == 14) s.unitsFlag = v;
      if (number == 16) s.weightCount = v;
    }
  }
}

// The scan both passes start from: the last DE number, or -2 (no Start
// record), -3 (no Terminate record).
int32_t scanFile(Session& s) {
  char name[FLR_FULLNAME_SIZE] = {};
  FLR_GetFullFilename(s.stream, name);
  s.paramDelimiter = ',';
  s.recordDelimiter = ';';
  s.recordLength = 127;
  s.recordNumber = -1;
  readRecord(s, 0);
  if (s.record[72] != 'S' || s.record[79] != '1') return -2;
  if (s.record[80] == '\r' && s.record[81] == '\n')
    s.recordLength = 82;
  else if (s.record[80] == '\n')
    s.recordLength = 81;
  else
    s.recordLength = 80;
  s.recordNumber = -1;
  readRecord(s, (s.fileSize + 4) / s.recordLength - 1);
  if (s.record[72] != 'T' || s.record[79] != '1') return -3;
  auto count = [&](int column) {
    char text[8] = {};
    memcpy(text, s.record + column, 7);
    return static_cast<int32_t>(QEL_OS_atol(text));
  };
  s.sCount = count(1);
  s.gCount = count(9);
  s.dCount = count(17);
  s.pCount = count(25);
  if (s.sCount < 0 || s.gCount < 0 || s.dCount < 0 || s.pCount < 0) return -3;
  // The counts cannot say more records than the file holds.
  const int64_t records = s.fileSize / std::max(s.recordLength, 1) + 1;
  if (int64_t{s.sCount} + s.gCount + s.dCount + s.pCount > records) return -3;
  s.deBase = s.sCount + s.gCount - 1;
  s.pdBase = s.sCount + s.gCount - 1 + s.dCount;
  s.lastDe = s.dCount - 1;
  s.lastLine = int64_t{s.pdBase} + s.pCount;
  s.fileName = name;
  trace(stdout, "The last DE number in '%s' is %u\n", s.fileName.c_str(), static_cast<unsigned>(s.lastDe));
  s.recordNumber = -1;
  readRecord(s, 0);
  readGlobal(s);
  return s.lastDe;
}

// ---- passes

void pass(Session& s, int32_t last, int number) {
  MSG_LoadString(MSG_IGES_PROGRESS, s.progressFormat, sizeof s.progressFormat);
  resetPass(s, number);
  s.maxWeights = s.weightCount.value > 0 ? s.weightCount.value : 1.0;
  s.unitsScale = s.unitsFlag.value == 2 ? 0.03937 : 1.0;
  // A single Drawing, or else a single View, is drawn through.
  std::vector<int32_t> drawings, views;
  for (int32_t i = 1; i <= last && !s.failed; i += 2) {
    DirEntry e;
    readDirEntry(s, i, e);
    if (e.type == 404 && drawings.size() < 32) drawings.push_back(i);
    if (e.type == 410 && views.size() < 32) views.push_back(i);
  }
  int32_t selected = 0;
  // Several: the first (the choice would go to a prompt that answers none).
  if (!drawings.empty())
    selected = drawings.front();
  else if (!views.empty())
    selected = views.front();
  if (selected != 0) setupSelection(s, selected);
  s.lastProgress = -1;
  for (int32_t i = 1; i <= last && !s.failed; i += 2) {
    const int64_t p64 = (100LL * (number - 1) * last + 100LL * i) / (2LL * std::max(last, 1));
    const int p = static_cast<uint16_t>(p64);
    if (p % 5 == 0 && p != s.lastProgress) {
      char text[128];
      std::snprintf(text, sizeof text, s.progressFormat, p);
      status(text);
      s.lastProgress = p;
    }
    DirEntry e;
    readDirEntry(s, i, e);
    const bool draw = (e.type == 404 && selected == 0) ||
                      (e.subordinate.value == 0 && e.type != 308 && e.type != 320 && e.type != 404);
    if (draw && e.type != 0) drawByNumber(s, i, false);
  }
  endPass(s);
}

// ---- line styles

void setupLineStyles(Session& s) {
  if (s.desc == nullptr) return;
  for (size_t k = 0; k < 9; ++k) {
    const StyleTemplate& t = kStyles[k];
    char name[21] = {};
    MSG_LoadString(t.message, name, sizeof name);
    DashRecord* r = s.desc->dashTable != nullptr ? EGF_GetDashRecordByName(s.desc->dashTable, name) : nullptr;
    if (r == nullptr) {
      r = EGF_CreateDashRecord();
      if (r == nullptr) return;
      std::snprintf(r->name, sizeof r->name, "%s", name);
      if (s.desc->dashTable == nullptr) {
        r->style = 0;
        s.desc->dashTable = r;
      } else {
        EGF_AppendDashRecord(s.desc->dashTable, r);
      }
    }
    r->unit = 2;
    r->count = static_cast<uint8_t>(t.count);
    for (int i = 0; i < t.count; ++i) r->lengths[i] = t.pattern[i];
    s.styles[k] = r->style;
  }
}

// ---- mapping onto the page

const MapRecord* mapOf(void* object) {
  return object != nullptr ? tarvex::tslViewGet<VPROP_MAP>(nullptr, object) : nullptr;
}

void mapToPage(Session& s, ACADinfo* c) {
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const bool fit = prefs != nullptr && prefs->igsInputAutoScale != 0;
  const double factor = prefs != nullptr ? prefs->igsInputScaleFactor : 1.0;
  const int32_t units = prefs != nullptr ? prefs->igsInputUnits : 0;
  void* raster = COM_GetLoadedRaster(s.layer);
  const MapRecord* rasterMap = mapOf(raster);
  c->xOffset = c->yOffset = 0;
  MplRect page{};
  bool havePage = false;
  if (raster != nullptr && rasterMap != nullptr) {
    MplRect mer{};
    MPL_GetMER(&mer, rasterMap);
    MPL_PAGEtoWORK(&mer, &page, rasterMap);
    havePage = true;
  }
  if (fit) {
    double g = kDefaultPageExtent;
    if (havePage) g = page.x1 != page.x0 ? static_cast<double>(page.x1) - page.x0 : 1.0;
    double w = c->extMaxX - c->extMinX;
    if (!(w > 0)) w = 1.0;
    const double scale = g / w;
    c->xScale = c->yScale = scale;
    c->xOffset = sat32(std::trunc(-scale * c->extMinX));
    c->yOffset = sat32(std::trunc(scale * c->extMaxY));
  } else {
    const MapRecord* layerMap = s.map;
    switch (units) {
      case 0: c->xScale = c->yScale = factor; break;
      case 1:
        c->xScale = MPL_GetXres(layerMap) * factor;
        c->yScale = MPL_GetYres(layerMap) * factor;
        break;
      case 2:
        c->xScale = MPL_GetXres(layerMap) * factor * 0.39370078740157477;
        c->yScale = MPL_GetYres(layerMap) * factor * 0.39370078740157477;
        break;
      default: break;
    }
    const double h = havePage ? static_cast<double>(page.y1) - page.y0 : (c->extMaxY - c->extMinY) * c->yScale;
    if (!(h <= 2147483647.0 && h >= -2147483648.0))
      MSG_LogMsg_Named(-1, MSG_DRAWING_TOO_BIG_FOR_OFFSETS, 0, 0, "igsserv", __LINE__);
    else
      c->yOffset = static_cast<int32_t>(h);
  }
  c->transformSet = 1;
}

// ---- the pen's polylines

bool flushPolyline(Session& s) {
  if (s.points.size() < 2) return true;
  PolylineElement e{};
  e.hdr.type = ELT_POLYLINE;
  e.points = s.points.data();
  e.count = static_cast<uint32_t>(s.points.size());
  e.colour = s.lineColour;
  e.style = static_cast<uint32_t>(s.lineStyle) & 0xFFu;
  EGF_CalcPolylineMer(&e.hdr, s.map);
  return EEL_PutPolyline(s.desc->root, &e, nullptr) != nullptr;
}

}  // namespace

Session& session() { return *tCurrent; }

void trace(std::FILE* stream, const char* format, ...) {
  if (!module().trace) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

void status(const char* text) { COM_StatusMsg(text); }

uint32_t colourFor(int32_t number) {
  switch (number) {
    case 2: return 0xFF0000;
    case 3: return 0x00FF00;
    case 4: return 0x0000FF;
    case 5: return 0xFFFF00;
    case 6: return 0xFF00FF;
    case 7: return 0x00FFFF;
    default: return 0xFFFFFF;
  }
}

int32_t lineStyleFor(int32_t pattern) {
  switch (pattern) {
    case 2: return 1;
    case 3: return 8;
    case 4: return 6;
    case 5: return 2;
    default: return 0;
  }
}

void setColour(Session& s, int32_t number) { s.colour = colourFor(number); }

void setLineStyle(Session& s, int32_t pattern) { s.style = s.styles[static_cast<size_t>(lineStyleFor(pattern))]; }

MplPoint mapPoint(const Session& s, double x, double y) {
  const ACADinfo* c = s.ctx;
  if (c == nullptr) return {0, 0};
  return {sat32(std::trunc((c->xScale * x + c->xOffset) * 4096.0)),
          sat32(std::trunc((c->yOffset - c->yScale * y) * 4096.0))};
}

int penPolyline(Session& s, double x, double y, int op) {
  const MplPoint p = mapPoint(s, x, y);
  if (op == 0) {
    int result = 0;
    if (s.firstMove) {
      s.firstMove = 0;
    } else if (!flushPolyline(s)) {
      result = -1;
    }
    s.points.clear();
    s.points.push_back(p);
    return result;
  }
  // A polyline that reaches the point buffer's end is put and goes on from
  // its last point.
  if (s.points.size() >= kMaxPoints) {
    const MplPoint last = s.points.back();
    flushPolyline(s);
    s.points.clear();
    s.points.push_back(last);
  }
  if (s.points.empty()) s.points.push_back(p);  // a draw before any move starts at its point
  s.points.push_back(p);
  s.lineColour = s.colour;
  s.lineStyle = s.style;
  return 0;
}

int putNoteText(Session& s, const TextBlock& b, double height, double width) {
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.attr.fontKind = 1;
  e.attr.extra = 9;
  e.attr.colour = s.colour;
  e.attr.typeface = 0x08;
  // The slant angle is measured from the base line: a right angle (and a
  // slant not given, the standard's default) is upright. The text element's
  // second angle turns the characters against their base line, so it takes
  // the slant's lean from upright (0 for upright text), not the slant
  // angle itself.
  e.attr.extraAngle = b.sl.status == kGiven ? sat32(std::trunc((b.sl.value * kDegrees - 90.0) * 10)) : 0;
  e.attr.rotation = sat32(std::trunc(b.a.value * kDegrees * 10));
  if (b.vh.value != 0) {
    e.attr.rotation = -900;
    e.attr.extraAngle = 900;
  }
  const char* face = "igs1";
  switch (b.fc.value) {
    case 17: face = "igs17"; break;
    case 1001: face = "igs1001"; break;
    case 1002: face = "igs1002"; break;
    case 1003: face = "igs1003"; break;
    case 3001: face = "igs3001"; break;
    default: break;
  }
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", face);
  // The element is placed by the top left corner of its text. A note's box
  // stands on its base line from the start point: its top lies the box
  // height above the start point, across the base line as the rotation
  // turns it (below the start point, it would hang a whole box under its
  // base line). A vertical string keeps its start point's own corner.
  double x = b.start.x.value, y = b.start.y.value - height;
  if (b.vh.value == 0) {
    const double turn = std::isfinite(b.a.value) ? b.a.value : 0.0;
    x = b.start.x.value - height * std::sin(turn);
    y = b.start.y.value + height * std::cos(turn);
  }
  e.position = mapPoint(s, x, y);
  // Width and height on the page under the text's rotation.
  double w = width, h = height;
  const double angle = b.a.value * kDegrees;
  const auto a = static_cast<int16_t>(std::isfinite(angle) ? std::fmod(std::trunc(angle), 32768.0) : 0);
  const ACADinfo* c = s.ctx;
  if (c != nullptr) {
    if (a % 180 == 0) {
      w *= c->xScale;
      h *= c->yScale;
    } else if (a % 90 == 0) {
      w *= c->yScale;
      h *= c->xScale;
    } else {
      const double t = angle * 0.01745329251888889;
      const double ww = w, hh = h;
      w = std::sqrt(std::pow(std::sin(t) * ww * c->yScale, 2) + std::pow(std::cos(t) * ww * c->xScale, 2));
      h = std::sqrt(std::pow(std::cos(t) * hh * c->yScale, 2) + std::pow(std::sin(t) * hh * c->xScale, 2));
    }
  }
  e.attr.width.unit = 0;
  e.attr.width.value = std::isfinite(w) ? w : 0;
  e.attr.height.unit = 0;
  e.attr.height.value = std::isfinite(h) ? h : 0;
  std::string text = tarvex::cp1252ToUtf8(b.text.value);
  e.text = text.data();
  EGF_CalcTextMer(&e.hdr, s.map);
  return EEL_PutText(s.desc->root, &e, nullptr) != nullptr ? 0 : -1;
}

void putExtents(Session& s, double x0, double y0, double x1, double y1) {
  Module& m = module();
  if (m.own == nullptr) {
    m.own = static_cast<ACADinfo*>(RMM_CallocName(1, sizeof(ACADinfo), "igesread", __LINE__));
    if (m.own == nullptr) return;
  }
  s.ctx = m.own;
  s.ctx->extMinX = x0;
  s.ctx->extMinY = y0;
  s.ctx->extMaxX = x1;
  s.ctx->extMaxY = y1;
  mapToPage(s, s.ctx);
}

}  // namespace tarvex::iges

using namespace tarvex::iges;

extern "C" {

TARVEX_API void igs_SetTrace(int32_t on) { module().trace = on != 0; }

TARVEX_API void igs_SetWorkLimit(int64_t limit) { module().workLimit = limit > 0 ? limit : kDefaultWorkLimit; }

TARVEX_API void igs_ResetState(void) {
  Module& m = module();
  if (m.own != nullptr) RMM_Free(m.own);
  m.own = nullptr;
  m.trace = false;
  m.workLimit = kDefaultWorkLimit;
}

TARVEX_API int32_t IGES_ReadFile(void* layerObject, void** info, Stream* stream) {
  if (tCurrent != nullptr || layerObject == nullptr || stream == nullptr) return -1;
  Session s;
  s.workLimit = module().workLimit;
  s.layer = static_cast<ElsData*>(layerObject);
  s.view = DOC_GetView(nullptr, layerObject);
  s.stream = stream;
  s.desc = eel_GetEdtDesc(layerObject);
  if (s.desc == nullptr || s.desc->root == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_EDIT_DESCRIPTOR, 0, 0, "igesread", __LINE__);
    return -6402;
  }
  s.map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layerObject);
  if (!tarvex::allocates([&] { s.points.reserve(kMaxPoints); })) return -6403;
  tCurrent = &s;
  char text[41] = {};
  MSG_LoadString(MSG_IGES_READING, text, sizeof text);
  status(text);
  int32_t result = 0;
  if (!loadFile(s)) {
    tCurrent = nullptr;
    return -6403;
  }
  const int32_t last = scanFile(s);
  if (last < 0) {
    // A file that starts as IGES but has no Terminate record (or one whose
    // counts the file cannot hold) is cut short or damaged: the document
    // manager says so (-6401), where a bare -1 would be reported by no one.
    result = last == -3 ? EFL_ERR_DAMAGED : -1;
  } else {
    s.ctx = module().own;
    pass(s, last, 1);
    FLR_Seek(stream, 0, FLR_SEEK_SET);
    s.style = 0;
    s.firstMove = 1;
    s.colour = 0xFFFFFF;
    setupLineStyles(s);
    const int32_t again = scanFile(s);
    if (again >= 0 && !s.failed) pass(s, again, 2);
    if (s.failed) {
      result = -6403;
    } else {
      Module& m = module();
      if (info != nullptr && *info == nullptr && m.own != nullptr) {
        *info = m.own;
        m.own = nullptr;
      }
      if (s.view != nullptr) {
        MplRect page{};
        EEL_GetElementMer(s.view, &page);
        s.layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
      }
      s.desc->formatCode1 = EFC_IGES;
      s.desc->formatCode2 = EFC_IGES;
    }
  }
  tCurrent = nullptr;
  return result;
}

}  // extern "C"
