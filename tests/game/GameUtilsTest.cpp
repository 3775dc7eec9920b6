/*
 * Checks the small helpers of GameUtils.h: text forms and grid steps of the enumerations, the
 * exceptions thrown for values outside them, the colour curve applied by toSRGB to floats and to
 * the colour constants, and the rounding of positions to grid cells.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "GameUtils.h"

TEST(GameVocabulary, DifficultiesHaveTheirTextForms) {
  const std::pair<Difficulty, std::string> cases[] = {{Difficulty::Easy, "Easy"},
                                                      {Difficulty::Medium, "Medium"},
                                                      {Difficulty::Hard, "Hard"},
                                                      {Difficulty::Impossible, "Impossible"}};
  for (const auto& [difficulty, text] : cases) {
    EXPECT_EQ(difficultyToString(difficulty), text);
  }
}

TEST(GameVocabulary, DirectionsHaveTheirTextFormsAndGridSteps) {
  struct Case {
    SlideDirection direction;
    std::string text;
    int axis;
    int step;
  };
  // Axis 0, 1 and 2 are x, y and z. Forward steps towards -z and Backward towards +z.
  const Case cases[] = {{SlideDirection::Right, "Right", 0, +1},  {SlideDirection::Left, "Left", 0, -1},
                        {SlideDirection::Up, "Up", 1, +1},        {SlideDirection::Down, "Down", 1, -1},
                        {SlideDirection::Forward, "Forward", 2, -1}, {SlideDirection::Backward, "Backward", 2, +1}};
  for (const Case& c : cases) {
    EXPECT_EQ(directionToString(c.direction), c.text);
    EXPECT_EQ(gridStepOf(c.direction).axis, c.axis) << c.text;
    EXPECT_EQ(gridStepOf(c.direction).step, c.step) << c.text;
  }
}

TEST(GameVocabulary, ValuesOutsideTheEnumerationsThrowTheirMessages) {
  // Each cast value must throw a runtime_error carrying the function's fixed message rather than
  // return text.
  for (int value : {-1, 4, 100}) {
    try {
      difficultyToString(static_cast<Difficulty>(value));
      ADD_FAILURE() << value;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Unknown difficulty in difficultyToString");
    }
  }
  for (int value : {-1, 6}) {
    try {
      directionToString(static_cast<SlideDirection>(value));
      ADD_FAILURE() << value;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Unknown slideDirection in directionToString");
    }
  }
}

TEST(ColourConversion, DecodesWithTheLinearBranchUpToTheThreshold) {
  // At and below 0.04045 the result is x / 12.92, which is about 0.0031308 at the threshold.
  EXPECT_EQ(toSRGB(0.0f), 0.0f);
  EXPECT_EQ(toSRGB(0.04045f), 0.04045f / 12.92f);
  EXPECT_NEAR(toSRGB(0.04045f), 0.0031308f, 1e-7f);
  // This is the smallest float above the threshold, so the power branch ((x + 0.055) / 1.055)^2.4
  // is taken.
  const float above = std::nextafter(0.04045f, 1.0f);
  EXPECT_EQ(toSRGB(above), powf((above + 0.055f) / 1.055f, 2.4f));
  // The branches meet almost continuously.
  EXPECT_NEAR(toSRGB(above), toSRGB(0.04045f), 1e-6f);
  EXPECT_NEAR(toSRGB(1.0f), 1.0f, 1e-6f);
  // Example: (0.5 + 0.055) / 1.055 is about 0.52607, and 0.52607^2.4 is about 0.21404.
  EXPECT_NEAR(toSRGB(0.5f), 0.21404f, 1e-5f);
}

TEST(ColourConversion, ColourConstantsDecodeToTheirLinearValues) {
  struct Case {
    const char* name;
    glm::vec3 encoded;
    glm::vec3 linear;
  };
  const Case cases[] = {
      {"white", COLOR_SCHEME_WHITE_RGB, {0.58407f, 0.52705f, 0.45070f}},
      {"level", LEVEL_BACKGROUND_RGB, {0.0020232f, 0.0057510f, 0.0057510f}},
      {"solved", SOLVED_BACKGROUND_RGB, {0.21704f, 0.077234f, 0.0001247f}},
      {"failed", FAILED_BACKGROUND_RGB, {0.051946f, 0.0051813f, 0.0037434f}},
  };
  for (const Case& c : cases) {
    const glm::vec3 linear = toSRGB(c.encoded);
    for (int i = 0; i < 3; ++i) {
      // The tolerance is relative, 2e-4 of the expected value, because the expected values run
      // from about 1e-4 to 0.58.
      EXPECT_NEAR(linear[i], c.linear[i], c.linear[i] * 2e-4f) << c.name << " component " << i;
    }
  }
  // This encoded red component lies below the threshold, so it takes the linear branch: 0.02614 /
  // 12.92 gives the expected 0.0020232.
  EXPECT_EQ(LEVEL_BACKGROUND_RGB.r, std::nextafter(0.02614f, 0.0f));
}

// Each coordinate is rounded half away from zero, and the cell must lie within 0..4 on every axis.
// For example, 2.5 becomes 3, while 4.5 becomes 5 and -0.5 becomes -1, and both of those are
// outside. NaN is outside too. When the position is outside, gridCellOf returns false and leaves
// cell unchanged.
TEST(GameVocabulary, PositionsRoundHalfAwayFromZeroToTheirCell) {
  struct Case {
    glm::vec3 position;
    bool inside;
    glm::ivec3 cell;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{4.4f, 0, 2}, true, {4, 0, 2}},   {{-0.4f, 3, 1}, true, {0, 3, 1}}, {{0.5f, 1.5f, 2.5f}, true, {1, 2, 3}},
      {{4.5f, 0, 0}, false, {}},         {{0, -0.5f, 0}, false, {}},       {{0, 0, nan}, false, {}},
  };
  for (const Case& c : cases) {
    // The sentinel -7 shows whether gridCellOf wrote to cell.
    glm::ivec3 cell(-7);
    EXPECT_EQ(gridCellOf(c.position, cell), c.inside) << testing::PrintToString(c.position.x);
    EXPECT_EQ(cell, c.inside ? c.cell : glm::ivec3(-7));
  }
}
