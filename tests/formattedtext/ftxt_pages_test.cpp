// Formatted-text pages of a file: lazy sheets with elements built only for
// the sheet asked for, one shared layout per file, n-up page labels,
// header and footer sizes, the fixed-position walk and the release of the
// whole layout with its last page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "etx_tokens.h"
#include "tarvex07.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

FileRecord fileRecord(const char* name, uint16_t page) {
  FileRecord r{};
  std::snprintf(r.directory, sizeof r.directory, "%s", "/tmp/Ftxt");
  std::snprintf(r.fileName, sizeof r.fileName, "%s", name);
  r.pageIndex = page;
  return r;
}

std::string pagesOf(int n) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < n; ++i) rtf += "page " + std::to_string(i + 1) + (i + 1 < n ? "\\par\\page " : "\\par");
  return rtf + "}";
}

// Sets the preferred page presentation while it lives.
struct Presentation {
  FontXlatPrefs* prefs;
  int16_t saved;
  explicit Presentation(int16_t code)
      : prefs(static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0))), saved(prefs ? prefs->pagePresentation : 1) {
    if (prefs != nullptr) prefs->pagePresentation = code;
  }
  ~Presentation() {
    if (prefs != nullptr) prefs->pagePresentation = saved;
  }
};

void* textObject(ElementRecord* e) { return reinterpret_cast<FormattedTextElement*>(e)->textObject; }

TEST(EtxFtxtPages, SheetsAreLaidOutLazilyAndShared) {
  Presentation one(1);
  TokenSource* source = build(rtfTokens(pagesOf(5)));
  ASSERT_NE(source, nullptr);
  FileRecord r3 = fileRecord("Lazy.rtf", 3);
  ElementRecord* sheet3 = ETX_FtxtCreateEGF(&r3, source);
  ASSERT_NE(sheet3, nullptr);
  EXPECT_EQ(sheet3->type, ELT_FORMATTED_TEXT);
  EXPECT_EQ(etx_ObjType(textObject(sheet3)), 34);
  EXPECT_EQ(ETX_FtxtQueryHeaderSize(textObject(sheet3)), 1440);
  EXPECT_EQ(ETX_FtxtQueryFooterSize(textObject(sheet3)), 1440);
  // The sheets before it were only measured: no element, no header size.
  FileRecord r0 = fileRecord("lazy.RTF", 0);  // the same file, case aside
  EXPECT_EQ(ETX_FtxtQueryExists(&r0), 1);
  ElementRecord* sheet0 = ETX_FtxtCreateEGF(&r0, nullptr);
  ASSERT_NE(sheet0, nullptr);
  EXPECT_EQ(ETX_FtxtQueryHeaderSize(textObject(sheet0)), 0);
  EtxMetrics m{};
  ASSERT_EQ(etx_ObjMetrics(textObject(sheet0), &m), 0);
  EXPECT_EQ(m.width, 12240);
  EXPECT_EQ(m.ascent, 15840);
  EXPECT_EQ(ETX_FtxtQueryFontRemap(&r0), ETX_FtxtQueryFontRemap(&r3));
  // Asking for the element builds it.
  EXPECT_NE(ETX_ObjQueryStdObj(textObject(sheet0), 1), nullptr);
  EXPECT_EQ(ETX_FtxtQueryHeaderSize(textObject(sheet0)), 1440);
  // Past the end there is no sheet.
  FileRecord r9 = fileRecord("Lazy.rtf", 9);
  EXPECT_EQ(ETX_FtxtQueryExists(&r9), 0);
  EXPECT_EQ(ETX_FtxtCreateEGF(&r9, nullptr), nullptr);
  EXPECT_STREQ(ETX_FtxtQueryLabel(&r3), " Seite 4");
  // Releasing the last page frees the layout with its source.
  EEL_DestroyObject(sheet0);
  EXPECT_EQ(ETX_FtxtQueryExists(&r0), 1);
  EEL_DestroyObject(sheet3);
  EXPECT_EQ(ETX_FtxtQueryExists(&r0), 0);
  EXPECT_EQ(ETX_FtxtQueryLabel(&r0), nullptr);
}

TEST(EtxFtxtPages, LabelsOfSeveralPagesPerSheet) {
  struct Case {
    int16_t presentation;
    int pages;
    uint16_t sheet;
    const char* label;
  };
  const Case cases[] = {
      {3, 5, 0, " Seite 1"}, {3, 5, 1, " Seiten 2..3"}, {4, 10, 2, " Seiten 9..12"},
      {2, 4, 1, " Seiten 3..4"}, {1, 2, 1, " Seite 2"}, {7, 2, 1, " Seite 2"},
  };
  for (const Case& c : cases) {
    Presentation p(c.presentation);
    const std::string name = "labels" + std::to_string(c.presentation) + ".rtf";
    FileRecord r = fileRecord(name.c_str(), c.sheet);
    ElementRecord* e = ETX_FtxtCreateEGF(&r, build(rtfTokens(pagesOf(c.pages))));
    ASSERT_NE(e, nullptr) << c.presentation;
    EXPECT_STREQ(ETX_FtxtQueryLabel(&r), c.label) << c.presentation;
    EtxMetrics m{};
    ASSERT_EQ(etx_ObjMetrics(textObject(e), &m), 0);
    const int columns = c.presentation == 4 || c.presentation == 2 || c.presentation == 3 ? 2 : 1;
    EXPECT_EQ(m.width, 12240 * columns) << c.presentation;
    EEL_DestroyObject(e);
  }
}

TEST(EtxFtxtPages, EmptyDocumentStillGivesItsFirstSheet) {
  TokenSource* source = ETX_SrcCreate(nullptr);
  ASSERT_NE(source, nullptr);
  ETX_SrcAppendTokens(source, nullptr, 0);
  FileRecord r = fileRecord("empty.rtf", 0);
  ElementRecord* e = ETX_FtxtCreateEGF(&r, source);
  ASSERT_NE(e, nullptr);
  EEL_DestroyObject(e);
  // Without a layout and without a source there is nothing.
  EXPECT_EQ(ETX_FtxtCreateEGF(&r, nullptr), nullptr);
  EXPECT_EQ(ETX_FtxtQueryFontRemap(&r), nullptr);
}

TEST(EtxFtxtPages, ARaisedRemapRevisionRelaysOnlySheetsAskedFor) {
  Presentation one(1);
  FileRecord r0 = fileRecord("remap.rtf", 0);
  ElementRecord* sheet0 = ETX_FtxtCreateEGF(&r0, build(rtfTokens(pagesOf(3))));
  ASSERT_NE(sheet0, nullptr);
  auto* table = static_cast<FontRemapTable*>(ETX_FtxtQueryFontRemap(&r0));
  if (table == nullptr) EEL_DestroyObject(sheet0);
  ASSERT_NE(table, nullptr) << "the font translation table";
  FileRecord r1 = fileRecord("remap.rtf", 1);
  ElementRecord* sheet1 = ETX_FtxtCreateEGF(&r1, nullptr);
  ASSERT_NE(sheet1, nullptr);
  void* first0 = ETX_ObjQueryStdObj(textObject(sheet0), 1);
  void* first1 = ETX_ObjQueryStdObj(textObject(sheet1), 1);
  ASSERT_NE(first1, nullptr);
  EXPECT_EQ(ETX_ObjQueryStdObj(textObject(sheet1), 1), first1);  // cached
  ASSERT_EQ(FNT_RemapTblCopy(table, table), 0);                 // the translation changed
  // Sheet 0 is asked for and laid out again; sheet 1 keeps its element
  // until it is asked for.
  void* again0 = ETX_ObjQueryStdObj(textObject(sheet0), 1);
  ASSERT_NE(again0, nullptr);
  EXPECT_NE(again0, first0);
  EXPECT_EQ(ETX_FtxtQueryHeaderSize(textObject(sheet1)), 1440);
  void* again1 = ETX_ObjQueryStdObj(textObject(sheet1), 1);
  ASSERT_NE(again1, nullptr);
  EXPECT_NE(again1, first1);
  EEL_DestroyObject(sheet1);
  EEL_DestroyObject(sheet0);
}

// After the translation changed, a later sheet asked for first lays out
// again the sheets before it; an earlier one asked for next still gets a
// fresh element, and the sheets answered before stay answered.
TEST(EtxFtxtPages, ARaisedRemapRevisionRelaysSheetsAskedForInAnyOrder) {
  Presentation one(1);
  FileRecord r0 = fileRecord("remap2.rtf", 0);
  ElementRecord* sheet0 = ETX_FtxtCreateEGF(&r0, build(rtfTokens(pagesOf(4))));
  ASSERT_NE(sheet0, nullptr);
  auto* table = static_cast<FontRemapTable*>(ETX_FtxtQueryFontRemap(&r0));
  if (table == nullptr) EEL_DestroyObject(sheet0);
  ASSERT_NE(table, nullptr) << "the font translation table";
  FileRecord r1 = fileRecord("remap2.rtf", 1), r2 = fileRecord("remap2.rtf", 2), r4 = fileRecord("remap2.rtf", 4);
  ElementRecord* sheet2 = ETX_FtxtCreateEGF(&r2, nullptr);
  ASSERT_NE(sheet2, nullptr);
  void* first0 = ETX_ObjQueryStdObj(textObject(sheet0), 1);
  void* first2 = ETX_ObjQueryStdObj(textObject(sheet2), 1);
  ASSERT_NE(first2, nullptr);
  ASSERT_EQ(FNT_RemapTblCopy(table, table), 0);
  void* again2 = ETX_ObjQueryStdObj(textObject(sheet2), 1);
  ASSERT_NE(again2, nullptr);
  EXPECT_NE(again2, first2);
  void* again0 = ETX_ObjQueryStdObj(textObject(sheet0), 1);
  ASSERT_NE(again0, nullptr);
  EXPECT_NE(again0, first0);
  EXPECT_EQ(ETX_ObjQueryStdObj(textObject(sheet2), 1), again2);  // not laid out a third time
  EXPECT_EQ(ETX_FtxtQueryExists(&r1), 1);
  EXPECT_STREQ(ETX_FtxtQueryLabel(&r2), " Seite 3");
  EXPECT_EQ(ETX_FtxtQueryExists(&r4), 0);
  EEL_DestroyObject(sheet2);
  EEL_DestroyObject(sheet0);
}

int32_t countFixed(void*, ElementRecord* e, void* data, EnumState*) {
  if (e != nullptr && e->type == ELT_FORMATTED_TEXT && (reinterpret_cast<FormattedTextElement*>(e)->flags & 1u))
    ++*static_cast<int*>(data);
  return 0;
}

TEST(EtxFtxtPages, ResetStextAbsBitReachesNestedElements) {
  TokenSource* source = build(rtfTokens("{\\rtf1 one two\\par three\\par}"));
  FileRecord r = fileRecord("fixed.rtf", 0);
  ElementRecord* e = ETX_FtxtCreateEGF(&r, source);
  ASSERT_NE(e, nullptr);
  auto* group = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(textObject(e), 1));
  ASSERT_NE(group, nullptr);
  auto* placed = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(group)->textObject, 1));
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(placed->type, ELT_GROUP);
  int marked = 0;
  for (ElementRecord* c : pageElements(placed)) {
    if (c->type == ELT_FORMATTED_TEXT) {
      reinterpret_cast<FormattedTextElement*>(c)->flags |= 1u;
      ++marked;
    }
  }
  ASSERT_GT(marked, 0);
  reinterpret_cast<FormattedTextElement*>(group)->flags |= 1u;
  EnumState state{};
  state.mask = 31036;
  ETX_Callback_ResetStextAbsBit(nullptr, group, nullptr, &state);
  int fixed = 0;
  countFixed(nullptr, group, &fixed, nullptr);
  for (ElementRecord* c : pageElements(placed)) countFixed(nullptr, c, &fixed, nullptr);
  EXPECT_EQ(fixed, 0);
  EEL_DestroyObject(e);
}

}  // namespace
}  // namespace tarvex::test
