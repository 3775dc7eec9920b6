#!/usr/bin/env python3
"""Pixel checks of the game's screenshots (binary PPM files), for the program tests.

    images.py size FILE WIDTH HEIGHT
    images.py shows FILE X0 Y0 X1 Y1 MIN_SPREAD    the region is not one flat colour (text, blocks)
    images.py flat FILE X0 Y0 X1 Y1 MAX_SPREAD     ... and is, within that spread (no text, no object)
    images.py near FILE X Y R G B                  the pixel is within 2 of that colour
    images.py hue FILE X0 Y0 X1 Y1 ORDER           mean channels ordered so, e.g. "rgb": red > green > blue
    images.py differ A B X0 Y0 X1 Y1 MIN_CHANGE    mean channel change in the region is at least that
    images.py same A B X0 Y0 X1 Y1 MAX_CHANGE      ... and at most that
    images.py [--quiet] CHECK ARGS [, CHECK ARGS]...  several checks of one moment

Regions are pixel rectangles [X0, X1) x [Y0, Y1). Every check prints what it measured, one line
each, and the exit status is 1 when any fails. --quiet prints nothing: for polling until they pass.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from ppm_to_png import read_ppm  # noqa: E402

# Checks of one moment often read the same screenshots.
screenshots = {}


def screenshot(path):
    if path not in screenshots:
        screenshots[path] = read_ppm(path)
    return screenshots[path]


def region(image, x0, y0, x1, y1):
    width, _, pixels = image
    return [pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] for y in range(y0, y1) for x in range(x0, x1)]


def mean_change(a, b, box):
    ra, rb = region(a, *box), region(b, *box)
    return sum(abs(p - q) for pa, pb in zip(ra, rb) for p, q in zip(pa, pb)) / (3 * len(ra))


def evaluate(check, args):
    """Returns whether the check passes and what it measured."""
    if check == "size":
        width, height, _ = screenshot(args[0])
        return (width, height) == (int(args[1]), int(args[2])), f"{args[0]} is {width} x {height}"
    if check in ("shows", "flat"):
        box = [int(v) for v in args[1:5]]
        texels = region(screenshot(args[0]), *box)
        spread = max(max(p[c] for p in texels) - min(p[c] for p in texels) for c in range(3))
        ok = spread >= int(args[5]) if check == "shows" else spread <= int(args[5])
        return ok, f"{args[0]} {box}: channel spread {spread} ({check} {args[5]})"
    if check == "near":
        x, y, expected = int(args[1]), int(args[2]), [int(v) for v in args[3:6]]
        actual = list(region(screenshot(args[0]), x, y, x + 1, y + 1)[0])
        return (all(abs(p - q) <= 2 for p, q in zip(actual, expected)),
                f"{args[0]} ({x}, {y}) is {actual}, expected {expected}")
    if check == "hue":
        box = [int(v) for v in args[1:5]]
        texels = region(screenshot(args[0]), *box)
        mean = {c: sum(p[i] for p in texels) / len(texels) for i, c in enumerate("rgb")}
        order = args[5]
        ok = all(mean[order[i]] > mean[order[i + 1]] for i in range(len(order) - 1))
        shown = ", ".join(f"{c} {mean[c]:.0f}" for c in "rgb")
        return ok, f"{args[0]} {box}: mean {shown}, expected order {order}"
    if check in ("differ", "same"):
        box = [int(v) for v in args[2:6]]
        change = mean_change(screenshot(args[0]), screenshot(args[1]), box)
        limit = float(args[6])
        ok = change >= limit if check == "differ" else change <= limit
        return ok, f"{args[0]} -> {args[1]} {box}: mean change {change:.2f} ({check} {limit})"
    raise SystemExit(__doc__)


def main(argv):
    quiet = argv[1:2] == ["--quiet"]
    checks = [[]]
    for word in argv[2 if quiet else 1:]:
        if word == ",":
            checks.append([])
        else:
            checks[-1].append(word)
    if not all(checks):
        raise SystemExit(__doc__)
    failed = 0
    # All of them, so that a failure shows every measurement of its moment.
    for check in checks:
        ok, text = evaluate(check[0], check[1:])
        failed += not ok
        if not quiet:
            print(("ok: " if ok else "FAILED: ") + text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
