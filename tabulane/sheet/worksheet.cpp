#include "tabulane/sheet/worksheet.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <iterator>

#include "tabulane/sheet/number_chars.h"

namespace tabulane {

namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char first.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// A value entry that is a number alone, as a number is stored (formula.h: number_text).
bool plain_number(std::string_view entry) {
  double number = 0;
  return whole_text_as_double(entry, number);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// --- addresses and entries ---

std::optional<std::pair<int, int>> Worksheet::parse_address(std::string_view text) {
  if (!text.empty() && text.front() == '$') return std::nullopt;
  // A `$` is refused anywhere, so A$1 is no address here, although parse_range() accepts such
  // marks.
  if (text.find('$') != std::string_view::npos) return std::nullopt;
  const auto cell = parse_cell_text(text);
  if (!cell) return std::nullopt;
  return std::make_pair(cell->column, cell->row);
}

bool Worksheet::starts_value(char first) {
  // #NOT#... and $A$1... are formulas too.
  return std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' ||
         first == '.' || first == '(' || first == '@' || first == '#' || first == '$';
}

bool Worksheet::valid_value(std::string_view text) {
  // With no name table given, an unknown name is no error; check_value() passes names_ and so
  // tests against this sheet.
  return !compile_formula(text, nullptr).error;
}

std::optional<ParseError> Worksheet::check_value(std::string_view text) const {
  return compile_formula(text, &names_).error;
}

void Worksheet::compile(Cell& cell) const {
  // A label gets an empty formula, so no earlier parse stays attached to it.
  if (cell.kind != Cell::Kind::value) {
    cell.formula = Formula();
    return;
  }
  CompileResult compiled = compile_formula(cell.entry, &names_);
  // An entry that no longer parses (which adjustment never produces) computes as ERR.
  cell.formula = compiled.error ? Formula() : std::move(compiled.formula);
}

// --- cells ---

const Cell* Worksheet::cell(int column, int row) const {
  if (!on_sheet({column, row})) return nullptr;
  return slot(cell_key({column, row}));
}

void Worksheet::set_cell(uint32_t key, Cell cell) {
  if (Cell* old = slot(key)) {
    remove_reader(key, *old);
    // The value stands until the cell is computed: a circle is computed from it. A cell
    // that was on a circle counts as one until the next recalculation finds out.
    cell.result = old->result;
    if (old->on_circle) {
      if (cell.kind == Cell::Kind::value && !cell.formula.operands.empty()) {
        cell.on_circle = true;
      } else {
        --circular_cells_;
      }
    }
    *old = std::move(cell);
    add_reader(key, *old);
  } else {
    // A new cell stands for what an empty cell reads as until it is computed.
    cell.result = Value::of(0);
    add_reader(key, cells_.add(key, std::move(cell)));
    const int column = key_cell(key).column;
    if (column_cells_[column]++ == 0) occupied_columns_[column / 64] |= column_bit(column);
  }
}

Worksheet::StoreResult Worksheet::store(int column, int row, std::string_view typed,
                                        size_t cell_room) {
  if (!on_sheet({column, row})) {
    parse_error_ = {0, "Outside the worksheet"};
    return StoreResult::bad_value;
  }
  if (typed.empty()) {
    erase_cell(column, row);
    return StoreResult::stored;
  }
  Cell cell;
  if (starts_value(typed.front())) {
    CompileResult compiled = compile_formula(typed, &names_);
    if (compiled.error) {
      parse_error_ = *compiled.error;
      return StoreResult::bad_value;
    }
    cell.kind = Cell::Kind::value;
    cell.entry = std::move(compiled.entry);
    cell.formula = std::move(compiled.formula);
  } else {
    cell.kind = Cell::Kind::label;
    cell.entry = is_label_prefix(typed.front())
                     ? std::string(typed)
                     : alignment_prefix(global_alignment_) + std::string(typed);
  }
  const uint32_t key = cell_key({column, row});
  if (!slot(key) && cells_.size() >= cell_room) return StoreResult::full;
  set_cell(key, std::move(cell));
  changed_ = true;
  after_change({key});
  return StoreResult::stored;
}

void Worksheet::erase_cell(int column, int row) {
  if (!on_sheet({column, row})) return;
  const uint32_t key = cell_key({column, row});
  const Cell* cell = cells_.find(key);
  if (!cell) return;
  remove_reader(key, *cell);
  drop_cell(key, *cell);
  changed_ = true;
  after_change({key});
}

void Worksheet::erase(const Range& range) {
  std::vector<uint32_t> erased;
  cells_.for_each_in(range, [&](uint32_t key, const Cell& cell) {
    remove_reader(key, cell);
    erased.push_back(key);
  });
  if (erased.empty()) return;
  for (const uint32_t key : erased) drop_cell(key, *cells_.find(key));
  changed_ = true;
  after_change(erased);
}

void Worksheet::clear() {
  ProgressCallback progress = std::move(progress_);
  // The row tables are kept, emptied: a new sheet would make them again at its first cell.
  CellStore cells = std::move(cells_);
  RowPages<Mark> marks = std::move(mark_rows_);
  cells.clear();
  marks.clear();
  *this = Worksheet();
  progress_ = std::move(progress);
  cells_ = std::move(cells);
  mark_rows_ = std::move(marks);
}

uint16_t Worksheet::extent_columns() const {
  for (int word = static_cast<int>(occupied_columns_.size()) - 1; word >= 0; --word) {
    const uint64_t bits = occupied_columns_[static_cast<size_t>(word)];
    if (bits != 0) return static_cast<uint16_t>(word * 64 + 64 - std::countl_zero(bits));
  }
  return 1;  // an empty sheet is one column wide
}

void Worksheet::drop_cell(uint32_t key, const Cell& cell) {
  const int column = key_cell(key).column;
  if (--column_cells_[column] == 0) occupied_columns_[column / 64] &= ~column_bit(column);
  if (cell.on_circle) --circular_cells_;
  cells_.erase(key);
}

void Worksheet::count_columns() {
  column_cells_.fill(0);
  cells_.for_each([this](uint32_t key, const Cell&) { ++column_cells_[key_cell(key).column]; });
  occupied_columns_.fill(0);
  for (int column = 0; column < kSheetColumns; ++column) {
    if (column_cells_[column] != 0) occupied_columns_[column / 64] |= column_bit(column);
  }
}

uint16_t Worksheet::extent_rows() const {
  return static_cast<uint16_t>(cells_.empty() ? 1 : cells_.last_row() + 1);
}

// --- values and what the grid shows ---

Value Worksheet::result(int column, int row) const {
  if (!on_sheet({column, row})) return Value::of(0);
  return cell_result({column, row});
}

std::optional<double> Worksheet::value(int column, int row) const {
  const Value v = result(column, row);
  if (!v.is_number()) return std::nullopt;
  return v.number;
}

Worksheet::LabelPlacement Worksheet::place_label(const Cell& label, int width) {
  const std::string_view text = std::string_view(label.entry).substr(label.entry.empty() ? 0 : 1);
  const int length = static_cast<int>(text.size());
  if (!label.entry.empty() && label.entry.front() == kRepeatPrefix) return {0, text, true};
  if (length >= width || label.entry.empty()) return {0, text};
  switch (label.entry.front()) {
    case '"':
      return {width - 1 - std::min(length, width - 1), text};
    case '^':
      return {(width - length) / 2, text};
    default:
      return {0, text};
  }
}

std::string Worksheet::repeated(std::string_view text, int width) {
  std::string line(static_cast<size_t>(std::max(width, 0)), ' ');
  if (text.empty()) return line;
  for (size_t i = 0; i < line.size(); ++i) line[i] = text[i % text.size()];
  return line;
}

std::string Worksheet::shown(int column, int row, int width) const {
  const Cell* c = cell(column, row);
  if (!c || width <= 0) return "";
  const NumberFormat format = effective_format(column, row);
  if (format.kind == NumberFormat::hidden) return "";
  if (c->kind == Cell::Kind::label) {
    const LabelPlacement placed = place_label(*c, width);
    if (placed.repeat) return repeated(placed.text, width);
    return std::string(placed.indent, ' ') + std::string(placed.text);
  }
  // A blank after every value keeps neighbours apart; a column of one leaves no room, and
  // its one character says the value does not fit.
  if (width == 1) return "*";
  const int room = width - 1;
  // Text shows a formula as written, from the left, cut at the column's end; a number
  // alone is shown as General shows it.
  if (format.kind == NumberFormat::text && !plain_number(c->entry)) {
    std::string text = c->entry.substr(0, static_cast<size_t>(room));
    text.resize(static_cast<size_t>(width), ' ');
    return text;
  }
  std::string text = format_value(c->result, format, room);
  if (text.empty()) text = std::string(room, '*');
  const auto padding = static_cast<size_t>(room) - text.size();
  // The bars of +/- grow from the left.
  if (format.kind == NumberFormat::bar && c->result.is_number()) {
    return text + std::string(padding + 1, ' ');
  }
  return std::string(padding, ' ') + text + " ";
}

// --- ranges ---

std::optional<Range> Worksheet::parse_range(std::string_view text) const {
  text = trimmed(text);
  // Cell addresses are tried first and names only after that. Names are kept in upper case, so the
  // text is raised before the search and sales finds SALES.
  if (const auto range = parse_range_text(text)) return range;
  const auto it = names_.find(upper(text));
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

// --- formats and alignment ---

NumberFormat Worksheet::format(int column, int row) const {
  return formats_.at({column, row});
}

NumberFormat Worksheet::effective_format(int column, int row) const {
  const NumberFormat own = format(column, row);
  return own.kind == NumberFormat::default_ ? global_format_ : own;
}

void Worksheet::set_format(const Range& range, NumberFormat format) {
  format.decimals = format.kind == NumberFormat::date
                        ? std::clamp(format.decimals, 1, NumberFormat::kDateForms)
                        : std::clamp(format.decimals, 0, NumberFormat::kMaxDecimals);
  formats_.set(range, format);
  changed_ = true;
}

bool Worksheet::set_global_format(NumberFormat format) {
  if (!valid_format(format, false)) return false;
  global_format_ = format;
  changed_ = true;
  return true;
}

void Worksheet::set_alignment(const Range& range, Alignment alignment) {
  const char prefix = alignment_prefix(alignment);
  cells_.for_each_in(range, [&](uint32_t, Cell& cell) {
    // A repeating label fills its cell whatever the alignment, and stays a ruled line.
    const char front = cell.entry.front();
    if (cell.kind != Cell::Kind::label || front == prefix || front == kRepeatPrefix) return;
    cell.entry.front() = prefix;
    changed_ = true;
  });
}

void Worksheet::set_global_alignment(Alignment alignment) {
  global_alignment_ = alignment;
  changed_ = true;
}

// --- names ---

bool Worksheet::define_name(std::string_view name, const Range& range) {
  const std::string key = upper(name);
  if (!valid_name(key) || !on_sheet(range.first) || !on_sheet(range.last)) return false;
  names_[key] = Range::spanning(range.first, range.last);
  changed_ = true;
  // Formulas are parsed against names_, so those already using the name must be parsed again to
  // follow its new range.
  rebuild();
  return true;
}

bool Worksheet::delete_name(std::string_view name) {
  const auto it = names_.find(upper(name));
  if (it == names_.end()) return false;
  // Formulas keep reading the same cells: the name's range is written in its place. Where
  // only a value may stand (+SALES), a range of several cells would not parse, and the
  // name computed as ERR there: @ERR is written, so the entry still reads back.
  cells_.for_each([&](uint32_t, Cell& cell) {
    if (cell.kind != Cell::Kind::value || !cell.formula.uses_names) return;
    cell.entry = rewrite_operands(
        cell.entry, cell.formula, [&](const Operand& operand) -> std::optional<std::string> {
          if (operand.kind != Operand::Kind::name || operand.name != it->first) return std::nullopt;
          const Range& range = it->second;
          if (range.first == range.last) return cell_text(range.first);
          return operand.list_argument ? range_text(range) : std::string("@ERR");
        });
  });
  names_.erase(it);
  changed_ = true;
  rebuild();
  return true;
}

// --- column widths ---

int Worksheet::column_width(int column) const {
  const auto it = column_widths_.find(column);
  // Only columns given their own width are in the map, so a new global width shows at once in all
  // the others.
  return it == column_widths_.end() ? global_width_ : it->second;
}

bool Worksheet::set_column_width(int column, int width) {
  if (column < 0 || column >= kMaxColumns || width < kMinColumnWidth || width > kMaxColumnWidth) {
    return false;
  }
  column_widths_[column] = width;
  changed_ = true;
  return true;
}

void Worksheet::reset_column_width(int column) {
  // erase() returns how many entries it removed, so a column without its own width does not mark
  // the sheet changed.
  if (column_widths_.erase(column)) changed_ = true;
}

bool Worksheet::set_global_column_width(int width) {
  if (width < kMinColumnWidth || width > kMaxColumnWidth) return false;
  global_width_ = width;
  changed_ = true;
  return true;
}

// --- recalculation mode and settings ---

void Worksheet::set_manual(bool manual) {
  if (manual_ == manual) return;
  manual_ = manual;
  changed_ = true;
  // Back in automatic mode, changes left waiting are caught up at once by recalculating the whole
  // sheet.
  if (!manual_ && needs_recalc_) recalculate();
}

void Worksheet::set_graph(const GraphSettings& settings) {
  graph_ = settings;
  changed_ = true;
}

std::optional<std::string> Worksheet::set_comm(const CommSettings& settings) {
  // The check comes before the assignment, so refused settings leave both the old ones and
  // changed_ as they were; set_print() works the same way.
  if (auto problem = comm_problem(settings)) return problem;
  comm_ = settings;
  changed_ = true;
  return std::nullopt;
}

std::optional<std::string> Worksheet::set_print(const PrintSettings& settings) {
  if (auto problem = print_problem(settings)) return problem;
  print_ = settings;
  changed_ = true;
  return std::nullopt;
}

}  // namespace tabulane
