// The import dispatcher: format codes and their classes, the probe chain
// over one small fixture per step, the reader table of EFL_ReadFile with its
// compaction, the register of missing items and its log, and the shared
// helpers (angles, names worth showing, drawing parts).
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "../vectorformats/dsi_builder.h"
#include "dgn_builder.h"
#include "dwg_builder.h"
#include "import_fixture.h"
#include "tarvex09.h"
#include "tarvex16.h"

using namespace tarvex::test;

namespace {

// Empty on purpose: it gives the tests below their suite name, and Chain derives from it so that
// the parametrised chain tests run on the same ImportTest fixture.
class Dispatch : public ImportTest {};

// The formatted-text codes and the spreadsheet codes, every other code 0.
TEST(FormatCodes, ClassesOverEveryCode) {
  const std::set<int32_t> ftext = {7,   8,   12,  15,  17,  22,  25,  202, 203, 204, 205, 206, 208, 209, 210,
                                   211, 213, 214, 215, 216, 217, 218, 220, 221, 222, 223, 224, 225, 226, 227,
                                   228, 229, 230, 231, 232, 233, 235, 237, 240, 242, 243, 244, 246, 251, 252,
                                   254, 259, 260};
  const std::set<int32_t> spreadsheet = {22, 220, 221};
  // The range runs from below zero to past the last code in the tables, so gaps and negative codes
  // are checked as well as the listed ones. The expected value is exactly 1 or 0, so a reader that
  // answers with some other non-zero value fails too.
  for (int32_t code = -600; code <= 1100; ++code) {
    EXPECT_EQ(EFL_IsFtextFormat(code), ftext.count(code) ? 1 : 0) << code;
    EXPECT_EQ(EFL_IsSpreadsheetFormat(code), spreadsheet.count(code) ? 1 : 0) << code;
  }
  struct Row {
    int32_t code;
    uint32_t nameId;
  };
  // A result of 0 stands for a code without a name, as for 20, 207 and 1001. Two codes may share
  // one name: 235 and 246 both give 1280.
  const Row names[] = {{0, 2569}, {1, 1177}, {13, 1184}, {20, 0}, {23, 1181}, {207, 0}, {235, 1280},
                       {246, 1280}, {260, 1290}, {1000, 1176}, {1001, 0}};
  for (const Row& r : names) EXPECT_EQ(efl_FormatNameId(r.code), r.nameId) << r.code;
}

// Bytes of the fixtures of the probes this library holds.
std::string drw(uint8_t version) {
  // The version byte lands at offset 2, between the fixed bytes, and is the only difference
  // between the fixtures for code 10 and code 11. The zeros bring the whole to 25 bytes.
  std::string s = "\x01\xFF";
  s.push_back(static_cast<char>(version));
  s += "\x04\x03";
  return s + zeros(20);
}
std::string dsi() {
  // The two letters and 198 zeros make 200 bytes, so both offsets set below lie inside the string.
  // Only the low byte of each word is set; the high bytes at 39 and 133 stay zero, which makes the
  // words 1 and 2 when read low byte first.
  std::string s = "DI" + zeros(198);
  s[38] = 1;    // word at 38: 1
  s[132] = 2;   // word at 132: 2
  return s;
}
std::string iges() {
  // The record is exactly 80 columns: 72 blanks, the section letter S in column 73, and a sequence
  // number right-aligned in the last seven columns. A blank more or less would move the letter out
  // of its column.
  std::string line = std::string(72, ' ') + "S      1";
  return line + "\n" + std::string(30, ' ');
}

struct ChainRow {
  const char* what;
  std::string bytes;
  int32_t code;
  const char* pending;  // the probe not built yet, or null
};

// Builds the whole table anew on each call, and a test picks its row by index. The number of rows
// has to agree with the range given to INSTANTIATE_TEST_SUITE_P below.
std::vector<ChainRow> chainRows() {
  // Rows whose literal holds a zero byte pass its length to std::string. Without the length the
  // CGM binary literal, which starts with a zero byte, would become an empty string.
  return {
      {"native edit file", edtFile(endRecord()), 1, nullptr},
      {"DRW version 1", drw(1), 10, nullptr},
      {"DRW version 2", drw(2), 11, nullptr},
      {"DSI", dsi(), 4, nullptr},
      {"ASCII MI", "#~2 model interface\n" + std::string(100, 'x'), 14, nullptr},
      {"ATTC 12345678", "\x12\x34\x56\x78" + zeros(10), 16, nullptr},
      {"ATTC S500", "S500" + zeros(10), 16, nullptr},
      {"CGM clear text", "BEGMF 'plan';" + std::string(40, ' '), 18, nullptr},
      {"CGM binary", std::string("\x00\x22", 2) + zeros(60), 18, nullptr},
      {"IGES", iges(), 21, nullptr},
      {"nothing known", std::string(300, '\x07'), 1000, nullptr},
      {"DXF", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n", 3, nullptr},
      {"PICT", zeros(522) + std::string("\x11\x01\xFF", 3), 20, nullptr},
      {"GIF", "GIF89a" + zeros(20), 27, nullptr},
      {"PostScript", "%!PS-Adobe-3.0\n%%Pages: 1\n" + std::string(30, ' '), 26, nullptr},
      {"DWG", "AC1009" + zeros(0x6FA), 2, nullptr},
      {"DWG AC1012", [] {
         // The layer has to be declared before the line: line() refers to layer 0 by default, and
         // looking up its handle in an empty layer list throws.
         dwgfile::Dwg13File f;
         f.layer("0");
         f.model(f.line(0, 0, 1, 1));
         return f.bytes();
       }(), 23, nullptr},
      {"DGN 2-D", dgnb::design(false, dgnb::line({0, 0, 0}, {1, 1, 0})), 9, nullptr},
      {"DGN 3-D", dgnb::design(true, ""), 13, nullptr},
      {"WMF", std::string("\x01\x00\x09\x00\x00\x03", 6) + zeros(12) + std::string("\x03\x00\x00\x00\x00\x00", 6),
       19, nullptr},
      {"RTF", "\n{\\rtf1\\ansi Hello}", 15, nullptr},
      {"HP-GL", "IN;SP1;PA0,0;PD10,10;PU;", 6, nullptr},
      {"plain text", "Hello world\r\n\tand more\f\x1a\x01", 8, nullptr},
      {"DSI-DWG", dsib::Drawing().add(dsib::segment(0, 0, 1, 1)).add(dsib::segment(1, 1, 2, 0)).bytes(), 5,
       nullptr},
  };
}

class Chain : public Dispatch, public ::testing::WithParamInterface<size_t> {};

// Each fixture gives its code, from any start position, and the stream is
// back where it was.
TEST_P(Chain, FixtureGivesItsCodeAndThePositionStays) {
  const ChainRow row = chainRows()[GetParam()];
  if (row.pending != nullptr) TARVEX_SKIP_PENDING(row.pending);
  Stream* s = streamOf(row.bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_DetermineEditFile(s, ""), row.code) << row.what;
  // A seek by 0 from the current position moves nothing and returns the position, so this checks
  // that the probes have put the stream back to its start.
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  FLR_Close(s);
  // The probes that read from the current position find the data there.
  if (row.code == 10 || row.code == 11) {
    // The fixture now starts at offset 3 behind three foreign bytes. A DRW probe that read from
    // the start of the stream would see "abc" and miss the code, and a chain that rewound to 0
    // instead of the entry position would fail the last check.
    Stream* shifted = streamOf("abc" + row.bytes, "shifted.bin");
    ASSERT_EQ(FLR_Seek(shifted, 3, FLR_SEEK_SET), 3);
    EXPECT_EQ(EFL_DetermineEditFile(shifted, ""), row.code);
    EXPECT_EQ(FLR_Seek(shifted, 0, FLR_SEEK_CUR), 3);
    FLR_Close(shifted);
  }
}
// The end of the range is exclusive: indices 0 to 23 cover the 24 rows of chainRows(). A row added
// there without raising the end is not run, and an end beyond the table would index past the
// vector.
INSTANTIATE_TEST_SUITE_P(EveryStep, Chain, ::testing::Range<size_t>(0, 24));

TEST_F(Dispatch, CompressedMiWithoutDecompressorShowsBoxAndTheChainGoesOn) {
  login(MSG_MODE_BOX | MSG_MODE_LOG);
  std::string bytes = "\x1F\x9D\x8C" + zeros(200);
  struct Row {
    int32_t present;
    int32_t code;
    int boxes;
  };
  // The same bytes go through twice. Without a decompressor one box is shown and the chain runs on
  // to 1000, nothing known; with one the answer is 14 and no box appears.
  for (const Row& r : {Row{0, 1000, 1}, Row{1, 14, 0}}) {
    // The hook is a lambda without captures, so it can reach this value only because it is static.
    // The initialiser runs once for the whole loop, which is why each row assigns its value
    // separately.
    static int32_t present = 0;
    present = r.present;
    EflDispatchHooks hooks{};
    hooks.decompressorExists = [](const char* path) {
      EXPECT_NE(std::strstr(path, "gzip"), nullptr);
      return present;
    };
    efl_SetDispatchHooks(&hooks);
    // The box count keeps running across rows, so each row compares the difference.
    const int before = plat_MessageBoxCount();
    Stream* s = streamOf(bytes);
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), r.code);
    FLR_Close(s);
    EXPECT_EQ(plat_MessageBoxCount() - before, r.boxes);
    if (r.boxes == 1) {
      EXPECT_STREQ(plat_LastMessageBoxText(0), "Dies ist eine MI Binärdatei. Kann derzeit nicht geladen werden");
      // Box flags 24: the question icon (8); 16 adds nothing to the style.
      EXPECT_EQ(plat_LastMessageBoxType(0), static_cast<UINT>(MB_ICONQUESTION | MB_TASKMODAL));
    }
  }
}

// Counts calls of the storage hook below. It is a global because a lambda without captures cannot
// reach a local counter.
int gOleOpens = 0;

TEST_F(Dispatch, EmptyFullNameSkipsTheCompoundFileProbe) {
  FlrOleHooks hooks{};
  // Counts the attempt and reports failure, so no storage is ever opened and the chain goes on to
  // the later probes. That is why both rows end in 1000 and differ only in the number of attempts.
  hooks.openStorageFile = [](void*, const char*, int32_t, void**) {
    ++gOleOpens;
    return -1;
  };
  flr_SetOleHooks(&hooks);
  struct Row {
    const char* name;
    int opens;
  };
  // The path in the second row need not exist, since the hook answers in place of the real open.
  // Only whether the name is empty matters here.
  for (const Row& r : {Row{"", 0}, Row{"/no/such/plan.doc", 1}}) {
    gOleOpens = 0;
    Stream* s = streamOf(std::string(300, '\x07'));
    EXPECT_EQ(EFL_DetermineEditFile(s, r.name), 1000) << r.name;
    FLR_Close(s);
    EXPECT_EQ(gOleOpens, r.opens) << r.name;
  }
}

// The stream names asked for, in order. The test compares the whole list, so an extra request or a
// different order fails as well as a missing one.
std::vector<std::string> gStreamsAsked;

// A compound file with the given streams, made through the storage helpers.
void makeCompoundFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
  void* storage = nullptr;
  // A failed ASSERT leaves only this helper, not the test that called it; the checks in the caller
  // then run on whatever file was made.
  ASSERT_EQ(OLE_OpenStorageFile(nullptr, path.c_str(), 10, &storage), 0);
  for (const auto& [name, bytes] : streams) {
    void* stream = nullptr;
    ASSERT_EQ(OLE_OpenStreamInStorage(storage, name.c_str(), 10, &stream), 0);
    EXPECT_EQ(OLE_StreamWrite(stream, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
    OLE_CloseStream(stream);
  }
  OLE_CloseStorage(storage);
}

TEST_F(Dispatch, CompoundFileRulesWaitForCompoundFiles) {
  // A WordDocument that fails the Word probe is not tried as Book; without
  // one, Book is.
  FlrOleHooks hooks{};
  // Notes the name and passes the call on, so the probes still see the real streams while the test
  // learns which ones they asked for.
  hooks.openStreamInStorage = [](void* storage, const char* name, int32_t mode, void** out) {
    gStreamsAsked.push_back(name);
    return OLE_OpenStreamInStorage(storage, name, mode, out);
  };
  flr_SetOleHooks(&hooks);
  struct Row {
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<std::string> asked;
  };
  const Row rows[] = {
      {{{"WordDocument", std::string(600, 'w')}, {"Book", std::string(600, 'b')}}, {"WordDocument"}},
      {{{"Book", std::string(600, 'b')}}, {"WordDocument", "Book"}},
  };
  for (const Row& r : rows) {
    const std::string path = dir_ / "plan.doc";
    makeCompoundFile(path, r.streams);
    // Cleared after the file is made and before the probe, so that the list holds the requests of
    // this row alone.
    gStreamsAsked.clear();
    Stream* s = streamOf(readFile(path), "plan.doc");
    // The contents are 600 equal letters, which neither probe accepts. The code is therefore 1000
    // in both rows, and the list of names is what tells the two rules apart.
    EXPECT_EQ(EFL_DetermineEditFile(s, path.c_str()), 1000);
    FLR_Close(s);
    EXPECT_EQ(gStreamsAsked, r.asked);
  }
  // The recording hook is taken out here, so the held-file part below runs without it.
  flr_SetOleHooks(nullptr);

  // A compound file another process holds gives -512.
  const std::string held = dir_ / "held.xls";
  makeCompoundFile(held, {{"Book", std::string(600, 'b')}});
  // Two pipes, one for each direction: on ready the child tells that it has opened the file, on
  // done the parent lets it go.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* storage = nullptr;
    const char mark = OLE_OpenStorageFile(nullptr, held.c_str(), 3, &storage) == 0 ? 'y' : 'n';
    char wait;
    // The child blocks in read() with the storage still open, so the file stays held while the
    // parent probes it. _exit ends the child without running the test program's exit handlers or
    // flushing stdio buffers copied by fork.
    if (write(ready[1], &mark, 1) != 1 || read(done[0], &wait, 1) < 0) _exit(2);
    _exit(0);
  }
  char mark = 0;
  // Waits for the child's mark, so the probe cannot run before the child has tried to open the
  // file. The mark itself says whether that open succeeded.
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'y');
  // The stream reads a separate copy, copy.xls, while the name passed to the dispatcher is that of
  // the held file. The error must therefore come from opening the file by its name.
  Stream* s = streamOf(readFile(held), "copy.xls");
  EXPECT_EQ(EFL_DetermineEditFile(s, held.c_str()), EFL_ERR_INUSE);
  FLR_Close(s);
  // Releases the child from its read(); waitpid then collects it, so no process outlives the test.
  EXPECT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// EFL_ReadFile: the code's reader and the compaction after it.
TEST_F(Dispatch, ReadFileRunsTheReaderOfTheCodeAndCompacts) {
  struct Row {
    const char* what;
    std::string bytes;
    int32_t result;
    bool compacted;
  };
  // The result alone does not tell whether the compaction ran: -6405 occurs once without it and
  // once with it. This is why each row states both.
  const Row rows[] = {
      {"unknown bytes", std::string(300, '\x07'), -6405, false},
      {"DRW without objects", drw(1), 0, false},
      {"ATTC too short for its header", "S500" + zeros(10), -6401, true},
      {"CGM through the outside library", "BEGMF;" + std::string(60, ' '), -6405, true},
      {"IGES Start record without the rest: the reader refuses it as cut short", iges(), -6401, true},
  };
  login();
  for (const Row& r : rows) {
    ElsData* layer = newLayer();
    ASSERT_NE(layer, nullptr);
    LineElement line{};
    line.hdr.type = ELT_LINE;
    line.end = {4096, 4096};
    line.mer = {0, 4096, 0, 4096};
    ElementRecord* put = EEL_PutLine(desc(layer)->root, &line, nullptr);
    ASSERT_NE(put, nullptr);
    // The line marked as deleted is the probe for the compaction. If the compaction runs, the line
    // goes and the root has no child left; if not, the line is still there. This works because
    // none of these inputs adds an element of its own.
    put->flags |= ELF_DELETED;
    Stream* s = streamOf(r.bytes);
    EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), r.result) << r.what;
    FLR_Close(s);
    EXPECT_EQ(desc(layer)->root->firstChild == nullptr, r.compacted) << r.what;
    EXPECT_EQ(layer->kind, static_cast<uint32_t>(DOC_LAYER_EDIT)) << r.what;
  }
  // Nothing was noted, so nothing was logged; not even for the unknown file.
  EXPECT_EQ(log().find("LOG:"), std::string::npos) << log();
}

TEST_F(Dispatch, FormattedTextImportLeavesLayerKind8) {
  for (const std::string bytes : {"{\\rtf1 Hello}", "Hello\r\n"}) {
    ElsData* layer = newLayer();
    ASSERT_NE(layer, nullptr);
    // Starts from a different kind, so the check below passes only if the import itself sets the
    // kind.
    layer->kind = 3;
    Stream* s = streamOf(bytes);
    // The result is left unchecked, since this test is about the layer kind alone.
    EFL_ReadFile(layer, s, nullptr, nullptr);
    FLR_Close(s);
    EXPECT_EQ(layer->kind, static_cast<uint32_t>(DOC_LAYER_EDIT)) << bytes;
  }
}

TEST_F(Dispatch, SaveCodesReachTheirWriters) {
  struct Row {
    int32_t saveCode;
    int32_t status;
    const char* pending;
  };
  // 0x10064 is save code 100 (0x64) with bit 16 set as well, and it must reach the same writer.
  // Code 104 returns 0x2000, yet its file still begins with the native signature compared below.
  const Row rows[] = {{100, 0, nullptr},     {0x10064, 0, nullptr},   {104, 0x2000, nullptr},
                      {102, 0, nullptr}, {112, 0, nullptr}};
  for (const Row& r : rows) {
    if (r.pending != nullptr) {
      std::printf("save code %d needs %s\n", r.saveCode, r.pending);
      continue;
    }
    ElsData* layer = newLayer();
    Stream* s = openWrite("save.edt");
    EXPECT_EQ(EFL_WriteEditFile(layer, s, 0, "name", r.saveCode), r.status) << r.saveCode;
    FLR_Close(s);
    const std::string bytes = readFile(dir_ / "save.edt");
    ASSERT_GE(bytes.size(), 7u);
    if (r.saveCode == 102) {
      EXPECT_EQ(bytes.substr(0, 14), "  0\r\nSECTION\r\n");
      continue;
    }
    if (r.saveCode == 112) {
      EXPECT_EQ(bytes.substr(0, 4), "\xD7\xCD\xC6\x9A") << "a placeable metafile";
      continue;
    }
    // The literal is split after \x27 because the E that follows is a hexadecimal digit and would
    // otherwise be drawn into the escape. The seven bytes are 7C 3E 24 24 27 45 29.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x7C\x3E\x24\x24\x27" "E\x29"));
  }
}

// ---- The register of missing items ---------------------------------------

TEST_F(Dispatch, RegisterCountsNamesWithoutRegardToCase) {
  struct Note {
    uint32_t msgid;
    const char* name;
  };
  struct Entry {
    uint32_t msgid;
    int32_t count;
    const char* name;
  };
  struct Row {
    std::vector<Note> notes;
    std::vector<Entry> entries;
  };
  // An entry is identified by message number and name together. The first spelling is kept and
  // entries stay in the order first noted: "b", "a", "B" give b with count 2, then a with count 1.
  // A null name counts as the empty one.
  const Row rows[] = {
      {{{1065, "Abc"}, {1065, "ABC"}}, {{1065, 2, "Abc"}}},
      {{{1065, "Abc"}, {1066, "Abc"}}, {{1065, 1, "Abc"}, {1066, 1, "Abc"}}},
      {{{1067, nullptr}, {1067, ""}}, {{1067, 2, ""}}},
      {{{1068, "b"}, {1068, "a"}, {1068, "B"}}, {{1068, 2, "b"}, {1068, 1, "a"}}},
  };
  for (const Row& r : rows) {
    efl_ResetMissingItems();
    for (const Note& n : r.notes) efl_NoteMissingItem(n.msgid, n.name);
    const MissingItem* e = efl_GetMissingItems();
    for (const Entry& want : r.entries) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->msgid, want.msgid);
      EXPECT_EQ(e->count, want.count);
      EXPECT_STREQ(e->name, want.name);
      e = e->next;
    }
    // The list must end here, so an entry too many fails as well as one too few.
    EXPECT_EQ(e, nullptr);
  }
}

TEST_F(Dispatch, RegisterLogIsByteExact) {
  login();
  // The log may already hold text from login(), so only what is added after this point is
  // compared.
  const std::string before = log();
  efl_LogMissingItems("plan.dxf");  // nothing noted: nothing logged
  EXPECT_EQ(log(), before);
  efl_NoteMissingItem(1065, "Abc");
  efl_NoteMissingItem(1066, "xref.dwg");
  efl_NoteMissingItem(1065, "ABC");
  efl_LogMissingItems("plan.dxf");
  // Writing the log also empties the register, so the same items are not logged a second time.
  EXPECT_EQ(efl_GetMissingItems(), nullptr);
  const std::string added = log().substr(before.size());
  const std::string head = "\r\n\r\nLOG: ";
  ASSERT_EQ(added.substr(0, head.size()), head);
  // The text between the head and this part is not compared. 4294967295 is the largest unsigned
  // 32-bit value, the form -1 takes when printed unsigned.
  const std::string task = ",  Task " + std::to_string(getpid()) + ",  Routine 4294967295\r\n";
  const size_t at = added.find(task);
  ASSERT_NE(at, std::string::npos) << added;
  EXPECT_EQ(added.substr(at + task.size()),
            "   Nachricht ist 'Das Laden der Datei plan.dxf verursachte die folgenden Warnungne'"
            "\r\n      2 Objekte konnten nicht gespeichert werden.Abc"
            "\r\n      1 Referenzen zu fehlender externen Referenz xref.dwg");
}

// An earlier import's entries are freed when the next import starts (the
// sanitizer run would report them otherwise).
TEST_F(Dispatch, ResetFreesEarlierEntries) {
  for (int i = 0; i < 3; ++i) efl_NoteMissingItem(1069, "x");
  efl_ResetMissingItems();
  EXPECT_EQ(efl_GetMissingItems(), nullptr);
}

// ---- Shared helpers -------------------------------------------------------

TEST(SharedHelpers, NormalizeAngle) {
  struct Row {
    int32_t angle, negate, mirror, result;
  };
  // A full turn is 360000000. It is added once to a negative angle and never taken off: -90000000
  // gives 270000000, -400000000 gives only -40000000, and 400000000 stays. Mirroring takes the
  // angle from 180000000, so 270000000 becomes -90000000 and then 270000000 again.
  const Row rows[] = {{-90000000, 0, 0, 270000000}, {90000000, 1, 0, 270000000}, {0, 0, 1, 180000000},
                      {270000000, 0, 1, 270000000}, {400000000, 0, 0, 400000000}, {-400000000, 0, 0, -40000000},
                      {45000000, 0, 0, 45000000}};
  for (const Row& r : rows) EXPECT_EQ(efl_NormalizeAngle(r.angle, r.negate, r.mirror), r.result) << r.angle;
}

TEST(SharedHelpers, HasAlnumText) {
  struct Row {
    const char* text;
    int32_t result;
  };
  // The control character \x01 before the letter gives 0, while blanks, an underscore or a minus
  // do not hide what follows. A lone E4 byte counts as a letter just like the UTF-8 pair C3 A4,
  // but the pair C2 A7, a section sign, does not.
  const Row rows[] = {{"  _a", 1}, {"---", 0}, {" \x01" "a", 0}, {"", 0}, {nullptr, 0},
                      {"-7", 1},   {"  \xC3\xA4", 1}, {"\xE4", 1}, {"\xC2\xA7", 0}};
  for (const Row& r : rows) EXPECT_EQ(efl_HasAlnumText(r.text), r.result) << (r.text ? r.text : "(null)");
}

TEST(SharedHelpers, CountElementParts) {
  std::vector<ElementRecord*> made;
  // Collects every element made through it so that the end of the test can destroy them. The
  // elements put into the group or the root further down are made directly, since they belong to
  // the descriptor's tree.
  auto make = [&](int32_t type) {
    ElementRecord* e = EEL_AllocObject(type);
    made.push_back(e);
    return e;
  };
  MplPoint pts[5] = {};
  auto* polygon = reinterpret_cast<PolygonElement*>(make(ELT_POLYGON));
  polygon->count = 5;
  auto* filled = reinterpret_cast<PolygonElement*>(make(ELT_RECTANGLE));
  filled->count = 5;
  filled->style = 1u << 8;
  auto* polyline = reinterpret_cast<PolylineElement*>(make(ELT_SKETCH));
  polyline->count = 4;
  auto* arrow = reinterpret_cast<ArrowElement*>(make(ELT_ARROW));
  auto* arrow2 = reinterpret_cast<ArrowElement*>(make(ELT_ARROW));
  arrow2->style = ELS_ARROW_DOUBLE;
  struct Row {
    int32_t type;
    ElementRecord* e;
    int32_t parts;
  };
  // A closed outline of 5 points has 5 parts, and style bit 8 on the rectangle adds one more. An
  // open sketch of 4 points has 3 segments. A double arrow counts 2 against 1 for a plain one.
  const Row rows[] = {{ELT_POLYGON, &polygon->hdr, 5},   {ELT_RECTANGLE, &filled->hdr, 6},
                      {ELT_SKETCH, &polyline->hdr, 3},   {ELT_ARROW, &arrow->hdr, 1},
                      {ELT_ARROW, &arrow2->hdr, 2},      {ELT_LINE, make(ELT_LINE), 1},
                      {ELT_CIRCLE, make(ELT_CIRCLE), 1}, {ELT_TEXT, make(ELT_TEXT), 2},
                      {ELT_ICON, make(ELT_ICON), 0},     {ELT_FORMATTED_TEXT, make(ELT_FORMATTED_TEXT), 0}};
  for (const Row& r : rows) EXPECT_EQ(efl_CountElementParts(r.type, r.e), r.parts) << r.type;
  (void)pts;
  // A group sums its children; the layer sums its root group.
  EdtDesc* d = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(d, nullptr);
  auto* inner = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  EEL_AppendObject(inner, EEL_AllocObject(ELT_TEXT));
  EEL_AppendObject(inner, EEL_AllocObject(ELT_LINE));
  EEL_AppendObject(d->root, &inner->hdr);
  EEL_AppendObject(d->root, EEL_AllocObject(ELT_ARC));
  EXPECT_EQ(efl_CountElementParts(ELT_GROUP, &inner->hdr), 3);
  EXPECT_EQ(efl_CountLayerParts(d), 4);
  eel_DestroyEdtDescData(d);
  for (ElementRecord* e : made) EEL_DestroyObject(e);
}

}  // namespace
