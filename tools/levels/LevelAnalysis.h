#pragma once

// What a level asks of the player, found by a plain breadth-first search over every sequence of
// the six moves, repeats and reversals included, with the game's own move rule.

#include <cstdint>
#include <vector>

#include "GameObject.h"
#include "GameUtils.h"
#include "LevelSolver.h"

// The optimal move counts that a difficulty's levels may have.
struct MoveBand {
  Difficulty difficulty;
  uint32_t fewestMoves;
  uint32_t mostMoves;
};

inline constexpr MoveBand MOVE_BANDS[] = {
    {Difficulty::Easy, 2, 3},
    {Difficulty::Medium, 4, 5},
    {Difficulty::Hard, 6, 7},
    {Difficulty::Impossible, 8, 10},
};

struct LevelAnalysis {
  bool solvable = false;  // within the depth limit
  uint32_t shortest = 0;  // moves of the shortest solution
  uint64_t shortestSolutions = 0;  // move sequences of that length that solve the level
  // Some state met on the way lets a move push a movable obstacle into the goal.
  bool hasTrap = false;
};

// The level objects as the solver sees them (the level box left out).
SolverGrid solverGridOf(const std::vector<GameObject>& objects);
// The count the game shows: the length of its solver's solution, 0 for none within its depth.
uint32_t gameOptimalCount(std::vector<GameObject>& objects);
LevelAnalysis analyseLevel(const SolverGrid& start, uint32_t maxDepth);
// Whether the level has no solution at all once its movable obstacles are taken away.
bool needsMovableObstacle(const SolverGrid& start);
