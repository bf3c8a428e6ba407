// Tabulane's command line read into its options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabulane/frontend/command_line.h"

namespace tabulane {
namespace {

// Both ways of giving a value are covered, as the next argument (--rows 26) and after an equals
// sign (--cols=81), and both must fill the same kind of field.
TEST(CommandLine, ReadsOptionsIntoTheirFields) {
  // --headless has to stay in this list: --keys and --attrs are refused without it, and parsing
  // would then throw before any field could be checked.
  const CommandLine line = parse_command_line(
      {"--headless", "--keys", "ab{ESC}", "--lessons", "/l", "--module=/m/tutor.mod", "--tutorial",
       "--rows", "26", "--cols=81", "--no-graphics", "--no-comm", "--drive", "b", "--room", "0",
       "--attrs", "--beeps"});
  EXPECT_TRUE(line.headless);
  EXPECT_EQ(line.keys, "ab{ESC}");
  EXPECT_FALSE(line.keys_file);
  EXPECT_EQ(line.lessons_dir, "/l");
  EXPECT_EQ(line.module_path, "/m/tutor.mod");
  EXPECT_TRUE(line.tutorial);
  EXPECT_EQ(line.rows, 26);
  EXPECT_EQ(line.cols, 81);
  EXPECT_FALSE(line.graphics_driver);
  EXPECT_FALSE(line.comm_driver);
  // The letter was typed in lower case as b; the parser stores it in upper case.
  EXPECT_EQ(line.drive, 'B');
  // Zero is a valid value for --room, whereas --rows starts at 5.
  EXPECT_EQ(line.cell_room, 0u);
  EXPECT_TRUE(line.attrs);
  EXPECT_TRUE(line.beeps);

  const CommandLine defaults = parse_command_line({});
  EXPECT_FALSE(defaults.headless);
  // With no --rows the field tests as false, so a caller can tell that no size was asked for.
  EXPECT_FALSE(defaults.rows);
  EXPECT_TRUE(defaults.graphics_driver);
  EXPECT_TRUE(defaults.comm_driver);
  EXPECT_EQ(defaults.drive, 'C');

  EXPECT_TRUE(parse_command_line({"--help"}).help);
  // Without --help these arguments would throw, because --keys lacks --headless.
  EXPECT_TRUE(parse_command_line({"--keys", "a", "--help"}).help) << "help wins over checks";
}

TEST(CommandLine, RefusesBadArgumentsNamingTheProblem) {
  struct Case {
    std::vector<std::string> arguments;
    // Compared whole with the exception's text, so any rewording in the parser has to be repeated
    // here.
    std::string message;
  };
  // Rows and columns are checked together as well as singly: 200 and 200 each lie within 255, but
  // their product, 40000 cells, exceeds 16383. A number too long for an integer is still reported
  // as out of range, not as malformed.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--headless", "--keys"}, "option --keys needs a value"},
      {{"--rows"}, "option --rows needs a value"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--rows", "abc"}, "--rows: 'abc' is not a whole number"},
      {{"--rows", "-3"}, "--rows: '-3' is not a whole number"},
      {{"--rows", "25x"}, "--rows: '25x' is not a whole number"},
      {{"--rows="}, "--rows: '' is not a whole number"},
      {{"--rows", "4"}, "--rows: 4 is out of range (5 to 255)"},
      {{"--cols", "99999999999999999999999"},
       "--cols: 99999999999999999999999 is out of range (13 to 255)"},
      {{"--rows", "200", "--cols", "200"},
       "a screen of 200 x 200 is too large (at most 16383 cells)"},
      {{"--room", "x1"}, "--room: 'x1' is not a whole number"},
      {{"--drive", "CD"}, "--drive: 'CD' is not a drive letter (A to Z)"},
      {{"--drive", "1"}, "--drive: '1' is not a drive letter (A to Z)"},
      {{"--module", ""}, "option --module needs a value"},
      {{"--headless", "--keys", "a", "--keys-file", "f"},
       "--keys and --keys-file both given: use one key script"},
      {{"--keys", "a"}, "--keys works only with --headless"},
      // A second value would silently win over the first.
      {{"--headless", "--keys", "a", "--keys", "b"}, "option --keys given twice: give it once"},
      {{"--data", "/nonexistent", "--data=ok"}, "option --data given twice: give it once"},
      {{"--rows", "30", "--rows", "30"}, "option --rows given twice: give it once"},
      {{"--attrs"}, "--attrs works only with --headless"},
      // What is quoted stays on one line and is cut at 40 characters.
      {{"--her\nrows"}, "unknown option '--her?rows'"},
      {{"--rows", "2\x1b[2J"}, "--rows: '2?[2J' is not a whole number"},
      {{std::string(100, 'x')}, "unexpected argument '" + std::string(40, 'x') + "...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse_command_line(c.arguments);
      // Reached only if parsing did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace tabulane
