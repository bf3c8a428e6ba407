// Computing a parsed formula: a value stack over the postfix program, no recursion. Cells
// a formula reads are taken from their cached values; recalculation (recalc.cpp) makes
// sure those are current first.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

// A stack item: a value, or a range only a list function takes apart.
struct Item {
  Value value;
  std::optional<Range> range;
};

// ERR wins over NA: both spread, ERR says more.
std::optional<Value> first_error(const Value& a, const Value& b) {
  if (a.kind == Value::Kind::err || b.kind == Value::Kind::err) return Value::err();
  if (a.kind == Value::Kind::na || b.kind == Value::Kind::na) return Value::na();
  return std::nullopt;
}

Value checked(double number) {
  return std::isfinite(number) ? Value::of(number) : Value::err();
}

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

// Running totals of a list function's values.
struct Tally {
  double sum = 0, min = 0, max = 0;
  size_t count = 0;
  std::optional<Value> error;

  void add(const Value& value) {
    if (!value.is_number()) {
      if (!error || value.kind == Value::Kind::err) error = value;
      return;
    }
    min = count == 0 ? value.number : std::min(min, value.number);
    max = count == 0 ? value.number : std::max(max, value.number);
    sum += value.number;
    ++count;
  }
};

double round_to(double number, double digits) {
  const double places = std::trunc(digits);
  if (places > 15 || places < -15) return places > 0 ? number : 0;
  return round_decimal(number, static_cast<int>(places));
}

}  // namespace

Value Worksheet::cell_result(CellRef at) const {
  const Cell* cell = slot(cell_key(at));
  if (!cell || cell->kind == Cell::Kind::label) return Value::of(0);
  return cell->result;
}

// A range given again in the same call (@SUM(A1..IU8192,A1..IU8192,...)) is walked once: with
// `keep`, the values walked are kept, and a range met again gives the same values in the
// same order, so the result is the same to the last bit.
template <typename Add>
void Worksheet::range_values(const Range& range, bool keep, Add&& add) const {
  thread_local std::vector<Value> kept;
  if (walked_ranges_.empty()) kept.clear();
  if (keep) {
    for (const WalkedRange& walked : walked_ranges_) {
      if (walked.range != range) continue;
      for (size_t i = walked.begin; i < walked.end; ++i) add(kept[i]);
      return;
    }
  }
  const size_t begin = kept.size();
  for_each_cell_in(range, [&](const Cell& cell) {
    const Value value = cell.kind == Cell::Kind::label ? Value::of(0) : cell.result;
    if (keep) kept.push_back(value);
    add(value);
  });
  if (keep) walked_ranges_.push_back({range, begin, kept.size()});
}

std::optional<Range> Worksheet::operand_range(const Operand& operand) const {
  if (operand.kind != Operand::Kind::name) {
    return Range::spanning(operand.range.first, operand.range.last);
  }
  const auto it = names_.find(operand.name);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

Value Worksheet::evaluate(const Formula& formula, CellRef) const {
  thread_local std::vector<Item> stack;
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
          stack.push_back({cell_result(range->first), range});
        } else {
          stack.push_back({Value::err(), range});  // a range used as a value
        }
        break;
      }
      case Op::Code::negate:
        if (stack.back().value.is_number()) stack.back().value.number = -stack.back().value.number;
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
        Item* arguments = stack.data() + (stack.size() - count);
        Value result = Value::err();
        switch (op.function) {
          case Function::sum:
          case Function::avg:
          case Function::min:
          case Function::max:
          case Function::count: {
            Tally tally;
            size_t nonblank = 0;
            for (size_t i = 0; i < count; ++i) {
              const Item& item = arguments[i];
              if (!item.range || item.range->first == item.range->last) {
                // A single value counts once; a blank cell referred to alone not at all.
                if (item.range && !slot(cell_key(item.range->first))) continue;
                tally.add(item.value);
                ++nonblank;
                continue;
              }
              // Only the cells that exist in the range.
              range_values(*item.range, count > 1, [&](const Value& value) {
                tally.add(value);
                ++nonblank;
              });
            }
            walked_ranges_.clear();
            if (op.function == Function::count) {
              result = Value::of(static_cast<double>(nonblank));
            } else if (tally.error) {
              result = *tally.error;
            } else if (op.function == Function::sum) {
              result = checked(tally.sum);
            } else if (op.function == Function::avg) {
              result = tally.count == 0 ? Value::err() : checked(tally.sum / tally.count);
            } else {
              result = Value::of(op.function == Function::min ? tally.min : tally.max);
            }
            break;
          }
          case Function::abs:
          case Function::int_:
          case Function::sqrt: {
            const Value& x = arguments[0].value;
            if (!x.is_number()) {
              result = x;
            } else if (op.function == Function::abs) {
              result = Value::of(std::fabs(x.number));
            } else if (op.function == Function::int_) {
              result = Value::of(std::trunc(x.number));
            } else {
              result = x.number < 0 ? Value::err() : Value::of(std::sqrt(x.number));
            }
            break;
          }
          case Function::round: {
            const Value& x = arguments[0].value;
            const Value& digits = arguments[1].value;
            if (const auto error = first_error(x, digits)) {
              result = *error;
            } else {
              result = checked(round_to(x.number, digits.number));
            }
            break;
          }
          case Function::if_: {
            const Value& condition = arguments[0].value;
            result = !condition.is_number()  ? condition
                     : condition.number != 0 ? arguments[1].value
                                             : arguments[2].value;
            break;
          }
          case Function::err:
            result = Value::err();
            break;
          case Function::na:
            result = Value::na();
            break;
          case Function::pi:
            result = Value::of(3.14159265358979323846);
            break;
        }
        stack.resize(stack.size() - count);
        stack.push_back({result, std::nullopt});
        break;
      }
      default: {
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

}  // namespace tabulane
