#!/usr/bin/env python3
"""Times whole headless races from outside, one process per race, as a script runs them.

Each timed run starts `skyramp --headless --seed 1 --data-dir DIR` with a fresh DIR (a first
start, as on a new machine) and feeds it, on standard input, a script that stores the mode, loads
"Levels", skips the intro, hands the car to the autopilot, runs the frames to the level's
completion and quits. The wall time from the start of the process to its end (start-up, load,
race, saving and quitting) sets the real-time multiple: game seconds raced / wall seconds.

How many frames a mode's level 1 takes to complete (its "levels_<mode>1" unlocked) is found first
by a probe that drives the same race in steps; the race is the same frame for frame each time.

    bench/whole_race.py [--skyramp build-release/skyramp ...] [--runs 9] [--modes 1,2,3,4]
                        [--data-dir-parent /tmp] [--same-dir]

Prints one line per mode (median and fastest wall time, CPU time, the multiple) and a line for a
process that only starts and quits. Given several --skyramp builds (a change and the build before
it), it takes them in turn run by run, so that both see the same machine load, and prints a table
for each. Standard library only.
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DT = 1.0 / 60.0  # the driver's default frame time
STEP = 60        # frames per probe step


def race_commands(mode):
    return [
        {"cmd": "set", "key": "ModeIs", "int": mode},
        {"cmd": "load", "scene": "Levels"},
        {"cmd": "press", "button": "GameManager.skipStartAnim"},
        {"cmd": "autodrive", "on": True},
    ]


def done_key(mode):
    return "levels_%d1" % mode  # level 1 completed opens level 2


class Session:
    """One headless process driven command by command."""

    def __init__(self, exe, data_dir):
        self.proc = subprocess.Popen([exe, "--headless", "--seed", "1", "--data-dir", data_dir],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            sys.exit("whole_race: skyramp ended before answering %s" % json.dumps(cmd))
        answer = json.loads(line)
        if not answer.get("ok"):
            sys.exit("whole_race: %s answered %s" % (json.dumps(cmd), line.strip()))
        return answer

    def done(self, mode):
        return self.send({"cmd": "get", "key": done_key(mode)}).get("string") == "unlock"

    def close(self):
        self.send({"cmd": "quit"})
        self.proc.stdin.close()
        self.proc.wait()


def frames_to_finish(exe, mode, parent, limit_s=300):
    """The number of frames after the autopilot takes over until the level is completed."""
    def session():
        d = tempfile.mkdtemp(prefix="skyramp-probe-", dir=parent)
        s = Session(exe, d)
        for c in race_commands(mode):
            s.send(c)
        return s, d

    s, d = session()
    steps = 0
    while not s.done(mode):
        if steps * STEP * DT > limit_s:
            sys.exit("whole_race: mode %d level 1 was not completed in %d s of game time" % (mode, limit_s))
        s.send({"cmd": "run", "frames": STEP})
        steps += 1
    s.close()
    shutil.rmtree(d, ignore_errors=True)
    if steps == 0:
        sys.exit("whole_race: mode %d level 1 was complete before the race began" % mode)
    # The same race again to the step before, then frame by frame.
    s, d = session()
    frames = (steps - 1) * STEP
    s.send({"cmd": "run", "frames": frames})
    while not s.done(mode):
        s.send({"cmd": "run", "frames": 1})
        frames += 1
    s.close()
    shutil.rmtree(d, ignore_errors=True)
    return frames


def timed_run(exe, script, data_dir, fresh):
    """Wall and CPU seconds of one process reading `script`, and its answers."""
    if fresh:
        shutil.rmtree(data_dir, ignore_errors=True)
    with open(script) as stdin:
        start = time.perf_counter()
        proc = subprocess.Popen([exe, "--headless", "--seed", "1", "--data-dir", data_dir],
                                stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("whole_race: skyramp exited with %d on %s" % (proc.returncode, script))
    answers = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
    return wall, usage.ru_utime + usage.ru_stime, answers


def write_script(path, commands):
    with open(path, "w") as f:
        for c in commands:
            f.write(json.dumps(c) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--skyramp", action="append", help="the program (again for another build to compare)")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--modes", default="1,2,3,4")
    ap.add_argument("--data-dir-parent", default=None, help="where the data directories are made")
    ap.add_argument("--same-dir", action="store_true",
                    help="keep one data directory per mode across the runs (a returning player)")
    args = ap.parse_args()
    exes = [os.path.abspath(e) for e in (args.skyramp or [os.path.join(here, "..", "build-release", "skyramp")])]
    for exe in exes:
        if not os.access(exe, os.X_OK):
            sys.exit("whole_race: no skyramp at %s (build it: BUILD_TYPE=Release scripts/build build-release)" % exe)
    modes = [int(m) for m in args.modes.split(",") if m]
    work = tempfile.mkdtemp(prefix="skyramp-whole-race-", dir=args.data_dir_parent)
    try:
        print("whole_race: %d runs each, %s data directory, load average %.1f, %s" % (
            args.runs, "one kept" if args.same_dir else "a fresh",
            os.getloadavg()[0], datetime.datetime.now().strftime("%Y-%m-%d %H:%M")))
        quit_script = os.path.join(work, "quit.json")
        write_script(quit_script, [{"cmd": "quit"}])
        rows = []
        for mode in modes:
            frames = frames_to_finish(exes[0], mode, work)
            script = os.path.join(work, "mode%d.json" % mode)
            write_script(script, race_commands(mode) + [
                {"cmd": "run", "frames": frames},
                {"cmd": "get", "key": done_key(mode)},
                {"cmd": "quit"},
            ])
            rows.append((mode, frames, script))
        results = {}
        # Modes and builds take turns run by run, so a change in the machine's load falls on all.
        for _ in range(args.runs):
            for e, exe in enumerate(exes):
                for name, script in [("quit", quit_script)] + [("mode %d" % m, s) for m, _, s in rows]:
                    d = os.path.join(work, "data-%d-%s" % (e, name.replace(" ", "")))
                    wall, cpu, answers = timed_run(exe, script, d, fresh=not args.same_dir)
                    if name != "quit" and answers[-2].get("string") != "unlock":
                        sys.exit("whole_race: %s, %s: the level was not completed (%s)" % (exe, name, answers[-2]))
                    results.setdefault((e, name), []).append((wall, cpu))
        print("load average %.1f at the end" % os.getloadavg()[0])
        for e, exe in enumerate(exes):
            print(exe)
            print("%-10s %8s %11s %11s %10s %9s" % ("", "race s", "median ms", "fastest ms", "CPU ms", "multiple"))
            q = results[(e, "quit")]
            print("%-10s %8s %11.1f %11.1f %10.1f %9s" % ("start+quit", "-", 1e3 * statistics.median(w for w, _ in q),
                                                         1e3 * min(w for w, _ in q), 1e3 * statistics.median(c for _, c in q), "-"))
            for mode, frames, _ in rows:
                r = results[(e, "mode %d" % mode)]
                race = frames * DT
                median = statistics.median(w for w, _ in r)
                print("%-10s %8.2f %11.1f %11.1f %10.1f %8.0fx" % ("mode %d" % mode, race, 1e3 * median, 1e3 * min(w for w, _ in r),
                                                                1e3 * statistics.median(c for _, c in r), race / median))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
