// The worksheet file: plain text, one line a fact (docs/worksheet-format.md). Version 1
// holds cells only and is still written for sheets that need nothing more, so older
// files and the sheets saved from them stay byte for byte the same; version 2 adds the
// settings, names, formats and widths, and escapes control bytes so that every entry
// comes back exactly.
#include <cctype>
#include <charconv>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

constexpr std::string_view kHeaderStem = "TABULANE WORKSHEET ";
constexpr int kNewestVersion = 2;

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      result += "\\\\";
    } else if (needs_escape(byte)) {
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      result += '\\';
      ++i;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x') {
      const int high = hex_digit(text[i + 2]), low = hex_digit(text[i + 3]);
      if (high < 0 || low < 0) return std::nullopt;
      result += static_cast<char>(high * 16 + low);
      i += 3;
      continue;
    }
    return std::nullopt;
  }
  return result;
}

std::optional<int> whole_number(std::string_view text, int low, int high) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
    return std::nullopt;
  }
  return number;
}

// The first word of a line and what follows the blank after it.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

constexpr std::string_view kAlignmentWords[] = {"LEFT", "RIGHT", "CENTRE"};
constexpr std::string_view kGraphTypes[] = {"BAR", "LINE", "PIE"};
constexpr std::string_view kParities[] = {"NONE", "ODD", "EVEN"};
constexpr std::string_view kGraphData = "ABCDEF";

template <size_t N>
std::optional<int> word_index(const std::string_view (&words)[N], std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string Worksheet::serialize() const {
  const Worksheet defaults;
  bool plain = formats_.empty() && names_.empty() && column_widths_.empty() &&
               global_format_ == defaults.global_format_ &&
               global_alignment_ == defaults.global_alignment_ &&
               global_width_ == defaults.global_width_ && manual_ == defaults.manual_ &&
               graph_ == defaults.graph_ && comm_ == defaults.comm_ && print_ == defaults.print_;
  for (auto it = cells_.begin(); plain && it != cells_.end(); ++it) {
    for (const char c : it->second.entry) {
      if (needs_escape(static_cast<unsigned char>(c))) plain = false;
    }
  }
  std::string text(kHeaderStem);
  text += plain ? "1\n" : "2\n";
  const auto line = [&](std::string_view a, std::string_view b, std::string_view c = {}) {
    text.append(a);
    text += ' ';
    text.append(b);
    if (!c.empty()) {
      text += ' ';
      text.append(c);
    }
    text += '\n';
  };
  if (!plain) {
    line("GLOBAL", "FORMAT", format_code(global_format_));
    line("GLOBAL", "LABEL", kAlignmentWords[static_cast<int>(global_alignment_)]);
    line("GLOBAL", "WIDTH", std::to_string(global_width_));
    line("GLOBAL", "RECALC", manual_ ? "MANUAL" : "AUTOMATIC");
    for (const auto& [column, width] : column_widths_) {
      line("WIDTH", column_text(column), std::to_string(width));
    }
    for (const auto& [name, range] : names_) line("NAME", name, range_text(range));
  }
  for (const auto& [key, cell] : cells_) {
    line(cell_text(key_cell(key)), plain ? cell.entry : escaped(cell.entry));
  }
  if (plain) return text;
  for (const auto& [key, format] : formats_) {
    line("FORMAT", cell_text(key_cell(key)), format_code(format));
  }
  line("GRAPH", "TYPE", kGraphTypes[static_cast<int>(graph_.type)]);
  if (graph_.x) line("GRAPH", "X", range_text(*graph_.x));
  for (int i = 0; i < GraphSettings::kDataRanges; ++i) {
    if (graph_.data[i]) line("GRAPH", kGraphData.substr(i, 1), range_text(*graph_.data[i]));
  }
  const std::pair<std::string_view, const std::string*> titles[] = {{"TITLE", &graph_.title},
                                                                    {"SUBTITLE", &graph_.subtitle},
                                                                    {"XTITLE", &graph_.x_title},
                                                                    {"YTITLE", &graph_.y_title}};
  for (const auto& [word, title] : titles) {
    if (!title->empty()) line("GRAPH", word, escaped(*title));
  }
  line("COMM", "PORT", std::to_string(comm_.port));
  line("COMM", "SPEED", std::to_string(comm_.speed));
  line("COMM", "PARITY", kParities[static_cast<int>(comm_.parity)]);
  line("COMM", "DATA", std::to_string(comm_.data_bits));
  line("COMM", "STOP", std::to_string(comm_.stop_bits));
  if (!comm_.dial_number.empty()) line("COMM", "DIAL", escaped(comm_.dial_number));
  if (!comm_.log_file.empty()) line("COMM", "LOG", escaped(comm_.log_file));
  if (print_.range) line("PRINT", "RANGE", range_text(*print_.range));
  if (!print_.header.empty()) line("PRINT", "HEADER", escaped(print_.header));
  if (!print_.footer.empty()) line("PRINT", "FOOTER", escaped(print_.footer));
  line("PRINT", "LENGTH", std::to_string(print_.page_length));
  return text;
}

std::optional<std::string> Worksheet::load(std::string_view text, size_t max_cells) {
  Worksheet loaded;
  loaded.progress_ = progress_;
  const size_t text_size = text.size();
  struct PendingCell {
    size_t line;
    uint32_t key;
    std::string entry;
  };
  std::vector<PendingCell> pending;
  size_t line_number = 0;
  int version = 0;
  // Every version 2 file Tabulane writes ends with its PRINT LENGTH line, so a file without
  // one was cut short at a line end (a copy broken off, a disk that filled under an older
  // save): the lines after the cut are lost, and the file is refused rather than half read.
  bool has_page_length = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line_number % kProgressInterval == 0 &&
        !keep_going(Work::load, text_size - text.size(), text_size)) {
      return std::string(kLoadCancelled);
    }
    // A file that went through a CRLF conversion: no version writes a raw CR itself.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (version == 0) {
      if (line.substr(0, kHeaderStem.size()) != kHeaderStem) {
        return "not a Tabulane worksheet (no header line)";
      }
      const auto number = whole_number(line.substr(kHeaderStem.size()), 1, 1000000);
      if (!number) return where + "bad worksheet header";
      if (*number > kNewestVersion) {
        return where + "worksheet version " + std::to_string(*number) +
               " is newer than this Tabulane reads";
      }
      version = *number;
      continue;
    }
    if (line.empty()) continue;
    const auto [word, rest] = split_word(line);
    if (const auto place = parse_address(word)) {
      if (rest.empty()) return where + "expected a cell address and an entry";
      // An escape takes four characters for one, so only a line longer than that is refused
      // before it is unescaped.
      const auto too_long = [&where, address = word] {
        return where + std::string(address) + ": entry longer than " +
               std::to_string(kLongestEntryInFile) + " characters";
      };
      if (rest.size() > 4 * kLongestEntryInFile) return too_long();
      std::string entry(rest);
      if (version >= 2) {
        auto plain = unescaped(rest);
        if (!plain) return where + "bad \\ escape in the entry";
        entry = std::move(*plain);
      }
      if (entry.empty()) return where + "expected a cell address and an entry";
      if (entry.size() > kLongestEntryInFile) return too_long();
      const uint32_t key = cell_key({place->first, place->second});
      if (loaded.cells_.count(key)) return where + "cell " + std::string(word) + " given twice";
      if (loaded.cells_.size() >= max_cells) return std::string(kMemoryFull);
      Cell cell;
      cell.kind = is_label_prefix(entry.front()) ? Cell::Kind::label : Cell::Kind::value;
      if (cell.kind == Cell::Kind::value && !starts_value(entry.front())) {
        return where + "bad entry for " + std::string(word);
      }
      cell.entry = entry;
      loaded.cells_.emplace(key, std::move(cell));
      pending.push_back({line_number, key, std::move(entry)});
      continue;
    }
    if (version < 2) {
      if (rest.empty()) return where + "expected a cell address and an entry";
      return where + "bad cell address '" + std::string(word) + "'";
    }
    const auto [key, value] = split_word(rest);
    const auto bad = [&](std::string_view what) {
      return where + std::string(what) + " in '" + std::string(line.substr(0, 40)) + "'";
    };
    if (word == "GLOBAL") {
      if (key == "FORMAT") {
        const auto format = parse_format_code(value);
        if (!format || !loaded.set_global_format(*format)) return bad("bad global format");
      } else if (key == "LABEL") {
        const auto index = word_index(kAlignmentWords, value);
        if (!index) return bad("bad label alignment");
        loaded.global_alignment_ = static_cast<Alignment>(*index);
      } else if (key == "WIDTH") {
        const auto width = whole_number(value, kMinColumnWidth, kMaxColumnWidth);
        if (!width) return bad("column width is 1 to 72");
        loaded.global_width_ = *width;
      } else if (key == "RECALC") {
        if (value != "AUTOMATIC" && value != "MANUAL") return bad("bad recalculation");
        loaded.manual_ = value == "MANUAL";
      } else {
        return bad("unknown global setting");
      }
    } else if (word == "WIDTH") {
      const auto column = parse_address(std::string(key) + "1");
      const auto width = whole_number(value, kMinColumnWidth, kMaxColumnWidth);
      if (!column || !width) return bad("bad column width");
      loaded.column_widths_[column->first] = *width;
    } else if (word == "NAME") {
      const auto range = parse_range_text(value);
      if (!valid_name(key) || !range) return bad("bad name");
      std::string name(key);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!loaded.names_.emplace(std::move(name), *range).second) return bad("name given twice");
    } else if (word == "FORMAT") {
      const auto range = parse_range_text(key);
      const auto format = parse_format_code(value);
      if (!range || !format || format->kind == NumberFormat::default_) return bad("bad format");
      loaded.set_format(*range, *format);
    } else if (word == "GRAPH") {
      GraphSettings& graph = loaded.graph_;
      std::string* title = key == "TITLE"      ? &graph.title
                           : key == "SUBTITLE" ? &graph.subtitle
                           : key == "XTITLE"   ? &graph.x_title
                           : key == "YTITLE"   ? &graph.y_title
                                               : nullptr;
      if (key == "TYPE") {
        const auto index = word_index(kGraphTypes, value);
        if (!index) return bad("bad graph type");
        graph.type = static_cast<GraphSettings::Type>(*index);
      } else if (title) {
        auto plain = unescaped(value);
        if (!plain) return bad("bad \\ escape");
        *title = std::move(*plain);
      } else if (key == "X" ||
                 (key.size() == 1 && kGraphData.find(key) != std::string_view::npos)) {
        const auto range = parse_range_text(value);
        if (!range) return bad("bad graph range");
        if (key == "X") {
          graph.x = range;
        } else {
          graph.data[kGraphData.find(key)] = range;
        }
      } else {
        return bad("unknown graph setting");
      }
    } else if (word == "COMM") {
      CommSettings& comm = loaded.comm_;
      std::optional<int> number;
      if (key == "PORT" && (number = whole_number(value, 1, 4))) {
        comm.port = *number;
      } else if (key == "SPEED" && (number = whole_number(value, 110, 19200))) {
        comm.speed = *number;
      } else if (key == "PARITY" && (number = word_index(kParities, value))) {
        comm.parity = static_cast<CommSettings::Parity>(*number);
      } else if (key == "DATA" && (number = whole_number(value, 7, 8))) {
        comm.data_bits = *number;
      } else if (key == "STOP" && (number = whole_number(value, 1, 2))) {
        comm.stop_bits = *number;
      } else if (key == "DIAL" || key == "LOG") {
        auto plain = unescaped(value);
        if (!plain) return bad("bad \\ escape");
        (key == "DIAL" ? comm.dial_number : comm.log_file) = std::move(*plain);
      } else {
        return bad("bad communications setting");
      }
      if (key == "SPEED") {
        if (const auto problem = comm_problem(comm)) return bad(*problem);
      }
    } else if (word == "PRINT") {
      PrintSettings& print = loaded.print_;
      if (key == "RANGE") {
        const auto range = parse_range_text(value);
        if (!range) return bad("bad print range");
        print.range = range;
      } else if (key == "HEADER" || key == "FOOTER") {
        auto plain = unescaped(value);
        if (!plain) return bad("bad \\ escape");
        (key == "HEADER" ? print.header : print.footer) = std::move(*plain);
      } else if (key == "LENGTH") {
        const auto length =
            whole_number(value, PrintSettings::kMinPageLength, PrintSettings::kMaxPageLength);
        if (!length) return bad("the page length is 10 to 100 lines");
        print.page_length = *length;
        has_page_length = true;
      } else {
        return bad("unknown print setting");
      }
    } else {
      return bad("unknown line");
    }
  }
  if (version == 0) return "not a Tabulane worksheet (empty file)";
  if (version >= 2 && !has_page_length) {
    return "line " + std::to_string(line_number + 1) +
           ": cut short (the file ends before its last line, PRINT LENGTH)";
  }
  // Values are parsed once every name is known.
  for (const PendingCell& cell : pending) {
    if (!is_label_prefix(cell.entry.front())) {
      CompileResult compiled = compile_formula(cell.entry, &loaded.names_);
      if (const auto& error = compiled.error) {
        return "line " + std::to_string(cell.line) + ": " + cell_text(key_cell(cell.key)) + ": " +
               error->reason + " at character " + std::to_string(error->position + 1);
      }
      // A file written by hand may spell references in lower case: kept as typed ones are.
      loaded.cells_.at(cell.key).entry = std::move(compiled.entry);
    }
  }
  if (!loaded.rebuild()) return std::string(kLoadCancelled);
  loaded.changed_ = false;
  *this = std::move(loaded);
  return std::nullopt;
}

}  // namespace tabulane
