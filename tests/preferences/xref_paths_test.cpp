// Cross-reference paths: the lists of section "XRef Paths" read and written
// with group 1, and the search for a referenced file (where it is named,
// beside the base document, in its format's list, in the default list, in
// the CAD reference path).
#include "prefs_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class XRefPaths : public PrefsTest {
 protected:
  FilePrefs* files(int32_t reload = 1) { return prefsGroup<FilePrefs>(CFG_GROUP_FILE, reload); }

  std::string makeDir(const std::string& name) {
    const std::string d = dir_ + "/" + name;
    fs::create_directories(d);
    return d;
  }
  void touch(const std::string& path) { writeFile(path, "ref"); }

  static FileSpec spec(const std::string& directory, const std::string& name) {
    FileSpec s{};
    std::snprintf(s.directory, sizeof s.directory, "%s", directory.c_str());
    std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
  }

  // The entries of the list, newest first: {format, path}.
  std::vector<std::pair<int32_t, std::string>> entries() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (auto* e = static_cast<XRefEntry*>(files(0)->xrefPaths); e != nullptr; e = e->next)
      out.emplace_back(e->format, e->path);
    return out;
  }
};

// A reference drawing (internal format 102, API code 502) sought in turn
// where it is named, beside the base, in its list, in the default list.
TEST_F(XRefPaths, TheSearchTriesEachPlaceInTurn) {
  const std::string a = makeDir("a"), b = makeDir("b"), def = makeDir("default"), base = makeDir("base"),
                    cad = makeDir("cad"), elsewhere = makeDir("elsewhere");
  setIni("[XRef Paths]\n0=" + def + "\nFormat IDs=502\n502=" + a + ";;" + b + "\n");
  files();
  struct Case {
    std::string placedIn;  // where the file lies ("" nowhere)
    int32_t format;
    bool withBase;
    int32_t want;
  };
  const Case cases[] = {
      {b, 102, false, 0},     // second directory of the format's list (an empty one between)
      {def, 102, false, 0},   // only in the default list
      {def, 5, false, 0},     // the default list serves every format
      {base, 102, true, 0},   // beside the base document
      {base, 102, false, -1}, // ... which is not tried without one
      {b, 5, false, -1},      // another format's list is not tried
      {cad, 102, false, 0},   // the CAD reference path, for 102, 103 and 105
      {cad, 105, false, 0},
      {cad, 5, false, -1},
      {"", 102, true, -1},
  };
  std::snprintf(files(0)->cadReferencePath, sizeof files(0)->cadReferencePath, "%s", cad.c_str());
  const FileSpec baseSpec = spec(base, "master.dwg");
  for (const Case& c : cases) {
    for (const std::string& d : {a, b, def, base, cad}) fs::remove(d + "/ref.dwg");
    if (!c.placedIn.empty()) touch(c.placedIn + "/ref.dwg");
    FileSpec s = spec(elsewhere, "ref.dwg");
    const FileSpec before = s;
    EXPECT_EQ(CFG_LocateXRef(c.format, c.withBase ? &baseSpec : nullptr, &s), c.want)
        << c.placedIn << " " << c.format;
    if (c.want == 0) {
      EXPECT_TRUE(fs::equivalent(s.directory, c.placedIn)) << s.directory;
      EXPECT_STREQ(s.name, "ref.dwg");
    } else {
      EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "unchanged when not found";
    }
  }
  // Where the file is named, it is found there first.
  touch(elsewhere + "/ref.dwg");
  touch(a + "/ref.dwg");
  FileSpec s = spec(elsewhere, "ref.dwg");
  EXPECT_EQ(CFG_LocateXRef(102, &baseSpec, &s), 0);
  EXPECT_EQ(std::string(s.directory), elsewhere);
}

TEST_F(XRefPaths, ReadingTheSection) {
  setIni("[XRef Paths]\n0=/d0\nFormat IDs=502, 5,7,0\n502=/dxf\n5=\n0=/d0\n");
  files();
  // Key "0" first (also when listed again), then the listed keys in front;
  // the empty path of code 5 and the missing key 7 add nothing.
  const std::vector<std::pair<int32_t, std::string>> want = {{-1, "/d0"}, {102, "/dxf"}, {-1, "/d0"}};
  EXPECT_EQ(entries(), want);
  char path[CFG_XREF_PATH_SIZE];
  EXPECT_EQ(CFG_GetXRefPath(102, path), 0);
  EXPECT_STREQ(path, "/dxf");
  EXPECT_EQ(CFG_GetXRefPath(5, path), -1);
  EXPECT_STREQ(path, "");
}

TEST_F(XRefPaths, EachFormatIsWrittenOnceAndAReloadReplacesTheList) {
  setIni("[XRef Paths]\n0=/default\n");
  files();
  ASSERT_EQ(CFG_SetXRefPath(102, "/dxf1;/dxf2"), 0);
  ASSERT_EQ(CFG_WriteFilePrefs(nullptr, 1), 0);
  // The default list from key "0" is written under -1 and listed.
  EXPECT_EQ(value("XRef Paths", "Format IDs"), "502,-1");
  EXPECT_EQ(value("XRef Paths", "-1"), "/default");
  EXPECT_EQ(value("XRef Paths", "502"), "/dxf1;/dxf2");
  for (int round = 0; round < 3; ++round) {
    files();  // reload: the list is replaced, not added to
    ASSERT_EQ(CFG_SetXRefPath(-1, "/newdefault"), 0);
    ASSERT_EQ(CFG_WriteFilePrefs(nullptr, 1), 0);
  }
  const auto got = entries();
  size_t dxf = 0;
  for (const auto& [format, path] : got) dxf += format == 102 ? 1u : 0u;
  EXPECT_EQ(dxf, 1u);
  EXPECT_EQ(got.size(), 3u);  // "0", "502", "-1"
  EXPECT_EQ(value("XRef Paths", "Format IDs"), "-1,502");
  // Key "-1" is read in front of key "0": the lookup answers the new list.
  files();
  char path[CFG_XREF_PATH_SIZE];
  ASSERT_EQ(CFG_GetXRefPath(-1, path), 0);
  EXPECT_STREQ(path, "/newdefault");
  TARVEX_REQUIRE_TOOL("crudini");
  EXPECT_EQ(run({"crudini", "--get", ini_, "XRef Paths", "Format IDs"}), "-1,502");
  EXPECT_EQ(run({"crudini", "--get", ini_, "XRef Paths", "502"}), "/dxf1;/dxf2");
}

TEST_F(XRefPaths, SettingPaths) {
  setIni("[XRef Paths]\n");
  files();
  const size_t before = entries().size();
  EXPECT_EQ(CFG_SetXRefPath(5, ""), -1);  // no entry, nothing to set
  EXPECT_EQ(entries().size(), before);
  EXPECT_EQ(CFG_SetXRefPath(5, "/tiffs"), 0);
  EXPECT_EQ(CFG_SetXRefPath(5, ""), 0);  // empties the entry
  char path[CFG_XREF_PATH_SIZE] = "junk";
  EXPECT_EQ(CFG_GetXRefPath(5, path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(CFG_SetXRefPath(5, "/tiffs"), 0);
  // A path longer than the entry is cut to 1024 characters.
  const std::string longPath(2000, 'p');
  ASSERT_EQ(CFG_SetXRefPath(7, longPath.c_str()), 0);
  ASSERT_EQ(CFG_GetXRefPath(7, path), 0);
  EXPECT_EQ(std::string(path).size(), 1024u);
  // A format without an API code has no key of its own: it does not take
  // the default list's key.
  ASSERT_EQ(CFG_SetXRefPath(-1, "/default"), 0);
  ASSERT_EQ(CFG_SetXRefPath(112, "/nocode"), 0);
  ASSERT_EQ(CFG_WriteFilePrefs(nullptr, 1), 0);
  EXPECT_EQ(value("XRef Paths", "-1"), "/default");
  const std::string ids = value("XRef Paths", "Format IDs");
  EXPECT_NE(ids.find('5'), std::string::npos) << ids;
  // A directory too long for a file name's fields is passed over.
  FileSpec s = spec("/nowhere", "x.dwg");
  ASSERT_EQ(CFG_SetXRefPath(102, (std::string(600, 'd') + ";" + dir_).c_str()), 0);
  touch(dir_ + "/x.dwg");
  EXPECT_EQ(CFG_LocateXRef(102, nullptr, &s), 0);
  EXPECT_EQ(std::string(s.directory), dir_);
}

// Paths set before group 1 was ever read survive its first read
// (AddressSanitizer: no entry is lost).
TEST_F(XRefPaths, PathsSetBeforeTheFirstReadOfTheFileGroupStay) {
  setIni("[XRef Paths]\nFormat IDs=5\n5=/tiffs\n");
  ASSERT_EQ(CFG_SetXRefPath(7, "/early"), 0);
  char path[CFG_XREF_PATH_SIZE];
  ASSERT_EQ(CFG_GetXRefPath(7, path), 0);
  EXPECT_STREQ(path, "/early");
  ASSERT_EQ(CFG_GetXRefPath(5, path), 0);
  EXPECT_STREQ(path, "/tiffs");
}

}  // namespace

namespace {

// The two lookups the search is made of: the newest entry of a format, and
// the directories of one path list in order.
TEST_F(XRefPaths, EntryLookupAndPathListSearch) {
  const std::string a = makeDir("la"), b = makeDir("lb"), c = makeDir("lc");
  touch(b + "/ref.dxf");
  touch(c + "/ref.dxf");
  struct Case {
    std::string list;
    std::string foundIn;  // "" not found
  } cases[] = {
      {a + ";" + b + ";" + c, b},      // the first directory that holds it
      {" " + c + " ;" + b, c},         // blanks around a directory ignored
      {";;" + b, b},                   // empty directories skipped
      {a, ""},
      {"", ""},
      {dir_ + "/missing;" + a, ""},
  };
  for (const Case& k : cases) {
    FileSpec s = spec(a, "ref.dxf");
    const FileSpec before = s;
    EXPECT_EQ(CFG_SearchXRefPath(k.list.c_str(), &s), k.foundIn.empty() ? -1 : 0) << k.list;
    if (k.foundIn.empty()) EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << k.list;
    else EXPECT_TRUE(fs::equivalent(s.directory, k.foundIn)) << k.list;
  }
  FileSpec s = spec(a, "ref.dxf");
  EXPECT_EQ(CFG_SearchXRefPath(nullptr, &s), -1);
  EXPECT_EQ(CFG_SearchXRefPath(b.c_str(), nullptr), -1);

  setIni("[XRef Paths]\n0=/d0\nFormat IDs=502\n502=/dxf\n");
  files();
  ASSERT_NE(CFG_FindXRefEntry(102), nullptr);
  EXPECT_STREQ(CFG_FindXRefEntry(102)->path, "/dxf");
  EXPECT_EQ(CFG_FindXRefEntry(103), nullptr);
  XRefEntry* newer = CFG_AddXRefEntry(102, "/newer");
  EXPECT_EQ(CFG_FindXRefEntry(102), newer);  // the newest entry of the format
}

}  // namespace
