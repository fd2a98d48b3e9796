// Storage objects and streams: open modes, file and memory streams, memory
// chunks, the read buffer and its bypass, status, temporary storages, and
// structured storage failing cleanly while the OLE services are absent.
#include <algorithm>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "owners.h"

namespace {

using tarvex::test::StreamOwner;

using StreamsTest = FilesTest;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + (i >> 9)) & 0xFF);
  return s;
}

TEST_F(StreamsTest, RefusedModesMakeNoStream) {
  StorageObject* memory = FLR_CreateMemoryStorage();
  ASSERT_NE(memory, nullptr);
  FileSpec f = spec("x.bin");
  StorageObject* file = FLR_CreateFileStorage(&f, 0, 0);
  ASSERT_NE(file, nullptr);
  for (StreamOpenMode mode : {6, 7, 12, 0x8001, 0, -1, 0x8000}) {
    for (StorageObject* storage : {memory, file}) {
      Stream* s = reinterpret_cast<Stream*>(1);
      EXPECT_EQ(FLR_Open(storage, mode, &s), -1) << mode;
      EXPECT_EQ(s, nullptr);
    }
  }
  EXPECT_EQ(OBJ_GetReference(memory), 1);
  EXPECT_FALSE(exists(path("x.bin")));
  // Only storage objects open.
  Stream* s = nullptr;
  EXPECT_EQ(FLR_Open(nullptr, FLR_MODE_READ, &s), -1);
  OBJ_DestroyObject(memory);
  OBJ_DestroyObject(file);
}

TEST_F(StreamsTest, FileModesNineAndElevenReport2434) {
  startLog();
  FileSpec f = spec("x.bin");
  for (StreamOpenMode mode : {9, 11}) {
    Stream* s = reinterpret_cast<Stream*>(1);
    EXPECT_EQ(FLR_OpenFile(&f, mode, &s), FLR_ERR_MODE);
    EXPECT_EQ(s, nullptr);
  }
  std::string log = logText();
  EXPECT_NE(log.find("Error -501"), std::string::npos) << log;
  EXPECT_NE(log.find("Ungültiger Datei Öffnungsmodus -> 9"), std::string::npos) << log;
  EXPECT_NE(log.find("Ungültiger Datei Öffnungsmodus -> 11"), std::string::npos) << log;
  EXPECT_FALSE(exists(path("x.bin")));
}

TEST_F(StreamsTest, FileModes) {
  FileSpec f = spec("f.bin");
  StreamOwner s;
  EXPECT_EQ(FLR_OpenFile(&f, FLR_MODE_READ, s.out()), -1);  // must exist
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(FLR_OpenFile(&f, FLR_MODE_APPEND, s.out()), -1);
  EXPECT_EQ(FLR_OpenFile(&f, FLR_MODE_READWRITE_END, s.out()), -1);
  EXPECT_FALSE(exists(path("f.bin")));

  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_WRITE, s.out()), 0);
  EXPECT_EQ(FLR_Write(s, "hello", 5), 5);
  EXPECT_NE(FLR_GetFileHandle(s), nullptr);
  EXPECT_EQ(FLR_Close(s.release()), 0);
  EXPECT_EQ(readFile(path("f.bin")), "hello");

  // Append positions at the end of an existing file.
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_APPEND, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 5);
  EXPECT_EQ(FLR_Write(s, " world", 6), 6);
  s.reset();
  EXPECT_EQ(readFile(path("f.bin")), "hello world");

  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READWRITE_END, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 11);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  char buf[16] = {};
  EXPECT_EQ(FLR_Read(s, buf, 5), 5);
  EXPECT_STREQ(buf, "hello");
  s.reset();

  // Read and write opens or creates; create empties.
  FileSpec g = spec("g.bin");
  ASSERT_EQ(FLR_OpenFile(&g, FLR_MODE_READWRITE, s.out()), 0);
  EXPECT_EQ(FLR_Write(s, "abc", 3), 3);
  s.reset();
  ASSERT_EQ(FLR_OpenFile(&g, FLR_MODE_READWRITE8, s.out()), 0);
  EXPECT_EQ(FLR_Read(s, buf, 16), 3);
  s.reset();
  ASSERT_EQ(FLR_OpenFile(&g, FLR_MODE_CREATE, s.out()), 0);
  EXPECT_EQ(FLR_Read(s, buf, 16), 0);
  s.reset();
  EXPECT_EQ(readFile(path("g.bin")), "");
}

TEST_F(StreamsTest, FileSeekStatAndEof) {
  writeBytes("s.bin", pattern(300));
  FileSpec f = spec("s.bin");
  StreamOwner s;
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READ, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 300);
  EXPECT_EQ(FLR_IsEof(s), 1);
  EXPECT_EQ(FLR_Seek(s, 100, FLR_SEEK_SET), 100);
  EXPECT_EQ(FLR_IsEof(s), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 100);  // IsEof restores the position
  EXPECT_EQ(FLR_Seek(s, -10, FLR_SEEK_CUR), 90);
  EXPECT_EQ(FLR_Seek(s, 1, 4), -1);
  EXPECT_EQ(FLR_Seek(s, 1, 0), -1);
  FileStat st;
  std::memset(&st, 0xAB, sizeof st);
  ASSERT_EQ(FLR_Stat(s, &st), 0);
  EXPECT_EQ(st.reserved, 0u);
  EXPECT_EQ(st.size, 300u);
  EXPECT_NE(st.writeTime >> 16, 0u);
  EXPECT_EQ(st.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  for (uint8_t z : st.zero) EXPECT_EQ(z, 0);
  s.reset();
}

TEST_F(StreamsTest, FileSeekBeforeStartIsReported) {
  startLog();
  writeBytes("s.bin", "abc");
  FileSpec f = spec("s.bin");
  StreamOwner s;
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READ, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, -10, FLR_SEEK_SET), -1);
  s.reset();
  std::string log = logText();
  EXPECT_NE(log.find("Routine 505,  Error -508"), std::string::npos) << log;
  EXPECT_NE(log.find("Fehler beim Suchen in der Datei"), std::string::npos) << log;
}

TEST_F(StreamsTest, MemoryOpenSeekAndStat) {
  std::string data = pattern(100);
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory(data.data(), FLR_MODE_READWRITE, 100, s.out()), 0);
  EXPECT_EQ(flr_GetKind(s), FLR_KIND_MEMORY);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);  // at the start after the copy
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 100);
  FileStat st{};
  st.writeTime = 77;
  ASSERT_EQ(FLR_Stat(s, &st), 0);
  EXPECT_EQ(st.size, 100u);
  EXPECT_EQ(st.writeTime, 77u);  // other fields are left as they are
  EXPECT_EQ(FLR_IsEof(s), 1);
  EXPECT_EQ(FLR_Seek(s, -40, FLR_SEEK_END), 60);
  EXPECT_EQ(FLR_IsEof(s), 0);
  // IsEof does not grow the data.
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 100);
  EXPECT_EQ(FLR_IsEof(s), 1);
  ASSERT_EQ(FLR_Stat(s, &st), 0);
  EXPECT_EQ(st.size, 100u);
  // Targets below 0 give position 0 for every origin.
  EXPECT_EQ(FLR_Seek(s, -500, FLR_SEEK_SET), 0);
  EXPECT_EQ(FLR_Seek(s, -500, FLR_SEEK_END), 0);
  EXPECT_EQ(FLR_Seek(s, 10, FLR_SEEK_SET), 10);
  EXPECT_EQ(FLR_Seek(s, -20, FLR_SEEK_CUR), 0);
  char buf[100];
  EXPECT_EQ(FLR_Read(s, buf, 100), 100);
  EXPECT_EQ(std::string(buf, 100), data);
  EXPECT_EQ(FLR_Read(s, buf, 100), 0);
  EXPECT_EQ(FLR_GetFileHandle(s), nullptr);
  s.reset();
}

TEST_F(StreamsTest, MemoryChunks) {
  // A seek to 40000 on an empty storage: 40000 zero bytes in one chunk.
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 40000, FLR_SEEK_SET), 40000);
  uint32_t offset = 1, capacity = 0, used = 0;
  EXPECT_EQ(flr_MemoryChunkInfo(s, 0, &offset, &capacity, &used), 1);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(capacity, 40000u);
  EXPECT_EQ(used, 40000u);
  std::vector<char> buf(40000, 'x');
  FLR_Seek(s, 0, FLR_SEEK_SET);
  EXPECT_EQ(FLR_HugeRead(s, buf.data(), 40000), 40000);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), '\0'), 40000);
  s.reset();

  // A first write of 10 bytes makes a chunk of 32000; growing appends chunks.
  ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, s.out()), 0);
  EXPECT_EQ(FLR_Write(s, "0123456789", 10), 10);
  EXPECT_EQ(flr_MemoryChunkInfo(s, 0, &offset, &capacity, &used), 1);
  EXPECT_EQ(capacity, 32000u);
  EXPECT_EQ(used, 10u);
  std::string more = pattern(50000);
  EXPECT_EQ(FLR_HugeWrite(s, more.data(), 50000), 50000);
  EXPECT_EQ(flr_MemoryChunkInfo(s, 1, &offset, &capacity, &used), 2);
  EXPECT_EQ(offset, 32000u);
  EXPECT_EQ(capacity, 32000u);
  EXPECT_EQ(used, 50010u - 32000u);
  // Reading across the chunk boundary gives back every byte.
  std::string back(50010, '\0');
  FLR_Seek(s, 0, FLR_SEEK_SET);
  EXPECT_EQ(FLR_HugeRead(s, back.data(), 50010), 50010);
  EXPECT_EQ(back, "0123456789" + more);
  // Overwriting in the middle keeps the length.
  FLR_Seek(s, 31995, FLR_SEEK_SET);
  EXPECT_EQ(FLR_Write(s, "ABCDEFGHIJ", 10), 10);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 50010);
  FLR_Seek(s, 31995, FLR_SEEK_SET);
  char ten[10];
  EXPECT_EQ(FLR_Read(s, ten, 10), 10);
  EXPECT_EQ(std::string(ten, 10), "ABCDEFGHIJ");
  // Seeks cannot make a memory storage grow past its limit of 1 GiB.
  EXPECT_EQ(FLR_Seek(s, 0x40000005, FLR_SEEK_SET), -1);
  EXPECT_EQ(FLR_Seek(s, 0x7FFFFFFF, FLR_SEEK_END), -1);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 50010);
  // A positive offset from the end extends the data with zero bytes.
  EXPECT_EQ(FLR_Seek(s, 5, FLR_SEEK_END), 50015);
  FileStat st{};
  FLR_Stat(s, &st);
  EXPECT_EQ(st.size, 50015u);
  s.reset();
}

TEST_F(StreamsTest, MemoryStreamOverDataHoldsJustTheDataAndGrowsByChunks) {
  // A stream opened over 10 bytes keeps them in one chunk of 10; writing
  // on, in place and at the end, appends chunks of at least 32000 and reads
  // back every byte.
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory("0123456789", FLR_MODE_READWRITE, 10, s.out()), 0);
  uint32_t offset = 1, capacity = 0, used = 0;
  EXPECT_EQ(flr_MemoryChunkInfo(s, 0, &offset, &capacity, &used), 1);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(capacity, 10u);
  EXPECT_EQ(used, 10u);
  char ten[10];
  EXPECT_EQ(FLR_Read(s, ten, 10), 10);
  EXPECT_EQ(std::string(ten, 10), "0123456789");
  EXPECT_EQ(FLR_Read(s, ten, 1), 0);
  FLR_Seek(s, 8, FLR_SEEK_SET);
  EXPECT_EQ(FLR_Write(s, "abcd", 4), 4);
  EXPECT_EQ(flr_MemoryChunkInfo(s, 1, &offset, &capacity, &used), 2);
  EXPECT_EQ(offset, 10u);
  EXPECT_EQ(capacity, 32000u);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 12);
  char back[12];
  FLR_Seek(s, 0, FLR_SEEK_SET);
  EXPECT_EQ(FLR_Read(s, back, 12), 12);
  EXPECT_EQ(std::string(back, 12), "01234567abcd");
}

TEST_F(StreamsTest, InPlaceReadsOfAMemoryStreamGiveWhatCopiesGive) {
  // Data over three chunks (10 bytes over the data, then chunks of 32000):
  // reading in place with several request sizes hands out every byte once,
  // in order, never crossing a chunk, and 0 at the end; the position moves
  // as a copying read moves it.
  const std::string more = pattern(70000);
  for (uint32_t ask : {1u, 7u, 2000u, 40000u}) {
    SCOPED_TRACE(ask);
    StreamOwner s;
    ASSERT_EQ(FLR_OpenMemory("0123456789", FLR_MODE_READWRITE, 10, s.out()), 0);
    FLR_Seek(s, 0, FLR_SEEK_END);
    ASSERT_EQ(FLR_HugeWrite(s, more.data(), 70000), 70000);
    FLR_Seek(s, 3, FLR_SEEK_SET);
    std::string got;
    for (;;) {
      const void* data = nullptr;
      const int32_t n = flr_ReadInPlace(s, ask, &data);
      ASSERT_GE(n, 0);
      if (n == 0) break;
      ASSERT_LE(static_cast<uint32_t>(n), ask);
      got.append(static_cast<const char*>(data), static_cast<size_t>(n));
      ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), static_cast<int32_t>(3 + got.size()));
    }
    EXPECT_EQ(got, std::string("3456789") + more);
    EXPECT_EQ(FLR_IsEof(s), 1);
  }
  // Other streams are read with FLR_Read: a file stream answers -2, a bad
  // stream or no pointer -1.
  writeBytes("inplace.bin", "abc");
  const FileSpec file = spec("inplace.bin");
  StreamOwner f;
  ASSERT_EQ(FLR_OpenFile(&file, FLR_MODE_READ, f.out()), 0);
  const void* data = nullptr;
  EXPECT_EQ(flr_ReadInPlace(f, 3, &data), -2);
  EXPECT_EQ(flr_ReadInPlace(nullptr, 3, &data), -1);
  StreamOwner m;
  ASSERT_EQ(FLR_OpenMemory("x", FLR_MODE_READ, 1, m.out()), 0);
  EXPECT_EQ(flr_ReadInPlace(m, 3, nullptr), -1);
}

TEST_F(StreamsTest, MemoryGapsReadAsZerosAndNothingPastTheData) {
  // Data written, a seek past its end, more data written there: the gap
  // reads as zero bytes, inside a chunk and across chunk boundaries, and a
  // read never hands out a byte past the data.
  struct Case {
    uint32_t first;   // bytes written from the start
    uint32_t gapTo;   // position sought before the second write
    uint32_t second;  // bytes written there
  };
  const Case cases[] = {
      {10, 100, 5}, {0, 1, 1}, {10, 31990, 20}, {10, 40000, 3}, {33000, 33001, 1}, {33000, 70000, 100},
  };
  for (const Case& c : cases) {
    StreamOwner s;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, s.out()), 0);
    std::string first = pattern(c.first);
    if (c.first > 0) {
      ASSERT_EQ(FLR_HugeWrite(s, first.data(), c.first), int32_t(c.first));
    }
    ASSERT_EQ(FLR_Seek(s, int32_t(c.gapTo), FLR_SEEK_SET), int32_t(c.gapTo)) << c.gapTo;
    std::string second(c.second, 'Q');
    ASSERT_EQ(FLR_HugeWrite(s, second.data(), c.second), int32_t(c.second));
    const uint32_t length = c.gapTo + c.second;
    std::string back(length + 5000, 'x');
    ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
    EXPECT_EQ(FLR_HugeRead(s, back.data(), uint32_t(back.size())), int32_t(length)) << c.gapTo;
    EXPECT_EQ(back, first + std::string(c.gapTo - c.first, '\0') + second + std::string(5000, 'x')) << c.gapTo;
    // From inside the data, a read stops at its end.
    std::string tail(100, 'x');
    ASSERT_EQ(FLR_Seek(s, int32_t(length - 1), FLR_SEEK_SET), int32_t(length - 1));
    EXPECT_EQ(FLR_Read(s, tail.data(), 100), 1);
    EXPECT_EQ(tail, "Q" + std::string(99, 'x'));
    s.reset();
  }
}

TEST_F(StreamsTest, MemoryReadStreamSeeksWithoutGrowing) {
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory("abcdef", FLR_MODE_READ, 6, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0x30000000, FLR_SEEK_SET), 0x30000000);
  EXPECT_EQ(flr_MemoryChunkInfo(s, 0, nullptr, nullptr, nullptr), 1);
  char buf[4];
  EXPECT_EQ(FLR_Read(s, buf, 4), 0);
  EXPECT_EQ(FLR_IsEof(s), 1);
  EXPECT_EQ(FLR_Seek(s, 100, FLR_SEEK_END), 106);
  FileStat st{};
  ASSERT_EQ(FLR_Stat(s, &st), 0);
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(FLR_Seek(s, 2, FLR_SEEK_SET), 2);
  EXPECT_EQ(FLR_Read(s, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  s.reset();
}

TEST_F(StreamsTest, MemoryModes) {
  std::string data = pattern(64);
  StorageObject* storage = FLR_CreateMemoryStorage();
  ASSERT_NE(storage, nullptr);
  StreamOwner s;
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_WRITE, s.out()), 0);
  EXPECT_EQ(OBJ_GetReference(storage), 2);  // the stream holds one
  EXPECT_EQ(FLR_HugeWrite(s, data.data(), 64), 64);
  s.reset();
  EXPECT_EQ(OBJ_GetReference(storage), 1);
  // The data outlives the stream while the storage lives.
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_APPEND, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 64);
  s.reset();
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_READ, s.out()), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  s.reset();
  // Mode 11 answers 1 and still makes a stream.
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_TEST_STORAGE, s.out()), 1);
  ASSERT_NE(s, nullptr);
  s.reset();
  for (StreamOpenMode emptying : {FLR_MODE_DELETE, FLR_MODE_CREATE, FLR_MODE_WRITE}) {
    ASSERT_EQ(FLR_Open(storage, FLR_MODE_READWRITE, s.out()), 0);
    EXPECT_EQ(FLR_HugeWrite(s, data.data(), 64), 64);
    s.reset();
    ASSERT_EQ(FLR_Open(storage, emptying, s.out()), 0);
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 0) << emptying;
    EXPECT_EQ(flr_MemoryChunkInfo(storage, 0, nullptr, nullptr, nullptr), 0);
    s.reset();
  }
  OBJ_DestroyObject(storage);
}

TEST_F(StreamsTest, MemoryStreamsShareTheirStorage) {
  // A stream left past the end by another stream that emptied the storage
  // writes at its own position, with zero bytes before it.
  StorageObject* storage = FLR_CreateMemoryStorage();
  StreamOwner a;
  StreamOwner b;
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_READWRITE, a.out()), 0);
  EXPECT_EQ(FLR_Write(a, "abcdef", 6), 6);
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_WRITE, b.out()), 0);
  char buf[8];
  EXPECT_EQ(FLR_Read(a, buf, 8), 0);
  EXPECT_EQ(FLR_Write(a, "X", 1), 1);
  EXPECT_EQ(FLR_Seek(b, 0, FLR_SEEK_END), 7);
  FLR_Seek(b, 0, FLR_SEEK_SET);
  EXPECT_EQ(FLR_Read(b, buf, 8), 7);
  EXPECT_EQ(std::string(buf, 7), std::string(6, '\0') + "X");
  a.reset();
  b.reset();
  OBJ_DestroyObject(storage);
}

TEST_F(StreamsTest, BadArgumentsFailWithoutCrash) {
  char buf[4];
  EXPECT_EQ(FLR_Read(nullptr, buf, 4), -1);
  EXPECT_EQ(FLR_Write(nullptr, buf, 4), -1);
  EXPECT_EQ(FLR_Seek(nullptr, 0, 1), -1);
  FileStat st;
  EXPECT_EQ(FLR_Stat(nullptr, &st), -1);
  EXPECT_EQ(FLR_Close(nullptr), 0);
  StorageObject* storage = FLR_CreateMemoryStorage();
  // A storage is not a stream.
  EXPECT_EQ(FLR_Read(reinterpret_cast<Stream*>(storage), buf, 4), -1);
  EXPECT_EQ(FLR_Close(reinterpret_cast<Stream*>(storage)), -1);
  EXPECT_EQ(OBJ_GetReference(storage), 1);
  StreamOwner s;
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_READWRITE, s.out()), 0);
  EXPECT_EQ(FLR_Write(s, nullptr, 4), -1);
  EXPECT_EQ(FLR_Read(s, nullptr, 4), -1);
  EXPECT_EQ(FLR_Write(s, buf, 0), 0);
  s.reset();
  OBJ_DestroyObject(storage);
}

TEST_F(StreamsTest, BufferBypassAndSeekWithin) {
  std::string data = pattern(40000);
  writeBytes("b.bin", data);
  FileSpec f = spec("b.bin");
  StreamOwner s;
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READ, s.out()), 0);
  FLR_Buffer(s);
  ASSERT_EQ(flr_IsBuffered(s), 1);
  uint32_t held = 99;
  int32_t storagePos = -1;

  // 16384 bytes bypass the buffer: it stays empty, the storage moved by 16384.
  std::vector<char> big(16384);
  EXPECT_EQ(FLR_Read(s, big.data(), 16384), 16384);
  ASSERT_EQ(flr_BufferInfo(s, &held, &storagePos), 0);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(storagePos, 16384);
  EXPECT_EQ(std::string(big.data(), 16384), data.substr(0, 16384));

  // 10 bytes fill the buffer with one read of 16384.
  char ten[10];
  EXPECT_EQ(FLR_Read(s, ten, 10), 10);
  EXPECT_EQ(std::string(ten, 10), data.substr(16384, 10));
  ASSERT_EQ(flr_BufferInfo(s, &held, &storagePos), 0);
  EXPECT_EQ(held, 16374u);
  EXPECT_EQ(storagePos, 32768);

  // Seeking back 5 stays in the buffer: the storage does not move.
  EXPECT_EQ(FLR_Seek(s, -5, FLR_SEEK_CUR), 16389);
  ASSERT_EQ(flr_BufferInfo(s, &held, &storagePos), 0);
  EXPECT_EQ(held, 16379u);
  EXPECT_EQ(storagePos, 32768);
  char five[5];
  EXPECT_EQ(FLR_Read(s, five, 5), 5);
  EXPECT_EQ(std::string(five, 5), data.substr(16389, 5));
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 16394);

  // A seek outside the buffer empties it and moves the storage.
  EXPECT_EQ(FLR_Seek(s, 100, FLR_SEEK_SET), 100);
  ASSERT_EQ(flr_BufferInfo(s, &held, &storagePos), 0);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(storagePos, 100);
  EXPECT_EQ(FLR_Read(s, five, 5), 5);
  EXPECT_EQ(std::string(five, 5), data.substr(100, 5));
  EXPECT_EQ(FLR_Seek(s, 1000, FLR_SEEK_CUR), 1105);
  EXPECT_EQ(FLR_Read(s, five, 5), 5);
  EXPECT_EQ(std::string(five, 5), data.substr(1105, 5));
  EXPECT_EQ(FLR_Seek(s, 30000, FLR_SEEK_CUR), 31110);  // beyond the buffer's end
  EXPECT_EQ(FLR_Read(s, five, 5), 5);
  EXPECT_EQ(std::string(five, 5), data.substr(31110, 5));
  EXPECT_EQ(FLR_Seek(s, -10, FLR_SEEK_END), 39990);
  EXPECT_EQ(FLR_Read(s, big.data(), 100), 10);
  EXPECT_EQ(FLR_Read(s, big.data(), 100), 0);
  EXPECT_EQ(FLR_IsEof(s), 1);

  // Huge reads take what the buffer holds and the rest directly.
  FLR_Seek(s, 0, FLR_SEEK_SET);
  EXPECT_EQ(FLR_Read(s, ten, 10), 10);
  std::vector<char> rest(30000);
  EXPECT_EQ(FLR_HugeRead(s, rest.data(), 30000), 30000);
  EXPECT_EQ(std::string(rest.data(), 30000), data.substr(10, 30000));
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 30010);

  // Byte reads and ungets work inside the buffer.
  EXPECT_EQ(flr_GetByte(s), uint8_t(data[30010]));
  EXPECT_EQ(flr_GetByte(s), uint8_t(data[30011]));
  EXPECT_EQ(flr_BufferUnget(s, 2), 0);
  EXPECT_EQ(flr_GetByte(s), uint8_t(data[30010]));
  EXPECT_EQ(flr_BufferUnget(s, 20000), -1);

  // Closing the buffer goes on at the reader's position.
  EXPECT_EQ(FLR_CloseBuffer(s), 0);
  EXPECT_EQ(flr_IsBuffered(s), 0);
  EXPECT_EQ(FLR_Read(s, five, 5), 5);
  EXPECT_EQ(std::string(five, 5), data.substr(30011, 5));
  s.reset();
}

TEST_F(StreamsTest, BufferedStreamWritesAtReaderPosition) {
  writeBytes("w.bin", "0123456789");
  FileSpec f = spec("w.bin");
  StreamOwner s;
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READWRITE, s.out()), 0);
  FLR_Buffer(s);
  char two[2];
  EXPECT_EQ(FLR_Read(s, two, 2), 2);
  EXPECT_EQ(FLR_Write(s, "AB", 2), 2);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 4);
  EXPECT_EQ(FLR_Read(s, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "45");
  s.reset();
  EXPECT_EQ(readFile(path("w.bin")), "01AB456789");
}

TEST_F(StreamsTest, MemoryStreamsTakeNoBuffer) {
  StreamOwner s;
  ASSERT_EQ(FLR_OpenMemory("abc", FLR_MODE_READ, 3, s.out()), 0);
  FLR_Buffer(s);
  EXPECT_EQ(flr_IsBuffered(s), 0);
  EXPECT_EQ(flr_GetByte(s), 'a');
  EXPECT_EQ(flr_GetByte(s), 'b');
  EXPECT_EQ(flr_GetByte(s), 'c');
  EXPECT_EQ(flr_GetByte(s), FLR_ERR_GET);
  s.reset();
}

TEST_F(StreamsTest, TemporaryStorageDeletedAtClose) {
  writeBytes("tmp.bin", "scratch");
  FileSpec f = spec("tmp.bin");
  StorageObject* storage = FLR_CreateFileStorage(&f, 0, 0);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(FLR_SetFlags(storage, FLR_FLAG_TEMPORARY), 0);
  EXPECT_EQ(FLR_GetFlags(storage), FLR_FLAG_TEMPORARY);
  StreamOwner s;
  ASSERT_EQ(FLR_Open(storage, FLR_MODE_READ, s.out()), 0);
  OBJ_DestroyObject(storage);  // the stream keeps it alive
  EXPECT_TRUE(exists(path("tmp.bin")));
  EXPECT_EQ(FLR_GetFlags(s), 0);
  s.reset();
  EXPECT_FALSE(exists(path("tmp.bin")));

  // Without the flag the file stays.
  writeBytes("keep.bin", "x");
  FileSpec k = spec("keep.bin");
  ASSERT_EQ(FLR_OpenFile(&k, FLR_MODE_READ, s.out()), 0);
  s.reset();
  EXPECT_TRUE(exists(path("keep.bin")));
}

TEST_F(StreamsTest, NamesBehindAStorage) {
  FileSpec f = spec("Name.tif");
  f.volume = 3;
  writeBytes("Name.tif", "x");
  StreamOwner s;
  ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_READ, s.out()), 0);
  char out[FLR_FULLNAME_SIZE];
  EXPECT_EQ(FLR_GetFullFilename(s, out), out);
  EXPECT_EQ(std::string(out), path("Name.tif"));
  EXPECT_EQ(FLR_GetBaseFilename(s, out), out);
  EXPECT_STREQ(out, "Name.tif");
  EXPECT_EQ(FLR_GetPath(s, out), out);
  EXPECT_EQ(std::string(out), dir_);
  EXPECT_EQ(FLR_GetVRefNum(s), 3);
  s.reset();

  StreamOwner m;
  ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, m.out()), 0);
  std::strcpy(out, "junk");
  EXPECT_EQ(FLR_GetFullFilename(m, out), nullptr);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FLR_GetBaseFilename(m, out), nullptr);
  EXPECT_EQ(FLR_GetPath(m, out), nullptr);
  EXPECT_EQ(FLR_GetVRefNum(m), 0);
  EXPECT_EQ(FLR_SetFlags(nullptr, 1), -1);
  EXPECT_EQ(FLR_GetFlags(nullptr), 0);
  m.reset();
}

TEST_F(StreamsTest, StructuredStorageRefusesPlainFilesCleanly) {
  writeBytes("doc.tvx", "not a compound file");
  FileSpec f = spec("doc.tvx");
  EXPECT_EQ(FLR_IsOleStorageFile(&f), 0);
  Stream* s = reinterpret_cast<Stream*>(1);
  for (StreamOpenMode mode : {1, 2, 3}) {
    EXPECT_LT(FLR_OpenOleStorageFile(path("doc.tvx").c_str(), mode, &s), 0);
    EXPECT_EQ(s, nullptr);
  }
  for (StreamOpenMode mode : {4, 5, 8}) EXPECT_EQ(FLR_OpenOleStorageFile(path("doc.tvx").c_str(), mode, &s), -1);
  // The test answers the OLE library's test; a delete never removes a file
  // that is not a compound file.
  EXPECT_EQ(FLR_OpenOleStorageFile(path("doc.tvx").c_str(), FLR_MODE_TEST_STORAGE, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(FLR_OpenOleStorageFile(path("doc.tvx").c_str(), FLR_MODE_DELETE, &s), -1);
  EXPECT_TRUE(exists(path("doc.tvx")));
  // Creating makes a compound file, which the test then names and a delete
  // removes.
  ASSERT_EQ(FLR_OpenOleStorageFile(path("new.tvx").c_str(), FLR_MODE_CREATE, &s), 0);
  ASSERT_NE(s, nullptr);
  FLR_Close(s);
  FileSpec made = spec("new.tvx");
  EXPECT_EQ(FLR_IsOleStorageFile(&made), 1);
  EXPECT_EQ(FLR_OpenOleStorageFile(path("new.tvx").c_str(), FLR_MODE_TEST_STORAGE, &s), 1);
  EXPECT_EQ(FLR_OpenOleStorageFile(path("new.tvx").c_str(), FLR_MODE_DELETE, &s), 0);
  EXPECT_FALSE(exists(path("new.tvx")));
  // Storages inside need a structured-storage stream as parent.
  EXPECT_EQ(FLR_CreateOleStrmStorage(nullptr, "CONTENTS"), nullptr);
  StreamOwner m;
  ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, m.out()), 0);
  EXPECT_EQ(FLR_CreateOleStgStorage(m, "sub"), nullptr);
  EXPECT_EQ(FLR_CreateOleStrmStorage(m, "CONTENTS"), nullptr);
  EXPECT_EQ(FLR_OpenOleStreamInStorage(m, "CONTENTS", 1, &s), -1);
  EXPECT_EQ(FLR_OpenOleStorageInStorageFile(m, "sub", 1, &s), -1);
  EXPECT_EQ(OBJ_GetReference(m), 1);
  m.reset();
  // A kind 2 storage without parent can be made; opening it fails cleanly.
  StorageObject* stg = FLR_CreateOleStgStorage(nullptr, path("doc.tvx").c_str());
  ASSERT_NE(stg, nullptr);
  EXPECT_EQ(flr_GetKind(stg), FLR_KIND_OLE_STORAGE);
  EXPECT_LT(FLR_Open(stg, FLR_MODE_READ, &s), 0);
  EXPECT_EQ(OBJ_GetReference(stg), 1);
  OBJ_DestroyObject(stg);
}

}  // namespace
