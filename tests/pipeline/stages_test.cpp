// Source, sink and utility stages: file sources and sinks (plain and
// six-bit), line cutters, bands, counters, strip index, tiles, the
// background stage and the TBL checking stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "pipe_helpers.h"
#include "tarvex_test.h"
#include "tarvex22.h"
#include "tarvexplat/win.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {
namespace fs = std::filesystem;

namespace {

// Fixture whose tests add stages to `pipe` from source to sink, run them with ICL_PoolCopy and
// then compare what arrived in `sink` or in a file. Stages are given the addresses of feeds, sinks
// and buffers. A test that uses local ones therefore closes the pipe before they go out of scope,
// then sets `pipe` to null or to a new pipeline so that TearDown does not close it twice.
class Stages : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    icl_ResetState();
    // The log file is opened by the first login of a process and stays
    // open: a test that logs starts without what an earlier test opened.
    msg_ResetState();
    // A failure here leaves SetUp with `pipe` still null. TearDown runs all the same, which is why
    // it tests the pointer.
    ASSERT_FALSE(dir.empty());
    pipe = ICL_OpenPipeLine();
  }
  void TearDown() override {
    // The pipe goes before the streams, because its stages were handed those stream pointers.
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
    for (Stream* s : streams) FLR_Close(s);
    msg_ResetState();
  }
  std::string Path(const std::string& name) { return dir + "/" + name; }
  void WriteFile(const std::string& name, const Bytes& data) {
    // The temporary stream is destroyed at the end of this statement, so the data is in the file
    // before a test opens it again.
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  }
  Bytes ReadFile(const std::string& name) {
    std::ifstream f(Path(name), std::ios::binary);
    // A file that cannot be opened also gives an empty result, so a test has to compare size or
    // content to notice a missing one.
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Registers the stream for closing in TearDown. On failure it records a non-fatal test failure
  // and returns null, so the caller carries on.
  Stream* Open(const std::string& name, StreamOpenMode mode) {
    FileSpec spec{};
    EXPECT_EQ(flr_PathToFileSpec(Path(name).c_str(), &spec), 0);
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenFile(&spec, mode, &s), 0);
    if (s != nullptr) streams.push_back(s);
    return s;
  }
  void CloseStream(Stream* s) {
    FLR_Close(s);
    // Without the erase, TearDown would close the stream a second time. The stream must have come
    // from Open, since erasing the end iterator is undefined.
    streams.erase(std::find(streams.begin(), streams.end(), s));
  }
  // Takes the size of the first part of each unit only. A unit without parts makes at(0) throw.
  std::vector<size_t> UnitSizes() {
    std::vector<size_t> v;
    for (auto& u : sink.units) v.push_back(u.at(0).size());
    return v;
  }
  tarvex::test::TempDir tmp{"tarvex-stages"};
  // Initialised from `tmp`, so it must stay declared after it.
  const std::string dir = tmp.path();
  PipeLine* pipe = nullptr;
  std::vector<Stream*> streams;
  Feed feed;
  Sink sink;
};

// The second term shifts each block of 256 bytes by one, so blocks that are swapped, repeated or
// dropped show up in a comparison. Byte 0 is 0, byte 256 is 1 and byte 4096 is 16. The pattern
// repeats only after 65536 bytes.
Bytes StagesPattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  return b;
}

TEST_F(Stages, ReadDiskWithLimit) {
  WriteFile("in", StagesPattern(100000));
  Stream* s = Open("in", FLR_MODE_READ);
  ASSERT_EQ(TRL_OpenReadDisk(pipe, s, 10000), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  // The limit of 10000 ends the read inside the third block: 4096 + 4096 + 1808.
  EXPECT_EQ(UnitSizes(), (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(sink.ends, 1);
  Bytes got;
  for (auto& u : sink.units) got.insert(got.end(), u[0].begin(), u[0].end());
  Bytes want = StagesPattern(100000);
  want.resize(10000);
  EXPECT_EQ(got, want);
}

TEST_F(Stages, ReadDiskWholeFileAndEmptyFile) {
  WriteFile("in", StagesPattern(9000));
  WriteFile("empty", {});
  Stream* s = Open("in", FLR_MODE_READ);
  // A limit of 0 reads up to the end of the file: 9000 = 4096 + 4096 + 808.
  ASSERT_EQ(TRL_OpenReadDisk(pipe, s, 0), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(UnitSizes(), (std::vector<size_t>{4096, 4096, 808}));
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  Sink empty;
  // A negative limit is accepted as well. An empty file sends no data unit at all, not one of
  // length zero, but the end still reaches the sink once.
  ASSERT_EQ(TRL_OpenReadDisk(pipe, Open("empty", FLR_MODE_READ), -5), 0);
  AddSink(pipe, &empty);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  EXPECT_TRUE(empty.units.empty());
  EXPECT_EQ(empty.ends, 1);
}

// A source that records the size of the output file before each unit.
struct SizedFeed {
  SizedFeed(std::string file, int count) : path(std::move(file)), units(count) {}
  std::string path;
  int units = 0;
  int sent = 0;
  std::vector<uintmax_t> sizes;
  // Kept in the struct because the output buffer is pointed at these bytes rather than filled with
  // a copy.
  Bytes unit = Bytes(300, 0x5A);
};

// Each data call sends one unit, until `units` of them are out and it answers ICL_FINISHED. Other
// messages are passed down the pipe, and an ICL_FINISHED that comes back from them is turned into
// 0, so that it does not count as a failure.
int SizedFeedFn(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<SizedFeed*>(context);
  if (message != ICL_MSG_DATA) {
    int r = ICL_SendMsg(pipe, message);
    return r == ICL_FINISHED ? 0 : r;
  }
  // Measured before the check for the end, so the last call, which sends nothing, adds an entry
  // too: 30 units give 31 sizes.
  f->sizes.push_back(fs::file_size(f->path));
  if (f->sent == f->units) return ICL_FINISHED;
  ++f->sent;
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  ICL_ResetOutput(pipe);
  out = ICL_GetNextOutBuf(pipe);
  out->data = f->unit.data();
  out->length = 300;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

TEST_F(Stages, WriteDiskGathersSmallUnits) {
  Stream* s = Open("out", FLR_MODE_WRITE);
  SizedFeed feed300{Path("out"), 30};
  ASSERT_EQ(ICL_AddTransToPipe(pipe, SizedFeedFn, &feed300, 0, ICL_KIND_SOURCE), 0);
  ASSERT_EQ(TRL_OpenWriteDisk(pipe, s), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  ASSERT_EQ(feed300.sizes.size(), 31u);
  // 27 units make 8100 bytes and fit in the stage's buffer; the 28th would make 8400 and does not.
  // Units 28 to 30, 900 bytes, then stay staged until the end, which brings the file to 9000.
  EXPECT_EQ(feed300.sizes[27], 0u);     // before the 28th unit: all staged
  EXPECT_EQ(feed300.sizes[28], 8100u);  // the 28th pushed out the first 27
  EXPECT_EQ(feed300.sizes[30], 8100u);
  CloseStream(s);
  EXPECT_EQ(ReadFile("out").size(), 9000u);  // the rest at the end
}

// An ICL_FINISHED from the sink could pass for a normal end of the run, so a failed write has to
// come back as ICL_ERROR. The test tries a small unit, which is still staged when the end arrives,
// and then a larger one of 2000 bytes.
TEST_F(Stages, WriteDiskFailureIsAnErrorNotFinished) {
  WriteFile("ro", StagesPattern(10));
  Stream* s = Open("ro", FLR_MODE_READ);  // writes fail on a read-only stream
  Bytes big = StagesPattern(2000), small = StagesPattern(100);
  feed.units = {{small}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenWriteDisk(pipe, s), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_ERROR);  // the end's flush fails
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  Feed f2;
  f2.units = {{big}};
  AddFeed(pipe, &f2);
  ASSERT_EQ(TRL_OpenWriteDisk(pipe, s), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_ERROR);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
}

TEST_F(Stages, SixBitWriteAndReadRoundTrip) {
  Bytes data = StagesPattern(10001);
  Stream* out = Open("s6", FLR_MODE_WRITE);
  ASSERT_EQ(FLR_InitS6Write(), 0);
  // 4000 is not a multiple of three, so a group of three bytes spans both units and the writer
  // must carry the odd byte over. The total of 10001 leaves two bytes in the last group, hence the
  // single padding byte expected below.
  feed.units = {{Bytes(data.begin(), data.begin() + 4000)}, {Bytes(data.begin() + 4000, data.end())}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenWriteS6(pipe, out), 0);
  ASSERT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  CloseStream(out);
  const Bytes text = ReadFile("s6");
  EXPECT_GT(text.size(), data.size() * 4 / 3);
  for (uint8_t ch : text) EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 0x20 && ch < 0x7F));
  pipe = ICL_OpenPipeLine();
  Stream* in = Open("s6", FLR_MODE_READ);
  ASSERT_EQ(FLR_InitS6Read(), 0);
  ASSERT_EQ(TRL_OpenReadS6(pipe, in), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  Bytes got;
  for (auto& u : sink.units) got.insert(got.end(), u[0].begin(), u[0].end());
  // The text ends with the zero padding of the last group and six zero bytes
  // of the trailer.
  ASSERT_EQ(got.size(), data.size() + 1 + 6);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + data.size()), data);
  EXPECT_EQ(Bytes(got.begin() + data.size(), got.end()), Bytes(7, 0));
  FLR_S6CloseRead();
}

// Builds a data block in which each line follows its length, a 16-bit count with the low byte
// first. A line of 300 bytes starts with 44, 1. Lines must stay below 65536 bytes, or the count
// loses its upper bits.
Bytes Block(const std::vector<Bytes>& lines) {
  Bytes b;
  for (const Bytes& l : lines) {
    b.push_back(static_cast<uint8_t>(l.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(l.size() >> 8));
    b.insert(b.end(), l.begin(), l.end());
  }
  return b;
}

TEST_F(Stages, DataToLineStopsAtLineCount) {
  std::vector<Bytes> lines;
  for (int i = 0; i < 8; ++i) lines.push_back(Bytes(3 + i, static_cast<uint8_t>(i)));
  feed.units = {{Block(lines)}};
  AddFeed(pipe, &feed);
  // The block holds eight lines of 3 to 10 bytes. The count of 5 lets the first five through, and
  // the rest of the block is dropped without an error.
  ASSERT_EQ(TRL_OpenDATAtoLINE(pipe, TRL_FORM_TBL, 5), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sink.units[i][0], lines[i]);
  // An unknown form is refused when the stage is opened, not during the run.
  EXPECT_EQ(TRL_OpenDATAtoLINE(pipe, 6, 5), -1);
}

TEST_F(Stages, LineToDataAndBackForColourPlanesAndLongLines) {
  Bytes longLine = StagesPattern(65000);  // longer than the old fixed buffer
  // Each unit has three parts, one for each colour plane. The empty part must come back as an
  // empty part, or the planes after it would move up. 65000 still fits the 16-bit count.
  feed.units = {{Bytes{1, 2}, Bytes{3}, Bytes{}}, {longLine, Bytes{9}, Bytes{8, 7}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenLINEtoDATA(pipe), 0);
  ASSERT_EQ(TRL_OpenDATAtoLINE(pipe, TRL_FORM_RGB, 100), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(sink.units[0], feed.units[0]);
  EXPECT_EQ(sink.units[1], feed.units[1]);
}

TEST_F(Stages, DamagedBlockCountIsAnError) {
  // The count says 10 bytes but only two follow. The run has to fail before a shortened line
  // reaches the sink.
  feed.units = {{Bytes{10, 0, 1, 2}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenDATAtoLINE(pipe, TRL_FORM_BYTE, 5), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_ERROR);
  EXPECT_TRUE(sink.units.empty());
}

TEST_F(Stages, DataToPlSendsOneUnitThenTheEnd) {
  Bytes block = StagesPattern(500);
  ASSERT_EQ(TRL_OpenDATAtoPL(pipe, block.data(), 500), 0);
  int32_t count = -1;
  ASSERT_EQ(TRL_OpenLineCount(pipe, &count), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(sink.units[0][0], block);
  EXPECT_EQ(sink.ends, 1);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  // The end message is not counted as a line. The start value of -1 shows that the stage really
  // wrote the result.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sink.closes, 1);
}

TEST_F(Stages, Gr4ToBandRefusesMoreThan64000Bytes) {
  std::vector<uint8_t> band(64000);
  int32_t stored = -1;
  for (int i = 0; i < 7; ++i) feed.units.push_back({StagesPattern(10000)});
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenGR4toBND(pipe, band.data(), &stored), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), -1);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  // Six units fill 60000 bytes and the seventh would reach 70000. It is refused whole: the 4000
  // bytes still free are not filled with part of it.
  EXPECT_EQ(stored, 60000);
}

TEST_F(Stages, BandAndBandToMsb) {
  // The fill of 0xEE shows that the stage writes the padding itself. With four lines of three
  // bytes, the five-byte unit loses 7 and 8, the one-byte unit is filled up with zeros, and the
  // fourth line, for which no unit came, becomes all zeros.
  std::vector<uint8_t> band(4 * 3, 0xEE);
  feed.units = {{Bytes{1, 2, 3}}, {Bytes{4, 5, 6, 7, 8}}, {Bytes{9}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenBand(pipe, band.data(), 4, 3), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(band, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 9, 0, 0, 0, 0, 0}));
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  ASSERT_EQ(TRL_OpenBNDtoMSB(pipe, band.data(), 4, 24), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 4u);
  EXPECT_EQ(sink.units[1][0], (Bytes{4, 5, 6}));
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  Sink white;
  // A null band yields white lines. The width is in pixels and rounds down to whole bytes here, so
  // 17 gives two bytes.
  ASSERT_EQ(TRL_OpenBNDtoMSB(pipe, nullptr, 2, 17), 0);
  AddSink(pipe, &white);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  ASSERT_EQ(white.units.size(), 2u);
  EXPECT_EQ(white.units[0][0], (Bytes{0, 0}));
}

TEST_F(Stages, RecordIndexRecordsStripOffsets) {
  uint32_t offsets[4] = {}, sizes[4] = {};
  for (int i = 0; i < 11; ++i) feed.units.push_back({Bytes(10 + i, 1)});
  AddFeed(pipe, &feed);
  // Three units make a strip, so eleven units of 10 to 20 bytes fill three strips and start a
  // fourth. The first is 10 + 11 + 12 = 33 bytes long, and each offset is the sum of the sizes
  // before it.
  ASSERT_EQ(TRL_OpenRecordIndex(pipe, 4, offsets, sizes, 3), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(sink.units.size(), 11u);
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(sizes[0], 33u);
  EXPECT_EQ(offsets[1], 33u);
  EXPECT_EQ(sizes[1], 42u);
  EXPECT_EQ(offsets[3], 33u + 42u + 51u);
  EXPECT_EQ(sizes[3], 19u + 20u);  // the unfinished last strip, stored at the end
  // Zero units per strip is refused on opening.
  EXPECT_EQ(TRL_OpenRecordIndex(pipe, 4, offsets, sizes, 0), -1);
}

TEST_F(Stages, GetaTilePassesTilesOneByOne) {
  feed.units = {{Bytes{1}, Bytes{2, 2}, Bytes{3, 3, 3}}, {Bytes{4}, Bytes{5}, Bytes{6}}};
  AddFeed(pipe, &feed);
  // 15 lines at a tile height of 10 round up to two rows of tiles. Each feed unit carries one row
  // of three tiles, and each tile leaves as a unit of its own.
  ASSERT_EQ(TRL_OpenGetaTile(pipe, 30, 15, 10, 10), 0);  // 3 x 2 tiles
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(UnitSizes(), (std::vector<size_t>{1, 2, 3, 1, 1, 1}));
  EXPECT_EQ(TRL_DummyGR4(1, 2), 0);
}

LRESULT CountingProc(HWND, UINT message, WPARAM, LPARAM) {
  static int moves = 0;
  if (message == WM_MOUSEMOVE) ++moves;
  return moves;
}

TEST_F(Stages, BackgroundEndsTheRunOnAWaitingMessage) {
  plat_ResetWindows();
  for (int i = 0; i < 200; ++i) feed.units.push_back({Bytes{static_cast<uint8_t>(i)}});
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenBackground(pipe), 0);
  AddSink(pipe, &sink);
  HWND window = plat_CreateWindow("test", "t", CountingProc, nullptr, 0, 0, 10, 10);
  // Posted before the run, so the stage's first look at the queue finds it.
  ASSERT_TRUE(PostMessage(window, WM_MOUSEMOVE, 0, 0));
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);  // a mouse move is handled, the run goes on
  EXPECT_EQ(sink.units.size(), 200u);
  MSG m{};
  // An empty queue shows that the stage took the mouse move out, unlike the key press further
  // down.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  Feed again;
  Sink got;
  for (int i = 0; i < 200; ++i) again.units.push_back({Bytes{1}});
  AddFeed(pipe, &again);
  ASSERT_EQ(TRL_OpenBackground(pipe), 0);
  AddSink(pipe, &got);
  // Posted after the first check: the run ends at the 51st unit.
  got.answer = 0;
  struct Poster {
    static int Fn(PipeLine* p, void* ctx, int message) {
      auto* s = static_cast<Sink*>(ctx);
      int r = SinkFn(p, ctx, message);
      // SinkFn has already stored the unit, so the size is 10 exactly once and only one key press
      // is posted.
      if (message == ICL_MSG_DATA && s->units.size() == 10) PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
      return r;
    }
  };
  // `current` is the sink stage just added. Only its function is swapped: its context is still
  // `got`, which Fn casts back to a Sink. Both pointers are set so that they agree.
  pipe->current->function = Poster::Fn;
  pipe->current->savedFunction = Poster::Fn;
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_ERROR);
  // The stage looks at the queue again at unit 51 and stops before passing that unit on, although
  // the key was posted at unit 10.
  EXPECT_EQ(got.units.size(), 50u);
  // Also takes the key press out, so that it does not wait in the queue for a later test.
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));  // left in the queue
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  DestroyWindow(window);
}

TEST_F(Stages, CheckStageLogsBadLines) {
  ASSERT_EQ(MSG_Login(Path("check.log").c_str(), MSG_MODE_LOG), 0);
  // With a width of 10, the closing entries are 11, and three or four of them are accepted. The
  // log counts lines from 1 but transitions from 0, so the 4 after the 5 in the fourth line is
  // reported as transition 1.
  feed.units = {{Tbl({3, 5, 11, 11, 11})},   // good
                {Tbl({})},                   // no entries
                {Tbl({0, 11, 11, 11})},      // first entry 0
                {Tbl({5, 4, 11, 11, 11, 11})},  // not increasing; four terminators accepted
                {Tbl({2, 11, 11})},          // two terminators
                {Tbl({2, 11, 11, 11, 11, 11})}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenTTCheck(pipe, 10), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  // The stage only reports: bad lines pass through unchanged and the run still succeeds.
  EXPECT_EQ(sink.units.size(), 6u);
  EXPECT_EQ(sink.units[3][0], feed.units[3][0]);
  MSG_Logout();
  Bytes raw = ReadFile("check.log");
  std::string log(raw.begin(), raw.end());
  EXPECT_NE(log.find("Keine Übergänge in Zeile 2 gefunden"), std::string::npos) << log;
  EXPECT_NE(log.find("Zeile 3, Übergang -1, zu Breit"), std::string::npos) << log;
  EXPECT_NE(log.find("Zeile 4, Übergang 1, inkrementiere nicht"), std::string::npos) << log;
  EXPECT_NE(log.find("Zeile 5, falscher Wert für Breite+1, 2 gefunden"), std::string::npos) << log;
  EXPECT_NE(log.find("Zeile 6, falscher Wert für Breite+1, 5 gefunden"), std::string::npos) << log;
  EXPECT_EQ(log.find("Zeile 1,"), std::string::npos) << log;
  EXPECT_NE(log.find("An die Linie 4, Nummer des Überganges gesucht: 6"), std::string::npos) << log;
}

// A login file named without a folder lies in the user's configuration
// folder: the check stage's lines go there, not into the folder the tests
// run in.
TEST_F(Stages, CheckStageWritesNothingIntoTheCurrentFolder) {
  tarvex::test::TempDir elsewhere{"tarvex-stages-cwd"};
  // Declared after `elsewhere`, so it is destroyed before that folder is.
  tarvex::test::CurrentDir here(elsewhere.path());
  // Makes the test's own folder the user folder, which is why ReadFile finds start.log there.
  tarvex::test::UserFolder user(dir);
  ASSERT_EQ(MSG_Login("start.log", MSG_MODE_LOG), 0);
  feed.units = {{Tbl({})}};  // no entries
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenTTCheck(pipe, 10), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  MSG_Logout();
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing in the current folder";
  const Bytes raw = ReadFile("start.log");
  EXPECT_NE(std::string(raw.begin(), raw.end()).find("Keine Übergänge in Zeile 1 gefunden"), std::string::npos);
}

TEST_F(Stages, DumpWritesEveryUnitAndPassesItOn) {
  // The empty unit must still reach the sink, though it adds nothing to the file. The dump is the
  // plain bytes in order, without lengths or separators.
  feed.units = {{Bytes{1, 2, 3}}, {StagesPattern(5000)}, {Bytes{}}, {Bytes{9}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenDump(pipe, Path("dump").c_str()), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 4u);
  Bytes all;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sink.units[i][0], feed.units[i][0]) << i;
    all.insert(all.end(), feed.units[i][0].begin(), feed.units[i][0].end());
  }
  ICL_ClosePipeLine(pipe);  // closes the dump file
  pipe = nullptr;
  EXPECT_EQ(ReadFile("dump"), all);
  EXPECT_EQ(sink.closes, 1);
  PipeLine* p2 = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenDump(p2, (dir + "/missing/dump").c_str()), -1);  // cannot be opened
  // A failed open leaves no stage behind in the pipeline, which can still be closed normally.
  EXPECT_EQ(p2->root, nullptr);
  ICL_ClosePipeLine(p2);
}

TEST_F(Stages, DeadEndTakesEverything) {
  feed.units = {{Bytes{1}}, {Bytes{2}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenDeadEnd(pipe), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  // Both units were taken, and the last answer of 0 shows that the stage ends the pipe without a
  // sink behind it.
  EXPECT_EQ(feed.next, 2u);
  EXPECT_EQ(feed.lastAnswer, 0);
}

TEST_F(Stages, ProgressStagePassesUnitsByReference) {
  int32_t cancel = 0;
  feed.units = {{Bytes{1, 2}}, {Bytes{3}}, {Bytes{4, 5, 6}}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenUpdateBox2(pipe, 1348, 3, 0, &cancel, nullptr, 0), 0);
  // Must be checked before AddSink, which makes the sink the current stage.
  EXPECT_EQ(pipe->current->kind, ICL_KIND_FILTER3);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 3u);
  EXPECT_EQ(sink.units[2][0], (Bytes{4, 5, 6}));
  EXPECT_EQ(sink.ends, 1);
  EXPECT_EQ(cancel, 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  EXPECT_EQ(sink.closes, 1);
}

}  // namespace

}  // namespace testpipe
