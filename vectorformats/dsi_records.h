/* The 64-byte records of DSI-DWG files and of the vector part of DSI hybrid
 * files: the record's fields, the float format of a file (IEEE or Microsoft
 * Binary Format, decided on its first unit) and the record loop that turns
 * records into elements, shared by the DSI-DWG and DSI hybrid readers. */
#ifndef TARVEX_VECTORFORMATS_DSI_RECORDS_H
#define TARVEX_VECTORFORMATS_DSI_RECORDS_H

#include <cstdint>

#include "reader_frame.h"

namespace tarvex::vec {

constexpr uint32_t kDsiUnit = 64;

struct DsiRecord {
  float value[14] = {};  // value 5 is not a float (the code and a word)
  int16_t code = 0;
  int16_t colour = 0;
  int16_t lineCode = 0;
  int16_t segment = 0;
  int16_t fillMarker = 0;
};

enum class FloatFormat { Undecided, Ieee, Mbf };

// Decodes one unit; the format is decided by the first unit decoded.
void decodeDsiRecord(const uint8_t* unit, FloatFormat& format, DsiRecord& out);
// Encodes a record with IEEE floats, every other byte 0.
void encodeDsiRecord(const DsiRecord& r, uint8_t* unit);

// Reads the stream from the header record on; the elements go under the
// root group of the session's edit descriptor. 0, or -1 when an element
// could not be put (reading stopped there).
int32_t dsiReadRecords(ReadSession& s, Stream* stream, int64_t progressTotal, const Transform& t);

}  // namespace tarvex::vec

#endif
