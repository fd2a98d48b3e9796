// The system font driver on the platform's outline fonts (fonts-liberation2
// stands in for Arial): styles found by display name, their classification,
// the GDI font of a binding, text compared pixel by pixel with the
// platform's FreeType text, filled outlines in mirrored views; the GDI font
// cache and font objects of Windows logical fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font_canvas.h"
#include "fontfiles_fixture.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using fontfiles::DriverInstance;
using fontfiles::TagLog;

using fontcanvas::Canvas;
using fontcanvas::MapPtr;
using fontcanvas::viewMap;
using fontcanvas::workOf;

FontDesc arial(int weight, int italic, float size) {
  FontDesc d{};
  std::strcpy(d.primary.name, "Arial");
  d.primary.weight = weight;
  d.primary.italic = italic;
  d.size = size;
  d.widthFactor = 1.0f;
  d.vAlign = 24;
  d.colour = RGB(0, 0, 0);
  return d;
}

// The letter proportion (average width per cent of the height) of the
// style of "Arial" that the platform lists with this weight and slant, from
// the metrics its listing measures; -1 when it lists no such style.
int listedProportion(int weight, int italic) {
  struct Want {
    int weight, italic, proportion = -1;
  } want{weight, italic};
  HDC dc = CreateCompatibleDC(nullptr);
  plat_EnumFontStyles(
      dc, "Arial",
      [](const ENUMLOGFONT* elf, const NEWTEXTMETRIC* tm, DWORD, LPARAM data) -> int {
        auto* w = reinterpret_cast<Want*>(data);
        if (elf->elfLogFont.lfWeight == w->weight && elf->elfLogFont.lfItalic == w->italic && tm->tmHeight != 0)
          w->proportion = uint8_t(tm->tmAveCharWidth * 100 / tm->tmHeight);
        return 1;
      },
      reinterpret_cast<LPARAM>(&want));
  DeleteDC(dc);
  return want.proportion;
}

class SystemDriver : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sys_.ok());
    if (!sys_.find("Arial (BOLD)")) TARVEX_SKIP_MISSING("fonts-liberation2 (Arial)");
  }
  DriverInstance sys_{FNT_TYPE_SYSTEM};
};

TEST_F(SystemDriver, StylesAreFoundByDisplayNameInAnyLetterCase) {
  ResourceFont* bold = sys_.find("Arial (BOLD)");
  EXPECT_EQ(sys_.find("arial (bold)"), bold);
  EXPECT_EQ(sys_.find("ARIAL (Bold)"), bold);
  const FontFaceRef* face = sys_->fontFace(bold);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->name, "Arial");
  EXPECT_EQ(face->weight, 700);
  EXPECT_EQ(face->italic, 0);
  ResourceFont* regular = sys_.find("Arial");
  ASSERT_NE(regular, nullptr);
  EXPECT_NE(regular, bold);
  EXPECT_EQ(sys_->fontFace(regular)->weight, 400);
  EXPECT_EQ(sys_.find(std::string(64, 'A').c_str()), nullptr);
  EXPECT_EQ(sys_.find("No Such Family (BOLD)"), nullptr);
}

TEST_F(SystemDriver, ClassificationOfTheStyles) {
  struct Case {
    const char* name;
    int strokeWeight, slant;
    int weight, italic;
  };
  for (const Case& c : {Case{"Arial (BOLD)", 175, 100, 700, 0}, Case{"Arial (Italic)", 100, 120, 400, 1},
                        Case{"Arial", 100, 100, 400, 0}}) {
    SCOPED_TRACE(c.name);
    ResourceFont* f = sys_.find(c.name);
    ASSERT_NE(f, nullptr);
    TagLog log;
    ASSERT_EQ(sys_.derive(f, log), 0);
    const std::vector<int> seq = log.sequence();
    ASSERT_GE(seq.size(), 6u);
    EXPECT_EQ(seq.front(), 10);
    EXPECT_EQ(seq.back(), 11);
    EXPECT_EQ(log.value(59), 1);
    const fontfiles::TagRecord* cls = log.find(52);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->cls[3], c.strokeWeight);
    EXPECT_EQ(cls->cls[5], c.slant);
    for (int i : {0, 1, 2, 6, 7, 8}) EXPECT_EQ(cls->cls[size_t(i)], 0) << i;
    // The proportion of the metrics the style was listed with, measured
    // when the style is first derived.
    const int proportion = listedProportion(c.weight, c.italic);
    EXPECT_GT(proportion, 0);
    EXPECT_EQ(cls->cls[4], proportion);
    EXPECT_GT(log.value(67), 0);  // a height
    const fontfiles::TagRecord* widths = log.find(80);
    ASSERT_NE(widths, nullptr);
    EXPECT_GT(widths->widths.at('W' - 32), widths->widths.at('i' - 32));
  }
}

TEST_F(SystemDriver, MetricsAfterAGdiReset) {
  ResourceFont* f = sys_.find("Arial");
  ASSERT_NE(f, nullptr);
  TagLog before;
  ASSERT_EQ(sys_.derive(f, before), 0);
  plat_ResetGdi();  // removes the driver's own context and every font
  TagLog after;
  ASSERT_EQ(sys_.derive(f, after), 0);
  EXPECT_GT(after.value(67), 0);  // a height, not the zero of a context that is gone
  EXPECT_EQ(after.value(67), before.value(67));
  EXPECT_EQ(after.value(68), before.value(68));
  // A style first derived after the reset is measured in a new context: its
  // proportion is that of its listing, not the zero of a context that is
  // gone.
  ResourceFont* bold = sys_.find("Arial (BOLD)");
  ASSERT_NE(bold, nullptr);
  TagLog fresh;
  ASSERT_EQ(sys_.derive(bold, fresh), 0);
  const fontfiles::TagRecord* cls = fresh.find(52);
  ASSERT_NE(cls, nullptr);
  EXPECT_GT(cls->cls[4], 0);
  EXPECT_EQ(cls->cls[4], listedProportion(700, 0));
}

// Every style the platform lists for every family it reports, with its
// display name and face, as a driver made now must find them.
struct ListedStyle {
  std::string display;
  FontFaceRef face;
};
std::vector<ListedStyle> listedStyles() {
  struct Listing {
    HDC dc;
    std::vector<ListedStyle> styles;
  } listing{CreateCompatibleDC(nullptr), {}};
  EnumFontFamilies(
      listing.dc, nullptr,
      [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) -> int {
        auto* l = reinterpret_cast<Listing*>(data);
        plat_EnumFontStyleNames(
            l->dc, lf->lfFaceName,
            [](const ENUMLOGFONT* elf, const NEWTEXTMETRIC*, DWORD, LPARAM data) -> int {
              auto* l = reinterpret_cast<Listing*>(data);
              ListedStyle s{};
              std::strncpy(s.face.name, elf->elfLogFont.lfFaceName, sizeof s.face.name - 1);
              s.face.weight = elf->elfLogFont.lfWeight;
              s.face.italic = elf->elfLogFont.lfItalic;
              s.display = fnt_FaceDisplayName(&s.face);
              l->styles.push_back(s);
              return 1;
            },
            data);
        return 1;
      },
      reinterpret_cast<LPARAM>(&listing));
  DeleteDC(listing.dc);
  return listing.styles;
}

// A family's styles are listed when a name that may be one of them is first
// looked up: each is found by its display name whichever families were
// looked up before it (last first here, and families whose names begin
// alike, as "DejaVu Sans" and "DejaVu Sans Mono"), as one of its own face.
TEST_F(SystemDriver, EveryListedStyleIsFoundInAnyOrderOfLookUps) {
  const std::vector<ListedStyle> styles = listedStyles();
  ASSERT_FALSE(styles.empty());
  for (bool backwards : {true, false}) {
    SCOPED_TRACE(backwards ? "last first" : "first first");
    DriverInstance fresh{FNT_TYPE_SYSTEM};
    ASSERT_TRUE(fresh.ok());
    for (size_t k = 0; k < styles.size(); ++k) {
      const ListedStyle& s = styles[backwards ? styles.size() - 1 - k : k];
      if (s.display.size() > 53) continue;  // longer than a lookup name keeps
      SCOPED_TRACE(s.display);
      ResourceFont* f = fresh.find(s.display.c_str());
      ASSERT_NE(f, nullptr);
      const FontFaceRef* face = fresh->fontFace(f);
      ASSERT_NE(face, nullptr);
      EXPECT_STREQ(face->name, s.face.name);
      EXPECT_EQ(face->weight, s.face.weight);
      EXPECT_EQ(face->italic, s.face.italic);
    }
  }
}

// The styles of a family first looked up after a reset of the GDI (which
// removes the driver's own context) are listed in a new context: without
// one the platform lists none and the style would not be found.
TEST_F(SystemDriver, StylesFirstLookedUpAfterAGdiReset) {
  DriverInstance fresh{FNT_TYPE_SYSTEM};
  ASSERT_TRUE(fresh.ok());
  plat_ResetGdi();
  ResourceFont* bold = fresh.find("Times New Roman (BOLD)");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(fresh->fontFace(bold)->weight, 700);
  TagLog log;
  ASSERT_EQ(fresh.derive(bold, log), 0);
  EXPECT_GT(log.value(67), 0);  // a height
}

TEST_F(SystemDriver, BindingMakesTheFontOfTheSizeInPixels) {
  MapPtr map = viewMap();
  double r = 0;
  MPL_GetResXFactor(1, 1, map.get(), &r);
  ASSERT_EQ(r, 200.0);
  Canvas canvas(50, 50);
  const FontDesc d = arial(700, 0, 240);
  FontBinding* binding = nullptr;
  ASSERT_EQ(sys_->setDC(sys_.find("Arial (BOLD)"), nullptr, &d, canvas.record(), map.get(), &binding),
            0);
  LOGFONT lf{};
  int32_t references = 0;
  ASSERT_NE(qel_FontCacheAt(0, &references, &lf), nullptr);
  EXPECT_EQ(lf.lfHeight, -33);  // trunc(200 x 240 x 2.8444...) / 4096
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(references, 1);
  EXPECT_EQ(GetTextAlign(canvas.dc()), UINT(TA_BASELINE));
  EXPECT_EQ(sys_->resetDC(sys_.instance(), binding), 0);
  EXPECT_EQ(GetTextAlign(canvas.dc()), UINT(TA_TOP));
  qel_FontCacheAt(0, &references, nullptr);
  EXPECT_EQ(references, 0);
}

// Binding sets the text state of the context and the reset gives every
// part of it back, the font selected before included.
TEST_F(SystemDriver, BindingGivesTheWholeTextStateBack) {
  MapPtr map = viewMap();
  Canvas canvas(50, 50);
  HDC dc = canvas.dc();
  HFONT mine = CreateFont(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");
  const HGDIOBJ first = SelectObject(dc, mine);
  SetBkMode(dc, OPAQUE);
  SetROP2(dc, R2_XORPEN);
  SetTextAlign(dc, TA_UPDATECP);
  SetTextColor(dc, RGB(10, 20, 30));
  FontDesc d = arial(400, 0, 240);
  d.colour = RGB(200, 100, 50);
  FontBinding* binding = nullptr;
  ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, canvas.record(), map.get(), &binding), 0);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_BASELINE));
  EXPECT_EQ(GetTextColor(dc), RGB(200, 100, 50));
  HGDIOBJ bound = SelectObject(dc, mine);
  EXPECT_NE(bound, mine);
  EXPECT_GE(qel_FontCacheInfo(bound, nullptr, nullptr), 0);  // the cached font of the binding
  SelectObject(dc, bound);
  EXPECT_EQ(sys_->resetDC(sys_.instance(), binding), 0);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_UPDATECP));
  EXPECT_EQ(GetTextColor(dc), RGB(10, 20, 30));
  EXPECT_EQ(SelectObject(dc, first), mine);
  DeleteObject(mine);
}

// On a recording context the binding and its reset make the records of
// their calls one by one, in the order they are made.
TEST_F(SystemDriver, BindingARecordingContextRecordsEachCall) {
  MapPtr map = viewMap();
  const FontDesc d = arial(400, 0, 240);
  qel_FontCacheReset();  // the binding's font is then the newest entry
  HDC got = CreateMetaFile(nullptr);
  ASSERT_NE(got, nullptr);
  FontBinding* binding = nullptr;
  ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, &got, map.get(), &binding), 0);
  void* font = qel_FontCacheAt(0, nullptr, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(sys_->resetDC(sys_.instance(), binding), 0);
  HMETAFILE gotFile = CloseMetaFile(got);

  HDC want = CreateMetaFile(nullptr);
  const UINT align = SetTextAlign(want, TA_BASELINE);
  const int bk = SetBkMode(want, TRANSPARENT);
  const int rop = SetROP2(want, R2_COPYPEN);
  const COLORREF colour = SetTextColor(want, d.colour);
  const HGDIOBJ before = SelectObject(want, static_cast<HFONT>(font));
  SetTextColor(want, colour);
  SetTextAlign(want, align);
  SetBkMode(want, bk);
  SetROP2(want, rop);
  SelectObject(want, before);
  HMETAFILE wantFile = CloseMetaFile(want);
  const UINT n = GetMetaFileBitsEx(gotFile, 0, nullptr);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(GetMetaFileBitsEx(wantFile, 0, nullptr), n);
  std::vector<BYTE> a(n), b(n);
  GetMetaFileBitsEx(gotFile, n, a.data());
  GetMetaFileBitsEx(wantFile, n, b.data());
  EXPECT_EQ(a, b);
  DeleteMetaFile(gotFile);
  DeleteMetaFile(wantFile);
}

TEST_F(SystemDriver, CharactersAreThePlatformsFreeTypeText) {
  MapPtr map = viewMap();
  for (const char* text : {"H", "g", "W"}) {
    SCOPED_TRACE(text);
    Canvas got(200, 150), want(200, 150);
    const FontDesc d = arial(400, 0, 480);
    FontBinding* binding = nullptr;
    ResourceFont* font = sys_.find("Arial");
    ASSERT_EQ(sys_->setDC(font, nullptr, &d, got.record(), map.get(), &binding), 0);
    const MplPoint at = workOf(40, 100, map.get());
    const double x = at.x, y = at.y;
    EXPECT_EQ(sys_->drawChar(sys_.instance(), x, y, uint16_t(uint8_t(text[0])), 1, 30, binding), 0);
    sys_->resetDC(sys_.instance(), binding);
    const MplPoint work{int32_t(x), int32_t(y)};
    MplPoint disp{};
    MPL_PT_XWORKtoDISP(&work, &disp, map.get());
    HFONT f = CreateFont(-66, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(want.dc(), f);
    SetTextAlign(want.dc(), TA_BASELINE);
    SetBkMode(want.dc(), TRANSPARENT);
    SetTextColor(want.dc(), RGB(0, 0, 0));
    const int dx[1] = {30};
    ExtTextOut(want.dc(), disp.x, disp.y, 0, nullptr, text, 1, dx);
    SelectObject(want.dc(), old);
    DeleteObject(f);
    EXPECT_GT(got.inked(), 30);
    EXPECT_EQ(got.pixels(), want.pixels());
  }
}

// A string is drawn whole with one text output call at the reference point,
// with its advances.
TEST_F(SystemDriver, StringDrawnWholeWithItsAdvances) {
  MapPtr map = viewMap();
  const char text[] = "Wgh1";
  const int32_t advances[4] = {40, 28, 25, 22};
  Canvas got(200, 150), want(200, 150);
  const FontDesc d = arial(400, 0, 480);
  const MplPoint at = workOf(20, 100, map.get());
  FontBinding* binding = nullptr;
  ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, got.record(), map.get(), &binding), 0);
  ASSERT_NE(sys_->drawString, nullptr);
  EXPECT_EQ(sys_->drawString(sys_.instance(), at.x, at.y, text, 4, advances, binding), 0);
  EXPECT_EQ(sys_->drawString(sys_.instance(), 0, 0, nullptr, 1, advances, binding), -1);
  sys_->resetDC(sys_.instance(), binding);
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&at, &disp, map.get());
  HFONT f = CreateFont(-66, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(want.dc(), f);
  SetTextAlign(want.dc(), TA_BASELINE);
  SetBkMode(want.dc(), TRANSPARENT);
  SetTextColor(want.dc(), RGB(0, 0, 0));
  const int dx[4] = {40, 28, 25, 22};
  ExtTextOut(want.dc(), disp.x, disp.y, 0, nullptr, text, 4, dx);
  SelectObject(want.dc(), old);
  DeleteObject(f);
  EXPECT_GT(got.inked(), 100);
  EXPECT_EQ(got.pixels(), want.pixels());
}

// Where a string cannot go in one text output call with the characters
// where each would be alone (a mirrored view, a turned font, right-aligned
// text, a scaling map mode), the driver draws nothing and answers so: the
// characters then go one at a time.
TEST_F(SystemDriver, StringsThatCannotGoWholeAreLeftUndrawn) {
  const char text[] = "Wgh1";
  const int32_t advances[4] = {40, 28, 25, 22};
  struct Case {
    const char* name;
    int mirror;
    float orientation;
    uint32_t flags;
    bool scaled;
  };
  const Case cases[] = {{"mirrored", 1, 0, 0, false},
                        {"turned", 0, 450, 0, false},
                        {"right to left", 0, 0, FNT_FLAG_RTL, false},
                        {"scaling map mode", 0, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPtr map = viewMap(c.mirror);
    Canvas canvas(200, 150);
    if (c.scaled) {
      SetMapMode(canvas.dc(), MM_ANISOTROPIC);
      SetWindowExtEx(canvas.dc(), 1, 1, nullptr);
      SetViewportExtEx(canvas.dc(), 1, 1, nullptr);
    }
    FontDesc d = arial(400, 0, 480);
    d.orientation = c.orientation;
    d.flags = c.flags;
    const MplPoint at = workOf(60, 100, map.get());
    FontBinding* binding = nullptr;
    ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, canvas.record(), map.get(), &binding), 0);
    EXPECT_NE(sys_->drawString(sys_.instance(), at.x, at.y, text, 4, advances, binding), 0);
    sys_->resetDC(sys_.instance(), binding);
    EXPECT_EQ(canvas.inked(), 0);
  }
  // A recording context keeps a record per character.
  MapPtr map = viewMap();
  HDC meta = CreateMetaFile(nullptr);
  ASSERT_NE(meta, nullptr);
  struct {
    HDC dc;
  } record{meta};
  const FontDesc d = arial(400, 0, 480);
  FontBinding* binding = nullptr;
  ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, &record, map.get(), &binding), 0);
  EXPECT_NE(sys_->drawString(sys_.instance(), 0, 0, text, 4, advances, binding), 0);
  sys_->resetDC(sys_.instance(), binding);
  DeleteMetaFile(CloseMetaFile(meta));
}

TEST_F(SystemDriver, MirroredViewsFillOutlinesWithAPenOfTheWeight) {
  MapPtr map = viewMap(1);
  ASSERT_NE(MPL_GetMirror(map.get()), 0);
  int inked[2] = {};
  int i = 0;
  for (int weight : {400, 500}) {
    Canvas canvas(200, 150);
    const FontDesc d = arial(weight, 0, 480);
    FontBinding* binding = nullptr;
    ASSERT_EQ(sys_->setDC(sys_.find("Arial"), nullptr, &d, canvas.record(), map.get(), &binding), 0);
    const MplPoint at = workOf(100, 100, map.get());
    EXPECT_EQ(sys_->drawChar(sys_.instance(), at.x, at.y, 'H', 1, 30, binding), 0);
    sys_->resetDC(sys_.instance(), binding);
    inked[i++] = canvas.inked();
  }
  EXPECT_GT(inked[0], 100);
  EXPECT_GT(inked[1], inked[0]);  // the outline drawn two pixels wide
}

TEST(GdiFontCache, SmallHeightsTakeTheVectorFace) {
  qel_FontCacheReset();
  struct Case {
    int height, minimum, escapement;
    const char* face;
    int wantHeight;
  };
  const Case cases[] = {
      {1, 0, 0, "Roman", 2}, {7, 2, 450, "Roman", 7}, {9, 2, 450, "Arial", 9}, {-2, 0, 0, "Roman", 2},
      {3, 5, 0, "Roman", 3}, {20, 5, 900, "Arial", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    void* font = QEL_CreateFont(c.height, 5, c.escapement, 0, 400, 0, 0, 0, 0, 3, 0, 0, 0x22,
                                "Arial", c.minimum);
    LOGFONT lf{};
    int32_t references = 0;
    ASSERT_GE(qel_FontCacheInfo(font, &references, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, c.face);
    EXPECT_EQ(lf.lfHeight, c.wantHeight);
    if (std::strcmp(c.face, "Roman") == 0) {
      EXPECT_EQ(lf.lfQuality, 2);
      EXPECT_EQ(lf.lfCharSet, 1);
      EXPECT_EQ(lf.lfPitchAndFamily, 0);
      EXPECT_EQ(lf.lfOutPrecision, 0);
      if (c.height >= -2 && c.height <= 2) {
        EXPECT_EQ(lf.lfWidth, 0);
      }
    }
    QEL_DeleteFont(font);
  }
  qel_FontCacheReset();
}

TEST(GdiFontCache, EqualFontsShareAHandleKeptUntilTenNewerAreFree) {
  qel_FontCacheReset();
  LOGFONT lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 400;
  std::strcpy(lf.lfFaceName, "Arial");
  LOGFONT same = lf;
  same.lfFaceName[10] = 'x';  // after the terminator: not part of the key
  void* a = QEL_CreateFontIndirect(&lf, 0);
  void* b = QEL_CreateFontIndirect(&same, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  int32_t references = 0;
  qel_FontCacheInfo(a, &references, nullptr);
  EXPECT_EQ(references, 2);
  EXPECT_EQ(QEL_DeleteFont(a), 1);
  EXPECT_EQ(QEL_DeleteFont(b), 1);
  EXPECT_EQ(QEL_DeleteFont(reinterpret_cast<void*>(0x1234)), 1);  // not cached: nothing
  for (int i = 1; i <= 9; ++i) {
    LOGFONT other = lf;
    other.lfHeight = -20 - i;
    void* f = QEL_CreateFontIndirect(&other, 0);
    QEL_DeleteFont(f);
    EXPECT_GE(qel_FontCacheInfo(a, nullptr, nullptr), 0) << i;  // still one of ten
  }
  LOGFONT tenth = lf;
  tenth.lfHeight = -40;
  void* f = QEL_CreateFontIndirect(&tenth, 0);
  EXPECT_GE(qel_FontCacheInfo(a, nullptr, nullptr), 0);  // the new one is held
  QEL_DeleteFont(f);
  EXPECT_EQ(qel_FontCacheInfo(a, nullptr, nullptr), -1);  // ten newer are free: it went
  EXPECT_EQ(qel_FontCacheSize(), 10);
  qel_FontCacheReset();
}

TEST(GdiFontCache, AGdiResetLeavesNoDeadFontCached) {
  qel_FontCacheReset();
  LOGFONT lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 400;
  std::strcpy(lf.lfFaceName, "Arial");
  void* before = QEL_CreateFontIndirect(&lf, 0);
  ASSERT_NE(before, nullptr);
  QEL_DeleteFont(before);  // kept cached, unreferenced
  plat_ResetGdi();         // removes every font the GDI made
  void* after = QEL_CreateFontIndirect(&lf, 0);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  LOGFONT got{};
  EXPECT_EQ(GetObject(after, static_cast<int>(sizeof got), &got), static_cast<int>(sizeof got));
  EXPECT_STREQ(got.lfFaceName, "Arial");
  EXPECT_EQ(got.lfHeight, -20);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(SelectObject(dc, after), nullptr) << "the cached font can be selected";
  DeleteDC(dc);
  EXPECT_EQ(qel_FontCacheSize(), 1);
  QEL_DeleteFont(after);
  qel_FontCacheReset();
}

TEST(Win31Fonts, LogicalFontHeightsBecomeTwips) {
  tarvex::test::TempDir dir("fontwin31");
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  const SystemPrefs saved = *prefs;
  std::snprintf(prefs->fontDatabase, sizeof prefs->fontDatabase, "%s", (dir / "FONTS.FDB").c_str());
  prefs->fontDatabaseImport[0] = 0;
  LOGFONT lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 700;
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  std::strcpy(lf.lfFaceName, "Arial");
  FontObject* font = FNT_FontCreateIndirectWin31(&lf);
  ASSERT_NE(font, nullptr);
  FontDesc d{};
  ASSERT_EQ(fnt_FontGetDesc(font, &d, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(d.size, 240.0f);
  EXPECT_EQ(d.flags & FNT_FLAG_STRIKEOUT, FNT_FLAG_STRIKEOUT);
  EXPECT_EQ(d.flags & FNT_FLAG_UNDERLINE_MASK, 0x10u);
  EXPECT_EQ(d.colour, 0x00FFFFFFu);
  FNT_FontDestroy(font);
  FontObject* other = FNT_FontCreateWin31(300, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(fnt_FontGetDesc(other, &d, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(d.size, 300.0f);
  FNT_FontDestroy(other);
  EXPECT_EQ(FNT_CloseLib(), 0);
  *prefs = saved;
}

}  // namespace
