/*
 * Checks the shipped HUD font against its atlas: first the DDS file's header and exact size, then
 * each printable ASCII glyph as HUDText lays it out, comparing quad corners with atlas
 * coordinates. A glyph quad has four corners, with corner 0 at its top-left and corner 3 at its
 * bottom-right. So index 4 is the next quad's first corner, and the tests derive line height and
 * pen advance from it.
 */
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HUDText.h"

// The font the game ships, read from the repository root through the game's own reader.

namespace {

// ASCII '!' through '~'; the blank has no visible glyph and is checked by BlanksAdvanceThePen
// instead.
constexpr char FIRST_PRINTABLE = 33;
constexpr char LAST_PRINTABLE = 126;
// textSize 2000 makes one font pixel one unit.
constexpr float UNIT_SIZE = 2000.0f;

// A left-aligned text at the origin, so every corner below is in font pixels measured from the
// pen's start.
HUDText shippedText(const std::string& text) {
  return HUDText(glm::vec2(0), "font1", text, glm::vec4(1), UNIT_SIZE, TextAlignment::Left, true);
}

// The three low bytes promote to int, but the top byte is cast first so that a value of 0x80 or
// more is not shifted into int's sign bit.
uint32_t readLittleEndian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A glyph's rectangle in the atlas, in texels.
struct AtlasRect {
  // Kept only to name the pair in a failure message.
  char c;
  float left, top, right, bottom;
};

}  // namespace

TEST(ShippedFont, AtlasIsABc3TextureWithItsWholeMipChain) {
  std::ifstream file("assets/HUD/font1.dds", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 128 bytes is the magic plus the 124-byte header that the reads below use: height at 12, width
  // at 16, mip count at 28, four-character code at 84.
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DDS ");
  EXPECT_EQ(std::string(bytes.begin() + 84, bytes.begin() + 88), "DXT5");
  const uint32_t height = readLittleEndian(bytes, 12);
  const uint32_t width = readLittleEndian(bytes, 16);
  const uint32_t levels = readLittleEndian(bytes, 28);
  EXPECT_EQ(width, 512u);
  EXPECT_EQ(height, 512u);
  // Ten levels is the whole chain for 512: 512, 256, and so on down to 1.
  EXPECT_EQ(levels, 10u);
  std::size_t payload = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t w = std::max(1u, width >> level);
    const uint32_t h = std::max(1u, height >> level);
    // BC3 takes 16 bytes per 4x4 block, rounding partial blocks up: level 0 is 128*128*16 = 262144
    // bytes, and the 4x4, 2x2 and 1x1 levels take one block each. That makes 349552 bytes, so the
    // file must be exactly 349680.
    payload += ((w + 3) / 4) * ((h + 3) / 4) * 16;
  }
  EXPECT_EQ(bytes.size(), 128 + payload);
}

TEST(ShippedFont, EveryPrintableCharacterHasAGlyphInsideTheAtlasAndTheLine) {
  // Line height, from the second line's offset.
  const HUDText twoLines = shippedText("A\nA");
  // Corner 4 is the second A's first corner, so its y minus the first A's is the line height.
  const float lineHeight = twoLines.getGeometryData().positions[4].y - twoLines.getGeometryData().positions[0].y;
  EXPECT_GT(lineHeight, 0.0f);

  std::vector<AtlasRect> rects;
  for (char c = FIRST_PRINTABLE; c <= LAST_PRINTABLE; ++c) {
    const HUDText text = shippedText(std::string(1, c));
    const std::vector<glm::vec2>& corners = text.getGeometryData().positions;
    const std::vector<glm::vec2>& uvs = text.getGeometryData().textureCoordinates;
    ASSERT_EQ(corners.size(), 4u) << c;
    // Corner 3 minus corner 0 spans the quad, which must lie between 0 and the line height.
    const glm::vec2 size = corners[3] - corners[0];
    EXPECT_GT(size.x, 0.0f) << c;
    EXPECT_GT(size.y, 0.0f) << c;
    EXPECT_GE(corners[0].y, 0.0f) << c;
    EXPECT_LE(corners[3].y, lineHeight) << c;
    for (const glm::vec2& uv : uvs) {
      EXPECT_GE(uv.x, 0.0f) << c;
      EXPECT_GE(uv.y, 0.0f) << c;
      EXPECT_LE(uv.x, 1.0f) << c;
      EXPECT_LE(uv.y, 1.0f) << c;
    }
    // The font's scaleW and scaleH must be the atlas size: a quad's size in font pixels equals its
    // rectangle's size in texels.
    const glm::vec2 texels = (uvs[3] - uvs[0]) * 512.0f;
    EXPECT_FLOAT_EQ(texels.x, size.x) << c;
    EXPECT_FLOAT_EQ(texels.y, size.y) << c;
    // Left and top come from corner 0, right and bottom from corner 3, in texels, for the pairwise
    // check.
    rects.push_back({c, uvs[0].x * 512, uvs[0].y * 512, uvs[3].x * 512, uvs[3].y * 512});
  }

  // At least one texel between any two glyphs, so that filtering never mixes them.
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const AtlasRect& a = rects[i];
      const AtlasRect& b = rects[j];
      // Two rectangles are apart with a gap of at least one texel on either axis: a.right = 10
      // with b.left = 11 passes, but b.left = 10 fails.
      const bool apart =
          a.right + 1 <= b.left || b.right + 1 <= a.left || a.bottom + 1 <= b.top || b.bottom + 1 <= a.top;
      EXPECT_TRUE(apart) << a.c << " and " << b.c;
    }
  }
}

TEST(ShippedFont, BlanksAdvanceThePen) {
  const HUDText alone = shippedText("A");
  const HUDText afterBlank = shippedText(" A");
  // The blank still yields a face, so A becomes the second quad and starts at corner 4.
  ASSERT_EQ(afterBlank.getGeometryData().getFaceCount(), 2u);
  // Where A starts after the blank, minus where it starts alone, is the blank's advance.
  const float blankAdvance = afterBlank.getGeometryData().positions[4].x - alone.getGeometryData().positions[0].x;
  EXPECT_GT(blankAdvance, 0.0f);
  const glm::vec2 blank = afterBlank.getGeometryData().positions[3] - afterBlank.getGeometryData().positions[0];
  // The blank's quad has zero size, so it draws nothing.
  EXPECT_EQ(blank, glm::vec2(0));
}
