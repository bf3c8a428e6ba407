// What Range Format and Worksheet Global Format both ask first.
#pragma once

#include <optional>

#include "tabulane/commands/context.h"
#include "tabulane/sheet/number_format.h"

namespace tabulane {

// The format of `kind`, its decimals asked for where it has them (2 offered), a date's form
// (1 offered). nullopt for [ESCAPE] or a cancel.
inline std::optional<NumberFormat> ask_format(CommandContext& c, NumberFormat::Kind kind) {
  NumberFormat format{kind, 2};
  if (has_decimals(kind)) {
    const auto decimals = c.panel.prompt_number("Enter number of decimal places (0..15): ", 2, 0,
                                                NumberFormat::kMaxDecimals);
    if (!decimals) return std::nullopt;
    format.decimals = *decimals;
  } else if (kind == NumberFormat::date) {
    const auto form = c.panel.prompt_number(
        "Date format: 1 DD-MMM-YY, 2 DD-MMM, 3 MMM-YY, 4 MM/DD/YY, 5 MM/DD (1..5): ", 1, 1,
        NumberFormat::kDateForms);
    if (!form) return std::nullopt;
    format.decimals = *form;
  }
  return format;
}

}  // namespace tabulane
