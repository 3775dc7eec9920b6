/*
 * Tests MovementManager, which slides the movable GameObjects of a level across the grid on each
 * direction. runCase builds a level and passes pointers to setupScene. For each move it calls
 * updateGameState and checks the moved flag and the reported target positions, then advances every
 * object by one second so each slide ends before the next move. Finally it compares every object's
 * position and the enteredGoal flag of each collision record. Further tests cover positions
 * outside the grid, two objects in one cell, and cleanUpGameState.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "GameTestSupport.h"
#include "LevelText.h"
#include "MovementManager.h"

namespace {

// One updateGameState call and what it should report; positions stays empty when nothing changes
// its cell.
struct Move {
  SlideDirection direction;
  bool moved;
  std::vector<glm::vec3> positions;  // targets of the blocks that changed their cell, in handling order
};

// One level and the moves played on it, in order.
struct Case {
  std::string name;
  std::vector<PlacedCell> level;
  std::vector<Move> moves;
  std::vector<glm::vec3> finalPositions;  // of every object, in level order
  std::vector<bool> enteredGoal;          // of every reported slide, in the order the slides end
};

void runCase(const Case& c) {
  CollisionLog log;
  std::vector<GameObject> objects = levelFromCells(c.level, log.callback);
  const TestGame owner;
  MovementManager manager(*owner.game);
  manager.setupScene(pointersTo(objects));
  for (const Move& move : c.moves) {
    // moved starts as the opposite of its expected value, so the check proves updateGameState
    // wrote it.
    bool moved = !move.moved;
    std::vector<glm::vec3> positions;
    manager.updateGameState(move.direction, moved, positions);
    EXPECT_EQ(moved, move.moved) << c.name << " " << directionToString(move.direction);
    EXPECT_EQ(positions, move.positions) << c.name << " " << directionToString(move.direction);
    // One second is longer than any slide on the 0 to 4 grid takes (a 4-cell slide lasts about
    // 0.429 s), so every slide has ended before the next direction.
    for (GameObject& object : objects) {
      object.update(1.0f);
    }
  }
  ASSERT_EQ(objects.size(), c.finalPositions.size()) << c.name;
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].getPosition(), c.finalPositions[i]) << c.name << " object " << i;
  }
  // One record is read per slide that ended, so blocks that did not move add no entry.
  std::vector<bool> entered;
  for (const CollisionRecord& record : log.records) {
    entered.push_back(record.enteredGoal);
  }
  EXPECT_EQ(entered, c.enteredGoal) << c.name;
}

}  // namespace

TEST(MovementGrid, EveryMovableBlockSlidesUntilSomethingStopsIt) {
  // Blocks are handled front first, so a block stops against the cell the one ahead took. With M
  // at (1, 0, 0) and P at (2, 0, 0), Right sends P to (4, 0, 0), reported first, and then M to (3,
  // 0, 0).
  const Case cases[] = {
      {"two blocks of one line: the front one first",
       {{'M', {1, 0, 0}}, {'P', {2, 0, 0}}},
       {{SlideDirection::Right, true, {{4, 0, 0}, {3, 0, 0}}}},
       {{3, 0, 0}, {4, 0, 0}},
       {false, false}},
      {"each direction to its edge",
       {{'P', {2, 2, 2}}},
       {{SlideDirection::Up, true, {{2, 4, 2}}},
        {SlideDirection::Left, true, {{0, 4, 2}}},
        {SlideDirection::Forward, true, {{0, 4, 0}}},
        {SlideDirection::Down, true, {{0, 0, 0}}},
        {SlideDirection::Backward, true, {{0, 0, 4}}},
        {SlideDirection::Right, true, {{4, 0, 4}}}},
       {{4, 0, 4}},
       {false, false, false, false, false, false}},
      {"a block against an immovable one stays",
       {{'P', {3, 1, 1}}, {'I', {4, 1, 1}}, {'M', {0, 1, 2}}, {'I', {1, 1, 2}}},
       {{SlideDirection::Right, false, {}}},
       {{3, 1, 1}, {4, 1, 1}, {0, 1, 2}, {1, 1, 2}},
       {}},
      {"a block stops at the grid's edge and at a block that stopped",
       {{'M', {0, 3, 4}}, {'M', {0, 2, 4}}, {'P', {0, 0, 4}}},
       {{SlideDirection::Down, true, {{0, 1, 4}, {0, 2, 4}}}, {SlideDirection::Backward, false, {}}},
       {{0, 2, 4}, {0, 1, 4}, {0, 0, 4}},
       {false, false}},
      {"the goal takes the first block and blocks the one behind it",
       {{'M', {0, 0, 0}}, {'P', {1, 0, 0}}, {'G', {3, 0, 0}}},
       {{SlideDirection::Right, true, {{3, 0, 0}, {2, 0, 0}}}},
       {{2, 0, 0}, {3, 0, 0}, {3, 0, 0}},
       {false, true}},
      {"a goal next to the block is entered",
       {{'G', {2, 4, 0}}, {'M', {2, 3, 0}}},
       {{SlideDirection::Up, true, {{2, 4, 0}}}},
       {{2, 4, 0}, {2, 4, 0}},
       {true}},
      {"a block that left the goal cell leaves it an empty cell",
       {{'P', {0, 0, 0}}, {'G', {4, 0, 0}}, {'M', {0, 0, 1}}, {'I', {3, 0, 1}}},
       {{SlideDirection::Right, true, {{2, 0, 1}, {4, 0, 0}}},
        {SlideDirection::Forward, true, {{2, 0, 0}}},
        {SlideDirection::Left, true, {{0, 0, 0}, {1, 0, 0}}},
        {SlideDirection::Right, true, {{4, 0, 0}, {3, 0, 0}}}},
       {{4, 0, 0}, {4, 0, 0}, {3, 0, 0}, {3, 0, 1}},
       {true, false, false, false, false, false, false}},
      {"blocks of other lines in visiting order",
       {{'M', {3, 0, 0}}, {'P', {2, 1, 0}}, {'M', {2, 0, 3}}},
       {{SlideDirection::Left, true, {{0, 0, 3}, {0, 1, 0}, {0, 0, 0}}}},
       {{0, 0, 0}, {0, 1, 0}, {0, 0, 3}},
       {false, false, false}},
      {"the goal and immovable blocks never move",
       {{'G', {2, 2, 2}}, {'I', {0, 0, 0}}},
       {{SlideDirection::Right, false, {}}, {SlideDirection::Down, false, {}}},
       {{2, 2, 2}, {0, 0, 0}},
       {}},
  };
  // Each case builds its own log, game and manager through runCase.
  for (const Case& c : cases) {
    runCase(c);
  }
}

// (4.4, 0, 0) and (-0.3, 2, 0) are warned about but round to cells 4 and 0; (5, 1, 0) is warned
// and takes no cell. Right visits y = 2, then 1, then 0. M at (2, 2, 0) reaches 4, M at (0, 1, 0)
// passes x = 5 and reaches 4, and M at (0, 0, 0) stops at 3 against the block in cell 4. Left then
// sends the first block back to 1, against the block in cell 0.
TEST(MovementGrid, PositionsOutsideTheGridAreReportedAndHaveNoCell) {
  CollisionLog log;
  // A block rounded onto the edge still takes its cell; one rounded outside takes none.
  std::vector<GameObject> objects = levelFromCells(
      {{'I', {4.4f, 0, 0}}, {'I', {5, 1, 0}}, {'M', {0, 0, 0}}, {'M', {0, 1, 0}}, {'I', {-0.3f, 2, 0}},
       {'M', {2, 2, 0}}},
      log.callback);
  const TestGame owner;
  MovementManager manager(*owner.game);
  testing::internal::CaptureStdout();
  manager.setupScene(pointersTo(objects));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid position of GameObject: 4.400000, 0.000000, 0.000000"
            "Invalid position of GameObject: 5.000000, 1.000000, 0.000000"
            "Invalid position of GameObject: -0.300000, 2.000000, 0.000000");
  // moved is not checked here; the reported positions carry the result.
  bool moved = false;
  std::vector<glm::vec3> positions;
  manager.updateGameState(SlideDirection::Right, moved, positions);
  EXPECT_EQ(positions, (std::vector<glm::vec3>{{4, 2, 0}, {4, 1, 0}, {3, 0, 0}}));
  manager.updateGameState(SlideDirection::Left, moved, positions);
  EXPECT_EQ(positions.back(), glm::vec3(1, 2, 0));
}

TEST(MovementGrid, ALaterObjectInTheSameCellReplacesTheEarlierAndCleanUpEmptiesTheGrid) {
  CollisionLog log;
  std::vector<GameObject> objects =
      levelFromCells({{'M', {1, 0, 0}}, {'I', {1, 0, 0}}, {'P', {0, 0, 0}}}, log.callback);
  const TestGame owner;
  MovementManager manager(*owner.game);
  manager.setupScene(pointersTo(objects));
  bool moved = true;
  std::vector<glm::vec3> positions;
  manager.updateGameState(SlideDirection::Right, moved, positions);
  EXPECT_FALSE(moved);
  // After cleanUpGameState the grid holds nothing, so the next Right moves no block and reports no
  // position.
  manager.cleanUpGameState();
  manager.updateGameState(SlideDirection::Right, moved, positions);
  EXPECT_FALSE(moved);
  EXPECT_TRUE(positions.empty());
}
