#!/usr/bin/env python3
"""Runs every benchmark that has a goal and prints each figure beside its goal.

    bench/ratios.py [BUILD_DIR] [--runs N]

The benchmarks run pinned to one core (taskset -c 7) under Xvfb, so the dashboard and the lists paint on a real
display server, with a window manager when one is installed (openbox, icewm or matchbox), as a desktop maps a window.
Start-up pairs the client with the Qt hello world, run in turn with the order alternating from one pair to the next,
and takes the median of the pair ratios of their CPU time (user and system), which a loaded machine and a disk's
flushes inflate far less than wall time. Exits 1 when a goal is missed.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CORE = "7"


def pinned(command):
    return (["taskset", "-c", CORE] if shutil.which("taskset") else []) + command


WINDOW_MANAGERS = ("openbox", "icewm", "matchbox-window-manager")


def start_display():
    """One Xvfb for the whole run, so that no start-up figure pays for a display server's start; a window manager on
    it when there is one. Gives the processes to end."""
    if not shutil.which("Xvfb"):
        os.environ["QT_QPA_PLATFORM"] = "offscreen"
        return []
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    os.environ["DISPLAY"] = ":" + display
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    started = [server]
    manager = next((m for m in WINDOW_MANAGERS if shutil.which(m)), None)
    if manager:
        started.insert(0, subprocess.Popen([manager], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)  # its hold on the root window before the first client maps one
    print(f"window manager: {manager or 'none'}", file=sys.stderr)
    return started


def run_bench(build, out):
    command = pinned([os.path.join(build, "bench", "korvel_bench"), "--benchmark_out=" + out,
                      "--benchmark_out_format=json"])
    # The client's log lines go to standard error; a benchmark's failure is in the JSON.
    done = subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, encoding="utf-8") as f:
        text = f.read()
    try:
        runs = json.loads(text)["benchmarks"]
    except (json.JSONDecodeError, KeyError):
        # A run that ended early leaves the benchmarks it finished, each a complete object.
        print(f"korvel_bench ended early (exit {done.returncode}); the figures after it are missing", file=sys.stderr)
        cut = text.rfind("\n    },")
        runs = json.loads(text[:cut + 6] + "\n  ]\n}")["benchmarks"] if cut > 0 else []
    return {r["name"]: r for r in runs if r.get("run_type", "iteration") == "iteration"}


def cpu(command):
    """The process's CPU time, user and system (with that of the children it waited for)."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = 0
    return usage.ru_utime + usage.ru_stime


def paired_ratio(a, b, runs):
    cpu(a)
    cpu(b)
    ratios = []
    for i in range(runs):
        if i % 2:
            y, x = cpu(b), cpu(a)
        else:
            x, y = cpu(a), cpu(b)
        ratios.append(x / y)
    return statistics.median(ratios)


def idle_kib(build, probe="korvel_demo_probe", *arguments):
    done = subprocess.run(pinned([os.path.join(build, "bench", probe), *arguments]),
                          check=False, capture_output=True, text=True)
    figures = [line for line in done.stdout.split() if line.isdigit()]
    return float(figures[-1]) if figures else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    rows = []
    display = start_display()
    # The start-up probe ends at its first paint and leaves its new installation behind: one folder for them all,
    # removed at the end.
    scratch = tempfile.TemporaryDirectory()
    os.environ["TMPDIR"] = scratch.name
    try:
        return measure(args, rows)
    finally:
        scratch.cleanup()
        for process in display:
            process.terminate()
            process.wait()


def measure(args, rows):
    def row(name, value, goal, within):
        rows.append((name, value, goal, within(value)))

    with tempfile.TemporaryDirectory() as tmp:
        b = run_bench(args.build, os.path.join(tmp, "bench.json"))

    per_ns = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

    def real(name):
        return b[name]["real_time"] * per_ns[b[name].get("time_unit", "ns")] if name in b else float("nan")

    def counter(name, key):
        return b[name][key] if name in b and key in b[name] else float("nan")

    def ratio(x, y):
        return real(x) / real(y)

    at_most = lambda limit: (lambda v: v <= limit)
    below = lambda limit: (lambda v: v < limit)

    row("idle, dashboard shown with a notice: % of a core", counter("BM_DashboardIdleConnected/1/iterations:2/real_time", "cpu_percent"), "<= 1", at_most(1))
    row("idle, dashboard shown without a notice: % of a core", counter("BM_DashboardIdleConnected/0/iterations:2/real_time", "cpu_percent"), "<= 0.7", at_most(0.7))
    row("idle, hidden to the tray: % of a core", counter("BM_DashboardIdleHidden/iterations:2/real_time", "cpu_percent"), "<= 0.2", at_most(0.2))
    row("idle, hidden: timers under 1 s", counter("BM_DashboardIdleHidden/iterations:2/real_time", "short_timers"), "0", at_most(0))
    row("traffic sample to screen: worst CPU ms", counter("BM_DashboardTrafficRepaint", "cpu_worst_ms"), "<= 16", at_most(16))
    # Connections and logs by a notch have tighter goals, and a plain QListView of as many rows as their yardstick.
    tight = {("BM_ConnectionsScroll", "0"): (6, 12, "BM_PlainListScroll/2000"),
             ("BM_LogsScroll", "0"): (6, 16, "BM_PlainListScroll/50000")}
    for name, label in (("BM_ProxiesScroll", "proxies, 5,000 cards"), ("BM_ConnectionsScroll", "connections, 2,000"),
                        ("BM_LogsScroll", "logs, 50,000 lines")):
        for arg, step in (("0", "notch"), ("1", "page")):
            key = f"{name}/{arg}"
            median_goal, worst_goal, plain = tight.get((name, arg), (8, 16, None))
            row(f"scroll {label} by a {step}: median frame CPU ms", counter(key, "cpu_median_ms"), f"< {median_goal}", below(median_goal))
            row(f"scroll {label} by a {step}: worst frame CPU ms", counter(key, "cpu_worst_ms"), f"< {worst_goal}", below(worst_goal))
            if plain:
                row(f"scroll {label} by a {step}: median / plain QListView", counter(key, "cpu_median_ms") / counter(plain, "cpu_median_ms"), "<= 1.5", at_most(1.5))
    row("delay test of 5,000 on the page: worst frame CPU ms", counter("BM_ProxiesDelayTest/iterations:200", "cpu_worst_ms"), "<= 16", at_most(16))
    row("core call / bare QLocalSocket echo", ratio("BM_CoreCallRoundTrip/real_time", "BM_BareLocalSocketEcho/real_time"), "<= 1.5", at_most(1.5))
    row("DAO rule insert / sqlite3", ratio("BM_InsertRulesWithLinks_Korvel/real_time", "BM_InsertRulesWithLinks_Sqlite3/real_time"), "<= 1.3", at_most(1.3))
    row("DAO rule load / sqlite3", ratio("BM_LoadAddedRules_Korvel/real_time", "BM_LoadAddedRules_Sqlite3/real_time"), "<= 1.3", at_most(1.3))
    row("YAML emit / yaml-cpp", ratio("BM_YamlEncode", "BM_YamlCppEmitter"), "< 1", below(1))
    row("real profile build / yaml-cpp", ratio("BM_MakeRealProfile", "BM_YamlCppParseAndEmit"), "< 1", below(1))

    probe = os.path.join(args.build, "bench", "korvel_demo_probe")
    hello = os.path.join(args.build, "bench", "korvel_hello_frame")
    start = paired_ratio(pinned([probe, "login"]), pinned([hello]), args.runs)
    row("first frame: sign-in page / Qt hello world, CPU time", start, "<= 1.3", at_most(1.3))
    client_kib = idle_kib(args.build, "korvel_demo_probe", "idle", "2000")
    row("idle hidden RSS with 2,000 proxies, KiB", client_kib, "<= 49152", at_most(49152))
    # No goal of its own: what the client holds beyond a plain Qt Widgets window, hidden and idle the same way.
    row("  its excess over a hidden Qt hello world, KiB", client_kib - idle_kib(args.build, "korvel_hello_frame", "idle"), "(stated)", lambda v: True)

    missed = 0
    for name, value, goal, ok in rows:
        missed += not ok
        print(f"{'ok  ' if ok else 'MISS'} {name:58} {value:12.3f}   goal {goal}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
