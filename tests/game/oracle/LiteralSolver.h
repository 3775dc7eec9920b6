#pragma once

// The level solver exactly as the game's rules state it: a grid of nested vectors copied into
// every node, every branch followed to the depth limit. Slow on purpose; the reference that the
// game's solver must agree with.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "GameObject.h"
#include "LevelSolver.h"

namespace literal {

using Grid = std::vector<std::vector<std::vector<SolverObjectType>>>;

Grid nestedGrid(const SolverGrid& grid);
SolverGrid flatGrid(const Grid& grid);

class LiteralSolver {
 public:
  LiteralSolver();

  std::vector<SlideDirection> findOptimalSolution_ID(std::vector<GameObject*> objects, uint32_t maxDepth,
                                                     bool& found);
  std::vector<SlideDirection> findOptimalSolution(std::vector<GameObject*> objects, uint32_t maxDepth, bool& found);
  std::pair<bool, std::vector<SlideDirection>> findOptimalSolutionRecursive(Grid grid,
                                                                            std::vector<SlideDirection> path);
  int performSlide(Grid& grid, SlideDirection direction, bool& changed);

  uint32_t maxDepth = 0;

 private:
  std::map<SlideDirection, SlideDirection> oppositeDirection;
};

}  // namespace literal
