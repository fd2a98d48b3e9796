// Compound files through the structured-storage helpers and the platform's
// storages: streams written here and read by olefile and gsf, files made by
// gsf and read here, files changed in place, memory storages, share modes
// in this process and against another one, seeking from the end, streams
// extracted to files, and damaged files that must end in a status.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::writeFile;

// Writes compound files through the storage helpers and compares their streams with what olefile
// and gsf read, and the other way round, so that the code is not checked against itself alone. The
// reading helpers return the bytes, or a text in angle brackets on failure, so one comparison
// covers both outcomes. Random contents come from fixed seeds and repeat from run to run. The
// CompoundStorage tests work on real files and need the outside tools, while the MemoryStorage
// tests use the platform's storages directly and need none.
constexpr const char* kPython = "/usr/bin/python3";

// The standard fixes the sequence of mt19937, so a given seed yields the same bytes on each run
// and a failure can be repeated.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

// The stream as olefile reads it, or "<error ...>".
std::string oleFileStream(const std::string& file, const std::string& stream) {
  TempDir dir("olefile");
  const std::string out = dir / "stream.bin";
  // With -c, Python puts the arguments after the script into sys.argv from index 1: the file, the
  // stream and the output path.
  const auto r = runTool({kPython, "-c",
                          "import olefile,sys\n"
                          "o=olefile.OleFileIO(sys.argv[1])\n"
                          "open(sys.argv[3],'wb').write(o.openstream(sys.argv[2]).read())\n",
                          file, stream, out});
  if (r.status != 0) return "<error " + std::to_string(r.status) + ">";
  return readFile(out);
}

std::string gsfCat(const std::string& file, const std::string& stream) {
  TempDir dir("gsf");
  tarvex::test::ToolRun how;
  // The tool prints the stream to standard output, which goes to a file here and is read back from
  // there.
  how.stdoutPath = dir / "stream.bin";
  const auto r = runTool({"gsf", "cat", file, stream}, how);
  if (r.status != 0) return "<error " + std::to_string(r.status) + ">";
  return readFile(how.stdoutPath);
}

// Writes the streams into a new compound file through the helpers (mode 10).
void writeStreams(const std::string& file, const std::vector<std::pair<std::string, std::string>>& streams) {
  // A failed ASSERT leaves only this helper, not the calling test, which goes on and fails at its
  // own comparisons.
  void* storage = nullptr;
  ASSERT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), 10, &storage), 0);
  for (const auto& [name, bytes] : streams) {
    void* stream = nullptr;
    ASSERT_EQ(OLE_OpenStreamInStorage(storage, name.c_str(), 10, &stream), 0) << name;
    // An empty stream is still created by the open above, but nothing is written to it.
    if (!bytes.empty())
      EXPECT_EQ(OLE_StreamHugeWrite(stream, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size())) << name;
    EXPECT_EQ(OLE_CloseStream(stream), 0);
  }
  EXPECT_EQ(OLE_CloseStorage(storage), 0);
}

// Where asked for, status receives the code of the last opening tried: the storage's if that
// failed, otherwise the stream's.
std::string readStream(const std::string& file, const std::string& name, int* status = nullptr) {
  void* storage = nullptr;
  int rc = OLE_OpenStorageFile(nullptr, file.c_str(), 1, &storage);
  if (status) *status = rc;
  if (rc != 0) return "<storage " + std::to_string(rc) + ">";
  void* stream = nullptr;
  rc = OLE_OpenStreamInStorage(storage, name.c_str(), 1, &stream);
  if (status) *status = rc;
  std::string out;
  if (rc == 0) {
    FileStat st{};
    EXPECT_EQ(OLE_StreamStat(stream, &st), 0);
    // Sized from the stat so that the whole stream is asked for in one read. The one-byte read
    // that follows must then answer 0, which shows that the reported size was not too small.
    out.resize(st.size);
    if (st.size) EXPECT_EQ(OLE_StreamHugeRead(stream, out.data(), st.size), int32_t(st.size));
    char extra;
    EXPECT_EQ(OLE_StreamRead(stream, &extra, 1), 0) << "past the end";
    OLE_CloseStream(stream);
  } else {
    out = "<stream " + std::to_string(rc) + ">";
  }
  OLE_CloseStorage(storage);
  return out;
}

class CompoundStorage : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("gsf");
    // Importing the module is the test for it, since a working interpreter alone does not mean
    // that olefile is installed.
    if (runTool({kPython, "-c", "import olefile"}).status != 0) TARVEX_SKIP_MISSING("python3-olefile");
  }
  TempDir dir_{"compound"};
};

TEST_F(CompoundStorage, StreamsWrittenInCreateModeReadByteExactByOlefileAndGsf) {
  const std::string file = dir_ / "made.ole";
  std::vector<std::pair<std::string, std::string>> streams;
  unsigned seed = 1;
  // Streams below 4096 bytes are kept in small sectors and larger ones in ordinary sectors. 4095
  // and 4096 sit on either side of that limit, and 0 covers a stream with no sector at all.
  for (size_t size : {0, 100, 4095, 4096, 70000}) streams.emplace_back("S" + std::to_string(size), randomBytes(size, seed++));
  writeStreams(file, streams);
  for (const auto& [name, bytes] : streams) {
    EXPECT_EQ(oleFileStream(file, name), bytes) << name;
    if (!bytes.empty()) EXPECT_EQ(gsfCat(file, name), bytes) << name;  // gsf cat prints nothing for none
    EXPECT_EQ(readStream(file, name), bytes) << name;
  }
}

TEST_F(CompoundStorage, LargeFileWithTheTableListExtendedReadsBack) {
  // Past 109 table sectors (about 7 MB) the list of table sectors goes on
  // in sectors of its own.
  const std::string file = dir_ / "large.ole";
  // 8,388,611 bytes take 16,385 sectors of 512 bytes. With 128 entries in a table sector that
  // needs at least 129 of them, well past the 109 the header can list.
  const std::string big = randomBytes(8 * 1024 * 1024 + 3, 7);
  // The four-byte stream lives in small sectors, so the same file also shows that these are still
  // found beside a very long chain.
  writeStreams(file, {{"Big", big}, {"Small", "tail"}});
  EXPECT_EQ(oleFileStream(file, "Big"), big);
  EXPECT_EQ(oleFileStream(file, "Small"), "tail");
  EXPECT_EQ(readStream(file, "Big"), big);
}

TEST_F(CompoundStorage, FilesMadeByGsfReadBackByteExact) {
  struct Row {
    const char* name;
    size_t size;
  };
  const Row rows[] = {{"empty", 0}, {"tiny", 1}, {"mini", 4095}, {"cutoff", 4096}, {"large", 100000}};
  std::vector<std::string> argv = {"gsf", "createole", dir_ / "gsf.ole"};
  unsigned seed = 11;
  // Kept in the order of the rows, because the comparison at the end pairs each name with its
  // contents by index.
  std::vector<std::string> contents;
  for (const Row& r : rows) {
    contents.push_back(randomBytes(r.size, seed++));
    ASSERT_TRUE(writeFile(dir_ / r.name, contents.back()));
    // The path is passed on, but the stream is later opened by the plain file name, which is what
    // gsf stores.
    argv.push_back(dir_ / r.name);
  }
  ASSERT_EQ(runTool(argv).status, 0);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(readStream(dir_ / "gsf.ole", rows[i].name), contents[i]) << rows[i].name;
}

TEST_F(CompoundStorage, ReadWriteModeChangesTheFileInPlace) {
  const std::string file = dir_ / "inplace.ole";
  // 5000 bytes put the stream above the small-sector limit, so the change below is made in
  // ordinary sectors.
  ASSERT_EQ(runTool({kPython, "-c", "open(__import__('sys').argv[1],'w').write('x'*5000)", dir_ / "keep"}).status, 0);
  // A large stream that stays untouched is carried from the old file.
  const std::string untouched = randomBytes(100000, 21);
  ASSERT_TRUE(writeFile(dir_ / "untouched", untouched));
  ASSERT_EQ(runTool({"gsf", "createole", file, dir_ / "keep", dir_ / "untouched"}).status, 0);
  void* storage = nullptr;
  // Mode 3 opens the existing file for reading and writing, whereas mode 10, used for the new
  // elements below, creates.
  ASSERT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), 3, &storage), 0);
  void* stream = nullptr;
  ASSERT_EQ(OLE_OpenStreamInStorage(storage, "keep", 3, &stream), 0);
  // Origin 1 counts from the start, so the five bytes written next replace offsets 10 to 14 and
  // leave the length at 5000.
  EXPECT_EQ(OLE_StreamSeek(stream, 10, 1), 10);
  EXPECT_EQ(OLE_StreamWrite(stream, "HELLO", 5), 5);
  OLE_CloseStream(stream);
  ASSERT_EQ(OLE_OpenStreamInStorage(storage, "added", 10, &stream), 0);
  EXPECT_EQ(OLE_StreamWrite(stream, "new", 3), 3);
  OLE_CloseStream(stream);
  void* inner = nullptr;
  // With a storage as the first argument the name means an element inside it and not a path on
  // disk.
  ASSERT_EQ(OLE_OpenStorageFile(storage, "Inner", 10, &inner), 0);
  ASSERT_EQ(OLE_OpenStreamInStorage(inner, "deep", 10, &stream), 0);
  EXPECT_EQ(OLE_StreamWrite(stream, "down here", 9), 9);
  OLE_CloseStream(stream);
  // The inner storage is closed before the one that contains it, and the file is read by the other
  // tools only after both are closed.
  OLE_CloseStorage(inner);
  OLE_CloseStorage(storage);
  std::string expected(5000, 'x');
  expected.replace(10, 5, "HELLO");
  EXPECT_EQ(oleFileStream(file, "keep"), expected);
  EXPECT_EQ(oleFileStream(file, "untouched"), untouched);
  EXPECT_EQ(oleFileStream(file, "added"), "new");
  EXPECT_EQ(oleFileStream(file, "Inner/deep"), "down here");
  EXPECT_EQ(gsfCat(file, "Inner/deep"), "down here");
}

TEST_F(CompoundStorage, OpeningAndSeekingAnswers) {
  const std::string file = dir_ / "seek.ole";
  const std::string bytes = randomBytes(300, 3);
  writeStreams(file, {{"Data", bytes}});
  void* storage = nullptr;
  ASSERT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), 1, &storage), 0);
  void* stream = nullptr;
  ASSERT_EQ(OLE_OpenStreamInStorage(storage, "Data", 1, &stream), 0);
  // Origin 3 counts from the end: 300 - 10 is 290.
  EXPECT_EQ(OLE_StreamSeek(stream, -10, 3), 290);
  char tail[16] = {};
  // Sixteen bytes are asked for but ten remain, so the read is short and not an error. It leaves
  // the position at 300.
  EXPECT_EQ(OLE_StreamRead(stream, tail, sizeof tail), 10);
  EXPECT_EQ(std::string(tail, 10), bytes.substr(290));
  // Origin 2 counts from the current position, 300 after the read above, which gives 295.
  EXPECT_EQ(OLE_StreamSeek(stream, -5, 2), 295);
  EXPECT_EQ(OLE_StreamSeek(stream, 0, 4), -1) << "unknown origin";
  EXPECT_EQ(OLE_StreamSeek(stream, -1, 1), -1) << "before the start";
  EXPECT_EQ(OLE_StreamWrite(stream, "x", 1), -1) << "read only";
  // A stream held exclusively is in use.
  void* second = nullptr;
  EXPECT_EQ(OLE_OpenStreamInStorage(storage, "Data", 1, &second), OLE_ERR_SHARING);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(OLE_OpenStreamInStorage(storage, "Missing", 1, &second), -1);
  // The stream is still held here, yet an unknown mode answers -1 and not the sharing code.
  EXPECT_EQ(OLE_OpenStreamInStorage(storage, "Data", 7, &second), -1) << "unknown mode";
  OLE_CloseStream(stream);
  OLE_CloseStorage(storage);
  // A plain text file is no compound file; unknown modes are refused.
  ASSERT_TRUE(writeFile(dir_ / "plain.txt", std::string(1000, 'a')));
  EXPECT_EQ(OLE_IsStorageFile((dir_ / "plain.txt").c_str()), 0);
  EXPECT_EQ(OLE_IsStorageFile(file.c_str()), 1);
  storage = nullptr;
  EXPECT_EQ(OLE_OpenStorageFile(nullptr, (dir_ / "plain.txt").c_str(), 1, &storage), -1);
  EXPECT_EQ(storage, nullptr);
  EXPECT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), 4, &storage), -1);
  EXPECT_EQ(OLE_CloseStorage(nullptr), 0);
  EXPECT_EQ(OLE_CloseStream(nullptr), 0);
}

TEST_F(CompoundStorage, ShareModesHoldBetweenOpeningsOfAFile) {
  const std::string file = dir_ / "share.ole";
  writeStreams(file, {{"A", "a"}});
  struct Row {
    int32_t first, second;
    int expected;
  };
  // Readers share; a writer keeps out readers and writers, and is kept out.
  const Row rows[] = {{1, 1, 0}, {1, 3, OLE_ERR_SHARING}, {3, 1, OLE_ERR_SHARING}, {2, 2, OLE_ERR_SHARING},
                      {1, 10, OLE_ERR_SHARING}};
  for (const Row& r : rows) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), r.first, &a), 0);
    EXPECT_EQ(OLE_OpenStorageFile(nullptr, file.c_str(), r.second, &b), r.expected) << r.first << " " << r.second;
    // Where the second opening was refused b is still null, which OLE_CloseStorage accepts. Both
    // are closed before the next row so that it starts with a free file.
    OLE_CloseStorage(b);
    OLE_CloseStorage(a);
  }
  // The refused creation left the file as it was.
  EXPECT_EQ(readStream(file, "A"), "a");
}

TEST_F(CompoundStorage, AFileAnotherProcessHoldsIsInUseThroughTheStreams) {
  const std::string file = dir_ / "held.ole";
  writeStreams(file, {{"Book", "data"}});
  // Over the first pipe the child reports that it has the file open, and over the second the
  // parent tells it to end. Without the first, the parent could try the file too early.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* storage = nullptr;
    const char mark = OLE_OpenStorageFile(nullptr, file.c_str(), 3, &storage) == 0 ? 'y' : 'n';
    if (write(ready[1], &mark, 1) != 1) _exit(2);
    char wait;
    // Blocks until the parent has made its attempt. The storage is deliberately still open, as the
    // hold must last that long.
    if (read(done[0], &wait, 1) < 0) _exit(3);
    // Ends without exit handlers or destructors, so the child neither removes the parent's
    // temporary folder nor runs on into the remaining tests.
    _exit(0);
  }
  char mark = 0;
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'y');
  Stream* s = nullptr;
  // The sharing error must come through the stream layer as its own code and not as a general
  // failure.
  EXPECT_EQ(FLR_OpenOleStorageFile(file.c_str(), FLR_MODE_READ, &s), FLR_ERR_SHARING);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child makes sure its hold on the file has ended before the file is opened
  // again below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // Once it is gone the file opens.
  ASSERT_EQ(FLR_OpenOleStorageFile(file.c_str(), FLR_MODE_READ, &s), 0);
  Stream* book = nullptr;
  ASSERT_EQ(FLR_OpenOleStreamInStorage(s, "Book", FLR_MODE_READ, &book), 0);
  char buf[8] = {};
  // Eight bytes are asked for and four exist. The zeroed rest of the buffer terminates the text
  // for the comparison.
  EXPECT_EQ(FLR_Read(book, buf, 8), 4);
  EXPECT_EQ(std::string(buf), "data");
  FLR_Close(book);
  FLR_Close(s);
}

TEST_F(CompoundStorage, ExtractingAStreamWritesItOrNoFile) {
  const std::string file = dir_ / "extract.ole";
  const std::string bytes = randomBytes(150000, 5);
  writeStreams(file, {{"Payload", bytes}});
  const std::string out = dir_ / "out.bin";
  EXPECT_EQ(OLE_ExtractStreamToFile(file.c_str(), u"Payload", out.c_str()), 0);
  EXPECT_EQ(readFile(out), bytes);
  const std::string missing = dir_ / "missing.bin";
  EXPECT_EQ(OLE_ExtractStreamToFile(file.c_str(), u"Nothing", missing.c_str()), -1);
  // A failed extraction must leave no empty output file behind, whether the stream or the whole
  // storage is missing.
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
  EXPECT_EQ(OLE_ExtractStreamToFile((dir_ / "none.ole").c_str(), u"Payload", missing.c_str()), -1);
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

TEST_F(CompoundStorage, BooksOfTheBiff5CorpusEqualOlefiles) {
  const std::string folder = std::string(TARVEX_CORPUS) + "/calamine-biff5";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (OLE_IsStorageFile(path.c_str()) != 1) continue;
    const std::string theirs = oleFileStream(path, "Book");
    // When olefile cannot read the stream there are no bytes to compare, so the only demand is
    // that this reader reports a failure too.
    if (theirs.rfind("<error", 0) == 0) {
      int status = 0;
      readStream(path, "Book", &status);
      EXPECT_NE(status, 0) << path << ": olefile finds no Book";
      continue;
    }
    EXPECT_EQ(readStream(path, "Book"), theirs) << path;
    ++compared;
  }
  // Keeps the test from passing when the folder exists but holds no file that could be compared.
  EXPECT_GT(compared, 0);
}

// ---- the platform's storages ------------------------------------------------

TEST(MemoryStorage, WrittenBytesOpenAgainWithClassAndUserType) {
  IStorage* root = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&root), S_OK);
  const CLSID clsid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(WriteClassStg(root, &clsid), S_OK);
  EXPECT_EQ(WriteFmtUserTypeStg(root, 2, u"Tarvex Document"), S_OK);
  IStorage* sub = nullptr;
  ASSERT_EQ(root->CreateStorage(u"Sub", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub), S_OK);
  IStream* stream = nullptr;
  ASSERT_EQ(sub->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("abc", 3, &written), S_OK);
  // An element in use is not destroyed; an unknown one is not found.
  EXPECT_EQ(root->DestroyElement(u"Sub"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"Nope"), STG_E_FILENOTFOUND);
  IStream* refused = nullptr;
  EXPECT_EQ(root->CreateStream(u"Bad/Name", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &refused),
            STG_E_INVALIDNAME);
  EXPECT_EQ(refused, nullptr);
  stream->Release();
  sub->Release();
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(plat_StgSaveToMemory(root, &data, &size), S_OK);
  root->Release();

  IStorage* again = nullptr;
  ASSERT_EQ(plat_StgOpenInMemory(data, size, STGM_READ | STGM_SHARE_EXCLUSIVE, &again), S_OK);
  // Freed while the storage is still to be read, so the opened storage must not depend on the
  // caller's buffer.
  CoTaskMemFree(data);
  CLSID read{};
  EXPECT_EQ(ReadClassStg(again, &read), S_OK);
  EXPECT_TRUE(read == clsid);
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(again->EnumElements(0, nullptr, 0, &e), S_OK);
  std::vector<std::u16string> names;
  STATSTG st{};
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    // The name is copied first, because the enumerator allocates it and the caller has to free it
    // for each element.
    names.emplace_back(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  // The two are Sub and the \1CompObj stream made for the user type. The class id is a property of
  // the storage and adds no element.
  EXPECT_EQ(names.size(), 2u);
  IStream* compObj = nullptr;
  ASSERT_EQ(again->OpenStream(u"\1CompObj", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &compObj), S_OK);
  char buf[200] = {};
  ULONG n = 0;
  compObj->Read(buf, sizeof buf, &n);
  // The user type was passed as UTF-16 but is searched for as plain characters, so the stream must
  // hold it with one byte per character.
  EXPECT_NE(std::string(buf + 32, n - 32).find("Tarvex Document"), std::string::npos);
  compObj->Release();
  again->Release();
}

// Damaged compound files end in a status, quickly.
TEST(MemoryStorage, DamagedFilesAreRefused) {
  IStorage* root = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&root), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"Big", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
  // 10,000 bytes exceed the small-sector limit and fill 20 sectors of 512, so the stream has a
  // chain in the main table that can be damaged.
  const std::string big = randomBytes(10000, 9);
  ULONG written = 0;
  s->Write(big.data(), ULONG(big.size()), &written);
  s->Release();
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(plat_StgSaveToMemory(root, &data, &size), S_OK);
  root->Release();
  const std::string good(static_cast<char*>(data), size);
  CoTaskMemFree(data);
  // Compound files store numbers with the low byte first: 0x00FFFFFF becomes FF FF FF 00.
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  auto get32 = [](const std::string& b, size_t at) {
    uint32_t v = 0;
    // The step through uint8_t matters where char is signed: a byte such as 0xFF would otherwise
    // widen to 0xFFFFFFFF and spoil the higher bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
  };
  const uint32_t dirStart = get32(good, 48);
  // The header takes the first 512 bytes, so sector n starts at 512 * (n + 1) and sector 0 at byte
  // 512.
  const size_t dirAt = 512 * (size_t(dirStart) + 1);
  // Directory entries are 128 bytes long and the root comes first, so Big is the second. Its start
  // sector is at byte 116 of the entry, its size at 120.
  const uint32_t bigStart = get32(good, dirAt + 128 + 116);
  struct Row {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // The offsets follow the layout this writer produces. The first row takes the sector table to
  // begin at byte 512 and sends Big's second sector back to its first, so the chain never ends.
  // The third makes entry 1 its own sibling.
  const Row rows[] = {
      {"chain loops", [&](std::string& b) { put32(b, 512 + 4 * (bigStart + 1), bigStart); }},
      {"size past the file", [&](std::string& b) { put32(b, dirAt + 128 + 120, 0x7FFFFFF0u); }},
      {"directory loops", [&](std::string& b) { put32(b, dirAt + 128 + 68, 1); }},
      {"table sector outside", [&](std::string& b) { put32(b, 76, 0x00FFFFFFu); }},
      {"directory outside", [&](std::string& b) { put32(b, 48, 0x00FFFFFFu); }},
      {"cut short", [&](std::string& b) { b.resize(600); }},
      {"sector size", [&](std::string& b) { b[30] = 20; }},
  };
  for (const Row& r : rows) {
    // Each row damages a fresh copy, so that one fault at a time is tested.
    std::string bytes = good;
    r.damage(bytes);
    IStorage* opened = nullptr;
    const HRESULT hr = plat_StgOpenInMemory(bytes.data(), bytes.size(), STGM_READ | STGM_SHARE_EXCLUSIVE, &opened);
    if (SUCCEEDED(hr)) {
      // What opens reads in bounds.
      IStream* stream = nullptr;
      if (opened->OpenStream(u"Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) stream->Release();
      opened->Release();
    }
    EXPECT_TRUE(FAILED(hr)) << r.what;
  }
}

TEST(MemoryStorage, GapsLeftBySeekingAndGrowingReadAsZeros) {
  IStorage* root = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&root), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"S", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("ab", 2, &n), S_OK);
  // Seeking past the end does not lengthen the stream by itself; the write after it does, and
  // leaves bytes 2 to 4999 as a gap.
  ASSERT_EQ(s->Seek(5000, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("z", 1, &n), S_OK);
  // Adds a second gap, from 5001 to 8999, this time without any write.
  ASSERT_EQ(s->SetSize(9000), S_OK);
  // Prefilled with x, so that a gap the read skipped would not pass for zeros.
  std::string got(9000, 'x');
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(got.data(), 9000, &n), S_OK);
  EXPECT_EQ(n, 9000u);
  std::string expected(9000, '\0');
  expected.replace(0, 2, "ab");
  expected[5000] = 'z';
  EXPECT_EQ(got, expected);
  s->Release();
  root->Release();
}

}  // namespace
