// Computing a parsed formula: a value stack over the postfix program, no recursion. Cells
// a formula reads are taken from their cached values; recalculation (recalc.cpp) makes
// sure those are current first.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "tabulane/sheet/dates.h"
#include "tabulane/sheet/volatile_sources.h"
#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

// ERR wins over NA: both spread, ERR says more.
std::optional<Value> first_error(const Value& a, const Value& b) {
  if (a.kind == Value::Kind::err || b.kind == Value::Kind::err) return Value::err();
  if (a.kind == Value::Kind::na || b.kind == Value::Kind::na) return Value::na();
  return std::nullopt;
}

// Overflow and undefined results turn into ERR here, so infinities and NaN do not get into a
// result: 1e308 * 10 is infinite in a double and comes back as ERR.
Value checked(double number) {
  return std::isfinite(number) ? Value::of(number) : Value::err();
}

// Errors are settled before the switch, so each case may take x and y as plain numbers.
// Comparisons and the logical operators give 1 or 0, and for the logical ones a number other than
// 0 counts as true.
Value binary(Op::Code code, const Value& a, const Value& b) {
  if (const auto error = first_error(a, b)) return *error;
  const double x = a.number, y = b.number;
  switch (code) {
    case Op::Code::add:
      return checked(x + y);
    case Op::Code::subtract:
      return checked(x - y);
    case Op::Code::multiply:
      return checked(x * y);
    case Op::Code::divide:
      return y == 0 ? Value::err() : checked(x / y);
    case Op::Code::power:
      // A negative base with a fractional exponent gives NaN and 0 with a negative exponent gives
      // infinity; both come out as ERR through checked.
      return checked(std::pow(x, y));
    case Op::Code::equal:
      return Value::of(x == y);
    case Op::Code::not_equal:
      return Value::of(x != y);
    case Op::Code::less:
      return Value::of(x < y);
    case Op::Code::greater:
      return Value::of(x > y);
    case Op::Code::less_equal:
      return Value::of(x <= y);
    case Op::Code::greater_equal:
      return Value::of(x >= y);
    case Op::Code::and_:
      return Value::of(x != 0 && y != 0);
    case Op::Code::or_:
      return Value::of(x != 0 || y != 0);
    default:
      return Value::err();
  }
}

// Running totals of a list function's values, and the values themselves where the
// function needs them again (@STD and @VAR).
struct Tally {
  double sum = 0, min = 0, max = 0;
  size_t count = 0;
  std::optional<Value> error;
  std::vector<double>* kept = nullptr;

  void add(const Value& value) {
    if (!value.is_number()) {
      // The first error is kept until an ERR replaces it, so NA then ERR ends as ERR and ERR then
      // NA stays ERR. Errors do not raise count, which is the number of numbers in sum.
      if (!error || value.kind == Value::Kind::err) error = value;
      return;
    }
    // The first number seeds both bounds; starting from the 0 they hold would make the minimum of
    // 5 and 7 come out as 0.
    min = count == 0 ? value.number : std::min(min, value.number);
    max = count == 0 ? value.number : std::max(max, value.number);
    sum += value.number;
    ++count;
    if (kept) kept->push_back(value.number);
  }

  // A range's values added once already, added again at once where that gives the same to
  // the bit: whole numbers all, so that every sum on the way is a whole number below 2^53
  // and the order of the additions cannot change it. False where they must be added one by
  // one.
  template <typename Summary>  // Worksheet::RangeSummary
  bool add_again(const Summary& range) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    // range.size is the sum of the absolute values, so no partial sum can go beyond |sum| + size.
    // With sum 10 and a range of 1, -2 and 3 the size is 6, and every step stays within 16. When
    // kept is set the values are needed one by one, so the shortcut is refused. A refusal comes
    // before any field changes.
    if (kept || !range.whole || std::trunc(sum) != sum || std::fabs(sum) + range.size > kExact) {
      return false;
    }
    // An empty range has no bounds of its own, so min and max must be left alone.
    if (range.count == 0) return true;
    min = count == 0 ? range.min : std::min(min, range.min);
    max = count == 0 ? range.max : std::max(max, range.max);
    sum += range.sum;
    count += range.count;
    return true;
  }
};

double round_to(double number, double digits) {
  // A fractional digit count is cut toward zero, so 2.9 asks for 2 places. The range test must
  // come before the cast, since making an int of a double too large for it is undefined.
  const double places = std::trunc(digits);
  if (places > 15 || places < -15) return places > 0 ? number : 0;
  return round_decimal(number, static_cast<int>(places));
}

// (1 + rate)^periods, the growth of the money functions; nullopt where that is no number.
std::optional<double> growth(double rate, double periods) {
  const double factor = std::pow(1 + rate, periods);
  if (!std::isfinite(factor)) return std::nullopt;
  return factor;
}

Value money(Function function, double amount, double rate, double periods) {
  // A rate of -1 or less would make the base of the power zero or negative, and a payment spread
  // over no periods would divide by zero.
  if (rate <= -1 || (function == Function::pmt && periods == 0)) return Value::err();
  // The formulas below divide by the rate or by 1 - factor, both 0 here, so interest-free money is
  // worked out directly: a loan of 1200 over 12 periods costs 100 each.
  if (rate == 0) return checked(function == Function::pmt ? amount / periods : amount * periods);
  // Future value grows forward, while payment and present value discount back, hence the negated
  // periods. At rate 0.1 over 2 periods the factor is 1.21 for fv, so paying 100 a period gives
  // 100 * 0.21 / 0.1 = 210. For pv it is about 0.8264, which gives about 173.55.
  const auto factor = growth(rate, function == Function::fv ? periods : -periods);
  if (!factor) return Value::err();
  switch (function) {
    case Function::pmt:
      return checked(amount * rate / (1 - *factor));
    case Function::pv:
      return checked(amount * (1 - *factor) / rate);
    default:
      return checked(amount * (*factor - 1) / rate);
  }
}

Value date_part(Function function, double serial) {
  const auto date = serial_date(serial);
  if (!date) return Value::err();
  return Value::of(function == Function::day     ? date->day
                   : function == Function::month ? date->month
                                                 : date->year);
}

Value date_of(double year, double month, double day) {
  const double whole_year = std::trunc(year);
  // Years 0 to 199 count from 1900: 99 is 1999, 100 is 2000 and 199 is 2099. Other years are taken
  // as written, and date_serial turns down those outside its own bounds.
  const double full_year = whole_year >= 0 && whole_year <= 199 ? 1900 + whole_year : whole_year;
  // Out of bounds stays out of bounds once made an int.
  const auto bounded = [](double x) {
    // The clamp comes before the cast because a double beyond the range of int has no defined
    // conversion. Its ends, -1 and 10000, are invalid as year, month and day alike, so a month of
    // 1e300 becomes 10000 and is still refused.
    return static_cast<int>(std::clamp(std::trunc(x), -1.0, 1e4));
  };
  const auto serial = date_serial(bounded(full_year), bounded(month), bounded(day));
  return serial ? Value::of(*serial) : Value::err();
}

// A function of numbers alone: every argument's error spreads.
Value numeric(Function function, const double* x) {
  // x points to three numbers, with 0 in the places the call gave no argument for. Cases that can
  // overflow or be undefined go through checked or test their domain first.
  switch (function) {
    case Function::abs:
      return Value::of(std::fabs(x[0]));
    case Function::int_:
      // Cuts toward zero, so -2.5 gives -2, not -3.
      return Value::of(std::trunc(x[0]));
    case Function::mod:
      // The remainder takes the sign of the dividend: -7 and 3 give -1.
      return x[1] == 0 ? Value::err() : checked(std::fmod(x[0], x[1]));
    case Function::round:
      return checked(round_to(x[0], x[1]));
    case Function::sqrt:
      return x[0] < 0 ? Value::err() : Value::of(std::sqrt(x[0]));
    case Function::exp:
      return checked(std::exp(x[0]));
    case Function::ln:
      return x[0] <= 0 ? Value::err() : checked(std::log(x[0]));
    case Function::log:
      return x[0] <= 0 ? Value::err() : checked(std::log10(x[0]));
    case Function::sin:
      return checked(std::sin(x[0]));
    case Function::cos:
      return checked(std::cos(x[0]));
    case Function::tan:
      return checked(std::tan(x[0]));
    case Function::asin:
      return std::fabs(x[0]) > 1 ? Value::err() : Value::of(std::asin(x[0]));
    case Function::acos:
      return std::fabs(x[0]) > 1 ? Value::err() : Value::of(std::acos(x[0]));
    case Function::atan:
      return Value::of(std::atan(x[0]));
    case Function::atan2:  // the angle of the point (x, y)
      // The sheet function takes x first but std::atan2 takes y first, hence the swap: (0, 1)
      // gives half of pi. The origin has no angle and is refused here, since std::atan2 would
      // return a number for it.
      return x[0] == 0 && x[1] == 0 ? Value::err() : Value::of(std::atan2(x[1], x[0]));
    case Function::date:
      return date_of(x[0], x[1], x[2]);
    case Function::day:
    case Function::month:
    case Function::year:
      return date_part(function, x[0]);
    case Function::pmt:
    case Function::pv:
    case Function::fv:
      return money(function, x[0], x[1], x[2]);
    default:
      return Value::err();
  }
}

}  // namespace

Value Worksheet::cell_result(CellRef at) const {
  // A blank cell and a label both read as 0. A formula cell gives its cached result and is not
  // computed here.
  const Cell* cell = slot(cell_key(at));
  if (!cell || cell->kind == Cell::Kind::label) return Value::of(0);
  return cell->result;
}

// A range given again in the same call (@SUM(A1..IU8192,A1..IU8192,...)) is walked once: with
// `keep`, the values walked are kept, and a range met again gives the same values in the
// same order (or all at once, where add_again can take them so), so the result is the same
// to the last bit.
template <typename Add, typename AddAgain>
void Worksheet::range_values(const Range& range, bool keep, Add&& add, AddAgain&& add_again) const {
  // The values of all ranges walked in the current call lie end to end here, and each WalkedRange
  // marks its slice by index, which stays good when the vector grows. list_function empties
  // walked_ranges_ when it is done, so an empty list means a new call and the old values can go.
  thread_local std::vector<Value> kept;
  if (walked_ranges_.empty()) kept.clear();
  if (keep) {
    for (const WalkedRange& walked : walked_ranges_) {
      if (walked.range != range) continue;
      // When add_again refuses it has changed nothing, so replaying the kept values below does not
      // count any of them twice.
      if (add_again(walked.summary)) return;
      for (size_t i = walked.begin; i < walked.end; ++i) add(kept[i]);
      return;
    }
  }
  const size_t begin = kept.size();
  RangeSummary summary;
  for_each_cell_in(range, [&](const Cell& cell) {
    const Value value = cell.kind == Cell::Kind::label ? Value::of(0) : cell.result;
    if (keep) {
      kept.push_back(value);
      const double x = value.number;
      // One error, fraction or number of 2^53 or more rules out the shortcut for the whole range.
      // The summary's count leaves such values out, so it equals the number of cells walked only
      // while whole holds.
      if (!value.is_number() || std::trunc(x) != x || std::fabs(x) >= 9007199254740992.0) {
        summary.whole = false;
      } else {
        summary.min = summary.count == 0 ? x : std::min(summary.min, x);
        summary.max = summary.count == 0 ? x : std::max(summary.max, x);
        summary.sum += x;
        summary.size += std::fabs(x);
        ++summary.count;
      }
    }
    add(value);
  });
  if (keep) walked_ranges_.push_back({range, begin, kept.size(), summary});
}

std::optional<Range> Worksheet::operand_range(const Operand& operand) const {
  if (operand.kind != Operand::Kind::name) {
    return Range::spanning(operand.range.first, operand.range.last);
  }
  // Names are looked up at each evaluation, so a formula follows the current definition; an
  // undefined name makes the operand ERR in evaluate.
  const auto it = names_.find(operand.name);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

Value Worksheet::evaluate(const Formula& formula, CellRef) const {
  // The stack keeps its memory from one formula to the next, so it must be cleared first. Sharing
  // it is possible because evaluate does not call itself: other cells are read through
  // cell_result.
  thread_local std::vector<StackItem> stack;
  stack.clear();
  for (const Op& op : formula.program) {
    switch (op.code) {
      case Op::Code::number:
        stack.push_back({Value::of(op.number), std::nullopt});
        break;
      case Op::Code::operand: {
        const Operand& operand = formula.operands[op.index];
        const auto range = operand_range(operand);
        if (!range) {
          stack.push_back({Value::err(), std::nullopt});
        } else if (range->first == range->last) {
          // The range stays beside the value so that list_function can tell a blank cell from a 0.
          stack.push_back({cell_result(range->first), range});
        } else {
          // Functions that work on ranges read the range and ignore this ERR; elsewhere the ERR
          // spreads.
          stack.push_back({Value::err(), range});  // a range used as a value
        }
        break;
      }
      case Op::Code::negate:
        if (stack.back().value.is_number()) stack.back().value.number = -stack.back().value.number;
        // The result is no longer a cell reference. With A1 blank, @COUNT(A1) gives 0 but
        // @COUNT(-A1) gives 1, as a computed value counts.
        stack.back().range.reset();
        break;
      case Op::Code::not_:
        if (stack.back().value.is_number()) {
          stack.back().value = Value::of(stack.back().value.number == 0);
        }
        stack.back().range.reset();
        break;
      case Op::Code::call: {
        const size_t count = op.index;
        // op.index is the argument count, and the arguments are the top items in the order
        // written. They are read in place, so the stack may shrink only after the call returns.
        const Value result = call(op.function, stack.data() + (stack.size() - count), count);
        stack.resize(stack.size() - count);
        stack.push_back({result, std::nullopt});
        break;
      }
      default: {
        // The right operand was pushed last: 7-2 pops 2 as b and leaves 7 to be overwritten by the
        // result.
        const Value b = stack.back().value;
        stack.pop_back();
        stack.back().value = binary(op.code, stack.back().value, b);
        stack.back().range.reset();
        break;
      }
    }
  }
  if (stack.size() != 1) return Value::err();
  return stack.back().value;
}

Value Worksheet::list_function(Function function, const StackItem* arguments, size_t count) const {
  thread_local std::vector<double> values;
  values.clear();
  Tally tally;
  // Variance needs the mean before it can sum the squares, so these two functions keep the numbers
  // for a second pass.
  if (function == Function::std || function == Function::var) tally.kept = &values;
  size_t items = 0;
  for (size_t i = 0; i < count; ++i) {
    const StackItem& item = arguments[i];
    if (!item.range || item.range->first == item.range->last) {
      // A single value counts once; a blank cell referred to alone not at all.
      if (item.range && !slot(cell_key(item.range->first))) continue;
      tally.add(item.value);
      ++items;
      continue;
    }
    // Only the cells that exist in the range.
    range_values(
        *item.range, count > 1,
        [&](const Value& value) {
          tally.add(value);
          ++items;
        },
        [&](const RangeSummary& summary) {
          if (!tally.add_again(summary)) return false;
          // add_again succeeds only on a range of nothing but whole numbers, so the summary's
          // count covers every cell of it.
          items += summary.count;
          return true;
        });
  }
  // This must come before every return below, or the next call would take these ranges for its
  // own.
  walked_ranges_.clear();
  // Counted before the error test, so cells holding ERR or NA count too, while the other functions
  // return the error.
  if (function == Function::count) return Value::of(static_cast<double>(items));
  if (tally.error) return *tally.error;
  switch (function) {
    case Function::sum:
      return checked(tally.sum);
    case Function::min:
      return Value::of(tally.min);
    case Function::max:
      return Value::of(tally.max);
    default:
      break;
  }
  // Without numbers there is no mean, so average, deviation and variance give ERR; sum, minimum
  // and maximum have already returned their starting 0.
  if (tally.count == 0) return Value::err();
  const double mean = tally.sum / static_cast<double>(tally.count);
  if (function == Function::avg) return checked(mean);
  double squares = 0;
  for (const double x : values) squares += (x - mean) * (x - mean);
  // Divides by the count, not the count less one: 2, 4 and 6 have mean 4 and squares adding up to
  // 8, so the variance is 8 / 3.
  const double variance = squares / static_cast<double>(tally.count);
  return checked(function == Function::var ? variance : std::sqrt(variance));
}

// The table's first column (row) holds rising keys: the row (column) taken is the last
// before the first key above the number looked up.
Value Worksheet::lookup(bool vertical, const StackItem* arguments) const {
  const Value& x = arguments[0].value;
  const Value& offset = arguments[2].value;
  // The table argument's own value is not tested, because a range of several cells carries ERR as
  // its value.
  if (const auto error = first_error(x, offset)) return *error;
  if (!arguments[1].range) return Value::err();  // a name no longer defined
  const Range& table = *arguments[1].range;
  const double k = std::trunc(offset.number);
  const int span =
      vertical ? table.last.column - table.first.column : table.last.row - table.first.row;
  // Offset 0 is the key column or row itself and span is the last one in the table.
  if (!(k >= 0 && k <= span)) return Value::err();
  const int first = vertical ? table.first.row : table.first.column;
  const int last = vertical ? table.last.row : table.last.column;
  std::optional<int> taken;
  for (int place = first; place <= last; ++place) {
    const Value key =
        vertical ? cell_result({table.first.column, place}) : cell_result({place, table.first.row});
    // An error among the keys is returned only if the search reaches it. Blank and label keys read
    // as 0.
    if (!key.is_number()) return key;
    // With keys 10, 20 and 30, looking up 25 stops at 30 and takes 20; 99 takes 30, and 5 takes
    // nothing, which gives ERR.
    if (key.number > x.number) break;
    taken = place;
  }
  if (!taken) return Value::err();
  const int step = static_cast<int>(k);
  return vertical ? cell_result({table.first.column + step, *taken})
                  : cell_result({*taken, table.first.row + step});
}

Value Worksheet::call(Function function, const StackItem* arguments, size_t count) const {
  switch (function) {
    case Function::sum:
    case Function::avg:
    case Function::min:
    case Function::max:
    case Function::count:
    case Function::std:
    case Function::var:
      return list_function(function, arguments, count);
    case Function::vlookup:
    case Function::hlookup:
      return lookup(function == Function::vlookup, arguments);
    case Function::if_: {
      const Value& condition = arguments[0].value;
      if (!condition.is_number()) return condition;
      // Both branches were computed before the call, but only the chosen value is passed on, so an
      // error in the other one does not spread.
      return condition.number != 0 ? arguments[1].value : arguments[2].value;
    }
    case Function::choose: {
      const Value& index = arguments[0].value;
      if (!index.is_number()) return index;
      const double n = std::trunc(index.number);
      // The choices number from 0 and there are count - 1 of them after the index:
      // @CHOOSE(1,10,20,30) gives 20, and an index of 3 is ERR.
      if (!(n >= 0 && n < static_cast<double>(count - 1))) return Value::err();
      return arguments[1 + static_cast<size_t>(n)].value;
    }
    case Function::iserr:
      return Value::of(arguments[0].value.kind == Value::Kind::err);
    case Function::isna:
      return Value::of(arguments[0].value.kind == Value::Kind::na);
    case Function::err:
      return Value::err();
    case Function::na:
      return Value::na();
    case Function::pi:
      return Value::of(3.14159265358979323846);
    case Function::true_:
      return Value::of(1);
    case Function::false_:
      return Value::of(0);
    case Function::rand:
      return Value::of(random_number());
    case Function::now:
      return Value::of(clock_now());
    case Function::today:
      // The fraction of the serial is the time of day, which floor drops.
      return Value::of(std::floor(clock_now()));
    default:
      break;
  }
  // The rest take numbers alone (at most three).
  double x[3] = {0, 0, 0};
  std::optional<Value> error;
  for (size_t i = 0; i < count && i < 3; ++i) {
    const Value& argument = arguments[i].value;
    if (!argument.is_number()) {
      // The same rule as in Tally: an ERR in a later argument replaces an NA found before it.
      if (!error || argument.kind == Value::Kind::err) error = argument;
      continue;
    }
    x[i] = argument.number;
  }
  if (error) return *error;
  return numeric(function, x);
}

}  // namespace tabulane
