#pragma once
// Values that flow from a pipeline into report elements.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace report {

struct DateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
  bool hasTime() const { return hour || minute || second; }
  // Accepts "YYYY-MM-DD" and "YYYY-MM-DD HH:MM[:SS]" (also with a 'T').
  static std::optional<DateTime> parseIso(std::string_view text);
  static DateTime now();
};

// Empty (NULL), number, text or date-time, as the database layer delivers them.
using Value = std::variant<std::monostate, double, std::string, DateTime>;

inline bool isNull(const Value& v) {
  return std::holds_alternative<std::monostate>(v);
}

}  // namespace report
