// The two programs, lsnc and lsndump, as a user runs them: exit statuses and a dump that
// compiles back to the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/lesson_sources.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

class LessonToolsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path / "bad.lesson") << "kind lesson\nrows 8\nstep\n  segments 2\n  page\n";
  }

  // The exit status of a shell command line, with the programs' output thrown away.
  static int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string tool(const char* name) { return std::string(TUTOR_BIN_DIR) + "/" + name; }
  std::string path(const char* name) const { return (dir_.path / name).string(); }

  TempDir dir_;
};

TEST_F(LessonToolsPrograms, ExitStatusSaysWhatHappened) {
  const std::string good = kFixtures + "/TUTOR_A1.lesson";
  const std::string good_lsn = std::string(TUTOR_TEST_LESSONS) + "/TUTOR_A1.LSN";
  const std::string lsnc = tool("lsnc");
  const std::string lsndump = tool("lsndump");
  struct Case {
    std::string command;
    int status;
  } cases[] = {
      {lsnc + " --help", 0},
      {lsnc, 2},
      {lsnc + " --frobnicate " + good, 2},
      {lsnc + " " + good, 2},
      {lsnc + " --check " + good + " -o " + path("x.LSN"), 2},
      {lsnc + " --width 8 --check " + good_lsn, 2},
      {lsnc + " --check " + good, 0},
      {lsnc + " --check " + good + " " + good_lsn, 0},
      {lsnc + " --check " + path("bad.lesson"), 1},
      {lsnc + " --check " + good + " " + path("missing.lesson"), 1},
      {lsnc + " " + path("bad.lesson") + " -o " + path("bad.LSN"), 1},
      {lsndump + " --help", 0},
      {lsndump, 2},
      {lsndump + " --kind sideways " + good_lsn, 2},
      {lsndump + " " + path("missing.LSN"), 1},
      {lsndump + " " + good_lsn, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command), c.status) << c.command;
  }
  EXPECT_FALSE(fs::exists(path("bad.LSN")));
}

TEST_F(LessonToolsPrograms, DumpThenCompileGivesTheSameFile) {
  // As a user would: the dump goes to a file that has no lesson name.
  for (const char* name : {"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}) {
    const std::string original = std::string(TUTOR_TEST_LESSONS) + "/" + name + ".LSN";
    const std::string command = tool("lsndump") + " " + original + " > " + path("s") + " && " +
                                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN");
    ASSERT_EQ(run(command), 0) << command;
    EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(original)) << name;
  }
  // A broken file too, which the checker then finds fault with.
  std::ofstream(path("TUTOR_B1.LSN"), std::ios::binary).write("\x08\x00\x80\x02\x00", 5);
  ASSERT_EQ(run(tool("lsndump") + " " + path("TUTOR_B1.LSN") + " > " + path("s") + " && " +
                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN")),
            0);
  EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(path("TUTOR_B1.LSN")));
  EXPECT_EQ(run(tool("lsnc") + " --check " + path("G.LSN")), 1);
  EXPECT_EQ(run(tool("lsnc") + " --check --kind lesson " + path("s")), 1);
}

}  // namespace
