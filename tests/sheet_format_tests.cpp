// What the grid shows: number formats (cell and global), label alignment and column widths.
#include <gtest/gtest.h>

#include <string>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Alignment;
using tabulane::NumberFormat;
using tabulane::Value;
using tabulane::Worksheet;

TEST(SheetFormat, NumbersInEachFormat) {
  struct Case {
    NumberFormat format;
    double number;
    int room;
    const char* shown;  // "" when it does not fit
  };
  const Case cases[] = {
      {{NumberFormat::general}, 1234.5, 8, "1234.5"},
      {{NumberFormat::general}, 1.0 / 3, 8, "0.333333"},
      {{NumberFormat::general}, -0.0, 8, "0"},
      {{NumberFormat::general}, 123456789012, 8, "1.23E+11"},  // exponents as Scientific has them
      {{NumberFormat::general}, 0.000012345, 8, "1.23E-05"},
      {{NumberFormat::fixed, 2}, 3.14159, 8, "3.14"},
      {{NumberFormat::fixed, 0}, -2.5, 8, "-3"},
      {{NumberFormat::fixed, 15}, 1, 20, "1.000000000000000"},
      {{NumberFormat::fixed, 2}, 1.005, 8, "1.01"},  // a half as typed, held a hair below
      {{NumberFormat::currency, 2}, 0.285, 8, "$0.29"},
      {{NumberFormat::percent, 2}, 0.12345, 8, "12.35%"},
      {{NumberFormat::fixed, 2}, 1.0049, 8, "1.00"},
      {{NumberFormat::scientific, 2}, 12345, 8, "1.23E+04"},
      {{NumberFormat::currency, 2}, 1234567.891, 14, "$1,234,567.89"},
      {{NumberFormat::currency, 0}, -45, 8, "($45)"},
      {{NumberFormat::comma, 1}, -1234.56, 10, "(1,234.6)"},
      {{NumberFormat::comma, 0}, 999, 8, "999"},
      {{NumberFormat::percent, 1}, 0.1234, 8, "12.3%"},
      {{NumberFormat::currency, 2}, 1234567.891, 8, ""},
      {{NumberFormat::fixed, 2}, 1e300, 8, ""},
      {{NumberFormat::percent, 2}, 1e307, 80, ""},
      // General shows as many digits as fit, up to 15 significant.
      {{NumberFormat::general}, 123456.7890123, 19, "123456.7890123"},
      {{NumberFormat::general}, 0.1 + 0.2, 19, "0.3"},
      {{NumberFormat::general}, 1.0 / 3, 19, "0.333333333333333"},
      {{NumberFormat::general}, 123456789012345678.0, 30, "1.23456789012346E+17"},
      // Halves away from zero in General and Scientific too, as in Fixed.
      {{NumberFormat::general}, 2.5, 1, "3"},
      {{NumberFormat::general}, 0.125, 4, "0.13"},
      {{NumberFormat::general}, -1.005, 5, "-1.01"},
      {{NumberFormat::general}, 999999.5, 6, "1E+06"},
      {{NumberFormat::scientific, 0}, 2.5, 8, "3E+00"},
      {{NumberFormat::scientific, 2}, 1.005, 8, "1.01E+00"},
      {{NumberFormat::scientific, 1}, -9.96, 8, "-1.0E+01"},
      {{NumberFormat::scientific, 2}, 0, 8, "0.00E+00"},
      {{NumberFormat::scientific, 1}, 1e300, 8, "1.0E+300"},
      // Past 15 digits in all, 15 significant digits padded with zeros, not binary noise.
      {{NumberFormat::fixed, 14}, 9024.05, 30, "9024.05000000000000"},
      {{NumberFormat::fixed, 11}, 9024.05, 30, "9024.05000000000"},
      {{NumberFormat::fixed, 2}, 1234567890123456789.0, 30, "1234567890123460000.00"},
      {{NumberFormat::fixed, 1}, 99999999999999.99, 30, "100000000000000.0"},
      {{NumberFormat::fixed, 0}, 1e20, 30, "100000000000000000000"},
      {{NumberFormat::currency, 15}, 1234.1, 30, "$1,234.100000000000000"},
      {{NumberFormat::comma, 13}, -1234.1, 30, "(1,234.1000000000000)"},
      {{NumberFormat::percent, 14}, 0.123, 30, "12.30000000000000%"},
      // +/-: a bar of whole units.
      {{NumberFormat::bar}, 3.9, 8, "+++"},
      {{NumberFormat::bar}, -2.5, 8, "--"},
      {{NumberFormat::bar}, 0.7, 8, "."},
      {{NumberFormat::bar}, 9, 8, ""},
      // Dates in their five forms; no date outside 1 January 1900 to 31 December 2099.
      {{NumberFormat::date, 1}, 46388.75, 9, "02-Jan-27"},
      {{NumberFormat::date, 2}, 46388, 9, "02-Jan"},
      {{NumberFormat::date, 3}, 36525, 9, "Jan-00"},
      {{NumberFormat::date, 4}, 45350, 9, "02/29/24"},
      {{NumberFormat::date, 5}, 60, 9, "03/01"},
      {{NumberFormat::date, 1}, 1, 9, "01-Jan-00"},
      {{NumberFormat::date, 1}, 73049, 9, "31-Dec-99"},
      {{NumberFormat::date, 1}, 73050, 9, ""},
      {{NumberFormat::date, 1}, 0.5, 9, ""},
      {{NumberFormat::date, 1}, 46388, 8, ""},
      {{NumberFormat::text}, 1234.5, 8, "1234.5"},  // a number in Text is shown as General
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tabulane::format_value(Value::of(c.number), c.format, c.room), c.shown)
        << tabulane::format_code(c.format) << " " << c.number;
  }
  EXPECT_EQ(tabulane::format_value(Value::err(), {NumberFormat::fixed, 2}, 8), "ERR");
  EXPECT_EQ(tabulane::format_value(Value::na(), {NumberFormat::fixed, 2}, 8), "NA");
}

TEST(SheetFormat, FormatCodesReadBackAndRefuseNonsense) {
  for (const char* code :
       {"G", "F0", "F15", "S2", "C2", "P1", ",0", "D", "+", "D1", "D5", "T", "H"}) {
    const auto format = tabulane::parse_format_code(code);
    ASSERT_TRUE(format) << code;
    EXPECT_EQ(tabulane::format_code(*format), code);
  }
  for (const char* code :
       {"", "F", "F16", "G2", "X2", "F-1", "C123", "D0", "D6", "T1", "+2", "H0"}) {
    EXPECT_FALSE(tabulane::parse_format_code(code)) << code;
  }
}

TEST(SheetFormat, ShownUsesCellThenGlobalFormatAndTheColumnWidth) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1234.5"}, {"A2", "0.25"}, {"B1", "'Left"}, {"B2", "1/0"}});
  EXPECT_EQ(sheet.shown(0, 0), "  1234.5 ");
  sheet.set_format(range("A1"), {NumberFormat::currency, 2});
  EXPECT_EQ(sheet.shown(0, 0), "******** ");  // $1,234.50 needs one more
  ASSERT_TRUE(sheet.set_column_width(0, 11));
  EXPECT_EQ(sheet.shown(0, 0), " $1,234.50 ");
  ASSERT_TRUE(sheet.set_global_format({NumberFormat::percent, 0}));
  EXPECT_EQ(sheet.shown(0, 1), "       25% ");
  EXPECT_EQ(sheet.shown(1, 1), "     ERR ");
  ASSERT_TRUE(sheet.set_column_width(0, 5));
  EXPECT_EQ(sheet.shown(0, 0), "**** ");  // too wide for its column
  EXPECT_EQ(sheet.shown(0, 1), " 25% ");
  for (int column : {0, 1}) {  // a column of one has no room for any value
    ASSERT_TRUE(sheet.set_column_width(column, 1));
    EXPECT_EQ(sheet.shown(column, 1), "*");
  }
  EXPECT_EQ(sheet.shown(1, 0), "Left");  // a label is not cut: the grid cuts it
  sheet.reset_column_width(1);
  sheet.reset_column_width(0);
  EXPECT_EQ(sheet.column_width(0), Worksheet::kDefaultColumnWidth);
  EXPECT_FALSE(sheet.set_column_width(0, 0));
  EXPECT_FALSE(sheet.set_column_width(0, 73));
  EXPECT_FALSE(sheet.set_global_format({NumberFormat::default_}));
  sheet.set_format(range("A1"), {NumberFormat::default_});  // back to the global format
  EXPECT_EQ(sheet.shown(0, 0), " 123450% ");
}

// Text shows formulas as written; Hidden shows nothing, labels included; +/- bars grow from
// the left; each keeps to its column.
TEST(SheetFormat, TextHiddenAndBarFormatsInTheGrid) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "+B1*2"},
                     {"A2", "@SUM(B1..B9)+@AVG(B1..B9)"},
                     {"A3", "12.5"},
                     {"A4", "'Label"},
                     {"A5", "3"},
                     {"A6", "-12"},
                     {"B1", "4"}});
  sheet.set_format(range("A1..A4"), {NumberFormat::text});
  EXPECT_EQ(sheet.shown(0, 0), "+B1*2    ");
  EXPECT_EQ(sheet.shown(0, 1), "@SUM(B1. ");  // cut at the column's end
  EXPECT_EQ(sheet.shown(0, 2), "    12.5 ");
  EXPECT_EQ(sheet.shown(0, 3), "Label");
  sheet.set_format(range("A5..A6"), {NumberFormat::bar});
  EXPECT_EQ(sheet.shown(0, 4), "+++      ");
  EXPECT_EQ(sheet.shown(0, 5), "******** ");
  sheet.set_format(range("A1..A6"), {NumberFormat::hidden});
  for (int row = 0; row < 6; ++row) EXPECT_EQ(sheet.shown(0, row), "") << row;
  EXPECT_EQ(value_at(sheet, "A1"), 8);  // hidden, not gone
  ASSERT_TRUE(sheet.set_global_format({NumberFormat::date, 1}));
  type_cells(sheet, {{"C1", "@DATE(2027,1,2)"}});
  ASSERT_TRUE(sheet.set_column_width(2, 10));
  EXPECT_EQ(sheet.shown(2, 0), "02-Jan-27 ");
  EXPECT_FALSE(sheet.set_global_format({NumberFormat::date, 6}));
  EXPECT_FALSE(sheet.set_global_format({NumberFormat::date, 0}));
}

TEST(SheetFormat, LabelAlignment) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "Left"}, {"A2", "\"Right"}, {"A3", "^Mid"}, {"A4", "5"}});
  EXPECT_EQ(sheet.shown(0, 0, 9), "Left");
  // Right alignment also leaves the last of the 9 positions free: 3 blanks and 5 letters make 8.
  EXPECT_EQ(sheet.shown(0, 1, 9), "   Right");
  // Centring splits the spare positions, (9 - 3) / 2 = 3 in front, and adds nothing behind.
  EXPECT_EQ(sheet.shown(0, 2, 9), "   Mid");
  // Alignment is held in the label's prefix character, so setting it rewrites the stored entry.
  sheet.set_alignment(range("A1..A4"), Alignment::right);
  EXPECT_EQ(entry_at(sheet, "A1"), "\"Left");
  EXPECT_EQ(entry_at(sheet, "A3"), "\"Mid");
  EXPECT_EQ(entry_at(sheet, "A4"), "5");  // values have no prefix
  sheet.set_global_alignment(Alignment::centre);
  type_cells(sheet, {{"A5", "new"}});
  EXPECT_EQ(entry_at(sheet, "A5"), "^new");
}

TEST(SheetFormat, RepeatingLabelsFillTheirCell) {
  struct Case {
    const char* entry;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {"\\-", 9, "---------"}, {"\\=", 1, "="},  {"\\ab", 5, "ababa"},
      {"\\-=*", 2, "-="},      {"\\", 3, "   "}, {"\\12345678901", 4, "1234"},
  };
  for (const Case& c : cases) {
    Worksheet sheet;
    type_cells(sheet, {{"A1", c.entry}});
    EXPECT_EQ(entry_at(sheet, "A1"), c.entry);  // no global prefix before it
    EXPECT_EQ(sheet.shown(0, 0, c.width), c.shown) << c.entry;
  }
  // Range Label leaves a repeating label a line; the file keeps it in either version.
  Worksheet sheet;
  type_cells(sheet, {{"A1", "\\-"}, {"A2", "5"}});
  sheet.set_alignment(range("A1"), Alignment::right);
  EXPECT_EQ(entry_at(sheet, "A1"), "\\-");
  for (const bool version_two : {false, true}) {
    if (version_two) {
      ASSERT_TRUE(sheet.set_column_width(0, 4));
    }
    Worksheet loaded;
    ASSERT_EQ(loaded.load(sheet.serialize()), std::nullopt) << sheet.serialize();
    EXPECT_EQ(loaded.cell(0, 0)->kind, tabulane::Cell::Kind::label);
    EXPECT_EQ(loaded.shown(0, 0), version_two ? "----" : "---------");
    EXPECT_EQ(loaded.serialize(), sheet.serialize());
  }
}

}  // namespace
