// Text-mode charts: bars grow with their numbers from the zero line, a line chart marks
// each point, a pie's slices are in proportion, and a chart without numbers says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tabulane/chart.h"

namespace {

using tabulane::ChartData;
using tabulane::draw_chart;
using tabulane::series_fill;

// How many characters `c` column `column` has.
int column_count(const std::vector<std::string>& lines, int column, char c) {
  // Adds 1 for each line whose character matches. `column` must lie inside every line, as it is
  // not checked.
  int count = 0;
  for (const std::string& line : lines) count += line[column] == c;
  return count;
}

// Counts over the whole chart, legend included, so callers allow for the one fill character the
// legend shows for each series.
int total_count(const std::vector<std::string>& lines, char c) {
  int count = 0;
  for (const std::string& line : lines)
    count += static_cast<int>(std::count(line.begin(), line.end(), c));
  return count;
}

TEST(TabulaneChart, BarsGrowWithTheirNumbersFromTheZeroLine) {
  ChartData data;
  data.type = ChartData::Type::bar;
  data.title = "Sales";
  data.labels = {"Jan", "Feb", "Mar"};
  data.series = {{"A", {1, 2, 4}}};
  const auto lines = draw_chart(data, 20, 40);
  ASSERT_EQ(lines.size(), 20u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 40u);
  EXPECT_NE(lines[0].find("Sales"), std::string::npos);
  // The cast matters for codes above 127: an unsigned code would not equal the same byte read from
  // a line where char is signed.
  const char fill = static_cast<char>(series_fill(0));
  // The plot is 30 columns right of the axis: a group of 10 each, the bar in its middle.
  std::vector<int> heights;
  // Looks at columns 15, 25 and 35.
  for (int group = 0; group < 3; ++group)
    heights.push_back(column_count(lines, 10 + group * 10 + 5, fill));
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[1], heights[2]);
  EXPECT_EQ(heights[2], 15);  // the highest number fills the plot's rows
  // 2 is half of 4, so the ideal height is 7.5 rows; the tolerance of 1 accepts 7 or 8.
  EXPECT_NEAR(heights[1], heights[2] / 2.0, 1.0);
  EXPECT_NE(lines[18].find("Jan"), std::string::npos);
  EXPECT_NE(lines[19].find(std::string(1, fill) + " A"), std::string::npos);
  EXPECT_NE(lines[2].find("4"), std::string::npos);  // the scale's top
}

TEST(TabulaneChart, NegativeBarsHangBelowZeroAndSeriesHaveTheirOwnFill) {
  ChartData data;
  data.series = {{"A", {3, -3}}, {"B", {1, 1}}};
  const auto lines = draw_chart(data, 20, 50);
  const char a = static_cast<char>(series_fill(0)), b = static_cast<char>(series_fill(1));
  EXPECT_NE(a, b);
  int zero_row = -1;
  // Finds the zero line by the digit 0 in the scale left of the plot. If several rows match, the
  // lowest on the screen wins, and with no match zero_row stays -1, which the assertion after the
  // loop stops on.
  for (int row = 0; row < 20; ++row) {
    if (lines[row].substr(0, 9).find('0') != std::string::npos) zero_row = row;
  }
  ASSERT_GT(zero_row, 2);
  // The second group's A bar: from the zero line down.
  bool below = false, above = false;
  for (int row = 0; row < 20; ++row) {
    const std::string& line = lines[row];
    // Beyond the 10 columns of the scale, 40 are left for two groups of 20, so the second group
    // starts at column 30. Searching from there leaves out the first group's A bar, which rises.
    if (line.find(a, 30) != std::string::npos) (row > zero_row ? below : above) = true;
  }
  EXPECT_TRUE(below);
  EXPECT_TRUE(total_count(lines, b) > 0);
}

TEST(TabulaneChart, LinesMarkEachPointAndPiesShareInProportion) {
  ChartData line;
  line.type = ChartData::Type::line;
  line.series = {{"A", {1, 5, 2, 8}}};
  const char fill = static_cast<char>(series_fill(0));
  // One mark for each of the 4 numbers and one in the legend make 5, so anything drawn between the
  // points must use another character.
  EXPECT_EQ(total_count(draw_chart(line, 20, 50), fill), 4 + 1);  // and the legend's

  ChartData pie;
  pie.type = ChartData::Type::pie;
  pie.labels = {"North", "South"};
  pie.series = {{"A", {3, 1}}};
  const auto lines = draw_chart(pie, 25, 80);
  const int first = total_count(lines, static_cast<char>(series_fill(0))) - 1;  // less the legend's
  const int second = total_count(lines, static_cast<char>(series_fill(1))) - 1;
  // 3 of 3 + 1 is 0.75. Slices are made of whole character cells and only come near their exact
  // share, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(first) / (first + second), 0.75, 0.05);
  std::string all;
  // The line breaks keep a label from matching across the end of one row and the start of the
  // next.
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("North 75.0%"), std::string::npos) << all;
  EXPECT_NE(all.find("South 25.0%"), std::string::npos) << all;
}

// Two cases have their own message: no series at all, and a pie whose numbers, here 0 and -2,
// leave nothing to share out. A chart of no rows gives no lines, not even a message.
TEST(TabulaneChart, WithoutNumbersTheChartSaysSo) {
  ChartData empty;
  std::string all;
  for (const auto& l : draw_chart(empty, 10, 60)) all += l;
  EXPECT_NE(all.find("No data ranges"), std::string::npos);
  ChartData zeros;
  zeros.type = ChartData::Type::pie;
  zeros.series = {{"A", {0, -2}}};
  all.clear();
  for (const auto& l : draw_chart(zeros, 10, 60)) all += l;
  EXPECT_NE(all.find("No positive numbers"), std::string::npos);
  EXPECT_TRUE(draw_chart(empty, 0, 10).empty());
}

}  // namespace

namespace {

// Runs three chart types on six sizes, down to a single cell. Only the shape is checked: exactly
// `rows` lines of exactly `cols` characters, whatever has to be cut or left out.
TEST(TabulaneChart, EveryScreenSizeGetsWholeLinesOfItsWidth) {
  const ChartData::Type types[] = {ChartData::Type::bar, ChartData::Type::line,
                                   ChartData::Type::pie};
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 13}, {5, 13}, {6, 20}, {25, 80}, {60, 200}};
  for (ChartData::Type type : types) {
    ChartData data;
    data.type = type;
    // At 43 characters it fits only the 80 and 200 column screens.
    data.title = "A title longer than a narrow screen is wide";
    data.x_title = "Months";
    data.y_title = "Dollars";
    data.labels = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct"};
    // Awkward on purpose: a negative number, one that dwarfs the others, and series of 10, 2 and 0
    // numbers against 10 labels, so reading a series by label index has to stop at its own end.
    data.series = {{"A", {1, -2, 3, 4e9, 5, 6, 7, 8, 9, 10}}, {"B", {1, 2}}, {"C", {}}};
    for (const auto& [rows, cols] : sizes) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
      const auto lines = draw_chart(data, rows, cols);
      // A wrong number of lines ends the whole test, while a wrong width is reported line by line
      // and the loop goes on.
      ASSERT_EQ(lines.size(), static_cast<size_t>(rows));
      for (const std::string& line : lines) EXPECT_EQ(line.size(), static_cast<size_t>(cols));
    }
  }
}

}  // namespace
