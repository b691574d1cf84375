#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace db {

// A calendar date and time of day, without time zone, to the second: the
// values the ERP stores as ISO text "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS".
// A default-constructed DateTime is 0000-00-00 and not valid().
struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;

  static DateTime date(int y, int m, int d) { return {y, m, d, 0, 0, 0}; }
  // Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS" (also with
  // 'T' between date and time, fractional seconds dropped). Anything else,
  // including impossible dates such as 2023-02-29, gives nullopt.
  static std::optional<DateTime> parse(std::string_view iso);
  // Days since 1970-01-01 (negative before) plus seconds of the day.
  static DateTime fromDays(int64_t days, int secondsOfDay = 0);
  // Delphi's date-time serial: days since 1899-12-30, time as the fraction.
  static DateTime fromSerial(double serial);

  bool valid() const;
  bool hasTime() const { return hour != 0 || minute != 0 || second != 0; }
  int64_t days() const;  // days since 1970-01-01
  int secondsOfDay() const { return hour * 3600 + minute * 60 + second; }
  double serial() const;  // Delphi's date-time serial (see fromSerial)
  DateTime dateOnly() const { return date(year, month, day); }
  // "YYYY-MM-DD" when the time of day is midnight, else "YYYY-MM-DD HH:MM:SS":
  // the stored form, so that a date parameter compares equal to a stored date.
  std::string iso() const;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

int daysInMonth(int year, int month);

// Raw bytes of a large-object column (a company logo, for instance).
struct Blob {
  std::string bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

// One scalar: a parameter value or a field's value. Numbers that come from
// the database are always Float (the connection's settings allow no integer
// fields); Integer exists for binding.
class Value {
 public:
  enum class Type { Null, Integer, Float, Text, DateTime, Blob };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(int64_t{v}) {}
  Value(int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTime v) : v_(v) {}
  Value(Blob v) : v_(std::move(v)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }

  // Conversions follow the BDE fields: null gives 0 / "" / an invalid
  // DateTime; text converts when it is a number or an ISO date, otherwise
  // db::Error. toString gives numbers in the shortest form that reads back
  // exactly (decimal point '.', no thousands separator) and dates in iso().
  double toFloat() const;
  int64_t toInteger() const;  // numbers round half away from zero
  std::string toString() const;
  DateTime toDateTime() const;

  // Typed access without conversion; std::bad_variant_access on a mismatch.
  double asFloatRaw() const { return std::get<double>(v_); }
  int64_t asIntegerRaw() const { return std::get<int64_t>(v_); }
  const std::string& textRaw() const { return std::get<std::string>(v_); }
  const DateTime& dateTimeRaw() const { return std::get<DateTime>(v_); }
  const Blob& blobRaw() const { return std::get<Blob>(v_); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, DateTime, Blob> v_;
};

}  // namespace db
