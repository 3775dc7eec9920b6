/*
 * Checks the levels and pages shipped under assets/, read relative to the working directory. Each
 * difficulty in MOVE_BANDS must have at least FEWEST_LEVELS files named level1.txt up to
 * levelN.txt. Each level must load without output, hold one player and one goal, and have an
 * optimal count from the game's solver inside its band that equals analyseLevel's shortest. The
 * pages folder must hold exactly the help and win pages, with the help page naming each key and
 * the win page's CENTER holding [time]. A default TestGame must start on Easy with one scene
 * loaded.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "GameTestSupport.h"
#include "LevelAnalysis.h"

// The levels and pages as shipped in assets/, read from the repository root.

namespace {

constexpr size_t FEWEST_LEVELS = 10;

// Any entry that is not a regular file is flagged, but its name still enters the set, so the
// naming check below fails too.
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Counts the objects of one type in a loaded level.
size_t countOf(const std::vector<GameObject>& objects, ObjectType type) {
  return static_cast<size_t>(std::count_if(objects.begin(), objects.end(),
                                           [type](const GameObject& object) { return object.getObjectType() == type; }));
}

// A trailing piece without a newline is not returned, so "a\nb" gives one line. Section text ends
// in a newline, so every line is counted.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

TEST(ShippedLevels, EachDifficultyHoldsLevelOneToNWithinItsBandAndNoShortcut) {
  for (const MoveBand& band : MOVE_BANDS) {
    const std::string name = difficultyToString(band.difficulty);
    const std::set<std::string> entries = entriesOf("assets/levels/" + name);
    ASSERT_GE(entries.size(), FEWEST_LEVELS) << name;
    std::set<std::string> expected;
    // The expected names follow from the count: twelve files must be level1.txt to level12.txt,
    // and any gap or extra name makes the sets differ.
    for (size_t level = 1; level <= entries.size(); ++level) {
      expected.insert("level" + std::to_string(level) + ".txt");
    }
    EXPECT_EQ(entries, expected) << name;

    for (uint32_t level = 1; level <= entries.size(); ++level) {
      const std::string where = name + " level " + std::to_string(level);
      CollisionLog log;
      std::vector<GameObject> objects;
      // Anything the level reader prints fails the level, not only a thrown error.
      testing::internal::CaptureStdout();
      EXPECT_NO_THROW(GameManager::readLevelFile(GameManager::levelPath(band.difficulty, level), level, log.callback,
                                                 objects))
          << where;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << where;
      EXPECT_EQ(countOf(objects, ObjectType::Player), 1u) << where;
      EXPECT_EQ(countOf(objects, ObjectType::Goal), 1u) << where;

      const uint32_t optimal = gameOptimalCount(objects);
      EXPECT_GE(optimal, band.fewestMoves) << where;
      EXPECT_LE(optimal, band.mostMoves) << where;
      // Not even repeated or reversed moves beat the count the game shows.
      const LevelAnalysis analysis = analyseLevel(solverGridOf(objects), GameManager::MAX_SOLVER_DEPTH);
      EXPECT_TRUE(analysis.solvable) << where;
      EXPECT_EQ(analysis.shortest, optimal) << where;
    }
  }
}

TEST(ShippedPages, BothPagesParseWithTheirSections) {
  EXPECT_EQ(entriesOf("assets/pages"), (std::set<std::string>{"help_page.txt", "win_page.txt"}));
  const Page help = GameManager::loadPageFromFile("help_page");
  EXPECT_FALSE(help.title.empty());
  for (const std::string* section : {&help.left, &help.center, &help.right, &help.exit}) {
    EXPECT_FALSE(section->empty());
  }
  // Keys on the left, their actions on the right: row by row.
  EXPECT_EQ(linesOf(help.left).size(), linesOf(help.right).size());
  for (const char* key : {"W", "A", "S", "D", "Tab", "Left Shift", "E", "M", "H", "I", "R", "C", "F1", "F2"}) {
    EXPECT_NE(help.left.find(key), std::string::npos) << key;
  }
  EXPECT_NE(help.exit.find("Escape"), std::string::npos);

  const Page win = GameManager::loadPageFromFile("win_page");
  EXPECT_FALSE(win.title.empty());
  EXPECT_NE(win.center.find("[time]"), std::string::npos);
  EXPECT_FALSE(win.exit.empty());
}

TEST(ShippedContent, TheGameStartsOnIt) {
  const TestGame test;
  EXPECT_EQ(test.game->getCurrentDifficulty(), Difficulty::Easy);
  EXPECT_GE(test.game->getOptimalSolutionLength(), 2u);
  // One entry means a default game loads exactly one scene at start.
  EXPECT_EQ(test.loadedSceneIds.size(), 1u);
}
