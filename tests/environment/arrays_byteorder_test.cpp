// Byte-order routines: both orders read and written, signed forms, the
// word-swapped 32-bit form, IEEE copies, Microsoft Binary Format singles and
// the stream readers and writers. Values are checked against Python's struct
// module as an independent writer.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "base/tarvex_byteorder.h"
#include "owners.h"

namespace {

using tarvex::test::StreamOwner;

// Each array is read through several readers, so one set of bytes shows both the order and the
// sign handling. In the word-swapped form each 16-bit half is little-endian but the high half
// comes first: 01 02 gives 0x0201, 03 04 gives 0x0403, together 0x02010403.
TEST(ByteOrder, ReadsBothOrders) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(bo_GetU16(b), 0x0201);
  EXPECT_EQ(bo_GetU16BE(b), 0x0102);
  EXPECT_EQ(bo_GetU32(b), 0x04030201u);
  EXPECT_EQ(bo_GetU32BE(b), 0x01020304u);
  EXPECT_EQ(bo_GetI32Words(b), 0x02010403);  // bytes 02 01 04 03, most significant first
  // FE FF read low byte first is 0xFFFE, which is -2; high byte first it is 0xFEFF, 65279 - 65536
  // = -257. A reader that forgot to sign-extend would return 65534 or 65279 here.
  const uint8_t n[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bo_GetI16(n), -2);
  EXPECT_EQ(bo_GetI16BE(n), -257);
  EXPECT_EQ(bo_GetI32(n), -2);
  EXPECT_EQ(bo_GetI32BE(n), static_cast<int32_t>(0xFEFFFFFF));
  const uint8_t m[] = {0xFF, 0xFE};
  EXPECT_EQ(bo_GetI16BE(m), -2);
  EXPECT_EQ(bo_GetU16(m), 0xFEFF);
}

TEST(ByteOrder, WritesBothOrdersAndReadsBack) {
  uint8_t b[4];
  // 0xABCD has two different bytes, so a writer using the wrong order cannot pass by symmetry.
  bo_PutU16(b, 0xABCD);
  EXPECT_EQ(b[0], 0xCD);
  EXPECT_EQ(b[1], 0xAB);
  bo_PutU16BE(b, 0xABCD);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
  bo_PutU32(b, 0x11223344);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(bo_GetU32(b), 0x11223344u);
  bo_PutU32BE(b, 0x11223344);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(bo_GetU32BE(b), 0x11223344u);
  // Unaligned access works as well.
  uint8_t u[9] = {};
  bo_PutU32(u + 1, 0xDEADBEEF);
  EXPECT_EQ(bo_GetU32(u + 1), 0xDEADBEEFu);
  // The namespaced reader must agree with the bo_ function on the same bytes.
  EXPECT_EQ(tarvex::bo::getU32(u + 1), 0xDEADBEEFu);
}

TEST(ByteOrder, FloatAndDoubleCopies) {
  const uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f in file order
  float f = 0;
  // The value pointer comes first in both directions: it is the destination for the Get calls and
  // the source for the Put calls.
  EXPECT_EQ(bo_GetFloat(&f, one), 0);
  EXPECT_EQ(f, 1.0f);
  uint8_t out[8];
  // -2.5 is -1.25 x 2^1: sign bit, exponent 127 + 1 = 128 and fraction 0.25 give 0xC0200000,
  // stored low byte first.
  float g = -2.5f;
  EXPECT_EQ(bo_PutFloat(&g, out), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x00, 0x00, 0x20, 0xC0}));
  const uint8_t pi[] = {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40};
  double d = 0;
  EXPECT_EQ(bo_GetDouble(&d, pi), 0);
  EXPECT_EQ(d, 3.141592653589793);
  EXPECT_EQ(bo_PutDouble(&d, out), 0);
  EXPECT_EQ(std::memcmp(out, pi, 8), 0);
}

// The last byte is the exponent, biased by 128, and the top bit of the third byte is the sign,
// standing where the implied leading mantissa bit would be. For 10.0, 0x20 with that bit restored
// is 0xA0, or 0.625, and 0.625 x 2^(0x84 - 0x80) = 10. Exponent byte 0 means zero.
struct MbfCase {
  uint8_t bytes[4];
  float value;
};

TEST(ByteOrder, MicrosoftBinaryFormat) {
  const MbfCase cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0f},   {{0x00, 0x00, 0x80, 0x81}, -1.0f},
      {{0x00, 0x00, 0x00, 0x80}, 0.5f},   {{0x00, 0x00, 0x20, 0x84}, 10.0f},
      {{0x00, 0x00, 0x00, 0x00}, 0.0f},   {{0xDB, 0x0F, 0x49, 0x82}, 3.14159274f},
      {{0x00, 0x00, 0xC0, 0x82}, -3.0f},
  };
  for (const MbfCase& c : cases) {
    // No case expects 123, so the 0.0 case proves that zero is really stored and not just left
    // over.
    float f = 123.0f;
    EXPECT_EQ(bo_MbfToFloat(c.bytes, &f), 0);
    EXPECT_EQ(f, c.value) << "bytes " << int(c.bytes[3]);
  }
}

TEST(ByteOrder, StreamWriteAndRead) {
  StorageObject* storage = FLR_CreateMemoryStorage();
  ASSERT_NE(storage, nullptr);
  StreamOwner s;
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_READWRITE, s.out()), 0);
  // The writers return the number of bytes written, while the readers below return 0 for success
  // and -1 for failure.
  EXPECT_EQ(bo_WriteU16(s, 0x1234), 2);
  EXPECT_EQ(bo_WriteU32(s, 0xA1B2C3D4u), 4);
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  uint8_t raw[6] = {};
  ASSERT_EQ(FLR_Read(s, raw, 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6),
            (std::vector<uint8_t>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  uint16_t v16 = 0;
  uint32_t v32 = 0;
  EXPECT_EQ(bo_ReadU16(s, &v16), 0);
  EXPECT_EQ(v16, 0x1234);
  EXPECT_EQ(bo_ReadU32(s, &v32), 0);
  EXPECT_EQ(v32, 0xA1B2C3D4u);
  EXPECT_EQ(bo_ReadU16(s, &v16), -1);  // at the end
  // The stream was opened on this storage, so it is released before the storage is destroyed.
  s.reset();
  OBJ_DestroyObject(storage);
}

TEST(ByteOrder, ShortStreamReadLeavesDestinationUntouched) {
  const uint8_t data[] = {0x01, 0x02, 0x03};
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory(data, FLR_MODE_READ, sizeof data, s.out()), 0);
  uint16_t v16 = 0x5555;
  EXPECT_EQ(bo_ReadU16(s, nullptr), 0);  // skips two bytes
  EXPECT_EQ(bo_ReadU16(s, &v16), -1);    // one byte left
  EXPECT_EQ(v16, 0x5555);
  s.reset();
  // Opened afresh so that the 32-bit read starts at byte 0 and finds three of its four bytes; a
  // partial read must not leak into v32.
  ASSERT_EQ(FLR_OpenMemory(data, FLR_MODE_READ, sizeof data, s.out()), 0);
  uint32_t v32 = 7;
  EXPECT_EQ(bo_ReadU32(s, &v32), -1);
  EXPECT_EQ(v32, 7u);
  s.reset();
}

TEST(ByteOrder, MatchesPythonStruct) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  tarvex::test::TempDir dir("tarvex-bo");
  const std::string path = dir / "values.bin";
  // Each value in both orders: <H >H <I >I <h >h <i >i <f <d.
  const char* script =
      "import struct,sys\n"
      "v=[(0,0,0,0),(1,1,-1,-1.5),(0xBEEF,0xDEADBEEF,-12345,1e-3),"
      "(65535,4294967295,2147483647,6.02e23)]\n"
      "o=open(sys.argv[1],'wb')\n"
      "for a,b,c,d in v:\n"
      "  h=c%32768 if c>=0 else max(c,-32768)\n"
      "  for f,x in (('<H',a),('>H',a),('<I',b),('>I',b),('<h',h),('>h',h),('<i',c),('>i',c),"
      "('<f',d),('<d',d)):\n"
      "    o.write(struct.pack(f,x))\n";
  ASSERT_EQ(tarvex::test::runTool({tarvex::test::kPython, "-c", script, path}).status, 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 36 bytes per record, in the order the script packs them; the offsets 0, 2, 4, 8, 12, 14, 16,
  // 20, 24 and 28 below follow from it.
  const size_t recordSize = 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 8;
  ASSERT_EQ(bytes.size(), 4 * recordSize);
  struct Expect {
    uint16_t a;
    uint32_t b;
    int32_t c;
    double d;
  };
  // Must hold the same values in the same order as v in the script.
  const Expect ex[] = {{0, 0, 0, 0}, {1, 1, -1, -1.5}, {0xBEEF, 0xDEADBEEF, -12345, 1e-3},
                       {65535, 4294967295u, 2147483647, 6.02e23}};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = bytes.data() + i * recordSize;
    // Same reduction to 16 bits as h in the script: 2147483647 % 32768 = 32767, while -12345
    // already fits and stays.
    const int16_t c16 = ex[i].c >= 0 ? static_cast<int16_t>(ex[i].c % 32768)
                                     : static_cast<int16_t>(std::max(ex[i].c, -32768));
    EXPECT_EQ(bo_GetU16(p), ex[i].a);
    EXPECT_EQ(bo_GetU16BE(p + 2), ex[i].a);
    EXPECT_EQ(bo_GetU32(p + 4), ex[i].b);
    EXPECT_EQ(bo_GetU32BE(p + 8), ex[i].b);
    EXPECT_EQ(bo_GetI16(p + 12), c16);
    EXPECT_EQ(bo_GetI16BE(p + 14), c16);
    EXPECT_EQ(bo_GetI32(p + 16), ex[i].c);
    EXPECT_EQ(bo_GetI32BE(p + 20), ex[i].c);
    float f;
    double d;
    bo_GetFloat(&f, p + 24);
    bo_GetDouble(&d, p + 28);
    // Python rounds to single precision when packing '<f', so 1e-3 has to be narrowed the same way
    // before comparing; the double below must match exactly.
    EXPECT_EQ(f, static_cast<float>(ex[i].d));
    EXPECT_EQ(d, ex[i].d);
    // Our writers give the same bytes.
    uint8_t w[recordSize];
    bo_PutU16(w, ex[i].a);
    bo_PutU16BE(w + 2, ex[i].a);
    bo_PutU32(w + 4, ex[i].b);
    bo_PutU32BE(w + 8, ex[i].b);
    float ff = static_cast<float>(ex[i].d);
    bo_PutFloat(&ff, w + 24);
    bo_PutDouble(&ex[i].d, w + 28);
    // Only bytes 0 to 11 and 24 to 35 of w are filled, so the signed fields between them are left
    // out of the comparison.
    EXPECT_EQ(std::memcmp(w, p, 12), 0);
    EXPECT_EQ(std::memcmp(w + 24, p + 24, 12), 0);
  }
}

}  // namespace
