// The common attributes of the selection: merging selected elements into the
// sections of the tool-defaults record and applying real values back.
#include "editing_fixture.h"

using namespace tarvex::test;

namespace {

// Checks how the attributes of selected elements travel into a ToolPrefs record and back. The
// record starts with marks for unassigned values; reading the selection replaces them with the
// common value, or with a mark for multiple values where elements of one kind differ. Applying the
// record writes real values to the selected elements and leaves alone what is marked. The tests
// therefore select elements first, then read or fill a record, and apply it last.
class Parms : public EditLayer {
 protected:
  LineElement* redLine(uint32_t colour) {
    LineElement* l = line(0, 0, 4096, 4096);
    l->colour = colour;
    l->width = Measurement{1, 0.01};
    l->hdr.flags |= ELF_SELECTED;
    return l;
  }
  ToolPrefs read() {
    ToolPrefs p{};
    EEL_GetSelectedObjectsParms(layer_, &p);
    return p;
  }
};

// Width unit 255 and colour 0x8100000 together mark a pen that nothing was merged into. Differing
// colours give another mark, 0x8000000.
bool unassignedPen(const ToolPen& p) { return p.width.unit == 255 && p.colour == 0x8100000u; }

TEST_F(Parms, TheTemplate) {
  ToolPrefs p{};
  EEL_InitParms(&p);
  EXPECT_TRUE(unassignedPen(p.line));
  EXPECT_EQ(p.line.style, 0x1FFFu);
  EXPECT_EQ(p.polyline.style, 0x7FFFu);
  EXPECT_EQ((p.highlighter.style >> 8) & 7u, 1u);
  EXPECT_EQ(p.circleRuntime, 0);
  EXPECT_EQ(p.eraseArea.tool, 0u);
  EXPECT_EQ(p.highlightArea.tool, 255u);
  EXPECT_EQ(p.cutCopy.tool, 0u);
  EXPECT_EQ(p.ellipseRotation, -1);
  EXPECT_STREQ(p.text.faceName, "egf_unassigned");
  // Justification packs two fields: the low seven bits hold 0x40 and the three bits above them
  // hold 7, each its own mark for unassigned.
  EXPECT_EQ(p.text.justification, 0x40u | (7u << 7));
  EXPECT_EQ(p.iconIndex, 0xFFFF);
  EXPECT_EQ(p.pasteOperation, 7u);
}

TEST_F(Parms, DifferentColoursAreMultipleAndStayOnApplying) {
  LineElement* red = redLine(0xFF0000);
  LineElement* blue = redLine(0x0000FF);
  ToolPrefs p = read();
  EXPECT_EQ(p.line.colour, 0x8000000u);
  // Both lines have the same width, so it comes through as a real value although the colours
  // differ.
  EXPECT_EQ(p.line.width.unit, 1u);
  EXPECT_TRUE(unassignedPen(p.arc));
  EEL_SetSelectedObjectsParms(view_, &p);
  EXPECT_EQ(red->colour, 0xFF0000u);
  EXPECT_EQ(blue->colour, 0x0000FFu);
  // The line counts as modified even though its colour stays the same.
  EXPECT_NE(red->hdr.flags & ELF_MODIFIED, 0u);
}

TEST_F(Parms, OnlyPolygonsLeaveTheOtherSectionsUnassigned) {
  auto* poly = alloc<PolygonElement>(ELT_POLYGON);
  poly->lineColour = 0x00FF00;
  put(poly);
  poly->hdr.flags |= ELF_SELECTED;
  ToolPrefs p = read();
  EXPECT_EQ(p.polygon.lineColour, 0x00FF00u);
  for (const ToolPen* pen : {&p.line, &p.arc, &p.polyline, &p.sketch, &p.rubout, &p.highlighter})
    EXPECT_TRUE(unassignedPen(*pen));
  EXPECT_EQ(p.box.lineColour, 0x8100000u);
  EXPECT_EQ(p.circle.lineColour, 0x8100000u);
  EXPECT_EQ(p.text.colour, 0x8100000u);
  EXPECT_EQ(p.annotation.colour, 0x8100000u);
  EXPECT_EQ(p.pasteColour, 0x8100000u);
  EXPECT_EQ(p.iconIndex, 0xFFFF);
}

TEST_F(Parms, FacesAndJustification) {
  TextElement* a = text("a");
  TextElement* b = text("b");
  std::snprintf(a->attr.faceName, sizeof a->attr.faceName, "Arial");
  std::snprintf(b->attr.faceName, sizeof b->attr.faceName, "Courier");
  a->attr.justification = 0x3 | (1u << 7);
  b->attr.justification = 0x3 | (2u << 7);
  a->hdr.flags |= ELF_SELECTED;
  b->hdr.flags |= ELF_SELECTED;
  ToolPrefs p = read();
  EXPECT_STREQ(p.text.faceName, "egf_multiple");
  EXPECT_EQ(p.text.justification & 0x7Fu, 0x3u);
  EXPECT_EQ((p.text.justification >> 7) & 7u, 6u);
  // Only the low seven bits get a real value; the upper field keeps 6, the mark for multiple. On
  // applying, both texts take 0x5 while each keeps its own upper value, 1 or 2.
  p.text.justification = (p.text.justification & ~0x7Fu) | 0x5u;
  EEL_SetSelectedObjectsParms(view_, &p);
  EXPECT_STREQ(a->attr.faceName, "Arial");
  EXPECT_STREQ(b->attr.faceName, "Courier");
  EXPECT_EQ(a->attr.justification, 0x5u | (1u << 7));
  EXPECT_EQ(b->attr.justification, 0x5u | (2u << 7));
}

TEST_F(Parms, AWidthChangesOnlyTheKindItBelongsTo) {
  LineElement* l = redLine(0xFF0000);
  auto* poly = alloc<PolylineElement>(ELT_POLYLINE);
  poly->width = Measurement{1, 0.5};
  put(poly);
  poly->hdr.flags |= ELF_SELECTED;
  ToolPrefs p{};
  // Starting from the template leaves the line width set below as the only real value to apply.
  EEL_InitParms(&p);
  p.line.width = Measurement{0, 3.0};
  EEL_SetSelectedObjectsParms(view_, &p);
  const double lw = l->width.value, pw = poly->width.value;
  EXPECT_EQ(l->width.unit, 0u);
  EXPECT_EQ(lw, 3.0);
  EXPECT_EQ(poly->width.unit, 1u);
  EXPECT_EQ(pw, 0.5);
}

TEST_F(Parms, MixedArrowheadsComeBackHollow) {
  ArrowElement* arrows[2];
  for (int i = 0; i < 2; ++i) {
    arrows[i] = alloc<ArrowElement>(ELT_ARROW);
    // A single flag has no room for a mark of differing values, so a mixed selection reads as not
    // solid, and applying that clears the flag on both arrows.
    arrows[i]->style = i == 0 ? ELS_ARROW_SOLID : 0;
    arrows[i]->colour = 0xFF;
    put(arrows[i]);
    arrows[i]->hdr.flags |= ELF_SELECTED;
  }
  ToolPrefs p = read();
  EXPECT_EQ(p.arrow.style & ELS_ARROW_SOLID, 0u);
  EXPECT_EQ(p.arrow.colour, 0xFFu);
  EEL_SetSelectedObjectsParms(view_, &p);
  EXPECT_EQ(arrows[0]->style & ELS_ARROW_SOLID, 0u);
  EXPECT_EQ(arrows[1]->style & ELS_ARROW_SOLID, 0u);
  // All solid: the flag comes back.
  arrows[0]->style |= ELS_ARROW_SOLID;
  arrows[1]->style |= ELS_ARROW_SOLID;
  EXPECT_NE(read().arrow.style & ELS_ARROW_SOLID, 0u);
  // Without a layer there is nothing to merge, and the call answers 0.
  EXPECT_EQ(EEL_GetSelectedObjectsParms(nullptr, &p), 0);
}

}  // namespace
