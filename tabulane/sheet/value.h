// What a cell computes: a number, or one of the two error values that spread through every
// formula using them (ERR for a mistake such as a division by zero or a deleted reference,
// NA for a value marked "not available" with @NA).
#pragma once

namespace tabulane {

struct Value {
  enum class Kind { number, err, na };
  Kind kind = Kind::number;
  double number = 0;

  static Value of(double number) { return {Kind::number, number}; }
  static Value err() { return {Kind::err, 0}; }
  static Value na() { return {Kind::na, 0}; }
  bool is_number() const { return kind == Kind::number; }
  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace tabulane
