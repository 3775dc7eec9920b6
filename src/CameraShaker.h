#pragma once

// A short, decaying random offset added to the camera whenever a block hits something.

#include <glm/glm.hpp>

class CameraShaker {
 public:
  // Re-arms the shake; the amplitude follows at the next update.
  void shake();
  void update(float dt);
  // Draws a new offset from rand() (three numbers, x, y, z) on every call, also at rest.
  glm::vec3 getCamShakeOffset();

 private:
  float remainingTime = 0.0f;
  float amplitude = 0.0f;
  glm::vec3 offset = glm::vec3(0.0f);
};
