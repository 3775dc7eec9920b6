#pragma once

// The logical state of a level: which object occupies which of the 5 x 5 x 5 cells, and one move
// of every movable block.

#include <vector>

#include <glm/glm.hpp>

#include "GameObject.h"
#include "GameUtils.h"

class GameManager;

class MovementManager {
 public:
  explicit MovementManager(GameManager& gameManager);

  // The pointers must stay valid until the next call.
  void setupScene(std::vector<GameObject*> objects);
  // `positions` receives the target of every block that changed its cell, in handling order.
  void updateGameState(SlideDirection direction, bool& moved, std::vector<glm::vec3>& positions);
  void cleanUpGameState();

 private:
  std::vector<std::vector<std::vector<GameObject*>>> grid;  // [x][y][z], null when empty
  GameManager& gameManager;
};
