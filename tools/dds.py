"""Block-compressed DDS writing for the project's textures and test fixtures.

RGBA8 images are encoded to BC1 (opaque or with 1-bit alpha), BC2 and BC3, with full mip chains
built in linear light, and written with the legacy header (FourCC DXT1 to DXT5) or the DX10
extended header. `DdsHeader` lets a caller set every field freely for malformed files, and
`write_png` writes a preview that an image viewer can show. Standard library only.
"""

import math
import struct
import zlib
from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

# Header flags (dwFlags).
DDSD_CAPS = 0x1
DDSD_HEIGHT = 0x2
DDSD_WIDTH = 0x4
DDSD_PITCH = 0x8
DDSD_PIXELFORMAT = 0x1000
DDSD_MIPMAPCOUNT = 0x20000
DDSD_LINEARSIZE = 0x80000
DDSD_DEPTH = 0x800000

# Pixel-format flags.
DDPF_ALPHAPIXELS = 0x1
DDPF_FOURCC = 0x4
DDPF_RGB = 0x40

# Caps.
DDSCAPS_COMPLEX = 0x8
DDSCAPS_TEXTURE = 0x1000
DDSCAPS_MIPMAP = 0x400000
DDSCAPS2_CUBEMAP = 0x200
DDSCAPS2_CUBEMAP_ALL_FACES = 0xFC00
DDSCAPS2_VOLUME = 0x200000

# DX10 extension.
DDS_DIMENSION_TEXTURE1D = 2
DDS_DIMENSION_TEXTURE2D = 3
DDS_DIMENSION_TEXTURE3D = 4
DDS_RESOURCE_MISC_TEXTURECUBE = 0x4

HEADER_SIZE = 124
PIXEL_FORMAT_SIZE = 32
MAGIC = b"DDS "

# Block families: bytes per 4 x 4 block, legacy FourCC (plain, premultiplied), DXGI (UNORM, sRGB).
BLOCK_BYTES = {"BC1": 8, "BC1A": 8, "BC2": 16, "BC3": 16}
FOURCC = {"BC1": (b"DXT1", None), "BC1A": (b"DXT1", None), "BC2": (b"DXT3", b"DXT2"),
          "BC3": (b"DXT5", b"DXT4")}
DXGI = {"BC1": (71, 72), "BC1A": (71, 72), "BC2": (74, 75), "BC3": (77, 78)}

# BC1 treats texels below this alpha as transparent.
BC1_ALPHA_THRESHOLD = 128


class Image:
    """RGBA8 pixels, row-major from the top row, four bytes a texel."""

    def __init__(self, width: int, height: int, pixels: Optional[bytes] = None):
        if width < 1 or height < 1:
            raise ValueError("image extent must be at least 1 x 1")
        self.width = width
        self.height = height
        self.pixels = bytearray(pixels) if pixels is not None else bytearray(width * height * 4)
        if len(self.pixels) != width * height * 4:
            raise ValueError("pixel data does not match the extent")

    @classmethod
    def from_function(cls, width: int, height: int, shade) -> "Image":
        """shade(x, y) gives sRGB-encoded (r, g, b, a) in 0..1; values are clamped and rounded."""
        pixels = bytearray(width * height * 4)
        o = 0
        for y in range(height):
            for x in range(width):
                for channel in shade(x, y):
                    pixels[o] = to_byte(channel)
                    o += 1
        return cls(width, height, pixels)

    def texel(self, x: int, y: int) -> Tuple[int, int, int, int]:
        o = (y * self.width + x) * 4
        return tuple(self.pixels[o:o + 4])


def to_byte(value: float) -> int:
    return min(255, max(0, int(value * 255.0 + 0.5)))


# ---------------------------------------------------------------------------------------------
# Mip chains

_SRGB_TO_LINEAR = [((c / 255.0) / 12.92) if c <= 10 else (((c / 255.0) + 0.055) / 1.055) ** 2.4
                   for c in range(256)]


def _linear_to_srgb_byte(value: float) -> int:
    if value <= 0.0031308:
        encoded = value * 12.92
    else:
        encoded = 1.055 * value ** (1.0 / 2.4) - 0.055
    return to_byte(encoded)


def mip_extents(width: int, height: int) -> List[Tuple[int, int]]:
    """max(1, W >> L) x max(1, H >> L) for every level down to 1 x 1."""
    extents = []
    level = 0
    while True:
        w, h = max(1, width >> level), max(1, height >> level)
        extents.append((w, h))
        if w == 1 and h == 1:
            return extents
        level += 1


def _box_weights(source: int, target: int) -> List[List[Tuple[int, float]]]:
    """For each target texel, the source texels it covers and their share of its area."""
    scale = source / target
    weights = []
    for t in range(target):
        start, end = t * scale, (t + 1) * scale
        row = []
        s = int(start)
        while s < end and s < source:
            overlap = min(end, s + 1) - max(start, s)
            if overlap > 1e-12:
                row.append((s, overlap / scale))
            s += 1
        weights.append(row)
    return weights


def _downsample(values: List[float], width: int, height: int, target_w: int, target_h: int):
    """Area-weighted box filter of interleaved four-channel floats."""
    across = _box_weights(width, target_w)
    down = _box_weights(height, target_h)
    rows = []
    for y in range(height):
        base = y * width * 4
        row = [0.0] * (target_w * 4)
        for tx, taps in enumerate(across):
            r = g = b = a = 0.0
            for sx, wgt in taps:
                o = base + sx * 4
                r += values[o] * wgt
                g += values[o + 1] * wgt
                b += values[o + 2] * wgt
                a += values[o + 3] * wgt
            row[tx * 4:tx * 4 + 4] = (r, g, b, a)
        rows.append(row)
    result = []
    for taps in down:
        out = [0.0] * (target_w * 4)
        for sy, wgt in taps:
            row = rows[sy]
            for i in range(target_w * 4):
                out[i] += row[i] * wgt
        result.extend(out)
    return result


def build_mip_chain(image: Image) -> List[Image]:
    """Every level down to 1 x 1; colour is averaged in linear light, alpha as it is."""
    linear = []
    for o in range(0, len(image.pixels), 4):
        r, g, b, a = image.pixels[o:o + 4]
        linear.extend((_SRGB_TO_LINEAR[r], _SRGB_TO_LINEAR[g], _SRGB_TO_LINEAR[b], a / 255.0))
    levels = [image]
    w, h = image.width, image.height
    for tw, th in mip_extents(image.width, image.height)[1:]:
        linear = _downsample(linear, w, h, tw, th)
        w, h = tw, th
        pixels = bytearray(w * h * 4)
        for o in range(0, len(linear), 4):
            pixels[o] = _linear_to_srgb_byte(linear[o])
            pixels[o + 1] = _linear_to_srgb_byte(linear[o + 1])
            pixels[o + 2] = _linear_to_srgb_byte(linear[o + 2])
            pixels[o + 3] = to_byte(linear[o + 3])
        levels.append(Image(w, h, pixels))
    return levels


# ---------------------------------------------------------------------------------------------
# Colour endpoints (shared by BC1, BC2 and BC3)

def _pack565(c) -> int:
    r = min(31, max(0, int(c[0] * 31.0 / 255.0 + 0.5)))
    g = min(63, max(0, int(c[1] * 63.0 / 255.0 + 0.5)))
    b = min(31, max(0, int(c[2] * 31.0 / 255.0 + 0.5)))
    return (r << 11) | (g << 5) | b


def unpack565(v: int) -> Tuple[int, int, int]:
    r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def colour_palette(c0: int, c1: int, four_colour: bool) -> List[Tuple[int, int, int]]:
    """The decoded colours of a block's endpoints; the fourth of a three-colour block is black."""
    a, b = unpack565(c0), unpack565(c1)
    if four_colour:
        return [a, b, tuple((2 * a[i] + b[i]) // 3 for i in range(3)),
                tuple((a[i] + 2 * b[i]) // 3 for i in range(3))]
    return [a, b, tuple((a[i] + b[i]) // 2 for i in range(3)), (0, 0, 0)]


def _principal_endpoints(points):
    n = len(points)
    mean = [sum(p[i] for p in points) / n for i in range(3)]
    cov = [[0.0] * 3 for _ in range(3)]
    for p in points:
        d = (p[0] - mean[0], p[1] - mean[1], p[2] - mean[2])
        for i in range(3):
            for j in range(i, 3):
                cov[i][j] += d[i] * d[j]
    for i in range(3):
        for j in range(i):
            cov[i][j] = cov[j][i]
    # Power iteration from the widest channel converges on the principal axis.
    k = max(range(3), key=lambda i: cov[i][i])
    axis = [cov[k][0], cov[k][1], cov[k][2]]
    for _ in range(8):
        nxt = [sum(cov[i][j] * axis[j] for j in range(3)) for i in range(3)]
        norm = math.sqrt(sum(v * v for v in nxt))
        if norm < 1e-9:
            break
        axis = [v / norm for v in nxt]
    norm = math.sqrt(sum(v * v for v in axis))
    if norm < 1e-9:
        return mean, mean
    axis = [v / norm for v in axis]
    ts = [sum((p[i] - mean[i]) * axis[i] for i in range(3)) for p in points]
    lo, hi = min(ts), max(ts)
    return ([mean[i] + axis[i] * hi for i in range(3)], [mean[i] + axis[i] * lo for i in range(3)])


def _nearest(points, palette, count):
    indices = []
    error = 0
    entries = list(enumerate(palette[:count]))
    for r, g, b in points:
        best, best_d = 0, 1 << 30
        for i, (pr, pg, pb) in entries:
            d = (r - pr) * (r - pr) + (g - pg) * (g - pg) + (b - pb) * (b - pb)
            if d < best_d:
                best, best_d = i, d
        indices.append(best)
        error += best_d
    return indices, error


def _least_squares(points, indices, weights):
    """Endpoints that minimise the error for fixed indices; weights[i] is the share of c0."""
    aa = ab = bb = 0.0
    ap = [0.0, 0.0, 0.0]
    bp = [0.0, 0.0, 0.0]
    for p, idx in zip(points, indices):
        a = weights[idx]
        b = 1.0 - a
        aa += a * a
        ab += a * b
        bb += b * b
        for i in range(3):
            ap[i] += a * p[i]
            bp[i] += b * p[i]
    det = aa * bb - ab * ab
    if abs(det) < 1e-9:
        return None
    c0 = [(bb * ap[i] - ab * bp[i]) / det for i in range(3)]
    c1 = [(aa * bp[i] - ab * ap[i]) / det for i in range(3)]
    return c0, c1


# One step of an endpoint channel in 565 space: red, green, blue of c0, then of c1.
_ENDPOINT_STEPS = [d * sign for d in (1 << 11, 1 << 5, 1) for sign in (1, -1)]
_CHANNEL_MASKS = {1 << 11: 31 << 11, 1 << 5: 63 << 5, 1: 31}


def _step(c: int, delta: int) -> Optional[int]:
    unit = abs(delta)
    field = c & _CHANNEL_MASKS[unit]
    moved = field + delta
    if moved < 0 or moved > _CHANNEL_MASKS[unit]:
        return None
    return (c & ~_CHANNEL_MASKS[unit]) | moved


def _fit_colour(points, four_colour):
    """Best endpoints and indices for the points: principal axis, least-squares refinement,
    then single 565 steps of each endpoint channel while they lower the error (rounding each
    endpoint on its own misses combinations such as a colour between two quantised levels)."""
    count = 4 if four_colour else 3
    weights = [1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0] if four_colour else [1.0, 0.0, 0.5]

    def evaluate(c0, c1):
        return _nearest(points, colour_palette(c0, c1, four_colour)[:count], count)

    e0, e1 = _principal_endpoints(points)
    starts = [(e0, e1)]
    if four_colour:
        # Three evenly spaced clusters fit four colours only with one end pushed outwards.
        half = [(a - b) / 2 for a, b in zip(e0, e1)]
        starts += [([a + h for a, h in zip(e0, half)], e1), (e0, [b - h for b, h in zip(e1, half)])]
    best = None
    for e0, e1 in starts:
        for _ in range(4):
            c0, c1 = _pack565(e0), _pack565(e1)
            indices, error = evaluate(c0, c1)
            if best is None or error < best[0]:
                best = (error, c0, c1, indices)
            if error == 0:
                break
            refined = _least_squares(points, indices, weights)
            if refined is None:
                break
            e0, e1 = refined
        if best[0] == 0:
            break
    improved = best[0] > 0
    while improved:
        improved = False
        for which in (0, 1):
            for delta in _ENDPOINT_STEPS:
                ends = [best[1], best[2]]
                moved = _step(ends[which], delta)
                if moved is None:
                    continue
                ends[which] = moved
                indices, error = evaluate(*ends)
                if error < best[0]:
                    best = (error, ends[0], ends[1], indices)
                    improved = True
    return best


def encode_colour_block(rgba: Sequence[Tuple[int, int, int, int]], punch_through: bool,
                        bc1: bool = True) -> bytes:
    """Eight bytes: two 565 endpoints and sixteen 2-bit indices.

    With punch_through (BC1 with alpha), texels below the alpha threshold take index 3 in a
    three-colour block. A BC1 block without such texels is a four-colour block with c0 > c1,
    or a three-colour block that leaves index 3 unused where that fits better (three evenly
    spaced colours, for instance). BC2 and BC3 colour blocks always hold four colours.
    """
    transparent = [punch_through and p[3] < BC1_ALPHA_THRESHOLD for p in rgba]
    opaque = [p[:3] for p, t in zip(rgba, transparent) if not t]
    if not opaque:
        return struct.pack("<HHI", 0, 0, 0xFFFFFFFF)
    three_colour = any(transparent)
    if three_colour:
        _, c0, c1, fitted = _fit_colour(opaque, False)
    else:
        error, c0, c1, fitted = _fit_colour(opaque, True)
        if bc1 and error > 0:
            error3, t0, t1, fitted3 = _fit_colour(opaque, False)
            if error3 < error:
                three_colour, c0, c1, fitted = True, t0, t1, fitted3
    it = iter(fitted)
    indices = [3 if t else next(it) for t in transparent]
    if three_colour:
        # c0 <= c1 selects three colours plus transparent black.
        if c0 > c1:
            c0, c1 = c1, c0
            indices = [{0: 1, 1: 0}.get(i, i) for i in indices]
    elif c0 < c1:
        c0, c1 = c1, c0
        indices = [i ^ 1 for i in indices]
    elif c0 == c1:
        # Equal endpoints would read as a three-colour block: index 0 alone is exact.
        indices = [0] * 16
    bits = 0
    for i, idx in enumerate(indices):
        bits |= idx << (2 * i)
    return struct.pack("<HHI", c0, c1, bits)


def _alpha_palette(a0: int, a1: int) -> List[int]:
    if a0 > a1:
        return [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
    return [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]


def _alpha_indices(alphas, palette):
    indices, error = [], 0
    for a in alphas:
        best = min(range(8), key=lambda i: abs(palette[i] - a))
        indices.append(best)
        error += (palette[best] - a) ** 2
    return indices, error


def encode_bc3_alpha_block(alphas: Sequence[int]) -> bytes:
    """Eight bytes: two alpha endpoints and sixteen 3-bit indices.

    The eight-value mode spans the block's range; the six-value mode, with exact 0 and 255, wins
    where a few extreme texels would otherwise stretch the range.
    """
    lo, hi = min(alphas), max(alphas)
    if lo == hi:
        candidates = [(hi, lo)]
    else:
        candidates = [(hi, lo)]
        inner = [a for a in alphas if 0 < a < 255]
        if inner and len(inner) < len(alphas):
            candidates.append((min(inner), max(inner)))
    best = None
    for a0, a1 in candidates:
        indices, error = _alpha_indices(alphas, _alpha_palette(a0, a1))
        if best is None or error < best[0]:
            best = (error, a0, a1, indices)
    _, a0, a1, indices = best
    bits = 0
    for i, idx in enumerate(indices):
        bits |= idx << (3 * i)
    return bytes((a0, a1)) + bits.to_bytes(6, "little")


def encode_bc2_alpha_block(alphas: Sequence[int]) -> bytes:
    bits = 0
    for i, a in enumerate(alphas):
        bits |= ((a * 15 + 127) // 255) << (4 * i)
    return bits.to_bytes(8, "little")


def _block_texels(image: Image, bx: int, by: int):
    """The 16 texels of a block; texels past the edge repeat the last row or column."""
    texels = []
    for y in range(4):
        sy = min(by * 4 + y, image.height - 1)
        for x in range(4):
            sx = min(bx * 4 + x, image.width - 1)
            texels.append(image.texel(sx, sy))
    return texels


def encode_image(image: Image, family: str) -> bytes:
    """One level's blocks, row by row."""
    out = bytearray()
    for by in range((image.height + 3) // 4):
        for bx in range((image.width + 3) // 4):
            texels = _block_texels(image, bx, by)
            if family == "BC1":
                out += encode_colour_block([t[:3] + (255,) for t in texels], False)
            elif family == "BC1A":
                out += encode_colour_block(texels, True)
            elif family == "BC2":
                out += encode_bc2_alpha_block([t[3] for t in texels])
                out += encode_colour_block(texels, False, bc1=False)
            elif family == "BC3":
                out += encode_bc3_alpha_block([t[3] for t in texels])
                out += encode_colour_block(texels, False, bc1=False)
            else:
                raise ValueError("unknown block family " + family)
    return bytes(out)


def level_size(width: int, height: int, block_bytes: int) -> int:
    return ((width + 3) // 4) * ((height + 3) // 4) * block_bytes


# ---------------------------------------------------------------------------------------------
# Decoding, for previews and for checking the encoder

def _decode_colour(block: bytes, family: str):
    """BC1 blocks with c0 <= c1 hold three colours and black (transparent in BC1A); the colour
    blocks of BC2 and BC3 always hold four."""
    c0, c1, bits = struct.unpack("<HHI", block)
    four = c0 > c1 or family in ("BC2", "BC3")
    palette = colour_palette(c0, c1, four)
    texels = []
    for i in range(16):
        idx = (bits >> (2 * i)) & 3
        alpha = 0 if (family == "BC1A" and not four and idx == 3) else 255
        texels.append(palette[idx] + (alpha,))
    return texels


def decode_image(data: bytes, width: int, height: int, family: str) -> Image:
    block_bytes = BLOCK_BYTES[family]
    image = Image(width, height)
    o = 0
    for by in range((height + 3) // 4):
        for bx in range((width + 3) // 4):
            block = data[o:o + block_bytes]
            o += block_bytes
            if family in ("BC1", "BC1A"):
                texels = _decode_colour(block, family)
            elif family == "BC2":
                bits = int.from_bytes(block[:8], "little")
                alphas = [((bits >> (4 * i)) & 15) * 17 for i in range(16)]
                texels = [c[:3] + (a,) for c, a in zip(_decode_colour(block[8:], family), alphas)]
            else:
                palette = _alpha_palette(block[0], block[1])
                bits = int.from_bytes(block[2:8], "little")
                alphas = [palette[(bits >> (3 * i)) & 7] for i in range(16)]
                texels = [c[:3] + (a,) for c, a in zip(_decode_colour(block[8:], family), alphas)]
            for i, texel in enumerate(texels):
                x, y = bx * 4 + i % 4, by * 4 + i // 4
                if x < width and y < height:
                    p = (y * width + x) * 4
                    image.pixels[p:p + 4] = bytes(texel)
    return image


# ---------------------------------------------------------------------------------------------
# Files

@dataclass
class Dx10Header:
    dxgi_format: int
    resource_dimension: int = DDS_DIMENSION_TEXTURE2D
    misc_flag: int = 0
    array_size: int = 1
    misc_flags2: int = 0

    def pack(self) -> bytes:
        return struct.pack("<5I", self.dxgi_format, self.resource_dimension, self.misc_flag,
                           self.array_size, self.misc_flags2)


@dataclass
class DdsHeader:
    """Every field of a DDS file's header, in file order; pack() writes them as they are."""
    width: int
    height: int
    flags: int = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    pitch_or_linear_size: int = 0
    depth: int = 0
    mip_map_count: int = 0
    reserved1: List[int] = field(default_factory=lambda: [0] * 11)
    pf_flags: int = DDPF_FOURCC
    four_cc: bytes = b"\0\0\0\0"
    rgb_bit_count: int = 0
    r_mask: int = 0
    g_mask: int = 0
    b_mask: int = 0
    a_mask: int = 0
    caps: int = DDSCAPS_TEXTURE
    caps2: int = 0
    caps3: int = 0
    caps4: int = 0
    reserved2: int = 0
    magic: bytes = MAGIC
    size: int = HEADER_SIZE
    pf_size: int = PIXEL_FORMAT_SIZE
    dx10: Optional[Dx10Header] = None

    def pack(self) -> bytes:
        out = self.magic
        out += struct.pack("<7I", self.size, self.flags, self.height, self.width,
                           self.pitch_or_linear_size, self.depth, self.mip_map_count)
        out += struct.pack("<11I", *self.reserved1)
        out += struct.pack("<2I", self.pf_size, self.pf_flags) + self.four_cc
        out += struct.pack("<5I", self.rgb_bit_count, self.r_mask, self.g_mask, self.b_mask,
                           self.a_mask)
        out += struct.pack("<5I", self.caps, self.caps2, self.caps3, self.caps4, self.reserved2)
        if self.dx10 is not None:
            out += self.dx10.pack()
        return out


def compressed_header(width: int, height: int, levels: int, family: str, dx10: bool = False,
                      srgb: bool = False, premultiplied: bool = False) -> DdsHeader:
    """A well-formed header for a block-compressed 2D texture of the given levels."""
    header = DdsHeader(width, height)
    header.flags |= DDSD_LINEARSIZE
    header.pitch_or_linear_size = level_size(width, height, BLOCK_BYTES[family])
    header.mip_map_count = levels
    if levels > 1:
        header.flags |= DDSD_MIPMAPCOUNT
        header.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP
    if dx10:
        header.four_cc = b"DX10"
        header.dx10 = Dx10Header(DXGI[family][1 if srgb else 0])
    else:
        plain, premul = FOURCC[family]
        if premultiplied and premul is None:
            raise ValueError(family + " has no premultiplied FourCC")
        header.four_cc = premul if premultiplied else plain
        if family == "BC1A":
            header.pf_flags |= DDPF_ALPHAPIXELS
    return header


def _premultiply(image: Image) -> Image:
    out = Image(image.width, image.height, image.pixels)
    for o in range(0, len(out.pixels), 4):
        a = out.pixels[o + 3] / 255.0
        for c in range(3):
            linear = _SRGB_TO_LINEAR[out.pixels[o + c]] * a
            out.pixels[o + c] = _linear_to_srgb_byte(linear)
    return out


def encode_dds(image: Image, family: str, mips: bool = True, dx10: bool = False,
               srgb: bool = False, premultiplied: bool = False) -> bytes:
    """A whole DDS file: header and every level's blocks.

    premultiplied multiplies colour by alpha and writes DXT2 (BC2) or DXT4 (BC3).
    """
    if premultiplied:
        image = _premultiply(image)
    levels = build_mip_chain(image) if mips else [image]
    header = compressed_header(image.width, image.height, len(levels), family, dx10, srgb,
                               premultiplied)
    payload = b"".join(encode_image(level, family) for level in levels)
    return header.pack() + payload


def write_dds(path: str, image: Image, family: str, **options) -> None:
    with open(path, "wb") as f:
        f.write(encode_dds(image, family, **options))


def write_file(path: str, data: bytes) -> None:
    with open(path, "wb") as f:
        f.write(data)


def decode_dds(data: bytes) -> List[Image]:
    """Every level of a well-formed 2D file of one of the four families."""
    width, height = struct.unpack_from("<2I", data, 12)[::-1]
    levels = max(1, struct.unpack_from("<I", data, 28)[0])
    pf_flags, four_cc = struct.unpack_from("<I4s", data, 80)
    offset = 128
    if four_cc == b"DX10":
        dxgi = struct.unpack_from("<I", data, 128)[0]
        family = next(f for f in ("BC1", "BC2", "BC3") if dxgi in DXGI[f])
        offset += 20
    else:
        family = {b"DXT1": "BC1A" if pf_flags & DDPF_ALPHAPIXELS else "BC1", b"DXT2": "BC2",
                  b"DXT3": "BC2", b"DXT4": "BC3", b"DXT5": "BC3"}[four_cc]
    images = []
    for w, h in mip_extents(width, height)[:levels]:
        size = level_size(w, h, BLOCK_BYTES[family])
        images.append(decode_image(data[offset:offset + size], w, h, family))
        offset += size
    return images


def opaque(image: Image) -> Image:
    out = Image(image.width, image.height, image.pixels)
    out.pixels[3::4] = bytes([255]) * (image.width * image.height)
    return out


def alpha_as_grey(image: Image) -> Image:
    out = Image(image.width, image.height)
    for o in range(0, len(out.pixels), 4):
        a = image.pixels[o + 3]
        out.pixels[o:o + 4] = bytes((a, a, a, 255))
    return out


def encode_png(image: Image) -> bytes:
    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    stride = image.width * 4
    raw = b"".join(b"\0" + bytes(image.pixels[y * stride:(y + 1) * stride])
                   for y in range(image.height))
    ihdr = struct.pack(">IIBBBBB", image.width, image.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write_png(path: str, image: Image) -> None:
    write_file(path, encode_png(image))


def mip_strip(levels: Sequence[Image]) -> Image:
    """Every level side by side on a transparent background, for previews."""
    width = sum(level.width for level in levels) + 2 * (len(levels) - 1)
    height = max(level.height for level in levels)
    strip = Image(width, height)
    x0 = 0
    for level in levels:
        for y in range(level.height):
            src = y * level.width * 4
            dst = (y * width + x0) * 4
            strip.pixels[dst:dst + level.width * 4] = level.pixels[src:src + level.width * 4]
        x0 += level.width + 2
    return strip


def stack(images: Sequence[Image]) -> Image:
    """Images one below the other, left-aligned, on a transparent background."""
    width = max(image.width for image in images)
    out = Image(width, sum(image.height for image in images))
    y0 = 0
    for image in images:
        for y in range(image.height):
            dst = ((y0 + y) * width) * 4
            out.pixels[dst:dst + image.width * 4] = image.pixels[y * image.width * 4:
                                                                 (y + 1) * image.width * 4]
        y0 += image.height
    return out
