/* Fuzz target: FileNet image files, tiled and banded. The input is a whole
 * file: its header is read by the header library and its strips by the
 * FileNet reader of its format, which turns every strip coding into G4. */
#include <cstring>

#include "reader_fuzz.h"
#include "tarvex17.h"

namespace {

// Larger inputs only repeat what the seeds reach.
constexpr size_t kMaxInput = 65536;

int Sink(PipeLine* pipe, void*, int message) {
  if (message != ICL_MSG_DATA) return 0;
  volatile uint8_t sum = 0;
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    for (uint32_t i = 0; i < in->length; ++i) sum = static_cast<uint8_t>(sum + in->data[i]);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > kMaxInput) return 0;
  readerfuzz::SetUp();
  readerfuzz::EachPage(data, size, 1, [](Stream* stream, RastHeaderObject* header) {
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    if (info == nullptr) return;
    const auto format = static_cast<HeaderFormatId>(info->formatId);
    if (format != HeaderFormatId::FileNet && format != HeaderFormatId::FileNetBanded) return;
    PipeLine* pipe = ICL_OpenPipeLine();
    if (pipe == nullptr) return;
    const int r = format == HeaderFormatId::FileNet ? TRL_OpenFileNetRead(pipe, header, stream)
                                                    : TRL_OpenBandedRead(pipe, header, stream);
    if (r == 0 && ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK) == 0) ICL_PoolCopy(pipe);
    ICL_ClosePipeLine(pipe);
  });
  return 0;
}
