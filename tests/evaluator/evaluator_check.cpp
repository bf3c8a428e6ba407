// Computes formulas with the worksheet engine for reference_model.py: loads the worksheet
// file named on the command line, then for each line of standard input stores it as a
// formula in a cell no formula reads and prints what it computes: the number to 17
// significant digits, ERR, NA, or REFUSED and the parse error. The clock stands still at
// 2 January 2027, 18:00, and the n-th random number a formula draws is the fraction of
// n times 0.618033988749895.
//
// With --shown instead of a worksheet, each line is a format code, a column width and an
// entry ("F2 9 1234.5"), and what the grid shows of the entry in A1 is printed between bars.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tabulane/sheet/volatile_sources.h"
#include "tabulane/sheet/worksheet.h"

namespace {

int draws = 0;

double fixed_now() {
  return 46388.75;
}

double counted_random() {
  return std::fmod(++draws * 0.618033988749895, 1.0);
}

}  // namespace

int shown() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string code;
    int width = 0;
    words >> code >> width;
    std::string entry;
    std::getline(words >> std::ws, entry);
    const auto format = tabulane::parse_format_code(code);
    tabulane::Worksheet sheet;
    if (!format || !sheet.set_column_width(0, width) ||
        sheet.store(0, 0, entry, 1) != tabulane::Worksheet::StoreResult::stored) {
      std::printf("REFUSED %s\n", line.c_str());
      continue;
    }
    sheet.set_format(tabulane::Range::single({0, 0}), *format);
    std::printf("|%s|\n", sheet.shown(0, 0).c_str());
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--shown") return shown();
  if (argc != 2) {
    std::cerr << "usage: evaluator_check WORKSHEET < formulas\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    std::cerr << "evaluator_check: cannot read " << argv[1] << "\n";
    return 2;
  }
  tabulane::Worksheet sheet;
  if (const auto error = sheet.load(text.str())) {
    std::cerr << "evaluator_check: " << argv[1] << ": " << *error << "\n";
    return 2;
  }
  tabulane::set_clock_source(fixed_now);
  tabulane::set_random_source(counted_random);
  const int column = tabulane::Worksheet::kMaxColumns - 1, row = tabulane::Worksheet::kMaxRows - 1;
  std::string formula;
  while (std::getline(std::cin, formula)) {
    draws = 0;
    if (sheet.store(column, row, formula, 1000000) != tabulane::Worksheet::StoreResult::stored) {
      std::printf("REFUSED %s at %zu\n", sheet.parse_error().reason.c_str(),
                  sheet.parse_error().position);
      continue;
    }
    const tabulane::Value value = sheet.result(column, row);
    if (value.kind == tabulane::Value::Kind::err) {
      std::puts("ERR");
    } else if (value.kind == tabulane::Value::Kind::na) {
      std::puts("NA");
    } else {
      std::printf("%.17g\n", value.number);
    }
  }
  return 0;
}
