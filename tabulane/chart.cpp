/*
 * Turns chart data into lines of text by painting single characters onto a blank canvas.
 * draw_chart writes the titles, then hands the canvas to the pie routine or to the one that bars
 * and lines share, or prints a notice when there are no numbers. Later writes cover earlier ones,
 * so the drawing order matters. The canvas drops whatever falls outside it, which lets the drawing
 * code work without edge checks of its own in most places.
 */
#include "tabulane/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tabulane {

namespace {

constexpr unsigned char kFills[] = {0xDB, 0xB2, 0xB1, 0xB0, 0xFE, '+'};  // █ ▓ ▒ ░ ■ +
constexpr unsigned char kVertical = 0xB3, kHorizontal = 0xC4, kCorner = 0xC0;  // │ ─ └
constexpr unsigned char kTrace = 0xF9;  // ∙ between the points of a line
// Numbers are right-aligned in columns 0 to 7, column 8 stays blank, the axis stands in column 9
// and the plot starts at column 10.
constexpr int kScaleWidth = 9;          // the numbers left of the Y axis

// A blank screen of rows x cols characters that knows how to put text and characters.
struct Canvas {
  Canvas(int rows, int cols) : lines(static_cast<size_t>(rows), std::string(cols, ' ')) {}
  int rows() const { return static_cast<int>(lines.size()); }
  int cols() const { return lines.empty() ? 0 : static_cast<int>(lines[0].size()); }
  void put(int row, int column, unsigned char c) {
    if (row >= 0 && row < rows() && column >= 0 && column < cols()) {
      lines[row][column] = static_cast<char>(c);
    }
  }
  void text(int row, int column, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) put(row, column + static_cast<int>(i), s[i]);
  }
  // Ten characters on 80 columns start at column 35. A text wider than the canvas starts at column
  // 0 and loses its right end.
  void centred(int row, const std::string& s) {
    text(row, std::max(0, (cols() - static_cast<int>(s.size())) / 2), s);
  }
  std::vector<std::string> lines;
};

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The longest list decides, so labels without values still get their place on the axis.
size_t point_count(const ChartData& data) {
  size_t count = data.labels.size();
  for (const ChartSeries& s : data.series) count = std::max(count, s.values.size());
  return count;
}

bool has_numbers(const ChartData& data) {
  for (const ChartSeries& s : data.series) {
    if (!s.values.empty()) return true;
  }
  return false;
}

// Bars and lines share the axes: a scale from the lowest to the highest number, zero
// always on it.
void draw_axes_chart(const ChartData& data, Canvas& canvas) {
  // With 25 rows the plot fills rows 2 to 21, the axis line is row 22, the labels row 23 and the
  // legend row 24. Fewer than 6 rows leave no plot, and the function returns.
  const int top = 2, bottom = canvas.rows() - 4;  // plot rows, inclusive
  const int left = kScaleWidth + 1, width = canvas.cols() - left;
  const int height = bottom - top + 1;
  if (height < 1 || width < 1) return;
  double low = 0, high = 0;
  for (const ChartSeries& s : data.series) {
    for (double v : s.values) low = std::min(low, v), high = std::max(high, v);
  }
  // As zero is always included, the two are equal only when every number is 0; the change avoids a
  // division by zero in row_of.
  if (high == low) high = low + 1;
  auto row_of = [&](double v) {
    // Rows count downwards, so the highest value lands on top. For a scale of 0 to 100 on rows 2
    // to 21, 50 gives 9.5, rounded to 10, hence row 12.
    return top + static_cast<int>(std::lround((high - v) / (high - low) * (height - 1)));
  };
  const int zero_row = row_of(0);

  for (int row = top; row <= bottom; ++row) canvas.put(row, kScaleWidth, kVertical);
  canvas.put(bottom + 1, kScaleWidth, kCorner);
  for (int column = left; column < canvas.cols(); ++column) {
    canvas.put(bottom + 1, column, kHorizontal);
  }
  auto scale = [&](int row, double v) {
    std::string text = number_text(v).substr(0, kScaleWidth - 1);
    canvas.text(row, kScaleWidth - 1 - static_cast<int>(text.size()), text);
  };
  scale(top, high);
  scale(bottom, low);
  // Skipped when zero is already the top or bottom mark, whose number stands in that row.
  if (zero_row > top && zero_row < bottom) scale(zero_row, 0);

  const int points = static_cast<int>(point_count(data));
  const int series = static_cast<int>(data.series.size());
  // Columns per point: 3 points on 70 columns get 23 each. With more points than columns each gets
  // one, and the loop stops at the right edge.
  const int group = std::max(1, width / std::max(1, points));
  for (int p = 0; p < points && p * group < width; ++p) {
    const int group_left = left + p * group;
    if (p < static_cast<int>(data.labels.size())) {
      const std::string label = data.labels[p].substr(0, std::max(1, group - 1));
      canvas.text(bottom + 2, group_left + (group - static_cast<int>(label.size())) / 2, label);
    }
    if (data.type == ChartData::Type::bar) {
      // A group of 23 with two series gives 22 / 2 = 11, capped at 6; the two bars take 12 columns
      // and start 5 into the group.
      const int bar = std::max(1, std::min(6, (group - 1) / std::max(1, series)));
      const int bars_left = group_left + std::max(0, (group - bar * series) / 2);
      for (int s = 0; s < series; ++s) {
        const auto& values = data.series[s].values;
        if (p >= static_cast<int>(values.size()) || values[p] == 0) continue;
        const int end = row_of(values[p]);
        // Taking the lower and higher row lets negative values hang down from the zero row.
        for (int row = std::min(end, zero_row); row <= std::max(end, zero_row); ++row) {
          for (int x = 0; x < bar; ++x) canvas.put(row, bars_left + s * bar + x, series_fill(s));
        }
      }
    }
  }
  if (data.type == ChartData::Type::line) {
    for (int s = 0; s < series; ++s) {
      const auto& values = data.series[s].values;
      const int count = std::min(points, static_cast<int>(values.size()));
      auto column_of = [&](int p) { return left + p * group + group / 2; };
      for (int p = 0; p + 1 < count; ++p) {  // the trace first, the points over it
        const int x0 = column_of(p), x1 = column_of(p + 1);
        for (int x = x0 + 1; x < x1; ++x) {
          const double v = values[p] + (values[p + 1] - values[p]) * (x - x0) / (x1 - x0);
          const int row = row_of(v);
          // The column test must come first because the line is indexed directly here, not through
          // put(). Only blanks are filled, so a trace does not cover what earlier series drew.
          if (x < canvas.cols() && canvas.lines[row][x] == ' ') canvas.put(row, x, kTrace);
        }
      }
      for (int p = 0; p < count; ++p) canvas.put(row_of(values[p]), column_of(p), series_fill(s));
    }
  }
  if (!data.y_title.empty()) canvas.text(1, 0, data.y_title.substr(0, kScaleWidth * 2));
  // The legend: the X axis's title, then each data range's fill and name.
  std::string legend = data.x_title.empty() ? "" : data.x_title + "     ";
  for (int s = 0; s < series; ++s) {
    legend += std::string(1, static_cast<char>(series_fill(s))) + " " + data.series[s].name +
              (s + 1 < series ? "   " : "");
  }
  canvas.centred(canvas.rows() - 1, legend);
}

void draw_pie(const ChartData& data, Canvas& canvas) {
  // Needs at least one series, which has_numbers() in draw_chart guarantees; that series may still
  // be empty and then ends in the notice below.
  const std::vector<double>& values = data.series.front().values;
  double total = 0;
  for (double v : values) total += std::max(0.0, v);
  const int top = 2, bottom = canvas.rows() - 2;
  const int height = bottom - top + 1;
  if (total <= 0 || height < 1) {
    canvas.centred(canvas.rows() / 2, "No positive numbers to chart");
    return;
  }
  // Characters are about twice as tall as wide: the circle is twice as wide in columns.
  const double radius = (height - 1) / 2.0;
  const double centre_row = top + radius;
  const double centre_column = std::min<double>(canvas.cols() / 3.0, radius * 2 + 2);
  for (int row = top; row <= bottom; ++row) {
    for (int column = 0; column < canvas.cols() / 2 + 20 && column < canvas.cols(); ++column) {
      const double dy = row - centre_row, dx = (column - centre_column) / 2;
      if (dx * dx + dy * dy > (radius + 0.5) * (radius + 0.5)) continue;
      // Clockwise from the top, as a clock's hand goes.
      double angle = std::atan2(dx, -dy);
      // atan2 is negative for the left half; nine o'clock becomes three quarters of a turn, so
      // with a total of 40 its share is 30.
      if (angle < 0) angle += 2 * std::numbers::pi;
      const double share = angle / (2 * std::numbers::pi) * total;
      double upto = 0;
      int slice = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] <= 0) continue;
        // Keeps the original index, so fills match the legend. If rounding brings share up to the
        // total, the last positive slice is kept.
        slice = static_cast<int>(i);
        upto += values[i];
        if (share < upto) break;
      }
      canvas.put(row, column, series_fill(slice));
    }
  }
  // Each slice's fill, label and share, right of the pie.
  const int legend_column = static_cast<int>(centre_column + radius * 2 + 4);
  int row = top;
  // Slices that do not fit above the bottom row are left out of the legend.
  for (size_t i = 0; i < values.size() && row <= bottom; ++i) {
    if (values[i] <= 0) continue;
    char share[16];
    std::snprintf(share, sizeof share, "%.1f%%", values[i] / total * 100);
    const std::string label = i < data.labels.size() ? data.labels[i] + " " : "";
    canvas.text(
        row++, legend_column,
        std::string(1, static_cast<char>(series_fill(static_cast<int>(i)))) + " " + label + share);
  }
}

}  // namespace

unsigned char series_fill(int index) {
  // Fills repeat after six: index 6 looks like index 0.
  return kFills[static_cast<size_t>(index) % std::size(kFills)];
}

std::vector<std::string> draw_chart(const ChartData& data, int rows, int cols) {
  Canvas canvas(std::max(rows, 0), std::max(cols, 0));
  // Returns before substr, where a negative width would turn into a huge count.
  if (rows <= 0 || cols <= 0) return canvas.lines;
  canvas.centred(0, data.title.substr(0, cols));
  if (rows > 1) canvas.centred(1, data.subtitle.substr(0, cols));
  if (!has_numbers(data)) {
    canvas.centred(rows / 2, "No data ranges to chart: set A to F first");
  } else if (data.type == ChartData::Type::pie) {
    draw_pie(data, canvas);
  } else {
    draw_axes_chart(data, canvas);
  }
  return canvas.lines;
}

}  // namespace tabulane
