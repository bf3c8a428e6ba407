// Walking the menu tree: a level's choices offered on the panel, a level below opened or
// a command run, [ESCAPE] one level back.
#include <string>
#include <vector>

#include "tabulane/commands/menu_tree.h"

namespace tabulane {

namespace {

bool driver_present(const CommandContext& c, Driver driver) {
  switch (driver) {
    case Driver::graphics:
      return c.options.graphics_driver;
    case Driver::communications:
      return c.options.comm_driver;
    case Driver::none:
      break;
  }
  return true;
}

// The level's choices as the panel offers them: one whose driver is missing shows, says
// so, and cannot be chosen.
int choose_from(CommandContext& c, const MenuLevel& level) {
  std::vector<PanelChoice> choices;
  choices.reserve(level.choices.size());
  for (const MenuChoice& choice : level.choices) {
    const bool graphics = choice.needs == Driver::graphics;
    // The help's two parts are joined only when the help screen shows them.
    choices.push_back({choice.name, choice.description, choice.help_lead,
                       driver_present(c, choice.needs),
                       graphics ? "Not available: Tabulane runs without its graphics driver"
                                : "Not available: Tabulane runs without its asynchronous driver",
                       graphics ? "--no-graphics" : "--no-comm", choice.help});
  }
  return c.panel.choose(choices);
}

bool run_level_choices(CommandContext& c, const MenuLevel& level) {
  while (true) {
    if (level.show) level.show(c);
    const int chosen = choose_from(c, level);
    if (c.panel.cancelled()) return true;
    if (chosen == Panel::kNotChosen) return false;
    const MenuChoice& choice = level.choices[chosen];
    if (!choice.below && !choice.command) return true;  // this level's Quit
    const bool finished = choice.below ? run_menu_level(c, *choice.below) : choice.command(c);
    if (c.panel.cancelled() || c.host.error_shown()) return true;  // an error ends the menu
    if (finished && !level.stays_open) return true;
  }
}

}  // namespace

bool run_menu_level(CommandContext& c, const MenuLevel& level) {
  if (!level.show) return run_level_choices(c, level);
  return c.host.with_sheet_view([&c, &level] { level.show(c); },
                                [&c, &level] { return run_level_choices(c, level); });
}

}  // namespace tabulane
