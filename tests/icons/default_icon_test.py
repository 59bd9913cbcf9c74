#!/usr/bin/python3
"""The compiled-in default window icon holds exactly the pixels of icons/icon-32.png.

usage: default_icon_test.py ICONS_DIR DUMP_COMMAND...
DUMP_COMMAND prints the compiled bytes as hex (tests/icons/default_icon_dump.cpp), under
Wine in the Windows build.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import png_rgba  # noqa: E402


def main():
    icons, command = sys.argv[1], sys.argv[2:]
    with open(os.path.join(icons, "icon-32.png"), "rb") as f:
        width, height, expected = png_rgba.read(f.read())
    if (width, height) != (32, 32):
        print(f"FAIL: icon-32.png is {width} x {height}")
        return 1
    p = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        print(f"FAIL: {' '.join(command)} exited {p.returncode}\n{p.stderr}")
        return 1
    compiled = bytes.fromhex("".join(p.stdout.split()))
    if len(compiled) != 4096:
        print(f"FAIL: the compiled icon has {len(compiled)} bytes, expected 4096")
        return 1
    diffs = [i for i in range(4096) if compiled[i] != expected[i]]
    if diffs:
        i = diffs[0]
        print(f"FAIL: {len(diffs)} bytes differ; first at pixel ({i // 4 % 32}, {i // 128}) channel {i % 4}: "
              f"compiled {compiled[i]}, image {expected[i]}")
        return 1
    print("ok: the compiled default window icon equals icon-32.png pixel for pixel")
    return 0


if __name__ == "__main__":
    sys.exit(main())
