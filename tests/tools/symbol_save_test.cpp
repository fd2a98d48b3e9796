// The selection saved as a symbol file (command 1298): the name dialog,
// the file written with its origin at the selection's minimum corner and
// read back both by the symbol loader and by a Python reader of the file's
// records, the overwrite question whose Cancel keeps the old file, and a
// file that cannot be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvexplat/controls.h"
#include "tarvex08.h"
#include "tarvex_messages.h"
#include "tools_fixture.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;

constexpr int kName = 4900, kFile = 4901, kFormat = 4902, kBrowse = 4903;

// Prints the records of a symbol file, one a line, read with struct from
// the file's documented layout (little-endian throughout).
constexpr const char* kDumper = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
if d[:5] != b'\x7c\x3e\x24\x24\x27':
    print('bad id'); sys.exit(1)
print('file', chr(d[5]), d[6])
name = d[7:88].split(b'\0')[0].decode('latin-1')
res, = struct.unpack_from('<i', d, 89)
print('header', name, d[88], res, d[93])
p = 94
while p + 7 <= len(d):
    rtype, flags, length = struct.unpack_from('<HBI', d, p)
    start = p + 7
    body = d[start:start + length]
    p = start + length
    if rtype == 0:
        break
    if rtype == 1000:
        lname = body[:81].split(b'\0')[0].decode('latin-1')
        print('layer', lname, *struct.unpack_from('<5i', body, 81))
    elif rtype == 10:
        print('line', *struct.unpack_from('<4i', body, 35))
    elif rtype == 32767:
        print('end', p == len(d))
        break
    else:
        print('record', rtype, length)
)PY";

struct Seen {
  std::string caption, name, file;
  bool formatShown = true, fileShown = false, browseShown = false;
  int runs = 0;
};
Seen g_seen;

// Reads the dialog, types the file name given as data, presses OK.
void nameAndOk(HWND dialog, void* data) {
  char t[600] = {};
  ++g_seen.runs;
  GetWindowText(dialog, t, sizeof t);
  g_seen.caption = t;
  GetDlgItemText(dialog, kName, t, sizeof t);
  g_seen.name = t;
  GetDlgItemText(dialog, kFile, t, sizeof t);
  g_seen.file = t;
  g_seen.formatShown = IsWindowVisible(GetDlgItem(dialog, kFormat)) != FALSE;
  g_seen.fileShown = IsWindowVisible(GetDlgItem(dialog, kFile)) != FALSE;
  g_seen.browseShown = IsWindowVisible(GetDlgItem(dialog, kBrowse)) != FALSE;
  SetDlgItemText(dialog, kName, "Kreuz");
  SetDlgItemText(dialog, kFile, static_cast<const char*>(data));
  plat_DriverClickControl(dialog, IDOK);
}

void symbolSaveCancelIt(HWND dialog, void*) {
  ++g_seen.runs;
  plat_DriverClickControl(dialog, IDCANCEL);
}

std::string message(uint32_t id) {
  char t[300] = {};
  MSG_LoadString(id, t, sizeof t);
  return t;
}

class SymbolSave : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    g_seen = {};
    files_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(files_, nullptr);
    savedFiles_ = *files_;
    std::snprintf(files_->symbolDir, sizeof files_->symbolDir, "%s", folder_.path().c_str());
    std::snprintf(files_->symbolOutputExt, sizeof files_->symbolOutputExt, "sym");
    files_->runtime1 = 1;
    session_ = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
    ASSERT_NE(session_, nullptr);
    // Two selected lines and one that is not.
    line({20, 30}, {60, 30}, true);
    line({24, 50}, {40, 90}, true);
    line({100, 10}, {150, 10}, false);
  }
  void TearDown() override {
    plat_CheckScripts();
    if (session_ != nullptr && session_->activeSymbolLayer != nullptr) {
      OBJ_DestroyObject(session_->activeSymbolLayer);
      session_->activeSymbolLayer = nullptr;
      session_->activeSymbolFile[0] = '\0';
    }
    if (files_ != nullptr) *files_ = savedFiles_;
    ToolTest::TearDown();
  }
  void line(MplPoint a, MplPoint b, bool selected) {
    LineElement l{};
    l.hdr.type = ELT_LINE;
    l.start = MplPoint{a.x * 4096, a.y * 4096};
    l.end = MplPoint{b.x * 4096, b.y * 4096};
    EGF_CalcLineMer(&l.hdr, map());
    ElementRecord* e = EEL_PutLine(desc_->root, &l, nullptr);
    ASSERT_NE(e, nullptr);
    if (selected) e->flags |= ELF_SELECTED;
    lines_.push_back(reinterpret_cast<LineElement*>(e));
  }
  void save(const std::string& typed) {
    PLAT_DIALOGSTEP step = nameAndOk;
    plat_ScriptDialogSteps("EditEntityInfo", &step, 1, const_cast<char*>(typed.c_str()));
    ASSERT_EQ(command(window_, 1298), 0);
  }
  std::vector<std::string> dump(const std::string& file) {
    const std::string script = folder_ / "dump.py";
    std::ofstream(script) << kDumper;
    const auto r = runTool({"/usr/bin/python3", script, file});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  TempDir folder_{"tarvex-symsave"};
  FilePrefs* files_ = nullptr;
  FilePrefs savedFiles_{};
  SessionPrefs* session_ = nullptr;
  std::vector<LineElement*> lines_;
};

TEST_F(SymbolSave, TheSelectionIsWrittenFromItsMinimumCornerAndReadsBack) {
  Mer sel{};
  EEL_GetSelectedObjectsMer(layer_, &sel);
  save(folder_ / "Kreuz.neu.txt");
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g_seen.caption, message(MSG_SYMBOL_SAVE_CAPTION));
  EXPECT_FALSE(g_seen.formatShown);
  EXPECT_TRUE(g_seen.fileShown);
  EXPECT_TRUE(g_seen.browseShown);
  // The offered file is a new name in the symbol folder with its extension,
  // and the name its short identifier.
  ASSERT_EQ(g_seen.file.rfind(folder_.path() + "/", 0), 0u) << g_seen.file;
  EXPECT_EQ(g_seen.file.substr(g_seen.file.size() - 4), ".sym") << g_seen.file;
  const std::string stem = g_seen.file.substr(folder_.path().size() + 1, g_seen.file.size() - folder_.path().size() - 5);
  EXPECT_FALSE(stem.empty());
  EXPECT_EQ(g_seen.name.rfind(stem, 0), 0u) << g_seen.name << " " << g_seen.file;

  // Of a name with several dots only the part before the first is kept.
  const std::string file = folder_ / "Kreuz.sym";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Kreuz.neu.txt"));
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "nothing left beside it";

  const auto records = dump(file);
  ASSERT_GE(records.size(), 6u);
  EXPECT_EQ(records[0], "file Y 41");
  EXPECT_EQ(records[1].rfind("header Kreuz 1 ", 0), 0u) << records[1];
  // The layer record: the selection's rectangle less the origin, which is
  // its minimum corner; the first element record follows it.
  std::ostringstream layer;
  layer << "layer Kreuz 0 0 " << sel.xmax - sel.xmin << " " << sel.ymax - sel.ymin << " " << 7 + 87 + 7 + 101;
  EXPECT_EQ(records[2], layer.str());
  std::vector<std::string> lines;
  for (const std::string& r : records)
    if (r.rfind("line ", 0) == 0) lines.push_back(r);
  ASSERT_EQ(lines.size(), 2u) << "only the selected lines";
  for (size_t i = 0; i < 2; ++i) {
    std::ostringstream l;
    l << "line " << lines_[i]->start.x - sel.xmin << " " << lines_[i]->start.y - sel.ymin << " "
      << lines_[i]->end.x - sel.xmin << " " << lines_[i]->end.y - sel.ymin;
    EXPECT_EQ(lines[i], l.str());
  }
  EXPECT_EQ(records.back(), "end True");

  // The symbol loader takes it as the active symbol, its drawing from the
  // origin.
  ASSERT_EQ(EFL_ReadSymbol(file.c_str()), 0);
  ASSERT_NE(session_->activeSymbolLayer, nullptr);
  EdtDesc* symbol = eel_GetEdtDesc(session_->activeSymbolLayer);
  ASSERT_NE(symbol, nullptr);
  std::vector<const LineElement*> read;
  for (ElementRecord* e = symbol->root->firstChild; e != nullptr; e = e->next)
    if (e->type == ELT_LINE) read.push_back(reinterpret_cast<const LineElement*>(e));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->start.x, lines_[0]->start.x - sel.xmin);
  EXPECT_EQ(read[1]->end.y, lines_[1]->end.y - sel.ymin);
}

TEST_F(SymbolSave, CancelInTheOverwriteQuestionKeepsTheFile) {
  const std::string file = folder_ / "Kreuz.sym", copy = folder_ / "before";
  std::ofstream(file) << "der alte Inhalt\n";
  std::filesystem::copy_file(file, copy);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDCANCEL);
  save(folder_ / "Kreuz");
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_EQ(std::string(plat_LastMessageBoxText(0)), message(MSG_SYMBOL_EXISTS));
  EXPECT_EQ(runTool({"/usr/bin/cmp", file, copy}).status, 0) << "the file is as it was";

  // OK replaces it.
  plat_ScriptMessageBox(IDOK);
  save(folder_ / "Kreuz");
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 2);
  EXPECT_NE(runTool({"/usr/bin/cmp", file, copy}).status, 0);
  EXPECT_EQ(dump(file).front(), "file Y 41");
}

TEST_F(SymbolSave, NothingSelectedOrCancelWritesNothing) {
  // Cancel in the dialog.
  PLAT_DIALOGSTEP step = symbolSaveCancelIt;
  plat_ScriptDialogSteps("EditEntityInfo", &step, 1, nullptr);
  const int boxes = plat_MessageBoxCount();
  ASSERT_EQ(command(window_, 1298), 0);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
  // Nothing selected: no dialog at all.
  for (LineElement* l : lines_) l->hdr.flags &= ~ELF_SELECTED;
  plat_ScriptDialogSteps("EditEntityInfo", &step, 1, nullptr);
  ASSERT_EQ(command(window_, 1298), 0);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(plat_CheckScripts(), 1) << "the dialog's script stays unused";
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(SymbolSave, AFileThatCannotBeWrittenIsLoggedAndReported) {
  TempDir logDir("tarvex-symlog");
  tarvex::test::CurrentDir cwd(logDir.path());
  tarvex::test::UserFolder user(logDir.path());
  msg_ResetState();
  ASSERT_EQ(MSG_Login("tools.log", MSG_MODE_LOG | MSG_MODE_BOX), 0);
  const int boxes = plat_MessageBoxCount();
  save(folder_ / "fehlt/Kreuz");
  MSG_Logout();
  const std::string log = readFile("TARVEX.LOG");
  msg_ResetState();
  EXPECT_NE(log.find("Kann Datei"), std::string::npos) << log;
  EXPECT_NE(log.find("Kreuz.sym"), std::string::npos) << log;
  EXPECT_NE(log.find(message(MSG_SYMBOL_SAVE_FAILED)), std::string::npos) << log;
  // The save service's box names the file and the cause; the symbol tool's
  // own message follows. No overwrite question.
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 2);
  const std::string cause = plat_LastMessageBoxText(1);
  EXPECT_NE(cause.find("Kreuz.sym"), std::string::npos) << cause;
  EXPECT_NE(cause.find("Verzeichnis nicht gefunden"), std::string::npos) << cause;
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(message(MSG_SYMBOL_SAVE_FAILED)), std::string::npos)
      << plat_LastMessageBoxText(0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "fehlt"));
}

}  // namespace
