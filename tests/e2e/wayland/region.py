#!/usr/bin/env python3
"""Where a colour is in a binary PPM (grim -t ppm) read from standard input.

  region.py COLOUR   prints "minx miny maxx maxy count" of the pixels of exactly that colour,
                     in the picture's own coordinates; exit 1 when there are none
"""
import sys


def read_ppm(data):
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    colour = bytes.fromhex(sys.argv[1].lstrip("#"))
    width, height, pixels = read_ppm(sys.stdin.buffer.read())
    minx, miny, maxx, maxy, count = width, height, -1, -1, 0
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        x = row.find(colour)
        while x >= 0:
            if x % 3 == 0:
                px = x // 3
                minx, maxx = min(minx, px), max(maxx, px)
                miny, maxy = min(miny, y), max(maxy, y)
                count += 1
            x = row.find(colour, x + 1)
    if count == 0:
        return 1
    print(minx, miny, maxx, maxy, count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
