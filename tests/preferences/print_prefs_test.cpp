// Print preferences (group 4) with the printer list and the banner, fax
// preferences (group 9) and the band pass count: files written by Python's
// configparser and crudini are read as written, the printer list follows the
// Windows initialisation file and "PlotDevices", and what is written is read
// back by crudini with the same values.
#include "prefs_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The write is bounded by size and ends in a terminator, so a text longer than its record field is
// cut instead of running into the next field.
void copyText(char* dest, size_t size, const char* text) { std::snprintf(dest, size, "%s", text); }

// The fields of a list entry held by value. The defaulted comparison lets a test compare a whole
// vector at once, which checks the number and order of the entries as well as their contents.
struct Seen {
  std::string name, driver, port;
  int32_t kind;
  bool operator==(const Seen&) const = default;
};

class PrintPrefsTest : public PrefsTest {
 protected:
  // Reload defaults to 1 here, so a plain print() after a file change reads the file again. Tests
  // pass 0 when they want the record as it stands in memory.
  PrintPrefs* print(int32_t reload = 1) { return prefsGroup<PrintPrefs>(CFG_GROUP_PRINT, reload); }
  FaxPrefs* fax(int32_t reload = 1) { return prefsGroup<FaxPrefs>(CFG_GROUP_FAX, reload); }

  // The Windows initialisation file of the fixture's Windows directory.
  void setWinIni(const std::string& text) {
    writeFile(dir_ + "/WIN.INI", text);
    // The file was replaced without going through the profile calls, so the flush has to come
    // after the write and before the next read.
    plat_ProfileFlush();
  }

  // Writes an INI file through Python's configparser: sections of
  // "key=value" pairs, names kept as given.
  void configparserWrite(const std::string& file,
                         const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
                             sections) {
    // Interpolation is off so that a percent sign in a value stays literal, and optionxform=str
    // stops configparser from lower-casing the key names. Printer names are keys in [Devices] and
    // [PlotDevices], so their case matters to the expected list.
    std::string py =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n";
    for (const auto& [name, keys] : sections) {
      // The empty assignment creates the section, which lets the indexed assignments below work
      // and keeps a section without keys in the file.
      py += "c['" + name + "']={}\n";
      // Names and values go between single quotes in the script as they are, so test data must not
      // contain a single quote, a backslash or a line break.
      for (const auto& [k, v] : keys) py += "c['" + name + "']['" + k + "']='" + v + "'\n";
    }
    py += "with open(sys.argv[1],'w') as f: c.write(f, space_around_delimiters=False)\n";
    // A failed ASSERT leaves this helper but not the test that called it; the flush below is then
    // skipped and the test goes on.
    ASSERT_NE(run({tarvex::test::kPython, "-c", py, file}), "<failed>");
    plat_ProfileFlush();
  }

  static std::vector<Seen> list(const PrintPrefs* p) {
    std::vector<Seen> out;
    // The walk ends at a null pointer or at an entry of kind 0. The empty entry that stands for
    // "no printers" has kind 0, so such a list gives an empty vector.
    for (const PrinterEntry* e = p->printers; e != nullptr && e->kind != 0; e = e->next)
      out.push_back({e->name, e->driver, e->port, e->kind});
    return out;
  }
};


TEST_F(PrintPrefsTest, BuiltInRecordsWithoutAFile) {
  PrintPrefs* p = print(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->scaleType, 1);
  EXPECT_EQ(p->mode, 1);
  EXPECT_EQ(p->center, 1);
  EXPECT_EQ(p->bilevel, 1);
  EXPECT_EQ(p->ditherValue, 50);
  EXPECT_STREQ(p->bannerFont, "Times New Roman");
  const Measurement h = p->bannerFontHeight;
  EXPECT_EQ(h.unit, 6u);
  EXPECT_DOUBLE_EQ(h.value, 10.0);
  EXPECT_DOUBLE_EQ(p->scaleCorrection, 1.0);
  // No printers: the list and the current printer are the empty entry.
  ASSERT_NE(p->printers, nullptr);
  EXPECT_EQ(p->printers, p->current);
  EXPECT_EQ(p->printers->kind, 0);
  FaxPrefs* f = fax(0);
  EXPECT_EQ(f->faxResMode, 1);
  EXPECT_EQ(f->scaleType, 1);
}

TEST_F(PrintPrefsTest, PrinterListFromTheWindowsFileAndThePlotDevices) {
  // The default device names the second port of "Laser". A choice by name alone would stop at the
  // LPT1: entry, so this value makes the test tell the two apart.
  configparserWrite(dir_ + "/WIN.INI",
                    {{"Windows", {{"device", "Laser,LASERDRV,LPT2:"}, {"NullPort", "None"}}},
                     {"Devices",
                      {{"Laser", "LASERDRV,LPT1:,LPT2:"},      // two ports: two entries
                       {"Fax Modem", "FAXDRV,None"},           // only the null port: no entry
                       {"Plotter 7", "PLOTDRV,COM1:,None"}}}});  // the null port is skipped
  // "Big Plotter" refers to "Plotter" while the Windows name is "Plotter 7", so the match does not
  // need the whole name. The renamed entry keeps its driver, port and place; no second entry is
  // added for it.
  configparserWrite(ini_, {{"Print", {{"Printer", "*"}, {"Mode", "3"}}},
                           {"PlotDevices",
                            {{"Big Plotter", "Plotter,Windows"},  // renames a Windows printer
                             {"Server A", "ServerA Settings,TARVEX"},
                             {"Archive", "ARCH,FileNet"}}},
                           {"ServerA Settings", {{"Exec", "/usr/bin/plotjob"}, {"Scalelist", "1:1,1:2"},
                                                 {"Timestamp", "Y"}, {"Format", "3"}}}});
  PrintPrefs* p = print();
  EXPECT_EQ(p->mode, 3);
  // Windows printers come first, in the order of [Devices] with one entry per port, and the
  // remaining plot devices follow in the order of their keys. For a plot server the driver field
  // holds the name of its settings section, for a FileNet device the first part of its value.
  const std::vector<Seen> want = {
      {"Laser", "LASERDRV", "LPT1:", CFG_PRINTER_WINDOWS},
      {"Laser", "LASERDRV", "LPT2:", CFG_PRINTER_WINDOWS},
      {"Big Plotter", "PLOTDRV", "COM1:", CFG_PRINTER_WINDOWS},
      {"Server A", "ServerA Settings", "", CFG_PRINTER_PLOT},
      {"Archive", "ARCH", "", CFG_PRINTER_FILENET},
  };
  EXPECT_EQ(list(p), want);
  // "*" took the Windows default printer: name and port both match.
  ASSERT_NE(p->current, nullptr);
  EXPECT_STREQ(p->current->name, "Laser");
  EXPECT_STREQ(p->current->port, "LPT2:");
  // Three steps from the head lead to index 3 of the expected list: two Laser entries, the
  // plotter, then "Server A".
  const PrinterEntry* server = p->printers->next->next->next;
  EXPECT_STREQ(server->exec, "/usr/bin/plotjob");
  EXPECT_STREQ(server->scaleList, "1:1,1:2");
  // "Scale" and "Banner" are absent from the settings section, and the text "none" stands for that
  // rather than an empty string.
  EXPECT_STREQ(server->scale, "none");
  EXPECT_STREQ(server->banner, "none");
  EXPECT_EQ(server->timestamp, 1);
  EXPECT_EQ(server->format, 3);
}

TEST_F(PrintPrefsTest, APlotServerDeviceWithoutExecEmptiesTheList) {
  configparserWrite(dir_ + "/WIN.INI", {{"Devices", {{"Laser", "LASERDRV,LPT1:"}}}});
  configparserWrite(ini_, {{"Print", {{"Printer", "Laser,LASERDRV,LPT1:"}, {"Center", "0"}}},
                           {"PlotDevices", {{"Server B", "NoSuchSection,TARVEX"}}}});
  PrintPrefs* p = print();
  // The section "NoSuchSection" does not exist, so "Server B" has no Exec. That one entry empties
  // the list, the valid Laser entry included, although the "Printer" key names it.
  EXPECT_TRUE(list(p).empty());
  EXPECT_EQ(p->current, p->printers);
  EXPECT_EQ(p->center, 0);  // the keys read before the list keep their values
  // Written without a current printer: "*".
  ASSERT_EQ(CFG_WritePrintPrefs(p, 1), 0);
  EXPECT_EQ(value("Print", "Printer"), "*");
}

TEST_F(PrintPrefsTest, ThePrinterKeyChoosesTheCurrentPrinterAndIsWrittenBack) {
  configparserWrite(dir_ + "/WIN.INI", {{"Devices", {{"Laser", "LASERDRV,LPT1:"}, {"Ink", "INKDRV,USB1:"}}}});
  configparserWrite(ini_, {{"Print", {{"Printer", "Ink,INKDRV,USB1:"}}}});
  PrintPrefs* p = print();
  ASSERT_EQ(list(p).size(), 2u);
  EXPECT_STREQ(p->current->name, "Ink");
  // The current printer is a pointer into the list, so a choice is made by pointing it at another
  // entry. The writer then builds the key from that entry's name, driver and port.
  p->current = p->printers;  // the user chooses the laser
  ASSERT_EQ(CFG_WritePrintPrefs(p, 1), 0);
  TARVEX_REQUIRE_TOOL("crudini");
  EXPECT_EQ(run({"crudini", "--get", ini_, "Print", "Printer"}), "Laser,LASERDRV,LPT1:");
  EXPECT_STREQ(print()->current->name, "Laser");
}

TEST_F(PrintPrefsTest, GroupsWrittenAreReadByCrudiniAndFilesCrudiniWritesReadAsWritten) {
  TARVEX_REQUIRE_TOOL("crudini");
  // "Banner Info 2" is left out on purpose, so the keys 1 and 3 show what happens to a gap between
  // texts.
  static constexpr IniValue kKeys[] = {
      {"Print", "Scale Type", "2"},         {"Print", "Mode", "4"},
      {"Print", "Center", "0"},             {"Print", "Banner", "1"},
      {"Print", "Dither", "1"},             {"Print", "Merge", "1"},
      {"Print", "Bilevel", "0"},            {"Print", "Dither Value", "70"},
      {"Print", "Old Print Ver", "1"},      {"Print", "Server Dir", "/srv/print"},
      {"Print", "Banner font", "Arial"},    {"Print", "Banner font height", "12.5 6"},
      {"Print", "Scale Correction", "0.98"}, {"Print", "Aspect Correction", "1.02"},
      {"Print", "Banner Info 1", "Project X"}, {"Print", "Banner Info 3", "Sheet 3"},
      {"Fax", "Server Dir", "/srv/fax"},    {"Fax", "Phone", "+49 30 123"},
      {"Fax", "Exec", "sendfax"},           {"Fax", "Faxresmode", "2"},
      {"Fax", "Scale Type", "3"},           {"Fax", "Mode", "2"},
      {"Fax", "Center", "0"},
  };
  crudiniSet(kKeys);
  plat_ProfileFlush();
  PrintPrefs* p = print();
  EXPECT_EQ(p->scaleType, 2);
  EXPECT_EQ(p->mode, 4);
  EXPECT_EQ(p->center, 0);
  EXPECT_EQ(p->banner, 1);
  EXPECT_EQ(p->dither, 1);
  EXPECT_EQ(p->merge, 1);
  EXPECT_EQ(p->bilevel, 0);
  EXPECT_EQ(p->ditherValue, 70);
  EXPECT_EQ(p->oldPrintVer, 1);
  EXPECT_STREQ(p->serverDir, "/srv/print");
  EXPECT_STREQ(p->bannerFont, "Arial");
  const Measurement h = p->bannerFontHeight;
  EXPECT_DOUBLE_EQ(h.value, 12.5);
  EXPECT_DOUBLE_EQ(p->scaleCorrection, 0.98);
  EXPECT_DOUBLE_EQ(p->aspectCorrection, 1.02);
  ASSERT_NE(p->bannerInfo[0], nullptr);
  EXPECT_STREQ(p->bannerInfo[0], "Project X");
  // Text n belongs to slot n-1 whether or not the texts before it exist: key 3 fills slot 2 and
  // the gap stays null.
  EXPECT_EQ(p->bannerInfo[1], nullptr);
  EXPECT_STREQ(p->bannerInfo[2], "Sheet 3");
  FaxPrefs* f = fax();
  EXPECT_STREQ(f->serverDir, "/srv/fax");
  EXPECT_STREQ(f->phone, "+49 30 123");
  EXPECT_STREQ(f->exec, "sendfax");
  EXPECT_EQ(f->faxResMode, 2);
  EXPECT_EQ(f->scaleType, 3);

  // Changed and written: crudini reads the new values.
  p->mode = 5;
  copyText(p->serverDir, sizeof p->serverDir, "/srv/other");
  f->center = 1;
  copyText(f->phone, sizeof f->phone, "555");
  copyText(f->exec, sizeof f->exec, "changed");  // read only: never written
  ASSERT_EQ(CFG_WritePrintPrefs(p, 1), 0);
  ASSERT_EQ(CFG_WriteFaxPrefs(f, 1), 0);
  // The list mixes changed values with ones left alone, such as "Dither Value" and "Faxresmode",
  // so a writer that loses an untouched key fails too.
  const std::pair<const char*, const char*> want[] = {
      {"Print|Mode", "5"},          {"Print|Server Dir", "/srv/other"}, {"Print|Banner Info 1", "Project X"},
      {"Print|Banner Info 3", "Sheet 3"}, {"Print|Dither Value", "70"},  {"Fax|Center", "1"},
      {"Fax|Phone", "555"},         {"Fax|Exec", "sendfax"},            {"Fax|Faxresmode", "2"},
  };
  for (const auto& [name, v] : want) {
    const std::string n = name;
    // A bar separates section and key because both may contain spaces: "Print|Banner Info 1"
    // splits at position 5 into "Print" and "Banner Info 1".
    const size_t bar = n.find('|');
    EXPECT_EQ(run({"crudini", "--get", ini_, n.substr(0, bar), n.substr(bar + 1)}), v) << n;
  }
}

TEST_F(PrintPrefsTest, BannerTextsAbsentOrEmptyKeepTheirValues) {
  setIni("[Print]\nBanner Info 1=first\nBanner Info 2=second\n");
  PrintPrefs* p = print();
  ASSERT_NE(p->bannerInfo[1], nullptr);
  // The second text is loaded by the first read and is empty in this file. A reload does not clear
  // the record first, so the earlier text can survive it.
  setIni("[Print]\nBanner Info 1=one\nBanner Info 2=\nBanner Info 3=three\n");
  p = print();
  EXPECT_STREQ(p->bannerInfo[0], "one");
  EXPECT_STREQ(p->bannerInfo[1], "second");  // empty: kept
  EXPECT_STREQ(p->bannerInfo[2], "three");
  // A text too long for its 256 characters is cut.
  setIni("[Print]\nBanner Info 4=" + std::string(290, 'x') + "\n");
  p = print();
  // 255 characters and the terminator fill the 256, so 35 of the 290 are lost.
  EXPECT_EQ(std::string(p->bannerInfo[3]).size(), 255u);
  // Deleted texts delete their keys.
  CFG_DeleteBannerInfo();
  EXPECT_EQ(p->bannerInfo[0], nullptr);
  ASSERT_EQ(CFG_WritePrintPrefs(p, 1), 0);
  // The file holds just "Banner Info 4" before this write. A missing first key therefore shows
  // that the text "one", kept in memory until the deletion, was not written back.
  EXPECT_EQ(value("Print", "Banner Info 1"), "<missing>");
  EXPECT_EQ(value("Print", "Banner Info 3"), "<missing>");
}

TEST_F(PrintPrefsTest, ARecordCopyGivenToTheWriterKeepsTheLibrarysTexts) {
  setIni("[Print]\nBanner Info 1=kept\n");
  // Copying the record copies the banner pointers, not their texts, so the first slot of the copy
  // points at the library's own text until it is replaced below.
  PrintPrefs copy = *print();
  char mine[256] = "from the caller";
  copy.bannerInfo[0] = mine;
  // Two slots share one buffer on the caller's stack. A library that took over the pointers would
  // hold the same foreign memory twice.
  copy.bannerInfo[1] = mine;
  copy.mode = 7;
  ASSERT_EQ(CFG_WritePrintPrefs(&copy, 1), 0);
  // Without a reload this is the record as the writer left it in memory, so the checks do not
  // depend on a new read of the file.
  PrintPrefs* live = print(0);
  EXPECT_EQ(live->mode, 7);
  // The library holds copies: the caller's buffer is never freed or kept.
  EXPECT_NE(live->bannerInfo[0], mine);
  EXPECT_NE(live->bannerInfo[1], mine);
  EXPECT_STREQ(live->bannerInfo[0], "from the caller");
  EXPECT_EQ(value("Print", "Banner Info 2"), "from the caller");
}

TEST_F(PrintPrefsTest, PlotDeviceSettingsAreWrittenByTheirRules) {
  struct Case {
    const char* settings;
    const char* scale;
    const char* banner;
    const char* stamp;
  };
  const Case cases[] = {
      {"Exec=job\nScalelist=1:1,1:2\nScale=1:2\nBanner=big\nTimestamp=N\n", "1:2", "big", "N"},
      // No scale list: "Scale" not written; banner "none" not written;
      // "Timestamp" neither Y nor N stays untouched.
      {"Exec=job\nScale=1:4\nTimestamp=maybe\n", "1:4", "<missing>", "maybe"},
  };
  for (const Case& c : cases) {
    // The current printer is named by "Srv" alone here, and this is enough to select the plot
    // server entry.
    setIni(std::string("[Print]\nPrinter=Srv\n[PlotDevices]\nSrv=SrvSet,TARVEX\n[SrvSet]\n") + c.settings);
    PrintPrefs* p = print();
    ASSERT_EQ(p->current->kind, CFG_PRINTER_PLOT) << c.settings;
    if (std::string(c.stamp) == "maybe") {
      // The value -1 is the third state of the field, beside the 1 read for Y. It tells the writer
      // to leave the key as it is.
      EXPECT_EQ(p->current->timestamp, -1);
    }
    ASSERT_EQ(CFG_WritePrintPrefs(p, 1), 0);
    EXPECT_EQ(value("SrvSet", "Scale"), c.scale) << c.settings;
    EXPECT_EQ(value("SrvSet", "Banner"), c.banner) << c.settings;
    EXPECT_EQ(value("SrvSet", "Timestamp"), c.stamp) << c.settings;
    // Name, driver and port are joined by commas. The driver field is the settings section and the
    // port is empty, which explains the comma at the end.
    EXPECT_EQ(value("Print", "Printer"), "Srv,SrvSet,") << c.settings;
  }
}

TEST_F(PrintPrefsTest, OverlongNamesAreCutToTheirFields) {
  const std::string longName(400, 'N');
  const std::string longPort(400, 'P');
  setWinIni("[Devices]\n" + longName + "=DRV," + longPort + "\n");
  // The settings section's name fills the driver field exactly; its values
  // are longer than their fields.
  setIni("[Print]\nPrinter=x\n[PlotDevices]\nS=" + std::string(255, 'S') + ",TARVEX\n[" + std::string(255, 'S') +
         "]\nExec=" + std::string(200, 'e') + "\nScalelist=" + std::string(500, 'l') + "\n");
  PrintPrefs* p = print();
  std::vector<Seen> got = list(p);
  // Two entries prove that the 255-character section was found. Had its name lost a character on
  // the way, there would be no Exec and the list would be empty, as for a plot server without one.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LE(got[0].name.size(), 255u);
  EXPECT_LE(got[0].port.size(), 255u);
  for (const PrinterEntry* e = p->printers; e != nullptr && e->kind != 0; e = e->next) {
    // strnlen returns the field size when no terminator is found, so a smaller result proves that
    // the text ends inside its field.
    EXPECT_LT(strnlen(e->exec, sizeof e->exec), sizeof e->exec);
    EXPECT_LT(strnlen(e->scaleList, sizeof e->scaleList), sizeof e->scaleList);
  }
}

TEST_F(PrintPrefsTest, BandPassCountOfTheCurrentPrinter) {
  setIni("[Print]\nPrinter=Laser,LASERDRV,LPT1:\n");
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);  // no key
  // Success is a nonzero result here, the reverse of CFG_WritePrintPrefs, which returns 0.
  EXPECT_NE(CFG_PRINT_SetBandPassCount(2), 0);
  // The key name contains the whole "Printer" value and ends in a space. A change of name, driver
  // or port thus leads to another key.
  EXPECT_EQ(value("Print", "Band Pass Count on Laser,LASERDRV,LPT1: "), "2");
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 2);
  // Another printer has its own count.
  ASSERT_EQ(WritePrivateProfileString("Print", "Printer", "Ink,INKDRV,USB1:", ini_.c_str()), TRUE);
  plat_ProfileFlush();
  // There is no key for the Ink printer yet, so the default of 1 is returned and not the 2 stored
  // for the laser.
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);
}

TEST_F(PrintPrefsTest, BandPassCountNotWrittenIsReported) {
  setIni("[Print]\r\nPrinter=Laser,LASERDRV,LPT1:\r\n");
  // The whole text is kept, so a partly written or rearranged file is noticed as well as a changed
  // value.
  const std::string before = ini();
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(CFG_PRINT_SetBandPassCount(3), 0);
  // Writing has to work again before the test ends; 0 switches the forced failure off.
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(ini(), before);
  // After the flush the count must come from the file, which shows that the rejected 3 was not
  // left behind in a cache.
  plat_ProfileFlush();
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);
}

}  // namespace
