#!/usr/bin/env python3
"""What a user does in the real quorvel window, through WebKitWebDriver under
Xvfb, against the development server: the view refuses to leave the app's own
pages and the link opener refuses anything but a web address; then signing in
with a password, accepting the policy, starting on a project and task, the
elapsed time moving, a note, a break taken and ended, the stop, and the
interval and note arriving at the server; last, quitting while tracking
leaves no open interval in the queue file. Prints "N passed, N failed" last.
"""
import argparse
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time

import window_driver as wd

PAGE_URL = "quorvel://localhost/index.html"
NOTE = "Checking the landing page copy"

LABEL = "const b = document.querySelector('[data-testid=\"main-button\"]'); return b && b.getAttribute('aria-label');"
LABEL_IS = LABEL.replace("return b && b.getAttribute('aria-label');",
                         "return b && !b.disabled && b.getAttribute('aria-label') === arguments[0];")
CLOCK = "return document.querySelector('[data-testid=\"clock\"]').textContent;"
CHIP = "const c = document.querySelector('[data-testid=\"sync-chip\"]'); return c ? c.textContent : '';"

# Leaves the page by script, waits a moment, and reports where the view is.
LEAVE_SCRIPT = """
const [target] = arguments;
const done = arguments[arguments.length - 1];
try { window.location.assign(target); } catch (e) {}
setTimeout(() => done({href: window.location.href,
                       loaded: document.querySelector('[data-state-loaded="true"]') !== null}), 1500);
"""

# Clicks a link to the address the way a page element would.
CLICK_LINK_SCRIPT = """
const [target] = arguments;
const done = arguments[arguments.length - 1];
const a = document.createElement('a');
a.href = target;
a.textContent = 'outside';
document.body.appendChild(a);
a.click();
a.remove();
setTimeout(() => done({href: window.location.href,
                       loaded: document.querySelector('[data-state-loaded="true"]') !== null}), 1500);
"""

OPEN_SCRIPT = """
const done = arguments[arguments.length - 1];
const open = (m) => window.webkit.messageHandlers.quorvelOpen.postMessage(m)
  .then((v) => v, (e) => ({rejected: String(e)}));
Promise.all(arguments[0].map(open)).then(done);
"""

SELECT_OPTION = """
const [index, value] = arguments;
const select = document.querySelectorAll('.picker select')[index];
return select && !select.disabled && [...select.options].some((o) => o.value === value)
  ? select.querySelector(`option[value="${value}"]`) : null;
"""


def clock_seconds(text):
    h, m, s = (int(x) for x in re.fullmatch(r"(\d\d):(\d\d):(\d\d)", text.strip()).groups())
    return h * 3600 + m * 60 + s


def check_refusals(driver, opened, check):
    """The view stays on its page; the opener hands only web addresses on."""
    targets = [("an outside https address", "https://example.com/"),
               ("an outside http address", "http://example.net/elsewhere"),
               ("a file: address", "file:///etc/hostname"),
               ("a data: address", "data:text/html,<h1>elsewhere</h1>")]
    for how, script in [("by a clicked link", CLICK_LINK_SCRIPT), ("by script", LEAVE_SCRIPT)]:
        for what, target in targets:
            where = driver.run_async(script, target)
            check(f"the view refuses {what} {how}", where == {"href": PAGE_URL, "loaded": True}, repr(where))
    # A clicked http(s) link goes to the browser instead; a file: or a data:
    # address never does.
    try:
        wd.wait_until(lambda: len(wd.opened_links(opened)) >= 2, limit_s=10, what="the browser")
    except wd.Failure:
        pass
    time.sleep(1)
    links = wd.opened_links(opened)
    check("clicked http(s) links went to the browser, nothing else did",
          sorted(links) == ["http://example.net/elsewhere", "https://example.com/"], repr(links))

    answers = driver.run_async(OPEN_SCRIPT, ["javascript:alert(1)", "JavaScript:void(0)", 42, None,
                                             {"url": "https://example.com/"}, ["https://example.com/"],
                                             "file:///etc/hostname", "https://example.org/docs"])
    refused = answers[:7]
    check("the opener refuses javascript:, non-strings and file: with an error",
          all(isinstance(a, dict) and list(a) == ["error"] and isinstance(a["error"], str) and a["error"]
              for a in refused), repr(refused))
    check("the opener accepts an https address", answers[7] == {"ok": None}, repr(answers[7]))
    wd.wait_until(lambda: "https://example.org/docs" in wd.opened_links(opened), limit_s=10, what="the browser")
    links = wd.opened_links(opened)
    check("only the https address reached the browser", links[2:] == ["https://example.org/docs"], repr(links))


def sign_in_with_password(driver, url):
    driver.click_text("button", "Sign in with a password instead")
    driver.type('input[type="email"]', wd.DEMO_EMAIL)
    driver.type('input[type="password"]', wd.DEMO_PASSWORD)
    driver.click("button.server-link")
    driver.clear('input[autocomplete="url"]')
    driver.type('input[autocomplete="url"]', url)
    driver.click_text('button[type="submit"]', "Sign in")


def check_tracking_flow(driver, url, check):
    sign_in_with_password(driver, url)
    driver.wait_for("return document.querySelector('#policy-title') !== null;", what="the policy screen")
    state = driver.text('[data-testid="signed-in-state"]')
    check("password sign-in shows who is signed in", "Demo Employee" in state and wd.DEMO_EMAIL in state,
          repr(state))
    check("the policy to accept opens by itself", driver.script(LABEL) == "Review what Quorvel records",
          repr(driver.script(LABEL)))

    driver.click_text("button", "I understand — accept")
    driver.wait_for("return document.querySelector('.overlay') === null;", what="the policy screen to close")
    for index, value in ((0, wd.WEBSITE_RELAUNCH), (1, wd.DESIGN_REVIEW)):
        option = driver.wait_for(SELECT_OPTION, index, value, what="the project list")
        driver.call("POST", driver.s(f"/element/{option[wd.ELEMENT_KEY]}/click"), {})
    check("accepted: the timer can start", driver.wait_for(LABEL_IS, "Start timer", what="Start timer"), "")

    driver.click('[data-testid="main-button"]')
    driver.wait_for(LABEL_IS, "Stop timer", what="the timer to run")
    # The clock goes on by itself and never back; how fast the ticks come on
    # a loaded machine is not this test's business.
    shown = [clock_seconds(driver.script(CLOCK))]
    deadline = time.monotonic() + 15
    while shown[-1] < shown[0] + 3 and time.monotonic() < deadline:
        time.sleep(0.2)
        shown.append(clock_seconds(driver.script(CLOCK)))
    check("the elapsed time moves while tracking, never back",
          shown[-1] >= shown[0] + 3 and all(b >= a for a, b in zip(shown, shown[1:])), repr(shown))

    driver.type('input[placeholder="Add a note to this session"]', NOTE + "\ue007")  # Enter leaves the field
    driver.wait_for("return document.activeElement.tagName !== 'INPUT';", what="the note field to be left")

    driver.click_text("button", "Take a break")
    driver.wait_for(LABEL_IS, "Resume", what="the break")
    caption = driver.text("#timer-caption")
    check("on a break: caption and the resume button", caption == "On break", repr(caption))
    time.sleep(1.5)
    driver.click('[data-testid="main-button"]')
    driver.wait_for(LABEL_IS, "Stop timer", what="the timer to run again")
    time.sleep(1.5)
    driver.click('[data-testid="main-button"]')
    driver.wait_for(LABEL_IS, "Start timer", what="the timer to stop")

    # Upload now instead of at the next round of the loop.
    if "queued" in driver.script(CHIP):
        driver.click('[data-testid="sync-chip"]')
    try:
        driver.wait_for(CHIP.replace("return c ? c.textContent : '';",
                                     "return c && c.textContent === 'All Synced';"), limit_s=60, what="the upload")
    except wd.Failure as e:
        check("the sync chip shows everything uploaded", False, str(e))
    intervals = [i["body"] for i in wd.http_json("GET", f"{url}/__admin/intervals")["intervals"]]
    ok = len(intervals) >= 2 and all(i["projectId"] == wd.WEBSITE_RELAUNCH and i["taskId"] == wd.DESIGN_REVIEW
                                     and i["totalSeconds"] >= 1 for i in intervals)
    check("the server received the intervals before and after the break, on the project and task", ok,
          repr(intervals)[:600])
    notes = [n["body"] for n in wd.http_json("GET", f"{url}/__admin/notes")["notes"]]
    check("the server received the note", [n["body"] for n in notes] == [NOTE], repr(notes)[:400])


def start_before_quitting(driver):
    driver.click('[data-testid="main-button"]')
    driver.wait_for(LABEL_IS, "Stop timer", what="the timer to run")
    time.sleep(2)  # so the segment has seconds to keep


def check_no_open_row(env, check):
    with sqlite3.connect(wd.queue_path(env)) as db:
        rows = db.execute("SELECT is_open, total_seconds FROM local_intervals ORDER BY started_at").fetchall()
    check("quitting while tracking leaves no open interval, the last one closed with its seconds",
          rows and all(r[0] == 0 for r in rows) and rows[-1][1] >= 1, repr(rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--devserver", required=True)
    args = parser.parse_args()

    tmp = tempfile.mkdtemp(prefix="quorvel-flows-")
    logs = {name: open(os.path.join(tmp, name + ".log"), "w") for name in ("xvfb", "server", "driver")}
    results = []

    def check(name, ok, detail=""):
        results.append((name, bool(ok)))
        print(("PASS " if ok else "FAIL ") + name + ("" if ok else f": {detail}"), flush=True)

    xvfb = server = driver_proc = None
    try:
        xvfb, display = wd.start_xvfb(logs["xvfb"])
        server, url = wd.start_devserver(os.path.abspath(args.devserver), os.path.join(tmp, "server"),
                                         logs["server"], admin=True)
        wd.http_json("POST", f"{url}/__admin/scenario", {"policy": {"screenshotsPerSlot": 0},
                                                        "policyVersion": "2", "requireAcknowledgement": True})
        env = wd.app_env(dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1"), os.path.join(tmp, "home"))
        opened = wd.install_fake_browser(env)
        driver_proc, driver = wd.start_webdriver(env, logs["driver"])
        try:
            driver.open_app(os.path.abspath(args.app), implicit_ms=5000)
            driver.wait_for('return document.querySelector(\'[data-state-loaded="true"]\') !== null;',
                            what="the first snapshot")
            check_refusals(driver, opened, check)
            check_tracking_flow(driver, url, check)
            start_before_quitting(driver)
        finally:
            try:
                driver.close()  # the driver closing the view quits the app
            except (wd.Failure, OSError) as e:
                print(f"note: closing the session failed: {e}", flush=True)
            wd.stop(driver_proc)
        check_no_open_row(env, check)
    except (wd.Failure, OSError) as e:
        check("run", False, str(e))
    finally:
        wd.stop(driver_proc)
        wd.stop(server)
        wd.stop(xvfb)
        for log in logs.values():
            log.close()
        failed = sum(1 for _, ok in results if not ok)
        if failed:
            for name in ("driver", "server"):
                with open(os.path.join(tmp, name + ".log"), errors="replace") as f:
                    print(f"--- {name} log ---\n" + f.read()[-6000:], flush=True)
        shutil.rmtree(tmp, ignore_errors=True)
    passed = sum(1 for _, ok in results if ok)
    print(f"{passed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
