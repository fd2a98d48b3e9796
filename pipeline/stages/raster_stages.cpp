// The stages that connect a pipeline to a raster object: a source that hands
// out the stored blocks of every covered strip and plane side by side, one
// piece of each per unit, and a sink that stores each incoming unit as
// blocks of a new raster object (with a restart point per unit for the
// tiled CCITT codings, and plane after plane for colour delivered so).
#include <algorithm>

#include "../engine/trl_stage.h"

namespace {

constexpr int kPlanesColour = 3;

// ---- Reading ----

struct ReadCtx {
  RastCon* con = nullptr;
};

int readStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ReadCtx*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      RSL_CloseRast(c->con);
      c->con = nullptr;
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      ICL_ResetOutput(pipe);
      const int32_t records = RSL_GetNumStripsCon(c->con);
      bool any = false;
      for (int32_t k = 0; k < records; ++k) {
        TransBuffer* out = ICL_GetNextOutBuf(pipe);
        if (out == nullptr) return ICL_ERROR;
        uint32_t count = 0;
        uint8_t* data = RSL_NGetBlock(c->con, k, &count);
        out->data = data;
        out->length = data == nullptr ? 0 : count;
        out->capacity = 0;
        if (out->length != 0) any = true;
      }
      // The data ends when no record has a piece left: records that ran out
      // earlier (strips that hold nothing) travel as empty buffers.
      if (!any) return ICL_FINISHED;
      return ICL_SendMsg(pipe, ICL_MSG_DATA);
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// Tiled codings deliver whole tiles, so their lines are as wide as the
// covered strips; every other coding holds lines of the raster's width.
bool tiledType(int32_t type) { return type == RSL_DT_G3_TILED || type == RSL_DT_G4_TILED; }

// ---- Writing ----

struct WriteCtx {
  RastCon* con = nullptr;
  int64_t lines = 0;      // lines stored so far
  int32_t dataType = 0;   // as given (18 stays 18 here)
  int plane = 0;          // type 18: the plane being filled
  int64_t planeEnd[kPlanesColour] = {};
};

int planesOf(int32_t type) {
  switch (type) {
    case RSL_DT_G3_TILED:
    case RSL_DT_G3_STRIP:
    case RSL_DT_TBL:
    case RSL_DT_BYTE:
    case RSL_DT_PACKBITS:
    case RSL_DT_G3_TIFF:
    case RSL_DT_G3_2D:
    case RSL_DT_G4:
    case RSL_DT_G4_TILED:
    case RSL_DT_JPEG:
      return 1;
    case RSL_DT_RGB:
    case RSL_DT_RGB_PLANAR:
      return kPlanesColour;
    default:
      return 0;
  }
}

bool holdsLines(int32_t type) {
  return type == RSL_DT_TBL || type == RSL_DT_BYTE || type == RSL_DT_RGB || type == RSL_DT_RGB_PLANAR;
}

// One unit of a coding other than 18: buffer k of the unit becomes a block
// of record k; with a block per unit each block gets a restart point at the
// unit's first line. A unit with fewer buffers than records (lines into a
// raster of several strips) fills the records it reaches. Storage that fails
// is an error: the raster keeps what was stored before.
int storeUnit(PipeLine* pipe, WriteCtx* c) {
  ICL_ResetInput(pipe);
  const int64_t before = c->lines;
  c->lines += std::max<int32_t>(RSL_GetTLengthCon(c->con), 0);
  const int32_t records = RSL_GetNumStripsCon(c->con);
  const uint32_t mode = RSL_GetModeCon(c->con);
  const bool restarts = (mode & RSL_MODE_BLOCK_PER_UNIT) != 0 && (mode & RSL_MODE_RESTARTS) != 0;
  const int32_t line = static_cast<int32_t>(std::min<int64_t>(before, INT32_MAX));
  for (int32_t k = 0; k < records; ++k) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    if (in == nullptr) break;
    if (RSL_NAddBlock(c->con, k, in->length, in->data) != 0) return ICL_ERROR;
    if (!restarts) continue;
    const RastBlock* added = c->con->records[k].curBlock;
    if (added == nullptr || RSL_NAddSS(c->con, k, added->offset, line, 0, 0, nullptr) != 0) return ICL_ERROR;
  }
  return 0;
}

// One line of colour delivered plane after plane.
int storePlaneLine(PipeLine* pipe, WriteCtx* c) {
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  if (RSL_NAddBlock(c->con, c->plane, in->length, in->data) != 0) return ICL_ERROR;
  ++c->lines;
  while (c->plane < kPlanesColour - 1 && c->lines >= c->planeEnd[c->plane]) ++c->plane;
  return c->lines >= c->planeEnd[kPlanesColour - 1] ? ICL_FINISHED : 0;
}

int writeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteCtx*>(context);
  switch (message) {
    case ICL_MSG_DATA:
      return c->dataType == RSL_DT_RGB_PLANAR ? storePlaneLine(pipe, c) : storeUnit(pipe, c);
    case ICL_MSG_CLOSE:
      RSL_CloseRast(c->con);
      c->con = nullptr;
      trl::freeContext(c);
      return 0;
    default:
      return 0;  // a sink forwards nothing
  }
}

}  // namespace

TARVEX_API int TRL_OpenRSLReadData(PipeLine* pipe, int32_t area[4], int32_t* lineCount, uint16_t* width,
                                   void* raster, RastCon** con) {
  if (con != nullptr) *con = nullptr;
  if (pipe == nullptr || area == nullptr) return -1;
  auto* c = trl::newContext<ReadCtx>();
  if (c == nullptr) return -1;
  c->con = RSL_OpenRast(raster, area, RSL_MODE_READ);
  if (c->con == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  const int32_t type = RSL_GetDataType(raster);
  int64_t lastColumn = area[1];
  if (!tiledType(type)) lastColumn = std::min<int64_t>(lastColumn, static_cast<int64_t>(RSL_GetWidth(raster)) - 1);
  const int64_t lines = std::max<int64_t>(static_cast<int64_t>(area[3]) - area[2] + 1, 0);
  const int64_t columns = lastColumn - area[0] + 1;
  // Lines travel with 16-bit widths: a wider area cannot be read as lines.
  if (columns < 0 || columns > 0xFFFF) {
    RSL_CloseRast(c->con);
    trl::freeContext(c);
    return -1;
  }
  if (lineCount != nullptr) *lineCount = static_cast<int32_t>(lines);
  if (width != nullptr) *width = static_cast<uint16_t>(columns);
  RastCon* opened = c->con;
  if (ICL_AddTransToPipe(pipe, readStage, c, 0, ICL_KIND_SOURCE) != 0) {
    RSL_CloseRast(c->con);
    trl::freeContext(c);
    return -1;
  }
  if (con != nullptr) *con = opened;
  if (RSL_IsLineStorage(raster) != 0) return TRL_OpenDATAtoLINE(pipe, type, static_cast<int32_t>(lines));
  return 0;
}

TARVEX_API int TRL_OpenRSLWriteData(PipeLine* pipe, int32_t length, int32_t width, int32_t tileLength,
                                    int32_t tileWidth, int32_t dataType, NRastDataObject** raster) {
  if (raster != nullptr) *raster = nullptr;
  const int planes = planesOf(dataType);
  if (pipe == nullptr || raster == nullptr || planes == 0) return -1;
  NRastDataObject* made = RSL_NAllocRast(width, length, tileWidth, planes);
  if (made == nullptr) return -1;
  RSL_SetTLength(made, tileLength);
  auto* c = trl::newContext<WriteCtx>();
  if (c == nullptr) {
    RSL_NFreeRast(made);
    return -1;
  }
  c->dataType = dataType;
  if (dataType == RSL_DT_RGB_PLANAR)
    for (int p = 0; p < kPlanesColour; ++p) c->planeEnd[p] = static_cast<int64_t>(length) * (p + 1);
  const bool unitBlocks = dataType == RSL_DT_G3_TILED || dataType == RSL_DT_G3_2D || dataType == RSL_DT_G4_TILED;
  int32_t area[4] = {0, width - 1, 0, length - 1};
  c->con = RSL_OpenRast(made, area,
                        unitBlocks ? RSL_MODE_BLOCK_PER_UNIT | RSL_MODE_RESTARTS | RSL_MODE_WRITE : RSL_MODE_WRITE);
  made->dataType = dataType == RSL_DT_RGB_PLANAR ? RSL_DT_RGB : dataType;
  const bool opened = c->con != nullptr && (!holdsLines(dataType) || TRL_OpenLINEtoDATA(pipe) == 0) &&
                      ICL_AddTransToPipe(pipe, writeStage, c, 0, ICL_KIND_SINK) == 0;
  if (!opened) {
    RSL_CloseRast(c->con);
    trl::freeContext(c);
    RSL_NFreeRast(made);
    return -1;
  }
  *raster = made;
  return 0;
}
