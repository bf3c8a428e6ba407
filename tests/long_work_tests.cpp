// Long work on the worksheet (a load, a recalculation, a sort) keeps the user informed and in
// control: a progress line on the panel once it has taken half a second since the last key,
// and the keyboard asked now and then whether to stop it, which leaves the sheet sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/tabulane_fixture.h"

namespace {

using testing_support::Tabulane;
using testing_support::write_file;

// A worksheet of 3,000 numbers and as many formulas, each reading A1 and its own row: a
// load, or a change of A1, that calls back a few dozen times.
std::string big_worksheet() {
  std::string text = "TABULANE WORKSHEET 1\n";
  for (int row = 1; row <= 3000; ++row) {
    text += "A" + std::to_string(row) + " " + std::to_string(row) + "\n";
    text += "B" + std::to_string(row) + " +A1+A" + std::to_string(row) + "\n";
  }
  return text;
}

// A host showing progress on a clock that moves 100 ms each time the work asks the keyboard.
struct Watched {
  explicit Watched(bool show_progress) : t(options(show_progress, now)) {
    t.kb.on_work = [this] {
      *now += 100;
      panels.push_back(t.row(1));
      return ++asked == stop_at;
    };
  }
  static tabulane::HostOptions options(bool show, const std::shared_ptr<int64_t>& now) {
    tabulane::HostOptions o;
    o.show_progress = show;
    o.cell_room = 100000;
    o.clock_milliseconds = [now] { return *now; };
    return o;
  }
  // The panel rows seen that show progress of `work`, as their percentages.
  std::vector<int> percentages(const std::string& work) const {
    std::vector<int> seen;
    for (const std::string& row : panels) {
      if (row.rfind(work + "... ", 0) == 0) seen.push_back(std::stoi(row.substr(work.size() + 4)));
    }
    return seen;
  }

  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1'000'000);
  Tabulane t;
  std::vector<std::string> panels;
  int asked = 0;
  int stop_at = -1;  // the asking that says stop; -1: never
};

TEST(LongWork, ShowsItsProgressOnThePanelAfterHalfASecond) {
  Watched w(true);
  write_file(w.t.dir.path / "BIG.WKS", big_worksheet());
  w.t.run("/FRbig\r");
  ASSERT_EQ(w.t.host.worksheet().cell_count(), 6000u);
  ASSERT_GT(w.panels.size(), 10u);
  // Nothing in the first half second: the first five askings come at 0 to 400 ms.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(w.panels[i].find("..."), std::string::npos) << i;
  const std::vector<int> loading = w.percentages("Loading");
  const std::vector<int> computing = w.percentages("Recalculating");
  ASSERT_FALSE(loading.empty());
  ASSERT_FALSE(computing.empty());
  EXPECT_TRUE(std::is_sorted(loading.begin(), loading.end()));
  EXPECT_TRUE(std::is_sorted(computing.begin(), computing.end()));
  EXPECT_LE(computing.back(), 100);
  // The load done, the panel is the worksheet's again.
  EXPECT_EQ(w.t.row(1).find("..."), std::string::npos) << w.t.row(1);

  // An entry whose change reaches every formula is long work too, timed from its key.
  w.panels.clear();
  w.t.run("7\r");
  EXPECT_FALSE(w.percentages("Recalculating").empty());
  EXPECT_EQ(w.t.row(1).find("..."), std::string::npos) << w.t.row(1);
}

TEST(LongWork, ShowsNoProgressUnlessAskedTo) {
  Watched w(false);
  write_file(w.t.dir.path / "BIG.WKS", big_worksheet());
  w.t.run("/FRbig\r");
  EXPECT_EQ(w.t.host.worksheet().cell_count(), 6000u);
  EXPECT_GT(w.asked, 0) << "the keyboard is asked all the same";
  EXPECT_TRUE(w.percentages("Loading").empty());
  EXPECT_TRUE(w.percentages("Recalculating").empty());
}

// Stopped, a load changes nothing (the worksheet on the screen stays) and says so; a
// recalculation keeps what it computed, and the next one computes the rest.
TEST(LongWork, StoppedByTheUserLeavesTheSheetSound) {
  {
    Watched w(true);
    write_file(w.t.dir.path / "BIG.WKS", big_worksheet());
    w.t.run("kept\r");
    w.stop_at = 3;
    w.t.run("/FRYbig\r");  // Yes: the changes not saved may go
    EXPECT_EQ(w.t.host.error_message(), "BIG.WKS: Load cancelled");
    ASSERT_EQ(w.t.host.worksheet().cell_count(), 1u);
    EXPECT_EQ(w.t.host.worksheet().cell(0, 0)->entry, "'kept");
  }
  {
    Watched w(true);
    write_file(w.t.dir.path / "BIG.WKS", big_worksheet());
    w.t.run("/FRbig\r");
    w.stop_at = w.asked + 2;
    w.t.run("7\r");  // A1: every formula depends on it
    EXPECT_TRUE(w.t.host.worksheet().recalculation_stopped());
    w.t.run("8\r");  // the next change computes what the stopped one left
    EXPECT_FALSE(w.t.host.worksheet().recalculation_stopped());
    EXPECT_EQ(w.t.host.worksheet().cell(1, 2999)->result.number, 8 + 3000);
  }
}

// A big sort is long work too: its progress shows, and stopped before its rows move it
// leaves every row where it was.
TEST(LongWork, ASortShowsItsProgressAndStoppedMovesNoRow) {
  Watched w(true);
  write_file(w.t.dir.path / "BIG.WKS", big_worksheet());
  w.t.run("/FRbig\r");
  w.stop_at = w.asked + 1;
  w.t.run("/DSDA1..B3000\rPA1\rDGQ");  // descending by A
  EXPECT_EQ(w.t.host.worksheet().cell(0, 0)->entry, "1");
  EXPECT_EQ(w.t.host.worksheet().cell(1, 2999)->entry, "+A1+A3000");
  w.stop_at = -1;
  w.panels.clear();
  w.t.run("/DSGQ");
  EXPECT_FALSE(w.percentages("Sorting").empty());
  EXPECT_EQ(w.t.host.worksheet().cell(0, 0)->entry, "3000");
  EXPECT_EQ(w.t.host.worksheet().cell(1, 0)->entry, "+A3000+A1");
}

}  // namespace
