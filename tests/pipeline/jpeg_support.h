/* Test support for the JPEG stages: images in PPM/PGM form, the decoding
 * and encoding chains run over whole images, the parameter block of a file
 * read through the JFIF header reader, our files written with the JFIF
 * header writer, and the largest difference and PSNR of two images. */
#ifndef TARVEX_TEST_JPEG_SUPPORT_H
#define TARVEX_TEST_JPEG_SUPPORT_H

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "ccitt_support.h"
#include "tarvex10.h"

namespace jpegtest {

using codectest::Bytes;

inline Bytes ReadBytes(const std::string& path) {
  const std::string s = tarvex::test::readFile(path);
  return Bytes(s.begin(), s.end());
}
inline void WriteBytes(const std::string& path, const Bytes& b) {
  tarvex::test::writeFile(path, std::string(b.begin(), b.end()));
}

/* Pixels row by row: one byte a pixel (grey) or three (R, G, B). */
struct Image {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
  uint8_t at(int x, int y, int k) const { return pixels[(static_cast<size_t>(y) * width + x) * components + k]; }
};

inline Image ReadPnm(const std::string& path) {
  const Bytes b = ReadBytes(path);
  Image im;
  if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return im;
  im.components = b[1] == '6' ? 3 : 1;
  size_t at = 2;
  int fields[3] = {};
  for (int f = 0; f < 3; ++f) {
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < b.size() && std::isdigit(b[at])) fields[f] = fields[f] * 10 + (b[at++] - '0');
  }
  ++at;
  im.width = fields[0];
  im.height = fields[1];
  const size_t n = static_cast<size_t>(im.width) * im.height * im.components;
  if (fields[2] != 255 || at + n > b.size()) return Image{};
  im.pixels.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
  return im;
}

inline void WritePnm(const std::string& path, const Image& im) {
  std::string head = (im.components == 3 ? "P6\n" : "P5\n") + std::to_string(im.width) + " " +
                     std::to_string(im.height) + "\n255\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), im.pixels.begin(), im.pixels.end());
  WriteBytes(path, b);
}

/* A colour test picture: smooth ramps, a sharp-edged box and a fine
 * checker, so that every frequency appears. */
inline Image Picture(int width, int height, int components) {
  Image im{width, height, components, Bytes(static_cast<size_t>(width) * height * components)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool box = x > width / 4 && x < width / 2 && y > height / 3 && y < 2 * height / 3;
      const bool checker = x > 2 * width / 3 && ((x / 2 + y / 2) & 1) != 0;
      uint8_t rgb[3] = {static_cast<uint8_t>(x * 255 / std::max(1, width - 1)),
                        static_cast<uint8_t>(y * 255 / std::max(1, height - 1)),
                        static_cast<uint8_t>((x + y) * 3)};
      if (box) rgb[0] = 250, rgb[1] = 30, rgb[2] = 40;
      if (checker) rgb[0] = rgb[1] = rgb[2] = 230;
      uint8_t* p = &im.pixels[(static_cast<size_t>(y) * width + x) * components];
      if (components == 1)
        p[0] = static_cast<uint8_t>((rgb[0] * 3 + rgb[1] * 5 + rgb[2] * 2) / 10);
      else
        std::copy(rgb, rgb + 3, p);
    }
  return im;
}

/* Decodes entropy-coded data with the parameters; lines of `lines` images
 * rows (0: every line the chain sends), data fed in messages of `chunk`
 * bytes (0: one message). */
struct Decoded {
  codectest::RunResult run;
  Image image;
};
inline Decoded DecodeData(const uint8_t* parms, const Bytes& data, size_t chunk, bool planes = false) {
  const uint8_t* f = parms + TRL_JPEG_FRAME_OFFSET;
  JpegFrameInfo frame{};
  frame.components = f[0];
  auto u16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
  frame.width = u16(f + 1);
  frame.height = u16(f + 3);
  frame.h1 = u16(f + 5);
  frame.v1 = u16(f + 7);
  frame.h2 = u16(f + 9);
  frame.v2 = u16(f + 11);
  frame.h3 = u16(f + 13);
  frame.v3 = u16(f + 15);
  codectest::Source src = codectest::Chunks(data, chunk);
  codectest::Sink sink;
  Decoded d;
  d.run = codectest::RunPipe(src, sink, [&](PipeLine* p) {
    int r = TRL_OpenHuffmantoDCT(p, parms);
    r |= TRL_OpenDCTtoSample(p, frame);
    r |= planes ? TRL_OpenYUVBlocksToBitPlanes(p, frame) : TRL_OpenYUVBlocksToRGB(p, frame);
    return r;
  });
  d.image.width = frame.width;
  d.image.components = frame.components;
  for (const auto& chain : sink.chains) {
    if (planes && chain.size() == 3) {
      for (int x = 0; x < frame.width; ++x)
        for (int k = 0; k < 3; ++k) d.image.pixels.push_back(chain[k].at(x));
    } else {
      d.image.pixels.insert(d.image.pixels.end(), chain.at(0).begin(), chain.at(0).end());
    }
    ++d.image.height;
  }
  return d;
}

/* The first `rows` rows of an image. */
inline Image Crop(const Image& im, int rows) {
  Image c = im;
  c.height = std::min(rows, im.height);
  c.pixels.resize(static_cast<size_t>(c.width) * c.height * c.components);
  return c;
}

/* Encodes an image with the encoding chain into entropy-coded data. */
inline Bytes EncodeImage(const Image& im) {
  codectest::Source src;
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* row = &im.pixels[static_cast<size_t>(y) * im.width * im.components];
    if (im.components == 1) {
      src.units.push_back({Bytes(row, row + im.width)});
      continue;
    }
    std::vector<Bytes> planes(3, Bytes(im.width));
    for (int x = 0; x < im.width; ++x)
      for (int k = 0; k < 3; ++k) planes[k][x] = row[3 * x + k];
    src.units.push_back(planes);
  }
  codectest::Sink sink;
  const bool grey = im.components == 1;
  const auto w = static_cast<uint16_t>(im.width);
  const codectest::RunResult r = codectest::RunPipe(src, sink, [&](PipeLine* p) {
    int s = grey ? TRL_Open8Bit2YUV(p, w, nullptr, 1) : TRL_Open24BitPlaneToYUV(p, w);
    s |= TRL_OpenYUVtoSample(p, w, grey ? 1 : 0, grey ? 1 : 2, 1);
    s |= TRL_OpenSampletoDCT(p);
    s |= TRL_OpenDCTtoHuffman(p);
    return s;
  });
  EXPECT_EQ(r.status, 0);
  Bytes out;
  for (const Bytes& m : sink.messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

inline int MaxDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.components != b.components) return 9999;
  int d = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) d = std::max(d, std::abs(a.pixels[i] - b.pixels[i]));
  return d;
}

inline double Psnr(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(std::max<size_t>(1, a.pixels.size()));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace jpegtest

#endif
