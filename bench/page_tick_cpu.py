#!/usr/bin/env python3
"""The CPU the page adds while tracking: the real app signed in to a
development server with the timer running, measured once with its window
shown (the page redraws the clock for the tick every second) and once started
as the desktop session starts it, window hidden (the shell holds the ticks
back). The difference is the page's share. Each run is on its own Xvfb and
session bus with a fresh home; the app is driven through WebKitWebDriver
(--automation), which runs outside the measured process tree.

    python3 bench/page_tick_cpu.py build [--seconds N] [--runs N] [--against OTHER_BUILD]

With --against, the two builds run in turns (shown and hidden for each in
every round), so that a machine whose load drifts during the sitting weighs
on both alike.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

SETTLE_S = 15

TRACK_SCRIPT = """
const done = arguments[arguments.length - 1];
const [apiBase, projectId] = arguments;
const post = (m) => window.webkit.messageHandlers.quorvel.postMessage(m);
post({cmd: 'login', args: {apiBase, email: 'demo@quorvel.test', password: 'demo-password'}})
  .then(() => post({cmd: 'start_timer', args: {projectId, taskId: null}}))
  .then(done, (e) => done({rejected: String(e)}));
"""


STATE_SCRIPT = """
const done = arguments[arguments.length - 1];
window.webkit.messageHandlers.quorvel.postMessage({cmd: 'get_state', args: {}}).then(done, (e) => done({rejected: String(e)}));
"""


def children():
    kids = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        kids.setdefault(int(fields[1]), []).append(int(pid))
    return kids


def subtree(root):
    kids = children()
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(kids.get(pid, []))
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def ticks(pids):
    """CPU ticks by process name."""
    by_name = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            by_name[comm(pid)] = by_name.get(comm(pid), 0) + int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return by_name


def measure(app, devserver, seconds, shown, tmp):
    logs = {n: open(os.path.join(tmp, n + ".log"), "w") for n in ("xvfb", "server", "driver")}
    xvfb = server = driver_proc = None
    driver = None
    try:
        xvfb, display = wd.start_xvfb(logs["xvfb"])
        server, url = wd.start_devserver(devserver, os.path.join(tmp, "server"), logs["server"], admin=True)
        # A screenshot lands at a random moment of the slot and costs the
        # agent about as much as a minute of redraws: in one run and not the
        # other it would outweigh what is measured here.
        policy = wd.http_json("GET", url + "/__admin/scenario")["organizationPolicy"]["policy"]
        wd.http_json("POST", url + "/__admin/scenario",
                     {"policy": dict(policy, screenshotsPerSlot=0, screenshotsPerSlotMin=0)})
        env = wd.app_env(dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1"), os.path.join(tmp, "home"))
        # A painted desktop: the start's capture check refuses an all-black screen.
        subprocess.run(["xsetroot", "-solid", "#336699"], env=env, check=True)
        driver_proc, driver = wd.start_webdriver(env, logs["driver"])
        created = driver.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": app,
                                         "args": ["--automation"] + ([] if shown else ["--autostart"])}}}})
        driver.session = created["sessionId"]
        driver.call("POST", driver.s("/timeouts"), {"implicit": 0, "script": 30000})
        started = driver.run_async(TRACK_SCRIPT, url, wd.WEBSITE_RELAUNCH)
        if not (isinstance(started, dict) and started.get("ok", {}).get("tracking")):
            raise wd.Failure(f"could not start the timer: {str(started)[:300]}")
        app_pid = next(p for p in subtree(driver_proc.pid) if comm(p) == "quorvel")
        time.sleep(SETTLE_S)
        before, t0 = ticks(subtree(app_pid)), time.monotonic()
        time.sleep(seconds)
        after, t1 = ticks(subtree(app_pid)), time.monotonic()
        visible = bool(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app_pid)], env=env,
                                      capture_output=True, text=True).stdout.split())
        if visible != shown:
            raise wd.Failure(f"the window was {'shown' if visible else 'hidden'}, not as asked")
        # A screenshot's thumbnail rides in every tick once taken (at random
        # moments of the slot), so each run says whether it had one.
        state = driver.run_async(STATE_SCRIPT)
        shot = isinstance(state, dict) and bool(((state.get("ok") or {}).get("lastScreenshot") or {}).get("thumbnailDataUrl"))
        share = {name: 100.0 * (after[name] - before.get(name, 0)) / os.sysconf("SC_CLK_TCK") / (t1 - t0)
                 for name in after}
        print("  " + ", ".join(f"{name} {value:.2f} %" for name, value in sorted(share.items()))
              + f"; thumbnail {'shown' if shot else 'none'}", flush=True)
        return sum(share.values())
    finally:
        if driver is not None:
            try:
                driver.close()
            except (wd.Failure, OSError):
                pass
        wd.stop(driver_proc)
        wd.stop(server)
        wd.stop(xvfb)
        for log in logs.values():
            log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="build directory holding bin/quorvel and bin/quorvel-devserver")
    parser.add_argument("--against", help="a second build directory, measured in turns with the first")
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    builds = [args.build] + ([args.against] if args.against else [])
    results = {(build, shown): [] for build in builds for shown in (True, False)}
    for _ in range(args.runs):
        for build in builds:
            app = os.path.abspath(os.path.join(build, "bin", "quorvel"))
            devserver = os.path.abspath(os.path.join(build, "bin", "quorvel-devserver"))
            for shown in (True, False):
                tmp = tempfile.mkdtemp(prefix="quorvel-tick-cpu-")
                try:
                    results[(build, shown)].append(measure(app, devserver, args.seconds, shown, tmp))
                finally:
                    shutil.rmtree(tmp, ignore_errors=True)
                print(f"{build} {'shown ' if shown else 'hidden'}: {results[(build, shown)][-1]:.2f} % of one core",
                      flush=True)
    for build in builds:
        shown, hidden = statistics.median(results[(build, True)]), statistics.median(results[(build, False)])
        print(f"{build}: tracking, all the app's processes, over {args.seconds} s: window shown {shown:.2f} %, "
              f"hidden {hidden:.2f} % (medians of {args.runs}); the page adds {shown - hidden:.2f} % "
              f"(goal under 1.5 %)")


if __name__ == "__main__":
    main()
