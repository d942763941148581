#!/usr/bin/env python3
"""WebKit allocates through the system's malloc in the app's own process, and
only the web process inherits the switch.

The switch has to be in the environment before WebKit's libraries run their
initialisers, so two things are checked: a probe linked as the app is reports
which allocator WebKit took and what the programs the agent starts would
inherit, with the switch unset and with the user's own values; and the real
app's dynamic loader initialises the library that sets the switch before
WebKit's. Prints "N passed, N failed" last.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SWITCH_LIBRARY = "libquorvel-allocator-switch.so"


def probe(path, malloc):
    env = {k: v for k, v in os.environ.items() if k != "Malloc"}
    env["QUORVEL_TEST_KEPT"] = "yes"
    if malloc is not None:
        env["Malloc"] = malloc
    out = subprocess.run([path], env=env, capture_output=True, text=True, timeout=60, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def init_order(app):
    """The libraries whose initialisers the loader ran for the app, in order."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "Malloc")}
    with tempfile.TemporaryDirectory(prefix="quorvel-init-order-") as home:
        env.update(HOME=home, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home, LD_DEBUG="files")
        # Without a display the app ends at once; the loader has spoken by then.
        err = subprocess.run([app], env=env, capture_output=True, text=True, timeout=60).stderr
    return [os.path.basename(m) for m in re.findall(r"calling init: (\S+)", err)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--app", required=True)
    args = parser.parse_args()
    passed = failed = 0

    def check(name, ok, detail=""):
        nonlocal passed, failed
        passed, failed = passed + bool(ok), failed + (not ok)
        print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + str(detail)}", flush=True)

    cases = [
        # switch as the user left it, then what the probe must report
        (None, {"allocator": "system", "ours": "1", "others": "(none)", "launch": "(none)"}),
        # WebKit takes any value as the switch; the user's own passes on as it is.
        ("0", {"allocator": "system", "ours": "0", "others": "0", "launch": "0"}),
        ("1", {"allocator": "system", "ours": "0", "others": "1", "launch": "1"}),
    ]
    for malloc, expected in cases:
        seen = probe(args.probe, malloc)
        wanted = dict(expected, kept="yes,yes")
        check(f"switch {'unset' if malloc is None else 'set to ' + malloc} by the user",
              {k: seen.get(k) for k in wanted} == wanted, seen)

    order = init_order(args.app)
    def index(prefix):
        return next((i for i, name in enumerate(order) if name.startswith(prefix)), None)
    switch, webkit, jsc = index(SWITCH_LIBRARY), index("libwebkit2gtk-"), index("libjavascriptcoregtk-")
    check("the app's loader sets the switch before WebKit's initialisers run",
          None not in (switch, webkit, jsc) and switch < webkit and switch < jsc, order)

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
