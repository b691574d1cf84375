/*
 * Keeps a running total of SQLite values as a 128-bit count of millionths, so adding and removing
 * rows is plain integer arithmetic. Both paths use one conversion, so removing a row subtracts
 * exactly what adding it put in. The total goes back to an integer or a double only when the
 * result is read.
 */
#include "db/exact_sum.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace db {
namespace {

// Far below the 128-bit limit of about 1.7e38, so over a hundred million values of the largest
// size fit before the total could wrap.
constexpr double kMaxMicro = 1e30;

bool toMicro(sqlite3_value* v, __int128& out, bool& real) {
  switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
      out = static_cast<__int128>(sqlite3_value_int64(v)) * 1000000;
      return true;
    case SQLITE_FLOAT: {
      real = true;
      double d = sqlite3_value_double(v);
      // Negated so that NaN fails the test too.
      if (!(std::fabs(d) < kMaxMicro / 1e6)) return false;
      if (std::fabs(d) < 1e9) {
        out = static_cast<__int128>(std::llround(d * 1e6));
        return true;
      }
      // Large amounts: a double keeps 15 significant decimal digits; take
      // those, not the binary noise beyond them.
      char buf[48];
      std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));
      __int128 digits = 0;
      char* p = buf;
      for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits = digits * 10 + (*p - '0');
      // For 1234567890.12 the digits are 123456789012000 and the exponent is 9, so scale is 1 and
      // the result 1234567890120000.
      int scale = std::atoi(p + 1) - 14 + 6;  // power of ten that turns digits into micro-units
      for (; scale > 0; --scale) digits *= 10;
      for (; scale < 0; ++scale) digits = (digits + (scale == -1 ? 5 : 0)) / 10;
      out = d < 0 ? -digits : digits;
      return true;
    }
    default:
      return false;  // text that is not a number counts as 0, as in SQLite
  }
}

}  // namespace

void ExactSum::add(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return;
  __int128 m = 0;
  // The conversion also fails for text, which only adds a zero row; a float out of range spoils
  // the sum.
  if (!toMicro(v, m, real) && sqlite3_value_numeric_type(v) == SQLITE_FLOAT) overflow = true;
  total += m;
  ++count;
}

void ExactSum::remove(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return;
  __int128 m = 0;
  bool ignored = false;
  toMicro(v, m, ignored);
  total -= m;
  --count;
}

ExactSum::Result ExactSum::result(int64_t& integer, double& value) const {
  if (count == 0) return Result::Null;
  if (overflow) return Result::Overflow;
  const __int128 t = total;
  if (!real && t % 1000000 == 0 && t / 1000000 <= INT64_MAX && t / 1000000 >= INT64_MIN) {
    integer = static_cast<int64_t>(t / 1000000);
    return Result::Integer;
  }
  // Below 2^53 the total converts to double without loss, so only the division rounds.
  constexpr __int128 kExact = __int128{1} << 53;
  if (t < kExact && t > -kExact) {
    value = static_cast<double>(t) / 1e6;
    return Result::Real;
  }
  // Beyond 2^53 micro-units: let strtod round the exact decimal text.
  bool neg = t < 0;
  unsigned __int128 u =
      neg ? static_cast<unsigned __int128>(-t) : static_cast<unsigned __int128>(t);
  char digits[64];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u);
  std::string txt = neg ? "-" : "";
  for (int i = n - 1; i >= 0; --i) {
    // Digits are stored lowest first, so index 5 is the first decimal.
    if (i == 5) txt += n > 6 ? "." : "0.";
    txt += digits[i];
  }
  value = std::strtod(txt.c_str(), nullptr);
  return Result::Real;
}

}  // namespace db
