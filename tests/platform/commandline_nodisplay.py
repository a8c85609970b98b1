#!/usr/bin/env python3
"""Bad command lines end with status 2 and their message where no display exists.

commandline_nodisplay.py GLIMMORA

Each case runs the real program with no display of any kind in its environment: a usage error must be
reported before the window system is reached (which would abort the process).
"""

import os
import subprocess
import sys
import tempfile

CASES = [
    # arguments, exit status, text expected on stderr (or stdout for status 0)
    (["/nonexistent/missing"], 2, "not a folder: /nonexistent/missing"),
    (["--bogus"], 2, "Unknown option 'bogus'"),
    (["--fullscreen", "/nonexistent/missing"], 2, "not a folder"),
    # The window system's own options are not usage errors; the bad folder behind them still is.
    (["-platform", "xcb", "/nonexistent/missing"], 2, "not a folder: /nonexistent/missing"),
    (["--version"], 0, "glimmora "),
]


def main():
    program = sys.argv[1]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env["HOME"] = home
        env["XDG_RUNTIME_DIR"] = home
        for arguments, status, text in CASES:
            run = subprocess.run([program, *arguments], env=env, capture_output=True, text=True,
                                 timeout=60, check=False)
            output = run.stdout if status == 0 else run.stderr
            if run.returncode != status or text not in output:
                failures.append(f"{arguments}: status {run.returncode}, expected {status} with {text!r};"
                                f"\nstdout: {run.stdout}\nstderr: {run.stderr}")
    for failure in failures:
        print("FAIL", failure)
    if failures:
        sys.exit(1)
    print(f"PASS {len(CASES)} command lines")


if __name__ == "__main__":
    main()
