// Table rows across pages and spreadsheet rows: a row that does not fit
// goes on cell by cell on the next page, a "trkeep" row moves there whole,
// spreadsheet text spills over empty neighbours (their borders go) and is
// cut at a filled one; pages that grow with "tarvexpgexpandx" and
// "tarvexpgexpandy". The words laid out are checked against unrtf's reading
// of the same file: a split row loses and repeats nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "etx_doc.h"
#include "etx_tokens.h"
#include "tarvex07.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

// Words of the form letter + two digits, counted.
std::map<std::string, int> words(const std::string& text) {
  std::map<std::string, int> out;
  const std::regex word("[a-z][0-9][0-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    ++out[it->str()];
  return out;
}

// The words unrtf reads from the file.
std::map<std::string, int> unrtfWords(const std::string& rtf) {
  TempDir dir;
  const std::string path = dir / "table.rtf";
  writeFile(path, rtf);
  const ToolResult r = runTool({"unrtf", "--text", path});
  EXPECT_EQ(r.status, 0);
  // unrtf's body follows the line of dashes that ends its header block.
  const size_t body = r.out.find("-----------------");
  return words(body == std::string::npos ? r.out : r.out.substr(body));
}

std::string numbered(char letter, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    char w[8];
    std::snprintf(w, sizeof w, "%c%02d", letter, i);
    out += w;
    if (i < to) out += "\\line ";
  }
  return out;
}

const std::string kFill = "\\sl-300 " + repeat("x\\par ", 42) + "\\pard\\sl-300 ";

TEST(EtxTableRows, RowsSplitAcrossPagesUnlessKept) {
  struct Case {
    const char* name;
    std::string rtf;
    std::vector<int32_t> lines;             // body lines per page
    std::vector<std::string> firstOnPage;   // a word each page's body starts with
  };
  const std::string twoLines = "\\pard\\intbl\\sl-300 a01\\line a02\\cell b01\\cell\\row ";
  const std::string tall = "\\pard\\intbl\\sl-300 " + numbered('a', 1, 60) + "\\cell b01\\cell\\row ";
  const Case cases[] = {
      // One line of room: the row's first lines stay, the rest goes on.
      {"split", "{\\rtf1 " + kFill + "\\trowd\\cellx3000\\cellx6000" + twoLines + "\\pard c01\\par}", {43, 2},
       {"", "a02"}},
      // "trkeep": the row moves whole.
      {"keep", "{\\rtf1 " + kFill + "\\trowd\\trkeep\\cellx3000\\cellx6000" + twoLines + "\\pard c01\\par}", {42, 3},
       {"", "a01"}},
      // A spreadsheet row gives back its cells and flow the same way.
      {"sheet keep",
       "{\\rtf1 " + kFill + "\\trowd\\trkeep\\tarvexspreadsht\\cellx3000\\cellx6000" + twoLines + "\\pard c01\\par}",
       {42, 3}, {"", "a01"}},
      {"sheet split", "{\\rtf1 " + kFill + "\\trowd\\tarvexspreadsht\\cellx3000\\cellx6000" + twoLines + "\\pard c01\\par}",
       {43, 2}, {"", "a02"}},
      // Taller than a page: split over pages, from the top of the first.
      {"tall", "{\\rtf1 \\trowd\\cellx3000\\cellx6000" + tall + "\\pard c01\\par}", {43, 18}, {"a01", "a44"}},
      // A kept row taller than a page moves to a new page and still splits.
      {"tall kept", "{\\rtf1 \\sl-300 x\\par\\pard\\trowd\\trkeep\\cellx3000\\cellx6000" + tall + "\\pard c01\\par}",
       {1, 43, 18}, {"", "a01", "a44"}},
  };
  for (const Case& c : cases) {
    Doc d(c.rtf);
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), c.lines.size()) << c.name;
    std::string all;
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].lines, c.lines[i]) << c.name << " page " << i;
      std::string body = pages[i].body;
      body.erase(0, body.find_first_not_of("x\r\n"));
      if (!c.firstOnPage[i].empty()) {
        EXPECT_EQ(body.substr(0, c.firstOnPage[i].size()), c.firstOnPage[i]) << c.name << " page " << i;
      }
      all += pages[i].body;
    }
    // Every word once, as unrtf reads the file.
    if (haveTool("unrtf")) {
      EXPECT_EQ(words(all), unrtfWords(c.rtf)) << c.name;
    }
  }
}

TEST(EtxTableRows, CellsOfASplitRowGoOnSideBySide) {
  // Both cells break: the second page shows the rest of each, side by side.
  const std::string row = "\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\sl-300 " + numbered('a', 1, 3) + "\\cell " +
                          numbered('b', 1, 3) + "\\cell\\row\\pard c01\\par}";
  Doc d("{\\rtf1 " + kFill + row);
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines, 43);
  EXPECT_NE(std::string(pages[0].body).find("a01b01"), std::string::npos) << pages[0].body;
  // The rest of each cell, cell by cell: a02 and b02 share a line, a03 and
  // b03 the next, then the paragraph after the table.
  EXPECT_EQ(pages[1].lines, 3);
  EXPECT_EQ(std::string(pages[1].body).substr(0, 12), "a02a03b02b03") << pages[1].body;
}

TEST(EtxTableRows, ExactRowsAreCutNotSplit) {
  // "trrh" -400: the row is 400 twips high whatever its cell holds; the
  // cell's content is cut to that height.
  Doc d("{\\rtf1 \\trowd\\trrh-400\\cellx3000\\pard\\intbl\\sl-300 " + numbered('a', 1, 5) + "\\cell\\row\\pard c01\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  const auto shapes = d.shapes(0);
  const auto clip = std::find_if(shapes.begin(), shapes.end(), [](const EtxShapeInfo& s) { return s.kind == 3; });
  ASSERT_NE(clip, shapes.end());
  EXPECT_EQ(clip->h, 400);
  EXPECT_EQ(clip->w, 3000);
}

// The table's last row takes room below its cells for the table's bottom
// border (as thick as it is drawn), so that the text after the table
// starts below the border; rows before it do not.
TEST(EtxTableRows, TheLastRowTakesRoomForTheBottomBorder) {
  auto used = [](const std::string& rowWords, const std::string& cellWords, int rows) {
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < rows; ++i)
      rtf += "\\trowd\\trrh-720" + rowWords + cellWords + "\\cellx1440\\pard\\intbl\\cell\\row ";
    return Doc(rtf + "\\pard\\sl-300 c01\\par}").used();
  };
  struct Case {
    const char* row;
    const char* cell;
    int32_t room;
  };
  const Case cases[] = {
      {"\\trbrdrb\\brdrs\\brdrw60", "", 60},
      {"\\trbrdrb\\brdrdb\\brdrw20", "", 60},  // double: three times the width
      {"\\trbrdrb\\brdrth\\brdrw30", "", 60},  // thick: twice the width
      {"", "\\clbrdrb\\brdrs\\brdrw90", 90},   // the cell's own bottom
      {"\\trbrdrh\\brdrs\\brdrw60", "", 0},    // an inner border is no bottom
      {"\\trbrdrb\\brdrs", "", 0},               // no width, no border
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + c.cell);
    EXPECT_EQ(used(c.row, c.cell, 1), 720 + c.room + 300);
    EXPECT_EQ(used(c.row, c.cell, 3), 3 * 720 + c.room + 300);
  }
}

// A cell's own bottom border between rows lies below the row's edge, over
// the next row: it takes room above the next row's content as a top border
// does. Where it meets the next row's top border, the thicker one is drawn
// and takes the room (not both).
TEST(EtxTableRows, BordersBetweenRowsTakeTheRoomOfTheThicker) {
  auto used = [](const std::string& upper, const std::string& lower) {
    return Doc("{\\rtf1 \\trowd" + upper + "\\cellx1440\\pard\\intbl\\sl-300 a01\\cell\\row \\trowd" + lower +
               "\\cellx1440\\pard\\intbl\\sl-300 a02\\cell\\row \\pard\\sl-300 c01\\par}")
        .used();
  };
  const int32_t plain = used("", "");
  ASSERT_GT(plain, 0);
  struct Case {
    const char* upper;
    const char* lower;
    int32_t room;
  };
  const Case cases[] = {
      {"\\clbrdrb\\brdrs\\brdrw90", "", 90},
      {"\\clbrdrb\\brdrdb\\brdrw20", "", 60},  // double: three times the width
      {"", "\\clbrdrt\\brdrs\\brdrw90", 90},
      {"\\clbrdrb\\brdrs\\brdrw90", "\\clbrdrt\\brdrs\\brdrw30", 90},
      {"\\clbrdrb\\brdrs\\brdrw30", "\\clbrdrt\\brdrs\\brdrw90", 90},
      {"\\clbrdrb\\brdrs\\brdrw60", "\\clbrdrt\\brdrs\\brdrw60", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.upper) + " over " + c.lower);
    EXPECT_EQ(used(c.upper, c.lower), plain + c.room);
  }
}

// The clip boxes of a page and its vertical rules and frames, relative to
// the body's left edge (left margin 1800). A cell's right side stands one
// twip right of its edge: the sides are taken to 10 twips.
struct RowShapes {
  std::vector<std::pair<int32_t, int32_t>> clips;  // left, right
  std::vector<int32_t> verticals;                  // x of each vertical side drawn
};
RowShapes rowShapes(const std::vector<EtxShapeInfo>& shapes) {
  RowShapes out;
  auto side = [](int32_t x) { return (x - 1800 + 5) / 10 * 10; };
  for (const EtxShapeInfo& s : shapes) {
    if (s.kind == 3) out.clips.emplace_back(s.x - 1800, s.x + s.w - 1800);
    if (s.kind == 0) {
      out.verticals.push_back(side(s.x));
      out.verticals.push_back(side(s.x + s.w));
    }
    if (s.kind == 2 && s.w == 0) out.verticals.push_back(side(s.x));
  }
  std::sort(out.verticals.begin(), out.verticals.end());
  out.verticals.erase(std::unique(out.verticals.begin(), out.verticals.end()), out.verticals.end());
  return out;
}

TEST(EtxTableRows, SpreadsheetTextSpillsOverEmptyNeighbours) {
  const std::string box = "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15"
                          "\\clbrdrr\\brdrs\\brdrw15";
  const std::string defs = box + "\\cellx1000" + box + "\\cellx2000" + box + "\\cellx3000" + box + "\\cellx4000";
  const std::string longText = "s01 spills over its empty neighbours";
  struct Case {
    const char* name;
    std::string setup, cells;
    std::vector<std::pair<int32_t, int32_t>> clips;
    std::vector<int32_t> verticals;
    bool forced = false;  // the first cell spreads whatever its neighbours hold
  };
  const Case cases[] = {
      // Cells 2 and 3 are empty: the text runs over them, their borders go.
      {"spill", "\\tarvexspreadsht", longText + "\\cell\\cell\\cell t01\\cell", {{0, 3000}}, {0, 3000, 4000}},
      // A filled neighbour cuts the text at the cell's edge.
      {"cut", "\\tarvexspreadsht", longText + "\\cell u01\\cell\\cell t01\\cell", {{0, 1000}},
       {0, 1000, 2000, 3000, 4000}},
      // "tarvexclforcedspread" on the cell: its text runs over a filled one.
      {"forced", "\\tarvexspreadsht", longText + "\\cell u01\\cell\\cell t01\\cell", {{0, 4000}}, {0, 4000}, true},
      // A right-to-left row: the last cell stands leftmost and its text
      // runs right over the empty ones, up to the filled first cell.
      {"right to left", "\\tarvexspreadsht\\rtlrow", "t01\\cell\\cell\\cell " + longText + "\\cell", {{0, 3000}},
       {0, 3000, 4000}},
      // A short text stays in its cell.
      {"short", "\\tarvexspreadsht", "s01\\cell\\cell\\cell t01\\cell", {}, {0, 1000, 2000, 3000, 4000}},
      // Text that wraps, and any row of a word processor, stays in its cell.
      {"wraps", "\\tarvexspreadsht\\tarvexcellwrap1", longText + "\\cell\\cell\\cell t01\\cell", {},
       {0, 1000, 2000, 3000, 4000}},
      {"text row", "", longText + "\\cell\\cell\\cell t01\\cell", {}, {0, 1000, 2000, 3000, 4000}},
  };
  for (const Case& c : cases) {
    const std::string rtf = "{\\rtf1 \\trowd" + c.setup + (c.forced ? "\\tarvexclforcedspread" : "") + defs +
                            "\\pard\\intbl " + c.cells + "\\row\\pard after\\par}";
    Doc d(rtf);
    ASSERT_EQ(d.pages().size(), 1u) << c.name;
    const RowShapes s = rowShapes(d.shapes(0));
    EXPECT_EQ(s.clips, c.clips) << c.name;
    EXPECT_EQ(s.verticals, c.verticals) << c.name;
  }
}

TEST(EtxTableRows, SpreadsheetCellsSitAtTheBottomOfTheirRow) {
  // A spreadsheet cell is aligned to the bottom unless told otherwise: the
  // one-line cell beside a three-line one sits on the last line.
  const std::string rtf = "{\\rtf1 \\trowd\\tarvexspreadsht\\tarvexcellwrap1\\cellx3000\\cellx6000\\pard\\intbl\\sl-300 " +
                          numbered('a', 1, 3) + "\\cell b01\\cell\\row\\pard c01\\par}";
  Doc d(rtf);
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(std::string(pages[0].body).find("a03b01"), std::string::npos) << pages[0].body;
}

TEST(EtxTableRows, RowsAlignInTheirColumn) {
  // A framed cell 3000 wide in the 8640 of the default column.
  const std::string box = "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15"
                          "\\clbrdrr\\brdrs\\brdrw15\\cellx3000";
  struct Case {
    const char* words;
    int32_t left;  // of the cell's frame, from the body's left edge
  };
  const Case cases[] = {{"", 0}, {"\\trql", 0}, {"\\trqc", (8640 - 3000) / 2}, {"\\trqr", 8640 - 3000}};
  for (const Case& c : cases) {
    Doc d(std::string("{\\rtf1 \\trowd") + c.words + box + "\\pard\\intbl a01\\cell\\row\\pard c01\\par}");
    // The cell's left and right sides.
    EXPECT_EQ(rowShapes(d.shapes(0)).verticals, (std::vector<int32_t>{c.left, c.left + 3000})) << c.words;
  }
}

// The first of merged cells takes the width of every cell merged into it:
// a heading over three columns stands on one line, the cells merged into
// it take no room.
TEST(EtxTableRows, MergedCellsTakeTheWidthOfTheCellsMergedIntoThem) {
  const std::string rtf =
      "{\\rtf1 \\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clmrg\\cellx3000\\cellx4000"
      "\\pard\\intbl Quarterly results\\cell\\cell\\cell Total\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\cellx3000\\cellx4000"
      "\\pard\\intbl North\\cell South\\cell West\\cell Sum\\cell\\row\\pard\\par}";
  Doc d(rtf);
  int32_t lefts[8] = {}, rights[8] = {};
  ASSERT_EQ(etx_RowCells(d.s, lefts, rights, 8), 4);
  EXPECT_EQ(std::vector<int32_t>(lefts, lefts + 4), (std::vector<int32_t>{0, 3000, 3000, 3000}));
  EXPECT_EQ(std::vector<int32_t>(rights, rights + 4), (std::vector<int32_t>{3000, 3000, 3000, 4000}));
  // The heading's words share one line of the page.
  std::vector<EtxPieceInfo> pieces(64);
  pieces.resize(static_cast<size_t>(std::clamp(etx_PagePieces(d.s, 0, pieces.data(), 64), 0, 64)));
  std::vector<int32_t> tops;
  for (const EtxPieceInfo& p : pieces)
    if (std::string(p.text).find("Quarterly") != std::string::npos || std::string(p.text).find("results") != std::string::npos)
      tops.push_back(p.y);
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops[0]), static_cast<long>(tops.size()));
}

TEST(EtxTableRows, RightToLeftRowsRunFromTheRight) {
  // The table's left border belongs to the first cell, which stands
  // rightmost in a right-to-left row: the side is drawn at the table's right
  // edge. The row then moves left by its "trleft".
  struct Case {
    const char* words;
    std::vector<int32_t> verticals;
  };
  const Case cases[] = {
      {"", {0}},
      {"\\rtlrow", {3000}},
      {"\\rtlrow\\trleft500", {2000}},  // mirrored to 2000-2500, then 500 to the left
      {"\\rtlrow\\trbrdrr\\brdrs\\brdrw15", {0, 3000}},
  };
  for (const Case& c : cases) {
    Doc d(std::string("{\\rtf1 \\trowd") + c.words +
          "\\trbrdrl\\brdrs\\brdrw15\\cellx1000\\cellx3000\\pard\\intbl a01\\cell b01\\cell\\row\\pard c01\\par}");
    EXPECT_EQ(rowShapes(d.shapes(0)).verticals, c.verticals) << c.words;
  }
}

// ---- through the formatted-text pages of a file ----

FileRecord tableLayoutFileRecord(const char* name, uint16_t page) {
  FileRecord r{};
  std::snprintf(r.directory, sizeof r.directory, "%s", "/tmp/Tables");
  std::snprintf(r.fileName, sizeof r.fileName, "%s", name);
  r.pageIndex = page;
  return r;
}

void* tableLayoutTextObject(ElementRecord* e) { return reinterpret_cast<FormattedTextElement*>(e)->textObject; }

// The element group of a sheet's element.
GroupElement* sheetGroup(ElementRecord* sheet) {
  auto* inner = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(tableLayoutTextObject(sheet), 1));
  if (inner == nullptr) return nullptr;
  auto* g = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(tableLayoutTextObject(inner), 1));
  return g != nullptr && g->type == ELT_GROUP ? reinterpret_cast<GroupElement*>(g) : nullptr;
}

// The texts of the formatted-text elements of a group, at every depth.
std::string textsOf(GroupElement* g, int depth = 0) {
  std::string out;
  if (g == nullptr || depth > 8) return out;
  for (ElementRecord* c = g->firstChild; c != nullptr; c = c->next) {
    if (c->type == ELT_GROUP) {
      out += textsOf(reinterpret_cast<GroupElement*>(c), depth + 1);
    } else if (c->type == ELT_FORMATTED_TEXT) {
      int32_t n = 0;
      const char* t = ETX_ObjQueryText(tableLayoutTextObject(c), &n);
      if (t != nullptr && n > 0) out.append(t, static_cast<size_t>(n));
    }
  }
  return out;
}

// The clip groups of a group: a mask group whose first child is a mask.
std::vector<GroupElement*> clipGroupsOf(GroupElement* g) {
  std::vector<GroupElement*> out;
  if (g == nullptr) return out;
  for (ElementRecord* c = g->firstChild; c != nullptr; c = c->next) {
    if (c->type != ELT_GROUP) continue;
    auto* sub = reinterpret_cast<GroupElement*>(c);
    if ((sub->groupFlags & GRF_MSK) && sub->firstChild != nullptr && (sub->firstChild->flags & ELF_MASK))
      out.push_back(sub);
  }
  return out;
}

TEST(EtxTableRows, ASplitRowLaidOutAgainFromItsPageStartShowsTheSame) {
  // A row over three pages: sheet 1 laid out again from its page start
  // (after sheets 0-2 were measured) shows what a layout in order shows.
  const std::string rtf = "{\\rtf1 \\trowd\\cellx3000\\cellx6000\\pard\\intbl\\sl-300 " + numbered('a', 1, 99) +
                          "\\cell b01\\cell\\row\\pard c01\\par}";
  FileRecord a0 = tableLayoutFileRecord("again.rtf", 0), a1 = tableLayoutFileRecord("again.rtf", 1), a2 = tableLayoutFileRecord("again.rtf", 2);
  ElementRecord* first = ETX_FtxtCreateEGF(&a0, build(rtfTokens(rtf)));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(ETX_FtxtQueryExists(&a2), 1);
  ElementRecord* again = ETX_FtxtCreateEGF(&a1, nullptr);
  ASSERT_NE(again, nullptr);
  FileRecord b0 = tableLayoutFileRecord("inorder.rtf", 0), b1 = tableLayoutFileRecord("inorder.rtf", 1);
  ElementRecord* other = ETX_FtxtCreateEGF(&b0, build(rtfTokens(rtf)));
  ASSERT_NE(other, nullptr);
  ElementRecord* inOrder = ETX_FtxtCreateEGF(&b1, nullptr);
  ASSERT_NE(inOrder, nullptr);
  const std::string shown = textsOf(sheetGroup(again));
  EXPECT_EQ(shown, textsOf(sheetGroup(inOrder)));
  EXPECT_EQ(shown.substr(0, 3), "a44") << shown;
  EXPECT_EQ(shown.find("b01"), std::string::npos) << shown;
  for (ElementRecord* e : {first, again, other, inOrder}) EEL_DestroyObject(e);
}

TEST(EtxTableRows, SpilledTextIsDrawnInAClipGroup) {
  const std::string rtf = "{\\rtf1 \\trowd\\tarvexspreadsht\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl "
                          "s01 spills over its empty neighbours\\cell\\cell t01\\cell\\row\\pard after\\par}";
  FileRecord r = tableLayoutFileRecord("spill.rtf", 0);
  ElementRecord* e = ETX_FtxtCreateEGF(&r, build(rtfTokens(rtf)));
  ASSERT_NE(e, nullptr);
  GroupElement* g = sheetGroup(e);
  ASSERT_NE(g, nullptr);
  // The page is drawn through a clip group of its own, the cut cell
  // through one inside it.
  const auto pages = clipGroupsOf(g);
  ASSERT_EQ(pages.size(), 1u);
  const auto clips = clipGroupsOf(pages[0]);
  ASSERT_EQ(clips.size(), 1u);
  // The spilled text is inside the clip group, the filled neighbour's not.
  const std::string inside = textsOf(clips[0]);
  EXPECT_EQ(inside.substr(0, 3), "s01") << inside;
  EXPECT_EQ(inside.find("t01"), std::string::npos) << inside;
  EEL_DestroyObject(e);
}

TEST(EtxFrames, HeadersAndFootersAreLaidOutAsSections) {
  struct Case {
    const char* name;
    std::string setup;
    int32_t topArea;
    std::string header;
  };
  const Case cases[] = {
      // A table in a header: its cells side by side, three lines high.
      {"table", "{\\header\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\sl-300 h01\\line h02\\line h03\\cell h04\\cell"
                "\\row\\pard\\sl-300 h05\\par}",
       720 + 4 * 300, "h01h02h03h04h05"},
      // A page break does not break a header.
      {"page break", "{\\header\\sl-300 h01\\par\\page h02\\par\\page h03\\par}", 720 + 3 * 300, "h01h02h03"},
      {"break first", "{\\header\\sl-300\\page h01\\par h02\\par h03\\par}", 720 + 3 * 300, "h01h02h03"},
      {"four lines", "{\\header\\sl-300 h01\\par h02\\par h03\\par h04\\par}", 720 + 4 * 300, "h01h02h03h04"},
  };
  for (const Case& c : cases) {
    Doc d("{\\rtf1 " + c.setup + "\\pard body\\par}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), 1u) << c.name;
    EXPECT_EQ(pages[0].topArea, c.topArea) << c.name;
    std::string h = pages[0].header;
    h.erase(std::remove_if(h.begin(), h.end(), [](char ch) { return ch == '\r' || ch == '\n' || ch == '\t'; }),
            h.end());
    EXPECT_EQ(h, c.header) << c.name;
    // The header object answers its frame's height once laid out.
    void* header = etx_SrcObjectSlot(d.s, 8);
    ASSERT_NE(header, nullptr) << c.name;
    EtxMetrics m{};
    ASSERT_EQ(etx_ObjMetrics(header, &m), 0);
    EXPECT_EQ(m.ascent, c.topArea - 720) << c.name;
  }
}

TEST(EtxFrames, HeaderSizeOfAPageComesFromItsFrame) {
  const std::string rtf = "{\\rtf1 {\\header\\sl-300 h01\\par h02\\par h03\\par h04\\par}{\\footer\\sl-300 f01\\par}"
                          "\\pard body\\par}";
  FileRecord r = tableLayoutFileRecord("frames.rtf", 0);
  ElementRecord* e = ETX_FtxtCreateEGF(&r, build(rtfTokens(rtf)));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ETX_ObjQueryStdObj(tableLayoutTextObject(e), 1), nullptr);
  EXPECT_EQ(ETX_FtxtQueryHeaderSize(tableLayoutTextObject(e)), 720 + 1200);
  EXPECT_EQ(ETX_FtxtQueryFooterSize(tableLayoutTextObject(e)), 1440);
  EXPECT_NE(textsOf(sheetGroup(e)).find("h04"), std::string::npos);
  EEL_DestroyObject(e);
}

TEST(EtxPageGrowth, ExpandFlagsGrowThePage) {
  struct Case {
    const char* name;
    std::string rtf;
    std::vector<std::pair<int32_t, int32_t>> sizes;  // width, height of each page
  };
  const std::string hundred = "\\sl-300 " + repeat("line\\par ", 100);
  const std::string wide = "\\trowd\\cellx20000\\pard\\intbl wide\\cell\\row\\pard after\\par";
  const Case cases[] = {
      // 100 lines of 300 twips: 30,000 twips of body on one page.
      {"y", "{\\rtf1 \\tarvexpgexpandy " + hundred + "}", {{12240, 1440 + 30000 + 1440}}},
      {"none", "{\\rtf1 " + hundred + "}", {{12240, 15840}, {12240, 15840}, {12240, 15840}}},
      // A row 20,000 twips wide: the page takes it and the right margin.
      {"x", "{\\rtf1 \\tarvexpgexpandx " + wide + "}", {{1800 + 20000 + 1800, 15840}}},
      {"x none", "{\\rtf1 " + wide + "}", {{12240, 15840}}},
      // A short section does not shrink a growing page.
      {"y short", "{\\rtf1 \\tarvexpgexpandy short\\par}", {{12240, 15840}}},
  };
  for (const Case& c : cases) {
    Doc d(c.rtf);
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), c.sizes.size()) << c.name;
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(std::make_pair(pages[i].width, pages[i].height), c.sizes[i]) << c.name << " page " << i;
    }
  }
}

}  // namespace
}  // namespace tarvex::test
