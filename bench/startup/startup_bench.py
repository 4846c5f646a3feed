#!/usr/bin/env python3
"""Start-up benchmark: starts the program and a bare Qt window N times each under Xvfb and prints
the median time to the first frame and the memory at that moment, and their ratios. Signed out,
the program's first frame is the sign-in screen (target: at most 1.5 times the bare window).

Three figures per program:
  logged   - the milliseconds of the program's own "first frame drawn (+Nms)" line
  observed - the time from starting the process until that line arrived here
  peak MiB - the process's peak resident memory (VmHWM) when that line arrived

Usage: startup_bench.py [--program PATH] [--bare PATH] [--runs N]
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
import time

LINE = re.compile(rb"first frame drawn \(\+(\d+)ms\)")
HERE = os.path.dirname(os.path.abspath(__file__))


def default_path(*parts):
    return os.path.normpath(os.path.join(HERE, *parts))


def run_once(program, timeout):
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
                    peak = peak_mib(proc.pid)
                    break
                if time.monotonic() > deadline:
                    break
            observed = (time.monotonic() - start) * 1000.0
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if logged is None:
            raise RuntimeError(f"{program}: no first-frame line within {timeout}s")
        return logged, observed, peak


def peak_mib(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def measure(program, runs, timeout):
    logged, observed, peak = [], [], []
    for _ in range(runs):
        a, b, c = run_once(program, timeout)
        logged.append(a)
        observed.append(b)
        peak.append(c)
    return statistics.median(logged), statistics.median(observed), statistics.median(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=default_path("..", "..", "vebrin"))
    parser.add_argument("--bare", default=default_path("bench_startup_bare"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=30.0)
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

    program_logged, program_observed, program_peak = measure(args.program, args.runs, args.timeout)
    bare_logged, bare_observed, bare_peak = measure(args.bare, args.runs, args.timeout)
    print(f"start-up to first frame (signed out: the sign-in screen), median of {args.runs} runs under Xvfb")
    print(f"{'':12}{'logged ms':>12}{'observed ms':>14}{'peak MiB':>11}")
    print(f"{'vebrin':12}{program_logged:>12.0f}{program_observed:>14.0f}{program_peak:>11.1f}")
    print(f"{'bare window':12}{bare_logged:>12.0f}{bare_observed:>14.0f}{bare_peak:>11.1f}")
    ratio_logged = program_logged / bare_logged if bare_logged else float("inf")
    ratio_observed = program_observed / bare_observed if bare_observed else float("inf")
    ratio_peak = program_peak / bare_peak if bare_peak else float("inf")
    print(f"{'ratio':12}{ratio_logged:>12.2f}{ratio_observed:>14.2f}{ratio_peak:>11.2f}   (target: at most 1.5)")


if __name__ == "__main__":
    main()
