#!/usr/bin/python3
"""Writes the worksheets the sheet benchmarks load.

  make_sheet.py wide OUT.WKS [--formulas 1000] [--ranges 370] [--numbers 1000]
      IV1, IV2 ... each @SUM(A1..IU8192,A1..IU8192,...) of --ranges ranges (4,075
      characters for 370, under the file's entry limit), and --numbers numbers down
      column A: a sheet whose every formula reads every number many times over.
  make_sheet.py bench OUT.WKS [--cells 100000] [--sc OUT.sc]
      Column A a chain of running totals (1, +A1+1, +A2+1, ...), columns B to M
      @SUMs of two cells of the column to their left (the cell above and the one
      beside), as bench/sheet_bench.cpp builds it; with --sc the same sheet in sc's
      own file format, for timing Debian's sc on it.
"""
import argparse


def column_name(column):
    return ("" if column < 26 else chr(ord("A") + column // 26 - 1)) + chr(ord("A") + column % 26)


def wide(args):
    if args.formulas > 8192 or args.numbers > 8192:
        raise SystemExit("make_sheet.py: at most 8192 formulas and numbers (one a row)")
    entry = "@SUM(" + ",".join(["A1..IU8192"] * args.ranges) + ")"
    if len(entry) > 4096:
        raise SystemExit(f"make_sheet.py: {args.ranges} ranges make an entry longer than 4096")
    with open(args.out, "w") as out:
        out.write("TABULANE WORKSHEET 1\n")
        for row in range(1, max(args.formulas, args.numbers) + 1):
            if row <= args.numbers:
                out.write(f"A{row} {row}\n")
            if row <= args.formulas:
                out.write(f"IV{row} {entry}\n")


def bench_cells(cells):
    """(column, row, entry) of the bench sheet, rows from 1; entries in Tabulane's syntax."""
    columns = 13
    rows = cells // columns
    for row in range(1, rows + 1):
        yield 0, row, "1" if row == 1 else f"+A{row - 1}+1"
        for column in range(1, columns):
            left = column_name(column - 1)
            above = max(row - 1, 1)
            yield column, row, f"@SUM({left}{above}..{left}{row})"


def bench(args):
    with open(args.out, "w") as out:
        out.write("TABULANE WORKSHEET 1\n")
        for column, row, entry in bench_cells(args.cells):
            out.write(f"{column_name(column)}{row} {entry}\n")
    if args.sc:
        # sc numbers rows from 0, writes ranges with a colon and takes @sum in lower case.
        with open(args.sc, "w") as out:
            out.write("# The sheet bench/make_sheet.py writes for Tabulane, in sc's format\n")
            for column, row, entry in bench_cells(args.cells):
                name = column_name(column)
                if column == 0:
                    text = "1" if row == 1 else f"A{row - 2}+1"
                else:
                    left = column_name(column - 1)
                    above = max(row - 1, 1)
                    text = f"@sum({left}{above - 1}:{left}{row - 1})"
                out.write(f"let {name}{row - 1} = {text}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    kinds = parser.add_subparsers(dest="kind", required=True)
    w = kinds.add_parser("wide")
    w.add_argument("out")
    w.add_argument("--formulas", type=int, default=1000)
    w.add_argument("--ranges", type=int, default=370)
    w.add_argument("--numbers", type=int, default=1000)
    b = kinds.add_parser("bench")
    b.add_argument("out")
    b.add_argument("--cells", type=int, default=100000)
    b.add_argument("--sc")
    args = parser.parse_args()
    (wide if args.kind == "wide" else bench)(args)


if __name__ == "__main__":
    main()
