/*
 * Converts between calendar dates, day counts, date serials, numbers and ISO text for the database
 * layer's scalar values. The date arithmetic goes through a day count from 1970-01-01, and the
 * serial form is that count shifted to another starting day. Value's conversions build on these:
 * each looks at the stored type, converts what has a meaning in the wanted type and throws
 * db::Error for the rest.
 */
#include "db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "db/error.h"

namespace db {

namespace {

// Reads exactly n decimal digits at pos; signs and blanks are refused, and `out` is left alone on
// failure.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DateTime::valid() const {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
         second >= 0 && second < 60;
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  DateTime d;
  // The length test comes first, so that positions 4 and 7 exist when they are read.
  if (s.size() < 10 || !digits(s, 0, 4, d.year) || s[4] != '-' || !digits(s, 5, 2, d.month) ||
      s[7] != '-' || !digits(s, 8, 2, d.day))
    return std::nullopt;
  if (s.size() > 10) {
    // Once something follows the date, hours and minutes are both required: "2024-03-05 10:30"
    // passes with second 0, "2024-03-05 10" does not.
    if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || !digits(s, 11, 2, d.hour) ||
        s[13] != ':' || !digits(s, 14, 2, d.minute))
      return std::nullopt;
    std::size_t end = 16;
    if (s.size() > 16) {
      if (s[16] != ':' || !digits(s, 17, 2, d.second)) return std::nullopt;
      end = 19;
      if (s.size() > 19) {
        if (s[19] != '.') return std::nullopt;
        // The fraction is skipped, not rounded: 10:30:15.999 gives second 15.
        for (end = 20; end < s.size() && s[end] >= '0' && s[end] <= '9'; ++end) {
        }
      }
    }
    if (end != s.size()) return std::nullopt;
  }
  if (!d.valid()) return std::nullopt;
  return d;
}

// Days from civil, after Howard Hinnant's algorithm.
int64_t DateTime::days() const {
  // Years are counted from March, which puts the leap day at the year's end. For 1970-01-01, y is
  // 1969, era 4, yoe 369, mp 10 and doy 306, so doe is 135080 and 4 * 146097 + 135080 - 719468
  // gives 0.
  int64_t y = year - (month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime DateTime::fromDays(int64_t z, int secondsOfDay) {
  z += 719468;
  // The shift for negative days makes the division round down, which keeps doe within 0 to 146096.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  DateTime r;
  r.year = static_cast<int>(y + (m <= 2 ? 1 : 0));
  r.month = m;
  r.day = d;
  r.hour = secondsOfDay / 3600;
  r.minute = secondsOfDay / 60 % 60;
  r.second = secondsOfDay % 60;
  return r;
}

// 1899-12-30 is day -25569 from 1970-01-01.
constexpr int64_t kSerialEpoch = -25569;

double DateTime::serial() const {
  return static_cast<double>(days() - kSerialEpoch) + secondsOfDay() / 86400.0;
}

DateTime DateTime::fromSerial(double serial) {
  // Rounding down keeps the time fraction from going negative: -1.25 becomes day -2 at 18:00, the
  // inverse of serial().
  double whole = std::floor(serial);
  int secs = static_cast<int>(std::llround((serial - whole) * 86400.0));
  int64_t d = static_cast<int64_t>(whole) + kSerialEpoch;
  // A fraction within half a second of midnight rounds to 86400 seconds, which is 00:00:00 of the
  // next day.
  if (secs >= 86400) {
    secs -= 86400;
    ++d;
  }
  return fromDays(d, secs);
}

std::string DateTime::iso() const {
  char buf[32];
  if (hasTime())
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

namespace {

std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  char buf[64];
  // Fifteen digits suffice for 0.1, but 0.1 + 0.2 needs seventeen (0.30000000000000004) to read
  // back as the same double.
  for (int prec = 15; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::optional<double> parseNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  // std::from_chars does not accept a leading plus sign.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12abc" and "1,5" are not numbers.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

double Value::toFloat() const {
  switch (type()) {
    case Type::Null:
      return 0;
    case Type::Integer:
      return static_cast<double>(std::get<int64_t>(v_));
    case Type::Float:
      return std::get<double>(v_);
    case Type::Text:
      if (auto n = parseNumber(std::get<std::string>(v_))) return *n;
      throw Error("'" + std::get<std::string>(v_) + "' is not a valid floating point value");
    case Type::DateTime:
      return std::get<DateTime>(v_).serial();
    case Type::Blob:
      break;
  }
  throw Error("a binary value cannot be read as a number");
}

int64_t Value::toInteger() const {
  // Returned directly because a double cannot hold every integer beyond 2^53.
  if (type() == Type::Integer) return std::get<int64_t>(v_);
  double d = toFloat();
  // The negated test also catches NaN, and the bound lies just under 2^63, so llround's result
  // fits.
  if (!(std::fabs(d) < 9.2e18)) throw Error(numberText(d) + " is out of the integer range");
  return std::llround(d);
}

std::string Value::toString() const {
  switch (type()) {
    case Type::Null:
      return {};
    case Type::Integer:
      return std::to_string(std::get<int64_t>(v_));
    case Type::Float:
      return numberText(std::get<double>(v_));
    case Type::Text:
      return std::get<std::string>(v_);
    case Type::DateTime:
      return std::get<DateTime>(v_).iso();
    case Type::Blob:
      return std::get<Blob>(v_).bytes;
  }
  return {};
}

DateTime Value::toDateTime() const {
  switch (type()) {
    case Type::Null:
      return {};
    case Type::Integer:
    case Type::Float:
      // Numbers are taken as date serials, so 1.5 reads as 1899-12-31 12:00:00.
      return DateTime::fromSerial(toFloat());
    case Type::Text:
      if (auto d = DateTime::parse(std::get<std::string>(v_))) return *d;
      throw Error("'" + std::get<std::string>(v_) + "' is not a valid date and time");
    case Type::DateTime:
      return std::get<DateTime>(v_);
    case Type::Blob:
      break;
  }
  throw Error("a binary value cannot be read as a date");
}

}  // namespace db
