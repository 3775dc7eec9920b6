"""Writes the scene textures into assets/textures/ (or a given folder), with PNG previews of the
decoded first level when a preview folder is given as the second argument.

Every texture tiles (the noise repeats with the image), has a full mip chain and is block
compressed: BC1 where alpha is unused, BC3 for the goal, whose alpha marks the glowing parts.
"""

import math
import os
import sys

import dds

OUT_DIR = os.path.join(os.path.dirname(__file__), "..", "assets", "textures")

# Light falls from the upper left (texture y grows downwards).
LIGHT = (-0.6, -0.8)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def scale(c, f):
    return tuple(x * f for x in c)


class Noise:
    """Value noise on a lattice of px x py cells that repeats, so textures tile when sampled at
    (u * px, v * py)."""

    def __init__(self, seed, px, py=None):
        self.px, self.py = px, py or px
        state = seed * 2654435761 & 0xFFFFFFFF
        self.values = []
        for _ in range(self.px * self.py):
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            self.values.append(state / 4294967295.0)

    def at(self, x, y):
        p = self.px
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        fx = fx * fx * (3.0 - 2.0 * fx)
        fy = fy * fy * (3.0 - 2.0 * fy)
        x0, x1 = xi % p, (xi + 1) % p
        y0, y1 = (yi % self.py) * p, ((yi + 1) % self.py) * p
        v = self.values
        top = v[y0 + x0] + (v[y0 + x1] - v[y0 + x0]) * fx
        bottom = v[y1 + x0] + (v[y1 + x1] - v[y1 + x0]) * fx
        return top + (bottom - top) * fy


def fbm(seed, base_period, octaves):
    """Sum of octaves in 0..1 over texture coordinates u, v in 0..1."""
    layers = [Noise(seed + i, base_period << i) for i in range(octaves)]
    weights = [0.5 ** i for i in range(octaves)]
    total = sum(weights)

    def sample(u, v):
        return sum(w * n.at(u * n.px, v * n.py) for n, w in zip(layers, weights)) / total
    return sample


def segment_distance(p, a, b):
    px, py = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = clamp((px * bx + py * by) / (bx * bx + by * by))
    dx, dy = px - bx * t, py - by * t
    return math.sqrt(dx * dx + dy * dy)


def polygon_distance(points, p):
    """Signed distance to a closed polygon: negative inside."""
    d = min(segment_distance(p, points[i - 1], points[i]) for i in range(len(points)))
    inside = False
    for i in range(len(points)):
        (x0, y0), (x1, y1) = points[i - 1], points[i]
        if (y0 > p[1]) != (y1 > p[1]) and p[0] < (x1 - x0) * (p[1] - y0) / (y1 - y0) + x0:
            inside = not inside
    return -d if inside else d


def star(cx, cy, outer, inner, tips=5):
    points = []
    for i in range(tips * 2):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / tips
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def arrow(cx, cy, angle, length, head, shaft):
    """An arrow from (cx, cy) pointing along angle, as a polygon."""
    local = [(0, -shaft), (length - head, -shaft), (length - head, -head * 0.8), (length, 0),
             (length - head, head * 0.8), (length - head, shaft), (0, shaft)]
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in local]


def bevel(u, v, width, strength):
    """Brightness factor of a square tile's bevelled rim, lit from LIGHT, and the rim depth."""
    edges = [(u, (-1.0, 0.0)), (1.0 - u, (1.0, 0.0)), (v, (0.0, -1.0)), (1.0 - v, (0.0, 1.0))]
    d, normal = min(edges, key=lambda e: e[0])
    if d >= width:
        return 1.0, 0.0
    depth = 1.0 - d / width
    facing = -(normal[0] * LIGHT[0] + normal[1] * LIGHT[1])
    return 1.0 - strength * facing * math.sqrt(depth), depth


def coverage(distance, softness):
    """Antialiased inside-ness of a signed distance, in 0..1."""
    return clamp(0.5 - distance / softness)


def render(size, shade):
    """shade(u, v) at texel centres; returns an sRGB image."""
    return dds.Image.from_function(size, size, lambda x, y: shade((x + 0.5) / size,
                                                                  (y + 0.5) / size))


def box_texture(size):
    grain = fbm(11, 4, 4)
    sheen = fbm(12, 2, 2)
    base_top, base_bottom = (0.78, 0.85, 0.92), (0.70, 0.78, 0.87)
    line_colour = (0.93, 0.97, 1.0)
    # The box's walls repeat the texture once per grid cell, so one tile is one cell.
    cells = 1

    def shade(u, v):
        c = mix(base_top, base_bottom, v)
        c = scale(c, 0.96 + 0.08 * grain(u, v))
        # Soft diagonal light bands give the panel its glassy look.
        band = math.sin((u + v) * math.pi * 2.0 + sheen(u, v) * 2.0)
        c = mix(c, (0.95, 0.98, 1.0), 0.10 * smoothstep(0.6, 1.0, band))
        # Grid lines at the cell borders, with a faint glow beside them.
        gx = abs(u * cells - round(u * cells)) / cells
        gy = abs(v * cells - round(v * cells)) / cells
        g = min(gx, gy) * size
        c = mix(c, line_colour, 0.75 * coverage(g - 1.2, 1.5) + 0.18 * math.exp(-g / 5.0))
        light, depth = bevel(u, v, 0.03, 0.25)
        c = mix(scale(c, light), line_colour, 0.35 * depth)
        return c + (1.0,)
    return render(size, shade)


def player_texture(size):
    grain = fbm(21, 8, 3)
    warm, deep = (1.0, 0.70, 0.22), (0.93, 0.42, 0.08)
    emblem = star(0.5, 0.52, 0.30, 0.13)
    cream, outline = (1.0, 0.96, 0.80), (0.55, 0.22, 0.04)

    def shade(u, v):
        r = math.hypot(u - 0.5, v - 0.5)
        c = mix(warm, deep, smoothstep(0.1, 0.75, r))
        c = scale(c, 0.93 + 0.12 * grain(u, v))
        light, depth = bevel(u, v, 0.11, 0.45)
        c = scale(c, light)
        groove = abs(min(u, 1 - u, v, 1 - v) - 0.13) * size
        c = scale(c, 1.0 - 0.30 * coverage(groove - 1.5, 2.0))
        d = polygon_distance(emblem, (u, v)) * size
        c = mix(c, outline, coverage(d - 3.5, 2.0) * 0.9)
        c = mix(c, cream, coverage(d, 1.5))
        # The star is raised: a highlight on the side that faces the light.
        c = mix(c, (1.0, 1.0, 1.0), 0.35 * coverage(d, 1.5) * smoothstep(0.0, -8.0, d) *
                clamp(0.5 - (u - 0.5) - (v - 0.5)))
        return c + (1.0,)
    return render(size, shade)


def movable_texture(size):
    grain = fbm(31, 8, 3)
    blue, dark = (0.16, 0.58, 0.80), (0.07, 0.33, 0.55)
    pale = (0.82, 0.95, 1.0)
    arrows = [arrow(0.5, 0.5, k * math.pi / 2, 0.30, 0.11, 0.035) for k in range(4)]

    def shade(u, v):
        stripes = 0.5 + 0.5 * math.sin((u - v) * math.pi * 2 * 6)
        c = mix(blue, dark, 0.35 * smoothstep(0.3, 0.7, stripes))
        c = scale(c, 0.94 + 0.10 * grain(u, v))
        light, _ = bevel(u, v, 0.10, 0.45)
        c = scale(c, light)
        ring = abs(math.hypot(u - 0.5, v - 0.5) - 0.36) * size
        c = mix(c, pale, 0.85 * coverage(ring - 2.0, 1.5))
        d = min(polygon_distance(a, (u, v)) for a in arrows) * size
        c = mix(c, dark, 0.8 * coverage(d - 3.0, 2.0))
        c = mix(c, pale, coverage(d, 1.5))
        return c + (1.0,)
    return render(size, shade)


def immovable_texture(size):
    stone = fbm(41, 4, 5)
    streaks = Noise(42, 4, 64)
    steel, shadow = (0.27, 0.28, 0.31), (0.12, 0.12, 0.14)
    rivets = [(0.12, 0.12), (0.88, 0.12), (0.12, 0.88), (0.88, 0.88)]

    def shade(u, v):
        # Brushed metal: noise stretched along u, over a mottled stone-like base.
        brushed = streaks.at(u * 4, v * 64)
        c = scale(steel, 0.75 + 0.35 * stone(u, v) + 0.12 * brushed)
        frame = min(u, 1 - u, v, 1 - v)
        inner = smoothstep(0.19, 0.21, frame)
        c = mix(scale(c, 0.72), c, inner)
        light, _ = bevel(u, v, 0.06, 0.5)
        c = scale(c, light)
        # The inner plate's edge: a dark seam with a highlight on its lit side.
        seam = abs(frame - 0.2) * size
        c = mix(c, shadow, 0.8 * coverage(seam - 1.0, 1.5))
        # An embossed cross brace on the plate.
        brace = min(abs(u - v), abs(u + v - 1.0)) / math.sqrt(2) * size
        on_plate = inner * smoothstep(0.0, 0.02, frame - 0.22)
        c = mix(c, scale(c, 1.25), on_plate * coverage(brace - 9.0, 2.0))
        c = mix(c, shadow, 0.6 * on_plate * coverage(abs(brace - 10.0) - 1.0, 1.5))
        for rx, ry in rivets:
            dx, dy = u - rx, v - ry
            r = math.hypot(dx, dy) * size
            if r < 14.0:
                lit = clamp(0.5 + (dx * LIGHT[0] + dy * LIGHT[1]) * size / 12.0)
                head = mix(shadow, (0.62, 0.63, 0.66), lit)
                c = mix(c, head, coverage(r - 9.0, 2.0))
                c = mix(c, shadow, 0.5 * coverage(abs(r - 10.5) - 1.0, 1.5))
        return c + (1.0,)
    return render(size, shade)


def goal_texture(size):
    shimmer = fbm(51, 8, 2)
    night, glow, core = (0.02, 0.16, 0.12), (0.45, 1.0, 0.55), (0.95, 1.0, 0.80)

    def shade(u, v):
        r = math.hypot(u - 0.5, v - 0.5)
        halo = math.exp(-r * 5.0)
        rings = 0.0
        for radius in (0.12, 0.24, 0.36):
            rings = max(rings, math.exp(-((r - radius) * size / 4.0) ** 2))
        dot = smoothstep(0.06, 0.03, r)
        energy = clamp(0.55 * halo + rings + dot) * (0.9 + 0.2 * shimmer(u, v))
        c = mix(night, glow, clamp(energy))
        c = mix(c, core, clamp(dot + 0.5 * rings * halo))
        edge = min(u, 1 - u, v, 1 - v) * size
        c = mix(c, glow, 0.7 * coverage(edge - 3.0, 2.0))
        alpha = clamp(max(energy, 0.7 * coverage(edge - 3.0, 2.0)))
        return c + (alpha,)
    return render(size, shade)


# name, size, block family, maker
TEXTURES = [
    ("box_texture", 256, "BC1", box_texture),
    ("player_texture", 256, "BC1", player_texture),
    ("movable_texture", 256, "BC1", movable_texture),
    ("immovable_texture", 256, "BC1", immovable_texture),
    ("goal_texture", 256, "BC3", goal_texture),
]


def write_all(out_dir, preview_dir=None, names=None):
    os.makedirs(out_dir, exist_ok=True)
    for name, size, family, make in TEXTURES:
        if names is not None and name not in names:
            continue
        data = dds.encode_dds(make(size), family)
        dds.write_file(os.path.join(out_dir, name + ".dds"), data)
        if preview_dir is not None:
            # Every decoded level, and below them the alpha of a BC3 texture.
            os.makedirs(preview_dir, exist_ok=True)
            levels = dds.decode_dds(data)
            strips = [dds.mip_strip([dds.opaque(level) for level in levels])]
            if family == "BC3":
                strips.append(dds.mip_strip([dds.alpha_as_grey(level) for level in levels]))
            dds.write_png(os.path.join(preview_dir, name + ".png"), dds.stack(strips))


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else OUT_DIR,
              sys.argv[2] if len(sys.argv) > 2 else None)
