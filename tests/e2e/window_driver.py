"""Driving the real quorvel window: a private Xvfb, the development server,
WebKitWebDriver and a small W3C WebDriver client. Shared by the end-to-end
tests, the benchmarks that drive the window and `make demo`."""
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

HANG_GUARD_S = 30
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
WINDOW_TITLE = "Quorvel Desktop Tracker"

# The demo organisation of the development server.
DEMO_EMAIL = "demo@quorvel.test"
DEMO_PASSWORD = "demo-password"
WEBSITE_RELAUNCH = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"
DESIGN_REVIEW = "7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f21"


class Failure(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(proc):
    """Ends a process started in its own session, with all it spawned."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def start_xvfb(log):
    # -displayfd lets the server take a free display number itself and tell
    # us which, so parallel runs never race for one.
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdout=log, stderr=log, start_new_session=True)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        stop(proc)
        raise Failure("Xvfb did not report a display number")
    return proc, ":" + number


def start_devserver(devserver, data_dir, log, admin=False):
    args = [devserver, "--port", "0", "--data-dir", data_dir, "--seed", "demo"] + (["--admin"] if admin else [])
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=log, text=True, start_new_session=True)
    line = proc.stdout.readline().strip()
    if not line.startswith("listening on "):
        stop(proc)
        raise Failure(f"the development server did not start: {line!r}")
    return proc, line[len("listening on "):]


def http_json(method, url, body=None, form=None, timeout=10):
    """One request to the development server; the parsed JSON answer (None when empty)."""
    headers = {}
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    elif form is not None:
        data = urllib.parse.urlencode(form).encode()
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    req = urllib.request.Request(url, data=data, method=method, headers=headers)
    with urllib.request.urlopen(req, timeout=timeout) as resp:
        raw = resp.read()
    try:
        return json.loads(raw) if raw else None
    except ValueError:
        return raw.decode(errors="replace")


def app_env(base_env, home):
    return dict(base_env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))


def queue_path(env):
    return os.path.join(env["XDG_DATA_HOME"], "com.pembra.quorvel", "quorvel-queue.sqlite3")


class WebDriver:
    def __init__(self, port, hang_guard_s=HANG_GUARD_S):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        # How long the driver may take to answer, a script to run or a look-up
        # to wait; a request waits 10 s more, so the driver's own timeout is
        # the one reported.
        self.hang_guard_s = hang_guard_s

    def call(self, method, path, body=None, timeout=None):
        if timeout is None:
            timeout = self.hang_guard_s + 10
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            raise Failure(f"{method} {path}: HTTP {e.code} {e.read()[:500]!r}")

    def wait_ready(self, driver_proc):
        deadline = time.monotonic() + self.hang_guard_s
        while time.monotonic() < deadline:
            if driver_proc.poll() is not None:
                raise Failure("WebKitWebDriver exited early")
            try:
                self.call("GET", "/status", timeout=2)
                return
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.1)
        raise Failure("WebKitWebDriver did not answer")

    def open_app(self, app, implicit_ms=None, app_args=()):
        """Starts the app in a new session, with `app_args` after --automation.
        Element look-ups wait up to `implicit_ms` (the hang guard unless given)."""
        created = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": app, "args": ["--automation", *app_args]}}}})
        self.session = created["sessionId"]
        if implicit_ms is None:
            implicit_ms = self.hang_guard_s * 1000
        self.call("POST", self.s("/timeouts"), {"implicit": implicit_ms, "script": self.hang_guard_s * 1000})

    def close(self):
        if self.session is None:
            return
        try:
            self.call("DELETE", self.s(""), timeout=15)
        finally:
            self.session = None

    def s(self, path):
        return f"/session/{self.session}{path}"

    def find(self, css):
        found = self.call("POST", self.s("/element"), {"using": "css selector", "value": css})
        return found[ELEMENT_KEY]

    def find_all(self, css):
        found = self.call("POST", self.s("/elements"), {"using": "css selector", "value": css})
        return [f[ELEMENT_KEY] for f in found]

    def text(self, css):
        return self.call("GET", self.s(f"/element/{self.find(css)}/text"))

    def click(self, css):
        self.call("POST", self.s(f"/element/{self.find(css)}/click"), {})

    def type(self, css, text):
        self.call("POST", self.s(f"/element/{self.find(css)}/value"), {"text": text})

    def clear(self, css):
        element = self.find(css)
        self.call("POST", self.s(f"/element/{element}/clear"), {})
        # WebDriver's clear fires "change" only. A page whose fields follow
        # "input" (Preact's controlled inputs) still holds the old text and
        # puts it back at its next render, which a tick can bring between
        # this clear and the typing that follows; a user deleting the text
        # fires "input".
        self.script("arguments[0].dispatchEvent(new Event('input', {bubbles: true}));", {ELEMENT_KEY: element})

    def script(self, script, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", self.s("/execute/async"), {"script": script, "args": list(args)})

    def url(self):
        return self.call("GET", self.s("/url"))

    def navigate(self, url):
        return self.call("POST", self.s("/url"), {"url": url})

    def click_text(self, selector, text):
        """Clicks the first element matching `selector` whose text is `text`."""
        element = self.wait_for(FIND_BY_TEXT, selector, text, what=f"{selector} {text!r}")
        self.call("POST", self.s(f"/element/{element[ELEMENT_KEY]}/click"), {})

    def wait_for(self, script, *args, limit_s=HANG_GUARD_S, what="a condition"):
        """Runs `script` until it returns something truthy, which it hands back."""
        deadline = time.monotonic() + limit_s
        while True:
            value = self.script(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"waited {limit_s} s for {what}")
            time.sleep(0.2)

    def wait_text(self, css, expected, limit_s=HANG_GUARD_S):
        """Waits until the element's text contains `expected`; the text."""
        return self.wait_for(TEXT_CONTAINING, css, expected, limit_s=limit_s, what=f"{css} showing {expected!r}")


FIND_BY_TEXT = """
const [selector, text] = arguments;
return [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text && !e.disabled) || null;
"""

TEXT_CONTAINING = """
const [selector, expected] = arguments;
const e = document.querySelector(selector);
return e && e.textContent.includes(expected) ? e.textContent : null;
"""


def start_webdriver(env, log, tries=5, hang_guard_s=HANG_GUARD_S):
    """WebKitWebDriver on a free port. The port is free when picked but another
    process may take it before the driver binds it; then the driver exits and
    another port is tried."""
    for attempt in range(tries):
        port = free_port()
        proc = subprocess.Popen(["dbus-run-session", "--", "WebKitWebDriver", f"--port={port}"],
                                env=env, stdout=log, stderr=log, start_new_session=True)
        driver = WebDriver(port, hang_guard_s)
        try:
            driver.wait_ready(proc)
            return proc, driver
        except Failure as e:
            stop(proc)
            if attempt + 1 == tries:
                raise
            print(f"note: {e} on port {port}; trying another", flush=True)


def install_fake_browser(env):
    """Makes the desktop's default web browser a script that appends each
    address it is given to a file, which it returns: what the app's link
    opener hands over can then be read, and nothing else starts."""
    apps = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    opened = os.path.join(env["HOME"], "opened-links.txt")
    open(opened, "w").close()
    script = os.path.join(env["HOME"], "fake-browser.sh")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >>"{opened}"\n')
    os.chmod(script, 0o755)
    with open(os.path.join(apps, "fake-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Browser\n"
                f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                "x-scheme-handler/https=fake-browser.desktop\n")
    return opened


def opened_links(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def wait_until(predicate, limit_s=HANG_GUARD_S, what="a condition", step_s=0.2):
    deadline = time.monotonic() + limit_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {limit_s} s for {what}")
        time.sleep(step_s)
