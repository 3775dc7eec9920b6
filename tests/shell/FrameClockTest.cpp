#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "Main.h"

using namespace std::chrono_literals;

TEST(FrameClock, FrameTimeIsTheSpanInSecondsAndNeverNegative) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    float seconds;
  };
  const Case cases[] = {
      {3ms, 0.003f}, {20ms, 0.02f}, {0ns, 0.0f}, {8333334ns, 0.008333334f}, {2s, 2.0f}, {-5ms, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(frameTimeSeconds(c.elapsed), c.seconds) << c.elapsed.count() << " ns";
  }
}

TEST(FrameClock, ShortFramesSleepForTheRestOfTheCapInWholeSecondsAndNanoseconds) {
  struct Case {
    float frameTime;
    std::optional<long> sleepNanoseconds;  // whole seconds are always 0 below the cap
  };
  const Case cases[] = {
      {0.0f, 8333333},
      {0.003f, 5333333},
      {0.008f, 333333},
      {0.00833333f, 3},
      {FRAME_TIME_CAP, std::nullopt},
      {0.02f, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<timespec> sleep = frameCapSleep(c.frameTime);
    ASSERT_EQ(sleep.has_value(), c.sleepNanoseconds.has_value()) << c.frameTime;
    if (sleep) {
      EXPECT_EQ(sleep->tv_sec, 0);
      EXPECT_EQ(sleep->tv_nsec, *c.sleepNanoseconds) << c.frameTime;
    }
  }
}

TEST(FrameClock, WaitingMeasuresAgainAfterTheSleepAndMovesTheFrameStart) {
  // A frame that has just begun sleeps up to the cap, and that sleep counts in its time.
  std::chrono::steady_clock::time_point previous = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::time_point begun = previous;
  const float shortFrame = waitForFrameCap(previous);
  EXPECT_GE(shortFrame, FRAME_TIME_CAP - 1e-6f);
  EXPECT_GE(previous - begun, std::chrono::nanoseconds(8333333));

  // A long frame does not sleep; its time is measured from the frame start it was given.
  previous -= 1h;
  const std::chrono::steady_clock::time_point longAgo = previous;
  const float longFrame = waitForFrameCap(previous);
  EXPECT_GE(longFrame, 3600.0f);
  EXPECT_GE(previous - longAgo, 1h);
}
