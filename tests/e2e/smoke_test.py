#!/usr/bin/env python3
"""The real quorvel window under Xvfb.

One X server for three runs, each under dbus-run-session with HOME and the XDG
folders in a fresh temporary folder:
  1. driven through WebKitWebDriver: what the window shows, the command
     bridge, the page's origin and its content security policy, event
     delivery, and the data directory start-up made; with a development
     server, signing in, starting the timer, and quitting, which closes the
     open interval;
  2. started with --autostart: the window stays hidden; SIGTERM ends the app
     through its exit path;
  3. a data directory that cannot be made: the process ends, non-zero.
Everything it starts is stopped again, also when a check fails. Prints
"N passed, N failed" last.
"""
import argparse
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import window_driver as wd


# Posts each message to the bridge and hands back what the promise resolved with.
BRIDGE_SCRIPT = """
const done = arguments[arguments.length - 1];
const post = (m) => window.webkit.messageHandlers.quorvel.postMessage(m)
  .then((v) => v, (e) => ({rejected: String(e)}));
Promise.all([
  post({cmd: 'get_state', args: {}}),
  post({cmd: 'start_timer', args: {projectId: 5, taskId: null}}),
  post({cmd: 42}),
  post('get_state'),
  post({cmd: 'no_such_command', args: {}}),
]).then(done);
"""

# Signs in to the development server and starts the timer on a demo project.
TRACK_SCRIPT = """
const done = arguments[arguments.length - 1];
const [apiBase] = arguments;
const post = (m) => window.webkit.messageHandlers.quorvel.postMessage(m)
  .then((v) => v, (e) => ({rejected: String(e)}));
post({cmd: 'login', args: {apiBase, email: 'demo@quorvel.test', password: 'demo-password'}})
  .then(() => post({cmd: 'start_timer', args: {projectId: '6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11', taskId: null}}))
  .then(done);
"""

PROBE_SCRIPT = """
const done = arguments[arguments.length - 1];
window.webkit.messageHandlers.quorvel.postMessage({cmd: 'check_screen_permission', args: {}})
  .then(done, (e) => done({rejected: String(e)}));
"""

# Wraps the page's event entry point and waits for the next tick.
TICK_SCRIPT = """
const done = arguments[arguments.length - 1];
const original = window.__quorvelEmit;
window.__quorvelEmit = (name, payload) => {
  if (name === 'quorvel://tick') { window.__quorvelEmit = original; done({name, payload}); }
  return original && original(name, payload);
};
"""

# Loads a shipped and a missing asset through the page's own origin, and
# reports what the content security policy says about a fetch (connect-src
# leaves out 'self', so the policy, when it is in force, blocks it).
SCHEME_SCRIPT = """
const done = arguments[arguments.length - 1];
const load = (src) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => resolve('loaded');
  img.onerror = () => resolve('failed');
  img.src = src;
});
const violation = new Promise((resolve) => {
  document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), {once: true});
  fetch('./assets/app.css').then(() => resolve('fetch allowed'), () => {});
  setTimeout(() => resolve('no violation reported'), 5000);
});
Promise.all([load('/quorvel.svg'), load('./assets/missing.svg'), violation]).then(done);
"""


def run_checks(driver, data_home, check):
    try:
        loaded = driver.find('[data-state-loaded="true"]')  # waits up to the implicit timeout
    except wd.Failure as e:
        loaded = e
    check("page shows a snapshot", isinstance(loaded, str) and loaded != "", repr(loaded)[:300])

    state = driver.text('[data-testid="signed-in-state"]')
    check("window shows the signed-out state", state == "Not signed in", repr(state))

    version = driver.text('[data-testid="agent-version"]')
    check("window shows agent version 1.3.0", "1.3.0" in version, repr(version))

    title = driver.call("GET", driver.s("/title"))
    check("document title", title == "Quorvel Desktop Tracker", repr(title))

    get_state, bad_type, bad_cmd, not_object, unknown = driver.run_async(BRIDGE_SCRIPT)
    ok = isinstance(get_state, dict) and isinstance(get_state.get("ok"), dict) \
        and get_state["ok"].get("signedIn") is False and get_state["ok"].get("agentVersion") == "1.3.0"
    check("get_state resolves with the snapshot envelope", ok, repr(get_state)[:300])
    # A fresh home has no autostart entry: the desktop host reads "off", not "unknown".
    autostart = get_state.get("ok", {}).get("autostart", "missing") if isinstance(get_state, dict) else None
    check("snapshot reads autostart from the desktop", autostart is False, repr(autostart))
    # The app's own X RECORD hook and screen grab on the test's X server.
    monitoring = get_state.get("ok", {}).get("inputMonitoring") if isinstance(get_state, dict) else None
    check("input hook runs on the desktop", monitoring == {"available": True, "error": None, "countsMeasured": True, "source": "X RECORD"}, repr(monitoring))
    probe = driver.run_async(PROBE_SCRIPT)
    check("screen capture probe passes on a painted desktop", probe == {"ok": None}, repr(probe))
    for name, reply in [("mistyped argument", bad_type), ("non-string cmd", bad_cmd),
                        ("message that is not an object", not_object), ("unknown command", unknown)]:
        ok = isinstance(reply, dict) and list(reply) == ["error"] and isinstance(reply["error"], str) \
            and reply["error"] != ""
        check(f"{name} resolves with a plain-string error", ok, repr(reply))

    icon, missing, policy = driver.run_async(SCHEME_SCRIPT)
    check("page origin serves a shipped asset", icon == "loaded", repr(icon))
    check("page origin answers an unknown path with an error", missing == "failed", repr(missing))
    check("content security policy is in force", policy == "connect-src", repr(policy))

    tick = driver.run_async(TICK_SCRIPT)
    ok = isinstance(tick, dict) and tick.get("name") == "quorvel://tick" \
        and isinstance(tick.get("payload"), dict) and tick["payload"].get("agentVersion") == "1.3.0"
    check("engine ticks reach the page", ok, repr(tick)[:300])

    data_dir = os.path.join(data_home, "com.pembra.quorvel")
    check("data directory with screenshots under XDG_DATA_HOME",
          os.path.isdir(os.path.join(data_dir, "screenshots"))
          and os.path.isfile(os.path.join(data_dir, "quorvel-queue.sqlite3")),
          f"{data_dir}: {os.listdir(data_dir) if os.path.isdir(data_dir) else 'missing'}")


def wait_for_line(path, text, proc, limit_s=wd.HANG_GUARD_S):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        with open(path, errors="replace") as f:
            if text in f.read():
                return True
        if proc.poll() is not None:
            return False
        time.sleep(0.1)
    return False


def xdotool_windows(env, *flags):
    found = subprocess.run(["xdotool", "search", *flags, "--name", "^Quorvel Desktop Tracker$"], env=env,
                           capture_output=True, text=True)
    return found.stdout.split()


def check_webdriver_session(app, base_env, tmp, log, check, server_url):
    env = wd.app_env(base_env, os.path.join(tmp, "driven"))
    driver_proc, driver = wd.start_webdriver(env, log)
    try:
        driver.open_app(app)
        run_checks(driver, env["XDG_DATA_HOME"], check)
        if server_url:
            started = driver.run_async(TRACK_SCRIPT, server_url)
            tracking = isinstance(started, dict) and started.get("ok", {}).get("tracking") is True
            check("signed in to the development server, the timer runs", tracking, repr(started)[:300])
            time.sleep(2)  # so the segment has seconds to keep
    finally:
        try:
            driver.close()
        except (wd.Failure, OSError) as e:
            print(f"note: deleting the session failed: {e}", flush=True)
        wd.stop(driver_proc)
    if server_url:
        check_quit_closed_the_interval(env["XDG_DATA_HOME"], check)


def check_quit_closed_the_interval(data_home, check):
    """Ending the session quits the app, whose exit path closes the open interval."""
    queue = os.path.join(data_home, "com.pembra.quorvel", "quorvel-queue.sqlite3")
    with sqlite3.connect(queue) as db:
        rows = db.execute("SELECT is_open, total_seconds FROM local_intervals").fetchall()
    check("quitting while tracking leaves one closed interval", len(rows) == 1 and rows[0][0] == 0
          and rows[0][1] >= 1, repr(rows))


def web_process_environments(app_pid):
    """The environment blocks of the app's web processes (at any depth below it)."""
    parents, names = {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                name, rest = f.read().split(" (", 1)[1].rsplit(") ", 1)
        except (OSError, IndexError):
            continue
        parents[int(pid)], names[int(pid)] = int(rest.split()[1]), name

    def below_app(pid):
        while pid in parents and pid != app_pid:
            pid = parents[pid]
        return pid == app_pid

    out = []
    for pid, name in names.items():
        if name.startswith("WebKitWebProces") and below_app(pid):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    out.append(f.read().split(b"\0"))
            except OSError:
                continue
    return out


def check_autostart_and_sigterm(app, base_env, tmp, log_path, check):
    """Started by the session: the window stays hidden; SIGTERM ends the app cleanly."""
    env = wd.app_env(base_env, os.path.join(tmp, "autostart"))
    pid_file = os.path.join(tmp, "autostart.pid")
    with open(log_path, "w") as log:
        # The shell's pid becomes the app's with exec, so the signal reaches the app itself.
        proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", 'echo $$ >"$1"; exec "$0" --autostart',
                                 app, pid_file], env=env, stdout=log, stderr=log, start_new_session=True)
    try:
        loaded = wait_for_line(log_path, "page loaded", proc)
        check("autostart: the app starts and loads its page", loaded, "no 'page loaded' line")
        if not loaded:
            return
        hidden = xdotool_windows(env, "--onlyvisible") == [] and xdotool_windows(env) != []
        check("autostart: the main window exists but is hidden", hidden,
              f"visible {xdotool_windows(env, '--onlyvisible')}, all {xdotool_windows(env)}")
        with open(pid_file) as f:
            app_pid = int(f.read().strip())
        web = web_process_environments(app_pid)
        check("the web process allocates through the system's malloc", web and all(b"Malloc=1" in e for e in web),
              f"{len(web)} web processes")
        os.kill(app_pid, signal.SIGTERM)
        try:
            status = proc.wait(timeout=wd.HANG_GUARD_S)
        except subprocess.TimeoutExpired:
            status = "still running"
        with open(log_path, errors="replace") as f:
            said_quit = "received SIGTERM" in f.read()
        check("SIGTERM ends the app through its exit path with status 0", status == 0 and said_quit,
              f"status {status}, quit logged {said_quit}")
    finally:
        wd.stop(proc)


def check_setup_failure(app, base_env, tmp, log_path, check):
    """A data directory that cannot be made ends the process with the reason."""
    home = os.path.join(tmp, "broken")
    os.makedirs(home)
    blocker = os.path.join(home, "not-a-directory")
    open(blocker, "w").close()
    env = dict(wd.app_env(base_env, home), XDG_DATA_HOME=os.path.join(blocker, "data"))
    with open(log_path, "w") as log:
        proc = subprocess.Popen(["dbus-run-session", "--", app], env=env, stdout=log, stderr=log,
                                start_new_session=True)
    try:
        status = proc.wait(timeout=wd.HANG_GUARD_S)
    except subprocess.TimeoutExpired:
        status = "still running"
    finally:
        wd.stop(proc)
    with open(log_path, errors="replace") as f:
        reported = "error while running Quorvel Desktop Tracker" in f.read()
    check("setup failure ends the process with a non-zero status and the reason",
          isinstance(status, int) and status != 0 and reported, f"status {status}, reported {reported}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the quorvel executable")
    parser.add_argument("--devserver", help="path of the development server; with it the app also tracks")
    args = parser.parse_args()
    app = os.path.abspath(args.app)

    tmp = tempfile.mkdtemp(prefix="quorvel-e2e-")
    logs = {name: os.path.join(tmp, name + ".log") for name in ("driven", "autostart", "broken", "devserver")}
    results = []

    def check(name, ok, detail=""):
        results.append((name, ok))
        print(("PASS " if ok else "FAIL ") + name + ("" if ok else f": {detail}"), flush=True)

    xvfb = None
    server = None
    try:
        with open(os.path.join(tmp, "xvfb.log"), "w") as xlog:
            xvfb, display = wd.start_xvfb(xlog)
        base_env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
        server_url = None
        if args.devserver:
            server_log = open(logs["devserver"], "w")
            server, server_url = wd.start_devserver(os.path.abspath(args.devserver),
                                                    os.path.join(tmp, "devserver"), server_log)
        with open(logs["driven"], "w") as log:
            check_webdriver_session(app, base_env, tmp, log, check, server_url)
        check_autostart_and_sigterm(app, base_env, tmp, logs["autostart"], check)
        check_setup_failure(app, base_env, tmp, logs["broken"], check)
    except wd.Failure as e:
        check("run", False, str(e))
    finally:
        wd.stop(server)
        wd.stop(xvfb)
        failed = sum(1 for _, ok in results if not ok)
        if failed:
            for name, path in logs.items():
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        print(f"--- output of the {name} run ---\n" + f.read()[-6000:], flush=True)
        shutil.rmtree(tmp, ignore_errors=True)
    passed = sum(1 for _, ok in results if ok)
    print(f"{passed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
