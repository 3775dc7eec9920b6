/*
 * Maps the game's enums to text and grid steps, checks positions against the GRID_SIZE cube and
 * decodes sRGB colour values; each switch throws std::runtime_error for a value outside its named
 * enumerators.
 */
#include "GameUtils.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

std::string difficultyToString(Difficulty difficulty) {
  switch (difficulty) {
    case Difficulty::Easy:
      return "Easy";
    case Difficulty::Medium:
      return "Medium";
    case Difficulty::Hard:
      return "Hard";
    case Difficulty::Impossible:
      return "Impossible";
  }
  throw std::runtime_error("Unknown difficulty in difficultyToString");
}

std::string directionToString(SlideDirection direction) {
  switch (direction) {
    case SlideDirection::Right:
      return "Right";
    case SlideDirection::Left:
      return "Left";
    case SlideDirection::Up:
      return "Up";
    case SlideDirection::Down:
      return "Down";
    case SlideDirection::Forward:
      return "Forward";
    case SlideDirection::Backward:
      return "Backward";
  }
  throw std::runtime_error("Unknown slideDirection in directionToString");
}

GridStep gridStepOf(SlideDirection direction) {
  switch (direction) {
    case SlideDirection::Right:
      // Example: Down gives axis 1, step -1, so a block moves toward y = 0.
      return {0, +1};
    case SlideDirection::Left:
      return {0, -1};
    case SlideDirection::Up:
      return {1, +1};
    case SlideDirection::Down:
      return {1, -1};
    case SlideDirection::Forward:
      return {2, -1};
    case SlideDirection::Backward:
      return {2, +1};
  }
  throw std::runtime_error("Unknown slideDirection in gridStepOf");
}

void warnIfOutsideGrid(const glm::vec3& p, const char* prefix) {
  const float last = GRID_SIZE - 1;
  // No rounding here, so 4.0001 already warns; a NaN coordinate fails every comparison and prints
  // nothing.
  if (p.x > last || p.y > last || p.z > last || p.x < 0 || p.y < 0 || p.z < 0) {
    std::printf("%sInvalid position of GameObject: %f, %f, %f", prefix, p.x, p.y, p.z);
    std::fflush(stdout);
  }
}

bool gridCellOf(const glm::vec3& position, glm::ivec3& cell) {
  const float last = GRID_SIZE - 1;
  const glm::vec3 rounded(std::round(position.x), std::round(position.y), std::round(position.z));
  // Written as a negated test so a NaN, which fails every >=, is rejected; 4.4 rounds to 4 and
  // passes, 4.5 rounds to 5 and fails, -0.4 rounds to -0 and passes as cell 0.
  if (!(rounded.x >= 0 && rounded.x <= last && rounded.y >= 0 && rounded.y <= last && rounded.z >= 0 &&
        rounded.z <= last)) {
    // cell is left unchanged when false is returned.
    return false;
  }
  cell = glm::ivec3(rounded);
  return true;
}

float toSRGB(float c) {
  // Below the threshold the curve is linear; above it, 0.5 gives ((0.5 + 0.055) / 1.055)^2.4,
  // about 0.214.
  if (c <= 0.04045f) {
    return c / 12.92f;
  }
  return powf((c + 0.055f) / 1.055f, 2.4f);
}

glm::vec3 toSRGB(const glm::vec3& color) { return glm::vec3(toSRGB(color.r), toSRGB(color.g), toSRGB(color.b)); }
