/*
 * Converts levels between the 25-row text form, PlacedCell lists and GameObject vectors, and
 * writes random level texts in that form. levelFromText validates the rows and hands the non-empty
 * cells to levelFromCells, which makes the objects; pointersTo gives the pointer view the literal
 * solver takes.
 */
#include "LevelText.h"

#include <algorithm>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace {

constexpr int SIZE = 5;

}  // namespace

std::vector<GameObject> levelFromCells(const std::vector<PlacedCell>& cells, CollisionCallback& callback) {
  std::vector<GameObject> objects;
  objects.reserve(cells.size());
  uint32_t id = 1;
  for (const PlacedCell& cell : cells) {
    switch (cell.kind) {
      case 'P':
        objects.push_back(GameObject::Player(id++, cell.position, callback));
        break;
      case 'G':
        objects.push_back(GameObject::Goal(id++, cell.position, callback));
        break;
      case 'M':
        objects.push_back(GameObject::MovableObstacle(id++, cell.position, callback));
        break;
      case 'I':
        objects.push_back(GameObject::ImmovableObstacle(id++, cell.position, callback));
        break;
      default:
        throw std::invalid_argument(std::string("unknown cell '") + cell.kind + "'");
    }
  }
  return objects;
}

std::vector<GameObject> levelFromText(const std::string& text, CollisionCallback& callback) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  // Empty lines are dropped, so raw strings may start with a newline and split layers by blank
  // lines.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      rows.push_back(line);
    }
  }
  if (rows.size() != SIZE * SIZE) {
    throw std::invalid_argument("a level has 25 rows, not " + std::to_string(rows.size()));
  }
  std::vector<PlacedCell> cells;
  for (int row = 0; row < SIZE * SIZE; ++row) {
    if (rows[row].size() != SIZE) {
      throw std::invalid_argument("a row has five cells: '" + rows[row] + "'");
    }
    // Every five rows make one layer, top first: row 7 gives y = 4 - 1 = 3 and z = 7 % 5 = 2.
    const float y = static_cast<float>(SIZE - 1 - row / SIZE);
    const float z = static_cast<float>(row % SIZE);
    for (int x = 0; x < SIZE; ++x) {
      if (rows[row][x] != '-') {
        cells.push_back({rows[row][x], glm::vec3(static_cast<float>(x), y, z)});
      }
    }
  }
  return levelFromCells(cells, callback);
}

// The pointers point into the vector's storage, so they hold only while the vector is neither
// resized nor destroyed.
std::vector<GameObject*> pointersTo(std::vector<GameObject>& objects) {
  std::vector<GameObject*> pointers;
  for (GameObject& object : objects) {
    pointers.push_back(&object);
  }
  return pointers;
}

std::string randomLevelText(std::mt19937& random, const LevelContents& contents) {
  std::string cells(SIZE * SIZE * SIZE, '-');
  std::vector<int> free(cells.size());
  std::iota(free.begin(), free.end(), 0);
  // Shuffling all 125 cell indices and popping from the back gives each placed object its own
  // cell.
  std::shuffle(free.begin(), free.end(), random);
  auto place = [&](int count, char kind) {
    for (int i = 0; i < count; ++i) {
      cells[free.back()] = kind;
      free.pop_back();
    }
  };
  place(contents.players, 'P');
  place(contents.goals, 'G');
  place(contents.movable, 'M');
  place(contents.immovable, 'I');
  std::string text;
  for (int row = 0; row < SIZE * SIZE; ++row) {
    // Cell index row * 5 + x matches how levelFromText reads the rows, so the text parses back to
    // the same cells.
    text += cells.substr(row * SIZE, SIZE) + "\n";
  }
  return text;
}
