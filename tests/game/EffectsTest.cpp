/*
 * Checks the camera shaker and the collision records of the particle manager against numbers
 * worked out by hand. The shaker draws from the C library generator, so each shake test seeds
 * std::srand first and compares offsets with draws taken from the same seed. Across the cases the
 * expected amplitude is the shake time still left, out of 0.14 s, times AMPLITUDE_PER_SECOND, and
 * it reaches zero and stays there. Collision records are also read by raw byte offset, so the
 * tests fix their memory layout as well as their members.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CameraShaker.h"
#include "ParticleManager.h"

namespace {

// Slope of the amplitude per second of shake still left, as the cases below use it.
constexpr float AMPLITUDE_PER_SECOND = 1.7857143f;

// Takes count draws from the seeded generator, then seeds it again, so the code under test gets
// the same numbers in the same order.
std::vector<float> seededDraws(unsigned seed, int count) {
  std::srand(seed);
  std::vector<float> draws;
  for (int i = 0; i < count; ++i) {
    // Scales each draw the way the tests expect the shaker to scale its own, so the two can be
    // compared exactly.
    draws.push_back(static_cast<float>(std::rand()) / 2147483648.0f);
  }
  std::srand(seed);
  return draws;
}

// Reads a T at a byte offset in a record by copying through a byte buffer rather than casting the
// pointer, so no alignment or aliasing rule is broken.
template <typename T>
T fieldAt(const Collision& record, size_t offset) {
  unsigned char bytes[sizeof(Collision)];
  std::memcpy(bytes, &record, sizeof bytes);
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

TEST(CameraShake, AmplitudeFallsLinearlyOverTheShakeAndOffsetsHaveItsLength) {
  struct Case {
    std::vector<float> frames;
    float amplitude;
  };
  // Two frames of 0.07 s use up exactly 0.14 s and one of 0.2 s overshoots it; both must give
  // zero, not a negative amplitude.
  const Case cases[] = {
      {{0.04f}, (0.14f - 0.04f) * AMPLITUDE_PER_SECOND},  // about 0.17857
      {{0.0f}, 0.14f * AMPLITUDE_PER_SECOND},            // just under 0.25
      {{0.04f, 0.05f}, (0.14f - 0.04f - 0.05f) * AMPLITUDE_PER_SECOND},
      {{0.07f, 0.07f}, 0.0f},
      {{0.2f}, 0.0f},
  };
  // Each case starts from the same seed and a new shaker, so its direction draws do not depend on
  // earlier cases.
  for (const Case& c : cases) {
    std::srand(11);
    CameraShaker shaker{};
    shaker.shake();
    for (float dt : c.frames) {
      shaker.update(dt);
    }
    const glm::vec3 offset = shaker.getCamShakeOffset();
    EXPECT_NEAR(glm::length(offset), c.amplitude, 1e-6f) << testing::PrintToString(c.frames);
    // At zero amplitude the offset must be the exact zero vector, not merely a short one.
    if (c.amplitude == 0.0f) {
      EXPECT_EQ(offset, glm::vec3(0.0f));
    }
  }
  // Confirms the rounded value noted on the first case.
  EXPECT_NEAR(0.1f * AMPLITUDE_PER_SECOND, 0.17857f, 1e-5f);
}

TEST(CameraShake, ShakeRestartsTheDecayAtTheNextUpdate) {
  std::srand(3);
  CameraShaker shaker{};
  shaker.shake();
  shaker.update(0.1f);
  const float before = glm::length(shaker.getCamShakeOffset());
  shaker.shake();
  // A second shake leaves the amplitude alone; only the next update applies the restart.
  EXPECT_FLOAT_EQ(glm::length(shaker.getCamShakeOffset()), before);
  shaker.update(0.04f);
  // Restarted, not added to what was left.
  EXPECT_NEAR(glm::length(shaker.getCamShakeOffset()), 0.1f * AMPLITUDE_PER_SECOND, 1e-6f);
  // An idle shaker has no offset and decays to rest without going negative.
  CameraShaker idle{};
  // Time passed with no shake running does not carry over: the later shake still lasts its full
  // 0.14 s, so 0.1 s in leaves 0.04 s of amplitude.
  idle.update(0.5f);
  idle.shake();
  idle.update(0.1f);
  EXPECT_NEAR(glm::length(idle.getCamShakeOffset()), 0.04f * AMPLITUDE_PER_SECOND, 1e-6f);
}

TEST(CameraShake, OffsetsStayInThePositiveOctantAndKeepNinetyPercentOfTheLastDirection) {
  const std::vector<float> r = seededDraws(12345, 7);
  CameraShaker shaker{};
  shaker.shake();
  shaker.update(0.04f);
  const float amplitude = 0.1f * AMPLITUDE_PER_SECOND;
  const glm::vec3 first = shaker.getCamShakeOffset();
  // The first offset is the first three draws, normalized and scaled to the amplitude.
  EXPECT_NEAR(glm::length(first - glm::normalize(glm::vec3(r[0], r[1], r[2])) * amplitude), 0.0f, 1e-6f);
  const glm::vec3 second = shaker.getCamShakeOffset();
  // The second adds 0.9 of the whole first offset, its length included, to three new draws before
  // normalizing.
  const glm::vec3 smoothed = glm::vec3(r[3], r[4], r[5]) + 0.9f * first;
  EXPECT_NEAR(glm::length(second - glm::normalize(smoothed) * amplitude), 0.0f, 1e-6f);
  // Three draws per offset: the generator is at the seventh number now.
  EXPECT_EQ(static_cast<float>(std::rand()) / 2147483648.0f, r[6]);
  std::srand(99);
  // Two hundred more offsets on a fresh seed must each keep every component at or above zero.
  for (int frame = 0; frame < 200; ++frame) {
    const glm::vec3 offset = shaker.getCamShakeOffset();
    EXPECT_GE(offset.x, 0.0f);
    EXPECT_GE(offset.y, 0.0f);
    EXPECT_GE(offset.z, 0.0f);
  }
}

TEST(CameraShake, ARestingShakerStillDrawsThreeNumbersPerOffset) {
  const std::vector<float> r = seededDraws(77, 7);
  CameraShaker shaker{};
  // Without a shake the offsets are zero, yet each call still takes three draws: two calls leave
  // the generator at the seventh number.
  shaker.update(0.016f);
  EXPECT_EQ(shaker.getCamShakeOffset(), glm::vec3(0.0f));
  EXPECT_EQ(shaker.getCamShakeOffset(), glm::vec3(0.0f));
  EXPECT_EQ(static_cast<float>(std::rand()) / 2147483648.0f, r[6]);
}

TEST(CollisionRecords, LieHalfACellBeyondTheNewCentreAndPointBackAgainstTheSlide) {
  struct Case {
    glm::vec3 from, to;
    glm::vec4 position, direction;
  };
  const Case cases[] = {
      {{1, 2, 3}, {4, 2, 3}, {4.5f, 2, 3, 1}, {-1, 0, 0, 1}},
      {{2, 4, 0}, {2, 1, 0}, {2, 0.5f, 0, 1}, {0, 1, 0, 1}},
      {{0, 0, 4}, {0, 0, 0}, {0, 0, -0.5f, 1}, {0, 0, 1, 1}},
  };
  ParticleManager particles;
  for (const Case& c : cases) {
    // The target comes first, then the start. First case: (1,2,3) to (4,2,3) moves along +x, so
    // the record lies half a cell past at x 4.5 and points along -x.
    particles.addCollision(c.to, c.from, ObjectType::Player);
  }
  const std::vector<Collision> records = particles.fetchCollisionsLastFrame();
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    const Collision& record = records[i];
    for (int k = 0; k < 4; ++k) {
      // Bytes 0, 16, 32 and 48 hold position, direction, params and the active flag, four bytes
      // per float.
      EXPECT_EQ(fieldAt<float>(record, 4 * k), cases[i].position[k]) << i;
      EXPECT_EQ(fieldAt<float>(record, 16 + 4 * k), cases[i].direction[k]) << i;
    }
    const float params[4] = {0.018f, 0.045f, 0.045f, 1.0f};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fieldAt<float>(record, 32 + 4 * k), params[k]) << i;
    }
    EXPECT_EQ(fieldAt<int32_t>(record, 48), 1) << i;
  }
  // Fetching hands the records over and empties the list, so a second fetch finds none.
  EXPECT_TRUE(particles.fetchCollisionsLastFrame().empty());
}

TEST(CollisionRecords, TheConstructorTakesItsVectorsUnchanged) {
  const Collision record({1, 2, 3}, {0, 5, -2}, ObjectType::Goal);
  // The fourth component of both vectors is set to 1.
  EXPECT_EQ(record.position, glm::vec4(1, 2, 3, 1));
  EXPECT_EQ(record.direction, glm::vec4(0, 5, -2, 1));
  EXPECT_EQ(record.params, glm::vec4(0.018f, 0.045f, 0.045f, 1.0f));
  EXPECT_EQ(record.active, 1);
}
