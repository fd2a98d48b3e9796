// Property slot numbers of the reader state. A control word's slot is the
// property of its record in the shared control-word table; the slots the
// engine assigns itself (style numbers, border attributes, column
// attributes) take numbers that no word uses, found and checked at compile
// time against that same table.
#ifndef TARVEX_FORMATTEDTEXT_SLOTS_H
#define TARVEX_FORMATTEDTEXT_SLOTS_H

#include <array>

#include "tarvex_control_word_list.h"

namespace tarvex::etx {

// The slot of a word.
constexpr int P(ControlWordId id) { return efl::kControlWordList[static_cast<size_t>(id)].property; }

namespace detail {
constexpr bool wordUsesSlot(int n) {
  for (const auto& w : efl::kControlWordList)
    if ((w.kind == CWK_CHOICE || w.kind == CWK_SLOT || w.kind == CWK_DEST_VALUE) && w.property == n) return true;
  return false;
}
// Style numbers (3), border attributes (17 sides x 7), column attributes
// (24 columns x 4).
inline constexpr int kEngineSlots = 3 + 17 * 7 + 24 * 4;
constexpr std::array<int16_t, kEngineSlots> engineSlots() {
  std::array<int16_t, kEngineSlots> out{};
  int k = 0;
  for (int n = 0; n < 612 && k < kEngineSlots; ++n)
    if (!wordUsesSlot(n)) out[static_cast<size_t>(k++)] = static_cast<int16_t>(n);
  return out;
}
inline constexpr std::array<int16_t, kEngineSlots> kEngine = engineSlots();
constexpr bool engineSlotsFit() {
  for (size_t i = 0; i < kEngine.size(); ++i) {
    if (wordUsesSlot(kEngine[i])) return false;
    if (i > 0 && kEngine[i] <= kEngine[i - 1]) return false;
  }
  return true;
}
static_assert(engineSlotsFit(), "the engine's own slots must not meet a word's slot in 0-611");
}  // namespace detail

// Style number slots: 0 paragraph (s), 1 character (cs), 2 section (ds).
constexpr int kStyleSlot[3] = {detail::kEngine[0], detail::kEngine[1], detail::kEngine[2]};
// The border sides in the order of their attribute slots.
inline constexpr ControlWordId kBorderSides[17] = {CW_brdrt,  CW_brdrb,  CW_brdrl,  CW_brdrr,  CW_box,   CW_brdrbtw,
                                                    CW_brdrbar, CW_clbrdrt, CW_clbrdrb, CW_clbrdrl, CW_clbrdrr,
                                                    CW_trbrdrt, CW_trbrdrb, CW_trbrdrl, CW_trbrdrr, CW_trbrdrh,
                                                    CW_trbrdrv};
// Border attributes: 0 width, 1 colour, 2 spacing, 3 single-or-thick,
// 4 dash-dot-hair, 5 double, 6 shadow.
constexpr int borderAttributeSlot(int side, int attribute) { return detail::kEngine[3 + side * 7 + attribute]; }
// Column attributes: 0 colw, 1 colsr, 2 tarvexcolwf, 3 tarvexcolsrf; column 1-24.
constexpr int columnAttributeSlot(int column, int which) {
  return detail::kEngine[3 + 17 * 7 + (column - 1) * 4 + which];
}

// The slots of a list of words, computed at compile time.
template <size_t N>
constexpr std::array<int16_t, N> slotsOf(const ControlWordId (&words)[N]) {
  std::array<int16_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<int16_t>(P(words[i]));
  return out;
}

// Shared slots of word families.
inline constexpr int kSideSlot = P(CW_brdrt);
inline constexpr int kTqSlot = P(CW_tqr);
inline constexpr int kTlSlot = P(CW_tldot);
inline constexpr int kSbkSlot = P(CW_sbkpage);
inline constexpr int kTrqSlot = P(CW_trqc);
inline constexpr int kVertalSlot = P(CW_tarvexclvertalt);
inline constexpr int kAlignSlot = P(CW_qc);
inline constexpr int kSubSlot = P(CW_sub);
inline constexpr int kSuperSlot = P(CW_super);
inline constexpr int kUlSlot = P(CW_ul);
inline constexpr int kAulSlot = P(CW_aul);
inline constexpr int kFamilySlot = P(CW_froman);
inline constexpr int kTechSlot = P(CW_ftnil);
inline constexpr int kDirSlot = P(CW_ltrch);
inline constexpr int kLineStyleSlot = P(CW_dplinesolid);
inline constexpr int kShapeSlot = P(CW_dpline);
inline constexpr int kGroupSlot = P(CW_dpgroup);
inline constexpr int kAnchorXSlot = P(CW_dobxmargin);
inline constexpr int kAnchorYSlot = P(CW_dobymargin);
inline constexpr int kTabKindSlot = P(CW_tarvexlineqc);
static_assert(P(CW_ul) == P(CW_uld) && P(CW_tqr) == P(CW_tqc) && P(CW_brdrt) == P(CW_trbrdrv),
              "word families share one slot");

}  // namespace tarvex::etx

#endif
