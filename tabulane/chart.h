// Charts in text mode: bar, line and pie charts drawn with code page 437 block characters
// for the Graph View screen. Pure drawing: the numbers come in, the screen lines go out.
#pragma once

#include <string>
#include <vector>

namespace tabulane {

struct ChartSeries {
  std::string name;  // "A" to "F", shown in the legend
  std::vector<double> values;
};

struct ChartData {
  enum class Type { bar, line, pie };
  Type type = Type::bar;
  std::string title, subtitle;
  std::string x_title, y_title;     // under the X axis; above the Y axis
  std::vector<std::string> labels;  // along the X axis (a pie: its slices)
  std::vector<ChartSeries> series;  // a pie shows the first
};

// The fill character of data range `index` (0 = A): a different shade of block for each.
unsigned char series_fill(int index);

// The chart as `rows` lines of exactly `cols` code page 437 characters. Titles are centred
// on the top lines, the legend is the bottom line. A chart without numbers says so in its
// middle.
std::vector<std::string> draw_chart(const ChartData& data, int rows, int cols);

}  // namespace tabulane
