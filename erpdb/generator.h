#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace erpdb {

// The most posting items a sample holds (some tens of gigabytes).
inline constexpr std::int64_t kMaxItems = 100'000'000;

struct GeneratorOptions {
  std::int64_t items = 20000;  // posting items, exactly; 2 to kMaxItems
  std::uint64_t seed = 1;
  // The database user the sample is made for (sees every company). Its
  // password and the ZEFRA_USER role's password are stored only as salted
  // hashes; without them no login (or role) is possible.
  std::string user = "CONTABIL";
  std::optional<std::string> password;
  std::optional<std::string> rolePassword;
  // Called now and then with the items written so far.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// Fills an empty database (schema included) with a deterministic sample
// ledger: the same options give the same data, byte for byte, except the
// password salts. Entries cover the whole of 2025 and all balance.
void generate(sqlite3* db, const GeneratorOptions& options);

// The first and last date of the generated ledger.
inline constexpr const char* kSampleFirstDate = "2025-01-01";
inline constexpr const char* kSampleLastDate = "2025-12-31";

}  // namespace erpdb
