#!/usr/bin/python3
"""Interactive start to a complete first screen, through a pseudo-terminal (80 x 25,
xterm-256color): Tabulane (its worksheet, in a fresh data folder) against Debian's sc and
`vim -u NONE`, in one interleaved run, the three in turn each round.

A program's first screen is complete at the last byte it sends before it falls quiet
(nothing more for 150 ms) waiting for a key; the time is from just before the fork to
that byte. Prints each program's median and the median of the rounds' ratios to sc.
Usage: bench/first_screen.py [BUILD_DIR] [ROUNDS]
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.15
GIVE_UP = 5.0


def first_screen(argv, cwd):
    """Seconds from the fork to the last byte of the first screen, and the bytes sent."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ["TERM"] = "xterm-256color"
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    last, sent = None, 0
    while True:
        now = time.perf_counter()
        if now - start > GIVE_UP or (last is not None and now - last > QUIET):
            break
        if select.select([fd], [], [], 0.01)[0]:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            last, sent = time.perf_counter(), sent + len(data)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return (last - start if last else float("nan")), sent


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    data = tempfile.mkdtemp(prefix="tabulane-first-screen-")
    programs = {
        "tabulane": [os.path.join(build, "bin", "tabulane"), "--data", data],
        "sc": ["sc"],
        "vim": ["vim", "-u", "NONE", "-i", "NONE", "-N"],
    }
    missing = [p for p, argv in programs.items() if not shutil.which(argv[0])]
    for name in missing:
        del programs[name]
    times = {name: [] for name in programs}
    for name, argv in programs.items():  # a warm-up of each
        first_screen(argv, data)
    for _ in range(rounds):
        for name, argv in programs.items():
            times[name].append(first_screen(argv, data)[0])
    shutil.rmtree(data, ignore_errors=True)
    for name, values in times.items():
        line = f"{name} first_screen_ms={statistics.median(values) * 1000:.2f}"
        if "sc" in times and name != "sc":
            ratios = [a / b for a, b in zip(values, times["sc"])]
            line += f" over_sc={statistics.median(ratios):.2f}"
        print(line)
    for name in missing:
        print(f"{name} missing")


if __name__ == "__main__":
    main()
