#!/usr/bin/env python3
"""Time from launch to the first painted snapshot: the real app (signed out)
until its window shows the page drawn from the agent's first state snapshot,
against the bare WebKitGTK window of the shared tools until it shows its
page's text. Both run on one private Xvfb and session bus, each with its own
warm home (one unmeasured start first), started in turns.

What counts as painted is read from the X server, as a user would see it, by
page_paint_probe.c every millisecond: the app's footer, which the page draws
only once it has a snapshot, holds text (the bottom 8 % of the window have
more than 4 colours); the bare window has more than one colour. The time to
each program's "page loaded" line is shown beside it.

    python3 bench/page_startup.py build [--runs N] [--tools DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

LIMIT_S = 30


def time_to_paint(cmd, env, band, min_colours, log_path, probe):
    """Seconds from the start of `cmd` to its "page loaded" line and to a
    visible window of it whose bottom `band` per cent have more than
    `min_colours` colours."""
    log = open(log_path, "w")
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=log, stderr=log, start_new_session=True)
    loaded = []

    def watch_log():
        while proc.poll() is None and time.monotonic() < start + LIMIT_S:
            with open(log_path, errors="replace") as f:
                if "page loaded" in f.read():
                    loaded.append(time.monotonic() - start)
                    return
            time.sleep(0.002)

    watcher = threading.Thread(target=watch_log, daemon=True)
    watcher.start()
    try:
        deadline = start + LIMIT_S
        window = None
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise wd.Failure(f"{cmd[0]} ended early")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                   env=env, capture_output=True, text=True).stdout.split()
            if found:
                window = found[0]
                break
            time.sleep(0.005)
        if window is None:
            raise wd.Failure(f"{cmd[0]} made no window within {LIMIT_S} s")
        subprocess.run([probe, window, str(band), str(min_colours), str(LIMIT_S)], env=env, check=True)
        painted = time.monotonic() - start
        watcher.join(timeout=LIMIT_S)
        return (loaded[0] if loaded else float("nan")), painted
        raise wd.Failure(f"{cmd[0]} did not paint within {LIMIT_S} s")
    finally:
        wd.stop(proc)
        log.close()


def compile_c(source, tmp, package):
    binary = os.path.join(tmp, os.path.splitext(os.path.basename(source))[0])
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", package], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", binary, source, *flags], check=True)
    return binary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="build directory holding bin/quorvel")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for both programs, e.g. one of WebKit's")
    parser.add_argument("--tools", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "..", "..", "shared", "tools"))
    args = parser.parse_args()
    app = os.path.abspath(os.path.join(args.build, "bin", "quorvel"))
    tmp = tempfile.mkdtemp(prefix="quorvel-startup-")
    xvfb = bus = None
    try:
        bare = compile_c(os.path.join(os.path.abspath(args.tools), "bare_webview.c"), tmp, "webkit2gtk-4.1")
        probe = compile_c(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_paint_probe.c"), tmp, "x11")
        with open(os.path.join(tmp, "xvfb.log"), "w") as log:
            xvfb, display = wd.start_xvfb(log)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True, start_new_session=True)
        address = bus.stdout.readline().strip()
        base = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS=address,
                    **dict(e.split("=", 1) for e in args.env))
        subjects = {
            "quorvel": ([app], wd.app_env(base, os.path.join(tmp, "app-home")), 8, 4),
            "bare": ([bare], wd.app_env(base, os.path.join(tmp, "bare-home")), 100, 1),
        }
        times = {name: [] for name in subjects}
        loads = {name: [] for name in subjects}
        log_path = os.path.join(tmp, "subject.log")
        for name, (cmd, env, crop, least) in subjects.items():
            time_to_paint(cmd, env, crop, least, log_path, probe)  # warms the home and the file cache
        for _ in range(args.runs):
            for name, (cmd, env, crop, least) in subjects.items():
                loaded, painted = time_to_paint(cmd, env, crop, least, log_path, probe)
                loads[name].append(loaded)
                times[name].append(painted)
        for name, values in times.items():
            print(f"{name:8} painted: median {statistics.median(values):.3f} s  min {min(values):.3f}  "
                  f"max {max(values):.3f}; page loaded: median {statistics.median(loads[name]):.3f} s "
                  f"({len(values)} runs)")
        ratio = statistics.median(times["quorvel"]) / statistics.median(times["bare"])
        print(f"ratio of the medians: {ratio:.2f}x (goal at most 1.1x)")
    finally:
        wd.stop(bus)
        wd.stop(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
