/*
 * Checks the teapot's built-in tables and model matrix without a device. It covers the table sizes
 * and index coverage, a non-zero area for each triangle, and the position range on each axis. It
 * then checks the scale-and-mirror matrix and that, before zorInitFramework, the teapot has no
 * buffers or indices and drawing it is fatal. The framework's version text closes the file.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "FatalError.h"
#include "TeapotMesh.h"
#include "Utils.h"

namespace {

struct Axis {
  const char* name;
  float min, max;
};

// The extents that the framework's users expect of the teapot.
constexpr Axis EXTENTS[] = {{"x", -0.85f, 0.95f}, {"y", -0.48f, 0.40f}, {"z", -0.56f, 0.56f}};
// How far past an expected extent a position may lie.
constexpr float EXTENT_SLACK = 1e-5f;
// How close the smallest and largest positions must come to the extents.
constexpr float EXTENT_REACH = 0.01f;

// Position index picks three consecutive floats, x, y and z.
std::array<float, 3> position(std::size_t index) {
  return {TEAPOT_POSITIONS[index * 3], TEAPOT_POSITIONS[index * 3 + 1], TEAPOT_POSITIONS[index * 3 + 2]};
}

}  // namespace

// A table shorter than its array is zero-filled silently: the degenerate-triangle test sees it.
TEST(TeapotMesh, FiveHundredSeventySixTrianglesOverFiveHundredTwelvePositionsUseEveryOne) {
  EXPECT_EQ(TEAPOT_POSITIONS.size(), 512u * 3u);
  EXPECT_EQ(TEAPOT_INDICES.size(), 576u * 3u);
  std::vector<bool> used(TEAPOT_POSITION_COUNT, false);
  for (std::size_t i = 0; i < TEAPOT_INDICES.size(); ++i) {
    // ASSERT stops the loop before an index out of range can write past used.
    ASSERT_LT(TEAPOT_INDICES[i], TEAPOT_POSITION_COUNT) << "index " << i;
    used[TEAPOT_INDICES[i]] = true;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST(TeapotMesh, NoTriangleIsDegenerate) {
  for (std::size_t t = 0; t < TEAPOT_INDEX_COUNT; t += 3) {
    const auto a = position(TEAPOT_INDICES[t]);
    const auto b = position(TEAPOT_INDICES[t + 1]);
    const auto c = position(TEAPOT_INDICES[t + 2]);
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges has a length of twice the triangle's area. A length near zero
    // means a repeated corner or three corners in a line.
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_GT(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6f) << "triangle " << t / 3;
  }
}

TEST(TeapotMesh, FillsItsExtentsOnEveryAxis) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Seeds lo and hi with position 0's coordinate on this axis.
    float lo = TEAPOT_POSITIONS[axis];
    float hi = lo;
    for (std::size_t i = 0; i < TEAPOT_POSITION_COUNT; ++i) {
      lo = std::min(lo, position(i)[axis]);
      hi = std::max(hi, position(i)[axis]);
    }
    const Axis& extent = EXTENTS[axis];
    // On x, lo must lie in [-0.85001, -0.84) and hi in (0.94, 0.95001].
    EXPECT_GE(lo, extent.min - EXTENT_SLACK) << extent.name;
    EXPECT_LE(hi, extent.max + EXTENT_SLACK) << extent.name;
    EXPECT_LT(lo, extent.min + EXTENT_REACH) << extent.name;
    EXPECT_GT(hi, extent.max - EXTENT_REACH) << extent.name;
  }
}

TEST(TeapotModelMatrix, ScalesByEightTenthsAndMirrorsZWithoutMoving) {
  const glm::mat4 model = zorGetTeapotModelMatrix();
  const glm::vec4 corner = model * glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  // Exact equality holds because each product is one float multiply by 1 or by 0.
  EXPECT_EQ(corner, glm::vec4(0.8f, 0.8f, -0.8f, 1.0f));
  EXPECT_EQ(model * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  // With w = 0 the direction is scaled and mirrored alike, with no translation to add.
  EXPECT_EQ(model * glm::vec4(-0.5f, 0.25f, 2.0f, 0.0f), glm::vec4(-0.4f, 0.2f, -1.6f, 0.0f));
}

TEST(Teapot, HasNoIndicesBeforeTheFrameworkStartsAndCannotBeDrawn) {
  EXPECT_EQ(zorGetNumTeapotIndices(), 0u);
  EXPECT_EQ(zorGetTeapotPositionsBuffer(), VK_NULL_HANDLE);
  EXPECT_EQ(zorGetTeapotIndicesBuffer(), VK_NULL_HANDLE);
  // Both draw forms, with no pipeline and with a given null pipeline, must end the program.
  const std::function<void()> draws[] = {[] { zorDrawTeapot(); }, [] { zorDrawTeapot(VK_NULL_HANDLE); }};
  for (const std::function<void()>& draw : draws) {
    expectFatalError(draw, "Framework not initialized. Ensure to invoke zorInitFramework beforehand!", "Utils.cpp");
  }
}

TEST(Utils, VersionText) { EXPECT_EQ(getVersion(), "ZOR Framework; Version ZOR KP41; Step 6"); }
