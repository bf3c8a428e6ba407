#!/usr/bin/python3
"""Times Tabulane against Debian's sc on the same big sheet, through a pseudo-terminal, as
a user sees it: from the key written to the last byte of the screen it draws.

Usage: sheet_pty.py TABULANE [--rounds N] [--cells N] [--json]

The sheet (bench/make_sheet.py bench: a running-total column and columns of @SUMs of the
column to their left, 100,000 cells) is written for both programs in a scratch folder.
Both run side by side on 80 x 25 terminals and are measured in turn, round after round,
so a change in the machine's speed falls on both:
  - entry: a new number in the first cell of the running totals, which every cell reads;
  - recalculate: F9 in Tabulane, @ in sc;
  - retrieve: Tabulane's File Retrieve of the sheet, in a fresh process after its first
    screen, against sc started on the file (its start, which is mostly the load).
The end of a screen is the last byte before the terminal stays quiet for --quiet seconds.
Each figure is the median of the rounds; the ratio the median of the rounds' ratios.
"""
import argparse
import json
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# A load may pause its output for longer than a key's screen does (sc says "Reading file"
# first, then reads for a while).
LOAD_QUIET = 1.5


class Session:
    def __init__(self, argv, cwd, quiet):
        self.quiet = quiet
        self.cwd = cwd
        env = dict(os.environ, TERM="xterm-256color", LINES="25", COLUMNS="80")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.started = time.perf_counter()

    def settle(self, quiet=None, timeout=120, wait_for_output=True):
        """Reads until the terminal is quiet for `quiet` seconds, after the first byte
        unless not `wait_for_output`; the time of the last byte (None if none came)."""
        last = None
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            ready, _, _ = select.select([self.fd], [], [], quiet or self.quiet)
            if not ready:
                if last is not None or not wait_for_output:
                    return last
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return last
            if not data:
                return last
            last = time.perf_counter()
        raise SystemExit("sheet_pty.py: the program never went quiet")

    def key(self, keys, quiet=None):
        """Seconds from writing `keys` to the last byte of what they drew."""
        self.settle(wait_for_output=False)  # what an earlier key left
        start = time.perf_counter()
        os.write(self.fd, keys)
        last = self.settle(quiet)
        return (last - start) if last else float("nan")

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        # A Tabulane ended with changes leaves a recovery copy, which the next start would
        # offer on its panel before it takes keys.
        for name in os.listdir(self.cwd):
            if name.endswith(".recover"):
                os.remove(os.path.join(self.cwd, name))


def median_ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tabulane")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cells", type=int, default=100000)
    parser.add_argument("--quiet", type=float, default=0.25)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    sc = shutil.which("sc")
    if not sc:
        raise SystemExit("sheet_pty.py: sc is not installed (apt-get install sc)")
    work = tempfile.mkdtemp(prefix="sheet-pty-")
    try:
        subprocess.run([sys.executable, os.path.join(HERE, "make_sheet.py"), "bench",
                        os.path.join(work, "BENCH.WKS"), "--cells", str(args.cells),
                        "--sc", os.path.join(work, "bench.sc")], check=True)
        tabulane_argv = [os.path.abspath(args.tabulane), "--data", work,
                         "--room", str(args.cells * 2)]
        figures = {k: [] for k in ("tab_entry", "sc_entry", "tab_recalc", "sc_recalc",
                                   "tab_load", "sc_load")}
        # Retrieve: a fresh process of each program a round, in turn.
        for _ in range(args.rounds):
            tab = Session(tabulane_argv, work, args.quiet)
            figures["tab_load"].append(tab.key(b"/FRBENCH\r", LOAD_QUIET))
            tab.close()
            s = Session([sc, "bench.sc"], work, args.quiet)
            last = s.settle(LOAD_QUIET)
            figures["sc_load"].append(last - s.started)
            s.close()
        # Entry: both programs open on the sheet, one entry each in turn.
        tab = Session(tabulane_argv, work, args.quiet)
        tab.key(b"/FRBENCH\r", LOAD_QUIET)
        s = Session([sc, "bench.sc"], work, args.quiet)
        s.settle(LOAD_QUIET)
        for i in range(args.rounds):
            number = str(2 + i % 2).encode()
            figures["tab_entry"].append(tab.key(number + b"\r"))
            figures["sc_entry"].append(s.key(b"=" + number + b"\r"))
        tab.close()
        s.close()
        # Recalculation in manual mode (Tabulane's /WGRM, sc -m): an entry computes only
        # itself, then F9 (sc's @) computes the whole sheet and shows its new values.
        tab = Session(tabulane_argv, work, args.quiet)
        tab.key(b"/FRBENCH\r", LOAD_QUIET)
        tab.key(b"/WGRM")
        s = Session([sc, "-m", "bench.sc"], work, args.quiet)
        s.settle(LOAD_QUIET)
        for i in range(args.rounds):
            number = str(2 + i % 2).encode()
            tab.key(number + b"\r")
            figures["tab_recalc"].append(tab.key(b"\x1b[20~"))
            s.key(b"=" + number + b"\r")
            figures["sc_recalc"].append(s.key(b"@"))
        tab.close()
        s.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    result = {k: statistics.median(v) * 1000 for k, v in figures.items()}
    result["entry_ratio"] = median_ratio(figures["tab_entry"], figures["sc_entry"])
    result["recalc_ratio"] = median_ratio(figures["tab_recalc"], figures["sc_recalc"])
    result["load_ratio"] = median_ratio(figures["tab_load"], figures["sc_load"])
    result["load_average"] = os.getloadavg()[0]
    if args.json:
        print(json.dumps(result))
        return
    for name in ("entry", "recalc", "load"):
        print(f"{name}: Tabulane {result['tab_' + name]:.1f} ms, sc {result['sc_' + name]:.1f} ms,"
              f" ratio {result[name + '_ratio']:.2f}")
    print(f"load average {result['load_average']:.1f}")


if __name__ == "__main__":
    main()
