// The key tables of the preference groups: every key a group writes reads
// back what was written, and the keys it only reads stay out of the file.
// Each written row gets a value of its own, unlike its built-in value and
// unlike the other rows' values, so that a row that reads into or writes
// from another row's member shows.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "prefs_fixture.h"

namespace {

using KeyName = std::pair<std::string, std::string>;  // section, key

// The groups that read and write through a key table.
constexpr int32_t kTableGroups[] = {
    CFG_GROUP_SYSTEM, CFG_GROUP_FILE,    CFG_GROUP_VIEWEDIT, CFG_GROUP_WINDOW,
    CFG_GROUP_RELATIVE, CFG_GROUP_HPGL,  CFG_GROUP_SESSION,  CFG_GROUP_UI,
    CFG_GROUP_UTILITY, CFG_GROUP_PALETTE, CFG_GROUP_UNITS, CFG_GROUP_ASCIITEXT,
    CFG_GROUP_FONTXLAT, CFG_GROUP_TEXTSEARCH,
};

// Keys whose value the group checks after reading, with a value it keeps.
const std::map<KeyName, std::string> kCheckedKeys = {
    {{"File", "Output Vector Format"}, "106"},
};

std::vector<CfgKeyRow> rowsOf(int32_t group) {
  std::vector<CfgKeyRow> rows(static_cast<size_t>(cfg_GetKeyRows(group, nullptr, 0)));
  int32_t count = cfg_GetKeyRows(group, rows.data(), static_cast<int32_t>(rows.size()));
  EXPECT_EQ(static_cast<size_t>(count), rows.size());
  return rows;
}

// A value of row n in the form the writer gives it, so that it reads back
// as it was put in.
std::string valueFor(int32_t kind, int n) {
  const std::string s = std::to_string(n);
  switch (kind) {
    case CFG_KEY_INT:
    case CFG_KEY_LONG:
      return std::to_string(1000 + n);
    case CFG_KEY_INT16:
      return std::to_string(100 + n);
    case CFG_KEY_UNIT_CODE:
      return std::to_string(10 + n);
    case CFG_KEY_FLOAT:
    case CFG_KEY_REAL:
      return std::to_string(n + 1) + ".25";
    case CFG_KEY_COLOUR:
      return std::to_string(n % 256) + "," + std::to_string((n * 7) % 256) + ",200";
    case CFG_KEY_RECT:
      return s + "," + std::to_string(n + 1) + "," + std::to_string(n + 2) + "," + std::to_string(n + 3);
    case CFG_KEY_POINT:
      return s + "," + std::to_string(n + 5);
    case CFG_KEY_MEASURE:
      return std::to_string(n + 1) + ".50000000 cm";
    case CFG_KEY_CUSTOM_UNIT:
      return "U" + s + " " + std::to_string(n + 1) + ".50000000 cm";
    case CFG_KEY_PEN:
      return "0.250000 cm " + std::to_string(n % 256) + "," + std::to_string(n / 256 + 1) + ",77";
    case CFG_KEY_CROP_SIZE:
      return "C" + s + ", cm, " + std::to_string(n + 1) + ".5000, 2.2500";
    case CFG_KEY_TEXT:
      return "t" + s;  // fits the shortest text field (three characters)
  }
  return {};
}

class KeyTables : public PrefsTest {
 protected:
  // Writes the group's live record to an empty file.
  void writeGroup(int32_t group) {
    setIni("");
    ASSERT_EQ(CFG_SetDefaults(group, nullptr, 1), 0) << "group " << group;
  }
};

TEST_F(KeyTables, EveryGroupHasRowsWithTextsAndKnownKinds) {
  for (int32_t group : kTableGroups) {
    std::vector<CfgKeyRow> rows = rowsOf(group);
    EXPECT_FALSE(rows.empty()) << "group " << group;
    for (const CfgKeyRow& r : rows) {
      EXPECT_NE(r.section[0], '\0') << "group " << group << " key " << r.key;
      EXPECT_NE(r.key[0], '\0') << "group " << group << " section " << r.section;
      EXPECT_GE(r.kind, CFG_KEY_INT);
      EXPECT_LE(r.kind, CFG_KEY_FLAG);
    }
  }
  EXPECT_EQ(cfg_GetKeyRows(3, nullptr, 0), 0);  // a group without keys
  // Only as many rows as there is room for are filled in.
  CfgKeyRow some[2] = {};
  some[1].kind = -7;
  EXPECT_EQ(cfg_GetKeyRows(CFG_GROUP_SESSION, some, 1), 2);
  EXPECT_STREQ(some[0].section, "Session");
  EXPECT_STREQ(some[0].key, "Merge to raster DPI");
  EXPECT_EQ(some[1].kind, -7);
}

TEST_F(KeyTables, EveryWrittenKeyReadsBackWhatWasWritten) {
  for (int32_t group : kTableGroups) {
    SCOPED_TRACE("group " + std::to_string(group));
    // One value per key written unconditionally, in the order of the rows.
    std::vector<KeyName> order;
    std::map<KeyName, std::string> values;
    std::vector<KeyName> readOnly;
    std::vector<KeyName> written;
    int n = 0;
    for (const CfgKeyRow& r : rowsOf(group)) {
      ++n;
      (r.written != 0 ? written : readOnly).push_back({r.section, r.key});
      if (r.written == 0 || r.conditional != 0) continue;
      KeyName name{r.section, r.key};
      if (values.count(name) != 0) continue;  // a key that fills two members
      auto checked = kCheckedKeys.find(name);
      values[name] = checked != kCheckedKeys.end() ? checked->second : valueFor(r.kind, n);
      order.push_back(name);
    }
    if (order.empty()) continue;

    // The built-in record as written.
    std::filesystem::remove(ini_);
    plat_ProfileFlush();
    ASSERT_NE(CFG_GetDefaults(group, 1), nullptr);
    writeGroup(group);
    std::map<KeyName, std::string> builtin;
    for (const KeyName& k : order) builtin[k] = value(k.first.c_str(), k.second.c_str());

    std::vector<std::string> sections;
    std::map<std::string, std::string> lines;
    for (const KeyName& k : order) {
      if (lines.count(k.first) == 0) sections.push_back(k.first);
      lines[k.first] += k.second + "=" + values[k] + "\r\n";
    }
    std::string text;
    for (const std::string& s : sections) text += "[" + s + "]\r\n" + lines[s];
    setIni(text);
    ASSERT_NE(CFG_GetDefaults(group, 1), nullptr);
    writeGroup(group);
    for (const KeyName& k : order) {
      EXPECT_NE(values[k], builtin[k]) << "[" << k.first << "] " << k.second;
      EXPECT_EQ(value(k.first.c_str(), k.second.c_str()), values[k]) << "[" << k.first << "] " << k.second;
    }
    // Keys only read stay out of the file.
    for (const KeyName& k : readOnly) {
      if (std::find(written.begin(), written.end(), k) != written.end()) continue;
      EXPECT_EQ(value(k.first.c_str(), k.second.c_str()), "<missing>") << "[" << k.first << "] " << k.second;
    }
  }
}

}  // namespace
