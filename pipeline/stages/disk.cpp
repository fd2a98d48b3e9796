// File sources and sinks of the pipeline: reading a stream in 4096-byte
// units (plainly or six-bit encoded), writing units to a stream through an
// 8192-byte staging buffer (plainly or six-bit encoded), dumping units to a
// named file on their way, and the sink that takes everything.
#include <algorithm>

#include "../engine/trl_stage.h"
#include "tarvex_messages.h"

namespace {

constexpr uint32_t kReadUnit = 4096;
// Must stay at least as large as kSmallUnit: after a flush the waiting unit is copied into the
// staging buffer without a second size check.
constexpr uint32_t kStaging = 8192;
constexpr uint32_t kSmallUnit = 512;
constexpr uint32_t kHugeRead = 65536;
constexpr int kRoutineDisk = 2605;

// Logs the failure and hands back ICL_ERROR, so a sink can report and fail in one return
// statement.
int writeError() {
  MSG_LogMsg_Named(kRoutineDisk, MSG_DISK_WRITE_ERROR, 0, 0, "disk", __LINE__);
  return ICL_ERROR;
}

// Sends a unit of count bytes read into the output buffer: a full one
// answers the children's answer; a partial one is the last.
int sendRead(PipeLine* pipe, TransBuffer* out, int32_t count, uint32_t asked) {
  if (count < 0) return ICL_ERROR;  // a read error is not the end of the data
  // Nothing is sent on for an empty read, so the stages below never get a data message without
  // bytes from here.
  if (count == 0) return ICL_FINISHED;
  out->length = static_cast<uint32_t>(count);
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  // Comparing asked with the capacity catches a read cut short by the caller's limit. With a
  // 4096-byte buffer and a limit of 10000, the requests are 4096, 4096 and 1808; the third is
  // filled completely but still ends the run.
  if (static_cast<uint32_t>(count) >= asked && asked == out->capacity) return r;
  // A nonzero answer from the children takes precedence over the normal finish, so their failure
  // on the last unit is not lost.
  return r == 0 ? ICL_FINISHED : r;
}

// ---- ReadDisk ----

struct ReadDiskCtx {
  Stream* stream = nullptr;
  int64_t limit = -1;  // bytes still allowed; -1 none
};

int readDiskStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ReadDiskCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  uint32_t n = out->capacity;
  if (c->limit >= 0) {
    n = static_cast<uint32_t>(std::min<int64_t>(n, c->limit));
    // The limit drops by the bytes requested, not the bytes read. The two differ only on a short
    // or failed read, and sendRead does not answer 0 after either of those.
    c->limit -= n;
  }
  // Reached when the limit was a multiple of the buffer size: for 8192 bytes, two full units go
  // out as ordinary ones and the third call finishes here.
  if (n == 0) return ICL_FINISHED;
  // With a buffer of kReadUnit bytes this takes FLR_Read; the other call serves requests of 65536
  // bytes and up.
  const int32_t count = n >= kHugeRead ? FLR_HugeRead(c->stream, out->data, n) : FLR_Read(c->stream, out->data, n);
  return sendRead(pipe, out, count, n);
}

// ---- ReadS6 ----

int readS6Stage(PipeLine* pipe, void* context, int message) {
  auto* stream = static_cast<Stream*>(context);
  if (message == ICL_MSG_CLOSE) {
    ICL_SendMsg(pipe, message);  // the stream is the caller's
    return 0;
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const int32_t count = FLR_S6Read(stream, out->data, static_cast<int32_t>(out->capacity));
  return sendRead(pipe, out, count, out->capacity);
}

// ---- WriteDisk ----

struct WriteDiskCtx {
  Stream* stream = nullptr;
  uint8_t* staging = nullptr;
  uint32_t size = kStaging;
  // Bytes waiting in staging, between 0 and size.
  uint32_t staged = 0;
};

bool writeAll(Stream* stream, const uint8_t* data, uint32_t n) {
  if (n == 0) return true;
  // A short write counts as a failure, just like an error code.
  return FLR_HugeWrite(stream, data, n) == static_cast<int32_t>(n);
}

bool flush(WriteDiskCtx* c) {
  const uint32_t n = c->staged;
  // Cleared before the write, so staged bytes are given up if it fails and a later flush does not
  // write them again.
  c->staged = 0;
  return writeAll(c->stream, c->staging, n);
}

int writeDiskStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteDiskCtx*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr || in->length == 0) return 0;
      if (in->length <= kSmallUnit) {
        // An exact fit stays staged: 7680 + 512 = 8192 needs no flush, while 8000 + 300 writes the
        // 8000 first and leaves 300 staged.
        if (c->staged + in->length > c->size && !flush(c)) return writeError();
        std::memcpy(c->staging + c->staged, in->data, in->length);
        c->staged += in->length;
        return 0;
      }
      // The staged bytes must go out before a large unit, or the stream would receive them out of
      // order.
      if (!flush(c) || !writeAll(c->stream, in->data, in->length)) return writeError();
      return 0;
    }
    case ICL_MSG_END:
      return flush(c) ? 0 : writeError();
    // Close frees the staging buffer without writing it, so the last small units reach the stream
    // only if the end message came first.
    case ICL_MSG_CLOSE:
      RMM_Free(c->staging);
      trl::freeContext(c);
      return 0;
  }
  return 0;
}

// ---- WriteS6 ----

struct WriteS6Ctx {
  Stream* stream = nullptr;
  // Set once the encoded text has been completed; it stops a second FLR_S6Close and makes later
  // data an error.
  bool closed = false;
};

int writeS6Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteS6Ctx*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr || in->length == 0) return 0;
      if (c->closed || FLR_S6Write(c->stream, in->data, static_cast<int32_t>(in->length)) !=
                           static_cast<int32_t>(in->length))
        return writeError();
      return 0;
    }
    case ICL_MSG_END:
      // The text is completed at the end, so that a failed last write is
      // the run's failure rather than lost at the close.
      c->closed = true;
      return FLR_S6Close(c->stream) < 0 ? writeError() : 0;
    case ICL_MSG_CLOSE:
      // A run closed without an end message still gets its text completed, but the result is no
      // longer reported.
      if (!c->closed) FLR_S6Close(c->stream);
      trl::freeContext(c);
      return 0;
  }
  return 0;
}

// ---- Dump ----

struct DumpCtx {
  Stream* stream = nullptr;
};

int dumpStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DumpCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    FLR_Close(c->stream);
    return trl::closeStage(pipe, c);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    if (in->length != 0) FLR_HugeWrite(c->stream, in->data, in->length);
  // The stage has no output buffer of its own (it is opened with size 0), so the input units
  // themselves are passed on.
  if (icl_PassInput(pipe) != 0) return ICL_ERROR;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int deadEndStage(PipeLine*, void*, int) { return 0; }

}  // namespace

TARVEX_API int TRL_OpenReadDisk(PipeLine* pipe, Stream* stream, int32_t limit) {
  auto* c = trl::newContext<ReadDiskCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  // A limit of zero or less means no limit, not an empty read.
  c->limit = limit < 1 ? -1 : limit;
  return trl::addStage(pipe, readDiskStage, c, kReadUnit, ICL_KIND_SOURCE);
}

TARVEX_API int TRL_OpenReadS6(PipeLine* pipe, Stream* stream) {
  return ICL_AddTransToPipe(pipe, readS6Stage, stream, kReadUnit, ICL_KIND_SOURCE) == 0 ? 0 : -1;
}

TARVEX_API int TRL_OpenWriteDisk(PipeLine* pipe, Stream* stream) {
  auto* c = trl::newContext<WriteDiskCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->staging = static_cast<uint8_t*>(RMM_CallocName(1, kStaging, "disk", __LINE__));
  return trl::addStageWithBuffer(pipe, writeDiskStage, c, c->staging, 0, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenWriteS6(PipeLine* pipe, Stream* stream) {
  auto* c = trl::newContext<WriteS6Ctx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  return trl::addStage(pipe, writeS6Stage, c, kReadUnit, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenDump(PipeLine* pipe, const char* fileName) {
  if (fileName == nullptr) return -1;
  FileSpec spec{};
  if (flr_PathToFileSpec(fileName, &spec) != 0) return -1;
  auto* c = trl::newContext<DumpCtx>();
  if (c == nullptr) return -1;
  if (FLR_OpenFile(&spec, FLR_MODE_WRITE, &c->stream) != 0 || c->stream == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  // Copied out beforehand so that the failure path can close the stream without reading c after it
  // was handed to addStage.
  Stream* stream = c->stream;
  if (trl::addStage(pipe, dumpStage, c, 0, ICL_KIND_FILTER) != 0) {
    FLR_Close(stream);
    return -1;
  }
  return 0;
}

TARVEX_API int TRL_OpenDeadEnd(PipeLine* pipe) {
  return ICL_AddTransToPipe(pipe, deadEndStage, nullptr, 0, ICL_KIND_SINK) == 0 ? 0 : -1;
}
