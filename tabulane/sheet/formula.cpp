/*
 * Compiles the text of a formula into a postfix program in one pass, with no syntax tree. Each
 * grammar level calls the next tighter one, and an operator is emitted after both its operands, so
 * the order of the program alone carries precedence and grouping. Parsing steps return whether
 * they read a bare range, which lets the callers refuse ranges outside function lists. The first
 * error stops the parse and is the one reported; otherwise the result holds the program and the
 * entry as it should be stored. The rest checks names and writes numbers and addresses back as
 * text.
 */
#include "tabulane/sheet/formula.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tabulane/sheet/number_chars.h"

namespace tabulane {

namespace {

constexpr int kNoRange = -1;

// The argument limits are checked by the parser's function step, except for list functions, where
// reading the list already demands one argument. range_argument counts from 0, so the 1 given for
// the lookups is their second argument, and kNoRange matches no argument.
struct FunctionInfo {
  std::string_view name;
  Function function;
  int min_arguments, max_arguments;
  // The one argument that is a range (a cell, range or name): the table of a lookup.
  int range_argument = kNoRange;
};

constexpr int kList = -1;  // any number of arguments, each may be a range
// An upper limit for long lists that, unlike kList, keeps the check on the minimum and lets no
// argument be a bare range.
constexpr int kMany = 1 << 16;
// Names stand in capitals and without the @, because the parser capitalises what it read after the
// @ before comparing.
constexpr FunctionInfo kFunctions[] = {
    {"SUM", Function::sum, 1, kList},
    {"AVG", Function::avg, 1, kList},
    {"MIN", Function::min, 1, kList},
    {"MAX", Function::max, 1, kList},
    {"COUNT", Function::count, 1, kList},
    {"STD", Function::std, 1, kList},
    {"VAR", Function::var, 1, kList},
    {"ABS", Function::abs, 1, 1},
    {"INT", Function::int_, 1, 1},
    {"MOD", Function::mod, 2, 2},
    {"ROUND", Function::round, 2, 2},
    {"SQRT", Function::sqrt, 1, 1},
    {"EXP", Function::exp, 1, 1},
    {"LN", Function::ln, 1, 1},
    {"LOG", Function::log, 1, 1},
    {"PI", Function::pi, 0, 0},
    {"RAND", Function::rand, 0, 0},
    {"SIN", Function::sin, 1, 1},
    {"COS", Function::cos, 1, 1},
    {"TAN", Function::tan, 1, 1},
    {"ASIN", Function::asin, 1, 1},
    {"ACOS", Function::acos, 1, 1},
    {"ATAN", Function::atan, 1, 1},
    {"ATAN2", Function::atan2, 2, 2},
    {"IF", Function::if_, 3, 3},
    {"CHOOSE", Function::choose, 2, kMany},
    {"VLOOKUP", Function::vlookup, 3, 3, 1},
    {"HLOOKUP", Function::hlookup, 3, 3, 1},
    {"ISERR", Function::iserr, 1, 1},
    {"ISNA", Function::isna, 1, 1},
    {"ERR", Function::err, 0, 0},
    {"NA", Function::na, 0, 0},
    {"TRUE", Function::true_, 0, 0},
    {"FALSE", Function::false_, 0, 0},
    {"DATE", Function::date, 3, 3},
    {"TODAY", Function::today, 0, 0},
    {"NOW", Function::now, 0, 0},
    {"DAY", Function::day, 1, 1},
    {"MONTH", Function::month, 1, 1},
    {"YEAR", Function::year, 1, 1},
    {"PMT", Function::pmt, 3, 3},
    {"PV", Function::pv, 3, 3},
    {"FV", Function::fv, 3, 3},
};

// The cast matters: passing a negative char to the ctype functions is undefined, and bytes of
// non-ASCII text can be negative.
bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_';
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Recursive descent with one depth counter over every way expressions nest, so hostile
// entries stop with an error long before the stack is at risk.
class Parser {
 public:
  // capitals_ starts as a copy of the text and keeps its length, so one position fits both. The
  // text is only viewed and must outlive the parser. names may be null, in which case any
  // well-formed name is accepted unresolved.
  Parser(std::string_view text, const std::map<std::string, Range>* names)
      : text_(text), names_(names), capitals_(text) {}

  CompileResult run() {
    CompileResult result;
    const size_t start = skip_blanks();
    const bool range = logic();
    // logic() hands a lone range such as A1..B2 up to here without an error, since only the caller
    // knows whether a range is welcome.
    if (ok() && range) fail(start, "A range belongs in a function's list");
    skip_blanks();
    // The grammar stops at the first thing it can't continue with, so leftover text is an error: 5
    // 5 ends after the first 5 with "Operator expected".
    if (ok() && pos_ != text_.size()) {
      fail(pos_, text_[pos_] == ')' ? "Unmatched )" : "Operator expected");
    }
    if (error_) {
      result.error = error_;
    } else {
      // Replacing the text can't upset any operand's position, because a plain number has no
      // operands. Any other entry keeps its length and its blanks.
      result.entry = plain_number() ? number_text(formula_.program.front().number, negative_)
                                    : std::move(capitals_);
      result.formula = std::move(formula_);
    }
    return result;
  }

 private:
  // A number alone, perhaps with a minus sign (5., -0005, 1E3, 5%): it is stored as the
  // number it is, as the grid and the cell line show it.
  bool plain_number() {
    const auto& program = formula_.program;
    if (program.empty() || program.front().code != Op::Code::number) return false;
    const size_t start = text_.find_first_not_of(' ');
    negative_ = text_[start] == '-';
    const size_t digits = start + (negative_ ? 1 : 0);
    // The sign must be followed directly by the number, so -(5) and +5 stay as typed although they
    // compute to plain numbers.
    if (digits >= text_.size() || !(is_digit(text_[digits]) || text_[digits] == '.')) return false;
    // A minus sign adds one negate after the number, so -5 makes two steps and 5 makes one.
    // Anything longer is a real formula.
    return program.size() == (negative_ ? 2 : 1);
  }

  // What a parsing step returns: true when it read a bare range (only a function's list
  // takes one).
  using IsRange = bool;

  bool ok() const { return !error_.has_value(); }
  // Only the first error is kept, as later ones mostly follow from it. Returning false lets a
  // parsing step report the error and its "no range" result in one statement.
  bool fail(size_t position, std::string_view reason) {
    if (ok()) error_ = ParseError{position, std::string(reason)};
    return false;
  }
  size_t skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_;
  }
  bool at(char c) {
    skip_blanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool take(char c) {
    if (!at(c)) return false;
    ++pos_;
    return true;
  }
  // "#AND#" and the like, in either case.
  bool take_word(std::string_view word) {
    skip_blanks();
    // Checked before substr so that a word cut short by the end of the text is no match. Nothing
    // but blanks is consumed on a mismatch, so the caller can try the next word.
    if (text_.size() - pos_ < word.size()) return false;
    if (upper(text_.substr(pos_, word.size())) != word) return false;
    capitalise(pos_, pos_ + word.size());
    pos_ += word.size();
    return true;
  }
  void emit(Op::Code code) { formula_.program.push_back(Op{code}); }
  // References, names, functions and #words# are stored as the sheet shows them, in capitals;
  // the grammar has no text of its own, so nothing else in a value changes.
  void capitalise(size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      capitals_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitals_[i])));
    }
  }

  // Entering a nested level; false (with the error) past the limit.
  bool enter() {
    // The depth isn't put back on failure. That does no harm, because the error already ends the
    // parse.
    if (++depth_ > kMaxFormulaNesting) return fail(pos_, kTooDeeplyNested);
    return true;
  }
  void leave() { --depth_; }

  // Run on the left operand once an operator has been seen and on the right one after it is read.
  // It also gives false when reading that operand failed, which ends the caller's loop.
  bool operand_check(IsRange range, size_t position) {
    if (range) return fail(position, "A range belongs in a function's list");
    return ok();
  }

  // The loosest level, entered again for parentheses and function arguments. #AND# and #OR# rank
  // equally and group from the left: A1#OR#B1#AND#C1 gives A1 B1 or C1 and, which means
  // (A1#OR#B1)#AND#C1.
  IsRange logic() {
    if (!enter()) return false;
    size_t start = skip_blanks();
    IsRange range = negation();
    while (ok()) {
      Op::Code code;
      if (take_word("#AND#")) {
        code = Op::Code::and_;
      } else if (take_word("#OR#")) {
        code = Op::Code::or_;
      } else {
        break;
      }
      if (!operand_check(range, start)) break;
      start = skip_blanks();
      if (!operand_check(negation(), start)) break;
      emit(code);
      range = false;
    }
    leave();
    return range;
  }

  // #NOT# takes a whole comparison, so #NOT#A1=B1 negates the result of A1=B1. Each repeated #NOT#
  // recurses and so counts as a level.
  IsRange negation() {
    if (take_word("#NOT#")) {
      if (!enter()) return false;
      const size_t operand = skip_blanks();
      operand_check(negation(), operand);
      emit(Op::Code::not_);
      leave();
      return false;
    }
    return comparison();
  }

  IsRange comparison() {
    size_t start = skip_blanks();
    IsRange range = additive();
    while (ok()) {
      skip_blanks();
      Op::Code code;
      if (take('=')) {
        code = Op::Code::equal;
      } else if (take('<')) {
        // The longer operators are tried first, or <> would be read as < followed by a stray >.
        // take skips blanks, so "< =" works like <=. Comparisons chain from the left: 3>2>1
        // compares the result of 3>2 with 1.
        code = take('>') ? Op::Code::not_equal : take('=') ? Op::Code::less_equal : Op::Code::less;
      } else if (take('>')) {
        code = take('=') ? Op::Code::greater_equal : Op::Code::greater;
      } else {
        break;
      }
      if (!operand_check(range, start)) break;
      start = skip_blanks();
      if (!operand_check(additive(), start)) break;
      emit(code);
      range = false;
    }
    return range;
  }

  IsRange additive() {
    size_t start = skip_blanks();
    IsRange range = term();
    while (ok()) {
      Op::Code code;
      if (take('+')) {
        code = Op::Code::add;
      } else if (take('-')) {
        code = Op::Code::subtract;
      } else {
        break;
      }
      if (!operand_check(range, start)) break;
      start = skip_blanks();
      if (!operand_check(term(), start)) break;
      emit(code);
      range = false;
    }
    return range;
  }

  IsRange term() {
    size_t start = skip_blanks();
    IsRange range = unary();
    while (ok()) {
      Op::Code code;
      if (take('*')) {
        code = Op::Code::multiply;
      } else if (take('/')) {
        code = Op::Code::divide;
      } else {
        break;
      }
      if (!operand_check(range, start)) break;
      start = skip_blanks();
      if (!operand_check(unary(), start)) break;
      emit(code);
      range = false;
    }
    return range;
  }

  // Signs bind tighter than * and / but looser than ^: -2^2 is -4.
  IsRange unary() { return signed_operand(&Parser::power); }

  // ^ groups left to right like every other operator (2^3^2 is 8^2); each exponent may
  // carry its own signs, which bind to it alone (2^-1^2 is 0.5^2).
  IsRange power() {
    const size_t start = skip_blanks();
    IsRange range = primary();
    while (ok() && take('^')) {
      if (!operand_check(range, start)) return false;
      const size_t operand = skip_blanks();
      // The exponent is a single primary with its signs, so the next ^ comes back to this loop:
      // 2^3^2 gives 2 3 power 2 power, which is 64.
      if (!operand_check(signed_operand(&Parser::primary), operand)) return false;
      emit(Op::Code::power);
      range = false;
    }
    return range;
  }

  // Signs, then `operand`: a chain of ^ for a term, one primary for an exponent.
  IsRange signed_operand(IsRange (Parser::*operand)()) {
    skip_blanks();
    const bool minus = at('-');
    if (!minus && !at('+')) return (this->*operand)();
    // at() has already skipped the blanks, so pos_ stands on the sign itself.
    ++pos_;
    if (!enter()) return false;
    const size_t start = skip_blanks();
    // Recursing here lets signs repeat, one level each: --2 emits two negates. A plus emits
    // nothing, but a range after either sign is refused.
    operand_check(signed_operand(operand), start);
    if (minus) emit(Op::Code::negate);
    leave();
    return false;
  }

  IsRange primary() {
    const size_t start = skip_blanks();
    if (pos_ >= text_.size()) return fail(pos_, "Value expected");
    const char c = text_[pos_];
    if (c == '(') {
      // Parentheses keep a range a range: (A1..B2) is one only where a function's list
      // takes it, as a name of several cells in parentheses is.
      ++pos_;
      skip_blanks();
      // Starting again from the loosest level is what lets parentheses override precedence. They
      // add no step of their own to the program.
      const IsRange range = logic();
      if (ok() && !take(')')) fail(skip_blanks(), "Missing )");
      return ok() && range;
    }
    if (is_digit(c) || c == '.') return number();
    if (c == '@') return function();
    if (c == '$' || is_letter(c)) return reference_or_name();
    return fail(start, "Value expected");
  }

  IsRange number() {
    const size_t start = pos_;
    bool digits = false;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      ++pos_;
      digits = true;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      while (pos_ < text_.size() && is_digit(text_[pos_])) {
        ++pos_;
        digits = true;
      }
    }
    if (!digits) return fail(start, "Number expected");
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // The exponent is read ahead with p and taken only if it has a digit. In 1E+ the number is 1
      // and pos_ stays on the E, which then fails as a missing operator.
      size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && is_digit(text_[p])) {
        while (p < text_.size() && is_digit(text_[p])) ++p;
        pos_ = p;
      }
    }
    const std::string digits_text(text_.substr(start, pos_ - start));
    double value = std::strtod(digits_text.c_str(), nullptr);
    // A percentage: 5% is 0.05.
    if (pos_ < text_.size() && text_[pos_] == '%') {
      ++pos_;
      value /= 100;
    }
    // strtod gives infinity for a number beyond a double's range, such as 1E999, and that must not
    // enter the program.
    if (!std::isfinite(value)) return fail(start, "Number too large");
    Op op{Op::Code::number};
    op.number = value;
    formula_.program.push_back(op);
    return false;
  }

  // An address at pos_ with its `$` marks, or nullopt (pos_ unchanged).
  std::optional<CellRef> address(bool& absolute_column, bool& absolute_row) {
    const size_t length = address_length(text_.substr(pos_));
    if (length == 0) return std::nullopt;
    const auto cell = parse_cell_text(text_.substr(pos_, length), &absolute_column, &absolute_row);
    pos_ += length;
    return cell;
  }

  IsRange reference_or_name() {
    const size_t start = pos_;
    Operand operand;
    operand.position = start;
    if (const auto first = address(operand.absolute_column[0], operand.absolute_row[0])) {
      operand.kind = Operand::Kind::cell;
      operand.range = Range::single(*first);
      // A second corner after "." or "..": a range.
      size_t after = pos_;
      if (after < text_.size() && text_[after] == '.') {
        ++after;
        if (after < text_.size() && text_[after] == '.') ++after;
        const size_t saved = pos_;
        pos_ = after;
        if (const auto last = address(operand.absolute_column[1], operand.absolute_row[1])) {
          operand.kind = Operand::Kind::range;
          operand.range = {*first, *last};  // as written: the `$` marks go with the corners
        } else {
          pos_ = saved;
          return fail(after, "Address expected after ..");
        }
      }
      operand.length = pos_ - start;
      return push_operand(std::move(operand));
    }
    if (text_[pos_] == '$') return fail(start, "Address expected after $");
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    // Names are looked up in capitals, so the keys of the map must be in capitals too.
    const std::string name = upper(text_.substr(start, pos_ - start));
    if (!valid_name(name)) return fail(start, "Not an address or a name");
    if (names_ && !names_->count(name)) return fail(start, "Unknown name");
    operand.kind = Operand::Kind::name;
    operand.name = name;
    // The operand takes the range the name has at this moment. uses_names marks the formula as
    // depending on that, and without a map the range keeps its initial value.
    if (names_) operand.range = names_->at(name);
    operand.length = pos_ - start;
    formula_.uses_names = true;
    push_operand(std::move(operand));
    return false;  // a name may stand for one cell: its use is checked when computed
  }

  IsRange push_operand(Operand operand) {
    // Position and length cover the operand as written, including its $ marks, and stay valid in
    // the stored entry because capitalising changes no lengths.
    capitalise(operand.position, operand.position + operand.length);
    const bool range = operand.kind == Operand::Kind::range;
    Op op{Op::Code::operand};
    // The index is taken before the push, so it is the place the new operand is about to get.
    op.index = static_cast<uint32_t>(formula_.operands.size());
    formula_.operands.push_back(std::move(operand));
    formula_.program.push_back(op);
    return range;
  }

  // Arguments are emitted in order, each as its own piece of program, and the call comes last with
  // their count. @ROUND(A1,2) gives A1 2 call with a count of 2. There are no jumps, so all three
  // arguments of @IF are in the program.
  IsRange function() {
    const size_t start = pos_;
    ++pos_;  // '@'
    while (pos_ < text_.size() && (is_letter(text_[pos_]) || is_digit(text_[pos_]))) ++pos_;
    const std::string name = upper(text_.substr(start + 1, pos_ - start - 1));
    capitalise(start + 1, pos_);
    const FunctionInfo* info = nullptr;
    for (const FunctionInfo& candidate : kFunctions) {
      if (candidate.name == name) info = &candidate;
    }
    if (!info) return fail(start, "Unknown function");
    const std::string label = "@" + name;
    const bool list = info->max_arguments == kList;
    int arguments = 0;
    if (info->max_arguments == 0) {
      // Functions without arguments are written bare, as in @PI, and even an empty pair of
      // parentheses after them is refused.
      if (at('(')) return fail(pos_, label + " takes no arguments");
    } else {
      if (!take('(')) return fail(skip_blanks(), "( expected after " + label);
      do {
        const size_t argument = skip_blanks();
        const size_t program_before = formula_.program.size();
        // An empty argument fails inside logic() with "Value expected", so a list function can't
        // end up with no arguments.
        const IsRange range = logic();
        if (!ok()) return false;
        const bool takes_range = list || arguments == info->range_argument;
        // The argument is a reference alone (parentheses around it emit nothing).
        const bool reference = formula_.program.size() == program_before + 1 &&
                               formula_.program.back().code == Op::Code::operand;
        if (takes_range && reference) {
          Operand& only = formula_.operands[formula_.program.back().index];
          // Marks a name standing alone where a range is allowed, as in @SUM(RATES). In
          // @SUM(RATES*2) the name is part of a calculation and stays unmarked.
          only.list_argument = only.kind == Operand::Kind::name;
        }
        // A single cell or a name passes as well as a range, but a computed value such as A1+1
        // doesn't.
        if (arguments == info->range_argument && !reference) {
          return fail(argument, label + " needs a range here");
        }
        if (range && !takes_range) return fail(argument, label + " takes no range");
        ++arguments;
      } while (take(','));
      if (!take(')')) return fail(skip_blanks(), "Missing )");
      if (!list && (arguments < info->min_arguments || arguments > info->max_arguments)) {
        const int needed =
            arguments < info->min_arguments ? info->min_arguments : info->max_arguments;
        return fail(start, label + " needs " +
                               (info->min_arguments == info->max_arguments ? "" : "at least ") +
                               std::to_string(needed) + (needed == 1 ? " argument" : " arguments"));
      }
    }
    Op op{Op::Code::call};
    op.function = info->function;
    const Function function = info->function;
    // These can give a new result though no operand has changed, so the whole formula is flagged
    // even when the call is nested deep inside it.
    if (function == Function::rand || function == Function::now || function == Function::today) {
      formula_.is_volatile = true;
    }
    op.index = static_cast<uint32_t>(arguments);
    formula_.program.push_back(op);
    return false;
  }

  std::string_view text_;
  const std::map<std::string, Range>* names_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string capitals_;
  bool negative_ = false;
  Formula formula_;
  std::optional<ParseError> error_;
};

}  // namespace

// The sign comes apart from the magnitude because the program holds -5 as 5 and a negate. Zero
// loses its sign, so -0 is written as 0.
std::string number_text(double magnitude, bool negative) {
  std::string written = double_text(magnitude);
  for (char& c : written) {
    if (c == 'e') c = 'E';
  }
  return (negative && magnitude != 0 ? "-" : "") + written;
}

CompileResult compile_formula(std::string_view entry, const std::map<std::string, Range>* names) {
  return Parser(entry, names).run();
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || !is_letter(name.front())) return false;
  for (char c : name) {
    if (!is_name_char(c)) return false;
  }
  // Letters and then only digits read as an address, even beyond the sheet ("ZZ1").
  size_t letters = 0;
  while (letters < name.size() && is_letter(name[letters])) ++letters;
  if (letters < name.size()) {
    bool digits_only = true;
    for (size_t i = letters; i < name.size(); ++i) digits_only = digits_only && is_digit(name[i]);
    // Q1 is refused as a name, while RATE2024 with its four letters and Q1_TAX with its underscore
    // are accepted. A name of letters alone never reaches this test.
    if (digits_only && letters <= 3) return false;
  }
  return true;
}

}  // namespace tabulane

namespace tabulane {

namespace {

std::string corner_text(CellRef cell, bool absolute_column, bool absolute_row) {
  std::string text;
  if (absolute_column) text += '$';
  text += column_text(cell.column);
  if (absolute_row) text += '$';
  // Rows count from 0 inside and from 1 in text, so row 4 is written as 5.
  text += std::to_string(cell.row + 1);
  return text;
}

}  // namespace

// The address comes from `range` and only the $ marks and the kind from the operand, so a
// reference can be written for another place with its marks kept. Anything but a single cell is
// written with two corners and "..", even if it was typed with one dot.
std::string operand_text(const Operand& operand, const Range& range) {
  if (operand.kind == Operand::Kind::cell) {
    return corner_text(range.first, operand.absolute_column[0], operand.absolute_row[0]);
  }
  return corner_text(range.first, operand.absolute_column[0], operand.absolute_row[0]) + ".." +
         corner_text(range.last, operand.absolute_column[1], operand.absolute_row[1]);
}

}  // namespace tabulane
