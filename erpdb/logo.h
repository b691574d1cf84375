#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace erpdb {

// A company logo as a 24-bit Windows bitmap (BMP file bytes): a coloured
// badge with the initials' blocks, drawn from the seed so each company's
// logo differs.
std::vector<std::uint8_t> makeLogo(int width, int height, std::uint32_t seed);

}  // namespace erpdb
