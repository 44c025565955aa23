#!/usr/bin/env python3
"""Counts the colour bars of the test pattern in one rectangle of a screenshot.

Usage: look.py SCREENSHOT X Y W H
Prints the number of distinct saturated hues (red, yellow, green, cyan, blue, magenta) that cover at
least 3 % of the rectangle each: the generated test pattern shows all six, a black window none.
"""
import colorsys
import subprocess
import sys

COLUMNS, ROWS = 64, 48


def main(argv):
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    shot, x, y, w, h = argv[1], *(int(v) for v in argv[2:])
    pixels = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-scale", f"{COLUMNS}x{ROWS}!",
                             "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    hues = [0] * 6
    for i in range(0, len(pixels) - 2, 3):
        hue, saturation, value = colorsys.rgb_to_hsv(*(c / 255 for c in pixels[i:i + 3]))
        if saturation > 0.5 and value > 0.3:
            hues[int(hue * 6 + 0.5) % 6] += 1
    print(sum(1 for count in hues if count >= 0.03 * COLUMNS * ROWS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
