// The command menu as data: every level's choices in the order they show, each naming the
// level below it or the command it runs (tabulane/commands/commands.h). run_menu_level()
// walks it.
#pragma once

#include <span>
#include <string_view>

#include "tabulane/commands/context.h"

namespace tabulane {

// true: ran or abandoned; false: [ESCAPE] back to the level.
using Command = bool (*)(CommandContext&);

// The driver a choice needs: without it the choice shows but cannot be chosen.
enum class Driver { none, graphics, communications };

struct MenuLevel;
struct MenuChoice {
  const char* name;         // its first letter chooses it
  const char* description;  // shown above the grid while it is highlighted
  const MenuLevel* below = nullptr;
  Command command = nullptr;  // neither below nor a command: the level's Quit
  // Its help screen: the description, then these two, one after the other.
  std::string_view help_lead = {};
  std::string_view help = {};
  Driver needs = Driver::none;
};

struct MenuLevel {
  std::span<const MenuChoice> choices;
  bool stays_open = false;                  // after a command the level shows again, until its Quit
  void (*show)(CommandContext&) = nullptr;  // draws what the level works on (a settings sheet)
};

const MenuLevel& top_menu();

// Runs `level` and the levels below it: true when a command ran or was abandoned, false
// for [ESCAPE] out of the level.
bool run_menu_level(CommandContext& c, const MenuLevel& level);

}  // namespace tabulane
