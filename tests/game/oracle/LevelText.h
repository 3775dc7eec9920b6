#pragma once

// Levels written as text for tests and benchmarks: 25 rows of five cells, the top layer (y = 4)
// first, five rows per layer (z = 0..4), the row's characters x = 0..4. Cells: '-' empty,
// 'P' player, 'G' goal, 'M' movable, 'I' immovable. Blank lines are skipped.

#include <random>
#include <string>
#include <vector>

#include "GameObject.h"

struct LevelContents {
  int players = 1;
  int goals = 1;
  int movable = 0;
  int immovable = 0;
};

// One object of a level: its kind as in the text form, and its cell.
struct PlacedCell {
  char kind;
  glm::vec3 position;
};

// Ids 1, 2, ... in list order; throws std::invalid_argument for an unknown kind.
std::vector<GameObject> levelFromCells(const std::vector<PlacedCell>& cells, CollisionCallback& callback);
// Throws std::invalid_argument for text that is not a level.
std::vector<GameObject> levelFromText(const std::string& text, CollisionCallback& callback);
std::vector<GameObject*> pointersTo(std::vector<GameObject>& objects);

// Distinct random cells for each kind of the contents.
std::string randomLevelText(std::mt19937& random, const LevelContents& contents);
