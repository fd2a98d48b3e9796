/* The files of a file printer's job: each sheet as a PNG file (libpng)
 * with its resolution in pHYs, and the job's sheets as one PDF file whose
 * pages are sized in points, each filled by its sheet's image (deflated
 * with zlib), with the spooler's title as /Title. */
#include "page_files.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace platprint {

namespace {

using Bytes = std::vector<unsigned char>;

// The io pointer is the `out` that encodePng hands to png_set_write_fn, so libpng's pieces land at
// its end, behind whatever it already held.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passed rather than null, for which libpng would take its default flush and treat the io pointer
// as a FILE.
void flushNothing(png_structp) {}

bool isWhite(uint32_t pixel) {
  // A black and white sheet: a pixel is white unless it is darker than half.
  const uint32_t r = (pixel >> 16) & 255u, g = (pixel >> 8) & 255u, b = pixel & 255u;
  // The weights sum to 1000, so grey 128 gives 128000 and is white, grey 127 gives 127000 and is
  // black.
  return r * 299 + g * 587 + b * 114 >= 128u * 1000u;
}

// A row of samples as the PNG and PDF images hold it: 1 bit a pixel (1
// white, the first pixel in the high bit) or R, G, B bytes.
void packRow(const Sheet& s, int y, Bytes& row) {
  const uint32_t* p = s.pixels.data() + static_cast<size_t>(y) * s.width;
  if (s.bits == 1) {
    // Zeroed for each row, as the buffer is reused and the loop only sets white bits. Ten pixels
    // take two bytes, the last six bits staying 0.
    row.assign((static_cast<size_t>(s.width) + 7) / 8, 0);
    for (int x = 0; x < s.width; ++x)
      if (isWhite(p[x])) row[static_cast<size_t>(x) / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    return;
  }
  row.resize(static_cast<size_t>(s.width) * 3);
  for (int x = 0; x < s.width; ++x) {
    row[3 * static_cast<size_t>(x)] = static_cast<unsigned char>((p[x] >> 16) & 255u);
    row[3 * static_cast<size_t>(x) + 1] = static_cast<unsigned char>((p[x] >> 8) & 255u);
    row[3 * static_cast<size_t>(x) + 2] = static_cast<unsigned char>(p[x] & 255u);
  }
}

// pHYs counts pixels per metre and an inch is 0.0254 m: 300 dpi is 11811.02, stored as 11811.
uint32_t perMetre(int dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

// Fixed notation, as PDF numbers have no exponent. The point stops the stripping of zeros:
// 100.0000 becomes "100." and then "100", while 595.2000 becomes "595.2".
std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.4f", v);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The title as a PDF text string: printable ASCII as a literal string
// (backslash and parentheses escaped), anything else UTF-16BE with its byte
// order mark, in hexadecimal.
std::string pdfText(const std::string& utf8) {
  bool plain = true;
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (too large).
  for (char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string literal = "(";
    for (char c : utf8) {
      if (c == '\\' || c == '(' || c == ')') literal += '\\';
      literal += c;
    }
    return literal + ")";
  }
  std::string out = "<FEFF";
  char hex[8];
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = c;
    size_t n = 1;
    // The lead byte gives the length, and the bounds tests keep reads inside the string. The masks
    // also drop the sign bits of a negative char. A stray continuation byte becomes U+FFFD and
    // advances by one.
    if (c >= 0xF0 && i + 3 < utf8.size()) code = ((c & 7u) << 18) | ((utf8[i + 1] & 63u) << 12) |
                                                   ((utf8[i + 2] & 63u) << 6) | (utf8[i + 3] & 63u), n = 4;
    else if (c >= 0xE0 && i + 2 < utf8.size()) code = ((c & 15u) << 12) | ((utf8[i + 1] & 63u) << 6) |
                                                     (utf8[i + 2] & 63u), n = 3;
    else if (c >= 0xC0 && i + 1 < utf8.size()) code = ((c & 31u) << 6) | (utf8[i + 1] & 63u), n = 2;
    else if (c >= 0x80) code = 0xFFFD;
    i += n;
    // Beyond 16 bits a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving D83D here
    // and DE00 below.
    if (code > 0xFFFF) {
      code -= 0x10000;
      std::snprintf(hex, sizeof hex, "%04X", 0xD800u + (code >> 10));
      out += hex;
      code = 0xDC00u + (code & 0x3FFu);
    }
    std::snprintf(hex, sizeof hex, "%04X", code & 0xFFFFu);
    out += hex;
  }
  return out + ">";
}

}  // namespace

bool encodePng(const Sheet& s, Bytes& out) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < static_cast<size_t>(s.width) * s.height) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  Bytes row;
  // setjmp first returns 0; a later libpng error jumps back here with a nonzero value, so both
  // failures share this cleanup. `out` may then hold part of a file.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, appendToBytes, flushNothing);
  const bool grey = s.bits == 1;
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), grey ? 1 : 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Must precede png_write_info, which writes the chunks that come before the image data.
  png_set_pHYs(png, info, perMetre(s.dpiX), perMetre(s.dpiY), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) {
    packRow(s, y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool makePdfPage(const Sheet& s, PdfPage& out) {
  if (s.width <= 0 || s.height <= 0 || s.dpiX <= 0 || s.dpiY <= 0) return false;
  out.width = s.width;
  out.height = s.height;
  out.grey = s.bits == 1;
  // 2550 pixels at 300 dpi make 612 points. Each axis uses its own resolution, so unequal ones
  // still give the right page size.
  out.widthPoints = s.width * 72.0 / s.dpiX;
  out.heightPoints = s.height * 72.0 / s.dpiY;
  Bytes samples, row;
  for (int y = 0; y < s.height; ++y) {
    packRow(s, y, row);
    // Rows are joined without PNG filter bytes, since the image dictionary in buildPdf names no
    // predictor.
    samples.insert(samples.end(), row.begin(), row.end());
  }
  // `length` goes in as the worst-case capacity and comes back as the size used; the second resize
  // matters because buildPdf writes image.size() as /Length.
  uLongf length = compressBound(static_cast<uLong>(samples.size()));
  out.image.resize(length);
  if (compress2(out.image.data(), &length, samples.data(), static_cast<uLong>(samples.size()), 6) != Z_OK)
    return false;
  out.image.resize(length);
  return true;
}

Bytes buildPdf(const std::vector<PdfPage>& pages, const std::string& title) {
  Bytes out;
  std::vector<size_t> offsets;  // of objects 1, 2, ...
  auto put = [&out](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  // Call right before an object's text: it records the current end of `out` as the offset of
  // object n, at index n - 1, for the cross-reference table.
  auto begin = [&](size_t number) {
    if (offsets.size() < number) offsets.resize(number);
    offsets[number - 1] = out.size();
    put(std::to_string(number) + " 0 obj\n");
  };
  // The comment's four bytes above 127 mark the file as binary for tools that inspect its start.
  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // 1 catalogue, 2 page tree, 3 information; page i: 4 + 3i page, 5 + 3i
  // contents, 6 + 3i image.
  begin(1);
  put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  begin(2);
  std::string kids;
  // References may precede their objects: two pages give "4 0 R 7 0 R ".
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 3 * i) + " 0 R ";
  put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>\nendobj\n");
  begin(3);
  put("<< /Title " + pdfText(title) + " /Producer (Tarvex file printer) >>\nendobj\n");
  for (size_t i = 0; i < pages.size(); ++i) {
    const PdfPage& p = pages[i];
    const size_t page = 4 + 3 * i;
    const std::string w = number(p.widthPoints), h = number(p.heightPoints);
    begin(page);
    put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents " + std::to_string(page + 1) +
        " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>\nendobj\n");
    // An image is drawn in a unit square, so this matrix stretches it to the page's width and
    // height.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    begin(page + 1);
    put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    begin(page + 2);
    // In DeviceGray a 1 bit is white, matching packRow, so no /Decode is needed.
    put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
        std::to_string(p.height) + (p.grey ? " /ColorSpace /DeviceGray /BitsPerComponent 1" :
                                             " /ColorSpace /DeviceRGB /BitsPerComponent 8") +
        " /Filter /FlateDecode /Length " + std::to_string(p.image.size()) + " >>\nstream\n");
    out.insert(out.end(), p.image.begin(), p.image.end());
    // The newline before endstream is not counted in /Length.
    put("\nendstream\nendobj\n");
  }
  // Taken before the table is written, as startxref must give the table's first byte.
  const size_t xref = out.size();
  // The extra entry is object 0, head of the free list: two pages make 9 objects and 10 entries.
  put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
  char line[24];
  for (size_t o : offsets) {
    // Each entry must be exactly 20 bytes, including the space before the newline, because readers
    // find entries by position.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    put(line);
  }
  put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n");
  return out;
}

}  // namespace platprint
