// Fuzz target for the RLE tile reader of the pipeline: RLE-coded tile records
// (a 16-bit length that counts the whole record, 5, 0, then the codes) are
// decoded into bands of tiles, one row of tiles a message. The first four
// bytes give the tile geometry: bytes 0-1 (low 12 bits) the tile width in
// pixels, byte 2 the tile length, byte 3 (low 4 bits) the tiles across and the
// high bits of byte 1 a remainder of pixels. The rest is cut into records by
// their length fields, one record a tile. Seeds and the commands that made
// them: corpus/rle_tile/SOURCE.txt.
#include <algorithm>
#include <vector>

#include "codec_fuzz.h"
#include "tarvex10.h"
#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 16 << 10;
// Bytes the decoded tiles of one input may come to; the stage cuts a tile at
// 17000 bytes.
constexpr uint64_t kMaxOutput = 4u << 20;
constexpr uint64_t kStageTileBuffer = 17000;

struct Record {
  const uint8_t* data;
  uint32_t length;
};

struct Rows {
  std::vector<Record> records;
  size_t next = 0;
  uint32_t across = 1;
};

// Sends the records a row at a time, one buffer per tile across (a buffer
// with no data where the records ran out).
int RowSource(PipeLine* pipe, void* context, int message) {
  auto* rows = static_cast<Rows*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (rows->next >= rows->records.size()) return ICL_FINISHED;
  ICL_ResetOutput(pipe);
  for (uint32_t i = 0; i < rows->across; ++i) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    if (rows->next < rows->records.size()) {
      out->data = const_cast<uint8_t*>(rows->records[rows->next].data);
      out->length = rows->records[rows->next].length;
      ++rows->next;
    } else {
      out->data = nullptr;
      out->length = 0;
    }
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kMaxInput) return 0;
  static RastHeaderObject* header = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return HEL_AllocateHeader();
  }();
  if (header == nullptr) return 0;
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  info->tileWidth = data[0] | (data[1] & 0x0F) << 8;
  info->tileLength = data[2];
  info->paddedWidth = info->tileWidth * (data[3] & 15) + (data[1] >> 4);
  Rows rows;
  if (info->tileWidth > 0) {
    const int64_t across = (static_cast<int64_t>(info->paddedWidth) + info->tileWidth - 1) / info->tileWidth;
    rows.across = static_cast<uint32_t>(std::max<int64_t>(1, across));
  }
  for (size_t at = 4; at < size;) {
    const size_t field = at + 1 < size ? (data[at] | data[at + 1] << 8) : 1;
    const size_t n = std::min(std::max<size_t>(field, 1), size - at);
    rows.records.push_back({data + at, static_cast<uint32_t>(n)});
    at += n;
  }
  const uint64_t tileBytes = static_cast<uint64_t>(std::max(info->tileWidth, 0) / 8) * info->tileLength;
  const uint64_t perRow = std::min(tileBytes, kStageTileBuffer) * rows.across;
  const uint64_t rowCount = (rows.records.size() + rows.across - 1) / rows.across;
  if (perRow * rowCount > kMaxOutput) return 0;
  codecfuzz::RunWith(RowSource, &rows, [&](PipeLine* p) { return TRL_OpenRLEtoTILE(p, header); });
  return 0;
}
