#pragma once

// The game's shared vocabulary: kinds of scene objects, difficulties, slide directions and the
// colour conversion that every colour constant passes through.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

enum class ObjectType : int32_t {
  Obstacle = 0,  // movable and immovable obstacles and the level box
  Player = 1,
  Goal = 2,
};

enum class Difficulty : int32_t {
  Easy = 0,
  Medium = 1,
  Hard = 2,
  Impossible = 3,
};

// Grid directions: Right +x, Left -x, Up +y, Down -y, Forward -z, Backward +z.
enum class SlideDirection : int32_t {
  Right = 0,
  Left = 1,
  Up = 2,
  Down = 3,
  Forward = 4,
  Backward = 5,
};

// Cells per side of a level's grid.
inline constexpr int GRID_SIZE = 5;

// The grid axis (0 x, 1 y, 2 z) along which a direction moves a block, and the step along it.
struct GridStep {
  int axis;
  int step;
};

// Colours are stored sRGB-encoded and converted with toSRGB wherever they are used.
inline const glm::vec3 COLOR_SCHEME_WHITE_RGB(0.78823f, 0.7529f, 0.7019f);
// The red value is the float just below 0.02614 on purpose.
inline const glm::vec3 LEVEL_BACKGROUND_RGB(0.02613999880850315f, 0.06797334f, 0.06797334f);
inline const glm::vec3 SOLVED_BACKGROUND_RGB(0.5032222f, 0.30794445f, 0.0016111053f);
inline const glm::vec3 FAILED_BACKGROUND_RGB(0.25265715f, 0.06274286f, 0.047828574f);

// The text form doubles as the level folder name and the HUD word.
std::string difficultyToString(Difficulty difficulty);
std::string directionToString(SlideDirection direction);
GridStep gridStepOf(SlideDirection direction);

// Prints the warning "<prefix>Invalid position of GameObject: x, y, z" (no line break, flushed)
// when a coordinate lies outside 0..4.
void warnIfOutsideGrid(const glm::vec3& position, const char* prefix);
// The cell of a position, each coordinate rounded half away from zero; false when that lies
// outside the grid (or the position is not a number).
bool gridCellOf(const glm::vec3& position, glm::ivec3& cell);

// Decodes an sRGB-encoded value to linear light (the name notwithstanding).
float toSRGB(float c);
glm::vec3 toSRGB(const glm::vec3& color);
