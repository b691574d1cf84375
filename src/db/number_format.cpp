/*
 * Converts doubles and dates to the text Oracle gives for them, and such text back. Rounding and
 * number formatting go through a decimal form of 15 significant digits: a double is taken apart,
 * cut there, then written out or turned back into a double, so binary noise does not sway the
 * rounding. Date masks are walked left to right, each element tried before its own prefixes.
 * Formatting throws Error on a mask it cannot use, while parsing returns nothing for a bad mask or
 * text.
 */
#include "db/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/error.h"
#include "db/names.h"

namespace db {

namespace {

// |v| as decimal digits: v = 0.<digits> * 10^point, digits without leading
// or trailing zeros ("" for zero). 15 significant digits: the precision that
// decimal amounts keep through a double.
struct Decimal {
  bool neg = false;
  std::string digits;
  // 1234.5 is digits "12345" with point 4; 0.00012 is "12" with point -3.
  int point = 0;
};

// Zero, NaN and the infinities all give the empty decimal, so callers that must tell them apart
// test the value first.
Decimal decompose(double v) {
  Decimal d;
  if (v == 0 || !std::isfinite(v)) return d;
  d.neg = v < 0;
  char buf[48];
  *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14).ptr =
      '\0';
  char* e = std::strchr(buf, 'e');
  int exp = std::atoi(e + 1);
  for (char* p = buf; p < e; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  d.point = exp + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `places` decimals, rounding half away from zero when asked.
Decimal cut(Decimal d, int places, bool round) {
  // The number of leading digits that survive. 1250 at -2 places is "125" with point 4, so 2 are
  // kept and the 5 rounds them up to "13", which is 1300.
  int keep = d.point + places;
  if (keep >= static_cast<int>(d.digits.size())) return d;
  // The first digit lies too far right to matter even when rounding, as for 0.05 at 0 places. With
  // keep at 0 the first digit still decides, so 0.5 rounds to 1.
  if (keep < 0) return Decimal{};
  bool up = round && d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    // Every kept digit was a nine: 9.96 at one place turns "99" into "100" with point 2, later
    // trimmed to "1", which is 10.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Clears the sign and the point too, so a small negative cut to nothing is plain zero and prints
  // no minus.
  if (d.digits.empty()) d = Decimal{};
  return d;
}

double toDouble(const Decimal& d) {
  if (d.digits.empty()) return 0;
  std::string t = (d.neg ? "-0." : "0.") + d.digits + "e" + std::to_string(d.point);
  return std::strtod(t.c_str(), nullptr);
}

// Integer and fraction digit strings of a decimal ("" for a zero integer part).
void split(const Decimal& d, std::string& whole, std::string& frac) {
  whole.clear();
  frac.clear();
  if (d.digits.empty()) return;
  if (d.point <= 0) {
    frac = std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  } else if (d.point >= static_cast<int>(d.digits.size())) {
    whole = d.digits + std::string(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
  } else {
    whole = d.digits.substr(0, static_cast<std::size_t>(d.point));
    frac = d.digits.substr(static_cast<std::size_t>(d.point));
  }
}

}  // namespace

// No zero is put before the point: 0.5 becomes ".5" and -0.5 becomes "-.5" when `decimal` is a
// point.
std::string oracleNumberText(double v, char decimal) {
  // Whole numbers (codes, ids) are the common case on every report line.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, end);
  }
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-~" : "~";
  Decimal d = decompose(v);
  if (d.digits.empty()) return "0";
  std::string whole, frac;
  if (d.point > 40 || d.point < -40) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14E", v);
    return buf;
  }
  split(d, whole, frac);
  std::string r = d.neg ? "-" : "";
  r += whole;
  if (!frac.empty()) {
    r += decimal;
    r += frac;
  }
  return r;
}

// Only `decimal` counts as the point and group separators are not skipped: with ',' the text "1,5"
// is 1.5, while "1.234,5" is refused.
std::optional<double> parseOracleNumber(std::string_view s, char decimal) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  std::string t;
  bool digits = false, point = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      t += c;
    } else if (c == decimal && !point) {
      point = true;
      t += '.';
    } else if ((c == '+' || c == '-') && i == 0) {
      if (c == '-') t += c;
    } else if ((c == 'e' || c == 'E') && digits) {
      t += 'e';
      if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) t += s[++i];
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Catches what the loop lets through: "1e" or a second exponent, where the conversion stops
  // early, and values out of a double's range.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// 2.675 at 2 places gives 2.68: the stored double is slightly smaller, but its 15 digits read
// 2.67500000000000. Negative places round to the left of the point.
double roundDecimal(double v, int places) {
  if (!std::isfinite(v)) return v;
  return toDouble(cut(decompose(v), places, true));
}

// Cuts toward zero, so -1.29 at 1 place is -1.2. NaN and infinity return early because decompose
// would turn them into 0.
double truncateDecimal(double v, int places) {
  if (!std::isfinite(v)) return v;
  return toDouble(cut(decompose(v), places, false));
}

bool isNumberMask(std::string_view mask) {
  return mask.find_first_of("09") != std::string_view::npos;
}

// 1234.5 under "999G990D00", with ',' as decimal and '.' as group, gives three blanks and then
// 1.234,50. The prefixes FM, S and $ are recognised in that order only, then MI or S at the end.
std::string formatNumber(double v, std::string_view mask, NumericSeparators sep) {
  std::string m = upper(mask);
  bool fm = false, leadSign = false, trailSign = false, mi = false, dollar = false;
  if (m.starts_with("FM")) {
    fm = true;
    m.erase(0, 2);
  }
  if (m.starts_with("S")) {
    leadSign = true;
    m.erase(0, 1);
  }
  if (m.starts_with("$")) {
    dollar = true;
    m.erase(0, 1);
  }
  if (m.ends_with("MI")) {
    mi = true;
    m.resize(m.size() - 2);
  } else if (m.ends_with("S")) {
    trailSign = true;
    m.resize(m.size() - 1);
  }
  std::string intMask, fracMask;
  bool seenPoint = false;
  for (char c : m) {
    if (c == 'D' || c == '.') {
      if (seenPoint) throw Error("ORA-01481: invalid number format model");
      seenPoint = true;
      intMask += c;  // the point is kept at the end of the integer mask
      continue;
    }
    if (c != '9' && c != '0' && c != 'G' && c != ',')
      throw Error("ORA-01481: invalid number format model");
    if (seenPoint) {
      if (c == 'G' || c == ',') throw Error("ORA-01481: invalid number format model");
      fracMask += c;
    } else {
      intMask += c;
    }
  }
  char pointChar = 0;
  if (seenPoint) {
    pointChar = intMask.back() == 'D' ? sep.decimal : '.';
    intMask.pop_back();
  }
  int places = static_cast<int>(fracMask.size());
  Decimal d = cut(decompose(v), places, true);
  std::string whole, frac;
  split(d, whole, frac);
  frac.resize(fracMask.size(), '0');
  int positions = 0;
  for (char c : intMask)
    if (c == '9' || c == '0') ++positions;
  // The mask has lost its prefixes and suffix by now; the added one is the sign column.
  std::size_t width = m.size() + (dollar ? 1 : 0) + 1;
  // Tested after rounding: 999.5 under "999" has become 1000 and prints as ####.
  if (static_cast<int>(whole.size()) > positions) return std::string(width, '#');
  if (whole.empty() && places == 0) whole = "0";  // zero shows one digit
  // Integer part, right to left.
  std::size_t firstZero = intMask.find('0');
  std::string body;
  int di = static_cast<int>(whole.size()) - 1;
  std::string rev;
  for (int k = static_cast<int>(intMask.size()) - 1; k >= 0; --k) {
    char c = intMask[static_cast<std::size_t>(k)];
    if (c == '9' || c == '0') {
      if (di >= 0) {
        rev += whole[static_cast<std::size_t>(di--)];
      } else if (firstZero != std::string::npos && static_cast<std::size_t>(k) >= firstZero) {
        // From the leftmost 0 of the mask onwards, positions without a digit print zeros: 12 under
        // "0999" gives 0012.
        rev += '0';
      } else {
        rev += ' ';
      }
    } else {
      // A group separator prints only between digits shown.
      bool digitLeft =
          di >= 0 || (firstZero != std::string::npos && static_cast<std::size_t>(k) > firstZero);
      rev += digitLeft ? (c == 'G' ? sep.group : ',') : ' ';
    }
  }
  body.assign(rev.rbegin(), rev.rend());
  if (pointChar) body += pointChar;
  // Fraction: FM drops trailing zeros at '9' positions.
  std::string f = frac;
  if (fm) {
    while (!f.empty() && f.back() == '0' && fracMask[f.size() - 1] == '9') f.pop_back();
  }
  body += f;
  bool neg = d.neg && !d.digits.empty();
  std::size_t lead = body.find_first_not_of(' ');
  if (lead == std::string::npos) lead = body.size();
  // The blanks are parted from the digits so that the dollar and a leading sign stand right
  // against the first character shown.
  std::string blanks = body.substr(0, lead), rest = body.substr(lead);
  if (dollar) rest = "$" + rest;
  std::string r;
  if (leadSign) {
    r = blanks + (neg ? "-" : "+") + rest;
  } else if (trailSign) {
    r = blanks + rest + (neg ? "-" : "+");
  } else if (mi) {
    r = blanks + rest + (neg ? "-" : " ");
  } else {
    r = " " + blanks;
    // The sign column is there for positive values too, so the minus takes the last blank and the
    // width stays the same.
    if (neg) r.back() = '-';
    r += rest;
  }
  if (fm) {
    std::size_t a = r.find_first_not_of(' ');
    std::size_t b = r.find_last_not_of(' ');
    r = a == std::string::npos ? "" : r.substr(a, b - a + 1);
  }
  return r;
}

namespace {

// Must stay upper case and in calendar order: cased lowers a letter by adding 32, and the month
// number indexes the table.
const char* const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                               "MAY",       "JUNE",     "JULY",     "AUGUST",
                               "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char* const kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                             "THURSDAY", "FRIDAY", "SATURDAY"};

// Upper, Capitalised or lower, as the mask element is written.
std::string cased(std::string name, std::string_view element) {
  // The element runs on to the end of the mask, but only two letters count: the second decides all
  // capitals, the first the initial. "Mon" gives "Jan" and "mon" gives "jan".
  bool allUpper = element.size() > 1 && element[1] >= 'A' && element[1] <= 'Z';
  bool firstUpper = element[0] >= 'A' && element[0] <= 'Z';
  for (std::size_t i = 0; i < name.size(); ++i)
    if (!allUpper && (i > 0 || !firstUpper)) name[i] = static_cast<char>(name[i] + 32);
  return name;
}

std::string num(int v, int width, bool fm) {
  char buf[16];
  if (fm)
    std::snprintf(buf, sizeof buf, "%d", v);
  else
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

bool startsNoCase(std::string_view s, std::size_t i, std::string_view w) {
  return s.size() - i >= w.size() && equalNoCase(s.substr(i, w.size()), w);
}

}  // namespace

std::string formatDate(const DateTime& d, std::string_view mask) {
  std::string r;
  bool fm = false;
  // Day 0 gives 11 % 7 = 4, Thursday when Sunday is 0. Adding 11 rather than 4 keeps the sum
  // positive before 1970, where the remainder goes down to -6.
  int weekday = static_cast<int>(((d.days() % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  for (std::size_t i = 0; i < mask.size();) {
    // A match moves i forward, so the order of the chain matters: with MON tried before MONTH,
    // "TH" would be left over and rejected.
    auto take = [&](std::string_view w) {
      if (!startsNoCase(mask, i, w)) return false;
      i += w.size();
      return true;
    };
    std::string_view here = mask.substr(i);
    if (take("FM")) {
      fm = !fm;
    } else if (take("YYYY") || take("RRRR") || take("SYYYY")) {
      r += num(d.year, 4, fm);
    } else if (take("YYY")) {
      r += num(d.year % 1000, 3, fm);
    } else if (take("YY") || take("RR")) {
      r += num(d.year % 100, 2, fm);
    } else if (take("MONTH")) {
      std::string n = cased(kMonths[d.month - 1], here);
      if (!fm) n.resize(9, ' ');
      r += n;
    } else if (take("MON")) {
      r += cased(std::string(kMonths[d.month - 1]).substr(0, 3), here);
    } else if (take("MM")) {
      r += num(d.month, 2, fm);
    } else if (take("DDD")) {
      r += num(static_cast<int>(d.days() - DateTime::date(d.year, 1, 1).days()) + 1, 3, fm);
    } else if (take("DAY")) {
      std::string n = cased(kDays[weekday], here);
      if (!fm) n.resize(9, ' ');
      r += n;
    } else if (take("DY")) {
      r += cased(std::string(kDays[weekday]).substr(0, 3), here);
    } else if (take("DD")) {
      r += num(d.day, 2, fm);
    } else if (take("D")) {
      r += std::to_string(weekday + 1);
    } else if (take("HH24")) {
      r += num(d.hour, 2, fm);
    } else if (take("HH12") || take("HH")) {
      // Hours 0 and 12 both print as 12, and 13 prints as 1.
      r += num(d.hour % 12 == 0 ? 12 : d.hour % 12, 2, fm);
    } else if (take("MI")) {
      r += num(d.minute, 2, fm);
    } else if (take("SS")) {
      r += num(d.second, 2, fm);
    } else if (take("AM") || take("PM")) {
      r += cased(d.hour < 12 ? "AM" : "PM", here);
    } else if (take("Q")) {
      r += std::to_string((d.month - 1) / 3 + 1);
    } else if (mask[i] == '"') {
      std::size_t end = mask.find('"', i + 1);
      if (end == std::string_view::npos) throw Error("ORA-01821: date format not recognized");
      r += mask.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (std::strchr(" -/,.;:", mask[i])) {
      r += mask[i++];
    } else {
      throw Error("ORA-01821: date format not recognized");
    }
  }
  return r;
}

std::optional<DateTime> parseDate(std::string_view text, std::string_view mask) {
  // Fields that the mask or the text leaves out keep these values, so a missing time means
  // midnight.
  DateTime d{1, 1, 1, 0, 0, 0};
  // Oracle defaults the year and month to the current ones; the ERP always
  // gives both, so a fixed default keeps this function pure.
  bool pm = false, twelve = false;
  std::size_t t = 0;
  // Reads one to maxDigits digits, so "5/1/2024" is accepted under DD/MM/YYYY.
  auto number = [&](int maxDigits, int& out) {
    int v = 0, n = 0;
    while (t < text.size() && n < maxDigits && text[t] >= '0' && text[t] <= '9') {
      v = v * 10 + (text[t++] - '0');
      ++n;
    }
    out = v;
    return n > 0;
  };
  for (std::size_t i = 0; i < mask.size();) {
    auto take = [&](std::string_view w) {
      if (!startsNoCase(mask, i, w)) return false;
      i += w.size();
      return true;
    };
    while (t < text.size() && text[t] == ' ' && mask[i] != ' ') ++t;
    if (take("FM") || take("FX")) continue;
    bool ok = true;
    if (take("YYYY") || take("RRRR")) {
      ok = number(4, d.year);
    } else if (take("YY") || take("RR")) {
      ok = number(2, d.year);
      // 49 becomes 2049 and 50 becomes 1950.
      d.year += d.year < 50 ? 2000 : 1900;
    } else if (take("MONTH") || take("MON")) {
      ok = false;
      for (int m = 0; m < 12 && !ok; ++m) {
        std::string_view full = kMonths[m];
        // The full name goes first, or "JANUARY" would match as JAN and leave "UARY" unread. Both
        // mask elements accept both forms.
        if (startsNoCase(text, t, full)) {
          t += full.size();
          d.month = m + 1;
          ok = true;
        } else if (startsNoCase(text, t, full.substr(0, 3))) {
          t += 3;
          d.month = m + 1;
          ok = true;
        }
      }
    } else if (take("MM")) {
      ok = number(2, d.month);
    } else if (take("DD")) {
      ok = number(2, d.day);
    } else if (take("HH24")) {
      ok = number(2, d.hour);
    } else if (take("HH12") || take("HH")) {
      ok = number(2, d.hour);
      twelve = true;
    } else if (take("MI")) {
      ok = number(2, d.minute);
    } else if (take("SS")) {
      ok = number(2, d.second);
    } else if (take("AM") || take("PM")) {
      // The text decides, whichever of the two the mask names. The hour is adjusted only after the
      // loop, since it may not have been read yet.
      pm = startsNoCase(text, t, "PM");
      ok = startsNoCase(text, t, "AM") || pm;
      t += 2;
    } else if (mask[i] == '"') {
      std::size_t end = mask.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view lit = mask.substr(i + 1, end - i - 1);
      ok = text.substr(t, lit.size()) == lit;
      t += lit.size();
      i = end + 1;
    } else if (std::strchr(" -/,.;:T", mask[i])) {
      ++i;
      // Any separator matches any other, so "05-01-2024" fits DD/MM/YYYY.
      if (t < text.size() && std::strchr(" -/,.;:T", text[t])) ++t;
      // Oracle lets the time part be absent from the text.
      else if (t < text.size())
        ok = false;
    } else {
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
    // Once the text is used up the rest of the mask is not checked: a date alone fits DD/MM/YYYY
    // HH24:MI:SS and keeps time zero.
    if (t >= text.size()) break;
  }
  while (t < text.size() && text[t] == ' ') ++t;
  if (t != text.size()) return std::nullopt;
  if (twelve) {
    if (d.hour < 1 || d.hour > 12) return std::nullopt;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    d.hour = d.hour % 12 + (pm ? 12 : 0);
  }
  // The loop limits only how many digits a field has, so a month of 99 can get this far; the check
  // runs on the final values, after the hour is converted.
  if (!d.valid()) return std::nullopt;
  return d;
}

}  // namespace db
