// The reader state: a stack of frames, one per open group, each holding the
// value of every property slot, the object slots (tables, formats,
// numbering), the two character attribute records, the paragraph record and
// the cell definitions of the row being defined. Setting a slot keeps the
// derived records in step; snapshots record what a style's group set.
#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "etx.h"
#include "slots.h"
#include "tarvexplat/clock.h"
#include "base/tarvex_alloc.h"

namespace tarvex::etx {

namespace {

// Used by statePush for the outermost frame, which has no frame to copy from. The object slots and
// the remap pointer are not touched here: a new block's frames are value-initialised, so those are
// null already. formatDirty starts true so that the first request for object 6 makes a format from
// the records.
void frameInit(StateFrame& f) {
  f.slots.fill(kUnset);
  f.recA = CharRecord{};
  f.recB = CharRecord{};
  f.paragraph = ParagraphRecord{};
  f.cellCount = 0;
  f.cells.reset();
  f.flags = 0;
  f.slotMask.fill(0);
  f.objectMask.fill(0);
  f.formatDirty = true;
}

// Notes that slot n was set, but only while flag bit 2u (recording, see stateRecord) is on. The
// masks hold one bit per slot: slot 19 is bit 3 of byte 2. stateSnapshot later reads these bits to
// tell a slot the group set from one it inherited.
void markSlot(StateFrame& f, int n) {
  if (f.flags & 2u) f.slotMask[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
}
void markObject(StateFrame& f, int n) {
  if (f.flags & 2u) f.objectMask[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
}
bool slotMarked(const StateFrame& f, int n) { return (f.slotMask[static_cast<size_t>(n / 8)] >> (n % 8)) & 1u; }
bool objectMarked(const StateFrame& f, int n) {
  return (f.objectMask[static_cast<size_t>(n / 8)] >> (n % 8)) & 1u;
}

// Drops the frame's references and leaves null pointers, so that a frame put back on the free list
// holds no stale objects. The remap table is destroyed by its owning frame alone: statePush copies
// the pointer with ownsRemap false, and an inner group must not destroy what the outer one still
// uses.
void releaseFrameObjects(StateFrame& f) {
  for (Object*& o : f.objects) {
    release(o);
    o = nullptr;
  }
  if (f.ownsRemap && f.remap != nullptr) FNT_RemapTblDestroy(f.remap);
  f.remap = nullptr;
  f.ownsRemap = false;
}

// The record part of "plain". The right-to-left bit survives, and so do the character set, family,
// technology, raising and lowering, which are not written here; resetPlain sets the last two
// itself. Size 240 is the default 24 half-points times 10, the same result updateRecord gives for
// an unset size.
void resetRecord(CharRecord& r) {
  r.attributes &= kRightToLeft;
  r.sizeClass = 0;
  r.foreground = kUnset;
  r.background = kUnset;
  r.font = kUnset;
  r.underline = 0;
  r.expansion = 0;
  r.size = 240;
}

// The character sets kept as they are: those a code page of its own
// stands for (tarvex_codepages.h), the symbol and the Far East sets; every
// other set is the default one (Windows-1252).
int16_t charSetOf(int16_t v) {
  switch (v) {
    case kAnsiCharSet: case kSymbolCharSet: case 128: case 177: case 255: return v;
    case 181: return 177;
    default: return hasOwnCodePage(v) ? v : static_cast<int16_t>(kDefaultCharSet);
  }
}

int16_t familyOf(int16_t id) {
  switch (id) {
    case CW_froman: return 16;
    case CW_fswiss: return 32;
    case CW_fmodern: return 48;
    case CW_fscript: return 64;
    case CW_fdecor: return 80;
    case CW_fbidi: return 96;
    default: return 0;
  }
}

void setBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// The underline slot holds either 1 or the id of the underline word, so the kind is found by
// comparing ids: a value equal to the db word gives 2. Anything else, the unset value included,
// means no underline (0).
int32_t underlineOf(int16_t v, ControlWordId plain, ControlWordId d, ControlWordId db, ControlWordId w) {
  if (v == 1) return 1;
  if (v == d) return 3;
  if (v == db) return 2;
  if (v == w) return 4;
  return 0;
}

// What setting a slot does to a character attribute record. Each record
// takes the update of the first word in its list whose slot it is: the
// words both records share (the plain words that have no associated form),
// then the record's own words. Looked up by slot in a table made at compile
// time instead of comparing the slot with every word on each setting.
enum class RecordUpdate : uint8_t {
  None, Hidden, Background, Sub, Super, Raising, Lowering, ExpansionTwips, CharSet, Family, Technology, SizeTwips,
  Fine, Small, Large, VeryLarge, ExtraLarge, Bold, Caps, Italic, Outline, SmallCaps, Shadow, Strike, Underline,
  AltUnderline, Foreground, Font, Size, Expansion
};

// The tests run in order and the first match wins, so two words that share a slot get the update
// of the one listed first.
constexpr RecordUpdate sharedUpdate(int n) {
  if (n == P(CW_v)) return RecordUpdate::Hidden;
  if (n == P(CW_cb)) return RecordUpdate::Background;
  if (n == kSubSlot) return RecordUpdate::Sub;
  if (n == kSuperSlot) return RecordUpdate::Super;
  if (n == P(CW_up)) return RecordUpdate::Raising;
  if (n == P(CW_dn)) return RecordUpdate::Lowering;
  if (n == P(CW_expndtw)) return RecordUpdate::ExpansionTwips;
  if (n == P(CW_fcharset)) return RecordUpdate::CharSet;
  if (n == kFamilySlot) return RecordUpdate::Family;
  if (n == kTechSlot) return RecordUpdate::Technology;
  if (n == P(CW_tarvexfstw)) return RecordUpdate::SizeTwips;
  if (n == P(CW_tarvexfine)) return RecordUpdate::Fine;
  if (n == P(CW_tarvexsmall)) return RecordUpdate::Small;
  if (n == P(CW_tarvexlarge)) return RecordUpdate::Large;
  if (n == P(CW_tarvexvlarge)) return RecordUpdate::VeryLarge;
  if (n == P(CW_tarvexxlarge)) return RecordUpdate::ExtraLarge;
  return RecordUpdate::None;
}

// The update of record A (the plain words) or B (the associated "a..." words).
constexpr RecordUpdate recordUpdate(int n, bool associated) {
  // Shared words are tested first, so they give the same update in both tables; the associated
  // flag matters only for the words after this line.
  if (const RecordUpdate shared = sharedUpdate(n); shared != RecordUpdate::None) return shared;
  if (n == P(associated ? CW_ab : CW_b)) return RecordUpdate::Bold;
  if (n == P(associated ? CW_acaps : CW_caps)) return RecordUpdate::Caps;
  if (n == P(associated ? CW_ai : CW_i)) return RecordUpdate::Italic;
  if (n == P(associated ? CW_aoutl : CW_outl)) return RecordUpdate::Outline;
  if (n == P(associated ? CW_ascaps : CW_scaps)) return RecordUpdate::SmallCaps;
  if (n == P(associated ? CW_ashad : CW_shad)) return RecordUpdate::Shadow;
  if (n == P(associated ? CW_astrike : CW_strike)) return RecordUpdate::Strike;
  if (n == (associated ? kAulSlot : kUlSlot)) return associated ? RecordUpdate::AltUnderline : RecordUpdate::Underline;
  if (n == P(associated ? CW_acf : CW_cf)) return RecordUpdate::Foreground;
  if (n == P(associated ? CW_af : CW_f)) return RecordUpdate::Font;
  if (n == P(associated ? CW_afs : CW_fs)) return RecordUpdate::Size;
  if (n == P(associated ? CW_aexpnd : CW_expnd)) return RecordUpdate::Expansion;
  return RecordUpdate::None;
}

// Builds the whole table, one entry per slot; a slot that affects no character field gets None.
// With false it describes record A, with true record B, so the bold slot is Bold in the first
// table and the slot of CW_ab is Bold in the second.
template <bool kAssociated>
constexpr std::array<RecordUpdate, kSlotCount> recordUpdates() {
  std::array<RecordUpdate, kSlotCount> table{};
  for (int n = 0; n < kSlotCount; ++n) table[static_cast<size_t>(n)] = recordUpdate(n, kAssociated);
  return table;
}
constexpr std::array<RecordUpdate, kSlotCount> kUpdateA = recordUpdates<false>();
constexpr std::array<RecordUpdate, kSlotCount> kUpdateB = recordUpdates<true>();

// Turns a slot value into the record's own units. An on/off word sets its bit for the value 1 and
// clears it for any other, so storing kUnset switches it off. Measures become twips, and kUnset
// gives the word's default. Size and SizeTwips write one field, as do Expansion and
// ExpansionTwips, so the word set last decides.
void updateRecord(CharRecord& r, RecordUpdate update, int16_t v) {
  switch (update) {
    case RecordUpdate::None: break;
    case RecordUpdate::Hidden: setBit(r.attributes, kHidden, v == 1); break;
    case RecordUpdate::Background: r.background = v; break;
    case RecordUpdate::Sub: setBit(r.attributes, kSub, v == CW_sub); break;
    case RecordUpdate::Super: setBit(r.attributes, kSuper, v == CW_super); break;
    // Half-points to twips: a value of 6 gives 60, which is also what the word gives when unset.
    case RecordUpdate::Raising: r.raising = v == kUnset ? 60 : v * 10; break;
    case RecordUpdate::Lowering: r.lowering = v == kUnset ? 60 : v * 10; break;
    case RecordUpdate::ExpansionTwips: r.expansion = v == kUnset ? 0 : v; break;
    case RecordUpdate::CharSet:
      r.charSet = charSetOf(v);
      // This case and Family below can switch the right-to-left bit on but do not switch it off
      // for another value, and resetRecord keeps it, so the bit outlasts "plain".
      if (v == 177) r.attributes |= kRightToLeft;
      break;
    case RecordUpdate::Family:
      r.family = familyOf(v);
      if (v == CW_fbidi) r.attributes |= kRightToLeft;
      break;
    case RecordUpdate::Technology: r.technology = v == CW_fttruetype ? 1 : 0; break;
    case RecordUpdate::SizeTwips: r.size = v == kUnset ? 240 : v; break;
    case RecordUpdate::Fine: setBit(r.sizeClass, 1u, v == 1); break;
    case RecordUpdate::Small: setBit(r.sizeClass, 2u, v == 1); break;
    case RecordUpdate::Large: setBit(r.sizeClass, 4u, v == 1); break;
    case RecordUpdate::VeryLarge: setBit(r.sizeClass, 8u, v == 1); break;
    case RecordUpdate::ExtraLarge: setBit(r.sizeClass, 16u, v == 1); break;
    case RecordUpdate::Bold: setBit(r.attributes, kBold, v == 1); break;
    case RecordUpdate::Caps: setBit(r.attributes, kCaps, v == 1); break;
    case RecordUpdate::Italic: setBit(r.attributes, kItalic, v == 1); break;
    case RecordUpdate::Outline: setBit(r.attributes, kOutline, v == 1); break;
    case RecordUpdate::SmallCaps: setBit(r.attributes, kSmallCaps, v == 1); break;
    case RecordUpdate::Shadow: setBit(r.attributes, kShadow, v == 1); break;
    case RecordUpdate::Strike: setBit(r.attributes, kStrike, v == 1); break;
    case RecordUpdate::Underline: r.underline = underlineOf(v, CW_ul, CW_uld, CW_uldb, CW_ulw); break;
    case RecordUpdate::AltUnderline: r.underline = underlineOf(v, CW_aul, CW_auld, CW_auldb, CW_aulw); break;
    case RecordUpdate::Foreground: r.foreground = v; break;
    case RecordUpdate::Font: r.font = v; break;
    case RecordUpdate::Size: r.size = (v == kUnset || v == 0 ? 24 : v) * 10; break;  // 0: the word without its number
    // Quarter-points to twips: a value of 4 gives 20.
    case RecordUpdate::Expansion: r.expansion = v == kUnset ? 0 : v * 5; break;
  }
}

// Marks the slots for which setSlot takes its character branch. One word is enough for a slot that
// several words share. A slot may be listed without having a record update; setting it still makes
// the format dirty. A new character word needs its slot here as well as in recordUpdate, or its
// update will not be reached.
constexpr std::array<bool, kSlotCount> characterClass() {
  std::array<bool, kSlotCount> c{};
  constexpr ControlWordId kWords[] = {
      CW_b, CW_i, CW_outl, CW_caps, CW_scaps, CW_shad, CW_v, CW_strike, CW_ul, CW_cf, CW_cb, CW_sub, CW_super,
      CW_f, CW_fs, CW_tarvexfstw, CW_expnd, CW_expndtw, CW_up, CW_dn, CW_tarvexfine, CW_tarvexsmall,
      CW_tarvexlarge, CW_tarvexvlarge, CW_tarvexxlarge, CW_deleted, CW_froman, CW_ftnil, CW_fcharset, CW_ab,
      CW_ai, CW_aoutl, CW_acaps, CW_ascaps, CW_ashad, CW_astrike, CW_aul, CW_acf, CW_af, CW_afs, CW_aexpnd};
  for (ControlWordId w : kWords) c[static_cast<size_t>(P(w))] = true;
  return c;
}
constexpr std::array<bool, kSlotCount> kCharacterClass = characterClass();

// Adds a stop or, when one already stands at this position, replaces its alignment and leader.
// Stops keep the order in which they were added; they are not sorted. Once kMaxTabs are held, a
// stop at a new position is dropped.
void addTabStop(StateFrame& f, int32_t pos, int16_t align, int16_t leader) {
  ParagraphRecord& p = f.paragraph;
  // Bit 1u means the present stops came whole from a snapshot (see stateApply). The first stop set
  // afterwards starts a new list instead of adding to that one, and clearing the bit lets the next
  // ones accumulate.
  if (f.flags & 1u) {
    p.tabCount = 0;
    f.flags &= ~1u;
  }
  for (int i = 0; i < p.tabCount; ++i) {
    if (p.tabPos[static_cast<size_t>(i)] == pos) {
      p.tabAlign[static_cast<size_t>(i)] = align;
      p.tabLeader[static_cast<size_t>(i)] = leader;
      return;
    }
  }
  if (p.tabCount >= kMaxTabs) return;
  p.tabPos[static_cast<size_t>(p.tabCount)] = pos;
  p.tabAlign[static_cast<size_t>(p.tabCount)] = align;
  p.tabLeader[static_cast<size_t>(p.tabCount)] = leader;
  ++p.tabCount;
}

// Closes the gaps in place while keeping the order; k never passes i, so no entry is overwritten
// before it is read. Removing 1440 from 720, 1440, 2160 leaves 720, 2160 and a count of 2. Entries
// past the new count keep old values and must not be read.
void removeTabStops(StateFrame& f, int32_t pos) {
  ParagraphRecord& p = f.paragraph;
  int k = 0;
  for (int i = 0; i < p.tabCount; ++i) {
    if (p.tabPos[static_cast<size_t>(i)] == pos) continue;
    p.tabPos[static_cast<size_t>(k)] = p.tabPos[static_cast<size_t>(i)];
    p.tabAlign[static_cast<size_t>(k)] = p.tabAlign[static_cast<size_t>(i)];
    p.tabLeader[static_cast<size_t>(k)] = p.tabLeader[static_cast<size_t>(i)];
    ++k;
  }
  p.tabCount = static_cast<int16_t>(k);
}

// Builds one border from the seven attribute slots of a side: 0 width, 1 colour, 2 spacing, 3
// thickness, 4 line pattern, 5 double, 6 shadow. The record is cleared first, so nothing of an
// earlier border remains.
void fillBorder(ReaderState* s, BorderRecord& b, int side) {
  StateFrame& f = *s->frame;
  b = BorderRecord{};
  const int16_t width = f.slots[static_cast<size_t>(borderAttributeSlot(side, 0))];
  // The width decides whether the side has a border at all. Without one the other attributes are
  // ignored, and the side is either a thin grey grid line, when grid lines are on, or flagged 1u
  // as having no border.
  if (width == kUnset) {
    if (f.slots[static_cast<size_t>(P(CW_tarvexgridlines))] == 1) {
      b.width = 1;
      b.colour = 0xC0C0C0;
    } else {
      b.flags |= 1u;
    }
    return;
  }
  const int16_t thick = f.slots[static_cast<size_t>(borderAttributeSlot(side, 3))];
  const int16_t dash = f.slots[static_cast<size_t>(borderAttributeSlot(side, 4))];
  // A thick border is stored as double width: 15 becomes 30. A hairline, handled last, sets the
  // width to 1 whatever was computed here.
  b.width = thick == CW_brdrth ? width * 2 : width;
  const int16_t colour = f.slots[static_cast<size_t>(borderAttributeSlot(side, 1))];
  b.colour = 0xFFFFFF;
  if (colour != kUnset) colourTable(s)->colour(colour, &b.colour);
  const int16_t spacing = f.slots[static_cast<size_t>(borderAttributeSlot(side, 2))];
  b.spacing = spacing == kUnset ? 0 : spacing;
  if (f.slots[static_cast<size_t>(borderAttributeSlot(side, 5))] == CW_brdrdb) b.flags |= 2u;
  if (f.slots[static_cast<size_t>(borderAttributeSlot(side, 6))] == CW_brdrsh) b.flags |= 4u;
  if (dash == CW_brdrdash) b.style = 1;
  else if (dash == CW_brdrdot) b.style = 2;
  else if (dash == CW_brdrhair) b.width = 1;
}

// The position of a side's word in kBorderSides. A word that is not there gives 0, the first side,
// so callers must pass a listed word.
constexpr int sideIndex(ControlWordId w) {
  for (int i = 0; i < 17; ++i)
    if (kBorderSides[i] == w) return i;
  return 0;
}

// The attribute slots of border sides, found at compile time.
template <size_t N>
constexpr std::array<int16_t, N * 7> sideSlots(const ControlWordId (&sides)[N]) {
  // The result is laid out side by side with seven attributes each: attribute a of the i-th side
  // is at i * 7 + a. appendCell relies on this when it reads a side's width at i * 7.
  std::array<int16_t, N * 7> out{};
  for (size_t i = 0; i < N; ++i)
    for (int a = 0; a < 7; ++a)
      out[i * 7 + static_cast<size_t>(a)] = static_cast<int16_t>(borderAttributeSlot(sideIndex(sides[i]), a));
  return out;
}
constexpr ControlWordId kCellSides[] = {CW_clbrdrt, CW_clbrdrb, CW_clbrdrl, CW_clbrdrr};
constexpr ControlWordId kRowSides[] = {CW_trbrdrt, CW_trbrdrb, CW_trbrdrl, CW_trbrdrr, CW_trbrdrh, CW_trbrdrv};
constexpr auto kCellSideSlots = sideSlots(kCellSides);
constexpr auto kRowSideSlots = sideSlots(kRowSides);
constexpr ControlWordId kCellWords[] = {CW_clmgf, CW_clmrg, CW_clshdng, CW_clcfpat, CW_clcbpat, CW_tarvexcellwrap,
                                        CW_tarvexclorient, CW_tarvexfillstyle, CW_tarvexclvertalt,
                                        CW_tarvexclforcedspread};
constexpr auto kCellWordSlots = slotsOf(kCellWords);

// Unsets what belongs to a single cell, so that the next cell does not inherit its merging,
// shading or borders. The row's own borders, its gap and the spreadsheet word stay, because the
// following cells need them.
void resetCellSlots(StateFrame& f) {
  for (int16_t n : kCellWordSlots) f.slots[static_cast<size_t>(n)] = kUnset;
  for (int16_t n : kCellSideSlots) f.slots[static_cast<size_t>(n)] = kUnset;
}

// Closes a cell definition. setSlot calls this once a right edge is stored, so the words
// describing the cell must come before its edge. The slots are gathered into one CellDefinition,
// appended to the row, and the cell's slots are then unset. At kMaxCells it returns at once and
// changes nothing.
void appendCell(ReaderState* s) {
  StateFrame& f = *s->frame;
  if (f.cellCount >= kMaxCells) return;
  auto slot = [&](ControlWordId w) { return f.slots[static_cast<size_t>(P(w))]; };
  CellDefinition c{};
  if (slot(CW_clmgf) != kUnset) c.flags |= kCellFirstMerged;
  if (slot(CW_clmrg) != kUnset) c.flags |= kCellMerged;
  const bool sheet = slot(CW_tarvexspreadsht) != kUnset;
  const int16_t wrap = slot(CW_tarvexcellwrap);
  // In a spreadsheet the wrap flag needs an explicit 1; elsewhere it is on unless the word is 0,
  // so an unset word wraps.
  if (sheet ? wrap == 1 : wrap != 0) c.flags |= 4u;
  if (slot(CW_tarvexclforcedspread) != kUnset) c.flags |= 16u;
  c.gap = slot(CW_trgaph) == kUnset ? 0 : slot(CW_trgaph);
  const int16_t cellx = slot(CW_cellx);
  // cellx is used as it stands and wins over tarvexcellxp, which is multiplied by 20: 72 gives a
  // right edge of 1440. With neither set the edge is 0.
  c.right = cellx != kUnset ? cellx : (slot(CW_tarvexcellxp) == kUnset ? 0 : slot(CW_tarvexcellxp) * 20);
  bool own = false;
  // A width on any one side makes the cell use its own borders for all four. A cell that sets only
  // its top border therefore does not take the other three from the row; they are filled from the
  // cell's slots and come out as absent or as grid lines.
  for (size_t i = 0; i < std::size(kCellSides); ++i)
    own = own || f.slots[static_cast<size_t>(kCellSideSlots[i * 7])] != kUnset;
  c.ownBorders = own ? 1 : 0;
  static constexpr int kClTop = sideIndex(CW_clbrdrt), kClLeft = sideIndex(CW_clbrdrl),
                       kClBottom = sideIndex(CW_clbrdrb), kClRight = sideIndex(CW_clbrdrr);
  static constexpr int kTrTop = sideIndex(CW_trbrdrt), kTrLeft = sideIndex(CW_trbrdrl),
                       kTrBottom = sideIndex(CW_trbrdrb), kTrRight = sideIndex(CW_trbrdrr),
                       kTrInnerH = sideIndex(CW_trbrdrh), kTrInnerV = sideIndex(CW_trbrdrv);
  if (own) {
    fillBorder(s, c.top, kClTop);
    fillBorder(s, c.left, kClLeft);
    fillBorder(s, c.bottom, kClBottom);
    fillBorder(s, c.rightBorder, kClRight);
  } else {
    fillBorder(s, c.top, kTrTop);
    fillBorder(s, c.left, kTrLeft);
    fillBorder(s, c.bottom, kTrBottom);
    fillBorder(s, c.rightBorder, kTrRight);
    fillBorder(s, c.innerH, kTrInnerH);
    fillBorder(s, c.innerV, kTrInnerV);
  }
  if (slot(CW_clcbpat) == kUnset) {
    const int16_t shading = slot(CW_clshdng);
    // Shading is in hundredths of a percent and becomes a grey: 2500 gives h = 63 and g = 192, so
    // the background is 0xC0C0C0. 10000 or more gives black. Values below 40 round down to 0 and
    // leave the background as it was initialised.
    const int32_t h = shading == kUnset ? 0 : std::clamp(shading * 255 / 10000, 0, 255);
    if (h > 0) {
      const auto g = static_cast<uint32_t>(255 - h);
      c.background = g << 16 | g << 8 | g;
      ColourTableObject* t = colourTable(s);
      // The computed grey need not come from the document's colours, so it is added to the table,
      // unless it is there already.
      if (t != nullptr && t->find(c.background) < 0) t->addColour(c.background);
    }
  } else {
    colourTable(s)->colour(slot(CW_clcbpat), &c.background);
  }
  const int16_t vertal = f.slots[static_cast<size_t>(kVertalSlot)];
  c.verticalAlign = vertal != kUnset ? vertal : static_cast<int16_t>(sheet ? CW_tarvexclvertalb : CW_tarvexclvertalt);
  c.orientation = slot(CW_tarvexclorient);
  c.fillStyle = slot(CW_tarvexfillstyle);
  // Another frame or a row end shares the list: this frame takes a copy.
  // The copy takes room for the new cell too: a row's list is mostly
  // shared by its row end as it stands and copied for one more cell.
  if (!f.cells || f.cells.use_count() > 1) {
    auto own = std::make_shared<std::vector<CellDefinition>>();
    own->reserve((f.cells ? f.cells->size() : 0) + 1);
    if (f.cells) own->assign(f.cells->begin(), f.cells->end());
    f.cells = std::move(own);
  }
  f.cells->push_back(c);
  ++f.cellCount;
  resetCellSlots(f);
}

// Brings object 5 into step with the frame's paragraph record. An existing object is not altered,
// since snapshots and other frames may hold it; a different one takes its place. An equal object
// among the recent ones is reused before a new one is made. If memory runs out the old object
// stays.
void refreshIndents(ReaderState* s) {
  StateFrame& f = *s->frame;
  auto* it = static_cast<IndentsTabs*>(f.objects[5]);
  if (it != nullptr && it->record.sameAs(f.paragraph)) return;
  IndentsTabs* n = nullptr;
  for (Object* o : s->recentIndents) {
    auto* recent = static_cast<IndentsTabs*>(o);
    if (recent != nullptr && recent->record.sameAs(f.paragraph)) {
      n = addRefT(recent);
      break;
    }
  }
  if (n == nullptr) {
    n = new (std::nothrow) IndentsTabs();
    if (n == nullptr) return;
    n->record = f.paragraph;
    // recentIndents is a ring: the counter modulo its size picks the oldest entry, which is
    // released and replaced. The ring holds a reference of its own, besides the one the frame
    // takes below.
    Object*& kept = s->recentIndents[s->recentNext++ % s->recentIndents.size()];
    release(kept);
    kept = addRef(n);
  }
  release(f.objects[5]);
  f.objects[5] = n;
}

constexpr size_t kFrameBlockLimit = 16;
// The frames of the state's block of the index: 1, 2, 4, ... up to the limit.
size_t framesInBlock(size_t index) { return std::min(size_t{1} << std::min<size_t>(index, 4), kFrameBlockLimit); }

// Gives out a frame from the free list or else from the newest block, making a block when that one
// is used up. Block sizes are 1, 2, 4, 8, then 16 each. Frames stay at their address, because the
// vector holds pointers to the blocks. A frame from the free list still has old values, so the
// caller must fill it. Null means no memory.
StateFrame* takeFrame(ReaderState* s) {
  if (!s->freeList.empty()) {
    StateFrame* f = s->freeList.back();
    s->freeList.pop_back();
    return f;
  }
  if (s->blockFree == 0) {
    const size_t frames = framesInBlock(s->frameBlocks.size());
    std::unique_ptr<StateFrame[]> block(new (std::nothrow) StateFrame[frames]());
    if (!block) return nullptr;
    if (!tarvex::allocates([&] { s->frameBlocks.push_back(std::move(block)); })) {
      return nullptr;
    }
    s->blockFree = frames;
  }
  // Block size minus the frames left is the index of the next one: in a block of 4, blockFree 4
  // gives frame 0 and 3 gives frame 1.
  return &s->frameBlocks.back()[framesInBlock(s->frameBlocks.size() - 1) - s->blockFree--];
}

}  // namespace

// Compares only the stops in use, since entries past tabCount may be leftovers. The order counts
// too: the same stops added in another order make the records differ.
bool ParagraphRecord::sameAs(const ParagraphRecord& o) const {
  if (flags != o.flags || defaultTab != o.defaultTab || firstIndent != o.firstIndent || leftIndent != o.leftIndent ||
      rightIndent != o.rightIndent || tabCount != o.tabCount)
    return false;
  for (int i = 0; i < tabCount; ++i) {
    const auto k = static_cast<size_t>(i);
    if (tabPos[k] != o.tabPos[k] || tabAlign[k] != o.tabAlign[k] || tabLeader[k] != o.tabLeader[k]) return false;
  }
  return true;
}

int64_t stateNow() {
  // The platform's clock, which tests set.
  return static_cast<int64_t>(plat_Time());
}

// Makes a state with its outermost frame, or returns null with nothing left behind. statePush has
// counted that frame, so depth goes back to 0 and then tells how many groups are open. Asking for
// the font table here makes it in the outermost frame, so that every later group inherits it.
ReaderState* stateCreate() {
  auto* s = new (std::nothrow) ReaderState();
  if (s == nullptr) return nullptr;
  if (statePush(s) != 0) {
    delete s;
    return nullptr;
  }
  s->depth = 0;
  s->created = stateNow();
  fontTable(s);
  return s;
}

void stateAddRef(ReaderState* s) {
  if (s != nullptr) ++s->refs;
}

// Drops one reference and, with the last, takes the state down. releaseFormats must come first,
// while the frame still holds the font table. The loop then releases what each frame refers to,
// from the innermost out; the frames themselves belong to the blocks and go with the state.
void stateRelease(ReaderState* s) {
  if (s == nullptr || --s->refs > 0) return;
  if (s->frame != nullptr) {
    if (auto* t = static_cast<FontTableObject*>(s->frame->objects[4])) t->releaseFormats();
  }
  while (s->frame != nullptr) {
    StateFrame* f = s->frame;
    s->frame = f->outer;
    releaseFrameObjects(*f);
  }
  for (Object*& o : s->recentIndents) {
    release(o);
    o = nullptr;
  }
  delete s;  // with its frame blocks
}

// Opens a group: the new frame starts as a copy of the current one, so what the group sets is
// undone simply by dropping its frame. Objects are shared by reference and the cell list by its
// shared pointer, which appendCell copies before changing. Returns -1, with the state unchanged,
// when no frame can be had.
int32_t statePush(ReaderState* s) {
  StateFrame* f = takeFrame(s);
  if (f == nullptr) return -1;
  StateFrame* cur = s->frame;
  if (cur == nullptr) {
    frameInit(*f);
  } else {
    f->slots = cur->slots;
    f->recA = cur->recA;
    f->recB = cur->recB;
    f->paragraph = cur->paragraph;
    f->cellCount = cur->cellCount;
    f->cells = cur->cells;  // only the definitions in use
    for (int i = 0; i < kObjectSlots; ++i) f->objects[static_cast<size_t>(i)] = addRef(cur->objects[static_cast<size_t>(i)]);
    f->remap = cur->remap;
    f->ownsRemap = false;
    // Both flag bits carry over, so recording goes on inside a nested group, but its masks start
    // empty. statePop does not merge them back: what a nested group sets is not recorded for the
    // outer one.
    f->flags = cur->flags & 3u;
    f->formatDirty = cur->formatDirty;
    f->slotMask.fill(0);
    f->objectMask.fill(0);
  }
  f->outer = cur;
  s->frame = f;
  ++s->depth;
  return 0;
}

// Closes a group. The outermost frame cannot be popped; trying gives -1. The frame is unlinked and
// its objects released before it goes to the free list, from which the next statePush may take it
// at once.
int32_t statePop(ReaderState* s) {
  StateFrame* f = s->frame;
  if (f == nullptr || f->outer == nullptr) return -1;
  s->frame = f->outer;
  releaseFrameObjects(*f);
  f->outer = nullptr;
  --s->depth;
  if (!tarvex::allocates([&] { s->freeList.push_back(f); })) {
    // The frame stays in its block, unused, until the state goes.
  }
  return 0;
}

// Stores and marks a slot without touching the derived records or running what setSlot attaches to
// some words. It is meant for slots that setSlot merely stores, or where that effect is unwanted,
// as in resetTrowd. The state must have a frame; only the slot number is checked.
void setSlotDirect(ReaderState* s, int n, int16_t value) {
  if (n < 0 || n >= kSlotCount) return;
  markSlot(*s->frame, n);
  s->frame->slots[static_cast<size_t>(n)] = value;
}

// The usual way to set a slot: stores the value, then brings whatever is derived from it into
// step. The slot is stored first because appendCell reads the edge back from it. Slot numbers out
// of range, such as the -1 of wordSlot, are ignored.
void setSlot(ReaderState* s, int n, int16_t value) {
  if (s == nullptr || s->frame == nullptr || n < 0 || n >= kSlotCount) return;
  StateFrame& f = *s->frame;
  markSlot(f, n);
  f.slots[static_cast<size_t>(n)] = value;
  // The direction slot counts as a character slot because it chooses which of the two records the
  // format is made from. Both records are updated every time, so switching direction needs no
  // recomputation.
  if (kCharacterClass[static_cast<size_t>(n)] || n == kDirSlot) {
    f.formatDirty = true;
    markObject(f, 6);
    updateRecord(f.recA, kUpdateA[static_cast<size_t>(n)], value);
    updateRecord(f.recB, kUpdateB[static_cast<size_t>(n)], value);
    return;
  }
  ParagraphRecord& p = f.paragraph;
  if (n == P(CW_deftab)) p.defaultTab = value;
  else if (n == P(CW_fi)) p.firstIndent = value;
  else if (n == P(CW_li)) p.leftIndent = value;
  else if (n == P(CW_ri)) p.rightIndent = value;
  else if (n == P(CW_notabind)) { if (value != kUnset) p.flags |= 2u; }
  else if (n == P(CW_tarvexabstabs)) { if (value == 1) p.flags |= 1u; }
  else if (n == P(CW_tx)) {
    // A stop takes the alignment and leader set before it, and both are then unset so that they
    // apply to this stop alone.
    addTabStop(f, value, f.slots[static_cast<size_t>(kTqSlot)], f.slots[static_cast<size_t>(kTlSlot)]);
    f.slots[static_cast<size_t>(kTqSlot)] = kUnset;
    f.slots[static_cast<size_t>(kTlSlot)] = kUnset;
  } else if (n == P(CW_tarvextabdel)) removeTabStops(f, value);
  else if (n == P(CW_cellx) || n == P(CW_tarvexcellxp)) appendCell(s);
}

namespace {
// A table made on first read serves the whole document: the outer frames
// that have none take it too, so that it outlives the group it was made in.
void shareOutwards(StateFrame& f, int n) {
  for (StateFrame* o = f.outer; o != nullptr; o = o->outer)
    if (o->objects[static_cast<size_t>(n)] == nullptr) o->objects[static_cast<size_t>(n)] = addRef(f.objects[static_cast<size_t>(n)]);
}
}  // namespace

// Returns the object of a slot, making or refreshing it first where the slot calls for that. The
// frame keeps the reference: a caller that wants to hold the object beyond the frame must add its
// own. Slots without a case return what is stored, which may be null.
Object* getObject(ReaderState* s, int n) {
  if (s == nullptr || s->frame == nullptr || n < 0 || n >= kObjectSlots) return nullptr;
  StateFrame& f = *s->frame;
  Object*& o = f.objects[static_cast<size_t>(n)];
  switch (n) {
    case 2:
      if (o == nullptr) {
        o = new (std::nothrow) StyleTable();
        shareOutwards(f, n);
      }
      break;
    case 3:
      if (o == nullptr) {
        o = makeColourTable(true);
        shareOutwards(f, n);
      }
      break;
    case 4:
      if (o == nullptr) {
        // A document that has defined no fonts still gets a table with one, Times New Roman as
        // font 4, so that formats can be made.
        auto* t = new (std::nothrow) FontTableObject();
        if (t != nullptr) {
          CharRecord r;
          std::snprintf(r.face, sizeof r.face, "%s", "Times New Roman");
          r.font = 4;
          t->addFont(r);
        }
        o = t;
        shareOutwards(f, n);
      }
      break;
    case 5:
      refreshIndents(s);
      break;
    case 6: {
      // Made already and still in step (its tables exist: asking for them
      // would make nothing).
      if (o != nullptr && !f.formatDirty && f.objects[3] != nullptr && f.objects[4] != nullptr) break;
      // Both tables are fetched before the format because either call may make one. The format
      // then comes from record B for right-to-left text and from record A otherwise. If none can
      // be made, the old one stays and formatDirty remains true, so the next request tries again.
      FontTableObject* fonts = fontTable(s);
      ColourTableObject* colours = colourTable(s);
      const CharRecord& r = f.slots[static_cast<size_t>(kDirSlot)] == CW_rtlch ? f.recB : f.recA;
      if (o != nullptr && !f.formatDirty) break;
      CharFormat* made = findOrMakeFormat(r, fonts, colours);
      if (made != nullptr) {
        release(o);
        o = made;
        f.formatDirty = false;
      }
      break;
    }
    default:
      break;
  }
  return o;
}

// Takes over the caller's reference to o, even when the arguments are bad, in which case o is
// released. To keep using the object the caller must add a reference first, as stateApply does.
// Null empties the slot.
void setObject(ReaderState* s, int n, Object* o) {
  if (s == nullptr || s->frame == nullptr || n < 0 || n >= kObjectSlots) {
    release(o);
    return;
  }
  StateFrame& f = *s->frame;
  release(f.objects[static_cast<size_t>(n)]);
  markObject(f, n);
  // A format depends on both tables, so replacing either makes it stale. Storing object 6 sets the
  // flag as well, so the next getObject for it makes the format from the records.
  if (n == 3 || n == 4 || n == 6) f.formatDirty = true;
  f.objects[static_cast<size_t>(n)] = o;
}

// Stores o in the enclosing group too, so that it survives the end of the current one. The outer
// frame gets its own added reference before setObject takes over the caller's; in the other order
// o could already be gone.
void setObjectBoth(ReaderState* s, int n, Object* o) {
  if (s != nullptr && s->frame != nullptr && s->frame->outer != nullptr && n >= 0 && n < kObjectSlots) {
    StateFrame& outer = *s->frame->outer;
    release(outer.objects[static_cast<size_t>(n)]);
    outer.objects[static_cast<size_t>(n)] = addRef(o);
  }
  setObject(s, n, o);
}

// Starting clears the masks, so that only what is set from now on counts. Stopping leaves them as
// they are, so a snapshot can still be taken afterwards.
void stateRecord(ReaderState* s, bool on) {
  StateFrame& f = *s->frame;
  if (on) {
    f.flags |= 2u;
    f.slotMask.fill(0);
    f.objectMask.fill(0);
  } else {
    f.flags &= ~2u;
  }
}

// Copies what the current frame recorded into a new state of a single frame. Slots not marked get
// kNotInSnapshot, which differs from kUnset: a slot the group unset on purpose is replayed as
// unset. The indents are refreshed first so that object 5 matches the paragraph. Null means no
// memory.
ReaderState* stateSnapshot(ReaderState* s) {
  refreshIndents(s);
  auto* snap = new (std::nothrow) ReaderState();
  if (snap == nullptr) return nullptr;
  StateFrame* f = takeFrame(snap);
  if (f == nullptr) {
    delete snap;
    return nullptr;
  }
  snap->frame = f;
  const StateFrame& cur = *s->frame;
  for (int n = 0; n < kSlotCount; ++n)
    f->slots[static_cast<size_t>(n)] = slotMarked(cur, n) ? cur.slots[static_cast<size_t>(n)] : kNotInSnapshot;
  // The character format is left out because it is derived: applying the slots rebuilds the
  // records, and the format follows from those.
  for (int n = 0; n < kObjectSlots; ++n)
    if (objectMarked(cur, n) && n != 6) f->objects[static_cast<size_t>(n)] = addRef(cur.objects[static_cast<size_t>(n)]);
  // The paragraph is taken along when object 5 was set or when there are tab stops, inherited ones
  // included, since stops are not covered by the slot masks.
  if (objectMarked(cur, 5) || cur.paragraph.tabCount > 0) {
    f->paragraph = cur.paragraph;
    if (f->objects[5] == nullptr) f->objects[5] = addRef(cur.objects[5]);
  }
  snap->created = s->created;
  return snap;
}

// Replays a snapshot on the current frame. Slots go through setSlot, in slot order, so that the
// records follow. The paragraph comes afterwards because the replay can itself change it, for
// example through a tab word. With mergeTabs the snapshot's stops join the present ones; without
// it, its whole paragraph record replaces the current one.
void stateApply(ReaderState* s, const ReaderState* snap, bool mergeTabs) {
  if (snap == nullptr || snap->frame == nullptr) return;
  const StateFrame& from = *snap->frame;
  for (int n = 0; n < kSlotCount; ++n) {
    const int16_t v = from.slots[static_cast<size_t>(n)];
    if (v != kNotInSnapshot) setSlot(s, n, v);
  }
  if (auto* it = static_cast<IndentsTabs*>(from.objects[5])) {
    if (mergeTabs) {
      for (int i = 0; i < it->record.tabCount; ++i) {
        const auto k = static_cast<size_t>(i);
        // Leader and alignment must be set before the position, which uses them up. Positions are
        // wider than a slot, so they are clamped: 40000 becomes 32767.
        setSlot(s, kTlSlot, it->record.tabLeader[k]);
        setSlot(s, kTqSlot, it->record.tabAlign[k]);
        setSlot(s, P(CW_tx), static_cast<int16_t>(std::clamp(it->record.tabPos[k], -32767, 32767)));
      }
    } else {
      s->frame->paragraph = from.paragraph;
      // Marks the stops as coming from the snapshot, so the next one set replaces the list (see
      // addTabStop).
      s->frame->flags |= 1u;
      setObject(s, 5, addRef(it));
    }
  }
  for (int n = 24; n <= 33; ++n)
    if (from.objects[static_cast<size_t>(n)] != nullptr) setObject(s, n, addRef(from.objects[static_cast<size_t>(n)]));
}

CharFormat* currentFormat(ReaderState* s) { return static_cast<CharFormat*>(getObject(s, 6)); }
FontTableObject* fontTable(ReaderState* s) { return static_cast<FontTableObject*>(getObject(s, 4)); }
ColourTableObject* colourTable(ReaderState* s) { return static_cast<ColourTableObject*>(getObject(s, 3)); }
StyleTable* styleTable(ReaderState* s) { return static_cast<StyleTable*>(getObject(s, 2)); }

int wordSlot(uint32_t id) {
  return id < CW_KEYWORD_COUNT ? efl::kControlWordList[id].property : -1;
}

int styleSlot(int kind) { return kStyleSlot[kind < 0 || kind > 2 ? 0 : kind]; }

// The slot of an attribute for the border side now selected. When the side slot holds none of the
// 17 side words, the first side is used.
int borderSlot(const ReaderState* s, int attribute) {
  const int16_t side = getSlot(s, kSideSlot);
  int index = 0;
  for (int i = 0; i < 17; ++i)
    if (kBorderSides[i] == side) index = i;
  return borderAttributeSlot(index, attribute);
}

// The slot of an attribute for the current section column; a column number outside 1 to 24 counts
// as column 1.
int columnSlot(const ReaderState* s, int which) {
  int16_t col = getSlot(s, P(CW_colno));
  if (col < 1 || col > 24) col = 1;
  return columnAttributeSlot(col, which);
}

namespace {
// The words "plain" unsets.
constexpr ControlWordId kPlainWords[] = {
    CW_b, CW_i, CW_outl, CW_caps, CW_scaps, CW_shad, CW_deleted, CW_v, CW_strike, CW_ul, CW_cb, CW_cf, CW_sub,
    CW_super, CW_f, CW_expnd, CW_expndtw, CW_up, CW_dn, CW_tarvexfine, CW_tarvexsmall, CW_tarvexlarge,
    CW_tarvexvlarge, CW_tarvexxlarge, CW_ab, CW_ai, CW_aoutl, CW_acaps, CW_ascaps, CW_ashad, CW_astrike, CW_aul,
    CW_acf, CW_af};
// And the sizes it sets to their defaults.
constexpr std::pair<ControlWordId, int16_t> kPlainSizes[] = {{CW_fs, 24}, {CW_afs, 24}, {CW_tarvexfstw, 240}};
constexpr auto kPlainSlots = slotsOf(kPlainWords);
// Every one is a character word whose update writes only fields that the
// record reset below sets again, but for "up" and "dn", which set the
// raising and lowering back to 60: storing the slots and resetting the
// records leaves the state as setting each word in turn would.
constexpr bool plainSlotResetsRecords(int n) {
  if (!kCharacterClass[static_cast<size_t>(n)]) return false;
  for (RecordUpdate u : {kUpdateA[static_cast<size_t>(n)], kUpdateB[static_cast<size_t>(n)]})
    if (u == RecordUpdate::CharSet || u == RecordUpdate::Family || u == RecordUpdate::Technology ||
        (u == RecordUpdate::Raising) != (n == P(CW_up)) || (u == RecordUpdate::Lowering) != (n == P(CW_dn)))
      return false;
  return true;
}
constexpr bool plainResetsRecords() {
  for (int16_t n : kPlainSlots)
    if (!plainSlotResetsRecords(n)) return false;
  for (const auto& [w, v] : kPlainSizes)
    if (!plainSlotResetsRecords(P(w))) return false;
  return true;
}
// This checks which fields are written, not their values. The defaults must be kept equal by hand:
// 24 in kPlainSizes against 240 in resetRecord, and the 60 of an unset "up" or "dn" against
// resetPlain.
static_assert(plainResetsRecords(), "plain's words must only touch the fields its record reset sets");
}  // namespace

// Returns the character properties to their defaults in both records. The direction slot is not
// touched, so the same record goes on supplying the format.
void resetPlain(ReaderState* s) {
  StateFrame& f = *s->frame;
  for (int16_t n : kPlainSlots) {
    markSlot(f, n);
    f.slots[static_cast<size_t>(n)] = kUnset;
  }
  for (const auto& [w, v] : kPlainSizes) {
    markSlot(f, P(w));
    f.slots[static_cast<size_t>(P(w))] = v;
  }
  for (CharRecord* r : {&f.recA, &f.recB}) {
    r->raising = 60;
    r->lowering = 60;
    resetRecord(*r);
  }
  setObject(s, 6, nullptr);  // the format is made again when next asked for
}

void resetPard(ReaderState* s) {
  // The slots cleared, listed once: those of the paragraph's words and of
  // its border sides. Those that setSlot only stores are cleared here in
  // one pass (marked when the frame marks what it sets); the others, which
  // set more than their slot, go through setSlot.
  struct Lists {
    std::vector<int16_t> plain;
    std::vector<int16_t> other;
  };
  static const Lists kCleared = [] {
    Lists lists;
    auto add = [&lists](int n) {
      if (n < 0 || n >= kSlotCount) return;
      // These conditions mirror the branches of setSlot. A word that gains an effect there must be
      // added here too, or this reset would clear its slot and leave the derived value standing.
      const bool plain = !kCharacterClass[static_cast<size_t>(n)] && n != kDirSlot && n != P(CW_deftab) &&
                         n != P(CW_fi) && n != P(CW_li) && n != P(CW_ri) && n != P(CW_notabind) &&
                         n != P(CW_tarvexabstabs) && n != P(CW_tx) && n != P(CW_tarvextabdel) && n != P(CW_cellx) &&
                         n != P(CW_tarvexcellxp);
      (plain ? lists.plain : lists.other).push_back(static_cast<int16_t>(n));
    };
    for (ControlWordId w : {CW_sl, CW_slmult, CW_sa, CW_sb, CW_qc, CW_tarvexslf, CW_tarvexsaf, CW_fi, CW_li, CW_ri,
                            CW_tqr, CW_tldot, CW_keep, CW_keepn, CW_pagebb, CW_intbl, CW_noline, CW_sbys, CW_level,
                            CW_ltrpar, CW_cfpat, CW_cbpat, CW_shading})
      add(P(w));
    for (ControlWordId w : {CW_brdrt, CW_brdrl, CW_brdrb, CW_brdrr, CW_box, CW_brdrbtw, CW_brdrbar})
      for (int a = 0; a < 7; ++a) add(borderAttributeSlot(sideIndex(w), a));
    return lists;
  }();
  StateFrame& f = *s->frame;
  if (f.flags & 2u) {
    for (const int16_t n : kCleared.plain) {
      markSlot(f, n);
      f.slots[static_cast<size_t>(n)] = kUnset;
    }
  } else {
    for (const int16_t n : kCleared.plain) f.slots[static_cast<size_t>(n)] = kUnset;
  }
  // This runs before the record is cleared below, since setSlot writes to it: unsetting the left
  // and right indents here is what resets them in the paragraph record. The default tab is not
  // reset.
  for (const int16_t n : kCleared.other) setSlot(s, n, kUnset);
  f.paragraph.tabCount = 0;
  f.paragraph.flags = 0;
  f.paragraph.firstIndent = kUnset;
  // With no stops left there is no snapshot list to replace.
  f.flags &= ~1u;
  // The indents-and-tabs object follows the record when it is next asked
  // for: most paragraphs set the same indents again after the reset.
  setObject(s, 24, nullptr);
}

void resetSectd(ReaderState* s) {
  for (ControlWordId w : {CW_endnhere, CW_pgwsxn, CW_pghsxn, CW_marglsxn, CW_margrsxn, CW_margtsxn, CW_margbsxn,
                          CW_guttersxn, CW_headery, CW_footery, CW_cols, CW_colsx, CW_linebetcol, CW_sbkpage,
                          CW_lndscpsxn, CW_ltrsect})
    setSlotDirect(s, P(w), kUnset);
  // Clears the four attributes of all 24 columns, not just those in use, so that no width of an
  // earlier section remains.
  for (int c = 1; c <= 24; ++c)
    for (int w = 0; w < 4; ++w) setSlotDirect(s, columnAttributeSlot(c, w), kUnset);
}

void resetRowBorders(ReaderState* s) {
  StateFrame& f = *s->frame;
  for (int16_t n : kRowSideSlots) {
    markSlot(f, n);
    f.slots[static_cast<size_t>(n)] = kUnset;
  }
}

void resetTrowd(ReaderState* s) {
  // The direct setter matters for cellx and tarvexcellxp: setSlot would append a cell for each,
  // even when unsetting them.
  for (ControlWordId w : {CW_trhdr, CW_trkeep, CW_trqc, CW_trleft, CW_trrh, CW_cellx, CW_tarvexcellxp,
                          CW_tarvexcellspan})
    setSlotDirect(s, P(w), kUnset);
  resetRowBorders(s);
  s->frame->cellCount = 0;
  // Drops this frame's share of the list only; another frame or a row end that holds it keeps its
  // cells.
  s->frame->cells.reset();
}

void resetTabd(ReaderState* s) {
  setSlot(s, kTqSlot, kUnset);
  setSlot(s, kTlSlot, kUnset);
  s->frame->paragraph.tabCount = 0;
  s->frame->paragraph.flags = 0;
  // Unlike resetPard, this brings the indents-and-tabs object into step at once.
  refreshIndents(s);
}

}  // namespace tarvex::etx
