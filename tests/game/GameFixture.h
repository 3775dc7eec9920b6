#pragma once

// A game to test: a hidden window on the test X server, an orbit camera, sound that is only
// listened to, and a record of the scenes handed to the renderer. Levels and pages come from the
// working directory: the shipped ones, or a GameFolder's.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "Camera.h"
#include "GameManager.h"
#include "HUDText.h"
#include "LevelText.h"
#include "ScratchFolder.h"

struct HeardSounds {
  std::vector<std::string> music;
  std::vector<std::string> effects;
};

class ListeningAudio : public AudioOutput {
 public:
  explicit ListeningAudio(HeardSounds& heard) : heard(heard) {}
  void playLoopingMusic(const std::string& path) override { heard.music.push_back(path); }
  void playSound(const std::string& path) override { heard.effects.push_back(path); }

 private:
  HeardSounds& heard;
};

inline const std::string MOVE_SOUND = "assets/audio/whoosh.wav";
inline const std::string HIT_SOUND = "assets/audio/hit.wav";
inline const std::string SOLVED_SOUND = "assets/audio/solved.wav";
inline const std::string FAILED_SOUND = "assets/audio/failed.wav";

// glfwInit and one hidden window without a client API; glfwTerminate at the end.
class HiddenWindow {
 public:
  HiddenWindow();
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  GLFWwindow* get() const { return window; }

 private:
  GLFWwindow* window = nullptr;
};

// The 13 HUD texts in the order of GameManager::getAllHUDElements.
enum HudText : size_t {
  MOVES_TEXT,
  RESULT_TEXT,
  YOUR_SOLUTION_TEXT,
  OPTIMAL_SOLUTION_TEXT,
  HELP_HINT_TEXT,
  MESSAGE_TEXT,
  DIFFICULTY_LABEL_TEXT,
  DIFFICULTY_TEXT,
  PAGE_TITLE_TEXT,
  PAGE_LEFT_TEXT,
  PAGE_CENTER_TEXT,
  PAGE_RIGHT_TEXT,
  PAGE_EXIT_TEXT,
  HUD_TEXT_COUNT
};

struct TestGame {
  // Builds the game in the working directory.
  TestGame();

  const HUDText& text(HudText which) const;
  // Moves the camera's eye to (-sin(yaw), 0, cos(yaw)) times the distance.
  void placeEye(float yaw, float distance);
  // Lets every running slide end within one frame.
  void finishSlides() { game->update(FRAME_THAT_ENDS_EVERY_SLIDE); }
  std::vector<char> kindsInScene() const;

  static constexpr float FRAME_THAT_ENDS_EVERY_SLIDE = 10.0f;

  HiddenWindow window;
  Camera camera{glm::mat4(1.0f)};
  HeardSounds heard;
  std::vector<std::vector<uint32_t>> loadedSceneIds;  // ids of every scene the renderer was given
  std::unique_ptr<GameManager> game;
};

// Calls the key callback installed on the window as GLFW would call it for the key.
void callKeyCallback(GLFWwindow* window, int key, int action = GLFW_RELEASE, int mods = 0);

// The text of a level file: the cells' kinds at their positions, every other cell empty.
std::string levelFileText(const std::vector<PlacedCell>& cells);

// A folder with the shipped font, the given levels (level1.txt ... per difficulty; a difficulty
// left out has an empty folder) and two small pages, as the working directory.
class GameFolder {
 public:
  explicit GameFolder(const std::map<Difficulty, std::vector<std::vector<PlacedCell>>>& levels);

  void writeLevel(Difficulty difficulty, uint32_t level, const std::vector<PlacedCell>& cells) const;
  void writeLevelText(Difficulty difficulty, uint32_t level, const std::string& text) const;
  void writePage(const std::string& name, const std::string& text) const;
  // Makes a path of the folder stand for that of the folder the test started in.
  void link(const std::string& relativePath) const { folder.linkToStartFolder(relativePath); }

  static const std::string WIN_PAGE;

 private:
  ScratchFolder folder;
};

// Levels that one move (Right) solves, and one where that move fails them.
std::vector<PlacedCell> solvedByMovingRight(float z = 0.0f);
std::vector<PlacedCell> failedByMovingRight();
