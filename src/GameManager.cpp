/*
 * Runs the puzzle game. It loads levels from text files into game objects and passes slide input
 * to the movement manager. Collisions give particles, camera shake and sound, and decide whether a
 * level is solved or failed. Each difficulty keeps a list of unsolved level numbers; solving
 * removes the current one, and once every list is empty the next level request shows the win page
 * instead. One flag switches between the game HUD and the page HUD, and also hides the objects
 * while a page is shown.
 */
#include "GameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <GLFW/glfw3.h>

#include "Camera.h"
#include "HUDText.h"

namespace {

const std::string LEVEL_FOLDER = "assets/levels/";
const std::string PAGE_FOLDER = "assets/pages/";
const std::string TEXT_FILE_EXTENSION = ".txt";
const std::string HELP_PAGE = "help_page";
const std::string WIN_PAGE = "win_page";
const std::string TIME_PLACEHOLDER = "[time]";

const std::string MUSIC_SOUND = "assets/audio/music.wav";
const std::string MOVE_SOUND = "assets/audio/whoosh.wav";
const std::string HIT_SOUND = "assets/audio/hit.wav";
const std::string SOLVED_SOUND = "assets/audio/solved.wav";
const std::string FAILED_SOUND = "assets/audio/failed.wav";
// However many blocks stop in one frame.
constexpr uint32_t MAX_HIT_SOUNDS_PER_FRAME = 3;

constexpr MaterialProperties LEVEL_BOX_MATERIAL = {0.4f, 0.1f, 0.0f, 8.0f};
const glm::vec3 CENTER_OF_SCENE(2.0f, 2.0f, 2.0f);

constexpr float MESSAGE_FADE_SECONDS = 1.8f;
constexpr float BACKGROUND_FADE_SECONDS = 0.35f;

const std::string HUD_FONT = "font1";

// Bundles a HUD text's placement with its starting text, so each addText call stays one line.
// Every text shares one font and colour.
struct TextLayout {
  glm::vec2 position;
  std::string text;  // until the game first sets it
  float size;
  TextAlignment alignment;
  bool shown;
};

// The list keeps ownership and the caller gets a raw pointer for later updates. The pointer stays
// valid as the vector grows, since the unique_ptr keeps the text object in place.
HUDText* addText(std::vector<std::unique_ptr<HUDElement>>& elements, const TextLayout& layout, glm::vec4 color) {
  auto text = std::make_unique<HUDText>(layout.position, HUD_FONT, layout.text, color, layout.size, layout.alignment,
                                        layout.shown);
  HUDText* shortcut = text.get();
  elements.push_back(std::move(text));
  return shortcut;
}

// The clock's stamps are floats, so the clock may read slightly earlier just after a stamp.
double secondsSince(float stamp) { return std::max(0.0, glfwGetTime() - static_cast<double>(stamp)); }

float now() { return static_cast<float>(glfwGetTime()); }

const Difficulty ALL_DIFFICULTIES[] = {Difficulty::Easy, Difficulty::Medium, Difficulty::Hard, Difficulty::Impossible};

}  // namespace

GameManager::GameManager(GLFWwindow* window, Camera& camera, LevelLoadedCallback callback, AudioFactory makeAudio)
    : camera(camera),
      movementManager(*this),
      inputManager(*this, window),
      levelLoadedCallback(std::move(callback)),
      levelObjectCallback([this](glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType,
                                 bool enteredGoal) {
        onGameObjectCollision(newPosition, oldPosition, objectType, enteredGoal);
      }) {
  const glm::vec4 color(toSRGB(COLOR_SCHEME_WHITE_RGB), 1.0f);
  std::vector<std::unique_ptr<HUDElement>>& game = gameHUDElements;
  movesText = addText(game, {{0.975f, 0.043f}, "0", 6.0f, TextAlignment::Right, true}, color);
  resultText = addText(game, {{0.5f, 0.05f}, "Solved!", 3.4f, TextAlignment::Center, false}, color);
  yourSolutionText = addText(game, {{0.04f, 0.45f}, "Your solution: 5", 1.7f, TextAlignment::Left, false}, color);
  optimalSolutionText =
      addText(game, {{0.04f, 0.56f}, "optimal solution: 4", 1.7f, TextAlignment::Left, false}, color);
  addText(game, {{0.042f, 1.04f}, "Press 'F1' for help", 0.9f, TextAlignment::Left, true}, color);
  messageText = addText(game, {{0.5f, 1.06f}, "This is a message!", 1.0f, TextAlignment::Center, true}, color);
  addText(game, {{0.042f, 0.069f}, "Difficulty:", 1.0f, TextAlignment::Left, true}, color);
  difficultyText = addText(game, {{0.042f, 0.104f}, "Impossible", 2.5f, TextAlignment::Left, true}, color);

  std::vector<std::unique_ptr<HUDElement>>& page = pageHUDElements;
  pageTitleText = addText(page, {{0.5f, 0.04f}, "Title", 4.3f, TextAlignment::Center, true}, color);
  pageLeftText = addText(page, {{0.14f, 0.4f}, "Text", 1.4f, TextAlignment::Left, true}, color);
  pageCenterText = addText(page, {{0.5f, 0.4f}, "Text", 1.4f, TextAlignment::Center, true}, color);
  pageRightText = addText(page, {{0.58f, 0.4f}, "Text", 1.4f, TextAlignment::Left, true}, color);
  pageExitText = addText(page, {{0.042f, 1.04f}, "Press 'F1' for help!", 0.9f, TextAlignment::Left, true}, color);

  helpPage = loadPageFromFile(HELP_PAGE);
  winPage = loadPageFromFile(WIN_PAGE);
  audioEngine = makeAudio();
  // Order matters: the HUD texts exist before loadLevel writes them, and the unsolved lists and
  // the random seed are set before the level pick.
  setupUnsolvedLevels();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  audioEngine->playLoopingMusic(MUSIC_SOUND);
  loadLevel(Difficulty::Easy);
  // The first level appears at its colour at once.
  bgTargetColor = toSRGB(LEVEL_BACKGROUND_RGB);
  bgFromColor = bgTargetColor;
}

void GameManager::update(float dt) {
  cameraShaker.update(dt);
  for (GameObject& object : gameObjects) {
    object.update(dt);
  }
  const double fadeSeconds = static_cast<double>(MESSAGE_FADE_SECONDS);
  // Alpha is one minus the square root of the elapsed share: 0.45 s into the 1.8 s fade gives 1 -
  // sqrt(0.25) = 0.5. After the fade the text is cleared.
  if (secondsSince(messageTime) <= fadeSeconds) {
    messageText->setAlpha(static_cast<float>(1.0 - std::sqrt(secondsSince(messageTime) / fadeSeconds)));
  } else {
    messageText->setText("");
    messageText->setAlpha(0.0f);
  }
  // Resetting here lets the hit-sound cap count the collisions reported since the previous reset.
  hitSoundsThisFrame = 0;
}

void GameManager::slide(SlideDirection direction) {
  // Input is ignored once the level has ended or while any object still slides, so every move
  // starts from a settled board.
  if (levelIsOver || std::any_of(gameObjects.begin(), gameObjects.end(),
                                 [](const GameObject& object) { return object.isSliding(); })) {
    return;
  }
  bool moved = false;
  std::vector<glm::vec3> positions;
  movementManager.updateGameState(direction, moved, positions);
  // Only a move that changed the board counts and plays the move sound.
  if (moved) {
    ++moveCount;
    movesText->setText(std::to_string(moveCount));
    audioEngine->playSound(MOVE_SOUND);
  }
}

void GameManager::slide(float angle) { slide(directionForAngle(camera.getPosition(), angle)); }

SlideDirection GameManager::directionForAngle(glm::vec3 eye, float angle) {
  const float cosine = std::cos(angle);
  const float sine = std::sin(angle);
  // The eye's horizontal offset turned by the angle; the move goes away from it.
  const float x = eye.x * cosine - eye.z * sine;
  const float z = eye.x * sine + eye.z * cosine;
  // The larger turned component picks the axis and its sign the direction. Example: angle 0 and an
  // eye at x 5, z 2 leave x 5, z 2; |x| is larger and positive, so the slide is Left.
  if (std::fabs(x) > std::fabs(z)) {
    return x > 0.0f ? SlideDirection::Left : SlideDirection::Right;
  }
  return z > 0.0f ? SlideDirection::Forward : SlideDirection::Backward;
}

void GameManager::onGameObjectCollision(glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType,
                                        bool enteredGoal) {
  particleManager.addCollision(newPosition, oldPosition, objectType);
  cameraShaker.shake();
  // The pre-increment lets the first three collisions since the last update sound and mutes the
  // rest. Particles and shake still happen for each one.
  if (++hitSoundsThisFrame <= MAX_HIT_SOUNDS_PER_FRAME) {
    audioEngine->playSound(HIT_SOUND);
  }
  if (!enteredGoal) {
    return;
  }
  // Only these two types end the level. An obstacle in the goal fails it, the player solves it,
  // and any other type that enters does nothing more.
  if (objectType == ObjectType::Obstacle) {
    levelOver(false);
  } else if (objectType == ObjectType::Player) {
    levelOver(true);
  }
}

void GameManager::levelOver(bool solved) {
  levelIsOver = true;
  audioEngine->playSound(solved ? SOLVED_SOUND : FAILED_SOUND);
  resultText->setActive(true);
  bgTargetColor = toSRGB(solved ? SOLVED_BACKGROUND_RGB : FAILED_BACKGROUND_RGB);
  bgChangeTime = now();
  if (!solved) {
    resultText->setText("Failed!");
    return;
  }
  resultText->setText("Solved!");
  yourSolutionText->setText("Your solution:" + std::to_string(moveCount));
  yourSolutionText->setActive(true);
  optimalSolutionText->setText("Optimal solution:" + std::to_string(optimalSolutionLength));
  optimalSolutionText->setActive(true);
  // Removing the level from its difficulty's list keeps it from being picked again. A level
  // already removed changes nothing.
  std::vector<uint32_t>& unsolved = unsolvedLevels[currentDifficulty];
  const auto solvedLevel = std::find(unsolved.begin(), unsolved.end(), currentLevel);
  if (solvedLevel != unsolved.end()) {
    unsolved.erase(solvedLevel);
  }
  // The win page is not shown here: the next loadLevel call sees the flag and shows the page
  // instead of a level.
  allLevelsSolved = std::all_of(unsolvedLevels.begin(), unsolvedLevels.end(),
                                [](const auto& entry) { return entry.second.empty(); });
}

void GameManager::showMessage(std::string text) {
  messageText->setText(std::move(text));
  messageTime = now();
}

void GameManager::loadLevel(Difficulty difficulty, uint32_t level) {
  // With every level solved this shows the win page and loads nothing, so the old objects stay in
  // place.
  if (showWinPageIfNecessary()) {
    return;
  }
  bgTargetColor = toSRGB(LEVEL_BACKGROUND_RGB);
  bgChangeTime = now();
  gameObjects.clear();
  CollisionCallback noCollisions = [](glm::vec3, glm::vec3, ObjectType, bool) {};
  // The box is always object 0 with id 0, and level objects get ids from 1. levelObjects skips
  // index 0, so the solver and the movement manager never see the box.
  gameObjects.push_back(GameObject(ObjectType::Obstacle, true, 0, "box", "box_texture.dds", false, LEVEL_BOX_MATERIAL,
                                   CENTER_OF_SCENE, {}, noCollisions));
  readLevelFile(levelPath(difficulty, level), level, levelObjectCallback, gameObjects);
  bool found = false;
  // The solver and, below, the movement manager get pointers into gameObjects, so nothing may be
  // added to it until the next clear.
  optimalSolutionLength =
      static_cast<uint32_t>(levelSolver.findOptimalSolution_ID(levelObjects(), MAX_SOLVER_DEPTH, found).size());
  currentLevel = level;
  currentDifficulty = difficulty;
  levelLoadedCallback(gameObjects);
  movementManager.setupScene(levelObjects());
  levelIsOver = false;
  moveCount = 0;
  movesText->setText("0");
  yourSolutionText->setActive(false);
  resultText->setActive(false);
  optimalSolutionText->setActive(false);
  difficultyText->setText(difficultyToString(difficulty));
}

void GameManager::loadLevel(Difficulty difficulty) {
  if (showWinPageIfNecessary()) {
    return;
  }
  const std::vector<uint32_t>& unsolved = unsolvedLevels[difficulty];
  const std::string name = difficultyToString(difficulty);
  if (unsolved.empty()) {
    showMessage("You have already solved all " + name + " levels!");
    return;
  }
  const bool inPlay = difficulty == currentDifficulty;
  // This guard keeps the reroll loop below finite: with one unsolved level equal to the current
  // one, every draw would return it.
  if (unsolved.size() == 1 && inPlay && unsolved.front() == currentLevel) {
    showMessage("This is the only " + name + " level you haven't solved yet!");
    return;
  }
  // Redraws until the pick differs from the current level, but only when staying on the same
  // difficulty. Past the guard, such a list holds another level, so the loop ends.
  size_t pick = static_cast<size_t>(std::rand()) % unsolved.size();
  while (inPlay && unsolved[pick] == currentLevel) {
    pick = static_cast<size_t>(std::rand()) % unsolved.size();
  }
  loadLevel(difficulty, unsolved[pick]);
}

void GameManager::restart() { loadLevel(currentDifficulty, currentLevel); }

void GameManager::setupUnsolvedLevels() {
  for (Difficulty difficulty : ALL_DIFFICULTIES) {
    std::vector<uint32_t>& levels = unsolvedLevels[difficulty];
    // Entries are counted, not read: the folder is expected to hold level1.txt to levelN.txt.
    const std::filesystem::directory_iterator folder(LEVEL_FOLDER + difficultyToString(difficulty));
    // Example: a folder with 12 entries gives the list 1 to 12. A missing folder makes the
    // iterator constructor throw std::filesystem::filesystem_error.
    levels.assign(static_cast<size_t>(std::distance(folder, std::filesystem::directory_iterator())), 0);
    std::iota(levels.begin(), levels.end(), 1u);
  }
}

std::string GameManager::levelPath(Difficulty difficulty, uint32_t level) {
  // Builds assets/levels/ plus the difficulty name plus /level3.txt for level 3.
  return LEVEL_FOLDER + difficultyToString(difficulty) + "/level" + std::to_string(level) + TEXT_FILE_EXTENSION;
}

void GameManager::readLevelFile(const std::string& path, uint32_t level, CollisionCallback& callback,
                                std::vector<GameObject>& objects) {
  // Every format error throws with the level's file name. The box and any objects read so far are
  // already in the vector when it throws.
  const auto fail = [level](const std::string& reason) {
    throw std::runtime_error("Invalid file format: level" + std::to_string(level) + TEXT_FILE_EXTENSION + ": " +
                             reason);
  };
  // A file that cannot be opened reads as an empty one.
  std::ifstream file(path);
  int rowsInBlock = 0;
  // Blocks run from the top layer down. Within a block the row is z and the column is x, so the
  // first character of the file sits at x 0, y GRID_SIZE - 1, z 0.
  int layer = GRID_SIZE - 1;
  uint32_t nextId = 1;
  for (std::string line; std::getline(file, line);) {
    // The line after each full block is skipped. So the file holds GRID_SIZE blocks of GRID_SIZE
    // lines, with one separator between blocks. Any line after the last block fails.
    if (rowsInBlock == GRID_SIZE) {
      // The separator between two blocks, whatever it holds.
      if (layer == 0) {
        fail("File is too long!");
      }
      --layer;
      rowsInBlock = 0;
      continue;
    }
    // Only the first GRID_SIZE characters are read; a longer line is accepted and its rest is
    // ignored.
    if (line.size() < static_cast<size_t>(GRID_SIZE)) {
      fail("Line is too short!");
    }
    for (int x = 0; x < GRID_SIZE; ++x) {
      const glm::vec3 position(static_cast<float>(x), static_cast<float>(layer), static_cast<float>(rowsInBlock));
      switch (line[x]) {
        case '-':
          break;
        case 'P':
          // Ids rise by one per object in reading order: layer by layer, row by row, left to
          // right.
          objects.push_back(GameObject::Player(nextId++, position, callback));
          break;
        case 'G':
          objects.push_back(GameObject::Goal(nextId++, position, callback));
          break;
        case 'M':
          objects.push_back(GameObject::MovableObstacle(nextId++, position, callback));
          break;
        case 'I':
          objects.push_back(GameObject::ImmovableObstacle(nextId++, position, callback));
          break;
        default:
          fail("Unexpected character!");
      }
    }
    ++rowsInBlock;
  }
  // Ending inside a block, or above layer 0, means rows or whole layers are missing.
  if (rowsInBlock != GRID_SIZE || layer != 0) {
    std::printf("%d,%d\n", rowsInBlock, layer);
    std::fflush(stdout);
    fail("File is too short!");
  }
}

Page GameManager::loadPageFromFile(std::string name) {
  const std::string fileName = name + TEXT_FILE_EXTENSION;
  std::ifstream file(PAGE_FOLDER + fileName);
  Page page;
  // The first line is the title. A file that cannot be opened also fails here, as too short.
  if (!std::getline(file, page.title)) {
    throw std::runtime_error("Page file " + fileName + " is too short!!");
  }
  const std::map<std::string, std::string Page::*> openingTags = {
      {"<LEFT>", &Page::left}, {"<CENTER>", &Page::center}, {"<RIGHT>", &Page::right}, {"<EXIT>", &Page::exit}};
  // Any closing tag closes whichever section is open.
  const std::string closingTags[] = {"</LEFT>", "</CENTER>", "</RIGHT>", "</EXIT>"};
  std::string* section = nullptr;
  // A tag counts only as a whole line with exact case. Text outside any section is dropped, and
  // each kept line gains a newline.
  for (std::string line; std::getline(file, line);) {
    const auto opening = openingTags.find(line);
    if (opening != openingTags.end()) {
      // A pointer to member picks which field of the page the next lines append to. A new opening
      // tag switches sections without a closing one.
      section = &(page.*(opening->second));
    } else if (std::find(std::begin(closingTags), std::end(closingTags), line) != std::end(closingTags)) {
      section = nullptr;
    } else if (section) {
      *section += line + '\n';
    }
  }
  return page;
}

void GameManager::setPageActive(Page& page, bool active) {
  // The flag alone picks the HUD set and hides the objects. The page texts are rewritten even when
  // switching back to the game.
  pageActive = active;
  pageTitleText->setText(page.title);
  pageLeftText->setText(page.left);
  pageCenterText->setText(page.center);
  pageRightText->setText(page.right);
  pageExitText->setText(page.exit);
}

void GameManager::toggleHelpPage() { setPageActive(helpPage, !pageActive); }

bool GameManager::showWinPageIfNecessary() {
  if (!allLevelsSolved) {
    return false;
  }
  // A win page without the placeholder throws here, each time the page would be shown.
  const size_t placeholder = winPage.center.find(TIME_PLACEHOLDER);
  if (placeholder == std::string::npos) {
    throw std::runtime_error("[time] not found in win_page file!");
  }
  std::ostringstream playTime;
  // Prints one decimal, so 83.27 seconds shows as 83.3.
  playTime << std::fixed << std::setprecision(1) << secondsSince(gameStartTime);
  // The stored page keeps its placeholder for the next showing.
  Page shown = winPage;
  shown.center.replace(placeholder, TIME_PLACEHOLDER.size(), playTime.str());
  setPageActive(shown, true);
  return true;
}

void GameManager::continueFromWinpage() {
  setPageActive(winPage, false);
  // The flag must be cleared before loadLevel, or that call would show the win page again and
  // return. The unsolved lists are refilled afterwards, so Easy level 1 is in them again.
  allLevelsSolved = false;
  loadLevel(Difficulty::Easy, 1);
  setupUnsolvedLevels();
  gameStartTime = now();
  winPage = loadPageFromFile(WIN_PAGE);
}

glm::vec3 GameManager::getCurrentBGColor() {
  const double elapsed = secondsSince(bgChangeTime);
  // The blend eases out by square root: 0.0875 s into the 0.35 s fade gives t 0.25 and progress
  // 0.5, halfway to the target.
  if (elapsed < static_cast<double>(BACKGROUND_FADE_SECONDS)) {
    const float t = static_cast<float>(elapsed) / BACKGROUND_FADE_SECONDS;
    // Fast at first.
    const float progress = t < 1.0f ? std::sqrt(t) : 1.0f;
    return bgFromColor + (bgTargetColor - bgFromColor) * progress;
  }
  // Once the fade is over, the start colour catches up, so the next fade starts from the colour
  // now shown.
  bgFromColor = bgTargetColor;
  return bgTargetColor;
}

void GameManager::setBgColor(glm::vec3 color) {
  // Starts a fade toward the given colour from the start colour, which is the last target
  // getCurrentBGColor finished on.
  bgTargetColor = color;
  bgChangeTime = now();
}

const std::vector<GameObject>& GameManager::getGameObjectsToRender() const {
  // The static empty vector lets the function return a reference in both cases.
  static const std::vector<GameObject> empty;
  return pageActive ? empty : gameObjects;
}

const std::vector<std::unique_ptr<HUDElement>>& GameManager::getHUDElementsToRender() const {
  return pageActive ? pageHUDElements : gameHUDElements;
}

std::vector<HUDElement*> GameManager::getAllHUDElements() const {
  std::vector<HUDElement*> all;
  // Game elements come first, then page elements.
  for (const auto* list : {&gameHUDElements, &pageHUDElements}) {
    for (const std::unique_ptr<HUDElement>& element : *list) {
      all.push_back(element.get());
    }
  }
  return all;
}

glm::vec3 GameManager::findPositionOf(ObjectType objectType) const {
  const auto found = std::find_if(gameObjects.begin(), gameObjects.end(),
                                  [objectType](const GameObject& object) { return object.getObjectType() == objectType; });
  // The first object of the type wins; with none of that type, the origin is returned.
  return found == gameObjects.end() ? glm::vec3(0.0f) : found->getPosition();
}

glm::vec3 GameManager::getPlayerPosition() const { return findPositionOf(ObjectType::Player); }

glm::vec3 GameManager::getGoalPosition() const { return findPositionOf(ObjectType::Goal); }

glm::vec3 GameManager::getCenterOfScene() const { return CENTER_OF_SCENE; }

glm::vec3 GameManager::getCamShakeOffset() { return cameraShaker.getCamShakeOffset(); }

std::vector<Collision> GameManager::fetchCollisionsLastFrame() { return particleManager.fetchCollisionsLastFrame(); }

std::vector<GameObject*> GameManager::levelObjects() {
  std::vector<GameObject*> objects;
  // Starts at 1 to leave out the level box that loadLevel pushes first. The pointers stay valid
  // only while gameObjects is not changed.
  for (size_t i = 1; i < gameObjects.size(); ++i) {
    objects.push_back(&gameObjects[i]);
  }
  return objects;
}
