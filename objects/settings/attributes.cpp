/* Drawing attributes for automation clients, at three places through one
 * numbering: the system-wide tool defaults (group 13), the defaults of one
 * vector layer, and the one element selected on a layer. All three hold the
 * drawing-tool defaults' layout, one block per tool kind; a tool kind picks
 * the block and an attribute number a field or bit range of it.
 *
 * Outputs and inputs are arrays of 32-bit elements: a measure's 64-bit value
 * fills two elements (its unit goes through the second output or the value
 * argument), and the font name is passed as a pointer in the first two. */
#include <cstring>
#include <initializer_list>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace {

/* The fields of one block; null where its shape has none. */
struct Block {
  int32_t shape = 0;
  Measurement* thickness = nullptr;  // first measure
  Measurement* head = nullptr;       // second measure: arrowhead length
  Measurement* height = nullptr;     // third measure: text height
  Measurement* width = nullptr;      // fourth measure: text width
  uint32_t* colour = nullptr;
  uint32_t* fill = nullptr;          // second colour
  uint32_t* word = nullptr;          // attribute word
  void* further = nullptr;           // shape 4's further 32-bit value
  int32_t* rotation = nullptr;
  uint32_t* typeface = nullptr;
  char* font = nullptr;              // 81 characters
  uint8_t* byte = nullptr;           // shape 7: the byte after the engine's 10 bytes
  int32_t* u32 = nullptr;            // shape 7: the 32-bit value after it
  int32_t* style = nullptr;          // shape 8
};

Block pen(ToolPen& p, int32_t shape) {
  Block b;
  b.shape = shape;
  b.thickness = &p.width;
  b.colour = &p.colour;
  b.word = &p.style;
  return b;
}

Block shapePen(ToolShapePen& p, int32_t shape, void* further = nullptr) {
  Block b;
  b.shape = shape;
  b.thickness = &p.width;
  b.colour = &p.lineColour;
  b.fill = &p.fillColour;
  b.word = &p.style;
  b.further = further;
  return b;
}

Block arrowPen(ToolArrowPen& p, int32_t shape) {
  Block b;
  b.shape = shape;
  b.thickness = &p.width;
  b.head = &p.headLength;
  b.colour = &p.colour;
  b.word = &p.style;
  return b;
}

/* The block of a tool kind; shape 0 for a kind outside the table. */
Block blockOf(ToolPrefs& r, int32_t kind) {
  switch (kind) {
    case 5: return pen(r.line, 1);
    case 4: return pen(r.arc, 1);
    case 7: return arrowPen(r.arrow, 5);
    case 8: return pen(r.polyline, 2);
    case 17: return pen(r.sketch, 2);
    case 18: return pen(r.rubout, 2);
    case 19: return pen(r.highlighter, 2);
    case 14: return shapePen(r.circle, 4, &r.circleRuntime);
    case 6: return shapePen(r.ellipse, 4, &r.ellipseRotation);
    case 3: return shapePen(r.box, 3);
    case 9: return shapePen(r.polygon, 3);
    case 72: return shapePen(r.eraseArea.pen, 3);
    case 80: return shapePen(r.highlightArea.pen, 3);
    case 64: return shapePen(r.cutCopy.pen, 3);
    case 10: {
      Block b;
      b.shape = 6;
      b.colour = &r.text.colour;
      b.typeface = &r.text.typeface;
      b.font = r.text.faceName;
      b.height = &r.text.height;
      b.width = &r.text.width;
      b.rotation = &r.text.rotation;
      b.word = &r.text.justification;
      return b;
    }
    case 11: {
      ToolAnnotation& a = r.annotation;
      Block b;
      b.shape = 7;
      b.colour = &a.colour;
      b.typeface = &a.typeface;
      b.font = a.faceName;
      b.height = &a.height;
      b.width = &a.width;
      b.rotation = &a.angle;
      b.word = &a.state;
      b.byte = &a.iconIndex;
      b.u32 = &a.iconSizeCode;
      return b;
    }
    case 13: {
      ToolDimension& d = r.dimension;
      Block b = arrowPen(d.pen, 8);
      b.typeface = &d.typeface;
      b.font = d.faceName;
      b.height = &d.height;
      b.width = &d.width;
      b.rotation = &d.rotation;
      b.style = &d.style;
      return b;
    }
    default:
      return Block{};
  }
}

/* What an attribute number names in a block. */
struct Target {
  enum Kind { None, Measure, Number, Bits, Text, Byte } kind = None;
  Measurement* measure = nullptr;
  void* number = nullptr;     // a 32-bit field
  uint32_t* word = nullptr;   // the word of a bit range
  uint8_t shift = 0;
  uint8_t count = 0;
  bool keepHigh = false;      // shapes 6, 7 attribute 15: bit 7 and above are kept
};

Target measure(Measurement* m) { return m != nullptr ? Target{Target::Measure, m} : Target{}; }
Target number(void* field) { return field != nullptr ? Target{Target::Number, nullptr, field} : Target{}; }
Target bits(uint32_t* word, uint8_t shift, uint8_t count) {
  Target t;
  if (word == nullptr) return t;
  t.kind = Target::Bits;
  t.word = word;
  t.shift = shift;
  t.count = count;
  return t;
}

bool shapeIn(int32_t shape, std::initializer_list<int32_t> shapes) {
  for (int32_t s : shapes)
    if (s == shape) return true;
  return false;
}

/* The field or bit range an attribute names in the block; None when the
 * block's shape does not accept it. */
Target targetOf(Block& b, int32_t attribute) {
  const int32_t s = b.shape;
  switch (attribute) {
    case 1: return shapeIn(s, {1, 2, 3, 4, 5, 8}) ? measure(b.thickness) : Target{};
    case 2: return shapeIn(s, {1, 2, 3, 4, 5, 8}) ? bits(b.word, 0, 8) : Target{};
    case 3: return shapeIn(s, {3, 4}) ? bits(b.word, 8, 3) : Target{};
    case 4: return shapeIn(s, {1, 2, 5, 8}) ? bits(b.word, 8, 3) : Target{};
    case 5: return s != 0 ? number(b.colour) : Target{};
    case 6: return shapeIn(s, {3, 4}) ? number(b.fill) : Target{};
    case 7: return shapeIn(s, {1, 2, 5, 8}) ? bits(b.word, 11, 2) : Target{};
    case 8:
      if (s == 3) return bits(b.word, 11, 2);
      if (s == 2) return bits(b.word, 13, 2);
      return Target{};
    case 9:
      if (s == 4) return number(b.further);
      return shapeIn(s, {6, 7, 8}) ? number(b.rotation) : Target{};
    case 10: return shapeIn(s, {5, 8}) ? measure(b.head) : Target{};
    case 11:
    case 12:
    case 13:
      return shapeIn(s, {5, 8}) ? bits(b.word, static_cast<uint8_t>(attribute + 2), 1) : Target{};
    case 15: {
      if (shapeIn(s, {6, 7})) {
        Target t = bits(b.word, 0, 7);
        t.keepHigh = true;
        return t;
      }
      return s == 8 ? bits(b.word, 16, 7) : Target{};
    }
    case 16: return shapeIn(s, {6, 7, 8}) ? number(b.typeface) : Target{};
    case 17: {
      if (!shapeIn(s, {6, 7, 8}) || b.font == nullptr) return Target{};
      Target t;
      t.kind = Target::Text;
      t.number = b.font;
      return t;
    }
    case 18: return shapeIn(s, {6, 7, 8}) ? measure(b.height) : Target{};
    case 19: return shapeIn(s, {6, 7, 8}) ? measure(b.width) : Target{};
    case 20: return s == 7 ? bits(b.word, 10, 1) : Target{};
    case 21: {
      if (s != 7 || b.byte == nullptr) return Target{};
      Target t;
      t.kind = Target::Byte;
      t.number = b.byte;
      return t;
    }
    case 22: return s == 7 ? number(b.u32) : Target{};
    case 23: return s == 3 ? bits(b.word, 13, 1) : Target{};
    case 24: return s == 8 ? number(b.style) : Target{};
    case 25: return s == 7 ? bits(b.word, 11, 1) : Target{};
    default: return Target{};
  }
}

constexpr size_t kFontSize = 81;

int32_t readAttribute(ToolPrefs* record, int32_t kind, int32_t attribute, int32_t* out, int32_t* out2) {
  if (record == nullptr || out == nullptr) return -1;
  Block b = blockOf(*record, kind);
  Target t = targetOf(b, attribute);
  switch (t.kind) {
    case Target::None:
      return -1;
    case Target::Measure: {
      const Measurement m = *t.measure;
      const double value = m.value;
      std::memcpy(out, &value, sizeof value);
      if (out2 != nullptr) *out2 = static_cast<int32_t>(m.unit);
      return 0;
    }
    case Target::Number:
      std::memcpy(out, t.number, sizeof(int32_t));
      return 0;
    case Target::Bits: {
      const uint32_t mask = (1u << t.count) - 1u;
      *out = static_cast<int32_t>((*t.word >> t.shift) & mask);
      return 0;
    }
    case Target::Text: {
      const char* text = static_cast<const char*>(t.number);
      std::memcpy(out, &text, sizeof text);
      return 0;
    }
    case Target::Byte:
      *out = *static_cast<const uint8_t*>(t.number);
      return 0;
  }
  return -1;
}

int32_t writeAttribute(ToolPrefs* record, int32_t kind, int32_t attribute, const int32_t* array, int32_t value) {
  if (record == nullptr || array == nullptr) return -1;
  Block b = blockOf(*record, kind);
  Target t = targetOf(b, attribute);
  switch (t.kind) {
    case Target::None:
      return -1;
    case Target::Measure: {
      double v;
      std::memcpy(&v, array, sizeof v);
      Measurement m = *t.measure;
      m.unit = static_cast<uint32_t>(value);
      m.value = v;
      *t.measure = m;
      return 0;
    }
    case Target::Number:
      std::memcpy(t.number, array, sizeof(int32_t));
      return 0;
    case Target::Bits: {
      const uint32_t mask = ((1u << t.count) - 1u) << t.shift;
      uint32_t v = static_cast<uint32_t>(array[0]);
      if (t.count == 1) v = v != 0 ? 1u : 0u;
      *t.word = (*t.word & ~mask) | ((v << t.shift) & mask);
      return 0;
    }
    case Target::Text: {
      const char* text = nullptr;
      std::memcpy(&text, array, sizeof text);
      if (text == nullptr) return -1;
      char* dest = static_cast<char*>(t.number);
      const size_t n = strnlen(text, kFontSize - 1);
      std::memmove(dest, text, n);
      dest[n] = '\0';
      return 0;
    }
    case Target::Byte:
      *static_cast<uint8_t*>(t.number) = static_cast<uint8_t>(array[0] & 0xFF);
      return 0;
  }
  return -1;
}

ToolPrefs* systemTools() { return static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0)); }

/* The defaults of a vector layer's loaded data; null for other layers. */
ToolPrefs* layerTools(void* layer) {
  if (layer == nullptr) return nullptr;
  const intptr_t kind = DOC_GetProperty(layer, PROP_KIND);
  if (kind < 2 || kind > 8) return nullptr;
  if (DOC_GetProperty(layer, PROP_VECTOR_DATA) == 0) return nullptr;  // vector data not loaded
  EdtDesc* desc = eel_GetEdtDesc(layer);
  return desc != nullptr ? static_cast<ToolPrefs*>(desc->defaults) : nullptr;
}

/* The tool kind of the selection's evaluation bits; 0 for any other value. */
int32_t selectionKind(uint32_t bits) {
  struct Pair {
    uint32_t bits;
    int32_t kind;
  };
  static constexpr Pair kKinds[] = {
      {1, 5},      {2, 4},       {4, 7},       {8, 8},       {16, 17},     {32, 18},
      {64, 19},    {128, 14},    {256, 6},     {512, 3},     {1024, 9},    {2048, 72},
      {4096, 80},  {0x4000, 10}, {0x8000, 11}, {0x20000, 13},
  };
  for (const Pair& p : kKinds)
    if (p.bits == bits) return p.kind;
  return 0;
}

/* The kind of the one selected element; 0 when there is not exactly one. */
int32_t selectedKind(void* layer, int32_t flag) {
  if (layer == nullptr || flag != 0 || EEL_CountSelectedObjects(layer) != 1) return 0;
  return selectionKind(EEL_EvaluateSelectedObjects(layer, 0));
}

}  // namespace

extern "C" {

TARVEX_API int32_t TSL_GetSystemToolAttribute(int32_t kind, int32_t attribute, int32_t* out, int32_t* out2) {
  return readAttribute(systemTools(), kind, attribute, out, out2);
}

TARVEX_API int32_t TSL_SetSystemToolAttribute(int32_t kind, int32_t attribute, const int32_t* array,
                                              int32_t value) {
  return writeAttribute(systemTools(), kind, attribute, array, value);
}

TARVEX_API int32_t TSL_GetLayerToolAttribute(void* layer, int32_t kind, int32_t attribute, int32_t* out,
                                             int32_t* out2) {
  return readAttribute(layerTools(layer), kind, attribute, out, out2);
}

TARVEX_API int32_t TSL_SetLayerToolAttribute(void* layer, int32_t kind, int32_t attribute, const int32_t* array,
                                             int32_t value) {
  return writeAttribute(layerTools(layer), kind, attribute, array, value);
}

TARVEX_API int32_t TSL_GetObjectAttribute(void* layer, int32_t flag, int32_t attribute, int32_t* out,
                                          int32_t* out2) {
  const int32_t kind = selectedKind(layer, flag);
  if (kind == 0 || out == nullptr) return -1;
  if (attribute == 26) {
    *out = kind;
    return 0;
  }
  ToolPrefs parms{};
  EEL_InitParms(&parms);
  EEL_GetSelectedObjectsParms(layer, &parms);
  return readAttribute(&parms, kind, attribute, out, out2);
}

TARVEX_API int32_t TSL_SetObjectAttribute(void* layer, int32_t flag, int32_t attribute, const int32_t* array,
                                          int32_t value) {
  const int32_t kind = selectedKind(layer, flag);
  if (kind == 0) return -1;
  ToolPrefs parms{};
  EEL_InitParms(&parms);
  EEL_GetSelectedObjectsParms(layer, &parms);
  if (writeAttribute(&parms, kind, attribute, array, value) != 0) return -1;
  void* view = DOC_GetView(nullptr, layer);
  if (view == nullptr) return -1;
  EEL_SetSelectedObjectsParms(view, &parms);
  return 0;
}

}  // extern "C"
