#pragma once

// Levels at the game's solver depth: shortest solutions of 8, 9 and 10 moves, and levels with
// none within the depth, each with the literal search's answer at that depth. The answers were
// checked once against the literal search, which takes seconds on a level without a solution.

#include <vector>

#include "GameUtils.h"

struct DepthLevel {
  const char* name;
  const char* text;                      // as levelFromText reads it
  std::vector<SlideDirection> solution;  // empty when there is none within the depth
};

const std::vector<DepthLevel>& gameDepthLevels();
