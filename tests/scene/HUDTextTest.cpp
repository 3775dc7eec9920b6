/*
 * Tests text layout from bitmap-font descriptions: each test writes .fnt files under assets/HUD,
 * and a HUDText reads the named font in its constructor, then lays its string out as one quad per
 * character with four corners, four texture coordinates and six indices. The cases cover per-line
 * alignment, line breaks, blanks and unknown characters, atlas coordinates near the int32 limits,
 * scaling by size, rebuilding on setText, and the exceptions for fonts that cannot be opened or
 * give no atlas size.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HUDText.h"
#include "ScratchFolder.h"

namespace {

// Glyphs with distinct values. The second char line for id 65 must be ignored; id 323 is 'C'
// cut to eight bits; id 68 stops scanning at its misspelt key.
const std::string FIXTURE_FONT =
    "info face=\"Fixture\" size=64\n"
    "common lineHeight=64 base=52 ascent=52 descent=-13 scaleW=256 scaleH=128 pages=1 packed=0\n"
    "page id=0 file=\"fixture.dds\"\n"
    "chars count=6\n"
    "char id=65 x=10 y=20 width=30 height=40 xoffset=2 yoffset=4 xadvance=36 page=0 chnl=15\n"
    "char id=66 x=50   y=20 width=28 height=40 xoffset=3 yoffset=4 xadvance=32 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=65 x=99 y=99 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0 chnl=15\n"
    "char id=323 x=80 y=0 width=8 height=8 xoffset=1 yoffset=1 xadvance=10 page=0 chnl=15\n"
    "char id=68 x=5 y=6 width=7 heigth=9 xoffset=1 yoffset=1 xadvance=10 page=0 chnl=15\n"
    "kerning first=65 second=66 amount=-2\n";

// textSize 2000 makes one font pixel one unit.
constexpr float UNIT_SIZE = 2000.0f;

class TextLayout : public testing::Test {
 protected:
  // The font must exist before any HUDText is built, since a missing one makes the constructor
  // throw.
  TextLayout() { folder.write("assets/HUD/fixture.fnt", FIXTURE_FONT); }

  HUDText text(const std::string& content, TextAlignment alignment, float size = UNIT_SIZE) const {
    // The position (0.5, 0.25) never appears in the expected corners, which start at the pen's
    // origin.
    return HUDText(glm::vec2(0.5f, 0.25f), "fixture", content, glm::vec4(1), size, alignment, true);
  }

  ScratchFolder folder;
};

using Corners = std::vector<glm::vec2>;

Corners quad(float x0, float y0, float w, float h) { return {{x0, y0}, {x0, y0 + h}, {x0 + w, y0}, {x0 + w, y0 + h}}; }

Corners shifted(Corners corners, float dx) {
  for (glm::vec2& corner : corners) {
    corner.x += dx;
  }
  return corners;
}

Corners join(std::initializer_list<Corners> parts) {
  Corners all;
  for (const Corners& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Glyph 65 has xoffset 2, yoffset 4 and size 30 by 40; B starts at A's advance 36 plus its own
// xoffset 3, giving 39, so the fixture's kerning of -2 is not in it.
const Corners A = quad(2, 4, 30, 40);
const Corners B_AFTER_A = quad(39, 4, 28, 40);
const Corners EMPTY = quad(0, 0, 0, 0);

}  // namespace

TEST_F(TextLayout, CornersForATableOfTextsAndAlignments) {
  struct Case {
    std::string text;
    TextAlignment alignment;
    Corners corners;
  };
  // Worked traces: in "A B" the space draws a zero quad at 36 and advances 16, so B sits at 36 +
  // 16 + 3 = 55 minus its offset, i.e. shifted to 52. In "A\nB" centred, A moves back half its
  // advance 36 and B half of 32, one lineHeight 64 down (y 64 + 4). "\n\nA" puts A at 2 x 64 + 4 =
  // 132. The empty text's blank has advance 16, so centring moves it by -8. Alignment 7 names no
  // enumerator and lays out as Left.
  const Case cases[] = {
      {"AB", TextAlignment::Left, join({A, B_AFTER_A})},
      // The shift is the sum of the advances (36 + 32), not the visible extent.
      {"AB", TextAlignment::Right, shifted(join({A, B_AFTER_A}), -68)},
      {"AB", TextAlignment::Center, shifted(join({A, B_AFTER_A}), -34)},
      {"AB", static_cast<TextAlignment>(7), join({A, B_AFTER_A})},
      {"AB\n", TextAlignment::Right, shifted(join({A, B_AFTER_A}), -68)},
      {"A B", TextAlignment::Left, join({A, quad(36, 0, 0, 0), shifted(quad(3, 4, 28, 40), 52)})},
      // Each line is aligned by its own advance; the second starts at the pen's origin one line down.
      {"A\nB", TextAlignment::Center, join({shifted(A, -18), shifted(quad(3, 68, 28, 40), -16)})},
      {"A\nB", TextAlignment::Right, join({shifted(A, -36), shifted(quad(3, 68, 28, 40), -32)})},
      {"\n\nA", TextAlignment::Left, join({quad(2, 132, 30, 40)})},
      // An empty text is one blank; a lone line break is no quad at all.
      {"", TextAlignment::Center, shifted(EMPTY, -8)},
      {"\n", TextAlignment::Left, {}},
      // Unknown characters give an empty quad at the pen and do not advance it.
      {"\tA", TextAlignment::Left, join({EMPTY, A})},
      {"A\x01", TextAlignment::Right, join({shifted(A, -36), shifted(quad(36, 0, 0, 0), -36)})},
      {"C", TextAlignment::Left, quad(1, 1, 8, 8)},
      {"D", TextAlignment::Left, quad(0, 0, 7, 0)},
  };
  for (const Case& c : cases) {
    const HUDText t = text(c.text, c.alignment);
    // The alignment prints as its number so the out-of-range 7 case can be told apart.
    const std::string label = "\"" + c.text + "\" aligned " + std::to_string(static_cast<int>(c.alignment));
    EXPECT_EQ(t.getGeometryData().positions, c.corners) << label;
    // Each quad contributes four corners, four texture coordinates and six indices, so the lone
    // line break must leave all three lists empty.
    EXPECT_EQ(t.getGeometryData().getFaceCount(), c.corners.size() / 4) << label;
    EXPECT_EQ(t.getGeometryData().textureCoordinates.size(), c.corners.size()) << label;
    EXPECT_EQ(t.getGeometryData().indices.size(), c.corners.size() / 4 * 6) << label;
  }
}

TEST_F(TextLayout, QuadsAreIndexedFromTheLastCharacterBackAndSampleTheirAtlasRectangles) {
  const HUDText t = text("AB\tA", TextAlignment::Left);
  // Quads are indexed from the last one back: the fourth, A, takes 12 to 15 first, and each quad
  // follows k, k+1, k+2, k+1, k+2, k+3.
  const std::vector<uint32_t> indices = {12, 13, 14, 13, 14, 15, 8, 9, 10, 9, 10, 11,
                                         4,  5,  6,  5,  6,  7,  0, 1, 2,  1, 2,  3};
  EXPECT_EQ(t.getGeometryData().indices, indices);
  // Atlas coordinates are pixels divided by scaleW 256 and scaleH 128, so A's left edge is 10 /
  // 256 and its top 20 / 128; the tab has no glyph and samples the empty quad.
  const Corners atlasA = quad(10 / 256.0f, 20 / 128.0f, 30 / 256.0f, 40 / 128.0f);
  const Corners atlasB = quad(50 / 256.0f, 20 / 128.0f, 28 / 256.0f, 40 / 128.0f);
  EXPECT_EQ(t.getGeometryData().textureCoordinates, join({atlasA, atlasB, EMPTY, atlasA}));
}

TEST(AtlasRectangles, EdgesAreSumsOfTheGlyphsValuesFormedWithoutOverflow) {
  const ScratchFolder folder;
  struct Case {
    const char* values;  // x, y, width, height
    int64_t x, y, width, height;
  };
  const Case cases[] = {
      {"x=10 y=20 width=30 height=40", 10, 20, 30, 40},
      {"x=2147483647 y=0 width=10 height=1", 2147483647, 0, 10, 1},
      {"x=0 y=2147483647 width=1 height=2147483647", 0, 2147483647, 1, 2147483647},
      {"x=-2147483648 y=-2147483648 width=-1 height=-2147483648", -2147483648LL, -2147483648LL, -1, -2147483648LL},
  };
  for (const Case& c : cases) {
    folder.write("assets/HUD/wide.fnt", std::string("common lineHeight=64 base=52 ascent=52 descent=-13 scaleW=256 "
                                                    "scaleH=128\nchar id=65 ") +
                                            c.values + " xoffset=0 yoffset=0 xadvance=8\n");
    // The file is rewritten for each case and read again by each new HUDText.
    const HUDText t(glm::vec2(0), "wide", "A", glm::vec4(1), UNIT_SIZE, TextAlignment::Left, true);
    const auto u = [](int64_t value) { return static_cast<float>(value) / 256.0f; };
    const auto v = [](int64_t value) { return static_cast<float>(value) / 128.0f; };
    // Expected edges are summed in int64 before the float conversion, so x 2147483647 plus width
    // 10 gives 2147483657 rather than a wrapped negative, and -2147483648 plus width -1 gives
    // -2147483649.
    const Corners expected = {{u(c.x), v(c.y)},
                              {u(c.x), v(c.y + c.height)},
                              {u(c.x + c.width), v(c.y)},
                              {u(c.x + c.width), v(c.y + c.height)}};
    EXPECT_EQ(t.getGeometryData().textureCoordinates, expected) << c.values;
  }
}

TEST_F(TextLayout, SizeScalesEveryMetric) {
  const HUDText t = text("\nA", TextAlignment::Left, 6.0f);
  // Size 6 scales one font pixel to 6 / 2000 = 0.003.
  const float s = 6.0f / 2000.0f;
  ASSERT_EQ(t.getGeometryData().positions.size(), 4u);
  // After one line break the pen is at lineHeight 64 x 0.003 = 0.192, so the first corner sits
  // yoffset 4 pixels below it.
  EXPECT_FLOAT_EQ(t.getGeometryData().positions[0].y - 4 * s, 0.192f);
  // The last corner is at xoffset 2 + width 30 = 32 pixels across and yoffset 4 + height 40 = 44
  // pixels below the line.
  EXPECT_FLOAT_EQ(t.getGeometryData().positions[3].x, 32 * s);
  EXPECT_FLOAT_EQ(t.getGeometryData().positions[3].y, 0.192f + 44 * s);
}

TEST_F(TextLayout, SetTextRebuildsTheMeshAndMarksItDirty) {
  HUDText t = text("AB", TextAlignment::Left);
  // The texture name comes from the page line's file, not from the font name passed in.
  EXPECT_EQ(t.getTextureName(), "fixture.dds");
  EXPECT_TRUE(t.geomDataIsDirty());
  t.resetGeomDataDirty();

  // A line break alone gives no quads, yet setText still marks the mesh dirty.
  t.setText("\n");
  EXPECT_TRUE(t.geomDataIsDirty());
  EXPECT_EQ(t.getGeometryData().getFaceCount(), 0u);
  EXPECT_TRUE(t.getGeometryData().indices.empty());

  t.setText("B");
  EXPECT_EQ(t.getGeometryData().positions, quad(3, 4, 28, 40));
  // Indices start at 0 again, so the rebuild replaces the old lists instead of appending to them.
  const std::vector<uint32_t> indices = {0, 1, 2, 1, 2, 3};
  EXPECT_EQ(t.getGeometryData().indices, indices);
}

TEST_F(TextLayout, TextsDestroyWholeThroughElementPointers) {
  std::unique_ptr<HUDElement> element = std::make_unique<HUDText>(glm::vec2(0), "fixture", std::string(200, 'A'),
                                                                  glm::vec4(1), UNIT_SIZE, TextAlignment::Left, true);
  // Two hundred glyphs give 200 faces; reset then deletes the HUDText through the base pointer.
  EXPECT_EQ(element->getGeometryData().getFaceCount(), 200u);
  element.reset();
}

TEST_F(TextLayout, LaterCommonLinesOverwriteTheValuesTheyReach) {
  // The appended common line has no ascent or descent; the expected values show its lineHeight 32
  // taken (A at 32 + 4 = 36 after the break) while texture coordinates still divide by 256 and
  // 128, matching the key order the sizeless error below demands.
  folder.write("assets/HUD/twice.fnt", FIXTURE_FONT + "common lineHeight=32 base=26 scaleW=1 scaleH=1\n");
  const HUDText t(glm::vec2(0), "twice", "\nA", glm::vec4(1), UNIT_SIZE, TextAlignment::Left, true);
  EXPECT_EQ(t.getGeometryData().positions, quad(2, 36, 30, 40));
  EXPECT_EQ(t.getGeometryData().textureCoordinates[0], glm::vec2(10 / 256.0f, 20 / 128.0f));
}

TEST(FontFile, UnreadableOrSizelessFontsThrowAndPrintNothing) {
  const ScratchFolder folder;
  // Sets scaleW and scaleH but no ascent or descent, so it is sizeless too.
  folder.write("assets/HUD/standard.fnt",
               "common lineHeight=64 base=52 scaleW=256 scaleH=256 pages=1 packed=0\n"
               "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
  folder.write("assets/HUD/nocommon.fnt", "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
  folder.write("assets/HUD/noheight.fnt", "common lineHeight=64 base=52 ascent=52 descent=-13 scaleW=256\n");
  // A directory named like a font must fail to open just as a missing file does.
  std::filesystem::create_directories("assets/HUD/folder.fnt");
  // A regular file whose first read fails with EIO.
  std::filesystem::create_symlink("/proc/self/mem", "assets/HUD/failing-read.fnt");
  struct Case {
    std::string font, message;
  };
  const std::string sizeless =
      " gives no atlas size: its common line must set scaleW and scaleH (after lineHeight, "
      "base, ascent and descent)";
  const Case cases[] = {
      {"missing", "Failed to open .fnt file: assets/HUD/missing.fnt"},
      {"folder", "Failed to open .fnt file: assets/HUD/folder.fnt"},
      {"failing-read", "Failed to open .fnt file: assets/HUD/failing-read.fnt"},
      {"standard", "The .fnt file assets/HUD/standard.fnt" + sizeless},
      {"nocommon", "The .fnt file assets/HUD/nocommon.fnt" + sizeless},
      {"noheight", "The .fnt file assets/HUD/noheight.fnt" + sizeless},
  };
  for (const Case& c : cases) {
    // Stdout is captured around each construction to check that a failure only throws and prints
    // nothing.
    testing::internal::CaptureStdout();
    try {
      HUDText(glm::vec2(0), c.font, "A", glm::vec4(1), UNIT_SIZE, TextAlignment::Left, true);
      ADD_FAILURE() << c.font << " did not throw";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.font;
  }
}
