// Document identifiers: the identifier of a file name, of a page record, the
// identifier stored in document files (a table of files made with printf and
// xxd), the sort of linked file records against python3's sorted(), and the
// entity identifier.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../formattedtext/etx_tokens.h"
#include "commonui_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"

namespace {

using tarvex::test::runTool;
using tarvex::test::ToolRun;

// The tagged-file id of a type letter and a version byte, as printf text.
std::string idText(char letter, const char* version) {
  // The mark is five bytes, so the id with letter and version byte has seven; the "short" file
  // below stops after six. The version is either a printf escape such as "\003", which printf
  // turns into one byte, or the byte itself for xxdFile.
  return std::string("|>$$'") + letter + version;
}

// Bytes as lower-case hexadecimal text for xxd -r -p.
std::string hexOf(const std::string& bytes) {
  // Each byte gives two digits, high half first: 0xC3 becomes "c3". The loop reads unsigned char,
  // since a negative char would shift to an index before the table.
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  // The count also takes in ".", ".." and the descriptor of this scan. Each call adds the same, so
  // a result is good for comparing with another one, not as a number of its own.
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(flr_PathToFileSpec(path.c_str(), &spec), 0) << path;
  return spec;
}

}  // namespace

// Makes the test files with outside tools. printfFile suits contents that can be written as
// escapes; xxdFile takes the real bytes, zero bytes included, which a command argument could not
// carry, and leaves its "<name>.hex" input in the temporary folder.
class Identifiers : public CommonUiTest {
 protected:
  // A file made by printf from a format text (escapes \xHH and \NNN).
  std::string printfFile(const std::string& name, const std::string& format) {
    const std::string path = dir_ / name;
    ToolRun how;
    how.stdoutPath = path;
    // The text is printf's format itself, so a "%" in it would start a conversion.
    EXPECT_EQ(runTool({"printf", format}, how).status, 0) << name;
    return path;
  }
  // A file made by xxd from the bytes' hexadecimal text.
  std::string xxdFile(const std::string& name, const std::string& bytes) {
    const std::string hex = dir_ / (name + ".hex");
    EXPECT_TRUE(tarvex::test::writeFile(hex, hexOf(bytes)));
    const std::string path = dir_ / name;
    EXPECT_EQ(runTool({"xxd", "-r", "-p", hex, path}).status, 0) << name;
    return path;
  }
};

TEST_F(Identifiers, MakeIdOfFileNames) {
  // The last dot after the last separator splits the name. "/a.b/plan.tar.gz" loses its folder,
  // keeps "plan.tar" and puts "gz" in parentheses after two spaces. Without such a dot the whole
  // path is copied, folder included. The return value is the length without the terminator.
  struct Case {
    const char* name;
    const char* id;
  } cases[] = {
      {"/work/plans/plan.tif", "plan  (tif)"},
      {"plan.tif", "plan  (tif)"},
      {"C:\\PLANS\\A1.TIF", "A1  (TIF)"},
      {"/a.b/plan.tar.gz", "plan.tar  (gz)"},
      {"README", "README"},
      {"/docs/README", "/docs/README"},  // copied unchanged
      {"/a.b/README", "/a.b/README"},    // the dot of a folder is no extension
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[COM_ID_SIZE];
    // The fill holds no zero byte, so a terminator found in the buffer was written by the call.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(COM_MakeID(c.name, out), static_cast<int32_t>(std::strlen(c.id))) << c.name;
    EXPECT_STREQ(out, c.id) << c.name;
  }
  // A result longer than the room is cut inside it.
  const std::string longName(600, 'n');
  char out[COM_ID_SIZE];
  // The length returned is that of the cut text, not the 600 characters asked for.
  EXPECT_EQ(COM_MakeID(longName.c_str(), out), COM_ID_SIZE - 1);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(COM_ID_SIZE - 1));
}

TEST_F(Identifiers, MakeId2OfAPageRecordIsCutToTheSize) {
  DasData* page = doc_NewNodeRecord();
  ASSERT_NE(page, nullptr);
  std::snprintf(page->file.directory, sizeof page->file.directory, "/work/plans");
  std::snprintf(page->file.fileName, sizeof page->file.fileName, "plan.tif");
  // "plan  (tif)" has 11 characters, so size 12 just holds it with the terminator and 11 loses the
  // closing parenthesis. Size 1 leaves room for the terminator alone.
  struct Case {
    int32_t size;
    const char* id;
  } cases[] = {{81, "plan  (tif)"}, {12, "plan  (tif)"}, {11, "plan  (tif"}, {5, "plan"}, {1, ""}};
  for (const Case& c : cases) {
    char out[81];
    std::memset(out, 'x', sizeof out);
    // Not a formatted-text page: no label, null.
    EXPECT_EQ(COM_MakeID2(page, out, c.size), nullptr) << c.size;
    EXPECT_STREQ(out, c.id) << c.size;
  }
  // A character is never split: "ü" takes two bytes.
  std::snprintf(page->file.fileName, sizeof page->file.fileName, "pl\xC3\xBC.tif");
  // Four bytes leave room for three of text: "pl" and the first byte of "ü". That lone byte is
  // dropped, so two characters remain.
  char out[4];
  COM_MakeID2(page, out, sizeof out);
  EXPECT_STREQ(out, "pl");
  doc_FreeRecordParts(page);
  OBJ_DestroyObject(page);
}

TEST_F(Identifiers, MakeId2AddsThePageLabelOfAFormattedTextPage) {
  // Two sheets of a laid-out RTF document, one page per sheet.
  auto* prefs = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  ASSERT_NE(prefs, nullptr);
  // The preference is put back at the end of the test; the layout below needs the value 1.
  const int16_t savedPresentation = prefs->pagePresentation;
  prefs->pagePresentation = 1;
  DasData* page = doc_NewNodeRecord();
  ASSERT_NE(page, nullptr);
  std::snprintf(page->file.directory, sizeof page->file.directory, "/work/texts");
  std::snprintf(page->file.fileName, sizeof page->file.fileName, "notes.rtf");
  // The page index counts from 0, so 1 is the second sheet and its label reads "Seite 2".
  page->file.pageIndex = 1;
  // The label depends on this element: it can be had only while a page of the laid-out file is
  // alive, as the end of the test shows.
  ElementRecord* sheet =
      ETX_FtxtCreateEGF(&page->file, tarvex::test::build(tarvex::test::rtfTokens("{\\rtf1 one\\par\\page two\\par}")));
  ASSERT_NE(sheet, nullptr);
  // "notes  (rtf)" has 12 characters and " Seite 2" adds 8. Size 15 keeps 14 of them, which cuts
  // inside the label; size 12 keeps 11 and cuts even the file part.
  struct Case {
    int32_t size;
    const char* id;
  } cases[] = {{81, "notes  (rtf) Seite 2"}, {15, "notes  (rtf) S"}, {12, "notes  (rtf"}};
  for (const Case& c : cases) {
    char out[81];
    std::memset(out, 'x', sizeof out);
    // A page with a label gets its own buffer back instead of null, even when the cut leaves
    // nothing of the label.
    EXPECT_EQ(COM_MakeID2(page, out, c.size), out) << c.size;
    EXPECT_STREQ(out, c.id) << c.size;
  }
  // Once the last page of the file is released its label is gone.
  EEL_DestroyObject(sheet);
  char out[81];
  EXPECT_EQ(COM_MakeID2(page, out, sizeof out), nullptr);
  EXPECT_STREQ(out, "notes  (rtf)");
  prefs->pagePresentation = savedPresentation;
  doc_FreeRecordParts(page);
  OBJ_DestroyObject(page);
}

TEST_F(Identifiers, GetIdOfDocumentFiles) {
  TARVEX_REQUIRE_TOOL("printf");
  TARVEX_REQUIRE_TOOL("xxd");
  // Six letters and 75 zero bytes make the 81-byte title field that directly follows the id in the
  // types from 12 on.
  const std::string name81 = std::string("Plan A") + std::string(75, '\0');
  // A row with a failing result expects empty text. The buffer starts full of 'x', so the call
  // itself has to terminate it on failure too.
  struct Case {
    const char* what;
    std::string path;
    int32_t size;
    int32_t result;
    std::string id;
  };
  // In the title tags the byte after \001 reads as the negated length: \367 is -9 for the 9
  // letters of "Set Title", \373 is -5 for "Lists". "typewcut" has only 3 of its 9 letters. A
  // tagged title must fit with its terminator, so 9 letters in 9 bytes fail. The fixed field is
  // cut instead: size 8 gives the 7 letters "Plan AB".
  const std::vector<Case> cases = {
      {"empty file", printfFile("empty", ""), 81, -1, ""},
      {"shorter than the id", printfFile("short", "|>$$'W"), 81, -1, ""},
      {"untagged", printfFile("untagged", "plain text, not a tagged file\\n"), 81, -2801, ""},
      {"type 22 (P)", printfFile("typep", idText('P', "\\001") + "\\001\\367Title P"), 81, -2801, ""},
      // No letter stands for type 21; an unknown letter is no tagged file.
      {"unknown letter", printfFile("typez", idText('Z', "\\001") + "\\001\\367Title Z"), 81, -2801, ""},
      {"type 1 (W), title tag", printfFile("typew", idText('W', "\\003") + "\\001\\367Set Title\\003\\000"),
       81, 0, "Set Title"},
      {"type 11 (D), title tag", printfFile("typed", idText('D', "\\003") + "\\001\\373Lists"), 81, 0,
       "Lists"},
      {"type 1, title longer than the buffer", printfFile("typewlong", idText('W', "\\003") +
                                                                             "\\001\\367Set Title"),
       9, -2801, ""},
      {"type 1, first tag not 1", printfFile("typew2", idText('W', "\\003") + "\\002\\002\\007\\000"), 81,
       -2801, ""},
      {"type 1, title cut short", printfFile("typewcut", idText('W', "\\003") + "\\001\\367Set"), 81, -2801,
       ""},
      {"type 1, nothing after the id", printfFile("typewbare", idText('W', "\\003")), 81, -2801, ""},
      {"type 12 (e)", xxdFile("typee", idText('e', ")") + name81 + "\x01" "abcd"), 81, 0, "Plan A"},
      {"type 14 (E)", xxdFile("typeE", idText('E', ")") + name81), 81, 0, "Plan A"},
      {"type 14 (F)", xxdFile("typeF", idText('F', ")") + name81), 81, 0, "Plan A"},
      {"type 16 (R)", xxdFile("typeR", idText('R', ")") + name81), 81, 0, "Plan A"},
      {"type 17 (Y)", xxdFile("typeY", idText('Y', ")") + name81), 81, 0, "Plan A"},
      {"type 18 (h)", xxdFile("typeh", idText('h', ")") + name81), 81, 0, "Plan A"},
      {"type 20 (A)", xxdFile("typeA", idText('A', ")") + name81), 81, 0, "Plan A"},
      {"type 12, first size bytes only", xxdFile("typee8", idText('e', ")") + "Plan ABCDEF"), 8, 0,
       "Plan AB"},
      {"type 12, zero first byte", xxdFile("typee0", idText('e', ")") + std::string(81, '\0')), 81, -2801,
       ""},
      {"type 12, short read", xxdFile("typeeshort", idText('e', ")") + "Plan A"), 81, -2801, ""},
      {"type 6 (X), version 5", printfFile("typex5", idText('X', "\\005") + "\\001\\367Set Title"), 81, -1,
       ""},
      {"type 6 (X), version 200", printfFile("typex200", idText('X', "\\310") + "\\001\\367Set Title"), 81,
       -1, ""},
  };
  // Taken after the files are made and before the first call. The same count after each row shows
  // that the file is closed on the failing paths as well.
  const int descriptors = openDescriptors();
  for (const Case& c : cases) {
    FileSpec spec = specOf(c.path);
    std::vector<char> buffer(static_cast<size_t>(c.size), 'x');
    EXPECT_EQ(COM_GetID(&spec, buffer.data(), c.size), c.result) << c.what;
    EXPECT_STREQ(buffer.data(), c.id.c_str()) << c.what;
    EXPECT_EQ(openDescriptors(), descriptors) << c.what << ": the file stays open";
  }
  // A specification can be made for a path where no file exists; the failure comes from COM_GetID,
  // with the same -1 as for the empty file.
  FileSpec missing = specOf(dir_ / "no-such-file");
  char buffer[81];
  EXPECT_EQ(COM_GetID(&missing, buffer, sizeof buffer), -1);
  EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(Identifiers, GetIdOfNativeMultipageFiles) {
  TARVEX_REQUIRE_TOOL("xxd");
  // Version 1: the older raw form, u16 tags: an entry of kind 7 skipped by
  // its length, then a document entry with its 81-byte title.
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  std::string title = "Raw Title";
  // The title takes its full 81 bytes in the file, whatever its length.
  title.resize(81, '\0');
  // The length 2, low byte first in four bytes, covers "ab"; a reader that did not skip by it
  // would take "ab" for the next tag. Literals with zero bytes need their size given, or the
  // string would end at the first zero.
  const std::string raw = idText('X', "\x01") + u16(1) + u16(7) + u16(3) + std::string("\x02\0\0\0", 4) + "ab" +
                          u16(1) + u16(1) + u16(3) + std::string(4, '\0') + u16(5) + title + u16(2) + u16(1);
  const FileSpec spec = specOf(xxdFile("rawqmf", raw));
  char buffer[81] = {};
  EXPECT_EQ(COM_GetID(&spec, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Raw Title");
  // Versions 32 and above: tag records, the title in the first tag 1; a
  // buffer shorter than the title gets its start, terminated inside it.
  const std::string tagged = idText('X', "\x21") + std::string("\x09\x02\x03\x00", 4) + std::string("\x01\xF4", 2) +
                             "Tagged Title" + std::string("\x00\x00", 2);
  // The version byte 0x21 is 33. A record of tag 9 with two bytes of data comes first and has to
  // be stepped over. Then tag 1 carries 0xF4, which is -12 as a signed byte, for the 12 letters of
  // "Tagged Title".
  const FileSpec taggedSpec = specOf(xxdFile("taggedqmf", tagged));
  struct Case { size_t size; const char* title; };
  // Size 7 holds "Tagged" and the terminator, size 2 just "T". A title that is too long is cut and
  // the result is still 0, whereas the type 1 file above fails in that case.
  for (const Case c : {Case{81, "Tagged Title"}, Case{7, "Tagged"}, Case{2, "T"}}) {
    // The eight bytes behind the size passed show a write past the end. The fill is not zero, so
    // the terminator must come from the call.
    std::string out(c.size + 8, '\x7F');
    EXPECT_EQ(COM_GetID(&taggedSpec, out.data(), static_cast<int32_t>(c.size)), 0) << c.size;
    EXPECT_STREQ(out.c_str(), c.title) << c.size;
    EXPECT_EQ(out[c.size], '\x7F') << c.size;  // nothing written past the buffer
  }
  // A version-33 file whose header ends twice before any title has none.
  const FileSpec noTitle = specOf(xxdFile("notitle", idText('X', "\x21") + std::string(4, '\0')));
  // Only a result other than 0 is asked for; the test does not fix which one.
  EXPECT_NE(COM_GetID(&noTitle, buffer, sizeof buffer), 0);
}

TEST_F(Identifiers, LinSortGivesPythonsSortedOrderOfTheNamesAsBytes) {
  if (!tarvex::test::haveTool(tarvex::test::kPython)) TARVEX_SKIP_MISSING(tarvex::test::kPython);
  // Bytes compare as unsigned values: "B" comes before "a", "x10" before "x9", and "ü", which
  // starts with 0xC3, after "zz". A comparison of signed chars would put "ü" first among the names
  // with letters. Equal names, the empty name and names that begin with one another are covered
  // too.
  const std::vector<std::vector<std::string>> tables = {
      {"plan"},
      {"b", "a"},
      {"d", "c", "b", "a"},
      {"same", "same", "same"},
      {"m", "a", "m", "z", "a", "B", "b"},
      {"ab", "a", "abc", "", "A", "\xC3\xBC", "zz", "a b"},
      {"x10", "x9", "x1", "x100", "X1"},
  };
  for (const std::vector<std::string>& names : tables) {
    std::ostringstream script;
    script << "import sys\nnames = [";
    // The names travel as hexadecimal, so quotes, spaces and encodings cannot disturb the script,
    // and Python sorts bytes objects by value.
    for (const std::string& n : names) script << "bytes.fromhex('" << hexOf(n) << "'),";
    script << "]\nfor n in sorted(names): print(n.hex())\n";
    const auto run = runTool({tarvex::test::kPython, "-c", script.str()});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> expected;
    std::istringstream lines(run.out);
    // The empty name prints as an empty line, which getline still delivers, so it stays in the
    // expected list.
    for (std::string line; std::getline(lines, line);) expected.push_back(line);

    // The vector gets its final size at once: the links point into it and would dangle if it grew.
    std::vector<ComSortRecord> records(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      std::snprintf(records[i].name, sizeof records[i].name, "%s", names[i].c_str());
      records[i].previous = i > 0 ? &records[i - 1] : nullptr;
      records[i].next = i + 1 < names.size() ? &records[i + 1] : nullptr;
    }
    ComSortRecord* head = nullptr;
    COM_LinSort(records.data(), static_cast<int32_t>(records.size()), &head);
    std::vector<std::string> got;
    const ComSortRecord* before = nullptr;
    // The bound ends the walk one record after the expected number, so links that form a ring make
    // the comparison fail instead of looping for ever.
    for (const ComSortRecord* r = head; r != nullptr && got.size() <= names.size(); r = r->next) {
      EXPECT_EQ(r->previous, before) << "broken back link";
      got.push_back(hexOf(r->name));
      before = r;
    }
    EXPECT_EQ(got, expected);
  }
  // Equal names keep their order.
  std::vector<ComSortRecord> same(3);
  for (size_t i = 0; i < same.size(); ++i) {
    std::snprintf(same[i].name, sizeof same[i].name, "n");
    same[i].previous = i > 0 ? &same[i - 1] : nullptr;
    same[i].next = i + 1 < same.size() ? &same[i + 1] : nullptr;
  }
  ComSortRecord* head = nullptr;
  COM_LinSort(same.data(), 3, &head);
  // The names are equal, so only the addresses can show that the order was kept.
  EXPECT_EQ(head, &same[0]);
  EXPECT_EQ(head->next, &same[1]);
  EXPECT_EQ(head->next->next, &same[2]);
  // head still holds the first record from the sort before; an empty list has to overwrite it with
  // null.
  COM_LinSort(nullptr, 0, &head);
  EXPECT_EQ(head, nullptr);
}

TEST_F(Identifiers, EntityIdentifierWithoutObject) {
  char buffer[COM_ENTITY_ID_SIZE];
  // These are 31 characters, the trailing space included, and the return value counts them without
  // the terminator.
  const char* plain = "DOC:n/a PG:n/a LYR:n/a LST:n/a ";
  EXPECT_EQ(COM_SetEntityIdentifier(buffer, nullptr, nullptr, nullptr, nullptr),
            static_cast<int32_t>(std::strlen(plain)));
  EXPECT_STREQ(buffer, plain);
  // Page and list arguments do not change the text.
  int dummy = 0;
  // The address of an int is enough for page and list, because the text keeps "n/a" for both even
  // when the pointers are not null.
  EXPECT_EQ(COM_SetEntityIdentifier(buffer, nullptr, &dummy, nullptr, &dummy),
            static_cast<int32_t>(std::strlen(plain)));
  EXPECT_STREQ(buffer, plain);

  ElsData* layer = doc_NewLayerRecord(DOC_LAYER_RASTER, 1, DOC_REF_FILE);
  ASSERT_NE(layer, nullptr);
  std::snprintf(layer->name, sizeof layer->name, "Redlines");
  const char* withLayer = "DOC:n/a PG:n/a LYR:Redlines LST:n/a ";
  EXPECT_EQ(COM_SetEntityIdentifier(buffer, nullptr, nullptr, layer, nullptr),
            static_cast<int32_t>(std::strlen(withLayer)));
  EXPECT_STREQ(buffer, withLayer);
  // A full name of 80 bytes fits.
  std::memset(layer->name, 'L', 80);
  layer->name[80] = '\0';
  // The 80 letters replace the three of "n/a" in the 31-character text: 31 + 80 - 3 = 108.
  EXPECT_EQ(COM_SetEntityIdentifier(buffer, nullptr, nullptr, layer, nullptr), 31 + 80 - 3);
  doc_FreeRecordParts(layer);
  OBJ_DestroyObject(layer);
}

TEST_F(Identifiers, EntityIdentifierWithAnObjectNamesItsCurrentPage) {
  auto* window = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(window, nullptr);
  DasData* page = doc_NewNodeRecord();
  ASSERT_NE(page, nullptr);
  std::snprintf(page->name, sizeof page->name, "Blatt 2");
  char buffer[COM_ENTITY_ID_SIZE];
  // Without a current page the document is "n/a".
  EXPECT_STREQ((COM_SetEntityIdentifier(buffer, window, nullptr, nullptr, nullptr), buffer),
               "DOC:n/a PG:n/a LYR:n/a LST:n/a ");
  // The page's name appears after "DOC:", while "PG:" stays "n/a" even with a current page.
  window->currentPage = page;
  const char* expected = "DOC:Blatt 2 PG:n/a LYR:n/a LST:n/a ";
  EXPECT_EQ(COM_SetEntityIdentifier(buffer, window, nullptr, nullptr, nullptr),
            static_cast<int32_t>(std::strlen(expected)));
  EXPECT_STREQ(buffer, expected);
  // The window lets go of the page before the page is destroyed, so it holds no pointer to a freed
  // record when its own turn comes.
  window->currentPage = nullptr;
  OBJ_DestroyObject(page);
  OBJ_DestroyObject(window);
}
