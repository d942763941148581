"""A real headless gnome-shell for benchmarks, run as an unprivileged user with
private session and system buses (the shell refuses root and wants a system
bus here), optionally with extensions installed and enabled before it starts
(a running shell does not find new ones). The app itself may stay root: it is
given the absolute socket path and the session bus, whose policy lets root in."""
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
READY_NAMES = ("org.gnome.Mutter.IdleMonitor", "org.gnome.Mutter.RemoteDesktop")

# Pointer motion through Mutter's RemoteDesktop. The session lives as long as
# the connection that created it, so one small client keeps it and moves the
# pointer by "DX DY" for each line on its standard input.
NUDGE_C = r"""
#include <gio/gio.h>
#include <stdio.h>
static GVariant* call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args) {
  GError* error = NULL;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                                                NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (!reply) { fprintf(stderr, "%s: %s\n", method, error->message); exit(1); }
  return reply;
}
int main(int argc, char** argv) {
  GError* error = NULL;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(argv[1],
      G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, NULL, NULL, &error);
  if (!bus) { fprintf(stderr, "bus: %s\n", error->message); return 1; }
  GVariant* created = call(bus, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", NULL);
  const char* path = NULL;
  g_variant_get(created, "(&o)", &path);
  call(bus, path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", NULL);
  printf("ready\n");
  fflush(stdout);
  double dx, dy;
  while (scanf("%lf %lf", &dx, &dy) == 2) {
    g_variant_unref(call(bus, path, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative",
                         g_variant_new("(dd)", dx, dy)));
    printf("ok\n");
    fflush(stdout);
  }
  return 0;
}
"""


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


def bus_config(socket, services):
    service_dir = f"  <servicedir>{services}</servicedir>\n" if services else ""
    return ('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            f"<busconfig>\n  <type>session</type>\n  <listen>unix:path={socket}</listen>\n"
            f"  <auth>EXTERNAL</auth>\n{service_dir}"
            # The app runs as root and talks to the user's bus.
            f'  <policy context="default">\n    <allow user="root"/>\n    <allow user="{USER}"/>\n'
            '    <allow send_destination="*" eavesdrop="true"/>\n    <allow eavesdrop="true"/>\n'
            '    <allow own="*"/>\n  </policy>\n</busconfig>\n')


class GnomeShell:
    def __init__(self, extensions=(), bus_names=(), width=1920, height=1080):
        """bus_names: what must be owned on the session bus too before the shell counts as up
        (an extension's service comes a few seconds after the shell's own)."""
        for program in ("gnome-shell", "dbus-daemon", "gsettings", "gdbus", "setpriv", "cc", "pkg-config"):
            if not shutil.which(program):
                raise Failure(f"{program} is not installed (not found in PATH)")
        uid, gid = session_user()
        self.uid, self.gid = uid, gid
        self.dir = tempfile.mkdtemp(prefix="quorvel-gnome-")
        self.procs = []
        self.shell = None
        self.nudger = None
        home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        services = os.path.join(self.dir, "services")
        os.makedirs(os.path.join(home, ".local", "share", "gnome-shell", "extensions"))
        os.makedirs(self.runtime)
        os.makedirs(services)
        # Only dconf may be started on demand: the shell's settings live there.
        shutil.copy("/usr/share/dbus-1/services/ca.desrt.dconf.service", services)
        uuids = []
        for source in extensions:
            uuid = os.path.basename(os.path.normpath(source))
            shutil.copytree(source, os.path.join(home, ".local", "share", "gnome-shell", "extensions", uuid))
            uuids.append(uuid)
        self.session_bus = f"unix:path={self.dir}/session-bus"
        self.system_bus = f"unix:path={self.dir}/system-bus"
        self._write("session.conf", bus_config(f"{self.dir}/session-bus", services))
        self._write("system.conf", bus_config(f"{self.dir}/system-bus", ""))
        self.log_path = os.path.join(self.dir, "shell.log")
        self._write("shell.log", "")
        subprocess.run(["chown", "-R", f"{uid}:{gid}", self.dir], check=True)
        os.chmod(self.dir, 0o700)
        os.chmod(self.runtime, 0o700)
        self.display_name = f"quorvel-gnome-{os.getpid()}"
        self.env = {"WAYLAND_DISPLAY": self.display_name, "PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home,
                    "USER": USER, "LOGNAME": USER, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_SESSION_TYPE": "wayland",
                    "XDG_CURRENT_DESKTOP": "GNOME", "NO_AT_BRIDGE": "1",
                    "DBUS_SESSION_BUS_ADDRESS": self.session_bus, "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus}
        try:
            self._spawn(["dbus-daemon", "--nofork", f"--config-file={self.dir}/session.conf"])
            self._wait_for(self.session_bus, ())
            self._spawn(["dbus-daemon", "--nofork", f"--config-file={self.dir}/system.conf"])
            self._wait_for(self.system_bus, ())
            enabled = "[" + ",".join(f"'{u}'" for u in uuids) + "]"
            for setting in (["enabled-extensions", enabled], ["welcome-dialog-last-shown-version", "'999'"]):
                done = self._run(["gsettings", "set", "org.gnome.shell", *setting])
                if done.returncode != 0:
                    raise Failure(f"gsettings could not set org.gnome.shell {setting[0]}:\n{self.log()[-2000:]}")
            self.shell = self._spawn(["gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display",
                                      self.display_name, "--virtual-monitor", f"{width}x{height}"])
            self._wait_for(self.session_bus, (*READY_NAMES, *bus_names), self.shell)
        except BaseException:
            self.stop()
            raise
        self.client_env = {"WAYLAND_DISPLAY": os.path.join(self.runtime, self.display_name),
                           "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                           "DBUS_SESSION_BUS_ADDRESS": self.session_bus}

    def _write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    def _argv(self, argv):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--", "env", "-i",
                *[f"{k}={v}" for k, v in self.env.items()], *argv]

    def _spawn(self, argv):
        # Each in a session of its own, so stop() can end it with all it started.
        with open(self.log_path, "a") as log:
            proc = subprocess.Popen(self._argv(argv), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
        self.procs.append(proc)
        return proc

    def _run(self, argv):
        return subprocess.run(self._argv(argv), capture_output=True, text=True, timeout=30)

    def _wait_for(self, address, names, watched=None):
        deadline = time.monotonic() + READY_LIMIT_S
        while time.monotonic() < deadline:
            if watched is not None and watched.poll() is not None:
                raise Failure(f"gnome-shell exited during start-up:\n{self.log()[-2000:]}")
            ok = all(self.has_owner(address, n) for n in names) if names else self.has_owner(address, "org.freedesktop.DBus")
            if ok:
                return
            time.sleep(0.1)
        raise Failure(f"{address} did not answer for {', '.join(names) or 'the bus'} within {READY_LIMIT_S} s:\n"
                      f"{self.log()[-2000:]}")

    @staticmethod
    def has_owner(address, name):
        done = subprocess.run(["gdbus", "call", "--address", address, "--timeout", "2", "--dest",
                               "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.NameHasOwner", name], capture_output=True, text=True)
        return done.returncode == 0 and "true" in done.stdout

    def move_pointer(self, dx, dy):
        """Pointer motion through RemoteDesktop, which resets Mutter's idle time as a user's would."""
        if self.nudger is None:
            helper = os.path.join(self.dir, "nudge")
            with open(helper + ".c", "w") as f:
                f.write(NUDGE_C)
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gio-2.0"], capture_output=True,
                                   text=True, check=True).stdout.split()
            subprocess.run(["cc", "-O2", "-o", helper, helper + ".c", *flags], check=True)
            self.nudger = subprocess.Popen([helper, self.session_bus], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           text=True, start_new_session=True)
            if self.nudger.stdout.readline().strip() != "ready":
                raise Failure("the RemoteDesktop session did not start")
        self.nudger.stdin.write(f"{dx} {dy}\n")
        self.nudger.stdin.flush()
        if self.nudger.stdout.readline().strip() != "ok":
            raise Failure("RemoteDesktop refused the pointer motion")

    def session_pids(self):
        """The shell, the buses and all they started (dconf, the shell's helpers):
        the user's processes that carry this session's runtime folder."""
        mark = f"XDG_RUNTIME_DIR={self.runtime}".encode()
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

    def shell_pid(self):
        """gnome-shell itself (setpriv and env exec into it)."""
        return self.shell.pid if self.shell is not None else -1

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.nudger is not None:
            self.nudger.kill()
            self.nudger.wait()
            self.nudger = None
        for proc in reversed(self.procs):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(proc.pid, sig)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(timeout=STOP_LIMIT_S)
                    break
                except subprocess.TimeoutExpired:
                    continue
        # What the bus activated is in no group of ours: found by the runtime folder.
        for pid in self.session_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + STOP_LIMIT_S
        while self.session_pids() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.procs = []
        log = self.log()
        shutil.rmtree(self.dir, ignore_errors=True)
        return log
