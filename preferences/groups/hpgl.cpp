/* HP-GL preferences (group 7, section "HPGL"): the 256 pens, the plotter
 * resolution, the hard-clip rectangle and the input scale used when HP-GL
 * files are read. Pens are keyed "Pen 1" to "Pen 256"; a pen that equals
 * its built-in pen is kept out of the file. */
#include <cstring>
#include <string>

#include "../store/store_internal.h"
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

/* The key of pen n: the message text "Pen %d" with the number put in. */
std::string penKey(int32_t n) {
  char text[CFG_TEXT_SIZE];
  if (cfg_LoadText(keys::kPenKey, text, sizeof text) == nullptr) return {};
  std::string key(text);
  std::string number = std::to_string(n);
  size_t at = key.find("%d");
  if (at != std::string::npos) key.replace(at, 2, number);
  else key += number;
  return key;
}

bool samePen(const PrefPen& a, const PrefPen& b) {
  return a.colour == b.colour && a.unit == b.unit && a.width == b.width;
}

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

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API void* CFG_ReadHpglPrefs(int32_t reload) {
  Group<HpglPrefs>& g = state().hpgl;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_HPGL);
  if (f == nullptr) return &g.live;
  HpglPrefs& p = g.live;
  const HpglPrefs& d = g.defaults;
  const uint32_t sec = k::kSecHpgl;
  for (int32_t n = 1; n <= CFG_HPGL_PENS; ++n) {
    std::string key = penKey(n);
    if (key.empty()) p.pens[n - 1] = d.pens[n - 1];
    else CFG_GetIniPen(sec, key.c_str(), &d.pens[n - 1], &p.pens[n - 1], f);
  }
  for (PrefPen& pen : p.pens) validatePen(pen);
  // The resolution divides every plotter coordinate: one that is not
  // positive is damaged and keeps the built-in resolution.
  int32_t resolution = CFG_GetIniInt(sec, k::kResolution, d.resolution, f);
  p.resolution = resolution > 0 ? resolution : d.resolution;
  p.portX1 = CFG_GetIniLong(sec, k::kPortX1, d.portX1, f);
  p.portY1 = CFG_GetIniLong(sec, k::kPortY1, d.portY1, f);
  p.portX2 = CFG_GetIniLong(sec, k::kPortX2, d.portX2, f);
  p.portY2 = CFG_GetIniLong(sec, k::kPortY2, d.portY2, f);
  p.inputScale = CFG_GetIniInt(sec, k::kHpglInputScale, d.inputScale, f);
  return &p;
}

TARVEX_API int32_t CFG_WriteHpglPrefs(const void* record, int32_t write) {
  Group<HpglPrefs>& g = state().hpgl;
  CFG_ReadHpglPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_HPGL);
  if (f == nullptr) return 0;
  const HpglPrefs& p = g.live;
  const uint32_t sec = k::kSecHpgl;
  WriteStatus st;
  st(CFG_PutIniInt(sec, k::kResolution, p.resolution, f));
  st(CFG_PutIniLong(sec, k::kPortX1, p.portX1, f));
  st(CFG_PutIniLong(sec, k::kPortY1, p.portY1, f));
  st(CFG_PutIniLong(sec, k::kPortX2, p.portX2, f));
  st(CFG_PutIniLong(sec, k::kPortY2, p.portY2, f));
  st(CFG_PutIniInt(sec, k::kHpglInputScale, p.inputScale, f));
  for (int32_t n = 1; n <= CFG_HPGL_PENS; ++n) {
    std::string key = penKey(n);
    if (key.empty()) {
      st(-1);
      continue;
    }
    const PrefPen& pen = p.pens[n - 1];
    // A pen as built in needs no key: an old one is removed.
    const PrefPen* value = samePen(pen, g.defaults.pens[n - 1]) ? nullptr : &pen;
    st(CFG_PutIniPen(sec, key.c_str(), value, f));
  }
  return finishWrite(st.status, CFG_DIRTY_HPGL);
}

}  // extern "C"
