// A value entry parsed once into a compact postfix program, kept with its cell so that
// recalculation and redraws never parse again. The program keeps where each reference was
// written, so reference adjustment can rewrite just those parts of the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/small_list.h"

namespace tabulane {

// Where a value entry stops making sense (an offset into the entry) and why, in a few words
// for the control panel.
struct ParseError {
  size_t position = 0;
  std::string reason;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

inline constexpr int kMaxFormulaNesting = 64;  // parentheses, signs and #NOT#s inside each other
inline constexpr std::string_view kTooDeeplyNested = "Formula too deeply nested";

enum class Function : uint8_t {
  // Lists: values, cells, ranges and names.
  sum,
  avg,
  min,
  max,
  count,
  std,
  var,
  // Numbers.
  abs,
  int_,
  mod,
  round,
  sqrt,
  exp,
  ln,
  log,
  pi,
  rand,
  sin,
  cos,
  tan,
  asin,
  acos,
  atan,
  atan2,
  // Choices and the error values.
  if_,
  choose,
  vlookup,
  hlookup,
  iserr,
  isna,
  err,
  na,
  true_,
  false_,
  // Dates.
  date,
  today,
  now,
  day,
  month,
  year,
  // Money.
  pmt,
  pv,
  fv,
};

// A cell, range or name as written in the entry.
struct Operand {
  enum class Kind : uint8_t { cell, range, name };
  Kind kind = Kind::cell;
  // A cell's range is the cell itself; a range's corners are kept in the order written
  // (operand_range() gives the normalised range); a name's is looked up when used.
  Range range;
  // `$` marks of the first and (for a range) the last corner.
  bool absolute_column[2] = {false, false}, absolute_row[2] = {false, false};
  std::string name;  // upper case, for names
  // A name that is a whole argument of a list function (@SUM(SALES)) or the table of a
  // lookup, the places a range may stand; anywhere else a name of more than one cell
  // computes as ERR.
  bool list_argument = false;
  size_t position = 0;  // where it is written in the entry
  size_t length = 0;
};

struct Op {
  enum class Code : uint8_t {
    number,   // push `number`
    operand,  // push operands[index]: a cell's value, or a range or name for a function
    negate,
    not_,
    add,
    subtract,
    multiply,
    divide,
    power,
    equal,
    not_equal,
    less,
    greater,
    less_equal,
    greater_equal,
    and_,
    or_,
    call,  // `function` over the top `index` items
  };
  Code code = Code::number;
  Function function = Function::sum;
  uint32_t index = 0;
  double number = 0;
};

struct Formula {
  // Most programs are short (+A1+1, @SUM(B1..B2)): those lie in the formula itself.
  SmallList<Op, 3> program;
  std::vector<Operand> operands;  // in the order they are written
  bool uses_names = false;
  // Calls @RAND, @NOW or @TODAY: a new value at every recalculation, whatever it reads.
  bool is_volatile = false;
};

// Parses a value entry. Names are looked up in `names` (upper case); with no map any name is
// taken, which checks the syntax alone.
struct CompileResult {
  Formula formula;
  std::optional<ParseError> error;
  // Without an error, the entry as stored: its references, names, @functions and #AND#-like
  // words in capitals, everything else as written; a number alone as the number it is
  // (0005 is stored 5, 1E3 is 1000, 5% is 0.05).
  std::string entry;
};
CompileResult compile_formula(std::string_view entry, const std::map<std::string, Range>* names);

// The shortest text that reads back as `magnitude` (1000, 0.05, 1E+20), after a minus sign
// when `negative` (and the number is not 0).
std::string number_text(double magnitude, bool negative = false);

// Names: a letter, then letters, digits or `_`, at most 15 in all, and not an address.
inline constexpr size_t kMaxNameLength = 15;
bool valid_name(std::string_view name);

}  // namespace tabulane

namespace tabulane {

// An operand written for `range` with the operand's `$` marks: "A1", "$A$1", "B2..C$9".
std::string operand_text(const Operand& operand, const Range& range);

// The entry with some operands written anew: `replace` gives an operand's new text, or
// nullopt to keep it as written.
template <typename Replace>
std::string rewrite_operands(std::string_view entry, const Formula& formula, Replace&& replace) {
  std::string text;
  size_t copied = 0;
  for (const Operand& operand : formula.operands) {
    const std::optional<std::string> replacement = replace(operand);
    if (!replacement) continue;
    text.append(entry.substr(copied, operand.position - copied));
    text += *replacement;
    copied = operand.position + operand.length;
  }
  text.append(entry.substr(copied));
  return text;
}

}  // namespace tabulane
