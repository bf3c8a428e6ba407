#!/usr/bin/python3
"""Bytes the terminal front end sends per key, lesson by lesson, against a minimal update.

Each bundled lesson is played on the real terminal front end in a pseudo-terminal (80 x 25,
TERM=xterm-256color): from the main menu, its topic letter and lesson character, then
SPACE at every wait (it ends any wait), ESC at the lesson's end prompt or where the page
says ESC goes back, [CONTROL]-z in practice, until a menu shows again. A key is typed only once Tabulane waits (blocked on
the terminal), so nothing is typed ahead.

The byte stream is replayed in an independent emulator (pyte). At every wait (for a key,
or a pause's sleep on the clock) the emulated screen is taken; the minimal update from one
waiting screen to the next is estimated as: for each row, the runs of changed cells
(runs closer than 4 cells merged, as rewriting a few cells is cheaper than a move), each a
cursor move (ESC [ row ; col H) and its characters in UTF-8, with an attribute change
(ESC [ 7 m or ESC [ m, 4 bytes) wherever reverse video starts or ends, and a final cursor
move when the cursor moved. Prints per lesson: keys, bytes, bytes per key, minimal bytes
per key and the ratio; then the totals.

Refreshes: BUILD_DIR/bin/librefresh_log.so (tests/support/refresh_log.cpp), preloaded, logs each
refresh of the terminal and each wait (a poll with a time-out, a sleep) the program makes
through its libraries, and each write that reaches the terminal; the most refreshes, and
the most writes, between two waits must be 1. Printed per lesson and in total. Usage: bench/terminal_bytes.py [BUILD_DIR]
"""
import os
import pty  # noqa: F401 (openpty)
import select
import shutil
import signal
import struct
import sys
import tempfile
import time
import fcntl
import termios

import pyte

ROWS, COLS = 25, 80
WAIT_SYSCALLS = {7, 23, 270, 271, 230, 35}  # poll select pselect6 ppoll clock_nanosleep nanosleep
MERGE_GAP = 4
MAX_KEYS = 600  # a lesson not back at a menu after so many keys is not being played


def lessons_of(folder):
    names = sorted(n for n in os.listdir(folder) if n.upper().startswith("TUTOR_") and
                   n.upper().endswith(".LSN"))
    ids = [n[6:8].upper() for n in names]
    return [i for i in ids if i[1] != "0"]


def refreshes_between_waits(log):
    """(refreshes, waits, the most refreshes between two waits, the most writes to the
    terminal between two waits) of a refresh log."""
    parts = log.split("W")
    return (log.count("R"), log.count("W"), max(p.count("R") for p in parts),
            max(p.count("O") for p in parts))


class Run:
    def __init__(self, build, lessons_dir, data_dir, refresh_log=None):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        pid = os.fork()
        if pid == 0:
            os.close(master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for std in (0, 1, 2):
                os.dup2(slave, std)
            os.environ["TERM"] = "xterm-256color"
            os.environ["LC_ALL"] = "C.UTF-8"
            if refresh_log:
                os.environ["LD_PRELOAD"] = os.path.join(build, "bin", "librefresh_log.so")
                os.environ["REFRESH_LOG"] = refresh_log
            binary = os.path.join(build, "bin", "tabulane")
            os.execv(binary, [binary, "--lessons", lessons_dir, "--data", data_dir, "--tutorial"])
        os.close(slave)
        fd = master
        self.pid, self.fd = pid, fd
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.bytes = 0

    def blocked(self):
        try:
            with open(f"/proc/{self.pid}/syscall") as f:
                field = f.read().split()[0]
        except (OSError, IndexError):
            return False
        return field.isdigit() and int(field) in WAIT_SYSCALLS

    def drain(self, timeout):
        got = False
        while True:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                return got
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return got
            if not data:
                return got
            self.bytes += len(data)
            self.stream.feed(data)
            got = True
            timeout = 0.005

    def settle(self):
        """Reads until Tabulane waits with nothing more to say."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            self.drain(0.01)
            if self.blocked():
                time.sleep(0.01)
                if self.blocked() and not self.drain(0.0):
                    return True
        return False

    def waiting_for_key(self):
        try:
            with open(f"/proc/{self.pid}/syscall") as f:
                field = f.read().split()[0]
        except (OSError, IndexError):
            return False
        return field.isdigit() and int(field) in {7, 23, 270, 271}

    def snapshot(self):
        cells = []
        for y in range(ROWS):
            line = self.screen.buffer[y]
            cells.append([(line[x].data, line[x].reverse) for x in range(COLS)])
        return cells, (self.screen.cursor.y, self.screen.cursor.x)

    def text(self):
        return "\n".join(self.screen.display)

    def type(self, key):
        os.write(self.fd, key)

    def close(self):
        if self.fd < 0:
            return
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)
        self.fd = -1


def minimal_bytes(before, after):
    (old, old_cursor), (new, new_cursor) = before, after
    total = 0
    for y in range(ROWS):
        changed = [x for x in range(COLS) if old[y][x] != new[y][x]]
        if not changed:
            continue
        # Blanks from a changed cell to the end of the row: one erase to the end (ESC [ K).
        tail = COLS
        while tail > 0 and new[y][tail - 1] == (" ", False):
            tail -= 1
        runs = [[changed[0], changed[0]]]
        for x in changed[1:]:
            if x - runs[-1][1] <= MERGE_GAP:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        previous_end = None
        for first, last in runs:
            if first >= tail:
                first = max(first, tail)
            # A move: ESC [ row ; col H, or along the row ESC [ n C.
            total += (len(f"\x1b[{first - previous_end}C") if previous_end is not None
                      else len(f"\x1b[{y + 1};{first + 1}H"))
            reverse = False
            for x in range(first, min(last + 1, tail)):
                char, rev = new[y][x]
                if rev != reverse:
                    total += 4
                    reverse = rev
                total += len(char.encode("utf-8"))
            if reverse:
                total += 3
            if last >= tail:
                total += 3  # ESC [ K
                break
            previous_end = last + 1
    if new_cursor != old_cursor:
        total += len(f"\x1b[{new_cursor[0] + 1};{new_cursor[1] + 1}H")
    return total


def play(build, lessons_dir, lesson):
    data = tempfile.mkdtemp(prefix="tb-")
    log = os.path.join(data, "refresh.log")
    run = Run(build, lessons_dir, data, log)
    keys = minimal = 0
    try:
        if not run.settle():
            raise RuntimeError("tabulane did not reach its main menu")
        start_bytes = run.bytes
        previous = run.snapshot()
        script = [lesson[0].encode(), lesson[1].encode()]
        started = False
        for _ in range(MAX_KEYS):
            if script:
                key = script.pop(0)
            else:
                shown = run.text()
                if started and ("Press the number of a lesson" in shown or
                                "Press the letter of your choice" in shown):
                    break
                if "[CONTROL] and press z" in shown:
                    key = b"\x1a"
                elif ("practise ON YOUR OWN, or" in shown or
                      "to go back to the menu" in shown):
                    key = b"\x1b"
                else:
                    key = b" "
                started = True
            run.type(key)
            keys += 1
            # Every wait until the next wait for a key: pauses count as waits of their own.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                run.drain(0.002)
                if run.blocked() and not run.drain(0.003):
                    now = run.snapshot()
                    if now != previous:
                        minimal += minimal_bytes(previous, now)
                        previous = now
                    # Waiting for a key: blocked on the terminal, and still after a while
                    # (a prompt polls without waiting at first).
                    if run.waiting_for_key() and not run.drain(0.03) and run.waiting_for_key():
                        break
        else:
            # The lesson's pages ask for keys this script does not know: no figure at all
            # rather than one of keys that did nothing.
            raise RuntimeError(f"lesson {lesson} did not come back to a menu in {MAX_KEYS} keys")
        run.close()
        with open(log) as f:
            refreshes = refreshes_between_waits(f.read().strip("\0"))
        return keys, run.bytes - start_bytes, minimal, refreshes
    finally:
        run.close()
        shutil.rmtree(data, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    lessons_dir = os.path.join(build, "bin", "lessons")
    total_keys = total_bytes = total_minimal = total_refreshes = total_waits = most = 0
    most_writes = 0
    print(f"{'lesson':8}{'keys':>6}{'bytes':>9}{'bytes/key':>11}{'minimal/key':>13}{'ratio':>8}"
          f"{'refreshes':>11}{'waits':>7}{'most/wait':>11}{'writes/wait':>13}")
    for lesson in lessons_of(lessons_dir):
        keys, sent, minimal, (refreshes, waits, most_here, writes_here) = play(
            build, lessons_dir, lesson)
        total_keys += keys
        total_bytes += sent
        total_minimal += minimal
        total_refreshes += refreshes
        total_waits += waits
        most = max(most, most_here)
        most_writes = max(most_writes, writes_here)
        print(f"{lesson:8}{keys:6}{sent:9}{sent / keys:11.0f}{minimal / keys:13.0f}"
              f"{sent / max(minimal, 1):8.2f}{refreshes:11}{waits:7}{most_here:11}"
              f"{writes_here:13}")
    print(f"{'all':8}{total_keys:6}{total_bytes:9}{total_bytes / total_keys:11.0f}"
          f"{total_minimal / total_keys:13.0f}{total_bytes / max(total_minimal, 1):8.2f}"
          f"{total_refreshes:11}{total_waits:7}{most:11}{most_writes:13}")
    print(f"terminal bytes_per_key={total_bytes / total_keys:.0f} "
          f"ratio_to_minimal={total_bytes / max(total_minimal, 1):.2f} "
          f"refreshes={total_refreshes} waits={total_waits} most_refreshes_per_wait={most} "
          f"most_writes_per_wait={most_writes}")


if __name__ == "__main__":
    main()
