/* cmdbench's six scripted tests. Each runs inside one menu command on one
 * conversation, stops at the first command that is not done and ends with
 * its verdict line; temporary copies are removed however it ends. */
#include "testcases.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "commands.h"

namespace cmdbench {

namespace {

// Runs scripted tests by chaining command functions over one DDE conversation. File names and
// settings come from the initialisation file through profile, tempCopy puts the files in the
// temporary folder, and the commands then work on those copies. Window and layer ids come back
// through out parameters and feed the commands that follow. Most steps are joined through a flag
// named ok, so a failure skips the remaining commands while the clean-up before the verdict still
// runs. Temporary names and unique titles both draw on bench.counter, and progress lines collect
// in bench.log.
constexpr const char* kSuccessful = "..........SUCCESSFUL";
constexpr const char* kFailed = "..........FAILED";
// Also sizes mergeTest's layers array, which is indexed by key number from 1 to 8.
constexpr int kKeys = 8;
// The limit displayTest hands to layerIds.
constexpr int kMaxLayers = 20;

void logLine(Bench& b, std::string line) { b.log.push_back(std::move(line)); }

// Passes ok through, so that a test can log its last line and return in one statement.
bool verdict(Bench& b, bool ok) {
  logLine(b, ok ? kSuccessful : kFailed);
  return ok;
}

// Reads one text value of at most size characters; a longer one is cut. A missing key and an empty
// one both give an empty string, so callers cannot tell them apart.
std::string profile(const Bench& b, const char* section, const char* key, DWORD size) {
  std::vector<char> text(size + 1, '\0');
  GetPrivateProfileString(section, key, "", text.data(), size + 1, b.iniFile.c_str());
  // The conversion stops at the first zero byte, which drops the unused rest of the buffer.
  return text.data();
}

// The eight "File%d" keys of a section, empty ones kept in their places.
std::vector<std::string> fileKeys(const Bench& b, const char* section) {
  // "File3" lands at index 2. The position matters: saveTest lengthens its wait by it and
  // mergeTest files layer ids under it.
  std::vector<std::string> files;
  for (int k = 1; k <= kKeys; ++k) {
    char key[16];
    snprintf(key, sizeof key, "File%d", k);
    files.push_back(profile(b, section, key, 255));
  }
  return files;
}

// Fills six places from the right, leaving zeros in front: 37 gives remainder 1, then 1 again, so
// "000011". Values from 36 to the sixth power (2176782336) upward lose their top digit, and the
// texts repeat.
std::string base36(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(6, '0');
  for (int i = 5; i >= 0 && value != 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value % 36];
    value /= 36;
  }
  return text;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The temporary copies of one test: removed together.
struct Copies {
  std::vector<std::string> names;
  // The name is recorded even when the copy could not be made, so removeAll may try names that do
  // not exist; DeleteFile then just fails and its result is ignored.
  std::string add(const Bench& b, const std::string& file) {
    names.push_back(tempCopy(b, file));
    return names.back();
  }
  void removeAll() {
    for (const std::string& n : names) DeleteFile(n.c_str());
    names.clear();
  }
};

}  // namespace

std::string tempFolder(const Bench& bench) {
  // A configured folder longer than 49 characters is cut by profile.
  std::string folder = profile(bench, "System", "TmpDir", 49);
  if (folder.empty()) {
    char path[MAX_PATH] = {};
    GetTempPath(sizeof path, path);
    folder = path;
  }
  // The empty test comes first because back() must not be called on an empty string.
  if (folder.empty() || !isSeparator(folder.back())) folder += '/';
  return folder;
}

std::string tempName(Bench& bench) {
  const std::string folder = tempFolder(bench);
  // Made exclusively, so that no other program can take the name between
  // the choice and the use; a name already taken is passed over.
  for (int tries = 0; tries < 100000; ++tries) {
    // The counter moves on with every try, so a name that was taken is not tried again on the next
    // call.
    const std::string name = folder + "UT" + base36(++bench.counter) + ".TMP";
    // CREATE_NEW fails when the file exists. On success an empty file stays behind to hold the
    // name, and the caller has to delete it.
    HANDLE file = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return name;
    }
    // Any other error, such as a missing folder, would most likely repeat for every name, so the
    // search ends at once instead of running through all the tries.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

// Takes a number from the same sequence as tempName, so a title and a file name made one after the
// other carry different digits.
std::string uniqueTitle(Bench& bench, const char* label) { return std::string(label) + base36(++bench.counter); }

std::string tempCopy(const Bench& bench, const std::string& file) {
  // Ends up one past the last separator: for "C:\a\b.clf" the last one is at index 4, cut is 5 and
  // the copy is named "b.clf". Without a separator it stays 0 and the whole name is used.
  size_t cut = 0;
  for (size_t i = 0; i < file.size(); ++i)
    if (isSeparator(file[i]) || file[i] == ':') cut = i + 1;
  const std::string name = tempFolder(bench) + file.substr(cut);
  FILE* in = fopen(file.c_str(), "rb");
  // The caller gets no error here; a missing source shows up when a command tries to open the
  // returned name.
  if (in == nullptr) return name;
  FILE* out = fopen(name.c_str(), "wb");
  if (out != nullptr) {
    char block[16000];
    size_t got = 0;
    bool ok = true;
    while (ok && (got = fread(block, 1, sizeof block, in)) > 0) ok = fwrite(block, 1, got, out) == got;
    // Closing writes out what is still buffered, so a full disk may be reported only here. The
    // file also has to be closed before it is deleted below.
    if (fclose(out) != 0) ok = false;
    // A partial copy is removed, so that a test fails on opening it rather than working on cut-off
    // data.
    if (!ok || ferror(in)) DeleteFile(name.c_str());
  }
  fclose(in);
  return name;
}

void sleepSeconds(Bench& bench, int seconds) {
  char line[64];
  snprintf(line, sizeof line, "Sleeping for %d seconds...", seconds);
  logLine(bench, line);
  // The clock counts whole seconds, so the real wait can be up to a second shorter than asked. The
  // loop blocks the calling thread, sleeping a tenth of a second at a time.
  const time_t start = plat_Time();
  while (plat_Time() - start < seconds) Sleep(100);
}

// Takes the files one at a time: open the copy, run through zoom modes, scroll views and scroll
// steps, close the window, delete the copy. The first failing file ends the test; with no file
// configured it succeeds once the focus is set.
bool loadTest(Bench& b, HCONV c) {
  const std::vector<std::string> files = fileKeys(b, "LoadTest");
  logLine(b, "Load Test");
  logLine(b, "=========");
  if (!setFocus(b, c)) return verdict(b, false);
  for (const std::string& file : files) {
    if (file.empty()) continue;
    const std::string copy = tempCopy(b, file);
    int w = 0;
    // A window id of 0 counts as a failure even when the command itself was done; the other tests
    // apply the same rule to the windows they go on to work in.
    bool ok = openWindow(b, c, 0, 0, copy, "", 0, 0, 0, &w) && w != 0;
    ok = ok && setZoom(b, c, w, 3, 0, 0, 0);
    for (int i = 0; ok && i < 3; ++i) ok = setZoom(b, c, w, 1, 0, 0, 0);
    for (int mode : {1, 2, 3, 4, 5})
      if (ok) ok = setScrollView(b, c, w, mode);
    ok = ok && setZoom(b, c, w, 8, 0, 0, 0);
    for (int mode : {1, 10, 12, 11, 13, 20, 21, 19, 18})
      if (ok) ok = setScrollView(b, c, w, mode);
    for (int i = 0; ok && i < 3; ++i) ok = setZoom(b, c, w, 2, 0, 0, 0);
    for (int mode : {6, 4, 5, 8})
      if (ok) ok = setZoom(b, c, w, mode, 0, 0, 0);
    for (int k = 1; ok && k <= 6; ++k) {
      // Sixths of one: k = 3 gives about 0.5 and k = 6 about 1.0. The whole list of scroll views
      // is repeated for every step size.
      const float step = static_cast<float>(k) * 0.16666667f;
      ok = setScrollStep(b, c, w, static_cast<double>(step));
      for (int mode : {1, 6, 9, 7, 8, 16, 17, 15, 14})
        if (ok) ok = setScrollView(b, c, w, mode);
    }
    ok = ok && closeWindow(b, c, w, 0);
    // Deleted before the result is looked at, so that the early return below leaves no copy
    // behind.
    DeleteFile(copy.c_str());
    if (!ok) return verdict(b, false);
  }
  return verdict(b, true);
}

// Grows one document round by round. The first file opens it and later files are imported as
// layers, which are also exported and saved to files of their own and opened from there. Each
// round then saves the document, closes everything, opens the saved file and compares the layer
// counts.
bool saveTest(Bench& b, HCONV c) {
  const std::vector<std::string> files = fileKeys(b, "SaveTest");
  logLine(b, "=========");
  logLine(b, "Save Test");
  logLine(b, "=========");
  Copies copies;
  // One file serves all rounds: it is written again in every round, and the document opened from
  // it is the one the next round adds to.
  const std::string saveName = tempName(b);
  int window = 0;
  int wait = 0;
  bool ok = !saveName.empty();
  for (size_t k = 0; ok && k < files.size(); ++k) {
    // Grows for empty keys too: with only File1 and File3 set, the waits after saving are 3 and 9
    // seconds.
    wait += 3;
    if (files[k].empty()) continue;
    const std::string copy = copies.add(b, files[k]);
    if (window == 0) {
      ok = openWindow(b, c, 0, 0, copy, "", 0, 0, 0, &window) && window != 0;
    } else {
      int layer = 0, other = 0;
      ok = importLayer(b, c, window, copy, "", 0, &layer);
      // No name is made after a failure, so an empty string here also means there is no file to
      // delete.
      const std::string exported = ok ? tempName(b) : std::string();
      ok = ok && !exported.empty() && exportLayer(b, c, window, layer, 1, exported, "", 0);
      if (ok) sleepSeconds(b, 3);
      ok = ok && openWindow(b, c, 0, 0, exported, "", 0, 0, 0, &other) && closeWindow(b, c, other, 0);
      // tempName has already created the file, so it must go even when the export failed.
      if (!exported.empty()) DeleteFile(exported.c_str());
      const std::string saved = ok ? tempName(b) : std::string();
      ok = ok && !saved.empty() && saveLayer(b, c, window, layer, 1, saved, "", 1, 1, 0);
      if (ok) sleepSeconds(b, 3);
      ok = ok && openWindow(b, c, 0, 0, saved, "", 0, 0, 0, &other) && closeWindow(b, c, other, 0);
      if (!saved.empty()) DeleteFile(saved.c_str());
    }
    int before = 0, after = 0;
    ok = ok && setDocumentTitle(b, c, window, uniqueTitle(b, "( Document )"));
    // Counted before saving, while the document still holds the layers as they were put together.
    ok = ok && numberOfLayers(b, c, window, &before);
    ok = ok && saveDocument(b, c, window, 1, saveName, "TEST", 1);
    if (ok) sleepSeconds(b, wait);
    // After this the old window id is of no use; the next line replaces it with that of the
    // document read back from disk.
    ok = ok && closeAll(b, c, 0);
    ok = ok && openWindow(b, c, 0, 0, saveName, "", 0, 0, 0, &window) && window != 0;
    ok = ok && title(b, c, window, true) && numberOfLayers(b, c, window, &after);
    if (ok && after != before) {
      logLine(b, "Count wrong. Test failed!!!");
      ok = false;
    }
    // Deletes the copy early when the round went well. After a failure removeAll does it, since
    // the name is still in its list.
    if (ok) DeleteFile(copy.c_str());
  }
  if (!saveName.empty()) DeleteFile(saveName.c_str());
  copies.removeAll();
  return verdict(b, ok);
}

// Opens the first file as the base window, imports the others as its layers and merges them in
// seven ways. Afterwards it checks that the active layers can be reset and that the number of
// windows fits the merges made.
bool mergeTest(Bench& b, HCONV c) {
  const std::vector<std::string> files = fileKeys(b, "MergeTest");
  logLine(b, "==========");
  logLine(b, "Merge Test");
  logLine(b, "==========");
  Copies copies;
  // The window count at the end holds only if no other document is open at the start.
  bool ok = closeAll(b, c, 0);
  int base = 0;
  // Indexed by key number, so slot 0 is unused. The slots of empty keys and of the file that
  // became the base stay 0.
  int layers[kKeys + 1] = {};
  for (size_t k = 0; ok && k < files.size(); ++k) {
    if (files[k].empty()) continue;
    const std::string copy = copies.add(b, files[k]);
    if (base == 0)
      ok = openWindow(b, c, 0, 0, copy, "", 0, 0, 0, &base) && base != 0;
    else
      ok = importLayer(b, c, base, copy, "", 0, &layers[k + 1]);
  }
  if (ok && base != 0) {
    int merged = 0;
    int raster = 0, edit = 0;
    ok = setWindowTitle(b, c, base, "Original");
    // A document without an active layer of a kind has none to activate.
    ok = ok && activeLayer(b, c, base, false, &raster) && (raster == 0 || setActiveLayer(b, c, base, raster, 1));
    ok = ok && activeLayer(b, c, base, true, &edit) && (edit == 0 || setActiveLayer(b, c, base, edit, 1));
    // Hides the layers that came from File3 and File5, so that merges of displayed layers differ
    // from those of the whole document.
    ok = ok && setDisplayLayer(b, c, base, layers[3], 0) && setDisplayLayer(b, c, base, layers[5], 0);
    const struct {
      int flags;
      const char* title;
    } kMerges[] = {{1, "MERGE WholeDoc (ABCDEFGHabcdefgh)"}, {2, "MERGE Displayed Layers (AFGDabgh)"},
                   {4, "MERGE As Displayed (AFGDabgh)"},     {32, "MERGE Displayed Rasters (AFGD)"},
                   {64, "MERGE displayed edits (abgh)"},     {8, "MERGE Active Raster (F)"},
                   {16, "MERGE Active Edit (g)"}};
    for (const auto& m : kMerges) {
      if (!ok) break;
      // The two merges of an active layer come last in the table and first choose that layer:
      // File2's for flag 8, File4's for flag 16.
      if (m.flags == 8) ok = setActiveLayer(b, c, base, layers[2], 1);
      if (m.flags == 16) ok = setActiveLayer(b, c, base, layers[4], 1);
      int made = 0;
      ok = ok && merge(b, c, base, m.flags, &made);
      // A merge that replaces the base window's raster answers the base
      // window itself: no new window to name or count.
      if (ok && made != 0 && made != base) {
        ok = setWindowTitle(b, c, made, m.title);
        ++merged;
      }
    }
    const struct {
      bool edit;
      const char* failure;
    } kResets[] = {{false, "Could not reset active raster layer."}, {true, "Could not reset active edit layer."}};
    for (const auto& r : kResets) {
      int layer = 0;
      // A kind with no active layer has none to deactivate.
      ok = ok && activeLayer(b, c, base, r.edit, &layer) &&
           (layer == 0 || (setActiveLayer(b, c, base, layer, 0) && activeLayer(b, c, base, r.edit, &layer)));
      // After a reset the layer is asked for again and must come back as 0; an id still there
      // means the deactivation had no effect.
      if (ok && layer != 0) {
        logLine(b, r.failure);
        ok = false;
      }
    }
    int count = 0;
    ok = ok && numberOfWindows(b, c, &count);
    // The base window plus one for every merge that answered a new window: seven such merges must
    // leave eight windows.
    if (ok && count != merged + 1) {
      logLine(b, "Docwin count failed.");
      ok = false;
    }
  }
  // Runs after a failure too, and its own result does not affect the verdict.
  arrange(b, c, 1);
  copies.removeAll();
  return verdict(b, ok);
}

bool displayTest(Bench& b, HCONV c) {
  logLine(b, "==================");
  logLine(b, "Display Layer Test");
  logLine(b, "==================");
  const std::string file = profile(b, "DisplayTest", "8LayerCLF", 255);
  // With no file configured this is just the temporary folder's name. That is why the empty name
  // is passed to openWindow instead, and why nothing is deleted at the end.
  const std::string copy = tempCopy(b, file);
  int w = 0;
  std::vector<int> ids;
  bool ok = openWindow(b, c, 0, 0, file.empty() ? file : copy, "", 0, 0, 0, &w) && w != 0 &&
            layerIds(b, c, w, kMaxLayers, ids);
  // The first pass expects every layer shown and hides it; the second expects it hidden and shows
  // it again, which leaves the display as it was loaded.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    for (int id : ids) {
      int shown = 0;
      ok = displayLayer(b, c, w, id, &shown);
      if (ok && shown != (pass == 0 ? 1 : 0)) {
        logLine(b, pass == 0 ? "Loaded layer should be displayed." : "Loaded layer should NOT be displayed.");
        ok = false;
      }
      ok = ok && setDisplayLayer(b, c, w, id, pass == 0 ? 0 : 1);
      if (!ok) break;
      sleepSeconds(b, 1);
    }
  }
  ok = ok && closeWindow(b, c, w, 0);
  if (!file.empty()) DeleteFile(copy.c_str());
  return verdict(b, ok);
}

bool toolTest(Bench& b, HCONV c) {
  logLine(b, "=============");
  logLine(b, "Tool Set Test");
  logLine(b, "=============");
  static const int kTools[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19};
  // The index of the last entry, 17 for the 18 codes listed.
  constexpr int kLast = static_cast<int>(sizeof kTools / sizeof kTools[0]) - 1;
  const std::string name = tempName(b);
  int a = 0, w = 0, layer = 0;
  // Document A is only created and closed again; the tools are tried in window B, which first gets
  // a new active layer.
  bool ok = !name.empty() && newDocument(b, c, "Tool Test A", name, &a) && closeWindow(b, c, a, 0);
  ok = ok && createWindow(b, c, "Tool Test B", &w) && newLayer(b, c, w, 3, &layer) &&
       setActiveLayer(b, c, w, layer, 1);
  // Sets a tool and checks that it is the active one.
  auto check = [&](int code) {
    // Not a code in the table, so an answer that was not filled in cannot pass for tool 0.
    int active = -1;
    if (!setTool(b, c, w, code) || !tool(b, c, w, &active)) return false;
    if (active == code) return true;
    logLine(b, "Tool setting failed!!!");
    return false;
  };
  // s and p are positions in kTools, not tool codes: s = 3 stands for code 4. Every stage switches
  // between its own tool and itself, then each later one, checking after each switch. The stage
  // number logged is s + 1.
  for (int s = 1; ok && s <= 16; ++s) {
    char line[32];
    snprintf(line, sizeof line, "===Stage %d of %d.", s + 1, 17);
    logLine(b, line);
    for (int p = s; ok && p <= kLast; ++p) ok = check(kTools[s]) && check(kTools[p]);
  }
  ok = ok && closeWindow(b, c, w, 0);
  if (!name.empty()) DeleteFile(name.c_str());
  return verdict(b, ok);
}

bool deskewTest(Bench& b, HCONV c) {
  if (!showStatusDialogs(b, c, 0)) return verdict(b, false);
  const std::string file = profile(b, "DeskewTest", "File", 255);
  auto realKey = [&](const char* key, double fallback) {
    // Only four characters are read, so "12.75" counts as 12.7.
    const std::string text = profile(b, "DeskewTest", key, 4);
    return text.empty() ? fallback : real(text.c_str());
  };
  // Start and end serve the log line and the number of steps; every turn is by step.
  const float start = static_cast<float>(realKey("Start Angle", 0));
  const float end = static_cast<float>(realKey("End Angle", 90));
  const float step = static_cast<float>(realKey("Angle", 1));
  // Every step's window is kept when "Keep" is under 1 (the count divides
  // by it).
  const int keep = std::max(1, static_cast<int>(GetPrivateProfileInt("DeskewTest", "Keep", 10, b.iniFile.c_str())));
  const int keepLast = static_cast<int>(GetPrivateProfileInt("DeskewTest", "Keep Last", 0, b.iniFile.c_str()));
  if (file.empty()) return verdict(b, true);
  const std::string copy = tempCopy(b, file);
  int kept = 0;
  double limit = 0;
  bool ok = openWindow(b, c, 0, 0, copy, "", 0, 0, 0, &kept) && kept != 0 && deskewLimits(b, c, kept, 0, &limit);
  // A reported limit of 0 is replaced by 2 degrees.
  if (ok && limit == 0) limit = 2;
  // Too large a step is logged and no deskew is tried; ok stays true, so this does not count as a
  // failure.
  if (ok && step > limit) {
    logLine(b, "Deskew Angle of " + realText(step) + " greater than maximum angle " + realText(limit) + ".");
  } else if (ok) {
    logLine(b, "Deskewing " + file + " from " + realText(start) + " to " + realText(end));
    // A step that is not positive, or a range it cannot count, runs once.
    const float span = step > 0 ? (end - start) / step : 0.0f;
    // With the defaults, 0 to 90 by 1, span is 90 and 91 steps run. The bound of a million keeps
    // the conversion to int within range.
    const int n = isfinite(span) && span >= 0 && span < 1e6f ? static_cast<int>(span) + 1 : 1;
    for (int i = 1; ok && i <= n; ++i) {
      char line[48];
      snprintf(line, sizeof line, "Deskewing %d of %d", i, n);
      logLine(b, line);
      ok = deskew(b, c, kept, step);
      // kept is still the window this step started from. With Keep at 10 it stays open for i = 1,
      // 11, 21 and so on, and is closed otherwise.
      if (ok && (i - 1) % keep != 0) ok = closeWindow(b, c, kept, 0);
      // The next step works on whatever window is active now, so the loop relies on deskew leaving
      // its result there.
      if (ok) kept = activeWindow(b, c, false);
    }
    if (ok && keepLast == 0 && kept != 0) ok = closeWindow(b, c, kept, 0);
  }
  DeleteFile(copy.c_str());
  return verdict(b, ok);
}

}  // namespace cmdbench
