// /P Print: a range printed to a text file (.PRN) as the grid shows it, in pages with a
// header and a footer, or written as comma-separated values (.CSV). The settings live in
// the worksheet and its file.
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "tabulane/commands/commands.h"
#include "tabulane/file_store.h"
#include "tabulane/sheet/text_files.h"

namespace tabulane {

namespace {

std::string without_trailing_blanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

std::string print_text(const Worksheet& sheet, const PrintSettings& settings) {
  if (!settings.range) return "";
  // Rows and columns past the last cell in use would print as blanks only.
  Range range = *settings.range;
  range.last.column = std::min(range.last.column, sheet.extent_columns() - 1);
  range.last.row = std::min(range.last.row, sheet.extent_rows() - 1);
  if (range.last.column < range.first.column || range.last.row < range.first.row) return "";
  // The body: each row of the range as the grid shows it, labels spilling into empty
  // cells to their right within the range.
  std::vector<std::string> body;
  int width = 0;
  for (int column = range.first.column; column <= range.last.column; ++column) {
    width += sheet.column_width(column);
  }
  for (int row = range.first.row; row <= range.last.row; ++row) {
    std::string line(static_cast<size_t>(width), ' ');
    int x = 0;
    for (int column = range.first.column; column <= range.last.column; ++column) {
      const int column_width = sheet.column_width(column);
      if (const Cell* cell = sheet.cell(column, row)) {
        std::string shown = sheet.shown(column, row, column_width);
        int room = column_width;
        if (cell->kind == Cell::Kind::label) {
          for (int next = column + 1; next <= range.last.column && !sheet.cell(next, row); ++next) {
            room += sheet.column_width(next);
          }
        }
        shown.resize(std::min<size_t>(shown.size(), room));
        line.replace(x, shown.size(), shown);
      }
      x += column_width;
    }
    body.push_back(without_trailing_blanks(std::move(line)));
  }
  // Pages: the header and a blank line, the body's lines, a blank line and the footer; a
  // form feed between pages.
  const int frame = (settings.header.empty() ? 0 : 2) + (settings.footer.empty() ? 0 : 2);
  const int per_page = std::max(1, settings.page_length - frame);
  std::string text;
  for (size_t first = 0; first < body.size(); first += per_page) {
    if (first > 0) text += '\f';
    if (!settings.header.empty()) text += settings.header + "\n\n";
    const size_t end = std::min(body.size(), first + per_page);
    for (size_t i = first; i < end; ++i) text += body[i] + "\n";
    if (!settings.footer.empty()) {
      for (size_t i = end - first; i < static_cast<size_t>(per_page); ++i) text += "\n";
      text += "\n" + settings.footer + "\n";
    }
  }
  return text;
}

bool menu_print_range(CommandContext& c) {
  PrintSettings settings = c.sheet.print();
  const auto range = settings.range
                         ? c.host.prompt_range("Enter print range: ", *settings.range, true)
                         : c.host.prompt_range_here("Enter print range: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  settings.range = range;
  c.sheet.set_print(settings);
  return true;
}

// `header` true: the header line, else the footer.
namespace {

bool print_line(CommandContext& c, bool header) {
  PrintSettings settings = c.sheet.print();
  std::string& line = header ? settings.header : settings.footer;
  const auto typed = c.panel.prompt_text(header ? "Enter header: " : "Enter footer: ", line);
  if (c.panel.cancelled()) return true;
  if (!typed) return false;
  line = *typed;
  c.sheet.set_print(settings);
  return true;
}

}  // namespace

bool menu_print_header(CommandContext& c) {
  return print_line(c, true);
}
bool menu_print_footer(CommandContext& c) {
  return print_line(c, false);
}

bool menu_print_length(CommandContext& c) {
  PrintSettings settings = c.sheet.print();
  const auto length =
      c.panel.prompt_number("Enter lines per page (10..100): ", settings.page_length,
                            PrintSettings::kMinPageLength, PrintSettings::kMaxPageLength);
  if (c.panel.cancelled()) return true;
  if (!length) return false;
  settings.page_length = *length;
  if (const auto problem = c.sheet.set_print(settings)) c.host.show_error(*problem, std::nullopt);
  return true;
}

namespace {

// Writes the print range as `text_of` makes it to a file the user names (`extension`
// offered and added), through the safe writer: a failed write says why, never that it was
// written.
bool write_print_file(CommandContext& c, const char* extension,
                      std::string (*text_of)(const Worksheet&, const PrintSettings&)) {
  const PrintSettings& settings = c.sheet.print();
  if (!settings.range) {
    c.host.show_error("Set the print range first", std::nullopt);
    return true;
  }
  std::string initial(c.vars.LASTFILE, strnlen(c.vars.LASTFILE, sizeof c.vars.LASTFILE));
  if (const size_t dot = initial.find('.'); dot != std::string::npos) initial.resize(dot);
  if (!initial.empty()) initial += std::string(".") + extension;
  const auto asked = ask_file_to_write(c, "Name of file to print to: ", initial, extension);
  if (const bool* finished = std::get_if<bool>(&asked)) return *finished;
  const SaveTarget& target = std::get<SaveTarget>(asked);
  const auto keep = c.host.keep_users_files();
  std::string caution;
  if (const auto failure = save_file(target, text_of(c.sheet, settings), "Cannot print to",
                                     keep ? &*keep : nullptr, &caution)) {
    c.host.show_error(*failure, std::nullopt);
    return true;
  }
  c.host.note_written(target);
  if (!caution.empty()) c.host.show_error(caution, std::nullopt);  // printed, but not for sure
  return true;
}

std::string csv_of_print_range(const Worksheet& sheet, const PrintSettings& settings) {
  return csv_text(sheet, *settings.range);
}

}  // namespace

bool menu_print_go(CommandContext& c) {
  return write_print_file(c, "PRN", &print_text);
}

bool menu_print_csv(CommandContext& c) {
  return write_print_file(c, "CSV", &csv_of_print_range);
}

}  // namespace tabulane
