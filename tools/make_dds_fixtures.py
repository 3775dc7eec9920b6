"""Writes the DDS reader's test files and their README into tests/fixtures/dds/ (or a given folder).

Payload bytes are a fixed pseudo-random pattern (xorshift32, seeded per level), so a test can
compare what was uploaded with the file; every bit pattern is a valid block.
"""

import os
import sys

import dds

OUT_DIR = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "dds")

FORMAT_NAMES = {132: "VK_FORMAT_BC1_RGB_SRGB_BLOCK (132)",
                134: "VK_FORMAT_BC1_RGBA_SRGB_BLOCK (134)",
                136: "VK_FORMAT_BC2_SRGB_BLOCK (136)",
                138: "VK_FORMAT_BC3_SRGB_BLOCK (138)"}
MALFORMED = "malformed: every query ends in \"Unable to load DDS image file from path[<path>]\""
RGBA8_BYTES_PER_TEXEL = 4


def pattern(level: int, count: int) -> bytes:
    state = (0x9E3779B9 * (level + 1)) & 0xFFFFFFFF
    out = bytearray(count)
    for i in range(count):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state & 0xFF
    return bytes(out)


def level_sizes(width, height, levels, block_bytes):
    return [dds.level_size(max(1, width >> L), max(1, height >> L), block_bytes)
            for L in range(levels)]


def chain_payload(width, height, levels, block_bytes, copies=1):
    sizes = level_sizes(width, height, levels, block_bytes)
    return b"".join(pattern(L, size) for L, size in enumerate(sizes)) * copies


def compressed(width, height, levels, family, copies=1, **header_options):
    header = dds.compressed_header(width, height, levels, family, **header_options)
    return header, chain_payload(width, height, levels, dds.BLOCK_BYTES[family], copies)


def describe_valid(width, height, levels, vk_format, block_bytes):
    sizes = level_sizes(width, height, levels, block_bytes)
    extents = ", ".join("%dx%d" % (max(1, width >> L), max(1, height >> L)) for L in range(levels))
    return ("valid: %s, %d level%s (%s), level bytes %s; level %d ends in the level error"
            % (FORMAT_NAMES[vk_format], levels, "" if levels == 1 else "s", extents,
               "/".join(str(s) for s in sizes), levels))


def valid(name, what, width, height, levels, family, vk_format, **header_options):
    header, payload = compressed(width, height, levels, family, **header_options)
    return (name, header.pack() + payload,
            what + "; " + describe_valid(width, height, levels, vk_format,
                                         dds.BLOCK_BYTES[family]))


def unsupported(name, what, header, payload, levels):
    return (name, header.pack() + payload,
            "%s; well-formed, %d levels: levels 0 to %d end in the unsupported-format error, "
            "level %d in the level error" % (what, levels, levels - 1, levels))


def malformed(name, what, data):
    return (name, data, what + "; " + MALFORMED)


def header_with(header, **fields):
    for key, value in fields.items():
        setattr(header, key, value)
    return header


def valid_fixtures():
    fixtures = [
        valid("bc1_rgb_16x8.dds", "DXT1 without DDPF_ALPHAPIXELS", 16, 8, 5, "BC1", 132),
        valid("bc1_rgba_16x8.dds", "DXT1 with DDPF_ALPHAPIXELS", 16, 8, 5, "BC1A", 134),
        valid("bc2_dxt2_16x8.dds", "DXT2", 16, 8, 5, "BC2", 136, premultiplied=True),
        valid("bc2_dxt3_16x8.dds", "DXT3", 16, 8, 5, "BC2", 136),
        valid("bc3_dxt4_16x8.dds", "DXT4", 16, 8, 5, "BC3", 138, premultiplied=True),
        valid("bc3_dxt5_16x8.dds", "DXT5", 16, 8, 5, "BC3", 138),
    ]
    # DXGI's BC1 always carries 1-bit alpha, so both BC1 values read as the RGBA format.
    for family, (unorm, srgb), vk_format in [("BC1", dds.DXGI["BC1"], 134),
                                             ("BC2", dds.DXGI["BC2"], 136),
                                             ("BC3", dds.DXGI["BC3"], 138)]:
        for dxgi, is_srgb in [(unorm, False), (srgb, True)]:
            fixtures.append(valid("dx10_dxgi%d_16x8.dds" % dxgi, "DX10 header, DXGI %d" % dxgi,
                                  16, 8, 5, family, vk_format, dx10=True, srgb=is_srgb))
    fixtures += [
        valid("bc1_rgb_13x7.dds", "DXT1, non-power-of-two, every level", 13, 7, 4, "BC1", 132),
        valid("bc3_dxt5_100x60.dds", "DXT5, non-power-of-two, every level", 100, 60, 7, "BC3",
              138),
        valid("bc1_rgb_256x128.dds", "DXT1, every level", 256, 128, 9, "BC1", 132),
        valid("bc1_rgb_8x8_one_level.dds", "DXT1, one level (no DDSD_MIPMAPCOUNT, count 1)",
              8, 8, 1, "BC1", 132),
        valid("bc1_rgb_16384x1.dds", "DXT1, the widest extent accepted, one level",
              16384, 1, 1, "BC1", 132),
        valid("bc1_rgb_1x16384.dds", "DXT1, the tallest extent accepted, one level",
              1, 16384, 1, "BC1", 132),
    ]
    header, payload = compressed(8, 8, 1, "BC1")
    header.mip_map_count = 0
    fixtures.append((
        "bc1_rgb_8x8_mip_count_0.dds", header.pack() + payload,
        "DXT1, mip-map count 0 without DDSD_MIPMAPCOUNT, as single-level writers leave it; "
        + describe_valid(8, 8, 1, 132, 8)))
    return fixtures


def rgba8_header(width, height, levels):
    header = dds.DdsHeader(width, height)
    header.flags |= dds.DDSD_PITCH | dds.DDSD_MIPMAPCOUNT
    header.pitch_or_linear_size = width * RGBA8_BYTES_PER_TEXEL
    header.mip_map_count = levels
    header.caps |= dds.DDSCAPS_COMPLEX | dds.DDSCAPS_MIPMAP
    header.pf_flags = dds.DDPF_RGB | dds.DDPF_ALPHAPIXELS
    header.rgb_bit_count = 32
    header.r_mask, header.g_mask, header.b_mask, header.a_mask = (
        0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)
    return header


def unsupported_fixtures():
    rgba8_payload = b"".join(pattern(L, max(1, 8 >> L) ** 2 * RGBA8_BYTES_PER_TEXEL)
                             for L in range(4))
    bc7 = dds.compressed_header(8, 8, 4, "BC3", dx10=True)
    bc7.dx10.dxgi_format = 98
    bc4 = dds.compressed_header(8, 8, 4, "BC1")
    bc4.four_cc = b"ATI1"
    return [
        unsupported("rgba8_8x8.dds", "uncompressed 32-bit RGBA, 4 levels",
                    rgba8_header(8, 8, 4), rgba8_payload, 4),
        unsupported("dx10_bc7_8x8.dds", "DX10 header, DXGI 98 (BC7), 4 levels", bc7,
                    chain_payload(8, 8, 4, 16), 4),
        unsupported("bc4_ati1_8x8.dds", "FourCC ATI1 (BC4), 4 levels", bc4,
                    chain_payload(8, 8, 4, 8), 4),
    ]


def legacy_file(width, height, levels, family="BC1", copies=1, keep=None, **fields) -> bytes:
    """A legacy-header file with header fields replaced and its data cut to `keep` bytes."""
    header = header_with(dds.compressed_header(width, height, levels, family), **fields)
    if keep == 0:
        return header.pack()
    return header.pack() + chain_payload(width, height, levels, dds.BLOCK_BYTES[family],
                                         copies)[:keep]


def dx10_file(copies=1, **fields) -> bytes:
    header, payload = compressed(8, 8, 4, "BC1", copies, dx10=True)
    header.dx10 = header_with(header.dx10, **fields)
    return header.pack() + payload


def malformed_fixtures():
    plain_flags = dds.compressed_header(8, 8, 4, "BC1").flags
    cube = dds.DDSCAPS2_CUBEMAP | dds.DDSCAPS2_CUBEMAP_ALL_FACES
    return [malformed(name, what, data) for name, what, data in [
        ("empty.dds", "0 bytes", b""),
        ("magic_only.dds", "the magic alone", b"DDS "),
        ("short_header.dds", "the magic and 60 of the header's 124 bytes",
         legacy_file(16, 8, 5)[:64]),
        ("short_dx10_header.dds", "FourCC DX10 with 12 of the extension's 20 bytes",
         dx10_file()[:140]),
        ("bad_magic.dds", "magic \"XDS \" before a valid DXT1 file",
         legacy_file(16, 8, 5, magic=b"XDS ")),
        ("bad_header_size.dds", "header size field 100 instead of 124",
         legacy_file(16, 8, 5, size=100)),
        ("bad_pixel_format_size.dds", "pixel-format size field 24 instead of 32",
         legacy_file(16, 8, 5, pf_size=24)),
        ("zero_width.dds", "DXT1, width 0, height 8, one level", legacy_file(0, 8, 1)),
        ("zero_height.dds", "DXT1, width 8, height 0, one level", legacy_file(8, 0, 1)),
        ("width_16385.dds", "DXT1, 16385 x 1, one level with all its data",
         legacy_file(16385, 1, 1)),
        ("height_16385.dds", "DXT1, 1 x 16385, one level with all its data",
         legacy_file(1, 16385, 1)),
        ("too_many_levels_8x4.dds", "DXT1, 8 x 4 with mip-map count 5 (at most 4) and data for 5",
         legacy_file(8, 4, 5)),
        ("mip_count_4294967295_8x4.dds", "DXT1, 8 x 4 with mip-map count 0xFFFFFFFF",
         legacy_file(8, 4, 4, mip_map_count=0xFFFFFFFF)),
        ("cube_8x8.dds", "DXT1 cube map (DDSCAPS2_CUBEMAP, all faces), 6 faces of 4 levels",
         legacy_file(8, 8, 4, copies=6, caps2=cube)),
        ("volume_8x8x2.dds",
         "DXT1 volume (DDSCAPS2_VOLUME, depth 2), data of two 4-level chains",
         legacy_file(8, 8, 4, copies=2, caps2=dds.DDSCAPS2_VOLUME, depth=2,
                     flags=plain_flags | dds.DDSD_DEPTH)),
        ("header_only_16x8.dds", "DXT1 16 x 8, 5 levels, no data", legacy_file(16, 8, 5, keep=0)),
        ("truncated_16x8.dds", "DXT1 16 x 8, 5 levels, the last byte missing",
         legacy_file(16, 8, 5, keep=-1)),
        ("huge_16384x16384_no_data.dds",
         "DXT5 16384 x 16384, 15 levels (about 358 MB), no data: refused before any allocation",
         legacy_file(16384, 16384, 15, "BC3", keep=0)),
        ("dx10_cube_8x8.dds", "DX10 BC1 with DDS_RESOURCE_MISC_TEXTURECUBE, 6 faces",
         dx10_file(copies=6, misc_flag=dds.DDS_RESOURCE_MISC_TEXTURECUBE)),
        ("dx10_array_8x8.dds", "DX10 BC1 with array size 2 and data for both",
         dx10_file(copies=2, array_size=2)),
        ("dx10_array_size_0_8x8.dds", "DX10 BC1 with array size 0", dx10_file(array_size=0)),
        ("dx10_texture3d_8x8.dds", "DX10 BC1 with resource dimension 3D (4)",
         dx10_file(resource_dimension=dds.DDS_DIMENSION_TEXTURE3D)),
        ("dx10_texture1d_8x8.dds", "DX10 BC1 with resource dimension 1D (2)",
         dx10_file(resource_dimension=dds.DDS_DIMENSION_TEXTURE1D)),
    ]]


def all_fixtures():
    return valid_fixtures() + unsupported_fixtures() + malformed_fixtures()


def readme(fixtures) -> str:
    lines = [
        "# DDS reader fixtures",
        "",
        "Written by tools/make_dds_fixtures.py; do not edit by hand. Level L of a file is",
        "max(1, W >> L) x max(1, H >> L), ceil(w/4) * ceil(h/4) blocks of 8 (BC1) or 16 bytes.",
        "Payload bytes: level L is xorshift32 output (low byte of each step) seeded with",
        "0x9E3779B9 * (L + 1); the level error is \"The specificed level[L] is not available",
        "...\". Every line: the file, what it is, what the reader must answer.",
        "",
    ]
    lines += ["- `%s` (%d bytes): %s." % (name, len(data), text) for name, data, text in fixtures]
    return "\n".join(lines) + "\n"


def write_all(out_dir: str) -> None:
    os.makedirs(out_dir, exist_ok=True)
    fixtures = all_fixtures()
    for name, data, _ in fixtures:
        dds.write_file(os.path.join(out_dir, name), data)
    with open(os.path.join(out_dir, "README.md"), "w") as f:
        f.write(readme(fixtures))


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else OUT_DIR)
