// Tabulane's worksheet: cells addressed by column and row from 0 (A1 is 0, 0), each
// holding a label or a value as typed. A value entry is a number or a formula: operators,
// comparisons, #AND# #OR# #NOT#, cell and range references (relative, absolute, mixed),
// names and @ functions. Entries are parsed once when stored; values are cached and
// recalculated in dependency order, only for the cells a change reaches and those calling
// @RAND, @NOW or @TODAY, which every recalculation computes again.
//
// The worksheet also keeps what its file keeps: number formats, label alignment, names,
// column widths, the recalculation mode and the graph, communications and print settings.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/cell_store.h"
#include "tabulane/sheet/format_map.h"
#include "tabulane/sheet/formula.h"
#include "tabulane/sheet/number_format.h"
#include "tabulane/sheet/reader_index.h"
#include "tabulane/sheet/row_pages.h"
#include "tabulane/sheet/settings.h"
#include "tabulane/sheet/value.h"

namespace tabulane {

class Worksheet {
 public:
  Worksheet() = default;
  // Moved, never copied: the engine keeps pointers to its cells.
  Worksheet(Worksheet&&) = default;
  Worksheet& operator=(Worksheet&&) = default;
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  static constexpr int kMaxColumns = kSheetColumns;
  static constexpr int kMaxRows = kSheetRows;
  static constexpr int kDefaultColumnWidth = 9;
  static constexpr int kMinColumnWidth = 1, kMaxColumnWidth = 72;
  // The longest entry a worksheet file may hold. The panel takes 240 characters, and only
  // rewritten references make an entry longer: Copy, Move, Insert and Delete turn A1 into
  // IV8192, deleting a name writes its range in its place. 240 characters hold at most 120
  // references, each written in at most 18 ($IV$8191..$IV$8192), so no entry Tabulane
  // writes reaches 2,400 characters; a longer line is refused before it is parsed.
  static constexpr size_t kLongestEntryInFile = 4096;

  enum class StoreResult { stored, bad_value, full };

  // --- cells ---
  // The cell, or null when it is empty.
  const Cell* cell(int column, int row) const;
  const Cell* cell(CellRef at) const { return cell(at.column, at.row); }
  // Stores an entry typed at a cell: a value when it starts with a digit, + - . ( or @,
  // else a label (given the global alignment prefix when it has none). An empty entry erases
  // the cell. A value that does not parse is refused (bad_value, with parse_error() saying
  // where and why); a new cell beyond `cell_room` cells is refused (full). Either way
  // nothing changes.
  StoreResult store(int column, int row, std::string_view typed, size_t cell_room);
  // Why the last refused value did not parse.
  const ParseError& parse_error() const { return parse_error_; }
  // Checks a value entry against this sheet (its names) without storing it.
  std::optional<ParseError> check_value(std::string_view text) const;
  void erase_cell(int column, int row);
  // Everything back to a new sheet: cells, formats, names, widths, settings.
  void clear();

  size_t cell_count() const { return cells_.size(); }
  // The extent: one past the last column and row holding a cell; 1 x 1 when empty.
  uint16_t extent_columns() const;
  uint16_t extent_rows() const;

  // --- values and what the grid shows ---
  // A value cell's number (labels and empty cells count 0); nullopt when it is ERR or NA.
  std::optional<double> value(int column, int row) const;
  // A cell's computed value (labels and empty cells: the number 0).
  Value result(int column, int row) const;
  // What the grid shows in a column `width` characters wide: a value right-aligned in its
  // format with a blank after it, "ERR" or "NA" for the error values, asterisks when it
  // does not fit; a label's text without its prefix, aligned, not cut (the caller lets it
  // spill or cuts it).
  std::string shown(int column, int row, int width) const;
  // The same in the column's own width.
  std::string shown(int column, int row) const { return shown(column, row, column_width(column)); }
  // Where a label cell's text goes in a column `width` wide (width >= 1): its text without
  // the prefix, after `indent` blanks, as shown() places it.
  // A repeating label (\-) has no indent: its text is repeated across the width, cut at
  // the cell's end (repeated()), and never spills.
  struct LabelPlacement {
    int indent;
    std::string_view text;
    bool repeat = false;
  };
  static LabelPlacement place_label(const Cell& label, int width);
  // `text` repeated to exactly `width` characters (blanks for an empty text).
  static std::string repeated(std::string_view text, int width);

  // Calls `visit(column, cell)` for each cell of `row` from `first_column` to `last_column`,
  // left to right: one map search, then only the cells that exist.
  template <typename Visit>
  void for_each_in_row(int row, int first_column, int last_column, Visit&& visit) const {
    if (row < 0 || row >= kMaxRows) return;
    first_column = std::max(first_column, 0);
    last_column = std::min(last_column, kMaxColumns - 1);
    if (first_column > last_column) return;
    cells_.for_each_in_row(row, first_column, last_column, visit);
  }

  // Where [END] and an arrow go from `from`, one step being (`columns`, `rows`): from a
  // filled cell with a filled neighbour, the last filled cell before a gap; otherwise the
  // next filled cell, or the worksheet's edge when there is none.
  CellRef edge_of_block(CellRef from, int columns, int rows) const;

  // --- ranges ---
  // "A1", "A1..B3", "A1.B3", with `$` marks, or a name defined in the sheet; nullopt else.
  std::optional<Range> parse_range(std::string_view text) const;
  static std::string range_text(const Range& range) { return tabulane::range_text(range); }

  // --- range and worksheet operations; formulas everywhere adjust ---
  void erase(const Range& range);  // contents only; formats stay
  // Copies `from` to `to`: a single cell or row or column fills the whole of `to`, a block
  // goes to `to`'s top left corner. Relative references move with the copy, `$` parts stay;
  // a reference moved off the sheet becomes ERR. Formats go with the cells. Refused (full,
  // nothing changed) when the copies would need more than `cell_room` cells.
  StoreResult copy(const Range& from, const Range& to, size_t cell_room);
  // Moves `from` so its top left corner is at `to`. Every reference to a moved cell follows
  // it; references to the cells the move overwrites become ERR. False when the block would
  // leave the sheet (nothing changes).
  bool move(const Range& from, CellRef to);
  // Data Fill: `start`, `start` + `step` ... down each column of `range`, then the next
  // column, up to `stop` (down to it for a negative step) or the range's end. Stops at the
  // cell room (full); the cells filled before stay.
  struct FillResult {
    int filled = 0;
    bool full = false;
  };
  FillResult fill(const Range& range, double start, double step, double stop, size_t cell_room);
  // Data Sort: the rows of `range` in the order of the first key column, then the second
  // for rows the first leaves equal (numbers, then labels without regard to case, then
  // ERR and NA, empty cells last). Cells move with their rows and every reference to a
  // moved cell follows it, as with Move. False (nothing changes) for a range or key off
  // the sheet or no key, or when the progress callback stopped it.
  struct SortKey {
    int column = 0;
    bool ascending = true;
  };
  bool sort_rows(const Range& range, std::span<const SortKey> keys);
  // What Data Sort was last told: kept with the worksheet until it is erased or another is
  // retrieved, but not written to its file.
  struct SortSettings {
    std::optional<Range> range;
    std::optional<SortKey> primary, secondary;
  };
  const SortSettings& sort_settings() const { return sort_settings_; }
  void set_sort_settings(const SortSettings& settings) { sort_settings_ = settings; }
  // Insert blank rows or columns before `at`; references below or right move, ranges that
  // span `at` grow, and a range ending just above (left of) a formula at `at` grows too, as
  // a total inserted above keeps summing its rows. False (nothing changes) when a cell would
  // be pushed off the sheet or the arguments are out of range.
  bool insert_rows(int at, int count);
  bool insert_columns(int at, int count);
  // Deletes rows or columns; a reference to a deleted cell becomes ERR, ranges shrink. False
  // when the arguments are out of range.
  bool delete_rows(int at, int count);
  bool delete_columns(int at, int count);

  // --- formats and alignment ---
  // The cell's own format (default_: the global one), which may be set on empty cells.
  NumberFormat format(int column, int row) const;
  // The format a value at the cell is shown in.
  NumberFormat effective_format(int column, int row) const;
  void set_format(const Range& range, NumberFormat format);  // default_ resets to global
  NumberFormat global_format() const { return global_format_; }
  bool set_global_format(NumberFormat format);  // false for default_ or bad decimals
  // Changes the prefix of the labels in the range.
  void set_alignment(const Range& range, Alignment alignment);
  // The prefix a label typed without one is given.
  Alignment global_alignment() const { return global_alignment_; }
  void set_global_alignment(Alignment alignment);

  // --- names ---
  // Defines or redefines a name (case does not matter); formulas using it follow. False
  // when the name is not valid (see valid_name).
  bool define_name(std::string_view name, const Range& range);
  // Formulas that used the name get its range written in instead. False when unknown.
  bool delete_name(std::string_view name);
  const std::map<std::string, Range>& names() const { return names_; }
  static bool valid_name(std::string_view name) { return tabulane::valid_name(name); }

  // --- column widths ---
  int column_width(int column) const;
  bool set_column_width(int column, int width);  // false outside 1..72
  void reset_column_width(int column);           // back to the global width
  int global_column_width() const { return global_width_; }
  bool set_global_column_width(int width);

  // --- recalculation ---
  // Automatic (the default): every change recalculates what depends on it, and the cells
  // calling @RAND, @NOW or @TODAY with what depends on them. Manual: a change computes only
  // the cell changed, and needs_recalc() says so until recalculate().
  void set_manual(bool manual);
  bool manual() const { return manual_; }
  bool needs_recalc() const { return needs_recalc_ || !stopped_cells_.empty(); }
  // The whole sheet, in dependency order. False when the progress callback stopped it.
  bool recalculate();
  // True while the sheet holds a circular reference.
  bool circular() const { return circular_cells_ > 0; }
  // How many times a recalculation computes the cells of a circle, 1 to 50.
  static constexpr int kMinIterations = 1, kMaxIterations = 50;
  int iterations() const { return iterations_; }
  bool set_iterations(int count);  // false outside 1..50
  // Readers the dependency index has handed out: tests hold with it that the work of a
  // change follows the cells it reaches, not the number of ranges in the sheet.
  size_t reader_visits() const { return readers_.visited(); }

  // --- long work: progress and stopping ---
  // A load, a recalculation or a sort calls the progress callback after every
  // kProgressInterval cells (a load: lines read), with what it is doing, how much is done
  // and how much there is in all: a load counts the bytes of its text read, then computes
  // its cells as a recalculation (Work::recalculation, counting cells; stopping that stops
  // the load); a sort counts the rows whose keys it has read, and calls once more, with all
  // of them done, just before the rows move (the move itself reports nothing; the sheet is
  // then computed as a recalculation, Work::recalculation). Work shorter than one interval
  // makes no call. The callback decides what to show and when (it is called often: it
  // should look at a clock, not draw every time), and returns false to stop the work at
  // once. Stopped work leaves the sheet consistent:
  // - a stopped recalculation keeps the values computed so far and marks the cells it did
  //   not compute: needs_recalc() is true, and the next recalculation (recalculate(), or in
  //   automatic mode the next change) computes them too; recalculation_stopped() says so;
  // - a stopped load changes nothing and returns kLoadCancelled;
  // - a stopped sort leaves the rows as they were.
  // The callback must not change the worksheet. It stays with the worksheet through clear()
  // and load(); an empty callback (the default) never stops anything.
  enum class Work { load, recalculation, sort };
  using ProgressCallback = std::function<bool(Work work, size_t done, size_t total)>;
  void set_progress(ProgressCallback callback) { progress_ = std::move(callback); }
  static constexpr size_t kProgressInterval = 256;
  static constexpr std::string_view kLoadCancelled = "Load cancelled";
  // The last recalculation was stopped before it computed every cell it reached.
  bool recalculation_stopped() const { return !stopped_cells_.empty(); }

  // --- settings kept in the file ---
  const GraphSettings& graph() const { return graph_; }
  void set_graph(const GraphSettings& settings);
  const CommSettings& comm() const { return comm_; }
  std::optional<std::string> set_comm(const CommSettings& settings);  // the problem, if any
  const PrintSettings& print() const { return print_; }
  std::optional<std::string> set_print(const PrintSettings& settings);

  // Changed since the last clear(), load or mark_saved().
  bool changed() const { return changed_; }
  void mark_saved() { changed_ = false; }
  // Counts as changed, as a worksheet recovered from a copy does.
  void mark_changed() { changed_ = true; }

  // --- the file format (docs/worksheet-format.md) ---
  std::string serialize() const;
  // Replaces the contents with a serialized worksheet. Returns an error text (the line and
  // what is wrong) and changes nothing when the text is not a sound worksheet. A file with
  // more than `max_cells` cells is refused with kMemoryFull as soon as the reader meets the
  // first cell beyond it, so a huge file costs no more memory than the room allows.
  std::optional<std::string> load(std::string_view text,
                                  size_t max_cells = std::numeric_limits<size_t>::max());
  static constexpr std::string_view kMemoryFull = "Memory full";

  // --- addresses ---
  static std::string column_name(int column) { return column_text(column); }
  static std::string address(int column, int row) { return cell_text({column, row}); }
  // Parses "A1" ... "IV8192" as (column, row); nullopt for anything else.
  static std::optional<std::pair<int, int>> parse_address(std::string_view text);
  // True when the typed text starts a value rather than a label.
  static bool starts_value(char first);
  // Checks a value's syntax without computing it (any name is taken).
  static bool valid_value(std::string_view text);

 private:
  // Calls visit(cell) for each cell that exists in `range`, row by row: a small range
  // looks at each of its places, a larger one walks the store.
  static constexpr long kScanArea = 64;
  template <typename Visit>
  void for_each_cell_in(const Range& range, Visit&& visit) const {
    if (static_cast<long>(range.columns()) * range.rows() <= kScanArea) {
      for (int row = range.first.row; row <= range.last.row; ++row) {
        for (int column = range.first.column; column <= range.last.column; ++column) {
          if (const Cell* cell = slot(cell_key({column, row}))) visit(*cell);
        }
      }
      return;
    }
    cells_.for_each_in(range, [&](uint32_t, const Cell& cell) { visit(cell); });
  }
  // What a range walked in a list function held: whether every value was a whole number
  // (below 2^53), their sum, the sum of their sizes, the least and the greatest.
  struct RangeSummary {
    bool whole = true;
    double sum = 0, size = 0, min = 0, max = 0;
    size_t count = 0;
  };
  struct WalkedRange {
    Range range;
    size_t begin, end;
    RangeSummary summary;
  };
  // The values of a list function's range argument (evaluate.cpp): add(value) for each, or
  // for a range walked before in the call, add_again(summary) where that takes them all.
  template <typename Add, typename AddAgain>
  void range_values(const Range& range, bool keep, Add&& add, AddAgain&& add_again) const;
  mutable std::vector<WalkedRange> walked_ranges_;  // in the list function being computed

  Value evaluate(const Formula& formula, CellRef at) const;
  // An item of the evaluator's stack: a value, and the range it was read from (a single
  // cell's too) while it is still only a reference, as a list or a lookup takes it.
  struct StackItem {
    Value value;
    std::optional<Range> range;
  };
  Value call(Function function, const StackItem* arguments, size_t count) const;
  Value list_function(Function function, const StackItem* arguments, size_t count) const;
  Value lookup(bool vertical, const StackItem* arguments) const;
  Value cell_result(CellRef at) const;
  Value operand_value(const Operand& operand) const;
  std::optional<Range> operand_range(const Operand& operand) const;

  // Dependencies (recalc.cpp).
  void add_reader(uint32_t key, const Cell& cell);
  void remove_reader(uint32_t key, const Cell& cell);
  // What a recalculation starts from: the cells changed (and what they reach), every cell,
  // or every cell of a sheet just read, whose circles keep the values the file kept.
  enum class Sweep { change, everything, load };
  // Computes every cell reached once, after the cells it reads; the cells of each circle
  // `iterations_` times in a row, in the order of their keys, from the values standing.
  // False when the progress callback stopped it (the cells left are in stopped_cells_).
  bool recalculate_from(const std::vector<uint32_t>& changed, Sweep sweep);
  void after_change(const std::vector<uint32_t>& changed);
  // Everything parsed again and recomputed: after a structural change or a load (whose
  // cells come parsed by the reader). False when the recalculation was stopped.
  bool rebuild(Sweep sweep = Sweep::everything);

  // The cell at `key`, or null.
  Cell* slot(uint32_t key) { return cells_.find(key); }
  const Cell* slot(uint32_t key) const { return cells_.find(key); }

  // Rewrites every formula and the sheet's ranges after cells moved (adjust.cpp).
  struct Relocation;
  void relocate(const Relocation& relocation);
  // Copy's formats: `from`'s repeated over `area`, copies_across by copies_down times.
  void copy_formats(const Range& from, const Range& area, int copies_across, int copies_down);
  // Row `r` of `range` (counted from its top) goes to row destination[r] of it.
  void permute_rows(const Range& range, const std::vector<int>& destination);

  // The file format's writer and reader, one function a record kind (file_format.cpp).
  struct FileWriter;
  struct FileReader;

  void set_cell(uint32_t key, Cell cell);
  Cell make_cell(std::string_view typed) const;
  void compile(Cell& cell) const;

  // Drops the cell at `key` from the store, keeping column_cells_ and circular_cells_ right.
  void drop_cell(uint32_t key, const Cell& cell);
  void count_columns();

  CellStore cells_;
  // Cells in each column, so the extent is found without walking the sheet, and a bit for
  // each column that holds any, so it is found without reading every count.
  std::array<uint32_t, kSheetColumns> column_cells_{};
  std::array<uint64_t, kSheetColumns / 64> occupied_columns_{};
  static constexpr uint64_t column_bit(int column) { return uint64_t{1} << (column % 64); }
  FormatMap formats_;
  SortSettings sort_settings_;
  std::map<std::string, Range> names_;
  std::map<int, int> column_widths_;
  NumberFormat global_format_{NumberFormat::general, 2};
  Alignment global_alignment_ = Alignment::left;
  int global_width_ = kDefaultColumnWidth;
  bool manual_ = false;
  bool needs_recalc_ = false;
  GraphSettings graph_;
  CommSettings comm_;
  PrintSettings print_;

  // Who reads which cell, the cells that call @RAND, @NOW or @TODAY, and the cells on
  // circles.
  ReaderIndex readers_;
  std::set<uint32_t> volatile_cells_;
  size_t circular_cells_ = 0;
  int iterations_ = 1;
  // Recalculation's working lists, kept so that a pass allocates nothing once they grew.
  // For every place on the sheet, the pass that last reached it and its place in that
  // pass's lists: a page a row, made when a pass first reaches the row, so a pass looks
  // cells up without touching them.
  struct Mark {
    uint32_t pass, place;
  };
  RowPages<Mark> mark_rows_;
  uint32_t pass_ = 0;
  struct PassLists {
    std::vector<uint32_t> keys;  // the cells reached, in the order found
    std::vector<Cell*> cells;
    // For each cell reached: the reached cells it reads still to compute (kComputed once
    // computed), and where its readers' places start in `readers` (one more at the end).
    std::vector<int32_t> waiting;
    std::vector<uint32_t> first_reader, readers;
    std::vector<uint32_t> ready;
  };
  PassLists lists_;

  // Asks the progress callback whether to go on; true without one.
  bool keep_going(Work work, size_t done, size_t total) const {
    return !progress_ || progress_(work, done, total);
  }
  ProgressCallback progress_;
  // Cells a stopped recalculation left to compute: the next one starts from them too.
  std::vector<uint32_t> stopped_cells_;
  // Cells on a circle whose values a file being read kept (see Sweep::load).
  std::unordered_set<uint32_t> kept_values_;

  ParseError parse_error_;
  bool changed_ = false;
};

}  // namespace tabulane
