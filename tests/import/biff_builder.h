// Writes Excel 5 "Book" streams record by record for the Excel reader's
// tests: a workbook-globals substream (formats, fonts, cell formats,
// palette) and worksheets of cell records.
#ifndef TARVEX_TESTS_IMPORT_BIFF_BUILDER_H
#define TARVEX_TESTS_IMPORT_BIFF_BUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex::test {

// Builds a stream by appending records to one growing string, bytes. The static helpers turn
// values into little-endian fields, the record methods join those fields into a body, and rec puts
// the number and length in front. Each record method returns the object, so calls chain in stream
// order: bof first, then the records, then eof. That order is the caller's task, as nothing here
// checks it.
class Biff {
 public:
  // Keeps the low 8 bits only, so u16 and u32 can pass shifted values without masking them.
  static std::string u8(uint32_t v) { return std::string(1, static_cast<char>(v & 0xFF)); }
  static std::string u16(uint32_t v) { return u8(v) + u8(v >> 8); }
  // Low half first: 0x00012345 becomes 45 23 01 00.
  static std::string u32(uint32_t v) { return u16(v) + u16(v >> 16); }
  // Copies the double as the host holds it, so it matches the little-endian integers on a
  // little-endian host.
  static std::string f64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
  }
  // The count is one byte, so the text must stay within 255 bytes; str16 has a two-byte count.
  static std::string str8(const std::string& t) { return u8(static_cast<uint32_t>(t.size())) + t; }
  static std::string str16(const std::string& t) { return u16(static_cast<uint32_t>(t.size())) + t; }

  // The length covers the body without the four bytes of number and length, so eof() gives 0A 00
  // 00 00. A body must stay below 65536 bytes.
  Biff& rec(uint16_t number, const std::string& body) {
    bytes += u16(number) + u16(static_cast<uint32_t>(body.size())) + body;
    return *this;
  }
  // A BOF of the kind (5 globals, 16 worksheet) and version.
  Biff& bof(uint16_t kind, uint16_t version = 0x0500) { return rec(0x0809, u16(version) + u16(kind) + u32(0)); }
  Biff& eof() { return rec(0x000A, ""); }
  Biff& format(uint16_t index, const std::string& text) { return rec(0x041E, u16(index) + str8(text)); }
  Biff& font(const std::string& name, uint16_t height = 200, uint16_t options = 0, uint16_t colour = 0x7FFF,
             uint16_t weight = 400, uint8_t underline = 0, uint8_t family = 0, uint8_t charset = 0) {
    return rec(0x0031, u16(height) + u16(options) + u16(colour) + u16(weight) + u16(0) + u8(underline) + u8(family) +
                           u8(charset) + u8(0) + str8(name));
  }
  // A cell format: font, number format, alignment word, colour word, borders.
  Biff& xf(uint16_t font, uint16_t format, uint16_t align = 0x20, uint16_t colours = 0x20C0, uint16_t w10 = 0,
           uint16_t w12 = 0, uint16_t w14 = 0) {
    return rec(0x00E0,
               u16(font) + u16(format) + u16(0xFFF5) + u16(align) + u16(colours) + u16(w10) + u16(w12) + u16(w14));
  }
  Biff& palette(const std::vector<uint32_t>& rgb) {
    std::string b = u16(static_cast<uint32_t>(rgb.size()));
    // Each colour is 0xRRGGBB and goes out red first with a zero fourth byte: 0xFF8000 becomes FF
    // 80 00 00.
    for (uint32_t c : rgb) b += u8(c >> 16) + u8(c >> 8) + u8(c) + u8(0);
    return rec(0x0092, b);
  }
  // Globals with the given cell formats' number formats: XF k uses format
  // formats[k] and font 0.
  Biff& globals(const std::vector<uint16_t>& formats,
                const std::vector<std::pair<uint16_t, std::string>>& strings = {}) {
    bof(5);
    for (const auto& [i, t] : strings) format(i, t);
    // The one font written, so it has the index 0 that each xf below names.
    font("Arial");
    for (uint16_t f : formats) xf(0, f);
    return eof();
  }
  Biff& dimensions(uint16_t rows, uint16_t columns) {
    return rec(0x0200, u16(0) + u16(rows) + u16(0) + u16(columns) + u16(0));
  }
  Biff& row(uint16_t r, uint16_t height = 255) {
    return rec(0x0208, u16(r) + u16(0) + u16(0) + u16(height) + u32(0) + u16(0x100) + u16(0x0F));
  }
  Biff& number(uint16_t r, uint16_t c, uint16_t xf, double v) {
    return rec(0x0203, u16(r) + u16(c) + u16(xf) + f64(v));
  }
  // The value v must already be in RK form; nothing is encoded here.
  Biff& rk(uint16_t r, uint16_t c, uint16_t xf, uint32_t v) { return rec(0x027E, u16(r) + u16(c) + u16(xf) + u32(v)); }
  Biff& label(uint16_t r, uint16_t c, uint16_t xf, const std::string& t) {
    return rec(0x0204, u16(r) + u16(c) + u16(xf) + str16(t));
  }
  Biff& blank(uint16_t r, uint16_t c, uint16_t xf) { return rec(0x0201, u16(r) + u16(c) + u16(xf)); }
  Biff& boolerr(uint16_t r, uint16_t c, uint16_t xf, uint8_t value, uint8_t error) {
    return rec(0x0205, u16(r) + u16(c) + u16(xf) + u8(value) + u8(error));
  }
  Biff& mulrk(uint16_t r, uint16_t c, const std::vector<std::pair<uint16_t, uint32_t>>& cells) {
    std::string b = u16(r) + u16(c);
    for (const auto& [xf, v] : cells) b += u16(xf) + u32(v);
    // The record ends with its last column: three cells from column 2 give 4. The list needs at
    // least one cell, or the last column would fall before the first.
    return rec(0x00BD, b + u16(c + cells.size() - 1));
  }
  Biff& mulblank(uint16_t r, uint16_t c, const std::vector<uint16_t>& xfs) {
    std::string b = u16(r) + u16(c);
    for (uint16_t x : xfs) b += u16(x);
    return rec(0x00BE, b + u16(c + xfs.size() - 1));
  }
  // A formula whose result is the 8 bytes given (a number or a marked non-number).
  Biff& formula(uint16_t r, uint16_t c, uint16_t xf, const std::string& result) {
    // The result must be exactly 8 bytes, from f64, stringResult or boolResult, or the fields
    // after it shift.
    return rec(0x0006, u16(r) + u16(c) + u16(xf) + result + u16(0) + u32(0) + u16(0));
  }
  // The closing FF FF marks a result that is not a number; the text itself follows in a string()
  // record.
  static std::string stringResult() { return u8(0) + std::string(5, '\0') + u8(0xFF) + u8(0xFF); }
  static std::string boolResult(uint8_t kind, uint8_t value) {
    return u8(kind) + u8(0) + u8(value) + std::string(3, '\0') + u8(0xFF) + u8(0xFF);
  }
  Biff& string(const std::string& t) { return rec(0x0207, str16(t)); }
  Biff& rstring(uint16_t r, uint16_t c, uint16_t xf, const std::string& t,
                const std::vector<std::pair<uint8_t, uint8_t>>& runs) {
    std::string b = u16(r) + u16(c) + u16(xf) + str16(t) + u8(static_cast<uint32_t>(runs.size()));
    for (const auto& [pos, f] : runs) b += u8(pos) + u8(f);
    return rec(0x00D6, b);
  }
  Biff& dbcell() { return rec(0x00D7, u32(0)); }

  // Nothing clears this, so each stream needs a Biff of its own.
  std::string bytes;
};

}  // namespace tarvex::test

#endif
