"""A real headless sway for benchmarks, run as an unprivileged user (sway
refuses root), with XWayland enabled as on a desktop. The app itself may stay
root: it is given the absolute socket path."""
import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

USER = "quorvel-bench"
READY_LIMIT_S = 30
STOP_LIMIT_S = 5


class Failure(Exception):
    pass


def session_user():
    try:
        pw = pwd.getpwnam(USER)
    except KeyError:
        # Another run may create it at the same moment: useradd then fails, the look-up does not.
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], capture_output=True)
        try:
            pw = pwd.getpwnam(USER)
        except KeyError:
            raise Failure(f"cannot create the compositor's user {USER}")
    return pw.pw_uid, pw.pw_gid


class Sway:
    def __init__(self, width=1920, height=1080, background="#336699"):
        for program in ("sway", "swaymsg", "setpriv", "Xwayland", "xhost"):
            if not shutil.which(program):
                raise Failure(f"{program} is not installed (not found in PATH)")
        uid, gid = session_user()
        self.uid = uid
        self.dir = tempfile.mkdtemp(prefix="quorvel-sway-")
        self.pid = -1
        self.proc = None
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        # A painted desktop: the start's capture check refuses an all-black screen.
        self._write("sway.conf", f"xwayland enable\noutput * mode {width}x{height} bg {background} solid_color\n")
        # Run inside the session once it answers: lets root onto XWayland and
        # leaves the session's environment behind, as a desktop would export it.
        self._write("ready.sh", "xhost +si:localuser:root >/dev/null 2>&1 || exit 1\n"
                                f"env >{self.dir}/session.env.tmp && mv {self.dir}/session.env.tmp {self.dir}/session.env\n")
        # runuser keeps SIGTERM to itself; the pid file names sway itself.
        self._write("launch.sh", f"exec >{self.dir}/compositor.log 2>&1\necho $$ >{self.dir}/compositor.pid\n"
                                 f"exec sway -c {self.dir}/sway.conf\n")
        subprocess.run(["chown", "-R", f"{uid}:{gid}", self.dir], check=True)
        os.chmod(self.dir, 0o700)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "USER": USER, "LOGNAME": USER,
               "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.dir, "XDG_SESSION_TYPE": "wayland",
               "XDG_CURRENT_DESKTOP": "sway", "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        argv = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--", "env", "-i",
                *[f"{k}={v}" for k, v in env.items()], "sh", os.path.join(self.dir, "launch.sh")]
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            self.env = self._wait_ready()
        except BaseException:
            self.stop()
            raise

    def _write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    def _wait_ready(self):
        deadline = time.monotonic() + READY_LIMIT_S
        asked = False
        env_file = os.path.join(self.dir, "session.env")
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Failure(f"sway exited during start-up:\n{self.log()[-2000:]}")
            if self.pid <= 0:
                try:
                    with open(os.path.join(self.dir, "compositor.pid")) as f:
                        self.pid = int(f.read().strip() or -1)
                except (OSError, ValueError):
                    pass
            sockets = [p for p in glob.glob(os.path.join(self.dir, "wayland-*")) if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.dir, "sway-ipc.*.sock"))
            if sockets and ipc and not asked:
                self.socket, self.swaysock = sockets[0], ipc[0]
                asked = self.swaymsg("exec", f"sh {self.dir}/ready.sh").returncode == 0
            if os.path.exists(env_file):
                with open(env_file) as f:
                    vars = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
                if not vars.get("DISPLAY"):
                    raise Failure("sway started without XWayland")
                return {"WAYLAND_DISPLAY": self.socket, "XDG_SESSION_TYPE": "wayland",
                        "XDG_CURRENT_DESKTOP": "sway", "SWAYSOCK": self.swaysock, "DISPLAY": vars["DISPLAY"],
                        **({"XAUTHORITY": vars["XAUTHORITY"]} if vars.get("XAUTHORITY") else {})}
            time.sleep(0.05)
        raise Failure(f"sway was not ready within {READY_LIMIT_S} s:\n{self.log()[-2000:]}")

    def swaymsg(self, *args):
        return subprocess.run(["swaymsg", "-s", self.swaysock, *args], capture_output=True, text=True, timeout=10)

    def move_pointer(self, dx, dy):
        """Pointer motion through the seat, which resets the idle time-out as a user's would."""
        done = self.swaymsg("--", "seat", "-", "cursor", "move", str(dx), str(dy))
        if done.returncode != 0:
            raise Failure(f"swaymsg cursor move failed: {done.stdout}{done.stderr}")

    def views_of(self, pids):
        """The mapped windows of any of these processes."""
        tree = json.loads(self.swaymsg("-t", "get_tree").stdout or "{}")
        found, nodes = [], [tree]
        while nodes:
            node = nodes.pop()
            if node.get("pid") in pids and node.get("type") in ("con", "floating_con"):
                found.append(node.get("app_id") or node.get("name"))
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def session_pids(self):
        """Sway and all it started (XWayland, swaybg, exec'd commands): the
        user's processes that carry this session's runtime folder."""
        mark = f"XDG_RUNTIME_DIR={self.dir}".encode()
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.stat(f"/proc/{name}").st_uid != self.uid:
                    continue
                with open(f"/proc/{name}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        pids.append(int(name))
            except OSError:
                continue
        return pids

    def log(self):
        try:
            with open(os.path.join(self.dir, "compositor.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.proc is not None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                if self.pid > 0:
                    try:
                        os.kill(self.pid, sig)
                    except ProcessLookupError:
                        pass
                try:
                    self.proc.wait(timeout=STOP_LIMIT_S)
                    break
                except subprocess.TimeoutExpired:
                    continue
            # Sway double-forks what it starts: those are found by their runtime folder.
            for pid in self.session_pids():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + STOP_LIMIT_S
            while self.session_pids() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.proc = None
        shutil.rmtree(self.dir, ignore_errors=True)
