#!/usr/bin/python3
"""Writes the scene meshes under "assets/3d objects/": the level box, the two block kinds, the goal and
the two block decorations. Standard library only; run from anywhere:

    /usr/bin/python3 tools/make_meshes.py

Every face corner gets a position, a texture coordinate and a normal. Triangles wind
counter-clockwise seen from the side their normal points to, which the renderer's pipelines call the
front face (projection to Vulkan clip space with y down, front face counter-clockwise).

Units are grid cells: a block's centre is its cell's centre and a cell is 1 wide.
"""

import math
import os

OUTPUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "3d objects")

GRID_CELLS = 5
BLOCK_HALF_WIDTH = 0.425  # blocks 0.85 wide leave a gap of 0.15 between neighbours
MOVABLE_CHAMFER = 0.05
IMMOVABLE_CHAMFER = 0.1
# Decorations stand on the block's +y face; the game turns copies of them onto the other faces.
DECO_BASE = BLOCK_HALF_WIDTH - 0.01  # sunk a little into the face, so no seam and no depth fighting
DECO_TOP = BLOCK_HALF_WIDTH + 0.03
DECO_PEAK = BLOCK_HALF_WIDTH + 0.055  # below half a cell, so decorations of neighbours never touch


# --- vector helpers ---------------------------------------------------------------------------------

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    length = math.sqrt(dot(a, a))
    return scale(a, 1.0 / length)


# --- meshes -----------------------------------------------------------------------------------------

class Mesh:
    """Triangles with a (position, texture coordinate, normal) triple at each corner."""

    def __init__(self):
        self.triangles = []

    def triangle(self, corners):
        self.triangles.append(tuple(corners))

    def planar_polygon(self, points, normal, extent):
        """A convex polygon with one flat normal, fanned from its first point, wound to face `normal`
        and textured by projection onto its plane (`extent` units across the texture)."""
        right, up = face_axes(normal)
        if dot(cross(sub(points[1], points[0]), sub(points[2], points[0])), normal) < 0:
            points = list(reversed(points))

        def corner(p):
            return (p, (0.5 + dot(p, right) / extent, 0.5 - dot(p, up) / extent), normal)

        for i in range(1, len(points) - 1):
            self.triangle([corner(points[0]), corner(points[i]), corner(points[i + 1])])

    def extend(self, other):
        self.triangles.extend(other.triangles)


def face_axes(normal):
    """Texture axes of a face seen from outside: u to the right, v downwards, upright on side faces."""
    up = (0.0, 1.0, 0.0) if abs(normal[1]) < 0.9 else (0.0, 0.0, -1.0 if normal[1] > 0 else 1.0)
    right = normalize(cross(up, normal))
    return right, cross(normal, right)


def chamfered_cube(half, chamfer):
    """A cube with every edge cut at 45 degrees: 6 faces, 12 edge strips, 8 corner triangles."""
    mesh = Mesh()
    inner = half - chamfer
    width = 2 * half
    signs = (-1.0, 1.0)
    for axis in range(3):
        a, b = (axis + 1) % 3, (axis + 2) % 3
        for s in signs:
            points = []
            for pa, pb in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis], p[a], p[b] = s * half, pa * inner, pb * inner
                points.append(tuple(p))
            normal = [0.0, 0.0, 0.0]
            normal[axis] = s
            mesh.planar_polygon(points, tuple(normal), width)
    for along in range(3):
        i, j = (along + 1) % 3, (along + 2) % 3
        for si in signs:
            for sj in signs:
                points = []
                for on_i, k in ((True, -1), (True, 1), (False, 1), (False, -1)):
                    p = [0.0, 0.0, 0.0]
                    p[along] = k * inner
                    p[i] = si * (half if on_i else inner)
                    p[j] = sj * (inner if on_i else half)
                    points.append(tuple(p))
                normal = [0.0, 0.0, 0.0]
                normal[i], normal[j] = si, sj
                mesh.planar_polygon(points, normalize(tuple(normal)), width)
    for sx in signs:
        for sy in signs:
            for sz in signs:
                points = [(sx * half, sy * inner, sz * inner), (sx * inner, sy * half, sz * inner),
                          (sx * inner, sy * inner, sz * half)]
                mesh.planar_polygon(points, normalize((sx, sy, sz)), width)
    return mesh


def level_box():
    """The walls around the whole grid, facing inwards: from outside the near walls show their backs,
    so back-face culling removes them and the puzzle stays in view. Each wall is one quad whose
    texture coordinates run from 0 to the cell count, so the texture repeats once per cell; cut at
    the cell borders, a wall would only add triangle edges, along which the CPU driver shades the
    pixel blocks that two triangles share twice."""
    mesh = Mesh()
    half = GRID_CELLS / 2.0
    for axis in range(3):
        a, b = (axis + 1) % 3, (axis + 2) % 3
        for side in (-1.0, 1.0):
            inward = [0.0, 0.0, 0.0]
            inward[axis] = -side
            inward = tuple(inward)
            corners = []
            for da, db in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = side * half
                p[a] = (2 * da - 1) * half
                p[b] = (2 * db - 1) * half
                corners.append((tuple(p), (float(GRID_CELLS * da), float(GRID_CELLS * (1 - db))), inward))
            if dot(cross(sub(corners[1][0], corners[0][0]), sub(corners[2][0], corners[0][0])), inward) < 0:
                corners.reverse()
            mesh.triangle([corners[0], corners[1], corners[2]])
            mesh.triangle([corners[0], corners[2], corners[3]])
    return mesh


def surface_of_revolution(rings, segments, point_at):
    """A grid over (u, v) in [0, 1]^2 with a seam column and row; `point_at(u, v)` gives the position and
    the normal. Wound so that the triangles face along the normals."""
    mesh = Mesh()
    grid = [[point_at(i / segments, j / rings) for i in range(segments + 1)] for j in range(rings + 1)]
    for j in range(rings):
        for i in range(segments):
            quad = []
            for di, dj in ((0, 0), (1, 0), (1, 1), (0, 1)):
                position, normal = grid[j + dj][i + di]
                quad.append((position, ((i + di) / segments, (j + dj) / rings), normal))
            for tri in ((quad[0], quad[1], quad[2]), (quad[0], quad[2], quad[3])):
                edge_normal = cross(sub(tri[1][0], tri[0][0]), sub(tri[2][0], tri[0][0]))
                if dot(edge_normal, edge_normal) < 1e-18:
                    continue  # collapsed at a pole
                if dot(edge_normal, add(add(tri[0][2], tri[1][2]), tri[2][2])) < 0:
                    tri = (tri[0], tri[2], tri[1])
                mesh.triangle(tri)
    return mesh


# The goal is some tens of pixels across at the start zoom: finer rings and spheres only add triangles
# smaller than a pixel, and the CPU driver shades each of them in a block of pixels of its own.
def torus(major, minor, axis, segments=32, rings=6):
    """A ring around the coordinate axis `axis` (0, 1 or 2) through the origin."""
    a, b = (axis + 1) % 3, (axis + 2) % 3

    def point_at(u, v):
        theta, phi = u * 2 * math.pi, v * 2 * math.pi
        radial = [0.0, 0.0, 0.0]
        radial[a], radial[b] = math.cos(theta), math.sin(theta)
        along = [0.0, 0.0, 0.0]
        along[axis] = 1.0
        normal = add(scale(tuple(radial), math.cos(phi)), scale(tuple(along), math.sin(phi)))
        position = add(scale(tuple(radial), major), scale(normal, minor))
        return position, normal

    return surface_of_revolution(rings, segments, point_at)


def sphere(radius, segments=16, rings=8):
    def point_at(u, v):
        theta, phi = u * 2 * math.pi, v * math.pi
        normal = (math.sin(phi) * math.cos(theta), math.cos(phi), math.sin(phi) * math.sin(theta))
        return scale(normal, radius), normal

    return surface_of_revolution(rings, segments, point_at)


def cone_towards_centre(direction, base_distance, tip_distance, radius, segments=16):
    """A pointer on the line of a unit axis `direction`, its tip towards the origin, closed at its base."""
    mesh = Mesh()
    right, up = face_axes(direction)
    base_centre = scale(direction, base_distance)
    tip = scale(direction, tip_distance)
    rim = [add(base_centre, add(scale(right, radius * math.cos(2 * math.pi * k / segments)),
                                scale(up, radius * math.sin(2 * math.pi * k / segments))))
           for k in range(segments)]
    mesh.planar_polygon(rim, direction, 2 * radius)
    for k in range(segments):
        p, q = rim[k], rim[(k + 1) % segments]
        normal = normalize(cross(sub(q, p), sub(tip, p)))
        if dot(normal, sub(p, base_centre)) < 0:  # away from the cone's axis
            normal = scale(normal, -1.0)
        mesh.planar_polygon([p, q, tip], normal, 2 * radius)
    return mesh


def goal():
    """A target: three crossed rings, a bright centre and six pointers aiming at it from the faces."""
    mesh = Mesh()
    for axis in range(3):
        mesh.extend(torus(0.34, 0.025, axis))
    mesh.extend(sphere(0.1))
    for axis in range(3):
        for side in (-1.0, 1.0):
            direction = [0.0, 0.0, 0.0]
            direction[axis] = side
            mesh.extend(cone_towards_centre(tuple(direction), 0.45, 0.28, 0.045))
    return mesh


def faceted_badge(outline, extent):
    """A raised badge on the +y face over a star-shaped outline (x, z), given counter-clockwise seen
    from above: upright walls up to DECO_TOP and a top of facets rising to a peak over the centre. It
    has no bottom: its foot is sunk into the block, whose face hides it from every side."""
    mesh = Mesh()
    count = len(outline)
    top = [(x, DECO_TOP, z) for x, z in outline]
    bottom = [(x, DECO_BASE, z) for x, z in outline]
    peak = (0.0, DECO_PEAK, 0.0)
    for k in range(count):
        n = (k + 1) % count
        wall = normalize(cross(sub(top[k], bottom[k]), sub(bottom[n], bottom[k])))
        if dot(wall, add(bottom[k], bottom[n])) < 0:
            wall = scale(wall, -1.0)
        mesh.planar_polygon([bottom[k], bottom[n], top[n], top[k]], wall, extent)
        facet = normalize(cross(sub(top[n], top[k]), sub(peak, top[k])))
        if facet[1] < 0:
            facet = scale(facet, -1.0)
        mesh.planar_polygon([top[k], top[n], peak], facet, extent)
    return mesh


def star_outline(points, outer, inner):
    outline = []
    for k in range(2 * points):
        angle = math.pi / 2 + k * math.pi / points
        radius = outer if k % 2 == 0 else inner
        outline.append((radius * math.cos(angle), -radius * math.sin(angle)))
    return outline


def cross_outline(arm, half_width):
    """A plus sign: four arms of half width `half_width` reaching `arm` from the centre."""
    w, a = half_width, arm
    return [(w, -w), (a, -w), (a, w), (w, w), (w, a), (-w, a), (-w, w), (-a, w), (-a, -w), (-w, -w), (-w, -a),
            (w, -a)]


def player_deco():
    return faceted_badge(star_outline(5, 0.2, 0.085), 0.4)


def obstacle_deco():
    return faceted_badge(cross_outline(0.17, 0.055), 0.34)


MESHES = {
    "box": level_box,
    "movable_base": lambda: chamfered_cube(BLOCK_HALF_WIDTH, MOVABLE_CHAMFER),
    "immovable_base": lambda: chamfered_cube(BLOCK_HALF_WIDTH, IMMOVABLE_CHAMFER),
    "goal": goal,
    "player_deco": player_deco,
    "obstacle_deco": obstacle_deco,
}


# --- checks and output ------------------------------------------------------------------------------

def check_winding(name, mesh):
    """Every triangle must face the way its normals point, and no triangle may be degenerate."""
    for corners in mesh.triangles:
        (p0, _, n0), (p1, _, n1), (p2, _, n2) = corners
        facing = cross(sub(p1, p0), sub(p2, p0))
        area = math.sqrt(dot(facing, facing)) / 2
        if area < 1e-9:
            raise SystemExit(f"{name}: degenerate triangle {corners}")
        if dot(facing, add(add(n0, n1), n2)) <= 0:
            raise SystemExit(f"{name}: triangle winds against its normals {corners}")


def number(value):
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def write_obj(name, mesh, path):
    tables = {"v": {}, "vt": {}, "vn": {}}
    lines = []
    faces = []
    for corners in mesh.triangles:
        refs = []
        for position, uv, normal in corners:
            ids = []
            for key, values in (("v", position), ("vt", uv), ("vn", normal)):
                text = " ".join(number(x) for x in values)
                if text not in tables[key]:
                    tables[key][text] = len(tables[key]) + 1
                ids.append(str(tables[key][text]))
            refs.append("/".join(ids))
        faces.append("f " + " ".join(refs))
    lines.append(f"# {name}: written by tools/make_meshes.py")
    lines.append(f"o {name}")
    for key in ("v", "vt", "vn"):
        lines.extend(f"{key} {text}" for text in tables[key])
    lines.extend(faces)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def write_all(output_dir):
    os.makedirs(output_dir, exist_ok=True)
    for name, build in MESHES.items():
        mesh = build()
        check_winding(name, mesh)
        path = os.path.join(output_dir, name + ".obj")
        write_obj(name, mesh, path)
        print(f"{os.path.relpath(path)}: {len(mesh.triangles)} triangles")


if __name__ == "__main__":
    write_all(OUTPUT_DIR)
