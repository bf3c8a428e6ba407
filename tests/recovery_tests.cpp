// Recovery copies: kept while there are unsaved changes, at most once a minute, removed by
// a save or a clean quit, and offered at the next start.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "storage/safe_file.h"
#include "tabulane/recovery.h"
#include "tests/support/file_contents.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using testing_support::read_file;
namespace fs = std::filesystem;
using tabulane::Mode;
using testing_support::Tabulane;

constexpr const char* kCopy = ".HOUSE.WKS.recover";
constexpr const char* kUnnamedCopy = ".NONAME.recover";

// A host keeping recovery copies, on a clock the test moves.
struct Recovering {
  explicit Recovering(bool recovery = true) : t(options(recovery, now)) {}
  static tabulane::HostOptions options(bool recovery, const std::shared_ptr<int64_t>& now) {
    tabulane::HostOptions o;
    o.recovery_copies = recovery;
    o.clock_seconds = [now] { return *now; };
    return o;
  }
  fs::path file(const char* name) const { return t.dir.path / name; }

  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1'000'000);
  Tabulane t;
};

TEST(RecoveryCopy, KeptAtMostOnceAMinuteWhileChangesAreUnsaved) {
  Recovering r;
  r.t.run("first\r");
  const std::string first = read_file(r.file(kUnnamedCopy));
  EXPECT_NE(first.find("'first"), std::string::npos);

  *r.now += 59;
  r.t.kb.type(tabulane::keys::kDown);
  r.t.run("second\r");
  EXPECT_EQ(read_file(r.file(kUnnamedCopy)), first) << "not again within the minute";

  *r.now += 1;
  r.t.kb.type(tabulane::keys::kRight);
  r.t.run();
  EXPECT_NE(read_file(r.file(kUnnamedCopy)).find("'second"), std::string::npos);

  r.t.run("/FShouse\r");  // a save takes the copy away
  EXPECT_FALSE(fs::exists(r.file(kUnnamedCopy)));
  r.t.run("third\r");  // the next change after a save is kept at once, under the name
  EXPECT_NE(read_file(r.file(kCopy)).find("'third"), std::string::npos);
  r.t.run("/QY");  // a clean quit takes it away
  EXPECT_FALSE(fs::exists(r.file(kCopy)));
  EXPECT_TRUE(fs::exists(r.file("HOUSE.WKS")));
}

// At the end of a run ended by a signal the copy is written whatever the minute says.
TEST(RecoveryCopy, WrittenAtOnceWhenTheRunIsEnding) {
  Recovering r;
  r.t.run("first\r");
  r.t.run("second\r");
  EXPECT_EQ(read_file(r.file(kUnnamedCopy)).find("'second"), std::string::npos);
  r.t.host.write_recovery_copy();
  EXPECT_NE(read_file(r.file(kUnnamedCopy)).find("'second"), std::string::npos);
}

// A copy that cannot be written (a full or read-only folder) is told on the status line at
// once, tried again a minute later, and told at the end of the run while the changes are in
// no copy; once a copy is written, or the work is saved, the status line says so no more.
TEST(RecoveryCopy, OneThatCannotBeWrittenIsToldAndTriedAgain) {
  const struct {
    const char* what;
    storage::Faults faults;
    const char* reason;
  } cases[] = {
      {"full folder", {.fail_write_after_bytes = 0, .write_error = ENOSPC}, "Disk full"},
      {"read-only folder", {.create_error = EACCES}, "Read-only folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recovering r;
    const int status_row = r.t.host.rows() - 1;
    {
      storage::ScopedFaults faults(c.faults);
      r.t.run("first\r");
      EXPECT_FALSE(fs::exists(r.file(kUnnamedCopy)));
      EXPECT_EQ(
          r.t.host.row_text(status_row).rfind(std::string("No recovery copy: ") + c.reason, 0), 0u)
          << r.t.host.row_text(status_row);
      EXPECT_EQ(r.t.host.unsaved_work_not_kept(),
                "unsaved changes are lost: no recovery copy could be written in " +
                    r.t.dir.path.string() + " (" + c.reason + ")");
      *r.now += 60;
      r.t.run("second\r");  // tried again, and failing still
      EXPECT_NE(r.t.host.row_text(status_row).find("No recovery copy"), std::string::npos);
    }
    r.t.run("third\r");  // within the minute of the last try: not yet
    EXPECT_FALSE(fs::exists(r.file(kUnnamedCopy)));
    *r.now += 60;
    r.t.kb.type(tabulane::keys::kRight);
    r.t.run();
    EXPECT_NE(read_file(r.file(kUnnamedCopy)).find("'third"), std::string::npos);
    EXPECT_EQ(r.t.host.row_text(status_row).find("No recovery copy"), std::string::npos);
    EXPECT_EQ(r.t.host.unsaved_work_not_kept(), std::nullopt);
  }
  // Saved work needs no copy: nothing to tell.
  Recovering r;
  {
    storage::ScopedFaults faults({.create_error = EACCES});
    r.t.run("first\r");
  }
  r.t.run("/FShouse\r");
  EXPECT_EQ(r.t.host.row_text(r.t.host.rows() - 1).rfind("HOUSE.WKS ", 0), 0u);
  EXPECT_EQ(r.t.host.unsaved_work_not_kept(), std::nullopt);
}

// Not of the tutorial's practice: a hooked key reader means the tutorial runs.
TEST(RecoveryCopy, NoneWhileTheTutorialRuns) {
  Recovering r;
  ASSERT_EQ(r.t.host.worksheet().store(0, 0, "practice", 100),
            tabulane::Worksheet::StoreResult::stored);
  const tutor_abi::AnyRoutine own = r.t.host.vars().KBREAD;
  r.t.host.vars().KBREAD = reinterpret_cast<tutor_abi::AnyRoutine>(&read_file);
  r.t.host.keep_recovery_copy();
  r.t.host.write_recovery_copy();
  EXPECT_TRUE(fs::is_empty(r.t.dir.path));
  r.t.host.vars().KBREAD = own;  // the tutorial left
  r.t.host.keep_recovery_copy();
  EXPECT_TRUE(fs::exists(r.file(kUnnamedCopy)));
}

TEST(RecoveryCopy, NoneUnlessAskedFor) {
  Recovering r(false);
  r.t.run("first\r");
  r.t.host.write_recovery_copy();
  EXPECT_TRUE(fs::is_empty(r.t.dir.path));
}

// The next start asks; Yes retrieves the copy as unsaved work under its name, No throws it
// away, [ESCAPE] leaves it for the start after.
TEST(RecoveryCopy, OfferedAtTheNextStart) {
  struct Case {
    const char* keys;
    bool retrieved;
    bool copy_left;
  };
  const Case cases[] = {{"Y", true, true}, {"N", false, false}, {"\x1b", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Recovering r;
    std::ofstream(r.file(kCopy)) << "TABULANE WORKSHEET 1\nA1 'recovered\n";
    r.t.kb.type("");
    r.t.run(c.keys);
    EXPECT_EQ(r.t.host.mode(), Mode::ready);
    if (c.retrieved) {
      ASSERT_NE(r.t.host.worksheet().cell(0, 0), nullptr);
      EXPECT_EQ(r.t.host.worksheet().cell(0, 0)->entry, "'recovered");
      EXPECT_TRUE(r.t.host.worksheet().changed());
      EXPECT_STREQ(r.t.host.vars().LASTFILE, "HOUSE.WKS");
    } else {
      EXPECT_EQ(r.t.host.worksheet().cell_count(), 0u);
    }
    EXPECT_EQ(fs::exists(r.file(kCopy)), c.copy_left);
  }
}

TEST(RecoveryCopy, TheQuestionNamesTheWorksheetAndTheTime) {
  Recovering r;
  std::ofstream(r.file(kCopy)) << "TABULANE WORKSHEET 1\n";
  const auto copy = tabulane::find_recovery_copy(r.t.dir.path);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->worksheet_name, "HOUSE.WKS");
  const std::string question = tabulane::recovery_question(*copy);
  EXPECT_EQ(question.rfind("A recovery copy of HOUSE.WKS from ", 0), 0u) << question;
  const std::string ending = copy->written_at + " exists. Retrieve it? ";
  EXPECT_EQ(question.substr(question.size() - ending.size()), ending);
  r.t.kb.type("");
  EXPECT_EQ(r.t.row(1).rfind(question, 0), std::string::npos) << "asked only once running";
  r.t.run("");
  EXPECT_EQ(r.t.row(1).rfind(question, 0), 0u) << r.t.row(1);
  // Hidden files that are no copies of ours are passed over.
  for (const char* other : {".recover", ".a b.recover", "..x.recover", ".house.wks.recover"}) {
    testing_support::TempDir folder;
    std::ofstream(folder.path / other) << "TABULANE WORKSHEET 1\n";
    EXPECT_FALSE(tabulane::find_recovery_copy(folder.path)) << other;
  }
  EXPECT_EQ(tabulane::recovery_question({"", kUnnamedCopy, "09:05"}),
            "A recovery copy of an unnamed worksheet from 09:05 exists. Retrieve it? ");
}

// A damaged copy is not retrieved and stays where it is; the worksheet stays empty.
TEST(RecoveryCopy, ADamagedCopyIsLeftAlone) {
  Recovering r;
  std::ofstream(r.file(kCopy)) << "TABULANE WORKSHEET 1\nZZZ9 1\n";
  r.t.run("Y");
  EXPECT_EQ(r.t.host.mode(), Mode::error);
  EXPECT_EQ(r.t.host.error_message().rfind("Recovery copy not retrieved: line 2", 0), 0u)
      << r.t.host.error_message();
  EXPECT_EQ(r.t.host.worksheet().cell_count(), 0u);
  EXPECT_TRUE(fs::exists(r.file(kCopy)));
}

}  // namespace
