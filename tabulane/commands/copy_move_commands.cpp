// /C Copy and /M Move: two ranges asked for, then the worksheet copies or moves the cells
// and adjusts every formula.
#include "host/boundary.h"
#include "tabulane/commands/commands.h"

namespace tabulane {

bool menu_copy(CommandContext& c) {
  const auto from = c.host.prompt_range_here("Enter range to copy FROM: ");
  if (c.panel.cancelled()) return true;
  if (!from) return false;
  const auto to = c.host.prompt_range_here("Enter range to copy TO: ");
  if (c.panel.cancelled()) return true;
  if (!to) return false;
  switch (c.sheet.copy(*from, *to, c.options.cell_room)) {
    case Worksheet::StoreResult::full:
      c.host.show_error("Memory full", tutor_abi::kErrorMemoryFull);
      return true;
    case Worksheet::StoreResult::bad_value:  // nothing copied: the user is told why
      c.host.show_error(c.sheet.parse_error().reason, std::nullopt);
      return true;
    case Worksheet::StoreResult::stored:
      break;
  }
  c.host.show_sheet_change();
  return true;
}

bool menu_move(CommandContext& c) {
  const auto from = c.host.prompt_range_here("Enter range to move FROM: ");
  if (c.panel.cancelled()) return true;
  if (!from) return false;
  const auto to = c.host.prompt_range_here("Enter range to move TO: ");
  if (c.panel.cancelled()) return true;
  if (!to) return false;
  if (!c.sheet.move(*from, to->first)) {
    c.host.show_error("The range would leave the worksheet", std::nullopt);
    return true;
  }
  c.host.show_sheet_change();
  return true;
}

}  // namespace tabulane
