/* The names the writers log (message 1103) for an element they could not
 * write. Internal to the import library. */
#ifndef TARVEX_IMPORT_ELEMENT_NAMES_H
#define TARVEX_IMPORT_ELEMENT_NAMES_H

#include <cstdint>

#include "tarvex_elements.h"

namespace tarvex::import {

// The name of an element class; "" for a class without one.
inline const char* elementClassName(int32_t cls) {
  switch (cls) {
    case ELC_GROUP: return "GROUP";
    case ELC_ARC: return "ARC";
    case ELC_LINE: return "LINE";
    case ELC_ELLIPSE: return "ELLIPSE";
    case ELC_ARROW: return "ARROW";
    case ELC_POLYLINE: return "POLYLINE";
    case ELC_POLYGON: return "POLYGON";
    case ELC_TEXT: return "TEXT";
    case ELC_ANNOTATION: return "ANNOTATION";
    case ELC_PASTE: return "PASTE";
    case ELC_ICON: return "ICON";
    case ELC_HOTSPOT_DATA: return "HOTSPOT";
    default: return "";
  }
}

}  // namespace tarvex::import

#endif
