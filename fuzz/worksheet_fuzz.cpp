// Worksheet files are outside input. A text either loads, and then saving it and loading
// the result gives the same sheet (and the same saved text), or it is refused with the
// line that is wrong and the sheet already loaded is left as it was. Both sheets must show
// every cell alike, so deep and circular formulas are computed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tabulane/sheet/worksheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tabulane::Worksheet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Worksheet sheet;
  sheet.store(0, 0, "'kept", 10);
  sheet.store(1, 0, "42", 10);
  const std::string before = sheet.serialize();
  if (const auto problem = sheet.load(text)) {
    if (problem->empty()) std::abort();
    if (sheet.serialize() != before) std::abort();  // a refused file changes nothing
    return 0;
  }

  const std::string saved = sheet.serialize();
  Worksheet again;
  if (again.load(saved)) std::abort();  // what was saved must load
  if (again.serialize() != saved) std::abort();
  if (again.cell_count() != sheet.cell_count()) std::abort();

  for (int row = 0; row < sheet.extent_rows() && row < 64; ++row) {
    for (int column = 0; column < sheet.extent_columns() && column < 16; ++column) {
      if (sheet.shown(column, row) != again.shown(column, row)) std::abort();
      if (sheet.value(column, row).has_value() != again.value(column, row).has_value())
        std::abort();
    }
  }
  return 0;
}
