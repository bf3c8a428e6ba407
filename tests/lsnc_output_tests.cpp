// lsnc's output: reported written only when it was, never through a link, and nothing left
// beside it after a failure; the tools' inputs: plain files only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/command.h"
#include "tests/support/lesson_sources.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

int run(const std::string& command) {
  return testing_support::command_status(command);
}

std::string compile_to(const fs::path& output) {
  return std::string(TUTOR_BIN_DIR) + "/lsnc " + testing_support::kFixtures +
         "/TUTOR_A1.lesson -o '" + output.string() + "'";
}

TEST(LsncOutput, WritesTheFileAndNothingElse) {
  TempDir folder;
  folder.write("TUTOR_A1.LSN", "old");
  EXPECT_EQ(run(compile_to(folder / "TUTOR_A1.LSN")), 0);
  EXPECT_NE(folder.read("TUTOR_A1.LSN"), "old");
  EXPECT_EQ(folder.names(), std::set<std::string>{"TUTOR_A1.LSN"});
}

// Each refused output fails the run, changes nothing outside and leaves no temporary file.
TEST(LsncOutput, RefusesOutputsThatAreNotPlainFiles) {
  TempDir root;
  root.write("outside/target.txt", "precious");
  root.write("out/.keep", "");
  fs::create_symlink("../outside/target.txt", root / "out/LINK.LSN");
  fs::create_symlink("../outside/new.txt", root / "out/DANGLING.LSN");
  fs::create_directory(root / "out/FOLDER.LSN");
  for (const char* name : {"LINK.LSN", "DANGLING.LSN", "FOLDER.LSN", "missing/X.LSN"}) {
    EXPECT_EQ(run(compile_to(root / "out" / name)), 1) << name;
  }
  EXPECT_EQ(root.read("outside/target.txt"), "precious");
  EXPECT_FALSE(fs::exists(root / "outside/new.txt"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "out"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".keep", "LINK.LSN", "DANGLING.LSN", "FOLDER.LSN"}));
}

// A folder, a device that never ends or a pipe as the input is refused at once, never
// read forever or crashed on.
TEST(LessonToolInput, OnlyPlainFilesAreRead) {
  TempDir folder;
  const std::string bin = std::string(TUTOR_BIN_DIR);
  const std::string out = (folder / "X.LSN").string();
  for (const std::string& input : {folder.path.string(), std::string("/dev/zero")}) {
    EXPECT_EQ(run(bin + "/lsndump '" + input + "'"), 1) << input;
    EXPECT_EQ(run(bin + "/lsnc '" + input + "' -o '" + out + "'"), input == "/dev/zero" ? 1 : 2)
        << input;
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
