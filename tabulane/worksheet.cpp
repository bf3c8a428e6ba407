/*
 * Keeps a sparse grid of typed entries and computes formulas from their text whenever a number is
 * asked for; no result is cached, so a changed cell needs no recalculation step. store() and
 * load() run value entries through FormulaParser without a worksheet, so cells_ takes in only
 * values that parse. value() and shown() go through evaluate(), which parses the cell's text again
 * with the worksheet at hand, and a reference met there calls evaluate() one level deeper. Keys in
 * cells_ are (row, column) while the functions take the column first, so lookups swap the pair.
 */
#include "tabulane/worksheet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace tabulane {

namespace {

constexpr std::string_view kFileHeader = "TABULANE WORKSHEET 1";
constexpr int kMaxDepth = 64;  // nested references before a formula counts as circular

bool is_label_prefix(char c) {
  return c == '\'' || c == '"' || c == '^';
}

}  // namespace

// Recursive descent over a value's text. With a worksheet it computes; without one it
// only checks the syntax.
class FormulaParser {
 public:
  // The text is held as a view, so the caller's string has to outlive the parser. A parser reads
  // its text once: pos_ is not reset.
  FormulaParser(std::string_view text, const Worksheet* sheet, int depth)
      : text_(text), sheet_(sheet), depth_(depth) {}

  // The value, or nullopt for a syntax error or a value that cannot be computed.
  std::optional<double> parse() {
    auto result = expression();
    skip_blanks();
    // Leftover text is a syntax error: in "1 2" the expression ends after the 1 and the 2 is still
    // unread.
    if (!ok_ || pos_ != text_.size()) return std::nullopt;
    return result;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  double fail() {
    ok_ = false;
    return 0;
  }

  // Adds or subtracts whole terms, which gives * and / their precedence and groups from the left:
  // 2+3*4 is 2 + 12 = 14, and 8-3-2 is 5 - 2 = 3.
  double expression() {
    double result = term();
    while (ok_) {
      if (take('+')) {
        result += term();
      } else if (take('-')) {
        result -= term();
      } else {
        break;
      }
    }
    return result;
  }

  double term() {
    double result = factor();
    while (ok_) {
      if (take('*')) {
        result *= factor();
      } else if (take('/')) {
        const double divisor = factor();
        // In a syntax check every reference counts 0, so testing the divisor then would refuse a
        // good formula such as +B1/A1. With a worksheet, a zero divisor only marks the result and
        // parsing goes on.
        if (sheet_ && divisor == 0) {
          computable_ = false;
        } else if (sheet_) {
          result /= divisor;
        }
      } else {
        break;
      }
    }
    return result;
  }

  double factor() {
    if (!ok_) return 0;
    if (take('+')) return factor();
    if (take('-')) return -factor();
    if (take('(')) {
      const double inner = expression();
      if (!take(')')) return fail();
      return inner;
    }
    skip_blanks();
    if (pos_ >= text_.size()) return fail();
    const char c = text_[pos_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    if (c == '@') return function();
    if (std::isalpha(static_cast<unsigned char>(c))) {
      const auto ref = reference();
      if (!ref) return fail();
      return cell_value(ref->first, ref->second);
    }
    return fail();
  }

  double number() {
    const size_t start = pos_;
    bool digits = false;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      ++pos_;
      digits = true;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        ++pos_;
        digits = true;
      }
    }
    if (!digits) return fail();
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      // The exponent is taken only when a digit follows it. In "2e+" the number ends at 2 and the
      // rest is left for parse() to refuse.
      if (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
        while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) ++p;
        pos_ = p;
      }
    }
    // strtod needs a terminated string, which a view does not promise, and the copy also keeps it
    // from reading past the characters scanned above.
    const std::string digits_text(text_.substr(start, pos_ - start));
    const double result = std::strtod(digits_text.c_str(), nullptr);
    if (!std::isfinite(result)) return fail();
    return result;
  }

  // Takes letters, then digits, and leaves the range check to parse_address(). It stops before a
  // '.', so in A1..B5 the two dots are left for function().
  std::optional<std::pair<int, int>> reference() {
    skip_blanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return Worksheet::parse_address(text_.substr(start, pos_ - start));
  }

  double function() {
    ++pos_;  // '@'
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    std::string name(text_.substr(start, pos_ - start));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name != "SUM" || !take('(')) return fail();
    double total = 0;
    // Each argument is a cell or a range, a lone cell being a range whose two ends are equal.
    // Cells named by several arguments count once for each: @SUM(A1,A1) adds A1 twice.
    do {
      const auto first = reference();
      if (!first) return fail();
      auto last = first;
      if (take('.')) {
        if (!take('.')) return fail();
        last = reference();
        if (!last) return fail();
      }
      if (sheet_) {
        // The corners may come in either order: B5..A1 covers the same cells as A1..B5.
        const int c0 = std::min(first->first, last->first),
                  c1 = std::max(first->first, last->first);
        const int r0 = std::min(first->second, last->second),
                  r1 = std::max(first->second, last->second);
        // Only the cells that exist: a range may be large and mostly empty.
        for (const auto& [key, cell] : sheet_->cells_) {
          const int row = key.first, column = key.second;
          if (row < r0 || row > r1 || column < c0 || column > c1) continue;
          total += cell_value(column, row);
        }
      }
    } while (ok_ && take(','));
    if (!take(')')) return fail();
    return total;
  }

  double cell_value(int column, int row) {
    if (!sheet_) return 0;
    const Cell* cell = sheet_->cell(column, row);
    if (!cell || cell->kind == Cell::Kind::label) return 0;
    // The extra level is what ends a circular reference: evaluate() gives up past kMaxDepth, and
    // the failure passes back up through computable_ of each parser on the way.
    const auto v = sheet_->evaluate(*cell, depth_ + 1);
    if (!v) {
      computable_ = false;
      return 0;
    }
    return *v;
  }

 public:
  bool computable() const { return computable_; }

 private:
  std::string_view text_;
  const Worksheet* sheet_;
  int depth_;
  size_t pos_ = 0;
  bool ok_ = true;
  // Kept apart from ok_ because the syntax is still good: parse() returns a number even when this
  // is false, so evaluate() must ask computable() before using it.
  bool computable_ = true;
};

const Cell* Worksheet::cell(int column, int row) const {
  const auto it = cells_.find({row, column});
  return it == cells_.end() ? nullptr : &it->second;
}

// Letters are not among these, so A1+1 is stored as a label; a formula that begins with a
// reference is typed +A1+1.
bool Worksheet::starts_value(char first) {
  return std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' ||
         first == '.' || first == '(' || first == '@';
}

// The number computed here means nothing, as references count 0. A formula such as 1/0 passes and
// fails only when it is evaluated.
bool Worksheet::valid_value(std::string_view text) {
  return FormulaParser(text, nullptr, 0).parse().has_value();
}

Worksheet::StoreResult Worksheet::store(int column, int row, std::string_view typed,
                                        size_t cell_room) {
  if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows) {
    return StoreResult::bad_value;
  }
  if (typed.empty()) {
    erase_cell(column, row);
    return StoreResult::stored;
  }
  Cell cell;
  if (starts_value(typed.front())) {
    if (!valid_value(typed)) return StoreResult::bad_value;
    cell.kind = Cell::Kind::value;
    cell.entry = std::string(typed);
  } else {
    cell.kind = Cell::Kind::label;
    cell.entry = is_label_prefix(typed.front()) ? std::string(typed) : "'" + std::string(typed);
  }
  const auto key = std::make_pair(row, column);
  // Replacing an existing cell adds none, so it is allowed even when the sheet is full.
  if (!cells_.count(key) && cells_.size() >= cell_room) return StoreResult::full;
  cells_[key] = std::move(cell);
  changed_ = true;
  return StoreResult::stored;
}

void Worksheet::erase_cell(int column, int row) {
  if (cells_.erase({row, column})) changed_ = true;
}

void Worksheet::clear() {
  cells_.clear();
  changed_ = false;
}

uint16_t Worksheet::extent_columns() const {
  int last = 0;
  for (const auto& entry : cells_) last = std::max(last, entry.first.second);
  return static_cast<uint16_t>(last + 1);
}

uint16_t Worksheet::extent_rows() const {
  // The keys sort by row first, so the last one holds the greatest row; the greatest column can be
  // anywhere, hence the scan in extent_columns().
  return static_cast<uint16_t>(cells_.empty() ? 1 : cells_.rbegin()->first.first + 1);
}

std::optional<double> Worksheet::evaluate(const Cell& cell, int depth) const {
  if (cell.kind == Cell::Kind::label) return 0.0;
  // Depths 0 to 64 are computed, so a chain of up to 65 value cells works and a longer one counts
  // as circular even if it is not.
  if (depth > kMaxDepth) return std::nullopt;
  FormulaParser parser(cell.entry, this, depth);
  const auto result = parser.parse();
  // The finite check catches overflow from arithmetic, such as 1e308*10, which number() cannot
  // see.
  if (!result || !parser.computable() || !std::isfinite(*result)) return std::nullopt;
  return result;
}

std::optional<double> Worksheet::value(int column, int row) const {
  const Cell* c = cell(column, row);
  if (!c) return 0.0;
  return evaluate(*c, 0);
}

namespace {

// The shortest general form of a number that fits in `room` characters, or "".
std::string format_number(double number, int room) {
  if (number == 0) number = 0;  // no "-0"
  char text[64];
  if (number == std::trunc(number) && std::fabs(number) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", number);
    if (static_cast<int>(std::string_view(text).size()) <= room) return text;
  }
  // Going down from ten digits, the first text that fits keeps the most precision. With room 5,
  // 1234567 fails until one digit gives "1e+06"; with room 8, a third becomes "0.333333".
  for (int precision = 10; precision >= 1; --precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, number);
    if (static_cast<int>(std::string_view(text).size()) <= room) return text;
  }
  return "";
}

}  // namespace

std::string Worksheet::shown(int column, int row, int width) const {
  const Cell* c = cell(column, row);
  if (!c || width <= 0) return "";
  if (c->kind == Cell::Kind::label) {
    const std::string text = c->entry.substr(1);
    const int length = static_cast<int>(text.size());
    if (length >= width) return text;
    switch (c->entry.front()) {
      case '"':
        // Leaves the last column blank, as values do: "ab" in width 9 gets 6 blanks before it and
        // ends in column 8.
        return std::string(width - 1 - std::min(length, width - 1), ' ') + text;
      case '^': {
        const int left = (width - length) / 2;
        return std::string(left, ' ') + text;
      }
      default:
        return text;
    }
  }
  const int room = width - 1;  // a blank after every value keeps neighbours apart
  const auto v = evaluate(*c, 0);
  std::string text = v ? format_number(*v, room) : "ERR";
  if (text.empty()) text = std::string(room, '*');
  return std::string(room - static_cast<int>(text.size()), ' ') + text + " ";
}

// Column 255 gives 255 / 26 = 9, the letter I, and 255 % 26 = 21, the letter V: "IV".
std::string Worksheet::column_name(int column) {
  std::string name;
  if (column >= 26) name += static_cast<char>('A' + column / 26 - 1);
  name += static_cast<char>('A' + column % 26);
  return name;
}

std::string Worksheet::address(int column, int row) {
  return column_name(column) + std::to_string(row + 1);
}

std::optional<std::pair<int, int>> Worksheet::parse_address(std::string_view text) {
  size_t pos = 0;
  int column = 0, letters = 0;
  while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos]))) {
    // Letters count from 1, so that A and AA differ: IV is 9 * 26 + 22 = 256, and the decrement
    // below makes it column 255.
    column = column * 26 + (std::toupper(static_cast<unsigned char>(text[pos])) - 'A' + 1);
    ++pos;
    if (++letters > 2) return std::nullopt;
  }
  // Refuses a missing row and a leading zero, so A01 is not a second spelling of A1.
  if (letters == 0 || pos == text.size() || text[pos] == '0') return std::nullopt;
  int row = 0;
  for (; pos < text.size(); ++pos) {
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return std::nullopt;
    row = row * 10 + (text[pos] - '0');
    // Checked after each digit, so a long run of digits is refused before row can overflow.
    if (row > kMaxRows) return std::nullopt;
  }
  --column;
  if (column >= kMaxColumns || row < 1) return std::nullopt;
  return std::make_pair(column, row - 1);
}

std::string Worksheet::serialize() const {
  std::string text(kFileHeader);
  text += '\n';
  // Map order writes row by row, A1, B1, A2, so equal contents give equal text.
  for (const auto& [key, cell] : cells_) {
    text += address(key.second, key.first);
    text += ' ';
    text += cell.entry;
    text += '\n';
  }
  return text;
}

std::optional<std::string> Worksheet::load(std::string_view text) {
  // Cells gather here and replace cells_ only after the last line has passed, so an early return
  // leaves the sheet and changed_ as they were.
  std::map<std::pair<int, int>, Cell> loaded;
  size_t line_number = 0;
  bool header_seen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (!header_seen) {
      if (line != kFileHeader) return "not a Tabulane worksheet (no header line)";
      header_seen = true;
      continue;
    }
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    // Also refuses an address with nothing after the blank, which is why entry.front() below has a
    // character to read.
    if (blank == std::string_view::npos || blank + 1 == line.size()) {
      return where + "expected a cell address and an entry";
    }
    const auto place = parse_address(line.substr(0, blank));
    if (!place) return where + "bad cell address '" + std::string(line.substr(0, blank)) + "'";
    const std::string_view entry = line.substr(blank + 1);
    Cell cell;
    if (is_label_prefix(entry.front())) {
      cell.kind = Cell::Kind::label;
    } else if (starts_value(entry.front()) && valid_value(entry)) {
      cell.kind = Cell::Kind::value;
    } else {
      return where + "bad entry for " + std::string(line.substr(0, blank));
    }
    cell.entry = std::string(entry);
    // A repeated address is accepted, and the later line wins.
    loaded[{place->second, place->first}] = std::move(cell);
  }
  if (!header_seen) return "not a Tabulane worksheet (empty file)";
  cells_ = std::move(loaded);
  changed_ = false;
  return std::nullopt;
}

}  // namespace tabulane
