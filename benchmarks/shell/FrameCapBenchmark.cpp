// The frame cap as the frame loop meets it: each iteration is one frame of the given work (in
// microseconds of busy time) followed by the wait for the cap. Frames per second should read 120
// for any work below 1/120 s and fall below it only for longer frames.

#include <chrono>

#include <benchmark/benchmark.h>

#include "Main.h"

namespace {

void busyFor(std::chrono::microseconds work) {
  const auto end = std::chrono::steady_clock::now() + work;
  while (std::chrono::steady_clock::now() < end) {
  }
}

void BM_FrameCap(benchmark::State& state) {
  const std::chrono::microseconds work(state.range(0));
  std::chrono::steady_clock::time_point previousFrameStart = std::chrono::steady_clock::now();
  double frameTimes = 0.0;
  for (auto _ : state) {
    busyFor(work);
    frameTimes += waitForFrameCap(previousFrameStart);
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
  state.counters["mean_reported_frame_ms"] = 1000.0 * frameTimes / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_FrameCap)->Arg(0)->Arg(3000)->Arg(8000)->Arg(12000)->UseRealTime()->Unit(benchmark::kMillisecond);
