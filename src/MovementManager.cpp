#include "MovementManager.h"

#include <algorithm>

namespace {

bool insideGrid(int c) { return static_cast<unsigned>(c) < static_cast<unsigned>(GRID_SIZE); }

}  // namespace

MovementManager::MovementManager(GameManager& gameManager)
    : grid(GRID_SIZE, std::vector<std::vector<GameObject*>>(GRID_SIZE, std::vector<GameObject*>(GRID_SIZE, nullptr))),
      gameManager(gameManager) {}

void MovementManager::cleanUpGameState() {
  for (auto& plane : grid) {
    for (auto& line : plane) {
      std::fill(line.begin(), line.end(), nullptr);
    }
  }
}

void MovementManager::setupScene(std::vector<GameObject*> objects) {
  cleanUpGameState();
  for (GameObject* object : objects) {
    warnIfOutsideGrid(object->getPosition(), "");
    glm::ivec3 cell;
    // A position that rounds to no cell is left out of the grid.
    if (gridCellOf(object->getPosition(), cell)) {
      grid[cell.x][cell.y][cell.z] = object;
    }
  }
}

void MovementManager::updateGameState(SlideDirection direction, bool& moved, std::vector<glm::vec3>& positions) {
  moved = false;
  const GridStep sweep = gridStepOf(direction);
  // The block nearest the side it moves towards goes first, so the ones ahead are already final.
  const int first = sweep.step > 0 ? GRID_SIZE - 1 : 0;
  const int order = -sweep.step;
  for (int x = first; insideGrid(x); x += order) {
    for (int y = first; insideGrid(y); y += order) {
      for (int z = first; insideGrid(z); z += order) {
        GameObject* block = grid[x][y][z];
        if (!block || !block->isMovable()) {
          continue;
        }
        grid[x][y][z] = nullptr;
        int cell[3] = {x, y, z};
        const int start = cell[sweep.axis];
        bool enteredGoal = false;
        while (true) {
          int next[3] = {cell[0], cell[1], cell[2]};
          next[sweep.axis] += sweep.step;
          if (!insideGrid(next[sweep.axis])) {
            break;
          }
          const GameObject* occupant = grid[next[0]][next[1]][next[2]];
          if (occupant && occupant->getObjectType() != ObjectType::Goal) {
            break;
          }
          cell[sweep.axis] = next[sweep.axis];
          if (occupant) {
            enteredGoal = true;
            moved = true;
            break;
          }
        }
        // In a goal cell the block replaces the goal, which stays in the scene but leaves the grid.
        grid[cell[0]][cell[1]][cell[2]] = block;
        const glm::vec3 target(cell[0], cell[1], cell[2]);
        block->slideTo(target, enteredGoal);
        if (cell[sweep.axis] != start) {
          moved = true;
          positions.push_back(target);
        }
      }
    }
  }
}
