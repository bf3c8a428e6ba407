// The front ends: key scripts, the scripted keyboard, the command line, headless runs and
// the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/command_line.h"
#include "tabulane/frontend/headless.h"
#include "tabulane/frontend/held_signals.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/frontend/terminal.h"
#include "tests/support/file_contents.h"
#include "tests/support/pause_course.h"
#include "tests/support/temp_dir.h"
#include "text/cp437.h"
#include "text/keys.h"
#include "text/wrap.h"

namespace tabulane {
namespace {

namespace k = keys;

// Script keys, none typed ahead.
std::vector<ScriptKey> typed(std::initializer_list<uint16_t> words) {
  std::vector<ScriptKey> out;
  for (uint16_t word : words) out.push_back({word, false});
  return out;
}

struct ValidScript {
  const char* name;
  std::string script;
  std::vector<ScriptKey> keys;
};

TEST(KeyScript, ParsesValidScripts) {
  const std::vector<ValidScript> cases = {
      {"empty", "", {}},
      {"characters", "a1 /", typed({'a', '1', ' ', '/'})},
      {"newlines ignored", "a\nb\r\nc\r", typed({'a', 'b', 'c'})},
      {"literal tab", "\t", typed({k::kTab})},
      {"names any case", "{ESC}{esc}{Return}{ENTER}{space}{TAB}{bs}",
       typed({k::kEscape, k::kEscape, k::kReturn, k::kReturn, k::kSpace, k::kTab, k::kBackspace})},
      {"movement keys", "{UP}{DOWN}{LEFT}{RIGHT}{HOME}{END}{PGUP}{PGDN}{INS}{DEL}",
       typed({k::kUp, k::kDown, k::kLeft, k::kRight, k::kHome, k::kEnd, k::kPageUp, k::kPageDown,
              k::kInsert, k::kDelete})},
      {"function keys", "{F1}{f2}{F9}{F10}{HELP}{ZOOM}{TUTORIAL}{SERVICES}",
       typed({0x190, 0x191, 0x198, 0x199, 0x190, 0x19A, 0x199, '/'})},
      {"control keys", "{CTRL-A}{ctrl-m}{Ctrl-Z}", typed({0x01, 0x0D, 0x1A})},
      {"hex words", "{0x105}{0X1a}{0xFFFF}{0x0}{0x00d}", typed({0x105, 0x1A, 0xFFFF, 0, 0x0D})},
      {"literal braces", "{{}a}", typed({'{', '}', 'a', '}'})},
      {"code page 437", "\xC3\xA9\xC2\xBD\xE2\x94\x80\xC2\xA0", typed({0x82, 0xAB, 0xC4, 0xFF})},
      {"control glyph", "\xE2\x98\xBA", typed({0x01})},
      {"typed ahead",
       "{AHEAD}x y{ahead}{ESC}",
       {{'x', true}, {' ', false}, {'y', false}, {k::kEscape, true}}},
      {"ahead across a newline", "{AHEAD}\nz", {{'z', true}}},
      {"ahead repeated", "{AHEAD}{AHEAD}z", {{'z', true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_key_script(c.script), c.keys);
  }
}

TEST(KeyScript, EveryNameInTheTableParsesToItsKey) {
  for (const KeyName& entry : key_names()) {
    std::string lower = entry.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(entry.name), lower}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(parse_key_script("{" + name + "}"), typed({entry.key}));
    }
  }
}

TEST(KeyScript, TheUsersReferenceListsEveryName) {
  std::ifstream file(std::string(TUTOR_TEST_DATA) + "/../../docs/cli.md");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  for (const KeyName& entry : key_names()) {
    const std::string name = entry.name;
    // The control keys are written as one range, CTRL-A ... CTRL-Z.
    if (name.starts_with("CTRL-") && name != "CTRL-A" && name != "CTRL-Z") continue;
    EXPECT_NE(text.str().find("`" + name + "`"), std::string::npos) << name;
  }
}

struct BadScript {
  std::string script;
  int line;
  int column;
  const char* problem;
};

TEST(KeyScript, ReportsWhereAScriptIsMalformed) {
  const std::vector<BadScript> cases = {
      {"{", 1, 1, "'{' without a closing '}'"},
      {"ab{ESC", 1, 3, "'{' without a closing '}'"},
      {"a\n{ES\nC}", 2, 1, "'{' without a closing '}'"},
      {"{}", 1, 1, "empty key name {}"},
      {"x\n  {FOO}", 2, 3, "unknown key name {FOO}"},
      {"{ ESC}", 1, 1, "unknown key name { ESC}"},
      {"{F11}", 1, 1, "unknown key name {F11}"},
      {"{0x}", 1, 1, "bad hex key word {0x}"},
      {"{0x12345}", 1, 1, "bad hex key word {0x12345}"},
      {"{0xG1}", 1, 1, "bad hex key word {0xG1}"},
      {"{AHEAD}", 1, 1, "{AHEAD} with no key after it"},
      {"ab\n{AHEAD}\n\n", 2, 1, "{AHEAD} with no key after it"},
      {"\xC3\xA9\xE2\x94\x80{BAD}", 1, 3, "unknown key name {BAD}"},
      {"{{{ESC}x{Q}", 1, 9, "unknown key name {Q}"},
      {"\r\n{X}", 2, 1, "unknown key name {X}"},
      {"\xE2\x82\xAC", 1, 1, "character U+20AC is not in code page 437"},
      {"\xCE\xB2", 1, 1, "character U+03B2 is not in code page 437"},  // β is not ß here
      {"a\xFF", 1, 2, "invalid UTF-8"},
      {"\xC3", 1, 1, "invalid UTF-8"},
      {"\xC0\xAF", 1, 1, "invalid UTF-8"},      // overlong '/'
      {"\xED\xA0\x80", 1, 1, "invalid UTF-8"},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parse_key_script(c.script);
      ADD_FAILURE() << "parsed";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      EXPECT_EQ(error.what(), "key script, line " + std::to_string(c.line) + " column " +
                                  std::to_string(c.column) + ": " + c.problem);
    }
  }
}

// --- the scripted keyboard ---

constexpr uint16_t kNone = tutor_abi::kNoKey;

ScriptedKeyboard keyboard_for(const char* script) {
  return ScriptedKeyboard(parse_key_script(script));
}

TEST(ScriptedKeyboard, ReadTakesKeysInOrderWithTheKeyAsAuxWord) {
  auto keyboard = keyboard_for("a{F10}");
  auto first = keyboard.read();
  EXPECT_EQ(first.key, 'a');
  EXPECT_EQ(first.aux, 'a');
  EXPECT_EQ(keyboard.read().key, k::kTutorial);
  EXPECT_EQ(keyboard.keys_taken(), 2u);
  EXPECT_THROW(keyboard.read(), EndOfInput);
  EXPECT_EQ(keyboard.polls(), 0u);
}

TEST(ScriptedKeyboard, PollSeesAKeyOnlyAfterAnEmptyPoll) {
  auto keyboard = keyboard_for("ab");
  EXPECT_EQ(keyboard.poll().key, kNone);
  auto waiting = keyboard.poll();
  EXPECT_EQ(waiting.key, 'a');
  EXPECT_EQ(waiting.aux, 'a');
  EXPECT_EQ(keyboard.poll().key, 'a') << "a poll does not take the key";
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, kNone) << "the next key is not typed yet";
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.polls(), 5u);
  EXPECT_EQ(keyboard.keys_taken(), 2u);
}

TEST(ScriptedKeyboard, TypedAheadKeysAreSeenAtOnce) {
  auto keyboard = keyboard_for("{AHEAD}a{AHEAD}bc");
  EXPECT_EQ(keyboard.poll().key, 'a');
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.poll().key, kNone);
  EXPECT_EQ(keyboard.poll().key, 'c');
}

// A prompt that throws away what was typed ahead: take keys while a poll sees one.
std::vector<uint16_t> drain(Keyboard& keyboard) {
  std::vector<uint16_t> dropped;
  while (keyboard.poll().key != kNone) dropped.push_back(keyboard.read().key);
  return dropped;
}

TEST(ScriptedKeyboard, DrainingThrowsAwayOnlyTypedAheadKeys) {
  struct Case {
    const char* script;
    std::vector<uint16_t> dropped;
    uint16_t next_read;
  };
  const std::vector<Case> cases = {
      {"x", {}, 'x'},
      {"{AHEAD}xy", {'x'}, 'y'},
      {"{AHEAD}x{AHEAD}{ESC}y", {'x', k::kEscape}, 'y'},
      {"x{AHEAD}y", {}, 'x'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto keyboard = keyboard_for(c.script);
    EXPECT_EQ(drain(keyboard), c.dropped);
    EXPECT_EQ(keyboard.read().key, c.next_read);
  }
}

// Keys added after the script ran out (a test typing in turns) go on as if the script had
// held them: the end is forgotten, and a poll still sees a key only once it is typed.
TEST(ScriptedKeyboard, AppendedKeysGoOnAfterTheEnd) {
  auto keyboard = keyboard_for("a");
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, kNone);
  EXPECT_THROW(keyboard.poll(), EndOfInput);
  keyboard.append(parse_key_script("b{AHEAD}c"));
  EXPECT_EQ(keyboard.keys_left(), 2u);
  EXPECT_EQ(keyboard.poll().key, kNone) << "b is not typed yet";
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.poll().key, 'c') << "typed ahead";
  EXPECT_EQ(keyboard.read().key, 'c');
  EXPECT_THROW(keyboard.read(), EndOfInput);
  // Appended while keys are left: they wait behind them.
  auto typing = keyboard_for("x");
  typing.append(parse_key_script("y"));
  EXPECT_EQ(typing.read().key, 'x');
  EXPECT_EQ(typing.read().key, 'y');
}

TEST(ScriptedKeyboard, UsedUpScriptEndsOnReadAndOnTheSecondEmptyPollInARow) {
  {
    ScriptedKeyboard keyboard({});
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.poll(), EndOfInput);
    EXPECT_THROW(keyboard.poll(), EndOfInput) << "stays ended";
  }
  {
    auto keyboard = keyboard_for("a");
    EXPECT_EQ(keyboard.poll().key, kNone);  // types 'a'
    EXPECT_EQ(keyboard.poll().key, 'a');
    EXPECT_EQ(keyboard.read().key, 'a');
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.poll(), EndOfInput);
  }
  {
    auto keyboard = keyboard_for("a");
    EXPECT_EQ(keyboard.read().key, 'a');
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.read(), EndOfInput);
  }
}

// --- the command line ---

TEST(CommandLine, ReadsOptionsIntoTheirFields) {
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
  EXPECT_EQ(line.drive, 'B');
  EXPECT_EQ(line.cell_room, 0u);
  EXPECT_TRUE(line.attrs);
  EXPECT_TRUE(line.beeps);

  const CommandLine defaults = parse_command_line({});
  EXPECT_FALSE(defaults.headless);
  EXPECT_FALSE(defaults.rows);
  EXPECT_TRUE(defaults.graphics_driver);
  EXPECT_TRUE(defaults.comm_driver);
  EXPECT_EQ(defaults.drive, 'C');

  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--keys", "a", "--help"}).help) << "help wins over checks";
}

TEST(CommandLine, RefusesBadArgumentsNamingTheProblem) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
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
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// --- headless runs ---

// The output's lines, without their '\n'; fails the test if the output does not end in one.
std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = output.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no newline";
      lines.push_back(output.substr(start));
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

size_t characters_in(const std::string& utf8) {
  size_t count = 0;
  for (size_t at = 0; at < utf8.size(); ++count) {
    const auto decoded = decode_utf8(utf8, at);
    if (!decoded) {
      ADD_FAILURE() << "invalid UTF-8 in " << utf8;
      return count;
    }
    at += decoded->length;
  }
  return count;
}

// A new empty directory, so no file left by anyone else is found there; it lasts until
// the test program ends.
std::string fresh_directory() {
  static std::deque<testing_support::TempDir> folders;
  return folders.emplace_back().path.string();
}

// A run without a module, its files in a directory of its own.
HeadlessOptions plain_run(std::string keys) {
  HeadlessOptions options;
  options.keys = std::move(keys);
  options.data_dir = fresh_directory();
  options.host.system_dir = options.data_dir;
  return options;
}

TEST(Headless, PrintsTheScreenAsRowsOfTheScreenWidth) {
  struct Case {
    int16_t rows, cols;
  };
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
  EXPECT_EQ(result.keys_taken, 5u);
  EXPECT_EQ(result.keys_left, 3u);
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
  ASSERT_EQ(lines.size(), 2u * 26 + 1);
  bool any_reverse = false;
  for (size_t row = 26; row < 52; ++row) {
    ASSERT_EQ(lines[row].size(), 81u);
    EXPECT_EQ(lines[row].find_first_not_of("R."), std::string::npos) << lines[row];
    any_reverse |= lines[row].find('R') != std::string::npos;
  }
  EXPECT_TRUE(any_reverse) << "the cell pointer is reverse video";
  EXPECT_EQ(result.beeps, 1);
  EXPECT_EQ(lines.back(), "beeps: 1");
  EXPECT_NE(result.output.find("No tutorial module loaded"), std::string::npos);

  options.attrs = false;
  options.beeps = false;
  EXPECT_EQ(lines_of(run_headless(options).output).size(), 26u) << "no extras unless asked";
}

TEST(Headless, TutorialOptionStartsTheLinkedModuleBeforeTheScript) {
  tutor::reload_module();
  HeadlessOptions options = plain_run("");  // no lessons in its system directory
  options.module_descriptor = &MODULE_DESCRIPTOR;
  options.tutorial = true;
  const HeadlessResult result = run_headless(options);
  EXPECT_TRUE(result.tutorial_running);
  EXPECT_NE(result.output.find("insert disk with Tutorial lessons."), std::string::npos)
      << result.output;
}

TEST(Headless, RefusesWhatCannotRun) {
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
  int status;
  std::string out;
  std::string err;
};

// Runs the built tabulane with `arguments` (already quoted for the shell).
CommandResult run_tabulane(const std::string& arguments) {
  const std::string base = fresh_directory() + "/tabulane";  // tests may run in parallel
  const std::string command = std::string("'") + TUTOR_BIN_DIR + "/tabulane' " + arguments + " >'" +
                              base + ".out' 2>'" + base + ".err' </dev/null";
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
    ASSERT_FALSE(result.err.empty());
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
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(characters_in(lines[0]), 81u);
  EXPECT_NE(lines[3].find("Hi"), std::string::npos);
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

// --- the terminal ---

// --- signals held while a run tidies up (the autorun's scratch folder) ---

// The first signal is noted and the run goes on; afterwards the process ends by it, with the
// status the signal alone gives; a signal ignored at start stays ignored. In a child
// process, which the signal ends.
TEST(HeldSignals, NoteTheFirstSignalThenEndByIt) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGINT == signal_number ? SIGTERM : SIGINT, SIG_IGN);
      {
        tabulane::HeldSignals held;
        std::raise(signal_number);
        if (held.noted() != signal_number) _exit(10);
        struct sigaction now {};
        sigaction(SIGINT == signal_number ? SIGTERM : SIGINT, nullptr, &now);
        if (now.sa_handler != SIG_IGN) _exit(11);
        held.end_by_noted_signal();
      }
      _exit(12);  // not ended by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
  // No signal: the run's own end, and the signals as they were.
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    tabulane::HeldSignals held;
    EXPECT_EQ(held.noted(), 0);
    held.end_by_noted_signal();
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The built tabulane on a pseudo-terminal of the given size.
class TerminalRun {
 public:
  TerminalRun(int rows, int cols, const std::vector<std::string>& arguments,
              const char* term = "xterm") {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      const rlimit no_core{0, 0};  // the crash cases: no core files from the tests
      setrlimit(RLIMIT_CORE, &no_core);
      const std::string program = std::string(TUTOR_BIN_DIR) + "/tabulane";
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads the program's output until it shows `text` or ends; false if it never shows.
  // The deadline only keeps a broken program from hanging the tests.
  // Only output from `from` on counts.
  bool wait_for(const std::string& text, size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Reads until the program has sent nothing for `quiet_ms` (or has ended).
  void settle(int quiet_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd waiting{master_, POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && ::poll(&waiting, 1, quiet_ms) > 0) {
      if (!read_some()) return;
    }
  }
  void signal(int signal_number) { kill(pid_, signal_number); }
  // What a shell does to the terminal while a job it stopped is away: echo and whole lines.
  void set_shell_modes() {
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(terminal, &modes), 0);
    modes.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &modes), 0);
    close(terminal);
  }

  // Reads to the end and returns the exit status (128 + N for a signal it did not catch).
  int finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && read_some()) {
    }
    // The terminal closes just before the process ends.
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "tabulane did not end";
        return -1;
      }
      usleep(1000);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

  // The terminal's modes now, as `stty` shows them.
  termios modes() const {
    termios modes{};
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
      tcgetattr(terminal, &modes);
      close(terminal);
    }
    return modes;
  }

 private:
  // False at the end of the output (the program closed the terminal).
  bool read_some() {
    pollfd waiting{master_, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// xterm's "leave the alternate screen": curses has put the terminal back.
constexpr const char* kTerminalRestored = "\x1b[?1049l";

TEST(Terminal, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    int rows, cols;
    const char* shown_first;
    std::string keys;
    int signal_number;
    int status;
  };
  const std::vector<Case> cases = {
      {"quit from the menu", 25, 80, "READY", "Hello\r/QY", 0, 0},
      {"control-c", 25, 80, "READY", "\x03", 0, 128 + SIGINT},
      {"SIGTERM", 25, 80, "READY", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", 25, 80, "READY", "", SIGHUP, 128 + SIGHUP},
      {"too small, then control-c", 20, 70, "Tabulane needs 80 x 24", "\x03", 0, 128 + SIGINT},
      // Crash signals: the terminal is put back, then the signal ends the process as usual.
      {"SIGSEGV", 25, 80, "READY", "", SIGSEGV, 128 + SIGSEGV},
      {"SIGBUS", 25, 80, "READY", "", SIGBUS, 128 + SIGBUS},
      {"SIGABRT", 25, 80, "READY", "", SIGABRT, 128 + SIGABRT},
      {"SIGFPE", 25, 80, "READY", "", SIGFPE, 128 + SIGFPE},
      {"SIGILL", 25, 80, "READY", "", SIGILL, 128 + SIGILL},
      // So do the other signals whose default ends the process.
      {"SIGQUIT", 25, 80, "READY", "", SIGQUIT, 128 + SIGQUIT},
      {"SIGUSR1", 25, 80, "READY", "", SIGUSR1, 128 + SIGUSR1},
      {"SIGALRM", 25, 80, "READY", "", SIGALRM, 128 + SIGALRM},
  };
  const std::string directory = fresh_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.rows, c.cols, {"--lessons", directory});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(c.shown_first)) << run.output();
    if (!c.keys.empty()) run.type(c.keys);
    if (c.signal_number) run.signal(c.signal_number);
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
  }
}

// Every signal whose default action ends the process, sent while the terminal is taken,
// leaves the terminal as it was before the run (whole lines and echo, as a shell wants
// it) and the alternate screen left, then ends the process with that signal. The list is
// the system's, not the program's: a signal added to neither is found here.
TEST(Terminal, EverySignalThatEndsTheRunLeavesTheTerminalAsItWas) {
  std::vector<int> signals = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGSTKFLT,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                              SIGSYS,  SIGHUP,  SIGINT,    SIGTERM};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  const std::string directory = fresh_directory();
  for (const int signal_number : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(signal_number) + " (" +
                 strsignal(signal_number) + ")");
    TerminalRun run(25, 80, {"--lessons", directory, "--data", fresh_directory()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("READY")) << run.output();
    EXPECT_FALSE(run.modes().c_lflag & ICANON) << "the terminal is taken";
    run.signal(signal_number);
    EXPECT_EQ(run.finish(), 128 + signal_number);
    // A new terminal's modes, which the run found: whole lines, echo, signal keys, and a
    // carriage return read as a newline.
    const termios after = run.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
    EXPECT_TRUE(after.c_iflag & ICRNL);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
  }
}

// Stopped by SIGSTOP, which no handler sees, while the shell set the terminal back to echo
// and whole lines; continued, Tabulane takes the terminal again: keys arrive one by one,
// and the whole screen is sent again.
TEST(Terminal, TakesTheTerminalBackWhenContinuedAfterAStop) {
  TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", fresh_directory()});
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("abc");
  ASSERT_TRUE(run.wait_for("LABEL")) << run.output();
  run.signal(SIGSTOP);
  run.set_shell_modes();
  const size_t stopped_at = run.output().size();
  run.signal(SIGCONT);
  EXPECT_TRUE(run.wait_for("A1:", stopped_at)) << "the screen sent again";
  run.type("d\t");  // [TAB] stores the label; in whole lines both would wait for a newline
  EXPECT_TRUE(run.wait_for("abcd", stopped_at)) << run.output().substr(stopped_at);
  run.type("/QYY");
  EXPECT_EQ(run.finish(), 0);
}

// A signal or a [CONTROL]-c in the middle of a tutorial pause, which reads no key, ends the
// run there, not once the pause is over (it lasts longer than finish() waits).
TEST(Terminal, ASignalDuringATutorialPauseEndsTheRunAtOnce) {
  const struct {
    const char* name;
    int signal_number;
    const char* keys;
    int status;
  } cases[] = {
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"SIGINT", SIGINT, "", 128 + SIGINT},
      {"control-c", 0, "\x03", 128 + SIGINT},
  };
  const std::string lessons = fresh_directory();
  ASSERT_TRUE(testing_support::write_pause_course(lessons));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(25, 80, {"--lessons", lessons, "--data", fresh_directory(), "--tutorial"});
    ASSERT_TRUE(run.wait_for("THE TEST COURSE")) << run.output();
    run.type("A");
    ASSERT_TRUE(run.wait_for("The cell pointer")) << run.output();
    run.type("1");
    ASSERT_TRUE(run.wait_for("Nothing happens for a while.")) << run.output();
    if (c.signal_number) run.signal(c.signal_number);
    if (*c.keys) run.type(c.keys);
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
    EXPECT_EQ(run.output().find("The pause is over."), std::string::npos);
  }
}

// However narrow the terminal, the message says what size is needed (24 rows: the
// smallest the tutorial fits, and the screen a terminal this low starts with): its words are
// wrapped to the width rather than cut off at the edge.
TEST(Terminal, ATooSmallTerminalIsToldTheSizeNeededWhateverItsWidth) {
  TerminalRun run(10, 40, {"--lessons", fresh_directory()});
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.wait_for("80 x 24.")) << run.output();
  EXPECT_TRUE(run.wait_for("press Ctrl-C to")) << run.output();
  run.type("\x03");
  EXPECT_EQ(run.finish(), 128 + SIGINT);
}

TEST(Terminal, WrapsWordsToTheWidth) {
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"The terminal is 40 x 10; Tabulane needs 80 x 25.",
       40,
       {"The terminal is 40 x 10; Tabulane needs", "80 x 25."}},
      {"fits on one line", 80, {"fits on one line"}},
      {"a word-longer-than-the-line here", 8, {"a", "word-lon", "ger-than", "-the-lin", "e here"}},
      {"  spaces   between ", 20, {"spaces between"}},
      {"", 10, {}},
      {"ab", 0, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped_words(c.text, c.width), c.lines);
  }
}

// A run ended by SIGTERM or SIGHUP keeps its unsaved work in the recovery copy (written
// after the handler, however recently the last copy was), and the next start offers it.
TEST(Terminal, ASignalKeepsUnsavedWorkForTheNextStart) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string data = fresh_directory();
    const std::filesystem::path copy = std::filesystem::path(data) / ".NONAME.recover";
    {
      TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", data});
      ASSERT_TRUE(run.wait_for("READY")) << run.output();
      run.type("kept\r");  // the first change is copied at once
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!std::filesystem::exists(copy) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
      ASSERT_TRUE(std::filesystem::exists(copy));
      // The next one, within the minute, only by the signal; the pointer moving to B1
      // shows it was stored.
      run.type("more\r\x1b[C");
      ASSERT_TRUE(run.wait_for("B1:")) << run.output();
      run.signal(signal_number);
      EXPECT_EQ(run.finish(), 128 + signal_number);
    }
    EXPECT_NE(testing_support::read_file(copy).find("A1 'more"), std::string::npos)
        << testing_support::read_file(copy);

    TerminalRun again(25, 80, {"--lessons", fresh_directory(), "--data", data});
    ASSERT_TRUE(again.wait_for("Retrieve it?")) << again.output();
    again.type("Y");
    ASSERT_TRUE(again.wait_for("more")) << again.output();
    again.type("/QY");  // a clean quit: the copy goes
    EXPECT_EQ(again.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

// In a worksheet folder where no copy can be written (even root may not write in /sys),
// the status line says so as soon as the first copy fails, and a run then ended by a
// signal says on standard error, once the terminal is back, that the changes are lost.
TEST(Terminal, UnsavedWorkThatNoCopyHoldsIsTold) {
  TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", "/sys"});
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("lost\r");
  EXPECT_TRUE(run.wait_for("No recovery copy: Read-only folder")) << run.output();
  const size_t before_signal = run.output().size();
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), 128 + SIGTERM);
  const std::string after = run.output().substr(before_signal);
  const size_t restored = after.rfind(kTerminalRestored);
  const size_t told = after.find(
      "tabulane: unsaved changes are lost: no recovery copy could be written in /sys "
      "(Read-only folder)");
  ASSERT_NE(told, std::string::npos) << after;
  EXPECT_LT(restored, told) << "told once the terminal is back";
}

// An interactive session recorded both ways at once: as a recording to share and as a
// lesson skeleton. F7 marks a stop and reaches no command; the Quit that ends the session
// is in the recording but not in the lesson.
TEST(Terminal, RecordsTheSessionAndALessonSkeleton) {
  const std::string directory = fresh_directory();
  const std::string cast = directory + "/session.cast";
  const std::string lesson = directory + "/TUTOR_B1.lesson";
  TerminalRun run(
      25, 80,
      {"--lessons", directory, "--data", directory, "--record", cast, "--record-lesson", lesson});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("Sales\x1b[C42\r\x1b[18~/QY");  // [RIGHT] and F7 as xterm sends them
  EXPECT_EQ(run.finish(), 0) << run.output();

  const std::string recorded = testing_support::read_file(cast);
  EXPECT_EQ(recorded.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, ", 0), 0u);
  EXPECT_NE(recorded.find("Sales"), std::string::npos);
  EXPECT_NE(recorded.find("Quit"), std::string::npos) << "the recording shows the whole session";
  const std::string source = testing_support::read_file(lesson);
  EXPECT_NE(source.find("step Enter Sales in A1, enter 42 in B1\n"), std::string::npos) << source;
  EXPECT_NE(source.find("  keys Sales{RIGHT}42{RETURN}\n"), std::string::npos) << source;
  EXPECT_EQ(source.find("/Q"), std::string::npos) << source;
  EXPECT_EQ(source.find("{F7}"), std::string::npos) << source;
}

// The terminal is refreshed at most once between two waits: when the program is about to
// wait, never while the tutorial types its keys, and not before its first screen (with
// --tutorial, the worksheet as it starts is never sent). Seen from outside the program by
// a library preloaded into it that logs each refresh that sends something ('R'), each write
// that reaches the terminal ('O') and each wait ('W'). Each refresh leaves in one write,
// with whatever curses sent since the last (the alternate screen and keypad mode before the
// first screen): curses on its own writes at every cursor jump.
TEST(Terminal, RefreshesAndWritesAtMostOnceBetweenTwoWaits) {
  const std::string directory = fresh_directory();
  const std::string log = directory + "/refresh.log";
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string kept_asan_options = asan_options ? asan_options : "";
  setenv("LD_PRELOAD", TUTOR_BIN_DIR "/librefresh_log.so", 1);
  setenv("REFRESH_LOG", log.c_str(), 1);
  // In a sanitized build the preloaded library comes before the sanitizer's runtime.
  setenv("ASAN_OPTIONS", (kept_asan_options + ":verify_asan_link_order=0").c_str(), 1);
  {
    TerminalRun run(25, 80,
                    {"--lessons", TUTOR_BIN_DIR "/lessons", "--data", directory, "--tutorial"});
    unsetenv("LD_PRELOAD");
    unsetenv("REFRESH_LOG");
    if (asan_options) {
      setenv("ASAN_OPTIONS", kept_asan_options.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    ASSERT_TRUE(run.wait_for("Press the letter of your choice")) << run.output();
    // Each key once the program waits again: lesson A1 from the menus, then its pages.
    for (const char* key : {"A", "1", " ", " ", " ", " ", " ", " "}) {
      run.settle(300);
      run.type(key);
    }
    run.settle(300);
    run.signal(SIGTERM);
    run.finish();
  }
  const std::string events = testing_support::read_file(log);
  // A screen a key at least, unless a loaded machine let keys arrive before their wait.
  ASSERT_GE(std::count(events.begin(), events.end(), 'R'), 3) << events;
  std::istringstream between_waits(events);
  std::string between;
  while (std::getline(between_waits, between, 'W')) {
    EXPECT_LE(std::count(between.begin(), between.end(), 'R'), 1)
        << "refreshes between two waits in " << events;
    EXPECT_LE(std::count(between.begin(), between.end(), 'O'), 1)
        << "writes to the terminal between two waits in " << events;
  }
}

TEST(Terminal, RefusesATerminalItCannotDrawOn) {
  for (const char* term : {"dumb", "no-such-terminal-type", ""}) {
    SCOPED_TRACE(term);
    TerminalRun run(25, 80, {"--lessons", fresh_directory()}, term);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(), 2);
    const std::string& said = run.output();
    EXPECT_TRUE(said.starts_with("tabulane: ")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line (then CR LF): " << said;
    EXPECT_NE(said.find("--headless"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace tabulane
