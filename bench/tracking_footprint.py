#!/usr/bin/env python3
"""The real app's footprint while it tracks with its window hidden.

Signs the app in to a development server through WebKitWebDriver, starts the
timer with the app hiding its own window as at a session's start, waits 15 s,
then measures over SECONDS the CPU of the app's process tree (share of one
core) and each process's PSS and private dirty memory, the way footprint.sh
does. Then measures the bare WebKitGTK window with footprint.sh for the floor,
and prints both side by side. A pointer nudge every --input-every seconds
stands in for a user at work, so the idle question never comes up.

The desktop is a private Xvfb (--desktop xvfb, an X11 session) or a real
headless sway with XWayland (--desktop sway, a Wayland session: the app runs
against its socket, the nudges go through sway's seat) or a real headless
gnome-shell with the Quorvel extension (--desktop gnome; --no-extension
without it; the nudges go through Mutter's RemoteDesktop). The desktop's own
CPU (Xvfb, or the compositor with all it started) is reported apart from the
agent's. --no-screenshots sets the server's policy to none per slot.

usage: tracking_footprint.py BUILD_DIR [--desktop xvfb|sway|gnome] [--no-extension] [--no-screenshots]
                             [--seconds N] [--skip-bare] [--tools DIR]
"""
import argparse
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402
import sway_session  # noqa: E402
import gnome_session  # noqa: E402

HANG_GUARD_S = 60
SETTLE_S = 15  # as footprint.sh: start-up work is over before measuring
SLOT_S = 600
PROJECT = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"
HZ = os.sysconf("SC_CLK_TCK")


def stop(proc):
    """Ends a process started in its own session, with its whole group: also
    when the leader is gone, whatever it left in its group goes too."""
    if proc is not None and proc.poll() is not None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return
    wd.stop(proc)


# Each bridge command resolves to {"ok": snapshot} or {"error": ...}; a
# rejection is folded in so the driver always gets an answer.
POST = """
const done = arguments[arguments.length - 1];
const post = (m) => window.webkit.messageHandlers.quorvel.postMessage(m)
  .then((v) => v, (e) => ({rejected: String(e)}));
"""
TRACK_SCRIPT = POST + """
const [apiBase, projectId] = arguments;
post({cmd: 'login', args: {apiBase, email: 'demo@quorvel.test', password: 'demo-password'}})
  .then((r) => r.ok ? post({cmd: 'start_timer', args: {projectId, taskId: null}}) : {login: r})
  .then(done);
"""
STATE_SCRIPT = POST + "post({cmd: 'get_state', args: {}}).then(done);"


def start_xvfb(env, log):
    # -displayfd: the server takes a free display itself, so no race for one.
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-noreset"],
                            pass_fds=(write_fd,), env=env, stdout=log, stderr=log, start_new_session=True)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        stop(proc)
        raise wd.Failure("Xvfb did not report a display number")
    return proc, ":" + number


def start_devserver(devserver, tmp, log, admin=False):
    proc = subprocess.Popen([devserver, "--port", "0", "--data-dir", os.path.join(tmp, "server"), "--seed", "demo"]
                            + (["--admin"] if admin else []),
                            stdout=subprocess.PIPE, stderr=log, text=True, start_new_session=True)
    line = proc.stdout.readline().strip()
    if not line.startswith("listening on "):
        stop(proc)
        raise wd.Failure(f"the development server did not start: {line!r}")
    # Drained so a chatty server never blocks on a full pipe.
    threading.Thread(target=proc.stdout.read, daemon=True).start()
    return proc, line[len("listening on "):]


def processes():
    """pid -> (ppid, comm, utime + stime) of every process now."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        head, tail = stat.rsplit(")", 1)
        fields = tail.split()
        found[int(name)] = (int(fields[1]), head.split("(", 1)[1], int(fields[11]) + int(fields[12]))
    return found


def tree(root, procs):
    pids = [root]
    for pid in pids:
        pids += [p for p, (ppid, _, _) in procs.items() if ppid == pid]
    return [p for p in pids if p in procs]


def tree_ticks(root):
    """CPU ticks of each process of the tree, the root first."""
    procs = processes()
    return {p: procs[p][2] for p in tree(root, procs)}


def rollup(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Dirty"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values.get("Pss"), values.get("Private_Dirty")


def find_app(driver_root, name):
    procs = processes()
    for pid in tree(driver_root, procs):
        ppid, comm, _ = procs[pid]
        if comm == name and procs.get(ppid, (0, ""))[1] == "WebKitWebDriver":
            return pid
    raise wd.Failure(f"no {name} process under WebKitWebDriver")


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout.split()


def ticks_of(pids):
    procs = processes()
    return {p: procs[p][2] for p in pids if p in procs}


class XvfbDesktop:
    session_line = "desktop: an X11 session"

    def __init__(self, env, log):
        env.pop("WAYLAND_DISPLAY", None)
        self.proc, self.display = start_xvfb(env, log)
        env["DISPLAY"] = self.display
        self.env = env
        try:
            # A painted desktop: the start's capture check refuses an all-black screen.
            subprocess.run(["xsetroot", "-solid", "#336699"], env=env, check=True)
        except BaseException:
            self.stop()
            raise

    def pids(self):
        return [self.proc.pid]

    def visible_windows(self, app_pids):
        return [w for pid in app_pids for w in xdotool(self.env, "search", "--onlyvisible", "--pid", str(pid))]

    def hidden_window_exists(self, app_pid):
        return bool(xdotool(self.env, "search", "--pid", str(app_pid)))

    def nudge(self, dx):
        xdotool(self.env, "mousemove_relative", "--", str(dx), "0")

    def stop(self):
        stop(self.proc)


class SwayDesktop:
    session_line = "desktop: a Wayland session"

    def __init__(self, env, log, app_runtime):
        self.sway = sway_session.Sway(width=1920, height=1080)
        env.update(self.sway.env)
        # GTK and WebKit want a runtime folder of the app's own user; sway's is its user's.
        os.makedirs(app_runtime, mode=0o700)
        env.update(XDG_RUNTIME_DIR=app_runtime, GDK_BACKEND="wayland")
        self.display = self.sway.env["WAYLAND_DISPLAY"]

    def pids(self):
        return self.sway.session_pids()

    def visible_windows(self, app_pids):
        return self.sway.views_of(set(app_pids))

    def hidden_window_exists(self, app_pid):
        # An unmapped toplevel is not in sway's tree: nothing to ask for.
        return True

    def nudge(self, dx):
        self.sway.move_pointer(dx, 0)

    def stop(self):
        log = self.sway.log()
        self.sway.stop()
        return log


class GnomeDesktop:
    session_line = "desktop: a Wayland session (GNOME"
    extension = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging",
                             "gnome-shell-extension", "quorvel@pembra.com")

    def __init__(self, env, log, app_runtime, with_extension):
        # The app asks for the extension's service once at its start: it is waited for.
        self.shell = gnome_session.GnomeShell(extensions=[self.extension] if with_extension else [],
                                              bus_names=["com.pembra.Quorvel.Shell"] if with_extension else [],
                                              width=1920, height=1080)
        env.update(self.shell.client_env)
        env.pop("DISPLAY", None)
        # As on sway: the app's own runtime folder, not the shell user's.
        os.makedirs(app_runtime, mode=0o700)
        env.update(XDG_RUNTIME_DIR=app_runtime, GDK_BACKEND="wayland")
        self.display = self.shell.client_env["WAYLAND_DISPLAY"]

    def pids(self):
        return self.shell.session_pids()

    def shell_pid(self):
        return self.shell.shell_pid()

    def visible_windows(self, app_pids):
        # The shell lists its windows to no outside caller (Introspect is AccessDenied).
        return []

    def hidden_window_exists(self, app_pid):
        return True

    def nudge(self, dx):
        self.shell.move_pointer(dx, 0)

    def stop(self):
        return self.shell.stop()


def start_webdriver_on_session_bus(env, log, tries=5):
    """As wd.start_webdriver, without dbus-run-session: the app must be on the
    shell's session bus (GNOME's idle monitor and the extension live there)."""
    for attempt in range(tries):
        port = wd.free_port()
        proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env, stdout=log, stderr=log,
                                start_new_session=True)
        driver = wd.WebDriver(port, HANG_GUARD_S)
        try:
            driver.wait_ready(proc)
            return proc, driver
        except wd.Failure as e:
            stop(proc)
            if attempt + 1 == tries:
                raise
            print(f"note: {e} on port {port}; trying another", flush=True)


def check_queue(queue, tracked_from, now):
    """Closed rows for each slot boundary crossed while tracking, and one open row."""
    with sqlite3.connect(f"file:{queue}?mode=ro", uri=True) as db:
        rows = db.execute("SELECT is_open, started_at, ended_at FROM local_intervals").fetchall()
    closed = sum(1 for r in rows if r[0] == 0)
    opened = sum(1 for r in rows if r[0] == 1)
    crossed = int(now // SLOT_S) - int(tracked_from // SLOT_S)
    covers = bool(rows) and min(r[1] for r in rows) <= tracked_from * 1000 + 2000
    ok = opened == 1 and closed == crossed and covers
    return ok, f"{closed} closed, {opened} open ({crossed} slot boundaries crossed while tracking; " \
               f"rows start at the timer's start: {covers})"


def measure_agent(args, app, devserver, tmp):
    home = os.path.join(tmp, "home")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               NO_AT_BRIDGE="1")
    for d in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, d))
    log_path = os.path.join(tmp, "agent.log")
    log = open(log_path, "w")
    started = []
    desktop = None
    try:
        # The server runs in its own session: its CPU is not the agent's.
        server, url = start_devserver(devserver, tmp, log, admin=args.no_screenshots)
        started.append(server)
        if args.no_screenshots:
            policy = wd.http_json("GET", url + "/__admin/scenario")["organizationPolicy"]["policy"]
            wd.http_json("POST", url + "/__admin/scenario",
                         {"policy": dict(policy, screenshotsPerSlot=0, screenshotsPerSlotMin=0)})
        if args.desktop == "sway":
            desktop = SwayDesktop(env, log, os.path.join(tmp, "app-runtime"))
        elif args.desktop == "gnome":
            desktop = GnomeDesktop(env, log, os.path.join(tmp, "app-runtime"), not args.no_extension)
        else:
            desktop = XvfbDesktop(env, log)
        display = desktop.display
        started.append(desktop)
        if args.desktop == "gnome":
            driver_proc, driver = start_webdriver_on_session_bus(env, log)
        else:
            driver_proc, driver = wd.start_webdriver(env, log, hang_guard_s=HANG_GUARD_S)
        started.append(driver_proc)
        # No implicit wait (the default, 0): nothing here looks elements up.
        driver.open_app(app, implicit_ms=0, app_args=["--autostart"])
        reply = driver.run_async(TRACK_SCRIPT, url, PROJECT)
        if not (isinstance(reply, dict) and isinstance(reply.get("ok"), dict) and reply["ok"].get("tracking") is True):
            raise wd.Failure(f"the timer did not start: {json.dumps(reply)[:300]}")
        tracked_from = time.time()
        print(f"signed in and tracking; display {display}", flush=True)

        app_pid = find_app(driver_proc.pid, os.path.basename(app)[:15])
        # Started as the desktop session starts it: the app hides its own window.
        shown = desktop.visible_windows(tree(app_pid, processes()))
        if not desktop.hidden_window_exists(app_pid) or shown:
            raise wd.Failure(f"the window is not hidden (shown windows of pid {app_pid}'s tree: {shown})")
        log.flush()
        with open(log_path, errors="replace") as f:
            session = [line.strip() for line in f if ": desktop: " in line]
        if not any(desktop.session_line in line for line in session):
            raise wd.Failure(f"the app did not log {desktop.session_line!r}: {session}")
        print(session[-1], flush=True)

        time.sleep(max(0.0, tracked_from + SETTLE_S - time.time()))
        ticks0 = tree_ticks(app_pid)
        desk0 = ticks_of(desktop.pids())
        shell_pid = getattr(desktop, "shell_pid", lambda: -1)()
        t0 = time.monotonic()
        nudge = 1
        while time.monotonic() - t0 < args.seconds:
            time.sleep(max(0.0, min(args.input_every or args.seconds, args.seconds - (time.monotonic() - t0))))
            if args.input_every and time.monotonic() - t0 < args.seconds:
                desktop.nudge(nudge)
                nudge = -nudge
        ticks1 = tree_ticks(app_pid)
        desk1 = ticks_of(desktop.pids())
        elapsed = time.monotonic() - t0
        share = lambda ticks: 100 * ticks / (elapsed * HZ)
        procs = processes()
        # CPU per process shows where the time goes; the total is footprint.sh's: the tree at each end.
        memory = [(procs[p][1], *rollup(p), share(ticks1.get(p, 0) - ticks0.get(p, 0)))
                  for p in tree(app_pid, procs)]

        still_hidden = not desktop.visible_windows(tree(app_pid, procs))
        state = driver.run_async(STATE_SCRIPT)
        snapshot = state.get("ok") if isinstance(state, dict) and isinstance(state.get("ok"), dict) else {}
        tracking = snapshot.get("tracking") is True
        idle = snapshot.get("idle")
        queue = os.path.join(env["XDG_DATA_HOME"], "com.pembra.quorvel", "quorvel-queue.sqlite3")
        queue_ok, queue_text = check_queue(queue, tracked_from, time.time())
        source = (snapshot.get("inputMonitoring") or {}).get("source")
        input_available = (snapshot.get("inputMonitoring") or {}).get("available")
        window_tracking = snapshot.get("windowTracking")
        # Processes that came or went during the window count from zero or to their end.
        desk = share(sum(desk1.values()) - sum(v for p, v in desk0.items() if p in desk1))
        shell_cpu = share(desk1.get(shell_pid, 0) - desk0.get(shell_pid, 0)) if shell_pid in desk1 else None
        return {"cpu_all": share(sum(ticks1.values()) - sum(ticks0.values())),
                "shell_cpu": shell_cpu, "window_tracking": window_tracking, "input_available": input_available,
                "desktop": args.desktop, "desktop_cpu": desk, "desktop_procs": sorted(
                    {processes().get(p, (0, "?"))[1] for p in desk1}), "input_source": source,
                "cpu_main": share(ticks1.get(app_pid, 0) - ticks0.get(app_pid, 0)),
                "memory": memory, "hidden": still_hidden, "tracking": tracking, "idle": idle,
                "queue_ok": queue_ok, "queue": queue_text}
    finally:
        if started and len(started) == 3 and driver.session:
            try:
                driver.close()
            except (wd.Failure, OSError):
                pass
        for proc in reversed(started):
            if proc is desktop:
                compositor_log = desktop.stop()
                if compositor_log is not None:
                    log.write(f"--- {args.desktop} log ---\n" + compositor_log[-3000:])
            else:
                stop(proc)
        log.close()


def measure_bare(args, tools, tmp):
    bare = os.path.join(tmp, "bare_webview")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", bare, os.path.join(tools, "bare_webview.c"), *flags], check=True)
    home = os.path.join(tmp, "bare-home")
    os.makedirs(home)
    env = dict(os.environ, FOOTPRINT_HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.pop("DISPLAY", None)
    proc = subprocess.Popen(["dbus-run-session", "--", os.path.join(tools, "footprint.sh"), str(args.seconds), bare],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=args.seconds + SETTLE_S + 60)
    finally:
        stop(proc)
    cpu = re.search(r"cpu main ([\d.]+)%\s+all ([\d.]+)%", out)
    memory = re.findall(r"^(.+): pss (\d+) kB, private dirty (\d+) kB$", out, re.M)
    if not cpu or not memory:
        raise wd.Failure(f"footprint.sh gave no figures: {out[-500:]!r}")
    return {"cpu_main": float(cpu.group(1)), "cpu_all": float(cpu.group(2)),
            "memory": [(n, int(p), int(d), None) for n, p, d in memory]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="build directory holding bin/quorvel and bin/quorvel-devserver")
    parser.add_argument("--seconds", type=int, default=600, help="measured window (default 600)")
    parser.add_argument("--desktop", choices=("xvfb", "sway", "gnome"), default="xvfb",
                        help="an X11 session on a private Xvfb (default) or a Wayland session on headless sway "
                             "or gnome-shell")
    parser.add_argument("--no-extension", action="store_true",
                        help="on gnome: start the shell without the Quorvel extension")
    parser.add_argument("--no-screenshots", action="store_true",
                        help="set the server's policy to no screenshots per slot before signing in")
    parser.add_argument("--skip-bare", action="store_true",
                        help="measure the agent only, not the bare WebKitGTK window after it")
    parser.add_argument("--input-every", type=int, default=60, help="seconds between pointer nudges; 0: none")
    parser.add_argument("--tools", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "..", "..", "shared", "tools"),
                        help="folder with footprint.sh and bare_webview.c (default ../shared/tools "
                             "beside the repository)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    app = os.path.join(build, "bin", "quorvel")
    devserver = os.path.join(build, "bin", "quorvel-devserver")
    tools = os.path.abspath(args.tools)
    # A plain kill ends the run through the clean-up paths.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    tmp = tempfile.mkdtemp(prefix="quorvel-footprint-")
    failed = False
    agent = bare = None
    try:
        try:
            agent = measure_agent(args, app, devserver, tmp)
        except (wd.Failure, sway_session.Failure, gnome_session.Failure, OSError, subprocess.SubprocessError) as e:
            failed = True
            print(f"agent measurement failed: {e}", flush=True)
            with open(os.path.join(tmp, "agent.log"), errors="replace") as f:
                print("--- agent run output ---\n" + f.read()[-4000:], flush=True)
        try:
            if not args.skip_bare:
                bare = measure_bare(args, tools, tmp)
        except (wd.Failure, OSError, subprocess.SubprocessError) as e:
            failed = True
            print(f"bare window measurement failed: {e}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    for name, m in (("agent (window hidden, tracking)", agent), ("bare window (shown)", bare)):
        if m:
            print(f"\n{name}: cpu main {m['cpu_main']:.2f} %, all {m['cpu_all']:.2f} % of one core")
            for comm, pss, dirty, cpu in m["memory"]:
                print(f"  {comm}: " + ("" if cpu is None else f"cpu {cpu:.2f} %, ") + f"pss {pss} kB, private dirty {dirty} kB")
            print(f"  total pss {sum(row[1] or 0 for row in m['memory'])} kB")
    if agent:
        print(f"\nat the end: window still hidden {agent['hidden']}, still tracking {agent['tracking']}, "
              f"idle question pending {agent['idle'] is not None}")
        print(f"queue: {agent['queue']}")
        print(f"input monitoring source: {agent['input_source']} (available: {agent['input_available']})")
        print(f"desktop ({args.desktop}: {', '.join(agent['desktop_procs'])}): cpu {agent['desktop_cpu']:.2f} % of one core")
        if agent["shell_cpu"] is not None:
            print(f"gnome-shell alone: cpu {agent['shell_cpu']:.2f} % of one core")
        print(f"window tracking: {json.dumps(agent['window_tracking'])}")
        # On sway the input must come from the compositor's idle notifications, never XWayland.
        source_ok = args.desktop != "sway" or any(
            i in (agent["input_source"] or "") for i in ("ext_idle_notifier_v1", "org_kde_kwin_idle"))
        # On GNOME it must be Mutter's idle monitor; with the extension the window in front is known.
        if args.desktop == "gnome":
            source_ok = "org.gnome.Mutter.IdleMonitor" in (agent["input_source"] or "") and agent["input_available"]
            if not args.no_extension and not (agent["window_tracking"] or {}).get("available"):
                source_ok = False
                print("window tracking is not available with the extension", flush=True)
        if not source_ok:
            print("the input monitoring source is not the desktop's own", flush=True)
        # With the nudges a pending idle question means the input never reached the agent.
        idle_ok = agent["idle"] is None or not args.input_every
        failed |= not (agent["hidden"] and agent["tracking"] and idle_ok and agent["queue_ok"] and source_ok)

    def cell(m, f):
        return f(m) if m else ("skipped" if m is bare and args.skip_bare else "failed")
    agent_dirty = agent and agent["memory"][0][2]
    bare_dirty = bare and bare["memory"][0][2]
    if agent_dirty is None or (bare_dirty is None and not args.skip_bare):
        failed = True
        print("the main process's smaps_rollup could not be read", flush=True)
        agent = agent if agent_dirty is not None else None
        bare = bare if bare_dirty is not None else None
    rows = [
        ("agent CPU, all processes (% of one core; goal <= 0.5)", cell(agent, lambda m: f"{m['cpu_all']:.2f}")),
        (f"desktop CPU ({args.desktop}; % of one core)", cell(agent, lambda m: f"{m['desktop_cpu']:.2f}")),
        ("agent main process private dirty (kB)", cell(agent, lambda m: str(agent_dirty))),
        ("bare window main process private dirty (kB)", cell(bare, lambda m: str(bare_dirty))),
        ("difference (kB; goal <= 5120)", str(agent_dirty - bare_dirty) if agent and bare
         else ("skipped" if args.skip_bare else "failed")),
        ("bare window CPU, all processes (% of one core)", cell(bare, lambda m: f"{m['cpu_all']:.2f}")),
    ]
    print(f"\nover {args.seconds} s on {args.desktop}:")
    for label, value in rows:
        print(f"  {label:<56} {value:>8}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
