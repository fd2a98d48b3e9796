// A scan as one pipeline: the scanner's data pulled through the caller's
// callbacks, decoded into lines where anything needs lines, held in a
// scroll-back buffer, corrected (deskewed, despeckled, cut to the scanned
// size), shown live in a window and as an overview, and written into a new
// raster, a file, or both. While the scan runs, the caller's callbacks
// steer it: the live view's columns, the direction in which lines arrive,
// the rate at which held lines are released.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_replace.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/win.h"

namespace {

constexpr int32_t kUnknownLines = 0x7FFFFFFF;
constexpr int32_t kBufferCapacity = 18000;
constexpr int32_t kLiveMargin = 6;
constexpr int32_t kOverviewMargin = 13;
constexpr int32_t kFewestBandRows = 5;
constexpr int32_t kMostBandRows = 50;
constexpr int32_t kRawHeaderFormat = 30;
constexpr int32_t kStoredG4 = 12;    // the raster's G4 coding
constexpr int32_t kStoredBytes = 5;  // the raster's 8-bit lines
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The scanner's data codings (header data types).
constexpr int32_t kCodingG4 = static_cast<int32_t>(RasterDataType::G4MonoMsb);
constexpr int32_t kCodingRaw = static_cast<int32_t>(RasterDataType::RawMsb);
constexpr int32_t kCodingCtx = 45;
constexpr int32_t kCodingMrle = 50;
constexpr int32_t kNoForm = 0;  // the scanner's G4 data kept as they come

// The running scan: its stages that the steering reaches, the live view's
// columns and the direction in which lines arrive.
struct ScanState {
  Trans* mrle = nullptr;
  Trans* buffer = nullptr;
  Trans* liveClip = nullptr;
  Trans* livePaint = nullptr;
  Trans* overviewPaint = nullptr;
  Mer liveRect{};
  int32_t direction = 1;
};

ScanState& scanState() {
  static ScanState s;
  return s;
}

bool liveWindow(const GuiRef* gui) { return gui != nullptr && gui->window != nullptr && IsWindow(gui->window); }

struct ScanArgs {
  const GuiRef* live;
  const GuiRef* overview;
  void** rasterOut;
  int32_t lines;
  uint16_t width;
  int32_t depth;
  int32_t coding;
  ColourTable* colours;
  int32_t xres, yres;
  int32_t formatId, dataType;
  const char* fileName;
  int32_t rotation;
  int32_t invert;
  int32_t leftColumn;
  uint16_t despeckle;
  double* detectedAngle;
  double angle;
  IsdReadFunc read;
  IsdEventFunc start;
  IsdEventFunc end;
};

int32_t bitsPerPixel(const ColourTable* t) { return t != nullptr && t->bitsPerPixel > 0 ? t->bitsPerPixel : 1; }

// The file of a scan is written beside its target under a temporary name
// and takes the target's place once complete.
struct ScanFile {
  std::optional<tarvex::ReplacingFile> file;
  Stream* stream = nullptr;
  RastHeaderObject* header = nullptr;
  int32_t start = 0;
  int32_t written = -1;  // lines that reached the file's encoder (-1: not counted)

  bool open(const ScanArgs& a) {
    FileSpec target{};
    if (flr_PathToFileSpec(a.fileName, &target) != 0) return false;
    file.emplace(target);
    stream = file->stream();
    return stream != nullptr;
  }
  // Closes the file: renamed over the target when complete, else removed.
  int32_t close(bool complete) {
    stream = nullptr;
    if (!file) return -1;
    const bool ok = complete && file->commit();
    file.reset();
    return ok ? 0 : -1;
  }
  ~ScanFile() {
    if (header != nullptr) HEL_FreeHeader(header);
  }
};

// The decoder of the scanner's coding; the line form that comes out.
int addDecoder(PipeLine* pipe, const ScanArgs& a, bool decode, int32_t& form) {
  const int32_t lastLine = a.lines == kUnknownLines ? a.lines : a.lines - 1;
  switch (a.coding) {
    case kCodingG4: {
      if (!decode) {
        form = kNoForm;
        return 0;
      }
      form = TRL_FORM_TBL;
      int r = TRL_OpenG4G3toTBL(pipe, a.width, lastLine, a.width, a.lines, kStoredG4, nullptr);
      if (a.invert != 0) r |= TRL_OpenNegate(pipe);
      return r;
    }
    case kCodingRaw: {
      const int32_t bits = bitsPerPixel(a.colours);
      int r = TRL_OpenRAWtoMSB(pipe, a.width, bits, kRawHeaderFormat);
      if (bits == 1) {
        form = TRL_FORM_TBL;
        r |= TRL_OpenMSBtoTBL(pipe, a.width);
        if (a.invert != 0) r |= TRL_OpenNegate(pipe);
      } else {
        form = TRL_FORM_BYTE;
      }
      return r;
    }
    case kCodingCtx: {
      form = TRL_FORM_TBL;
      int r = TRL_OpenCTXtoTBL(pipe, a.width, a.lines);
      if (a.invert != 0) r |= TRL_OpenNegate(pipe);
      return r;
    }
    case kCodingMrle: {
      form = TRL_FORM_TBL;
      const int r = TRL_OpenMRLEtoTBL(pipe, a.width, a.lines, a.invert);
      if (r == 0) scanState().mrle = ICL_GetCurTrans(pipe);
      return r;
    }
    default:
      return -1;
  }
}

// Adds the stages of `add` as a side branch of the current node.
template <class Add>
int sideBranch(PipeLine* pipe, Add&& add) {
  Trans* at = ICL_GetCurTrans(pipe);
  const int r = add();
  ICL_SetCurTrans(pipe, at);
  return r;
}

// Corrections of the lines that are stored: deskew cut back to the scanned
// size, despeckling, the angle measured on the side.
int addCorrections(PipeLine* pipe, const ScanArgs& a, int32_t form, uint32_t& lines, uint16_t& width) {
  int r = 0;
  const int32_t scannedLines = a.lines;
  const uint16_t scannedWidth = a.width;
  if (form == TRL_FORM_TBL) {
    if (a.angle != 0.0) {
      const int added = TRL_OpenDeskew2(pipe, &lines, &width, a.angle, 1, 1.0);
      r |= added;
      if (added == 0) {
        const int32_t top = a.angle > 0.0 ? 0 : static_cast<int32_t>(std::sin(a.angle * kDegrees) * scannedWidth);
        const int64_t bottom = scannedLines == kUnknownLines ? kUnknownLines : int64_t{top} + scannedLines - 1;
        const Mer size{0, scannedWidth - 1, top, static_cast<int32_t>(std::min<int64_t>(bottom, kUnknownLines))};
        r |= TRL_OpenClip(pipe, &size, lines, width, &lines, &width);
      }
    }
    if (a.despeckle != 0) {
      r |= TRL_OpenTBLtoBYT(pipe, a.despeckle, width, 0);
      r |= TRL_OpenDesp2(pipe, a.despeckle, a.despeckle, lines, width);
      r |= TRL_OpenBYTtoTBL(pipe, width, 0);
    }
    if (a.detectedAngle != nullptr)
      r |= sideBranch(pipe, [&] { return TRL_OpenDeskewAngle(pipe, static_cast<int32_t>(lines), width, a.detectedAngle); });
    if (a.angle == 0.0 && a.fileName == nullptr) {
      const Mer size{0, width - 1, 0, lines == kUnknownLines ? kUnknownLines : static_cast<int32_t>(lines) - 1};
      r |= TRL_OpenClip(pipe, &size, lines, width, &lines, &width);
    }
  } else if (form == TRL_FORM_BYTE) {
    if (a.angle != 0.0) {
      r |= TRL_OpenShear(pipe, width, &lines, static_cast<float>(a.angle));
      const Mer size{0, scannedWidth - 1, 0, scannedLines == kUnknownLines ? kUnknownLines : scannedLines - 1};
      r |= TRL_OpenClip8Bit(pipe, &size, lines, width, &lines, &width, 0xFF);
    }
    if (a.despeckle != 0)
      r |= TRL_OpenConvolve(pipe, width, a.colours, 2, static_cast<uint8_t>(std::min<uint16_t>(a.despeckle, 255)),
                            static_cast<uint8_t>(std::min<uint16_t>(a.despeckle, 255)), 0, nullptr);
  }
  return r;
}

// The file's header: the format, the size as one strip, the resolutions
// and the colours, set to the data type.
RastHeaderObject* fileHeader(const ScanArgs& a, int32_t lines, uint16_t width) {
  RastHeaderObject* h = HEL_AllocateHeader();
  if (h == nullptr) return nullptr;
  if (HEL_NewHeader(h, a.formatId) != 0) {
    HEL_FreeHeader(h);
    return nullptr;
  }
  RastHeaderInfo& i = h->info;
  i.formatId = a.formatId;
  i.height = i.paddedLength = lines;
  i.width = i.paddedWidth = width;
  i.tileLength = lines;
  i.tileWidth = width;
  i.stripCount = 1;
  i.xResolution = a.xres;
  i.yResolution = a.yres;
  if (a.colours != nullptr) {
    ColourTable* copy = QEL_CLOR_Copy(a.colours);
    if (copy != nullptr) {
      QEL_CLOR_Free(i.palette);
      i.palette = copy;
    }
  }
  HEL_SetHeaderData(h, a.dataType);
  return h;
}

// The outputs behind the buffer: the raster on the side, the file.
int addOutputs(PipeLine* pipe, const ScanArgs& a, int32_t form, uint32_t lines, uint16_t width, ScanFile& file,
               NRastDataObject** raster, int32_t* abortFlag) {
  int r = 0;
  const auto length = static_cast<int32_t>(std::min<uint32_t>(lines, kUnknownLines));
  if (a.rasterOut != nullptr) {
    r |= sideBranch(pipe, [&] {
      int s = 0;
      if (form == TRL_FORM_TBL) s |= TRL_OpenTBLtoGR4M(pipe, length, width);
      const int32_t stored = form == TRL_FORM_BYTE ? kStoredBytes : kStoredG4;
      s |= TRL_OpenRSLWrite(pipe, length, width, length, width, stored, raster);
      return s;
    });
  }
  if (a.fileName != nullptr && a.formatId != 0) {
    file.header = fileHeader(a, length, width);
    if (file.header == nullptr) return -1;
    if (!file.open(a)) return -1;
    file.start = FLR_Seek(file.stream, 0, FLR_SEEK_CUR);
    RastHeaderObject* written = file.header;
    if (pil_SaveWriteHeader(written, file.stream) != 0) {
      file.header = nullptr;  // freed by the header write
      return -1;
    }
    if (form == kNoForm) {
      r |= TRL_OpenWriteDisk(pipe, file.stream);  // the scanner's G4 data are the file's coding
    } else {
      // The lines the encoder gets: a scanner may stop before the lines it
      // announced, and the file then says how many it holds.
      r |= TRL_OpenLineCount(pipe, &file.written);
      r |= pil_SaveAddEncoder(pipe, file.header, length, width, abortFlag, form, file.stream, nullptr, 0, "");
    }
  }
  return r;
}

// A 256-entry grey table from black to white for the live 8-bit lines.
ColourTable* greyRamp() {
  ColourTable* t = QEL_CLOR_Alloc(256);
  if (t == nullptr) return nullptr;
  t->colourCount = 256;
  t->bitsPerPixel = 8;
  for (uint32_t i = 0; i < 256 && t->colours != nullptr; ++i) t->colours[i] = QEL_CLOR_EGFtoQEL(i * 0x010101u);
  return t;
}

int32_t bandRows(int32_t lines) { return std::clamp(lines / 10, kFewestBandRows, kMostBandRows); }

// The live view: the columns from the left column on that fit the window,
// painted as they come.
int addLiveView(PipeLine* pipe, const ScanArgs& a, int32_t form, ColourTable*& grey) {
  RECT client{};
  GetClientRect(a.live->window, &client);
  client.left += kLiveMargin;
  client.top += kLiveMargin;
  client.right -= kLiveMargin;
  client.bottom -= kLiveMargin;
  const int32_t w = std::max<int32_t>(1, client.right - client.left);
  ScanState& s = scanState();
  s.liveRect = Mer{a.leftColumn, a.leftColumn + w - 1, 0, kUnknownLines};
  const MplRect rect{client.left, client.right - 1, client.top, client.bottom - 1};
  uint32_t lines = static_cast<uint32_t>(a.lines);
  uint16_t width = a.width;
  int r = 0;
  const ColourTable* table = a.colours;
  if (form == TRL_FORM_TBL) {
    r |= TRL_OpenClip(pipe, &s.liveRect, lines, width, &lines, &width);
    if (r == 0) s.liveClip = ICL_GetCurTrans(pipe);
  } else {
    r |= TRL_OpenClip8Bit(pipe, &s.liveRect, lines, width, &lines, &width, 0xFF);
    grey = greyRamp();
    table = grey;
    r |= TRL_Open8BitShift(pipe);
  }
  r |= TRL_OpenPaintDC(pipe, &rect, 0, a.live, bandRows(a.lines), table, form, 0);
  if (r == 0) s.livePaint = ICL_GetCurTrans(pipe);
  return r;
}

// The overview: the whole image fitted into the window.
int addOverview(PipeLine* pipe, const ScanArgs& a, int32_t form, MapRecord*& map) {
  RECT client{};
  GetClientRect(a.overview->window, &client);
  const int32_t w = std::max<int32_t>(1, client.right - client.left - kOverviewMargin);
  const int32_t h = std::max<int32_t>(1, client.bottom - client.top - kOverviewMargin);
  map = MPL_AllocMap();
  if (map == nullptr) return -1;
  const int32_t res = std::max(a.xres, 1);
  MPL_SetElemMap(res, std::max(a.yres, 1), 0, 0, map);
  MPL_SetCOMPloc(0, 0, a.width, a.lines, map);
  double scale = static_cast<double>(w) / std::max<int32_t>(a.width, 1);
  if (a.lines != kUnknownLines) scale = std::min(scale, static_cast<double>(h) / std::max(a.lines, 1));
  MPL_SetMapExact(scale, 1.0, a.rotation, 0, map, 32767);
  const Mer component{0, a.width - 1, 0, a.lines == kUnknownLines ? kUnknownLines : a.lines - 1};
  const Mer shown{0, w - 1, 0, h - 1};
  MPL_SetDISPsize(w, h, map);
  int r = 0;
  if (form == TRL_FORM_TBL) {
    r |= TRL_OpenScaleTT(pipe, &component, &shown, map, 0, 0);
  } else {
    r |= TRL_OpenScale8Bit(pipe, &component, &shown, map, 0xFF);
    r |= TRL_Open8BitShift(pipe);
  }
  const MplRect rect{client.left, client.left + w - 1, client.top, client.top + h - 1};
  r |= TRL_OpenPaintDC(pipe, &rect, 0, a.overview, bandRows(a.lines), a.colours, form, 0);
  if (r == 0) scanState().overviewPaint = ICL_GetCurTrans(pipe);
  return r;
}

int32_t runScan(const ScanArgs& a) {
  pil_ResetScanState();
  const bool live = liveWindow(a.live), overview = liveWindow(a.overview);
  const bool toFile = a.fileName != nullptr && a.formatId != 0;
  const bool decode = !(a.coding == kCodingG4 && a.angle == 0.0 && a.despeckle == 0 && a.detectedAngle == nullptr &&
                        !live && !overview && !(toFile && a.dataType != kCodingG4));
  if (a.coding != kCodingG4 && a.coding != kCodingRaw && a.coding != kCodingCtx && a.coding != kCodingMrle) return -1;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return -1;
  ScanFile file;
  NRastDataObject* raster = nullptr;
  ColourTable* grey = nullptr;
  MapRecord* overviewMap = nullptr;
  int32_t counted = 0, abortFlag = 0;
  int32_t form = kNoForm;
  int r = TRL_OpenISDscan(pipe, a.read, a.start, a.end);
  r |= addDecoder(pipe, a, decode, form);
  Trans* decoded = ICL_GetCurTrans(pipe);
  bool fileFailed = false;
  if (r == 0 && (a.rasterOut != nullptr || toFile)) {
    if (a.depth != 0) {
      const int32_t d = a.depth < 0 ? -a.depth : a.depth;
      const int added = TRL_OpenBuffer(pipe, d, a.depth > 0 ? kBufferCapacity : 2 * d, 1.0);
      r |= added;
      if (added == 0) scanState().buffer = ICL_GetCurTrans(pipe);
    }
    if (a.lines == kUnknownLines) r |= TRL_OpenLineCount(pipe, &counted);
    uint32_t lines = static_cast<uint32_t>(a.lines);
    uint16_t width = a.width;
    r |= addCorrections(pipe, a, form, lines, width);
    if (r == 0) {
      const int out = addOutputs(pipe, a, form, lines, width, file, &raster, &abortFlag);
      if (out != 0 && toFile && (file.stream == nullptr || file.header == nullptr)) fileFailed = true;
      r |= out;
    }
  }
  if (r == 0 && live && form != kNoForm) {
    ICL_SetCurTrans(pipe, decoded);
    r |= addLiveView(pipe, a, form, grey);
  }
  if (r == 0 && overview && form != kNoForm) {
    ICL_SetCurTrans(pipe, decoded);
    r |= addOverview(pipe, a, form, overviewMap);
  }
  int32_t result = r;
  if (r == 0) result = ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  const int32_t lines = a.lines == kUnknownLines ? counted : a.lines;
  if (raster != nullptr && a.lines == kUnknownLines) {
    raster->length = counted;
    raster->tileLength = counted;
  }
  if (file.header != nullptr) {
    RastHeaderInfo& i = file.header->info;
    bool rewrite = a.lines == kUnknownLines;
    if (rewrite) i.height = i.paddedLength = lines;
    if (file.written >= 0 && file.written < i.height) {
      // Fewer lines came than were announced: the header gives the lines
      // written, not the ones promised.
      i.height = i.paddedLength = file.written;
      rewrite = true;
    }
    bool complete = result == 0 && file.stream != nullptr;
    if (complete) {
      HEL_SetPreviewType(file.header, 0);
      complete = pil_SaveFinishHeader(file.header, file.stream, file.start, rewrite ? 1 : 0) == 0;
    }
    if (file.close(complete) != 0 && result == 0) result = -1;
  }
  QEL_CLOR_Free(grey);
  MPL_FreeMap(overviewMap);
  pil_ResetScanState();
  if (a.rasterOut != nullptr) {
    if (result == 0) {
      *a.rasterOut = raster;
    } else {
      *a.rasterOut = nullptr;
      if (raster != nullptr) RSL_FreeRast(raster);
    }
  }
  if (fileFailed) return -1;
  return result;
}

}  // namespace

extern "C" {

TARVEX_API void pil_ResetScanState(void) { scanState() = ScanState{}; }

TARVEX_API Trans* pil_ScanBufferNode(void) { return scanState().buffer; }

TARVEX_API Trans* pil_ScanMRLENode(void) { return scanState().mrle; }

TARVEX_API int32_t PIL_ScanISD(const GuiRef* liveView, const GuiRef* overview, void** rasterOut, int32_t lines,
                               int32_t width, int32_t depth, int32_t coding, ColourTable* colours, int32_t xres,
                               int32_t yres, int32_t formatId, int32_t dataType, const char* fileName,
                               int32_t rotation, int32_t invert, int32_t leftColumn, int32_t unused,
                               int32_t despeckle, double* detectedAngle, double angle, IsdReadFunc read,
                               IsdEventFunc start, IsdEventFunc end) {
  (void)unused;
  if (read == nullptr || lines < 1 || (width & 0xFFFF) == 0) return -1;
  const ScanArgs a{liveView,
                   overview,
                   rasterOut,
                   lines,
                   static_cast<uint16_t>(width & 0xFFFF),
                   depth,
                   coding,
                   colours,
                   xres,
                   yres,
                   formatId,
                   dataType,
                   fileName,
                   rotation,
                   invert,
                   leftColumn,
                   static_cast<uint16_t>(std::clamp(despeckle, 0, 0xFFFF)),
                   detectedAngle,
                   angle,
                   read,
                   start,
                   end};
  return runScan(a);
}

TARVEX_API int32_t PIL_ScanISDModify(int32_t position, int32_t unused1, int32_t unused2, int32_t unused3,
                                     int32_t unused4, int32_t direction, int32_t rateStep, int32_t* linePosition) {
  (void)unused1;
  (void)unused2;
  (void)unused3;
  (void)unused4;
  ScanState& s = scanState();
  if (position != s.liveRect.xmin) {
    s.liveRect.xmax += position - s.liveRect.xmin;
    s.liveRect.xmin = position;
    if (s.liveClip != nullptr) TRL_ModifyClip(s.liveClip, &s.liveRect);
  }
  if (direction != s.direction) {
    if (s.buffer != nullptr) TRL_ModifyBuffer(s.buffer, direction, 0, 0, linePosition);
    if (s.livePaint != nullptr) TRL_ModifyPaintDC(s.livePaint, direction);
    if (s.overviewPaint != nullptr) TRL_ModifyPaintDC(s.overviewPaint, direction);
    if (s.mrle != nullptr) trl_SetMRLEDirection(s.mrle, direction);
    s.direction = direction;
  }
  if ((rateStep != 0 || linePosition != nullptr) && s.buffer != nullptr)
    TRL_ModifyBuffer(s.buffer, s.direction, 0, rateStep, linePosition);
  return 0;
}

}  // extern "C"
