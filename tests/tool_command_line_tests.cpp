// The lesson tools' command line: one option table for lsnc and lsndump.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lesson_tools {
namespace {

// Splits at each single blank, with no quoting, so a test argument cannot hold a blank itself. Two
// blanks in a row would give an empty word; one at the end gives none. For "x --kind" it pushes
// "x", goes on from 2, finds no further blank, pushes "--kind" and stops with from at 9, past the
// size of 8.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (size_t from = 0; from < line.size();) {
    const size_t blank = line.find(' ', from);
    const size_t end = blank == std::string::npos ? line.size() : blank;
    out.push_back(line.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

// An initializer_list does not own its elements; at namespace scope the array behind it lasts as
// long as the tests that pass it.
constexpr std::initializer_list<ToolOption> kEveryOption = {ToolOption::help,  ToolOption::version,
                                                            ToolOption::check, ToolOption::output,
                                                            ToolOption::kind,  ToolOption::width};

TEST(ToolCommandLine, ReadsOptionsIntoTheirFields) {
  // Mixes both ways of giving a value, the next word and after '=', with inputs standing between
  // options.
  const ToolCommandLine line = parse_tool_command_line(
      words("a.lesson --kind menu --width=40 -o A.LSN - --check"), kEveryOption);
  EXPECT_TRUE(line.check);
  EXPECT_EQ(line.output, "A.LSN");
  EXPECT_EQ(line.kind, FileKind::kMenu);
  EXPECT_EQ(line.width, 40);
  // A lone "-" counts as an input, not as an option, and inputs keep their order.
  EXPECT_EQ(line.inputs, (std::vector<std::string>{"a.lesson", "-"}));
  EXPECT_FALSE(line.help);

  const ToolCommandLine defaults = parse_tool_command_line(words("x"), kEveryOption);
  EXPECT_EQ(defaults.width, kDefaultWidth);
  // An unset kind stays empty, unlike the width, so it can be told from a chosen one.
  EXPECT_FALSE(defaults.kind);
  // Help and the version are answered whatever follows them.
  EXPECT_TRUE(parse_tool_command_line(words("--help --frobnicate"), kEveryOption).help);
  EXPECT_TRUE(parse_tool_command_line(words("-h"), kEveryOption).help);
  // An -o without a file name is an error by itself, so this passes only if the version wins over
  // it.
  EXPECT_TRUE(parse_tool_command_line(words("--version -o"), kEveryOption).version);
  EXPECT_EQ(parse_tool_command_line(words("--kind=main-menu x"), kEveryOption).kind,
            FileKind::kMainMenu);
}

TEST(ToolCommandLine, RefusesBadUsageSayingWhatIsWrong) {
  const std::string e_acute = "\xc3\xa9";
  std::string thirty_e_acute;
  // 30 characters but 60 bytes: a 40-byte limit would cut this text, a 40-character one shows it
  // whole. With "x" before and eleven "y" after it makes 42, so nine "y" remain before the dots.
  for (int i = 0; i < 30; ++i) thirty_e_acute += e_acute;
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"--frobnicate x", "unknown option '--frobnicate'"},
      {"--frob=1 x", "unknown option '--frob'"},
      {"-o=x", "unknown option '-o=x'"},
      {"--check=yes x", "option --check takes no value"},
      {"x -o", "option -o needs a file name"},
      {"x --kind", "option --kind needs a value: lesson, menu or main-menu"},
      {"x --width", "option --width needs a value: a number from 10 to 80"},
      {"x --kind sideways", "--kind takes lesson, menu or main-menu, not 'sideways'"},
      {"x --kind=Lesson", "--kind takes lesson, menu or main-menu, not 'Lesson'"},
      {"x --width 9", "--width takes a number from 10 to 80, not '9'"},
      {"x --width 81", "--width takes a number from 10 to 80, not '81'"},
      {"x --width 40x", "--width takes a number from 10 to 80, not '40x'"},
      {"x --width=", "--width takes a number from 10 to 80, not ''"},
      {"x --width 99999999999", "--width takes a number from 10 to 80, not '99999999999'"},
      {"x -o A.LSN -o B.LSN", "-o given twice: one lesson file is written"},
      {"x --kind menu --kind lesson", "option --kind given twice: give it once"},
      // Quoted outside text is cut by characters, never inside one.
      {"--kind=" + thirty_e_acute,
       "--kind takes lesson, menu or main-menu, not '" + thirty_e_acute + "'"},
      {"--kind=x" + thirty_e_acute + "yyyyyyyyyyy",
       "--kind takes lesson, menu or main-menu, not 'x" + thirty_e_acute + "yyyyyyyyy...'"},
      {"--kind=a\x1b[2J", "--kind takes lesson, menu or main-menu, not 'a?[2J'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      parse_tool_command_line(words(c.line), kEveryOption);
      // Reached only when nothing was thrown; it records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ToolUsageError& error) {
      // Compares the whole text, so a reworded message must change in the table too.
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // An option of the table that this tool does not take is unknown to it.
  EXPECT_THROW(parse_tool_command_line(words("--check x"), {ToolOption::kind}), ToolUsageError);
}

}  // namespace
}  // namespace lesson_tools
