// The worksheet file: plain text, one line a fact (docs/worksheet-format.md). Version 1
// holds cells only and is still written for sheets that need nothing more, so older
// files and the sheets saved from them stay byte for byte the same; version 2 adds the
// settings, names, formats and widths, and escapes control bytes so that every entry
// comes back exactly.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "tabulane/sheet/number_chars.h"
#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

constexpr std::string_view kHeaderStem = "TABULANE WORKSHEET ";
constexpr int kNewestVersion = 2;

bool needs_escape(unsigned char c) {
  // Bytes above 0x7F are left alone, so UTF-8 text stays readable in the file. A line feed must be
  // escaped, since it would end the line.
  return c < 0x20 || c == 0x7F;
}

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is doubled so that text which already looks like an escape survives: a typed
    // \x09 is written as \\x09 and comes back as typed, while a real tab is written as \x09.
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
  // The writer uses capitals only; small letters are accepted as well when reading.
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
    // All four characters must be present. An escape cut off at the end, such as \x0, falls
    // through to the refusal below, as does a backslash before any other character.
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

// The bytes of one character at `text[at]`. The cells hold code page 437, a byte a
// character, but a file written in another editor may hold UTF-8: a lead byte followed by
// all its continuation bytes is taken whole, so a quote never cuts such a character in half.
size_t character_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 1;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// At most `limit` characters from the start of `text`.
std::string_view first_characters(std::string_view text, size_t limit) {
  size_t end = 0;
  for (size_t count = 0; count < limit && end < text.size(); ++count) {
    end += character_length(text, end);
  }
  return text.substr(0, end);
}

// How much of a damaged line an error quotes.
constexpr size_t kQuotedCharacters = 40;

std::optional<int> whole_number(std::string_view text, int low, int high) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up, so "12a" and an empty text are refused, and a number too big
  // for int is reported by from_chars as an error.
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
    return std::nullopt;
  }
  return number;
}

// The first word of a line and what follows the blank after it.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
  // Splits at the first blank only. Further blanks belong to the rest, so an entry keeps its inner
  // and leading blanks.
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

constexpr std::string_view kAlignmentWords[] = {"LEFT", "RIGHT", "CENTRE"};
constexpr std::string_view kGraphTypes[] = {"BAR", "LINE", "PIE"};
constexpr std::string_view kParities[] = {"NONE", "ODD", "EVEN"};
constexpr std::string_view kGraphData = "ABCDEF";
constexpr std::pair<std::string_view, std::string GraphSettings::*> kGraphTitles[] = {
    {"TITLE", &GraphSettings::title},
    {"SUBTITLE", &GraphSettings::subtitle},
    {"XTITLE", &GraphSettings::x_title},
    {"YTITLE", &GraphSettings::y_title}};

template <size_t N>
std::optional<int> word_index(const std::string_view (&words)[N], std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

// A computed value as a VALUE line writes it: the shortest text that reads back as the same
// number, or ERR or NA.
std::string value_text(const Value& value) {
  if (value.kind == Value::Kind::err) return "ERR";
  if (value.kind == Value::Kind::na) return "NA";
  return double_text(value.number);
}

std::optional<Value> parse_value_text(std::string_view text) {
  if (text == "ERR") return Value::err();
  if (text == "NA") return Value::na();
  double number = 0;
  if (!whole_text_as_double(text, number) || !std::isfinite(number)) return std::nullopt;
  return Value::of(number);
}

}  // namespace

// Writes the file one record kind after another; the reader below has one function for
// each of these kinds, named alike.
struct Worksheet::FileWriter {
  const Worksheet& sheet;
  bool plain;  // version 1: cells only, written as typed
  std::string text;

  void line(std::string_view a, std::string_view b, std::string_view c = {}) {
    text.append(a);
    text += ' ';
    text.append(b);
    if (!c.empty()) {
      text += ' ';
      text.append(c);
    }
    text += '\n';
  }

  void write_global() {
    line("GLOBAL", "FORMAT", format_code(sheet.global_format_));
    line("GLOBAL", "LABEL", kAlignmentWords[static_cast<int>(sheet.global_alignment_)]);
    line("GLOBAL", "WIDTH", std::to_string(sheet.global_width_));
    line("GLOBAL", "RECALC", sheet.manual_ ? "MANUAL" : "AUTOMATIC");
    if (sheet.iterations_ != kMinIterations) {
      line("GLOBAL", "ITERATION", std::to_string(sheet.iterations_));
    }
  }
  void write_widths() {
    for (const auto& [column, width] : sheet.column_widths_) {
      line("WIDTH", column_text(column), std::to_string(width));
    }
  }
  void write_names() {
    for (const auto& [name, range] : sheet.names_) line("NAME", name, range_text(range));
  }
  void write_cells() {
    sheet.cells_.for_each([this](uint32_t key, const Cell& cell) {
      line(cell_text(key_cell(key)), plain ? cell.entry : escaped(cell.entry));
    });
  }
  // A circle's values depend on the recalculations it has been through: they are kept, so
  // that the sheet read back shows what this one shows.
  void write_values() {
    sheet.cells_.for_each([this](uint32_t key, const Cell& cell) {
      if (cell.on_circle) line("VALUE", cell_text(key_cell(key)), value_text(cell.result));
    });
  }
  // Each block of cells with one format as one range (FormatMap::blocks).
  void write_formats() {
    for (const FormatMap::Block& block : sheet.formats_.blocks()) {
      const Range& range = block.range;
      line("FORMAT", range.first == range.last ? cell_text(range.first) : range_text(range),
           format_code(block.format));
    }
  }
  void write_graph() {
    const GraphSettings& graph = sheet.graph_;
    line("GRAPH", "TYPE", kGraphTypes[static_cast<int>(graph.type)]);
    if (graph.x) line("GRAPH", "X", range_text(*graph.x));
    for (int i = 0; i < GraphSettings::kDataRanges; ++i) {
      if (graph.data[i]) line("GRAPH", kGraphData.substr(i, 1), range_text(*graph.data[i]));
    }
    for (const auto& [word, title] : kGraphTitles) {
      if (!(graph.*title).empty()) line("GRAPH", word, escaped(graph.*title));
    }
  }
  void write_comm() {
    const CommSettings& comm = sheet.comm_;
    line("COMM", "PORT", std::to_string(comm.port));
    line("COMM", "SPEED", std::to_string(comm.speed));
    line("COMM", "PARITY", kParities[static_cast<int>(comm.parity)]);
    line("COMM", "DATA", std::to_string(comm.data_bits));
    line("COMM", "STOP", std::to_string(comm.stop_bits));
    if (!comm.dial_number.empty()) line("COMM", "DIAL", escaped(comm.dial_number));
    if (!comm.log_file.empty()) line("COMM", "LOG", escaped(comm.log_file));
  }
  // Always last: its LENGTH line is the file's end mark (see FileReader::finish).
  void write_print() {
    const PrintSettings& print = sheet.print_;
    if (print.range) line("PRINT", "RANGE", range_text(*print.range));
    if (!print.header.empty()) line("PRINT", "HEADER", escaped(print.header));
    if (!print.footer.empty()) line("PRINT", "FOOTER", escaped(print.footer));
    line("PRINT", "LENGTH", std::to_string(print.page_length));
  }
};

std::string Worksheet::serialize() const {
  const Worksheet defaults{};
  bool plain = formats_.empty() && names_.empty() && column_widths_.empty() &&
               global_format_ == defaults.global_format_ &&
               global_alignment_ == defaults.global_alignment_ &&
               global_width_ == defaults.global_width_ && manual_ == defaults.manual_ &&
               iterations_ == defaults.iterations_ && circular_cells_ == 0 &&
               graph_ == defaults.graph_ && comm_ == defaults.comm_ && print_ == defaults.print_;
  if (plain) {
    cells_.for_each([&plain](uint32_t, const Cell& cell) {
      if (!plain) return;
      for (const char c : cell.entry) {
        if (needs_escape(static_cast<unsigned char>(c))) plain = false;
      }
    });
  }
  FileWriter writer{*this, plain, std::string(kHeaderStem)};
  writer.text += plain ? "1\n" : "2\n";
  if (plain) {
    writer.write_cells();
    return std::move(writer.text);
  }
  writer.write_global();
  writer.write_widths();
  writer.write_names();
  writer.write_cells();
  writer.write_values();
  writer.write_formats();
  writer.write_graph();
  writer.write_comm();
  writer.write_print();
  return std::move(writer.text);
}

// Reads a file line by line into a sheet of its own, which takes the loaded one's place
// only when the whole file is sound. Each read_ function takes one record kind's line
// and returns what is wrong with it, if anything.
struct Worksheet::FileReader {
  using Problem = std::optional<std::string>;

  explicit FileReader(size_t max_cells) : max_cells(max_cells) {}

  Worksheet loaded;
  size_t max_cells;
  int version = 0;  // 0 until the header line is read
  size_t line_number = 0;
  std::string_view line;  // the line being read, for the error texts
  // Every version 2 file Tabulane writes ends with its PRINT LENGTH line, so a file without
  // one was cut short at a line end (a copy broken off, a disk that filled under an older
  // save): the lines after the cut are lost, and the file is refused rather than half read.
  bool has_page_length = false;
  // Values are parsed once every name is known, at the end.
  struct PendingCell {
    size_t line;
    uint32_t key;
    std::string entry;
  };
  std::vector<PendingCell> pending;
  // The values kept for the cells of circles, by cell, checked at the end.
  struct KeptValue {
    size_t line;
    Value value;
  };
  std::map<uint32_t, KeptValue> kept_values;

  std::string where() const { return "line " + std::to_string(line_number) + ": "; }
  std::string bad(std::string_view what) const {
    return where() + std::string(what) + " in '" +
           std::string(first_characters(line, kQuotedCharacters)) + "'";
  }

  // One line of the file, without its line end.
  Problem read_line(std::string_view text) {
    ++line_number;
    line = text;
    // A file that went through a CRLF conversion: no version writes a raw CR itself.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (version == 0) return read_header();
    if (line.empty()) return std::nullopt;
    const auto [word, rest] = split_word(line);
    if (const auto place = parse_address(word)) return read_cell(word, *place, rest);
    if (version < 2) {
      if (rest.empty()) return where() + "expected a cell address and an entry";
      return where() + "bad cell address '" + std::string(word) + "'";
    }
    using Read = Problem (FileReader::*)(std::string_view key, std::string_view value);
    static constexpr struct {
      std::string_view word;
      Read read;
    } kRecords[] = {
        {"GLOBAL", &FileReader::read_global}, {"WIDTH", &FileReader::read_width},
        {"NAME", &FileReader::read_name},     {"FORMAT", &FileReader::read_format},
        {"GRAPH", &FileReader::read_graph},   {"COMM", &FileReader::read_comm},
        {"PRINT", &FileReader::read_print},   {"VALUE", &FileReader::read_value},
    };
    const auto [key, value] = split_word(rest);
    for (const auto& record : kRecords) {
      if (record.word == word) return (this->*record.read)(key, value);
    }
    return bad("unknown line");
  }

  Problem read_header() {
    if (line.substr(0, kHeaderStem.size()) != kHeaderStem) {
      return "not a Tabulane worksheet (no header line)";
    }
    const auto number = whole_number(line.substr(kHeaderStem.size()), 1, 1000000);
    if (!number) return where() + "bad worksheet header";
    if (*number > kNewestVersion) {
      return where() + "worksheet version " + std::to_string(*number) +
             " is newer than this Tabulane reads";
    }
    version = *number;
    return std::nullopt;
  }

  Problem read_cell(std::string_view address, std::pair<int, int> place, std::string_view rest) {
    if (rest.empty()) return where() + "expected a cell address and an entry";
    // An escape takes four characters for one, so only a line longer than that is refused
    // before it is unescaped.
    const auto too_long = [&] {
      return where() + std::string(address) + ": entry longer than " +
             std::to_string(kLongestEntryInFile) + " characters";
    };
    if (rest.size() > 4 * kLongestEntryInFile) return too_long();
    std::string entry(rest);
    if (version >= 2) {
      auto plain = unescaped(rest);
      if (!plain) return where() + "bad \\ escape in the entry";
      entry = std::move(*plain);
    }
    if (entry.empty()) return where() + "expected a cell address and an entry";
    if (entry.size() > kLongestEntryInFile) return too_long();
    const uint32_t key = cell_key({place.first, place.second});
    if (loaded.cells_.find(key)) return where() + "cell " + std::string(address) + " given twice";
    if (loaded.cells_.size() >= max_cells) return std::string(kMemoryFull);
    Cell cell;
    cell.kind = is_label_prefix(entry.front()) ? Cell::Kind::label : Cell::Kind::value;
    if (cell.kind == Cell::Kind::value && !starts_value(entry.front())) {
      return where() + "bad entry for " + std::string(address);
    }
    cell.entry = entry;
    cell.result = Value::of(0);  // what a circle starts from, as a typed one does
    loaded.cells_.add(key, std::move(cell));
    pending.push_back({line_number, key, std::move(entry)});
    return std::nullopt;
  }

  Problem read_global(std::string_view key, std::string_view value) {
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
    } else if (key == "ITERATION") {
      const auto count = whole_number(value, kMinIterations, kMaxIterations);
      if (!count) return bad("the iteration count is 1 to 50");
      loaded.iterations_ = *count;
    } else {
      return bad("unknown global setting");
    }
    return std::nullopt;
  }

  Problem read_value(std::string_view address, std::string_view value) {
    const auto place = parse_address(address);
    const auto kept = parse_value_text(value);
    if (!place || !kept) return bad("bad value");
    const uint32_t key = cell_key({place->first, place->second});
    if (!kept_values.emplace(key, KeptValue{line_number, *kept}).second) {
      return bad("value given twice");
    }
    return std::nullopt;
  }

  // The kept values go to their cells, which then stand for them (see Sweep::load).
  Problem keep_values() {
    for (const auto& [key, kept] : kept_values) {
      Cell* cell = loaded.cells_.find(key);
      if (!cell || cell->kind != Cell::Kind::value) {
        return "line " + std::to_string(kept.line) + ": a value kept for " +
               cell_text(key_cell(key)) + ", which holds no value entry";
      }
      cell->result = kept.value;
      loaded.kept_values_.insert(key);
    }
    return std::nullopt;
  }

  Problem read_width(std::string_view column_letters, std::string_view value) {
    const auto column = parse_address(std::string(column_letters) + "1");
    const auto width = whole_number(value, kMinColumnWidth, kMaxColumnWidth);
    if (!column || !width) return bad("bad column width");
    loaded.column_widths_[column->first] = *width;
    return std::nullopt;
  }

  Problem read_name(std::string_view name, std::string_view value) {
    const auto range = parse_range_text(value);
    if (!valid_name(name) || !range) return bad("bad name");
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!loaded.names_.emplace(std::move(upper), *range).second) return bad("name given twice");
    return std::nullopt;
  }

  Problem read_format(std::string_view cells, std::string_view value) {
    const auto range = parse_range_text(cells);
    const auto format = parse_format_code(value);
    if (!range || !format || format->kind == NumberFormat::default_) return bad("bad format");
    loaded.set_format(*range, *format);
    return std::nullopt;
  }

  Problem read_graph(std::string_view key, std::string_view value) {
    GraphSettings& graph = loaded.graph_;
    if (key == "TYPE") {
      const auto index = word_index(kGraphTypes, value);
      if (!index) return bad("bad graph type");
      graph.type = static_cast<GraphSettings::Type>(*index);
      return std::nullopt;
    }
    for (const auto& [word, title] : kGraphTitles) {
      if (key != word) continue;
      auto plain = unescaped(value);
      if (!plain) return bad("bad \\ escape");
      graph.*title = std::move(*plain);
      return std::nullopt;
    }
    const size_t data = key.size() == 1 ? kGraphData.find(key) : std::string_view::npos;
    if (key != "X" && data == std::string_view::npos) return bad("unknown graph setting");
    const auto range = parse_range_text(value);
    if (!range) return bad("bad graph range");
    (key == "X" ? graph.x : graph.data[data]) = range;
    return std::nullopt;
  }

  Problem read_comm(std::string_view key, std::string_view value) {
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
    return std::nullopt;
  }

  Problem read_print(std::string_view key, std::string_view value) {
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
    return std::nullopt;
  }

  // After the last line: the file is whole, and its values parse with every name known.
  Problem finish() {
    if (version == 0) return "not a Tabulane worksheet (empty file)";
    if (version >= 2 && !has_page_length) {
      return "line " + std::to_string(line_number + 1) +
             ": cut short (the file ends before its last line, PRINT LENGTH)";
    }
    for (const PendingCell& cell : pending) {
      if (is_label_prefix(cell.entry.front())) continue;
      CompileResult compiled = compile_formula(cell.entry, &loaded.names_);
      if (const auto& error = compiled.error) {
        return "line " + std::to_string(cell.line) + ": " + cell_text(key_cell(cell.key)) + ": " +
               error->reason + " at character " + std::to_string(error->position + 1);
      }
      // A file written by hand may spell references in lower case: kept as typed ones are.
      // The parsed entry is the cell's: the sheet is not parsed again (see rebuild).
      Cell& parsed = *loaded.cells_.find(cell.key);
      parsed.entry = std::move(compiled.entry);
      parsed.formula = std::move(compiled.formula);
    }
    return std::nullopt;
  }
};

std::optional<std::string> Worksheet::load(std::string_view text, size_t max_cells) {
  FileReader reader(max_cells);
  reader.loaded.progress_ = progress_;
  const size_t text_size = text.size();
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if ((reader.line_number + 1) % kProgressInterval == 0 &&
        !keep_going(Work::load, text_size - text.size(), text_size)) {
      return std::string(kLoadCancelled);
    }
    if (auto problem = reader.read_line(line)) return problem;
  }
  if (auto problem = reader.finish()) return problem;
  if (auto problem = reader.keep_values()) return problem;
  const bool finished = reader.loaded.rebuild(Sweep::load);
  reader.loaded.kept_values_.clear();
  if (!finished) return std::string(kLoadCancelled);
  reader.loaded.changed_ = false;
  *this = std::move(reader.loaded);
  return std::nullopt;
}

}  // namespace tabulane
