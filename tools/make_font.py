#!/usr/bin/python3
"""Writes the HUD's bitmap font: assets/HUD/font1.fnt (glyph metrics) and assets/HUD/font1.dds (the
glyph atlas: white texels whose alpha is the glyph's coverage, BC3 with every mip level), with the
source font's licence beside them.

Needs FreeType's Python binding and the DejaVu fonts, which Debian ships under a free licence:

    apt-get install python3-freetype fonts-dejavu-core
    /usr/bin/python3 tools/make_font.py [--preview /tmp/font1.png]

Only this generator needs them; the game and its tests read the committed output.
"""

import argparse
import os
import shutil
import sys

import freetype

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dds  # noqa: E402

HUD_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "HUD")
FONT_NAME = "font1"
SOURCE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SOURCE_FACE = "DejaVu Sans"
# The font's licence asks for its notices to travel with copies.
SOURCE_LICENCE = "/usr/share/doc/fonts-dejavu-core/copyright"
PIXEL_SIZE = 64
FIRST_CODE, LAST_CODE = 32, 126  # printable ASCII
ATLAS_SIZE = 512
# Empty texels around every glyph, so that filtering and the first mip levels do not bleed
# neighbours into each other.
PADDING = 8


class Glyph:
    def __init__(self, code, face):
        face.load_char(chr(code), freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
        slot = face.glyph
        bitmap = slot.bitmap
        self.code = code
        self.width = bitmap.width
        self.height = bitmap.rows
        self.coverage = [bytes(bitmap.buffer[row * bitmap.pitch:row * bitmap.pitch + bitmap.width])
                         for row in range(bitmap.rows)]
        self.xoffset = slot.bitmap_left
        self.top = slot.bitmap_top
        self.xadvance = slot.advance.x // 64
        self.x = self.y = 0


def pack(glyphs):
    """Shelves of glyphs, tallest first, each glyph PADDING away from its neighbours and the edges."""
    x, y, shelf = PADDING, PADDING, 0
    for glyph in sorted(glyphs, key=lambda g: (-g.height, g.code)):
        if glyph.width == 0 or glyph.height == 0:
            continue
        if x + glyph.width + PADDING > ATLAS_SIZE:
            x, y, shelf = PADDING, y + shelf + PADDING, 0
        if y + glyph.height + PADDING > ATLAS_SIZE:
            raise SystemExit(f"the glyphs do not fit a {ATLAS_SIZE} x {ATLAS_SIZE} atlas")
        glyph.x, glyph.y = x, y
        x += glyph.width + PADDING
        shelf = max(shelf, glyph.height)


def atlas_image(glyphs):
    # White everywhere, so that filtering at glyph edges fades the alpha and never darkens the colour.
    pixels = bytearray(b"\xff\xff\xff\x00" * (ATLAS_SIZE * ATLAS_SIZE))
    for glyph in glyphs:
        for row, line in enumerate(glyph.coverage):
            base = ((glyph.y + row) * ATLAS_SIZE + glyph.x) * 4
            pixels[base + 3:base + 3 + 4 * glyph.width:4] = line
    return dds.Image(ATLAS_SIZE, ATLAS_SIZE, pixels)


def fnt_text(glyphs, line_height, ascent, descent):
    # The game's reader scans the common keys in this order: lineHeight, base, ascent, descent,
    # scaleW, scaleH.
    lines = [
        f'info face="{SOURCE_FACE}" size={PIXEL_SIZE} bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 '
        f'aa=1 padding=0,0,0,0 spacing={PADDING},{PADDING}',
        f"common lineHeight={line_height} base={ascent} ascent={ascent} descent={descent} scaleW={ATLAS_SIZE} "
        f"scaleH={ATLAS_SIZE} pages=1 packed=0",
        f'page id=0 file="{FONT_NAME}.dds"',
        f"chars count={len(glyphs)}",
    ]
    for g in glyphs:
        lines.append(f"char id={g.code} x={g.x} y={g.y} width={g.width} height={g.height} xoffset={g.xoffset} "
                     f"yoffset={ascent - g.top} xadvance={g.xadvance} page=0 chnl=15")
    return "\n".join(lines) + "\n"


def preview(path, atlas):
    """The atlas over a dark background, to look at."""
    pixels = bytearray(len(atlas.pixels))
    for o in range(0, len(pixels), 4):
        a = atlas.pixels[o + 3]
        shade = (a * 255 + (255 - a) * 40) // 255
        pixels[o:o + 4] = bytes((shade, shade, shade, 255))
    dds.write_png(path, dds.Image(atlas.width, atlas.height, pixels))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", help="also write the atlas as a PNG here")
    args = parser.parse_args()

    face = freetype.Face(SOURCE_FONT)
    face.set_pixel_sizes(0, PIXEL_SIZE)
    line_height = face.size.height // 64
    ascent = face.size.ascender // 64
    descent = face.size.descender // 64
    glyphs = [Glyph(code, face) for code in range(FIRST_CODE, LAST_CODE + 1)]
    pack(glyphs)
    atlas = atlas_image(glyphs)

    os.makedirs(HUD_DIR, exist_ok=True)
    with open(os.path.join(HUD_DIR, FONT_NAME + ".fnt"), "w", encoding="ascii", newline="\n") as out:
        out.write(fnt_text(glyphs, line_height, ascent, descent))
    dds.write_dds(os.path.join(HUD_DIR, FONT_NAME + ".dds"), atlas, "BC3")
    shutil.copyfile(SOURCE_LICENCE, os.path.join(HUD_DIR, FONT_NAME + ".licence.txt"))
    if args.preview:
        preview(args.preview, atlas)
    print(f"{FONT_NAME}: {len(glyphs)} glyphs, line height {line_height}, {ATLAS_SIZE} x {ATLAS_SIZE} atlas")


if __name__ == "__main__":
    main()
