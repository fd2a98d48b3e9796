// Shared parts of the fax, scanner and imaging-board header tests: Group 3
// and Group 4 bodies made by ImageMagick, and a call of a format's own
// reader that answers the reader's status (HEL_ReadHeader answers -2404 for
// every refusal).
#ifndef TARVEX_TEST_FAXSCAN_FIXTURE_H
#define TARVEX_TEST_FAXSCAN_FIXTURE_H

#include "hel_codes.h"
#include "hel_fixture.h"
#include "base/tarvex_byteorder.h"

class FaxScanTest : public HelTest {
 protected:
  // The coded data of a bitmap of width x lines (pbmmake's grey pattern, or
  // the one named): "GROUP4" or "FAX" (Group 3 one-dimensional) as
  // ImageMagick writes it bare.
  std::vector<uint8_t> body(const std::string& coding, int width, int lines,
                            const std::string& pattern = "-gray") {
    const std::string pbm = path("body.pbm"), out = path("body.bin");
    const std::string bitmap =
        output({"/usr/bin/pbmmake", pattern, std::to_string(width), std::to_string(lines)});
    writeBytes(pbm, std::vector<uint8_t>(bitmap.begin(), bitmap.end()));
    EXPECT_TRUE(run({"/usr/bin/convert", pbm, coding + ":" + out}));
    return readBytes(out);
  }
  static std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // The bytes of a file that a strip or tile of a header covers.
  static std::vector<uint8_t> stripOf(const std::vector<uint8_t>& file, const RastHeaderObject* h, int k) {
    const size_t from = h->info.stripOffsets[k], n = h->info.stripByteCounts[k];
    if (from > file.size() || n > file.size() - from) return {};
    return std::vector<uint8_t>(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + n));
  }
  // Reads a file's header through the reader registered for format; the
  // reader's own status. The header is left in *out.
  int32_t readerStatus(const std::string& p, HeaderFormatId format, RastHeaderObject** out) {
    *out = HEL_AllocateHeader();
    HeaderFormat* f = findForm(format);
    Stream* s = openStream(p);
    if (!f || !s || !*out) return -9999;
    setFormat(*out, format);
    std::vector<uint8_t> raw(f->maxRawSize);
    uint16_t length = 0;
    const int32_t st = f->reader(*out, s, raw.data(), f->maxRawSize, &length);
    closeStream(s);
    return st;
  }
};

#define FAXSCAN_REQUIRE_TOOLS()                   \
  do {                                            \
    TARVEX_REQUIRE_TOOL("/usr/bin/pbmmake");      \
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");      \
  } while (0)

#endif
