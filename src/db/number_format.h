#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/value.h"

namespace db {

// The session's NLS_NUMERIC_CHARACTERS: decimal character, then group.
struct NumericSeparators {
  char decimal = '.';
  char group = ',';
};

// Oracle's implicit number-to-text conversion (TO_CHAR without a mask):
// at most 15 significant digits, no trailing zeros, no leading zero before
// the decimal character (0.5 -> ".5"), integers without decimal character.
std::string oracleNumberText(double v, char decimal);
// Reads a number written with the given decimal character (no group
// characters); leading and trailing blanks allowed. nullopt when invalid.
std::optional<double> parseOracleNumber(std::string_view s, char decimal);

// Rounds (half away from zero) or truncates at `places` decimal places,
// decimally: roundDecimal(1.005, 2) == 1.01. Negative places round to tens,
// hundreds...
double roundDecimal(double v, int places);
double truncateDecimal(double v, int places);

// True for a number format model (it has a digit position 9 or 0).
bool isNumberMask(std::string_view mask);
// TO_CHAR(number, mask) with elements 9 0 , . G D S MI FM $; a value that
// does not fit gives '#' characters. db::Error on an invalid mask.
std::string formatNumber(double v, std::string_view mask, NumericSeparators sep);
// TO_CHAR(date, mask) with YYYY YY MM MON MONTH DD DY DAY D DDD Q HH HH12
// HH24 MI SS AM PM FM, "quoted text" and punctuation (English names).
std::string formatDate(const DateTime& d, std::string_view mask);
// TO_DATE(text, mask) with DD MM MON YYYY YY RRRR RR HH HH24 MI SS; any
// punctuation of the mask matches any punctuation of the text.
std::optional<DateTime> parseDate(std::string_view text, std::string_view mask);

}  // namespace db
