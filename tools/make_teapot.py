"""Writes the built-in teapot test mesh as Vulkan/Library/src/TeapotMesh.{h,cpp}.

The shape is 32 patches of 4 x 4 positions (512 in all), each split into 3 x 3 quads of two
triangles (576 triangles): a lathe body, bottom and lid with a knob, a spout and a handle. The
result is then fitted to the extents the framework expects.
"""

import math
import os
import sys

OUT_DIR = os.path.join(os.path.dirname(__file__), "..", "Vulkan", "Library", "src")

GRID = 4  # samples along each side of a patch
EXTENT_X = (-0.85, 0.95)
EXTENT_Y = (-0.48, 0.40)
EXTENT_Z = 0.56


def samples(lo, hi):
    return [lo + (hi - lo) * k / (GRID - 1) for k in range(GRID)]


def body_profile(s):
    """Radius and height of the body's side, from the bottom rim (s = 0) to the top rim."""
    return 0.30 + 0.26 * math.sin(math.pi * s ** 0.8), -0.48 + 0.64 * s


def lid_profile(s):
    return 0.05 + 0.25 * math.cos(0.5 * math.pi * s), 0.16 + 0.11 * math.sin(0.5 * math.pi * s)


KNOB_PROFILE = [(0.05, 0.27), (0.10, 0.32), (0.085, 0.375), (0.045, 0.40)]


def lathe(profile_points):
    """Four quarter-turn patches around the y axis; each vertex with the axis point it faces."""
    patches = []
    for quarter in range(4):
        angles = samples(quarter * math.pi / 2, (quarter + 1) * math.pi / 2)
        patch = [[((r * math.cos(a), y, r * math.sin(a)), (0.0, y, 0.0)) for a in angles]
                 for r, y in profile_points]
        patches.append(patch)
    return patches


def disc(radius, y, facing_up):
    """One patch over a whole disc, through the concentric square-to-disc mapping, which keeps
    every quad whole (no collapsed pole)."""
    patch = []
    inside = (0.0, y - 0.1 if facing_up else y + 0.1, 0.0)
    for b in samples(-1.0, 1.0):
        row = []
        for a in samples(-1.0, 1.0):
            if abs(a) > abs(b):
                r, phi = a, math.pi / 4 * (b / a)
            else:
                r, phi = b, math.pi / 2 - math.pi / 4 * (a / b)
            row.append(((radius * r * math.cos(phi), y, radius * r * math.sin(phi)), inside))
        patch.append(row)
    return [patch]


def bezier(points, t):
    n = len(points) - 1
    x = y = 0.0
    for i, (px, py) in enumerate(points):
        w = math.comb(n, i) * t ** i * (1 - t) ** (n - i)
        x += w * px
        y += w * py
    return x, y


def tube(centre, radius_in_plane, radius_across, sections):
    """A tube around a centre line in the xy plane: `sections` pieces along it, two halves
    around it. radius_in_plane(t) and radius_across(t) shape the cross-section."""
    patches = []
    for piece in range(sections):
        ts = samples(piece / sections, (piece + 1) / sections)
        for half in range(2):
            thetas = samples(half * math.pi, (half + 1) * math.pi)
            patch = []
            for t in ts:
                cx, cy = bezier(centre, t)
                ax, ay = bezier(centre, min(1.0, t + 1e-4))
                bx, by = bezier(centre, max(0.0, t - 1e-4))
                tx, ty = ax - bx, ay - by
                length = math.hypot(tx, ty)
                nx, ny = -ty / length, tx / length
                ri, ra = radius_in_plane(t), radius_across(t)
                patch.append([((cx + ri * math.cos(th) * nx, cy + ri * math.cos(th) * ny,
                                ra * math.sin(th)), (cx, cy, 0.0)) for th in thetas])
            patches.append(patch)
    return patches


SPOUT = [(0.40, -0.22), (0.80, -0.22), (0.90, 0.18)]
HANDLE = [(-0.30, 0.10), (-0.95, 0.22), (-1.0, -0.38), (-0.50, -0.25)]


def patches():
    result = []
    for section in range(3):
        result += lathe([body_profile(s) for s in samples(section / 3, (section + 1) / 3)])
    result += disc(body_profile(0.0)[0], body_profile(0.0)[1], facing_up=False)
    result += lathe([lid_profile(s) for s in samples(0.0, 1.0)])
    result += lathe(KNOB_PROFILE)
    result += disc(KNOB_PROFILE[-1][0], KNOB_PROFILE[-1][1], facing_up=True)
    result += tube(SPOUT, lambda t: 0.13 - 0.08 * t, lambda t: 0.13 - 0.08 * t, 3)
    result += tube(HANDLE, lambda t: 0.05, lambda t: 0.035, 2)
    return result


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def patch_triangles(patch):
    """Two triangles a quad, as (row, column) corners; flipped where they would face inwards."""
    triangles = []
    for j in range(GRID - 1):
        for i in range(GRID - 1):
            a, b, c, d = (j, i), (j, i + 1), (j + 1, i), (j + 1, i + 1)
            triangles += [(a, b, d), (a, d, c)]
    facing = 0.0
    for tri in triangles:
        points = [patch[r][c][0] for r, c in tri]
        inside = [patch[r][c][1] for r, c in tri]
        normal = cross(sub(points[1], points[0]), sub(points[2], points[0]))
        centre = tuple(sum(p[k] for p in points) / 3 for k in range(3))
        axis = tuple(sum(p[k] for p in inside) / 3 for k in range(3))
        facing += dot(normal, sub(centre, axis))
    if facing < 0:
        triangles = [(a, c, b) for a, b, c in triangles]
    return triangles


def fit(value, lo, hi, target):
    return target[0] + (value - lo) * (target[1] - target[0]) / (hi - lo)


def mesh():
    positions, indices = [], []
    for patch in patches():
        base = len(positions)
        positions += [point for row in patch for point, _ in row]
        for tri in patch_triangles(patch):
            indices += [base + r * GRID + c for r, c in tri]
    xs, ys, zs = zip(*positions)
    z_scale = EXTENT_Z / max(abs(z) for z in zs)
    positions = [(fit(x, min(xs), max(xs), EXTENT_X), fit(y, min(ys), max(ys), EXTENT_Y),
                  z * z_scale) for x, y, z in positions]
    return positions, indices


HEADER = """// Generated by tools/make_teapot.py; do not edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The built-in test mesh: 32 patches of 4 x 4 positions, each split into 18 triangles.
constexpr std::size_t TEAPOT_POSITION_COUNT = %d;
constexpr std::size_t TEAPOT_INDEX_COUNT = %d;

// x, y and z of every position, in order.
extern const std::array<float, TEAPOT_POSITION_COUNT * 3> TEAPOT_POSITIONS;
// A triangle list over TEAPOT_POSITIONS that uses every position.
extern const std::array<uint32_t, TEAPOT_INDEX_COUNT> TEAPOT_INDICES;
"""


def number(v):
    text = "%.6f" % v
    return ("0.000000" if text == "-0.000000" else text) + "f"


def source(positions, indices):
    lines = ["// Generated by tools/make_teapot.py; do not edit.", '#include "TeapotMesh.h"', "",
             "const std::array<float, TEAPOT_POSITION_COUNT * 3> TEAPOT_POSITIONS = {"]
    lines += ["    %s, %s, %s," % tuple(number(v) for v in p) for p in positions]
    lines += ["};", "", "const std::array<uint32_t, TEAPOT_INDEX_COUNT> TEAPOT_INDICES = {"]
    for k in range(0, len(indices), 18):
        lines.append("    " + " ".join("%d," % i for i in indices[k:k + 18]))
    lines += ["};", ""]
    return "\n".join(lines)


def write_all(out_dir):
    positions, indices = mesh()
    with open(os.path.join(out_dir, "TeapotMesh.h"), "w") as f:
        f.write(HEADER % (len(positions), len(indices)))
    with open(os.path.join(out_dir, "TeapotMesh.cpp"), "w") as f:
        f.write(source(positions, indices))


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else OUT_DIR)
