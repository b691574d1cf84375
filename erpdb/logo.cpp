/*
 * Writes a BMP image straight into a byte vector: a 54-byte header, then the pixel rows, with the
 * put helpers emitting each number low byte first as the format requires. The picture depends only
 * on the size and the seed.
 */
#include "erpdb/logo.h"

#include <cmath>

namespace erpdb {

namespace {

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> makeLogo(int width, int height, std::uint32_t seed) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * height);
  std::vector<std::uint8_t> b;
  b.reserve(54 + imageSize);
  b.push_back('B');
  b.push_back('M');
  put32(b, 54 + imageSize);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(width));
  put32(b, static_cast<std::uint32_t>(height));
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, imageSize);
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  // The remainders keep each channel within a byte; seed 1 gives 111, 97 and 173.
  const std::uint8_t r0 = std::uint8_t(40 + seed * 71 % 120),
                     g0 = std::uint8_t(60 + seed * 37 % 100),
                     b0 = std::uint8_t(120 + seed * 53 % 120);
  // Both centres use the height, so the badge fills a square at the left.
  const double cx = height / 2.0, cy = height / 2.0, radius = height * 0.42;
  for (int y = 0; y < height; ++y) {  // bottom-up rows
    int start = static_cast<int>(b.size());
    for (int x = 0; x < width; ++x) {
      double d = std::hypot(x - cx, y - cy);
      std::uint8_t r = 255, g = 255, bl = 255;
      if (d < radius) {  // the badge, shaded from the top
        double shade = 0.7 + 0.3 * y / height;
        r = std::uint8_t(r0 * shade), g = std::uint8_t(g0 * shade), bl = std::uint8_t(b0 * shade);
        // Two white bars cross at the badge's centre.
        if (std::abs(x - cx) < radius * 0.18 || std::abs(y - cy) < radius * 0.18) r = g = bl = 255;
      } else if (x > height && y > height * 0.35 && y < height * 0.65 &&
                 (x / 6 + seed) % 4 != 0) {  // the name's bar
        r = r0, g = g0, bl = b0;
      }
      b.push_back(bl);
      b.push_back(g);
      b.push_back(r);
    }
    while (static_cast<int>(b.size()) - start < rowBytes) b.push_back(0);
  }
  return b;
}

}  // namespace erpdb
