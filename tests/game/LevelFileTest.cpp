/*
 * Checks how GameManager::readLevelFile parses a level and how loadLevel builds the scene from it.
 * A file holds 29 lines: five blocks of five rows, each row holding five cells, with a separator
 * line between blocks. Each letter becomes a GameObject at its grid position, and a malformed file
 * raises a runtime_error naming the level and the reason. readLevel captures standard output and
 * turns the exception into a string, and cellsOf reduces the objects to a letter, a position and
 * an id for comparison. The LevelLoad tests cover the scene that loadLevel hands to the renderer
 * and how level folders are counted.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "GameTestSupport.h"

namespace {

// 29 lines: five blocks of five rows with a separator line between blocks.
std::string fileOfRows(const std::vector<std::string>& rows, const std::string& separator = "") {
  // A separator goes before rows 5, 10, 15 and 20. Twenty-five rows plus four separators make 29
  // lines, each ending in a newline.
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && i % GRID_SIZE == 0) {
      text += separator + "\n";
    }
    text += rows[i] + "\n";
  }
  return text;
}

// Twenty-five rows of "-----", so every cell is empty.
std::vector<std::string> emptyRows() { return std::vector<std::string>(GRID_SIZE * GRID_SIZE, "-----"); }

std::vector<std::string> firstLines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < count && start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

struct ReadResult {
  std::vector<GameObject> objects;
  std::string error;    // empty when the file loaded
  std::string printed;  // on standard output
};

// Any objects read before an error stay in result.objects, and output captured on standard output
// is kept for comparison.
ReadResult readLevel(const std::string& path, uint32_t level, CollisionLog& log) {
  ReadResult result;
  testing::internal::CaptureStdout();
  try {
    GameManager::readLevelFile(path, level, log.callback, result.objects);
  } catch (const std::runtime_error& error) {
    result.error = error.what();
  }
  result.printed = testing::internal::GetCapturedStdout();
  return result;
}

struct Cell {
  char kind;
  glm::vec3 position;
  uint32_t id;
};

// The type is checked before movability: Player and Goal take their own letters, and any other
// object is 'M' or 'I' by isMovable.
std::vector<Cell> cellsOf(const std::vector<GameObject>& objects) {
  std::vector<Cell> cells;
  for (const GameObject& object : objects) {
    char kind = object.isMovable() ? 'M' : 'I';
    if (object.getObjectType() == ObjectType::Player) {
      kind = 'P';
    } else if (object.getObjectType() == ObjectType::Goal) {
      kind = 'G';
    }
    cells.push_back({kind, object.getPosition(), object.getId()});
  }
  return cells;
}

void expectCells(const std::vector<Cell>& actual, const std::vector<Cell>& expected, const std::string& name) {
  // The ASSERT stops this comparison before it indexes past the shorter vector.
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].kind, expected[i].kind) << name << " object " << i;
    EXPECT_EQ(actual[i].position, expected[i].position) << name << " object " << i;
    EXPECT_EQ(actual[i].id, expected[i].id) << name << " object " << i;
  }
}

}  // namespace

// The message names "level" plus the level argument plus ".txt", not the path that was read: the
// file level.txt is reported as level7.txt. A missing file fails like an empty one, with the same
// printed pair and the same error. Only the too-short cases print anything.
TEST(LevelFile, MalformedFilesAreRejectedWithTheirReason) {
  const std::string valid = fileOfRows(emptyRows());
  std::vector<std::string> lowerCase = emptyRows();
  lowerCase[0] = "p----";
  std::vector<std::string> strangeInLastBlock = emptyRows();
  // Row 22 lies in the last block, rows 20 to 24.
  strangeInLastBlock[22] = "--X--";
  std::vector<std::string> shortInLastBlock = emptyRows();
  shortInLastBlock[24] = "----";
  std::vector<std::string> shortWithCarriageReturn = emptyRows();
  // The carriage return becomes the fifth cell of this four-character row, so it is rejected as a
  // character rather than reported as a short row.
  shortWithCarriageReturn[3] = "----\r";
  struct Case {
    std::string name;
    std::string text;
    std::string error;    // after "Invalid file format: level7.txt: "
    std::string printed;  // before the error
  };
  const Case cases[] = {
      {"a row of two characters", "PG\n", "Line is too short!", ""},
      {"a lower-case letter", fileOfRows(lowerCase), "Unexpected character!", ""},
      {"an unknown letter in the last block", fileOfRows(strangeInLastBlock), "Unexpected character!", ""},
      {"a short row in the last block", fileOfRows(shortInLastBlock), "Line is too short!", ""},
      {"a carriage return is a cell of a short row", fileOfRows(shortWithCarriageReturn), "Unexpected character!", ""},
      {"an empty 30th line", valid + "\n", "File is too long!", ""},
      {"a 30th line of cells", valid + "-----\n", "File is too long!", ""},
      {"a file that ends after its 10th line", joinLines(firstLines(valid, 10)), "File is too short!", "4,3\n"},
      {"a file that ends inside the last block", joinLines(firstLines(valid, 28)), "File is too short!", "4,0\n"},
      {"a file that ends after a separator", joinLines(firstLines(valid, 6)), "File is too short!", "0,3\n"},
      {"rows in place of separators are skipped", joinLines(emptyRows()), "File is too short!", "1,0\n"},
      {"an empty file", "", "File is too short!", "0,4\n"},
  };
  const ScratchFolder folder;
  for (const Case& c : cases) {
    folder.write("level.txt", c.text);
    CollisionLog log;
    const ReadResult result = readLevel("level.txt", 7, log);
    EXPECT_EQ(result.error, "Invalid file format: level7.txt: " + c.error) << c.name;
    EXPECT_EQ(result.printed, c.printed) << c.name;
  }
  CollisionLog log;
  const ReadResult missing = readLevel("no such level.txt", 12, log);
  EXPECT_EQ(missing.error, "Invalid file format: level12.txt: File is too short!");
  EXPECT_EQ(missing.printed, "0,4\n");
}

// Row r, column c becomes x = c, y = 4 - r / 5 and z = r % 5, so rows[7] column 1 gives (1, 3, 2).
// Ids count from 1 over the non-empty cells in file order. Characters after the fifth cell,
// including a trailing carriage return, are ignored.
TEST(LevelFile, CellsBecomeObjectsInFileOrderAtTheirGridPositions) {
  std::vector<std::string> rows = emptyRows();
  rows[0] = "PG-MI";                   // top layer, first row
  rows[GRID_SIZE + 2] = "-M---tail";   // second layer, third row: the rest of a long row is ignored
  rows[24] = "----P\r";                // bottom layer, last row, with a carriage return
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"empty separators", fileOfRows(rows)},
      {"separators of any content", fileOfRows(rows, "P G M I anything")},
      {"no line break after the last row", fileOfRows(rows).substr(0, fileOfRows(rows).size() - 1)},
  };
  // Two players and no second goal load without complaint: the reader counts nothing.
  const std::vector<Cell> expected = {
      {'P', {0, 4, 0}, 1}, {'G', {1, 4, 0}, 2}, {'M', {3, 4, 0}, 3},
      {'I', {4, 4, 0}, 4}, {'M', {1, 3, 2}, 5}, {'P', {4, 0, 4}, 6},
  };
  const ScratchFolder folder;
  for (const Case& c : cases) {
    folder.write("level.txt", c.text);
    CollisionLog log;
    const ReadResult result = readLevel("level.txt", 1, log);
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.printed, "") << c.name;
    expectCells(cellsOf(result.objects), expected, c.name);
  }
}

// The objects the reader builds report their slides through the callback passed to readLevelFile.
TEST(LevelFile, TheObjectsReportTheirSlidesThroughTheGivenCallback) {
  const ScratchFolder folder;
  folder.write("level.txt", levelFileText({{'M', {0, 0, 0}}}));
  CollisionLog log;
  ReadResult result = readLevel("level.txt", 1, log);
  ASSERT_EQ(result.objects.size(), 1u);
  result.objects[0].slideTo({3, 0, 0}, false);
  result.objects[0].update(TestGame::FRAME_THAT_ENDS_EVERY_SLIDE);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].newPosition, glm::vec3(3, 0, 0));
}

// The scene holds the box first and then the level's objects, and the renderer receives the ids 0,
// 1 and 2. Hard level 2 has a player but no goal, so its optimal solution length is 0. Loading
// resets the moves text to "0".
TEST(LevelLoad, TheSceneIsTheBoxAndTheLevelWithTheSolversCount) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}},
                           {Difficulty::Hard, {solvedByMovingRight(), {{'P', {0, 0, 0}}, {'I', {2, 2, 2}}}}}});
  TestGame test;
  GameManager& game = *test.game;
  struct Case {
    uint32_t level;
    std::vector<char> kinds;
    uint32_t optimal;  // 0: no solution
  };
  const Case cases[] = {{1, {'B', 'P', 'G'}, 1}, {2, {'B', 'I', 'P'}, 0}};
  for (const Case& c : cases) {
    game.loadLevel(Difficulty::Hard, c.level);
    EXPECT_EQ(test.kindsInScene(), c.kinds) << c.level;
    EXPECT_EQ(game.getOptimalSolutionLength(), c.optimal) << c.level;
    EXPECT_EQ(game.getCurrentDifficulty(), Difficulty::Hard);
    EXPECT_EQ(game.getCurrentLevel(), c.level);
    EXPECT_EQ(test.text(DIFFICULTY_TEXT).getText(), "Hard");
    EXPECT_EQ(test.text(MOVES_TEXT).getText(), "0");
    // The renderer saw the whole scene, box first.
    EXPECT_EQ(test.loadedSceneIds.back(), (std::vector<uint32_t>{0, 1, 2})) << c.level;
  }
  const GameObject& box = game.getGameObjectsToRender().front();
  EXPECT_EQ(box.getGeometryName(), "box");
  EXPECT_EQ(box.getTextureName(), "box_texture.dds");
  EXPECT_TRUE(box.backFacesShouldBeCalled());
  EXPECT_FALSE(box.isMovable());
  EXPECT_EQ(box.getPosition(), glm::vec3(2, 2, 2));
  EXPECT_TRUE(box.getAnimatedChildren().empty());
  const MaterialProperties material = box.getMaterialProperties();
  EXPECT_EQ(std::vector<float>({material.ambient, material.diffuse, material.specular, material.shininess}),
            std::vector<float>({0.4f, 0.1f, 0.0f, 8.0f}));
}

// The lower-case g fails on the third cell. The box and the two objects read before it remain in
// the scene, the exception leaves loadLevel, and no new scene reaches the renderer.
TEST(LevelLoad, ABadFileEndsTheLoadWithTheObjectsReadSoFar) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  std::string text = levelFileText({{'P', {0, 4, 0}}, {'M', {1, 4, 1}}, {'G', {2, 0, 0}}});
  text.replace(text.find('G'), 1, "g");
  folder.writeLevelText(Difficulty::Medium, 3, text);
  const size_t loads = test.loadedSceneIds.size();
  try {
    test.game->loadLevel(Difficulty::Medium, 3);
    ADD_FAILURE() << "the load did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid file format: level3.txt: Unexpected character!");
  }
  EXPECT_EQ(test.kindsInScene(), (std::vector<char>{'B', 'P', 'M'}));
  EXPECT_EQ(test.loadedSceneIds.size(), loads);
}

// A subfolder, a text file and a dangling symlink each count as a level, so Medium lists three
// levels. Hard and Impossible, given no levels, have empty lists.
TEST(LevelLoad, EveryEntryOfALevelFolderCountsAsOneLevel) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  std::filesystem::create_directories("assets/levels/Medium/a folder");
  std::ofstream("assets/levels/Medium/notes.md") << "not a level";
  std::filesystem::create_symlink("nowhere", "assets/levels/Medium/a link");
  const TestGame test;
  const std::map<Difficulty, std::vector<uint32_t>> expected = {
      {Difficulty::Easy, {1}}, {Difficulty::Medium, {1, 2, 3}}, {Difficulty::Hard, {}}, {Difficulty::Impossible, {}}};
  EXPECT_EQ(test.game->getUnsolvedLevels(), expected);
}

TEST(LevelLoad, AMissingLevelFolderEndsTheStart) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  std::filesystem::remove("assets/levels/Impossible");
  // Without the Impossible folder, constructing the game throws a filesystem_error.
  EXPECT_THROW(TestGame(), std::filesystem::filesystem_error);
}
