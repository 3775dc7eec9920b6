#pragma once

// The game: the current level with its objects and movement grid, moves and level ends, level
// files and the choice of the next level, the help and win pages, the HUD texts, sounds and the
// background colour. Everything runs on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "AudioEngine.h"
#include "CameraShaker.h"
#include "GameObject.h"
#include "GameUtils.h"
#include "HUDElement.h"
#include "InputManager.h"
#include "LevelSolver.h"
#include "MovementManager.h"
#include "Page.h"
#include "ParticleManager.h"

struct GLFWwindow;
class Camera;
class HUDText;

// Called after every level load with the whole scene, the level box first.
using LevelLoadedCallback = std::function<void(std::vector<GameObject>&)>;
// Builds the sound output when the game starts; tests pass one that listens.
using AudioFactory = std::function<std::unique_ptr<AudioOutput>()>;

class GameManager {
 public:
  // The solver's depth limit at every level load; a level that needs more moves shows 0.
  static constexpr uint32_t MAX_SOLVER_DEPTH = 10;

  // Takes over the window's user pointer and key callback, reads the fonts, pages and the level
  // folders and loads a random "Easy" level.
  GameManager(GLFWwindow* window, Camera& camera, LevelLoadedCallback callback,
              AudioFactory makeAudio = makeAudioEngine);
  GameManager(const GameManager&) = delete;
  GameManager& operator=(const GameManager&) = delete;

  void update(float dt);

  // Ignored while the level is over or anything slides.
  void slide(SlideDirection direction);
  // A horizontal move: the angle turns "away from the viewer" (0) about the vertical axis.
  void slide(float angle);
  // The grid direction that a camera-relative angle means for an eye at `eye` (relative to the
  // centre of the scene).
  static SlideDirection directionForAngle(glm::vec3 eye, float angle);

  void onGameObjectCollision(glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType, bool enteredGoal);
  void levelOver(bool solved);
  void showMessage(std::string text);

  // Level files and the choice of a level.
  void loadLevel(Difficulty difficulty, uint32_t level);
  void loadLevel(Difficulty difficulty);
  void restart();
  void setupUnsolvedLevels();
  static std::string levelPath(Difficulty difficulty, uint32_t level);
  // Appends the level objects of a level file to `objects`, with the ids 1, 2, ... in file order.
  // Throws std::runtime_error "Invalid file format: level<level>.txt: ..." for a bad file; the
  // objects read before the fault stay.
  static void readLevelFile(const std::string& path, uint32_t level, CollisionCallback& callback,
                            std::vector<GameObject>& objects);

  // Pages.
  static Page loadPageFromFile(std::string name);
  void setPageActive(Page& page, bool active);
  void toggleHelpPage();
  bool showWinPageIfNecessary();
  void continueFromWinpage();

  // Not const: it may finish the fade.
  glm::vec3 getCurrentBGColor();
  void setBgColor(glm::vec3 color);

  const std::vector<GameObject>& getGameObjectsToRender() const;
  const std::vector<std::unique_ptr<HUDElement>>& getHUDElementsToRender() const;
  std::vector<HUDElement*> getAllHUDElements() const;
  glm::vec3 getPlayerPosition() const;
  glm::vec3 getGoalPosition() const;
  glm::vec3 getCenterOfScene() const;
  glm::vec3 getCamShakeOffset();
  std::vector<Collision> fetchCollisionsLastFrame();

  uint32_t getMoveCount() const { return moveCount; }
  bool isLevelOver() const { return levelIsOver; }
  bool isPageActive() const { return pageActive; }
  Difficulty getCurrentDifficulty() const { return currentDifficulty; }
  uint32_t getCurrentLevel() const { return currentLevel; }
  uint32_t getOptimalSolutionLength() const { return optimalSolutionLength; }
  const std::map<Difficulty, std::vector<uint32_t>>& getUnsolvedLevels() const { return unsolvedLevels; }

 private:
  glm::vec3 findPositionOf(ObjectType objectType) const;
  std::vector<GameObject*> levelObjects();

  Camera& camera;
  MovementManager movementManager;
  InputManager inputManager;
  ParticleManager particleManager;
  CameraShaker cameraShaker{};
  std::unique_ptr<AudioOutput> audioEngine;
  LevelSolver levelSolver;
  std::vector<GameObject> gameObjects;
  std::vector<std::unique_ptr<HUDElement>> gameHUDElements;
  std::vector<std::unique_ptr<HUDElement>> pageHUDElements;
  HUDText* movesText = nullptr;
  HUDText* resultText = nullptr;
  HUDText* yourSolutionText = nullptr;
  HUDText* optimalSolutionText = nullptr;
  HUDText* messageText = nullptr;
  HUDText* difficultyText = nullptr;
  HUDText* pageTitleText = nullptr;
  HUDText* pageLeftText = nullptr;
  HUDText* pageCenterText = nullptr;
  HUDText* pageRightText = nullptr;
  HUDText* pageExitText = nullptr;
  Page helpPage;
  Page winPage;
  uint32_t moveCount = 0;
  bool levelIsOver = false;
  bool allLevelsSolved = false;
  bool pageActive = false;
  float bgChangeTime = -1000.0f;
  float gameStartTime = 0.0f;
  float messageTime = -1000.0f;
  glm::vec3 bgTargetColor = glm::vec3(0.0f);
  glm::vec3 bgFromColor = glm::vec3(0.0f);
  LevelLoadedCallback levelLoadedCallback;
  std::map<Difficulty, std::vector<uint32_t>> unsolvedLevels;
  // Level 0 matches no level: the first choice draws among all "Easy" levels.
  Difficulty currentDifficulty = Difficulty::Easy;
  uint32_t currentLevel = 0;
  uint32_t optimalSolutionLength = 0;
  uint32_t hitSoundsThisFrame = 0;
  // The level objects report the ends of their slides here.
  CollisionCallback levelObjectCallback;
};
