/*
 * Solves a level by brute force on nested-vector copies of the 5x5x5 grid, returning the shortest
 * winning move list it finds within a depth limit. findOptimalSolution places the objects, stores
 * the limit in maxDepth and starts findOptimalSolutionRecursive, which plays each path's last move
 * through performSlide on its own grid copy, then tries each allowed next move;
 * findOptimalSolution_ID reruns it at depths 1, 2, ... until one succeeds.
 */
#include "LiteralSolver.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace literal {

namespace {

constexpr int SIZE = GRID_SIZE;

// The order children are tried in; among equally short solutions the first one reached in this
// order is kept, since only a strictly shorter one replaces it.
const SlideDirection ORDER[] = {SlideDirection::Right, SlideDirection::Left,    SlideDirection::Up,
                                SlideDirection::Down,  SlideDirection::Forward, SlideDirection::Backward};

Grid emptyGrid() {
  return Grid(SIZE, std::vector<std::vector<SolverObjectType>>(SIZE, std::vector<SolverObjectType>(SIZE)));
}

}  // namespace

Grid nestedGrid(const SolverGrid& grid) {
  Grid nested = emptyGrid();
  for (int x = 0; x < SIZE; ++x) {
    for (int y = 0; y < SIZE; ++y) {
      for (int z = 0; z < SIZE; ++z) {
        nested[x][y][z] = grid.at(x, y, z);
      }
    }
  }
  return nested;
}

SolverGrid flatGrid(const Grid& grid) {
  SolverGrid flat;
  for (int x = 0; x < SIZE; ++x) {
    for (int y = 0; y < SIZE; ++y) {
      for (int z = 0; z < SIZE; ++z) {
        flat.at(x, y, z) = grid[x][y][z];
      }
    }
  }
  return flat;
}

LiteralSolver::LiteralSolver() {
  oppositeDirection[SlideDirection::Right] = SlideDirection::Left;
  oppositeDirection[SlideDirection::Left] = SlideDirection::Right;
  oppositeDirection[SlideDirection::Up] = SlideDirection::Down;
  oppositeDirection[SlideDirection::Down] = SlideDirection::Up;
  oppositeDirection[SlideDirection::Forward] = SlideDirection::Backward;
  oppositeDirection[SlideDirection::Backward] = SlideDirection::Forward;
}

std::vector<SlideDirection> LiteralSolver::findOptimalSolution_ID(std::vector<GameObject*> objects, uint32_t depthLimit,
                                                                 bool& found) {
  // Each depth is a fresh full search; a depth limit of 0 tries nothing and reports not found.
  for (uint32_t depth = 1; depth <= depthLimit; ++depth) {
    bool f = false;
    std::vector<SlideDirection> result = findOptimalSolution(objects, depth, f);
    if (f) {
      found = true;
      return result;
    }
  }
  found = false;
  return {};
}

std::vector<SlideDirection> LiteralSolver::findOptimalSolution(std::vector<GameObject*> objects, uint32_t depthLimit,
                                                              bool& found) {
  maxDepth = depthLimit;
  Grid grid = emptyGrid();
  for (GameObject* object : objects) {
    const glm::vec3 p = object->getPosition();
    if (p.x > 4 || p.y > 4 || p.z > 4 || p.x < 0 || p.y < 0 || p.z < 0) {
      std::printf("[Level Solver] Invalid position of GameObject: %f, %f, %f", p.x, p.y, p.z);
      std::fflush(stdout);
    }
    SolverObjectType kind;
    switch (object->getObjectType()) {
      case ObjectType::Player:
        kind = SolverObjectType::Player;
        break;
      case ObjectType::Goal:
        kind = SolverObjectType::Goal;
        break;
      case ObjectType::Obstacle:
        kind = object->isMovable() ? SolverObjectType::MovableObstacle : SolverObjectType::ImmovableObstacle;
        break;
      default:
        throw std::runtime_error("[Level Solver] Unkown Object Type!!");
    }
    // Positions round to the nearest cell; the warning tests the unrounded value, so 4.3 warns yet
    // lands in 4, while a rounded cell off the grid is dropped. A later object in the same cell
    // overwrites an earlier one.
    const float x = std::round(p.x), y = std::round(p.y), z = std::round(p.z);
    if (x >= 0 && x <= 4 && y >= 0 && y <= 4 && z >= 0 && z <= 4) {
      grid[static_cast<int>(x)][static_cast<int>(y)][static_cast<int>(z)] = kind;
    }
  }
  std::pair<bool, std::vector<SlideDirection>> result = findOptimalSolutionRecursive(grid, {});
  found = result.first;
  return result.second;
}

std::pair<bool, std::vector<SlideDirection>> LiteralSolver::findOptimalSolutionRecursive(
    Grid grid, std::vector<SlideDirection> path) {
  std::vector<SlideDirection> excluded;
  // The root call has no move to apply; every other call first plays the path's last move on its
  // own copy of the grid.
  if (!path.empty()) {
    bool changed = false;
    const int r = performSlide(grid, path.back(), changed);
    if (r == 1) {
      return {true, path};
    }
    // A win is checked before the other outcomes; a move that changes nothing or puts a movable
    // obstacle into the goal ends this branch.
    if (!changed || r == 2) {
      return {false, {}};
    }
    // After a slide every moved object already rests against something or the edge, so the same
    // move again would change nothing; the reverse is pruned as well.
    excluded.push_back(path.back());
    excluded.push_back(oppositeDirection[path.back()]);
  }
  // Checked after the slide, so a path exactly maxDepth long is still tested for a win but never
  // extended.
  if (path.size() >= maxDepth) {
    return {false, {}};
  }
  std::pair<bool, std::vector<SlideDirection>> best(false, {});
  for (SlideDirection direction : ORDER) {
    bool skip = false;
    for (SlideDirection e : excluded) {
      skip = skip || e == direction;
    }
    if (skip) {
      continue;
    }
    std::vector<SlideDirection> longer = path;
    longer.push_back(direction);
    std::pair<bool, std::vector<SlideDirection>> sub = findOptimalSolutionRecursive(grid, longer);
    if (sub.first && (!best.first || sub.second.size() < best.second.size())) {
      best = sub;
    }
  }
  return best;
}

int LiteralSolver::performSlide(Grid& grid, SlideDirection direction, bool& changed) {
  changed = false;
  int result = 0;
  int axis = 0, step = 0;
  switch (direction) {
    case SlideDirection::Right: axis = 0; step = 1; break;
    case SlideDirection::Left: axis = 0; step = -1; break;
    case SlideDirection::Up: axis = 1; step = 1; break;
    case SlideDirection::Down: axis = 1; step = -1; break;
    case SlideDirection::Forward: axis = 2; step = -1; break;
    case SlideDirection::Backward: axis = 2; step = 1; break;
  }
  std::vector<int> order = {0, 1, 2, 3, 4};
  // Objects are visited from the side they slide toward, so each leading object settles first and
  // those behind stop against it; for Right, x runs 4, 3, ... 0.
  if (step > 0) {
    order = {4, 3, 2, 1, 0};
  }
  for (int x : order) {
    for (int y : order) {
      for (int z : order) {
        const SolverObjectType kind = grid[x][y][z];
        if (kind != SolverObjectType::MovableObstacle && kind != SolverObjectType::Player) {
          continue;
        }
        grid[x][y][z] = SolverObjectType::Empty;
        int c[3] = {x, y, z};
        const int c0 = c[axis];
        bool enteredGoal = false;
        while (true) {
          int n[3] = {c[0], c[1], c[2]};
          n[axis] += step;
          if (n[axis] < 0 || n[axis] > 4) {
            break;
          }
          const SolverObjectType next = grid[n[0]][n[1]][n[2]];
          if (next == SolverObjectType::Empty) {
            c[axis] = n[axis];
            continue;
          }
          // Entering the goal overwrites the goal's cell with the object; result is 1 for the
          // player, 2 for a movable obstacle.
          if (next == SolverObjectType::Goal) {
            c[axis] = n[axis];
            result = kind == SolverObjectType::Player ? 1 : 2;
            changed = true;
            enteredGoal = true;
          }
          break;
        }
        grid[c[0]][c[1]][c[2]] = kind;
        if (!enteredGoal) {
          changed = changed || c[axis] != c0;
        }
      }
    }
  }
  return result;
}

}  // namespace literal
