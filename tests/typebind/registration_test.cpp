// The registration tool's registry work: reading a type's state, the
// writer's moves between states (new registrations with their marks, the
// system's verb beside another program's, removing what the tool made and
// only that), the silent mode, and the program itself: its silent run and
// a second start that writes nothing.
#include <cstdlib>
#include <string>
#include <vector>

#include "program_lock.h"
#include "registration.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using namespace tarvex::typebind;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::UserFolder;

// Only the texts built from this folder are compared, such as the command "/opt/tarvex/tarvex".
constexpr const char* kFolder = "/opt/tarvex";

// Any failed read gives "<missing>", which keeps an absent key apart from a key whose default
// value is empty. Checks on a shell key expect "" when no default verb is set.
std::string query(const std::string& key) {
  char buf[512] = {};
  LONG size = sizeof buf;
  const LONG rc = RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buf, &size);
  return rc == ERROR_SUCCESS ? std::string(buf) : "<missing>";
}

// Tests presence only, for keys such as the CreatedByTarvex marks whose value does not matter.
bool exists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A failed ASSERT here leaves only this helper; the calling test is marked failed but runs on.
void set(const std::string& key, const std::string& value) {
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0), ERROR_SUCCESS) << key;
}

// A type another program registered: "open" (when asked) with its command.
void foreignType(const std::string& ext, const std::string& type, bool open) {
  set("." + ext, type);
  set(type, "Their type");
  // The print verb gives a type that belongs to another program yet has nothing that opens it, the
  // case where no default verb is needed.
  if (open) set(type + "\\shell\\open\\command", "C:\\Programs\\Viewer\\VIEWER.EXE \"%1\"");
  else set(type + "\\shell\\print\\command", "/usr/bin/lp \"%1\"");
}

class TypeRegistration : public tarvex::test::ProcessTest {
 protected:
  // dir_ must stay declared before user_, which takes its path on construction and is destroyed
  // first.
  TempDir dir_{"typebind"};
  UserFolder user_{dir_.path()};
};

// Only the first four letters count, in either case: "Automatic" matches through "Auto", "aut" is
// too short, and "xautoset" does not begin with them.
TEST_F(TypeRegistration, TheSilentModeIsChosenByFourLetters) {
  struct Row {
    const char* line;
    bool silent;
  };
  for (const Row& r : {Row{"autoset", true}, Row{"AUTO", true}, Row{"Automatic", true}, Row{"aut", false},
                       Row{"", false}, Row{"xautoset", false}})
    EXPECT_EQ(isSilentCommand(r.line), r.silent) << r.line;
  EXPECT_EQ(builtinTypes().size(), 49u);
}

// The type key is the description with its blanks turned into dots. Marks are set on both the
// extension key and the type key, and they are what lets the later removal take both away. The
// state is then read as "BMP" to show that the case of the extension does not matter.
TEST_F(TypeRegistration, ANewRegistrationCarriesItsMarksAndTheSystemsVerb) {
  EXPECT_EQ(readRegistrationState("bmp").state, kNotRegistered);
  EXPECT_TRUE(applyRegistration(kNotRegistered, kOpenedBySystem, false, "bmp", "BMP - MS Windows Bitmap", kFolder));
  EXPECT_EQ(query(".bmp"), "BMP.-.MS.Windows.Bitmap");
  EXPECT_EQ(query("BMP.-.MS.Windows.Bitmap"), "BMP - MS Windows Bitmap");
  EXPECT_TRUE(exists(".bmp\\CreatedByTarvex"));
  EXPECT_TRUE(exists("BMP.-.MS.Windows.Bitmap\\CreatedByTarvex"));
  const std::string verb = "BMP.-.MS.Windows.Bitmap\\shell\\TarvexOpen";
  EXPECT_EQ(query(verb + "\\command"), "\"/opt/tarvex/tarvex\"");
  EXPECT_EQ(query(verb + "\\ddeexec"), "[OpenDocWin(0,0,\"%1\",\"%1\",65535,0,0)]");
  EXPECT_EQ(query(verb + "\\ddeexec\\topic"), "Imaging");
  EXPECT_EQ(query("BMP.-.MS.Windows.Bitmap\\DefaultIcon"), "/opt/tarvex/libtarvex15.so,2");
  EXPECT_EQ(query("BMP.-.MS.Windows.Bitmap\\shell"), "") << "the only verb needs no default";
  const RowState row = readRegistrationState("BMP");
  EXPECT_EQ(row.state, kOpenedBySystem);
  EXPECT_TRUE(row.created);
  // Asked to let go, a registration the tool made goes whole.
  EXPECT_FALSE(applyRegistration(kOpenedBySystem, kNotRegistered, true, "bmp", "BMP - MS Windows Bitmap", kFolder));
  EXPECT_FALSE(exists(".bmp"));
  EXPECT_FALSE(exists("BMP.-.MS.Windows.Bitmap"));
}

// The result of applyRegistration is false here because the type already belonged to another
// program, whereas a registration the tool makes itself returns true.
TEST_F(TypeRegistration, AForeignTypeGetsTheVerbAndTheDefaultOnlyBesideOpen) {
  foreignType("pcx", "Viewer.Pcx", true);
  foreignType("ras", "Printer.Ras", false);
  RowState pcx = readRegistrationState("pcx");
  EXPECT_EQ(pcx.state, kRegistered);
  // The program name is the last part of the path in the open command, without its arguments.
  EXPECT_EQ(pcx.otherProgram, "VIEWER.EXE");
  EXPECT_FALSE(pcx.created);
  EXPECT_FALSE(applyRegistration(kRegistered, kOpenedBySystem, false, "pcx", "PCX", kFolder));
  EXPECT_EQ(query("Viewer.Pcx\\shell"), "TarvexOpen");
  EXPECT_EQ(readRegistrationState("pcx").state, kOpenedBySystem);
  applyRegistration(kRegistered, kOpenedBySystem, false, "ras", "Sun Microsystems - RAW", kFolder);
  // With only a print verb beside it, the system's verb already counts as opening the type, so the
  // default stays empty. For pcx, which has an open verb, the same request had to write TarvexOpen
  // as default.
  EXPECT_EQ(query("Printer.Ras\\shell"), "");
  EXPECT_EQ(query("Printer.Ras\\shell\\TarvexOpen\\ddeexec\\topic"), "Imaging");
  EXPECT_EQ(readRegistrationState("ras").state, kOpenedBySystem) << "the verb without open";
  // Back to 0: the verb and the default go, the other program's verbs stay.
  applyRegistration(kOpenedBySystem, kRegistered, false, "pcx", "PCX", kFolder);
  EXPECT_FALSE(exists("Viewer.Pcx\\shell\\TarvexOpen"));
  EXPECT_EQ(query("Viewer.Pcx\\shell"), "");
  EXPECT_EQ(query("Viewer.Pcx\\shell\\open\\command"), "C:\\Programs\\Viewer\\VIEWER.EXE \"%1\"");
  EXPECT_EQ(readRegistrationState("pcx").state, kRegistered);
  // Into the context menu and out of the default again.
  applyRegistration(kRegistered, kInContextMenu, false, "pcx", "PCX", kFolder);
  EXPECT_EQ(readRegistrationState("pcx").state, kInContextMenu);
  // Both states hold the verb; beside another program's open verb, the default is what separates
  // them.
  applyRegistration(kInContextMenu, kOpenedBySystem, false, "pcx", "PCX", kFolder);
  EXPECT_EQ(readRegistrationState("pcx").state, kOpenedBySystem);
  applyRegistration(kOpenedBySystem, kInContextMenu, false, "pcx", "PCX", kFolder);
  EXPECT_EQ(readRegistrationState("pcx").state, kInContextMenu);
}

// Both extensions use the type key TIFF, so removing one must not break the other.
TEST_F(TypeRegistration, ASharedTypeKeyStaysWhileAnotherExtensionNamesIt) {
  EXPECT_TRUE(applyRegistration(kNotRegistered, kInContextMenu, false, "tif", "TIFF", kFolder));
  EXPECT_TRUE(applyRegistration(kNotRegistered, kInContextMenu, false, "tiff", "TIFF", kFolder));
  removeRegistration("tif");
  EXPECT_FALSE(exists(".tif"));
  EXPECT_TRUE(exists("TIFF")) << ".tiff still names it";
  // The menu was requested, yet the state reads as opened by the system: TIFF has no other open
  // verb that could take precedence.
  EXPECT_EQ(readRegistrationState("tiff").state, kOpenedBySystem);
  removeRegistration("tiff");
  EXPECT_FALSE(exists("TIFF"));
}

// qmf is opened by the system even though another program registered it, while pcx gets only the
// menu entry and keeps its empty default.
TEST_F(TypeRegistration, AutoRegisteringAsksOwnTypesToOpenAndForeignOnesForTheMenu) {
  foreignType("qmf", "Other.Qmf", true);
  foreignType("pcx", "Viewer.Pcx", true);
  autoRegisterAll(kFolder);
  EXPECT_EQ(readRegistrationState("qmf").state, kOpenedBySystem);
  EXPECT_EQ(query("Other.Qmf\\shell"), "TarvexOpen");
  EXPECT_EQ(readRegistrationState("pcx").state, kInContextMenu);
  EXPECT_EQ(query("Viewer.Pcx\\shell"), "");
  int created = 0;
  for (const TypeRow& row : builtinTypes()) {
    const RowState r = readRegistrationState(row.extension);
    EXPECT_NE(r.state, kNotRegistered) << row.extension;
    created += r.created;
  }
  // 49 built-in types less qmf and pcx, which were registered beforehand and so carry no mark.
  EXPECT_EQ(created, 47);
  // A second run finds everything as it asks and changes nothing.
  char path[1024];
  ASSERT_EQ(plat_RegistryFile(path, sizeof path), 0);
  // Comparing the whole store file catches any changed value, not just a changed state.
  const std::string before = tarvex::test::readFile(path);
  autoRegisterAll(kFolder);
  EXPECT_EQ(tarvex::test::readFile(path), before);
}

// The program: a silent run registers in the store of its user's folder; a
// second start while another holds the tool's mutex writes nothing.
TEST_F(TypeRegistration, TheProgramRunsSilentlyAndOnlyOnce) {
  // Taken first and held to the end of the test, since the mutex below would also turn away a run
  // started by another test program.
  TypebindProgramLock turn;
  const std::string config = dir_.path();
  const char* old = getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Points this process at the folder the started program uses under the changed XDG_CONFIG_HOME,
  // so that query reads what that program wrote.
  UserFolder store(config + "/tarvex");
  {
    // The mutex is created without being owned, so its existence alone makes the started program
    // exit with 1. It has to be closed before the run that should succeed.
    HANDLE mutex = CreateMutex(nullptr, FALSE, "TarvexRegistryManagerModule");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(runTool({TYPEBIND_PROGRAM, "autoset"}).status, 1);
    CloseHandle(mutex);
  }
  char path[1024];
  ASSERT_EQ(plat_RegistryFile(path, sizeof path), 0);
  EXPECT_NE(access(path, F_OK), 0) << "the second start wrote nothing";
  EXPECT_EQ(runTool({TYPEBIND_PROGRAM, "AUTOSET"}).status, 0);
  std::string folder = TYPEBIND_PROGRAM;
  // The program registers the folder it lies in, so the expected command is built from its own
  // path: /a/b/typebind would give /a/b/tarvex.
  folder = folder.substr(0, folder.rfind('/'));
  EXPECT_EQ(query(".tif"), "TIFF");
  EXPECT_EQ(query("TIFF\\shell\\TarvexOpen\\command"), "\"" + folder + "/tarvex\"");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
