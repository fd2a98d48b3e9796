// Pages, sections and columns of the layout: the page set-up read from a
// section format, the cursor over sections, the document layout that
// advances page by page, and the page start that lets a page be laid out
// again later.
#ifndef TARVEX_FORMATTEDTEXT_LAYOUT_PAGE_H
#define TARVEX_FORMATTEDTEXT_LAYOUT_PAGE_H

#include "layout.h"

namespace tarvex::etx {

inline constexpr int kMaxColumns = 24;

// The page set-up of a section (twips).
struct SectionSetup {
  int32_t pageWidth = 12240, pageHeight = 15840;
  int32_t left = 1800, right = 1800, top = 1440, bottom = 1440;
  int32_t headerY = 720, footerY = 720;
  int16_t columns = 1;
  // Each column's width and the gap after it (the last gap is unused).
  std::array<int32_t, kMaxColumns> widths{8640}, gaps{720};
  bool lineBetween = false, titlePage = false;
  bool rightToLeft = false;  // "rtlsect": columns run from the right
  bool expandX = false, expandY = false;  // the page grows to its content
  uint32_t breakKind = CW_sbkpage;
  std::array<Object*, 16> headers{};
};
SectionSetup sectionSetup(const SectionFormat* sf, const Document* doc);

struct SectionCursor {
  bool started = false, fresh = false, finished = false;
  Object* first = nullptr;
  // A section format or the document object. Found without reading delayed
  // parts, it may be the stand-in that a delayed part replaces when it is
  // read: the references keep it alive until the real one is met.
  Object* end = nullptr;
  SectionFormat* format = nullptr;
  Ref<Object> endRef;
  Ref<SectionFormat> formatRef;
  ParagraphCursor para;
  RowState row;  // the table row being laid out, when active
  void setEnd(Object* o);
};

struct PageFrame {
  bool clip = true;
  int32_t headerY = 720, footerY = 720, topArea = 1440, bottomArea = 1440;
  int32_t pageHeight = 15840, pageWidth = 12240, grownHeight = 15840, grownWidth = 12240;
  int32_t bodyHeight = 12960, left = 1800, inset = 30;
  std::array<Object*, 2> header{}, footer{};
  std::array<int32_t, 2> headerHeight{}, footerHeight{};
};
// Lays a header or footer out in width w through its frame (kept while the
// width stays); its height, and a copy of its content's group when asked.
int32_t layoutFrame(Object* object, int32_t w, Group* group);

// The frame of a page kind (0 first, 1 left, 2 right); null set-up: the
// default page of a document that has ended.
PageFrame pageFrame(const SectionSetup* s, int kind, int32_t* headerWidth);

struct DocumentLayout {
  DocumentLayout(Object* first, Document* doc);
  Object* firstObject = nullptr;
  Document* document = nullptr;
  bool noColumnBalance = false;
  int16_t firstPage = 1;
  bool ended = false;
  FlowState flow;
  SectionCursor section;
  int32_t lastSheet = -1;
  int64_t pagesLaidOut = 0;
};

struct PageStart {
  bool valid = false;
  bool ended = false;
  SectionCursor section;
  FlowState flow;
};
PageStart savePosition(const DocumentLayout& d);
void restorePosition(DocumentLayout& d, const PageStart& p);

struct PageResult {
  int32_t width = 0, height = 0;
  int16_t pageNumber = 1;
  PageFrame frame;
  Group group;
  // The row format in force at the page's end when it has cells (a
  // spreadsheet's column headings), with the group only.
  Ref<RowEnd> headingRow;
};
// Lays out the page of slot k: 0, or -1 when the document ended before it.
int32_t layoutPage(DocumentLayout& d, int32_t slot, PageResult& out, bool wantGroup);

}  // namespace tarvex::etx

#endif
