#pragma once

// One slide of one block: moves a position it does not own towards a target with a cubic ease-in
// and calls a completion function once on arrival.

#include <functional>

#include <glm/glm.hpp>

class SlideMotion {
 public:
  // The target must differ from the position.
  SlideMotion(glm::vec3& position, glm::vec3 target, std::function<void()> onDone);

  // A motion writes through a pointer into its owner, so a copy would move someone else's block.
  // Copying or moving an engaged motion (and so a sliding GameObject) throws std::runtime_error.
  SlideMotion(const SlideMotion& other);
  SlideMotion& operator=(const SlideMotion& other);
  ~SlideMotion() = default;

  // The completion function may destroy this motion; update touches nothing of it after the call.
  void update(float dt);

 private:
  float elapsed = 0.0f;
  float distance;
  glm::vec3 start;
  glm::vec3* movedPosition;
  glm::vec3 direction;
  bool done = false;
  std::function<void()> onDone;
};
