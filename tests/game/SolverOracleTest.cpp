// The game's solver against the literal form of its rules, on generated levels.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameDepthLevels.h"
#include "GameManager.h"
#include "GameTestSupport.h"
#include "LevelSolver.h"
#include "LevelText.h"
#include "LiteralSolver.h"

namespace {

// Ranges for the randomly generated levels of one test.
struct Family {
  LevelContents most;      // of each kind, at most
  LevelContents least;     // of each kind, at least
  uint32_t mostDepth;      // depth limits drawn from 1 to this
};

// Each count is drawn uniformly between its least and most, both ends included.
LevelContents draw(std::mt19937& random, const Family& family) {
  const auto between = [&random](int least, int most) {
    return std::uniform_int_distribution<int>(least, most)(random);
  };
  LevelContents contents;
  contents.players = between(family.least.players, family.most.players);
  contents.goals = between(family.least.goals, family.most.goals);
  contents.movable = between(family.least.movable, family.most.movable);
  contents.immovable = between(family.least.immovable, family.most.immovable);
  return contents;
}

// Replays a solution on the literal grid: every move changes something and only the last one
// brings a player into a goal.
void expectValidSolution(const SolverGrid& start, const std::vector<SlideDirection>& moves, const std::string& level) {
  // The result is compared as a number: 1 on the last move and 0 before it.
  literal::LiteralSolver rules;
  literal::Grid grid = literal::nestedGrid(start);
  for (size_t i = 0; i < moves.size(); ++i) {
    bool changed = false;
    const int result = rules.performSlide(grid, moves[i], changed);
    ASSERT_TRUE(changed) << level;
    ASSERT_EQ(result, i + 1 == moves.size() ? 1 : 0) << level;
    // Halving a direction's value groups the six directions into pairs, and two consecutive moves
    // must not share a pair.
    if (i > 0) {
      ASSERT_NE(static_cast<int>(moves[i]) / 2, static_cast<int>(moves[i - 1]) / 2) << "same axis twice\n" << level;
    }
  }
}

// Any type that is neither Player nor Obstacle is written as Goal. Positions are cut to int, which
// matches the integer cells of levels read from text.
SolverGrid gridOf(const std::vector<GameObject>& objects) {
  SolverGrid grid;
  for (const GameObject& object : objects) {
    const glm::vec3 p = object.getPosition();
    SolverObjectType kind = SolverObjectType::Goal;
    if (object.getObjectType() == ObjectType::Player) {
      kind = SolverObjectType::Player;
    } else if (object.getObjectType() == ObjectType::Obstacle) {
      kind = object.isMovable() ? SolverObjectType::MovableObstacle : SolverObjectType::ImmovableObstacle;
    }
    grid.at(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.z)) = kind;
  }
  return grid;
}

// Returns how many of the levels had a solution.
int compareOnLevels(unsigned seed, int count, const Family& family) {
  // A fixed seed makes every run generate the same levels, so a reported failure can be repeated.
  std::mt19937 random(seed);
  CollisionLog log;
  int solved = 0;
  for (int i = 0; i < count; ++i) {
    const std::string text = randomLevelText(random, draw(random, family));
    const uint32_t depth = std::uniform_int_distribution<uint32_t>(1, family.mostDepth)(random);
    std::vector<GameObject> objects = levelFromText(text, log.callback);
    LevelSolver solver;
    literal::LiteralSolver oracle;
    bool found = false;
    // The two flags start different, so their equality shows that both searches wrote them.
    bool oracleFound = true;
    const std::vector<SlideDirection> moves = solver.findOptimalSolution_ID(pointersTo(objects), depth, found);
    EXPECT_EQ(moves, oracle.findOptimalSolution_ID(pointersTo(objects), depth, oracleFound))
        << "depth " << depth << "\n" << text;
    EXPECT_EQ(found, oracleFound) << "depth " << depth << "\n" << text;
    if (found) {
      expectValidSolution(gridOf(objects), moves, text);
    }
    // The same level is compared again with one depth-limited search on each side.
    EXPECT_EQ(solver.findOptimalSolution(pointersTo(objects), depth, found),
              oracle.findOptimalSolution(pointersTo(objects), depth, oracleFound))
        << "one search, depth " << depth << "\n" << text;
    EXPECT_EQ(found, oracleFound) << "one search, depth " << depth << "\n" << text;
    // found now holds the single search's flag, added to the count as 0 or 1.
    solved += found;
  }
  return solved;
}

}  // namespace

TEST(SolverAgainstLiteralRules, LevelsWithOnePlayerAndOneGoal) {
  // The upper bound on solved levels makes sure both solvable and unsolvable levels are among the
  // 250.
  const Family family{{1, 1, 14, 45}, {1, 1, 0, 0}, 7};
  const int solved = compareOnLevels(1, 250, family);
  // Both kinds of level must be among them.
  EXPECT_GT(solved, 50);
  EXPECT_LT(solved, 240);
}

TEST(SolverAgainstLiteralRules, LevelsWithSeveralOrNoPlayersAndGoals) {
  const Family family{{3, 3, 10, 35}, {0, 0, 0, 0}, 6};
  const int solved = compareOnLevels(2, 200, family);
  EXPECT_GT(solved, 30);
  EXPECT_LT(solved, 190);
}

TEST(SolverAgainstLiteralRules, CrowdedLevels) {
  const Family family{{1, 2, 40, 40}, {1, 1, 20, 20}, 6};
  compareOnLevels(3, 100, family);
}

// Levels are kept until 40 have a solution within 5 moves, skipping those the oracle does not
// solve. The game's solver at depth 10 must still return that same short solution.
TEST(SolverAgainstLiteralRules, GameDepthOnLevelsWithShortSolutions) {
  // The literal form is fast at depth 10 only where a short solution stops it early.
  std::mt19937 random(4);
  CollisionLog log;
  int compared = 0;
  while (compared < 40) {
    LevelContents contents;
    contents.movable = std::uniform_int_distribution<int>(0, 12)(random);
    contents.immovable = std::uniform_int_distribution<int>(0, 40)(random);
    const std::string text = randomLevelText(random, contents);
    std::vector<GameObject> objects = levelFromText(text, log.callback);
    literal::LiteralSolver oracle;
    bool oracleFound = false;
    const std::vector<SlideDirection> expected = oracle.findOptimalSolution_ID(pointersTo(objects), 5, oracleFound);
    if (!oracleFound) {
      continue;
    }
    ++compared;
    LevelSolver solver;
    bool found = false;
    EXPECT_EQ(solver.findOptimalSolution_ID(pointersTo(objects), 10, found), expected) << text;
    EXPECT_TRUE(found) << text;
  }
}

TEST(SolverAgainstLiteralRules, GameDepthOnLevelsWithLongOrNoSolutions) {
  // Here the pruning bound decides: one move too high, and the longest solutions are lost.
  CollisionLog log;
  for (const DepthLevel& level : gameDepthLevels()) {
    std::vector<GameObject> objects = levelFromText(level.text, log.callback);
    LevelSolver solver;
    // found starts as the opposite of the expected flag, so each check proves the solver wrote it.
    bool found = level.solution.empty();
    EXPECT_EQ(solver.findOptimalSolution_ID(pointersTo(objects), GameManager::MAX_SOLVER_DEPTH, found),
              level.solution)
        << level.name;
    EXPECT_EQ(found, !level.solution.empty()) << level.name;
    found = level.solution.empty();
    EXPECT_EQ(solver.findOptimalSolution(pointersTo(objects), GameManager::MAX_SOLVER_DEPTH, found), level.solution)
        << "one search, " << level.name;
    EXPECT_EQ(found, !level.solution.empty()) << "one search, " << level.name;
  }
}

TEST(SolverAgainstLiteralRules, GameDepthLevelsHoldTheLiteralSearchsAnswers) {
  // The literal search takes seconds on a level without a solution: it checks the others here.
  CollisionLog log;
  for (const DepthLevel& level : gameDepthLevels()) {
    // Levels with no solution are skipped here; the test above checks them against the game's
    // solver only.
    if (level.solution.empty()) {
      continue;
    }
    std::vector<GameObject> objects = levelFromText(level.text, log.callback);
    literal::LiteralSolver oracle;
    bool found = false;
    EXPECT_EQ(oracle.findOptimalSolution_ID(pointersTo(objects), GameManager::MAX_SOLVER_DEPTH, found),
              level.solution)
        << level.name;
    EXPECT_TRUE(found) << level.name;
  }
}

TEST(SolverAgainstLiteralRules, OneMoveOnRandomGrids) {
  std::mt19937 random(5);
  // The weights follow the order of the trailing comment, and each drawn index is cast straight to
  // SolverObjectType.
  std::discrete_distribution<int> kinds({10, 3, 3, 2, 2});  // Empty, Movable, Immovable, Player, Goal
  LevelSolver solver;
  literal::LiteralSolver oracle;
  for (int i = 0; i < 20000; ++i) {
    SolverGrid grid;
    for (SolverObjectType& cell : grid.cells) {
      cell = static_cast<SolverObjectType>(kinds(random));
    }
    literal::Grid expected = literal::nestedGrid(grid);
    // i % 6 cycles through all six direction values in turn.
    const auto direction = static_cast<SlideDirection>(i % 6);
    bool changed = false;
    bool oracleChanged = false;
    ASSERT_EQ(solver.performSlide(grid, direction, changed), oracle.performSlide(expected, direction, oracleChanged));
    ASSERT_EQ(changed, oracleChanged);
    // The oracle's nested grid is flattened so the two grids compare cell by cell after the same
    // slide.
    ASSERT_TRUE(grid == literal::flatGrid(expected));
  }
}

TEST(SolverAgainstLiteralRules, SearchNodesWithAPathOnRandomGrids) {
  std::mt19937 random(6);
  std::discrete_distribution<int> kinds({30, 4, 6, 1, 1});
  CollisionLog log;
  for (int i = 0; i < 300; ++i) {
    SolverGrid grid;
    for (SolverObjectType& cell : grid.cells) {
      cell = static_cast<SolverObjectType>(kinds(random));
    }
    std::vector<SlideDirection> path;
    const int pathLength = std::uniform_int_distribution<int>(0, 3)(random);
    for (int step = 0; step < pathLength; ++step) {
      path.push_back(static_cast<SlideDirection>(std::uniform_int_distribution<int>(0, 5)(random)));
    }
    const uint32_t depth = std::uniform_int_distribution<uint32_t>(0, 6)(random);
    // Each search sets the depth limit that the node calls read.
    LevelSolver solver;
    literal::LiteralSolver oracle;
    bool found = false;
    // The empty object lists give nothing to search; these calls only set the depth limit that the
    // recursive node calls below read.
    solver.findOptimalSolution({}, depth, found);
    oracle.findOptimalSolution({}, depth, found);
    ASSERT_EQ(solver.findOptimalSolutionRecursive(grid, path),
              oracle.findOptimalSolutionRecursive(literal::nestedGrid(grid), path))
        << "depth " << depth << ", path " << testing::PrintToString(path);
  }
}
