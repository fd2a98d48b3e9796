// Composite openers over the raster object stages: reading any stored
// coding of a raster object as lines (with the decoder that the coding
// needs), and storing incoming lines in the coding that the system
// preferences ask for (TBL lines as Group 4 above a size, 8-bit lines as
// PackBits).
#include <algorithm>

#include "../engine/trl_stage.h"
#include "tarvex02.h"
#include "tarvex_messages.h"

namespace {

constexpr int32_t kProgressAbove = 1000;   // lines: longer reads get a progress box
constexpr int64_t kThresholdUnit = 40000;  // pixels per unit of the G4 threshold
constexpr int32_t kOptStoreG4 = 2;         // raster flag word: store bilevel as G4

enum class Decode { None, Ccitt, CcittTiles, PackBits, Jpeg };

struct ReadRow {
  RslDataType dataType;
  Decode decode;
  int32_t form;
};

// Each readable coding: the decoding stages behind the reader and the line
// form they deliver (JPEG: 5 here, 8 for three components).
constexpr ReadRow kReadRows[] = {
    {RSL_DT_G3_TILED, Decode::CcittTiles, TRL_FORM_TBL}, {RSL_DT_G4_TILED, Decode::CcittTiles, TRL_FORM_TBL},
    {RSL_DT_G3_STRIP, Decode::Ccitt, TRL_FORM_TBL},      {RSL_DT_G3_TIFF, Decode::Ccitt, TRL_FORM_TBL},
    {RSL_DT_G3_2D, Decode::Ccitt, TRL_FORM_TBL},         {RSL_DT_G4, Decode::Ccitt, TRL_FORM_TBL},
    {RSL_DT_TBL, Decode::None, TRL_FORM_TBL},            {RSL_DT_BYTE, Decode::None, TRL_FORM_BYTE},
    {RSL_DT_PACKBITS, Decode::PackBits, TRL_FORM_BYTE},  {RSL_DT_PACKBITS2, Decode::PackBits, TRL_FORM_BYTE},
    {RSL_DT_RGB, Decode::None, TRL_FORM_RGB},            {RSL_DT_JPEG, Decode::Jpeg, TRL_FORM_BYTE},
};

// The row of a raster's stored coding (RSL_GetDataType), or null.
const ReadRow* findRow(int32_t storedType) {
  for (const ReadRow& row : kReadRows)
    if (static_cast<int32_t>(row.dataType) == storedType) return &row;
  return nullptr;
}

uint16_t width16(int32_t value) { return value < 0 || value > 0xFFFF ? 0 : static_cast<uint16_t>(value); }

int addJpeg(PipeLine* pipe, void* raster, int32_t lineCount, int32_t* form) {
  const auto* parms = static_cast<const uint8_t*>(RSL_GetJPEG_PARMS(raster));
  if (parms == nullptr) return -1;
  const JpegFrameInfo frame = trl_JpegFrameOfParms(parms);
  *form = frame.components == 3 ? TRL_FORM_RGB : TRL_FORM_BYTE;
  int r = TRL_OpenHuffmantoDCT(pipe, parms);
  r |= TRL_OpenDCTtoSample(pipe, frame);
  r |= TRL_OpenYUVBlocksToBitPlanes(pipe, frame);
  if (lineCount > kProgressAbove) r |= TRL_OpenUpdateBox2(pipe, MSG_PROCESSING, lineCount, 0, nullptr, nullptr, 0);
  return r;
}

// TBL lines go to G4 when the flag word asks for it, or when the image
// reaches the size threshold (a negative threshold switches it off).
bool preferG4(int32_t length, int32_t width) {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return false;
  if ((prefs->optMode & kOptStoreG4) != 0) return true;
  const int32_t threshold = prefs->fastLoadSizeThr;
  return threshold >= 0 && static_cast<int64_t>(width) * length >= threshold * kThresholdUnit;
}

// A coder followed by the raster writer of its coding; the writer is added
// only behind a coder that opened, so no raster holds uncoded data under a
// coded type.
int codeAndStore(PipeLine* pipe, int coderResult, int32_t length, int32_t width, int32_t tileLength,
                 int32_t tileWidth, int32_t storedType, NRastDataObject** raster) {
  if (coderResult != 0) return coderResult;
  return TRL_OpenRSLWriteData(pipe, length, width, tileLength, tileWidth, storedType, raster);
}

}  // namespace

TARVEX_API int TRL_OpenRSLRead(PipeLine* pipe, int32_t* lineForm, int32_t area[4], int32_t* lineCount,
                               uint16_t* width, intptr_t reserved, void* raster) {
  (void)reserved;
  if (lineForm != nullptr) *lineForm = -1;
  if (area == nullptr) return -1;
  const ReadRow* row = findRow(RSL_GetDataType(raster));
  if (row == nullptr) return -1;
  // The read starts one line above the requested area.
  if (area[2] > 0) --area[2];
  RastCon* con = nullptr;
  int32_t lines = 0;
  uint16_t columns = 0;
  int r = TRL_OpenRSLReadData(pipe, area, &lines, &columns, raster, &con);
  if (con == nullptr) return r != 0 ? r : -1;  // nothing was opened
  if (lineCount != nullptr) *lineCount = lines;
  if (width != nullptr) *width = columns;
  int32_t form = row->form;
  const uint16_t tileWidth = width16(RSL_GetTWidth(raster));
  const int32_t tileLength = RSL_GetTLength(raster);
  // The decoder stops after the last line (0-based) of those read.
  const int32_t lastLine = lines - 1;
  switch (row->decode) {
    case Decode::None:
      break;
    case Decode::Ccitt:
      r |= TRL_OpenG4G3toTBL(pipe, columns, lastLine, tileWidth, tileLength, static_cast<int32_t>(row->dataType), con);
      break;
    case Decode::CcittTiles:
      r |= TRL_OpenG4G3toTBL(pipe, columns, lastLine, tileWidth, tileLength, static_cast<int32_t>(row->dataType), con);
      r |= TRL_OpenCombTileTBLS(pipe, static_cast<int32_t>(row->dataType));
      break;
    case Decode::PackBits:
      r |= TRL_OpenPBITtoMSB(pipe, columns, 8);
      break;
    case Decode::Jpeg:
      r |= addJpeg(pipe, raster, lines, &form);
      break;
  }
  if (lineForm != nullptr) *lineForm = form;
  return r;
}

TARVEX_API int TRL_OpenRSLWrite(PipeLine* pipe, int32_t length, int32_t width, int32_t tileLength,
                                int32_t tileWidth, int32_t dataType, NRastDataObject** raster) {
  if (raster != nullptr) *raster = nullptr;
  switch (dataType) {
    case RSL_DT_G3_TILED:
    case RSL_DT_G3_STRIP:
    case RSL_DT_PACKBITS:
    case RSL_DT_RGB:
    case RSL_DT_G3_TIFF:
    case RSL_DT_G3_2D:
    case RSL_DT_G4:
    case RSL_DT_G4_TILED:
    case RSL_DT_JPEG:
    case RSL_DT_RGB_PLANAR:
      return TRL_OpenRSLWriteData(pipe, length, width, tileLength, tileWidth, dataType, raster);
    case RSL_DT_TBL:
      if (preferG4(length, width))
        return codeAndStore(pipe, TRL_OpenTBLtoGR4M(pipe, length, width16(width)), length, width, tileLength,
                            tileWidth, RSL_DT_G4, raster);
      return TRL_OpenRSLWriteData(pipe, length, width, tileLength, tileWidth, RSL_DT_TBL, raster);
    case RSL_DT_BYTE:
      return codeAndStore(pipe, TRL_OpenMSBtoPBIT(pipe, width16(width), 8), length, width, tileLength, tileWidth,
                          RSL_DT_PACKBITS, raster);
    default:
      return -1;
  }
}
