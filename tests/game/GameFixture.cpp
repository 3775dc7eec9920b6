/*
 * Builds the harness the game tests share: a hidden GLFW window, and a GameManager whose scene
 * hook records the ids of every scene it is handed and whose audio is a ListeningAudio writing
 * into the test's HeardSounds. Free helpers fire the window's key callback, turn placed cells into
 * level file text and write levels and pages into a scratch working directory. Tests build a
 * GameFolder before the TestGame, since the game loads a level and its pages from that directory
 * as it is built.
 */
#include "GameFixture.h"

#include <stdexcept>

#include <GLFW/glfw3.h>

HiddenWindow::HiddenWindow() {
  if (glfwInit() != GLFW_TRUE) {
    throw std::runtime_error("glfwInit failed: no X display? Run the tests through the test script");
  }
  // With no client API no OpenGL context is made; the window only carries callbacks and input
  // state.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window = glfwCreateWindow(64, 64, "game test", nullptr, nullptr);
  if (!window) {
    // A destructor does not run when its constructor throws, so GLFW is shut down here by hand.
    glfwTerminate();
    throw std::runtime_error("glfwCreateWindow failed");
  }
}

HiddenWindow::~HiddenWindow() {
  glfwDestroyWindow(window);
  glfwTerminate();
}

TestGame::TestGame() {
  // The callbacks capture this and write into heard and loadedSceneIds; both are declared before
  // game, so they are built before it and destroyed after it.
  game = std::make_unique<GameManager>(
      window.get(), camera,
      [this](std::vector<GameObject>& objects) {
        std::vector<uint32_t> ids;
        for (const GameObject& object : objects) {
          ids.push_back(object.getId());
        }
        // One entry per scene handed over, holding its objects' ids in order.
        loadedSceneIds.push_back(ids);
      },
      [this] { return std::make_unique<ListeningAudio>(heard); });
}

const HUDText& TestGame::text(HudText which) const {
  // at throws std::out_of_range past the end, and the reference dynamic_cast throws std::bad_cast
  // if that element is not a HUDText.
  return dynamic_cast<const HUDText&>(*game->getAllHUDElements().at(which));
}

void TestGame::placeEye(float yaw, float distance) {
  camera.setYaw(yaw);
  camera.update(0.0, 0.0, distance, false, false);
}

std::vector<char> TestGame::kindsInScene() const {
  std::vector<char> kinds;
  for (const GameObject& object : game->getGameObjectsToRender()) {
    switch (object.getObjectType()) {
      case ObjectType::Player:
        kinds.push_back('P');
        break;
      case ObjectType::Goal:
        kinds.push_back('G');
        break;
      case ObjectType::Obstacle:
        // The obstacle with id 0 gets its own letter; the rest use the 'M' and 'I' letters that
        // PlacedCell kinds use.
        kinds.push_back(object.getId() == 0 ? 'B' : object.isMovable() ? 'M' : 'I');
        break;
    }
  }
  return kinds;
}

void callKeyCallback(GLFWwindow* window, int key, int action, int mods) {
  // GLFW has no getter for the key callback; setting one returns the previous one, so it is read
  // by swapping in null and put back before anything can throw.
  const GLFWkeyfun installed = glfwSetKeyCallback(window, nullptr);
  glfwSetKeyCallback(window, installed);
  if (installed == nullptr) {
    throw std::runtime_error("no key callback is installed on the window");
  }
  installed(window, key, glfwGetKeyScancode(key), action, mods);
}

std::string levelFileText(const std::vector<PlacedCell>& cells) {
  // Every cell starts empty as '-'; a position given twice keeps the later kind, and positions are
  // truncated to integers.
  std::string grid(GRID_SIZE * GRID_SIZE * GRID_SIZE, '-');
  for (const PlacedCell& cell : cells) {
    const glm::ivec3 at(cell.position);
    // Blocks are y layers from the top down, rows run along z and columns along x: a cell at y =
    // GRID_SIZE - 1 falls in the first block.
    grid[((GRID_SIZE - 1 - at.y) * GRID_SIZE + at.z) * GRID_SIZE + at.x] = cell.kind;
  }
  std::string text;
  for (int block = 0; block < GRID_SIZE; ++block) {
    if (block > 0) {
      // A blank line separates consecutive blocks; every row ends with its own newline.
      text += "\n";
    }
    for (int row = 0; row < GRID_SIZE; ++row) {
      text += grid.substr((block * GRID_SIZE + row) * GRID_SIZE, GRID_SIZE) + "\n";
    }
  }
  return text;
}

const std::string GameFolder::WIN_PAGE = "You won\n<CENTER>\nin [time] seconds\n</CENTER>\n";

GameFolder::GameFolder(const std::map<Difficulty, std::vector<std::vector<PlacedCell>>>& levels) {
  // The HUD assets, the font among them, come from the start folder.
  folder.linkToStartFolder("assets/HUD");
  for (Difficulty difficulty : {Difficulty::Easy, Difficulty::Medium, Difficulty::Hard, Difficulty::Impossible}) {
    // Every difficulty gets a folder, even one with no levels given.
    std::filesystem::create_directories("assets/levels/" + difficultyToString(difficulty));
    const auto given = levels.find(difficulty);
    if (given == levels.end()) {
      continue;
    }
    for (size_t i = 0; i < given->second.size(); ++i) {
      // Level files are numbered from 1.
      writeLevel(difficulty, static_cast<uint32_t>(i + 1), given->second[i]);
    }
  }
  writePage("help_page", "Help\n<LEFT>\nkeys\n</LEFT>\n<RIGHT>\nactions\n</RIGHT>\n");
  writePage("win_page", WIN_PAGE);
}

void GameFolder::writeLevel(Difficulty difficulty, uint32_t level, const std::vector<PlacedCell>& cells) const {
  writeLevelText(difficulty, level, levelFileText(cells));
}

void GameFolder::writeLevelText(Difficulty difficulty, uint32_t level, const std::string& text) const {
  folder.write(GameManager::levelPath(difficulty, level), text);
}

void GameFolder::writePage(const std::string& name, const std::string& text) const {
  folder.write("assets/pages/" + name + ".txt", text);
}

// Player and goal lie four cells apart along x at the same height and depth.
std::vector<PlacedCell> solvedByMovingRight(float z) { return {{'P', {0, 0, z}}, {'G', {4, 0, z}}}; }

std::vector<PlacedCell> failedByMovingRight() {
  // Moving Right, the fixed block beside the player stops it at once, while the movable block at
  // the origin slides along the goal's row into the goal.
  return {{'P', {0, 4, 4}}, {'M', {0, 0, 0}}, {'G', {4, 0, 0}}, {'I', {1, 4, 4}}};
}
