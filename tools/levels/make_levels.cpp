// Writes the shipped levels into assets/levels/<difficulty>/level<N>.txt, or with --print lists
// each shipped level's optimal move count. Run from the repository root.
//
// The generator draws random levels with one player, one goal and some obstacles and keeps those
// whose optimal count, as the game's solver finds it, lies in their difficulty's band, and that no
// sequence of moves solves sooner, not even one that repeats or reverses a move. Among those it
// prefers levels that cannot be solved without a movable obstacle, that have a trap (a state
// where a move pushes a movable obstacle into the goal) and that have few optimal solutions.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "GameManager.h"
#include "LevelAnalysis.h"
#include "LevelSolver.h"

namespace {

constexpr size_t LEVELS_PER_DIFFICULTY = 12;
// Candidates of each difficulty to choose the shipped levels from.
constexpr size_t CANDIDATES_PER_DIFFICULTY = 2000;
constexpr uint64_t MAX_DRAWS = 20000000;
constexpr unsigned GENERATOR_SEED = 20250;
constexpr int MIN_MOVABLE = 1;
constexpr int MAX_MOVABLE = 4;
constexpr int MIN_IMMOVABLE = 3;
constexpr int MAX_IMMOVABLE = 26;

struct Candidate {
  SolverGrid grid;
  uint32_t optimal;
  LevelAnalysis analysis;
  bool needsMovable;

  // Larger is better.
  int score() const {
    const uint64_t ways = analysis.shortestSolutions;
    return (needsMovable ? 8 : 0) + (analysis.hasTrap ? 4 : 0) + (ways == 1 ? 2 : ways <= 3 ? 1 : 0);
  }
};

CollisionCallback& ignoredCollisions() {
  static CollisionCallback callback = [](glm::vec3, glm::vec3, ObjectType, bool) {};
  return callback;
}

std::vector<GameObject> objectsOf(const SolverGrid& grid) {
  std::vector<GameObject> objects;
  uint32_t id = 1;
  for (int y = GRID_SIZE - 1; y >= 0; --y) {
    for (int z = 0; z < GRID_SIZE; ++z) {
      for (int x = 0; x < GRID_SIZE; ++x) {
        const glm::vec3 position(x, y, z);
        switch (grid.at(x, y, z)) {
          case SolverObjectType::Player:
            objects.push_back(GameObject::Player(id++, position, ignoredCollisions()));
            break;
          case SolverObjectType::Goal:
            objects.push_back(GameObject::Goal(id++, position, ignoredCollisions()));
            break;
          case SolverObjectType::MovableObstacle:
            objects.push_back(GameObject::MovableObstacle(id++, position, ignoredCollisions()));
            break;
          case SolverObjectType::ImmovableObstacle:
            objects.push_back(GameObject::ImmovableObstacle(id++, position, ignoredCollisions()));
            break;
          case SolverObjectType::Empty:
            break;
        }
      }
    }
  }
  return objects;
}

char cellCharacter(SolverObjectType kind) {
  switch (kind) {
    case SolverObjectType::Player:
      return 'P';
    case SolverObjectType::Goal:
      return 'G';
    case SolverObjectType::MovableObstacle:
      return 'M';
    case SolverObjectType::ImmovableObstacle:
      return 'I';
    case SolverObjectType::Empty:
      break;
  }
  return '-';
}

// Five blocks of five rows, the top layer first, an empty line between blocks.
std::string levelText(const SolverGrid& grid) {
  std::string text;
  for (int y = GRID_SIZE - 1; y >= 0; --y) {
    for (int z = 0; z < GRID_SIZE; ++z) {
      for (int x = 0; x < GRID_SIZE; ++x) {
        text += cellCharacter(grid.at(x, y, z));
      }
      text += '\n';
    }
    if (y > 0) {
      text += '\n';
    }
  }
  return text;
}

SolverGrid randomLevel(std::mt19937& random) {
  std::vector<int> cells(SOLVER_GRID_CELLS);
  std::iota(cells.begin(), cells.end(), 0);
  std::shuffle(cells.begin(), cells.end(), random);
  const int movable = std::uniform_int_distribution<int>(MIN_MOVABLE, MAX_MOVABLE)(random);
  const int immovable = std::uniform_int_distribution<int>(MIN_IMMOVABLE, MAX_IMMOVABLE)(random);
  SolverGrid grid;
  auto next = cells.begin();
  grid.cells[*next++] = SolverObjectType::Player;
  grid.cells[*next++] = SolverObjectType::Goal;
  for (int i = 0; i < movable; ++i) {
    grid.cells[*next++] = SolverObjectType::MovableObstacle;
  }
  for (int i = 0; i < immovable; ++i) {
    grid.cells[*next++] = SolverObjectType::ImmovableObstacle;
  }
  return grid;
}

const MoveBand* bandOf(uint32_t moves) {
  for (const MoveBand& band : MOVE_BANDS) {
    if (moves >= band.fewestMoves && moves <= band.mostMoves) {
      return &band;
    }
  }
  return nullptr;
}

std::string folderOf(Difficulty difficulty) { return "assets/levels/" + difficultyToString(difficulty); }

void writeLevels(Difficulty difficulty, std::vector<Candidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score() != b.score() ? a.score() > b.score()
                                  : a.analysis.shortestSolutions < b.analysis.shortestSolutions;
  });
  candidates.resize(LEVELS_PER_DIFFICULTY);
  // Within a difficulty the levels grow longer.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.optimal < b.optimal; });
  const std::filesystem::path folder = folderOf(difficulty);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const uint32_t level = static_cast<uint32_t>(i + 1);
    const std::string path = GameManager::levelPath(difficulty, level);
    std::ofstream(path, std::ios::binary) << levelText(candidates[i].grid);
    // What the game reads back must be the level that was chosen.
    std::vector<GameObject> read;
    GameManager::readLevelFile(path, level, ignoredCollisions(), read);
    if (!(solverGridOf(read) == candidates[i].grid) || gameOptimalCount(read) != candidates[i].optimal) {
      throw std::runtime_error("The level written to " + path + " reads back differently");
    }
  }
}

int generate() {
  std::mt19937 random(GENERATOR_SEED);
  std::vector<std::vector<Candidate>> candidates(std::size(MOVE_BANDS));
  const auto enough = [&] {
    return std::all_of(candidates.begin(), candidates.end(),
                       [](const std::vector<Candidate>& band) { return band.size() >= CANDIDATES_PER_DIFFICULTY; });
  };
  uint64_t draws = 0;
  for (; draws < MAX_DRAWS && !enough(); ++draws) {
    const SolverGrid grid = randomLevel(random);
    const LevelAnalysis analysis = analyseLevel(grid, GameManager::MAX_SOLVER_DEPTH);
    const MoveBand* band = analysis.solvable ? bandOf(analysis.shortest) : nullptr;
    if (!band) {
      continue;
    }
    std::vector<Candidate>& pool = candidates[static_cast<size_t>(band->difficulty)];
    if (pool.size() >= CANDIDATES_PER_DIFFICULTY) {
      continue;
    }
    std::vector<GameObject> objects = objectsOf(grid);
    // A level that some sequence solves sooner than the game's count would let a player beat it.
    const uint32_t optimal = gameOptimalCount(objects);
    if (optimal != analysis.shortest) {
      continue;
    }
    pool.push_back({grid, optimal, analysis, needsMovableObstacle(grid)});
  }
  if (!enough()) {
    std::fprintf(stderr, "Too few levels after %llu draws\n", static_cast<unsigned long long>(draws));
    return 1;
  }
  for (const MoveBand& band : MOVE_BANDS) {
    writeLevels(band.difficulty, candidates[static_cast<size_t>(band.difficulty)]);
  }
  std::printf("%llu random levels drawn\n", static_cast<unsigned long long>(draws));
  return 0;
}

int printShipped() {
  for (const MoveBand& band : MOVE_BANDS) {
    const std::filesystem::directory_iterator folder(folderOf(band.difficulty));
    const auto count = static_cast<uint32_t>(std::distance(folder, std::filesystem::directory_iterator()));
    for (uint32_t level = 1; level <= count; ++level) {
      std::vector<GameObject> objects;
      GameManager::readLevelFile(GameManager::levelPath(band.difficulty, level), level, ignoredCollisions(), objects);
      const SolverGrid grid = solverGridOf(objects);
      const LevelAnalysis analysis = analyseLevel(grid, GameManager::MAX_SOLVER_DEPTH);
      std::printf("%s level%u: optimal %u (shortest with any moves %u, %llu optimal solution%s%s%s)\n",
                  difficultyToString(band.difficulty).c_str(), level, gameOptimalCount(objects), analysis.shortest,
                  static_cast<unsigned long long>(analysis.shortestSolutions),
                  analysis.shortestSolutions == 1 ? "" : "s", analysis.hasTrap ? ", a trap" : "",
                  needsMovableObstacle(grid) ? ", needs a movable block" : "");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    return generate();
  }
  if (args == std::vector<std::string>{"--print"}) {
    return printShipped();
  }
  std::fprintf(stderr, "Usage: make_levels [--print]   (from the repository root)\n");
  return 2;
}
