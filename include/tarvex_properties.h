/* The numbered properties of the document manager, named once: each
 * PropertyId (nodes, layers, document windows, view objects) and each
 * ViewPropertyId (page, default and layer views) with its number, the
 * classes that answer it and the type of its value read and written, and
 * typed accessors over DOC_ and TSL_ for C++ callers, so that no caller
 * writes a number or casts a value. The provider's rows
 * (documents/properties/properties.cpp) are keyed by these names. The
 * system properties that the object services answer for no object
 * (objects/properties/properties.cpp) are named here too. C++ only. */
#ifndef TARVEX_PROPERTIES_H
#define TARVEX_PROPERTIES_H

#ifdef __cplusplus
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex_types.h"

// The classes that answer a property (a mask).
enum PropertyOwner : uint32_t {
  PO_DOCUMENT = 1,        // tree node (class 258) without a component list
  PO_PAGE = 2,            // tree node with a component list
  PO_LAYER = 4,           // layer (class 259)
  PO_WINDOW = 8,          // document window (class 1536)
  PO_PAGE_UTILITY = 16,   // page-utility record (class 1540)
  PO_VIEW = 32,           // view object (classes 1025-1027), by itself
  PO_NODE = PO_DOCUMENT | PO_PAGE,
};

// X(name, number, owners, value read, value written); void where the
// property cannot be read or written.
#define TARVEX_PROPERTY_IDS(X) \
  X(PROP_PATH, 26, PO_NODE | PO_LAYER, void, const char*)                         \
  X(PROP_PERMISSIONS, 27, PO_NODE | PO_LAYER, uint32_t, void)                    \
  X(PROP_OBJECT_STATE, 28, PO_NODE | PO_LAYER, int32_t, int32_t)                 \
  X(PROP_TOOL, 29, PO_WINDOW, int32_t, int32_t)                                  \
  X(PROP_PROCESS_CONTROL, 30, PO_PAGE_UTILITY, ProcessControl*, void)            \
  X(PROP_NAME, 100, PO_NODE | PO_LAYER, const char*, const char*)                \
  X(PROP_LAYER_LIST, 101, PO_NODE | PO_LAYER, void*, void)                       \
  X(PROP_WINDOW_REF, 102, PO_WINDOW | PO_PAGE_UTILITY, GuiRef*, void)            \
  X(PROP_VIEW_OBJECT, 104, PO_VIEW, void*, void)                                 \
  X(PROP_VIEW_WINDOW, 105, PO_VIEW, void*, void)                                 \
  X(PROP_KIND, 106, PO_NODE | PO_LAYER, uint32_t, uint32_t)                      \
  X(PROP_CURRENT_PAGE, 107, PO_WINDOW, void*, void*)                             \
  X(PROP_REDRAW, 108, PO_WINDOW, int32_t, int32_t)                               \
  X(PROP_WINDOW_HANDLE, 109, PO_WINDOW | PO_PAGE_UTILITY, HWND, HWND)            \
  X(PROP_SEARCH, 110, PO_WINDOW, void*, void*)                                   \
  X(PROP_DC, 111, PO_WINDOW | PO_PAGE_UTILITY, HDC, HDC)                         \
  X(PROP_FILE_RECORD, 112, PO_NODE | PO_LAYER, FileRecord*, const FileRecord*)   \
  X(PROP_COMPONENT_LIST, 113, PO_NODE, ComponentList*, ComponentList*)           \
  X(PROP_NODE_ACCEPTED, 114, PO_NODE, void, intptr_t)                            \
  X(PROP_VECTOR_DATA, 115, PO_LAYER, void*, void*)                               \
  X(PROP_TOOL_TEMPLATE, 116, PO_WINDOW, ToolTemplate*, void)                     \
  X(PROP_REFERENCE_WINDOW, 118, PO_WINDOW, HWND, void)                           \
  X(PROP_RASTER_HEADER_TEXT, 119, PO_LAYER, void, const char*)                   \
  X(PROP_RASTER_DATA, 120, PO_LAYER, void*, void)                                \
  X(PROP_NRASTER_DATA, 121, PO_LAYER, void*, void)                               \
  X(PROP_RASTER_HEADER, 122, PO_LAYER, RastHeaderObject*, void)                  \
  X(PROP_REFERENCE_DOCWIN, 123, PO_WINDOW, void*, void)                          \
  X(PROP_CLIENT_RECT, 124, PO_WINDOW, MplRect*, const MplRect*)                  \
  X(PROP_EXTENT, 125, PO_LAYER, Mer*, const Mer*)

// The views that answer a view property (a mask).
enum ViewPropertyOwner : uint32_t {
  VO_PAGE = 1,     // page view (class 1025)
  VO_DEFAULT = 2,  // default view of a node (class 1026)
  VO_LAYER = 4,    // layer view (class 1027)
};

// X(name, number, views, value read, value written). Toggles flip between
// 0 and 1 when written with -1; "from an address" values take the address
// of the new value and copy it in.
#define TARVEX_VIEW_PROPERTY_IDS(X) \
  X(VPROP_INVERT, 1, VO_PAGE | VO_DEFAULT, uint32_t, intptr_t)                           \
  X(VPROP_NEGATIVE, 2, VO_PAGE | VO_DEFAULT, uint32_t, intptr_t)                         \
  X(VPROP_ROTATION, 3, VO_PAGE | VO_DEFAULT | VO_LAYER, int32_t, int32_t)                \
  X(VPROP_MIRROR, 4, VO_PAGE | VO_DEFAULT, int32_t, int32_t)                             \
  X(VPROP_SCALE, 5, VO_PAGE | VO_DEFAULT, float*, const float*)                          \
  X(VPROP_ZOOM_MODE, 6, VO_PAGE | VO_DEFAULT, int32_t, int32_t)                          \
  X(VPROP_SAMPLE, 7, VO_PAGE | VO_DEFAULT, int32_t, int32_t)                             \
  X(VPROP_COLOUR, 8, VO_DEFAULT | VO_LAYER, int32_t, intptr_t)                           \
  X(VPROP_VIEW_RECT, 9, VO_PAGE | VO_DEFAULT, MplRect*, const MplRect*)                  \
  X(VPROP_SCALE_TO_GREY, 10, VO_PAGE | VO_DEFAULT, int32_t, intptr_t)                    \
  X(VPROP_SHOWN, 11, VO_LAYER, uint32_t, intptr_t)                                       \
  X(VPROP_HORZ_BAR, 12, VO_PAGE, uint32_t, intptr_t)                                     \
  X(VPROP_VERT_BAR, 13, VO_PAGE, uint32_t, intptr_t)                                     \
  X(VPROP_REF_WINDOW, 14, VO_PAGE, uint32_t, intptr_t)                                   \
  X(VPROP_HORZ_BAR_ALSO, 15, VO_PAGE, uint32_t, intptr_t)                                \
  X(VPROP_ZOOM_STEP, 16, VO_PAGE, float*, const float*)                                  \
  X(VPROP_UNIT_SCALE, 17, VO_PAGE, float*, const float*)                                 \
  X(VPROP_EDIT_LAYER, 18, VO_PAGE, void*, void*)                                         \
  X(VPROP_RASTER_LAYER, 19, VO_PAGE, void*, void*)                                       \
  X(VPROP_CLIP_RECT, 20, VO_PAGE | VO_DEFAULT, MplRect*, const MplRect*)                 \
  X(VPROP_ALL_LOADED, 21, VO_PAGE, uint32_t, intptr_t)                                   \
  X(VPROP_DISPLAY_MODE, 22, VO_PAGE, int32_t, int32_t)                                   \
  X(VPROP_PALETTE, 23, VO_PAGE | VO_LAYER, ColourTable*, ColourTable*)                   \
  X(VPROP_MAP, 24, VO_LAYER, MapRecord*, MapRecord*)                                     \
  X(VPROP_ASPECT, 25, VO_PAGE, float*, const float*)                                     \
  X(VPROP_SHOW_ERASE_OUTLINES, 26, VO_PAGE, int32_t, int32_t)                            \
  X(VPROP_SHOW_PASTE_OUTLINES, 27, VO_PAGE, int32_t, int32_t)                            \
  X(VPROP_SHOW_HOTSPOTS, 28, VO_PAGE, int32_t, int32_t)                                  \
  X(VPROP_HAIRLINES, 29, VO_PAGE, int32_t, int32_t)                                      \
  X(VPROP_WIREFRAMES, 30, VO_PAGE, int32_t, int32_t)                                     \
  X(VPROP_MONOCHROME, 31, VO_PAGE, int32_t, int32_t)                                     \
  X(VPROP_SHOW_ANNOTATIONS, 32, VO_PAGE, int32_t, int32_t)                               \
  X(VPROP_SCROLL_STEP, 33, VO_PAGE, float*, const float*)                                \
  X(VPROP_ROW_COLUMN, 34, VO_PAGE | VO_DEFAULT, int32_t, intptr_t)                       \
  X(VPROP_DISPLAY, 35, VO_PAGE | VO_LAYER, DisplayBlock*, DisplayBlock*)                 \
  X(VPROP_ALIGN, 36, VO_PAGE, int32_t, int32_t)                                          \
  X(VPROP_MAP_COPY, 37, VO_LAYER, MapRecord*, const MapRecord*)                          \
  X(VPROP_DISPLAY_COPY, 38, VO_PAGE | VO_LAYER, void, const DisplayBlock*)               \
  X(VPROP_EXTENT, 39, VO_PAGE, MplRect*, const MplRect*)

// The system properties: TSL_GetProperty/TSL_SetProperty with no object,
// each a setting of a preference record read and changed in place.
//   SPROP_HIGHLIGHT_BOX_COLOUR   system preferences' "Highlight Box Colour",
//                                16-bit, read sign-extended; set 1-14 only,
//                                then the reference windows update
//   SPROP_HOTSPOT_DATA_PROMPT    bit 0 of the tool preferences' "Hotspot Data
//                                Prompt", read as 0 or -1, set from nonzero
//   SPROP_READ_ONLY_MODS         file preferences' "Disable ReadOnly Mods"
//   SPROP_OVERWRITE_RASTER       system preferences' "OverWrite Raster"
//   SPROP_REMOVE_MERGED_LAYERS   system preferences' "Remove Merged Layers"
//   SPROP_ASCII_TEMPLATE         text preferences' "Ascii Template"
//   SPROP_SYMBOL_DIR             file preferences' "Symbol Dir"; set to an
//                                existing directory only
//   SPROP_DOCUMENT_DIR           file preferences' "Document Dir"; set to an
//                                existing directory only
//   SPROP_SYMBOL_FILE            set only: reads the symbol file named by its
//                                full name as the current symbol and answers
//                                its status
// A number outside the table reads 0 and refuses a set with -1.
// X(name, number, value read, value written)
#define TARVEX_SYSTEM_PROPERTY_IDS(X)                   \
  X(SPROP_HIGHLIGHT_BOX_COLOUR, 10, int32_t, int32_t)   \
  X(SPROP_HOTSPOT_DATA_PROMPT, 11, int32_t, int32_t)    \
  X(SPROP_READ_ONLY_MODS, 12, int32_t, int32_t)         \
  X(SPROP_OVERWRITE_RASTER, 18, int32_t, int32_t)       \
  X(SPROP_REMOVE_MERGED_LAYERS, 19, int32_t, int32_t)   \
  X(SPROP_ASCII_TEMPLATE, 22, const char*, const char*) \
  X(SPROP_SYMBOL_DIR, 23, const char*, const char*)     \
  X(SPROP_DOCUMENT_DIR, 24, const char*, const char*)   \
  X(SPROP_SYMBOL_FILE, 117, void, const char*)

// PropertyId: a numbered property of DOC_GetProperty/TSL_GetProperty.
enum PropertyId : int32_t {
#define TARVEX_PROPERTY_ENUM(name, number, owners, read, written) name = number,
  TARVEX_PROPERTY_IDS(TARVEX_PROPERTY_ENUM)
#undef TARVEX_PROPERTY_ENUM
};

// ViewPropertyId: a numbered property of DOC_GetViewProperty/TSL_GetViewProperty.
enum ViewPropertyId : int32_t {
#define TARVEX_PROPERTY_ENUM(name, number, owners, read, written) name = number,
  TARVEX_VIEW_PROPERTY_IDS(TARVEX_PROPERTY_ENUM)
#undef TARVEX_PROPERTY_ENUM
};

// CadLayerPropertyId: a numbered property of a CAD layer record
// (EEL_GetCadLayerProp/EEL_SetCadLayerProp, and the TSL_ calls on a CAD
// layer), under the number of the view or object property it stands for.
enum CadLayerPropertyId : int32_t {
  CADPROP_FORCED_COLOUR = VPROP_COLOUR,  // the colour word that overrides its elements' colours
  CADPROP_SHOWN = VPROP_SHOWN,           // whether its elements are drawn
  CADPROP_COLOUR = 40,                   // read only: the forced colour when set, else its own colour
  CADPROP_NAME = PROP_NAME,              // its name (text)
};

// SystemPropertyId: a numbered property of TSL_GetProperty/TSL_SetProperty
// with no object.
enum SystemPropertyId : int32_t {
#define TARVEX_PROPERTY_ENUM(name, number, read, written) name = number,
  TARVEX_SYSTEM_PROPERTY_IDS(TARVEX_PROPERTY_ENUM)
#undef TARVEX_PROPERTY_ENUM
};

// ExtendedPropertyId: a numbered property of TSL_GetPropertyX/
// TSL_SetPropertyX, with no object and an argument.
enum ExtendedPropertyId : int32_t {
  XPROP_BUTTON_OVERRIDE = 20,  // argument a command: its button state, read and overridden
  XPROP_MENU_OVERRIDE = 21,    // argument a command: its menu item state, read and overridden
  XPROP_XREF_PATH = 25,        // argument a format: its cross-reference directory, set only
};

// ApiPropertyId: the property ids of the automation property calls. The
// high word is the value's type (0 and 1 a 16-bit number, 16 a 32-bit
// number, 17 a text), the low word the number: 1-4095 a system setting,
// 4096-8191 a property of an object.
enum ApiPropertyId : uint32_t {
  API_PROP_HIGHLIGHT_BOX_COLOUR = 0x1,
  API_PROP_FRAME_WINDOW = 0xA,
  API_PROP_DEFAULT_LAYER_FORMAT = 0xF,
  API_PROP_BUTTON_STATUS = 0x10,
  API_PROP_MENU_STATUS = 0x11,
  API_PROP_STATE = 0x1008,
  API_PROP_SCROLL_STEP = 0x1009,
  API_PROP_LAYER_FORMAT = 0x100A,
  API_PROP_SCROLL_VIEW = 0x100B,
  API_PROP_ZOOM = 0x1011,
  API_PROP_TOOL = 0x1012,
  API_PROP_HOTSPOT_PROMPT_DATA = 0x10002,
  API_PROP_READ_ONLY_MODS = 0x10003,
  API_PROP_DETAIL_WINDOW = 0x10004,
  API_PROP_REFERENCE_WINDOW = 0x10005,
  API_PROP_CONTENTS = 0x10006,
  API_PROP_RIBBON_BAR = 0x10007,
  API_PROP_STATUS_BAR = 0x10008,
  API_PROP_TOOL_BAR = 0x10009,
  API_PROP_OVERWRITE_RASTER = 0x1000B,
  API_PROP_REMOVE_MERGED_LAYERS = 0x1000C,
  API_PROP_MENU_BAR = 0x1001C,
  API_PROP_BUTTON_BOX_3 = 0x1001E,
  API_PROP_VIEW_HAIRLINES = 0x1100D,
  API_PROP_VIEW_WIREFRAMES = 0x1100E,
  API_PROP_VIEW_MONOCHROME = 0x1100F,
  API_PROP_WINDOW_OF_HANDLE = 0x10000E,
  API_PROP_OBJECT_TYPE = 0x101000,
  API_PROP_PARENT = 0x101001,
  API_PROP_FIRST_CHILD = 0x101002,
  API_PROP_NEXT_SIBLING = 0x101003,
  API_PROP_PREV_SIBLING = 0x101004,
  API_PROP_PERMISSIONS = 0x101007,
  API_PROP_LAYER_COLOUR = 0x101010,
  API_PROP_ASCII_TEMPLATE_FILE = 0x110012,
  API_PROP_SYMBOL_DIRECTORY = 0x110013,
  API_PROP_DOCUMENT_DIRECTORY = 0x110014,
  API_PROP_SCAN_PARAMETER = 0x110015,
  API_PROP_XREF_PATH = 0x110016,
  API_PROP_SYMBOL = 0x11001A,
  API_PROP_CFG_FILE = 0x11001B,
  API_PROP_FILENAME = 0x111005,
  API_PROP_TITLE = 0x111006,
  API_PROP_RASTER_INFO_STRING = 0x11100C,
};

namespace tarvex {

namespace detail {
// Whether no number of a family is given to two names.
constexpr bool propertyNumbersUnique(std::initializer_list<int32_t> numbers) {
  for (const int32_t* a = numbers.begin(); a != numbers.end(); ++a)
    for (const int32_t* b = a + 1; b != numbers.end(); ++b)
      if (*a == *b) return false;
  return true;
}
}  // namespace detail

#define TARVEX_PROPERTY_NUMBER(name, number, ...) number,
static_assert(detail::propertyNumbersUnique({TARVEX_PROPERTY_IDS(TARVEX_PROPERTY_NUMBER)}),
              "two property names share a number");
static_assert(detail::propertyNumbersUnique({TARVEX_VIEW_PROPERTY_IDS(TARVEX_PROPERTY_NUMBER)}),
              "two view property names share a number");
static_assert(detail::propertyNumbersUnique({TARVEX_SYSTEM_PROPERTY_IDS(TARVEX_PROPERTY_NUMBER)}),
              "two system property names share a number");
#undef TARVEX_PROPERTY_NUMBER

template <PropertyId>
struct PropertyTraits;
template <ViewPropertyId>
struct ViewPropertyTraits;

#define TARVEX_PROPERTY_TRAITS(name, number, ownerMask, read, written) \
  template <>                                                          \
  struct PropertyTraits<name> {                                        \
    using Read = read;                                                 \
    using Written = written;                                           \
    static constexpr uint32_t owners = ownerMask;                      \
  };
TARVEX_PROPERTY_IDS(TARVEX_PROPERTY_TRAITS)
#undef TARVEX_PROPERTY_TRAITS

#define TARVEX_PROPERTY_TRAITS(name, number, ownerMask, read, written) \
  template <>                                                          \
  struct ViewPropertyTraits<name> {                                    \
    using Read = read;                                                 \
    using Written = written;                                           \
    static constexpr uint32_t owners = ownerMask;                      \
  };
TARVEX_VIEW_PROPERTY_IDS(TARVEX_PROPERTY_TRAITS)
#undef TARVEX_PROPERTY_TRAITS

template <SystemPropertyId>
struct SystemPropertyTraits;

#define TARVEX_PROPERTY_TRAITS(name, number, read, written) \
  template <>                                               \
  struct SystemPropertyTraits<name> {                       \
    using Read = read;                                      \
    using Written = written;                                \
  };
TARVEX_SYSTEM_PROPERTY_IDS(TARVEX_PROPERTY_TRAITS)
#undef TARVEX_PROPERTY_TRAITS

// A property word as the type it carries, and back.
template <typename T>
T fromPropertyWord(intptr_t word) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(word);
  else
    return static_cast<T>(word);
}
template <typename T>
intptr_t toPropertyWord(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<intptr_t>(value);
  else
    return static_cast<intptr_t>(value);
}

// Typed calls of the document manager's properties.
template <PropertyId P>
typename PropertyTraits<P>::Read docGet(void* object) {
  static_assert(!std::is_void_v<typename PropertyTraits<P>::Read>, "the property cannot be read");
  return fromPropertyWord<typename PropertyTraits<P>::Read>(DOC_GetProperty(object, P));
}
template <PropertyId P>
int32_t docSet(void* object, typename PropertyTraits<P>::Written value) {
  static_assert(!std::is_void_v<typename PropertyTraits<P>::Written>, "the property cannot be written");
  return DOC_SetProperty(object, P, toPropertyWord(value));
}
template <ViewPropertyId P>
typename ViewPropertyTraits<P>::Read docViewGet(void* window, void* object) {
  static_assert(!std::is_void_v<typename ViewPropertyTraits<P>::Read>, "the view property cannot be read");
  return fromPropertyWord<typename ViewPropertyTraits<P>::Read>(DOC_GetViewProperty(window, object, P));
}
template <ViewPropertyId P>
void docViewSet(void* window, void* object, typename ViewPropertyTraits<P>::Written value) {
  static_assert(!std::is_void_v<typename ViewPropertyTraits<P>::Written>, "the view property cannot be written");
  DOC_SetViewProperty(window, object, P, toPropertyWord(value));
}

// The same through the object services, which also answer CAD layers.
template <PropertyId P>
typename PropertyTraits<P>::Read tslGet(void* object) {
  static_assert(!std::is_void_v<typename PropertyTraits<P>::Read>, "the property cannot be read");
  return fromPropertyWord<typename PropertyTraits<P>::Read>(TSL_GetProperty(object, P));
}
template <PropertyId P>
int32_t tslSet(void* object, typename PropertyTraits<P>::Written value) {
  static_assert(!std::is_void_v<typename PropertyTraits<P>::Written>, "the property cannot be written");
  return TSL_SetProperty(object, P, toPropertyWord(value));
}
template <ViewPropertyId P>
typename ViewPropertyTraits<P>::Read tslViewGet(void* viewOrWindow, void* object) {
  static_assert(!std::is_void_v<typename ViewPropertyTraits<P>::Read>, "the view property cannot be read");
  return fromPropertyWord<typename ViewPropertyTraits<P>::Read>(TSL_GetViewProperty(viewOrWindow, object, P));
}
template <ViewPropertyId P>
int32_t tslViewSet(void* window, void* object, typename ViewPropertyTraits<P>::Written value) {
  static_assert(!std::is_void_v<typename ViewPropertyTraits<P>::Written>, "the view property cannot be written");
  return TSL_SetViewProperty(window, object, P, toPropertyWord(value));
}

// The system settings through the object services.
template <SystemPropertyId P>
typename SystemPropertyTraits<P>::Read systemGet() {
  static_assert(!std::is_void_v<typename SystemPropertyTraits<P>::Read>, "the system property cannot be read");
  return fromPropertyWord<typename SystemPropertyTraits<P>::Read>(TSL_GetProperty(nullptr, P));
}
template <SystemPropertyId P>
int32_t systemSet(typename SystemPropertyTraits<P>::Written value) {
  static_assert(!std::is_void_v<typename SystemPropertyTraits<P>::Written>, "the system property cannot be written");
  return TSL_SetProperty(nullptr, P, toPropertyWord(value));
}

}  // namespace tarvex

#endif  // __cplusplus
#endif  // TARVEX_PROPERTIES_H
