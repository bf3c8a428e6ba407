// Headless runs: a key script typed into Tabulane and the screen printed, in the library
// and through the tabulane command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/headless.h"
#include "tabulane/frontend/key_script.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "text/cp437.h"
#include "text/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

using testing_support::fresh_directory;

// The output's lines, without their '\n'; fails the test if the output does not end in one.
std::vector<std::string> lines_of(const std::string& output) {
  // Splitting consumes each newline, so "a\n\nb\n" gives "a", "" and "b", while empty output gives
  // no lines and no failure. A trailing newline adds no empty last entry, which lets callers
  // compare the size directly with a row count.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = output.find('\n', start);
    if (end == std::string::npos) {
      // ADD_FAILURE marks the test failed without leaving the function, so the unfinished tail is
      // still returned and the caller's own checks can report on it.
      ADD_FAILURE() << "last line has no newline";
      lines.push_back(output.substr(start));
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Counts decoded characters rather than bytes: a screen character outside ASCII takes several
// bytes in UTF-8, so size() would overstate a row's width. The position advances in the loop body
// by each character's length, and the header advances only the count.
size_t characters_in(const std::string& utf8) {
  size_t count = 0;
  for (size_t at = 0; at < utf8.size(); ++count) {
    const auto decoded = decode_utf8(utf8, at);
    if (!decoded) {
      ADD_FAILURE() << "invalid UTF-8 in " << utf8;
      // An undecodable byte gives no length to step by, so counting stops here with what was
      // counted so far.
      return count;
    }
    at += decoded->length;
  }
  return count;
}

// A run without a module, its files in a directory of its own.
HeadlessOptions plain_run(std::string keys) {
  HeadlessOptions options;
  options.keys = std::move(keys);
  options.data_dir = fresh_directory();
  // Copied from data_dir, so data_dir has to be assigned first. Both point at the same new
  // directory, which keeps files left by other runs out of this one.
  options.host.system_dir = options.data_dir;
  return options;
}

TEST(Headless, PrintsTheScreenAsRowsOfTheScreenWidth) {
  struct Case {
    int16_t rows, cols;
  };
  // Besides 25 x 80, the sizes include odd widths and a very small screen, so a row length or row
  // count fixed in the printing code would show up.
  for (const Case c : {Case{25, 80}, Case{26, 81}, Case{5, 13}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    HeadlessOptions options = plain_run("");
    options.host.rows = c.rows;
    options.host.cols = c.cols;
    const HeadlessResult result = run_headless(options);
    const auto lines = lines_of(result.output);
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.rows));
    for (const std::string& line : lines) EXPECT_EQ(characters_in(line), size_t(c.cols)) << line;
  }
}

TEST(Headless, TypedKeysReachTheWorksheet) {
  const HeadlessResult result = run_headless(plain_run("Sales{RIGHT}42{RETURN}"));
  // Five letters, {RIGHT}, two digits and {RETURN} make 9 keys: a braced name counts as one.
  EXPECT_EQ(result.keys_taken, 9u);
  EXPECT_EQ(result.keys_left, 0u);
  const auto lines = lines_of(result.output);
  ASSERT_EQ(lines.size(), 25u);
  const std::string grid_row = lines[3];  // worksheet row 1
  EXPECT_NE(grid_row.find("Sales"), std::string::npos) << grid_row;
  EXPECT_NE(grid_row.find("42"), std::string::npos) << grid_row;
}

TEST(Headless, QuitEndsTheRunBeforeTheRestOfTheScript) {
  const HeadlessResult result = run_headless(plain_run("7{RETURN}\n{SERVICES}QYabc"));
  // The keys taken are 7, {RETURN}, {SERVICES}, Q and Y. The newline in the script is not counted
  // as a key, and abc stays behind as the 3 keys left.
  EXPECT_EQ(result.keys_taken, 5u);
  EXPECT_EQ(result.keys_left, 3u);
  // The screen is still printed after quitting, with the entry made before it in place.
  EXPECT_NE(lines_of(result.output)[3].find('7'), std::string::npos);
}

TEST(Headless, AttributeMapAndBeepCountFollowTheScreen) {
  HeadlessOptions options = plain_run("{F10}");  // no module: the host refuses and beeps
  options.host.rows = 26;
  options.host.cols = 81;
  options.attrs = true;
  options.beeps = true;
  const HeadlessResult result = run_headless(options);
  const auto lines = lines_of(result.output);
  // 26 rows of characters, then 26 rows of attributes, then the beep line: 53 lines, with the map
  // at indexes 26 to 51.
  ASSERT_EQ(lines.size(), 2u * 26 + 1);
  bool any_reverse = false;
  for (size_t row = 26; row < 52; ++row) {
    // The map is plain ASCII, one R or . for each column, so here the byte size is the width. The
    // size is asserted because find_first_not_of would also accept a row that is too short or
    // empty.
    ASSERT_EQ(lines[row].size(), 81u);
    EXPECT_EQ(lines[row].find_first_not_of("R."), std::string::npos) << lines[row];
    any_reverse |= lines[row].find('R') != std::string::npos;
  }
  EXPECT_TRUE(any_reverse) << "the cell pointer is reverse video";
  EXPECT_EQ(result.beeps, 1);
  EXPECT_EQ(lines.back(), "beeps: 1");
  EXPECT_NE(result.output.find("No tutorial module loaded"), std::string::npos);

  // Only the two extras are switched off; the script and screen size stay the same, so the 26
  // lines left are the character rows alone.
  options.attrs = false;
  options.beeps = false;
  EXPECT_EQ(lines_of(run_headless(options).output).size(), 26u) << "no extras unless asked";
}

TEST(Headless, TutorialOptionStartsTheLinkedModuleBeforeTheScript) {
  // The linked module lives in the test process itself, so it is reloaded before the run rather
  // than relying on whatever state it has by then.
  tutor::reload_module();
  HeadlessOptions options = plain_run("");  // no lessons in its system directory
  options.module_descriptor = &MODULE_DESCRIPTOR;
  options.tutorial = true;
  const HeadlessResult result = run_headless(options);
  // The script is empty, so no typed key can account for the tutorial running: the option alone
  // started it.
  EXPECT_TRUE(result.tutorial_running);
  EXPECT_NE(result.output.find("insert disk with Tutorial lessons."), std::string::npos)
      << result.output;
}

TEST(Headless, RefusesWhatCannotRun) {
  // Each refusal is tied to its own exception type, so a run that failed for an unrelated reason
  // would not pass.
  EXPECT_THROW(run_headless(plain_run("{NOPE}")), KeyScriptError);
  HeadlessOptions missing_module = plain_run("");
  missing_module.module_path = ::testing::TempDir() + "/no-such-module.mod";
  EXPECT_THROW(run_headless(missing_module), LoadError);
  HeadlessOptions bad_drive = plain_run("");
  bad_drive.drive = '3';
  EXPECT_THROW(run_headless(bad_drive), std::invalid_argument);
}

// --- the command ---

struct CommandResult {
  // The exit status, or -1 if the command did not exit normally, which no expected status matches.
  int status;
  std::string out;
  std::string err;
};

// Runs the built tabulane with `arguments` (already quoted for the shell).
CommandResult run_tabulane(const std::string& arguments) {
  const std::string base = fresh_directory() + "/tabulane";  // tests may run in parallel
  // The paths are single-quoted here, but the arguments are left for the shell to split. Input
  // comes from /dev/null, so a run that reads it gets end of file instead of waiting on a
  // terminal.
  const std::string command = std::string("'") + TUTOR_BIN_DIR + "/tabulane' " + arguments + " >'" +
                              base + ".out' 2>'" + base + ".err' </dev/null";
  // std::system returns a wait status, not the exit code, so it has to be unpacked with the macros
  // below.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing_support::read_file(base + ".out"),
          testing_support::read_file(base + ".err")};
}

TEST(Command, BadArgumentsExitWithStatusTwoAndOneLine) {
  const std::string script_file = fresh_directory() + "/bad_script.keys";
  std::ofstream(script_file) << "ok\n{FOO}\n";
  struct Case {
    std::string arguments;
    const char* names;  // what the message must mention
  };
  const std::vector<Case> cases = {
      {"--frobnicate", "--frobnicate"},
      {"--headless --rows", "--rows"},
      {"--headless --rows 12x", "12x"},
      {"--headless --cols 5", "out of range"},
      {"--headless --keys a --keys-file x", "--keys-file"},
      {"--headless --keys-file /no/such/file.keys", "/no/such/file.keys"},
      {"--headless --keys '{FOO}'", "line 1 column 1: unknown key name {FOO}"},
      {"--headless --keys-file '" + script_file + "'", "line 2 column 1"},
      {"--headless --module /no/such/tutor.mod", "/no/such/tutor.mod"},
      {"--headless --drive 7", "--drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult result = run_tabulane(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    // This must stop the test on empty output: find would then return npos and size() - 1 would
    // wrap to the same value, so the one-line check below would pass.
    ASSERT_FALSE(result.err.empty());
    // The first newline being the last character means exactly one line, properly ended.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_TRUE(result.err.starts_with("tabulane: ")) << result.err;
    EXPECT_NE(result.err.find(c.names), std::string::npos) << result.err;
  }
}

TEST(Command, HeadlessRunPrintsTheScreen) {
  const CommandResult empty = run_tabulane("--headless");
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(lines_of(empty.out).size(), 25u);

  const CommandResult shaped =
      run_tabulane("--headless --rows 26 --cols 81 --attrs --beeps --keys 'Hi{RETURN}'");
  EXPECT_EQ(shaped.status, 0) << shaped.err;
  const auto lines = lines_of(shaped.out);
  // 26 character rows, 26 attribute rows and the beep line, as in the library run.
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(characters_in(lines[0]), 81u);
  EXPECT_NE(lines[3].find("Hi"), std::string::npos);
  // The count is printed even when it is zero, so the last line is there whenever beeps are asked
  // for.
  EXPECT_EQ(lines.back(), "beeps: 0");

  for (const char* option : {"--help", "-h"}) {
    const CommandResult help = run_tabulane(option);
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_NE(help.out.find("--keys-file FILE"), std::string::npos) << option;
  }
  const CommandResult version = run_tabulane("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("tabulane ")) << version.out;
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
}

}  // namespace
}  // namespace tabulane
