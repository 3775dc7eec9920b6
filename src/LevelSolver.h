#pragma once

// Finds the shortest sequence of moves that brings the player's block into the goal, by iterative
// deepening over the six directions, on a copy of the level made of cell kinds.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "GameObject.h"
#include "GameUtils.h"

enum class SolverObjectType : int32_t {
  Empty = 0,
  MovableObstacle = 1,
  ImmovableObstacle = 2,
  Player = 3,
  Goal = 4,
};

inline constexpr int SOLVER_GRID_CELLS = GRID_SIZE * GRID_SIZE * GRID_SIZE;

// Cell kinds indexed [x][y][z] like the movement grid, flattened with x slowest.
struct SolverGrid {
  std::array<SolverObjectType, SOLVER_GRID_CELLS> cells{};

  static int indexOf(int x, int y, int z) { return (x * GRID_SIZE + y) * GRID_SIZE + z; }
  SolverObjectType& at(int x, int y, int z) { return cells[indexOf(x, y, z)]; }
  SolverObjectType at(int x, int y, int z) const { return cells[indexOf(x, y, z)]; }
  bool operator==(const SolverGrid& other) const { return cells == other.cells; }
};

// performSlide's results.
inline constexpr int SLIDE_NO_GOAL = 0;
inline constexpr int SLIDE_PLAYER_IN_GOAL = 1;
inline constexpr int SLIDE_OBSTACLE_IN_GOAL = 2;

class LevelSolver {
 public:
  LevelSolver();

  // The shortest solution of at most maxDepth moves in which no move follows itself or its
  // opposite directly; among equally short ones the first in the order Right, Left, Up, Down,
  // Forward, Backward, move by move. Empty with found false when there is none.
  std::vector<SlideDirection> findOptimalSolution_ID(std::vector<GameObject*> objects, uint32_t maxDepth,
                                                     bool& found);
  std::vector<SlideDirection> findOptimalSolution(std::vector<GameObject*> objects, uint32_t maxDepth, bool& found);
  // One node of the search: `path` has led to `grid` except for its last move, which is applied here.
  std::pair<bool, std::vector<SlideDirection>> findOptimalSolutionRecursive(SolverGrid grid,
                                                                            std::vector<SlideDirection> path);
  // One move in place; returns SLIDE_NO_GOAL, SLIDE_PLAYER_IN_GOAL or SLIDE_OBSTACLE_IN_GOAL (the
  // last goal entry in visiting order decides).
  int performSlide(SolverGrid& grid, SlideDirection direction, bool& changed);

 private:
  class Search;

  std::vector<SlideDirection> findOptimalSolution(const std::vector<GameObject*>& objects, uint32_t depth,
                                                  bool& found, Search& search);
  std::pair<bool, std::vector<SlideDirection>> findOptimalSolutionRecursive(const SolverGrid& grid,
                                                                            std::vector<SlideDirection> path,
                                                                            Search& search);

  uint32_t maxDepth = 0;
  std::map<SlideDirection, SlideDirection> oppositeDirection;
};
