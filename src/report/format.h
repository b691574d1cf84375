#pragma once
// Display formats shared by report elements, windows and exports: Delphi-style
// number masks ("#,0.00;-#,0.00", ",0.00 D;,0.00 C;,0.00", "###,###", "0") and
// date masks ("dd/mm/yyyy", "dd/mm/yy hh:nn"), under the regional separators.
// No Qt here: the exports and the database-free code use it too.
#include <optional>
#include <string>
#include <string_view>

#include "report/decimal.h"
#include "report/value.h"

namespace report {

struct FormatSettings {
  char decimalSeparator = ',';
  char thousandSeparator = '.';
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longTimeFormat = "hh:nn:ss";
};

// The module's settings (Brazilian Portuguese); tests and callers may change them.
FormatSettings& formatSettings();

// A mask has one to three sections separated by ';': positive, negative, zero.
// The zero section applies when the value rounds to zero at the mask's decimals;
// without it such a value takes the positive section. A negative value with a
// negative section prints without a sign of its own.
std::string formatNumber(double value, std::string_view mask,
                         const FormatSettings& fs = formatSettings());
std::string formatNumber(Decimal value, std::string_view mask,
                         const FormatSettings& fs = formatSettings());

// Tokens d dd m mm yy yyyy h hh n nn s ss ("m" after an hour means minutes),
// quoted literals and other characters as they stand.
std::string formatDateTime(const DateTime& dt, std::string_view mask,
                           const FormatSettings& fs = formatSettings());

// A date value (a DateTime or ISO text) as a date; nullopt otherwise.
std::optional<DateTime> dateOf(const Value& v);
// "Dezembro de 2026": the heading of a month in the books.
std::string monthYearText(const DateTime& dt);

// The plain text of a value: numbers with up to 15 significant digits, the
// decimal separator and no grouping; dates in the short date format with the
// time after a blank unless it is midnight; NULL as empty text.
std::string plainText(const Value& v, const FormatSettings& fs = formatSettings());
std::string plainNumber(double v, const FormatSettings& fs = formatSettings());

// A value through a display mask: numbers with a number mask, dates with a date
// mask, text unchanged. An empty mask gives the plain text.
std::string formatValue(const Value& v, std::string_view mask,
                        const FormatSettings& fs = formatSettings());

}  // namespace report
