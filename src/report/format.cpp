/*
 * Turns numbers, dates and mixed values into display text, following masks and the separators in
 * FormatSettings. A masked number passes through sectionsOf, which parses and caches the mask,
 * digitsOf, which yields decimal digits, roundDigits, which rounds that string, and applySection,
 * which adds padding, grouping and literals. formatWith drives these steps for both double and
 * Decimal and settles the sign and the zero section. Dates have their own scanner, which reads the
 * mask on each call. formatValue and plainText choose the path by the type held in the Value.
 */
#include "report/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace report {

// Returns the one settings object of the process by reference, so a change made through it is seen
// by later callers.
FormatSettings& formatSettings() {
  static FormatSettings settings;
  return settings;
}

// Accepts a date of ten characters, optionally followed by a blank or 'T' and a time with or
// without seconds. Text after these parts is ignored, and a tail too short for hours and minutes
// leaves the time at 00:00:00.
std::optional<DateTime> DateTime::parseIso(std::string_view t) {
  auto num = [&](size_t pos, size_t len, int& out) {
    // Checks the length first, so a field that would run past the end fails instead of reading
    // beyond the view.
    if (pos + len > t.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
      v = v * 10 + (t[i] - '0');
    }
    out = v;
    return true;
  };
  DateTime d;
  if (t.size() < 10 || t[4] != '-' || t[7] != '-' || !num(0, 4, d.year) || !num(5, 2, d.month) ||
      !num(8, 2, d.day))
    return std::nullopt;
  d.hour = d.minute = d.second = 0;
  if (t.size() >= 16 && (t[10] == ' ' || t[10] == 'T')) {
    if (!num(11, 2, d.hour) || t[13] != ':' || !num(14, 2, d.minute)) return std::nullopt;
    if (t.size() >= 19 && t[16] == ':' && !num(17, 2, d.second)) return std::nullopt;
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d;
}

DateTime DateTime::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The tm structure counts years from 1900 and months from 0, hence the two corrections.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {

// One part of a number mask. minInt is the least number of integer digits; the fraction shows
// between minDec and maxDec digits, where maxDec also sets the rounding.
struct Section {
  std::string prefix, suffix;
  bool thousands = false;
  int minInt = 0, minDec = 0, maxDec = 0;
  bool empty = true;
};

// Splits at ';' outside quotes. The last part is always added, so even an empty mask gives one
// section and index 0 exists. The views point into the mask.
std::vector<std::string_view> splitSections(std::string_view mask) {
  std::vector<std::string_view> out;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(mask.substr(start));
  return out;
}

// Literals collect in pending: those before the first placeholder become the prefix, those left
// after the last one the suffix. "R$ #,##0.00" gives the prefix "R$ ", thousands on, minInt 1 and
// both decimal counts 2.
Section parseSection(std::string_view s) {
  Section sec;
  sec.empty = s.empty();
  bool seenDigit = false, inFraction = false, seenZero = false;
  int intAfterZero = 0;
  std::string pending;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t end = s.find(c, i + 1);
      // A quote that is not closed runs to the end of the section.
      if (end == std::string_view::npos) end = s.size();
      pending.append(s.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    if (c == '0' || c == '#') {
      if (!seenDigit) sec.prefix = pending;
      pending.clear();
      seenDigit = true;
      if (inFraction) {
        ++sec.maxDec;
        // A '0' makes all decimals up to its place mandatory: "0.0#" gives minDec 1 and maxDec 2,
        // while "0.#0" gives 2 for both.
        if (c == '0') sec.minDec = sec.maxDec;
      } else {
        if (c == '0') seenZero = true;
        // From the first '0' on, each integer placeholder counts as mandatory, so "#0##" needs
        // three digits.
        if (seenZero) ++intAfterZero;
      }
    } else if (c == '.' && !inFraction) {
      if (!seenDigit) {
        sec.prefix = pending;
        pending.clear();
        seenDigit = true;
      }
      inFraction = true;
    } else if (c == ',') {
      sec.thousands = true;
    } else {
      pending += c;
    }
  }
  if (seenDigit)
    sec.suffix = pending;
  else
    sec.prefix = pending;
  sec.minInt = intAfterZero;
  return sec;
}

// Decimal digits of a non-negative number: `digits` with the first `intDigits`
// of them before the decimal point (intDigits may be <= 0 or exceed the size).
struct Digits {
  std::string digits;
  int intDigits = 0;
};

// Yields 15 significant digits, which hides the binary error: 1.005 becomes 100500000000000 with
// intDigits 1. The value must be finite; a sign would be skipped along with the point.
Digits digitsOf(double v) {
  // Same digits as printf's "%.14e", without its locale and stream costs.
  char buf[64];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
  Digits d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) d.digits += *p;
  int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  // Scientific notation has one digit before its point, so 1234.5 with exponent 3 has four integer
  // digits, and 0.05 with exponent -2 gets -1.
  d.intDigits = exp + 1;
  return d;
}

// The units are millionths, so the digits come from the integer without passing through a double.
// The sign is dropped here; formatWith receives it separately.
Digits digitsOf(Decimal v) {
  int64_t u = v.units() < 0 ? -v.units() : v.units();
  Digits d;
  d.digits = std::to_string(u);
  // Seven digits guarantee one before the point: 0.05 is 50000 units, becomes "0050000" and has
  // intDigits 1.
  if (d.digits.size() < 7) d.digits.insert(0, 7 - d.digits.size(), '0');
  d.intDigits = static_cast<int>(d.digits.size()) - 6;
  return d;
}

// Rounds half away from zero to `decimals` places; returns integer and fraction
// digit strings (integer without leading zeros, fraction exactly `decimals` long).
std::pair<std::string, std::string> roundDigits(Digits d, int decimals) {
  // Zeros between the point and the first digit are written out, so that the positions below can
  // be counted from the point.
  if (d.intDigits < 0) {
    d.digits.insert(0, static_cast<size_t>(-d.intDigits), '0');
    d.intDigits = 0;
  }
  size_t keep = static_cast<size_t>(d.intDigits + decimals);
  if (d.digits.size() < keep) d.digits.append(keep - d.digits.size(), '0');
  // Only the first dropped digit decides. With 1.005 and two decimals, keep is 3 and the fourth
  // digit is '5', so the result is 1.01.
  bool up = d.digits.size() > keep && d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    int i = static_cast<int>(keep) - 1;
    for (; i >= 0; --i) {
      if (d.digits[i] == '9') {
        d.digits[i] = '0';
      } else {
        ++d.digits[i];
        break;
      }
    }
    // The carry ran through all kept digits: 9.996 with two decimals goes from "999" to "000" and
    // then "1000", read as 10.00. This also turns 0.5 into 1 when no digit is kept.
    if (i < 0) {
      d.digits.insert(0, 1, '1');
      ++d.intDigits;
    }
  }
  std::string ip = d.digits.substr(0, static_cast<size_t>(d.intDigits));
  std::string fp = d.digits.substr(static_cast<size_t>(d.intDigits));
  // A value below one leaves an empty integer part. formatWith relies on this to detect zero, and
  // applySection adds the zeros the mask demands.
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? std::string() : ip.substr(nz);
  return {ip, fp};
}

// Expects frac already rounded to maxDec digits. Trailing zeros go until minDec is reached, so
// 2.50 under "0.0#" shows one decimal; with none left, the decimal separator is omitted too.
std::string applySection(const Section& sec, const std::string& intPart, std::string frac,
                         const FormatSettings& fs) {
  std::string ip = intPart;
  if (static_cast<int>(ip.size()) < sec.minInt) ip.insert(0, sec.minInt - ip.size(), '0');
  while (static_cast<int>(frac.size()) > sec.minDec && frac.back() == '0') frac.pop_back();
  std::string out = sec.prefix;
  // A separator of character 0 turns grouping off even if the mask asks for it.
  if (sec.thousands && fs.thousandSeparator) {
    int n = static_cast<int>(ip.size());
    for (int i = 0; i < n; ++i) {
      out += ip[i];
      // Groups are counted from the right by the digits still to come: in 1234567 a separator
      // follows when 6 and 3 remain.
      int rest = n - 1 - i;
      if (rest > 0 && rest % 3 == 0) out += fs.thousandSeparator;
    }
  } else {
    out += ip;
  }
  if (!frac.empty()) {
    out += fs.decimalSeparator;
    out += frac;
  }
  out += sec.suffix;
  return out;
}

// A mask's sections, parsed once and kept: a report formats thousands of
// values with the same few masks. Shared by the threads that format (not
// thread-local: the module may be unloaded before a thread ends).
std::shared_ptr<const std::vector<Section>> sectionsOf(std::string_view mask) {
  static std::mutex m;
  static std::vector<std::pair<std::string, std::shared_ptr<const std::vector<Section>>>> parsed;
  std::lock_guard<std::mutex> l(m);
  for (const auto& [text, secs] : parsed)
    if (text == mask) return secs;
  // Drops the entry added first once 32 are kept. A thread still using it is unaffected, because
  // the caller holds a shared_ptr of its own.
  if (parsed.size() >= 32) parsed.erase(parsed.begin());
  auto secs = std::make_shared<std::vector<Section>>();
  auto parts = splitSections(mask);
  // Sections stand for positive, negative and zero values in this order; further ones are ignored.
  for (size_t i = 0; i < parts.size() && i < 3; ++i) secs->push_back(parseSection(parts[i]));
  parsed.emplace_back(std::string(mask), secs);
  return secs;
}

template <class Num>
std::string formatWith(bool negative, const Num& magnitude, std::string_view mask,
                       const FormatSettings& fs) {
  const std::shared_ptr<const std::vector<Section>> parsed = sectionsOf(mask);
  const std::vector<Section>& secs = *parsed;
  // An absent or empty second section falls back to the first, and a minus sign is then added at
  // the end.
  size_t idx = (negative && secs.size() >= 2 && !secs[1].empty) ? 1 : 0;
  auto [ip, fp] = roundDigits(digitsOf(magnitude), secs[idx].maxDec);
  // Zero is judged after rounding, so -0.004 under "0.00" counts as zero and prints without a
  // minus sign.
  bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
  if (zero) {
    idx = (secs.size() >= 3 && !secs[2].empty) ? 2 : 0;
    // The zero section may have another number of decimals, so the digits are cut again to its
    // length. They are then forced to '0': 0.004 under "0;;0.000" rounds to zero in the first
    // section and must not show as 0.004 in the third.
    std::tie(ip, fp) = roundDigits(digitsOf(magnitude), secs[idx].maxDec);
    ip.clear();
    std::fill(fp.begin(), fp.end(), '0');
  }
  std::string text = applySection(secs[idx], ip, fp, fs);
  // The sign goes before the prefix, giving "-R$ 5.00". A negative section carries its own mark
  // instead: -5 under "0.00;(0.00)" prints as (5.00).
  if (negative && !zero && idx == 0) text.insert(0, 1, '-');
  return text;
}

}  // namespace

std::string formatNumber(double value, std::string_view mask, const FormatSettings& fs) {
  if (mask.empty()) return plainNumber(value, fs);
  // Infinity and NaN have no digits to put into a mask, so they take the plain form.
  if (!std::isfinite(value)) return plainNumber(value, fs);
  return formatWith(std::signbit(value) && value != 0, std::fabs(value), mask, fs);
}

// With a mask the Decimal goes to digitsOf unchanged and keeps its exact digits; only the form
// without a mask passes through double.
std::string formatNumber(Decimal value, std::string_view mask, const FormatSettings& fs) {
  if (mask.empty()) return plainNumber(value.toDouble(), fs);
  return formatWith(value.units() < 0, value, mask, fs);
}

std::string formatDateTime(const DateTime& dt, std::string_view mask, const FormatSettings& fs) {
  std::string out;
  // Set by an hour code so that the next run of 'm' means minutes; any date or time code other
  // than 'h' clears it. In "dd/mm/yyyy hh:mm" the first "mm" is the month and the second the
  // minutes.
  bool afterHour = false;
  // Digits by hand: a ledger prints a date on every line.
  auto two = [&](int v) {
    if (v < 0 || v > 99) {
      char b[16];
      std::snprintf(b, sizeof b, "%02d", v);
      out += b;
      return;
    }
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  };
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  for (size_t i = 0; i < mask.size();) {
    char c = lower(mask[i]);
    size_t run = 1;
    while (i + run < mask.size() && lower(mask[i + run]) == c) ++run;
    switch (c) {
      case '"':
      case '\'': {
        // Quoted text is copied as it stands, up to the same kind of quote or the end of the mask.
        // The run length does not matter here.
        size_t end = mask.find(mask[i], i + 1);
        if (end == std::string_view::npos) end = mask.size();
        out.append(mask.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case 'y':
        // Three or more letters print four digits, fewer print the last two: 2024 gives 2024 or
        // 24.
        if (run >= 3 && dt.year >= 0 && dt.year <= 9999) {
          two(dt.year / 100);
          two(dt.year % 100);
        } else if (run >= 3) {
          char b[16];
          std::snprintf(b, sizeof b, "%04d", dt.year);
          out += b;
        } else {
          two(dt.year % 100);
        }
        break;
      case 'm':
        if (afterHour) {
          run >= 2 ? two(dt.minute) : void(out += std::to_string(dt.minute));
          afterHour = false;
        } else {
          run >= 2 ? two(dt.month) : void(out += std::to_string(dt.month));
        }
        break;
      case 'd':
        run >= 2 ? two(dt.day) : void(out += std::to_string(dt.day));
        break;
      case 'h':
        run >= 2 ? two(dt.hour) : void(out += std::to_string(dt.hour));
        afterHour = true;
        i += run;
        continue;
      case 'n':
        run >= 2 ? two(dt.minute) : void(out += std::to_string(dt.minute));
        break;
      case 's':
        run >= 2 ? two(dt.second) : void(out += std::to_string(dt.second));
        break;
      default:
        // Copies from the mask itself, since c has been lowered and would lose the case of the
        // letters.
        out.append(mask.substr(i, run));
        i += run;
        continue;
    }
    if (c != 'h' && c != ' ' && c != ':') afterHour = false;
    i += run;
  }
  (void)fs;
  return out;
}

std::string plainNumber(double v, const FormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // printf's "%.15G", without its locale and stream costs.
  char buf[64];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 15).ptr = '\0';
  for (char* c = buf; *c; ++c)
    if (*c == 'e') *c = 'E';
  std::string s = buf;
  // Negative zero keeps its sign in to_chars, so it is removed here.
  if (s == "-0") s = "0";
  for (char& c : s)
    if (c == '.') c = fs.decimalSeparator;
  size_t e = s.find('E');
  if (e != std::string::npos) {
    // Delphi writes 1E20 and 1E-5, without a plus sign or leading zeros.
    std::string mant = s.substr(0, e);
    // atoi reads "+20" as 20 and "-05" as -5, which drops the plus sign and the leading zeros.
    int exp = std::atoi(s.c_str() + e + 1);
    s = mant + "E" + std::to_string(exp);
  }
  return s;
}

// The case numbers are positions in the Value variant: 1 double, 2 string, 3 DateTime. Reordering
// its types requires changing them here and in formatValue, or std::get throws. Other positions
// give empty text.
std::string plainText(const Value& v, const FormatSettings& fs) {
  switch (v.index()) {
    case 1:
      return plainNumber(std::get<double>(v), fs);
    case 2:
      return std::get<std::string>(v);
    case 3: {
      const auto& d = std::get<DateTime>(v);
      std::string s = formatDateTime(d, fs.shortDateFormat, fs);
      // The time is added only when hasTime() reports one, so a pure date prints without it.
      if (d.hasTime()) s += " " + formatDateTime(d, fs.longTimeFormat, fs);
      return s;
    }
    default:
      return {};
  }
}

// A mask applies to numbers and dates; strings come back unchanged.
std::string formatValue(const Value& v, std::string_view mask, const FormatSettings& fs) {
  if (mask.empty()) return plainText(v, fs);
  switch (v.index()) {
    case 1:
      return formatNumber(std::get<double>(v), mask, fs);
    case 3:
      return formatDateTime(std::get<DateTime>(v), mask, fs);
    case 2:
      return std::get<std::string>(v);
    default:
      return {};
  }
}

// Strings count as dates when parseIso accepts them; numbers and empty values give nullopt.
std::optional<DateTime> dateOf(const Value& v) {
  if (const auto* d = std::get_if<DateTime>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return DateTime::parseIso(*s);
  return std::nullopt;
}

std::string monthYearText(const DateTime& dt) {
  static const char* const names[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                      "Maio",     "Junho",     "Julho",    "Agosto",
                                      "Setembro", "Outubro",   "Novembro", "Dezembro"};
  const std::string year = std::to_string(dt.year);
  // A month outside 1 to 12 has no entry in names, so only the year is returned. Month 5 of 2024
  // reads names[4] and gives "Maio de 2024".
  if (dt.month < 1 || dt.month > 12) return year;
  return std::string(names[dt.month - 1]) + " de " + year;
}

}  // namespace report
