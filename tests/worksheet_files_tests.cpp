// Worksheet files on a real folder: a failed save keeps the old file and says why, names
// never reach through links, the lessons folder is never written, and a damaged file
// changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/safe_file.h"
#include "tabulane/file_store.h"
#include "tests/support/file_contents.h"
#include "tests/support/tabulane_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;
namespace fs = std::filesystem;
using tabulane::Mode;
using testing_support::Tabulane;

constexpr const char* kHeader = "TABULANE WORKSHEET 1\n";

size_t entries_in(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct SaveFault {
  const char* what;
  storage::Faults faults;
  const char* message;
  friend void PrintTo(const SaveFault& c, std::ostream* out) { *out << c.what; }
};

class FailedSave : public ::testing::TestWithParam<SaveFault> {};

// Replacing a file that cannot be written keeps every byte of it, leaves no other file,
// says why, and keeps the worksheet marked unsaved under its old name.
TEST_P(FailedSave, KeepsTheOldFileAndSaysWhy) {
  const SaveFault& c = GetParam();
  Tabulane t;
  const std::string old_file = std::string(kHeader) + "A1 'old\nA2 1\nA3 2\n";
  write_file(t.dir.path / "HOUSE.WKS", old_file);
  t.run("/FRhouse\r");
  t.run("new label that makes the file longer\r");
  {
    storage::ScopedFaults faults(c.faults);
    t.run("/FS\rR");
  }
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), c.message);
  EXPECT_EQ(read_file(t.dir.path / "HOUSE.WKS"), old_file);
  EXPECT_EQ(entries_in(t.dir.path), 1u);
  EXPECT_TRUE(t.host.worksheet().changed());
  // The message goes with the next key; the status line still says the save failed, so
  // a key typed for the user (the tutorial's) cannot leave "saved" standing.
  const int status_row = t.host.rows() - 1;
  t.run("\x1b");
  EXPECT_EQ(t.host.row_text(status_row).rfind(c.message, 0), 0u) << t.host.row_text(status_row);

  // Once the disk is well again the same save works.
  t.run("/FS\rR");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_NE(read_file(t.dir.path / "HOUSE.WKS").find("new label"), std::string::npos);
  EXPECT_FALSE(t.host.worksheet().changed());
  EXPECT_EQ(t.host.row_text(status_row).rfind("HOUSE.WKS ", 0), 0u) << t.host.row_text(status_row);
}

// A print that cannot be written says so as a print, and keeps the old print whole.
TEST(FailedPrint, KeepsTheOldPrintAndSaysWhy) {
  Tabulane t;
  write_file(t.dir.path / "HOUSE.PRN", "old print\n");
  {
    // One run: a run that ends while the Print menu waits leaves it.
    storage::ScopedFaults faults({.fail_write_after_bytes = 1, .write_error = ENOSPC});
    t.run("x\r/PRA1\rGhouse\rR");
  }
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "Cannot print to HOUSE.PRN: Disk full");
  EXPECT_EQ(read_file(t.dir.path / "HOUSE.PRN"), "old print\n");
  EXPECT_EQ(entries_in(t.dir.path), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSave,
    ::testing::Values(
        SaveFault{"DiskFullMidLine",
                  {.fail_write_after_bytes = 30, .write_error = ENOSPC},
                  "Cannot save HOUSE.WKS: Disk full"},
        SaveFault{"WriteError",
                  {.fail_write_after_bytes = 0, .write_error = EIO},
                  "Cannot save HOUSE.WKS: Disk error"},
        SaveFault{
            "ReadOnlyFolder", {.create_error = EACCES}, "Cannot save HOUSE.WKS: Read-only folder"},
        SaveFault{"SyncFails", {.sync_error = EIO}, "Cannot save HOUSE.WKS: Disk error"}),
    [](const auto& info) { return std::string(info.param.what); });

// A link in the worksheet folder is refused before any question, whether it leads to a
// file outside or to nothing; retrieving through it is refused too.
TEST(WorksheetLinks, AreNeitherWrittenNorReadThrough) {
  Tabulane t;
  const fs::path outside = t.dir.path / "outside";
  const fs::path data = t.dir.path / "data";
  write_file(outside / "target.txt", "precious\n");
  write_file(outside / "secret.wks", std::string(kHeader) + "A1 'secret\n");
  fs::create_directories(data);
  fs::create_symlink("../outside/target.txt", data / "LINK.WKS");
  fs::create_symlink("../outside/new.txt", data / "DANGLING.WKS");
  fs::create_symlink("../outside/secret.wks", data / "SECRET.WKS");
  ASSERT_TRUE(t.dos.set_current_directory(data.string()));

  t.run("x\r/FSlink\r");
  EXPECT_EQ(t.host.error_message(), "LINK.WKS is a link: refused");
  t.run("\x1b/FSdangling\r");
  EXPECT_EQ(t.host.error_message(), "DANGLING.WKS is a link: refused");
  t.run("\x1b/FRYsecret\r");
  EXPECT_EQ(t.host.error_message(), "SECRET.WKS is a link: refused");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'x");
  EXPECT_EQ(read_file(outside / "target.txt"), "precious\n");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_TRUE(fs::is_symlink(data / "LINK.WKS"));
}

// A file marked read-only is kept whole however its folder is set: saving, printing and
// erasing under its name are refused before any question, and the worksheet stays unsaved.
TEST(ReadOnlyFile, IsNeitherReplacedNorErased) {
  struct Case {
    const char* file;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"HOUSE.WKS", "/FShouse\r", "HOUSE.WKS is read-only: not replaced"},
      {"HOUSE.PRN", "/PRA1\rGhouse\r", "HOUSE.PRN is read-only: not replaced"},
      {"HOUSE.WKS", "/FEhouse\rY", "HOUSE.WKS is read-only: not erased"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    const std::string kept = std::string(kHeader) + "A1 'kept\n";
    write_file(t.dir.path / c.file, kept);
    fs::permissions(t.dir.path / c.file, fs::perms::owner_read | fs::perms::group_read);
    t.run("x\r");
    t.run(c.keys);
    EXPECT_EQ(t.host.mode(), Mode::error);
    EXPECT_EQ(t.host.error_message(), c.message);
    EXPECT_EQ(read_file(t.dir.path / c.file), kept);
    EXPECT_EQ(entries_in(t.dir.path), 1u);
    EXPECT_TRUE(t.host.worksheet().changed());
  }
}

// A save refused before anything is written leaves its reason on the status line, as a
// save that fails while writing does, until the worksheet is saved.
TEST(RefusedSave, LeavesItsReasonOnTheStatusLine) {
  const struct {
    const char* keys;
    const char* message;
  } cases[] = {
      {"/FShouse\r", "HOUSE.WKS is read-only: not replaced"},
      {"/FSlink\r", "LINK.WKS is a link: refused"},
      {"/FScon\r", "CON is a device, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    write_file(t.dir.path / "HOUSE.WKS", std::string(kHeader) + "A1 'kept\n");
    fs::permissions(t.dir.path / "HOUSE.WKS", fs::perms::owner_read);
    fs::create_symlink("HOUSE.WKS", t.dir.path / "LINK.WKS");
    t.run("/FRhouse\rx\r");
    t.run(c.keys);
    EXPECT_EQ(t.host.error_message(), c.message);
    t.run("\x1b");
    const std::string status = t.host.row_text(t.host.rows() - 1);
    EXPECT_EQ(status.rfind(std::string(c.message) + " ", 0), 0u) << status;
    t.run("/FSother\r");
    EXPECT_EQ(t.host.row_text(t.host.rows() - 1).rfind("OTHER.WKS ", 0), 0u);
  }
}

// Once the file is renamed into place the save has happened, even when the folder cannot
// be synced after it: the worksheet is saved under its name, and the user is told that
// the new file may not survive a power loss, on the panel and the status line.
TEST(SaveNotSynced, IsASaveThatSaysItMayNotSurviveAPowerLoss) {
  Tabulane t;
  t.run("new\r");
  {
    storage::ScopedFaults faults({.folder_sync_error = EIO});
    t.run("/FShouse\r");
  }
  const std::string caution = "HOUSE.WKS written; may not survive a power loss: Disk error";
  EXPECT_EQ(t.host.error_message(), caution);
  EXPECT_NE(read_file(t.dir.path / "HOUSE.WKS").find("'new"), std::string::npos);
  EXPECT_FALSE(t.host.worksheet().changed());
  t.run("\x1b");
  EXPECT_EQ(t.host.row_text(t.host.rows() - 1).rfind(caution, 0), 0u);
  t.run("/FS\rR");
  EXPECT_EQ(t.host.row_text(t.host.rows() - 1).rfind("HOUSE.WKS ", 0), 0u) << t.host.screen_text();
}

// The automatic name passes over a name a link or a folder holds.
// What the tutorial's keys replace or erase of the user's is kept first, beside it, under
// a hidden name; a copy already kept with the same bytes is enough, one kept with other
// bytes stays and the next name is taken; a link in the way is never written through.
TEST(KeptFiles, AFileOfTheUsersIsKeptBeforeItIsReplacedOrErased) {
  using tabulane::KeepUsersFiles;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // name, bytes ("->x": a link)
    bool keep;                                                // the tutorial runs
    bool written_by_run;                                      // this run wrote HOUSE.WKS itself
    bool erase;                                               // File Erase instead of File Save
    std::vector<std::pair<std::string, std::string>> after;   // kept copies expected
  } cases[] = {
      {"replaced: kept",
       {{"HOUSE.WKS", "mine"}},
       true,
       false,
       false,
       {{".HOUSE.WKS.kept", "mine"}}},
      {"erased: kept", {{"HOUSE.WKS", "mine"}}, true, false, true, {{".HOUSE.WKS.kept", "mine"}}},
      {"the user's own save: not kept", {{"HOUSE.WKS", "mine"}}, false, false, false, {}},
      {"written by this run: not kept", {{"HOUSE.WKS", "mine"}}, true, true, false, {}},
      {"kept already with the same bytes",
       {{"HOUSE.WKS", "mine"}, {".HOUSE.WKS.kept", "mine"}},
       true,
       false,
       false,
       {{".HOUSE.WKS.kept", "mine"}}},
      {"kept already with other bytes",
       {{"HOUSE.WKS", "mine"}, {".HOUSE.WKS.kept", "older"}},
       true,
       false,
       false,
       {{".HOUSE.WKS.kept", "older"}, {".HOUSE.WKS.kept-2", "mine"}}},
      {"a link in the way",
       {{"HOUSE.WKS", "mine"}, {".HOUSE.WKS.kept", "->elsewhere"}},
       true,
       false,
       false,
       {{".HOUSE.WKS.kept-2", "mine"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    write_file(dir.path / "elsewhere", "not to be touched");
    for (const auto& [name, bytes] : c.before) {
      if (bytes.rfind("->", 0) == 0) {
        fs::create_symlink(bytes.substr(2), dir.path / name);
      } else {
        write_file(dir.path / name, bytes);
      }
    }
    const tabulane::WorksheetFolders folders{dir.path, dir.path, dir.path / "lessons"};
    std::set<fs::path> written;
    if (c.written_by_run) written.insert(dir.path / "HOUSE.WKS");
    const KeepUsersFiles rule{&written};
    const KeepUsersFiles* keep = c.keep ? &rule : nullptr;
    if (c.erase) {
      EXPECT_EQ(tabulane::erase_file(folders, "HOUSE", "WKS", keep), std::nullopt);
      EXPECT_FALSE(fs::exists(dir.path / "HOUSE.WKS"));
    } else {
      const tabulane::SaveTarget target = tabulane::save_target(folders, "HOUSE", "WKS");
      ASSERT_TRUE(target.exists);
      EXPECT_EQ(tabulane::save_file(target, "new", "Cannot save", keep), std::nullopt);
      EXPECT_EQ(read_file(dir.path / "HOUSE.WKS"), "new");
    }
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      kept += entry.path().filename().string().find(".kept") != std::string::npos;
    }
    size_t links = 0;
    for (const auto& [name, bytes] : c.before) links += bytes.rfind("->", 0) == 0;
    EXPECT_EQ(kept, c.after.size() + links);
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(read_file(dir.path / name), bytes) << name;
    EXPECT_EQ(read_file(dir.path / "elsewhere"), "not to be touched");
  }
}

TEST(WorksheetLinks, AreNeverOfferedAsTheAutomaticName) {
  Tabulane t;
  fs::create_symlink("../elsewhere.txt", t.dir.path / "FILE0001.WKS");
  fs::create_directory(t.dir.path / "FILE0002.WKS");
  t.host.vars().AUTONAME = 1;
  t.run("x\r/FS\r");
  EXPECT_EQ(t.host.mode(), Mode::ready) << t.host.error_message();
  EXPECT_STREQ(t.host.vars().LASTFILE, "FILE0003.WKS");
  EXPECT_TRUE(fs::is_regular_file(t.dir.path / "FILE0003.WKS"));
}

// While the lessons folder is current (the tutorial reading lessons), saves go to the
// worksheet folder and a retrieve looks there first, then among the lessons.
struct LessonsFolder : ::testing::Test {
  LessonsFolder() : t(options()) {
    write_file(lessons / "TUTOR_00.LSN", "lesson bytes");
    write_file(lessons / "HOUSE.WKS", std::string(kHeader) + "A1 'from the lessons\n");
    EXPECT_TRUE(t.dos.set_current_directory(lessons.string()));
  }
  static tabulane::HostOptions options() {
    tabulane::HostOptions o;
    o.system_dir = lessons_path().string();
    return o;
  }
  static fs::path lessons_path() {
    return fs::path(::testing::TempDir()) /
           ("lessons-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  ~LessonsFolder() override { fs::remove_all(lessons); }

  fs::path lessons = lessons_path();
  Tabulane t;
};

TEST_F(LessonsFolder, PracticeSavesNeverReachALessonFile) {
  t.run("practice\r/FStutor_00.lsn\r");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(read_file(lessons / "TUTOR_00.LSN"), "lesson bytes");
  EXPECT_NE(read_file(t.dir.path / "TUTOR_00.LSN").find("'practice"), std::string::npos);
  t.run("/FSnul.qz1\r");  // the null device: saved, nothing written anywhere
  EXPECT_STREQ(t.host.vars().LASTFILE, "NUL.QZ1");
  EXPECT_EQ(entries_in(lessons), 2u);
  EXPECT_EQ(entries_in(t.dir.path), 1u);
}

TEST_F(LessonsFolder, ALessonFileIsRefusedWhenTheWorksheetFolderIsTheLessonsFolder) {
  tabulane::HostOptions o = options();
  o.data_dir = lessons.string();
  dos::VirtualDos dos(lessons.string());
  testing_support::TypingKeyboard kb;
  tabulane::Host host(o, kb, dos);
  kb.type("practice\r/FStutor_00.lsn\r");
  host.run();
  EXPECT_EQ(host.error_message(), "TUTOR_00.LSN is a lesson file: not replaced");
  EXPECT_EQ(read_file(lessons / "TUTOR_00.LSN"), "lesson bytes");
}

TEST_F(LessonsFolder, RetrieveLooksInTheWorksheetFolderFirst) {
  t.run("/FRhouse\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'from the lessons");
  write_file(t.dir.path / "house.wks", std::string(kHeader) + "A1 'mine\n");
  t.run("/FRhouse\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'mine");
}

// A damaged file names its wrong line, and the worksheet on the screen stays.
TEST(DamagedWorksheet, IsRefusedWithTheLineThatIsWrong) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"hello\n", "JUNK.WKS: not a Tabulane worksheet (no header line)"},
      {"TABULANE WORKSHEET 1\nA1 1\nZZ9 1\n", "JUNK.WKS: line 3"},
      {"TABULANE WORKSHEET 1\nA1 1+\n", "JUNK.WKS: line 2"},
      // Cut mid-line, as a full disk left it under an older save: refused, not half read.
      {"TABULANE WORKSHEET 1\nA1 'Rent\nB1 47", "JUNK.WKS: line 3: cut short"},
      {"TABULANE WORKSHEET 1\nA1 'Ren", "JUNK.WKS: line 2: cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tabulane t;
    write_file(t.dir.path / "JUNK.WKS", c.file);
    t.run("keep\r/FRYjunk\r");
    EXPECT_EQ(t.host.mode(), Mode::error);
    EXPECT_EQ(t.host.error_message().rfind(c.message, 0), 0u) << t.host.error_message();
    EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'keep");
    EXPECT_TRUE(t.host.worksheet().changed());
  }
}

// A file holding more cells than the worksheet has room for is refused at the first cell
// too many, before the rest of it is read (a huge file would otherwise fill the memory
// before the count is checked); the worksheet on the screen stays.
TEST(DamagedWorksheet, MoreCellsThanTheRoomIsMemoryFullBeforeTheRestIsRead) {
  tabulane::HostOptions options;
  options.cell_room = 3;
  Tabulane t(options);
  write_file(t.dir.path / "BIG.WKS", std::string(kHeader) + "A1 1\nA2 2\nA3 3\nA4 4\nnever read\n");
  t.run("keep\r/FRYbig\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "Memory full");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'keep");
  EXPECT_EQ(t.host.worksheet().cell_count(), 1u);
  EXPECT_TRUE(t.host.worksheet().changed());
  // Within the room the same cells load.
  write_file(t.dir.path / "BIG.WKS", std::string(kHeader) + "A1 1\nA2 2\nA3 3\n");
  t.run("\x1b/FRYbig\r");
  EXPECT_EQ(t.host.mode(), Mode::ready) << t.host.error_message();
  EXPECT_EQ(t.host.worksheet().cell_count(), 3u);
}

// A file too large to be a worksheet is refused by its size alone, naming it once.
TEST(DamagedWorksheet, AFileTooLargeIsRefusedUnread) {
  Tabulane t;
  write_file(t.dir.path / "huge.wks", "");
  fs::resize_file(t.dir.path / "huge.wks", tabulane::kMaxWorksheetFileBytes + 1);  // sparse
  t.run("keep\r/FRYhuge\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "HUGE.WKS is too large (more than " +
                                        std::to_string(tabulane::kMaxWorksheetFileBytes) +
                                        " bytes)");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'keep");
}

// Every label comes back from File Save and File Retrieve as it was, whatever bytes it
// holds: a carriage return at its end, a backslash, control and code page 437 bytes.
TEST(WorksheetRoundTrip, LabelsComeBackByteForByte) {
  const std::string labels[] = {
      "'ends in a carriage return\r",
      "'two\r\r",
      "'back\\slash\\",
      "'tab\there",
      "'line\nfeed",
      std::string("'nul\0byte", 9),
      "'\x7f\x80\xb3\xff",
      "' lead and trail ",
  };
  Tabulane t;
  int row = 0;
  for (const std::string& label : labels) {
    ASSERT_EQ(t.host.worksheet().store(0, row++, label, 100),
              tabulane::Worksheet::StoreResult::stored)
        << label;
  }
  t.run("/FSlabels\r/WEY/FRlabels\r");
  ASSERT_EQ(t.host.mode(), Mode::ready) << t.host.error_message();
  row = 0;
  for (const std::string& label : labels) {
    const tabulane::Cell* cell = t.host.worksheet().cell(0, row++);
    ASSERT_NE(cell, nullptr) << label;
    EXPECT_EQ(cell->entry, label);
  }
}

// The file store's own answers: device names, listing, erasing.
TEST(FileStore, DeviceNamesListAndErase) {
  testing_support::TempDir dir;
  write_file(dir.path / "B.WKS", "");
  write_file(dir.path / "a.wks", "");
  write_file(dir.path / "NOTES.TXT", "");
  write_file(dir.path / "long name.wks", "");
  fs::create_symlink("B.WKS", dir.path / "LINK.WKS");
  fs::create_directory(dir.path / "DIR.WKS");
  const tabulane::WorksheetFolders folders{dir.path, dir.path, ""};

  for (const char* device : {"con", "PRN.WKS", "aux.x", "COM1", "com4.wks", "LPT1", "lpt3.prn"}) {
    const auto target = tabulane::save_target(folders, device, "WKS");
    EXPECT_NE(target.error.find("is a device, not a file"), std::string::npos) << device;
  }
  const auto null = tabulane::save_target(folders, "nul.qz1", "WKS");
  EXPECT_TRUE(null.error.empty());
  EXPECT_TRUE(null.null_device);
  EXPECT_EQ(tabulane::save_file(null, "bytes"), std::nullopt);

  const auto existing = tabulane::save_target(folders, "A", "WKS");
  EXPECT_TRUE(existing.exists);
  EXPECT_EQ(existing.disk_name, "a.wks");  // replaced under its own spelling

  EXPECT_EQ(tabulane::list_files(folders, "WKS"), (std::vector<std::string>{"A.WKS", "B.WKS"}));
  EXPECT_EQ(tabulane::erase_file(folders, "link", "WKS"), "LINK.WKS is a link: refused");
  EXPECT_EQ(tabulane::erase_file(folders, "dir", "WKS"), "DIR.WKS is a folder");
  EXPECT_EQ(tabulane::erase_file(folders, "lpt2", "WKS"), "LPT2 is a device, not a file");
  EXPECT_EQ(tabulane::erase_file(folders, "b", "WKS"), std::nullopt);
  EXPECT_EQ(tabulane::erase_file(folders, "b", "WKS"), "File not found");
  EXPECT_TRUE(fs::is_symlink(dir.path / "LINK.WKS"));
}

// A name is matched without regard to case; where several spellings are there, the
// upper-case one is the file read, replaced and refused, whatever it is.
TEST(FileStore, TheUpperCaseSpellingWinsAndOthersAreFoundByListing) {
  testing_support::TempDir dir;
  const tabulane::WorksheetFolders folders{dir.path, dir.path, ""};
  write_file(dir.path / "HOUSE.WKS", "TABULANE WORKSHEET 1\nA1 'upper\n");
  write_file(dir.path / "house.wks", "TABULANE WORKSHEET 1\nA1 'lower\n");
  write_file(dir.path / "Plan.wks", "TABULANE WORKSHEET 1\nA1 'plan\n");
  write_file(dir.path / "flat.wks", "");
  fs::create_symlink("flat.wks", dir.path / "FLAT.WKS");

  std::string name, text;
  EXPECT_EQ(tabulane::read_worksheet_file(folders, "house", "WKS", name, text), std::nullopt);
  EXPECT_EQ(text, "TABULANE WORKSHEET 1\nA1 'upper\n");
  EXPECT_EQ(tabulane::save_target(folders, "House", "WKS").disk_name, "HOUSE.WKS");

  EXPECT_EQ(tabulane::read_worksheet_file(folders, "PLAN", "WKS", name, text), std::nullopt);
  EXPECT_EQ(text, "TABULANE WORKSHEET 1\nA1 'plan\n");
  EXPECT_EQ(tabulane::save_target(folders, "plan", "WKS").disk_name, "Plan.wks");

  EXPECT_EQ(tabulane::read_worksheet_file(folders, "flat", "WKS", name, text),
            "FLAT.WKS is a link: refused");
  EXPECT_EQ(tabulane::save_target(folders, "flat", "WKS").error, "FLAT.WKS is a link: refused");
  EXPECT_EQ(tabulane::erase_file(folders, "Flat", "WKS"), "FLAT.WKS is a link: refused");
  EXPECT_EQ(tabulane::erase_file(folders, "house", "WKS"), std::nullopt);
  EXPECT_TRUE(fs::exists(dir.path / "house.wks")) << "only the upper-case spelling goes";
}

}  // namespace
