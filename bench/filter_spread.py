#!/usr/bin/python3
"""How far the output filter's cycle figures move from process to process.

Runs bench/filter_bench's hooked-against-direct rows (BM_DisplayServiceRatio, and
BM_AfterWindowRatio for writes after the window) and the bare pass-on's
(BM_BarePassOnRatio) as many processes, one round after another, each round every
binary and every row once in turn, and prints for each the median of the processes'
figures (cycles added over the host's own call) with their range. Two binaries (a build of
the hooks as they were and one as they are) are run in the same rounds, so the machine's
load falls on both alike.

Usage: bench/filter_spread.py [--rounds N] [--services 1,7] FILTER_BENCH [FILTER_BENCH...]
  --rounds N     processes of each row and binary (default 15)
  --services     kServices indices in bench/filter_bench.cpp (default 1,5,6,7: TDWRITE,
                 TDATTR, TDATTRSET, ATTRCLR; the rows after the window and the bare
                 pass-on run for 1 and 7)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

NAMES = {0: "TDCHAR", 1: "TDWRITE", 2: "TDWRITEA", 3: "TDFILL", 4: "TDCURSOR", 5: "TDATTR",
         6: "TDATTRSET", 7: "ATTRCLR", 8: "TDATTRCOMP"}
BARE = {0, 1, 2, 4, 7}  # the services BM_BarePassOnRatio runs for
AFTER = {1, 7}  # and BM_AfterWindowRatio


def run(binary, regex):
    out = subprocess.run([binary, f"--benchmark_filter={regex}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["added_cycles"] for b in json.loads(out)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--services", default="1,5,6,7")
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    services = [int(s) for s in args.services.split(",")]
    rows = [f"BM_DisplayServiceRatio/{s}/iterations:301" for s in services]
    rows += [f"BM_AfterWindowRatio/{s}/iterations:301" for s in services if s in AFTER]
    rows += [f"BM_BarePassOnRatio/{s}/iterations:301" for s in services if s in BARE]
    figures = {(b, r): [] for b in args.binaries for r in rows}
    for _ in range(args.rounds):
        for row in rows:
            for binary in args.binaries:
                figures[(binary, row)] += run(binary, f"^{row}$").values()
    print(f"load average {os.getloadavg()[0]:.1f}, {args.rounds} processes a row")
    for row in rows:
        service = NAMES[int(row.split("/")[1])]
        kind = ("bare pass-on" if "BarePassOn" in row else
                "hook, after" if "AfterWindow" in row else "hook")
        for binary in args.binaries:
            values = sorted(figures[(binary, row)])
            print(f"{service:<10} {kind:<13} {binary}: median {statistics.median(values):+.1f} "
                  f"cycles (runs {values[0]:+.1f} to {values[-1]:+.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
