/*
 * Drives a GameManager built by the TestGame fixture through start-up, moves, collisions, level
 * ends, fades and the help page, each test first writing its own levels with a GameFolder. Checks
 * that depend on time set the GLFW clock with glfwSetTime and then read colours and alphas; slides
 * are ended at once with finishSlides. Expected positions, counts and fade fractions are worked
 * out from the small levels each test places.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// Quarter turns of the move angle: 0, π/2, π and 3π/2.
constexpr float ANGLE_W = 0.0f;
constexpr float ANGLE_D = 1.5707964f;
constexpr float ANGLE_S = 3.1415927f;
constexpr float ANGLE_A = 4.712389f;

// The clock runs on between setting it and reading it; a fade's square root magnifies that.
constexpr float FADE_TOLERANCE = 1e-3f;

// Compares a colour component by component within FADE_TOLERANCE, naming the failing component.
void expectColorNear(glm::vec3 actual, glm::vec3 expected, const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], FADE_TOLERANCE) << name << " component " << i;
  }
}

// Positions of the objects in render order, used to show that nothing moved.
std::vector<glm::vec3> positionsOf(const GameManager& game) {
  std::vector<glm::vec3> positions;
  for (const GameObject& object : game.getGameObjectsToRender()) {
    positions.push_back(object.getPosition());
  }
  return positions;
}

}  // namespace

TEST(GameStart, CreatesThirteenTextsStartsTheMusicAndLoadsAnEasyLevelAtItsColour) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  struct Text {
    std::string text;
    glm::vec2 position;
    bool shown;
  };
  // Placeholder texts and places the HUD starts with; of the first eight only the move counter,
  // help hint, message and the two difficulty texts are active.
  const Text expected[HUD_TEXT_COUNT] = {
      {"0", {0.975f, 0.043f}, true},
      {"Solved!", {0.5f, 0.05f}, false},
      {"Your solution: 5", {0.04f, 0.45f}, false},
      {"optimal solution: 4", {0.04f, 0.56f}, false},
      {"Press 'F1' for help", {0.042f, 1.04f}, true},
      {"This is a message!", {0.5f, 1.06f}, true},
      {"Difficulty:", {0.042f, 0.069f}, true},
      {"Easy", {0.042f, 0.104f}, true},
      {"Title", {0.5f, 0.04f}, true},
      {"Text", {0.14f, 0.4f}, true},
      {"Text", {0.5f, 0.4f}, true},
      {"Text", {0.58f, 0.4f}, true},
      {"Press 'F1' for help!", {0.042f, 1.04f}, true},
  };
  const std::vector<HUDElement*> all = game.getAllHUDElements();
  ASSERT_EQ(all.size(), static_cast<size_t>(HUD_TEXT_COUNT));
  const glm::vec4 white(toSRGB(COLOR_SCHEME_WHITE_RGB), 1.0f);
  for (size_t i = 0; i < all.size(); ++i) {
    const HudText which = static_cast<HudText>(i);
    EXPECT_EQ(test.text(which).getText(), expected[i].text) << i;
    EXPECT_EQ(all[i]->getPosition(), expected[i].position) << i;
    EXPECT_EQ(all[i]->isActive(), expected[i].shown) << i;
    EXPECT_EQ(all[i]->getColor(), white) << i;
    EXPECT_EQ(all[i]->getTextureName(), "font1.dds") << i;
    // Ids are consecutive in the order of getAllHUDElements.
    EXPECT_EQ(all[i]->getId(), all[0]->getId() + static_cast<int32_t>(i)) << i;
  }
  const auto& shown = game.getHUDElementsToRender();
  // Outside a page the renderer gets eight elements, the move counter first.
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.front().get(), all.front());

  EXPECT_EQ(test.heard.music, std::vector<std::string>{"assets/audio/music.wav"});
  EXPECT_TRUE(test.heard.effects.empty());
  // One scene with three objects for a level of two cells; the render test below shows the extra
  // one, id 0, comes first.
  EXPECT_EQ(test.loadedSceneIds, (std::vector<std::vector<uint32_t>>{{0, 1, 2}}));
  EXPECT_EQ(game.getCurrentDifficulty(), Difficulty::Easy);
  EXPECT_EQ(game.getCurrentLevel(), 1u);
  EXPECT_EQ(game.getCurrentBGColor(), toSRGB(LEVEL_BACKGROUND_RGB));
  EXPECT_EQ(game.getPlayerPosition(), glm::vec3(0, 0, 0));
  EXPECT_EQ(game.getGoalPosition(), glm::vec3(4, 0, 0));
  // The player and goal midpoint would be (2,0,0), so the centre does not follow those two cells.
  EXPECT_EQ(game.getCenterOfScene(), glm::vec3(2, 2, 2));
  // The first frame empties the placeholder message.
  game.update(0.0f);
  EXPECT_EQ(test.text(MESSAGE_TEXT).getText(), "");
  EXPECT_EQ(all[MESSAGE_TEXT]->getColor().a, 0.0f);
}

TEST(GameStart, ALevelWithoutPlayerOrGoalHasNoSuchPositions) {
  const GameFolder folder({{Difficulty::Easy, {{{'M', {1, 2, 3}}}}}});
  const TestGame test;
  // With neither cell in the level, both positions are the zero vector.
  EXPECT_EQ(test.game->getPlayerPosition(), glm::vec3(0, 0, 0));
  EXPECT_EQ(test.game->getGoalPosition(), glm::vec3(0, 0, 0));
}

TEST(Moves, OnlyMovesThatMoveSomethingCountAndSound) {
  const GameFolder folder({{Difficulty::Easy, {{{'P', {2, 0, 0}}, {'I', {4, 0, 0}}}}}});
  TestGame test;
  GameManager& game = *test.game;
  struct Step {
    SlideDirection direction;
    bool finishFirst;  // let the running slides end before the move
    uint32_t moves;
    glm::vec3 player;  // once every slide has ended
  };
  // The player at x 2 slides right until the fixed block at x 4 stops it at 3, then up to the top
  // at y 4, then back to z 4. A move that changes nothing, or one made while a slide runs, neither
  // counts nor sounds.
  const Step steps[] = {
      {SlideDirection::Right, true, 1, {3, 0, 0}},
      {SlideDirection::Right, true, 1, {3, 0, 0}},  // blocked: nothing moves
      {SlideDirection::Down, true, 1, {3, 0, 0}},   // already at the bottom
      {SlideDirection::Up, true, 2, {3, 4, 0}},
      {SlideDirection::Down, false, 2, {3, 4, 0}},  // dropped: the block still slides
      {SlideDirection::Backward, true, 3, {3, 4, 4}},
  };
  size_t whooshes = 0;
  for (const Step& step : steps) {
    if (step.finishFirst) {
      // The fifth step skips this, so its move is made while the Up slide is still running.
      test.finishSlides();
    }
    game.slide(step.direction);
    EXPECT_EQ(game.getMoveCount(), step.moves) << directionToString(step.direction);
    EXPECT_EQ(test.text(MOVES_TEXT).getText(), std::to_string(step.moves));
    whooshes = std::count(test.heard.effects.begin(), test.heard.effects.end(), MOVE_SOUND);
    EXPECT_EQ(whooshes, step.moves) << directionToString(step.direction);
  }
  test.finishSlides();
  EXPECT_EQ(game.getPlayerPosition(), glm::vec3(3, 4, 4));
}

TEST(Moves, TheAngleIsTurnedAgainstTheEyeIntoAHorizontalGridDirection) {
  struct Case {
    glm::vec3 eye;
    float angle;
    SlideDirection expected;
  };
  // Eyes off the axes go by the larger of |x| and |z|: (3,0,-4) acts as the eye on -z, and
  // (-6,0,2) as the eye on -x, where D turns Right a quarter further to Backward.
  const Case cases[] = {
      {{0, 3, 10}, ANGLE_W, SlideDirection::Forward},  {{0, 3, 10}, ANGLE_D, SlideDirection::Right},
      {{0, 3, 10}, ANGLE_S, SlideDirection::Backward}, {{0, 3, 10}, ANGLE_A, SlideDirection::Left},
      {{10, 3, 0}, ANGLE_W, SlideDirection::Left},     {{10, 3, 0}, ANGLE_D, SlideDirection::Forward},
      {{10, 3, 0}, ANGLE_S, SlideDirection::Right},    {{10, 3, 0}, ANGLE_A, SlideDirection::Backward},
      {{-10, 0, 0}, ANGLE_W, SlideDirection::Right},   {{0, 0, -10}, ANGLE_W, SlideDirection::Backward},
      {{3, 0, -4}, ANGLE_W, SlideDirection::Backward}, {{-6, 0, 2}, ANGLE_D, SlideDirection::Backward},
      {{7, 0, 7}, ANGLE_W, SlideDirection::Forward},   // a tie goes to z
      {{0, 5, 0}, ANGLE_W, SlideDirection::Backward},  // straight above
      {{0, 5, 0}, ANGLE_D, SlideDirection::Backward},
  };
  for (const Case& c : cases) {
    // Compared as strings so a failure prints the direction's name.
    EXPECT_EQ(directionToString(GameManager::directionForAngle(c.eye, c.angle)), directionToString(c.expected))
        << "eye " << c.eye.x << ", " << c.eye.y << ", " << c.eye.z << " angle " << c.angle;
  }
}

TEST(Collisions, EverySlideEndIsRecordedAndShakesButAtMostThreeHitsSoundPerFrame) {
  const GameFolder folder(
      {{Difficulty::Easy, {{{'P', {0, 0, 0}}, {'M', {0, 1, 0}}, {'M', {0, 2, 0}}, {'M', {0, 3, 0}}}}}});
  TestGame test;
  GameManager& game = *test.game;
  // The player sits at the bottom of column x 0 with three movable blocks stacked on it.
  for (SlideDirection direction : {SlideDirection::Right, SlideDirection::Left}) {
    // An update and a fetch clear the records left by the previous round, so only this slide's
    // records are counted.
    game.update(0.0f);
    game.fetchCollisionsLastFrame();
    test.heard.effects.clear();
    game.slide(direction);
    // The four blocks slide equally far and so stop in the same frame.
    test.finishSlides();
    EXPECT_EQ(game.fetchCollisionsLastFrame().size(), 4u) << directionToString(direction);
    // Four slide ends in one frame give four records but only three hit sounds.
    EXPECT_EQ(std::count(test.heard.effects.begin(), test.heard.effects.end(), HIT_SOUND), 3)
        << directionToString(direction);
    // The shake follows at the next frame.
    game.update(0.04f);
    // The same 0.1 s of shake left as 0.04 s after a shake in the shaker tests.
    EXPECT_NEAR(glm::length(game.getCamShakeOffset()), 0.1f * 1.7857143f, 1e-6f) << directionToString(direction);
  }
  EXPECT_TRUE(game.fetchCollisionsLastFrame().empty());
}

TEST(LevelEnd, TheGoalDecidesTheResultTextsSoundsCountsAndBackground) {
  struct Case {
    std::string name;
    std::vector<PlacedCell> level;
    std::vector<SlideDirection> moves;
    std::string result;
    std::vector<std::string> countTexts;  // your and optimal solution; none while hidden
    std::string sound;
    glm::vec3 background;
    std::vector<uint32_t> unsolvedEasy;
  };
  const Case cases[] = {
      {"solved at once",
       solvedByMovingRight(),
       {SlideDirection::Right},
       "Solved!",
       {"Your solution:1", "Optimal solution:1"},
       SOLVED_SOUND,
       toSRGB(SOLVED_BACKGROUND_RGB),
       {2}},
      {"solved the long way",
       solvedByMovingRight(),
       {SlideDirection::Up, SlideDirection::Down, SlideDirection::Right},
       "Solved!",
       {"Your solution:3", "Optimal solution:1"},
       SOLVED_SOUND,
       toSRGB(SOLVED_BACKGROUND_RGB),
       {2}},
      {"an obstacle in the goal",
       failedByMovingRight(),
       {SlideDirection::Right},
       "Failed!",
       {},
       FAILED_SOUND,
       toSRGB(FAILED_BACKGROUND_RGB),
       {1, 2}},
  };
  for (const Case& c : cases) {
    // Two copies of the level, so the unsolved list shows whether level 1 was taken off it.
    const GameFolder folder({{Difficulty::Easy, {c.level, c.level}}});
    TestGame test;
    GameManager& game = *test.game;
    game.loadLevel(Difficulty::Easy, 1);
    // The clock is set just before the moves, so the level ends at about 50 s and the fade times
    // below count from there.
    glfwSetTime(50.0);
    for (SlideDirection move : c.moves) {
      game.slide(move);
      test.finishSlides();
    }
    EXPECT_TRUE(game.isLevelOver()) << c.name;
    EXPECT_EQ(test.text(RESULT_TEXT).getText(), c.result) << c.name;
    EXPECT_TRUE(game.getAllHUDElements()[RESULT_TEXT]->isActive()) << c.name;
    std::vector<std::string> countTexts;
    for (HudText count : {YOUR_SOLUTION_TEXT, OPTIMAL_SOLUTION_TEXT}) {
      if (game.getAllHUDElements()[count]->isActive()) {
        countTexts.push_back(test.text(count).getText());
      }
    }
    // A failed level hides both count texts.
    EXPECT_EQ(countTexts, c.countTexts) << c.name;
    EXPECT_EQ(test.heard.effects.back(), c.sound) << c.name;
    EXPECT_EQ(game.getUnsolvedLevels().at(Difficulty::Easy), c.unsolvedEasy) << c.name;

    // The background fades from the level colour, fast at first.
    const glm::vec3 level = toSRGB(LEVEL_BACKGROUND_RGB);
    glfwSetTime(50.175);
    // 0.175 s is half of the 0.35 s fade, and the fade's progress is the square root of the
    // elapsed fraction, so about 0.707 of the way.
    expectColorNear(game.getCurrentBGColor(), level + (c.background - level) * std::sqrt(0.5f), c.name);
    glfwSetTime(51.0);
    // After a second the fade is complete and the colour exact.
    EXPECT_EQ(game.getCurrentBGColor(), c.background) << c.name;

    // Over means over until the next load.
    const std::vector<glm::vec3> before = positionsOf(game);
    const size_t sounds = test.heard.effects.size();
    // Once the level is over, a move changes no position and plays no sound.
    game.slide(SlideDirection::Left);
    test.finishSlides();
    EXPECT_EQ(positionsOf(game), before) << c.name;
    EXPECT_EQ(test.heard.effects.size(), sounds) << c.name;
    game.restart();
    EXPECT_FALSE(game.isLevelOver()) << c.name;
    EXPECT_FALSE(game.getAllHUDElements()[RESULT_TEXT]->isActive()) << c.name;
  }
}

TEST(LevelEnd, ALevelSolvedAgainRemovesNothing) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight(), solvedByMovingRight(1.0f)}}});
  TestGame test;
  GameManager& game = *test.game;
  // Level 2 is solved twice; level 1 stays in the unsolved list and the second solve removes
  // nothing else.
  game.loadLevel(Difficulty::Easy, 2);
  for (int round = 0; round < 2; ++round) {
    game.slide(SlideDirection::Right);
    test.finishSlides();
    EXPECT_EQ(game.getUnsolvedLevels().at(Difficulty::Easy), std::vector<uint32_t>{1}) << round;
    game.restart();
  }
}

TEST(Fades, MessagesAndBackgroundsFadeByTheClock) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight(), solvedByMovingRight(1.0f)}}});
  TestGame test;
  GameManager& game = *test.game;
  const HUDElement& message = *game.getAllHUDElements()[MESSAGE_TEXT];
  glfwSetTime(20.0);
  game.showMessage("hello");
  struct Moment {
    double time;
    std::string text;
    float alpha;
    float tolerance;
  };
  // The message fades over 1.8 s with alpha one minus the square root of the elapsed fraction: 0.9
  // s in gives 1 - sqrt(0.5). Past 1.8 s the text is emptied and alpha is exactly 0.
  const Moment moments[] = {
      {20.0, "hello", 1.0f, 0.01f},
      {20.9, "hello", 1.0f - std::sqrt(0.5f), FADE_TOLERANCE},  // about 0.293
      {21.79, "hello", 1.0f - std::sqrt(1.79f / 1.8f), FADE_TOLERANCE},
      {21.81, "", 0.0f, 0.0f},
  };
  for (const Moment& moment : moments) {
    glfwSetTime(moment.time);
    // The message fade follows the clock, not the frame time, which is zero here.
    game.update(0.0f);
    EXPECT_EQ(test.text(MESSAGE_TEXT).getText(), moment.text) << moment.time;
    EXPECT_NEAR(message.getColor().a, moment.alpha, moment.tolerance) << moment.time;
  }

  // A new target during a fade starts from the last colour a fade completed.
  const glm::vec3 level = toSRGB(LEVEL_BACKGROUND_RGB);
  const glm::vec3 solved = toSRGB(SOLVED_BACKGROUND_RGB);
  const glm::vec3 failed = toSRGB(FAILED_BACKGROUND_RGB);
  glfwSetTime(30.0);
  game.slide(SlideDirection::Right);
  test.finishSlides();
  glfwSetTime(31.0);
  EXPECT_EQ(game.getCurrentBGColor(), solved);
  glfwSetTime(40.0);
  game.restart();
  glfwSetTime(40.1);
  // restart fades from the solved colour back to the level colour; 0.1 s in, progress is sqrt(0.1
  // / 0.35).
  expectColorNear(game.getCurrentBGColor(), solved + (level - solved) * std::sqrt(0.1f / 0.35f), "back to play");
  game.setBgColor(failed);
  glfwSetTime(40.1 + 0.0875);
  // The new fade starts from solved, the last colour a fade finished on, not from the colour shown
  // mid-fade; 0.0875 s is a quarter of 0.35 s, whose square root gives halfway.
  expectColorNear(game.getCurrentBGColor(), solved + (failed - solved) * 0.5f, "new target");
  glfwSetTime(41.0);
  EXPECT_EQ(game.getCurrentBGColor(), failed);
}

TEST(Fades, AClockJustBehindItsStampGivesNoNegativeAge) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  // Stored as a float, this time rounds up to 10000001: the clock reads 0.3 s before the stamp.
  glfwSetTime(10000000.7);
  game.restart();
  game.showMessage("soon");
  game.update(0.0f);
  // An age below zero counts as zero, so the message is still fully opaque.
  EXPECT_EQ(game.getAllHUDElements()[MESSAGE_TEXT]->getColor().a, 1.0f);
  glfwSetTime(10000000.7);
  const glm::vec3 color = game.getCurrentBGColor();
  // Likewise the background fade has not started, so the colour is still the level's.
  EXPECT_EQ(color, toSRGB(LEVEL_BACKGROUND_RGB));
}

TEST(RenderQueries, APageReplacesTheSceneAndTheGameTexts) {
  const GameFolder folder({{Difficulty::Easy, {solvedByMovingRight()}}});
  TestGame test;
  GameManager& game = *test.game;
  const std::vector<HUDElement*> all = game.getAllHUDElements();
  // A page hides every scene object and renders only the five page texts, from PAGE_TITLE_TEXT on.
  game.toggleHelpPage();
  EXPECT_TRUE(game.isPageActive());
  EXPECT_TRUE(game.getGameObjectsToRender().empty());
  std::vector<HUDElement*> shown;
  for (const auto& element : game.getHUDElementsToRender()) {
    shown.push_back(element.get());
  }
  EXPECT_EQ(shown, std::vector<HUDElement*>(all.begin() + PAGE_TITLE_TEXT, all.end()));
  // The full HUD list itself is unchanged by the page.
  EXPECT_EQ(game.getAllHUDElements(), all);
  game.toggleHelpPage();
  // Toggling again brings the scene back, the id 0 obstacle first.
  EXPECT_EQ(test.kindsInScene(), (std::vector<char>{'B', 'P', 'G'}));
  EXPECT_EQ(game.getHUDElementsToRender().size(), 8u);
}
