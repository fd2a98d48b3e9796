/* The files a file printer writes: a sheet as a PNG file recording its
 * resolution, and a job's sheets as one PDF file. Private to the platform
 * layer. */
#ifndef TARVEXPLAT_PRINT_PAGE_FILES_H
#define TARVEXPLAT_PRINT_PAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace platprint {

/* A sheet's pixels (0x00RRGGBB, row by row) with its depth and resolution. */
struct Sheet {
  int width = 0;
  int height = 0;
  int bits = 24;  // 1: black and white; otherwise colour
  int dpiX = 300;
  int dpiY = 300;
  std::vector<uint32_t> pixels;
};

/* The PNG file's bytes: 1-bit grey for a black and white sheet, else 8-bit
 * RGB; pHYs holds the resolution. False when it cannot be encoded. */
bool encodePng(const Sheet& sheet, std::vector<unsigned char>& out);

/* A page of a job's PDF: the sheet's image, deflated, and its size in
 * pixels and points. */
struct PdfPage {
  int width = 0;
  int height = 0;
  bool grey = false;
  double widthPoints = 0;
  double heightPoints = 0;
  std::vector<unsigned char> image;  // deflated samples
};

/* The page of a sheet; false without memory. */
bool makePdfPage(const Sheet& sheet, PdfPage& out);

/* The PDF file's bytes: a page per sheet, the image filling it, the title
 * (UTF-8) as the document's /Title. */
std::vector<unsigned char> buildPdf(const std::vector<PdfPage>& pages, const std::string& title);

}  // namespace platprint

#endif
