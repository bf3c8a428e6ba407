// The command menu's tree as data: what lessons and the help screens rely on at every
// level, walked without a host.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tabulane/commands/menu_tree.h"

namespace {

using tabulane::MenuChoice;
using tabulane::MenuLevel;

// Calls `visit(path, level)` for every level, "Worksheet Insert" naming the one below
// /W I; the top level's path is empty.
void each_level(const MenuLevel& level, const std::string& path,
                const std::function<void(const std::string&, const MenuLevel&)>& visit) {
  visit(path, level);
  for (const MenuChoice& choice : level.choices) {
    if (choice.below) {
      each_level(*choice.below, path.empty() ? choice.name : path + " " + choice.name, visit);
    }
  }
}

TEST(TabulaneMenuTree, EveryChoiceHasHelpAndALevelBelowACommandOrIsTheQuitOfALevelThatStays) {
  std::vector<std::string> without_help, without_use;
  each_level(tabulane::top_menu(), "", [&](const std::string& path, const MenuLevel& level) {
    for (const MenuChoice& choice : level.choices) {
      const std::string name = path.empty() ? choice.name : path + " " + choice.name;
      if (choice.help.empty()) without_help.push_back(name);
      if (choice.below && choice.command) without_use.push_back(name + " (both)");
      if (!choice.below && !choice.command && !level.stays_open) without_use.push_back(name);
    }
  });
  EXPECT_EQ(without_help, std::vector<std::string>{});
  EXPECT_EQ(without_use, std::vector<std::string>{});
}

TEST(TabulaneMenuTree, TheFirstLettersOfALevelAreDistinct) {
  each_level(tabulane::top_menu(), "", [](const std::string& path, const MenuLevel& level) {
    std::set<char> letters;
    for (const MenuChoice& choice : level.choices) {
      EXPECT_TRUE(letters.insert(choice.name[0]).second) << path << ": " << choice.name;
    }
  });
}

// The two format levels come from one table: the same formats in the same order, Reset
// only for a range, and each runs its own command.
TEST(TabulaneMenuTree, RangeAndGlobalFormatsOfferTheSameFormatsButReset) {
  const MenuLevel* range_formats = nullptr;
  const MenuLevel* global_formats = nullptr;
  each_level(tabulane::top_menu(), "", [&](const std::string& path, const MenuLevel& level) {
    if (path == "Range Format") range_formats = &level;
    if (path == "Worksheet Global Format") global_formats = &level;
  });
  ASSERT_TRUE(range_formats && global_formats);
  std::vector<std::string> range_names, global_names;
  std::set<tabulane::Command> commands;
  for (const MenuChoice& choice : range_formats->choices) {
    range_names.push_back(choice.name);
    commands.insert(choice.command);
  }
  for (const MenuChoice& choice : global_formats->choices) {
    global_names.push_back(choice.name);
    commands.insert(choice.command);
  }
  const std::vector<std::string> formats = {"Fixed", "Scientific", "Currency", "Percent",
                                            ",",     "General",    "+/-",      "Date",
                                            "Text",  "Hidden",     "Reset"};
  EXPECT_EQ(range_names, formats);
  EXPECT_EQ(global_names, std::vector<std::string>(formats.begin(), formats.end() - 1));
  EXPECT_EQ(commands.size(), range_names.size() + global_names.size());
  EXPECT_EQ(commands.count(nullptr), 0u);
}

}  // namespace
