// General Notes (212): each string becomes a text element, or, when it is
// mirrored, strokes of the reader's own stroke fonts so that the mirroring
// survives; underscore and overscore properties add their lines, an
// intercharacter-spacing property sets the spacing of stroked text.
#include <cmath>

#include "iges.h"

namespace tarvex::iges {
namespace {

#include "stroke_fonts.inc"

// Degrees in a radian. drawNote turns a stored angle into degrees with it and back into radians
// with 0.017453293.
constexpr double kDegrees = 57.29577951;

// Block numbers in the score ranges count from 1, so 1 gives blocks[0]. Any number outside the
// list gives null, and scoreLines skips that range.
const TextBlock* blockOf(const P212& p, int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > p.blocks.size()) return nullptr;
  return &p.blocks[static_cast<size_t>(number - 1)];
}

// The box width shared out over the characters: a width of 10 and a count of 4 give 2.5. With a
// count of 0 the whole width is used, which avoids the division.
double charWidth(const TextBlock& b) {
  const int32_t nc = b.nc.value;
  return nc != 0 ? b.wt.value / nc : b.wt.value;
}

// A line runs from the left edge of the first character to the right edge of the last. With a
// character width of 2, the range 2 to 4 spans start + 2 to start + 8.
void scoreLines(Session& s, const P212& note, const P406& p, bool under) {
  for (const auto& r : p.ranges) {
    const TextBlock* b = blockOf(note, r.block.value);
    if (b == nullptr) continue;
    const double c = charWidth(*b);
    const double ht = b->ht.value;
    const double y = under ? b->start.y.value - 0.128 * ht : b->start.y.value + ht + 0.128 * ht;
    moveTo(s, b->start.x.value + c * (r.first.value - 1), y, b->start.z.value);
    drawTo(s, b->start.x.value + c * r.last.value, y, b->start.z.value);
  }
}

// A glyph is a list of triples (pen code, x, y) closed by a pen code of -1; code 0 moves and other
// codes draw. Each point is leaned by the slant first and then turned about the base.
void strokeCharacter(Session& s, unsigned char ch) {
  const int8_t* g = glyphOf(s.font, ch);
  for (; g[0] != -1; g += 3) {
    const double dx = g[1] * s.widthUnit, dy = g[2] * s.heightUnit;
    const double d = dx + dy * s.slant;
    const double x = s.baseX + d * s.cosA - dy * s.sinA;
    const double y = s.baseY + dy * s.cosA + d * s.sinA;
    if (g[0] == 0)
      moveTo(s, x, y, 0);
    else
      drawTo(s, x, y, 0);
  }
}

// The pen's position on entry becomes the first character's base, so drawNote moves to the block's
// start point before it calls this.
void strokeText(Session& s, const TextBlock& b) {
  const std::string& t = b.text.value;
  s.baseX = s.penX;
  s.baseY = s.penY;
  const int32_t blockFont = b.fc.value;
  for (size_t i = 0; i < t.size(); ++i) {
    if (blockFont == 3001) {
      // In font 3001 characters come in pairs: the first selects font 1 (a blank) or 3001, the
      // second is the glyph. A first half without its partner ends the text.
      s.font = t[i] == ' ' ? 1 : 3001;
      if (++i >= t.size()) break;
    } else if (blockFont == 2001) {
      i += 3;  // a Kanji code: four characters, no glyph
      continue;
    }
    strokeCharacter(s, static_cast<unsigned char>(t[i]));
    if (s.vertical == 0) {
      // The next base is where the glyph left the pen, plus the spacing, so a glyph's last point
      // also sets its advance.
      s.baseX = s.penX;
      s.baseY = s.penY;
      const double step = 21 * s.spacingUnit;
      s.baseX += step * s.cosA;
      s.baseY += step * s.sinA;
    } else {
      // Vertical text steps from the old base, not from the pen: 31.5 units, or one and a half
      // times the 21-unit character height.
      const double step = -31.5 * s.heightUnit;
      s.baseX -= step * s.sinA;
      s.baseY += step * s.cosA;
    }
  }
  // Undoes the switches to font 1 made for single characters above.
  s.font = blockFont;
}

}  // namespace

// A code above 127 gives a bare move to (21, 0), an advance with no strokes. A font number not in
// the table falls back to font 1.
const int8_t* glyphOf(int32_t font, unsigned char c) {
  static constexpr int8_t kMove[] = {0, 21, 0, -1};
  if (c > 127) return kMove;
  const int8_t* data = kFont1;
  for (const StrokeFontData& f : kStrokeFonts)
    if (f.code == font) data = f.glyphs;
  // Glyph c is the c-th list of the font: walk past the ones before it.
  const int8_t* g = data;
  for (unsigned k = 0; k < c; ++k) {
    while (g[0] != -1) g += 3;
    // The end mark is a single byte, not a triple.
    ++g;
  }
  return g;
}

void drawNote(Session& s, DirEntry& e) {
  P212* p = e.as<P212>();
  // Negative means that no spacing property was found; a given spacing of 0 still counts as given.
  double spacing = -1;
  for (const IntCell& ref : e.properties) {
    DirEntry q;
    readEntity(s, ref.value, q);
    const int32_t form = q.form.value;
    if (q.type == 406) {
      if (const P406* prop = q.as<P406>()) {
        if (form == 34 || form == 35) scoreLines(s, *p, *prop, form == 34);
        if (form == 18) spacing = prop->value.value * 0.01;
      }
    }
    freeEntity(q);
    // q.type may still be tested here because freeEntity leaves the directory fields alone.
    if (q.type == 406 && form == 18) break;
  }
  for (TextBlock& b : p->blocks) {
    // Turns stored characters into glyphs: 8 become 2 in font 2001 and 4 in font 3001. The
    // entity's own record is changed, so a parsed note must pass through here only once.
    if (b.fc.value == 2001) b.nc.value /= 4;
    if (b.fc.value == 3001) b.nc.value /= 2;
    const double ht = b.ht.value, wt = b.wt.value;
    const int32_t nc = b.nc.value;
    // h: the box height (negative for text mirrored about its base line).
    auto units = [&](double h) {
      s.heightUnit = 0.047619047619047616 * h;
      s.widthUnit = std::fabs(s.heightUnit) * 0.666666;
      s.spacingUnit = std::fabs(s.heightUnit) * 0.333333;
      s.sinA = 0;
      s.cosA = 1;
      s.slant = 0;
      s.vertical = 0;
      double f = spacing >= 0 ? spacing : 0.333333;
      // Without a property the gap is a third of a character's width: for a height of 21, a width
      // of 42 and 2 characters, the step in strokeText is 7. With a property it is that fraction
      // of the height.
      if (spacing < 0 && nc > 0 && ht != 0) f = (wt / nc) * 0.333333 / ht;
      if (b.fc.value == 2001) f = 0;
      s.spacingUnit = std::fabs(s.heightUnit) * f;
      if (nc != 0) s.widthUnit = (wt / nc) / 21;
      if (s.widthUnit < 0) s.spacingUnit = -s.spacingUnit;
    };
    units(ht);
    if (b.m.value == 1) {
      // Mirrored sideways: negative width and spacing make the text run to the left.
      s.widthUnit = nc != 0 ? -(wt / nc) / 21 : -wt / 21;
      s.spacingUnit = -s.spacingUnit;
    } else if (b.m.value == 2) {
      units(-ht);
    }
    s.font = b.fc.value;
    const double a = b.a.value * kDegrees * 0.017453293;
    // Set only after units has run, since units resets the angle, the slant and the vertical flag.
    s.sinA = std::sin(a);
    s.cosA = std::cos(a);
    const double sl = b.sl.value * kDegrees;
    // A slant angle of 90 degrees is upright; 60 degrees leans each point by tan 30, about 0.577
    // of its height.
    s.slant = std::fabs(90 - sl) < 1e-9 ? 0 : std::tan((90 - sl) * 0.017453293);
    if (!std::isfinite(s.slant)) s.slant = 0;
    s.vertical = b.vh.value;
    const double xs = b.start.x.value, ys = b.start.y.value, zs = b.start.z.value;
    moveTo(s, xs, ys, zs);
    if (s.mode == 1) {
      // Mode 1 draws no text. It only visits points one box width and height to every side of the
      // start, which takes in an unturned box mirrored either way.
      moveTo(s, xs - wt, ys - ht, zs);
      moveTo(s, xs - wt, ys + ht, zs);
      moveTo(s, xs + wt, ys - ht, zs);
      moveTo(s, xs + wt, ys + ht, zs);
      continue;
    }
    if (b.m.value != 0) {
      strokeText(s, b);
    } else {
      // A copy takes the transformed start point, because putNoteText maps its block straight to
      // the page without applying the transform itself.
      TextBlock placed = b;
      double x = xs, y = ys, z = zs;
      transform(s, x, y, z);
      placed.start.x.value = x;
      placed.start.y.value = y;
      placed.start.z.value = z;
      putNoteText(s, placed, ht, charWidth(b));
    }
  }
}

}  // namespace tarvex::iges
