/*
 * Maps key releases on the game window to calls on the game manager, which the static callback
 * finds through the window's user pointer set by the constructor. F2 instead flips a flag shared
 * by the whole process.
 */
#include "InputManager.h"

#include <GLFW/glfw3.h>

#include "GameManager.h"

namespace {

// Single-precision 0, pi/2, pi and 3 pi/2: away from the viewer, right, towards, left.
constexpr float ANGLE_AWAY = 0.0f;
constexpr float ANGLE_RIGHT = 1.5707964f;
constexpr float ANGLE_TOWARDS = 3.1415927f;
constexpr float ANGLE_LEFT = 4.712389f;

}  // namespace

bool InputManager::isHUDenabled = true;

InputManager::InputManager(GameManager& gameManager, GLFWwindow* window) : gameManager(gameManager) {
  // The callback has no object of its own, so the game manager must outlive the window's key
  // events.
  glfwSetWindowUserPointer(window, &gameManager);
  glfwSetKeyCallback(window, keyCallback);
}

void InputManager::keyCallback(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
  // Every action starts when its key is let go.
  if (action != GLFW_RELEASE) {
    return;
  }
  GameManager& game = *static_cast<GameManager*>(glfwGetWindowUserPointer(window));
  switch (key) {
    case GLFW_KEY_W:
      // Horizontal moves are passed as angles, the vertical ones as directions.
      game.slide(ANGLE_AWAY);
      break;
    case GLFW_KEY_D:
      game.slide(ANGLE_RIGHT);
      break;
    case GLFW_KEY_S:
      game.slide(ANGLE_TOWARDS);
      break;
    case GLFW_KEY_A:
      game.slide(ANGLE_LEFT);
      break;
    case GLFW_KEY_TAB:
      game.slide(SlideDirection::Up);
      break;
    case GLFW_KEY_LEFT_SHIFT:
      game.slide(SlideDirection::Down);
      break;
    case GLFW_KEY_E:
      game.loadLevel(Difficulty::Easy);
      break;
    case GLFW_KEY_M:
      game.loadLevel(Difficulty::Medium);
      break;
    case GLFW_KEY_H:
      game.loadLevel(Difficulty::Hard);
      break;
    case GLFW_KEY_I:
      game.loadLevel(Difficulty::Impossible);
      break;
    case GLFW_KEY_R:
      game.restart();
      break;
    case GLFW_KEY_C:
      game.continueFromWinpage();
      break;
    case GLFW_KEY_F1:
      game.toggleHelpPage();
      break;
    case GLFW_KEY_F2:
      isHUDenabled = !isHUDenabled;
      break;
    case GLFW_KEY_ESCAPE:
      // Only requests closing; the window stays open here.
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      break;
    default:
      break;
  }
}
