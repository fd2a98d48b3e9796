/* HP-GL preferences (group 7, section "HPGL"): the 256 pens, the plotter
 * resolution, the hard-clip rectangle and the input scale used when HP-GL
 * files are read. Pens are keyed "Pen 1" to "Pen 256"; a pen that equals
 * its built-in pen is kept out of the file. */
#include <array>
#include <cstdint>
#include <utility>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex22.h"

namespace cfg {

namespace {

// The built-in pens repeat this cycle: white, red, green, yellow, blue,
// magenta, cyan, grey.
constexpr uint32_t kPenCycle[8] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0};
constexpr uint32_t kBuiltinPenUnit = 1;  // inch

/* The element engine's checks of a pen's colour and of its width and unit. */
void validatePen(PrefPen& pen) {
  pen.colour = EGF_ValidateRGB(pen.colour);
  Measurement m{};
  m.unit = pen.unit;
  m.value = pen.width;
  EGF_ValidateMEAS(&m);
  pen.unit = m.unit;
  pen.width = m.value;
}

namespace k = keys;
using namespace table;
using P = HpglPrefs;

constexpr uint32_t kHpgl = k::kSecHpgl;

/* "HPGL" in the order written: the plotter set-up, then the pens. The
 * resolution divides every plotter coordinate: one that is not positive is
 * damaged and keeps the built-in resolution. */
template <size_t... I>
constexpr std::array<Row<P>, 6 + sizeof...(I)> hpglRows(std::index_sequence<I...>) {
  return {{
      integer(kHpgl, k::kResolution, field<&P::resolution>()).defaultOutside(1, INT32_MAX),
      longInteger(kHpgl, k::kPortX1, field<&P::portX1>()),
      longInteger(kHpgl, k::kPortY1, field<&P::portY1>()),
      longInteger(kHpgl, k::kPortX2, field<&P::portX2>()),
      longInteger(kHpgl, k::kPortY2, field<&P::portY2>()),
      integer(kHpgl, k::kHpglInputScale, field<&P::inputScale>()),
      pen(kHpgl, k::kPenKey, static_cast<int32_t>(I + 1), element<&P::pens, I>())...,
  }};
}

constexpr auto kRows = hpglRows(std::make_index_sequence<CFG_HPGL_PENS>());

}  // namespace

HpglPrefs builtinHpglPrefs() {
  HpglPrefs p{};
  for (int i = 0; i < CFG_HPGL_PENS; ++i) {
    p.pens[i].colour = kPenCycle[i % 8];
    p.pens[i].unit = kBuiltinPenUnit;
    p.pens[i].width = 0.0;
  }
  p.resolution = 1016;
  p.portX1 = -21072;
  p.portY1 = -16472;
  p.portX2 = 21072;
  p.portY2 = 16472;
  p.inputScale = 1;
  return p;
}

void table::listHpglRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_HPGL) listRows<P>(kRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API void* CFG_ReadHpglPrefs(int32_t reload) {
  Group<HpglPrefs>& g = state().hpgl;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_HPGL);
  if (f == nullptr) return &g.live;
  table::readRows<HpglPrefs>(kRows, g, f);
  for (PrefPen& pen : g.live.pens) validatePen(pen);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteHpglPrefs(const void* record, int32_t write) {
  Group<HpglPrefs>& g = state().hpgl;
  CFG_ReadHpglPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_HPGL);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<HpglPrefs>(kRows, g, f), CFG_DIRTY_HPGL);
}

}  // extern "C"
