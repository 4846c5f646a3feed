#!/usr/bin/env python3
"""Start-up benchmark: starts the program and a bare Qt window N times each under Xvfb and prints
the median time to the first frame and the memory at that moment, and their ratios. Signed out,
the program's first frame is the sign-in screen (target: at most 1.2 times the bare window).

Six figures per program:
  logged   - the milliseconds of the program's own "first frame drawn (+Nms)" line
  observed - the time from starting the process until that line arrived here
  cpu      - the processor time of all its threads until that line arrived (/proc/<pid>/stat),
             the figure a busy machine moves least
  peak MiB - the process's peak resident memory (VmHWM) when that line arrived
  held MiB - the resident memory it holds (VmRSS) --settle seconds (5) after that line
             (target for the program: under 60 MiB)
  libs     - the shared libraries mapped when that line arrived (/proc/<pid>/maps); the media
             stack (GStreamer, OpenCV, the voice isolator, the media module) is named if any is

With --list FILE the program's mapped libraries at its first frame (of its last run) are written
to FILE, one a line, each with the mapped file's path.

Usage: startup_bench.py [--program PATH] [--bare PATH] [--runs N] [--list FILE]
Without DISPLAY it runs itself again under xvfb-run, and without a session bus under
dbus-run-session (as in a desktop session).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LINE = re.compile(rb"first frame drawn \(\+(\d+)ms\)")
HERE = os.path.dirname(os.path.abspath(__file__))


def default_path(*parts):
    return os.path.normpath(os.path.join(HERE, *parts))


def run_once(program, timeout, settle):
    # A private runtime and config folder per run: no hand-over to another running instance,
    # no autostart entry in the user's folder.
    with tempfile.TemporaryDirectory(prefix="vebrin-bench-") as home:
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   QT_QPA_PLATFORM="xcb")
        start = time.monotonic()
        proc = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        logged = None
        try:
            deadline = start + timeout
            for line in iter(proc.stdout.readline, b""):
                match = LINE.search(line)
                if match:
                    logged = int(match.group(1))
                    cpu = processor_ms(proc.pid)
                    peak = status_mib(proc.pid, "VmHWM:")
                    libraries = mapped_libraries(proc.pid)
                    break
                if time.monotonic() > deadline:
                    break
            observed = (time.monotonic() - start) * 1000.0
            # Keep reading what it prints while it settles, so a full pipe never stalls it.
            held = float("nan")
            if logged is not None:
                drain = threading.Thread(target=lambda: proc.stdout.read(), daemon=True)
                drain.start()
                time.sleep(settle)
                held = status_mib(proc.pid, "VmRSS:")
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if logged is None:
            raise RuntimeError(f"{program}: no first-frame line within {timeout}s")
        return logged, observed, cpu, peak, held, libraries


# Libraries of the media stack, which the program opens only when media is first used.
MEDIA = re.compile(r"^lib(gst|opencv|silq|vebrin_media)")


def mapped_libraries(pid):
    """The file names of the shared objects mapped into the process."""
    names = {}
    try:
        with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                fields = line.split(None, 5)
                path = fields[5].strip() if len(fields) == 6 else ""
                name = os.path.basename(path)
                if path.startswith("/") and ".so" in name:
                    names[name] = path
    except OSError:
        pass
    return names


def processor_ms(pid):
    """The processor time of the process's threads so far, in milliseconds: the scheduler's
    nanoseconds of each live thread (/proc/<pid>/task/*/schedstat), or, where that is missing, the
    clock ticks of /proc/<pid>/stat (which also count threads that have ended)."""
    try:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as stat:
                total += int(stat.read().split()[0])
        return total / 1e6
    except (OSError, IndexError, ValueError):
        pass
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return float("nan")


def status_mib(pid, field):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith(field):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def measure(program, runs, timeout, settle):
    """The medians of the five figures, the median library count, the media libraries seen and the
    libraries of the last run."""
    figures = [run_once(program, timeout, settle) for _ in range(runs)]
    medians = tuple(statistics.median(f[i] for f in figures) for i in range(5))
    count = statistics.median(len(f[5]) for f in figures)
    media = sorted({name for f in figures for name in f[5] if MEDIA.match(name)})
    return medians, count, media, figures[-1][5]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=default_path("..", "..", "vebrin"))
    parser.add_argument("--bare", default=default_path("bench_startup_bare"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--list", help="write the program's libraries at its first frame to this file")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("needs a display or xvfb-run (scripts/install-deps installs it)")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable,
                               os.path.abspath(__file__)] + sys.argv[1:])

    # A desktop session always has a session bus; without one every D-Bus client would first try
    # to launch a bus of its own, which is not what a user's start looks like.
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") and shutil.which("dbus-run-session"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable,
                                       os.path.abspath(__file__)] + sys.argv[1:])

    for path in (args.program, args.bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"not found: {path} (build with -DVEBRIN_BUILD_BENCH=ON)")

    program, program_libs, program_media, program_mapped = measure(args.program, args.runs, args.timeout, args.settle)
    bare, bare_libs, _, _ = measure(args.bare, args.runs, args.timeout, args.settle)
    if args.list:
        with open(args.list, "w", encoding="utf-8") as listing:
            listing.writelines(f"{program_mapped[name]}\n" for name in sorted(program_mapped))
    print(f"start-up to first frame (signed out: the sign-in screen), median of {args.runs} runs under Xvfb")
    print(f"{'':12}{'logged ms':>12}{'observed ms':>14}{'cpu ms':>9}{'peak MiB':>11}{'held MiB':>11}")
    for name, (logged, observed, cpu, peak, held) in (("vebrin", program), ("bare window", bare)):
        print(f"{name:12}{logged:>12.0f}{observed:>14.0f}{cpu:>9.0f}{peak:>11.1f}{held:>11.1f}")
    ratios = [p / b if b else float("inf") for p, b in zip(program, bare)]
    print(f"{'ratio':12}{ratios[0]:>12.2f}{ratios[1]:>14.2f}{ratios[2]:>9.2f}{ratios[3]:>11.2f}{ratios[4]:>11.2f}"
          "   (target: time at most 1.2)")
    print(f"held {args.settle:.0f} s after the first frame: vebrin {program[4]:.1f} MiB "
          f"(target: under 60 MiB), bare window {bare[4]:.1f} MiB")
    print(f"shared libraries mapped at the first frame: vebrin {program_libs:.0f}, bare window {bare_libs:.0f}; "
          f"of the media stack: {' '.join(program_media) if program_media else 'none'}")
    # The lines scripts/bench reads (bench/support/figure.h): name, value, unit, target.
    for name, value, unit, target in (("first_frame_logged_ms", program[0], "ms", "-"),
                                      ("first_frame_observed_ms", program[1], "ms", "-"),
                                      ("logged_to_bare_ratio", ratios[0], "x", "<=1.2"),
                                      ("observed_to_bare_ratio", ratios[1], "x", "<=1.2"),
                                      ("first_frame_cpu_ms", program[2], "ms", "-"),
                                      ("cpu_to_bare_ratio", ratios[2], "x", "<=1.2"),
                                      ("held_after_first_frame_mib", program[4], "MiB", "<60"),
                                      ("libraries_at_first_frame", program_libs, "count", "-"),
                                      ("media_libraries_at_first_frame", len(program_media), "count", "=0")):
        print(f"FIGURE {name} {value:.6g} {unit} {target}")


if __name__ == "__main__":
    main()
