/* The key table of a preference group. Each row names one key of the
 * initialisation file (section and key as message ids), the member of the
 * group's record it fills, the kind of value it holds, where its default
 * comes from and any rule of its own (read only in some states, never
 * written, written only when ..., kept within a range). One reader and one
 * writer walk a group's rows in the table's order, so a key added to a group
 * is one row, and the order of the rows is the order of the keys written. */
#ifndef TARVEX_PREFERENCES_GROUPS_TABLE_H
#define TARVEX_PREFERENCES_GROUPS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "../store/store_internal.h"
#include "tarvex02.h"

namespace cfg::table {

/* How a row's value is held in the record and in the file. */
enum class Kind : uint8_t {
  Int = CFG_KEY_INT,                 // int32_t, decimal
  Long = CFG_KEY_LONG,               // int32_t, read and written as a long
  Int16 = CFG_KEY_INT16,             // int16_t read as an int and cut to 16 bits
  UnitCode = CFG_KEY_UNIT_CODE,      // uint16_t; no number or too large keeps the default
  Float = CFG_KEY_FLOAT,             // double, written with two decimals
  Real = CFG_KEY_REAL,               // float taken from a double of the file
  Colour = CFG_KEY_COLOUR,           // uint32_t RGB, "r,g,b" (or one 16-colour index when read)
  Rect = CFG_KEY_RECT,               // MplRect, "left,top,right,bottom"
  Point = CFG_KEY_POINT,             // MplPoint, "x,y"
  Measure = CFG_KEY_MEASURE,         // Measurement, "value unit"
  CustomUnit = CFG_KEY_CUSTOM_UNIT,  // CustomUnit, "name factor base-unit"
  Pen = CFG_KEY_PEN,                 // PrefPen, numbered key; a pen as built in stays out of the file
  CropSize = CFG_KEY_CROP_SIZE,      // CropSize, indexed key; an entry without a name has no key
  Text = CFG_KEY_TEXT,               // char array, cut to fit
  Bits = CFG_KEY_BITS,               // bits [shift, shift + count) of a 32-bit word
  Flag = CFG_KEY_FLAG,               // bit `shift` of a 32-bit word; written as 0 or the row's set value
};

/* Where a row's default comes from: the group's built-in record, the live
 * record as it stands (a value read by an earlier row, or kept from before
 * the read), or a number of the row itself (an empty record for kinds that
 * hold records). */
enum class DefaultFrom : uint8_t { Builtin, Live, Constant };

/* What happens to a number read outside [low, high] (or that is no number):
 * nothing, the nearest limit, or the row's default. */
enum class RangeRule : uint8_t { None, Clamp, KeepDefault };

template <class R, class T>
using Access = T& (*)(R&);
template <class R>
using TextAccess = std::span<char> (*)(R&);

/* The member of the record a row fills, as an accessor (members of arrays
 * included). */
template <class R>
using Field = std::variant<std::monostate, Access<R, int32_t>, Access<R, int16_t>, Access<R, uint16_t>,
                           Access<R, double>, Access<R, float>, Access<R, uint32_t>,
                           Access<R, MplRect>, Access<R, MplPoint>, Access<R, Measurement>,
                           Access<R, ::CustomUnit>, Access<R, PrefPen>, Access<R, ::CropSize>,
                           TextAccess<R>>;

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

/* The accessor of a member: field<&Record::member>(). A char array answers
 * its bytes. */
template <auto M>
constexpr auto field() {
  using R = typename MemberOf<decltype(M)>::Record;
  using T = typename MemberOf<decltype(M)>::Type;
  if constexpr (std::is_array_v<T>) {
    static_assert(std::is_same_v<std::remove_extent_t<T>, char>, "arrays of text only");
    return static_cast<TextAccess<R>>([](R& r) { return std::span<char>(r.*M); });
  } else {
    return static_cast<Access<R, T>>([](R& r) -> T& { return r.*M; });
  }
}

/* The accessor of element I of an array member: element<&Record::array, I>(). */
template <auto M, size_t I>
constexpr auto element() {
  using R = typename MemberOf<decltype(M)>::Record;
  using A = typename MemberOf<decltype(M)>::Type;
  using T = std::remove_extent_t<A>;
  static_assert(std::is_array_v<A> && I < std::extent_v<A>, "element of an array member");
  return static_cast<Access<R, T>>([](R& r) -> T& { return (r.*M)[I]; });
}

template <class R>
struct Row {
  uint32_t section = 0;
  uint32_t key = 0;
  Kind kind = Kind::Int;
  Field<R> field{};
  int32_t number = 0;  // the number in a numbered key (pens) or the index of a crop size
  DefaultFrom from = DefaultFrom::Builtin;
  Field<R> source{};   // the member the default comes from, when not the row's own
  double constant = 0.0;
  RangeRule range = RangeRule::None;
  double low = 0.0;
  double high = 0.0;
  bool written = true;
  bool (*readWhen)(const R& live) = nullptr;   // read only when this answers true
  bool (*writeWhen)(const R& live) = nullptr;  // written only when this answers true
  // A row read by a rule of its own instead of by its kind.
  void (*readRule)(const Row& row, Group<R>& g, const FileSpec* file) = nullptr;
  // A row written by a rule of its own instead of by its kind.
  int32_t (*writeRule)(const Row& row, Group<R>& g, const FileSpec* file) = nullptr;
  // Bits and flags: the lowest bit, the number of bits and, for a flag, the
  // number written when it is set.
  uint8_t shift = 0;
  uint8_t count = 0;
  int32_t setValue = 1;
  // A number read passes through this check, which answers what is kept.
  int32_t (*check)(int32_t value) = nullptr;

  /* Read, never written. */
  constexpr Row readOnly() const {
    Row r = *this;
    r.written = false;
    return r;
  }
  /* The default is the value the live record holds at this row (read from
   * an older key by an earlier row, or kept from before). */
  constexpr Row defaultLive() const {
    Row r = *this;
    r.from = DefaultFrom::Live;
    return r;
  }
  /* The default is another member of the live record. */
  constexpr Row defaultLive(Field<R> other) const {
    Row r = defaultLive();
    r.source = other;
    return r;
  }
  constexpr Row defaultValue(double value) const {
    Row r = *this;
    r.from = DefaultFrom::Constant;
    r.constant = value;
    return r;
  }
  constexpr Row clampedTo(double lowest, double highest) const {
    return limited(RangeRule::Clamp, lowest, highest);
  }
  constexpr Row defaultOutside(double lowest, double highest) const {
    return limited(RangeRule::KeepDefault, lowest, highest);
  }
  constexpr Row readOnlyWhen(bool (*when)(const R&)) const {
    Row r = *this;
    r.readWhen = when;
    return r;
  }
  constexpr Row writtenOnlyWhen(bool (*when)(const R&)) const {
    Row r = *this;
    r.writeWhen = when;
    return r;
  }
  constexpr Row readBy(void (*rule)(const Row&, Group<R>&, const FileSpec*)) const {
    Row r = *this;
    r.readRule = rule;
    return r;
  }
  constexpr Row writtenBy(int32_t (*rule)(const Row&, Group<R>&, const FileSpec*)) const {
    Row r = *this;
    r.writeRule = rule;
    return r;
  }
  constexpr Row checkedBy(int32_t (*rule)(int32_t)) const {
    Row r = *this;
    r.check = rule;
    return r;
  }
  /* A flag written as this number when set (0 when clear). */
  constexpr Row writtenSetAs(int32_t value) const {
    Row r = *this;
    r.setValue = value;
    return r;
  }

 private:
  constexpr Row limited(RangeRule rule, double lowest, double highest) const {
    Row r = *this;
    r.range = rule;
    r.low = lowest;
    r.high = highest;
    return r;
  }
};

/* ---- rows, one builder per kind (the accessor's type is checked here) ---- */

template <class R, class A>
constexpr Row<R> makeRow(uint32_t section, uint32_t key, Kind kind, A access, int32_t number = 0) {
  return Row<R>{.section = section,
                .key = key,
                .kind = kind,
                .field = Field<R>(std::in_place_type<A>, access),
                .number = number};
}

template <class R>
constexpr Row<R> integer(uint32_t section, uint32_t key, Access<R, int32_t> a) {
  return makeRow<R>(section, key, Kind::Int, a);
}
template <class R>
constexpr Row<R> longInteger(uint32_t section, uint32_t key, Access<R, int32_t> a) {
  return makeRow<R>(section, key, Kind::Long, a);
}
template <class R>
constexpr Row<R> integer16(uint32_t section, uint32_t key, Access<R, int16_t> a) {
  return makeRow<R>(section, key, Kind::Int16, a);
}
template <class R>
constexpr Row<R> unitCode(uint32_t section, uint32_t key, Access<R, uint16_t> a) {
  return makeRow<R>(section, key, Kind::UnitCode, a);
}
template <class R>
constexpr Row<R> decimal(uint32_t section, uint32_t key, Access<R, double> a) {
  return makeRow<R>(section, key, Kind::Float, a);
}
template <class R>
constexpr Row<R> real(uint32_t section, uint32_t key, Access<R, float> a) {
  return makeRow<R>(section, key, Kind::Real, a);
}
template <class R>
constexpr Row<R> colour(uint32_t section, uint32_t key, Access<R, uint32_t> a) {
  return makeRow<R>(section, key, Kind::Colour, a);
}
template <class R>
constexpr Row<R> rect(uint32_t section, uint32_t key, Access<R, MplRect> a) {
  return makeRow<R>(section, key, Kind::Rect, a);
}
template <class R>
constexpr Row<R> point(uint32_t section, uint32_t key, Access<R, MplPoint> a) {
  return makeRow<R>(section, key, Kind::Point, a);
}
template <class R>
constexpr Row<R> measure(uint32_t section, uint32_t key, Access<R, Measurement> a) {
  return makeRow<R>(section, key, Kind::Measure, a);
}
template <class R>
constexpr Row<R> customUnit(uint32_t section, uint32_t key, Access<R, ::CustomUnit> a) {
  return makeRow<R>(section, key, Kind::CustomUnit, a);
}
/* A pen under the key id's text with the number put in ("Pen %d"). */
template <class R>
constexpr Row<R> pen(uint32_t section, uint32_t key, int32_t number, Access<R, PrefPen> a) {
  return makeRow<R>(section, key, Kind::Pen, a, number);
}
/* A crop size under the key id's text with the index put in; read with an
 * empty entry as its default. */
template <class R>
constexpr Row<R> cropSize(uint32_t section, uint32_t key, int32_t index, Access<R, ::CropSize> a) {
  return makeRow<R>(section, key, Kind::CropSize, a, index).defaultValue(0.0);
}
template <class R>
constexpr Row<R> text(uint32_t section, uint32_t key, TextAccess<R> a) {
  return makeRow<R>(section, key, Kind::Text, a);
}
/* Bits [shift, shift + count) of a word, read and written as a plain number;
 * the other bits are kept. A count of 32 is the whole word. */
template <class R>
constexpr Row<R> bits(uint32_t section, uint32_t key, Access<R, uint32_t> a, uint8_t shift, uint8_t count) {
  Row<R> r = makeRow<R>(section, key, Kind::Bits, a);
  r.shift = shift;
  r.count = count;
  return r;
}
/* One bit of a word: any nonzero number sets it. */
template <class R, class W>
constexpr Row<R> flag(uint32_t section, uint32_t key, Access<R, W> a, uint8_t bit) {
  static_assert(std::is_same_v<W, uint32_t> || std::is_same_v<W, int32_t>, "flags of 32-bit words");
  Row<R> r = makeRow<R>(section, key, Kind::Flag, a);
  r.shift = bit;
  r.count = 1;
  return r;
}

/* ---- the driver ---- */

/* The key of a numbered row: the key id's text with the number put in place
 * of "%d" (after the text when it has none); empty when the id has no text. */
std::string numberedKey(uint32_t key, int32_t number);

/* A 16-bit unit code of the file: a value that is no number (which the
 * integer read would take as unit 0) or that does not fit in 16 bits (which
 * would be cut into some other unit) is damaged and keeps the default. */
uint16_t readUnitCode(uint32_t section, uint32_t key, uint16_t def, const FileSpec* file);

/* A number read, after the row's range rule; def for a value outside. */
double applyRange(RangeRule rule, double low, double high, double value, double def);

/* The text of a char field, which callers may have filled to the last byte,
 * as a terminated string. */
inline std::string fieldText(std::span<const char> field) {
  return std::string(field.data(), strnlen(field.data(), field.size()));
}

/* The member of record r that a field names; null when the field names a
 * member of another type (a table fault that the builders rule out). */
template <class T, class R>
T* member(const Field<R>& f, R& r) {
  const auto* a = std::get_if<Access<R, T>>(&f);
  return a != nullptr ? &(*a)(r) : nullptr;
}

/* The 32-bit word a bits or flag row names (signed words as unsigned). */
template <class R>
uint32_t* wordOf(const Field<R>& f, R& r) {
  if (uint32_t* w = member<uint32_t>(f, r)) return w;
  if (int32_t* w = member<int32_t>(f, r)) return reinterpret_cast<uint32_t*>(w);
  return nullptr;
}

/* The mask of a bits or flag row, at bit 0. */
template <class R>
constexpr uint32_t maskOf(const Row<R>& row) {
  return row.count >= 32 ? 0xFFFFFFFFu : (1u << row.count) - 1u;
}

template <class R>
const Field<R>& defaultField(const Row<R>& row) {
  return std::holds_alternative<std::monostate>(row.source) ? row.field : row.source;
}

/* The default of a row holding a T (a number or a record). */
template <class T, class R>
T defaultOf(const Row<R>& row, Group<R>& g) {
  if (row.from == DefaultFrom::Constant) {
    if constexpr (std::is_arithmetic_v<T>) return static_cast<T>(row.constant);
    else return T{};
  }
  R& from = row.from == DefaultFrom::Live ? g.live : g.defaults;
  const T* value = member<T>(defaultField(row), from);
  return value != nullptr ? *value : T{};
}

/* The default of a text row. */
template <class R>
std::string defaultText(const Row<R>& row, Group<R>& g) {
  if (row.from == DefaultFrom::Constant) return {};
  R& from = row.from == DefaultFrom::Live ? g.live : g.defaults;
  const auto* a = std::get_if<TextAccess<R>>(&defaultField(row));
  return a != nullptr ? fieldText((*a)(from)) : std::string();
}

template <class T, class R>
T rangedNumber(const Row<R>& row, double value, T def) {
  return static_cast<T>(applyRange(row.range, row.low, row.high, value, static_cast<double>(def)));
}

/* Reads one row into the live record by its kind. */
template <class R>
void readRow(const Row<R>& row, Group<R>& g, const FileSpec* f) {
  R& p = g.live;
  const uint32_t sec = row.section;
  const uint32_t key = row.key;
  switch (row.kind) {
    case Kind::Int:
    case Kind::Long: {
      int32_t* dest = member<int32_t>(row.field, p);
      if (dest == nullptr) return;
      int32_t def = defaultOf<int32_t>(row, g);
      int32_t v = row.kind == Kind::Int ? CFG_GetIniInt(sec, key, def, f) : CFG_GetIniLong(sec, key, def, f);
      v = row.range == RangeRule::None ? v : rangedNumber<int32_t>(row, v, def);
      *dest = row.check != nullptr ? row.check(v) : v;
      return;
    }
    case Kind::Bits:
    case Kind::Flag: {
      uint32_t* dest = wordOf(row.field, p);
      R& from = row.from == DefaultFrom::Live ? g.live : g.defaults;
      const uint32_t* builtin = wordOf(row.field, from);
      if (dest == nullptr || builtin == nullptr) return;
      const uint32_t mask = maskOf(row);
      const auto def = static_cast<int32_t>((*builtin >> row.shift) & mask);
      auto v = static_cast<uint32_t>(CFG_GetIniInt(sec, key, def, f));
      if (row.kind == Kind::Flag) v = v != 0 ? 1u : 0u;
      v &= mask;  // cut to the sub-field, then checked
      if (row.check != nullptr) v = static_cast<uint32_t>(row.check(static_cast<int32_t>(v))) & mask;
      *dest = (*dest & ~(mask << row.shift)) | (v << row.shift);
      return;
    }
    case Kind::Int16: {
      int16_t* dest = member<int16_t>(row.field, p);
      if (dest != nullptr)
        *dest = static_cast<int16_t>(CFG_GetIniInt(sec, key, defaultOf<int16_t>(row, g), f));
      return;
    }
    case Kind::UnitCode: {
      uint16_t* dest = member<uint16_t>(row.field, p);
      if (dest != nullptr) *dest = readUnitCode(sec, key, defaultOf<uint16_t>(row, g), f);
      return;
    }
    case Kind::Float: {
      double* dest = member<double>(row.field, p);
      if (dest == nullptr) return;
      double def = defaultOf<double>(row, g);
      *dest = rangedNumber<double>(row, CFG_GetIniFloat(sec, key, def, f), def);
      return;
    }
    case Kind::Real: {
      float* dest = member<float>(row.field, p);
      if (dest == nullptr) return;
      float def = defaultOf<float>(row, g);
      *dest = rangedNumber<float>(row, CFG_GetIniFloat(sec, key, def, f), def);
      return;
    }
    case Kind::Colour: {
      uint32_t* dest = member<uint32_t>(row.field, p);
      if (dest != nullptr) *dest = CFG_GetIniColour(sec, key, defaultOf<uint32_t>(row, g), f);
      return;
    }
    case Kind::Rect: {
      MplRect* dest = member<MplRect>(row.field, p);
      MplRect def = defaultOf<MplRect>(row, g);
      if (dest != nullptr) CFG_GetIniRect(sec, key, &def, dest, f);
      return;
    }
    case Kind::Point: {
      MplPoint* dest = member<MplPoint>(row.field, p);
      MplPoint def = defaultOf<MplPoint>(row, g);
      if (dest != nullptr) CFG_GetIniPoint(sec, key, &def, dest, f);
      return;
    }
    case Kind::Measure: {
      Measurement* dest = member<Measurement>(row.field, p);
      Measurement def = defaultOf<Measurement>(row, g);
      if (dest != nullptr) CFG_GetIniMeasure(sec, key, &def, dest, f);
      return;
    }
    case Kind::CustomUnit: {
      ::CustomUnit* dest = member<::CustomUnit>(row.field, p);
      ::CustomUnit def = defaultOf<::CustomUnit>(row, g);
      if (dest != nullptr) CFG_GetIniCustomUnit(sec, key, &def, dest, f);
      return;
    }
    case Kind::Pen: {
      PrefPen* dest = member<PrefPen>(row.field, p);
      if (dest == nullptr) return;
      PrefPen def = defaultOf<PrefPen>(row, g);
      std::string name = numberedKey(key, row.number);
      if (name.empty()) *dest = def;
      else CFG_GetIniPen(sec, name.c_str(), &def, dest, f);
      return;
    }
    case Kind::CropSize: {
      ::CropSize* dest = member<::CropSize>(row.field, p);
      ::CropSize def = defaultOf<::CropSize>(row, g);
      if (dest != nullptr) CFG_GetIniCropSize(sec, key, row.number, &def, dest, f);
      return;
    }
    case Kind::Text: {
      const auto* a = std::get_if<TextAccess<R>>(&row.field);
      if (a == nullptr) return;
      std::span<char> dest = (*a)(p);
      std::string def = defaultText(row, g);  // the default may be the destination itself
      CFG_GetIniString(sec, key, def.c_str(), dest.data(), static_cast<int32_t>(dest.size()), f);
      return;
    }
  }
}

/* Writes one row of the live record by its kind; the writer's status. */
template <class R>
int32_t writeRow(const Row<R>& row, Group<R>& g, const FileSpec* f) {
  R& p = g.live;
  const uint32_t sec = row.section;
  const uint32_t key = row.key;
  switch (row.kind) {
    case Kind::Int:
    case Kind::Long: {
      const int32_t* v = member<int32_t>(row.field, p);
      if (v == nullptr) return -1;
      return row.kind == Kind::Int ? CFG_PutIniInt(sec, key, *v, f) : CFG_PutIniLong(sec, key, *v, f);
    }
    case Kind::Int16: {
      const int16_t* v = member<int16_t>(row.field, p);
      return v != nullptr ? CFG_PutIniInt(sec, key, *v, f) : -1;
    }
    case Kind::Bits: {
      const uint32_t* w = wordOf(row.field, p);
      return w != nullptr ? CFG_PutIniInt(sec, key, static_cast<int32_t>((*w >> row.shift) & maskOf(row)), f) : -1;
    }
    case Kind::Flag: {
      const uint32_t* w = wordOf(row.field, p);
      if (w == nullptr) return -1;
      return CFG_PutIniInt(sec, key, ((*w >> row.shift) & 1u) != 0 ? row.setValue : 0, f);
    }
    case Kind::UnitCode: {
      const uint16_t* v = member<uint16_t>(row.field, p);
      return v != nullptr ? CFG_PutIniInt(sec, key, *v, f) : -1;
    }
    case Kind::Float: {
      const double* v = member<double>(row.field, p);
      return v != nullptr ? CFG_PutIniFloat(sec, key, *v, f) : -1;
    }
    case Kind::Real: {
      const float* v = member<float>(row.field, p);
      return v != nullptr ? CFG_PutIniFloat(sec, key, *v, f) : -1;
    }
    case Kind::Colour: {
      const uint32_t* v = member<uint32_t>(row.field, p);
      return v != nullptr ? CFG_PutIniColour(sec, key, *v, f) : -1;
    }
    case Kind::Rect:
      return CFG_PutIniRect(sec, key, member<MplRect>(row.field, p), f);
    case Kind::Point:
      return CFG_PutIniPoint(sec, key, member<MplPoint>(row.field, p), f);
    case Kind::Measure: {
      const Measurement* v = member<Measurement>(row.field, p);
      if (v == nullptr) return -1;
      Measurement m = *v;
      return CFG_PutIniMeasure(sec, key, &m, f);
    }
    case Kind::CustomUnit:
      return CFG_PutIniCustomUnit(sec, key, member<::CustomUnit>(row.field, p), f);
    case Kind::Pen: {
      const PrefPen* v = member<PrefPen>(row.field, p);
      const PrefPen* builtin = member<PrefPen>(row.field, g.defaults);
      std::string name = numberedKey(key, row.number);
      if (v == nullptr || builtin == nullptr || name.empty()) return -1;
      // A pen as built in needs no key: an old one is removed.
      bool same = v->colour == builtin->colour && v->unit == builtin->unit && v->width == builtin->width;
      return CFG_PutIniPen(sec, name.c_str(), same ? nullptr : v, f);
    }
    case Kind::CropSize: {
      const ::CropSize* v = member<::CropSize>(row.field, p);
      if (v == nullptr) return -1;
      // An entry without a name has no key: an old one is removed.
      return CFG_PutIniCropSize(sec, key, row.number, v->name[0] != '\0' ? v : nullptr, f);
    }
    case Kind::Text: {
      const auto* a = std::get_if<TextAccess<R>>(&row.field);
      if (a == nullptr) return -1;
      return CFG_PutIniString(sec, key, fieldText((*a)(p)).c_str(), f);
    }
  }
  return -1;
}

/* Reads a group's rows in order into its live record. */
template <class R>
void readRows(std::span<const Row<R>> rows, Group<R>& g, const FileSpec* f) {
  ProfileBatch batch;
  for (const Row<R>& row : rows) {
    if (row.readWhen != nullptr && !row.readWhen(g.live)) continue;
    if (row.readRule != nullptr) row.readRule(row, g, f);
    else readRow(row, g, f);
  }
}

/* Writes a group's written rows in order; the first failure is answered. */
template <class R>
int32_t writeRows(std::span<const Row<R>> rows, Group<R>& g, const FileSpec* f) {
  ProfileBatch batch;
  WriteStatus st;
  for (const Row<R>& row : rows) {
    if (!row.written) continue;
    if (row.writeWhen != nullptr && !row.writeWhen(g.live)) continue;
    st(row.writeRule != nullptr ? row.writeRule(row, g, f) : writeRow(row, g, f));
  }
  st(batch.finish());
  return st.status;
}

/* ---- the tables as the tests see them ---- */

/* The key text of a row as it appears in the file. */
std::string rowKeyText(uint32_t key, Kind kind, int32_t number);

/* Appends the rows of a table, in order, to out. */
template <class R>
void listRows(std::span<const Row<R>> rows, std::vector<CfgKeyRow>& out) {
  for (const Row<R>& r : rows) {
    CfgKeyRow d{};
    if (cfg_LoadText(r.section, d.section, sizeof d.section) == nullptr) d.section[0] = '\0';
    copyCut(d.key, sizeof d.key, rowKeyText(r.key, r.kind, r.number));
    d.kind = static_cast<int32_t>(r.kind);
    d.written = r.written ? 1 : 0;
    d.conditional = r.readWhen != nullptr || r.writeWhen != nullptr || r.readRule != nullptr ||
                            r.writeRule != nullptr || r.check != nullptr
                        ? 1
                        : 0;
    out.push_back(d);
  }
}

/* Each group file appends the rows of the group asked for when the group
 * is one of its own. */
void listSystemRows(int32_t group, std::vector<CfgKeyRow>& out);
void listFileRows(int32_t group, std::vector<CfgKeyRow>& out);
void listViewEditRows(int32_t group, std::vector<CfgKeyRow>& out);
void listWindowRows(int32_t group, std::vector<CfgKeyRow>& out);
void listHpglRows(int32_t group, std::vector<CfgKeyRow>& out);
void listUtilityRows(int32_t group, std::vector<CfgKeyRow>& out);
void listTextRows(int32_t group, std::vector<CfgKeyRow>& out);
void listToolRows(int32_t group, std::vector<CfgKeyRow>& out);
void listPrintRows(int32_t group, std::vector<CfgKeyRow>& out);

}  // namespace cfg::table

#endif
