#!/usr/bin/env python3
"""An independent model of Tabulane's formulas, written from docs/keys.md (operators, their
precedence, the functions and what each does with blanks, labels, ERR and NA), checked
against the worksheet engine itself.

It makes a small seeded worksheet and a few thousand seeded random formulas over every
operator and function, has the engine compute them (the `evaluator_check` program: a
worksheet file, then formulas on standard input, a result a line), computes them itself,
and fails on the first disagreements, listing them.

    reference_model.py --driver build/bin/evaluator_check [--count 3000] [--seed 1]
"""

import argparse
import decimal
import math
import os
import random
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------------------------------
# Values: a float, or one of the two error values.

ERR = "ERR"
NA = "NA"


def is_error(value):
    return value is ERR or value is NA


def first_error(*values):
    """ERR wins over NA: both spread, ERR says more."""
    if any(v is ERR for v in values):
        return ERR
    if any(v is NA for v in values):
        return NA
    return None


def checked(number):
    """A result too large for a number, or no number at all, is ERR."""
    return number if math.isfinite(number) else ERR


# ---------------------------------------------------------------------------------------
# The worksheet the formulas read: cells by (column, row) from 0, each a number, a label, or
# an error value; names for ranges.

class Sheet:
    def __init__(self):
        self.cells = {}  # (column, row) -> float | ERR | NA | ("label", text)
        self.names = {}  # NAME -> ((c1, r1), (c2, r2))

    def value(self, cell):
        """A cell used as a value: labels and blanks count 0."""
        content = self.cells.get(cell)
        if content is None or isinstance(content, tuple):
            return 0.0
        return content

    def nonblank_in(self, first, last):
        """The cells of a range that are not blank, row by row, left to right."""
        for row in range(first[1], last[1] + 1):
            for column in range(first[0], last[0] + 1):
                if (column, row) in self.cells:
                    yield (column, row)


def column_name(column):
    if column < 26:
        return chr(ord("A") + column)
    return chr(ord("A") + column // 26 - 1) + chr(ord("A") + column % 26)


def address(cell):
    return f"{column_name(cell[0])}{cell[1] + 1}"


# ---------------------------------------------------------------------------------------
# The parser: the precedence table of docs/keys.md, each line grouping left to right.

class Ref:
    """A cell, a range or a name as written: first and last corners."""

    def __init__(self, first, last, is_range):
        self.first, self.last, self.is_range = first, last, is_range


class ParseFailure(Exception):
    pass


class Parser:
    CMP = ["<>", "<=", ">=", "=", "<", ">"]

    def __init__(self, text, sheet):
        self.text, self.pos, self.sheet = text, 0, sheet

    def blanks(self):
        while self.pos < len(self.text) and self.text[self.pos] == " ":
            self.pos += 1

    def peek(self, token):
        self.blanks()
        return self.text[self.pos:self.pos + len(token)].upper() == token

    def take(self, token):
        if self.peek(token):
            self.pos += len(token)
            return True
        return False

    def parse(self):
        tree = self.logic()
        self.blanks()
        if self.pos != len(self.text):
            raise ParseFailure(f"left over at {self.pos}: {self.text[self.pos:]}")
        return tree

    # 7: #AND# #OR#
    def logic(self):
        left = self.negation()
        while True:
            if self.take("#AND#"):
                left = ("and", left, self.negation())
            elif self.take("#OR#"):
                left = ("or", left, self.negation())
            else:
                return left

    # 6: #NOT#
    def negation(self):
        if self.take("#NOT#"):
            return ("not", self.negation())
        return self.comparison()

    # 5: comparisons
    def comparison(self):
        left = self.additive()
        while True:
            for op in self.CMP:
                if self.take(op):
                    left = (op, left, self.additive())
                    break
            else:
                return left

    # 4: + -
    def additive(self):
        left = self.term()
        while True:
            if self.take("+"):
                left = ("+", left, self.term())
            elif self.take("-"):
                left = ("-", left, self.term())
            else:
                return left

    # 3: * /
    def term(self):
        left = self.signed()
        while True:
            if self.take("*"):
                left = ("*", left, self.signed())
            elif self.take("/"):
                left = ("/", left, self.signed())
            else:
                return left

    # 2: signs, over a chain of ^
    def signed(self):
        if self.take("-"):
            return ("neg", self.signed())
        if self.take("+"):
            return self.signed()
        return self.power()

    # 1: ^, each exponent with signs of its own
    def power(self):
        left = self.primary()
        while self.take("^"):
            left = ("^", left, self.exponent())
        return left

    def exponent(self):
        if self.take("-"):
            return ("neg", self.exponent())
        if self.take("+"):
            return self.exponent()
        return self.primary()

    def primary(self):
        self.blanks()
        if self.take("("):
            inner = self.logic()
            if not self.take(")"):
                raise ParseFailure("missing )")
            return inner
        c = self.text[self.pos:self.pos + 1]
        if c.isdigit() or c == ".":
            return self.number()
        if c == "@":
            return self.function()
        return self.reference()

    def number(self):
        start = self.pos
        text = self.text
        while self.pos < len(text) and (text[self.pos].isdigit() or text[self.pos] == "."):
            self.pos += 1
        if self.pos < len(text) and text[self.pos] in "eE":
            p = self.pos + 1
            if p < len(text) and text[p] in "+-":
                p += 1
            if p < len(text) and text[p].isdigit():
                while p < len(text) and text[p].isdigit():
                    p += 1
                self.pos = p
        value = float(text[start:self.pos])
        if self.pos < len(text) and text[self.pos] == "%":
            self.pos += 1
            value /= 100
        return ("num", value)

    def corner(self):
        text = self.text
        p = self.pos
        if p < len(text) and text[p] == "$":
            p += 1
        letters = ""
        while p < len(text) and text[p].isalpha():
            letters += text[p].upper()
            p += 1
        if p < len(text) and text[p] == "$":
            p += 1
        digits = ""
        while p < len(text) and text[p].isdigit():
            digits += text[p]
            p += 1
        if not letters or not digits or len(letters) > 2:
            return None
        column = 0
        for letter in letters:
            column = column * 26 + ord(letter) - ord("A") + 1
        self.pos = p
        return (column - 1, int(digits) - 1)

    def reference(self):
        start = self.pos
        first = self.corner()
        if first is None:
            self.pos = start
            while self.pos < len(self.text) and (self.text[self.pos].isalnum() or
                                                 self.text[self.pos] == "_"):
                self.pos += 1
            name = self.text[start:self.pos].upper()
            if name not in self.sheet.names:
                raise ParseFailure(f"unknown name {name}")
            first, last = self.sheet.names[name]
            return ("ref", Ref(first, last, first != last))
        if self.text[self.pos:self.pos + 1] == ".":  # A1..B3, or A1.B3
            self.pos += 2 if self.text[self.pos:self.pos + 2] == ".." else 1
            last = self.corner()
            return ("ref", Ref(first, last, True))
        return ("ref", Ref(first, first, False))

    def function(self):
        self.pos += 1
        start = self.pos
        while self.pos < len(self.text) and self.text[self.pos].isalnum():
            self.pos += 1
        name = self.text[start:self.pos].upper()
        arguments = []
        if self.take("("):
            arguments.append(self.logic())
            while self.take(","):
                arguments.append(self.logic())
            if not self.take(")"):
                raise ParseFailure("missing ) after arguments")
        return ("call", name, arguments)


# ---------------------------------------------------------------------------------------
# Computing, by the rules of docs/keys.md.

LIST_FUNCTIONS = {"SUM", "AVG", "MIN", "MAX", "COUNT", "STD", "VAR"}
LAST_SERIAL = 73049  # 31 December 2099


class Context:
    def __init__(self, sheet, now, random_numbers):
        self.sheet, self.now, self.random_numbers = sheet, now, random_numbers


def normalised(ref):
    (c1, r1), (c2, r2) = ref.first, ref.last
    return (min(c1, c2), min(r1, r2)), (max(c1, c2), max(r1, r2))


def days_from_civil(y, m, d):
    """Days since 1 January 1970 of a date of the proleptic Gregorian calendar."""
    y -= m <= 2
    era = (y if y >= 0 else y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


SERIAL_ZERO = days_from_civil(1899, 12, 31)


def days_in_month(y, m):
    if m == 2:
        return 29 if (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 28
    return 31 if m in (1, 3, 5, 7, 8, 10, 12) else 30


def date_of(serial):
    """(y, m, d) of a serial number 1 to LAST_SERIAL, by counting from 1 January 1900."""
    days = int(serial)
    y, m = 1900, 1
    while True:
        in_year = 366 if days_in_month(y, 2) == 29 else 365
        if days <= in_year:
            break
        days -= in_year
        y += 1
    while days > days_in_month(y, m):
        days -= days_in_month(y, m)
        m += 1
    return y, m, days


def round_half_away(x):
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def round_decimal(number, places):
    scale = 10.0 ** places
    scaled = number * scale
    if not math.isfinite(scaled) or abs(scaled) >= 9007199254740992.0:
        return number
    if abs(scaled) < 1e15:
        scaled = float("%.15g" % scaled)
    # Halves away from zero, on the 15-digit number.
    whole = math.floor(abs(scaled))
    if abs(scaled) - whole >= 0.5:
        whole += 1
    return math.copysign(whole, scaled) / scale


def evaluate(tree, ctx):
    kind = tree[0]
    if kind == "num":
        return tree[1]
    if kind == "ref":
        ref = tree[1]
        if ref.is_range:
            return ERR  # a range used as a value
        return ctx.sheet.value(ref.first)
    if kind == "neg":
        v = evaluate(tree[1], ctx)
        return v if is_error(v) else -v
    if kind == "not":
        v = evaluate(tree[1], ctx)
        return v if is_error(v) else float(v == 0)
    if kind == "call":
        return call(tree[1], tree[2], ctx)
    a, b = evaluate(tree[1], ctx), evaluate(tree[2], ctx)
    error = first_error(a, b)
    if error:
        return error
    if kind == "+":
        return checked(a + b)
    if kind == "-":
        return checked(a - b)
    if kind == "*":
        return checked(a * b)
    if kind == "/":
        return ERR if b == 0 else checked(a / b)
    if kind == "^":
        try:
            result = a ** b
        except (OverflowError, ZeroDivisionError):
            return ERR
        if isinstance(result, complex):
            return ERR
        return checked(result)
    comparisons = {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b,
                   ">=": a >= b, "and": a != 0 and b != 0, "or": a != 0 or b != 0}
    return float(comparisons[kind])


def list_items(arguments, ctx):
    items = []
    for argument in arguments:
        if argument[0] == "ref":
            first, last = normalised(argument[1])
            if first == last:
                if first in ctx.sheet.cells:
                    items.append(ctx.sheet.value(first))
            else:
                items.extend(ctx.sheet.value(c) for c in ctx.sheet.nonblank_in(first, last))
        else:
            items.append(evaluate(argument, ctx))
    return items


def call(name, arguments, ctx):
    if name in LIST_FUNCTIONS:
        items = list_items(arguments, ctx)
        if name == "COUNT":
            return float(len(items))
        error = first_error(*items)
        if error:
            return error
        if name == "SUM":
            return checked(sum_in_order(items))
        if name in ("MIN", "MAX"):
            return (min if name == "MIN" else max)(items) if items else 0.0
        if not items:
            return ERR
        mean = sum_in_order(items) / len(items)
        if name == "AVG":
            return checked(mean)
        if not math.isfinite(mean):
            return ERR
        variance = sum_in_order([(x - mean) * (x - mean) for x in items]) / len(items)
        if name == "VAR":
            return checked(variance)
        return checked(math.sqrt(variance))

    if name in ("VLOOKUP", "HLOOKUP"):
        x, offset = evaluate(arguments[0], ctx), evaluate(arguments[2], ctx)
        return lookup(name == "VLOOKUP", x, arguments[1][1], offset, ctx)

    values = [evaluate(a, ctx) for a in arguments]
    if name == "IF":
        c, a, b = values
        return c if is_error(c) else (a if c != 0 else b)
    if name == "CHOOSE":
        n = values[0]
        if is_error(n):
            return n
        index = math.trunc(n)
        return values[1 + index] if 0 <= index < len(values) - 1 else ERR
    if name in ("ISERR", "ISNA"):
        return float(values[0] is (ERR if name == "ISERR" else NA))
    constants = {"PI": math.pi, "TRUE": 1.0, "FALSE": 0.0, "ERR": ERR, "NA": NA}
    if name in constants:
        return constants[name]
    if name == "RAND":
        return ctx.random_numbers()
    if name == "NOW":
        return ctx.now
    if name == "TODAY":
        return float(math.floor(ctx.now))

    error = first_error(*values)
    if error:
        return error
    x = values[0] if values else None
    if name == "ABS":
        return abs(x)
    if name == "INT":
        return float(math.trunc(x))
    if name == "SQRT":
        return ERR if x < 0 else math.sqrt(x)
    if name == "EXP":
        try:
            return checked(math.exp(x))
        except OverflowError:
            return ERR
    if name in ("LN", "LOG"):
        return ERR if x <= 0 else (math.log(x) if name == "LN" else math.log10(x))
    if name in ("SIN", "COS", "TAN", "ATAN"):
        return {"SIN": math.sin, "COS": math.cos, "TAN": math.tan, "ATAN": math.atan}[name](x)
    if name in ("ASIN", "ACOS"):
        return ERR if abs(x) > 1 else (math.asin(x) if name == "ASIN" else math.acos(x))
    if name == "ATAN2":
        y = values[1]
        return ERR if x == 0 and y == 0 else math.atan2(y, x)
    if name == "MOD":
        y = values[1]
        return ERR if y == 0 else math.fmod(x, y)
    if name == "ROUND":
        places = math.trunc(values[1])
        if places > 15:
            return x
        if places < -15:
            return 0.0
        return checked(round_decimal(x, places))
    if name == "DATE":
        y, m, d = (math.trunc(v) for v in values)
        if 0 <= y <= 199:
            y += 1900
        if not (1900 <= y <= 2099 and 1 <= m <= 12 and 1 <= d <= days_in_month(y, m)):
            return ERR
        return float(days_from_civil(y, m, d) - SERIAL_ZERO)
    if name in ("DAY", "MONTH", "YEAR"):
        if not (1 <= math.floor(x) <= LAST_SERIAL):
            return ERR
        y, m, d = date_of(math.floor(x))
        return float({"DAY": d, "MONTH": m, "YEAR": y}[name])
    if name in ("PMT", "PV", "FV"):
        a, r, n = values
        if r <= -1 or (name == "PMT" and n == 0):
            return ERR
        try:
            if r == 0:
                return checked(a / n if name == "PMT" else a * n)
            if name == "PMT":
                return checked(a * r / (1 - (1 + r) ** -n))
            if name == "PV":
                return checked(a * (1 - (1 + r) ** -n) / r)
            return checked(a * ((1 + r) ** n - 1) / r)
        except (OverflowError, ZeroDivisionError):
            return ERR
    raise ValueError(f"the model has no @{name}")


def sum_in_order(items):
    total = 0.0
    for x in items:
        total += x
    return total


def lookup(vertical, x, ref, k, ctx):
    error = first_error(x, k)
    if error:
        return error
    first, last = normalised(ref)
    offset = math.trunc(k)
    span = (last[0] - first[0]) if vertical else (last[1] - first[1])
    if offset < 0 or offset > span:
        return ERR
    along = range(first[1], last[1] + 1) if vertical else range(first[0], last[0] + 1)
    taken = None
    for place in along:
        key_cell = (first[0], place) if vertical else (place, first[1])
        key = ctx.sheet.value(key_cell)
        if is_error(key):
            return key
        if key > x:
            break
        taken = place
    if taken is None:
        return ERR
    cell = (first[0] + offset, taken) if vertical else (taken, first[1] + offset)
    return ctx.sheet.value(cell)


# ---------------------------------------------------------------------------------------
# The seeded worksheet and formulas.

COLUMNS, ROWS = 6, 12  # A1..F12: mixed cells
TABLE = ((7, 0), (10, 7))  # H1..K8: a lookup table with rising keys in H and in row 1


def make_sheet(rng):
    sheet = Sheet()
    lines = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            roll = rng.random()
            cell = (column, row)
            if roll < 0.15:
                continue
            if roll < 0.25:
                text = rng.choice(["Rent", "x", "total", "12"])
                sheet.cells[cell] = ("label", text)
                lines.append(f"{address(cell)} '{text}")
            elif roll < 0.29:
                sheet.cells[cell] = ERR
                lines.append(f"{address(cell)} @ERR")
            elif roll < 0.33:
                sheet.cells[cell] = NA
                lines.append(f"{address(cell)} @NA")
            else:
                number = rng.choice([0, 1, 2, 3, -1, -2.5, 0.5, 10, 100, 7.25, 1e10, 36526,
                                     rng.randint(-50, 50), round(rng.uniform(-100, 100), 3)])
                sheet.cells[cell] = float(number)
                lines.append(f"{address(cell)} {float(number)!r}")
    (c1, r1), (c2, r2) = TABLE
    key = 0.0
    for row in range(r1, r2 + 1):
        for column in range(c1, c2 + 1):
            cell = (column, row)
            if column == c1 or row == r1:
                value = float(key)
                key += rng.choice([1, 2, 5])
            else:
                value = float(rng.randint(-20, 20))
            sheet.cells[cell] = value
            lines.append(f"{address(cell)} {value!r}")
    sheet.names = {"ONE": ((1, 1), (1, 1)), "BLOCK": ((0, 0), (2, 3)), "TABLE": TABLE}
    text = ["TABULANE WORKSHEET 2"]
    for name, (first, last) in sorted(sheet.names.items()):
        text.append(f"NAME {name} {address(first)}..{address(last)}")
    text += lines
    text.append("PRINT LENGTH 66")
    return sheet, "\n".join(text) + "\n"


class Formulas:
    """Random formulas from the grammar of docs/keys.md, each level as written there."""

    FIXED = {  # name: number of value arguments
        "ABS": 1, "INT": 1, "SQRT": 1, "EXP": 1, "LN": 1, "LOG": 1, "ISERR": 1, "ISNA": 1,
        "DAY": 1, "MONTH": 1, "YEAR": 1, "MOD": 2, "ROUND": 2, "IF": 3, "PMT": 3, "PV": 3,
        "FV": 3, "DATE": 3, "SIN": 1, "COS": 1, "TAN": 1, "ASIN": 1, "ACOS": 1, "ATAN": 1,
        "ATAN2": 2,
    }
    CONSTANTS = ["PI", "ERR", "NA", "TRUE", "FALSE", "RAND", "NOW", "TODAY"]
    NUMBERS = ["0", "1", "2", "3", "0.5", "10", "1.5", "100", "2.25", "7", "1E3", "25%",
               "36526", "0.05", ".5", "12", "0.1", "3.7", "1900", "2027", "4", "-0", "1.5E-3",
               "2e+2", "1E2%", "0.285", "1.005"]

    def __init__(self, rng):
        self.rng = rng

    def blank(self):
        return " " if self.rng.random() < 0.05 else ""

    def number(self):
        # Now and then one that overflows what it meets.
        return "1e200" if self.rng.random() < 0.01 else self.rng.choice(self.NUMBERS)

    def formula(self):
        text = self.logic(self.rng.choice([1, 2, 3, 3, 4]))
        return text if text[0] in "0123456789+-.(@#$" else "+" + text

    def logic(self, depth):
        text = self.negation(depth)
        while depth > 0 and self.rng.random() < 0.15:
            text += self.blank() + self.rng.choice(["#AND#", "#OR#", "#and#"]) + \
                self.blank() + self.negation(depth - 1)
        return text

    def negation(self, depth):
        if depth > 0 and self.rng.random() < 0.07:
            return "#NOT#" + self.blank() + self.negation(depth - 1)
        return self.comparison(depth)

    def comparison(self, depth):
        text = self.additive(depth)
        if depth > 0 and self.rng.random() < 0.15:
            text += self.rng.choice(["=", "<>", "<", ">", "<=", ">="]) + self.additive(depth - 1)
        return text

    def additive(self, depth):
        text = self.term(depth)
        while depth > 0 and self.rng.random() < 0.3:
            text += self.blank() + self.rng.choice("+-") + self.blank() + self.term(depth - 1)
        return text

    def term(self, depth):
        text = self.signed(depth)
        while depth > 0 and self.rng.random() < 0.3:
            text += self.rng.choice("*/") + self.signed(depth - 1)
        return text

    def signed(self, depth):
        if self.rng.random() < 0.1:
            return self.rng.choice("-+") + self.signed(depth)
        return self.power(depth)

    def power(self, depth):
        text = self.primary(depth)
        while depth > 0 and self.rng.random() < 0.12:
            signs = "".join(self.rng.choice("-+") for _ in range(self.rng.choice([0, 0, 1, 2])))
            text += "^" + signs + self.primary(depth - 1)
        return text

    def cell(self):
        column = self.rng.randrange(COLUMNS + 6)
        row = self.rng.randrange(ROWS)
        text = address((column, row))
        text = ("$" if self.rng.random() < 0.1 else "") + text
        return text.lower() if self.rng.random() < 0.1 else text

    def range(self):
        roll = self.rng.random()
        if roll < 0.15:
            return self.rng.choice(["BLOCK", "TABLE", "block", "ONE"])
        first, last = self.cell().replace("$", ""), self.cell().replace("$", "")
        return first + self.rng.choice(["..", "..", "."]) + last

    def primary(self, depth):
        roll = self.rng.random()
        if depth <= 0 or roll < 0.3:
            return self.number()
        if roll < 0.5:
            return self.cell()
        if roll < 0.52:
            return "ONE" if self.rng.random() < 0.8 else "BLOCK"  # several cells: ERR here
        if roll < 0.63:
            return "(" + self.blank() + self.logic(depth - 1) + ")"
        return self.function(depth - 1)

    def list_argument(self, depth):
        roll = self.rng.random()
        if roll < 0.4:
            return self.range()
        if roll < 0.6:
            return self.cell()
        return self.logic(depth)

    def function(self, depth):
        roll = self.rng.random()
        if roll < 0.25:
            name = self.rng.choice(sorted(LIST_FUNCTIONS))
            count = self.rng.randint(1, 4)
            arguments = [self.list_argument(depth) for _ in range(count)]
        elif roll < 0.35:
            constant = self.rng.choice(self.CONSTANTS)
            if constant in ("ERR", "NA") and self.rng.random() < 0.7:
                constant = "PI"
            return "@" + constant
        elif roll < 0.45:
            name = self.rng.choice(["VLOOKUP", "HLOOKUP"])
            table = "TABLE" if self.rng.random() < 0.5 else self.range()
            offset = self.rng.choice(["0", "1", "2", "3", "4", "-1", "1.9"]) \
                if self.rng.random() < 0.8 else self.logic(depth)
            key = self.rng.choice(["0", "3", "4.5", "-1", "100", "12"]) \
                if self.rng.random() < 0.6 else self.logic(depth)
            arguments = [key, table, offset]
        elif roll < 0.52:
            name = "CHOOSE"
            count = self.rng.randint(1, 4)
            arguments = [self.rng.choice(["0", "1", "2", "3", "-1", "1.5"])
                         if self.rng.random() < 0.6 else self.logic(depth)]
            arguments += [self.logic(depth) for _ in range(count)]
        elif roll < 0.6:
            name = "DATE"
            arguments = [self.rng.choice(["1900", "2027", "99", "0", "199", "2099", "2100",
                                          "1899", "200", "2000", "1904"]),
                         self.rng.choice(["1", "2", "12", "13", "0", "2.9"]),
                         self.rng.choice(["1", "28", "29", "30", "31", "0", "15.5"])]
            arguments = [a if self.rng.random() < 0.85 else self.logic(depth) for a in arguments]
        elif roll < 0.65:
            name = self.rng.choice(["DAY", "MONTH", "YEAR"])
            arguments = [self.rng.choice(["1", "59", "60", "61", "366", "36526", "73049",
                                          "73050", "0", "46388.75", "-1"])
                         if self.rng.random() < 0.7 else self.logic(depth)]
        elif roll < 0.72:
            name = self.rng.choice(["PMT", "PV", "FV"])
            arguments = [self.rng.choice(["1000", "100", "-50", "0"]),
                         self.rng.choice(["0.05", "0", "0.01", "-1", "-0.5", "1", "-2"]),
                         self.rng.choice(["12", "1", "0", "360", "-3", "2.5"])]
            arguments = [a if self.rng.random() < 0.8 else self.logic(depth) for a in arguments]
        else:
            name = self.rng.choice(sorted(self.FIXED))
            arguments = [self.logic(depth) for _ in range(self.FIXED[name])]
        spelt = name if self.rng.random() < 0.9 else name.lower()
        return "@" + spelt + "(" + ",".join(arguments) + ")"


# ---------------------------------------------------------------------------------------
# The fixed clock and random numbers the checking program gives the engine.

NOW = 46388.75  # 2 January 2027, 18:00


def random_numbers():
    """The n-th number drawn since the formula started: n times 0.618033988749895, its
    fraction; counted from 1 for each formula."""
    count = [0]

    def draw():
        count[0] += 1
        return math.fmod(count[0] * 0.618033988749895, 1.0)
    return draw


# ---------------------------------------------------------------------------------------
# What the grid shows of a value, by the format codes of docs/worksheet-format.md.

decimal.getcontext().prec = 1000  # room for every digit of 1.8E+308 and 15 decimals

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def fifteen_digits(magnitude):
    """The number to the 15 significant digits a double holds for sure."""
    return decimal.Decimal("%.14e" % magnitude)


def half_up(number, exponent):
    """To a multiple of 10^exponent, halves away from zero."""
    return number.quantize(decimal.Decimal(1).scaleb(exponent), rounding=decimal.ROUND_HALF_UP)


def plain(number):
    """A Decimal written out without an exponent."""
    return format(number, "f")


def exponent_text(exponent):
    return "E%s%02d" % ("-" if exponent < 0 else "+", abs(exponent))


def general(x, room):
    if x == 0:
        return "0"
    if x == math.trunc(x) and abs(x) < 1e15 and len("%d" % x) <= room:
        return "%d" % x
    sign = "-" if x < 0 else ""
    digits = fifteen_digits(abs(x))
    for precision in range(15, 0, -1):
        number = half_up(digits, digits.adjusted() - precision + 1)
        exponent = number.adjusted()
        if exponent < -4 or exponent >= precision:
            mantissa = plain(number.scaleb(-exponent))
            text = (mantissa.rstrip("0").rstrip(".") if "." in mantissa else mantissa) + \
                exponent_text(exponent)
        else:
            text = plain(number)
            if "." in text:
                text = text.rstrip("0").rstrip(".")
        if len(sign + text) <= room:
            return sign + text
    return None


def fixed_digits(magnitude, decimals):
    return plain(half_up(fifteen_digits(magnitude), -decimals)) if magnitude else \
        plain(decimal.Decimal(0).quantize(decimal.Decimal(1).scaleb(-decimals)))


def with_commas(text):
    whole, point, fraction = text.partition(".")
    grouped = ""
    for i, digit in enumerate(whole):
        if i > 0 and (len(whole) - i) % 3 == 0:
            grouped += ","
        grouped += digit
    return grouped + point + fraction


def formatted(x, code, room):
    """A number in a format (never Hidden), or None where it does not fit `room`."""
    kind, number = code[0], int(code[1:]) if code[1:] else None
    if kind in "GT":
        return general(x, room)
    if kind == "+":
        units = math.trunc(x)
        if abs(units) > room:
            return None
        text = "." if units == 0 else ("+" if units > 0 else "-") * abs(units)
    elif kind == "D":
        serial = math.floor(x)
        if not 1 <= serial <= LAST_SERIAL:
            return None
        y, m, d = date_of(serial)
        text = ["%02d-%s-%02d" % (d, MONTHS[m - 1], y % 100), "%02d-%s" % (d, MONTHS[m - 1]),
                "%s-%02d" % (MONTHS[m - 1], y % 100), "%02d/%02d/%02d" % (m, d, y % 100),
                "%02d/%02d" % (m, d)][number - 1]
    elif kind == "S":
        if x == 0:
            mantissa, exponent = plain(decimal.Decimal(0).quantize(
                decimal.Decimal(1).scaleb(-number))), 0
        else:
            digits = fifteen_digits(abs(x))
            rounded = half_up(digits, digits.adjusted() - number)
            exponent = rounded.adjusted()
            mantissa = plain(rounded.scaleb(-exponent).quantize(
                decimal.Decimal(1).scaleb(-number)))
        text = ("-" if x < 0 else "") + mantissa + exponent_text(exponent)
    else:
        negative = x < 0
        if kind == "P":
            percent = abs(x) * 100
            if not math.isfinite(percent):
                return None
            text = ("-" if negative else "") + fixed_digits(percent, number) + "%"
        elif kind == "F":
            text = ("-" if negative else "") + fixed_digits(abs(x), number)
        else:
            text = ("$" if kind == "C" else "") + with_commas(fixed_digits(abs(x), number))
            if negative:
                text = "(" + text + ")"
    return text if len(text) <= room else None


def shown(code, width, entry, value):
    """The grid's text for an entry of value `value` in a column `width` wide."""
    if code == "H":
        return ""
    if width == 1:
        return "*"
    room = width - 1
    try:  # a number alone, as the cell holds it
        float(entry)
        is_number = True
    except ValueError:
        is_number = False
    if code == "T" and not is_number:
        return entry[:room].ljust(width)
    if is_error(value):
        text = value if len(value) <= room else None
    else:
        text = formatted(value, code, room)
    if text is None:
        return "*" * room + " "
    if code == "+" and not is_error(value):
        return text.ljust(width)
    return text.rjust(room) + " "


class Displays:
    """Random numbers, formats and widths."""

    def __init__(self, rng):
        self.rng = rng

    def number(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.15:
            return float(rng.randint(-10 ** rng.randint(1, 17), 10 ** rng.randint(1, 17)))
        if roll < 0.3:  # halves and the like, as typed
            return float(rng.choice(["0.5", "2.5", "0.125", "1.005", "0.285", "1.015", "-2.5",
                                     "999999.5", "0.045", "9.995", "1234.5", "0.0005"]))
        if roll < 0.45:
            return round(rng.uniform(-1e6, 1e6), rng.randint(0, 8))
        if roll < 0.55:
            return rng.uniform(-1, 1) * 10 ** rng.randint(-12, -3)
        if roll < 0.65:
            return rng.uniform(-1, 1) * 10 ** rng.randint(15, 300)
        if roll < 0.75:
            return rng.choice([0.0, 1.0, -1.0, 9024.05, 1234.1, 46388.75, 73049.0, 73050.0])
        if roll < 0.85:
            return float(rng.randint(-5, 80000)) + rng.choice([0, 0.25, 0.999])
        return rng.uniform(-100, 100)

    def case(self):
        rng = self.rng
        code = rng.choice(["G", "F", "S", "C", ",", "P", "+", "D", "T", "H"])
        if code in "FSC,P":
            code += str(rng.randint(0, 15))
        elif code == "D":
            code += str(rng.randint(1, 5))
        width = rng.choice([1, 2, 3, 5, 8, 9, 10, 12, 15, 20, 25, 30, 40, 72])
        if code == "T" and rng.random() < 0.5:
            entry = rng.choice(["+1+2", "@SUM(1,2)*3", "(5)", "+2^10", "@ERR", "@NA", "@PI",
                                "1/3", "@DATE(2027,1,2)"])
            value = evaluate(Parser(entry, Sheet()).parse(), Context(Sheet(), NOW, None))
        else:
            value = self.number()
            entry = repr(value)
        return code, width, entry, value


def check_shown(options):
    rng = random.Random(options.seed)
    generator = Displays(rng)
    cases = [generator.case() for _ in range(options.count)]
    lines = "".join(f"{code} {width} {entry}\n" for code, width, entry, _ in cases)
    run = subprocess.run([options.driver, "--shown"], input=lines, capture_output=True,
                         text=True, check=False)
    results = run.stdout.splitlines()
    if run.returncode != 0 or len(results) != len(cases):
        print(f"{options.driver} --shown failed: {run.stderr}", file=sys.stderr)
        return 1
    disagreements = []
    for (code, width, entry, value), line in zip(cases, results):
        expected = "|" + shown(code, width, entry, value) + "|"
        if line != expected:
            disagreements.append((code, width, entry, expected, line))
    print(f"{len(cases)} numbers shown (seed {options.seed}); {len(disagreements)} disagreements")
    for code, width, entry, expected, got in disagreements[:options.show]:
        print(f"  {entry} in {code}, width {width}\n    model {expected}\n    Tabulane {got}")
    return 1 if disagreements else 0


def same(expected, got):
    if is_error(expected) or is_error(got):
        return expected is got
    if expected == got:
        return True
    return abs(expected - got) <= 1e-12 * max(abs(expected), abs(got))


def parse_result(line):
    if line in (ERR, NA):
        return ERR if line == ERR else NA
    if line.startswith("REFUSED"):
        return line
    return float(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True, help="the evaluator_check program")
    parser.add_argument("--count", type=int, default=3000, help="formulas to check")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sheet and formulas")
    parser.add_argument("--show", type=int, default=20, help="disagreements to list")
    parser.add_argument("--shown", action="store_true",
                        help="check what the grid shows of numbers in every format instead")
    options = parser.parse_args()
    if options.shown:
        return check_shown(options)

    rng = random.Random(options.seed)
    sheet, sheet_text = make_sheet(rng)
    generator = Formulas(rng)
    formulas = [generator.formula() for _ in range(options.count)]

    with tempfile.TemporaryDirectory() as folder:
        sheet_file = os.path.join(folder, "CHECK.WKS")
        with open(sheet_file, "w", encoding="ascii") as out:
            out.write(sheet_text)
        run = subprocess.run([options.driver, sheet_file], input="\n".join(formulas) + "\n",
                             capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"{options.driver} failed ({run.returncode}): {run.stderr}", file=sys.stderr)
        return 1
    results = run.stdout.splitlines()
    if len(results) != len(formulas):
        print(f"{len(formulas)} formulas, {len(results)} results", file=sys.stderr)
        return 1

    disagreements = []
    kinds = {"number": 0, ERR: 0, NA: 0}
    for formula, line in zip(formulas, results):
        expected = evaluate(Parser(formula, sheet).parse(),
                            Context(sheet, NOW, random_numbers()))
        kinds[expected if is_error(expected) else "number"] += 1
        got = parse_result(line)
        if not same(expected, got):
            disagreements.append((formula, expected, line))
    print(f"{len(formulas)} formulas (seed {options.seed}): {kinds['number']} numbers, "
          f"{kinds[ERR]} ERR, {kinds[NA]} NA; {len(disagreements)} disagreements")
    for formula, expected, got in disagreements[:options.show]:
        print(f"  {formula}\n    model {expected!r}, Tabulane {got}")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
