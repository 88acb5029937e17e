#!/usr/bin/env python3
"""Writes the DataMatrix PGM fixtures of this folder from `zint --dump` (run once; the files are kept).

Each symbol is drawn dark on light with 4 pixels per module and a quiet zone of 3 modules.
expected.tsv lists each fixture with its text as `pyxora-scan` prints it.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 4
QUIET = 3

# (file, text, extra zint arguments)
FIXTURES = [
    ("hello.pgm", "Hello DataMatrix", ["--square"]),
    ("digits.pgm", "0123456789012345", ["--square"]),
    ("rect.pgm", "RECT-42", ["--vers=26"]),  # 8x32 rectangle
    ("escapes.pgm", "tab\there\\", ["--square"]),
]


def modules(text, extra):
    out = subprocess.run(["zint", "-b", "DATAMATRIX", "--dump", *extra, "-d", text],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        bits = "".join(f"{int(c, 16):04b}" for c in line if c != " ")
        rows.append(bits)
    width = len(rows[-1]) - len(rows[-1].lstrip("1"))  # the bottom row is solid
    return [[b == "1" for b in r[:width]] for r in rows]


def write_pgm(path, grid):
    h = (len(grid) + 2 * QUIET) * SCALE
    w = (len(grid[0]) + 2 * QUIET) * SCALE
    px = bytearray([230]) * (w * h)
    for y, row in enumerate(grid):
        for x, dark in enumerate(row):
            if not dark:
                continue
            for dy in range(SCALE):
                base = ((y + QUIET) * SCALE + dy) * w + (x + QUIET) * SCALE
                px[base:base + SCALE] = bytes([25]) * SCALE
    with open(path, "wb") as f:
        f.write(f"P5\n{w} {h}\n255\n".encode() + bytes(px))


def escape(text):
    out = []
    for ch in text.encode():
        if ch == 0x5C:
            out.append("\\\\")
        elif ch == 9:
            out.append("\\t")
        elif ch == 10:
            out.append("\\n")
        elif ch == 13:
            out.append("\\r")
        elif ch < 0x20 or ch == 0x7F:
            out.append(f"\\x{ch:02X}")
        else:
            out.append(chr(ch))
    return "".join(out)


def main():
    lines = []
    for name, text, extra in FIXTURES:
        write_pgm(os.path.join(HERE, name), modules(text, extra))
        lines.append(f"{name}\t{escape(text)}\n")
    with open(os.path.join(HERE, "blank.pgm"), "wb") as f:
        f.write(b"P5\n40 30\n255\n" + bytes([230]) * (40 * 30))
    with open(os.path.join(HERE, "expected.tsv"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
