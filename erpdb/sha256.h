#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace erpdb {

// SHA-256 (FIPS 180-4) of a byte string.
std::array<std::uint8_t, 32> sha256(std::string_view data);
std::string toHex(const std::uint8_t* data, std::size_t size);

}  // namespace erpdb
