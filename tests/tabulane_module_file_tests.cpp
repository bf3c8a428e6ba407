// Tabulane loads a module file: the built tutor.mod starts its tutorial, files that do
// not load are load errors naming the file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;

TEST(TabulaneModuleFile, LoadsTheBuiltModuleFileAndStartsItsTutorial) {
  HostOptions options;
  TempDir lessons;  // holds no lesson files: the tutorial asks for the lesson disk
  options.system_dir = lessons.path.string();
  Tabulane t(options);
  t.host.load_module_file(std::string(TUTOR_BIN_DIR) + "/tutor.mod");
  ASSERT_TRUE(t.host.module_loaded());

  std::vector<std::string> screens;
  t.host.set_video_sync_listener([&] { screens.push_back(t.host.screen_text()); });
  t.kb.type(keys::kEscape);  // leaves at the disk prompt
  t.host.press(keys::kTutorial);
  bool prompted = false;
  for (const auto& screen : screens) {
    prompted |= screen.find("insert disk with Tutorial lessons") != std::string::npos;
  }
  EXPECT_TRUE(prompted);
  EXPECT_GE(t.host.beep_count(), 1);
  EXPECT_FALSE(t.host.tutorial_running());
  EXPECT_EQ(t.dos.current_directory(), t.dir.path.string());  // the disk state is back
}

TEST(TabulaneModuleFile, FilesThatDoNotLoadAreLoadErrorsNamingTheFile) {
  TempDir scratch;
  const std::string text_file = (scratch.path / "notes.mod").string();
  std::ofstream(text_file) << "not a module\n";
  const std::string cases[] = {
      (scratch.path / "missing.mod").string(), text_file,
      std::string(TUTOR_BIN_DIR) + "/libtutor_dos.so",  // loads, but has no descriptor
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    Tabulane t;
    try {
      t.host.load_module_file(path);
      ADD_FAILURE() << "loaded";
    } catch (const tabulane::LoadError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path, 0), 0u) << error.what();
    }
    EXPECT_FALSE(t.host.module_loaded());
  }
}

}  // namespace
