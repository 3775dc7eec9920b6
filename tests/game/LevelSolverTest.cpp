/*
 * Tests LevelSolver's deepening search and its single slide step on small levels, built either
 * from placed cells or from level text. The solve helper builds the GameObjects, hands pointers to
 * a fresh solver and returns the found flag together with the move list. The cases check that the
 * shortest sequence wins and that ties break by direction order. They also check that depth
 * limits, a missing player or a missing goal give an empty list with found false, and that a slide
 * reports the last goal entry in its visiting order. Warnings for positions outside the grid, and
 * the exception for an unknown type, are checked on captured stdout.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "LevelSolver.h"
#include "LevelText.h"

namespace {

using Moves = std::vector<SlideDirection>;

// One-letter names keep the expected move lists in the case tables short; only these four
// directions appear in the expected solutions.
constexpr SlideDirection R = SlideDirection::Right;
constexpr SlideDirection U = SlideDirection::Up;
constexpr SlideDirection F = SlideDirection::Forward;
constexpr SlideDirection B = SlideDirection::Backward;

struct Solved {
  bool found;
  Moves moves;
};

Solved solve(const std::vector<PlacedCell>& level, uint32_t maxDepth) {
  CollisionLog log;
  std::vector<GameObject> objects = levelFromCells(level, log.callback);
  LevelSolver solver;
  // found starts true, so an expected false can only come from the solver writing it.
  Solved result{true, {}};
  result.moves = solver.findOptimalSolution_ID(pointersTo(objects), maxDepth, result.found);
  return result;
}

}  // namespace

// The depth limit is inclusive. The goal at (4, 4, 4) needs three moves and is found with limit 3.
// The goal at (4, 4, 0) needs two and is not found with limit 1. Limit 0 never finds anything.
// Where R, U and U, R both reach (4, 4, 0), the sequence starting with Right is returned.
TEST(LevelSolver, FindsTheShortestSolutionFirstInDirectionOrder) {
  struct Case {
    std::string name;
    std::vector<PlacedCell> level;
    uint32_t maxDepth;
    Solved expected;
  };
  const Case cases[] = {
      {"one move", {{'P', {0, 0, 0}}, {'G', {4, 0, 0}}}, 10, {true, {R}}},
      {"two equal solutions: Right before Up", {{'P', {0, 0, 0}}, {'G', {4, 4, 0}}}, 10, {true, {R, U}}},
      {"the earlier first move needs more moves", {{'P', {0, 0, 0}}, {'G', {0, 4, 4}}}, 10, {true, {U, B}}},
      {"three moves", {{'P', {0, 0, 0}}, {'G', {4, 4, 4}}}, 10, {true, {R, U, B}}},
      // Right puts the obstacle into the first goal; without that pruning Right, Backward would win.
      {"an obstacle entering a goal ends its branch",
       {{'M', {0, 0, 0}}, {'G', {4, 0, 0}}, {'P', {0, 4, 0}}, {'G', {4, 4, 4}}},
       10,
       {true, {B, R}}},
      {"depth limit below the solution", {{'P', {0, 0, 0}}, {'G', {4, 4, 0}}}, 1, {false, {}}},
      {"depth limit at the solution", {{'P', {0, 0, 0}}, {'G', {4, 4, 4}}}, 3, {true, {R, U, B}}},
      {"depth limit 0", {{'P', {0, 0, 0}}, {'G', {4, 0, 0}}}, 0, {false, {}}},
      {"no player", {{'M', {0, 0, 0}}, {'G', {4, 0, 0}}}, 10, {false, {}}},
      {"no goal", {{'P', {0, 0, 0}}, {'M', {4, 0, 0}}}, 10, {false, {}}},
      {"the goal walled in", {{'P', {0, 0, 0}}, {'G', {4, 4, 4}}, {'I', {3, 4, 4}}, {'I', {4, 3, 4}},
                              {'I', {4, 4, 3}}}, 10, {false, {}}},
  };
  // solve builds a new level and a new solver for every case, so nothing from one case carries
  // into the next.
  for (const Case& c : cases) {
    const Solved result = solve(c.level, c.maxDepth);
    EXPECT_EQ(result.found, c.expected.found) << c.name;
    EXPECT_EQ(result.moves, c.expected.moves) << c.name;
  }
}

// The same solver is asked twice. Limit 10 gives an empty list and found false, and limit 11 gives
// eleven moves, so the limit alone decides.
TEST(LevelSolver, ALevelThatNeedsElevenMovesIsUnsolvedWithinTen) {
  // A maze of immovable blocks, the player alone in it.
  const std::string maze = R"(
--I--
-----
-----
-----
--II-

--I--
-----
-----
I----
-I--I

--I--
-I---
-----
-----
-----

-IIIP
-----
-----
---I-
-----

-----
-----
-GI-I
---I-
-----
)";
  CollisionLog log;
  std::vector<GameObject> objects = levelFromText(maze, log.callback);
  LevelSolver solver;
  // Set true first so that the false checked below has to come from the first call.
  bool found = true;
  EXPECT_EQ(solver.findOptimalSolution_ID(pointersTo(objects), 10, found), Moves{});
  EXPECT_FALSE(found);
  EXPECT_EQ(solver.findOptimalSolution_ID(pointersTo(objects), 11, found).size(), 11u);
  EXPECT_TRUE(found);
}

// findOptimalSolution runs one depth-limited search instead of deepening. With limit 9 it still
// returns the three-move path, so that search keeps the shortest sequence within its limit. Limit
// 2 is below three moves and finds nothing.
TEST(LevelSolver, OneDepthLimitedSearchFindsTheShortestWithinItsLimit) {
  CollisionLog log;
  std::vector<GameObject> objects = levelFromCells({{'P', {0, 0, 0}}, {'G', {4, 4, 4}}}, log.callback);
  LevelSolver solver;
  bool found = false;
  EXPECT_EQ(solver.findOptimalSolution(pointersTo(objects), 9, found), (Moves{R, U, B}));
  EXPECT_TRUE(found);
  EXPECT_EQ(solver.findOptimalSolution(pointersTo(objects), 2, found), Moves{});
  EXPECT_FALSE(found);
}

// performSlide is driven directly on a SolverGrid. Each case names the changed cells, and the
// slide's result is checked for the case where two blocks enter goals in one move.
TEST(LevelSolver, TheLastGoalEntryInVisitingOrderDecidesTheMoveResult) {
  using K = SolverObjectType;
  struct Case {
    std::string name;
    std::vector<std::pair<K, glm::ivec3>> cells;
    SlideDirection direction;
    int result;
    bool changed;
    std::vector<std::pair<K, glm::ivec3>> after;  // cells that differ from before
  };
  const Case cases[] = {
      {"player enters", {{K::Player, {0, 2, 2}}, {K::Goal, {3, 2, 2}}}, R, SLIDE_PLAYER_IN_GOAL, true,
       {{K::Empty, {0, 2, 2}}, {K::Player, {3, 2, 2}}}},
      {"obstacle enters", {{K::MovableObstacle, {1, 1, 1}}, {K::Goal, {1, 4, 1}}}, U, SLIDE_OBSTACLE_IN_GOAL, true,
       {{K::Empty, {1, 1, 1}}, {K::MovableObstacle, {1, 4, 1}}}},
      {"blocks move, no goal", {{K::Player, {2, 2, 4}}, {K::Goal, {2, 3, 0}}}, F, SLIDE_NO_GOAL, true,
       {{K::Empty, {2, 2, 4}}, {K::Player, {2, 2, 0}}}},
      {"nothing moves", {{K::Player, {4, 0, 0}}, {K::ImmovableObstacle, {0, 0, 0}}}, R, SLIDE_NO_GOAL, false, {}},
      // Right visits y = 1 before y = 0; Left visits y = 0 first.
      {"two entries, the obstacle's last",
       {{K::MovableObstacle, {0, 0, 0}}, {K::Goal, {4, 0, 0}}, {K::Player, {0, 1, 0}}, {K::Goal, {4, 1, 0}}}, R,
       SLIDE_OBSTACLE_IN_GOAL, true,
       {{K::Empty, {0, 0, 0}}, {K::MovableObstacle, {4, 0, 0}}, {K::Empty, {0, 1, 0}}, {K::Player, {4, 1, 0}}}},
      {"two entries, the player's last",
       {{K::MovableObstacle, {4, 0, 0}}, {K::Goal, {0, 0, 0}}, {K::Player, {4, 1, 0}}, {K::Goal, {0, 1, 0}}},
       SlideDirection::Left, SLIDE_PLAYER_IN_GOAL, true,
       {{K::Empty, {4, 0, 0}}, {K::MovableObstacle, {0, 0, 0}}, {K::Empty, {4, 1, 0}}, {K::Player, {0, 1, 0}}}},
  };
  LevelSolver solver;
  for (const Case& c : cases) {
    SolverGrid grid;
    for (const auto& [kind, cell] : c.cells) {
      grid.at(cell.x, cell.y, cell.z) = kind;
    }
    // The expected grid starts as a copy of the start grid, so only the cells listed in after need
    // writing.
    SolverGrid expected = grid;
    for (const auto& [kind, cell] : c.after) {
      expected.at(cell.x, cell.y, cell.z) = kind;
    }
    // changed starts as the opposite of its expected value, so the check proves performSlide wrote
    // it.
    bool changed = !c.changed;
    EXPECT_EQ(solver.performSlide(grid, c.direction, changed), c.result) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_TRUE(grid == expected) << c.name;
  }
}

// The warnings print once per depth tried. The solution R, U needs depth 2, so depths 1 and 2 each
// read the objects and warn about both out-of-grid objects, giving the warning text twice. Limit 0
// tries no depth and prints nothing.
TEST(LevelSolver, WarnsAboutPositionsOutsideTheGridOncePerDepthTried) {
  CollisionLog log;
  std::vector<GameObject> objects =
      levelFromCells({{'P', {0, 0, 0}}, {'G', {4, 4, 0}}, {'M', {5, 0, 0}}, {'I', {4.4f, 4, 0.5f}}}, log.callback);
  const std::string warnings = "[Level Solver] Invalid position of GameObject: 5.000000, 0.000000, 0.000000"
                               "[Level Solver] Invalid position of GameObject: 4.400000, 4.000000, 0.500000";
  LevelSolver solver;
  bool found = false;
  testing::internal::CaptureStdout();
  // The obstacle outside the grid blocks nothing; the one rounded to (4, 4, 1) blocks nothing here.
  EXPECT_EQ(solver.findOptimalSolution_ID(pointersTo(objects), 10, found), (Moves{R, U}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warnings + warnings);
  testing::internal::CaptureStdout();
  solver.findOptimalSolution_ID(pointersTo(objects), 0, found);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// An object whose type value the solver does not handle, placed at (-1, 0, 0). Its position
// warning is printed first, and then the runtime_error is thrown.
TEST(LevelSolver, AnObjectOfAnotherTypeThrowsAfterItsWarning) {
  CollisionLog log;
  GameObject stranger(static_cast<ObjectType>(5), 1, "thing", "thing.dds", true, {0, 0, 0, 0}, {-1, 0, 0}, {},
                      log.callback);
  LevelSolver solver;
  // found starts true, so the false checked at the end comes from the depth-0 call.
  bool found = true;
  testing::internal::CaptureStdout();
  try {
    solver.findOptimalSolution_ID({&stranger}, 10, found);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "[Level Solver] Unkown Object Type!!");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Level Solver] Invalid position of GameObject: -1.000000, 0.000000, 0.000000");
  // Without a depth to try, no search reads the objects.
  EXPECT_NO_THROW(solver.findOptimalSolution_ID({&stranger}, 0, found));
  EXPECT_FALSE(found);
}
