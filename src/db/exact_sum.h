#pragma once
// Oracle's SUM of money, shared by the SQL aggregate and the readers that
// total a column as rows arrive. Internal to the layer.

#include <cstdint>

struct sqlite3_value;

namespace db {

// Adds in micro-units (six decimal places) in 128 bits, so that SUM(x) -
// SUM(y) of equal amounts is exactly 0 and a total never drifts.
struct ExactSum {
  __int128 total = 0;
  int64_t count = 0;
  bool real = false;      // a floating-point value took part
  bool overflow = false;  // a value beyond the range the sum keeps

  void add(sqlite3_value* v);     // nulls are skipped
  void remove(sqlite3_value* v);  // a window's rows leaving the frame

  enum class Result { Null, Integer, Real, Overflow };
  // The sum as SQLite would hold it: an integer when every value was one
  // and the total fits, else the nearest double of the exact decimal.
  Result result(int64_t& integer, double& real) const;
};

}  // namespace db
