#!/usr/bin/env python3
"""What a recorder window holds at the end, from its log (tests/windows/input/recorder.cpp):
the WM_CHAR units in order, a Backspace taking back the code point before it, Enter's 0x0D a
line feed. Prints it as UTF-8, or with --count only how many code points came in (Backspaces
included), which tells a test whether typing still goes on.
    final_text.py LOG [--count]"""
import sys


def main():
    units = []
    with open(sys.argv[1], encoding="ascii", errors="replace") as log:
        for line in log:
            kind, _, value = line.partition(" ")
            if kind == "char":
                units.append(int(value, 16))
    if "--count" in sys.argv[2:]:
        print(sum(1 for u in units if not 0xDC00 <= u <= 0xDFFF))
        return
    text = []
    i = 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u <= 0xDBFF and i + 1 < len(units):
            text.append(chr(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)))
            i += 2
            continue
        if u == 0x08:
            if text:
                text.pop()
        elif u == 0x0D:
            text.append("\n")
        else:
            text.append(chr(u))
        i += 1
    sys.stdout.write("".join(text))


main()
