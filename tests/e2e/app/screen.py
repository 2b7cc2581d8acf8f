#!/usr/bin/env python3
"""Looks at the screen for end-to-end tests: where a colour is, whether it is there. The X
screen through ImageMagick's import, or a Wayland compositor's output through grim where there
is no X display.

  screen.py bbox COLOUR X0 Y0 X1 Y1   prints "minx miny maxx maxy count" of the colour's
                                      pixels inside the rectangle (exit 1 when none);
                                      COLOUR,COLOUR,... prints a line for each, all from one
                                      grab (exit 1 when any is missing)
  screen.py shot FILE                 saves the screen as PNG
"""
import os
import subprocess
import sys

WAYLAND = bool(os.environ.get("WAYLAND_DISPLAY")) and not os.environ.get("DISPLAY")


def grab():
    command = (["grim", "-t", "ppm", "-"] if WAYLAND else
               ["import", "-window", "root", "-depth", "8", "ppm:-"])
    data = subprocess.run(command, check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def main():
    if sys.argv[1] == "shot":
        subprocess.run(["grim", sys.argv[2]] if WAYLAND else
                       ["import", "-window", "root", sys.argv[2]], check=True)
        return 0
    colours = [bytes.fromhex(c.lstrip("#")) for c in sys.argv[2].split(",")]
    x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
    width, height, pixels = grab()
    x0, y0, x1, y1 = max(0, x0), max(0, y0), min(width - 1, x1), min(height - 1, y1)
    lines = []
    for colour in colours:
        found = [0, 0, 0, 0, 0]
        for y in range(y0, y1 + 1):
            row = pixels[(y * width) * 3:(y * width + width) * 3]
            for x in range(x0, x1 + 1):
                if row[x * 3:x * 3 + 3] == colour:
                    if found[4] == 0:
                        found[:4] = [x, y, x, y]
                    found[0], found[1] = min(found[0], x), min(found[1], y)
                    found[2], found[3] = max(found[2], x), max(found[3], y)
                    found[4] += 1
        if found[4] == 0:
            return 1
        lines.append(" ".join(map(str, found)))
    print("\n".join(lines))
    return 0


sys.exit(main())
