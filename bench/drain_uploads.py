#!/usr/bin/env python3
"""The upload loop draining a full queue to a development server on loopback,
against curl sending the same requests one after another.

The agent is quorvel-sim (the real engine, store, upload loop and HTTP client
on virtual time): signed in, its queue is filled with 1,000 closed intervals
of 3 screenshots of 100 KB each, then one advance of 6 s runs the pass the
sign-in asked for, which drains the whole queue. Its resident memory is read
from /proc while it waits idle and every few milliseconds during the drain.

curl then sends the same requests to a fresh server: per screenshot the
upload-address request and the PUT of the same bytes to the address it got,
per interval the body the agent sent (with the employee's id put in). Like
the agent, curl is told not to wait for "100 Continue".

usage: drain_uploads.py BUILD_DIR [INTERVALS]
"""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import uuid

PROJECT = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"
EMAIL, PASSWORD = "demo@quorvel.test", "demo-password"
SHOTS = 3
SHOT_BYTES = 100 * 1024
INTERVAL_S = 300


def start_server(build, data):
    server = subprocess.Popen([os.path.join(build, "bin", "quorvel-devserver"), "--port", "0", "--data-dir", data,
                               "--seed", "demo", "--admin"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return server, server.stdout.readline().strip().removeprefix("listening on ")


def stop(process):
    process.terminate()
    process.wait()


def memory_kb(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                name, value = line.split(":")
                figures[name] = int(value.split()[0])
    return figures


class Sim:
    """quorvel-sim on a pipe: one request line in, lines out until its reply."""

    def __init__(self, build, data, wall_ms):
        self.process = subprocess.Popen([os.path.join(build, "bin", "quorvel-sim"), "--data-dir", data,
                                         "--wall-ms", str(wall_ms), "--events", "none"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.next_id = 1

    def ask(self, request):
        request = dict(request, id=self.next_id)
        self.next_id += 1
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        while True:
            line = self.process.stdout.readline()
            if not line:
                sys.exit(f"quorvel-sim ended before answering {request}")
            reply = json.loads(line)
            if reply.get("id") == request["id"]:
                return reply

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def fill_queue(data, images, user, now_ms, count):
    """Closed intervals with screenshot files, written as the timer and the capture write them."""
    intervals = []
    os.makedirs(images)
    db = sqlite3.connect(os.path.join(data, "quorvel-queue.sqlite3"), timeout=30)
    with db:
        for i in range(count):
            interval = str(uuid.uuid4())
            ended = now_ms - (count - i) * INTERVAL_S * 1000
            started = ended - INTERVAL_S * 1000
            db.execute(
                "INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, started_at, "
                "ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, keystrokes_count, "
                "mouse_clicks_count, is_open, apps_json, policy_version, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 80, 412, 37, 0, ?, '1', ?)",
                (interval, user["id"], user["organizationId"], PROJECT, started, ended, INTERVAL_S,
                 INTERVAL_S * 4 // 5, INTERVAL_S // 5,
                 '[{"appName":"Editor","seconds":240,"sessions":2},{"appName":"Terminal","seconds":60,"sessions":1}]',
                 ended // 1000))
            shots = []
            folder = os.path.join(data, "screenshots", interval)
            os.makedirs(folder)
            for s in range(SHOTS):
                shot = str(uuid.uuid4())
                path = os.path.join(folder, shot + ".webp")
                # A second link keeps the bytes for curl: the agent deletes its files once sent.
                image = os.path.join(images, shot + ".webp")
                with open(image, "wb") as f:
                    f.write(os.urandom(SHOT_BYTES))
                os.link(image, path)
                captured = started + (s + 1) * 60_000
                db.execute(
                    "INSERT INTO local_screenshots (screenshot_id, interval_id, captured_at, monitor_index, "
                    "file_path, width, height, file_size_bytes) VALUES (?, ?, ?, 0, ?, 1920, 1080, ?)",
                    (shot, interval, captured, path, SHOT_BYTES))
                shots.append({"id": shot, "image": image, "capturedAt": captured})
            intervals.append({"id": interval, "shots": shots})
    db.close()
    return intervals


def admin(url, path):
    out = subprocess.run(["curl", "-sf", url + path], capture_output=True, check=True)
    return json.loads(out.stdout)


def agent_drain(build, tmp, count):
    """The agent's drain: seconds, memory figures, the interval bodies it sent and the queue."""
    server, url = start_server(build, os.path.join(tmp, "server-agent"))
    data = os.path.join(tmp, "agent")
    now_ms = int(time.time() * 1000)
    sim = Sim(build, data, now_ms)
    try:
        login = sim.ask({"cmd": "login", "args": {"apiBase": url, "email": EMAIL, "password": PASSWORD}})
        if "ok" not in login:
            sys.exit(f"sign-in failed: {login}")
        user = login["ok"]["user"]
        intervals = fill_queue(data, os.path.join(tmp, "images"), user, now_ms, count)
        time.sleep(2)
        idle = memory_kb(sim.process.pid)

        samples = []
        done = threading.Event()

        def sample():
            while not done.is_set():
                samples.append(memory_kb(sim.process.pid)["VmRSS"])
                time.sleep(0.005)

        sampler = threading.Thread(target=sample)
        sampler.start()
        started = time.perf_counter()
        # The sign-in nudged the loop: its pass comes 6 s later and drains the queue.
        sim.ask({"sim": "advance", "seconds": 6})
        seconds = time.perf_counter() - started
        done.set()
        sampler.join()
        after = memory_kb(sim.process.pid)
        stored = admin(url, "/__admin/intervals")["intervals"]
        objects = admin(url, "/__admin/objects")["objects"]
    finally:
        sim.close()
        stop(server)
    with sqlite3.connect(os.path.join(data, "quorvel-queue.sqlite3")) as db:
        unsent = db.execute("SELECT COUNT(*) FROM local_intervals WHERE synced = 0").fetchone()[0]
    if unsent or len(stored) != count or len(objects) != count * SHOTS:
        sys.exit(f"the agent did not drain the queue: {unsent} unsent, {len(stored)} intervals and "
                 f"{len(objects)} objects on the server")
    return {"seconds": seconds, "idle": idle, "peak_sampled": max(samples), "after": after,
            "samples": len(samples), "bodies": {e["id"]: e["body"] for e in stored}, "intervals": intervals,
            "employee": user["id"]}


def config_entry(url, headers, body_file, output, method=None):
    """One transfer of a curl config file; every one after the first starts with "next"."""
    lines = [f'url = "{url}"', 'fail-with-body', 'header = "Expect:"', f'data-binary = "@{body_file}"',
             f'output = "{output}"', 'write-out = "%{http_code}\\n"']
    lines += [f'header = "{h}"' for h in headers]
    if method:
        lines.append(f'request = "{method}"')
    return "\n".join(lines) + "\n"


def run_curl(config, expected):
    done = subprocess.run(["curl", "-s", "-K", config], capture_output=True, text=True)
    codes = done.stdout.split()
    if done.returncode != 0 or len(codes) != expected or any(not c.startswith("2") for c in codes):
        sys.exit(f"curl failed ({done.returncode}): {sorted(set(codes))}")


def curl_drain(build, tmp, agent):
    """The same requests from curl, one after another, to a fresh server: seconds and requests.

    curl at its fastest: one process for all upload-address requests, then one
    for all PUTs and interval bodies in the agent's order, each keeping its
    connection (the agent opens one per request)."""
    server, url = start_server(build, os.path.join(tmp, "server-curl"))
    work = os.path.join(tmp, "curl")
    os.makedirs(work)
    try:
        login = subprocess.run(["curl", "-sf", "-H", "Content-Type: application/json", "--data-binary",
                                json.dumps({"email": EMAIL, "password": PASSWORD}), url + "/api/v1/auth/login"],
                               capture_output=True, check=True)
        session = json.loads(login.stdout)
        employee = session["user"]["id"]
        api = ["Authorization: Bearer " + session["token"], "Content-Type: application/json"]
        # Bodies and the first config are written out before the clock starts.
        presigns, answers, bodies = [], [], []
        with open(os.path.join(work, "presign.conf"), "w") as conf:
            for n, interval in enumerate(agent["intervals"]):
                text = json.dumps(agent["bodies"][interval["id"]], separators=(",", ":"))
                bodies.append(os.path.join(work, f"interval-{n}.json"))
                with open(bodies[-1], "w") as f:
                    f.write(text.replace(agent["employee"], employee))
                for s, shot in enumerate(interval["shots"]):
                    captured = shot["capturedAt"]
                    presign = {"intervalId": interval["id"], "screenshotId": shot["id"],
                               "capturedAt": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(captured // 1000))
                               + f".{captured % 1000:03d}Z",
                               "monitorIndex": 0, "contentType": "image/webp", "fileSizeBytes": SHOT_BYTES}
                    presigns.append(os.path.join(work, f"presign-{n}-{s}.json"))
                    answers.append(os.path.join(work, f"answer-{n}-{s}.json"))
                    with open(presigns[-1], "w") as f:
                        json.dump(presign, f, separators=(",", ":"))
                    conf.write(("next\n" if len(presigns) > 1 else "")
                               + config_entry(url + "/api/v1/telemetry/presigned-url", api, presigns[-1], answers[-1]))

        started = time.perf_counter()
        run_curl(os.path.join(work, "presign.conf"), len(presigns))
        upload_conf = os.path.join(work, "upload.conf")
        with open(upload_conf, "w") as conf:
            n = 0
            for interval, body in zip(agent["intervals"], bodies):
                for shot in interval["shots"]:
                    with open(answers[n]) as f:
                        grant = json.load(f)
                    conf.write(("next\n" if n else "") + config_entry(grant["uploadUrl"], ["Content-Type: image/webp",
                                                                 "x-amz-meta-screenshot-id: " + shot["id"]],
                                            shot["image"], "/dev/null", "PUT"))
                    n += 1
                conf.write("next\n" + config_entry(url + "/api/v1/telemetry/intervals", api, body, "/dev/null"))
        run_curl(upload_conf, len(presigns) + len(bodies))
        seconds = time.perf_counter() - started
        stored = admin(url, "/__admin/intervals")["intervals"]
    finally:
        stop(server)
    if len(stored) != len(agent["intervals"]):
        sys.exit(f"curl's server stored {len(stored)} intervals")
    return seconds, 2 * len(presigns) + len(bodies)


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    tmp = tempfile.mkdtemp(prefix="quorvel-drain-")
    try:
        agent = agent_drain(build, tmp, count)
        requests = count * (2 * SHOTS + 1)
        megabytes = count * SHOTS * SHOT_BYTES / 1e6
        print(f"queue: {count} intervals, {count * SHOTS} screenshots of {SHOT_BYTES // 1024} KB, "
              f"{requests} requests, {megabytes:.0f} MB of images")
        rate = count / agent["seconds"]
        print(f"agent: {agent['seconds']:.2f} s, {rate:.1f} intervals/s, {megabytes / agent['seconds']:.1f} MB/s")
        seconds, sent = curl_drain(build, tmp, agent)
        assert sent == requests
        print(f"curl: {seconds:.2f} s, {count / seconds:.1f} intervals/s, {megabytes / seconds:.1f} MB/s; "
              f"agent/curl = {rate / (count / seconds):.2f}")
        idle, after = agent["idle"], agent["after"]
        print(f"agent memory: idle VmRSS {idle['VmRSS'] / 1024:.1f} MB (VmHWM {idle['VmHWM'] / 1024:.1f} MB); "
              f"during the drain VmRSS up to {agent['peak_sampled'] / 1024:.1f} MB over {agent['samples']} samples, "
              f"VmHWM {after['VmHWM'] / 1024:.1f} MB, i.e. {(after['VmHWM'] - idle['VmRSS']) / 1024:.1f} MB above idle")
    finally:
        subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
