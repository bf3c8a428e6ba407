// The command menu: its choices on row one, ESCAPE back one level, arrows and RETURN, Quit
// and Worksheet Erase.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::Host;
using tabulane::Mode;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;
using tutor_abi::KeyWords;
namespace fs = std::filesystem;

TEST(TabulaneMenu, ChoicesShowOnRowOneAndEscapeGoesBackOneLevel) {
  Tabulane t;
  std::vector<std::string> panels;
  t.host.set_video_sync_listener([&] { panels.push_back(t.row(1)); });
  t.kb.type("/F");
  t.kb.type(keys::kEscape);
  t.kb.type(keys::kEscape);
  t.run();
  ASSERT_GE(panels.size(), 3u);
  const std::string top = "Worksheet  Range  Copy  Move  File  Print  Graph  Data  Settings  Quit";
  const std::string file = "Save  Retrieve  List  Erase";
  EXPECT_EQ(panels[1].substr(0, top.size()), top);
  EXPECT_EQ(panels[2].substr(0, file.size()), file);
  EXPECT_EQ(panels[3].substr(0, top.size()), top);
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
}

TEST(TabulaneMenu, EscapeFromAQuestionOrPromptGoesBackToItsMenu) {
  const std::pair<const char*, const char*> cases[] = {
      {"/WE", "Worksheet  Range  Copy"},  // the Erase question: back to Worksheet's menu...
      {"/W", "Worksheet  Range  Copy"},   // ...and from there to the top
      {"/FS", "Save  Retrieve"},          // the name prompt
      {"/FR", "Save  Retrieve"},         {"/Q", "Worksheet  Range  Copy"},
  };
  for (const auto& [keys_before, shown_after] : cases) {
    SCOPED_TRACE(keys_before);
    Tabulane t;
    t.kb.type(keys_before);
    t.kb.type(keys::kEscape);
    if (std::string_view(keys_before) == "/WE") t.kb.type(keys::kEscape);
    t.run();  // the keys run out with the menu waiting
    EXPECT_EQ(t.host.mode(), Mode::menu);
    EXPECT_EQ(t.row(1).substr(0, std::string_view(shown_after).size()), shown_after);
  }
  // The Replace question goes back to the name, which may then change.
  Tabulane t;
  std::ofstream(t.dir.path / "OLD.WKS") << "TABULANE WORKSHEET 1\n";
  t.kb.type("x\r/FSold\r");
  t.kb.type(keys::kEscape);
  t.run("\bnew\r");  // the first key after the offer replaces it whole
  EXPECT_STREQ(t.host.vars().LASTFILE, "NEW.WKS");
  EXPECT_TRUE(fs::exists(t.dir.path / "NEW.WKS"));
}

TEST(TabulaneMenu, ArrowsAndReturnChooseAndMenuKeysComeThroughVectorEntryFive) {
  Tabulane t;
  static int menu_reads = 0;
  static Host* host = nullptr;
  static TypingKeyboard* keyboard = nullptr;
  menu_reads = 0;
  host = &t.host;
  keyboard = &t.kb;
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        EXPECT_EQ(context, host);
        ++menu_reads;
        return keyboard->read();
      });
  t.kb.type("/");
  t.kb.type(keys::kRight);
  t.kb.type(keys::kLeft);
  t.kb.type(keys::kLeft);    // from the first choice round to the last
  t.kb.type(keys::kReturn);  // Quit
  t.kb.type("Y");
  t.kb.type("never read");
  t.run();
  EXPECT_TRUE(t.host.quit_requested());
  EXPECT_EQ(menu_reads, 5);
  EXPECT_EQ(t.kb.left(), 10u);
}

TEST(TabulaneMenu, QuitNoGoesOnAndAnUnknownLetterBeeps) {
  Tabulane t;
  t.run("/QN/X");
  t.kb.type(keys::kEscape);
  t.run("1\r");
  EXPECT_FALSE(t.host.quit_requested());
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_NE(t.host.worksheet().cell(0, 0), nullptr);
}

TEST(TabulaneMenu, WorksheetEraseClearsAfterYes) {
  Tabulane t;
  t.run("abc\r/WEN");
  EXPECT_NE(t.host.worksheet().cell(0, 0), nullptr);
  std::vector<std::string> panels;
  t.host.set_video_sync_listener([&] { panels.push_back(t.row(1)); });
  t.run("/WEY");
  EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.vars().NROWS, 1);
  EXPECT_EQ(t.row(3).substr(4, 9), "         ");
  bool asked = false;
  for (const auto& p : panels)
    asked |= p.rfind("Worksheet changes not saved. Erase anyway? No", 0) == 0;
  EXPECT_TRUE(asked);
}

}  // namespace
