// The safe file layer: a failed write never costs the old file, names never reach through
// links, and reads refuse what is not a plain file.
#include "storage/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using storage::Faults;
using storage::ScopedFaults;
using testing_support::TempDir;

using Names = std::set<std::string>;

struct FaultCase {
  const char* what;
  Faults faults;
  const char* reason;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }
};

class SafeWriteFaults : public ::testing::TestWithParam<FaultCase> {};

// Whatever fails, the old file keeps every byte and no temporary file stays behind.
TEST_P(SafeWriteFaults, KeepTheOldFileAndLeaveNothingBehind) {
  const FaultCase& c = GetParam();
  TempDir folder;
  folder.write("HOUSE.WKS", "old contents\n");
  {
    ScopedFaults faults(c.faults);
    EXPECT_EQ(storage::write_file_safely(folder.path, "HOUSE.WKS", "new contents, longer\n"),
              c.reason);
  }
  EXPECT_EQ(folder.read("HOUSE.WKS"), "old contents\n");
  EXPECT_EQ(folder.names(), Names{"HOUSE.WKS"});
}

// A new name that fails to save does not appear at all.
TEST_P(SafeWriteFaults, CreateNoFileUnderANewName) {
  const FaultCase& c = GetParam();
  TempDir folder;
  {
    ScopedFaults faults(c.faults);
    EXPECT_EQ(storage::write_file_safely(folder.path, "NEW.WKS", "contents\n"), c.reason);
  }
  EXPECT_EQ(folder.names(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SafeWriteFaults,
    ::testing::Values(FaultCase{"ReadOnlyFolder", {.create_error = EACCES}, "Read-only folder"},
                      FaultCase{"ReadOnlyDisk", {.create_error = EROFS}, "Read-only disk"},
                      FaultCase{"DiskFullMidLine",
                                {.fail_write_after_bytes = 7, .write_error = ENOSPC},
                                "Disk full"},
                      FaultCase{"WriteErrorAtOnce",
                                {.fail_write_after_bytes = 0, .write_error = EIO},
                                "Disk error"},
                      FaultCase{"SyncFails", {.sync_error = EIO}, "Disk error"},
                      FaultCase{"CloseReportsDiskFull", {.close_error = ENOSPC}, "Disk full"},
                      FaultCase{"RenameFails", {.rename_error = EIO}, "Disk error"}),
    [](const auto& info) { return std::string(info.param.what); });

// Once the file is renamed into place the save has happened: a folder that cannot be
// synced after it is told apart (the name may not survive a power loss), never a failure.
TEST(SafeWrite, AFolderThatCannotBeSyncedAfterTheRenameIsNoFailure) {
  TempDir folder;
  folder.write("HOUSE.WKS", "old\n");
  storage::Failure unsynced = "stale";
  {
    ScopedFaults faults({.folder_sync_error = EIO});
    EXPECT_EQ(storage::write_file_safely(folder.path, "HOUSE.WKS", "new\n", &unsynced),
              std::nullopt);
  }
  EXPECT_EQ(unsynced, "Disk error");
  EXPECT_EQ(folder.read("HOUSE.WKS"), "new\n");
  EXPECT_EQ(folder.names(), Names{"HOUSE.WKS"});
  // A write that syncs the folder clears what an earlier one left.
  EXPECT_EQ(storage::write_file_safely(folder.path, "HOUSE.WKS", "newer\n", &unsynced),
            std::nullopt);
  EXPECT_EQ(unsynced, std::nullopt);
}

// A process id no process has: a child that has ended and been waited for.
pid_t pid_of_an_ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The temporary files that writes killed before their rename left are removed by the next
// write into the folder; anything that might still be someone's is left alone.
TEST(SafeWrite, RemovesTheTemporaryFilesOfKilledWritesOnly) {
  TempDir folder;
  const std::string gone = std::to_string(pid_of_an_ended_process());
  const std::string running = std::to_string(getppid());
  const auto age = [&](const std::string& name) {
    const auto when = fs::last_write_time(folder / name) - std::chrono::minutes(5);
    fs::last_write_time(folder / name, when);
  };
  const struct {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {".BIG.WKS.tmp." + gone + ".1", true, true},
      {".HOUSE.WKS.recover.tmp." + gone + ".12", true, true},
      {".BIG.WKS.tmp." + gone + ".2", false, false},    // changed a moment ago
      {".BIG.WKS.tmp." + running + ".1", true, false},  // its writer runs
      {".BIG.WKS.tmp." + gone, true, false},            // not a name this layer makes
      {"BIG.WKS.tmp." + gone + ".1", true, false},      // not hidden: the user's
      {".BIG.WKS.tmp.x" + gone + ".1", true, false},
      {".tmp." + gone + ".1", true, false},
  };
  for (const auto& c : cases) {
    folder.write(c.name, "half a save");
    if (c.old) age(c.name);
  }
  fs::create_directory(folder / (".DIR.WKS.tmp." + gone + ".1"));
  fs::create_symlink("BIG.WKS", folder / (".LINK.WKS.tmp." + gone + ".1"));
  fs::last_write_time(folder / (".DIR.WKS.tmp." + gone + ".1"),
                      fs::file_time_type::clock::now() - std::chrono::minutes(5));

  EXPECT_EQ(storage::write_file_safely(folder.path, "OTHER.WKS", "x\n"), std::nullopt);
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(folder / (".DIR.WKS.tmp." + gone + ".1")));
  EXPECT_TRUE(fs::is_symlink(folder / (".LINK.WKS.tmp." + gone + ".1")));
  EXPECT_EQ(storage::remove_stale_temporaries(folder.path), 0u);
}

TEST(SafeWrite, ReplacesTheOldFileAndKeepsItsPermissions) {
  TempDir folder;
  folder.write("HOUSE.WKS", "old\n");
  fs::permissions(folder / "HOUSE.WKS",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(storage::write_file_safely(folder.path, "HOUSE.WKS", "new\n"), std::nullopt);
  EXPECT_EQ(folder.read("HOUSE.WKS"), "new\n");
  EXPECT_EQ(fs::status(folder / "HOUSE.WKS").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(folder.names(), Names{"HOUSE.WKS"});
}

// While the bytes go in, the temporary file is the writer's alone, so a private file's
// contents are never readable by others on their way; the finished file then has the old
// file's permissions, or for a new name those the umask leaves.
TEST(SafeWrite, TheTemporaryFileIsTheWritersAloneUntilComplete) {
  constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
  TempDir folder;
  folder.write("SECRET.WKS", "old\n");
  fs::permissions(folder / "SECRET.WKS", kPrivate);
  const mode_t mask = ::umask(022);
  std::vector<fs::perms> seen;
  {
    storage::Faults faults;
    faults.written = [&](const fs::path& temporary) {
      seen.push_back(fs::status(temporary).permissions());
    };
    ScopedFaults scoped(faults);
    EXPECT_EQ(storage::write_file_safely(folder.path, "SECRET.WKS", "new\n"), std::nullopt);
    EXPECT_EQ(storage::write_file_safely(folder.path, "NEW.WKS", "new\n"), std::nullopt);
  }
  ::umask(mask);
  EXPECT_EQ(seen, (std::vector<fs::perms>{kPrivate, kPrivate}));
  EXPECT_EQ(fs::status(folder / "SECRET.WKS").permissions(), kPrivate);
  EXPECT_EQ(fs::status(folder / "NEW.WKS").permissions(),
            kPrivate | fs::perms::group_read | fs::perms::others_read);
}

// Only a user allowed to give files away (root) can show it: another's file stays theirs.
TEST(SafeWrite, KeepsTheOldFilesOwnerWhereAllowed) {
  TempDir folder;
  folder.write("HOUSE.WKS", "old\n");
  const uid_t other_user = 4321;
  const gid_t other_group = 4322;
  if (::chown((folder / "HOUSE.WKS").c_str(), other_user, other_group) != 0) {
    GTEST_SKIP() << "files cannot be given to another user here";
  }
  EXPECT_EQ(storage::write_file_safely(folder.path, "HOUSE.WKS", "new\n"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "HOUSE.WKS").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, other_user);
  EXPECT_EQ(info.st_gid, other_group);
}

TEST(SafeWrite, ByPathWritesEmptyFilesToo) {
  TempDir folder;
  EXPECT_EQ(storage::write_file_safely(folder / "EMPTY.PRN", ""), std::nullopt);
  EXPECT_EQ(folder.read("EMPTY.PRN"), "");
}

// A link under the name is refused whether it points at a file outside or at nothing:
// nothing outside the folder is written or created, and the link stays.
TEST(SafeWrite, RefusesLinksFoldersAndDevices) {
  TempDir root;
  root.write("outside/target.txt", "precious\n");
  root.write("data/.keep", "");
  const fs::path data = root / "data";
  fs::create_symlink("../outside/target.txt", data / "LINK.WKS");
  fs::create_symlink("../outside/made.txt", data / "DANGLING.WKS");
  fs::create_directory(data / "FOLDER.WKS");

  EXPECT_EQ(storage::write_file_safely(data, "LINK.WKS", "x"), "LINK.WKS is a link: refused");
  EXPECT_EQ(storage::write_file_safely(data, "DANGLING.WKS", "x"),
            "DANGLING.WKS is a link: refused");
  EXPECT_EQ(storage::write_file_safely(data, "FOLDER.WKS", "x"), "FOLDER.WKS is a folder");
  EXPECT_EQ(storage::write_file_safely("/dev", "null", "x"), "null is not a file");
  EXPECT_EQ(root.read("outside/target.txt"), "precious\n");
  EXPECT_FALSE(fs::exists(root / "outside/made.txt"));
  EXPECT_TRUE(fs::is_symlink(data / "LINK.WKS"));
  EXPECT_EQ(root.names(), (Names{"data", "outside"}));
}

TEST(SafeWrite, TakesOnlyANameInsideTheFolder) {
  TempDir root;
  root.write("data/.keep", "");
  for (const char* name : {"../ESCAPE.WKS", "sub/X.WKS", "..", ".", ""}) {
    EXPECT_EQ(storage::write_file_safely(root / "data", name, "x"), "Invalid file name") << name;
  }
  EXPECT_EQ(storage::write_file_safely(root / "missing", "X.WKS", "x"),
            "Folder not found: " + (root / "missing").string());
  EXPECT_EQ(root.names(), Names{"data"});
}

TEST(SafeRead, ReadsPlainFilesOnly) {
  TempDir root;
  root.write("outside/target.txt", "secret\n");
  root.write("data/HOUSE.WKS", "sheet\n");
  root.write("data/BIG.WKS", std::string(101, 'x'));
  const fs::path data = root / "data";
  fs::create_symlink("../outside/target.txt", data / "LINK.WKS");
  fs::create_directory(data / "FOLDER.WKS");
  ASSERT_EQ(mkfifo((data / "PIPE.WKS").c_str(), 0600), 0);

  struct Case {
    const char* name;
    storage::Failure failure;
  };
  const Case cases[] = {
      {"HOUSE.WKS", std::nullopt},
      {"LINK.WKS", "LINK.WKS is a link: refused"},
      {"FOLDER.WKS", "FOLDER.WKS is a folder"},
      {"PIPE.WKS", "PIPE.WKS is not a plain file"},  // and does not wait for a writer
      {"BIG.WKS", "BIG.WKS is too large (more than 100 bytes)"},
      {"NONE.WKS", "File not found"},
      {"../outside/target.txt", "Invalid file name"},
  };
  for (const Case& c : cases) {
    std::string text = "untouched";
    EXPECT_EQ(storage::read_file_in_folder(data, c.name, 100, text), c.failure) << c.name;
    EXPECT_EQ(text, c.failure ? "untouched" : "sheet\n") << c.name;
  }
}

// A file the user may not read is "Access denied", never a read-only folder, which would
// send them looking for the wrong fault.
TEST(SafeRead, AFileTheUserMayNotReadIsAccessDenied) {
  TempDir root;
  root.write("HOUSE.WKS", "sheet\n");
  for (const int error : {EACCES, EPERM}) {
    ScopedFaults faults({.open_error = error});
    std::string text = "untouched";
    EXPECT_EQ(storage::read_file_in_folder(root.path, "HOUSE.WKS", 100, text), "Access denied");
    EXPECT_EQ(text, "untouched");
  }
}

TEST(SafeRead, RegularFileByPathRefusesDevicesFoldersAndSize) {
  TempDir folder;
  folder.write("keys.txt", "abc");
  std::string text;
  EXPECT_EQ(storage::read_regular_file(folder / "keys.txt", 3, text), std::nullopt);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(storage::read_regular_file(folder / "keys.txt", 2, text),
            "too large (more than 2 bytes)");
  EXPECT_EQ(storage::read_regular_file("/dev/zero", 1 << 20, text), "not a plain file");
  EXPECT_EQ(storage::read_regular_file(folder.path, 1 << 20, text), "a folder");
  EXPECT_EQ(storage::read_regular_file(folder / "none", 1, text), "no such file");
}

TEST(SafeRemove, RemovesFilesButNeverThroughALink) {
  TempDir root;
  root.write("outside/target.txt", "keep\n");
  root.write("data/OLD.WKS", "old\n");
  fs::create_symlink("../outside/target.txt", root / "data/LINK.WKS");
  EXPECT_EQ(storage::remove_file_in_folder(root / "data", "OLD.WKS"), std::nullopt);
  EXPECT_EQ(storage::remove_file_in_folder(root / "data", "OLD.WKS"), "File not found");
  EXPECT_EQ(storage::remove_file_in_folder(root / "data", "LINK.WKS"),
            "LINK.WKS is a link: refused");
  EXPECT_EQ(root.read("outside/target.txt"), "keep\n");
}

}  // namespace
