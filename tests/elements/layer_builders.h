// Shared by the layer draw tests: builders that put lines, polylines, arcs,
// filled polygons, texts and groups into a layer with their MERs computed,
// the dash pattern those layers use, and one draw of a whole layer into a
// fresh canvas.
#ifndef TARVEX_TESTS_ELEMENTS_LAYER_BUILDERS_H
#define TARVEX_TESTS_ELEMENTS_LAYER_BUILDERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "draw_canvas.h"
#include "tarvex07.h"

namespace layerbuild {

using drawcanvas::dots;
using drawcanvas::X;

// Replaces the layer's dash table by one pattern of its own: style 1,
// 3 dots drawn and 2 left out.
inline bool useOwnDashPattern(EdtDesc* desc) {
  desc->dashTable = EGF_DestroyDashTable(desc->dashTable);
  DashRecord* dash = EGF_CreateDashRecord();
  if (dash == nullptr) return false;
  dash->style = 1;
  dash->count = 2;
  dash->unit = 0;
  dash->lengths[0] = 3 * 4194304;
  dash->lengths[1] = -2 * 4194304;
  desc->dashTable = dash;
  return true;
}

// Coordinates below are display pixels at zoom 1, widths in dots.
inline ElementRecord* line(GroupElement* parent, int x0, int y0, int x1, int y1, double width, uint32_t style,
                           uint32_t colour) {
  LineElement e{};
  e.hdr.type = ELT_LINE;
  e.start = {X(x0), X(y0)};
  e.end = {X(x1), X(y1)};
  e.width = dots(width);
  e.style = style;
  e.colour = colour;
  EGF_CalcLineMer(&e.hdr, nullptr);
  ElementRecord* put = EEL_PutLine(parent, &e, nullptr);
  EXPECT_NE(put, nullptr);
  return put;
}

inline void polyline(GroupElement* parent, std::vector<MplPoint> pts, double width, uint32_t colour) {
  for (MplPoint& p : pts) p = {X(p.x), X(p.y)};
  PolylineElement e{};
  e.hdr.type = ELT_POLYLINE;
  e.points = pts.data();
  e.count = static_cast<uint32_t>(pts.size());
  e.width = dots(width);
  e.colour = colour;
  EGF_CalcPolylineMer(&e.hdr, nullptr);
  EXPECT_NE(EEL_PutPolyline(parent, &e, nullptr), nullptr);
}

// An open arc from 10 to 280 degrees.
inline void arc(GroupElement* parent, int cx, int cy, int r, double width, uint32_t style, uint32_t colour) {
  ArcElement e{};
  e.hdr.type = ELT_ARC;
  e.centre = {X(cx), X(cy)};
  e.rx = e.ry = X(r);
  e.startAngle = 10000000;
  e.endAngle = 280000000;
  e.width = dots(width);
  e.style = style;
  e.colour = colour;
  EGF_CalcArcMer(&e.hdr, nullptr);
  EXPECT_NE(EEL_PutArc(parent, &e, nullptr), nullptr);
}

// A closed polygon with a black outline, filled with the colour.
inline void polygon(GroupElement* parent, std::vector<MplPoint> pts, double width, uint32_t fillColour) {
  for (MplPoint& p : pts) p = {X(p.x), X(p.y)};
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = pts.data();
  e.count = static_cast<uint32_t>(pts.size());
  e.width = dots(width);
  e.lineColour = 0x000000;
  e.fillColour = fillColour;
  e.style = ELS_CLOSED | (1u << 8);
  EGF_CalcPolygonMer(&e.hdr, nullptr);
  EXPECT_NE(EEL_PutPolygon(parent, &e, nullptr), nullptr);
}

// A text in Arial of the height in dots.
inline void text(GroupElement* parent, int x, int y, const char* s, double height) {
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.position = {X(x), X(y)};
  e.text = const_cast<char*>(s);
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "Arial");
  e.attr.height.unit = 0;
  e.attr.height.value = height;
  e.attr.fontKind = 1;
  EGF_CalcTextMer(&e.hdr, nullptr);
  EXPECT_NE(EEL_PutText(parent, &e, nullptr), nullptr);
}

// An unbounded group's header; its MER is computed once its members are in.
inline GroupElement* group(GroupElement* parent) {
  GroupElement tmpl{};
  tmpl.hdr.type = ELT_GROUP;
  tmpl.groupFlags = GRF_UNB;
  return EEL_PutGroupHdr(parent, &tmpl);
}

// The pixels of the whole layer drawn through the map, painting only the
// clip (display pixels, inclusive).
inline std::vector<uint32_t> drawLayer(EdtDesc* desc, MapRecord* map, const MplRect& clip) {
  drawcanvas::Canvas canvas;
  DisplayBlock display = drawcanvas::display();
  display.dspClipRect = clip;
  int32_t flag = 0;
  display.dspColourFlag = &flag;
  EXPECT_EQ(eel_DrawTree(canvas.target(), desc, map, &display, 254, 2), 0);
  return canvas.pixels();
}

}  // namespace layerbuild

#endif
