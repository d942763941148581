#!/usr/bin/env python3
"""The agent's whole story in the real window, on a private Xvfb, driven as a
user would through WebKitWebDriver, with a picture of the window at each
step in the output folder: browser sign-in approved on the development
server, the policy accepted, a project picked, the timer started, typing and a
screenshot, a note, an idle question answered, the timer stopped, and what the
server received."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

# What the demo organisation records: an idle question after a minute
# without input (instead of five) and three screenshots in every slot, so the
# story fits in a few minutes; it must be accepted before the first start.
DEMO_POLICY = {"idleTimeoutSeconds": 60, "screenshotsPerSlot": 3, "screenshotsPerSlotMin": 3,
               "screenshotBlur": False, "appTracking": "APPS_AND_SITES"}
IDLE_S = DEMO_POLICY["idleTimeoutSeconds"]
NOTE = "Reviewing the new landing page"

SNAPSHOT = "return document.querySelector('[data-state-loaded=\"true\"]') !== null;"
LABEL_IS = "const b = document.querySelector('[data-testid=\"main-button\"]'); return b && b.getAttribute('aria-label') === arguments[0];"
HAS_SCREENSHOT = "return document.querySelector('.screenshot img.thumb') !== null;"
IDLE_DIALOG = "return document.querySelector('#idle-title') !== null;"
NO_OVERLAY = "return document.querySelector('.overlay') === null;"
CHIP = "const c = document.querySelector('[data-testid=\"sync-chip\"]'); return c ? c.textContent : '';"
SYNCED = "const c = document.querySelector('[data-testid=\"sync-chip\"]'); return c && c.textContent === 'All Synced';"
CLOCK = "return document.querySelector('[data-testid=\"clock\"]').textContent;"
# Resolves once the page has drawn the frame after the current one.
NEXT_FRAME = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
"""
SELECT_OPTION = """
const [index, value] = arguments;
const select = document.querySelectorAll('.picker select')[index];
return select && !select.disabled && [...select.options].some((o) => o.value === value)
  ? select.querySelector(`option[value="${value}"]`) : null;
"""


class Story:
    def __init__(self, out_dir, env, driver):
        self.out_dir = out_dir
        self.env = env
        self.step = 0
        self.window = None
        self.driver = driver

    def x(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=False)

    def window_id(self):
        if self.window is None:
            found = wd.wait_until(lambda: self.x("search", "--onlyvisible", "--name", f"^{wd.WINDOW_TITLE}$")
                                  .stdout.split(), what="the window")
            self.window = found[0]
        return self.window

    def picture(self, name, what):
        """Writes the next numbered picture of the window, grabbed from the X
        server once the page has drawn two more frames and the shell has had
        a moment to put them on the window. (WebDriver's own screenshot never
        answers while the view draws without the compositor.)"""
        self.step += 1
        path = os.path.join(self.out_dir, f"{self.step:02d}-{name}.png")
        self.driver.run_async(NEXT_FRAME)
        time.sleep(0.5)
        subprocess.run(["import", "-window", self.window_id(), path], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        print(f"  {os.path.basename(path)}: {what}", flush=True)

    def focus_window(self):
        window = self.window_id()
        geometry = self.x("getwindowgeometry", "--shell", window).stdout
        size = dict(line.split("=", 1) for line in geometry.split())
        self.x("mousemove", "--window", window, str(int(size["WIDTH"]) // 2), str(int(size["HEIGHT"]) // 2))
        self.x("windowfocus", "--sync", window)

    def wiggle(self):
        """Real pointer movement on the X server, which the input monitor sees."""
        self.x("mousemove_relative", "--", "7", "3")
        self.x("mousemove_relative", "--", "-7", "-3")


def fmt_interval(i):
    return (f"{i['startedAt']} to {i['endedAt']}: {i['totalSeconds']} s, {i['activeSeconds']} s active, "
            f"{i['keptIdleSeconds']} s idle kept, {i['keystrokesCount']} keys, {i['mouseClicksCount']} clicks, "
            f"{len(i['screenshots'])} screenshot(s)")


def run(args, tmp):
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        if old.endswith(".png"):
            os.remove(os.path.join(out_dir, old))
    logs = {name: open(os.path.join(tmp, name + ".log"), "w") for name in ("xvfb", "server", "driver")}
    xvfb = server = driver_proc = None
    driver = None
    try:
        xvfb, display = wd.start_xvfb(logs["xvfb"])
        print(f"Xvfb on {display}", flush=True)
        server, url = wd.start_devserver(args.devserver, os.path.join(tmp, "server"), logs["server"], admin=True)
        print(f"development server on {url} with its demo organisation \"Pembra Demo GmbH\"", flush=True)
        wd.http_json("POST", f"{url}/__admin/scenario", {
            "policy": DEMO_POLICY, "policyVersion": "2", "requireAcknowledgement": True, "deviceCodeInterval": 1})

        env = wd.app_env(dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1"), os.path.join(tmp, "home"))
        opened = wd.install_fake_browser(env)
        # A desktop colour behind the window, for the screenshots.
        subprocess.run(["xsetroot", "-solid", "#336699"], env=env, check=False)
        driver_proc, driver = wd.start_webdriver(env, logs["driver"])
        story = Story(out_dir, env, driver)
        try:
            driver.open_app(args.app, implicit_ms=0)
        except (wd.Failure, OSError) as e:
            raise wd.Failure(f"WebKitWebDriver could not drive the app ({e}); it must be built with "
                             "QUORVEL_AUTOMATION=ON, as the default preset does ('make build')")
        # Tall enough for the whole tracking screen, last screenshot included.
        driver.call("POST", driver.s("/window/rect"), {"width": 440, "height": 1000})
        driver.wait_for(SNAPSHOT, what="the first snapshot")

        print("1. signed out: the server URL set to the development server's", flush=True)
        driver.click("button.server-link")
        driver.clear("input[autocomplete=url]")
        driver.type("input[autocomplete=url]", url)
        story.picture("signed-out", "the sign-in screen, browser sign-in first, the server URL opened")

        print("2. browser sign-in: the app asks the server for a code and opens the browser", flush=True)
        driver.click_text("button", "Sign in with your browser")
        code = driver.wait_for("const c = document.querySelector('[data-testid=\"user-code\"]'); "
                               "return c && c.textContent;", what="the code to confirm")
        link = wd.wait_until(lambda: wd.opened_links(opened), what="the browser to be opened")[-1]
        print(f"   code {code}; the browser was given {link}", flush=True)
        story.picture("confirm-code", "the code to confirm in the browser, waiting")

        print("3. in the browser: the approval page, approved with the demo account", flush=True)
        wd.http_json("GET", link)
        answer = wd.http_json("POST", f"{url}/device", form={
            "user_code": code, "email": wd.DEMO_EMAIL, "password": wd.DEMO_PASSWORD, "decision": "approve"})
        if "approved" not in str(answer).lower() and "signed in" not in str(answer).lower():
            print(f"   the approval page answered: {str(answer)[:200]}", flush=True)
        driver.wait_for("return document.querySelector('#policy-title') !== null;", what="the policy screen")
        driver.wait_text(".policy-list", "every monitor")
        story.picture("policy", "signed in; \"What Quorvel records\" to accept before the first start")

        print("4. policy accepted; project and task picked", flush=True)
        driver.click_text("button", "I understand — accept")
        driver.wait_for(NO_OVERLAY, what="the policy screen to close")
        for index, value in ((0, wd.WEBSITE_RELAUNCH), (1, wd.DESIGN_REVIEW)):
            option = driver.wait_for(SELECT_OPTION, index, value, what="the project list")
            driver.call("POST", driver.s(f"/element/{option[wd.ELEMENT_KEY]}/click"), {})
        story.picture("project", "the tracking screen, \"Website relaunch\" and \"Design review\" picked")

        print("5. the timer started", flush=True)
        driver.click('[data-testid="main-button"]')
        driver.wait_for(LABEL_IS, "Stop timer", what="the timer to run")
        story.focus_window()
        time.sleep(3)
        story.picture("timer-running", f"the timer running: {driver.script(CLOCK)}")

        print("6. input, and a screenshot at the agent's next random moment (up to a few minutes)", flush=True)
        started = time.monotonic()
        while not driver.script(HAS_SCREENSHOT):
            story.wiggle()
            if time.monotonic() - started > args.screenshot_wait:
                raise wd.Failure(f"no screenshot within {args.screenshot_wait} s")
            time.sleep(2)
        print(f"   screenshot taken after {time.monotonic() - started:.0f} s", flush=True)
        story.picture("screenshot", "the last screenshot, activity from the pointer")

        print("7. a note, typed on the keyboard", flush=True)
        driver.click('input[placeholder="Add a note to this session"]')
        story.focus_window()
        story.x("type", "--delay", "40", NOTE)
        story.x("key", "Return")
        driver.wait_for("return document.activeElement.tagName !== 'INPUT';", what="the note field to be left")
        story.picture("note", f"the note \"{NOTE}\" on the session, keys counted")

        print(f"8. no input for {IDLE_S} s: the idle question", flush=True)
        driver.wait_for(IDLE_DIALOG, limit_s=IDLE_S + 30, what="the idle question")
        story.picture("idle-question", "\"You've been idle\", keep or discard")

        print("9. idle time kept", flush=True)
        driver.click_text("button", "Keep idle time")
        driver.wait_for(NO_OVERLAY, what="the idle dialog to close")
        story.wiggle()
        story.picture("idle-kept", f"the idle time kept, the timer still running: {driver.script(CLOCK)}")

        print("10. the timer stopped", flush=True)
        driver.click('[data-testid="main-button"]')
        driver.wait_for(LABEL_IS, "Start timer", what="the timer to stop")
        story.picture("stopped", "the timer stopped, today's total")

        print("11. uploaded: the sync chip asks for an upload now", flush=True)
        chip = driver.script(CHIP)
        if "queued" in chip:
            driver.click('[data-testid="sync-chip"]')
        driver.wait_for(SYNCED, limit_s=90, what="everything to be uploaded")
        story.picture("synced", "everything uploaded: \"All Synced\"")
    finally:
        if driver is not None:
            try:
                driver.close()
            except (wd.Failure, OSError) as e:
                print(f"note: closing the window failed: {e}", flush=True)
        wd.stop(driver_proc)
        if server is not None and server.poll() is None:
            try:
                report(url)
            except OSError as e:
                print(f"note: reading the server's journal failed: {e}", flush=True)
        wd.stop(server)
        wd.stop(xvfb)
        for log in logs.values():
            log.close()


def report(url):
    """What the server received, from its journal and its stored records."""
    journal = wd.http_json("GET", f"{url}/__admin/requests")["requests"]

    def count(method, prefix):
        return sum(1 for r in journal if r["method"] == method and r["path"].startswith(prefix))

    print("what the server received (its journal):", flush=True)
    print(f"  {count('POST', '/api/v1/telemetry/intervals')} interval upload(s), "
          f"{count('PUT', '/storage/')} screenshot upload(s), {count('PUT', '/api/v1/notes/')} note upload(s), "
          f"{count('POST', '/api/v1/telemetry/heartbeat')} heartbeat(s)", flush=True)
    for interval in wd.http_json("GET", f"{url}/__admin/intervals")["intervals"]:
        print("  interval " + fmt_interval(interval["body"]), flush=True)
    for note in wd.http_json("GET", f"{url}/__admin/notes")["notes"]:
        n = note["body"]
        print(f"  note \"{n['body']}\" for {n['startedAt']} to {n['endedAt']}", flush=True)
    for obj in wd.http_json("GET", f"{url}/__admin/objects")["objects"]:
        print(f"  screenshot {obj['key'].rsplit('/', 1)[-1]}: {obj['sizeBytes']} bytes of WebP", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--devserver", required=True)
    parser.add_argument("--out", required=True, help="folder for the pictures")
    parser.add_argument("--screenshot-wait", type=int, default=660,
                        help="seconds to wait for the first screenshot (at most one slot and a little)")
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="quorvel-demo-")
    try:
        run(args, tmp)
    except (wd.Failure, OSError, subprocess.CalledProcessError) as e:
        print(f"demo: {e}", file=sys.stderr, flush=True)
        for name in ("driver", "server"):
            path = os.path.join(tmp, name + ".log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print(f"--- {name} log ---\n" + f.read()[-4000:], file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"done; the pictures are in {os.path.relpath(os.path.abspath(args.out))}/", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
