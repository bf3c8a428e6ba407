// What Range Format and Worksheet Global Format both ask first.
#pragma once

#include <optional>

#include "tabulane/commands/context.h"
#include "tabulane/sheet/number_format.h"

namespace tabulane {

// The format of `kind`, its decimals asked for where it has them (2 offered). nullopt for
// [ESCAPE] or a cancel.
inline std::optional<NumberFormat> ask_format(CommandContext& c, NumberFormat::Kind kind) {
  NumberFormat format{kind, 2};
  if (kind != NumberFormat::general && kind != NumberFormat::default_) {
    const auto decimals = c.panel.prompt_number("Enter number of decimal places (0..15): ", 2, 0,
                                                NumberFormat::kMaxDecimals);
    if (!decimals) return std::nullopt;
    format.decimals = *decimals;
  }
  return format;
}

}  // namespace tabulane
