/*
 * Turns level objects into the solver's grid and measures a level by a breadth-first search in
 * layers of move count. analyseLevel expands each layer's new states through all six slides of
 * performSlide, adding up how many move sequences reach each state. It stops at the first depth
 * where a slide puts the player in the goal. gameOptimalCount runs the game's own solver instead,
 * and needsMovableObstacle reruns analyseLevel on a copy without movable obstacles.
 */
#include "LevelAnalysis.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "GameManager.h"

namespace {

constexpr SlideDirection ALL_DIRECTIONS[] = {SlideDirection::Right, SlideDirection::Left,    SlideDirection::Up,
                                             SlideDirection::Down,  SlideDirection::Forward, SlideDirection::Backward};

struct GridHash {
  // Hashes the raw bytes of the cells array, so grids with the same cells hash alike.
  size_t operator()(const SolverGrid& grid) const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(grid.cells.data()), sizeof(grid.cells)));
  }
};

// Each state of one depth with the number of move sequences that reach it first at that depth.
using Layer = std::unordered_map<SolverGrid, uint64_t, GridHash>;

}  // namespace

SolverGrid solverGridOf(const std::vector<GameObject>& objects) {
  SolverGrid grid;
  for (const GameObject& object : objects) {
    // The vec3 position converts to whole-number cells. An object on a cell already filled
    // overwrites it.
    const glm::ivec3 cell(object.getPosition());
    // Any object that is neither a player nor an obstacle counts as the goal.
    SolverObjectType kind = SolverObjectType::Goal;
    if (object.getObjectType() == ObjectType::Player) {
      kind = SolverObjectType::Player;
    } else if (object.getObjectType() == ObjectType::Obstacle) {
      kind = object.isMovable() ? SolverObjectType::MovableObstacle : SolverObjectType::ImmovableObstacle;
    }
    grid.at(cell.x, cell.y, cell.z) = kind;
  }
  return grid;
}

uint32_t gameOptimalCount(std::vector<GameObject>& objects) {
  // The solver takes pointers into the caller's objects. Its found flag is ignored, and the count
  // is the length of the returned move list.
  std::vector<GameObject*> pointers;
  for (GameObject& object : objects) {
    pointers.push_back(&object);
  }
  LevelSolver solver;
  bool found = false;
  return static_cast<uint32_t>(solver.findOptimalSolution_ID(pointers, GameManager::MAX_SOLVER_DEPTH, found).size());
}

LevelAnalysis analyseLevel(const SolverGrid& start, uint32_t maxDepth) {
  LevelSolver solver;
  LevelAnalysis analysis;
  // The start is seen from the outset, so no move sequence that returns to it is counted again.
  Layer seen{{start, 1}};
  Layer layer{{start, 1}};
  // The loop ends once the depth limit is passed or a layer brings no new state, leaving solvable
  // false.
  for (uint32_t depth = 1; depth <= maxDepth && !layer.empty(); ++depth) {
    Layer next;
    for (const auto& [grid, ways] : layer) {
      for (SlideDirection direction : ALL_DIRECTIONS) {
        SolverGrid moved = grid;
        bool changed = false;
        const int result = solver.performSlide(moved, direction, changed);
        // Winning slides add their state's way count and are not expanded further.
        if (result == SLIDE_PLAYER_IN_GOAL) {
          analysis.shortestSolutions += ways;
        } else if (result == SLIDE_OBSTACLE_IN_GOAL) {
          analysis.hasTrap = true;
        } else if (changed && !seen.count(moved)) {
          next[moved] += ways;
        }
      }
    }
    // Checked only after the whole layer, so every solution of this length is counted.
    if (analysis.shortestSolutions > 0) {
      analysis.solvable = true;
      analysis.shortest = depth;
      return analysis;
    }
    for (const auto& entry : next) {
      seen.insert(entry);
    }
    layer = std::move(next);
  }
  return analysis;
}

bool needsMovableObstacle(const SolverGrid& start) {
  SolverGrid without = start;
  for (SolverObjectType& cell : without.cells) {
    if (cell == SolverObjectType::MovableObstacle) {
      cell = SolverObjectType::Empty;
    }
  }
  // The player alone has at most one state per cell.
  return !analyseLevel(without, SOLVER_GRID_CELLS).solvable;
}
