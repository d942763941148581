#!/usr/bin/env python3
"""Page weight: the built page's script and style sheet, raw and compressed
with gzip at its default and its highest level, as the window would carry
them if they were ever sent over a network.

    python3 bench/page_weight.py [DIST]

DIST defaults to the build's embedded page (build/page), else ui/dist."""
import gzip
import os
import sys

GOAL_KB = 60
FILES = ["assets/app.js", "assets/app.css"]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    candidates = sys.argv[1:] or [os.path.join(root, "build", "page"), os.path.join(root, "ui", "dist")]
    dist = next((d for d in candidates if all(os.path.isfile(os.path.join(d, f)) for f in FILES)), None)
    if dist is None:
        sys.exit(f"no built page in {', '.join(candidates)}; run 'npm run build' in ui/ or build the app")
    totals = [0, 0, 0]
    print(f"{'file':<16} {'raw':>9} {'gzip -6':>9} {'gzip -9':>9}")
    for name in FILES:
        with open(os.path.join(dist, name), "rb") as f:
            data = f.read()
        sizes = [len(data), len(gzip.compress(data, 6, mtime=0)), len(gzip.compress(data, 9, mtime=0))]
        totals = [t + s for t, s in zip(totals, sizes)]
        print(f"{name:<16} " + " ".join(f"{s / 1024:>7.2f}KB" for s in sizes))
    print(f"{'together':<16} " + " ".join(f"{s / 1024:>7.2f}KB" for s in totals))
    ok = totals[1] / 1024 < GOAL_KB
    print(f"goal: under {GOAL_KB} KB compressed (gzip -6): {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
