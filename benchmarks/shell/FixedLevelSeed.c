// Preloaded into the game by scripts/frame_bench.sh. The game seeds its level choice with the time
// in seconds; with the clock standing at the second that FIXED_LEVEL_SEED_TIME names, every run
// starts on the same level, so that runs and versions of the game draw the same scene.

#include <stdlib.h>
#include <time.h>

time_t time(time_t* now) {
  const char* second = getenv("FIXED_LEVEL_SEED_TIME");
  const time_t fixed = second != NULL ? (time_t)strtoll(second, NULL, 10) : 0;
  if (now != NULL) {
    *now = fixed;
  }
  return fixed;
}
