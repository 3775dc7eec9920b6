#pragma once

// Turns key releases on the game's window into game actions.

struct GLFWwindow;
class GameManager;

class InputManager {
 public:
  // Points the window's user pointer at the game manager and installs the game's key callback.
  InputManager(GameManager& gameManager, GLFWwindow* window);

  static bool isHUDEnabled() { return isHUDenabled; }

 private:
  static void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);

  static bool isHUDenabled;

  GameManager& gameManager;
};
