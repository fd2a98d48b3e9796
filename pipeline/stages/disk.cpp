/* File sources and sinks of the pipeline: reading a stream in 4096-byte
 * units (plainly or six-bit encoded), writing units to a stream through an
 * 8192-byte staging buffer (plainly or six-bit encoded), dumping units to a
 * named file on their way, and the sink that takes everything. */
#include <algorithm>

#include "../engine/trl_stage.h"

namespace {

constexpr uint32_t kReadUnit = 4096;
constexpr uint32_t kStaging = 8192;
constexpr uint32_t kSmallUnit = 512;
constexpr uint32_t kHugeRead = 65536;
constexpr int kRoutineDisk = 2605;
constexpr uint32_t kMsgWriteError = 1312;

int WriteError() {
  MSG_LogMsg_Named(kRoutineDisk, kMsgWriteError, 0, 0, "disk", __LINE__);
  return ICL_ERROR;
}

/* Sends a unit of count bytes read into the output buffer: a full one
 * answers the children's answer; a partial one is the last. */
int SendRead(PipeLine* pipe, TransBuffer* out, int32_t count, uint32_t asked) {
  if (count < 0) return ICL_ERROR;  // a read error is not the end of the data
  if (count == 0) return ICL_FINISHED;
  out->length = static_cast<uint32_t>(count);
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  if (static_cast<uint32_t>(count) >= asked && asked == out->capacity) return r;
  return r == 0 ? ICL_FINISHED : r;
}

/* ---- ReadDisk ---- */

struct ReadDiskCtx {
  Stream* stream = nullptr;
  int64_t limit = -1;  // bytes still allowed; -1 none
};

int ReadDiskStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ReadDiskCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::Close(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  uint32_t n = out->capacity;
  if (c->limit >= 0) {
    n = static_cast<uint32_t>(std::min<int64_t>(n, c->limit));
    c->limit -= n;
  }
  if (n == 0) return ICL_FINISHED;
  const int32_t count = n >= kHugeRead ? FLR_HugeRead(c->stream, out->data, n) : FLR_Read(c->stream, out->data, n);
  return SendRead(pipe, out, count, n);
}

/* ---- ReadS6 ---- */

int ReadS6Stage(PipeLine* pipe, void* context, int message) {
  auto* stream = static_cast<Stream*>(context);
  if (message == ICL_MSG_CLOSE) {
    ICL_SendMsg(pipe, message);  // the stream is the caller's
    return 0;
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const int32_t count = FLR_S6Read(stream, out->data, static_cast<int32_t>(out->capacity));
  return SendRead(pipe, out, count, out->capacity);
}

/* ---- WriteDisk ---- */

struct WriteDiskCtx {
  Stream* stream = nullptr;
  uint8_t* staging = nullptr;
  uint32_t size = kStaging;
  uint32_t staged = 0;
};

bool WriteAll(Stream* stream, const uint8_t* data, uint32_t n) {
  if (n == 0) return true;
  return FLR_HugeWrite(stream, data, n) == static_cast<int32_t>(n);
}

bool Flush(WriteDiskCtx* c) {
  const uint32_t n = c->staged;
  c->staged = 0;
  return WriteAll(c->stream, c->staging, n);
}

int WriteDiskStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteDiskCtx*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::FirstInput(pipe);
      if (in == nullptr || in->length == 0) return 0;
      if (in->length <= kSmallUnit) {
        if (c->staged + in->length > c->size && !Flush(c)) return WriteError();
        std::memcpy(c->staging + c->staged, in->data, in->length);
        c->staged += in->length;
        return 0;
      }
      if (!Flush(c) || !WriteAll(c->stream, in->data, in->length)) return WriteError();
      return 0;
    }
    case ICL_MSG_END:
      return Flush(c) ? 0 : WriteError();
    case ICL_MSG_CLOSE:
      RMM_Free(c->staging);
      trl::FreeContext(c);
      return 0;
  }
  return 0;
}

/* ---- WriteS6 ---- */

struct WriteS6Ctx {
  Stream* stream = nullptr;
  bool closed = false;
};

int WriteS6Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteS6Ctx*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::FirstInput(pipe);
      if (in == nullptr || in->length == 0) return 0;
      if (c->closed || FLR_S6Write(c->stream, in->data, static_cast<int32_t>(in->length)) !=
                           static_cast<int32_t>(in->length))
        return WriteError();
      return 0;
    }
    case ICL_MSG_END:
      // The text is completed at the end, so that a failed last write is
      // the run's failure rather than lost at the close.
      c->closed = true;
      return FLR_S6Close(c->stream) < 0 ? WriteError() : 0;
    case ICL_MSG_CLOSE:
      if (!c->closed) FLR_S6Close(c->stream);
      trl::FreeContext(c);
      return 0;
  }
  return 0;
}

/* ---- Dump ---- */

struct DumpCtx {
  Stream* stream = nullptr;
};

int DumpStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DumpCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    FLR_Close(c->stream);
    return trl::Close(pipe, c);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    if (in->length != 0) FLR_HugeWrite(c->stream, in->data, in->length);
  if (icl_PassInput(pipe) != 0) return ICL_ERROR;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int DeadEndStage(PipeLine*, void*, int) { return 0; }

}  // namespace

TARVEX_API int TRL_OpenReadDisk(PipeLine* pipe, Stream* stream, int32_t limit) {
  auto* c = trl::NewContext<ReadDiskCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->limit = limit < 1 ? -1 : limit;
  return trl::AddStage(pipe, ReadDiskStage, c, kReadUnit, ICL_KIND_SOURCE);
}

TARVEX_API int TRL_OpenReadS6(PipeLine* pipe, Stream* stream) {
  return ICL_AddTransToPipe(pipe, ReadS6Stage, stream, kReadUnit, ICL_KIND_SOURCE) == 0 ? 0 : -1;
}

TARVEX_API int TRL_OpenWriteDisk(PipeLine* pipe, Stream* stream) {
  auto* c = trl::NewContext<WriteDiskCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->staging = static_cast<uint8_t*>(RMM_CallocName(1, kStaging, "disk", __LINE__));
  return trl::AddStageWithBuffer(pipe, WriteDiskStage, c, c->staging, 0, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenWriteS6(PipeLine* pipe, Stream* stream) {
  auto* c = trl::NewContext<WriteS6Ctx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  return trl::AddStage(pipe, WriteS6Stage, c, kReadUnit, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenDump(PipeLine* pipe, const char* fileName) {
  if (fileName == nullptr) return -1;
  FileSpec spec{};
  if (flr_PathToFileSpec(fileName, &spec) != 0) return -1;
  auto* c = trl::NewContext<DumpCtx>();
  if (c == nullptr) return -1;
  if (FLR_OpenFile(&spec, FLR_MODE_WRITE, &c->stream) != 0 || c->stream == nullptr) {
    trl::FreeContext(c);
    return -1;
  }
  Stream* stream = c->stream;
  if (trl::AddStage(pipe, DumpStage, c, 0, ICL_KIND_FILTER) != 0) {
    FLR_Close(stream);
    return -1;
  }
  return 0;
}

TARVEX_API int TRL_OpenDeadEnd(PipeLine* pipe) {
  return ICL_AddTransToPipe(pipe, DeadEndStage, nullptr, 0, ICL_KIND_SINK) == 0 ? 0 : -1;
}
