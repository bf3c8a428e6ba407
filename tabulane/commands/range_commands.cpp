// /R Range: erasing, formatting, aligning and naming a range. Each asks for the range
// (range prompts point), then hands the work to the worksheet.
#include <cctype>
#include <string>
#include <vector>

#include "tabulane/commands/commands.h"
#include "tabulane/commands/format_prompt.h"

namespace tabulane {

bool menu_range_erase(CommandContext& c) {
  const auto range = c.host.prompt_range_here("Enter range to erase: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  c.sheet.erase(*range);
  c.host.show_sheet_change();
  return true;
}

// The decimals of a format that has them, then the range.
bool range_format(CommandContext& c, NumberFormat::Kind kind) {
  const auto format = ask_format(c, kind);
  if (c.panel.cancelled()) return true;
  if (!format) return false;
  const auto range = c.host.prompt_range_here("Enter range to format: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  c.sheet.set_format(*range, *format);
  c.host.show_sheet_change();
  return true;
}

bool range_label(CommandContext& c, Alignment alignment) {
  const auto range = c.host.prompt_range_here("Enter range of labels: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  c.sheet.set_alignment(*range, alignment);
  c.host.show_sheet_change();
  return true;
}

bool menu_range_name_create(CommandContext& c) {
  std::string offered;
  while (true) {
    const auto name = c.panel.prompt_text("Enter name: ", offered);
    if (c.panel.cancelled()) return true;
    if (!name) return false;
    if (!Worksheet::valid_name(*name)) {
      // A name is a letter, then letters, digits or _, and no cell address.
      c.screen.beep();
      offered = *name;
      continue;
    }
    // A name defined already offers its range, so RETURN keeps it rather than moving it.
    const auto& names = c.sheet.names();
    std::string key = *name;
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string prompt = "Enter range for " + key + ": ";  // as the name is kept
    const auto defined = names.find(key);
    const auto range = defined == names.end() ? c.host.prompt_range_here(prompt)
                                              : c.host.prompt_range(prompt, defined->second, true);
    if (c.panel.cancelled()) return true;
    if (!range) continue;
    c.sheet.define_name(*name, *range);
    c.host.show_sheet_change();
    return true;
  }
}

bool menu_range_name_delete(CommandContext& c) {
  std::vector<std::string> names;
  for (const auto& [name, range] : c.sheet.names()) names.push_back(name);
  const auto name =
      c.panel.prompt_name("Enter name to delete: ", "", names, ChooserList::range_names);
  if (c.panel.cancelled()) return true;
  if (!name) return false;
  if (!c.sheet.delete_name(*name)) {
    c.host.show_error("No range of that name", std::nullopt);
    return true;
  }
  c.host.show_sheet_change();
  return true;
}

}  // namespace tabulane
