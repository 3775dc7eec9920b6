/*
 * Pins down the orbit camera's geometry with an identity projection, so that
 * getViewProjectionMatrix is the view alone. The tests cover where yaw, pitch and distance put the
 * eye, how dragging and panning turn cursor deltas into angles and shifts, and when the pitch
 * clamp applies. yawPitchRoll is checked against glm, and the perspective matrix against numbers
 * worked out by hand.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "Camera.h"

namespace {

constexpr float PI = 3.14159265358979f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
  }
}

// glm matrices are indexed column first, so [c][r] is row r of column c.
void expectNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance = 1e-5f) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "[" << c << "][" << r << "]";
    }
  }
}

// Where the camera looks: the eye's -z axis in world space.
glm::vec3 lookDirection(const Camera& camera) {
  const glm::mat4 view = camera.getViewProjectionMatrix();  // projection is the identity here
  // Column 2 of the inverse view is the eye's z axis expressed in world space.
  return -glm::vec3(glm::inverse(view)[2]);
}

}  // namespace

TEST(OrbitCamera, BeforeTheFirstUpdateTheViewIsTheProjectionAlone) {
  const glm::mat4 projection = zorCreatePerspectiveProjectionMatrix(1.0f, 1.5f, 0.1f, 10.0f);
  const Camera camera(projection);
  EXPECT_EQ(camera.getPosition(), glm::vec3(0.0f));
  EXPECT_EQ(camera.getViewProjectionMatrix(), projection);
}

TEST(OrbitCamera, YawZeroLooksDownMinusZFromPlusZ) {
  Camera camera(glm::mat4(1.0f));
  camera.update(0, 0, 10.0f, false, false);
  expectNear(camera.getPosition(), {0, 0, 10});
  expectNear(camera.getViewProjectionMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10)));
}

TEST(OrbitCamera, QuarterYawPutsTheEyeOnMinusXLookingTowardsPlusX) {
  Camera camera(glm::mat4(1.0f));
  camera.setYaw(PI / 2);
  camera.update(0, 0, 10.0f, false, false);
  expectNear(camera.getPosition(), {-10, 0, 0});
  expectNear(lookDirection(camera), {1, 0, 0});
}

TEST(OrbitCamera, DraggingTurnsByCursorDeltaAndClampsThePitch) {
  Camera camera(glm::mat4(1.0f));
  camera.update(100, 0, 1.0f, true, false);  // +100 px: +0.5 rad of yaw
  expectNear(camera.getPosition(), {-std::sin(0.5f), 0, std::cos(0.5f)});

  // A 1000 px vertical jump is far beyond the clamp, so the height at distance 1 is the sine of
  // the clamped pitch. The jump back of 2000 px hits the lower bound, which mirrors the upper one.
  camera.update(100, 1000, 1.0f, true, false);
  EXPECT_FLOAT_EQ(camera.getPosition().y, std::sin(1.5607964f));
  camera.update(100, -1000, 1.0f, true, false);
  EXPECT_FLOAT_EQ(camera.getPosition().y, std::sin(-1.5607964f));
}

TEST(OrbitCamera, StoredPitchOutsideTheClampIsKeptUntilTheNextDrag) {
  Camera camera(glm::mat4(1.0f));
  // setPitch stores the value unclamped, and an update without drag uses it as it is.
  camera.setPitch(1.6f);
  camera.update(0, 0, 1.0f, false, false);
  EXPECT_FLOAT_EQ(camera.getPosition().y, std::sin(1.6f));
  // A drag with zero cursor delta still applies the clamp.
  camera.update(0, 0, 1.0f, true, false);
  EXPECT_FLOAT_EQ(camera.getPosition().y, std::sin(1.5607964f));
}

TEST(OrbitCamera, CursorIsRememberedWithoutDragging) {
  Camera camera(glm::mat4(1.0f));
  camera.update(500, 300, 1.0f, false, false);
  camera.update(500, 300, 1.0f, true, false);  // no delta since the last update: nothing turns
  expectNear(camera.getPosition(), {0, 0, 1});
}

TEST(OrbitCamera, NegativeDistanceLooksAwayFromTheCentre) {
  Camera camera(glm::mat4(1.0f));
  // A negative distance puts the eye at -5 on the z axis, yet it still faces -z, away from the
  // origin.
  camera.update(0, 0, -5.0f, false, false);
  expectNear(camera.getPosition(), {0, 0, -5});
  expectNear(lookDirection(camera), {0, 0, -1});
}

TEST(OrbitCamera, PanShiftsTheWholeOrbit) {
  Camera camera(glm::mat4(1.0f));
  camera.update(0, 0, 10.0f, false, false);
  camera.update(100, 0, 10.0f, false, true);  // right is +x from +z: the orbit moves to -x
  // 100 px of pan moved the orbit 0.5 units at this distance. The look direction is unchanged, so
  // the centre moved with the eye.
  expectNear(camera.getPosition(), {-0.5f, 0, 10});
  expectNear(lookDirection(camera), {0, 0, -1});
}

TEST(OrbitCamera, VerticalPanMovesTheOrbitAlongTheViewsUp) {
  Camera camera(glm::mat4(1.0f));
  camera.setPitch(0.5f);
  camera.update(0, 0, 10.0f, false, false);
  camera.update(0, 100, 10.0f, false, true);  // from above the orbit plane, up leans towards -z
  // At pitch 0.5 the eye sits at height 10·sin 0.5 and depth 10·cos 0.5. The view's up there is
  // (0, cos 0.5, -sin 0.5), and the same 100 px moves the eye 0.5 along it.
  const glm::vec3 orbit(0, 10 * std::sin(0.5f), 10 * std::cos(0.5f));
  expectNear(camera.getPosition(), orbit + 0.5f * glm::vec3(0, std::cos(0.5f), -std::sin(0.5f)));
  expectNear(lookDirection(camera), -orbit / 10.0f);
}

TEST(YawPitchRoll, MatchesGlm) {
  const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {PI / 2, 0.0f, 0.0f}, {-2.0f, 1.2f, -0.4f}};
  for (const auto& a : angles) {
    expectNear(yawPitchRoll(a[0], a[1], a[2]), glm::yawPitchRoll(a[0], a[1], a[2]), 1e-6f);
  }
}

TEST(UtilityProjection, SixtyDegreesSquare) {
  // For a 60° field of view at aspect 1, 1/tan(30°) = 1.7320508 on x, and the same value negated
  // on y. With near 0.1 and far 100, -far/(far-near) = -1.001001 and -far·near/(far-near) =
  // -0.1001001, which maps depths 0.1 to 100 onto 0 to 1. The -1 copies -z into w.
  const glm::mat4 p = zorCreatePerspectiveProjectionMatrix(1.0471976f, 1.0f, 0.1f, 100.0f);
  glm::mat4 expected(0.0f);
  expected[0][0] = 1.7320508f;
  expected[1][1] = -1.7320508f;
  expected[2][2] = -1.001001f;
  expected[2][3] = -1.0f;
  expected[3][2] = -0.1001001f;
  expectNear(p, expected, 1e-6f);
}
