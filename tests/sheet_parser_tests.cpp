// The formula parser and evaluator: operators and their order, functions, the errors
// reported for the panel (where and why) and the nesting limit against hostile entries.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tabulane/sheet/volatile_sources.h"
#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Value;
using tabulane::Worksheet;

// A1 = 2, A2 = 3, A3 a label, A4 blank, A5 = 10; B1 ERR, B2 NA.
Worksheet small_sheet() {
  Worksheet sheet;
  type_cells(
      sheet,
      {{"A1", "2"}, {"A2", "3"}, {"A3", "'text"}, {"A5", "10"}, {"B1", "@ERR"}, {"B2", "@NA"}});
  return sheet;
}

// The same error value, or a number within a billionth of it.
void expect_value(const Value& got, const Value& expected, const char* entry) {
  EXPECT_EQ(got.kind, expected.kind) << entry;
  if (got.is_number()) {
    EXPECT_NEAR(got.number, expected.number, 1e-9) << entry;
  }
}

TEST(SheetParser, OperatorsFunctionsAndErrorValues) {
  const double kPi = 3.14159265358979323846;
  struct Case {
    const char* entry;
    Value expected;
  };
  const Case cases[] = {
      {"1+2*3", Value::of(7)},
      {"(1+2)*3", Value::of(9)},
      // ^ groups left to right as the other operators do; a sign on an exponent is its own.
      {"2^3^2", Value::of(64)},
      {"2^-1^2", Value::of(0.25)},
      {"2^--1^2", Value::of(4)},
      {"4^0.5^-1", Value::of(0.5)},
      {"2^3*2", Value::of(16)},
      {"2*3^2", Value::of(18)},
      {"-2^2", Value::of(-4)},  // signs bind looser than ^
      {"-2^2^-1", Value::of(-0.25)},
      {"2^-1", Value::of(0.5)},
      {"(2^3)^2=2^(3*2)", Value::of(1)},
      {"--3", Value::of(3)},
      {"10-4-3", Value::of(3)},
      {"12/4/3", Value::of(1)},
      {"1/0", Value::err()},
      {"+A1=2", Value::of(1)},
      {"+A1<>2", Value::of(0)},
      {"+A1<A2", Value::of(1)},
      {"+A1>=A2", Value::of(0)},
      {"+A1<=2", Value::of(1)},
      {"1+1>1", Value::of(1)},  // comparisons after arithmetic
      {"1#AND#0", Value::of(0)},
      {"0#or#2", Value::of(1)},
      {"1#OR#0#AND#0", Value::of(0)},  // one precedence, left to right
      {"(#NOT#A1=3)", Value::of(1)},   // #NOT# looser than =
      {"+A3+A4", Value::of(0)},        // labels and blanks count 0
      {"@SUM(A1..A5)", Value::of(15)},
      {"@SUM(( A1..A5 ),1)", Value::of(16)},  // a range in parentheses is still one
      {"@SUM(A5..A1,1,A1)", Value::of(18)},
      {"@COUNT(A1..A5)", Value::of(4)},  // the label counts, the blank does not
      {"@COUNT(A4,A1)", Value::of(1)},
      {"@AVG(A1..A5)", Value::of(3.75)},
      {"@AVG(A4)", Value::err()},
      {"@MIN(A1..A2,A5)", Value::of(2)},
      {"@MAX(A1..A5)", Value::of(10)},
      {"@ABS(-3)", Value::of(3)},
      {"@INT(-3.7)", Value::of(-3)},
      {"@ROUND(2.567,2)", Value::of(2.57)},
      // Halves as typed round up, though a double holds them a hair below.
      {"@ROUND(1.005,2)", Value::of(1.01)},
      {"@ROUND(0.285,2)", Value::of(0.29)},
      {"@ROUND(-1.015,2)", Value::of(-1.02)},
      {"@ROUND(1.0049,2)", Value::of(1)},
      {"@ROUND(1250,-2)", Value::of(1300)},
      {"@ROUND(1234567890123456,0)", Value::of(1234567890123456)},  // 16 digits kept
      {"@ROUND(1234,-2)", Value::of(1200)},
      {"@ROUND(1e300,15)", Value::of(1e300)},
      {"@SQRT(16)", Value::of(4)},
      {"@SQRT(-1)", Value::err()},
      {"@IF(A1>1,10,20)", Value::of(10)},
      {"@IF(0,B1,20)", Value::of(20)},  // the branch not taken does not spread
      {"@IF(B1,1,2)", Value::err()},
      {"@PI*2", Value::of(2 * kPi)},
      {"@NA+1", Value::na()},
      {"+B2+B1", Value::err()},  // ERR wins over NA
      {"@SUM(A1..B2)", Value::err()},
      {"@COUNT(B1..B2)", Value::of(2)},
      {"@COUNT(B1..B9)", Value::of(2)},  // the cells of A and C beside it are no part
      {"@SUM(A2..A9)", Value::of(13)},
      {"1e308*10", Value::err()},
      {"5%", Value::of(0.05)},  // a percentage
      {"+A5*5%", Value::of(0.5)},
      {"-1E2%^2", Value::of(-1)},
  };
  for (const Case& c : cases) {
    Worksheet sheet = small_sheet();
    type_cells(sheet, {{"C1", c.entry}});
    expect_value(sheet.result(2, 0), c.expected, c.entry);
  }
}

// The functions beyond the lists' first five, over a small table: A1..A5 as above, and a
// lookup table D1..F3 (named TABLE) with keys 1, 5, 9 down D and 1, 10, 100 along row 1.
TEST(SheetParser, MoreFunctions) {
  struct Case {
    const char* entry;
    Value expected;
  };
  const Case cases[] = {
      {"@MOD(7,3)", Value::of(1)},
      {"@MOD(-7,3)", Value::of(-1)},  // the sign of the number divided
      {"@MOD(7.5,-2)", Value::of(1.5)},
      {"@MOD(1,0)", Value::err()},
      {"@EXP(1)", Value::of(2.718281828459045)},
      {"@EXP(1000)", Value::err()},
      {"@LN(@EXP(2))", Value::of(2)},
      {"@LN(0)", Value::err()},
      {"@LOG(1000)", Value::of(3)},
      {"@LOG(-1)", Value::err()},
      {"@VAR(A1..A5)", Value::of(14.1875)},  // 2, 3, 0 (the label) and 10: the blank is no item
      {"@STD(2,4,4,4,5,5,7,9)", Value::of(2)},
      {"@VAR(A4)", Value::err()},
      {"@STD(A1,B2)", Value::na()},
      {"@CHOOSE(0,10,20,30)", Value::of(10)},
      {"@CHOOSE(2.9,10,20,30)", Value::of(30)},
      {"@CHOOSE(3,10,20,30)", Value::err()},
      {"@CHOOSE(-1,10,20)", Value::err()},
      {"@CHOOSE(1,B1,20)", Value::of(20)},  // only the chosen value's error spreads
      {"@CHOOSE(B2,1,2)", Value::na()},
      {"@VLOOKUP(5,D1..F3,1)", Value::of(50)},
      {"@VLOOKUP(8.9,D1..F3,2)", Value::of(500)},
      {"@VLOOKUP(100,D1..F3,0)", Value::of(9)},
      {"@VLOOKUP(0,D1..F3,1)", Value::err()},  // below the first key
      {"@VLOOKUP(5,D1..F3,3)", Value::err()},  // no such column
      {"@VLOOKUP(5,TABLE,1.5)", Value::of(50)},
      {"@HLOOKUP(25,D1..F3,2)", Value::of(90)},
      {"@HLOOKUP(10,D1..F3,-1)", Value::err()},
      {"@VLOOKUP(B1,D1..F3,1)", Value::err()},
      {"@ISERR(B1)+@ISERR(B2)*10", Value::of(1)},
      {"@ISNA(B2)+@ISNA(1/0)*10", Value::of(1)},
      {"@TRUE+@FALSE", Value::of(1)},
      {"@SIN(@PI/2)+@COS(0)+@TAN(@PI/4)", Value::of(3)},
      {"@ASIN(1)*2", Value::of(3.141592653589793)},
      {"@ACOS(-1)", Value::of(3.141592653589793)},
      {"@ASIN(1.5)", Value::err()},
      {"@ATAN(1)*4", Value::of(3.141592653589793)},
      {"@ATAN2(-1,0)", Value::of(3.141592653589793)},
      {"@ATAN2(0,-2)", Value::of(-1.5707963267948966)},
      {"@ATAN2(0,0)", Value::err()},
      {"@DATE(1900,1,1)", Value::of(1)},
      {"@DATE(1900,3,1)", Value::of(60)},  // 1900 had no 29 February
      {"@DATE(2000,1,1)", Value::of(36525)},
      {"@DATE(127,1,2)", Value::of(46388)},  // years after 1900 count too
      {"@DATE(2099,12,31)", Value::of(73049)},
      {"@DATE(1900,2,29)", Value::err()},
      {"@DATE(2024,2,29)", Value::of(45350)},
      {"@DATE(2100,1,1)", Value::err()},
      {"@DATE(2027,13,1)", Value::err()},
      {"@DATE(1e300,1,1)", Value::err()},
      {"@DAY(45350)+@MONTH(45350)*100+@YEAR(45350)*10000", Value::of(20240229)},
      {"@YEAR(73050)", Value::err()},
      {"@DAY(0.5)", Value::err()},
      {"@PMT(1000,0.1,2)", Value::of(576.1904761904761)},
      {"@PMT(1200,0,12)", Value::of(100)},
      {"@PMT(1000,0.1,0)", Value::err()},
      {"@PV(100,0.1,2)", Value::of(173.55371900826447)},
      {"@FV(100,0.1,2)", Value::of(210)},
      {"@FV(100,-1,2)", Value::err()},
      {"@FV(100,0,3)", Value::of(300)},
      {"@PMT(1000,1,-2000)", Value::err()},  // (1+r)^n beyond what a number holds
  };
  for (const Case& c : cases) {
    Worksheet sheet = small_sheet();
    ASSERT_TRUE(sheet.define_name("TABLE", range("D1..F3")));
    type_cells(sheet, {{"D1", "1"},
                       {"E1", "10"},
                       {"F1", "100"},
                       {"D2", "5"},
                       {"E2", "50"},
                       {"F2", "500"},
                       {"D3", "9"},
                       {"E3", "90"},
                       {"F3", "900"},
                       {"C9", c.entry}});
    expect_value(sheet.result(2, 8), c.expected, c.entry);
  }
}

// @NOW, @TODAY and @RAND take their numbers from sources a test may put in place.
TEST(SheetParser, ClockAndRandomNumbersComeFromTheirSources) {
  struct Sources {
    Sources() {
      tabulane::set_clock_source([] { return 46388.75; });
      tabulane::set_random_source([] { return 0.25; });
    }
    ~Sources() {
      tabulane::set_clock_source(nullptr);
      tabulane::set_random_source(nullptr);
    }
  };
  {
    const Sources sources;
    Worksheet sheet;
    type_cells(sheet, {{"A1", "@NOW"}, {"A2", "@TODAY"}, {"A3", "@RAND+@RAND"}});
    EXPECT_EQ(value_at(sheet, "A1"), 46388.75);
    EXPECT_EQ(value_at(sheet, "A2"), 46388);
    EXPECT_EQ(value_at(sheet, "A3"), 0.5);
  }
  // Without them, the system's: today is after 2026, and a random number is below 1.
  Worksheet sheet;
  type_cells(sheet, {{"A1", "@TODAY"}, {"A2", "@RAND"}});
  EXPECT_GT(value_at(sheet, "A1").value_or(0), 46022);
  const double random = value_at(sheet, "A2").value_or(-1);
  EXPECT_TRUE(random >= 0 && random < 1) << random;
}

TEST(SheetParser, RefusedEntriesSayWhereAndWhy) {
  struct Case {
    const char* entry;
    size_t position;
    const char* reason;
  };
  const Case cases[] = {
      {"1+", 2, "Value expected"},
      {"(1+2", 4, "Missing )"},
      {"1+2)", 3, "Unmatched )"},
      {"1 2", 2, "Operator expected"},
      {"@FOO(1)", 0, "Unknown function"},
      {"@ROUND(1)", 0, "@ROUND needs 2 arguments"},
      {"@IF(1,2)", 0, "@IF needs 3 arguments"},
      {"@PI(1)", 3, "@PI takes no arguments"},
      {"@CHOOSE(1)", 0, "@CHOOSE needs at least 2 arguments"},
      {"@VLOOKUP(1,2,3)", 11, "@VLOOKUP needs a range here"},
      {"@HLOOKUP(1,A1+A2,3)", 11, "@HLOOKUP needs a range here"},
      {"@VLOOKUP(A1..B2,A1..B2,1)", 9, "@VLOOKUP takes no range"},
      {"@MOD(1)", 0, "@MOD needs 2 arguments"},
      {"@RAND(1)", 5, "@RAND takes no arguments"},
      {"@ATAN3(1)", 0, "Unknown function"},
      {"@SUM 1", 5, "( expected after @SUM"},
      {"@ABS(A1..A2)", 5, "@ABS takes no range"},
      {"+A1..A2", 1, "A range belongs in a function's list"},
      {"@SUM(A1..A2+1)", 5, "A range belongs in a function's list"},
      {"+(A1..A2)", 1, "A range belongs in a function's list"},
      {"@SUM((A1..A2)*2)", 5, "A range belongs in a function's list"},
      {"@ABS((A1..A2))", 5, "@ABS takes no range"},
      {"+A1..", 5, "Address expected after .."},
      {"+SALES", 1, "Unknown name"},
      {"+ZZ1", 1, "Not an address or a name"},
      {"+$1", 1, "Address expected after $"},
      {"+#", 1, "Value expected"},
      {"5%%", 2, "Operator expected"},
      {"+A1%", 3, "Operator expected"},  // only a number is a percentage
  };
  for (const Case& c : cases) {
    Worksheet sheet;
    EXPECT_EQ(sheet.store(0, 0, c.entry, kSheetRoom), Worksheet::StoreResult::bad_value) << c.entry;
    EXPECT_EQ(sheet.parse_error().position, c.position) << c.entry;
    EXPECT_EQ(sheet.parse_error().reason, c.reason) << c.entry;
    EXPECT_EQ(sheet.cell(0, 0), nullptr) << c.entry;
    EXPECT_EQ(sheet.check_value(c.entry), sheet.parse_error()) << c.entry;
  }
}

TEST(SheetParser, ReferencesAbsoluteMixedAndInAnyCase) {
  Worksheet sheet = small_sheet();
  type_cells(sheet, {{"C1", "+$A$1+a$2+$a5"}, {"C2", "@sum($a$1.a2)"}});
  EXPECT_EQ(value_at(sheet, "C1"), 15);
  EXPECT_EQ(value_at(sheet, "C2"), 5);
}

// A value is stored as the sheet shows it: references, names, functions and #words# in
// capitals, numbers, blanks and operators as typed; labels are never changed.
TEST(SheetParser, StoredEntriesSpellReferencesInCapitals) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"+b1*B2", "+B1*B2"},
      {"+$a$1+a$2+$a5", "+$A$1+A$2+$A5"},
      {"@sum($a$1.a2) + @Round(a5, 1)", "@SUM($A$1.A2) + @ROUND(A5, 1)"},
      {"@if(a1>1 #and# #not# a2,@pi,@na)", "@IF(A1>1 #AND# #NOT# A2,@PI,@NA)"},
      {"+sales*2", "+SALES*2"},
      {"1.5e3+aa10", "1.5e3+AA10"},  // the exponent is part of the number
      // A number alone is stored as the number it is.
      {"5.", "5"},
      {"0005", "5"},
      {"1E3", "1000"},
      {"-05.50 ", "-5.5"},
      {"-0", "0"},
      {"5%", "0.05"},
      {"1e20", "1E+20"},
      {"1234567890123456", "1234567890123456"},
      {"+5.", "+5."},  // a formula: kept as typed
      {"(5)", "(5)"},
      {"--5", "--5"},
      {"'a1+b2", "'a1+b2"},
      {"b1 is text", "'b1 is text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Worksheet sheet = small_sheet();
    ASSERT_TRUE(sheet.define_name("SALES", range("A1")));
    type_cells(sheet, {{"D1", c.typed}});
    EXPECT_EQ(entry_at(sheet, "D1"), c.stored);
  }
}

// Entries nested far beyond any real formula stop with an error instead of exhausting the
// stack, whether typed or read from a file.
TEST(SheetParser, DeepNestingIsAnErrorNotACrash) {
  // Each way of nesting, `depth` deep.
  const auto nested = [](size_t depth) {
    const std::string parentheses =
        "+" + std::string(depth * 2, '(') + "1" + std::string(depth * 2, ')');
    const std::string minus = std::string(depth * 3, '-') + "1";
    std::string nots = "(";
    for (size_t i = 0; i < depth; ++i) nots += "#NOT#";
    nots += "1)";
    // ^ itself chains without nesting; the signs of an exponent nest.
    const std::string powers = "2^" + std::string(depth * 3, '-') + "2";
    return std::vector<std::string>{parentheses, minus, nots, powers};
  };
  for (const std::string& entry : nested(100000)) {
    Worksheet sheet;
    EXPECT_EQ(sheet.store(0, 0, entry, kSheetRoom), Worksheet::StoreResult::bad_value);
    EXPECT_EQ(sheet.parse_error().reason, "Formula too deeply nested");
    // A file line that long is refused for its length before it is parsed.
    const auto error = sheet.load("TABULANE WORKSHEET 1\nA1 1\nA2 " + entry + "\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "line 3: A2: entry longer than 4096 characters");
  }
  for (const std::string& entry : nested(500)) {  // short enough for a file line
    ASSERT_LE(entry.size(), Worksheet::kLongestEntryInFile);
    const auto error = Worksheet().load("TABULANE WORKSHEET 1\nA1 1\nA2 " + entry + "\n");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("line 3"), std::string::npos) << *error;
    EXPECT_NE(error->find("Formula too deeply nested"), std::string::npos) << *error;
  }
  // Nesting within the limit is fine, and long flat formulas are not nested at all.
  std::string flat = "1";
  for (int i = 0; i < 100000; ++i) flat += "+1";
  Worksheet sheet;
  std::string powers = "1";
  for (int i = 0; i < 100000; ++i) powers += "^2";
  type_cells(sheet,
             {{"A1", "+((((((((((1))))))))))"}, {"A2", flat.c_str()}, {"A3", powers.c_str()}});
  EXPECT_EQ(value_at(sheet, "A1"), 1);
  EXPECT_EQ(value_at(sheet, "A2"), 100001);
  EXPECT_EQ(value_at(sheet, "A3"), 1);
}

}  // namespace
