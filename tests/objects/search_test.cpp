// Text search across the pages of a document window, over a three-page G4
// TIFF made by tiffcp whose pages are given vector layers of texts: the
// matches the search visits forwards and backwards against the
// non-overlapping occurrences python3 finds in the pages' texts, the opening
// and wrapping rules, hidden layers, replacing over two pieces, drawing and
// removing the highlight, bringing the match page into view, and matches
// dropped when memory runs out.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "../elements/draw_canvas.h"
#include "../elements/element_fixture.h"
#include "advise_subscriber.h"
#include "objects_fakes.h"
#include "tarvex07.h"
#include "tarvex14.h"

namespace {

// The size in pixels of each page made, which is also the size of the window's client area and of
// the view window in the undraw test.
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 300;

// A match as the tests compare it: start counts characters from the beginning of the page's joined
// texts, not from the beginning of one element. Searches and python3 can thus be compared with ==,
// even where a match covers two elements.
struct Hit {
  int page;
  int start;
  int length;
  bool operator==(const Hit& o) const { return page == o.page && start == o.start && length == o.length; }
};

std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << "{page " << h.page << ", " << h.start << "+" << h.length << "}";
}

// Copies only the characters; the extra byte, left as RMM_Calloc made it, ends the text. The
// memory comes from the RMM allocator because an element's text is later given to RMM_Free, as the
// replacing test does itself.
char* rmmCopy(const std::string& s) {
  auto* p = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(s.size() + 1), 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

// Fixture that owns at most one open search at a time, in search_. The other members point into
// the document and its window, and are filled by makeBook, which therefore has to run before a
// test touches them.
class TextSearchPages : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    ASSERT_TRUE(fakes::install());
  }
  // The search goes first, while its window, pages and layers still exist; the fakes and the
  // document follow in the reverse order of SetUp.
  void TearDown() override {
    close();
    fakes::remove();
    DocTest::TearDown();
  }

  // Clearing search_ makes a second call harmless, so a test can close its search inside a loop
  // and TearDown can call this again without destroying the object twice.
  void close() {
    if (search_ != nullptr) OBJ_DestroyObject(search_);
    search_ = nullptr;
  }

  // A document of white pages (pnmtotiff G4 pages joined by tiffcp); page p
  // gets a vector layer over its raster with one text element per text of
  // texts[p], placed along a row, and a document window shows page 0.
  void makeBook(const std::vector<std::vector<std::string>>& texts) {
    // A missing tool ends only this function, not the test that called it. MAKE_BOOK tests for
    // that afterwards.
    TARVEX_REQUIRE_TOOL("tiffcp");
    TARVEX_REQUIRE_TOOL("pnmtotiff");
    TARVEX_REQUIRE_TOOL("pbmmake");
    std::vector<std::string> argv{"tiffcp"};
    for (size_t p = 0; p < texts.size(); ++p) {
      // For three pages the final command is "tiffcp p0.tif p1.tif p2.tif book.tif": inputs in
      // page order, the output last.
      const std::string n = "p" + std::to_string(p);
      ASSERT_EQ(tarvex::test::runTool({"pbmmake", "-white", std::to_string(kPageWidth), std::to_string(kPageHeight)},
                                      {.stdoutPath = dir_ / (n + ".pbm")})
                    .status,
                0);
      ASSERT_EQ(
          tarvex::test::runTool({"pnmtotiff", "-g4", dir_ / (n + ".pbm")}, {.stdoutPath = dir_ / (n + ".tif")}).status,
          0);
      argv.push_back(dir_ / (n + ".tif"));
    }
    argv.push_back(dir_ / "book.tif");
    ASSERT_EQ(tarvex::test::runTool(argv).status, 0);
    doc_ = open(dir_ / "book.tif");
    ASSERT_NE(doc_, nullptr);
    // Collected in sibling order, so that pages_[p] is the page that receives texts[p]. The tests
    // use the same index for layers_ and elements_.
    for (void* page = OBJ_GetFirstChild(doc_); page != nullptr; page = OBJ_GetNextSibling(page))
      pages_.push_back(page);
    ASSERT_EQ(pages_.size(), texts.size());
    // One empty list per page up front, so elements_[p] can be indexed even for a page without
    // texts.
    elements_.assign(texts.size(), {});
    for (size_t p = 0; p < texts.size(); ++p) {
      void* page = pages_[p];
      ASSERT_EQ(DOC_LoadAllData(page), 0);
      // The raster layer is the page's only source of a map at this point. Its map is also set on
      // the new layer below, so pixel positions mean the same place in both layers.
      void* base = OBJ_GetFirstChild(page);
      auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, base, 24));
      ASSERT_NE(map, nullptr);
      auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
      ASSERT_NE(layer, nullptr);
      // Inserted behind the existing children, which leaves the raster as the first child. The
      // test that shows the matched page relies on this when it takes the map from
      // OBJ_GetFirstChild.
      ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
      DOC_SetViewProperty(nullptr, layer, 37, reinterpret_cast<intptr_t>(map));
      layers_.push_back(layer);
      EdtDesc* desc = eel_GetEdtDesc(layer);
      ASSERT_NE(desc, nullptr);
      for (size_t i = 0; i < texts[p].size(); ++i) {
        // The values are in the order x0, x1, y0, y1, and only the converted x0 and y0 are used.
        // Five texts make a row: index 1 starts at x 100, y 60, and index 6 at x 100, y 100.
        const MplRect pixel{40 + 60 * static_cast<int32_t>(i % 5), 41, 60 + 40 * static_cast<int32_t>(i / 5), 61};
        MplRect work{}, xwork{};
        ASSERT_EQ(MPL_COMPtoWORK(&pixel, &work, map), 0);
        MPL_WORKtoXWORK(&work, &xwork);
        auto* t = tarvex::test::alloc<TextElement>(ELT_TEXT);
        t->position = {xwork.x0, xwork.y0};
        t->text = rmmCopy(texts[p][i]);
        t->attr.height = Measurement{0, 12.0};
        t->attr.width = Measurement{0, 6.0};
        // The bounding box depends on position, text and character size, so it is calculated after
        // all of them are set and before the element joins the layer.
        EEL_CalcObjectMer(nullptr, &t->hdr);
        EEL_AppendObject(desc->root, &t->hdr);
        // Kept in the order of appending. hitOf and pythonHits join the texts in this order, so it
        // has to be the order in which the search reads the elements.
        elements_[p].push_back(t);
      }
    }
    win_ = window();
    // The edges are inclusive: a width of 400 gives 0 to 399.
    win_->clientRect = MplRect{0, kPageWidth - 1, 0, kPageHeight - 1};
    win_->currentPage = pages_[0];
  }

  // Gives -1 for a page outside the book, null included.
  int pageIndex(void* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
  }

  // The current match as a place in its page's texts joined end to end.
  Hit hitOf(void* search) const {
    // The start is the length of all texts before the first piece's element plus the offset in
    // that element. For "abcd" on the last page of kTexts, 25 characters come before "xab" and the
    // offset there is 1, so start is 26; the pieces "ab" and "cd" give length 4. Without a current
    // match all three numbers are -1. The match page has to be one of pages_, since its index
    // selects the texts.
    auto* s = static_cast<TextSearchData*>(search);
    if (s == nullptr || s->current == nullptr) return Hit{-1, -1, -1};
    const int page = pageIndex(s->matchPage);
    const TextMatchList* m = s->current->match;
    int base = 0, start = -1;
    for (TextElement* t : elements_[static_cast<size_t>(page)]) {
      // Only the first piece decides the start. If its element is not on this page, start stays -1
      // and the comparison with the expected hit fails.
      if (&t->hdr == m->matches[0].element) start = base + m->matches[0].offset;
      base += static_cast<int>(std::strlen(t->text));
    }
    int length = 0;
    for (uint16_t i = 0; i < m->count; ++i) length += m->matches[i].length;
    return Hit{page, start, length};
  }

  // What python3's re.finditer finds, page by page (texts joined).
  std::vector<Hit> pythonHits(const std::string& pattern, bool ignoreCase) const {
    // With -c, sys.argv[0] is "-c" itself, so the pattern is argument 1, the case flag argument 2
    // and the pages follow from 3. re.escape makes the pattern literal text. finditer continues
    // after the end of each match, which gives the non-overlapping rule the search is held to.
    std::vector<std::string> argv{tarvex::test::kPython, "-c",
                                  "import re,sys\n"
                                  "flags=re.I if sys.argv[2]=='1' else 0\n"
                                  "for p,t in enumerate(sys.argv[3:]):\n"
                                  "  for m in re.finditer(re.escape(sys.argv[1]),t,flags):\n"
                                  "    print(p,m.start(),len(m.group(0)))\n",
                                  pattern, ignoreCase ? "1" : "0"};
    // Each page becomes one argument, even if its text is empty, so enumerate counts pages as
    // pages_ does. Joining without a separator lets a match cross elements, while separate
    // arguments keep it from crossing pages.
    for (const auto& page : elements_) {
      std::string joined;
      for (TextElement* t : page) joined += t->text;
      argv.push_back(joined);
    }
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
    // An ASSERT cannot stand here, because it returns without a value. If python3 fails, the test
    // is marked as failed and the hits read so far are still returned.
    EXPECT_EQ(r.status, 0);
    std::vector<Hit> hits;
    std::istringstream in(r.out);
    Hit h{};
    while (in >> h.page >> h.start >> h.length) hits.push_back(h);
    return hits;
  }

  // Every match from the current one on, stepping with next until it fails.
  std::vector<Hit> walk(int32_t (*next)(void*)) {
    // The current match is recorded before the first step, so the list is complete only if the
    // walk begins at one end. The search is left on the last match reached, from which the next
    // walk can go back.
    std::vector<Hit> hits{hitOf(search_)};
    while (next(search_) == 0) hits.push_back(hitOf(search_));
    return hits;
  }

  // The map belongs to the view of a layer in one window, so the same layer can have another map
  // elsewhere. Null if the window has no view of the layer.
  static const MapRecord* layerMap(void* window, void* layer) {
    auto* v = static_cast<LayerViewData*>(DOC_GetView(window, layer));
    return v != nullptr ? v->map : nullptr;
  }

  // The current match's centre in display coordinates.
  MplPoint displayCentre() const {
    // The search gives its point in XWORK coordinates. Only the map of the layer that holds the
    // match, as this window views it, turns that into the pixel where the highlight is expected.
    auto* s = static_cast<TextSearchData*>(search_);
    MplPoint centre{};
    EXPECT_EQ(TSL_SearchGetPoint(search_, &centre), 0);
    MplPoint d{};
    MPL_PT_XWORKtoDISP(&centre, &d, layerMap(win_, s->current->layer));
    return d;
  }

  void* doc_ = nullptr;
  std::vector<void*> pages_;
  std::vector<ElsData*> layers_;
  // elements_[p][i] is the element made from texts[p][i]; the fixture does not free it.
  std::vector<std::vector<TextElement*>> elements_;
  DocwinData* win_ = nullptr;
  void* search_ = nullptr;
};

// Builds the book; a test whose book could not be made ends there.
#define MAKE_BOOK(...)                                 \
  do {                                                 \
    makeBook(__VA_ARGS__);                             \
    if (HasFatalFailure() || IsSkipped()) return;      \
  } while (0)

// Page 0 ends in "xab" and page 1 holds "cd" in an element of its own, so "abcd" is found only on
// page 2, where "xab" and "cdy" are neighbours. "aaaa" begins at 31 of page 0 and gives "aa" at 31
// and 33. "PUMP" with case ignored has five matches, two on page 0 and three on page 2.
const std::vector<std::vector<std::string>> kTexts = {
    {"Pump P-101 feeds the pump house", "aaaa", "xab"},
    {"no such word", "cd"},
    {"pumping aaa into the PUMP", "xab", "cdy", "pump"},
};

TEST_F(TextSearchPages, MatchesInPageOrderAreWhatPythonFinds) {
  MAKE_BOOK(kTexts);
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  struct Case {
    const char* pattern;
    uint32_t flags;
  } cases[] = {
      {"pump", 0},
      {"PUMP", EEL_SEARCH_IGNORE_CASE},
      {"aa", 0},        // non-overlapping: two in "aaaa", one in "aaa"
      {"abcd", 0},      // across two elements of one page, never across pages
      {"p", 0},
      {"e p", 0},
      {"nothing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::vector<Hit> want = pythonHits(c.pattern, (c.flags & EEL_SEARCH_IGNORE_CASE) != 0);
    // The opening starts at the current page, so only page 0 makes the first match of the book the
    // first one found.
    win_->currentPage = pages_[0];
    search_ = TSL_SearchOpen(win_, c.pattern, TSL_SEARCH_FORWARD | c.flags);
    // An opening without any match returns null rather than an empty search, so there is nothing
    // to walk or close.
    if (want.empty()) {
      EXPECT_EQ(search_, nullptr);
      continue;
    }
    ASSERT_NE(search_, nullptr);
    EXPECT_EQ(walk(TSL_SearchNext), want);
    // At the last match of the last page the position stays.
    EXPECT_EQ(TSL_SearchNext(search_), -1);
    EXPECT_EQ(hitOf(search_), want.back());
    // Backwards from there: the same matches in reverse.
    std::vector<Hit> back = walk(TSL_SearchPrev);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, want);
    EXPECT_EQ(hitOf(search_), want.front());
    // First and last from any position.
    ASSERT_EQ(TSL_SearchLast(search_), 0);
    EXPECT_EQ(hitOf(search_), want.back());
    ASSERT_EQ(TSL_SearchFirst(search_), 0);
    EXPECT_EQ(hitOf(search_), want.front());
    // search_ is overwritten by the next case, so the search has to be destroyed here.
    close();
  }
}

// Leaving out TSL_SEARCH_FORWARD searches backwards. The wrap flag helps the forward search from
// page 2 back to "valve" on page 0, but a backward search from page 0 does not go round to "gauge"
// on page 2.
TEST_F(TextSearchPages, OpeningFromAPage) {
  MAKE_BOOK({{"valve"}, {"pipe"}, {"gauge"}});
  struct Case {
    const char* what;
    int from;
    const char* pattern;
    uint32_t flags;
    int page;  // of the match found, -1: none
  } cases[] = {
      {"forwards, nothing later", 2, "valve", TSL_SEARCH_FORWARD, -1},
      {"forwards, wrapping to the first page", 2, "valve", TSL_SEARCH_FORWARD | TSL_SEARCH_WRAP, 0},
      {"forwards from the page itself", 1, "pipe", TSL_SEARCH_FORWARD, 1},
      {"backwards", 2, "valve", 0, 0},
      {"backwards, nothing before", 0, "gauge", TSL_SEARCH_WRAP, -1},
      {"forwards, a later page", 0, "gauge", TSL_SEARCH_FORWARD, 2},
      {"an empty pattern", 0, "", TSL_SEARCH_FORWARD | TSL_SEARCH_WRAP, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win_->currentPage = pages_[static_cast<size_t>(c.from)];
    search_ = TSL_SearchOpen(win_, c.pattern, c.flags);
    if (c.page < 0) {
      EXPECT_EQ(search_, nullptr);
      continue;
    }
    ASSERT_NE(search_, nullptr);
    EXPECT_EQ(pageIndex(TSL_SearchQueryPage(search_)), c.page);
    // The match belongs to the vector layer that makeBook added, not to the raster below it.
    EXPECT_EQ(TSL_SearchQueryLayer(search_), layers_[static_cast<size_t>(c.page)]);
    close();
  }
  // Without a window, a current page or a pattern there is no search.
  EXPECT_EQ(TSL_SearchOpen(nullptr, "valve", TSL_SEARCH_FORWARD), nullptr);
  EXPECT_EQ(TSL_SearchOpen(win_, nullptr, TSL_SEARCH_FORWARD), nullptr);
  // Done last, because the calls above need a current page to show that the window or the pattern
  // alone is the reason for null.
  win_->currentPage = nullptr;
  EXPECT_EQ(TSL_SearchOpen(win_, "valve", TSL_SEARCH_FORWARD | TSL_SEARCH_WRAP), nullptr);
}

TEST_F(TextSearchPages, HiddenLayersAreNotSearched) {
  MAKE_BOOK({{"tag 1"}, {"tag 2"}, {"tag 3"}});
  // Set for this window's view of the layer, whereas makeBook sets the map with no window. The
  // page itself stays in the book, and the walk has to pass over it to reach page 2.
  DOC_SetViewProperty(win_, layers_[1], 11, 0);
  search_ = TSL_SearchOpen(win_, "tag", TSL_SEARCH_FORWARD);
  ASSERT_NE(search_, nullptr);
  EXPECT_EQ(walk(TSL_SearchNext), (std::vector<Hit>{{0, 0, 3}, {2, 0, 3}}));
}

// The pattern matches across the line break, which belongs to neither piece: "abcde" is 5 long and
// "fghi" 4. The new text fills the first piece up to its old length and the last takes the rest,
// however long. So 7 characters become 5 and 2, 3 become 3 and 0, and 12 become 5 and 7. The line
// break remains in each result.
TEST_F(TextSearchPages, ReplacingSpreadsTheNewLengthOverThePieces) {
  MAKE_BOOK({{"abcde\nfghi"}, {"x"}, {"y"}});
  TextElement* t = elements_[0][0];
  struct Case {
    const char* text;
    int32_t length;
    uint16_t first, second;
    const char* result;
  } cases[] = {
      {"1234567", 7, 5, 2, "12345\n67"},
      {"123", 3, 3, 0, "123\n"},
      {"123456789ABC", 12, 5, 7, "12345\n6789ABC"},
      {"12", 100, 2, 0, "12\n"},  // a length past the text's end stops there
      {nullptr, 4, 0, 0, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The previous case changed the text, so each case starts from a new copy. The old one is
    // freed while no search is open on it.
    RMM_Free(t->text);
    t->text = rmmCopy("abcde\nfghi");
    search_ = TSL_SearchOpen(win_, "abcdefghi", TSL_SEARCH_FORWARD);
    ASSERT_NE(search_, nullptr);
    auto* s = static_cast<TextSearchData*>(search_);
    // An ASSERT, because the lines below index the second piece.
    ASSERT_EQ(s->current->match->count, 2);
    EXPECT_EQ(s->current->match->matches[0].length, 5);
    EXPECT_EQ(s->current->match->matches[1].length, 4);
    ASSERT_EQ(TSL_SearchReplace(search_, c.text, c.length), 0);
    EXPECT_EQ(s->current->match->matches[0].length, c.first);
    EXPECT_EQ(s->current->match->matches[1].length, c.second);
    EXPECT_STREQ(t->text, c.result);
    close();
  }
  // Only a search with a current match replaces.
  EXPECT_EQ(TSL_SearchReplace(nullptr, "x", 1), -1);
  EXPECT_EQ(TSL_SearchReplace(win_, "x", 1), -1);
}

TEST_F(TextSearchPages, TheHighlightIsDrawnOnTheMatchPageOnly) {
  MAKE_BOOK({{"valve"}, {"pipe"}, {"gauge"}});
  search_ = TSL_SearchOpen(win_, "valve", TSL_SEARCH_FORWARD);
  ASSERT_NE(search_, nullptr);
  auto* view = static_cast<PageViewData*>(DOC_GetView(win_, pages_[0]));
  ASSERT_NE(view, nullptr);
  view->display.dspDisplayMode = 1;  // colour
  // Taken once for all cases: neither the page shown nor the inversion is expected to move the
  // match, so each case can look at the same pixel.
  const MplPoint at = displayCentre();
  // The canvas can be read only inside its bounds.
  ASSERT_TRUE(at.x >= 0 && at.x < drawcanvas::kW && at.y >= 0 && at.y < drawcanvas::kH) << at.x << "," << at.y;
  struct Case {
    const char* what;
    int shownPage;
    int inverted;
    uint32_t allowed;
    uint32_t colour;  // at the match; white: nothing drawn
  } cases[] = {
      {"normal page: cyan", 0, 0, 1, 0x00FFFFu},
      {"inverted page: green", 0, 1, 1, 0x00FF00u},
      {"highlight not allowed", 0, 0, 0, 0xFFFFFFu},
      {"the window shows another page", 1, 0, 1, 0xFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new canvas for each case, so a highlight drawn by an earlier case cannot be mistaken for
    // one of this case.
    drawcanvas::Canvas canvas;
    win_->currentPage = pages_[static_cast<size_t>(c.shownPage)];
    // The view is that of page 0 in all cases, the match page, even when the window shows page 1.
    view->display.dspInvert = c.inverted;
    TSL_SearchAllowMatchHighlight(search_, c.allowed);
    EXPECT_EQ(TSL_SearchDrawHighlight(win_, canvas.dc(), search_), 0);
    EXPECT_EQ(canvas.at(at.x, at.y), c.colour);
    // A white pixel at the match would not exclude drawing elsewhere, so the whole canvas has to
    // be without ink. The call answers 0 whether or not it draws.
    if (c.colour == 0xFFFFFFu) {
      EXPECT_EQ(canvas.inked(), 0);
    }
  }
}

// The view window of the undraw test: records what each paint was asked for
// and whether the search allowed its highlight meanwhile.
struct PaintSeen {
  std::vector<RECT> rects;
  std::vector<BOOL> erase;
  std::vector<uint32_t> highlight;
  int erased = 0;
  void* search = nullptr;
};
// Global because the window procedure receives no pointer to the test. The search has to be set
// before a paint arrives, since viewProc reads its highlight flag.
PaintSeen g_paint;

LRESULT viewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Counted and then passed on to DefWindowProc as usual. BeginPaint sends this message when the
  // invalidated area was marked for erasing, so a count of 0 shows that it was not.
  if (m == WM_ERASEBKGND) ++g_paint.erased;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    g_paint.rects.push_back(ps.rcPaint);
    g_paint.erase.push_back(ps.fErase);
    // Read during the paint, because the flag is lowered only for that time and is back when the
    // undraw call returns.
    g_paint.highlight.push_back(static_cast<TextSearchData*>(g_paint.search)->highlight);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(TextSearchPages, UndrawingRepaintsTheMatchAreaWithoutErasing) {
  MAKE_BOOK({{"valve"}, {"pipe"}, {"gauge"}});
  WNDCLASS wc{};
  wc.lpfnWndProc = viewProc;
  wc.lpszClassName = "Test:SearchView";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND view = CreateWindowEx(0, "Test:SearchView", "v", WS_POPUP | WS_VISIBLE, 0, 0, kPageWidth, kPageHeight,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  // Drops the area left to paint from showing the window; otherwise the first paint would cover
  // the whole client area instead of the match.
  ValidateRect(view, nullptr);
  search_ = TSL_SearchOpen(win_, "valve", TSL_SEARCH_FORWARD);
  ASSERT_NE(search_, nullptr);
  // Cleared after the window is up, so erasing caused by its creation is not counted.
  g_paint = PaintSeen{};
  g_paint.search = search_;
  // The bounding box of the match's corners in display coordinates.
  auto* s = static_cast<TextSearchData*>(search_);
  const MapRecord* map = layerMap(win_, s->current->layer);
  ASSERT_NE(map, nullptr);
  // Starts inside out, so the first corner replaces all four values.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const MplPoint& c : s->current->match->matches[0].corners) {
    MplPoint d{};
    MPL_PT_XWORKtoDISP(&c, &d, map);
    box.left = std::min(box.left, d.x);
    box.top = std::min(box.top, d.y);
    // RECT excludes its right and bottom edges: a corner at x 70 needs right = 71 for its pixel to
    // be repainted.
    box.right = std::max(box.right, d.x + 1);
    box.bottom = std::max(box.bottom, d.y + 1);
  }
  // Windows clips the paint rectangle to the client area, so the comparison below holds only for a
  // box that lies wholly inside.
  ASSERT_TRUE(box.left >= 0 && box.right <= kPageWidth && box.top >= 0 && box.bottom <= kPageHeight);
  GuiRef ref{};
  ref.window = view;
  EXPECT_EQ(TSL_SearchUndrawHighlight(&ref, search_), 0);
  // No messages are pumped in between: the paint has to take place within the undraw call, and
  // just once.
  ASSERT_EQ(g_paint.rects.size(), 1u);
  EXPECT_EQ(g_paint.rects[0].left, box.left);
  EXPECT_EQ(g_paint.rects[0].top, box.top);
  EXPECT_EQ(g_paint.rects[0].right, box.right);
  EXPECT_EQ(g_paint.rects[0].bottom, box.bottom);
  EXPECT_EQ(g_paint.erased, 0);
  EXPECT_EQ(g_paint.highlight[0], 0u) << "the repaint draws no highlight";
  EXPECT_EQ(s->highlight, 1u) << "the flag is back afterwards";
  DestroyWindow(view);
}

TEST_F(TextSearchPages, ShowingTheMatchedPage) {
  MAKE_BOOK({{"valve"}, {"pipe"}, {"gauge"}});
  // Without a search of the window nothing happens.
  EXPECT_EQ(TSL_SearchShowMatchedPage(win_), 0);
  EXPECT_EQ(win_->currentPage, pages_[0]);
  EXPECT_EQ(TSL_SearchShowMatchedPage(nullptr), 0);
  search_ = TSL_SearchOpen(win_, "gauge", TSL_SEARCH_FORWARD);
  ASSERT_NE(search_, nullptr);
  ASSERT_EQ(TSL_SearchQueryPage(search_), pages_[2]);
  // The window's own search field is what the call looks at, as the first check shows with an open
  // window but no search. The field does not take over ownership, so it is cleared at the end
  // before the fixture destroys the search.
  win_->search = search_;
  auto* target = static_cast<PageViewData*>(DOC_GetView(win_, pages_[2]));
  ASSERT_NE(target, nullptr);
  // A reference, so the checks after each call see the area as the call left it.
  MplRect& area = target->display.dspView;
  // The match in page coordinates.
  MplPoint centre{}, work{}, point{};
  // Goes from XWORK over WORK to page coordinates, the system in which the visible area is given.
  // The last step uses the map of the raster layer, the page's first child.
  ASSERT_EQ(TSL_SearchGetPoint(search_, &centre), 0);
  MPL_PT_XWORKtoWORK(&centre, &work);
  ASSERT_EQ(MPL_PT_WORKtoPAGE(&work, &point, layerMap(win_, OBJ_GetFirstChild(pages_[2]))), 0);
  struct Case {
    const char* what;
    MplRect area;  // the visible area of the match page before
    bool moves;
  } cases[] = {
      {"far left and above", {-5000, -4000, -5000, -4200}, true},
      {"right of the match only", {point.x + 10, point.x + 110, point.y - 50, point.y + 50}, true},
      {"around the match", {point.x - 20, point.x + 20, point.y - 20, point.y + 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the first page, so each case has to change the page as well as judge the area. In
    // the second case only x is outside, which is enough to move it.
    win_->currentPage = pages_[0];
    win_->redraw = 0;
    area = c.area;
    ASSERT_EQ(TSL_SearchShowMatchedPage(win_), 0);
    EXPECT_EQ(win_->currentPage, pages_[2]);
    // The match lies inside the visible area (placed again for the
    // window's display when it moved).
    EXPECT_TRUE(point.x >= area.x0 && point.x <= area.x1) << point.x << " " << area.x0 << ".." << area.x1;
    EXPECT_TRUE(point.y >= area.y0 && point.y <= area.y1) << point.y << " " << area.y0 << ".." << area.y1;
    // Changing the page alone does not set redraw; only a moved area does.
    EXPECT_EQ(win_->redraw, c.moves ? 1 : 0);
    if (!c.moves) {
      EXPECT_EQ(area.x0, c.area.x0);
      EXPECT_EQ(area.y0, c.area.y0);
    }
  }
  win_->search = nullptr;
}

TEST_F(TextSearchPages, AutomationClientsHearOfThePageChange) {
  MAKE_BOOK({{"valve"}, {"pipe"}, {"gauge"}});
  // Comes before the subscription, which needs the automation side to be running.
  API_Initialize();
  tarvex::test::AdviseSubscriber client;
  ASSERT_EQ(client.subscribe(10), 0);
  search_ = TSL_SearchOpen(win_, "gauge", TSL_SEARCH_FORWARD);
  ASSERT_NE(search_, nullptr);
  win_->search = search_;
  win_->currentPage = pages_[0];
  ASSERT_EQ(TSL_SearchShowMatchedPage(win_), 0);
  ASSERT_EQ(win_->currentPage, pages_[2]);
  // The message is delivered only when pumped, so the deliveries are counted after this.
  tarvex::test::AdviseSubscriber::pump();
  ASSERT_EQ(client.deliveries.size(), 1u);
  EXPECT_EQ(client.deliveries[0].u32(2), OBJ_GetObjectID(win_));
  EXPECT_EQ(client.deliveries[0].u32(34), OBJ_GetObjectID(pages_[2]));
  // The page number counts from 1: pages_[2] is reported as 3, right behind its 4-byte id at
  // offset 34.
  EXPECT_EQ(client.deliveries[0].u16(38), 3);
  win_->search = nullptr;
  api_ResetState();
}

TEST_F(TextSearchPages, TheSearchRecord) {
  MAKE_BOOK({{"valve valve"}, {"pipe"}, {"gauge"}});
  std::string pattern = "valve";
  search_ = TSL_SearchOpen(win_, pattern.c_str(), TSL_SEARCH_FORWARD | EEL_SEARCH_WHOLE_WORDS);
  ASSERT_NE(search_, nullptr);
  pattern[0] = 'X';  // the search keeps its own copy
  EXPECT_STREQ(TSL_SearchGetPattern(search_), "valve");
  EXPECT_EQ(TSL_SearchGetFlags(search_), TSL_SEARCH_FORWARD | EEL_SEARCH_WHOLE_WORDS);
  // Answers with the flags now set, unlike TSL_SearchAllowMatchHighlight below, which answers with
  // the value before the call.
  EXPECT_EQ(TSL_SearchSetFlags(search_, 3u), 3u);
  EXPECT_EQ(TSL_SearchGetFlags(search_), 3u);
  EXPECT_EQ(TSL_SearchGetMatchPage(search_), pages_[0]);
  EXPECT_EQ(TSL_SearchAllowMatchHighlight(search_, 0), 1u);
  EXPECT_EQ(TSL_SearchAllowMatchHighlight(search_, 1), 0u);
  // The point is the mean of the first piece's corners, each divided by 4.
  auto* s = static_cast<TextSearchData*>(search_);
  // Points into the match itself, so the copy below replaces the real corners and the expected
  // point can be worked out by hand.
  MplPoint* corners = s->current->match->matches[0].corners;
  const MplPoint set[4] = {{-7, 1}, {5, 2}, {9, 100}, {-3, 101}};
  std::copy(set, set + 4, corners);
  MplPoint p{};
  ASSERT_EQ(TSL_SearchGetPoint(search_, &p), 0);
  // Each division drops its fraction towards zero before adding: -7, 5, 9 and -3 give -1, 1, 2 and
  // 0, together 2, where dividing the sum 4 would give 1. Likewise y is 50, not 51.
  EXPECT_EQ(p.x, -1 + 1 + 2 + 0);
  EXPECT_EQ(p.y, 0 + 0 + 25 + 25);
  EXPECT_EQ(TSL_SearchGetPoint(search_, nullptr), -1);
  // Objects of another class answer as no search.
  EXPECT_EQ(TSL_SearchNext(win_), -1);
  EXPECT_EQ(TSL_SearchPrev(win_), -1);
  EXPECT_EQ(TSL_SearchFirst(win_), -1);
  EXPECT_EQ(TSL_SearchLast(win_), -1);
  EXPECT_EQ(TSL_SearchQueryPage(win_), nullptr);
  EXPECT_EQ(TSL_SearchQueryLayer(win_), nullptr);
  EXPECT_EQ(TSL_SearchGetPattern(win_), nullptr);
  EXPECT_EQ(TSL_SearchGetPoint(win_, &p), -1);
  // The window is refused, not destroyed; TearDown still needs it.
  EXPECT_EQ(TSL_SearchClose(win_), -1);
  EXPECT_EQ(OBJ_GetClass(search_), OBJCLASS_TEXT_SEARCH);
}

// The search allocates the pattern's copy first, then a node and its data for each match. Letting
// 1 or 2 allocations pass loses the match at 0 of "tag tag", so the walk starts at 4; letting 3
// pass loses the one at 4. Without the pattern's copy there is no search at all.
TEST_F(TextSearchPages, AMatchThatCannotBeKeptIsDroppedAndTheSearchGoesOn) {
  MAKE_BOOK({{"tag tag"}, {"tag"}, {"x"}});
  struct Case {
    const char* what;
    int passFirst;  // allocations of the search that succeed before one fails
    std::vector<Hit> visited;
  } cases[] = {
      {"the pattern's copy", 0, {}},
      {"the first match's node", 1, {{0, 4, 3}, {1, 0, 3}}},
      {"the first match's data", 2, {{0, 4, 3}, {1, 0, 3}}},
      {"the second match's node", 3, {{0, 0, 3}, {1, 0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::state().failSource = "islsrch";
    fakes::state().failAfter = c.passFirst;
    fakes::state().failCount = 1;
    search_ = TSL_SearchOpen(win_, "tag", TSL_SEARCH_FORWARD);
    // Ends the failures with the opening, so the steps of the walk run with memory available.
    fakes::state().failCount = 0;
    if (c.visited.empty()) {
      EXPECT_EQ(search_, nullptr);
      continue;
    }
    ASSERT_NE(search_, nullptr);
    EXPECT_EQ(walk(TSL_SearchNext), c.visited);
    close();
  }
}

}  // namespace
