// The native edit file reader: header resolutions and file types, the
// rules for unknown, marker, dash and annotation records, a layer without
// edit descriptor, damaged and hostile input, the memory check's scope and
// the active symbol. Test files are built record by record here.
#include <cstdio>
#include <cstring>
#include <string>

#include "import_fixture.h"
#include "tarvex03.h"

using namespace tarvex::test;

namespace {

// Builds small edit files in memory from single records, hands them to the reader through readInto
// or a stream, and checks the return code, the element tree under the layer's root group and the
// text left in the log. A result of 0 means a full read, a positive one a layer that is kept with
// a notice, and a negative one refused input. The tests share state that outlives them: message
// mode, log file, preference groups and the session's active symbol. For that reason the symbol
// tests destroy the active symbol and clear its pointer before they end.
class EdtRead : public ImportTest {
 protected:
  GroupElement* root(void* layer) { return desc(layer)->root; }
};
TEST_F(EdtRead, HeaderResolution) {
  struct Row {
    int32_t value;
    int32_t dpi;
  };
  // Large header values count as thousandths: 300000 gives 300, and 1999 gives 1 because the
  // remainder is dropped. The plain 200 is returned as it stands, so the first and third rows
  // reach the same dpi from two notations.
  for (const Row& r : {Row{200, 200}, Row{300000, 300}, Row{200000, 200}, Row{1999, 1}}) {
    Stream* s = streamOf(edtFile(endRecord(), 'E', 41, r.value));
    char name[EDT_NAME_SIZE];
    // Both start at 0, which no row expects, so a reader that leaves them unset fails the checks.
    int32_t dpi = 0, version = 0;
    EXPECT_EQ(efl_ReadEdtHeader(s, name, &dpi, &version, 1), TFL_TYPE_E);
    EXPECT_EQ(dpi, r.dpi) << r.value;
    EXPECT_EQ(version, 41);
    EXPECT_STREQ(name, "layer");
    FLR_Close(s);
  }
}

TEST_F(EdtRead, FileTypesGiveLayerKinds) {
  struct Row {
    char letter;
    uint32_t kind;
  };
  // The letter's case matters: 'e' gives kind 3 and 'E' gives kind 8. The letters E, F and Y share
  // kind 8.
  for (const Row& r : {Row{'e', 3}, Row{'E', 8}, Row{'F', 8}, Row{'R', 7}, Row{'Y', 8}, Row{'h', 6}, Row{'A', 4}}) {
    // The layer starts as kind 5, which is in no row, so a matching kind can only have been set by
    // the read.
    ElsData* layer = newLayer(DOC_LAYER_FTEXT);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(readInto(layer, edtFile(endRecord(), r.letter)), 0) << r.letter;
    EXPECT_EQ(layer->kind, r.kind) << r.letter;
    EXPECT_EQ(desc(layer)->formatCode1, 1);
    EXPECT_EQ(desc(layer)->formatCode2, 1);
  }
}

// ---- Reader rules ---------------------------------------------------------

struct ReadRow {
  const char* what;
  std::string records;
  int32_t result;
  int lines;            // lines read into the root group
  const char* logged;   // a text the log must hold, or null
};

TEST_F(EdtRead, ReaderRules) {
  const std::string line1 = record(10, lineData(0, 0, 4096, 4096));
  const std::string line2 = record(10, lineData(8192, 0, 12288, 4096));
  // What stands last decides the result. Record 30 or 40 at the very end gives 6401 with the line
  // before it kept, while the same record 30 followed by an end record gives 0. An unknown record
  // is stepped over, so both lines around type 77 arrive. A type 0 record stops the read, so line2
  // behind it is not counted.
  const ReadRow rows[] = {
      {"unknown record between two lines", line1 + record(77, "abcd") + line2 + endRecord(), 0, 2,
       "EDT Lesen erkannte unbekanntes Objekt 77 bei Offset"},
      {"overlap marker last", line1 + record(30, "x"), 6401, 1, "EDT Lesen: überlagerte  Objekte gefunden."},
      {"older arrow last", line1 + record(40, lineData(0, 0, 1, 1) + zeros(16)), 6401, 1,
       "EDT Lesen: überlagerte  Objekte gefunden."},
      {"overlap marker, then end", line1 + record(30, "") + endRecord(), 0, 1, nullptr},
      {"no end record", line1 + line2, 0, 2, nullptr},
      {"type 0 ends like the end of the file", line1 + record(0, "") + line2, 0, 1, nullptr},
  };
  for (const ReadRow& r : rows) {
    // Message state and log file are cleared for each row; otherwise text logged by an earlier row
    // could satisfy the search below, or break the logged-once check.
    msg_ResetState();
    std::remove("TARVEX.LOG");
    login();
    ElsData* layer = newLayer();
    EXPECT_EQ(readInto(layer, edtFile(r.records)), r.result) << r.what;
    int lines = 0;
    for (ElementRecord* e : children(root(layer))) lines += e->type == ELT_LINE;
    EXPECT_EQ(lines, r.lines) << r.what;
    if (r.logged != nullptr) {
      const std::string text = log();
      EXPECT_NE(text.find(r.logged), std::string::npos) << r.what << "\n" << text;
      if (r.result == 0) {
        // First and last match at the same position means one occurrence. The rows that return
        // 6401 are not held to this.
        EXPECT_EQ(text.find(r.logged), text.rfind(r.logged)) << "logged once: " << r.what;
      }
    }
  }
}

// Lays out the 184 data bytes of a dash record: id at 0, the name zero-padded in bytes 1 to 20,
// the element count at 22 and the lengths as 32-bit values from 24 on. The name must not exceed 20
// bytes, or the memcpy runs past the padded string.
std::string dashData(uint8_t id, const char* name) {
  std::string d;
  addU8(d, id);
  std::string n = zeros(20);
  std::memcpy(n.data(), name, std::strlen(name));
  d += n;
  addU8(d, 0);
  addU8(d, 2);   // two elements
  addU8(d, 0);
  addI32(d, 4096);
  addI32(d, -4096);
  return d + zeros(184 - d.size());
}

TEST_F(EdtRead, DashOfAnExistingNameInAnotherCaseIsNotAdded) {
  ElsData* layer = newLayer();
  DashRecord* dash = EGF_CreateDashRecord();
  std::strcpy(dash->name, "Gestrichelt");
  // A dash that opens the table needs its style set by hand. In both branches the style is read
  // back after linking, so the checks hold whether or not the new layer came with dashes.
  if (desc(layer)->dashTable == nullptr) {
    dash->style = 3;
    desc(layer)->dashTable = dash;
  } else {
    EGF_AppendDashRecord(desc(layer)->dashTable, dash);
  }
  const int32_t existing = dash->style;
  int before = 0;
  for (DashRecord* r = desc(layer)->dashTable; r != nullptr; r = r->next) ++before;
  // The ids 9 and 10 are valid inside the file only. The reader has to map them to styles of the
  // layer: 9 to the dash already there, since the names differ just in case, and 10 to the newly
  // added one. Style 2 has no dash record here and must come through unchanged.
  const std::string records = record(1002, dashData(9, "GESTRICHELT")) + record(1002, dashData(10, "Neu")) +
                              record(10, lineData(0, 0, 1, 1, 9)) + record(10, lineData(0, 0, 1, 1, 10)) +
                              record(10, lineData(0, 0, 1, 1, 2)) + endRecord();
  ASSERT_EQ(readInto(layer, edtFile(records)), 0);
  int after = 0;
  DashRecord* last = nullptr;
  for (DashRecord* r = desc(layer)->dashTable; r != nullptr; r = r->next, ++after) last = r;
  EXPECT_EQ(after, before + 1);
  EXPECT_STREQ(last->name, "Neu");
  const auto lines = children(root(layer));
  ASSERT_EQ(lines.size(), 3u);
  // The low byte of a line's style selects the dash; the higher bits are masked out of the
  // comparison.
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[0])->style & 0xFF, static_cast<uint32_t>(existing) & 0xFF);
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[1])->style & 0xFF, static_cast<uint32_t>(last->style) & 0xFF);
  EXPECT_EQ(reinterpret_cast<LineElement*>(lines[2])->style & 0xFF, 2u);
}

// The first four values are the bounds, here 8192 wide and 4096 high, followed by the position.
// The single bytes from 120 on can be set only after the string has been padded to 129, since it
// holds 24 bytes before that.
std::string annotationData(int8_t kind) {
  std::string d;
  addI32(d, 0);
  addI32(d, 0);
  addI32(d, 8192);
  addI32(d, 4096);
  addI32(d, 100);   // position
  addI32(d, 200);
  d += zeros(129 - d.size());
  d[121] = static_cast<char>(kind);
  d[122] = 1;   // icon group
  d[123] = 2;   // icon index
  d[120] = 1;
  return d;
}

TEST_F(EdtRead, AnnotationOfKind1BecomesAHotspotGroup) {
  struct Row {
    int32_t retain;
    int8_t kind;
    bool group;
  };
  // Both conditions are needed for the group: kind 1 in the record and retain32Hotspots at 0. If
  // either fails, a plain annotation with its note is expected.
  for (const Row& r : {Row{0, 1, true}, Row{1, 1, false}, Row{0, 0, false}}) {
    file_->retain32Hotspots = r.retain;
    ElsData* layer = newLayer();
    // The counter's value before the read goes into the name, padded to ten digits, and the
    // counter then moves on: 41 gives HA0000000041 and leaves 42.
    desc(layer)->hotspotCounter = 41;
    const std::string records = record(210, annotationData(r.kind)) + record(211, "Notiz") + endRecord();
    ASSERT_EQ(readInto(layer, edtFile(records)), 0);
    const auto top = children(root(layer));
    ASSERT_EQ(top.size(), 1u);
    if (!r.group) {
      EXPECT_EQ(top[0]->type, ELT_ANNOTATION);
      EXPECT_STREQ(reinterpret_cast<AnnotationElement*>(top[0])->note, "Notiz");
      continue;
    }
    ASSERT_EQ(top[0]->type, ELT_GROUP);
    auto* g = reinterpret_cast<GroupElement*>(top[0]);
    EXPECT_EQ(g->groupFlags, 22u);
    EXPECT_STREQ(g->name, "HA0000000041");
    EXPECT_EQ(desc(layer)->hotspotCounter, 42);
    const auto parts = children(g);
    ASSERT_EQ(parts.size(), 2u);
    auto* icon = reinterpret_cast<IconElement*>(parts[0]);
    EXPECT_EQ(icon->hdr.type, ELT_ICON);
    // Three icons per group, counted from 1: group 1 and index 2 give 1 * 3 + 2 + 1 = 6.
    EXPECT_EQ(icon->iconId, 1u * 3 + 2 + 1);
    // The icon sits at the position plus half the bounds: 8192 / 2 = 4096 across and 4096 / 2 =
    // 2048 down the other axis.
    EXPECT_EQ(icon->position.x, 100 + 4096);
    EXPECT_EQ(icon->position.y, 200 + 2048);
    auto* hot = reinterpret_cast<HotspotDataElement*>(parts[1]);
    EXPECT_EQ(hot->hdr.type, ELT_HOTSPOT_DATA);
    EXPECT_STREQ(hot->data, "Notiz");
  }
}

TEST_F(EdtRead, LayerWithoutEditDescriptor) {
  login(MSG_MODE_LOG);
  // Made directly with DOC_CreateLayer instead of newLayer, whose layers do carry a descriptor.
  // The result -6402 keeps this case apart from the -6401 of damaged data.
  void* layer = DOC_CreateLayer("bare", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  ASSERT_NE(layer, nullptr);
  owned_.push_back(layer);
  Stream* s = streamOf(edtFile(endRecord()));
  EXPECT_EQ(EFL_ReadTVFile(layer, s), -6402);
  FLR_Close(s);
  EXPECT_NE(log().find("Deskriptor ist NULL, ungültiges Ziel."), std::string::npos) << log();
}

// ---- Damaged and hostile input --------------------------------------------

TEST_F(EdtRead, DamagedInputIsRefusedWithoutReadingPastTheData) {
  // The first 35 bytes of line data end just before the coordinates, and the polyline header
  // continues from there with its own fields.
  std::string polyHeader = lineData(0, 0, 1, 1).substr(0, 35);
  addU16(polyHeader, 3);   // three points
  addU16(polyHeader, 20);
  // Points take 8 bytes each, so 16 bytes are two points against the three announced. The 23 bytes
  // used in a later row are two points and 7 bytes over.
  std::string twoPoints = zeros(16);
  std::string badOffset = edtFile(endRecord());
  // The first-object offset of the layer record points past the end.
  const size_t offsetAt = 7 + 87 + 7 + 97;
  // Sets the top byte of a little-endian 32-bit offset, the last four of the layer record's 101
  // data bytes. The offset becomes at least 0x7F000000, still positive when read as signed.
  badOffset[offsetAt + 3] = 0x7F;
  std::string nested;
  // Each record opens a group inside the one before and none is closed. A reader that recursed
  // once per group without a depth limit would run out of stack here.
  for (int i = 0; i < 100000; ++i) nested += record(1400, zeros(69));
  const struct {
    const char* what;
    std::string bytes;
    int32_t result;
  } rows[] = {
      {"record longer than the buffer", edtFile(record(201, std::string(32040, 'a'))), -6401},
      {"points not matching the count", edtFile(record(20, polyHeader) + record(21, twoPoints)), -6401},
      {"point record not a whole number of points", edtFile(record(20, polyHeader) + record(21, zeros(23))), -6401},
      {"short record", edtFile(record(10, lineData(0, 0, 1, 1)).substr(0, 30)), -6401},
      {"length past the data", edtFile(record(10, "") .substr(0, 3) + "\xFF\xFF\xFF\x7F"), -6401},
      {"first-object offset past the end", badOffset, -6401},
      {"100000 nested groups", edtFile(nested), -6401},
      {"header only", edtFile("").substr(0, 50), -6401},
      {"a configuration file", edtFile(endRecord(), 'C'), -6401},
  };
  login(MSG_MODE_LOG);
  for (const auto& r : rows) {
    ElsData* layer = newLayer();
    EXPECT_EQ(readInto(layer, r.bytes), r.result) << r.what;
  }
  EXPECT_NE(log().find("EDT Fehler beim Lesen eines Objektes"), std::string::npos);
}

// A refused memory check switches message boxes off for that load only:
// the caller puts the mode back after its own report, and the next damaged
// file shows its box.
TEST_F(EdtRead, RefusedLoadThenDamagedFileShowsTheBox) {
  login(MSG_MODE_BOX | MSG_MODE_LOG);
  // Static because the source function below is a lambda without captures, which can reach static
  // objects but no locals of the test.
  static SystemPrefs refusing{};
  refusing = *static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  refusing.lowMemoryStopThr = 0x3FFFFFFF;
  com_SetPrefsSource([](int32_t group, int32_t reload) -> void* {
    return group == CFG_GROUP_SYSTEM ? &refusing : CFG_GetDefaults(group, reload);
  });
  // The mode is noted before the load and restored after it, because a refused load leaves message
  // boxes switched off. Without the restore the second load would show no box and the count would
  // not rise.
  const auto load = [&](const std::string& bytes) {
    const int32_t mode = MSG_GetCurMode();
    ElsData* layer = newLayer();
    Stream* s = streamOf(bytes);
    const int32_t r = EFL_ReadFile(layer, s, nullptr, nullptr);
    FLR_Close(s);
    MSG_ChangeMode(mode);  // the layer loader's own step after its report
    return r;
  };
  EXPECT_EQ(load(edtFile(endRecord())), -6403);
  // The normal preferences must return before the second load, or the memory check would refuse it
  // with -6403 before its header is looked at.
  com_SetPrefsSource(nullptr);
  const int before = plat_MessageBoxCount();
  // A tagged file of another type: the header reader's error box.
  EXPECT_EQ(load(edtFile(endRecord(), 'C')), -6405);
  EXPECT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Datei hat unbekanntes Datenformat und kann nicht gelesen werden.");
}

// ---- Writer rules ---------------------------------------------------------

TEST_F(EdtRead, ReadSymbol) {
  login(MSG_MODE_LOG);
  const std::string records = record(10, lineData(0, 0, 4096, 4096)) + endRecord();
  ASSERT_TRUE(writeFile(dir_ / "arrow.sym", edtFile(records, 'Y')));
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  ASSERT_NE(session, nullptr);
  const std::string path = dir_ / "arrow.sym";
  struct Row {
    std::string path;
    int32_t result;
  };
  // The missing file comes second on purpose of the checks below: the failed read must leave the
  // first symbol active, with its layer and file name intact.
  for (const Row& r : {Row{path, 0}, Row{dir_ / "missing.sym", -1}}) {
    EXPECT_EQ(EFL_ReadSymbol(r.path.c_str()), r.result) << r.path;
  }
  ASSERT_NE(session->activeSymbolLayer, nullptr);
  auto* symbol = static_cast<ElsData*>(session->activeSymbolLayer);
  EXPECT_EQ(symbol->kind, static_cast<uint32_t>(DOC_LAYER_EDIT));
  EXPECT_EQ(desc(symbol)->root->firstChild->type, ELT_LINE);
  // The session keeps at most 79 characters of the path, so a longer temporary directory still
  // compares equal.
  EXPECT_EQ(std::string(session->activeSymbolFile), path.substr(0, 79));
  EXPECT_NE(log().find("Kann Datei " + (dir_ / "missing.sym") + " nicht öffnen"), std::string::npos) << log();
  OBJ_DestroyObject(session->activeSymbolLayer);
  session->activeSymbolLayer = nullptr;
  session->activeSymbolFile[0] = '\0';
}

// The symbol read is the tool preferences' symbol file too; the group is
// written at once only when the last symbol is to be kept.
TEST_F(EdtRead, SymbolFilenameOfTheToolPreferences) {
  login(MSG_MODE_LOG);
  cfg_ResetState();
  const std::string ini = dir_ / "TARVEX.INI";
  QEL_SetINIFilename(ini.c_str());
  ASSERT_TRUE(writeFile(ini, "[Tool]\r\nLine Colour=1,2,3\r\n"));
  plat_ProfileFlush();
  const std::string records = record(10, lineData(0, 0, 4096, 4096)) + endRecord();
  ASSERT_TRUE(writeFile(dir_ / "a.sym", edtFile(records, 'Y')));
  ASSERT_TRUE(writeFile(dir_ / "b.sym", edtFile(records, 'Y')));
  auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  auto* tool = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(tool, nullptr);
  // The default "<missing>" tells an absent key from one that holds an empty value.
  auto keyOf = [&] {
    char value[600] = {};
    plat_ProfileFlush();
    GetPrivateProfileString("Tool", "Symbol Filename", "<missing>", value, sizeof value, ini.c_str());
    return std::string(value);
  };
  struct Case {
    const char* file;
    int32_t retain;
    bool written;
  };
  // The order matters: a.sym must leave the key absent, which could not be seen once b.sym had
  // written it. The tool preferences in memory change in both cases.
  for (const Case& c : {Case{"a.sym", 0, false}, Case{"b.sym", 1, true}}) {
    files->retainLastActiveSymbol = c.retain;
    const std::string path = dir_ / c.file;
    ASSERT_EQ(EFL_ReadSymbol(path.c_str()), 0) << c.file;
    EXPECT_EQ(std::string(tool->symbolFilename), path) << c.file;
    EXPECT_EQ(keyOf(), c.written ? path : "<missing>") << c.file;
  }
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  OBJ_DestroyObject(session->activeSymbolLayer);
  session->activeSymbolLayer = nullptr;
  cfg_ResetState();
}

}  // namespace
