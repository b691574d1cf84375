/*
 * Pins down how report values become text: numbers through masks, dates through date masks, and
 * values with no mask at all, plus the reverse step of reading ISO dates. Number cases run from
 * one table of value, mask and expected text. The default settings give a decimal comma and a
 * thousands point, and a FormatSettings argument replaces them.
 */
#include "report/format.h"

#include <gtest/gtest.h>

namespace report {
namespace {

constexpr const char* kAmount = "#,0.00;-#,0.00";
// The three sections serve positive, negative and zero values. The negative section has no minus
// sign, so -1234.5 prints as "1.234,50 C".
constexpr const char* kBalance = ",0.00 D;,0.00 C;,0.00";

TEST(FormatNumber, MasksUnderDecimalCommaAndThousandsPoint) {
  // The section is chosen after rounding: 0.001 under kBalance becomes zero and loses its D, while
  // -0.005 rounds away from zero to "0,01 C". Halves round as written in decimal, so 1.005 gives
  // "1,01" although the nearest double lies slightly below it.
  struct Case {
    double value;
    const char* mask;
    const char* text;
  } cases[] = {
      {1234.5, kAmount, "1.234,50"},
      {-1234.5, kAmount, "-1.234,50"},
      {0, kAmount, "0,00"},
      {0.001, kAmount, "0,00"},
      {-0.004, kAmount, "0,00"},
      {1234567.891, kAmount, "1.234.567,89"},
      {0.005, kAmount, "0,01"},
      {1.005, kAmount, "1,01"},
      {-2.675, kAmount, "-2,68"},
      {1234.5, kBalance, "1.234,50 D"},
      {-1234.5, kBalance, "1.234,50 C"},
      {0, kBalance, "0,00"},
      {0.001, kBalance, "0,00"},
      {-0.004, kBalance, "0,00"},
      {-0.005, kBalance, "0,01 C"},
      {999.999, kBalance, "1.000,00 D"},
      {1234, "###,###", "1.234"},
      {1234567, "###,###", "1.234.567"},
      {0, "###,###", ""},
      {7, "###,###", "7"},
      {1234.6, "0", "1235"},
      {-3, "0", "-3"},
      {0.4, "0", "0"},
      {1234567.5, "##,###,##0.00", "1.234.567,50"},
      {0.5, "##,###,##0.00", "0,50"},
      {42, ",0", "42"},
      {12345, "Total:,0", "Total:12.345"},
      {5, "0.##", "5"},
      {5.25, "0.##", "5,25"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(c.value, c.mask), c.text) << c.value << " with " << c.mask;
}

TEST(FormatNumber, ExactDecimalsFormatLikeDoubles) {
  Decimal sum;
  // Adding the double 0.1 ten times gives 0.9999999999999999, so this equality holds only if
  // Decimal adds exactly.
  for (int i = 0; i < 10; ++i) sum += Decimal::fromDouble(0.1);
  EXPECT_EQ(sum, Decimal::fromDouble(1.0));
  EXPECT_EQ(formatNumber(sum, kAmount), "1,00");
  EXPECT_EQ(formatNumber(Decimal::fromDouble(-1234.5), kBalance), "1.234,50 C");
  EXPECT_EQ(
      formatNumber(Decimal::fromDouble(0.1) + Decimal::fromDouble(0.2) - Decimal::fromDouble(0.3),
                   kBalance),
      "0,00");
  // Two-decimal text would hide a tiny remainder such as the 5.5e-17 doubles leave here, hence the
  // separate test for zero.
  EXPECT_TRUE(
      (Decimal::fromDouble(0.1) + Decimal::fromDouble(0.2) - Decimal::fromDouble(0.3)).isZero());
}

TEST(FormatNumber, OtherSeparators) {
  FormatSettings us;
  us.decimalSeparator = '.';
  us.thousandSeparator = ',';
  EXPECT_EQ(formatNumber(-1234.5, kAmount, us), "-1,234.50");
}

TEST(FormatDateTime, DelphiMasks) {
  DateTime dt{2024, 3, 5, 14, 7, 9};
  EXPECT_EQ(formatDateTime(dt, "dd/mm/yy"), "05/03/24");
  EXPECT_EQ(formatDateTime(dt, "dd/mm/yyyy"), "05/03/2024");
  EXPECT_EQ(formatDateTime(dt, "dd/mm/yyyy hh:nn"), "05/03/2024 14:07");
  EXPECT_EQ(formatDateTime(dt, "hh:mm"), "14:07");  // m after an hour is minutes
  EXPECT_EQ(formatDateTime(dt, "d/m/yyyy"), "5/3/2024");
  EXPECT_EQ(formatDateTime(dt, "'Dia' dd"), "Dia 05");
}

// A time of midnight is left out of a date's plain text. Text values pass through formatValue
// unchanged, whatever the mask.
TEST(PlainText, NumbersDatesAndNull) {
  EXPECT_EQ(plainText(Value{1234.5}), "1234,5");
  EXPECT_EQ(plainText(Value{0.1 + 0.2}), "0,3");
  EXPECT_EQ(plainText(Value{-3.0}), "-3");
  EXPECT_EQ(plainText(Value{}), "");
  EXPECT_EQ(plainText(Value{DateTime{2024, 1, 31, 0, 0, 0}}), "31/01/2024");
  EXPECT_EQ(plainText(Value{DateTime{2024, 1, 31, 8, 30, 0}}), "31/01/2024 08:30:00");
  EXPECT_EQ(formatValue(Value{DateTime{2024, 1, 31}}, "dd/mm/yy"), "31/01/24");
  EXPECT_EQ(formatValue(Value{std::string("abc")}, kAmount), "abc");
}

TEST(DateTimeParse, IsoForms) {
  EXPECT_EQ(DateTime::parseIso("2024-02-29"), (DateTime{2024, 2, 29, 0, 0, 0}));
  EXPECT_EQ(DateTime::parseIso("2024-02-29 13:45:10"), (DateTime{2024, 2, 29, 13, 45, 10}));
  // A day-first date and a month of 13 both give an empty result rather than an exception.
  EXPECT_FALSE(DateTime::parseIso("29/02/2024"));
  EXPECT_FALSE(DateTime::parseIso("2024-13-01"));
}

}  // namespace
}  // namespace report
