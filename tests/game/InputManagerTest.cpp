/*
 * Drives the key callback that the game installs on its GLFW window and compares a snapshot of the
 * game state before and after each key. Every case runs in a fresh TestGame with the eye placed at
 * a chosen yaw, and the slides are finished before each snapshot. Movement keys send the lone
 * player from the middle of the 5-wide grid to a wall. The last test shows that the movement
 * direction follows the camera.
 */
#include <functional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// π in single precision; the yaws of the camera cases are fractions of it.
constexpr float HALF_TURN = 3.1415927f;
constexpr float EYE_DISTANCE = 10.0f;

// What a key can change.
struct State {
  glm::vec3 player;
  uint32_t moves;
  Difficulty difficulty;
  uint32_t level;
  bool pageActive;
  bool hudEnabled;
  bool windowShouldClose;
};

// The slides are finished first, so the snapshot holds final positions and move counts. The HUD
// flag is static, so it is read from InputManager rather than from the game.
State stateOf(TestGame& test) {
  test.finishSlides();
  const GameManager& game = *test.game;
  return {game.getPlayerPosition(), game.getMoveCount(),      game.getCurrentDifficulty(), game.getCurrentLevel(),
          game.isPageActive(),      InputManager::isHUDEnabled(), glfwWindowShouldClose(test.window.get()) == GLFW_TRUE};
}

void expectState(const State& actual, const State& expected, const std::string& name) {
  EXPECT_EQ(actual.player, expected.player) << name;
  EXPECT_EQ(actual.moves, expected.moves) << name;
  // The difficulties are compared through their text forms, which gtest prints readably on
  // failure.
  EXPECT_EQ(difficultyToString(actual.difficulty), difficultyToString(expected.difficulty)) << name;
  EXPECT_EQ(actual.level, expected.level) << name;
  EXPECT_EQ(actual.pageActive, expected.pageActive) << name;
  EXPECT_EQ(actual.hudEnabled, expected.hudEnabled) << name;
  EXPECT_EQ(actual.windowShouldClose, expected.windowShouldClose) << name;
}

// The callback the game installed, called as GLFW would.
void releaseKey(TestGame& test, int key, int action = GLFW_RELEASE, int mods = 0) {
  // The default action is a release, which is the only action that makes a key act.
  callKeyCallback(test.window.get(), key, action, mods);
}

// A lone player in the middle of the grid; the two Medium levels differ.
const std::vector<PlacedCell> MIDDLE = {{'P', {2, 2, 2}}};
// Medium level 1 is MIDDLE and level 2 is CORNER, so the player's position shows which level was
// loaded.
const std::vector<PlacedCell> CORNER = {{'P', {0, 0, 0}}};

}  // namespace

// With the eye at yaw 0 and Medium level 1 loaded, each case expects only its listed changes. The
// lone player slides from (2,2,2) to the wall in one move: W to z 0, S to z 4, D to x 4, A to x 0,
// Tab to y 4, Left Shift to y 0. Modifiers make no difference. Press and repeat do nothing. R and
// C are tested after one move to the right, so the reset of the move count to 0 shows.
TEST(Keys, EveryKeyActsOnReleaseAlone) {
  const GameFolder folder({{Difficulty::Easy, {MIDDLE}},
                           {Difficulty::Medium, {MIDDLE, CORNER}},
                           {Difficulty::Hard, {CORNER}},
                           {Difficulty::Impossible, {CORNER}}});
  struct Case {
    std::string name;
    int key;
    int action;
    int mods;
    bool moveFirst;  // one move to the right before the key
    std::function<void(State&)> change;
  };
  const Case cases[] = {
      {"W", GLFW_KEY_W, GLFW_RELEASE, 0, false, [](State& s) { s.player = {2, 2, 0}, s.moves = 1; }},
      {"S", GLFW_KEY_S, GLFW_RELEASE, 0, false, [](State& s) { s.player = {2, 2, 4}, s.moves = 1; }},
      {"D", GLFW_KEY_D, GLFW_RELEASE, 0, false, [](State& s) { s.player = {4, 2, 2}, s.moves = 1; }},
      {"A", GLFW_KEY_A, GLFW_RELEASE, 0, false, [](State& s) { s.player = {0, 2, 2}, s.moves = 1; }},
      {"Tab", GLFW_KEY_TAB, GLFW_RELEASE, 0, false, [](State& s) { s.player = {2, 4, 2}, s.moves = 1; }},
      {"Left Shift", GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE, 0, false,
       [](State& s) { s.player = {2, 0, 2}, s.moves = 1; }},
      {"W with Shift held", GLFW_KEY_W, GLFW_RELEASE, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, false,
       [](State& s) { s.player = {2, 2, 0}, s.moves = 1; }},
      {"W pressed", GLFW_KEY_W, GLFW_PRESS, 0, false, [](State&) {}},
      {"W repeated", GLFW_KEY_W, GLFW_REPEAT, 0, false, [](State&) {}},
      {"E", GLFW_KEY_E, GLFW_RELEASE, 0, false, [](State& s) { s.difficulty = Difficulty::Easy, s.level = 1; }},
      {"M", GLFW_KEY_M, GLFW_RELEASE, 0, false, [](State& s) { s.player = {0, 0, 0}, s.level = 2; }},
      {"H", GLFW_KEY_H, GLFW_RELEASE, 0, false,
       [](State& s) { s.player = {0, 0, 0}, s.difficulty = Difficulty::Hard, s.level = 1; }},
      {"I", GLFW_KEY_I, GLFW_RELEASE, 0, false,
       [](State& s) { s.player = {0, 0, 0}, s.difficulty = Difficulty::Impossible, s.level = 1; }},
      {"R", GLFW_KEY_R, GLFW_RELEASE, 0, true, [](State& s) { s.player = {2, 2, 2}, s.moves = 0; }},
      {"C", GLFW_KEY_C, GLFW_RELEASE, 0, true,
       [](State& s) { s.player = {2, 2, 2}, s.moves = 0, s.difficulty = Difficulty::Easy, s.level = 1; }},
      {"F1", GLFW_KEY_F1, GLFW_RELEASE, 0, false, [](State& s) { s.pageActive = true; }},
      {"F2", GLFW_KEY_F2, GLFW_RELEASE, 0, false, [](State& s) { s.hudEnabled = !s.hudEnabled; }},
      {"Escape", GLFW_KEY_ESCAPE, GLFW_RELEASE, 0, false, [](State& s) { s.windowShouldClose = true; }},
      {"F5 belongs to the framework", GLFW_KEY_F5, GLFW_RELEASE, 0, false, [](State&) {}},
      {"Q", GLFW_KEY_Q, GLFW_RELEASE, 0, false, [](State&) {}},
  };
  for (const Case& c : cases) {
    TestGame test;
    // The window's user pointer must be the game's GameManager.
    EXPECT_EQ(glfwGetWindowUserPointer(test.window.get()), test.game.get()) << c.name;
    test.placeEye(0.0f, EYE_DISTANCE);
    test.game->loadLevel(Difficulty::Medium, 1);
    if (c.moveFirst) {
      test.game->slide(SlideDirection::Right);
    }
    // The expected state starts from the current one, so any field a key is not listed as changing
    // must stay the same.
    State expected = stateOf(test);
    c.change(expected);
    releaseKey(test, c.key, c.action, c.mods);
    expectState(stateOf(test), expected, c.name);
  }
}

// The HUD flag is static and carries over between tests, so the test compares against its current
// value instead of assuming one.
TEST(Keys, F2TwiceShowsTheHudAgain) {
  const GameFolder folder({{Difficulty::Easy, {MIDDLE}}});
  TestGame test;
  const bool before = InputManager::isHUDEnabled();
  releaseKey(test, GLFW_KEY_F2);
  EXPECT_NE(InputManager::isHUDEnabled(), before);
  releaseKey(test, GLFW_KEY_F2);
  EXPECT_EQ(InputManager::isHUDEnabled(), before);
}

// The eye sits at (-sin(yaw), 0, cos(yaw)) * 10. W moves along the grid axis nearest the direction
// away from the eye. Example: at yaw -0.6 the eye is at about (5.65, 0, 8.25), z dominates, and W
// sends the player to z 0. At -1.0 the eye is at about (8.41, 0, 5.40), x dominates, and W sends
// it to x 0.
TEST(Keys, MovesFollowTheCameraAroundTheScene) {
  const GameFolder folder({{Difficulty::Easy, {MIDDLE}}});
  struct Case {
    std::string name;
    float yaw;  // the eye at (-sin(yaw), 0, cos(yaw)) times the distance
    int key;
    glm::vec3 player;
  };
  const Case cases[] = {
      {"in front: W away", 0.0f, GLFW_KEY_W, {2, 2, 0}},
      {"on the right: W away", -HALF_TURN / 2, GLFW_KEY_W, {0, 2, 2}},
      {"on the right: D to its right", -HALF_TURN / 2, GLFW_KEY_D, {2, 2, 0}},
      {"behind: W away", HALF_TURN, GLFW_KEY_W, {2, 2, 4}},
      {"behind: A to its left", HALF_TURN, GLFW_KEY_A, {4, 2, 2}},
      {"on the left: S closer", HALF_TURN / 2, GLFW_KEY_S, {0, 2, 2}},
      {"in between, nearer the front: W away", -0.6f, GLFW_KEY_W, {2, 2, 0}},
      {"in between, nearer the side: W away", -1.0f, GLFW_KEY_W, {0, 2, 2}},
  };
  for (const Case& c : cases) {
    TestGame test;
    test.placeEye(c.yaw, EYE_DISTANCE);
    test.game->loadLevel(Difficulty::Easy, 1);
    releaseKey(test, c.key);
    test.finishSlides();
    EXPECT_EQ(test.game->getPlayerPosition(), c.player) << c.name;
  }
}
