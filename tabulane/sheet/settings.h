// Settings the worksheet file keeps beside the cells: the graph, the communications sheet
// and the print settings. Plain data; the worksheet checks their bounds when they are set
// and when a file is read.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tabulane/sheet/cell_ref.h"

namespace tabulane {

struct GraphSettings {
  enum class Type { bar, line, pie };
  static constexpr int kDataRanges = 6;  // A to F

  Type type = Type::bar;
  std::optional<Range> x;                              // the labels along the X axis
  std::array<std::optional<Range>, kDataRanges> data;  // ranges A to F
  std::string title, subtitle, x_title, y_title;
  friend bool operator==(const GraphSettings&, const GraphSettings&) = default;
};

struct CommSettings {
  enum class Parity { none, odd, even };
  static constexpr std::array<int, 9> kSpeeds = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};

  int port = 1;  // COM1 to COM4
  int speed = 1200;
  Parity parity = Parity::none;
  int data_bits = 8;  // 7 or 8
  int stop_bits = 1;  // 1 or 2
  std::string dial_number;
  std::string log_file;
  friend bool operator==(const CommSettings&, const CommSettings&) = default;
};

struct PrintSettings {
  static constexpr int kMinPageLength = 10, kMaxPageLength = 100;

  std::optional<Range> range;
  std::string header, footer;
  int page_length = 66;  // lines a page
  friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

// What is wrong with the settings ("speed 1000 is not one of ..."), or nullopt when they
// are within their bounds.
std::optional<std::string> comm_problem(const CommSettings& settings);
std::optional<std::string> print_problem(const PrintSettings& settings);

}  // namespace tabulane
