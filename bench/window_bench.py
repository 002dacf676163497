#!/usr/bin/env python3
"""Drives tarvel-converter for bench/window-bench: times from the start of the program, or from
Alt+C, to the line the window writes on standard error when its list, or its notice, shows.
window_bench.py [--windows] PROGRAM WORK: with --windows, PROGRAM is the Windows window, started
under wine, and only its start is timed."""

import os
import pathlib
import queue
import statistics
import subprocess
import sys
import threading
import time

WINDOWS = sys.argv[1] == "--windows"
PROGRAM = ["wine", sys.argv[2]] if WINDOWS else [sys.argv[1]]
WORK = pathlib.Path(sys.argv[-1])
BIG = 20000      # documents in the big folder
SELECTED = 200   # documents converted together
ROUNDS = 3      # each case and its small folder take turns, so that a change in the machine's
RUNS = 3        # load falls on both; RUNS timings a round

PARAGRAPH = b"<P>\xe0\xe1\xe2 <b>\xe3\xe4</b> \xe5\xe6\xe7\xe8 \xe9\xea \xeb\xec\xed\t\xee\xef\xf0 \xf1\xf2\xf3 \xf4\xf5\xf6\xf7 \xf8\xf9\xfa" * 3 + b"</P>\r\n"


def make_folders():
    """The big folder: 20,000 documents, 200 of them of 10 KB (sel*.tvl), the others small.
    Beside it the same 200 alone, six documents, and an empty folder."""
    folders = {name: WORK / name for name in ("big", "alone", "six", "empty")}
    for folder in folders.values():
        folder.mkdir()
    document = PARAGRAPH * (10240 // len(PARAGRAPH))
    for i in range(SELECTED):
        for folder in (folders["big"], folders["alone"]):
            (folder / f"sel{i:03}.tvl").write_bytes(document)
    for i in range(BIG - SELECTED):
        (folders["big"] / f"doc{i:05}.tvl").write_bytes(b"<P>x</P>\r\n")
    for i in range(6):
        (folders["six"] / f"sel{i:03}.tvl").write_bytes(document)
    return folders


class Window:
    """The program running in folder with the arguments, its standard error read as it comes."""

    def __init__(self, folder, arguments=()):
        self.lines = queue.Queue()
        environment = dict(os.environ, TARVEL_CONVERTER_TRACE="1")
        self.started = time.monotonic()
        self.process = subprocess.Popen([*PROGRAM, *arguments], cwd=folder, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.put((time.monotonic(), line.decode(errors="replace").strip()))

    def wait_for(self, what, timeout=120):
        """Returns the time at which the window next says what."""
        deadline = time.monotonic() + timeout
        while True:
            at, line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if line == f"tarvel-converter: {what}":
                return at

    def drain(self):
        while not self.lines.empty():
            self.lines.get()

    def memory_kb(self):
        status = pathlib.Path(f"/proc/{self.process.pid}/status").read_text()
        return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmRSS:")))

    def close(self):
        self.process.terminate()
        self.process.wait()


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def start_time(folder):
    """Seconds from starting the program in folder to its list shown."""
    window = Window(folder)
    shown = window.wait_for("list shown") - window.started
    window.close()
    return shown


def convert_times(folder, names, writer_folder=None):
    """Seconds from Alt+C to the notice, RUNS times in one window opened with names selected;
    while writer_folder is given, a document is written into it every 0.1 s."""
    window = Window(folder, names)
    window.wait_for("list shown")
    time.sleep(1)
    stop = threading.Event()
    written = []

    def write():
        while not stop.wait(0.1):
            path = writer_folder / f"written{len(written):05}.tvl"
            path.write_bytes(b"<P>w</P>\r\n")
            written.append(path)

    if writer_folder:
        threading.Thread(target=write, daemon=True).start()
        time.sleep(1)
    times = []
    for _ in range(RUNS):
        window.drain()
        sent = time.monotonic()
        key("alt+c")
        times.append(window.wait_for("notice shown") - sent)
        time.sleep(0.2)
        key("Return")
        time.sleep(0.5)
    stop.set()
    window.close()
    for path in written:
        path.unlink()
    return times


def in_turns(case, base):
    """Returns the timings of case() and base(), called in turns ROUNDS times."""
    times, base_times = [], []
    for _ in range(ROUNDS):
        times += case()
        base_times += base()
    return times, base_times


def report(name, times, base_times, limit):
    median, base = statistics.median(times), statistics.median(base_times)
    verdict = "ok" if median / base <= limit else f"over {limit}x"
    print(f"{name:<62} {median * 1000:7.1f} ms / {base * 1000:7.1f} ms = {median / base:5.2f}x  ({verdict})")


def main():
    folders = make_folders()
    starts = lambda folder: lambda: [start_time(folders[folder]) for _ in range(RUNS)]
    if WINDOWS:
        print("== Time, as the ratio of medians, under wine")
        report("start until the list shows: 20,000 documents / 6", *in_turns(starts("big"), starts("six")), 1.5)
        return
    big_names = [f"sel{i:03}.tvl" for i in range(SELECTED)]
    print("== Time, as the ratio of medians to the same steps in a small folder")
    report("(b) start until the list shows: 20,000 documents / none", *in_turns(starts("big"), starts("empty")), 1.5)
    report("(c) Alt+C to the notice, 200 selected: among 20,000 / alone",
           *in_turns(lambda: convert_times(folders["big"], big_names),
                     lambda: convert_times(folders["alone"], big_names)), 1.2)
    report("(a) Alt+C to the notice, 1 selected: 20,000 and a writer / 6",
           *in_turns(lambda: convert_times(folders["big"], ["sel000.tvl"], writer_folder=folders["big"]),
                     lambda: convert_times(folders["six"], ["sel000.tvl"])), 2.0)
    xdotool = []
    for _ in range(ROUNDS * RUNS):
        before = time.monotonic()
        subprocess.run(["xdotool", "getmouselocation"], check=True, stdout=subprocess.DEVNULL)
        xdotool.append(time.monotonic() - before)
    print(f"   (each Alt+C time includes starting xdotool: {statistics.median(xdotool) * 1000:.1f} ms)")

    print()
    print("== Memory of the window (resident set size)")
    for name in ("big", "empty"):
        window = Window(folders[name])
        window.wait_for("list shown")
        time.sleep(0.5)
        print(f"{'with ' + ('20,000 documents' if name == 'big' else 'no document') + ' listed':<62} "
              f"{window.memory_kb() / 1024:7.1f} MB")
        window.close()


if __name__ == "__main__":
    main()
