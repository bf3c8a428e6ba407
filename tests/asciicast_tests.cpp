// Recordings to share: the asciicast header and events, the ANSI text of a frame (only
// what changed, attributes as colours), JSON strings, the time of a scripted run, and the
// tabulane program writing a recording of a headless run and of an autorun.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/asciicast.h"
#include "tabulane/frontend/headless.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

namespace {

using tabulane::AsciicastRecorder;
using tabulane::ScreenImage;

// A screen of `rows` x `cols` blanks in the normal attribute.
struct Screen {
  Screen(int rows, int cols) : rows(rows), cols(cols), video(static_cast<size_t>(rows * cols) * 2) {
    for (size_t i = 0; i < video.size(); i += 2) video[i] = ' ', video[i + 1] = 0x07;
  }
  void put(int row, int col, const std::string& text, uint8_t attribute = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t cell = (static_cast<size_t>(row * cols + col) + i) * 2;
      video[cell] = static_cast<uint8_t>(text[i]);
      video[cell + 1] = attribute;
    }
  }
  ScreenImage image() const { return {&video, rows, cols, cursor_row, cursor_col, true}; }
  int rows, cols;
  std::vector<uint8_t> video;
  int cursor_row = 0, cursor_col = 0;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Asciicast, HeaderThenOneEventPerChangeWithOnlyTheChangedRows) {
  AsciicastRecorder cast(13, 3, 1700000000);
  Screen screen(3, 13);
  screen.put(0, 0, "A1:");
  cast.frame(0, screen.image());
  cast.frame(0.5, screen.image());     // nothing changed: no event
  screen.put(2, 4, "\xDA\xC4", 0x70);  // ┌─ in reverse video
  screen.cursor_row = 2;
  cast.frame(1.25, screen.image());
  screen.cursor_col = 3;             // only the cursor moves
  cast.frame(0.75, screen.image());  // an earlier time: kept at the last one

  const auto recorded = lines(cast.text());
  ASSERT_EQ(recorded.size(), 5u) << cast.text();
  EXPECT_EQ(cast.events(), 3u);
  EXPECT_EQ(recorded[0],
            "{\"version\": 2, \"width\": 13, \"height\": 3, \"timestamp\": 1700000000, "
            "\"title\": \"Tabulane\", \"env\": {\"TERM\": \"xterm-256color\"}}");
  EXPECT_EQ(recorded[1].rfind(
                "[0.000000, \"o\", \"\\u001b[?7l\\u001b[H\\u001b[2J\\u001b[1;1H\\u001b[0mA1: ", 0),
            0u)
      << recorded[1];
  for (const char* row : {"[1;1H", "[2;1H", "[3;1H"})
    EXPECT_NE(recorded[1].find(row), std::string::npos) << "the first frame draws every row";
  EXPECT_EQ(recorded[2],
            "[1.250000, \"o\", \"\\u001b[3;1H\\u001b[0m    \\u001b[0;7m┌─\\u001b[0m       "
            "\\u001b[0m\\u001b[3;1H\"]");
  EXPECT_EQ(recorded[3], "[1.250000, \"o\", \"\\u001b[3;4H\"]");
  // Last, the terminal a player writes to is left wrapping lines, with its cursor shown.
  EXPECT_EQ(recorded[4], "[1.250000, \"o\", \"\\u001b[0m\\u001b[?7h\\u001b[?25h\"]");
  EXPECT_EQ(AsciicastRecorder(13, 3, 1700000000).text(), recorded[0] + "\n")
      << "nothing recorded: the header alone";
}

TEST(Asciicast, AttributesAndJsonStrings) {
  struct AttributeCase {
    uint8_t attribute;
    const char* sgr;
  };
  const AttributeCase attributes[] = {
      {0x07, "\x1b[0m"},         {0x70, "\x1b[0;7m"},       {0x0F, "\x1b[0;1;37;40m"},
      {0x1E, "\x1b[0;1;33;44m"}, {0x84, "\x1b[0;5;31;40m"},
  };
  for (const auto& c : attributes) EXPECT_EQ(tabulane::ansi_attribute(c.attribute), c.sgr);

  struct JsonCase {
    std::string text;
    const char* json;
  };
  const JsonCase strings[] = {
      {"plain", "\"plain\""},
      {"a \"quote\" \\ back", "\"a \\\"quote\\\" \\\\ back\""},
      {"\x1b[0m\n\t\x7F", "\"\\u001b[0m\\u000a\\u0009\\u007f\""},
      {"│ ½", "\"│ ½\""},
  };
  for (const auto& c : strings) EXPECT_EQ(tabulane::json_string(c.text), c.json) << c.text;
}

TEST(Asciicast, AScriptedRunsTimeIsItsClockAndItsKeys) {
  struct Case {
    dos::TimeOfDay start, now;
    size_t keys;
    double seconds;
  };
  const Case cases[] = {
      {{12, 0, 0, 0}, {12, 0, 0, 0}, 0, 0.0},
      {{12, 0, 0, 0}, {12, 0, 1, 50}, 0, 1.5},
      {{12, 0, 0, 0}, {12, 0, 0, 0}, 7, 0.7},
      {{23, 59, 59, 90}, {0, 0, 0, 10}, 1, 0.3},  // past midnight
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(tabulane::scripted_seconds(c.start, c.now, c.keys), c.seconds, 1e-9);
  }
}

// A headless run reports every screen update and its end, with times that never go back.
TEST(Asciicast, HeadlessRunsReportTheirScreensInOrder) {
  tutor::reload_module();
  tabulane::HeadlessOptions options;
  options.keys = "Sales{RIGHT}42{RETURN}";
  options.module_descriptor = &MODULE_DESCRIPTOR;
  testing_support::TempDir data;
  options.data_dir = data.path.string();
  std::vector<double> times;
  std::string last_screen;
  options.on_sync = [&](const tabulane::Host& host, double seconds) {
    times.push_back(seconds);
    last_screen = host.row_text(3);
  };
  tabulane::run_headless(options);
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(times.front(), 0.0);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i - 1], times[i]);
  EXPECT_NEAR(times.back(), 0.9, 1e-9) << "nine keys, no pause";
  EXPECT_NE(last_screen.find("Sales"), std::string::npos) << last_screen;
}

// The tabulane program writes the recording, whole, where --record says, for headless
// runs and autoruns alike; a folder that is not there is refused before the run.
TEST(AsciicastProgram, RecordsHeadlessRunsAndAutoruns) {
  struct Case {
    const char* name;
    std::string arguments;  // after the program; FILE stands for the recording
    int status;
    bool written;
  };
  const Case cases[] = {
      {"headless", "--headless --tutorial --keys B1 --record FILE", 0, true},
      {"autorun", "--autorun B1 --record=FILE", 0, true},
      {"folder missing", "--headless --record DIR/no/such.cast", 2, false},
      {"a folder as the file", "--headless --record DIR", 2, false},
      {"empty name", "--headless --record=", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::string file = (dir.path / "session.cast").string();
    std::string arguments = c.arguments;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"FILE", file},
                                   std::pair<std::string, std::string>{"DIR", dir.path.string()}}) {
      for (size_t at; (at = arguments.find(from)) != std::string::npos;)
        arguments.replace(at, from.size(), to);
    }
    const std::string command =
        "cd '" + dir.path.string() +
        "' && '" TUTOR_BIN_DIR "/tabulane' --lessons '" TUTOR_BIN_DIR "/lessons' " + arguments;
    EXPECT_EQ(testing_support::command_status(command), c.status);
    std::ifstream in(file);
    EXPECT_EQ(static_cast<bool>(in), c.written);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    const auto recorded = lines(text.str());
    ASSERT_GE(recorded.size(), 3u);
    EXPECT_EQ(
        recorded[0].rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ", 0),
        0u);
    EXPECT_NE(text.str().find("Numbers and labels"), std::string::npos) << "the lesson's page";
    for (size_t i = 1; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].rfind("[", 0), 0u);
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      if (entry.path().filename() != "session.cast") ++leftovers;
    }
    EXPECT_EQ(leftovers, 0u) << "no temporary file left";
  }
}

// A name the write at the end would refuse (a link, a device) is refused before the run
// too, for --record and --record-lesson, so no session is played only to be lost; what the
// link leads to is left alone.
TEST(AsciicastProgram, ANameThatCannotBeWrittenIsRefusedBeforeTheRun) {
  struct Case {
    const char* option;
    const char* make;  // how the name is made, in the test's folder
    const char* message;
  };
  const Case cases[] = {
      {"--record", "ln -s target OUT", "is a link: refused"},
      {"--record", "ln -s nowhere OUT", "is a link: refused"},
      {"--record", "mkfifo OUT", "is not a file"},
      {"--record-lesson", "ln -s target OUT", "is a link: refused"},
      {"--record-lesson", "mkfifo OUT", "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + ", " + c.make);
    testing_support::TempDir dir;
    const std::string command = "cd '" + dir.path.string() + "' && echo kept > target && " +
                                c.make + " && '" TUTOR_BIN_DIR "/tabulane' --headless --keys x " +
                                c.option + " OUT </dev/null >/dev/null";
    const testing_support::CommandRun run = testing_support::run_command(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, std::string("tabulane: ") + c.option + ": OUT " + c.message + "\n");
    std::ifstream target(dir.path / "target");
    std::stringstream text;
    text << target.rdbuf();
    EXPECT_EQ(text.str(), "kept\n");
  }
}

}  // namespace
