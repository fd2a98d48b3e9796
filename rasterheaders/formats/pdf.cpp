/* PDF documents are recognised so that they can be handed to an outside
 * viewer; the library neither reads nor writes them. */
#include "../helinternal.h"

extern "C" {

// "%PDF-", a digit, ".", a digit and a blank.
TARVEX_API int32_t hel_MatchPDFHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 9 || std::memcmp(p, "%PDF-", 5) != 0) return 0;
  const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  if (!digit(p[5]) || p[6] != '.' || !digit(p[7]) || p[8] != ' ') return 0;
  return hel::code(HeaderFormatId::Internal);
}

}  // extern "C"
