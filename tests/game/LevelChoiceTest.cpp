/*
 * Checks loadLevel when it is given a difficulty but no level number: it draws an unsolved level
 * of that difficulty other than the one in play. It shows a message instead of reloading when only
 * the level in play is left, or when none is left. The number of entries in loadedSceneIds counts
 * the scenes handed to the renderer, which tells a real load from a refusal.
 */
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

struct Choice {
  Difficulty difficulty;
  uint32_t level;
  size_t loads;
  std::string message;
};

// Snapshot of the difficulty, the level, the number of scenes loaded so far, and the message text.
Choice choiceOf(const TestGame& test) {
  return {test.game->getCurrentDifficulty(), test.game->getCurrentLevel(), test.loadedSceneIds.size(),
          test.text(MESSAGE_TEXT).getText()};
}

void expectChoice(const TestGame& test, const Choice& expected, const std::string& name) {
  const Choice actual = choiceOf(test);
  EXPECT_EQ(difficultyToString(actual.difficulty), difficultyToString(expected.difficulty)) << name;
  EXPECT_EQ(actual.level, expected.level) << name;
  EXPECT_EQ(actual.loads, expected.loads) << name;
  EXPECT_EQ(actual.message, expected.message) << name;
}

// Finishing the slides lets the level become solved or failed before the next request.
void play(TestGame& test, SlideDirection move) {
  test.game->slide(move);
  test.finishSlides();
}

}  // namespace

// Medium 1 is solved first, so Medium 2 is the only unsolved Medium level. Requests while 2 is in
// play, even after it is failed, load nothing and show onlyOne. restart reloads it, one load.
// Loading 1 and restarting adds two loads. With 1 in play, the request draws 2 again; the message
// stays onlyOne, whereas after the first draw of 2 it was empty.
TEST(LevelChoice, TheOnlyUnsolvedLevelIsNotReloadedWhileInPlay) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}},
                           {Difficulty::Medium, {solvedByMovingRight(), failedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  const std::string onlyOne = "This is the only Medium level you haven't solved yet!";
  game.loadLevel(Difficulty::Medium, 1);
  play(test, SlideDirection::Right);
  size_t loads = test.loadedSceneIds.size();

  game.loadLevel(Difficulty::Medium);
  expectChoice(test, {Difficulty::Medium, 2, ++loads, ""}, "after solving another Medium level");
  game.loadLevel(Difficulty::Medium);
  expectChoice(test, {Difficulty::Medium, 2, loads, onlyOne}, "while it is played");
  play(test, SlideDirection::Right);
  ASSERT_TRUE(game.isLevelOver());
  game.loadLevel(Difficulty::Medium);
  expectChoice(test, {Difficulty::Medium, 2, loads, onlyOne}, "after failing it");
  game.restart();
  expectChoice(test, {Difficulty::Medium, 2, ++loads, onlyOne}, "R replays it");

  game.loadLevel(Difficulty::Medium, 1);
  game.restart();
  loads += 2;
  game.loadLevel(Difficulty::Medium);
  expectChoice(test, {Difficulty::Medium, 2, ++loads, onlyOne}, "while a solved level is replayed");
}

// Hard's only level is solved and Impossible has none, so both requests show their message and
// keep Hard 1 in play. Easy 1 differs from the level in play, so it loads. The message is not
// cleared by that load.
TEST(LevelChoice, ADifficultyWithNothingLeftShowsAMessageAndLoadsNothing) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}, {Difficulty::Hard, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  game.loadLevel(Difficulty::Hard, 1);
  play(test, SlideDirection::Right);
  const size_t loads = test.loadedSceneIds.size();
  game.loadLevel(Difficulty::Hard);
  expectChoice(test, {Difficulty::Hard, 1, loads, "You have already solved all Hard levels!"}, "H");
  game.loadLevel(Difficulty::Impossible);
  expectChoice(test, {Difficulty::Hard, 1, loads, "You have already solved all Impossible levels!"}, "I");
  // The same level number of another difficulty is no level in play.
  game.loadLevel(Difficulty::Easy);
  expectChoice(test, {Difficulty::Easy, 1, loads + 1, "You have already solved all Impossible levels!"}, "E");
}

// Three Easy levels; a fixed seed makes the forty draws repeat identically from run to run.
TEST(LevelChoice, ARequestDrawsAnUnsolvedLevelOtherThanTheOneInPlay) {
  const GameFolder folder(
      {{Difficulty::Easy, {solvedByMovingRight(0.0f), solvedByMovingRight(1.0f), solvedByMovingRight(2.0f)}}});
  TestGame test;
  GameManager& game = *test.game;
  std::srand(7);
  std::set<uint32_t> seen;
  // Each draw must differ from the level in play, and over the forty draws all three levels must
  // appear.
  for (int request = 0; request < 40; ++request) {
    const uint32_t before = game.getCurrentLevel();
    game.loadLevel(Difficulty::Easy);
    EXPECT_NE(game.getCurrentLevel(), before) << request;
    seen.insert(game.getCurrentLevel());
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{1, 2, 3}));
  // Solved levels are no longer drawn.
  game.loadLevel(Difficulty::Easy, 2);
  play(test, SlideDirection::Right);
  // Once level 2 is solved, draws may return only 1 or 3.
  for (int request = 0; request < 10; ++request) {
    game.loadLevel(Difficulty::Easy);
    EXPECT_NE(game.getCurrentLevel(), 2u) << request;
  }
}
