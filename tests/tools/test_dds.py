import math
import os
import random
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import dds  # noqa: E402


def solid(width, height, rgba):
    return dds.Image(width, height, bytes(rgba) * (width * height))


def smooth(width, height):
    return dds.Image.from_function(width, height, lambda x, y: (
        0.2 + 0.6 * x / (width - 1), 0.3 + 0.2 * y / (height - 1),
        0.5 + 0.2 * math.sin((x + y) * 0.1), (x + y) / (width + height - 2)))


def rms(a, b, channel):
    total = sum((a.pixels[i] - b.pixels[i]) ** 2 for i in range(channel, len(a.pixels), 4))
    return math.sqrt(total / (a.width * a.height))


def unpack_header(data):
    fields = struct.unpack_from("<7I", data, 4)
    pf_flags, four_cc = struct.unpack_from("<I4s", data, 80)
    caps = struct.unpack_from("<I", data, 108)[0]
    return {"size": fields[0], "flags": fields[1], "height": fields[2], "width": fields[3],
            "linear_size": fields[4], "mips": fields[6], "pf_flags": pf_flags,
            "four_cc": four_cc, "caps": caps}


class MipChain(unittest.TestCase):
    def test_extents_halve_down_to_one_by_one(self):
        cases = [
            ((13, 7), [(13, 7), (6, 3), (3, 1), (1, 1)]),
            ((256, 128), [(256 >> i, max(1, 128 >> i)) for i in range(9)]),
            ((100, 60), [(100, 60), (50, 30), (25, 15), (12, 7), (6, 3), (3, 1), (1, 1)]),
            ((1, 1), [(1, 1)]),
            ((1, 4), [(1, 4), (1, 2), (1, 1)]),
        ]
        for extent, expected in cases:
            self.assertEqual(dds.mip_extents(*extent), expected, extent)
            chain = dds.build_mip_chain(solid(*extent, (9, 9, 9, 9)))
            self.assertEqual([(l.width, l.height) for l in chain], expected, extent)

    def test_colour_is_averaged_in_linear_light_and_alpha_as_stored(self):
        # Black and white average to linear 0.5, which is sRGB 188, not 128.
        checker = dds.Image(2, 2, bytes([0, 0, 0, 0, 255, 255, 255, 255] * 2))
        self.assertEqual(dds.build_mip_chain(checker)[1].texel(0, 0), (188, 188, 188, 128))

    def test_odd_extents_weigh_every_source_texel_by_its_area(self):
        # 3 x 1 -> 1 x 1 covers all three texels equally: linear 1/3 is sRGB 156.
        row = dds.Image(3, 1, bytes([255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]))
        self.assertEqual(dds.build_mip_chain(row)[1].texel(0, 0), (156, 0, 0, 255))
        # 5 x 1 -> 2 x 1: the middle texel is split between both halves.
        row = dds.Image(5, 1, bytes([0, 0, 0, 255] * 2 + [255, 0, 0, 255] + [0, 0, 0, 255] * 2))
        level = dds.build_mip_chain(row)[1]
        self.assertEqual(level.texel(0, 0), level.texel(1, 0))
        self.assertEqual(level.texel(0, 0)[0], 124)  # linear 0.2 on each side


class Blocks(unittest.TestCase):
    def test_colour_fit_beats_the_bounding_box_by_far(self):
        # Blocks of a ramp in a random direction, a weaker cross ramp and noise, as in textures.
        rnd = random.Random(3)
        fitted = naive = 0
        for _ in range(200):
            base = [rnd.randint(0, 255) for _ in range(3)]
            along = [rnd.uniform(-60, 60) for _ in range(3)]
            across = [rnd.uniform(-20, 20) for _ in range(3)]
            texels = [tuple(max(0, min(255, int(base[k] + along[k] * x / 3 + across[k] * y / 3
                                                + rnd.uniform(-4, 4)))) for k in range(3))
                      for y in range(4) for x in range(4)]
            block = dds.encode_colour_block([t + (255,) for t in texels], False)
            decoded = dds.decode_image(block, 4, 4, "BC1")
            fitted += sum((t[k] - decoded.pixels[i * 4 + k]) ** 2
                          for i, t in enumerate(texels) for k in range(3))
            lo = [min(t[k] for t in texels) for k in range(3)]
            hi = [max(t[k] for t in texels) for k in range(3)]
            palette = dds.colour_palette(dds._pack565(hi), dds._pack565(lo), True)
            naive += sum(min(sum((t[k] - q[k]) ** 2 for k in range(3)) for q in palette)
                         for t in texels)
        self.assertLess(fitted, naive / 3)

    def test_round_trip_error_stays_small_for_every_family(self):
        image = smooth(32, 32)
        for family, colour_limit, alpha_limit in [("BC1", 4.0, None), ("BC2", 4.0, 9.0),
                                                  ("BC3", 4.0, 2.0)]:
            decoded = dds.decode_image(dds.encode_image(image, family), 32, 32, family)
            for channel in range(3):
                self.assertLess(rms(image, decoded, channel), colour_limit, (family, channel))
            if alpha_limit is not None:
                self.assertLess(rms(image, decoded, 3), alpha_limit, family)

    def test_representable_solid_colours_decode_exactly(self):
        for rgb in [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0),
                    (132, 130, 132)]:
            for family in ["BC1", "BC1A", "BC2", "BC3"]:
                block = dds.encode_image(solid(4, 4, rgb + (255,)), family)
                decoded = dds.decode_image(block, 4, 4, family)
                self.assertEqual(decoded.texel(1, 2), rgb + (255,), (rgb, family))

    def test_bc1_punch_through_uses_three_colour_blocks_only_where_texels_are_transparent(self):
        holes = (0, 5, 15)
        colours = [(255, 0, 0), (0, 0, 255)]
        texels = bytearray()
        for i in range(16):
            texels += bytes(colours[i % 2] + ((0 if i in holes else 255),))
        block = dds.encode_image(dds.Image(4, 4, texels), "BC1A")
        c0, c1 = struct.unpack_from("<HH", block)
        self.assertLessEqual(c0, c1)
        decoded = dds.decode_image(block, 4, 4, "BC1A")
        for i in range(16):
            expected = (0, 0, 0, 0) if i in holes else colours[i % 2] + (255,)
            self.assertEqual(tuple(decoded.pixels[i * 4:i * 4 + 4]), expected, i)

        ramp = bytearray(smooth(4, 4).pixels)
        ramp[3::4] = bytes([255]) * 16
        opaque = dds.encode_image(dds.Image(4, 4, ramp), "BC1A")
        c0, c1 = struct.unpack_from("<HH", opaque)
        self.assertGreater(c0, c1)
        gone = dds.decode_image(dds.encode_image(solid(4, 4, (90, 90, 90, 10)), "BC1A"), 4, 4,
                                "BC1A")
        self.assertEqual(set(gone.pixels[3::4]), {0})

    def test_bc3_alpha_keeps_its_extremes(self):
        cases = [
            [0] * 8 + [255] * 8,
            [0, 255] + [100 + i for i in range(14)],  # six-value mode: exact 0 and 255
            [37] * 16,
            [10 + 15 * i for i in range(16)],
        ]
        for alphas in cases:
            block = dds.encode_bc3_alpha_block(alphas)
            palette = dds._alpha_palette(block[0], block[1])
            bits = int.from_bytes(block[2:], "little")
            decoded = [palette[(bits >> (3 * i)) & 7] for i in range(16)]
            self.assertEqual(min(decoded), min(alphas), alphas)
            self.assertEqual(max(decoded), max(alphas), alphas)
            step = (max(alphas) - min(alphas)) / 7
            for a, d in zip(alphas, decoded):
                self.assertLessEqual(abs(a - d), step / 2 + 1, alphas)

    def test_edge_blocks_of_odd_extents_repeat_the_last_texels(self):
        image = smooth(5, 3)
        data = dds.encode_image(image, "BC3")
        self.assertEqual(len(data), 2 * 1 * 16)
        decoded = dds.decode_image(data, 5, 3, "BC3")
        self.assertLess(rms(image, decoded, 0), 3.0)


class Files(unittest.TestCase):
    def test_headers_describe_the_payload(self):
        image = smooth(13, 7)
        chain = 64 + 16 + 8 + 8
        cases = [
            # family, options, four_cc, pf alpha flag, dxgi, header bytes, payload bytes
            ("BC1", {}, b"DXT1", 0, None, 128, chain),
            ("BC1A", {}, b"DXT1", dds.DDPF_ALPHAPIXELS, None, 128, chain),
            ("BC2", {}, b"DXT3", 0, None, 128, 2 * chain),
            ("BC2", {"premultiplied": True}, b"DXT2", 0, None, 128, 2 * chain),
            ("BC3", {}, b"DXT5", 0, None, 128, 2 * chain),
            ("BC3", {"premultiplied": True}, b"DXT4", 0, None, 128, 2 * chain),
            ("BC1", {"dx10": True}, b"DX10", 0, 71, 148, chain),
            ("BC1", {"dx10": True, "srgb": True}, b"DX10", 0, 72, 148, chain),
            ("BC2", {"dx10": True}, b"DX10", 0, 74, 148, 2 * chain),
            ("BC2", {"dx10": True, "srgb": True}, b"DX10", 0, 75, 148, 2 * chain),
            ("BC3", {"dx10": True}, b"DX10", 0, 77, 148, 2 * chain),
            ("BC3", {"dx10": True, "srgb": True}, b"DX10", 0, 78, 148, 2 * chain),
        ]
        for family, options, four_cc, alpha_flag, dxgi, header_bytes, payload in cases:
            label = (family, options)
            data = dds.encode_dds(image, family, **options)
            self.assertEqual(data[:4], b"DDS ", label)
            self.assertEqual(len(data), header_bytes + payload, label)
            h = unpack_header(data)
            self.assertEqual((h["size"], h["width"], h["height"], h["mips"]), (124, 13, 7, 4),
                             label)
            self.assertEqual(h["linear_size"], 64 * (1 if family.startswith("BC1") else 2), label)
            self.assertEqual(h["flags"], 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000, label)
            self.assertEqual(h["caps"], 0x1000 | 0x8 | 0x400000, label)
            self.assertEqual(h["four_cc"], four_cc, label)
            self.assertEqual(h["pf_flags"], dds.DDPF_FOURCC | alpha_flag, label)
            if dxgi is not None:
                self.assertEqual(struct.unpack_from("<5I", data, 128), (dxgi, 3, 0, 1, 0), label)

    def test_every_written_level_reads_back_close_to_its_mip(self):
        # Colour along x only, so that every block's colours lie on a line.
        image = dds.Image.from_function(12, 8, lambda x, y: (0.1 + x / 16, 0.8 - x / 20, 0.5,
                                                             y / 7))
        chain = dds.build_mip_chain(image)
        for family, options in [("BC1", {}), ("BC1A", {}), ("BC2", {"dx10": True}),
                                ("BC3", {"dx10": True, "srgb": True}), ("BC3", {})]:
            levels = dds.decode_dds(dds.encode_dds(image, family, **options))
            self.assertEqual([(l.width, l.height) for l in levels],
                             [(l.width, l.height) for l in chain], family)
            for level, expected in zip(levels, chain):
                label = (family, options, level.width)
                if family == "BC1A":
                    # Alpha is cut at the threshold; colour fits are checked elsewhere.
                    cut = bytes(255 if a >= 128 else 0 for a in expected.pixels[3::4])
                    self.assertEqual(bytes(level.pixels[3::4]), cut, label)
                    continue
                for channel in range(3):
                    self.assertLess(rms(level, expected, channel), 4.0, label + (channel,))

    def test_a_single_level_file_claims_no_chain(self):
        h = unpack_header(dds.encode_dds(smooth(8, 8), "BC1", mips=False))
        self.assertEqual((h["mips"], h["flags"] & dds.DDSD_MIPMAPCOUNT, h["caps"]), (1, 0, 0x1000))

    def test_bc1_has_no_premultiplied_form(self):
        with self.assertRaises(ValueError):
            dds.encode_dds(smooth(4, 4), "BC1", premultiplied=True)

    def test_free_header_writes_every_field_where_it_belongs(self):
        header = dds.DdsHeader(width=0x0102, height=0x0304, flags=0x11, pitch_or_linear_size=5,
                               depth=6, mip_map_count=7, reserved1=list(range(100, 111)),
                               pf_flags=8, four_cc=b"ABCD", rgb_bit_count=9, r_mask=10,
                               g_mask=11, b_mask=12, a_mask=13, caps=14, caps2=15, caps3=16,
                               caps4=17, reserved2=18, magic=b"XDS ", size=19, pf_size=20,
                               dx10=dds.Dx10Header(21, 22, 23, 24, 25))
        data = header.pack()
        self.assertEqual(len(data), 148)
        self.assertEqual(data[:4], b"XDS ")
        words = struct.unpack_from("<18I", data, 4)
        self.assertEqual(words, (19, 0x11, 0x0304, 0x0102, 5, 6, 7) + tuple(range(100, 111)))
        self.assertEqual(struct.unpack_from("<2I4s5I", data, 76),
                         (20, 8, b"ABCD", 9, 10, 11, 12, 13))
        self.assertEqual(struct.unpack_from("<10I", data, 108),
                         tuple(range(14, 19)) + tuple(range(21, 26)))

    def test_png_holds_the_pixels_row_by_row(self):
        image = smooth(3, 2)
        data = dds.encode_png(image)
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        offset, chunks = 8, {}
        while offset < len(data):
            length, kind = struct.unpack_from(">I4s", data, offset)
            body = data[offset + 8:offset + 8 + length]
            crc = struct.unpack_from(">I", data, offset + 8 + length)[0]
            self.assertEqual(crc, zlib.crc32(kind + body) & 0xFFFFFFFF, kind)
            chunks[kind] = body
            offset += 12 + length
        self.assertEqual(struct.unpack(">IIBBBBB", chunks[b"IHDR"]), (3, 2, 8, 6, 0, 0, 0))
        raw = zlib.decompress(chunks[b"IDAT"])
        self.assertEqual(raw, b"\0" + bytes(image.pixels[:12]) + b"\0" + bytes(image.pixels[12:]))
        self.assertIn(b"IEND", chunks)


if __name__ == "__main__":
    unittest.main()
