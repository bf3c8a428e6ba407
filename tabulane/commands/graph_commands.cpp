// /G Graph: the chart's type, its X range and data ranges A to F, its titles, and View,
// a full-screen chart drawn in text mode (tabulane/chart.h). The settings live in the
// worksheet and its file. Only with the graphics driver.
#include <algorithm>
#include <iterator>
#include <string>

#include "tabulane/chart.h"
#include "tabulane/commands/commands.h"

namespace tabulane {

bool graph_type(CommandContext& c, GraphSettings::Type type) {
  GraphSettings settings = c.sheet.graph();
  settings.type = type;
  c.sheet.set_graph(settings);
  return true;
}

bool graph_range(CommandContext& c, GraphRange range_set) {
  const int which = static_cast<int>(range_set);  // 0 the X range, 1 to 6 ranges A to F
  GraphSettings settings = c.sheet.graph();
  std::optional<Range>& range = which == 0 ? settings.x : settings.data[which - 1];
  const std::string prompt =
      which == 0 ? "Enter X range: "
                 : std::string("Enter ") + static_cast<char>('A' + which - 1) + " range: ";
  const auto answer =
      range ? c.host.prompt_range(prompt, *range, true) : c.host.prompt_range_here(prompt);
  if (c.panel.cancelled()) return true;
  if (!answer) return false;
  range = answer;
  c.sheet.set_graph(settings);
  return true;
}

bool graph_options(CommandContext& c, GraphTitle title) {
  const int which = static_cast<int>(title);
  GraphSettings settings = c.sheet.graph();
  std::string* const titles[] = {&settings.title, &settings.subtitle, &settings.x_title,
                                 &settings.y_title};
  const char* const prompts[] = {"Enter first title line: ", "Enter second title line: ",
                                 "Enter X axis title: ", "Enter Y axis title: "};
  const auto typed = c.panel.prompt_text(prompts[which], *titles[which]);
  if (c.panel.cancelled()) return true;
  if (!typed) return false;
  *titles[which] = *typed;
  c.sheet.set_graph(settings);
  return true;
}

bool menu_graph_reset(CommandContext& c) {
  c.sheet.set_graph(GraphSettings{});
  return true;
}

ChartData chart_data(const Worksheet& sheet) {
  const GraphSettings& settings = sheet.graph();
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
      std::string label = sheet.shown(column, row, Worksheet::kMaxColumnWidth);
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
      series.values.push_back(sheet.value(column, row).value_or(0));
    });
    data.series.push_back(std::move(series));
  }
  return data;
}

bool menu_graph_view(CommandContext& c) {
  const GraphSettings& settings = c.sheet.graph();
  if (std::none_of(std::begin(settings.data), std::end(settings.data),
                   [](const std::optional<Range>& range) { return range.has_value(); })) {
    c.host.show_error("No graph ranges are set.", std::nullopt);  // an empty chart says nothing
    return true;
  }
  c.host.show_picture(draw_chart(chart_data(c.sheet), c.vars.NSROWS, c.vars.NSCOLS));
  return true;
}

}  // namespace tabulane
