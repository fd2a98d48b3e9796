/* The ready-made choice lists of the dialogs: element colours, units,
 * resolution units, line styles, fill styles, dimension styles, fonts,
 * rotations and hotspot shapes. Each empties its combo box and appends its
 * items in a fixed order; none selects an item (the fields that show a
 * value do that). */
#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_colours.h"
#include "tarvex_elements.h"
#include "tarvex_properties.h"

namespace {

// Gives each list function the same shape: clear the combo box, work out which entries apply, and
// append them through one helper that bounds the text. What is offered depends on the caller's
// mask, on the object's kind or its element file, and on the configured defaults, where the
// measuring system decides which group of units comes first. No function keeps state between
// calls, and item positions can shift with those conditions, so a position has a meaning only for
// the conditions the list was filled under.
constexpr int32_t kComboItemSize = 81;
constexpr uint32_t kKindNoBackground = 7;
// The one combo id for which dlg_FillShapeCombo appends two further shapes.
constexpr int32_t kHotspotShapeCombo = 2422;
// A dash table or remap table longer than this is taken as damaged.
constexpr int kMaxListEntries = 4096;
constexpr int32_t kDeviceFontOnly = 2;

LRESULT combo(HWND dialog, int32_t id, UINT message, WPARAM w = 0, LPARAM l = 0) {
  return SendDlgItemMessage(dialog, id, message, w, l);
}

void reset(HWND dialog, int32_t id) { combo(dialog, id, CB_RESETCONTENT); }

// The text is cut to 80 characters, and the zeroed buffer keeps it terminated. A null text still
// adds an empty item, so the items after it keep their positions.
void add(HWND dialog, int32_t id, const char* text) {
  char item[kComboItemSize] = {};
  if (text != nullptr) std::strncpy(item, text, sizeof item - 1);
  combo(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// A null object is not of kind 7 and so gets the full lists.
bool isKind7(void* object) {
  return object != nullptr && static_cast<uint32_t>(TSL_GetProperty(object, PROP_KIND)) == kKindNoBackground;
}

const SessionPrefs* session() { return static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0)); }
// Without session preferences the metric units come first.
bool localeImperial() {
  const SessionPrefs* s = session();
  return s != nullptr && s->measureSystem != 0;
}

}  // namespace

extern "C" {

TARVEX_API int32_t dlg_FillColourCombo(HWND dialog, int32_t id, void* object) {
  reset(dialog, id);
  const bool noBackground = isKind7(object);
  for (uint32_t colour : kStandardColours) {  // in their element-file order
    // For kind 7 black is left out, and the colours after it move up one place.
    if (noBackground && colour == 0x000000) continue;
    add(dialog, id, EGF_XlatCOLOURtoSTR(colour));
  }
  return 0;
}

// Mask bits: 0x10 or 0x40 for dots, 0x04 for point and twip, 0x02 imperial, 0x01 metric, 0x08
// custom units. Custom units stand last whatever the locale.
TARVEX_API int32_t dlg_FillUnitCombo(HWND dialog, int32_t id, uint32_t mask) {
  reset(dialog, id);
  auto unit = [&](uint32_t code) { add(dialog, id, MPL_XlatUNITStoSTR(code)); };
  if ((mask & 0x50u) != 0) unit(MPL_UNIT_DOTS);
  if ((mask & 0x04u) != 0) {
    unit(MPL_UNIT_POINT);
    unit(MPL_UNIT_TWIP);
  }
  // Each group tests its own mask bit, so the locale branch below has only the order to decide.
  auto imperial = [&] {
    if ((mask & 0x02u) == 0) return;
    unit(MPL_UNIT_INCH);
    unit(MPL_UNIT_FOOT);
  };
  auto metric = [&] {
    if ((mask & 0x01u) == 0) return;
    unit(MPL_UNIT_MM);
    unit(MPL_UNIT_CM);
    unit(MPL_UNIT_M);
  };
  if (localeImperial()) {
    imperial();
    metric();
  } else {
    metric();
    imperial();
  }
  if ((mask & 0x08u) != 0) {
    const auto* units = static_cast<const UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
    // Missing unit preferences end the loop before its first pass.
    for (uint32_t i = 0; units != nullptr && i < 3; ++i) {
      const CustomUnit& c = units->custom[i];
      // An unnamed unit is skipped but the codes do not close up: if only the second is named, it
      // is still MPL_UNIT_CUSTOM1 + 1. The length is bounded because a name may fill its field
      // without a terminator.
      if (strnlen(c.name, sizeof c.name) == 0) continue;
      unit(MPL_UNIT_CUSTOM1 + i);
    }
  }
  return 0;
}

// With mask 3 an imperial locale lists the codes 1, 5, 2, 3 and any other 3, 2, 4, 1, 5.
TARVEX_API int32_t dlg_FillResolutionUnitCombo(HWND dialog, int32_t id, uint32_t mask) {
  reset(dialog, id);
  auto resn = [&](uint32_t code) { add(dialog, id, MPL_XlatRESNtoSTR(code)); };
  const bool metric = (mask & 0x01u) != 0, imperial = (mask & 0x02u) != 0;
  if (localeImperial()) {
    if (imperial) {
      resn(1);
      resn(5);
    }
    // The metric group has no dpm when it comes second.
    if (metric) {
      resn(2);
      resn(3);
    }
  } else {
    if (metric) {
      resn(3);
      resn(2);
      resn(4);
    }
    if (imperial) {
      resn(1);
      resn(5);
    }
  }
  return 0;
}

// An object with an element file descriptor gets that file's dash table, even if it is empty; the
// configured defaults serve only when there is no descriptor.
TARVEX_API int32_t dlg_FillLineStyleCombo(HWND dialog, int32_t id, void* object) {
  reset(dialog, id);
  const DashRecord* dash = nullptr;
  if (EdtDesc* desc = object != nullptr ? eel_GetEdtDesc(object) : nullptr; desc != nullptr)
    dash = desc->dashTable;
  else
    dash = static_cast<const DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 0));
  // The count also ends a chain that loops back on itself.
  for (int n = 0; dash != nullptr && n < kMaxListEntries; dash = dash->next, ++n) {
    // One byte longer than the field and zeroed, so a name that fills the whole field is still
    // terminated.
    char name[sizeof dash->name + 1] = {};
    std::memcpy(name, dash->name, sizeof dash->name);
    add(dialog, id, name);
  }
  return 0;
}

TARVEX_API int32_t dlg_FillFillStyleCombo(HWND dialog, int32_t id, void* object) {
  reset(dialog, id);
  if (!isKind7(object)) {
    add(dialog, id, EGF_XlatFSTYLEtoSTR(1));
    add(dialog, id, EGF_XlatFSTYLEtoSTR(2));
    add(dialog, id, EGF_XlatFSTYLEtoSTR(4));
  }
  // "Durchscheinend" names fill style 3, through the raster operation's name.
  add(dialog, id, EGF_XlatROPtoSTR(1));
  // Comes last in both forms: item 4 in the full list, item 1 for kind 7.
  add(dialog, id, EGF_XlatFSTYLEtoSTR(0));
  return 0;
}

TARVEX_API int32_t dlg_FillDimensionStyleCombo(HWND dialog, int32_t id) {
  reset(dialog, id);
  for (uint32_t msg : {1523u, 1524u, 1525u}) dlg_AddComboItemText(dialog, id, msg);
  return 0;
}

// Bit 0 of the type marks raster fonts, which are left out. The answer is 1 even for a skipped
// font, because in the Windows font callback convention 0 would end the enumeration.
TARVEX_API int32_t EnumFontsProc(const void* logFont, int32_t fontType, void* context) {
  const auto* ref = static_cast<const DlgComboRef*>(context);
  if (ref == nullptr || logFont == nullptr || (fontType & 1) != 0) return 1;
  // The system's fonts come as a LOGFONT; the font files' own drivers
  // (device fonts alone) as a record that begins with the face name.
  const char* name = fontType == kDeviceFontOnly ? static_cast<const char*>(logFont)
                                                 : static_cast<const LOGFONT*>(logFont)->lfFaceName;
  char face[LF_FACESIZE + 1] = {};
  // The length is bounded by LF_FACESIZE and the buffer has one byte more, so an unterminated name
  // is neither overrun nor left open.
  std::memcpy(face, name, strnlen(name, LF_FACESIZE));
  add(ref->dialog, ref->id, face);
  return 1;
}

// Enumerated fonts go in first, then the targets of the font remap table that are not listed yet.
// Without such a table the enumerated fonts are the whole list.
TARVEX_API int32_t dlg_FillFontCombo(HWND dialog, int32_t id) {
  reset(dialog, id);
  DlgComboRef ref{dialog, id};
  FNT_FontEnumFontFamilies(EnumFontsProc, &ref);
  const auto* xlat = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
  if (xlat == nullptr || xlat->remapTable == nullptr) return 0;
  for (uint16_t n = 0; n < kMaxListEntries; ++n) {
    const RemapRecord* r = FNT_RemapTblQueryRemap(xlat->remapTable, n);
    if (r == nullptr) break;
    char target[sizeof r->target + 1] = {};
    std::memcpy(target, r->target, strnlen(r->target, sizeof r->target));
    // Listed once: the whole item compared without case.
    const LRESULT count = combo(dialog, id, CB_GETCOUNT);
    // The item count is taken afresh for each record, so a target added by an earlier record is
    // found too and not added twice.
    bool listed = false;
    for (LRESULT i = 0; i < count && !listed; ++i) {
      char item[kComboItemSize] = {};
      // CB_GETLBTEXTLEN does not count the terminator, so 80 characters just fit the 81-byte
      // buffer; a longer item is passed over rather than read past its end.
      if (combo(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) >= kComboItemSize) continue;
      combo(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      listed = strcasecmp(item, target) == 0;
    }
    if (!listed) add(dialog, id, target);
  }
  return 0;
}

TARVEX_API int32_t dlg_FillRotationCombo(HWND dialog, int32_t id) {
  reset(dialog, id);
  // Item i stands for i quarter turns to the left.
  for (uint32_t msg : {785u, 788u, 787u, 786u}) dlg_AddComboItemText(dialog, id, msg);
  return 0;
}

TARVEX_API int32_t dlg_FillShapeCombo(HWND dialog, int32_t id) {
  reset(dialog, id);
  for (uint32_t msg : {1498u, 1510u, 1500u, 1499u}) dlg_AddComboItemText(dialog, id, msg);
  // The extra shapes go at the end as items 4 and 5, so the first four keep the same positions in
  // every shape combo.
  if (id == kHotspotShapeCombo) {
    for (uint32_t msg : {1502u, 1527u}) {
      char text[82];
      MSG_LoadString(msg, text, sizeof text);
      add(dialog, id, text);
    }
  }
  return 0;
}

}  // extern "C"
