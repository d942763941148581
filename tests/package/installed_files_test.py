"""The files the package installs, installed into a scratch root by the
build's own install rules: exactly the app and its desktop files, each
accepted by its validator, and naming one another consistently (what the
validators cannot see: a launchable or icon that names a file we do not
install, a release list that forgot this version). Then the Debian package
CPack makes of them, which Debian's own checker, lintian, must accept without
an error or a warning."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

APP_ID = "com.pembra.quorvel"
PRODUCT_NAME = "Quorvel Desktop Tracker"
DESKTOP = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICON_SVG = f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"
ICON_PNG = f"usr/share/icons/hicolor/128x128/apps/{APP_ID}.png"
APP = "usr/bin/quorvel"
SWITCH_LIBRARY = "libquorvel-allocator-switch.so"
GNOME_EXTENSION = "usr/share/gnome-shell/extensions/quorvel@pembra.com"
DEBIAN_DOCS = {"usr/share/doc/quorvel/copyright", "usr/share/doc/quorvel/changelog.gz", "usr/share/man/man1/quorvel.1.gz"}
EXTENSION_FILES = {f"{GNOME_EXTENSION}/{name}" for name in ("extension.js", "metadata.json", "service.js")}
EXPECTED_FILES = {APP, DESKTOP, METAINFO, ICON_SVG, ICON_PNG} | EXTENSION_FILES | DEBIAN_DOCS


def install(cmake: str, build_dir: str, root: Path) -> None:
    env = dict(os.environ, DESTDIR=str(root))
    subprocess.run([cmake, "--install", build_dir, "--prefix", "/usr"], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def installed_files(root: Path) -> set[str]:
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink()}


def private_library(files: set[str]) -> str | None:
    """The app's private library, in a quorvel folder under the library folder."""
    found = [f for f in files if f.startswith("usr/lib") and f.endswith(f"/quorvel/{SWITCH_LIBRARY}")]
    return found[0] if len(found) == 1 else None


def check_private_library(root: Path, library: str) -> list[str]:
    """The installed app loads its private library from beside itself, not from the build tree."""
    out = subprocess.run(["ldd", str(root / APP)], capture_output=True, text=True).stdout
    line = next((l for l in out.splitlines() if SWITCH_LIBRARY in l), "")
    resolved = line.split("=>", 1)[1].split(" (", 1)[0].strip() if "=>" in line else ""
    if not resolved or os.path.normpath(resolved) != str(root / library):
        return [f"the installed app does not load {library} from the installed tree: {line.strip() or 'not listed'}"]
    return []


def desktop_entry(path: Path) -> dict[str, str]:
    entry, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


def png_size(path: Path) -> tuple[int, int]:
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return (0, 0)
    return struct.unpack(">II", data[16:24])


def run(cmd: list[str]) -> tuple[int, str]:
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def check_validators(root: Path) -> list[str]:
    faults = []
    # Hints are advice; errors and warnings are faults.
    rc, out = run(["desktop-file-validate", str(root / DESKTOP)])
    if rc != 0 or "error:" in out or "warning:" in out:
        faults.append(f"desktop-file-validate (exit {rc}):\n{out}")
    rc, out = run(["appstreamcli", "validate", "--no-net", "--pedantic", str(root / METAINFO)])
    if rc != 0:
        faults.append(f"appstreamcli validate (exit {rc}):\n{out}")
    return faults


def check_debian_package(cpack: str, build_dir: str, scratch: Path) -> list[str]:
    """lintian on the .deb; its informational notes are advice, errors and warnings are faults."""
    out_dir = scratch / "deb"
    rc, out = run([cpack, "--config", str(Path(build_dir) / "CPackConfig.cmake"), "-B", str(out_dir)])
    debs = sorted(out_dir.glob("quorvel_*.deb"))
    if rc != 0 or len(debs) != 1:
        return [f"cpack made no single package (exit {rc}):\n{out}"]
    rc, out = run(["lintian", "--tag-display-limit", "0", str(debs[0])])
    tagged = [line for line in out.splitlines() if line[:2] in ("E:", "W:")]
    if rc != 0 or tagged:
        return [f"lintian (exit {rc}):\n{out}"]
    return []


def check_names(root: Path, version: str) -> list[str]:
    faults = []
    entry = desktop_entry(root / DESKTOP)
    meta = ET.parse(root / METAINFO).getroot()
    launchables = [(e.get("type"), e.text) for e in meta.findall("launchable")]
    releases = [e.get("version") for e in meta.findall("releases/release")]
    binaries = [e.text for e in meta.findall("provides/binary")]
    cases = [
        ("metainfo id", meta.findtext("id"), APP_ID),
        ("metainfo name", meta.findtext("name"), PRODUCT_NAME),
        ("metainfo launchable", launchables, [("desktop-id", f"{APP_ID}.desktop")]),
        ("newest release", releases[:1], [version]),
        ("metainfo binary", binaries, ["quorvel"]),
        ("desktop Name", entry.get("Name"), PRODUCT_NAME),
        ("desktop Exec", entry.get("Exec", "").split(" ")[0], "/usr/bin/quorvel"),
        ("desktop Icon", entry.get("Icon"), APP_ID),
        ("desktop StartupWMClass", entry.get("StartupWMClass"), "quorvel"),
        ("icon size", png_size(root / ICON_PNG) if (root / ICON_PNG).exists() else None, (128, 128)),
    ]
    for what, got, want in cases:
        if got != want:
            faults.append(f"{what}: {got!r}, expected {want!r}")
    return faults


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="quorvel-install-") as tmp:
        root = Path(tmp) / "root"
        install(args.cmake, args.build_dir, root)
        files = installed_files(root)
        faults = []
        library = private_library(files)
        if library is None:
            faults.append(f"no single {SWITCH_LIBRARY} installed in a quorvel folder under usr/lib")
        else:
            files.discard(library)
            faults += check_private_library(root, library)
        if files != EXPECTED_FILES:
            faults.append(f"installed files: extra {sorted(files - EXPECTED_FILES)}, "
                          f"missing {sorted(EXPECTED_FILES - files)}")
        if {DESKTOP, METAINFO} <= files:
            faults += check_validators(root)
            faults += check_names(root, args.version)
        faults += check_debian_package(args.cpack, args.build_dir, Path(tmp))

    for fault in faults:
        print(f"FAULT {fault}")
    print(f"{'failed' if faults else 'passed'}: {len(faults)} fault(s) in the installed files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
