// /G Graph: the chart's type, its X range and data ranges A to F, its titles, and View,
// a full-screen chart drawn in text mode (tabulane/chart.h). The settings live in the
// worksheet and its file. Only with the graphics driver.
#include <string>

#include "tabulane/chart.h"
#include "tabulane/display_services.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"

namespace tabulane {

namespace {

std::vector<uint8_t> chart_row(const std::string& line) {
  std::vector<uint8_t> cells;
  for (char c : line) {
    cells.push_back(static_cast<uint8_t>(c));
    cells.push_back(kNormal);
  }
  return cells;
}

}  // namespace

bool Host::has_graphics() const {
  return options_.graphics_driver;
}

bool Host::menu_graph_type(int type) {
  GraphSettings settings = worksheet_.graph();
  settings.type = static_cast<GraphSettings::Type>(type);
  worksheet_.set_graph(settings);
  return true;
}

// `which` 0 is the X range, 1 to 6 the data ranges A to F.
bool Host::menu_graph_range(int which) {
  GraphSettings settings = worksheet_.graph();
  std::optional<Range>& range = which == 0 ? settings.x : settings.data[which - 1];
  const std::string prompt =
      which == 0 ? "Enter X range: "
                 : std::string("Enter ") + static_cast<char>('A' + which - 1) + " range: ";
  const auto answer = range ? prompt_range(prompt, *range, true) : prompt_range_here(prompt);
  if (panel_.cancelled()) return true;
  if (!answer) return false;
  range = answer;
  worksheet_.set_graph(settings);
  return true;
}

// `which` 0 first title, 1 second, 2 X axis, 3 Y axis.
bool Host::menu_graph_title(int which) {
  GraphSettings settings = worksheet_.graph();
  std::string* const titles[] = {&settings.title, &settings.subtitle, &settings.x_title,
                                 &settings.y_title};
  const char* const prompts[] = {"Enter first title line: ", "Enter second title line: ",
                                 "Enter X axis title: ", "Enter Y axis title: "};
  const auto typed = panel_.prompt_text(prompts[which], *titles[which]);
  if (panel_.cancelled()) return true;
  if (!typed) return false;
  *titles[which] = *typed;
  worksheet_.set_graph(settings);
  return true;
}

bool Host::menu_graph_reset(int) {
  worksheet_.set_graph(GraphSettings{});
  return true;
}

ChartData Host::chart_data() const {
  const GraphSettings& settings = worksheet_.graph();
  ChartData data;
  data.type = static_cast<ChartData::Type>(settings.type);
  data.title = settings.title;
  data.subtitle = settings.subtitle;
  data.x_title = settings.x_title;
  data.y_title = settings.y_title;
  // A range is read row by row, as it reads: a row or a column of cells.
  auto each_cell = [](const Range& range, auto&& visit) {
    for (int row = range.first.row; row <= range.last.row; ++row) {
      for (int column = range.first.column; column <= range.last.column; ++column) {
        visit(column, row);
      }
    }
  };
  if (settings.x) {
    each_cell(*settings.x, [&](int column, int row) {
      std::string label = worksheet_.shown(column, row, Worksheet::kMaxColumnWidth);
      const size_t start = label.find_first_not_of(' ');
      label = start == std::string::npos ? "" : label.substr(start);
      while (!label.empty() && label.back() == ' ') label.pop_back();
      data.labels.push_back(label);
    });
  }
  for (int i = 0; i < GraphSettings::kDataRanges; ++i) {
    if (!settings.data[i]) continue;
    ChartSeries series{std::string(1, static_cast<char>('A' + i)), {}};
    each_cell(*settings.data[i], [&](int column, int row) {
      series.values.push_back(worksheet_.value(column, row).value_or(0));
    });
    data.series.push_back(std::move(series));
  }
  return data;
}

bool Host::menu_graph_view(int) {
  const Mode before = mode_;
  const auto lines = draw_chart(chart_data(), vars_.NSROWS, vars_.NSCOLS);
  const auto draw = [this, &lines] {
    for (int row = 0; row < static_cast<int>(lines.size()); ++row)
      screen_.write_row(row, chart_row(lines[row]));
    pointer_drawn_ = false;
  };
  draw();
  mode_ = Mode::help;  // no indicator drawn over the chart
  {
    const ViewShown shown(full_screen_view_, draw);
    panel_.read_menu_key();  // any key returns
  }
  set_mode(before);
  full_redisplay();
  return true;
}

}  // namespace tabulane
