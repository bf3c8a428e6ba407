// /D Data: Fill writes a sequence of numbers into a range; Sort puts the rows of a range in
// order by one or two key columns, every formula following the rows it reads.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/boundary.h"
#include "tabulane/commands/commands.h"

namespace tabulane {

namespace {

// A number typed at a prompt: the whole answer, as a value entry would read it.
std::optional<double> typed_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return number;
}

// Asks for a number, offering `offered`; what is not a number beeps and is asked again
// with the text as typed.
std::optional<double> prompt_number(CommandContext& c, const std::string& prompt,
                                    std::string offered) {
  while (true) {
    const auto typed = c.panel.prompt_text(prompt, offered);
    if (!typed || c.panel.cancelled()) return std::nullopt;
    if (const auto number = typed_number(*typed)) return number;
    c.screen.beep();
    offered = *typed;
  }
}

// A sort key: a cell of its column, then the order.
bool ask_sort_key(CommandContext& c, const std::string& prompt,
                  std::optional<Worksheet::SortKey>& key) {
  const auto cell =
      key ? c.host.prompt_range(prompt, Range::single({key->column, c.host.pointer().row}), false)
          : c.host.prompt_range_here(prompt);
  if (c.panel.cancelled()) return true;
  if (!cell) return false;
  const int order = c.panel.choose({"Ascending", "Descending"}, "Sort order: ");
  if (c.panel.cancelled()) return true;
  if (order == Panel::kNotChosen) return false;
  key = Worksheet::SortKey{cell->first.column, order == 0};
  return true;
}

}  // namespace

bool menu_data_fill(CommandContext& c) {
  const auto range = c.host.prompt_range_here("Enter fill range: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  const auto start = prompt_number(c, "Start: ", "0");
  if (!start) return true;
  const auto step = prompt_number(c, "Step: ", "1");
  if (!step) return true;
  const auto stop = prompt_number(c, "Stop: ", "8191");
  if (!stop) return true;
  const Worksheet::FillResult result =
      c.sheet.fill(*range, *start, *step, *stop, c.options.cell_room);
  c.host.show_sheet_change();
  if (result.full) c.host.show_error("Memory full", tutor_abi::kErrorMemoryFull);
  return true;
}

bool menu_data_sort_data_range(CommandContext& c) {
  Worksheet::SortSettings settings = c.sheet.sort_settings();
  const auto range = settings.range
                         ? c.host.prompt_range("Enter data range: ", *settings.range, true)
                         : c.host.prompt_range_here("Enter data range: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  settings.range = range;
  c.sheet.set_sort_settings(settings);
  return true;
}

bool menu_data_sort_primary_key(CommandContext& c) {
  Worksheet::SortSettings settings = c.sheet.sort_settings();
  const bool done = ask_sort_key(c, "Primary sort key: ", settings.primary);
  c.sheet.set_sort_settings(settings);
  return done;
}

bool menu_data_sort_secondary_key(CommandContext& c) {
  Worksheet::SortSettings settings = c.sheet.sort_settings();
  const bool done = ask_sort_key(c, "Secondary sort key: ", settings.secondary);
  c.sheet.set_sort_settings(settings);
  return done;
}

bool menu_data_sort_reset(CommandContext& c) {
  c.sheet.set_sort_settings({});
  return true;
}

bool menu_data_sort_go(CommandContext& c) {
  const Worksheet::SortSettings& settings = c.sheet.sort_settings();
  if (!settings.range || !settings.primary) {
    c.host.show_error("Set the data range and the primary key first", std::nullopt);
    return true;
  }
  std::vector<Worksheet::SortKey> keys{*settings.primary};
  if (settings.secondary) keys.push_back(*settings.secondary);
  c.sheet.sort_rows(*settings.range, keys);
  c.host.show_sheet_change();
  return true;
}

}  // namespace tabulane
