// Structured-storage storages and streams over a stand-in for the OLE
// services: compound files found by their host path, storages and streams
// inside them, reads and writes through stream storages, the read buffer on
// them, sharing violations, deletes, and the references that parent streams
// keep. The stand-in is installed through the storage services' table of OLE
// functions (flr_SetOleHooks) for each test and taken out afterwards.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "files_fixture.h"
#include "tarvex16.h"

namespace {

// A compound file or a storage inside one: named streams and sub-storages.
struct FakeStorage {
  std::map<std::string, std::string> streams;
  std::map<std::string, std::unique_ptr<FakeStorage>> storages;
  std::set<std::string> openStreams;  // opened exclusively
};

struct FakeStream {
  FakeStorage* owner;
  std::string name;
  std::string* data;
  uint32_t position;
};

struct FakeOle {
  int reached = 0;  // calls that reached the stand-in
  bool seeksFail = false;  // every stream seek answers -1
  // Compound files by host path; the file on disk only carries the marker.
  std::map<std::string, std::unique_ptr<FakeStorage>> files;
  std::set<std::string> namesAsked;  // names given to the storage-file test and opens
  int openStorages = 0;
  int openStreams = 0;
};

FakeOle g_ole;

constexpr char kMarker[] = "FAKE-COMPOUND-FILE";

bool isCompound(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::string head(sizeof kMarker - 1, '\0');
  return in.read(head.data(), std::streamsize(head.size())) && head == kMarker;
}

int fakeIsStorageFile(const char* name) {
  ++g_ole.reached;
  g_ole.namesAsked.insert(name ? name : "");
  return name && isCompound(name) ? 1 : 0;
}

int fakeOpenStorageFile(void* parent, const char* name, int32_t mode, void** out) {
  ++g_ole.reached;
  *out = nullptr;
  if (!name) return -1;
  g_ole.namesAsked.insert(name);
  FakeStorage* storage = nullptr;
  if (!parent) {
    if (!isCompound(name)) return -1;
    auto& slot = g_ole.files[name];
    if (!slot || mode == 10) slot = std::make_unique<FakeStorage>();
    storage = slot.get();
  } else {
    auto* p = static_cast<FakeStorage*>(parent);
    auto& slot = p->storages[name];
    if (mode == 10) slot = std::make_unique<FakeStorage>();
    if (!slot) {
      p->storages.erase(name);
      return -1;
    }
    storage = slot.get();
  }
  if (mode != 1 && mode != 2 && mode != 3 && mode != 10) return -1;
  ++g_ole.openStorages;
  *out = storage;
  return 0;
}

int fakeCloseStorage(void* storage) {
  ++g_ole.reached;
  if (storage) --g_ole.openStorages;
  return 0;
}

int fakeOpenStreamInStorage(void* storage, const char* name, int32_t mode, void** out) {
  ++g_ole.reached;
  *out = nullptr;
  auto* s = static_cast<FakeStorage*>(storage);
  if (!s || !name || (mode != 1 && mode != 2 && mode != 3 && mode != 10)) return -1;
  if (s->openStreams.count(name)) return OLE_ERR_SHARING;
  if (mode == 10) s->streams[name].clear();
  auto it = s->streams.find(name);
  if (it == s->streams.end()) return -1;
  s->openStreams.insert(name);
  ++g_ole.openStreams;
  *out = new FakeStream{s, name, &it->second, 0};
  return 0;
}

int fakeCloseStream(void* stream) {
  ++g_ole.reached;
  auto* f = static_cast<FakeStream*>(stream);
  if (f) {
    f->owner->openStreams.erase(f->name);
    --g_ole.openStreams;
    delete f;
  }
  return 0;
}

int32_t fakeStreamRead(void* stream, void* buffer, uint32_t count) {
  ++g_ole.reached;
  auto* f = static_cast<FakeStream*>(stream);
  if (!f) return -1;
  uint32_t size = uint32_t(f->data->size());
  uint32_t n = f->position >= size ? 0 : std::min(count, size - f->position);
  std::memcpy(buffer, f->data->data() + f->position, n);
  f->position += n;
  return int32_t(n);
}

int32_t fakeStreamHugeRead(void* stream, void* buffer, uint32_t count) {
  ++g_ole.reached;
  return fakeStreamRead(stream, buffer, count);
}

int32_t fakeStreamWrite(void* stream, const void* buffer, uint32_t count) {
  ++g_ole.reached;
  auto* f = static_cast<FakeStream*>(stream);
  if (!f) return -1;
  if (f->data->size() < f->position + count) f->data->resize(f->position + count);
  std::memcpy(f->data->data() + f->position, buffer, count);
  f->position += count;
  return int32_t(count);
}

int32_t fakeStreamHugeWrite(void* stream, const void* buffer, uint32_t count) {
  ++g_ole.reached;
  return fakeStreamWrite(stream, buffer, count);
}

int32_t fakeStreamSeek(void* stream, int32_t offset, int32_t origin) {
  ++g_ole.reached;
  auto* f = static_cast<FakeStream*>(stream);
  if (!f || g_ole.seeksFail) return -1;
  int64_t base = origin == 1 ? 0 : origin == 2 ? int64_t(f->position)
                                 : origin == 3 ? int64_t(f->data->size()) : -1;
  if (base < 0 || base + offset < 0) return -1;
  f->position = uint32_t(base + offset);
  return int32_t(f->position);
}

int fakeStreamStat(void* stream, FileStat* status) {
  ++g_ole.reached;
  auto* f = static_cast<FakeStream*>(stream);
  if (!f || !status) return -1;
  status->size = uint32_t(f->data->size());
  return 0;
}

constexpr FlrOleHooks kFakeOle = {
    fakeIsStorageFile, fakeOpenStorageFile, fakeCloseStorage, fakeOpenStreamInStorage,
    fakeCloseStream,   fakeStreamRead,      fakeStreamHugeRead, fakeStreamWrite,
    fakeStreamHugeWrite, fakeStreamSeek,    fakeStreamStat,
};

class OleStreamsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_ole = FakeOle{};
    flr_SetOleHooks(&kFakeOle);
    writeBytes("doc.cf", kMarker);
    // The compound file named as a stored document names it: drive letter,
    // backslashes and another letter case.
    windowsName_ = "C:" + dir_ + "\\DOC.CF";
    for (char& c : windowsName_)
      if (c == '/') c = '\\';
  }
  void TearDown() override {
    EXPECT_EQ(g_ole.openStorages, 0);
    EXPECT_EQ(g_ole.openStreams, 0);
    // Every test works through the stand-in: it must have been reached.
    EXPECT_GT(g_ole.reached, 0);
    flr_SetOleHooks(nullptr);
    g_ole = FakeOle{};
    FilesTest::TearDown();
  }
  std::string windowsName_;
};

TEST_F(OleStreamsTest, CompoundFileNamedByItsHostPath) {
  Stream* s = reinterpret_cast<Stream*>(1);
  EXPECT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_TEST_STORAGE, &s), 1);
  EXPECT_EQ(s, nullptr);
  FileSpec f = spec("doc.cf");
  EXPECT_EQ(FLR_IsOleStorageFile(&f), 1);
  ASSERT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_READ, &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(flr_GetKind(s), FLR_KIND_OLE_STORAGE);
  FLR_Close(s);
  // Only host paths reach the OLE services.
  for (const std::string& name : g_ole.namesAsked) EXPECT_EQ(name, path("doc.cf"));

  // A file that is not a compound file tests 0 and is never deleted.
  writeBytes("plain.bin", "plain");
  EXPECT_EQ(FLR_OpenOleStorageFile(path("plain.bin").c_str(), FLR_MODE_TEST_STORAGE, &s), 0);
  EXPECT_EQ(FLR_OpenOleStorageFile(path("plain.bin").c_str(), FLR_MODE_DELETE, &s), -1);
  EXPECT_TRUE(exists(path("plain.bin")));
  // Mode 9 deletes the compound file and makes no stream.
  EXPECT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_DELETE, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(exists(path("doc.cf")));
}

TEST_F(OleStreamsTest, StreamInStorageReadsWritesSeeksAndStats) {
  Stream* root = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_READWRITE, &root), 0);
  Stream* s = nullptr;
  EXPECT_EQ(FLR_OpenOleStreamInStorage(root, "CONTENTS", FLR_MODE_READ, &s), -1);  // missing
  ASSERT_EQ(FLR_OpenOleStreamInStorage(root, "CONTENTS", FLR_MODE_CREATE, &s), 0);
  EXPECT_EQ(flr_GetKind(s), FLR_KIND_OLE_STREAM);
  EXPECT_EQ(FLR_Write(s, "hello ", 6), 6);
  EXPECT_EQ(FLR_HugeWrite(s, "world", 5), 5);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_END), 11);
  EXPECT_EQ(FLR_Seek(s, -5, FLR_SEEK_CUR), 6);
  char buf[16] = {};
  EXPECT_EQ(FLR_Read(s, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(FLR_IsEof(s), 1);
  EXPECT_EQ(FLR_Seek(s, 0, 4), -1);  // unknown origin
  // The status of a stream in a storage fills only the size.
  FileStat st{};
  st.writeTime = 0x12345678;
  ASSERT_EQ(FLR_Stat(s, &st), 0);
  EXPECT_EQ(st.size, 11u);
  EXPECT_EQ(st.writeTime, 0x12345678u);
  EXPECT_EQ(FLR_GetFileHandle(s), nullptr);
  EXPECT_EQ(FLR_GetFullFilename(s, buf), nullptr);

  // The storage stream itself carries no data.
  EXPECT_EQ(FLR_Read(root, buf, 4), -1);
  EXPECT_EQ(FLR_Write(root, "x", 1), -1);
  EXPECT_EQ(FLR_Seek(root, 0, FLR_SEEK_SET), -1);
  EXPECT_EQ(FLR_Stat(root, &st), -1);

  // A stream is opened exclusively: a second open is a sharing violation.
  Stream* again = reinterpret_cast<Stream*>(1);
  EXPECT_EQ(FLR_OpenOleStreamInStorage(root, "CONTENTS", FLR_MODE_READ, &again), FLR_ERR_SHARING);
  EXPECT_EQ(again, nullptr);
  FLR_Close(s);
  ASSERT_EQ(FLR_OpenOleStreamInStorage(root, "CONTENTS", FLR_MODE_READ, &s), 0);
  EXPECT_EQ(FLR_Read(s, buf, 11), 11);
  EXPECT_EQ(std::string(buf, 11), "hello world");
  FLR_Close(s);
  FLR_Close(root);
}

TEST_F(OleStreamsTest, BufferedReadsOnAStreamInStorage) {
  Stream* root = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_CREATE, &root), 0);
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenOleStreamInStorage(root, "DATA", FLR_MODE_CREATE, &s), 0);
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 8));
  ASSERT_EQ(FLR_HugeWrite(s, data.data(), uint32_t(data.size())), 40000);
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  FLR_Buffer(s);
  ASSERT_EQ(flr_IsBuffered(s), 1);
  char ten[10];
  ASSERT_EQ(FLR_Read(s, ten, 10), 10);
  uint32_t held = 0;
  ASSERT_EQ(flr_BufferInfo(s, &held, nullptr), 0);
  EXPECT_EQ(held, 16384u - 10u);  // one refill of the whole buffer
  EXPECT_EQ(FLR_Seek(s, -5, FLR_SEEK_CUR), 5);  // within the buffer
  ASSERT_EQ(flr_BufferInfo(s, &held, nullptr), 0);
  EXPECT_EQ(held, 16384u - 5u);
  ASSERT_EQ(FLR_Read(s, ten, 10), 10);
  EXPECT_EQ(std::string(ten, 10), data.substr(5, 10));
  // Far seeks go to the stream; large reads bypass the buffer.
  EXPECT_EQ(FLR_Seek(s, 20000, FLR_SEEK_SET), 20000);
  std::string big(16384, '\0');
  EXPECT_EQ(FLR_Read(s, big.data(), 16384), 16384);
  EXPECT_EQ(big, data.substr(20000, 16384));
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 36384);
  FLR_Close(s);
  FLR_Close(root);
}

TEST_F(OleStreamsTest, StoragesInsideAndTheReferencesTheyHold) {
  Stream* root = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_CREATE, &root), 0);
  Stream* sub = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageInStorageFile(root, "Page1", FLR_MODE_CREATE, &sub), 0);
  EXPECT_EQ(OBJ_GetReference(root), 2);  // the sub-storage holds its parent
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenOleStreamInStorage(sub, "LAYER", FLR_MODE_CREATE, &s), 0);
  EXPECT_EQ(FLR_Write(s, "abc", 3), 3);
  // From a stream, a further storage goes into the storage that holds it.
  Stream* sibling = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageInStorageFile(s, "Page2", FLR_MODE_CREATE, &sibling), 0);
  EXPECT_EQ(OBJ_GetReference(sub), 3);
  FLR_Close(sibling);
  ASSERT_NE(g_ole.files[path("doc.cf")], nullptr);
  FakeStorage* file = g_ole.files[path("doc.cf")].get();
  ASSERT_EQ(file->storages.count("Page1"), 1u);
  EXPECT_EQ(file->storages["Page1"]->storages.count("Page2"), 1u);
  EXPECT_EQ(file->storages["Page1"]->streams["LAYER"], "abc");
  // Closing the outer streams first keeps them alive for the inner ones.
  FLR_Close(root);
  FLR_Close(sub);
  EXPECT_EQ(g_ole.openStorages, 2);
  FLR_Close(s);  // releases the whole chain
  // Open modes the structured storage does not know are refused.
  for (StreamOpenMode mode : {4, 5, 8}) {
    EXPECT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), mode, &root), -1);
    EXPECT_EQ(root, nullptr);
  }
}

// Where a reader has read ahead and must put the stream back, a stream that
// cannot seek makes the call fail instead of losing the bytes read ahead.
TEST_F(OleStreamsTest, FailedSeeksBackAreReported) {
  Stream* root = nullptr;
  ASSERT_EQ(FLR_OpenOleStorageFile(windowsName_.c_str(), FLR_MODE_CREATE, &root), 0);
  struct Case {
    const char* name;
    std::string data;
    int32_t size;      // of the line buffer
    const char* line;  // the line read when seeks work
  };
  const Case cases[] = {
      {"NEXTLINE", "one\r\ntwo", 64, "one"},    // back to the start of the next line
      {"CTRLZ", std::string("ab\x1A" "cd"), 64, "ab"},  // back onto the Ctrl-Z
      {"LASTCR", "ab\rX", 4, "ab"},              // the byte after a CR read last
  };
  for (const Case& c : cases) {
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenOleStreamInStorage(root, c.name, FLR_MODE_CREATE, &s), 0);
    ASSERT_EQ(FLR_Write(s, c.data.data(), uint32_t(c.data.size())), int32_t(c.data.size()));
    ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
    char line[64] = "x";
    g_ole.seeksFail = true;
    EXPECT_EQ(FLR_GetLine(line, c.size, s), nullptr) << c.name;
    EXPECT_STREQ(line, "") << c.name;
    g_ole.seeksFail = false;
    ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
    EXPECT_STREQ(FLR_GetLine(line, c.size, s), c.line) << c.name;
    FLR_Close(s);
  }

  // Detaching a read buffer puts the stream back at the reader's position;
  // when that fails the buffer stays, and the reader goes on through it.
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenOleStreamInStorage(root, "BUFFER", FLR_MODE_CREATE, &s), 0);
  ASSERT_EQ(FLR_Write(s, "abcdefgh", 8), 8);
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  FLR_Buffer(s);
  ASSERT_EQ(flr_IsBuffered(s), 1);
  char three[3];
  ASSERT_EQ(FLR_Read(s, three, 3), 3);
  g_ole.seeksFail = true;
  EXPECT_EQ(FLR_CloseBuffer(s), -1);
  EXPECT_EQ(flr_IsBuffered(s), 1);
  ASSERT_EQ(FLR_Read(s, three, 2), 2);
  EXPECT_EQ(std::string(three, 2), "de");
  g_ole.seeksFail = false;
  EXPECT_EQ(FLR_CloseBuffer(s), 0);
  EXPECT_EQ(flr_IsBuffered(s), 0);
  ASSERT_EQ(FLR_Read(s, three, 3), 3);
  EXPECT_EQ(std::string(three, 3), "fgh");
  FLR_Close(s);
  FLR_Close(root);
}

}  // namespace
