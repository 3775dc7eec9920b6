/*
 * Tests SlideMotion, which moves a referenced position toward a target as frames pass and calls a
 * completion function on arrival. The offset along the path grows with the cube of 3.7 times the
 * elapsed time, so a slide of length d arrives after cbrt(d) / 3.7 seconds, and the arriving frame
 * lands exactly on the target. After completion, updates no longer write the position or call
 * again. The completion may destroy the motion, an empty completion throws std::bad_function_call,
 * and copy construction and assignment throw.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SlideMotion.h"

namespace {

// Arrival after d^(1/3) / 3.7 seconds.
float arrivalTime(float distance) { return std::cbrt(distance) / 3.7f; }

}  // namespace

// Length 1 gives 1 / 3.7 = 0.2703 s and length 4 gives 1.5874 / 3.7 = 0.4290 s. A frame 1 ms short
// of arrival leaves the motion short of the target, and 2 ms more passes arrival.
TEST(SlideMotion, ArrivesAfterTheCubeRootOfItsLengthAndLandsExactlyOnTheTarget) {
  struct Case {
    glm::vec3 start, target;
    float seconds;  // of the slide, as the rules list them
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0.2703f},
      {{4, 1, 2}, {4, 3, 2}, 0.3405f},
      {{2, 2, 4}, {2, 2, 1}, 0.3898f},
      {{4, 0, 0}, {0, 0, 0}, 0.4290f},
  };
  for (const Case& c : cases) {
    const float distance = glm::length(c.target - c.start);
    ASSERT_NEAR(arrivalTime(distance), c.seconds, 1e-4f);
    glm::vec3 position = c.start;
    int calls = 0;
    SlideMotion motion(position, c.target, [&calls] { ++calls; });
    motion.update(arrivalTime(distance) - 1e-3f);
    EXPECT_EQ(calls, 0) << distance;
    EXPECT_NE(position, c.target) << distance;
    motion.update(2e-3f);
    EXPECT_EQ(calls, 1) << distance;
    EXPECT_EQ(position, c.target) << distance;
  }
}

// Elapsed time adds up over updates. After 0.1 s, z is 0.37 cubed, about 0.0507; after 0.2 s it is
// 0.74 cubed, about 0.405. x stays 0 because the path runs along z alone.
TEST(SlideMotion, EasesInWithTheCubeOfTheElapsedTime) {
  glm::vec3 position(0, 0, 0);
  SlideMotion motion(position, {0, 0, 4}, [] {});
  motion.update(0.1f);
  const float u = 3.7f * 0.1f;
  EXPECT_FLOAT_EQ(position.z, u * u * u);
  EXPECT_EQ(position.x, 0.0f);
  motion.update(0.1f);
  EXPECT_FLOAT_EQ(position.z, 0.74f * 0.74f * 0.74f);
}

// Elapsed time never grows, so the motion neither moves nor completes however many frames pass.
TEST(SlideMotion, ZeroFrameTimeNeverMovesOrCompletes) {
  glm::vec3 position(1, 1, 1);
  int calls = 0;
  SlideMotion motion(position, {3, 1, 1}, [&calls] { ++calls; });
  for (int frame = 0; frame < 100; ++frame) {
    motion.update(0.0f);
  }
  EXPECT_EQ(position, glm::vec3(1, 1, 1));
  EXPECT_EQ(calls, 0);
}

// Overwriting the position after arrival shows that later updates neither write it nor call the
// completion again.
TEST(SlideMotion, OneLongFrameCompletesOnceAndLaterFramesChangeNothing) {
  glm::vec3 position(0, 4, 0);
  int calls = 0;
  SlideMotion motion(position, {0, 0, 0}, [&calls] { ++calls; });
  motion.update(1.0f);
  EXPECT_EQ(position, glm::vec3(0, 0, 0));
  position = glm::vec3(9, 9, 9);
  motion.update(1.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(position, glm::vec3(9, 9, 9));
}

// The completion resets the optional holding the motion, so update must not touch the motion after
// calling it.
TEST(SlideMotion, CompletionMayDestroyTheMotionThatCallsIt) {
  glm::vec3 position(0, 0, 0);
  std::optional<SlideMotion> holder;
  int calls = 0;
  holder.emplace(position, glm::vec3(2, 0, 0), [&] {
    ++calls;
    holder.reset();
  });
  holder->update(1.0f);
  EXPECT_FALSE(holder.has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(position, glm::vec3(2, 0, 0));
}

TEST(SlideMotion, EmptyCompletionThrowsOnArrival) {
  glm::vec3 position(0, 0, 0);
  SlideMotion motion(position, {1, 0, 0}, nullptr);
  EXPECT_NO_THROW(motion.update(0.1f));
  EXPECT_THROW(motion.update(1.0f), std::bad_function_call);
}

// Copy construction and copy assignment both throw, so a second motion never writes into the same
// position.
TEST(SlideMotion, CannotBeCopiedBecauseItWritesIntoItsOwner) {
  glm::vec3 position(0, 0, 0);
  SlideMotion motion(position, {1, 0, 0}, [] {});
  try {
    SlideMotion copy(motion);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "A sliding GameObject cannot be copied or moved");
  }
  SlideMotion other(position, {0, 1, 0}, [] {});
  EXPECT_THROW(other = motion, std::runtime_error);
}
