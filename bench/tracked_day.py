#!/usr/bin/env python3
"""A tracked 8-hour day through quorvel-sim, on virtual time.

Signs in to a development server, starts the timer, then for 28,800 seconds
sends a key press and advances one second (a save every 30 s, 48 slot
roll-overs), and stops. Prints the simulator's CPU time (user + system) and
checks what the queue holds afterwards.

usage: tracked_day.py BUILD_DIR [RUNS]
"""
import os
import resource
import sqlite3
import subprocess
import sys
import tempfile

DAY_S = 8 * 3600
PROJECT = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"
SLOT_START_MS = 1_800_000_000_000  # a slot boundary, so the day is 48 whole slots


def requests(server_url):
    yield f'{{"id":1,"cmd":"login","args":{{"apiBase":"{server_url}","email":"demo@quorvel.test","password":"demo-password"}}}}'
    yield f'{{"id":2,"cmd":"start_timer","args":{{"projectId":"{PROJECT}","taskId":null}}}}'
    for _ in range(DAY_S):
        yield '{"sim":"input","kind":"key"}'
        yield '{"sim":"advance","seconds":1}'
    yield '{"id":3,"cmd":"stop_timer","args":{}}'


def one_day(build, server_url, tmp, run):
    data = os.path.join(tmp, f"agent-{run}")
    script = os.path.join(tmp, "day.jsonl")
    if not os.path.exists(script):
        with open(script, "w") as f:
            f.write("\n".join(requests(server_url)) + "\n")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(script) as stdin:
        done = subprocess.run([os.path.join(build, "bin", "quorvel-sim"), "--data-dir", data,
                               "--wall-ms", str(SLOT_START_MS), "--events", "none"],
                              stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    lines = done.stdout.splitlines()
    started = any(l.startswith('{"id":2,"ok"') and '"tracking":true' in l for l in lines)
    if done.returncode != 0 or not started or '"tracking":false' not in lines[-1]:
        sys.exit(f"the simulated day failed: status {done.returncode}, started {started}, "
                 f"last reply {lines[-1][:200] if lines else None}")
    with sqlite3.connect(os.path.join(data, "quorvel-queue.sqlite3")) as db:
        rows, seconds, open_rows = db.execute(
            "SELECT COUNT(*), SUM(total_seconds), SUM(is_open) FROM local_intervals").fetchone()
    return cpu, rows, seconds, open_rows


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    tmp = tempfile.mkdtemp(prefix="quorvel-day-")
    cpus = []
    try:
        for run in range(runs):
            # A server of its own per day: it remembers which device tracked last.
            server = subprocess.Popen([os.path.join(build, "bin", "quorvel-devserver"), "--port", "0", "--data-dir",
                                       os.path.join(tmp, f"server-{run}"), "--seed", "demo"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                url = server.stdout.readline().strip().removeprefix("listening on ")
                script = os.path.join(tmp, "day.jsonl")
                if os.path.exists(script):
                    os.remove(script)
                cpu, rows, seconds, open_rows = one_day(build, url, tmp, run)
            finally:
                server.terminate()
                server.wait()
            print(f"run {run + 1}: {cpu:.2f} s CPU; {rows} intervals, {seconds} s tracked, {open_rows} open")
            cpus.append(cpu)
        cpus.sort()
        print(f"median CPU time of the simulated day: {cpus[len(cpus) // 2]:.2f} s")
    finally:
        subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
