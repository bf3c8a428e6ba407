// Small worksheets for the engine's tests: a table of cells typed in, and values read back
// by address.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "tabulane/sheet/worksheet.h"

namespace testing_support {

inline constexpr size_t kSheetRoom = 1000000;

inline tabulane::CellRef at(const char* address) {
  const auto place = tabulane::parse_cell_text(address);
  EXPECT_TRUE(place) << address;
  return place.value_or(tabulane::CellRef{});
}

inline tabulane::Range range(const char* text) {
  const auto parsed = tabulane::parse_range_text(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(tabulane::Range{});
}

// Types each entry at its address; every one must be taken.
inline void type_cells(tabulane::Worksheet& sheet,
                       std::initializer_list<std::pair<const char*, const char*>> cells) {
  for (const auto& [address, entry] : cells) {
    const tabulane::CellRef place = at(address);
    ASSERT_EQ(sheet.store(place.column, place.row, entry, kSheetRoom),
              tabulane::Worksheet::StoreResult::stored)
        << address << " " << entry << ": " << sheet.parse_error().reason;
  }
}

inline std::optional<double> value_at(const tabulane::Worksheet& sheet, const char* address) {
  const tabulane::CellRef place = at(address);
  return sheet.value(place.column, place.row);
}

// The entry as stored, or "" for an empty cell.
inline std::string entry_at(const tabulane::Worksheet& sheet, const char* address) {
  const tabulane::Cell* cell = sheet.cell(at(address));
  return cell ? cell->entry : "";
}

}  // namespace testing_support
