#pragma once
// Exact money arithmetic: amounts arrive as doubles but are summed as integers
// of millionths, so a total never drifts and a zero balance is exactly zero.
#include <cmath>
#include <compare>
#include <cstdint>
#include <stdexcept>

namespace report {

class Decimal {
 public:
  static constexpr int kScale = 1'000'000;

  constexpr Decimal() = default;
  // Rounds half away from zero at the sixth place. Amounts beyond about nine
  // trillion (or not finite) do not fit and throw std::overflow_error.
  static Decimal fromDouble(double v) {
    const double scaled = v * kScale;
    if (!(std::fabs(scaled) < 9.2e18)) throw std::overflow_error("amount out of range");
    return fromUnits(static_cast<int64_t>(std::llround(scaled)));
  }
  static constexpr Decimal fromUnits(int64_t units) {
    Decimal d;
    d.units_ = units;
    return d;
  }
  constexpr int64_t units() const { return units_; }
  double toDouble() const { return static_cast<double>(units_) / kScale; }
  constexpr bool isZero() const { return units_ == 0; }

  constexpr Decimal& operator+=(Decimal o) {
    units_ += o.units_;
    return *this;
  }
  constexpr Decimal& operator-=(Decimal o) {
    units_ -= o.units_;
    return *this;
  }
  friend constexpr Decimal operator+(Decimal a, Decimal b) { return a += b; }
  friend constexpr Decimal operator-(Decimal a, Decimal b) { return a -= b; }
  friend constexpr Decimal operator-(Decimal a) { return fromUnits(-a.units_); }
  friend constexpr auto operator<=>(Decimal, Decimal) = default;

 private:
  int64_t units_ = 0;
};

}  // namespace report
