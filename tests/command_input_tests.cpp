// Outside input to the tabulane command: key script files that are not plain files or are
// too large, error messages that quote only a little of what was wrong, and the worksheet
// folder (--data).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tabulane/frontend/command_line.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Outcome {
  int status;
  std::string err;
};

Outcome run_tabulane(const TempDir& folder, const std::string& arguments,
                     const std::string& output = "/dev/null") {
  const fs::path err = folder / "stderr.txt";
  const std::string command = "cd '" + folder.path.string() + "' && '" + TUTOR_BIN_DIR +
                              "/tabulane' " + arguments + " >" + output + " 2>'" + err.string() +
                              "' </dev/null";
  const int raw = std::system(command.c_str());
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(err);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
}

// A screen smaller than the course's windows is refused in every mode before anything
// runs, with the size the course needs: the bundled course's 80 columns, and its 14-row
// menus below the three panel rows. A course folder without a main menu has nothing to say.
TEST(ScreenSize, AScreenTheCourseDoesNotFitIsRefused) {
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const std::string course = " --lessons '" + std::string(TUTOR_BIN_DIR) + "/lessons'";
  const Case cases[] = {
      {"--headless --tutorial --rows 12 --cols 40" + course, 2,
       "tabulane: the screen is 40 x 12; the tutorial needs 80 x 17\n"},
      {"--autorun A1 --rows 24 --cols 79" + course, 2,
       "tabulane: the screen is 79 x 24; the tutorial needs 80 x 17\n"},
      {"--headless --rows 16" + course, 2,
       "tabulane: the screen is 80 x 16; the tutorial needs 80 x 17\n"},
      {"--headless --tutorial --rows 17" + course, 0, ""},
      {"--headless --tutorial --rows 24" + course, 0, ""},
      {"--headless --rows 12 --cols 40 --lessons .", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    TempDir folder;
    const Outcome outcome = run_tabulane(folder, c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(KeyScriptFile, OnlyPlainFilesOfASensibleSize) {
  TempDir folder;
  fs::create_directory(folder / "scripts");
  folder.write("big.keys", std::string((1 << 20) + 1, 'x'));
  folder.write("ok.keys", "x{RETURN}");
  struct Case {
    const char* file;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"scripts", 2, "tabulane: cannot read key script scripts: a folder\n"},
      {"/dev/zero", 2, "tabulane: cannot read key script /dev/zero: not a plain file\n"},
      {"big.keys", 2,
       "tabulane: cannot read key script big.keys: too large (more than 1048576 bytes)\n"},
      {"none.keys", 2, "tabulane: cannot read key script none.keys: no such file\n"},
      {"ok.keys", 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_tabulane(folder, std::string("--headless --keys-file ") + c.file);
    EXPECT_EQ(outcome.status, c.status) << c.file;
    EXPECT_EQ(outcome.err, c.message) << c.file;
  }
}

// Output that never reaches standard output (a full disk) is a failure that says so, for the
// help and the version as for a run's screen or report.
TEST(StandardOutput, AFailedWriteIsReportedAndFails) {
  TempDir folder;
  for (const char* arguments : {"--help", "--version", "--headless", "--autorun A1"}) {
    const Outcome outcome = run_tabulane(folder, arguments, "/dev/full");
    EXPECT_EQ(outcome.status, 1) << arguments;
    EXPECT_EQ(outcome.err, "tabulane: cannot write to standard output: Disk full\n") << arguments;
  }
}

// The help fits a terminal of 80 columns without wrapping.
TEST(StandardOutput, TheHelpFitsAnEightyColumnTerminal) {
  for (const std::string& help :
       {tabulane::usage_text(), tabulane::usage_text("/usr/share/doc/tabulane"),
        tabulane::usage_text("/home/someone/.local/share/doc/tabulane")}) {
    for (size_t from = 0, end; (end = help.find('\n', from)) != std::string::npos; from = end + 1) {
      EXPECT_LE(end - from, 80u) << help.substr(from, end - from);
    }
  }
}

// A module named without a folder is the file of that name in the current directory, never
// a library of the same name from the system's folders; the reason names the file once.
TEST(ModuleFile, ANameWithoutAFolderIsLookedForInTheCurrentDirectory) {
  TempDir folder;
  const Outcome outcome = run_tabulane(folder, "--headless --module libc.so.6");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "tabulane: the module does not load: ./libc.so.6: cannot open shared object file: No "
            "such file or directory\n");
}

// A module file cut short (a copy broken off) is refused before the loader maps it: the
// loader would die on the pages it lacks. So are a file of the right kind and size whose
// layout is damaged, and files of another kind.
TEST(ModuleFile, AFileCutShortOrDamagedIsRefusedBeforeItIsLoaded) {
  TempDir folder;
  std::string module;
  {
    std::ifstream in(std::string(TUTOR_BIN_DIR) + "/tutor.mod", std::ios::binary);
    module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(module.size(), 20000u);
  // The program header table's offset (e_phoff) sits at byte 32 of a 64-bit header.
  std::string far_table = module;
  far_table[32 + 5] = 0x7f;
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"100 bytes", module.substr(0, 100), "cut short: its table of segments ends at byte "},
      {"1000 bytes", module.substr(0, 1000), "cut short: segment "},
      {"5000 bytes", module.substr(0, 5000), "cut short: segment "},
      {"20000 bytes", module.substr(0, 20000), "cut short: segment "},
      {"segment table far away", far_table, "cut short: its table of segments ends at byte "},
      {"header only", module.substr(0, 40), "not a shared object file"},
      {"text", "not a module\n", "not a shared object file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("cut.mod", c.bytes);
    const Outcome outcome = run_tabulane(folder, "--headless --module cut.mod");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind(
                  std::string("tabulane: the module does not load: cut.mod: ") + c.reason, 0),
              0u)
        << outcome.err;
  }
  fs::create_directory(folder / "folder.mod");
  const Outcome outcome = run_tabulane(folder, "--headless --module folder.mod");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "tabulane: the module does not load: folder.mod: a folder, not a module file\n");
}

// A key name or an argument ten thousand characters long is quoted by its first forty.
TEST(ErrorMessages, QuoteAtMostFortyCharactersOfTheInput) {
  TempDir folder;
  const std::string long_name(10000, 'Q');
  folder.write("long.keys", "{" + long_name + "}");
  const std::string forty(40, 'Q');
  const std::pair<std::string, std::string> cases[] = {
      {"--headless --keys-file long.keys",
       "tabulane: key script, line 1 column 1: unknown key name {" + forty + "...}\n"},
      {"--headless " + long_name,
       "tabulane: unexpected argument '" + forty + "...' (see tabulane --help)\n"},
      {"--headless --rows " + long_name,
       "tabulane: --rows: '" + forty + "...' is not a whole number (see tabulane --help)\n"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(run_tabulane(folder, arguments).err, message) << arguments.substr(0, 40);
  }
}

TEST(DataFolder, SavesGoThereAndAMissingOneIsRefused) {
  TempDir folder;
  fs::create_directory(folder / "sheets");
  EXPECT_EQ(
      run_tabulane(folder, "--headless --data sheets --keys 'x{RETURN}/FSmine{RETURN}'").status, 0);
  EXPECT_TRUE(fs::exists(folder / "sheets/MINE.WKS"));
  EXPECT_FALSE(fs::exists(folder / "MINE.WKS"));
  const Outcome missing = run_tabulane(folder, "--headless --data nowhere");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "tabulane: --data: nowhere is not a folder\n");
}

TEST(LessonsFolderOption, AMissingOneIsRefusedBeforeTheRun) {
  TempDir folder;
  std::ofstream(folder / "plain") << "x";
  for (const char* mode : {"--headless --tutorial", "--autorun"}) {
    for (const std::string name : {"nowhere", "plain"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      const Outcome run = run_tabulane(folder, std::string(mode) + " --lessons " + name);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "tabulane: --lessons: " + name + " is not a folder\n");
    }
  }
}

}  // namespace
