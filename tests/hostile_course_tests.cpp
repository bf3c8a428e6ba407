// The bundled course damaged in every way tests/support/hostile_course.h knows, each copy
// played on a real Tabulane with the linked module: the user is told what is wrong, can
// always leave the tutorial with the keys the screens offer, and no file in the lessons
// folder or the worksheet folder changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/virtual_dos.h"
#include "host/module.h"
#include "host/module_state.h"
#include "support/hostile_course.h"
#include "support/leaving_keyboard.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "tabulane/host.h"
#include "text/keys.h"
#include "window/messages.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::LeavingKeyboard;
using testing_support::read_bytes;
using testing_support::TempDir;
using namespace testing_support::hostile;

// Keys enough to play a damaged lesson to its end and leave through every menu.
constexpr size_t kKeyBudget = 400;

// What a folder holds, for comparing before and after: each entry with its bytes, a
// symlink's target or its kind.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.lexically_relative(folder).string();
    if (it->is_symlink()) {
      entries[name] = "symlink to " + fs::read_symlink(path).string();
    } else if (it->is_directory()) {
      entries[name] = "directory";
    } else if (it->is_regular_file()) {
      const Bytes bytes = read_bytes(path);
      entries[name] = std::string(bytes.begin(), bytes.end());
    } else {
      entries[name] = "special file";
    }
  }
  return entries;
}

const std::string kUserWorksheet = "TABULANE WORKSHEET 1\nA1 'Mine\nB1 42\n";

struct Played {
  std::vector<std::string> screens;  // every distinct screen, code page 437 bytes
  bool left = false;
  size_t keys = 0;
  bool worksheet_empty = false;
  bool shown(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::string last_screen() const { return screens.empty() ? "" : screens.back(); }
};

// Starts the tutorial on the damaged copy in `lessons`, with `data` the worksheet folder,
// and plays the case's keys, then the leaving keys.
Played play(const Case& c, const fs::path& lessons, const fs::path& data) {
  tutor::reload_module();
  std::vector<uint16_t> keys(c.keys.begin(), c.keys.end());
  for (uint16_t& k : keys) k &= 0xFF;
  LeavingKeyboard keyboard(keys, c.leave_key, kKeyBudget);
  dos::VirtualDos dos(data.string(), 2);
  tabulane::HostOptions options;
  options.system_dir = lessons.string();
  tabulane::Host host(options, keyboard, dos);
  host.bind_module(MODULE_DESCRIPTOR);
  keyboard.watch([&host] { return host.tutorial_running(); });
  Played played;
  host.set_video_sync_listener([&] {
    std::string screen;
    for (int r = 0; r < host.rows(); ++r) screen += testing_support::screen_chars(host, r) + '\n';
    if (played.screens.empty() || played.screens.back() != screen)
      played.screens.push_back(std::move(screen));
  });
  bool input_left = true;
  try {
    host.press(tabulane::keys::kTutorial);
  } catch (const tabulane::EndOfInput&) {
    input_left = false;
  }
  if (input_left) host.run();
  played.left = keyboard.left() && !host.tutorial_running();
  played.keys = keyboard.keys_taken();
  played.worksheet_empty = host.worksheet().cell_count() == 0;
  return played;
}

std::string message_for(const Case& c) {
  const bool main_menu = c.id == "00";
  switch (c.outcome) {
    case Outcome::read_error:
      return main_menu ? "Error reading lesson menu on drive c."
                       : "Error reading lesson " + c.id + " on drive c.";
    case Outcome::not_found:
      // At the start the lesson disk is asked for; a menu missing later is not named.
      if (main_menu) return tutor::msg::kRemoveDisk.text;
      if (c.id[1] == '0') return "Can't find lessons menu on drive c.";
      return "Can't find lesson " + c.id + " on drive c.";
    default:
      return "";
  }
}

TEST(HostileCourse, EveryDamageIsToldAndTheUserCanLeaveWithNothingWritten) {
  const std::vector<Case> all = cases(TUTOR_COURSE_DIR);
  ASSERT_FALSE(all.empty());
  std::printf("hostile course: %zu damaged copies\n", all.size());
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path lessons = root.path / "lessons", data = root.path / "data";
    fs::create_directories(lessons);
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(TUTOR_COURSE_DIR))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), lessons / entry.path().filename());
    write_bytes(data / "MINE.WKS", Bytes(kUserWorksheet.begin(), kUserWorksheet.end()));
    c.damage(lessons);
    const auto lessons_before = snapshot(lessons);
    const auto data_before = snapshot(data);

    const Played run = play(c, lessons, data);

    EXPECT_TRUE(run.left) << "still in the tutorial after " << run.keys << " keys\n"
                          << run.last_screen();
    EXPECT_LT(run.keys, kKeyBudget);
    EXPECT_EQ(snapshot(lessons), lessons_before) << "the lessons folder changed";
    EXPECT_EQ(snapshot(data), data_before) << "the worksheet folder changed";
    const std::string message = message_for(c);
    if (!message.empty()) {
      EXPECT_TRUE(run.shown(message)) << message << "\n" << run.last_screen();
    }
    if (c.outcome == Outcome::plays) {
      EXPECT_FALSE(run.shown("Error reading")) << run.last_screen();
      EXPECT_FALSE(run.shown("Can't find")) << run.last_screen();
    }
    if (c.outcome != Outcome::plays && c.id != "B2") {
      EXPECT_TRUE(run.worksheet_empty) << "no lesson played, so nothing was typed";
    }
    if (!c.shows.empty()) {
      EXPECT_TRUE(run.shown(c.shows)) << c.shows;
    }
  }
}

// The generator's own arithmetic: the cases above rely on it to sit exactly at the limits.
TEST(HostileCourse, GeneratorSizesSitAtTheLimits) {
  // 77 text cells a line on 80 columns, each full line closed by three frame cells.
  EXPECT_EQ(expanded_size(1, 80), 5u);
  EXPECT_EQ(expanded_size(77, 80), 84u);
  const size_t n = characters_expanding_to(tutor::kTextPagesBytes, 80);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(expanded_size(n + 1, 80), size_t{tutor::kTextPagesBytes} + 1);

  const Bytes file = read_bytes(fs::path(TUTOR_COURSE_DIR) / "TUTOR_B2.LSN");
  const auto records = parse_records(file, false);
  ASSERT_GT(records.size(), 1u);
  EXPECT_LE(records.back().rows, 0) << "the last record is the marked one";
  EXPECT_EQ(records.back().end, file.size()) << "every byte belongs to a record";
  EXPECT_NE(records.front().segments, 1) << "the first step has lists to damage";
}

}  // namespace
